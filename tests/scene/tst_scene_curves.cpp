// Curves drawn and edited on the floor of the 3D view, seen from the top at 100 px a metre:
// the drawing clicks with their automatic handles and the closing rule, the ways drawing
// ends, Ctrl segment insertion, Shift point deletion, the handle-type cycle of a double
// click, mirrored handle drags; and the view's shortcuts.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "tests/scene/scene_edit_helpers.h"

using namespace scene_edit;
using CurvePoint = D3D11SceneWidget::CurvePoint;

namespace {

void topView(SceneProbe &view)
{
    frontView(view);
    view.setCameraViewMode(D3D11SceneWidget::Top);
    const float focus = 5.0f / std::tan(22.5f * 3.14159265f / 180.0f); // 10 m across 1000 px
    view.setFocus(focus, focus);
}

CurvePoint point(float x, float z, float inX, float inZ, float outX, float outZ, bool broken = false)
{
    CurvePoint p;
    p.anchor = {x, 0, z};
    p.inHandle = {inX, 0, inZ};
    p.outHandle = {outX, 0, outZ};
    p.handlesBroken = broken;
    return p;
}

// A straight open curve along x through the given anchors, handles a third of the way.
GuideObject straightCurve(const std::vector<float> &xs)
{
    GuideObject curve;
    curve.kind = 8;
    curve.name = QStringLiteral("Curve");
    for (size_t i = 0; i < xs.size(); ++i) {
        const float previous = i > 0 ? xs[i - 1] : xs[i] - 0.9f, next = i + 1 < xs.size() ? xs[i + 1] : xs[i] + 0.9f;
        curve.curvePoints.push_back(point(xs[i], 0, xs[i] + (previous - xs[i]) / 3.0f, 0, xs[i] + (next - xs[i]) / 3.0f, 0));
    }
    curve.fitCurveBounds();
    return curve;
}

bool near3(const Vector3 &v, float x, float y, float z, float tolerance = 2e-3f)
{
    return samePoint(v, {x, y, z}, tolerance);
}

QPoint onFloor(SceneProbe &view, float x, float z)
{
    return pixel(view, {x, 0, z});
}

GuideObject deviceObject(int kind, const QString &name)
{
    GuideObject object;
    object.kind = kind;
    object.name = name;
    object.halfWidth = 0.2f;
    object.halfHeight = 0.1f;
    object.lensShiftY = 0.0f;
    return object;
}

} // namespace

class TestSceneCurves : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void drawingPlacesPointsAndHandles();
    void closingNeedsThreePointsWithin18Pixels();
    void drawingEnds();
    void ctrlInsertsWithin12Pixels();
    void shiftDeletesFromFourPoints();
    void doubleClickCyclesHandleTypes();
    void handleDragsMirrorUnlessCtrl();
    void deviceKeysNeedDevices();
    void editingKeys();
};

void TestSceneCurves::drawingPlacesPointsAndHandles()
{
    SceneProbe view;
    topView(view);
    view.addBezierCurve(QStringLiteral("Path"), D3D11SceneWidget::CurveSourceCode);
    QVERIFY(view.curveDrawing());
    QCOMPARE(view.cursor().shape(), Qt::CrossCursor);
    click(view, onFloor(view, 1.0f, 1.0f));
    const GuideObject &curve = view.object(0);
    QVERIFY(scene_test::near(curve.positionX, 1.0f, 2e-3f));
    QVERIFY(scene_test::near(curve.positionZ, 1.0f, 2e-3f));
    QCOMPARE(curve.curvePoints.size(), size_t(1));
    QVERIFY(near3(curve.curvePoints[0].anchor, 0, 0, 0, 0));
    QVERIFY(near3(curve.curvePoints[0].inHandle, -0.3f, 0, 0, 1e-6f));
    QVERIFY(near3(curve.curvePoints[0].outHandle, 0.3f, 0, 0, 1e-6f));
    QCOMPARE(view.undoCount(), 2); // the new curve, then the click

    click(view, onFloor(view, 4.0f, 1.0f));
    QCOMPARE(curve.curvePoints.size(), size_t(2));
    QVERIFY(near3(curve.curvePoints[0].outHandle, 1.0f, 0, 0));
    QVERIFY(near3(curve.curvePoints[1].anchor, 3.0f, 0, 0));
    QVERIFY(near3(curve.curvePoints[1].inHandle, 2.0f, 0, 0));
    QVERIFY(near3(curve.curvePoints[1].outHandle, 4.0f, 0, 0));
    QVERIFY(curve.curvePoints[1].handlesBroken);
    QCOMPARE(view.undoCount(), 3);

    // Holding the button after a click pulls the new point's out-handle only.
    const QPoint third = onFloor(view, 4.0f, 3.0f);
    press(view, third);
    QCOMPARE(view.pointerMode(), 6);
    moveTo(view, onFloor(view, 5.0f, 3.0f));
    release(view, onFloor(view, 5.0f, 3.0f));
    QVERIFY(near3(curve.curvePoints[2].outHandle, 4.0f, 0, 2.0f));
    QVERIFY(near3(curve.curvePoints[2].inHandle, 3.0f, 0, 2.0f - 2.0f / 3.0f));
    QCOMPARE(view.undoCount(), 4); // the click's step covers the drag that follows it
    // Undo takes the points back one by one.
    QVERIFY(view.undo());
    QCOMPARE(view.object(0).curvePoints.size(), size_t(2));
    QVERIFY(view.undo());
    QCOMPARE(view.object(0).curvePoints.size(), size_t(1));
    QVERIFY(!view.curveDrawing());
}

void TestSceneCurves::closingNeedsThreePointsWithin18Pixels()
{
    SceneProbe view;
    topView(view);
    view.addBezierCurve(QStringLiteral("Loop"), D3D11SceneWidget::CurveSourceCode);
    const QPoint first = onFloor(view, 0.0f, 0.0f);
    click(view, first);
    click(view, onFloor(view, 2.0f, 0.0f));
    // Two points: near the first point a click adds a third, and no hint shows.
    moveTo(view, first + QPoint(5, 5), Qt::NoModifier, Qt::NoButton);
    QVERIFY(!view.closeHint());
    click(view, first + QPoint(0, 10));
    QCOMPARE(view.object(0).curvePoints.size(), size_t(3));
    QVERIFY(!view.object(0).curveClosed);
    // Three points: the hint within 18 px; 19 px away a click still adds.
    moveTo(view, first + QPoint(12, 12), Qt::NoModifier, Qt::NoButton);
    QVERIFY(view.closeHint());
    QCOMPARE(view.cursor().shape(), Qt::PointingHandCursor);
    moveTo(view, first + QPoint(60, 0), Qt::NoModifier, Qt::NoButton);
    QVERIFY(!view.closeHint());
    QCOMPARE(view.cursor().shape(), Qt::CrossCursor);
    click(view, first + QPoint(-19, 0));
    QCOMPARE(view.object(0).curvePoints.size(), size_t(4));
    const int undoBefore = view.undoCount();
    click(view, first + QPoint(0, -17));
    const GuideObject &curve = view.object(0);
    QCOMPARE(curve.curvePoints.size(), size_t(4));
    QVERIFY(curve.curveClosed);
    QVERIFY(!view.curveDrawing());
    QCOMPARE(view.undoCount(), undoBefore + 1);
    // The closing handles point a third of the way towards each other.
    const Vector3 a = curve.curvePoints.front().anchor, z = curve.curvePoints.back().anchor;
    const Vector3 d{(a.x - z.x) / 3.0f, 0, (a.z - z.z) / 3.0f};
    QVERIFY(near3(curve.curvePoints.back().outHandle, z.x + d.x, 0, z.z + d.z, 1e-5f));
    QVERIFY(near3(curve.curvePoints.front().inHandle, a.x - d.x, 0, a.z - d.z, 1e-5f));
    // Undo reopens it and drawing stays off.
    QVERIFY(view.undo());
    QVERIFY(!view.object(0).curveClosed);
    QVERIFY(!view.curveDrawing());
}

void TestSceneCurves::drawingEnds()
{
    SceneProbe view;
    topView(view);
    view.addBezierCurve(QStringLiteral("A"), D3D11SceneWidget::CurveSourceCode);
    view.setTransformMode(D3D11SceneWidget::Translate);
    QVERIFY(key(view, Qt::Key_Escape));
    QVERIFY(!view.curveDrawing());
    QVERIFY(view.selectedObjectIndices().empty());
    QVERIFY(!view.isTransformEnabled());

    view.addBezierCurve(QStringLiteral("B"), D3D11SceneWidget::CurveSourceCode);
    press(view, QPoint(300, 300), Qt::NoModifier, Qt::RightButton);
    QVERIFY(!view.curveDrawing());
    QCOMPARE(view.currentObjectIndex(), 1);
    QCOMPARE(view.cursor().shape(), Qt::OpenHandCursor);
    // Clicks now select instead of drawing.
    click(view, QPoint(300, 300));
    QCOMPARE(view.object(1).curvePoints.size(), size_t(0));
}

void TestSceneCurves::ctrlInsertsWithin12Pixels()
{
    SceneProbe view;
    topView(view);
    GuideObject curve = straightCurve({0.0f, 3.0f});
    curve.positionZ = 0.005f; // half a pixel off the pixel grid
    view.append(curve);
    const QPointF sample = view.worldToScreen({1.5f, 0, 0.005f}); // the middle sample, t = 1/2
    const double offset = sample.y() - std::floor(sample.y());
    QVERIFY(std::fabs(offset - 0.5) < 1e-3);
    const double down = view.worldToScreen({1.5f, 0, 1.0f}).y() > sample.y() ? 1.0 : -1.0;
    const QPoint far(int(std::lround(sample.x())), int(std::lround(sample.y() + down * 12.5)));
    const QPoint nearPoint(int(std::lround(sample.x())), int(std::lround(sample.y() + down * 11.5)));

    press(view, far, Qt::ControlModifier);
    release(view, far, Qt::ControlModifier);
    QCOMPARE(view.object(0).curvePoints.size(), size_t(2));
    QCOMPARE(view.undoCount(), 0);

    press(view, nearPoint, Qt::ControlModifier);
    release(view, nearPoint, Qt::ControlModifier);
    const std::vector<CurvePoint> &points = view.object(0).curvePoints;
    QCOMPARE(points.size(), size_t(3));
    QCOMPARE(view.undoCount(), 1);
    // The de Casteljau split keeps the straight line and makes the new point broken.
    QVERIFY(near3(points[1].anchor, 1.5f, 0, 0, 1e-5f));
    QVERIFY(near3(points[1].inHandle, 1.0f, 0, 0, 1e-5f));
    QVERIFY(near3(points[1].outHandle, 2.0f, 0, 0, 1e-5f));
    QVERIFY(points[1].handlesBroken && !points[1].handlesLinear);
    QVERIFY(near3(points[0].outHandle, 0.5f, 0, 0, 1e-5f));
    QVERIFY(near3(points[2].inHandle, 2.5f, 0, 0, 1e-5f));
    QCOMPARE(view.curvePoint().point, 1);
    QCOMPARE(view.curvePoint().handle, 0);
    QCOMPARE(view.currentObjectIndex(), 0);

    // On the closing segment of a closed curve the point goes after the last one.
    GuideObject loop = straightCurve({0.0f, 2.0f, 2.0f});
    loop.curvePoints[2].anchor = {2.0f, 0, 2.0f};
    loop.curvePoints[2].inHandle = loop.curvePoints[2].outHandle = {2.0f, 0, 2.0f};
    loop.curvePoints[0].inHandle = {0, 0, 0};
    loop.curveClosed = true;
    loop.positionX = -4.0f;
    loop.positionZ = -4.0f;
    view.append(loop);
    // Close to the middle of the closing segment from (2, 2) back to (0, 0).
    const QPoint closing = onFloor(view, -4.0f + 1.0f, -4.0f + 1.0f) + QPoint(3, 0);
    press(view, closing, Qt::ControlModifier);
    release(view, closing, Qt::ControlModifier);
    QCOMPARE(view.object(1).curvePoints.size(), size_t(4));
    QVERIFY(near3(view.object(1).curvePoints[3].anchor, 1.0f, 0, 1.0f, 0.05f));
}

void TestSceneCurves::shiftDeletesFromFourPoints()
{
    SceneProbe view;
    topView(view);
    view.append(straightCurve({-3.0f, -1.0f, 1.0f, 3.0f}));
    press(view, onFloor(view, -1.0f, 0.0f), Qt::ShiftModifier);
    release(view, onFloor(view, -1.0f, 0.0f), Qt::ShiftModifier);
    QCOMPARE(view.object(0).curvePoints.size(), size_t(3));
    QCOMPARE(view.undoCount(), 1);
    QCOMPARE(view.currentObjectIndex(), 0);
    press(view, onFloor(view, 1.0f, 0.0f), Qt::ShiftModifier);
    release(view, onFloor(view, 1.0f, 0.0f), Qt::ShiftModifier);
    QCOMPARE(view.object(0).curvePoints.size(), size_t(3));
    QCOMPARE(view.undoCount(), 1);
    // The Delete key keeps three points as well.
    click(view, onFloor(view, 1.0f, 0.0f));
    QCOMPARE(view.curvePoint().point, 1);
    QVERIFY(key(view, Qt::Key_Delete));
    QCOMPARE(view.objectCount(), 1);
    QCOMPARE(view.object(0).curvePoints.size(), size_t(3));
}

void TestSceneCurves::doubleClickCyclesHandleTypes()
{
    SceneProbe view;
    topView(view);
    GuideObject curve = straightCurve({0.0f, 1.0f, 3.0f});
    curve.curvePoints[1] = point(1.0f, 0, 0.5f, 0.5f, 1.5f, -0.5f); // smooth
    view.append(curve);
    const QPoint anchor = onFloor(view, 1.0f, 0.0f);
    const auto doubleClick = [&] {
        mouse(view, QEvent::MouseButtonDblClick, anchor, Qt::LeftButton, Qt::LeftButton);
        release(view, anchor);
    };
    const CurvePoint &p = view.object(0).curvePoints[1];
    doubleClick();
    QVERIFY(p.handlesLinear && !p.handlesBroken);
    QVERIFY(near3(p.inHandle, 1, 0, 0, 0) && near3(p.outHandle, 1, 0, 0, 0));
    doubleClick();
    QVERIFY(p.handlesBroken && !p.handlesLinear);
    QVERIFY(near3(p.inHandle, 1.0f - 1.0f / 3.0f, 0, 0, 1e-5f));
    QVERIFY(near3(p.outHandle, 1.0f + 2.0f / 3.0f, 0, 0, 1e-5f));
    doubleClick();
    QVERIFY(!p.handlesBroken && !p.handlesLinear);
    QVERIFY(near3(p.inHandle, 1.0f - 2.0f / 3.0f, 0, 0, 1e-5f));
    QCOMPARE(view.undoCount(), 3);
    QCOMPARE(view.curvePoint().point, 1);
}

void TestSceneCurves::handleDragsMirrorUnlessCtrl()
{
    SceneProbe view;
    topView(view);
    GuideObject curve = straightCurve({0.0f, 2.0f, 4.0f});
    curve.curvePoints[1] = point(2.0f, 0, 1.5f, 0, 2.5f, 0); // smooth
    view.append(curve);
    const CurvePoint &p = view.object(0).curvePoints[1];
    press(view, onFloor(view, 2.5f, 0.0f));
    QCOMPARE(view.pointerMode(), 6);
    QCOMPARE(view.curvePoint().handle, 2);
    moveTo(view, onFloor(view, 2.5f, 1.0f), Qt::ControlModifier);
    QVERIFY(near3(p.outHandle, 2.5f, 0, 1.0f));
    QVERIFY(near3(p.inHandle, 1.5f, 0, 0, 1e-6f)); // Ctrl: not mirrored
    moveTo(view, onFloor(view, 3.0f, 1.0f));
    QVERIFY(near3(p.inHandle, 1.0f, 0, -1.0f));
    release(view, onFloor(view, 3.0f, 1.0f));
    QCOMPARE(view.undoCount(), 1);
    // A linear point becomes broken when a handle is dragged.
    view.object(0).curvePoints[2].handlesLinear = true;
    view.object(0).curvePoints[2].inHandle = view.object(0).curvePoints[2].outHandle = {4.0f, 0, 0};
    press(view, onFloor(view, 4.0f, 0.0f) + QPoint(1, 1));
    QCOMPARE(view.curvePoint().handle, 0); // the anchor wins over its collapsed handles
    moveTo(view, onFloor(view, 4.0f, 1.0f));
    release(view, onFloor(view, 4.0f, 1.0f));
    QVERIFY(near3(view.object(0).curvePoints[2].anchor, 4.0f, 0, 1.0f));
    QVERIFY(near3(view.object(0).curvePoints[2].outHandle, 4.0f, 0, 1.0f)); // moved with it
    QCOMPARE(view.undoCount(), 2);
}

void TestSceneCurves::deviceKeysNeedDevices()
{
    SceneProbe view;
    frontView(view);
    view.append(deviceObject(3, QStringLiteral("P1")));
    view.append(deviceObject(3, QStringLiteral("P2")));
    view.append(solidPlane(QStringLiteral("Wall"), 0.0f, -3.0f, 2.0f));
    view.setSelection({0, 2}, 0);
    for (int k : {Qt::Key_G, Qt::Key_I, Qt::Key_V})
        QVERIFY(!key(view, k));
    QVERIFY(view.object(0).projectionVisible && !view.object(0).showProjectorFrustum);
    QVERIFY(!view.lookingThrough());
    QCOMPARE(view.undoCount(), 0);

    view.setSelection({0, 1}, 1);
    QVERIFY(key(view, Qt::Key_G));
    QVERIFY(!view.object(0).projectionVisible && !view.object(1).projectionVisible);
    QVERIFY(key(view, Qt::Key_G));
    QVERIFY(view.object(0).projectionVisible && view.object(1).projectionVisible);
    view.object(1).showProjectorFrustum = true;
    QVERIFY(key(view, Qt::Key_I)); // one is off: both on
    QVERIFY(view.object(0).showProjectorFrustum && view.object(1).showProjectorFrustum);
    QCOMPARE(view.undoCount(), 3);
    QVERIFY(!key(view, Qt::Key_G, Qt::ShiftModifier));
    QVERIFY(key(view, Qt::Key_V));
    QVERIFY(view.lookingThrough());
    QCOMPARE(view.lookThroughObject(), 1);
}

void TestSceneCurves::editingKeys()
{
    SceneProbe view;
    frontView(view);
    view.append(solidPlane(QStringLiteral("Wall"), 0.0f));
    view.selectObject(0);
    QVERIFY(key(view, Qt::Key_D));
    QVERIFY(!view.object(0).showDimensions);
    QVERIFY(key(view, Qt::Key_D));
    QVERIFY(view.object(0).showDimensions);
    QVERIFY(!key(view, Qt::Key_D, Qt::ShiftModifier));
    QVERIFY(view.object(0).showDimensions);
    QCOMPARE(view.objectCount(), 1);
    QVERIFY(key(view, Qt::Key_D, Qt::ControlModifier));
    QCOMPARE(view.objectCount(), 2);
    QCOMPARE(view.currentObjectIndex(), 1);
    const int steps = view.undoCount();
    QVERIFY(key(view, Qt::Key_Z, Qt::ControlModifier));
    QCOMPARE(view.objectCount(), 1);
    QVERIFY(key(view, Qt::Key_Y, Qt::ControlModifier));
    QCOMPARE(view.objectCount(), 2);
    QCOMPARE(view.undoCount(), steps);

    struct Mode {
        int key;
        D3D11SceneWidget::TransformMode mode;
    };
    for (const Mode m : {Mode{Qt::Key_E, D3D11SceneWidget::Rotate}, Mode{Qt::Key_R, D3D11SceneWidget::Scale},
                         Mode{Qt::Key_W, D3D11SceneWidget::Translate}}) {
        QVERIFY(key(view, m.key, Qt::ShiftModifier)); // any modifiers
        QCOMPARE(view.transformMode(), m.mode);
        QVERIFY(view.isTransformEnabled());
    }
    QVERIFY(key(view, Qt::Key_Q));
    QVERIFY(!view.isTransformEnabled());
    QVERIFY(key(view, Qt::Key_H));
    QVERIFY(!view.object(1).visible);
    QVERIFY(key(view, Qt::Key_H));
    QVERIFY(view.object(1).visible);
    QVERIFY(key(view, Qt::Key_Delete));
    QCOMPARE(view.objectCount(), 1);
    view.setCameraViewMode(D3D11SceneWidget::Top);
    QVERIFY(key(view, Qt::Key_P));
    QCOMPARE(view.cameraViewMode(), D3D11SceneWidget::Perspective);
    QVERIFY(key(view, Qt::Key_F));
    QVERIFY(key(view, Qt::Key_Escape));
    QVERIFY(view.selectedObjectIndices().empty());
    QVERIFY(!key(view, Qt::Key_W)); // no current object
    QVERIFY(!key(view, Qt::Key_X));
}

QTEST_MAIN(TestSceneCurves)
#include "tst_scene_curves.moc"
