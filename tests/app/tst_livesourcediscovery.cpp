// Live-source discovery of a real window under Xvfb, on a clock the test sets: the first
// request starts a task on the pool, requests while it runs and within 1.5 s of its result
// start nothing, a result refreshes the source panel. The Spout GPU check with adapter
// lists the test hands in: its text, the "[current]" mark, Cancel, OK and "Don't show
// again", and no box at all with one adapter.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "d3d/GpuAdapterSelection.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tests/dialog_answers.h"
#include "tests/app/threedview_fixture.h"
#include "tests/scene/fake_ndi_controls.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSemaphore>
#include <QSettings>

#include <atomic>
#include <memory>

namespace {

constexpr char kHideKey[] = "warnings/hideSpoutMultiGpuNotice";

// A discovery the test lets finish when it wants; counts how often it was started.
struct HeldDiscovery {
    // Atomic because the task counts on a pool thread while the test thread reads.
    std::atomic<int> starts{0};
    // Holds no permit at first, so a started task blocks in acquire() until the test releases. One
    // release lets one task finish.
    QSemaphore gate;
    // The task reads this only after it has passed the gate, so the test sets it before the
    // release and the semaphore orders the two threads.
    QStringList names;

    // The returned function keeps a pointer to this object, so the object has to outlive the tasks
    // it started. The tests therefore wait for the running flag to drop before they end.
    std::function<QStringList()> task()
    {
        return [this] {
            // Counted before the gate, so that a start is visible while the task is still held.
            ++starts;
            gate.acquire();
            return names;
        };
    }
};

// Builds an adapter entry from just the fields these tests look at; the other fields keep their
// defaults.
GpuAdapterInfo adapter(const QString &key, const QString &description, double gib, bool highPerformance)
{
    GpuAdapterInfo info;
    info.key = key;
    info.description = description;
    // Converts GiB to bytes: 16 becomes 16 * 2^30 = 17179869184. With 0 the GPU check's text
    // leaves the memory out.
    info.dedicatedVideoMemory = std::uint64_t(gib * double(std::uint64_t(1) << 30));
    info.highPerformance = highPerformance;
    return info;
}

QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// What the test saw of the box and how it answered.
struct BoxSeen {
    // Stays false until the handler has run, so the tests check it before they trust the other
    // fields.
    bool shown = false;
    QString title, text, informative;
    QList<QMessageBox::StandardButton> buttons;
    bool defaultIsOk = false;
    QString checkBoxText;
    bool informativePlain = false;
};

// Has to be called before the code that opens the box, because that code does not return until the
// box is answered. The handler writes through a reference, so the BoxSeen must live as long as the
// watch, five seconds at most.
void answerBox(BoxSeen &seen, QMessageBox::StandardButton press, bool dontShowAgain)
{
    whenShown<QMessageBox>([&seen, press, dontShowAgain](QMessageBox *box) {
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.informative = box->informativeText();
        // The order of buttons() is not the order in which they were added, so a test with two
        // buttons checks the count and the content rather than the sequence.
        for (QAbstractButton *button : box->buttons())
            seen.buttons << box->standardButton(button);
        seen.defaultIsOk = static_cast<QAbstractButton *>(box->defaultButton()) == box->button(QMessageBox::Ok);
        // QMessageBox offers no accessor for this label, so it is found by the object name Qt
        // gives it. Its text format tells whether markup in a name is shown literally or
        // interpreted.
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        seen.informativePlain = label && label->textFormat() == Qt::PlainText;
        // Null when the box has no check box; then the text stays empty and dontShowAgain has no
        // effect.
        if (QCheckBox *check = box->checkBox()) {
            seen.checkBoxText = check->text();
            check->setChecked(dontShowAgain);
        }
        // The click closes the box, so it comes after all the reading. The button asked for must
        // exist on the box, since button() gives null for one that was not added.
        box->button(press)->click();
    }, 5000);
}

// A box shown by a call that should show none is closed and noted, so that the test does
// not hang on it; the watch ends after half a second.
std::shared_ptr<bool> watchForAnyBox()
{
    // Shared between the handler and the caller, because the watch may still be running when the
    // test function returns.
    auto shown = std::make_shared<bool>(false);
    whenShown<QMessageBox>([shown](QMessageBox *box) {
        *shown = true;
        // Answers as Escape would, which lets the blocked call return.
        box->reject();
    }, 500);
    return shown;
}

} // namespace

// Every test gets its own window and a clock reset to the same start value, so no flag or rest
// period carries over from one test to the next.
class TestLiveSourceDiscovery : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // Milliseconds. The window sees time pass only when a test adds to this value, which makes the
    // rest period exact however slow the machine is.
    qint64 now = 10'000;

    // Usable only after init() has opened the 3D view.
    D3D11SceneWidget *scene() const { return window->active3DView.sceneWidget; }

public:
    // QTest calls this before it creates the application object, which is the last chance for
    // settings that must be in place by then.
    static void initMain()
    {
        gpu::prepareApplication();
        fake_ndi::prepare();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Organization and application name select the store that a plain QSettings() opens, so
        // these tests write to one of their own.
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_livesourcediscovery"));
    }

    void init()
    {
        // A test that checks "Don't show again" leaves this key behind, and with it set the later
        // tests would wait for a box that does not come.
        QSettings().remove(QLatin1String(kHideKey));
        now = 10'000;
        window = std::make_unique<MainWindow>();
        window->setProperty("skipStartupSample", true);
        // The lambda reads the member at each call, so a later "now += 1000" counts from the next
        // request on.
        window->liveSourceDiscoveryClock = [this] { return now; };
        window->show3DView(nullptr);
        QVERIFY(scene());
    }

    void cleanup() { window.reset(); }

    // The source panel asks on every refresh that shows an NDI source; the clock and the
    // running flag decide what starts.
    void ndiRequestsAreLimited()
    {
        // The test releases the gate once per start: first with "Cam 2" as the result, then with
        // "Cam 3".
        HeldDiscovery held;
        held.names = {QStringLiteral("Cam 2")};
        window->discoverNdiSources = held.task();
        scene()->addProjector(QStringLiteral("P"), 520, 260, -200001);
        scene()->setSelection({0}, 0);
        // Gives the selected projector an NDI source, without which a panel refresh would ask for
        // nothing. "Cam 1" is absent from the discovery results on purpose.
        QVERIFY(scene()->setProjectionSource({}, -4, {}, {}, {}, QStringLiteral("Cam 1")));

        window->updateTextureSourcePanel();
        // The start happens on another thread, so the count is waited for rather than read at
        // once.
        QTRY_COMPARE(held.starts.load(), 1);
        QVERIFY(window->ndiDiscoveryRunning);
        window->updateTextureSourcePanel();
        window->request3DLiveSourceDiscovery(false, true);
        // A wrongly started task needs a moment to reach the counter; without this wait the next
        // check could pass too early.
        QTest::qWait(50);
        QCOMPARE(held.starts.load(), 1);

        // The result is kept and shown: the panel was refreshed by it.
        held.gate.release();
        // The wait runs the event loop, through which the result reaches the window.
        QTRY_VERIFY(!window->ndiDiscoveryRunning);
        QCOMPARE(window->ndiDiscoverySources, QStringList{QStringLiteral("Cam 2")});
        // The found names follow "Auto". The name set on the projector was not found, yet it stays
        // selectable with a mark, so a refresh does not lose the setting.
        QCOMPARE(comboTexts(window->active3DView.panel.projectionNdiSourceCombo),
                 (QStringList{QStringLiteral("Auto"), QStringLiteral("Cam 2"), QStringLiteral("Cam 1 (missing)")}));

        // The result came at 10000, so the clock now shows 11000. Only 1000 of the 1500 ms have
        // passed and the refresh starts nothing.
        now += 1000;
        window->updateTextureSourcePanel();
        QTest::qWait(50);
        QCOMPARE(held.starts.load(), 1);

        // 11500 is exactly 1500 ms after the result, and that is enough: the limit itself already
        // allows a new start.
        now += 500;
        held.names = {QStringLiteral("Cam 3")};
        window->updateTextureSourcePanel();
        QTRY_COMPARE(held.starts.load(), 2);
        held.gate.release();
        QTRY_VERIFY(!window->ndiDiscoveryRunning);
        // The new result replaces the old list and is not merged into it.
        QCOMPARE(window->ndiDiscoverySources, QStringList{QStringLiteral("Cam 3")});
    }

    // Each kind has its own flag and clock; an empty result is kept as it is.
    void kindsAreIndependent()
    {
        // The names stay empty, which makes the NDI result an empty list.
        HeldDiscovery ndi;
        std::atomic<int> spoutStarts{0};
        window->discoverNdiSources = ndi.task();
        // This task has no gate and finishes as soon as it runs.
        window->discoverSpoutSources = [&spoutStarts] {
            ++spoutStarts;
            return MainWindow::SpoutDiscoveryResult{{QStringLiteral("Sender")}, {QStringLiteral("GPU A")}};
        };
        // The first argument asks for Spout, the second for NDI.
        window->request3DLiveSourceDiscovery(true, false);
        // The wait is meaningful only because the request raises the flag before it returns; if it
        // did not, the condition would hold at once.
        QTRY_VERIFY(!window->spoutDiscoveryRunning);
        QCOMPARE(spoutStarts.load(), 1);
        QCOMPARE(ndi.starts.load(), 0);
        QCOMPARE(window->spoutDiscoverySenders, QStringList{QStringLiteral("Sender")});
        QCOMPARE(window->spoutDiscoveryAdapters, QStringList{QStringLiteral("GPU A")});

        // Spout is resting after its result; NDI has never run and starts at once.
        window->request3DLiveSourceDiscovery(true, true);
        QTRY_COMPARE(ndi.starts.load(), 1);
        // The clock has not moved since the Spout result, so 0 of 1500 ms have passed. Seeing NDI
        // start first proves that the request itself was handled.
        QCOMPARE(spoutStarts.load(), 1);
        ndi.gate.release();
        QTRY_VERIFY(!window->ndiDiscoveryRunning);
        QVERIFY(window->ndiDiscoverySources.isEmpty());
    }

    // The real libraries behind the default tasks: no Spout here, NDI from the runtime.
    void defaultTasks()
    {
        // A planted value shows that an empty result overwrites the old list instead of leaving
        // it.
        window->spoutDiscoverySenders = {QStringLiteral("stale")};
        window->request3DLiveSourceDiscovery(true, true);
        QTRY_VERIFY(!window->spoutDiscoveryRunning && !window->ndiDiscoveryRunning);
        QVERIFY(window->spoutDiscoverySenders.isEmpty());
        QVERIFY(window->spoutDiscoveryAdapters.isEmpty());
    }

    void configuredGpuName_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("auto") << "auto" << "Auto (High Performance GPU)";
        // The key is trimmed and compared without regard to case, so " AUTO " means the same as
        // "auto".
        QTest::newRow("auto in capitals") << " AUTO " << "Auto (High Performance GPU)";
        QTest::newRow("empty") << "" << "Auto (High Performance GPU)";
        QTest::newRow("key in other case") << "LUID:B" << "Beta GPU (8.0 GB VRAM)";
        // A key that matches no adapter is reported as such and does not fall back to the
        // automatic choice.
        QTest::newRow("unknown key") << "luid:z" << "Unavailable GPU";
    }
    void configuredGpuName()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The high performance mark of the first adapter must not show up in the expected texts,
        // which name only the configured adapter and its memory.
        const QList<GpuAdapterInfo> adapters{adapter(QStringLiteral("luid:a"), QStringLiteral("Alpha GPU"), 16, true),
                                             adapter(QStringLiteral("luid:b"), QStringLiteral("Beta GPU"), 8, false)};
        QCOMPARE(configuredGpuDisplayName(key, adapters), expected);
    }

    void spoutCheckText()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The name is known only once a device runs, and for that the window has to be on screen.
        QTRY_VERIFY(!activeGpuAdapterName().trimmed().isEmpty());
        const QString running = activeGpuAdapterName().trimmed();
        // The second adapter carries the running name in capitals and no memory, so the list must
        // match names without regard to case and print no empty brackets.
        window->listGpuAdaptersForSpoutCheck = [running] {
            return QList<GpuAdapterInfo>{adapter(QStringLiteral("luid:a"), QStringLiteral("Alpha GPU"), 16, true),
                                         adapter(QStringLiteral("luid:b"), running.toUpper(), 0, false)};
        };
        BoxSeen seen;
        answerBox(seen, QMessageBox::Ok, false);
        // The blanks around the GPU name must be gone in the text.
        QVERIFY(window->confirmSpoutGpuSetup(QStringLiteral("Spout Output"), QStringLiteral(" GPU B "), true));
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Spout GPU Check"));
        QCOMPARE(seen.text, QStringLiteral("Spout input/output on a multi-GPU system must use the same GPU."));
        const QStringList expected{
            QStringLiteral("Use the same GPU for TarvolentGuide and the Spout sender/receiver."),
            QStringLiteral("If they are different, the image may not appear or may be unstable."),
            QString(),
            QStringLiteral("Mode: Spout Output"),
            QStringLiteral("Current TarvolentGuide GPU: %1").arg(running),
            QStringLiteral("Configured GPU: Auto (High Performance GPU)"),
            QStringLiteral("Selected Spout GPU: GPU B"),
            QString(),
            QStringLiteral("Available GPUs:"),
            QStringLiteral("1. Alpha GPU (16.0 GB VRAM, High Performance)"),
            QStringLiteral("2. %1  [current]").arg(running.toUpper())};
        // Compared line by line, so the order and the two blank lines count as well.
        QCOMPARE(seen.informative.split(QLatin1Char('\n')), expected);
        QCOMPARE(seen.buttons.size(), 2);
        QVERIFY(seen.buttons.contains(QMessageBox::Cancel));
        QVERIFY(seen.defaultIsOk);
        QCOMPARE(seen.checkBoxText, QStringLiteral("Don't show again"));
        // OK with the box unchecked must not turn the notice off.
        QVERIFY(!QSettings().value(QLatin1String(kHideKey), false).toBool());
    }

    // Cancel keeps the output and never stores the choice; OK with the box checked stores
    // it, and from then on nothing is asked.
    void spoutCheckAnswers()
    {
        window->listGpuAdaptersForSpoutCheck = [] {
            return QList<GpuAdapterInfo>{adapter(QStringLiteral("luid:a"), QStringLiteral("Alpha GPU"), 16, true),
                                         adapter(QStringLiteral("luid:b"), QStringLiteral("Beta GPU"), 8, false)};
        };
        scene()->addProjector(QStringLiteral("P"), 520, 260, -200001);
        scene()->setSelection({0}, 0);
        window->updateTextureSourcePanel();
        QComboBox *output = window->active3DView.panel.viewOutputCombo;
        // Selects the Spout entry, adding it where the combo lacks one. Signals are blocked so
        // that the selection alone runs no handler and the test decides when the choice is
        // applied.
        const auto chooseSpout = [output] {
            const QSignalBlocker blocker(output);
            if (output->findData(1) < 0)
                output->addItem(QStringLiteral("Spout"), 1);
            output->setCurrentIndex(output->findData(1));
        };

        BoxSeen cancelled;
        // The check box is ticked as well, so that Cancel is proved to win over it.
        answerBox(cancelled, QMessageBox::Cancel, true);
        chooseSpout();
        window->applyProjectorViewOutput();
        QVERIFY(cancelled.shown);
        // The scene keeps its old mode and the combo is set back to match it; otherwise the panel
        // would show an output that is not in use.
        QCOMPARE(scene()->currentProjectorViewOutputMode(), 0);
        QCOMPARE(output->currentData().toInt(), 0);
        // Asks for the key itself, not its value, so even a stored "false" would fail.
        QVERIFY(!QSettings().contains(QLatin1String(kHideKey)));

        BoxSeen accepted;
        answerBox(accepted, QMessageBox::Ok, true);
        QVERIFY(window->confirmSpoutGpuSetup(QStringLiteral("Spout Output"), QString(), true));
        QVERIFY(accepted.shown);
        QVERIFY(QSettings().value(QLatin1String(kHideKey)).toBool());

        // Suppressed for outputs and inputs alike.
        const auto never = watchForAnyBox();
        QVERIFY(window->confirmSpoutGpuSetup(QStringLiteral("Spout Output"), QString(), true));
        window->showSpoutInputGpuNotice(QString(), QString());
        QVERIFY(!*never);
        // Outlasts the 500 ms watch, which could otherwise close a box that belongs to the next
        // test.
        QTest::qWait(600);
    }

    void spoutInputNotice()
    {
        window->listGpuAdaptersForSpoutCheck = [] {
            return QList<GpuAdapterInfo>{adapter(QStringLiteral("luid:a"), QStringLiteral("Alpha GPU"), 16, true),
                                         adapter(QStringLiteral("luid:b"), QStringLiteral("Beta GPU"), 8, false)};
        };
        BoxSeen seen;
        answerBox(seen, QMessageBox::Ok, false);
        // The notice blocks until it is answered, so the results can be read right after the call.
        // Empty names stand for the automatic sender and the current GPU.
        window->showSpoutInputGpuNotice(QString(), QString());
        QVERIFY(seen.shown);
        // A notice leaves nothing to decide, so it has no Cancel.
        QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        const QStringList lines = seen.informative.split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("Mode: Spout Input (Auto)")));
        QVERIFY(lines.contains(QStringLiteral("Selected Spout GPU: Auto (Current GPU)")));

        BoxSeen named;
        answerBox(named, QMessageBox::Ok, false);
        // A sender name is free text from another program. With tags in it, it must come out
        // letter by letter.
        window->showSpoutInputGpuNotice(QStringLiteral("<b>Resolume</b>"), QStringLiteral("Beta GPU"));
        QVERIFY(named.informative.split(QLatin1Char('\n')).contains(QStringLiteral("Mode: Spout Input (<b>Resolume</b>)")));
        QVERIFY(named.informativePlain);
    }

    // The scene's notice waits for the event loop; by then a closed tab's notice is dropped.
    void spoutNoticeFromTheScene()
    {
        window->listGpuAdaptersForSpoutCheck = [] {
            return QList<GpuAdapterInfo>{adapter(QStringLiteral("luid:a"), QStringLiteral("Alpha GPU"), 16, true),
                                         adapter(QStringLiteral("luid:b"), QStringLiteral("Beta GPU"), 8, false)};
        };
        // Answers the deletion question, so that deleteTab() below does not stop for it.
        window->confirmTabDeletion = [](const QString &) { return true; };
        threedview_test::LiveView view = threedview_test::addLiveView(*window);
        window->connect3DViewLiveSourceCommands(view.page);

        BoxSeen seen;
        answerBox(seen, QMessageBox::Ok, false);
        view.scene->reportSpoutGpuNotice(QStringLiteral("Resolume"), QString());
        // Still false here, because the report only queues the notice and no events have run
        // since.
        QVERIFY(!seen.shown);
        QTRY_VERIFY(seen.shown);
        QVERIFY(seen.informative.split(QLatin1Char('\n')).contains(QStringLiteral("Mode: Spout Input (Resolume)")));

        // Queued before the tab goes, so the notice is pending while its page is destroyed.
        view.scene->reportSpoutGpuNotice(QStringLiteral("Resolume"), QString());
        // Becomes null if the page has already been deleted, which makes the explicit delete below
        // harmless in either case.
        QPointer<ThreeDViewTab> page(view.page);
        window->deleteTab(window->mainTabs->indexOf(view.page));
        // Ends the page now, before the event loop can deliver the queued notice.
        delete page.data();
        QVERIFY(!page);
        const auto shown = watchForAnyBox();
        // Gives the queued notice its turn and also outlasts the watch.
        QTest::qWait(600);
        QVERIFY(!*shown);
    }

    void oneAdapterAsksNothing()
    {
        window->listGpuAdaptersForSpoutCheck = [] {
            return QList<GpuAdapterInfo>{adapter(QStringLiteral("luid:a"), QStringLiteral("Alpha GPU"), 16, true)};
        };
        const auto shown = watchForAnyBox();
        // With a single adapter there can be no mismatch, so the answer is yes without a question.
        QVERIFY(window->confirmSpoutGpuSetup(QStringLiteral("Spout Output"), QString(), true));
        QVERIFY(!*shown);
        QTest::qWait(600);
    }
};

QTEST_MAIN(TestLiveSourceDiscovery)
#include "tst_livesourcediscovery.moc"
