// The overlay frame every dimension overlay shares: which objects take part, the line
// shape with its ticks and arrowheads, the edge choice of box-like objects, and the flush
// of one call's lines (drawn over everything) and labels, or their hand-over to the export.
#include "scene/render/DimensionOverlays.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace scene_vec;

long dimensionMillimetres(float metres)
{
    const float mm = metres * 1000.0f;
    if (!std::isfinite(mm))
        return 1;
    return std::max(1L, std::lround(mm));
}

QString dimensionText(const QString &prefix, float metres)
{
    const QString number = QString::number(dimensionMillimetres(metres));
    return prefix.isEmpty() ? QStringLiteral("%1mm").arg(number) : QStringLiteral("%1 %2mm").arg(prefix, number);
}

void appendDimensionSegment(std::vector<D3D11SceneWidget::ColorVertex> &lines, const D3D11SceneWidget::Vector3 &from,
                            const D3D11SceneWidget::Vector3 &to, float alpha, const D3D11SceneWidget::Vector3 &colour)
{
    lines.push_back({from.x, from.y, from.z, colour.x, colour.y, colour.z, alpha});
    lines.push_back({to.x, to.y, to.z, colour.x, colour.y, colour.z, alpha});
}

void appendDimensionPolyline(std::vector<D3D11SceneWidget::ColorVertex> &lines,
                             const std::vector<D3D11SceneWidget::Vector3> &points, float alpha)
{
    for (size_t i = 1; i < points.size(); ++i)
        appendDimensionSegment(lines, points[i - 1], points[i], alpha);
}

D3D11SceneWidget::Vector3 pointHalfwayAlong(const std::vector<D3D11SceneWidget::Vector3> &points,
                                            const D3D11SceneWidget::Vector3 &fallback)
{
    const float half = float(polylineLength(points)) / 2.0f;
    float walked = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) {
        const float l = length(sub(points[i], points[i - 1]));
        if (l <= 1e-6f)
            continue;
        if (walked + l >= half)
            return lerp(points[i - 1], points[i], std::clamp((half - walked) / l, 0.0f, 1.0f));
        walked += l;
    }
    return fallback;
}

void dimensionCameraAxes(const Matrix4x4 &view, D3D11SceneWidget::Vector3 &right, D3D11SceneWidget::Vector3 &up)
{
    right = normalizedVector({view.m[0][0], view.m[1][0], view.m[2][0]});
    up = normalizedVector({view.m[0][1], view.m[1][1], view.m[2][1]});
}

D3D11SceneWidget::Vector3 perpendicularDirection(const D3D11SceneWidget::Vector3 &v,
                                                 const D3D11SceneWidget::Vector3 &axis)
{
    const V3 rest = sub(v, scaled(axis, dot(v, axis)));
    const float l = length(rest);
    return l <= 1e-4f ? V3{} : scaled(rest, 1.0f / l);
}

size_t chosenDimensionEdgeIndex(const std::vector<float> &scores)
{
    if (scores.empty() || scores.front() >= -0.05f)
        return 0;
    size_t best = 0;
    for (size_t i = 1; i < scores.size(); ++i) {
        if (scores[i] > scores[best])
            best = i;
    }
    return best;
}

bool D3D11SceneWidget::dimensionOverlaysAvailable() const
{
    return d3dDevice && d3dContext && !objects.empty();
}

bool D3D11SceneWidget::dimensionOverlayIncludes(size_t index) const
{
    if (index >= objects.size() || (dimensionObjectIndex >= 0 && size_t(dimensionObjectIndex) != index))
        return false;
    const GuideObject &object = objects[index];
    return object.visible && object.showDimensions;
}

void D3D11SceneWidget::runDimensionOverlay(
    const float mvp[16],
    const std::function<void(const GuideObject &, std::vector<ColorVertex> &, std::vector<DimensionLabel> &)> &append)
{
    if (!dimensionOverlaysAvailable())
        return;
    std::vector<ColorVertex> lines;
    std::vector<DimensionLabel> labels;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (dimensionOverlayIncludes(i))
            append(objects[i], lines, labels);
    }
    flushDimensionOverlay(lines, labels, mvp);
}

void D3D11SceneWidget::appendDimensionLine(std::vector<ColorVertex> &lines, const Vector3 &a, const Vector3 &b,
                                           const Vector3 &u, const Vector3 &n, const Vector3 &colour) const
{
    const Vector3 mid = scaled(add(a, b), 0.5f);
    const float tick = worldSizeOfPixels(mid, 11.0f);
    const float wing = worldSizeOfPixels(mid, 5.0f);
    const float span = length(sub(b, a));
    const float arrow = std::min(worldSizeOfPixels(mid, 18.0f), 0.28f * span);
    appendDimensionSegment(lines, a, b, kDimensionLineAlpha, colour);
    appendDimensionSegment(lines, sub(a, scaled(n, tick)), add(a, scaled(n, tick)), kDimensionLineAlpha, colour);
    appendDimensionSegment(lines, sub(b, scaled(n, tick)), add(b, scaled(n, tick)), kDimensionLineAlpha, colour);
    if (arrow <= 1e-4f)
        return;
    const Vector3 along = scaled(u, arrow), side = scaled(n, wing);
    appendDimensionSegment(lines, a, add(add(a, along), side), kDimensionLineAlpha, colour);
    appendDimensionSegment(lines, a, sub(add(a, along), side), kDimensionLineAlpha, colour);
    appendDimensionSegment(lines, b, add(sub(b, along), side), kDimensionLineAlpha, colour);
    appendDimensionSegment(lines, b, sub(sub(b, along), side), kDimensionLineAlpha, colour);
}

float D3D11SceneWidget::dimensionEdgeScore(const DimensionEdgeCandidate &candidate, const Vector3 &centre) const
{
    return projectedSegmentCosine(centre, scaled(add(candidate.edgeStart, candidate.edgeEnd), 0.5f),
                                  scaled(add(candidate.lineStart, candidate.lineEnd), 0.5f));
}

D3D11SceneWidget::DimensionEdgeCandidate
D3D11SceneWidget::chooseDimensionEdge(std::vector<DimensionEdgeCandidate> candidates, const Vector3 &centre) const
{
    if (candidates.empty())
        return {};
    std::vector<float> scores;
    scores.reserve(candidates.size());
    for (DimensionEdgeCandidate &candidate : candidates) {
        candidate.score = dimensionEdgeScore(candidate, centre);
        scores.push_back(candidate.score);
    }
    return candidates[chosenDimensionEdgeIndex(scores)];
}

void D3D11SceneWidget::drawDimensionLines(const std::vector<ColorVertex> &lines, const float mvp[16])
{
    if (lines.empty())
        return;
    if (alphaBlendState)
        d3dContext.setBlendState(alphaBlendState, {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
    if (depthDisabledState)
        d3dContext.setDepthStencilState(depthDisabledState);
    drawColorVertices(lines, gpu::PrimitiveTopology::LineList, mvp, 1.0f);
    d3dContext.setBlendState(gpu::BlendState(), {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}

void D3D11SceneWidget::flushDimensionOverlay(const std::vector<ColorVertex> &lines,
                                             const std::vector<DimensionLabel> &labels, const float mvp[16])
{
    drawDimensionLines(lines, mvp);
    if (!exportLabelSink && labels.size() > 1) {
        QList<TextAtlasRequest> texts;
        for (const DimensionLabel &label : labels)
            texts.append(dimensionAtlasRequest(label.text, label.vertical));
        prepareTextAtlasEntries(texts);
    }
    for (const DimensionLabel &label : labels)
        drawDimensionLabel(label.text, label.vertical, label.anchor, mvp, label.labelHeight);
}

void D3D11SceneWidget::drawDimensionLabel(const QString &text, bool vertical, const Vector3 &anchor,
                                          const float mvp[16], float labelHeight)
{
    if (exportLabelSink) {
        exportLabelSink(text, vertical, anchor, labelHeight, false);
        return;
    }
    if ((text.trimmed().isEmpty() || !textAtlas.view) && !ensureTextAtlas())
        return;
    const DimensionTextAtlasEntry *entry = dimensionTextAtlasEntry(text, vertical);
    if (!entry || textAtlas.isUnavailable())
        return;
    const float pixels = zoomAdjustedLabelSize(std::clamp(labelHeight, 0.02f, 2.0f));
    const float worldPerPixel = worldSizeOfPixels(anchor, pixels) / float(std::max(1, entry->imageSize.height()));
    drawTextAtlasBillboard(textAtlas.view, textAtlas.size, entry->rect, anchor, mvp, worldPerPixel, 1.0f, -1.0f);
}

void D3D11SceneWidget::renderDimensionOverlays(const float viewProjection[16])
{
    renderPlaneDimensions(viewProjection);
    renderCylinderDimensions(viewProjection);
    renderMeshDimensions(viewProjection);
    renderCurveDimensions(viewProjection);
    renderPersonDimensions(viewProjection);
    renderProjectorDistanceDimensions(viewProjection);
}
