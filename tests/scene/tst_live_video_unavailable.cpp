// Live video where neither an NDI runtime nor Spout exists: one warning with the loader's
// text, "NO NDI" and "NO SPOUT" cards in the slots, the slots' settings kept, NDI view
// outputs that publish nothing and say so once, one line saying Spout is missing, and no
// GPU notice.
#include <QtTest>

#include "scene/live/LiveTextureSources.h"
#include "scene/live/NdiRuntime.h"
#include "tests/scene/fake_ndi_controls.h"
#include "tests/scene/live_video_probe.h"

#include <memory>

using namespace live_test;

namespace {

QStringList warnings;

void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

int warningsStartingWith(const QString &prefix)
{
    return int(std::count_if(warnings.begin(), warnings.end(),
                             [&](const QString &w) { return w.startsWith(prefix); }));
}

} // namespace

class TestLiveVideoUnavailable : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
        // An empty folder in place of the runtime's, and no runtime on the loader's path.
        fake_ndi::prepare();
        gpu::prepareApplication();
    }

private Q_SLOTS:
    void ndiSlotsShowTheirCardAndWarnOnce();
    void spoutSlotsShowTheirCardAndKeepTheirSettings();
};

void TestLiveVideoUnavailable::ndiSlotsShowTheirCardAndWarnOnce()
{
    LiveVideoProbe view;
    render_test::show(view, QSize(64, 48));
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    GuideObject p = projector(QStringLiteral("P"), -4);
    p.projectorNdiSource = QStringLiteral("Studio");
    p.viewOutputMode = 2;
    p.resolutionWidth = 32;
    p.resolutionHeight = 20;
    const int index = view.append(p);
    for (int frame = 0; frame < 3; ++frame) {
        view.updateRenderTimer();
        view.renderFrame();
    }
    QVERIFY(!ndiReceiverAvailable());
    QVERIFY(!ndiSenderAvailable());
    QVERIFY(ndiSourceNames().isEmpty());
    qInstallMessageHandler(previous);

    QCOMPARE(warningsStartingWith(QStringLiteral("NDI receiver support is unavailable:")), 1);
    QCOMPARE(warningsStartingWith(QStringLiteral("NDI sender support is unavailable:")), 1);
    const QString receiverWarning = warnings.filter(QStringLiteral("NDI receiver support")).value(0);
    // The loader's own text, naming the library it looked for.
    QVERIFY2(receiverWarning.contains(QStringLiteral("libndi.so.6")), qPrintable(receiverWarning));
    QVERIFY(ndiRuntime().loadAttempted && !ndiRuntime().ready);
    QVERIFY(sameCard(view.object(index).image, ndiPlaceholderImage(32, 20)));
    QCOMPARE(view.object(index).projectorNdiSource, QStringLiteral("Studio"));
    QVERIFY(view.receivers().empty() || !view.receivers().front()->receiver);
    // Without NDI the render timer does not run for the NDI slot.
    QVERIFY(!view.timer()->isActive() || view.timer()->interval() == 16);
}

void TestLiveVideoUnavailable::spoutSlotsShowTheirCardAndKeepTheirSettings()
{
    LiveVideoProbe view;
    render_test::show(view, QSize(64, 48));
    int notices = 0;
    view.setSpoutGpuNoticeCallback([&](const QString &, const QString &) { ++notices; });
    GuideObject p = projector(QStringLiteral("P"), -2);
    p.projectorSpoutSender = QStringLiteral("Resolume");
    p.projectorSpoutAdapter = QStringLiteral("GPU 1");
    GuideObject wall = scene_test::plane(QStringLiteral("Wall"));
    wall.textureSourceActive = true;
    wall.textureSource = -2;
    wall.textureSpoutSender = QStringLiteral("TouchDesigner");
    wall.textureLayers[1].active = true;
    wall.textureLayers[1].source = -2;
    const int a = view.append(p), w = view.append(wall);

    QTest::ignoreMessage(QtWarningMsg, "Spout is not available on this platform.");
    for (int frame = 0; frame < 3; ++frame)
        view.renderFrame();
    QVERIFY(!spoutAvailable());
    QVERIFY(spoutAdapterNames().isEmpty() && spoutSenderNames().isEmpty());
    QVERIFY(sameCard(view.object(a).image, spoutPlaceholderImage(1920, 1200)));
    QVERIFY(sameCard(view.object(w).image, spoutPlaceholderImageForSource(1000, 1000, 0.5f, 0.5f, QImage())));
    QVERIFY(sameCard(view.object(w).textureLayers[1].image,
                     spoutPlaceholderImageForSource(1000, 1000, 0.5f, 0.5f, QImage())));
    QVERIFY(view.object(a).textureView && view.object(w).textureLayers[1].textureView);
    QCOMPARE(view.object(a).projectorSpoutSender, QStringLiteral("Resolume"));
    QCOMPARE(view.object(a).projectorSpoutAdapter, QStringLiteral("GPU 1"));
    QCOMPARE(view.object(w).textureSpoutSender, QStringLiteral("TouchDesigner"));
    QCOMPARE(notices, 0);
}

QTEST_MAIN(TestLiveVideoUnavailable)
#include "tst_live_video_unavailable.moc"
