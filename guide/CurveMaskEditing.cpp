#include "guide/CurveMaskEditing.h"

#include <QLineF>

#include <algorithm>

namespace {

// Offset used when two anchors coincide, so new handles never collapse.
const QPointF kFallbackHandleOffset(0.3, 0.0);
constexpr double kMinHandleOffsetLength = 0.0001;
// Samples per segment when looking for the insertion point.
constexpr int kInsertSamples = 80;

QPointF applyMap(const CurveMaskMapFunction &map, const QPointF &p)
{
    return map ? map(p) : p;
}

double pixelDistance(const QPointF &a, const QPointF &b)
{
    return QLineF(a, b).length();
}

QPointF thirdTowards(const QPointF &from, const QPointF &to)
{
    const QPointF d = (to - from) / 3.0;
    return QLineF(QPointF(), d).length() < kMinHandleOffsetLength ? kFallbackHandleOffset : d;
}

QPointF lerp(const QPointF &a, const QPointF &b, double t)
{
    return a + (b - a) * t;
}

bool isValidIndex(int index, const QList<CurveMaskPoint> &points)
{
    return index >= 0 && index < points.size();
}

}  // namespace

bool CurveMaskEditState::appendDrawingPoint(QList<CurveMaskPoint> &points, bool &closed,
                                            const QPointF &position, const QPointF &pointer,
                                            const CurveMaskMapFunction &map,
                                            double closeDistance)
{
    if (!drawing || closed)
        return false;

    if (points.size() > 2
        && pixelDistance(applyMap(map, points.first().anchor), pointer) <= closeDistance) {
        CurveMaskPoint &first = points.first();
        CurveMaskPoint &last = points.last();
        const QPointF d = thirdTowards(last.anchor, first.anchor);
        last.outHandle = last.anchor + d;
        first.inHandle = first.anchor - d;
        closed = true;
        selectedPoint = 0;
        selectedHandle = 0;
        drawing = false;
        dragging = false;
        closeHighlighted = false;
        return true;
    }

    QPointF d = kFallbackHandleOffset;
    if (!points.isEmpty()) {
        CurveMaskPoint &previous = points.last();
        d = thirdTowards(previous.anchor, position);
        previous.outHandle = previous.anchor + d;
    }
    CurveMaskPoint point;
    point.anchor = position;
    point.inHandle = position - d;
    point.outHandle = position + d;
    point.handles_broken = true;
    point.handles_linear = false;
    points.append(point);
    selectedPoint = int(points.size() - 1);
    selectedHandle = 2;
    dragging = true;
    return false;
}

bool CurveMaskEditState::toggleSelectedPointHandles(QList<CurveMaskPoint> &points, bool closed)
{
    if (!isValidIndex(selectedPoint, points))
        return false;
    const int n = int(points.size());
    const int i = selectedPoint;
    CurveMaskPoint &p = points[i];

    if (p.handles_linear) {
        const QPointF previous = (i > 0 || closed) ? points[(i + n - 1) % n].anchor
                                                   : p.anchor - kFallbackHandleOffset;
        const QPointF next = (i + 1 < n || closed) ? points[(i + 1) % n].anchor
                                                   : p.anchor + kFallbackHandleOffset;
        p.handles_linear = false;
        p.handles_broken = true;
        p.inHandle = p.anchor + (previous - p.anchor) / 3.0;
        p.outHandle = p.anchor + (next - p.anchor) / 3.0;
    } else if (p.handles_broken) {
        p.handles_broken = false;
        p.inHandle = p.anchor - (p.outHandle - p.anchor);
    } else {
        p.handles_linear = true;
        p.inHandle = p.anchor;
        p.outHandle = p.anchor;
    }
    selectedHandle = 0;
    dragging = false;
    return true;
}

bool CurveMaskEditState::pickHandle(const QList<CurveMaskPoint> &points, const QPointF &pointer,
                                    const CurveMaskMapFunction &map, double maxDistance)
{
    if (points.isEmpty())
        return false;
    double best = maxDistance;
    int bestPoint = -1;
    int bestHandle = -1;
    for (int i = 0; i < points.size(); ++i) {
        const QPointF candidates[3] = {points[i].anchor, points[i].inHandle, points[i].outHandle};
        for (int h = 0; h < 3; ++h) {
            // Strictly closer only: earlier points, and anchors over their own
            // handles, win ties (a linear point's handles sit on its anchor).
            const double distance = pixelDistance(applyMap(map, candidates[h]), pointer);
            if (distance < best) {
                best = distance;
                bestPoint = i;
                bestHandle = h;
            }
        }
    }
    if (bestPoint < 0)
        return false;
    selectedPoint = bestPoint;
    selectedHandle = bestHandle;
    dragging = true;
    return true;
}

bool CurveMaskEditState::insertPointOnCurve(QList<CurveMaskPoint> &points, bool closed,
                                            const QPointF &pointer,
                                            const CurveMaskMapFunction &map, double maxDistance)
{
    const int n = int(points.size());
    if (n < 2)
        return false;
    const int segments = closed ? n : n - 1;

    double best = maxDistance;
    int bestSegment = -1;
    double bestT = 0.0;
    for (int s = 0; s < segments; ++s) {
        const CurveMaskPoint &a = points[s];
        const CurveMaskPoint &b = points[(s + 1) % n];
        for (int j = 1; j < kInsertSamples; ++j) {
            const double t = double(j) / double(kInsertSamples);
            const QPointF sample = cubicBezierPoint(a.anchor, a.outHandle, b.inHandle, b.anchor, t);
            const double distance = pixelDistance(applyMap(map, sample), pointer);
            if (distance < best) {
                best = distance;
                bestSegment = s;
                bestT = t;
            }
        }
    }
    if (bestSegment < 0)
        return false;

    const int ia = bestSegment;
    const int ib = (bestSegment + 1) % n;
    const double t = bestT;
    const QPointF p0 = points[ia].anchor;
    const QPointF p1 = points[ia].outHandle;
    const QPointF p2 = points[ib].inHandle;
    const QPointF p3 = points[ib].anchor;
    const QPointF a = lerp(p0, p1, t);
    const QPointF b = lerp(p1, p2, t);
    const QPointF c = lerp(p2, p3, t);
    const QPointF d = lerp(a, b, t);
    const QPointF e = lerp(b, c, t);
    const QPointF f = lerp(d, e, t);

    points[ia].outHandle = a;
    points[ib].inHandle = c;
    CurveMaskPoint inserted;
    inserted.anchor = f;
    inserted.inHandle = d;
    inserted.outHandle = e;
    inserted.handles_broken = true;
    inserted.handles_linear = false;
    // The closing segment ends at point 0; its new point belongs at the end.
    const int at = ib == 0 ? n : ib;
    points.insert(at, inserted);

    selectedPoint = at;
    selectedHandle = 0;
    dragging = false;
    return true;
}

bool CurveMaskEditState::dragSelectedHandle(QList<CurveMaskPoint> &points,
                                            const QPointF &position, bool mirror)
{
    if (!isValidIndex(selectedPoint, points))
        return false;
    CurveMaskPoint &p = points[selectedPoint];
    switch (selectedHandle) {
    case 0: {
        const QPointF offset = position - p.anchor;
        p.anchor = position;
        p.inHandle += offset;
        p.outHandle += offset;
        return true;
    }
    case 1:
    case 2: {
        if (p.handles_linear) {
            p.handles_linear = false;
            p.handles_broken = true;
        }
        QPointF &moved = selectedHandle == 1 ? p.inHandle : p.outHandle;
        QPointF &other = selectedHandle == 1 ? p.outHandle : p.inHandle;
        moved = position;
        if (mirror && !p.handles_broken && !p.handles_linear)
            other = p.anchor - (moved - p.anchor);
        return true;
    }
    default:
        return false;
    }
}

bool CurveMaskEditState::deleteSelectedPoint(QList<CurveMaskPoint> &points)
{
    if (!isValidIndex(selectedPoint, points) || points.size() <= 3)
        return false;
    points.removeAt(selectedPoint);
    selectedPoint = std::min(selectedPoint, int(points.size() - 1));
    selectedHandle = 0;
    dragging = false;
    return true;
}
