// The canvas's GPU life: device, swap chain, the two pipelines, texture uploads and their
// caches, the frame sequence, read-back and release.
#include "canvas/CanvasWidget.h"
#include "d3d/GpuAdapterSelection.h"
#include "guide/DrawingHelpers.h"
#include "platform/gpu/GpuImage.h"

#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Inputs, outputs and the 16-byte block of the canvas's textured and colour pipelines.
const char *kTexturedVertexShader = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec2 vsTexcoord;
void main()
{
    vsTexcoord = texcoord;
    gl_Position = vec4(position, 1.0);
}
)";

const char *kTexturedPixelShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D imageTexture;
layout(std140, row_major, binding = 0) uniform TextureConstants {
    vec4 textureData;
};
layout(location = 0) in vec2 vsTexcoord;
layout(location = 0) out vec4 outColor;
void main()
{
    vec4 sampled = texture(imageTexture, vsTexcoord);
    sampled.a *= textureData.x;
    outColor = sampled;
}
)";

const char *kColorVertexShader = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 vsColor;
void main()
{
    vsColor = color;
    gl_Position = vec4(position, 1.0);
}
)";

const char *kColorPixelShader = R"(#version 450 core
layout(location = 0) in vec4 vsColor;
layout(location = 0) out vec4 outColor;
void main() { outColor = vsColor; }
)";

constexpr int kInitialVertexCapacity = 64;

struct TextureConstants {
    float opacity = 1.0f;
    float padding[3] = {0, 0, 0};
};
static_assert(sizeof(TextureConstants) == 16);

template <class Entry>
void trimLeastRecentlyUsed(QList<Entry> &cache, int entryLimit, qint64 byteLimit)
{
    qint64 total = 0;
    for (const Entry &entry : cache)
        total += entry.byteSize;
    while (!cache.isEmpty() && (cache.size() > entryLimit || total > byteLimit)) {
        qsizetype oldest = 0;
        for (qsizetype i = 1; i < cache.size(); ++i)
            if (quint64(cache[i].lastUse) < quint64(cache[oldest].lastUse))
                oldest = i;
        total -= cache[oldest].byteSize;
        cache.removeAt(oldest);
    }
}

qint64 pixelBytes(const QSize &size)
{
    return qint64(std::max(size.width(), 0)) * qint64(std::max(size.height(), 0)) * 4;
}

} // namespace

gpu::Result CanvasWidget::createDevice(gpu::Device *device, gpu::Context *context)
{
    return createD3D11Device(device, context);
}

QSize CanvasWidget::physicalPixelSize() const
{
    return pixelSize();
}

void CanvasWidget::paintFrame()
{
    if (!m_d3dReady && !m_d3dFailed) {
        m_d3dReady = initDirect3D();
        m_d3dFailed = !m_d3dReady;
    }
    renderD3D(nullptr, true);
}

void CanvasWidget::showEvent(QShowEvent *event)
{
    gpu::ViewWidget::showEvent(event);
    paintFrame();
}

void CanvasWidget::resizeEvent(QResizeEvent *event)
{
    gpu::ViewWidget::resizeEvent(event);
    if (m_d3dReady)
        resizeSwapChain();
}

bool CanvasWidget::initDirect3D()
{
    m_context = gpu::Context();
    m_device.reset();
    gpu::Device device;
    gpu::Context context;
    if (gpu::failed(createDevice(&device, &context)) || !device || !context)
        return false;
    m_device = device;
    m_context = context;
    setDevice(m_device);
    const QSize size = physicalPixelSize();
    m_renderTargetView.reset();
    m_swapChain.reset();
    gpu::SwapChain swapChain;
    if (gpu::failed(createD3D11SwapChain(m_device, this, std::uint32_t(size.width()), std::uint32_t(size.height()),
                                         gpu::Format::RGBA8, &swapChain))
        || !swapChain)
        return false;
    m_swapChain = swapChain;
    return createRenderTargetView() && createD3DPipeline();
}

bool CanvasWidget::createRenderTargetView()
{
    gpu::Texture2D buffer;
    if (!m_swapChain || gpu::failed(m_swapChain.getBuffer(0, &buffer)))
        return false;
    m_renderTargetView.reset();
    gpu::RenderTargetView view;
    if (gpu::failed(m_device.createRenderTargetView(buffer, nullptr, &view)))
        return false;
    m_renderTargetView = view;
    return true;
}

bool CanvasWidget::createD3DPipeline()
{
    const struct {
        gpu::ShaderStage stage;
        const char *source;
        const char *name;
        gpu::Shader *target;
    } programs[] = {
        {gpu::ShaderStage::Vertex, kTexturedVertexShader, "textured vertex", &m_textureVertexShader},
        {gpu::ShaderStage::Pixel, kTexturedPixelShader, "textured pixel", &m_texturePixelShader},
        {gpu::ShaderStage::Vertex, kColorVertexShader, "colour vertex", &m_colorVertexShader},
        {gpu::ShaderStage::Pixel, kColorPixelShader, "colour pixel", &m_colorPixelShader},
    };
    for (const auto &program : programs) {
        gpu::Shader shader;
        QString log;
        if (gpu::failed(m_device.createShader(program.stage, QByteArray(program.source), {}, &shader, &log))) {
            qWarning("Canvas %s shader failed to compile: %s", program.name, qPrintable(log));
            return false;
        }
        *program.target = shader;
    }
    gpu::Buffer constants;
    if (gpu::failed(m_device.createBuffer(
            gpu::BufferDesc{sizeof(TextureConstants), gpu::Usage::Default, gpu::Bind::ConstantBuffer, 0}, nullptr,
            &constants)))
        return false;
    m_textureConstants = constants;

    using gpu::Format;
    const gpu::InputElementDesc textured[] = {{"POSITION", 0, Format::RGB32Float, 0, 0},
                                              {"TEXCOORD", 0, Format::RG32Float, 0, 12}};
    const gpu::InputElementDesc color[] = {{"POSITION", 0, Format::RGB32Float, 0, 0},
                                           {"COLOR", 0, Format::RGBA32Float, 0, 12}};
    gpu::InputLayout texturedLayout, colorLayout;
    if (gpu::failed(m_device.createInputLayout(textured, 2, m_textureVertexShader, &texturedLayout)))
        return false;
    m_textureInputLayout = texturedLayout;
    if (gpu::failed(m_device.createInputLayout(color, 2, m_colorVertexShader, &colorLayout)))
        return false;
    m_colorInputLayout = colorLayout;

    gpu::SamplerState sampler;
    if (gpu::failed(m_device.createSamplerState(gpu::linearClampSamplerDesc(), &sampler)))
        return false;
    m_sampler = sampler;
    gpu::BlendState blend;
    if (gpu::failed(m_device.createBlendState(gpu::straightAlphaBlendDesc(), &blend)))
        return false;
    m_blendState = blend;
    gpu::RasterizerDesc rasterizerDesc;
    rasterizerDesc.cullMode = gpu::CullMode::None;
    gpu::RasterizerState rasterizer;
    if (gpu::failed(m_device.createRasterizerState(rasterizerDesc, &rasterizer)))
        return false;
    m_rasterizerState = rasterizer;
    return true;
}

void CanvasWidget::resizeSwapChain()
{
    if (!m_swapChain)
        return;
    m_renderTargetView.reset();
    if (m_context)
        m_context.setRenderTarget(gpu::RenderTargetView());
    const QSize size = physicalPixelSize();
    if (gpu::succeeded(m_swapChain.resizeBuffers(size.width(), size.height())))
        createRenderTargetView();
}

void CanvasWidget::releaseDirect3D()
{
    for (Object &object : objects)
        object.releaseGpuCache();
    tileTextureCache.clear();
    tileTextureUseCounter = 0;
    imageTextureCache.clear();
    imageTextureUseCounter = 0;
    gridLineVertices.clear();
    gridAxisVertices.clear();
    gridCacheZoom = std::numeric_limits<double>::quiet_NaN();
    gridCachePan = QPointF();
    gridCacheSize = QSize();
    m_renderTargetView.reset();
    if (m_context) {
        m_context.clearState();
        m_context.flush();
    }
    m_swapChain.reset();
    m_sampler.reset();
    m_blendState.reset();
    m_textureConstants.reset();
    m_texturedVertexBuffer.reset();
    m_texturedVertexCapacity = 0;
    m_colorVertexBuffer.reset();
    m_colorVertexCapacity = 0;
    for (gpu::Shader *shader :
         {&m_textureVertexShader, &m_texturePixelShader, &m_colorVertexShader, &m_colorPixelShader})
        shader->reset();
    m_textureInputLayout.reset();
    m_colorInputLayout.reset();
    m_rasterizerState.reset();
    m_context = gpu::Context();
    m_device.reset();
    setDevice(gpu::Device());
    m_d3dReady = false;
}

void CanvasWidget::renderD3D(QImage *capture, bool allowGrid)
{
    if (!m_d3dReady || !m_context || !m_swapChain || !m_renderTargetView)
        return;
    const QColor bg = backgroundColor();
    m_context.setRenderTarget(m_renderTargetView);
    m_context.clearRenderTargetView(m_renderTargetView, {float(bg.redF()), float(bg.greenF()), float(bg.blueF()), 1.0f});
    const QSize pixels = physicalPixelSize();
    gpu::Viewport viewport;
    viewport.width = float(pixels.width());
    viewport.height = float(pixels.height());
    m_context.setViewport(viewport);
    if (m_rasterizerState)
        m_context.setRasterizerState(m_rasterizerState);
    if (m_blendState)
        m_context.setBlendState(m_blendState, {0, 0, 0, 0}, 0xffffffffu);

    if (allowGrid && gridVisible)
        renderD3DGrid();
    renderD3DObjects();
    renderD3DSelection();
    if (!objects.isEmpty()) {
        for (const Object &object : objects)
            if (isDrawable(object))
                renderD3DObjectDimensions(object);
        renderD3DContentBounds();
        renderD3DRatioLabels();
    }
    m_context.setBlendState(gpu::BlendState());
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    if (capture)
        *capture = readBackBuffer();
    m_swapChain.present(0, 0);
    if (framePresentedCallback)
        framePresentedCallback();
}

QImage CanvasWidget::renderFrameImage(bool allowGrid)
{
    if (!m_d3dReady && !m_d3dFailed) {
        m_d3dReady = initDirect3D();
        m_d3dFailed = !m_d3dReady;
    }
    QImage frame;
    renderD3D(&frame, allowGrid);
    return frame;
}

ColorVertex2D CanvasWidget::makeColorVertex(const QPointF &p, const QColor &color) const
{
    const double w = std::max(width(), 1), h = std::max(height(), 1);
    return ColorVertex2D{float(p.x() / w * 2.0 - 1.0), float(1.0 - p.y() / h * 2.0), 0.0f, float(color.redF()),
                         float(color.greenF()), float(color.blueF()), float(color.alphaF())};
}

TexturedVertex2D CanvasWidget::makeTexturedVertex(const QPointF &p, float u, float v) const
{
    const double w = std::max(width(), 1), h = std::max(height(), 1);
    return TexturedVertex2D{float(p.x() / w * 2.0 - 1.0), float(1.0 - p.y() / h * 2.0), 0.0f, u, v};
}

void CanvasWidget::appendLineQuadVertices(std::vector<ColorVertex2D> &out, const QPointF &a, const QPointF &b,
                                          const QColor &color, double width) const
{
    std::vector<ColoredPoint> points;
    appendLineQuad(points, a, b, color, width);
    for (const ColoredPoint &point : points)
        out.push_back(makeColorVertex(point.position, point.color));
}

void CanvasWidget::appendArrowHeadVertices(std::vector<ColorVertex2D> &out, const QPointF &tip,
                                           const QPointF &direction, const QColor &color, double length,
                                           double halfWidth) const
{
    std::vector<ColoredPoint> points;
    appendArrowHead(points, tip, direction, color, length, halfWidth);
    for (const ColoredPoint &point : points)
        out.push_back(makeColorVertex(point.position, point.color));
}

bool CanvasWidget::uploadDynamicVertices(const void *data, std::uint32_t stride, std::uint32_t count,
                                         gpu::Buffer &target, int &capacity)
{
    if (!data || stride == 0 || count == 0 || !m_device || !m_context)
        return false;
    const qsizetype limit = qsizetype(std::numeric_limits<std::uint32_t>::max() / stride);
    if (!ensureVertexCapacity(m_device, target, capacity, count, limit, stride, kInitialVertexCapacity))
        return false;
    return writeVertices(m_context, target, data, std::size_t(stride) * count);
}

void CanvasWidget::drawColorVertices(const std::vector<ColorVertex2D> &vertices, gpu::PrimitiveTopology topology)
{
    if (vertices.empty() || vertices.size() > std::numeric_limits<std::uint32_t>::max() || !m_device || !m_context)
        return;
    if (!uploadDynamicVertices(vertices.data(), sizeof(ColorVertex2D), std::uint32_t(vertices.size()),
                               m_colorVertexBuffer, m_colorVertexCapacity))
        return;
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    m_context.setInputLayout(m_colorInputLayout);
    m_context.setVertexBuffer(0, m_colorVertexBuffer, sizeof(ColorVertex2D), 0);
    m_context.setPrimitiveTopology(topology);
    m_context.setVertexShader(m_colorVertexShader);
    m_context.setPixelShader(m_colorPixelShader);
    m_context.draw(std::uint32_t(vertices.size()), 0);
}

void CanvasWidget::drawTexturedQuad(const gpu::ShaderResourceView &view, const QPointF &topLeft,
                                    const QPointF &topRight, const QPointF &bottomLeft, const QPointF &bottomRight,
                                    double opacity, float uMin, float vMin, float uMax, float vMax)
{
    if (!view || !m_context || !m_device || !m_textureConstants)
        return;
    const TexturedVertex2D quad[4] = {makeTexturedVertex(topLeft, uMin, vMin), makeTexturedVertex(topRight, uMax, vMin),
                                      makeTexturedVertex(bottomLeft, uMin, vMax),
                                      makeTexturedVertex(bottomRight, uMax, vMax)};
    if (!uploadDynamicVertices(quad, sizeof(TexturedVertex2D), 4, m_texturedVertexBuffer, m_texturedVertexCapacity))
        return;
    const TextureConstants constants{float(std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0)), {0, 0, 0}};
    m_context.updateSubresource(m_textureConstants, nullptr, &constants);
    m_context.setInputLayout(m_textureInputLayout);
    m_context.setVertexBuffer(0, m_texturedVertexBuffer, sizeof(TexturedVertex2D), 0);
    m_context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
    m_context.setVertexShader(m_textureVertexShader);
    m_context.setPixelShader(m_texturePixelShader);
    m_context.setConstantBuffer(gpu::ShaderStage::Pixel, 0, m_textureConstants);
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, view);
    m_context.setSampler(gpu::ShaderStage::Pixel, 0, m_sampler);
    m_context.draw(4, 0);
}

void CanvasWidget::drawImageQuad(const QImage &image, const QPointF &topLeft, const QPointF &topRight,
                                 const QPointF &bottomLeft, const QPointF &bottomRight, double opacity)
{
    const gpu::ShaderResourceView view = cachedImageTexture(image);
    if (view)
        drawTexturedQuad(view, topLeft, topRight, bottomLeft, bottomRight, opacity, 0, 0, 1, 1);
}

void CanvasWidget::drawImageCentered(const QImage &image, const QPointF &centre, double rotationDegrees,
                                     double drawScale)
{
    if (image.isNull())
        return;
    const double s = std::max(drawScale, 0.05);
    const double w = image.width() * s, h = image.height() * s;
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(rotationDegrees);
    drawImageQuad(image, t.map(QPointF(-w / 2, -h / 2)), t.map(QPointF(w / 2, -h / 2)), t.map(QPointF(-w / 2, h / 2)),
                  t.map(QPointF(w / 2, h / 2)), 1.0);
}

bool CanvasWidget::createTextureFromImage(const QImage &image, gpu::Texture2D &outTexture,
                                          gpu::ShaderResourceView &outView)
{
    if (!m_device || image.isNull())
        return false;
    const QImage pixels = image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    gpu::Texture2D texture;
    // Sizes above the device's texture limit are refused here and leave the picture undrawn.
    if (gpu::failed(gpu::createTextureFromImage(m_device, pixels, gpu::Bind::ShaderResource, 1, &texture)))
        return false;
    gpu::ShaderResourceViewDesc viewDesc;
    viewDesc.format = gpu::Format::RGBA8;
    viewDesc.mostDetailedMip = 0;
    viewDesc.mipLevels = 1;
    gpu::ShaderResourceView view;
    if (gpu::failed(m_device.createShaderResourceView(texture, &viewDesc, &view)))
        return false;
    outTexture = texture;
    outView = view;
    return true;
}

bool CanvasWidget::openSharedGuideTexture(const QSharedPointer<SharedGuideTexture> &shared, gpu::Texture2D &outTexture,
                                          gpu::ShaderResourceView &outView)
{
    if (!m_device || !shared || !shared->isValid())
        return false;
    gpu::Texture2D texture;
    if (gpu::failed(m_device.openSharedResource(shared->sharedHandle, &texture)) || !texture)
        return false;
    const gpu::Texture2DDesc desc = texture.desc();
    if (desc.width == 0 || desc.height == 0 || desc.format == gpu::Format::Unknown)
        return false;
    gpu::ShaderResourceViewDesc viewDesc;
    viewDesc.format = desc.format;
    viewDesc.mostDetailedMip = 0;
    viewDesc.mipLevels = 1;
    gpu::ShaderResourceView view;
    if (gpu::failed(m_device.createShaderResourceView(texture, &viewDesc, &view)))
        return false;
    outTexture = texture;
    outView = view;
    return true;
}

bool CanvasWidget::ensureObjectTexture(Object &object)
{
    const qint64 k = guideTextureKey(object.guideTexture);
    if (k != 0) {
        if (object.textureView && object.textureSharedHandle == k && object.textureSize == object.guideTexture->size)
            return true;
        gpu::Texture2D texture;
        gpu::ShaderResourceView view;
        if (openSharedGuideTexture(object.guideTexture, texture, view)) {
            object.texture = texture;
            object.textureView = view;
            object.textureSharedHandle = k;
            object.textureImageKey = 0;
            object.textureSize = object.guideTexture->size;
            return true;
        }
    }
    if (object.image.isNull()) {
        object.releaseGpuCache();
        return false;
    }
    const qint64 key = object.image.cacheKey();
    if (object.textureView && object.textureSharedHandle == 0 && object.textureImageKey == key
        && object.textureSize == object.image.size())
        return true;
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
    if (createTextureFromImage(object.image, texture, view)) {
        object.texture = texture;
        object.textureView = view;
        object.textureSharedHandle = 0;
        object.textureImageKey = key;
        object.textureSize = object.image.size();
        return true;
    }
    object.releaseGpuCache();
    return false;
}

gpu::ShaderResourceView CanvasWidget::cachedImageTexture(const QImage &image)
{
    if (!m_device || image.isNull())
        return {};
    ++imageTextureUseCounter;
    const auto find = [&]() -> ImageTextureCacheEntry * {
        for (ImageTextureCacheEntry &entry : imageTextureCache)
            if (entry.cacheKey == image.cacheKey() && entry.size == image.size() && entry.view)
                return &entry;
        return nullptr;
    };
    if (ImageTextureCacheEntry *hit = find()) {
        hit->lastUse = imageTextureUseCounter;
        return hit->view;
    }
    ImageTextureCacheEntry entry;
    if (!createTextureFromImage(image, entry.texture, entry.view))
        return {};
    entry.cacheKey = image.cacheKey();
    entry.size = image.size();
    entry.byteSize = pixelBytes(image.size());
    entry.lastUse = imageTextureUseCounter;
    imageTextureCache.append(entry);
    trimImageTextureCache();
    const ImageTextureCacheEntry *kept = find();
    return kept ? kept->view : gpu::ShaderResourceView();
}

gpu::ShaderResourceView CanvasWidget::cachedImageTileTexture(const QImage &image, const QRect &tile)
{
    if (!m_device || image.isNull() || tile.isEmpty())
        return {};
    const QRect area = tile.intersected(image.rect());
    if (area.isEmpty())
        return {};
    ++tileTextureUseCounter;
    for (TileTextureCacheEntry &entry : tileTextureCache)
        if (entry.cacheKey == image.cacheKey() && entry.imageSize == image.size() && entry.tile == area && entry.view) {
            entry.lastUse = tileTextureUseCounter;
            return entry.view;
        }
    TileTextureCacheEntry entry;
    if (!createTextureFromImage(image.copy(area), entry.texture, entry.view))
        return {};
    entry.cacheKey = image.cacheKey();
    entry.imageSize = image.size();
    entry.tile = area;
    entry.byteSize = pixelBytes(area.size());
    entry.lastUse = tileTextureUseCounter;
    tileTextureCache.append(entry);
    trimTileTextureCache();
    return tileTextureCache.isEmpty() ? gpu::ShaderResourceView() : tileTextureCache.last().view;
}

void CanvasWidget::trimImageTextureCache()
{
    trimLeastRecentlyUsed(imageTextureCache, kImageCacheEntryLimit, kImageCacheByteLimit);
}

void CanvasWidget::trimTileTextureCache()
{
    trimLeastRecentlyUsed(tileTextureCache, kTileCacheEntryLimit, kTileCacheByteLimit);
}

QImage CanvasWidget::readBackBuffer()
{
    if (!m_device || !m_context || !m_swapChain)
        return QImage();
    gpu::Texture2D buffer;
    if (gpu::failed(m_swapChain.getBuffer(0, &buffer)) || !buffer)
        return QImage();
    const gpu::Texture2DDesc desc = buffer.desc();
    if (desc.width <= 0 || desc.height <= 0 || desc.format != gpu::Format::RGBA8)
        return QImage();
    return gpu::readBackImage(m_context, buffer);
}
