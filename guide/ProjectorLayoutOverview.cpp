#include "guide/ProjectorLayoutOverview.h"

#include "guide/GuideRenderer.h"
#include "guide/GuideSettings.h"
#include "guide/ProjectorLayout.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QColor kBackground(60, 60, 60);
const QColor kOutlineGreen(0, 255, 0, 125);
const QColor kGlyphBody(30, 210, 75, 120);
const QColor kGlyphPen(8, 75, 25, 118);
const QColor kLensRing(15, 28, 32, 125);
const QColor kLens(125, 225, 255, 125);
const QColor kDimensionGrey(150, 150, 150);

QPen plainPen(const QColor &color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

qint64 projectorsInGrid(const GuideSettings &settings)
{
    return static_cast<qint64>(std::max(settings.projector_count, 1))
        * std::max(settings.projector_count_y, 1);
}

void drawProjectorGlyph(QPainter &painter, const QPointF &anchor, double scale,
                        bool verticalProjection)
{
    const QRectF r = projectorIconRect(anchor, scale, verticalProjection);
    const double shortSide = std::min(r.width(), r.height());
    const double corner = std::max(shortSide * 0.16, 1.0);
    painter.drawRoundedRect(r, corner, corner);

    const double lens = std::max(shortSide * 0.24, 1.5);
    painter.setBrush(kLensRing);
    painter.drawEllipse(anchor, 1.35 * lens, 1.35 * lens);
    painter.setBrush(kLens);
    painter.drawEllipse(anchor, lens, lens);

    painter.setPen(plainPen(kGlyphPen, std::max(scale * 0.75, 0.75)));
    const double w = r.width();
    const double h = r.height();
    if (r.height() > r.width()) {
        painter.drawLine(QPointF(r.left() + 0.22 * w, r.top() + 0.18 * h),
                         QPointF(r.right() - 0.22 * w, r.top() + 0.18 * h));
        painter.drawLine(QPointF(r.left() + 0.22 * w, r.bottom() - 0.18 * h),
                         QPointF(r.right() - 0.22 * w, r.bottom() - 0.18 * h));
    } else {
        painter.drawLine(QPointF(r.left() + 0.18 * w, r.top() + 0.22 * h),
                         QPointF(r.left() + 0.18 * w, r.bottom() - 0.22 * h));
        painter.drawLine(QPointF(r.right() - 0.18 * w, r.top() + 0.22 * h),
                         QPointF(r.right() - 0.18 * w, r.bottom() - 0.22 * h));
    }
}

} // namespace

double projectorInfoTextOffset(const GuideSettings &settings, double zoom)
{
    if (!settings.display_projector_info)
        return 0.0;
    return projectorsInGrid(settings) < 2 ? 30.0 * zoom + 30.0 : 60.0 * zoom + 30.0;
}

void drawArrowLine(QPainter &painter, QPointF start, QPointF end, double scale)
{
    painter.drawLine(start, end);
    const double a = std::atan2(end.y() - start.y(), end.x() - start.x());
    const double length = std::max(12.0 * scale, 6.0);
    constexpr double kHalfAngle = std::numbers::pi / 6.0;
    const QPolygonF head{
        end,
        end - length * QPointF(std::cos(a - kHalfAngle), std::sin(a - kHalfAngle)),
        end - length * QPointF(std::cos(a + kHalfAngle), std::sin(a + kHalfAngle)),
    };
    const QBrush previous = painter.brush();
    painter.setBrush(painter.pen().color());
    painter.drawPolygon(head, Qt::OddEvenFill);
    painter.setBrush(previous);
}

void drawDimensionLine(QPainter &painter, QPointF from, QPointF to, const QString &text,
                       double scale)
{
    painter.save();
    painter.setOpacity(1.0);
    painter.setPen(plainPen(painter.pen().color(), std::max(2.0 * scale, 1.0)));
    const QPointF d = to - from;
    drawArrowLine(painter, from + 0.46 * d, from, scale);
    drawArrowLine(painter, from + 0.54 * d, to, scale);
    const QPointF middle = from + 0.5 * d;
    painter.setFont(guideFont(16, 700));
    painter.drawText(QRectF(middle.x() - 30.0, middle.y() - 30.0, 60.0, 60.0), Qt::AlignCenter,
                     text);
    painter.restore();
}

void drawProjectorLayout(QPainter &painter, const ProjectorLayout &layout, double scale,
                         bool verticalProjection)
{
    const QPen outline = plainPen(kOutlineGreen, projectorIconPenWidth(scale));
    painter.setPen(outline);
    for (qsizetype i = 0; i < layout.rects.size(); ++i) {
        const QRectF &rect = layout.rects.at(i);
        painter.setOpacity(0.7);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        // Each overlapping pair is filled once, so deeper overlaps show denser.
        for (qsizetype j = 0; j < i; ++j) {
            const QRectF overlap = rect.intersected(layout.rects.at(j));
            if (overlap.width() > 0.0 && overlap.height() > 0.0) {
                painter.setOpacity(0.4);
                painter.fillRect(overlap, kOutlineGreen);
            }
        }
    }
    painter.setOpacity(0.4);
    for (const ProjectorRingSeam &seam : layout.ringSeams) {
        for (const QRectF &part : {seam.atEnd, seam.atStart}) {
            if (part.width() > 0.0 && part.height() > 0.0)
                painter.fillRect(part, kOutlineGreen);
        }
    }

    painter.setOpacity(0.7);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    for (const QRectF &wrap : layout.ringWraps)
        painter.drawRect(wrap);
    const qsizetype projectors = std::min(layout.rects.size(), layout.glyphAnchors.size());
    for (qsizetype i = 0; i < projectors; ++i) {
        const QRectF &rect = layout.rects.at(i);
        const QPointF &anchor = layout.glyphAnchors.at(i);
        for (const QPointF &corner :
             {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()})
            painter.drawLine(anchor, corner);
    }

    painter.setOpacity(1.0);
    const QPen glyphPen = plainPen(kGlyphPen, std::max(scale, 1.0));
    for (const QPointF &anchor : layout.glyphAnchors) {
        painter.setPen(glyphPen);
        painter.setBrush(kGlyphBody);
        drawProjectorGlyph(painter, anchor, scale, verticalProjection);
    }
}

QImage renderProjectorLayoutOverview(const GuideSettings &settings, const QImage &guideImage,
                                     QSize size)
{
    const int width = std::clamp(size.width(), kMinOverviewSide, kMaxOverviewSide);
    const int height = std::clamp(size.height(), kMinOverviewSide, kMaxOverviewSide);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    if (guideImage.isNull())
        return image;

    const QImage guide = settings.rotate ? rotateGuideImage(guideImage) : guideImage;
    const double gw = guide.width();
    const double gh = guide.height();
    const double W = width;
    const double H = height;
    const double zoom = settings.zoom;
    // Margins and texts keep a readable size at tiny zooms; the guide itself
    // follows the zoom all the way down.
    const double z = std::max(zoom, 0.1);

    const int columns = std::max(settings.projector_count, 1);
    const int rows = std::max(settings.projector_count_y, 1);
    const bool info = settings.display_projector_info;
    const bool realPixel = settings.projector_real_pixel;
    const bool multi = settings.projector_auto_placement && info
        && settings.projector_scale > 1.0 && projectorsInGrid(settings) != 1;

    const double top = info ? z * 120.0 : z * 80.0;
    const double th = std::max(std::min(z, 1.5) * 42.0, 36.0);
    const double bottom = (realPixel ? 170.0 : 70.0) * z + (multi ? 70.0 * z : 0.0) + th;
    const double aw = std::max(W - (realPixel ? 120.0 * z : 24.0) - 24.0, 80.0);
    const double f = (info || realPixel) ? projectorLayoutHeightFactor(settings) : 1.0;
    const double ah = std::max(H - (top + th + 30.0 * z) - bottom, 80.0);

    const double k = std::min(ah / std::max(f * gh, 1.0), aw / std::max(gw, 1.0)) * zoom;
    const double dw = k * gw;
    const double dh = k * gh;
    const double x0 = (W - dw) / 2.0 + settings.viewport_offset_x;
    const double y0 = (H - dh) / 2.0 + settings.viewport_offset_y;
    const QRectF guideBox(x0, y0, dw, dh);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(guideBox, guide);

    const QSizeF projector = normalizedProjectorSize(settings, QSizeF(gw, gh));
    const ProjectorLayout layout = computeProjectorLayout(guideBox, projector.width(),
                                                          projector.height(), columns, rows,
                                                          settings.projector_floor,
                                                          settings.projector_closed_ring,
                                                          projectorLayoutShift(settings));
    QRectF reference = layout.referenceRect;

    if (info) {
        painter.save();
        drawProjectorLayout(painter, layout, zoom, settings.projector_vertical_projection);
        painter.restore();
        if (layout.hasBounds)
            reference = layout.bounds;
    }

    double extra = 0.0;
    if (realPixel) {
        extra = 100.0;
        const QSize effective = effectiveGuideResolution(settings, QSizeF(gw, gh));
        painter.save();
        painter.setPen(kDimensionGrey);
        const double yd = reference.bottom() + 50.0 * zoom;
        drawDimensionLine(painter, QPointF(x0, yd), QPointF(x0 + dw, yd),
                          QStringLiteral("%1px").arg(effective.width()), zoom);
        const double xd = x0 + dw + 100.0 * zoom;
        drawDimensionLine(painter, QPointF(xd, y0), QPointF(xd, y0 + dh),
                          QStringLiteral("%1px").arg(effective.height()), zoom);
        painter.restore();
    }

    const double tw = std::min(std::max(560.0 * z, dw), W - 24.0);
    const double tx = x0 + dw / 2.0 - tw / 2.0;
    auto drawTextLine = [&](double y, const QString &text) {
        const double lowest = H - th - 4.0;
        y = y > lowest ? lowest : std::max(y, 4.0);
        painter.drawText(QRectF(tx, y, tw, th), Qt::AlignCenter, text);
    };

    painter.save();
    painter.setPen(Qt::white);
    if (settings.display_explain && !settings.explain.trimmed().isEmpty()) {
        const double above = info ? reference.top() - projectorInfoTextOffset(settings, z) : y0;
        painter.setFont(guideFont(30, 400));
        drawTextLine(above - th - 8.0 * z, settings.explain);
    }
    const double ys = reference.bottom() + (extra + 50.0) * zoom;
    if (settings.display_final_resolution_info) {
        painter.setFont(guideFont(20, 400));
        drawTextLine(ys - th / 2.0, QStringLiteral("%1x%2px (%3x%4mm)")
                                        .arg(settings.pixel_width)
                                        .arg(settings.pixel_height)
                                        .arg(settings.real_width)
                                        .arg(settings.real_height));
    }
    if (multi) {
        painter.setPen(QColor(255, 0, 0));
        painter.setFont(guideFont(20, 400));
        drawTextLine(ys + 40.0 * zoom,
                     QStringLiteral("* 프로젝터 설치 시 중첩 부분 확인 필요"));
    }
    painter.restore();
    painter.end();
    return image;
}
