// Editing the scan view with the mouse and keys on the real widget: picking, rubber bands,
// region corners, gizmo drags, pins, curves, the view transform and the simulated object.
#include <QtTest>

#include "lidar/LidarScanEditing.h"
#include "lidar/LidarScanWidget.h"
#include "tests/lidar/lidar_test_support.h"

#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

void send(QWidget *widget, QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void press(QWidget *w, const QPointF &pos, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

void move(QWidget *w, const QPointF &pos, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButtons buttons = Qt::LeftButton)
{
    send(w, QEvent::MouseMove, pos, Qt::NoButton, buttons, modifiers);
}

void release(QWidget *w, const QPointF &pos, Qt::KeyboardModifiers modifiers = {},
             Qt::MouseButton button = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

void click(QWidget *w, const QPointF &pos, Qt::KeyboardModifiers modifiers = {})
{
    press(w, pos, modifiers);
    release(w, pos, modifiers);
}

// 800 x 600 at zoom 1: 23 px/m, the world origin at (400, 300).
struct ViewFixture {
    LidarScanWidget view;
    QList<std::pair<bool, int>> clicks;
    QList<std::pair<QSet<int>, bool>> bands;
    struct Step {
        int mode;
        int part;
        QPointF delta;
        double metresPerPixel;
    };
    QList<Step> steps;

    ViewFixture()
    {
        view.resize(800, 600);
        view.viewObjectClickedCallback = [this](bool curve, int id) { clicks.append({curve, id}); };
        view.viewRectSelectionCallback = [this](const QSet<int> &ids, bool additive) { bands.append({ids, additive}); };
    }
    void recordTransforms()
    {
        view.viewTransformCallback = [this](int mode, int part, const QPointF &delta, double mpp) {
            steps.append({mode, part, delta, mpp});
        };
    }
};

LidarGuideImageObject imageAt(int id, int sourceId, const QPointF &centre, const QSizeF &size)
{
    LidarGuideImageObject image;
    image.id = id;
    image.sourceId = sourceId;
    image.image = QImage(4, 4, QImage::Format_RGB32);
    image.centerX = centre.x();
    image.centerY = centre.y();
    image.baseSize = image.size = size;
    return image;
}

LidarSensorOverlay sensorAt(int id, const QPointF &position)
{
    LidarSensorOverlay sensor;
    sensor.id = id;
    sensor.position = position;
    sensor.label = QStringLiteral("Sensor %1").arg(id);
    sensor.colour = Qt::cyan;
    return sensor;
}

LidarTriggerZone zoneAt(int id, const QPointF &centre, double radius)
{
    LidarTriggerZone zone;
    zone.id = id;
    zone.name = QStringLiteral("Zone");
    zone.x = centre.x();
    zone.y = centre.y();
    zone.radius = radius;
    return zone;
}

QPointF onRing(const QPointF &centre, double radius, double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return centre + radius * QPointF(std::cos(a), -std::sin(a));
}

bool nearDelta(const QPointF &a, const QPointF &b)
{
    return nearPoint(a, b, 1e-6);
}

} // namespace

class TestLidarScanEditing : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void pickOrder_data();
    void pickOrder();
    void rubberBand();
    void shiftKeepsTheRegionRectangular();
    void shiftRotatesInQuarterTurns();
    void moveAlongARotatedAxis();
    void pins();
    void frameAll_data();
    void frameAll();
    void wheelAndDoubleClick();
    void drawingAndClosingACurve();
    void deleteTakesTheSelectedPointFirst();
    void spaceDragMakesAVanishingTrack();
    void geometryHelpers();
};

void TestLidarScanEditing::pickOrder_data()
{
    QTest::addColumn<std::function<void(LidarScanWidget &)>>("setup");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("expected"); // -1: nothing is picked
    QTest::addColumn<bool>("curve");

    const auto square = [](int id, const QRectF &r) { return rectangleMask(r, false, id); };
    QTest::newRow("a sensor label beats a guide-tab image under it")
        << std::function<void(LidarScanWidget &)>([](LidarScanWidget &v) {
               v.sensorOverlays = {sensorAt(1, QPointF(0, 0))};
               v.setGuideImageObjects({imageAt(1000002, 0, QPointF(0, 2), QSizeF(4, 4))}, -1);
           })
        << QPointF(400, 256) << 1 << false;
    QTest::newRow("a guide-tab image beats a curve outline")
        << std::function<void(LidarScanWidget &)>([square](LidarScanWidget &v) {
               v.setCurveObjects({square(1000001, QRectF(-2, -2, 4, 4))}, -1);
               v.setGuideImageObjects({imageAt(1000002, 0, QPointF(2, 0), QSizeF(1, 1))}, -1);
           })
        << QPointF(446, 300) << 1000002 << false;
    QTest::newRow("an image file loses to a curve outline")
        << std::function<void(LidarScanWidget &)>([square](LidarScanWidget &v) {
               v.setCurveObjects({square(1000001, QRectF(-2, -2, 4, 4))}, -1);
               v.setGuideImageObjects({imageAt(1000002, -1, QPointF(2, 0), QSizeF(1, 1))}, -1);
           })
        << QPointF(446, 300) << 1000001 << true;
    QTest::newRow("an image file alone is picked")
        << std::function<void(LidarScanWidget &)>([](LidarScanWidget &v) {
               v.setGuideImageObjects({imageAt(1000002, -1, QPointF(2, 0), QSizeF(1, 1))}, -1);
           })
        << QPointF(446, 300) << 1000002 << false;
    // Zone at (-5, 0), 23 px radius: reach 28 px, even over a curve outline.
    QTest::newRow("a zone within its radius + 5 px beats a curve outline")
        << std::function<void(LidarScanWidget &)>([square](LidarScanWidget &v) {
               v.setTriggerZones({zoneAt(1000003, QPointF(-5, 0), 1.0)}, -1);
               v.setCurveObjects({square(1000001, QRectF((312.0 - 400.0) / 23.0, -1, 2, 2))}, -1);
           })
        << QPointF(312, 300) << 1000003 << false;
    QTest::newRow("a zone misses beyond its radius + 5 px")
        << std::function<void(LidarScanWidget &)>([](LidarScanWidget &v) {
               v.setTriggerZones({zoneAt(1000003, QPointF(-5, 0), 1.0)}, -1);
           })
        << QPointF(314, 300) << -1 << false;
    QTest::newRow("inside a closed mask, away from its outline")
        << std::function<void(LidarScanWidget &)>([square](LidarScanWidget &v) {
               v.setCurveObjects({square(1000001, QRectF(-2, -2, 4, 4))}, -1);
           })
        << QPointF(400, 300) << -1 << false;
    QTest::newRow("on a mask outline within 7 px")
        << std::function<void(LidarScanWidget &)>([square](LidarScanWidget &v) {
               v.setCurveObjects({square(1000001, QRectF(-2, -2, 4, 4))}, -1);
           })
        << QPointF(446 - 6.5, 300) << 1000001 << true;
    QTest::newRow("a sensor marker within 2.25 px at zoom 1")
        << std::function<void(LidarScanWidget &)>([](LidarScanWidget &v) { v.sensorOverlays = {sensorAt(7, QPointF(3, 0))}; })
        << QPointF(471, 300) << 7 << false;
    QTest::newRow("a sensor marker missed by 3 px")
        << std::function<void(LidarScanWidget &)>([](LidarScanWidget &v) { v.sensorOverlays = {sensorAt(7, QPointF(3, 0))}; })
        << QPointF(472, 300) << -1 << false;
    QTest::newRow("the region's edge, not its inside")
        << std::function<void(LidarScanWidget &)>([](LidarScanWidget &v) { v.setTuioObject(true, true, false, 1000009); })
        << QPointF(400 + 115 + 5, 300) << 1000009 << false;
    QTest::newRow("inside the region")
        << std::function<void(LidarScanWidget &)>([](LidarScanWidget &v) { v.setTuioObject(true, true, false, 1000009); })
        << QPointF(400 + 60, 300) << -1 << false;
}

void TestLidarScanEditing::pickOrder()
{
    QFETCH(std::function<void(LidarScanWidget &)>, setup);
    QFETCH(QPointF, at);
    QFETCH(int, expected);
    QFETCH(bool, curve);
    ViewFixture f;
    setup(f.view);
    press(&f.view, at);
    if (expected < 0) {
        QVERIFY(f.clicks.isEmpty());
        QVERIFY(f.view.objectBandActive);
    } else {
        QCOMPARE(f.clicks.size(), 1);
        QCOMPARE(f.clicks[0].second, expected);
        QCOMPARE(f.clicks[0].first, curve);
        QVERIFY(!f.view.objectBandActive);
    }
    release(&f.view, at);
}

// The band collects everything but zones; a click on nothing reports an empty set.
void TestLidarScanEditing::rubberBand()
{
    ViewFixture f;
    f.view.sensorOverlays = {sensorAt(1, QPointF(1, 1))};
    f.view.setCurveObjects({rectangleMask(QRectF(-1, -1, 1, 1), false, 1000001)}, -1);
    f.view.setGuideImageObjects({imageAt(1000002, -1, QPointF(2, -2), QSizeF(1, 1))}, -1);
    f.view.setTriggerZones({zoneAt(1000003, QPointF(-8, 8), 0.5)}, -1);
    f.view.setTuioObject(true, true, false, 1000004);

    press(&f.view, QPointF(20, 20));
    move(&f.view, QPointF(300, 200));
    QCOMPARE(f.view.objectBandEnd, QPointF(300, 200));
    move(&f.view, QPointF(780, 580));
    release(&f.view, QPointF(780, 580));
    QCOMPARE(f.bands.size(), 1);
    QCOMPARE(f.bands[0].first, (QSet<int>{1, 1000001, 1000002, 1000004}));
    QVERIFY(!f.bands[0].second);
    QVERIFY(!f.view.objectBandActive);

    // A band around the zone alone finds nothing; Ctrl or Shift at the press makes it additive.
    const QPointF zone = f.view.worldToScreen(QPointF(-8, 8));
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                                  Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        f.bands.clear();
        press(&f.view, zone - QPointF(20, 20), modifiers);
        move(&f.view, zone + QPointF(20, 20));
        release(&f.view, zone + QPointF(20, 20));
        QCOMPARE(f.bands.size(), 1);
        QVERIFY(f.bands[0].first.isEmpty());
        QVERIFY(f.bands[0].second);
    }

    // A plain click on nothing: an empty set, not additive, so the tab clears its selection.
    f.bands.clear();
    click(&f.view, QPointF(700, 100));
    QCOMPARE(f.bands.size(), 1);
    QVERIFY(f.bands[0].first.isEmpty() && !f.bands[0].second);
}

void TestLidarScanEditing::shiftKeepsTheRegionRectangular()
{
    ViewFixture f;
    f.view.setTuioObject(true, true, true, 1000004);
    f.view.transformMode = -1;
    const QList<QPointF> square = f.view.tuioRegion;

    // Corner 0 of the default region lies at (285, 185).
    press(&f.view, QPointF(287, 186));
    QCOMPARE(f.view.activeRegionCorner, 0);
    QCOMPARE(f.view.cursor().shape(), Qt::SizeAllCursor);
    move(&f.view, QPointF(250, 170), Qt::ShiftModifier);
    const QPointF w = f.view.screenToWorld(QPointF(250, 170));
    COMPARE_POINTS(f.view.tuioRegion, (QList<QPointF>{w, QPointF(5, w.y()), QPointF(5, -5), QPointF(w.x(), -5)}));
    release(&f.view, QPointF(250, 170));
    QCOMPARE(f.view.activeRegionCorner, -1);
    QCOMPARE(f.view.cursor().shape(), Qt::ArrowCursor);

    // Without Shift only the dragged corner moves.
    f.view.tuioRegion = square;
    press(&f.view, QPointF(285, 185));
    move(&f.view, QPointF(250, 170));
    COMPARE_POINTS(f.view.tuioRegion, (QList<QPointF>{w, square[1], square[2], square[3]}));
    release(&f.view, QPointF(250, 170));

    // Corners are handles only in select mode.
    f.view.transformMode = 0;
    press(&f.view, QPointF(285, 185));
    QCOMPARE(f.view.activeRegionCorner, -1);
    release(&f.view, QPointF(285, 185));
}

// With Shift the ring turns in quarter turns from the start of the drag, and the reported
// steps add up to the shown angle; without it they follow the pointer.
void TestLidarScanEditing::shiftRotatesInQuarterTurns()
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        QList<double> angles;
        QList<double> deltas;
    };
    const QList<Case> cases = {
        {Qt::ShiftModifier, {100, 150, 130}, {90, 90, -90}},
        {Qt::NoModifier, {20, 37, -10}, {20, 17, -47}},
    };
    for (const Case &c : cases) {
        ViewFixture f;
        f.recordTransforms();
        f.view.transformMode = 1;
        f.view.setTransformTarget(QRectF(-1, -1, 2, 2), QPointF(0, 0), true);
        const QPointF centre(400, 300);
        const double ring = gizmoRotateRingRadius(QSizeF(46, 46));
        QCOMPARE(ring, 48.0);
        press(&f.view, onRing(centre, ring, 0));
        QVERIFY(f.view.gizmoDrag);
        for (const double angle : c.angles)
            move(&f.view, onRing(centre, ring, angle), c.modifiers);
        release(&f.view, onRing(centre, ring, c.angles.last()), c.modifiers);
        QVERIFY(!f.view.gizmoDrag);
        QCOMPARE(f.steps.size(), c.deltas.size());
        double sum = 0.0;
        for (qsizetype i = 0; i < c.deltas.size(); ++i) {
            QCOMPARE(f.steps[i].mode, 1);
            QVERIFY2(std::abs(f.steps[i].delta.x() - c.deltas[i]) < 1e-6, qPrintable(QString::number(f.steps[i].delta.x())));
            sum += f.steps[i].delta.x();
        }
        QVERIFY(std::abs(sum - f.view.appliedRotation) < 1e-9);
    }
}

void TestLidarScanEditing::moveAlongARotatedAxis()
{
    for (const bool worldAxes : {false, true}) {
        ViewFixture f;
        f.recordTransforms();
        LidarGuideImageObject image = imageAt(1000002, 0, QPointF(0, 0), QSizeF(4, 4));
        image.rotationDeg = 30.0;
        f.view.setGuideImageObjects({image}, image.id);
        f.view.setTransformTarget(QRectF(-2, -2, 4, 4), QPointF(0, 0), true);
        if (worldAxes)
            toggleTransformAxisSpace(nullptr);
        const double a = worldAxes ? 0.0 : 30.0 * std::numbers::pi / 180.0;
        const QPointF axis(std::cos(a), -std::sin(a)); // the gizmo's x axis on the screen
        const QPointF start = QPointF(400, 300) + 30.0 * axis;
        press(&f.view, start);
        QVERIFY(f.view.gizmoDrag);
        QCOMPARE(f.view.gizmoPart, 1);
        move(&f.view, start + QPointF(10, 10));
        release(&f.view, start + QPointF(10, 10));
        if (worldAxes)
            toggleTransformAxisSpace(nullptr);
        QCOMPARE(f.steps.size(), 1);
        const double along = QPointF::dotProduct(QPointF(10, 10), axis);
        QVERIFY2(nearDelta(f.steps[0].delta, along * axis),
                 qPrintable(QStringLiteral("%1, %2").arg(f.steps[0].delta.x()).arg(f.steps[0].delta.y())));
        QCOMPARE(f.steps[0].mode, 0);
        QVERIFY(std::abs(f.steps[0].metresPerPixel - 1.0 / 23.0) < 1e-12);
    }
}

// Ctrl-click toggles one pin; a press on a pin selects the region object; a band of 2 px
// selects nothing, a larger one the pins it touches.
void TestLidarScanEditing::pins()
{
    ViewFixture f;
    f.view.setTuioObject(true, true, true, 1000004);
    f.view.tuioPinWarpEnabled = true;
    f.view.selectedPins = {0, 4};
    const QPointF pin4(400, 300), pin0(285, 185);

    press(&f.view, pin4 + QPointF(3, 0), Qt::ControlModifier);
    QCOMPARE(f.view.selectedPins, QSet<int>{0});
    release(&f.view, pin4, Qt::ControlModifier);
    press(&f.view, pin4, Qt::ControlModifier);
    QCOMPARE(f.view.selectedPins, (QSet<int>{0, 4}));
    QCOMPARE(f.view.activePin, 4);
    release(&f.view, pin4, Qt::ControlModifier);
    QCOMPARE(f.view.activePin, -1);
    QVERIFY(f.clicks.isEmpty()); // the region object was selected already

    // A plain press on an unselected pin selects only it, then drags it; an unselected
    // region object is selected through the click callback.
    f.view.setTuioObject(true, true, false, 1000004);
    f.view.selectedPins = {4};
    press(&f.view, pin0);
    QCOMPARE(f.view.selectedPins, QSet<int>{0});
    QCOMPARE(f.clicks, (QList<std::pair<bool, int>>{{false, 1000004}}));
    move(&f.view, pin0 + QPointF(23, 0));
    QVERIFY(nearPoint(f.view.tuioPinPoints[0], QPointF(0.1, 0), 1e-9));
    release(&f.view, pin0 + QPointF(23, 0));

    // Bands start away from the pins: under 3 px they select nothing (and clear without Ctrl),
    // larger ones every pin whose 13 px square they touch.
    f.clicks.clear();
    f.view.setTuioObject(true, true, true, 1000004);
    press(&f.view, QPointF(411, 296));
    QVERIFY(f.view.pinBandActive);
    QVERIFY(f.view.selectedPins.isEmpty());
    move(&f.view, QPointF(409, 298));
    release(&f.view, QPointF(409, 298));
    QVERIFY(f.view.selectedPins.isEmpty());
    press(&f.view, QPointF(411, 296));
    move(&f.view, QPointF(405, 298));
    release(&f.view, QPointF(405, 298));
    QCOMPARE(f.view.selectedPins, QSet<int>{4});
    QVERIFY(f.bands.isEmpty());

    // Arrow keys nudge the selected pins, Shift ten times as far.
    const QPointF before = f.view.tuioPinPoints[4];
    QTest::keyClick(&f.view, Qt::Key_Right);
    QTest::keyClick(&f.view, Qt::Key_Down, Qt::ShiftModifier);
    QVERIFY(nearPoint(f.view.tuioPinPoints[4], before + QPointF(0.001, 0.01), 1e-12));
}

void TestLidarScanEditing::frameAll_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("zoom");
    QTest::newRow("nothing: back to the origin") << QList<QPointF>() << QPointF(0, 0) << 1.0;
    QTest::newRow("one point: 0.1 m box, zoom stops at 100") << QList<QPointF>{QPointF(2, 3)} << QPointF(2, 3) << 100.0;
    // 20 x 10 m: fit = min(720 / 20, 520 / 10) = 36 px/m, zoom = 12 / (276 / 36).
    QTest::newRow("a wide scan") << QList<QPointF>{QPointF(-10, 0), QPointF(10, 10)} << QPointF(0, 5) << 12.0 * 36.0 / 276.0;
}

void TestLidarScanEditing::frameAll()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QPointF, centre);
    QFETCH(double, zoom);
    ViewFixture f;
    f.view.viewCenter = QPointF(7, 7);
    f.view.zoom = 3.0;
    f.view.displayPoints = points;
    // Trigger zones do not count.
    f.view.setTriggerZones({zoneAt(1000003, QPointF(40, 40), 2.0)}, -1);
    QTest::keyClick(&f.view, Qt::Key_F);
    QVERIFY(nearPoint(f.view.viewCenter, centre, 1e-9));
    QVERIFY2(std::abs(f.view.zoom - zoom) < 1e-9, qPrintable(QString::number(f.view.zoom)));
}

void TestLidarScanEditing::wheelAndDoubleClick()
{
    ViewFixture f;
    QWheelEvent wheel(QPointF(100, 100), f.view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.view, &wheel);
    QVERIFY(std::abs(f.view.zoom - 1.44) < 1e-12);
    QCOMPARE(f.view.viewCenter, QPointF(0, 0)); // about the centre, not the pointer
    for (int i = 0; i < 40; ++i)
        QApplication::sendEvent(&f.view, &wheel);
    QCOMPARE(f.view.zoom, 100.0);

    // A double click on nothing resets the view.
    f.view.viewCenter = QPointF(3, 4);
    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, QPoint(700, 500));
    QCOMPARE(f.view.viewCenter, QPointF(0, 0));
    QCOMPARE(f.view.zoom, 1.0);

    // On an anchor in edit mode it turns the corner into a broken point instead.
    QList<std::pair<int, LidarCurveObject>> edits;
    f.view.viewCurveEditedCallback = [&](int id, const LidarCurveObject &curve) { edits.append({id, curve}); };
    f.view.setCurveObjects({rectangleMask(QRectF(-2, -2, 4, 4), false, 1000001)}, 1000001);
    f.view.transformMode = -1;
    f.view.zoom = 1.0;
    const QPoint anchor = f.view.worldToScreen(QPointF(-2, -2)).toPoint();
    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, anchor);
    QCOMPARE(f.view.viewCenter, QPointF(0, 0));
    QVERIFY(!edits.isEmpty());
    const CurveMaskPoint &point = edits.last().second.points[0];
    QVERIFY(point.handles_broken && !point.handles_linear);
    QVERIFY(!f.view.curveEditState.dragging);
}

void TestLidarScanEditing::drawingAndClosingACurve()
{
    ViewFixture f;
    LidarCurveObject curve;
    curve.id = 1000010;
    f.view.setCurveObjects({curve}, curve.id);
    QList<LidarCurveObject> edits;
    f.view.beginPointPick(curve.id, [&](int id, const LidarCurveObject &c) {
        QCOMPARE(id, 1000010);
        edits.append(c);
    });
    QCOMPARE(f.view.cursor().shape(), Qt::CrossCursor);
    const QList<QPointF> corners = {QPointF(400, 300), QPointF(446, 300), QPointF(446, 254)};
    for (const QPointF &p : corners) {
        press(&f.view, p);
        QCOMPARE(f.view.cursor().shape(), Qt::ClosedHandCursor);
        release(&f.view, p);
        QCOMPARE(f.view.cursor().shape(), Qt::CrossCursor);
    }
    QCOMPARE(edits.size(), 3);
    QCOMPARE(edits.last().points.size(), 3);
    QVERIFY(nearPoint(edits.last().points[1].anchor, QPointF(2, 0), 1e-9));
    QVERIFY(!edits.last().closed);

    move(&f.view, QPointF(405, 303), {}, Qt::NoButton);
    QVERIFY(f.view.curveEditState.closeHighlighted);
    QCOMPARE(f.view.cursor().shape(), Qt::PointingHandCursor);
    click(&f.view, QPointF(405, 303));
    QCOMPARE(edits.size(), 4);
    QVERIFY(edits.last().closed);
    QCOMPARE(edits.last().points.size(), 3);
    QVERIFY(!f.view.curveEditState.drawing);
    // The curve's position is its centre, and its outline is cached for drawing.
    QVERIFY(nearPoint(QPointF(edits.last().positionX, edits.last().positionY), lidarCurveCenter(edits.last()), 1e-12));
    QCOMPARE(f.view.curveRenderCache.size(), 1);
    QVERIFY(!f.view.curveRenderCache[0].triangles.isEmpty());

    // A right click ends drawing and leaves the curve open.
    LidarCurveObject second;
    second.id = 1000011;
    f.view.setCurveObjects({second}, second.id);
    f.view.beginPointPick(second.id, nullptr);
    click(&f.view, QPointF(100, 100));
    press(&f.view, QPointF(200, 100), {}, Qt::RightButton);
    QVERIFY(!f.view.curveEditState.drawing);
    QCOMPARE(f.view.curveObjects[0].points.size(), 1);
    QVERIFY(!f.view.curveObjects[0].closed);
}

// Delete goes to the selected curve point before the page's Delete shortcut; without a
// selected point the shortcut gets it.
void TestLidarScanEditing::deleteTakesTheSelectedPointFirst()
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *view = new LidarScanWidget(&page);
    layout->addWidget(view);
    int shortcuts = 0;
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Delete), &page);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &page, [&] { ++shortcuts; });
    page.resize(800, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QApplication::setActiveWindow(&page);
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    view->setFocus();

    LidarCurveObject mask = rectangleMask(QRectF(-2, -2, 4, 4), false, 1000001);
    mask.points.append(mask.points[0]);
    mask.points.last().anchor = mask.points.last().inHandle = mask.points.last().outHandle = QPointF(-2, 0);
    view->setCurveObjects({mask}, mask.id);
    view->transformMode = -1;
    click(view, view->worldToScreen(QPointF(2, 2)));
    QCOMPARE(view->curveEditState.selectedPoint, 2);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(view->curveObjects[0].points.size(), 4);
    QCOMPARE(shortcuts, 0);

    view->curveEditState.selectedPoint = -1;
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(shortcuts, 1);
    QCOMPARE(view->curveObjects[0].points.size(), 4);
}

// Space held anywhere (here in a focused line edit) and a left drag put a simulated object
// under the pointer; detection tracks it; on release it and its track are gone at once, also
// when a pass that still saw it was under way.
void TestLidarScanEditing::spaceDragMakesAVanishingTrack()
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *field = new QLineEdit(&page);
    auto *view = new LidarScanWidget(&page);
    layout->addWidget(field);
    layout->addWidget(view);
    page.resize(800, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    view->setCenterDetectionSettings(true, 0.5, 3, 0.5, 5, 2, 0.02, 0.08, 10, 1.5, 0.5, true, 1, 0.05, 1);
    field->setFocus();
    QTest::keyPress(field, Qt::Key_Space);
    QVERIFY(spaceKeyHeld());

    QPointF p(300, 300);
    press(view, p);
    QVERIFY(view->simulatedDrag);
    COMPARE_POINTS(view->simulatedPoints, QList<QPointF>{view->screenToWorld(p)});
    QVERIFY(QTest::qWaitFor(
        [&] {
            p += QPointF(1, 0);
            move(view, p);
            QTest::qWait(20);
            return !view->confirmedTrackPositions().isEmpty();
        },
        5000));
    QVERIFY(view->buildScanLayers().triangleColours.contains(QColor(255, 40, 210, 235)));

    // Release while a pass that still sees the object is in flight.
    QVERIFY(QTest::qWaitFor([&] { return view->processingIdle(); }, 5000));
    move(view, p + QPointF(1, 0));
    QVERIFY(!view->processingIdle());
    release(view, p + QPointF(1, 0));
    QVERIFY(view->simulatedPoints.isEmpty());
    QVERIFY(view->confirmedTrackPositions().isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return view->processingIdle(); }, 5000));
    QTest::qWait(100);
    QVERIFY(view->tracks.isEmpty());
    QTest::keyRelease(field, Qt::Key_Space);
    QVERIFY(!spaceKeyHeld());
}

void TestLidarScanEditing::geometryHelpers()
{
    QCOMPARE(lidar::distanceToSegment(QPointF(5, 3), QPointF(0, 0), QPointF(10, 0)), 3.0);
    QCOMPARE(lidar::distanceToSegment(QPointF(-3, 4), QPointF(0, 0), QPointF(10, 0)), 5.0);
    QCOMPARE(lidar::distanceToSegment(QPointF(3, 4), QPointF(0, 0), QPointF(1e-5, 0)), 5.0); // a point

    struct Factors {
        int part;
        QPointF delta;
        double sx, sy;
    };
    for (const Factors &c : {Factors{1, QPointF(10, 7), std::pow(1.01, 10), 1.0},
                             Factors{2, QPointF(3, -10), 1.0, std::pow(1.01, 10)},
                             Factors{0, QPointF(4, -6), std::pow(1.01, 10), std::pow(1.01, 10)},
                             Factors{1, QPointF(1000, 0), 100.0, 1.0}, Factors{2, QPointF(0, 1000), 1.0, 0.01}}) {
        const auto [sx, sy] = scaleFactorsFromDrag(c.part, c.delta);
        QVERIFY(std::abs(sx - c.sx) < 1e-12 && std::abs(sy - c.sy) < 1e-12);
    }

    // The move gizmo's parts in its local frame (size 92 px: axis 44, box 14).
    const QSizeF size(92, 92);
    QCOMPARE(gizmoHitTest(0, QPointF(5, -5), size), 0);
    QCOMPARE(gizmoHitTest(0, QPointF(40, 9), size), 1);
    QCOMPARE(gizmoHitTest(0, QPointF(-9, -40), size), 2);
    QCOMPARE(gizmoHitTest(0, QPointF(60, 0), size), -1);
    QCOMPARE(gizmoHitTest(2, QPointF(78, 9), size), 1);
    QCOMPARE(gizmoHitTest(1, QPointF(0, -48 + 12), size), 0);
    QCOMPARE(gizmoHitTest(1, QPointF(0, 0), size), -1);

    // Scaling along a 90° axis stretches the world y axis.
    QList<CurveMaskPoint> points = rectangleMask(QRectF(-1, -1, 2, 2)).points;
    transformCurvePoints(points, QPointF(0, 0), QPointF(1, 0), 0.0, 2.0, 1.0, 90.0);
    QVERIFY(nearPoint(points[0].anchor, QPointF(0, -2), 1e-12));
    QVERIFY(nearPoint(points[2].outHandle, QPointF(2, 2), 1e-12));
}

QTEST_MAIN(TestLidarScanEditing)
#include "tst_lidarscanediting.moc"
