#include "guide/PolygonTriangulation.h"

#include <QLineF>

#include <vector>

namespace {

constexpr double kEpsilon = 1e-5;

double cross(const QPointF &a, const QPointF &b, const QPointF &c)
{
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

// Points on the edges count as inside, so a vertex touching an ear blocks it.
bool insideTriangle(const QPointF &q, const QPointF &a, const QPointF &b, const QPointF &c, bool ccw)
{
    const double e1 = cross(a, b, q), e2 = cross(b, c, q), e3 = cross(c, a, q);
    if (ccw)
        return e1 >= -kEpsilon && e2 >= -kEpsilon && e3 >= -kEpsilon;
    return e1 <= kEpsilon && e2 <= kEpsilon && e3 <= kEpsilon;
}

} // namespace

QList<QPointF> triangulatePolygon(QList<QPointF> polygon)
{
    if (polygon.size() >= 2 && QLineF(polygon.last(), polygon.first()).length() < 0.001)
        polygon.removeLast();
    const qsizetype n = polygon.size();
    QList<QPointF> triangles;
    if (n <= 2)
        return triangles;

    double area = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &a = polygon[i], &b = polygon[(i + 1) % n];
        area += a.x() * b.y() - a.y() * b.x();
    }
    const bool ccw = area > 0.0;

    std::vector<qsizetype> indices(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        indices[std::size_t(i)] = i;

    const qint64 maxIterations = qint64(n) * qint64(n);
    for (qint64 iteration = 0; iteration < maxIterations && indices.size() > 3; ++iteration) {
        const std::size_t count = indices.size();
        bool clipped = false;
        for (std::size_t b = 0; b < count; ++b) {
            const QPointF &prev = polygon[indices[(b + count - 1) % count]];
            const QPointF &cur = polygon[indices[b]];
            const QPointF &next = polygon[indices[(b + 1) % count]];
            const double e = (next.y() - prev.y()) * (cur.x() - prev.x()) - (cur.y() - prev.y()) * (next.x() - prev.x());
            if (ccw ? e <= kEpsilon : e >= -kEpsilon)
                continue;
            bool ear = true;
            for (std::size_t k = 0; k < count && ear; ++k) {
                if (k == b || k == (b + count - 1) % count || k == (b + 1) % count)
                    continue;
                if (insideTriangle(polygon[indices[k]], prev, cur, next, ccw))
                    ear = false;
            }
            if (!ear)
                continue;
            triangles << prev << cur << next;
            indices.erase(indices.begin() + std::ptrdiff_t(b));
            clipped = true;
            break;
        }
        if (!clipped)
            break;
    }
    if (indices.size() == 3)
        triangles << polygon[indices[0]] << polygon[indices[1]] << polygon[indices[2]];
    return triangles;
}
