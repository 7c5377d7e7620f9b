// Pictures on their way into the scene's textures: the size and format they are uploaded
// at, and a picture wider than the device allows, which still becomes a texture. Textures
// of other producers made sampleable, NV12 plane views, read-backs of every accepted
// format, the asynchronous read-back ring, the shared guide image cache, the cache
// generations and view captures.
#include <QtTest>

#include "scene/render/SceneTextures.h"
#include "tests/scene/scene_guide_texture.h"
#include "tests/scene/scene_render_probe.h"
#include "tests/scene/scene_widget_probe.h"

#include <QByteArray>
#include <QImage>

#include <limits>

namespace {

// Gives the tests a way to the cache counters, the frustum list and the interaction state of the
// scene widget. The constructors are inherited, so a probe is built exactly like a SceneProbe.
class TextureProbe : public SceneProbe {
public:
    using SceneProbe::SceneProbe;
    // A reference, so that a test can put the counter at its largest value instead of counting up
    // to it.
    quint64 &renderGeneration() { return renderCacheGeneration; }
    quint64 &frustumGeneration() { return frustumCacheGeneration; }
    std::vector<ProjectorFrustumCacheEntry> &frustums() { return frustumCache; }
    int gizmo() const { return activeGizmoHandle; }
    bool selectionFlag() const { return hasSelection; }
};

// Brings the probe to the point where view.device() can create textures, so a test calls it before
// its first use of the device.
void showProbe(TextureProbe &view, const QSize &size = QSize(64, 48))
{
    view.resize(size);
    view.show();
    // Exposure is reported by the window system and the device comes up separately, so the second
    // wait polls with the event loop running instead of testing once.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isDirect3DReady());
}

// Returns an empty texture when creation fails, which callers detect with a plain bool test. The
// pitch is the distance in bytes between two rows and matters only together with data.
gpu::Texture2D makeTexture(const gpu::Device &device, int width, int height, gpu::Format format,
                           std::uint32_t bind, const void *data = nullptr, std::uint32_t pitch = 0)
{
    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.bindFlags = bind;
    const gpu::SubresourceData initial{data, pitch, 0};
    gpu::Texture2D texture;
    // Null data has to become a null descriptor pointer: the texture then starts with undefined
    // content, whereas a descriptor around a null pointer would not mean the same.
    if (gpu::failed(device.createTexture2D(desc, data ? &initial : nullptr, &texture)))
        return {};
    return texture;
}

// A render target cleared to one colour, a producer's texture as Spout or a decoder hands it over.
gpu::Texture2D clearedTarget(const gpu::Device &device, const QSize &size, const QColor &color, std::uint32_t bind)
{
    // The bind flags must include RenderTarget. Without it no render target view can be made, and
    // the result is empty although the texture itself was created.
    gpu::Texture2D texture = makeTexture(device, size.width(), size.height(), gpu::Format::RGBA8, bind);
    gpu::RenderTargetView view;
    if (!texture || gpu::failed(device.createRenderTargetView(texture, nullptr, &view)))
        return {};
    gpu::Context context = device.immediateContext();
    // Alpha is fixed at 1, so the alpha of the colour passed in has no effect.
    context.clearRenderTargetView(view, {float(color.redF()), float(color.greenF()), float(color.blueF()), 1.0f});
    return texture;
}

// Refills an existing render target in place, so handles to the texture stay valid while its
// content changes. Green and blue stay 0, which leaves the red byte free to carry a frame number
// in the read-back ring test.
void clearTo(const gpu::Device &device, const gpu::Texture2D &texture, float red)
{
    gpu::RenderTargetView view;
    QVERIFY(gpu::succeeded(device.createRenderTargetView(texture, nullptr, &view)));
    gpu::Context context = device.immediateContext();
    context.clearRenderTargetView(view, {red, 0.0f, 0.0f, 1.0f});
}

// Four quadrants of one colour each, 8 x 8 texels, so that the 2 x 2 chroma blocks of
// NV12 lose nothing.
QImage quadrantPicture()
{
    const QColor colours[4] = {QColor(200, 60, 40), QColor(50, 170, 90), QColor(40, 80, 210), QColor(230, 220, 60)};
    QImage picture(16, 16, QImage::Format_RGBA8888);
    // The quadrant index is row * 2 + column: the pixel (12, 3) gives 0 * 2 + 1 = 1, green, and
    // (3, 12) gives 1 * 2 + 0 = 2, blue. The NV12 test relies on red being top left and yellow
    // bottom right.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixelColor(x, y, colours[(y / 8) * 2 + x / 8]);
    return picture;
}

// The picture as a decoder hands it over: BT.709 in limited range, luma rows, then the
// interleaved chroma rows at the same pitch.
QByteArray bt709Nv12(const QImage &picture)
{
    // Width and height must be even, or the halved chroma rows do not fit the size. 16 x 16 gives
    // 384 bytes: 256 of luma, then 128 of chroma.
    const int w = picture.width(), h = picture.height();
    QByteArray data(w * h * 3 / 2, char(0));
    // Rounds before clamping; the cast to char keeps the bit pattern, so codes above 127 arrive as
    // the right unsigned byte.
    const auto code = [](double value) { return char(std::clamp(int(std::lround(value)), 0, 255)); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QColor c = picture.pixelColor(x, y);
            const double luma = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
            // Limited range puts black at 16 and white at 235. The red quadrant (200, 60, 40) has
            // luma 0.346 and becomes 16 + 75.9, rounded to 92.
            data[y * w + x] = code(16.0 + 219.0 * luma);
            // One chroma pair stands for a 2 x 2 block and is taken from its top left pixel
            // without averaging. That is exact here because a quadrant border never cuts through a
            // block.
            if (x % 2 == 0 && y % 2 == 0) {
                // Chroma rows have half the luma row count but the same length in bytes. For x =
                // 8, y = 2 and w = 16 the pair starts at 256 + 16 + 8 = 280, blue difference
                // first, red difference at 281.
                const int chroma = w * h + (y / 2) * w + x;
                // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring both
                // differences into -0.5 to 0.5. The red quadrant gives the codes 105 and 190.
                data[chroma] = code(128.0 + 224.0 * (c.blueF() - luma) / 1.8556);
                data[chroma + 1] = code(128.0 + 224.0 * (c.redF() - luma) / 1.5748);
            }
        }
    }
    return data;
}

// Waits until the GPU has finished everything submitted so far. An event query is signalled once
// all commands before it are complete, so polling it to S_OK takes GPU speed out of the result.
void drainGpu(const gpu::Device &device)
{
    gpu::Query query;
    QVERIFY(gpu::succeeded(device.createQuery(gpu::QueryType::Event, &query)));
    gpu::Context context = device.immediateContext();
    context.end(query);
    QTRY_COMPARE(context.getData(query), gpu::S_OK);
}

} // namespace

class TestSceneTextures : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it constructs the application object, which is why it is static
    // and why setup that must precede the application belongs here and not in initTestCase.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void uploadImageFitsTheLimit_data();
    void uploadImageFitsTheLimit();
    void pictureAboveTheDeviceLimitStillUploads();
    void readsBackEveryAcceptedFormat_data();
    void readsBackEveryAcceptedFormat();
    void nv12ViewsOnlyForASingleTexture_data();
    void nv12ViewsOnlyForASingleTexture();
    void foreignTextureIsBoundOrCopiedOnce();
    void readBackRingIsTwoFramesLate();
    void sharedGuideImageIsReadOnce();
    void generationsWrapToOne();
    void captureHidesInteractionAndRestoresIt();
    void nv12FrameMatchesItsRgbSource();
};

// An empty expected size means that a null image must come back; the other rows give the exact
// size after scaling.
void TestSceneTextures::uploadImageFitsTheLimit_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QSize>("expected");
    // The aspect ratio survives the scaling: 2 : 1 at the limit gives limit x limit / 2.
    QTest::newRow("wide, above") << QSize(2000, 1000) << QImage::Format_RGBA8888 << 1024 << QSize(1024, 512);
    // The longer side decides the factor: 1200 to 600 is one half, so the width goes from 300 to
    // 150.
    QTest::newRow("tall, above") << QSize(300, 1200) << QImage::Format_ARGB32 << 600 << QSize(150, 600);
    QTest::newRow("at the limit") << QSize(1024, 1024) << QImage::Format_RGBA8888 << 1024 << QSize(1024, 1024);
    // 20000 x 10000 -> 16384 x 8192 and the unscaled 16384 square, at an eighth of their
    // size: the full-size images alone would take 1.8 GB.
    QTest::newRow("20000 x 10000 at 1/8") << QSize(2500, 1250) << QImage::Format_RGBA8888 << kMaxSceneTextureSide / 8
                                          << QSize(2048, 1024);
    QTest::newRow("16384 square at 1/8") << QSize(2048, 2048) << QImage::Format_ARGB32 << kMaxSceneTextureSide / 8
                                         << QSize(2048, 2048);
    // Far below the limit, so nothing is scaled, yet the format still has to change to RGBA8888.
    QTest::newRow("converted") << QSize(3, 2) << QImage::Format_RGB32 << kMaxSceneTextureSide << QSize(3, 2);
    QTest::newRow("null") << QSize() << QImage::Format_RGBA8888 << kMaxSceneTextureSide << QSize();
    // A limit of 0 does not mean unlimited: the result is a null image.
    QTest::newRow("no limit") << QSize(3, 2) << QImage::Format_RGBA8888 << 0 << QSize();
}

void TestSceneTextures::uploadImageFitsTheLimit()
{
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QFETCH(int, limit);
    QFETCH(QSize, expected);
    QImage image;
    // For the null row the image stays default constructed, so the function gets a true null image
    // and not an allocated one.
    if (!size.isEmpty()) {
        image = QImage(size, format);
        image.fill(QColor(200, 100, 50));
    }
    const QImage upload = textureUploadImage(image, limit);
    if (expected.isEmpty()) {
        QVERIFY(upload.isNull());
        return;
    }
    QCOMPARE(upload.size(), expected);
    QCOMPARE(upload.format(), QImage::Format_RGBA8888);
    // One solid colour cannot be altered by the scaling filter, and its three different channel
    // values would expose swapped red and blue.
    QCOMPARE(upload.pixelColor(upload.width() / 2, upload.height() / 2), QColor(200, 100, 50));
}

void TestSceneTextures::pictureAboveTheDeviceLimitStillUploads()
{
    SceneProbe view;
    view.resize(64, 64);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isDirect3DReady());
    // The scene has its own maximum and the device may allow less; the smaller one counts.
    // Building the picture from this value puts it one column over on whatever device runs the
    // test.
    const int limit = std::min(kMaxSceneTextureSide, view.device().maxTextureSize());
    QVERIFY(limit > 0);

    // One column beyond what the device takes: scaled to fit instead of failing.
    QImage picture(limit + 1, 2, QImage::Format_RGBA8888);
    picture.fill(Qt::blue);
    gpu::Texture2D texture;
    gpu::ShaderResourceView textureView;
    QVERIFY(view.createTextureFromImage(picture, texture, textureView));
    QVERIFY(texture && textureView);
    const gpu::Texture2DDesc desc = texture.desc();
    // Only the width is compared exactly; the height follows from rounding 2 * limit / (limit +
    // 1).
    QCOMPARE(int(desc.width), limit);
    QCOMPARE(desc.format, gpu::Format::RGBA8);
    const QImage back = view.readTextureToImage(texture);
    QCOMPARE(back.width(), limit);
    // The last column still holds the picture, so the texture was filled across its full width.
    QCOMPARE(back.pixelColor(limit - 1, 0), QColor(Qt::blue));
}

// The format is carried as an int and cast back in the test. Rows marked unreadable expect a null
// image, so their image format and colour are placeholders.
void TestSceneTextures::readsBackEveryAcceptedFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QImage::Format>("imageFormat");
    QTest::addColumn<QColor>("expected");
    // Memory bytes 10, 20, 30, 40 in every format: their meaning differs.
    QTest::newRow("RGBA") << int(gpu::Format::RGBA8) << true << QImage::Format_RGBA8888 << QColor(10, 20, 30, 40);
    // The first byte is blue here, so 10, 20, 30 reads as red 30, green 20, blue 10. ARGB32 has
    // the same byte order in memory on a little-endian machine.
    QTest::newRow("BGRA") << int(gpu::Format::BGRA8) << true << QImage::Format_ARGB32 << QColor(30, 20, 10, 40);
    // The fourth byte is 40 in memory as well, but the format has no alpha, so the pixel must come
    // back opaque.
    QTest::newRow("BGRX, alpha 255") << int(gpu::Format::BGRX8) << true << QImage::Format_ARGB32
                                     << QColor(30, 20, 10, 255);
    QTest::newRow("RGBA16F") << int(gpu::Format::RGBA16Float) << false << QImage::Format_Invalid << QColor();
    QTest::newRow("R8") << int(gpu::Format::R8) << false << QImage::Format_Invalid << QColor();
}

void TestSceneTextures::readsBackEveryAcceptedFormat()
{
    QFETCH(int, format);
    QFETCH(bool, readable);
    QFETCH(QImage::Format, imageFormat);
    QFETCH(QColor, expected);
    TextureProbe view;
    showProbe(view);
    // Rows padded beyond 3 pixels, so that the pitch of the source does not leak through.
    QByteArray data(2 * 64, char(0));
    for (int i = 0; i < data.size(); i += 4) {
        data[i] = 10;
        data[i + 1] = 20;
        data[i + 2] = 30;
        data[i + 3] = 40;
    }
    // A pitch of 32 bytes has room for three pixels in each format of the table: 12 bytes at four
    // per pixel, 24 for RGBA16F.
    const gpu::Texture2D texture =
        makeTexture(view.device(), 3, 2, gpu::Format(format), gpu::Bind::ShaderResource, data.constData(), 32);
    QVERIFY(texture);
    const QImage image = view.readTextureToImage(texture);
    // Checks both directions: an accepted format must give an image and a refused one must give
    // none.
    QCOMPARE(!image.isNull(), readable);
    if (!readable)
        return;
    QCOMPARE(image.size(), QSize(3, 2));
    QCOMPARE(image.format(), imageFormat);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            QCOMPARE(image.pixelColor(x, y), expected);
}

void TestSceneTextures::nv12ViewsOnlyForASingleTexture_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("arraySize");
    QTest::addColumn<bool>("viewed");
    QTest::newRow("NV12") << int(gpu::Format::NV12) << 1 << true;
    QTest::newRow("NV12 array of two") << int(gpu::Format::NV12) << 2 << false;
    // A single texture of another format, which shows that the format is checked and not just the
    // array size.
    QTest::newRow("RGBA") << int(gpu::Format::RGBA8) << 1 << false;
}

void TestSceneTextures::nv12ViewsOnlyForASingleTexture()
{
    QFETCH(int, format);
    QFETCH(int, arraySize);
    QFETCH(bool, viewed);
    TextureProbe view;
    showProbe(view);
    gpu::Texture2DDesc desc;
    desc.width = 8;
    // Both sides are even, as NV12 requires for its half-size chroma plane.
    desc.height = 4;
    desc.arraySize = arraySize;
    desc.format = gpu::Format(format);
    desc.bindFlags = gpu::Bind::ShaderResource;
    gpu::Texture2D texture;
    // Creation has to succeed in every row, so that a refusal further down comes from
    // createNv12Views and not from the device.
    QVERIFY(gpu::succeeded(view.device().createTexture2D(desc, nullptr, &texture)));

    // Views held before are let go whatever the outcome.
    gpu::Texture2D old = makeTexture(view.device(), 2, 2, gpu::Format::R8, gpu::Bind::ShaderResource);
    gpu::ShaderResourceView luma, chroma;
    QVERIFY(gpu::succeeded(view.device().createShaderResourceView(old, nullptr, &luma)));
    // Both slots now hold valid views of an unrelated texture. A refused call must empty them, or
    // the scene would go on sampling the previous frame.
    chroma = luma;
    QCOMPARE(view.createNv12Views(texture, luma, chroma), viewed);
    QCOMPARE(bool(luma), viewed);
    QCOMPARE(bool(chroma), viewed);
    if (!viewed)
        return;
    // The plane is chosen by the view format: one channel for luma, two for the interleaved
    // chroma. Both views refer to the same texture, so no copy is involved.
    QCOMPARE(luma.desc().format, gpu::Format::R8);
    QCOMPARE(chroma.desc().format, gpu::Format::RG8);
    QVERIFY(luma.resource() == texture && chroma.resource() == texture);
}

void TestSceneTextures::foreignTextureIsBoundOrCopiedOnce()
{
    TextureProbe view;
    showProbe(view);
    const gpu::Device &device = view.device();
    gpu::Texture2D copy;
    gpu::ShaderResourceView copyView;
    // Starts as the opposite of the expected answer, so the check below proves that the call wrote
    // it.
    bool copied = true;

    // A producer that allows binding is sampled in place.
    const gpu::Texture2D bindable =
        clearedTarget(device, QSize(4, 2), Qt::green, gpu::Bind::RenderTarget | gpu::Bind::ShaderResource);
    QVERIFY(view.createSampleableTexture(bindable, copy, copyView, &copied));
    QVERIFY(!copied);
    QVERIFY(copy == bindable);
    QVERIFY(copyView.resource() == bindable);

    // One that does not is copied into a texture of the scene's own ...
    const gpu::Texture2D renderOnly = clearedTarget(device, QSize(4, 2), Qt::red, gpu::Bind::RenderTarget);
    // Emptied first, because the slots still refer to the bindable texture of the previous case.
    copy.reset();
    copyView.reset();
    QVERIFY(view.createSampleableTexture(renderOnly, copy, copyView, &copied));
    QVERIFY(copied);
    QVERIFY(copy && !(copy == renderOnly));
    QVERIFY(copyView.resource() == copy);
    QCOMPARE(view.readTextureToImage(copy).pixelColor(3, 1), QColor(Qt::red));

    // ... which the next frame of the same size and format reuses, with the new content.
    const gpu::Texture2D firstCopy = copy;
    // Handles kept for comparison: equal handles after the next call show that neither the texture
    // nor its view was created again.
    const gpu::ShaderResourceView firstView = copyView;
    clearTo(device, renderOnly, 0.0f);
    // Set back so that true must come from this call: reusing the texture still counts as a copy,
    // since the content is transferred again.
    copied = false;
    QVERIFY(view.createSampleableTexture(renderOnly, copy, copyView, &copied));
    QVERIFY(copied);
    QVERIFY(copy == firstCopy && copyView == firstView);
    QCOMPARE(view.readTextureToImage(copy).pixelColor(0, 0), QColor(Qt::black));

    // Another size needs a new copy.
    const gpu::Texture2D larger = clearedTarget(device, QSize(6, 2), Qt::blue, gpu::Bind::RenderTarget);
    QVERIFY(view.createSampleableTexture(larger, copy, copyView, &copied));
    QVERIFY(!(copy == firstCopy));
    QCOMPARE(copy.desc().width, 6);
    QCOMPARE(view.readTextureToImage(copy).pixelColor(5, 0), QColor(Qt::blue));

    // Nothing to make sampleable: false, slots kept.
    QVERIFY(!view.createSampleableTexture(gpu::Texture2D(), copy, copyView, &copied));
    // The previous call left the flag true, so a failing call has to clear it while the texture
    // and view slots stay as they were.
    QVERIFY(!copied);
    QCOMPARE(copy.desc().width, 6);
}

void TestSceneTextures::readBackRingIsTwoFramesLate()
{
    TextureProbe view;
    showProbe(view);
    const gpu::Device &device = view.device();
    // The ring, its indices, size and format belong to the caller and must live on between calls.
    // readTextureToBuffer updates them and notices from them when the source has changed.
    gpu::Texture2D ring[3];
    int writeIndex = 0, primed = 0;
    QSize ringSize, outSize;
    gpu::Format ringFormat = gpu::Format::Unknown;
    QByteArray out;
    gpu::Texture2D source;
    int frame = 0;
    // One frame: the source is cleared to a red that encodes the frame number, then handed to the
    // ring. The source is captured by reference, so assigning another texture below switches the
    // following calls to it.
    const auto call = [&]() {
        ++frame;
        clearTo(device, source, frame / 16.0f);
        const bool ready =
            view.readTextureToBuffer(source, ring, writeIndex, primed, ringSize, ringFormat, out, outSize, true);
        // With the GPU idle after each call, whether a frame is ready depends on the order in the
        // ring and not on timing.
        drainGpu(device);
        return ready;
    };
    // The byte expected for a frame number: frame 2 gives 2 / 16 * 255 = 31.9, so 32. Frame
    // numbers must stay at 16 or below, or the red saturates.
    const auto redOf = [](int number) { return int(std::lround(number / 16.0 * 255.0)); };

    source = clearedTarget(device, QSize(4, 3), Qt::black, gpu::Bind::RenderTarget);
    QVERIFY(!call());
    QVERIFY(!call());
    QVERIFY(!call());
    // The first three calls fill the ring and deliver nothing. The fourth call delivers frame 2,
    // hence frame - 2 in the check of the byte.
    QVERIFY(call());
    QCOMPARE(outSize, QSize(4, 3));
    // 48 bytes are exactly 4 x 3 pixels of four bytes, so row padding of the GPU memory is
    // removed.
    QCOMPARE(out.size(), 4 * 3 * 4);
    QCOMPARE(int(uchar(out[0])), redOf(frame - 2));

    // After a resize the ring starts over.
    source = clearedTarget(device, QSize(2, 2), Qt::black, gpu::Bind::RenderTarget);
    QVERIFY(!call());
    QVERIFY(!call());
    QVERIFY(!call());
    QVERIFY(call());
    QCOMPARE(outSize, QSize(2, 2));
    // Frame 8 delivers frame 6. A leftover from before the resize would carry the red of frame 4
    // or an earlier one.
    QCOMPARE(int(uchar(out[0])), redOf(frame - 2));

    // Only RGBA frames are sent on.
    const gpu::Texture2D bgra = makeTexture(device, 2, 2, gpu::Format::BGRA8, gpu::Bind::ShaderResource);
    QVERIFY(!view.readTextureToBuffer(bgra, ring, writeIndex, primed, ringSize, ringFormat, out, outSize, false));
}

void TestSceneTextures::sharedGuideImageIsReadOnce()
{
    TextureProbe view;
    showProbe(view);
    QImage picture(5, 3, QImage::Format_RGBA8888);
    picture.fill(QColor(200, 10, 60));
    const QSharedPointer<SharedGuideTexture> guide = scene_test::sharedGuide(view.device(), picture, 7);
    QVERIFY(guide);
    const QImage first = view.readSharedTextureImage(*guide);
    QCOMPARE(first.format(), QImage::Format_RGBA8888);
    QCOMPARE(first.pixelColor(4, 2), QColor(200, 10, 60));
    // The cache key identifies the pixel buffer and not its content, so equal keys prove that the
    // stored image was returned instead of a second read.
    QCOMPARE(view.readSharedTextureImage(*guide).cacheKey(), first.cacheKey());

    // A new render of the guide is read again.
    SharedGuideTexture rerendered = *guide;
    // The copied record refers to the same texture and differs in its key alone. The image must
    // therefore be a new one with equal pixels.
    rerendered.renderKey = 8;
    const QImage second = view.readSharedTextureImage(rerendered);
    QVERIFY(second.cacheKey() != first.cacheKey());
    QCOMPARE(second, first);

    SharedGuideTexture invalid = *guide;
    // An empty size is refused although the record still refers to the texture.
    invalid.size = QSize();
    QVERIFY(view.readSharedTextureImage(invalid).isNull());
}

void TestSceneTextures::generationsWrapToOne()
{
    TextureProbe view;
    // One step past the maximum would wrap an unsigned counter to 0; the invalidation must skip
    // that value and go on with 1. No device is needed, so the probe is never shown.
    view.renderGeneration() = std::numeric_limits<quint64>::max();
    view.invalidateRenderCaches();
    QCOMPARE(view.renderGeneration(), quint64(1));
    view.invalidateRenderCaches();
    QCOMPARE(view.renderGeneration(), quint64(2));

    view.frustumGeneration() = std::numeric_limits<quint64>::max();
    D3D11SceneWidget::ProjectorFrustumCacheEntry entry;
    // Object 3 has two entries, so removing just the first match would fail the test. The
    // remaining entries must keep their order.
    for (int index : {3, 5, 3, 7}) {
        entry.objectIndex = index;
        view.frustums().push_back(entry);
    }
    view.invalidateProjectorFrustum(3);
    QCOMPARE(view.frustums().size(), size_t(2));
    QCOMPARE(view.frustums()[0].objectIndex, 5);
    QCOMPARE(view.frustums()[1].objectIndex, 7);
    // Dropping one object's entries leaves the generation alone; dropping the whole list advances
    // it, here across the wrap.
    QCOMPARE(view.frustumGeneration(), std::numeric_limits<quint64>::max());
    view.invalidateProjectorFrustums();
    QVERIFY(view.frustums().empty());
    QCOMPARE(view.frustumGeneration(), quint64(1));
}

void TestSceneTextures::captureHidesInteractionAndRestoresIt()
{
    TextureProbe view;
    showProbe(view, QSize(70, 40));
    view.append(scene_test::plane(QStringLiteral("A")));
    view.append(scene_test::plane(QStringLiteral("B"), 1.5f));
    view.setSelection({0, 1}, 1);
    view.setGizmoHandle(2);
    // A repaint still waiting in the queue would add a frame to the list recorded below and upset
    // its count.
    QTRY_VERIFY(!view.queued());

    struct Frame {
        int current;
        size_t selected;
        bool flag;
        int gizmo;
    };
    std::vector<Frame> frames;
    // Reads the state at the moment a frame is presented. Looking after captureImage returns would
    // show the restored state alone and miss what the captured frame was drawn with.
    view.setFramePresentedCallback([&]() {
        frames.push_back({view.current(), view.storedSelection().size(), view.selectionFlag(), view.gizmo()});
    });
    const QImage image = view.captureImage(false);
    QCOMPARE(image.size(), view.pixelSize());
    // The captured frame without selection or gizmo, then the interactive one again.
    QCOMPARE(frames.size(), size_t(2));
    QCOMPARE(frames[0].current, -1);
    QCOMPARE(frames[0].selected, size_t(0));
    QVERIFY(!frames[0].flag);
    QCOMPARE(frames[0].gizmo, 0);
    QCOMPARE(frames[1].current, 1);
    QCOMPARE(frames[1].selected, size_t(2));
    QVERIFY(frames[1].flag);
    QCOMPARE(frames[1].gizmo, 2);
    QCOMPARE(view.current(), 1);

    // With true the interaction stays in the captured frame. The interactive frame is still drawn
    // again afterwards, so the count is two as before.
    frames.clear();
    QVERIFY(!view.captureImage(true).isNull());
    QCOMPARE(frames.size(), size_t(2));
    QCOMPARE(frames[0].current, 1);
    QCOMPARE(frames[0].gizmo, 2);

    // Without a device there is nothing to render with, and the capture answers with a null image.
    view.releaseDirect3D();
    QVERIFY(view.captureImage(false).isNull());
}

void TestSceneTextures::nv12FrameMatchesItsRgbSource()
{
    RenderProbe view;
    D3D11SceneWidget::GuideObject plane = scene_test::plane(QStringLiteral("Screen"), 0.0f, 0.8f);
    plane.showDimensions = false; // its labels would lie over the picture
    const QImage picture = quadrantPicture();
    plane.image = picture;
    view.objectList().push_back(std::move(plane));
    render_test::show(view, QSize(96, 64));
    view.setViewModeDirect(D3D11SceneWidget::Front);
    view.giveSurface(0);
    view.updateLiveTextures();
    // The RGB reference is valid only if the picture has become a texture by now.
    QVERIFY(view.object(0).textureView);
    QImage rgbFrame;
    view.render(false, &rgbFrame, false, false);

    // The same picture as a movie frame in NV12, sampled through its two plane views.
    const QByteArray frame = bt709Nv12(picture);
    gpu::Texture2DDesc desc;
    desc.width = picture.width();
    desc.height = picture.height();
    desc.format = gpu::Format::NV12;
    desc.bindFlags = gpu::Bind::ShaderResource;
    // The pitch equals the width because luma takes one byte per pixel; a chroma row takes two
    // bytes per two pixels and so has the same length.
    const gpu::SubresourceData initial{frame.constData(), std::uint32_t(picture.width()), 0};
    gpu::Texture2D nv12;
    QVERIFY(gpu::succeeded(view.device().createTexture2D(desc, &initial, &nv12)));
    // The same object is used again, so geometry and camera are identical and the two frames can
    // differ through the texture alone.
    D3D11SceneWidget::GuideObject &movie = view.object(0);
    // Without its image the object has no RGB picture left to be drawn from.
    movie.image = QImage();
    movie.textureSourceActive = true;
    movie.textureSource = -5;
    movie.textureFilePath = QStringLiteral("/movies/quadrants.mp4");
    movie.texture = nv12;
    // The luma view replaces the RGB view in the first slot and chroma goes into the second one.
    // The check matters, as a refusal would leave both empty.
    QVERIFY(view.createNv12Views(nv12, movie.textureView, movie.textureView2));
    movie.textureLayout = 103;
    movie.textureDirty = false;
    QImage nv12Frame;
    view.render(false, &nv12Frame, false, false);

    QCOMPARE(nv12Frame.size(), rgbFrame.size());
    // Both show the plane over the same pixels ...
    const auto planeArea = [](const QImage &frame) {
        QRect area;
        // Builds the bounding box of all pixels that differ from the background by more than 3.
        // Uniting with the null rectangle gives the other one, so the first hit starts the box.
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (!render_test::closeTo(frame.pixelColor(x, y), QColor(40, 42, 46), 3))
                    area |= QRect(x, y, 1, 1);
        return area;
    };
    const QRect area = planeArea(rgbFrame);
    // Guards the loops below: with an empty or tiny area they would compare next to nothing and
    // still pass.
    QVERIFY2(area.width() > 20 && area.height() > 20, qPrintable(QStringLiteral("%1 x %2").arg(area.width()).arg(area.height())));
    QCOMPARE(planeArea(nv12Frame), area);
    // ... and inside each quadrant the colours agree within the rounding of the 8-bit codes.
    const QPoint centre = area.center();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Leaves out five columns and five rows around the inner borders. Filtering mixes
            // neighbouring colours there, and the half-resolution chroma spreads the mix further
            // than RGB does.
            if (std::abs(x - centre.x()) <= 2 || std::abs(y - centre.y()) <= 2)
                continue;
            const QColor a = rgbFrame.pixelColor(x, y), b = nv12Frame.pixelColor(x, y);
            QVERIFY2(render_test::closeTo(a, b, 3),
                     qPrintable(QStringLiteral("pixel %1, %2: ").arg(x).arg(y) + render_test::describe(a) + " / "
                                + render_test::describe(b)));
        }
    }
    // It is the picture, upright: red at the top left, yellow at the bottom right.
    const int qx = area.width() / 4, qy = area.height() / 4;
    QVERIFY(render_test::closeTo(nv12Frame.pixelColor(area.left() + qx, area.top() + qy), QColor(200, 60, 40), 3));
    QVERIFY(render_test::closeTo(nv12Frame.pixelColor(area.right() - qx, area.bottom() - qy), QColor(230, 220, 60), 3));
}

QTEST_MAIN(TestSceneTextures)
#include "tst_scene_textures.moc"
