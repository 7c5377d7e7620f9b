// Dimensions of cylinder walls (height, bottom radius, arc length), persons (height beside
// the body) and guide images and planes (their own width and height in millimetres).
#include "scene/render/DimensionOverlays.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/render/ObjectLabels.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace scene_vec;

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using ColorVertex = D3D11SceneWidget::ColorVertex;
using DimensionLabel = D3D11SceneWidget::DimensionLabel;


DimensionLabel label(const QString &text, const V3 &anchor)
{
    return {text, false, anchor, dimensionLabelWorldSize()};
}

// The preferred side (+1 or -1) unless it folds inwards on screen while the other side
// scores higher.
int preferredSide(int preferred, float preferredCosine, float otherCosine)
{
    return preferredCosine >= -0.05f || preferredCosine >= otherCosine ? preferred : -preferred;
}

void appendCylinder(const D3D11SceneWidget &view, const Matrix4x4 &cameraView, const GuideObject &object,
                    std::vector<ColorVertex> &lines, std::vector<DimensionLabel> &labels)
{
    V3 right, up;
    dimensionCameraAxes(cameraView, right, up);
    const Matrix4x4 model = modelMatrix(object);
    const auto M = [&](float x, float y, float z) { return transformPoint({x, y, z}, model); };
    const float h = std::max(object.halfHeight, 0.01f);
    const float degrees = std::clamp(object.cylinderAngle, 1.0f, 360.0f);
    const float theta = degrees * std::numbers::pi_v<float> / 180.0f;
    const float R = std::max(std::max(2.0f * object.halfWidth, 0.1f) / std::max(theta, 0.001f), 0.05f);
    const int n = std::clamp(int(std::ceil(degrees / 5.0f)), 8, 96);
    const auto wall = [&](float phi, float y) { return M(R * std::sin(phi), y, -R * std::cos(phi)); };

    const V3 origin = M(0, 0, 0), bottom = M(0, -h, 0), top = M(0, h, 0);
    const V3 edgeBottom = wall(theta / 2.0f, -h), edgeTop = wall(theta / 2.0f, h);
    const V3 middleBottom = M(0, -h, -R), middleTop = M(0, h, -R);
    V3 axis = normalizedVector(sub(top, bottom));
    if (length(axis) <= 1e-4f)
        axis = {0.0f, 1.0f, 0.0f};

    if (object.showHeightDimension) {
        const V3 e = normalizedVector(sub(edgeTop, edgeBottom));
        V3 k = perpendicularDirection(right, e);
        if (length(k) == 0.0f)
            k = perpendicularDirection(up, e);
        if (length(k) == 0.0f)
            k = normalizedVector(sub(edgeBottom, bottom));
        if (length(e) > 1e-4f && length(k) > 1e-4f) {
            const V3 p = scaled(add(edgeBottom, edgeTop), 0.5f);
            const V3 d = view.outwardDimensionOffset(origin, p, k);
            const V3 shift = scaled(d, view.worldSizeOfPixels(p, 16.0f));
            const V3 movedBottom = add(edgeBottom, shift), movedTop = add(edgeTop, shift);
            appendDimensionSegment(lines, edgeBottom, movedBottom, kDimensionLineAlpha);
            appendDimensionSegment(lines, edgeTop, movedTop, kDimensionLineAlpha);
            view.appendDimensionLine(lines, movedBottom, movedTop, e, d);
            const V3 q = scaled(add(movedBottom, movedTop), 0.5f);
            labels.push_back(label(dimensionText(QStringLiteral("H"), length(sub(edgeTop, edgeBottom))),
                                   add(q, scaled(d, view.worldSizeOfPixels(q, 30.0f)))));
        }
    }
    if (object.showRadiusDimension) {
        const V3 r = normalizedVector(sub(middleBottom, bottom));
        if (length(r) > 1e-4f) {
            // On the bottom radius itself; s only turns its ticks and arrowheads.
            const V3 p = scaled(add(middleBottom, bottom), 0.5f);
            const V3 s = view.outwardDimensionOffset(origin, p, axis);
            view.appendDimensionLine(lines, bottom, middleBottom, r, s);
            labels.push_back(label(dimensionText(QStringLiteral("R"), length(sub(middleBottom, bottom))),
                                   add(p, scaled(s, view.worldSizeOfPixels(p, 34.0f)))));
        }
    }
    if (object.showCircumferenceDimension) {
        const V3 s = view.outwardDimensionOffset(origin, middleTop, axis);
        const V3 o = scaled(s, view.worldSizeOfPixels(middleTop, 16.0f));
        std::vector<V3> arc;
        for (int i = 0; i <= n; ++i)
            arc.push_back(add(wall(-theta / 2.0f + float(i) * theta / float(n), h), o));
        appendDimensionPolyline(lines, arc, kDimensionLineAlpha);
        appendDimensionSegment(lines, sub(arc.front(), o), arc.front(), kDimensionLineAlpha);
        appendDimensionSegment(lines, sub(arc.back(), o), arc.back(), kDimensionLineAlpha);
        const float tick = view.worldSizeOfPixels(middleTop, 11.0f);
        for (const V3 &end : {arc.front(), arc.back()})
            appendDimensionSegment(lines, sub(end, scaled(s, tick)), add(end, scaled(s, tick)), kDimensionLineAlpha);
        const float arcLength = length(sub(middleTop, top)) * theta;
        if (arcLength > 1e-4f)
            labels.push_back(label(dimensionText(QStringLiteral("C"), arcLength), add(middleTop, o)));
    }
}

void appendPerson(const D3D11SceneWidget &view, const GuideObject &object, std::vector<ColorVertex> &lines,
                  std::vector<DimensionLabel> &labels)
{
    const Matrix4x4 model = modelMatrix(object);
    const auto M = [&](float x, float y, float z) { return transformPoint({x, y, z}, model); };
    const float w = std::max(object.halfWidth, 0.05f), h = std::max(object.halfHeight, 0.05f);
    const float z0 = std::max(0.26f * w, 0.04f);
    const float c = w + std::max(0.34f * w, 0.08f);
    const float left = view.projectedSegmentCosine(M(0, 0, z0), M(-w, 0, z0), M(-c, 0, z0));
    const float right = view.projectedSegmentCosine(M(0, 0, z0), M(w, 0, z0), M(c, 0, z0));
    const float side = float(preferredSide(-1, left, right));
    const V3 start = M(side * c, -h, z0), end = M(side * c, h, z0);
    const V3 bodyBottom = M(side * w, -h, z0), bodyTop = M(side * w, h, z0);
    const V3 u = normalizedVector(sub(end, start)), n = normalizedVector(sub(start, bodyBottom));
    if (length(u) <= 1e-4f || length(n) <= 1e-4f)
        return;
    appendDimensionSegment(lines, bodyBottom, start, kDimensionLineAlpha);
    appendDimensionSegment(lines, bodyTop, end, kDimensionLineAlpha);
    view.appendDimensionLine(lines, start, end, u, n);
    const V3 q = scaled(add(start, end), 0.5f);
    labels.push_back(label(dimensionText(QStringLiteral("H"), length(sub(end, start))),
                           add(q, scaled(n, view.worldSizeOfPixels(q, 30.0f)))));
}

void appendPlane(const D3D11SceneWidget &view, const GuideObject &object, std::vector<ColorVertex> &lines,
                 std::vector<DimensionLabel> &labels)
{
    const float b = std::fabs(object.scaleX) * object.halfWidth, a = std::fabs(object.scaleY) * object.halfHeight;
    if (b <= 1e-4f || a <= 1e-4f)
        return;
    // Just in front of the surface, in its frame without scale.
    const Matrix4x4 pose = objectPoseMatrix(object);
    const auto P = [&](float x, float y) { return transformPoint({x, y, 0.03f}, pose); };
    const float m = std::max(view.worldSizeOfPixels(P(0, a), 22.0f),
                             std::max(dimensionLabelWorldSize() * 0.35f, 0.04f) * 1.35f);
    const float sw = float(preferredSide(+1, view.projectedSegmentCosine(P(0, 0), P(0, a), P(0, a + m)),
                                         view.projectedSegmentCosine(P(0, 0), P(0, -a), P(0, -a - m))));
    const float sh = float(preferredSide(-1, view.projectedSegmentCosine(P(0, 0), P(-b, 0), P(-b - m, 0)),
                                         view.projectedSegmentCosine(P(0, 0), P(b, 0), P(b + m, 0))));
    const auto append = [&](const V3 &start, const V3 &end, const V3 &edgeStart, const QString &text) {
        const V3 u = normalizedVector(sub(end, start)), n = normalizedVector(sub(start, edgeStart));
        if (length(u) <= 1e-4f || length(n) <= 1e-4f)
            return;
        view.appendDimensionLine(lines, start, end, u, n);
        const V3 q = scaled(add(start, end), 0.5f);
        labels.push_back(label(text, add(q, scaled(n, view.worldSizeOfPixels(q, 30.0f)))));
    };
    if (object.showWidthDimension)
        append(P(-b, sw * (a + m)), P(b, sw * (a + m)), P(-b, sw * a), formatMillimetres(object.widthMm, object.scaleX));
    if (object.showHeightDimension) {
        const QString text = object.heightLabelText.isEmpty() ? formatMillimetres(object.heightMm, object.scaleY)
                                                              : object.heightLabelText;
        append(P(sh * (b + m), -a), P(sh * (b + m), a), P(sh * b, -a), text);
    }
}

} // namespace

void D3D11SceneWidget::renderCylinderDimensions(const float viewProjection[16])
{
    const Matrix4x4 cameraView = frameViewMatrix();
    runDimensionOverlay(viewProjection, [&](const GuideObject &object, auto &lines, auto &labels) {
        if (object.kind == 2
            && (object.showHeightDimension || object.showRadiusDimension || object.showCircumferenceDimension))
            appendCylinder(*this, cameraView, object, lines, labels);
    });
}

void D3D11SceneWidget::renderPersonDimensions(const float viewProjection[16])
{
    runDimensionOverlay(viewProjection, [&](const GuideObject &object, auto &lines, auto &labels) {
        if (object.kind == 5 && object.showHeightDimension)
            appendPerson(*this, object, lines, labels);
    });
}

void D3D11SceneWidget::renderPlaneDimensions(const float viewProjection[16])
{
    runDimensionOverlay(viewProjection, [&](const GuideObject &object, auto &lines, auto &labels) {
        // A plane whose picture has not arrived yet waits for it; a plain surface has none.
        if ((object.kind == 0 || object.kind == 1) && (object.showWidthDimension || object.showHeightDimension)
            && (object.hasImageTexture() || !object.textureVisible))
            appendPlane(*this, object, lines, labels);
    });
}
