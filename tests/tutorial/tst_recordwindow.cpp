// File > Record Window and Ctrl+Shift+R on the real main window, on a virtual X server of
// the test's own: the menu entry and the shortcut, the question on tabs with a viewport and
// its answers, the start folder, the ".mp4" rule, the stored folder, start failures and a
// finalisation that fails, the boxes and status messages, and the files read back with
// ffprobe. The save dialog goes through the window's seam; the real one is answered once.
#include <QtTest>

#include "app/MainWindow.h"
#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "tests/project/file_size_limit.h"
#include "tutorial/WindowCaptureRecorder.h"

#include "private_display.h"
#include "video_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// Settings key under which the window keeps the folder of the last chosen capture file. Tests set
// it to steer the start folder and read it back after a recording.
const QString kCaptureDirectoryKey = QStringLiteral("paths/captureDirectory");

// Snapshot of a message box, copied while it is still open because the box is gone once the call
// that showed it returns. An instance nobody filled has an empty title, and tests use that as
// proof that no box came.
struct MessageSeen {
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;     // in layout order
    QString defaultButton;
    QString escapeButton;
};

// Polls still waiting for their dialog; a test that ends without it drops them.
QList<QPointer<QTimer>> &pendingPolls()
{
    // Holds QPointers because a poll that met its dialog deletes itself. Its entry then turns null
    // instead of dangling.
    static QList<QPointer<QTimer>> polls;
    return polls;
}

void dropPendingPolls()
{
    // Entries of finished polls are null here, and deleting null does nothing, so only the polls
    // still waiting are removed.
    for (const QPointer<QTimer> &poll : pendingPolls())
        delete poll.data();
    pendingPolls().clear();
}

// Answers the next modal dialog of type T once it is up. The poll ends with its first
// dialog, or when the returned timer is deleted.
template <typename T> QTimer *whenModalOpens(std::function<void(T *)> handle)
{
    // The timer has no parent. It has to be armed before the call that opens the dialog, since
    // that call returns only after the dialog is answered and the timer fires inside the dialog's
    // own event loop.
    auto *poll = new QTimer;
    pendingPolls().append(poll);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, handle] {
        // A modal widget of another type leaves the poll running. Polls for a QMessageBox and a
        // QFileDialog can therefore wait side by side, each taking only its own kind.
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before the handler runs, because a handler may itself process events, as the
            // 150 ms wait in the save dialog test does, and the timer would then fire again on the
            // same dialog. Deletion is deferred because the timer is still emitting its signal.
            poll->stop();
            poll->deleteLater();
            handle(dialog);
        }
    });
    poll->start();
    return poll;
}

// Strips the mnemonic marker, so "&Cancel" compares equal to "Cancel". A null button, such as a
// box without an escape button, gives an empty string.
QString plainText(QAbstractButton *button)
{
    return button ? button->text().remove(QLatin1Char('&')) : QString();
}

MessageSeen describe(QMessageBox *box)
{
    MessageSeen seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.informativeText = box->informativeText();
    seen.icon = box->icon();
    QList<QAbstractButton *> buttons = box->buttons();
    // Sorts by position on the screen, so the names read from left to right whatever order
    // buttons() returns. This needs a box that is already laid out, which holds when it is called
    // from a poll on the open dialog.
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton *a, QAbstractButton *b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    for (QAbstractButton *button : buttons)
        seen.buttons << plainText(button);
    seen.defaultButton = plainText(box->defaultButton());
    seen.escapeButton = plainText(box->escapeButton());
    return seen;
}

// Answers the next message box with the button of that text ("<escape>" presses Escape,
// "<close>" closes the box) after noting what it showed.
QTimer *answerNextMessageBox(MessageSeen *seen, const QString &answer)
{
    // The result is written through the raw pointer when the box appears, so the MessageSeen must
    // outlive the poll.
    return whenModalOpens<QMessageBox>([seen, answer](QMessageBox *box) {
        *seen = describe(box);
        // Escape goes in as a key press, "<close>" as a close request and other answers as a
        // click, so each way out of the box runs through the box's own handling.
        if (answer == QLatin1String("<escape>")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        if (answer == QLatin1String("<close>")) {
            box->close();
            return;
        }
        for (QAbstractButton *button : box->buttons()) {
            if (plainText(button) == answer) {
                button->click();
                return;
            }
        }
        // No button has the wanted text. Dismissing the box lets the blocked call return, and the
        // test goes on to its checks instead of hanging.
        box->reject();
    });
}

// A shown main window whose save dialog and project questions are replaced by callbacks that note
// what was asked. The callbacks capture this object, so it has to stay where it was built. A test
// sets the answer, arms polls for the boxes it expects, and then calls toggleWindowRecording().
struct RecordingWindow {
    RecordingWindow()
    {
        window = std::make_unique<MainWindow>();
        window->setProperty("skipStartupSample", true);
        // The startup report's status message would mix with the recording's own.
        window->startupReportScheduled = true;
        window->chooseCaptureFile = [this](const QString &caption, const QString &proposed, const QString &filter) {
            // Caption, proposed path and filter are joined with '|', so one string comparison
            // covers the whole request. The answer is read at the time of the call, which lets a
            // test set it after the window is built.
            dialogs << caption + QLatin1Char('|') + proposed + QLatin1Char('|') + filter;
            return answer;
        };
        // A project box would wait for a user; the tests fail on it instead.
        window->askProjectQuestion = [this](const MainWindow::ProjectQuestion &question) {
            projectBoxes << question.title + QLatin1Char('|') + question.text;
            return QMessageBox::Ok;
        };
        window->prepareStartupProject();
        // At the origin with 1000 by 700 pixels, the window lies wholly on the 1600 by 1000
        // virtual screen.
        window->move(0, 0);
        window->resize(1000, 700);
        window->show();
        // Kept as a flag because a QVERIFY here would leave only the constructor, not the test. A
        // test that depends on exposure checks the flag itself.
        exposed = QTest::qWaitForWindowExposed(window.get());
        QTest::qWait(100);
    }
    ~RecordingWindow()
    {
        // A test that fails a check returns early and may leave a recording running; it is stopped
        // while the window still exists. The window is null when a test has already destroyed it.
        if (window && window->windowRecorder)
            window->windowRecorder->stop();
    }
    // Reads the window's guarded pointer afresh at each call, so it follows a recorder that was
    // replaced and gives null when there is none.
    WindowCaptureRecorder *recorder() const { return window->windowRecorder; }
    GuideTab *addGuide()
    {
        GuideTab *tab = window->addGuideTab(nullptr, true, true, true);
        // Processes events so that the new tab is laid out before a test reads its viewport's
        // size.
        QTest::qWait(300);
        return tab;
    }
    // Stops the running recording with the Capture Complete box answered.
    MessageSeen stopRecording()
    {
        // Needs a running recording: the same call that stops one would otherwise start one. The
        // box is answered inside toggleWindowRecording(), so the snapshot is complete when that
        // returns.
        MessageSeen seen;
        answerNextMessageBox(&seen, QStringLiteral("OK"));
        window->toggleWindowRecording();
        return seen;
    }

    std::unique_ptr<MainWindow> window;
    QStringList dialogs;
    QStringList projectBoxes;
    // Path handed back as the user's choice. An empty string stands for a cancelled dialog.
    QString answer;
    bool exposed = false;
};

} // namespace

// Each test drives its own main window through toggleWindowRecording() or the key, then checks the
// recorder's state, the noted dialogs and boxes, the status bar and the stored folder, and reads
// the video back from disk. The temporary folder and the settings are shared between tests, and
// the settings are emptied after each one.
class TestRecordWindow : public QObject {
    Q_OBJECT

public:
    // QtTest calls this before it creates the application object. The X server has to be up by
    // then, because QApplication connects to its display as it is constructed.
    static void initMain()
    {
        // First: it may start the test again, which would leave a server started before it.
        gpu::prepareApplication();
        testdisplay::startPrivateDisplay("1600x1000x24");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // These names select the store that every plain QSettings() opens. The application name is
        // the test's own, since clear() wipes whatever store is selected.
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideRecordWindowTest"));
        QSettings().clear();
    }

    void init() { QVERIFY(dir.isValid()); }
    void cleanup()
    {
        // A poll left from a failed test would answer a box of the next one and write into a
        // MessageSeen that no longer exists. The settings are emptied because several tests check
        // that no folder is stored.
        dropPendingPolls();
        QSettings().clear();
    }

    void menuEntryShortcutAndRecorder()
    {
        RecordingWindow f;
        QMenu *file = f.window->menuBar()->actions().first()->menu();
        QVERIFY(file);
        const QList<QAction *> actions = file->actions();
        // The text after the tab character is only displayed beside the entry and binds no key.
        // That is why the shortcut object is looked up separately below.
        QCOMPARE(actions.last()->text(), QStringLiteral("Record Window...\tCtrl+Shift+R"));
        QVERIFY(actions.at(actions.size() - 2)->isSeparator());
        QVERIFY(f.recorder());
        // The window as parent means the recorder is destroyed together with it.
        QCOMPARE(f.recorder()->parent(), f.window.get());
        QVERIFY(!f.recorder()->isRecording());
        int recordShortcuts = 0;
        for (QShortcut *shortcut : f.window->findChildren<QShortcut *>()) {
            if (shortcut->key() == QKeySequence(QStringLiteral("Ctrl+Shift+R"))) {
                ++recordShortcuts;
                // With application context the key works whichever of the program's windows is
                // active.
                QCOMPARE(shortcut->context(), Qt::ApplicationShortcut);
            }
        }
        // Exactly one, because Qt treats two enabled shortcuts on the same key as ambiguous and
        // then emits activated() for neither.
        QCOMPARE(recordShortcuts, 1);
    }

    void keyTwiceRecordsTheWholeWindowAndStops()
    {
        RecordingWindow f;
        QVERIFY(f.exposed);
        f.answer = dir.filePath(QStringLiteral("whole.mp4"));
        MessageSeen unexpected;
        // Waits for a box that must not come. It is held in a unique_ptr so it can be removed
        // before the recording is stopped.
        std::unique_ptr<QTimer> question(answerNextMessageBox(&unexpected, QStringLiteral("Cancel")));
        f.window->activateWindow();
        // Shortcuts are matched against the active window, so the key press is sent only once the
        // window is active.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));

        // The start page has no viewport: no question, the whole window.
        QTest::keyClick(f.window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.recorder()->isRecording());
        // Gives the 20 ms poll about five chances to meet a box.
        QTest::qWait(100);
        QVERIFY(unexpected.title.isEmpty());
        // Left alive, this poll would also catch the Capture Complete box below and compete with
        // the one that is meant to answer it.
        question.reset();
        QCOMPARE(f.dialogs, QStringList{QStringLiteral("Capture program window|%1|MP4 Video (*.mp4)")
                                            .arg(QDir(f.window->fileDialogStartDirectory())
                                                     .filePath(QStringLiteral("TarvolentGuideCapture.mp4")))});
        QCOMPARE(f.recorder()->target.data(), f.window.get());
        QVERIFY(!f.recorder()->targetOnly);
        QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("Capturing program window at 30 fps: whole.mp4"));
        QTest::qWait(300);

        MessageSeen complete;
        answerNextMessageBox(&complete, QStringLiteral("OK"));
        QTest::keyClick(f.window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!f.recorder()->isRecording());
        QCOMPARE(complete.title, QStringLiteral("Capture Complete"));
        QCOMPARE(complete.text, QStringLiteral("Capture saved:\n%1").arg(QDir::toNativeSeparators(f.answer)));
        QCOMPARE(complete.icon, QMessageBox::Information);
        QCOMPARE(complete.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("Capture stopped: whole.mp4"));
        // The folder alone is stored, without the file name.
        QCOMPARE(QSettings().value(kCaptureDirectoryKey).toString(), dir.path());

        const videoprobe::VideoStream stream = videoprobe::probeVideo(f.answer);
        QVERIFY(stream.valid);
        QCOMPARE(stream.codec, QStringLiteral("h264"));
        QCOMPARE(stream.frameRate, QStringLiteral("30/1"));
        // Clearing the lowest bit rounds each side down to an even number, so 641 becomes 640
        // while 1000 by 700 stays as it is. The video's frames have even sides.
        QCOMPARE(stream.size, QSize(f.window->width() & ~1, f.window->height() & ~1));
        // The waits add up to 400 ms, which is about 12 frames at 30 fps. Asking for three leaves
        // room for a slow machine.
        QVERIFY2(stream.frames >= 3, qPrintable(QString::number(stream.frames)));
    }

    // The last three rows leave the question in different ways, by button, by key and by closing
    // the box, and must all end the same.
    void questionOnATabWithAViewport_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("recorded");  // "preview", "window" or "nothing"
        QTest::newRow("Guide Preview Only") << "Guide Preview Only" << "preview";
        QTest::newRow("Program Window") << "Program Window" << "window";
        QTest::newRow("Cancel") << "Cancel" << "nothing";
        QTest::newRow("Escape") << "<escape>" << "nothing";
        QTest::newRow("closing the box") << "<close>" << "nothing";
    }

    void questionOnATabWithAViewport()
    {
        QFETCH(QString, answer);
        QFETCH(QString, recorded);
        RecordingWindow f;
        f.addGuide();
        QWidget *viewport = f.window->currentViewportWidget();
        QVERIFY(viewport);
        QVERIFY(dynamic_cast<D3D11PreviewWidget *>(viewport));
        f.answer = dir.filePath(QStringLiteral("tab.mp4"));

        MessageSeen question;
        answerNextMessageBox(&question, answer);
        f.window->toggleWindowRecording();
        QCOMPARE(question.title, QStringLiteral("Record Window"));
        QCOMPARE(question.icon, QMessageBox::Question);
        // The guide tab's viewport is named as this program names it (not a "D3D preview").
        QCOMPARE(question.text, QStringLiteral("Record only the guide preview?"));
        QCOMPARE(question.informativeText,
                 QStringLiteral("Choose Guide Preview Only to capture the guide preview, or Program Window to "
                                "capture the full application window."));
        // Compared as a set, because the order of the buttons in the box is not part of what is
        // checked here.
        QCOMPARE(QSet<QString>(question.buttons.begin(), question.buttons.end()),
                 (QSet<QString>{"Guide Preview Only", "Program Window", "Cancel"}));
        // Return therefore picks the preview, and Escape records nothing.
        QCOMPARE(question.defaultButton, QStringLiteral("Guide Preview Only"));
        QCOMPARE(question.escapeButton, QStringLiteral("Cancel"));

        // Cancelling the question ends the whole request: the save dialog is never asked for, and
        // no folder is stored.
        if (recorded == "nothing") {
            QVERIFY(!f.recorder()->isRecording());
            QVERIFY(f.dialogs.isEmpty());
            QVERIFY(!QSettings().contains(kCaptureDirectoryKey));
            return;
        }
        QVERIFY(f.recorder()->isRecording());
        const bool preview = recorded == "preview";
        // The two answers differ in both fields. The preview is recorded with the viewport as
        // target and targetOnly set, the program with the main window as target and targetOnly
        // clear.
        QCOMPARE(f.recorder()->target.data(), preview ? viewport : static_cast<QWidget *>(f.window.get()));
        QCOMPARE(f.recorder()->targetOnly, preview);
        const QString proposed = preview ? "TarvolentGuidePreviewCapture.mp4" : "TarvolentGuideCapture.mp4";
        QCOMPARE(f.dialogs.size(), 1);
        QVERIFY2(f.dialogs.first().startsWith((preview ? "Capture guide preview|" : "Capture program window|")),
                 qPrintable(f.dialogs.first()));
        // The noted string is "caption|path|filter". Matching from the last slash to the next bar
        // checks the proposed file name without fixing the folder.
        QVERIFY2(f.dialogs.first().contains("/" + proposed + "|"), qPrintable(f.dialogs.first()));
        QCOMPARE(f.window->statusBar()->currentMessage(),
                 QStringLiteral("Capturing %1 at 30 fps: tab.mp4").arg(preview ? "guide preview" : "program window"));
        // Taken while the recording is still running, so it is the size the frames were made from.
        const QSize expected = preview ? viewport->size() : f.window->size();
        f.stopRecording();
        const videoprobe::VideoStream stream = videoprobe::probeVideo(f.answer);
        QCOMPARE(stream.size, QSize(expected.width() & ~1, expected.height() & ~1));
    }

    // Every tab's viewport is offered under the name the program gives it.
    void viewportsAreNamedAsTheirTabs_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::newRow("canvas") << "canvas" << "Record only the canvas?" << "Canvas Only";
        QTest::newRow("3D view") << "3D view" << "Record only the 3D view?" << "3D View Only";
        QTest::newRow("LiDAR") << "lidar" << "Record only the LiDAR view?" << "LiDAR View Only";
    }
    void viewportsAreNamedAsTheirTabs()
    {
        QFETCH(QString, tab);
        QFETCH(QString, text);
        QFETCH(QString, button);
        RecordingWindow f;
        // The row "3D view" is the one that falls through to the last branch.
        if (tab == "canvas")
            f.window->addCanvasTab(nullptr);
        else if (tab == "lidar")
            f.window->addLidarTab(nullptr);
        else
            f.window->show3DView(nullptr);
        QTest::qWait(300);
        QVERIFY(f.window->currentViewportWidget());
        MessageSeen question;
        // Only the wording matters here, so the question is cancelled and nothing is recorded.
        answerNextMessageBox(&question, QStringLiteral("Cancel"));
        f.window->toggleWindowRecording();
        QCOMPARE(question.text, text);
        // The button's name is repeated inside the sentence. For the canvas the text has to start
        // with "Choose Canvas Only to capture the ".
        QVERIFY2(question.informativeText.startsWith(QStringLiteral("Choose %1 to capture the ").arg(button)),
                 qPrintable(question.informativeText));
        QCOMPARE(question.defaultButton, button);
        QVERIFY(!question.informativeText.contains(QLatin1String("D3D")));
    }

    // The rule behind the rows: ".mp4" is added unless the name already ends with it in any case,
    // and nothing the user typed is removed. "clip.mov" thus becomes "clip.mov.mp4", and "clip."
    // keeps its dot and becomes "clip..mp4".
    void fileNameGetsTheExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "clip" << "clip.mp4";
        QTest::newRow("lower case") << "clip.mp4" << "clip.mp4";
        QTest::newRow("capitals kept") << "clip.MP4" << "clip.MP4";
        QTest::newRow("mixed case kept") << "clip.Mp4" << "clip.Mp4";
        QTest::newRow("other extension") << "clip.mov" << "clip.mov.mp4";
        QTest::newRow("trailing dot") << "clip." << "clip..mp4";
    }

    void fileNameGetsTheExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        RecordingWindow f;
        // The test never makes the folder "named", so a recording that starts also shows that a
        // missing folder is created.
        f.answer = dir.filePath(QStringLiteral("named/") + typed);
        f.window->toggleWindowRecording();
        QVERIFY(f.recorder()->isRecording());
        QCOMPARE(f.recorder()->outputPath(), dir.filePath(QStringLiteral("named/") + written));
        const MessageSeen complete = f.stopRecording();
        QCOMPARE(complete.text, QStringLiteral("Capture saved:\n%1")
                                    .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("named/") + written))));
        QVERIFY(videoprobe::probeVideo(dir.filePath(QStringLiteral("named/") + written)).valid);
        QCOMPARE(QSettings().value(kCaptureDirectoryKey).toString(), dir.filePath(QStringLiteral("named")));
        // Some rows write the same name. Removing the folder keeps a file of an earlier row from
        // passing for this one's and gives the next row a missing folder again.
        QDir(dir.filePath(QStringLiteral("named"))).removeRecursively();
    }

    void cancelledSaveDialogStartsNothing()
    {
        RecordingWindow f;
        // The empty path is what a cancelled save dialog returns. No poll is needed, because the
        // start page brings no question.
        f.answer.clear();
        f.window->toggleWindowRecording();
        QCOMPARE(f.dialogs.size(), 1);
        QVERIFY(!f.recorder()->isRecording());
        QVERIFY(!QSettings().contains(kCaptureDirectoryKey));
    }

    void folderIsStoredWhenTheStartFails()
    {
        // An ordinary file takes the place of the folder, so creating the video below it fails
        // with the system's "Not a directory".
        QFile plain(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        RecordingWindow f;
        f.answer = dir.filePath(QStringLiteral("not-a-folder/clip.mp4"));
        MessageSeen failed;
        answerNextMessageBox(&failed, QStringLiteral("OK"));
        f.window->toggleWindowRecording();
        QVERIFY(!f.recorder()->isRecording());
        QCOMPARE(failed.title, QStringLiteral("Capture failed"));
        QCOMPARE(failed.icon, QMessageBox::Warning);
        QCOMPARE(failed.text,
                 QStringLiteral("Could not start capture:\nCapture file writer creation failed: Not a directory"));
        // The chosen folder is remembered even though nothing could be recorded in it, so storing
        // it does not depend on a successful start.
        QCOMPARE(QSettings().value(kCaptureDirectoryKey).toString(), dir.filePath(QStringLiteral("not-a-folder")));
    }

    // The order of choice is the saved project's folder, then the stored folder if it exists, then
    // the window's default. "gone" is never created, so that row falls back to the default.
    void startFolder_data()
    {
        QTest::addColumn<bool>("projectSaved");
        QTest::addColumn<QString>("stored");    // relative to the test folder; "-" none
        QTest::addColumn<QString>("expected");  // relative to the test folder; "*" the window's default
        QTest::newRow("stored folder") << false << "captures" << "captures";
        QTest::newRow("stored folder missing") << false << "gone" << "*";
        QTest::newRow("nothing stored") << false << "-" << "*";
        QTest::newRow("saved project wins") << true << "captures" << "project";
    }

    void startFolder()
    {
        QFETCH(bool, projectSaved);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QDir(dir.path()).mkpath(QStringLiteral("captures"));
        QDir(dir.path()).mkpath(QStringLiteral("project"));
        RecordingWindow f;
        MessageSeen question;
        // A project is saved only in this case. Its guide tab has a viewport, so the question
        // appears and is answered with the whole window, which keeps the caption and file name the
        // same for all rows.
        if (projectSaved) {
            f.addGuide();
            QVERIFY(f.window->saveProjectToPath(dir.filePath(QStringLiteral("project/show.tvp")), false));
            answerNextMessageBox(&question, QStringLiteral("Program Window"));
        }
        if (stored != "-")
            QSettings().setValue(kCaptureDirectoryKey, dir.filePath(stored));
        f.answer.clear();
        f.window->toggleWindowRecording();
        // The title is filled only if the question came, which must happen in the row with the
        // guide tab and in no other.
        QCOMPARE(question.title.isEmpty(), !projectSaved);
        const QString folder = expected == "*" ? f.window->fileDialogStartDirectory() : dir.filePath(expected);
        QCOMPARE(f.dialogs, QStringList{QStringLiteral("Capture program window|%1|MP4 Video (*.mp4)")
                                            .arg(QDir(folder).filePath(QStringLiteral("TarvolentGuideCapture.mp4")))});
    }

    void failedFinalisationShowsCaptureFailed()
    {
        RecordingWindow f;
        f.answer = dir.filePath(QStringLiteral("unfinished.mp4"));
        f.window->toggleWindowRecording();
        QVERIFY(f.recorder()->isRecording());
        MessageSeen box;
        {
            // The disk is full from here on: the file cannot be finished.
            FileSizeLimit limit(QFileInfo(f.answer).size());
            QVERIFY(limit.active());
            answerNextMessageBox(&box, QStringLiteral("OK"));
            f.window->toggleWindowRecording();
        }
        QVERIFY(!f.recorder()->isRecording());
        QCOMPARE(box.title, QStringLiteral("Capture failed"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.text,
                 QStringLiteral("Could not finish capture:\nFailed to finalize capture video: File too large"));
        // The status bar reports the stop in the same words as after a success. Only the box tells
        // that the file could not be finished.
        QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("Capture stopped: unfinished.mp4"));
    }

    void realSaveDialogOffersTheProposedFile()
    {
        RecordingWindow f;
        // With the callback emptied, the window opens its own QFileDialog, which the poll can
        // reach as the active modal widget.
        f.window->chooseCaptureFile = nullptr;
        QSettings().setValue(kCaptureDirectoryKey, dir.path());
        QString seen;
        whenModalOpens<QFileDialog>([&seen](QFileDialog *dialog) {
            // value(0) gives an empty string when nothing is selected, so a missing proposal fails
            // the comparison instead of reading past the list.
            seen = dialog->windowTitle() + QLatin1Char('|') + dialog->selectedFiles().value(0) + QLatin1Char('|')
                   + dialog->nameFilters().join(QLatin1Char(';'));
            dialog->reject();
        });
        f.window->toggleWindowRecording();
        QCOMPARE(seen, QStringLiteral("Capture program window|%1|MP4 Video (*.mp4)")
                           .arg(dir.filePath(QStringLiteral("TarvolentGuideCapture.mp4"))));
        QVERIFY(!f.recorder()->isRecording());
    }

    // The first frame is taken right after the save dialog closes; it shows the preview, not
    // the dialog that was over it.
    void firstFrameShowsNoTraceOfTheSaveDialog()
    {
        RecordingWindow f;
        f.window->chooseCaptureFile = nullptr;
        f.addGuide();
        QWidget *viewport = f.window->currentViewportWidget();
        QVERIFY(viewport);
        // Moves the pointer to the window's corner, away from the preview whose frames are
        // compared.
        QCursor::setPos(f.window->mapToGlobal(QPoint(2, 2)));
        QSettings().setValue(kCaptureDirectoryKey, dir.path());
        MessageSeen question;
        answerNextMessageBox(&question, QStringLiteral("Guide Preview Only"));
        QRect dialogArea;
        // Armed together with the poll for the question. The question comes first and the save
        // dialog after it, and each poll takes only its own type.
        whenModalOpens<QFileDialog>([&](QFileDialog *dialog) {
            // Over the middle of the preview, where the guide is coloured.
            dialog->move(viewport->mapToGlobal(viewport->rect().center()) - QPoint(150, 100));
            dialog->resize(300, 200);
            // The dialog needs time to be moved and painted, otherwise it might never have covered
            // the preview and the check would prove nothing.
            QTest::qWait(150);
            dialogArea = QRect(viewport->mapFromGlobal(dialog->geometry().topLeft()), dialog->geometry().size());
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        f.window->toggleWindowRecording();
        QVERIFY(f.recorder()->isRecording());
        QVERIFY(!dialogArea.isEmpty());
        const QString path = f.recorder()->outputPath();
        QCOMPARE(path, dir.filePath(QStringLiteral("TarvolentGuidePreviewCapture.mp4")));
        const QSize size(viewport->width() & ~1, viewport->height() & ~1);
        // About 15 frames at 30 fps, so the last one was taken long after the dialog closed and
        // serves as the clean reference.
        QTest::qWait(500);
        f.stopRecording();
        const videoprobe::VideoStream stream = videoprobe::probeVideo(path);
        QVERIFY2(stream.frames >= 3, qPrintable(QString::number(stream.frames)));
        const QImage first = videoprobe::decodeFrame(path, 0, size);
        const QImage last = videoprobe::decodeFrame(path, stream.frames - 1, size);
        QVERIFY(!first.isNull() && !last.isNull());
        // Clipped to the frame, because the frame can be one pixel narrower or lower than the
        // viewport. The size check then keeps the comparison from passing on a sliver.
        const QRect area = dialogArea & first.rect();
        QVERIFY(area.width() > 100 && area.height() > 100);
        qint64 difference = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2) {
            for (int x = area.left(); x <= area.right(); x += 2) {
                const QColor a = first.pixelColor(x, y);
                const QColor b = last.pixelColor(x, y);
                difference += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
            }
        }
        // Every second pixel in both directions is sampled. An area of 300 by 200 gives 150 * 100
        // samples of three channels, so the sum is divided by 45000. The result is the mean
        // difference per channel on a scale of 0 to 255, and the limit of 6 allows for lossy
        // compression.
        const double mean = double(difference) / ((area.width() / 2) * (area.height() / 2) * 3);
        QVERIFY2(mean < 6.0, qPrintable(QString::number(mean)));
    }

    void missingRecorderIsMadeAgain()
    {
        RecordingWindow f;
        // Deleting the object turns the window's guarded pointer null, and the next toggle has to
        // create a new recorder with the window as its parent.
        delete f.window->windowRecorder.data();
        QVERIFY(!f.window->windowRecorder);
        f.answer = dir.filePath(QStringLiteral("again.mp4"));
        f.window->toggleWindowRecording();
        QVERIFY(f.recorder());
        QVERIFY(f.recorder()->isRecording());
        QCOMPARE(f.recorder()->parent(), f.window.get());
        f.stopRecording();
        QVERIFY(videoprobe::probeVideo(f.answer).valid);
    }

    // Closing the recorded tab ends a preview recording by itself: a finished file, a log
    // line and a word in the status bar.
    void closingTheRecordedTabSaysSo()
    {
        RecordingWindow f;
        f.addGuide();
        f.answer = dir.filePath(QStringLiteral("tab closed.mp4"));
        MessageSeen question;
        answerNextMessageBox(&question, QStringLiteral("Guide Preview Only"));
        f.window->toggleWindowRecording();
        QVERIFY(f.recorder()->isRecording());
        QVERIFY(f.recorder()->targetOnly);
        QTest::qWait(200);
        // Replaces the confirmation before a tab is deleted, so no box waits for an answer.
        f.window->confirmTabDeletion = [](const QString &) { return true; };
        QStringList warnings;
        // A Qt message handler is a plain function pointer, so its lambda cannot capture the list
        // and reaches it through this static pointer.
        static QStringList *seen = nullptr;
        seen = &warnings;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg && seen)
                seen->append(text);
        });
        // Runs on every way out, including the early return of a failed check. Without it the
        // handler would go on appending to a list that no longer exists.
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            seen = nullptr;
        });
        f.window->deleteTab(f.window->mainTabs->currentIndex());
        // Nobody calls stop here. The recorder has to notice that its target is gone, so the check
        // is repeated while events are processed.
        QTRY_VERIFY(!f.recorder()->isRecording());
        QVERIFY2(warnings.contains(QStringLiteral("Capture stopped: Capture target was closed.")),
                 qPrintable(warnings.join('\n')));
        QCOMPARE(f.window->statusBar()->currentMessage(),
                 QStringLiteral("Capture target was closed. Capture saved: tab closed.mp4"));
        const videoprobe::VideoStream stream = videoprobe::probeVideo(f.answer);
        QVERIFY(stream.valid);
        QVERIFY(stream.frames >= 3);
    }

    void closingTheWindowFinishesTheRecording()
    {
        // Declared outside the block because the file is read after the window is destroyed.
        const QString path = dir.filePath(QStringLiteral("closed.mp4"));
        {
            RecordingWindow f;
            f.answer = path;
            f.window->toggleWindowRecording();
            QVERIFY(f.recorder()->isRecording());
            QTest::qWait(200);
            // Destroys the window, and the recorder with it, while frames are still being taken.
            // The video must be complete without anyone having stopped it, and the fixture's
            // destructor then finds no window.
            f.window.reset();
        }
        const videoprobe::VideoStream stream = videoprobe::probeVideo(path);
        QVERIFY(stream.valid);
        QVERIFY(stream.frames >= 1);
    }

private:
    // One folder for the whole class, deleted with it. Recording tests use file names of their own
    // so they do not read each other's videos.
    QTemporaryDir dir;
};

QTEST_MAIN(TestRecordWindow)
#include "tst_recordwindow.moc"
