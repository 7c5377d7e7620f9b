// The scan view's state: the mapping between widget pixels and metres, the setters the tab
// calls, the coalesced repaint (frames counted on the real widget under Xvfb), the
// detection settings, and the detection jobs they start and drop.
#include <QtTest>

#include "lidar/LidarScanWidget.h"
#include "tests/lidar/lidar_test_support.h"

#include <cmath>

namespace {

// Every pass asked of the view's processor has come back.
bool waitForJob(LidarScanWidget &view)
{
    // Pumps the event loop for at most 5 seconds, because a pass's result only reaches the view
    // through that loop. On a timeout it returns false, so callers wrap it in QVERIFY to stop the
    // test there.
    return QTest::qWaitFor([&] { return view.processingIdle(); }, 5000);
}

// The fields stand in the order of the arguments of setCenterDetectionSettings, and the tests fill
// them with positional brace lists. Swapping two neighbouring doubles would still compile and
// quietly change what each list means.
struct DetectionValues {
    bool enabled;
    double clusterDistance;
    int minimumPoints;
    double matchDistance;
    int holdFrames;
    int confirmationScans;
    double processNoise, measurementNoise, maximumSpeed, adaptiveFactor, sizeTolerance;
    bool oneEuro;
    double minimumCutoff, beta, derivativeCutoff;
};

// Passes the values on unaltered. Any clamping seen by a test is therefore the view's own work,
// which detectionSettingsClamped relies on.
void apply(LidarScanWidget &view, const DetectionValues &v)
{
    view.setCenterDetectionSettings(v.enabled, v.clusterDistance, v.minimumPoints, v.matchDistance, v.holdFrames,
                                    v.confirmationScans, v.processNoise, v.measurementNoise, v.maximumSpeed,
                                    v.adaptiveFactor, v.sizeTolerance, v.oneEuro, v.minimumCutoff, v.beta,
                                    v.derivativeCutoff);
}

// One confirming scan is enough here, so a track shows up in confirmedTrackPositions after the
// first pass. Three points within the cluster distance of 0.5 m make an object, and tests that
// need something else copy this value and change one field.
const DetectionValues kConfirmAtOnce{true, 0.5, 3, 0.5, 5, 1, 0.02, 0.08, 10, 1.5, 0.5, true, 1, 0.05, 1};

} // namespace

// Each test builds its own view, reads and sets its fields directly, and so starts from the
// defaults. The axis space switched in gizmoRotation is the exception: it belongs to no view, so
// that test has to put it back.
class TestLidarScanWidget : public QObject {
    Q_OBJECT

public:
    // Qt Test calls initMain before QTEST_MAIN creates the application object, so whatever has to
    // be settled ahead of the application belongs here and not in initTestCase.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void defaults();
    void mapping_data();
    void mapping();
    void tinyWidgetKeepsAScale();
    void oneFramePerEventLoopPass();
    void sameSceneDrawsNoFrame();
    void setters();
    void transformTargetHeldDuringRotateDrag();
    void gizmoRotation();
    void selectedPinsTarget();
    void rotateRingRadius();
    void detectionSettingsClamped();
    void disablingDetectionDropsTheRunningJob();
    void simulatedPointFormsOneCluster();
    void overlayChangeDetection();
};

void TestLidarScanWidget::defaults()
{
    LidarScanWidget view;
    QCOMPARE(view.minimumSize(), QSize(480, 360));
    QCOMPARE(view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(view.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(view.cursor().shape(), Qt::OpenHandCursor);
    QCOMPARE(view.focusPolicy(), Qt::StrongFocus);
    QVERIFY(view.hasMouseTracking());
    // The corners run top left, top right, bottom right, bottom left with y pointing up. Other
    // tests depend on this order, for instance when the second corner, (5, 5), has to land on unit
    // point (1, 0).
    QCOMPARE(view.tuioRegion, (QList<QPointF>{QPointF(-5, 5), QPointF(5, 5), QPointF(5, -5), QPointF(-5, -5)}));
    QCOMPARE(view.tuioPinWarpPoints(), regularPinGrid(3, 3));
    QCOMPARE(view.tuioHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(view.tuioPort, quint16(3333));
    QCOMPARE(view.nextTrackId, 1);
    QCOMPARE(view.tuioFrameSequence(), 0);
    QCOMPARE(view.transformMode, 0);
    // All layers start dirty so that the first frame draws everything, yet no render is queued,
    // since the view has not been shown.
    QVERIFY(view.sceneDirty && view.overlayDirty && view.pointLayerDirty && !view.renderPending);
}

// The expected scale is 276 pixels divided by range over zoom. At 12 m and zoom 1 that is 276 / 12
// = 23; zoom 2 halves the span to 6 m and gives 46, the same as a range of 6 m at zoom 1.
void TestLidarScanWidget::mapping_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("pixelsPerMetre");

    QTest::newRow("800 x 600, 12 m, zoom 1") << QPointF(0, 0) << 1.0 << 12.0 << 23.0;
    QTest::newRow("zoom 2 doubles the scale") << QPointF(0, 0) << 2.0 << 12.0 << 46.0;
    QTest::newRow("off-centre view") << QPointF(3.5, -2) << 1.0 << 6.0 << 46.0;
    // 12 m / 1000 would be 0.012 m. The span is raised to 0.05 m, so the scale stops at 276 / 0.05
    // = 5520 pixels per metre.
    QTest::newRow("range over zoom never below 0.05 m") << QPointF(0, 0) << 1000.0 << 12.0 << 276.0 / 0.05;
}

void TestLidarScanWidget::mapping()
{
    QFETCH(QPointF, centre);
    QFETCH(double, zoom);
    QFETCH(double, range);
    QFETCH(double, pixelsPerMetre);

    LidarScanWidget view;
    view.resize(800, 600);
    // Centre and zoom are written straight into the fields, while the range goes through its
    // setter. The mapping must use the current values each time and not a scale kept from an
    // earlier call.
    view.viewCenter = centre;
    view.zoom = zoom;
    view.setMaximumRange(range);
    // The scale depends on the widget's size, so the expected numbers hold only if the resize was
    // taken as asked.
    QCOMPARE(view.size(), QSize(800, 600));
    QVERIFY(std::abs(view.pixelsPerMeter() - pixelsPerMetre) < 1e-9);
    // Whatever world point is the view centre must land in the middle of the widget, (400, 300)
    // for 800 x 600, at any zoom or range.
    QVERIFY(nearPoint(view.worldToScreen(centre), QPointF(400, 300)));
    // World y is up, screen y down.
    QVERIFY(nearPoint(view.worldToScreen(centre + QPointF(1, 1)), QPointF(400 + pixelsPerMetre, 300 - pixelsPerMetre)));
    // The two directions must undo each other outside the visible area too. In the first row 123.4
    // m lies 123.4 x 23 = 2838 pixels right of the centre, far beyond the widget, and must come
    // back unclamped.
    for (const QPointF &p : {QPointF(0, 0), QPointF(-7.25, 3.5), QPointF(123.4, -56.7)})
        QVERIFY(nearPoint(view.screenToWorld(view.worldToScreen(p)), p, 1e-9));
}

void TestLidarScanWidget::tinyWidgetKeepsAScale()
{
    LidarScanWidget view;
    // The view's own minimum of 480 x 360 would otherwise hold the widget at that size, and the
    // resize to a single pixel would have no effect.
    view.setMinimumSize(0, 0);
    view.resize(1, 1);
    QCOMPARE(view.size(), QSize(1, 1));
    // One pixel is the least the scale is worked out from, even when the widget has no room left:
    // 1 pixel over the default 12 m gives 1/12. A scale of zero or below would break the way back
    // from screen to world.
    QVERIFY(std::abs(view.pixelsPerMeter() - 1.0 / 12.0) < 1e-12);
    view.setMaximumRange(0.0); // raised to 0.1 m
    QCOMPARE(view.maximumRange, 0.1);
    QVERIFY(std::abs(view.pixelsPerMeter() - 10.0) < 1e-9);
}

// Ten setter calls in one pass of the event loop queue one render; a hidden view queues none.
// A loaded X server may add a paint of its own at any time, so each batch may show one frame more
// than it queued.
void TestLidarScanWidget::oneFramePerEventLoopPass()
{
    // The order matters throughout: renderPending is read straight after a setter, before the
    // event loop has run, and frames are counted only after it has.
    LidarScanWidget view;
    int frames = 0;
    view.setFramePresentedCallback([&] { ++frames; });
    // The view is still hidden, so the request must leave nothing pending.
    view.requestRender();
    QVERIFY(!view.renderPending);

    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Let the frames of showing pass: a loaded machine may deliver them late.
    for (int seen = -1; seen != frames;) {
        // Repeats until a full 300 ms passes without a new frame. Starting from -1 forces at least
        // one such wait, even if no frame has been counted yet.
        seen = frames;
        QTest::qWait(300);
    }
    frames = 0;

    // From here to the last setter nothing returns to the event loop, so the ten calls share one
    // pass. The range goes to 10 and ends at 12 again, and still the batch has to produce its
    // frame.
    view.setMaximumRange(10);
    view.setTriggerZones({}, -1);
    view.setGuideImageObjects({}, -1);
    view.setCurveObjects({}, -1);
    view.setTuioRegion({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
    view.setTuioObject(true, true, false, 1000000);
    view.setTuioPinWarpVisible(false);
    view.setTransformTarget(QRectF(0, 0, 1, 1), QPointF(0.5, 0.5), true);
    view.setTuioOutput(false, QStringLiteral("127.0.0.1"), 3333, false, false);
    view.setMaximumRange(12);
    // The flag is set by the setters themselves; the frame comes later from the event loop.
    QVERIFY(view.renderPending);
    QTRY_VERIFY(frames >= 1);
    // Gives surplus frames time to arrive. Checking right after the first frame would miss renders
    // that the other nine calls had queued.
    QTest::qWait(200);
    QVERIFY2(frames <= 2, qPrintable(QString::number(frames)));
    QVERIFY(!view.renderPending);

    // The next batch gets its own frame.
    int before = frames;
    // Two changes in one batch, counted against the frames seen before, must give one more frame,
    // or two with a paint from the X server.
    view.setMaximumRange(8);
    QVERIFY(view.renderPending);
    view.setMaximumRange(9);
    QTRY_VERIFY(frames > before);
    QTest::qWait(100);
    QVERIFY2(frames - before <= 2, qPrintable(QString::number(frames - before)));
    QVERIFY(!view.renderPending);

    // Hidden before its turn, a request stays pending; the first frame after showing takes
    // it, and requests work again from then on.
    view.setMaximumRange(7);
    QVERIFY(view.renderPending);
    before = frames;
    // Nothing runs between the request and hiding, so the render has had no chance to be carried
    // out and its flag is still set.
    view.hide();
    QTest::qWait(50);
    QVERIFY(view.renderPending);
    QCOMPARE(frames, before);
    // A further change while hidden with a request outstanding. Showing the view must take care of
    // both and clear the flag.
    view.setMaximumRange(6);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!view.renderPending);
    // Lets the frames of showing finish, so that the count started next belongs to the last
    // request alone.
    QTest::qWait(300);
    frames = 0;
    // Guards against a flag that stays stuck after hiding: a new request has to go pending again
    // and lead to a real frame.
    view.setMaximumRange(5);
    QVERIFY(view.renderPending);
    QTRY_VERIFY(frames >= 1);
}

// A sensor that sees the same scene sends the same frame at the processing rate, and the view
// draws none of them: nothing in them is new. A point that moves, or a track, is drawn again.
// As above, a loaded X server may add one paint of its own.
void TestLidarScanWidget::sameSceneDrawsNoFrame()
{
    LidarScanWidget view;
    // With confirmation after one scan the person becomes a track at once, so the still scene
    // includes a drawn track and not just points.
    apply(view, kConfirmAtOnce);
    int frames = 0;
    view.setFramePresentedCallback([&] { ++frames; });
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const LidarSensorOverlay sensor{1, QPointF(0, 0), QStringLiteral("S"), Qt::yellow, false, 0.0, false, false};
    const QList<QPointF> person = objectPoints(QPointF(1, 2));
    // Sends one frame and waits until it has been processed, so that frames never overlap. The
    // per-point lists must be as long as the points. The same points go in twice: first for
    // drawing, last for detection.
    const auto scan = [&](const QList<QPointF> &points) {
        view.setCombinedScanData(points, QList<int>(points.size(), 40), QList<QColor>(points.size(), Qt::green),
                                 QList<double>(points.size(), 3.0), {QPointF(0, 0)}, QList<qint64>(points.size(), 0),
                                 {sensor}, points);
        return waitForJob(view);
    };
    // The track's filters settle on the still person.
    for (int i = 0; i < 40; ++i)
        QVERIFY(scan(person));
    // Frames queued while the track was settling must be drawn before the count is set to zero, or
    // they would be taken for frames of the unchanged scene.
    QTest::qWait(300);
    QCOMPARE(view.confirmedTrackPositions().size(), 1);

    frames = 0;
    // Twenty equal scans, each followed by a wait that lets a queued render run. A view that
    // redrew per scan would show many frames here, where at most one is allowed.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(scan(person));
        QTest::qWait(10);
    }
    QTest::qWait(100);
    QVERIFY2(frames <= 1, qPrintable(QString::number(frames)));

    frames = 0;
    // The person steps 0.05 m to the side, which alone has to bring a frame. Without this check a
    // view that had stopped drawing altogether would pass the part above.
    QVERIFY(scan(objectPoints(QPointF(1.05, 2))));
    QTRY_VERIFY(frames >= 1);
}

void TestLidarScanWidget::setters()
{
    LidarScanWidget view;
    const QList<QPointF> square = {QPointF(-1, 1), QPointF(1, 1), QPointF(1, -1), QPointF(-1, -1)};
    view.setTuioRegion(square);
    QCOMPARE(view.tuioRegion, square);
    // A region needs exactly four corners. Lists of three and of five are ignored, and the region
    // set before stays whole.
    view.setTuioRegion(square.mid(0, 3));
    QCOMPARE(view.tuioRegion, square);
    view.setTuioRegion(square + square.mid(0, 1));
    QCOMPARE(view.tuioRegion, square);

    // Unselecting the region object clears the pin selection, also with the pins hidden.
    view.selectedPins = {0, 4};
    // Going from visible to hidden is a real change here, so the selected pins are dropped along
    // with their display.
    view.setTuioPinWarpVisible(false);
    QVERIFY(view.selectedPins.isEmpty());
    view.selectedPins = {2};
    // The pins are already hidden at this point, so the clearing comes from the object being
    // passed as unselected.
    view.setTuioObject(true, true, false, 1000007);
    QVERIFY(view.selectedPins.isEmpty());
    QCOMPARE(view.tuioObjectId, 1000007);
    view.selectedPins = {3};
    view.activePin = 3;
    // The pins were hidden already, so the setter returns without touching the active pin. The
    // pair of calls below makes a true change from visible to hidden, and that resets it to -1.
    view.setTuioPinWarpVisible(false); // unchanged: nothing happens
    QCOMPARE(view.activePin, 3);
    view.setTuioPinWarpVisible(true);
    view.setTuioPinWarpVisible(false);
    QCOMPARE(view.activePin, -1);

    // Unselecting the curve ends its drawing.
    view.curveEditState.drawing = true;
    view.curveEditState.selectedPoint = 2;
    // As long as a curve is selected, handing over the curve list again must not interrupt a
    // drawing in progress. Only the id -1 resets the edit state, including the selected point 2;
    // the curves themselves stay.
    view.setCurveObjects({rectangleMask(QRectF(0, 0, 1, 1))}, 1000000);
    QVERIFY(view.curveEditState.drawing);
    view.setCurveObjects({rectangleMask(QRectF(0, 0, 1, 1))}, -1);
    QCOMPARE(view.curveEditState, CurveMaskEditState());
    QCOMPARE(view.curveObjects.size(), 1);

    // The host is trimmed of blanks and tabs. The port is kept in 16 bits, so 65536 + 4000 = 69536
    // becomes 4000.
    view.setTuioOutput(true, QStringLiteral("  10.1.2.3\t"), 65536 + 4000, true, false);
    QCOMPARE(view.tuioHost, QStringLiteral("10.1.2.3"));
    QCOMPARE(view.tuioPort, quint16(4000));
    QVERIFY(view.tuioFlipX && !view.tuioFlipY && view.tuioOutputEnabled);
}

void TestLidarScanWidget::transformTargetHeldDuringRotateDrag()
{
    LidarScanWidget view;
    view.setTransformTarget(QRectF(0, 0, 1, 1), QPointF(0.5, 0.5), true);
    // The drag is set up through its fields, without mouse events: mode 1 is the rotate drag, mode
    // 0 the move drag.
    view.gizmoDrag = true;
    view.transformMode = 1;
    // A pivot that moved in mid-rotation would change the angle measured around it. Bounds, pivot
    // and visibility are therefore put aside as pending, and the target in use stays as it was,
    // still visible although the new one is not.
    view.setTransformTarget(QRectF(2, 2, 1, 1), QPointF(2.5, 2.5), false);
    QCOMPARE(view.transformTargetBounds, QRectF(0, 0, 1, 1));
    QVERIFY(view.transformTargetVisible);
    QVERIFY(view.hasPendingTarget);
    QCOMPARE(view.pendingTargetPivot, QPointF(2.5, 2.5));
    // A move drag follows the target at once.
    view.transformMode = 0;
    view.setTransformTarget(QRectF(4, 4, 1, 1), QPointF(4.5, 4.5), true);
    QCOMPARE(view.transformTargetPivot, QPointF(4.5, 4.5));
}

// One selected thing gives its rotation, several or none give 0, and the world-axes flag
// always does.
void TestLidarScanWidget::gizmoRotation()
{
    // The checks build on each other: the same view gains and loses selected things, and the
    // result depends on how many are selected at that moment.
    LidarScanWidget view;
    QCOMPARE(view.gizmoRotationDegrees(), 0.0);
    LidarSensorOverlay sensor;
    sensor.selected = true;
    sensor.rotationDeg = 30;
    view.sensorOverlays = {sensor};
    QCOMPARE(view.gizmoRotationDegrees(), 30.0);

    LidarCurveObject mask = rectangleMask(QRectF(0, 0, 1, 1), false, 1000002);
    mask.rotationDeg = 45;
    view.curveObjects = {mask};
    view.selectedCurveId = 1000002;
    // Sensor and curve are both selected now. Their 30 and 45 degrees are neither mixed nor
    // ranked; the answer is 0 until one of them is unselected.
    QCOMPARE(view.gizmoRotationDegrees(), 0.0);
    view.sensorOverlays[0].selected = false;
    QCOMPARE(view.gizmoRotationDegrees(), 45.0);

    view.selectedCurveId = -1;
    view.tuioObjectSelected = true;
    // The region stores no angle, so it is taken from the edge between its first two corners: (0,
    // 0) to (1, √3) rises at atan2(√3, 1) = 60 degrees.
    view.tuioRegion = {QPointF(0, 0), QPointF(1, std::sqrt(3.0)), QPointF(0, 3), QPointF(-2, 1)};
    QVERIFY(std::abs(view.gizmoRotationDegrees() - 60.0) < 1e-9);
    // Switches to world axes, which must give 0 despite the selected region. The second call
    // switches back, both for the next check and for later tests in this process.
    toggleTransformAxisSpace(nullptr);
    QCOMPARE(view.gizmoRotationDegrees(), 0.0);
    toggleTransformAxisSpace(nullptr);
    // Zone and region are selected together. As the axes are local again, the 0 comes from the
    // count of selected things.
    view.selectedZoneId = 1000001;
    QCOMPARE(view.gizmoRotationDegrees(), 0.0);
}

void TestLidarScanWidget::selectedPinsTarget()
{
    LidarScanWidget view;
    view.tuioPinWarpEnabled = true;
    // Pins 0 and 8 are opposite corners of the 3 x 3 grid, so their box covers the whole default
    // region, from -5 to 5 both ways, with its pivot in the middle.
    view.selectedPins = {0, 8};
    QRectF bounds;
    QPointF pivot;
    QTransform unitToWorld;
    QTransform worldToUnit;
    QVERIFY(view.selectedPinsTransformTarget(&bounds, &pivot, &unitToWorld, &worldToUnit));
    QCOMPARE(bounds, QRectF(-5, -5, 10, 10));
    QCOMPARE(pivot, QPointF(0, 0));
    QPointF unit;
    // World (5, 5) is the region's second corner, so it must map to (1, 0) of the unit square.
    QVERIFY(projectPoint(worldToUnit, QPointF(5, 5), &unit));
    QVERIFY(nearPoint(unit, QPointF(1, 0)));

    // One pin: the box is widened to 0.1 m each way.
    view.selectedPins = {4, 99};
    // Index 99 lies outside the nine pins and is passed over. Pin 4 is the middle one at (0, 0),
    // which alone would give a box without width or height.
    QVERIFY(view.selectedPinsTransformTarget(&bounds, &pivot));
    QVERIFY(nearPoint(bounds.topLeft(), QPointF(-0.05, -0.05)) && nearPoint(bounds.bottomRight(), QPointF(0.05, 0.05)));

    // With no valid pin left there is no target. This call passes no output pointers, so they are
    // optional.
    view.selectedPins = {99};
    QVERIFY(!view.selectedPinsTransformTarget());
    view.selectedPins = {4};
    view.tuioPinWarpVisible = false;
    QVERIFY(!view.selectedPinsTransformTarget());
    view.tuioPinWarpVisible = true;
    // Three of these corners lie on one line, y = 5, so no usable projective mapping between the
    // unit square and the region exists. The pins are made visible again first, so that the
    // refusal comes from the region's shape.
    view.tuioRegion = {QPointF(-5, 5), QPointF(0, 5), QPointF(5, 5), QPointF(5, -5)};
    QVERIFY(!view.selectedPinsTransformTarget());
}

void TestLidarScanWidget::rotateRingRadius()
{
    struct Case {
        QSizeF size;
        double radius;
    };
    // The axis length is 0.28 of the shorter side, at least 44 pixels, and the ring is then held
    // between 48 and 130. For 2000 x 900 that is 0.28 x 900 = 252, cut to 130; for 60 x 40 it is
    // 11.2, which ends at 48.
    const QList<Case> cases = {
        {QSizeF(10, 10), 48.0},     // raised to the smallest ring
        {QSizeF(100, 100), 48.0},   // the 44 px axis, raised
        {QSizeF(400, 300), 84.0},   // the axis length 0.28 x 300
        {QSizeF(60, 40), 48.0},
        {QSizeF(2000, 900), 130.0}, // at most 130
        {QSizeF(500, 500), 130.0},  // 0.28 x 500 capped
    };
    for (const Case &c : cases)
        QVERIFY2(std::abs(gizmoRotateRingRadius(c.size) - c.radius) < 1e-9,
                 qPrintable(QStringLiteral("%1 x %2: %3").arg(c.size.width()).arg(c.size.height())
                                .arg(gizmoRotateRingRadius(c.size))));
}

void TestLidarScanWidget::detectionSettingsClamped()
{
    LidarScanWidget view;
    // Every number lies below its allowed range. Hold frames, adaptive factor, size tolerance and
    // beta may fall to 0; the others stop at a positive floor, such as 1 point per cluster or
    // 0.0001 for the two noises.
    apply(view, {true, 0.0, 0, 0.0, -1, 0, 0.0, 0.0, 0.0, -1.0, -1.0, false, 0.0, -1.0, 0.0});
    const LidarDetectionSettings low = view.detectionSettings;
    QCOMPARE(low.clusterDistance, 0.01);
    QCOMPARE(low.clusterMinimumPoints, 1);
    QCOMPARE(low.matchDistance, 0.01);
    QCOMPARE(low.holdFrames, 0);
    QCOMPARE(low.confirmationScans, 1);
    QCOMPARE(low.processNoise, 0.0001);
    QCOMPARE(low.measurementNoise, 0.0001);
    QCOMPARE(low.maximumSpeed, 0.01);
    QCOMPARE(low.adaptiveFactor, 0.0);
    QCOMPARE(low.sizeTolerance, 0.0);
    QCOMPARE(low.minimumCutoff, 0.01);
    QCOMPARE(low.beta, 0.0);
    QCOMPARE(low.derivativeCutoff, 0.01);
    QVERIFY(!low.oneEuroEnabled);

    // The same fields from above. The limits differ widely, from 2 m for the cluster distance to
    // 1000 points, so each field is checked by itself.
    apply(view, {true, 9.0, 5000, 99.0, 900, 99, 99.0, 99.0, 999.0, 99.0, 99.0, true, 999.0, 999.0, 999.0});
    const LidarDetectionSettings high = view.detectionSettings;
    QCOMPARE(high.clusterDistance, 2.0);
    QCOMPARE(high.clusterMinimumPoints, 1000);
    QCOMPARE(high.matchDistance, 10.0);
    QCOMPARE(high.holdFrames, 300);
    QCOMPARE(high.confirmationScans, 30);
    QCOMPARE(high.processNoise, 10.0);
    QCOMPARE(high.measurementNoise, 10.0);
    QCOMPARE(high.maximumSpeed, 100.0);
    QCOMPARE(high.adaptiveFactor, 10.0);
    QCOMPARE(high.sizeTolerance, 10.0);
    QCOMPARE(high.minimumCutoff, 100.0);
    QCOMPARE(high.beta, 100.0);
    QCOMPARE(high.derivativeCutoff, 100.0);
}

// Disabling detection empties the tracks, also of a pass under way; enabled again, tracking
// starts from nothing with ids after every id handed out so far.
void TestLidarScanWidget::disablingDetectionDropsTheRunningJob()
{
    LidarScanWidget view;
    apply(view, kConfirmAtOnce);
    // Only the last list, the detection points, is filled. Tracking must work from it alone,
    // without points to draw or sensors.
    view.setCombinedScanData({}, {}, {}, {}, {}, {}, {}, objectPoints(QPointF(1, 1)));
    QVERIFY(waitForJob(view));
    QCOMPARE(view.confirmedTrackPositions().size(), 1);
    QCOMPARE(view.confirmedTrackPositions()[0].trackId, 1);

    view.setCombinedScanData({}, {}, {}, {}, {}, {}, {}, objectPoints(QPointF(1, 1)) + objectPoints(QPointF(-3, 0)));
    // The pass is still out because the event loop has not run since the frame was handed over.
    // This makes sure that detection is switched off in the middle of a pass.
    QVERIFY(!view.processingIdle());
    DetectionValues off = kConfirmAtOnce;
    off.enabled = false;
    apply(view, off);
    // The tracks are gone as soon as the setter returns. After the wait they must still be gone,
    // as the old pass's two objects may not be taken over when its result arrives.
    QVERIFY(view.tracks.isEmpty());
    QVERIFY(waitForJob(view));
    QVERIFY(view.tracks.isEmpty());
    QVERIFY(view.confirmedTrackPositions().isEmpty());

    // A frame while disabled asks for no tracking.
    view.setCombinedScanData({}, {}, {}, {}, {}, {}, {}, objectPoints(QPointF(1, 1)));
    QVERIFY(view.processingIdle());
    QVERIFY(view.tracks.isEmpty());

    // No new frame follows, so enabling must itself start a pass over the points last received,
    // the object at (1, 1) sent while detection was off.
    apply(view, kConfirmAtOnce);
    QVERIFY(waitForJob(view));
    const QList<TrackPosition> positions = view.confirmedTrackPositions();
    QCOMPARE(positions.size(), 1);
    // Id 1 went to the first track. The count goes on across the break, so the same object comes
    // back under a higher id.
    QVERIFY(positions[0].trackId > 1);
    QVERIFY(nearPoint(positions[0].position, QPointF(1, 1), 1e-9));
}

void TestLidarScanWidget::simulatedPointFormsOneCluster()
{
    LidarScanWidget view;
    DetectionValues values = kConfirmAtOnce;
    // Seven points are now needed for an object, the same number that each simulated point is
    // turned into below.
    values.minimumPoints = 7;
    apply(view, values);
    QVERIFY(waitForJob(view));
    // The real point stays first and seven points follow it, 8 in all. They lie on a circle of 2
    // mm around (2, -1), close enough together to form one cluster.
    const QList<QPointF> input = withSimulatedObjects({QPointF(-4, 0)}, {QPointF(2, -1)}, 7);
    QCOMPARE(input.size(), 1 + 7);
    for (qsizetype i = 1; i < input.size(); ++i)
        QVERIFY(std::abs(std::hypot(input[i].x() - 2, input[i].y() + 1) - 0.002) < 1e-12);
    view.simulatedPoints = {QPointF(2, -1)};
    // The single real point at (-4, 0) falls short of seven and makes no track, so the one
    // position found must come from the simulated point. Its tolerance of 3 mm is just wider than
    // the circle.
    view.setCombinedScanData({}, {}, {}, {}, {}, {}, {}, {QPointF(-4, 0)});
    QVERIFY(waitForJob(view));
    const QList<TrackPosition> positions = view.confirmedTrackPositions();
    QCOMPARE(positions.size(), 1);
    QVERIFY(nearPoint(positions[0].position, QPointF(2, -1), 0.003));
}

void TestLidarScanWidget::overlayChangeDetection()
{
    LidarScanWidget view;
    DetectionValues off = kConfirmAtOnce;
    // Detection is off so that no tracks are drawn. With tracks the overlay could become dirty for
    // reasons other than the markers tested here.
    off.enabled = false;
    apply(view, off);
    LidarSensorOverlay marker;
    marker.id = 1;
    marker.position = QPointF(1, 2);
    marker.label = QStringLiteral("S");
    marker.colour = Qt::red;

    view.setCombinedScanData({QPointF(1, 1)}, {5}, {Qt::red}, {3.0}, {}, {}, {marker}, {});
    QVERIFY(view.overlayDirty);
    QCOMPARE(view.sensorOverlays.size(), 1);
    QCOMPARE(view.displayPoints, QList<QPointF>{QPointF(1, 1)});
    QVERIFY(view.pointLayerDirty);

    // Same markers, no detection, no detection points: the overlay stays as it was while the
    // points move.
    double x = 2.0;
    // Clears both flags, then sends a frame whose point has moved 0.1 m, so the point layer must
    // turn dirty on each call. True means that the overlay was left alone; it turns dirty only if
    // the marker differs from the last one sent.
    const auto same = [&](const LidarSensorOverlay &m) {
        view.overlayDirty = false;
        view.pointLayerDirty = false;
        x += 0.1;
        view.setCombinedScanData({QPointF(x, 2)}, {5}, {Qt::red}, {3.0}, {}, {}, {m}, {});
        return view.pointLayerDirty && !view.overlayDirty;
    };
    QVERIFY(same(marker));
    LidarSensorOverlay nudged = marker;
    // A shift of 1e-14 m is rounding noise and counts as the same position, while 0.01 m below
    // counts as a move.
    nudged.position += QPointF(1e-14, 0);
    QVERIFY(same(nudged));
    LidarSensorOverlay moved = marker;
    moved.position += QPointF(0.01, 0);
    QVERIFY(!same(moved));
    // Each marker starts from the one sent before it, so a single field differs per step:
    // position, then rotation, then selection. Starting again from the first marker would let the
    // position hide a missed rotation.
    LidarSensorOverlay turned = moved;
    turned.rotationDeg = 90;
    QVERIFY(!same(turned));
    LidarSensorOverlay picked = turned;
    picked.selected = true;
    QVERIFY(!same(picked));
}

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestLidarScanWidget)
#include "tst_lidarscanwidget.moc"
