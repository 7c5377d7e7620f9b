#pragma once
// A guide as the guide tab hands it to a 3D view: a shareable texture filled with a
// picture, so that read-backs show whose pixels they are.
#include "d3d/SharedGuideTexture.h"
#include "platform/gpu/GpuDevice.h"

#include <QImage>
#include <QSharedPointer>

namespace scene_test {

inline QSharedPointer<SharedGuideTexture> sharedGuide(const gpu::Device &device, const QImage &picture,
                                                      quint64 renderKey = 1)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    auto shared = QSharedPointer<SharedGuideTexture>::create();
    gpu::Texture2DDesc desc{rgba.width(), rgba.height(), 1, 1, gpu::Format::RGBA8,
                            {}, gpu::Usage::Default, gpu::Bind::RenderTarget | gpu::Bind::ShaderResource, 0,
                            gpu::Misc::Shared};
    const gpu::SubresourceData initial{rgba.constBits(), std::uint32_t(rgba.bytesPerLine()), 0};
    if (gpu::failed(device.createTexture2D(desc, &initial, &shared->texture))
        || gpu::failed(device.getSharedHandle(shared->texture, &shared->sharedHandle)))
        return {};
    shared->size = rgba.size();
    shared->renderKey = renderKey;
    return shared;
}

} // namespace scene_test
