// The 3D view's camera: zoom and pan with their floors, the four view modes with the pose
// each remembers, applied camera states, framing all objects or the selection, looking
// through projectors with the letterboxed frustum, the floor hit of a pick ray, the wheel,
// and the projection of world points into the widget.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "tests/scene/scene_widget_probe.h"

#include <QWheelEvent>

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;
using scene_test::near;

namespace {

const float kTan = std::tan(22.5f * 3.14159265f / 180.0f);

float distance(const Vector3 &a, const Vector3 &b)
{
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

GuideObject projector(const QString &name, int width, int height, float throwRatio)
{
    GuideObject object;
    object.kind = 3;
    object.name = name;
    object.resolutionWidth = width;
    object.resolutionHeight = height;
    object.throwRatio = throwRatio;
    object.lensShiftY = 0.0f;
    object.positionY = 2.0f;
    object.positionZ = 5.0f;
    return object;
}

// A view of 1000 x 1000 logical pixels; Xvfb runs at device pixel ratio 1.
void squareView(SceneProbe &view)
{
    view.setMinimumSize(100, 100);
    view.resize(1000, 1000);
}

} // namespace

class TestSceneCamera : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void zoomClosesOnTheTargetThenFliesThrough();
    void zoomLimitsAndIgnoredFactors();
    void panFollowsTheMouse();
    void viewModesRememberTheirPoses();
    void appliedCameraStatesAreClamped();
    void framingAllObjects();
    void framingTheSelection();
    void lookingThroughAProjector();
    void letterboxedFrustum();
    void floorHitOfThePickRay();
    void wheelZoom();
    void projectionIntoTheWidget();
    void focalLengthToThrowRatio();
};

void TestSceneCamera::zoomClosesOnTheTargetThenFliesThrough()
{
    SceneProbe view;
    view.setFocus(0.3f, 4.0f);
    const Vector3 before = view.target();
    const Vector3 eyeBefore = view.cameraEyePosition();
    view.zoomCamera(0.5f); // step = 0.5 x max(0.3, 4, 0.25) = 2
    QCOMPARE(view.focus(), 0.25f);
    QVERIFY(near(distance(view.target(), before), 1.95f));
    // The target moved along the view direction: away from the eye.
    QVERIFY(distance(view.target(), eyeBefore) > distance(before, eyeBefore));
    QVERIFY(near(distance(view.cameraEyePosition(), view.target()), 0.25f));

    // At the floor of 0.25 the whole step moves the target.
    const Vector3 at = view.target();
    view.setFocus(0.25f, 0.25f);
    view.zoomCamera(0.8f);
    QVERIFY(near(distance(view.target(), at), 0.2f * 0.25f));
    QCOMPARE(view.focus(), 0.25f);

    // Zooming out grows from the larger of focus and reference.
    view.setFocus(2.0f, 10.0f);
    view.zoomCamera(1.5f);
    QVERIFY(near(view.focus(), 2.0f + 10.0f * 0.5f));
}

void TestSceneCamera::zoomLimitsAndIgnoredFactors()
{
    SceneProbe view;
    const D3D11SceneWidget::CameraState start = view.cameraState();
    for (float factor : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        view.zoomCamera(factor);
        QCOMPARE(view.focus(), start.focusDistance);
        QCOMPARE(view.target().z, start.targetZ);
    }

    view.setCameraViewMode(D3D11SceneWidget::Top);
    view.setFocus(60000.0f, 60000.0f);
    view.zoomCamera(2.0f);
    QCOMPARE(view.focus(), 100000.0f);
    QCOMPARE(view.zoomReference(), 100000.0f);
    view.setFocus(0.002f, 0.002f);
    view.zoomCamera(0.1f);
    QCOMPARE(view.focus(), 0.001f);
}

void TestSceneCamera::panFollowsTheMouse()
{
    SceneProbe view;
    squareView(view);
    view.setFocus(1.0f, 1.0f);
    // At pitch 0.6 and yaw 0 the view's right axis is world +x.
    view.panCamera(QPoint(10, 0));
    QVERIFY(near(view.target().x, -0.025f));
    QVERIFY(near(view.target().y, 0.0f));
    QVERIFY(near(view.target().z, 0.0f));
    // The eye keeps its distance to the target.
    QVERIFY(near(distance(view.cameraEyePosition(), view.target()), 1.0f));

    // Orthographic views move by the visible height per widget pixel.
    SceneProbe top;
    squareView(top);
    top.setCameraViewMode(D3D11SceneWidget::Front);
    top.setFocus(4.0f, 4.0f);
    top.panCamera(QPoint(0, 100));
    const float units = 2.0f * kTan * 4.0f / 1000.0f;
    QVERIFY(near(top.target().y, 100.0f * units));
}

void TestSceneCamera::viewModesRememberTheirPoses()
{
    SceneProbe view;
    QList<int> modes;
    view.setCameraViewModeChangedCallback([&](D3D11SceneWidget::CameraViewMode mode) { modes.append(mode); });
    modes.clear();

    view.setOrbit(0.3f, 1.2f);
    view.setFocus(7.5f, 7.5f);
    view.panCamera(QPoint(40, -20));
    const D3D11SceneWidget::CameraState pose = view.cameraState();

    // Top was never visited: only the mode changes.
    view.setCameraViewMode(D3D11SceneWidget::Top);
    QCOMPARE(view.cameraViewMode(), D3D11SceneWidget::Top);
    QVERIFY(view.isOrthographicView());
    QCOMPARE(view.focus(), 7.5f);
    QCOMPARE(view.target().x, pose.targetX);
    view.zoomCamera(0.5f);
    view.panCamera(QPoint(5, 5));

    view.setCameraViewMode(D3D11SceneWidget::Perspective);
    const D3D11SceneWidget::CameraState back = view.cameraState();
    QCOMPARE(back.viewMode, 0);
    QCOMPARE(back.rotationX, pose.rotationX);
    QCOMPARE(back.rotationY, pose.rotationY);
    QCOMPARE(back.focusDistance, pose.focusDistance);
    QCOMPARE(back.targetX, pose.targetX);
    QCOMPARE(back.targetY, pose.targetY);
    QCOMPARE(back.targetZ, pose.targetZ);

    // And Top kept its own zoomed pose.
    view.setCameraViewMode(D3D11SceneWidget::Top);
    QCOMPARE(view.focus(), 3.75f);
    QCOMPARE(modes, (QList<int>{3, 0, 3}));

    // The same mode again does nothing.
    view.setCameraViewMode(D3D11SceneWidget::Top);
    QCOMPARE(modes.size(), 3);
    QCOMPARE(view.cameraViewCaption(), QStringLiteral("Top"));
    view.setCameraViewMode(D3D11SceneWidget::Side);
    QCOMPARE(view.cameraViewCaption(), QStringLiteral("Side"));
    view.setCameraViewMode(D3D11SceneWidget::Front);
    QCOMPARE(view.cameraViewCaption(), QStringLiteral("Front"));
}

void TestSceneCamera::appliedCameraStatesAreClamped()
{
    SceneProbe view;
    D3D11SceneWidget::CameraState state;
    state.viewMode = D3D11SceneWidget::Side;
    state.focusDistance = 0.0f;
    state.targetX = 3.0f;
    view.setCameraState(state);
    QCOMPARE(view.cameraState().focusDistance, 0.001f);
    QCOMPARE(view.cameraState().viewMode, 2);
    QCOMPARE(view.cameraState().targetX, 3.0f);
    state.focusDistance = 1e9f;
    view.setCameraState(state);
    QCOMPARE(view.cameraState().focusDistance, 100000.0f);
    QCOMPARE(view.zoomReference(), 100000.0f);

    // Only the applied mode's slot is valid afterwards: Perspective keeps the pose.
    QVERIFY(!view.applySavedCameraForViewMode(D3D11SceneWidget::Perspective));
    QVERIFY(view.applySavedCameraForViewMode(D3D11SceneWidget::Side));
}

void TestSceneCamera::framingAllObjects()
{
    SceneProbe view;
    squareView(view);
    view.frameAllObjects(); // empty scene: nothing changes
    QCOMPARE(view.focus(), 4.0f);

    // A 1 x 1 m plane seen head-on uses the 0.5 m and 0.2 m minimum half sizes.
    view.setOrbit(0.0f, 0.0f);
    view.append(scene_test::plane(QStringLiteral("Small"), 3.0f));
    view.frameAllObjects();
    const float small = 0.5f / kTan * 1.18f + 0.2f + 0.8f;
    QVERIFY(near(view.focus(), small, 1e-3f));
    QVERIFY(view.focus() >= 1.8f);
    QVERIFY(near(view.target().x, 3.0f, 1e-3f));
    QCOMPARE(view.zoomReference(), view.focus());

    view.append(scene_test::plane(QStringLiteral("Huge"), 0.0f, 500.0f));
    view.frameAllObjects();
    QCOMPARE(view.focus(), 100.0f);

    // Hidden objects do not count.
    view.objectList().clear();
    GuideObject hidden = scene_test::plane(QStringLiteral("Hidden"), 50.0f);
    hidden.visible = false;
    view.append(hidden);
    view.setFocus(4.0f, 4.0f);
    view.frameAllObjects();
    QCOMPARE(view.focus(), 4.0f);
}

void TestSceneCamera::framingTheSelection()
{
    SceneProbe view;
    squareView(view);
    view.append(scene_test::plane(QStringLiteral("Huge"), 0.0f, 500.0f));
    view.append(scene_test::plane(QStringLiteral("Far"), 800.0f, 500.0f));
    view.append(scene_test::plane(QStringLiteral("Tiny"), -2.0f, 0.01f));

    view.selectObject(0);
    view.frameSelection();
    QCOMPARE(view.focus(), 12.0f);
    view.selectObject(2);
    view.frameSelection();
    QCOMPARE(view.focus(), 1.8f);
    QVERIFY(near(view.target().x, -2.0f));

    view.setSelection({0, 1}, 1);
    view.frameSelection();
    QCOMPARE(view.focus(), 100.0f);
    QVERIFY(near(view.target().x, 400.0f, 0.01f));
}

void TestSceneCamera::lookingThroughAProjector()
{
    SceneProbe view;
    squareView(view);
    view.append(scene_test::plane(QStringLiteral("Wall")));
    GuideObject blank = projector(QStringLiteral("   "), 1920, 1200, 1.0f);
    blank.rotationY = 0.5f;
    const int index = view.append(blank);
    QList<int> modes;
    view.setCameraViewModeChangedCallback([&](D3D11SceneWidget::CameraViewMode mode) { modes.append(mode); });
    modes.clear();

    QVERIFY(!view.enterProjectorView(0)); // a plane
    QVERIFY(!view.enterProjectorView(7));
    QVERIFY(!view.lookingThrough());

    view.setCameraViewMode(D3D11SceneWidget::Top);
    QVERIFY(view.enterProjectorView(index));
    QVERIFY(view.lookingThrough());
    QCOMPARE(view.cameraViewMode(), D3D11SceneWidget::Perspective);
    QVERIFY(!view.isOrthographicView());
    QCOMPARE(view.cameraViewCaption(), QStringLiteral("Projector View"));
    QCOMPARE(modes.last(), 0);
    QCOMPARE(view.viewedProjectorObject(), &view.object(index));
    // The eye is the projector's lens, looking along its -z axis.
    const Vector3 eye = view.cameraEyePosition();
    QVERIFY(near(eye.x, 0.0f) && near(eye.y, 2.0f) && near(eye.z, 5.0f));
    QVERIFY(near(view.yaw(), -0.5f));
    const Vector3 centre = view.viewRayDirection(QPointF(500, 500));
    QVERIFY(near(centre.x, -std::sin(0.5f), 1e-3f));
    QVERIFY(near(centre.z, -std::cos(0.5f), 1e-3f));

    // Panning leaves the projector view and keeps the pose.
    view.panCamera(QPoint(0, 0));
    QVERIFY(!view.lookingThrough());
    QCOMPARE(view.cameraViewCaption(), QStringLiteral("Perspective"));

    // A camera without a name is called Camera.
    GuideObject camera = projector(QString(), 1920, 1080, 35.0f / 36.0f);
    camera.kind = 4;
    const int cameraIndex = view.append(camera);
    QVERIFY(view.enterProjectorView(cameraIndex));
    QCOMPARE(view.cameraViewCaption(), QStringLiteral("Camera View"));
    // Leaving through a view mode returns to the mode active before the look-through.
    view.setCameraViewMode(D3D11SceneWidget::Perspective);
    QVERIFY(!view.lookingThrough());
}

void TestSceneCamera::letterboxedFrustum()
{
    SceneProbe view;
    squareView(view);
    QCOMPARE(view.renderTargetSize(), QSize(1000, 1000));
    float l, r, b, t, n, f;
    QVERIFY(!view.projectorViewFrustum(l, r, b, t, n, f));

    const int index = view.append(projector(QStringLiteral("P"), 1920, 1200, 1.0f));
    QVERIFY(view.enterProjectorView(index));
    QVERIFY(view.projectorViewFrustum(l, r, b, t, n, f));
    // The 1920 x 1200 image fits into 1000 - 2 x 40 pixels as 920 x 575.
    const float hw = n / 2.0f, hh = hw / 1.6f;
    QVERIFY(near((r - l) / 2.0f, hw * 1000.0f / 920.0f, 1e-6f));
    QVERIFY(near((t - b) / 2.0f, hh * 1000.0f / 575.0f, 1e-6f));
    QVERIFY(near(l + r, 0.0f, 1e-7f));
    QVERIFY(n >= 0.0001f && n <= 0.1f);
    QVERIFY(f >= 100.0f);

    // Lens shift moves the centre, not the widening.
    view.object(index).lensShiftX = 50.0f;
    view.object(index).lensShiftY = 100.0f;
    QVERIFY(view.projectorViewFrustum(l, r, b, t, n, f));
    QVERIFY(near((l + r) / 2.0f, 2.0f * hw * 0.5f, 1e-6f));
    QVERIFY(near((b + t) / 2.0f, -2.0f * hh * 1.0f, 1e-6f));

    // With the object gone the optics taken at entry still hold.
    view.objectList().clear();
    QVERIFY(view.projectorViewFrustum(l, r, b, t, n, f));
    QVERIFY(near((l + r) / 2.0f, 0.0f, 1e-7f));
    QVERIFY(!view.viewedProjectorObject());
}

void TestSceneCamera::floorHitOfThePickRay()
{
    SceneProbe view;
    squareView(view);
    Vector3 hit;
    // From above looking down at the target (pitch 0.6): the centre ray hits the origin.
    QVERIFY(view.groundPlaneHit(QPointF(500, 500), hit));
    QVERIFY(near(hit.x, 0.0f, 1e-3f) && hit.y == 0.0f && near(hit.z, 0.0f, 1e-3f));
    // An eye 1 m above the floor looking level: rays above the horizon miss it.
    D3D11SceneWidget::CameraState level;
    level.rotationX = 0.0f;
    level.targetY = 1.0f;
    view.setCameraState(level);
    QVERIFY(!view.groundPlaneHit(QPointF(500, 100), hit));
    QVERIFY(view.groundPlaneHit(QPointF(500, 900), hit));
    QCOMPARE(hit.y, 0.0f);
    QVERIFY(hit.z < view.cameraEyePosition().z);

    // Front view rays run parallel to the floor.
    view.setCameraViewMode(D3D11SceneWidget::Front);
    QVERIFY(!view.groundPlaneHit(QPointF(500, 900), hit));
    // Top view: the pixel under the target is the target.
    view.setCameraViewMode(D3D11SceneWidget::Top);
    QVERIFY(view.groundPlaneHit(QPointF(500, 500), hit));
    QVERIFY(near(hit.x, view.target().x, 1e-3f) && near(hit.z, view.target().z, 1e-3f));
}

void TestSceneCamera::wheelZoom()
{
    SceneProbe view;
    QWheelEvent none(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    none.setAccepted(false);
    QCoreApplication::sendEvent(&view, &none);
    QCOMPARE(view.focus(), 4.0f);

    view.setCameraViewMode(D3D11SceneWidget::Front);
    QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &notch);
    QVERIFY(notch.isAccepted());
    QVERIFY(near(view.focus(), 4.0f * 0.96f));
    // A pixel delta wins over the angle delta.
    QWheelEvent pixels(QPointF(5, 5), QPointF(5, 5), QPoint(0, -240), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &pixels);
    QVERIFY(near(view.focus(), 4.0f * 0.96f / (0.96f * 0.96f), 1e-3f));
}

void TestSceneCamera::projectionIntoTheWidget()
{
    SceneProbe view;
    squareView(view);
    view.setCameraViewMode(D3D11SceneWidget::Front);
    // The target lies at the centre; +y world is up on screen (smaller y).
    const QPointF centre = view.worldToScreen(view.target());
    QVERIFY(near(float(centre.x()), 500.0f, 1e-2f) && near(float(centre.y()), 500.0f, 1e-2f));
    const QPointF up = view.worldToScreen({0.0f, 1.0f, 0.0f});
    QVERIFY(up.y() < 500.0);
    // The orthographic Front view shows 2 tan(22.5) x 4 metres over 1000 pixels.
    const float height = 2.0f * kTan * 4.0f;
    QVERIFY(near(float(500.0 - up.y()), 1000.0f / height, 0.05f));
    QVERIFY(near(view.worldSizeOfPixels({0, 0, 0}, 1000.0f), height, 1e-3f));

    view.setCameraViewMode(D3D11SceneWidget::Perspective);
    QVERIFY(near(view.perspectivePixelScale(), 8.0f / (1000.0f / kTan)));
    const Vector3 forward = view.viewRayDirection(QPointF(500, 500));
    const Vector3 eye = view.cameraEyePosition();
    // The centre ray runs from the eye to the target.
    const float d = distance(eye, view.target());
    QVERIFY(near(eye.x + forward.x * d, view.target().x, 1e-3f));
    QVERIFY(near(eye.y + forward.y * d, view.target().y, 1e-3f));
    QVERIFY(near(eye.z + forward.z * d, view.target().z, 1e-3f));
}

void TestSceneCamera::focalLengthToThrowRatio()
{
    struct Case {
        float millimetres;
        float ratio;
    };
    const Case cases[] = {{4.0f, 8.0f / 36.0f}, {1000.0f, 300.0f / 36.0f}, {35.0f, 35.0f / 36.0f}};
    for (const Case &c : cases)
        QVERIFY(near(throwRatioFromFocalLength(c.millimetres), c.ratio, 1e-6f));
}

QTEST_MAIN(TestSceneCamera)
#include "tst_scene_camera.moc"
