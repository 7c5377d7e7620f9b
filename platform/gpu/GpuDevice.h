#pragma once
// The GPU device: creates resources, states and shaders, and gives the immediate
// context that binds and draws. Every device owns an OpenGL 4.5 core context on an
// offscreen surface; all contexts of the program share one group, so every resource
// may be used by every device.
//
// Conventions kept from the Direct3D model the rendering code follows:
// - clip space has depth 0..1 and y up, window origin top-left: row 0 of every texture,
//   render target and read-back is the top row, as row 0 of an uploaded QImage;
// - constant blocks are layout(std140, row_major) and shaders multiply v * M;
// - triangles are front facing when clockwise on screen (see RasterizerDesc);
// - the provoking vertex of flat attributes is the first one, and index 0xffff /
//   0xffffffff cuts a strip.
#include "platform/gpu/GpuAdapters.h"
#include "platform/gpu/GpuObjects.h"
#include "platform/gpu/GpuResult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QSurfaceFormat>

namespace gpu {

class Context;
class SwapChain;
class ViewWidget;

// Call in main() before the QApplication (or QGuiApplication) exists: it turns on
// Qt::AA_ShareOpenGLContexts and makes surfaceFormat() the default format, without which
// no device can be created. Tests call it from their class's static initMain().
void prepareApplication();
// OpenGL 4.5 core, swap interval 0.
QSurfaceFormat surfaceFormat();

// A texture of one device handed to others: only made after the producer's commands
// up to that point are fenced, and opened by waiting on that fence. A handle does not
// keep the texture alive; opening it after the texture is gone fails.
class SharedHandle {
public:
    explicit operator bool() const { return m_name != 0; }
    // The texture name in the share group, for diagnostics.
    quintptr value() const { return m_name; }

private:
    friend class Device;
    quintptr m_name = 0;
    std::weak_ptr<detail::TextureImpl> m_texture;
    std::shared_ptr<void> m_fence;
};

// What a device's live textures and buffers hold, by the sizes they were created with
// (every mip level and sample; both planes of NV12; staging copies included).
struct MemoryUsage {
    std::uint64_t textureBytes = 0;
    std::uint64_t bufferBytes = 0;
    int textures = 0;
    int buffers = 0;
    std::uint64_t totalBytes() const { return textureBytes + bufferBytes; }
};

class Device {
public:
    Device() = default;
    explicit operator bool() const { return m_impl != nullptr; }
    void reset() { m_impl.reset(); }
    bool operator==(const Device &other) const { return m_impl == other.m_impl; }

    // Sizes above maxTextureSize(), unsupported sample counts and formats, and missing
    // initial data of immutable resources give E_INVALIDARG; textures above
    // kMaxTextureBytes give E_OUTOFMEMORY.
    Result createTexture2D(const Texture2DDesc &desc, const SubresourceData *initialData,
                           Texture2D *texture) const;
    Result createBuffer(const BufferDesc &desc, const SubresourceData *initialData, Buffer *buffer) const;
    Result createShaderResourceView(const Texture2D &texture, const ShaderResourceViewDesc *desc,
                                    ShaderResourceView *view) const;
    Result createRenderTargetView(const Texture2D &texture, const RenderTargetViewDesc *desc,
                                  RenderTargetView *view) const;
    Result createDepthStencilView(const Texture2D &texture, const DepthStencilViewDesc *desc,
                                  DepthStencilView *view) const;

    // Compiles GLSL 4.50 source. The defines are inserted after the #version line (line
    // numbers of the log stay those of the source). A compile or link failure returns
    // E_FAIL with the compiler's log in *log.
    Result createShader(ShaderStage stage, const QByteArray &source, const QList<ShaderDefine> &defines,
                        Shader *shader, QString *log = nullptr) const;
    // Element i feeds attribute location i of the vertex shader; the shader's inputs
    // must all be covered, as the layout is checked against it.
    Result createInputLayout(const InputElementDesc *elements, int count, const Shader &vertexShader,
                             InputLayout *layout) const;
    Result createBlendState(const BlendDesc &desc, BlendState *state) const;
    Result createRasterizerState(const RasterizerDesc &desc, RasterizerState *state) const;
    Result createDepthStencilState(const DepthStencilDesc &desc, DepthStencilState *state) const;
    Result createSamplerState(const SamplerDesc &desc, SamplerState *state) const;
    Result createQuery(QueryType type, Query *query) const;

    // A swap chain whose back buffer reaches the view's framebuffer on present. One swap
    // chain per view: E_ACCESSDENIED while another one of the view is alive.
    Result createSwapChain(ViewWidget *view, const SwapChainDesc &desc, SwapChain *swapChain) const;

    Result checkFormatSupport(Format format, std::uint32_t *support) const;
    // *levels is 0 when the sample count is not supported for the format.
    Result checkMultisampleQualityLevels(Format format, int sampleCount, int *levels) const;
    QList<int> supportedSampleCounts(Format format) const;

    // Fences the commands issued so far and hands out the texture (created with
    // Misc::Shared); opening waits on that fence on the opening device.
    Result getSharedHandle(const Texture2D &texture, SharedHandle *handle) const;
    Result openSharedResource(const SharedHandle &handle, Texture2D *texture) const;

    Context immediateContext() const;

    Result deviceRemovedReason() const;
    QString rendererName() const; // GL_RENDERER of the context
    bool isSoftwareRenderer() const;
    int maxTextureSize() const;
    int maxSamples() const;
    MemoryUsage memoryUsage() const;

    // Makes the device's context current, for the rare caller that must mix in its own
    // OpenGL calls (none of the program's code does).
    bool makeCurrent() const;

    detail::DeviceImpl *impl() const { return m_impl.get(); }
    const std::shared_ptr<detail::DeviceImpl> &shared() const { return m_impl; }
    explicit Device(std::shared_ptr<detail::DeviceImpl> impl) : m_impl(std::move(impl)) {}

private:
    std::shared_ptr<detail::DeviceImpl> m_impl;
};

// Textures larger than this in bytes are refused before the driver sees them (a software
// rasteriser keeps every target in memory).
constexpr std::uint64_t kMaxTextureBytes = std::uint64_t(4) << 30;

// Hardware: fails with DXGI_ERROR_UNSUPPORTED when the system renders in software.
// Unknown: on the given adapter, which must be the one the process renders with (see
// applyAdapterChoice); a software renderer fails with DXGI_ERROR_UNSUPPORTED.
// Software: whatever renders, the software rasteriser included.
Result createDevice(DriverType driverType, const AdapterDesc *adapter, Device *device);

} // namespace gpu

#include "platform/gpu/GpuContext.h"
