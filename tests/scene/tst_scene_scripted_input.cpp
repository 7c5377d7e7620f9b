// Scripted navigation and gizmo drags of the 3D view, as tutorial runs feed them: each mode
// lands where the same mouse drag or wheel lands, orbit does nothing in the orthographic
// views, the dolly ignores equal right and down, the drag of a gizmo handle starts where it
// should, is clamped to 1..240 steps, makes one undo step (none when nothing changed),
// refuses without a visible selection and leaves the interaction state of a release; a view
// closed during a pause ends the operation.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "tests/scene/scene_edit_helpers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

using namespace scene_edit;

namespace {

// One plane at the origin, selected, gizmo in world space.
void onePlane(SceneProbe &view)
{
    frontView(view);
    view.append(solidPlane(QStringLiteral("A"), 0.0f));
    // Index 0 is the plane just appended, so the helper expects a view that has no objects yet.
    view.selectObject(0);
    view.setTransformSpace(1);
}

// The camera values that navigation may change, copied out so that a pose can outlive further
// drags or be compared between two views.
struct CameraPose {
    float yaw, pitch, focus;
    Vector3 target;
};

// The initialiser follows the member order of CameraPose; since three of the members are floats,
// swapping two of them would still compile.
CameraPose poseOf(const SceneProbe &view)
{
    return {view.yaw(), view.pitch(), view.focus(), view.target()};
}

// QVERIFY returns from this function only. A mismatch is recorded as a failure, but the calling
// test goes on with its next line.
void comparePoses(const CameraPose &a, const CameraPose &b)
{
    QVERIFY2(scene_test::near(a.yaw, b.yaw, 1e-5f), qPrintable(QStringLiteral("yaw %1 %2").arg(a.yaw).arg(b.yaw)));
    QVERIFY2(scene_test::near(a.pitch, b.pitch, 1e-5f),
             qPrintable(QStringLiteral("pitch %1 %2").arg(a.pitch).arg(b.pitch)));
    QVERIFY2(scene_test::near(a.focus, b.focus, 1e-5f),
             qPrintable(QStringLiteral("focus %1 %2").arg(a.focus).arg(b.focus)));
    QVERIFY(samePoint(a.target, b.target, 1e-5f));
}

} // namespace

// Holds no fields. Where a test has a mouse counterpart it uses two probes with the same setup,
// feeds one through the scripted call and the other with real events, and compares the results.
class TestSceneScriptedInput : public QObject {
    Q_OBJECT
public:
    // Runs before Qt Test creates the application object, as the preparation has to.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void dragMatchesTheMouse_data();
    void dragMatchesTheMouse();
    void orbitInOrthographicViewsOnlyWaits();
    void orbitLeavesTheProjectorView();
    void dollyDirections_data();
    void dollyDirections();
    void wheelMatchesTheMouseWheel_data();
    void wheelMatchesTheMouseWheel();
    void gizmoHandleNames_data();
    void gizmoHandleNames();
    void axisDragMovesAlongTheAxisAsTheMouseDoes();
    void dragStepCounts_data();
    void dragStepCounts();
    void dragIsOneUndoStep();
    void dragRefusesWithoutAVisibleSelection();
    void dragTurnsTheToolOnAndReleases();
    void viewClosedDuringAPause();
};

void TestSceneScriptedInput::dragMatchesTheMouse_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("button"); // the Alt drag that does the same with the mouse
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<int>("steps");
    // The deltas are chosen to divide evenly: 120 and -60 over 6 steps are 20 and -10 pixels each,
    // so rounding cannot separate the two paths.
    QTest::newRow("orbit") << QStringLiteral("orbit") << int(Qt::LeftButton) << QPoint(120, -60) << 6;
    QTest::newRow("unknown mode orbits") << QStringLiteral("spin") << int(Qt::LeftButton) << QPoint(-30, 90) << 3;
    // The blanks and the capital letter belong to the test: the mode name is trimmed and compared
    // without regard to case.
    QTest::newRow("pan, mixed case") << QStringLiteral(" Pan ") << int(Qt::MiddleButton) << QPoint(80, 40) << 4;
    QTest::newRow("dolly") << QStringLiteral("dolly") << int(Qt::RightButton) << QPoint(60, -30) << 3;
}

void TestSceneScriptedInput::dragMatchesTheMouse()
{
    QFETCH(QString, mode);
    QFETCH(int, button);
    QFETCH(QPoint, delta);
    QFETCH(int, steps);
    SceneProbe scripted, mouse;
    for (SceneProbe *view : {&scripted, &mouse}) {
        frontView(*view);
        // Both cameras start from the same turned pose, so a pan has to follow the camera's own
        // axes and not happen to agree with the world's.
        view->setOrbit(0.3f, 0.2f);
    }
    QVERIFY(scripted.dragViewport(mode, delta, steps, 0));

    // The deltas divide by the steps, so the mouse takes the same whole-pixel path.
    const QPoint start(500, 500);
    const auto b = Qt::MouseButton(button);
    press(mouse, start, Qt::AltModifier, b);
    // Each position is computed from the start and not from the previous one, so no rounding error
    // adds up along the way.
    for (int i = 1; i <= steps; ++i)
        moveTo(mouse, start + delta * i / steps, Qt::AltModifier, b);
    release(mouse, start + delta, Qt::AltModifier, b);

    comparePoses(poseOf(scripted), poseOf(mouse));
    QVERIFY(!scene_test::near(scripted.yaw(), 0.2f) || !scene_test::near(scripted.focus(), 4.0f)
            || !samePoint(scripted.target(), Vector3{}));
    // Moving the camera is not an edit, so it leaves nothing to undo, unlike a drag of the gizmo.
    QCOMPARE(scripted.undoCount(), 0);
}

void TestSceneScriptedInput::orbitInOrthographicViewsOnlyWaits()
{
    SceneProbe view;
    frontView(view);
    view.setCameraViewMode(D3D11SceneWidget::Front);
    // Taken after the switch to the front view, because the switch itself may move the camera.
    const CameraPose before = poseOf(view);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(view.dragViewport(QStringLiteral("orbit"), QPoint(200, 100), 10, 150));
    // The call still takes its 150 ms although nothing moves, so a script keeps its timing
    // whichever view is active.
    QVERIFY(clock.elapsed() >= 150);
    comparePoses(poseOf(view), before);
    // The orbit must not leave the orthographic view on its own either.
    QCOMPARE(view.cameraViewMode(), D3D11SceneWidget::Front);
}

void TestSceneScriptedInput::orbitLeavesTheProjectorView()
{
    SceneProbe view;
    frontView(view);
    view.append(scene_test::ofKind(3, QStringLiteral("Projector"), 0.0f));
    QVERIFY(view.enterProjectorView(0));
    QVERIFY(view.lookingThrough());
    // Read after entering, since looking through the projector may set its own yaw; the change is
    // measured from there.
    const float yaw = view.yaw();
    QVERIFY(view.dragViewport(QStringLiteral("orbit"), QPoint(50, 0), 5, 0));
    QVERIFY(!view.lookingThrough());
    // An orbit turns by 0.01 per pixel, so 50 pixels to the right add 0.5. It continues from the
    // projector's view instead of jumping back to an earlier pose.
    QVERIFY(scene_test::near(view.yaw(), yaw + 0.5f, 1e-5f));
}

void TestSceneScriptedInput::dollyDirections_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<int>("direction"); // of the focus distance: -1 in, 0 none, 1 out
    // The rows fit horizontal minus vertical motion as the measure: (80, 0) and (0, -80) both give
    // 80 and go in, (-80, 0) gives -80 and goes out, and equal parts cancel to 0.
    QTest::newRow("right dollies in") << QPoint(80, 0) << -1;
    QTest::newRow("up dollies in") << QPoint(0, -80) << -1;
    QTest::newRow("left dollies out") << QPoint(-80, 0) << 1;
    QTest::newRow("equal right and down") << QPoint(70, 70) << 0;
    QTest::newRow("equal left and up") << QPoint(-33, -33) << 0;
}

void TestSceneScriptedInput::dollyDirections()
{
    QFETCH(QPoint, delta);
    QFETCH(int, direction);
    SceneProbe view;
    frontView(view);
    const CameraPose before = poseOf(view);
    // Seven steps divide 70 evenly but not 33, so equal parts have to cancel for fractional steps
    // as well.
    QVERIFY(view.dragViewport(QStringLiteral("dolly"), delta, 7, 0));
    // Multiplying by the direction below turns the expected change positive both ways: moving in
    // gives a negative change times -1.
    const float change = view.focus() - before.focus;
    if (direction == 0)
        comparePoses(poseOf(view), before);
    else
        QVERIFY2(change * float(direction) > 0.01f, qPrintable(QString::number(change)));
}

void TestSceneScriptedInput::wheelMatchesTheMouseWheel_data()
{
    QTest::addColumn<int>("notches");
    QTest::addColumn<int>("steps");
    QTest::newRow("6 in 36 steps") << 6 << 36;
    QTest::newRow("-6 out") << -6 << 36;
    QTest::newRow("more notches than steps") << 5 << 2;  // 2 then 3 notches at once
    // Zero steps are raised to one, so all three notches arrive in a single event.
    QTest::newRow("no steps is one") << -3 << 0;        // 3 at once
    QTest::newRow("steps above 240") << 4 << 1000;
}

void TestSceneScriptedInput::wheelMatchesTheMouseWheel()
{
    QFETCH(int, notches);
    QFETCH(int, steps);
    SceneProbe scripted, mouse;
    frontView(scripted);
    frontView(mouse);
    QVERIFY(scripted.wheelViewport(notches, steps, 0));

    // The same limits as the scripted call: 1000 steps become 240, and 4 notches then fall due at
    // steps 30, 90, 150 and 210.
    const int count = std::clamp(steps, 1, 240);
    int previous = 0;
    for (int i = 1; i <= count; ++i) {
        // Computed from the total each time, so the last step lands exactly on the requested
        // notches. lround takes halves away from zero: 5 notches in 2 steps reach 3 first and then
        // 5.
        const int reached = int(std::lround(double(i) * notches / count));
        // A step that completes no further notch sends no event. With 6 notches in 36 steps only
        // every sixth step, beginning with the third, sends one.
        if (reached == previous)
            continue;
        // One notch of a mouse wheel is 120 units of angle delta in Qt; several notches at once
        // travel in one event as a multiple.
        const QPoint angle(0, 120 * (reached - previous));
        QWheelEvent event(QPointF(500, 500), QPointF(mouse.mapToGlobal(QPoint(500, 500))), QPoint(), angle,
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&mouse, &event);
        previous = reached;
    }
    comparePoses(poseOf(scripted), poseOf(mouse));
    // A positive count brings the camera closer. Checking the direction also rules out that both
    // views agree merely because neither reacted.
    QVERIFY(notches > 0 ? scripted.focus() < 4.0f : scripted.focus() > 4.0f);
}

void TestSceneScriptedInput::gizmoHandleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    // The function itself is case-sensitive and knows one order of letters: "X", "zx" and the
    // empty name all fall back to 7, the centre.
    const std::pair<const char *, int> rows[] = {{"x", 1},  {"xaxis", 1}, {"y", 2},      {"yaxis", 2},
                                                 {"z", 3},  {"zaxis", 3}, {"xy", 4},     {"yz", 5},
                                                 {"xz", 6}, {"screen", 8}, {"ring", 8},  {"center", 7},
                                                 {"", 7},   {"X", 7},      {"zx", 7}};
    // The row with the empty name is labelled separately so that it can be told apart in the test
    // output.
    for (const auto &[name, id] : rows)
        QTest::newRow(*name ? name : "empty") << QString::fromLatin1(name) << id;
}

void TestSceneScriptedInput::gizmoHandleNames()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    QCOMPARE(D3D11SceneWidget::gizmoHandleFromName(name), id);
}

void TestSceneScriptedInput::axisDragMovesAlongTheAxisAsTheMouseDoes()
{
    SceneProbe scripted, mouse;
    onePlane(scripted);
    onePlane(mouse);
    // The handle text is trimmed and lowered here; the start is 120 px right of the origin.
    QVERIFY(scripted.dragSelectedTransform(D3D11SceneWidget::Translate, QStringLiteral(" XAxis "), QPoint(100, 0), 4,
                                           0));
    const QPoint origin = pixel(mouse, mouse.gizmoOrigin());
    // Far enough from the origin to be on the x handle, clear of the handles around the centre.
    const QPoint start = origin + QPoint(120, 0);
    mouse.setTransformMode(D3D11SceneWidget::Translate);
    // Confirms that the press will grab handle 1. Without this a miss would start some other drag
    // and the comparison would fail for an unclear reason.
    QCOMPARE(mouse.pickGizmoHandle(start), 1);
    press(mouse, start);
    // Four moves of 25 pixels, the same path as the scripted 100 pixels in 4 steps.
    for (int i = 1; i <= 4; ++i)
        moveTo(mouse, start + QPoint(25 * i, 0));
    release(mouse, start + QPoint(100, 0));

    const GuideObject &a = scripted.object(0);
    QVERIFY2(a.positionX > 0.1f, qPrintable(QString::number(a.positionX)));
    QVERIFY(scene_test::near(a.positionX, mouse.object(0).positionX, 1e-5f));
    // Compared with exactly 0, since a drag along one axis must not write even rounding noise into
    // the others.
    QCOMPARE(a.positionY, 0.0f);
    QCOMPARE(a.positionZ, 0.0f);

    // The y axis handle along a sideways drag moves nothing: it follows the handle, not the path.
    SceneProbe sideways;
    onePlane(sideways);
    QVERIFY(sideways.dragSelectedTransform(D3D11SceneWidget::Translate, QStringLiteral("y"), QPoint(100, 0), 4, 0));
    QVERIFY(scene_test::near(sideways.object(0).positionX, 0.0f, 1e-6f));
}

void TestSceneScriptedInput::dragStepCounts_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("moves"); // gizmo drag steps with a non-zero delta
    // Counts below 1 become one step, which then covers the whole 100 pixels in a single move.
    QTest::newRow("0 steps is one") << 0 << 100 << 1;
    QTest::newRow("negative is one") << -5 << 100 << 1;
    QTest::newRow("60 steps") << 60 << 120 << 60;
    // 480 pixels over the clamped 240 steps leave 2 pixels per step, so every step moves and the
    // number of reports shows the clamp.
    QTest::newRow("1000 steps is 240") << 1000 << 480 << 240;
    // Half a pixel per step, rounded to whole pixels, changes the position in only 5 of the 10
    // steps.
    QTest::newRow("steps without a pixel of motion skip the move") << 10 << 5 << 5;
}

void TestSceneScriptedInput::dragStepCounts()
{
    QFETCH(int, steps);
    QFETCH(int, dx);
    QFETCH(int, moves);
    SceneProbe view;
    onePlane(view);
    view.setTransformMode(D3D11SceneWidget::Translate);
    int reports = 0;
    view.setTransformStateChangedCallback([&reports](const D3D11SceneWidget::TransformState &) { ++reports; });
    // Reset after registering, so that a report made on registration would not be counted.
    reports = 0;
    QVERIFY(view.dragSelectedTransform(D3D11SceneWidget::Translate, QStringLiteral("x"), QPoint(dx, 0), steps, 0));
    // For 5 pixels in 10 steps that makes 6 reports. The release reports once however many moves
    // there were.
    QCOMPARE(reports, moves + 1); // and the release's report
    QVERIFY(view.object(0).positionX > 0.0f);
}

void TestSceneScriptedInput::dragIsOneUndoStep()
{
    SceneProbe view;
    onePlane(view);
    // A drag without motion succeeds, but as the plane ends where it began, no undo step is kept.
    QVERIFY(view.dragSelectedTransform(D3D11SceneWidget::Translate, QStringLiteral("x"), QPoint(0, 0), 5, 0));
    QCOMPARE(view.undoCount(), 0);

    QVERIFY(view.redo() == false);
    // The y of the delta is negative because pixels count downwards; dragging up raises positionY.
    // All 12 steps must collapse into one undo step.
    QVERIFY(view.dragSelectedTransform(D3D11SceneWidget::Translate, QStringLiteral("xy"), QPoint(60, -40), 12, 0));
    const float x = view.object(0).positionX, y = view.object(0).positionY;
    QVERIFY(x > 0.05f && y > 0.05f);
    QCOMPARE(view.undoCount(), 1);
    QVERIFY(view.undo());
    // Undo restores the stored value, so the position is exactly 0 again and not merely close to
    // it.
    QCOMPARE(view.object(0).positionX, 0.0f);
    QCOMPARE(view.object(0).positionY, 0.0f);
    QCOMPARE(view.redoCount(), 1);

    // A new drag clears what could be redone.
    QVERIFY(view.dragSelectedTransform(D3D11SceneWidget::Scale, QStringLiteral("center"), QPoint(40, 0), 4, 0));
    // The undone step has gone from the undo stack, so the scale drag is the only one on it.
    QCOMPARE(view.undoCount(), 1);
    QCOMPARE(view.redoCount(), 0);
    // Accepts either field, as the test only needs to know that the drag really scaled something.
    QVERIFY(view.object(0).uniformScale != 1.0f || view.object(0).scaleX != 1.0f);
}

void TestSceneScriptedInput::dragRefusesWithoutAVisibleSelection()
{
    // The plane exists but is not selected, so there is nothing for the gizmo to act on and the
    // call returns false.
    SceneProbe none;
    frontView(none);
    none.append(solidPlane(QStringLiteral("A"), 0.0f));
    QVERIFY(!none.dragSelectedTransform(D3D11SceneWidget::Translate, QStringLiteral("x"), QPoint(50, 0), 2, 0));

    SceneProbe hidden;
    onePlane(hidden);
    hidden.setSelectedObjectsVisible(false);
    // Asks for Rotate while the view is in Translate, so a mode changed before the refusal would
    // be noticed.
    QVERIFY(!hidden.dragSelectedTransform(D3D11SceneWidget::Rotate, QStringLiteral("x"), QPoint(50, 0), 2, 0));
    QCOMPARE(hidden.transformMode(), D3D11SceneWidget::Translate); // refused before the mode
    QCOMPARE(hidden.object(0).positionX, 0.0f);
    QCOMPARE(hidden.object(0).rotationX, 0.0f);
}

void TestSceneScriptedInput::dragTurnsTheToolOnAndReleases()
{
    SceneProbe view;
    onePlane(view);
    view.setTransformEnabled(false);
    QList<bool> enabled;
    view.setTransformEnabledChangedCallback([&enabled](bool on) { enabled << on; });
    // Cleared after registering, so only calls made by the drag itself remain.
    enabled.clear();
    QVERIFY(view.dragSelectedTransform(D3D11SceneWidget::Rotate, QStringLiteral("ring"), QPoint(0, 80), 8, 0));
    // Exactly one notification: the tool is switched on once and stays on after the drag.
    QCOMPARE(enabled, QList<bool>{true});
    QVERIFY(view.isTransformEnabled());
    QCOMPARE(view.transformMode(), D3D11SceneWidget::Rotate);
    // The pointer mode and the active handle are back at 0, as after a mouse release. A value left
    // behind would make the next mouse move continue the drag.
    QCOMPARE(view.pointerMode(), 0);
    QCOMPARE(view.gizmoHandle(), 0);
    QCOMPARE(view.cursor().shape(), Qt::OpenHandCursor);
    QCOMPARE(view.undoCount(), 1); // the screen ring turned the plane
}

void TestSceneScriptedInput::viewClosedDuringAPause()
{
    // One round for each of the three scripted calls, as each has a pause of its own that must
    // survive the view's deletion.
    for (int which = 0; which < 3; ++which) {
        // Allocated on the heap because the timer deletes it in the middle of the call; a local
        // object would be destroyed a second time at the end of its scope.
        auto *view = new SceneProbe;
        onePlane(*view);
        QPointer<SceneProbe> alive(view);
        // Fires from the event loop that the call keeps running while it pauses. At 40 ms, with
        // 2000 ms asked for, the operation is still under way.
        QTimer::singleShot(40, [view] { delete view; });
        // Starts as true so that the false checked below can only come from the call.
        bool result = true;
        if (which == 0)
            result = view->dragViewport(QStringLiteral("orbit"), QPoint(100, 0), 20, 2000);
        else if (which == 1)
            result = view->wheelViewport(6, 20, 2000);
        else
            result = view->dragSelectedTransform(D3D11SceneWidget::Translate, QStringLiteral("x"), QPoint(100, 0), 20,
                                                 2000);
        // The call has to notice that its view is gone and return false without touching a member
        // again. The QPointer confirms that the deletion really happened during the call.
        QVERIFY(!result);
        QVERIFY(alive.isNull());
    }
}

// Supplies main() with a widget-capable application, which the probes need as they are real
// widgets.
QTEST_MAIN(TestSceneScriptedInput)
#include "tst_scene_scripted_input.moc"
