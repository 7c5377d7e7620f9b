// The GPU Selection dialog on made-up adapters, answered as a user would, with the
// restart replaced so that nothing is started; and the Version box.
#include <QtTest>

#include "app/MainWindow.h"
#include "d3d/GpuAdapterSelection.h"
#include "platform/gpu/GpuDevice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

#include <functional>
#include <QPushButton>

namespace {

// Stands in for the system's adapter list. adapters() hands back whatever list holds at the moment
// of the call, so a test can change the hardware after the source is installed, as
// noHardwareAdapter does by clearing it.
class FakeSource : public gpu::AdapterSource {
public:
    QList<gpu::AdapterDesc> list;
    QList<gpu::AdapterDesc> adapters() const override { return list; }
};

// The fake adapters share one vendor and device id, so only the description, the low LUID part and
// the memory tell them apart. The LUID therefore has to differ for their keys to differ. Fields
// not set here keep the defaults of AdapterDesc.
gpu::AdapterDesc fakeAdapter(const QString &description, std::uint32_t lowLuid, std::uint64_t memoryGiB)
{
    gpu::AdapterDesc a;
    a.description = description;
    a.luidLowPart = lowLuid;
    a.vendorId = 0x10de;
    a.deviceId = 0x2204;
    // GiB to bytes: 8 << 30 is 8589934592, which the dialog is expected to show as "8.0 GB VRAM".
    // The 64-bit parameter keeps the shift from overflowing.
    a.dedicatedVideoMemory = memoryGiB << 30;
    return a;
}

// Runs the handler on the next modal dialog of the wanted sort (message box or not) once
// it is shown, from inside its own event loop.
void onNextModal(bool messageBox, std::function<void(QWidget *)> handler)
{
    // On the heap because it outlives this call: the caller opens the dialog only after this
    // function has returned. For the same reason the lambda takes its captures by value.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, messageBox, handler] {
        QWidget *modal = QApplication::activeModalWidget();
        // The sort check lets two handlers wait at once. In restartLater the message box handler
        // is armed first, and it must let the selection dialog pass and stay armed for the box
        // that follows.
        if (!modal || modal->isHidden() || bool(qobject_cast<QMessageBox *>(modal)) != messageBox)
            return;
        // Stopping makes the handler one-shot, so a later modal of the same sort needs its own
        // onNextModal call. deleteLater is used because the timer is still emitting its signal
        // here.
        timer->stop();
        timer->deleteLater();
        handler(modal);
    });
    timer->start();
}

// Finds the button by the text the user reads. The mnemonic marker is dropped first, so "&Later"
// would match "Later". text() returns a copy, so the button's own label is left alone. The first
// match is clicked and the search ends.
void clickButton(QWidget *box, const QString &text)
{
    const QList<QAbstractButton *> buttons = box->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

// A copy of what the dialog showed, to be compared after the dialog has closed. texts and keys run
// in parallel, one entry per combo row. If the handler finds no combo box the defaults stay, and
// current is then -1.
struct DialogView {
    QStringList texts;
    QStringList keys;
    int current = -1;
    QStringList labels;
    QString title;
    int minimumWidth = 0;
};

// Opens the dialog, records what it shows, selects `select` (when >= 0) and confirms
// with OK or cancels.
DialogView runDialog(MainWindow &window, int select, bool confirm)
{
    DialogView view;
    // view is captured by reference, so this relies on showGpuSelectionDialog() returning only
    // after the dialog has been answered. A test that expects a message box after OK must arm its
    // handler before calling runDialog, because that box opens inside the same call.
    onNextModal(false, [&view, select, confirm](QWidget *modal) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        auto *combo = modal->findChild<QComboBox *>();
        if (!dialog || !combo)
            return;
        view.title = dialog->windowTitle();
        view.minimumWidth = dialog->minimumWidth();
        for (int i = 0; i < combo->count(); ++i) {
            view.texts << combo->itemText(i);
            view.keys << combo->itemData(i).toString();
        }
        // Read before the new row is selected below, so current is the row the dialog opened with
        // and not the one the test picks.
        view.current = combo->currentIndex();
        for (QLabel *label : modal->findChildren<QLabel *>()) {
            // Only wrapped labels are recorded, which limits labels to the longer notes that the
            // tests compare word for word.
            if (label->wordWrap())
                view.labels << label->text();
        }
        if (select >= 0)
            combo->setCurrentIndex(select);
        confirm ? dialog->accept() : dialog->reject();
    });
    window.showGpuSelectionDialog();
    return view;
}

// What holds in this build: OpenGL draws, and the choice counts from the next start.
const QString kRestartNote = QStringLiteral("The chosen GPU is used from the next start of TarvolentGuide. Until then "
                                            "every open view keeps drawing with OpenGL on the current GPU.");
// Expected as a second note below kRestartNote when the source lists no adapter.
const QString kNoAdapterNote = QStringLiteral("No hardware GPU was found on this system. Auto mode draws with OpenGL "
                                              "on the software renderer (llvmpipe).");

} // namespace

// Each test gets a new window, a fake source with two adapters and a recorder in place of the
// process start. The settings, the preferred key and the installed source are shared by the whole
// process, so init() and cleanup() reset them around each test and each data row.
class TestGpuSelection : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain() before it constructs the QApplication, which lets
    // prepareApplication() run ahead of it.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A default-constructed QSettings finds its store through these two names, so they must be
        // set before the clear() below. The test's own application name keeps that clear() away
        // from the settings of other programs.
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideGpuTest"));
        QSettings().clear();
    }

    void init()
    {
        m_source = std::make_shared<FakeSource>();
        // The smaller adapter comes first here, while listsAdapters expects the bigger one first.
        // The order checked there is thus made by the enumeration and not taken over from the
        // source.
        m_source->list = {fakeAdapter(QStringLiteral("Small GPU"), 0x10, 2),
                          fakeAdapter(QStringLiteral("Big GPU"), 0x20, 8)};
        gpu::setAdapterSource(m_source);
        // Sets the preference for the running process. listsAdapters expects no stored key after a
        // cancelled dialog, so this call must not write one to the settings.
        setPreferredGpuAdapterKey(QStringLiteral("auto"));
        m_window = std::make_unique<MainWindow>();
        m_started.clear();
        // Each start attempt appends three entries: program, joined arguments and folder. They are
        // recorded before the result is returned, so a failed attempt counts too.
        m_window->startDetachedProcess = [this](const QString &program, const QStringList &arguments,
                                                const QString &folder) {
            m_started << program << arguments.join(QLatin1Char(' ')) << folder;
            return m_startSucceeds;
        };
        // restartFails leaves this false, so it is set again for each test. The hook reads it when
        // called, which is why a test can still change it after init().
        m_startSucceeds = true;
    }

    void cleanup()
    {
        // The window goes first, while the fake source and the test's settings are still in place.
        // Clearing the settings last also wipes anything written on the way.
        m_window.reset();
        gpu::setAdapterSource(nullptr);
        setPreferredGpuAdapterKey(QStringLiteral("auto"));
        QSettings().clear();
    }

    void listsAdapters()
    {
        const QList<GpuAdapterInfo> adapters = enumerateGpuAdapters();
        QCOMPARE(adapters.size(), 2);
        const DialogView view = runDialog(*m_window, -1, false);
        QCOMPARE(view.title, QStringLiteral("GPU Selection"));
        QCOMPARE(view.minimumWidth, 520);
        QCOMPARE(view.texts, (QStringList{QStringLiteral("Auto (High Performance GPU)"),
                                          QStringLiteral("Big GPU (8.0 GB VRAM)"),
                                          QStringLiteral("Small GPU (2.0 GB VRAM)")}));
        // Row 0 is Auto and row i + 1 is adapter i of the enumeration. That is why restartLater
        // picks row 2 for at(1) and restartNow picks row 1 for at(0).
        QCOMPARE(view.keys, (QStringList{QStringLiteral("auto"), adapters[0].key, adapters[1].key}));
        QCOMPARE(view.current, 0);
        QCOMPARE(view.labels, QStringList{kRestartNote});
        // Cancel changes nothing.
        QVERIFY(!QSettings().contains(QStringLiteral("graphics/adapterKey")));
    }

    void noHardwareAdapter()
    {
        // m_source is the same object that was installed in init(), so emptying its list needs no
        // second setAdapterSource().
        m_source->list.clear();
        const DialogView view = runDialog(*m_window, -1, false);
        QCOMPARE(view.texts, QStringList{QStringLiteral("Auto (High Performance GPU)")});
        QCOMPARE(view.labels, (QStringList{kRestartNote, kNoAdapterNote}));
    }

    void unchangedChoice()
    {
        // OK on the unchanged row still writes the key to the settings, but asks no restart
        // question. No message box handler is armed here, so such a question would stay
        // unanswered.
        runDialog(*m_window, -1, true);
        QCOMPARE(QSettings().value(QStringLiteral("graphics/adapterKey")).toString(), QStringLiteral("auto"));
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("GPU selection unchanged."));
        QVERIFY(m_started.isEmpty());
    }

    void unavailableChoiceStaysSelectable()
    {
        // Vendor and device match the fake adapters, but the low LUID part 0x99 belongs to neither
        // of them (0x10 and 0x20), so the key names an adapter that is not there.
        const QString gone = QStringLiteral("luid:00000000:00000099:vendor:000010de:device:00002204:subsys:00000000:"
                                            "rev:00000000");
        setPreferredGpuAdapterKey(gone);
        const DialogView view = runDialog(*m_window, -1, true);
        QCOMPARE(view.texts.size(), 4);
        QCOMPARE(view.texts.last(), QStringLiteral("Selected GPU is unavailable"));
        QCOMPARE(view.keys.last(), gone);
        // Auto, two adapters and the extra row make four, so the unavailable choice sits at index
        // 3. Confirming it must keep the key and not fall back to Auto.
        QCOMPARE(view.current, 3);
        QCOMPARE(preferredGpuAdapterKey(), gone);
        QCOMPARE(QSettings().value(QStringLiteral("graphics/adapterKey")).toString(), gone);
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("GPU selection unchanged."));
    }

    void restartLater()
    {
        const QString key = enumerateGpuAdapters().at(1).key;
        onNextModal(true, [](QWidget *box) {
            auto *message = qobject_cast<QMessageBox *>(box);
            QCOMPARE(message->windowTitle(), QStringLiteral("GPU Selection"));
            QCOMPARE(message->text(), QStringLiteral("GPU selection was saved."));
            QCOMPARE(message->informativeText(),
                     QStringLiteral("Restart TarvolentGuide now to draw every view with it."));
            QCOMPARE(message->icon(), QMessageBox::Information);
            QCOMPARE(message->defaultButton()->text(), QStringLiteral("Restart Now"));
            clickButton(box, QStringLiteral("Later"));
        });
        runDialog(*m_window, 2, true);
        QCOMPARE(QSettings().value(QStringLiteral("graphics/adapterKey")).toString(), key);
        QCOMPARE(preferredGpuAdapterKey(), key);
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("GPU selection saved. Restart required."));
        QVERIFY(m_started.isEmpty());
        QVERIFY(!m_window->restartForGpuPending);
    }

    void restartNow()
    {
        const QString key = enumerateGpuAdapters().at(0).key;
        onNextModal(true, [](QWidget *box) { clickButton(box, QStringLiteral("Restart Now")); });
        runDialog(*m_window, 1, true);
        QCOMPARE(preferredGpuAdapterKey(), key);
        QStringList arguments = QCoreApplication::arguments();
        // The first argument is the program itself, which the hook receives separately. The rest
        // are joined with blanks just as the hook joins them.
        arguments.removeFirst();
        QCOMPARE(m_started, (QStringList{QCoreApplication::applicationFilePath(), arguments.join(QLatin1Char(' ')),
                                         QCoreApplication::applicationDirPath()}));
        QVERIFY(m_window->restartForGpuPending);
    }

    // Unsaved work: the save question comes before the restart; Cancel keeps the program
    // running and the choice saved, Discard restarts.
    void restartNowAsksAboutUnsavedChanges_data()
    {
        // The button travels through the table as an int and is turned back into a StandardButton
        // in the hook.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true;
    }

    void restartNowAsksAboutUnsavedChanges()
    {
        QFETCH(int, answer);
        QFETCH(bool, restarts);
        // The start-up step marks the project saved; run it before the edit.
        m_window->prepareStartupProject();
        m_window->addGuideTab(nullptr, false, true, true);
        QVERIFY(m_window->hasUnsavedChanges());
        QStringList asked;
        // The hook answers the save question without opening a box, so the restart question is the
        // message box that onNextModal meets.
        m_window->askProjectQuestion = [&asked, answer](const MainWindow::ProjectQuestion &question) {
            asked << question.text;
            return QMessageBox::StandardButton(answer);
        };
        onNextModal(true, [](QWidget *box) { clickButton(box, QStringLiteral("Restart Now")); });
        runDialog(*m_window, 1, true);
        QCOMPARE(asked, QStringList{QStringLiteral("Save changes before closing?")});
        // One start attempt leaves three entries; after Cancel no attempt may have been made at
        // all.
        QCOMPARE(m_started.size(), restarts ? 3 : 0);
        QCOMPARE(m_window->restartForGpuPending, restarts);
        QCOMPARE(preferredGpuAdapterKey(), enumerateGpuAdapters().at(0).key);
    }

    void restartFails()
    {
        m_startSucceeds = false;
        QString warning;
        onNextModal(true, [&warning](QWidget *box) {
            // Armed from inside the first handler and before the click. Both handlers wait for a
            // message box, so arming them together up front would let both take the restart
            // question.
            onNextModal(true, [&warning](QWidget *failure) {
                auto *message = qobject_cast<QMessageBox *>(failure);
                warning = message->windowTitle() + QLatin1Char('|') + message->text();
                message->accept();
            });
            clickButton(box, QStringLiteral("Restart Now"));
        });
        runDialog(*m_window, 1, true);
        QCOMPARE(warning, QStringLiteral("GPU Selection|TarvolentGuide could not restart automatically. Please "
                                         "restart it manually."));
        // The attempt was made and recorded; it is the false result that brings the warning and
        // leaves restartForGpuPending unset.
        QCOMPARE(m_started.size(), 3);
        QVERIFY(!m_window->restartForGpuPending);
        // The choice stays saved.
        QCOMPARE(preferredGpuAdapterKey(), enumerateGpuAdapters().at(0).key);
    }

    void versionBox()
    {
        QString shown;
        onNextModal(true, [&shown](QWidget *box) {
            auto *message = qobject_cast<QMessageBox *>(box);
            // Title, text and informative text are joined with bars, so one comparison covers all
            // three, and an unanswered box would show up as an empty string.
            shown = message->windowTitle() + QLatin1Char('|') + message->text() + QLatin1Char('|')
                    + message->informativeText();
            QCOMPARE(message->icon(), QMessageBox::Information);
            message->accept();
        });
        m_window->showVersionDialog();
        QCOMPARE(shown, QStringLiteral("Version|Tarvolent Guide Generator|Version: 1.0.0\nBuild Number: 2650\n"
                                       "Build Time: 2026-09-09 22:08:30 UTC"));
    }

private:
    // Shared with the gpu code through setAdapterSource(); the test keeps its own pointer to be
    // able to edit the list.
    std::shared_ptr<FakeSource> m_source;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_started;
    bool m_startSucceeds = true;
};

QTEST_MAIN(TestGpuSelection)
#include "tst_gpu_selection.moc"
