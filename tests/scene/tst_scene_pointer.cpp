// The 3D view under the mouse: click, Ctrl and Shift selection, the start-drag distance and
// the rubber band, orbit, pan and zoom with Alt, gizmo handles grabbed and dragged (rings,
// end-on axes, free rotation with its Shift steps, the scale limit, comment cards, object
// snapping and its break-away, distance ends snapped to corners), and one undo step per drag.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "tests/scene/scene_edit_helpers.h"

using namespace scene_edit;

namespace {

// Three planes side by side; centres at x = -1.5, 0 and 1.5 m.
void threePlanes(SceneProbe &view)
{
    frontView(view);
    for (int i = 0; i < 3; ++i)
        view.append(solidPlane(QStringLiteral("P%1").arg(i), -1.5f + 1.5f * float(i)));
}

QPoint centreOf(SceneProbe &view, int index)
{
    const GuideObject &o = view.object(index);
    return pixel(view, {o.positionX, o.positionY, o.positionZ});
}

// One plane at the origin, selected, with the gizmo in that mode and world space.
void onePlane(SceneProbe &view, D3D11SceneWidget::TransformMode mode, int space = 1)
{
    frontView(view);
    view.append(solidPlane(QStringLiteral("A"), 0.0f));
    view.selectObject(0);
    view.setTransformSpace(space);
    view.setTransformMode(mode);
}

std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Drags the left button from a to b in steps, with the modifiers held throughout.
void drag(SceneProbe &view, QPoint from, QPoint to, int steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    press(view, from, modifiers);
    for (int i = 1; i <= steps; ++i)
        moveTo(view, from + (to - from) * i / steps, modifiers);
    release(view, to, modifiers);
}

} // namespace

class TestScenePointer : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void clickSelection();
    void startDragDistance();
    void shiftRubberBandKeepsTheCurrentObject();
    void orbitPanAndZoom();
    void ringsAndTies();
    void endOnAxisMovesNothing();
    void freeRotationAndShiftSteps();
    void scaleLimits();
    void commentCardScaleLimits();
    void moveSnapAndBreakAway();
    void distanceEndSnapsToACorner();
    void scriptedDistanceEndDrags();
    void oneUndoStepPerDrag();
    void multiSelectionRotatesAboutItsPivot();
};

void TestScenePointer::clickSelection()
{
    SceneProbe view;
    threePlanes(view);
    click(view, centreOf(view, 1));
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{1});
    click(view, centreOf(view, 2), Qt::ControlModifier);
    QCOMPARE(sorted(view.selectedObjectIndices()), (std::vector<int>{1, 2}));
    QCOMPARE(view.currentObjectIndex(), 2);
    // Ctrl on a selected current object takes it out; the last remaining becomes current.
    click(view, centreOf(view, 2), Qt::ControlModifier);
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{1});
    QCOMPARE(view.currentObjectIndex(), 1);
    // Shift on an object replaces the selection.
    click(view, centreOf(view, 0), Qt::ShiftModifier);
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{0});
    // Empty space: with Ctrl or Shift the selection stays, without it goes.
    const QPoint empty(500, 50);
    click(view, empty, Qt::ControlModifier);
    click(view, empty, Qt::ShiftModifier);
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{0});
    click(view, empty);
    QVERIFY(view.selectedObjectIndices().empty());
    QCOMPARE(view.currentObjectIndex(), -1);
    QCOMPARE(view.pointerMode(), 0);
    QCOMPARE(view.cursor().shape(), Qt::OpenHandCursor);
}

void TestScenePointer::startDragDistance()
{
    SceneProbe view;
    threePlanes(view);
    const int distance = std::max(1, QApplication::startDragDistance());
    const QPoint start = centreOf(view, 1);
    press(view, start);
    moveTo(view, start + QPoint(distance - 1, 0));
    QVERIFY(!view.rubberBand());
    release(view, start + QPoint(distance - 1, 0));
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{1}); // still a click

    // Reaching the distance starts a band and forgets the pressed object: a band inside
    // the empty space above the planes selects nothing.
    const QPoint empty(480, 40);
    press(view, centreOf(view, 0));
    moveTo(view, centreOf(view, 0) + QPoint(0, -distance));
    QVERIFY(view.rubberBand());
    QCOMPARE(view.cursor().shape(), Qt::CrossCursor);
    release(view, centreOf(view, 0) + QPoint(0, -distance));
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{0}); // the band touches plane 0 itself
    drag(view, empty, empty + QPoint(40, 20), 4);
    QVERIFY(view.selectedObjectIndices().empty());
}

void TestScenePointer::shiftRubberBandKeepsTheCurrentObject()
{
    SceneProbe view;
    threePlanes(view);
    view.selectObject(2);
    const QPoint empty(480, 40);
    drag(view, empty, empty + QPoint(40, 20), 4, Qt::ShiftModifier);
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{2});
    QCOMPARE(view.currentObjectIndex(), 2);
    // A band over part of plane 0 adds it and makes it current.
    const QPoint corner = pixel(view, {-1.0f, 0.5f, 0.0f});
    drag(view, corner + QPoint(-20, -30), corner + QPoint(-10, -5) + QPoint(0, 20), 4, Qt::ShiftModifier);
    QCOMPARE(view.selectedObjectIndices(), (std::vector<int>{2, 0}));
    QCOMPARE(view.currentObjectIndex(), 0);
}

void TestScenePointer::orbitPanAndZoom()
{
    SceneProbe view;
    frontView(view);
    const QPoint start(500, 500);
    drag(view, start, start + QPoint(100, 40), 5, Qt::AltModifier);
    QVERIFY(scene_test::near(view.yaw(), 1.0f, 1e-5f));
    QVERIFY(scene_test::near(view.pitch(), 0.4f, 1e-5f));
    QCOMPARE(view.undoCount(), 0);

    view.setCameraViewMode(D3D11SceneWidget::Top);
    const float topYaw = view.yaw(), topPitch = view.pitch();
    drag(view, start, start + QPoint(100, 40), 5, Qt::AltModifier);
    QCOMPARE(view.yaw(), topYaw);
    QCOMPARE(view.pitch(), topPitch);

    // Right with Alt: 100 px right zooms by 0.9975^100, and so does 100 px up.
    for (const QPoint travel : {QPoint(100, 0), QPoint(0, -100)}) {
        SceneProbe zoomed, expected;
        frontView(zoomed);
        frontView(expected);
        expected.zoomCamera(std::pow(0.9975f, 100.0f));
        mouse(zoomed, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton, Qt::AltModifier);
        QCOMPARE(zoomed.cursor().shape(), Qt::SizeVerCursor);
        moveTo(zoomed, start + travel, Qt::AltModifier, Qt::RightButton);
        mouse(zoomed, QEvent::MouseButtonRelease, start + travel, Qt::RightButton, Qt::NoButton, Qt::AltModifier);
        QVERIFY(scene_test::near(zoomed.focus(), expected.focus(), 1e-5f));
    }

    // Middle with Alt pans the target; the pointer held stops the render timer meanwhile.
    SceneProbe panned;
    frontView(panned);
    mouse(panned, QEvent::MouseButtonPress, start, Qt::MiddleButton, Qt::MiddleButton, Qt::AltModifier);
    QCOMPARE(panned.pointerMode(), 2);
    moveTo(panned, start + QPoint(50, 0), Qt::AltModifier, Qt::MiddleButton);
    mouse(panned, QEvent::MouseButtonRelease, start, Qt::MiddleButton, Qt::NoButton, Qt::AltModifier);
    QVERIFY(std::fabs(panned.target().x) > 0.01f);
    QCOMPARE(panned.pointerMode(), 0);
}

void TestScenePointer::ringsAndTies()
{
    SceneProbe view;
    onePlane(view, D3D11SceneWidget::Rotate);
    // Seen from the front the X ring is the vertical line and the Y ring the horizontal one
    // through the centre: a pixel as near to both grabs X.
    const QPoint tie(506, 506);
    QCOMPARE(view.pickGizmoHandle(tie), 1);
    QCOMPARE(view.pickGizmoHandle(QPoint(560, 502)), 2);
    press(view, tie);
    QCOMPARE(view.gizmoHandle(), 1);
    QCOMPARE(view.pointerMode(), 4);
    QCOMPARE(view.cursor().shape(), Qt::SizeAllCursor);
    release(view, tie);
    QCOMPARE(view.gizmoHandle(), 0);
    // The transform tool off: no gizmo.
    view.setTransformEnabled(false);
    QCOMPARE(view.pickGizmoHandle(tie), 0);
}

void TestScenePointer::endOnAxisMovesNothing()
{
    SceneProbe view;
    onePlane(view, D3D11SceneWidget::Translate);
    view.grabGizmo(3, QPoint(500, 500)); // the z axis points at the eye
    moveTo(view, QPoint(530, 470));
    moveTo(view, QPoint(560, 520));
    release(view, QPoint(560, 520));
    QCOMPARE(view.object(0).positionX, 0.0f);
    QCOMPARE(view.object(0).positionY, 0.0f);
    QCOMPARE(view.object(0).positionZ, 0.0f);
    QCOMPARE(view.undoCount(), 0);
}

void TestScenePointer::freeRotationAndShiftSteps()
{
    SceneProbe view;
    onePlane(view, D3D11SceneWidget::Rotate, 0);
    const QPoint start(300, 300);
    view.grabGizmo(4, start);
    moveTo(view, start + QPoint(100, 0), Qt::ShiftModifier);
    QVERIFY(scene_test::near(view.object(0).rotationY, 1.5707964f, 1e-5f));
    QVERIFY(scene_test::near(view.transformState().rotationY, 1.5707964f, 1e-5f));
    // Shift let go: the true angle again (0.8 rad and one more pixel).
    moveTo(view, start + QPoint(101, 0));
    QVERIFY(scene_test::near(view.object(0).rotationY, 0.808f, 1e-4f));
    moveTo(view, start + QPoint(100, 0));
    QVERIFY(scene_test::near(view.object(0).rotationY, 0.8f, 1e-4f));
    release(view, start + QPoint(100, 0));
    QCOMPARE(view.undoCount(), 1);
}

void TestScenePointer::scaleLimits()
{
    SceneProbe view;
    onePlane(view, D3D11SceneWidget::Scale, 0);
    const QPoint centre(500, 500);
    QCOMPARE(view.pickGizmoHandle(centre), 7);
    press(view, centre);
    for (int i = 1; i <= 40; ++i)
        moveTo(view, centre + QPoint(50 * i, -50 * i));
    for (float s : {view.object(0).scaleX, view.object(0).scaleY, view.object(0).scaleZ, view.object(0).uniformScale})
        QCOMPARE(s, 900.0f);
    for (int i = 39; i >= -400; --i)
        moveTo(view, centre + QPoint(50 * i, -50 * i));
    release(view, centre);
    QVERIFY(view.object(0).scaleX >= 0.0f && view.object(0).scaleX < 1e-6f);
    QVERIFY(view.object(0).scaleY >= 0.0f);
}

void TestScenePointer::commentCardScaleLimits()
{
    SceneProbe view;
    frontView(view);
    view.addAnnotationComment(QStringLiteral("Note"), QStringLiteral("Hello"), D3D11SceneWidget::CommentSourceCode);
    view.setTransformMode(D3D11SceneWidget::Scale);
    // A press on the card makes it the comment's active handle.
    const QPointF card = view.annotationCommentScreenRect(view.object(0)).center();
    click(view, card.toPoint());
    QCOMPARE(view.commentHandle().object, 0);
    QCOMPARE(view.commentHandle().part, 1);
    QCOMPARE(view.transformMode(), D3D11SceneWidget::Scale);
    view.grabGizmo(1, QPoint(600, 500));
    for (int i = 1; i <= 20; ++i)
        moveTo(view, QPoint(600 + 100 * i, 500));
    QCOMPARE(view.object(0).annotationLabelScaleX, 8.0f);
    for (int i = 19; i >= -40; --i)
        moveTo(view, QPoint(600 + 100 * i, 500));
    release(view, QPoint(0, 500));
    QCOMPARE(view.object(0).annotationLabelScaleX, 0.25f);
    QCOMPARE(view.object(0).annotationLabelScaleY, 1.0f);
    QVERIFY(scene_test::near(view.object(0).annotationLabelScale, 0.625f));
}

void TestScenePointer::moveSnapAndBreakAway()
{
    SceneProbe view;
    frontView(view);
    view.append(solidPlane(QStringLiteral("Moving"), 0.0f));
    GuideObject other = solidPlane(QStringLiteral("Other"), 1.3f);
    other.image = QImage(4, 4, QImage::Format_RGB32);
    view.append(other);
    view.selectObject(0);
    view.setTransformSpace(1);
    view.setTransformMode(D3D11SceneWidget::Translate);
    QPoint at(600, 500);
    QCOMPARE(view.pickGizmoHandle(at), 1);
    press(view, at, Qt::ShiftModifier);
    std::vector<float> positions;
    for (int i = 0; i < 12; ++i) {
        at += QPoint(10, 0);
        moveTo(view, at, Qt::ShiftModifier);
        positions.push_back(view.object(0).positionX);
    }
    release(view, at, Qt::ShiftModifier);
    // Within 0.2 m the right corners jump onto the other plane's left ones (x = 0.8) and
    // hold there until 0.2 m of further travel, then land 0.201 m past them.
    const auto held = [](float x) { return scene_test::near(x, 0.3f, 1e-5f); };
    const auto snapped = std::find_if(positions.begin(), positions.end(), held);
    QVERIFY(snapped != positions.end());
    QVERIFY(*(snapped - 1) < 0.1f + 1e-3f && *(snapped - 1) > 0.05f);
    const auto brokeAway = std::find_if_not(snapped, positions.end(), held);
    QVERIFY(brokeAway != positions.end());
    QVERIFY(scene_test::near(*brokeAway, 0.501f, 1e-5f));
    QVERIFY(brokeAway - snapped >= 6); // 0.2 m at about 0.033 m a step
}

void TestScenePointer::distanceEndSnapsToACorner()
{
    SceneProbe view;
    frontView(view);
    view.addDistanceMeasure(QStringLiteral("D"), 1000, D3D11SceneWidget::DistanceMeasureSourceCode);
    GuideObject box;
    box.kind = 6;
    box.name = QStringLiteral("Box");
    box.positionX = 1.3f;
    box.positionY = 0.13f;
    box.halfWidth = 0.2f;
    box.halfHeight = 0.1f;
    box.halfDepth = 0.05f;
    view.append(box);
    view.selectObject(-1);
    const Vector3 end = view.distanceHandleWorldPosition(0, 1);
    click(view, pixel(view, end));
    QCOMPARE(view.distanceHandle().object, 0);
    QCOMPARE(view.distanceHandle().part, 1);
    QCOMPARE(view.currentObjectIndex(), 0);
    QCOMPARE(view.gizmoOrigin().x, end.x);
    // Its gizmo is a translate gizmo even in rotate mode: grab the x arrow with Shift.
    view.setTransformMode(D3D11SceneWidget::Rotate);
    QPoint at = pixel(view, {end.x + 0.3f, end.y, end.z});
    QCOMPARE(view.pickGizmoHandle(at), 1);
    press(view, at, Qt::ShiftModifier);
    bool reachedCorner = false;
    for (int i = 0; i < 60 && !reachedCorner; ++i) {
        at += QPoint(4, 0);
        moveTo(view, at, Qt::ShiftModifier);
        const Vector3 p = view.distanceHandleWorldPosition(0, 1);
        reachedCorner = scene_test::near(p.x, 1.1f, 1e-4f) && scene_test::near(p.y, 0.03f, 1e-4f)
                        && scene_test::near(std::fabs(p.z), 0.05f, 1e-4f);
        if (!reachedCorner) // unsnapped it stays on the x axis
            QVERIFY(scene_test::near(p.y, 0.0f, 1e-4f));
    }
    release(view, at, Qt::ShiftModifier);
    QVERIFY(reachedCorner);
    QCOMPARE(view.undoCount(), 2); // the measure's creation and the drag
}

void TestScenePointer::scriptedDistanceEndDrags()
{
    SceneProbe view;
    frontView(view);
    view.addDistanceMeasure(QStringLiteral("D"), 1000, D3D11SceneWidget::DistanceMeasureSourceCode);
    view.grabDistanceEnd(0, 1);
    const Vector3 start = view.distanceHandleWorldPosition(0, 1);
    const float step = view.worldSizeOfPixels(start, 30.0f);
    // Left and up move the end as far as right and down do, the other way.
    view.dragDistanceEndPoint(QPoint(-30, 0));
    QVERIFY(samePoint(view.distanceHandleWorldPosition(0, 1), {start.x - step, start.y, start.z}, 1e-5f));
    view.dragDistanceEndPoint(QPoint(30, -30));
    QVERIFY(samePoint(view.distanceHandleWorldPosition(0, 1), {start.x, start.y + step, start.z}, 1e-5f));
    QCOMPARE(view.object(0).widthMm, int(std::lround(std::hypot(1.0f, step) * 1000.0f)));
    // Nothing for another kind or end.
    view.grabDistanceEnd(0, 2);
    view.dragDistanceEndPoint(QPoint(30, 0));
    QVERIFY(samePoint(view.distanceHandleWorldPosition(0, 1), {start.x, start.y + step, start.z}, 1e-5f));
}

void TestScenePointer::oneUndoStepPerDrag()
{
    SceneProbe view;
    onePlane(view, D3D11SceneWidget::Translate);
    const QPoint arrow(600, 500);
    press(view, arrow);
    moveTo(view, arrow + QPoint(30, 0));
    moveTo(view, arrow + QPoint(60, 0));
    moveTo(view, arrow);
    release(view, arrow);
    QVERIFY(scene_test::near(view.object(0).positionX, 0.0f, 1e-6f));
    QCOMPARE(view.undoCount(), 0);

    drag(view, arrow, arrow + QPoint(60, 0), 6);
    const float moved = view.object(0).positionX;
    QVERIFY(moved > 0.1f);
    QCOMPARE(view.undoCount(), 1);
    QCOMPARE(view.redoCount(), 0);
    QVERIFY(view.undo());
    QCOMPARE(view.object(0).positionX, 0.0f);
    QVERIFY(view.redo());
    QCOMPARE(view.object(0).positionX, moved);
}

void TestScenePointer::multiSelectionRotatesAboutItsPivot()
{
    SceneProbe view;
    frontView(view);
    view.append(solidPlane(QStringLiteral("L"), -1.0f));
    view.append(solidPlane(QStringLiteral("R"), 1.0f));
    view.setSelection({0, 1}, 1);
    view.setTransformMode(D3D11SceneWidget::Rotate);
    view.setGizmoHandle(2);
    view.captureDragStartStates();
    // Turn the y ring by a quarter: sweep a quarter circle about the gizmo centre on screen.
    const QPoint centre = pixel(view, view.gizmoOrigin());
    QPoint previous = centre + QPoint(100, 0);
    float turned = 0.0f;
    for (int i = 1; i <= 9; ++i) {
        const double a = -M_PI / 2.0 * i / 9.0;
        const QPoint next = centre + QPoint(int(std::lround(100 * std::cos(a))), int(std::lround(100 * std::sin(a))));
        turned += view.rotateDragAngle(2, previous, next);
        view.dragGizmo(next - previous, previous, next);
        previous = next;
    }
    QVERIFY(std::fabs(std::fabs(turned) - 1.5707964f) < 0.02f);
    // Each moved around the pivot between them and turned by the same angle.
    for (int i = 0; i < 2; ++i) {
        const GuideObject &o = view.object(i);
        QVERIFY(scene_test::near(std::hypot(o.positionX, o.positionZ), 1.0f, 1e-3f));
        QVERIFY(scene_test::near(std::fabs(o.positionZ), 1.0f, 0.03f));
        QVERIFY(scene_test::near(std::fabs(o.rotationY), std::fabs(turned), 1e-4f));
    }
    QVERIFY(scene_test::near(view.object(0).positionZ, -view.object(1).positionZ, 1e-4f));
}

QTEST_MAIN(TestScenePointer)
#include "tst_scene_pointer.moc"
