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

// Shared guide textures are made at most this large, and no larger than the device allows.
// One texture serves every view that opens it (a 16384 pixel one is 1 GiB on a software
// renderer); thumbnails are made from a halved copy, never from a full mip chain.
inline constexpr int kSharedGuideTextureMaxSide = 16384;
int sharedGuideTextureMaxSide(int deviceLimit);

// The guide in a texture other devices open by its handle; a guide above
// sharedGuideTextureMaxSide pixels is rendered scaled down with its aspect kept. Null on
// any failure.
QSharedPointer<SharedGuideTexture> renderGuideSharedTexture(const GuideSettings &settings, const QImage &logo,
                                                            double logoOpacity, quint64 renderKey,
                                                            const QColor &logoTint = QColor(),
                                                            int maxSide = kSharedGuideTextureMaxSide);

// Thumbnails are drawn from a texture at most this large when the full-size one is not
// made anyway: rendering the largest guide at full size takes the GUI thread for seconds.
inline constexpr int kThumbnailSourceMaxSide = 4096;

// A shared texture drawn, mip-mapped, into a Format_RGBA8888 image that fits maxSize with
// the aspect kept (sides at least 1); null on any failure.
QImage renderSharedTextureImage(const QSharedPointer<SharedGuideTexture> &shared, QSize maxSize);

// What the hidden renderer keeps on the GPU between calls, in bytes.
qint64 offscreenGuideRendererBytes();
