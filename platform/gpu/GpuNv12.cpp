// Two-plane NV12 textures: an R8 luma texture and an RG8 chroma texture at half size,
// handed out as one texture whose R8 and RG8 views pick a plane, as Direct3D's do.
#include "platform/gpu/GpuPrivate.h"

#include <QByteArray>

#include <cstring>

namespace gpu::detail {

namespace {

constexpr std::uint32_t kNv12Binds = Bind::ShaderResource;

void setPlaneSampling(GL &gl, GLuint texture)
{
    gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Rows of one plane, rowPitch bytes apart, into one slice of a plane texture.
void uploadPlane(GL &gl, GLuint texture, GLenum target, int slice, int width, int height, GLenum format,
                 int bytesPerPixel, const char *rows, std::uint32_t rowPitch)
{
    gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::uint32_t tight = std::uint32_t(width * bytesPerPixel);
    QByteArray packed;
    const char *data = rows;
    if (rowPitch % std::uint32_t(bytesPerPixel) == 0) {
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPitch / std::uint32_t(bytesPerPixel)));
    } else {
        packed.resize(qsizetype(tight) * height);
        for (int row = 0; row < height; ++row)
            std::memcpy(packed.data() + qsizetype(tight) * row, rows + qsizetype(rowPitch) * row, tight);
        data = packed.constData();
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    if (target == GL_TEXTURE_2D_ARRAY)
        gl.glTextureSubImage3D(texture, 0, 0, 0, slice, width, height, 1, format, GL_UNSIGNED_BYTE, data);
    else
        gl.glTextureSubImage2D(texture, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, data);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Both planes of one slice from data in Direct3D's layout.
void uploadSlice(GL &gl, const TextureImpl &t, int slice, const void *data, std::uint32_t rowPitch)
{
    const int w = t.desc.width, h = t.desc.height;
    if (rowPitch == 0)
        rowPitch = std::uint32_t(w);
    const char *luma = static_cast<const char *>(data);
    uploadPlane(gl, t.name, t.target, slice, w, h, GL_RED, 1, luma, rowPitch);
    uploadPlane(gl, t.chromaName, t.target, slice, w / 2, h / 2, GL_RG, 2, luma + qsizetype(rowPitch) * h, rowPitch);
}

// Both planes between a plane texture and a pixel buffer holding luma then chroma rows.
void transferPlanes(GL &gl, const TextureImpl &texture, GLuint pixelBuffer, bool pack)
{
    const int w = texture.desc.width, h = texture.desc.height;
    const GLsizei total = GLsizei(nv12Bytes(w, h));
    const GLuint planes[] = {texture.name, texture.chromaName};
    const GLenum formats[] = {GL_RED, GL_RG};
    const int widths[] = {w, w / 2}, heights[] = {h, h / 2};
    const std::uintptr_t offsets[] = {0, std::uintptr_t(w) * std::uintptr_t(h)};
    gl.glBindBuffer(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, pixelBuffer);
    gl.glPixelStorei(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, 0);
    for (int plane = 0; plane < 2; ++plane) {
        void *offset = reinterpret_cast<void *>(offsets[plane]);
        if (pack)
            gl.glGetTextureSubImage(planes[plane], 0, 0, 0, 0, widths[plane], heights[plane], 1, formats[plane],
                                    GL_UNSIGNED_BYTE, total - GLsizei(offsets[plane]), offset);
        else
            gl.glTextureSubImage2D(planes[plane], 0, 0, 0, widths[plane], heights[plane], formats[plane],
                                   GL_UNSIGNED_BYTE, offset);
    }
    gl.glBindBuffer(pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, 0);
}

} // namespace

Result createNv12Texture(GL &gl, const Texture2DDesc &desc, const SubresourceData *initialData,
                         std::shared_ptr<TextureImpl> *texture)
{
    const bool staging = desc.usage == Usage::Staging;
    if (desc.width < 2 || desc.height < 2 || desc.width % 2 || desc.height % 2 || desc.mipLevels != 1
        || desc.arraySize < 1 || (staging && desc.arraySize != 1) || desc.sampleDesc.count > 1
        || (desc.miscFlags & Misc::GenerateMips) || desc.usage == Usage::Dynamic)
        return E_INVALIDARG;
    if (staging ? (desc.bindFlags || !desc.cpuAccessFlags || desc.miscFlags)
                : ((desc.bindFlags & ~kNv12Binds) || desc.cpuAccessFlags))
        return E_INVALIDARG;
    if (desc.usage == Usage::Immutable && !initialData)
        return E_INVALIDARG;
    const std::uint64_t bytes = nv12Bytes(desc.width, desc.height) * std::uint64_t(desc.arraySize);
    if (bytes > kMaxTextureBytes)
        return E_OUTOFMEMORY;

    auto impl = std::make_shared<TextureImpl>();
    impl->desc = desc;
    impl->desc.sampleDesc.count = 1;
    impl->levels = 1;
    impl->byteSize = bytes;
    drainErrors(gl);
    if (staging) {
        impl->levelOffsets = {0};
        gl.glCreateBuffers(1, &impl->pixelBuffer);
        gl.glNamedBufferStorage(impl->pixelBuffer, GLsizeiptr(bytes), nullptr,
                                GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT | GL_CLIENT_STORAGE_BIT);
        if (initialData && initialData->data) {
            const std::uint32_t pitch = initialData->rowPitch ? initialData->rowPitch : std::uint32_t(desc.width);
            const int rows = desc.height * 3 / 2;
            for (int row = 0; row < rows; ++row)
                gl.glNamedBufferSubData(impl->pixelBuffer, GLintptr(std::int64_t(row) * desc.width), desc.width,
                                        static_cast<const char *>(initialData->data) + qsizetype(pitch) * row);
        }
    } else {
        // Decoders hand out arrays of frames; a slice of one is copied, never viewed.
        impl->target = desc.arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
        gl.glCreateTextures(impl->target, 1, &impl->name);
        gl.glCreateTextures(impl->target, 1, &impl->chromaName);
        if (impl->target == GL_TEXTURE_2D_ARRAY) {
            gl.glTextureStorage3D(impl->name, 1, GL_R8, desc.width, desc.height, desc.arraySize);
            gl.glTextureStorage3D(impl->chromaName, 1, GL_RG8, desc.width / 2, desc.height / 2, desc.arraySize);
        } else {
            gl.glTextureStorage2D(impl->name, 1, GL_R8, desc.width, desc.height);
            gl.glTextureStorage2D(impl->chromaName, 1, GL_RG8, desc.width / 2, desc.height / 2);
        }
        setPlaneSampling(gl, impl->name);
        setPlaneSampling(gl, impl->chromaName);
        if (initialData) {
            for (int slice = 0; slice < desc.arraySize; ++slice) {
                if (initialData[slice].data)
                    uploadSlice(gl, *impl, slice, initialData[slice].data, initialData[slice].rowPitch);
            }
        }
    }
    const Result result = errorResult(gl);
    if (failed(result))
        return result == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
    *texture = std::move(impl);
    return S_OK;
}

Result createNv12PlaneView(const std::shared_ptr<TextureImpl> &texture, const ShaderResourceViewDesc *desc,
                           std::shared_ptr<ShaderResourceViewImpl> *view)
{
    const TextureImpl &source = *texture;
    if (!desc || source.target != GL_TEXTURE_2D || desc->mostDetailedMip != 0 || desc->mipLevels == 0
        || desc->mipLevels > 1)
        return E_INVALIDARG;
    GLuint plane = 0;
    if (desc->format == Format::R8)
        plane = source.name;
    else if (desc->format == Format::RG8)
        plane = source.chromaName;
    if (!plane)
        return E_INVALIDARG;
    auto impl = std::make_shared<ShaderResourceViewImpl>();
    impl->texture = texture;
    impl->desc = *desc;
    impl->desc.mipLevels = 1;
    impl->name = plane;
    impl->target = GL_TEXTURE_2D;
    *view = std::move(impl);
    return S_OK;
}

void copyNv12(GL &gl, TextureImpl &dst, TextureImpl &src)
{
    const int w = src.desc.width, h = src.desc.height;
    if (src.name && dst.name) {
        gl.glCopyImageSubData(src.name, src.target, 0, 0, 0, 0, dst.name, dst.target, 0, 0, 0, 0, w, h, src.desc.arraySize);
        gl.glCopyImageSubData(src.chromaName, src.target, 0, 0, 0, 0, dst.chromaName, dst.target, 0, 0, 0, 0, w / 2, h / 2,
                              src.desc.arraySize);
    } else if (src.name && !dst.name) {
        if (src.target != GL_TEXTURE_2D)
            return;
        transferPlanes(gl, src, dst.pixelBuffer, true);
        fenceWrite(gl, dst.pendingWrite);
    } else if (!src.name && dst.name) {
        if (dst.target != GL_TEXTURE_2D)
            return;
        transferPlanes(gl, dst, src.pixelBuffer, false);
    } else {
        gl.glCopyNamedBufferSubData(src.pixelBuffer, dst.pixelBuffer, 0, 0, GLsizeiptr(nv12Bytes(w, h)));
        fenceWrite(gl, dst.pendingWrite);
    }
}

void updateNv12(GL &gl, TextureImpl &texture, const void *data, std::uint32_t rowPitch)
{
    uploadSlice(gl, texture, 0, data, rowPitch);
}

} // namespace gpu::detail
