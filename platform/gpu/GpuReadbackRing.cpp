#include "platform/gpu/GpuReadbackRing.h"

#include "platform/gpu/GpuPrivate.h"

#include <algorithm>
#include <cstring>

namespace gpu {

namespace {

void emptyRing(Texture2D ring[3], int &writeIndex, int &primedCount, QSize &ringSize, Format &ringFormat)
{
    for (int i = 0; i < 3; ++i)
        ring[i].reset();
    ringSize = QSize();
    ringFormat = Format::Unknown;
    writeIndex = 0;
    primedCount = 0;
}

} // namespace

bool readBackThroughRing(const Device &device, Context &context, const Texture2D &source, Texture2D ring[3],
                         int &writeIndex, int &primedCount, QSize &ringSize, Format &ringFormat, QByteArray &out,
                         QSize &outSize, bool flush)
{
    if (!device || !context || !source || !ring)
        return false;
    const Texture2DDesc desc = source.desc();
    const int bytesPerPixel = detail::formatInfo(desc.format).bytesPerPixel;
    if (desc.width <= 0 || desc.height <= 0 || bytesPerPixel <= 0 || desc.format == Format::NV12
        || detail::formatInfo(desc.format).depth || desc.sampleDesc.count > 1 || desc.mipLevels != 1)
        return false;
    const QSize size(desc.width, desc.height);
    if (size != ringSize || desc.format != ringFormat || !ring[0] || !ring[1] || !ring[2]) {
        Texture2DDesc staging = desc;
        staging.usage = Usage::Staging;
        staging.bindFlags = 0;
        staging.cpuAccessFlags = CpuAccess::Read;
        staging.miscFlags = 0;
        for (int i = 0; i < 3; ++i) {
            ring[i].reset();
            if (failed(device.createTexture2D(staging, nullptr, &ring[i]))) {
                emptyRing(ring, writeIndex, primedCount, ringSize, ringFormat);
                return false;
            }
        }
        ringSize = size;
        ringFormat = desc.format;
        writeIndex = 0;
        primedCount = 0;
    }

    const int index = std::clamp(writeIndex, 0, 2);
    context.copyResource(ring[index], source);
    if (flush)
        context.flush();
    writeIndex = (index + 1) % 3;
    if (primedCount <= 2) {
        ++primedCount;
        return false;
    }

    // The slot written next holds the oldest copy.
    const Texture2D &oldest = ring[writeIndex];
    MappedSubresource mapped;
    if (failed(context.map(oldest, 0, MapType::Read, MapFlag::DoNotWait, &mapped)) || !mapped.data)
        return false;
    const qsizetype rowBytes = qsizetype(desc.width) * bytesPerPixel;
    out.resize(rowBytes * desc.height);
    const auto *bytes = static_cast<const char *>(mapped.data);
    if (qsizetype(mapped.rowPitch) == rowBytes) {
        std::memcpy(out.data(), bytes, size_t(rowBytes) * size_t(desc.height));
    } else {
        for (int row = 0; row < desc.height; ++row)
            std::memcpy(out.data() + rowBytes * row, bytes + qsizetype(mapped.rowPitch) * row, size_t(rowBytes));
    }
    context.unmap(oldest, 0);
    outSize = size;
    return true;
}

} // namespace gpu
