#include "scene/geometry/MeshPresets.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/GridCaps.h"
#include "scene/geometry/HorseshoeGeometry.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/PolygonTriangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using Vec3 = D3D11SceneWidget::Vector3;
using CV = D3D11SceneWidget::ColorVertex;

namespace {

int roundedMm(float metres, int floor)
{
    return std::max(floor, int(std::lround(metres * 1000.0f)));
}

float lengthXZ(const Vec3 &a, const Vec3 &b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z));
}

void appendFar(std::vector<Vec3> &points, const Vec3 &p)
{
    if (!points.empty()) {
        const float dx = p.x - points.back().x, dz = p.z - points.back().z;
        if (dx * dx + dz * dz < 1e-6f)
            return;
    }
    points.push_back(p);
}

// The path with vLines evenly spaced cuts inserted; closed paths include the closing edge.
std::vector<Vec3> refinedPath(const std::vector<Vec3> &points, int vLines, bool closed)
{
    const size_t n = points.size();
    const size_t edges = closed ? n : n - 1;
    std::vector<float> s(edges + 1, 0.0f);
    for (size_t i = 0; i < edges; ++i)
        s[i + 1] = s[i] + lengthXZ(points[i], points[(i + 1) % n]);
    const float L = s[edges];
    std::vector<float> cuts;
    if (vLines > 0 && L > 1e-6f) {
        for (int k = 1; k <= vLines; ++k)
            cuts.push_back(float(k) * L / float(vLines + 1));
    }
    std::vector<Vec3> refined;
    refined.reserve(n + cuts.size());
    size_t cursor = 0;
    for (size_t i = 0; i < n; ++i) {
        appendFar(refined, points[i]);
        if (i >= edges)
            break;
        const Vec3 &a = points[i], &b = points[(i + 1) % n];
        while (cursor < cuts.size() && cuts[cursor] < s[i + 1] - 1e-6f) {
            const float cut = cuts[cursor++];
            if (cut <= s[i] + 1e-6f)
                continue;
            const float t = std::clamp((cut - s[i]) / std::max(s[i + 1] - s[i], 1e-6f), 0.0f, 1.0f);
            appendFar(refined, {a.x + t * (b.x - a.x), 0.0f, a.z + t * (b.z - a.z)});
        }
    }
    return refined;
}

std::vector<float> rowHeights(float h, int uLines)
{
    std::vector<float> heights;
    heights.reserve(uLines + 2);
    heights.push_back(-h);
    for (int k = 1; k <= uLines; ++k)
        heights.push_back(2.0f * h * float(k) / float(uLines + 1) - h);
    heights.push_back(h);
    return heights;
}

std::vector<Vec3> lShapePath(float w, float d, float r, int cornerSegments)
{
    std::vector<Vec3> path;
    appendFar(path, {-w, 0, d});
    if (r <= 1e-6f) {
        appendFar(path, {-w, 0, -d});
    } else {
        appendFar(path, {-w, 0, -d + r});
        for (int i = 1; i <= cornerSegments; ++i) {
            const float t = std::numbers::pi_v<float> + (std::numbers::pi_v<float> / 2.0f) * float(i) / float(cornerSegments);
            appendFar(path, {-w + r + r * std::cos(t), 0, -d + r + r * std::sin(t)});
        }
    }
    appendFar(path, {w, 0, -d});
    return path;
}

struct SphereRings {
    int segments = 0, rings = 0;
    float radius = 0, verticalRadius = 0, offset = 0;
    float phi0 = 0, dPhi = 0, theta0 = 0, dTheta = 0;
    bool full = false, topPole = false, bottomPole = false;
    std::vector<float> params;
};

SphereRings sphereRings(float radius, float height, int segments, int rings, bool dome, float uStart, float uEnd,
                        float vStart, float vEnd)
{
    SphereRings s;
    s.radius = std::max(radius, 0.0f);
    const float H = std::max(height, 0.0f);
    s.segments = std::clamp(segments < 1 ? 48 : segments, 3, 512);
    s.rings = std::clamp(rings < 1 ? (dome ? 16 : 32) : rings, 2, 512);
    s.verticalRadius = dome ? H : H / 2.0f;
    s.offset = dome ? -H / 2.0f : 0.0f;
    normalizeDegreeRange(uStart, uEnd, 360.0f);
    normalizeDegreeRange(vStart, vEnd, 180.0f);
    s.phi0 = uStart * std::numbers::pi_v<float> / 180.0f;
    s.dPhi = (uEnd - uStart) * std::numbers::pi_v<float> / 180.0f;
    s.theta0 = vStart * std::numbers::pi_v<float> / 180.0f;
    s.dTheta = (vEnd - vStart) * std::numbers::pi_v<float> / 180.0f;
    s.full = std::fabs(s.dPhi - 6.2831855f) <= 1e-4f;
    s.topPole = std::fabs(std::sin(s.theta0)) <= 1e-4f;
    s.bottomPole = std::fabs(std::sin(s.theta0 + s.dTheta)) <= 1e-4f;
    const float nv = float(s.rings);
    s.params.push_back(0.0f);
    if (s.topPole)
        s.params.push_back(0.25f / nv);
    for (int k = 1; k < s.rings; ++k)
        s.params.push_back(float(k) / nv);
    if (s.bottomPole)
        s.params.push_back(1.0f - 0.25f / nv);
    s.params.push_back(1.0f);
    return s;
}

Vec3 spherePoint(const SphereRings &s, float theta, float phi)
{
    return {s.radius * std::sin(theta) * std::cos(phi), s.verticalRadius * std::cos(theta) + s.offset,
            s.radius * std::sin(theta) * std::sin(phi)};
}

float columnAngle(const SphereRings &s, int j)
{
    if (s.full && j == s.segments)
        return s.phi0;
    return s.phi0 + s.dPhi * float(j) / float(s.segments);
}

} // namespace

SceneColorVertices boxMeshVertices(float halfWidth, float halfHeight, float halfDepth, float cornerRadius, int uLines,
                                   int vLines, int roundLines, bool wall, bool top, bool floor)
{
    const float w = std::max(halfWidth, 0.001f), h = std::max(halfHeight, 0.001f), d = std::max(halfDepth, 0.001f);
    const float r = clampRadiusToExtent(cornerRadius, w, d);
    const int nu = std::clamp(uLines, 0, 512), nv = std::clamp(vLines, 0, 512), nr = std::clamp(roundLines, 0, 512);
    const bool drawWall = wall || (!wall && !top && !floor);
    if (r <= 1e-6f && drawWall && top && floor && nu == 0 && nv == 0)
        return shadedBoxVertices(w, h, d);

    const int c = (r > 1e-6f && nr > 1) ? nr : 1;
    std::vector<Vec3> outline;
    if (r <= 1e-6f) {
        for (const Vec3 &p : {Vec3{w, 0, d}, Vec3{-w, 0, d}, Vec3{-w, 0, -d}, Vec3{w, 0, -d}})
            appendFar(outline, p);
    } else {
        appendArcPoints(w - r, d - r, 0.0f, std::numbers::pi_v<float> / 2.0f, c, r, outline);
        appendArcPoints(-w + r, d - r, std::numbers::pi_v<float> / 2.0f, std::numbers::pi_v<float>, c, r, outline);
        appendArcPoints(-w + r, -d + r, std::numbers::pi_v<float>, 3.0f * std::numbers::pi_v<float> / 2.0f, c, r, outline);
        appendArcPoints(w - r, -d + r, 3.0f * std::numbers::pi_v<float> / 2.0f, 2.0f * std::numbers::pi_v<float>, c, r, outline);
    }
    SceneColorVertices out;
    if (outline.size() < 3)
        return out;
    const std::vector<Vec3> loop = refinedPath(outline, nv, true);
    const std::vector<float> heights = rowHeights(h, nu);
    if (drawWall) {
        out.reserve(qsizetype(loop.size()) * qsizetype(heights.size() - 1) * 12);
        for (size_t i = 0; i < loop.size(); ++i) {
            const Vec3 &a = loop[i], &b = loop[(i + 1) % loop.size()];
            const float l = std::max(lengthXZ(a, b), 1e-6f);
            const float s = std::clamp(0.68f + 0.14f * std::fabs(b.z - a.z) / l, 0.58f, 0.84f);
            const float lower = std::clamp(s, 0.0f, 1.0f), upper = std::clamp(s + 0.08f, 0.0f, 1.0f);
            for (size_t k = 1; k < heights.size(); ++k) {
                const CV A{a.x, heights[k - 1], a.z, lower, lower, lower, 1};
                const CV C{b.x, heights[k - 1], b.z, lower, lower, lower, 1};
                const CV B{b.x, heights[k], b.z, upper, upper, upper, 1};
                const CV D{a.x, heights[k], a.z, upper, upper, upper, 1};
                appendDoubleSidedTriangle(A, C, B, out);
                appendDoubleSidedTriangle(A, B, D, out);
            }
        }
    }
    const BoxCapParameters cap{nu, nv, w, d, r, c, -w, w, -d, d};
    if (top)
        boxCapColorTriangles(cap, h, true, out);
    if (floor)
        boxCapColorTriangles(cap, -h, false, out);
    return out;
}

SceneColorVertices lShapeColorTriangles(float halfWidth, float halfHeight, float halfDepth, float cornerRadius,
                                        int uLines, int vLines, int roundLines)
{
    const float w = std::max(halfWidth, 0.5f), h = std::max(halfHeight, 0.1f), d = std::max(halfDepth, 0.5f);
    const float r = clampRadiusToExtent(cornerRadius, w, d);
    const int nu = std::clamp(uLines, 0, 512), nv = std::clamp(vLines, 0, 512);
    const int c = std::max(1, std::clamp(roundLines, 0, 512));
    const std::vector<Vec3> path = lShapePath(w, d, r, c);
    SceneColorVertices out;
    float L = 0.0f;
    for (size_t i = 1; i < path.size(); ++i)
        L += lengthXZ(path[i - 1], path[i]);
    if (path.size() < 2 || L <= 1e-6f)
        return out;
    const std::vector<Vec3> refined = refinedPath(path, nv, false);
    const std::vector<float> heights = rowHeights(h, nu);
    out.reserve(qsizetype(refined.size() - 1) * qsizetype(heights.size() - 1) * 12);
    for (size_t i = 0; i + 1 < refined.size(); ++i) {
        const Vec3 &a = refined[i], &b = refined[i + 1];
        const float l = std::max(lengthXZ(a, b), 1e-6f);
        const float s = 0.82f + 0.16f * std::fabs(b.z - a.z) / l;
        const float cr = 0.42f * s, cg = 0.5f * s, cb = 0.54f * s;
        for (size_t k = 1; k < heights.size(); ++k) {
            const CV A{a.x, heights[k - 1], a.z, cr, cg, cb, 1};
            const CV C{b.x, heights[k - 1], b.z, cr, cg, cb, 1};
            const CV B{b.x, heights[k], b.z, cr, cg, cb, 1};
            const CV D{a.x, heights[k], a.z, cr, cg, cb, 1};
            out << A << C << B << A << B << D << B << C << A << D << B << A;
        }
    }
    return out;
}

SceneTexturedVertices lShapeTexturedTriangles(const SceneColorVertices &colorTriangles, float halfWidth,
                                              float halfHeight, float halfDepth, float cornerRadius, int roundLines)
{
    const float w = std::max(halfWidth, 0.5f), h = std::max(halfHeight, 0.1f), d = std::max(halfDepth, 0.5f);
    const float r = clampRadiusToExtent(cornerRadius, w, d);
    const int c = std::max(1, std::clamp(roundLines, 0, 512));
    const std::vector<Vec3> path = lShapePath(w, d, r, c);
    std::vector<float> cumulative(path.size(), 0.0f);
    for (size_t i = 1; i < path.size(); ++i)
        cumulative[i] = cumulative[i - 1] + lengthXZ(path[i - 1], path[i]);
    const float L = path.empty() ? 1.0f : std::max(cumulative.back(), 1e-6f);
    SceneTexturedVertices out;
    out.reserve(colorTriangles.size());
    for (const CV &p : colorTriangles) {
        float best = std::numeric_limits<float>::max(), arc = 0.0f;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const Vec3 &a = path[i], &b = path[i + 1];
            const float ex = b.x - a.x, ez = b.z - a.z;
            const float lengthSquared = ex * ex + ez * ez;
            const float t = std::clamp(((p.x - a.x) * ex + (p.z - a.z) * ez) / std::max(lengthSquared, 1e-6f), 0.0f,
                                       1.0f);
            const float qx = a.x + t * ex - p.x, qz = a.z + t * ez - p.z;
            const float distance = qx * qx + qz * qz;
            if (distance < best) {
                best = distance;
                arc = cumulative[i] + t * std::sqrt(std::max(lengthSquared, 1e-6f));
            }
        }
        out << TexturedVertex{p.x, p.y, p.z, std::clamp(arc / L, 0.0f, 1.0f),
                              std::clamp(1.0f - (p.y + h) / std::max(2.0f * h, 1e-6f), 0.0f, 1.0f)};
    }
    return out;
}

SceneColorVertices sphereColorTriangles(float radius, float height, int segments, int rings, bool dome, float uStart,
                                        float uEnd, float vStart, float vEnd)
{
    const SphereRings s = sphereRings(radius, height, segments, rings, dome, uStart, uEnd, vStart, vEnd);
    SceneColorVertices out;
    const size_t bands = s.params.size() - 1;
    out.reserve(qsizetype(6 * s.segments * bands));
    for (size_t i = 0; i < bands; ++i) {
        const float S = 0.78f + 0.2f * (1.0f - s.params[i]);
        const float cr = 0.44f * S, cg = 0.5f * S, cb = 0.57f * S;
        const float ta = s.theta0 + s.params[i] * s.dTheta, tb = s.theta0 + s.params[i + 1] * s.dTheta;
        auto vertex = [&](float theta, float phi) {
            const Vec3 p = spherePoint(s, theta, phi);
            return CV{p.x, p.y, p.z, cr, cg, cb, 1.0f};
        };
        for (int j = 0; j < s.segments; ++j) {
            const float p0 = columnAngle(s, j), p1 = columnAngle(s, j + 1);
            const CV P00 = vertex(ta, p0), P01 = vertex(ta, p1), P10 = vertex(tb, p0), P11 = vertex(tb, p1);
            if (!(i == 0 && s.topPole))
                out << P00 << P11 << P01;
            if (!(i + 1 == bands && s.bottomPole))
                out << P00 << P10 << P11;
        }
    }
    return out;
}

SceneTexturedVertices sphereTexturedTriangles(float radius, float height, int segments, int rings, float uStart,
                                              float uEnd, float vStart, float vEnd)
{
    const SphereRings s = sphereRings(radius, height, segments, rings, false, uStart, uEnd, vStart, vEnd);
    SceneTexturedVertices out;
    const size_t bands = s.params.size() - 1;
    out.reserve(qsizetype(6 * s.segments * bands));
    const float nu = float(s.segments);
    for (size_t i = 0; i < bands; ++i) {
        const float va = s.params[i], vb = s.params[i + 1];
        const float ta = s.theta0 + va * s.dTheta, tb = s.theta0 + vb * s.dTheta;
        auto vertex = [&](float theta, float phi, float u, float v) {
            const Vec3 p = spherePoint(s, theta, phi);
            return TexturedVertex{p.x, p.y, p.z, u, v};
        };
        for (int j = 0; j < s.segments; ++j) {
            const float p0 = columnAngle(s, j), p1 = columnAngle(s, j + 1);
            const float u0 = float(j) / nu, u1 = float(j + 1) / nu, um = (float(j) + 0.5f) / nu;
            const float pm = s.phi0 + s.dPhi * (float(j) + 0.5f) / nu;
            const TexturedVertex P00 = vertex(ta, p0, u0, va), P01 = vertex(ta, p1, u1, va);
            const TexturedVertex P10 = vertex(tb, p0, u0, vb), P11 = vertex(tb, p1, u1, vb);
            if (i == 0 && s.topPole) {
                out << vertex(ta, pm, um, va) << P10 << P11;
            } else if (i + 1 == bands && s.bottomPole) {
                out << P00 << vertex(tb, pm, um, vb) << P01;
            } else {
                out << P00 << P11 << P01 << P00 << P10 << P11;
            }
        }
    }
    return out;
}

void D3D11SceneWidget::GuideObject::rebuildBoxMesh()
{
    if (!isBoxMesh(*this))
        return;
    halfWidth = std::max(halfWidth, 0.001f);
    halfHeight = std::max(halfHeight, 0.001f);
    halfDepth = std::max(halfDepth, 0.001f);
    boxCornerRadius = std::clamp(boxCornerRadius, 0.0f, std::max(std::min(halfWidth, halfDepth), 0.0f));
    boxULines = std::clamp(boxULines, 0, 512);
    boxVLines = std::clamp(boxVLines, 0, 512);
    boxRoundLines = std::clamp(boxRoundLines, 0, 512);
    if (!boxWall && !boxTop && !boxFloor)
        boxWall = true;
    meshColorVertices = boxMeshVertices(halfWidth, halfHeight, halfDepth, boxCornerRadius, boxULines, boxVLines,
                                        boxRoundLines, boxWall, boxTop, boxFloor);
    meshTexturedVertices = boxProjectedTexCoords(meshColorVertices, halfWidth, halfHeight, halfDepth);
    geometryDirty = true;
    widthMm = roundedMm(2.0f * halfWidth, 1);
    heightMm = roundedMm(2.0f * halfHeight, 1);
}

void D3D11SceneWidget::GuideObject::rebuildCirclePlaneMesh()
{
    if (!isCirclePlane)
        return;
    circlePlaneRadius = std::max(circlePlaneRadius, 0.0f);
    circlePlaneHoleRadius = std::clamp(circlePlaneHoleRadius, 0.0f, std::max(circlePlaneRadius - 0.001f, 0.0f));
    circlePlaneSegments = std::clamp(circlePlaneSegments, 3, 512);
    circlePlaneRings = std::clamp(circlePlaneRings, 1, 512);
    circlePlaneMode = std::clamp(circlePlaneMode, 0, 1);
    circlePlaneAngle = std::clamp(circlePlaneAngle, 1.0f, 360.0f);
    meshColorVertices = circlePlaneColorVertices(circlePlaneRadius, circlePlaneHoleRadius, circlePlaneSegments,
                                                 circlePlaneRings, circlePlaneMode, circlePlaneAngle);
    halfWidth = halfHeight = circlePlaneRadius;
    halfDepth = 0.001f;
    meshTexturedVertices = circlePlaneTexturedVertices(circlePlaneRadius, circlePlaneHoleRadius, circlePlaneSegments,
                                                       circlePlaneRings, circlePlaneMode, circlePlaneAngle,
                                                       circlePlanePolarUFlipped, circlePlanePolarVFlipped);
    geometryDirty = true;
    widthMm = heightMm = roundedMm(2.0f * circlePlaneRadius, 0);
}

void D3D11SceneWidget::GuideObject::rebuildDomeMesh()
{
    if (!isDome)
        return;
    domeRadius = std::max(domeRadius, 0.001f);
    domeHeight = std::max(domeHeight, 0.001f);
    domeSegments = std::clamp(domeSegments, 3, 512);
    domeRings = std::clamp(domeRings, 2, 512);
    meshColorVertices =
        sphereColorTriangles(domeRadius, domeHeight, domeSegments, domeRings, true, 0.0f, 360.0f, 0.0f, 90.0f);
    halfWidth = domeRadius;
    halfHeight = domeHeight / 2.0f;
    halfDepth = domeRadius;
    meshTexturedVertices = planarTexCoords(meshColorVertices, domeRadius, domeHeight / 2.0f);
    geometryDirty = true;
    widthMm = roundedMm(2.0f * domeRadius, 1);
    heightMm = roundedMm(domeHeight, 1);
}

void D3D11SceneWidget::GuideObject::rebuildHorseshoeMesh()
{
    if (!isHorseshoe)
        return;
    horseshoeHalfWidth = std::max(horseshoeHalfWidth, 0.5f);
    horseshoeHalfHeight = std::max(horseshoeHalfHeight, 0.1f);
    horseshoeHalfDepth = std::max(horseshoeHalfDepth, 0.5f);
    horseshoeCornerRadius = std::clamp(
        horseshoeCornerRadius, 0.0f,
        std::max(std::min(2.0f * horseshoeHalfDepth, 0.45f * 2.0f * horseshoeHalfWidth), 0.0f));
    const HorseshoeShape shape{horseshoeHalfWidth, horseshoeHalfHeight, horseshoeHalfDepth, horseshoeCornerRadius,
                               horseshoeULines,    horseshoeVLines,     horseshoeRoundULines, horseshoeWall,
                               horseshoeFloor};
    SceneColorVertices colored = horseshoeColorTriangles(shape);
    SceneTexturedVertices textured = horseshoeTexturedTriangles(shape);
    if (colored.isEmpty()) {
        meshColorVertices.clear();
        meshTexturedVertices.clear();
        halfWidth = horseshoeHalfWidth;
        halfHeight = horseshoeHalfHeight;
        halfDepth = horseshoeHalfDepth;
        horseshoeCenterOffsetX = horseshoeCenterOffsetY = horseshoeCenterOffsetZ = 0.0f;
        geometryDirty = true;
        return;
    }
    const Matrix4x4 rotation = rotationMatrixFromEuler(horseshoeRotationX, horseshoeRotationY, horseshoeRotationZ);
    FloatBounds bounds;
    bounds.min = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    bounds.max = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    for (CV &v : colored) {
        const Vec3 p = transformPoint({v.x, v.y, v.z}, rotation);
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y), std::min(bounds.min.z, p.z)};
        bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y), std::max(bounds.max.z, p.z)};
    }
    horseshoeCenterOffsetX = -(bounds.min.x + bounds.max.x) / 2.0f;
    horseshoeCenterOffsetY = -(bounds.min.y + bounds.max.y) / 2.0f;
    horseshoeCenterOffsetZ = -(bounds.min.z + bounds.max.z) / 2.0f;
    halfWidth = std::max((bounds.max.x - bounds.min.x) / 2.0f, 0.001f);
    halfHeight = std::max((bounds.max.y - bounds.min.y) / 2.0f, 0.001f);
    halfDepth = std::max((bounds.max.z - bounds.min.z) / 2.0f, 0.001f);
    for (CV &v : colored) {
        v.x += horseshoeCenterOffsetX;
        v.y += horseshoeCenterOffsetY;
        v.z += horseshoeCenterOffsetZ;
    }
    for (TexturedVertex &v : textured) {
        const Vec3 p = transformHorseshoePoint(*this, {v.x, v.y, v.z});
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
    }
    widthMm = roundedMm(2.0f * halfWidth, 1);
    heightMm = roundedMm(2.0f * halfHeight, 1);
    meshColorVertices = std::move(colored);
    meshTexturedVertices = std::move(textured);
    geometryDirty = true;
}

void D3D11SceneWidget::GuideObject::rebuildLShapeMesh()
{
    if (!isLShape)
        return;
    lShapeHalfWidth = std::max(lShapeHalfWidth, 0.5f);
    lShapeHalfHeight = std::max(lShapeHalfHeight, 0.1f);
    lShapeHalfDepth = std::max(lShapeHalfDepth, 0.5f);
    lShapeCornerRadius =
        std::clamp(lShapeCornerRadius, 0.0f, std::max(std::min(lShapeHalfWidth, lShapeHalfDepth), 0.0f));
    lShapeULines = std::clamp(lShapeULines, 0, 512);
    lShapeVLines = std::clamp(lShapeVLines, 0, 512);
    lShapeRoundLines = std::clamp(lShapeRoundLines, 0, 512);
    meshColorVertices = lShapeColorTriangles(lShapeHalfWidth, lShapeHalfHeight, lShapeHalfDepth, lShapeCornerRadius,
                                             lShapeULines, lShapeVLines, lShapeRoundLines);
    halfWidth = lShapeHalfWidth;
    halfHeight = lShapeHalfHeight;
    halfDepth = lShapeHalfDepth;
    meshTexturedVertices = lShapeTexturedTriangles(meshColorVertices, lShapeHalfWidth, lShapeHalfHeight,
                                                   lShapeHalfDepth, lShapeCornerRadius, lShapeRoundLines);
    geometryDirty = true;
    widthMm = roundedMm(2.0f * lShapeHalfWidth + 2.0f * lShapeHalfDepth - 0.42920363f * lShapeCornerRadius, 1);
    heightMm = roundedMm(2.0f * lShapeHalfHeight, 1);
}

void D3D11SceneWidget::GuideObject::rebuildSphereMesh()
{
    if (!isSphere)
        return;
    sphereRadius = std::max(sphereRadius, 0.0f);
    sphereHeight = std::max(sphereHeight, 0.0f);
    sphereSegments = std::clamp(sphereSegments, 3, 512);
    sphereRings = std::clamp(sphereRings, 2, 512);
    normalizeDegreeRange(sphereUStart, sphereUEnd, 360.0f);
    normalizeDegreeRange(sphereVStart, sphereVEnd, 180.0f);
    meshColorVertices = sphereColorTriangles(sphereRadius, sphereHeight, sphereSegments, sphereRings, false,
                                             sphereUStart, sphereUEnd, sphereVStart, sphereVEnd);
    halfWidth = sphereRadius;
    halfHeight = sphereHeight / 2.0f;
    halfDepth = sphereRadius;
    meshTexturedVertices = sphereTexturedTriangles(sphereRadius, sphereHeight, sphereSegments, sphereRings,
                                                   sphereUStart, sphereUEnd, sphereVStart, sphereVEnd);
    geometryDirty = true;
    widthMm = roundedMm(2.0f * sphereRadius, 0);
    heightMm = roundedMm(sphereHeight, 0);
}
