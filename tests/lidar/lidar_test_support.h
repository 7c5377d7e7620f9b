#pragma once
// Small builders and comparisons shared by the lidar tests.
#include "lidar/CombinedScanFrame.h"
#include "lidar/LidarTabObjects.h"
#include "lidar/LidarTracking.h"

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cmath>
#include <vector>

// A closed mask whose outline is the rectangle, handles on the anchors.
inline LidarCurveObject rectangleMask(const QRectF &r, bool inverse = false, int id = 1000000)
{
    LidarCurveObject mask;
    mask.id = id;
    mask.closed = true;
    mask.inverse = inverse;
    mask.shape = QStringLiteral("rectangle");
    for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
        CurveMaskPoint p;
        p.anchor = p.inHandle = p.outHandle = corner;
        p.handles_broken = p.handles_linear = true;
        mask.points.append(p);
    }
    const QPointF c = r.center();
    mask.positionX = c.x();
    mask.positionY = c.y();
    return mask;
}

inline SensorSnapshot snapshot(const QJsonObject &settings, const QList<QPointF> &points, QList<int> qualities = {},
                               bool selected = true, int id = 1, const QString &name = QStringLiteral("S"))
{
    SensorSnapshot s;
    s.id = id;
    s.name = name;
    s.selected = selected;
    s.settings = settings;
    s.points = points;
    if (qualities.isEmpty())
        qualities = QList<int>(points.size(), 10);
    s.qualities = qualities;
    return s;
}

inline bool nearPoint(const QPointF &a, const QPointF &b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) <= eps && std::abs(a.y() - b.y()) <= eps;
}

// Empty when the lists match point by point within eps; otherwise both lists.
inline QString comparePoints(const QList<QPointF> &actual, const QList<QPointF> &expected, double eps = 1e-9)
{
    bool same = actual.size() == expected.size();
    for (qsizetype i = 0; same && i < actual.size(); ++i)
        same = nearPoint(actual[i], expected[i], eps);
    if (same)
        return QString();
    const auto text = [](const QList<QPointF> &list) {
        QStringList parts;
        for (const QPointF &p : list)
            parts << QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 12).arg(p.y(), 0, 'g', 12);
        return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
    };
    return QStringLiteral("got %1, expected %2").arg(text(actual), text(expected));
}

#define COMPARE_POINTS(actual, expected)                                                                  \
    do {                                                                                                  \
        const QString _mismatch = comparePoints((actual), (expected));                                    \
        QVERIFY2(_mismatch.isEmpty(), qPrintable(_mismatch));                                             \
    } while (false)

// A confirmed, stationary track, as a previous job would have left it.
inline LidarTrack trackAt(int id, double x, double y, double size = 0.1)
{
    LidarTrack t;
    t.id = id;
    t.x = t.filteredX = t.previousX = x;
    t.y = t.filteredY = t.previousY = y;
    t.size = size;
    t.hits = 3;
    t.filterInitialised = true;
    return t;
}

// The points of an object as a sensor sees it: a cross of five points whose per-axis
// median is exactly the centre; its size is the diagonal, 2.83 x the arm.
inline QList<QPointF> objectPoints(const QPointF &centre, double arm = 0.05)
{
    return {centre, centre + QPointF(arm, 0), centre - QPointF(arm, 0), centre + QPointF(0, arm),
            centre - QPointF(0, arm)};
}

// A disc of the floor plan as a sensor sees it: a person from above, or one leg at leg height.
struct ScanDisc {
    QPointF centre;
    double radius = 0.2;
};

// What a sensor at the origin measures of the discs, in millimetres, one range per step from
// step 0; 0 where a ray meets none. Step s looks along (sin a, cos a), a = (s - front) x 2 pi
// / resolution, the direction the workers place the step's point in; the nearest disc hides
// those behind it.
inline std::vector<long> discRanges(const QList<ScanDisc> &discs, int steps, int front, int resolution)
{
    std::vector<long> ranges(std::size_t(steps), 0);
    for (int s = 0; s < steps; ++s) {
        const double a = (s - front) * 2.0 * M_PI / resolution;
        double nearest = 0.0;
        for (const ScanDisc &d : discs) {
            const QPointF &c = d.centre;
            const double b = std::sin(a) * c.x() + std::cos(a) * c.y();
            const double disc = b * b - (c.x() * c.x() + c.y() * c.y() - d.radius * d.radius);
            const double hit = disc >= 0 ? b - std::sqrt(disc) : 0.0;
            if (hit > 0 && (nearest == 0.0 || hit < nearest))
                nearest = hit;
        }
        ranges[std::size_t(s)] = long(nearest * 1000.0);
    }
    return ranges;
}

inline std::vector<long> discRanges(const QList<QPointF> &centres, double radius, int steps, int front, int resolution)
{
    QList<ScanDisc> discs;
    for (const QPointF &c : centres)
        discs.append(ScanDisc{c, radius});
    return discRanges(discs, steps, front, resolution);
}

// The points a Hokuyo at the origin (1081 steps over 270 degrees) gives of the discs, each
// placed as the worker places it, in metres.
inline QList<QPointF> discScanPoints(const QList<ScanDisc> &discs)
{
    constexpr int kSteps = 1081, kFront = 540, kResolution = 1440;
    const std::vector<long> ranges = discRanges(discs, kSteps, kFront, kResolution);
    QList<QPointF> points;
    for (int step = 0; step < kSteps; ++step) {
        const double a = (step - kFront) * 2.0 * M_PI / kResolution;
        if (ranges[std::size_t(step)] > 0)
            points << QPointF(std::sin(a), std::cos(a)) * (ranges[std::size_t(step)] / 1000.0);
    }
    return points;
}

// Walking to and fro between lo and hi at the speed, starting at lo.
inline double toAndFro(double t, double lo, double hi, double speed)
{
    const double span = hi - lo;
    const double p = std::fmod(t * speed, 2.0 * span);
    return p < span ? lo + p : hi - (p - span);
}
