#include "scene/geometry/HorseshoeGeometry.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/GridCaps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using Vec3 = D3D11SceneWidget::Vector3;
using CV = D3D11SceneWidget::ColorVertex;

namespace {

struct Clamped {
    float W, H, D, r;
    int uLines, vLines, roundLines;
};

Clamped clampShape(const HorseshoeShape &s)
{
    Clamped c;
    c.W = std::max(s.halfWidth, 0.5f);
    c.H = std::max(s.halfHeight, 0.1f);
    c.D = std::max(s.halfDepth, 0.5f);
    c.r = clampHorseshoeCornerRadius(s.cornerRadius, c.W, c.D);
    c.uLines = std::clamp(s.uLines, 0, 512);
    c.vLines = std::clamp(s.vLines, 0, 512);
    c.roundLines = std::clamp(s.roundLines, 1, 512);
    return c;
}

float distanceSquaredXZ(const Vec3 &a, const Vec3 &b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
}

void appendKept(std::vector<Vec3> &points, const Vec3 &p)
{
    if (points.empty() || distanceSquaredXZ(points.back(), p) >= 1e-6f)
        points.push_back(p);
}

std::vector<Vec3> profileOf(const Clamped &c)
{
    std::vector<Vec3> points;
    points.reserve(2 * c.roundLines + 8);
    const float W = c.W, D = c.D, r = c.r;
    const int k = c.roundLines;
    appendKept(points, {-W, 0, D});
    appendKept(points, {-W, 0, -D + r});
    for (int i = 1; i <= k; ++i) {
        const float a = std::numbers::pi_v<float> + (float(i) / float(k)) * std::numbers::pi_v<float> / 2.0f;
        appendKept(points, {-W + r + r * std::cos(a), 0, -D + r + r * std::sin(a)});
    }
    appendKept(points, {W - r, 0, -D});
    for (int i = 1; i <= k; ++i) {
        const float a = 3.0f * std::numbers::pi_v<float> / 2.0f + (float(i) / float(k)) * std::numbers::pi_v<float> / 2.0f;
        appendKept(points, {W - r + r * std::cos(a), 0, -D + r + r * std::sin(a)});
    }
    appendKept(points, {W, 0, D});
    return points;
}

struct PathPoint {
    Vec3 p;
    float s;
};

// The profile with the vertical cuts inserted; empty for a degenerate profile.
std::vector<PathPoint> resampledPath(const Clamped &c)
{
    const std::vector<Vec3> profile = profileOf(c);
    std::vector<PathPoint> path;
    if (profile.size() < 2)
        return path;
    std::vector<float> s(profile.size(), 0.0f);
    for (size_t j = 1; j < profile.size(); ++j)
        s[j] = s[j - 1] + std::sqrt(std::max(distanceSquaredXZ(profile[j], profile[j - 1]), 0.0f));
    const float L = s.back();
    if (L <= 1e-6f)
        return path;
    std::vector<float> cuts;
    for (int i = 1; i <= c.vLines; ++i)
        cuts.push_back(L * float(i) / float(c.vLines + 1));
    std::sort(cuts.begin(), cuts.end());
    std::vector<float> kept;
    for (float cut : cuts) {
        if (kept.empty() || cut - kept.back() > 1e-4f)
            kept.push_back(cut);
    }
    auto append = [&path](const Vec3 &p, float arc) {
        if (path.empty() || distanceSquaredXZ(path.back().p, p) >= 1e-6f)
            path.push_back({p, arc});
    };
    size_t cursor = 0;
    for (size_t j = 0; j + 1 < profile.size(); ++j) {
        append(profile[j], s[j]);
        while (cursor < kept.size() && kept[cursor] < s[j + 1] - 1e-6f) {
            const float cut = kept[cursor++];
            if (cut <= s[j] + 1e-6f)
                continue;
            const float t = std::clamp((cut - s[j]) / std::max(s[j + 1] - s[j], 1e-6f), 0.0f, 1.0f);
            const Vec3 &a = profile[j], &b = profile[j + 1];
            append({a.x + (b.x - a.x) * t, 0.0f, a.z + (b.z - a.z) * t}, cut);
        }
    }
    append(profile.back(), L);
    return path;
}

std::vector<float> wallHeights(const Clamped &c)
{
    std::vector<float> heights;
    heights.push_back(-c.H);
    for (int i = 1; i <= c.uLines; ++i)
        heights.push_back(-c.H + 2.0f * c.H * float(i) / float(c.uLines + 1));
    heights.push_back(c.H);
    return heights;
}

// Walks the wall cells and the double-sided floor; the callbacks make the vertices.
template <class List, class WallVertex, class FloorVertex>
List horseshoeTriangles(const HorseshoeShape &shape, const WallVertex &wallVertex, const FloorVertex &floorVertex)
{
    List out;
    const Clamped c = clampShape(shape);
    const std::vector<PathPoint> path = resampledPath(c);
    if (path.empty())
        return out;
    const std::vector<float> heights = wallHeights(c);
    const float L = path.back().s;
    if (shape.wall) {
        out.reserve(qsizetype(path.size() - 1) * qsizetype(std::max<size_t>(heights.size() - 1, 1)) * 12);
        for (size_t j = 0; j + 1 < path.size(); ++j) {
            const PathPoint &a = path[j], &b = path[j + 1];
            for (size_t k = 0; k + 1 < heights.size(); ++k) {
                const auto D0 = wallVertex(a, b, heights[k], a.s / L, c.H);
                const auto C0 = wallVertex(a, b, heights[k], b.s / L, c.H, true);
                const auto B0 = wallVertex(a, b, heights[k + 1], b.s / L, c.H, true);
                const auto A0 = wallVertex(a, b, heights[k + 1], a.s / L, c.H);
                out << D0 << C0 << B0 << D0 << B0 << A0 << B0 << C0 << D0 << A0 << B0 << D0;
            }
        }
    }
    if (shape.floor) {
        const std::vector<Vec3> floor =
            horseshoeFloorTriangles(c.W, c.D, c.r, shape.uLines, shape.vLines, shape.roundLines);
        for (size_t i = 0; i + 2 < floor.size(); i += 3) {
            const auto p0 = floorVertex(floor[i], c), p1 = floorVertex(floor[i + 1], c),
                       p2 = floorVertex(floor[i + 2], c);
            out << p0 << p1 << p2 << p2 << p1 << p0;
        }
    }
    return out;
}

} // namespace

std::vector<Vec3> horseshoeProfile(const HorseshoeShape &shape)
{
    return profileOf(clampShape(shape));
}

SceneColorVertices horseshoeColorTriangles(const HorseshoeShape &shape)
{
    auto wall = [](const PathPoint &a, const PathPoint &b, float y, float, float, bool atEnd = false) {
        const float dx = b.p.x - a.p.x, dz = b.p.z - a.p.z;
        const float len = std::sqrt(std::max(dx * dx + dz * dz, 0.0f));
        const float f = len <= 1e-6f ? 1.0f : std::fabs(dz) / len;
        const float q = 0.86f + 0.12f * f;
        const Vec3 &p = atEnd ? b.p : a.p;
        return CV{p.x, y, p.z, 0.46f * q, 0.49f * q, 0.5f * q, 1.0f};
    };
    auto floor = [](const Vec3 &p, const Clamped &c) { return CV{p.x, -c.H, p.z, 0.3588f, 0.3822f, 0.39f, 1.0f}; };
    return horseshoeTriangles<SceneColorVertices>(shape, wall, floor);
}

SceneTexturedVertices horseshoeTexturedTriangles(const HorseshoeShape &shape)
{
    auto wall = [](const PathPoint &a, const PathPoint &b, float y, float u, float H, bool atEnd = false) {
        const Vec3 &p = atEnd ? b.p : a.p;
        return TexturedVertex{p.x, y, p.z, u, 1.0f - (y + H) / (2.0f * H)};
    };
    auto floor = [](const Vec3 &p, const Clamped &c) {
        return TexturedVertex{p.x, -c.H, p.z, std::clamp((p.x + c.W) / std::max(2.0f * c.W, 1e-6f), 0.0f, 1.0f),
                              1.0f - std::clamp((p.z + c.D) / std::max(2.0f * c.D, 1e-6f), 0.0f, 1.0f)};
    };
    return horseshoeTriangles<SceneTexturedVertices>(shape, wall, floor);
}

std::vector<Vec3> horseshoeFloorTriangles(float halfWidth, float halfDepth, float radius, int xLines, int zLines,
                                          int roundLines)
{
    const float W = std::max(halfWidth, 0.5f), D = std::max(halfDepth, 0.5f);
    const float r = clampHorseshoeCornerRadius(radius, W, D);
    const int nx = std::clamp(xLines, 0, 512) + 1, nz = std::clamp(zLines, 0, 512) + 1;
    const int nr = std::clamp(roundLines, 0, 512);
    CutList xCuts(-W, W), zCuts(-D, D);
    for (int i = 0; i <= nx; ++i)
        xCuts.add(-W + 2.0f * W * float(i) / float(nx));
    xCuts.add(-W);
    xCuts.add(W);
    for (int i = 0; i <= nz; ++i)
        zCuts.add(-D + 2.0f * D * float(i) / float(nz));
    zCuts.add(-D);
    zCuts.add(D);
    if (r > 1e-6f) {
        xCuts.add(r - W);
        xCuts.add(W - r);
        zCuts.add(r - D);
        if (nr > 0) {
            for (int i = 0; i <= nr; ++i) {
                const float theta = (float(i) / float(nr)) * std::numbers::pi_v<float> / 2.0f;
                xCuts.add(r * std::cos(theta + std::numbers::pi_v<float>) + (r - W));
                xCuts.add(r * std::cos(theta + 3.0f * std::numbers::pi_v<float> / 2.0f) + (W - r));
                zCuts.add(r * std::sin(theta + std::numbers::pi_v<float>) + (r - D));
                zCuts.add(r * std::sin(theta + 3.0f * std::numbers::pi_v<float> / 2.0f) + (r - D));
            }
        }
    }
    const std::vector<float> xs = xCuts.sorted(), zs = zCuts.sorted();
    const RoundedProfileRegion region{-W, W, -D, D, r, r - W, W - r, r - D};
    const auto contains = [&region](const Vec3 &p) { return region.contains(p.x, p.z); };
    std::vector<Vec3> out;
    out.reserve((zs.size() - 1) * (xs.size() - 1) * 6);
    for (size_t zi = 0; zi + 1 < zs.size(); ++zi) {
        if (zs[zi + 1] - zs[zi] <= 1e-6f)
            continue;
        for (size_t xi = 0; xi + 1 < xs.size(); ++xi) {
            if (xs[xi + 1] - xs[xi] <= 1e-6f)
                continue;
            const Vec3 corners[4] = {
                {xs[xi], 0, zs[zi]}, {xs[xi + 1], 0, zs[zi]}, {xs[xi + 1], 0, zs[zi + 1]}, {xs[xi], 0, zs[zi + 1]}};
            std::vector<Vec3> p = clipCellToRegion(corners, contains);
            for (Vec3 &q : p)
                q.y = 0.0f;
            for (size_t i = 2; i < p.size(); ++i) {
                out.push_back(p[0]);
                out.push_back(p[i - 1]);
                out.push_back(p[i]);
            }
        }
    }
    return out;
}

Vec3 transformHorseshoePoint(const D3D11SceneWidget::GuideObject &object, Vec3 point)
{
    const Matrix4x4 rotation =
        rotationMatrixFromEuler(object.horseshoeRotationX, object.horseshoeRotationY, object.horseshoeRotationZ);
    const Vec3 p = transformPoint(point, rotation);
    return {p.x + object.horseshoeCenterOffsetX, p.y + object.horseshoeCenterOffsetY,
            p.z + object.horseshoeCenterOffsetZ};
}

int lineCountToSegmentCount(int n)
{
    return std::clamp(n - 1, 0, 512);
}
