// Dimensions of meshes and DXF drawings: circle planes show their rim arc and ring width;
// every other mesh a faint bounding box and width, height and depth lines on edges that lie
// outward on screen; L shapes and horseshoes add their wall length, horseshoes also the
// radius and arc of the rounded back corner.
#include "scene/render/DimensionOverlays.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/HorseshoeGeometry.h"
#include "scene/geometry/ObjectCapabilities.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace scene_vec;

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using ColorVertex = D3D11SceneWidget::ColorVertex;
using DimensionLabel = D3D11SceneWidget::DimensionLabel;
using Candidate = D3D11SceneWidget::DimensionEdgeCandidate;


// Positions the mesh in the world: the pose without scale applied to scaled local points,
// so that offsets given in world units stay undistorted.
struct MeshFrame {
    Matrix4x4 pose;
    V3 scale;
    V3 scaledPoint(const V3 &p) const { return {p.x * scale.x, p.y * scale.y, p.z * scale.z}; }
    V3 world(const V3 &p) const { return transformPoint(scaledPoint(p), pose); }
    // A point already in scaled units (bounds of box-like objects).
    V3 placed(const V3 &p) const { return transformPoint(p, pose); }
};

MeshFrame meshFrame(const GuideObject &object)
{
    return {objectPoseMatrix(object),
            {std::max(std::fabs(object.scaleX), 0.0f), std::max(std::fabs(object.scaleY), 0.0f),
             std::max(std::fabs(object.scaleZ), 0.0f)}};
}

V3 normalizedOr(const V3 &v, const V3 &fallback)
{
    const V3 n = normalizedVector(v);
    return length(n) <= 1e-4f ? fallback : n;
}

// Points in order, each dropped when it lies within 1e-6 of the one kept before it.
void appendDistinct(std::vector<V3> &points, const V3 &p)
{
    if (points.empty() || length(sub(p, points.back())) > 1e-6f)
        points.push_back(p);
}

DimensionLabel meshLabel(const QString &text, const V3 &anchor)
{
    return {text, false, anchor, dimensionLabelWorldSize()};
}

void appendCirclePlane(const D3D11SceneWidget &view, const GuideObject &object, const MeshFrame &frame,
                       std::vector<ColorVertex> &lines, std::vector<DimensionLabel> &labels)
{
    const float r = std::max(object.circlePlaneRadius, 0.001f);
    const float hole = std::clamp(object.circlePlaneHoleRadius, 0.0f, r);
    const float degrees = std::clamp(object.circlePlaneAngle, 1.0f, 360.0f);
    const float arc = degrees * std::numbers::pi_v<float> / 180.0f;
    const float start = -arc / 2.0f;
    const auto rim = [&](float a, float t) { return frame.world({std::cos(t) * a, std::sin(t) * a, 0.0f}); };
    const V3 centre = frame.placed({});
    const float offset = std::max(view.worldSizeOfPixels(rim(r, 0.0f), 24.0f), 0.08f);

    const int n = std::clamp(int(std::ceil(degrees / 3.0f)), 8, 256);
    std::vector<V3> rimPoints, outer;
    float arcLength = 0.0f;
    for (int i = 0; i <= n; ++i) {
        const V3 p = rim(r, start + arc * float(i) / float(n));
        const V3 d = normalizedOr(sub(p, centre), {1.0f, 0.0f, 0.0f});
        if (!rimPoints.empty())
            arcLength += length(sub(p, rimPoints.back()));
        rimPoints.push_back(p);
        outer.push_back(add(p, scaled(d, offset)));
    }
    if (object.showWidthDimension && outer.size() >= 2) {
        appendDimensionSegment(lines, rimPoints.front(), outer.front(), kDimensionLineAlpha);
        appendDimensionSegment(lines, rimPoints.back(), outer.back(), kDimensionLineAlpha);
        appendDimensionPolyline(lines, outer, kDimensionLineAlpha);
        const V3 m = outer[outer.size() / 2];
        labels.push_back(meshLabel(dimensionText(QStringLiteral("C"), arcLength),
                               add(m, scaled(normalizedVector(sub(m, centre)), view.worldSizeOfPixels(m, 30.0f)))));
    }
    if (object.showHeightDimension) {
        // The ring's width at the end of the arc, moved along the rim's tangent.
        const float te = start + arc;
        const V3 p1 = rim(hole, te), p2 = rim(r, te);
        const V3 tangent = normalizedOr(sub(rim(r, te + 0.01f), rim(r, te - 0.01f)), {0.0f, 1.0f, 0.0f});
        const V3 q1 = add(p1, scaled(tangent, offset)), q2 = add(p2, scaled(tangent, offset));
        appendDimensionSegment(lines, p1, q1, kDimensionLineAlpha);
        appendDimensionSegment(lines, p2, q2, kDimensionLineAlpha);
        const V3 u = normalizedVector(sub(q2, q1)), nrm = normalizedVector(sub(q1, p1));
        view.appendDimensionLine(lines, q1, q2, u, nrm);
        const V3 mid = scaled(add(q1, q2), 0.5f);
        labels.push_back(meshLabel(dimensionText(QStringLiteral("W"), length(sub(p2, p1))),
                               add(mid, scaled(nrm, view.worldSizeOfPixels(mid, 30.0f)))));
    }
}

struct Bounds {
    V3 min, max;
    float select(int axis, int sign) const
    {
        const float *lo = &min.x, *hi = &max.x;
        return sign < 0 ? lo[axis] : hi[axis];
    }
};

Bounds meshBounds(const GuideObject &object, const MeshFrame &frame)
{
    if (isSphereMesh(object)) {
        Bounds b{frame.scaledPoint({object.meshColorVertices.front().x, object.meshColorVertices.front().y,
                                    object.meshColorVertices.front().z}),
                 {}};
        b.max = b.min;
        for (const ColorVertex &v : object.meshColorVertices) {
            const V3 p = frame.scaledPoint({v.x, v.y, v.z});
            b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
            b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
        }
        return b;
    }
    const V3 half{object.halfWidth * frame.scale.x, object.halfHeight * frame.scale.y,
                  object.halfDepth * frame.scale.z};
    return {scaled(half, -1.0f), half};
}

// One candidate edge along an axis at the other two axes' selected sides, moved by offset
// along moveAxis with moveSign.
Candidate boxCandidate(const MeshFrame &frame, const Bounds &b, int axis, int axisA, int signA, int axisB, int signB,
                       int moveAxis, int moveSign, float offset)
{
    std::array<float, 3> from{}, to{};
    from[size_t(axis)] = b.select(axis, -1);
    to[size_t(axis)] = b.select(axis, +1);
    from[size_t(axisA)] = to[size_t(axisA)] = b.select(axisA, signA);
    from[size_t(axisB)] = to[size_t(axisB)] = b.select(axisB, signB);
    std::array<float, 3> shift{};
    shift[size_t(moveAxis)] = float(moveSign) * offset;
    const V3 s{shift[0], shift[1], shift[2]};
    const V3 a{from[0], from[1], from[2]}, c{to[0], to[1], to[2]};
    Candidate candidate;
    candidate.edgeStart = frame.placed(a);
    candidate.edgeEnd = frame.placed(c);
    candidate.lineStart = frame.placed(add(a, s));
    candidate.lineEnd = frame.placed(add(c, s));
    return candidate;
}

constexpr std::array<std::array<int, 2>, 4> kSignPairs{{{-1, -1}, {-1, +1}, {+1, -1}, {+1, +1}}};

void appendChosenLine(const D3D11SceneWidget &view, const Candidate &chosen, const QString &prefix,
                      std::vector<ColorVertex> &lines, std::vector<DimensionLabel> &labels)
{
    const V3 u = normalizedVector(sub(chosen.lineEnd, chosen.lineStart));
    const V3 n = normalizedVector(sub(chosen.lineStart, chosen.edgeStart));
    if (length(u) == 0.0f || length(n) == 0.0f)
        return;
    appendDimensionSegment(lines, chosen.edgeStart, chosen.lineStart, kDimensionLineAlpha);
    appendDimensionSegment(lines, chosen.edgeEnd, chosen.lineEnd, kDimensionLineAlpha);
    view.appendDimensionLine(lines, chosen.lineStart, chosen.lineEnd, u, n);
    const V3 mid = scaled(add(chosen.lineStart, chosen.lineEnd), 0.5f);
    labels.push_back(meshLabel(dimensionText(prefix, length(sub(chosen.edgeEnd, chosen.edgeStart))),
                           add(mid, scaled(n, view.worldSizeOfPixels(mid, 30.0f)))));
}

// False for a degenerate object, which then shows nothing at all.
bool appendBoxLike(const D3D11SceneWidget &view, const GuideObject &object, const MeshFrame &frame,
                   std::vector<ColorVertex> &lines, std::vector<DimensionLabel> &labels, V3 &centre)
{
    const Bounds b = meshBounds(object, frame);
    const V3 half = scaled(sub(b.max, b.min), 0.5f);
    if (half.x <= 1e-4f || half.y <= 1e-4f || half.z <= 1e-4f)
        return false;
    const bool horseshoe = isHorseshoeMesh(object);
    const float smallest = std::min({half.x, half.y, half.z}), largest = std::max({half.x, half.y, half.z});
    const bool flat = object.kind == 7 || (!horseshoe && smallest <= std::max(0.002f * largest, 0.0025f));
    const bool showWidth = object.showWidthDimension && (!flat || half.x >= half.z);
    const bool showHeight = object.showHeightDimension;
    const bool showDepth = object.kind == 6
                           && (flat ? (half.x < half.z && object.showWidthDimension) : object.showDepthDimension);

    centre = frame.placed(scaled(add(b.min, b.max), 0.5f));
    const float offset = std::max(view.worldSizeOfPixels(centre, 24.0f), 0.08f);

    const auto corner = [&](int sx, int sy, int sz) {
        return frame.placed({b.select(0, sx), b.select(1, sy), b.select(2, sz)});
    };
    const std::array<V3, 8> c{corner(-1, 1, 1),  corner(1, 1, 1),  corner(-1, -1, 1),  corner(1, -1, 1),
                              corner(-1, 1, -1), corner(1, 1, -1), corner(-1, -1, -1), corner(1, -1, -1)};
    constexpr std::array<std::array<int, 2>, 12> kEdges{
        {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};
    for (const auto &edge : kEdges)
        appendDimensionSegment(lines, c[size_t(edge[0])], c[size_t(edge[1])], kDimensionFaintAlpha);

    if (showWidth) {
        std::vector<Candidate> candidates{boxCandidate(frame, b, 0, 1, +1, 2, +1, 1, +1, offset)};
        for (const auto &[sa, sb] : kSignPairs)
            candidates.push_back(boxCandidate(frame, b, 0, 1, sa, 2, sb, 1, sa, offset));
        appendChosenLine(view, view.chooseDimensionEdge(candidates, centre), QStringLiteral("W"), lines, labels);
    }
    if (showHeight) {
        std::vector<Candidate> candidates{boxCandidate(frame, b, 1, 0, -1, 2, +1, 0, -1, offset)};
        for (const auto &[sa, sb] : kSignPairs)
            candidates.push_back(boxCandidate(frame, b, 1, 0, sa, 2, sb, 0, sa, offset));
        appendChosenLine(view, view.chooseDimensionEdge(candidates, centre), QStringLiteral("H"), lines, labels);
    }
    if (showDepth) {
        std::vector<Candidate> candidates{boxCandidate(frame, b, 2, 0, +1, 1, -1, 0, +1, offset)};
        for (const auto &[sa, sb] : kSignPairs) {
            candidates.push_back(boxCandidate(frame, b, 2, 0, sa, 1, sb, 0, sa, offset));
            candidates.push_back(boxCandidate(frame, b, 2, 0, sa, 1, sb, 1, sb, offset));
        }
        appendChosenLine(view, view.chooseDimensionEdge(candidates, centre),
                         flat ? QStringLiteral("W") : QStringLiteral("D"), lines, labels);
    }
    return true;
}

// The moved copy of an outline, its segments and the extension lines at both ends.
std::vector<V3> appendMovedOutline(const std::vector<V3> &outline, const V3 &shift, std::vector<ColorVertex> &lines)
{
    std::vector<V3> moved;
    moved.reserve(outline.size());
    for (const V3 &p : outline)
        moved.push_back(add(p, shift));
    appendDimensionPolyline(lines, moved, kDimensionLineAlpha);
    appendDimensionSegment(lines, outline.front(), moved.front(), kDimensionLineAlpha);
    appendDimensionSegment(lines, outline.back(), moved.back(), kDimensionLineAlpha);
    return moved;
}

void appendLShapeWall(const D3D11SceneWidget &view, const GuideObject &object, const MeshFrame &frame,
                      const V3 &centre, std::vector<ColorVertex> &lines, std::vector<DimensionLabel> &labels)
{
    const float w = std::max(object.lShapeHalfWidth, 0.5f), h = std::max(object.lShapeHalfHeight, 0.1f),
                d = std::max(object.lShapeHalfDepth, 0.5f);
    const float r = clampRadiusToExtent(object.lShapeCornerRadius, w, d);
    std::vector<V3> outline;
    appendDistinct(outline, frame.world({-w, h, d}));
    if (r > 1e-6f) {
        appendDistinct(outline, frame.world({-w, h, r - d}));
        for (int i = 1; i <= 24; ++i) {
            const float theta = std::numbers::pi_v<float> + float(i) * (std::numbers::pi_v<float> / 2.0f) / 24.0f;
            appendDistinct(outline, frame.world({r - w + r * std::cos(theta), h, r - d + r * std::sin(theta)}));
        }
    } else {
        appendDistinct(outline, frame.world({-w, h, -d}));
    }
    appendDistinct(outline, frame.world({w, h, -d}));
    if (outline.size() < 2)
        return;
    const V3 up = normalizedOr(sub(frame.world({0.0f, h, 0.0f}), frame.world({0.0f, -h, 0.0f})), {0.0f, 1.0f, 0.0f});
    const V3 m = outline[outline.size() / 2];
    const V3 dir = view.outwardDimensionOffset(centre, m, up);
    const std::vector<V3> moved = appendMovedOutline(outline, scaled(dir, view.worldSizeOfPixels(m, 16.0f)), lines);
    const float total = float(polylineLength(outline));
    labels.push_back(meshLabel(dimensionText(QStringLiteral("C"), total), pointHalfwayAlong(moved, moved[moved.size() / 2])));
}

void appendHorseshoe(const D3D11SceneWidget &view, const GuideObject &object, const MeshFrame &frame,
                     const V3 &centre, std::vector<ColorVertex> &lines, std::vector<DimensionLabel> &labels)
{
    const float W = std::max(object.horseshoeHalfWidth, 0.5f), H = std::max(object.horseshoeHalfHeight, 0.1f),
                D = std::max(object.horseshoeHalfDepth, 0.5f);
    const float r = clampCornerRadius(object.horseshoeCornerRadius, W, D);
    const auto world = [&](const V3 &p) { return frame.world(transformHorseshoePoint(object, p)); };
    const float xL = r - W, xR = W - r, zc = r - D;
    const float y = object.horseshoeFloor ? -H : H;

    std::vector<V3> outline;
    appendDistinct(outline, world({-W, y, D}));
    appendDistinct(outline, world({-W, y, zc}));
    for (int i = 1; i <= 16; ++i) {
        const float theta = std::numbers::pi_v<float> + float(i) * (std::numbers::pi_v<float> / 2.0f) / 16.0f;
        appendDistinct(outline, world({xL + r * std::cos(theta), y, zc + r * std::sin(theta)}));
    }
    appendDistinct(outline, world({xR, y, -D}));
    for (int i = 1; i <= 16; ++i) {
        const float theta = 1.5f * std::numbers::pi_v<float> + float(i) * (std::numbers::pi_v<float> / 2.0f) / 16.0f;
        appendDistinct(outline, world({xR + r * std::cos(theta), y, zc + r * std::sin(theta)}));
    }
    appendDistinct(outline, world({W, y, D}));

    const V3 up = normalizedOr(sub(world({0.0f, H, 0.0f}), world({0.0f, -H, 0.0f})), {0.0f, 1.0f, 0.0f});
    const V3 down = scaled(up, -1.0f);

    // Radius of the left back corner, at the bottom, with its full circle.
    const V3 c = world({xL, -H, zc});
    const auto circlePoint = [&](float theta, float radius) {
        return world({xL + radius * std::cos(theta), -H, zc + radius * std::sin(theta)});
    };
    const V3 e = circlePoint(1.25f * std::numbers::pi_v<float>, r);
    const V3 u = normalizedVector(sub(e, c));
    if (length(u) > 0.0f) {
        for (int i = 1; i <= 48; ++i)
            appendDimensionSegment(lines, circlePoint(float(i - 1) * 2.0f * std::numbers::pi_v<float> / 48.0f, r),
                                   circlePoint(float(i) * 2.0f * std::numbers::pi_v<float> / 48.0f, r), kDimensionFaintAlpha);
        view.appendDimensionLine(lines, c, e, u, down);
        const V3 mid = scaled(add(c, e), 0.5f);
        labels.push_back(meshLabel(dimensionText(QStringLiteral("R"), length(sub(e, c))),
                               add(mid, scaled(down, view.worldSizeOfPixels(mid, 28.0f)))));
    }

    // The corner's arc, moved outward by 14 pixels.
    const float s = view.worldSizeOfPixels(c, 14.0f);
    std::vector<V3> corner, moved;
    for (int i = 0; i <= 24; ++i) {
        const float theta = std::numbers::pi_v<float> + float(i) / 24.0f * (std::numbers::pi_v<float> / 2.0f);
        corner.push_back(circlePoint(theta, r));
        moved.push_back(circlePoint(theta, r + s));
    }
    appendDimensionSegment(lines, corner.front(), moved.front(), kDimensionLineAlpha);
    appendDimensionPolyline(lines, moved, kDimensionLineAlpha);
    appendDimensionSegment(lines, corner.back(), moved.back(), kDimensionLineAlpha);
    const float arcLength = float(polylineLength(corner));
    if (arcLength > 1e-4f)
        labels.push_back(meshLabel(dimensionText(QStringLiteral("ARC"), arcLength),
                               add(moved[12], scaled(down, view.worldSizeOfPixels(moved[12], 30.0f)))));

    // The wall's length along its top edge, or along the bottom edge beside a floor.
    if (outline.size() < 2)
        return;
    const V3 m = outline[outline.size() / 2];
    V3 dir = up;
    if (object.horseshoeFloor) {
        const V3 axis = world({0.0f, y, 0.0f});
        dir = normalizedOr(sub(m, axis), normalizedOr(sub(world({0.0f, y, 1.0f}), axis), {0.0f, 0.0f, 1.0f}));
    }
    dir = view.outwardDimensionOffset(centre, m, dir);
    const std::vector<V3> shifted = appendMovedOutline(outline, scaled(dir, view.worldSizeOfPixels(m, 16.0f)), lines);
    const float tick = view.worldSizeOfPixels(m, 11.0f);
    for (const V3 &end : {shifted.front(), shifted.back()})
        appendDimensionSegment(lines, sub(end, scaled(dir, tick)), add(end, scaled(dir, tick)), kDimensionLineAlpha);
    const float total = float(polylineLength(outline));
    if (total > 1e-4f)
        labels.push_back(meshLabel(dimensionText(QStringLiteral("C"), total), pointHalfwayAlong(shifted, shifted.back())));
}

} // namespace

void D3D11SceneWidget::renderMeshDimensions(const float viewProjection[16])
{
    runDimensionOverlay(viewProjection, [&](const GuideObject &object, auto &lines, auto &labels) {
        if ((object.kind != 6 && object.kind != 7) || object.meshColorVertices.isEmpty())
            return;
        const bool walls = isHorseshoeMesh(object) || isLShapeMesh(object);
        if (!object.showWidthDimension && !object.showHeightDimension && !object.showDepthDimension
            && !(walls && object.showCircumferenceDimension))
            return;
        const MeshFrame frame = meshFrame(object);
        if (isCirclePlaneMesh(object)) {
            appendCirclePlane(*this, object, frame, lines, labels);
            return;
        }
        V3 centre;
        if (!appendBoxLike(*this, object, frame, lines, labels, centre) || !object.showCircumferenceDimension)
            return;
        if (isLShapeMesh(object))
            appendLShapeWall(*this, object, frame, centre, lines, labels);
        if (isHorseshoeMesh(object))
            appendHorseshoe(*this, object, frame, centre, lines, labels);
    });
}
