/*
 * Turns vertices in memory into GPU vertex buffers and builds the flat quads for images and grid
 * lines. The list and block uploads run through two templates: one creates a buffer from a
 * complete list, the other creates it without data and fills it from a callback, so the whole list
 * need not exist in memory. Both clear the caller's slot first, so a failure leaves it empty and a
 * reported count at 0. Grid quads are only appended to a triangle list in memory; the code that
 * builds them uploads nothing.
 */
#include "scene/geometry/GpuVertexUpload.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace {

// Expects at least one vertex, which the callers test for or ensure with a fixed list. An empty
// buffer is returned when the size is too large or creation fails.
template <class Vertex>
gpu::Buffer createVertexBuffer(const gpu::Device &device, std::span<const Vertex> vertices)
{
    // A byte width past 32 bits would wrap into a small buffer holding the wrong vertices.
    if (quint64(vertices.size()) > quint64(std::numeric_limits<std::uint32_t>::max()) / sizeof(Vertex))
        return {};
    gpu::BufferDesc desc;
    desc.byteWidth = std::uint32_t(vertices.size() * sizeof(Vertex));
    desc.usage = gpu::Usage::Default;
    desc.bindFlags = gpu::Bind::VertexBuffer;
    desc.cpuAccessFlags = 0;
    const gpu::SubresourceData initial{vertices.data(), 0, 0};
    gpu::Buffer buffer;
    if (gpu::failed(device.createBuffer(desc, &initial, &buffer)))
        return {};
    return buffer;
}

// Whole triangles of about 1.5 MiB: small enough to stay in the cache while they are copied.
constexpr qsizetype kBlockVertices = 3 * 16384;

// The callback gets rising, adjoining ranges that cover count exactly once. It must write all n
// vertices, because the block still holds the previous pass's data.
template <class Vertex>
bool replaceWithBlocks(const gpu::Device &device, qsizetype count, const VertexBlockFill<Vertex> &fill,
                       gpu::Buffer &slot)
{
    slot.reset();
    // Dividing the limit instead of multiplying count keeps the test itself from overflowing.
    if (count <= 0 || !device
        || quint64(count) > quint64(std::numeric_limits<std::uint32_t>::max()) / sizeof(Vertex))
        return false;
    gpu::BufferDesc desc;
    desc.byteWidth = std::uint32_t(quint64(count) * sizeof(Vertex));
    desc.usage = gpu::Usage::Default;
    desc.bindFlags = gpu::Bind::VertexBuffer;
    gpu::Buffer buffer;
    if (gpu::failed(device.createBuffer(desc, nullptr, &buffer)))
        return false;
    gpu::Context context = device.immediateContext();
    std::vector<Vertex> block(size_t(std::min(count, kBlockVertices)));
    // For 100000 vertices the passes take 49152, 49152 and 1696.
    for (qsizetype first = 0; first < count; first += kBlockVertices) {
        const qsizetype n = std::min(kBlockVertices, count - first);
        fill(first, n, block.data());
        // For a buffer the box is measured in bytes along its first axis, end exclusive; the other
        // two axes must span 0 to 1, as an empty box copies nothing.
        const gpu::Box box{std::uint32_t(quint64(first) * sizeof(Vertex)), 0, 0,
                           std::uint32_t(quint64(first + n) * sizeof(Vertex)), 1, 1};
        // The next pass overwrites the block, so this relies on the bytes having been taken by the
        // time the call returns.
        context.updateSubresource(buffer, &box, block.data());
    }
    // Assigned only after the last block, so the slot never exposes a partly filled buffer.
    slot = buffer;
    return true;
}

template <class Vertex>
bool replaceWithList(const gpu::Device &device, std::span<const Vertex> vertices, gpu::Buffer &slot)
{
    slot.reset();
    if (vertices.empty() || !device)
        return false;
    slot = createVertexBuffer(device, vertices);
    return bool(slot);
}

template <class Vertex>
bool replaceWithList(const gpu::Device &device, const QList<Vertex> &vertices, gpu::Buffer &slot)
{
    return replaceWithList(device, std::span<const Vertex>(vertices.constData(), size_t(vertices.size())), slot);
}

D3D11SceneWidget::ColorVertex coloured(float x, float y, float z, float r, float g, float b)
{
    return {x, y, z, r, g, b, 1.0f};
}

} // namespace

void uploadVertexList(const gpu::Device &device, const SceneColorVertices &vertices, gpu::Buffer &slot, int &count)
{
    // The 32-bit byte limit that a successful upload has met also keeps the vertex count within
    // int.
    count = replaceWithList(device, vertices, slot) ? int(vertices.size()) : 0;
}

void uploadVertexList(const gpu::Device &device, const SceneTexturedVertices &vertices, gpu::Buffer &slot,
                      int &count)
{
    count = replaceWithList(device, vertices, slot) ? int(vertices.size()) : 0;
}

void uploadVertexList(const gpu::Device &device, const QList<TexturedColorVertex> &vertices, gpu::Buffer &slot,
                      int &count)
{
    count = replaceWithList(device, vertices, slot) ? int(vertices.size()) : 0;
}

void uploadVertexList(const gpu::Device &device, std::span<const D3D11SceneWidget::ColorVertex> vertices,
                      gpu::Buffer &slot, int &count)
{
    count = replaceWithList(device, vertices, slot) ? int(vertices.size()) : 0;
}

void uploadVertexBlocks(const gpu::Device &device, qsizetype count,
                        const VertexBlockFill<D3D11SceneWidget::ColorVertex> &fill, gpu::Buffer &slot, int &written)
{
    written = replaceWithBlocks(device, count, fill, slot) ? int(count) : 0;
}

void uploadVertexBlocks(const gpu::Device &device, qsizetype count, const VertexBlockFill<TexturedColorVertex> &fill,
                        gpu::Buffer &slot, int &written)
{
    written = replaceWithBlocks(device, count, fill, slot) ? int(count) : 0;
}

bool tryUploadVertexList(const gpu::Device &device, const SceneColorVertices &vertices, gpu::Buffer &slot)
{
    return replaceWithList(device, vertices, slot);
}

bool tryUploadVertexList(const gpu::Device &device, const SceneTexturedVertices &vertices, gpu::Buffer &slot)
{
    return replaceWithList(device, vertices, slot);
}

// The image is only tested for being null; its pixels are not uploaded here. The slot is replaced
// once the new buffer exists, so without a device or after a failed creation it keeps its earlier
// buffer.
void uploadImageQuad(const gpu::Device &device, const QImage &image, float centerX, float centerY, float halfWidth,
                     float halfHeight, gpu::Buffer &slot)
{
    if (image.isNull() || halfWidth <= 0.0f || halfHeight <= 0.0f) {
        slot.reset();
        return;
    }
    // Four corners in triangle strip order: top left, top right, bottom left, bottom right.
    // Texture v runs from 0 at the top to 1 at the bottom, so the first image row is drawn
    // uppermost.
    const SceneTexturedVertices quad = {
        {centerX - halfWidth, centerY + halfHeight, 0.03f, 0.0f, 0.0f},
        {centerX + halfWidth, centerY + halfHeight, 0.03f, 1.0f, 0.0f},
        {centerX - halfWidth, centerY - halfHeight, 0.03f, 0.0f, 1.0f},
        {centerX + halfWidth, centerY - halfHeight, 0.03f, 1.0f, 1.0f},
    };
    if (gpu::Buffer buffer = device ? createVertexBuffer(device, std::span<const TexturedVertex>(quad.constData(), size_t(quad.size()))) : gpu::Buffer())
        slot = buffer;
}

// The corners must follow the outline in order, because the quad is split along a to c; a crossed
// order would give overlapping triangles.
void GridQuadTarget::appendQuadIfEnabled(const D3D11SceneWidget::ColorVertex &a,
                                         const D3D11SceneWidget::ColorVertex &b,
                                         const D3D11SceneWidget::ColorVertex &c,
                                         const D3D11SceneWidget::ColorVertex &d)
{
    if (!enabled || !triangles)
        return;
    triangles->insert(triangles->end(), {a, b, c, a, c, d});
}

void GridQuadTarget::appendFloorLineQuad(float x1, float z1, float x2, float z2, float r, float g, float b)
{
    const float length = std::hypot(x2 - x1, z2 - z1);
    // Also keeps the divisions below away from zero.
    if (length <= 1e-4f)
        return;
    // The line's direction turned by 90 degrees and scaled to half the width: (0, 0) to (4, 0)
    // with width 0.2 gives (0, 0.1), so the quad spans z from -0.1 to 0.1.
    const float nx = -(z2 - z1) / length * lineWidth / 2.0f;
    const float nz = (x2 - x1) / length * lineWidth / 2.0f;
    const float h = floorHeight;
    // With a positive width this order winds counter-clockwise seen from +y, whichever way the
    // line runs.
    appendQuadIfEnabled(coloured(x1 + nx, h, z1 + nz, r, g, b), coloured(x2 + nx, h, z2 + nz, r, g, b),
                        coloured(x2 - nx, h, z2 - nz, r, g, b), coloured(x1 - nx, h, z1 - nz, r, g, b));
}

void GridQuadTarget::appendVerticalLineQuad(float x1, float y1, float x2, float y2, float r, float g, float b)
{
    const float length = std::hypot(x2 - x1, y2 - y1);
    if (length <= 1e-4f)
        return;
    // The same offset in the plane z = 0: (0, 0) to (0, 3) with width 0.2 gives (-0.1, 0), so the
    // quad spans x from -0.1 to 0.1.
    const float nx = -(y2 - y1) / length * lineWidth / 2.0f;
    const float ny = (x2 - x1) / length * lineWidth / 2.0f;
    appendQuadIfEnabled(coloured(x1 + nx, y1 + ny, 0.0f, r, g, b), coloured(x2 + nx, y2 + ny, 0.0f, r, g, b),
                        coloured(x2 - nx, y2 - ny, 0.0f, r, g, b), coloured(x1 - nx, y1 - ny, 0.0f, r, g, b));
}
