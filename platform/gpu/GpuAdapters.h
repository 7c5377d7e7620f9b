#pragma once
// The GPUs the system exposes, behind a source interface so that the choice rules built
// on top can be tested with made-up adapters. On Linux the system source reads the DRM
// render nodes; the software rasteriser has no node and is never listed.
#include "platform/gpu/GpuResult.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace gpu {

namespace AdapterFlag {
enum : std::uint32_t { Software = 0x2 };
}

struct AdapterDesc {
    QString description;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint32_t subSysId = 0; // subsystem device << 16 | subsystem vendor
    std::uint32_t revision = 0;
    std::uint64_t dedicatedVideoMemory = 0;
    std::uint64_t dedicatedSystemMemory = 0;
    std::uint64_t sharedSystemMemory = 0;
    // Stands in for the locally unique id: stable while the system runs. PCI devices use
    // domain (high) and bus/device/function (low); other devices the render node minor
    // with high part 0x10000.
    std::uint32_t luidLowPart = 0;
    std::int32_t luidHighPart = 0;
    std::uint32_t flags = 0;
    QString renderNode; // "/dev/dri/renderD128"
    QString pciAddress; // "0000:01:00.0", empty for non-PCI devices
    QString driver;     // kernel driver, "amdgpu"
};

enum class GpuPreference { Unspecified, MinimumPower, HighPerformance };

class AdapterSource {
public:
    virtual ~AdapterSource() = default;
    virtual QList<AdapterDesc> adapters() const = 0;
    // Whether the source can order adapters by a power preference at all.
    virtual bool supportsGpuPreference() const { return false; }
    virtual QList<AdapterDesc> adaptersByPreference(GpuPreference preference) const;
};

// Reads <drmRoot>/renderD*/device/{vendor,device,subsystem_vendor,subsystem_device,
// revision,boot_vga,mem_info_vram_total,driver}. Names come from a pci.ids database when
// one is found (pciIdsPath, or the system's copy when empty).
std::shared_ptr<AdapterSource> drmAdapterSource(const QString &drmRoot = QStringLiteral("/sys/class/drm"),
                                                const QString &pciIdsPath = QString());

// The source createFactory reads; null restores the system source.
void setAdapterSource(std::shared_ptr<AdapterSource> source);
std::shared_ptr<AdapterSource> adapterSource();

// A snapshot of the adapters at creation time, enumerated by index.
class Factory {
public:
    explicit operator bool() const { return m_adapters != nullptr; }
    // DXGI_ERROR_NOT_FOUND past the last adapter.
    Result enumAdapters(int index, AdapterDesc *adapter) const;
    bool supportsGpuPreference() const { return m_supportsPreference; }
    // DXGI_ERROR_UNSUPPORTED when the source has no preference order.
    Result enumAdapterByGpuPreference(int index, GpuPreference preference, AdapterDesc *adapter) const;

private:
    friend Result createFactory(Factory *factory);
    std::shared_ptr<const QList<AdapterDesc>> m_adapters;
    std::shared_ptr<AdapterSource> m_source;
    bool m_supportsPreference = false;
};

Result createFactory(Factory *factory);

// Mesa's selector for an adapter ("pci-0000_01_00_0"); empty when it has no PCI address.
QString primeSelector(const AdapterDesc &adapter);
// Makes contexts created from now on render on the adapter (DRI_PRIME). Mesa reads the
// variable when the process opens its first display connection, so in practice the
// choice takes effect at the next start. A null adapter clears the choice.
void applyAdapterChoice(const AdapterDesc *adapter);

} // namespace gpu
