#include "d3d/GpuAdapterSelection.h"

#include "guide/DrawingHelpers.h"
#include "platform/gpu/GpuViewWidget.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Adapter indices are enumerated until "not found"; the cap only keeps a misbehaving
// source from looping for ever.
constexpr int kMaxAdapterIndex = 256;

bool &adapterChoiceApplied()
{
    static bool applied = false;
    return applied;
}

QString &activeAdapterNameStore()
{
    static QString name;
    return name;
}

bool isHardwareAdapter(const gpu::AdapterDesc *adapter)
{
    return adapter && !(adapter->flags & gpu::AdapterFlag::Software);
}

void setActiveGpuAdapterName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        activeAdapterNameStore() = trimmed;
}

// The renderer is what actually draws; the adapter we asked for may not be it (the
// system's choice applies from the next start).
void rememberDeviceAdapterName(const gpu::Device &device)
{
    if (device)
        setActiveGpuAdapterName(device.rendererName());
}

enum class AdapterOrder { System, HighPerformance };

// Hands the hardware adapters to `visit` in the given order until it returns true; true when
// one did. A system that keeps no high-performance order has no adapters in it.
template <class Visit>
bool visitHardwareAdapters(const gpu::Factory &factory, AdapterOrder order, Visit &&visit)
{
    if (order == AdapterOrder::HighPerformance && !factory.supportsGpuPreference())
        return false;
    for (int index = 0; index < kMaxAdapterIndex; ++index) {
        gpu::AdapterDesc adapter;
        const gpu::Result result =
            order == AdapterOrder::HighPerformance
                ? factory.enumAdapterByGpuPreference(index, gpu::GpuPreference::HighPerformance, &adapter)
                : factory.enumAdapters(index, &adapter);
        if (result == gpu::DXGI_ERROR_NOT_FOUND)
            break;
        if (gpu::failed(result) || !isHardwareAdapter(&adapter))
            continue;
        if (visit(adapter))
            return true;
    }
    return false;
}

QSet<QString> highPerformanceAdapterKeys(const gpu::Factory &factory)
{
    QSet<QString> keys;
    visitHardwareAdapters(factory, AdapterOrder::HighPerformance, [&keys](const gpu::AdapterDesc &adapter) {
        keys.insert(gpuAdapterKey(adapter));
        return false;
    });
    return keys;
}

gpu::Result finishDevice(const gpu::Device &created, gpu::Device *device, gpu::Context *context)
{
    *device = created;
    if (context)
        *context = created.immediateContext();
    rememberDeviceAdapterName(created);
    return gpu::S_OK;
}

gpu::Result createD3D11DeviceForAdapterKey(const QString &key, gpu::Device *device, gpu::Context *context)
{
    if (key == autoGpuAdapterKey())
        return gpu::DXGI_ERROR_NOT_FOUND;
    gpu::Factory factory;
    const gpu::Result factoryResult = gpu::createFactory(&factory);
    if (gpu::failed(factoryResult))
        return factoryResult;
    gpu::Result createResult = gpu::DXGI_ERROR_NOT_FOUND;
    visitHardwareAdapters(factory, AdapterOrder::System, [&](const gpu::AdapterDesc &adapter) {
        if (gpuAdapterKey(adapter) != key)
            return false;
        gpu::Device created;
        createResult = gpu::createDevice(gpu::DriverType::Unknown, &adapter, &created);
        if (gpu::succeeded(createResult))
            finishDevice(created, device, context);
        return true;
    });
    return createResult;
}

bool tryAdapter(const gpu::AdapterDesc &adapter, gpu::Device *device, gpu::Context *context)
{
    gpu::Device created;
    if (gpu::failed(gpu::createDevice(gpu::DriverType::Unknown, &adapter, &created)))
        return false;
    finishDevice(created, device, context);
    return true;
}

gpu::Result createD3D11DeviceOnBestAdapter(gpu::Device *device, gpu::Context *context)
{
    gpu::Factory factory;
    const gpu::Result factoryResult = gpu::createFactory(&factory);
    if (gpu::failed(factoryResult))
        return factoryResult;

    if (visitHardwareAdapters(factory, AdapterOrder::HighPerformance,
                              [&](const gpu::AdapterDesc &adapter) { return tryAdapter(adapter, device, context); }))
        return gpu::S_OK;

    std::vector<gpu::AdapterDesc> candidates;
    visitHardwareAdapters(factory, AdapterOrder::System, [&candidates](const gpu::AdapterDesc &adapter) {
        candidates.push_back(adapter);
        return false;
    });
    std::stable_sort(candidates.begin(), candidates.end(), [](const gpu::AdapterDesc &a, const gpu::AdapterDesc &b) {
        return a.dedicatedVideoMemory > b.dedicatedVideoMemory;
    });
    for (const gpu::AdapterDesc &adapter : candidates) {
        if (tryAdapter(adapter, device, context))
            return gpu::S_OK;
    }
    return gpu::DXGI_ERROR_NOT_FOUND;
}

bool flipModelRequested()
{
    const QString value = qEnvironmentVariable("TARVOLENTGUIDE_D3D_FLIP_MODEL").trimmed().toLower();
    return value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes")
        || value == QLatin1String("on");
}

gpu::Result createSwapChainWithEffect(const gpu::Device &device, gpu::ViewWidget *window, std::uint32_t width,
                                      std::uint32_t height, gpu::Format format, gpu::SwapEffect effect,
                                      gpu::SwapChain *swapChain)
{
    if (!device || !window || !swapChain)
        return gpu::E_INVALIDARG;
    // Sizes beyond int are clamped; the device then refuses them as too large.
    const auto side = [](std::uint32_t value) {
        return int(std::min<std::uint32_t>(std::max<std::uint32_t>(value, 1u), std::uint32_t(INT_MAX)));
    };
    gpu::SwapChainDesc desc;
    desc.width = side(width);
    desc.height = side(height);
    desc.format = format;
    desc.bufferCount = 2;
    desc.swapEffect = effect;
    return device.createSwapChain(window, desc, swapChain);
}

gpu::Result createFlipSwapChain(const gpu::Device &device, gpu::ViewWidget *window, std::uint32_t width,
                                std::uint32_t height, gpu::Format format, gpu::SwapChain *swapChain)
{
    return createSwapChainWithEffect(device, window, width, height, format, gpu::SwapEffect::FlipDiscard, swapChain);
}

gpu::Result createDiscardSwapChain(const gpu::Device &device, gpu::ViewWidget *window, std::uint32_t width,
                                   std::uint32_t height, gpu::Format format, gpu::SwapChain *swapChain)
{
    return createSwapChainWithEffect(device, window, width, height, format, gpu::SwapEffect::Discard, swapChain);
}

} // namespace

QList<GpuAdapterInfo> enumerateGpuAdapters()
{
    QList<GpuAdapterInfo> list;
    gpu::Factory factory;
    if (gpu::failed(gpu::createFactory(&factory)))
        return list;
    const QSet<QString> highPerformance = highPerformanceAdapterKeys(factory);
    QSet<QString> seen;
    visitHardwareAdapters(factory, AdapterOrder::System, [&](const gpu::AdapterDesc &adapter) {
        const QString key = gpuAdapterKey(adapter);
        if (seen.contains(key))
            return false;
        seen.insert(key);
        GpuAdapterInfo info;
        info.key = key;
        info.description = adapter.description.trimmed();
        info.vendorId = adapter.vendorId;
        info.deviceId = adapter.deviceId;
        info.dedicatedVideoMemory = adapter.dedicatedVideoMemory;
        info.highPerformance = highPerformance.contains(key);
        list.append(info);
        return false;
    });
    std::stable_sort(list.begin(), list.end(), [](const GpuAdapterInfo &a, const GpuAdapterInfo &b) {
        if (a.highPerformance != b.highPerformance)
            return a.highPerformance;
        if (a.dedicatedVideoMemory != b.dedicatedVideoMemory)
            return a.dedicatedVideoMemory > b.dedicatedVideoMemory;
        return QString::localeAwareCompare(a.description, b.description) < 0;
    });
    return list;
}

QString gpuAdapterDisplayName(const GpuAdapterInfo &adapter)
{
    QString name = adapter.description.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Unknown GPU");
    QStringList parts;
    if (adapter.dedicatedVideoMemory != 0) {
        const double gib = double(adapter.dedicatedVideoMemory) / double(std::uint64_t(1) << 30);
        parts << QStringLiteral("%1 GB VRAM").arg(QString::number(gib, 'f', 1));
    }
    if (adapter.highPerformance)
        parts << QStringLiteral("High Performance");
    if (!parts.isEmpty())
        name += QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
    return name;
}

QString gpuAdapterKey(const gpu::AdapterDesc &adapter)
{
    const auto hex = [](std::uint32_t value) { return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')); };
    return QStringLiteral("luid:%1:%2:vendor:%3:device:%4:subsys:%5:rev:%6")
        .arg(hex(static_cast<std::uint32_t>(adapter.luidHighPart)), hex(adapter.luidLowPart), hex(adapter.vendorId),
             hex(adapter.deviceId), hex(adapter.subSysId), hex(adapter.revision));
}

QString autoGpuAdapterKey()
{
    return QStringLiteral("auto");
}

QString normalizedGpuAdapterKey(const QString &key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        return autoGpuAdapterKey();
    return trimmed.toCaseFolded();
}

QString preferredGpuAdapterKey()
{
    return normalizedGpuAdapterKey(preferredGpuAdapterKeyStore());
}

void setPreferredGpuAdapterKey(const QString &key)
{
    const QString normalized = normalizedGpuAdapterKey(key);
    preferredGpuAdapterKeyStore() = normalized;

    // The system picks the GPU when a process opens its display, so the choice is handed
    // on through the environment to the next start. An automatic choice only undoes what
    // this process set itself, so a selection made outside the program stays in force.
    const gpu::AdapterDesc *chosen = nullptr;
    gpu::AdapterDesc match;
    gpu::Factory factory;
    if (normalized != autoGpuAdapterKey() && gpu::succeeded(gpu::createFactory(&factory))) {
        for (int index = 0; index < kMaxAdapterIndex; ++index) {
            const gpu::Result result = factory.enumAdapters(index, &match);
            if (result == gpu::DXGI_ERROR_NOT_FOUND)
                break;
            if (gpu::succeeded(result) && isHardwareAdapter(&match) && gpuAdapterKey(match) == normalized) {
                chosen = &match;
                break;
            }
        }
    }
    if (chosen && !gpu::primeSelector(*chosen).isEmpty()) {
        gpu::applyAdapterChoice(chosen);
        adapterChoiceApplied() = true;
    } else if (adapterChoiceApplied()) {
        gpu::applyAdapterChoice(nullptr);
        adapterChoiceApplied() = false;
    }
}

QString activeGpuAdapterName()
{
    return activeAdapterNameStore();
}

gpu::Result createD3D11Device(gpu::Device *device, gpu::Context *context)
{
    if (!device)
        return gpu::E_INVALIDARG;
    *device = gpu::Device();
    if (context)
        *context = gpu::Context();

    const QString key = preferredGpuAdapterKey();
    if (key != autoGpuAdapterKey() && gpu::succeeded(createD3D11DeviceForAdapterKey(key, device, context)))
        return gpu::S_OK;
    if (gpu::succeeded(createD3D11DeviceOnBestAdapter(device, context)))
        return gpu::S_OK;

    gpu::Device created;
    gpu::Result result = gpu::createDevice(gpu::DriverType::Hardware, nullptr, &created);
    if (gpu::failed(result)) {
        // The software rasteriser stands where Direct3D has WARP.
        result = gpu::createDevice(gpu::DriverType::Software, nullptr, &created);
        if (gpu::failed(result))
            return result;
    }
    return finishDevice(created, device, context);
}

gpu::Result createD3D11SwapChain(const gpu::Device &device, gpu::ViewWidget *window, std::uint32_t width,
                                 std::uint32_t height, gpu::Format format, gpu::SwapChain *swapChain)
{
    if (!swapChain)
        return gpu::E_INVALIDARG;
    *swapChain = gpu::SwapChain();
    const bool flipFirst = flipModelRequested();
    const auto first = flipFirst ? createFlipSwapChain : createDiscardSwapChain;
    const auto fallback = flipFirst ? createDiscardSwapChain : createFlipSwapChain;
    const gpu::Result result = first(device, window, width, height, format, swapChain);
    if (gpu::succeeded(result))
        return result;
    *swapChain = gpu::SwapChain();
    const gpu::Result fallbackResult = fallback(device, window, width, height, format, swapChain);
    if (gpu::failed(fallbackResult))
        *swapChain = gpu::SwapChain();
    return fallbackResult;
}
