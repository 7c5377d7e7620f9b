#include "lidar/CombinedScanFrame.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

const QColor kDefaultPointColour(53, 186, 255, 255);
const QColor kMaskedPointColour(105, 110, 115, 150);

struct SensorPlacement {
    double minimumRange = 0.05;
    double maximumRange = 12.0;
    int minimumQuality = 1;
    double translateX = 0.0;
    double translateY = 0.0;
    double rotationDeg = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    bool flipX = false;
    bool flipY = false;
    QColor colour = kDefaultPointColour;
    double pointSize = 3.0;
    bool showPoints = true;
    bool showLines = false;
};

SensorPlacement readPlacement(const QJsonObject &s)
{
    SensorPlacement p;
    p.minimumRange = s.value(QLatin1String("minimum_range_m")).toDouble(0.05);
    p.maximumRange = s.value(QLatin1String("maximum_range_m")).toDouble(12.0);
    p.minimumQuality = s.value(QLatin1String("minimum_quality")).toInt(1);
    p.translateX = s.value(QLatin1String("translate_x_m")).toDouble(0.0);
    p.translateY = s.value(QLatin1String("translate_y_m")).toDouble(0.0);
    p.rotationDeg = s.value(QLatin1String("rotation_deg")).toDouble(0.0);
    const double scale = s.value(QLatin1String("scale")).toDouble(1.0);
    p.scaleX = s.value(QLatin1String("scale_x")).toDouble(scale);
    p.scaleY = s.value(QLatin1String("scale_y")).toDouble(scale);
    p.flipX = s.value(QLatin1String("flip_x")).toBool(false);
    p.flipY = s.value(QLatin1String("flip_y")).toBool(false);
    const QColor colour = QColor::fromString(s.value(QLatin1String("point_color")).toString(QStringLiteral("#ff35baff")));
    p.colour = colour.isValid() ? colour : kDefaultPointColour;
    p.pointSize = std::clamp(s.value(QLatin1String("point_size_px")).toDouble(3.0), 1.0, 50.0);
    p.showPoints = s.value(QLatin1String("show_points")).toBool(true);
    p.showLines = s.value(QLatin1String("show_lines")).toBool(false);
    return p;
}

// Largest distance between a mask's curves and the polygon its points are tested against.
constexpr double kMaskFlatteningTolerance = 1e-4; // metres
constexpr int kMaxSegmentsPerCurve = 1024;

void appendCubic(QList<QPointF> &polygon, const QPointF &p0, const QPointF &p1, const QPointF &p2,
                 const QPointF &p3)
{
    // A cubic whose controls sit on its ends is the straight segment itself.
    if (p1 == p0 && p2 == p3) {
        polygon.append(p3);
        return;
    }
    // Segments for the tolerance from the second differences of the controls.
    const QPointF d1 = p0 - 2 * p1 + p2;
    const QPointF d2 = p1 - 2 * p2 + p3;
    const double m = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
    const double wanted = std::ceil(std::sqrt(0.75 * m / kMaskFlatteningTolerance));
    const int n = std::isfinite(wanted) ? std::clamp(int(wanted), 1, kMaxSegmentsPerCurve) : kMaxSegmentsPerCurve;
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n;
        const double u = 1.0 - t;
        polygon.append(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
    }
}

// A mask's outline as a polygon tested with the even-odd rule. Edges are sorted into
// horizontal bands, so a point meets only the few edges that cross its height.
class MaskRegion {
public:
    MaskRegion(const QList<CurveMaskPoint> &pts, bool inverse) : inverse(inverse)
    {
        QList<QPointF> polygon;
        polygon.append(pts.first().anchor);
        for (qsizetype i = 1; i < pts.size(); ++i)
            appendCubic(polygon, pts[i - 1].anchor, pts[i - 1].outHandle, pts[i].inHandle, pts[i].anchor);
        appendCubic(polygon, pts.last().anchor, pts.last().outHandle, pts.first().inHandle, pts.first().anchor);

        bounds = QPolygonF(polygon).boundingRect();
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
            const QPointF &a = polygon[i];
            const QPointF &b = polygon[i + 1];
            if (a.y() != b.y())
                edges.push_back(a.y() < b.y() ? Edge{a, b} : Edge{b, a});
        }
        bands = std::clamp(int(std::sqrt(double(edges.size()))) * 2, 1, 512);
        bandHeight = bounds.height() / bands;
        bandEdges.resize(std::size_t(bands));
        for (std::size_t e = 0; e < edges.size(); ++e) {
            const int first = band(edges[e].low.y());
            const int last = band(edges[e].high.y());
            for (int k = first; k <= last; ++k)
                bandEdges[std::size_t(k)].push_back(int(e));
        }
    }

    // True when the mask hides the point: inside a normal mask, outside an inverse one.
    bool hides(const QPointF &p) const { return contains(p) != inverse; }

private:
    struct Edge {
        QPointF low;  // smaller y
        QPointF high; // larger y
    };

    int band(double y) const
    {
        if (!(bandHeight > 0.0))
            return 0;
        return std::clamp(int((y - bounds.top()) / bandHeight), 0, bands - 1);
    }

    bool contains(const QPointF &p) const
    {
        if (p.x() < bounds.left() || p.x() > bounds.right() || p.y() < bounds.top() || p.y() > bounds.bottom())
            return false;
        bool inside = false;
        for (const int e : bandEdges[std::size_t(band(p.y()))]) {
            const Edge &edge = edges[std::size_t(e)];
            if (p.y() < edge.low.y() || p.y() >= edge.high.y())
                continue;
            const double t = (p.y() - edge.low.y()) / (edge.high.y() - edge.low.y());
            if (edge.low.x() + t * (edge.high.x() - edge.low.x()) > p.x())
                inside = !inside;
        }
        return inside;
    }

    bool inverse = false;
    QRectF bounds;
    std::vector<Edge> edges;
    int bands = 1;
    double bandHeight = 0.0;
    std::vector<std::vector<int>> bandEdges;
};

QList<MaskRegion> buildMaskRegions(const QList<LidarCurveObject> &curves)
{
    QList<MaskRegion> masks;
    for (const LidarCurveObject &curve : curves) {
        if (curve.visible && curve.closed && curve.points.size() >= 3)
            masks.append(MaskRegion(curve.points, curve.inverse));
    }
    return masks;
}

// The first mask that hides the point decides.
bool hiddenByMask(const QList<MaskRegion> &masks, const QPointF &point)
{
    for (const MaskRegion &mask : masks) {
        if (mask.hides(point))
            return true;
    }
    return false;
}

const QPolygonF &unitSquare()
{
    static const QPolygonF square({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
    return square;
}

} // namespace

bool regionUnitSquareTransforms(const QList<QPointF> &region, QTransform *toUnit, QTransform *fromUnit)
{
    if (region.size() != 4)
        return false;
    const QPolygonF quad(region);
    QTransform forward;
    QTransform back;
    if (!QTransform::quadToQuad(quad, unitSquare(), forward) || !QTransform::quadToQuad(unitSquare(), quad, back))
        return false;
    if (toUnit)
        *toUnit = forward;
    if (fromUnit)
        *fromUnit = back;
    return true;
}

bool projectPoint(const QTransform &t, const QPointF &p, QPointF *out)
{
    const double x = t.m11() * p.x() + t.m21() * p.y() + t.m31();
    const double y = t.m12() * p.x() + t.m22() * p.y() + t.m32();
    const double w = t.m13() * p.x() + t.m23() * p.y() + t.m33();
    if (w == 0.0 || !std::isfinite(w))
        return false;
    *out = QPointF(x / w, y / w);
    return std::isfinite(out->x()) && std::isfinite(out->y());
}

QPointF pinWarpUnitPoint(const QPointF &unit, const QList<QPointF> &pins, int columns, int rows)
{
    if (columns < 2 || rows < 2 || pins.size() != qsizetype(columns) * rows)
        return unit;
    const double u = std::clamp(unit.x(), 0.0, 1.0);
    const double v = std::clamp(unit.y(), 0.0, 1.0);
    const double gx = (columns - 1) * u;
    const int ix = std::min(int(gx), columns - 2);
    const double fx = gx - ix;
    const double gy = (rows - 1) * v;
    const int iy = std::min(int(gy), rows - 2);
    const double fy = gy - iy;
    const auto pin = [&](int c, int r) { return pins[qsizetype(r) * columns + c]; };
    const QPointF top = (1.0 - fx) * pin(ix, iy) + fx * pin(ix + 1, iy);
    const QPointF bottom = (1.0 - fx) * pin(ix, iy + 1) + fx * pin(ix + 1, iy + 1);
    return (1.0 - fy) * top + fy * bottom;
}

QList<QPointF> regularPinGrid(int columns, int rows)
{
    QList<QPointF> pins;
    if (columns < 2 || rows < 2)
        return pins;
    pins.reserve(qsizetype(columns) * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            pins.append(QPointF(double(c) / (columns - 1), double(r) / (rows - 1)));
    return pins;
}

QString sensorOverlayLabel(const QString &name, const QJsonObject &settings)
{
    const bool serial = settings.value(QLatin1String("connection_type")).toString(QStringLiteral("tcp"))
                        == QLatin1String("serial");
    // A serial sensor without a port is labelled with its name alone: "COM3" names no port here.
    const QString suffix = serial ? settings.value(QLatin1String("serial_port")).toString()
                                  : settings.value(QLatin1String("host")).toString(QStringLiteral("192.168.11.2"));
    return suffix.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, suffix);
}

CombinedResult buildCombinedFrame(CombinedFrameInput input)
{
    CombinedResult result;
    const QList<MaskRegion> masks = buildMaskRegions(input.curves);

    QTransform toUnit;
    QTransform fromUnit;
    const bool regionUsable = input.hasRegion && regionUnitSquareTransforms(input.region, &toUnit, &fromUnit);
    const bool warp = input.pinWarpEnabled;

    qsizetype total = 0;
    for (const SensorSnapshot &sensor : input.sensors)
        total += sensor.visible ? sensor.points.size() : 0;
    result.displayPoints.reserve(total);
    result.qualities.reserve(total);
    result.colours.reserve(total);
    result.sizes.reserve(total);
    result.detectionPoints.reserve(total);

    for (const SensorSnapshot &sensor : input.sensors) {
        if (!sensor.visible)
            continue;
        const SensorPlacement p = readPlacement(sensor.settings);
        const QPointF position(p.translateX, p.translateY);

        LidarSensorOverlay overlay;
        overlay.id = sensor.id;
        overlay.position = position;
        overlay.label = sensorOverlayLabel(sensor.name, sensor.settings);
        overlay.colour = p.colour;
        overlay.selected = sensor.selected;
        overlay.rotationDeg = p.rotationDeg;
        overlay.flipX = p.flipX;
        overlay.flipY = p.flipY;
        result.overlays.append(overlay);

        const double a = p.rotationDeg * std::numbers::pi / 180.0;
        const double cosA = std::cos(a);
        const double sinA = std::sin(a);
        const double sx = p.scaleX * (p.flipX ? -1.0 : 1.0);
        const double sy = p.scaleY * (p.flipY ? -1.0 : 1.0);
        const double maskedSize = std::max(0.6 * p.pointSize, 1.0);

        for (qsizetype i = 0; i < sensor.points.size(); ++i) {
            const QPointF &raw = sensor.points[i];
            const double r = std::hypot(raw.x(), raw.y());
            const int q = i < sensor.qualities.size() ? sensor.qualities[i] : 0;
            if (r < p.minimumRange || r > p.maximumRange || q < p.minimumQuality)
                continue;
            const double x = raw.x() * sx;
            const double y = raw.y() * sy;
            const QPointF world(x * cosA - y * sinA + p.translateX, x * sinA + y * cosA + p.translateY);

            if (hiddenByMask(masks, world)) {
                if (p.showPoints) {
                    result.displayPoints.append(world);
                    result.qualities.append(q);
                    result.colours.append(kMaskedPointColour);
                    result.sizes.append(maskedSize);
                }
                continue;
            }

            if (!input.hasRegion) {
                result.detectionPoints.append(world);
            } else if (regionUsable) {
                QPointF unit;
                if (projectPoint(toUnit, world, &unit) && unit.x() >= 0.0 && unit.x() <= 1.0 && unit.y() >= 0.0
                    && unit.y() <= 1.0) {
                    if (!warp) {
                        result.detectionPoints.append(world);
                    } else {
                        QPointF warped;
                        if (projectPoint(fromUnit,
                                         pinWarpUnitPoint(unit, input.pinPoints, input.pinColumns, input.pinRows),
                                         &warped))
                            result.detectionPoints.append(warped);
                    }
                }
            }

            if (p.showPoints) {
                result.displayPoints.append(world);
                result.qualities.append(q);
                result.colours.append(p.colour);
                result.sizes.append(p.pointSize);
                if (p.showLines) {
                    result.lineOrigins.append(position);
                    result.lineIndices.append(result.displayPoints.size() - 1);
                }
            }
            if (sensor.selected)
                ++result.pointCount;
        }
    }
    return result;
}

void PointBounds::add(const QPointF &p)
{
    if (empty) {
        minX = maxX = p.x();
        minY = maxY = p.y();
        empty = false;
        return;
    }
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
}

SelectionTarget selectionTransformTarget(SelectionTargetInput input)
{
    PointBounds box;
    const auto addPoint = [&](const QPointF &p) { box.add(p); };
    QPointF centreSum(0, 0);
    int count = 0;
    QPointF lastCentre(0, 0);
    const auto addCentre = [&](const QPointF &c) {
        centreSum += c;
        ++count;
        lastCentre = c;
    };
    const QSet<int> &selected = input.selectedIds;

    for (const LidarTriggerZone &zone : input.zones) {
        if (!selected.contains(zone.id))
            continue;
        addPoint(QPointF(zone.x - zone.radius, zone.y - zone.radius));
        addPoint(QPointF(zone.x + zone.radius, zone.y + zone.radius));
        addCentre(QPointF(zone.x, zone.y));
    }
    if (input.tuioObjectExists && selected.contains(input.tuioObjectId) && input.region.size() == 4) {
        QPointF sum(0, 0);
        for (const QPointF &corner : input.region) {
            addPoint(corner);
            sum += corner;
        }
        addCentre(sum / 4.0);
    }
    for (const LidarGuideImageObject &image : input.guideImages) {
        if (!selected.contains(image.id))
            continue;
        const double a = image.rotationDeg * std::numbers::pi / 180.0;
        const double c = std::cos(a);
        const double s = std::sin(a);
        const double hw = image.size.width() / 2.0;
        const double hh = image.size.height() / 2.0;
        for (const QPointF &corner : {QPointF(-hw, -hh), QPointF(hw, -hh), QPointF(hw, hh), QPointF(-hw, hh)})
            addPoint(QPointF(image.centerX + corner.x() * c - corner.y() * s,
                             image.centerY + corner.x() * s + corner.y() * c));
        addCentre(QPointF(image.centerX, image.centerY));
    }
    for (const LidarCurveObject &mask : input.masks) {
        if (!selected.contains(mask.id))
            continue;
        for (const CurveMaskPoint &point : mask.points) {
            addPoint(point.anchor);
            addPoint(point.inHandle);
            addPoint(point.outHandle);
        }
        addCentre(QPointF(mask.positionX, mask.positionY));
    }
    for (const SensorSnapshot &sensor : input.sensors) {
        if (!selected.contains(sensor.id))
            continue;
        const QPointF t(sensor.settings.value(QLatin1String("translate_x_m")).toDouble(0.0),
                        sensor.settings.value(QLatin1String("translate_y_m")).toDouble(0.0));
        addPoint(t - QPointF(0.1, 0.1));
        addPoint(t + QPointF(0.1, 0.1));
        addCentre(t);
    }

    SelectionTarget target;
    if (box.empty && selected.size() == 1 && input.sensorCurrent) {
        target.bounds = QRectF(lastCentre.x() - 0.1, lastCentre.y() - 0.1, 0.2, 0.2);
        target.visible = true;
    } else if (!box.empty) {
        target.bounds = box.rect();
        target.visible = true;
    }
    target.pivot = count > 0 ? centreSum / count : lastCentre;
    return target;
}
