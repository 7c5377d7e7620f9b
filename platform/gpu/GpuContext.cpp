// The immediate context: state kept on the CPU side and applied to the device's OpenGL
// context just before the draw that needs it.
#include "platform/gpu/GpuPrivate.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace gpu {

using namespace detail;

namespace detail {

GLenum comparisonEnum(ComparisonFunc func)
{
    switch (func) {
    case ComparisonFunc::Never: return GL_NEVER;
    case ComparisonFunc::Less: return GL_LESS;
    case ComparisonFunc::Equal: return GL_EQUAL;
    case ComparisonFunc::LessEqual: return GL_LEQUAL;
    case ComparisonFunc::Greater: return GL_GREATER;
    case ComparisonFunc::NotEqual: return GL_NOTEQUAL;
    case ComparisonFunc::GreaterEqual: return GL_GEQUAL;
    case ComparisonFunc::Always: return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

void fenceWrite(GL &gl, GLsync &sync)
{
    if (sync)
        gl.glDeleteSync(sync);
    sync = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

} // namespace detail

namespace {

// The top-left clip origin also turns OpenGL's winding around, so its GL_CW is what the
// screen shows as clockwise.
constexpr GLenum kScreenClockwise = GL_CW;
constexpr GLenum kScreenCounterClockwise = GL_CCW;

GLenum blendFactor(Blend blend)
{
    switch (blend) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor: return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}

GLenum blendEquation(BlendOp op)
{
    switch (op) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

GLenum stencilOp(StencilOp op)
{
    switch (op) {
    case StencilOp::Keep: return GL_KEEP;
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Incr: return GL_INCR_WRAP;
    case StencilOp::Decr: return GL_DECR_WRAP;
    }
    return GL_KEEP;
}

GLenum primitiveMode(PrimitiveTopology topology)
{
    switch (topology) {
    case PrimitiveTopology::PointList: return GL_POINTS;
    case PrimitiveTopology::LineList: return GL_LINES;
    case PrimitiveTopology::LineStrip: return GL_LINE_STRIP;
    case PrimitiveTopology::TriangleList: return GL_TRIANGLES;
    case PrimitiveTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveTopology::Undefined: break;
    }
    return GL_NONE;
}

void applyRasterizer(GL &gl, const RasterizerDesc &r)
{
    gl.glPolygonMode(GL_FRONT_AND_BACK, r.fillMode == FillMode::Wireframe ? GL_LINE : GL_FILL);
    if (r.cullMode == CullMode::None) {
        gl.glDisable(GL_CULL_FACE);
    } else {
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(r.cullMode == CullMode::Front ? GL_FRONT : GL_BACK);
    }
    gl.glFrontFace(r.frontCounterClockwise ? kScreenCounterClockwise : kScreenClockwise);
    const bool offset = r.depthBias != 0 || r.slopeScaledDepthBias != 0.0f;
    for (GLenum mode : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE}) {
        if (offset)
            gl.glEnable(mode);
        else
            gl.glDisable(mode);
    }
    if (offset)
        gl.glPolygonOffset(r.slopeScaledDepthBias, float(r.depthBias));
    if (r.depthClipEnable)
        gl.glDisable(GL_DEPTH_CLAMP);
    else
        gl.glEnable(GL_DEPTH_CLAMP);
    if (r.scissorEnable)
        gl.glEnable(GL_SCISSOR_TEST);
    else
        gl.glDisable(GL_SCISSOR_TEST);
    if (r.antialiasedLineEnable && !r.multisampleEnable)
        gl.glEnable(GL_LINE_SMOOTH);
    else
        gl.glDisable(GL_LINE_SMOOTH);
}

void applyBlend(GL &gl, const BlendDesc &b, const std::array<float, 4> &factor, std::uint32_t sampleMask)
{
    for (int i = 0; i < kMaxRenderTargets; ++i) {
        const RenderTargetBlendDesc &t = b.renderTarget[size_t(i)];
        if (t.blendEnable)
            gl.glEnablei(GL_BLEND, GLuint(i));
        else
            gl.glDisablei(GL_BLEND, GLuint(i));
        gl.glBlendFuncSeparatei(GLuint(i), blendFactor(t.srcBlend), blendFactor(t.destBlend),
                                blendFactor(t.srcBlendAlpha), blendFactor(t.destBlendAlpha));
        gl.glBlendEquationSeparatei(GLuint(i), blendEquation(t.blendOp), blendEquation(t.blendOpAlpha));
        const std::uint8_t m = t.renderTargetWriteMask;
        gl.glColorMaski(GLuint(i), (m & ColorWrite::Red) != 0, (m & ColorWrite::Green) != 0,
                        (m & ColorWrite::Blue) != 0, (m & ColorWrite::Alpha) != 0);
    }
    gl.glBlendColor(factor[0], factor[1], factor[2], factor[3]);
    if (b.alphaToCoverageEnable)
        gl.glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else
        gl.glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    if (sampleMask != 0xffffffffu) {
        gl.glEnable(GL_SAMPLE_MASK);
        gl.glSampleMaski(0, sampleMask);
    } else {
        gl.glDisable(GL_SAMPLE_MASK);
    }
}

void applyDepthStencil(GL &gl, const DepthStencilDesc &d, std::uint32_t ref)
{
    if (d.depthEnable)
        gl.glEnable(GL_DEPTH_TEST);
    else
        gl.glDisable(GL_DEPTH_TEST);
    gl.glDepthMask(d.depthWriteMask == DepthWriteMask::All ? GL_TRUE : GL_FALSE);
    gl.glDepthFunc(comparisonEnum(d.depthFunc));
    if (d.stencilEnable)
        gl.glEnable(GL_STENCIL_TEST);
    else
        gl.glDisable(GL_STENCIL_TEST);
    const std::pair<GLenum, const DepthStencilOpDesc *> faces[] = {{GL_FRONT, &d.frontFace}, {GL_BACK, &d.backFace}};
    for (const auto &[face, op] : faces) {
        gl.glStencilFuncSeparate(face, comparisonEnum(op->stencilFunc), GLint(ref), d.stencilReadMask);
        gl.glStencilOpSeparate(face, stencilOp(op->stencilFailOp), stencilOp(op->stencilDepthFailOp),
                               stencilOp(op->stencilPassOp));
        gl.glStencilMaskSeparate(face, d.stencilWriteMask);
    }
}

void attachDepth(GL &gl, GLuint framebuffer, const DepthStencilViewImpl *view)
{
    gl.glNamedFramebufferTexture(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    if (!view)
        return;
    const bool stencil = formatInfo(view->texture->desc.format).stencil;
    gl.glNamedFramebufferTexture(framebuffer, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                 view->texture->name, view->mip);
}

void applyTargets(DeviceImpl &d, GL &gl)
{
    GLenum buffers[kMaxRenderTargets];
    bool any = false;
    for (int i = 0; i < kMaxRenderTargets; ++i) {
        const RenderTargetView &view = d.state.renderTargets[size_t(i)];
        gl.glNamedFramebufferTexture(d.drawFramebuffer, GLenum(GL_COLOR_ATTACHMENT0 + i),
                                     view ? view.impl()->texture->name : 0, view ? view.impl()->mip : 0);
        buffers[i] = view ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GL_NONE;
        any = any || view;
    }
    attachDepth(gl, d.drawFramebuffer, d.state.depthStencil.impl());
    gl.glNamedFramebufferDrawBuffers(d.drawFramebuffer, kMaxRenderTargets, buffers);
    d.targetsComplete = (any || d.state.depthStencil)
        && gl.glCheckNamedFramebufferStatus(d.drawFramebuffer, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void applyInputLayout(DeviceImpl &d, GL &gl)
{
    const InputLayoutImpl *layout = d.state.inputLayout.impl();
    const int count = layout ? int(layout->elements.size()) : 0;
    for (int slot = 0; slot < kVertexBufferSlots; ++slot)
        gl.glVertexArrayBindingDivisor(d.vertexArray, GLuint(slot), 0);
    for (int i = 0; i < count; ++i) {
        const InputElementDesc &e = layout->elements[size_t(i)].desc;
        const FormatInfo &info = formatInfo(e.format);
        gl.glEnableVertexArrayAttrib(d.vertexArray, GLuint(i));
        if (info.integer)
            gl.glVertexArrayAttribIFormat(d.vertexArray, GLuint(i), info.components, info.attributeType, e.alignedByteOffset);
        else
            gl.glVertexArrayAttribFormat(d.vertexArray, GLuint(i), info.components, info.attributeType,
                                         info.normalized ? GL_TRUE : GL_FALSE, e.alignedByteOffset);
        gl.glVertexArrayAttribBinding(d.vertexArray, GLuint(i), GLuint(e.inputSlot));
        if (e.inputSlotClass == InputClass::PerInstance)
            gl.glVertexArrayBindingDivisor(d.vertexArray, GLuint(e.inputSlot), GLuint(std::max(e.instanceDataStepRate, 1)));
    }
    for (int i = count; i < d.enabledAttributes; ++i)
        gl.glDisableVertexArrayAttrib(d.vertexArray, GLuint(i));
    d.enabledAttributes = count;
}

// A clear of a rectangle only, or of everything when there is none. Window rows run top-down
// here, as in the scissor rectangles of the draws.
void limitClearTo(GL &gl, DeviceImpl &d, const Rect *rect)
{
    if (rect) {
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissorIndexed(0, rect->left, rect->top, std::max(0, rect->right - rect->left),
                            std::max(0, rect->bottom - rect->top));
        d.dirty |= Dirty::Viewports;
    } else {
        gl.glDisable(GL_SCISSOR_TEST);
    }
}

// A draw may write every bound colour target, and the depth-stencil target where its state
// writes depth or stencil.
void touchBoundTargets(DeviceImpl &d)
{
    for (const RenderTargetView &target : d.state.renderTargets)
        if (target)
            touchContent(target.impl()->texture.get());
    if (!d.state.depthStencil)
        return;
    const DepthStencilDesc desc = d.state.depthStencilState ? d.state.depthStencilState.impl()->desc : DepthStencilDesc();
    TextureImpl *texture = d.state.depthStencil.impl()->texture.get();
    if (!texture)
        return;
    if (desc.depthEnable && desc.depthWriteMask == DepthWriteMask::All)
        texture->contentStamp = nextContentStamp();
    if (desc.stencilEnable && desc.stencilWriteMask)
        texture->stencilStamp = nextContentStamp();
}

// A 64-bit mix of words, for draw signatures and buffer contents.
struct Mix {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    void word(std::uint64_t v)
    {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    void bytes(const void *data, std::size_t size)
    {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        word(size);
        for (; size >= 8; p += 8, size -= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            word(v);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, p, size);
        word(tail);
    }
    template <typename T> void value(const T &v) { bytes(&v, sizeof v); }
    void pointer(const void *p) { word(std::uint64_t(reinterpret_cast<std::uintptr_t>(p))); }
};

// Contents up to this size are hashed where they are written, so that constants written again
// with the same values sign a draw the same.
constexpr std::uint32_t kHashedBufferBytes = 64 * 1024;

void signBuffer(Mix &mix, const Buffer &buffer)
{
    mix.pointer(buffer.impl());
    mix.word(buffer ? buffer.impl()->contentKey : 0);
}

// The vertex slots the bound layout reads: those a draw without indices reads only in its
// vertex range, and those it reads whole (per-instance data, or indices that may point anywhere).
struct ReadSlots {
    std::uint32_t ranged = 0, whole = 0;
};

ReadSlots readSlots(const BoundState &s, bool indexed)
{
    ReadSlots slots;
    if (!s.inputLayout)
        return slots;
    std::uint32_t all = 0, instanced = 0;
    for (const InputElement &e : s.inputLayout.impl()->elements) {
        all |= 1u << e.desc.inputSlot;
        if (e.desc.inputSlotClass != InputClass::PerVertex)
            instanced |= 1u << e.desc.inputSlot;
    }
    slots.whole = indexed ? all : instanced;
    slots.ranged = all & ~slots.whole;
    return slots;
}

// What a mapped dynamic buffer holds in [from, to) sent to the GPU, once per map.
void sendShadow(GL &gl, BufferImpl &b, std::uint64_t from, std::uint64_t to)
{
    if (!b.shadowPending)
        return;
    from = std::min<std::uint64_t>(from, b.desc.byteWidth);
    to = std::min<std::uint64_t>(to, b.desc.byteWidth);
    if (from >= to || (from >= b.sentLeft && to <= b.sentRight))
        return;
    gl.glNamedBufferSubData(b.name, GLintptr(from), GLsizeiptr(to - from), b.shadow.data() + from);
    if (from <= b.sentRight && to >= b.sentLeft && b.sentLeft < b.sentRight) {
        b.sentLeft = std::min<std::uint32_t>(b.sentLeft, std::uint32_t(from));
        b.sentRight = std::max<std::uint32_t>(b.sentRight, std::uint32_t(to));
    } else {
        b.sentLeft = std::uint32_t(from);
        b.sentRight = std::uint32_t(to);
    }
    if (b.sentLeft == 0 && b.sentRight == b.desc.byteWidth)
        b.shadowPending = false;
}

void sendWholeShadow(GL &gl, const Buffer &buffer)
{
    if (buffer && buffer.impl()->shadowPending)
        sendShadow(gl, *buffer.impl(), 0, buffer.impl()->desc.byteWidth);
}

// Before a draw: the parts of mapped dynamic buffers it reads. vertices: the range of vertices
// a draw without indices reads; null for indexed draws, which may read any.
void sendShadowsForDraw(DeviceImpl &d, GL &gl, const std::pair<std::uint64_t, std::uint64_t> *vertices)
{
    const BoundState &s = d.state;
    const ReadSlots slots = readSlots(s, !vertices);
    for (int i = 0; i < kVertexBufferSlots; ++i) {
        const Buffer &b = s.vertexBuffers[size_t(i)];
        if (!b || !b.impl()->shadowPending)
            continue;
        const std::uint64_t stride = s.strides[size_t(i)], offset = s.offsets[size_t(i)];
        if (slots.ranged & (1u << i))
            sendShadow(gl, *b.impl(), offset + vertices->first * stride, offset + vertices->second * stride);
        else if (slots.whole & (1u << i))
            sendWholeShadow(gl, b);
    }
    sendWholeShadow(gl, s.indexBuffer);
    for (const auto &stage : s.constantBuffers)
        for (const Buffer &b : stage)
            sendWholeShadow(gl, b);
}

// A vertex buffer that a draw reads in [from, to) only: signed by those bytes when the last
// write gave all of them, so a shared buffer written afresh with the same vertices signs alike.
void signVertexRange(Mix &mix, const Buffer &buffer, std::uint64_t from, std::uint64_t to)
{
    const BufferImpl *b = buffer.impl();
    if (b && !b->shadow.empty() && from < to && to <= b->desc.byteWidth) {
        mix.pointer(b);
        mix.bytes(b->shadow.data() + from, size_t(to - from));
        mix.word(from);
        return;
    }
    if (b && b->writtenHash && from >= b->writtenLeft && to <= b->writtenRight && from < to) {
        mix.pointer(b);
        mix.word(b->writtenHash);
        mix.word(from);
        mix.word(to);
        return;
    }
    signBuffer(mix, buffer);
}

void signTexture(Mix &mix, const TextureImpl *texture)
{
    mix.pointer(texture);
    if (texture) {
        mix.value(texture->desc.width);
        mix.value(texture->desc.height);
        mix.value(texture->desc.format);
    }
}

// Everything bound that a draw reads or writes through, and how; the draw clip is left out.
// vertices: the range of vertices a draw without indices reads; null for indexed draws.
void signDraw(DeviceImpl &d, std::uint64_t kind, std::initializer_list<std::uint64_t> parameters,
              const std::pair<std::uint64_t, std::uint64_t> *vertices = nullptr)
{
    const BoundState &s = d.state;
    Mix mix;
    mix.word(d.signature);
    mix.word(kind);
    for (const std::uint64_t p : parameters)
        mix.word(p);
    mix.word(s.inputLayout ? s.inputLayout.impl()->serial : 0);
    const ReadSlots slots = readSlots(s, !vertices);
    for (int i = 0; i < kVertexBufferSlots; ++i) {
        if (!((slots.ranged | slots.whole) & (1u << i)))
            continue;
        const std::uint64_t stride = s.strides[size_t(i)], offset = s.offsets[size_t(i)];
        if (slots.ranged & (1u << i))
            signVertexRange(mix, s.vertexBuffers[size_t(i)], offset + vertices->first * stride,
                            offset + vertices->second * stride);
        else
            signBuffer(mix, s.vertexBuffers[size_t(i)]);
        mix.word(stride);
        mix.word(offset);
    }
    if (!vertices) {
        signBuffer(mix, s.indexBuffer);
        mix.value(s.indexFormat);
        mix.word(s.indexOffset);
    }
    mix.value(s.topology);
    // Only the slots the stage's shader reads: what the last draw left in others draws nothing.
    for (int stage = 0; stage < kStageCount; ++stage) {
        const Shader &shader = s.shaders[size_t(stage)];
        mix.word(shader ? shader.impl()->serial : 0);
        if (!shader)
            continue;
        const std::uint32_t constants = shader.impl()->constantSlotsUsed, textures = shader.impl()->textureSlotsUsed;
        for (int slot = 0; slot < kConstantSlotsPerStage; ++slot)
            if (constants & (1u << slot))
                signBuffer(mix, s.constantBuffers[size_t(stage)][size_t(slot)]);
        for (int slot = 0; slot < kTextureSlotsPerStage; ++slot) {
            if (!(textures & (1u << slot)))
                continue;
            const ShaderResourceView &v = s.resources[size_t(stage)][size_t(slot)];
            const SamplerState &sampler = s.samplers[size_t(stage)][size_t(slot)];
            mix.word(sampler ? sampler.impl()->serial : 0);
            mix.pointer(v.impl());
            if (v) {
                mix.word(v.impl()->texture ? v.impl()->texture->contentStamp : 0);
                mix.value(v.impl()->desc.format);
                mix.value(v.impl()->desc.mostDetailedMip);
                mix.value(v.impl()->desc.mipLevels);
            }
        }
    }
    mix.word(s.rasterizer ? s.rasterizer.impl()->serial : 0);
    mix.word(s.viewportCount);
    for (int i = 0; i < s.viewportCount; ++i)
        mix.value(s.viewports[size_t(i)]);
    if (s.rasterizer && s.rasterizer.impl()->desc.scissorEnable)
        for (int i = 0; i < s.scissorCount; ++i)
            mix.value(s.scissors[size_t(i)]);
    for (const RenderTargetView &target : s.renderTargets) {
        signTexture(mix, target ? target.impl()->texture.get() : nullptr);
        mix.word(target ? std::uint64_t(target.impl()->mip) : 0);
    }
    signTexture(mix, s.depthStencil ? s.depthStencil.impl()->texture.get() : nullptr);
    mix.word(s.blend ? s.blend.impl()->serial : 0);
    mix.value(s.blendFactor);
    mix.word(s.sampleMask);
    mix.word(s.depthStencilState ? s.depthStencilState.impl()->serial : 0);
    mix.word(s.stencilRef);
    d.signature = mix.h;
}

void signClear(DeviceImpl &d, std::uint64_t kind, const TextureImpl *target, const void *values, std::size_t size,
               const Rect *rect)
{
    Mix mix;
    mix.word(d.signature);
    mix.word(kind);
    signTexture(mix, target);
    mix.bytes(values, size);
    if (rect)
        mix.value(*rect);
    d.signature = mix.h;
}

// The draw clip on top of the state's own scissor. Re-applied before every draw while it is
// on, so the state's rectangles come back when it goes.
void applyDrawClip(DeviceImpl &d, GL &gl)
{
    if (!d.drawClipActive)
        return;
    const BoundState &s = d.state;
    Rect r = d.drawClip;
    if (s.rasterizer && s.rasterizer.impl()->desc.scissorEnable && s.scissorCount > 0) {
        const Rect &own = s.scissors[0];
        r = {std::max(r.left, own.left), std::max(r.top, own.top), std::min(r.right, own.right),
             std::min(r.bottom, own.bottom)};
    }
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissorIndexed(0, r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
    d.dirty |= Dirty::Raster | Dirty::Viewports;
}

// Brings the OpenGL state up to date; false when the draw cannot produce anything.
bool prepareDraw(DeviceImpl &d, GL &gl)
{
    BoundState &s = d.state;
    const std::uint32_t dirty = d.dirty;
    if (dirty & Dirty::Pipeline) {
        const GLbitfield bits[kStageCount] = {GL_VERTEX_SHADER_BIT, GL_GEOMETRY_SHADER_BIT, GL_FRAGMENT_SHADER_BIT};
        for (int i = 0; i < kStageCount; ++i)
            gl.glUseProgramStages(d.pipeline, bits[i], s.shaders[size_t(i)] ? s.shaders[size_t(i)].impl()->program : 0);
    }
    gl.glUseProgram(0);
    gl.glBindProgramPipeline(d.pipeline);
    gl.glBindVertexArray(d.vertexArray);
    if (dirty & Dirty::InputLayout)
        applyInputLayout(d, gl);
    if (dirty & Dirty::VertexBuffers) {
        GLuint names[kVertexBufferSlots];
        GLintptr offsets[kVertexBufferSlots];
        GLsizei strides[kVertexBufferSlots];
        for (int i = 0; i < kVertexBufferSlots; ++i) {
            names[i] = s.vertexBuffers[size_t(i)] ? s.vertexBuffers[size_t(i)].impl()->name : 0;
            offsets[i] = GLintptr(s.offsets[size_t(i)]);
            strides[i] = GLsizei(s.strides[size_t(i)]);
        }
        gl.glVertexArrayVertexBuffers(d.vertexArray, 0, kVertexBufferSlots, names, offsets, strides);
        gl.glVertexArrayElementBuffer(d.vertexArray, s.indexBuffer ? s.indexBuffer.impl()->name : 0);
    }
    if (dirty & Dirty::Constants) {
        GLuint names[kStageCount * kConstantSlotsPerStage];
        for (int stage = 0; stage < kStageCount; ++stage) {
            for (int slot = 0; slot < kConstantSlotsPerStage; ++slot) {
                const Buffer &b = s.constantBuffers[size_t(stage)][size_t(slot)];
                names[stage * kConstantSlotsPerStage + slot] = b ? b.impl()->name : 0;
            }
        }
        gl.glBindBuffersBase(GL_UNIFORM_BUFFER, 0, kStageCount * kConstantSlotsPerStage, names);
    }
    if (dirty & Dirty::Resources) {
        GLuint textures[kStageCount * kTextureSlotsPerStage];
        GLuint samplers[kStageCount * kTextureSlotsPerStage];
        for (int stage = 0; stage < kStageCount; ++stage) {
            for (int slot = 0; slot < kTextureSlotsPerStage; ++slot) {
                const ShaderResourceView &v = s.resources[size_t(stage)][size_t(slot)];
                const SamplerState &sampler = s.samplers[size_t(stage)][size_t(slot)];
                textures[stage * kTextureSlotsPerStage + slot] = v ? v.impl()->name : 0;
                samplers[stage * kTextureSlotsPerStage + slot] = sampler ? sampler.impl()->name : 0;
            }
        }
        gl.glBindTextures(0, kStageCount * kTextureSlotsPerStage, textures);
        gl.glBindSamplers(0, kStageCount * kTextureSlotsPerStage, samplers);
    }
    if (dirty & Dirty::Raster)
        applyRasterizer(gl, s.rasterizer ? s.rasterizer.impl()->desc : RasterizerDesc());
    if (dirty & Dirty::Blend)
        applyBlend(gl, s.blend ? s.blend.impl()->desc : BlendDesc(), s.blendFactor, s.sampleMask);
    if (dirty & Dirty::DepthStencil)
        applyDepthStencil(gl, s.depthStencilState ? s.depthStencilState.impl()->desc : DepthStencilDesc(), s.stencilRef);
    if (dirty & Dirty::Targets)
        applyTargets(d, gl);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.drawFramebuffer);
    if (dirty & Dirty::Viewports) {
        for (int i = 0; i < s.viewportCount; ++i) {
            const Viewport &v = s.viewports[size_t(i)];
            gl.glViewportIndexedf(GLuint(i), v.topLeftX, v.topLeftY, v.width, v.height);
            gl.glDepthRangeIndexed(GLuint(i), v.minDepth, v.maxDepth);
        }
        for (int i = 0; i < s.scissorCount; ++i) {
            const Rect &r = s.scissors[size_t(i)];
            gl.glScissorIndexed(GLuint(i), r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
        }
    }
    d.dirty = 0;
    applyDrawClip(d, gl);
    return s.shaders[0] && d.targetsComplete && s.viewportCount > 0 && primitiveMode(s.topology) != GL_NONE;
}

// Waits for a pending GPU write into a CPU-visible buffer, or reports that it is pending.
Result waitForWrite(GL &gl, GLsync &sync, bool doNotWait)
{
    if (!sync)
        return S_OK;
    for (;;) {
        const GLenum status = gl.glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, doNotWait ? 0 : 1000000000ull);
        if (status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED)
            break;
        if (status == GL_WAIT_FAILED)
            return DXGI_ERROR_DEVICE_REMOVED;
        if (doNotWait)
            return DXGI_ERROR_WAS_STILL_DRAWING;
    }
    gl.glDeleteSync(sync);
    sync = nullptr;
    return S_OK;
}

int levelWidth(const TextureImpl &t, int level) { return std::max(1, t.desc.width >> level); }
int levelHeight(const TextureImpl &t, int level) { return std::max(1, t.desc.height >> level); }

// One rectangle of one level, between any two textures of one format.
void copyRegion(GL &gl, TextureImpl &dst, int dstLevel, int dx, int dy, TextureImpl &src, int srcLevel,
                int sx, int sy, int w, int h)
{
    const FormatInfo &info = formatInfo(src.desc.format);
    const int bpp = info.bytesPerPixel;
    if (src.name && dst.name) {
        gl.glCopyImageSubData(src.name, src.target, srcLevel, sx, sy, 0, dst.name, dst.target, dstLevel, dx, dy, 0, w, h, 1);
    } else if (src.name && !dst.name) {
        if (src.target != GL_TEXTURE_2D)
            return;
        const int dstWidth = levelWidth(dst, dstLevel);
        const std::uint64_t offset = dst.levelOffsets[size_t(dstLevel)] + (std::uint64_t(dy) * dstWidth + dx) * bpp;
        gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, dst.pixelBuffer);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glPixelStorei(GL_PACK_ROW_LENGTH, dstWidth);
        gl.glGetTextureSubImage(src.name, srcLevel, sx, sy, 0, w, h, 1, info.transferFormat, info.transferType,
                                GLsizei(dst.byteSize - offset), reinterpret_cast<void *>(offset));
        gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        fenceWrite(gl, dst.pendingWrite);
    } else if (!src.name && dst.name) {
        const int srcWidth = levelWidth(src, srcLevel);
        const std::uint64_t offset = src.levelOffsets[size_t(srcLevel)] + (std::uint64_t(sy) * srcWidth + sx) * bpp;
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, src.pixelBuffer);
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, srcWidth);
        gl.glTextureSubImage2D(dst.name, dstLevel, dx, dy, w, h, info.transferFormat, info.transferType,
                               reinterpret_cast<void *>(offset));
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    } else {
        const int srcWidth = levelWidth(src, srcLevel), dstWidth = levelWidth(dst, dstLevel);
        for (int row = 0; row < h; ++row) {
            const std::uint64_t from = src.levelOffsets[size_t(srcLevel)] + (std::uint64_t(sy + row) * srcWidth + sx) * bpp;
            const std::uint64_t to = dst.levelOffsets[size_t(dstLevel)] + (std::uint64_t(dy + row) * dstWidth + dx) * bpp;
            gl.glCopyNamedBufferSubData(src.pixelBuffer, dst.pixelBuffer, GLintptr(from), GLintptr(to), GLsizeiptr(w) * bpp);
        }
        fenceWrite(gl, dst.pendingWrite);
    }
}

// Fewer vertices gain too little from being kept once to pay for the finding of repeats; more
// would hold up the first frame of a large import (it reads the list back whole).
constexpr std::uint32_t kWeldedFewestVertices = 3 * 4096;
constexpr std::uint32_t kWeldedMostVertices = 3 * 65536;

void releaseWelded(BufferImpl &b, GL &gl)
{
    BufferImpl::Welded &w = b.welded;
    if (w.vertices)
        gl.glDeleteBuffers(1, &w.vertices);
    if (w.indices)
        gl.glDeleteBuffers(1, &w.indices);
    if (b.ledger)
        b.ledger->bufferBytes -= w.bytes;
    w = BufferImpl::Welded();
}

GLuint newStorage(GL &gl, const void *data, std::size_t bytes)
{
    GLuint name = 0;
    drainErrors(gl);
    gl.glCreateBuffers(1, &name);
    gl.glNamedBufferStorage(name, GLsizeiptr(bytes), data, 0);
    if (failed(errorResult(gl))) {
        gl.glDeleteBuffers(1, &name);
        return 0;
    }
    return name;
}

// The vertex buffer of slot 0 with its repeated vertices kept once, when a triangle list drawn
// from it reads that slot alone, record by record, and gains from it; else null.
const BufferImpl::Welded *weldedVertices(DeviceImpl &d, GL &gl)
{
    const BoundState &s = d.state;
    if (s.topology != PrimitiveTopology::TriangleList || !s.shaders[0] || !s.vertexBuffers[0] || s.offsets[0] != 0)
        return nullptr;
    const ReadSlots slots = readSlots(s, false);
    if (slots.ranged != 1u || slots.whole != 0u)
        return nullptr;
    BufferImpl &b = *s.vertexBuffers[0].impl();
    const std::uint32_t stride = s.strides[0];
    // Dynamic buffers are written afresh from frame to frame.
    if ((b.desc.usage != Usage::Default && b.desc.usage != Usage::Immutable) || b.mapped || stride == 0
        || stride % 4 != 0 || b.desc.byteWidth / stride < kWeldedFewestVertices
        || b.desc.byteWidth / stride > kWeldedMostVertices)
        return nullptr;
    Mix key;
    key.word(b.contentKey);
    key.word(stride);
    if (b.welded.key == key.h)
        return b.welded.worth ? &b.welded : nullptr;
    releaseWelded(b, gl);
    b.welded.key = key.h;
    const std::uint32_t count = b.desc.byteWidth / stride;
    std::vector<unsigned char> bytes(std::size_t(count) * stride);
    gl.glGetNamedBufferSubData(b.name, 0, GLsizeiptr(bytes.size()), bytes.data());
    // Open addressing over the first vertex of each kind; equal means equal in every byte.
    std::size_t side = 1;
    while (side < 2 * std::size_t(count))
        side <<= 1;
    std::vector<std::uint32_t> slotsOf(side, ~0u), kept;
    std::vector<std::uint32_t> map(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char *v = bytes.data() + std::size_t(i) * stride;
        Mix h;
        h.bytes(v, stride);
        std::size_t at = h.h & (side - 1);
        while (slotsOf[at] != ~0u && std::memcmp(bytes.data() + std::size_t(kept[slotsOf[at]]) * stride, v, stride) != 0)
            at = (at + 1) & (side - 1);
        if (slotsOf[at] == ~0u) {
            slotsOf[at] = std::uint32_t(kept.size());
            kept.push_back(i);
        }
        map[i] = slotsOf[at];
    }
    if (2 * kept.size() > count)
        return nullptr;
    std::vector<unsigned char> vertices(kept.size() * stride);
    for (std::size_t k = 0; k < kept.size(); ++k)
        std::memcpy(vertices.data() + k * stride, bytes.data() + std::size_t(kept[k]) * stride, stride);
    BufferImpl::Welded &w = b.welded;
    w.vertices = newStorage(gl, vertices.data(), vertices.size());
    w.indices = w.vertices ? newStorage(gl, map.data(), map.size() * 4) : 0;
    if (!w.indices) {
        releaseWelded(b, gl);
        b.welded.key = key.h;
        return nullptr;
    }
    w.worth = true;
    w.bytes = vertices.size() + map.size() * 4;
    if (b.ledger)
        b.ledger->bufferBytes += w.bytes;
    w.map = std::move(map);
    return &w;
}

// The bound index buffer's indices from baseVertex on, taken onto the vertices the welded
// buffer keeps; null when one points outside the vertex buffer.
GLuint weldedIndices(DeviceImpl &d, GL &gl, const BufferImpl &vertexBuffer, std::int32_t baseVertex)
{
    const BoundState &s = d.state;
    BufferImpl &b = *s.indexBuffer.impl();
    if ((b.desc.usage != Usage::Default && b.desc.usage != Usage::Immutable) || b.mapped)
        return 0;
    const bool wide = s.indexFormat == Format::R32UInt;
    Mix key;
    key.word(b.contentKey);
    key.word(wide);
    key.word(std::uint64_t(std::int64_t(baseVertex)));
    BufferImpl::Welded &w = b.welded;
    const bool same = w.key == key.h && w.over == &vertexBuffer && w.overKey == vertexBuffer.welded.key;
    if (same && (w.worth || w.tried))
        return w.worth ? w.indices : 0;
    if (!same) {
        // Lists made for one frame only (the part a moving light reaches) are drawn as they
        // are: they are taken over at their second draw.
        releaseWelded(b, gl);
        w.key = key.h;
        w.over = &vertexBuffer;
        w.overKey = vertexBuffer.welded.key;
        return 0;
    }
    w.tried = true;
    const std::size_t size = wide ? 4 : 2, count = b.desc.byteWidth / size;
    std::vector<unsigned char> bytes(count * size);
    gl.glGetNamedBufferSubData(b.name, 0, GLsizeiptr(bytes.size()), bytes.data());
    const std::vector<std::uint32_t> &map = vertexBuffer.welded.map;
    std::vector<std::uint32_t> indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t index = 0;
        if (wide) {
            std::memcpy(&index, bytes.data() + 4 * i, 4);
        } else {
            std::uint16_t narrow = 0;
            std::memcpy(&narrow, bytes.data() + 2 * i, 2);
            index = narrow;
        }
        const std::int64_t at = std::int64_t(index) + baseVertex;
        if (at < 0 || at >= std::int64_t(map.size()))
            return 0;
        indices[i] = map[std::size_t(at)];
    }
    w.indices = newStorage(gl, indices.data(), indices.size() * 4);
    if (!w.indices)
        return 0;
    w.worth = true;
    w.bytes = indices.size() * 4;
    if (b.ledger)
        b.ledger->bufferBytes += w.bytes;
    return w.indices;
}

// Draws through the welded buffers, then leaves the bound buffers to be set again.
void drawWelded(DeviceImpl &d, GL &gl, GLuint vertices, GLuint indices, std::uint32_t count, std::uint32_t first)
{
    const BoundState &s = d.state;
    gl.glVertexArrayVertexBuffer(d.vertexArray, 0, vertices, 0, GLsizei(s.strides[0]));
    gl.glVertexArrayElementBuffer(d.vertexArray, indices);
    gl.glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT, reinterpret_cast<const void *>(std::uintptr_t(first) * 4));
    d.dirty |= Dirty::VertexBuffers;
}

} // namespace

// --- binding -----------------------------------------------------------------------------

void Context::setInputLayout(const InputLayout &layout)
{
    if (!m_device || m_device->state.inputLayout == layout)
        return;
    m_device->state.inputLayout = layout;
    m_device->dirty |= Dirty::InputLayout;
}

void Context::setVertexBuffers(int startSlot, int count, const Buffer *buffers, const std::uint32_t *strides,
                               const std::uint32_t *offsets)
{
    if (!m_device || startSlot < 0)
        return;
    BoundState &s = m_device->state;
    for (int i = 0; i < count && startSlot + i < kVertexBufferSlots; ++i) {
        const size_t slot = size_t(startSlot + i);
        s.vertexBuffers[slot] = buffers ? buffers[i] : Buffer();
        s.strides[slot] = strides ? strides[i] : 0;
        s.offsets[slot] = offsets ? offsets[i] : 0;
    }
    m_device->dirty |= Dirty::VertexBuffers;
}

void Context::setVertexBuffer(int slot, const Buffer &buffer, std::uint32_t stride, std::uint32_t offset)
{
    setVertexBuffers(slot, 1, &buffer, &stride, &offset);
}

void Context::setIndexBuffer(const Buffer &buffer, Format format, std::uint32_t offset)
{
    if (!m_device)
        return;
    BoundState &s = m_device->state;
    s.indexBuffer = buffer;
    s.indexFormat = format == Format::R32UInt ? Format::R32UInt : Format::R16UInt;
    s.indexOffset = offset;
    m_device->dirty |= Dirty::VertexBuffers;
}

void Context::setPrimitiveTopology(PrimitiveTopology topology)
{
    if (m_device)
        m_device->state.topology = topology;
}

void Context::setShader(ShaderStage stage, const Shader &shader)
{
    if (!m_device || (shader && shader.stage() != stage))
        return;
    Shader &bound = m_device->state.shaders[size_t(stageIndex(stage))];
    if (bound == shader)
        return;
    bound = shader;
    m_device->dirty |= Dirty::Pipeline;
}

void Context::setConstantBuffers(ShaderStage stage, int startSlot, int count, const Buffer *buffers)
{
    if (!m_device || startSlot < 0)
        return;
    auto &slots = m_device->state.constantBuffers[size_t(stageIndex(stage))];
    for (int i = 0; i < count && startSlot + i < kConstantSlotsPerStage; ++i)
        slots[size_t(startSlot + i)] = buffers ? buffers[i] : Buffer();
    m_device->dirty |= Dirty::Constants;
}

void Context::setConstantBuffer(ShaderStage stage, int slot, const Buffer &buffer)
{
    setConstantBuffers(stage, slot, 1, &buffer);
}

void Context::setShaderResources(ShaderStage stage, int startSlot, int count, const ShaderResourceView *views)
{
    if (!m_device || startSlot < 0)
        return;
    auto &slots = m_device->state.resources[size_t(stageIndex(stage))];
    for (int i = 0; i < count && startSlot + i < kTextureSlotsPerStage; ++i)
        slots[size_t(startSlot + i)] = views ? views[i] : ShaderResourceView();
    m_device->dirty |= Dirty::Resources;
}

void Context::setShaderResource(ShaderStage stage, int slot, const ShaderResourceView &view)
{
    setShaderResources(stage, slot, 1, &view);
}

void Context::setSamplers(ShaderStage stage, int startSlot, int count, const SamplerState *samplers)
{
    if (!m_device || startSlot < 0)
        return;
    auto &slots = m_device->state.samplers[size_t(stageIndex(stage))];
    for (int i = 0; i < count && startSlot + i < kTextureSlotsPerStage; ++i)
        slots[size_t(startSlot + i)] = samplers ? samplers[i] : SamplerState();
    m_device->dirty |= Dirty::Resources;
}

void Context::setSampler(ShaderStage stage, int slot, const SamplerState &sampler)
{
    setSamplers(stage, slot, 1, &sampler);
}

void Context::setRasterizerState(const RasterizerState &state)
{
    if (!m_device)
        return;
    m_device->state.rasterizer = state;
    m_device->dirty |= Dirty::Raster;
}

void Context::setViewports(int count, const Viewport *viewports)
{
    if (!m_device)
        return;
    BoundState &s = m_device->state;
    s.viewportCount = viewports ? std::clamp(count, 0, kMaxViewports) : 0;
    for (int i = 0; i < s.viewportCount; ++i)
        s.viewports[size_t(i)] = viewports[i];
    m_device->dirty |= Dirty::Viewports;
}

void Context::setScissorRects(int count, const Rect *rects)
{
    if (!m_device)
        return;
    BoundState &s = m_device->state;
    s.scissorCount = rects ? std::clamp(count, 0, kMaxViewports) : 0;
    for (int i = 0; i < s.scissorCount; ++i)
        s.scissors[size_t(i)] = rects[i];
    m_device->dirty |= Dirty::Viewports;
}

void Context::setRenderTargets(int count, const RenderTargetView *views, const DepthStencilView &depthStencil)
{
    if (!m_device)
        return;
    BoundState &s = m_device->state;
    for (int i = 0; i < kMaxRenderTargets; ++i)
        s.renderTargets[size_t(i)] = (views && i < count) ? views[i] : RenderTargetView();
    s.depthStencil = depthStencil;
    // Attached at once, so that no released texture stays attached to this context.
    if (GL *gl = current(m_device))
        applyTargets(*m_device, *gl);
    m_device->dirty &= ~std::uint32_t(Dirty::Targets);
}

void Context::setBlendState(const BlendState &state, const std::array<float, 4> &blendFactor, std::uint32_t sampleMask)
{
    if (!m_device)
        return;
    BoundState &s = m_device->state;
    s.blend = state;
    s.blendFactor = blendFactor;
    s.sampleMask = sampleMask;
    m_device->dirty |= Dirty::Blend;
}

void Context::setDepthStencilState(const DepthStencilState &state, std::uint32_t stencilRef)
{
    if (!m_device)
        return;
    m_device->state.depthStencilState = state;
    m_device->state.stencilRef = stencilRef;
    m_device->dirty |= Dirty::DepthStencil;
}

// --- getters --------------------------------------------------------------------------------

InputLayout Context::inputLayout() const { return m_device ? m_device->state.inputLayout : InputLayout(); }

Buffer Context::vertexBuffer(int slot, std::uint32_t *stride, std::uint32_t *offset) const
{
    if (!m_device || slot < 0 || slot >= kVertexBufferSlots)
        return {};
    if (stride)
        *stride = m_device->state.strides[size_t(slot)];
    if (offset)
        *offset = m_device->state.offsets[size_t(slot)];
    return m_device->state.vertexBuffers[size_t(slot)];
}

PrimitiveTopology Context::primitiveTopology() const
{
    return m_device ? m_device->state.topology : PrimitiveTopology::Undefined;
}

Shader Context::shader(ShaderStage stage) const
{
    return m_device ? m_device->state.shaders[size_t(stageIndex(stage))] : Shader();
}

Buffer Context::constantBuffer(ShaderStage stage, int slot) const
{
    if (!m_device || slot < 0 || slot >= kConstantSlotsPerStage)
        return {};
    return m_device->state.constantBuffers[size_t(stageIndex(stage))][size_t(slot)];
}

ShaderResourceView Context::shaderResource(ShaderStage stage, int slot) const
{
    if (!m_device || slot < 0 || slot >= kTextureSlotsPerStage)
        return {};
    return m_device->state.resources[size_t(stageIndex(stage))][size_t(slot)];
}

SamplerState Context::sampler(ShaderStage stage, int slot) const
{
    if (!m_device || slot < 0 || slot >= kTextureSlotsPerStage)
        return {};
    return m_device->state.samplers[size_t(stageIndex(stage))][size_t(slot)];
}

RasterizerState Context::rasterizerState() const { return m_device ? m_device->state.rasterizer : RasterizerState(); }

int Context::viewports(int maxCount, Viewport *viewports) const
{
    if (!m_device)
        return 0;
    const int count = m_device->state.viewportCount;
    for (int i = 0; viewports && i < std::min(count, maxCount); ++i)
        viewports[i] = m_device->state.viewports[size_t(i)];
    return count;
}

BlendState Context::blendState(std::array<float, 4> *blendFactor, std::uint32_t *sampleMask) const
{
    if (!m_device)
        return {};
    if (blendFactor)
        *blendFactor = m_device->state.blendFactor;
    if (sampleMask)
        *sampleMask = m_device->state.sampleMask;
    return m_device->state.blend;
}

DepthStencilState Context::depthStencilState(std::uint32_t *stencilRef) const
{
    if (!m_device)
        return {};
    if (stencilRef)
        *stencilRef = m_device->state.stencilRef;
    return m_device->state.depthStencilState;
}

RenderTargetView Context::renderTarget(int index) const
{
    if (!m_device || index < 0 || index >= kMaxRenderTargets)
        return {};
    return m_device->state.renderTargets[size_t(index)];
}

DepthStencilView Context::depthStencilTarget() const { return m_device ? m_device->state.depthStencil : DepthStencilView(); }

// --- clears and draws ----------------------------------------------------------------------

void Context::clearRenderTargetView(const RenderTargetView &view, const std::array<float, 4> &color)
{
    GL *gl = current(m_device);
    if (!gl || !view)
        return;
    const GLuint fb = m_device->scratchFramebuffer;
    gl->glNamedFramebufferTexture(fb, GL_COLOR_ATTACHMENT0, view.impl()->texture->name, view.impl()->mip);
    gl->glNamedFramebufferDrawBuffer(fb, GL_COLOR_ATTACHMENT0);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glClearNamedFramebufferfv(fb, GL_COLOR, 0, color.data());
    gl->glNamedFramebufferTexture(fb, GL_COLOR_ATTACHMENT0, 0, 0);
    touchContent(view.impl()->texture.get());
    if (m_device->signing)
        signClear(*m_device, 3, view.impl()->texture.get(), color.data(), sizeof color, nullptr);
    m_device->dirty |= Dirty::Raster | Dirty::Blend;
}

void Context::clearBoundRenderTargets(const std::array<float, 4> &color)
{
    clearBoundTargets(color, nullptr);
}

void Context::clearBoundRenderTargets(const std::array<float, 4> &color, const Rect &rect)
{
    clearBoundTargets(color, &rect);
}

void Context::clearBoundTargets(const std::array<float, 4> &color, const Rect *rect)
{
    GL *gl = current(m_device);
    if (!gl)
        return;
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_device->drawFramebuffer);
    limitClearTo(*gl, *m_device, rect);
    for (int i = 0; i < kMaxRenderTargets; ++i) {
        const RenderTargetView &target = m_device->state.renderTargets[size_t(i)];
        if (!target)
            continue;
        gl->glColorMaski(GLuint(i), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->glClearNamedFramebufferfv(m_device->drawFramebuffer, GL_COLOR, i, color.data());
        touchContent(target.impl()->texture.get());
        if (m_device->signing)
            signClear(*m_device, 4, target.impl()->texture.get(), color.data(), sizeof color, rect);
    }
    m_device->dirty |= Dirty::Raster | Dirty::Blend;
}

void Context::clearDepthStencilView(const DepthStencilView &view, std::uint32_t clearFlags, float depth, std::uint8_t stencil)
{
    clearDepthStencil(view, clearFlags, depth, stencil, nullptr);
}

void Context::clearDepthStencilView(const DepthStencilView &view, std::uint32_t clearFlags, float depth,
                                    std::uint8_t stencil, const Rect &rect)
{
    clearDepthStencil(view, clearFlags, depth, stencil, &rect);
}

void Context::clearDepthStencil(const DepthStencilView &view, std::uint32_t clearFlags, float depth,
                                std::uint8_t stencil, const Rect *rect)
{
    GL *gl = current(m_device);
    if (!gl || !view)
        return;
    const GLuint fb = m_device->scratchFramebuffer;
    const bool hasStencil = formatInfo(view.impl()->texture->desc.format).stencil;
    attachDepth(*gl, fb, view.impl());
    gl->glNamedFramebufferDrawBuffer(fb, GL_NONE);
    limitClearTo(*gl, *m_device, rect);
    gl->glDepthMask(GL_TRUE);
    gl->glStencilMask(0xff);
    // Depth and stencil apart: Qt's wrapper of the combined clear lacks an argument.
    if (clearFlags & Clear::Depth)
        gl->glClearNamedFramebufferfv(fb, GL_DEPTH, 0, &depth);
    if ((clearFlags & Clear::Stencil) && hasStencil) {
        const GLint value = stencil;
        gl->glClearNamedFramebufferiv(fb, GL_STENCIL, 0, &value);
    }
    attachDepth(*gl, fb, nullptr);
    if (clearFlags & Clear::Depth)
        view.impl()->texture->contentStamp = nextContentStamp();
    if ((clearFlags & Clear::Stencil) && hasStencil)
        view.impl()->texture->stencilStamp = nextContentStamp();
    if (m_device->signing) {
        const float values[3] = {float(clearFlags), depth, float(stencil)};
        signClear(*m_device, 5, view.impl()->texture.get(), values, sizeof values, rect);
    }
    m_device->dirty |= Dirty::Raster | Dirty::DepthStencil;
}

void Context::draw(std::uint32_t vertexCount, std::uint32_t startVertex)
{
    drawInstanced(vertexCount, 1, startVertex, 0);
}

void Context::drawInstanced(std::uint32_t vertexCountPerInstance, std::uint32_t instanceCount, std::uint32_t startVertex,
                            std::uint32_t startInstance)
{
    GL *gl = current(m_device);
    if (!gl || vertexCountPerInstance == 0 || instanceCount == 0 || !prepareDraw(*m_device, *gl))
        return;
    const std::pair<std::uint64_t, std::uint64_t> read{startVertex, std::uint64_t(startVertex) + vertexCountPerInstance};
    sendShadowsForDraw(*m_device, *gl, &read);
    if (m_device->signing)
        signDraw(*m_device, 1, {vertexCountPerInstance, instanceCount, startVertex, startInstance}, &read);
    // One instance from the first: the welded draw has no instance parameters to pass on.
    const BufferImpl::Welded *welded =
        instanceCount == 1 && startInstance == 0 ? weldedVertices(*m_device, *gl) : nullptr;
    if (welded && std::uint64_t(startVertex) + vertexCountPerInstance <= welded->map.size())
        drawWelded(*m_device, *gl, welded->vertices, welded->indices, vertexCountPerInstance, startVertex);
    else
        gl->glDrawArraysInstancedBaseInstance(primitiveMode(m_device->state.topology), GLint(startVertex),
                                              GLsizei(vertexCountPerInstance), GLsizei(instanceCount), startInstance);
    touchBoundTargets(*m_device);
}

void Context::drawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex)
{
    drawIndexedInstanced(indexCount, 1, startIndex, baseVertex, 0);
}

void Context::drawIndexedInstanced(std::uint32_t indexCountPerInstance, std::uint32_t instanceCount,
                                   std::uint32_t startIndex, std::int32_t baseVertex, std::uint32_t startInstance)
{
    GL *gl = current(m_device);
    if (!gl || indexCountPerInstance == 0 || instanceCount == 0 || !m_device->state.indexBuffer
        || !prepareDraw(*m_device, *gl))
        return;
    sendShadowsForDraw(*m_device, *gl, nullptr);
    if (m_device->signing)
        signDraw(*m_device, 2, {indexCountPerInstance, instanceCount, startIndex, std::uint64_t(std::int64_t(baseVertex)),
                                startInstance});
    const BoundState &s = m_device->state;
    const bool wide = s.indexFormat == Format::R32UInt;
    const std::uintptr_t offset = s.indexOffset + std::uintptr_t(startIndex) * (wide ? 4 : 2);
    if (const BufferImpl::Welded *welded =
            instanceCount == 1 && startInstance == 0 ? weldedVertices(*m_device, *gl) : nullptr) {
        const std::uint64_t first = s.indexOffset / (wide ? 4 : 2) + std::uint64_t(startIndex);
        const std::uint64_t listed = s.indexBuffer.impl()->desc.byteWidth / (wide ? 4 : 2);
        const GLuint indices = s.indexOffset % (wide ? 4 : 2) == 0 && first + indexCountPerInstance <= listed
                                   ? weldedIndices(*m_device, *gl, *s.vertexBuffers[0].impl(), baseVertex)
                                   : 0;
        if (indices) {
            drawWelded(*m_device, *gl, welded->vertices, indices, indexCountPerInstance, std::uint32_t(first));
            touchBoundTargets(*m_device);
            return;
        }
    }
    gl->glDrawElementsInstancedBaseVertexBaseInstance(primitiveMode(s.topology), GLsizei(indexCountPerInstance),
                                                      wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                                      reinterpret_cast<const void *>(offset), GLsizei(instanceCount),
                                                      baseVertex, startInstance);
    touchBoundTargets(*m_device);
}

// --- copies and updates ----------------------------------------------------------------------

void Context::copyResource(const Texture2D &destination, const Texture2D &source)
{
    GL *gl = current(m_device);
    if (!gl || !destination || !source || destination == source)
        return;
    TextureImpl &dst = *destination.impl();
    TextureImpl &src = *source.impl();
    touchContent(&dst);
    if (dst.desc.format == Format::NV12 || src.desc.format == Format::NV12) {
        if (dst.desc.format == src.desc.format && dst.desc.width == src.desc.width && dst.desc.height == src.desc.height
            && dst.desc.arraySize == src.desc.arraySize)
            copyNv12(*gl, dst, src);
        return;
    }
    if (dst.desc.width != src.desc.width || dst.desc.height != src.desc.height || dst.levels != src.levels
        || dst.desc.sampleDesc.count != src.desc.sampleDesc.count
        || formatInfo(dst.desc.format).internalFormat != formatInfo(src.desc.format).internalFormat)
        return;
    for (int level = 0; level < src.levels; ++level)
        copyRegion(*gl, dst, level, 0, 0, src, level, 0, 0, levelWidth(src, level), levelHeight(src, level));
}

void Context::copyResource(const Buffer &destination, const Buffer &source)
{
    GL *gl = current(m_device);
    if (!gl || !destination || !source || destination == source
        || destination.impl()->desc.byteWidth != source.impl()->desc.byteWidth)
        return;
    sendWholeShadow(*gl, source);
    gl->glCopyNamedBufferSubData(source.impl()->name, destination.impl()->name, 0, 0, source.impl()->desc.byteWidth);
    BufferImpl &dst = *destination.impl();
    dst.contentKey = source.impl()->contentKey;
    dst.writtenHash = 0;
    // A dynamic buffer's copy on the CPU takes what was copied in, for later maps that keep it.
    if (!dst.shadow.empty()) {
        gl->glGetNamedBufferSubData(dst.name, 0, GLsizeiptr(dst.desc.byteWidth), dst.shadow.data());
        dst.shadowPending = false;
    }
    if (destination.impl()->desc.usage == Usage::Staging)
        fenceWrite(*gl, destination.impl()->pendingWrite);
}

void Context::copySubresourceRegion(const Texture2D &destination, int destinationMip, std::uint32_t x, std::uint32_t y,
                                    const Texture2D &source, int sourceMip, const Box *sourceBox)
{
    GL *gl = current(m_device);
    if (!gl || !destination || !source)
        return;
    TextureImpl &dst = *destination.impl();
    TextureImpl &src = *source.impl();
    // Regions of two-plane textures are not copied: only whole ones (copyResource).
    if (dst.desc.format == Format::NV12 || src.desc.format == Format::NV12)
        return;
    if (destinationMip < 0 || destinationMip >= dst.levels || sourceMip < 0 || sourceMip >= src.levels
        || dst.desc.sampleDesc.count != src.desc.sampleDesc.count
        || formatInfo(dst.desc.format).internalFormat != formatInfo(src.desc.format).internalFormat)
        return;
    const std::uint32_t sw = std::uint32_t(levelWidth(src, sourceMip)), sh = std::uint32_t(levelHeight(src, sourceMip));
    Box box = sourceBox ? *sourceBox : Box{0, 0, 0, sw, sh, 1};
    if (box.right > sw || box.bottom > sh || box.left >= box.right || box.top >= box.bottom)
        return;
    const std::uint32_t w = box.right - box.left, h = box.bottom - box.top;
    if (std::uint64_t(x) + w > std::uint64_t(levelWidth(dst, destinationMip))
        || std::uint64_t(y) + h > std::uint64_t(levelHeight(dst, destinationMip)))
        return;
    copyRegion(*gl, dst, destinationMip, int(x), int(y), src, sourceMip, int(box.left), int(box.top), int(w), int(h));
    touchContent(&dst);
}

void Context::resolveSubresource(const Texture2D &destination, int destinationMip, const Texture2D &source, int sourceMip,
                                 Format format)
{
    GL *gl = current(m_device);
    if (!gl || !destination || !source || sourceMip != 0)
        return;
    TextureImpl &dst = *destination.impl();
    TextureImpl &src = *source.impl();
    touchContent(&dst);
    const FormatInfo &info = formatInfo(format);
    if (!dst.name || !src.name || info.depth || dst.desc.sampleDesc.count != 1 || destinationMip < 0
        || destinationMip >= dst.levels || levelWidth(dst, destinationMip) != src.desc.width
        || levelHeight(dst, destinationMip) != src.desc.height)
        return;
    const GLuint read = m_device->scratchReadFramebuffer, draw = m_device->scratchFramebuffer;
    gl->glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, src.name, 0);
    gl->glNamedFramebufferReadBuffer(read, GL_COLOR_ATTACHMENT0);
    gl->glNamedFramebufferTexture(draw, GL_COLOR_ATTACHMENT0, dst.name, destinationMip);
    gl->glNamedFramebufferDrawBuffer(draw, GL_COLOR_ATTACHMENT0);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glBlitNamedFramebuffer(read, draw, 0, 0, src.desc.width, src.desc.height, 0, 0, src.desc.width, src.desc.height,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl->glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, 0, 0);
    gl->glNamedFramebufferTexture(draw, GL_COLOR_ATTACHMENT0, 0, 0);
    m_device->dirty |= Dirty::Raster | Dirty::Blend;
}

void Context::updateSubresource(const Texture2D &texture, int mip, const Box *box, const void *data, std::uint32_t rowPitch)
{
    GL *gl = current(m_device);
    if (!gl || !texture || !data)
        return;
    TextureImpl &t = *texture.impl();
    touchContent(&t);
    if (t.desc.format == Format::NV12) {
        // Whole textures only, in the layout of the initial data.
        if (t.name && t.desc.usage == Usage::Default && t.target == GL_TEXTURE_2D && mip == 0 && !box)
            updateNv12(*gl, t, data, rowPitch);
        return;
    }
    if (!t.name || t.desc.usage != Usage::Default || t.target != GL_TEXTURE_2D || mip < 0 || mip >= t.levels)
        return;
    const std::uint32_t w = std::uint32_t(levelWidth(t, mip)), h = std::uint32_t(levelHeight(t, mip));
    const Box b = box ? *box : Box{0, 0, 0, w, h, 1};
    if (b.right > w || b.bottom > h || b.left >= b.right || b.top >= b.bottom)
        return;
    const FormatInfo &info = formatInfo(t.desc.format);
    const std::uint32_t tight = (b.right - b.left) * std::uint32_t(info.bytesPerPixel);
    if (rowPitch == 0)
        rowPitch = tight;
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (rowPitch % std::uint32_t(info.bytesPerPixel) == 0) {
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPitch / std::uint32_t(info.bytesPerPixel)));
        gl->glTextureSubImage2D(t.name, mip, GLint(b.left), GLint(b.top), GLsizei(b.right - b.left), GLsizei(b.bottom - b.top),
                                info.transferFormat, info.transferType, data);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        for (std::uint32_t row = 0; row < b.bottom - b.top; ++row)
            gl->glTextureSubImage2D(t.name, mip, GLint(b.left), GLint(b.top + row), GLsizei(b.right - b.left), 1,
                                    info.transferFormat, info.transferType, static_cast<const char *>(data) + qsizetype(row) * rowPitch);
    }
}

void Context::updateSubresource(const Buffer &buffer, const Box *box, const void *data)
{
    GL *gl = current(m_device);
    if (!gl || !buffer || !data || buffer.impl()->desc.usage != Usage::Default)
        return;
    const std::uint32_t size = buffer.impl()->desc.byteWidth;
    const std::uint32_t left = box ? box->left : 0, right = box ? box->right : size;
    if (right > size || left >= right)
        return;
    gl->glNamedBufferSubData(buffer.impl()->name, GLintptr(left), GLsizeiptr(right - left), data);
    BufferImpl &b = *buffer.impl();
    b.writtenLeft = b.writtenRight = 0;
    b.writtenHash = 0;
    if (right - left > kHashedBufferBytes) {
        b.contentKey = nextContentStamp();
    } else {
        Mix written;
        written.word(left);
        written.bytes(data, right - left);
        b.writtenLeft = left;
        b.writtenRight = right;
        b.writtenHash = written.h;
        // A part written mixes into what was there, so equal keys still mean equal contents.
        Mix mix;
        if (left != 0 || right != size)
            mix.word(b.contentKey);
        mix.word(written.h);
        b.contentKey = mix.h;
    }
}

// --- maps ------------------------------------------------------------------------------------

Result Context::map(const Texture2D &texture, int mip, MapType type, std::uint32_t flags, MappedSubresource *mapped)
{
    if (!mapped || !texture)
        return E_INVALIDARG;
    GL *gl = current(m_device);
    if (!gl)
        return DXGI_ERROR_DEVICE_REMOVED;
    TextureImpl &t = *texture.impl();
    if (t.mapped || !t.pixelBuffer || mip < 0 || mip >= t.levels)
        return E_INVALIDARG;
    const std::uint32_t rowPitch = std::uint32_t(levelWidth(t, mip) * formatInfo(t.desc.format).bytesPerPixel);
    const std::uint64_t size = t.desc.format == Format::NV12 ? nv12Bytes(t.desc.width, t.desc.height)
                                                             : std::uint64_t(rowPitch) * std::uint64_t(levelHeight(t, mip));
    GLbitfield access = 0;
    if (t.desc.usage == Usage::Dynamic) {
        if (type != MapType::WriteDiscard)
            return E_INVALIDARG;
        access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    } else {
        const bool read = type == MapType::Read || type == MapType::ReadWrite;
        const bool write = type == MapType::Write || type == MapType::ReadWrite;
        if ((!read && !write) || (read && !(t.desc.cpuAccessFlags & CpuAccess::Read))
            || (write && !(t.desc.cpuAccessFlags & CpuAccess::Write)))
            return E_INVALIDARG;
        const Result waited = waitForWrite(*gl, t.pendingWrite, flags & MapFlag::DoNotWait);
        if (failed(waited))
            return waited;
        access = (read ? GL_MAP_READ_BIT : 0) | (write ? GL_MAP_WRITE_BIT : 0);
    }
    void *data = gl->glMapNamedBufferRange(t.pixelBuffer, GLintptr(t.levelOffsets[size_t(mip)]), GLsizeiptr(size), access);
    if (!data)
        return E_OUTOFMEMORY;
    t.mapped = true;
    t.mappedLevel = mip;
    t.mappedForWrite = (access & GL_MAP_WRITE_BIT) != 0;
    mapped->data = data;
    mapped->rowPitch = rowPitch;
    mapped->depthPitch = std::uint32_t(size);
    return S_OK;
}

void Context::unmap(const Texture2D &texture, int mip)
{
    GL *gl = current(m_device);
    if (!gl || !texture)
        return;
    TextureImpl &t = *texture.impl();
    if (!t.mapped || t.mappedLevel != mip)
        return;
    gl->glUnmapNamedBuffer(t.pixelBuffer);
    t.mapped = false;
    if (t.mappedForWrite)
        touchContent(&t);
    if (t.desc.usage == Usage::Dynamic && t.name) {
        const FormatInfo &info = formatInfo(t.desc.format);
        gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, t.pixelBuffer);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl->glTextureSubImage2D(t.name, 0, 0, 0, t.desc.width, t.desc.height, info.transferFormat, info.transferType, nullptr);
        gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
}

Result Context::map(const Buffer &buffer, MapType type, std::uint32_t flags, MappedSubresource *mapped)
{
    if (!mapped || !buffer)
        return E_INVALIDARG;
    GL *gl = current(m_device);
    if (!gl)
        return DXGI_ERROR_DEVICE_REMOVED;
    BufferImpl &b = *buffer.impl();
    if (b.mapped)
        return E_INVALIDARG;
    GLbitfield access = 0;
    if (b.desc.usage == Usage::Dynamic) {
        if (type != MapType::WriteDiscard && type != MapType::WriteNoOverwrite)
            return E_INVALIDARG;
        if (b.shadow.size() != b.desc.byteWidth)
            b.shadow.assign(b.desc.byteWidth, 0);
        b.mapped = true;
        mapped->data = b.shadow.data();
        mapped->rowPitch = b.desc.byteWidth;
        mapped->depthPitch = b.desc.byteWidth;
        return S_OK;
    } else if (b.desc.usage == Usage::Staging) {
        const bool read = type == MapType::Read || type == MapType::ReadWrite;
        const bool write = type == MapType::Write || type == MapType::ReadWrite;
        if ((!read && !write) || (read && !(b.desc.cpuAccessFlags & CpuAccess::Read))
            || (write && !(b.desc.cpuAccessFlags & CpuAccess::Write)))
            return E_INVALIDARG;
        const Result waited = waitForWrite(*gl, b.pendingWrite, flags & MapFlag::DoNotWait);
        if (failed(waited))
            return waited;
        access = (read ? GL_MAP_READ_BIT : 0) | (write ? GL_MAP_WRITE_BIT : 0);
    } else {
        return E_INVALIDARG;
    }
    void *data = gl->glMapNamedBufferRange(b.name, 0, GLsizeiptr(b.desc.byteWidth), access);
    if (!data)
        return E_OUTOFMEMORY;
    b.mapped = true;
    mapped->data = data;
    mapped->rowPitch = b.desc.byteWidth;
    mapped->depthPitch = b.desc.byteWidth;
    return S_OK;
}

void Context::unmap(const Buffer &buffer)
{
    GL *gl = current(m_device);
    if (!gl || !buffer || !buffer.impl()->mapped)
        return;
    BufferImpl &b = *buffer.impl();
    b.mapped = false;
    b.contentKey = nextContentStamp();
    b.writtenHash = 0;
    if (b.desc.usage == Usage::Dynamic) {
        b.shadowPending = true;
        b.sentLeft = b.sentRight = 0;
        return;
    }
    gl->glUnmapNamedBuffer(b.name);
}

// --- misc -------------------------------------------------------------------------------------

void Context::setDrawClip(const Rect *rect)
{
    if (!m_device)
        return;
    m_device->drawClipActive = rect != nullptr;
    if (rect)
        m_device->drawClip = *rect;
    m_device->dirty |= Dirty::Raster | Dirty::Viewports;
}

void Context::beginDrawSignature()
{
    if (!m_device)
        return;
    m_device->signing = true;
    m_device->signature = 0;
}

std::uint64_t Context::endDrawSignature()
{
    if (!m_device)
        return 0;
    m_device->signing = false;
    return m_device->signature;
}

void Context::generateMips(const ShaderResourceView &view)
{
    GL *gl = current(m_device);
    if (!gl || !view || view.impl()->target != GL_TEXTURE_2D || view.impl()->desc.mipLevels < 2)
        return;
    gl->glGenerateTextureMipmap(view.impl()->name);
    touchContent(view.impl()->texture.get());
}

void Context::flush()
{
    if (GL *gl = current(m_device))
        gl->glFlush();
}

void Context::clearState()
{
    if (!m_device)
        return;
    m_device->state = BoundState();
    m_device->dirty = Dirty::All;
    if (GL *gl = current(m_device)) {
        applyTargets(*m_device, *gl);
        m_device->dirty &= ~std::uint32_t(Dirty::Targets);
    }
}

void Context::end(const Query &query)
{
    GL *gl = current(m_device);
    if (!gl || !query)
        return;
    fenceWrite(*gl, query.impl()->fence);
}

Result Context::getData(const Query &query, std::uint32_t flags)
{
    if (!query)
        return E_INVALIDARG;
    GL *gl = current(m_device);
    if (!gl)
        return DXGI_ERROR_DEVICE_REMOVED;
    GLsync sync = query.impl()->fence;
    if (!sync)
        return DXGI_ERROR_INVALID_CALL;
    const GLenum status = gl->glClientWaitSync(sync, (flags & GetDataFlag::DoNotFlush) ? 0 : GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    if (status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED)
        return S_OK;
    if (status == GL_WAIT_FAILED)
        return DXGI_ERROR_DEVICE_REMOVED;
    return S_FALSE;
}

} // namespace gpu
