#include "scene/geometry/PlaneSurfaces.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/GridCaps.h"
#include "scene/geometry/ObjectCapabilities.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using Vec3 = D3D11SceneWidget::Vector3;

SceneTexturedVertices planeSurfaceTriangles(float halfWidth, float halfHeight, float cornerRadius, int roundLines,
                                            int columns, int rows, float textureAngle)
{
    const int cu = std::clamp(columns + 1, 1, 513);
    const int cv = std::clamp(rows + 1, 1, 513);
    const float a = std::max(halfWidth, 0.001f);
    const float b = std::max(halfHeight, 0.001f);
    const float r = std::clamp(cornerRadius, 0.0f, std::max(std::min(a, b), 0.0f));
    SceneTexturedVertices out;

    if (r <= 1e-6f) {
        out.reserve(6 * cu * cv);
        for (int j = 0; j < cv; ++j) {
            const float va = float(j) / float(cv), vb = float(j + 1) / float(cv);
            const float ya = b - 2.0f * b * va, yb = b - 2.0f * b * vb;
            for (int i = 0; i < cu; ++i) {
                const float ua = float(i) / float(cu), ub = float(i + 1) / float(cu);
                const float xa = 2.0f * a * ua - a, xb = 2.0f * a * ub - a;
                const TexturedVertex A = rotateTexCoord({xa, ya, 0, ua, va}, textureAngle);
                const TexturedVertex B = rotateTexCoord({xb, ya, 0, ub, va}, textureAngle);
                const TexturedVertex C = rotateTexCoord({xa, yb, 0, ua, vb}, textureAngle);
                const TexturedVertex D = rotateTexCoord({xb, yb, 0, ub, vb}, textureAngle);
                out << A << C << B << B << C << D;
            }
        }
        return out;
    }

    const int c = std::clamp(roundLines, 0, 512);
    CutList xCuts(-a, a), yCuts(-b, b);
    for (int i = 0; i <= cu; ++i)
        xCuts.add(-a + 2.0f * a * float(i) / float(cu));
    for (int j = 0; j <= cv; ++j)
        yCuts.add(-b + 2.0f * b * float(j) / float(cv));
    xCuts.add(-(a - r));
    xCuts.add(a - r);
    yCuts.add(-(b - r));
    yCuts.add(b - r);
    if (c > 0) {
        for (int k = 0; k <= c; ++k) {
            const float t = (std::numbers::pi_v<float> / 2.0f) * float(k) / float(c);
            xCuts.add(-(r * std::cos(t) + a - r));
            xCuts.add(r * std::cos(t) + a - r);
            yCuts.add(-(r * std::sin(t) + b - r));
            yCuts.add(r * std::sin(t) + b - r);
        }
    }
    const std::vector<float> xs = xCuts.sorted();
    const std::vector<float> ys = yCuts.sorted();
    out.reserve(6 * int(std::max<size_t>(xs.size(), 1) - 1) * int(std::max<size_t>(ys.size(), 1) - 1));
    const RoundedPlaneRegion region{a, b, r, a - r, b - r};
    const auto contains = [&region](const Vec3 &p) { return region.contains(p.x, p.y); };
    auto vertex = [&](const Vec3 &p) {
        const TexturedVertex v{p.x, p.y, 0.0f, std::clamp((p.x + a) / (2.0f * a), 0.0f, 1.0f),
                               std::clamp(1.0f - (p.y + b) / (2.0f * b), 0.0f, 1.0f)};
        return rotateTexCoord(v, textureAngle);
    };
    for (size_t yi = 0; yi + 1 < ys.size(); ++yi) {
        const float y0 = ys[yi], y1 = ys[yi + 1];
        if (y1 - y0 <= 1e-6f)
            continue;
        for (size_t xi = 0; xi + 1 < xs.size(); ++xi) {
            const float x0 = xs[xi], x1 = xs[xi + 1];
            if (x1 - x0 <= 1e-6f)
                continue;
            const Vec3 corners[4] = {{x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}};
            const std::vector<Vec3> p = clipCellToRegion(corners, contains);
            for (size_t k = 1; k + 1 < p.size(); ++k)
                out << vertex(p[0]) << vertex(p[k + 1]) << vertex(p[k]);
        }
    }
    return out;
}

TexturedVertex rotateTexCoord(const TexturedVertex &vertex, float angle)
{
    if (std::fabs(angle) <= 1e-6f)
        return vertex;
    const float c = std::cos(angle), s = std::sin(angle);
    TexturedVertex out = vertex;
    out.u = c * (vertex.u - 0.5f) - s * (vertex.v - 0.5f) + 0.5f;
    out.v = s * (vertex.u - 0.5f) + c * (vertex.v - 0.5f) + 0.5f;
    return out;
}

SceneTexturedVertices rotateTexCoords(const SceneTexturedVertices &vertices, float angle)
{
    if (std::fabs(angle) <= 1e-6f)
        return vertices;
    SceneTexturedVertices out;
    out.reserve(vertices.size());
    for (const TexturedVertex &v : vertices)
        out << rotateTexCoord(v, angle);
    return out;
}

SceneTexturedVertices planarTexCoords(const SceneColorVertices &vertices, float halfWidth, float halfHeight)
{
    const float A = std::max(std::fabs(halfWidth), 1e-6f);
    const float B = std::max(std::fabs(halfHeight), 1e-6f);
    SceneTexturedVertices out;
    out.reserve(vertices.size());
    for (const D3D11SceneWidget::ColorVertex &v : vertices)
        out << TexturedVertex{v.x, v.y, v.z, std::clamp((v.x + A) / (2.0f * A), 0.0f, 1.0f),
                              std::clamp(1.0f - (v.y + B) / (2.0f * B), 0.0f, 1.0f)};
    return out;
}

void colorInPlaceOrDefault(D3D11SceneWidget::ColorVertex *vertices, qsizetype count, const QColor &meshColor,
                           bool shade)
{
    if (meshColor.isValid()) {
        recolorInPlace(vertices, count, meshColor);
        return;
    }
    if (!shade)
        return;
    for (qsizetype i = 0; i < count; ++i) {
        D3D11SceneWidget::ColorVertex &v = vertices[i];
        const float luminance = 0.2126f * v.r + 0.7152f * v.g + 0.0722f * v.b;
        const float s = std::clamp((luminance - 0.54f) * 1.25f + 0.86f, 0.54f, 1.3f);
        v.r = std::clamp(0.62f * s, 0.0f, 1.0f);
        v.g = std::clamp(0.635f * s, 0.0f, 1.0f);
        v.b = std::clamp(0.635f * s, 0.0f, 1.0f);
    }
}

SceneColorVertices colorVerticesOrDefault(const SceneColorVertices &vertices, const QColor &meshColor, bool shade)
{
    if ((!meshColor.isValid() && !shade) || vertices.isEmpty())
        return vertices;
    SceneColorVertices out = vertices;
    colorInPlaceOrDefault(out.data(), out.size(), meshColor, shade);
    return out;
}

SceneColorVertices triangleWireframeLines(const SceneColorVertices &triangles)
{
    const qsizetype count = triangles.size() / 3;
    SceneColorVertices out;
    out.reserve(count * 6);
    auto line = [](const D3D11SceneWidget::ColorVertex &p) {
        return D3D11SceneWidget::ColorVertex{p.x, p.y, p.z, 0.78f, 0.8f, 0.82f, 0.85f};
    };
    for (qsizetype t = 0; t < count; ++t) {
        const auto &a = triangles[3 * t], &b = triangles[3 * t + 1], &c = triangles[3 * t + 2];
        out << line(a) << line(b) << line(b) << line(c) << line(c) << line(a);
    }
    return out;
}

std::vector<Vec3> sampleCurvePoints(const D3D11SceneWidget::GuideObject &object)
{
    std::vector<Vec3> samples;
    const auto &points = object.curvePoints;
    if (object.kind != 8 || points.empty())
        return samples;
    const size_t n = points.size();
    samples.reserve(1 + 32 * n);
    samples.push_back(points.front().anchor);
    auto segment = [&samples](const Vec3 &p0, const Vec3 &p1, const Vec3 &p2, const Vec3 &p3) {
        for (int k = 1; k <= 32; ++k) {
            const float t = float(k) * 0.03125f;
            const float s = 1.0f - t;
            const float w0 = s * s * s, w1 = 3.0f * s * s * t, w2 = 3.0f * s * t * t, w3 = t * t * t;
            samples.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, 0.0f,
                               w0 * p0.z + w1 * p1.z + w2 * p2.z + w3 * p3.z});
        }
    };
    for (size_t i = 1; i < n; ++i)
        segment(points[i - 1].anchor, points[i - 1].outHandle, points[i].inHandle, points[i].anchor);
    if (object.curveClosed && n > 2)
        segment(points[n - 1].anchor, points[n - 1].outHandle, points[0].inHandle, points[0].anchor);
    return samples;
}

void D3D11SceneWidget::GuideObject::fitCurveBounds()
{
    if (kind != 8)
        return;
    Vector3 min, max;
    if (!curveBounds(min, max, true)) {
        halfWidth = halfHeight = halfDepth = 0.08f;
        widthMm = heightMm = 1;
        return;
    }
    auto half = [](float lo, float hi) { return std::max(std::max(std::fabs(lo), std::fabs(hi)) + 0.05f, 0.08f); };
    halfWidth = half(min.x, max.x);
    halfHeight = half(min.y, max.y);
    halfDepth = half(min.z, max.z);
    const float extrude = std::max(curveExtrude, 0.0f) / 1000.0f;
    widthMm = std::max(1, int(std::lround(2.0f * halfWidth * 1000.0f)));
    heightMm = std::max(1, int(std::lround(std::max(extrude, 2.0f * halfHeight) * 1000.0f)));
}

void D3D11SceneWidget::GuideObject::fitDxfBounds()
{
    if (kind != 7 || meshColorVertices.isEmpty())
        return;
    FloatBounds bounds;
    for (const ColorVertex &v : meshColorVertices)
        bounds.accumulateBounds({v.x, v.y, v.z});
    const float thickness = std::max(dxfLineThickness, 0.0f);
    const float extrusion = std::max(dxfExtrude, 0.0f);
    halfWidth = std::max((bounds.max.x - bounds.min.x) / 2.0f + thickness / 2000.0f, 0.001f);
    halfHeight = std::max((bounds.max.y - bounds.min.y) / 2.0f + thickness / 2000.0f, 0.001f);
    halfDepth = std::max((bounds.max.z - bounds.min.z) / 2.0f + extrusion / 2000.0f, 0.001f);
}

void D3D11SceneWidget::GuideObject::setGuideGridLines(int columns, int rows)
{
    guideULines = std::clamp(columns - 1, 0, 512);
    guideVLines = std::clamp(rows - 1, 0, 512);
}

void D3D11SceneWidget::GuideObject::setTextureGridLines(int columns, int rows)
{
    textureULines = std::clamp(columns - 1, 0, 512);
    textureVLines = std::clamp(rows - 1, 0, 512);
}
