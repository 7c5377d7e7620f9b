// What lies under a pixel and what a line of sight crosses: the object pick of a press,
// the screen picks of distance ends, curve handles and comments, ray and segment tests
// against one object, screen bounds, and the point snap of dragged points.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/geometry/DeviceModels.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/WallBuilders.h"
#include "scene/render/CommentAnnotations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

using namespace scene_vec;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

bool finitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

double screenDistance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

float cylinderAngleRadians(const D3D11SceneWidget::GuideObject &object)
{
    return std::clamp(object.cylinderAngle, 1.0f, 360.0f) * std::numbers::pi_v<float> / 180.0f;
}

bool hasCachedTriangles(const D3D11SceneWidget::GuideObject &object)
{
    return object.kind == 6 && !object.meshColorVertices.isEmpty();
}

// The triangles of a mesh, of a DXF drawing's surface or of a curve's wall; empty when the
// object is tested as something else.
bool surfaceTriangles(const D3D11SceneWidget::GuideObject &object, QList<D3D11SceneWidget::ColorVertex> &out)
{
    if (hasCachedTriangles(object)) {
        out = object.meshColorVertices;
        return true;
    }
    if (object.kind == 7 && hasDxfSurface(object)) {
        out = dxfExtrusionColorVertices(object);
        return true;
    }
    if (object.kind == 8 && isRenderableCurve(object)) {
        out = curveWallColorTriangles(object);
        return true;
    }
    return false;
}

V3 vertexPosition(const D3D11SceneWidget::ColorVertex &v)
{
    return {v.x, v.y, v.z};
}

// Moeller-Trumbore; the tolerance widens the barycentric range at the edges.
bool intersectTriangle(const V3 &o, const V3 &d, const V3 &v0, const V3 &v1, const V3 &v2, float tolerance, float &t)
{
    const V3 e1 = sub(v1, v0), e2 = sub(v2, v0);
    const V3 p = cross(d, e2);
    const float det = dot(e1, p);
    if (std::fabs(det) <= 1e-6f)
        return false;
    const float inv = 1.0f / det;
    const V3 s = sub(o, v0);
    const float u = dot(s, p) * inv;
    if (u < -tolerance || u > 1.0f + tolerance)
        return false;
    const V3 q = cross(s, e1);
    const float v = dot(d, q) * inv;
    if (v < -tolerance || u + v > 1.0f + tolerance)
        return false;
    t = dot(e2, q) * inv;
    return std::isfinite(t);
}

// Where o + s d meets the upright circle of that radius about the local y axis.
bool cylinderRoots(const V3 &o, const V3 &d, float radius, float roots[2])
{
    const float a = d.x * d.x + d.z * d.z;
    if (a <= 1e-6f)
        return false;
    const float b = 2.0f * (o.x * d.x + o.z * d.z), c = o.x * o.x + o.z * o.z - radius * radius;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return false;
    const float root = std::sqrt(discriminant);
    roots[0] = (-b - root) / (2.0f * a);
    roots[1] = (-b + root) / (2.0f * a);
    return true;
}

float component(const V3 &v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The segment's parameters of its closest approach to a ray (s >= 0 along the ray).
float raySegmentDistance(const V3 &o, const V3 &d, const V3 &start, const V3 &end, float &s)
{
    const V3 e = sub(end, start), w0 = sub(o, start);
    const float a = std::max(dot(d, d), 1e-6f), c = std::max(dot(e, e), 1e-6f), b = dot(d, e);
    const float denominator = a * c - b * b;
    float u;
    if (std::fabs(denominator) <= 1e-6f * a * c) {
        u = std::clamp(dot(w0, e) / c, 0.0f, 1.0f);
        s = std::max(0.0f, -dot(w0, d) / a);
    } else {
        const float dd = dot(d, w0), ee = dot(e, w0);
        s = std::max(0.0f, (b * ee - c * dd) / denominator);
        u = std::clamp((dot(sub(add(o, scaled(d, s)), start), e)) / c, 0.0f, 1.0f);
        s = std::max(0.0f, dot(sub(add(start, scaled(e, u)), o), d) / a);
    }
    const V3 onRay = add(o, scaled(d, s)), onSegment = add(start, scaled(e, u));
    return length(sub(onRay, onSegment));
}

// The slab test of a box; false when the ray misses it.
bool intersectBox(const V3 &o, const V3 &d, const V3 &half, float &t)
{
    float entry = -kInf, exit = kInf;
    for (int axis = 0; axis < 3; ++axis) {
        const float oa = component(o, axis), da = component(d, axis), h = component(half, axis);
        if (std::fabs(da) <= 1e-6f) {
            if (oa < -h || oa > h)
                return false;
            continue;
        }
        float t1 = (-h - oa) / da, t2 = (h - oa) / da;
        if (t1 > t2)
            std::swap(t1, t2);
        entry = std::max(entry, t1);
        exit = std::min(exit, t2);
    }
    if (exit < entry)
        return false;
    t = entry > 1e-4f ? entry : exit;
    return true;
}

float projectorBodyDepth(const D3D11SceneWidget::GuideObject &object)
{
    return std::max(0.12f, 0.62f * std::max(0.1f, object.halfWidth)) + 0.03f;
}

// Snapping to corners within 13 px and else to edges within 10 px of a point on screen.
struct SnapSearch {
    explicit SnapSearch(const D3D11SceneWidget &v) : view(v) {}
    const D3D11SceneWidget &view;
    QPointF target;
    double bestVertex = 13.0;
    double bestEdge = 10.0;
    bool vertexFound = false;
    bool edgeFound = false;
    V3 vertex;
    V3 edgePoint;

    void offerVertex(const V3 &p)
    {
        QPointF s;
        if (!view.projectInFront(p, s))
            return;
        const double d = screenDistance(s, target);
        if (d <= bestVertex) {
            bestVertex = d;
            vertex = p;
            vertexFound = true;
        }
    }

    void offerEdge(const V3 &a, const V3 &b)
    {
        QPointF sa, sb;
        if (!view.projectInFront(a, sa) || !view.projectInFront(b, sb))
            return;
        const double ex = sb.x() - sa.x(), ey = sb.y() - sa.y(), lengthSquared = ex * ex + ey * ey;
        if (std::sqrt(lengthSquared) < 0.001) {
            offerVertex(a);
            return;
        }
        const double t =
            std::clamp(((target.x() - sa.x()) * ex + (target.y() - sa.y()) * ey) / lengthSquared, 0.0, 1.0);
        const double d = std::hypot(sa.x() + t * ex - target.x(), sa.y() + t * ey - target.y());
        if (d <= bestEdge) {
            bestEdge = d;
            edgePoint = lerp(a, b, float(t));
            edgeFound = true;
        }
    }

    void offerBox(const Matrix4x4 &model, float w, float h, float d)
    {
        const V3 local[8] = {{-w, h, -d}, {w, h, -d}, {w, -h, -d}, {-w, -h, -d},
                             {-w, h, d},  {w, h, d},  {w, -h, d},  {-w, -h, d}};
        V3 corners[8];
        for (int i = 0; i < 8; ++i) {
            corners[i] = transformPoint(local[i], model);
            offerVertex(corners[i]);
        }
        static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                         {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (const auto &edge : edges)
            offerEdge(corners[edge[0]], corners[edge[1]]);
    }
};

} // namespace

float D3D11SceneWidget::pointSegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const double ex = b.x() - a.x(), ey = b.y() - a.y(), lengthSquared = ex * ex + ey * ey;
    if (lengthSquared <= 1e-6)
        return float(screenDistance(p, a));
    const double t = std::clamp(((p.x() - a.x()) * ex + (p.y() - a.y()) * ey) / lengthSquared, 0.0, 1.0);
    return float(std::hypot(a.x() + t * ex - p.x(), a.y() + t * ey - p.y()));
}

bool D3D11SceneWidget::intersectRayWithObject(const Vector3 &origin, const Vector3 &direction,
                                              const GuideObject &object, float &t, Vector3 &hit) const
{
    if (!object.visible || object.kind == 10)
        return false;
    if ((object.kind == 0 || object.kind == 1) && !object.hasImageContent())
        return false;
    const V3 o = worldToObjectLocal(origin, object);
    const V3 d = sub(worldToObjectLocal(add(origin, direction), object), o);
    float result = kInf;
    QList<ColorVertex> triangles;
    if (object.kind == 0 || object.kind == 1) {
        if (std::fabs(d.z) <= 1e-6f)
            return false;
        const float s = -o.z / d.z;
        const float x = o.x + s * d.x, y = o.y + s * d.y;
        if (std::fabs(x) > object.halfWidth || std::fabs(y) > object.halfHeight || !object.containsPlanePoint(x, y))
            return false;
        result = s;
    } else if (object.kind == 2) {
        const float angle = cylinderAngleRadians(object);
        const float radius = std::max(0.05f, std::max(0.1f, 2.0f * object.halfWidth) / std::max(0.001f, angle));
        float roots[2];
        if (!cylinderRoots(o, d, radius, roots))
            return false;
        for (float s : roots) {
            if (!(s > 1e-4f) || s >= result || std::fabs(o.y + s * d.y) > object.halfHeight)
                continue;
            const float px = o.x + s * d.x, pz = o.z + s * d.z;
            if (angle < 359.999f * std::numbers::pi_v<float> / 180.0f && std::fabs(std::atan2(px, -pz)) > angle / 2.0f)
                continue;
            result = s;
        }
    } else if (object.kind == 9) {
        float s = 0.0f;
        const V3 start{object.distanceStartX, object.distanceStartY, object.distanceStartZ};
        const V3 end{object.distanceEndX, object.distanceEndY, object.distanceEndZ};
        if (raySegmentDistance(o, d, start, end, s) > 0.1f)
            return false;
        result = s;
    } else if (surfaceTriangles(object, triangles)) {
        // Read through a const view: the list shares the object's vertices, and a non-const
        // index would copy the whole mesh on every pick.
        const QList<ColorVertex> &shared = triangles;
        for (qsizetype k = 0; k + 2 < shared.size(); k += 3) {
            float s;
            if (intersectTriangle(o, d, vertexPosition(shared[k]), vertexPosition(shared[k + 1]),
                                  vertexPosition(shared[k + 2]), 1e-4f, s)
                && s > 1e-4f && s < result)
                result = s;
        }
    } else {
        if (!intersectBox(o, d, {object.halfWidth, object.halfHeight, std::max(0.01f, object.halfDepth)}, result))
            return false;
    }
    if (!(result > 1e-4f) || !std::isfinite(result))
        return false;
    t = result;
    hit = add(origin, scaled(direction, result));
    return true;
}

bool D3D11SceneWidget::segmentHitsObject(const Vector3 &a, const Vector3 &b, const GuideObject &object,
                                         float &t) const
{
    t = 1.0f;
    if (!object.visible || object.kind == 9 || object.kind == 10)
        return false;
    constexpr float lo = 0.0008f, hi = 0.9992f, tolerance = 0.0015f;
    const V3 o = worldToObjectLocal(a, object);
    const V3 d = sub(worldToObjectLocal(b, object), o);
    const auto inWindow = [&](float p) { return p > lo && p < hi; };
    bool found = false;
    QList<ColorVertex> triangles;
    if (object.kind == 2) {
        // The surfaces the wall builder draws: the wall (also when nothing else is chosen)
        // and the top and floor caps, sectors of the wall's arc.
        const float angle = cylinderAngleRadians(object);
        const float radius = cylinderWallRadius(object.halfWidth, object.cylinderAngle);
        const bool partial = angle < 6.2800436f;
        const auto withinArc = [&](float x, float z) {
            return !partial || std::fabs(std::atan2(x, -z)) <= angle / 2.0f + tolerance;
        };
        const auto offer = [&](float p) {
            if (inWindow(p) && p < t) {
                t = p;
                found = true;
            }
        };
        float roots[2];
        if ((object.cylinderWall || (!object.cylinderTop && !object.cylinderFloor)) && cylinderRoots(o, d, radius, roots)) {
            for (float p : roots) {
                if (std::fabs(o.y + p * d.y) <= object.halfHeight + tolerance && withinArc(o.x + p * d.x, o.z + p * d.z))
                    offer(p);
            }
        }
        for (const auto &[capped, y] : {std::pair{object.cylinderTop, object.halfHeight},
                                        std::pair{object.cylinderFloor, -object.halfHeight}}) {
            if (!capped || std::fabs(d.y) <= 1e-6f)
                continue;
            const float p = (y - o.y) / d.y;
            const float x = o.x + p * d.x, z = o.z + p * d.z;
            if (x * x + z * z <= (radius + tolerance) * (radius + tolerance) && withinArc(x, z))
                offer(p);
        }
        return found;
    }
    if (object.kind == 5) {
        if (std::fabs(d.z) <= 1e-6f)
            return false;
        const float p = -o.z / d.z;
        if (!inWindow(p)
            || !personSilhouetteContains(o.x + p * d.x, o.y + p * d.y, object.halfWidth, object.halfHeight, tolerance))
            return false;
        t = p;
        return true;
    }
    if (surfaceTriangles(object, triangles)) {
        const QList<ColorVertex> &shared = triangles;
        for (qsizetype k = 0; k + 2 < shared.size(); k += 3) {
            float p;
            if (intersectTriangle(o, d, vertexPosition(shared[k]), vertexPosition(shared[k + 1]),
                                  vertexPosition(shared[k + 2]), tolerance, p)
                && inWindow(p) && p < t) {
                t = p;
                found = true;
            }
        }
        return found;
    }
    if (object.kind == 3 || object.kind == 6) {
        const V3 half{object.halfWidth, object.halfHeight,
                      object.kind == 3 ? projectorBodyDepth(object) : std::max(0.001f, object.halfDepth)};
        float start = lo, end = hi;
        for (int axis = 0; axis < 3; ++axis) {
            const float oa = component(o, axis), da = component(d, axis), h = component(half, axis);
            if (std::fabs(da) <= 1e-6f) {
                if (oa < -h - tolerance || oa > h + tolerance)
                    return false;
                continue;
            }
            float t1 = (-h - oa) / da, t2 = (h - oa) / da;
            if (t1 > t2)
                std::swap(t1, t2);
            start = std::max(start, t1);
            end = std::min(end, t2);
        }
        if (start > end || end <= lo || start >= hi)
            return false;
        t = start > lo ? start : end;
        return true;
    }
    // Flat objects and line drawings: their local plane z = 0.
    if (std::fabs(d.z) <= 1e-6f)
        return false;
    const float p = -o.z / d.z;
    if (!inWindow(p) || p >= t)
        return false;
    const float x = o.x + p * d.x, y = o.y + p * d.y;
    if (std::fabs(x) > object.halfWidth + tolerance || std::fabs(y) > object.halfHeight + tolerance)
        return false;
    if ((object.kind == 0 || object.kind == 1)
        && !object.containsPlanePoint(std::clamp(x, -object.halfWidth, object.halfWidth),
                                      std::clamp(y, -object.halfHeight, object.halfHeight)))
        return false;
    t = p;
    return true;
}

int D3D11SceneWidget::pickObjectAt(const QPoint &pixel) const
{
    if (!showObjects || objects.empty() || width() <= 0 || height() <= 0)
        return -1;
    Vector3 origin, direction;
    pickRay(QPointF(pixel), origin, direction);
    const auto skippedDevice = [this](const GuideObject &object) {
        return lookThroughActive && (object.kind == 3 || object.kind == 4);
    };
    const int count = int(objects.size());

    int best = -1;
    float bestT = kInf;
    for (int i = count - 1; i >= 0; --i) {
        const GuideObject &object = objects[size_t(i)];
        float t;
        Vector3 hit;
        if (object.kind != 3 || !object.visible || skippedDevice(object))
            continue;
        if (intersectRayWithObject(origin, direction, object, t, hit) && t > 1e-4f && t < bestT) {
            bestT = t;
            best = i;
        }
    }
    if (best >= 0)
        return best;

    // A see-through current object stays pickable behind what lies in front of it.
    if (const GuideObject *current = currentObject()) {
        float t;
        Vector3 hit;
        if (std::clamp(current->objectOpacity, 0.0f, 1.0f) < 0.999f && current->kind != 9 && current->kind != 10
            && !skippedDevice(*current) && intersectRayWithObject(origin, direction, *current, t, hit) && t > 1e-4f)
            return currentIndex;
    }

    int comment = -1;
    if (pickCommentHandle(pixel, comment) >= 0)
        return comment;

    const QPointF p(pixel);
    for (int i = count - 1; i >= 0; --i) {
        const GuideObject &object = objects[size_t(i)];
        if (!object.visible || object.kind == 3 || object.kind == 9 || object.kind == 10 || skippedDevice(object))
            continue;
        const bool lines = (object.kind == 7 && !hasDxfSurface(object)) || (object.kind == 8 && !isRenderableCurve(object));
        float distance = kInf;
        if (lines) {
            const QList<ColorVertex> vertices = object.kind == 7 ? object.meshColorVertices : curveColorVertices(object);
            if (vertices.size() < 2)
                continue;
            const Matrix4x4 model = modelMatrix(object);
            double nearest = 8.0;
            bool any = false;
            for (qsizetype k = 0; k + 1 < vertices.size(); k += 2) {
                const V3 a = transformPoint(vertexPosition(vertices[k]), model);
                const V3 b = transformPoint(vertexPosition(vertices[k + 1]), model);
                const QPointF sa = worldToScreen(a), sb = worldToScreen(b);
                if (!finitePoint(sa) || !finitePoint(sb))
                    continue;
                const double d = pointSegmentDistance(p, sa, sb);
                if (d > nearest || (any && d >= nearest))
                    continue;
                const float along = dot(sub(scaled(add(a, b), 0.5f), origin), direction);
                if (!(along > 1e-4f))
                    continue;
                nearest = d;
                distance = along;
                any = true;
            }
            if (!any)
                continue;
        } else {
            float t;
            Vector3 hit;
            if (!intersectRayWithObject(origin, direction, object, t, hit) || !(t > 1e-4f))
                continue;
            distance = t;
        }
        if (distance < bestT) {
            bestT = distance;
            best = i;
        }
    }
    return best;
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::distanceHandleWorldPosition(int object, int end) const
{
    if (!isValidObjectIndex(object) || end < 0 || end > 1)
        return {};
    const GuideObject &o = objects[size_t(object)];
    if (o.kind != 9)
        return {o.positionX, o.positionY, o.positionZ};
    const Vector3 local = end == 0 ? Vector3{o.distanceStartX, o.distanceStartY, o.distanceStartZ}
                                   : Vector3{o.distanceEndX, o.distanceEndY, o.distanceEndZ};
    return transformPoint(local, modelMatrix(o));
}

int D3D11SceneWidget::pickDistanceHandle(const QPoint &pixel, int &object) const
{
    object = -1;
    if (!showObjects || objects.empty() || width() <= 0 || height() <= 0)
        return -1;
    const QPointF p(pixel);
    int bestEnd = -1;
    double bestScore = kInf;
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
        const GuideObject &o = objects[size_t(i)];
        if (o.kind != 9 || !o.visible)
            continue;
        const Matrix4x4 model = modelMatrix(o);
        const V3 axes[3] = {normalizedOrZero({model.m[0][0], model.m[0][1], model.m[0][2]}),
                            normalizedOrZero({model.m[1][0], model.m[1][1], model.m[1][2]}),
                            normalizedOrZero({model.m[2][0], model.m[2][1], model.m[2][2]})};
        const V3 ends[2] = {distanceHandleWorldPosition(i, 0), distanceHandleWorldPosition(i, 1)};
        const float m = std::clamp(worldSizeOfPixels(scaled(add(ends[0], ends[1]), 0.5f), 18.0f), 0.045f, 0.16f);
        for (int end = 0; end < 2; ++end) {
            QPointF centre;
            if (!projectInFront(ends[end], centre))
                continue;
            const double toEnd = screenDistance(p, centre);
            double toCross = kInf;
            for (const V3 &axis : axes) {
                QPointF a, b;
                if (projectInFront(sub(ends[end], scaled(axis, m)), a) && projectInFront(add(ends[end], scaled(axis, m)), b))
                    toCross = std::min(toCross, double(pointSegmentDistance(p, a, b)));
            }
            if (toEnd > 14.0 && toCross > 10.0)
                continue;
            const double score = std::min(toEnd, toCross);
            if (score <= bestScore) {
                bestScore = score;
                bestEnd = end;
                object = i;
            }
        }
    }
    return bestEnd;
}

int D3D11SceneWidget::pickDistanceLine(const QPoint &pixel) const
{
    if (!showObjects || objects.empty() || width() <= 0 || height() <= 0)
        return -1;
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
        const GuideObject &o = objects[size_t(i)];
        if (o.kind != 9 || !o.visible)
            continue;
        QPointF a, b;
        if (!projectInFront(distanceHandleWorldPosition(i, 0), a) || !projectInFront(distanceHandleWorldPosition(i, 1), b))
            continue;
        if (pointSegmentDistance(QPointF(pixel), a, b) <= 9.0f)
            return i;
    }
    return -1;
}

int D3D11SceneWidget::pickCurveHandle(const QPoint &pixel, int &object, int &point) const
{
    object = point = -1;
    if (!showObjects || objects.empty() || width() <= 0 || height() <= 0)
        return -1;
    const QPointF p(pixel);
    int bestPart = -1;
    double best = 16.0;
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
        const GuideObject &o = objects[size_t(i)];
        if (o.kind != 8 || !o.visible)
            continue;
        const Matrix4x4 model = modelMatrix(o);
        for (int k = 0; k < int(o.curvePoints.size()); ++k) {
            const CurvePoint &c = o.curvePoints[size_t(k)];
            const V3 parts[3] = {c.anchor, c.inHandle, c.outHandle};
            for (int part = 0; part < 3; ++part) {
                QPointF s;
                if (!projectInFront(transformPoint(parts[part], model), s))
                    continue;
                const double d = screenDistance(p, s);
                if (bestPart < 0 ? d <= best : d < best) {
                    best = d;
                    bestPart = part;
                    object = i;
                    point = k;
                }
            }
        }
    }
    return bestPart;
}

int D3D11SceneWidget::pickCommentHandle(const QPoint &pixel, int &object) const
{
    object = -1;
    if (!showObjects || objects.empty() || width() <= 0 || height() <= 0)
        return -1;
    const QPointF p(pixel);
    const Matrix4x4 r = viewRotationMatrix();
    const V3 right = normalizedOrZero({r.m[0][0], r.m[1][0], r.m[2][0]});
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
        const GuideObject &o = objects[size_t(i)];
        if (o.kind != 10 || !o.visible)
            continue;
        const V3 origin = objectWorldOrigin(o);
        QPointF centre, rim;
        if (projectInFront(origin, centre)) {
            const float radius = 0.1f * std::clamp(o.annotationCircleScale, 0.25f, 8.0f);
            const double r =
                projectInFront(add(origin, scaled(right, radius)), rim) ? screenDistance(centre, rim) : 0.0;
            if (screenDistance(p, centre) <= std::max(r + 8.0, 10.0)) {
                object = i;
                return 0;
            }
        }
        if (annotationCommentScreenRect(o).adjusted(-8, -8, 8, 8).contains(p)) {
            object = i;
            return 1;
        }
    }
    return -1;
}

bool D3D11SceneWidget::objectScreenBounds(const GuideObject &object, QRectF &out) const
{
    if (!object.visible || width() <= 0 || height() <= 0)
        return false;
    if (lookThroughActive && (object.kind == 3 || object.kind == 4))
        return false;
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    const auto unite = [&](const QPointF &s) {
        if (!finitePoint(s))
            return;
        if (!any) {
            minX = maxX = s.x();
            minY = maxY = s.y();
            any = true;
            return;
        }
        minX = std::min(minX, s.x()), maxX = std::max(maxX, s.x());
        minY = std::min(minY, s.y()), maxY = std::max(maxY, s.y());
    };
    for (const Vector3 &point : objectBoundsPoints(object, true))
        unite(worldToScreen(point));
    if (object.kind == 10) {
        const QRectF card = annotationCommentScreenRect(object);
        unite(card.topLeft());
        unite(card.bottomRight());
    }
    if (any)
        out = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
    return any;
}

bool D3D11SceneWidget::findSnapPoint(const Vector3 &point, int excludedIndex, Vector3 &snapped) const
{
    if (!showObjects || objects.empty() || width() <= 0 || height() <= 0)
        return false;
    SnapSearch search(*this);
    if (!projectInFront(point, search.target))
        return false;
    for (int i = 0; i < int(objects.size()); ++i) {
        const GuideObject &o = objects[size_t(i)];
        if (i == excludedIndex || !o.visible || o.kind == 9 || o.kind == 10)
            continue;
        const Matrix4x4 model = modelMatrix(o);
        const float a = std::max(0.001f, o.halfWidth), b = std::max(0.001f, o.halfHeight);
        if (o.kind == 0 || o.kind == 1) {
            const V3 corners[4] = {transformPoint({-a, b, 0}, model), transformPoint({a, b, 0}, model),
                                   transformPoint({a, -b, 0}, model), transformPoint({-a, -b, 0}, model)};
            for (const V3 &c : corners)
                search.offerVertex(c);
            for (int k = 0; k < 4; ++k)
                search.offerEdge(corners[k], corners[(k + 1) % 4]);
        } else if (o.kind == 2) {
            const float degrees = std::clamp(o.cylinderAngle, 1.0f, 360.0f), angle = degrees * std::numbers::pi_v<float> / 180.0f;
            const float radius = std::max(0.05f, 2.0f * a / std::max(0.001f, angle));
            const int n = std::clamp(int(std::ceil(degrees / 4.0f)), 4, 144);
            V3 lastTop, lastBottom;
            for (int k = 0; k <= n; ++k) {
                const float theta = -angle / 2.0f + angle * float(k) / float(n);
                const V3 top = transformPoint({radius * std::sin(theta), b, -radius * std::cos(theta)}, model);
                const V3 bottom = transformPoint({radius * std::sin(theta), -b, -radius * std::cos(theta)}, model);
                search.offerVertex(top);
                search.offerVertex(bottom);
                search.offerEdge(bottom, top);
                if (k > 0) {
                    search.offerEdge(lastTop, top);
                    search.offerEdge(lastBottom, bottom);
                }
                lastTop = top;
                lastBottom = bottom;
            }
        } else if (o.kind == 3) {
            search.offerBox(model, a, b, projectorBodyDepth(o));
        } else if (o.kind == 6 && o.meshColorVertices.size() >= 3) {
            const QList<ColorVertex> &v = o.meshColorVertices;
            for (qsizetype k = 0; k + 2 < v.size(); k += 3) {
                const V3 p0 = transformPoint(vertexPosition(v[k]), model);
                const V3 p1 = transformPoint(vertexPosition(v[k + 1]), model);
                const V3 p2 = transformPoint(vertexPosition(v[k + 2]), model);
                search.offerVertex(p0);
                search.offerVertex(p1);
                search.offerVertex(p2);
                search.offerEdge(p0, p1);
                search.offerEdge(p1, p2);
                search.offerEdge(p2, p0);
            }
        } else {
            search.offerBox(model, a, b, std::max(0.001f, o.halfDepth));
        }
    }
    if (search.vertexFound)
        snapped = search.vertex;
    else if (search.edgeFound)
        snapped = search.edgePoint;
    return search.vertexFound || search.edgeFound;
}

bool D3D11SceneWidget::isDistanceHandleActive() const
{
    const ObjectHandle &h = activeDistanceHandle;
    return showObjects && isValidObjectIndex(h.object) && objects[size_t(h.object)].visible
           && objects[size_t(h.object)].kind == 9 && (h.part == 0 || h.part == 1);
}

bool D3D11SceneWidget::isHoveringAnnotationHandle() const
{
    const ObjectHandle &h = activeCommentHandle;
    return showObjects && isValidObjectIndex(h.object) && objects[size_t(h.object)].visible
           && objects[size_t(h.object)].kind == 10 && (h.part == 0 || h.part == 1);
}

bool D3D11SceneWidget::isCurvePointActive() const
{
    const CurvePointHandle &h = activeCurvePoint;
    if (!showObjects || !isValidObjectIndex(h.object))
        return false;
    const GuideObject &o = objects[size_t(h.object)];
    return o.visible && o.kind == 8 && h.point >= 0 && h.point < int(o.curvePoints.size()) && h.handle >= 0
           && h.handle <= 2;
}
