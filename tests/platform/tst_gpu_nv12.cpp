// Two-plane NV12 textures (upload at a row pitch, plane views sampled by a shader, copies
// both ways through staging) and the read-back ring that never waits for the GPU.
#include <QtTest>

#include "tests/platform/gpu_test_shaders.h"

#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuImage.h"
#include "platform/gpu/GpuReadbackRing.h"

#include <QByteArray>
#include <QColor>
#include <QImage>

using namespace gpu;

namespace {

using gpu_test::kFullScreenVs;

// Checks NV12 textures by building frames whose sample values follow from the pixel position, so
// an expected value is recomputed wherever it is needed. One test sends such a frame into a
// texture by several routes and draws both planes through a shader, another compares the mapped
// bytes, and a third tries descriptions and views that must be refused. The ring test uses plain
// RGBA8 sources instead and tells frames apart by their clear colour. All tests share one software
// device and its immediate context, which have to exist before the first test runs.
constexpr int kWidth = 4, kHeight = 4;

// Each pixel shows its luma sample in red and the chroma pair of its 2 x 2 block in green
// and blue.
const char *kPlanesPs = R"(#version 450 core
layout(binding = 0) uniform sampler2D lumaPlane;
layout(binding = 1) uniform sampler2D chromaPlane;
layout(location = 0) out vec4 color;
void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    color = vec4(texelFetch(lumaPlane, pixel, 0).r, texelFetch(chromaPlane, pixel / 2, 0).rg, 1.0);
}
)";

// Luma is different at each pixel, from 16 at (0, 0) to 196 at (3, 3), so a shifted or swapped row
// shows up as a wrong value.
int lumaAt(int x, int y) { return 16 + 12 * (y * kWidth + x); }
// The integer divisions number the 2 x 2 blocks 0 to 3, giving 40, 90, 140 and 190. Pixel (3, 1)
// is in block 1 and gets 90.
int cbAt(int x, int y) { return 40 + 50 * ((y / 2) * 2 + x / 2); }
// Falls as Cb rises: 230, 185, 140, 95. The two agree only in block 2, so exchanged chroma bytes
// are noticed in the other three.
int crAt(int x, int y) { return 230 - 45 * ((y / 2) * 2 + x / 2); }

// A frame in Direct3D's layout: luma rows, then chroma rows, at the given pitch.
QByteArray nv12Frame(int pitch)
{
    // Six rows in all: four of luma and two of chroma. The filler 0x7f (127) equals none of the
    // sample values, so padding read as picture data fails the comparison.
    QByteArray data(pitch * (kHeight + kHeight / 2), char(0x7f));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            data[y * pitch + x] = char(lumaAt(x, y));
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            // Chroma is stored as byte pairs, Cb first, at half resolution both ways. With a pitch
            // of 7 the second chroma row starts at byte 35, and its second pair is at 37 and 38.
            data[(kHeight + y) * pitch + 2 * x] = char(cbAt(2 * x, 2 * y));
            data[(kHeight + y) * pitch + 2 * x + 1] = char(crAt(2 * x, 2 * y));
        }
    }
    return data;
}

Texture2DDesc nv12Desc(Usage usage = Usage::Default)
{
    Texture2DDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = Format::NV12;
    desc.usage = usage;
    // A staging texture gets CPU access and no bind flags, any other usage the reverse, so one
    // helper describes both ends of a copy.
    if (usage == Usage::Staging)
        desc.cpuAccessFlags = CpuAccess::Read | CpuAccess::Write;
    else
        desc.bindFlags = Bind::ShaderResource;
    return desc;
}

// The format alone selects the plane: R8 for luma, RG8 for chroma. The refusal test passes formats
// that name no plane through the same helper.
ShaderResourceViewDesc planeView(Format format)
{
    ShaderResourceViewDesc desc;
    desc.format = format;
    desc.mostDetailedMip = 0;
    desc.mipLevels = 1;
    return desc;
}

} // namespace

class TestGpuNv12 : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it constructs the application object, so the setup is in place
    // by then.
    static void initMain() { prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void planesSampleThroughTheirViews_data();
    void planesSampleThroughTheirViews();
    void readsBackInTheUploadLayout();
    void refusedDescriptionsAndViews_data();
    void refusedDescriptionsAndViews();
    void ringIsTwoFramesLateAndStartsOverOnResize();

private:
    // Draws the planes of an NV12 texture and checks every pixel against the frame.
    void verifyPlanes(const Texture2D &texture);
    // Waits until the GPU has passed every command issued so far.
    void drainGpu();

    // Declared before the context, so it is destroyed after it.
    Device device;
    Context context;
};

void TestGpuNv12::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so they can rely on both members being
    // set.
    QVERIFY(succeeded(createDevice(DriverType::Software, nullptr, &device)));
    context = device.immediateContext();
}

void TestGpuNv12::verifyPlanes(const Texture2D &texture)
{
    ShaderResourceView luma, chroma;
    const ShaderResourceViewDesc lumaDesc = planeView(Format::R8), chromaDesc = planeView(Format::RG8);
    QVERIFY(succeeded(device.createShaderResourceView(texture, &lumaDesc, &luma)));
    QVERIFY(succeeded(device.createShaderResourceView(texture, &chromaDesc, &chroma)));
    // Both views must report the NV12 texture itself as their resource, not some separate object
    // per plane.
    QVERIFY(luma.resource() == texture && chroma.resource() == texture);

    Texture2DDesc targetDesc;
    targetDesc.width = kWidth;
    targetDesc.height = kHeight;
    targetDesc.format = Format::RGBA8;
    targetDesc.bindFlags = Bind::RenderTarget | Bind::ShaderResource;
    Texture2D target;
    RenderTargetView targetView;
    QVERIFY(succeeded(device.createTexture2D(targetDesc, nullptr, &target)));
    QVERIFY(succeeded(device.createRenderTargetView(target, nullptr, &targetView)));
    Shader vs, ps;
    QVERIFY(succeeded(device.createShader(ShaderStage::Vertex, kFullScreenVs, {}, &vs)));
    QVERIFY(succeeded(device.createShader(ShaderStage::Pixel, kPlanesPs, {}, &ps)));
    // Without culling, the winding of the full-screen triangle does not matter.
    RasterizerDesc noCull;
    noCull.cullMode = CullMode::None;
    RasterizerState rasterizer;
    QVERIFY(succeeded(device.createRasterizerState(noCull, &rasterizer)));

    context.setRenderTarget(targetView);
    context.setViewport(Viewport{0, 0, float(kWidth), float(kHeight), 0, 1});
    context.setRasterizerState(rasterizer);
    // No vertex buffer is used: the layout is empty, and the vertex shader has to work from the
    // vertex number alone.
    context.setInputLayout(InputLayout());
    context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
    context.setVertexShader(vs);
    context.setPixelShader(ps);
    // The order has to match the shader's bindings, luma at 0 and chroma at 1.
    const ShaderResourceView views[] = {luma, chroma};
    context.setShaderResources(ShaderStage::Pixel, 0, 2, views);
    context.draw(3, 0);
    // Unbinds the target and both plane views before the target is read back.
    context.clearState();

    const QImage image = readBackImage(context, target);
    QCOMPARE(image.size(), QSize(kWidth, kHeight));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Exact equality is right here: texelFetch does no filtering, and an 8-bit value
            // survives the trip through a normalised float and back.
            QVERIFY2(c.red() == lumaAt(x, y) && c.green() == cbAt(x, y) && c.blue() == crAt(x, y),
                     qPrintable(QStringLiteral("pixel %1, %2: %3 %4 %5").arg(x).arg(y).arg(c.red()).arg(c.green()).arg(c.blue())));
        }
    }
}

void TestGpuNv12::drainGpu()
{
    // An event query completes once the GPU has passed the point where it was ended. QTRY_COMPARE
    // polls for that and fails on a timeout, so a stuck GPU cannot hang the test.
    Query query;
    QVERIFY(succeeded(device.createQuery(QueryType::Event, &query)));
    context.end(query);
    QTRY_COMPARE(context.getData(query), S_OK);
}

void TestGpuNv12::planesSampleThroughTheirViews_data()
{
    // The route picks the way into the texture, and the pitch is that of the source bytes. Pitches
    // above 4 prove that rows are stepped by pitch rather than by width.
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("pitch");
    QTest::newRow("initial data, tight rows") << QStringLiteral("initial") << kWidth;
    QTest::newRow("initial data, padded rows") << QStringLiteral("initial") << kWidth + 3;
    QTest::newRow("whole update") << QStringLiteral("update") << kWidth + 4;
    QTest::newRow("uploaded from staging") << QStringLiteral("staging") << kWidth + 2;
    QTest::newRow("copied from another texture") << QStringLiteral("copy") << kWidth;
}

void TestGpuNv12::planesSampleThroughTheirViews()
{
    QFETCH(QString, route);
    QFETCH(int, pitch);
    const QByteArray frame = nv12Frame(pitch);
    const SubresourceData data{frame.constData(), std::uint32_t(pitch), 0};
    Texture2D texture;
    if (route == QLatin1String("initial")) {
        QVERIFY(succeeded(device.createTexture2D(nv12Desc(), &data, &texture)));
    } else if (route == QLatin1String("update")) {
        QVERIFY(succeeded(device.createTexture2D(nv12Desc(), nullptr, &texture)));
        context.updateSubresource(texture, 0, nullptr, frame.constData(), std::uint32_t(pitch));
    } else {
        Texture2D source;
        // Staging and copy differ only in the usage of the source; both fill it at creation and
        // then copy it whole.
        const Usage usage = route == QLatin1String("staging") ? Usage::Staging : Usage::Default;
        QVERIFY(succeeded(device.createTexture2D(nv12Desc(usage), &data, &source)));
        QVERIFY(succeeded(device.createTexture2D(nv12Desc(), nullptr, &texture)));
        context.copyResource(texture, source);
    }
    verifyPlanes(texture);
}

void TestGpuNv12::readsBackInTheUploadLayout()
{
    // Padded rows in, tight rows out: luma rows, then the chroma rows at the same pitch.
    const QByteArray padded = nv12Frame(kWidth + 5);
    const SubresourceData data{padded.constData(), std::uint32_t(kWidth + 5), 0};
    Texture2D texture, staging;
    QVERIFY(succeeded(device.createTexture2D(nv12Desc(), &data, &texture)));
    QVERIFY(succeeded(device.createTexture2D(nv12Desc(Usage::Staging), nullptr, &staging)));
    context.copyResource(staging, texture);
    MappedSubresource mapped;
    QVERIFY(succeeded(context.map(staging, 0, MapType::Read, 0, &mapped)));
    // The 9-byte input pitch must not survive: the mapped rows are 4 bytes apart, and the whole
    // frame takes 4 * 4 * 3 / 2 = 24 bytes.
    QCOMPARE(int(mapped.rowPitch), kWidth);
    QCOMPARE(int(mapped.depthPitch), kWidth * kHeight * 3 / 2);
    // Copies the bytes out, because the mapped pointer is no longer valid after unmap.
    const QByteArray back(static_cast<const char *>(mapped.data), int(mapped.depthPitch));
    context.unmap(staging, 0);
    QCOMPARE(back, nv12Frame(kWidth));
}

void TestGpuNv12::refusedDescriptionsAndViews_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("arraySize");
    QTest::addColumn<int>("usage");
    QTest::addColumn<uint>("bind");
    QTest::addColumn<bool>("created");
    QTest::addColumn<int>("viewFormat");
    QTest::addColumn<bool>("viewed");
    // Enums travel as int, which Qt Test can store in a column without registering a type.
    const int def = int(Usage::Default), staging = int(Usage::Staging), dynamic = int(Usage::Dynamic);
    const uint sr = Bind::ShaderResource;
    const int r8 = int(Format::R8), unknown = int(Format::Unknown), nv12 = int(Format::NV12), rgba = int(Format::RGBA8);
    QTest::newRow("luma view") << 4 << 4 << 1 << def << sr << true << r8 << true;
    QTest::newRow("view in the texture's own format") << 4 << 4 << 1 << def << sr << true << nv12 << false;
    QTest::newRow("view without a format") << 4 << 4 << 1 << def << sr << true << unknown << false;
    QTest::newRow("view as RGBA") << 4 << 4 << 1 << def << sr << true << rgba << false;
    // Decoder arrays are made, but only a single texture has plane views.
    QTest::newRow("array of two") << 4 << 4 << 2 << def << sr << true << r8 << false;
    // In rows where creation is refused, the last two columns are never looked at.
    QTest::newRow("odd width") << 3 << 4 << 1 << def << sr << false << r8 << false;
    QTest::newRow("odd height") << 4 << 5 << 1 << def << sr << false << r8 << false;
    QTest::newRow("render target") << 4 << 4 << 1 << def << uint(sr | Bind::RenderTarget) << false << r8 << false;
    QTest::newRow("dynamic") << 4 << 4 << 1 << dynamic << sr << false << r8 << false;
    QTest::newRow("staging array") << 4 << 4 << 2 << staging << 0u << false << r8 << false;
}

void TestGpuNv12::refusedDescriptionsAndViews()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, arraySize);
    QFETCH(int, usage);
    QFETCH(uint, bind);
    QFETCH(bool, created);
    QFETCH(int, viewFormat);
    QFETCH(bool, viewed);
    Texture2DDesc desc = nv12Desc(Usage(usage));
    desc.width = width;
    desc.height = height;
    desc.arraySize = arraySize;
    if (Usage(usage) != Usage::Staging)
        desc.bindFlags = bind;
    // Gives the dynamic row CPU write access, so a missing flag cannot be the reason for its
    // refusal.
    if (Usage(usage) == Usage::Dynamic)
        desc.cpuAccessFlags = CpuAccess::Write;
    Texture2D texture;
    QCOMPARE(succeeded(device.createTexture2D(desc, nullptr, &texture)), created);
    // The handle must agree with the result: a refused call leaves it empty.
    QCOMPARE(bool(texture), created);
    if (!created)
        return;
    QCOMPARE(texture.desc().arraySize, arraySize);
    const ShaderResourceViewDesc viewDesc = planeView(Format(viewFormat));
    ShaderResourceView view;
    QCOMPARE(succeeded(device.createShaderResourceView(texture, &viewDesc, &view)), viewed);
    QCOMPARE(bool(view), viewed);
}

void TestGpuNv12::ringIsTwoFramesLateAndStartsOverOnResize()
{
    // The caller owns all of the ring's state, and the same variables have to be passed to each
    // call.
    Texture2D ring[3];
    int writeIndex = 0, primed = 0;
    QSize ringSize;
    Format ringFormat = Format::Unknown;
    QByteArray out;
    QSize outSize;

    Texture2D source;
    RenderTargetView sourceView;
    int frame = 0;
    // Every call reads a source cleared to a value of its own.
    const auto call = [&]() {
        ++frame;
        context.clearRenderTargetView(sourceView, {frame / 20.0f, 0.0f, 0.0f, 1.0f});
        const bool ready = readBackThroughRing(device, context, source, ring, writeIndex, primed, ringSize,
                                               ringFormat, out, outSize, true);
        // Finishes this call's copy before the next call, so whether a frame is ready depends on
        // the number of calls and not on GPU speed.
        drainGpu();
        return ready;
    };
    const auto makeSource = [&](int width, int height) {
        Texture2DDesc desc;
        desc.width = width;
        desc.height = height;
        desc.format = Format::RGBA8;
        desc.bindFlags = Bind::RenderTarget | Bind::ShaderResource;
        source.reset();
        sourceView.reset();
        return succeeded(device.createTexture2D(desc, nullptr, &source))
            && succeeded(device.createRenderTargetView(source, nullptr, &sourceView));
    };
    // Turns a frame number into its 8-bit red: frame 4 is cleared to 0.2 and reads 51.
    const auto redOfFrame = [](int number) { return int(std::lround(number / 20.0 * 255.0)); };

    QVERIFY(makeSource(3, 2));
    for (int i = 0; i < 3; ++i)
        QVERIFY(!call());
    QCOMPARE(ringSize, QSize(3, 2));
    QCOMPARE(ringFormat, Format::RGBA8);
    // Three calls only fill the slots. Call 4 then delivers frame 2, call 5 frame 3 and call 6
    // frame 4.
    for (int expected : {2, 3, 4}) {
        QVERIFY(call());
        QCOMPARE(outSize, QSize(3, 2));
        QCOMPARE(out.size(), 3 * 2 * 4);
        QCOMPARE(int(uchar(out[0])), redOfFrame(expected));
        // The red byte of the last pixel, at offset 20 of 24; it is only found there if the rows
        // are packed without padding.
        QCOMPARE(int(uchar(out[out.size() - 4])), redOfFrame(expected));
        QCOMPARE(int(uchar(out[3])), 255);
    }

    // A new size fills a new ring first; the old frames never come out.
    QVERIFY(makeSource(5, 1));
    // Six frames have gone by, so this is 7. Calls 7 to 9 refill the ring, and call 10 delivers
    // frame 8, again two behind.
    const int firstOfNewSize = frame + 1;
    for (int i = 0; i < 3; ++i)
        QVERIFY(!call());
    QCOMPARE(ringSize, QSize(5, 1));
    QVERIFY(call());
    QCOMPARE(outSize, QSize(5, 1));
    QCOMPARE(out.size(), 5 * 4);
    QCOMPARE(int(uchar(out[0])), redOfFrame(firstOfNewSize + 1));

    // Sources the ring cannot read leave it as it was.
    Texture2DDesc depthDesc;
    // The size matches the current ring, so a change of size cannot explain the refusal.
    depthDesc.width = 5;
    depthDesc.height = 1;
    depthDesc.format = Format::D24S8;
    depthDesc.bindFlags = Bind::DepthStencil;
    Texture2D depth;
    QVERIFY(succeeded(device.createTexture2D(depthDesc, nullptr, &depth)));
    QVERIFY(!readBackThroughRing(device, context, depth, ring, writeIndex, primed, ringSize, ringFormat, out, outSize,
                                 false));
    QVERIFY(!readBackThroughRing(device, context, Texture2D(), ring, writeIndex, primed, ringSize, ringFormat, out,
                                 outSize, false));
    QCOMPARE(ringSize, QSize(5, 1));
    // The count stays at the number of slots, even though four calls were made at this size.
    QCOMPARE(primed, 3);
}

QTEST_MAIN(TestGpuNv12)
#include "tst_gpu_nv12.moc"
