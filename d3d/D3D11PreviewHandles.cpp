// What the user edits with, drawn after the layers: the selected layer's outline, the
// handles of the current tool, a selected curve's points and the curve being drawn.
// Sizes are widget pixels, so handles look the same at every zoom.
#include "d3d/D3D11PreviewWidget.h"

#include "guide/MaskShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Colours of the curve overlays.
const QColor kCurveLine(255, 215, 35, 255);
const QColor kCurveHandleLine(115, 170, 210, 255);
const QColor kCurveHandleSquare(80, 170, 235, 255);
const QColor kCurveSelected(255, 215, 35, 255);
const QColor kCurveDrawing(45, 230, 95, 255);
const QColor kCurveLinearAnchor(65, 165, 255, 255);
const QColor kCurveBrokenAnchor(255, 145, 45, 255);
const QColor kCurveSmoothAnchor(245, 245, 245, 255);

const QColor kAxisX(235, 55, 45, 230);
const QColor kAxisY(55, 220, 75, 230);
const QColor kAccent(255, 220, 40, 230);
const QColor kMoveCenterOutline(40, 40, 40, 220);
const QColor kResizeBoxOutline(30, 30, 30, 225);
const QColor kCropCyan(80, 215, 255, 240);
const QColor kCropDark(8, 40, 52, 230);
const QColor kSelectionOutline(255, 220, 40, 255);

struct GizmoPalette {
    QColor xAxis;
    QColor yAxis;
    QColor center;
    QColor outline;
};

double vectorLength(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}

QPointF unitOrX(const QPointF &v)
{
    const double l = vectorLength(v);
    return l < 1e-6 ? QPointF(1.0, 0.0) : v / l;
}

// The local frame of a layer's transform handles; its y axis points up on the guide.
struct HandleFrame {
    QPointF origin;
    QPointF xAxis;
    QPointF yAxis;

    QPointF map(double a, double b) const { return origin + a * xAxis + b * yAxis; }
    QPointF map(const QPointF &p) const { return map(p.x(), p.y()); }
};

// The resize frame always follows the layer's own rotation: its boxes are grabbed and dragged
// along the layer's sides, so drawing them screen-aligned would put them out of reach.
HandleFrame handleFrameOf(const D3D11PreviewWidget &widget, const PreviewImageObject &layer, bool followAxisFlag = true)
{
    const double t = (followAxisFlag && transformAxisSpaceEnabled()) ? 0.0 : layer.rotation * std::numbers::pi / 180.0;
    HandleFrame frame;
    frame.origin = widget.guideToWidgetPoint(layer.center);
    frame.xAxis = unitOrX(widget.guideToWidgetPoint(layer.center + QPointF(std::cos(t), std::sin(t))) - frame.origin);
    frame.yAxis = unitOrX(widget.guideToWidgetPoint(layer.center + QPointF(std::sin(t), -std::cos(t))) - frame.origin);
    return frame;
}

class HandleBuilder {
public:
    HandleBuilder(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices)
        : m_widget(widget), m_vertices(vertices)
    {
    }

    void triangle(const QPointF &a, const QPointF &b, const QPointF &c, const QColor &color)
    {
        m_vertices.append(toColorVertex2D(m_widget, a, color));
        m_vertices.append(toColorVertex2D(m_widget, b, color));
        m_vertices.append(toColorVertex2D(m_widget, c, color));
    }

    void line(const QPointF &from, const QPointF &to, const QColor &color, double width)
    {
        appendLineQuadVertices(m_widget, m_vertices, from, to, color, width);
    }

    void closedOutline(const QList<QPointF> &points, const QColor &color, double width)
    {
        for (qsizetype i = 0; i < points.size(); ++i)
            line(points[i], points[(i + 1) % points.size()], color, width);
    }

    void circle(const QPointF &center, double radius, int segments, const QColor &color, double width)
    {
        QPointF previous = center + QPointF(radius, 0.0);
        for (int i = 1; i <= segments; ++i) {
            const double a = 2.0 * std::numbers::pi * i / segments;
            const QPointF point = center + QPointF(std::cos(a) * radius, std::sin(a) * radius);
            line(previous, point, color, width);
            previous = point;
        }
    }

    // Not rotated: curve squares stay upright whatever the layer does.
    void curveHandleSquare(const QPointF &p, double d, const QColor &color)
    {
        const QPointF tl(p.x() - d, p.y() - d), tr(p.x() + d, p.y() - d);
        const QPointF br(p.x() + d, p.y() + d), bl(p.x() - d, p.y() + d);
        triangle(tl, tr, br, color);
        triangle(tl, br, bl, color);
    }

    // Builders in a handle frame.
    void frameTriangle(const HandleFrame &f, const QPointF &a, const QPointF &b, const QPointF &c, const QColor &color)
    {
        triangle(f.map(a), f.map(b), f.map(c), color);
    }

    void frameQuad(const HandleFrame &f, const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d,
                   const QColor &color)
    {
        frameTriangle(f, a, b, c, color);
        frameTriangle(f, a, c, d, color);
    }

    void frameRectOutline(const HandleFrame &f, const QRectF &r, const QColor &color, double width)
    {
        if (!(width > 0.0) || color.alpha() == 0)
            return;
        line(f.map(r.topLeft()), f.map(r.topRight()), color, width);
        line(f.map(r.topRight()), f.map(r.bottomRight()), color, width);
        line(f.map(r.bottomRight()), f.map(r.bottomLeft()), color, width);
        line(f.map(r.bottomLeft()), f.map(r.topLeft()), color, width);
    }

    void handleBox(const HandleFrame &f, const QPointF &center, const QSizeF &size, const QColor &fill,
                   const QColor &outline, double outlineWidth)
    {
        const QRectF r(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height());
        frameQuad(f, r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), fill);
        frameRectOutline(f, r, outline, outlineWidth);
    }

    void resizeHandles(const HandleFrame &f, const QRectF &r, double box, double rectWidth, double boxWidth,
                       const QColor &outline, const QColor &fill, const QColor &boxOutline)
    {
        frameRectOutline(f, r, outline, rectWidth);
        const QSizeF corner(box, box);
        for (const QPointF &p : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()})
            handleBox(f, p, corner, fill, boxOutline, boxWidth);
        const QSizeF horizontal(box * 1.4, box * 0.72);
        const QSizeF vertical(box * 0.72, box * 1.4);
        const QPointF c = r.center();
        handleBox(f, QPointF(c.x(), r.top()), horizontal, fill, boxOutline, boxWidth);
        handleBox(f, QPointF(c.x(), r.bottom()), horizontal, fill, boxOutline, boxWidth);
        handleBox(f, QPointF(r.left(), c.y()), vertical, fill, boxOutline, boxWidth);
        handleBox(f, QPointF(r.right(), c.y()), vertical, fill, boxOutline, boxWidth);
    }

    void moveGizmo(const HandleFrame &f, const QPointF &xEnd, const QPointF &yEnd, double shaftWidth,
                   double arrowLength, double arrowHalfWidth, double centerBox, const GizmoPalette &palette)
    {
        line(f.origin, f.map(xEnd), palette.xAxis, shaftWidth);
        line(f.origin, f.map(yEnd), palette.yAxis, shaftWidth);
        auto arrow = [&](const QPointF &end, const QPointF &fallback, const QColor &color) {
            const double l = vectorLength(end);
            const QPointF u = l < 1e-6 ? fallback : end / l;
            const QPointF n(-u.y(), u.x());
            const QPointF base = end - arrowLength * u;
            frameTriangle(f, end, base + arrowHalfWidth * n, base - arrowHalfWidth * n, color);
        };
        arrow(xEnd, QPointF(1.0, 0.0), palette.xAxis);
        arrow(yEnd, QPointF(0.0, -1.0), palette.yAxis);
        handleBox(f, QPointF(0, 0), QSizeF(centerBox, centerBox), palette.center, palette.outline, 2.0);
    }

    void scaleGizmo(const HandleFrame &f, const QPointF &xEnd, const QPointF &yEnd, double barWidth, double endBox,
                    double boxOutlineWidth, const GizmoPalette &palette)
    {
        line(f.origin, f.map(xEnd), palette.xAxis, barWidth);
        line(f.origin, f.map(yEnd), palette.yAxis, barWidth);
        handleBox(f, xEnd, QSizeF(endBox, endBox), palette.xAxis, palette.outline, boxOutlineWidth);
        handleBox(f, yEnd, QSizeF(endBox, endBox), palette.yAxis, palette.outline, boxOutlineWidth);
        handleBox(f, QPointF(0, 0), QSizeF(endBox * 1.05, endBox * 1.05), palette.center, palette.outline,
                  boxOutlineWidth);
    }

private:
    const D3D11PreviewWidget &m_widget;
    QList<ColorVertex2D> &m_vertices;
};

QPointF midpoint(const QPointF &a, const QPointF &b)
{
    return (a + b) / 2.0;
}

} // namespace

void D3D11PreviewWidget::renderGuideImageObjectSelectionD3D()
{
    if (m_curveDrawingIndex >= 0 || m_selectedObject < 0 || m_selectedObject >= m_imageObjects.size())
        return;
    const PreviewImageObject &layer = m_imageObjects.at(m_selectedObject);
    if (!layer.visible || !(layer.size.width() > 0.0) || !(layer.size.height() > 0.0))
        return;

    QList<ColorVertex2D> vertices;
    HandleBuilder builder(*this, vertices);

    if (normalizedMaskShape(layer.maskShape) == QLatin1String("curve") && layer.curvePoints.size() > 2) {
        const auto map = [this, &layer](const QPointF &p) { return layerPointToWidget(layer, p); };
        const QList<QPointF> samples = sampleCurveMaskPolyline(layer.curvePoints, true, map, 24);
        for (qsizetype i = 1; i < samples.size(); ++i)
            builder.line(samples[i - 1], samples[i], kCurveLine, 2.0);
        if (m_transformMode == 0) {
            for (int i = 0; i < layer.curvePoints.size(); ++i) {
                const CurveMaskPoint &point = layer.curvePoints.at(i);
                const QPointF a = map(point.anchor);
                const QPointF in = map(point.inHandle);
                const QPointF out = map(point.outHandle);
                const bool selected = i == m_curveEdit.selectedPoint;
                builder.line(a, in, kCurveHandleLine, 1.2);
                builder.line(a, out, kCurveHandleLine, 1.2);
                builder.curveHandleSquare(
                    in, 3.5, selected && m_curveEdit.selectedHandle == 1 ? kCurveSelected : kCurveHandleSquare);
                builder.curveHandleSquare(
                    out, 3.5, selected && m_curveEdit.selectedHandle == 2 ? kCurveSelected : kCurveHandleSquare);
                QColor anchor = point.handles_linear ? kCurveLinearAnchor
                    : point.handles_broken           ? kCurveBrokenAnchor
                                                     : kCurveSmoothAnchor;
                if (selected && m_curveEdit.selectedHandle == 0)
                    anchor = kCurveSelected;
                builder.curveHandleSquare(a, 5.0, anchor);
            }
        }
        drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
        if (m_transformMode != 0) {
            const QList<QPointF> corners = layerCornersInWidget(layer);
            if (corners.size() == 4)
                renderTransformHandlesD3D(layer, corners);
        }
        return;
    }

    const QList<QPointF> corners = layerCornersInWidget(layer);
    if (corners.size() != 4)
        return;
    const QList<QPointF> outline = layer.isImage() ? layerCropCornersInWidget(layer) : corners;
    if (outline.size() == 4) {
        builder.closedOutline(outline, kSelectionOutline, 2.5);
        drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
        renderTransformHandlesD3D(layer, corners);
    }
}

void D3D11PreviewWidget::renderTransformHandlesD3D(const PreviewImageObject &layer, const QList<QPointF> &corners)
{
    if (m_transformMode < 1 || m_transformMode > 5 || corners.size() != 4)
        return;
    const HandleFrame frame = handleFrameOf(*this, layer);
    QList<ColorVertex2D> vertices;
    vertices.reserve(900);
    HandleBuilder builder(*this, vertices);
    const QList<QPointF> &c = corners;

    switch (m_transformMode) {
    case 1:
        builder.moveGizmo(frame, QPointF(56, 0), QPointF(0, 56), 3.0, 12.0, 8.0, 14.0,
                          GizmoPalette{kAxisX, kAxisY, kAccent, kMoveCenterOutline});
        break;
    case 2: {
        const double radius = std::clamp(0.55 * vectorLength(c[1] - c[0]), 36.0, 130.0);
        builder.circle(frame.origin, radius, 96, kAccent, 3.0);
        break;
    }
    case 3:
        builder.scaleGizmo(frame, QPointF(78, 0), QPointF(0, 78), 5.0, 13.0, 0.0,
                           GizmoPalette{kAxisX, kAxisY, kAccent, QColor(0, 0, 0, 0)});
        break;
    case 4: {
        const double w = vectorLength(c[1] - c[0]);
        const double h = vectorLength(c[3] - c[0]);
        builder.resizeHandles(handleFrameOf(*this, layer, false), QRectF(-w / 2, -h / 2, w, h), 11.0, 2.2, 1.6, kAccent, kAccent,
                              kResizeBoxOutline);
        break;
    }
    case 5: {
        if (!layer.isImage())
            return;
        const QList<QPointF> k = layerCropCornersInWidget(layer);
        if (k.size() != 4)
            return;
        builder.closedOutline(c, kAccent, 2.2);
        builder.closedOutline(k, kCropCyan, 2.2);
        for (const QPointF &p : {k[0], midpoint(k[0], k[1]), k[1], midpoint(k[1], k[2]), k[2], midpoint(k[2], k[3]),
                                 k[3], midpoint(k[3], k[0])}) {
            const QPointF top(p.x(), p.y() - 6), right(p.x() + 6, p.y());
            const QPointF bottom(p.x(), p.y() + 6), left(p.x() - 6, p.y());
            builder.triangle(top, right, bottom, kCropCyan);
            builder.triangle(top, bottom, left, kCropCyan);
            builder.closedOutline({top, right, bottom, left}, kCropDark, 1.5);
        }
        const QPointF center = midpoint(k[0], k[2]);
        QPointF previous = center + QPointF(7.0, 0.0);
        for (int i = 1; i <= 32; ++i) {
            const double a = 2.0 * std::numbers::pi * i / 32;
            const QPointF point = center + QPointF(std::cos(a) * 7.0, std::sin(a) * 7.0);
            builder.triangle(center, previous, point, kCropCyan);
            previous = point;
        }
        builder.circle(center, 7.0, 96, kCropDark, 1.6);
        break;
    }
    default:
        return;
    }
    drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
}

void D3D11PreviewWidget::renderGuideCurveMaskDrawingD3D()
{
    if (m_curveDrawingIndex < 0 || m_curveDrawingPoints.isEmpty())
        return;
    const auto map = [this](const QPointF &p) { return guideToWidgetPoint(p); };
    QList<ColorVertex2D> vertices;
    HandleBuilder builder(*this, vertices);

    const QList<QPointF> samples = sampleCurveMaskPolyline(m_curveDrawingPoints, false, map, 24);
    for (qsizetype i = 1; i < samples.size(); ++i)
        builder.line(samples[i - 1], samples[i], kCurveLine, 2.0);

    if (m_curveDrawingPoints.size() >= 3 && !m_curveDrawingClosed && m_curveEdit.closeHighlighted) {
        const QPointF last = map(m_curveDrawingPoints.last().anchor);
        const QPointF first = map(m_curveDrawingPoints.first().anchor);
        const QPointF step = (first - last) / 12.0;
        for (int part = 0; part < 12; part += 2)
            builder.line(last + step * part, last + step * (part + 1), kCurveDrawing, 2.5);
        builder.circle(first, 11.0, 24, kCurveDrawing, 3.0);
    }

    for (const CurveMaskPoint &point : m_curveDrawingPoints) {
        const QPointF a = map(point.anchor);
        const QPointF in = map(point.inHandle);
        const QPointF out = map(point.outHandle);
        builder.line(a, in, kCurveHandleLine, 1.2);
        builder.line(a, out, kCurveHandleLine, 1.2);
        builder.curveHandleSquare(in, 3.5, kCurveHandleSquare);
        builder.curveHandleSquare(out, 3.5, kCurveHandleSquare);
        builder.curveHandleSquare(a, 5.0, kCurveDrawing);
    }
    drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
}
