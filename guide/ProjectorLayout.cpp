#include "guide/ProjectorLayout.h"

#include "guide/ArcThrow.h"
#include "guide/GuideSettings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

int atLeastOne(int count)
{
    return std::max(count, 1);
}

qint64 projectorGridSize(const GuideSettings &settings)
{
    return static_cast<qint64>(atLeastOne(settings.projector_count))
        * atLeastOne(settings.projector_count_y);
}

// Width over height of one projector image; a non-positive divisor gives 1.
double projectorAspect(const GuideSettings &settings)
{
    const int w = settings.projector_vertical_projection ? settings.projector_height
                                                         : settings.projector_width;
    const int h = settings.projector_vertical_projection ? settings.projector_width
                                                         : settings.projector_height;
    if (h <= 0)
        return 1.0;
    return static_cast<double>(w) / h;
}

std::pair<double, double> axisRange(const QRectF &rect, bool horizontal)
{
    const QRectF r = rect.normalized();
    return horizontal ? std::pair(r.left(), r.right()) : std::pair(r.top(), r.bottom());
}

// The effective resolution counts pixels in fours, but never rounds a covered
// dimension down to nothing.
int roundDownToMultipleOf4(double pixels)
{
    if (!(pixels > 0.0))
        return 0;
    constexpr int kLargest = INT_MAX - 3;  // the largest multiple of 4 an int holds
    if (pixels >= kLargest)
        return kLargest;
    const int n = static_cast<int>(std::lround(pixels));
    if (n <= 0)
        return 0;
    if (n % 4 == 0)
        return n;
    return std::max(n - n % 4, 4);
}

// The angle the guide's width spans round a curved wall, radians; 0 for a flat guide.
double arcAngle(const GuideSettings &settings)
{
    if (settings.projector_closed_ring)
        return 2.0 * std::numbers::pi;
    const double degrees = settings.projector_arc_angle;
    return degrees > 0.0 && degrees <= 360.0 ? degrees * std::numbers::pi / 180.0 : 0.0;
}

// A curved wall's radius: the guide's width is its arc.
double arcRadius(const GuideSettings &settings)
{
    return std::max(settings.real_width, 1) / arcAngle(settings);
}

// The half angle of an image `width` along the arc, at most half the ring.
double arcHalfAngle(double radius, double width)
{
    return std::clamp(width / (2.0 * radius), 0.0, std::numbers::pi);
}

} // namespace

ProjectorLayout computeProjectorLayout(const QRectF &target, double projectorWidth,
                                       double projectorHeight, int columns, int rows,
                                       bool floorProjection, bool closedRing, double shift)
{
    ProjectorLayout layout;
    const QRectF t = target.normalized();
    if (t.isEmpty())
        return layout;

    const int c = atLeastOne(columns);
    const int r = atLeastOne(rows);
    const double w = t.width() * std::max(projectorWidth, 0.0);
    const double h = t.height() * std::max(projectorHeight, 0.0);
    layout.referenceRect = QRectF(t.left(), t.top() - (h - t.height()) / 2.0, w, h).normalized();
    if (static_cast<qint64>(c) * r > kMaxLayoutProjectors)
        return layout;

    const double ox = c <= 1 ? 0.0 : closedRing ? w - t.width() / c : (c * w - t.width()) / (c - 1);
    // A ring turned by whole columns is the same ring: only the rest moves its images, so
    // they keep their order and the last still meets the first across the ends.
    if (closedRing && std::isfinite(shift)) {
        const double pitch = 1.0 / c;
        shift -= pitch * std::round(shift / pitch);
    }
    const double dx = std::isfinite(shift) ? shift * t.width() : 0.0;
    const double oy = r > 1 ? (r * h - t.height()) / (r - 1) : 0.0;
    layout.rects.reserve(c * r);
    layout.glyphAnchors.reserve(c * r);
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    for (int i = 0; i < r; ++i) {
        const double y = r > 1 ? t.top() + i * (h - oy) : t.top() - (h - t.height()) / 2.0;
        for (int j = 0; j < c; ++j) {
            const double x = dx
                + (c <= 1       ? t.left() + (t.width() - w) / 2.0
                   : closedRing ? t.left() + (j + 0.5) * (w - ox) - w / 2.0
                                : t.left() + j * (w - ox));
            const QRectF rect(x, y, w, h);
            layout.rects.append(rect);
            layout.glyphAnchors.append(floorProjection ? rect.center()
                                                       : QPointF(rect.center().x(), rect.top()));
            // United by edges: QRectF::united would drop zero-sized projectors.
            if (!layout.hasBounds) {
                left = rect.left();
                top = rect.top();
                right = rect.right();
                bottom = rect.bottom();
                layout.hasBounds = true;
            } else {
                left = std::min(left, rect.left());
                top = std::min(top, rect.top());
                right = std::max(right, rect.right());
                bottom = std::max(bottom, rect.bottom());
            }
        }
    }
    layout.bounds = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
    if (closedRing && c > 1) {
        for (int i = 0; i < r; ++i) {
            const QRectF &first = layout.rects.at(i * c);
            const QRectF band = layout.rects.at(i * c + c - 1) & first.translated(t.width(), 0.0);
            if (band.width() <= 0.0 || band.height() <= 0.0)
                continue;
            const QRectF inside(t.left(), band.top(), t.width(), band.height());
            layout.ringSeams.append({band.width(), band & inside, band.translated(-t.width(), 0.0) & inside, i});
        }
        for (const QRectF &rect : std::as_const(layout.rects)) {
            const QRectF inside(t.left(), rect.top(), t.width(), rect.height());
            for (const double by : {-t.width(), t.width()}) {
                const QRectF wrap = rect.translated(by, 0.0) & inside;
                if (wrap.width() > 0.0 && wrap.height() > 0.0)
                    layout.ringWraps.append(wrap);
            }
        }
    }
    return layout;
}

QSizeF normalizedProjectorSize(const GuideSettings &settings, const QSizeF &guideSize)
{
    const double ga = std::max(guideSize.width(), 1.0) / std::max(guideSize.height(), 1.0);
    const double pa = std::max(projectorAspect(settings), 0.0001);
    if (settings.projector_auto_placement) {
        const int columns = atLeastOne(settings.projector_count);
        const int rows = atLeastOne(settings.projector_count_y);
        // Tall enough for the rows to cover the guide's height and for the
        // columns to cover its width.
        double h = std::max(1.0 / rows, ga / std::max(columns * pa, 0.0001))
            * std::max(settings.projector_scale, 0.0001);
        h = std::max(h, 0.0);
        const double w = h * pa / std::max(ga, 0.0001);
        return QSizeF(w, h);
    }
    const double imageWidth = projectorImageWidth(settings);
    const double w = imageWidth / std::max(settings.real_width, 1);
    const double h = imageWidth / pa / std::max(settings.real_height, 1);
    return QSizeF(w, h);
}

double projectorImageWidth(const GuideSettings &settings)
{
    const double distance = std::max(settings.projector_throw_distance, 1.0);
    const double ratio = std::max(settings.projector_throw_ratio, 0.0001);
    if (arcAngle(settings) <= 0.0)
        return distance / ratio;
    const double radius = arcRadius(settings);
    return 2.0 * radius * arcHalfAngleForThrow(radius, distance, ratio, settings.projector_arc_outside);
}

double throwDistanceForImageWidth(const GuideSettings &settings, double width, double ratio)
{
    if (arcAngle(settings) <= 0.0)
        return width * ratio;
    const double radius = arcRadius(settings);
    return arcThrowDistance(radius, arcHalfAngle(radius, width), ratio, settings.projector_arc_outside);
}

double throwRatioForImageWidth(const GuideSettings &settings, double width, double distance)
{
    if (arcAngle(settings) <= 0.0)
        return std::max(distance, 1.0) / std::max(width, 1.0);
    const double radius = arcRadius(settings);
    const double a = arcHalfAngle(radius, width);
    const double sagitta = radius * (1.0 - std::cos(a));
    const double chord = std::max(2.0 * radius * std::sin(a), 0.001);
    if (!settings.projector_arc_outside)
        return (distance - sagitta) / chord;
    // From outside the chord lies beyond the arc's middle. Where the wall's curve would hide
    // the images' edges, the ratio whose edges graze the wall lights the most of it.
    const double ratio = (distance + sagitta) / chord;
    return outsideWidestHalfAngle(ratio) >= a ? ratio : outsideGrazingRatio(radius, distance);
}

double projectorLayoutShift(const GuideSettings &settings)
{
    const double angle = arcAngle(settings);
    const double offset = settings.projector_rotation_offset;
    if (angle <= 0.0 || !std::isfinite(offset))
        return 0.0;
    return offset * std::numbers::pi / 180.0 / angle;
}

QSize effectiveGuideResolution(const GuideSettings &settings, const QSizeF &guideSize)
{
    const int c = atLeastOne(settings.projector_count);
    const int r = atLeastOne(settings.projector_count_y);
    const QSizeF size = normalizedProjectorSize(settings, guideSize);
    // A ring turned keeps its distinct pixels; a partial wall's turned images run off it.
    const ProjectorLayout layout = computeProjectorLayout(
        QRectF(0.0, 0.0, 1.0, 1.0), size.width(), size.height(), c, r, settings.projector_floor,
        settings.projector_closed_ring, settings.projector_closed_ring ? 0.0 : projectorLayoutShift(settings));
    const QRectF one = layout.rects.isEmpty() ? layout.referenceRect : layout.rects.first();

    const bool vertical = settings.projector_vertical_projection;
    const int pxW = vertical ? settings.projector_height : settings.projector_width;
    const int pxH = vertical ? settings.projector_width : settings.projector_height;

    auto pixels = [&](int px, double extent, bool horizontal) {
        const double distinct = std::max(maxProjectorCoverage(layout, c, r, horizontal)
                                             - maxProjectorOverlap(layout, c, r, horizontal),
                                         0.0);
        return roundDownToMultipleOf4(std::max(px, 1) * distinct / std::max(extent, 0.0001));
    };
    return QSize(pixels(pxW, one.width(), true), pixels(pxH, one.height(), false));
}

double unitClampedExtent(const QRectF &rect, bool horizontal)
{
    const auto [start, end] = axisRange(rect, horizontal);
    return std::max(std::clamp(end, 0.0, 1.0) - std::clamp(start, 0.0, 1.0), 0.0);
}

double unitOverlapLength(const QList<QRectF> &rects, bool horizontal)
{
    std::vector<std::pair<double, int>> events;
    events.reserve(static_cast<size_t>(rects.size()) * 2);
    for (const QRectF &rect : rects) {
        auto [start, end] = axisRange(rect, horizontal);
        start = std::clamp(start, 0.0, 1.0);
        end = std::clamp(end, 0.0, 1.0);
        if (start < end) {
            events.emplace_back(start, 1);
            events.emplace_back(end, -1);
        }
    }
    if (events.empty())
        return 0.0;
    std::sort(events.begin(), events.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });

    double total = 0.0;
    int count = 0;
    double previous = events.front().first;
    for (size_t i = 0; i < events.size();) {
        const double position = events[i].first;
        if (previous < position && count > 1)
            total += position - previous;
        for (; i < events.size() && events[i].first == position; ++i)
            count += events[i].second;
        previous = position;
    }
    return total;
}

double maxProjectorOverlap(const ProjectorLayout &layout, int columns, int rows, bool horizontal)
{
    const int c = atLeastOne(columns);
    const int r = atLeastOne(rows);
    double result = 0.0;
    if (layout.rects.size() < static_cast<qint64>(c) * r) {
        result = unitOverlapLength(layout.rects, horizontal);
    } else if (horizontal) {
        if (c > 1) {
            for (int i = 0; i < r; ++i)
                result = std::max(result, unitOverlapLength(layout.rects.mid(i * c, c), true));
        }
    } else if (r > 1) {
        for (int j = 0; j < c; ++j) {
            QList<QRectF> column;
            column.reserve(r);
            for (int i = 0; i < r; ++i)
                column.append(layout.rects.at(i * c + j));
            result = std::max(result, unitOverlapLength(column, false));
        }
    }
    return std::clamp(result, 0.0, 1.0);
}

double maxProjectorCoverage(const ProjectorLayout &layout, int columns, int rows, bool horizontal)
{
    if (layout.rects.isEmpty())
        return 0.0;
    const int c = atLeastOne(columns);
    const int r = atLeastOne(rows);
    const qsizetype n = layout.rects.size();
    // A line is a row (horizontal) or a column; a rectangle counts only when it
    // also reaches into the unit interval across the line.
    const int lines = horizontal ? r : c;
    const int perLine = horizontal ? c : r;
    double best = 0.0;
    for (int line = 0; line < lines; ++line) {
        double sum = 0.0;
        for (int k = 0; k < perLine; ++k) {
            const qint64 index = horizontal ? static_cast<qint64>(line) * c + k
                                            : static_cast<qint64>(k) * c + line;
            if (index >= n)
                continue;
            const QRectF &rect = layout.rects.at(index);
            if (unitClampedExtent(rect, !horizontal) > 0.0)
                sum += unitClampedExtent(rect, horizontal);
        }
        best = std::max(best, sum);
    }
    return best;
}

double projectorInfoTopMargin(const GuideSettings &settings)
{
    double margin = 8.0;
    if (settings.display_projector_info)
        margin = 38.0 + (projectorGridSize(settings) < 2 ? 30.0 : 60.0);
    if (!settings.explain.trimmed().isEmpty())
        margin += 52.0;
    return margin;
}

double projectorInfoBottomMargin(const GuideSettings &settings)
{
    const bool overlapNote = settings.projector_auto_placement && settings.display_projector_info
        && settings.projector_scale > 1.0 && projectorGridSize(settings) != 1;
    return overlapNote ? 176.0 : 124.0;
}

double projectorLayoutHeightFactor(const GuideSettings &settings)
{
    if (!settings.display_projector_info)
        return 1.0;
    if (settings.projector_auto_placement) {
        QSizeF rendered(std::max(settings.pixel_width, 4), std::max(settings.pixel_height, 4));
        if (settings.rotate)
            rendered.transpose();
        return std::max(normalizedProjectorSize(settings, rendered).height(), 1.0);
    }
    if (atLeastOne(settings.projector_count_y) >= 2)
        return 1.0;
    const double imageHeight = projectorImageWidth(settings) / std::max(projectorAspect(settings), 0.0001);
    return std::max(imageHeight / std::max(settings.real_height, 1), 1.0);
}

QRectF projectorIconRect(const QPointF &center, double scale, bool verticalProjection)
{
    const double s = std::max(scale * 7.0, 4.0);
    QSizeF size(s * 2.6, s * 1.5);
    if (verticalProjection)
        size.transpose();
    return QRectF(center.x() - size.width() / 2.0, center.y() - size.height() / 2.0,
                  size.width(), size.height());
}

double projectorIconPenWidth(double scale)
{
    return std::max(scale * 2.5, 1.0);
}

double GuideSettings::projectorInfoTopMargin() const
{
    return ::projectorInfoTopMargin(*this);
}

double GuideSettings::projectorInfoBottomMargin() const
{
    return ::projectorInfoBottomMargin(*this);
}

double GuideSettings::projectorLayoutHeightFactor() const
{
    return ::projectorLayoutHeightFactor(*this);
}
