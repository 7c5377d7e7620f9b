// The screen overlays at a device pixel ratio of 2: the caption badge's font and margin
// double in device pixels while its click rectangle stays in logical pixels, and the
// rubber band's second border lies two device pixels inside the first.
#include <QtTest>

#include "scene/render/SceneDrawingFont.h"
#include "tests/scene/scene_render_probe.h"

#include <QFontMetrics>
#include <QImage>

#include <cmath>

using ColorVertex = D3D11SceneWidget::ColorVertex;

class HiDpiOverlayProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    const ScreenOverlayQuad &caption() const { return captionOverlay; }
    void setRubberBand(const QPoint &from, const QPoint &to)
    {
        pressPending = rubberBandActive = true;
        pressPos = from;
        rubberBandEnd = to;
    }
};

class TestViewOverlaysHiDpi : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
        qputenv("QT_SCALE_FACTOR", "2");
        gpu::prepareApplication();
    }

private Q_SLOTS:
    void badgeScalesInDevicePixels();
    void rubberBandBorderIsDrawnTwice();
};

void TestViewOverlaysHiDpi::badgeScalesInDevicePixels()
{
    HiDpiOverlayProbe view;
    render_test::show(view, QSize(500, 300));
    QCOMPARE(view.devicePixelRatioF(), 2.0);
    QVERIFY(view.updateViewCaptionBadge());
    // A 28 pixel font between margins of 12 device pixels above and below.
    const int height = int(view.caption().texture.desc().height);
    QCOMPARE(height, QFontMetrics(sceneDrawingFont(28)).height() + 2 * 12);
    const QRectF rect = view.viewCaptionBadgeRect();
    QCOMPARE(rect.right(), 490.0);
    QCOMPARE(rect.top(), 10.0);
    QCOMPARE(rect.height(), height / 2.0);
    // 20 device pixels from the top-right corner of the 1000 x 600 frame.
    view.render(true, nullptr, false, true);
    const QImage frame = view.backBuffer();
    QCOMPARE(frame.size(), QSize(1000, 600));
    QVERIFY(frame.pixelColor(976, 26).lightness() < 40);
    QVERIFY(render_test::closeTo(frame.pixelColor(984, 26), QColor(40, 42, 46), 3));
    QVERIFY(render_test::closeTo(frame.pixelColor(970, 16), QColor(40, 42, 46), 3));
}

void TestViewOverlaysHiDpi::rubberBandBorderIsDrawnTwice()
{
    HiDpiOverlayProbe view;
    // In the lower right, clear of the help block.
    render_test::show(view, QSize(500, 400));
    view.setRubberBand(QPoint(480, 380), QPoint(300, 250));
    std::vector<ColorVertex> border;
    view.exportLineSink = [&](const std::vector<ColorVertex> &list, float) { border = list; };
    view.renderSelectionRectangle();
    view.exportLineSink = nullptr;
    QCOMPARE(int(border.size()), 16);
    // The outer top-left corner at (600, 500) device pixels, the inner one 2 pixels further in.
    const auto pixelX = [](float ndc) { return (ndc + 1.0f) / 2.0f * 1000.0f; };
    const auto pixelY = [](float ndc) { return (1.0f - ndc) / 2.0f * 800.0f; };
    QVERIFY(std::fabs(pixelX(border[0].x) - 600.0f) < 1e-2f && std::fabs(pixelY(border[0].y) - 500.0f) < 1e-2f);
    QVERIFY(std::fabs(pixelX(border[8].x) - 602.0f) < 1e-2f && std::fabs(pixelY(border[8].y) - 502.0f) < 1e-2f);
    // Drawn: both borders bright over the tinted fill.
    view.render(true, nullptr, false, true);
    const QImage frame = view.backBuffer();
    int bright = 0;
    for (int x = 596; x <= 606; ++x)
        bright += frame.pixelColor(x, 640).green() > 150;
    QVERIFY2(bright >= 2, QByteArray::number(bright));
}

QTEST_MAIN(TestViewOverlaysHiDpi)
#include "tst_view_overlays_hidpi.moc"
