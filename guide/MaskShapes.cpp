#include "guide/MaskShapes.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Kappa for a four-segment cubic circle.
constexpr double kCircleKappa = 0.5522847498307936;

QPointF mappedPoint(const CurveMaskMapFunction &map, const QPointF &p)
{
    return map ? map(p) : p;
}

QTransform centreAndRotate(const QPointF &center, double rotationDegrees)
{
    // Qt composes so that the rotation acts on the point first, then the move.
    QTransform transform;
    transform.translate(center.x(), center.y());
    transform.rotate(rotationDegrees);
    return transform;
}

}  // namespace

QPointF cubicBezierPoint(const QPointF &p0, const QPointF &p1, const QPointF &p2,
                         const QPointF &p3, double t)
{
    const QPointF a = p0 + (p1 - p0) * t;
    const QPointF b = p1 + (p2 - p1) * t;
    const QPointF c = p2 + (p3 - p2) * t;
    const QPointF d = a + (b - a) * t;
    const QPointF e = b + (c - b) * t;
    return d + (e - d) * t;
}

QPainterPath curveMaskPath(const QList<CurveMaskPoint> &points, bool closed)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first().anchor);
    for (qsizetype i = 1; i < points.size(); ++i)
        path.cubicTo(points[i - 1].outHandle, points[i].inHandle, points[i].anchor);
    if (closed && points.size() > 2) {
        path.cubicTo(points.last().outHandle, points.first().inHandle, points.first().anchor);
        path.closeSubpath();
    }
    return path;
}

QPainterPath rectangleMaskPath(const RectangleMaskShape &shape)
{
    const double w = shape.size.width();
    const double h = shape.size.height();
    const QRectF rect(-w / 2.0, -h / 2.0, w, h);
    // Written without std::clamp: a negative size would make its bounds cross.
    const double radius = std::max(0.0, std::min(shape.cornerRadius, std::min(w, h) / 2.0));
    QPainterPath path;
    if (radius > 0.0)
        path.addRoundedRect(rect, radius, radius, Qt::AbsoluteSize);
    else
        path.addRect(rect);
    return centreAndRotate(shape.center, shape.rotationDegrees).map(path);
}

QPainterPath circleMaskPath(const CircleMaskShape &shape)
{
    const double w = shape.size.width();
    const double h = shape.size.height();
    QPainterPath path;
    if (!(w > 0.0) || !(h > 0.0))
        return path;
    path.addEllipse(QRectF(-w / 2.0, -h / 2.0, w, h));

    const int rings = std::clamp(shape.vLines, 0, kMaxCircleWireframeLines);
    for (int i = 1; i <= rings; ++i) {
        const double c = double(i) / double(rings + 1);
        path.addEllipse(QPointF(0.0, 0.0), w * c / 2.0, h * c / 2.0);
    }

    const int spokes = std::clamp(shape.uLines, 0, kMaxCircleWireframeLines);
    for (int i = 0; i < spokes; ++i) {
        const double a = 2.0 * std::numbers::pi * double(i) / double(std::max(spokes, 1));
        path.moveTo(0.0, 0.0);
        path.lineTo(w / 2.0 * std::cos(a), h / 2.0 * std::sin(a));
    }
    return centreAndRotate(shape.center, shape.rotationDegrees).map(path);
}

QPainterPath maskShapePath(const QRectF &rect, const QString &shape, double cornerRadius,
                           const QList<CurveMaskPoint> &normalizedPoints)
{
    const QString kind = normalizedMaskShape(shape);
    if (kind == QLatin1String("circle")) {
        QPainterPath path;
        path.addEllipse(rect);
        return path;
    }
    if (kind == QLatin1String("curve")) {
        if (normalizedPoints.size() < 3)
            return QPainterPath();
        const QTransform toRect(rect.width(), 0.0, 0.0, rect.height(), rect.left(), rect.top());
        return toRect.map(curveMaskPath(normalizedPoints, true));
    }
    RectangleMaskShape rectangle;
    rectangle.center = rect.center();
    rectangle.size = rect.size();
    rectangle.rotationDegrees = 0.0;
    rectangle.cornerRadius = cornerRadius;
    return rectangleMaskPath(rectangle);
}

QList<CurveMaskPoint> circleCurveMaskPoints(const QPointF &center, double radius)
{
    const double cx = center.x();
    const double cy = center.y();
    const double r = radius;
    const double k = r * kCircleKappa;
    auto point = [](QPointF anchor, QPointF in, QPointF out) {
        CurveMaskPoint p;
        p.anchor = anchor;
        p.inHandle = in;
        p.outHandle = out;
        p.handles_broken = true;
        p.handles_linear = false;
        return p;
    };
    return {
        point({cx + r, cy}, {cx + r, cy - k}, {cx + r, cy + k}),
        point({cx, cy + r}, {cx + k, cy + r}, {cx - k, cy + r}),
        point({cx - r, cy}, {cx - r, cy + k}, {cx - r, cy - k}),
        point({cx, cy - r}, {cx - k, cy - r}, {cx + k, cy - r}),
    };
}

QList<CurveMaskPoint> defaultCurveMaskPoints(const QPointF &center, const QSizeF &size,
                                             double rotationDegrees)
{
    const double w = size.width();
    const double h = size.height();
    const double t = rotationDegrees * std::numbers::pi / 180.0;
    const double cosT = std::cos(t);
    const double sinT = std::sin(t);
    auto place = [&](const QPointF &p) {
        return QPointF(w * p.x() * cosT - h * p.y() * sinT + center.x(),
                       h * p.y() * cosT + w * p.x() * sinT + center.y());
    };
    QList<CurveMaskPoint> points = circleCurveMaskPoints(QPointF(0.0, 0.0), 0.5);
    for (CurveMaskPoint &p : points) {
        p.anchor = place(p.anchor);
        p.inHandle = place(p.inHandle);
        p.outHandle = place(p.outHandle);
    }
    return points;
}

QList<QPointF> sampleCurveMaskPolyline(const QList<CurveMaskPoint> &points, bool closed,
                                       const CurveMaskMapFunction &map, int samplesPerSegment)
{
    QList<QPointF> samples;
    if (points.isEmpty())
        return samples;
    samples.append(mappedPoint(map, points.first().anchor));
    if (samplesPerSegment <= 0)
        return samples;

    const int count = std::min(samplesPerSegment, kMaxCurveSamplesPerSegment);
    const qsizetype n = points.size();
    const qsizetype segments = closed ? n : n - 1;
    samples.reserve(1 + segments * count);
    for (qsizetype s = 0; s < segments; ++s) {
        const CurveMaskPoint &a = points[s];
        const CurveMaskPoint &b = points[(s + 1) % n];
        for (int j = 1; j <= count; ++j) {
            const double t = double(j) / double(count);
            samples.append(mappedPoint(
                map, cubicBezierPoint(a.anchor, a.outHandle, b.inHandle, b.anchor, t)));
        }
    }
    return samples;
}

QList<CurveMaskPoint> mapCurveMaskPoints(const QList<CurveMaskPoint> &points,
                                         const CurveMaskMapFunction &map)
{
    QList<CurveMaskPoint> mapped;
    mapped.reserve(points.size());
    for (const CurveMaskPoint &p : points) {
        CurveMaskPoint q = p;
        q.anchor = mappedPoint(map, p.anchor);
        q.inHandle = mappedPoint(map, p.inHandle);
        q.outHandle = mappedPoint(map, p.outHandle);
        mapped.append(q);
    }
    return mapped;
}
