// What the point view draws: the frame with its two panes, the wireframe pane's orbit
// view and the projector view, drawn off screen at the projector's resolution and shown
// scaled in its pane.
#include "calibration/CalibrationPointView.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

const QColor kPaneFill(24, 26, 30);
const QColor kPaneOutline(96, 103, 115);
const QColor kTitle(220, 225, 235);
const QColor kHint(160, 166, 178);
// Marks the armed vertex in both panes and the selected match in the projector view, where it wins
// over the matched and disabled colours. A selected match that is disabled therefore still shows
// in this colour.
const QColor kArmed(255, 210, 40);
const QColor kMatched(40, 220, 120);
const QColor kDisabled(160, 166, 178);

// Both limits are inclusive: 2.0 is green, 2.1 is yellow, 8.0 is still yellow and 8.1 is red.
// renderProjectorView also calls this with fixed lengths to get the colour of a whole class of
// residual lines, so moving a limit affects those calls too.
QColor residualColor(double length)
{
    if (length <= 2.0)
        return QColor(40, 220, 120, 230);
    if (length <= CalibrationPointView::kResidualWrongPixels)
        return QColor(255, 210, 40, 235);
    return QColor(255, 86, 70, 240);
}

// Works on its own copy of the colour. The clamp lets callers add to an alpha without checking the
// range: drawCrossMarker passes alpha + 20, which for 240 would be 260 and becomes 255.
QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(std::clamp(alpha, 0, 255));
    return color;
}

// A copy of the font grown by a factor, at least minPoints points or minPixels pixels.
QFont scaledFont(const QFont &font, double factor, double minPoints, int minPixels)
{
    QFont scaled = font;
    // Qt reports a point size of -1 for a font that was set in pixels, so the sign decides which
    // unit to scale. With factor 3 and a minimum of 18, a 9 point font becomes 27 points and a 5
    // point font becomes 18.
    if (font.pointSizeF() > 0.0)
        scaled.setPointSizeF(std::max(font.pointSizeF() * factor, minPoints));
    else
        scaled.setPixelSize(std::max(int(std::lround(font.pixelSize() * factor)), minPixels));
    return scaled;
}

// Meant for bottom-aligned text: the upward shift leaves 8 units under the last line, while the
// top edge, which moves as well, has no effect on where the text lands.
QRectF helpTextRect(const QRectF &pane)
{
    return pane.adjusted(12, 0, -12, 0).translated(0, -8);
}

} // namespace

// Appends two rings, a dark one and then the coloured one, so the colour lies over the dark and
// leaves a thin dark rim inside and outside. Nothing is drawn until the caller hands the list to
// drawCircles, which lets many rings share one call.
void CalibrationPointView::appendSelectionRing(std::vector<PointViewRenderer::CircleMark> &circles,
                                               const QPointF &centre, double radius, const QColor &color,
                                               int outlineAlpha) const
{
    // Thickness follows m_markerSize, not the radius passed in. For a marker size and radius of 7,
    // outline is 0.77 raised to 0.8 and width is 1.96, giving a coloured ring from 5.04 to 7 and a
    // dark one from 4.24 to 7.8. When the radius is smaller than the width, inner stops at 0 and
    // the ring becomes a filled disc.
    const double outline = std::clamp(0.11 * m_markerSize, 0.8, 3.0);
    const double width = std::clamp(0.28 * m_markerSize, 1.6, 8.0);
    const double r = std::max(radius, 1.0);
    const double inner = std::max(r - width, 0.0);
    circles.push_back({centre, r + outline, std::max(inner - outline, 0.0), QColor(0, 0, 0, outlineAlpha)});
    circles.push_back({centre, r, inner, color});
}

// Draws both dark bars before both bright ones; interleaving them would let the second dark bar
// cut across the first bright one. The dark bars are thicker but no longer, so the edging runs
// along the arms and not over their tips. At size 7 the clamps give arms reaching 3.0 from the
// centre, 1.3 thick in colour over 2.3 in dark.
void CalibrationPointView::drawCrossMarker(const QPointF &c, double size, const QColor &color, int alpha)
{
    const double bar = std::clamp(0.14 * size, 1.3, 5.0);
    const double grow = std::clamp(0.11 * size, 1.0, 3.2);
    const double outer = bar + grow;
    const double half = std::clamp(0.38 * size, 3.0, 18.0);
    const QColor dark(0, 0, 0, std::clamp(alpha, 0, 255));
    m_renderer.fillRect(QRectF(c.x() - half, c.y() - outer / 2.0, 2.0 * half, outer), dark);
    m_renderer.fillRect(QRectF(c.x() - outer / 2.0, c.y() - half, outer, 2.0 * half), dark);
    const QColor bright = withAlpha(color, alpha + 20);
    m_renderer.fillRect(QRectF(c.x() - half, c.y() - bar / 2.0, 2.0 * half, bar), bright);
    m_renderer.fillRect(QRectF(c.x() - bar / 2.0, c.y() - half, bar, 2.0 * half), bright);
}

void CalibrationPointView::drawPaneButton(const QRectF &rect, const QString &text, const QFont &font)
{
    m_renderer.fillRect(rect, QColor(34, 38, 44));
    m_renderer.strokeRect(rect, QColor(115, 125, 140));
    m_renderer.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, text, QColor(210, 216, 226), font);
}

// Paints the buttons and nothing more; what a click on them does is not decided here. The
// positions hang off the pane's top right corner, so they follow it when the layout changes.
void CalibrationPointView::drawPaneButtons(Pane pane, const QRectF &p, const QFont &font)
{
    if (p.isNull())
        return;
    // For a pane whose right edge is at 500, the wide button spans 432 to 490 and the narrow one
    // 386 to 426, which leaves a gap of 6 between them.
    const QRectF wide(p.right() - 68.0, p.top() + 7.0, 58.0, 22.0);
    const QRectF narrow(p.right() - 114.0, p.top() + 7.0, 40.0, 22.0);
    const bool minimised = pane == Wireframe ? m_wireframeMinimised : m_projectorMinimised;
    // A pane that is minimised or is the maximised one offers a single way back, placed where Max
    // otherwise sits. The other pane's state plays no part, because m_maximisedPane is compared
    // with this pane.
    if (minimised || (m_maximised && m_maximisedPane == pane)) {
        drawPaneButton(wide, QStringLiteral("Restore"), font);
        return;
    }
    drawPaneButton(wide, QStringLiteral("Max"), font);
    drawPaneButton(narrow, QStringLiteral("Min"), font);
}

// Paints in layers from back to front: pane backgrounds, titles and buttons, then the contents.
// Once beginFrame has succeeded, every path runs on to present, and an early return added in
// between would leave the frame unfinished.
void CalibrationPointView::renderFrame()
{
    // An unset deviceBusy counts as not busy. The test comes before beginFrame so that a busy
    // device is not touched at all.
    if (!isVisible() || (deviceBusy && deviceBusy()))
        return;
    if (!m_renderer.beginFrame(this, size(), devicePixelRatioF(), QColor(31, 34, 39)))
        return;
    const QFont font = this->font();
    const PaneRects rects = paneRects();
    for (const QRectF &pane : {rects.wireframe, rects.projector}) {
        if (pane.isNull())
            continue;
        m_renderer.fillRect(pane, kPaneFill);
        m_renderer.strokeRect(pane, kPaneOutline);
    }
    const struct {
        Pane pane;
        QRectF rect;
        const char *title;
    } titles[] = {{Wireframe, rects.wireframe, "Wireframe View"}, {Projector, rects.projector, "Projector View"}};
    for (const auto &t : titles) {
        if (t.rect.isNull())
            continue;
        m_renderer.drawText(t.rect.adjusted(12, 8, -12, -8), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(t.title),
                            kTitle, font);
        drawPaneButtons(t.pane, t.rect, font);
    }
    if (wireframeContentsShown())
        drawWireframeContent(rects.wireframe, font);
    if (projectorContentsShown()) {
        // Has to run before drawProjectorContent, which shows the off-screen result as a texture.
        // If it returns false, the pane is still drawn, with a plain background in place of the
        // image.
        const bool drawn = renderProjectorView(font);
        drawProjectorContent(rects.projector, font, drawn);
    }
    m_renderer.present();
}

void CalibrationPointView::drawWireframeContent(const QRectF &paneRect, const QFont &font)
{
    const QRectF content = paneContentBox(paneRect);
    // The clip is one unit larger on each side so that the outline stroked along the content box
    // is not cut off.
    m_renderer.setClip(content.adjusted(-1, -1, 1, 1));
    m_renderer.fillRect(content, kPaneFill);
    m_renderer.strokeRect(content, kPaneOutline);
    if (m_vertices.empty()) {
        m_renderer.drawText(content, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("No target wireframe."), kHint,
                            font);
    } else {
        const int count = int(m_vertices.size());
        // Holds one position per vertex under the same index as m_vertices, so triangles, edges
        // and markers all look up the same projected point and it is computed once per frame.
        std::vector<QPointF> positions(m_vertices.size());
        for (size_t i = 0; i < m_vertices.size(); ++i)
            positions[i] = projectToWireframe(m_vertices[i], content);
        // Indices in triangles and edges are checked here before each lookup, and an entry that
        // points outside the vertex list is skipped. The same test rejects an m_armedVertex of -1,
        // which means none is armed.
        const auto valid = [count](int i) { return i >= 0 && i < count; };

        if (m_wireframeShaded && !m_triangles.empty()) {
            // Either a GPU view or an image will do as the texture. With neither, triangles
            // flagged as textured fall back to their flat colour.
            const bool haveTexture = bool(m_surfaceView) || !m_surfaceImage.isNull();
            struct Sorted {
                const WireframeTriangle *triangle;
                double depth;
                bool textured;
            };
            std::vector<Sorted> sorted;
            for (const WireframeTriangle &t : m_triangles) {
                if (!valid(t.a) || !valid(t.b) || !valid(t.c) || t.color.alpha() <= 0)
                    continue;
                // The mean depth of the corners stands for the whole triangle: depths of 2, 3 and
                // 4 sort as 3. Overlap is settled by this drawing order.
                const double depth = (viewDepth(m_vertices[size_t(t.a)]) + viewDepth(m_vertices[size_t(t.b)]) +
                                      viewDepth(m_vertices[size_t(t.c)])) /
                                     3.0;
                // Stores a pointer into m_triangles, which is valid because the list is not
                // changed while this method runs.
                sorted.push_back({&t, depth, t.textured && haveTexture});
            }
            // Farthest first; equal depths keep the list order.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const Sorted &a, const Sorted &b) { return a.depth > b.depth; });
            // Batches join neighbouring triangles of one kind without disturbing the depth order.
            // A triangle of one kind first flushes the batch of the other, so at most one batch
            // holds anything at a time. The sequence textured, flat, flat, textured gives three
            // draws; collecting each kind in full would give two, but in the wrong order.
            std::vector<PointViewRenderer::TexturedTriangle> texturedBatch;
            std::vector<PointViewRenderer::FlatTriangle> flatBatch;
            const auto flushTextured = [&] {
                if (texturedBatch.empty())
                    return;
                if (m_surfaceView)
                    m_renderer.drawViewTriangles(texturedBatch, m_surfaceView, m_surfaceChromaView);
                else
                    m_renderer.drawImageTriangles(texturedBatch, m_surfaceImage, m_surfaceRevision);
                texturedBatch.clear();
            };
            const auto flushFlat = [&] {
                if (!flatBatch.empty())
                    m_renderer.drawFlatTriangles(flatBatch);
                flatBatch.clear();
            };
            for (const Sorted &s : sorted) {
                const WireframeTriangle &t = *s.triangle;
                const int corners[3] = {t.a, t.b, t.c};
                if (s.textured) {
                    flushFlat();
                    PointViewRenderer::TexturedTriangle triangle;
                    for (int j = 0; j < 3; ++j) {
                        triangle.positions[j] = positions[size_t(corners[j])];
                        triangle.texCoords[j] = QPointF(t.u[j], t.v[j]);
                    }
                    // White carries no tint of its own, so the triangle's colour contributes just
                    // its opacity here.
                    triangle.color = QColor(255, 255, 255, t.color.alpha());
                    texturedBatch.push_back(triangle);
                } else {
                    flushTextured();
                    PointViewRenderer::FlatTriangle triangle;
                    for (int j = 0; j < 3; ++j)
                        triangle.positions[j] = positions[size_t(corners[j])];
                    triangle.color = t.color;
                    flatBatch.push_back(triangle);
                }
            }
            // The last run is still waiting in one of the two batches. The other is empty, so the
            // order of these two calls does not matter.
            flushTextured();
            flushFlat();
        }

        std::vector<std::pair<QPointF, QPointF>> segments;
        for (const WireframeEdge &e : m_edges)
            if (valid(e.a) && valid(e.b))
                segments.emplace_back(positions[size_t(e.a)], positions[size_t(e.b)]);
        if (m_wireframeEdgesVisible && !segments.empty())
            m_renderer.drawLines(segments, QColor(105, 185, 255, 170));

        std::vector<QPointF> matched, projected, rest;
        for (int i = 0; i < count; ++i) {
            // The armed vertex is left out of the squares and gets its ring and cross at the end,
            // on top of everything else in the view. For the others, matched takes precedence over
            // projected.
            if (i == m_armedVertex)
                continue;
            const WireframeVertex &v = m_vertices[size_t(i)];
            (v.matched ? matched : v.projected ? projected : rest).push_back(positions[size_t(i)]);
        }
        const QColor restColor(120, 128, 140);
        const double restSide = std::max(0.65 * m_vertexSize, 1.0);
        // Switching vertices off does not remove them from this pane. Projected vertices merely
        // join the rest in grey and at the smaller size, and matched ones look the same either
        // way. With a vertex size of 4 the sides are 2.6 for the rest, 4 for projected and 5.8 for
        // matched.
        if (m_wireframeVerticesVisible) {
            m_renderer.drawSquares(rest, restColor, restSide);
            m_renderer.drawSquares(projected, QColor(70, 185, 255), std::max(m_vertexSize, 1.0));
        } else {
            rest.insert(rest.end(), projected.begin(), projected.end());
            m_renderer.drawSquares(rest, restColor, restSide);
        }
        m_renderer.drawSquares(matched, kMatched, std::max(1.45 * m_vertexSize, 1.0));

        if (valid(m_armedVertex)) {
            const QPointF p = positions[size_t(m_armedVertex)];
            std::vector<PointViewRenderer::CircleMark> ring;
            appendSelectionRing(ring, p, m_markerSize, kArmed, 220);
            m_renderer.drawCircles(ring);
            drawCrossMarker(p, m_markerSize, kArmed, 235);
        }
    }
    // The clip must be lifted first, since the help text is placed relative to the whole pane and
    // not to the content box.
    m_renderer.resetClip();
    m_renderer.drawText(helpTextRect(paneRect), Qt::AlignLeft | Qt::AlignBottom,
                        QStringLiteral("Wheel: Zoom   Alt + Left: Orbit   Alt + Middle: Pan   Alt + Right: Dolly"), kHint,
                        font);
}

void CalibrationPointView::drawProjectorContent(const QRectF &paneRect, const QFont &font, bool offscreenDrawn)
{
    const QRectF content = paneContentBox(paneRect);
    const QRectF image = projectorImageRect();
    m_renderer.setClip(content.adjusted(-1, -1, 1, 1));
    // Drawn before the texture so that the image area is filled even when there is no off-screen
    // result to show. The clip keeps an image rectangle larger than the content box inside it.
    m_renderer.fillRect(image, kPaneFill);
    if (offscreenDrawn)
        m_renderer.drawTexture(image, m_renderer.offscreenView(), Qt::white);
    m_renderer.strokeRect(image, kPaneOutline);
    m_renderer.resetClip();
    const QString help =
        m_armedVertex >= 0
            ? QStringLiteral("Click the real projected/camera point for the selected vertex.")
            : QStringLiteral("Drag matched points or use arrow keys.  Wheel: Zoom   Alt + Middle: Pan   Alt + Right: Dolly");
    m_renderer.drawText(helpTextRect(paneRect), Qt::AlignLeft | Qt::AlignBottom, help, QColor(180, 186, 196), font);
}

// Works in projector pixels throughout, so marker and font sizes shrink or grow with the image
// when the pane shows it scaled. Layers go from back to front: reference image, projected
// wireframe, residuals, matched points with their numbers, and the selected residual's label. A
// true result means the off-screen view holds a complete image.
bool CalibrationPointView::renderProjectorView(const QFont &font)
{
    // Repeats the test in renderFrame because this method is public and can be called without it.
    if (deviceBusy && deviceBusy())
        return false;
    // An empty image size is raised to 1 by 1 so that the off-screen target never has a zero or
    // negative side.
    const double w = std::max(m_imageSize.width(), 1), h = std::max(m_imageSize.height(), 1);
    if (!m_renderer.beginOffscreen(QSize(int(w), int(h)), kPaneFill))
        return false;
    if (!m_referenceImage.isNull())
        m_renderer.drawReferenceImage(QRectF(0, 0, w, h), m_referenceImage, m_referenceRevision);

    const int count = int(m_vertices.size());
    const auto valid = [count](int i) { return i >= 0 && i < count; };
    // Does not look at the projected flag, so callers must check both the index and that flag
    // before using the result.
    const auto at = [this](int i) {
        return QPointF(m_vertices[size_t(i)].projectedX, m_vertices[size_t(i)].projectedY);
    };
    const bool projectedWireframe = m_calibrationApplied && !m_vertices.empty();
    if (projectedWireframe) {
        if (m_projectedShaded && !m_triangles.empty()) {
            const bool haveTexture = bool(m_surfaceView) || !m_surfaceImage.isNull();
            std::vector<PointViewRenderer::TexturedTriangle> textured;
            std::vector<PointViewRenderer::FlatTriangle> flat;
            // Triangles are taken in list order with no depth sort, unlike in the wireframe pane.
            // The textured ones are drawn as one batch and the flat ones after them, so flat
            // triangles cover textured ones where they overlap.
            for (const WireframeTriangle &t : m_triangles) {
                const int corners[3] = {t.a, t.b, t.c};
                // One corner without a projection is enough to drop the whole triangle, because
                // its stored coordinates would not be a real position. Edges below follow the same
                // rule for their two ends.
                if (t.color.alpha() <= 0 ||
                    !std::all_of(corners, corners + 3,
                                 [&](int i) { return valid(i) && m_vertices[size_t(i)].projected; }))
                    continue;
                if (t.textured && haveTexture) {
                    PointViewRenderer::TexturedTriangle triangle;
                    for (int j = 0; j < 3; ++j) {
                        triangle.positions[j] = at(corners[j]);
                        triangle.texCoords[j] = QPointF(t.u[j], t.v[j]);
                    }
                    triangle.color = QColor(255, 255, 255, t.color.alpha());
                    textured.push_back(triangle);
                } else {
                    PointViewRenderer::FlatTriangle triangle;
                    for (int j = 0; j < 3; ++j)
                        triangle.positions[j] = at(corners[j]);
                    triangle.color = t.color;
                    flat.push_back(triangle);
                }
            }
            if (!textured.empty()) {
                if (m_surfaceView)
                    m_renderer.drawViewTriangles(textured, m_surfaceView, m_surfaceChromaView);
                else
                    m_renderer.drawImageTriangles(textured, m_surfaceImage, m_surfaceRevision);
            }
            m_renderer.drawFlatTriangles(flat);
        }
        std::vector<std::pair<QPointF, QPointF>> segments;
        for (const WireframeEdge &e : m_edges)
            if (valid(e.a) && valid(e.b) && m_vertices[size_t(e.a)].projected && m_vertices[size_t(e.b)].projected)
                segments.emplace_back(at(e.a), at(e.b));
        if (m_projectedEdgesVisible && !segments.empty())
            m_renderer.drawLines(segments, QColor(70, 185, 255, 165));
        // Here the switch hides plain and matched vertices alike, unlike in the wireframe pane.
        // The armed vertex is drawn outside this test and stays visible.
        if (m_projectedVerticesVisible) {
            std::vector<QPointF> plain, matched;
            for (int i = 0; i < count; ++i)
                if (i != m_armedVertex && m_vertices[size_t(i)].projected)
                    (m_vertices[size_t(i)].matched ? matched : plain).push_back(at(i));
            m_renderer.drawSquares(plain, QColor(70, 185, 255), std::max(m_vertexSize, 1.0));
            m_renderer.drawSquares(matched, kMatched, std::max(1.45 * m_vertexSize, 1.0));
        }
        if (valid(m_armedVertex) && m_vertices[size_t(m_armedVertex)].projected) {
            std::vector<PointViewRenderer::CircleMark> ring;
            appendSelectionRing(ring, at(m_armedVertex), m_markerSize, kArmed, 210);
            m_renderer.drawCircles(ring);
            drawCrossMarker(at(m_armedVertex), m_markerSize, kArmed, 225);
        }
    }

    // Residuals: from where the solution puts a vertex to where its point was placed.
    bool selectedResidual = false;
    // Filled in by the loop below but drawn at the very end, so that the label lies over the
    // markers and their numbers.
    double selectedLength = 0.0;
    QPointF selectedMidpoint;
    if (projectedWireframe) {
        std::vector<std::pair<QPointF, QPointF>> all, green, yellow, red;
        std::vector<PointViewRenderer::CircleMark> dots;
        for (size_t row = 0; row < m_markers.size(); ++row) {
            const MatchMarker &m = m_markers[row];
            // A disabled match gets no residual, although its marker is still drawn further down.
            // The index is tested before the projected flag is read, which keeps an unassigned
            // vertexIndex of -1 from being used for a lookup.
            if (!m.hasPosition || !m.enabled || !valid(m.vertexIndex) || !m_vertices[size_t(m.vertexIndex)].projected)
                continue;
            const QPointF predicted = at(m.vertexIndex);
            const QPointF measured(m.x, m.y);
            const double length = std::hypot(measured.x() - predicted.x(), measured.y() - predicted.y());
            // Points this close count as coincident: no line, no dot and, even for the selected
            // match, no label.
            if (length <= 0.05)
                continue;
            // Each segment is stored twice, once for the black pass and once by colour class. A
            // prediction at (100, 100) and a point at (103, 104) give a length of 5, so the line
            // is yellow and a label would read "5.0 px" beside the midpoint (101.5, 102).
            all.emplace_back(predicted, measured);
            (length <= 2.0 ? green : length <= 8.0 ? yellow : red).emplace_back(predicted, measured);
            dots.push_back({predicted, std::max(0.42 * m_markerSize, 2.0), 0.0, residualColor(length)});
            if (int(row) == m_selectedMatch) {
                selectedResidual = true;
                selectedLength = length;
                selectedMidpoint = (predicted + measured) / 2.0;
            }
        }
        // The black pass comes first so that the slightly translucent colours blend with black
        // instead of with the reference image.
        m_renderer.drawLines(all, QColor(0, 0, 0, 230));
        // The three lengths serve only to pick a colour. They must fall in the same classes as the
        // sorting in the loop, and 9.0 has to stay above kResidualWrongPixels for the last group
        // to come out red like its dots.
        m_renderer.drawLines(green, residualColor(2.0));
        m_renderer.drawLines(yellow, residualColor(8.0));
        m_renderer.drawLines(red, residualColor(9.0));
        m_renderer.drawCircles(dots);
    }

    // Matched points, with or without a calibration.
    std::vector<PointViewRenderer::CircleMark> rings;
    // Keeps row numbers rather than markers, so labels match the position in the full list: if
    // rows 0 and 2 have positions, they read 1 and 3. The second pass puts crosses and numbers
    // above all the rings.
    std::vector<size_t> shown;
    for (size_t row = 0; row < m_markers.size(); ++row) {
        const MatchMarker &m = m_markers[row];
        if (!m.hasPosition)
            continue;
        shown.push_back(row);
        const bool selected = int(row) == m_selectedMatch;
        appendSelectionRing(rings, QPointF(m.x, m.y), selected ? m_markerSize + 1.5 : m_markerSize,
                            selected ? kArmed : m.enabled ? kMatched : kDisabled, 210);
    }
    m_renderer.drawCircles(rings);
    // A marker size of 7 gives a scale of 1, and the clamp keeps very small or large markers from
    // making the numbers unreadable or huge. At scale 1 a 9 point font yields 27 point labels.
    const double scale = std::clamp(m_markerSize / 7.0, 0.65, 3.0);
    const QFont labelFont = scaledFont(font, scale * 3.0, 18.0, 24);
    const QFontMetricsF labelMetrics(labelFont);
    // At marker size 7, spacing is 2.45 raised to 3, extra is 9 and offset is 16. The number then
    // starts 16 pixels right of the point and is centred 16 pixels above it, clear of the ring.
    const double spacing = std::clamp(0.35 * m_markerSize, 3.0, 12.0);
    const double extra = 3.0 * spacing;
    const double offset = m_markerSize + extra;
    for (size_t row : shown) {
        const MatchMarker &m = m_markers[row];
        const bool selected = int(row) == m_selectedMatch;
        const QColor color = selected ? kArmed : m.enabled ? kMatched : kDisabled;
        drawCrossMarker(QPointF(m.x, m.y), selected ? m_markerSize + 1.5 : m_markerSize, color, 225);
        const QString label = QString::number(row + 1);
        const double boxWidth = std::max(labelMetrics.horizontalAdvance(label) + 2.0 * extra, 60.0 * scale);
        const double boxHeight = labelMetrics.height() + extra;
        m_renderer.drawText(QRectF(m.x + offset, m.y - offset - boxHeight / 2.0, boxWidth, boxHeight),
                            Qt::AlignLeft | Qt::AlignVCenter, label, Qt::white, labelFont);
    }

    if (selectedResidual) {
        const QFont residualFont = scaledFont(font, 0.82 * 2.0, 14.0, 18);
        const QFontMetricsF metrics(residualFont);
        const QString text = QStringLiteral("%1 px").arg(selectedLength, 0, 'f', 1);
        // The added 24 and 12 are padding shared by both sides, 12 pixels left and right and 6
        // above and below the centred text.
        const double boxWidth = metrics.horizontalAdvance(text) + 24.0;
        const double boxHeight = metrics.height() + 12.0;
        const QRectF box(selectedMidpoint.x() + 16.0, selectedMidpoint.y() - boxHeight / 2.0, boxWidth, boxHeight);
        m_renderer.fillRect(box, QColor(0, 0, 0, 190));
        m_renderer.strokeRect(box, residualColor(selectedLength));
        m_renderer.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, text, Qt::white, residualFont);
    }
    // Closes what beginOffscreen opened. No path returns between the two, and a new early exit
    // would have to call this first.
    m_renderer.endOffscreen();
    return true;
}
