#pragma once
// One GPU choice for every view: the adapter list with stable keys, the process-wide
// preferred adapter, device creation with its fallbacks and view swap chains.
// GUI thread only.
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSwapChain.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace gpu {
class ViewWidget;
}

struct GpuAdapterInfo {
    QString key;
    QString description;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint64_t dedicatedVideoMemory = 0; // bytes
    bool highPerformance = false;
};

// Hardware adapters, high-performance ones first, then by dedicated memory (largest
// first), then by description. Empty when the adapters cannot be listed.
QList<GpuAdapterInfo> enumerateGpuAdapters();
// "Radeon RX 6800 (16.0 GB VRAM, High Performance)"
QString gpuAdapterDisplayName(const GpuAdapterInfo &adapter);
// "luid:%1:%2:vendor:%3:device:%4:subsys:%5:rev:%6", eight lower-case hex digits each;
// always 83 characters.
QString gpuAdapterKey(const gpu::AdapterDesc &adapter);
QString autoGpuAdapterKey();
// Trimmed and case-folded; blank means "auto".
QString normalizedGpuAdapterKey(const QString &key);

QString preferredGpuAdapterKey();
// Affects devices created afterwards only. The chosen adapter is also handed to the
// system's GPU selection, which takes effect for processes started from now on (the
// GPU dialog restarts the program).
void setPreferredGpuAdapterKey(const QString &key);
// The renderer of the most recently created device; "" before the first one.
QString activeGpuAdapterName();

// The preferred adapter, then the best hardware adapter, then any hardware renderer,
// then the software rasteriser; the last attempt's result when all fail. On failure
// both outputs are null.
gpu::Result createD3D11Device(gpu::Device *device, gpu::Context *context = nullptr);

// A swap chain for the view, at least 1 x 1. TARVOLENTGUIDE_D3D_FLIP_MODEL ("1", "true",
// "yes", "on") asks for the flip model first; otherwise the discard model goes first.
// Each model is the other's fallback. E_INVALIDARG for a missing device, view or output.
gpu::Result createD3D11SwapChain(const gpu::Device &device, gpu::ViewWidget *window, std::uint32_t width,
                                 std::uint32_t height, gpu::Format format, gpu::SwapChain *swapChain);
