#pragma once
// Pictures on their way to and from the scene's textures.
#include "platform/gpu/GpuDevice.h"

#include <QImage>

// The largest texture side the scene uploads.
inline constexpr int kMaxSceneTextureSide = 16384;

// RGBA8888, scaled down (aspect kept, smooth) to fit maxSide x maxSide; null for a null or
// empty image. Uploads pass the smaller of 16384 and the device's limit, since a texture
// above that limit cannot be made at all.
QImage textureUploadImage(const QImage &image, int maxSide = kMaxSceneTextureSide);

// A view of the texture's first mip level in the given format (how every scene texture,
// plane and foreign texture is sampled).
gpu::Result createSingleLevelView(const gpu::Device &device, const gpu::Texture2D &texture, gpu::Format format,
                                  gpu::ShaderResourceView *view);
