// Frames of the guide preview read back as pixels: the guide image, layers with each
// mask shape, inverse masks, the circle wireframe, the handles of every tool and the
// curve being drawn.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "tests/d3d/preview_test_images.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <cmath>

namespace {

// The guide is 240 x 180 guide pixels shown in a 480 x 360 view: guide point (x, y)
// is widget pixel (2x, 2y).
constexpr int kGuideWidth = 240;
// Both sides are half the view's, 180 to 360 as 240 to 480, so at zoom 1 the guide covers the view
// with no clear colour showing at its borders.
constexpr int kGuideHeight = 180;
// Must differ from the (60, 60, 60) clear colour and from kBlue, so that a probe can tell bare
// guide from an undrawn frame or a blue layer.
const QColor kGuide(30, 30, 90);
const QColor kRed(220, 0, 0);
const QColor kBlue(0, 0, 230);

// The default values describe a frame with nothing selected, no tool and no curve being drawn.
// layers() passes a default Overlay to get rid of handles that an earlier test left on the shared
// widget.
struct Overlay {
    int selected = -1;
    // The rows use 0 for no tool, 1 move, 2 rotate, 3 scale, 4 resize and 5 crop.
    int tool = 0;
    // applyOverlay() does not look at this flag, because the axis space is a switch outside the
    // widget. handles() compares it with the switch and toggles that when needed.
    bool axisSpace = false;
    int curveSelectedPoint = -1;
    int curveSelectedHandle = -1;
    // -1 means that no curve is being drawn; otherwise the index of the layer that the drawn curve
    // belongs to.
    int drawingIndex = -1;
    QList<CurveMaskPoint> drawingPoints; // guide pixels
    bool closeHighlighted = false;
};

} // namespace

// QTest columns need the metatype, and the macro specialises a Qt template, so it has to stand at
// global scope. That is why the unnamed namespace is closed here and opened again below.
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(Overlay)

namespace {

Overlay overlayWith(int selected, int tool)
{
    Overlay overlay;
    overlay.selected = selected;
    overlay.tool = tool;
    return overlay;
}

// Top-left red, top-right green, bottom-left blue, bottom-right white.
QImage quadrantGuide()
{
    QImage image(kGuideWidth, kGuideHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < kGuideHeight; ++y)
        for (int x = 0; x < kGuideWidth; ++x) {
            // The borders fall at x = 120 and y = 90: pixel (119, 89) is still red, (120, 89) is
            // green and (119, 90) is blue.
            const bool left = x < kGuideWidth / 2, top = y < kGuideHeight / 2;
            image.setPixelColor(x, y, top ? (left ? kRed : QColor(0, 200, 0)) : (left ? kBlue : QColor(255, 255, 255)));
        }
    return image;
}

// A 40 x 40 layer in the middle of the guide: widget rectangle (80, 50) - (160, 130).
PreviewImageObject layerAtCentre(const QString &type)
{
    PreviewImageObject layer;
    layer.type = type;
    // 60 and 45 plus or minus 20 give guide pixels 40..80 by 25..65. Doubled, that is the widget
    // rectangle which the probes of both data tables are worked out from.
    layer.center = QPointF(60, 45);
    layer.size = QSizeF(40, 40);
    return layer;
}

PreviewImageObject imageLayer(const QImage &image)
{
    PreviewImageObject layer = layerAtCentre(QStringLiteral("image"));
    layer.image = image;
    return layer;
}

PreviewImageObject maskLayer(const QString &shape, const QColor &fill)
{
    PreviewImageObject layer = layerAtCentre(QStringLiteral("mask"));
    layer.maskShape = shape;
    // The colour is passed on with its alpha or even invalid, since several rows test what the
    // renderer makes of such fills.
    layer.fillColor = fill;
    return layer;
}

CurveMaskPoint cornerPoint(QPointF p, bool linear, bool broken)
{
    CurveMaskPoint point;
    // With both handles on the anchor the neighbouring segments have no tangent there and run
    // straight, so the expected outline can be computed by hand.
    point.anchor = point.inHandle = point.outHandle = p;
    point.handles_linear = linear;
    point.handles_broken = broken;
    return point;
}

// A triangle: apex top centre (120, 50), bottom right (160, 130), bottom left (80, 130).
QList<CurveMaskPoint> triangleCurve()
{
    // Points are fractions of the layer's rectangle: (0.5, 0) is 80 + 0.5 * 80 = 120 across and 50
    // down. One point is plain, one linear and one broken, because handles_data() expects a
    // different marker colour for each.
    return {cornerPoint({0.5, 0.0}, false, false), cornerPoint({1.0, 1.0}, true, false),
            cornerPoint({0.0, 1.0}, false, true)};
}

GuideSettings guideSettings()
{
    GuideSettings settings;
    settings.pixel_width = kGuideWidth;
    settings.pixel_height = kGuideHeight;
    return settings;
}

// Reaches the frame's protected passes and state, as the lidar view does.
class FrameProbe : public D3D11PreviewWidget {
public:
    bool ready() const { return m_d3dReady; }
    bool renderPending() const { return m_renderPending; }
    // Lets a test set the flag by hand and then see whether render() clears it.
    void markRenderPending() { m_renderPending = true; }
    const QList<LayerTextureEntry> &layerTextures() const { return m_layerTextures; }
    void refreshLayerTextures() { updateImageObjectTextures(); }
    QImage logoPixels()
    {
        // The texture is refreshed first, so the result belongs to the settings set last. After an
        // empty logo there is no view and the image is null.
        updateLogoTexture();
        return m_logoView ? readBackTexture(m_logoTexture) : QImage();
    }

    // Writes each piece of overlay state it covers, also the ones a row leaves at their defaults,
    // because the widget is shared and would otherwise carry a selection or half-drawn curve from
    // one row into the next.
    void applyOverlay(const Overlay &overlay)
    {
        m_curveEdit = CurveMaskEditState();
        setSelectedObject(overlay.selected, false);
        setTransformMode(overlay.tool, false);
        // Written after the two setters above, so whatever they do to the curve state cannot
        // replace the values of the row.
        m_curveEdit.selectedPoint = overlay.curveSelectedPoint;
        m_curveEdit.selectedHandle = overlay.curveSelectedHandle;
        m_curveEdit.closeHighlighted = overlay.closeHighlighted;
        m_curveDrawingIndex = overlay.drawingIndex;
        m_curveDrawingPoints = overlay.drawingPoints;
        m_curveDrawingClosed = false;
    }

    // Renders at once instead of waiting for a paint event, then copies buffer 0 of the swap chain
    // back. The pixels therefore belong to the state set just before the call.
    QImage frame()
    {
        render(false);
        gpu::Texture2D backBuffer;
        // The swap chain is tested first because a widget that was never shown has none. The
        // caller then gets a null image, which frameBeforeInitialisationDoesNothing() expects.
        if (!m_swapChain || gpu::failed(m_swapChain.getBuffer(0, &backBuffer)))
            return QImage();
        return readBackTexture(backBuffer);
    }
};

} // namespace

// The slots run in the order of their declaration on one shared widget, and guide, viewport,
// layers and overlay stay as the previous slot left them. A new test has to set whatever its
// probes depend on; showGuide() and applyOverlay() exist for that.
class TestPreviewFrame : public QObject {
    Q_OBJECT

public:
    // QtTest calls this before it creates the application object, which is the last moment for
    // settings that must be in place by then.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void frameBeforeInitialisationDoesNothing();
    void guideImageIsShownUpright();
    void imageModeWithoutGuideImageIsClearColour();
    void layers_data();
    void layers();
    void handles_data();
    void handles();
    void settingsModeDrawsLayersOverTheCachedGuide();
    void overlayImageLiesBetweenGuideAndLayers();
    void textBlockIsDrawnWithoutGuide();
    void logoTextureCarriesTheOpacity();
    void layerTexturesAreKeptPerLayer();
    void maskTextureKey();
    void maskLayerImage();

private:
    void showGuide(const QImage &guide);
    std::unique_ptr<FrameProbe> m_view;
};

void TestPreviewFrame::initTestCase()
{
    m_view = std::make_unique<FrameProbe>();
    m_view->resize(480, 360);
    m_view->show();
    // Rendering needs a native window that is on screen, so the exposure is awaited before the
    // first frame is asked for.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->renderNow();
    // Polls while events are processed, since the device need not be ready when renderNow()
    // returns.
    QTRY_VERIFY(m_view->ready());
    // Skipping in initTestCase() skips the whole run. With a ratio of 1.5, for instance, widget
    // point (60, 45) would no longer be frame pixel (60, 45), and the probe coordinates would all
    // be off.
    if (m_view->devicePixelRatioF() != 1.0)
        QSKIP("The pixel probes assume a device pixel ratio of 1");
}

void TestPreviewFrame::cleanupTestCase()
{
    m_view.reset();
}

void TestPreviewFrame::showGuide(const QImage &guide)
{
    // The settings go first and the image second: setGuideSettings() on its own brings up the
    // generated pattern, as settingsModeDrawsLayersOverTheCachedGuide() makes use of, and the
    // image then takes its place.
    m_view->setGuideSettings(guideSettings(), QImage(), 1.0, false);
    m_view->setGuideImage(guide, false);
    // Undoes the zoom of 0.5 that two of the tests leave behind; without it the factor of 2
    // between guide and widget pixels would not hold.
    m_view->setViewport(1.0, QPointF(0, 0), 0, 0, 1.0);
}

void TestPreviewFrame::frameBeforeInitialisationDoesNothing()
{
    // Never shown, so it has no device and no swap chain when frame() calls render().
    FrameProbe hidden;
    hidden.setImageObjects({maskLayer(QStringLiteral("rectangle"), kRed)}, false);
    hidden.markRenderPending();
    QVERIFY(hidden.frame().isNull());
    // render() has to clear the pending flag even when it returns without drawing anything.
    QVERIFY(!hidden.renderPending());
    QVERIFY(!hidden.ready());
}

void TestPreviewFrame::guideImageIsShownUpright()
{
    showGuide(quadrantGuide());
    m_view->setImageObjects({}, false);
    const QImage frame = m_view->frame();
    QCOMPARE(frame.size(), QSize(480, 360));
    // Four different colours tell the possible mix-ups apart: a vertical flip would swap red with
    // blue, a mirrored image red with green. Probe (420, 315) is guide pixel (210, 157), in the
    // white quadrant.
    const QString failures = compareProbes(frame,
                                           {{{60, 45}, kRed},
                                            {{420, 45}, QColor(0, 200, 0)},
                                            {{60, 315}, kBlue},
                                            {{420, 315}, QColor(255, 255, 255)}},
                                           QStringLiteral("guide-upright"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));

    // A zoomed-out view leaves the clear colour around the guide.
    m_view->setViewport(0.5, QPointF(0, 0), 0, 0, 1.0);
    // At zoom 0.5 the guide measures 240 x 180 and sits centred at (120, 90) - (360, 270). The
    // probes at (130, 100) and (350, 260) are 10 pixels inside two opposite corners, while (10,
    // 10) lies outside.
    const QString zoomed = compareProbes(m_view->frame(),
                                         {{{10, 10}, QColor(60, 60, 60)}, {{130, 100}, kRed}, {{350, 260}, Qt::white}},
                                         QStringLiteral("guide-zoomed"));
    QVERIFY2(zoomed.isEmpty(), qPrintable(zoomed));
}

void TestPreviewFrame::imageModeWithoutGuideImageIsClearColour()
{
    m_view->setGuideImage(QImage(), false);
    m_view->setImageObjects({maskLayer(QStringLiteral("rectangle"), kRed)}, false);
    m_view->applyOverlay(overlayWith(0, 1));
    const QString failures = compareProbes(m_view->frame(),
                                           {{{120, 90}, QColor(60, 60, 60)}, {{5, 5}, QColor(60, 60, 60)},
                                            {{150, 90}, QColor(60, 60, 60)}},
                                           QStringLiteral("no-guide-image"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestPreviewFrame::layers_data()
{
    QTest::addColumn<QList<PreviewImageObject>>("layers");
    QTest::addColumn<QList<Probe>>("probes");

    // Three probes used by many rows: the layer's centre, a point on bare guide, and a point 3
    // pixels inside the corner (80, 50). The last one is 52 pixels from the centre, so a rectangle
    // covers it but a circle of radius 40 does not.
    const QPoint inside(120, 90), outside(40, 30), nearCorner(83, 53);
    {
        // The two colours meet at x = 120. Probe x = 76 is 4 pixels left of the layer and shows
        // that it does not spread over its edge.
        QTest::newRow("image layer, full") << QList{imageLayer(splitImage(kRed, kBlue))}
                                           << QList<Probe>{{{100, 90}, kRed}, {{140, 90}, kBlue}, {{76, 90}, kGuide}};
    }
    {
        PreviewImageObject layer = imageLayer(splitImage(kRed, kBlue));
        // Half opacity is alpha 128 of 255. Red over the guide gives 220 * 128/255 + 30 * 127/255,
        // about 125, in the red channel.
        layer.opacity = 0.5;
        QTest::newRow("image layer, half opacity")
            << QList{layer} << QList<Probe>{{{100, 90}, over(withAlpha(kRed, 128), kGuide)}};
    }
    {
        PreviewImageObject layer = imageLayer(splitImage(kRed, kBlue));
        // A true blend would change a channel by less than 0.1 here, so plain red is the expected
        // colour.
        layer.opacity = 0.9995;
        QTest::newRow("image layer, opacity just below 1 is opaque") << QList{layer} << QList<Probe>{{{100, 90}, kRed}};
    }
    {
        PreviewImageObject layer = imageLayer(splitImage(kRed, kBlue));
        // Cropping cuts a part away without moving or stretching the rest: blue stays in the right
        // half from x = 120 on, and the guide shows where red was.
        layer.cropLeft = 0.5;
        QTest::newRow("image layer, cropped to its right half")
            << QList{layer} << QList<Probe>{{{100, 90}, kGuide}, {{140, 90}, kBlue}, {{158, 128}, kBlue}};
    }
    {
        PreviewImageObject layer = imageLayer(splitImage(kRed, kBlue));
        // 0.00005 of the 80 pixel width is 0.004 pixels, far below anything visible, so red must
        // still begin at the left edge.
        layer.cropLeft = 0.00005;
        QTest::newRow("image layer, negligible crop is the full quad")
            << QList{layer} << QList<Probe>{{{82, 90}, kRed}, {{140, 90}, kBlue}};
    }
    {
        PreviewImageObject layer = imageLayer(splitImage(kRed, kBlue));
        layer.rotation = 90;
        // Turned clockwise: the red left half is now on top.
        QTest::newRow("image layer, rotated")
            << QList{layer} << QList<Probe>{{{120, 60}, kRed}, {{120, 120}, kBlue}};
    }
    {
        PreviewImageObject layer = imageLayer(splitImage(kRed, kBlue));
        layer.visible = false;
        QTest::newRow("hidden layer") << QList{layer} << QList<Probe>{{inside, kGuide}};
    }
    // With no corner radius set, the probe near the corner has to be filled; the rounded row below
    // expects the guide at the same place.
    QTest::newRow("rectangle mask") << QList{maskLayer(QStringLiteral("rectangle"), kRed)}
                                    << QList<Probe>{{inside, kRed}, {nearCorner, kRed}, {outside, kGuide}};
    {
        PreviewImageObject layer = maskLayer(QStringLiteral("rectangle"), QColor());
        QTest::newRow("invalid fill colour is black") << QList{layer} << QList<Probe>{{inside, Qt::black}};
    }
    {
        // The two factors multiply: 128/255 * 0.5 is about 0.25, which is alpha 64. The curve and
        // inverse rows further down expect the fill's alpha to be left out instead.
        PreviewImageObject layer = maskLayer(QStringLiteral("rectangle"), QColor(220, 0, 0, 128));
        layer.opacity = 0.5;
        QTest::newRow("fill alpha times opacity")
            << QList{layer} << QList<Probe>{{inside, over(QColor(220, 0, 0, 64), kGuide)}};
    }
    {
        PreviewImageObject layer = maskLayer(QStringLiteral("rectangle"), kRed);
        // The radius is limited to half the side, 20 guide or 40 widget pixels, which turns the
        // square into a circle. (120, 52) is 38 pixels from the centre and still filled; the
        // corner is not.
        layer.cornerRadius = 1000;
        QTest::newRow("rounded rectangle, radius cut to half the side")
            << QList{layer} << QList<Probe>{{inside, kRed}, {nearCorner, kGuide}, {{120, 52}, kRed}};
    }
    QTest::newRow("circle mask") << QList{maskLayer(QStringLiteral("circle"), kRed)}
                                 << QList<Probe>{{inside, kRed}, {{158, 90}, kRed}, {nearCorner, kGuide}};
    {
        PreviewImageObject layer = maskLayer(QStringLiteral("curve"), QColor(0, 200, 0));
        // At y = 110 the triangle is three quarters of the way down and spans 90..150, so (120,
        // 110) is inside. At y = 60 it spans 115..125, which leaves (150, 60) on the guide.
        layer.curvePoints = triangleCurve();
        QTest::newRow("curve mask")
            << QList{layer} << QList<Probe>{{{120, 110}, QColor(0, 200, 0)}, {nearCorner, kGuide}, {{150, 60}, kGuide}};
    }
    {
        // With the alpha of 60 included the result would be much fainter; the expected 128 comes
        // from the opacity of 0.5 alone.
        PreviewImageObject layer = maskLayer(QStringLiteral("curve"), QColor(0, 200, 0, 60));
        layer.curvePoints = triangleCurve();
        layer.opacity = 0.5;
        QTest::newRow("curve mask ignores the fill alpha")
            << QList{layer} << QList<Probe>{{{120, 110}, over(QColor(0, 200, 0, 128), kGuide)}};
    }
    {
        // The fill covers the guide except for the layer's rectangle. As with curves its alpha of
        // 40 does not count, and the probe at (470, 350) checks that the cover reaches the far
        // corner of the guide.
        PreviewImageObject layer = maskLayer(QStringLiteral("rectangle"), QColor(220, 0, 0, 40));
        layer.inverse = true;
        layer.opacity = 0.5;
        QTest::newRow("inverse rectangle mask")
            << QList{layer}
            << QList<Probe>{{inside, kGuide}, {outside, over(QColor(220, 0, 0, 128), kGuide)},
                            {{470, 350}, over(QColor(220, 0, 0, 128), kGuide)}};
    }
    {
        // The hole follows the shape and not its bounding box, so the probe near the corner,
        // inside the box but outside the circle, is filled.
        PreviewImageObject layer = maskLayer(QStringLiteral("circle"), kBlue);
        layer.inverse = true;
        QTest::newRow("inverse circle mask")
            << QList{layer} << QList<Probe>{{inside, kGuide}, {nearCorner, kBlue}, {outside, kBlue}};
    }
    {
        PreviewImageObject layer = maskLayer(QStringLiteral("circle"), Qt::black);
        layer.wireframe = true;
        layer.uLines = 4;
        layer.vLines = 1;
        layer.wireframeThickness = 4;
        // Dark fills get light lines. Alpha 220 over black gives 245 * 220/255, about 211, in each
        // channel.
        const QColor line = over(QColor(245, 245, 245, 220), Qt::black);
        // Spokes at 0, 90, 180 and 270 degrees, one ring at half the radius. Segments
        // are plain quads, so the probes on the ellipses sit between their corners.
        QTest::newRow("circle wireframe on a dark fill")
            << QList{layer}
            << QList<Probe>{{{130, 90}, line}, {{120, 75}, line}, {{145, 118}, line}, {{132, 104}, line},
                            {{128, 98}, Qt::black}, {{150, 110}, Qt::black}};
    }
    {
        PreviewImageObject layer = maskLayer(QStringLiteral("circle"), QColor(250, 250, 250));
        layer.wireframe = true;
        // One spoke along y = 90 and no inner ring. The probes 1 and 5 pixels below that line have
        // to show the bare fill, so a thickness of 0 must not come out as a broad line.
        layer.uLines = 1;
        layer.vLines = 0;
        layer.wireframeThickness = 0;
        const QColor light(250, 250, 250);
        QTest::newRow("circle wireframe on a light fill, thinnest")
            << QList{layer} << QList<Probe>{{{140, 91}, light}, {{140, 95}, light}};
    }
    {
        PreviewImageObject layer = maskLayer(QStringLiteral("circle"), QColor(250, 250, 250));
        layer.wireframe = true;
        layer.uLines = 1;
        layer.vLines = 0;
        // Probe (116, 86) is 5.7 pixels from the centre and thus inside the inner radius of 8;
        // (45, 90) is 75 pixels away and beyond the outer radius of 72.
        layer.wireframeThickness = 100;
        // 64 pixels wide at most: the outer ellipse covers radii 8..72 and leaves the
        // middle and the guide beyond 72 pixels uncovered.
        QTest::newRow("circle wireframe, thickest")
            << QList{layer} << QList<Probe>{{{116, 86}, QColor(250, 250, 250)}, {{45, 90}, kGuide}};
    }
    {
        PreviewImageObject under = imageLayer(solidImage(40, 40, kBlue));
        PreviewImageObject cover = maskLayer(QStringLiteral("rectangle"), kRed);
        // Moves the cover 20 guide pixels to the right, to widget x 120..200. Both layers lie at
        // 150, where the later one wins; 100 is covered by the first alone and 190 by the second
        // alone.
        cover.center = QPointF(80, 45);
        QTest::newRow("later layers cover earlier ones")
            << QList{under, cover} << QList<Probe>{{{100, 90}, kBlue}, {{150, 90}, kRed}, {{190, 90}, kRed}};
    }
}

void TestPreviewFrame::layers()
{
    QFETCH(QList<PreviewImageObject>, layers);
    QFETCH(QList<Probe>, probes);
    showGuide(solidImage(kGuideWidth, kGuideHeight, kGuide));
    m_view->setImageObjects(layers, false);
    // Clears the selection and tool, since handles would otherwise be drawn over the probed
    // pixels.
    m_view->applyOverlay(Overlay());
    const QString failures = compareProbes(m_view->frame(), probes, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestPreviewFrame::handles_data()
{
    QTest::addColumn<QList<PreviewImageObject>>("layers");
    QTest::addColumn<Overlay>("overlay");
    QTest::addColumn<QList<Probe>>("probes");

    const QColor black(0, 0, 0);
    // The outline colour is opaque and can be compared as it is. The handle colours below carry
    // alpha 230 or 240, so their expectations are built with over() from whatever lies beneath
    // them.
    const QColor yellow(255, 220, 40, 255);
    const QColor accent(255, 220, 40, 230);
    const QColor xAxis(235, 55, 45, 230);
    const QColor yAxis(55, 220, 75, 230);
    const QColor cyan(80, 215, 255, 240);
    const PreviewImageObject mask = maskLayer(QStringLiteral("rectangle"), black);

    QTest::newRow("selection outline without a tool")
        << QList{mask} << overlayWith(0, 0)
        << QList<Probe>{{{80, 90}, yellow}, {{159, 90}, yellow}, {{120, 90}, black}, {{150, 90}, black}};
    {
        PreviewImageObject hidden = mask;
        hidden.visible = false;
        QTest::newRow("hidden selected layer has no outline")
            << QList{hidden} << overlayWith(0, 1) << QList<Probe>{{{80, 90}, kGuide}, {{120, 90}, kGuide}};
    }
    // Arrow heads and end boxes lie over their shafts, so there the colour is blended twice.
    QTest::newRow("move arrows")
        << QList{mask} << overlayWith(0, 1)
        << QList<Probe>{{{150, 90}, over(xAxis, black)}, {{171, 90}, over(xAxis, over(xAxis, kGuide))},
                        {{120, 60}, over(yAxis, black)}, {{120, 40}, over(yAxis, over(yAxis, kGuide))},
                        {{116, 94}, over(accent, black)}, {{120, 120}, black}};
    {
        PreviewImageObject turned = mask;
        turned.rotation = 30;
        Overlay overlay = overlayWith(0, 1);
        // The layer is turned by 30 degrees but the arrows stay level and upright, so the probes
        // match those of an unturned layer.
        overlay.axisSpace = true;
        QTest::newRow("move arrows in guide axes")
            << QList{turned} << overlay
            << QList<Probe>{{{150, 90}, over(xAxis, black)}, {{120, 60}, over(yAxis, black)}};
        // The probes are 30 pixels along the turned arrows: (30 cos 30, 30 sin 30) is about (26,
        // 15), which gives (146, 105). The old place of the x arrow at (150, 90) must now be bare.
        QTest::newRow("move arrows follow the rotation")
            << QList{turned} << overlayWith(0, 1)
            << QList<Probe>{{{146, 105}, over(xAxis, black)}, {{135, 64}, over(yAxis, black)}, {{150, 90}, black}};
    }
    // Both ring probes are 44 pixels from the centre, 0.55 of the 80 pixel side. The next two rows
    // check the limits of that radius, 36 and 130.
    QTest::newRow("rotate ring") << QList{mask} << overlayWith(0, 2)
                                 << QList<Probe>{{{164, 90}, over(accent, kGuide)}, {{120, 46}, over(accent, kGuide)},
                                                 {{120, 90}, black}};
    {
        PreviewImageObject small = mask;
        small.size = QSizeF(10, 10);
        QTest::newRow("rotate ring of a small layer has radius 36")
            << QList{small} << overlayWith(0, 2) << QList<Probe>{{{156, 90}, over(accent, kGuide)}};
    }
    {
        PreviewImageObject large = mask;
        // 1000 widget pixels wide, so the mask covers the whole guide and black lies under the
        // ring. (240, 90) is 120 pixels from the centre, just inside the ring.
        large.size = QSizeF(500, 500);
        QTest::newRow("rotate ring of a large layer has radius 130")
            << QList{large} << overlayWith(0, 2)
            << QList<Probe>{{{250, 90}, over(accent, black)}, {{240, 90}, black}};
    }
    // The bars end 78 pixels from the centre. Pixel 198 has its middle at 198.5, past the end of
    // the x shaft, so its end box is blended once. Pixel 12 has its middle at 12.5, still on the y
    // shaft, so the colour is blended twice there.
    QTest::newRow("scale bars") << QList{mask} << overlayWith(0, 3)
                                << QList<Probe>{{{198, 90}, over(xAxis, kGuide)}, {{192, 84}, over(xAxis, kGuide)},
                                                {{120, 12}, over(yAxis, over(yAxis, kGuide))}, {{116, 94}, over(accent, black)},
                                                {{150, 90}, over(xAxis, black)}};
    // Boxes sit on the corners and the middles of the sides. The centre stays black, because this
    // tool has no handle there.
    QTest::newRow("resize frame") << QList{mask} << overlayWith(0, 4)
                                  << QList<Probe>{{{83, 53}, over(accent, black)}, {{156, 126}, over(accent, black)},
                                                  {{120, 52}, over(accent, black)}, {{82, 90}, over(accent, black)},
                                                  {{120, 90}, black}, {{120, 70}, black}};
    {
        PreviewImageObject image = imageLayer(solidImage(40, 40, QColor(200, 200, 200)));
        // Leaves the middle half in both directions, widget 100..140 by 70..110. The outline
        // follows that visible part, so the uncropped edge at x = 80 shows the guide.
        image.cropLeft = image.cropTop = 0.25;
        image.cropRight = image.cropBottom = 0.75;
        const QColor grey(200, 200, 200);
        QTest::newRow("cropped image outline")
            << QList{image} << overlayWith(0, 0)
            << QList<Probe>{{{100, 90}, yellow}, {{120, 70}, yellow}, {{80, 90}, kGuide}, {{120, 90}, grey}};
        // Cyan handles mark the visible window, and the accent line marks the uncropped rectangle
        // at (80, 50) - (160, 130). The image is not drawn between the two, so that line blends
        // with the guide.
        QTest::newRow("crop frame")
            << QList{image} << overlayWith(0, 5)
            << QList<Probe>{{{120, 90}, over(cyan, grey)}, {{102, 71}, over(cyan, grey)},
                            {{138, 108}, over(cyan, grey)}, {{120, 73}, over(cyan, grey)},
                            {{120, 50}, over(accent, kGuide)}, {{80, 90}, over(accent, kGuide)},
                            {{110, 100}, grey}};
    }
    QTest::newRow("crop tool on a mask shows only the outline")
        << QList{mask} << overlayWith(0, 5) << QList<Probe>{{{80, 90}, yellow}, {{120, 90}, black}, {{100, 70}, black}};
    {
        PreviewImageObject curve = maskLayer(QStringLiteral("curve"), black);
        curve.curvePoints = triangleCurve();
        Overlay overlay = overlayWith(0, 0);
        // Selects the apex. Its marker, the linear and the broken point each have their own
        // colour, and (163, 127) checks that a marker reaches at least 3 pixels diagonally from
        // its point.
        overlay.curveSelectedPoint = 0;
        overlay.curveSelectedHandle = 0;
        QTest::newRow("curve points without a tool")
            << QList{curve} << overlay
            << QList<Probe>{{{120, 50}, QColor(255, 215, 35)}, {{160, 130}, QColor(65, 165, 255)},
                            {{80, 130}, QColor(255, 145, 45)}, {{100, 90}, QColor(255, 215, 35)},
                            {{163, 127}, QColor(65, 165, 255)}, {{120, 110}, black}};
        // With a tool chosen the point markers are gone but the curve line stays, here at the
        // middle of the left side (100, 90). The triangle spans 100..140 at that height, so the
        // arrow at x = 150 blends with the guide and not with the mask.
        QTest::newRow("curve with a tool shows the transform handles")
            << QList{curve} << overlayWith(0, 1)
            << QList<Probe>{{{163, 127}, kGuide}, {{150, 90}, over(xAxis, kGuide)}, {{100, 90}, QColor(255, 215, 35)}};
        PreviewImageObject twoPoints = curve;
        // Two points enclose no area, so the layer's rectangle is outlined instead.
        twoPoints.curvePoints.removeLast();
        QTest::newRow("curve of two points is outlined like a rectangle")
            << QList{twoPoints} << overlayWith(0, 0) << QList<Probe>{{{80, 90}, yellow}, {{159, 90}, yellow}};
    }
    {
        // Doubled for the widget these are (80, 60), (160, 60) and (160, 120).
        const QList<CurveMaskPoint> drawn = {cornerPoint({40, 30}, true, false), cornerPoint({80, 30}, true, false),
                                             cornerPoint({80, 60}, true, false)};
        const QColor green(45, 230, 95);
        Overlay overlay = overlayWith(0, 1);
        overlay.drawingIndex = 0;
        overlay.drawingPoints = drawn;
        overlay.closeHighlighted = true;
        // The closing hint is a ring around the first point, hit at (80, 71), and a dashed line
        // from the last point to the first. (143, 107) and (150, 112) both lie on that line, one
        // on a dash and the other in a gap. The selection outline and the move arrows have to be
        // absent meanwhile.
        QTest::newRow("curve being drawn, near its first point")
            << QList{mask} << overlay
            << QList<Probe>{{{80, 60}, green}, {{160, 60}, green}, {{120, 60}, QColor(255, 215, 35)},
                            {{80, 71}, green}, {{143, 107}, green}, {{150, 112}, black},
                            {{80, 90}, black}, {{150, 90}, black}};
        overlay.closeHighlighted = false;
        QTest::newRow("curve being drawn, no closing hint")
            << QList{mask} << overlay << QList<Probe>{{{80, 71}, black}, {{143, 107}, black}};
        overlay.closeHighlighted = true;
        // Leaves two points while the highlight flag is still set: a curve that cannot be closed
        // yet must not offer it.
        overlay.drawingPoints.removeLast();
        QTest::newRow("curve being drawn with two points has no hint")
            << QList{mask} << overlay << QList<Probe>{{{80, 71}, black}, {{160, 60}, green}};
    }
}

void TestPreviewFrame::handles()
{
    QFETCH(QList<PreviewImageObject>, layers);
    QFETCH(Overlay, overlay);
    QFETCH(QList<Probe>, probes);
    showGuide(solidImage(kGuideWidth, kGuideHeight, kGuide));
    m_view->setImageObjects(layers, false);
    m_view->applyOverlay(overlay);
    // The switch can only be toggled, so it is compared with the wanted state first; toggling
    // without the test would turn it the wrong way when it already fits.
    if (overlay.axisSpace != transformAxisSpaceEnabled())
        toggleTransformAxisSpace(m_view.get());
    const QImage frame = m_view->frame();
    // Switched off before the probes are compared, because QVERIFY2 returns on failure and the
    // setting would then leak into later rows.
    if (transformAxisSpaceEnabled())
        toggleTransformAxisSpace(m_view.get());
    const QString failures = compareProbes(frame, probes, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestPreviewFrame::settingsModeDrawsLayersOverTheCachedGuide()
{
    m_view->setGuideSettings(guideSettings(), QImage(), 1.0, false);
    m_view->setViewport(0.5, QPointF(0, 0), 0, 0, 1.0);
    // The cached pattern itself, where the inverse mask leaves the guide open.
    m_view->setImageObjects({}, false);
    m_view->applyOverlay(Overlay());
    // The pattern's colour at this place is read from a frame instead of being written down, so
    // the test does not depend on how the pattern looks.
    const QColor openGuide = m_view->frame().pixelColor(240, 180);
    // The ellipse spans the whole guide, which leaves its four corners to be filled: (124, 94) is
    // blue. (60, 60) lies off the guide and has to keep the clear colour, so the inverse fill
    // stops at the guide's border.
    PreviewImageObject inverse = maskLayer(QStringLiteral("circle"), kBlue);
    inverse.inverse = true;
    inverse.center = QPointF(120, 90);
    inverse.size = QSizeF(240, 180);
    // The guide covers (120, 90) - (360, 270); the layer uses guide pixels at half scale.
    m_view->setImageObjects({inverse, maskLayer(QStringLiteral("rectangle"), kRed)}, false);
    m_view->applyOverlay(overlayWith(1, 0));
    // One guide pixel is one widget pixel here, shifted by (120, 90). The red layer therefore
    // covers (160, 115) - (200, 155), and the outline probe is on its left edge.
    const QString failures = compareProbes(m_view->frame(),
                                           {{{240, 180}, openGuide},
                                            {{180, 135}, kRed},
                                            {{124, 94}, kBlue},
                                            {{60, 60}, QColor(60, 60, 60)},
                                            {{160, 135}, QColor(255, 220, 40)}},
                                           QStringLiteral("settings-mode"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestPreviewFrame::overlayImageLiesBetweenGuideAndLayers()
{
    showGuide(solidImage(kGuideWidth, kGuideHeight, kGuide));
    QImage overlay(48, 36, QImage::Format_RGBA8888);
    overlay.fill(Qt::transparent);
    // The temporary painter ends with the statement, so painting is finished before the image is
    // handed to the widget. The 48 x 36 image is stretched over the guide, which puts its yellow
    // half at widget x 0..240.
    QPainter(&overlay).fillRect(QRect(0, 0, 24, 36), QColor(255, 255, 0, 128));
    m_view->setOverlayImage(overlay, false);
    m_view->setImageObjects({maskLayer(QStringLiteral("rectangle"), kRed)}, false);
    m_view->applyOverlay(Overlay());
    const QImage frame = m_view->frame();
    // Taken away before the comparison, so that a failing probe does not leave the overlay on the
    // shared widget.
    m_view->setOverlayImage(QImage(), false);
    const QString failures = compareProbes(frame,
                                           {{{40, 300}, over(QColor(255, 255, 0, 128), kGuide)},
                                            {{400, 300}, kGuide},
                                            {{120, 90}, kRed}},
                                           QStringLiteral("overlay-image"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestPreviewFrame::textBlockIsDrawnWithoutGuide()
{
    m_view->setGuideImage(QImage(), false);
    m_view->setImageObjects({}, false);
    m_view->setTextOverlay(QStringLiteral("Scan"), {QStringLiteral("points 120")}, QPointF(10, 10), 1.0, false);
    const QImage withText = m_view->frame();
    m_view->setTextOverlay(QString(), {}, QPointF(10, 10), 1.0, false);
    const QImage withoutText = m_view->frame();

    int changed = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 240; ++x)
            changed += withText.pixelColor(x, y) != QColor(60, 60, 60);
    // Counts pixels that left the clear colour instead of comparing glyphs, since their exact
    // shape depends on the fonts of the machine.
    QVERIFY(changed > 50);
    QCOMPARE(withText.pixelColor(400, 300), QColor(60, 60, 60));
    // Every seventh pixel in both directions is enough to notice a text block that was not removed
    // by the empty text.
    for (int y = 0; y < withoutText.height(); y += 7)
        for (int x = 0; x < withoutText.width(); x += 7)
            QCOMPARE(withoutText.pixelColor(x, y), QColor(60, 60, 60));
}

void TestPreviewFrame::logoTextureCarriesTheOpacity()
{
    m_view->setGuideSettings(guideSettings(), solidImage(8, 4, QColor(0, 0, 255)), 0.5, false);
    const QImage logo = m_view->logoPixels();
    QCOMPARE(logo.size(), QSize(8, 4));
    // 0.5 * 255 is 127.5, so either rounding is accepted. Blue has to stay at 255: the opacity
    // goes into the alpha channel and is not multiplied into the colour.
    QVERIFY(std::abs(logo.pixelColor(3, 2).alpha() - 128) <= 1);
    QCOMPARE(logo.pixelColor(3, 2).blue(), 255);

    m_view->setGuideSettings(guideSettings(), QImage(), 1.0, false);
    // An empty logo has to drop the previous texture, or the old logo would go on being drawn.
    QVERIFY(m_view->logoPixels().isNull());
}

void TestPreviewFrame::layerTexturesAreKeptPerLayer()
{
    showGuide(solidImage(kGuideWidth, kGuideHeight, kGuide));
    const QImage picture = splitImage(kRed, kBlue);
    PreviewImageObject inverse = maskLayer(QStringLiteral("rectangle"), kRed);
    inverse.inverse = true;
    const PreviewImageObject plain = maskLayer(QStringLiteral("circle"), kRed);
    m_view->setImageObjects({imageLayer(picture), imageLayer(picture), inverse, plain}, false);
    m_view->applyOverlay(Overlay());
    m_view->refreshLayerTextures();
    // A copy, because the refreshes below change the widget's own list and its views are compared
    // with these.
    const QList<LayerTextureEntry> first = m_view->layerTextures();
    QCOMPARE(first.size(), 4);
    QVERIFY(first[0].view && first[1].view && first[2].view);
    // Both layers show the same picture, and still each has a texture of its own.
    QVERIFY(!(first[0].view == first[1].view));
    QCOMPARE(first[0].key, picture.cacheKey());
    // An inverse mask covers the guide, so its texture has the size of the guide and not that of
    // the layer.
    QCOMPARE(first[2].size, QSize(kGuideWidth, kGuideHeight));
    QVERIFY(!first[3].view); // plain circles are triangles, no texture

    // Opacity is not part of a mask texture; geometry is.
    m_view->setObjectOpacity(2, 0.3, false);
    m_view->refreshLayerTextures();
    QVERIFY(m_view->layerTextures()[2].view == first[2].view);
    QVERIFY(m_view->layerTextures()[0].view == first[0].view);
    m_view->setObjectGeometry(2, QPointF(50, 50), QSizeF(30, 30), 0, false);
    m_view->refreshLayerTextures();
    QVERIFY(m_view->layerTextures()[2].view);
    QVERIFY(!(m_view->layerTextures()[2].view == first[2].view));

    m_view->setImageObjects({imageLayer(picture)}, false);
    m_view->refreshLayerTextures();
    QCOMPARE(m_view->layerTextures().size(), 1);
    // The list shrinks with the layers, but entry 0 still shows the same picture and keeps its
    // texture instead of uploading it again.
    QVERIFY(m_view->layerTextures()[0].view == first[0].view);
}

void TestPreviewFrame::maskTextureKey()
{
    const GuideSettings settings = guideSettings();
    PreviewImageObject layer = maskLayer(QStringLiteral("curve"), kRed);
    layer.curvePoints = triangleCurve();
    const qint64 key = guideMaskTextureKey(layer, settings);

    PreviewImageObject same = layer;
    // None of these three changes alters the picture of the mask: opacity is applied when drawing,
    // the broken flag moves no handle, and the shape name is compared without regard to case and
    // surrounding blanks.
    same.opacity = 0.2;
    same.curvePoints[1].handles_broken = !same.curvePoints[1].handles_broken;
    same.maskShape = QStringLiteral(" Curve ");
    QCOMPARE(guideMaskTextureKey(same, settings), key);

    // Each entry changes one thing that the mask texture depends on. A new field that affects the
    // rendered mask belongs in the key and in this list, or a stale texture would be reused.
    const QList<std::function<void(PreviewImageObject &, GuideSettings &)>> changes = {
        [](PreviewImageObject &l, GuideSettings &) { l.center.rx() += 1; },
        [](PreviewImageObject &l, GuideSettings &) { l.size.rheight() += 1; },
        [](PreviewImageObject &l, GuideSettings &) { l.rotation = 1; },
        [](PreviewImageObject &l, GuideSettings &) { l.cornerRadius = 3; },
        [](PreviewImageObject &l, GuideSettings &) { l.fillColor = QColor(); },
        [](PreviewImageObject &l, GuideSettings &) { l.fillColor = QColor(220, 0, 1); },
        [](PreviewImageObject &l, GuideSettings &) { l.inverse = true; },
        [](PreviewImageObject &l, GuideSettings &) { l.maskShape = QStringLiteral("circle"); },
        [](PreviewImageObject &l, GuideSettings &) { l.curvePoints[2].outHandle.ry() += 0.01; },
        [](PreviewImageObject &, GuideSettings &s) { s.pixel_width = 241; },
    };
    for (qsizetype i = 0; i < changes.size(); ++i) {
        // Starts from fresh copies each time, so a difference comes from this one change and not
        // from the ones before it.
        PreviewImageObject changed = layer;
        GuideSettings changedSettings = settings;
        changes[i](changed, changedSettings);
        QVERIFY2(guideMaskTextureKey(changed, changedSettings) != key, qPrintable(QString::number(i)));
    }
    // Output sides below 4 count as 4.
    GuideSettings tiny = settings, four = settings;
    tiny.pixel_width = 1;
    four.pixel_width = 4;
    // Widths 1 and 4 have to share a key because they produce the same texture.
    QCOMPARE(guideMaskTextureKey(layer, tiny), guideMaskTextureKey(layer, four));
}

void TestPreviewFrame::maskLayerImage()
{
    const GuideSettings settings = guideSettings();
    PreviewImageObject layer = maskLayer(QStringLiteral("rectangle"), QColor(0, 100, 200, 50));
    layer.inverse = true;
    const QImage inverse = renderMaskLayerImage(layer, settings);
    QCOMPARE(inverse.format(), QImage::Format_RGBA8888);
    QCOMPARE(inverse.size(), QSize(kGuideWidth, kGuideHeight));
    // Outside the layer the inverse mask is opaque although the fill has alpha 50, while the
    // layer's centre (60, 45) is left open. Coordinates are guide pixels here, not widget pixels.
    QCOMPARE(inverse.pixelColor(5, 5), QColor(0, 100, 200, 255));
    QCOMPARE(inverse.pixelColor(60, 45).alpha(), 0);

    layer.inverse = false;
    layer.fillColor = QColor();
    const QImage plain = renderMaskLayerImage(layer, settings);
    QCOMPARE(plain.pixelColor(60, 45), QColor(0, 0, 0, 255));
    QCOMPARE(plain.pixelColor(5, 5).alpha(), 0);

    layer.inverse = true;
    // A layer without width makes no mask at all: the image is transparent throughout, and not
    // filled everywhere as an inverse mask with an empty hole would suggest.
    layer.size = QSizeF(0, 40);
    const QImage empty = renderMaskLayerImage(layer, settings);
    QCOMPARE(empty.size(), QSize(kGuideWidth, kGuideHeight));
    QCOMPARE(empty.pixelColor(5, 5).alpha(), 0);

    GuideSettings tiny = settings;
    tiny.pixel_width = 2;
    tiny.pixel_height = 0;
    // Each side is raised to 4 on its own, from 2 and from 0, so the renderer never works on an
    // empty image.
    QCOMPARE(renderMaskLayerImage(layer, tiny).size(), QSize(4, 4));
}

// Supplies main() with a QApplication. The test class is defined in this source file, so the moc
// output has to be included after it.
QTEST_MAIN(TestPreviewFrame)
#include "tst_preview_frame.moc"
