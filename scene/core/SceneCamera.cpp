// The scene camera: an orbit camera in a perspective and three orthographic view modes,
// or the view through a projector or camera object; its matrices, pan and zoom, framing,
// the per-mode memory of poses, and the projection of world points to the widget.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/geometry/GeometryRoutines.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace scene_vec;

namespace {

const float kTanHalfFov = std::tan(22.5f * std::numbers::pi_v<float> / 180.0f);

float clampFocus(float distance)
{
    return std::clamp(distance, 0.001f, 100000.0f);
}

struct ClipPoint {
    float x = 0, y = 0, z = 0, w = 0;
};

ClipPoint toClip(const SceneVector3 &p, const Matrix4x4 &m)
{
    ClipPoint c;
    c.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    c.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    c.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    c.w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    return c;
}

Matrix4x4 translationMatrix(float x, float y, float z)
{
    Matrix4x4 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The view's forward axis in world space: minus the third column of the rotation.
SceneVector3 forwardAxis(const Matrix4x4 &r)
{
    return {-r.m[0][2], -r.m[1][2], -r.m[2][2]};
}

int roundedPixels(double value)
{
    return std::max(1, int(std::lround(value)));
}

} // namespace

void accumulateViewSpaceBounds(const Matrix4x4 &model, const Matrix4x4 &viewRotation, const SceneVector3 &local,
                               FloatBounds &box)
{
    box.accumulateBounds(transformVector(transformPoint(local, model), viewRotation));
}

float throwRatioFromFocalLength(float millimetres)
{
    return std::clamp(std::clamp(millimetres, 8.0f, 300.0f) / 36.0f, 0.1f, 10.0f);
}

D3D11SceneWidget::CameraState D3D11SceneWidget::cameraState() const
{
    CameraState state;
    state.viewMode = currentViewMode;
    state.rotationX = cameraPitch;
    state.rotationY = cameraYaw;
    state.focusDistance = focusDistance;
    state.targetX = cameraTarget.x;
    state.targetY = cameraTarget.y;
    state.targetZ = cameraTarget.z;
    return state;
}

D3D11SceneWidget::CameraState D3D11SceneWidget::returnCameraState() const
{
    CameraState state = cameraState();
    if (!lookThroughActive)
        return state;
    // The camera the view goes back to, never the projector's own view: from inside its
    // body a plain perspective sees only the body.
    const int mode = viewModeBeforeLookThrough;
    const SavedViewModeCamera &saved = savedViewModeCameras[size_t(std::clamp(mode, 0, 3))];
    if (!saved.valid) {
        state.viewMode = mode;
        return state;
    }
    state.viewMode = saved.viewMode;
    state.rotationX = saved.pitch;
    state.rotationY = saved.yaw;
    state.focusDistance = saved.focusDistance;
    state.targetX = saved.targetX;
    state.targetY = saved.targetY;
    state.targetZ = saved.targetZ;
    return state;
}

Matrix4x4 D3D11SceneWidget::viewRotationMatrix() const
{
    switch (currentViewMode) {
    case Front:
        return Matrix4x4();
    case Side:
        return rotationMatrixFromEuler(0.0f, -std::numbers::pi_v<float> / 2.0f, 0.0f);
    case Top:
        return rotationMatrixFromEuler(std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f);
    default:
        return multiplyMatrices(rotationMatrixFromEuler(0.0f, cameraYaw, 0.0f),
                                rotationMatrixFromEuler(cameraPitch, 0.0f, 0.0f));
    }
}

void D3D11SceneWidget::updateCameraTarget()
{
    const SceneVector3 c = transformVector(cameraTarget, viewRotationMatrix());
    viewOffset = {-c.x, -c.y, c.z + focusDistance};
}

bool D3D11SceneWidget::isOrthographicView() const
{
    return !lookThroughActive && currentViewMode != Perspective;
}

float D3D11SceneWidget::orthographicViewHeight() const
{
    return std::max(0.001f, 2.0f * kTanHalfFov * clampFocus(focusDistance));
}

Matrix4x4 D3D11SceneWidget::viewProjectionMatrix() const
{
    const QSize target = renderTargetSize();
    const float aspect = float(target.width()) / float(std::max(1, target.height()));
    const float farPlane = std::max(100.0f, std::fabs(viewOffset.z) + 100.0f * focusDistance + 100.0f);
    Matrix4x4 view = multiplyMatrices(viewRotationMatrix(), translationMatrix(viewOffset.x, viewOffset.y, -viewOffset.z));
    Matrix4x4 projection;
    float left, right, bottom, top, nearPlane, frustumFar;
    if (projectorViewFrustum(left, right, bottom, top, nearPlane, frustumFar)) {
        if (const GuideObject *object = viewedProjectorObject())
            view = projectorViewMatrix(*object);
        projection = perspectiveOffCenterMatrix(left, right, bottom, top, nearPlane, frustumFar);
    } else if (isOrthographicView()) {
        const float h = orthographicViewHeight();
        const float n = 0.0001f;
        projection.m[0][0] = 2.0f / std::max(h * aspect, 1e-4f);
        projection.m[1][1] = 2.0f / std::max(h, 1e-4f);
        projection.m[2][2] = 1.0f / (n - farPlane);
        projection.m[3][2] = n / (n - farPlane);
        projection.m[3][3] = 1.0f;
    } else {
        const float n = std::clamp(0.01f * focusDistance, 0.0001f, 0.1f);
        const float m = 1.0f / kTanHalfFov;
        projection.m[0][0] = m / std::max(aspect, 1e-4f);
        projection.m[1][1] = m;
        projection.m[2][2] = farPlane / (n - farPlane);
        projection.m[2][3] = -1.0f;
        projection.m[3][2] = n * farPlane / (n - farPlane);
        projection.m[3][3] = 0.0f;
    }
    return multiplyMatrices(view, projection);
}

QPointF D3D11SceneWidget::worldToScreen(const Vector3 &world) const
{
    const ClipPoint clip = toClip(world, viewProjectionMatrix());
    const float q = std::fabs(clip.w) > 1e-6f ? 1.0f / clip.w : 1.0f;
    return QPointF(double(width()) * (clip.x * q * 0.5 + 0.5), double(height()) * (0.5 - clip.y * q * 0.5));
}

float D3D11SceneWidget::worldSizeOfPixels(const Vector3 &point, float pixels) const
{
    const float n = std::max(pixels, 0.0f);
    const float screenHeight = float(roundedPixels(devicePixelRatioF() * height()));
    if (isOrthographicView())
        return orthographicViewHeight() * n / screenHeight;
    const GuideObject *viewed = viewedProjectorObject();
    Matrix4x4 view = multiplyMatrices(viewRotationMatrix(), translationMatrix(viewOffset.x, viewOffset.y, -viewOffset.z));
    if (lookThroughActive && viewed)
        view = projectorViewMatrix(*viewed);
    const float depth = std::max(0.1f, -transformPoint(point, view).z);
    float left, right, bottom, top, nearPlane, farPlane;
    if (projectorViewFrustum(left, right, bottom, top, nearPlane, farPlane))
        return (top - bottom) * depth / std::max(nearPlane, 1e-4f) * n / screenHeight;
    return 2.0f * depth * kTanHalfFov * n / screenHeight;
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::cameraEyePosition() const
{
    if (const GuideObject *viewed = lookThroughActive ? viewedProjectorObject() : nullptr)
        return {viewed->positionX, viewed->positionY, viewed->positionZ};
    return transformDirection({-viewOffset.x, -viewOffset.y, viewOffset.z}, viewRotationMatrix());
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::viewRayDirection(const QPointF &widgetPoint) const
{
    const float w = float(std::max(1, width())), h = float(std::max(1, height()));
    const float ndcX = float(widgetPoint.x()) / w * 2.0f - 1.0f;
    const float ndcY = 1.0f - float(widgetPoint.y()) / h * 2.0f;
    Vector3 direction;
    Matrix4x4 rotation = viewRotationMatrix();
    float left, right, bottom, top, nearPlane, farPlane;
    if (projectorViewFrustum(left, right, bottom, top, nearPlane, farPlane)) {
        direction = {ndcX * (right - left) / 2.0f + (right + left) / 2.0f,
                     ndcY * (top - bottom) / 2.0f + (top + bottom) / 2.0f, -nearPlane};
        if (const GuideObject *viewed = viewedProjectorObject())
            rotation = projectorViewMatrix(*viewed);
    } else {
        const float aspect = w / h;
        direction = {ndcX / std::max(1.0f / kTanHalfFov / std::max(aspect, 1e-4f), 1e-4f),
                     ndcY / std::max(1.0f / kTanHalfFov, 1e-4f), -1.0f};
    }
    const Vector3 world = transformDirection(direction, rotation);
    if (length(world) <= 1e-6f)
        return {0.0f, 0.0f, -1.0f};
    return normalizedVector(world);
}

bool D3D11SceneWidget::projectorViewFrustum(float &left, float &right, float &bottom, float &top, float &nearPlane,
                                            float &farPlane) const
{
    if (!lookThroughActive)
        return false;
    int outputWidth = lookThroughOptics.width, outputHeight = lookThroughOptics.height;
    float throwRatio = std::clamp(lookThroughOptics.throwRatio, 0.1f, 10.0f);
    float shiftX = lookThroughOptics.lensShiftX, shiftY = lookThroughOptics.lensShiftY;
    if (const GuideObject *object = viewedProjectorObject()) {
        outputWidth = std::max(1, object->resolutionWidth);
        outputHeight = std::max(1, object->resolutionHeight);
        throwRatio = std::clamp(object->throwRatio, 0.1f, 10.0f);
        shiftX = std::clamp(object->lensShiftX, -100.0f, 100.0f) / 100.0f;
        shiftY = std::clamp(object->lensShiftY, -100.0f, 100.0f) / 100.0f;
    }
    nearPlane = std::clamp(0.01f * focusDistance, 0.0001f, 0.1f);
    farPlane = std::max(std::fabs(viewOffset.z) + 100.0f * focusDistance + 100.0f, 100.0f);
    float halfWidth = nearPlane / (2.0f * throwRatio);
    const float aspect = float(std::max(1, outputWidth)) / float(std::max(1, outputHeight));
    float halfHeight = halfWidth / std::max(aspect, 0.001f);
    const float centerX = 2.0f * halfWidth * shiftX;
    const float centerY = -2.0f * halfHeight * shiftY;
    if (!(fixedRenderSizeActive && !fixedRenderSize.isEmpty())) {
        // Letterbox: the projector's image covers the centred image rectangle exactly.
        const QSize target = renderTargetSize();
        const float margin = 2.0f * float(std::lround(40.0 * devicePixelRatioF()));
        const float availableWidth = std::max(float(target.width()) - margin, 1.0f);
        const float availableHeight = std::max(float(target.height()) - margin, 1.0f);
        float imageWidth = availableWidth;
        float imageHeight = availableWidth / std::max(aspect, 0.001f);
        if (imageHeight > availableHeight) {
            imageHeight = availableHeight;
            imageWidth = availableHeight * aspect;
        }
        imageWidth = std::max(imageWidth, 1.0f);
        imageHeight = std::max(imageHeight, 1.0f);
        halfWidth = halfWidth * float(target.width()) / imageWidth;
        halfHeight = halfHeight * float(target.height()) / imageHeight;
    }
    left = centerX - halfWidth;
    right = centerX + halfWidth;
    bottom = centerY - halfHeight;
    top = centerY + halfHeight;
    return true;
}

float D3D11SceneWidget::perspectivePixelScale() const
{
    const float h = float(roundedPixels(height() * devicePixelRatioF()));
    return 8.0f / std::max(h / kTanHalfFov, 0.0001f);
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::objectWorldOrigin(const GuideObject &object) const
{
    const Matrix4x4 m = modelMatrix(object);
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::annotationLabelWorldPosition(const GuideObject &object) const
{
    return transformPoint({object.annotationLabelOffsetX, object.annotationLabelOffsetY, object.annotationLabelOffsetZ},
                          modelMatrix(object));
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::objectWorldCenter(const GuideObject &object) const
{
    Vector3 min, max;
    if (object.kind == 8 && object.curveBounds(min, max, false))
        return transformPoint({(min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f, (min.z + max.z) / 2.0f},
                              modelMatrix(object));
    return objectWorldOrigin(object);
}

float D3D11SceneWidget::zoomAdjustedLabelSize(float size) const
{
    const float d = std::clamp(focusDistance, 0.05f, 100000.0f);
    return std::max(0.1f, size / 0.48f) * 64.0f * std::clamp(std::sqrt(4.0f / d), 0.55f, 2.2f);
}

float D3D11SceneWidget::projectedSegmentCosine(const Vector3 &a, const Vector3 &b, const Vector3 &c) const
{
    const QPointF pa = worldToScreen(a), pb = worldToScreen(b), pc = worldToScreen(c);
    const QPointF ab = pb - pa, bc = pc - pb;
    const double ab2 = QPointF::dotProduct(ab, ab), bc2 = QPointF::dotProduct(bc, bc);
    if (ab2 <= 1e-6 || bc2 <= 1e-6)
        return 0.0f;
    return float(QPointF::dotProduct(ab, bc) / (std::sqrt(ab2) * std::sqrt(bc2)));
}

float D3D11SceneWidget::projectedPlacementScore(const Vector3 &a, const Vector3 &b, const Vector3 &c) const
{
    const QPointF ac = worldToScreen(c) - worldToScreen(a);
    return projectedSegmentCosine(a, b, c) * 1000000.0f + float(QPointF::dotProduct(ac, ac));
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::outwardDimensionOffset(const Vector3 &centre, const Vector3 &point,
                                                                   const Vector3 &offset) const
{
    if (projectedPlacementScore(centre, point, sub(point, offset))
        > projectedPlacementScore(centre, point, add(point, offset)))
        return scaled(offset, -1.0f);
    return offset;
}

QString D3D11SceneWidget::cameraViewCaption() const
{
    if (lookThroughActive) {
        const QString name = lookThroughName.trimmed();
        return QStringLiteral("%1 View").arg(name.isEmpty() ? QStringLiteral("Projector") : name);
    }
    switch (currentViewMode) {
    case Top:
        return QStringLiteral("Top");
    case Side:
        return QStringLiteral("Side");
    case Front:
        return QStringLiteral("Front");
    default:
        return QStringLiteral("Perspective");
    }
}

void D3D11SceneWidget::panCamera(const QPoint &pixelDelta)
{
    leaveProjectorView();
    const float h = float(std::max(1, height()));
    const float units = isOrthographicView()
                            ? std::max(2.0f * kTanHalfFov * clampFocus(focusDistance), 0.001f) / h
                            : std::max(0.0016f * focusDistance, 0.0025f);
    viewOffset.x += float(pixelDelta.x()) * units;
    viewOffset.y -= float(pixelDelta.y()) * units;
    const Matrix4x4 r = viewRotationMatrix();
    const float depth = transformVector(cameraTarget, r).z;
    cameraTarget = transformDirection({-viewOffset.x, -viewOffset.y, depth}, r);
    requestRender();
}

void D3D11SceneWidget::zoomCamera(float factor)
{
    if (!std::isfinite(factor) || factor <= 0.0f)
        return;
    leaveProjectorView();
    if (isOrthographicView()) {
        focusDistance = zoomReferenceDistance = clampFocus(focusDistance * factor);
    } else if (factor < 1.0f) {
        const float step = (1.0f - factor) * std::max({focusDistance, zoomReferenceDistance, 0.25f});
        float advance = step;
        if (focusDistance > 0.25f) {
            advance = std::max(0.0f, 0.25f - (focusDistance - step));
            focusDistance = std::max(0.25f, focusDistance - step);
        } else {
            focusDistance = 0.25f;
        }
        // Closes on the target down to 0.25 m, then flies through it.
        const SceneVector3 forward = forwardAxis(viewRotationMatrix());
        if (length(forward) > 1e-6f)
            cameraTarget = add(cameraTarget, scaled(normalizedVector(forward), advance));
    } else {
        focusDistance = clampFocus(std::max(zoomReferenceDistance, focusDistance) * (factor - 1.0f) + focusDistance);
    }
    updateCameraTarget();
    requestRender();
}

void D3D11SceneWidget::saveCameraForViewMode()
{
    if (lookThroughActive)
        return;
    SavedViewModeCamera &slot = savedViewModeCameras[size_t(std::clamp(currentViewMode, 0, 3))];
    slot.viewMode = currentViewMode;
    slot.pitch = cameraPitch;
    slot.yaw = cameraYaw;
    slot.focusDistance = focusDistance;
    slot.targetX = cameraTarget.x;
    slot.targetY = cameraTarget.y;
    slot.targetZ = cameraTarget.z;
    slot.valid = true;
}

bool D3D11SceneWidget::applySavedCameraForViewMode(int mode)
{
    const SavedViewModeCamera &slot = savedViewModeCameras[size_t(std::clamp(mode, 0, 3))];
    if (!slot.valid)
        return false;
    currentViewMode = std::clamp(mode, 0, 3);
    cameraPitch = slot.pitch;
    cameraYaw = slot.yaw;
    focusDistance = zoomReferenceDistance = clampFocus(slot.focusDistance);
    cameraTarget = {slot.targetX, slot.targetY, slot.targetZ};
    updateCameraTarget();
    return true;
}

void D3D11SceneWidget::setCameraViewMode(CameraViewMode mode)
{
    const int newMode = std::clamp(int(mode), 0, 3);
    const bool wasLookingThrough = lookThroughActive;
    saveCameraForViewMode();
    leaveProjectorView();
    if (newMode == currentViewMode && !wasLookingThrough)
        return;
    if (!applySavedCameraForViewMode(newMode))
        currentViewMode = newMode;
    helpOverlayDirty = true;
    viewCaptionDirty = true;
    updateCameraTarget();
    if (cameraViewModeChangedCallback)
        cameraViewModeChangedCallback(CameraViewMode(currentViewMode));
    renderNow();
}

void D3D11SceneWidget::setCameraState(const CameraState &state)
{
    leaveProjectorView();
    currentViewMode = std::clamp(state.viewMode, 0, 3);
    cameraPitch = state.rotationX;
    cameraYaw = state.rotationY;
    focusDistance = zoomReferenceDistance = clampFocus(state.focusDistance);
    cameraTarget = {state.targetX, state.targetY, state.targetZ};
    updateCameraTarget();
    savedViewModeCameras.fill(SavedViewModeCamera());
    saveCameraForViewMode();
    helpOverlayDirty = true;
    viewCaptionDirty = true;
    if (cameraViewModeChangedCallback)
        cameraViewModeChangedCallback(CameraViewMode(currentViewMode));
    renderNow();
}

void D3D11SceneWidget::frameAllObjects()
{
    if (objects.empty())
        return;
    const Matrix4x4 r = viewRotationMatrix();
    FloatBounds box;
    for (const GuideObject &object : objects) {
        if (!object.visible)
            continue;
        const Matrix4x4 model = modelMatrix(object);
        const auto accumulate = [&](const Vector3 &local) { accumulateViewSpaceBounds(model, r, local, box); };
        if (object.kind == 9) {
            accumulate({object.distanceStartX, object.distanceStartY, object.distanceStartZ});
            accumulate({object.distanceEndX, object.distanceEndY, object.distanceEndZ});
        } else if (object.kind == 2) {
            const float angle = std::max(std::clamp(object.cylinderAngle, 1.0f, 360.0f) * std::numbers::pi_v<float> / 180.0f, 0.001f);
            const float radius = std::max(0.05f, 2.0f * std::max(0.1f, object.halfWidth) / angle);
            const int n = std::clamp(int(std::ceil(object.cylinderAngle / 16.0f)), 4, 32);
            const float h = std::max(0.1f, object.halfHeight);
            for (int i = 0; i <= n; ++i) {
                const float t = angle * float(i) / float(n) - angle / 2.0f;
                accumulate({radius * std::sin(t), h, -radius * std::cos(t)});
                accumulate({radius * std::sin(t), -h, -radius * std::cos(t)});
            }
        } else {
            const float hw = std::max(0.1f, object.halfWidth), hh = std::max(0.1f, object.halfHeight);
            const float hd = (object.kind >= 6 && object.kind <= 8)
                                 ? std::max(0.01f, object.halfDepth)
                                 : std::max(0.06f, 0.04f * std::max(hw, hh) * std::max(0.0f, object.scaleZ));
            for (int corner = 0; corner < 8; ++corner)
                accumulate({corner & 1 ? hw : -hw, corner & 2 ? hh : -hh, corner & 4 ? hd : -hd});
        }
    }
    if (!box.hasPoints)
        return;
    const float sx = std::max(0.5f, (box.max.x - box.min.x) / 2.0f);
    const float sy = std::max(0.5f, (box.max.y - box.min.y) / 2.0f);
    const float sz = std::max(0.2f, (box.max.z - box.min.z) / 2.0f);
    const float dpr = float(devicePixelRatioF());
    const float aspect = float(roundedPixels(width() * dpr)) / float(roundedPixels(height() * dpr));
    const float distance = std::clamp(
        std::max(sy / std::max(kTanHalfFov, 1e-4f), sx / std::max(aspect * kTanHalfFov, 1e-4f)) * 1.18f + sz + 0.8f,
        1.8f, 100.0f);
    focusDistance = zoomReferenceDistance = distance;
    cameraTarget = transformDirection({(box.min.x + box.max.x) / 2.0f, (box.min.y + box.max.y) / 2.0f,
                                       (box.min.z + box.max.z) / 2.0f},
                                      r);
    updateCameraTarget();
    requestRender();
}

void D3D11SceneWidget::frameSelection()
{
    if (!showObjects || !isValidObjectIndex(currentIndex))
        return;
    const Matrix4x4 r = viewRotationMatrix();
    const float dpr = float(devicePixelRatioF());
    const float aspect = float(roundedPixels(width() * dpr)) / float(roundedPixels(height() * dpr));
    float distance = 0.0f;
    if (selectedIndices.size() < 2) {
        const GuideObject &object = objects[size_t(currentIndex)];
        if (!object.visible)
            return;
        const Matrix4x4 m = transformStateMatrix();
        if (object.kind == 9) {
            const Vector3 a = transformPoint({object.distanceStartX, object.distanceStartY, object.distanceStartZ}, m);
            const Vector3 b = transformPoint({object.distanceEndX, object.distanceEndY, object.distanceEndZ}, m);
            cameraTarget = scaled(add(a, b), 0.5f);
            const Vector3 extent = transformVector(sub(b, a), r);
            const float hx = std::fabs(extent.x) / 2.0f, hy = std::fabs(extent.y) / 2.0f,
                        hz = std::fabs(extent.z) / 2.0f;
            distance = std::clamp(std::max(std::max(hy, 0.25f) / std::max(kTanHalfFov, 1e-4f),
                                           std::max(hx, 0.25f) / std::max(aspect * kTanHalfFov, 1e-4f))
                                      + std::max(hz, 0.1f) + 0.8f,
                                  1.8f, 100.0f);
        } else {
            const TransformState &t = cachedTransformState;
            const float ex = std::max(0.1f, std::max(0.05f, t.scaleX) * cachedHalfWidth);
            const float ey = std::max(0.1f, std::max(0.05f, t.scaleY) * cachedHalfHeight);
            float ez = std::max(0.1f, 0.08f * std::max(cachedHalfWidth, cachedHalfHeight) * std::max(0.05f, t.scaleZ));
            float e = 0.0f;
            if (object.kind == 2) {
                const float angle = std::clamp(object.cylinderAngle, 1.0f, 360.0f) * std::numbers::pi_v<float> / 180.0f;
                const float radius = std::max(0.05f, 2.0f * cachedHalfWidth / std::max(angle, 0.001f));
                ez = std::max(ez, radius * std::max(0.05f, t.scaleZ));
                if (angle < 6.2800436f)
                    e = -(radius * std::cos(angle / 2.0f) + radius) / 2.0f;
            } else if (object.kind == 6 || object.kind == 7) {
                ez = std::max(0.1f, std::max(0.05f, t.scaleZ) * object.halfDepth);
            }
            distance = std::clamp(3.0f * std::sqrt(ex * ex + ey * ey + ez * ez), 1.8f, 12.0f);
            cameraTarget = transformPoint({0.0f, 0.0f, e}, m);
        }
    } else {
        Vector3 min, max;
        if (!selectionWorldBounds(min, max))
            return;
        const Vector3 half{std::max(0.1f, (max.x - min.x) / 2.0f), std::max(0.1f, (max.y - min.y) / 2.0f),
                           std::max(0.1f, (max.z - min.z) / 2.0f)};
        distance = std::clamp(3.0f * length(half), 1.8f, 100.0f);
        cameraTarget = scaled(add(min, max), 0.5f);
    }
    focusDistance = zoomReferenceDistance = distance;
    updateCameraTarget();
    requestRender();
}

bool D3D11SceneWidget::enterProjectorView(int objectIndex)
{
    if (!showObjects || !isValidObjectIndex(objectIndex))
        return false;
    const GuideObject &object = objects[size_t(objectIndex)];
    if (object.kind != 3 && object.kind != 4)
        return false;
    saveCameraForViewMode();
    viewModeBeforeLookThrough = currentViewMode;
    const Matrix4x4 model = modelMatrix(object);
    Vector3 d = transformVector({0.0f, 0.0f, -1.0f}, model);
    d = length(d) <= 1e-6f ? Vector3{0.0f, 0.0f, -1.0f} : normalizedVector(d);
    cameraYaw = std::atan2(d.x, -d.z);
    cameraPitch = std::atan2(-d.y, std::max(1e-6f, std::sqrt(d.x * d.x + d.z * d.z)));
    currentViewMode = Perspective;
    focusDistance = zoomReferenceDistance = clampFocus(projectorThrowDistance(object));
    cameraTarget = add({model.m[3][0], model.m[3][1], model.m[3][2]}, scaled(d, focusDistance));
    updateCameraTarget();
    lookThroughObject(objectIndex);
    helpOverlayDirty = true;
    viewCaptionDirty = true;
    if (cameraViewModeChangedCallback)
        cameraViewModeChangedCallback(Perspective);
    updateRenderTimer();
    renderNow();
    return true;
}

void D3D11SceneWidget::lookThroughObject(int objectIndex)
{
    const GuideObject &object = objects[size_t(objectIndex)];
    lookThroughActive = true;
    lookThroughIndex = objectIndex;
    lookThroughName = object.name.trimmed();
    if (lookThroughName.isEmpty())
        lookThroughName = object.kind == 4 ? QStringLiteral("Camera") : QStringLiteral("Projector");
    lookThroughOptics.width = std::max(1, object.resolutionWidth);
    lookThroughOptics.height = std::max(1, object.resolutionHeight);
    lookThroughOptics.throwRatio = std::clamp(object.throwRatio, 0.1f, 10.0f);
    lookThroughOptics.lensShiftX = std::clamp(object.lensShiftX, -100.0f, 100.0f) / 100.0f;
    lookThroughOptics.lensShiftY = std::clamp(object.lensShiftY, -100.0f, 100.0f) / 100.0f;
}

bool D3D11SceneWidget::enterCurrentProjectorView()
{
    return enterProjectorView(currentIndex);
}

void D3D11SceneWidget::leaveProjectorView()
{
    if (!lookThroughActive && lookThroughIndex < 0 && lookThroughName.isEmpty())
        return;
    lookThroughActive = false;
    lookThroughIndex = -1;
    lookThroughName.clear();
    viewCaptionDirty = true;
    updateRenderTimer();
}

const D3D11SceneWidget::GuideObject *D3D11SceneWidget::viewedProjectorObject() const
{
    if (!lookThroughActive || lookThroughIndex < 0 || lookThroughIndex >= int(objects.size()))
        return nullptr;
    const GuideObject &object = objects[size_t(lookThroughIndex)];
    return object.kind == 3 || object.kind == 4 ? &object : nullptr;
}

void D3D11SceneWidget::wheelEvent(QWheelEvent *event)
{
    const int delta = event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y();
    const float steps = float(delta) / 120.0f;
    if (std::fabs(steps) < 0.0001f) {
        gpu::ViewWidget::wheelEvent(event);
        return;
    }
    zoomCamera(std::pow(0.96f, steps));
    requestRender();
    event->accept();
}

void D3D11SceneWidget::pickRay(const QPointF &pixel, Vector3 &origin, Vector3 &direction) const
{
    if (isOrthographicView()) {
        const Matrix4x4 r = viewRotationMatrix();
        const float w = float(std::max(1, width())), h = float(std::max(1, height()));
        const float viewHeight = orthographicViewHeight();
        const float sx = (2.0f * float(pixel.x()) / w - 1.0f) / 2.0f * viewHeight * w / h;
        const float sy = (1.0f - 2.0f * float(pixel.y()) / h) / 2.0f * viewHeight;
        origin = transformDirection({sx - viewOffset.x, sy - viewOffset.y, viewOffset.z}, r);
        direction = forwardAxis(r);
        const float l = length(direction);
        direction = l <= 1e-6f ? Vector3{} : scaled(direction, 1.0f / l);
    } else {
        origin = cameraEyePosition();
        direction = viewRayDirection(pixel);
    }
}

bool D3D11SceneWidget::projectInFront(const Vector3 &world, QPointF &screen) const
{
    const ClipPoint clip = toClip(world, viewProjectionMatrix());
    if (!(clip.w > 1e-6f))
        return false;
    const float q = 1.0f / clip.w; // as worldToScreen
    screen = QPointF(double(width()) * (clip.x * q * 0.5 + 0.5), double(height()) * (0.5 - clip.y * q * 0.5));
    return std::isfinite(screen.x()) && std::isfinite(screen.y());
}

bool D3D11SceneWidget::groundPlaneHit(const QPointF &widgetPos, Vector3 &hit) const
{
    if (width() < 1 || height() < 1)
        return false;
    Vector3 origin, direction;
    pickRay(widgetPos, origin, direction);
    if (std::fabs(direction.y) <= 1e-6f)
        return false;
    const float t = -origin.y / direction.y;
    if (!(t > 0.0001f))
        return false;
    const Vector3 point{origin.x + t * direction.x, 0.0f, origin.z + t * direction.z};
    if (!std::isfinite(point.x) || !std::isfinite(point.z))
        return false;
    hit = point;
    return true;
}
