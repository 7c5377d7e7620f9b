// Two overlays of the 3D view: the resolution frame while looking through a projector or
// camera (the device's image letterboxed into the window, bands outside it and the
// resolution above it), and the name labels floating above projectors otherwise.
#include "scene/render/SceneTextAtlas.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using ColorVertex = D3D11SceneWidget::ColorVertex;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kFrameAlpha = 0.92f;
constexpr float kBandAlpha = 0.3f;
constexpr float kNameScale = 0.147f;

// Pixels from the top left of a W x H target in normalised device coordinates.
struct PixelSpace {
    float width = 1.0f;
    float height = 1.0f;
    ColorVertex vertex(float x, float y, float alpha) const
    {
        return ColorVertex{x * 2.0f / width - 1.0f, 1.0f - y * 2.0f / height, 0.0f, 0.0f, 1.0f, 0.0f, alpha};
    }
};

void appendLetterboxBand(std::vector<ColorVertex> &bands, const PixelSpace &space, float x0, float y0, float x1,
                         float y1)
{
    x0 = std::clamp(x0, 0.0f, space.width);
    x1 = std::clamp(x1, 0.0f, space.width);
    y0 = std::clamp(y0, 0.0f, space.height);
    y1 = std::clamp(y1, 0.0f, space.height);
    if (x1 - x0 <= 0.5f || y1 - y0 <= 0.5f)
        return;
    bands.insert(bands.end(), {space.vertex(x0, y0, kBandAlpha), space.vertex(x1, y0, kBandAlpha),
                               space.vertex(x0, y1, kBandAlpha), space.vertex(x0, y1, kBandAlpha),
                               space.vertex(x1, y0, kBandAlpha), space.vertex(x1, y1, kBandAlpha)});
}

void appendResolutionFrameOutline(std::vector<ColorVertex> &lines, const PixelSpace &space, float left, float top,
                                  float right, float bottom, float inset)
{
    const ColorVertex a = space.vertex(left + inset, top + inset, kFrameAlpha);
    const ColorVertex b = space.vertex(right - inset, top + inset, kFrameAlpha);
    const ColorVertex c = space.vertex(right - inset, bottom - inset, kFrameAlpha);
    const ColorVertex d = space.vertex(left + inset, bottom - inset, kFrameAlpha);
    lines.insert(lines.end(), {a, b, b, c, c, d, d, a});
}

} // namespace

void D3D11SceneWidget::renderProjectorCameraResolutionFrame()
{
    if (!lookThroughActive || !d3dContext)
        return;
    int w = std::max(1, lookThroughOptics.width);
    int h = std::max(1, lookThroughOptics.height);
    if (const GuideObject *viewed = viewedProjectorObject()) {
        w = std::max(1, viewed->resolutionWidth);
        h = std::max(1, viewed->resolutionHeight);
    }

    const double ratio = std::max(0.25, devicePixelRatioF());
    const PixelSpace space{float(std::max(1L, std::lround(width() * ratio))),
                           float(std::max(1L, std::lround(height() * ratio)))};
    const float margin = float(std::lround(ratio * 40.0));
    const float availableWidth = std::max(1.0f, space.width - 2.0f * margin);
    const float availableHeight = std::max(1.0f, space.height - 2.0f * margin);
    const float aspect = float(w) / float(h);
    float frameWidth = availableWidth;
    float frameHeight = availableWidth / std::max(aspect, 0.001f);
    if (frameHeight > availableHeight) {
        frameWidth = availableHeight * aspect;
        frameHeight = availableHeight;
    }
    const float left = (space.width - frameWidth) / 2.0f;
    const float right = left + frameWidth;
    const float top = (space.height - frameHeight) / 2.0f;
    const float bottom = top + frameHeight;

    std::vector<ColorVertex> lines;
    lines.reserve(16);
    appendResolutionFrameOutline(lines, space, left, top, right, bottom, 0.0f);
    appendResolutionFrameOutline(lines, space, left, top, right, bottom, 1.0f);
    std::vector<ColorVertex> bands;
    bands.reserve(24);
    appendLetterboxBand(bands, space, 0.0f, 0.0f, space.width, top);
    appendLetterboxBand(bands, space, 0.0f, bottom, space.width, space.height);
    appendLetterboxBand(bands, space, 0.0f, top, left, bottom);
    appendLetterboxBand(bands, space, right, top, space.width, bottom);

    if (alphaBlendState)
        d3dContext.setBlendState(alphaBlendState, {}, 0xffffffffu);
    if (depthDisabledState)
        d3dContext.setDepthStencilState(depthDisabledState);
    // While the export's line sink is set, the bands are dropped and the lines go to it.
    drawColorVertices(bands, gpu::PrimitiveTopology::TriangleList, kIdentity, 1.0f);
    drawColorVertices(lines, gpu::PrimitiveTopology::LineList, kIdentity, 1.0f);
    d3dContext.setBlendState(gpu::BlendState(), {}, 0xffffffffu);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());

    if (!texturedInputLayout || !texturedVertexShader || !texturePixelShader || !sceneConstantBuffer
        || !linearClampSampler)
        return;
    const QString text = QStringLiteral("%1x%2px").arg(w).arg(h);
    const DimensionTextAtlasEntry *entry =
        textAtlasEntry(QStringLiteral("projector-camera-resolution|%1|%2").arg(QString::number(ratio, 'f', 2), text),
                       [&] { return cameraResolutionTextImage(text, ratio); });
    if (!entry || textAtlas.isUnavailable())
        return;
    const float iw = float(entry->imageSize.width());
    const float ih = float(entry->imageSize.height());
    const float x = std::clamp((space.width - iw) / 2.0f, 0.0f, std::max(space.width - iw, 0.0f));
    const float y = std::max(1.0f, top - std::max(4.0f, float(std::lround(ratio * 6.0))) - ih);
    const float atlasWidth = float(std::max(textAtlas.size.width(), 1));
    const float atlasHeight = float(std::max(textAtlas.size.height(), 1));
    const float u0 = float(entry->rect.left()) / atlasWidth;
    const float u1 = float(entry->rect.right() + 1) / atlasWidth;
    const float v0 = float(entry->rect.top()) / atlasHeight;
    const float v1 = float(entry->rect.bottom() + 1) / atlasHeight;
    const ColorVertex tl = space.vertex(x, y, 1.0f);
    const ColorVertex br = space.vertex(x + iw, y + ih, 1.0f);
    const TexturedVertex quad[4] = {
        {tl.x, tl.y, 0.0f, u0, v0},
        {br.x, tl.y, 0.0f, u1, v0},
        {tl.x, br.y, 0.0f, u0, v1},
        {br.x, br.y, 0.0f, u1, v1},
    };
    drawAtlasQuad(textAtlas.view, quad, kIdentity);
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::projectorNameAnchor(const GuideObject &projector,
                                                                int labelImageHeight) const
{
    Vector3 anchor = transformPoint({0.0f, projector.halfHeight, 0.0f}, modelMatrix(projector));
    // Half the label's height at its drawn scale plus 8 screen pixels above the body.
    anchor.y += worldSizeOfPixels(anchor, 1.0f) * float(std::max(1, labelImageHeight)) * kNameScale * 0.5f
                + worldSizeOfPixels(anchor, 8.0f);
    return anchor;
}

void D3D11SceneWidget::renderProjectorNames(const float viewProjection[16])
{
    if (lookThroughActive)
        return;
    const auto named = [](const GuideObject &object) {
        return object.kind == 3 && object.visible && object.projectorNameVisible;
    };
    QList<TextAtlasRequest> names;
    for (const GuideObject &object : objects) {
        if (named(object))
            names.append(projectorNameAtlasRequest(object.name, object.projectorColor));
    }
    prepareTextAtlasEntries(names);
    for (const GuideObject &object : objects) {
        if (!named(object))
            continue;
        const DimensionTextAtlasEntry *entry = projectorNameAtlasEntry(object.name, object.projectorColor);
        if (!entry || textAtlas.isUnavailable())
            continue;
        const QRect rect = entry->rect;
        const Vector3 anchor = projectorNameAnchor(object, entry->imageSize.height());
        drawTextAtlasBillboard(textAtlas.view, textAtlas.size, rect, anchor, viewProjection,
                               worldSizeOfPixels(anchor, 1.0f), kNameScale, -1.0f);
    }
}
