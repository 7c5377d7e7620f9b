#include "lidar/LidarTabObjects.h"

#include <QPainterPath>

QPointF lidarCurveCenter(const LidarCurveObject &curve)
{
    const QList<CurveMaskPoint> &points = curve.points;
    if (points.isEmpty())
        return QPointF(0.0, 0.0);
    if (points.size() == 1)
        return points.first().anchor;
    QPainterPath path(points.first().anchor);
    for (qsizetype i = 1; i < points.size(); ++i)
        path.cubicTo(points[i - 1].outHandle, points[i].inHandle, points[i].anchor);
    if (curve.closed && points.size() > 2) {
        path.cubicTo(points.last().outHandle, points.first().inHandle, points.first().anchor);
        path.closeSubpath();
    }
    // boundingRect follows the curves' extrema; controlPointRect would take the handles.
    return path.boundingRect().center();
}
