// The preview's GPU life: device, swap chain, pipeline, release, uploads and read-back.
#include "d3d/D3D11PreviewWidget.h"
#include "d3d/GpuAdapterSelection.h"

#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxTextureSide = 16384;
constexpr int kSingleLevelLimit = 512;

const char *kTextureVs = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec2 uv;
void main() { uv = texcoord; gl_Position = vec4(position, 1.0); }
)";

const char *kTexturePs = R"(#version 450 core
layout(binding = 0) uniform sampler2D previewTexture;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main() { color = texture(previewTexture, uv); }
)";

const char *kOpacityPs = R"(#version 450 core
layout(binding = 0) uniform sampler2D previewTexture;
layout(std140, row_major, binding = 0) uniform OpacityConstants {
    float opacity;
    float padding0;
    float padding1;
    float padding2;
};
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main()
{
    vec4 c = texture(previewTexture, uv);
    c.a *= clamp(opacity, 0.0, 1.0);
    color = c;
}
)";

const char *kColorVs = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 vertexColor;
void main() { vertexColor = color; gl_Position = vec4(position, 1.0); }
)";

const char *kColorPs = R"(#version 450 core
layout(location = 0) in vec4 vertexColor;
layout(location = 0) out vec4 color;
void main() { color = vertexColor; }
)";

// Shared by the world-line and point-sprite programs.
#define LIDAR_VIEW_BLOCK                                                                   \
    "layout(std140, row_major, binding = 0) uniform LidarViewConstants {\n"                \
    "    vec2 cameraCenter;\n"                                                             \
    "    float pixelsPerMeter;\n"                                                          \
    "    float viewportWidth;\n"                                                           \
    "    float viewportHeight;\n"                                                          \
    "    float padding0;\n"                                                                \
    "    float padding1;\n"                                                                \
    "    float padding2;\n"                                                                \
    "};\n"                                                                                 \
    "vec2 worldToScreen(vec2 p) {\n"                                                       \
    "    return vec2(viewportWidth * 0.5 + (p.x - cameraCenter.x) * pixelsPerMeter,\n"     \
    "                viewportHeight * 0.5 - (p.y - cameraCenter.y) * pixelsPerMeter);\n"   \
    "}\n"                                                                                  \
    "vec2 screenToClip(vec2 s) {\n"                                                        \
    "    return vec2(s.x / viewportWidth * 2.0 - 1.0, 1.0 - s.y / viewportHeight * 2.0);\n" \
    "}\n"

const char *kWorldLineVs = "#version 450 core\n" LIDAR_VIEW_BLOCK R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 vertexColor;
void main()
{
    vertexColor = color;
    gl_Position = vec4(screenToClip(worldToScreen(position.xy)), position.z, 1.0);
}
)";

const char *kPointSpriteVs = "#version 450 core\n" LIDAR_VIEW_BLOCK R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 corner;
layout(location = 3) in float size;
layout(location = 0) out vec4 vertexColor;
layout(location = 1) out vec2 uv;
void main()
{
    vertexColor = color;
    uv = corner;
    vec2 screen = worldToScreen(position.xy) + (corner * 2.0 - 1.0) * size * 0.5;
    gl_Position = vec4(screenToClip(screen), position.z, 1.0);
}
)";

const char *kRoundPointPs = R"(#version 450 core
layout(location = 0) in vec4 vertexColor;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec4 color;
void main()
{
    vec2 c = uv * 2.0 - 1.0;
    if (dot(c, c) > 1.0)
        discard;
    color = vertexColor;
}
)";

#undef LIDAR_VIEW_BLOCK

int roundedSide(double value)
{
    return std::max(1, int(std::lround(value)));
}

} // namespace

QSize clampTextureSize(QSize size)
{
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return QSize();
    if (size.width() > kMaxTextureSide || size.height() > kMaxTextureSide)
        return size.scaled(kMaxTextureSide, kMaxTextureSide, Qt::KeepAspectRatio);
    return size;
}

QWindow *D3D11PreviewWidget::nativeWindowHandle() const
{
    return window() ? window()->windowHandle() : nullptr;
}

QSize D3D11PreviewWidget::backBufferPixelSize() const
{
    const double ratio = devicePixelRatioF();
    return QSize(roundedSide(width() * ratio), roundedSide(height() * ratio));
}

bool D3D11PreviewWidget::initDirect3D()
{
    m_context = gpu::Context();
    m_device.reset();
    if (gpu::failed(createD3D11Device(&m_device, &m_context)) || !m_device || !m_context)
        return false;
    setDevice(m_device);
    return createSwapChain() && createBackBufferView() && createPipeline();
}

bool D3D11PreviewWidget::createSwapChain()
{
    const QSize size = backBufferPixelSize();
    m_backBufferView.reset();
    m_swapChain.reset();
    if (gpu::failed(createD3D11SwapChain(m_device, this, std::uint32_t(size.width()), std::uint32_t(size.height()),
                                         gpu::Format::RGBA8, &m_swapChain))
        || !m_swapChain) {
        m_swapChain.reset();
        m_swapChainWindow = nullptr;
        return false;
    }
    m_swapChainWindow = nativeWindowHandle();
    return true;
}

bool D3D11PreviewWidget::createBackBufferView()
{
    if (!m_swapChain || !m_device)
        return false;
    gpu::Texture2D buffer;
    if (gpu::failed(m_swapChain.getBuffer(0, &buffer)))
        return false;
    m_backBufferView.reset();
    gpu::RenderTargetView view;
    if (gpu::failed(m_device.createRenderTargetView(buffer, nullptr, &view)))
        return false;
    m_backBufferView = view;
    return true;
}

bool D3D11PreviewWidget::createPipeline()
{
    if (!m_device)
        return false;
    const struct {
        gpu::ShaderStage stage;
        const char *source;
        gpu::Shader *target;
    } programs[] = {
        {gpu::ShaderStage::Vertex, kTextureVs, &m_textureVs},
        {gpu::ShaderStage::Pixel, kTexturePs, &m_texturePs},
        {gpu::ShaderStage::Pixel, kOpacityPs, &m_opacityPs},
        {gpu::ShaderStage::Vertex, kColorVs, &m_colorVs},
        {gpu::ShaderStage::Pixel, kColorPs, &m_colorPs},
        {gpu::ShaderStage::Vertex, kWorldLineVs, &m_worldLineVs},
        {gpu::ShaderStage::Vertex, kPointSpriteVs, &m_pointSpriteVs},
        {gpu::ShaderStage::Pixel, kRoundPointPs, &m_roundPointPs},
    };
    for (const auto &program : programs) {
        gpu::Shader shader;
        if (gpu::failed(m_device.createShader(program.stage, QByteArray(program.source), {}, &shader)))
            return false;
        *program.target = shader;
    }

    using gpu::Format;
    const gpu::InputElementDesc textured[] = {{"POSITION", 0, Format::RGB32Float, 0, 0},
                                              {"TEXCOORD", 0, Format::RG32Float, 0, 12}};
    const gpu::InputElementDesc sprite[] = {{"POSITION", 0, Format::RGB32Float, 0, 0},
                                            {"COLOR", 0, Format::RGBA32Float, 0, 12},
                                            {"TEXCOORD", 0, Format::RG32Float, 0, 28},
                                            {"TEXCOORD", 1, Format::R32Float, 0, 36}};
    const gpu::InputElementDesc color[] = {{"POSITION", 0, Format::RGB32Float, 0, 0},
                                           {"COLOR", 0, Format::RGBA32Float, 0, 12}};
    gpu::InputLayout texturedLayout, spriteLayout, colorLayout;
    if (gpu::failed(m_device.createInputLayout(textured, 2, m_textureVs, &texturedLayout)))
        return false;
    m_texturedLayout = texturedLayout;
    if (gpu::failed(m_device.createInputLayout(sprite, 4, m_pointSpriteVs, &spriteLayout)))
        return false;
    m_pointSpriteLayout = spriteLayout;
    if (gpu::failed(m_device.createInputLayout(color, 2, m_colorVs, &colorLayout)))
        return false;
    m_colorLayout = colorLayout;

    gpu::SamplerState sampler;
    if (gpu::failed(m_device.createSamplerState(gpu::linearClampSamplerDesc(), &sampler)))
        return false;
    m_sampler = sampler;
    gpu::SamplerDesc samplerDesc = gpu::linearClampSamplerDesc();
    samplerDesc.filter = gpu::Filter::MinMagMipPoint;
    samplerDesc.maxLod = 0.0f; // always the full-resolution level
    gpu::SamplerState pointSampler;
    if (gpu::failed(m_device.createSamplerState(samplerDesc, &pointSampler)))
        return false;
    m_pointSampler = pointSampler;

    const gpu::BlendDesc blendDesc = gpu::straightAlphaBlendDesc();
    gpu::BlendState blend;
    if (gpu::failed(m_device.createBlendState(blendDesc, &blend)))
        return false;
    m_blendState = blend;

    gpu::Buffer opacity, lidar;
    if (gpu::failed(m_device.createBuffer(
            gpu::BufferDesc{sizeof(OpacityConstants), gpu::Usage::Default, gpu::Bind::ConstantBuffer, 0}, nullptr,
            &opacity)))
        return false;
    m_opacityConstants = opacity;
    if (gpu::failed(m_device.createBuffer(
            gpu::BufferDesc{sizeof(LidarViewConstants), gpu::Usage::Default, gpu::Bind::ConstantBuffer, 0}, nullptr,
            &lidar)))
        return false;
    m_lidarViewConstants = lidar;

    gpu::RasterizerDesc rasterizerDesc;
    rasterizerDesc.fillMode = gpu::FillMode::Solid;
    rasterizerDesc.cullMode = gpu::CullMode::None;
    rasterizerDesc.frontCounterClockwise = false;
    rasterizerDesc.depthClipEnable = true;
    rasterizerDesc.scissorEnable = false;
    rasterizerDesc.multisampleEnable = false;
    rasterizerDesc.antialiasedLineEnable = false;
    gpu::RasterizerState rasterizer;
    if (gpu::failed(m_device.createRasterizerState(rasterizerDesc, &rasterizer)))
        return false;
    m_rasterizerState = rasterizer;
    return true;
}

void D3D11PreviewWidget::renderNow()
{
    if (width() <= 0 || height() <= 0 || m_renderingSuspended)
        return;
    if (m_d3dReady) {
        if (m_swapChainWindow && m_swapChainWindow != nativeWindowHandle())
            releaseDirect3D();
        if (m_d3dReady && (!m_swapChain || !m_backBufferView)) {
            if (!createSwapChain() || !createBackBufferView())
                releaseDirect3D();
        }
        if (m_d3dReady) {
            render(true);
            return;
        }
    }
    m_d3dReady = initDirect3D();
    if (!m_d3dReady)
        return;
    updateGuideImageTexture();
    updateOverlayTexture();
    updateGuideImageQuad();
    updateOverlayQuad();
    render(true);
}

void D3D11PreviewWidget::setRenderingSuspended(bool suspended)
{
    const bool resumed = m_renderingSuspended && !suspended;
    m_renderingSuspended = suspended;
    if (resumed && isVisible())
        renderNow();
}

void D3D11PreviewWidget::releaseDirect3D()
{
    if (m_context) {
        m_context.clearState();
        m_context.flush();
        m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
        m_context.setRenderTarget(gpu::RenderTargetView());
        m_context.flush();
    }

    m_backBufferView.reset();
    m_swapChain.reset();
    m_swapChainWindow = nullptr;
    m_guideImageTexture.reset();
    m_guideImageView.reset();
    m_overlayTexture.reset();
    m_overlayView.reset();
    m_logoTexture.reset();
    m_logoView.reset();
    releaseGuidePatternTexture();

    for (LayerTextureEntry &entry : m_layerTextures)
        entry = LayerTextureEntry();
    for (PreviewImageOverlayTexture &entry : m_imageOverlayTextures)
        entry = PreviewImageOverlayTexture();
    if (!m_imageOverlays.isEmpty())
        m_imageOverlaysDirty = true;

    if (m_textOverlay)
        releaseD3D11TextOverlay(m_textOverlay.get());
    releaseLabelTextures();

    m_sampler.reset();
    m_pointSampler.reset();
    m_blendState.reset();
    for (gpu::Shader *shader : {&m_textureVs, &m_texturePs, &m_opacityPs, &m_colorVs, &m_colorPs, &m_worldLineVs,
                                &m_pointSpriteVs, &m_roundPointPs})
        shader->reset();
    m_pointSpriteLayout.reset();
    m_pointSpriteVertexBuffer.reset();
    m_pointSpriteVertexCapacity = 0;
    if (!m_markerVertices.isEmpty())
        m_markerVerticesDirty = true;
    m_pointVertexBuffer.reset();
    m_pointVertexCapacity = 0;
    if (!m_pointVertices.isEmpty())
        m_pointVerticesDirty = true;
    m_anchorLineVertexBuffer.reset();
    m_anchorLineVertexCapacity = 0;
    if (!m_anchorLineVertices.isEmpty())
        m_anchorLineVerticesDirty = true;
    m_lineOverlayVertexBuffer.reset();
    m_lineOverlayVertexCapacity = 0;
    if (!m_lineOverlayVertices.isEmpty())
        m_lineOverlayVerticesDirty = true;
    m_lidarViewConstants.reset();
    m_texturedLayout.reset();
    m_colorLayout.reset();
    m_rasterizerState.reset();
    m_guideImageQuad.reset();
    m_overlayQuad.reset();
    m_quadBuffer.reset();
    m_texturedVertexBuffer.reset();
    m_colorVertexBuffer.reset();
    m_opacityConstants.reset();

    m_context = gpu::Context();
    m_device.reset();
    setDevice(gpu::Device());
    m_texturedVertexCapacity = 0;
    m_colorVertexCapacity = 0;

    if (!m_guideImage.isNull())
        m_guideImageDirty = true;
    if (!m_overlayImage.isNull())
        m_overlayImageDirty = true;
    if (!m_logoImage.isNull())
        m_logoDirty = true;
    m_guidePatternDirty = true;
    m_d3dReady = false;
}

bool D3D11PreviewWidget::uploadTexture(const QImage &image, gpu::Texture2D &texture, gpu::ShaderResourceView &view)
{
    if (!m_device || image.isNull())
        return false;
    const QSize target = clampTextureSize(image.size());
    if (!target.isValid())
        return false;
    QImage pixels;
    if (target == image.size())
        pixels = image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    else
        pixels = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGBA8888);
    if (pixels.isNull())
        return false;

    gpu::Texture2DDesc desc;
    desc.width = pixels.width();
    desc.height = pixels.height();
    desc.format = gpu::Format::RGBA8;
    desc.arraySize = 1;
    desc.usage = gpu::Usage::Default;
    gpu::Texture2D created;
    gpu::ShaderResourceView createdView;
    const bool small = pixels.width() <= kSingleLevelLimit && pixels.height() <= kSingleLevelLimit;
    if (small) {
        desc.mipLevels = 1;
        desc.bindFlags = gpu::Bind::ShaderResource;
        const gpu::SubresourceData data{pixels.constBits(), std::uint32_t(pixels.bytesPerLine()), 0};
        if (gpu::failed(m_device.createTexture2D(desc, &data, &created)))
            return false;
        gpu::ShaderResourceViewDesc viewDesc;
        viewDesc.mostDetailedMip = 0;
        viewDesc.mipLevels = 1;
        if (gpu::failed(m_device.createShaderResourceView(created, &viewDesc, &createdView)))
            return false;
    } else {
        // A mip chain lets the trilinear sampler draw large images smaller without shimmer.
        desc.mipLevels = 0;
        desc.bindFlags = gpu::Bind::ShaderResource | gpu::Bind::RenderTarget;
        desc.miscFlags = gpu::Misc::GenerateMips;
        if (gpu::failed(m_device.createTexture2D(desc, nullptr, &created)))
            return false;
        m_context.updateSubresource(created, 0, nullptr, pixels.constBits(), std::uint32_t(pixels.bytesPerLine()));
        gpu::ShaderResourceViewDesc viewDesc;
        viewDesc.mostDetailedMip = 0;
        viewDesc.mipLevels = -1;
        if (gpu::failed(m_device.createShaderResourceView(created, &viewDesc, &createdView)))
            return false;
        m_context.generateMips(createdView);
    }
    texture = created;
    view = createdView;
    return true;
}

bool D3D11PreviewWidget::openSharedTexture(const QSharedPointer<SharedGuideTexture> &shared, gpu::Texture2D &texture,
                                           gpu::ShaderResourceView &view)
{
    if (!m_device || !shared || !shared->isValid())
        return false;
    gpu::Texture2D opened;
    if (gpu::failed(m_device.openSharedResource(shared->sharedHandle, &opened)) || !opened)
        return false;
    const gpu::Texture2DDesc desc = opened.desc();
    if (desc.width == 0 || desc.height == 0 || desc.format == gpu::Format::Unknown)
        return false;
    gpu::ShaderResourceViewDesc viewDesc;
    viewDesc.format = desc.format;
    viewDesc.mostDetailedMip = 0;
    viewDesc.mipLevels = desc.mipLevels > 0 ? desc.mipLevels : -1;
    gpu::ShaderResourceView openedView;
    if (gpu::failed(m_device.createShaderResourceView(opened, &viewDesc, &openedView)))
        return false;
    texture = opened;
    view = openedView;
    return true;
}

QImage D3D11PreviewWidget::readBackTexture(const gpu::Texture2D &texture) const
{
    if (!m_device || !m_context || !texture)
        return QImage();
    const gpu::Texture2DDesc source = texture.desc();
    if (source.width <= 0 || source.height <= 0 || source.format != gpu::Format::RGBA8)
        return QImage();
    gpu::Texture2DDesc desc = source;
    desc.usage = gpu::Usage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = gpu::CpuAccess::Read;
    desc.miscFlags = 0;
    gpu::Texture2D staging;
    if (gpu::failed(m_device.createTexture2D(desc, nullptr, &staging)))
        return QImage();
    gpu::Context context = m_context;
    context.copyResource(staging, texture);
    gpu::MappedSubresource mapped;
    if (gpu::failed(context.map(staging, 0, gpu::MapType::Read, 0, &mapped)) || !mapped.data)
        return QImage();
    QImage image(source.width, source.height, QImage::Format_RGBA8888);
    if (!image.isNull()) {
        const auto *bytes = static_cast<const uchar *>(mapped.data);
        for (int y = 0; y < source.height; ++y)
            std::memcpy(image.scanLine(y), bytes + std::size_t(y) * mapped.rowPitch, std::size_t(source.width) * 4);
    }
    context.unmap(staging, 0);
    return image;
}
