// How each format is stored, transferred and read as a vertex attribute.
#include "platform/gpu/GpuPrivate.h"

namespace gpu::detail {

const FormatInfo &formatInfo(Format format)
{
    static const FormatInfo none;
    static const FormatInfo rgba8{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, false, false, 4, GL_UNSIGNED_BYTE, true, false};
    static const FormatInfo bgra8{GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, false, 0, 0, false, false};
    static const FormatInfo bgrx8{GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, true, 0, 0, false, false};
    static const FormatInfo r8{GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, 0, 0, false, false};
    static const FormatInfo rg8{GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, false, false, 0, 0, false, false};
    static const FormatInfo r16f{GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, false, false, 0, 0, false, false};
    static const FormatInfo r32f{GL_R32F, GL_RED, GL_FLOAT, 4, false, false, false, 1, GL_FLOAT, false, false};
    static const FormatInfo rg32f{GL_RG32F, GL_RG, GL_FLOAT, 8, false, false, false, 2, GL_FLOAT, false, false};
    static const FormatInfo rgb32f{0, GL_RGB, GL_FLOAT, 12, false, false, false, 3, GL_FLOAT, false, false};
    static const FormatInfo rgba16f{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, false, false, 0, 0, false, false};
    static const FormatInfo rgba32f{GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, false, false, 4, GL_FLOAT, false, false};
    static const FormatInfo r16ui{0, 0, GL_UNSIGNED_SHORT, 2, false, false, false, 0, 0, false, true};
    static const FormatInfo r32ui{0, 0, GL_UNSIGNED_INT, 4, false, false, false, 1, GL_UNSIGNED_INT, false, true};
    static const FormatInfo d24s8{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, true, true, false, 0, 0, false, false};
    static const FormatInfo nv12{GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, 0, 0, false, false};
    static const FormatInfo d32f{GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, true, false, false, 0, 0, false, false};
    switch (format) {
    case Format::RGBA8: return rgba8;
    case Format::BGRA8: return bgra8;
    case Format::BGRX8: return bgrx8;
    case Format::R8: return r8;
    case Format::RG8: return rg8;
    case Format::R16Float: return r16f;
    case Format::R32Float: return r32f;
    case Format::RG32Float: return rg32f;
    case Format::RGB32Float: return rgb32f;
    case Format::RGBA16Float: return rgba16f;
    case Format::RGBA32Float: return rgba32f;
    case Format::R16UInt: return r16ui;
    case Format::R32UInt: return r32ui;
    case Format::D24S8: return d24s8;
    case Format::D32Float: return d32f;
    case Format::NV12: return nv12;
    case Format::Unknown: break;
    }
    return none;
}

} // namespace gpu::detail
