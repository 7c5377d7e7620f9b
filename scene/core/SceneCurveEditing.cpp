// Curves drawn point by point on the floor and edited in place: the drawing click with
// its closing rule, the closing hint, segment insertion, point deletion, the handle-type
// cycle and the dragging of anchors and handles.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneUndo.h"
#include "scene/core/SceneVectorOps.h"

#include <algorithm>
#include <cmath>

using namespace scene_vec;

namespace {

// Widget pixels, inclusive. The drawing click and the hover hint both test against it, so the hint
// shows exactly where a click would close the curve.
constexpr double kCloseDistance = 18.0;
// Handle length in local units, used where no neighbouring anchor gives a usable direction.
constexpr float kFallbackHandle = 0.3f;

// Curve points live in the object's y = 0 plane, so heights picked up by a conversion or a sum are
// dropped here.
V3 flat(const V3 &v)
{
    return {v.x, 0.0f, v.z};
}

// A third of the step between two anchors in x-z, or 0.3 m along x for a tiny step.
V3 tangentStep(const V3 &from, const V3 &to)
{
    V3 d{(to.x - from.x) / 3.0f, 0.0f, (to.z - from.z) / 3.0f};
    // Coincident anchors would give zero-length handles that lie on the anchor. The limit applies
    // to the third, so anchors up to about 0.0003 apart take the fallback.
    if (std::hypot(d.x, d.z) <= 1e-4f)
        d = {kFallbackHandle, 0.0f, 0.0f};
    return d;
}

// Evaluates the cubic by repeated interpolation, the same scheme insertCurvePointAt() uses to
// split a segment, so a sampled t and the split at that t give the same point.
V3 bezierPoint(const V3 &p0, const V3 &p1, const V3 &p2, const V3 &p3, float t)
{
    const V3 a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
    return lerp(lerp(a, b, t), lerp(b, c, t), t);
}

} // namespace

// Shared last step of every edit here. It records no undo state, so callers that need an undo step
// must call recordUndoState() before they change any point. Without a ready device the dirty flags
// are set but no geometry is rebuilt.
void D3D11SceneWidget::commitCurveEdit(GuideObject &curve)
{
    curve.fitCurveBounds();
    curve.geometryDirty = true;
    curve.labelQuadsDirty = true;
    sceneGeometryDirty = true;
    if (direct3DReady)
        updateObjectGeometry();
    notifyTransformState(true);
    requestRender();
}

bool D3D11SceneWidget::addCurvePointAtClick(const QPointF &widgetPos)
{
    GuideObject *curve = currentObject();
    if (!curve || curve->kind != 8)
        return false;
    std::vector<CurvePoint> &points = curve->curvePoints;
    // Closing needs an open curve with at least three points; otherwise a click near the first
    // anchor is treated as an ordinary one.
    if (!curve->curveClosed && points.size() > 2) {
        const QPointF first = worldToScreen(transformPoint(points.front().anchor, modelMatrix(*curve)));
        const double dx = first.x() - widgetPos.x(), dy = first.y() - widgetPos.y();
        // A first anchor without a finite screen position can't close the curve. Squares avoid a
        // root: an offset of (10, 14) gives 296, within 324, and closes.
        if (std::isfinite(dx) && std::isfinite(dy) && dx * dx + dy * dy <= kCloseDistance * kCloseDistance) {
            recordUndoState();
            // Fetched again so that nothing below relies on the pointer or reference taken before
            // the undo snapshot.
            curve = currentObject();
            std::vector<CurvePoint> &closing = curve->curvePoints;
            // Closing adds no point; it only shapes the segment from last to first. With the last
            // anchor at x = 3 and the first at x = 0, d is -1, so the handles land at 2 and 1 and
            // the segment is straight.
            const V3 d = tangentStep(closing.back().anchor, closing.front().anchor);
            closing.back().outHandle = flat(add(closing.back().anchor, d));
            closing.front().inHandle = flat(sub(closing.front().anchor, d));
            curve->curveClosed = true;
            curveDrawingMode = false;
            if (curveCloseHint) {
                curveCloseHint = false;
                requestRender();
            }
            // Handle numbers are 0 for the anchor, 1 for the in handle and 2 for the out handle;
            // -1 matches none of them.
            activeCurvePoint = {currentIndex, 0, -1};
            commitCurveEdit(*curve);
            return true;
        }
    }
    Vector3 hit;
    if (!groundPlaneHit(widgetPos, hit))
        return false;
    // Recorded only once the floor is hit, so a click that misses leaves no undo step.
    recordUndoState();
    curve = currentObject();
    if (curveCloseHint) {
        curveCloseHint = false;
        requestRender();
    }
    std::vector<CurvePoint> &list = curve->curvePoints;
    V3 anchor;
    // The first click moves the object itself to the hit point; later clicks are converted into
    // that local frame.
    if (list.empty()) {
        curve->positionX = hit.x;
        curve->positionY = 0.0f;
        curve->positionZ = hit.z;
        syncTransformState(*curve);
    } else {
        anchor = flat(worldToObjectLocal(hit, *curve));
    }
    CurvePoint point;
    point.anchor = anchor;
    // Broken handles move independently, so bending one side of the point leaves the other as it
    // is.
    point.handlesBroken = true;
    point.handlesLinear = false;
    if (list.empty()) {
        point.inHandle = {anchor.x - kFallbackHandle, 0.0f, anchor.z};
        point.outHandle = {anchor.x + kFallbackHandle, 0.0f, anchor.z};
    } else {
        // The previous point's out handle is re-aimed at the new anchor, making the new segment
        // straight: from x = 0 to x = 6 the handles sit at 2 and 4, and the new out handle
        // continues to 8. This must precede push_back(), which may reallocate and invalidate the
        // reference.
        CurvePoint &last = list.back();
        const V3 d = tangentStep(last.anchor, anchor);
        last.outHandle = flat(add(last.anchor, d));
        point.inHandle = sub(anchor, d);
        point.outHandle = add(anchor, d);
    }
    list.push_back(point);
    activeCurvePoint = {currentIndex, int(list.size()) - 1, 2};
    commitCurveEdit(*curve);
    return true;
}

bool D3D11SceneWidget::curveDrawingHint(const QPoint &pos)
{
    bool hint = false;
    const GuideObject *curve = currentObject();
    if (width() > 0 && height() > 0 && curve && curve->kind == 8 && !curve->curveClosed
        && curve->curvePoints.size() >= 3) {
        const QPointF first = worldToScreen(transformPoint(curve->curvePoints.front().anchor, modelMatrix(*curve)));
        const double dx = first.x() - pos.x(), dy = first.y() - pos.y();
        hint = std::isfinite(dx) && std::isfinite(dy) && std::hypot(dx, dy) <= kCloseDistance;
    }
    // Hover calls arrive often, so a repaint is requested only when the hint changes.
    if (hint != curveCloseHint) {
        curveCloseHint = hint;
        requestRender();
    }
    setCursor(hint ? Qt::PointingHandCursor : Qt::CrossCursor);
    return hint;
}

bool D3D11SceneWidget::insertCurvePointAt(const QPoint &pos)
{
    if (!showObjects || width() <= 0 || height() <= 0)
        return false;
    int bestCurve = -1, bestSegment = -1;
    float bestT = 0.0f;
    // Pick radius in pixels, shrinking to the best distance so far. The comparison is strict, so
    // on a tie the object with the higher index, visited first, wins.
    double best = 12.0;
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
        const GuideObject &o = objects[size_t(i)];
        const int count = int(o.curvePoints.size());
        if (o.kind != 8 || !o.visible || count < 2)
            continue;
        const Matrix4x4 model = modelMatrix(o);
        // A closed curve has one more segment, from the last point back to the first: four points
        // give four segments, or three when open.
        const int segments = o.curveClosed ? count : count - 1;
        for (int k = 0; k < segments; ++k) {
            const CurvePoint &a = o.curvePoints[size_t(k)];
            const CurvePoint &b = o.curvePoints[size_t((k + 1) % count)];
            // Both ends are left out, so t runs from 1/80 to 79/80 and a split never falls on an
            // existing anchor's parameter.
            for (int s = 1; s < 80; ++s) {
                const float t = float(s) / 80.0f;
                QPointF screen;
                if (!projectInFront(transformPoint(bezierPoint(a.anchor, a.outHandle, b.inHandle, b.anchor, t), model),
                                    screen))
                    continue;
                const double d = std::hypot(screen.x() - pos.x(), screen.y() - pos.y());
                if (d < best) {
                    best = d;
                    bestCurve = i;
                    bestSegment = k;
                    bestT = t;
                }
            }
        }
    }
    if (bestCurve < 0)
        return false;
    recordUndoState();
    GuideObject &curve = objects[size_t(bestCurve)];
    std::vector<CurvePoint> &points = curve.curvePoints;
    const int endIndex = (bestSegment + 1) % int(points.size());
    CurvePoint &start = points[size_t(bestSegment)];
    CurvePoint &end = points[size_t(endIndex)];
    // Splits the cubic at bestT without changing its shape. For control points at x = 0, 1, 2, 3
    // and t = 0.5, a, b, c are 0.5, 1.5, 2.5, then d and e are 1 and 2, and the new anchor is 1.5.
    const V3 a = lerp(start.anchor, start.outHandle, bestT), b = lerp(start.outHandle, end.inHandle, bestT),
             c = lerp(end.inHandle, end.anchor, bestT);
    const V3 d = lerp(a, b, bestT), e = lerp(b, c, bestT);
    CurvePoint inserted;
    inserted.anchor = lerp(d, e, bestT);
    inserted.inHandle = d;
    inserted.outHandle = e;
    // The new handles are collinear but usually unequal: at t = 0.25 their lengths are in the
    // ratio 1 to 3. Mirroring them would alter the curve.
    inserted.handlesBroken = true;
    inserted.handlesLinear = false;
    // The neighbours are shortened before the insertion, because growing the vector can invalidate
    // start and end.
    start.outHandle = a;
    end.inHandle = c;
    int newIndex;
    // End index 0 means the closing segment was hit. Inserting there would make the new point the
    // first one, so it is appended: with four points it becomes index 4.
    if (endIndex == 0) {
        points.push_back(inserted);
        newIndex = int(points.size()) - 1;
    } else {
        points.insert(points.begin() + endIndex, inserted);
        newIndex = endIndex;
    }
    selectObject(bestCurve);
    activeCurvePoint = {bestCurve, newIndex, 0};
    commitCurveEdit(objects[size_t(bestCurve)]);
    return true;
}

// Only the object index is checked here; point must already be a valid index into that curve's
// points.
bool D3D11SceneWidget::pressCurveHandle(int object, int point, int part, Qt::KeyboardModifiers modifiers)
{
    if (!isValidObjectIndex(object))
        return false;
    // Shift on an anchor deletes it. With three points or fewer nothing changes, yet the press
    // still counts as handled and starts no drag.
    if (part == 0 && modifiers.testFlag(Qt::ShiftModifier)) {
        if (objects[size_t(object)].curvePoints.size() >= 4) {
            recordUndoState();
            std::vector<CurvePoint> &points = objects[size_t(object)].curvePoints;
            points.erase(points.begin() + point);
            // Erasing shifts the later indices, so stored point handles would refer to the wrong
            // point.
            activeCurvePoint = CurvePointHandle();
            draggedCurvePoint = CurvePointHandle();
            selectObject(object);
            commitCurveEdit(objects[size_t(object)]);
        }
        return true;
    }
    activeDistanceHandle = ObjectHandle();
    activeCommentHandle = ObjectHandle();
    selectObject(object);
    activeCurvePoint = draggedCurvePoint = {object, point, part};
    activeGizmoHandle = 0;
    // The state is captured before any movement, since dragCurvePoint() changes the points without
    // recording undo itself.
    dragStartSnapshot = captureUndoState();
    dragUndoPending = true;
    mouseMode = 6;
    setCursor(Qt::ClosedHandCursor);
    requestRender();
    return true;
}

void D3D11SceneWidget::dragCurvePoint(const Vector3 &worldPoint, bool mirror)
{
    const CurvePointHandle h = draggedCurvePoint;
    if (!isValidObjectIndex(h.object))
        return;
    GuideObject &curve = objects[size_t(h.object)];
    if (curve.kind != 8 || h.point < 0 || h.point >= int(curve.curvePoints.size()) || h.handle < 0 || h.handle > 2)
        return;
    CurvePoint &point = curve.curvePoints[size_t(h.point)];
    const V3 p = flat(worldToObjectLocal(worldPoint, curve));
    // Both handles shift by the anchor's movement, keeping the local shape. The offset needs the
    // old anchor, which is therefore overwritten last.
    if (h.handle == 0) {
        const float dx = p.x - point.anchor.x, dz = p.z - point.anchor.z;
        point.inHandle = {point.inHandle.x + dx, 0.0f, point.inHandle.z + dz};
        point.outHandle = {point.outHandle.x + dx, 0.0f, point.outHandle.z + dz};
        point.anchor = p;
    } else {
        // Pulling a handle off a linear point frees that handle alone; marking the point broken
        // keeps the mirroring below from moving the other.
        if (point.handlesLinear) {
            point.handlesLinear = false;
            point.handlesBroken = true;
        }
        V3 &moved = h.handle == 1 ? point.inHandle : point.outHandle;
        V3 &opposite = h.handle == 1 ? point.outHandle : point.inHandle;
        moved = p;
        const V3 &a = point.anchor;
        // Reflects the dragged handle through the anchor: anchor x = 2 and handle x = 3 put the
        // opposite at 1. Within 1e-6 of the anchor the opposite stays put instead of collapsing
        // onto it.
        if (mirror && !point.handlesBroken && std::hypot(p.x - a.x, p.z - a.z) > 1e-6f)
            opposite = {a.x - (p.x - a.x), 0.0f, a.z - (p.z - a.z)};
    }
    commitCurveEdit(curve);
}

// Each call on an anchor advances one step: linear to broken, broken to mirrored, mirrored to
// linear. A pick of anything but an anchor returns false and changes nothing.
bool D3D11SceneWidget::cycleCurveHandleType(const QPoint &pos)
{
    int object = -1, index = -1;
    if (pickCurveHandle(pos, object, index) != 0)
        return false;
    recordUndoState();
    GuideObject &curve = objects[size_t(object)];
    std::vector<CurvePoint> &points = curve.curvePoints;
    const int count = int(points.size());
    CurvePoint &point = points[size_t(index)];
    const V3 a = point.anchor;
    if (point.handlesLinear) {
        point.handlesLinear = false;
        point.handlesBroken = true;
        // An end of an open curve has no neighbour on one side, so a point 0.3 away along x stands
        // in, which gives a handle 0.1 long.
        const bool hasPrevious = index > 0 || curve.curveClosed;
        const bool hasNext = index < count - 1 || curve.curveClosed;
        // Adding count keeps the remainder non-negative: index 0 of 4 wraps to 3.
        const V3 previous = hasPrevious ? points[size_t((index - 1 + count) % count)].anchor
                                        : sub(a, {kFallbackHandle, 0.0f, 0.0f});
        const V3 next = hasNext ? points[size_t((index + 1) % count)].anchor : add(a, {kFallbackHandle, 0.0f, 0.0f});
        point.inHandle = flat(add(a, scaled(sub(previous, a), 1.0f / 3.0f)));
        point.outHandle = flat(add(a, scaled(sub(next, a), 1.0f / 3.0f)));
    } else if (point.handlesBroken) {
        point.handlesBroken = false;
        // The out handle is kept and the in handle becomes its reflection, replacing its former
        // position.
        point.inHandle = flat(sub(a, sub(point.outHandle, a)));
    } else {
        // A linear point has both handles on its anchor, so their earlier positions are lost and
        // the next step computes new ones from the neighbours.
        point.inHandle = point.outHandle = a;
        point.handlesLinear = true;
    }
    selectObject(object);
    activeCurvePoint = {object, index, 0};
    commitCurveEdit(objects[size_t(object)]);
    return true;
}

// Returns true whenever a curve point is active, even if the deletion is refused, so the result
// means handled rather than deleted.
bool D3D11SceneWidget::deleteActiveCurvePoint()
{
    if (!isCurvePointActive())
        return false;
    const CurvePointHandle h = activeCurvePoint;
    if (objects[size_t(h.object)].curvePoints.size() < 4)
        return true; // a curve keeps at least three points
    recordUndoState();
    GuideObject &curve = objects[size_t(h.object)];
    curve.curvePoints.erase(curve.curvePoints.begin() + h.point);
    activeCurvePoint = CurvePointHandle();
    draggedCurvePoint = CurvePointHandle();
    commitCurveEdit(curve);
    return true;
}
