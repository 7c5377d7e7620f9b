// What the 3D view finds under a pixel and along a line of sight: the object pick with its
// passes and tie rules, line drawings picked by their distance on screen, open cylinder
// walls, the occlusion test that ignores its own ends, handle picks, and the point snap,
// which never takes a point behind the eye.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "tests/scene/scene_edit_helpers.h"

using namespace scene_edit;

namespace {

GuideObject projector(float z)
{
    GuideObject object;
    object.kind = 3;
    object.name = QStringLiteral("Projector");
    object.positionZ = z;
    object.halfWidth = 0.2f;
    object.halfHeight = 0.1f;
    object.halfDepth = 0.2f;
    return object;
}

GuideObject verticalLineDrawing(float x)
{
    GuideObject object;
    object.kind = 7;
    object.name = QStringLiteral("Plan");
    object.positionX = x;
    object.halfWidth = 0.001f;
    object.halfHeight = 0.5f;
    object.meshColorVertices = {{0, -0.5f, 0, 1, 1, 1, 1}, {0, 0.5f, 0, 1, 1, 1, 1}};
    return object;
}

GuideObject cylinderWall(float angleDegrees)
{
    GuideObject object;
    object.kind = 2;
    object.cylinderAngle = angleDegrees;
    object.halfHeight = 1.0f;
    // Radius 1: the width is the arc length.
    object.halfWidth = angleDegrees * 3.14159265f / 180.0f / 2.0f;
    return object;
}

} // namespace

class TestScenePicking : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void seeThroughCurrentObjectWins();
    void projectorsBeforeWalls();
    void equalDepthGivesTheHigherIndex();
    void lineDrawingsWithinEightPixels();
    void openCylinderSide();
    void segmentIgnoresItsOwnEnds();
    void anchorBeatsItsCollapsedHandles();
    void vertexBeatsANearerEdge();
    void pointsBehindTheEyeAreNoCandidates();
    void nothingToPick();
};

void TestScenePicking::seeThroughCurrentObjectWins()
{
    SceneProbe view;
    frontView(view);
    GuideObject back = solidPlane(QStringLiteral("Back"), 0.0f, 0.0f);
    back.objectOpacity = 0.5f;
    view.append(back);
    view.append(solidPlane(QStringLiteral("Front"), 0.0f, 1.0f));
    const QPoint centre(500, 500);
    QCOMPARE(view.pickObjectAt(centre), 1);
    view.selectObject(0);
    QCOMPARE(view.pickObjectAt(centre), 0);
    view.object(0).objectOpacity = 1.0f;
    QCOMPARE(view.pickObjectAt(centre), 1);
}

void TestScenePicking::projectorsBeforeWalls()
{
    SceneProbe view;
    frontView(view);
    view.append(projector(-2.0f)); // behind the wall
    view.append(solidPlane(QStringLiteral("Wall"), 0.0f, 0.0f, 2.0f));
    QCOMPARE(view.pickObjectAt(QPoint(500, 500)), 0);
    // Outside the projector's body the wall is found.
    QCOMPARE(view.pickObjectAt(QPoint(500, 200)), 1);
}

void TestScenePicking::equalDepthGivesTheHigherIndex()
{
    SceneProbe view;
    frontView(view);
    view.append(solidPlane(QStringLiteral("A"), 0.0f));
    view.append(solidPlane(QStringLiteral("B"), 0.0f));
    QCOMPARE(view.pickObjectAt(QPoint(500, 500)), 1);
}

void TestScenePicking::lineDrawingsWithinEightPixels()
{
    SceneProbe view;
    frontView(view);
    view.append(verticalLineDrawing(0.0f)); // at x = 500 px exactly
    QCOMPARE(view.worldToScreen({0, 0, 0}).x(), 500.0);
    QCOMPARE(view.pickObjectAt(QPoint(508, 500)), 0);
    QCOMPARE(view.pickObjectAt(QPoint(509, 500)), -1);
    // Moved half a pixel to the left: the same click lies 8.5 px away.
    const float pixelsPerMetre = float(view.worldToScreen({1, 0, 0}).x() - 500.0);
    view.object(0).positionX = -0.5f / pixelsPerMetre;
    QVERIFY(std::fabs(view.worldToScreen({view.object(0).positionX, 0, 0}).x() - 499.5) < 1e-3);
    QCOMPARE(view.pickObjectAt(QPoint(508, 500)), -1);
    QCOMPARE(view.pickObjectAt(QPoint(507, 500)), 0);
}

void TestScenePicking::openCylinderSide()
{
    SceneProbe view;
    frontView(view);
    // A ray along +x at z = 0.5 crosses the circle at +-120 degrees from the wall's middle.
    const Vector3 origin{-5.0f, 0.0f, 0.5f}, direction{1.0f, 0.0f, 0.0f};
    float t = 0.0f;
    Vector3 hit;
    QVERIFY(!view.intersectRayWithObject(origin, direction, cylinderWall(90.0f), t, hit));
    QVERIFY(view.intersectRayWithObject(origin, direction, cylinderWall(360.0f), t, hit));
    QVERIFY(scene_test::near(hit.z, 0.5f, 1e-3f));
    QVERIFY(scene_test::near(hit.x, -std::sqrt(0.75f), 1e-3f)); // the nearer crossing
    // Straight into the 90-degree wall's middle it is hit.
    QVERIFY(view.intersectRayWithObject({0, 0, 4}, {0, 0, -1}, cylinderWall(90.0f), t, hit));
    QVERIFY(scene_test::near(hit.z, -1.0f, 1e-3f));
}

void TestScenePicking::segmentIgnoresItsOwnEnds()
{
    SceneProbe view;
    frontView(view);
    const GuideObject wall = solidPlane(QStringLiteral("Wall"), 0.0f, 0.0f, 2.0f);
    const Vector3 lens{0.0f, 0.0f, 3.0f}, onWall{0.5f, 0.2f, 0.0f};
    float t = 0.0f;
    QVERIFY(!view.segmentHitsObject(lens, onWall, wall, t));
    QVERIFY(view.segmentHitsObject(lens, {1.0f, 0.4f, -3.0f}, wall, t));
    QVERIFY(scene_test::near(t, 0.5f, 1e-4f));
    QVERIFY(!view.segmentHitsObject(lens, {5.0f, 0.0f, -3.0f}, wall, t)); // passes beside it
}

void TestScenePicking::anchorBeatsItsCollapsedHandles()
{
    SceneProbe view;
    frontView(view);
    GuideObject curve;
    curve.kind = 8;
    D3D11SceneWidget::CurvePoint point;
    point.anchor = point.inHandle = point.outHandle = {0.2f, 0.0f, 0.0f};
    point.handlesLinear = true;
    curve.curvePoints = {point};
    view.append(curve);
    int object = -1, index = -1;
    QCOMPARE(view.pickCurveHandle(pixel(view, {0.2f, 0, 0}) + QPoint(3, 2), object, index), 0);
    QCOMPARE(object, 0);
    QCOMPARE(index, 0);
}

void TestScenePicking::vertexBeatsANearerEdge()
{
    SceneProbe view;
    frontView(view);
    view.append(solidPlane(QStringLiteral("Target"), 0.0f));
    const float ppm = float(view.worldToScreen({1, 0, 0}).x() - 500.0);
    // 3 px right of the right edge and 12 px from its top corner.
    const Vector3 corner{0.5f, 0.5f, 0.0f};
    const auto dragged = [&](float down) {
        return Vector3{0.5f + 3.0f / ppm, 0.5f - down / ppm, 0.0f};
    };
    Vector3 snapped;
    QVERIFY(view.findSnapPoint(dragged(std::sqrt(144.0f - 9.0f)), -1, snapped));
    QVERIFY(samePoint(snapped, corner, 1e-5f));
    // At 14 px the corner is out of reach and the edge point is taken.
    QVERIFY(view.findSnapPoint(dragged(std::sqrt(196.0f - 9.0f)), -1, snapped));
    QVERIFY(scene_test::near(snapped.x, 0.5f, 1e-5f));
    QVERIFY(scene_test::near(snapped.y, 0.5f - std::sqrt(187.0f) / ppm, 1e-4f));
    // The excluded object offers nothing.
    QVERIFY(!view.findSnapPoint(dragged(11.0f), 0, snapped));
}

void TestScenePicking::pointsBehindTheEyeAreNoCandidates()
{
    SceneProbe view;
    frontView(view);
    // A corner mirrored through the eye at (0, 0, 4) projects onto the dragged point.
    const Vector3 eye = view.cameraEyePosition();
    const Vector3 dragged{0.3f, 0.2f, 0.0f};
    const Vector3 mirrored{eye.x - 0.5f * (dragged.x - eye.x), eye.y - 0.5f * (dragged.y - eye.y),
                           eye.z - 0.5f * (dragged.z - eye.z)};
    QVERIFY((view.worldToScreen(mirrored) - view.worldToScreen(dragged)).manhattanLength() < 1e-3);
    GuideObject behind = solidPlane(QStringLiteral("Behind"), mirrored.x - 0.5f, mirrored.z);
    behind.positionY = mirrored.y - 0.5f; // its corner (+0.5, +0.5) is the mirrored point
    view.append(behind);
    Vector3 snapped;
    QVERIFY(!view.findSnapPoint(dragged, -1, snapped));

    // Nor does a curve handle behind the eye win a pick.
    GuideObject curve;
    curve.kind = 8;
    D3D11SceneWidget::CurvePoint point;
    point.anchor = point.inHandle = point.outHandle = mirrored;
    curve.curvePoints = {point};
    view.append(curve);
    int object = -1, index = -1;
    QCOMPARE(view.pickCurveHandle(pixel(view, dragged), object, index), -1);
}

void TestScenePicking::nothingToPick()
{
    SceneProbe view;
    frontView(view);
    int object = 7, index = 7;
    QCOMPARE(view.pickObjectAt(QPoint(500, 500)), -1);
    QCOMPARE(view.pickCurveHandle(QPoint(500, 500), object, index), -1);
    QCOMPARE(object, -1);
    view.append(solidPlane(QStringLiteral("A"), 0.0f));
    view.setShowObjects(false);
    QCOMPARE(view.pickObjectAt(QPoint(500, 500)), -1);
    QCOMPARE(view.pickDistanceHandle(QPoint(500, 500), object), -1);
}

QTEST_MAIN(TestScenePicking)
#include "tst_scene_picking.moc"
