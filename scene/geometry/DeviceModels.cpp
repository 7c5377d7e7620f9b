#include "scene/geometry/DeviceModels.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/SurfaceCollectors.h"

#include <algorithm>
#include <cmath>

using Vec3 = D3D11SceneWidget::Vector3;
using CV = D3D11SceneWidget::ColorVertex;

namespace {

constexpr float kTwoPi = 6.2831853f;

struct Rgb {
    float r, g, b;
    Rgb operator*(float f) const { return {r * f, g * f, b * f}; }
};

enum class BoxVariant { Camera, Projector, Person };

// Corners c0..c7 by the signs of their offsets, and the order of the twelve triangles.
constexpr float kCornerSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
constexpr int kBoxTriangles[12][3] = {{0, 1, 2}, {0, 2, 3}, {5, 4, 7}, {5, 7, 6}, {4, 0, 3}, {4, 3, 7},
                                      {1, 5, 6}, {1, 6, 2}, {3, 2, 6}, {3, 6, 7}, {4, 5, 1}, {4, 1, 0}};

void appendModelBox(SceneColorVertices &out, Vec3 c, Vec3 half, Rgb colour, BoxVariant variant)
{
    static constexpr float camera[8] = {0.70f, 0.70f, 1.00f, 1.00f, 0.90f, 0.90f, 1.16f, 1.16f};
    static constexpr float projector[8] = {0.72f, 0.72f, 1.00f, 1.00f, 0.92f, 0.92f, 1.16f, 1.16f};
    static constexpr float person[8] = {0.70f, 0.74f, 0.98f, 0.94f, 0.84f, 0.88f, 1.14f, 1.08f};
    const float *factors = variant == BoxVariant::Camera ? camera : variant == BoxVariant::Projector ? projector : person;
    CV corners[8];
    for (int i = 0; i < 8; ++i) {
        Rgb shade = colour * factors[i];
        if (variant == BoxVariant::Person)
            shade = {std::clamp(shade.r, 0.0f, 1.0f), std::clamp(shade.g, 0.0f, 1.0f), std::clamp(shade.b, 0.0f, 1.0f)};
        corners[i] = CV{c.x + kCornerSigns[i][0] * half.x, c.y + kCornerSigns[i][1] * half.y,
                        c.z + kCornerSigns[i][2] * half.z, shade.r, shade.g, shade.b, 1.0f};
    }
    for (const auto &t : kBoxTriangles)
        out << corners[t[0]] << corners[t[1]] << corners[t[2]];
}

void appendTexturedBox(SceneTexturedVertices &out, Vec3 c, Vec3 half)
{
    for (const auto &t : kBoxTriangles) {
        for (int k : t)
            out << TexturedVertex{c.x + kCornerSigns[k][0] * half.x, c.y + kCornerSigns[k][1] * half.y,
                                  c.z + kCornerSigns[k][2] * half.z, 0.0f, 0.0f};
    }
}

void appendDisc(SceneColorVertices &out, Vec3 c, float r, Rgb colour, int n)
{
    auto point = [&](float theta) {
        return CV{c.x + r * std::cos(theta), c.y + r * std::sin(theta), c.z, colour.r, colour.g, colour.b, 1.0f};
    };
    const CV centre{c.x, c.y, c.z, colour.r, colour.g, colour.b, 1.0f};
    for (int i = 0; i < n; ++i)
        out << centre << point(kTwoPi * float(i) / float(n)) << point(kTwoPi * float(i + 1) / float(n));
}

void appendLensCylinder(SceneColorVertices &out, Vec3 c, float r, float e, Rgb colour, int n)
{
    auto rim = [&](int i, float z, float factor) {
        const float theta = kTwoPi * float(i) / float(n);
        const float s = 0.8f + 0.22f * std::max(std::cos(theta), 0.0f);
        const Rgb k = colour * (s * factor);
        return CV{c.x + r * std::cos(theta), c.y + r * std::sin(theta), z, k.r, k.g, k.b, 1.0f};
    };
    const Rgb nearCap = colour * 1.12f, farCap = colour * 0.72f;
    const CV nearCentre{c.x, c.y, c.z - e, nearCap.r, nearCap.g, nearCap.b, 1.0f};
    const CV farCentre{c.x, c.y, c.z + e, farCap.r, farCap.g, farCap.b, 1.0f};
    for (int i = 0; i < n; ++i) {
        const CV Ni = rim(i, c.z - e, 1.0f), Nj = rim(i + 1, c.z - e, 1.0f);
        const CV Fi = rim(i, c.z + e, 0.72f), Fj = rim(i + 1, c.z + e, 0.72f);
        out << nearCentre << Ni << Nj << farCentre << Fj << Fi << Ni << Fi << Fj << Ni << Fj << Nj;
    }
}

Vec3 ellipsoidPoint(Vec3 c, Vec3 radii, int i, int j)
{
    const float phi = float(i) * 3.14159265f / 10.0f, lambda = kTwoPi * float(j) / 20.0f;
    return {c.x + radii.x * std::cos(lambda) * std::sin(phi), c.y + radii.y * std::cos(phi),
            c.z + radii.z * std::sin(lambda) * std::sin(phi)};
}

constexpr int kEllipsoidOrder[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};

void appendShadedEllipsoid(SceneColorVertices &out, Vec3 c, Vec3 radii, Rgb colour)
{
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 20; ++j) {
            for (const auto &o : kEllipsoidOrder) {
                const int bi = i + o[0], bj = j + o[1];
                const float phi = float(bi) * 3.14159265f / 10.0f, lambda = kTwoPi * float(bj) / 20.0f;
                const float s = 0.76f + 0.3f * std::max(std::cos(phi), 0.0f) + 0.12f * std::max(std::sin(lambda), 0.0f);
                const Vec3 p = ellipsoidPoint(c, radii, bi, bj);
                out << CV{p.x, p.y, p.z, std::clamp(s * colour.r, 0.0f, 1.0f), std::clamp(s * colour.g, 0.0f, 1.0f),
                          std::clamp(s * colour.b, 0.0f, 1.0f), 1.0f};
            }
        }
    }
}

void appendTexturedEllipsoid(SceneTexturedVertices &out, Vec3 c, Vec3 radii)
{
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 20; ++j) {
            for (const auto &o : kEllipsoidOrder) {
                const Vec3 p = ellipsoidPoint(c, radii, i + o[0], j + o[1]);
                out << TexturedVertex{p.x, p.y, p.z, 0.0f, 0.0f};
            }
        }
    }
}

// The person figure's measures, shared by the models and the silhouette.
struct PersonFigure {
    float W, hh, H, b, hip, shoulder, d, k, a0, a1, ankle;
    explicit PersonFigure(float halfWidth, float halfHeight)
    {
        W = std::max(halfWidth, 0.16f);
        hh = std::max(halfHeight, 0.85f);
        H = 2.0f * hh;
        b = -hh;
        hip = b + 0.38f * H;
        shoulder = b + 0.8f * H;
        d = std::max(0.22f * W, 0.055f);
        k = std::min(0.085f * H, 0.42f * W);
        a0 = b + 0.34f * H;
        a1 = b + 0.73f * H;
        ankle = b + 0.06f * H;
    }
};

// The nine parts in order: (centre, half size or radii, colour, ellipsoid?).
struct PersonPart {
    Vec3 centre, size;
    Rgb colour;
    bool ellipsoid;
};

std::vector<PersonPart> personParts(const PersonFigure &f)
{
    const float W = f.W, H = f.H, d = f.d;
    std::vector<PersonPart> parts;
    parts.push_back({{0, (f.hip + f.shoulder) / 2, 0}, {0.56f * W, (f.shoulder - f.hip) / 2, d}, {0.18f, 0.36f, 0.72f}, false});
    parts.push_back({{0, f.shoulder + 0.027f * H, 0}, {0.16f * W, 0.027f * H, 0.55f * d}, {0.78f, 0.62f, 0.48f}, false});
    parts.push_back({{0, f.hh - f.k, 0}, {0.88f * f.k, f.k, 0.82f * f.k}, {0.84f, 0.68f, 0.52f}, true});
    for (float side : {-1.0f, 1.0f})
        parts.push_back({{side * 0.72f * W, (f.a0 + f.a1) / 2, 0}, {0.095f * W, (f.a1 - f.a0) / 2, 0.55f * d},
                         {0.16f, 0.24f, 0.34f}, false});
    for (float side : {-1.0f, 1.0f})
        parts.push_back({{side * 0.2f * W, (f.ankle + f.hip) / 2, 0}, {0.16f * W, (f.hip - f.ankle) / 2, 0.7f * d},
                         {0.18f, 0.2f, 0.24f}, false});
    for (float side : {-1.0f, 1.0f})
        parts.push_back({{side * 0.2f * W, f.b + 0.025f * H, -0.35f * d}, {0.2f * W, 0.025f * H, 1.15f * d},
                         {0.07f, 0.08f, 0.09f}, false});
    return parts;
}

} // namespace

SceneColorVertices D3D11SceneWidget::cameraModelVertices(const GuideObject &object)
{
    const float w = std::max(object.halfWidth, 0.08f);
    const float S = std::max(2.0f * object.halfHeight, 0.06f);
    const float L = std::max({1.45f * w, object.halfDepth, 0.16f});
    const float A = std::max(std::min(0.62f * L, 0.5f * w), 0.07f);
    SceneColorVertices out;
    out.reserve(520);
    auto box = [&](Vec3 c, Vec3 h, Rgb k) { appendModelBox(out, c, h, k, BoxVariant::Camera); };
    box({0, 0.02f * S, 0.06f * L}, {0.84f * A, 0.46f * S, 0.7f * L}, {0.1f, 0.15f, 0.2f});
    box({0, -0.42f * S, 0.2f * L}, {0.7f * A, 0.12f * S, 0.46f * L}, {0.04f, 0.05f, 0.06f});
    box({0, 0.43f * S, 0.16f * L}, {0.58f * A, 0.16f * S, 0.52f * L}, {0.072f, 0.123f, 0.184f});
    box({0, 0.82f * S, 0.06f * L}, {0.5f * A, 0.08f * S, 0.48f * L}, {0.05f, 0.06f, 0.07f});
    box({-0.42f * A, 0.62f * S, 0.06f * L}, {0.06f * A, 0.2f * S, 0.3f * L}, {0.04f, 0.05f, 0.06f});
    box({0.42f * A, 0.62f * S, 0.06f * L}, {0.06f * A, 0.2f * S, 0.3f * L}, {0.04f, 0.05f, 0.06f});
    box({0, 0.02f * S, 0.78f * L}, {0.58f * A, 0.4f * S, 0.18f * L}, {0.05f, 0.06f, 0.08f});
    box({-0.55f * A, 0.52f * S, 0.7f * L}, {0.32f * A, 0.12f * S, 0.2f * L}, {0.04f, 0.05f, 0.06f});
    appendLensCylinder(out, {-0.86f * A, 0.52f * S, 0.7f * L}, 0.12f * S, 0.16f * L, {0.02f, 0.03f, 0.04f}, 32);
    box({0.72f * A, -0.1f * S, 0.22f * L}, {0.16f * A, 0.42f * S, 0.22f * L}, {0.05f, 0.06f, 0.07f});
    box({0.75f * A, -0.46f * S, 0.18f * L}, {0.11f * A, 0.12f * S, 0.16f * L}, {0.03f, 0.04f, 0.05f});
    box({0, -0.64f * S, 0.34f * L}, {0.54f * A, 0.1f * S, 0.34f * L}, {0.03f, 0.035f, 0.04f});
    appendLensCylinder(out, {0, S, -0.18f * L}, 0.08f * S, 0.58f * L, {0.02f, 0.025f, 0.03f}, 32);
    box({-0.08f * A, 0.8f * S, -0.18f * L}, {0.05f * A, 0.14f * S, 0.34f * L}, {0.02f, 0.025f, 0.03f});
    box({0.08f * A, 0.8f * S, -0.18f * L}, {0.05f * A, 0.14f * S, 0.34f * L}, {0.02f, 0.025f, 0.03f});
    box({-0.82f * A, -0.04f * S, -0.02f * L}, {0.035f * A, 0.26f * S, 0.44f * L}, {0.03f, 0.42f, 0.78f});
    box({0.82f * A, -0.04f * S, -0.02f * L}, {0.035f * A, 0.26f * S, 0.44f * L}, {0.03f, 0.42f, 0.78f});
    appendLensCylinder(out, {0, 0.02f * S, -0.62f * L}, 0.46f * S, 0.23f * L, {0.015f, 0.018f, 0.022f}, 64);
    appendLensCylinder(out, {0, 0.02f * S, -0.62f * L - 0.25f * L}, 0.35f * S, 0.16f * L, {0.02f, 0.12f, 0.22f}, 64);
    box({0, 0.02f * S, -0.62f * L - 0.48f * L}, {0.45f * S, 0.34f * S, 0.1f * L}, {0.015f, 0.018f, 0.022f});
    appendDisc(out, {0, 0.02f * S, -0.62f * L - 0.6f * L - 0.006f}, 0.24f * S, {0.04f, 0.52f, 0.84f}, 48);
    appendDisc(out, {0, 0.02f * S, -0.62f * L - 0.6f * L - 0.014f}, 0.1f * S, {0.75f, 0.96f, 1.0f}, 32);
    return out;
}

SceneColorVertices D3D11SceneWidget::projectorModelVertices(const GuideObject &object)
{
    const QColor colour = object.projectorColor;
    const Rgb C = colour.isValid() ? Rgb{float(colour.redF()), float(colour.greenF()), float(colour.blueF())}
                                   : Rgb{0.0f, 1.0f, 0.0f};
    const float w = std::max(object.halfWidth, 0.1f);
    const float h = std::max(object.halfHeight, 0.06f);
    const float D = std::max(0.62f * w, 0.12f);
    SceneColorVertices out;
    out.reserve(240);
    auto box = [&](Vec3 c, Vec3 half, Rgb k) { appendModelBox(out, c, half, k, BoxVariant::Projector); };
    auto panel = [&](Vec3 c, float width, float height) { box(c, {width / 2, height / 2, 0.006f}, C * 0.3f); };
    box({0, -0.1f * h, 0}, {w, 0.62f * h, D}, C * 0.82f);
    box({0, 0.56f * h, -0.06f * D}, {0.82f * w, 0.23f * h, 0.78f * D}, C);
    box({-0.58f * w, -0.92f * h, 0}, {0.18f * w, 0.13f * h, 0.52f * D}, C * 0.42f);
    box({0.58f * w, -0.92f * h, 0}, {0.18f * w, 0.13f * h, 0.52f * D}, C * 0.42f);
    appendDisc(out, {0.36f * w, -0.08f * h, -D - 0.012f}, 0.44f * h, C * 0.28f, 48);
    appendDisc(out, {0.36f * w, -0.08f * h, -D - 0.012f - 0.006f}, 0.28f * h, C * 0.72f, 48);
    appendDisc(out, {0.36f * w, -0.08f * h, -D - 0.012f - 0.012f}, 0.1f * h,
               {0.34f * C.r + 0.66f, 0.34f * C.g + 0.66f, 0.34f * C.b + 0.66f}, 32);
    panel({-0.45f * w, 0.02f * h, -D - 0.012f - 0.004f}, 0.38f * w, 0.1f * h);
    panel({-0.42f * w, -0.28f * h, -D - 0.012f - 0.004f}, 0.44f * w, 0.08f * h);
    return out;
}

SceneColorVertices D3D11SceneWidget::personModelVertices(const GuideObject &object)
{
    const PersonFigure figure(object.halfWidth, object.halfHeight);
    SceneColorVertices out;
    out.reserve(720);
    for (const PersonPart &part : personParts(figure)) {
        if (part.ellipsoid)
            appendShadedEllipsoid(out, part.centre, part.size, part.colour);
        else
            appendModelBox(out, part.centre, part.size, part.colour, BoxVariant::Person);
    }
    if (object.flipNormals)
        out = reverseColorTriangleWinding(out);
    return colorVerticesOrDefault(out, object.meshColor, !object.textureVisible);
}

SceneTexturedVertices personTexturedVertices(const D3D11SceneWidget::GuideObject &object)
{
    const PersonFigure figure(object.halfWidth, object.halfHeight);
    SceneTexturedVertices out;
    out.reserve(720);
    for (const PersonPart &part : personParts(figure)) {
        if (part.ellipsoid)
            appendTexturedEllipsoid(out, part.centre, part.size);
        else
            appendTexturedBox(out, part.centre, part.size);
    }
    return out;
}

bool personSilhouetteContains(float x, float y, float halfWidth, float halfHeight, float t)
{
    const PersonFigure f(halfWidth, halfHeight);
    const float W = f.W, H = f.H;
    if (std::fabs(x) <= 0.56f * W + t && std::fabs(y - (f.hip + f.shoulder) / 2) <= (f.shoulder - f.hip) / 2 + t)
        return true;
    if (std::fabs(x) <= 0.16f * W + t && std::fabs(y - (f.shoulder + 0.027f * H)) <= 0.027f * H + t)
        return true;
    const float hx = x / std::max(0.88f * f.k + t, 1e-4f), hy = (y - (f.hh - f.k)) / std::max(f.k + t, 1e-4f);
    if (hx * hx + hy * hy <= 1.0f)
        return true;
    if ((std::fabs(x + 0.72f * W) <= 0.095f * W + t || std::fabs(x - 0.72f * W) <= 0.095f * W + t)
        && std::fabs(y - (f.a0 + f.a1) / 2) <= (f.a1 - f.a0) / 2 + t)
        return true;
    if ((std::fabs(x + 0.2f * W) <= 0.16f * W + t || std::fabs(x - 0.2f * W) <= 0.16f * W + t)
        && std::fabs(y - (f.ankle + f.hip) / 2) <= (f.hip - f.ankle) / 2 + t)
        return true;
    const bool footX = (x >= -0.4f * W - t && x <= t) || (x >= -t && x <= 0.4f * W + t);
    return footX && std::fabs(y - (f.b + 0.025f * H)) <= 0.025f * H + t;
}

void D3D11SceneWidget::GuideObject::updateDistanceMeasure()
{
    if (kind != 9)
        return;
    const float sx = distanceStartX, sy = distanceStartY, sz = distanceStartZ;
    const float ex = distanceEndX, ey = distanceEndY, ez = distanceEndZ;
    halfWidth = std::max(std::max(std::fabs(sx), std::fabs(ex)) + 0.12f, 0.08f);
    halfHeight = std::max(std::max(std::fabs(sy), std::fabs(ey)) + 0.12f, 0.08f);
    halfDepth = std::max(std::max(std::fabs(sz), std::fabs(ez)) + 0.12f, 0.08f);
    const float length = std::sqrt((ex - sx) * (ex - sx) + (ey - sy) * (ey - sy) + (ez - sz) * (ez - sz));
    widthMm = std::max(1, int(std::lround(length * 1000.0f)));
    heightMm = 1;
}
