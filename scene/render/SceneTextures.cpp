// Textures from pictures, read-back of textures and of the frame, view captures and the
// generations that keep the renderer's caches valid.
#include "scene/render/SceneTextures.h"

#include "platform/gpu/GpuImage.h"
#include "scene/core/SceneObject.h"

#include <algorithm>
#include <cstring>

namespace {

quint64 nextGeneration(quint64 generation)
{
    return generation == std::numeric_limits<quint64>::max() ? 1 : generation + 1;
}

} // namespace

QImage textureUploadImage(const QImage &image, int maxSide)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || maxSide <= 0)
        return QImage();
    QImage result = image;
    if (result.width() > maxSide || result.height() > maxSide)
        result = result.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (result.format() != QImage::Format_RGBA8888)
        result = result.convertToFormat(QImage::Format_RGBA8888);
    return result;
}

bool D3D11SceneWidget::createTextureFromImage(const QImage &image, gpu::Texture2D &texture,
                                              gpu::ShaderResourceView &view) const
{
    if (!d3dDevice || image.isNull())
        return false;
    const int deviceLimit = d3dDevice.maxTextureSize();
    const QImage upload = textureUploadImage(
        image, deviceLimit > 0 ? std::min(kMaxSceneTextureSide, deviceLimit) : kMaxSceneTextureSide);
    if (upload.isNull())
        return false;
    gpu::Texture2D created;
    if (gpu::failed(gpu::createTextureFromImage(d3dDevice, upload, gpu::Bind::ShaderResource, 1, &created)))
        return false;
    gpu::ShaderResourceViewDesc desc;
    desc.format = gpu::Format::RGBA8;
    desc.mostDetailedMip = 0;
    desc.mipLevels = 1;
    gpu::ShaderResourceView createdView;
    if (gpu::failed(d3dDevice.createShaderResourceView(created, &desc, &createdView)))
        return false;
    texture = created;
    view = createdView;
    return true;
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
    if (gpu::failed(context.map(staging, 0, gpu::MapType::Read, 0, &mapped)) || !mapped.data)
        return QImage();
    // The BGRA formats have the byte order of ARGB32 in memory.
    QImage image(source.width, source.height, rgba ? QImage::Format_RGBA8888 : QImage::Format_ARGB32);
    const bool opaque = source.format == gpu::Format::BGRX8;
    const auto *bytes = static_cast<const uchar *>(mapped.data);
    for (int y = 0; y < source.height; ++y) {
        uchar *row = image.scanLine(y);
        std::memcpy(row, bytes + size_t(y) * mapped.rowPitch, size_t(source.width) * 4);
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

QImage D3D11SceneWidget::readSharedTextureImage(const SharedGuideTexture &shared)
{
    if (!shared.texture || !shared.sharedHandle || !shared.size.isValid() || shared.size.width() <= 0
        || shared.size.height() <= 0 || !d3dDevice || !d3dContext)
        return QImage();
    SharedTextureImageCache &cache = sharedTextureImageCache;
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

QImage D3D11SceneWidget::captureImage(bool keepInteractionState)
{
    if (!direct3DReady || !d3dContext || !swapChain || !backBufferView)
        return QImage();
    const int savedCurrent = currentIndex;
    const std::vector<int> savedSelection = selectedIndices;
    const bool savedHasSelection = hasSelection;
    const int savedGizmoHandle = activeGizmoHandle;
    const ObjectHandle savedDistance = activeDistanceHandle, savedComment = activeCommentHandle;
    const CurvePointHandle savedCurvePoint = activeCurvePoint;
    if (!keepInteractionState) {
        // No highlight, outline or gizmo in the picture.
        currentIndex = -1;
        selectedIndices.clear();
        hasSelection = false;
        activeGizmoHandle = 0;
        activeDistanceHandle = ObjectHandle();
        activeCommentHandle = ObjectHandle();
        activeCurvePoint = CurvePointHandle();
    }
    QImage image;
    render(false, &image, true, true);
    if (!keepInteractionState) {
        currentIndex = savedCurrent;
        selectedIndices = savedSelection;
        hasSelection = savedHasSelection;
        activeGizmoHandle = savedGizmoHandle;
        activeDistanceHandle = savedDistance;
        activeCommentHandle = savedComment;
        activeCurvePoint = savedCurvePoint;
    }
    render(true, nullptr, false, true);
    return image;
}

void D3D11SceneWidget::invalidateRenderCaches()
{
    renderCacheGeneration = nextGeneration(renderCacheGeneration);
}

void D3D11SceneWidget::invalidateProjectorFrustum(int objectIndex)
{
    frustumCache.erase(std::remove_if(frustumCache.begin(), frustumCache.end(),
                                      [objectIndex](const ProjectorFrustumCacheEntry &entry) {
                                          return entry.objectIndex == objectIndex;
                                      }),
                       frustumCache.end());
}

void D3D11SceneWidget::invalidateProjectorFrustums()
{
    frustumCache.clear();
    frustumCacheGeneration = nextGeneration(frustumCacheGeneration);
}

// The per-object GPU geometry is the renderer's: until it exists the marks stay set and
// the scene stays marked for a rebuild.
void D3D11SceneWidget::updateObjectGeometry() {}
