// Snapping of drags: the 0.2-unit grid, the canvas axes for text boxes, and the corners
// and edges of the other objects, with a held state that lets go after the snap distance.
#include "canvas/CanvasWidget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

double axisOf(const QPointF &p, int axis)
{
    return axis == 1 ? p.y() : p.x();
}

double otherOf(const QPointF &p, int axis)
{
    return axis == 1 ? p.x() : p.y();
}

QPointF withAxis(const QPointF &p, int axis, double value)
{
    return axis == 1 ? QPointF(p.x(), value) : QPointF(value, p.y());
}

// The grid point for a reference that started at `start` and has moved `offset` since.
QPointF gridPoint(const QPointF &start, const QPointF &offset, double step)
{
    const QPointF p = start + offset;
    return QPointF(std::round(p.x() / step) * step, std::round(p.y() / step) * step);
}

// A target coordinate is ahead when it is not behind the position before the step.
bool ahead(double target, double c, double m, int dir)
{
    return dir > 0 ? target >= c - m - 1e-6 : target <= c - m + 1e-6;
}

double squared(const QPointF &d)
{
    return d.x() * d.x() + d.y() * d.y();
}

} // namespace

void CanvasWidget::resetSnapState()
{
    snapActive = false;
    snapAxis = -1;
    snapDirection = 0;
    snapTravel = 0.0;
    snapPoint = QPointF();
}

double CanvasWidget::snapDistance() const
{
    return kSnapPixels / std::max(zoom, 1.0);
}

bool CanvasWidget::objectSnappingOn() const
{
    return (m_snapEnabled || shiftHeld()) && isValidIndex(currentIndex) && objects.size() >= 2;
}

QPointF CanvasWidget::gridReferencePoint(const Object &object) const
{
    if (object.kind == Image && !object.curveMask && m_transformMode <= Scale)
        return cropCentre(object);
    return QPointF(object.x, object.y);
}

bool CanvasWidget::snapToGrid(Object &object, const QPointF &d)
{
    if (!(gridVisible && shiftHeld())) {
        gridSnapOffsetValid = false;
        gridSnapOffset = QPointF();
        return false;
    }
    const QPointF q = gridReferencePoint(object);
    QPointF q0 = q;
    if (dragUndoPending && currentIndex >= 0 && currentIndex < dragUndoSnapshot.objects.size())
        q0 = gridReferencePoint(dragUndoSnapshot.objects[currentIndex]);
    if (!gridSnapOffsetValid) {
        gridSnapOffset = q - q0;
        gridSnapOffsetValid = true;
    }
    gridSnapOffset += d;
    const QPointF s = gridPoint(q0, gridSnapOffset, kGridStep);
    object.x += s.x() - q.x();
    object.y += s.y() - q.y();
    resetSnapState();
    return true;
}

void CanvasWidget::snapSelectionToGrid(const QPointF &d, const QPointF &startPivot)
{
    const QPointF q = selectionPivot();
    if (!gridSnapOffsetValid) {
        gridSnapOffset = q - startPivot;
        gridSnapOffsetValid = true;
    }
    gridSnapOffset += d;
    const QPointF s = gridPoint(startPivot, gridSnapOffset, kGridStep);
    translateSelection(s.x() - q.x(), s.y() - q.y());
    resetSnapState();
}

bool CanvasWidget::snapTextBoxToAxes(Object &object, const QPointF &applied)
{
    const double t = snapDistance();
    bool snapped = false;
    if (std::abs(applied.x()) > 1e-6 && std::abs(object.x) <= t) {
        object.x = 0;
        snapped = true;
    }
    if (std::abs(applied.y()) > 1e-6 && std::abs(object.y) <= t) {
        object.y = 0;
        snapped = true;
    }
    if (snapped)
        resetSnapState();
    return snapped;
}

void CanvasWidget::snapObjectMove(Object &object, double dx, double dy)
{
    if (!objectSnappingOn()) {
        resetSnapState();
        return;
    }
    const int axis = std::abs(dy) > std::abs(dx) ? 1 : 0;
    const double m = axis == 1 ? dy : dx;
    if (std::abs(m) <= 1e-6)
        return;
    const int dir = m > 0 ? 1 : -1;
    if (snapAxis != axis || snapDirection != dir)
        resetSnapState();
    const double t = snapDistance();
    const QList<QPointF> K = objectFrameCorners(object);
    if (K.isEmpty())
        return;
    const auto moveBy = [&object](const QPointF &d) {
        object.x += d.x();
        object.y += d.y();
    };

    if (snapActive && snapAxis == axis && snapDirection == dir) {
        qsizetype k = 0;
        for (qsizetype i = 1; i < K.size(); ++i)
            if (squared(K[i] - snapPoint) < squared(K[k] - snapPoint))
                k = i;
        snapTravel += std::abs(m);
        if (snapTravel > t) {
            const QPointF target = withAxis(snapPoint, axis, axisOf(snapPoint, axis) + dir * (t + 0.001));
            moveBy(target - K[k]);
            resetSnapState();
        } else {
            moveBy(snapPoint - K[k]);
        }
        return;
    }

    struct Target {
        QList<QPointF> corners;
    };
    QList<Target> targets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (isSelected(int(i)) || !isDrawable(objects[i]))
            continue;
        targets.append(Target{objectFrameCorners(objects[i])});
    }

    bool found = false;
    double best = 0.0;
    QPointF source, target;
    for (const QPointF &a : K)
        for (const Target &other : targets)
            for (const QPointF &b : other.corners) {
                if (!ahead(axisOf(b, axis), axisOf(a, axis), m, dir))
                    continue;
                const double d2 = squared(a - b);
                if (d2 > t * t || (found && d2 >= best))
                    continue;
                found = true;
                best = d2;
                source = a;
                target = b;
            }

    if (!found) {
        double e = axisOf(K[0], axis), u = e, g = otherOf(K[0], axis), f = g;
        for (const QPointF &c : K) {
            e = std::min(e, axisOf(c, axis));
            u = std::max(u, axisOf(c, axis));
            g = std::min(g, otherOf(c, axis));
            f = std::max(f, otherOf(c, axis));
        }
        for (const Target &other : targets) {
            if (other.corners.isEmpty())
                continue;
            double P = axisOf(other.corners[0], axis), Q = P, M = otherOf(other.corners[0], axis), L = M;
            for (const QPointF &c : other.corners) {
                P = std::min(P, axisOf(c, axis));
                Q = std::max(Q, axisOf(c, axis));
                M = std::min(M, otherOf(c, axis));
                L = std::max(L, otherOf(c, axis));
            }
            if (!(g <= L + t && f + t >= M))
                continue;
            for (double E : {e, u})
                for (double U : {P, Q}) {
                    if (!ahead(U, E, m, dir) || std::abs(E - U) > t)
                        continue;
                    // The corner on that extent nearest across to the target's span.
                    const QPointF *corner = nullptr;
                    double nearest = 0.0;
                    for (const QPointF &c : K) {
                        if (std::abs(axisOf(c, axis) - E) > 1e-4)
                            continue;
                        const double o = otherOf(c, axis);
                        const double gap = o < M ? M - o : (o > L ? o - L : 0.0);
                        if (!corner || gap < nearest) {
                            corner = &c;
                            nearest = gap;
                        }
                    }
                    if (!corner)
                        continue;
                    const QPointF moved = withAxis(*corner, axis, U);
                    if (!ahead(U, axisOf(*corner, axis), m, dir))
                        continue;
                    const double d2 = squared(moved - *corner);
                    if (d2 > t * t || (found && d2 >= best))
                        continue;
                    found = true;
                    best = d2;
                    source = *corner;
                    target = moved;
                }
        }
    }

    if (!found) {
        resetSnapState();
        return;
    }
    moveBy(target - source);
    snapActive = true;
    snapAxis = axis;
    snapDirection = dir;
    snapTravel = 0.0;
    snapPoint = target;
}

bool CanvasWidget::snapSelectionMove(const QPointF &a)
{
    if (!objectSnappingOn()) {
        resetSnapState();
        return false;
    }
    const int axis = std::abs(a.y()) > std::abs(a.x()) ? 1 : 0;
    const double m = axis == 1 ? a.y() : a.x();
    if (std::abs(m) <= 1e-6)
        return false;
    const int dir = m > 0 ? 1 : -1;
    const QRectF B = selectionBounds();
    if (!B.isValid() || B.isEmpty()) {
        resetSnapState();
        return false;
    }
    const double t = snapDistance();
    const auto lines = [axis](const QRectF &r) {
        return axis == 1 ? std::array<double, 3>{r.top(), r.center().y(), r.bottom()}
                         : std::array<double, 3>{r.left(), r.center().x(), r.right()};
    };
    const auto span = [axis](const QRectF &r) {
        return axis == 1 ? std::pair<double, double>(r.left(), r.right()) : std::pair<double, double>(r.top(), r.bottom());
    };
    const auto [selMin, selMax] = span(B);
    double best = t, shift = 0.0;
    bool found = false;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (isSelected(int(i)) || !isDrawable(objects[i]))
            continue;
        const QRectF R = objectFrameBounds(objects[i]);
        if (!R.isValid() || R.isEmpty())
            continue;
        const auto [rMin, rMax] = span(R);
        if (!(selMin <= rMax + t && rMin <= selMax + t))
            continue;
        for (double w : lines(B))
            for (double r : lines(R)) {
                if (!ahead(r, w, m, dir) || std::abs(w - r) > best)
                    continue;
                best = std::abs(w - r);
                shift = r - w;
                found = true;
            }
    }
    resetSnapState();
    if (!found)
        return false;
    translateSelection(axis == 0 ? shift : 0.0, axis == 1 ? shift : 0.0);
    return true;
}

void CanvasWidget::snapResize(bool left, bool right, bool top, bool bottom, const QSizeF &screenSize, double &sx,
                              double &sy, double &ox, double &oy, const QPointF &pivot, double rotation)
{
    if (!m_snapEnabled || objects.size() < 2)
        return;
    const double z = std::max(zoom, 0.001);
    const double t = snapDistance();
    const double Wc = std::max(screenSize.width() / z, 1e-6), Hc = std::max(screenSize.height() / z, 1e-6);
    double p = 0.0;
    if (left || right) {
        const double mx = right ? Wc * sx - Wc / 2 : Wc / 2 - Wc * sx;
        if (snapAlongObjectAxis(0, mx, t, pivot, rotation, p)) {
            const double w = right ? p + Wc / 2 : Wc / 2 - p;
            if (w > 1e-6) {
                sx = std::clamp(w / Wc, 0.01, 100.0);
                ox = (right ? 1 : -1) * (sx - 1) * std::max(screenSize.width(), 4.0) * 0.5;
            }
        }
    }
    if (top || bottom) {
        const double my = bottom ? Hc * sy - Hc / 2 : Hc / 2 - Hc * sy;
        if (snapAlongObjectAxis(1, my, t, pivot, rotation, p)) {
            const double h = bottom ? p + Hc / 2 : Hc / 2 - p;
            if (h > 1e-6) {
                sy = std::clamp(h / Hc, 0.01, 100.0);
                oy = (bottom ? 1 : -1) * (sy - 1) * std::max(screenSize.height(), 4.0) * 0.5;
            }
        }
    }
}

bool CanvasWidget::snapAlongObjectAxis(int axis, double value, double distance, const QPointF &origin, double rotation,
                                       double &result) const
{
    const double theta = rotation * std::numbers::pi / 180.0;
    const QPointF direction = axis == 0 ? QPointF(std::cos(theta), std::sin(theta)) : QPointF(std::sin(theta), -std::cos(theta));
    bool found = false;
    double best = distance;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const Object &o = objects[i];
        if (isSelected(int(i)) || o.image.isNull() || o.kind != Image)
            continue;
        const QList<QPointF> corners = objectFrameCorners(o);
        if (corners.isEmpty())
            continue;
        double lo = QPointF::dotProduct(corners[0] - origin, direction), hi = lo;
        for (const QPointF &c : corners) {
            const double v = QPointF::dotProduct(c - origin, direction);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        for (double candidate : {lo, hi}) {
            const double d = std::abs(candidate - value);
            if (d <= best) {
                best = d;
                result = candidate;
                found = true;
            }
        }
    }
    return found;
}
