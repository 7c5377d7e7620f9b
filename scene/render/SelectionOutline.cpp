// The selection outline: the selected objects' silhouettes go into a two-channel mask
// (red where they cover the screen, green where they are in front of the scene), and a
// full-screen pass draws a thin contour around the visible part only.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/render/ProjectorSurfaces.h"
#include "scene/geometry/WallBuilders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;

constexpr std::uint32_t kOutlineColorStride = sizeof(D3D11SceneWidget::ColorVertex);
constexpr std::uint32_t kOutlineSurfaceStride = sizeof(TexturedColorVertex);

bool isPlaneKind(const GuideObject &object)
{
    return object.kind == 0 || object.kind == 1;
}

// How far a plane's silhouette is nudged along its normal to win against its own depth.
constexpr float kPlaneDepthNudge = 0.003f;
// The contour lies within three pixels of the mask; one more covers rounding either way.
constexpr int kContourReach = 4;

// The part of the screen the contour can reach: the silhouettes' boxes projected and widened
// by the contour's reach. False when a box is unknown or reaches behind the eye, and the
// contour pass then covers the whole target. On a software rasteriser the full-screen pass
// costs about as much as the scene's surfaces while the selection is often a small figure.
bool contourScreenRect(const std::vector<std::pair<const GuideObject *, Matrix4x4>> &silhouettes, QSize size,
                       gpu::Rect &rect)
{
    projector_surfaces::ScreenBox box;
    for (const auto &[object, mvp] : silhouettes) {
        // A drawing without a surface draws its lines, whose box is not kept.
        if (object->kind == 7 && !hasDxfSurface(*object))
            return false;
        Vector3 min, max;
        if (!projector_surfaces::drawnLocalBounds(*object, min, max))
            return false;
        if (isPlaneKind(*object)) {
            min.z -= kPlaneDepthNudge;
            max.z += kPlaneDepthNudge;
        }
        if (!box.addBox(min, max, mvp, size))
            return false;
    }
    rect = box.rect(size, kContourReach);
    return true;
}

} // namespace

void D3D11SceneWidget::drawSelectionSilhouette(const GuideObject &object, const Matrix4x4 &mvp, float zOffset)
{
    if (!d3dContext || !colorInputLayout || !colorVertexShader || !selectionMaskPixelShader)
        return;
    Matrix4x4 matrix = mvp;
    if (std::fabs(zOffset) > 1e-7f) {
        Matrix4x4 offset;
        offset.m[3][2] = zOffset;
        matrix = multiplyMatrices(offset, matrix);
    }
    // A portrait projector's body is drawn on its side; its silhouette follows.
    if (object.kind == 3 && object.resolutionWidth < object.resolutionHeight)
        matrix = multiplyMatrices(rotationMatrixZ(-std::numbers::pi_v<float> / 2.0f), matrix);

    const auto bindCommon = [&] {
        updateSceneConstants(&matrix.m[0][0], 1.0f, 1.0f);
        const gpu::ShaderResourceView none[2];
        d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 2, none);
        d3dContext.setVertexShader(colorVertexShader);
        d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, sceneConstantBuffer);
        d3dContext.setPixelShader(selectionMaskPixelShader);
    };
    const auto drawSilhouetteSurface = [&] {
        if (!object.surfaceColorVertexBuffer || object.surfaceColorVertexCount <= 0 || !texturedColorInputLayout)
            return false;
        bindCommon();
        d3dContext.setInputLayout(texturedColorInputLayout);
        d3dContext.setVertexBuffer(0, object.surfaceColorVertexBuffer, kOutlineSurfaceStride, 0);
        d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
        // A closed solid covers the screen with the faces turned to the eye, and they are its nearest.
        const gpu::RasterizerState *culled = closedSolidFaces(object, &matrix.m[0][0], false);
        if (culled)
            d3dContext.setRasterizerState(*culled);
        d3dContext.draw(std::uint32_t(object.surfaceColorVertexCount), 0);
        if (culled)
            d3dContext.setRasterizerState(solidRasterizerState);
        return true;
    };
    const auto drawSilhouetteBuffer = [&](const gpu::Buffer &buffer, int count, gpu::PrimitiveTopology topology) {
        if (!buffer || count <= 0)
            return;
        bindCommon();
        d3dContext.setInputLayout(colorInputLayout);
        d3dContext.setVertexBuffer(0, buffer, kOutlineColorStride, 0);
        d3dContext.setPrimitiveTopology(topology);
        d3dContext.draw(std::uint32_t(count), 0);
    };

    switch (object.kind) {
    case 0:
    case 1:
        // The shape buffer of a plane holds 20-byte textured vertices, which the coloured
        // layout cannot read: without its surface list a plane adds nothing.
        drawSilhouetteSurface();
        return;
    case 2:
    case 6:
        if (!drawSilhouetteSurface())
            drawSilhouetteBuffer(object.surfaceVertexBuffer, object.surfaceVertexCount,
                                 gpu::PrimitiveTopology::TriangleList);
        return;
    case 3:
    case 4:
    case 5:
        if (object.showShading)
            drawSilhouetteBuffer(object.bodyVertexBuffer, object.bodyVertexCount, gpu::PrimitiveTopology::TriangleList);
        return;
    case 7:
        if (hasDxfSurface(object)) {
            if (!drawSilhouetteSurface())
                drawSilhouetteBuffer(object.surfaceVertexBuffer, object.surfaceVertexCount,
                                     gpu::PrimitiveTopology::TriangleList);
        } else {
            drawSilhouetteBuffer(object.surfaceVertexBuffer, object.surfaceVertexCount,
                                 gpu::PrimitiveTopology::LineList);
        }
        return;
    default:
        return;
    }
}

void D3D11SceneWidget::renderSelectionOutline(const Matrix4x4 &viewProjection, const gpu::Viewport &viewport)
{
    if (selectedIndices.empty() || !d3dContext || !backBufferView || !depthStencilView || !alphaBlendState
        || !redOnlyBlendState || !greenOnlyBlendState || !redGreenBlendState || !depthReadOnlyState
        || !selectionDepthFailMarkState || !selectionMarkedState || !depthDisabledState
        || !ensureSelectionMaskTarget(viewport))
        return;

    std::vector<const GuideObject *> eligible;
    for (int index : selectedIndices) {
        if (!isValidObjectIndex(index) || !showObjects)
            continue;
        const GuideObject &object = objects[size_t(index)];
        if (!object.visible || (lookThroughActive && (object.kind == 3 || object.kind == 4)) || object.kind == 9
            || object.kind == 8 || (isPlaneKind(object) && !object.hasImageContent()))
            continue;
        eligible.push_back(&object);
    }

    std::vector<std::pair<const GuideObject *, Matrix4x4>> silhouettes;
    for (const GuideObject *object : eligible)
        silhouettes.emplace_back(object, multiplyMatrices(modelMatrix(*object), viewProjection));
    gpu::Rect contour;
    const bool bounded = scissorRasterizerState && contourScreenRect(silhouettes, renderTargetSize(), contour);

    const gpu::ShaderResourceView none[2];
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 2, none);
    d3dContext.setRenderTarget(selectionMaskTarget.renderTargetView, depthStencilView);
    // The contour reads the mask only near the silhouettes, and they draw only within their
    // boxes: elsewhere what earlier frames left there is never read.
    const QSize maskSize = selectionMaskSize;
    const gpu::Rect read{std::max(0, contour.left - kContourReach), std::max(0, contour.top - kContourReach),
                         std::min(maskSize.width(), contour.right + kContourReach),
                         std::min(maskSize.height(), contour.bottom + kContourReach)};
    if (bounded)
        d3dContext.clearBoundRenderTargets({0.0f, 0.0f, 0.0f, 0.0f}, read);
    else
        d3dContext.clearRenderTargetView(selectionMaskTarget.renderTargetView, {0.0f, 0.0f, 0.0f, 0.0f});
    // The frame's stencil is the outline's own: nothing else draws with it.
    if (bounded)
        d3dContext.clearDepthStencilView(depthStencilView, gpu::Clear::Stencil, 1.0f, 0, contour);
    else
        d3dContext.clearDepthStencilView(depthStencilView, gpu::Clear::Stencil, 1.0f, 0);
    d3dContext.setViewport(viewport);
    d3dContext.setRasterizerState(solidRasterizerState);
    // Red where the selection covers the screen, green where it passes the scene's depth.
    // Translucent objects count whole. An opaque object is drawn once: green and red where
    // it passes the depth, a stencil mark where it fails, which turns red below.
    bool marked = false;
    for (const auto &[object, mvp] : silhouettes) {
        const bool translucent = std::clamp(object->objectOpacity, 0.0f, 1.0f) < 0.999f;
        if (isPlaneKind(*object)) {
            d3dContext.setBlendState(redOnlyBlendState, {}, 0xffffffffu);
            d3dContext.setDepthStencilState(depthDisabledState);
            drawSelectionSilhouette(*object, mvp, 0.0f);
            // Nudged both ways, so a plane wins against its own depth from either side.
            d3dContext.setBlendState(greenOnlyBlendState, {}, 0xffffffffu);
            d3dContext.setDepthStencilState(translucent ? depthDisabledState : depthReadOnlyState);
            drawSelectionSilhouette(*object, mvp, kPlaneDepthNudge);
            drawSelectionSilhouette(*object, mvp, -kPlaneDepthNudge);
            continue;
        }
        d3dContext.setBlendState(redGreenBlendState, {}, 0xffffffffu);
        if (translucent) {
            d3dContext.setDepthStencilState(depthDisabledState);
        } else {
            d3dContext.setDepthStencilState(selectionDepthFailMarkState, 1);
            marked = true;
        }
        drawSelectionSilhouette(*object, mvp, 0.0f);
    }
    if (marked) {
        d3dContext.setBlendState(redOnlyBlendState, {}, 0xffffffffu);
        d3dContext.setDepthStencilState(selectionMarkedState, 1);
        bindFullscreenTriangle(selectionMaskPixelShader);
        d3dContext.setDrawClip(bounded ? &contour : nullptr);
        d3dContext.draw(3, 0);
        d3dContext.setDrawClip(nullptr);
    }

    d3dContext.setDepthStencilState(gpu::DepthStencilState());
    d3dContext.setRenderTarget(backBufferView, depthStencilView);
    d3dContext.setViewport(viewport);
    d3dContext.setBlendState(alphaBlendState, {}, 0xffffffffu);
    d3dContext.setDepthStencilState(depthDisabledState);
    bindFullscreenTriangle(selectionOutlinePixelShader);
    d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, selectionMaskTarget.shaderResourceView);
    if (bounded) {
        d3dContext.setRasterizerState(scissorRasterizerState);
        d3dContext.setScissorRects(1, &contour);
    }
    if (!bounded || (contour.left < contour.right && contour.top < contour.bottom))
        d3dContext.draw(3, 0);
    if (bounded)
        d3dContext.setRasterizerState(solidRasterizerState);
    d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    d3dContext.setBlendState(gpu::BlendState(), {}, 0xffffffffu);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}
