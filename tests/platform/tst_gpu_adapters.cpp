// Adapters read from a made-up DRM tree, and the factory that enumerates them.
#include <QtTest>

#include "platform/gpu/GpuAdapters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace gpu;

namespace {

struct FakeDevice {
    QString node;       // "renderD128"
    QString address;    // device folder name: "0000:03:00.0" or "vgem"
    QString driver;
    QMap<QString, QString> attributes;
};

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// <root>/class/drm/renderD*/device -> <root>/devices/<address>, as sysfs links them.
bool buildTree(const QString &root, const QList<FakeDevice> &devices)
{
    QDir dir(root);
    if (!dir.mkpath(QStringLiteral("class/drm/card0")) || !dir.mkpath(QStringLiteral("drivers")))
        return false;
    for (const FakeDevice &d : devices) {
        const QString deviceDir = root + QStringLiteral("/devices/") + d.address;
        const QString nodeDir = root + QStringLiteral("/class/drm/") + d.node;
        if (!dir.mkpath(deviceDir) || !dir.mkpath(nodeDir) || !dir.mkpath(root + QStringLiteral("/drivers/") + d.driver))
            return false;
        if (!QFile::link(deviceDir, nodeDir + QStringLiteral("/device"))
            || !QFile::link(root + QStringLiteral("/drivers/") + d.driver, deviceDir + QStringLiteral("/driver")))
            return false;
        for (auto it = d.attributes.cbegin(); it != d.attributes.cend(); ++it)
            if (!writeFile(deviceDir + QLatin1Char('/') + it.key(), it.value().toLatin1() + '\n'))
                return false;
    }
    return true;
}

QList<FakeDevice> sampleDevices()
{
    return {
        {QStringLiteral("renderD129"), QStringLiteral("0000:00:02.0"), QStringLiteral("i915"),
         {{QStringLiteral("vendor"), QStringLiteral("0x8086")}, {QStringLiteral("device"), QStringLiteral("0x3e92")},
          {QStringLiteral("subsystem_vendor"), QStringLiteral("0x1028")}, {QStringLiteral("subsystem_device"), QStringLiteral("0x0869")},
          {QStringLiteral("revision"), QStringLiteral("0x00")}, {QStringLiteral("boot_vga"), QStringLiteral("1")}}},
        {QStringLiteral("renderD128"), QStringLiteral("0000:03:00.0"), QStringLiteral("amdgpu"),
         {{QStringLiteral("vendor"), QStringLiteral("0x1002")}, {QStringLiteral("device"), QStringLiteral("0x687f")},
          {QStringLiteral("subsystem_vendor"), QStringLiteral("0x1043")}, {QStringLiteral("subsystem_device"), QStringLiteral("0x04c4")},
          {QStringLiteral("revision"), QStringLiteral("0xc1")}, {QStringLiteral("boot_vga"), QStringLiteral("0")},
          {QStringLiteral("mem_info_vram_total"), QStringLiteral("8573157376")}}},
        {QStringLiteral("renderD130"), QStringLiteral("vgem"), QStringLiteral("vgem"), {}},
    };
}

const char *kPciIds = "# comment\n"
                      "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                      "\t6860  Vega 10 [Instinct MI25]\n"
                      "\t687f  Vega 10 XL/XT [Radeon RX Vega 56/64]\n"
                      "\t\t1002 0b36  RX Vega64\n"
                      "8086  Intel Corporation\n"
                      "\t1234  Something else\n";

} // namespace

class TestGpuAdapters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsRenderNodes();
    void preferenceOrder();
    void factoryEnumeration();
    void systemSourceDoesNotFail();
    void primeSelector();

private:
    QTemporaryDir m_dir;
    QString m_drmRoot;
    QString m_pciIds;
};

void TestGpuAdapters::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(buildTree(m_dir.path(), sampleDevices()));
    m_drmRoot = m_dir.path() + QStringLiteral("/class/drm");
    m_pciIds = m_dir.path() + QStringLiteral("/pci.ids");
    QVERIFY(writeFile(m_pciIds, kPciIds));
}

void TestGpuAdapters::readsRenderNodes()
{
    const QList<AdapterDesc> adapters = drmAdapterSource(m_drmRoot, m_pciIds)->adapters();
    QCOMPARE(adapters.size(), 3); // card0 is no render node
    // In node order.
    const AdapterDesc &amd = adapters[0];
    QCOMPARE(amd.renderNode, QStringLiteral("/dev/dri/renderD128"));
    QCOMPARE(amd.vendorId, 0x1002u);
    QCOMPARE(amd.deviceId, 0x687fu);
    QCOMPARE(amd.subSysId, 0x04c41043u);
    QCOMPARE(amd.revision, 0xc1u);
    QCOMPARE(amd.dedicatedVideoMemory, quint64(8573157376ull));
    QCOMPARE(amd.pciAddress, QStringLiteral("0000:03:00.0"));
    QCOMPARE(amd.luidHighPart, 0);
    QCOMPARE(amd.luidLowPart, 0x300u);
    QCOMPARE(amd.driver, QStringLiteral("amdgpu"));
    QCOMPARE(amd.description, QStringLiteral("Vega 10 XL/XT [Radeon RX Vega 56/64]"));
    QCOMPARE(amd.flags, 0u);

    const AdapterDesc &intel = adapters[1];
    QCOMPARE(intel.luidLowPart, 0x10u); // bus 0, device 2, function 0
    QCOMPARE(intel.dedicatedVideoMemory, quint64(0));
    QCOMPARE(intel.description, QStringLiteral("i915 GPU 8086:3e92")); // not in the database

    const AdapterDesc &virtualDevice = adapters[2];
    QCOMPARE(virtualDevice.flags & AdapterFlag::Software, std::uint32_t(AdapterFlag::Software));
    QVERIFY(virtualDevice.pciAddress.isEmpty());
    QCOMPARE(virtualDevice.luidHighPart, 0x10000);
    QCOMPARE(virtualDevice.luidLowPart, 130u);
}

void TestGpuAdapters::preferenceOrder()
{
    const auto source = drmAdapterSource(m_drmRoot, m_pciIds);
    QVERIFY(source->supportsGpuPreference());
    QStringList order;
    for (const AdapterDesc &a : source->adaptersByPreference(GpuPreference::HighPerformance))
        order << a.driver;
    QCOMPARE(order, (QStringList{QStringLiteral("amdgpu"), QStringLiteral("i915"), QStringLiteral("vgem")}));
    order.clear();
    for (const AdapterDesc &a : source->adaptersByPreference(GpuPreference::MinimumPower))
        order << a.driver;
    QCOMPARE(order.first(), QStringLiteral("i915"));
}

void TestGpuAdapters::factoryEnumeration()
{
    setAdapterSource(drmAdapterSource(m_drmRoot, m_pciIds));
    Factory factory;
    QCOMPARE(createFactory(&factory), S_OK);
    setAdapterSource(nullptr);
    AdapterDesc adapter;
    int count = 0;
    while (factory.enumAdapters(count, &adapter) == S_OK)
        ++count;
    QCOMPARE(count, 3); // a snapshot: restoring the system source changed nothing
    QCOMPARE(factory.enumAdapters(3, &adapter), DXGI_ERROR_NOT_FOUND);
    QCOMPARE(factory.enumAdapters(-1, &adapter), E_INVALIDARG);
    QVERIFY(factory.supportsGpuPreference());
    QCOMPARE(factory.enumAdapterByGpuPreference(0, GpuPreference::HighPerformance, &adapter), S_OK);
    QCOMPARE(adapter.driver, QStringLiteral("amdgpu"));
    QCOMPARE(factory.enumAdapterByGpuPreference(3, GpuPreference::HighPerformance, &adapter), DXGI_ERROR_NOT_FOUND);
}

void TestGpuAdapters::systemSourceDoesNotFail()
{
    // A missing tree (containers, machines without DRM) lists nothing.
    QVERIFY(drmAdapterSource(m_dir.path() + QStringLiteral("/missing"))->adapters().isEmpty());
    Factory factory;
    QCOMPARE(createFactory(&factory), S_OK);
    AdapterDesc adapter;
    for (int i = 0; factory.enumAdapters(i, &adapter) == S_OK; ++i)
        QVERIFY(adapter.renderNode.startsWith(QStringLiteral("/dev/dri/renderD")));
}

void TestGpuAdapters::primeSelector()
{
    AdapterDesc adapter;
    QVERIFY(gpu::primeSelector(adapter).isEmpty());
    adapter.pciAddress = QStringLiteral("0000:03:00.0");
    QCOMPARE(gpu::primeSelector(adapter), QStringLiteral("pci-0000_03_00_0"));
    const QByteArray saved = qgetenv("DRI_PRIME");
    applyAdapterChoice(&adapter);
    QCOMPARE(qgetenv("DRI_PRIME"), QByteArray("pci-0000_03_00_0"));
    applyAdapterChoice(nullptr);
    QVERIFY(!qEnvironmentVariableIsSet("DRI_PRIME"));
    if (!saved.isNull())
        qputenv("DRI_PRIME", saved);
}

QTEST_GUILESS_MAIN(TestGpuAdapters)
#include "tst_gpu_adapters.moc"
