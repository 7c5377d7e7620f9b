#pragma once
// Frames read back without ever waiting on the GPU: each call copies the source into the
// next of three staging textures and maps the oldest of them only when the GPU has
// finished it, so a frame arrives two calls late and a busy GPU costs a missed frame,
// never a stall of the caller.
#include "platform/gpu/GpuDevice.h"

#include <QByteArray>
#include <QSize>

namespace gpu {

// The caller keeps the ring's state (one ring per consumer). A source of another size or
// format than the ring's, or a ring with a texture missing, makes three new staging
// textures and starts over: the first three calls only fill the ring and return false.
// Afterwards true with out holding the tightly packed rows (width x bytes per pixel) of
// the copy made two calls earlier and outSize its size, false while the GPU still writes
// it. With flush the copy is sent to the GPU at once. Single-plane, single-sample
// sources of one mip level only; a failure to make the ring empties it.
bool readBackThroughRing(const Device &device, Context &context, const Texture2D &source, Texture2D ring[3],
                         int &writeIndex, int &primedCount, QSize &ringSize, Format &ringFormat, QByteArray &out,
                         QSize &outSize, bool flush);

} // namespace gpu
