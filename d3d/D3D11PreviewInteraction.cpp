// The input side of the preview: mouse, keys, wheel and drops, the layer tools with their
// hit tests, drags, snapping and limits, panning, and curve drawing and editing. The widget
// reports every edit and leaves the layer geometry to its owner, who pushes it back; only
// curve points are edited here, in the widget's own copy of the layer.
#include "d3d/D3D11PreviewWidget.h"

#include "guide/DrawingHelpers.h"
#include "guide/MaskShapes.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPolygonF>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kHandleSize = 12.0;
constexpr double kSnapPixels = 18.0;
constexpr double kCurveCloseDistance = 12.0;
constexpr double kCurveInsertDistance = 12.0;
constexpr double kCurvePickDistance = 9.0;
constexpr double kMinCropSpan = 0.001;

double degreesToRadians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

double pointLength(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}

// Same fallback as the drawn handle frame, so hit areas sit where the handles are drawn.
QPointF unitOrXAxis(const QPointF &v)
{
    const double l = pointLength(v);
    return l < 1e-6 ? QPointF(1.0, 0.0) : v / l;
}

bool finitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool trivialPair(double a, double b)
{
    return std::abs(a) <= 1e-6 && std::abs(b) <= 1e-6;
}

bool validLayerSize(const PreviewImageObject &layer)
{
    return layer.size.width() > 0.0 && layer.size.height() > 0.0;
}

// The four corners of a layer in guide pixels: top-left, top-right, bottom-right, bottom-left.
std::array<QPointF, 4> layerCornersInGuide(const PreviewImageObject &layer)
{
    const double hw = layer.size.width() / 2.0;
    const double hh = layer.size.height() / 2.0;
    const double t = degreesToRadians(layer.rotation);
    const double c = std::cos(t);
    const double s = std::sin(t);
    const auto at = [&](double dx, double dy) { return layer.center + QPointF(dx * c - dy * s, dx * s + dy * c); };
    return {at(-hw, -hh), at(hw, -hh), at(hw, hh), at(-hw, hh)};
}

QRectF boundsOf(const std::array<QPointF, 4> &points)
{
    double minX = points[0].x(), maxX = points[0].x(), minY = points[0].y(), maxY = points[0].y();
    for (const QPointF &p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// The nearest candidate to any of the values within the threshold; a later equal distance
// wins. Returns the offset candidate - value, 0 when nothing is near enough.
double nearestLineOffset(const std::array<double, 3> &values, const QList<double> &candidates, double threshold)
{
    double best = threshold;
    double offset = 0.0;
    for (double value : values) {
        for (double candidate : candidates) {
            const double distance = std::abs(candidate - value);
            if (distance <= best) {
                best = distance;
                offset = candidate - value;
            }
        }
    }
    return offset;
}

bool inSquare(const QPointF &pointer, const QPointF &center, double factor)
{
    const double half = factor * kHandleSize;
    return std::abs(pointer.x() - center.x()) <= half && std::abs(pointer.y() - center.y()) <= half;
}

QPointF halfway(const QPointF &a, const QPointF &b)
{
    return (a + b) / 2.0;
}

Qt::CursorShape hoverCursor(int code)
{
    if (code == 4)
        return Qt::CrossCursor;
    if (code == 25)
        return Qt::SizeAllCursor;
    if (code >= 5 && code <= 24)
        return Qt::SizeFDiagCursor;
    if (code >= 1 && code <= 3)
        return Qt::SizeAllCursor;
    return Qt::ArrowCursor;
}

Qt::CursorShape grabCursor(int code)
{
    if (code == 4)
        return Qt::CrossCursor;
    if (code >= 5 && code <= 24)
        return Qt::SizeFDiagCursor;
    return Qt::SizeAllCursor;
}

// Keeps a span of the given length inside 0..1, centred where asked.
void centreSpan(double centre, double span, double &low, double &high)
{
    span = std::clamp(span, kMinCropSpan, 1.0);
    low = centre - span / 2.0;
    high = centre + span / 2.0;
    if (low < 0.0) {
        low = 0.0;
        high = span;
    }
    if (high > 1.0) {
        high = 1.0;
        low = 1.0 - span;
    }
}

} // namespace

void D3D11PreviewWidget::beginCurveMaskDrawing(int layerIndex)
{
    if (layerIndex < 0 || layerIndex >= m_imageObjects.size())
        layerIndex = -1;
    m_curveDrawingIndex = layerIndex;
    m_curveDrawingPoints.clear();
    m_curveDrawingClosed = false;
    m_curveEdit.selectedPoint = -1;
    m_curveEdit.selectedHandle = -1;
    m_curveEdit.drawing = layerIndex >= 0;
    m_curveEdit.dragging = false;
    m_curveEdit.closeHighlighted = false;
    if (layerIndex >= 0) {
        m_selectedObject = layerIndex;
        setCursor(Qt::CrossCursor);
    }
    requestRender();
}

double D3D11PreviewWidget::distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    if (lengthSquared <= 1e-6)
        return pointLength(p - a);
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0);
    return pointLength(p - (a + ab * t));
}

QStringList D3D11PreviewWidget::readableImageFiles(const QMimeData *mimeData)
{
    QStringList files;
    if (!mimeData)
        return files;
    for (const QUrl &url : mimeData->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists() || !info.isFile())
            continue;
        const QString path = info.absoluteFilePath();
        QImageReader reader(path);
        if (reader.canRead())
            files.append(path);
    }
    return files;
}

int D3D11PreviewWidget::pickLayerAt(const QPointF &widgetPoint) const
{
    if (m_imageObjects.isEmpty() || guideRect().isEmpty())
        return -1;
    for (qsizetype i = m_imageObjects.size() - 1; i >= 0; --i) {
        const PreviewImageObject &layer = m_imageObjects.at(i);
        if (!layer.visible || !validLayerSize(layer))
            continue;
        const QPolygonF polygon(layerCornersInWidget(layer));
        if (polygon.size() == 4 && polygon.containsPoint(widgetPoint, Qt::OddEvenFill))
            return int(i);
    }
    return -1;
}

int D3D11PreviewWidget::handleAt(const QPointF &widgetPoint) const
{
    if (m_selectedObject < 0 || m_selectedObject >= m_imageObjects.size() || guideRect().isEmpty())
        return 0;
    const PreviewImageObject &layer = m_imageObjects.at(m_selectedObject);
    if (!layer.visible || !validLayerSize(layer))
        return 0;
    const QPointF &p = widgetPoint;
    const auto near = [&p](const QPointF &a, const QPointF &b, double reach) {
        return distanceToSegment(p, a, b) <= reach;
    };

    const QPointF c = guideToWidgetPoint(layer.center);
    const double a = transformAxisSpaceEnabled() ? 0.0 : degreesToRadians(layer.rotation);
    const QPointF dx = unitOrXAxis(guideToWidgetPoint(layer.center + QPointF(std::cos(a), std::sin(a))) - c);
    const QPointF dy = unitOrXAxis(guideToWidgetPoint(layer.center + QPointF(std::sin(a), -std::cos(a))) - c);
    const double axisLength = m_transformMode == 3 ? 78.0 : 56.0;
    const QPointF xEnd = c + dx * axisLength;
    const QPointF yEnd = c + dy * axisLength;
    const QList<QPointF> corners = layerCornersInWidget(layer);
    if (corners.size() != 4)
        return 0;

    switch (m_transformMode) {
    case 2: {
        const double radius = std::clamp(pointLength(corners[1] - corners[0]) * 0.55, 36.0, 130.0);
        return std::abs(pointLength(p - c) - radius) <= std::max(12.0, 0.1 * radius) ? 4 : 0;
    }
    case 3:
        if (inSquare(p, c, 0.9))
            return 7;
        if (inSquare(p, xEnd, 1.0) || near(c, xEnd, 10.0))
            return 5;
        if (inSquare(p, yEnd, 1.0) || near(c, yEnd, 10.0))
            return 6;
        return 0;
    case 4: {
        const QPointF &p0 = corners[0], &p1 = corners[1], &p2 = corners[2], &p3 = corners[3];
        if (inSquare(p, p0, 1.0))
            return 13;
        if (inSquare(p, p1, 1.0))
            return 14;
        if (inSquare(p, p2, 1.0))
            return 16;
        if (inSquare(p, p3, 1.0))
            return 15;
        if (inSquare(p, halfway(p0, p1), 0.8) || near(p0, p1, 12.0))
            return 11;
        if (inSquare(p, halfway(p1, p2), 0.8) || near(p1, p2, 12.0))
            return 10;
        if (inSquare(p, halfway(p2, p3), 0.8) || near(p2, p3, 12.0))
            return 12;
        if (inSquare(p, halfway(p3, p0), 0.8) || near(p3, p0, 12.0))
            return 9;
        return 0;
    }
    case 5: {
        if (!layer.isImage())
            return 0;
        const QList<QPointF> k = layerCropCornersInWidget(layer);
        if (k.size() != 4)
            return 0;
        if (inSquare(p, halfway(k[0], k[2]), 1.0))
            return 25;
        if (inSquare(p, k[0], 1.0))
            return 21;
        if (inSquare(p, k[1], 1.0))
            return 22;
        if (inSquare(p, k[2], 1.0))
            return 24;
        if (inSquare(p, k[3], 1.0))
            return 23;
        if (inSquare(p, halfway(k[0], k[1]), 0.8) || near(k[0], k[1], 12.0))
            return 19;
        if (inSquare(p, halfway(k[1], k[2]), 0.8) || near(k[1], k[2], 12.0))
            return 18;
        if (inSquare(p, halfway(k[2], k[3]), 0.8) || near(k[2], k[3], 12.0))
            return 20;
        if (inSquare(p, halfway(k[3], k[0]), 0.8) || near(k[3], k[0], 12.0))
            return 17;
        return 0;
    }
    default:
        if (inSquare(p, c, 0.8))
            return 3;
        if (inSquare(p, xEnd, 1.0) || near(c, xEnd, 10.0))
            return 1;
        if (inSquare(p, yEnd, 1.0) || near(c, yEnd, 10.0))
            return 2;
        return 0;
    }
}

QPointF D3D11PreviewWidget::snapMoveOffset(int layerIndex, const QPointF &delta) const
{
    const double threshold = kSnapPixels * guideUnitsPerWidgetPixel();
    if (layerIndex < 0 || layerIndex >= m_imageObjects.size() || !(threshold > 0.0) || !finitePoint(delta))
        return QPointF(0, 0);
    PreviewImageObject moved = m_imageObjects.at(layerIndex);
    if (!validLayerSize(moved))
        return QPointF(0, 0);
    moved.center += delta;
    const QRectF box = boundsOf(layerCornersInGuide(moved));
    if (!box.isValid())
        return QPointF(0, 0);

    const double guideWidth = std::max(m_settings.pixel_width, 4);
    const double guideHeight = std::max(m_settings.pixel_height, 4);
    QList<double> xLines{0.0, guideWidth / 2.0, guideWidth};
    QList<double> yLines{0.0, guideHeight / 2.0, guideHeight};
    for (qsizetype i = 0; i < m_imageObjects.size(); ++i) {
        const PreviewImageObject &other = m_imageObjects.at(i);
        if (i == layerIndex || !other.visible || !validLayerSize(other))
            continue;
        const QRectF b = boundsOf(layerCornersInGuide(other));
        xLines << b.left() << b.center().x() << b.right();
        yLines << b.top() << b.center().y() << b.bottom();
    }
    return QPointF(nearestLineOffset({box.left(), box.center().x(), box.right()}, xLines, threshold),
                   nearestLineOffset({box.top(), box.center().y(), box.bottom()}, yLines, threshold));
}

bool D3D11PreviewWidget::snapResizeEdge(int layerIndex, bool alongX, double edge, double threshold,
                                        const QPointF &center, double rotationRadians, double *snapped) const
{
    const QPointF axis = alongX ? QPointF(std::cos(rotationRadians), std::sin(rotationRadians))
                                : QPointF(-std::sin(rotationRadians), std::cos(rotationRadians));
    const auto project = [&](const QPointF &p) { return QPointF::dotProduct(p - center, axis); };
    double best = threshold;
    bool found = false;
    double result = edge;
    const auto consider = [&](const std::array<QPointF, 4> &corners) {
        double low = project(corners[0]);
        double high = low;
        for (const QPointF &corner : corners) {
            const double v = project(corner);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        for (double candidate : {low, high}) {
            const double distance = std::abs(edge - candidate);
            if (distance <= best) {
                best = distance;
                result = candidate;
                found = true;
            }
        }
    };

    const double guideWidth = std::max(m_settings.pixel_width, 4);
    const double guideHeight = std::max(m_settings.pixel_height, 4);
    consider({QPointF(0, 0), QPointF(guideWidth, 0), QPointF(guideWidth, guideHeight), QPointF(0, guideHeight)});
    for (qsizetype i = 0; i < m_imageObjects.size(); ++i) {
        const PreviewImageObject &other = m_imageObjects.at(i);
        if (i == layerIndex || !other.visible || !validLayerSize(other))
            continue;
        consider(layerCornersInGuide(other));
    }
    if (found && snapped)
        *snapped = result;
    return found;
}

void D3D11PreviewWidget::startLayerDrag(int layerIndex, int handle, const QPointF &pointer)
{
    m_draggingObject = true;
    m_editedDuringDrag = false;
    m_dragObject = layerIndex;
    m_dragHandle = handle;
    m_lastMousePosition = pointer.toPoint();
    m_accumulatedRotation = 0.0;
    m_appliedRotation = 0.0;
    m_lastPointerAngle = 0.0;
    if (layerIndex >= 0 && layerIndex < m_imageObjects.size()) {
        const QPointF c = guideToWidgetPoint(m_imageObjects.at(layerIndex).center);
        m_lastPointerAngle = std::atan2(pointer.y() - c.y(), pointer.x() - c.x());
    }
    setCursor(grabCursor(handle));
}

void D3D11PreviewWidget::startPanning(const QPoint &position)
{
    m_panning = true;
    m_lastPanPosition = position;
    setCursor(Qt::ClosedHandCursor);
}

void D3D11PreviewWidget::stopCurveDrawing()
{
    m_curveDrawingIndex = -1;
    m_curveDrawingPoints.clear();
    m_curveDrawingClosed = false;
    m_curveEdit.drawing = false;
    m_curveEdit.dragging = false;
    m_curveEdit.closeHighlighted = false;
}

void D3D11PreviewWidget::runLayerDragStep(const QPoint &from, const QPoint &to, const QPointF &pointer,
                                          Qt::KeyboardModifiers modifiers)
{
    const int code = m_dragHandle;
    if (code >= 1 && code <= 3)
        moveDragStep(from, to, modifiers);
    else if (code == 4)
        rotateDragStep(pointer, modifiers);
    else if (code >= 5 && code <= 7)
        scaleDragStep(from, to);
    else if (code >= 9 && code <= 16)
        resizeDragStep(from, to, modifiers);
    else if (code >= 17 && code <= 25)
        cropDragStep(from, to, modifiers);
}

void D3D11PreviewWidget::moveDragStep(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers)
{
    if (!m_objectMovedCallback)
        return;
    const int index = m_dragObject;
    const PreviewImageObject &layer = m_imageObjects.at(index);
    QPointF d = widgetToGuidePoint(QPointF(to)) - widgetToGuidePoint(QPointF(from));
    const double a = transformAxisSpaceEnabled() ? 0.0 : degreesToRadians(layer.rotation);
    if (m_dragHandle == 1) {
        const QPointF u(std::cos(a), std::sin(a));
        d = u * QPointF::dotProduct(d, u);
    } else if (m_dragHandle == 2) {
        const QPointF v(std::sin(a), -std::cos(a));
        d = v * QPointF::dotProduct(d, v);
    } else if (modifiers & Qt::ShiftModifier) {
        d += snapMoveOffset(index, d);
    }
    if (finitePoint(d) && !trivialPair(d.x(), d.y()))
        m_objectMovedCallback(index, d);
}

void D3D11PreviewWidget::rotateDragStep(const QPointF &pointer, Qt::KeyboardModifiers modifiers)
{
    if (!m_objectRotatedCallback)
        return;
    const QPointF c = guideToWidgetPoint(m_imageObjects.at(m_dragObject).center);
    const double angle = std::atan2(pointer.y() - c.y(), pointer.x() - c.x());
    double step = angle - m_lastPointerAngle;
    if (step > std::numbers::pi)
        step -= 2.0 * std::numbers::pi;
    else if (step < -std::numbers::pi)
        step += 2.0 * std::numbers::pi;
    m_lastPointerAngle = angle;
    m_accumulatedRotation += step * 180.0 / std::numbers::pi;
    const double target = (modifiers & Qt::ShiftModifier) ? std::round(m_accumulatedRotation / 90.0) * 90.0
                                                          : m_accumulatedRotation;
    const double delta = target - m_appliedRotation;
    m_appliedRotation = target;
    m_objectRotatedCallback(m_dragObject, delta);
}

void D3D11PreviewWidget::scaleDragStep(const QPoint &from, const QPoint &to)
{
    if (!m_objectScaledCallback)
        return;
    const PreviewImageObject &layer = m_imageObjects.at(m_dragObject);
    const QPointF c = guideToWidgetPoint(layer.center);
    const double a = transformAxisSpaceEnabled() ? 0.0 : degreesToRadians(layer.rotation);
    const QPointF ax = guideToWidgetPoint(layer.center + QPointF(std::cos(a), std::sin(a))) - c;
    const QPointF ay = guideToWidgetPoint(layer.center + QPointF(std::sin(a), -std::cos(a))) - c;
    // Codes 5 and 6 pull along the layer's axes, 7 is the uniform handle.
    const int axis = m_dragHandle == 5 ? 1 : m_dragHandle == 6 ? 2 : 0;
    const double pulled = scaleDragDistance(axis, QPointF(from), QPointF(to), c, ax, ay);
    const double f = std::clamp(std::pow(1.01, pulled), 0.01, 100.0);
    const QSizeF factors = m_dragHandle == 5 ? QSizeF(f, 1.0) : m_dragHandle == 6 ? QSizeF(1.0, f) : QSizeF(f, f);
    if (std::isfinite(factors.width()) && std::isfinite(factors.height()) && factors.width() > 0.0
        && factors.height() > 0.0 && !trivialPair(factors.width() - 1.0, factors.height() - 1.0))
        m_objectScaledCallback(m_dragObject, factors);
}

void D3D11PreviewWidget::resizeDragStep(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers)
{
    const int code = m_dragHandle;
    const int index = m_dragObject;
    const PreviewImageObject &layer = m_imageObjects.at(index);
    const bool left = code == 9 || code == 13 || code == 15;
    const bool right = code == 10 || code == 14 || code == 16;
    const bool top = code == 11 || code == 13 || code == 14;
    const bool bottom = code == 12 || code == 15 || code == 16;
    const bool horizontal = left || right;
    const bool vertical = top || bottom;
    const double w = std::max(layer.size.width(), 4.0);
    const double h = std::max(layer.size.height(), 4.0);
    const double theta = degreesToRadians(layer.rotation);
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    const QPointF center = layer.center;

    const QPointF d = widgetToGuidePoint(QPointF(to)) - widgetToGuidePoint(QPointF(from));
    const double lx = d.x() * cosT + d.y() * sinT;
    const double ly = d.y() * cosT - d.x() * sinT;

    double fx = 1.0;
    double fy = 1.0;
    if (horizontal)
        fx = std::clamp(left ? w - lx : w + lx, 4.0, 100.0 * w) / w;
    if (vertical)
        fy = std::clamp(top ? h - ly : h + ly, 4.0, 100.0 * h) / h;

    // The centre moves by half the size change so that the opposite side stays put.
    double sx = 0.0;
    double sy = 0.0;
    const auto updateShift = [&] {
        sx = left ? -(fx - 1.0) * w / 2.0 : right ? (fx - 1.0) * w / 2.0 : 0.0;
        sy = top ? -(fy - 1.0) * h / 2.0 : bottom ? (fy - 1.0) * h / 2.0 : 0.0;
    };
    updateShift();

    if (modifiers & Qt::ControlModifier) {
        const double threshold = kSnapPixels * guideUnitsPerWidgetPixel();
        double snapped = 0.0;
        if (horizontal) {
            const double edge = left ? w / 2.0 - fx * w : fx * w - w / 2.0;
            if (snapResizeEdge(index, true, edge, threshold, center, theta, &snapped)) {
                const double width = left ? w / 2.0 - snapped : snapped + w / 2.0;
                if (width > 1e-6) {
                    fx = std::clamp(width / w, 0.01, 100.0);
                    updateShift();
                }
            }
        }
        if (vertical) {
            const double edge = top ? h / 2.0 - fy * h : fy * h - h / 2.0;
            if (snapResizeEdge(index, false, edge, threshold, center, theta, &snapped)) {
                const double height = top ? h / 2.0 - snapped : snapped + h / 2.0;
                if (height > 1e-6) {
                    fy = std::clamp(height / h, 0.01, 100.0);
                    updateShift();
                }
            }
        }
    }

    if (modifiers & Qt::ShiftModifier) {
        if (horizontal && !vertical) {
            fy = fx;
        } else if (vertical && !horizontal) {
            fx = fy;
        } else {
            const double mean = std::clamp(((fx - 1.0) + (fy - 1.0)) / 2.0 + 1.0, 0.01, 100.0);
            fx = mean;
            fy = mean;
        }
        updateShift();
    }

    if (m_objectScaledCallback && std::isfinite(fx) && std::isfinite(fy) && fx > 0.0 && fy > 0.0
        && !trivialPair(fx - 1.0, fy - 1.0))
        m_objectScaledCallback(index, QSizeF(fx, fy));
    const QPointF shift(sx * cosT - sy * sinT, sx * sinT + sy * cosT);
    if (m_objectMovedCallback && finitePoint(shift) && !trivialPair(shift.x(), shift.y()))
        m_objectMovedCallback(index, shift);
}

void D3D11PreviewWidget::cropDragStep(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers)
{
    const int code = m_dragHandle;
    const int index = m_dragObject;
    const PreviewImageObject &layer = m_imageObjects.at(index);
    if (!m_objectCropChangedCallback || !layer.isImage() || !(layer.size.width() > 1.0)
        || !(layer.size.height() > 1.0))
        return;
    const double theta = degreesToRadians(layer.rotation);
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    const double fullWidth = std::max(layer.size.width(), 1.0);
    const double fullHeight = std::max(layer.size.height(), 1.0);
    const QPointF d = widgetToGuidePoint(QPointF(to)) - widgetToGuidePoint(QPointF(from));
    const double nx = (d.x() * cosT + d.y() * sinT) / fullWidth;
    const double ny = (d.y() * cosT - d.x() * sinT) / fullHeight;

    const QRectF crop = cropRectOf(layer);
    const double l0 = crop.left(), t0 = crop.top(), r0 = crop.right(), b0 = crop.bottom();
    double l = l0, t = t0, r = r0, b = b0;

    if (code == 25) {
        // The window moves whole and stops at the image border with its size kept.
        const double cw = std::clamp(r0 - l0, kMinCropSpan, 1.0);
        const double ch = std::clamp(b0 - t0, kMinCropSpan, 1.0);
        const auto slide = [](double start, double delta, double span) {
            double v = start + delta;
            if (v < 0.0)
                v = 0.0;
            if (v + span > 1.0)
                v = 1.0 - span;
            return std::clamp(v, 0.0, 1.0 - span);
        };
        l = slide(l0, nx, cw);
        r = l + cw;
        t = slide(t0, ny, ch);
        b = t + ch;
    } else {
        const bool leftSide = code == 17 || code == 21 || code == 23;
        const bool rightSide = code == 18 || code == 22 || code == 24;
        const bool topSide = code == 19 || code == 21 || code == 22;
        const bool bottomSide = code == 20 || code == 23 || code == 24;
        if (leftSide)
            l += nx;
        if (rightSide)
            r += nx;
        if (topSide)
            t += ny;
        if (bottomSide)
            b += ny;
        const auto clampAll = [&] {
            l = std::clamp(l, 0.0, 1.0 - kMinCropSpan);
            t = std::clamp(t, 0.0, 1.0 - kMinCropSpan);
            r = std::clamp(r, kMinCropSpan, 1.0);
            b = std::clamp(b, kMinCropSpan, 1.0);
        };
        clampAll();
        if (r - l < kMinCropSpan) {
            if (leftSide)
                l = std::clamp(r - kMinCropSpan, 0.0, 1.0 - kMinCropSpan);
            else
                r = std::clamp(l + kMinCropSpan, kMinCropSpan, 1.0);
        }
        if (b - t < kMinCropSpan) {
            if (topSide)
                t = std::clamp(b - kMinCropSpan, 0.0, 1.0 - kMinCropSpan);
            else
                b = std::clamp(t + kMinCropSpan, kMinCropSpan, 1.0);
        }

        if (modifiers & Qt::ShiftModifier) {
            // Keep the aspect of the window as it was before this step, in image pixels.
            const double aspect = (std::max(r0 - l0, kMinCropSpan) * fullWidth)
                                  / (std::max(b0 - t0, kMinCropSpan) * fullHeight);
            const double toWidth = aspect * fullHeight / fullWidth; // crop width per crop height
            if (std::isfinite(aspect) && aspect > 0.0) {
                const bool corner = code >= 21 && code <= 24;
                if (corner) {
                    double cw = std::max(r - l, kMinCropSpan);
                    if (std::abs(fullWidth * nx) < std::abs(fullHeight * ny))
                        cw = std::max(b - t, kMinCropSpan) * toWidth;
                    const double roomX = leftSide ? r : 1.0 - l;
                    const double roomY = topSide ? b : 1.0 - t;
                    cw = std::min(std::max(cw, kMinCropSpan), roomX);
                    double ch = cw / toWidth;
                    if (ch > roomY) {
                        ch = std::max(roomY, kMinCropSpan);
                        cw = ch * toWidth;
                    }
                    cw = cw > roomX ? roomX : std::max(cw, kMinCropSpan);
                    ch = ch > roomY ? roomY : std::max(ch, kMinCropSpan);
                    if (leftSide)
                        l = r - cw;
                    else
                        r = l + cw;
                    if (topSide)
                        t = b - ch;
                    else
                        b = t + ch;
                } else if (leftSide || rightSide) {
                    double cw = std::max(r - l, kMinCropSpan);
                    double ch = cw / toWidth;
                    if (ch > 1.0) {
                        cw = toWidth;
                        ch = 1.0;
                        if (leftSide)
                            l = r - cw;
                        else
                            r = l + cw;
                    }
                    centreSpan((t0 + b0) / 2.0, ch, t, b);
                } else {
                    double ch = std::max(b - t, kMinCropSpan);
                    double cw = ch * toWidth;
                    if (cw > 1.0) {
                        ch = 1.0 / toWidth;
                        cw = 1.0;
                        if (topSide)
                            t = b - ch;
                        else
                            b = t + ch;
                    }
                    centreSpan((l0 + r0) / 2.0, cw, l, r);
                }
                clampAll();
                if (r - l < kMinCropSpan)
                    r = std::min(l + kMinCropSpan, 1.0);
                if (b - t < kMinCropSpan)
                    b = std::min(t + kMinCropSpan, 1.0);
            }
        }
    }

    if (std::abs(l - l0) > 1e-6 || std::abs(t - t0) > 1e-6 || std::abs(r - r0) > 1e-6 || std::abs(b - b0) > 1e-6)
        m_objectCropChangedCallback(index, l, t, r, b);
}

void D3D11PreviewWidget::mousePressEvent(QMouseEvent *event)
{
    const QPointF pointer = event->position();
    if (event->button() == Qt::MiddleButton) {
        setFocus(Qt::MouseFocusReason);
        startPanning(pointer.toPoint());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        gpu::ViewWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers();

    if (m_curveDrawingIndex >= 0) {
        const auto map = [this](const QPointF &g) { return guideToWidgetPoint(g); };
        if (m_curveEdit.appendDrawingPoint(m_curveDrawingPoints, m_curveDrawingClosed, widgetToGuidePoint(pointer),
                                           pointer, map, kCurveCloseDistance)) {
            const int target = m_curveDrawingIndex;
            const QList<CurveMaskPoint> points = m_curveDrawingPoints;
            m_curveDrawingIndex = -1;
            m_curveDrawingPoints.clear();
            setCursor(Qt::ArrowCursor);
            if (m_curveMaskDrawnCallback)
                m_curveMaskDrawnCallback(target, points);
        }
        requestRender();
        return;
    }

    PreviewImageObject *curve = nullptr;
    if (m_transformMode == 0 && selectedCurveMask(&curve)) {
        const PreviewImageObject layer = *curve;
        const auto map = [this, layer](const QPointF &n) { return layerPointToWidget(layer, n); };
        if ((modifiers & Qt::ControlModifier)
            && m_curveEdit.insertPointOnCurve(curve->curvePoints, true, pointer, map, kCurveInsertDistance)) {
            if (m_curveMaskEditedCallback)
                m_curveMaskEditedCallback(m_selectedObject, curve->curvePoints);
            requestRender();
            return;
        }
        if (m_curveEdit.pickHandle(curve->curvePoints, pointer, map, kCurvePickDistance)) {
            if (m_curveEdit.selectedHandle == 0 && (modifiers & Qt::ShiftModifier)) {
                if (m_curveEdit.deleteSelectedPoint(curve->curvePoints) && m_curveMaskEditedCallback)
                    m_curveMaskEditedCallback(m_selectedObject, curve->curvePoints);
                m_curveEdit.dragging = false;
            }
            setCursor(m_curveEdit.dragging ? Qt::ClosedHandCursor : Qt::ArrowCursor);
            requestRender();
            return;
        }
    }

    if (modifiers & Qt::AltModifier) {
        startPanning(pointer.toPoint());
        return;
    }

    const int handle = handleAt(pointer);
    if (handle != 0 && m_selectedObject >= 0 && m_selectedObject < m_imageObjects.size()) {
        startLayerDrag(m_selectedObject, handle, pointer);
        return;
    }

    const int picked = pickLayerAt(pointer);
    if (picked < 0) {
        if (m_selectedObject != -1) {
            setSelectedObject(-1, false);
            if (m_d3dReady)
                requestRender();
        }
        if (m_objectClickedCallback)
            m_objectClickedCallback(-1);
        startPanning(pointer.toPoint());
        return;
    }
    if (picked != m_selectedObject) {
        setSelectedObject(picked, false);
        if (m_d3dReady)
            requestRender();
    }
    if (m_objectClickedCallback)
        m_objectClickedCallback(picked);
    if (m_transformMode == 1)
        startLayerDrag(picked, 3, pointer);
    else
        setCursor(Qt::ArrowCursor);
}

void D3D11PreviewWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pointer = event->position();
    const Qt::MouseButtons buttons = event->buttons();
    const bool leftHeld = buttons & Qt::LeftButton;
    const bool mirror = !(event->modifiers() & Qt::ControlModifier);

    if (m_curveDrawingIndex >= 0) {
        if (!(m_curveEdit.dragging && leftHeld)) {
            bool highlighted = false;
            if (m_curveEdit.drawing && !m_curveDrawingClosed && m_curveDrawingPoints.size() >= 3)
                highlighted = pointLength(guideToWidgetPoint(m_curveDrawingPoints.first().anchor) - pointer)
                              <= kCurveCloseDistance;
            setCursor(highlighted ? Qt::PointingHandCursor : Qt::CrossCursor);
            if (highlighted != m_curveEdit.closeHighlighted) {
                m_curveEdit.closeHighlighted = highlighted;
                requestRender();
            }
        } else if (m_curveEdit.dragSelectedHandle(m_curveDrawingPoints, widgetToGuidePoint(pointer), mirror)) {
            requestRender();
        }
        event->accept();
        return;
    }

    PreviewImageObject *curve = nullptr;
    if (m_transformMode == 0 && m_curveEdit.dragging && leftHeld && selectedCurveMask(&curve)) {
        const QPointF g = widgetToGuidePoint(pointer) - curve->center;
        const double t = degreesToRadians(curve->rotation);
        const double x = g.x() * std::cos(t) + g.y() * std::sin(t);
        const double y = -g.x() * std::sin(t) + g.y() * std::cos(t);
        const QPointF n(x / std::max(curve->size.width(), 1e-6) + 0.5, y / std::max(curve->size.height(), 1e-6) + 0.5);
        if (m_curveEdit.dragSelectedHandle(curve->curvePoints, n, mirror))
            requestRender();
        event->accept();
        return;
    }

    if ((buttons & Qt::MiddleButton) && !m_panning) {
        setFocus(Qt::MouseFocusReason);
        startPanning(pointer.toPoint());
        event->accept();
        return;
    }

    if (m_draggingObject && leftHeld) {
        const QPoint from = m_lastMousePosition;
        const QPoint to = pointer.toPoint();
        m_lastMousePosition = to;
        // The owner may have shrunk the list under the drag: then the drag only waits for
        // its release.
        if (to != from && m_dragObject >= 0 && m_dragObject < m_imageObjects.size())
            runLayerDragStep(from, to, pointer, event->modifiers());
        event->accept();
        return;
    }

    if (m_panning && (leftHeld || (buttons & Qt::MiddleButton))) {
        const QPoint position = pointer.toPoint();
        const QPoint delta = position - m_lastPanPosition;
        m_lastPanPosition = position;
        if (!delta.isNull() && m_viewportPanCallback)
            m_viewportPanCallback(delta);
        event->accept();
        return;
    }

    if (buttons == Qt::NoButton)
        setCursor(hoverCursor(handleAt(pointer)));
    gpu::ViewWidget::mouseMoveEvent(event);
}

void D3D11PreviewWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        if (!m_panning) {
            gpu::ViewWidget::mouseReleaseEvent(event);
            return;
        }
        m_panning = false;
        setCursor(Qt::ArrowCursor);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        gpu::ViewWidget::mouseReleaseEvent(event);
        return;
    }

    if (m_curveDrawingIndex >= 0) {
        m_curveEdit.dragging = false;
        setCursor(m_curveEdit.closeHighlighted ? Qt::PointingHandCursor : Qt::CrossCursor);
        event->accept();
        return;
    }
    if (m_curveEdit.dragging) {
        PreviewImageObject *curve = nullptr;
        if (selectedCurveMask(&curve) && m_curveMaskEditedCallback)
            m_curveMaskEditedCallback(m_selectedObject, curve->curvePoints);
        m_curveEdit.dragging = false;
        setCursor(Qt::ArrowCursor);
        if (m_editFinishedCallback)
            m_editFinishedCallback();
        event->accept();
        return;
    }
    if (m_draggingObject) {
        m_draggingObject = false;
        m_dragObject = -1;
        m_dragHandle = 0;
        const bool edited = m_editedDuringDrag;
        m_editedDuringDrag = false;
        setCursor(Qt::ArrowCursor);
        if (edited && m_editFinishedCallback)
            m_editFinishedCallback();
        event->accept();
        return;
    }
    if (m_panning) {
        m_panning = false;
        setCursor(Qt::ArrowCursor);
        event->accept();
        return;
    }
    gpu::ViewWidget::mouseReleaseEvent(event);
}

void D3D11PreviewWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    PreviewImageObject *curve = nullptr;
    if (event->button() == Qt::LeftButton && m_transformMode == 0 && selectedCurveMask(&curve)) {
        const PreviewImageObject layer = *curve;
        const auto map = [this, layer](const QPointF &n) { return layerPointToWidget(layer, n); };
        if (m_curveEdit.pickHandle(curve->curvePoints, event->position(), map, kCurvePickDistance)) {
            if (m_curveEdit.selectedHandle == 0 && m_curveEdit.toggleSelectedPointHandles(curve->curvePoints, true)) {
                if (m_curveMaskEditedCallback)
                    m_curveMaskEditedCallback(m_selectedObject, curve->curvePoints);
                requestRender();
            }
            event->accept();
            return;
        }
    }
    gpu::ViewWidget::mouseDoubleClickEvent(event);
}

void D3D11PreviewWidget::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        if (m_curveDrawingIndex < 0) {
            gpu::ViewWidget::keyPressEvent(event);
            return;
        }
        stopCurveDrawing();
        setCursor(Qt::ArrowCursor);
        if (m_deleteRequestedCallback)
            m_deleteRequestedCallback();
        requestRender();
        event->accept();
        return;
    }
    if (key == Qt::Key_Delete) {
        PreviewImageObject *curve = nullptr;
        if (selectedCurveMask(&curve) && m_curveEdit.deleteSelectedPoint(curve->curvePoints)) {
            if (m_curveMaskEditedCallback)
                m_curveMaskEditedCallback(m_selectedObject, curve->curvePoints);
            requestRender();
            event->accept();
            return;
        }
    }

    int mode = -1;
    switch (key) {
    case Qt::Key_Q: mode = 0; break;
    case Qt::Key_W: mode = 1; break;
    case Qt::Key_E: mode = 2; break;
    case Qt::Key_R: mode = 3; break;
    case Qt::Key_T: mode = 4; break;
    case Qt::Key_C: mode = 5; break;
    default: break;
    }
    if (mode >= 0) {
        if (mode != m_transformMode) {
            m_transformMode = mode;
            if (m_d3dReady)
                requestRender();
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_F && m_fitViewCallback) {
        m_fitViewCallback();
        event->accept();
        return;
    }
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && m_selectedObject >= 0
        && m_selectedObject < m_imageObjects.size() && m_deleteRequestedCallback) {
        m_deleteRequestedCallback();
        event->accept();
        return;
    }
    gpu::ViewWidget::keyPressEvent(event);
}

void D3D11PreviewWidget::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (m_wheelZoomCallback && delta != 0) {
        m_wheelZoomCallback(delta);
        event->accept();
        return;
    }
    gpu::ViewWidget::wheelEvent(event);
}

void D3D11PreviewWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_imageFilesDroppedCallback && !readableImageFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    gpu::ViewWidget::dragEnterEvent(event);
}

void D3D11PreviewWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_imageFilesDroppedCallback && !readableImageFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    gpu::ViewWidget::dragMoveEvent(event);
}

void D3D11PreviewWidget::dropEvent(QDropEvent *event)
{
    const QStringList files = m_imageFilesDroppedCallback ? readableImageFiles(event->mimeData()) : QStringList();
    if (files.isEmpty()) {
        gpu::ViewWidget::dropEvent(event);
        return;
    }
    const QPointF position = event->position();
    m_imageFilesDroppedCallback(files, QPoint(roundToInt(position.x()), roundToInt(position.y())));
    event->acceptProposedAction();
}
