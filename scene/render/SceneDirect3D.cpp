// The scene's GPU device, swap chain and window-sized targets, created on the first show
// and released in one place.
#include "scene/core/D3D11SceneWidget.h"

#include "d3d/GlyphAtlasText.h"
#include "d3d/GpuAdapterSelection.h"
#include "scene/core/SceneObject.h"

// Builds the device, context, swap chain and window-sized views, and tears them down again.
// ensureInitialized runs the build whenever direct3DReady is false, then refills live textures and
// object geometry. releaseDirect3D clears that flag and marks object textures, labels and geometry
// dirty, so the next build knows what to upload again. The back buffer view and depth buffer can
// also be dropped on their own through releaseSizeDependentTargets.
bool D3D11SceneWidget::initializeDirect3D()
{
    d3dContext = gpu::Context();
    d3dDevice.reset();
    gpu::Device device;
    gpu::Context context;
    if (gpu::failed(createD3D11Device(&device, &context)) || !device || !context)
        return false;
    d3dDevice = device;
    d3dContext = context;
    setDevice(d3dDevice);

    const QSize size = pixelSize();
    // A failed attempt leaves direct3DReady false and the next call starts over here, so handles
    // from an earlier try are dropped first.
    backBufferView.reset();
    swapChain.reset();
    gpu::SwapChain chain;
    if (gpu::failed(createD3D11SwapChain(d3dDevice, this, std::uint32_t(size.width()), std::uint32_t(size.height()),
                                         gpu::Format::RGBA8, &chain))
        || !chain)
        return false;
    swapChain = chain;
    // The back buffer view needs the swap chain stored just above. The first step to fail stops
    // the rest and makes the whole initialisation fail.
    return createBackBufferView() && createDepthBuffer() && createScenePipeline();
}

bool D3D11SceneWidget::createBackBufferView()
{
    if (!swapChain || !d3dDevice)
        return false;
    gpu::Texture2D buffer;
    if (gpu::failed(swapChain.getBuffer(0, &buffer)))
        return false;
    gpu::RenderTargetView view;
    if (gpu::failed(d3dDevice.createRenderTargetView(buffer, nullptr, &view)))
        return false;
    // Stored only once both calls have succeeded; a failure leaves the previous view in place.
    backBufferView = view;
    return true;
}

bool D3D11SceneWidget::createDepthBuffer()
{
    if (!d3dDevice)
        return false;
    // Direct3D wants colour and depth targets of equal size, so this must be the same pixelSize()
    // the swap chain was created with.
    const QSize size = pixelSize();
    gpu::Texture2DDesc desc;
    desc.width = size.width();
    desc.height = size.height();
    desc.format = gpu::Format::D24S8;
    desc.bindFlags = gpu::Bind::DepthStencil;
    gpu::Texture2D texture;
    if (gpu::failed(d3dDevice.createTexture2D(desc, nullptr, &texture)))
        return false;
    gpu::DepthStencilView view;
    if (gpu::failed(d3dDevice.createDepthStencilView(texture, nullptr, &view)))
        return false;
    depthStencilTexture = texture;
    depthStencilView = view;
    return true;
}

void D3D11SceneWidget::releaseSizeDependentTargets()
{
    // A bound view still refers to the back buffer, which a resize must find unused.
    if (d3dContext)
        d3dContext.setRenderTarget(gpu::RenderTargetView());
    releaseOnDemandTargets();
    depthStencilView.reset();
    depthStencilTexture.reset();
    backBufferView.reset();
}

void D3D11SceneWidget::releaseDirect3D()
{
    releaseMovieTextures();
    if (d3dContext) {
        // Unbinds everything the context still refers to, and the flush lets Direct3D carry out
        // destruction it has deferred. Both need the context, which is dropped near the end.
        d3dContext.clearState();
        d3dContext.flush();
    }
    releaseLiveVideo();
    releaseSizeDependentTargets();
    for (GuideObject &object : objects) {
        object.releaseGpuResources(false);
        // What a later initialisation has to rebuild.
        if (object.hasImageTexture())
            object.textureDirty = true;
        // Layer 0 is not visited, and an object without layers skips the loop.
        for (size_t i = 1; i < object.textureLayers.size(); ++i) {
            TextureLayer &layer = object.textureLayers[i];
            if (!layer.image.isNull() || (layer.guideTexture && layer.guideTexture->isValid()))
                layer.dirty = true;
        }
        if (!object.widthLabelImage.isNull() || !object.heightLabelImage.isNull()) {
            object.labelTexturesDirty = true;
            object.labelQuadsDirty = true;
        }
        // Kinds 2 to 8 are rebuilt in any case, kinds 0 and 1 only with image content; without it
        // their flag stays as it was.
        if ((object.kind >= 2 && object.kind <= 8) || ((object.kind == 0 || object.kind == 1) && object.hasImageContent()))
            object.geometryDirty = true;
        else if (object.kind == 9 || object.kind == 10)
            object.geometryDirty = false;
    }
    releaseScenePipeline();
    releaseUvLutShaders();
    releaseProjectionObjects();
    projectorShadowMaps.clear();
    projectorFootprintMetrics.clear();
    projectorFootprintCache.clear();
    frustumCache.clear();
    resetTextAtlas();
    releaseScreenOverlays();
    sharedTextureImageCache = SharedTextureImageCache();
    dynamicColorVertexBuffer.reset();
    // Reset together with the buffer, because grownCapacity starts from this number and would
    // otherwise size the next buffer by the old one.
    dynamicColorVertexCapacity = 0;
    dynamicQuadBuffer.reset();
    gridVertexBuffer.reset();
    originMarkerVertexBuffer.reset();
    if (textOverlay)
        releaseD3D11TextOverlay(textOverlay.get());
    sceneConstantBuffer.reset();
    tuioConstantBuffer.reset();
    // Goes after its back buffer view, released above, and before the context and device.
    swapChain.reset();
    d3dContext = gpu::Context();
    d3dDevice.reset();
    setDevice(gpu::Device());
    gridVertexCount = 0;
    gridHalfLineCount = -1;
    originMarkerVertexCount = 0;
    direct3DReady = false;
    sceneGeometryDirty = true;
}

bool D3D11SceneWidget::ensureInitialized()
{
    if (!direct3DReady) {
        // A failure is not remembered: each later call tries again. The two updates below run only
        // in the call that succeeds.
        direct3DReady = initializeDirect3D();
        if (direct3DReady) {
            updateLiveTextures();
            updateObjectGeometry();
        }
    }
    return direct3DReady && d3dDevice && d3dContext;
}

void D3D11SceneWidget::ensureInitializedAndRender()
{
    if (ensureInitialized())
        render(true, nullptr, false, true);
}

QSize D3D11SceneWidget::renderTargetSize() const
{
    if (fixedRenderSizeActive && !fixedRenderSize.isEmpty())
        return QSize(std::max(1, fixedRenderSize.width()), std::max(1, fixedRenderSize.height()));
    return pixelSize();
}

void D3D11SceneWidget::presentLastFrame()
{
    // Sync interval 0 presents without waiting for the vertical blank. Nothing is drawn here, and
    // nothing is presented while the back buffer view is released.
    if (direct3DReady && swapChain && backBufferView)
        swapChain.present(0, 0);
}
