#include "platform/gpu/GpuImage.h"
#include "platform/gpu/GpuPrivate.h"

namespace gpu {

using namespace detail;

Format textureFormatOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGBA8888: return Format::RGBA8;
    case QImage::Format_ARGB32: return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? Format::BGRA8 : Format::Unknown;
    case QImage::Format_RGB32: return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? Format::BGRX8 : Format::Unknown;
    case QImage::Format_Grayscale8: return Format::R8;
    default: return Format::Unknown;
    }
}

Result createTextureFromImage(const Device &device, const QImage &image, std::uint32_t bindFlags, int mipLevels,
                              Texture2D *texture)
{
    if (!texture || !device || image.isNull())
        return E_INVALIDARG;
    QImage pixels = image;
    Format format = textureFormatOf(pixels.format());
    if (format == Format::Unknown) {
        pixels = image.convertToFormat(QImage::Format_RGBA8888);
        format = Format::RGBA8;
    }
    Texture2DDesc desc;
    desc.width = pixels.width();
    desc.height = pixels.height();
    desc.mipLevels = mipLevels;
    desc.format = format;
    desc.bindFlags = bindFlags;
    if (mipLevels == 1) {
        const SubresourceData initial{pixels.constBits(), std::uint32_t(pixels.bytesPerLine()), 0};
        return device.createTexture2D(desc, &initial, texture);
    }
    desc.bindFlags |= Bind::RenderTarget | Bind::ShaderResource;
    desc.miscFlags = Misc::GenerateMips;
    Texture2D created;
    const Result result = device.createTexture2D(desc, nullptr, &created);
    if (failed(result))
        return result;
    Context context = device.immediateContext();
    context.updateSubresource(created, 0, nullptr, pixels.constBits(), std::uint32_t(pixels.bytesPerLine()));
    if (GL *gl = current(device.shared()))
        gl->glGenerateTextureMipmap(created.impl()->name);
    *texture = created;
    return S_OK;
}

QImage readBackImage(const Context &context, const Texture2D &texture)
{
    GL *gl = current(context.shared());
    if (!gl || !texture)
        return {};
    const TextureImpl &t = *texture.impl();
    if (t.desc.sampleDesc.count != 1)
        return {};
    QImage::Format natural = QImage::Format_Invalid;
    GLenum type = GL_UNSIGNED_BYTE;
    switch (t.desc.format) {
    case Format::RGBA8: natural = QImage::Format_RGBA8888; break;
    case Format::BGRA8: natural = QImage::Format_ARGB32; break;
    case Format::BGRX8: natural = QImage::Format_RGB32; break;
    case Format::RGBA16Float: natural = QImage::Format_RGBA16FPx4; type = GL_HALF_FLOAT; break;
    case Format::RGBA32Float: natural = QImage::Format_RGBA32FPx4; type = GL_FLOAT; break;
    default: return {};
    }
    const bool bytes = type == GL_UNSIGNED_BYTE;
    if (!t.name) {
        // A staging copy: its rows are already on the CPU side.
        Context mapper = context;
        MappedSubresource mapped;
        if (!(t.desc.cpuAccessFlags & CpuAccess::Read) || failed(mapper.map(texture, 0, MapType::Read, 0, &mapped)))
            return {};
        const QImage view(static_cast<const uchar *>(mapped.data), t.desc.width, t.desc.height, qsizetype(mapped.rowPitch),
                          natural);
        QImage copy = bytes ? view.convertToFormat(QImage::Format_RGBA8888) : view.copy();
        mapper.unmap(texture, 0);
        return copy;
    }
    QImage image(t.desc.width, t.desc.height, bytes ? QImage::Format_RGBA8888 : natural);
    if (image.isNull())
        return {};
    const int bytesPerPixel = image.depth() / 8;
    drainErrors(*gl);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(image.bytesPerLine() / bytesPerPixel));
    gl->glGetTextureImage(t.name, 0, GL_RGBA, type, GLsizei(image.sizeInBytes()), image.bits());
    gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (failed(errorResult(*gl)))
        return {};
    if (t.desc.format == Format::BGRX8) {
        image.reinterpretAsFormat(QImage::Format_RGBX8888);
        image = image.convertToFormat(QImage::Format_RGBA8888);
    }
    return image;
}

} // namespace gpu
