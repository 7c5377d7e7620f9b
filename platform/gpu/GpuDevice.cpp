// Device creation and the resources, states and shaders a device creates.
#include "platform/gpu/GpuPrivate.h"
#include "platform/gpu/GpuViewWidget.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace gpu {

using namespace detail;

namespace {

// createDevice uses this to mark a device as software and to refuse one the caller didn't ask for.
// The match is a case-insensitive substring test, so a longer string such as "llvmpipe (LLVM, 256
// bits)" counts.
bool isSoftwareRendererName(const QString &renderer)
{
    static const char *const names[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"};
    for (const char *name : names) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Counts the levels down to 1x1 by halving the longer side with integer division. For 1920x1080
// the sides run 1920, 960, 480, 240, 120, 60, 30, 15, 7, 3, 1, which gives 11 levels. Sides of 1
// or less give 1, so the caller has to reject sizes below 1 itself.
int fullMipChain(int width, int height)
{
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}

// Rows of data rowPitch bytes apart into a region of the texture; row 0 is the top row.
void uploadRows(GL &gl, GLuint texture, int level, int x, int y, int width, int height, const FormatInfo &info,
                const void *data, std::uint32_t rowPitch)
{
    const std::uint32_t tight = std::uint32_t(width) * std::uint32_t(info.bytesPerPixel);
    // A pitch of 0 means the rows are tightly packed.
    if (rowPitch == 0)
        rowPitch = tight;
    // With a buffer bound here OpenGL would read the data pointer as an offset into that buffer,
    // so client memory can be used only after unbinding it.
    gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // The skip and alignment values are context state that other uploads may have changed. The
    // default alignment of 4 would misplace rows whose byte length is not a multiple of 4.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    gl.glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    // GL_UNPACK_ROW_LENGTH counts pixels, not bytes, so it can describe the pitch only when whole
    // pixels fit. With 4 bytes per pixel and a width of 100, a pitch of 512 becomes a row length
    // of 128, while a pitch of 510 has to take the copying branch.
    if (rowPitch % std::uint32_t(info.bytesPerPixel) == 0) {
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPitch / std::uint32_t(info.bytesPerPixel)));
        gl.glTextureSubImage2D(texture, level, x, y, width, height, info.transferFormat, info.transferType, data);
    } else {
        // The copy drops the padding: source rows start rowPitch bytes apart, packed rows tight
        // bytes apart. The buffer may stay uninitialized because the loop writes each of its
        // bytes.
        QByteArray packed(qsizetype(tight) * height, Qt::Uninitialized);
        for (int row = 0; row < height; ++row)
            std::memcpy(packed.data() + qsizetype(tight) * row, static_cast<const char *>(data) + qsizetype(rowPitch) * row, tight);
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.glTextureSubImage2D(texture, level, x, y, width, height, info.transferFormat, info.transferType, packed.constData());
    }
    // Row length goes back to 0, its default, so that later uploads which assume tight rows are
    // not skewed.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Unbound slots read with the default sampler: trilinear, clamped.
void setDefaultSampling(GL &gl, GLuint texture, const FormatInfo &info)
{
    // These are parameters of the texture object itself. A sampler object bound to the same unit
    // overrides the filter and wrap values, but not the swizzle set below.
    gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The stored alpha is ignored for such formats and shaders read 1. The swizzle belongs to the
    // texture name, which is why createShaderResourceView needs a separate name when view and
    // texture disagree on alphaIsOne.
    if (info.alphaIsOne)
        gl.glTextureParameteri(texture, GL_TEXTURE_SWIZZLE_A, GL_ONE);
}

// Decides which uniforms remapStageSlots treats as texture slots. A type that reaches the default
// case is left with the unit its shader source gave it.
bool isSamplerType(GLenum type)
{
    switch (type) {
    case GL_SAMPLER_1D: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW: case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_1D_ARRAY: case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_1D_ARRAY_SHADOW: case GL_SAMPLER_2D_ARRAY_SHADOW: case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_SAMPLER_2D_MULTISAMPLE_ARRAY: case GL_SAMPLER_CUBE_SHADOW: case GL_SAMPLER_BUFFER:
    case GL_SAMPLER_2D_RECT: case GL_SAMPLER_2D_RECT_SHADOW: case GL_SAMPLER_CUBE_MAP_ARRAY:
    case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
    case GL_INT_SAMPLER_2D: case GL_INT_SAMPLER_3D: case GL_INT_SAMPLER_2D_ARRAY: case GL_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_3D: case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE:
        return true;
    default:
        return false;
    }
}

QString programLog(GL &gl, GLuint program)
{
    GLint length = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminating zero and is 0 when there is no log. At least
    // one zero byte is allocated so that constData() is a valid empty string in that case.
    QByteArray text(std::max(length, 1), '\0');
    gl.glGetProgramInfoLog(program, length, nullptr, text.data());
    return QString::fromUtf8(text.constData()).trimmed();
}

// Works like programLog, but for a shader object. createShader has to call it before it deletes
// that object.
QString shaderLog(GL &gl, GLuint shader)
{
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    QByteArray text(std::max(length, 1), '\0');
    gl.glGetShaderInfoLog(shader, length, nullptr, text.data());
    return QString::fromUtf8(text.constData()).trimmed();
}

// Moves the per-stage slots the source names (binding = n) to the stage's range of the
// shared OpenGL binding points, and notes in the shader which slots it reads. Fails when a
// slot is out of range.
bool remapStageSlots(GL &gl, ShaderImpl &shader, ShaderStage stage, QString *problem)
{
    // Run this once per link. It reads the bindings the source declared and overwrites them with
    // the remapped ones, so a second pass would take remapped numbers for source slots.
    const GLuint program = shader.program;
    GLint blocks = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
        GLint slot = 0;
        // A linked block reports the binding from its layout qualifier, or 0 if the source names
        // none, so an unqualified block lands in slot 0 of its stage.
        gl.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_BINDING, &slot);
        if (slot < 0 || slot >= kConstantSlotsPerStage) {
            *problem = QStringLiteral("constant block binding %1 is outside 0..%2").arg(slot).arg(kConstantSlotsPerStage - 1);
            return false;
        }
        // Each stage is a separate program but the binding points belong to the context. Without
        // the shift, slot 0 of the vertex stage and slot 0 of the pixel stage would read the same
        // buffer.
        gl.glUniformBlockBinding(program, GLuint(i), GLuint(constantBinding(stage, slot)));
        // One bit per slot, numbered as in the source and not as remapped: slots 0 and 3 give the
        // mask 0x9.
        shader.constantSlotsUsed |= 1u << slot;
    }
    GLint uniforms = 0;
    gl.glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniforms);
    for (GLint i = 0; i < uniforms; ++i) {
        const GLenum props[] = {GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE};
        // A location of -1 is kept as the starting value, so a uniform for which no location is
        // written is skipped below.
        GLint values[3] = {0, -1, 0};
        gl.glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 3, props, 3, nullptr, values);
        // Members of uniform blocks have location -1 and plain uniforms are not samplers. Neither
        // occupies a texture slot.
        if (!isSamplerType(GLenum(values[0])) || values[1] < 0)
            continue;
        // Array elements have consecutive locations, and each holds its own slot. A three-element
        // sampler array declared with binding = 2 holds 2, 3 and 4, which sets the bits 0x1C in
        // textureSlotsUsed.
        for (GLint element = 0; element < std::max(values[2], 1); ++element) {
            GLint slot = 0;
            // Right after linking, a sampler uniform's value is the binding from its layout
            // qualifier, so reading the value recovers the slot written in the source.
            gl.glGetUniformiv(program, values[1] + element, &slot);
            if (slot < 0 || slot >= kTextureSlotsPerStage) {
                *problem = QStringLiteral("texture binding %1 is outside 0..%2").arg(slot).arg(kTextureSlotsPerStage - 1);
                return false;
            }
            // The program is named in the call, so nothing has to be made current with
            // glUseProgram, which would override the bound program pipeline.
            gl.glProgramUniform1i(program, values[1] + element, textureBinding(stage, slot));
            shader.textureSlotsUsed |= 1u << slot;
        }
    }
    return true;
}

// Returns the source with the defines inserted, or an empty array with the problem text set. Both
// other outcomes contain at least a #version line, so createShader can take an empty result as a
// rejected define.
QByteArray withDefines(const QByteArray &source, const QList<ShaderDefine> &defines, QString *problem)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QByteArray block;
    for (const ShaderDefine &define : defines) {
        // A line break in the value would end the #define and turn the rest into shader code of
        // its own.
        if (!identifier.match(define.name).hasMatch() || define.value.contains(QLatin1Char('\n'))) {
            *problem = QStringLiteral("invalid define \"%1\"").arg(define.name);
            return {};
        }
        block += "#define " + define.name.toUtf8() + ' ' + define.value.toUtf8() + '\n';
    }
    // The #version line must stay first; #line keeps the log's numbers those of the source.
    qsizetype versionStart = source.indexOf("#version");
    // Only white space may stand before #version for it to count as the source's own version line.
    // Otherwise the default header at the end is used.
    if (versionStart >= 0 && source.left(versionStart).trimmed().isEmpty()) {
        // A source that consists of the #version line alone has no line break after it, so one is
        // added before the defines.
        const qsizetype end = source.indexOf('\n', versionStart);
        if (end < 0)
            return source + '\n' + block;
        // Counts the breaks before the end of the version line. If #version is on the first line
        // the count is 0 and the result 2, the number of the source line that follows it.
        const int line = int(source.left(end).count('\n')) + 2;
        return source.left(end + 1) + block + "#line " + QByteArray::number(line) + '\n' + source.mid(end + 1);
    }
    return "#version 450 core\n" + block + "#line 1\n" + source;
}

// Picks the error for a failed current(): an empty device handle is the caller's mistake, while a
// device whose context can't be made current is reported as removed.
Result notCurrent(const std::shared_ptr<DeviceImpl> &device)
{
    return device ? DXGI_ERROR_DEVICE_REMOVED : E_INVALIDARG;
}

GLenum stageEnum(ShaderStage stage)
{
    switch (stage) {
    case ShaderStage::Vertex: return GL_VERTEX_SHADER;
    case ShaderStage::Geometry: return GL_GEOMETRY_SHADER;
    case ShaderStage::Pixel: return GL_FRAGMENT_SHADER;
    }
    // Reached only by a value outside the enumeration, for example from a cast.
    return GL_VERTEX_SHADER;
}

// Call this once a texture is fully created and its byteSize is final. The destructor subtracts
// that same byteSize, so changing it later would leave the totals wrong. A texture that fails
// before this point has no ledger and changes no counter.
void countTexture(DeviceImpl &device, TextureImpl &texture)
{
    texture.ledger = device.ledger;
    texture.ledger->textureBytes += texture.byteSize;
    ++texture.ledger->textures;
}

} // namespace

// --- object lifetimes --------------------------------------------------------------

TextureImpl::~TextureImpl()
{
    if (ledger) {
        ledger->textureBytes -= byteSize;
        --ledger->textures;
    }
    // The lambda captures these copies by value. Naming the members inside it would capture the
    // object that is being destroyed.
    const GLuint texture = name, chroma = chromaName, buffer = pixelBuffer;
    GLsync sync = pendingWrite;
    // A texture that never got an OpenGL object needs no context to be found for it.
    if (!texture && !chroma && !buffer && !sync)
        return;
    withGroupContext([=](GL &gl) {
        if (texture)
            gl.glDeleteTextures(1, &texture);
        if (chroma)
            gl.glDeleteTextures(1, &chroma);
        if (buffer)
            gl.glDeleteBuffers(1, &buffer);
        if (sync)
            gl.glDeleteSync(sync);
    });
}

BufferImpl::~BufferImpl()
{
    if (ledger) {
        // The welded copy is subtracted along with the buffer itself, so code that fills welded
        // must add the same number of bytes to the ledger.
        ledger->bufferBytes -= desc.byteWidth + welded.bytes;
        --ledger->buffers;
    }
    const GLuint buffer = name, weldedVertices = welded.vertices, weldedIndices = welded.indices;
    // As with textures, plain copies go into the lambda. Names of 0 are skipped, which covers
    // buffers without a welded copy and those whose creation failed.
    GLsync sync = pendingWrite;
    withGroupContext([=](GL &gl) {
        if (buffer)
            gl.glDeleteBuffers(1, &buffer);
        if (weldedVertices)
            gl.glDeleteBuffers(1, &weldedVertices);
        if (weldedIndices)
            gl.glDeleteBuffers(1, &weldedIndices);
        if (sync)
            gl.glDeleteSync(sync);
    });
}

ShaderResourceViewImpl::~ShaderResourceViewImpl()
{
    // A view of the whole texture borrows the texture's own name. Deleting it here would destroy
    // the texture under its other users.
    if (!ownsName || !name)
        return;
    const GLuint view = name;
    withGroupContext([=](GL &gl) { gl.glDeleteTextures(1, &view); });
}

ShaderImpl::~ShaderImpl()
{
    const GLuint object = program;
    if (object)
        withGroupContext([=](GL &gl) { gl.glDeleteProgram(object); });
}

SamplerStateImpl::~SamplerStateImpl()
{
    const GLuint object = name;
    if (object)
        withGroupContext([=](GL &gl) { gl.glDeleteSamplers(1, &object); });
}

QueryImpl::~QueryImpl()
{
    GLsync sync = fence;
    if (sync)
        withGroupContext([=](GL &gl) { gl.glDeleteSync(sync); });
}

DeviceImpl::~DeviceImpl()
{
    // Framebuffers, vertex arrays and program pipelines are not shared between contexts, so they
    // can be deleted only while this very context is current. Textures and buffers can be released
    // from another context of the share group.
    if (context && surface && context->makeCurrent(surface.get())) {
        // Bound objects may be the last holders of their objects: release them while
        // this context can delete them.
        state = BoundState();
        const GLuint framebuffers[] = {drawFramebuffer, scratchFramebuffer, scratchReadFramebuffer};
        gl->glDeleteFramebuffers(3, framebuffers);
        gl->glDeleteVertexArrays(1, &vertexArray);
        gl->glDeleteProgramPipelines(1, &pipeline);
        context->doneCurrent();
    } else {
        // Without a usable context the references are still dropped, and each object's destructor
        // then goes through withGroupContext.
        state = BoundState();
    }
    // The context goes before the surface it was made current on.
    context.reset();
    surface.reset();
}

bool DeviceImpl::makeCurrent()
{
    if (!context || !surface)
        return false;
    // The surface is compared as well as the context, because the context may be current on a
    // different surface. The check avoids a needless switch on the many calls that start here.
    if (QOpenGLContext::currentContext() == context.get() && context->surface() == surface.get())
        return true;
    if (!context->makeCurrent(surface.get())) {
        // A failed switch alone does not mean the device is lost. Only an invalid context does,
        // and deviceRemovedReason reports the flag set here.
        lost = !context->isValid();
        return false;
    }
    return true;
}

// --- handles -------------------------------------------------------------------------

Texture2DDesc Texture2D::desc() const { return m_impl ? m_impl->desc : Texture2DDesc(); }
std::uint64_t Texture2D::byteSize() const { return m_impl ? m_impl->byteSize : 0; }
BufferDesc Buffer::desc() const { return m_impl ? m_impl->desc : BufferDesc(); }
// The returned handle shares ownership of the texture, so it stays usable after the view is gone.
// An empty view gives an empty texture handle.
Texture2D ShaderResourceView::resource() const { return m_impl ? Texture2D(m_impl->texture) : Texture2D(); }
ShaderResourceViewDesc ShaderResourceView::desc() const { return m_impl ? m_impl->desc : ShaderResourceViewDesc(); }
Texture2D RenderTargetView::resource() const { return m_impl ? Texture2D(m_impl->texture) : Texture2D(); }
// The stamp lives in the texture, so views of the same texture report the same value whichever mip
// levels they cover.
std::uint64_t ShaderResourceView::contentStamp() const
{
    return m_impl && m_impl->texture ? m_impl->texture->contentStamp : 0;
}
std::uint64_t Texture2D::contentStamp() const { return m_impl ? m_impl->contentStamp : 0; }
std::uint64_t Texture2D::stencilStamp() const { return m_impl ? m_impl->stencilStamp : 0; }

std::uint64_t RenderTargetView::contentStamp() const
{
    return m_impl && m_impl->texture ? m_impl->texture->contentStamp : 0;
}

std::uint64_t detail::nextContentStamp()
{
    // The counter is shared by the whole process and increments before returning. The first stamp
    // is therefore 1, which leaves 0 for empty handles, and two textures never receive the same
    // stamp from separate calls.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
Texture2D DepthStencilView::resource() const { return m_impl ? Texture2D(m_impl->texture) : Texture2D(); }
ShaderStage Shader::stage() const { return m_impl ? m_impl->stage : ShaderStage::Vertex; }
BlendDesc BlendState::desc() const { return m_impl ? m_impl->desc : BlendDesc(); }
RasterizerDesc RasterizerState::desc() const { return m_impl ? m_impl->desc : RasterizerDesc(); }
DepthStencilDesc DepthStencilState::desc() const { return m_impl ? m_impl->desc : DepthStencilDesc(); }
SamplerDesc SamplerState::desc() const { return m_impl ? m_impl->desc : SamplerDesc(); }

// --- device creation -------------------------------------------------------------------

Result createDevice(DriverType driverType, const AdapterDesc *adapter, Device *device)
{
    // An adapter and DriverType::Unknown go together: an adapter requires Unknown, and Unknown
    // requires an adapter. Each without the other is refused.
    if (!device || (driverType == DriverType::Unknown) != (adapter != nullptr))
        return E_INVALIDARG;
    // Objects of one device are used from other contexts of the share group, so a device without
    // the global share context would be of no use.
    if (!qGuiApp || !QOpenGLContext::globalShareContext()) {
        qWarning("gpu: no shared OpenGL context; gpu::prepareApplication() must run before the application object");
        return DXGI_ERROR_UNSUPPORTED;
    }
    auto impl = std::make_shared<DeviceImpl>();
    impl->context = std::make_unique<QOpenGLContext>();
    impl->context->setFormat(surfaceFormat());
    impl->context->setShareContext(QOpenGLContext::globalShareContext());
    if (!impl->context->create())
        return DXGI_ERROR_UNSUPPORTED;
    const QSurfaceFormat format = impl->context->format();
    // The created context may differ from what was requested, so the result is checked. Version
    // 4.5 is the first with glClipControl and the glCreate and glNamed calls in core. Sharing is
    // also tested, since create() can succeed without it.
    if (format.version() < qMakePair(4, 5) || format.profile() != QSurfaceFormat::CoreProfile
        || !QOpenGLContext::areSharing(impl->context.get(), QOpenGLContext::globalShareContext()))
        return DXGI_ERROR_UNSUPPORTED;
    impl->surface = std::make_unique<QOffscreenSurface>();
    // The surface takes the format the context really has, not the requested one, so that the two
    // are compatible in makeCurrent.
    impl->surface->setFormat(format);
    impl->surface->create();
    if (!impl->surface->isValid() || !impl->context->makeCurrent(impl->surface.get()))
        return E_FAIL;
    // From here on OpenGL is called, which requires the makeCurrent above to have succeeded.
    impl->gl = functionsOf(impl->context.get());
    if (!impl->gl)
        return DXGI_ERROR_UNSUPPORTED;
    GL &gl = *impl->gl;
    impl->renderer = QString::fromLatin1(reinterpret_cast<const char *>(gl.glGetString(GL_RENDERER)));
    impl->software = isSoftwareRendererName(impl->renderer);
    // A software renderer is refused unless it was asked for, so the caller can fall back on
    // purpose. DriverType::Software does not force one: a hardware context passes this test too.
    if (impl->software && driverType != DriverType::Software)
        return DXGI_ERROR_UNSUPPORTED;

    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &impl->maxTextureSize);
    GLint colorSamples = 1, depthSamples = 1;
    gl.glGetIntegerv(GL_MAX_SAMPLES, &impl->maxSamples);
    gl.glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colorSamples);
    gl.glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depthSamples);
    // The smallest limit wins, so one sample count can serve colour and depth alike. Limits of 8,
    // 8 and 4 give 4, and the result never drops below 1.
    impl->maxSamples = std::max(1, std::min({impl->maxSamples, colorSamples, depthSamples}));

    // Clip space gets an upper-left origin and a 0 to 1 depth range in place of OpenGL's
    // lower-left origin and -1 to 1. Shaders must output positions for this convention.
    gl.glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // OpenGL takes flat-shaded values from the last vertex of a primitive by default. This selects
    // the first.
    gl.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // The restart index is the largest value of the index type in use, for instance 0xFFFF with
    // 16-bit indices, so that value can't address a vertex.
    gl.glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    gl.glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    gl.glEnable(GL_MULTISAMPLE);
    gl.glDisable(GL_DITHER);
    // Pixel transfers treat rows as unpadded. uploadRows relies on the same alignment and sets it
    // again itself.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glCreateVertexArrays(1, &impl->vertexArray);
    // A core profile context can't draw without a bound vertex array, so one stays bound for the
    // device.
    gl.glBindVertexArray(impl->vertexArray);
    gl.glCreateProgramPipelines(1, &impl->pipeline);
    // A program set with glUseProgram takes precedence over a pipeline, so none may be active for
    // the pipeline to have effect.
    gl.glUseProgram(0);
    gl.glBindProgramPipeline(impl->pipeline);
    gl.glCreateFramebuffers(1, &impl->drawFramebuffer);
    gl.glCreateFramebuffers(1, &impl->scratchFramebuffer);
    gl.glCreateFramebuffers(1, &impl->scratchReadFramebuffer);
    // The error flag stays set until it is read, so this one check covers the setup calls above
    // it. On failure the destructor of impl removes what was created.
    if (gl.glGetError() != GL_NO_ERROR)
        return E_FAIL;
    *device = Device(std::move(impl));
    return S_OK;
}

Context Device::immediateContext() const { return Context(m_impl); }

Result Device::deviceRemovedReason() const
{
    if (!m_impl)
        return E_INVALIDARG;
    return (m_impl->lost || !m_impl->context || !m_impl->context->isValid()) ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
}

QString Device::rendererName() const { return m_impl ? m_impl->renderer : QString(); }
bool Device::isSoftwareRenderer() const { return m_impl && m_impl->software; }

// Copies the current totals from the ledger, which the create functions raise and the destructors
// lower. Staging textures are included in the texture figures.
MemoryUsage Device::memoryUsage() const
{
    MemoryUsage usage;
    if (!m_impl)
        return usage;
    const MemoryLedger &ledger = *m_impl->ledger;
    usage.textureBytes = ledger.textureBytes;
    usage.bufferBytes = ledger.bufferBytes;
    usage.textures = ledger.textures;
    usage.buffers = ledger.buffers;
    return usage;
}
int Device::maxTextureSize() const { return m_impl ? m_impl->maxTextureSize : 0; }
int Device::maxSamples() const { return m_impl ? m_impl->maxSamples : 0; }
// Switches to this device's context as a side effect; the return value only tells whether that
// worked.
bool Device::makeCurrent() const { return current(m_impl) != nullptr; }

// --- capabilities ------------------------------------------------------------------------

QList<int> Device::supportedSampleCounts(Format format) const
{
    QList<int> counts;
    const FormatInfo &info = formatInfo(format);
    GL *gl = current(m_impl);
    if (!gl || !info.internalFormat)
        return counts;
    counts.append(1);
    GLint count = 0;
    gl->glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, info.internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &count);
    if (count > 0) {
        std::vector<GLint> samples(size_t(count), 0);
        gl->glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, info.internalFormat, GL_SAMPLES, count, samples.data());
        for (GLint value : samples) {
            // The device limit is lower than the driver's list for some formats, and 1 is already
            // present. If the driver lists 8, 4 and 2 and maxSamples is 4, the result after
            // sorting is 1, 2, 4.
            if (value > 1 && value <= m_impl->maxSamples && !counts.contains(value))
                counts.append(value);
        }
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

Result Device::checkMultisampleQualityLevels(Format format, int sampleCount, int *levels) const
{
    if (!levels)
        return E_INVALIDARG;
    *levels = 0;
    if (!m_impl)
        return E_INVALIDARG;
    if (!formatInfo(format).internalFormat)
        return E_INVALIDARG;
    // An unsupported count is not an error: the call returns S_OK with 0 levels, so callers must
    // look at the level and not just the result. A supported count has exactly one quality level.
    if (supportedSampleCounts(format).contains(sampleCount))
        *levels = 1;
    return S_OK;
}

Result Device::checkFormatSupport(Format format, std::uint32_t *support) const
{
    if (!support)
        return E_INVALIDARG;
    *support = 0;
    GL *gl = current(m_impl);
    if (!gl)
        return notCurrent(m_impl);
    const FormatInfo &info = formatInfo(format);
    std::uint32_t bits = 0;
    // These bits need no texture format, so a format used only for vertices or indices can still
    // be reported as supported.
    if (info.components > 0)
        bits |= FormatSupport::Buffer | FormatSupport::VertexBuffer;
    if (format == Format::R16UInt || format == Format::R32UInt)
        bits |= FormatSupport::Buffer | FormatSupport::IndexBuffer;
    if (info.internalFormat) {
        bits |= FormatSupport::Texture2D | FormatSupport::ShaderSample | FormatSupport::CpuLockable;
        if (info.depth) {
            bits |= FormatSupport::DepthStencil;
        } else {
            bits |= FormatSupport::RenderTarget | FormatSupport::Blendable;
            GLint mipmap = GL_FALSE;
            gl->glGetInternalformativ(GL_TEXTURE_2D, info.internalFormat, GL_MIPMAP, 1, &mipmap);
            if (mipmap == GL_TRUE)
                bits |= FormatSupport::MipAutogen;
        }
        // The count 1 is always in the list for a texture format, so only a second entry shows
        // real multisampling.
        if (supportedSampleCounts(format).size() > 1)
            bits |= FormatSupport::MultisampleRenderTarget | FormatSupport::MultisampleLoad;
    }
    *support = bits;
    // A format with no use at all is reported as a failure, with *support left at 0.
    return bits ? S_OK : E_FAIL;
}

// --- textures --------------------------------------------------------------------------

Result Device::createTexture2D(const Texture2DDesc &desc, const SubresourceData *initialData,
                               Texture2D *texture) const
{
    if (!texture)
        return E_INVALIDARG;
    GL *gl = current(m_impl);
    if (!gl)
        return notCurrent(m_impl);
    // NV12 is handled before the general path because its luma and chroma live in separate OpenGL
    // textures. Ledger accounting still happens here, so both paths count a texture once.
    if (desc.format == Format::NV12) {
        if (desc.width > m_impl->maxTextureSize || desc.height > m_impl->maxTextureSize)
            return E_INVALIDARG;
        std::shared_ptr<TextureImpl> impl;
        const Result result = createNv12Texture(*gl, desc, initialData, &impl);
        if (succeeded(result)) {
            countTexture(*m_impl, *impl);
            *texture = Texture2D(std::move(impl));
        }
        return result;
    }
    const FormatInfo &info = formatInfo(desc.format);
    if (!info.internalFormat || desc.arraySize != 1 || desc.width < 1 || desc.height < 1
        || desc.width > m_impl->maxTextureSize || desc.height > m_impl->maxTextureSize)
        return E_INVALIDARG;
    const int samples = std::max(1, desc.sampleDesc.count);
    const int fullChain = fullMipChain(desc.width, desc.height);
    // A request for 0 levels means the full chain. An explicit count may not exceed it: 256x128
    // allows at most 9 levels.
    const int levels = desc.mipLevels == 0 ? fullChain : desc.mipLevels;
    if (levels < 1 || levels > fullChain)
        return E_INVALIDARG;
    const std::uint32_t renderBinds = Bind::RenderTarget | Bind::DepthStencil;
    // Any bind flag beyond these three is refused. The next two checks keep colour formats out of
    // depth binding and depth formats out of colour binding.
    if (desc.bindFlags & ~(Bind::ShaderResource | renderBinds))
        return E_INVALIDARG;
    if ((desc.bindFlags & Bind::RenderTarget) && info.depth)
        return E_INVALIDARG;
    if ((desc.bindFlags & Bind::DepthStencil) && !info.depth)
        return E_INVALIDARG;
    // Generating levels reads one level and renders the next, so both binds are required together.
    if ((desc.miscFlags & Misc::GenerateMips)
        && (desc.bindFlags & (Bind::RenderTarget | Bind::ShaderResource)) != (Bind::RenderTarget | Bind::ShaderResource))
        return E_INVALIDARG;
    switch (desc.usage) {
    case Usage::Default:
        if (desc.cpuAccessFlags)
            return E_INVALIDARG;
        break;
    case Usage::Immutable:
        if (!initialData || desc.cpuAccessFlags || (desc.bindFlags & renderBinds))
            return E_INVALIDARG;
        break;
    case Usage::Dynamic:
        // A dynamic texture is written by the CPU through a single pixel buffer, so it has just
        // one level and can't be a render target or a depth texture. The access flag must be
        // exactly Write.
        if (desc.cpuAccessFlags != CpuAccess::Write || levels != 1 || (desc.bindFlags & renderBinds) || info.depth)
            return E_INVALIDARG;
        break;
    case Usage::Staging:
        // A staging texture is only copied to and from, so it takes no bind flags but must allow
        // some CPU access.
        if (desc.bindFlags || !desc.cpuAccessFlags || desc.miscFlags)
            return E_INVALIDARG;
        break;
    }
    // Multisampled storage has one level and can't be filled from client memory, which rules out
    // mip levels, initial data and the other usages.
    if (samples > 1) {
        if (levels != 1 || desc.usage != Usage::Default || initialData || (desc.miscFlags & Misc::GenerateMips)
            || !supportedSampleCounts(desc.format).contains(samples))
            return E_INVALIDARG;
    }
    std::uint64_t bytes = 0;
    std::vector<std::uint64_t> offsets;
    for (int level = 0; level < levels; ++level) {
        offsets.push_back(bytes);
        // The 64-bit types keep the product from overflowing. At 4 bytes per pixel and three
        // levels, 256x128 takes 131072, 32768 and 8192 bytes, so the offsets are 0, 131072 and
        // 163840 and the total is 172032. The lower bound of 1 matters once the short side is used
        // up.
        const std::uint64_t w = std::max(1, desc.width >> level), h = std::max(1, desc.height >> level);
        bytes += w * h * std::uint64_t(info.bytesPerPixel) * std::uint64_t(samples);
    }
    // The size is checked before any OpenGL object exists, so an oversized request costs nothing.
    if (bytes > kMaxTextureBytes)
        return E_OUTOFMEMORY;

    auto impl = std::make_shared<TextureImpl>();
    impl->desc = desc;
    // The stored description holds the resolved values. Callers of desc() see the actual level and
    // sample counts, never the 0 they passed.
    impl->desc.mipLevels = levels;
    impl->desc.sampleDesc.count = samples;
    impl->levels = levels;
    impl->byteSize = bytes;
    // Errors left by earlier calls are cleared, so that errorResult below speaks only for this
    // creation.
    drainErrors(*gl);
    if (desc.usage == Usage::Staging) {
        // A CPU-side copy only: a pixel buffer the GPU copies into and out of.
        impl->levelOffsets = offsets;
        // The name member stays 0 for staging textures. createShaderResourceView and
        // getSharedHandle test it to turn them away.
        gl->glCreateBuffers(1, &impl->pixelBuffer);
        gl->glNamedBufferStorage(impl->pixelBuffer, GLsizeiptr(bytes), nullptr,
                                 GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT | GL_CLIENT_STORAGE_BIT);
        if (initialData) {
            for (int level = 0; level < levels; ++level) {
                const int w = std::max(1, desc.width >> level), h = std::max(1, desc.height >> level);
                const std::uint32_t tight = std::uint32_t(w * info.bytesPerPixel);
                // The caller supplies one initialData entry per level. Rows are stored tightly
                // whatever the source pitch is: with a pitch of 512 and 400 bytes of pixels, row 2
                // is read at byte 1024 and written 800 bytes into its level.
                const std::uint32_t pitch = initialData[level].rowPitch ? initialData[level].rowPitch : tight;
                for (int row = 0; row < h; ++row)
                    gl->glNamedBufferSubData(impl->pixelBuffer, GLintptr(offsets[size_t(level)] + std::uint64_t(row) * tight), tight,
                                             static_cast<const char *>(initialData[level].data) + qsizetype(pitch) * row);
            }
        }
    } else {
        impl->target = samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
        gl->glCreateTextures(impl->target, 1, &impl->name);
        if (samples > 1) {
            // GL_TRUE asks for fixed sample locations. Attachments used together in one
            // framebuffer must agree on this setting.
            gl->glTextureStorage2DMultisample(impl->name, samples, info.internalFormat, desc.width, desc.height, GL_TRUE);
        } else {
            gl->glTextureStorage2D(impl->name, levels, info.internalFormat, desc.width, desc.height);
            // Filter and wrap parameters are errors on a multisample texture, so only this branch
            // sets them.
            setDefaultSampling(*gl, impl->name, info);
        }
        if (initialData) {
            for (int level = 0; level < levels; ++level) {
                // A level without data keeps its storage but has undefined contents until
                // something writes it.
                if (!initialData[level].data)
                    continue;
                uploadRows(*gl, impl->name, level, 0, 0, std::max(1, desc.width >> level), std::max(1, desc.height >> level),
                           info, initialData[level].data, initialData[level].rowPitch);
            }
        }
        if (desc.usage == Usage::Dynamic) {
            // The usage check allows only one level, so a single offset of 0 describes the whole
            // buffer.
            impl->levelOffsets = {0};
            gl->glCreateBuffers(1, &impl->pixelBuffer);
            gl->glNamedBufferStorage(impl->pixelBuffer, GLsizeiptr(bytes), nullptr, GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT);
        }
    }
    // On failure impl is dropped here and its destructor deletes the OpenGL objects. The ledger is
    // not set yet, so the totals stay unchanged.
    const Result result = errorResult(*gl);
    if (failed(result))
        return result == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
    countTexture(*m_impl, *impl);
    *texture = Texture2D(std::move(impl));
    return S_OK;
}

Result Device::createShaderResourceView(const Texture2D &texture, const ShaderResourceViewDesc *desc,
                                        ShaderResourceView *view) const
{
    if (!view || !texture)
        return E_INVALIDARG;
    GL *gl = current(m_impl);
    if (!gl)
        return notCurrent(m_impl);
    TextureImpl &source = *texture.impl();
    // Besides the bind flag a texture name is needed, which a staging texture doesn't have.
    if (!(source.desc.bindFlags & Bind::ShaderResource) || !source.name)
        return E_INVALIDARG;
    if (source.desc.format == Format::NV12) {
        std::shared_ptr<ShaderResourceViewImpl> impl;
        const Result result = createNv12PlaneView(texture.shared(), desc, &impl);
        if (succeeded(result))
            *view = ShaderResourceView(std::move(impl));
        return result;
    }
    ShaderResourceViewDesc d = desc ? *desc : ShaderResourceViewDesc();
    if (d.format == Format::Unknown)
        d.format = source.desc.format;
    // A negative count means all levels from the most detailed one on: with 5 levels and
    // mostDetailedMip 2 the view covers 3.
    if (d.mipLevels < 0)
        d.mipLevels = source.levels - d.mostDetailedMip;
    if (d.mostDetailedMip < 0 || d.mipLevels < 1 || d.mostDetailedMip + d.mipLevels > source.levels)
        return E_INVALIDARG;
    const FormatInfo &viewInfo = formatInfo(d.format);
    const FormatInfo &textureInfo = formatInfo(source.desc.format);
    // Formats may differ only where they share an internal format, for example in whether alpha
    // reads as 1. Other reinterpretations are refused.
    if (viewInfo.internalFormat != textureInfo.internalFormat)
        return E_INVALIDARG;
    auto impl = std::make_shared<ShaderResourceViewImpl>();
    // The view holds a share of the texture, which keeps a borrowed name valid for as long as the
    // view exists.
    impl->texture = texture.shared();
    impl->desc = d;
    impl->target = source.target;
    // A view of everything with the same alpha rule would read exactly like the texture, so it
    // reuses the name and creates no OpenGL object.
    if (d.mostDetailedMip == 0 && d.mipLevels == source.levels && viewInfo.alphaIsOne == textureInfo.alphaIsOne) {
        impl->name = source.name;
    } else {
        drainErrors(*gl);
        // glTextureView needs a name that has no target yet. glCreateTextures would already give
        // it one, so glGenTextures is used here.
        gl->glGenTextures(1, &impl->name);
        // Ownership is set before the error check, so that a failed view still has its name
        // deleted by the destructor.
        impl->ownsName = true;
        gl->glTextureView(impl->name, source.target, source.name, viewInfo.internalFormat, GLuint(d.mostDetailedMip),
                          GLuint(d.mipLevels), 0, 1);
        // A view carries its own sampling parameters, and the swizzle has to follow the view's
        // format, not the texture's.
        if (source.target == GL_TEXTURE_2D)
            setDefaultSampling(*gl, impl->name, viewInfo);
        if (failed(errorResult(*gl)))
            return E_INVALIDARG;
    }
    *view = ShaderResourceView(std::move(impl));
    return S_OK;
}

// Makes no OpenGL object and needs no current context. The view records the texture and a mip
// level, and shares ownership of the texture.
Result Device::createRenderTargetView(const Texture2D &texture, const RenderTargetViewDesc *desc,
                                      RenderTargetView *view) const
{
    if (!view || !texture || !m_impl)
        return E_INVALIDARG;
    const TextureImpl &source = *texture.impl();
    const int mip = desc ? desc->mipSlice : 0;
    // Without a description level 0 is used. Levels are checked against the resolved count, not
    // the 0 a caller may have requested.
    if (!(source.desc.bindFlags & Bind::RenderTarget) || mip < 0 || mip >= source.levels)
        return E_INVALIDARG;
    // As with shader views, another format is accepted only if both map to the same internal
    // format.
    if (desc && desc->format != Format::Unknown
        && formatInfo(desc->format).internalFormat != formatInfo(source.desc.format).internalFormat)
        return E_INVALIDARG;
    auto impl = std::make_shared<RenderTargetViewImpl>();
    impl->texture = texture.shared();
    impl->mip = mip;
    *view = RenderTargetView(std::move(impl));
    return S_OK;
}

Result Device::createDepthStencilView(const Texture2D &texture, const DepthStencilViewDesc *desc,
                                      DepthStencilView *view) const
{
    if (!view || !texture || !m_impl)
        return E_INVALIDARG;
    const TextureImpl &source = *texture.impl();
    const int mip = desc ? desc->mipSlice : 0;
    // The same rules as for render target views apply, with the depth bind flag in place of the
    // colour one.
    if (!(source.desc.bindFlags & Bind::DepthStencil) || mip < 0 || mip >= source.levels)
        return E_INVALIDARG;
    auto impl = std::make_shared<DepthStencilViewImpl>();
    impl->texture = texture.shared();
    impl->mip = mip;
    *view = DepthStencilView(std::move(impl));
    return S_OK;
}

// --- buffers -------------------------------------------------------------------------------

Result Device::createBuffer(const BufferDesc &desc, const SubresourceData *initialData, Buffer *buffer) const
{
    if (!buffer)
        return E_INVALIDARG;
    GL *gl = current(m_impl);
    if (!gl)
        return notCurrent(m_impl);
    // The upper limit of 2^31 bytes is itself allowed.
    if (desc.byteWidth == 0 || desc.byteWidth > (std::uint32_t(1) << 31))
        return E_INVALIDARG;
    if (desc.bindFlags & ~(Bind::VertexBuffer | Bind::IndexBuffer | Bind::ConstantBuffer | Bind::ShaderResource))
        return E_INVALIDARG;
    // Constant buffers are sized in whole 16-byte units up to 64 KiB: 112 bytes pass, 100 bytes
    // are refused.
    if ((desc.bindFlags & Bind::ConstantBuffer) && (desc.byteWidth % 16 != 0 || desc.byteWidth > 65536))
        return E_INVALIDARG;
    // Immutable storage keeps 0, so neither mapping nor glNamedBufferSubData can change it later.
    // That is why this usage must bring its data along, while the other usages may start with
    // undefined contents.
    GLbitfield flags = 0;
    switch (desc.usage) {
    case Usage::Default:
        if (desc.cpuAccessFlags)
            return E_INVALIDARG;
        flags = GL_DYNAMIC_STORAGE_BIT;
        break;
    case Usage::Immutable:
        if (!initialData || !initialData->data || desc.cpuAccessFlags)
            return E_INVALIDARG;
        break;
    case Usage::Dynamic:
        if (desc.cpuAccessFlags != CpuAccess::Write)
            return E_INVALIDARG;
        flags = GL_DYNAMIC_STORAGE_BIT | GL_MAP_WRITE_BIT;
        break;
    case Usage::Staging:
        if (desc.bindFlags || !desc.cpuAccessFlags)
            return E_INVALIDARG;
        flags = GL_DYNAMIC_STORAGE_BIT | GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_CLIENT_STORAGE_BIT;
        break;
    }
    auto impl = std::make_shared<BufferImpl>();
    impl->desc = desc;
    drainErrors(*gl);
    gl->glCreateBuffers(1, &impl->name);
    gl->glNamedBufferStorage(impl->name, GLsizeiptr(desc.byteWidth), initialData ? initialData->data : nullptr, flags);
    // As in createTexture2D, a failed buffer is deleted by its destructor and never reaches the
    // ledger, which is updated only below.
    const Result result = errorResult(*gl);
    if (failed(result))
        return result == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
    impl->ledger = m_impl->ledger;
    impl->ledger->bufferBytes += desc.byteWidth;
    ++impl->ledger->buffers;
    *buffer = Buffer(std::move(impl));
    return S_OK;
}

// --- shaders and layouts ------------------------------------------------------------------

Result Device::createShader(ShaderStage stage, const QByteArray &source, const QList<ShaderDefine> &defines,
                            Shader *shader, QString *log) const
{
    // The log is cleared before the checks, so text from an earlier call never remains after a
    // failure.
    if (log)
        log->clear();
    if (!shader)
        return E_INVALIDARG;
    GL *gl = current(m_impl);
    if (!gl)
        return notCurrent(m_impl);
    QString problem;
    const QByteArray text = withDefines(source, defines, &problem);
    if (text.isEmpty()) {
        if (log)
            *log = problem;
        return E_INVALIDARG;
    }
    const GLuint object = gl->glCreateShader(stageEnum(stage));
    const char *sources[] = {text.constData()};
    const GLint lengths[] = {GLint(text.size())};
    gl->glShaderSource(object, 1, sources, lengths);
    gl->glCompileShader(object);
    GLint compiled = GL_FALSE;
    gl->glGetShaderiv(object, GL_COMPILE_STATUS, &compiled);
    // The text is read even on success, because warnings are handed back at the end, after the
    // shader object is gone.
    const QString compileLog = shaderLog(*gl, object);
    if (compiled != GL_TRUE) {
        if (log)
            *log = compileLog;
        gl->glDeleteShader(object);
        return E_FAIL;
    }
    auto impl = std::make_shared<ShaderImpl>();
    impl->stage = stage;
    impl->program = gl->glCreateProgram();
    // A program can be used as one stage of a pipeline only if it is separable, and the setting
    // takes effect at the next link, so it must come first.
    gl->glProgramParameteri(impl->program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    gl->glAttachShader(impl->program, object);
    gl->glLinkProgram(impl->program);
    // The linked program no longer needs the shader object. Detaching it first lets the deletion
    // take effect at once.
    gl->glDetachShader(impl->program, object);
    gl->glDeleteShader(object);
    GLint linked = GL_FALSE;
    gl->glGetProgramiv(impl->program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        if (log)
            *log = programLog(*gl, impl->program);
        // Returning drops impl, whose destructor deletes the program. The same holds for the
        // failure below.
        return E_FAIL;
    }
    // Bindings exist only in a linked program, so this has to follow the link check.
    if (!remapStageSlots(*gl, *impl, stage, &problem)) {
        if (log)
            *log = problem;
        return E_INVALIDARG;
    }
    if (stage == ShaderStage::Vertex) {
        GLint inputs = 0;
        gl->glGetProgramInterfaceiv(impl->program, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &inputs);
        for (GLint i = 0; i < inputs; ++i) {
            const GLenum property = GL_LOCATION;
            GLint location = -1;
            gl->glGetProgramResourceiv(impl->program, GL_PROGRAM_INPUT, GLuint(i), 1, &property, 1, nullptr, &location);
            // Built-in inputs such as gl_VertexID have location -1 and take no data from a vertex
            // buffer. The remaining locations are what createInputLayout checks against.
            if (location >= 0)
                impl->inputLocations.push_back(location);
        }
    }
    if (log)
        *log = compileLog; // warnings
    *shader = Shader(std::move(impl));
    return S_OK;
}

Result Device::createInputLayout(const InputElementDesc *elements, int count, const Shader &vertexShader,
                                 InputLayout *layout) const
{
    // A count of 0 is valid, with elements then allowed to be null, for shaders that read no
    // vertex data.
    if (!layout || !m_impl || !vertexShader || vertexShader.stage() != ShaderStage::Vertex || count < 0
        || count > kVertexBufferSlots || (count > 0 && !elements))
        return E_INVALIDARG;
    auto impl = std::make_shared<InputLayoutImpl>();
    for (int i = 0; i < count; ++i) {
        const InputElementDesc &element = elements[i];
        const FormatInfo &info = formatInfo(element.format);
        // Only formats with a component count can feed a vertex attribute.
        if (info.components == 0 || element.inputSlot < 0 || element.inputSlot >= kVertexBufferSlots)
            return E_INVALIDARG;
        InputElement stored;
        // The name is copied because the caller's string may not outlive the call. The raw pointer
        // in the stored description is cleared so that nobody follows it later.
        stored.semanticName = QByteArray(element.semanticName ? element.semanticName : "");
        stored.desc = element;
        stored.desc.semanticName = nullptr;
        impl->elements.push_back(stored);
    }
    // An input's location is the index of its element in the array; names are not compared. A
    // shader reading locations 0 and 2 needs at least three elements, and with two the layout is
    // refused.
    for (int location : vertexShader.impl()->inputLocations) {
        if (location >= count)
            return E_INVALIDARG;
    }
    *layout = InputLayout(std::move(impl));
    return S_OK;
}

// --- states --------------------------------------------------------------------------------

Result Device::createBlendState(const BlendDesc &desc, BlendState *state) const
{
    if (!state || !m_impl)
        return E_INVALIDARG;
    auto impl = std::make_shared<BlendStateImpl>();
    impl->desc = desc;
    // Without independent blending only the first target's settings count. Copying them to all
    // targets spares readers of the description from testing the flag.
    if (!desc.independentBlendEnable) {
        for (auto &target : impl->desc.renderTarget)
            target = desc.renderTarget[0];
    }
    *state = BlendState(std::move(impl));
    return S_OK;
}

// Only the description is stored. No OpenGL call is made, so the device context needn't be
// current, and the same is true of blend and depth-stencil states.
Result Device::createRasterizerState(const RasterizerDesc &desc, RasterizerState *state) const
{
    if (!state || !m_impl)
        return E_INVALIDARG;
    auto impl = std::make_shared<RasterizerStateImpl>();
    impl->desc = desc;
    *state = RasterizerState(std::move(impl));
    return S_OK;
}

Result Device::createDepthStencilState(const DepthStencilDesc &desc, DepthStencilState *state) const
{
    if (!state || !m_impl)
        return E_INVALIDARG;
    auto impl = std::make_shared<DepthStencilStateImpl>();
    impl->desc = desc;
    *state = DepthStencilState(std::move(impl));
    return S_OK;
}

namespace {

GLenum addressMode(TextureAddressMode mode)
{
    switch (mode) {
    case TextureAddressMode::Wrap: return GL_REPEAT;
    case TextureAddressMode::Mirror: return GL_MIRRORED_REPEAT;
    case TextureAddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    case TextureAddressMode::Border: return GL_CLAMP_TO_BORDER;
    case TextureAddressMode::MirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
    }
    // Reached only by a value outside the enumeration, which is treated as clamping.
    return GL_CLAMP_TO_EDGE;
}

} // namespace

Result Device::createSamplerState(const SamplerDesc &desc, SamplerState *state) const
{
    if (!state)
        return E_INVALIDARG;
    GL *gl = current(m_impl);
    if (!gl)
        return notCurrent(m_impl);
    const int bits = static_cast<int>(desc.filter);
    const bool anisotropic = (bits & 0x40) != 0;
    // Anisotropic filtering implies linear filtering in all three places. Otherwise each bit
    // decides by itself: 0x14 sets the bits for min and mag but not mip, which selects
    // GL_LINEAR_MIPMAP_NEAREST and GL_LINEAR.
    const bool mipLinear = anisotropic || (bits & 0x01);
    const bool magLinear = anisotropic || (bits & 0x04);
    const bool minLinear = anisotropic || (bits & 0x10);
    const bool comparison = (bits & 0x80) != 0;
    // The range applies to every filter, including those that don't use anisotropy, and is checked
    // before a sampler name exists.
    if (desc.maxAnisotropy < 1 || desc.maxAnisotropy > 16)
        return E_INVALIDARG;
    auto impl = std::make_shared<SamplerStateImpl>();
    impl->desc = desc;
    drainErrors(*gl);
    gl->glCreateSamplers(1, &impl->name);
    const GLuint s = impl->name;
    gl->glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                            minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                      : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
    gl->glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    gl->glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(addressMode(desc.addressU)));
    gl->glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(addressMode(desc.addressV)));
    gl->glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(addressMode(desc.addressW)));
    gl->glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, desc.mipLodBias);
    gl->glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, desc.minLod);
    gl->glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, desc.maxLod);
    gl->glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, desc.borderColor.data());
    // Comparison is off in a new sampler object, so ordinary samplers need no call here.
    if (comparison) {
        gl->glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl->glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, GLint(comparisonEnum(desc.comparisonFunc)));
    }
    // The check comes before the anisotropy call on purpose, so that a context lacking that
    // parameter still yields a sampler.
    if (failed(errorResult(*gl)))
        return E_INVALIDARG;
    if (anisotropic) {
        // GL_TEXTURE_MAX_ANISOTROPY: core in 4.6, an extension everywhere else.
        gl->glSamplerParameterf(s, 0x84FE, float(desc.maxAnisotropy));
        // Drops the error of a context that doesn't know the parameter. The sampler then keeps
        // plain trilinear filtering.
        drainErrors(*gl);
    }
    *state = SamplerState(std::move(impl));
    return S_OK;
}

Result Device::createQuery(QueryType type, Query *query) const
{
    // Event queries are the only kind accepted. The new query gets no fence here, so creating it
    // needs no current context.
    if (!query || !m_impl || type != QueryType::Event)
        return E_INVALIDARG;
    *query = Query(std::make_shared<QueryImpl>());
    return S_OK;
}

// --- sharing -------------------------------------------------------------------------------

Result Device::getSharedHandle(const Texture2D &texture, SharedHandle *handle) const
{
    // The texture must have been created with the Shared flag and have an OpenGL name, which
    // excludes staging textures.
    if (!handle || !texture || !(texture.impl()->desc.miscFlags & Misc::Shared) || !texture.impl()->name)
        return E_INVALIDARG;
    GL *gl = current(m_impl);
    if (!gl)
        return notCurrent(m_impl);
    // The fence marks the point in this device's command stream up to which the texture was
    // written. openSharedResource makes the other device wait for it.
    std::shared_ptr<void> fence = makeSharedFence(*gl);
    if (!fence)
        return E_FAIL;
    handle->m_name = texture.impl()->name;
    // The handle keeps only a weak reference, so it doesn't hold the texture alive; the creator
    // must keep it until the other side has opened it.
    handle->m_texture = texture.shared();
    handle->m_fence = std::move(fence);
    return S_OK;
}

Result Device::openSharedResource(const SharedHandle &handle, Texture2D *texture) const
{
    if (!texture || !handle)
        return E_INVALIDARG;
    // Opening fails once the last owner has released the texture. The name is compared as well, so
    // the handle matches only the texture object it was made from.
    std::shared_ptr<TextureImpl> source = handle.m_texture.lock();
    if (!source || source->name != handle.m_name)
        return E_INVALIDARG;
    GL *gl = current(m_impl);
    if (!gl)
        return notCurrent(m_impl);
    // The wait is queued on the GPU and doesn't block the calling thread. It must precede any use
    // of the texture, or commands issued here could read it before the other device's writes are
    // done.
    if (GLsync sync = fenceOf(handle.m_fence))
        gl->glWaitSync(sync, 0, GL_TIMEOUT_IGNORED);
    *texture = Texture2D(std::move(source));
    // The caller gets the same TextureImpl, not a copy. Description and content stamps are shared
    // by both devices, and its bytes stay counted in the creating device's ledger.
    return S_OK;
}

} // namespace gpu
