// Textures from pictures, read-back of textures and of the frame, view captures and the
// generations that keep the renderer's caches valid.
#include "scene/render/SceneTextures.h"

#include "platform/gpu/GpuImage.h"
#include "platform/gpu/GpuReadbackRing.h"
#include "scene/core/SceneObject.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Wraps from the largest value to 1, so the result is never 0: 5 gives 6, and the maximum gives 1.
// Both cache generations below advance through this function.
quint64 nextGeneration(quint64 generation)
{
    return generation == std::numeric_limits<quint64>::max() ? 1 : generation + 1;
}

} // namespace

// The caller chooses the view format, which may differ from the texture's own: the NV12 planes
// below are viewed as R8 and RG8. The device's result is returned unchanged, so the caller has to
// check it before using the view.
gpu::Result createSingleLevelView(const gpu::Device &device, const gpu::Texture2D &texture, gpu::Format format,
                                  gpu::ShaderResourceView *view)
{
    gpu::ShaderResourceViewDesc desc;
    desc.format = format;
    desc.mostDetailedMip = 0;
    desc.mipLevels = 1;
    return device.createShaderResourceView(texture, &desc, view);
}

QImage textureUploadImage(const QImage &image, int maxSide)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || maxSide <= 0)
        return QImage();
    QImage result = image;
    // Scaling only ever shrinks. With a limit of 16384, a 20000 x 5000 picture becomes 16384 x
    // 4096, while a 300 x 200 one keeps its size.
    if (result.width() > maxSide || result.height() > maxSide)
        result = result.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Converting comes after scaling because a smooth scale may hand back another pixel format
    // than it was given.
    if (result.format() != QImage::Format_RGBA8888)
        result = result.convertToFormat(QImage::Format_RGBA8888);
    return result;
}

bool D3D11SceneWidget::createTextureFromImage(const QImage &image, gpu::Texture2D &texture,
                                              gpu::ShaderResourceView &view) const
{
    if (!d3dDevice || image.isNull())
        return false;
    // A limit of 0 or less counts as unknown and leaves the scene's own maximum in force; a device
    // limit of 8192 would lower it to 8192.
    const int deviceLimit = d3dDevice.maxTextureSize();
    const QImage upload = textureUploadImage(
        image, deviceLimit > 0 ? std::min(kMaxSceneTextureSide, deviceLimit) : kMaxSceneTextureSide);
    if (upload.isNull())
        return false;
    // Texture and view are built in locals and handed over together, so a failure at either step
    // leaves the caller's previous pair intact and matching.
    gpu::Texture2D created;
    if (gpu::failed(gpu::createTextureFromImage(d3dDevice, upload, gpu::Bind::ShaderResource, 1, &created)))
        return false;
    gpu::ShaderResourceView createdView;
    if (gpu::failed(createSingleLevelView(d3dDevice, created, gpu::Format::RGBA8, &createdView)))
        return false;
    texture = created;
    view = createdView;
    return true;
}

// Tries to view the foreign texture directly, in which case copy simply refers to that texture and
// copied stays false. Otherwise it refreshes a texture of its own, which the caller should pass in
// again each time so that it can be reused.
bool D3D11SceneWidget::createSampleableTexture(const gpu::Texture2D &foreign, gpu::Texture2D &copy,
                                               gpu::ShaderResourceView &view, bool *copied) const
{
    if (copied)
        *copied = false;
    if (!d3dDevice || !foreign)
        return false;
    const gpu::Texture2DDesc desc = foreign.desc();
    if (desc.width <= 0 || desc.height <= 0 || desc.format == gpu::Format::Unknown)
        return false;
    gpu::ShaderResourceView direct;
    if (gpu::succeeded(createSingleLevelView(d3dDevice, foreign, desc.format, &direct))) {
        copy = foreign;
        view = direct;
        return true;
    }

    // The producer did not allow binding its texture: sample a copy of it.
    const gpu::Texture2DDesc held = copy.desc();
    // The held copy is kept while width, height and format agree; a change in one of them, or a
    // missing view, makes a new one.
    if (!copy || !view || held.width != desc.width || held.height != desc.height || held.format != desc.format) {
        // Starting from the source's description keeps the size, format and mip count that a
        // whole-resource copy needs to match. Usage and flags are replaced, so the copy is a plain
        // texture for sampling, without the producer's sharing or CPU access flags.
        gpu::Texture2DDesc copyDesc = desc;
        copyDesc.usage = gpu::Usage::Default;
        copyDesc.bindFlags = gpu::Bind::ShaderResource;
        copyDesc.cpuAccessFlags = 0;
        copyDesc.miscFlags = 0;
        gpu::Texture2D created;
        gpu::ShaderResourceView createdView;
        if (gpu::failed(d3dDevice.createTexture2D(copyDesc, nullptr, &created))
            || gpu::failed(createSingleLevelView(d3dDevice, created, desc.format, &createdView)))
            return false;
        copy = created;
        view = createdView;
    }
    // The context is needed only for copying, so the direct path above works without it.
    if (!d3dContext)
        return false;
    gpu::Context context = d3dContext;
    context.copyResource(copy, foreign);
    if (copied)
        *copied = true;
    return true;
}

// Splits one NV12 texture into two views: luma at full size and interleaved chroma at half size
// each way, so 1920 x 1080 gives a 960 x 540 chroma plane. Both outputs are cleared first, so
// after a failure neither still shows an older frame.
bool D3D11SceneWidget::createNv12Views(const gpu::Texture2D &texture, gpu::ShaderResourceView &luma,
                                       gpu::ShaderResourceView &chroma) const
{
    luma.reset();
    chroma.reset();
    if (!d3dDevice || !texture)
        return false;
    const gpu::Texture2DDesc desc = texture.desc();
    // The views name no array slice, so a texture array is refused.
    if (desc.width <= 0 || desc.height <= 0 || desc.format != gpu::Format::NV12 || desc.arraySize != 1)
        return false;
    gpu::ShaderResourceView lumaView, chromaView;
    if (gpu::failed(createSingleLevelView(d3dDevice, texture, gpu::Format::R8, &lumaView))
        || gpu::failed(createSingleLevelView(d3dDevice, texture, gpu::Format::RG8, &chromaView)))
        return false;
    luma = lumaView;
    chroma = chromaView;
    return true;
}

// The ring, its indices, size and format are the caller's state and must be passed back unchanged
// from call to call. Sources other than RGBA8 are refused before that state is touched.
bool D3D11SceneWidget::readTextureToBuffer(const gpu::Texture2D &source, gpu::Texture2D ring[3], int &writeIndex,
                                           int &primedCount, QSize &ringSize, gpu::Format &ringFormat, QByteArray &out,
                                           QSize &outSize, bool flush) const
{
    if (!d3dDevice || !d3dContext || !source || source.desc().format != gpu::Format::RGBA8)
        return false;
    gpu::Context context = d3dContext;
    return gpu::readBackThroughRing(d3dDevice, context, source, ring, writeIndex, primedCount, ringSize, ringFormat,
                                    out, outSize, flush);
}

QImage D3D11SceneWidget::readTextureToImage(const gpu::Texture2D &texture) const
{
    if (!d3dDevice || !d3dContext || !texture)
        return QImage();
    const gpu::Texture2DDesc source = texture.desc();
    const bool rgba = source.format == gpu::Format::RGBA8;
    const bool bgra = source.format == gpu::Format::BGRA8 || source.format == gpu::Format::BGRX8;
    if ((!rgba && !bgra) || source.width <= 0 || source.height <= 0)
        return QImage();
    // The GPU's texture is copied into a staging one of the same size and format, which the CPU
    // can map. Staging textures may not have bind flags, hence the zero.
    gpu::Texture2DDesc desc = source;
    desc.usage = gpu::Usage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = gpu::CpuAccess::Read;
    desc.miscFlags = 0;
    gpu::Texture2D staging;
    if (gpu::failed(d3dDevice.createTexture2D(desc, nullptr, &staging)))
        return QImage();
    gpu::Context context = d3dContext;
    context.copyResource(staging, texture);
    gpu::MappedSubresource mapped;
    // Mapping for reading waits until the copy has finished, so this call stalls the CPU.
    if (gpu::failed(context.map(staging, 0, gpu::MapType::Read, 0, &mapped)) || !mapped.data)
        return QImage();
    // The BGRA formats have the byte order of ARGB32 in memory.
    QImage image(source.width, source.height, rgba ? QImage::Format_RGBA8888 : QImage::Format_ARGB32);
    const bool opaque = source.format == gpu::Format::BGRX8;
    const auto *bytes = static_cast<const uchar *>(mapped.data);
    for (int y = 0; y < source.height; ++y) {
        uchar *row = image.scanLine(y);
        // Rows are copied one at a time because the mapped pitch can exceed the picture's row: 100
        // pixels take 400 bytes, but the next row may start at 512.
        std::memcpy(row, bytes + size_t(y) * mapped.rowPitch, size_t(source.width) * 4);
        // The fourth byte of BGRX carries no meaning, yet ARGB32 would read it as alpha, so it is
        // set to opaque.
        if (opaque)
            for (int x = 0; x < source.width; ++x)
                row[x * 4 + 3] = 255;
    }
    context.unmap(staging, 0);
    return image;
}

QImage D3D11SceneWidget::readBackBufferImage() const
{
    if (!swapChain)
        return QImage();
    gpu::Texture2D buffer;
    if (gpu::failed(swapChain.getBuffer(0, &buffer)))
        return QImage();
    return readTextureToImage(buffer);
}

// Keeps a single picture, matched by texture identity, render key and size, so alternating between
// two textures reads back every time.
QImage D3D11SceneWidget::readSharedTextureImage(const SharedGuideTexture &shared)
{
    if (!shared.texture || !shared.sharedHandle || !shared.size.isValid() || shared.size.width() <= 0
        || shared.size.height() <= 0 || !d3dDevice || !d3dContext)
        return QImage();
    SharedTextureImageCache &cache = sharedTextureImageCache;
    // A null picture never counts as a hit, so a failed read-back is tried again on the next call.
    if (!cache.image.isNull() && cache.texture == shared.texture.impl() && cache.renderKey == shared.renderKey
        && cache.size == shared.size)
        return cache.image;
    gpu::Texture2D opened;
    if (gpu::failed(d3dDevice.openSharedResource(shared.sharedHandle, &opened)))
        return QImage();
    QImage image = readTextureToImage(opened);
    if (!image.isNull())
        image = image.convertToFormat(QImage::Format_RGBA8888);
    cache.image = image;
    cache.texture = shared.texture.impl();
    cache.renderKey = shared.renderKey;
    cache.size = shared.size;
    return image;
}

D3D11SceneWidget::InteractionState D3D11SceneWidget::hideInteractionState()
{
    // The values are matched by position, so their order must follow the struct's. The selection
    // is copied here before it is cleared below.
    InteractionState saved{currentIndex,         selectedIndices,      hasSelection,    activeGizmoHandle,
                           activeDistanceHandle, activeCommentHandle, activeCurvePoint};
    // No highlight, outline, gizmo or handle in the picture.
    currentIndex = -1;
    selectedIndices.clear();
    hasSelection = false;
    activeGizmoHandle = 0;
    activeDistanceHandle = ObjectHandle();
    activeCommentHandle = ObjectHandle();
    activeCurvePoint = CurvePointHandle();
    return saved;
}

void D3D11SceneWidget::showInteractionState(const InteractionState &state)
{
    currentIndex = state.currentIndex;
    selectedIndices = state.selection;
    hasSelection = state.hasSelection;
    activeGizmoHandle = state.gizmoHandle;
    activeDistanceHandle = state.distanceHandle;
    activeCommentHandle = state.commentHandle;
    activeCurvePoint = state.curvePoint;
}

// Renders once into the picture and once more for the view. The picture stays null when the
// device, swap chain or back buffer is not ready.
QImage D3D11SceneWidget::captureImage(bool keepInteractionState)
{
    if (!direct3DReady || !d3dContext || !swapChain || !backBufferView)
        return QImage();
    InteractionState saved;
    if (!keepInteractionState)
        saved = hideInteractionState();
    QImage image;
    render(false, &image, true, true);
    if (!keepInteractionState)
        showInteractionState(saved);
    // Drawn after the state is restored, so this frame has the selection and handles again.
    render(true, nullptr, false, true);
    return image;
}

// Shadow map entries stay in place and are only marked invalid, while the footprint caches are
// emptied. The frustum cache is not touched; it has its own two functions below.
void D3D11SceneWidget::invalidateRenderCaches()
{
    renderCacheGeneration = nextGeneration(renderCacheGeneration);
    for (ProjectorShadowMapEntry &entry : projectorShadowMaps)
        entry.valid = false;
    projectorFootprintMetrics.clear();
    projectorFootprintCache.clear();
}

// Drops only this object's entries and leaves the frustum generation alone, so the other
// projectors' frustums remain cached.
void D3D11SceneWidget::invalidateProjectorFrustum(int objectIndex)
{
    frustumCache.erase(std::remove_if(frustumCache.begin(), frustumCache.end(),
                                      [objectIndex](const ProjectorFrustumCacheEntry &entry) {
                                          return entry.objectIndex == objectIndex;
                                      }),
                       frustumCache.end());
}

// Also advances the generation, which the single-object version does not.
void D3D11SceneWidget::invalidateProjectorFrustums()
{
    frustumCache.clear();
    frustumCacheGeneration = nextGeneration(frustumCacheGeneration);
}
