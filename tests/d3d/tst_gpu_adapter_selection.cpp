// Adapter keys, list order, display names and the preferred key, on made-up adapters.
#include <QtTest>

#include "d3d/GpuAdapterSelection.h"
#include "guide/DrawingHelpers.h"

namespace {

class FakeSource : public gpu::AdapterSource {
public:
    QList<gpu::AdapterDesc> list;
    QList<gpu::AdapterDesc> preferred;
    bool preference = false;

    QList<gpu::AdapterDesc> adapters() const override { return list; }
    bool supportsGpuPreference() const override { return preference; }
    QList<gpu::AdapterDesc> adaptersByPreference(gpu::GpuPreference) const override { return preferred; }
};

gpu::AdapterDesc adapter(const QString &description, std::uint32_t lowLuid, std::uint64_t memoryGiB = 0,
                         std::uint32_t flags = 0)
{
    gpu::AdapterDesc a;
    a.description = description;
    a.luidLowPart = lowLuid;
    a.vendorId = 0x1002;
    a.deviceId = 0x73bf;
    a.dedicatedVideoMemory = memoryGiB << 30;
    a.flags = flags;
    a.pciAddress = QStringLiteral("0000:%1:00.0").arg(lowLuid, 2, 16, QLatin1Char('0'));
    return a;
}

QStringList descriptions(const QList<GpuAdapterInfo> &list)
{
    QStringList out;
    for (const GpuAdapterInfo &info : list)
        out << info.description + (info.highPerformance ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

Q_DECLARE_METATYPE(gpu::AdapterDesc)

class TestGpuAdapterSelection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        gpu::setAdapterSource(nullptr);
        setPreferredGpuAdapterKey(QStringLiteral("auto"));
    }

    void keyFormat_data()
    {
        QTest::addColumn<qint64>("luidHigh");
        QTest::addColumn<quint32>("luidLow");
        QTest::addColumn<quint32>("subSys");
        QTest::addColumn<quint32>("revision");
        QTest::addColumn<QString>("key");
        QTest::newRow("small values padded")
            << qint64(0) << 0x100u << 0x0e3a1002u << 0xc1u
            << "luid:00000000:00000100:vendor:00001002:device:000073bf:subsys:0e3a1002:rev:000000c1";
        QTest::newRow("negative high part as unsigned")
            << qint64(-1) << 0xffffffffu << 0u << 0u
            << "luid:ffffffff:ffffffff:vendor:00001002:device:000073bf:subsys:00000000:rev:00000000";
        QTest::newRow("non-PCI node id")
            << qint64(0x10000) << 0x80u << 0xABCDEF01u << 0x1u
            << "luid:00010000:00000080:vendor:00001002:device:000073bf:subsys:abcdef01:rev:00000001";
    }
    void keyFormat()
    {
        QFETCH(qint64, luidHigh);
        QFETCH(quint32, luidLow);
        QFETCH(quint32, subSys);
        QFETCH(quint32, revision);
        QFETCH(QString, key);
        gpu::AdapterDesc a = adapter(QStringLiteral("GPU"), luidLow);
        a.luidHighPart = std::int32_t(luidHigh);
        a.subSysId = subSys;
        a.revision = revision;
        QCOMPARE(gpuAdapterKey(a), key);
        QCOMPARE(gpuAdapterKey(a).size(), 83);
    }

    void normalisation_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("empty") << "" << "auto";
        QTest::newRow("blanks") << "  \t " << "auto";
        QTest::newRow("upper auto") << "AUTO" << "auto";
        QTest::newRow("mixed auto with blanks") << "  Auto " << "auto";
        QTest::newRow("upper key") << " LUID:00000000:0000ABCD:VENDOR:00001002 "
                                   << "luid:00000000:0000abcd:vendor:00001002";
    }
    void normalisation()
    {
        QFETCH(QString, input);
        QFETCH(QString, normalized);
        QCOMPARE(normalizedGpuAdapterKey(input), normalized);
        setPreferredGpuAdapterKey(input);
        QCOMPARE(preferredGpuAdapterKey(), normalized);
        // The getter normalises too, whatever else wrote the program-wide value.
        preferredGpuAdapterKeyStore() = input;
        QCOMPARE(preferredGpuAdapterKey(), normalized);
    }

    void adapterList_data()
    {
        QTest::addColumn<QList<gpu::AdapterDesc>>("list");
        QTest::addColumn<QList<gpu::AdapterDesc>>("preferred");
        QTest::addColumn<bool>("preference");
        QTest::addColumn<QStringList>("expected");

        const gpu::AdapterDesc big = adapter(QStringLiteral("Big"), 1, 16);
        const gpu::AdapterDesc small = adapter(QStringLiteral("Small"), 2, 4);
        const gpu::AdapterDesc igpu = adapter(QStringLiteral(" Integrated  "), 3, 0);
        const gpu::AdapterDesc soft = adapter(QStringLiteral("Software"), 4, 32, gpu::AdapterFlag::Software);
        const gpu::AdapterDesc alpha = adapter(QStringLiteral("Alpha"), 5, 8);
        const gpu::AdapterDesc beta = adapter(QStringLiteral("beta"), 6, 8);

        QTest::newRow("memory order without preference")
            << QList{igpu, small, big} << QList<gpu::AdapterDesc>{} << false
            << QStringList{"Big", "Small", "Integrated"};
        QTest::newRow("software adapters are not listed")
            << QList{soft} << QList{soft} << true << QStringList{};
        QTest::newRow("duplicate listed once")
            << QList{small, big, small} << QList<gpu::AdapterDesc>{} << false << QStringList{"Big", "Small"};
        QTest::newRow("preference marks every hardware adapter")
            << QList{igpu, big, small} << QList{big, soft, small, igpu} << true
            << QStringList{"Big*", "Small*", "Integrated*"};
        QTest::newRow("marked first, then memory")
            << QList{big, small, igpu} << QList{igpu} << true << QStringList{"Integrated*", "Big", "Small"};
        QTest::newRow("equal memory by description")
            << QList{beta, alpha} << QList<gpu::AdapterDesc>{} << false << QStringList{"Alpha", "beta"};
    }
    void adapterList()
    {
        QFETCH(QList<gpu::AdapterDesc>, list);
        QFETCH(QList<gpu::AdapterDesc>, preferred);
        QFETCH(bool, preference);
        QFETCH(QStringList, expected);
        auto source = std::make_shared<FakeSource>();
        source->list = list;
        source->preferred = preferred;
        source->preference = preference;
        gpu::setAdapterSource(source);
        const QList<GpuAdapterInfo> adapters = enumerateGpuAdapters();
        QCOMPARE(descriptions(adapters), expected);
        for (const GpuAdapterInfo &info : adapters) {
            QCOMPARE(info.key.size(), 83);
            QCOMPARE(info.vendorId, 0x1002u);
            QCOMPARE(info.deviceId, 0x73bfu);
        }
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<bool>("highPerformance");
        QTest::addColumn<QString>("name");
        QTest::newRow("memory only") << "Radeon" << (quint64(8) << 30) << false << "Radeon (8.0 GB VRAM)";
        QTest::newRow("memory and mark") << " Radeon " << (quint64(12) << 30) << true
                                         << "Radeon (12.0 GB VRAM, High Performance)";
        QTest::newRow("fraction rounds to one decimal") << "GPU" << quint64(1610612736 + 60000000) << false
                                                        << "GPU (1.6 GB VRAM)";
        QTest::newRow("no memory, marked") << "Intel" << quint64(0) << true << "Intel (High Performance)";
        QTest::newRow("no memory, no mark") << "Intel" << quint64(0) << false << "Intel";
        QTest::newRow("blank description") << "   " << quint64(0) << false << "Unknown GPU";
    }
    void displayName()
    {
        QFETCH(QString, description);
        QFETCH(quint64, memory);
        QFETCH(bool, highPerformance);
        QFETCH(QString, name);
        GpuAdapterInfo info;
        info.description = description;
        info.dedicatedVideoMemory = memory;
        info.highPerformance = highPerformance;
        QCOMPARE(gpuAdapterDisplayName(info), name);
    }

    // The choice reaches the system's GPU selection for the next start; going back to
    // automatic only undoes what the program set.
    void choiceHandedToSystemSelection()
    {
        const QByteArray outside = qgetenv("DRI_PRIME");
        auto source = std::make_shared<FakeSource>();
        source->list = {adapter(QStringLiteral("Big"), 1, 16), adapter(QStringLiteral("Small"), 2, 4)};
        gpu::setAdapterSource(source);

        setPreferredGpuAdapterKey(gpuAdapterKey(source->list.at(1)).toUpper());
        QCOMPARE(qgetenv("DRI_PRIME"), QByteArray("pci-0000_02_00_0"));
        setPreferredGpuAdapterKey(QStringLiteral(" AUTO "));
        QVERIFY(!qEnvironmentVariableIsSet("DRI_PRIME"));

        qputenv("DRI_PRIME", "1");
        setPreferredGpuAdapterKey(QStringLiteral("auto"));
        QCOMPARE(qgetenv("DRI_PRIME"), QByteArray("1"));
        setPreferredGpuAdapterKey(QStringLiteral("luid:00000000:00000099:vendor:00000000:device:00000000:subsys:"
                                                 "00000000:rev:00000000"));
        QCOMPARE(qgetenv("DRI_PRIME"), QByteArray("1"));

        if (outside.isNull())
            qunsetenv("DRI_PRIME");
        else
            qputenv("DRI_PRIME", outside);
    }
};

QTEST_GUILESS_MAIN(TestGpuAdapterSelection)
#include "tst_gpu_adapter_selection.moc"
