#pragma once
// Pictures on their way to and from the scene's textures.
#include <QImage>

// The largest texture side the scene uploads.
inline constexpr int kMaxSceneTextureSide = 16384;

// RGBA8888, scaled down (aspect kept, smooth) to fit 16384 x 16384; null for a null or
// empty image.
QImage textureUploadImage(const QImage &image);
