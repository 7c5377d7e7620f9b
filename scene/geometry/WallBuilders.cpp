#include "scene/geometry/WallBuilders.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/GridCaps.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/PolygonTriangulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using Vec3 = D3D11SceneWidget::Vector3;
using CV = D3D11SceneWidget::ColorVertex;

namespace {

struct CylinderLayout {
    float H = 0, R = 0, A = 0, theta = 0, start = 0, end = 0;
    int cols = 0;
    bool full = false, drawWall = false;
    std::vector<float> angles, heights;
};

CylinderLayout cylinderLayout(float halfHeight, float radius, float angleDegrees, int heightSegments,
                              int aroundSegments, bool wall, bool top, bool floor)
{
    CylinderLayout c;
    c.H = std::max(halfHeight, 0.05f);
    c.R = std::max(radius, 0.05f);
    c.A = std::clamp(angleDegrees, 1.0f, 360.0f);
    const int rows = std::clamp(heightSegments, 0, 512);
    c.cols = aroundSegments < 1 ? 72 : std::min(aroundSegments, 512);
    c.drawWall = wall || (!top && !floor);
    c.theta = c.A * std::numbers::pi_v<float> / 180.0f;
    c.start = -c.theta / 2.0f;
    c.end = c.start + c.theta;
    c.full = c.A >= 359.999f;
    c.angles.reserve(c.cols + 1);
    for (int i = 0; i <= c.cols; ++i)
        c.angles.push_back(c.start + c.theta * float(i) / float(c.cols));
    c.heights.reserve(rows + 2);
    c.heights.push_back(-c.H);
    for (int k = 1; k <= rows; ++k)
        c.heights.push_back(float(k) * 2.0f * c.H / float(rows + 1) - c.H);
    c.heights.push_back(c.H);
    return c;
}

Vec3 cylinderPoint(const CylinderLayout &c, float angle, float y)
{
    const float beta = (c.full && std::fabs(angle - c.end) <= 1e-5f) ? c.start : angle;
    return {c.R * std::sin(beta), y, -c.R * std::cos(beta)};
}

CylinderCapParameters capParameters(const CylinderLayout &c, float uvRotation)
{
    return CylinderCapParameters{c.cols, c.A, c.start, c.theta, c.R, uvRotation};
}

// Exchanges the second and third vertex of every complete triangle.
template <class List>
void swapWinding(List &list)
{
    auto *d = list.data();
    for (qsizetype i = 0; i + 2 < list.size(); i += 3)
        std::swap(d[i + 1], d[i + 2]);
}

// The corners of one curve wall segment, in emission order: (position, u, v).
struct WallCorner {
    Vec3 p;
    float u, v;
};

void curveWallCorners(const std::vector<Vec3> &samples, float h, const std::vector<float> *lengths,
                      std::vector<WallCorner> &out)
{
    const float L = lengths ? lengths->back() : 1.0f;
    out.reserve(6 * (samples.size() - 1));
    for (size_t i = 1; i < samples.size(); ++i) {
        const Vec3 &a = samples[i - 1], &b = samples[i];
        const float u0 = lengths ? (*lengths)[i - 1] / L : 0.0f;
        const float u1 = lengths ? (*lengths)[i] / L : 0.0f;
        out.push_back({{a.x, h, a.z}, u0, 0});
        out.push_back({{b.x, h, b.z}, u1, 0});
        out.push_back({{a.x, 0, a.z}, u0, 1});
        out.push_back({{b.x, h, b.z}, u1, 0});
        out.push_back({{b.x, 0, b.z}, u1, 1});
        out.push_back({{a.x, 0, a.z}, u0, 1});
    }
}

void curveCapCorners(const D3D11SceneWidget::GuideObject &o, const std::vector<Vec3> &samples, float h,
                     std::vector<WallCorner> &out)
{
    if (!o.curveClosed || (!o.curveTop && !o.curveFloor))
        return;
    FloatBounds bounds;
    for (const Vec3 &s : samples)
        bounds.accumulateBounds(s);
    const float spanX = std::max(bounds.max.x - bounds.min.x, 1e-6f);
    const float spanZ = std::max(bounds.max.z - bounds.min.z, 1e-6f);
    auto corner = [&](std::uint64_t index, float y) {
        const Vec3 &s = samples[index];
        return WallCorner{{s.x, y, s.z}, (s.x - bounds.min.x) / spanX, (s.z - bounds.min.z) / spanZ};
    };
    for (const auto &t : triangulateFloorPolygon(samples)) {
        if (o.curveFloor) {
            out.push_back(corner(t[0], 0.0f));
            out.push_back(corner(t[1], 0.0f));
            out.push_back(corner(t[2], 0.0f));
        }
        if (o.curveTop) {
            out.push_back(corner(t[2], h));
            out.push_back(corner(t[1], h));
            out.push_back(corner(t[0], h));
        }
    }
}

float curveWallHeight(const D3D11SceneWidget::GuideObject &o)
{
    return std::max(o.curveExtrude, 0.0f) / 1000.0f;
}

// The triangles of every DXF segment, widened by the line thickness and extruded along z.
struct DxfCorner {
    Vec3 p;
    float shade, u, v;
};

std::vector<DxfCorner> dxfCorners(const D3D11SceneWidget::GuideObject &o, bool *anyTriangles, float *totalRun)
{
    std::vector<DxfCorner> out;
    const auto &lines = o.meshColorVertices;
    const float t = std::max(o.dxfLineThickness, 0.0f) / 1000.0f;
    const float e = std::max(o.dxfExtrude, 0.0f) / 1000.0f;
    if (lines.size() < 2 || (t <= 1e-6f && e <= 1e-6f))
        return out;
    float run = 0.0f;
    for (qsizetype k = 0; k + 1 < lines.size(); k += 2) {
        const CV &a = lines[k], &b = lines[k + 1];
        const float len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if (len > 1e-6f)
            run += len;
    }
    *totalRun = run;
    out.reserve(size_t(lines.size() / 2) * 36);
    const float B = e / 2.0f;
    float done = 0.0f;
    for (qsizetype k = 0; k + 1 < lines.size(); k += 2) {
        const CV &a = lines[k], &b = lines[k + 1];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len <= 1e-6f)
            continue;
        const float u0 = run > 0 ? done / run : 0.0f, u1 = run > 0 ? (done + len) / run : 0.0f;
        done += len;
        const float ox = t > 1e-6f ? -dy / len * t / 2.0f : 0.0f;
        const float oy = t > 1e-6f ? dx / len * t / 2.0f : 0.0f;
        auto at = [](const CV &p, float sx, float sy, float sz) { return Vec3{p.x + sx, p.y + sy, p.z + sz}; };
        auto tri = [&out](DxfCorner p, DxfCorner q, DxfCorner r) {
            out.push_back(p);
            out.push_back(q);
            out.push_back(r);
        };
        if (e <= 1e-6f) {
            const DxfCorner p0m{at(a, -ox, -oy, 0), 0.70f, u0, 0}, p1m{at(b, -ox, -oy, 0), 0.76f, u1, 0};
            const DxfCorner p1p{at(b, ox, oy, 0), 0.84f, u1, 1}, p0p{at(a, ox, oy, 0), 0.78f, u0, 1};
            tri(p0m, p1m, p1p);
            tri(p0m, p1p, p0p);
        } else if (t <= 1e-6f) {
            const DxfCorner p0l{at(a, 0, 0, -B), 0.70f, u0, 0}, p1l{at(b, 0, 0, -B), 0.78f, u1, 0};
            const DxfCorner p1h{at(b, 0, 0, B), 0.62f, u1, 1}, p0h{at(a, 0, 0, B), 0.58f, u0, 1};
            tri(p0l, p1l, p1h);
            tri(p0l, p1h, p0h);
        } else {
            const Vec3 p0ml = at(a, -ox, -oy, -B), p0pl = at(a, ox, oy, -B), p1pl = at(b, ox, oy, -B),
                       p1ml = at(b, -ox, -oy, -B), p0ph = at(a, ox, oy, B), p0mh = at(a, -ox, -oy, B),
                       p1mh = at(b, -ox, -oy, B), p1ph = at(b, ox, oy, B);
            const float s0ml = 0.66f, s0pl = 0.70f, s1pl = 0.84f, s1ml = 0.80f, s0ph = 0.56f, s0mh = 0.52f,
                        s1mh = 0.66f, s1ph = 0.70f;
            // bottom and top: v by side
            tri({p0ml, s0ml, u0, 0}, {p0pl, s0pl, u0, 1}, {p1pl, s1pl, u1, 1});
            tri({p0ml, s0ml, u0, 0}, {p1pl, s1pl, u1, 1}, {p1ml, s1ml, u1, 0});
            tri({p0ph, s0ph, u0, 1}, {p0mh, s0mh, u0, 0}, {p1mh, s1mh, u1, 0});
            tri({p0ph, s0ph, u0, 1}, {p1mh, s1mh, u1, 0}, {p1ph, s1ph, u1, 1});
            // the two sides: v by height
            tri({p0mh, s0mh, u0, 1}, {p0ml, s0ml, u0, 0}, {p1ml, s1ml, u1, 0});
            tri({p0mh, s0mh, u0, 1}, {p1ml, s1ml, u1, 0}, {p1mh, s1mh, u1, 1});
            tri({p0pl, s0pl, u0, 0}, {p0ph, s0ph, u0, 1}, {p1ph, s1ph, u1, 1});
            tri({p0pl, s0pl, u0, 0}, {p1ph, s1ph, u1, 1}, {p1pl, s1pl, u1, 0});
            // the two ends: u by side, v by height
            tri({p1ml, s1ml, 0, 0}, {p1pl, s1pl, 1, 0}, {p1ph, s1ph, 1, 1});
            tri({p1ml, s1ml, 0, 0}, {p1ph, s1ph, 1, 1}, {p1mh, s1mh, 0, 1});
            tri({p0mh, s0mh, 0, 1}, {p0ph, s0ph, 1, 1}, {p0pl, s0pl, 1, 0});
            tri({p0mh, s0mh, 0, 1}, {p0pl, s0pl, 1, 0}, {p0ml, s0ml, 0, 0});
        }
    }
    *anyTriangles = !out.empty();
    return out;
}

} // namespace

float cylinderWallRadius(float halfWidth, float angleDegrees)
{
    const float angle = std::clamp(angleDegrees, 1.0f, 360.0f);
    return std::max(std::max(2.0f * halfWidth, 0.1f) / std::max(angle * std::numbers::pi_v<float> / 180.0f, 0.001f), 0.05f);
}

SceneTexturedVertices cylinderWallTriangles(float halfHeight, float radius, float angleDegrees, int heightSegments,
                                            int aroundSegments, bool wall, bool top, bool floor, float uvRotation)
{
    const CylinderLayout c =
        cylinderLayout(halfHeight, radius, angleDegrees, heightSegments, aroundSegments, wall, top, floor);
    SceneTexturedVertices out;
    out.reserve(qsizetype(c.heights.size() - 1) * qsizetype(c.angles.size() - 1) * 6);
    auto vertex = [&](float angle, float y) {
        const Vec3 p = cylinderPoint(c, angle, y);
        float u;
        if (std::fabs(angle - c.start) <= 1e-5f)
            u = 0.0f;
        else if (std::fabs(angle - c.end) <= 1e-5f)
            u = 1.0f;
        else
            u = std::clamp((angle - c.start) / std::max(c.theta, 1e-6f), 0.0f, 1.0f);
        const float v = 1.0f - (c.H + y) / (2.0f * c.H);
        return rotateTexCoord({p.x, p.y, p.z, u, v}, uvRotation);
    };
    if (c.drawWall) {
        for (size_t i = 0; i + 1 < c.angles.size(); ++i) {
            for (size_t k = 0; k + 1 < c.heights.size(); ++k) {
                const TexturedVertex D = vertex(c.angles[i], c.heights[k + 1]);
                const TexturedVertex C = vertex(c.angles[i + 1], c.heights[k + 1]);
                const TexturedVertex A = vertex(c.angles[i], c.heights[k]);
                const TexturedVertex B = vertex(c.angles[i + 1], c.heights[k]);
                out << D << C << A << C << B << A;
            }
        }
    }
    const CylinderCapParameters cap = capParameters(c, uvRotation);
    if (top)
        cylinderCapTriangles(cap, c.H, true, out);
    if (floor)
        cylinderCapTriangles(cap, -c.H, false, out);
    swapWinding(out);
    return out;
}

SceneColorVertices cylinderWallColorTriangles(float halfHeight, float radius, float angleDegrees,
                                              int heightSegments, int aroundSegments, bool wall, bool top,
                                              bool floor)
{
    const CylinderLayout c =
        cylinderLayout(halfHeight, radius, angleDegrees, heightSegments, aroundSegments, wall, top, floor);
    SceneColorVertices out;
    out.reserve(qsizetype(c.heights.size() - 1) * qsizetype(c.angles.size() - 1) * 6);
    auto vertex = [&](float angle, float y) {
        const Vec3 p = cylinderPoint(c, angle, y);
        const float s = 0.86f + 0.14f * std::cos(angle);
        return CV{p.x, p.y, p.z, 0.5f * s, 0.52f * s, 0.52f * s, 1.0f};
    };
    if (c.drawWall) {
        for (size_t i = 0; i + 1 < c.angles.size(); ++i) {
            for (size_t k = 0; k + 1 < c.heights.size(); ++k) {
                const CV D = vertex(c.angles[i], c.heights[k + 1]);
                const CV C = vertex(c.angles[i + 1], c.heights[k + 1]);
                const CV A = vertex(c.angles[i], c.heights[k]);
                const CV B = vertex(c.angles[i + 1], c.heights[k]);
                out << D << C << A << C << B << A;
            }
        }
    }
    const CylinderCapParameters cap = capParameters(c, 0.0f);
    if (top)
        cylinderCapColorTriangles(cap, c.H, true, out);
    if (floor)
        cylinderCapColorTriangles(cap, -c.H, false, out);
    swapWinding(out);
    return out;
}

SceneTexturedVertices curveWallTriangles(const D3D11SceneWidget::GuideObject &o)
{
    SceneTexturedVertices out;
    const std::vector<Vec3> samples = sampleCurvePoints(o);
    if (samples.size() < 2 || !isRenderableCurve(o))
        return out;
    std::vector<float> lengths(samples.size(), 0.0f);
    for (size_t i = 1; i < samples.size(); ++i) {
        const float dx = samples[i].x - samples[i - 1].x, dz = samples[i].z - samples[i - 1].z;
        lengths[i] = lengths[i - 1] + std::sqrt(std::max(0.0f, dx * dx + dz * dz));
    }
    if (lengths.back() <= 1e-6f)
        return out;
    const float h = curveWallHeight(o);
    std::vector<WallCorner> corners;
    curveWallCorners(samples, h, &lengths, corners);
    curveCapCorners(o, samples, h, corners);
    out.reserve(qsizetype(corners.size()));
    for (const WallCorner &c : corners)
        out << rotateTexCoord({c.p.x, c.p.y, c.p.z, c.u, c.v}, o.uvRotation);
    return out;
}

SceneColorVertices curveWallColorTriangles(const D3D11SceneWidget::GuideObject &o)
{
    SceneColorVertices out;
    const std::vector<Vec3> samples = sampleCurvePoints(o);
    if (samples.size() < 2 || !isRenderableCurve(o))
        return out;
    const float h = curveWallHeight(o);
    std::vector<WallCorner> corners;
    curveWallCorners(samples, h, nullptr, corners);
    curveCapCorners(o, samples, h, corners);
    out.reserve(qsizetype(corners.size()));
    for (const WallCorner &c : corners)
        out << CV{c.p.x, c.p.y, c.p.z, 0.54f, 0.54f, 0.54f, 1.0f};
    return out;
}

SceneColorVertices curveColorVertices(const D3D11SceneWidget::GuideObject &o)
{
    SceneColorVertices out;
    if (o.kind != 8)
        return out;
    const std::vector<Vec3> samples = sampleCurvePoints(o);
    if (o.curvePoints.size() < 2 || o.curveExtrude <= 1e-4f) {
        const QColor colour = o.meshColor.isValid() ? o.meshColor : QColor(238, 178, 70);
        const float r = colour.redF(), g = colour.greenF(), b = colour.blueF();
        for (size_t i = 1; i < samples.size(); ++i) {
            const Vec3 &p = samples[i - 1], &q = samples[i];
            out << CV{p.x, p.y, p.z, r, g, b, 1.0f} << CV{q.x, q.y, q.z, r, g, b, 1.0f};
        }
        return out;
    }
    if (o.showWireframe) {
        out = triangleWireframeLines(curveWallColorTriangles(o));
        for (CV &v : out)
            v.r = v.g = v.b = v.a = 1.0f;
        return out;
    }
    const float h = curveWallHeight(o);
    auto white = [](float x, float y, float z) { return CV{x, y, z, 1, 1, 1, 1}; };
    for (size_t i = 1; i < samples.size(); ++i) {
        const Vec3 &p = samples[i - 1], &q = samples[i];
        out << white(p.x, 0, p.z) << white(q.x, 0, q.z) << white(p.x, h, p.z) << white(q.x, h, q.z);
    }
    for (const D3D11SceneWidget::CurvePoint &point : o.curvePoints)
        out << white(point.anchor.x, 0, point.anchor.z) << white(point.anchor.x, h, point.anchor.z);
    return out;
}

bool D3D11SceneWidget::GuideObject::curveBounds(Vector3 &min, Vector3 &max, bool includeHandles) const
{
    if (kind != 8)
        return false;
    const float h = std::max(curveExtrude, 0.0f) / 1000.0f;
    const bool raised = h > 1e-4f;
    FloatBounds bounds;
    auto add = [&](const Vector3 &p) {
        bounds.accumulateBounds(p);
        if (raised)
            bounds.accumulateBounds({p.x, h, p.z});
    };
    for (const Vector3 &s : sampleCurvePoints(*this))
        add(s);
    if (includeHandles) {
        for (const CurvePoint &point : curvePoints) {
            add(point.anchor);
            add(point.inHandle);
            add(point.outHandle);
        }
    }
    if (!bounds.hasPoints)
        return false;
    min = bounds.min;
    max = bounds.max;
    return true;
}

bool hasDxfSurface(const D3D11SceneWidget::GuideObject &o)
{
    return o.kind == 7 && (o.dxfLineThickness > 1e-4f || o.dxfExtrude > 1e-4f);
}

SceneTexturedVertices dxfExtrusionTriangles(const D3D11SceneWidget::GuideObject &o)
{
    SceneTexturedVertices out;
    if (!hasDxfSurface(o))
        return out;
    bool any = false;
    float run = 0.0f;
    const std::vector<DxfCorner> corners = dxfCorners(o, &any, &run);
    if (!any || run <= 1e-6f)
        return out;
    out.reserve(qsizetype(corners.size()));
    for (const DxfCorner &c : corners)
        out << rotateTexCoord({c.p.x, c.p.y, c.p.z, c.u, c.v}, o.uvRotation);
    return out;
}

SceneColorVertices dxfExtrusionColorVertices(const D3D11SceneWidget::GuideObject &o)
{
    SceneColorVertices out;
    if (o.kind != 7)
        return out;
    bool any = false;
    float run = 0.0f;
    const std::vector<DxfCorner> corners = dxfCorners(o, &any, &run);
    out.reserve(qsizetype(corners.size()));
    for (const DxfCorner &c : corners)
        out << CV{c.p.x, c.p.y, c.p.z, c.shade, c.shade, c.shade, 1.0f};
    return out;
}

SceneColorVertices dxfColorVertices(const D3D11SceneWidget::GuideObject &o)
{
    if (hasDxfSurface(o))
        return triangleWireframeLines(dxfExtrusionColorVertices(o));
    return recolorVertices(o.meshColorVertices, o.meshColor);
}
