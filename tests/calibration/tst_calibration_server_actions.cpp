// The calibration window's media-server buttons against a peer of the test's own on
// 127.0.0.1: Update Matrix uploads both files in one server_upload and then announces them
// with matrix_update from the connection's own address, in a private folder of its own that
// is gone afterwards; failures stop before matrix_update and end in the warning box; Send
// UV LUT Enabled / Disabled send their uvlut lines.
#include "calibration/CalibrationServerActions.h"
#include "calibration/ProjectorCalibrationWindow.h"
#include "tests/calibration/calibration_scene.h"
#include "tests/calibration/calibration_window_fixture.h"
#include "tests/dialog_answers.h"
#include "tests/tarvolent_peer.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <optional>

namespace {

using Peer = TarvolentPeer;

// The byte counts of these two texts go into the upload header the tests expect, and the data must
// carry them unchanged, so the checks take the sizes from the constants instead of writing numbers
// out. The leading 2.0 also differs from the 1.0 that the window's own export is checked for in
// windowUpdateMatrixButton.
const QByteArray kMatrixText = "Projection_Matrix 2.0 0.0 0.0 0.0 0.0 3.2 0.0 0.0 0.0 0.0 -1.020202 -1.0 0.0 0.0 "
                               "-0.2020202 0.0\nModel_Matrix 1.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 "
                               "0.0 0.0 1.0\n";
const QByteArray kObjText = "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n";

// Starts from the dialog's own configuration and replaces the three ports, so the waits and
// budgets stay as the calibration window uses them. Tests that need other times change those
// fields on the returned copy.
TarvolentLinkConfig linkTo(const Peer &peer)
{
    TarvolentLinkConfig link = TarvolentLinkConfig::calibrationDialog();
    link.commandPort = peer.commandPort();
    link.servicePort = peer.servicePort();
    link.dataPort = peer.dataPort();
    return link;
}

// True only when the file opened and took the whole content: write() gives -1 on an error, which
// never equals a size. An existing file is truncated, and the QFile closes it on return, so the
// content can be read by path right after the call.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// The matrix export as the window runs it for an update: both files into the given folder.
// Remembers the folder and its permissions for the test.
struct RecordingExport {
    // Outlives the run on purpose: the test looks the path up again after updateMatrix has
    // returned, to see that the folder is gone.
    QString folder;
    QFileDevice::Permissions permissions;
    int calls = 0;
    QString warning; // handed back as the export's warning
    // The signature is the one updateMatrix expects of an export. Tests hand the object over
    // through std::ref, because a copy would do the recording and leave the test's own calls and
    // folder untouched.
    bool operator()(const QString &into, QList<QString> *files, QString *exportWarning)
    {
        *exportWarning = warning;
        // Counted before any file is written, so an export that fails halfway still shows as a
        // call, and a count of 0 proves that the export was never reached.
        ++calls;
        folder = into;
        // Read while the folder still exists. After the run there is nothing left to ask for its
        // permissions.
        permissions = QFileInfo(into).permissions();
        const QString matrix = QDir(into).filePath(QStringLiteral("matrix.txt"));
        const QString obj = QDir(into).filePath(QStringLiteral("matrix_normalized.obj"));
        if (!writeFile(matrix, kMatrixText) || !writeFile(obj, kObjText))
            return false;
        *files = {QFileInfo(matrix).absoluteFilePath(), QFileInfo(obj).absoluteFilePath()};
        return true;
    }
};

// A projector whose media-server endpoint the calibration window sends to.
int endpointProjector(CalibrationScene &scene, const QString &server, const QString &player, int warp)
{
    const int index = scene.addTestProjector(0, 0, 3, 0, 0, 0, 1.0f, 0, 0);
    // The port 17779 stored here is not where the test's traffic goes: the ports come from linkTo,
    // which points at the peer.
    scene.object(index).viewMeshSettings = {server, 17779, player, warp};
    scene.object(index).hasViewMeshSettings = true;
    return index;
}

// One scripted exchange in which the peer takes an upload, sends the reply and then ends as told.
// An empty reply with CloseSilently or HoldOpen gives a service that never confirms the files.
Peer::Step upload(const QByteArray &reply, Peer::Ending ending = Peer::Ending::CloseAfterReply)
{
    Peer::Step step;
    step.upload = true;
    step.reply = reply;
    step.ending = ending;
    return step;
}

// A default step takes a single command line and no file data. It also stands as a trap: placed
// where no traffic may come, its connected flag must stay false.
Peer::Step commandLine()
{
    return Peer::Step{};
}

// A click as the window system hands it over: queued, and handled only by an event loop
// that takes user input.
void queueWindowSystemClick(QWidget *widget)
{
    QWidget *top = widget->window();
    // The window system knows windows and not widgets, so the centre of the button is mapped to
    // its top-level window first and then to the screen.
    const QPointF local = widget->mapTo(top, QPointF(widget->rect().center()));
    const QPointF global = top->mapToGlobal(local);
    QWindow *handle = top->windowHandle();
    using Interface = QWindowSystemInterface;
    Interface::handleMouseEvent<Interface::AsynchronousDelivery>(handle, local, global, Qt::LeftButton,
                                                                 Qt::LeftButton, QEvent::MouseButtonPress);
    // The release reports no button held any more, while the press above reports the left one.
    // Both are needed, as a push button emits clicked on the release.
    Interface::handleMouseEvent<Interface::AsynchronousDelivery>(handle, local, global, Qt::NoButton, Qt::LeftButton,
                                                                 QEvent::MouseButtonRelease);
}

// Once the progress dialog shows, its Cancel button is clicked through the window system.
void cancelProgressWhenShown(bool *clicked)
{
    whenShown<QProgressDialog>([clicked](QProgressDialog *progress) {
        // Past the first steps, into a wait on the peer.
        QTimer::singleShot(300, progress, [progress, clicked] {
            // The search is by type, as the Cancel button of a QProgressDialog is its one push
            // button unless others are added.
            if (auto *cancel = progress->findChild<QPushButton *>()) {
                queueWindowSystemClick(cancel);
                *clicked = true;
            }
        });
    });
}

} // namespace

class CalibrationServerActionsTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it creates the application object, which is the last moment for
    // settings that an application reads while it is being constructed.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void updateMatrixUploadsThenAnnounces();
    void updateMatrixReachesAServerStartingLate();
    void eachRunHasAFolderOfItsOwn();
    void failedUploadSendsNoMatrixUpdate();
    void updateMatrixChecksTheAddressFirst();
    void refusalsBeforeAnyTraffic_data();
    void refusalsBeforeAnyTraffic();
    void failedExportEndsInTheWarningBox_data();
    void failedExportEndsInTheWarningBox();
    void unwritableTemporaryLocationSendsNothing();
    void uvLutLines_data();
    void uvLutLines();
    void uvLutWithNobodyListening();
    void windowUvLutButtons();
    void windowUpdateMatrixButton_data();
    void windowUpdateMatrixButton();
    void cancelWhileWaitingOnThePeer_data();
    void cancelWhileWaitingOnThePeer();
    void senderAddress();

private:
    // The temporary location of this test alone, so that what is left behind shows.
    QTemporaryDir m_temporary;
};

// Runs once before the test functions. Without it, the checks that the temporary location is empty
// would see the files of other programs.
void CalibrationServerActionsTest::initTestCase()
{
    QVERIFY(m_temporary.isValid());
    qputenv("TMPDIR", m_temporary.path().toUtf8());
    // Proves that the change took hold: on Unix Qt reads TMPDIR when it is asked for the temporary
    // location. Both sides go through QFileInfo so that the spelling of the path makes no
    // difference.
    QCOMPARE(QFileInfo(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).absoluteFilePath(),
             QFileInfo(m_temporary.path()).absoluteFilePath());
}

void CalibrationServerActionsTest::updateMatrixUploadsThenAnnounces()
{
    Peer peer({upload("{\"action\":\"allfinish\"}"), commandLine()});
    CalibrationScene scene;
    // The endpoint is awkward on purpose. The blanks around the server address must be trimmed
    // before it is parsed and shown, and warp 12 must be limited to 8, which the matrix_update
    // line and the closing box below both show.
    const int projector = endpointProjector(scene, QStringLiteral(" 127.0.0.1 "), QStringLiteral("10.1.2.3"), 12);
    QWidget window;
    QLabel status;
    CalibrationServerContext context{&scene, projector, &status, linkTo(peer)};
    RecordingExport exporter;
    int commits = 0;
    // Has to exist before the call: updateMatrix ends in a message box, and the recorder notes its
    // title and text for the checks afterwards.
    MessageBoxRecorder boxes;

    QVERIFY(updateMatrix(&window, context, [&] { ++commits; }, std::ref(exporter)));

    QCOMPARE(commits, 1);
    QCOMPARE(exporter.calls, 1);
    const QList<Peer::Exchange> seen = peer.exchanges();
    QCOMPARE(seen.size(), 2);
    // The peer lists its exchanges in the order of the script, so finding the upload at 0 and
    // matrix_update at 1 also proves the order in which they were sent.
    QCOMPARE(seen[0].command, QByteArray("{\"command\":\"server_upload\",\"savepath\":\"matrix\"}\n"));
    // Both files in one header, by name only: the peer never learns the private folder.
    const QByteArray header = "{\"files\":[\"matrix.txt\",\"matrix_normalized.obj\"],\"size\":[\"" +
                              QByteArray::number(kMatrixText.size()) + "\",\"" + QByteArray::number(kObjText.size()) +
                              "\"]}";
    // An exact comparison of everything on the data connection: the framed header, then the two
    // contents back to back without a separator. The receiver can split them only by the sizes in
    // the header, so one extra byte would already be an error.
    QCOMPARE(seen[0].data, framedUploadHeader(header) + kMatrixText + kObjText);
    QVERIFY(!seen[0].data.contains(exporter.folder.toUtf8()));
    // The sending address is the command connection's own local address.
    QCOMPARE(seen[1].command, QByteArray("{\"command\":\"matrix_update\",\"target_ip\":\"10.1.2.3\","
                                         "\"tarvolentguide_ip\":\"127.0.0.1\",\"warpeditor_index\":8}\n"));

    QCOMPARE(status.text(), QStringLiteral("Uploaded 2 Matrix files to 127.0.0.1:%1, then sent matrix_update.")
                                .arg(peer.dataPort()));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Update Matrix"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Uploaded matrix.txt and matrix_normalized.obj to 127.0.0.1/matrix.\n\n"
                                                 "Sent matrix_update to Tarvolent Server for 10.1.2.3 (Warp 8)."));
    // A folder of this run in the temporary location, for the owner only, and gone now.
    QVERIFY(!exporter.folder.isEmpty());
    // absolutePath() is the parent of the run's folder, so the folder must lie directly in the
    // temporary location and not in a subfolder shared between runs.
    QCOMPARE(QFileInfo(exporter.folder).absolutePath(),
             QFileInfo(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).absoluteFilePath());
    // Qt reports the rights of the current user beside those of the owner, so the user bits are
    // masked out. Group and other bits stay in the comparison, and a single one of them fails it.
    QCOMPARE(exporter.permissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!QFileInfo::exists(exporter.folder));
    // Stronger than the check above: nothing else may be left beside the removed folder either.
    QVERIFY(QDir(m_temporary.path()).isEmpty());
    // The progress dialog has closed.
    QVERIFY(!shownWindow<QProgressDialog>());
}

// The media server still starting when Update Matrix is pressed: its ports refuse for 2 s, and
// the upload and matrix_update go through once it listens.
void CalibrationServerActionsTest::updateMatrixReachesAServerStartingLate()
{
    // The last argument is the delay of 2000 ms before the peer listens. Its ports must be known
    // earlier than that, since linkTo asks for them while connections are still refused.
    Peer peer({upload("{\"action\":\"allfinish\"}"), commandLine()}, 15000, 2000);
    CalibrationScene scene;
    const int projector = endpointProjector(scene, QStringLiteral("127.0.0.1"), QStringLiteral("10.1.2.3"), 1);
    QWidget window;
    QLabel status;
    RecordingExport exporter;
    MessageBoxRecorder boxes;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(updateMatrix(&window, {&scene, projector, &status, linkTo(peer)}, {}, std::ref(exporter)));
    // The clock starts a little after the peer has begun its 2000 ms, so 50 ms are allowed for the
    // setup in between. A shorter run would mean that the upload got through before the peer was
    // due to listen.
    QVERIFY2(clock.elapsed() >= 1950, qPrintable(QString::number(clock.elapsed())));
    const QList<Peer::Exchange> seen = peer.exchanges();
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].data.endsWith(kMatrixText + kObjText));
    QVERIFY(seen[1].command.startsWith("{\"command\":\"matrix_update\""));
    QCOMPARE(status.text(), QStringLiteral("Uploaded 2 Matrix files to 127.0.0.1:%1, then sent matrix_update.")
                                .arg(peer.dataPort()));
}

// Two runs one after the other, each with its own peer and export, show that the folder name is
// not reused and that the second run finds nothing of the first.
void CalibrationServerActionsTest::eachRunHasAFolderOfItsOwn()
{
    // A file planted under the old fixed name changes nothing of what is uploaded.
    const QString fixed = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                              .filePath(QStringLiteral("TarvolentGuide/matrix_update"));
    QVERIFY(QDir().mkpath(fixed));
    QVERIFY(writeFile(QDir(fixed).filePath(QStringLiteral("matrix.txt")), "planted"));

    QStringList folders;
    for (int run = 0; run < 2; ++run) {
        // The reply is "finish" here and "allfinish" in the other tests; both have to count as the
        // confirmation without which matrix_update is held back.
        Peer peer({upload("{\"action\":\"finish\"}"), commandLine()});
        QLabel status;
        // Null scene and index -1 go together: there is no projector to ask, so target and warp
        // must come from the default endpoint.
        CalibrationServerContext context{nullptr, -1, &status, linkTo(peer)};
        RecordingExport exporter;
        MessageBoxRecorder boxes;
        QVERIFY(updateMatrix(nullptr, context, {}, std::ref(exporter)));
        const QList<Peer::Exchange> seen = peer.exchanges();
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0].data.contains(kMatrixText));
        QVERIFY(!seen[0].data.contains("planted"));
        // Without a scene the default endpoint answers for the window.
        QVERIFY(seen[1].command.contains("\"target_ip\":\"127.0.0.1\""));
        QVERIFY(seen[1].command.contains("\"warpeditor_index\":1}"));
        folders << exporter.folder;
        QVERIFY(!QFileInfo::exists(exporter.folder));
    }
    QVERIFY(folders[0] != folders[1]);
    QVERIFY(!folders.contains(fixed));
    // The planted folder must still be there, and alone: a run clears away its own folder and
    // nothing beside it.
    QCOMPARE(QDir(m_temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("TarvolentGuide")});
    // Removes the parent, TarvolentGuide, and not just the matrix_update folder in it. Later tests
    // require the shared temporary location to be empty and would fail on the leftover.
    QVERIFY(QDir(QFileInfo(fixed).absolutePath()).removeRecursively());
}

void CalibrationServerActionsTest::failedUploadSendsNoMatrixUpdate()
{
    // The service takes the files and closes without a word; a matrix_update would come next.
    Peer peer({upload(QByteArray(), Peer::Ending::CloseSilently), commandLine()}, 2000);
    QLabel status;
    CalibrationServerContext context{nullptr, -1, &status, linkTo(peer)};
    RecordingExport exporter;
    MessageBoxRecorder boxes;

    QVERIFY(!updateMatrix(nullptr, context, {}, std::ref(exporter)));

    const QList<Peer::Exchange> seen = peer.exchanges();
    // There is an entry for each scripted step, reached or not. That is why the size is 2 here
    // although the second entry must show no connection.
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].dataConnected);
    QVERIFY(!seen[1].connected);
    const QString text = QStringLiteral("Matrix file upload failed. matrix_update was not sent.\n\n"
                                        "Matrix files were transferred, but the server did not confirm upload completion.");
    QCOMPARE(status.text(), text);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Update Matrix failed"));
    QCOMPARE(boxes.boxes[0].text, text);
    QVERIFY(!QFileInfo::exists(exporter.folder));
}

// A host name as the server is refused before the export and before its question about the
// target: the user is not asked about files that could not be sent anyway.
void CalibrationServerActionsTest::updateMatrixChecksTheAddressFirst()
{
    Peer peer({commandLine()}, 600);
    CalibrationScene scene;
    const int projector = endpointProjector(scene, QStringLiteral("media.local"), QStringLiteral("10.0.0.2"), 2);
    QLabel status;
    CalibrationServerContext context{&scene, projector, &status, linkTo(peer)};
    RecordingExport exporter;
    exporter.warning = QStringLiteral("The calibration target is not planar: the centred Tarvolent matrix holds only "
                                      "one plane of it.");
    int commits = 0;
    MessageBoxAnswerer yes(QMessageBox::Yes);

    QVERIFY(!updateMatrix(nullptr, context, [&] { ++commits; }, std::ref(exporter)));

    // The settings are committed before the address is checked, so what the user has typed is kept
    // even when the update is refused.
    QCOMPARE(commits, 1);
    QCOMPARE(exporter.calls, 0);
    QCOMPARE(yes.boxes.size(), 1);
    QCOMPARE(yes.boxes[0].title, QStringLiteral("Update Matrix failed"));
    QCOMPARE(yes.boxes[0].text, QStringLiteral("Tarvolent Server IP is invalid: media.local"));
    QCOMPARE(status.text(), QStringLiteral("Tarvolent Server IP is invalid: media.local"));
    QVERIFY(!peer.exchanges().value(0).connected);
    QVERIFY(QDir(m_temporary.path()).isEmpty());
}

// Each row breaks one condition: the host name comes with the right two files, and the wrong file
// counts come with a valid address. So the expected text can be traced to a single cause.
void CalibrationServerActionsTest::refusalsBeforeAnyTraffic_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<QString>("text");
    QTest::newRow("host name") << QStringLiteral("media.local") << 2
                               << QStringLiteral("Tarvolent Server IP is invalid: media.local");
    QTest::newRow("one file") << QStringLiteral("127.0.0.1") << 1
                              << QStringLiteral("Matrix file upload failed. matrix_update was not sent.\n\n"
                                                "Matrix update requires exactly two files.");
    QTest::newRow("three files") << QStringLiteral("127.0.0.1") << 3
                                 << QStringLiteral("Matrix file upload failed. matrix_update was not sent.\n\n"
                                                   "Matrix update requires exactly two files.");
}

void CalibrationServerActionsTest::refusalsBeforeAnyTraffic()
{
    QFETCH(QString, server);
    QFETCH(int, fileCount);
    QFETCH(QString, text);
    Peer peer({commandLine()}, 600);
    CalibrationScene scene;
    const int projector = endpointProjector(scene, server, QStringLiteral("10.0.0.2"), 2);
    QTemporaryDir dir;
    QList<QString> files;
    for (int i = 0; i < fileCount; ++i) {
        files << dir.filePath(QStringLiteral("f%1.txt").arg(i));
        // The files really exist with one byte each, so a refusal can come from their number and
        // not from a file that cannot be read.
        QVERIFY(writeFile(files.last(), "x"));
    }
    QLabel status;
    QProgressDialog progress;
    QString message;
    CalibrationServerContext context{&scene, projector, &status, linkTo(peer)};
    // Called directly and not through updateMatrix, whose export in these tests hands over two
    // files when it succeeds; only so can one or three files reach the check. The reason must
    // arrive both in the message for the caller and in the status label.
    QVERIFY(!sendTarvolentServerMatrixUpdate(context, files, &progress, &message));
    QCOMPARE(message, text);
    QCOMPARE(status.text(), text);
    QVERIFY(!peer.exchanges().value(0).connected);
}

// The first row has blanks around the reason, which the box must not show. The second leaves the
// label empty, so a general text has to take its place.
void CalibrationServerActionsTest::failedExportEndsInTheWarningBox_data()
{
    QTest::addColumn<QString>("exportStatus");
    QTest::addColumn<QString>("text");
    QTest::newRow("the export's reason") << QStringLiteral("  Centered Tarvolent planar matrix solve failed. ")
                                         << QStringLiteral("Centered Tarvolent planar matrix solve failed.");
    QTest::newRow("no reason") << QString() << QStringLiteral("Could not create the Matrix update files.");
}

void CalibrationServerActionsTest::failedExportEndsInTheWarningBox()
{
    QFETCH(QString, exportStatus);
    QFETCH(QString, text);
    Peer peer({commandLine()}, 600);
    QLabel status;
    CalibrationServerContext context{nullptr, -1, &status, linkTo(peer)};
    QString folder;
    // Captures by reference, so the folder and the status label are those of the test. The reason
    // for a failure travels through that label: updateMatrix takes the box text from what the
    // export has left there.
    const MatrixUpdateExport failing = [&](const QString &into, QList<QString> *files, QString *) {
        folder = into;
        // Half-written output stays in the run's folder and goes with it.
        writeFile(QDir(into).filePath(QStringLiteral("matrix_normalized.obj")), kObjText);
        files->clear();
        status.setText(exportStatus);
        // False alone decides: the half-written file is on disk, yet nothing may be uploaded and
        // the folder must go as after a success.
        return false;
    };
    MessageBoxRecorder boxes;
    QVERIFY(!updateMatrix(nullptr, context, {}, failing));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Update Matrix failed"));
    QCOMPARE(boxes.boxes[0].text, text);
    QVERIFY(!folder.isEmpty());
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!peer.exchanges().value(0).connected);
}

void CalibrationServerActionsTest::unwritableTemporaryLocationSendsNothing()
{
    // Created before TMPDIR is changed, while the temporary location still works.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QVERIFY(writeFile(blocker, "not a folder"));
    const QByteArray previous = qgetenv("TMPDIR");
    // A path below a regular file cannot be created by any user, root included. Taking away write
    // permission instead would not stop a test that runs as root.
    qputenv("TMPDIR", (blocker + QStringLiteral("/tmp")).toUtf8());

    Peer peer({commandLine()}, 600);
    QLabel status;
    CalibrationServerContext context{nullptr, -1, &status, linkTo(peer)};
    RecordingExport exporter;
    MessageBoxRecorder boxes;
    const bool ok = updateMatrix(nullptr, context, {}, std::ref(exporter));
    // Restored before the first check, because a failing QVERIFY leaves the function at once and
    // the tests after it would inherit the broken location. A null value means that the variable
    // was not set, which is different from set but empty.
    if (previous.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);

    QVERIFY(!ok);
    QCOMPARE(exporter.calls, 0);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Update Matrix failed"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("Could not create the automatic Matrix export folder."));
    QVERIFY(!peer.exchanges().value(0).connected);
}

void CalibrationServerActionsTest::uvLutLines_data()
{
    QTest::addColumn<bool>("withScene");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QByteArray>("line"); // empty: nothing may be sent
    QTest::addColumn<QString>("status");
    QTest::newRow("enabled") << true << QStringLiteral("127.0.0.1") << true
                             << QByteArray("{\"command\":\"uvlut\",\"enabled\":true,\"target_ip\":\"10.1.2.3\","
                                           "\"warpeditor_index\":3}\n")
                             << QStringLiteral("Tarvolent Server TCP command sent: uvlut true");
    QTest::newRow("disabled") << true << QStringLiteral("127.0.0.1") << false
                              << QByteArray("{\"command\":\"uvlut\",\"enabled\":false,\"target_ip\":\"10.1.2.3\","
                                            "\"warpeditor_index\":3}\n")
                              << QStringLiteral("Tarvolent Server TCP command sent: uvlut false");
    QTest::newRow("no scene: the default endpoint")
        << false << QString() << true
        << QByteArray("{\"command\":\"uvlut\",\"enabled\":true,\"target_ip\":\"127.0.0.1\",\"warpeditor_index\":1}\n")
        << QStringLiteral("Tarvolent Server TCP command sent: uvlut true");
    QTest::newRow("host name") << true << QStringLiteral("media.local") << false << QByteArray()
                               << QStringLiteral("Tarvolent Server invalid IP: media.local");
}

void CalibrationServerActionsTest::uvLutLines()
{
    QFETCH(bool, withScene);
    QFETCH(QString, server);
    QFETCH(bool, enabled);
    QFETCH(QByteArray, line);
    QFETCH(QString, status);
    // Where no line may come, the peer gets 600 instead of 15000, so the rows that expect silence
    // do not hold up the test.
    Peer peer({commandLine()}, line.isEmpty() ? 600 : 15000);
    CalibrationScene scene;
    const int projector = endpointProjector(scene, server, QStringLiteral("10.1.2.3"), 3);
    QLabel label;
    CalibrationServerContext context{withScene ? &scene : nullptr, withScene ? projector : -1, &label, linkTo(peer)};
    sendTarvolentServerUvLut(context, enabled);
    QCOMPARE(label.text(), status);
    const QList<Peer::Exchange> seen = peer.exchanges();
    // One check for both kinds of row: a connection must exist exactly when a line is expected.
    QCOMPARE(seen.value(0).connected, !line.isEmpty());
    QCOMPARE(seen.value(0).command, line);
}

void CalibrationServerActionsTest::uvLutWithNobodyListening()
{
    // Port 0 lets the system choose a free port. Closing the server again leaves a number where
    // connections are refused at once, which a fixed number could not promise.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    TarvolentLinkConfig link = TarvolentLinkConfig::calibrationDialog();
    link.commandPort = port;
    // Shortened so that the test ends soon. The elapsed time is compared with this same field, so
    // the value can be changed in one place.
    link.connectBudgetMs = 900;
    QLabel label;
    QElapsedTimer clock;
    clock.start();
    sendTarvolentServerUvLut({nullptr, -1, &label, link}, true);
    // Refused: tried again until the budget is spent, as for a server still starting.
    QVERIFY2(clock.elapsed() >= link.connectBudgetMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(label.text(), QStringLiteral("Tarvolent Server TCP send failed: Could not connect to 127.0.0.1:%1 "
                                          "(Connection refused)")
                               .arg(port));
    QVERIFY(!shownWindow<QProgressDialog>());
}

// Goes through the real buttons, so it also covers what the direct calls leave out: the commit of
// the settings on each click and the endpoint taken from the projector given to the window.
void CalibrationServerActionsTest::windowUvLutButtons()
{
    Peer peer({commandLine(), commandLine()});
    CalibrationScene scene;
    const int projector = endpointProjector(scene, QStringLiteral("127.0.0.1"), QStringLiteral("10.9.8.7"), 5);
    ProjectorCalibrationWindow window(&scene, {}, nullptr, projector);
    // Must be set before the first click, since the window otherwise keeps its own link settings
    // and the peer sees nothing.
    window.serverLink = linkTo(peer);
    int commits = 0;
    window.setSettingsChangedCallback([&](const GuideProjectorCalibrationSettings &) { ++commits; });

    window.sendUvLutEnabledButton->click();
    QCOMPARE(commits, 1);
    QCOMPARE(window.statusLabel->text(), QStringLiteral("Tarvolent Server TCP command sent: uvlut true"));
    window.sendUvLutDisabledButton->click();
    QCOMPARE(commits, 2);
    QCOMPARE(window.statusLabel->text(), QStringLiteral("Tarvolent Server TCP command sent: uvlut false"));
    const QList<Peer::Exchange> seen = peer.exchanges();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].command, QByteArray("{\"command\":\"uvlut\",\"enabled\":true,\"target_ip\":\"10.9.8.7\","
                                         "\"warpeditor_index\":5}\n"));
    QCOMPARE(seen[1].command, QByteArray("{\"command\":\"uvlut\",\"enabled\":false,\"target_ip\":\"10.9.8.7\","
                                         "\"warpeditor_index\":5}\n"));

    // Detached, the window sends to the default endpoint and commits to nobody.
    Peer after({commandLine()});
    window.serverLink = linkTo(after);
    window.detachScene();
    window.sendUvLutEnabledButton->click();
    QCOMPARE(commits, 2);
    QCOMPARE(after.exchanges().value(0).command,
             QByteArray("{\"command\":\"uvlut\",\"enabled\":true,\"target_ip\":\"127.0.0.1\",\"warpeditor_index\":1}\n"));
}

void CalibrationServerActionsTest::windowUpdateMatrixButton_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("not planar: the user stops") << false;
    QTest::newRow("not planar: the user goes on") << true;
}

// The window's own export of a box target: a calibration without error, but the centred form
// flattens the box, and the user hears that before anything is uploaded.
void CalibrationServerActionsTest::windowUpdateMatrixButton()
{
    QFETCH(bool, goOn);
    using namespace calibration_window_test;
    Peer peer({upload("{\"action\":\"allfinish\"}"), commandLine()}, goOn ? 15000 : 600);
    BoxScene s;
    s.scene->object(s.projector).viewMeshSettings = {QStringLiteral("127.0.0.1"), 17779, QStringLiteral("10.4.4.4"), 2};
    s.scene->object(s.projector).hasViewMeshSettings = true;
    // The matches are computed from the true pose, so the calibration has almost no error.
    // Whatever error the question reports later must then come from flattening the box and not
    // from poor matches.
    QVERIFY(s.scene->setProjectorCalibrationMatches(s.projector, s.box, QSize(1920, 1200), s.truthMatches(8), false));
    Window window(s.scene.get(), {}, nullptr, s.projector);
    window.serverLink = linkTo(peer);
    // The calibration is not required to be there right after construction: QTRY_VERIFY keeps the
    // event loop running until it is applied or its time is up.
    QTRY_VERIFY(window.calibrationApplied());
    QVERIFY2(window.statusLabel->text().contains(QStringLiteral("RMS error: 0.0")),
             qPrintable(window.statusLabel->text()));
    int commits = 0;
    window.setSettingsChangedCallback([&](const GuideProjectorCalibrationSettings &) { ++commits; });
    // The same answer goes to whatever box appears. With No there must be one box, the question;
    // with Yes a second one follows at the end of the upload.
    MessageBoxAnswerer boxes(goOn ? QMessageBox::Yes : QMessageBox::No);

    window.updateMatrixButton->click();

    QCOMPARE(commits, 1);
    QVERIFY(!boxes.boxes.isEmpty());
    // First the question, before any byte went out.
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Update Matrix"));
    const QString &question = boxes.boxes[0].text;
    QVERIFY2(question.startsWith(QStringLiteral("The calibration target is not planar: the centred Tarvolent matrix "
                                                "holds only one plane of it and misses its points by ")),
             qPrintable(question));
    QVERIFY(question.endsWith(QStringLiteral("px (RMS), far from the calibration.\n\nUpload these Matrix files "
                                             "anyway?")));
    // Takes the number out of the sentence: first what follows the phrase, then the first word of
    // that, so "misses its points by 42.5 px" would give 42.5. A text that does not parse gives 0
    // and fails the check below.
    const double rms = question.section(QStringLiteral("misses its points by "), 1).section(QLatin1Char(' '), 0, 0)
                           .toDouble();
    QVERIFY2(rms > 10.0, qPrintable(question));
    const QList<Peer::Exchange> seen = peer.exchanges();
    if (!goOn) {
        QCOMPARE(boxes.boxes.size(), 1);
        // value(0) gives a default entry if the list should be empty, where an index would abort
        // the test program.
        QVERIFY(!seen.value(0).connected);
        QVERIFY2(window.statusLabel->text().startsWith(QStringLiteral("Update Matrix cancelled; nothing was uploaded. "
                                                                      "The calibration target is not planar")),
                 qPrintable(window.statusLabel->text()));
        QVERIFY(QDir(m_temporary.path()).isEmpty());
        return;
    }
    // Gone on: uploaded, and the end is no plain success either.
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].title, QStringLiteral("Update Matrix"));
    QCOMPARE(boxes.boxes[1].icon, QMessageBox::Warning);
    QVERIFY2(boxes.boxes[1].text.startsWith(QStringLiteral("Uploaded matrix.txt and matrix_normalized.obj to "
                                                           "127.0.0.1/matrix.")),
             qPrintable(boxes.boxes[1].text));
    QVERIFY(boxes.boxes[1].text.contains(QStringLiteral("\n\nWarning: The calibration target is not planar")));
    QCOMPARE(seen.size(), 2);
    // Centred matrices and the normalised target, both by name in one header.
    const QByteArray &data = seen[0].data;
    // The JSON header starts after two bytes of framing, which are skipped here. The sizes are
    // left unchecked, because the window's own export decides how long the files are.
    QVERIFY(data.mid(2).startsWith("{\"files\":[\"matrix.txt\",\"matrix_normalized.obj\"],\"size\":["));
    // The matrix file comes first, so its first line follows either a line break or directly the
    // closing brace of the header.
    QVERIFY(data.contains("\nProjection_Matrix 1.0 ") || data.contains("}Projection_Matrix 1.0 "));
    QVERIFY(data.contains("\nModel_Matrix "));
    QVERIFY(!data.contains("_Transposed"));
    QVERIFY(data.contains("\nv ") && data.contains("\nf "));
    QCOMPARE(seen[1].command, QByteArray("{\"command\":\"matrix_update\",\"target_ip\":\"10.4.4.4\","
                                         "\"tarvolentguide_ip\":\"127.0.0.1\",\"warpeditor_index\":2}\n"));
    QCOMPARE(window.statusLabel->text(),
             QStringLiteral("Uploaded 2 Matrix files to 127.0.0.1:%1, then sent matrix_update.").arg(peer.dataPort()));
    // Nothing of the run is left in the temporary location.
    QVERIFY(QDir(m_temporary.path()).isEmpty());
}

void CalibrationServerActionsTest::cancelWhileWaitingOnThePeer_data()
{
    QTest::addColumn<int>("command"); // 0 Update Matrix, 1 Send UV LUT
    QTest::newRow("Update Matrix, the service silent after the files") << 0;
    QTest::newRow("Send UV LUT, a server that never answers the connection") << 1;
    // The connection is refused here, unlike in the row above, where it is never answered: the
    // wait to be cancelled is the pause between retries and not a pending connection.
    QTest::newRow("Update Matrix, nothing listening yet") << 2;
}

// A peer that keeps the user waiting: the progress dialog's Cancel, clicked as the window
// system delivers clicks, ends the wait. Only a wait that takes input sees that click.
void CalibrationServerActionsTest::cancelWhileWaitingOnThePeer()
{
    QFETCH(int, command);
    QLabel status;
    QWidget window;
    // The progress dialog is to belong to a window that is really shown, as it is when a user
    // presses the button.
    window.show();
    bool clicked = false;
    cancelProgressWhenShown(&clicked);
    MessageBoxRecorder boxes;
    QElapsedTimer clock;
    clock.start();
    if (command == 2) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        TarvolentLinkConfig link = TarvolentLinkConfig::calibrationDialog();
        link.commandPort = probe.serverPort();
        probe.close();
        RecordingExport exporter;
        QVERIFY(!updateMatrix(&window, {nullptr, -1, &status, link, &window}, {}, std::ref(exporter)));
        QCOMPARE(status.text(), QStringLiteral("Matrix file upload failed. matrix_update was not sent.\n\n%1")
                                    .arg(tarvolentLinkCancelledText()));
        // Cancel ends the retries at once, long before the 10 s budget.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    } else if (command == 0) {
        Peer peer({upload(QByteArray(), Peer::Ending::HoldOpen), commandLine()}, 2000);
        TarvolentLinkConfig link = linkTo(peer);
        // Far longer than the test should take, so that the end of the wait comes from Cancel.
        // With a short limit the missing reply would end the run by itself, with another text.
        link.replyWaitMs = 30000;
        CalibrationServerContext context{nullptr, -1, &status, link, &window};
        RecordingExport exporter;
        QVERIFY(!updateMatrix(&window, context, {}, std::ref(exporter)));
        QCOMPARE(status.text(), QStringLiteral("Matrix file upload failed. matrix_update was not sent.\n\n%1")
                                    .arg(tarvolentLinkCancelledText()));
        const QList<Peer::Exchange> seen = peer.exchanges();
        QVERIFY(seen.value(0).dataConnected);
        QVERIFY(!seen.value(1).connected);
    } else {
        // A listener whose queue is full neither accepts nor refuses, so the connection attempt
        // stays pending. The check makes sure of that state first, because otherwise the command
        // could simply go through.
        FullListener listener;
        QVERIFY2(listener.full(), "the listener's queue did not fill up");
        TarvolentLinkConfig link = TarvolentLinkConfig::calibrationDialog();
        link.commandPort = listener.port;
        link.connectBudgetMs = 30000;
        sendTarvolentServerUvLut({nullptr, -1, &status, link, &window}, true);
        QCOMPARE(status.text(), QStringLiteral("Tarvolent Server TCP send failed: %1").arg(tarvolentLinkCancelledText()));
    }
    // Without this check the test could pass on a run that ended for another reason before Cancel
    // was pressed.
    QVERIFY(clicked);
    // The user's own Cancel needs no box.
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!shownWindow<QProgressDialog>());
}

void CalibrationServerActionsTest::senderAddress()
{
    QCOMPARE(matrixUpdateSenderAddress(QHostAddress(QStringLiteral("127.0.0.1"))), QStringLiteral("127.0.0.1"));
    QCOMPARE(matrixUpdateSenderAddress(QHostAddress(QStringLiteral("192.168.4.20"))), QStringLiteral("192.168.4.20"));
    // An unbound local address says nothing: this machine's first outside IPv4 address, or
    // the loopback when it has none.
    std::optional<QString> outside;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (!outside && a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            outside = a.toString();
    }
    for (const QHostAddress &unbound : {QHostAddress(QStringLiteral("0.0.0.0")), QHostAddress()})
        QCOMPARE(matrixUpdateSenderAddress(unbound), outside.value_or(QStringLiteral("127.0.0.1")));
}

// Supplies main() with the application object the widgets need. The class is declared in this
// source file and has Q_OBJECT, so the generated moc file has to be included below, after the
// class is known.
QTEST_MAIN(CalibrationServerActionsTest)
#include "tst_calibration_server_actions.moc"
