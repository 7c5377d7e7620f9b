// One frame of the 3D view: live refresh, geometry rebuild, the cleared targets, the
// objects (opaque in list order, then translucent ones farthest first), their label
// quads, the status line, the capture and the present.
#include "scene/render/SceneFrame.h"

#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/SurfaceCollectors.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/live/MovieTimingLog.h"
#include "scene/render/ProjectorSurfaces.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;

// RGB 40, 42, 46.
constexpr std::array<float, 4> kClearColor{0.15686275f, 0.16470589f, 0.18039216f, 1.0f};
constexpr std::uint32_t kTexturedStride = sizeof(TexturedVertex);
constexpr std::uint32_t kFrameColorStride = sizeof(D3D11SceneWidget::ColorVertex);
// Below this an object counts as translucent; a translucent one below kSkippedOpacity is
// not drawn at all.
constexpr float kOpaqueOpacity = 0.999f;
constexpr float kSkippedOpacity = 0.001f;

float clampedOpacity(const GuideObject &object)
{
    return std::clamp(object.objectOpacity, 0.0f, 1.0f);
}

const float *floats(const Matrix4x4 &matrix)
{
    return &matrix.m[0][0];
}

bool isMovieSource(int source)
{
    return source == -5;
}

bool isNv12(int format)
{
    return format == 103;
}

QList<D3D11SceneWidget::ColorVertex> planeColorTriangles(const GuideObject &object, int columns, int rows, float r,
                                                         float g, float b, float a, bool gradient)
{
    const float hw = std::max(object.halfWidth, 0.001f);
    const float hh = std::max(object.halfHeight, 0.001f);
    const QList<TexturedVertex> triangles =
        planeSurfaceTriangles(hw, hh, object.planeCornerRadius, object.planeRoundLines, columns, rows, 0.0f);
    QList<D3D11SceneWidget::ColorVertex> vertices;
    vertices.reserve(triangles.size());
    for (const TexturedVertex &t : triangles) {
        D3D11SceneWidget::ColorVertex v{t.x, t.y, t.z, r, g, b, a};
        if (gradient) {
            // A soft gradient so that an untextured plane still reads as a surface.
            const float u = std::clamp((t.x + hw) / (2.0f * hw), 0.0f, 1.0f);
            const float w = std::clamp((t.y + hh) / (2.0f * hh), 0.0f, 1.0f);
            const float grey = std::clamp(w * 0.2f + 0.54f + u * 0.08f, 0.0f, 1.0f);
            v.r = v.g = v.b = grey;
        }
        vertices.push_back(v);
    }
    return object.flipNormals ? reverseColorTriangleWinding(vertices) : vertices;
}

std::span<const D3D11SceneWidget::ColorVertex> vertexSpan(const QList<D3D11SceneWidget::ColorVertex> &vertices)
{
    return {vertices.constData(), size_t(vertices.size())};
}

} // namespace

// Planes standing on their bottom edge are darkened a little as they turn away from
// the light above and in front.
float planeShadingFactor(const D3D11SceneWidget::GuideObject &object, const Matrix4x4 &model)
{
    if (object.kind != 1 || !object.pivotBottomCenter)
        return 1.0f;
    const float x = model.m[2][0], y = model.m[2][1], z = model.m[2][2];
    const float d = std::sqrt(x * x + y * y + z * z);
    const float ny = d <= 1e-6f ? 0.0f : y / d;
    const float nz = d <= 1e-6f ? 0.0f : z / d;
    return std::clamp(std::fabs(nz) * 0.22f + 0.7f + std::max(ny, 0.0f) * 0.08f, 0.68f, 1.0f);
}

Matrix4x4 D3D11SceneWidget::frameViewMatrix() const
{
    if (lookThroughActive) {
        if (const GuideObject *object = viewedProjectorObject())
            return projectorViewMatrix(*object);
    }
    Matrix4x4 translation;
    translation.m[3][0] = viewOffset.x;
    translation.m[3][1] = viewOffset.y;
    translation.m[3][2] = -viewOffset.z;
    return multiplyMatrices(viewRotationMatrix(), translation);
}

float D3D11SceneWidget::transparentDrawKey(const GuideObject &object) const
{
    Vector3 centre;
    if (object.kind == 8) {
        centre = objectWorldCenter(object);
    } else {
        const Matrix4x4 model = modelMatrix(object);
        centre = {model.m[3][0], model.m[3][1], model.m[3][2]};
    }
    // The view looks along -z: the farther, the larger.
    return -transformPoint(centre, frameViewMatrix()).z;
}

bool D3D11SceneWidget::isDrawableObject(const GuideObject &object) const
{
    if (!object.visible)
        return false;
    if (lookThroughActive && (object.kind == 3 || object.kind == 4))
        return false;
    if (object.kind == 0 || object.kind == 1) {
        if (!object.surfaceVertexBuffer)
            return false;
        // Waiting for its texture: drawn once it arrives rather than grey first. Touches need
        // no texture.
        if (object.showShading && object.textureVisible && !object.textureView && !object.receiveTuio)
            return false;
    }
    return true;
}

void D3D11SceneWidget::drawTexturedSurface(const gpu::Buffer &buffer, const gpu::ShaderResourceView &view, int count,
                                           bool movie, const gpu::ShaderResourceView &chroma)
{
    if (!buffer || !view || count <= 0 || (chroma && !nv12PixelShader))
        return;
    d3dContext.setInputLayout(texturedInputLayout);
    d3dContext.setVertexBuffer(0, buffer, kTexturedStride, 0);
    d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    d3dContext.setVertexShader(texturedVertexShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, sceneConstantBuffer);
    const gpu::Shader &pixelShader = chroma ? nv12PixelShader
                                     : (movie && textureOpaquePixelShader) ? textureOpaquePixelShader
                                                                           : texturePixelShader;
    d3dContext.setPixelShader(pixelShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 0, sceneConstantBuffer);
    const gpu::ShaderResourceView views[2] = {view, chroma};
    const int viewCount = chroma ? 2 : 1;
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, viewCount, views);
    // One sampler for both planes: each texture slot reads with the sampler of its own slot.
    const gpu::SamplerState samplers[2] = {linearClampSampler, linearClampSampler};
    d3dContext.setSamplers(gpu::ShaderStage::Pixel, 0, viewCount, samplers);
    d3dContext.draw(std::uint32_t(count), 0);
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, viewCount, nullptr);
}

void D3D11SceneWidget::drawTexturedQuad(const gpu::Buffer &quad, const gpu::ShaderResourceView &view)
{
    if (!quad || !view)
        return;
    d3dContext.setInputLayout(texturedInputLayout);
    d3dContext.setVertexBuffer(0, quad, kTexturedStride, 0);
    d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
    d3dContext.setVertexShader(texturedVertexShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, sceneConstantBuffer);
    d3dContext.setPixelShader(texturePixelShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 0, sceneConstantBuffer);
    d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, view);
    d3dContext.setSampler(gpu::ShaderStage::Pixel, 0, linearClampSampler);
    d3dContext.draw(4, 0);
}

void D3D11SceneWidget::drawWireframeBuffer(const gpu::Buffer &buffer, int count, const float mvp[16], float opacity,
                                           float width)
{
    drawObjectColorBuffer(buffer, count, gpu::PrimitiveTopology::LineList, true, width, mvp, opacity);
}

void D3D11SceneWidget::drawPlaneShading(const GuideObject &object, const Matrix4x4 &model, const float mvp[16],
                                        float opacity)
{
    if (object.kind != 1 || !object.pivotBottomCenter || object.textureSourceActive || !alphaBlendState)
        return;
    const float alpha = std::clamp(1.0f - planeShadingFactor(object, model), 0.0f, 0.3f);
    if (alpha <= 0.001f)
        return;
    const QList<ColorVertex> vertices = planeColorTriangles(object, 0, 0, 0.0f, 0.0f, 0.0f, alpha, false);
    d3dContext.setBlendState(alphaBlendState);
    d3dContext.setDepthStencilState(depthReadOnlyState);
    drawColorVertices(vertexSpan(vertices), gpu::PrimitiveTopology::TriangleList, mvp, opacity);
    d3dContext.setBlendState(gpu::BlendState());
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}

void D3D11SceneWidget::drawPlainPlaneSurface(const GuideObject &object, const Matrix4x4 &model, const float mvp[16])
{
    const int columns = object.planeColumnSegments(), rows = object.planeRowSegments();
    const float factor = planeShadingFactor(object, model);
    const bool shade = !object.textureVisible;
    const auto build = [&] {
        QList<ColorVertex> vertices = planeColorTriangles(object, columns, rows, 0.0f, 0.0f, 0.0f, 1.0f, true);
        if (factor < kOpaqueOpacity) {
            for (ColorVertex &v : vertices) {
                v.r = std::clamp(v.r * factor, 0.0f, 1.0f);
                v.g = std::clamp(v.g * factor, 0.0f, 1.0f);
                v.b = std::clamp(v.b * factor, 0.0f, 1.0f);
            }
        }
        return colorVerticesOrDefault(vertices, object.meshColor, shade);
    };
    // An export takes its triangles as they are made.
    if (exportLineSink || !d3dDevice) {
        drawColorVertices(vertexSpan(build()), gpu::PrimitiveTopology::TriangleList, mvp, object.objectOpacity);
        return;
    }
    projector_surfaces::SignatureHash key;
    key.add(object.halfWidth);
    key.add(object.halfHeight);
    key.add(object.planeCornerRadius);
    key.add(object.planeRoundLines);
    key.add(columns);
    key.add(rows);
    key.add(object.flipNormals);
    key.add(factor);
    key.add(shade);
    key.add(object.meshColor.isValid());
    key.add(object.meshColor.rgba64());
    if (!object.plainSurfaceBuffer || object.plainSurfaceKey != key.value()) {
        object.plainSurfaceBuffer.reset();
        object.plainSurfaceVertexCount = 0;
        object.plainSurfaceKey = 0;
        const QList<ColorVertex> vertices = build();
        if (vertices.isEmpty())
            return;
        const gpu::SubresourceData data{vertices.constData(), 0, 0};
        gpu::Buffer buffer;
        if (gpu::failed(d3dDevice.createBuffer(gpu::BufferDesc{std::uint32_t(vertices.size() * sizeof(ColorVertex)),
                                                               gpu::Usage::Immutable, gpu::Bind::VertexBuffer, 0},
                                               &data, &buffer)))
            return;
        object.plainSurfaceBuffer = buffer;
        object.plainSurfaceVertexCount = int(vertices.size());
        object.plainSurfaceKey = key.value();
    }
    drawObjectColorBuffer(object.plainSurfaceBuffer, object.plainSurfaceVertexCount, gpu::PrimitiveTopology::TriangleList,
                          false, 1.0f, mvp, object.objectOpacity);
}

void D3D11SceneWidget::drawPlaneObject(const GuideObject &object, const Matrix4x4 &model, const float mvp[16],
                                       float opacity)
{
    // The layered pass draws the own texture and the second layer at once.
    if (object.showShading && !drawLayeredSurface(object, mvp)) {
        if ((!object.textureVisible
             || (supportsMeshColor(object) && object.meshColor.isValid() && !object.textureSourceActive))) {
            drawPlainPlaneSurface(object, model, mvp);
        } else {
            const bool movie = isMovieSource(object.textureSource);
            const gpu::ShaderResourceView chroma =
                movie && isNv12(object.textureLayout) ? object.textureView2 : gpu::ShaderResourceView();
            drawTexturedSurface(object.surfaceVertexBuffer, object.textureView, object.surfaceVertexCount, movie,
                                chroma);
            drawPlaneShading(object, model, mvp, opacity);
        }
        for (size_t i = 1; i < object.textureLayers.size() && object.surfaceVertexBuffer; ++i) {
            const TextureLayer &layer = object.textureLayers[i];
            if (!layer.active || !layer.visible || !layer.textureView)
                continue;
            const bool movie = isMovieSource(layer.source);
            const gpu::ShaderResourceView chroma =
                movie && isNv12(layer.textureLayout) ? layer.textureView2 : gpu::ShaderResourceView();
            d3dContext.setBlendState(alphaBlendState);
            if (depthReadOnlyState)
                d3dContext.setDepthStencilState(depthReadOnlyState);
            drawTexturedSurface(object.surfaceVertexBuffer, layer.textureView, object.surfaceVertexCount, movie,
                                chroma);
            d3dContext.setBlendState(gpu::BlendState());
            d3dContext.setDepthStencilState(gpu::DepthStencilState());
        }
    }
    if (object.showWireframe)
        drawWireframeBuffer(object.edgeVertexBuffer, object.edgeVertexCount, mvp, opacity, object.wireframeThickness);
}

void D3D11SceneWidget::drawObject(const GuideObject &object, const Matrix4x4 &viewProjection)
{
    const Matrix4x4 model = modelMatrix(object);
    const Matrix4x4 mvp = multiplyMatrices(model, viewProjection);
    const float opacity = clampedOpacity(object);
    updateSceneConstants(floats(mvp), opacity, 1.0f);
    switch (object.kind) {
    case 0:
    case 1:
        drawPlaneObject(object, model, floats(mvp), opacity);
        return;
    case 3:
        drawProjectorBody(object, floats(mvp));
        return;
    case 4:
        drawCameraBody(object, floats(mvp));
        return;
    case 5:
        drawPersonBody(object, floats(mvp));
        return;
    case 2:
        drawCylinderWallObject(object, floats(mvp));
        return;
    case 6:
        drawMeshObject(object, floats(mvp));
        return;
    case 7:
        drawDxfObject(object, floats(mvp));
        return;
    case 8:
        drawCurveObject(object, floats(mvp));
        return;
    case 9:
        renderDistanceMeasure(object, floats(mvp), floats(viewProjection), true);
        return;
    default:
        return;
    }
}

void D3D11SceneWidget::drawObjectAtIndex(int index, bool translucent, const Matrix4x4 &viewProjection)
{
    if (index < 0 || size_t(index) >= objects.size())
        return;
    const GuideObject &object = objects[size_t(index)];
    if (!translucent) {
        drawObject(object, viewProjection);
        return;
    }
    d3dContext.setBlendState(alphaBlendState);
    if (depthReadOnlyState)
        d3dContext.setDepthStencilState(depthReadOnlyState);
    if (clampedOpacity(object) > kSkippedOpacity)
        drawObject(object, viewProjection);
    d3dContext.setBlendState(gpu::BlendState());
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
    d3dContext.setRasterizerState(solidRasterizerState);
}

void D3D11SceneWidget::drawSceneObjects(const Matrix4x4 &viewProjection, std::vector<std::pair<int, quint64>> *draws)
{
    const auto signed_ = [&](int index, const auto &draw) {
        if (draws)
            d3dContext.beginDrawSignature();
        draw();
        if (draws)
            draws->emplace_back(index, d3dContext.endDrawSignature());
    };
    std::vector<int> translucent;
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &object = objects[i];
        if (!isDrawableObject(object))
            continue;
        if (clampedOpacity(object) < kOpaqueOpacity && alphaBlendState)
            translucent.push_back(int(i));
        else
            signed_(int(i), [&] { drawObject(object, viewProjection); });
    }
    std::vector<std::pair<float, int>> keyed;
    keyed.reserve(translucent.size());
    for (int index : translucent)
        keyed.emplace_back(transparentDrawKey(objects[size_t(index)]), index);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &entry : keyed) {
        // Named, not bound: clang 14 lets no lambda capture a structured binding.
        const int index = entry.second;
        signed_(index, [&] { drawObjectAtIndex(index, true, viewProjection); });
    }
}

void D3D11SceneWidget::drawGridAndObjects(const Matrix4x4 &viewProjection, std::vector<std::pair<int, quint64>> *draws)
{
    if (draws) {
        draws->clear();
        d3dContext.beginDrawSignature();
    }
    if (gridVisible) {
        drawObjectColorBuffer(gridVertexBuffer, gridVertexCount, gpu::PrimitiveTopology::LineList, false, 1.0f,
                              floats(viewProjection), 1.0f);
        drawObjectColorBuffer(originMarkerVertexBuffer, originMarkerVertexCount,
                              gpu::PrimitiveTopology::TriangleList, false, 1.0f, floats(viewProjection), 1.0f);
    }
    if (draws)
        draws->emplace_back(-1, d3dContext.endDrawSignature());
    if (showObjects)
        drawSceneObjects(viewProjection, draws);
}

void D3D11SceneWidget::drawSceneLayer(const Matrix4x4 &viewProjection, const std::vector<ObjectFootprint> &footprints)
{
    const QSize size = renderTargetSize();
    const gpu::Format format = backBufferView.resource().desc().format;
    // A projector's view output draws into targets of its own, leaving the kept scene as it was.
    const bool ownTargets = !(viewOutputRenderTargetView && backBufferView == viewOutputRenderTargetView);
    const bool keeping = ownTargets && reuseUnchangedDrawing && depthStencilView && ensureKeptSceneTargets(format);
    keptScene.pending = false;
    if (!keeping) {
        if (ownTargets)
            keptScene.valid = false;
        d3dContext.setRenderTarget(backBufferView, depthStencilView);
        d3dContext.clearRenderTargetView(backBufferView, kClearColor);
        if (depthStencilView)
            d3dContext.clearDepthStencilView(depthStencilView, gpu::Clear::Depth | gpu::Clear::Stencil, 1.0f, 0);
        drawGridAndObjects(viewProjection, nullptr);
        return;
    }
    std::vector<std::pair<int, quint64>> draws;
    KeptScene &kept = keptScene;
    const std::uint64_t stampBefore = kept.colorStamp;
    const gpu::Texture2D depth = depthStencilView.resource();
    projector_surfaces::SignatureHash signature;
    signature.add(viewProjection.m);
    signature.add(size.width());
    signature.add(size.height());
    signature.add(quintptr(kept.target.texture.impl()));
    signature.add(quintptr(depth.impl()));
    signature.add(objects.size());
    signature.add(showObjects);

    // The rectangle where objects that changed were and are; whole when one has no bounds there.
    bool whole = true;
    gpu::Rect rect;
    std::vector<char> changed(objects.size(), 0);
    if (kept.valid && kept.signature == signature.value() && kept.objects.size() == footprints.size()
        && kept.colorStamp == kept.target.texture.contentStamp()
        && kept.depthStamp == depth.contentStamp()) {
        whole = false;
        for (size_t i = 0; i < footprints.size() && !whole; ++i) {
            const ObjectFootprint &before = kept.objects[i], &now = footprints[i];
            changed[i] = now.changedSince(before);
            if (!changed[i])
                continue;
            whole = !before.bounded || !now.bounded;
            projector_surfaces::addRect(rect, before.rect);
            projector_surfaces::addRect(rect, now.rect);
        }
        whole = whole || projector_surfaces::coversMostOf(rect, size);
    }

    d3dContext.setRenderTarget(kept.target.renderTargetView, depthStencilView);
    if (!whole) {
        if (rect.left < rect.right && rect.top < rect.bottom) {
            d3dContext.clearBoundRenderTargets(kClearColor, rect);
            d3dContext.clearDepthStencilView(depthStencilView, gpu::Clear::Depth | gpu::Clear::Stencil, 1.0f, 0, rect);
        }
        // Drawn clipped, an empty rectangle drawing nothing, so that each object's draws are
        // signed: an object that draws otherwise than before though its footprint stayed has
        // the scene drawn whole.
        d3dContext.setDrawClip(&rect);
        drawGridAndObjects(viewProjection, &draws);
        d3dContext.setDrawClip(nullptr);
        whole = draws.size() != kept.draws.size();
        for (size_t i = 0; i < draws.size() && !whole; ++i) {
            const auto &[index, drawn] = draws[i];
            whole = index != kept.draws[i].first
                    || (drawn != kept.draws[i].second && (index < 0 || !changed[size_t(index)]));
        }
    }
    if (whole) {
        d3dContext.clearRenderTargetView(kept.target.renderTargetView, kClearColor);
        d3dContext.clearDepthStencilView(depthStencilView, gpu::Clear::Depth | gpu::Clear::Stencil, 1.0f, 0);
        drawGridAndObjects(viewProjection, &draws);
    }
    kept.valid = true;
    kept.signature = signature.value();
    kept.colorStamp = kept.target.texture.contentStamp();
    kept.depthStamp = depth.contentStamp();
    kept.objects = footprints;
    kept.draws = std::move(draws);
    kept.whole = whole;
    kept.redrawn = whole ? gpu::Rect() : rect;
    kept.stampBefore = whole ? 0 : stampBefore;
    // The light puts it into the frame, or else finishSceneLayer.
    kept.pending = true;
}

void D3D11SceneWidget::copyKeptPicture(const SceneRenderTarget &source, const gpu::RenderTargetView &target,
                                       const gpu::Rect *clip)
{
    d3dContext.setRenderTarget(target, depthStencilView);
    d3dContext.setRasterizerState(solidRasterizerState);
    d3dContext.setBlendState(gpu::BlendState(), {}, 0xffffffffu);
    d3dContext.setDepthStencilState(depthDisabledState);
    bindFullscreenTriangle(keptScenePixelShader);
    // A software rasteriser shades a full-screen pass at several times the cost of a copy of
    // the same pixels; the pass stays for targets that differ in size or layout.
    const gpu::Texture2D from = source.texture, to = target.resource();
    const gpu::Texture2DDesc a = from.desc(), b = to.desc();
    const QSize size = renderTargetSize();
    if (from && to && a.format == b.format && a.width == b.width && a.height == b.height
        && a.sampleDesc.count == b.sampleDesc.count && a.width == size.width() && a.height == size.height()) {
        gpu::Rect rect{0, 0, a.width, a.height};
        if (clip)
            rect = gpu::Rect{std::max(rect.left, clip->left), std::max(rect.top, clip->top),
                             std::min(rect.right, clip->right), std::min(rect.bottom, clip->bottom)};
        if (rect.left < rect.right && rect.top < rect.bottom) {
            const gpu::Box box{std::uint32_t(rect.left), std::uint32_t(rect.top), 0, std::uint32_t(rect.right),
                               std::uint32_t(rect.bottom), 1};
            d3dContext.copySubresourceRegion(to, 0, box.left, box.top, from, 0, &box);
        }
    } else {
        d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, source.shaderResourceView);
        d3dContext.setDrawClip(clip);
        d3dContext.draw(3, 0);
        d3dContext.setDrawClip(nullptr);
        d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    }
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}

void D3D11SceneWidget::finishSceneLayer()
{
    if (!keptScene.pending)
        return;
    keptScene.pending = false;
    // Nothing holds the light over this scene.
    keptScene.litValid = false;
    copyKeptPicture(keptScene.target, backBufferView, nullptr);
}

void D3D11SceneWidget::drawLabelQuads(const Matrix4x4 &viewProjection)
{
    for (const GuideObject &object : objects) {
        if (!isDrawableObject(object) || !object.showDimensions || object.kind < 2 || object.kind > 10
            || object.kind == 5 || (!object.widthLabelView && !object.heightLabelView))
            continue;
        d3dContext.setBlendState(alphaBlendState, {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
        d3dContext.setDepthStencilState(depthDisabledState);
        const Matrix4x4 mvp = multiplyMatrices(objectPoseMatrix(object), viewProjection);
        updateSceneConstants(floats(mvp), 1.0f, 1.0f);
        drawTexturedQuad(object.widthLabelQuadBuffer, object.widthLabelView);
        drawTexturedQuad(object.heightLabelQuadBuffer, object.heightLabelView);
        d3dContext.setBlendState(gpu::BlendState());
        d3dContext.setDepthStencilState(gpu::DepthStencilState());
    }
}

void D3D11SceneWidget::render(bool drawOverlays, QImage *captureTarget, bool captureOverlays, bool present)
{
    renderQueued = false;
    // The web-scene export reads the scene through the overlays while it runs; the UV
    // look-up table has the device's targets bound while its progress runs the event loop.
    if (property("webSceneExportActive").toBool() || uvLutExportActive)
        return;
    // Renders are traced while a movie shows (the movie timing log).
    const bool trace = anyObjectUsesMovie(objects);
    const qint64 traceStart = trace ? elapsedMicroseconds() : 0;
    if (trace)
        writeMovieTimingEvent("render_begin", 0, 0, 0, QString());
    if (batchUpdate || !direct3DReady || !d3dContext || !backBufferView || (present && !swapChain))
        return;

    const bool partialRefresh = renderingSuspended || moviesOnlyFrame || liveInputsOnlyFrame;
    // Frames of the movie timer and of the render timer refresh only their own inputs.
    if (renderingSuspended || (!moviesOnlyFrame && !liveInputsOnlyFrame)) {
        updateLiveTextures();
    } else if (moviesOnlyFrame) {
        updateMovieTextures();
    } else if (liveInputsOnlyFrame) {
        updateSpoutInputs();
        updateNdiInputs();
    }
    if (trace)
        writeMovieTimingEvent("render_after_update", 0, 0, elapsedMicroseconds() - traceStart, QString());
    if (sceneGeometryDirty) {
        updateObjectGeometry();
    } else if (partialRefresh && std::any_of(objects.begin(), objects.end(), [](const GuideObject &object) {
                   return object.geometryDirty || object.labelQuadsDirty;
               })) {
        updateObjectGeometry();
    }

    // Nothing moves while the frame is drawn, so each projector's throw distance is taken once.
    struct KeptThrowDistances {
        D3D11SceneWidget &view;
        explicit KeptThrowDistances(D3D11SceneWidget &v) : view(v)
        {
            view.frameThrowDistances.assign(view.objects.size(), -1.0f);
        }
        ~KeptThrowDistances() { end(); }
        void end() { view.frameThrowDistances.clear(); }
    } keptThrowDistances(*this);

    d3dContext.setRenderTarget(backBufferView, depthStencilView);
    const QSize size = renderTargetSize();
    const gpu::Viewport viewport{0.0f, 0.0f, float(size.width()), float(size.height()), 0.0f, 1.0f};
    d3dContext.setViewport(viewport);
    d3dContext.setRasterizerState(solidRasterizerState);

    const Matrix4x4 viewProjection = viewProjectionMatrix();
    updateSceneConstants(floats(viewProjection), 1.0f, 1.0f);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 0, sceneConstantBuffer);

    // The projector distance dimensions read which surfaces this frame's light reached.
    projectorTargetPairs.clear();
    releaseUnusedShadowMaps();
    // What each object is drawn from and where, against the last frame's: for the kept scene and light.
    const std::vector<ObjectFootprint> footprints =
        reuseUnchangedDrawing ? objectFootprints(viewProjection, size) : std::vector<ObjectFootprint>();
    drawSceneLayer(viewProjection, footprints);

    if (showObjects && hasProjectedLight())
        renderProjectedTextures(viewProjection, footprints);
    finishSceneLayer();
    if (showObjects) {
        // The frustums go under the maps, which read as their legend wherever they are drawn.
        if (!lookThroughActive) {
            for (const GuideObject &object : objects) {
                if (object.kind == 3 || object.kind == 4)
                    renderProjectorFrustum(object, floats(multiplyMatrices(modelMatrix(object), viewProjection)));
            }
        }
        // After the projected images: a map that is switched on shows where its projector
        // reaches, and its labels lie over the light.
        renderProjectorPixelDensity(viewProjection);
        renderSelectionOutline(viewProjection, viewport);
        for (int index : selectedIndices) {
            if (isValidObjectIndex(index) && objects[size_t(index)].visible && objects[size_t(index)].kind == 8)
                renderCurveEditHandles(objects[size_t(index)], viewProjection);
        }
        drawLabelQuads(viewProjection);
        renderProjectorNames(floats(viewProjection));
        renderDimensionOverlays(floats(viewProjection));
        // Comments and the gizmo lie over the dimension overlays.
        for (const GuideObject &object : objects) {
            if (object.visible && object.kind == 10)
                renderAnnotationComment(object, floats(viewProjection));
        }
        if (!(lookThroughActive && (areAllSelectedProjectors() || areAllSelectedCameras())))
            renderTransformGizmo(viewProjection);
    }

    publishViewOutputs();

    if (drawOverlays) {
        renderProjectorCameraResolutionFrame();
        drawHelpOverlay();
        drawStatusLine();
        drawViewTitleOverlay();
        drawViewCaptionBadge();
        renderSelectionRectangle();
    } else if (captureTarget && captureOverlays) {
        renderProjectorCameraResolutionFrame();
        drawViewTitleOverlay();
    }

    // What runs on the present may move things.
    keptThrowDistances.end();
    if (captureTarget)
        *captureTarget = readBackBufferImage();
    if (present && swapChain) {
        const qint64 presentStart = trace ? elapsedMicroseconds() : 0;
        swapChain.present(0, 0);
        if (trace)
            writeMovieTimingEvent("present_end", 0, 0, elapsedMicroseconds() - presentStart, QString());
        if (framePresentedCallback)
            framePresentedCallback();
    }
    if (trace) {
        writeMovieTimingEvent("render_end", 0, 0, elapsedMicroseconds() - traceStart, QString());
        scheduleMovieFrameTimer();
    }
}
