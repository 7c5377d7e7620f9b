// Offscreen guide renders read back as pixels: the same frame as the on-screen preview,
// the output size, the size limit, shared textures opened and drawn by another view, and
// thumbnails of shared textures.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "tests/d3d/preview_test_images.h"
#include "d3d/OffscreenGuideRender.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

const QColor kRed(220, 0, 0);
const QColor kGreen(0, 200, 0);
const QColor kBlue(0, 0, 230);
const QColor kWhite(255, 255, 255);
const QColor kBackground(30, 30, 90);

// Top-left red, top-right green, bottom-left blue, bottom-right white.
QImage quadrantImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2, top = y < height / 2;
            image.setPixelColor(x, y, top ? (left ? kRed : kGreen) : (left ? kBlue : kWhite));
        }
    return image;
}

GuideSettings guideOfSize(int width, int height)
{
    GuideSettings settings;
    settings.pixel_width = width;
    settings.pixel_height = height;
    settings.ensureCellColors();
    return settings;
}

GuideImageObject imageLayer(const QString &path, QPointF center, QSizeF size, double rotation = 0.0)
{
    GuideImageObject layer;
    layer.type = QStringLiteral("image");
    layer.file_path = path;
    layer.center_x = center.x();
    layer.center_y = center.y();
    layer.width = size.width();
    layer.height = size.height();
    layer.rotation_degrees = rotation;
    return layer;
}

GuideImageObject maskLayer(const QString &shape, QPointF center, QSizeF size, const QColor &fill)
{
    GuideImageObject layer;
    layer.type = QStringLiteral("mask");
    layer.mask_shape = shape;
    layer.center_x = center.x();
    layer.center_y = center.y();
    layer.width = size.width();
    layer.height = size.height();
    layer.fill_color = fill;
    return layer;
}

// Largest channel difference and the number of pixels above the tolerance; writes both
// images next to each other on a mismatch.
QString compareImages(const QImage &actual, const QImage &expected, const QString &name, int tolerance = 3)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    const QImage a = actual.convertToFormat(QImage::Format_RGBA8888);
    const QImage e = expected.convertToFormat(QImage::Format_RGBA8888);
    int worst = 0;
    qint64 differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y) {
        const uchar *pa = a.constScanLine(y);
        const uchar *pe = e.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            int delta = 0;
            for (int c = 0; c < 3; ++c)
                delta = std::max(delta, std::abs(int(pa[4 * x + c]) - int(pe[4 * x + c])));
            worst = std::max(worst, delta);
            if (delta > tolerance) {
                if (differing++ == 0)
                    first = QPoint(x, y);
            }
        }
    }
    if (differing == 0)
        return QString();
    QImage sideBySide(a.width() * 2, a.height(), QImage::Format_RGBA8888);
    QPainter painter(&sideBySide);
    painter.drawImage(0, 0, a);
    painter.drawImage(a.width(), 0, e);
    painter.end();
    QString safeName = name;
    safeName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QString path = QDir::temp().filePath(QStringLiteral("tst_offscreen_render-%1.png").arg(safeName));
    sideBySide.save(path);
    return QStringLiteral("%1 pixels differ (worst %2, first at %3, %4) -- actual | expected: %5")
        .arg(differing)
        .arg(worst)
        .arg(first.x())
        .arg(first.y())
        .arg(path);
}

QString compareColor(const QImage &image, QPoint at, const QColor &expected, int tolerance = 4)
{
    const QColor actual = image.pixelColor(at);
    const int delta = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                                std::abs(actual.blue() - expected.blue())});
    if (delta <= tolerance)
        return QString();
    return QStringLiteral("(%1, %2): got %3, expected %4; ")
        .arg(at.x())
        .arg(at.y())
        .arg(actual.name(), expected.name());
}

// The on-screen preview of the same widget code, read back from its back buffer.
class ScreenProbe : public D3D11PreviewWidget {
public:
    bool ready() const { return m_d3dReady; }
    QImage frame()
    {
        render(false);
        gpu::Texture2D backBuffer;
        if (!m_swapChain || gpu::failed(m_swapChain.getBuffer(0, &backBuffer)))
            return QImage();
        return readBackTexture(backBuffer);
    }
    const QList<PreviewImageOverlayTexture> &overlayTextures() const { return m_imageOverlayTextures; }
};

struct GuideCase {
    std::function<GuideSettings(const QString &folder)> settings;
    QImage logo;
    double logoOpacity = 1.0;
};

} // namespace

Q_DECLARE_METATYPE(GuideCase)

class TestOffscreenRender : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void matchesTheOnScreenFrame_data();
    void matchesTheOnScreenFrame();
    void layersAreUpright();
    void outputSize_data();
    void outputSize();
    void guidesBeyondTheSizeLimit();
    void largeGuideSharedAtFullSize();
    void sharedTextureIsDrawnByAnotherView();
    void sharedTextureOutlivesItsConsumers();
    void thumbnailKeepsTheAspectRatio_data();
    void thumbnailKeepsTheAspectRatio();
    void invalidSharedTexturesGiveNoThumbnail();

private:
    QString writeImage(const QString &name, const QImage &image);
    QTemporaryDir m_folder;
    std::unique_ptr<ScreenProbe> m_view;
};

void TestOffscreenRender::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_view = std::make_unique<ScreenProbe>();
    m_view->resize(480, 360);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->renderNow();
    QTRY_VERIFY(m_view->ready());
    if (m_view->devicePixelRatioF() != 1.0)
        QSKIP("The pixel comparisons assume a device pixel ratio of 1");
}

void TestOffscreenRender::cleanupTestCase()
{
    m_view.reset();
}

QString TestOffscreenRender::writeImage(const QString &name, const QImage &image)
{
    const QString path = m_folder.filePath(name);
    if (!image.save(path))
        return QString();
    return path;
}

void TestOffscreenRender::matchesTheOnScreenFrame_data()
{
    // Every guide has an output size of 480 x 360, the size of the on-screen view, so the
    // on-screen guide rectangle covers the view as the offscreen one covers its target.
    const QString quadrant = writeImage(QStringLiteral("quadrant.png"), quadrantImage(64, 48));
    QTest::addColumn<GuideCase>("guide");

    QTest::newRow("pattern only") << GuideCase{[](const QString &) { return guideOfSize(480, 360); }, {}, 1.0};
    QTest::newRow("pattern with logo at half opacity")
        << GuideCase{[](const QString &) { return guideOfSize(480, 360); }, quadrantImage(60, 40), 0.5};
    QTest::newRow("layers") << GuideCase{[quadrant](const QString &) {
                                             GuideSettings s = guideOfSize(480, 360);
                                             s.image_objects = {
                                                 imageLayer(quadrant, {120, 100}, {160, 120}, 20.0),
                                                 maskLayer(QStringLiteral("rectangle"), {340, 90}, {90, 60},
                                                           QColor(255, 200, 0, 180)),
                                                 maskLayer(QStringLiteral("circle"), {360, 260}, {120, 80}, kBlue),
                                             };
                                             GuideImageObject inverse = maskLayer(
                                                 QStringLiteral("circle"), {240, 180}, {400, 300}, QColor(0, 0, 0));
                                             inverse.mask_inverse = true;
                                             inverse.opacity = 0.6;
                                             s.image_objects.append(inverse);
                                             GuideImageObject curve =
                                                 maskLayer(QStringLiteral("curve"), {150, 280}, {100, 80}, kGreen);
                                             for (QPointF p :
                                                  {QPointF(0.5, 0.0), QPointF(1.0, 1.0), QPointF(0.0, 1.0)}) {
                                                 CurveMaskPoint point;
                                                 point.anchor = point.inHandle = point.outHandle = p;
                                                 point.handles_linear = true;
                                                 curve.mask_curve_points.append(point);
                                             }
                                             s.image_objects.append(curve);
                                             return s;
                                         },
                                         {},
                                         1.0};
    QTest::newRow("rotated guide") << GuideCase{[quadrant](const QString &) {
                                                    GuideSettings s = guideOfSize(360, 480);
                                                    s.rotate = true;
                                                    s.image_objects = {imageLayer(quadrant, {100, 120}, {120, 90})};
                                                    return s;
                                                },
                                                {},
                                                1.0};
    QTest::newRow("mirrored guide") << GuideCase{[quadrant](const QString &) {
                                                     GuideSettings s = guideOfSize(480, 360);
                                                     s.flip_h = true;
                                                     s.image_objects = {imageLayer(quadrant, {100, 120}, {120, 90})};
                                                     return s;
                                                 },
                                                 {},
                                                 1.0};
    QTest::newRow("layers outside the guide")
        << GuideCase{[quadrant](const QString &) {
                         GuideSettings s = guideOfSize(480, 360);
                         s.image_objects = {imageLayer(quadrant, {-400, -300}, {120, 90}),
                                            maskLayer(QStringLiteral("rectangle"), {900, 200}, {50, 50}, kRed)};
                         return s;
                     },
                     {},
                     1.0};
}

void TestOffscreenRender::matchesTheOnScreenFrame()
{
    QFETCH(GuideCase, guide);
    const GuideSettings settings = guide.settings(m_folder.path());

    const QImage offscreen = renderGuideOffscreen(settings, guide.logo, guide.logoOpacity);
    QVERIFY(!offscreen.isNull());
    QCOMPARE(offscreen.format(), QImage::Format_RGBA8888);
    QCOMPARE(offscreen.size(), QSize(480, 360));

    m_view->setViewport(1.0, QPointF(0, 0), 0, 0, 1.0);
    m_view->setGuideSettings(settings, guide.logo, guide.logoOpacity, false);
    m_view->setImageObjects(previewImageObjectsFromSettings(settings), false);
    const QImage screen = m_view->frame();
    QVERIFY(!screen.isNull());

    const QString failures = compareImages(offscreen, screen, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestOffscreenRender::layersAreUpright()
{
    // One layer covering the whole guide, read back as an uploaded image reads.
    GuideSettings settings = guideOfSize(200, 100);
    settings.image_objects = {
        imageLayer(writeImage(QStringLiteral("upright.png"), quadrantImage(40, 20)), {100, 50}, {200, 100})};
    const QImage image = renderGuideOffscreen(settings, QImage(), 1.0);
    QCOMPARE(image.size(), QSize(200, 100));
    const QString failures = compareColor(image, {20, 10}, kRed) + compareColor(image, {180, 10}, kGreen)
        + compareColor(image, {20, 90}, kBlue) + compareColor(image, {180, 90}, kWhite);
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestOffscreenRender::outputSize_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<bool>("rotate");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("sides raised to 4") << QSize(10, 3) << false << QSize(10, 4);
    QTest::newRow("tiny guide") << QSize(1, 1) << false << QSize(4, 4);
    QTest::newRow("rotated") << QSize(1920, 1200) << true << QSize(1200, 1920);
}

void TestOffscreenRender::outputSize()
{
    QFETCH(QSize, pixels);
    QFETCH(bool, rotate);
    QFETCH(QSize, expected);
    GuideSettings settings = guideOfSize(pixels.width(), pixels.height());
    settings.rotate = rotate;
    const QImage image = renderGuideOffscreen(settings, QImage(), 1.0);
    QCOMPARE(image.size(), expected);
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    const auto shared = renderGuideSharedTexture(settings, QImage(), 1.0, 5);
    QVERIFY(shared);
    QVERIFY(shared->isValid());
    QCOMPARE(shared->size, expected);
    QCOMPARE(shared->renderKey, quint64(5));
}

void TestOffscreenRender::guidesBeyondTheSizeLimit()
{
    GuideSettings settings = guideOfSize(20000, 1000);
    QVERIFY(renderGuideOffscreen(settings, QImage(), 1.0).isNull());
    settings.pixel_width = 16385;
    settings.pixel_height = 4;
    QVERIFY(renderGuideOffscreen(settings, QImage(), 1.0).isNull());

    // The shared texture scales such a guide down to 16384, aspect kept.
    settings = guideOfSize(20000, 1000);
    const auto shared = renderGuideSharedTexture(settings, QImage(), 1.0, 9);
    QVERIFY(shared);
    QCOMPARE(shared->size, QSize(16384, 819));
    settings = guideOfSize(32768, 1024);
    const auto widest = renderGuideSharedTexture(settings, QImage(), 1.0, 10);
    QVERIFY(widest);
    QCOMPARE(widest->size, QSize(16384, 512));
    QCOMPARE(renderSharedTextureImage(widest, QSize(84, 48)).size(), QSize(84, 2));

    // The device's own limit comes first.
    QCOMPARE(sharedGuideTextureMaxSide(0), 16384);
    QCOMPARE(sharedGuideTextureMaxSide(8192), 8192);
    QCOMPARE(sharedGuideTextureMaxSide(32768), 16384);
}

// Guides larger than the preview's own cache reach the other views at full size, and their
// thumbnails (made from a halved copy) show the right picture.
void TestOffscreenRender::largeGuideSharedAtFullSize()
{
    GuideSettings settings = guideOfSize(8192, 4096);
    settings.image_objects = {
        imageLayer(writeImage(QStringLiteral("large.png"), quadrantImage(64, 32)), {4096, 2048}, {8192, 4096})};
    const auto shared = renderGuideSharedTexture(settings, QImage(), 1.0, 11);
    QVERIFY(shared && shared->isValid());
    QCOMPARE(shared->size, QSize(8192, 4096));
    const QImage thumbnail = renderSharedTextureImage(shared, QSize(200, 200));
    QCOMPARE(thumbnail.size(), QSize(200, 100));
    const QString failures = compareColor(thumbnail, {50, 25}, kRed) + compareColor(thumbnail, {150, 25}, kGreen)
        + compareColor(thumbnail, {50, 75}, kBlue) + compareColor(thumbnail, {150, 75}, kWhite);
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestOffscreenRender::sharedTextureIsDrawnByAnotherView()
{
    GuideSettings settings = guideOfSize(240, 180);
    settings.image_objects = {
        imageLayer(writeImage(QStringLiteral("shared.png"), quadrantImage(48, 36)), {120, 90}, {240, 180})};
    const auto shared = renderGuideSharedTexture(settings, QImage(), 1.0, 42);
    QVERIFY(shared && shared->isValid());

    // The lidar view's way: an image overlay of the scan view, on another device.
    m_view->setGuideImage(solidImage(480, 360, kBackground), false);
    m_view->setViewport(1.0, QPointF(0, 0), 0, 0, 1.0);
    m_view->setImageObjects({}, false);
    PreviewImageOverlay overlay;
    overlay.texture = shared;
    overlay.topLeft = QPointF(100, 60);
    overlay.topRight = QPointF(340, 60);
    overlay.bottomRight = QPointF(340, 240);
    overlay.bottomLeft = QPointF(100, 240);
    m_view->setImageOverlays({overlay}, false);
    const QImage frame = m_view->frame();
    QVERIFY(!(m_view->device() == gpu::Device()));
    const QString failures = compareColor(frame, {130, 90}, kRed) + compareColor(frame, {310, 90}, kGreen)
        + compareColor(frame, {130, 210}, kBlue) + compareColor(frame, {310, 210}, kWhite)
        + compareColor(frame, {50, 50}, kBackground) + compareColor(frame, {400, 300}, kBackground);
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    QCOMPARE(m_view->overlayTextures().size(), 1);
    QCOMPARE(m_view->overlayTextures().first().sharedHandle, shared->sharedHandle.value());
    m_view->setImageOverlays({}, false);
}

void TestOffscreenRender::sharedTextureOutlivesItsConsumers()
{
    GuideSettings settings = guideOfSize(80, 60);
    settings.image_objects = {
        imageLayer(writeImage(QStringLiteral("outlive.png"), quadrantImage(8, 6)), {40, 30}, {80, 60})};
    auto shared = renderGuideSharedTexture(settings, QImage(), 1.0, 1);
    QVERIFY(shared && shared->isValid());
    {
        ScreenProbe consumer;
        consumer.resize(480, 360);
        consumer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&consumer));
        consumer.renderNow();
        QTRY_VERIFY(consumer.ready());
        consumer.setGuideImage(solidImage(480, 360, kBackground), false);
        PreviewImageOverlay overlay;
        overlay.texture = shared;
        overlay.topLeft = QPointF(0, 0);
        overlay.topRight = QPointF(480, 0);
        overlay.bottomRight = QPointF(480, 360);
        overlay.bottomLeft = QPointF(0, 360);
        consumer.setImageOverlays({overlay}, false);
        const QImage frame = consumer.frame();
        QVERIFY2(compareColor(frame, {60, 45}, kRed).isEmpty(), qPrintable(compareColor(frame, {60, 45}, kRed)));
    }
    // The consumer's device is gone; the texture stays readable, and is never changed.
    const QImage first = renderSharedTextureImage(shared, QSize(80, 60));
    const QImage second = renderSharedTextureImage(shared, QSize(80, 60));
    QVERIFY(!first.isNull());
    QCOMPARE(first, second);
    QVERIFY2(compareColor(first, {10, 8}, kRed).isEmpty(), qPrintable(compareColor(first, {10, 8}, kRed)));
    // The last owner deletes the texture, whichever context is current.
    shared.reset();
    QVERIFY(!renderGuideOffscreen(settings, QImage(), 1.0).isNull());
}

void TestOffscreenRender::thumbnailKeepsTheAspectRatio_data()
{
    QTest::addColumn<QSize>("guide");
    QTest::addColumn<QSize>("maxSize");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("1920x1200 into 200x200") << QSize(1920, 1200) << QSize(200, 200) << QSize(200, 125);
    QTest::newRow("wide into a tall box") << QSize(480, 240) << QSize(100, 300) << QSize(100, 50);
    QTest::newRow("tall into a wide box") << QSize(240, 480) << QSize(300, 100) << QSize(50, 100);
    QTest::newRow("empty box gives one pixel") << QSize(480, 300) << QSize(0, 0) << QSize(1, 1);
    // 2:1 into 1 x 1 is 1 x 0 in integer arithmetic: nothing to draw into.
    QTest::newRow("too small for the aspect gives a null image") << QSize(480, 240) << QSize(0, 0) << QSize(0, 0);
    QTest::newRow("larger than the texture") << QSize(48, 24) << QSize(200, 200) << QSize(200, 100);
}

void TestOffscreenRender::thumbnailKeepsTheAspectRatio()
{
    QFETCH(QSize, guide);
    QFETCH(QSize, maxSize);
    QFETCH(QSize, expected);
    GuideSettings settings = guideOfSize(guide.width(), guide.height());
    settings.image_objects = {imageLayer(writeImage(QStringLiteral("thumb.png"), quadrantImage(64, 64)),
                                         QPointF(guide.width() / 2.0, guide.height() / 2.0), QSizeF(guide))};
    const auto shared = renderGuideSharedTexture(settings, QImage(), 1.0, 3);
    QVERIFY(shared && shared->isValid());
    const QImage thumbnail = renderSharedTextureImage(shared, maxSize);
    QCOMPARE(thumbnail.size(), expected);
    if (thumbnail.isNull())
        return;
    QCOMPARE(thumbnail.format(), QImage::Format_RGBA8888);
    if (expected.width() < 8)
        return;
    // The mip chain averages the quadrants without mixing them away from the borders.
    const int w = expected.width(), h = expected.height();
    const QString failures = compareColor(thumbnail, {w / 4, h / 4}, kRed, 8)
        + compareColor(thumbnail, {3 * w / 4, h / 4}, kGreen, 8) + compareColor(thumbnail, {w / 4, 3 * h / 4}, kBlue, 8)
        + compareColor(thumbnail, {3 * w / 4, 3 * h / 4}, kWhite, 8);
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestOffscreenRender::invalidSharedTexturesGiveNoThumbnail()
{
    QVERIFY(renderSharedTextureImage({}, QSize(100, 100)).isNull());
    const auto valid = renderGuideSharedTexture(guideOfSize(40, 40), QImage(), 1.0, 1);
    QVERIFY(valid && valid->isValid());

    auto withoutHandle = QSharedPointer<SharedGuideTexture>::create();
    withoutHandle->texture = valid->texture;
    withoutHandle->size = valid->size;
    QVERIFY(renderSharedTextureImage(withoutHandle, QSize(100, 100)).isNull());

    auto withoutSize = QSharedPointer<SharedGuideTexture>::create(*valid);
    withoutSize->size = QSize(0, 0);
    QVERIFY(!withoutSize->isValid());
    QVERIFY(renderSharedTextureImage(withoutSize, QSize(100, 100)).isNull());
}

QTEST_MAIN(TestOffscreenRender)
#include "tst_offscreen_render.moc"
