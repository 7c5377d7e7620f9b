// Everything drawn that is not an object: the grid under the objects, and above them the
// handles and gizmos, the curve-mask editor, dimension lines, total dimensions, title,
// resolution label and ratio labels.
#include "canvas/CanvasWidget.h"
#include "guide/DrawingHelpers.h"
#include "guide/MaskShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Colours shared by the Translate, Scale and Rotate gizmos: the axis pair belongs to the first
// two, while the centre pair colours the Translate box and the Rotate ring and knob.
struct GizmoColors {
    QColor xAxis{255, 65, 55, 210};
    QColor yAxis{65, 230, 90, 210};
    QColor centreFill{255, 225, 35, 220};
    QColor centreOutline{40, 40, 40, 220};
};

GizmoColors gizmoColors()
{
    return GizmoColors();
}

// The triangle builders take their points in a local frame and map them with T.
class OverlayBuilder {
public:
    using VertexFunction = std::function<ColorVertex2D(const QPointF &, const QColor &)>;
    // The builder keeps a reference to out, so the vector must outlive it. Callers also append
    // arrowheads straight to the same vector; vertices are stored in call order, so later shapes
    // cover earlier ones.
    OverlayBuilder(std::vector<ColorVertex2D> &out, VertexFunction vertex) : m_out(out), m_vertex(std::move(vertex)) {}

    // Takes points already in widget pixels. The quad is built in a temporary list, then each
    // point goes through m_vertex, which lets this class stay independent of the widget.
    void line(const QPointF &a, const QPointF &b, const QColor &color, double width)
    {
        std::vector<ColoredPoint> points;
        appendLineQuad(points, a, b, color, width);
        for (const ColoredPoint &point : points)
            m_out.push_back(m_vertex(point.position, point.color));
    }

    // The corners are mapped before the edges are stroked, so width is in widget pixels and does
    // not pass through T. A rect with negative width or height is normalized first.
    void appendRectOutline(const QRectF &rect, const QColor &color, double width, const QTransform &T)
    {
        if (width <= 0 || color.alpha() <= 0)
            return;
        const QRectF r = rect.normalized();
        const QPointF tl = T.map(r.topLeft()), tr = T.map(r.topRight()), br = T.map(r.bottomRight()),
                      bl = T.map(r.bottomLeft());
        line(tl, tr, color, width);
        line(tr, br, color, width);
        line(br, bl, color, width);
        line(bl, tl, color, width);
    }

    // Maps all three corners with T. Use it for shapes that must turn with the object; appendDisc
    // and appendRing take widget points instead.
    void appendMappedTriangle(const QPointF &a, const QPointF &b, const QPointF &c, const QColor &color,
                              const QTransform &T)
    {
        m_out.push_back(m_vertex(T.map(a), color));
        m_out.push_back(m_vertex(T.map(b), color));
        m_out.push_back(m_vertex(T.map(c), color));
    }

    // Splits the quad along p1-p3 into p1 p2 p3 and p1 p3 p4. The points must follow the outline
    // round and the shape must be convex, otherwise the two triangles overlap or leave the wrong
    // area filled. No transform is applied here.
    void appendQuadTriangles(const QPointF &p1, const QPointF &p2, const QPointF &p3, const QPointF &p4,
                             const QColor &color)
    {
        for (const QPointF &p : {p1, p2, p3, p1, p3, p4})
            m_out.push_back(m_vertex(p, color));
    }

    // Centre and size are local, so the square rotates with T. The fill goes in first and the
    // outline after it, which keeps the edge visible.
    void appendHandleSquare(const QPointF &centre, const QSizeF &size, const QColor &fill, const QColor &outline,
                            double outlineWidth, const QTransform &T)
    {
        const QRectF r = rectCenteredAt(centre, size);
        appendQuadTriangles(T.map(r.topLeft()), T.map(r.topRight()), T.map(r.bottomRight()), T.map(r.bottomLeft()), fill);
        appendRectOutline(r, outline, outlineWidth, T);
    }

    // The frame line goes in first so that the eight handles cover it. Handles are centred on the
    // corners and on the edge midpoints.
    void appendResizeFrame(const CanvasWidget::HandleFrame &frame, const QColor &outlineColor, const QColor &fill,
                           const QColor &outline, const QTransform &T)
    {
        const QRectF r = frame.rect.normalized();
        const double b = frame.handleSize;
        appendRectOutline(r, outlineColor, 2.2, T);
        for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            appendHandleSquare(corner, QSizeF(b, b), fill, outline, 1.6, T);
        // Edge handles are stretched along their own edge. With handleSize 10 the corners are 10 x
        // 10, the top and bottom handles 14 x 7.2 and the side handles 7.2 x 14.
        const QSizeF wide(1.4 * b, 0.72 * b), tall(0.72 * b, 1.4 * b);
        appendHandleSquare(QPointF(r.center().x(), r.top()), wide, fill, outline, 1.6, T);
        appendHandleSquare(QPointF(r.center().x(), r.bottom()), wide, fill, outline, 1.6, T);
        appendHandleSquare(QPointF(r.left(), r.center().y()), tall, fill, outline, 1.6, T);
        appendHandleSquare(QPointF(r.right(), r.center().y()), tall, fill, outline, 1.6, T);
    }

    // Approximates the circle by straight strokes in widget space. With 96 segments each one spans
    // 3.75 degrees. The last segment ends at angle 2 pi, the starting point, so the ring closes.
    void appendRing(const QPointF &centre, double radius, const QColor &color, double width, int segments)
    {
        // Fewer than three segments enclose no area, and this test also keeps the division by
        // segments below away from zero.
        if (radius <= 0 || width <= 0 || color.alpha() <= 0 || segments < 3)
            return;
        for (int k = 0; k < segments; ++k) {
            const double a0 = 2 * std::numbers::pi * k / segments, a1 = 2 * std::numbers::pi * (k + 1) / segments;
            line(centre + radius * QPointF(std::cos(a0), std::sin(a0)),
                 centre + radius * QPointF(std::cos(a1), std::sin(a1)), color, width);
        }
    }

    // A triangle fan written out as separate triangles, because the vector is drawn as a triangle
    // list. Every segment repeats the centre and costs three vertices, so 32 segments give 96.
    void appendDisc(const QPointF &centre, double radius, const QColor &color, int segments)
    {
        if (radius <= 0 || color.alpha() <= 0 || segments < 3)
            return;
        for (int k = 0; k < segments; ++k) {
            const double a0 = 2 * std::numbers::pi * k / segments, a1 = 2 * std::numbers::pi * (k + 1) / segments;
            m_out.push_back(m_vertex(centre, color));
            m_out.push_back(m_vertex(centre + radius * QPointF(std::cos(a0), std::sin(a0)), color));
            m_out.push_back(m_vertex(centre + radius * QPointF(std::cos(a1), std::sin(a1)), color));
        }
    }

    // The corners are offset along the widget axes, so the diamond stays upright even when the
    // frame it sits on is rotated. Fill and outline are skipped independently when they would be
    // invisible.
    void appendDiamondHandle(const QPointF &centre, double halfSize, const QColor &fill, const QColor &outline,
                             double outlineWidth)
    {
        if (halfSize <= 0)
            return;
        const QPointF up = centre + QPointF(0, -halfSize), right = centre + QPointF(halfSize, 0),
                      down = centre + QPointF(0, halfSize), left = centre + QPointF(-halfSize, 0);
        if (fill.alpha() > 0)
            appendQuadTriangles(up, right, down, left, fill);
        if (outlineWidth > 0 && outline.alpha() > 0) {
            line(up, right, outline, outlineWidth);
            line(right, down, outline, outlineWidth);
            line(down, left, outline, outlineWidth);
            line(left, up, outline, outlineWidth);
        }
    }

    // Centre and tips are in the local frame of T. Shafts and arrowheads go in first and the
    // centre box last, so that the box hides the place where the two shafts meet.
    void appendMoveGizmo(const QPointF &centre, const QPointF &xTip, const QPointF &yTip,
                         const TransformGizmoMetrics &metrics, const GizmoColors &colors, const QTransform &T)
    {
        constexpr double kShaftWidth = 4.0;
        line(T.map(centre), T.map(xTip), colors.xAxis, kShaftWidth);
        line(T.map(centre), T.map(yTip), colors.yAxis, kShaftWidth);
        const auto arrow = [&](const QPointF &tip, QPointF fallback, const QColor &color) {
            // The head is built from the unit direction d and its perpendicular n. For tip (60,
            // 0), arrowLength 12 and arrowHalfWidth 5, base is (48, 0) and the triangle is (60,
            // 0), (48, -5), (48, 5). If the tip lies on the centre there is no direction to
            // normalize, so the fallback is used instead of dividing by zero.
            QPointF d = tip - centre;
            const double length = std::hypot(d.x(), d.y());
            d = length < 1e-6 ? fallback : d / length;
            const QPointF base = tip - d * metrics.arrowLength;
            const QPointF n(d.y(), -d.x());
            appendMappedTriangle(tip, base + n * metrics.arrowHalfWidth, base - n * metrics.arrowHalfWidth, color, T);
        };
        arrow(xTip, QPointF(1, 0), colors.xAxis);
        arrow(yTip, QPointF(0, -1), colors.yAxis);
        appendHandleSquare(centre, QSizeF(metrics.centerBoxSize, metrics.centerBoxSize), colors.centreFill,
                           colors.centreOutline, 2.0, T);
    }

    // Draws a dimension line that leaves room for its label. All points are in widget pixels, and
    // labelSize is the size of the label as it appears on screen, so a turned label needs its
    // sides swapped by the caller.
    void appendGappedLine(const QPointF &a, const QPointF &b, const QPointF &gapCentre, const QSizeF &labelSize,
                          bool gapOn, const QColor &color, double width, double s)
    {
        const QPointF ab = b - a;
        const double length = std::hypot(ab.x(), ab.y());
        // Without a label, or with a line too short to have a direction, the line is drawn whole.
        if (!gapOn || length <= 1e-4) {
            line(a, b, color, width);
            return;
        }
        const QPointF d = ab / length;
        // Half the gap is a margin plus half of the label box projected on the line. A 40 x 12
        // label on a horizontal line with s = 1 gives 6 + 40 / 2 = 26; at 45 degrees it is 6 + 52
        // * 0.707 / 2, about 24.4. The margin does not fall below 4 pixels when zoomed out.
        const double half = std::max(6 * s, 4.0) + (labelSize.width() * std::abs(d.x()) + labelSize.height() * std::abs(d.y())) / 2;
        const QPointF p = gapCentre - half * d, q = gapCentre + half * d;
        if (QPointF::dotProduct(p - a, d) > 0.5)
            line(a, p, color, width);
        if (QPointF::dotProduct(b - q, d) > 0.5)
            line(q, b, color, width);
    }

private:
    std::vector<ColorVertex2D> &m_out;
    VertexFunction m_vertex;
};

// Size of the label on screen, in widget pixels. A null image gives an invalid QSizeF with sides
// of -1, so test the image before relying on a position computed from this size.
QSizeF drawnSize(const LabelImage &label)
{
    return label.image.isNull() ? QSizeF()
                                : QSizeF(label.image.width() * label.drawScale, label.image.height() * label.drawScale);
}

QRectF boundsOf(std::initializer_list<QPointF> points)
{
    return pointsBoundingRect(std::vector<QPointF>(points));
}

} // namespace

// Area against which labels and dimension lines are culled, 4 pixels in from each side. A widget 8
// pixels wide or less leaves no valid rect, which is why callers test isValid() first.
QRectF CanvasWidget::overlayViewportRect() const
{
    return QRectF(0, 0, width(), height()).adjusted(4, 4, -4, -4);
}

// Grid vertices are kept in widget pixels between frames and rebuilt when the view changes; the
// two draw calls at the end run on every call.
void CanvasWidget::renderD3DGrid()
{
    const QPointF a = widgetToCanvas(QPointF(0, 0)), b = widgetToCanvas(QPointF(width(), height()));
    // The two widget corners are sorted after mapping, so the loops do not depend on which way the
    // canvas axes run on screen.
    const double minX = std::min(a.x(), b.x()), maxX = std::max(a.x(), b.x());
    const double minY = std::min(a.y(), b.y()), maxY = std::max(a.y(), b.y());
    const QPointF pan(panX, panY);
    const QSize size(width(), height());
    // The cached vertices depend on zoom, pan and widget size, so all three form the key. Anything
    // new that influences their position or colour has to be added here, or stale lines stay on
    // screen.
    if (zoom != gridCacheZoom || pan != gridCachePan || size != gridCacheSize) {
        gridLineVertices.clear();
        gridAxisVertices.clear();
        const auto grey = [](qint64 i) {
            // Every fifth line is brighter. The index counts from the canvas origin and not from
            // the screen edge, so the bright lines stay on the same coordinates while panning.
            // Negative indices work too, since -5 % 5 is 0.
            const int g = i % 5 == 0 ? 92 : 64;
            return QColor(g, g, g, 255);
        };
        // Index range of the visible lines, with one spare on each side. If minX lies at -2.5
        // steps, floor gives -3 and the loop starts at -4. The 64-bit type leaves room for views
        // far from the origin.
        const qint64 x0 = qint64(std::floor(minX / kGridStep)) - 1, x1 = qint64(std::ceil(maxX / kGridStep)) + 1;
        const qint64 y0 = qint64(std::floor(minY / kGridStep)) - 1, y1 = qint64(std::ceil(maxY / kGridStep)) + 1;
        for (qint64 ix = x0; ix <= x1; ++ix) {
            const double x = ix * kGridStep;
            // The line through zero is a coloured quad 2 pixels wide. It goes into a separate
            // vector because quads are triangles and cannot share a draw call with the line list.
            if (ix == 0) {
                appendLineQuadVertices(gridAxisVertices, canvasToWidget(QPointF(0, minY)), canvasToWidget(QPointF(0, maxY)),
                                       QColor(210, 80, 70, 255), 2.0);
                continue;
            }
            // A line list takes vertices in pairs, so both ends must be pushed together.
            gridLineVertices.push_back(makeColorVertex(canvasToWidget(QPointF(x, maxY)), grey(ix)));
            gridLineVertices.push_back(makeColorVertex(canvasToWidget(QPointF(x, minY)), grey(ix)));
        }
        for (qint64 iy = y0; iy <= y1; ++iy) {
            const double y = iy * kGridStep;
            if (iy == 0) {
                appendLineQuadVertices(gridAxisVertices, canvasToWidget(QPointF(minX, 0)), canvasToWidget(QPointF(maxX, 0)),
                                       QColor(70, 185, 95, 255), 2.0);
                continue;
            }
            gridLineVertices.push_back(makeColorVertex(canvasToWidget(QPointF(maxX, y)), grey(iy)));
            gridLineVertices.push_back(makeColorVertex(canvasToWidget(QPointF(minX, y)), grey(iy)));
        }
        gridCacheZoom = zoom;
        gridCachePan = pan;
        gridCacheSize = size;
    }
    // The axes are drawn second so that they lie over the grey lines crossing them.
    drawColorVertices(gridLineVertices, gpu::PrimitiveTopology::LineList);
    drawColorVertices(gridAxisVertices, gpu::PrimitiveTopology::TriangleList);
}

// Collects the gizmo of the current mode in one vertex list and draws it at the end. Modes that do
// not apply to the selection leave the list empty.
void CanvasWidget::renderD3DSelection()
{
    if (!isValidIndex(currentIndex))
        return;
    // A count of at most one means the gizmo follows the current object, including its rotation.
    // With more than one it belongs to the group and stays level.
    const int n = int(normalizedIndices(selectedIndices).size());
    const Object &current = objects[currentIndex];
    // A single curve mask shows its curve in every mode, beneath the gizmo. In CurveEdit the
    // editor replaces the gizmo, hence the early return.
    if (n <= 1 && current.isCurveMask()) {
        renderD3DCurveMaskEditor(current);
        if (m_transformMode == CurveEdit)
            return;
    }
    const QPointF P = canvasToWidget(selectionPivot());
    const QSizeF S = selectionScreenSize();
    if (S.width() <= 0 || S.height() <= 0)
        return;
    // Local gizmo frame: origin at the selection pivot, units in widget pixels, y pointing down.
    // The translation must come before the rotation so that points turn about the pivot.
    QTransform T;
    T.translate(P.x(), P.y());
    // The sign is flipped because QTransform turns clockwise on a y-down surface while object
    // rotation counts counter-clockwise. At 90 degrees the local x axis points up. With axis space
    // enabled, with several objects or for a comment the frame stays level.
    if (n <= 1 && current.kind != Comment)
        T.rotate(transformAxisSpaceEnabled() ? 0.0 : -current.rotation);

    std::vector<ColorVertex2D> out;
    out.reserve(768);
    OverlayBuilder builder(out, [this](const QPointF &p, const QColor &c) { return makeColorVertex(p, c); });
    const GizmoColors colors = gizmoColors();
    switch (m_transformMode) {
    case Resize:
        builder.appendResizeFrame(resizeHandleFrame(S), QColor(255, 220, 40, 255), QColor(255, 220, 40, 210),
                                  QColor(30, 30, 30, 225), T);
        break;
    case Scale: {
        // The scale axes have a fixed length of 78 pixels whatever the selection size, unlike the
        // Translate axes, which come from metrics of S. Negative y is up on screen.
        builder.line(T.map(QPointF(0, 0)), T.map(QPointF(78, 0)), colors.xAxis, 5);
        builder.line(T.map(QPointF(0, 0)), T.map(QPointF(0, -78)), colors.yAxis, 5);
        const QColor outline(35, 35, 35, 210);
        builder.appendHandleSquare(QPointF(78, 0), QSizeF(13, 13), colors.xAxis, outline, 2, T);
        builder.appendHandleSquare(QPointF(0, -78), QSizeF(13, 13), colors.yAxis, outline, 2, T);
        builder.appendHandleSquare(QPointF(0, 0), QSizeF(13.65, 13.65), QColor(255, 225, 35, 210), outline, 2, T);
        break;
    }
    case Translate: {
        const TransformGizmoMetrics metrics = transformGizmoMetrics(S);
        builder.appendMoveGizmo(QPointF(0, 0), QPointF(metrics.axisLength, 0), QPointF(0, -metrics.axisLength), metrics,
                                colors, T);
        break;
    }
    case Crop: {
        // Cropping works on a single image, so other selections get no handles.
        if (n > 1 || current.kind != Image)
            break;
        // The yellow outline is the whole frame and the cyan one the crop area inside the same
        // local frame.
        builder.appendRectOutline(resizeHandleFrame(S).rect, QColor(255, 220, 40, 230), 2.2, T);
        const QRectF c = cropHandleFrame(S, current).rect.normalized();
        // From here on the crop corners are in widget pixels. The handles can therefore be placed
        // by averaging corners, and the centre is the middle of the diagonal from a to cc,
        // whatever the rotation.
        const QPointF a = T.map(c.topLeft()), b = T.map(c.topRight()), cc = T.map(c.bottomRight()), d = T.map(c.bottomLeft());
        const QColor cyan(80, 215, 255, 240), dark(8, 40, 52, 230);
        builder.line(a, b, cyan, 2.2);
        builder.line(b, cc, cyan, 2.2);
        builder.line(cc, d, cyan, 2.2);
        builder.line(d, a, cyan, 2.2);
        for (const QPointF &h : {a, (a + b) / 2, b, (b + cc) / 2, cc, (cc + d) / 2, d, (d + a) / 2})
            builder.appendDiamondHandle(h, 6, cyan, dark, 1.5);
        builder.appendDisc((a + cc) / 2, 7, cyan, 32);
        builder.appendRing((a + cc) / 2, 7, dark, 1.6, 96);
        break;
    }
    case Rotate: {
        // The frame above ignores the rotation of a comment, and in the same way it gets no ring.
        if (current.kind == Comment)
            break;
        const double R = rotationRingRadius(S);
        // The knob shows the angle of the object itself, so it does not use T and still moves when
        // axis space is enabled. At 90 degrees it sits at P + (0, -R), straight above the pivot;
        // for a group it rests on the right.
        const double theta = n <= 1 ? current.rotation * std::numbers::pi / 180.0 : 0.0;
        builder.appendRing(P, R, colors.centreFill, 3.5, 96);
        const QPointF knob = P + R * QPointF(std::cos(theta), -std::sin(theta));
        builder.appendDisc(knob, 7, colors.centreFill, 32);
        builder.appendRing(knob, 7, colors.centreOutline, 2, 96);
        break;
    }
    // Reached when the selection is not a single curve mask; there are no points to edit, so
    // nothing is added.
    case CurveEdit:
        break;
    }
    drawColorVertices(out, gpu::PrimitiveTopology::TriangleList);
}

// Draws the curve, then the preview of the next segment, then handles and anchors, so that the
// grips lie on top. Stroke widths and radii are in widget pixels and do not change with zoom.
void CanvasWidget::renderD3DCurveMaskEditor(const Object &mask)
{
    if (mask.curvePoints.isEmpty())
        return;
    std::vector<ColorVertex2D> out;
    OverlayBuilder builder(out, [this](const QPointF &p, const QColor &c) { return makeColorVertex(p, c); });
    const QList<CurveMaskPoint> &points = mask.curvePoints;
    const qsizetype n = points.size();
    const auto map = [&](const QPointF &p) { return maskPointToWidget(mask, p); };
    const QColor yellow(255, 215, 35, 255);
    // A closed curve has one more segment, from the last point back to the first, which the modulo
    // below wraps round. Three points give 3 segments closed and 2 open; a single open point gives
    // none.
    const qsizetype segments = mask.curveClosed ? n : n - 1;
    // The end of each piece becomes the start of the next, across segment borders too, so the
    // outline has no gaps. That is why j starts at 1.
    QPointF previous = map(points.first().anchor);
    for (qsizetype i = 0; i < segments; ++i) {
        const CurveMaskPoint &a = points[i], &b = points[(i + 1) % n];
        for (int j = 1; j <= 32; ++j) {
            // The Bezier point is computed in mask coordinates and mapped afterwards, so the curve
            // follows the mask's own transform.
            const QPointF p = map(cubicBezierPoint(a.anchor, a.outHandle, b.inHandle, b.anchor, j / 32.0));
            builder.line(previous, p, yellow, 2.5);
            previous = p;
        }
    }
    // While an open curve is being drawn, a straight preview leads from the last anchor. It snaps
    // to the first anchor in green when closing is highlighted, otherwise it runs to the hover
    // position, which is already in widget pixels and must not be mapped.
    if (curveEdit.drawing && !mask.curveClosed && curveHoverValid) {
        const QPointF last = map(points.last().anchor);
        if (curveEdit.closeHighlighted)
            builder.line(last, map(points.first().anchor), QColor(45, 230, 95, 255), 2.5);
        else
            builder.line(last, curveHoverPos, QColor(255, 215, 35, 180), 1.5);
    }
    if (m_transformMode == CurveEdit) {
        // Positions are read from the mapped list but the handle flags from the original one, so
        // both must keep the same order and length.
        const QList<CurveMaskPoint> mapped = mapCurveMaskPoints(points, map);
        for (qsizetype k = 0; k < n; ++k) {
            const CurveMaskPoint &p = mapped[k];
            builder.line(p.anchor, p.inHandle, QColor(115, 170, 210, 255), 1.25);
            builder.line(p.anchor, p.outHandle, QColor(115, 170, 210, 255), 1.25);
            builder.appendDisc(p.inHandle, 4, QColor(80, 170, 235, 255), 32);
            builder.appendDisc(p.outHandle, 4, QColor(80, 170, 235, 255), 32);
            QColor anchor(245, 245, 245, 255);
            // The first match wins: selected hides linear, and linear hides broken.
            if (k == curveEdit.selectedPoint)
                anchor = QColor(255, 215, 35, 255);
            else if (points[k].handles_linear)
                anchor = QColor(65, 165, 255, 255);
            else if (points[k].handles_broken)
                anchor = QColor(255, 145, 45, 255);
            // The anchor goes in after its handles and has the larger radius, so it covers a
            // handle that lies on the same spot.
            builder.appendDisc(p.anchor, 5.5, anchor, 32);
            builder.appendRing(p.anchor, 5.5, QColor(30, 30, 30, 230), 1.2, 96);
        }
    }
    drawColorVertices(out, gpu::PrimitiveTopology::TriangleList);
}

// Width is measured below the object and height to its right, in a frame that turns with it. The
// label texts themselves are not turned with the object.
void CanvasWidget::renderD3DObjectDimensions(const Object &object)
{
    if (!object.showWidthDimension && !object.showHeightDimension)
        return;
    const ObjectDimensions D = objectDimensions(object);
    const double s = std::max(zoom / std::max(referenceZoom, 1e-6), 1e-6);
    // Minimum sizes in pixels keep strokes and arrowheads visible when zoomed far out: at s = 0.1
    // the stroke would be 0.16 and is held at 0.5.
    const double lw = std::max(1.6 * s, 0.5), ah = std::max(3.5 * s, 0.5), al = std::max(7 * s, 1.0);
    // Extension lines start g1 away from the edge and end at g2, where the dimension line runs.
    const double g1 = 3 * s, g2 = 34 * s;
    const QRectF V = overlayViewportRect();
    if (!V.isValid() || V.isEmpty())
        return;
    QTransform T;
    const QPointF centre = canvasToWidget(QPointF(object.x, object.y));
    T.translate(centre.x(), centre.y());
    T.rotate(-object.rotation);
    const double W = objectScaledWidth(object) * zoom, H = objectScaledHeight(object) * zoom;
    // Object rect around the local origin, already in widget pixels, so T needs no scale. For an
    // image the crop then reduces it, and the lines measure the visible part.
    QRectF E(-W / 2, -H / 2, W, H);
    if (object.kind == Image)
        E = mapCropRect(E, object);
    const QColor textColour(245, 245, 245, 255), lineColour(245, 245, 245, 230);
    const LabelImage widthLabel = scaledLabelImage(QStringLiteral("%1px").arg(D.pixelWidth), 18, Qt::transparent,
                                                   textColour, Qt::transparent, false, s, 6.0);
    const LabelImage heightLabel = scaledLabelImage(QStringLiteral("%1px").arg(D.pixelHeight), 18, Qt::transparent,
                                                    textColour, Qt::transparent, false, s, 6.0);
    std::vector<ColorVertex2D> out;
    OverlayBuilder builder(out, [this](const QPointF &p, const QColor &c) { return makeColorVertex(p, c); });
    bool drawWidth = false, drawHeight = false;
    QPointF M, J;
    if (object.showWidthDimension && !widthLabel.image.isNull()) {
        const QPointF A = T.map(QPointF(E.left(), E.bottom() + g1)), B = T.map(QPointF(E.left(), E.bottom() + g2));
        const QPointF C = T.map(QPointF(E.right(), E.bottom() + g1)), Dp = T.map(QPointF(E.right(), E.bottom() + g2));
        M = T.map(QPointF(E.center().x(), E.bottom() + g2));
        const QSizeF size = drawnSize(widthLabel);
        // Label and lines are culled separately. If the label is out of view the flag also closes
        // the gap, so the line runs through unbroken.
        drawWidth = rectsIntersect(V, rectCenteredAt(M, size));
        // The box is widened by the arrow length, since arrowheads can reach past the four end
        // points.
        if (rectsIntersect(V, boundsOf({A, B, C, Dp}).adjusted(-al, -al, al, al))) {
            builder.line(A, B, lineColour, lw);
            builder.line(C, Dp, lineColour, lw);
            builder.appendGappedLine(B, Dp, M, size, drawWidth, lineColour, lw, s);
            appendArrowHeadVertices(out, B, Dp - B, lineColour, al, ah);
            appendArrowHeadVertices(out, Dp, B - Dp, lineColour, al, ah);
        }
    }
    if (object.showHeightDimension && !heightLabel.image.isNull()) {
        const QPointF F = T.map(QPointF(E.right() + g1, E.top())), G = T.map(QPointF(E.right() + g2, E.top()));
        const QPointF Hp = T.map(QPointF(E.right() + g1, E.bottom())), I = T.map(QPointF(E.right() + g2, E.bottom()));
        J = T.map(QPointF(E.right() + g2, E.center().y()));
        // The height label is drawn turned by -90 degrees, so its sides are swapped for culling
        // and for the gap: a 40 x 12 image takes up 12 x 40 on screen.
        const QSizeF size = drawnSize(heightLabel).transposed();
        drawHeight = rectsIntersect(V, rectCenteredAt(J, size));
        if (rectsIntersect(V, boundsOf({F, G, Hp, I}).adjusted(-al, -al, al, al))) {
            builder.line(F, G, lineColour, lw);
            builder.line(Hp, I, lineColour, lw);
            builder.appendGappedLine(G, I, J, size, drawHeight, lineColour, lw, s);
            appendArrowHeadVertices(out, G, I - G, lineColour, al, ah);
            appendArrowHeadVertices(out, I, G - I, lineColour, al, ah);
        }
    }
    // Lines are drawn before the label images so that text ends up on top. M and J hold a position
    // only if their flag was set.
    drawColorVertices(out, gpu::PrimitiveTopology::TriangleList);
    if (drawWidth)
        drawImageCentered(widthLabel.image, M, 0.0, widthLabel.drawScale);
    if (drawHeight)
        drawImageCentered(heightLabel.image, J, -90.0, heightLabel.drawScale);
}

LabelImage CanvasWidget::contentBoundsText(const QString &text, int pixelSize, double s) const
{
    // These texts stand on the page itself, whatever colour it has: in white they left only
    // broken fringes on a white page.
    const QColor page = backgroundColor();
    // Weighted brightness of the page, from 0 to 255. Mid grey (128) stays under the limit and
    // gets white ink; pure yellow comes to about 226 and gets dark ink.
    const bool lightPage = 0.299 * page.red() + 0.587 * page.green() + 0.114 * page.blue() > 140.0;
    const QColor ink = lightPage ? QColor(28, 28, 28, 255) : QColor(255, 255, 255, 255);
    return scaledLabelImage(text, pixelSize, Qt::transparent, ink, Qt::transparent, false, s, 6.0);
}

// Marks the total size of the content: width above, height on the left, resolution below, title on
// top of everything. Geometry is gathered first and drawn before the labels.
void CanvasWidget::renderD3DContentBounds()
{
    const QRectF R = guideContentBounds();
    const QSize Px = pixelSizeForBounds(R);
    if (!R.isValid() || R.isEmpty() || Px.isEmpty())
        return;
    // Mapping two corners is enough because these bounds are not rotated. Normalizing makes top()
    // the upper edge on screen, which all offsets below rely on.
    const QRectF W = QRectF(canvasToWidget(R.topLeft()), canvasToWidget(R.bottomRight())).normalized();
    const QRectF V = overlayViewportRect();
    if (!V.isValid() || V.isEmpty())
        return;
    const double s = std::max(zoom / std::max(referenceZoom, 1e-6), 1e-6);
    const double o = 42 * s, k = 3 * s;
    const QColor lineColour(255, 55, 55, 245);
    const double lw = std::max(2.4 * s, 0.5), al = std::max(9 * s, 1.0), ah = std::max(4.5 * s, 0.5);
    const QColor fill(165, 28, 34, 255), text(255, 245, 245, 255), border(55, 0, 0, 235);
    const LabelImage widthLabel = scaledLabelImage(QStringLiteral("%1px").arg(Px.width()), 23, fill, text, border, true, s, 6.0);
    const LabelImage heightLabel = scaledLabelImage(QStringLiteral("%1px").arg(Px.height()), 23, fill, text, border, true, s, 6.0);
    const LabelImage resolutionLabel = contentBoundsText(QStringLiteral("%1x%2px").arg(Px.width()).arg(Px.height()), 36, s);
    const LabelImage titleLabel = contentBoundsText(titleVisible ? title.trimmed() : QString(), 40, s);
    std::vector<ColorVertex2D> out;
    OverlayBuilder builder(out, [this](const QPointF &p, const QColor &c) { return makeColorVertex(p, c); });
    // A dimension whose label image could not be made is left out completely, lines included.
    const bool showWidth = boundsDimensionsVisible && !widthLabel.image.isNull();
    const bool showHeight = boundsDimensionsVisible && !heightLabel.image.isNull();
    if (showWidth) {
        builder.line(QPointF(W.left(), W.top() - k), QPointF(W.left(), W.top() - o), lineColour, lw);
        builder.line(QPointF(W.right(), W.top() - k), QPointF(W.right(), W.top() - o), lineColour, lw);
        // This line has no gap, unlike the object dimensions: the label has its own filled
        // background and is drawn over the line afterwards.
        builder.line(QPointF(W.left(), W.top() - o), QPointF(W.right(), W.top() - o), lineColour, lw);
        appendArrowHeadVertices(out, QPointF(W.left(), W.top() - o), QPointF(1, 0), lineColour, al, ah);
        appendArrowHeadVertices(out, QPointF(W.right(), W.top() - o), QPointF(-1, 0), lineColour, al, ah);
    }
    if (showHeight) {
        builder.line(QPointF(W.left() - k, W.top()), QPointF(W.left() - o, W.top()), lineColour, lw);
        builder.line(QPointF(W.left() - k, W.bottom()), QPointF(W.left() - o, W.bottom()), lineColour, lw);
        builder.line(QPointF(W.left() - o, W.top()), QPointF(W.left() - o, W.bottom()), lineColour, lw);
        appendArrowHeadVertices(out, QPointF(W.left() - o, W.top()), QPointF(0, 1), lineColour, al, ah);
        appendArrowHeadVertices(out, QPointF(W.left() - o, W.bottom()), QPointF(0, -1), lineColour, al, ah);
    }
    const double titleHalf = drawnSize(titleLabel).height() / 2;
    // The title is stacked from the content upwards. With s = 1, W.top() = 200, a width label 30
    // high and a title 50 high, the centre is 200 - 42 - 15 - 25 - 8 = 110, which leaves 8 pixels
    // between the two. With dimensions hidden it is 200 - 25 - 12 = 163, directly above the
    // content.
    const QPointF titleCentre(W.center().x(), boundsDimensionsVisible
                                                  ? W.top() - o - (widthLabel.image.isNull() ? 0.0 : drawnSize(widthLabel).height() / 2)
                                                        - titleHalf - 8 * s
                                                  : W.top() - titleHalf - 12 * s);
    // Half the label height is added so that its top edge, not its centre, lies 40 * s below the
    // content.
    const QPointF resolutionCentre(W.center().x(), W.bottom() + 40 * s + drawnSize(resolutionLabel).height() / 2);
    drawColorVertices(out, gpu::PrimitiveTopology::TriangleList);
    if (showWidth)
        drawImageCentered(widthLabel.image, QPointF(W.center().x(), W.top() - o), 0.0, widthLabel.drawScale);
    if (!titleLabel.image.isNull() && rectsIntersect(V, rectCenteredAt(titleCentre, drawnSize(titleLabel))))
        drawImageCentered(titleLabel.image, titleCentre, 0.0, titleLabel.drawScale);
    if (showHeight)
        drawImageCentered(heightLabel.image, QPointF(W.left() - o, W.center().y()), -90.0, heightLabel.drawScale);
    if (boundsResolutionVisible && !resolutionLabel.image.isNull()
        && rectsIntersect(V, rectCenteredAt(resolutionCentre, drawnSize(resolutionLabel))))
        drawImageCentered(resolutionLabel.image, resolutionCentre, 0.0, resolutionLabel.drawScale);
}

// Ratios compare guide images with their common bounds, so at least two drawable ones are
// required. The bounds must also have a usable width and height because the label text divides by
// them.
bool CanvasWidget::ratioLabelsVisible(const QRectF &guideBounds) const
{
    if (!ratiosVisible)
        return false;
    const int guides = int(std::count_if(objects.cbegin(), objects.cend(),
                                         [this](const Object &o) { return o.isGuideImage() && isDrawable(o); }));
    return guides > 1 && guideBounds.isValid() && !guideBounds.isEmpty() && guideBounds.width() > 1e-6
           && guideBounds.height() > 1e-6;
}

// Size and centre offset of b as fractions of g. With g 1000 x 500 centred at (500, 250) and b 250
// x 250 centred at (625, 125), the text reads Scale X 0.250 Y 0.500, Position X 0.125 Y -0.250.
// Position 0 means the centres coincide.
QString CanvasWidget::ratioLabelText(const QRectF &b, const QRectF &g) const
{
    // Keeps the divisions finite even if a caller has not checked the bounds with
    // ratioLabelsVisible() first.
    const double gw = std::max(g.width(), 1e-6), gh = std::max(g.height(), 1e-6);
    return QStringLiteral("Scale X %1 Y %2  Position X %3 Y %4")
        .arg(b.width() / gw, 0, 'f', 3)
        .arg(b.height() / gh, 0, 'f', 3)
        .arg((b.center().x() - g.center().x()) / gw, 0, 'f', 3)
        .arg((b.center().y() - g.center().y()) / gh, 0, 'f', 3);
}

void CanvasWidget::renderD3DRatioLabels()
{
    const QRectF G = contentBounds(false);
    if (!ratioLabelsVisible(G))
        return;
    const QRectF V = overlayViewportRect();
    if (!V.isValid() || V.isEmpty())
        return;
    const double s = std::max(zoom / std::max(referenceZoom, 1e-6), 1e-6);
    for (const Object &object : objects) {
        // The same test as in ratioLabelsVisible(), so the objects labelled are the ones counted
        // there. Change both together.
        if (!object.isGuideImage() || !isDrawable(object))
            continue;
        const QRectF B = objectBounds(object);
        // The scale is fixed at 1.0, so this text keeps its size at every zoom level and stays
        // readable; only the distance to the object below uses s.
        const LabelImage label = scaledLabelImage(ratioLabelText(B, G), 18, QColor(24, 28, 36, 235),
                                                  QColor(255, 236, 120, 255), QColor(0, 0, 0, 220), true, 1.0, 6.0);
        if (label.image.isNull())
            continue;
        const QPointF anchor = canvasToWidget(QPointF(B.center().x(), B.bottom()));
        // Places the top edge 10 * s under the anchor. A label 24 high at s = 2 has its centre 12
        // + 20 = 32 pixels below it.
        const QPointF centre(anchor.x(), anchor.y() + drawnSize(label).height() / 2 + 10 * s);
        if (rectsIntersect(V, rectCenteredAt(centre, drawnSize(label))))
            drawImageCentered(label.image, centre, 0.0, label.drawScale);
    }
}
