#pragma once
// Reaches the 3D view's protected state for the scene tests: the object list, the camera
// members, the timers and the pointer flag that mouse input will drive.
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneUndo.h"

#include <QTimer>

#include <QByteArray>

#include <cmath>

class SceneProbe : public D3D11SceneWidget {
public:
    using D3D11SceneWidget::D3D11SceneWidget;

    std::vector<GuideObject> &objectList() { return objects; }
    GuideObject &object(int index) { return objects[size_t(index)]; }
    int current() const { return currentIndex; }
    const std::vector<int> &storedSelection() const { return selectedIndices; }
    bool pivotCached() const { return cachedSelectionPivotValid; }
    const Vector3 &pivot() const { return cachedSelectionPivot; }
    const std::vector<UndoSnapshot> &undoEntries() const { return undoStack; }
    const std::vector<UndoSnapshot> &redoEntries() const { return redoStack; }
    bool sceneGeometryMarked() const { return sceneGeometryDirty; }
    bool curveDrawing() const { return curveDrawingMode; }

    QTimer *timer() const { return renderTimer; }
    QTimer *movieTimer() const { return movieFrameTimer; }
    bool queued() const { return renderQueued; }
    void setPointerHeld(bool held)
    {
        pointerInteractionActive = held;
        updateRenderTimer();
    }
    gpu::Texture2D depthTexture() const { return depthStencilTexture; }
    QImage backBuffer() const { return readBackBufferImage(); }

    float focus() const { return focusDistance; }
    float zoomReference() const { return zoomReferenceDistance; }
    void setFocus(float focus, float reference)
    {
        focusDistance = focus;
        zoomReferenceDistance = reference;
        updateCameraTarget();
    }
    Vector3 target() const { return cameraTarget; }
    float pitch() const { return cameraPitch; }
    float yaw() const { return cameraYaw; }
    void setOrbit(float pitchRadians, float yawRadians)
    {
        cameraPitch = pitchRadians;
        cameraYaw = yawRadians;
        updateCameraTarget();
    }
    bool lookingThrough() const { return lookThroughActive; }
    int lookThroughObject() const { return lookThroughIndex; }

    void drop(QDropEvent *event) { dropEvent(event); }
    // As a Spout input without a frame reports it.
    void reportSpoutGpuNotice(const QString &sender, const QString &adapter)
    {
        if (spoutGpuNoticeCallback)
            spoutGpuNoticeCallback(sender, adapter);
    }

    // Pointer state for the editing tests.
    int pointerMode() const { return mouseMode; }
    int gizmoHandle() const { return activeGizmoHandle; }
    ObjectHandle distanceHandle() const { return activeDistanceHandle; }
    ObjectHandle commentHandle() const { return activeCommentHandle; }
    CurvePointHandle curvePoint() const { return activeCurvePoint; }
    bool rubberBand() const { return rubberBandActive; }
    bool closeHint() const { return curveCloseHint; }
    // A scripted grab of a gizmo handle at a pointer position, as a press would start it.
    void grabGizmo(int handle, const QPoint &pos)
    {
        beginPointerInteraction(pos);
        activeGizmoHandle = handle;
        startDrag(true);
    }
    void setGizmoHandle(int handle) { activeGizmoHandle = handle; }
    void grabDistanceEnd(int object, int end) { grabbedDistanceHandle = {object, end}; }
    void setCommentHandle(int object, int part) { activeCommentHandle = {object, part}; }

    // The next index a test object gets, appended as a factory would.
    int append(GuideObject object) { return appendNewObject(std::move(object)); }
};

namespace scene_test {

inline bool near(float a, float b, float tolerance = 1e-4f)
{
    return std::fabs(a - b) <= tolerance;
}

// How high the straight line from `from`, inside an upright cylinder round (centreX, centreZ),
// to `to`, outside it, crosses the cylinder: where light that reaches `to` left the wall.
inline float heightLeavingCylinder(const D3D11SceneWidget::Vector3 &from, const D3D11SceneWidget::Vector3 &to,
                                   float centreX, float centreZ, float radius)
{
    const double ox = from.x - centreX, oz = from.z - centreZ, dx = to.x - from.x, dz = to.z - from.z;
    const double a = dx * dx + dz * dz, b = 2.0 * (ox * dx + oz * dz), c = ox * ox + oz * oz - double(radius) * radius;
    const double s = (-b + std::sqrt(std::max(b * b - 4.0 * a * c, 0.0))) / (2.0 * std::max(a, 1e-12));
    return float(from.y + s * (to.y - from.y));
}

inline D3D11SceneWidget::GuideObject plane(const QString &name, float x = 0.0f, float halfSize = 0.5f)
{
    D3D11SceneWidget::GuideObject object;
    object.kind = 1;
    object.name = name;
    object.positionX = x;
    object.halfWidth = object.halfHeight = halfSize;
    object.widthMm = object.heightMm = int(std::lround(halfSize * 2000.0f));
    return object;
}

inline D3D11SceneWidget::GuideObject ofKind(int kind, const QString &name, float x = 0.0f)
{
    D3D11SceneWidget::GuideObject object = plane(name, x);
    object.kind = kind;
    return object;
}

// The CPU copy of a GPU buffer (of any usage) through a staging twin; empty on failure.
inline QByteArray readBuffer(const gpu::Device &device, const gpu::Buffer &buffer)
{
    gpu::BufferDesc desc = buffer.desc();
    desc.usage = gpu::Usage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = gpu::CpuAccess::Read;
    gpu::Buffer staging;
    if (gpu::failed(device.createBuffer(desc, nullptr, &staging)))
        return {};
    gpu::Context context = device.immediateContext();
    context.copyResource(staging, buffer);
    gpu::MappedSubresource mapped;
    if (gpu::failed(context.map(staging, gpu::MapType::Read, 0, &mapped)))
        return {};
    QByteArray bytes(static_cast<const char *>(mapped.data), qsizetype(desc.byteWidth));
    context.unmap(staging);
    return bytes;
}

} // namespace scene_test
