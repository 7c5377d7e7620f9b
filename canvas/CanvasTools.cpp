// Mouse and keyboard editing: picking, selection clicks, the tool handles and the drags
// that move, rotate, scale, resize and crop, panning, cursors and the widget's own keys.
#include "canvas/CanvasWidget.h"
#include "guide/DrawingHelpers.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

bool inRect(const QPointF &p, double x, double y, double w, double h)
{
    return p.x() >= x && p.x() <= x + w && p.y() >= y && p.y() <= y + h;
}

bool nearPoint(const QPointF &p, const QPointF &c, double half)
{
    return std::abs(p.x() - c.x()) <= half && std::abs(p.y() - c.y()) <= half;
}

Qt::CursorShape handleCursor(int handle)
{
    switch (handle) {
    case 0:
        return Qt::ArrowCursor;
    case 1:
    case 2:
    case 3:
    case 25:
        return Qt::SizeAllCursor;
    case 4:
        return Qt::CrossCursor;
    default:
        return Qt::SizeFDiagCursor;
    }
}

// Edges a resize handle moves: left, right, top, bottom.
struct Edges {
    bool left = false, right = false, top = false, bottom = false;
};

Edges resizeEdges(int handle)
{
    Edges e;
    e.left = handle == 9 || handle == 13 || handle == 15;
    e.right = handle == 10 || handle == 14 || handle == 16;
    e.top = handle == 11 || handle == 13 || handle == 14;
    e.bottom = handle == 12 || handle == 15 || handle == 16;
    return e;
}

// Resize factors and frame offsets of one resize step (widget pixels, frame axes).
struct ResizeStep {
    double sx = 1.0, sy = 1.0, ox = 0.0, oy = 0.0, W = 4.0, H = 4.0;
    void offsets(const Edges &e)
    {
        ox = (sx - 1) * W * (e.left ? -0.5 : e.right ? 0.5 : 0.0);
        oy = (sy - 1) * H * (e.top ? -0.5 : e.bottom ? 0.5 : 0.0);
    }
};

ResizeStep resizeStep(const Edges &e, const QSizeF &S, double u, double v)
{
    ResizeStep r;
    r.W = std::max(S.width(), 4.0);
    r.H = std::max(S.height(), 4.0);
    if (e.left || e.right)
        r.sx = std::clamp(e.left ? r.W - u : r.W + u, 4.0, 100 * r.W) / r.W;
    if (e.top || e.bottom)
        r.sy = std::clamp(e.top ? r.H - v : r.H + v, 4.0, 100 * r.H) / r.H;
    r.offsets(e);
    return r;
}

// The handle of a frame under p: the corners (top-left, top-right, bottom-left,
// bottom-right from cornerBase), the centre when it has a code, then the edges (left,
// right, top, bottom from edgeBase) within the hit radius along their extended span.
int frameHandleAt(const QPointF &p, const CanvasWidget::HandleFrame &frame, int cornerBase, int edgeBase, int centreCode)
{
    const QRectF r = frame.rect;
    const double h = frame.hitRadius;
    const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    for (int k = 0; k < 4; ++k)
        if (nearPoint(p, corners[k], h))
            return cornerBase + k;
    if (centreCode && nearPoint(p, r.center(), h))
        return centreCode;
    const bool vertical = p.y() >= r.top() - h && p.y() <= r.bottom() + h;
    const bool horizontal = p.x() >= r.left() - h && p.x() <= r.right() + h;
    if (vertical && std::abs(p.x() - r.left()) <= h)
        return edgeBase;
    if (vertical && std::abs(p.x() - r.right()) <= h)
        return edgeBase + 1;
    if (horizontal && std::abs(p.y() - r.top()) <= h)
        return edgeBase + 2;
    if (horizontal && std::abs(p.y() - r.bottom()) <= h)
        return edgeBase + 3;
    return 0;
}

} // namespace

double wrapAngleDelta(double a, double b)
{
    double d = b - a;
    while (d > 180)
        d -= 360;
    while (d < -180)
        d += 360;
    return d;
}

double rotationRingRadius(const QSizeF &s)
{
    const double A = transformGizmoMetrics(s).axisLength;
    return std::clamp(std::min(std::hypot(s.width() / 2, s.height() / 2) + 22, A), 48.0, 130.0);
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    if (length2 < 0.001 * 0.001)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0);
    const QPointF q = a + t * ab;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

QPointF projectMoveDelta(int handle, const QPointF &d, double angleDegrees)
{
    const double psi = radians(angleDegrees);
    QPointF axis;
    if (handle == 1)
        axis = QPointF(std::cos(psi), std::sin(psi));
    else if (handle == 2)
        axis = QPointF(-std::sin(psi), std::cos(psi));
    else
        return d;
    return axis * QPointF::dotProduct(d, axis);
}

std::pair<double, double> scaleFactorsFromDrag(int axis, const QPointF &previous, const QPointF &current,
                                               const QPointF &pivot, double angleDegrees)
{
    const double t = radians(angleDegrees);
    const QPointF u(std::cos(t), -std::sin(t)), v(-std::sin(t), -std::cos(t));
    const double D = scaleDragDistance(axis, previous, current, pivot, u, v);
    const double f = std::clamp(std::pow(1.01, D), 0.01, 100.0);
    if (axis == 1)
        return {f, 1.0};
    if (axis == 2)
        return {1.0, f};
    return {f, f};
}

bool CanvasWidget::shiftHeld() const
{
    return m_modifiers.testFlag(Qt::ShiftModifier);
}

bool CanvasWidget::ctrlHeld() const
{
    return m_modifiers.testFlag(Qt::ControlModifier);
}

QPointF CanvasWidget::toolFramePivot() const
{
    if (dragKind == 2 && pressHadCurrent && activeHandle >= 4 && activeHandle <= 7)
        return pressPivot;
    return selectionPivot();
}

double CanvasWidget::toolFrameAngle() const
{
    const Object *current = currentObject();
    if (!current || current->kind == Comment || hasMultipleSelection() || transformAxisSpaceEnabled())
        return 0.0;
    return current->rotation;
}

std::pair<int, int> CanvasWidget::pickObjectAt(const QPointF &widgetPos) const
{
    const double z = std::max(zoom, 0.001);
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
        const Object &o = objects[i];
        if (!o.visible)
            continue;
        if (o.kind == Comment) {
            const int part = commentPartAt(o, widgetPos);
            if (part != 0)
                return {i, part};
            continue;
        }
        const QPointF d = widgetPos - canvasToWidget(QPointF(o.x, o.y));
        const double phi = radians(o.rotation);
        const double lx = (std::cos(phi) * d.x() - std::sin(phi) * d.y()) / z;
        const double ly = (std::sin(phi) * d.x() + std::cos(phi) * d.y()) / z;
        if (std::abs(lx) <= std::abs(objectScaledWidth(o)) / 2 && std::abs(ly) <= std::abs(objectScaledHeight(o)) / 2)
            return {i, 0};
    }
    return {-1, 0};
}

int CanvasWidget::commentPartAt(const Object &comment, const QPointF &widgetPos) const
{
    const QPointF centre = canvasToWidget(QPointF(comment.x, comment.y));
    const double rho = std::max(std::abs(comment.commentCircleScale), 0.001) * 0.18 * zoom;
    if (std::hypot(widgetPos.x() - centre.x(), widgetPos.y() - centre.y()) <= std::max(rho, 4.0) + 8)
        return 1;
    const QSize pixels = commentLabelPixelSize(comment);
    const QSizeF size(pixels.width() * 0.0018 * std::max(std::abs(comment.scaleX), 0.001) * zoom,
                      pixels.height() * 0.0018 * std::max(std::abs(comment.scaleY), 0.001) * zoom);
    const QRectF label = rectCenteredAt(
        canvasToWidget(QPointF(comment.x + comment.commentLabelOffsetX, comment.y + comment.commentLabelOffsetY)), size);
    return label.adjusted(-4, -4, 4, 4).contains(widgetPos) ? 2 : 0;
}

int CanvasWidget::hitTestHandle(const QPointF &widgetPos) const
{
    if (!isValidIndex(currentIndex))
        return 0;
    const QSizeF S = selectionScreenSize();
    const QPointF d = widgetPos - canvasToWidget(toolFramePivot());
    const double phi = radians(toolFrameAngle());
    const QPointF p(std::cos(phi) * d.x() - std::sin(phi) * d.y(), std::sin(phi) * d.x() + std::cos(phi) * d.y());
    const TransformGizmoMetrics m = transformGizmoMetrics(S);
    const double A = m.axisLength, L = m.arrowLength, Wh = m.arrowHalfWidth, C = m.centerBoxSize;
    const double e = std::max(1.4 * Wh, 10.0);
    switch (m_transformMode) {
    case Translate:
    case CurveEdit:
        if (nearPoint(p, QPointF(0, 0), 1.3 * C / 2))
            return 3;
        if (inRect(p, A - L - e / 2, -Wh - e / 2, e + L, 2 * Wh + e) || distanceToSegment(p, QPointF(0, 0), QPointF(A, 0)) <= e)
            return 1;
        if (inRect(p, -Wh - e / 2, -A, 2 * Wh + e, e + L) || distanceToSegment(p, QPointF(0, 0), QPointF(0, -A)) <= e)
            return 2;
        return 0;
    case Rotate: {
        const double R = rotationRingRadius(S);
        return std::abs(std::hypot(p.x(), p.y()) - R) <= std::max(0.1 * R, 12.0) ? 4 : 0;
    }
    case Scale:
        if (inRect(p, -9.75, -9.75, 19.5, 19.5))
            return 7;
        if (inRect(p, 65, -13, 26, 26) || distanceToSegment(p, QPointF(0, 0), QPointF(78, 0)) <= 10)
            return 5;
        if (inRect(p, -13, -91, 26, 26) || distanceToSegment(p, QPointF(0, 0), QPointF(0, -78)) <= 10)
            return 6;
        return 0;
    case Resize:
        return frameHandleAt(p, resizeHandleFrame(S), 13, 9, 0);
    case Crop:
        if (normalizedIndices(selectedIndices).size() != 1 || objects[currentIndex].kind != Image)
            return 0;
        return frameHandleAt(p, cropHandleFrame(S, objects[currentIndex]), 21, 17, 25);
    }
    return 0;
}

void CanvasWidget::startPanning()
{
    dragKind = 1;
    setCursor(Qt::ClosedHandCursor);
}

void CanvasWidget::beginTransformDrag()
{
    dragUndoSnapshot = captureUndoState();
    dragUndoPending = true;
    rotationDragRaw = rotationDragApplied = 0.0;
    gridSnapOffset = QPointF();
    gridSnapOffsetValid = false;
    pressPivot = selectionPivot();
    pressHadCurrent = isValidIndex(currentIndex);
}

void CanvasWidget::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_modifiers = event->modifiers();
    const QPointF pos = event->position();
    lastMousePos = pos.toPoint();
    if (event->button() == Qt::LeftButton) {
        if (event->modifiers().testFlag(Qt::AltModifier)) {
            startPanning();
            event->accept();
            return;
        }
        if (curveEditingActive() && curvePress(pos)) {
            event->accept();
            return;
        }
        const auto [i, part] = pickObjectAt(pos);
        if (i >= 0 && i == currentIndex && normalizedIndices(selectedIndices).size() <= 1
            && objects[i].kind == Comment && part != commentPart) {
            commentPart = part;
            notifyObjectChanged();
            update();
        }
        activeHandle = hitTestHandle(pos);
        if (activeHandle == 0) {
            if (ctrlHeld()) {
                if (i < 0) {
                    selectObject(-1);
                    commentPart = 0;
                    startPanning();
                } else {
                    QList<int> list = selectedIndices;
                    int current = currentIndex;
                    if (list.contains(i)) {
                        list.removeAll(i);
                        if (i == currentIndex) {
                            const QList<int> remaining = normalizedIndices(list);
                            current = remaining.isEmpty() ? -1 : remaining.last();
                        }
                    } else {
                        list.append(i);
                        current = i;
                    }
                    setSelection(list, current);
                    if (i == currentIndex && objects[i].kind == Comment) {
                        commentPart = part;
                        notifyObjectChanged();
                        update();
                    }
                }
            } else if (i < 0) {
                selectObject(-1);
                commentPart = 0;
                startPanning();
            } else {
                if (!isSelected(i))
                    selectObject(i);
                else if (normalizedIndices(selectedIndices).size() > 1)
                    setSelection(selectedIndices, i);
                else
                    selectObject(i);
                if (i == currentIndex && objects[i].kind == Comment) {
                    commentPart = part;
                    notifyObjectChanged();
                }
                activeHandle = 3;
                beginTransformDrag();
                dragKind = 2;
                setCursor(Qt::SizeAllCursor);
            }
        } else {
            beginTransformDrag();
            dragKind = 2;
            setCursor(handleCursor(activeHandle));
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        startPanning();
        event->accept();
        return;
    }
    gpu::ViewWidget::mousePressEvent(event);
}

void CanvasWidget::mouseMoveEvent(QMouseEvent *event)
{
    m_modifiers = event->modifiers();
    const QPoint position = event->position().toPoint();
    const QPoint previous = lastMousePos;
    const QPoint delta = position - lastMousePos;
    lastMousePos = position;
    if (curveEditingActive() && curveMove(event)) {
        event->accept();
        return;
    }
    if (dragKind == 2 && isValidIndex(currentIndex)) {
        if (hasMultipleSelection())
            dragSelection(previous, position, delta);
        else
            dragSingleObject(objects[currentIndex], previous, position, delta);
        notifyObjectChanged();
        update();
        event->accept();
        return;
    }
    if (dragKind == 1) {
        panX += delta.x();
        panY += delta.y();
        update();
        event->accept();
        return;
    }
    if (event->buttons() == Qt::NoButton)
        setCursor(handleCursor(hitTestHandle(event->position())));
    gpu::ViewWidget::mouseMoveEvent(event);
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_modifiers = event->modifiers();
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton) {
        gpu::ViewWidget::mouseReleaseEvent(event);
        return;
    }
    if (button == Qt::LeftButton && curveEdit.dragging && curveEditingActive()) {
        curveRelease();
        event->accept();
        return;
    }
    if (dragKind == 2)
        finishPendingUndo(dragUndoPending, dragUndoSnapshot);
    dragUndoPending = false;
    pressHadCurrent = false;
    rotationDragRaw = rotationDragApplied = 0.0;
    dragKind = 0;
    activeHandle = 0;
    resetSnapState();
    setCursor(Qt::ArrowCursor);
    event->accept();
}

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_modifiers = event->modifiers();
    if (event->button() == Qt::LeftButton && curveEditingActive() && curveDoubleClick(event->position())) {
        event->accept();
        return;
    }
    gpu::ViewWidget::mouseDoubleClickEvent(event);
}

void CanvasWidget::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods.testFlag(Qt::ControlModifier)) {
        if (canvasKeyMatches(event, Qt::Key_Z)) {
            undo();
            event->accept();
            return;
        }
        if (canvasKeyMatches(event, Qt::Key_U) || canvasKeyMatches(event, Qt::Key_Y)) {
            redo();
            event->accept();
            return;
        }
    } else if (!mods.testFlag(Qt::AltModifier) && !mods.testFlag(Qt::MetaModifier)) {
        const Object *current = currentObject();
        if (canvasKeyMatches(event, Qt::Key_Q) && current && currentObjectIsMask() && current->curveMask) {
            setTransformMode(CurveEdit);
            curveEdit.drawing = false;
            event->accept();
            return;
        }
        const struct {
            int key;
            TransformMode mode;
        } tools[] = {{Qt::Key_W, Translate}, {Qt::Key_E, Rotate}, {Qt::Key_R, Scale}, {Qt::Key_T, Resize}, {Qt::Key_C, Crop}};
        for (const auto &tool : tools)
            if (canvasKeyMatches(event, tool.key)) {
                setTransformMode(tool.mode);
                event->accept();
                return;
            }
    }
    if (canvasKeyMatches(event, Qt::Key_Delete)) {
        if (!(curveEditingActive() && deleteSelectedCurvePoint()))
            deleteSelectedObjects();
        event->accept();
        return;
    }
    if (canvasKeyMatches(event, Qt::Key_F)) {
        zoomToFit();
        event->accept();
        return;
    }
    gpu::ViewWidget::keyPressEvent(event);
}

double CanvasWidget::applyRotationStep(double delta)
{
    rotationDragRaw += delta;
    const double target = shiftHeld() ? std::round(rotationDragRaw / 90.0) * 90.0 : rotationDragRaw;
    const double step = target - rotationDragApplied;
    rotationDragApplied = target;
    return step;
}

void CanvasWidget::dragSingleObject(Object &object, const QPoint &previous, const QPoint &current, const QPoint &delta)
{
    if (object.kind == Comment) {
        dragComment(object, previous, current, delta);
        return;
    }
    const double z = std::max(zoom, 0.001);
    const bool pictureTool = object.kind == Image && !object.curveMask && m_transformMode <= Scale;
    if (activeHandle >= 1 && activeHandle <= 3) {
        const QPointF d = projectMoveDelta(activeHandle, QPointF(delta.x() / z, -delta.y() / z),
                                           transformAxisSpaceEnabled() ? 0.0 : object.rotation);
        const QPointF before(object.x, object.y);
        if (!snapToGrid(object, d)) {
            object.x += d.x();
            object.y += d.y();
        }
        const QPointF applied = QPointF(object.x, object.y) - before;
        if (object.kind == TextBox && shiftHeld() && snapTextBoxToAxes(object, applied))
            return;
        snapObjectMove(object, applied.x(), applied.y());
        return;
    }
    if (activeHandle == 4) {
        resetSnapState();
        const QPointF pivot = toolFramePivot();
        const QPointF P = canvasToWidget(pivot);
        const auto sq = [&P](const QPoint &q) { return std::pow(q.x() - P.x(), 2) + std::pow(q.y() - P.y(), 2); };
        if (sq(previous) <= 16 || sq(current) <= 16)
            return;
        const auto angle = [&P](const QPoint &q) { return std::atan2(P.y() - q.y(), q.x() - P.x()) * 180.0 / std::numbers::pi; };
        const double step = applyRotationStep(wrapAngleDelta(angle(previous), angle(current)));
        if (object.curveMask || (object.kind == Image && m_transformMode <= Scale)) {
            const double t = radians(step);
            const QPointF d = QPointF(object.x, object.y) - pivot;
            object.x = pivot.x() + d.x() * std::cos(t) - d.y() * std::sin(t);
            object.y = pivot.y() + d.x() * std::sin(t) + d.y() * std::cos(t);
        }
        object.rotation += step;
        return;
    }
    if (activeHandle >= 5 && activeHandle <= 7) {
        resetSnapState();
        const QPointF pivot = toolFramePivot();
        const int axis = activeHandle == 5 ? 1 : activeHandle == 6 ? 2 : 0;
        const auto [fx, fy] = scaleFactorsFromDrag(axis, previous, current, canvasToWidget(pivot),
                                                   transformAxisSpaceEnabled() ? 0.0 : object.rotation);
        object.scaleX = std::clamp(object.scaleX * fx, 0.01, 100.0);
        object.scaleY = std::clamp(object.scaleY * fy, 0.01, 100.0);
        if (pictureTool) {
            const QPointF c = cropCentre(object);
            object.x += pivot.x() - c.x();
            object.y += pivot.y() - c.y();
        }
        return;
    }
    if (activeHandle >= 9 && activeHandle <= 16) {
        resetSnapState();
        resizeDrag(delta);
        return;
    }
    if (activeHandle >= 17 && activeHandle <= 25)
        cropDrag(object, delta);
}

void CanvasWidget::dragComment(Object &comment, const QPoint &previous, const QPoint &current, const QPoint &delta)
{
    resetSnapState();
    const double z = std::max(zoom, 0.001);
    if (activeHandle >= 1 && activeHandle <= 3) {
        QPointF d(delta.x() / z, -delta.y() / z);
        if (activeHandle == 1)
            d.setY(0);
        else if (activeHandle == 2)
            d.setX(0);
        if (commentPart == 1 || commentPart == 2) {
            translateObjectBy(comment, d);
            return;
        }
        const QPointF before(comment.x, comment.y);
        if (!snapToGrid(comment, d))
            translateObjectBy(comment, d);
        const QPointF applied = QPointF(comment.x, comment.y) - before;
        snapObjectMove(comment, applied.x(), applied.y());
        return;
    }
    if (activeHandle >= 5 && activeHandle <= 7) {
        const QPointF pivot = pressHadCurrent ? pressPivot : selectionPivot();
        const int axis = activeHandle == 5 ? 1 : activeHandle == 6 ? 2 : 0;
        const auto [fx, fy] = scaleFactorsFromDrag(axis, previous, current, canvasToWidget(pivot), 0.0);
        scaleObjectBy(comment, fx, fy);
        return;
    }
    if (activeHandle >= 9 && activeHandle <= 16)
        resizeComment(comment, delta);
}

void CanvasWidget::resizeComment(Object &comment, const QPoint &delta)
{
    const Edges e = resizeEdges(activeHandle);
    ResizeStep r = resizeStep(e, selectionScreenSize(), delta.x(), delta.y());
    if (shiftHeld()) {
        r.sx = r.sy = combinedHandleScale(e.left, e.right, e.top, e.bottom, r.sx, r.sy);
        r.offsets(e);
    }
    const double z = std::max(zoom, 0.001);
    scaleObjectBy(comment, r.sx, r.sy);
    translateObjectBy(comment, QPointF(r.ox / z, -r.oy / z));
}

void CanvasWidget::dragSelection(const QPoint &previous, const QPoint &current, const QPoint &delta)
{
    resetSnapState();
    const QPointF pivot = pressHadCurrent ? pressPivot : selectionPivot();
    const double z = std::max(zoom, 0.001);
    if (activeHandle >= 1 && activeHandle <= 3) {
        QPointF d(delta.x() / z, -delta.y() / z);
        if (activeHandle == 1)
            d.setY(0);
        else if (activeHandle == 2)
            d.setX(0);
        const QPointF before = selectionPivot();
        if (gridVisible && shiftHeld() && isValidIndex(currentIndex)) {
            snapSelectionToGrid(d, pivot);
        } else {
            gridSnapOffsetValid = false;
            gridSnapOffset = QPointF();
            translateSelection(d.x(), d.y());
        }
        snapSelectionMove(selectionPivot() - before);
        return;
    }
    if (activeHandle == 4) {
        const QPointF P = canvasToWidget(pivot);
        const auto sq = [&P](const QPoint &q) { return std::pow(q.x() - P.x(), 2) + std::pow(q.y() - P.y(), 2); };
        if (sq(previous) <= 16 || sq(current) <= 16)
            return;
        const auto angle = [&P](const QPoint &q) { return std::atan2(P.y() - q.y(), q.x() - P.x()) * 180.0 / std::numbers::pi; };
        rotateSelection(applyRotationStep(wrapAngleDelta(angle(previous), angle(current))), pivot);
        return;
    }
    if (activeHandle >= 5 && activeHandle <= 7) {
        const int axis = activeHandle == 5 ? 1 : activeHandle == 6 ? 2 : 0;
        const auto [fx, fy] = scaleFactorsFromDrag(axis, previous, current, canvasToWidget(pivot), 0.0);
        scaleSelection(fx, fy, pivot);
        return;
    }
    if (activeHandle >= 9 && activeHandle <= 16)
        resizeDrag(delta);
}

void CanvasWidget::resizeDrag(const QPoint &delta)
{
    const Edges e = resizeEdges(activeHandle);
    const Object *current = currentObject();
    const double phi = radians(current && !hasMultipleSelection() ? current->rotation : 0.0);
    const double u = std::cos(phi) * delta.x() - std::sin(phi) * delta.y();
    const double v = std::sin(phi) * delta.x() + std::cos(phi) * delta.y();
    const QSizeF S = selectionScreenSize();
    ResizeStep r = resizeStep(e, S, u, v);
    const QPointF pivot = selectionPivot();
    if (shiftHeld()) {
        r.sx = r.sy = combinedHandleScale(e.left, e.right, e.top, e.bottom, r.sx, r.sy);
        r.offsets(e);
    } else {
        snapResize(e.left, e.right, e.top, e.bottom, S, r.sx, r.sy, r.ox, r.oy, pivot, phi * 180.0 / std::numbers::pi);
    }
    const double z = std::max(zoom, 0.001);
    scaleSelection(r.sx, r.sy, pivot);
    translateSelection((std::sin(phi) * r.oy + std::cos(phi) * r.ox) / z, (std::sin(phi) * r.ox - std::cos(phi) * r.oy) / z);
}

void CanvasWidget::cropDrag(Object &object, const QPoint &delta)
{
    if (object.kind != Image)
        return;
    resetSnapState();
    const QSizeF S = selectionScreenSize();
    if (S.width() <= 1 || S.height() <= 1)
        return;
    const double theta = radians(object.rotation);
    const double Sw = std::max(S.width(), 1.0), Sh = std::max(S.height(), 1.0);
    const double du = (std::cos(theta) * delta.x() - std::sin(theta) * delta.y()) / Sw;
    const double dv = (std::sin(theta) * delta.x() + std::cos(theta) * delta.y()) / Sh;
    const QRectF crop = objectCropRect(object);
    double l = crop.left(), t = crop.top(), r = crop.right(), b = crop.bottom();
    const double W0 = r - l, H0 = b - t;
    if (activeHandle == 25) {
        const double w = std::max(W0, 0.001), h = std::max(H0, 0.001);
        l = std::clamp(l + du, 0.0, 1.0 - w);
        r = l + w;
        t = std::clamp(t + dv, 0.0, 1.0 - h);
        b = t + h;
    } else {
        const int h = activeHandle;
        const bool left = h == 17 || h == 21 || h == 23, right = h == 18 || h == 22 || h == 24;
        const bool top = h == 19 || h == 21 || h == 22, bottom = h == 20 || h == 23 || h == 24;
        if (left)
            l += du;
        if (right)
            r += du;
        if (top)
            t += dv;
        if (bottom)
            b += dv;
        l = std::clamp(l, 0.0, 0.999);
        t = std::clamp(t, 0.0, 0.999);
        r = std::clamp(r, 0.001, 1.0);
        b = std::clamp(b, 0.001, 1.0);
        if (r - l < 0.001) {
            if (left)
                l = std::clamp(r - 0.001, 0.0, 0.999);
            else
                r = std::clamp(l + 0.001, 0.001, 1.0);
        }
        if (b - t < 0.001) {
            if (top)
                t = std::clamp(b - 0.001, 0.0, 0.999);
            else
                b = std::clamp(t + 0.001, 0.001, 1.0);
        }
        if (shiftHeld()) {
            const double a = std::max(Sw * std::max(W0, 0.001) / (Sh * std::max(H0, 0.001)), 1e-4);
            const double hN = std::clamp(std::max(r - l, 0.001) * Sw / (Sh * a), 0.001, 1.0);
            const double wN = std::clamp(std::max(b - t, 0.001) * a * Sh / Sw, 0.001, 1.0);
            const bool corner = (left || right) && (top || bottom);
            if (!corner && (top || bottom)) {
                const double m = (l + r) / 2;
                l = m - wN / 2;
                r = m + wN / 2;
            } else if (!corner) {
                const double m = (t + b) / 2;
                t = m - hN / 2;
                b = m + hN / 2;
            } else if (std::abs((r - l) - W0) >= std::abs((b - t) - H0)) {
                if (top)
                    t = b - hN;
                else
                    b = t + hN;
            } else {
                if (left)
                    l = r - wN;
                else
                    r = l + wN;
            }
            const auto pushInside = [](double &lo, double &hi) {
                if (lo < 0) {
                    hi -= lo;
                    lo = 0;
                }
                if (hi > 1) {
                    lo -= hi - 1;
                    hi = 1;
                }
                lo = std::clamp(lo, 0.0, 1.0);
                hi = std::clamp(hi, 0.0, 1.0);
            };
            pushInside(l, r);
            pushInside(t, b);
        }
    }
    object.cropLeft = l;
    object.cropTop = t;
    object.cropRight = r;
    object.cropBottom = b;
}
