// Things entering and leaving a canvas tab: guide source and file drops, Add Image, the
// clipboard (objects inside the process, pictures for everyone else, Copy View as a file)
// and the PNG exports with their names, pixels, failures and remembered folders.
#include <QtTest>

#include "canvas/CanvasPngExport.h"
#include "canvas/CanvasTab.h"
#include "guide/DrawingHelpers.h"
#include "tests/canvas/canvas_test_fixtures.h"
#include "tests/dialog_answers.h"
#include "tests/export_folders_fixture.h"

#include <QClipboard>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// QDataStream writes each word as four bytes, big-endian by default. The words are a version, a
// count and then that many ids, so {1, 3, 5, 5, 2} makes 20 bytes.
QByteArray idPayload(const QList<qint32> &words)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (qint32 w : words)
        out << w;
    return bytes;
}

// The caller owns the result. The drop events below do not take it over, so the tests delete it
// themselves.
QMimeData *guideMime(const QList<qint32> &words)
{
    auto *mime = new QMimeData;
    mime->setData(kCanvasGuideSourceIdsMimeType, idPayload(words));
    return mime;
}

// Runs `action` on the next window of type T (a file dialog or a message box) once it is
// shown. A window that has not come after a minute is given up on: the modal window then up
// is closed, so that the test fails on its checks instead of waiting for ever.
template <typename T>
void onNextModal(std::function<void(T *)> action)
{
    // Has to be armed before the call that opens the window, since that call may not return until
    // the window closes. The timer still fires then, because a modal window runs an event loop of
    // its own.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QElapsedTimer clock;
    clock.start();
    // Everything is captured by value, because this function returns long before the timer finds
    // its window. The copied clock keeps its start time.
    QObject::connect(timer, &QTimer::timeout, [timer, action, clock] {
        T *window = shownWindow<T>();
        if (!window && !clock.hasExpired(60000))
            return;
        // Stopped before the action runs: the action may start another event loop, in which a
        // running timer would call it a second time. The timer is deleted later and not here,
        // because it owns the connection whose lambda is still running.
        timer->stop();
        timer->deleteLater();
        if (window)
            action(window);
        else if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    timer->start();
}

// Joins title and text, so one comparison checks both, as in "Export failed: ...".
QString messageOf(QMessageBox *box)
{
    return box->windowTitle() + ": " + box->text();
}

// Answers a file dialog with `path` and reports the name it proposed.
void answerFileDialog(const QString &path, QString *proposed)
{
    // The dialog is answered after this function has returned, so the string behind `proposed`
    // must live until then. Null means the name is of no interest.
    onNextModal<QFileDialog>([path, proposed](QFileDialog *dialog) {
        if (proposed) {
            // Read before the path is chosen, because choosing replaces the name the dialog
            // proposed.
            const QStringList files = dialog->selectedFiles();
            *proposed = files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
        }
        chooseInFileDialog(dialog, path);
    });
}

// A drop is delivered only after its drag entered, as a real drag does it.
bool sendDrop(QWidget *target, QEvent::Type type, const QPoint &pos, QMimeData *mime)
{
    // For a drop the result is true if it was accepted as a copy. Both copy and move are offered,
    // so a widget that settles for a move counts as having refused.
    if (type == QEvent::Drop) {
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    // For a drag that just enters, acceptance alone is reported and nothing is dropped.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    return enter.isAccepted();
}

QString systemPython()
{
    // The system interpreter comes before the one on the PATH, which may be an environment without
    // the imaging module the pixel check imports. The result is empty when neither is found.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// A new QImage has undefined pixels, so the fill is needed before it can be compared or saved.
QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Adds the callback that delivers the full-size picture the exports are checked against. Size and
// colour are captured by value, so the callback can run at any later time.
CanvasGuideSource renderedGuide(int id, QSize size, QColor colour, const QString &title)
{
    CanvasGuideSource s = guideSource(id, size, title);
    s.renderFullImage = [size, colour] { return solid(size, colour); };
    return s;
}

void showTab(CanvasTab &tab)
{
    // The fixed size gives the layout that the drop test relies on when it picks a point on the
    // option panel. A failed check in this helper marks the test as failed but returns to the
    // caller, which goes on.
    tab.resize(1400, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
}

} // namespace

// The tests share one temporary folder, so each picks file names that do not get in the way of
// another's checks, or makes a folder of its own. The stored settings are shared as well, and init
// clears them.
class TestCanvasTabTransfer : public QObject {
    Q_OBJECT

public:
    // Runs before the application object exists. Test mode sends the standard locations to a
    // separate place, so pasted pictures do not end up among the user's own data.
    static void initMain()
    {
        gpu::prepareApplication();
        QStandardPaths::setTestModeEnabled(true);
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void payload_data();
    void payload();
    void dropsLandOnTheBoardOnly();
    void addImageWarnsOnANonImage();
    void copyAndPasteObjects();
    void pictureFromAnotherProcess();
    void clipboardTargetsOfCopyAndCopyView();
    void pastedImageLandsInThePerUserFolder();
    void pastingFilesThatAreNoImagesSaysWhy_data();
    void pastingFilesThatAreNoImagesSaysWhy();
    void exportNamesAndPixels();
    void exportHasCurveMasksWhereverDrawn_data();
    void exportHasCurveMasksWhereverDrawn();
    void exportSelectedGuide();
    void exportFailuresLeaveNoFile();
    void exportPngKeepsTheWindowAnswering();
    void exportPngCancelLeavesNoFile();
    void exportFoldersFallBack();
    void exportDialogsStartInAFolderThatIsHere_data();
    void exportDialogsStartInAFolderThatIsHere();

private:
    QTemporaryDir dir;
};

void TestCanvasTabTransfer::initTestCase()
{
    embeddedUiFont(QFont());
    // These two names decide where a plain QSettings() stores its values. They are set before the
    // first init call, so that its clear() empties the store of this test and not another one.
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentGuideCanvasTests"));
    QCoreApplication::setApplicationName(QStringLiteral("canvastab_transfer"));
    QVERIFY(dir.isValid());
}

void TestCanvasTabTransfer::init()
{
    // Runs before every test and every data row. Exports and added files remember their folders,
    // and several checks expect that nothing is remembered yet.
    QSettings().clear();
}

void TestCanvasTabTransfer::payload_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("ids");
    // Version 1, count 3, ids 5, 5, 2. The repeat goes and the order of first appearance stays.
    QTest::newRow("repeat dropped") << idPayload({1, 3, 5, 5, 2}) << QList<int>{5, 2};
    // The count is 1, so the 99 after the first id is not read.
    QTest::newRow("trailing bytes ignored") << idPayload({1, 1, 7, 99}) << QList<int>{7};
    // Three ids are announced and two are there. The whole payload is refused, not just the
    // missing part.
    QTest::newRow("fewer ids than counted") << idPayload({1, 3, 5, 2}) << QList<int>{};
    QTest::newRow("version 2") << idPayload({2, 1, 5}) << QList<int>{};
    QTest::newRow("count 0") << idPayload({1, 0}) << QList<int>{};
    QTest::newRow("negative count") << idPayload({1, -4, 5}) << QList<int>{};
    // The count announces about 8 GiB of ids while 8 bytes follow. Decoding has to give an empty
    // list without acting on that number.
    QTest::newRow("huge count") << idPayload({1, 2147483647, 5, 6}) << QList<int>{};
    // The version word is complete, but just one of the count's four bytes is there. The length 5
    // is passed explicitly, because the text would otherwise end at its first zero byte.
    QTest::newRow("short header") << QByteArray("\0\0\0\1\0", 5) << QList<int>{};
}

// Apart from the rows, null mime data and the same bytes under another type must both decode to an
// empty list.
void TestCanvasTabTransfer::payload()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, ids);
    QMimeData mime;
    mime.setData(kCanvasGuideSourceIdsMimeType, bytes);
    QCOMPARE(decodeGuideSourceIds(&mime), ids);
    QVERIFY(decodeGuideSourceIds(nullptr).isEmpty());
    QMimeData other;
    other.setData(QStringLiteral("application/octet-stream"), bytes);
    QVERIFY(decodeGuideSourceIds(&other).isEmpty());
}

void TestCanvasTabTransfer::dropsLandOnTheBoardOnly()
{
    CanvasTab tab;
    showTab(tab);
    // At 1000 pixels to a canvas unit, the guides are 1.0 and 2.0 units wide.
    tab.setGuideSources({guideSource(2, QSize(1000, 500), "Two"), guideSource(5, QSize(2000, 500), "Five")}, false);
    CanvasWidget *w = tab.canvas();
    const QString png = dir.filePath("drop.png");
    QVERIFY(solid(QSize(30, 20), Qt::red).save(png));
    const QString text = dir.filePath("notes.txt");
    QFile(text).open(QIODevice::WriteOnly);
    // Taken after the tab is shown, when the canvas has its real size.
    const QPoint centre = w->rect().center();

    // Guide ids win over the files; the row follows the tab's order, centred on the point.
    QMimeData *both = guideMime({1, 3, 5, 5, 2});
    both->setUrls({QUrl::fromLocalFile(png)});
    QVERIFY(sendDrop(w, QEvent::DragEnter, centre, both));
    QVERIFY(sendDrop(w, QEvent::Drop, centre, both));
    QCOMPARE(w->objects.size(), 2);
    // The payload names 5 before 2, but the objects follow the order of the tab's sources.
    QCOMPARE(w->objects[0].guideSourceId, 2);
    QCOMPARE(w->objects[1].guideSourceId, 5);
    const QPointF point = w->widgetToCanvas(QPointF(centre));
    // Half the widths are 0.5 and 1.0, so this is the middle between the row's left and right
    // edge. A row without a gap around 0 would have its objects at -1.0 and 0.5, with edges at
    // -1.5 and 1.5.
    QCOMPARE((w->objects[0].x - 0.5 + w->objects[1].x + 1.0) / 2, point.x());
    QCOMPARE(w->objects[0].y, point.y());
    delete both;

    // Ids that name no guide of the tab: the files come in instead, text files skipped.
    QMimeData *unknown = guideMime({1, 1, 42});
    // Four addresses, of which two can be added: the picture counts both times, while the text
    // file and the web address are passed over.
    unknown->setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(text), QUrl::fromLocalFile(png),
                      QUrl(QStringLiteral("https://example.invalid/a.png"))});
    QVERIFY(sendDrop(w, QEvent::Drop, centre, unknown));
    // Two guides from the first drop plus the same picture twice. A repeated file is not reduced
    // to one, unlike a repeated guide id.
    QCOMPARE(w->objects.size(), 4);
    QCOMPARE(w->objects[3].sourcePath, png);
    // Dropping a picture file also remembers its folder for the next Add Image.
    QCOMPARE(canvasImageDirectory(), dir.path());
    delete unknown;

    // A malformed payload still shows the copy cursor, but its drop adds nothing.
    QMimeData *malformed = guideMime({2, 1, 5});
    // Entering is judged by the type being present; the bytes are decoded at the drop. Version 2
    // gives no ids, and there are no files to use instead.
    QVERIFY(sendDrop(w, QEvent::DragEnter, centre, malformed));
    QVERIFY(!sendDrop(w, QEvent::Drop, centre, malformed));
    QCOMPARE(w->objects.size(), 4);
    delete malformed;

    // Over the option panel nothing lands.
    QMimeData *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(png)});
    QMimeData *ids = guideMime({1, 1, 2});
    // Lies on the option panel at the size showTab sets. The events go to the tab itself, not to
    // the canvas.
    const QPoint panel(100, 300);
    for (QMimeData *mime : {files, ids}) {
        QVERIFY(!sendDrop(&tab, QEvent::DragEnter, panel, mime));
        QVERIFY(!sendDrop(&tab, QEvent::Drop, panel, mime));
    }
    // Web addresses alone are refused on the board too.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.invalid/a.png"))});
    QVERIFY(!sendDrop(w, QEvent::DragEnter, centre, &web));
    QCOMPARE(w->objects.size(), 4);
    delete files;
    delete ids;
}

void TestCanvasTabTransfer::addImageWarnsOnANonImage()
{
    CanvasTab tab;
    showTab(tab);
    const QString text = dir.filePath("readme.txt");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    QString proposedFolder, message;
    // The handler for the message box is armed inside the one for the file dialog, before the
    // dialog is answered, because the warning may come up while the answer is still being handled.
    onNextModal<QFileDialog>([&](QFileDialog *dialog) {
        proposedFolder = dialog->directory().absolutePath();
        onNextModal<QMessageBox>([&message](QMessageBox *box) {
            message = messageOf(box);
            box->close();
        });
        chooseInFileDialog(dialog, text);
    });
    tab.addImageFromFile();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The settings are empty, so no folder is remembered and the dialog starts at home.
    QCOMPARE(proposedFolder, QDir::homePath());
    QCOMPARE(message, QStringLiteral("Add Image failed: Selected image file could not be read."));
    QVERIFY(tab.canvas()->objects.isEmpty());
    // A file that could not be read does not change the remembered folder.
    QVERIFY(canvasImageDirectory().isEmpty());
}

void TestCanvasTabTransfer::copyAndPasteObjects()
{
    // The second tab stands for another canvas in the same process, to which copied objects can be
    // pasted as well.
    CanvasTab first, second;
    showTab(first);
    CanvasWidget *w = first.canvas();
    w->addCommentObject();
    w->objects[0].name = QStringLiteral("A");
    // The lambda is called on the spot: it writes the picture and hands its path to addImageFile.
    w->addImageFile([this] {
        const QString png = dir.filePath("b.png");
        solid(QSize(40, 20), Qt::blue).save(png);
        return png;
    }(), false);
    w->objects[1].name = QStringLiteral("B");
    // Both objects are selected and the second is the current one. The check on currentIndex after
    // pasting depends on that.
    w->setSelection({0, 1}, 1);
    first.copySelectedObjects();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // The private format holds 36 bytes, a token and not the objects. The objects stay in the
    // process and are found again through the token.
    QCOMPARE(mime->data("application/x-tarvolentguide-canvas-object-copy").size(), 36);
    QCOMPARE(mime->text(), QStringLiteral("TarvolentGuide Canvas object copy (2 objects)"));
    // The picture offered to other programs has the size of the image object, as the comment has
    // no picture to add.
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(40, 20));

    QVERIFY(first.pasteCanvasObjects());
    QVERIFY(first.pasteCanvasObjects());
    QStringList names;
    for (const CanvasWidget::Object &o : w->objects)
        names.append(o.name);
    // The second paste finds "A Copy" taken and goes on to "A Copy 2".
    QCOMPARE(names, (QStringList{"A", "B", "A Copy", "B Copy", "A Copy 2", "B Copy 2"}));
    // Pasted objects keep the position of the originals; they are not shifted aside.
    QCOMPARE(w->objects[4].x, w->objects[0].x);
    // The current object of the copied pair was its second one, so the second of the last pasted
    // pair, at position 5, is current now.
    QCOMPARE(w->currentIndex, 5);
    QVERIFY(w->undo());
    // One undo takes back one whole paste, from six objects to four.
    QCOMPARE(w->objects.size(), 4);

    QVERIFY(second.pasteCanvasObjects());
    QCOMPARE(second.canvas()->objects.size(), 2);
    // The name is free in the second tab, so no "Copy" is added.
    QCOMPARE(second.canvas()->objects[0].name, QStringLiteral("A"));

    // Duplicate leaves the clipboard and the copy alone.
    w->setSelection({0}, 0);
    first.duplicateSelectedObjects();
    // The undo removed the earlier "A Copy 2", while "A Copy" is still there, so the duplicate
    // gets the free number 2.
    QCOMPARE(w->objects.last().name, QStringLiteral("A Copy 2"));
    QVERIFY(second.pasteCanvasObjects());
    // The copied pair is pasted once more, so the duplicate did not replace it.
    QCOMPARE(second.canvas()->objects.size(), 4);

    // A comment alone carries no picture; text copied elsewhere ends object pastes.
    first.copySelectedObjects();
    // The duplicate made above is selected now, a comment, so this copy offers the token and the
    // text but no picture.
    QVERIFY(QGuiApplication::clipboard()->image().isNull());
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->text(),
             QStringLiteral("TarvolentGuide Canvas object copy (1 object)"));
    QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
    QVERIFY(!first.pasteCanvasObjects());
    const int count = int(w->objects.size());
    // The clipboard holds plain text, which is neither an object copy nor a picture, so nothing is
    // added.
    first.pasteClipboardImage();
    QCOMPARE(int(w->objects.size()), count);
}

void TestCanvasTabTransfer::pictureFromAnotherProcess()
{
    // Another instance's copy: a token that is not ours, with the picture beside it.
    const QString python = systemPython();
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    if (xclip.isEmpty())
        QSKIP("xclip is not installed");
    CanvasTab tab;
    showTab(tab);
    tab.canvas()->addCommentObject();
    // This fills the process's own copy with a comment, which a paste could wrongly bring back. A
    // comment carries no picture, so a picture on the clipboard later must come from the other
    // process.
    tab.copySelectedObjects(); // our own slot holds a different token
    const QString png = dir.filePath("other.png");
    QVERIFY(solid(QSize(24, 12), Qt::yellow).save(png));
    QProcess peer;
    peer.start(xclip, {"-selection", "clipboard", "-t", "image/png", "-i", png});
    QVERIFY(peer.waitForStarted());
    // The change of clipboard owner arrives through the window system's events. This waits with
    // the event loop running until it has reached the process.
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->mimeData()->hasImage(), 20000);
    // The token is gone with the old clipboard contents, so the objects still kept in the process
    // are not pasted.
    QVERIFY(!tab.pasteCanvasObjects());
    tab.pasteClipboardImage();
    QCOMPARE(tab.canvas()->objects.size(), 2);
    QCOMPARE(tab.canvas()->objects.last().image.size(), QSize(24, 12));
    // A pasted picture is written to a file of its own, so the object has a path like any other
    // picture.
    QVERIFY(QFileInfo(tab.canvas()->objects.last().sourcePath).fileName().startsWith("clipboard_canvas_"));
    peer.kill();
    // Waits for the end, so that the QProcess is not destroyed while its program is still running.
    peer.waitForFinished();
    Q_UNUSED(python);
}

void TestCanvasTabTransfer::clipboardTargetsOfCopyAndCopyView()
{
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    if (xclip.isEmpty())
        QSKIP("xclip is not installed");
    // Asks from outside, through xclip, which formats the clipboard offers, and returns one name
    // per entry.
    const auto targets = [&xclip] {
        QProcess p;
        p.start(xclip, {"-selection", "clipboard", "-o", "-t", "TARGETS"});
        // The clipboard is served by this process: keep its event loop running meanwhile.
        QElapsedTimer waited;
        waited.start();
        // Events and waiting take turns in steps of 20 ms, for 20 seconds at most. One long
        // waitForFinished would block both sides: xclip waits for an answer that this process
        // could not give.
        while (p.state() != QProcess::NotRunning && waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            p.waitForFinished(20);
        }
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    CanvasTab tab;
    showTab(tab);
    tab.setGuideSources({guideSource(1, QSize(1920, 1080), "Wall")}, false);
    CanvasWidget *w = tab.canvas();
    w->addGuideImageObjects(tab.offeredGuideSources(), true, true);
    tab.copySelectedObjects();
    const QStringList copy = targets();
    QVERIFY2(copy.contains("application/x-tarvolentguide-canvas-object-copy"), qPrintable(copy.join(' ')));
    QVERIFY(copy.contains("image/png"));
    // The name under which plain text is offered depends on the platform, so either of the two
    // will do.
    QVERIFY(copy.contains("text/plain") || copy.contains("UTF8_STRING"));

    // Takes the first line edit found in the tab, which is the title field. Another line edit
    // placed before it would break this test.
    auto *title = tab.findChild<QLineEdit *>();
    title->setText(QStringLiteral("Hall A/B"));
    tab.copyView();
    const QStringList view = targets();
    // A copied view is offered as a file for file managers and as a picture for image programs.
    for (const char *type : {"text/uri-list", "x-special/gnome-copied-files", "image/png"})
        QVERIFY2(view.contains(type), qPrintable(view.join(' ')));
    // Without the token, pasting a copied view cannot be mistaken for pasting objects.
    QVERIFY(!view.contains("application/x-tarvolentguide-canvas-object-copy"));
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    QCOMPARE(urls.size(), 1);
    const QString file = urls.first().toLocalFile();
    const QImage saved(file);
    QCOMPARE(QFileInfo(file).absolutePath(), clipboardTempDirectory());
    // The view's size depends on the window, so the expected name is built from the size of the
    // saved file. The slash in the title would split the path and becomes an underscore.
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("Hall A_B_%1x%2.png").arg(saved.width()).arg(saved.height()));
}

void TestCanvasTabTransfer::pastingFilesThatAreNoImagesSaysWhy_data()
{
    QTest::addColumn<QStringList>("files"); // names in the test folder
    QTest::addColumn<int>("added");
    QTest::addColumn<QStringList>("reasons"); // %1 is the test folder
    // The message names the file with its full path, and the test folder is filled in for %1 when
    // it is compared.
    QTest::newRow("text file") << QStringList{"notes.txt"} << 0
                               << QStringList{"\"%1/notes.txt\" is not an image file that can be read."};
    QTest::newRow("missing file") << QStringList{"gone.png"} << 0
                                  << QStringList{"\"%1/gone.png\" does not exist."};
    // One line for each file, in the order in which they were copied.
    QTest::newRow("folder and text") << QStringList{"sub", "notes.txt"} << 0
                                     << QStringList{"\"%1/sub\" is a folder, not an image file.",
                                                    "\"%1/notes.txt\" is not an image file that can be read."};
    // One readable picture is enough: it is added, and the text file beside it is passed over
    // without a message.
    QTest::newRow("picture beside text") << QStringList{"notes.txt", "picture.png"} << 1 << QStringList{};
}

void TestCanvasTabTransfer::pastingFilesThatAreNoImagesSaysWhy()
{
    QFETCH(QStringList, files);
    QFETCH(int, added);
    QFETCH(QStringList, reasons);
    // A folder for each row, in which just the files made below exist, so "gone.png" is certain to
    // be missing.
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("sub"));
    QFile text(folder.filePath("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a picture\n") > 0);
    text.close();
    QVERIFY(solid(QSize(8, 8), Qt::red).save(folder.filePath("picture.png")));

    CanvasTab tab;
    showTab(tab);
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &name : files)
        urls << QUrl::fromLocalFile(folder.filePath(name));
    mime->setUrls(urls);
    // The clipboard takes over the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    QVERIFY(!tab.pasteCanvasObjects());
    QString shown;
    // One look for the message box, and no repeated search, because the last row expects none. The
    // timer fires in the box's own event loop if the paste waits there, otherwise in the
    // processEvents call below.
    QTimer::singleShot(0, [&shown] {
        if (auto *box = shownWindow<QMessageBox>()) {
            shown = messageOf(box);
            box->close();
        }
    });
    tab.pasteClipboardImage();
    // Lets the timer fire before `shown` goes out of scope, also when no box came up.
    QCoreApplication::processEvents();
    QCOMPARE(int(tab.canvas()->objects.size()), added);
    const QString folderName = QDir::toNativeSeparators(folder.path());
    // The lines are joined first, because one call of arg replaces every %1 in the text, so a
    // single folder name serves two reasons.
    QCOMPARE(shown, reasons.isEmpty() ? QString() : "Paste failed: " + reasons.join('\n').arg(folderName));
}

void TestCanvasTabTransfer::pastedImageLandsInThePerUserFolder()
{
    CanvasTab tab;
    showTab(tab);
    QGuiApplication::clipboard()->setImage(solid(QSize(16, 8), Qt::green));
    QVERIFY(!tab.pasteCanvasObjects());
    // Taken before the paste. The name is written in UTC, so the local date could differ; just the
    // eight characters of the date are compared.
    const QString before = QDateTime::currentDateTimeUtc().toString("yyyyMMdd_hhmm");
    tab.pasteClipboardImage();
    QCOMPARE(tab.canvas()->objects.size(), 1);
    const QFileInfo file(tab.canvas()->objects[0].sourcePath);
    QCOMPARE(file.absolutePath(), CanvasTab::pastedImagesDirectory());
    QVERIFY(file.absolutePath().startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    QVERIFY2(file.fileName().startsWith("clipboard_canvas_" + before.left(8)), qPrintable(file.fileName()));
    // Date, time, milliseconds and 36 characters of lower-case hex and dashes, which keep apart
    // two pictures pasted at the same moment.
    QVERIFY(QRegularExpression("^clipboard_canvas_\\d{8}_\\d{6}_\\d{3}_[0-9a-f-]{36}\\.png$")
                .match(file.fileName())
                .hasMatch());
    // Reads the file back, so an object whose picture was never written would fail here.
    QCOMPARE(QImage(file.absoluteFilePath()).size(), QSize(16, 8));
}

void TestCanvasTabTransfer::exportNamesAndPixels()
{
    CanvasTab tab;
    showTab(tab);
    CanvasWidget *w = tab.canvas();
    // With neither a title nor a guide there is nothing to build a name from, so the fixed one is
    // used.
    QCOMPARE(tab.defaultPngFileName(), QStringLiteral("canvas_export.png"));
    // A comment alone does not make the page exportable, as the size and pixels of an export come
    // from its guides.
    w->addCommentObject();
    QString warning;
    onNextModal<QMessageBox>([&warning](QMessageBox *box) {
        warning = messageOf(box);
        box->close();
    });
    tab.exportPng(); // no guide: warns before any dialog
    QCOMPARE(warning, QStringLiteral("Export failed: The page holds no guide image, so it has no guide to export."));

    tab.setGuideSources({renderedGuide(1, QSize(1920, 1080), QColor(250, 0, 0), "L"),
                         renderedGuide(2, QSize(1920, 1080), QColor(0, 0, 250), "R")},
                        false);
    w->addGuideImageObjects(tab.offeredGuideSources(), true, true);
    tab.findChild<QLineEdit *>()->setText(QStringLiteral(" Stage: Left "));
    // The title is trimmed and its colon replaced, and the size is that of the two guides side by
    // side: 1920 + 1920 = 3840 by 1080.
    QCOMPARE(tab.defaultPngFileName(), QStringLiteral("Stage_ Left_3840x1080.png"));

    QString error;
    // A suffix in capitals counts as one, so no second ".png" is added. The name without a suffix
    // below gets it.
    QVERIFY(tab.exportPngToFile(dir.filePath("plan.PNG"), &error));
    QVERIFY(QFileInfo::exists(dir.filePath("plan.PNG")));
    QVERIFY(!QFileInfo::exists(dir.filePath("plan.PNG.png")));
    QVERIFY(tab.exportPngToFile(dir.filePath("plan"), &error));
    QVERIFY(QFileInfo::exists(dir.filePath("plan.png")));
    // Writing to a given path also remembers its folder, without a dialog having been open.
    QCOMPARE(canvasExportDirectory(), dir.path());

    // Another reader finds the guides' pixels at native size on black.
    const QString python = systemPython();
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    QProcess p;
    // Reads the size and one pixel 10 from each side at half height, so the left one falls in the
    // red guide and the right one in the blue.
    p.start(python, {"-c", "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGB')\n"
                           "print(im.size[0], im.size[1], im.getpixel((10,540)), im.getpixel((3830,540)))",
                     dir.filePath("plan.png")});
    QVERIFY(p.waitForFinished(60000));
    // A missing imaging module skips the check. Any other failure of the script leaves the output
    // empty and fails the comparison below.
    if (p.exitCode() != 0 && QString::fromUtf8(p.readAllStandardError()).contains("No module named"))
        QSKIP("python3-pil is not installed");
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
             QStringLiteral("3840 1080 (250, 0, 0) (0, 0, 250)"));
}

void TestCanvasTabTransfer::exportHasCurveMasksWhereverDrawn_data()
{
    // The curve's centre in canvas units; a new mask's frame spans -0.96..0.96 by -0.64..0.64.
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<bool>("closed");
    // The curve reaches 0.5 to each side and 0.4 up and down, so here it spans -0.9 to 0.1 by -0.4
    // to 0.4, all within the frame.
    QTest::newRow("inside the mask's frame") << QPointF(-0.4, 0.0) << true;
    // Here it spans 2.5 to 3.5, while the frame ends at 0.96. An export that clipped the mask to
    // its frame would lose it.
    QTest::newRow("over the wide guide, far from the frame") << QPointF(3.0, 0.0) << true;
    // The board fills no open curve; neither does the export.
    QTest::newRow("left open") << QPointF(-0.4, 0.0) << false;
}

void TestCanvasTabTransfer::exportHasCurveMasksWhereverDrawn()
{
    // A 1920 x 1200 and a 6000 x 1200 guide side by side, fitted (F), a curve mask of four
    // points clicked on the board and closed: the exported PNG holds it as the board shows it.
    QFETCH(QPointF, centre);
    QFETCH(bool, closed);
    CanvasTab tab;
    showTab(tab);
    CanvasWidget *w = tab.canvas();
    tab.setGuideSources({renderedGuide(1, QSize(1920, 1200), QColor(0, 0, 250), "L"),
                         renderedGuide(2, QSize(6000, 1200), QColor(0, 200, 0), "R")},
                        false);
    w->addGuideImageObjects(tab.offeredGuideSources(), true, true);
    // Brings both guides into view, so that each corner lies on the visible canvas and can be
    // clicked.
    w->zoomToFit();
    w->addCurveMaskObject();
    // The fifth point repeats the first: clicking the first point again closes the curve. Leaving
    // that click out gives the open case.
    const QList<QPointF> corners{{-0.5, -0.4}, {0.5, -0.4}, {0.5, 0.4}, {-0.5, 0.4}, {-0.5, -0.4}};
    // Clicks land on whole widget pixels, so the corners can be slightly off. The pixels checked
    // further down keep a distance from the edges for that reason.
    for (const QPointF &corner : corners.first(closed ? 5 : 4))
        QTest::mouseClick(w, Qt::LeftButton, {}, w->canvasToWidget(centre + corner).toPoint());
    QCOMPARE(w->objects.last().curveClosed, closed);
    // The closing click adds no fifth point.
    QCOMPARE(w->objects.last().curvePoints.size(), 4);

    QString error;
    const QString path = dir.filePath(QStringLiteral("mask.png"));
    QVERIFY2(tab.exportPngToFile(path, &error), qPrintable(error));
    const QImage png(path);
    // 1920 + 6000 pixels wide, at the guides' native size.
    QCOMPARE(png.size(), QSize(7920, 1200));
    const QRectF bounds = w->contentBounds(false);
    // Turns canvas units into picture pixels at 1000 to a unit. Canvas y grows upwards and picture
    // rows downwards, so y is subtracted from bottom(), the larger y of the rectangle. If y runs
    // from -0.6 to 0.6, then y 0 is row 600.
    const auto pixel = [&](const QPointF &p) {
        return png.pixelColor(QPoint(int((p.x() - bounds.left()) * 1000), int((bounds.bottom() - p.y()) * 1000)));
    };
    // A closed curve is filled black. For an open one the inside must look like the guide beside
    // it, so the colour is taken from a point outside the curve.
    const QColor inside = closed ? QColor(0, 0, 0) : pixel(centre + QPointF(0.6, 0.0));
    QCOMPARE(pixel(centre), inside);
    // Close to the corner at (0.5, 0.4), which shows that the fill reaches into the corners and
    // not just the middle.
    QCOMPARE(pixel(centre + QPointF(0.45, 0.35)), inside);
    // Just outside the curve, to the side and below, where the guide has to show through
    // unchanged.
    QCOMPARE(pixel(centre + QPointF(0.6, 0.0)), QColor(0, 200, 0));
    QCOMPARE(pixel(centre + QPointF(0.0, -0.5)), QColor(0, 200, 0));
}

void TestCanvasTabTransfer::exportSelectedGuide()
{
    CanvasTab tab;
    showTab(tab);
    CanvasWidget *w = tab.canvas();
    // The current object is a comment, so there is no guide to export and a warning comes instead
    // of a file dialog.
    w->addCommentObject();
    QString warning;
    onNextModal<QMessageBox>([&warning](QMessageBox *box) {
        warning = messageOf(box);
        box->close();
    });
    tab.exportSelectedGuidePng();
    QCOMPARE(warning, QStringLiteral("Export failed: Selected guide image is not available."));

    tab.setGuideSources({renderedGuide(1, QSize(1920, 1200), QColor(0, 200, 0), "Name")}, false);
    w->addGuideImageObjects(tab.offeredGuideSources(), true, true);
    // The fields are set directly on the object. The reference holds as long as no object is added
    // or removed.
    CanvasWidget::Object &guide = w->objects.last();
    // Cropping half the width leaves 960 of 1920 pixels, at the full height of 1200. The scales
    // then give 960 x 0.5 = 480 and 1200 x 0.5 = 600. The minus sign mirrors the picture and does
    // not count towards the size.
    guide.cropRight = 0.5;
    guide.scaleX = -0.5;
    guide.scaleY = 0.5;
    QString proposed;
    answerFileDialog(dir.filePath("selected.png"), &proposed);
    tab.exportSelectedGuidePng();
    // The name gives the cropped size first and the scaled size after it.
    QCOMPARE(proposed, QStringLiteral("Name(960x1200)_resized(480x600).png"));
    QCOMPARE(QImage(dir.filePath("selected.png")).size(), QSize(480, 600));
    QCOMPARE(QImage(dir.filePath("selected.png")).pixelColor(100, 100), QColor(0, 200, 0));
    QCOMPARE(canvasExportDirectory(), dir.path());
}

void TestCanvasTabTransfer::exportFailuresLeaveNoFile()
{
    CanvasTab tab;
    showTab(tab);
    QString error;
    // The page is empty here, so the export fails before it gets to a file.
    QVERIFY(!tab.exportPngToFile(dir.filePath("empty.png"), &error));
    QCOMPARE(error, QStringLiteral("The page holds no guide image, so it has no guide to export."));
    tab.setGuideSources({renderedGuide(1, QSize(64, 32), Qt::white, "G")}, false);
    tab.canvas()->addGuideImageObjects(tab.offeredGuideSources(), true, true);
    // A folder that cannot take files: its parent is a plain file.
    const QString blocker = dir.filePath("blocker");
    // Makes an empty plain file, so that a path below it cannot be created, whatever rights the
    // user running the test has.
    QFile(blocker).open(QIODevice::WriteOnly);
    QVERIFY(!tab.exportPngToFile(blocker + "/out.png", &error));
    QCOMPARE(error, QStringLiteral("PNG file could not be saved."));
    QVERIFY(!QFileInfo::exists(blocker + "/out.png"));
    // Neither of the failed exports may become the folder where the next dialog starts.
    QVERIFY(canvasExportDirectory().isEmpty());
    QVERIFY(QDir(dir.path()).entryList({"*.png"}, QDir::Files).filter("empty").isEmpty());
}

namespace {

// Guides that take a while to render, as full-size guides do, beside the other kinds.
void fillSlowCanvas(CanvasTab &tab, int guides, int renderMs)
{
    QList<CanvasGuideSource> sources;
    for (int i = 0; i < guides; ++i) {
        CanvasGuideSource s = renderedGuide(i + 1, QSize(320, 180), QColor::fromHsv(i * 40 % 360, 255, 230), "G");
        // The original callback is copied out before the field is overwritten, so the slowed one
        // has something to call.
        const auto render = s.renderFullImage;
        s.renderFullImage = [render, renderMs] {
            // Blocks whichever thread renders. Six guides at 20 ms add up to 120 ms, forty at 50
            // ms to two seconds.
            QThread::msleep(renderMs);
            return render();
        };
        sources.append(s);
    }
    tab.setGuideSources(sources, false);
    tab.canvas()->addGuideImageObjects(tab.offeredGuideSources(), true, true);
    tab.canvas()->addCommentObject();
    tab.canvas()->addTextBoxObject();
    tab.canvas()->addMaskObject(true);
}

} // namespace

void TestCanvasTabTransfer::exportPngKeepsTheWindowAnswering()
{
    CanvasTab tab;
    showTab(tab);
    fillSlowCanvas(tab, 6, 20);
    // The reference comes from the rendering that runs in one go, before the export is started.
    // Both sides are brought to the same format, as reading a PNG may choose another one.
    const QImage expected = tab.canvas()->renderExportImage().convertToFormat(QImage::Format_ARGB32);
    const QString path = dir.filePath("answering.png");

    // Turns of the event loop after the file dialog closed and before the file is there.
    int turns = 0;
    bool progressSeen = false;
    QTimer ticker;
    // A timer with interval 0 fires once the pending events are handled, so its ticks count the
    // times the event loop got its turn.
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] {
        // Ticks that come while the file dialog is up, or once the file exists, say nothing about
        // the export's work and are left out.
        if (shownWindow<QFileDialog>() || QFileInfo::exists(path))
            return;
        ++turns;
        progressSeen = progressSeen || tab.findChild<QProgressDialog *>("canvasPngExportProgress");
    });
    ticker.start();
    answerFileDialog(path, nullptr);
    tab.exportPng();
    // exportPng returns while the export is still running. The running export turning null marks
    // its end.
    QTRY_VERIFY_WITH_TIMEOUT(!tab.runningPngExport(), 30000);
    ticker.stop();
    QVERIFY(QFileInfo::exists(path));
    // There are six guides, so more than six turns means that control came back to the event loop
    // more often than once per guide.
    QVERIFY2(turns > 6, qPrintable(QString::number(turns)));
    QVERIFY(progressSeen);
    QCOMPARE(canvasExportDirectory(), dir.path());
    // The same picture as the export that runs in one go.
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_ARGB32), expected);
}

void TestCanvasTabTransfer::exportPngCancelLeavesNoFile()
{
    // A folder of its own, because the check after the cancel wants it to be completely empty.
    QTemporaryDir folder;
    CanvasTab tab;
    showTab(tab);
    // Forty guides at 50 ms take about two seconds to render, which leaves time for the progress
    // dialog to appear and be clicked.
    fillSlowCanvas(tab, 40, 50);
    const QString path = folder.filePath("cancelled.png");
    answerFileDialog(path, nullptr);
    tab.exportPng();
    QVERIFY(tab.runningPngExport());
    // The dialog goes away with the export. A QPointer turns null then, where a plain pointer
    // would be left dangling.
    QPointer<QProgressDialog> progress = tab.runningPngExport()->progressDialog();
    QTRY_VERIFY_WITH_TIMEOUT(progress && progress->isVisible(), 30000);
    // Takes the first push button in the progress dialog, its cancel button.
    auto *cancel = progress->findChild<QPushButton *>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.runningPngExport(), 30000);
    QVERIFY(!QFileInfo::exists(path));
    // Hidden files are listed too, so a partly written or temporary file left behind would be
    // found.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Cancelling is the user's own choice and brings up no failure message.
    QVERIFY(!shownWindow<QMessageBox>());

    // A new export after the cancelled one runs to its end.
    answerFileDialog(path, nullptr);
    // The same path is used again, so this also shows that the cancelled export left nothing that
    // blocks it.
    tab.exportPng();
    QTRY_VERIFY_WITH_TIMEOUT(!tab.runningPngExport(), 60000);
    QVERIFY(QFileInfo::exists(path));
}

void TestCanvasTabTransfer::exportFoldersFallBack()
{
    QTemporaryDir composite;
    // Just the composite folders are stored at first, and the canvas takes them as long as it has
    // none of its own.
    QSettings().setValue("paths/compositeExportDirectory", composite.path());
    QSettings().setValue("paths/compositeImageDirectory", composite.path());
    QCOMPARE(canvasExportDirectory(), composite.path());
    QCOMPARE(canvasImageDirectory(), composite.path());
    QSettings().setValue("paths/canvasExportDirectory", dir.filePath("deleted-meanwhile"));
    // A canvas folder that is stored but gone gives an empty result. The composite folder steps in
    // for a missing entry, not for a missing folder.
    QCOMPARE(canvasExportDirectory(), QString());

    // With the entry removed, the dialog below is expected to start in the composite folder again.
    QSettings().remove("paths/canvasExportDirectory");
    CanvasTab tab;
    showTab(tab);
    tab.setGuideSources({renderedGuide(1, QSize(64, 32), Qt::white, "G")}, false);
    tab.canvas()->addGuideImageObjects(tab.offeredGuideSources(), true, true);
    QString proposedFolder;
    QString proposedName;
    QString acceptText;
    bool saving = false;
    onNextModal<QFileDialog>([&](QFileDialog *dialog) {
        proposedFolder = dialog->directory().absolutePath();
        saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        // Looks up a child that Qt's own file dialog has. If it is not found, the name stays empty
        // and the comparison below fails.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            proposedName = name->text();
        if (auto *buttons = dialog->findChild<QDialogButtonBox *>())
            acceptText = buttons->button(QDialogButtonBox::Save) ? buttons->button(QDialogButtonBox::Save)->text()
                                                                 : QString();
        chooseInFileDialog(dialog, dir.filePath("fallback.png"));
    });
    tab.exportPng();
    QTRY_VERIFY(!tab.runningPngExport());
    QCOMPARE(proposedFolder, composite.path());
    // A save dialog that proposes the canvas's name, as the guide's export does.
    QVERIFY(saving);
    QCOMPARE(proposedName, tab.defaultPngFileName());
    QCOMPARE(acceptText, QStringLiteral("&Save"));
    // The export stores its folder under the canvas's own key and leaves the composite one as it
    // was.
    QCOMPARE(QSettings().value("paths/canvasExportDirectory").toString(), dir.path());
    QCOMPARE(QSettings().value("paths/compositeExportDirectory").toString(), composite.path());
    // An empty folder is not stored. Otherwise the entry would exist and hide the composite
    // folder.
    rememberCanvasImageDirectory(QString());
    QVERIFY(!QSettings().contains("paths/canvasImageDirectory"));
}

// Both export dialogs start in the folder used last when it is here, else the project's
// folder, else Pictures, else home.
void TestCanvasTabTransfer::exportDialogsStartInAFolderThatIsHere_data()
{
    // "gone" stands for a folder that is remembered but does not exist, and an empty text for none
    // remembered. The last column names a folder of the fixture.
    QTest::addColumn<QString>("remembered");  // "here", "gone", ""
    QTest::addColumn<bool>("project");
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the folder used last") << "here" << true << true << "last";
    // The remembered folder is gone and the project's folder comes next, although Pictures is
    // there as well.
    QTest::newRow("the folder used last is gone, a project is open") << "gone" << true << true << "project";
    QTest::newRow("nothing but Pictures") << "" << false << true << "Pictures";
    QTest::newRow("nothing but home") << "gone" << false << false << "home";
}

void TestCanvasTabTransfer::exportDialogsStartInAFolderThatIsHere()
{
    QFETCH(QString, remembered);
    QFETCH(bool, project);
    QFETCH(bool, pictures);
    QFETCH(QString, expected);
    ExportFoldersFixture folders(pictures);
    QVERIFY(folders.ready);
    // The path "usb/exports" is stored but not created here, as when a drive has been taken out.
    if (remembered == QLatin1String("here"))
        rememberCanvasExportDirectory(folders.folder("last"));
    else if (remembered == QLatin1String("gone"))
        rememberCanvasExportDirectory(folders.root.filePath(QStringLiteral("usb/exports")));

    CanvasTab tab;
    showTab(tab);
    // An empty text from the callback means that no project is open. The callback refers to local
    // variables declared before the tab, so they outlive it.
    tab.setProjectFolderCallback([&] { return project ? folders.folder("project") : QString(); });
    tab.setGuideSources({renderedGuide(1, QSize(64, 32), Qt::white, "G")}, false);
    tab.canvas()->addGuideImageObjects(tab.offeredGuideSources(), true, true);
    QStringList started;
    // Rejecting the dialog exports nothing, so no new folder is remembered and the second dialog
    // starts under the same conditions as the first.
    const auto cancelled = [&started](QFileDialog *dialog) {
        started << dialog->directory().absolutePath();
        dialog->reject();
    };
    onNextModal<QFileDialog>(cancelled);
    tab.exportPng();
    // A handler serves one window, so the second dialog needs its own.
    onNextModal<QFileDialog>(cancelled);
    tab.exportSelectedGuidePng();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The expected list holds the folder twice, so both dialogs must have opened, and both in the
    // same place.
    QCOMPARE(started, QStringList(2, folders.folder(expected)));
}

// As in the settings test, the moc include below belongs to the class declared in this file, and
// the macro calls initMain before the application is created.
QTEST_MAIN(TestCanvasTabTransfer)
#include "tst_canvastab_transfer.moc"
