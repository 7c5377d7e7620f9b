// Curve masks on the board: drawing point by point, picking and dragging anchors and
// handles, inserting, toggling and deleting points.
#include "canvas/CanvasWidget.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCloseDistance = 14.0;
constexpr double kPickDistance = 9.0;
constexpr double kDoubleClickPickDistance = 10.0;
constexpr double kInsertDistance = 12.0;

} // namespace

QPointF CanvasWidget::widgetToMaskPoint(const Object &mask, const QPointF &widgetPoint) const
{
    const double nw = std::max(mask.nativePixelSize.width(), 1), nh = std::max(mask.nativePixelSize.height(), 1);
    const double dw = objectScaledWidth(mask) * zoom, dh = objectScaledHeight(mask) * zoom;
    if (dw <= 1e-4 || dh <= 1e-4)
        return QPointF(0, 0);
    QTransform t;
    const QPointF centre = canvasToWidget(QPointF(mask.x, mask.y));
    t.translate(centre.x(), centre.y());
    t.rotate(-mask.rotation);
    bool invertible = false;
    const QTransform inverse = t.inverted(&invertible);
    if (!invertible)
        return QPointF(0, 0);
    const QPointF l = inverse.map(widgetPoint);
    return QPointF((l.x() / dw + 0.5) * nw, (l.y() / dh + 0.5) * nh);
}

bool CanvasWidget::curveEditingActive() const
{
    const Object *current = currentObject();
    return m_transformMode == CurveEdit && current && currentObjectIsMask() && current->curveMask;
}

void CanvasWidget::refreshCurveMask(Object &mask)
{
    mask.rebuildMaskImage();
    mask.releaseGpuCache();
    notifyObjectChanged();
    update();
}

bool CanvasWidget::curvePress(const QPointF &pos)
{
    Object &mask = objects[currentIndex];
    const CurveMaskMapFunction map = maskToWidgetMap(mask);
    if (curveEdit.drawing) {
        const bool closed = curveEdit.appendDrawingPoint(mask.curvePoints, mask.curveClosed, widgetToMaskPoint(mask, pos),
                                                         pos, map, kCloseDistance);
        if (closed || !mask.curvePoints.isEmpty())
            refreshCurveMask(mask);
        return true;
    }
    if (!curveEdit.pickHandle(mask.curvePoints, pos, map, kPickDistance))
        return false;
    curveUndoSnapshot = captureUndoState();
    curveUndoPending = true;
    return true;
}

bool CanvasWidget::curveMove(QMouseEvent *event)
{
    Object &mask = objects[currentIndex];
    const QPointF position = event->position();
    if (curveEdit.dragging && event->buttons().testFlag(Qt::LeftButton)) {
        const QPointF p = widgetToMaskPoint(mask, position);
        const int i = curveEdit.selectedPoint;
        if (i < 0 || i >= mask.curvePoints.size())
            return true;
        const bool mirror = !event->modifiers().testFlag(Qt::ControlModifier);
        if (curveEdit.dragSelectedHandle(mask.curvePoints, p, mirror))
            refreshCurveMask(mask);
        return true;
    }
    if (curveEdit.drawing) {
        curveHoverPos = position;
        curveHoverValid = true;
        const QPointF first = mask.curvePoints.isEmpty() ? QPointF() : maskPointToWidget(mask, mask.curvePoints.first().anchor);
        curveEdit.closeHighlighted = !mask.curveClosed && mask.curvePoints.size() >= 3
                                     && std::hypot(position.x() - first.x(), position.y() - first.y()) <= kCloseDistance;
        setCursor(curveEdit.closeHighlighted ? Qt::PointingHandCursor : Qt::CrossCursor);
        update();
        return true;
    }
    return false;
}

void CanvasWidget::curveRelease()
{
    curveEdit.dragging = false;
    finishPendingUndo(curveUndoPending, curveUndoSnapshot);
    setCursor(curveEdit.drawing ? Qt::CrossCursor : Qt::ArrowCursor);
}

bool CanvasWidget::curveDoubleClick(const QPointF &pos)
{
    Object &mask = objects[currentIndex];
    const CurveMaskMapFunction map = maskToWidgetMap(mask);
    bool changed = false;
    if (curveEdit.pickHandle(mask.curvePoints, pos, map, kDoubleClickPickDistance) && curveEdit.selectedHandle == 0)
        changed = curveEdit.toggleSelectedPointHandles(mask.curvePoints, mask.curveClosed);
    else
        changed = curveEdit.insertPointOnCurve(mask.curvePoints, mask.curveClosed, pos, map, kInsertDistance);
    // A pick alone starts no drag here.
    curveEdit.dragging = false;
    if (changed)
        refreshCurveMask(mask);
    return changed;
}

bool CanvasWidget::deleteSelectedCurvePoint()
{
    Object &mask = objects[currentIndex];
    if (!curveEdit.deleteSelectedPoint(mask.curvePoints))
        return false;
    refreshCurveMask(mask);
    return true;
}
