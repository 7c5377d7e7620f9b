#pragma once
// Plain descriptions of GPU resources and pipeline states, laid out after the
// Direct3D 11 model the rendering code follows: a description record is filled in and
// handed to a Device create function.
#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>

namespace gpu {

enum class Format {
    Unknown,
    RGBA8,      // bytes R, G, B, A (QImage::Format_RGBA8888)
    BGRA8,      // bytes B, G, R, A (QImage::Format_ARGB32 on little-endian hosts)
    BGRX8,      // as BGRA8, alpha reads as 1 (QImage::Format_RGB32)
    R8,
    RG8,
    R16Float,
    R32Float,
    RG32Float,
    RGB32Float, // vertex data only
    RGBA16Float,
    RGBA32Float,
    R16UInt,    // index data
    R32UInt,    // index data, vertex data
    D24S8,      // depth 24 bits unsigned normalised, stencil 8 bits
    D32Float,
    // Two planes of 4:2:0 video: luma bytes at the full size, then interleaved chroma byte
    // pairs (Cb, Cr) at half width and height; width and height even. Data and mapped rows
    // follow Direct3D's layout: the luma rows, then the chroma rows at the same pitch. A
    // view of format R8 shows the luma plane, one of RG8 the chroma plane.
    NV12,
};

enum class Usage { Default, Immutable, Dynamic, Staging };

namespace Bind {
enum : std::uint32_t {
    VertexBuffer = 0x1,
    IndexBuffer = 0x2,
    ConstantBuffer = 0x4,
    ShaderResource = 0x8,
    RenderTarget = 0x20,
    DepthStencil = 0x40,
};
}

namespace CpuAccess {
enum : std::uint32_t { Write = 0x10000, Read = 0x20000 };
}

namespace Misc {
enum : std::uint32_t {
    GenerateMips = 0x1,
    // Other devices of the share group may open the texture through a SharedHandle.
    Shared = 0x2,
};
}

// checkFormatSupport bits.
namespace FormatSupport {
enum : std::uint32_t {
    Buffer = 0x1,
    VertexBuffer = 0x2,
    IndexBuffer = 0x4,
    Texture2D = 0x20,
    ShaderSample = 0x200,
    MipAutogen = 0x20000,
    RenderTarget = 0x4000,
    Blendable = 0x8000,
    DepthStencil = 0x10000,
    MultisampleRenderTarget = 0x200000,
    MultisampleLoad = 0x400000,
    CpuLockable = 0x100,
};
}

struct SampleDesc {
    int count = 1;
    int quality = 0;
};

struct Texture2DDesc {
    int width = 0;
    int height = 0;
    int mipLevels = 1; // 0: the full chain down to 1 x 1
    int arraySize = 1;
    Format format = Format::Unknown;
    SampleDesc sampleDesc;
    Usage usage = Usage::Default;
    std::uint32_t bindFlags = 0;
    std::uint32_t cpuAccessFlags = 0;
    std::uint32_t miscFlags = 0;
};

struct BufferDesc {
    std::uint32_t byteWidth = 0;
    Usage usage = Usage::Default;
    std::uint32_t bindFlags = 0;
    std::uint32_t cpuAccessFlags = 0;
};

// Initial contents: one record per mip level (textures) or one for a buffer. rowPitch
// is the distance between rows in bytes; row 0 is the top row.
struct SubresourceData {
    const void *data = nullptr;
    std::uint32_t rowPitch = 0;
    std::uint32_t slicePitch = 0;
};

struct Box {
    std::uint32_t left = 0, top = 0, front = 0;
    std::uint32_t right = 0, bottom = 0, back = 1;
};

struct ShaderResourceViewDesc {
    Format format = Format::Unknown; // Unknown: the texture's format
    int mostDetailedMip = 0;
    int mipLevels = -1;              // -1: every level from mostDetailedMip on
};

struct RenderTargetViewDesc {
    Format format = Format::Unknown;
    int mipSlice = 0;
};

struct DepthStencilViewDesc {
    Format format = Format::Unknown;
    int mipSlice = 0;
};

enum class MapType { Read, Write, ReadWrite, WriteDiscard, WriteNoOverwrite };
namespace MapFlag {
enum : std::uint32_t { DoNotWait = 0x100000 };
}

struct MappedSubresource {
    void *data = nullptr;
    std::uint32_t rowPitch = 0;
    std::uint32_t depthPitch = 0;
};

// Shaders: GLSL 4.50 sources. Constant blocks, textures and samplers name their slot with
// layout(binding = n); the slot is per stage as in HLSL (b0 of the vertex and of the pixel
// stage are different slots). A texture slot n is read with the sampler of slot n.
// Stages pass values by location; attribute location i is element i of the input layout.
enum class ShaderStage { Vertex, Geometry, Pixel };

struct ShaderDefine {
    QString name;
    QString value;
};

enum class InputClass { PerVertex, PerInstance };

struct InputElementDesc {
    const char *semanticName = "";
    int semanticIndex = 0;
    Format format = Format::Unknown;
    int inputSlot = 0;
    std::uint32_t alignedByteOffset = 0;
    InputClass inputSlotClass = InputClass::PerVertex;
    int instanceDataStepRate = 0;
};

enum class PrimitiveTopology { Undefined, PointList, LineList, LineStrip, TriangleList, TriangleStrip };

enum class Blend {
    Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha,
    DestColor, InvDestColor, SrcAlphaSat, BlendFactor, InvBlendFactor,
};
enum class BlendOp { Add, Subtract, RevSubtract, Min, Max };

namespace ColorWrite {
enum : std::uint8_t { Red = 1, Green = 2, Blue = 4, Alpha = 8, All = 15 };
}

constexpr int kMaxRenderTargets = 8;
constexpr int kMaxViewports = 16;

struct RenderTargetBlendDesc {
    bool blendEnable = false;
    Blend srcBlend = Blend::One;
    Blend destBlend = Blend::Zero;
    BlendOp blendOp = BlendOp::Add;
    Blend srcBlendAlpha = Blend::One;
    Blend destBlendAlpha = Blend::Zero;
    BlendOp blendOpAlpha = BlendOp::Add;
    std::uint8_t renderTargetWriteMask = ColorWrite::All;
};

struct BlendDesc {
    bool alphaToCoverageEnable = false;
    bool independentBlendEnable = false; // false: renderTarget[0] holds for every target
    std::array<RenderTargetBlendDesc, kMaxRenderTargets> renderTarget{};
};

// Straight (non-premultiplied) alpha on target 0, the blend of every 2D view.
inline BlendDesc straightAlphaBlendDesc()
{
    BlendDesc desc;
    RenderTargetBlendDesc &target = desc.renderTarget[0];
    target.blendEnable = true;
    target.srcBlend = Blend::SrcAlpha;
    target.destBlend = Blend::InvSrcAlpha;
    target.blendOp = BlendOp::Add;
    target.srcBlendAlpha = Blend::One;
    target.destBlendAlpha = Blend::InvSrcAlpha;
    target.blendOpAlpha = BlendOp::Add;
    target.renderTargetWriteMask = ColorWrite::All;
    return desc;
}

enum class FillMode { Wireframe, Solid };
enum class CullMode { None, Front, Back };

// Defaults are those of an unbound state: solid, back faces culled, clockwise front faces.
struct RasterizerDesc {
    FillMode fillMode = FillMode::Solid;
    CullMode cullMode = CullMode::Back;
    bool frontCounterClockwise = false;
    int depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool depthClipEnable = true;
    bool scissorEnable = false;
    bool multisampleEnable = false;
    bool antialiasedLineEnable = false;
};

enum class ComparisonFunc { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class DepthWriteMask { Zero, All };
enum class StencilOp { Keep, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };

struct DepthStencilOpDesc {
    StencilOp stencilFailOp = StencilOp::Keep;
    StencilOp stencilDepthFailOp = StencilOp::Keep;
    StencilOp stencilPassOp = StencilOp::Keep;
    ComparisonFunc stencilFunc = ComparisonFunc::Always;
};

struct DepthStencilDesc {
    bool depthEnable = true;
    DepthWriteMask depthWriteMask = DepthWriteMask::All;
    ComparisonFunc depthFunc = ComparisonFunc::Less;
    bool stencilEnable = false;
    std::uint8_t stencilReadMask = 0xff;
    std::uint8_t stencilWriteMask = 0xff;
    DepthStencilOpDesc frontFace;
    DepthStencilOpDesc backFace;
};

// Filter values combine min, mag and mip choices; Comparison* filters compare against
// the reference value (shadow maps, sampler2DShadow in GLSL).
enum class Filter {
    MinMagMipPoint = 0x00,
    MinMagPointMipLinear = 0x01,
    MinPointMagLinearMipPoint = 0x04,
    MinPointMagMipLinear = 0x05,
    MinLinearMagMipPoint = 0x10,
    MinLinearMagPointMipLinear = 0x11,
    MinMagLinearMipPoint = 0x14,
    MinMagMipLinear = 0x15,
    Anisotropic = 0x55,
    ComparisonMinMagMipPoint = 0x80,
    ComparisonMinMagLinearMipPoint = 0x94,
    ComparisonMinMagMipLinear = 0x95,
    ComparisonAnisotropic = 0xd5,
};

enum class TextureAddressMode { Wrap, Mirror, Clamp, Border, MirrorOnce };

struct SamplerDesc {
    Filter filter = Filter::MinMagMipLinear;
    TextureAddressMode addressU = TextureAddressMode::Clamp;
    TextureAddressMode addressV = TextureAddressMode::Clamp;
    TextureAddressMode addressW = TextureAddressMode::Clamp;
    float mipLodBias = 0.0f;
    int maxAnisotropy = 1;
    ComparisonFunc comparisonFunc = ComparisonFunc::Never;
    std::array<float, 4> borderColor{1.0f, 1.0f, 1.0f, 1.0f};
    float minLod = -std::numeric_limits<float>::max();
    float maxLod = std::numeric_limits<float>::max();
};

// Trilinear filtering, clamped on every axis, every level: the sampler of the 2D views.
inline SamplerDesc linearClampSamplerDesc()
{
    SamplerDesc desc;
    desc.filter = Filter::MinMagMipLinear;
    desc.addressU = desc.addressV = desc.addressW = TextureAddressMode::Clamp;
    desc.mipLodBias = 0.0f;
    desc.comparisonFunc = ComparisonFunc::Never;
    desc.minLod = 0.0f;
    desc.maxLod = std::numeric_limits<float>::max();
    return desc;
}

// Pixels, origin top-left, depth 0..1.
struct Viewport {
    float topLeftX = 0.0f;
    float topLeftY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

namespace Clear {
enum : std::uint32_t { Depth = 0x1, Stencil = 0x2 };
}

enum class DriverType {
    Unknown,  // on an explicit adapter
    Hardware, // a GPU; fails on a software rasteriser
    Software, // whatever the system renders with, the software rasteriser included
};

enum class QueryType { Event };

enum class SwapEffect { Discard, FlipDiscard };

struct SwapChainDesc {
    int width = 0;
    int height = 0;
    Format format = Format::RGBA8;
    int bufferCount = 2;
    SwapEffect swapEffect = SwapEffect::Discard;
};

} // namespace gpu
