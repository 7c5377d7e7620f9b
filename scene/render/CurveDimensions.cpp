// Dimensions of curves: the width, height and depth of their local bounds on edges that
// lie outward on screen, and their length as a label beside the middle of the curve.
#include "scene/render/DimensionOverlays.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/geometry/PlaneSurfaces.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace scene_vec;

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using ColorVertex = D3D11SceneWidget::ColorVertex;
using DimensionLabel = D3D11SceneWidget::DimensionLabel;
using Candidate = D3D11SceneWidget::DimensionEdgeCandidate;

float axisComponent(const V3 &v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void setComponent(V3 &v, int axis, float value)
{
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

// The edge along axis at the selected sides of the other two, moved by a x gap along
// moveAxis; built locally, so the object's scale applies to the gap as well.
Candidate curveCandidate(const Matrix4x4 &model, const V3 &min, const V3 &max, int axis, int axisA, int a, int axisB,
                         int b, int moveAxis, float gap)
{
    V3 from, to;
    setComponent(from, axis, axisComponent(min, axis));
    setComponent(to, axis, axisComponent(max, axis));
    for (V3 *p : {&from, &to}) {
        setComponent(*p, axisA, axisComponent(a < 0 ? min : max, axisA));
        setComponent(*p, axisB, axisComponent(b < 0 ? min : max, axisB));
    }
    V3 shift;
    setComponent(shift, moveAxis, float(a) * gap);
    return {transformPoint(from, model), transformPoint(to, model), transformPoint(add(from, shift), model),
            transformPoint(add(to, shift), model)};
}

struct CurveAxis {
    const char *prefix;
    int axis, axisA, axisB, moveAxis;
    int firstA, firstB;
};
constexpr std::array<CurveAxis, 3> kCurveAxes{{
    {"W", 0, 1, 2, 1, +1, +1},
    {"H", 1, 0, 2, 0, -1, +1},
    {"D", 2, 0, 1, 0, +1, -1},
}};

} // namespace

void D3D11SceneWidget::renderCurveDimensions(const float viewProjection[16])
{
    V3 right, up;
    dimensionCameraAxes(frameViewMatrix(), right, up);
    if (length(right) <= 1e-4f)
        right = {1.0f, 0.0f, 0.0f};
    if (length(up) <= 1e-4f)
        up = {0.0f, 1.0f, 0.0f};

    runDimensionOverlay(viewProjection, [&](const GuideObject &object, std::vector<ColorVertex> &lines,
                                            std::vector<DimensionLabel> &labels) {
        const std::array<bool, 3> flags{object.showWidthDimension, object.showHeightDimension,
                                        object.showDepthDimension};
        if (object.kind != 8 || (!flags[0] && !flags[1] && !flags[2] && !object.showCircumferenceDimension))
            return;
        const std::vector<V3> samples = sampleCurvePoints(object);
        V3 min, max;
        if (samples.size() < 2 || !object.curveBounds(min, max, false))
            return;
        const Matrix4x4 model = modelMatrix(object);
        std::vector<V3> kept;
        V3 low, high;
        for (const V3 &sample : samples) {
            const V3 p = transformPoint(sample, model);
            if (!kept.empty() && length(sub(p, kept.back())) <= 1e-6f)
                continue;
            low = kept.empty() ? p : V3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = kept.empty() ? p : V3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            kept.push_back(p);
        }
        const float total = float(polylineLength(kept));
        if (kept.size() < 2 || total <= 1e-4f)
            return;
        const V3 boundsCentre = scaled(add(low, high), 0.5f);
        const V3 reference = transformPoint(scaled(add(min, max), 0.5f), model);
        const float gap = std::max(worldSizeOfPixels(reference, 24.0f), 0.08f);

        for (const CurveAxis &axis : kCurveAxes) {
            if (!flags[size_t(axis.axis)] || axisComponent(max, axis.axis) - axisComponent(min, axis.axis) <= 1e-4f)
                continue;
            std::vector<Candidate> candidates{curveCandidate(model, min, max, axis.axis, axis.axisA, axis.firstA,
                                                             axis.axisB, axis.firstB, axis.moveAxis, gap)};
            for (int a : {-1, +1})
                for (int b : {-1, +1})
                    candidates.push_back(
                        curveCandidate(model, min, max, axis.axis, axis.axisA, a, axis.axisB, b, axis.moveAxis, gap));
            const Candidate chosen = chooseDimensionEdge(candidates, reference);
            const V3 u = normalizedVector(sub(chosen.lineEnd, chosen.lineStart));
            const V3 n = normalizedVector(sub(chosen.lineStart, chosen.edgeStart));
            if (length(u) <= 1e-4f || length(n) <= 1e-4f)
                continue;
            appendDimensionSegment(lines, chosen.edgeStart, chosen.lineStart, kDimensionLineAlpha);
            appendDimensionSegment(lines, chosen.edgeEnd, chosen.lineEnd, kDimensionLineAlpha);
            appendDimensionLine(lines, chosen.lineStart, chosen.lineEnd, u, n);
            const V3 mid = scaled(add(chosen.lineStart, chosen.lineEnd), 0.5f);
            labels.push_back({dimensionText(QString::fromLatin1(axis.prefix), length(sub(chosen.edgeEnd, chosen.edgeStart))),
                              false, add(mid, scaled(n, worldSizeOfPixels(mid, 30.0f))), dimensionLabelWorldSize()});
        }

        if (object.showCircumferenceDimension) {
            // The first segment that reaches half the length holds the halfway point.
            const float half = total / 2.0f;
            float before = 0.0f;
            size_t segment = 1;
            for (; segment < kept.size(); ++segment) {
                const float l = length(sub(kept[segment], kept[segment - 1]));
                if (before + l >= half)
                    break;
                before += l;
            }
            segment = std::clamp<size_t>(segment, 1, kept.size() - 1);
            const V3 from = kept[segment - 1], to = kept[segment];
            const float l = length(sub(to, from));
            const V3 p = lerp(from, to, std::clamp((half - before) / std::max(l, 1e-6f), 0.0f, 1.0f));
            const V3 t = l <= 1e-6f ? V3{} : scaled(sub(to, from), 1.0f / l);
            V3 side = normalizedVector(sub(scaled(up, dot(t, right)), scaled(right, dot(t, up))));
            if (length(side) <= 1e-4f)
                side = up;
            side = outwardDimensionOffset(boundsCentre, p, side);
            labels.push_back({dimensionText(QStringLiteral("C"), total), false,
                              add(p, scaled(side, worldSizeOfPixels(p, 18.0f))), dimensionLabelWorldSize()});
        }
    });
}
