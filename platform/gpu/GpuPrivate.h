#pragma once
// Internals of the GPU layer shared by its source files; nothing outside platform/gpu
// includes this.
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSwapChain.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace gpu {
class ViewWidget;
}

namespace gpu::detail {

using GL = QOpenGLFunctions_4_5_Core;

struct FormatInfo {
    GLenum internalFormat = 0;  // 0: not a texture format
    GLenum transferFormat = 0;  // pixel transfer format of mapped and uploaded rows
    GLenum transferType = 0;
    int bytesPerPixel = 0;
    bool depth = false;
    bool stencil = false;
    bool alphaIsOne = false;
    // Vertex attribute form.
    int components = 0;
    GLenum attributeType = 0;
    bool normalized = false;
    bool integer = false;
};
const FormatInfo &formatInfo(Format format);

// Slots of one shader stage start at these OpenGL binding points.
constexpr int kTextureSlotsPerStage = 16;
constexpr int kConstantSlotsPerStage = 14;
constexpr int kVertexBufferSlots = 16;
constexpr int kStageCount = 3;
inline int stageIndex(ShaderStage stage) { return static_cast<int>(stage); }
inline int textureBinding(ShaderStage stage, int slot) { return stageIndex(stage) * kTextureSlotsPerStage + slot; }
inline int constantBinding(ShaderStage stage, int slot) { return stageIndex(stage) * kConstantSlotsPerStage + slot; }

// Runs fn with a context of the share group current: the current one when it belongs to
// the group, otherwise the group's own offscreen context. Does nothing once the
// application has shut the group down.
void withGroupContext(const std::function<void(GL &)> &fn);
QOpenGLContext *groupShareContext();
GL *functionsOf(QOpenGLContext *context);

// What one device's textures and buffers hold while they live; a resource keeps the ledger
// of the device that made it, so it is counted off even after the device is gone.
struct MemoryLedger {
    std::atomic<std::uint64_t> textureBytes{0};
    std::atomic<std::uint64_t> bufferBytes{0};
    std::atomic<int> textures{0};
    std::atomic<int> buffers{0};
};

std::uint64_t nextContentStamp();

struct TextureImpl {
    ~TextureImpl();
    Texture2DDesc desc;
    int levels = 1;
    GLuint name = 0;      // 0 for staging textures, which live in pixelBuffer only
    GLuint chromaName = 0; // NV12: the chroma plane; name holds the luma plane
    GLenum target = 0;
    GLuint pixelBuffer = 0; // staging and dynamic textures
    std::vector<std::uint64_t> levelOffsets; // into pixelBuffer
    GLsync pendingWrite = nullptr;        // a copy into pixelBuffer not yet known done
    bool mapped = false;
    int mappedLevel = 0;
    bool mappedForWrite = false;
    std::uint64_t byteSize = 0;
    std::shared_ptr<MemoryLedger> ledger;
    // Taken afresh from nextContentStamp at creation and at every write through a context, so
    // that an equal stamp means the same texture with the same contents. A depth-stencil
    // texture's stencil has a stamp of its own: a pass marking stencil leaves the depth as it was.
    std::uint64_t contentStamp = nextContentStamp();
    std::uint64_t stencilStamp = nextContentStamp();
};

inline void touchContent(TextureImpl *texture)
{
    if (texture) {
        texture->contentStamp = nextContentStamp();
        texture->stencilStamp = nextContentStamp();
    }
}

struct BufferImpl {
    ~BufferImpl();
    BufferDesc desc;
    GLuint name = 0;
    // What a draw reads from it, for draw signatures: a hash of the contents where the last
    // write gave them whole and small (constants, per-frame vertices), else a fresh stamp.
    std::uint64_t contentKey = nextContentStamp();
    // The bytes the last write gave, when hashed: a draw that reads only those signs with them.
    std::uint32_t writtenLeft = 0, writtenRight = 0;
    std::uint64_t writtenHash = 0;
    // Dynamic buffers map onto a copy on the CPU, sent to the GPU as draws read it: what a
    // draw reads is then known, and signed by its bytes. sent: the part sent since the last map.
    std::vector<unsigned char> shadow;
    bool shadowPending = false;
    std::uint32_t sentLeft = 0, sentRight = 0;
    GLsync pendingWrite = nullptr;
    bool mapped = false;
    std::shared_ptr<MemoryLedger> ledger;
    // A large triangle list repeats each point of a smooth surface about six times. Drawn
    // through indices over its vertices kept once, a software rasteriser shades each point
    // once: for a vertex buffer, vertices holds those and indices the list's order, map the
    // same on the CPU; for an index buffer, indices holds its own indices taken onto the
    // vertices kept once of the buffer `over` it was drawn with. key: what it was made from.
    struct Welded {
        std::uint64_t key = 0;
        bool worth = false;
        bool tried = false; // an index buffer: taken over once it is drawn again
        GLuint vertices = 0, indices = 0;
        std::uint64_t bytes = 0;
        std::vector<std::uint32_t> map;
        const BufferImpl *over = nullptr;
        std::uint64_t overKey = 0;
    } welded;
};

struct ShaderResourceViewImpl {
    ~ShaderResourceViewImpl();
    std::shared_ptr<TextureImpl> texture;
    ShaderResourceViewDesc desc;
    GLuint name = 0;   // texture view name, or the texture itself
    bool ownsName = false;
    GLenum target = 0;
};

struct RenderTargetViewImpl {
    std::shared_ptr<TextureImpl> texture;
    int mip = 0;
};

struct DepthStencilViewImpl {
    std::shared_ptr<TextureImpl> texture;
    int mip = 0;
};

struct ShaderImpl {
    ~ShaderImpl();
    ShaderStage stage = ShaderStage::Vertex;
    GLuint program = 0;
    std::uint64_t serial = nextContentStamp();
    std::uint32_t constantSlotsUsed = 0; // bit n: the shader reads constant slot n
    std::uint32_t textureSlotsUsed = 0;  // and texture (with sampler) slot n
    std::vector<int> inputLocations; // vertex shaders: active attribute locations
};

struct InputElement {
    QByteArray semanticName;
    InputElementDesc desc;
};

// serial: the object in draw signatures, unlike its address, which a later one may take.
struct InputLayoutImpl {
    std::vector<InputElement> elements;
    std::uint64_t serial = nextContentStamp();
};

struct BlendStateImpl {
    BlendDesc desc;
    std::uint64_t serial = nextContentStamp();
};
struct RasterizerStateImpl {
    RasterizerDesc desc;
    std::uint64_t serial = nextContentStamp();
};
struct DepthStencilStateImpl {
    DepthStencilDesc desc;
    std::uint64_t serial = nextContentStamp();
};

struct SamplerStateImpl {
    ~SamplerStateImpl();
    SamplerDesc desc;
    GLuint name = 0;
    std::uint64_t serial = nextContentStamp();
};

struct QueryImpl {
    ~QueryImpl();
    GLsync fence = nullptr;
};

// Sync objects are shared by the group; deleted with the last holder.
std::shared_ptr<void> makeSharedFence(GL &gl);
GLsync fenceOf(const std::shared_ptr<void> &fence);

struct BoundState {
    InputLayout inputLayout;
    std::array<Buffer, kVertexBufferSlots> vertexBuffers;
    std::array<std::uint32_t, kVertexBufferSlots> strides{};
    std::array<std::uint32_t, kVertexBufferSlots> offsets{};
    Buffer indexBuffer;
    Format indexFormat = Format::R16UInt;
    std::uint32_t indexOffset = 0;
    PrimitiveTopology topology = PrimitiveTopology::Undefined;
    std::array<Shader, kStageCount> shaders;
    std::array<std::array<Buffer, kConstantSlotsPerStage>, kStageCount> constantBuffers;
    std::array<std::array<ShaderResourceView, kTextureSlotsPerStage>, kStageCount> resources;
    std::array<std::array<SamplerState, kTextureSlotsPerStage>, kStageCount> samplers;
    RasterizerState rasterizer;
    std::array<Viewport, kMaxViewports> viewports{};
    int viewportCount = 0;
    std::array<Rect, kMaxViewports> scissors{};
    int scissorCount = 0;
    std::array<RenderTargetView, kMaxRenderTargets> renderTargets;
    DepthStencilView depthStencil;
    BlendState blend;
    std::array<float, 4> blendFactor{};
    std::uint32_t sampleMask = 0xffffffffu;
    DepthStencilState depthStencilState;
    std::uint32_t stencilRef = 0;
};

namespace Dirty {
enum : std::uint32_t {
    Pipeline = 0x1, InputLayout = 0x2, VertexBuffers = 0x4, Resources = 0x8, Constants = 0x10,
    Raster = 0x20, Blend = 0x40, DepthStencil = 0x80, Targets = 0x100, Viewports = 0x200,
    All = 0xffffffffu,
};
}

struct DeviceImpl {
    ~DeviceImpl();
    bool makeCurrent();

    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    GL *gl = nullptr;
    QString renderer;
    bool software = false;
    int maxTextureSize = 0;
    int maxSamples = 0;
    bool lost = false;

    GLuint vertexArray = 0;
    GLuint pipeline = 0;
    GLuint drawFramebuffer = 0;
    GLuint scratchFramebuffer = 0;
    GLuint scratchReadFramebuffer = 0;
    bool targetsComplete = false;
    int enabledAttributes = 0;

    BoundState state;
    std::uint32_t dirty = Dirty::All;
    // Context::setDrawClip and Context::beginDrawSignature.
    bool drawClipActive = false;
    Rect drawClip;
    bool signing = false;
    std::uint64_t signature = 0;
    std::shared_ptr<MemoryLedger> ledger = std::make_shared<MemoryLedger>();
};

struct SwapChainImpl {
    ~SwapChainImpl();
    Result createBuffers(int width, int height, Format format);
    std::weak_ptr<DeviceImpl> device;
    QPointer<ViewWidget> view;
    SwapChainDesc desc;
    Texture2D backBuffer;
    Texture2D frontBuffer;
    std::shared_ptr<void> frontFence;
    quint64 presents = 0;
};

// Fails cleanly (no GL call) when the device cannot be made current.
inline GL *current(const std::shared_ptr<DeviceImpl> &device)
{
    if (!device || device->lost || !device->makeCurrent())
        return nullptr;
    return device->gl;
}

// Marks a GPU write into a CPU-visible buffer, which a later map waits for (or reports).
void fenceWrite(GL &gl, GLsync &sync);

// NV12 (GpuNv12.cpp): the two-plane textures, their plane views and their copies.
Result createNv12Texture(GL &gl, const Texture2DDesc &desc, const SubresourceData *initialData,
                         std::shared_ptr<TextureImpl> *texture);
Result createNv12PlaneView(const std::shared_ptr<TextureImpl> &texture, const ShaderResourceViewDesc *desc,
                           std::shared_ptr<ShaderResourceViewImpl> *view);
void copyNv12(GL &gl, TextureImpl &destination, TextureImpl &source);
void updateNv12(GL &gl, TextureImpl &texture, const void *data, std::uint32_t rowPitch);
inline std::uint64_t nv12Bytes(int width, int height) { return std::uint64_t(width) * std::uint64_t(height) * 3 / 2; }

GLenum comparisonEnum(ComparisonFunc func);
void drainErrors(GL &gl);
Result errorResult(GL &gl);

} // namespace gpu::detail
