#include "calibration/PointViewRenderer.h"

#include "d3d/GpuAdapterSelection.h"
#include "platform/gpu/GpuImage.h"
#include "platform/gpu/GpuViewWidget.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One source, one entry point per stage selected by its define.
const char *kPointViewShaderSource = R"(#version 450 core
#if defined(COLOR_VS) || defined(TEXTURE_VS) || defined(CIRCLE_VS)
layout(std140, row_major, binding = 0) uniform ViewConstants {
    vec2 viewportSize;
    vec2 padding;
};
vec4 screenPosition(vec2 position)
{
    return vec4(position.x / viewportSize.x * 2.0 - 1.0, 1.0 - position.y / viewportSize.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef COLOR_VS
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 outColor;
void main() { outColor = color; gl_Position = screenPosition(position); }
#endif

#ifdef COLOR_PS
layout(location = 0) in vec4 inColor;
layout(location = 0) out vec4 fragment;
void main() { fragment = inColor; }
#endif

#ifdef TEXTURE_VS
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 color;
layout(location = 0) out vec2 outTexcoord;
layout(location = 1) out vec4 outColor;
void main() { outTexcoord = texcoord; outColor = color; gl_Position = screenPosition(position); }
#endif

#ifdef TEXTURE_PS
layout(binding = 0) uniform sampler2D sourceTexture;
layout(location = 0) in vec2 inTexcoord;
layout(location = 1) in vec4 inColor;
layout(location = 0) out vec4 fragment;
void main() { fragment = texture(sourceTexture, inTexcoord) * inColor; }
#endif

#ifdef TEXTURE_NV12_PS
layout(binding = 0) uniform sampler2D sourceTexture;
layout(binding = 1) uniform sampler2D sourceTexturePlane1;
layout(location = 0) in vec2 inTexcoord;
layout(location = 1) in vec4 inColor;
layout(location = 0) out vec4 fragment;
void main()
{
    // Limited-range BT.709.
    float luma = texture(sourceTexture, inTexcoord).r;
    vec2 chroma = texture(sourceTexturePlane1, inTexcoord).rg;
    float y = max(0.0, (luma - 0.0627451) * 1.164383);
    float cb = chroma.r - 0.5;
    float cr = chroma.g - 0.5;
    vec3 rgb = vec3(y + 1.792741 * cr, y - 0.213249 * cb - 0.532909 * cr, y + 2.112402 * cb);
    fragment = vec4(clamp(rgb, 0.0, 1.0) * inColor.rgb, inColor.a);
}
#endif

#ifdef CIRCLE_VS
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 center;
layout(location = 2) in float radius;
layout(location = 3) in float innerRadius;
layout(location = 4) in vec4 color;
layout(location = 0) out vec2 outPixel;
layout(location = 1) flat out vec2 outCenter;
layout(location = 2) flat out float outRadius;
layout(location = 3) flat out float outInner;
layout(location = 4) out vec4 outColor;
void main()
{
    outPixel = position;
    outCenter = center;
    outRadius = radius;
    outInner = innerRadius;
    outColor = color;
    gl_Position = screenPosition(position);
}
#endif

#ifdef CIRCLE_PS
layout(location = 0) in vec2 pixelPosition;
layout(location = 1) flat in vec2 center;
layout(location = 2) flat in float radius;
layout(location = 3) flat in float innerRadius;
layout(location = 4) in vec4 inColor;
layout(location = 0) out vec4 fragment;
void main()
{
    float d = distance(pixelPosition, center);
    float edge = max(fwidth(d), 1.0);
    float outer = clamp((radius - d + edge * 0.5) / edge, 0.0, 1.0);
    float inner = innerRadius > 0.001 ? clamp((d - innerRadius + edge * 0.5) / edge, 0.0, 1.0) : 1.0;
    float alpha = outer * inner;
    if (alpha < 0.001)
        discard;
    fragment = vec4(inColor.rgb, inColor.a * alpha);
}
#endif
)";

std::array<float, 4> rgbaOf(const QColor &color)
{
    return {float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF())};
}

PointViewColorVertex colorVertex(const QPointF &p, const std::array<float, 4> &c)
{
    return {float(p.x()), float(p.y()), c[0], c[1], c[2], c[3]};
}

int roundedInt(double value)
{
    return int(std::lround(value));
}

// A copy with positions scaled from logical to device pixels.
template <class Vertex>
std::vector<Vertex> inDevicePixels(const std::vector<Vertex> &vertices, double ratio)
{
    std::vector<Vertex> scaled = vertices;
    for (Vertex &v : scaled) {
        v.x = float(v.x * ratio);
        v.y = float(v.y * ratio);
    }
    return scaled;
}

bool compile(const gpu::Device &device, gpu::ShaderStage stage, const char *entry, gpu::Shader &shader)
{
    return gpu::succeeded(device.createShader(stage, QByteArray(kPointViewShaderSource),
                                              {gpu::ShaderDefine{QString::fromLatin1(entry), QStringLiteral("1")}},
                                              &shader));
}

} // namespace

PointViewRenderer::~PointViewRenderer()
{
    releaseDeviceObjects();
}

void PointViewRenderer::setSharedDevice(const gpu::Device &device, const gpu::Context &context)
{
    if (device == m_sharedDevice && context.shared() == m_sharedContext.shared())
        return;
    releaseDeviceObjects();
    m_sharedDevice = device;
    m_sharedContext = context;
}

bool PointViewRenderer::ensurePipeline()
{
    if (!m_device || !m_context) {
        if (m_sharedDevice && m_sharedContext) {
            m_device = m_sharedDevice;
            m_context = m_sharedContext;
        } else {
            gpu::Device device;
            gpu::Context context;
            if (gpu::failed(createD3D11Device(&device, &context)) || !device || !context)
                return false;
            m_device = device;
            m_context = context;
        }
    }
    if (m_colorVS && m_colorPS && m_textureVS && m_texturePS && m_textureNv12PS && m_circleVS && m_circlePS &&
        m_colorLayout && m_textureLayout && m_circleLayout && m_constantBuffer && m_sampler && m_blendState &&
        m_rasterizerState)
        return true;

    if (!compile(m_device, gpu::ShaderStage::Vertex, "COLOR_VS", m_colorVS) ||
        !compile(m_device, gpu::ShaderStage::Pixel, "COLOR_PS", m_colorPS) ||
        !compile(m_device, gpu::ShaderStage::Vertex, "TEXTURE_VS", m_textureVS) ||
        !compile(m_device, gpu::ShaderStage::Pixel, "TEXTURE_PS", m_texturePS) ||
        !compile(m_device, gpu::ShaderStage::Pixel, "TEXTURE_NV12_PS", m_textureNv12PS) ||
        !compile(m_device, gpu::ShaderStage::Vertex, "CIRCLE_VS", m_circleVS) ||
        !compile(m_device, gpu::ShaderStage::Pixel, "CIRCLE_PS", m_circlePS))
        return false;

    const gpu::InputElementDesc color[] = {{"POSITION", 0, gpu::Format::RG32Float, 0, 0},
                                           {"COLOR", 0, gpu::Format::RGBA32Float, 0, 8}};
    const gpu::InputElementDesc texture[] = {{"POSITION", 0, gpu::Format::RG32Float, 0, 0},
                                             {"TEXCOORD", 0, gpu::Format::RG32Float, 0, 8},
                                             {"COLOR", 0, gpu::Format::RGBA32Float, 0, 16}};
    const gpu::InputElementDesc circle[] = {{"POSITION", 0, gpu::Format::RG32Float, 0, 0},
                                            {"TEXCOORD", 0, gpu::Format::RG32Float, 0, 8},
                                            {"TEXCOORD", 1, gpu::Format::R32Float, 0, 16},
                                            {"TEXCOORD", 2, gpu::Format::R32Float, 0, 20},
                                            {"COLOR", 0, gpu::Format::RGBA32Float, 0, 24}};
    if (gpu::failed(m_device.createInputLayout(color, 2, m_colorVS, &m_colorLayout)) ||
        gpu::failed(m_device.createInputLayout(texture, 3, m_textureVS, &m_textureLayout)) ||
        gpu::failed(m_device.createInputLayout(circle, 5, m_circleVS, &m_circleLayout)))
        return false;

    gpu::BufferDesc constants;
    constants.byteWidth = 16;
    constants.usage = gpu::Usage::Default;
    constants.bindFlags = gpu::Bind::ConstantBuffer;
    if (gpu::failed(m_device.createBuffer(constants, nullptr, &m_constantBuffer)))
        return false;
    if (gpu::failed(m_device.createSamplerState(gpu::linearClampSamplerDesc(), &m_sampler)))
        return false;
    gpu::BlendDesc blend;
    gpu::RenderTargetBlendDesc &target = blend.renderTarget[0];
    target.blendEnable = true;
    target.srcBlend = gpu::Blend::SrcAlpha;
    target.destBlend = gpu::Blend::InvSrcAlpha;
    target.srcBlendAlpha = gpu::Blend::One;
    target.destBlendAlpha = gpu::Blend::InvSrcAlpha;
    blend.independentBlendEnable = true;
    for (int i = 1; i < gpu::kMaxRenderTargets; ++i)
        blend.renderTarget[size_t(i)].blendEnable = false;
    if (gpu::failed(m_device.createBlendState(blend, &m_blendState)))
        return false;
    gpu::RasterizerDesc rasterizer;
    rasterizer.fillMode = gpu::FillMode::Solid;
    rasterizer.cullMode = gpu::CullMode::None;
    rasterizer.frontCounterClockwise = false;
    rasterizer.depthClipEnable = false;
    rasterizer.scissorEnable = true;
    rasterizer.multisampleEnable = false;
    rasterizer.antialiasedLineEnable = false;
    return gpu::succeeded(m_device.createRasterizerState(rasterizer, &m_rasterizerState));
}

bool PointViewRenderer::ensureSwapChain(gpu::ViewWidget *window, int pixelWidth, int pixelHeight)
{
    if (m_swapChain && m_backBufferView && m_swapChainWidth == pixelWidth && m_swapChainHeight == pixelHeight)
        return true;
    const auto createBackBufferView = [this] {
        gpu::Texture2D buffer;
        if (gpu::failed(m_swapChain.getBuffer(0, &buffer)))
            return false;
        return gpu::succeeded(m_device.createRenderTargetView(buffer, nullptr, &m_backBufferView));
    };
    if (m_swapChain) {
        m_backBufferView.reset();
        if (m_context)
            m_context.setRenderTarget(gpu::RenderTargetView());
        if (gpu::succeeded(m_swapChain.resizeBuffers(pixelWidth, pixelHeight)) && createBackBufferView()) {
            m_swapChainWidth = pixelWidth;
            m_swapChainHeight = pixelHeight;
            return true;
        }
        m_backBufferView.reset();
        m_swapChain.reset();
        m_swapChainWidth = m_swapChainHeight = 0;
    }
    gpu::SwapChain chain;
    if (gpu::failed(createD3D11SwapChain(m_device, window, std::uint32_t(pixelWidth), std::uint32_t(pixelHeight),
                                         gpu::Format::RGBA8, &chain)) ||
        !chain)
        return false;
    m_swapChain = chain;
    if (!createBackBufferView()) {
        m_swapChain.reset();
        return false;
    }
    m_swapChainWidth = pixelWidth;
    m_swapChainHeight = pixelHeight;
    return true;
}

void PointViewRenderer::bindFixedStates()
{
    m_context.setBlendState(m_blendState, {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
    m_context.setRasterizerState(m_rasterizerState);
}

bool PointViewRenderer::beginFrame(gpu::ViewWidget *window, QSize logicalSize, double devicePixelRatio,
                                   const QColor &clear)
{
    if (!window || logicalSize.isEmpty())
        return false;
    const double ratio = std::max(devicePixelRatio, 0.1);
    const int pixelWidth = std::max(1, roundedInt(logicalSize.width() * ratio));
    const int pixelHeight = std::max(1, roundedInt(logicalSize.height() * ratio));
    if (!ensurePipeline() || !ensureSwapChain(window, pixelWidth, pixelHeight))
        return false;
    m_ratio = ratio;
    m_logicalSize = logicalSize;
    m_pixelWidth = pixelWidth;
    m_pixelHeight = pixelHeight;
    m_context.clearRenderTargetView(m_backBufferView, rgbaOf(clear));
    m_context.setRenderTarget(m_backBufferView);
    bindFixedStates();
    m_context.setViewport({0.0f, 0.0f, float(pixelWidth), float(pixelHeight), 0.0f, 1.0f});
    resetClip();
    writeConstants();
    return true;
}

void PointViewRenderer::releaseSwapChain()
{
    if (m_context && m_context.renderTarget(0) == m_backBufferView)
        m_context.setRenderTarget(gpu::RenderTargetView());
    m_backBufferView.reset();
    m_swapChain.reset();
    m_swapChainWidth = m_swapChainHeight = 0;
}

bool PointViewRenderer::present()
{
    return m_swapChain && gpu::succeeded(m_swapChain.present(0, 0));
}

void PointViewRenderer::writeConstants()
{
    if (!m_context || !m_constantBuffer)
        return;
    const float constants[4] = {float(m_pixelWidth), float(m_pixelHeight), 0.0f, 0.0f};
    m_context.updateSubresource(m_constantBuffer, nullptr, constants);
}

void PointViewRenderer::resetClip()
{
    m_clip = QRectF(QPointF(0, 0), QSizeF(m_logicalSize));
    m_clipOn = false;
    applyScissor();
}

void PointViewRenderer::setClip(const QRectF &rect)
{
    m_clip = rect.intersected(QRectF(QPointF(0, 0), QSizeF(m_logicalSize)));
    m_clipOn = true;
    applyScissor();
}

gpu::Rect PointViewRenderer::scissorRect() const
{
    const QRectF target(QPointF(0, 0), QSizeF(m_logicalSize));
    const QRectF clip = (m_clipOn ? m_clip : target).intersected(target);
    gpu::Rect r;
    r.left = std::clamp(int(std::floor(clip.left() * m_ratio)), 0, m_pixelWidth);
    r.top = std::clamp(int(std::floor(clip.top() * m_ratio)), 0, m_pixelHeight);
    r.right = std::min(m_pixelWidth, std::max(int(std::ceil(clip.right() * m_ratio)), r.left));
    r.bottom = std::min(m_pixelHeight, std::max(int(std::ceil(clip.bottom() * m_ratio)), r.top));
    if (clip.isEmpty()) {
        r.right = r.left;
        r.bottom = r.top;
    }
    return r;
}

void PointViewRenderer::applyScissor()
{
    if (!m_context)
        return;
    const gpu::Rect r = scissorRect();
    m_context.setScissorRects(1, &r);
}

bool PointViewRenderer::ensureVertexBuffer(gpu::Buffer &buffer, int &capacity, int needed, int stride)
{
    if (buffer && capacity >= needed)
        return true;
    buffer.reset();
    capacity = 0;
    const int count = std::max(1024, needed);
    gpu::BufferDesc desc;
    desc.byteWidth = std::uint32_t(count) * std::uint32_t(stride);
    desc.usage = gpu::Usage::Dynamic;
    desc.bindFlags = gpu::Bind::VertexBuffer;
    desc.cpuAccessFlags = gpu::CpuAccess::Write;
    if (gpu::failed(m_device.createBuffer(desc, nullptr, &buffer)))
        return false;
    capacity = count;
    return true;
}

bool PointViewRenderer::uploadVertices(gpu::Buffer &buffer, int &capacity, const void *data, int count, int stride)
{
    if (!m_device || !m_context || !ensureVertexBuffer(buffer, capacity, count, stride))
        return false;
    gpu::MappedSubresource mapped;
    if (gpu::failed(m_context.map(buffer, gpu::MapType::WriteDiscard, 0, &mapped)) || !mapped.data)
        return false;
    std::memcpy(mapped.data, data, size_t(count) * size_t(stride));
    m_context.unmap(buffer);
    return true;
}

void PointViewRenderer::bindCommon(const gpu::InputLayout &layout, const gpu::Buffer &buffer, std::uint32_t stride,
                                   gpu::PrimitiveTopology topology, const gpu::Shader &vertexShader,
                                   const gpu::Shader &pixelShader)
{
    m_context.setInputLayout(layout);
    m_context.setVertexBuffer(0, buffer, stride, 0);
    m_context.setPrimitiveTopology(topology);
    m_context.setVertexShader(vertexShader);
    m_context.setConstantBuffer(gpu::ShaderStage::Vertex, 0, m_constantBuffer);
    m_context.setPixelShader(pixelShader);
    applyScissor();
}

void PointViewRenderer::drawColorVertices(const std::vector<PointViewColorVertex> &vertices,
                                          gpu::PrimitiveTopology topology)
{
    if (vertices.empty() || !m_context)
        return;
    const std::vector<PointViewColorVertex> scaled = inDevicePixels(vertices, m_ratio);
    if (!uploadVertices(m_colorVertices, m_colorCapacity, scaled.data(), int(scaled.size()), int(sizeof(PointViewColorVertex))))
        return;
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    bindCommon(m_colorLayout, m_colorVertices, sizeof(PointViewColorVertex), topology, m_colorVS, m_colorPS);
    m_context.draw(std::uint32_t(scaled.size()), 0);
}

void PointViewRenderer::drawLines(const std::vector<std::pair<QPointF, QPointF>> &segments, const QColor &color)
{
    const std::array<float, 4> c = rgbaOf(color);
    std::vector<PointViewColorVertex> vertices;
    vertices.reserve(segments.size() * 2);
    for (const auto &segment : segments) {
        vertices.push_back(colorVertex(segment.first, c));
        vertices.push_back(colorVertex(segment.second, c));
    }
    drawColorVertices(vertices, gpu::PrimitiveTopology::LineList);
}

namespace {

void appendRectangle(std::vector<PointViewColorVertex> &out, const QRectF &r, const std::array<float, 4> &c)
{
    const QPointF tl = r.topLeft(), tr = r.topRight(), br = r.bottomRight(), bl = r.bottomLeft();
    for (const QPointF &p : {tl, tr, br, tl, br, bl})
        out.push_back(colorVertex(p, c));
}

} // namespace

void PointViewRenderer::drawSquares(const std::vector<QPointF> &points, const QColor &color, double size)
{
    const std::array<float, 4> c = rgbaOf(color);
    const double a = std::max(size, 1.0);
    std::vector<PointViewColorVertex> vertices;
    vertices.reserve(points.size() * 6);
    for (const QPointF &p : points)
        appendRectangle(vertices, QRectF(p.x() - a / 2.0, p.y() - a / 2.0, a, a), c);
    drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
}

void PointViewRenderer::fillRect(const QRectF &rect, const QColor &color)
{
    const QRectF r = rect.intersected(QRectF(QPointF(0, 0), QSizeF(m_logicalSize)));
    if (r.isEmpty())
        return;
    std::vector<PointViewColorVertex> vertices;
    appendRectangle(vertices, r, rgbaOf(color));
    drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
}

void PointViewRenderer::strokeRect(const QRectF &rect, const QColor &color)
{
    const QPointF tl = rect.topLeft(), tr = rect.topRight(), br = rect.bottomRight(), bl = rect.bottomLeft();
    drawLines({{tl, tr}, {tr, br}, {br, bl}, {bl, tl}}, color);
}

void PointViewRenderer::drawCircles(const std::vector<CircleMark> &circles)
{
    if (!m_context)
        return;
    std::vector<PointViewCircleVertex> vertices;
    vertices.reserve(circles.size() * 6);
    for (const CircleMark &circle : circles) {
        if (!(circle.radius > 0.0))
            continue;
        const float r = float(std::max(circle.radius, 0.5) * m_ratio);
        const float inner =
            float(std::clamp(circle.innerRadius, 0.0, std::max(circle.radius - 0.5, 0.0)) * m_ratio);
        const float cx = float(circle.center.x() * m_ratio), cy = float(circle.center.y() * m_ratio);
        const std::array<float, 4> c = rgbaOf(circle.color);
        const float corners[6][2] = {{cx - r, cy - r}, {cx + r, cy - r}, {cx + r, cy + r},
                                     {cx - r, cy - r}, {cx + r, cy + r}, {cx - r, cy + r}};
        for (const auto &corner : corners)
            vertices.push_back({corner[0], corner[1], cx, cy, r, inner, c[0], c[1], c[2], c[3]});
    }
    if (vertices.empty())
        return;
    if (!uploadVertices(m_circleVertices, m_circleCapacity, vertices.data(), int(vertices.size()),
                        int(sizeof(PointViewCircleVertex))))
        return;
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    bindCommon(m_circleLayout, m_circleVertices, sizeof(PointViewCircleVertex), gpu::PrimitiveTopology::TriangleList,
               m_circleVS, m_circlePS);
    m_context.draw(std::uint32_t(vertices.size()), 0);
}

void PointViewRenderer::drawTexturedVertices(const std::vector<PointViewTextureVertex> &vertices,
                                             const gpu::ShaderResourceView &view,
                                             const gpu::ShaderResourceView &chromaView)
{
    if (vertices.empty() || !view || !m_context || (chromaView && !m_textureNv12PS))
        return;
    const std::vector<PointViewTextureVertex> scaled = inDevicePixels(vertices, m_ratio);
    if (!uploadVertices(m_textureVertices, m_textureCapacity, scaled.data(), int(scaled.size()), int(sizeof(PointViewTextureVertex))))
        return;
    bindCommon(m_textureLayout, m_textureVertices, sizeof(PointViewTextureVertex), gpu::PrimitiveTopology::TriangleList,
               m_textureVS, chromaView ? m_textureNv12PS : m_texturePS);
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, view);
    m_context.setSampler(gpu::ShaderStage::Pixel, 0, m_sampler);
    if (chromaView) {
        m_context.setShaderResource(gpu::ShaderStage::Pixel, 1, chromaView);
        // Each texture slot samples through the sampler of the same slot here.
        m_context.setSampler(gpu::ShaderStage::Pixel, 1, m_sampler);
    }
    m_context.draw(std::uint32_t(scaled.size()), 0);
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    if (chromaView)
        m_context.setShaderResource(gpu::ShaderStage::Pixel, 1, gpu::ShaderResourceView());
}

void PointViewRenderer::drawTexture(const QRectF &rect, const gpu::ShaderResourceView &view, const QColor &tint)
{
    if (rect.isEmpty() || !view)
        return;
    const std::array<float, 4> c = rgbaOf(tint);
    const auto vertex = [&](const QPointF &p, float u, float v) {
        return PointViewTextureVertex{float(p.x()), float(p.y()), u, v, c[0], c[1], c[2], c[3]};
    };
    drawTexturedVertices({vertex(rect.topLeft(), 0, 0), vertex(rect.topRight(), 1, 0),
                          vertex(rect.bottomRight(), 1, 1), vertex(rect.topLeft(), 0, 0),
                          vertex(rect.bottomRight(), 1, 1), vertex(rect.bottomLeft(), 0, 1)},
                         view, gpu::ShaderResourceView());
}

void PointViewRenderer::drawTriangleList(const std::vector<TexturedTriangle> &triangles,
                                         const gpu::ShaderResourceView &view,
                                         const gpu::ShaderResourceView &chromaView)
{
    std::vector<PointViewTextureVertex> vertices;
    vertices.reserve(triangles.size() * 3);
    for (const TexturedTriangle &t : triangles) {
        if (t.color.alpha() <= 0)
            continue;
        const std::array<float, 4> c = rgbaOf(t.color);
        for (int i = 0; i < 3; ++i)
            vertices.push_back({float(t.positions[i].x()), float(t.positions[i].y()), float(t.texCoords[i].x()),
                                float(t.texCoords[i].y()), c[0], c[1], c[2], c[3]});
    }
    drawTexturedVertices(vertices, view, chromaView);
}

void PointViewRenderer::drawImageTriangles(const std::vector<TexturedTriangle> &triangles, const QImage &image,
                                           int key)
{
    if (triangles.empty() || image.isNull())
        return;
    if (key != m_surfaceKey || image.size() != m_surfaceSlot.size || !m_surfaceSlot.view) {
        if (!uploadImage(image, m_surfaceSlot))
            return;
        m_surfaceKey = key;
    }
    drawTriangleList(triangles, m_surfaceSlot.view, gpu::ShaderResourceView());
}

void PointViewRenderer::drawViewTriangles(const std::vector<TexturedTriangle> &triangles,
                                          const gpu::ShaderResourceView &view,
                                          const gpu::ShaderResourceView &chromaView)
{
    if (!view)
        return;
    drawTriangleList(triangles, view, chromaView);
}

void PointViewRenderer::drawFlatTriangles(const std::vector<FlatTriangle> &triangles)
{
    std::vector<PointViewColorVertex> vertices;
    vertices.reserve(triangles.size() * 3);
    for (const FlatTriangle &t : triangles) {
        if (t.color.alpha() <= 0)
            continue;
        const std::array<float, 4> c = rgbaOf(t.color);
        for (const QPointF &p : t.positions)
            vertices.push_back(colorVertex(p, c));
    }
    drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
}

bool PointViewRenderer::uploadImage(const QImage &image, TextureSlot &slot)
{
    if (image.isNull() || !m_device)
        return false;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    gpu::Texture2D texture;
    if (gpu::failed(gpu::createTextureFromImage(m_device, rgba, gpu::Bind::ShaderResource, 1, &texture)))
        return false;
    gpu::ShaderResourceViewDesc viewDesc;
    viewDesc.format = gpu::Format::RGBA8;
    viewDesc.mostDetailedMip = 0;
    viewDesc.mipLevels = 1;
    gpu::ShaderResourceView view;
    if (gpu::failed(m_device.createShaderResourceView(texture, &viewDesc, &view)))
        return false;
    slot.texture = texture;
    slot.view = view;
    slot.size = rgba.size();
    return true;
}

void PointViewRenderer::drawReferenceImage(const QRectF &rect, const QImage &image, int revision)
{
    if (image.isNull())
        return;
    if (revision != m_imageKey || image.size() != m_imageSlot.size || !m_imageSlot.view) {
        if (!uploadImage(image, m_imageSlot))
            return;
        m_imageKey = revision;
    }
    drawTexture(rect, m_imageSlot.view, Qt::white);
}

void PointViewRenderer::drawText(const QRectF &rect, int alignment, const QString &text, const QColor &color,
                                 const QFont &font)
{
    if (rect.isEmpty() || text.isEmpty())
        return;
    const int w = std::max(1, int(std::ceil(rect.width() * m_ratio)));
    const int h = std::max(1, int(std::ceil(rect.height() * m_ratio)));
    const QString key = QStringLiteral("%1|%2|%3|%4|%5x%6|%7")
                            .arg(text, QString::number(color.rgba(), 16), QString::number(alignment), font.toString())
                            .arg(w)
                            .arg(h)
                            .arg(roundedInt(m_ratio * 100.0));
    auto found = m_labelCache.constFind(key);
    if (found == m_labelCache.constEnd()) {
        QImage image(w, h, QImage::Format_RGBA8888);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(m_ratio);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(QRectF(QPointF(0, 0), rect.size()), alignment, text);
        }
        ++m_labelRasterizations;
        TextureSlot slot;
        if (!uploadImage(image, slot))
            return;
        // Residual labels change during every drag: keep the cache bounded.
        if (m_labelCache.size() >= kMaxLabelCacheEntries)
            m_labelCache.clear();
        found = m_labelCache.insert(key, slot);
    }
    drawTexture(rect, found->view, Qt::white);
}

bool PointViewRenderer::ensureOffscreenTarget(QSize size)
{
    if (m_offscreenTexture && m_offscreenTarget && m_offscreenView && m_offscreenSize == size)
        return true;
    m_offscreenView.reset();
    m_offscreenTarget.reset();
    m_offscreenTexture.reset();
    m_offscreenSize = QSize();
    gpu::Texture2DDesc desc;
    desc.width = size.width();
    desc.height = size.height();
    desc.format = gpu::Format::RGBA8;
    desc.usage = gpu::Usage::Default;
    desc.bindFlags = gpu::Bind::RenderTarget | gpu::Bind::ShaderResource;
    gpu::Texture2D texture;
    gpu::RenderTargetView target;
    gpu::ShaderResourceView view;
    if (gpu::failed(m_device.createTexture2D(desc, nullptr, &texture)) ||
        gpu::failed(m_device.createRenderTargetView(texture, nullptr, &target)) ||
        gpu::failed(m_device.createShaderResourceView(texture, nullptr, &view)))
        return false;
    m_offscreenTexture = texture;
    m_offscreenTarget = target;
    m_offscreenView = view;
    m_offscreenSize = size;
    return true;
}

bool PointViewRenderer::beginOffscreen(QSize size, const QColor &clear)
{
    if (m_saved.active || !ensurePipeline())
        return false;
    const QSize clamped(std::clamp(size.width(), 1, 16384), std::clamp(size.height(), 1, 16384));
    if (!ensureOffscreenTarget(clamped))
        return false;
    m_saved.logicalSize = m_logicalSize;
    m_saved.pixelWidth = m_pixelWidth;
    m_saved.pixelHeight = m_pixelHeight;
    m_saved.ratio = m_ratio;
    m_saved.clip = m_clip;
    m_saved.clipOn = m_clipOn;
    m_saved.target = m_context.renderTarget(0);
    m_saved.viewportCount = m_context.viewports(gpu::kMaxViewports, m_saved.viewports.data());
    m_saved.blend = m_context.blendState(&m_saved.blendFactor, &m_saved.sampleMask);
    m_saved.rasterizer = m_context.rasterizerState();
    m_saved.active = true;

    m_context.setRenderTarget(m_offscreenTarget);
    m_context.clearRenderTargetView(m_offscreenTarget, rgbaOf(clear));
    // Outside a frame the shared context holds whatever states its last user bound.
    bindFixedStates();
    m_logicalSize = clamped;
    m_pixelWidth = clamped.width();
    m_pixelHeight = clamped.height();
    m_ratio = 1.0;
    m_context.setViewport({0.0f, 0.0f, float(clamped.width()), float(clamped.height()), 0.0f, 1.0f});
    writeConstants();
    resetClip();
    return true;
}

void PointViewRenderer::endOffscreen()
{
    if (!m_saved.active)
        return;
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    m_context.setRenderTarget(m_saved.target);
    if (m_saved.viewportCount > 0)
        m_context.setViewports(m_saved.viewportCount, m_saved.viewports.data());
    m_context.setBlendState(m_saved.blend, m_saved.blendFactor, m_saved.sampleMask);
    m_context.setRasterizerState(m_saved.rasterizer);
    m_logicalSize = m_saved.logicalSize;
    m_pixelWidth = m_saved.pixelWidth;
    m_pixelHeight = m_saved.pixelHeight;
    m_ratio = m_saved.ratio;
    m_clip = m_saved.clip;
    m_clipOn = m_saved.clipOn;
    writeConstants();
    applyScissor();
    m_saved = SavedState();
}

void PointViewRenderer::releaseDeviceObjects()
{
    m_labelCache.clear();
    m_imageSlot = TextureSlot();
    m_surfaceSlot = TextureSlot();
    m_imageKey = m_surfaceKey = -1;
    m_offscreenView.reset();
    m_offscreenTarget.reset();
    m_offscreenTexture.reset();
    m_offscreenSize = QSize();
    m_colorVertices.reset();
    m_textureVertices.reset();
    m_circleVertices.reset();
    m_colorCapacity = m_textureCapacity = m_circleCapacity = 0;
    m_constantBuffer.reset();
    m_colorVS.reset();
    m_colorPS.reset();
    m_textureVS.reset();
    m_texturePS.reset();
    m_textureNv12PS.reset();
    m_circleVS.reset();
    m_circlePS.reset();
    m_colorLayout.reset();
    m_textureLayout.reset();
    m_circleLayout.reset();
    m_sampler.reset();
    m_blendState.reset();
    m_rasterizerState.reset();
    m_backBufferView.reset();
    m_swapChain.reset();
    m_swapChainWidth = m_swapChainHeight = 0;
    m_saved = SavedState();
    m_context = gpu::Context();
    m_device.reset();
    m_sharedContext = gpu::Context();
    m_sharedDevice.reset();
}
