#pragma once
// Full-size guides rendered on the GPU by a hidden preview widget, with exactly the
// preview's drawing code and nothing on screen. GUI thread only (null results elsewhere).
// The widget, its device and programs are kept for later calls, but nothing a caller can
// see survives between calls, so callers cache the results.
#include "d3d/SharedGuideTexture.h"
#include "guide/GuideSettings.h"

#include <QColor>
#include <QImage>
#include <QSharedPointer>
#include <QSize>

// The guide (pattern, logo and layers) as a Format_RGBA8888 image of its output size;
// null on any failure, and for a side above 16384 (no scaling). The logo tint is accepted
// for the callers that pass one; the preview does not tint its logo.
QImage renderGuideOffscreen(const GuideSettings &settings, const QImage &logo, double logoOpacity,
                            const QColor &logoTint = QColor());

// Shared guide textures are made at most this large: beyond it the texture, its thumbnail
// mip chain and the time to fill them grow with the guide (a 16384 pixel texture is 1 GiB
// of memory on a software renderer) while no view shows that much of it at once.
inline constexpr int kSharedGuideTextureMaxSide = 4096;

// The guide in a texture other devices open by its handle; a guide above
// kSharedGuideTextureMaxSide pixels is rendered scaled down with its aspect kept. Null on
// any failure.
QSharedPointer<SharedGuideTexture> renderGuideSharedTexture(const GuideSettings &settings, const QImage &logo,
                                                            double logoOpacity, quint64 renderKey,
                                                            const QColor &logoTint = QColor());

// A shared texture drawn, mip-mapped, into a Format_RGBA8888 image that fits maxSize with
// the aspect kept (sides at least 1); null on any failure.
QImage renderSharedTextureImage(const QSharedPointer<SharedGuideTexture> &shared, QSize maxSize);

// What the hidden renderer keeps on the GPU between calls, in bytes.
qint64 offscreenGuideRendererBytes();
