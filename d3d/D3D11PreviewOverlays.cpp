// Overlays that explain the projection: the projector layout with its overlaps and
// glyphs, the description label above it, and the capture of the view cropped to the
// guide and everything drawn around it.
#include "d3d/D3D11PreviewWidget.h"
#include "d3d/PreviewDimensionLine.h"
#include "guide/DrawingFont.h"
#include "guide/DrawingHelpers.h"
#include "guide/ProjectorLayout.h"

#include <QFontMetricsF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const QColor kProjectorEdge(0, 255, 0, 108);
const QColor kOverlapFill(0, 255, 0, 44);
const QColor kOverlapDimension(0, 255, 0, 116);
const QColor kOverlapText(0, 255, 0, 255);
const QColor kGlyphBody(30, 210, 75, 120);
const QColor kGlyphOutline(8, 75, 25, 118);
const QColor kLensOuter(15, 28, 32, 125);
const QColor kLensInner(125, 225, 255, 125);

// Used by projectorLayoutOverlay() to draw the overlap labels and by projectorOverlapLabelsTop()
// to predict where they end; both need the same size.
constexpr int kOverlapLabelPixels = 9;
constexpr int kDescriptionPixels = 36;
constexpr int kDiscSegments = 24;

// Projector pixels shown for an overlap: multiples of 4, at least 4.
qint64 shownOverlapPixels(qint64 px)
{
    // The integer division rounds down: 103 becomes 100, while 3 would become 0 and is raised to
    // 4. A value of 0 would pass through unchanged, but the callers drop overlaps below one pixel
    // first.
    if (px % 4 == 0)
        return px;
    return std::max<qint64>(px / 4 * 4, 4);
}

QString overlapText(double ratio, qint64 px)
{
    // The percentage comes from the exact ratio and not from the rounded pixel count, so the two
    // can differ slightly. A ratio of 0.1 with 193 pixels reads "192px (10%)".
    const int percent = std::clamp(roundToInt(ratio * 100.0), 0, 999);
    return QStringLiteral("%1px (%2%)").arg(shownOverlapPixels(px)).arg(percent);
}

// Height of the text at the font's own pixel size, without any zoom; callers multiply by their
// scale. The very large rectangle gives the text room, so it doesn't limit the measured height.
double fontTextHeight(const QString &text, int pixelSize)
{
    QFont font(drawingFontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    const QFontMetricsF metrics(font);
    return metrics.boundingRect(QRectF(0, 0, 16384, 16384), Qt::AlignCenter | Qt::TextDontClip, text).height();
}

// Size before any turn. Callers swap width and height themselves for labels drawn at -90 degrees.
QSizeF labelDrawnSize(const PreviewLabelTexture &label)
{
    return QSizeF(label.imageSize.width() * label.drawScale, label.imageSize.height() * label.drawScale);
}

// A placed overlap label with what the collision tests need.
struct CollectedLabel {
    QPointF center;
    QSizeF size; // unturned drawn size
    // In degrees: 0 for labels of horizontal dimensions and -90 for vertical ones. The collision
    // tests compare labels of the same angle.
    double angle = 0.0;
};

// Builds the disc from separate triangles around the centre, since drawOverlayGeometry() draws its
// vertices as a triangle list. With 24 segments a disc adds 72 vertices.
void appendDisc(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices, const QPointF &center,
                double radius, const QColor &color)
{
    const double step = 2.0 * M_PI / kDiscSegments;
    for (int i = 0; i < kDiscSegments; ++i) {
        const QPointF a = center + QPointF(std::cos(i * step), std::sin(i * step)) * radius;
        const QPointF b = center + QPointF(std::cos((i + 1) * step), std::sin((i + 1) * step)) * radius;
        vertices.append(toColorVertex2D(widget, center, color));
        vertices.append(toColorVertex2D(widget, a, color));
        vertices.append(toColorVertex2D(widget, b, color));
    }
}

void appendRectEdges(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices, const QRectF &r,
                     const QColor &color, double width)
{
    appendLineQuadVertices(widget, vertices, r.topLeft(), r.topRight(), color, width);
    appendLineQuadVertices(widget, vertices, r.topRight(), r.bottomRight(), color, width);
    appendLineQuadVertices(widget, vertices, r.bottomRight(), r.bottomLeft(), color, width);
    appendLineQuadVertices(widget, vertices, r.bottomLeft(), r.topLeft(), color, width);
}

// Appends the parts from back to front: body, outline, outer lens, inner lens and two bars near
// the short ends. The colours are translucent, so a different order would change the look.
void appendProjectorGlyph(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices, const QRectF &r,
                          double penWidth)
{
    for (const QPointF &p : {r.topLeft(), r.topRight(), r.bottomRight(), r.topLeft(), r.bottomRight(), r.bottomLeft()})
        vertices.append(toColorVertex2D(widget, p, kGlyphBody));
    appendRectEdges(widget, vertices, r, kGlyphOutline, penWidth);
    // The inner lens radius is 24% of the short side, but at least 1.5 so that it stays visible on
    // tiny icons. A 40 x 20 icon gets 4.8, and the outer lens 1.35 times that, 6.48.
    const double k = std::max(std::min(r.height(), r.width()) * 0.24, 1.5);
    appendDisc(widget, vertices, r.center(), 1.35 * k, kLensOuter);
    appendDisc(widget, vertices, r.center(), k, kLensInner);
    const double w = std::max(0.65 * penWidth, 0.5);
    // The bars run across the short side, 18% in from each end of the long side: lying bars for a
    // tall icon, upright ones for a wide icon. A square icon takes the second branch.
    if (r.height() > r.width()) {
        const double x0 = r.left() + 0.22 * r.width(), x1 = r.right() - 0.22 * r.width();
        appendLineQuadVertices(widget, vertices, {x0, r.top() + 0.18 * r.height()}, {x1, r.top() + 0.18 * r.height()},
                               kGlyphOutline, w);
        appendLineQuadVertices(widget, vertices, {x0, r.bottom() - 0.18 * r.height()},
                               {x1, r.bottom() - 0.18 * r.height()}, kGlyphOutline, w);
    } else {
        const double y0 = r.top() + 0.22 * r.height(), y1 = r.bottom() - 0.22 * r.height();
        appendLineQuadVertices(widget, vertices, {r.left() + 0.18 * r.width(), y0}, {r.left() + 0.18 * r.width(), y1},
                               kGlyphOutline, w);
        appendLineQuadVertices(widget, vertices, {r.right() - 0.18 * r.width(), y0},
                               {r.right() - 0.18 * r.width(), y1}, kGlyphOutline, w);
    }
}

// Where an overlap's label is centred across: over the overlap, kept inside `keepWithin` when
// given, so that the half of a ring's seam at an end of the guide is labelled over the guide.
double overlapLabelCentreX(const QRectF &overlap, double labelWidth, const QRectF *keepWithin)
{
    const double x = overlap.center().x();
    // A label as wide as the allowed range or wider stays on the overlap's centre, because
    // std::clamp needs its lower limit not to exceed the upper one. Otherwise, with a range of 0
    // to 1000 and a label 60 wide, an overlap centred at 1000 gets its label centred at 970.
    if (!keepWithin || keepWithin->width() <= labelWidth)
        return x;
    return std::clamp(x, keepWithin->left() + labelWidth / 2.0, keepWithin->right() - labelWidth / 2.0);
}

// Reach of the overlap search: how many neighbours along a row or column can still
// overlap a projector.
int columnReach(const ProjectorLayout &layout, int columns)
{
    const auto n = layout.rects.size();
    if (columns < 2 || n < 2)
        return 0;
    const double pitch = std::abs(layout.rects[1].left() - layout.rects[0].left());
    // Projectors placed on top of each other have no usable pitch. All columns then count as
    // neighbours, and the division below is avoided.
    if (pitch <= 1e-6)
        return columns - 1;
    // With a width of 100, a pitch of 80 gives a reach of 1 and a pitch of 40 a reach of 2; a
    // pitch of 100 gives 0, as the images merely touch. Clamping happens before the conversion to
    // int, so a huge quotient can't overflow it.
    return int(std::clamp(std::ceil(layout.rects[0].width() / pitch) - 1.0, 0.0, double(columns - 1)));
}

// Same rule as columnReach(), along the other axis. The rectangles are stored row by row, so index
// `columns` is the first projector of the second row, and the first check makes sure that it
// exists.
int rowReach(const ProjectorLayout &layout, int columns, int rows)
{
    if (rows <= 1 || columns >= layout.rects.size())
        return 0;
    const double pitch = std::abs(layout.rects[columns].top() - layout.rects[0].top());
    if (pitch <= 1e-6)
        return rows - 1;
    return int(std::clamp(std::ceil(layout.rects[0].height() / pitch) - 1.0, 0.0, double(rows - 1)));
}

} // namespace

bool D3D11PreviewWidget::overlayGuideShown() const
{
    // In settings mode a valid logical size is enough, so the overlays can appear without a guide
    // image.
    return !m_guideImage.isNull() || (m_settingsMode && m_guideLogicalSize.isValid());
}

QRectF D3D11PreviewWidget::overlayViewRect() const
{
    return QRectF(QPointF(0, 0), QSizeF(viewportPixelSize()));
}

// Shared by guideImageDimensionsOverlay() and viewContentRect(), so the drawn and the measured
// label have the same text.
QString D3D11PreviewWidget::guideImageWidthText() const
{
    return QStringLiteral("%1px").arg(m_dimensions.imageSize.width());
}

QString D3D11PreviewWidget::guideImageHeightText() const
{
    return QStringLiteral("%1px").arg(m_dimensions.imageSize.height());
}

// Labels are drawn after all lines and fills of the same overlay, so text ends up on top of them.
void D3D11PreviewWidget::drawOverlayGeometry(const PreviewOverlayGeometry &overlay)
{
    if (!m_device || !m_context)
        return;
    drawColorVertices(overlay.vertices, gpu::PrimitiveTopology::TriangleList);
    for (const PreviewPlacedLabel &placed : overlay.labels)
        drawLabelTexture(placed.label, placed.center, placed.angleDegrees);
}

// Collects everything from back to front: overlap fills, overlap dimensions, projection lines,
// projector edges and glyphs. Labels go into their own list. Parts outside the view are left out,
// and nothing is drawn here.
PreviewOverlayGeometry D3D11PreviewWidget::projectorLayoutOverlay()
{
    PreviewOverlayGeometry overlay;
    const PreviewProjectorLayoutState &state = m_projectorLayout;
    if (!state.showProjectors || !overlayGuideShown())
        return overlay;
    const QRectF g = guideRect();
    const QRectF v = overlayViewRect();
    if (g.isEmpty() || v.isEmpty())
        return overlay;

    // Two scales: `u` follows the zoom without an upper limit and sizes the overlap dimensions,
    // while `d` stays between 0.05 and 4 and sizes icons and edges. At zoom 8 they are 8 and 4.
    const double u = std::max(m_zoom, 1e-6);
    const double d = std::clamp(m_zoom, 0.05, 4.0);
    // At least 1, because the index arithmetic below divides by the number of columns.
    const int columns = std::max(state.columns, 1);
    const int rows = std::max(state.rows, 1);
    const ProjectorLayout layout = computeProjectorLayout(g, state.projectorWidth, state.projectorHeight, columns,
                                                          rows, state.floor, state.closedRing, state.shift);
    const QList<QRectF> &rects = layout.rects;
    const int n = int(rects.size());
    const double e = 0.5 * projectorIconPenWidth(d);

    QList<ColorVertex2D> &vertices = overlay.vertices;
    vertices.reserve(std::max(32 * n, 256));
    // Never more labels than neighbouring pairs of placed projectors.
    overlay.labels.reserve(std::min<qint64>(qint64(rows - 1) * columns + qint64(columns - 1) * rows, 2 * qint64(n)));
    QList<CollectedLabel> collected;

    const auto fillOverlap = [&](const QRectF &o) {
        if (o.width() <= 0 || o.height() <= 0 || !rectsIntersect(o, v))
            return;
        for (const QPointF &c : {o.topLeft(), o.topRight(), o.bottomRight(), o.topLeft(), o.bottomRight(), o.bottomLeft()})
            vertices.append(toColorVertex2D(*this, c, kOverlapFill));
    };
    // Overlap fills: every overlapping pair once, so multiple overlaps come out denser.
    const int reachX = columnReach(layout, columns);
    const int reachY = rowReach(layout, columns, rows);
    for (int p = 0; p < n; ++p) {
        // Skipping a projector outside the view loses no fill, since its overlap with another one
        // lies inside its own rectangle.
        if (!rectsIntersect(rects[p], v))
            continue;
        const int i = p / columns;
        const int j = p % columns;
        for (int k = 0; k <= reachY; ++k) {
            // In the projector's own row the search starts at its right-hand neighbour, and in
            // later rows it covers both sides. With a reach of 1 each way that leaves 4 of the 8
            // neighbours; the other 4 pairs are found from the neighbour's side.
            for (int l = (k == 0 ? 1 : -reachX); l <= reachX; ++l) {
                const int row = i + k;
                const int column = j + l;
                if (row < 0 || row >= rows || column < 0 || column >= columns)
                    continue;
                const int q = row * columns + column;
                // The layout may hold fewer rectangles than rows times columns, so the index is
                // checked against the real number.
                if (q >= n || q <= p)
                    continue;
                fillOverlap((rects[p] & rects[q]).normalized());
            }
        }
    }
    // A ring's seam comes from the layout as two pieces, one at each end of the guide, and is
    // filled in addition to the pairs found above.
    for (const ProjectorRingSeam &seam : layout.ringSeams) {
        fillOverlap(seam.atEnd);
        fillOverlap(seam.atStart);
    }

    const double lineWidth = std::max(1.6 * u, 0.5);
    const double arrowLength = std::max(7.0 * u, 1.0);
    const double arrowHalfWidth = std::max(3.5 * u, 0.5);
    const double gap = std::max(6.0 * u, 4.0);
    const double resolutionWidth = std::max(state.projectorResolution.width(), 1);
    const double resolutionHeight = std::max(state.projectorResolution.height(), 1);

    // `overlapWidth` is what the label gives: a ring's seam shows its whole overlap at both ends.
    const auto horizontalDimension = [&](const QRectF &o, const QRectF &projector, double y, double overlapWidth,
                                         const QRectF *keepWithin) {
        // Overlaps of half a pixel or less get no dimension, and the check of the projector's
        // width protects the division that follows.
        if (o.width() <= 0.5 || o.height() <= 0.5 || projector.width() <= 1e-4)
            return;
        // An overlap of 40 on a projector 400 wide is a ratio of 0.1, which at a resolution of
        // 1920 makes 192 projector pixels.
        const double ratio = overlapWidth / projector.width();
        const qint64 px = std::llround(resolutionWidth * ratio);
        if (px <= 0)
            return;
        const QString text = overlapText(ratio, px);
        const PreviewLabelTexture label = labelTexture(text, kOverlapLabelPixels, Qt::transparent, kOverlapText,
                                                       Qt::transparent, false, u);
        if (!label.view || label.imageSize.isEmpty())
            return;
        const QSizeF size = labelDrawnSize(label);
        // Estimated text width from the number of characters: 11 characters at zoom 1 give about
        // 61.4. It widens the boxes of the collision test when the drawn label is narrower, and
        // doesn't affect the drawn size.
        const double ew = kOverlapLabelPixels * text.size() * u * 0.62;
        // The label sits in the line when 6 units remain on each side of it. Otherwise it moves
        // above the line, with 2 units between its lower edge and the line.
        const bool fits = o.width() >= size.width() + 12.0 * u;
        const double x = overlapLabelCentreX(o, size.width(), keepWithin);
        const auto centreAt = [&](double lineY) {
            return fits ? QPointF(x, lineY) : QPointF(x, lineY - size.height() / 2 - 2 * u);
        };
        QPointF centre = centreAt(y);
        const QRectF mine = rectCenteredAt(centre, QSizeF(std::max(ew, size.width()), size.height()));
        for (const CollectedLabel &other : std::as_const(collected)) {
            if (std::abs(other.angle) > 0.01)
                continue;
            const QRectF theirs =
                rectCenteredAt(other.center, QSizeF(std::max(ew, other.size.width()), other.size.height()));
            // On the first hit the whole dimension moves up by a label height plus 6 units, line
            // and label together, and the search ends. projectorOverlapLabelsTop() repeats this
            // step, so both have to change together.
            if (rectsIntersect(mine, theirs)) {
                y -= size.height() + 6.0 * u;
                centre = centreAt(y);
                break;
            }
        }
        // Upper and lower ends of the short extension lines are `y` and `m`, where `m` is halfway
        // to a point 3 units above the overlap. With the overlap's top at 100, zoom 1 and `y` at
        // 91, `m` is 94.
        const double m = y + (o.top() - 3.0 * u - y) / 2.0;
        const QPointF left(o.left(), y), right(o.right(), y);
        const double reach = std::max(7.0 * u, 1.0);
        const QRectF labelRect = rectCenteredAt(centre, size);
        const QRectF extent = pointsBoundingRect({left, right, QPointF(o.left(), m), QPointF(o.right(), m)})
                                  .adjusted(-reach, -reach, reach, reach)
                                  .united(labelRect);
        // A dimension outside the view returns before it is collected, so it can't push later
        // labels away.
        if (!rectsIntersect(extent, v))
            return;
        appendLineQuadVertices(*this, vertices, {o.left(), m}, left, kOverlapDimension, lineWidth);
        appendLineQuadVertices(*this, vertices, {o.right(), m}, right, kOverlapDimension, lineWidth);
        // The line is interrupted for the label when it really passes through it. A label raised
        // above a short line leaves that line whole.
        for (const QLineF &piece :
             dimensionLinePieces(left, right, Qt::Horizontal, labelRect, gap,
                                 !labelRect.isEmpty() && y >= labelRect.top() && y <= labelRect.bottom()))
            appendLineQuadVertices(*this, vertices, piece.p1(), piece.p2(), kOverlapDimension, lineWidth);
        appendArrowHeadVertices(*this, vertices, left, right - left, kOverlapDimension, arrowLength, arrowHalfWidth);
        appendArrowHeadVertices(*this, vertices, right, left - right, kOverlapDimension, arrowLength, arrowHalfWidth);
        collected.append(CollectedLabel{centre, size, 0.0});
        overlay.labels.append(PreviewPlacedLabel{label, text, centre, 0.0});
    };

    // The horizontal case turned by a quarter: the label reads at -90 degrees, so its width runs
    // along the overlap's height, and a collision moves the dimension to the left. The extension
    // lines are measured from the guide's left edge and not from the overlap.
    const auto verticalDimension = [&](const QRectF &o, const QRectF &projector, double x) {
        if (o.width() <= 0.5 || o.height() <= 0.5 || projector.height() <= 1e-4)
            return;
        const double ratio = o.height() / projector.height();
        const qint64 px = std::llround(resolutionHeight * ratio);
        if (px <= 0)
            return;
        const QString text = overlapText(ratio, px);
        const PreviewLabelTexture label = labelTexture(text, kOverlapLabelPixels, Qt::transparent, kOverlapText,
                                                       Qt::transparent, false, u);
        if (!label.view || label.imageSize.isEmpty())
            return;
        const QSizeF size = labelDrawnSize(label);
        const QSizeF turned = size.transposed();
        const double ew = kOverlapLabelPixels * text.size() * u * 0.62;
        const bool fits = o.height() >= size.width() + 12.0 * u;
        const auto centreAt = [&](double lineX) {
            return fits ? QPointF(lineX, o.center().y()) : QPointF(lineX - size.height() / 2 - 2 * u, o.center().y());
        };
        QPointF centre = centreAt(x);
        // Along the text the box is 85% of the drawn width unless the estimate is larger. A label
        // 70 wide gives 59.5, so an estimate of 61.4 would be used instead.
        const QRectF mine = rectCenteredAt(centre, QSizeF(turned.width(), std::max(0.85 * size.width(), ew)));
        for (const CollectedLabel &other : std::as_const(collected)) {
            if (std::abs(other.angle + 90.0) > 0.01)
                continue;
            const QRectF theirs = rectCenteredAt(
                other.center, QSizeF(other.size.height(), std::max(0.85 * other.size.width(), ew)));
            if (rectsIntersect(mine, theirs)) {
                x -= size.height() + 6.0 * u;
                centre = centreAt(x);
                break;
            }
        }
        // With the guide's left edge at 200, zoom 1 and `x` at 191, the extension lines run from
        // 194 to 191.
        const double m = x + (g.left() - 3.0 * u - x) / 2.0;
        const QPointF top(x, o.top()), bottom(x, o.bottom());
        const double reach = std::max(7.0 * u, 1.0);
        const QRectF labelRect = rectCenteredAt(centre, turned);
        const QRectF extent = pointsBoundingRect({top, bottom, QPointF(m, o.top()), QPointF(m, o.bottom())})
                                  .adjusted(-reach, -reach, reach, reach)
                                  .united(labelRect);
        if (!rectsIntersect(extent, v))
            return;
        appendLineQuadVertices(*this, vertices, {m, o.top()}, top, kOverlapDimension, lineWidth);
        appendLineQuadVertices(*this, vertices, {m, o.bottom()}, bottom, kOverlapDimension, lineWidth);
        for (const QLineF &piece :
             dimensionLinePieces(top, bottom, Qt::Vertical, labelRect, gap,
                                 !labelRect.isEmpty() && x >= labelRect.left() && x <= labelRect.right()))
            appendLineQuadVertices(*this, vertices, piece.p1(), piece.p2(), kOverlapDimension, lineWidth);
        appendArrowHeadVertices(*this, vertices, top, bottom - top, kOverlapDimension, arrowLength, arrowHalfWidth);
        appendArrowHeadVertices(*this, vertices, bottom, top - bottom, kOverlapDimension, arrowLength, arrowHalfWidth);
        collected.append(CollectedLabel{centre, size, -90.0});
        overlay.labels.append(PreviewPlacedLabel{label, text, centre, -90.0});
    };

    // Goes through the first row, whose rectangles come first in the list, so the horizontal
    // overlaps of further rows get a fill but no dimension.
    for (int j = 1; j < columns && j < n; ++j) {
        const QRectF o = rects[j - 1] & rects[j];
        if (!o.isEmpty())
            horizontalDimension(o, rects[j - 1], o.top() - 9.0 * u, o.width(), nullptr);
    }
    // Both pieces of the first row's seam are labelled with the width of the whole seam. Passing
    // the guide keeps these labels over it, although the pieces lie at its ends.
    for (const ProjectorRingSeam &seam : layout.ringSeams) {
        if (seam.row != 0)
            continue;
        for (const QRectF &o : {seam.atEnd, seam.atStart}) {
            if (!o.isEmpty())
                horizontalDimension(o, rects[0], o.top() - 9.0 * u, seam.width, &g);
        }
    }
    // Follows the first column downwards. The indices are 64-bit so that row times columns can't
    // overflow, and the first missing rectangle ends the loop because later indices are larger
    // still.
    for (int j = 1; j < rows; ++j) {
        const qint64 a = qint64(j - 1) * columns;
        const qint64 b = a + columns;
        if (a >= n || b >= n)
            break;
        const QRectF o = rects[a] & rects[b];
        if (!o.isEmpty())
            verticalDimension(o, rects[a], g.left() - 9.0 * u);
    }

    // Projection lines from each projector's position to the corners of its image.
    const int lined = int(std::min(rects.size(), layout.glyphAnchors.size()));
    // Rectangles and anchors are paired by index, so the shorter list sets the limit.
    for (int i = 0; i < lined; ++i) {
        const QRectF &r = rects[i];
        const QPointF anchor = layout.glyphAnchors[i];
        const QRectF extent = pointsBoundingRect({anchor, r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()})
                                  .adjusted(-e, -e, e, e);
        if (!rectsIntersect(extent, v))
            continue;
        for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()})
            appendLineQuadVertices(*this, vertices, anchor, corner, kProjectorEdge, e);
    }

    for (const QList<QRectF> *edged : {&rects, &layout.ringWraps}) {
        for (const QRectF &r : *edged) {
            if (rectsIntersect(r.adjusted(-e, -e, e, e), v))
                appendRectEdges(*this, vertices, r, kProjectorEdge, e);
        }
    }

    const double penWidth = std::max(d, 1.0);
    for (const QPointF &anchor : layout.glyphAnchors) {
        const QRectF r = projectorIconRect(anchor, d, state.vertical);
        if (rectsIntersect(r, v))
            appendProjectorGlyph(*this, vertices, r, penWidth);
    }
    return overlay;
}

// Repeats the placement of the horizontal overlap labels from projectorLayoutOverlay() without
// drawing, and returns the upper edge of the highest one. Offsets, text and collision steps have
// to match that function, or the description could land on the labels. Returns NaN when there is
// no such label.
double projectorOverlapLabelsTop(D3D11PreviewWidget &widget, const QRectF &guideRect)
{
    // NaN stands for "no label" because any ordinary number, negative ones included, could be a
    // real position in the view.
    const double none = std::numeric_limits<double>::quiet_NaN();
    const PreviewProjectorLayoutState &state = widget.m_projectorLayout;
    const int columns = std::max(state.columns, 1);
    if (!state.showProjectors || columns < 2 || guideRect.isEmpty())
        return none;
    const double u = std::max(widget.m_zoom, 1e-6);
    const ProjectorLayout layout = computeProjectorLayout(guideRect, state.projectorWidth, state.projectorHeight,
                                                          columns, std::max(state.rows, 1), state.floor,
                                                          state.closedRing, state.shift);
    const double resolutionWidth = std::max(state.projectorResolution.width(), 1);
    double best = none;
    QList<QRectF> placed;
    // The first row's overlaps as the layout pass labels them: neighbours, then a ring's seam.
    struct Labelled {
        QRectF overlap;
        QRectF projector;
        double width;
        bool seam;
    };
    QList<Labelled> overlaps;
    for (int j = 1; j < columns && j < layout.rects.size(); ++j) {
        const QRectF o = layout.rects[j - 1] & layout.rects[j];
        overlaps.append({o, layout.rects[j - 1], o.width(), false});
    }
    for (const ProjectorRingSeam &seam : layout.ringSeams) {
        if (seam.row == 0 && !layout.rects.isEmpty())
            overlaps << Labelled{seam.atEnd, layout.rects[0], seam.width, true}
                     << Labelled{seam.atStart, layout.rects[0], seam.width, true};
    }
    // The order of the list matters: a label gives way to those placed before it, so neighbours
    // come first and the seam last, as in the layout pass.
    for (const Labelled &labelled : std::as_const(overlaps)) {
        const QRectF &projector = labelled.projector;
        const QRectF &o = labelled.overlap;
        if (o.isEmpty() || projector.width() <= 1e-4)
            continue;
        const double ratio = labelled.width / projector.width();
        const qint64 px = std::llround(resolutionWidth * ratio);
        if (px < 1)
            continue;
        const QString text = overlapText(ratio, px);
        const PreviewLabelTexture label = widget.labelTexture(text, kOverlapLabelPixels, Qt::transparent,
                                                              kOverlapText, Qt::transparent, false, u);
        if (!label.view || label.imageSize.isEmpty())
            continue;
        const QSizeF size = labelDrawnSize(label);
        const double ew = kOverlapLabelPixels * text.size() * u * 0.62;
        const QSizeF collision(std::max(ew, size.width()), size.height());
        const bool fits = o.width() >= size.width() + 12.0 * u;
        double y = o.top() - 9.0 * u;
        const double x = overlapLabelCentreX(o, size.width(), labelled.seam ? &guideRect : nullptr);
        const auto centreAt = [&](double lineY) {
            return fits ? QPointF(x, lineY) : QPointF(x, lineY - size.height() / 2 - 2 * u);
        };
        QPointF centre = centreAt(y);
        for (const QRectF &other : std::as_const(placed)) {
            if (rectsIntersect(rectCenteredAt(centre, collision), other)) {
                y -= size.height() + 6.0 * u;
                centre = centreAt(y);
                break;
            }
        }
        placed.append(rectCenteredAt(centre, collision));
        const double candidate = centre.y() - fontTextHeight(text, kOverlapLabelPixels) * u / 2.0;
        // The NaN check has to be there for the first label, because comparing anything with NaN
        // is false and `best` would never be set.
        if (std::isnan(best) || candidate < best)
            best = candidate;
    }
    return best;
}

// Places the description above the guide, above the projector layout when that reaches higher, or
// above the overlap labels when there are some. The trimmed text just decides whether there is
// anything to show; the label itself uses the text as it was set.
PreviewOverlayGeometry D3D11PreviewWidget::descriptionLabelOverlay()
{
    PreviewOverlayGeometry overlay;
    const PreviewResolutionLabel &state = m_descriptionLabel;
    const QString text = state.text.trimmed();
    if (!state.visible || text.isEmpty() || !overlayGuideShown())
        return overlay;
    const QRectF g = guideRect();
    const QRectF v = overlayViewRect();
    if (g.isEmpty() || v.isEmpty())
        return overlay;
    const double a = std::max(m_zoom, 0.05);
    const double u = std::max(m_zoom, 1e-6);
    const PreviewLabelTexture label =
        labelTexture(state.text, kDescriptionPixels, Qt::transparent, Qt::white, Qt::transparent, false, a);
    if (!label.view || label.imageSize.isEmpty())
        return overlay;
    double top = g.top();
    if (state.projectorInfo) {
        const ProjectorLayout layout =
            computeProjectorLayout(g, state.projectorWidth, state.projectorHeight, state.columns, state.rows, false);
        const QRectF r = layout.hasBounds ? layout.bounds : layout.referenceRect;
        if (!r.isEmpty())
            top = std::min(top, r.top());
    }
    const double th = fontTextHeight(state.text, kDescriptionPixels);
    const double t = projectorOverlapLabelsTop(*this, g);
    // Overlap labels replace the top edge found so far and need a smaller distance. At zoom 1 with
    // a text height of 42, a top of 100 puts the centre at 71, while overlap labels ending at 80
    // put it at 55.
    top = std::isnan(t) ? top - 8.0 * a : t - 4.0 * u;
    const QPointF centre(g.center().x(), top - th * a / 2.0);
    if (rectsIntersect(rectCenteredAt(centre, labelDrawnSize(label)), v))
        overlay.labels.append(PreviewPlacedLabel{label, state.text, centre, 0.0});
    return overlay;
}

void D3D11PreviewWidget::renderProjectorLayoutD3D()
{
    if (!m_device || !m_context)
        return;
    drawOverlayGeometry(projectorLayoutOverlay());
}

void D3D11PreviewWidget::renderDescriptionLabelD3D()
{
    if (!m_device || !m_context)
        return;
    drawOverlayGeometry(descriptionLabelOverlay());
}

// Joins the boxes of the guide and what is drawn around it, each clipped to the view, for the crop
// in grabViewImage(). Without a guide or a view the result is empty.
QRectF D3D11PreviewWidget::viewContentRect()
{
    const QRectF g = guideRect();
    const QRectF v = overlayViewRect();
    if (g.isEmpty() || v.isEmpty())
        return QRectF();
    QRectF content;
    const auto add = [&](const QRectF &rect) {
        const QRectF r = rect.normalized();
        if (r.isEmpty() || !rectsIntersect(r, v))
            return;
        // A null rectangle means that nothing has been added yet, so the first box is taken as it
        // is.
        content = content.isNull() ? (r & v) : content.united(r & v);
    };
    const auto addLabel = [&](const PreviewPlacedLabel &placed) {
        QSizeF size = labelDrawnSize(placed.label);
        if (std::abs(placed.angleDegrees + 90.0) <= 0.01)
            size.transpose();
        add(rectCenteredAt(placed.center, size));
    };

    add(g);

    // Layers as their unrotated guide-pixel boxes, through the guide's own flip and turn.
    const double guideW = std::max(m_settings.pixel_width, 4);
    const double guideH = std::max(m_settings.pixel_height, 4);
    const double displayW = m_settings.rotate ? guideH : guideW;
    const double displayH = m_settings.rotate ? guideW : guideH;
    for (const PreviewImageObject &layer : std::as_const(m_imageObjects)) {
        if (!layer.visible || layer.image.isNull() || layer.size.width() <= 0 || layer.size.height() <= 0)
            continue;
        std::vector<QPointF> corners;
        for (const QPointF &offset : {QPointF(-0.5, -0.5), QPointF(0.5, -0.5), QPointF(0.5, 0.5), QPointF(-0.5, 0.5)}) {
            double x = layer.center.x() + offset.x() * layer.size.width();
            double y = layer.center.y() + offset.y() * layer.size.height();
            // The flip comes before the turn, and both use guide pixels. In a guide of 1000 x 500
            // the point (100, 50) is flipped to (900, 50) and then turned to (50, 100), inside a
            // displayed size of 500 x 1000.
            if (m_settings.flip_h)
                x = guideW - x;
            if (m_settings.rotate) {
                const double turnedX = y;
                y = guideW - x;
                x = turnedX;
            }
            // Scales from displayed guide pixels to the guide's rectangle in the view: (50, 100)
            // of 500 x 1000 becomes (25, 50) in a guide drawn 250 x 500 at the origin.
            corners.emplace_back(g.left() + g.width() * x / std::max(displayW, 1.0),
                                 g.top() + g.height() * y / std::max(displayH, 1.0));
        }
        add(pointsBoundingRect(corners));
    }

    // An overlay image counts as filling the whole view, so the content then covers all of it.
    if (!m_overlayImage.isNull())
        add(v);

    if (!m_dimensions.imageSize.isEmpty() && (m_dimensions.showWidth || m_dimensions.showHeight)) {
        const double b = std::max(m_zoom, 1e-6);
        const QColor text(245, 245, 245, 255);
        if (m_dimensions.showWidth) {
            const PreviewLabelTexture label =
                labelTexture(guideImageWidthText(), 27, Qt::transparent, text, Qt::transparent, false, b);
            if (label.view && !label.imageSize.isEmpty()) {
                // The distances 3, 34 and 7 repeat those of guideImageDimensionsOverlay(), as do
                // the ones for the height below. A change there has to be made here as well.
                add(pointsBoundingRect({{g.left(), g.bottom() + 3 * b},
                                        {g.left(), g.bottom() + 34 * b},
                                        {g.right(), g.bottom() + 3 * b},
                                        {g.right(), g.bottom() + 34 * b}})
                        .adjusted(-7 * b, -7 * b, 7 * b, 7 * b));
                add(rectCenteredAt({g.center().x(), g.bottom() + 34 * b}, labelDrawnSize(label)));
            }
        }
        if (m_dimensions.showHeight) {
            const PreviewLabelTexture label =
                labelTexture(guideImageHeightText(), 27, Qt::transparent, text, Qt::transparent, false, b);
            if (label.view && !label.imageSize.isEmpty()) {
                add(pointsBoundingRect({{g.right() + 3 * b, g.top()},
                                        {g.right() + 34 * b, g.top()},
                                        {g.right() + 3 * b, g.bottom()},
                                        {g.right() + 34 * b, g.bottom()}})
                        .adjusted(-7 * b, -7 * b, 7 * b, 7 * b));
                add(rectCenteredAt({g.right() + 34 * b, g.center().y()}, labelDrawnSize(label).transposed()));
            }
        }
    }

    if (m_projectorLayout.showProjectors && overlayGuideShown()) {
        const PreviewProjectorLayoutState &state = m_projectorLayout;
        const double d = std::clamp(m_zoom, 0.05, 4.0);
        const double grow = std::max(2.5 * d, 1.0);
        const ProjectorLayout layout = computeProjectorLayout(g, state.projectorWidth, state.projectorHeight,
                                                              state.columns, state.rows, state.floor,
                                                              state.closedRing, state.shift);
        for (const QRectF &r : layout.rects)
            add(r.adjusted(-grow, -grow, grow, grow));
        for (const QPointF &anchor : layout.glyphAnchors)
            add(projectorIconRect(anchor, d, state.vertical).adjusted(-grow, -grow, grow, grow));
    }

    // These three functions return labels that touch the view, at their final places, so their
    // positions needn't be worked out again here.
    for (const PreviewPlacedLabel &placed : descriptionLabelOverlay().labels)
        addLabel(placed);
    for (const PreviewPlacedLabel &placed : finalResolutionLabelOverlay().labels)
        addLabel(placed);
    for (const PreviewPlacedLabel &placed : noticeOverlay().labels)
        addLabel(placed);
    return content;
}

// Reads the first buffer of the swap chain back into an image. Missing device objects or a failed
// call give a null image, which grabViewImage() checks for.
QImage D3D11PreviewWidget::backBufferImage() const
{
    if (!m_device || !m_context || !m_swapChain)
        return QImage();
    gpu::Texture2D buffer;
    if (gpu::failed(m_swapChain.getBuffer(0, &buffer)) || !buffer)
        return QImage();
    return readBackTexture(buffer);
}

QImage D3D11PreviewWidget::grabViewImage(bool withSelection)
{
    if (!m_d3dReady || !m_context || !m_swapChain || !m_backBufferView)
        return QImage();
    const int selected = m_selectedObject;
    const int dragObject = m_dragObject;
    const int dragHandle = m_dragHandle;
    // The selection is cleared for this one rendering and kept in locals. The second rendering
    // further down puts it back on the screen.
    if (!withSelection) {
        m_selectedObject = -1;
        m_dragObject = -1;
        m_dragHandle = 0;
    }
    render(false);
    // The buffer is read before it is presented, because its contents may not survive presenting,
    // depending on the swap effect.
    QImage image = backBufferImage();
    if (m_swapChain)
        m_swapChain.present(0, 0);
    // Restored before the image is checked, so a failed read can't leave the user without the
    // selection.
    if (!withSelection) {
        m_selectedObject = selected;
        m_dragObject = dragObject;
        m_dragHandle = dragHandle;
        render(true);
    }
    if (image.isNull())
        return image;

    const QRectF widgetRect(0, 0, width(), height());
    const QRectF content = viewContentRect();
    if (content.isEmpty() || widgetRect.isEmpty())
        return image;
    QRectF r = content & widgetRect;
    if (r.isEmpty())
        return image;
    // Adds a margin of 5% on each side, but at least 8: content 400 wide gets 20, content 100 wide
    // gets 8. The result is cut to the widget again.
    const double mx = std::max(r.width() * 0.05, 8.0);
    const double my = std::max(r.height() * 0.05, 8.0);
    r = r.adjusted(-mx, -my, mx, my) & widgetRect;
    if (r.isEmpty())
        return image;

    // The image can have another size than the widget. An image 1500 wide for a widget of 1000
    // gives a factor of 1.5, so a left edge of 10.5 becomes 15.75 and is rounded down to 15.
    const double sx = double(image.width()) / std::max(width(), 1);
    const double sy = double(image.height()) / std::max(height(), 1);
    const int left = std::clamp(int(std::floor(r.left() * sx)), 0, image.width());
    const int top = std::clamp(int(std::floor(r.top() * sy)), 0, image.height());
    // Left and top round down, right and bottom round up, so pixels covered in part stay in the
    // crop. The lower limit of `left` keeps the width from becoming negative.
    const int right = std::clamp(int(std::ceil(r.right() * sx)), left, image.width());
    const int bottom = std::clamp(int(std::ceil(r.bottom() * sy)), top, image.height());
    const QRect crop(left, top, right - left, bottom - top);
    if (!crop.isValid() || crop.isEmpty())
        return image;
    return image.copy(crop);
}
