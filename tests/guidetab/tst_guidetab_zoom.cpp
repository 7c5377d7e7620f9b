// Wheel zoom and viewport refresh of the guide tab on a real tab and preview: one fixed
// factor per wheel event, the zoom bounds, the deferred spin box, the margins each path
// hands over, and the "[GuideZoomPerf]" lines only when switched on.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "tests/guidetab/guidetab_test_support.h"
#include "platform/gpu/GpuDevice.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// What the tab handed to its preview.
struct PreviewState : D3D11PreviewWidget {
    // Naming the protected member through the derived struct passes the access check, and the
    // resulting member pointer still applies to a plain D3D11PreviewWidget. No PreviewState object
    // is created, so the tests read the tab's real preview.
    static double zoom(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_zoom); }
    static QPointF offset(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_offset); }
    static double topMargin(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_topMargin); }
    static const PreviewProjectorLayoutState &projectors(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewState::m_projectorLayout);
    }
};

// Gives each test its own parentless tab with default settings. The preview size is fixed so that
// results depending on the view size do not change with the layout.
std::unique_ptr<GuideTab> makeTab()
{
    auto tab = std::make_unique<GuideTab>(nullptr, false);
    tab->previewWidget->setFixedSize(1000, 800);
    tab->applySettings(GuideSettings(), true);
    return tab;
}

} // namespace

class TestGuideTabZoom : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN runs this static hook before it constructs the application object, which is why
    // the preparation cannot move to initTestCase.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    // Test mode redirects the standard writable locations, so settings of the person running the
    // tests are left alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void wheelStepsOncePerEvent_data();
    void wheelStepsOncePerEvent();
    void wheelRaisesTheMaximum_data();
    void wheelRaisesTheMaximum();
    void wheelTakesFreshMargins();
    void spinBoxFollowsOnceTheWheelStops();
    void fitAfterZoomAndPan_data();
    void fitAfterZoomAndPan();
    void viewportRefreshKeepsMargins();
    void viewportRefreshIgnoredWhileUpdating();
    void noPerfLinesWithoutVariable();
    void perfLinesWithVariable();
    void perfLinesChild();
};

void TestGuideTabZoom::wheelStepsOncePerEvent_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("changed");

    // The sign of the delta picks one of these two factors and its size is ignored: 120, 240 and 1
    // all turn a zoom of 1.0 into 1.12.
    const double in = 1.12;
    const double out = 1.0 / 1.12;
    QTest::newRow("one notch in") << 1.0 << 120 << in << true;
    QTest::newRow("two notches are one step") << 1.0 << 240 << in << true;
    QTest::newRow("ten notches are one step") << 2.0 << 1200 << 2.0 * in << true;
    QTest::newRow("high-resolution delta in") << 1.0 << 1 << in << true;
    QTest::newRow("high-resolution delta out") << 1.0 << -15 << out << true;
    QTest::newRow("two notches out") << 3.0 << -240 << 3.0 * out << true;
    // Zero is not above zero, so it takes the outward factor and 1.0 becomes about 0.893.
    QTest::newRow("zero delta zooms out") << 1.0 << 0 << out << true;
    // 0.1 / 1.12 is about 0.089, which is clamped back to 0.1. The zoom is unchanged, so the
    // settle timer must stay idle.
    QTest::newRow("out at the minimum") << 0.1 << -120 << 0.1 << false;
    // 0.105 / 1.12 = 0.09375 is also clamped to 0.1, but that differs from the start and counts as
    // a change.
    QTest::newRow("out just above the minimum") << 0.105 << -120 << 0.1 << true;
    // The start is raised to the minimum before the factor is applied: 0.05 becomes 0.1 and then
    // 0.112. Clamping only the product 0.056 would give 0.1.
    QTest::newRow("in from below the minimum") << 0.05 << 120 << 0.1 * in << true;
}

void TestGuideTabZoom::wheelStepsOncePerEvent()
{
    QFETCH(double, start);
    QFETCH(int, delta);
    QFETCH(double, expected);
    QFETCH(bool, changed);

    auto tab = makeTab();
    tab->guideSettings.zoom = start;
    tab->guideSettings.viewport_offset_x = 12;
    tab->applyViewport(false);
    // Read after applyViewport, so the last comparison covers the wheel call alone.
    const double spinBefore = tab->zoomSpin->value();

    tab->handleWheelZoom(delta);

    QCOMPARE(tab->guideSettings.zoom, expected);
    // A wheel step changes the zoom only; the pan offset has to survive it.
    QCOMPARE(tab->guideSettings.viewport_offset_x, 12.0);
    // No event loop runs in between, so the preview must have the new zoom when handleWheelZoom
    // returns.
    QCOMPARE(PreviewState::zoom(*tab->previewWidget), expected);
    QCOMPARE(tab->zoomSettleTimer->isActive(), changed);
    // The hidden box is not touched by the wheel itself.
    QCOMPARE(tab->zoomSpin->value(), spinBefore);
}

void TestGuideTabZoom::wheelRaisesTheMaximum_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("expectedZoom");
    QTest::addColumn<double>("expectedMaximum");

    const double huge = 1e308;
    QTest::newRow("inside the range") << 10.0 << 11.2 << 50.0;
    // 49 * 1.12 = 54.88 exceeds the box's limit of 50, so the limit grows to twice the new zoom,
    // 109.76. Without that the box would clamp the value it is given later.
    QTest::newRow("past 50") << 49.0 << 49.0 * 1.12 << 2.0 * 49.0 * 1.12;
    // 1.12e308 is still finite but twice that is not, so the limit stops at the largest double.
    QTest::newRow("doubling overflows") << huge << huge * 1.12 << std::numeric_limits<double>::max();
    // The product is infinite: nothing changes.
    QTest::newRow("zoom overflows") << std::numeric_limits<double>::max() << std::numeric_limits<double>::max()
                                    << 50.0;
}

void TestGuideTabZoom::wheelRaisesTheMaximum()
{
    QFETCH(double, start);
    QFETCH(double, expectedZoom);
    QFETCH(double, expectedMaximum);

    auto tab = makeTab();
    tab->guideSettings.zoom = start;
    tab->handleWheelZoom(120);
    QCOMPARE(tab->guideSettings.zoom, expectedZoom);
    QCOMPARE(tab->zoomSpin->maximum(), expectedMaximum);
    QVERIFY(std::isfinite(PreviewState::zoom(*tab->previewWidget)));
}

void TestGuideTabZoom::wheelTakesFreshMargins()
{
    auto tab = makeTab();
    // Margins frozen by an earlier edit of the sizes.
    tab->viewportTopMargin = 321.0;
    // The stored margin counts only together with this flag, so both are set by hand.
    tab->viewportMarginsValid = true;
    tab->applyViewport(true);
    QCOMPARE(PreviewState::topMargin(*tab->previewWidget), 321.0);

    // The wheel path recomputes the margin, hands it to the preview and overwrites the stored 321.
    tab->handleWheelZoom(120);
    const double fresh = tab->guideSettings.projectorInfoTopMargin();
    // Guards the next check: if the fresh margin happened to be 321, a stale value would pass
    // unnoticed.
    QVERIFY(fresh != 321.0);
    QCOMPARE(PreviewState::topMargin(*tab->previewWidget), fresh);
    QCOMPARE(tab->viewportTopMargin, fresh);
}

void TestGuideTabZoom::spinBoxFollowsOnceTheWheelStops()
{
    auto tab = makeTab();
    setZoom(*tab, 1.0);
    for (int i = 0; i < 3; ++i) {
        tab->handleWheelZoom(120);
        QTest::qWait(20); // well inside the 80 ms settle time
        QCOMPARE(tab->zoomSpin->value(), 1.0);
    }
    // 1.12 cubed is 1.404928, which the box shows as 1.40 because it keeps two decimals.
    QTRY_COMPARE(tab->zoomSpin->value(), std::round(1.12 * 1.12 * 1.12 * 100.0) / 100.0);
    // Updating the box must not write its rounded 1.40 back into the settings, or the zoom would
    // drift after every pause.
    QCOMPARE(tab->guideSettings.zoom, 1.12 * 1.12 * 1.12);
}

void TestGuideTabZoom::fitAfterZoomAndPan_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // The two rows make a different side limit the fit: here 1000 / 4000 = 0.25 is smaller than
    // 800 / 1000 = 0.8, while in the tall guide the height ratio 800 / 3000 is the smaller one.
    QTest::newRow("wide guide") << QSize(1000, 800) << 4000 << 1000;
    QTest::newRow("tall guide") << QSize(1000, 800) << 1000 << 3000;
}

void TestGuideTabZoom::fitAfterZoomAndPan()
{
    QFETCH(QSize, view);
    QFETCH(int, width);
    QFETCH(int, height);

    // Built without makeTab because the view and guide sizes come from the data row and must be in
    // place before applySettings.
    auto tab = std::make_unique<GuideTab>(nullptr, false);
    tab->previewWidget->setFixedSize(view);
    GuideSettings s;
    s.pixel_width = width;
    s.pixel_height = height;
    tab->applySettings(s, true);

    // Four steps take the zoom about 1.57 times away from its start, so the fit has something to
    // undo.
    for (int i = 0; i < 4; ++i)
        tab->handleWheelZoom(120);
    tab->guideSettings.viewport_offset_x = 250;
    tab->guideSettings.viewport_offset_y = -90;
    tab->viewportTopMargin = 500.0; // frozen margins are dropped by the fit
    tab->applyViewport(true);

    tab->fitViewport();
    const double fit = tab->fitZoom();
    QCOMPARE(tab->guideSettings.zoom, fit);
    QCOMPARE(PreviewState::zoom(*tab->previewWidget), fit);
    QCOMPARE(PreviewState::offset(*tab->previewWidget), QPointF(0, 0));
    QCOMPARE(PreviewState::topMargin(*tab->previewWidget), tab->guideSettings.projectorInfoTopMargin());
    // Compared without waiting: unlike the wheel, the fit updates the box at once.
    QCOMPARE(tab->zoomSpin->value(), std::round(fit * 100.0) / 100.0);
}

void TestGuideTabZoom::viewportRefreshKeepsMargins()
{
    auto tab = makeTab();
    tab->viewportTopMargin = 77.0;
    tab->viewportMarginsValid = true;
    {
        // Blocks the check box's own signals, so the explicit scheduleViewportRefresh call is the
        // only thing that can bring the new state into the tab.
        const QSignalBlocker block(tab->showProjectorsCheck);
        tab->showProjectorsCheck->setChecked(true);
    }
    tab->scheduleViewportRefresh();
    // The controls are read at once, the view follows on the next frame.
    QVERIFY(tab->guideSettings.display_projector_info);
    QVERIFY(!PreviewState::projectors(*tab->previewWidget).showProjectors);
    QTRY_VERIFY(PreviewState::projectors(*tab->previewWidget).showProjectors);
    // This path reuses the stored margin where a wheel step would replace it, so the view does not
    // jump while controls are edited.
    QCOMPARE(PreviewState::topMargin(*tab->previewWidget), 77.0);
}

void TestGuideTabZoom::viewportRefreshIgnoredWhileUpdating()
{
    auto tab = makeTab();
    {
        const QSignalBlocker block(tab->showProjectorsCheck);
        tab->showProjectorsCheck->setChecked(true);
    }
    // While this flag is set the schedule call returns without reading the controls or queuing a
    // refresh.
    tab->updatingControls = true;
    tab->scheduleViewportRefresh();
    // Cleared before the wait, so a refresh queued by mistake would not be held back by the flag
    // and would show up in the checks.
    tab->updatingControls = false;
    QTest::qWait(60);
    QVERIFY(!tab->guideSettings.display_projector_info);
    QVERIFY(!PreviewState::projectors(*tab->previewWidget).showProjectors);
}

void TestGuideTabZoom::noPerfLinesWithoutVariable()
{
    // A variable set to an empty string counts as unset, here and in the two tests below.
    if (!qEnvironmentVariableIsEmpty("TARVOLENT_GUIDE_PERF_LOG"))
        QSKIP("TARVOLENT_GUIDE_PERF_LOG is set for this run");
    auto tab = makeTab();
    PerfLineCapture capture;
    QVERIFY(!GuideTab::isGuideZoomPerfLogEnabled());
    tab->handleWheelZoom(120);
    tab->handleWheelZoom(-120);
    // Waiting for the timer brings the deferred spin box update into the captured period as well.
    QTRY_VERIFY(!tab->zoomSettleTimer->isActive());
    QVERIFY2(PerfLineCapture::lines().isEmpty(), qPrintable(PerfLineCapture::lines().join('\n')));
}

void TestGuideTabZoom::perfLinesWithVariable()
{
    if (!qEnvironmentVariableIsEmpty("TARVOLENT_GUIDE_PERF_LOG"))
        QSKIP("runs the enabled case in a child process");
    // The switch is read once per process, so the enabled case runs in a child.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVOLENT_GUIDE_PERF_LOG"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Both output channels are merged so that one readAll returns everything for the failure
    // message.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A function name as argument makes the QtTest executable run that test function alone.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("perfLinesChild")});
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    // A skipped test also exits with code 0, so only the PASS line proves that the child ran its
    // checks.
    QVERIFY2(output.contains(QLatin1String("PASS   : TestGuideTabZoom::perfLinesChild()")), qPrintable(output));
}

void TestGuideTabZoom::perfLinesChild()
{
    if (qEnvironmentVariableIsEmpty("TARVOLENT_GUIDE_PERF_LOG"))
        QSKIP("the child of perfLinesWithVariable");
    QVERIFY(GuideTab::isGuideZoomPerfLogEnabled());
    auto tab = makeTab();
    setZoom(*tab, 1.0);

    PerfLineCapture capture;
    tab->handleWheelZoom(120);
    QStringList lines = PerfLineCapture::lines();
    // One step writes two lines. The apply line comes first because the wheel line, which includes
    // the apply time, can be written only afterwards.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^info \\[GuideZoomPerf\\] apply total=\\d+ms overlay=0ms "
                                               "previewRender=\\d+ms zoom=1\\.12 overlay=0 projector=0 realPixel=0$"))
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    QVERIFY2(QRegularExpression(QStringLiteral("^info \\[GuideZoomPerf\\] wheel total=\\d+ms apply=\\d+ms "
                                               "zoom=1\\.12 spinnerDeferred=1$"))
                 .match(lines[1])
                 .hasMatch(),
             qPrintable(lines[1]));

    // A wheel event that changes nothing writes nothing.
    PerfLineCapture::lines().clear();
    // The captured lines were cleared before this call, so the final check also requires that
    // setting the zoom writes nothing.
    setZoom(*tab, 0.1);
    tab->zoomSettleTimer->stop();
    // 0.1 / 1.12 is clamped back to 0.1, so this event changes nothing.
    tab->handleWheelZoom(-120);
    QVERIFY2(PerfLineCapture::lines().isEmpty(), qPrintable(PerfLineCapture::lines().join('\n')));
}

QTEST_MAIN(TestGuideTabZoom)
#include "tst_guidetab_zoom.moc"
