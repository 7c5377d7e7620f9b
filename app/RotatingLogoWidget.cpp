#include "app/RotatingLogoWidget.h"

#include "d3d/GpuAdapterSelection.h"

#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct LogoVertex {
    float x = 0, y = 0; // NDC
    float u = 0, v = 0;
};
static_assert(sizeof(LogoVertex) == 16);
constexpr int kVertexCount = 6;

const char *const kLogoVs = R"(#version 450 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
layout(location = 0) out vec2 uv;
void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
    uv = texCoord;
}
)";

const char *const kLogoPs = R"(#version 450 core
layout(binding = 0) uniform sampler2D logoTexture;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main()
{
    color = texture(logoTexture, uv);
}
)";

const QColor kSilhouette(25, 132, 66);

int devicePixels(double logical, double ratio)
{
    return std::max(1, int(std::lround(logical * ratio)));
}

} // namespace

D3DRotatingLogoWidget::D3DRotatingLogoWidget(const QImage &logo, QWidget *parent)
    : gpu::ViewWidget(parent), m_logo(logo)
{
    setFixedSize(kSide, kSide);
    // A QOpenGLWidget paints through its own framebuffer: the native-window and
    // paint-on-screen attributes of a native GPU window have no counterpart here.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { advance(); });

    gpu::ViewWidget::renderFrame = [this] { renderFrame(); };
    // The view's context is going: everything is made again on the next frame.
    releaseResources = [this] { releaseDeviceObjects(); };
}

D3DRotatingLogoWidget::~D3DRotatingLogoWidget()
{
    gpu::ViewWidget::renderFrame = nullptr;
    releaseResources = nullptr;
    releaseDeviceObjects();
}

void D3DRotatingLogoWidget::releaseDeviceObjects()
{
    if (m_context)
        m_context.clearState();
    m_rasterizerState.reset();
    m_blendState.reset();
    m_sampler.reset();
    m_logoView.reset();
    m_vertexBuffer.reset();
    m_inputLayout.reset();
    m_pixelShader.reset();
    m_vertexShader.reset();
    m_renderTargetView.reset();
    m_swapChain.reset();
    m_swapChainWidth = 0;
    m_swapChainHeight = 0;
    m_context = gpu::Context();
    m_device.reset();
}

void D3DRotatingLogoWidget::advance()
{
    m_angle = std::fmod(m_angle + kDegreesPerTick, 360.0);
    renderFrame();
}

bool D3DRotatingLogoWidget::isAnimating() const
{
    return m_timer->isActive();
}

void D3DRotatingLogoWidget::showEvent(QShowEvent *event)
{
    gpu::ViewWidget::showEvent(event);
    if (!m_timer->isActive())
        m_timer->start();
    renderFrame();
}

void D3DRotatingLogoWidget::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    gpu::ViewWidget::hideEvent(event);
}

void D3DRotatingLogoWidget::resizeEvent(QResizeEvent *event)
{
    gpu::ViewWidget::resizeEvent(event);
    if (m_context)
        m_context.setRenderTarget(gpu::RenderTargetView());
    m_renderTargetView.reset();
    renderFrame();
}

void D3DRotatingLogoWidget::renderFrame()
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return;
    if (!m_device || !m_context || !m_vertexShader || !m_logoView) {
        // A new device: whatever the old one made (the swap chain among it) goes too.
        releaseDeviceObjects();
        if (gpu::failed(createD3D11Device(&m_device, &m_context)) || !m_device || !m_context) {
            releaseDeviceObjects();
            return;
        }
        setDevice(m_device);
        if (!createPipeline() || !createLogoTexture())
            return; // the next tick tries again
    }
    if (!ensureRenderTarget() || !m_renderTargetView)
        return;
    updateVertices();

    const QColor clear = palette().color(QPalette::Window);
    m_context.clearRenderTargetView(m_renderTargetView,
                                    {float(clear.redF()), float(clear.greenF()), float(clear.blueF()), 1.0f});
    gpu::Viewport viewport;
    viewport.width = float(m_swapChainWidth);
    viewport.height = float(m_swapChainHeight);
    m_context.setViewport(viewport);
    m_context.setRenderTarget(m_renderTargetView);
    m_context.setBlendState(m_blendState, {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
    m_context.setRasterizerState(m_rasterizerState);
    m_context.setInputLayout(m_inputLayout);
    m_context.setVertexBuffer(0, m_vertexBuffer, sizeof(LogoVertex), 0);
    m_context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    m_context.setVertexShader(m_vertexShader);
    m_context.setPixelShader(m_pixelShader);
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, m_logoView);
    m_context.setSampler(gpu::ShaderStage::Pixel, 0, m_sampler);
    m_context.draw(kVertexCount, 0);
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    m_swapChain.present(1, 0);
}

bool D3DRotatingLogoWidget::ensureRenderTarget()
{
    if (!m_device || !m_context)
        return false;
    const double ratio = devicePixelRatioF();
    const int targetWidth = devicePixels(width(), ratio);
    const int targetHeight = devicePixels(height(), ratio);

    if (m_swapChain) {
        if (m_renderTargetView && m_swapChainWidth == targetWidth && m_swapChainHeight == targetHeight)
            return true;
        m_context.setRenderTarget(gpu::RenderTargetView());
        m_renderTargetView.reset();
        if (gpu::failed(m_swapChain.resizeBuffers(targetWidth, targetHeight))) {
            m_swapChain.reset();
            m_swapChainWidth = 0;
        }
    }
    if (!m_swapChain
        && gpu::failed(createD3D11SwapChain(m_device, this, std::uint32_t(targetWidth), std::uint32_t(targetHeight),
                                            gpu::Format::RGBA8, &m_swapChain))) {
        m_swapChain.reset();
        return false;
    }
    m_swapChainWidth = targetWidth;
    m_swapChainHeight = targetHeight;
    gpu::Texture2D backBuffer;
    if (gpu::failed(m_swapChain.getBuffer(0, &backBuffer)))
        return false;
    return gpu::succeeded(m_device.createRenderTargetView(backBuffer, nullptr, &m_renderTargetView));
}

bool D3DRotatingLogoWidget::createPipeline()
{
    if (gpu::failed(m_device.createShader(gpu::ShaderStage::Vertex, kLogoVs, {}, &m_vertexShader))
        || gpu::failed(m_device.createShader(gpu::ShaderStage::Pixel, kLogoPs, {}, &m_pixelShader)))
        return false;

    const gpu::InputElementDesc elements[] = {
        {"POSITION", 0, gpu::Format::RG32Float, 0, 0, gpu::InputClass::PerVertex, 0},
        {"TEXCOORD", 0, gpu::Format::RG32Float, 0, 8, gpu::InputClass::PerVertex, 0},
    };
    if (gpu::failed(m_device.createInputLayout(elements, 2, m_vertexShader, &m_inputLayout)))
        return false;

    gpu::BufferDesc buffer;
    buffer.byteWidth = sizeof(LogoVertex) * kVertexCount;
    buffer.usage = gpu::Usage::Dynamic;
    buffer.bindFlags = gpu::Bind::VertexBuffer;
    buffer.cpuAccessFlags = gpu::CpuAccess::Write;
    if (gpu::failed(m_device.createBuffer(buffer, nullptr, &m_vertexBuffer)))
        return false;

    gpu::SamplerDesc sampler;
    sampler.filter = gpu::Filter::MinMagMipLinear;
    sampler.addressU = sampler.addressV = sampler.addressW = gpu::TextureAddressMode::Clamp;
    sampler.minLod = 0.0f;
    sampler.maxLod = std::numeric_limits<float>::max();
    if (gpu::failed(m_device.createSamplerState(sampler, &m_sampler)))
        return false;

    if (gpu::failed(m_device.createBlendState(gpu::straightAlphaBlendDesc(), &m_blendState)))
        return false;

    gpu::RasterizerDesc rasterizer;
    rasterizer.fillMode = gpu::FillMode::Solid;
    rasterizer.cullMode = gpu::CullMode::None;
    return gpu::succeeded(m_device.createRasterizerState(rasterizer, &m_rasterizerState));
}

bool D3DRotatingLogoWidget::createLogoTexture()
{
    if (m_logo.isNull())
        return false;
    QImage image = m_logo.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            uchar *pixel = row + 4 * x;
            if (pixel[3] == 0)
                continue;
            pixel[0] = uchar(kSilhouette.red());
            pixel[1] = uchar(kSilhouette.green());
            pixel[2] = uchar(kSilhouette.blue());
        }
    }

    gpu::Texture2DDesc desc;
    desc.width = image.width();
    desc.height = image.height();
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = gpu::Format::RGBA8;
    desc.usage = gpu::Usage::Default;
    desc.bindFlags = gpu::Bind::ShaderResource;
    gpu::SubresourceData data;
    data.data = image.constBits();
    data.rowPitch = std::uint32_t(image.bytesPerLine());
    gpu::Texture2D texture;
    if (gpu::failed(m_device.createTexture2D(desc, &data, &texture)))
        return false;
    gpu::ShaderResourceViewDesc view;
    view.mostDetailedMip = 0;
    view.mipLevels = 1;
    return gpu::succeeded(m_device.createShaderResourceView(texture, &view, &m_logoView));
}

void D3DRotatingLogoWidget::updateVertices()
{
    const double ratio = devicePixelRatioF();
    const double w = std::max(1.0, width() * ratio);
    const double h = std::max(1.0, height() * ratio);
    const double s = kHalfSquare * ratio;
    const double theta = m_angle * M_PI / 180.0;
    const double c = std::cos(theta), sn = std::sin(theta);

    const QPointF corners[4] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    const QPointF uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    LogoVertex turned[4];
    for (int i = 0; i < 4; ++i) {
        // y points down, so a growing angle turns clockwise on screen.
        const double px = corners[i].x() * c - corners[i].y() * sn + w / 2.0;
        const double py = corners[i].x() * sn + corners[i].y() * c + h / 2.0;
        turned[i] = {float(px / w * 2.0 - 1.0), float(1.0 - py / h * 2.0), float(uvs[i].x()), float(uvs[i].y())};
    }
    const LogoVertex vertices[kVertexCount] = {turned[0], turned[1], turned[2], turned[0], turned[2], turned[3]};

    gpu::MappedSubresource mapped;
    if (gpu::failed(m_context.map(m_vertexBuffer, gpu::MapType::WriteDiscard, 0, &mapped)) || !mapped.data)
        return;
    std::memcpy(mapped.data, vertices, sizeof(vertices));
    m_context.unmap(m_vertexBuffer);
}
