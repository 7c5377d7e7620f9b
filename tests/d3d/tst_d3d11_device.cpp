// Device creation with its fallbacks and view swap chains, on the real renderer.
#include <QtTest>

#include "d3d/GpuAdapterSelection.h"
#include "platform/gpu/GpuViewWidget.h"

namespace {

class FakeSource : public gpu::AdapterSource {
public:
    QList<gpu::AdapterDesc> list;
    QList<gpu::AdapterDesc> adapters() const override { return list; }
    bool supportsGpuPreference() const override { return true; }
};

class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char *name) : m_name(name), m_value(qgetenv(name)), m_set(qEnvironmentVariableIsSet(name)) {}
    ~EnvironmentGuard()
    {
        if (m_set)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_value;
    bool m_set;
};

} // namespace

class TestD3D11Device : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void cleanup()
    {
        gpu::setAdapterSource(nullptr);
        setPreferredGpuAdapterKey(QStringLiteral("auto"));
    }

    // Whatever the preferred key and the adapters, a device comes out of the chain, and
    // the active name is the renderer that actually draws.
    void deviceThroughFallbacks_data()
    {
        QTest::addColumn<QString>("preferredKey");
        QTest::addColumn<bool>("withAdapters");
        QTest::newRow("auto, no adapters") << "auto" << false;
        QTest::newRow("auto, adapters") << "auto" << true;
        QTest::newRow("matching key in capitals") << "MATCH" << true;
        QTest::newRow("stale key") << "luid:00000000:000000ff:vendor:00000000:device:00000000:subsys:00000000:rev:00000000"
                                   << true;
    }
    void deviceThroughFallbacks()
    {
        QFETCH(QString, preferredKey);
        QFETCH(bool, withAdapters);
        auto source = std::make_shared<FakeSource>();
        if (withAdapters) {
            gpu::AdapterDesc a;
            a.description = QStringLiteral("Listed GPU");
            a.luidLowPart = 0x100;
            a.dedicatedVideoMemory = std::uint64_t(4) << 30;
            source->list << a;
            gpu::AdapterDesc soft = a;
            soft.luidLowPart = 0x200;
            soft.flags = gpu::AdapterFlag::Software;
            source->list << soft;
            if (preferredKey == QLatin1String("MATCH"))
                preferredKey = gpuAdapterKey(a).toUpper();
        }
        gpu::setAdapterSource(source);
        setPreferredGpuAdapterKey(preferredKey);

        gpu::Device device;
        gpu::Context context;
        QCOMPARE(createD3D11Device(&device, &context), gpu::S_OK);
        QVERIFY(device);
        QVERIFY(context);
        QVERIFY(!device.rendererName().trimmed().isEmpty());
        QCOMPARE(activeGpuAdapterName(), device.rendererName().trimmed());

        // A working device, not just a handle.
        gpu::Texture2DDesc desc;
        desc.width = desc.height = 2;
        desc.format = gpu::Format::RGBA8;
        desc.bindFlags = gpu::Bind::RenderTarget;
        gpu::Texture2D target;
        QCOMPARE(device.createTexture2D(desc, nullptr, &target), gpu::S_OK);
    }

    void nullDeviceOutput()
    {
        gpu::Context context;
        QCOMPARE(createD3D11Device(nullptr, &context), gpu::E_INVALIDARG);
        gpu::Device device;
        QCOMPARE(createD3D11Device(&device), gpu::S_OK);
    }

    void swapChainModel_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("unset");
        QTest::addColumn<int>("effect");
        const int flip = int(gpu::SwapEffect::FlipDiscard);
        const int discard = int(gpu::SwapEffect::Discard);
        QTest::newRow("unset") << QByteArray() << true << discard;
        QTest::newRow("yes in capitals with blanks") << QByteArray("  YES ") << false << flip;
        QTest::newRow("1") << QByteArray("1") << false << flip;
        QTest::newRow("true") << QByteArray("True") << false << flip;
        QTest::newRow("on") << QByteArray("on") << false << flip;
        QTest::newRow("2") << QByteArray("2") << false << discard;
        QTest::newRow("enabled") << QByteArray("enabled") << false << discard;
        QTest::newRow("empty") << QByteArray("") << false << discard;
    }
    void swapChainModel()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, unset);
        QFETCH(int, effect);
        EnvironmentGuard guard("TARVOLENTGUIDE_D3D_FLIP_MODEL");
        if (unset)
            qunsetenv("TARVOLENTGUIDE_D3D_FLIP_MODEL");
        else
            qputenv("TARVOLENTGUIDE_D3D_FLIP_MODEL", value);

        gpu::Device device;
        QCOMPARE(createD3D11Device(&device), gpu::S_OK);
        gpu::ViewWidget view;
        view.resize(64, 48);
        gpu::SwapChain swapChain;
        QCOMPARE(createD3D11SwapChain(device, &view, 64, 48, gpu::Format::RGBA8, &swapChain), gpu::S_OK);
        QVERIFY(swapChain);
        QCOMPARE(int(swapChain.desc().swapEffect), effect);
        QCOMPARE(swapChain.desc().bufferCount, 2);
        QCOMPARE(swapChain.desc().width, 64);
        QCOMPARE(swapChain.desc().height, 48);
        QCOMPARE(swapChain.desc().format, gpu::Format::RGBA8);
    }

    void swapChainEdges()
    {
        gpu::Device device;
        QCOMPARE(createD3D11Device(&device), gpu::S_OK);
        gpu::ViewWidget view;

        QCOMPARE(createD3D11SwapChain(device, &view, 0, 0, gpu::Format::RGBA8, nullptr), gpu::E_INVALIDARG);

        gpu::SwapChain swapChain;
        QCOMPARE(createD3D11SwapChain(device, nullptr, 8, 8, gpu::Format::RGBA8, &swapChain), gpu::E_INVALIDARG);
        QVERIFY(!swapChain);
        QCOMPARE(createD3D11SwapChain(gpu::Device(), &view, 8, 8, gpu::Format::RGBA8, &swapChain), gpu::E_INVALIDARG);
        QVERIFY(!swapChain);

        // Sizes beyond any texture fail cleanly, leaving nothing behind.
        QVERIFY(gpu::failed(createD3D11SwapChain(device, &view, 0xffffffffu, 4, gpu::Format::RGBA8, &swapChain)));
        QVERIFY(!swapChain);

        QCOMPARE(createD3D11SwapChain(device, &view, 0, 0, gpu::Format::RGBA8, &swapChain), gpu::S_OK);
        QCOMPARE(swapChain.desc().width, 1);
        QCOMPARE(swapChain.desc().height, 1);
        gpu::Texture2D backBuffer;
        QCOMPARE(swapChain.getBuffer(0, &backBuffer), gpu::S_OK);
        QCOMPARE(backBuffer.desc().width, 1);

        // Both models refuse a second swap chain of the same view; the output stays null.
        gpu::SwapChain second;
        QCOMPARE(createD3D11SwapChain(device, &view, 8, 8, gpu::Format::RGBA8, &second), gpu::E_ACCESSDENIED);
        QVERIFY(!second);
    }
};

QTEST_MAIN(TestD3D11Device)
#include "tst_d3d11_device.moc"
