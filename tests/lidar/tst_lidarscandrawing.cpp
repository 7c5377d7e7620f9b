// The scan view's drawing: the layer lists it hands to the preview (grid, labels, markers,
// curves, hints, tracks, gizmo), the curve render cache, and a few pixels of real frames
// read back under Xvfb.
#include <QtTest>

#include "lidar/LidarScanWidget.h"
#include "tests/lidar/lidar_test_support.h"

#include <cmath>

namespace {

// Lines of one colour and width, in batch order.
QList<QLineF> linesOf(const LidarScanLayers &layers, const QColor &colour, double width)
{
    QList<QLineF> lines;
    for (qsizetype i = 0; i < layers.lines.size(); ++i) {
        if (layers.lineColours[i] == colour && std::abs(layers.lineWidths[i] - width) < 1e-9)
            lines.append(layers.lines[i]);
    }
    return lines;
}

// Largest distance from the centre of the triangle vertices of one colour.
double fanRadius(const LidarScanLayers &layers, const QColor &colour, const QPointF &centre)
{
    double radius = 0.0;
    for (qsizetype i = 0; i < layers.triangles.size(); ++i) {
        if (layers.triangleColours[i] == colour)
            radius = std::max(radius, QLineF(centre, layers.triangles[i]).length());
    }
    return radius;
}

const OverlayTextLabel *labelWithText(const QList<OverlayTextLabel> &labels, const QString &text)
{
    for (const OverlayTextLabel &label : labels) {
        if (label.text == text)
            return &label;
    }
    return nullptr;
}

QStringList labelTexts(const QList<OverlayTextLabel> &labels)
{
    QStringList texts;
    for (const OverlayTextLabel &label : labels)
        texts << label.text;
    return texts;
}

bool near(double a, double b, double eps = 1e-6)
{
    return std::abs(a - b) <= eps;
}

bool sameColour(QRgb pixel, const QColor &expected, int tolerance)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
           && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

QString rgbText(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

LidarSensorOverlay sensorAt(const QPointF &position, const QColor &colour, int id = 1)
{
    LidarSensorOverlay sensor;
    sensor.id = id;
    sensor.position = position;
    sensor.label = QStringLiteral("Sensor %1").arg(id);
    sensor.colour = colour;
    return sensor;
}

} // namespace

class TestLidarScanDrawing : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void gridOf800x600();
    void gridLabelStep_data();
    void gridLabelStep();
    void sensorMarkerSize_data();
    void sensorMarkerSize();
    void closingHintWhileDrawing();
    void onlyConfirmedTracksGetMarkers();
    void gizmoFollowsTheHandleSpace();
    void curveRenderCache();
    void regionWithoutFourCornersDrawsNothing();
    void pixelsOfARealFrame();
    void resizeRebuildsTheLayers();
};

// 800 x 600, range 12 m, zoom 1: 23 px/m, labels every 3 m.
void TestLidarScanDrawing::gridOf800x600()
{
    LidarScanWidget view;
    view.resize(800, 600);
    const LidarScanLayers layers = view.buildScanLayers();

    const QList<QLineF> yAxis = linesOf(layers, QColor(210, 80, 70, 125), 2.0);
    const QList<QLineF> xAxis = linesOf(layers, QColor(70, 185, 95, 125), 2.0);
    QCOMPARE(yAxis.size(), 1);
    QCOMPARE(xAxis.size(), 1);
    QVERIFY(near(yAxis[0].x1(), 400) && near(yAxis[0].x2(), 400));
    QVERIFY(near(xAxis[0].y1(), 300) && near(xAxis[0].y2(), 300));
    // Every fifth line is brighter; lines run 4.6 px apart.
    const QList<QLineF> major = linesOf(layers, QColor(92, 92, 92, 78), 1.0);
    const QList<QLineF> minor = linesOf(layers, QColor(64, 64, 64, 48), 1.0);
    QVERIFY(std::any_of(major.cbegin(), major.cend(), [](const QLineF &l) { return near(l.x1(), 400 + 23); }));
    QVERIFY(std::any_of(minor.cbegin(), minor.cend(), [](const QLineF &l) { return near(l.x1(), 400 + 4.6); }));
    // Vertical lines from floor(-17.39 / 0.2) - 1 to ceil(17.39 / 0.2) + 1, horizontal ones likewise.
    QCOMPARE(yAxis.size() + major.size() + minor.size() + xAxis.size(), qsizetype(177 + 135));

    QStringList expected;
    for (const int k : {-15, -12, -9, -6, -3, 3, 6, 9, 12, 15})
        expected << QStringLiteral("%1 m").arg(k);
    for (const int k : {-12, -9, -6, -3, 3, 6, 9, 12})
        expected << QStringLiteral("%1 m").arg(k);
    expected << QStringLiteral("0 m");
    QCOMPARE(labelTexts(layers.labels), expected);
    QCOMPARE(layers.labels[5].rect, QRectF(400 + 69 - 25, 317 - 12, 50, 14)); // "3 m" on x
    QCOMPARE(layers.labels[5].alignment, int(Qt::AlignCenter));
    QCOMPARE(layers.labels[14].rect, QRectF(406, 300 - 69 - 7, 46, 14)); // "3 m" on y
    QCOMPARE(layers.labels.last().rect, QRectF(406, 305, 42, 14));
    QCOMPARE(layers.labels.last().textColor, QColor(145, 153, 158, 145));
    // The frame rate is the one changing label.
    QCOMPARE(layers.dynamicLabels.size(), 1);
    QVERIFY(layers.dynamicLabels[0].text.startsWith(QStringLiteral("FPS: ")));
    QCOMPARE(layers.helpTitle, QStringLiteral("Viewport Controls"));
}

void TestLidarScanDrawing::gridLabelStep_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<QStringList>("labels");

    // At zoom 100 the view spans ±0.17 m: around (1, 1) only a 1 m step labels both axes.
    QTest::newRow("zoom 100: 1 m") << 100.0 << QPointF(1, 1)
                                   << QStringList{QStringLiteral("1 m"), QStringLiteral("1 m"), QStringLiteral("0 m")};
    // At 2.3 px/m the step is ceil(56 / 2.3) = 25 m: x spans ±173.9 m, y ±130.4 m.
    QStringList coarse;
    for (const int k : {-150, -125, -100, -75, -50, -25, 25, 50, 75, 100, 125, 150})
        coarse << QStringLiteral("%1 m").arg(k);
    for (const int k : {-125, -100, -75, -50, -25, 25, 50, 75, 100, 125})
        coarse << QStringLiteral("%1 m").arg(k);
    coarse << QStringLiteral("0 m");
    QTest::newRow("zoom 0.1: 25 m") << 0.1 << QPointF(0, 0) << coarse;
}

void TestLidarScanDrawing::gridLabelStep()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, centre);
    QFETCH(QStringList, labels);
    LidarScanWidget view;
    view.resize(800, 600);
    view.zoom = zoom;
    view.viewCenter = centre;
    QCOMPARE(labelTexts(view.buildScanLayers().labels), labels);
}

void TestLidarScanDrawing::sensorMarkerSize_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("radius");
    QTest::newRow("zoom 1") << 1.0 << 1.2;
    QTest::newRow("zoom 10") << 10.0 << 12.0;
    QTest::newRow("zoom 0.2") << 0.2 << 0.24;
    QTest::newRow("below 0.2 it stops shrinking") << 0.1 << 0.24;
}

void TestLidarScanDrawing::sensorMarkerSize()
{
    QFETCH(double, zoom);
    QFETCH(double, radius);
    LidarScanWidget view;
    view.resize(800, 600);
    view.zoom = zoom;
    const QColor colour(53, 186, 255);
    view.sensorOverlays = {sensorAt(QPointF(0, 0), colour)};
    view.sensorOverlays[0].selected = true;
    const LidarScanLayers layers = view.buildScanLayers();
    const QPointF c(400, 300);
    QVERIFY(near(fanRadius(layers, colour, c), radius, 1e-9));
    QVERIFY(near(fanRadius(layers, Qt::white, c), radius / 4.0, 1e-9));
    // The selection ring and the arrow grow alike.
    const QList<QLineF> ring = linesOf(layers, QColor(255, 215, 35, 255), 1.0);
    QCOMPARE(ring.size(), 20);
    QVERIFY(near(QLineF(c, ring[0].p1()).length(), 1.95 * radius / 1.2, 1e-9));
    // The label's top edge lies 52 px above the marker at any zoom.
    const OverlayTextLabel *label = labelWithText(layers.labels, QStringLiteral("Sensor 1"));
    QVERIFY(label);
    QCOMPARE(label->rect.top(), 300.0 - 52.0);
    QCOMPARE(label->rect.center().x(), 400.0);
}

void TestLidarScanDrawing::closingHintWhileDrawing()
{
    LidarScanWidget view;
    view.resize(800, 600);
    LidarCurveObject curve;
    curve.id = 1000000;
    for (const QPointF &p : {QPointF(0, 0), QPointF(2, 0), QPointF(2, 2)}) {
        CurveMaskPoint point;
        point.anchor = point.inHandle = point.outHandle = p;
        curve.points.append(point);
    }
    curve.points[0].handles_linear = true; // a corner; the second stays broken
    curve.points[2].handles_broken = false; // smooth
    view.setCurveObjects({curve}, curve.id);
    view.beginPointPick(curve.id, nullptr);
    const QColor green(45, 230, 95, 255);

    QVERIFY(linesOf(view.buildScanLayers(), green, 2.5).isEmpty());
    view.curveEditState.closeHighlighted = true;
    LidarScanLayers layers = view.buildScanLayers();
    const QList<QLineF> dashes = linesOf(layers, green, 2.5);
    QCOMPARE(dashes.size(), 6);
    // From the last point (446, 254) towards the first (400, 300), every other twelfth.
    const QPointF L(446, 254), F(400, 300);
    for (int l = 0; l < 6; ++l) {
        QVERIFY(nearPoint(dashes[l].p1(), L + (F - L) * (2 * l / 12.0), 1e-9));
        QVERIFY(nearPoint(dashes[l].p2(), L + (F - L) * ((2 * l + 1) / 12.0), 1e-9));
    }
    const QList<QLineF> ring = linesOf(layers, green, 3.0);
    QCOMPARE(ring.size(), 20);
    QVERIFY(near(QLineF(F, ring[0].p1()).length(), 11.0, 1e-9));
    // While drawing every anchor shows its 10 px square in the colour of its handle mode.
    QVERIFY(near(fanRadius(layers, QColor(65, 165, 255, 255), QPointF(400, 300)), 5.0 * std::sqrt(2.0), 1e-9));
    QVERIFY(near(fanRadius(layers, QColor(255, 145, 45, 255), QPointF(446, 300)), 5.0 * std::sqrt(2.0), 1e-9));
    QVERIFY(near(fanRadius(layers, QColor(245, 245, 245, 255), QPointF(446, 254)), 5.0 * std::sqrt(2.0), 1e-9));

    // A closed curve needs no hint.
    view.curveObjects[0].closed = true;
    QVERIFY(linesOf(view.buildScanLayers(), green, 2.5).isEmpty());
}

void TestLidarScanDrawing::onlyConfirmedTracksGetMarkers()
{
    LidarScanWidget view;
    view.resize(800, 600);
    LidarTrack tentative = trackAt(-1, 1, 1);
    view.tracks = {tentative, trackAt(4, -2, 0)};
    const LidarScanLayers layers = view.buildScanLayers();
    const QColor orange(255, 145, 45, 255);
    // One circle of 24 segments and a cross of two lines, for the confirmed track only.
    QCOMPARE(linesOf(layers, orange, 2.0).size(), 24 + 2);
    const QStringList texts = labelTexts(layers.dynamicLabels);
    QVERIFY(texts.contains(QStringLiteral("ID 4")));
    QVERIFY(!texts.contains(QStringLiteral("ID -1")));
    QCOMPARE(texts.size(), 2); // and the frame rate
}

// A rotated guide image turns the move gizmo with it, unless the handles are on world axes;
// two selected things give an axis-aligned gizmo.
void TestLidarScanDrawing::gizmoFollowsTheHandleSpace()
{
    LidarScanWidget view;
    view.resize(800, 600);
    LidarGuideImageObject image;
    image.id = 1000003;
    image.image = QImage(8, 8, QImage::Format_RGB32);
    image.rotationDeg = 30.0;
    view.setGuideImageObjects({image}, image.id);
    view.setTransformTarget(QRectF(-1, -1, 2, 2), QPointF(0, 0), true);
    const QColor red(255, 65, 55, 210);
    // The X axis line's direction on the screen, counter-clockwise, in -180..180.
    const auto xAxisAngle = [&] {
        const QList<QLineF> lines = linesOf(view.buildScanLayers(), red, 4.0);
        const double angle = lines.isEmpty() ? qQNaN() : lines[0].angle();
        return angle > 180.0 ? angle - 360.0 : angle;
    };
    const auto helpLine = [&] { return view.buildScanLayers().helpLines.value(4); };
    QVERIFY(near(xAxisAngle(), 30.0, 1e-6));
    QCOMPARE(helpLine(), QStringLiteral("X: Local / World Handles (Local)"));

    toggleTransformAxisSpace(nullptr);
    QVERIFY(near(xAxisAngle(), 0.0, 1e-6));
    QCOMPARE(helpLine(), QStringLiteral("X: Local / World Handles (World)"));
    toggleTransformAxisSpace(nullptr);

    LidarSensorOverlay sensor = sensorAt(QPointF(3, 3), Qt::cyan);
    sensor.selected = true;
    sensor.rotationDeg = 30.0;
    view.sensorOverlays = {sensor};
    QVERIFY(near(xAxisAngle(), 0.0, 1e-6));

    // No gizmo in select mode.
    view.transformMode = -1;
    QVERIFY(linesOf(view.buildScanLayers(), red, 4.0).isEmpty());
}

void TestLidarScanDrawing::curveRenderCache()
{
    LidarScanWidget view;
    LidarCurveObject open = rectangleMask(QRectF(3, 3, 1, 1), false, 1000001);
    open.closed = false;
    LidarCurveObject hidden = rectangleMask(QRectF(-1, -0.75, 2, 1.5), false, 1000002);
    hidden.visible = false;
    view.setCurveObjects({open, hidden}, -1);
    QCOMPARE(view.curveRenderCache.size(), 2);
    QCOMPARE(view.curveRenderCache[0].curveId, 1000001);
    QCOMPARE(view.curveRenderCache[0].outline.size(), 1 + 3 * 24);
    QVERIFY(view.curveRenderCache[0].triangles.isEmpty());
    // Hidden curves are cached too; a closed one is filled by triangles covering its area.
    const CurveRenderCacheEntry &closed = view.curveRenderCache[1];
    QCOMPARE(closed.outline.size(), 1 + 4 * 24);
    QCOMPARE(closed.triangles.size() % 3, 0);
    double area = 0.0;
    for (qsizetype i = 0; i + 2 < closed.triangles.size(); i += 3) {
        const QPointF a = closed.triangles[i], b = closed.triangles[i + 1], c = closed.triangles[i + 2];
        area += std::abs((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x())) / 2.0;
    }
    QVERIFY2(near(area, 3.0, 1e-9), qPrintable(QString::number(area)));

    // A visible closed mask is outlined in its colour and filled at alpha 28.
    view.curveObjects[1].visible = true;
    view.curveObjects[1].color = QColor(10, 200, 30);
    const LidarScanLayers layers = view.buildScanLayers();
    QCOMPARE(linesOf(layers, QColor(10, 200, 30), 2.0).size(), 4 * 24);
    QVERIFY(layers.triangleColours.contains(QColor(10, 200, 30, 28)));
    // Without a cache entry there is no outline.
    view.curveRenderCache.clear();
    QVERIFY(linesOf(view.buildScanLayers(), QColor(10, 200, 30), 2.0).isEmpty());
}

void TestLidarScanDrawing::regionWithoutFourCornersDrawsNothing()
{
    LidarScanWidget view;
    view.resize(800, 600);
    view.setTuioObject(true, true, false, 1000004);
    const QColor C(255, 190, 35, 255);
    QCOMPARE(linesOf(view.buildScanLayers(), C, 2.0).size(), 4);
    QVERIFY(labelWithText(view.buildScanLayers().labels, QStringLiteral("TUIO 0,0")));
    view.tuioRegion.removeLast();
    QVERIFY(linesOf(view.buildScanLayers(), C, 2.0).isEmpty());
    QVERIFY(!labelWithText(view.buildScanLayers().labels, QStringLiteral("TUIO 0,0")));
}

// A real frame: background, an opaque image quad, the world y axis and a sensor marker.
void TestLidarScanDrawing::pixelsOfARealFrame()
{
    LidarScanWidget view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.zoom = 10.0; // 230 px/m: grid lines 46 px apart
    LidarGuideImageObject image;
    image.id = 1000005;
    image.image = QImage(16, 16, QImage::Format_RGB32);
    image.image.fill(QColor(0, 200, 0));
    image.centerX = 1.1;
    image.centerY = 0.5;
    image.size = QSizeF(0.3, 0.3);
    image.opacity = 1.0;
    view.setGuideImageObjects({image}, -1);
    view.sensorOverlays = {sensorAt(QPointF(-1.1, -0.5), QColor(255, 0, 255))};
    view.markLayersDirty();

    const QImage frame = view.grabFramebuffer();
    QCOMPARE(frame.size(), QSize(800, 600));
    const struct {
        QPoint at;
        QColor colour;
        int tolerance;
    } probes[] = {
        {QPoint(147, 185), QColor(10, 17, 24), 2},   // between grid lines
        {QPoint(653, 185), QColor(0, 200, 0), 2},    // inside the picture
        {QPoint(139, 415), QColor(255, 0, 255), 2},  // the marker's disc
        {QPoint(147, 415), QColor(255, 255, 255), 2}, // its white centre
        {QPoint(400, 500), QColor(108, 48, 46), 8},  // the red world y axis over the background
    };
    for (const auto &probe : probes) {
        const QRgb pixel = frame.pixel(probe.at);
        QVERIFY2(sameColour(pixel, probe.colour, probe.tolerance),
                 qPrintable(QStringLiteral("at %1, %2: %3").arg(probe.at.x()).arg(probe.at.y()).arg(rgbText(pixel))));
    }
}

// A new size rebuilds every layer and sends the background again, even with nothing else
// changed.
void TestLidarScanDrawing::resizeRebuildsTheLayers()
{
    LidarScanWidget view;
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.lastSize, QSize(640, 480));
    QTRY_VERIFY(!view.sceneDirty && !view.overlayDirty);
    view.resize(700, 500);
    QTRY_COMPARE(view.lastSize, QSize(700, 500));
    const QImage frame = view.grabFramebuffer();
    QVERIFY(sameColour(frame.pixel(690, 490), QColor(10, 17, 24), 2));
}

QTEST_MAIN(TestLidarScanDrawing)
#include "tst_lidarscandrawing.moc"
