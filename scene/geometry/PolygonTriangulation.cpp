#include "scene/geometry/PolygonTriangulation.h"

#include "scene/geometry/PlaneSurfaces.h"

#include <QHash>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <numbers>

using Vec3 = D3D11SceneWidget::Vector3;
using CV = D3D11SceneWidget::ColorVertex;

namespace {

constexpr float kFullTurn = 6.283154f; // sweeps at or above this are full circles

struct CircleParameters {
    float radius = 0, hole = 0, sweep = 0;
    int segments = 0, rings = 0;
    bool valid = false;
};

CircleParameters prepareCircle(float radius, float holeRadius, int segments, int rings, float sweepDegrees)
{
    CircleParameters p;
    p.radius = std::max(radius, 0.0f);
    p.hole = std::min(std::max(holeRadius, 0.0f), std::max(p.radius - 1e-4f, 0.0f));
    p.sweep = std::clamp(sweepDegrees, 1.0f, 360.0f) * std::numbers::pi_v<float> / 180.0f;
    p.segments = std::clamp(segments < 1 ? 48 : segments, 3, 512);
    p.rings = std::min(rings < 1 ? 32 : rings, 512);
    p.valid = p.radius > 0.0f && p.radius > p.hole;
    return p;
}

bool reflexSector(float sweep)
{
    return sweep > std::numbers::pi_v<float> && sweep < kFullTurn;
}

// Drops a triangle whose centroid lies outside a sector wider than a half turn.
bool centroidInSector(float sweep, float cx, float cy)
{
    return !(reflexSector(sweep) && std::fabs(std::atan2(cy, cx)) > sweep / 2.0f);
}

struct GridContext {
    float radiusSquared = 0, holeSquared = 0, sweep = 0, snapSquared = 0;
    bool hasHole = false;
    Polygon2D outline;
    SceneColorVertices *out = nullptr;
};

void emitTriangleInSector(GridContext &ctx, const CV &a, const CV &b, const CV &c)
{
    if (!centroidInSector(ctx.sweep, (a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f))
        return;
    *ctx.out << a << b << c;
}

CV lerpVertex(const CV &a, const CV &b, float t)
{
    return CV{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.r + (b.r - a.r) * t,
              a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

void emitTriangleOutsideHole(GridContext &ctx, const CV &a, const CV &b, const CV &c)
{
    if (!ctx.hasHole) {
        emitTriangleInSector(ctx, a, b, c);
        return;
    }
    const CV v[3] = {a, b, c};
    auto survives = [&ctx](const CV &p) { return p.x * p.x + p.y * p.y >= ctx.holeSquared; };
    std::vector<CV> polygon;
    polygon.reserve(6);
    for (int i = 0; i < 3; ++i) {
        const CV &p = v[i], &q = v[(i + 1) % 3];
        const bool ps = survives(p), qs = survives(q);
        if (ps)
            polygon.push_back(p);
        if (ps == qs)
            continue;
        const float dx = q.x - p.x, dy = q.y - p.y;
        const float dd = dx * dx + dy * dy;
        if (dd <= 1e-9f) {
            polygon.push_back(p);
            continue;
        }
        const float bq = 2.0f * (p.x * dx + p.y * dy);
        const float cq = p.x * p.x + p.y * p.y - ctx.holeSquared;
        const float disc = std::max(bq * bq - 4.0f * dd * cq, 0.0f);
        const float t1 = (-bq - std::sqrt(disc)) / (2.0f * dd);
        const float t2 = (std::sqrt(disc) - bq) / (2.0f * dd);
        const float t = std::clamp((t1 >= -1e-6f && t1 <= 1.000001f) ? t1 : t2, 0.0f, 1.0f);
        polygon.push_back(lerpVertex(p, q, t));
    }
    for (size_t k = 2; k < polygon.size(); ++k) {
        const CV &p0 = polygon[0], &p1 = polygon[k - 1], &p2 = polygon[k];
        if (centroidInSector(ctx.sweep, (p0.x + p1.x + p2.x) / 3.0f, (p0.y + p1.y + p2.y) / 3.0f))
            *ctx.out << p0 << p1 << p2;
    }
}

void tessellateCirclePlaneCell(GridContext &ctx, float x0, float y0, float x1, float y1, float shade)
{
    auto vertex = [shade](float x, float y) {
        return CV{x, y, 0.0f, 0.42f * shade, 0.49f * shade, 0.56f * shade, 1.0f};
    };
    const float nx = x1 < 0 ? x1 : (x0 > 0 ? x0 : 0.0f);
    const float ny = y1 < 0 ? y1 : (y0 > 0 ? y0 : 0.0f);
    const float nearest = nx * nx + ny * ny;
    if (nearest > ctx.radiusSquared + 1e-6f)
        return;
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (ctx.hasHole) {
        bool allInHole = true;
        for (const auto &c : corners)
            allInHole = allInHole && c[0] * c[0] + c[1] * c[1] < ctx.holeSquared - 1e-6f;
        if (allInHole)
            return;
    }
    bool wholeInside = true;
    for (const auto &c : corners)
        wholeInside = wholeInside && c[0] * c[0] + c[1] * c[1] <= ctx.radiusSquared + 1e-6f;
    const bool touchesHole = ctx.hasHole && nearest <= ctx.holeSquared + 1e-6f;
    if (wholeInside && ctx.sweep >= kFullTurn && !touchesHole) {
        emitTriangleInSector(ctx, vertex(x0, y0), vertex(x1, y0), vertex(x1, y1));
        emitTriangleInSector(ctx, vertex(x0, y0), vertex(x1, y1), vertex(x0, y1));
        return;
    }
    Polygon2D quad = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    quad = clipPolygonToWedge(ctx.sweep, std::move(quad));
    quad = clipPolygonToConvexOutline(std::move(quad), ctx.outline, ctx.snapSquared);
    for (size_t t = 2; t < quad.size(); ++t)
        emitTriangleOutsideHole(ctx, vertex(quad[0][0], quad[0][1]), vertex(quad[t - 1][0], quad[t - 1][1]),
                                vertex(quad[t][0], quad[t][1]));
}

// Moves every vertex onto the first representative within the weld distance, searching
// the 3 x 3 block of hash cells around it.
void weldVertices(SceneColorVertices &vertices, float weld)
{
    QHash<QPair<qint64, qint64>, std::vector<int>> cells;
    std::vector<std::array<float, 2>> representatives;
    const double w = weld;
    const float weldSquared = weld * weld;
    for (CV &v : vertices) {
        const qint64 cx = qint64(std::floor(double(v.x) / w));
        const qint64 cy = qint64(std::floor(double(v.y) / w));
        bool found = false;
        for (qint64 yy = cy - 1; yy <= cy + 1 && !found; ++yy) {
            for (qint64 xx = cx - 1; xx <= cx + 1 && !found; ++xx) {
                const auto it = cells.constFind(qMakePair(xx, yy));
                if (it == cells.constEnd())
                    continue;
                for (int index : *it) {
                    const float dx = representatives[index][0] - v.x, dy = representatives[index][1] - v.y;
                    if (dx * dx + dy * dy <= weldSquared) {
                        v.x = representatives[index][0];
                        v.y = representatives[index][1];
                        found = true;
                        break;
                    }
                }
            }
        }
        if (!found) {
            cells[qMakePair(cx, cy)].push_back(int(representatives.size()));
            representatives.push_back({v.x, v.y});
        }
    }
}

SceneColorVertices removeSlivers(const SceneColorVertices &vertices, float weld)
{
    SceneColorVertices out;
    out.reserve(vertices.size());
    const float limit = 0.01f * weld * weld;
    for (qsizetype i = 0; i + 2 < vertices.size(); i += 3) {
        const CV &a = vertices[i], &b = vertices[i + 1], &c = vertices[i + 2];
        if (std::fabs((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x)) > limit)
            out << a << b << c;
    }
    return out;
}

SceneColorVertices gridCirclePlane(const CircleParameters &p)
{
    SceneColorVertices out;
    out.reserve(qsizetype(p.segments) * p.rings * 6);
    const float cw = 2.0f * p.radius / float(p.segments);
    const float ch = 2.0f * p.radius / float(p.rings);
    GridContext ctx;
    ctx.radiusSquared = p.radius * p.radius;
    ctx.holeSquared = p.hole * p.hole;
    ctx.hasHole = p.hole > 1e-6f;
    ctx.sweep = p.sweep;
    const float snap = std::max(0.02f * std::min(cw, ch), 1e-6f);
    ctx.snapSquared = snap * snap;
    const int m = std::clamp(4 * std::max(p.segments, p.rings), 96, 512);
    ctx.outline.reserve(m);
    for (int j = 0; j < m; ++j) {
        const float a = 2.0f * std::numbers::pi_v<float> * float(j) / float(m);
        ctx.outline.push_back({p.radius * std::cos(a), p.radius * std::sin(a)});
    }
    ctx.out = &out;
    for (int i = 0; i < p.rings; ++i) {
        const float shade = 0.88f + 0.12f * float(i) / float(std::max(p.rings - 1, 1));
        for (int j = 0; j < p.segments; ++j)
            tessellateCirclePlaneCell(ctx, float(j) * cw - p.radius, float(i) * ch - p.radius,
                                      float(j + 1) * cw - p.radius, float(i + 1) * ch - p.radius, shade);
    }
    const float weld = std::max(0.0005f * p.radius, 1e-6f);
    weldVertices(out, weld);
    return removeSlivers(out, weld);
}

} // namespace

std::vector<std::array<std::uint64_t, 3>> triangulateFloorPolygon(const std::vector<Vec3> &points)
{
    std::vector<std::array<std::uint64_t, 3>> triangles;
    size_t n = points.size();
    if (n > 2) {
        const float dx = points[n - 1].x - points[0].x, dz = points[n - 1].z - points[0].z;
        if (dx * dx + dz * dz <= 1e-8f)
            --n;
    }
    if (n < 3)
        return triangles;
    double area = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vec3 &a = points[i], &b = points[(i + 1) % n];
        area += double(a.x) * double(b.z) - double(a.z) * double(b.x);
    }
    if (std::fabs(area) <= 1e-8)
        return triangles;
    std::vector<size_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = area > 0 ? i : n - 1 - i;
    auto edge = [&points](size_t p, size_t q, size_t r) {
        return (points[q].x - points[p].x) * (points[r].z - points[p].z)
            - (points[q].z - points[p].z) * (points[r].x - points[p].x);
    };
    size_t budget = n * n;
    triangles.reserve(n);
    while (v.size() > 3 && budget > 0) {
        bool clipped = false;
        for (size_t j = 0; j < v.size(); ++j) {
            const size_t prev = v[(j + v.size() - 1) % v.size()], cur = v[j], next = v[(j + 1) % v.size()];
            if (edge(prev, cur, next) <= 1e-7f)
                continue;
            bool ear = true;
            for (size_t q : v) {
                if (q == prev || q == cur || q == next)
                    continue;
                if (edge(prev, cur, q) >= -1e-7f && edge(cur, next, q) >= -1e-7f && edge(next, prev, q) >= -1e-7f) {
                    ear = false;
                    break;
                }
            }
            if (!ear)
                continue;
            triangles.push_back({prev, cur, next});
            v.erase(v.begin() + std::ptrdiff_t(j));
            --budget;
            clipped = true;
            break;
        }
        if (!clipped)
            break;
    }
    if (v.size() == 3)
        triangles.push_back({v[0], v[1], v[2]});
    return triangles;
}

std::vector<PolarCircleVertex> polarCirclePlaneVertices(float radius, float holeRadius, int segments, int rings,
                                                        float sweepDegrees, bool polarUFlipped, bool polarVFlipped)
{
    std::vector<PolarCircleVertex> out;
    const CircleParameters p = prepareCircle(radius, holeRadius, segments, rings, sweepDegrees);
    if (!p.valid)
        return out;
    out.reserve(size_t(p.segments) * size_t(p.rings) * 6);
    const float a0 = -p.sweep / 2.0f, da = p.sweep / float(p.segments), w = p.radius - p.hole;
    auto emit = [&](const PolarCircleVertex &a, const PolarCircleVertex &b, const PolarCircleVertex &c) {
        if (centroidInSector(p.sweep, (a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f)) {
            out.push_back(a);
            out.push_back(b);
            out.push_back(c);
        }
    };
    for (int i = 0; i < p.rings; ++i) {
        const float ri = p.hole + w * float(i) / float(p.rings);
        const float ro = p.hole + w * float(i + 1) / float(p.rings);
        float vi = float(i) / float(p.rings), vo = float(i + 1) / float(p.rings);
        if (polarVFlipped) {
            vi = 1.0f - vi;
            vo = 1.0f - vo;
        }
        const float s = 0.86f + 0.14f * float(i) / float(std::max(p.rings - 1, 1));
        for (int k = 0; k < p.segments; ++k) {
            const float t0 = a0 + float(k) * da, t1 = a0 + float(k + 1) * da;
            float u0 = float(k) / float(p.segments), u1 = float(k + 1) / float(p.segments);
            if (polarUFlipped) {
                u0 = 1.0f - u0;
                u1 = 1.0f - u1;
            }
            const PolarCircleVertex A{ri * std::cos(t0), ri * std::sin(t0), 0, u0, vi, s};
            const PolarCircleVertex B{ri * std::cos(t1), ri * std::sin(t1), 0, u1, vi, s};
            const PolarCircleVertex C{ro * std::cos(t0), ro * std::sin(t0), 0, u0, vo, s};
            const PolarCircleVertex D{ro * std::cos(t1), ro * std::sin(t1), 0, u1, vo, s};
            emit(A, C, D);
            if (i > 0 || ri > 1e-6f)
                emit(A, D, B);
        }
    }
    return out;
}

SceneColorVertices circlePlaneColorVertices(float radius, float holeRadius, int segments, int rings, int mode,
                                            float sweepDegrees)
{
    const CircleParameters p = prepareCircle(radius, holeRadius, segments, rings, sweepDegrees);
    if (!p.valid)
        return {};
    if (mode != 1)
        return gridCirclePlane(p);
    const std::vector<PolarCircleVertex> polar =
        polarCirclePlaneVertices(radius, holeRadius, segments, rings, sweepDegrees, false, false);
    SceneColorVertices out;
    out.reserve(qsizetype(polar.size()));
    for (const PolarCircleVertex &v : polar)
        out << CV{v.x, v.y, 0.0f, 0.42f * v.shade, 0.49f * v.shade, 0.56f * v.shade, 1.0f};
    return out;
}

SceneTexturedVertices circlePlaneTexturedVertices(float radius, float holeRadius, int segments, int rings, int mode,
                                                  float sweepDegrees, bool polarUFlipped, bool polarVFlipped)
{
    if (mode != 1) {
        const float half = std::max(radius, 0.001f);
        return planarTexCoords(circlePlaneColorVertices(radius, holeRadius, segments, rings, mode, sweepDegrees),
                               half, half);
    }
    const std::vector<PolarCircleVertex> polar =
        polarCirclePlaneVertices(radius, holeRadius, segments, rings, sweepDegrees, polarUFlipped, polarVFlipped);
    SceneTexturedVertices out;
    out.reserve(qsizetype(polar.size()));
    for (const PolarCircleVertex &v : polar)
        out << TexturedVertex{v.x, v.y, v.z, v.u, v.v};
    return out;
}

Polygon2D clipPolygonToHalfPlane(Polygon2D polygon, float dx, float dy, bool keepLeft)
{
    Polygon2D out;
    if (polygon.empty())
        return out;
    out.reserve(polygon.size() + 2);
    auto side = [&](const std::array<float, 2> &p) {
        const float s = p[1] * dx - p[0] * dy;
        return keepLeft ? s : -s;
    };
    std::array<float, 2> prev = polygon.back();
    float sPrev = side(prev);
    for (const auto &cur : polygon) {
        const float sCur = side(cur);
        const bool prevIn = sPrev >= -1e-6f, curIn = sCur >= -1e-6f;
        if (prevIn != curIn) {
            const float denom = sPrev - sCur;
            const float t = std::fabs(denom) <= 1e-6f ? 0.0f : sPrev / denom;
            out.push_back({prev[0] + (cur[0] - prev[0]) * t, prev[1] + (cur[1] - prev[1]) * t});
        }
        if (curIn)
            out.push_back(cur);
        prev = cur;
        sPrev = sCur;
    }
    return out;
}

Polygon2D clipPolygonToWedge(float sweep, Polygon2D polygon)
{
    if (sweep >= kFullTurn || sweep > std::numbers::pi_v<float>)
        return polygon;
    const float h = sweep / 2.0f;
    polygon = clipPolygonToHalfPlane(std::move(polygon), std::cos(-h), std::sin(-h), true);
    return clipPolygonToHalfPlane(std::move(polygon), std::cos(h), std::sin(h), false);
}

Polygon2D clipPolygonToConvexOutline(Polygon2D polygon, const Polygon2D &outline, float snapDistanceSquared)
{
    const size_t m = outline.size();
    for (size_t i = 0; i < m && !polygon.empty(); ++i) {
        const auto &a = outline[i], &b = outline[(i + 1) % m];
        auto inside = [&](const std::array<float, 2> &q) {
            return (q[1] - a[1]) * (b[0] - a[0]) - (q[0] - a[0]) * (b[1] - a[1]) >= -1e-6f;
        };
        Polygon2D out;
        out.reserve(polygon.size() + 2);
        std::array<float, 2> prev = polygon.back();
        bool prevIn = inside(prev);
        for (const auto &cur : polygon) {
            const bool curIn = inside(cur);
            if (prevIn != curIn) {
                // The crossing of prev -> cur with the edge line a -> b.
                const float rx = cur[0] - prev[0], ry = cur[1] - prev[1];
                const float sx = b[0] - a[0], sy = b[1] - a[1];
                const float denom = rx * sy - ry * sx;
                if (std::fabs(denom) <= 1e-6f) {
                    out.push_back(cur);
                } else {
                    const float t = ((a[0] - prev[0]) * sy - (a[1] - prev[1]) * sx) / denom;
                    out.push_back({prev[0] + rx * t, prev[1] + ry * t});
                }
            }
            if (curIn)
                out.push_back(cur);
            prev = cur;
            prevIn = curIn;
        }
        polygon = std::move(out);
    }
    for (auto &p : polygon) {
        for (const auto &o : outline) {
            const float dx = p[0] - o[0], dy = p[1] - o[1];
            if (dx * dx + dy * dy <= snapDistanceSquared) {
                p = o;
                break;
            }
        }
    }
    Polygon2D merged;
    merged.reserve(polygon.size());
    for (const auto &p : polygon) {
        if (!merged.empty()) {
            const float dx = p[0] - merged.back()[0], dy = p[1] - merged.back()[1];
            if (dx * dx + dy * dy <= 1e-10f)
                continue;
        }
        merged.push_back(p);
    }
    if (merged.size() >= 2) {
        const float dx = merged.back()[0] - merged.front()[0], dy = merged.back()[1] - merged.front()[1];
        if (dx * dx + dy * dy <= 1e-10f)
            merged.pop_back();
    }
    return merged;
}
