// Scripted navigation and gizmo drags for tutorial runs: the camera and gizmo code of real
// mouse input, fed step by step with a pause after each so that every pose is rendered and
// can be recorded. Pauses run the event loop, so the view may be closed meanwhile; the
// operations then stop without touching it.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneUndo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaximumSteps = 240;

// Events processed in slices of at most 16 ms until ms have passed; false when the view
// was destroyed meanwhile.
bool pauseWithEvents(const QPointer<D3D11SceneWidget> &view, int ms)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
        if (!view)
            return false;
        const qint64 left = qint64(ms) - clock.elapsed();
        if (left <= 0)
            break;
        QThread::msleep(ulong(std::min<qint64>(left, 16)));
    } while (clock.elapsed() < ms);
    return true;
}

// Offset i of count along a whole-pixel delta, rounded half away from zero.
QPoint reachedOffset(int i, int count, const QPoint &delta)
{
    return {int(std::lround(double(i) * delta.x() / count)), int(std::lround(double(i) * delta.y() / count))};
}

} // namespace

int D3D11SceneWidget::gizmoHandleFromName(const QString &name)
{
    if (name == QLatin1String("x") || name == QLatin1String("xaxis"))
        return 1;
    if (name == QLatin1String("y") || name == QLatin1String("yaxis"))
        return 2;
    if (name == QLatin1String("z") || name == QLatin1String("zaxis"))
        return 3;
    if (name == QLatin1String("xy"))
        return 4;
    if (name == QLatin1String("yz"))
        return 5;
    if (name == QLatin1String("xz"))
        return 6;
    if (name == QLatin1String("screen") || name == QLatin1String("ring"))
        return 8;
    return 7;
}

bool D3D11SceneWidget::dragViewport(const QString &mode, const QPoint &delta, int steps, int durationMs)
{
    const QString kind = mode.trimmed().toLower();
    const int count = std::clamp(steps, 1, kMaximumSteps);
    const int pause = std::max(1, durationMs / count);
    const QPointer<D3D11SceneWidget> self(this);
    QPoint previous;
    for (int i = 1; i <= count; ++i) {
        const QPoint reached = reachedOffset(i, count, delta);
        const QPoint step = reached - previous;
        previous = reached;
        if (!step.isNull()) {
            if (kind == QLatin1String("pan")) {
                panCamera(step);
            } else if (kind == QLatin1String("dolly")) {
                // Right or up on screen dollies in, as the right-button drag does.
                const int amount = step.x() - step.y();
                if (amount != 0) {
                    zoomCamera(std::pow(0.9975f, float(amount)));
                    requestRender();
                }
            } else if (lookThroughActive || currentViewMode == Perspective) {
                leaveProjectorView();
                cameraYaw += float(step.x()) * 0.01f;
                cameraPitch += float(step.y()) * 0.01f;
                updateCameraTarget();
                requestRender();
            }
            requestRender();
        }
        if (!pauseWithEvents(self, pause))
            return false;
    }
    return true;
}

bool D3D11SceneWidget::wheelViewport(int notches, int steps, int durationMs)
{
    const int count = std::clamp(steps, 1, kMaximumSteps);
    const int pause = std::max(1, durationMs / count);
    const QPointer<D3D11SceneWidget> self(this);
    int previous = 0;
    for (int i = 1; i <= count; ++i) {
        const int reached = int(std::lround(double(i) * notches / count));
        if (reached != previous) {
            zoomCamera(std::pow(0.96f, float(reached - previous)));
            requestRender();
            previous = reached;
        }
        if (!pauseWithEvents(self, pause))
            return false;
    }
    return true;
}

bool D3D11SceneWidget::dragSelectedTransform(TransformMode mode, const QString &handle, const QPoint &delta,
                                             int steps, int durationMs)
{
    if (!showObjects || !hasCurrentObject() || !isAnySelectedObjectVisible())
        return false;
    const int handleId = gizmoHandleFromName(handle.trimmed().toLower());
    setTransformMode(mode);
    if (!isTransformEnabled())
        setTransformEnabled(true);

    // The press on the handle.
    activeGizmoHandle = handleId;
    startDrag(true);
    const QPointF origin = worldToScreen(gizmoOrigin());
    QPoint start(int(std::lround(origin.x())), int(std::lround(origin.y())));
    if (handleId == 1 || handleId == 2 || handleId == 3 || handleId == 8)
        start.rx() += 120;
    lastMousePos = start;

    const int count = std::clamp(steps, 1, kMaximumSteps);
    const int pause = std::max(1, durationMs / count);
    const QPointer<D3D11SceneWidget> self(this);
    QPoint previous = start;
    for (int i = 1; i <= count; ++i) {
        const QPoint current = start + reachedOffset(i, count, delta);
        const QPoint step = current - previous;
        // A selection or mode change during a pause ends the grab, as it would under the mouse.
        if (!step.isNull() && mouseMode == 4 && activeGizmoHandle == handleId)
            dragGizmo(step, previous, current);
        previous = current;
        lastMousePos = current;
        if (!pauseWithEvents(self, pause))
            return false;
    }

    // The release.
    if (dragUndoPending && !undoSnapshotsEqual(dragStartSnapshot, captureUndoState())) {
        pushUndoSnapshot(dragStartSnapshot);
        redoStack.clear();
    }
    dragUndoPending = false;
    mouseMode = 0;
    activeGizmoHandle = 0;
    dragStartStates.clear();
    moveSnap = MoveSnapState();
    setCursor(Qt::OpenHandCursor);
    notifyTransformState(true);
    requestRender();
    return true;
}
