// Flat 2D drawing on the preview's back buffer: widget-pixel geometry as NDC vertices,
// thick lines as triangles, and the draw calls with their reusable buffers.
#include "d3d/D3D11PreviewWidget.h"
#include "guide/DrawingHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Largest vertex counts whose buffer byte size still fits in 32 bits.
constexpr qsizetype kMaxColorVertices = 153391689;
constexpr qsizetype kMaxTexturedVertices = 214748364;

void appendColoredPoints(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices,
                         const std::vector<ColoredPoint> &points)
{
    for (const ColoredPoint &point : points)
        vertices.append(toColorVertex2D(widget, point.position, point.color));
}

} // namespace

bool ensureVertexCapacity(const gpu::Device &device, gpu::Buffer &buffer, int &capacity, qsizetype count,
                          qsizetype limit, std::uint32_t stride, int initialCapacity)
{
    if (buffer && capacity >= count)
        return true;
    qint64 c = std::max<qint64>(capacity, initialCapacity);
    while (c < count)
        c *= 2;
    if (c > limit)
        c = count;
    gpu::Buffer created;
    const gpu::BufferDesc desc{std::uint32_t(c * stride), gpu::Usage::Dynamic, gpu::Bind::VertexBuffer,
                               gpu::CpuAccess::Write};
    if (gpu::failed(device.createBuffer(desc, nullptr, &created)))
        return false;
    buffer = created;
    capacity = int(c);
    return true;
}

void D3D11PreviewWidget::trimVertexBuffers()
{
    // A fine guide pattern grows the buffers to tens of megabytes; once the lists drawn
    // since the last trim need far less, a buffer is dropped and made again at their size.
    // Called after each pattern build and offscreen render, so repeated large ones keep it.
    constexpr qint64 kKeptBytes = qint64(4) * 1024 * 1024;
    const auto trim = [](gpu::Buffer &buffer, int &capacity, qsizetype &peak, qint64 stride) {
        if (buffer && qint64(capacity) * stride > kKeptBytes && peak * 4 < capacity) {
            buffer.reset();
            capacity = 0;
        }
        peak = 0;
    };
    trim(m_colorVertexBuffer, m_colorVertexCapacity, m_colorVertexPeak, sizeof(ColorVertex2D));
    trim(m_texturedVertexBuffer, m_texturedVertexCapacity, m_texturedVertexPeak, sizeof(TexturedVertex));
}

bool writeVertices(gpu::Context &context, const gpu::Buffer &buffer, const void *data, std::size_t bytes)
{
    gpu::MappedSubresource mapped;
    if (gpu::failed(context.map(buffer, gpu::MapType::WriteDiscard, 0, &mapped)) || !mapped.data)
        return false;
    std::memcpy(mapped.data, data, bytes);
    context.unmap(buffer);
    return true;
}

ColorVertex2D toColorVertex2D(const D3D11PreviewWidget &widget, const QPointF &point, const QColor &color)
{
    const QSize size = widget.viewportPixelSize();
    return ColorVertex2D{float(point.x() / size.width() * 2.0 - 1.0), float(1.0 - point.y() / size.height() * 2.0),
                         0.0f, float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF())};
}

TexturedVertex D3D11PreviewWidget::texturedVertex(const QPointF &point, float u, float v) const
{
    const QSize size = viewportPixelSize();
    return TexturedVertex{float(point.x() / size.width() * 2.0 - 1.0), float(1.0 - point.y() / size.height() * 2.0),
                          0.0f, u, v};
}

void appendLineQuadVertices(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices, const QPointF &from,
                            const QPointF &to, const QColor &color, double width)
{
    const QPointF d = to - from;
    if (std::hypot(d.x(), d.y()) <= 0.0001)
        return;
    std::vector<ColoredPoint> points;
    appendLineQuad(points, from, to, color, width);
    appendColoredPoints(widget, vertices, points);
}

void appendArrowHeadVertices(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices, const QPointF &tip,
                             const QPointF &direction, const QColor &color, double length, double halfWidth)
{
    if (std::hypot(direction.x(), direction.y()) <= 0.0001)
        return;
    std::vector<ColoredPoint> points;
    appendArrowHead(points, tip, direction, color, length, halfWidth);
    appendColoredPoints(widget, vertices, points);
}

void D3D11PreviewWidget::drawColorVertices(const QList<ColorVertex2D> &vertices, gpu::PrimitiveTopology topology)
{
    if (!m_device || !m_context || vertices.isEmpty() || vertices.size() > kMaxColorVertices)
        return;
    m_colorVertexPeak = std::max(m_colorVertexPeak, vertices.size());
    if (!ensureVertexCapacity(m_device, m_colorVertexBuffer, m_colorVertexCapacity, vertices.size(),
                              kMaxColorVertices, sizeof(ColorVertex2D)))
        return;
    if (!writeVertices(m_context, m_colorVertexBuffer, vertices.constData(), vertices.size() * sizeof(ColorVertex2D)))
        return;
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    m_context.setInputLayout(m_colorLayout);
    m_context.setVertexBuffer(0, m_colorVertexBuffer, sizeof(ColorVertex2D), 0);
    m_context.setPrimitiveTopology(topology);
    m_context.setVertexShader(m_colorVs);
    m_context.setPixelShader(m_colorPs);
    m_context.draw(std::uint32_t(vertices.size()), 0);
}

void D3D11PreviewWidget::bindOpacityPixelShader(double opacity)
{
    const float o = float(std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0));
    if (o < 0.999f && m_opacityPs && m_opacityConstants) {
        const OpacityConstants constants{o, {0, 0, 0}};
        m_context.updateSubresource(m_opacityConstants, nullptr, &constants);
        m_context.setConstantBuffer(gpu::ShaderStage::Pixel, 0, m_opacityConstants);
        m_context.setPixelShader(m_opacityPs);
    } else {
        m_context.setPixelShader(m_texturePs);
    }
}

void D3D11PreviewWidget::drawTexturedQuad(const gpu::ShaderResourceView &view, const QPointF &topLeft,
                                          const QPointF &topRight, const QPointF &bottomLeft,
                                          const QPointF &bottomRight, double opacity)
{
    if (!m_device || !m_context || !view)
        return;
    const TexturedVertex corners[4] = {texturedVertex(topLeft, 0, 0), texturedVertex(topRight, 1, 0),
                                       texturedVertex(bottomLeft, 0, 1), texturedVertex(bottomRight, 1, 1)};
    if (!m_quadBuffer) {
        const gpu::SubresourceData data{corners, 0, 0};
        gpu::Buffer created;
        if (gpu::failed(m_device.createBuffer(
                gpu::BufferDesc{sizeof(corners), gpu::Usage::Default, gpu::Bind::VertexBuffer, 0}, &data, &created)))
            return;
        m_quadBuffer = created;
    } else {
        m_context.updateSubresource(m_quadBuffer, nullptr, corners);
    }
    bindOpacityPixelShader(opacity);
    m_context.setInputLayout(m_texturedLayout);
    m_context.setVertexBuffer(0, m_quadBuffer, sizeof(TexturedVertex), 0);
    m_context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
    m_context.setVertexShader(m_textureVs);
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, view);
    m_context.setSampler(gpu::ShaderStage::Pixel, 0, m_sampler);
    m_context.draw(4, 0);
}

void D3D11PreviewWidget::drawTexturedVertices(const gpu::ShaderResourceView &view,
                                              const QList<TexturedVertex> &vertices, gpu::PrimitiveTopology topology,
                                              double opacity, const gpu::SamplerState *sampler)
{
    if (!m_device || !m_context || !view || vertices.isEmpty() || vertices.size() > kMaxTexturedVertices)
        return;
    m_texturedVertexPeak = std::max(m_texturedVertexPeak, vertices.size());
    if (!ensureVertexCapacity(m_device, m_texturedVertexBuffer, m_texturedVertexCapacity, vertices.size(),
                              kMaxTexturedVertices, sizeof(TexturedVertex)))
        return;
    if (!writeVertices(m_context, m_texturedVertexBuffer, vertices.constData(),
                       vertices.size() * sizeof(TexturedVertex)))
        return;
    bindOpacityPixelShader(opacity);
    m_context.setInputLayout(m_texturedLayout);
    m_context.setVertexBuffer(0, m_texturedVertexBuffer, sizeof(TexturedVertex), 0);
    m_context.setPrimitiveTopology(topology);
    m_context.setVertexShader(m_textureVs);
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, view);
    m_context.setSampler(gpu::ShaderStage::Pixel, 0, sampler ? *sampler : m_sampler);
    m_context.draw(std::uint32_t(vertices.size()), 0);
}
