#pragma once
// QImage in and out of textures. Row 0 of the image is row 0 (the top) of the texture.
#include "platform/gpu/GpuDevice.h"

#include <QImage>

namespace gpu {

// The texture format that holds an image's bytes as they are: RGBA8 for
// Format_RGBA8888, BGRA8 for Format_ARGB32, BGRX8 for Format_RGB32, R8 for
// Format_Grayscale8; Unknown for every other format (convert to RGBA8888 first).
Format textureFormatOf(QImage::Format format);

// A texture of the image's size and pixels, rows bytesPerLine apart. mipLevels 0 makes
// the full chain, filled from level 0 (the texture then also gets render-target binding).
// Other image formats are converted to non-premultiplied RGBA8888 first.
Result createTextureFromImage(const Device &device, const QImage &image, std::uint32_t bindFlags, int mipLevels,
                              Texture2D *texture);

// Synchronous read-back of level 0: RGBA8, BGRA8 and BGRX8 textures as
// Format_RGBA8888 (BGRX with opaque alpha), RGBA16Float as Format_RGBA16FPx4,
// RGBA32Float as Format_RGBA32FPx4. A null image for other formats, multisampled
// textures and failures.
QImage readBackImage(const Context &context, const Texture2D &texture);

} // namespace gpu
