#include "scene/geometry/GridCaps.h"

#include "scene/geometry/PlaneSurfaces.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using Vec3 = D3D11SceneWidget::Vector3;

namespace {

template <class Region>
Vec3 bisectIn(const Vec3 &a, const Vec3 &b, bool firstInside, const Region &region)
{
    const auto contains = [&region](const Vec3 &p) { return region.contains(p.x, p.z); };
    return firstInside ? bisectBoundary(a, b, contains) : bisectBoundary(b, a, contains);
}

// The cells of a cap between the cuts, outer loop over z, clipped and fanned
// double-sided; emit receives each triangle's three points.
template <class Inside, class Emit>
void clippedCapCells(const std::vector<float> &xs, const std::vector<float> &zs, float y, bool top,
                     const Inside &contains, const Emit &emit)
{
    for (size_t zi = 0; zi + 1 < zs.size(); ++zi) {
        const float z0 = zs[zi], z1 = zs[zi + 1];
        if (z1 - z0 <= 1e-6f)
            continue;
        for (size_t xi = 0; xi + 1 < xs.size(); ++xi) {
            const float x0 = xs[xi], x1 = xs[xi + 1];
            if (x1 - x0 <= 1e-6f)
                continue;
            const Vec3 corners[4] = {{x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {x0, y, z0}};
            const std::vector<Vec3> p = clipCellToRegion(corners, contains);
            for (size_t k = 1; k + 1 < p.size(); ++k) {
                if (top) {
                    emit(p[0], p[k], p[k + 1]);
                    emit(p[k + 1], p[k], p[0]);
                } else {
                    emit(p[0], p[k + 1], p[k]);
                    emit(p[k], p[k + 1], p[0]);
                }
            }
        }
    }
}

void cylinderCapCuts(const CylinderCapParameters &cap, bool full, std::vector<float> &xs, std::vector<float> &zs)
{
    const float r = cap.radius;
    CutList x(-r, r), z(-r, r);
    for (int i = 0; i <= cap.steps; ++i) {
        const float value = 2.0f * r * float(i) / float(cap.steps) - r;
        x.add(value);
        z.add(value);
    }
    x.add(0.0f);
    z.add(0.0f);
    if (!full) {
        const float end = cap.start + cap.sweep;
        x.add(std::sin(cap.start) * r);
        x.add(std::sin(end) * r);
        z.add(-std::cos(cap.start) * r);
        z.add(-std::cos(end) * r);
    }
    xs = x.sorted();
    zs = z.sorted();
}

SectorRegion capSector(const CylinderCapParameters &cap)
{
    return SectorRegion{cap.radius, cap.arcAngleDegrees >= 359.999f, cap.start, cap.start + cap.sweep};
}

} // namespace

bool SectorRegion::contains(float x, float z) const
{
    if (x * x + z * z > radius * radius + 1e-6f)
        return false;
    if (full)
        return true;
    const float angle = std::atan2(x, -z);
    return angle >= start - 1e-4f && angle <= end + 1e-4f;
}

bool RoundedRectRegion::contains(float x, float z) const
{
    if (x < xMin - 1e-6f || x > xMax + 1e-6f || z < zMin - 1e-6f || z > zMax + 1e-6f)
        return false;
    if (radius <= 1e-6f)
        return true;
    const float dx = std::max(std::fabs(x) - (halfWidth - radius), 0.0f);
    const float dz = std::max(std::fabs(z) - (halfDepth - radius), 0.0f);
    return dx * dx + dz * dz <= radius * radius + 1e-6f;
}

bool RoundedProfileRegion::contains(float x, float z) const
{
    if (x < xMin - 1e-6f || x > xMax + 1e-6f || z < zMin - 1e-6f || z > zMax + 1e-6f)
        return false;
    if (radius <= 1e-6f)
        return true;
    auto within = [&](float cx) {
        const float dx = x - cx, dz = z - cornerZ;
        return dx * dx + dz * dz <= radius * radius + 1e-6f;
    };
    if (x < leftCornerX && z < cornerZ)
        return within(leftCornerX);
    if (x > rightCornerX && z < cornerZ)
        return within(rightCornerX);
    return true;
}

bool RoundedPlaneRegion::contains(float x, float y) const
{
    if (std::fabs(x) > halfWidth + 1e-6f || std::fabs(y) > halfHeight + 1e-6f)
        return false;
    const float dy = std::max(std::fabs(y) - cornerY, 0.0f);
    const float dx = std::max(std::fabs(x) - cornerX, 0.0f);
    return dy * dy + dx * dx <= radius * radius + 1e-6f;
}

Vec3 bisectSectorBoundary(const Vec3 &a, const Vec3 &b, bool firstInside, const SectorRegion &region)
{
    return bisectIn(a, b, firstInside, region);
}

Vec3 bisectRoundedRectBoundary(const Vec3 &a, const Vec3 &b, bool firstInside, const RoundedRectRegion &region)
{
    return bisectIn(a, b, firstInside, region);
}

Vec3 bisectRoundedProfileBoundary(const Vec3 &a, const Vec3 &b, bool firstInside,
                                  const RoundedProfileRegion &region)
{
    Vec3 p = bisectIn(a, b, firstInside, region);
    p.y = 0.0f;
    return p;
}

Vec3 bisectRoundedPlaneBoundary(const Vec3 &a, const Vec3 &b, bool firstInside, const RoundedPlaneRegion &region)
{
    const auto contains = [&region](const Vec3 &p) { return region.contains(p.x, p.y); };
    Vec3 p = firstInside ? bisectBoundary(a, b, contains) : bisectBoundary(b, a, contains);
    p.z = 0.0f;
    return p;
}

void cylinderCapTriangles(const CylinderCapParameters &cap, float y, bool top, SceneTexturedVertices &out)
{
    const SectorRegion sector = capSector(cap);
    std::vector<float> xs, zs;
    cylinderCapCuts(cap, sector.full, xs, zs);
    const float span = std::max(2.0f * cap.radius, 1e-6f);
    auto vertex = [&](const Vec3 &p) {
        const TexturedVertex v{p.x, p.y, p.z, (p.x + cap.radius) / span, 1.0f - (p.z + cap.radius) / span};
        return rotateTexCoord(v, cap.textureAngle);
    };
    const auto contains = [&sector](const Vec3 &p) { return sector.contains(p.x, p.z); };
    clippedCapCells(xs, zs, y, top, contains, [&](const Vec3 &a, const Vec3 &b, const Vec3 &c) {
        out << vertex(a) << vertex(b) << vertex(c);
    });
}

void cylinderCapColorTriangles(const CylinderCapParameters &cap, float y, bool top, SceneColorVertices &out)
{
    const SectorRegion sector = capSector(cap);
    std::vector<float> xs, zs;
    cylinderCapCuts(cap, sector.full, xs, zs);
    const float s = top ? 0.86f : 0.62f;
    auto vertex = [&](const Vec3 &p) {
        return D3D11SceneWidget::ColorVertex{p.x, p.y, p.z, 0.5f * s, 0.52f * s, 0.52f * s, 1.0f};
    };
    const auto contains = [&sector](const Vec3 &p) { return sector.contains(p.x, p.z); };
    clippedCapCells(xs, zs, y, top, contains, [&](const Vec3 &a, const Vec3 &b, const Vec3 &c) {
        out << vertex(a) << vertex(b) << vertex(c);
    });
}

void boxCapColorTriangles(const BoxCapParameters &cap, float y, bool top, SceneColorVertices &out)
{
    const int cu = std::clamp(cap.uLines + 1, 1, 513);
    const int cv = std::clamp(cap.vLines + 1, 1, 513);
    CutList x(cap.xMin, cap.xMax), z(cap.zMin, cap.zMax);
    for (int i = 0; i <= cu; ++i)
        x.add(cap.xMin + (cap.xMax - cap.xMin) * float(i) / float(cu));
    for (int i = 0; i <= cv; ++i)
        z.add(cap.zMin + (cap.zMax - cap.zMin) * float(i) / float(cv));
    const float a = cap.halfWidth, b = cap.halfDepth, r = cap.cornerRadius;
    if (r > 1e-6f) {
        x.add(-(a - r));
        x.add(a - r);
        z.add(-(b - r));
        z.add(b - r);
        for (int i = 0; i <= cap.cornerLines; ++i) {
            const float t = (std::numbers::pi_v<float> / 2.0f) * float(i) / float(cap.cornerLines);
            x.add(-(r * std::cos(t) + a - r));
            x.add(r * std::cos(t) + a - r);
            z.add(-(r * std::sin(t) + b - r));
            z.add(r * std::sin(t) + b - r);
        }
    }
    const RoundedRectRegion region{a, b, r, cap.xMin, cap.xMax, cap.zMin, cap.zMax};
    const float s = std::clamp(top ? 0.86f : 0.62f, 0.0f, 1.0f);
    auto vertex = [s](const Vec3 &p) { return D3D11SceneWidget::ColorVertex{p.x, p.y, p.z, s, s, s, 1.0f}; };
    const auto contains = [&region](const Vec3 &p) { return region.contains(p.x, p.z); };
    clippedCapCells(x.sorted(), z.sorted(), y, top, contains, [&](const Vec3 &p0, const Vec3 &p1, const Vec3 &p2) {
        out << vertex(p0) << vertex(p1) << vertex(p2);
    });
}

void CutList::add(float value)
{
    if (std::isfinite(value))
        m_values.push_back(std::clamp(value, m_lo, m_hi));
}

std::vector<float> CutList::sorted() const
{
    std::vector<float> values = m_values;
    std::sort(values.begin(), values.end());
    std::vector<float> kept;
    kept.reserve(values.size());
    for (float v : values) {
        if (kept.empty() || v - kept.back() > 1e-5f)
            kept.push_back(v);
    }
    return kept;
}

void appendArcPoints(float centerX, float centerZ, float startAngle, float endAngle, int count, float radius,
                     std::vector<Vec3> &points)
{
    for (int i = 0; i <= count; ++i) {
        const float t = count > 0 ? startAngle + (endAngle - startAngle) * float(i) / float(count) : startAngle;
        const Vec3 p{centerX + radius * std::cos(t), 0.0f, centerZ + radius * std::sin(t)};
        if (!points.empty()) {
            const float dx = p.x - points.back().x, dz = p.z - points.back().z;
            if (dx * dx + dz * dz < 1e-6f)
                continue;
        }
        points.push_back(p);
    }
}

void appendDoubleSidedTriangle(const D3D11SceneWidget::ColorVertex &a, const D3D11SceneWidget::ColorVertex &b,
                               const D3D11SceneWidget::ColorVertex &c, SceneColorVertices &out)
{
    out << a << b << c << c << b << a;
}

void appendTexturedTriangle(SceneTexturedVertices &out, const TexturedVertex &a, const TexturedVertex &b,
                            const TexturedVertex &c)
{
    out << a << b << c;
}
