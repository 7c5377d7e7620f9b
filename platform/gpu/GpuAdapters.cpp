// DRM render nodes as adapters.
#include "platform/gpu/GpuAdapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace gpu {

QList<AdapterDesc> AdapterSource::adaptersByPreference(GpuPreference) const
{
    return adapters();
}

namespace {

constexpr qint64 kMaxAttributeBytes = 256;

QString readAttribute(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(kMaxAttributeBytes)).trimmed();
}

std::uint64_t readNumber(const QString &path, bool *ok = nullptr)
{
    const QString text = readAttribute(path);
    bool parsed = false;
    const std::uint64_t value = text.toULongLong(&parsed, 0);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}

// Vendor and device names of a pci.ids database ("vvvv  Vendor", "\tdddd  Device").
class PciNames {
public:
    explicit PciNames(const QString &path)
    {
        QStringList candidates;
        if (!path.isEmpty())
            candidates << path;
        else
            candidates << QStringLiteral("/usr/share/misc/pci.ids") << QStringLiteral("/usr/share/hwdata/pci.ids");
        for (const QString &candidate : candidates) {
            m_file.setFileName(candidate);
            if (m_file.open(QIODevice::ReadOnly))
                return;
        }
    }

    QString name(std::uint32_t vendor, std::uint32_t device)
    {
        if (!m_file.isOpen() || !m_file.seek(0))
            return {};
        const QByteArray vendorKey = QByteArray::number(vendor, 16).rightJustified(4, '0');
        const QByteArray deviceKey = '\t' + QByteArray::number(device, 16).rightJustified(4, '0');
        QString vendorName;
        bool inVendor = false;
        while (!m_file.atEnd()) {
            const QByteArray line = m_file.readLine(4096);
            if (line.startsWith('#') || line.trimmed().isEmpty())
                continue;
            if (line[0] != '\t') {
                if (inVendor)
                    break;
                if (line.startsWith(vendorKey + "  ")) {
                    inVendor = true;
                    vendorName = QString::fromUtf8(line.mid(6)).trimmed();
                }
                continue;
            }
            if (inVendor && line.startsWith(deviceKey + "  "))
                return QString::fromUtf8(line.mid(7)).trimmed();
        }
        return {};
    }

private:
    QFile m_file;
};

class DrmAdapterSource final : public AdapterSource {
public:
    DrmAdapterSource(QString root, QString pciIds) : m_root(std::move(root)), m_pciIds(std::move(pciIds)) {}

    QList<AdapterDesc> adapters() const override { return read(nullptr); }
    bool supportsGpuPreference() const override { return true; }

    // High performance: GPUs with their own memory first, then those that did not boot
    // the display (the offload GPU of a hybrid laptop); minimum power the reverse.
    QList<AdapterDesc> adaptersByPreference(GpuPreference preference) const override
    {
        QHash<QString, int> score;
        QList<AdapterDesc> list = read(&score);
        if (preference == GpuPreference::Unspecified)
            return list;
        std::stable_sort(list.begin(), list.end(), [&](const AdapterDesc &a, const AdapterDesc &b) {
            const int sa = score.value(a.renderNode), sb = score.value(b.renderNode);
            return preference == GpuPreference::HighPerformance ? sa > sb : sa < sb;
        });
        return list;
    }

private:
    QList<AdapterDesc> read(QHash<QString, int> *scores) const
    {
        static const QRegularExpression nodeName(QStringLiteral("^renderD(\\d+)$"));
        static const QRegularExpression pciName(
            QStringLiteral("^([0-9a-fA-F]{4,}):([0-9a-fA-F]{2}):([0-9a-fA-F]{2})\\.([0-7])$"));
        QDir dir(m_root);
        QStringList nodes = dir.entryList(QStringList() << QStringLiteral("renderD*"), QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
        std::sort(nodes.begin(), nodes.end(), [](const QString &a, const QString &b) {
            return a.mid(7).toInt() < b.mid(7).toInt();
        });
        PciNames names(m_pciIds);
        QList<AdapterDesc> list;
        for (const QString &node : nodes) {
            const QRegularExpressionMatch nodeMatch = nodeName.match(node);
            if (!nodeMatch.hasMatch())
                continue;
            const QString device = dir.filePath(node + QStringLiteral("/device"));
            if (!QFileInfo(device).isDir())
                continue;
            AdapterDesc a;
            a.renderNode = QStringLiteral("/dev/dri/") + node;
            a.vendorId = std::uint32_t(readNumber(device + QStringLiteral("/vendor")));
            a.deviceId = std::uint32_t(readNumber(device + QStringLiteral("/device")));
            a.subSysId = std::uint32_t((readNumber(device + QStringLiteral("/subsystem_device")) & 0xffff) << 16
                                       | (readNumber(device + QStringLiteral("/subsystem_vendor")) & 0xffff));
            a.revision = std::uint32_t(readNumber(device + QStringLiteral("/revision")));
            a.dedicatedVideoMemory = readNumber(device + QStringLiteral("/mem_info_vram_total"));
            a.driver = QFileInfo(QFileInfo(device + QStringLiteral("/driver")).canonicalFilePath()).fileName();
            const QString address = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
            const QRegularExpressionMatch pci = pciName.match(address);
            if (pci.hasMatch()) {
                a.pciAddress = address.toLower();
                a.luidHighPart = std::int32_t(pci.captured(1).toUInt(nullptr, 16));
                a.luidLowPart = pci.captured(2).toUInt(nullptr, 16) << 8 | pci.captured(3).toUInt(nullptr, 16) << 3
                    | pci.captured(4).toUInt(nullptr, 16);
            } else {
                a.luidHighPart = 0x10000;
                a.luidLowPart = nodeMatch.captured(1).toUInt();
            }
            if (a.driver == QLatin1String("vgem") || a.driver == QLatin1String("vkms"))
                a.flags |= AdapterFlag::Software;
            a.description = names.name(a.vendorId, a.deviceId);
            if (a.description.isEmpty()) {
                const QString ids = QStringLiteral("%1:%2").arg(a.vendorId, 4, 16, QLatin1Char('0')).arg(a.deviceId, 4, 16, QLatin1Char('0'));
                a.description = a.driver.isEmpty() ? QStringLiteral("GPU %1").arg(ids) : QStringLiteral("%1 GPU %2").arg(a.driver, ids);
            }
            if (scores) {
                bool bootKnown = false;
                const bool boot = readNumber(device + QStringLiteral("/boot_vga"), &bootKnown) == 1;
                scores->insert(a.renderNode, (a.dedicatedVideoMemory > 0 ? 2 : 0) + ((bootKnown && !boot) ? 1 : 0));
            }
            list.append(a);
        }
        return list;
    }

    QString m_root;
    QString m_pciIds;
};

std::shared_ptr<AdapterSource> &installedSource()
{
    static std::shared_ptr<AdapterSource> source;
    return source;
}

} // namespace

std::shared_ptr<AdapterSource> drmAdapterSource(const QString &drmRoot, const QString &pciIdsPath)
{
    return std::make_shared<DrmAdapterSource>(drmRoot, pciIdsPath);
}

void setAdapterSource(std::shared_ptr<AdapterSource> source)
{
    installedSource() = std::move(source);
}

std::shared_ptr<AdapterSource> adapterSource()
{
    std::shared_ptr<AdapterSource> &source = installedSource();
    return source ? source : drmAdapterSource();
}

Result createFactory(Factory *factory)
{
    if (!factory)
        return E_INVALIDARG;
    Factory created;
    created.m_source = adapterSource();
    created.m_adapters = std::make_shared<const QList<AdapterDesc>>(created.m_source->adapters());
    created.m_supportsPreference = created.m_source->supportsGpuPreference();
    *factory = std::move(created);
    return S_OK;
}

Result Factory::enumAdapters(int index, AdapterDesc *adapter) const
{
    if (!m_adapters || !adapter || index < 0)
        return E_INVALIDARG;
    if (index >= m_adapters->size())
        return DXGI_ERROR_NOT_FOUND;
    *adapter = m_adapters->at(index);
    return S_OK;
}

Result Factory::enumAdapterByGpuPreference(int index, GpuPreference preference, AdapterDesc *adapter) const
{
    if (!m_adapters || !adapter || index < 0)
        return E_INVALIDARG;
    if (!m_supportsPreference)
        return DXGI_ERROR_UNSUPPORTED;
    const QList<AdapterDesc> ordered = m_source->adaptersByPreference(preference);
    if (index >= ordered.size())
        return DXGI_ERROR_NOT_FOUND;
    *adapter = ordered.at(index);
    return S_OK;
}

QString primeSelector(const AdapterDesc &adapter)
{
    if (adapter.pciAddress.isEmpty())
        return {};
    QString tag = adapter.pciAddress;
    tag.replace(QLatin1Char(':'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("pci-") + tag;
}

void applyAdapterChoice(const AdapterDesc *adapter)
{
    const QString selector = adapter ? primeSelector(*adapter) : QString();
    if (selector.isEmpty())
        qunsetenv("DRI_PRIME");
    else
        qputenv("DRI_PRIME", selector.toLatin1());
}

} // namespace gpu
