// One frame of the 3D view: live refresh, geometry rebuild, the cleared targets, and the
// present with its callback. The drawing passes come between the clear and the present.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneObject.h"

#include <algorithm>

namespace {

// RGB 40, 42, 46.
constexpr std::array<float, 4> kClearColor{0.15686275f, 0.16470589f, 0.18039216f, 1.0f};

} // namespace

void D3D11SceneWidget::render(bool drawOverlays, QImage *captureTarget, bool captureOverlays, bool present)
{
    Q_UNUSED(drawOverlays);
    Q_UNUSED(captureOverlays);
    renderQueued = false;
    // The web-scene export reads the scene through the overlays while it runs.
    if (property("webSceneExportActive").toBool())
        return;
    if (batchUpdate || !direct3DReady || !d3dContext || !backBufferView || (present && !swapChain))
        return;

    const bool partialRefresh = renderingSuspended || moviesOnlyFrame || liveInputsOnlyFrame;
    // Frames of the movie timer and of the render timer refresh only their own inputs.
    if (renderingSuspended || (!moviesOnlyFrame && !liveInputsOnlyFrame))
        updateLiveTextures();
    if (sceneGeometryDirty) {
        updateObjectGeometry();
    } else if (partialRefresh && std::any_of(objects.begin(), objects.end(), [](const GuideObject &object) {
                   return object.geometryDirty || object.labelQuadsDirty;
               })) {
        updateObjectGeometry();
    }

    d3dContext.setRenderTarget(backBufferView, depthStencilView);
    d3dContext.clearRenderTargetView(backBufferView, kClearColor);
    if (depthStencilView)
        d3dContext.clearDepthStencilView(depthStencilView, gpu::Clear::Depth | gpu::Clear::Stencil, 1.0f, 0);
    const QSize size = renderTargetSize();
    d3dContext.setViewport(gpu::Viewport{0.0f, 0.0f, float(size.width()), float(size.height()), 0.0f, 1.0f});
    d3dContext.setRasterizerState(solidRasterizerState);

    if (captureTarget)
        *captureTarget = readBackBufferImage();
    if (present && swapChain) {
        swapChain.present(0, 0);
        if (framePresentedCallback)
            framePresentedCallback();
    }
}
