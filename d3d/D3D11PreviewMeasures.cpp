// Measurements and texts around the guide: its pixel size as dimension lines, the final
// resolution under it and the notice further down. All sizes follow the view zoom.
#include "d3d/D3D11PreviewWidget.h"
#include "d3d/PreviewDimensionLine.h"
#include "guide/DrawingHelpers.h"
#include "guide/ProjectorLayout.h"

#include <algorithm>
#include <cmath>

namespace {

const QColor kDimensionLine(245, 245, 245, 230);
const QColor kLightText(245, 245, 245, 255);
const QColor kNoticeBox(55, 0, 0, 235);
const QColor kNoticeText(255, 80, 80, 255);

// viewContentRect() measures the same dimension labels with a literal 27, so a new value here has
// to go there too, or the captured crop no longer fits the drawn text.
constexpr int kDimensionPixels = 27;
constexpr int kResolutionPixels = 20;
constexpr int kNoticeTitlePixels = 36;
constexpr int kNoticeMessagePixels = 24;

QSizeF drawnSize(const PreviewLabelTexture &label)
{
    return QSizeF(label.imageSize.width() * label.drawScale, label.imageSize.height() * label.drawScale);
}

bool labelUsable(const PreviewLabelTexture &label)
{
    return label.view && !label.imageSize.isEmpty();
}

} // namespace

PreviewOverlayGeometry D3D11PreviewWidget::guideImageDimensionsOverlay()
{
    PreviewOverlayGeometry overlay;
    const PreviewDimensionOverlay &state = m_dimensions;
    if (!state.visible || !(state.showWidth || state.showHeight) || state.imageSize.isEmpty() ||
        !overlayGuideShown())
        return overlay;
    const QRectF g = guideRect();
    const QRectF v = overlayViewRect();
    if (g.isEmpty() || v.isEmpty())
        return overlay;

    // The floor keeps the scale above zero. The separate minimums below stop lines and arrows from
    // vanishing when zoomed far out: at zoom 0.1 the line width would be 0.16 and becomes 0.5, and
    // the gap of 0.6 becomes 4.
    const double b = std::max(m_zoom, 1e-6);
    const double lineWidth = std::max(1.6 * b, 0.5);
    const double arrowLength = std::max(7.0 * b, 1.0);
    const double arrowHalfWidth = std::max(3.5 * b, 0.5);
    const double gap = std::max(6.0 * b, 4.0);
    const double reach = std::max(7.0 * b, 1.0);
    QList<ColorVertex2D> &vertices = overlay.vertices;
    const auto line = [&](const QPointF &from, const QPointF &to) {
        appendLineQuadVertices(*this, vertices, from, to, kDimensionLine, lineWidth);
    };
    const auto arrow = [&](const QPointF &tip, const QPointF &direction) {
        appendArrowHeadVertices(*this, vertices, tip, direction, kDimensionLine, arrowLength, arrowHalfWidth);
    };

    PreviewPlacedLabel widthLabel;
    bool widthLabelShown = false;
    if (state.showWidth) {
        const QString text = guideImageWidthText();
        const PreviewLabelTexture label =
            labelTexture(text, kDimensionPixels, Qt::transparent, kLightText, Qt::transparent, false, b);
        // The extension lines start 3 units off the guide so that they don't touch it. With the
        // guide's bottom at 400 and zoom 0.5 the dimension line lies at y = 417 and the extension
        // lines start at 401.5.
        const double y = g.bottom() + 34.0 * b;
        const QPointF l(g.left(), y), r(g.right(), y);
        const QPointF l0(g.left(), g.bottom() + 3.0 * b), r0(g.right(), g.bottom() + 3.0 * b);
        // Grown by the arrow length so that an arrowhead reaching into the view still counts when
        // the bare lines lie outside it.
        const QRectF extent = pointsBoundingRect({l0, l, r0, r}).adjusted(-reach, -reach, reach, reach);
        const QPointF centre(g.center().x(), y);
        if (labelUsable(label)) {
            const QRectF labelRect = rectCenteredAt(centre, drawnSize(label));
            // Label and lines are tested against the view separately. With the label outside, the
            // lines can still be drawn, and dimensionLinePieces() then gets false as its last
            // argument.
            widthLabelShown = rectsIntersect(labelRect, v);
            widthLabel = PreviewPlacedLabel{label, text, centre, 0.0};
            if (rectsIntersect(extent, v)) {
                line(l0, l);
                line(r0, r);
                for (const QLineF &piece : dimensionLinePieces(l, r, Qt::Horizontal, labelRect, gap,
                                                               widthLabelShown && !labelRect.isEmpty()))
                    line(piece.p1(), piece.p2());
                arrow(l, r - l);
                arrow(r, l - r);
            }
        }
    }

    PreviewPlacedLabel heightLabel;
    bool heightLabelShown = false;
    if (state.showHeight) {
        const QString text = guideImageHeightText();
        const PreviewLabelTexture label =
            labelTexture(text, kDimensionPixels, Qt::transparent, kLightText, Qt::transparent, false, b);
        const double x = g.right() + 34.0 * b;
        const QPointF t(x, g.top()), bt(x, g.bottom());
        const QPointF t0(g.right() + 3.0 * b, g.top()), b0(g.right() + 3.0 * b, g.bottom());
        const QRectF extent = pointsBoundingRect({t0, t, b0, bt}).adjusted(-reach, -reach, reach, reach);
        const QPointF centre(x, g.center().y());
        if (labelUsable(label)) {
            // The text is turned by -90 degrees, so its box on screen has width and height
            // swapped: an 80 x 20 label covers 20 x 80. The view test and the gap in the line both
            // depend on this.
            const QRectF labelRect = rectCenteredAt(centre, drawnSize(label).transposed());
            heightLabelShown = rectsIntersect(labelRect, v);
            heightLabel = PreviewPlacedLabel{label, text, centre, -90.0};
            if (rectsIntersect(extent, v)) {
                line(t0, t);
                line(b0, bt);
                for (const QLineF &piece : dimensionLinePieces(t, bt, Qt::Vertical, labelRect, gap,
                                                               heightLabelShown && !labelRect.isEmpty()))
                    line(piece.p1(), piece.p2());
                arrow(t, bt - t);
                arrow(bt, t - bt);
            }
        }
    }

    if (widthLabelShown)
        overlay.labels.append(widthLabel);
    if (heightLabelShown)
        overlay.labels.append(heightLabel);
    return overlay;
}

PreviewOverlayGeometry D3D11PreviewWidget::finalResolutionLabelOverlay()
{
    PreviewOverlayGeometry overlay;
    const PreviewResolutionLabel &state = m_finalResolutionLabel;
    if (!state.visible || state.text.trimmed().isEmpty() || !overlayGuideShown())
        return overlay;
    const QRectF g = guideRect();
    const QRectF v = overlayViewRect();
    if (g.isEmpty() || v.isEmpty())
        return overlay;
    // A much higher floor than the 1e-6 of the dimension lines: below zoom 0.05 the scale of the
    // text and its distance from the guide stop shrinking.
    const double a = std::max(m_zoom, 0.05);
    const PreviewLabelTexture label =
        labelTexture(state.text, kResolutionPixels, Qt::transparent, Qt::white, Qt::transparent, false, a);
    if (!labelUsable(label))
        return overlay;
    // Starts under the guide, or with projector info under the layout; a layout without bounds
    // falls back to its reference rectangle. This layout is computed without the floor, ring and
    // shift settings that projectorLayoutOverlay() passes on.
    double baseline = g.bottom();
    if (state.projectorInfo) {
        const ProjectorLayout layout =
            computeProjectorLayout(g, state.projectorWidth, state.projectorHeight, state.columns, state.rows, false);
        baseline = layout.hasBounds ? layout.bounds.bottom() : layout.referenceRect.bottom();
    }
    const QSizeF size = drawnSize(label);
    // The 50 units are free space above the text, and half the height turns the top edge into the
    // centre that a placed label needs. At zoom 1 with the baseline at 600 and a label 24 high,
    // the top is at 650 and the centre at 662.
    const QPointF centre(g.center().x(), baseline + 50.0 * a + size.height() / 2.0);
    if (rectsIntersect(rectCenteredAt(centre, size), v))
        overlay.labels.append(PreviewPlacedLabel{label, state.text, centre, 0.0});
    return overlay;
}

PreviewOverlayGeometry D3D11PreviewWidget::noticeOverlay()
{
    PreviewOverlayGeometry overlay;
    if (!m_notice.visible || !overlayGuideShown())
        return overlay;
    const QRectF g = guideRect();
    const QRectF v = overlayViewRect();
    if (g.isEmpty() || v.isEmpty())
        return overlay;
    const double a = std::max(m_zoom, 0.05);
    // Running top edge of the next label. An unusable title leaves it unchanged, so the message
    // then takes the title's place.
    double y = g.bottom() + 72.0 * a;

    const PreviewLabelTexture title =
        labelTexture(m_notice.title, kNoticeTitlePixels, Qt::transparent, kLightText, Qt::transparent, false, a);
    if (labelUsable(title)) {
        const QSizeF size = drawnSize(title);
        const QPointF centre(g.center().x(), y + size.height() / 2.0);
        const QRectF rect = rectCenteredAt(centre, size);
        if (rectsIntersect(rect, v))
            overlay.labels.append(PreviewPlacedLabel{title, m_notice.title, centre, 0.0});
        // Moves on even when the title is outside the view, so the message keeps its place
        // relative to the guide. At zoom 1 with the guide's bottom at 600, a title 40 high spans
        // 672 to 712 and the message starts at 720.
        y = rect.bottom() + 8.0 * a;
    }

    const PreviewLabelTexture message =
        labelTexture(m_notice.message, kNoticeMessagePixels, kNoticeBox, kNoticeText, kNoticeBox, true, a);
    if (labelUsable(message)) {
        const QSizeF size = drawnSize(message);
        const QPointF centre(g.center().x(), y + size.height() / 2.0);
        if (rectsIntersect(rectCenteredAt(centre, size), v))
            overlay.labels.append(PreviewPlacedLabel{message, m_notice.message, centre, 0.0});
    }
    return overlay;
}

void D3D11PreviewWidget::renderGuideImageDimensionsD3D()
{
    if (!m_device || !m_context)
        return;
    drawOverlayGeometry(guideImageDimensionsOverlay());
}

void D3D11PreviewWidget::renderFinalResolutionLabelD3D()
{
    if (!m_device || !m_context)
        return;
    drawOverlayGeometry(finalResolutionLabelOverlay());
}

// Building is kept apart from drawing because viewContentRect() also calls noticeOverlay(), just
// to measure its labels.
void D3D11PreviewWidget::renderNoticeD3D()
{
    if (!m_device || !m_context)
        return;
    drawOverlayGeometry(noticeOverlay());
}
