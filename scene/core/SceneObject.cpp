#include "scene/core/SceneObject.h"

#include <memory>

namespace {

// Move assignment releases what the target held before it takes the source over, so
// nothing of the target is left behind in the source (QImage's move assignment swaps).
template <class Record>
Record &replaceByMove(Record &target, Record &source) noexcept
{
    if (&target != &source) {
        std::destroy_at(&target);
        std::construct_at(&target, std::move(source));
    }
    return target;
}

} // namespace

D3D11SceneWidget::TextureLayer &D3D11SceneWidget::TextureLayer::operator=(TextureLayer &&other) noexcept
{
    return replaceByMove(*this, other);
}

D3D11SceneWidget::GuideObject &D3D11SceneWidget::GuideObject::operator=(GuideObject &&other) noexcept
{
    return replaceByMove(*this, other);
}

void D3D11SceneWidget::TextureLayer::releaseTexture()
{
    texture.reset();
    textureView.reset();
    textureView2.reset();
    textureLayout = 0;
}

void D3D11SceneWidget::GuideObject::releaseLayerTexture()
{
    texture.reset();
    textureView.reset();
    textureView2.reset();
    textureLayout = 0;
}

void D3D11SceneWidget::GuideObject::clearTextureSourceSettings()
{
    textureSource = -1;
    textureFilePath.clear();
    textureSpoutSender.clear();
    textureSpoutAdapter.clear();
    textureNdiSource.clear();
    textureMovieHardwareDecoding = false;
    textureULines = 0;
    textureVLines = 0;
}

void D3D11SceneWidget::GuideObject::releaseGpuResources(bool dropGuideTexture)
{
    surfaceColorVertexBuffer.reset();
    texture.reset();
    textureView.reset();
    textureView2.reset();
    widthLabelTexture.reset();
    widthLabelView.reset();
    heightLabelTexture.reset();
    heightLabelView.reset();
    surfaceVertexBuffer.reset();
    edgeVertexBuffer.reset();
    widthLabelQuadBuffer.reset();
    heightLabelQuadBuffer.reset();
    boundsVertexBuffer.reset();
    bodyVertexBuffer.reset();
    surfaceFaceIndexBuffer.reset();
    plainSurfaceBuffer.reset();
    plainSurfaceVertexCount = 0;
    plainSurfaceKey = 0;
    surfaceColorVertexCount = 0;
    surfaceVertexCount = 0;
    edgeVertexCount = 0;
    boundsVertexCount = 0;
    bodyVertexCount = 0;
    textureLayout = 0;
    for (TextureLayer &layer : textureLayers) {
        layer.texture.reset();
        layer.textureView.reset();
        layer.textureView2.reset();
        layer.textureLayout = 0;
    }
    if (dropGuideTexture)
        guideTexture.reset();
}

quint64 nextObjectRuntimeId()
{
    static quint64 last = 0;
    return ++last;
}
