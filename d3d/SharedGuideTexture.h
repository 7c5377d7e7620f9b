#pragma once
// A rendered guide in a texture that other devices of the program open by its handle.
// Held only through QSharedPointer; the texture is never written after it was handed out.
#include "platform/gpu/GpuDevice.h"

#include <QSize>

struct SharedGuideTexture {
    gpu::Texture2D texture;
    gpu::SharedHandle sharedHandle;
    QSize size;
    quint64 renderKey = 0;

    bool isValid() const
    {
        return bool(texture) && bool(sharedHandle) && size.isValid() && size.width() > 0 && size.height() > 0;
    }
};
