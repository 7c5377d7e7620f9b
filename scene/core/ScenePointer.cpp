// Mouse and keys of the 3D view: camera orbit, pan and zoom with Alt, presses that grab
// distance ends, curve handles, comments or the gizmo, click and rubber-band selection,
// and the view's shortcuts. Every drag becomes one undo step at its release.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneObject.h"
#include "scene/core/SceneUndo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

Qt::KeyboardModifiers editingModifiers(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

Qt::MouseButton modeButton(int mode)
{
    switch (mode) {
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::RightButton;
    default:
        return Qt::LeftButton;
    }
}

} // namespace

void D3D11SceneWidget::beginPointerInteraction(const QPoint &pos)
{
    pointerInteractionActive = true;
    updateRenderTimer(); // stops the render and movie timers while the button is held
    setFocus(Qt::MouseFocusReason);
    lastMousePos = pos;
}

void D3D11SceneWidget::startDrag(bool gizmo)
{
    moveSnap = MoveSnapState();
    dragStartSnapshot = captureUndoState();
    dragUndoPending = true;
    if (gizmo) {
        const TransformState &t = cachedTransformState;
        unsnappedRotation = {t.rotationX, t.rotationY, t.rotationZ};
        worldAxisRotation = {0.0f, 0.0f, 0.0f};
        captureDragStartStates();
    }
    mouseMode = gizmo ? 4 : 6;
    setCursor(gizmo ? Qt::SizeAllCursor : Qt::ClosedHandCursor);
}

void D3D11SceneWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const Qt::MouseButton button = event->button();
    pointerModifiers = modifiers;

    if (button == Qt::LeftButton && viewCaptionRect.contains(QPointF(pos))) {
        setFocus(Qt::MouseFocusReason);
        activeGizmoHandle = 0;
        mouseMode = 0;
        if (viewCaptionClickedCallback)
            viewCaptionClickedCallback(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (button == Qt::MiddleButton || button == Qt::RightButton) {
        if (alt) {
            beginPointerInteraction(pos);
            mouseMode = button == Qt::MiddleButton ? 2 : 3;
            activeGizmoHandle = 0;
            setCursor(button == Qt::MiddleButton ? Qt::SizeAllCursor : Qt::SizeVerCursor);
            event->accept();
            return;
        }
        if (button == Qt::RightButton && curveDrawingMode) {
            curveDrawingMode = false;
            if (curveCloseHint) {
                curveCloseHint = false;
                requestRender();
            }
            setCursor(Qt::OpenHandCursor);
            event->accept();
            return;
        }
        gpu::ViewWidget::mousePressEvent(event);
        return;
    }
    if (button != Qt::LeftButton) {
        gpu::ViewWidget::mousePressEvent(event);
        return;
    }

    beginPointerInteraction(pos);
    if (alt) {
        activeGizmoHandle = 0;
        mouseMode = 1;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (curveDrawingMode && !ctrl && addCurvePointAtClick(QPointF(pos))) {
        // Holding the button shapes the new point's out-handle; the click has its own undo step.
        draggedCurvePoint = activeCurvePoint;
        mouseMode = 6;
        dragUndoPending = false;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (ctrl && insertCurvePointAt(pos)) {
        event->accept();
        return;
    }
    if (showObjects && (isDistanceHandleActive() || isHoveringAnnotationHandle())) {
        activeGizmoHandle = pickGizmoHandle(pos);
        if (activeGizmoHandle != 0) {
            startDrag(true);
            event->accept();
            return;
        }
    }
    if (!ctrl) {
        int object = -1, point = -1;
        const int end = pickDistanceHandle(pos, object);
        if (end >= 0) {
            selectObject(object);
            activeDistanceHandle = {object, end};
            activeCommentHandle = ObjectHandle();
            setTransformMode(Translate);
            setTransformEnabled(true);
            activeGizmoHandle = 0;
            mouseMode = 0;
            setCursor(Qt::OpenHandCursor);
            notifyTransformState(true);
            requestRender();
            event->accept();
            return;
        }
        const int part = pickCurveHandle(pos, object, point);
        if (part >= 0) {
            pressCurveHandle(object, point, part, modifiers);
            event->accept();
            return;
        }
        const int line = pickDistanceLine(pos);
        if (line >= 0) {
            selectObject(line);
            clearHoverState();
            mouseMode = 0;
            setCursor(Qt::OpenHandCursor);
            event->accept();
            return;
        }
        const int commentPart = pickCommentHandle(pos, object);
        if (commentPart >= 0) {
            selectObject(object);
            activeDistanceHandle = ObjectHandle();
            activeCurvePoint = CurvePointHandle();
            activeCommentHandle = {object, commentPart};
            if (currentTransformMode != Scale)
                setTransformMode(Translate);
            setTransformEnabled(true);
            activeGizmoHandle = 0;
            mouseMode = 0;
            setCursor(Qt::OpenHandCursor);
            requestRender();
            event->accept();
            return;
        }
    }
    activeGizmoHandle = !ctrl && hasCurrentObject() ? pickGizmoHandle(pos) : 0;
    if (activeGizmoHandle != 0) {
        startDrag(true);
        event->accept();
        return;
    }

    pressPickIndex = pickObjectAt(pos);
    clearHoverState();
    curveDrawingMode = false;
    pressPending = true;
    rubberBandActive = false;
    pressPos = rubberBandEnd = pos;
    pressModifiers = modifiers;
    mouseMode = 7;
    setCursor(isValidObjectIndex(pressPickIndex) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    event->accept();
}

void D3D11SceneWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (mouseMode == 0) {
        if (curveDrawingMode) {
            curveDrawingHint(pos);
            event->accept();
            return;
        }
        if (curveCloseHint) {
            curveCloseHint = false;
            requestRender();
        }
        gpu::ViewWidget::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & modeButton(mouseMode))) {
        gpu::ViewWidget::mouseMoveEvent(event);
        return;
    }
    pointerModifiers = event->modifiers();
    const QPoint delta = pos - lastMousePos;
    const QPoint previous = lastMousePos;
    lastMousePos = pos;

    if (mouseMode == 7) {
        rubberBandEnd = pos;
        const QPoint travel = pos - pressPos;
        if (!rubberBandActive
            && std::abs(travel.x()) + std::abs(travel.y()) >= std::max(1, QApplication::startDragDistance())) {
            rubberBandActive = true;
            pressPickIndex = -1;
            setCursor(Qt::CrossCursor);
        }
        if (rubberBandActive)
            requestRender();
        event->accept();
        return;
    }
    event->accept();
    if (delta.isNull())
        return;
    switch (mouseMode) {
    case 1:
        if (currentViewMode != Perspective)
            return;
        leaveProjectorView();
        cameraYaw += float(delta.x()) * 0.01f;
        cameraPitch += float(delta.y()) * 0.01f;
        updateCameraTarget();
        requestRender();
        return;
    case 2:
        panCamera(delta);
        return;
    case 3: {
        const float v = float(delta.x() - delta.y());
        if (std::fabs(v) > 0.001f) {
            zoomCamera(std::pow(0.9975f, v));
            requestRender();
        }
        return;
    }
    case 4:
        dragGizmo(delta, previous, pos);
        return;
    case 6: {
        Vector3 hit;
        if (groundPlaneHit(QPointF(pos), hit))
            dragCurvePoint(hit, !event->modifiers().testFlag(Qt::ControlModifier));
        return;
    }
    default:
        return;
    }
}

void D3D11SceneWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const bool handled = mouseMode != 0;
    if (handled) {
        if (mouseMode == 7 && event->button() == Qt::LeftButton)
            finishClickSelection(event->position().toPoint());
        if ((mouseMode == 4 || mouseMode == 6) && dragUndoPending) {
            if (!undoSnapshotsEqual(dragStartSnapshot, captureUndoState())) {
                pushUndoSnapshot(dragStartSnapshot);
                redoStack.clear();
            }
            dragUndoPending = false;
        }
        mouseMode = 0;
        activeGizmoHandle = 0;
        draggedCurvePoint = CurvePointHandle();
        dragStartStates.clear();
        moveSnap = MoveSnapState();
        setCursor(Qt::OpenHandCursor);
    }
    if (pointerInteractionActive) {
        pointerInteractionActive = false;
        updateRenderTimer();
        scheduleMovieFrameTimer();
    }
    if (handled)
        event->accept();
    else
        gpu::ViewWidget::mouseReleaseEvent(event);
}

void D3D11SceneWidget::finishClickSelection(const QPoint &pos)
{
    if (!pressPending)
        return;
    rubberBandEnd = pos;
    const QRect rect = QRect(pressPos, rubberBandEnd).normalized();
    const bool additive = pressModifiers & (Qt::ControlModifier | Qt::ShiftModifier);
    const bool toggle = pressModifiers.testFlag(Qt::ControlModifier);
    if (rubberBandActive) {
        if (showObjects && !objects.empty() && !rect.isEmpty()) {
            const QRectF band = QRectF(rect).adjusted(-1, -1, 1, 1);
            std::vector<int> hits;
            for (int i = 0; i < int(objects.size()); ++i) {
                QRectF bounds;
                if (objectScreenBounds(objects[size_t(i)], bounds)
                    && (band.intersects(bounds) || band.contains(bounds.center())))
                    hits.push_back(i);
            }
            if (additive) {
                std::vector<int> list = selectedIndices;
                for (int i : hits)
                    if (std::find(list.begin(), list.end(), i) == list.end())
                        list.push_back(i);
                setSelection(list, hits.empty() ? currentIndex : hits.back());
            } else {
                setSelection(hits, hits.empty() ? -1 : hits.back());
            }
        }
    } else {
        const int i = pressPickIndex;
        if (isValidObjectIndex(i) && !toggle) {
            selectObject(i);
        } else if (isValidObjectIndex(i)) {
            std::vector<int> list = selectedIndices;
            const auto found = std::find(list.begin(), list.end(), i);
            if (found == list.end()) {
                list.push_back(i);
                setSelection(list, i);
            } else {
                list.erase(found);
                const int current = currentIndex == i ? (list.empty() ? -1 : list.back()) : currentIndex;
                setSelection(list, current);
            }
        } else if (!additive) {
            clearHoverState();
            selectObject(-1);
        }
    }
    pressPending = false;
    rubberBandActive = false;
    pressPos = rubberBandEnd = QPoint();
    pressModifiers = Qt::NoModifier;
    pressPickIndex = -1;
    requestRender();
}

void D3D11SceneWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !event->modifiers().testFlag(Qt::AltModifier)
        && cycleCurveHandleType(event->position().toPoint())) {
        event->accept();
        return;
    }
    gpu::ViewWidget::mouseDoubleClickEvent(event);
}

void D3D11SceneWidget::leaveEvent(QEvent *event)
{
    if (curveCloseHint) {
        curveCloseHint = false;
        requestRender();
    }
    gpu::ViewWidget::leaveEvent(event);
}

void D3D11SceneWidget::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = editingModifiers(event->modifiers());
    const bool none = modifiers == Qt::NoModifier;
    const bool ctrlOnly = modifiers == Qt::ControlModifier;
    const bool current = hasCurrentObject();
    const bool devices = current && (areAllSelectedProjectors() || areAllSelectedCameras());
    const auto anySelected = [this](bool GuideObject::*flag, bool value) {
        for (int index : selectedIndices)
            if (isValidObjectIndex(index) && objects[size_t(index)].*flag == value)
                return true;
        return false;
    };
    const int key = event->key();
    bool accepted = true;
    if (key == Qt::Key_Escape) {
        curveDrawingMode = false;
        if (curveCloseHint) {
            curveCloseHint = false;
            requestRender();
        }
        activeCurvePoint = CurvePointHandle();
        draggedCurvePoint = CurvePointHandle();
        setTransformEnabled(false);
        selectObject(-1);
    } else if (key == Qt::Key_Z && ctrlOnly) {
        undo();
    } else if ((key == Qt::Key_U || key == Qt::Key_Y) && ctrlOnly) {
        redo();
    } else if (key == Qt::Key_D && ctrlOnly) {
        duplicateCurrentObject();
    } else if (key == Qt::Key_G && none && devices) {
        setProjectionVisible(anySelected(&GuideObject::projectionVisible, false));
        notifyTransformState(true);
    } else if (key == Qt::Key_I && none && devices) {
        setProjectionFrustumVisible(anySelected(&GuideObject::showProjectorFrustum, false));
    } else if (key == Qt::Key_P && none) {
        setCameraViewMode(Perspective);
    } else if (key == Qt::Key_V && none && devices) {
        accepted = enterProjectorView(currentIndex);
    } else if (key == Qt::Key_Delete && current) {
        if (!deleteActiveCurvePoint())
            deleteSelectedObjects();
    } else if (key == Qt::Key_Q && current) {
        setTransformEnabled(false);
    } else if (key == Qt::Key_H && none && current) {
        setSelectedObjectsVisible(anySelected(&GuideObject::visible, false));
    } else if (key == Qt::Key_D && none && current) {
        setDimensionsVisible(anySelected(&GuideObject::showDimensions, false));
    } else if ((key == Qt::Key_W || key == Qt::Key_E || key == Qt::Key_R) && current) {
        setTransformMode(key == Qt::Key_W ? Translate : key == Qt::Key_E ? Rotate : Scale);
    } else if (key == Qt::Key_F && none) {
        if (current)
            frameSelection();
        else
            frameAllObjects();
    } else {
        accepted = false;
    }
    if (accepted)
        event->accept();
    else
        gpu::ViewWidget::keyPressEvent(event);
}
