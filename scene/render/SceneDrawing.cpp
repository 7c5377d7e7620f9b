// The draws every scene pass shares: the per-draw constants, the growing dynamic vertex
// buffer, coloured vertex lists (or the export's line sink), the quad buffer, the device
// bodies and the FPS line.
#include "scene/render/SceneDrawing.h"

#include "d3d/GlyphAtlasText.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"

#include <QList>
#include <QSize>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <span>

namespace {

// Carries vertex lists from the CPU to the GPU through one reusable dynamic buffer. The device
// bodies go through drawColorVertices, which either passes lines to exportLineSink or uploads the
// vertices and has drawObjectColorBuffer draw them. Each upload discards what the buffer held, so
// a draw has to be issued before the next upload. Quads use a separate buffer of four vertices,
// and the status line is drawn by the text overlay instead.
constexpr std::uint32_t kColorVertexStride = sizeof(D3D11SceneWidget::ColorVertex);
constexpr std::uint32_t kTexturedVertexStride = sizeof(TexturedVertex);
constexpr int kMinimumDynamicVertices = 64;

D3D11SceneWidget::ColorVertex colorVertex(const D3D11SceneWidget::Vector3 &p, float r, float g, float b)
{
    return D3D11SceneWidget::ColorVertex{p.x, p.y, p.z, r, g, b, 0.5f};
}

// Doubling from at least 64 until n fits; n itself where doubling would overflow.
int grownCapacity(int capacity, int n)
{
    // The floor also lifts a capacity of 0, which doubling alone would never grow. With capacity 0
    // and n = 200 the steps are 64, 128, 256.
    capacity = std::max(capacity, kMinimumDynamicVertices);
    while (capacity < n) {
        // Compared with half the maximum because the doubling itself would overflow a signed int,
        // which is undefined.
        if (capacity > std::numeric_limits<int>::max() / 2)
            return n;
        capacity *= 2;
    }
    return capacity;
}

std::span<const D3D11SceneWidget::ColorVertex> asSpan(const QList<D3D11SceneWidget::ColorVertex> &vertices)
{
    // Borrows the list's storage without copying, so the list must outlive the span.
    return {vertices.constData(), size_t(vertices.size())};
}

} // namespace

void appendColorTriangle(std::vector<D3D11SceneWidget::ColorVertex> &vertices, const D3D11SceneWidget::Vector3 &a,
                         const D3D11SceneWidget::Vector3 &b, const D3D11SceneWidget::Vector3 &c, float r, float g,
                         float blue)
{
    // The corners keep their order, so the caller decides the winding. The last colour channel is
    // called blue because b is a corner.
    vertices.push_back(colorVertex(a, r, g, blue));
    vertices.push_back(colorVertex(b, r, g, blue));
    vertices.push_back(colorVertex(c, r, g, blue));
}

void appendColorQuad(std::vector<D3D11SceneWidget::ColorVertex> &vertices, const D3D11SceneWidget::Vector3 &a,
                     const D3D11SceneWidget::Vector3 &b, const D3D11SceneWidget::Vector3 &c,
                     const D3D11SceneWidget::Vector3 &d, float r, float g, float blue)
{
    // Split along the diagonal from a to c, which gives six vertices with the same winding in both
    // halves. The corners must therefore be passed in order around the quad.
    appendColorTriangle(vertices, a, b, c, r, g, blue);
    appendColorTriangle(vertices, a, c, d, r, g, blue);
}

void D3D11SceneWidget::updateSceneConstants(const float mvp[16], float opacity, float lineWidth)
{
    if (!d3dContext || !sceneConstantBuffer)
        return;
    SceneConstants constants;
    std::memcpy(constants.mvp, mvp, sizeof(constants.mvp));
    // The size being rendered, not always the window's: a fixed render size takes its place while
    // active.
    const QSize size = renderTargetSize();
    constants.opacityData[0] = std::clamp(opacity, 0.0f, 1.0f);
    constants.opacityData[1] = float(size.width());
    constants.opacityData[2] = float(size.height());
    // Widths outside 1 to 32 are pulled to the nearer end: 0.2 becomes 1 and 50 becomes 32.
    constants.opacityData[3] = std::clamp(lineWidth, 1.0f, 32.0f);
    d3dContext.updateSubresource(sceneConstantBuffer, nullptr, &constants);
}

bool D3D11SceneWidget::uploadDynamicColorVertices(std::span<const ColorVertex> vertices)
{
    // The division keeps the byte count within 32 bits without overflowing itself, and keeps the
    // cast to int below in range.
    if (vertices.empty() || !d3dDevice || !d3dContext
        || vertices.size() > std::numeric_limits<std::uint32_t>::max() / kColorVertexStride)
        return false;
    const int n = int(vertices.size());
    if (!dynamicColorVertexBuffer || dynamicColorVertexCapacity < n) {
        const int capacity = grownCapacity(dynamicColorVertexCapacity, n);
        gpu::Buffer buffer;
        const gpu::BufferDesc desc{std::uint32_t(capacity) * kColorVertexStride, gpu::Usage::Dynamic,
                                   gpu::Bind::VertexBuffer, gpu::CpuAccess::Write};
        // The width in desc is a 32-bit product and may have wrapped, since doubling can pass the
        // limit even when n does not. This 64-bit check comes first, so createBuffer never sees a
        // wrapped width.
        if (std::uint64_t(capacity) * kColorVertexStride > std::numeric_limits<std::uint32_t>::max()
            || gpu::failed(d3dDevice.createBuffer(desc, nullptr, &buffer)))
            return false;
        // Buffer and capacity change together and only after success, so a failed growth keeps the
        // old pair usable.
        dynamicColorVertexBuffer = buffer;
        dynamicColorVertexCapacity = capacity;
    }
    gpu::MappedSubresource mapped;
    // Discarding hands back fresh memory, so draws already queued keep reading their own vertices.
    // The new contents are undefined beyond what is copied below, so a draw must use no more than
    // the uploaded count.
    if (gpu::failed(d3dContext.map(dynamicColorVertexBuffer, gpu::MapType::WriteDiscard, 0, &mapped)) || !mapped.data)
        return false;
    std::memcpy(mapped.data, vertices.data(), vertices.size_bytes());
    d3dContext.unmap(dynamicColorVertexBuffer);
    return true;
}

bool D3D11SceneWidget::uploadDynamicQuad(const TexturedVertex *vertices, unsigned count)
{
    if (!vertices || count == 0 || !d3dDevice || !d3dContext)
        return false;
    // Created once and never grown: it has room for four vertices.
    if (!dynamicQuadBuffer) {
        gpu::Buffer buffer;
        const gpu::BufferDesc desc{4 * kTexturedVertexStride, gpu::Usage::Dynamic, gpu::Bind::VertexBuffer,
                                   gpu::CpuAccess::Write};
        if (gpu::failed(d3dDevice.createBuffer(desc, nullptr, &buffer)))
            return false;
        dynamicQuadBuffer = buffer;
    }
    gpu::MappedSubresource mapped;
    if (gpu::failed(d3dContext.map(dynamicQuadBuffer, gpu::MapType::WriteDiscard, 0, &mapped)) || !mapped.data)
        return false;
    // A count of 3 copies three vertices, a count of 6 only the first four.
    std::memcpy(mapped.data, vertices, std::min(count, 4u) * kTexturedVertexStride);
    d3dContext.unmap(dynamicQuadBuffer);
    return true;
}

void D3D11SceneWidget::drawColorVertices(std::span<const ColorVertex> vertices, gpu::PrimitiveTopology topology,
                                         const float mvp[16], float opacity)
{
    // Checked before the device, so collecting lines needs no GPU. The sink receives a copy of the
    // vertices and the opacity but not the matrix, so the points arrive in the caller's own frame.
    if (exportLineSink) {
        // The export keeps the lines as they are; it has no use for filled triangles.
        if (topology == gpu::PrimitiveTopology::LineList)
            exportLineSink(std::vector<ColorVertex>(vertices.begin(), vertices.end()), opacity);
        return;
    }
    if (vertices.empty() || !d3dDevice || !d3dContext || !colorInputLayout || !colorVertexShader || !colorPixelShader)
        return;
    if (!uploadDynamicColorVertices(vertices))
        return;
    // The upload starts at the front of the buffer, whose capacity may be larger, so the list's
    // own size is passed as the count.
    drawObjectColorBuffer(dynamicColorVertexBuffer, int(vertices.size()), topology, false, 1.0f, mvp, opacity);
}

void D3D11SceneWidget::drawProjectorBody(const GuideObject &object, const float mvp[16])
{
    if (!object.showShading)
        return;
    const QList<ColorVertex> vertices = projectorModelVertices(object);
    // A square resolution counts as landscape and is not turned. drawnLocalBounds makes the same
    // test, so its box fits only while both agree.
    if (object.resolutionWidth < object.resolutionHeight) {
        // A portrait projector stands on its side: (x, y, z) is drawn at (y, -x, z).
        Matrix4x4 given;
        std::memcpy(given.m, mvp, sizeof(given.m));
        // Vectors are rows, so the left matrix acts first: the body turns in its own frame and
        // then goes through the given transform. The point (1, 0, 0) turns to (0, -1, 0).
        const Matrix4x4 turned = multiplyMatrices(rotationMatrixZ(-std::numbers::pi_v<float> / 2.0f), given);
        drawColorVertices(asSpan(vertices), gpu::PrimitiveTopology::TriangleList, &turned.m[0][0], object.objectOpacity);
        return;
    }
    drawColorVertices(asSpan(vertices), gpu::PrimitiveTopology::TriangleList, mvp, object.objectOpacity);
}

void D3D11SceneWidget::drawCameraBody(const GuideObject &object, const float mvp[16])
{
    // The temporary list lives until the end of this statement, and drawColorVertices has copied
    // the vertices by then, so the borrowed span stays valid.
    if (object.showShading)
        drawColorVertices(asSpan(cameraModelVertices(object)), gpu::PrimitiveTopology::TriangleList, mvp, object.objectOpacity);
}

void D3D11SceneWidget::drawPersonBody(const GuideObject &object, const float mvp[16])
{
    if (object.showShading)
        drawColorVertices(asSpan(personModelVertices(object)), gpu::PrimitiveTopology::TriangleList, mvp, object.objectOpacity);
}

void D3D11SceneWidget::drawStatusLine()
{
    if (!d3dDevice || !d3dContext)
        return;
    const double scale = std::max(devicePixelRatioF(), 0.25);
    // Physical pixels, rounded: 801 units at scale 1.25 give 1001. At least one pixel remains for
    // a widget of no size.
    const QSize pixels(std::max(1, int(std::lround(width() * scale))), std::max(1, int(std::lround(height() * scale))));
    // Made on first use and kept for later frames; if creation yields nothing, the next call tries
    // again.
    if (!textOverlay)
        textOverlay = createD3D11TextOverlay();
    if (!textOverlay)
        return;
    // The rate is held in tenths, so 598 is shown as 59.8. The label is laid out in the widget's
    // logical size, and the scale passed below relates that to pixels.
    const OverlayTextLabel label = fpsStatusLabel(QSizeF(size()), displayedFpsTenths / 10.0, QString());
    drawD3D11TextLabels(textOverlay.get(), d3dDevice, d3dContext, pixels, scale, {label}, false);
}
