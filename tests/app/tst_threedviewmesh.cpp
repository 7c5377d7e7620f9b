// The view mesh commands of a live 3D View under Xvfb: the file export with its options and
// save dialogs, and the export to Tarvolent Server against a peer on 127.0.0.1 (upload, then
// viewmesh_update; nothing after a failed upload), from the panel button and Ctrl+Shift+M.
#include <QtTest>

#include "tests/app/lens_scene_fixture.h"
#include "tests/tarvolent_peer.h"

#include "app/MainWindow.h"
#include "export3d/ViewMesh.h"
#include "guidetab/CheckedSpinBox.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/SceneObject.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

using namespace threedview_test;
using namespace lens_test;

namespace {

// A projector (kind 3, or a camera) at the origin and a screen filling its image at 4 m.
SceneProbe *viewWithLens(MainWindow &window, int kind, const QString &name)
{
    // The order is relied on elsewhere: index 0 is the lens and index 1 the screen. The tests
    // select the screen to provoke a refusal and hide it to leave the lens with nothing in view.
    SceneProbe *scene = addLiveView(window).scene;
    scene->append(lensObject(kind, name, 1000, 500));
    scene->append(screen(2.0f, 1.0f, 4.0f));
    scene->setCurrentObjectIndex(0);
    return scene;
}

// What the options dialog showed, and the answer given to it.
struct OptionsAnswer {
    // The first four fields are the answer to give and the rest is filled in when the dialog
    // appears. Left alone, it accepts 2D, no crop and a margin of 0.
    bool accept = true;
    bool threeD = false;
    bool crop = false;
    double margin = 0.0;
    // seen
    bool shown = false;
    QString title;
    QString note;
    QString okText;
};

// The radio buttons for the mode tell this dialog apart from the other dialogs an export may open,
// such as the progress dialog.
bool isOptionsDialog(QDialog *dialog)
{
    return dialog->findChild<QRadioButton *>() != nullptr;
}

// Answers the next options dialog (the one with the mode buttons).
void answerOptions(OptionsAnswer *answer)
{
    // Armed ahead of the command and run when the dialog appears, possibly much later, so the
    // answer object must live until then.
    whenDialogShown(isOptionsDialog, [answer](QDialog *dialog) {
        answer->shown = true;
        answer->title = dialog->windowTitle();
        // The note is taken from the first label if that one wraps its text; otherwise note stays
        // empty.
        if (auto *label = dialog->findChild<QLabel *>(); label && label->wordWrap())
            answer->note = label->text();
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        answer->okText = buttons ? buttons->button(QDialogButtonBox::Ok)->text() : QString();
        // A cancelled dialog is left before its fields are touched, so nothing but the rejection
        // can affect the settings.
        if (!answer->accept) {
            dialog->reject();
            return;
        }
        // Checking one button unchecks the other, so setting the wanted mode is enough.
        for (QRadioButton *radio : dialog->findChildren<QRadioButton *>())
            if (radio->text() == QLatin1String(answer->threeD ? "3D" : "2D"))
                radio->setChecked(true);
        // Set in both directions, since the dialog may open with a stored value.
        for (QCheckBox *check : dialog->findChildren<QCheckBox *>())
            if (check->text() == QLatin1String("Crop to Projector View"))
                check->setChecked(answer->crop);
        dialog->findChild<QDoubleSpinBox *>()->setValue(answer->margin);
        dialog->accept();
    });
}

// A file that cannot be opened gives an empty array, and the checks on its contents then fail.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills the endpoint fields of the active view's panel. The warp is set with its signals blocked,
// so handlers of its change signals do not run and the number just stands in the field until a
// command reads it. A value set from code is also held to the box's range: 12 ends up as 8,
// whereas a typed 12 is refused, as typedWarpOutOfRangeIsRefused() shows.
void setEndpointFields(MainWindow &window, const QString &server, const QString &player, int warp)
{
    const ThreeDViewSelectedObjectWidgets &s = window.active3DView.selected;
    s.viewMeshServerAddressEdit->setText(server);
    s.viewMeshPlayerAddressEdit->setText(player);
    const QSignalBlocker blocker(s.viewMeshWarpSpin);
    s.viewMeshWarpSpin->setValue(warp);
}

// The peer takes an upload answered with reply, then the update that follows it.
QList<TarvolentPeer::Step> uploadThenUpdate(const char *reply)
{
    // Steps are taken in the order of the list. The default step that follows waits for one plain
    // command without upload data.
    TarvolentPeer::Step upload;
    upload.upload = true;
    upload.reply = reply;
    return {upload, TarvolentPeer::Step{}};
}

// A lens view whose panel commands talk to the peer.
SceneProbe *viewTalkingTo(MainWindow &window, const TarvolentPeer &peer, int kind, const QString &name)
{
    // The ports come from the running peer, so it has to exist before the window is pointed at it.
    window.tarvolentLink.commandPort = peer.commandPort();
    window.tarvolentLink.dataPort = peer.dataPort();
    SceneProbe *scene = viewWithLens(window, kind, name);
    // Needs the tab, so it follows viewWithLens(); the panel refresh comes last, when the lens is
    // already the current object.
    window.connect3DViewMeshCommands(window.activeThreeDViewTab);
    window.updateSelectedObjectPanel();
    return scene;
}

} // namespace

class TestThreeDViewMesh : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it constructs the application object, which is when the GPU
    // setup has to happen.
    static void initMain() { gpu::prepareApplication(); }

private:
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewmesh"));
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(dir.isValid());
    }
    // Options and folders are both kept in QSettings, so each row starts from the defaults.
    void init() { QSettings().clear(); }

    // The chosen name gets .obj unless it has it in any case; the default name follows the object.
    void fileExportNamesAndOptions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // The default name is the object's name with _view_mesh.obj added, blanks inside it kept.
        QTest::newRow("named projector, plain name")
            << 3 << "Stage Left" << "Stage Left_view_mesh.obj" << "mesh" << "mesh.obj";
        QTest::newRow("upper-case extension kept") << 3 << "P" << "P_view_mesh.obj" << "MESH.OBJ" << "MESH.OBJ";
        // A foreign extension is kept as part of the name: mesh.txt gives mesh.txt.obj.
        QTest::newRow("another extension gets .obj")
            << 3 << "P" << "P_view_mesh.obj" << "mesh.txt" << "mesh.txt.obj";
        // Kind 4 is the camera. Without a name the kind supplies one, camera or projector, and the
        // row below shows that a name of blanks counts as none.
        QTest::newRow("unnamed camera") << 4 << "" << "camera_view_mesh.obj" << "cam" << "cam.obj";
        QTest::newRow("unnamed projector") << 3 << "  " << "projector_view_mesh.obj" << "proj" << "proj.obj";
    }
    void fileExportNamesAndOptions()
    {
        QFETCH(int, kind);
        QFETCH(QString, objectName);
        QFETCH(QString, proposed);
        QFETCH(QString, typed);
        QFETCH(QString, written);

        QTemporaryDir out;
        QSettings().setValue(QStringLiteral("paths/3dViewExportDirectory"), out.path());
        MainWindow window;
        viewWithLens(window, kind, objectName);
        OptionsAnswer answer;
        // Mode, crop and margin all differ from what OptionsAnswer would give by itself, so the
        // file header and the stored options can have got them from this dialog alone.
        answer.threeD = true;
        answer.crop = true;
        answer.margin = 20.0;
        answerOptions(&answer);
        QString offered;
        // Both answers are armed before the command, which opens the options dialog first and the
        // file dialog after it.
        whenShown<QFileDialog>([&](QFileDialog *dialog) {
            offered = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            chooseInFileDialog(dialog, out.filePath(typed));
        });
        BoxWatch boxes;
        boxes.arm();
        window.export3DViewMesh();

        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('\n'))));
        QCOMPARE(answer.title, kind == 4 ? QStringLiteral("Export Camera View Mesh")
                                         : QStringLiteral("Export Projector View Mesh"));
        QCOMPARE(offered, proposed);
        const QString path = out.filePath(written);
        const QByteArray obj = readAll(path);
        // The header repeats the options: crop appears as "Clip: on" and the margin of 20 with
        // three decimals. Normalize was not touched in the dialog and is on by default.
        QVERIFY2(obj.contains("# Mode: 3D, Clip: on, Normalize: on, Frame Margin: 20.000000 px\n"), obj.constData());
        // A mesh saved to disk refers to a material file; the one sent to the server must not, as
        // serverExportFromThePanel() checks.
        QVERIFY(obj.contains("mtllib "));
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Exported view mesh: %1").arg(QDir::toNativeSeparators(path)));
        const ViewMeshExportOptions stored = loadViewMeshExportOptions();
        // The stored flag is the reverse of the 3D button, so choosing 3D must leave flattenTo2D
        // false.
        QVERIFY(!stored.flattenTo2D && stored.cropToProjector && stored.normalizeCoordinates);
        QCOMPARE(stored.frameMarginPixels, 20.0f);
        QCOMPARE(QSettings().value(QStringLiteral("paths/3dViewExportDirectory")).toString(), out.path());
    }

    // Refusals and cancels: a warning without a projector, nothing stored on Cancel, and the
    // options kept although the save dialog was cancelled.
    void fileExportRefusalsAndCancels()
    {
        MainWindow window;
        SceneProbe *scene = viewWithLens(window, 3, QStringLiteral("P"));
        // Index 1 is the screen, which is neither projector nor camera.
        scene->setCurrentObjectIndex(1);
        BoxWatch boxes;
        boxes.arm();
        window.export3DViewMesh();
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles.at(0), QStringLiteral("Export failed"));
        QCOMPARE(boxes.texts.at(0), QStringLiteral("Select a projector or camera object first."));

        scene->setCurrentObjectIndex(0);
        OptionsAnswer cancel;
        cancel.accept = false;
        answerOptions(&cancel);
        window.export3DViewMesh();
        QVERIFY(cancel.shown);
        // init() emptied the settings, so the missing key shows that the cancelled dialog stored
        // nothing.
        QVERIFY(!QSettings().contains(QStringLiteral("export/viewMesh/flattenTo2D")));

        OptionsAnswer keep;
        keep.margin = 7.0;
        answerOptions(&keep);
        // The options are accepted and the file name is refused, so the options must have been
        // saved between the two dialogs.
        whenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
        window.export3DViewMesh();
        QCOMPARE(loadViewMeshExportOptions().frameMarginPixels, 7.0f);
        // Still the one box from the first step: cancelling either dialog is not reported as an
        // error.
        QCOMPARE(boxes.texts.size(), 1);
    }

    // The panel button: the options dialog names the endpoint, the mesh goes up without
    // materials, then viewmesh_update for the panel's player and warp; the endpoint is
    // stored on the projector.
    void serverExportFromThePanel()
    {
        TarvolentPeer peer(uploadThenUpdate(R"({"action":"allfinish"})"));
        MainWindow window;
        SceneProbe *scene = viewTalkingTo(window, peer, 3, QStringLiteral("P"));
        // The blanks around the server address must be gone from the note and the messages below.
        // The player address differs from the server's, so a mix-up would show in the update
        // command.
        setEndpointFields(window, QStringLiteral(" 127.0.0.1 "), QStringLiteral("10.1.2.3"), 12);

        OptionsAnswer answer;
        answerOptions(&answer);
        BoxWatch boxes;
        boxes.arm();
        // The handler runs to its end inside click(), with the answered dialog included, so the
        // results can be checked right after it.
        window.active3DView.selected.exportViewMeshToServerButton->click();

        QCOMPARE(answer.title, QStringLiteral("Export Projector View Mesh (Tarvolent)"));
        QCOMPARE(answer.note,
                 QStringLiteral("Upload: viewmesh.obj -> 127.0.0.1/viewmesh, then send viewmesh_update to TCP "
                                "127.0.0.1:%1.")
                     .arg(peer.commandPort()));
        // The doubled ampersand is how Qt writes a literal one on a button; a single one would
        // mark a shortcut letter.
        QCOMPARE(answer.okText, QStringLiteral("Export && Update"));
        const auto exchanges = peer.exchanges();
        QCOMPARE(exchanges.size(), 2);
        // Commands are compared byte for byte, with the line break that ends each of them.
        QCOMPARE(exchanges[0].command, QByteArray(R"({"command":"server_upload","savepath":"viewmesh"})"
                                                  "\n"));
        const QByteArray &data = exchanges[0].data;
        // The data stream opens with the header length in two bytes, high byte first: bytes 1 and
        // 4 mean 1 * 256 + 4 = 260. The casts keep a byte above 127 from turning negative.
        const int headerSize = (uchar(data[0]) << 8) | uchar(data[1]);
        const QByteArray header = data.mid(2, headerSize);
        const QByteArray mesh = data.mid(2 + headerSize);
        // The header is compact JSON, and the size in it, written as a string, has to equal the
        // number of bytes that follow the header.
        QCOMPARE(header, QByteArray("{\"files\":[\"viewmesh.obj\"],\"size\":[\"") + QByteArray::number(mesh.size()) + "\"]}");
        QVERIFY(mesh.startsWith("# Tarvolent Guide Projector View Mesh OBJ\n"));
        // The OBJ file travels alone, so a reference to a material file would point at something
        // the server does not have.
        QVERIFY(!mesh.contains("mtllib") && !mesh.contains("usemtl"));
        QVERIFY(mesh.contains("\nf "));
        // The target is the player's address and the warp is 8, the upper limit, for the 12 set
        // above.
        QCOMPARE(exchanges[1].command,
                 QByteArray(R"({"command":"viewmesh_update","target_ip":"10.1.2.3","warpeditor_index":8})"
                            "\n"));

        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles.at(0), QStringLiteral("Export View Mesh (Tarvolent)"));
        QCOMPARE(boxes.texts.at(0), QStringLiteral("Uploaded viewmesh.obj to 127.0.0.1/viewmesh and sent viewmesh_update to "
                                            "TCP 127.0.0.1:%1.")
                                 .arg(peer.commandPort()));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Uploaded viewmesh.obj to 127.0.0.1/viewmesh"));
        // Reading from the scene shows that the endpoint is kept with the projector and not merely
        // in the panel's fields.
        const TarvolentViewMeshSettings stored = scene->currentProjectorViewMeshSettings(TarvolentViewMeshSettings());
        QCOMPARE(stored.playerIp, QStringLiteral("10.1.2.3"));
        QCOMPARE(stored.warp, 8);
    }

    // A warp typed past 8 stays in the field, in red, and the export refuses it with the range,
    // from the button and from Ctrl+Shift+M: no options dialog, nothing sent, and the projector
    // keeps the warp in force (a click on the button once put that warp back into the box and
    // sent it). Mended, the entry goes out.
    void typedWarpOutOfRangeIsRefused()
    {
        // A peer that expects not to be called: its one step stays unconnected, and the wait for
        // it is kept short.
        TarvolentPeer silent({TarvolentPeer::Step{}}, 1000);
        MainWindow window;
        window.resize(1600, 1000);
        // Focus changes and key presses need a window that is shown and active, which the tests
        // that call the commands directly can do without.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        SceneProbe *scene = viewTalkingTo(window, silent, 3, QStringLiteral("P"));
        window.mainTabs->setCurrentWidget(window.activeThreeDViewTab);
        setEndpointFields(window, QStringLiteral("127.0.0.1"), QStringLiteral("10.1.2.3"), 1);
        auto *warp = qobject_cast<CheckedSpinBox *>(window.active3DView.selected.viewMeshWarpSpin);
        QVERIFY(warp);
        QLineEdit *editor = warp->findChild<QLineEdit *>();
        // Scrolled into the panel's view, where the user types into it.
        for (QWidget *w = warp->parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                area->ensureWidgetVisible(warp);
                break;
            }
        }
        // Types as a user would: focus by mouse, select the old entry so that the new one replaces
        // it, then Enter unless told otherwise. Without Enter the text stays uncommitted in the
        // field.
        const auto type = [&](const char *typed, bool enter = true) {
            warp->setFocus(Qt::MouseFocusReason);
            warp->selectAll();
            QTest::keyClicks(warp, QString::fromLatin1(typed));
            if (enter)
                QTest::keyClick(warp, Qt::Key_Return);
        };
        // Three things must hold together: the typed text is still there, the message names the
        // range, and the text has the refusal colour.
        const auto shownRefused = [&] {
            editor->repaint();
            return editor->text() == QLatin1String("12") && refusedEntryMessage(warp) == QLatin1String("Warp must be 1-8.")
                   && editor->palette().color(QPalette::Text) == CheckedSpinBox::refusedTextColour();
        };
        // A valid entry comes first, so that the warp in force is 3. It differs from the starting
        // 1 and from the 8 that clamping 12 would give, so the check below can tell keeping from
        // resetting and clamping.
        type("3");
        type("12");
        QVERIFY(shownRefused());
        QCOMPARE(scene->currentProjectorViewMeshSettings(TarvolentViewMeshSettings()).warp, 3);
        // The panel shown again for the same projector, as most commands do.
        window.updateSelectedObjectPanel();
        QVERIFY(shownRefused());

        OptionsAnswer answer;
        // Armed now but not meant to run until the last part: it must still be unshown after the
        // three refusals and shown once the mended entry is exported.
        answerOptions(&answer);
        BoxWatch boxes;
        boxes.arm();
        QPushButton *button = window.active3DView.selected.exportViewMeshToServerButton;
        // A simulated mouse click, unlike click(), also moves the focus from the spin box to the
        // button as a real one does.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles.at(0), QStringLiteral("Export View Mesh (Tarvolent)"));
        QCOMPARE(boxes.texts.at(0), QStringLiteral("Warp must be 1-8."));
        QVERIFY(shownRefused());
        QTest::keyClick(window.active3DView.sceneWidget, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.texts.at(1), QStringLiteral("Warp must be 1-8."));
        QVERIFY(shownRefused());
        // Without Enter, the click on the button is what commits the entry.
        type("7", false);
        // Replaces the 7 before it was committed, so the warp in force stays 3, as checked further
        // down.
        type("12", false);
        qDebug() << QApplication::focusWidget() << editor->text();
        // Press and release are sent separately; the press takes the focus away from the field and
        // commits the entry, the release triggers the export.
        QTest::mousePress(button, Qt::LeftButton);
        qDebug() << QApplication::focusWidget() << editor->text();
        QTest::mouseRelease(button, Qt::LeftButton);
        QTRY_COMPARE(boxes.texts.size(), 3);
        QCOMPARE(boxes.texts.at(2), QStringLiteral("Warp must be 1-8."));
        QVERIFY(shownRefused());
        QVERIFY(!answer.shown);
        // The peer still reports its planned step, so the list has one entry, and connected being
        // false shows that nobody called.
        const auto none = silent.exchanges();
        QVERIFY(none.size() == 1 && !none[0].connected);
        QCOMPARE(scene->currentProjectorViewMeshSettings(TarvolentViewMeshSettings()).warp, 3);

        // The same window now talks to a new peer, so whatever arrives there comes from the mended
        // entry.
        TarvolentPeer peer(uploadThenUpdate(R"({"action":"allfinish"})"));
        window.tarvolentLink.commandPort = peer.commandPort();
        window.tarvolentLink.dataPort = peer.dataPort();
        type("5");
        QTest::mouseClick(button, Qt::LeftButton);
        const auto exchanges = peer.exchanges();
        QCOMPARE(exchanges.size(), 2);
        QCOMPARE(exchanges[1].command,
                 QByteArray(R"({"command":"viewmesh_update","target_ip":"10.1.2.3","warpeditor_index":5})"
                            "\n"));
        QVERIFY(answer.shown);
    }

    // Ctrl+Shift+M: no dialog at all when everything works, the stored options as they are.
    void quietServerExportFromTheShortcut()
    {
        ViewMeshExportOptions options;
        options.flattenTo2D = false;
        // Stored before the window exists. The shortcut asks nothing, so the 3D mode in the
        // uploaded header can come from here alone.
        saveViewMeshExportOptions(options);
        TarvolentPeer::Step upload;
        upload.upload = true;
        // The other server tests answer with allfinish; here a plain finish must also count as
        // success, since the update follows.
        upload.reply = R"({"action":"finish"})";
        TarvolentPeer peer({upload, TarvolentPeer::Step{}});
        MainWindow window;
        window.tarvolentLink.commandPort = peer.commandPort();
        window.tarvolentLink.dataPort = peer.dataPort();
        window.resize(1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        viewWithLens(window, 4, QStringLiteral("Cam"));
        window.mainTabs->setCurrentWidget(window.activeThreeDViewTab);
        window.connect3DViewMeshCommands(window.activeThreeDViewTab);
        window.updateSelectedObjectPanel();
        // The player address is left empty, and the update command below then names the server's
        // address as its target.
        setEndpointFields(window, QStringLiteral("127.0.0.1"), QString(), 2);
        // The shortcut is sent to the scene widget, so it gets the focus that the panel might
        // hold.
        window.active3DView.sceneWidget->setFocus();

        // Watched from the progress dialog's event processing and the socket waits.
        bool dialogShown = false;
        QTimer watchDialogs;
        watchDialogs.setInterval(10);
        QObject::connect(&watchDialogs, &QTimer::timeout, [&dialogShown] {
            // A dialog that does appear is noted and closed, so the test fails on the flag at the
            // end and does not hang.
            if (QDialog *dialog = shownDialog(isOptionsDialog)) {
                dialogShown = true;
                dialog->reject();
            }
        });
        watchDialogs.start();
        BoxWatch boxes;
        boxes.arm();
        QTest::keyClick(window.active3DView.sceneWidget, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        const auto exchanges = peer.exchanges();
        QCOMPARE(exchanges.size(), 2);
        // Crop was not set, so the header must say that clipping is off.
        QVERIFY(exchanges[0].data.contains("# Mode: 3D, Clip: off, Normalize: on"));
        QCOMPARE(exchanges[1].command,
                 QByteArray(R"({"command":"viewmesh_update","target_ip":"127.0.0.1","warpeditor_index":2})"
                            "\n"));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Uploaded viewmesh.obj to 127.0.0.1/viewmesh"));
        QVERIFY(!dialogShown);
        // The shortcut reports success in the status bar alone, whereas the panel button also
        // shows a box.
        QCOMPARE(boxes.texts.size(), 0);
    }

    // A failed upload is reported and sends no viewmesh_update; the writer's failure stops
    // before any connection.
    void failuresSendNothingMore()
    {
        TarvolentPeer::Step upload;
        upload.upload = true;
        // The peer accepts the data and then closes without a reply, so the upload looks complete
        // from the sender's side.
        upload.ending = TarvolentPeer::Ending::CloseSilently;
        // The second step is there to catch an update sent by mistake; the time limit ends the
        // wait for it.
        TarvolentPeer peer({upload, TarvolentPeer::Step{}}, 1500);
        MainWindow window;
        window.tarvolentLink.commandPort = peer.commandPort();
        window.tarvolentLink.dataPort = peer.dataPort();
        viewWithLens(window, 3, QStringLiteral("P"));
        BoxWatch boxes;
        boxes.arm();
        window.exportViewMeshToTarvolentServer(false);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles.at(0), QStringLiteral("Export View Mesh (Tarvolent) failed"));
        QCOMPARE(boxes.texts.at(0),
                 QStringLiteral("File upload finished, but TarvolentService did not return an allfinish response."));
        const auto exchanges = peer.exchanges();
        QCOMPARE(exchanges.size(), 2);
        // Shows that the failure came after the data connection was made, not from a refused
        // connection.
        QVERIFY(exchanges[0].dataConnected);
        QVERIFY(!exchanges[1].connected);

        // Nothing in view: the writer's message, and nobody is called.
        QTcpServer listener;
        // Port 0 lets the system choose a free one. The listener has no script, because a
        // connection attempt is already the fault being looked for.
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        window.tarvolentLink.commandPort = listener.serverPort();
        // Index 1 is the screen, the one thing the projector could see, so the writer has no faces
        // left.
        window.active3DView.sceneWidget->setObjectVisible(1, false);
        window.exportViewMeshToTarvolentServer(false);
        QTRY_COMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.texts.at(1), QStringLiteral("No mesh faces are visible inside the selected projector view."));
        // The wait gives a late connection time to arrive; false means that none came within 200
        // ms.
        QVERIFY(!listener.waitForNewConnection(200));
    }
};

QTEST_MAIN(TestThreeDViewMesh)
#include "tst_threedviewmesh.moc"
