// The camera UV look-up table command of a live 3D View under Xvfb: its source and method
// dialog, the export into a chosen folder, and the update against a peer on 127.0.0.1
// (service_upload of display_N.uvlut, then uvlut_update, the temporary file gone).
#include <QtTest>

#include "tests/app/lens_scene_fixture.h"
#include "tests/tarvolent_peer.h"

#include "app/MainWindow.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/SceneObject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

using namespace threedview_test;
using namespace lens_test;

namespace {

// An output projector of 32 x 16 pixels with the endpoint warp 12, a camera beside it and a
// screen both see.
SceneProbe *lutScene(MainWindow &window, bool withCamera = true)
{
    // The append order fixes the indices the tests count on: the projector is object 0, Cam B 1,
    // Camera A 2 and the screen last.
    SceneProbe *scene = addLiveView(window).scene;
    GuideObject output = lensObject(3, QStringLiteral("Output"), 32, 16);
    output.hasViewMeshSettings = true;
    output.viewMeshSettings.serverIp = QStringLiteral("127.0.0.1");
    output.viewMeshSettings.playerIp = QString();
    output.viewMeshSettings.warp = 12;
    scene->append(output);
    if (withCamera) {
        // The source's picture is what the table samples.
        for (const QString &name : {QStringLiteral("Cam B"), QStringLiteral("Camera A")}) {
            GuideObject camera = lensObject(4, name, 64, 32);
            camera.image = solidPicture(64, 32, Qt::darkYellow);
            scene->append(camera);
        }
    }
    scene->append(screen(3.0f, 2.0f, 4.0f));
    // The screen becomes the current object, so a command called with index -1 cannot get its
    // projector from the current object and has to find it in the scene.
    scene->setCurrentObjectIndex(scene->objectCount() - 1);
    return scene;
}

// Carries both directions: accept and cpu tell answerLutDialog what to do, the rest is filled in
// by it. Since the handler keeps only a pointer, the struct has to live until the dialog has been
// answered.
struct LutDialogAnswer {
    bool accept = true;
    bool cpu = true;
    bool shown = false;
    QString title;
    QString source;
    QStringList labels;
    QString okText;
    bool okEnabled = false;
};

// Qt's own file dialog holds combo boxes too, so without the cast check the handler could take the
// folder dialog for the source dialog.
bool isLutDialog(QDialog *dialog)
{
    return dialog->findChild<QComboBox *>() && !qobject_cast<QFileDialog *>(dialog);
}

// Answers the next source and method dialog.
void answerLutDialog(LutDialogAnswer *answer)
{
    whenDialogShown(isLutDialog, [answer](QDialog *dialog) {
        answer->shown = true;
        answer->title = dialog->windowTitle();
        const QList<QComboBox *> combos = dialog->findChildren<QComboBox *>();
        // The combo boxes are told apart by their order alone: the first is the source, the second
        // the method.
        answer->source = combos.value(0)->currentText();
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->wordWrap())
                answer->labels << label->text();
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        answer->okText = ok->text();
        answer->okEnabled = ok->isEnabled();
        if (answer->cpu)
            combos.value(1)->setCurrentIndex(combos.value(1)->findData(0));
        // accept() would close the dialog even with OK disabled, so the handler checks the button
        // first and rejects when a user could not have pressed it. The dialog has to be closed on
        // either path, or the command waiting for it would not return.
        if (answer->accept && answer->okEnabled)
            dialog->accept();
        else
            dialog->reject();
    });
}

QStringList leftTemporaryFolders()
{
    // Matches by name pattern and lists folders only. Callers compare a list from before with one
    // from after, so folders left by earlier runs do no harm.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("TarvolentGuide-uvlut-*")}, QDir::Dirs);
}

} // namespace

class TestThreeDViewUvLut : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it builds the QApplication, the last moment for settings that
    // must precede it.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // These names select the store a default QSettings opens, so init() clears the test's own
        // settings. They have to be set before the first init().
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewuvlut"));
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
    // Runs before each data row as well, so the remembered export folder checked below was written
    // by that very row.
    void init() { QSettings().clear(); }

    void exportWritesTheWarpsTable_data()
    {
        QTest::addColumn<bool>("sourceTurnedAway");
        QTest::newRow("the source sees the screen") << false;
        // Then not one sample of the table is usable, and the user hears so.
        QTest::newRow("the source looking past it") << true;
    }

    // Warp 12 names display_8.uvlut; the first camera by name is the source; the table's
    // size is the output's resolution.
    void exportWritesTheWarpsTable()
    {
        QFETCH(bool, sourceTurnedAway);
        QTemporaryDir out;
        MainWindow window;
        // The startup report's status message would mix with the export's own.
        window.startupReportScheduled = true;
        // lutScene gives both cameras kind 4, so the loop below moves them both, whichever one the
        // dialog offers. In the first row its condition is false from the start and nothing moves.
        SceneProbe *scene = lutScene(window);
        // Far to the side, the screen lies ahead of the cameras but outside their pictures.
        for (int i = 0; sourceTurnedAway && i < scene->objectCount(); ++i)
            if (scene->object(i).kind == 4)
                scene->object(i).positionX = 100.0f;
        LutDialogAnswer answer;
        // Both answers are armed ahead, since the export opens the source dialog and then the
        // folder dialog inside a single blocking call.
        answerLutDialog(&answer);
        whenShown<QFileDialog>([&out](QFileDialog *dialog) { chooseInFileDialog(dialog, out.path()); });
        BoxWatch boxes;
        boxes.arm();
        window.exportProjectorCameraUvLut(-1, nullptr);

        QCOMPARE(answer.title, QStringLiteral("Export Camera UV LUT"));
        // #3 is the one-based place in the scene: projector, Cam B, Camera A.
        QCOMPARE(answer.source, QStringLiteral("Camera A  #3"));
        QCOMPARE(answer.okText, QStringLiteral("Export LUT"));
        QCOMPARE(answer.labels, (QStringList{QStringLiteral("Output Projector: Output"),
                                             QStringLiteral("Source texture: 64 x 32, preserved as UV sampling source."),
                                             QStringLiteral("LUT output: 32 x 16.")}));
        const QString table = QDir(out.path()).filePath(QStringLiteral("display_8.uvlut"));
        // 40 bytes, then 16 for each of the 32 x 16 = 512 samples, 8232 in all. The size is the
        // same in both rows: a table with no usable sample is still written in full.
        QCOMPARE(QFileInfo(table).size(), qint64(40 + 32 * 16 * 16));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("display_8.uvlut")});
        const QString written = QStringLiteral("Exported camera UV LUT: %1").arg(QDir::toNativeSeparators(table));
        QCOMPARE(QSettings().value(QStringLiteral("paths/3dViewExportDirectory")).toString(), out.path());
        if (!sourceTurnedAway) {
            QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
            QCOMPARE(window.statusBar()->currentMessage(), written);
            return;
        }
        const QString why = QStringLiteral("No sample hit a surface inside the source's picture: every entry of "
                                           "display_8.uvlut is invalid. Check that the source camera or projector "
                                           "sees what the output projector lights.");
        // Polls with the event loop running, as the box may be recorded only after the command has
        // returned.
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles.at(0), QStringLiteral("Export Camera UV LUT"));
        QCOMPARE(boxes.texts.at(0), written + QStringLiteral("\n\n") + why);
        QCOMPARE(window.statusBar()->currentMessage(), written + QStringLiteral(" | ") + why);
    }

    // The update uploads the table to the player's service, announces it to the server and
    // removes the temporary folder.
    void updateUploadsThenAnnounces()
    {
        // Two scripted steps in order: the upload on the service listener, then a default Step for
        // the uvlut_update command.
        TarvolentPeer::Step upload;
        upload.listener = TarvolentPeer::Listener::Service;
        upload.upload = true;
        upload.reply = R"({"action":"allfinish"})";
        TarvolentPeer peer({upload, TarvolentPeer::Step{}});
        MainWindow window;
        // The startup report's status message would mix with the export's own.
        window.startupReportScheduled = true;
        window.tarvolentLink.commandPort = peer.commandPort();
        window.tarvolentLink.servicePort = peer.servicePort();
        window.tarvolentLink.dataPort = peer.dataPort();
        // An unsaved project is refused, as refusals() shows; setting a path is enough to get past
        // that check.
        window.projectFilePath = QStringLiteral("/saved/show.tvp");
        lutScene(window);
        const QStringList foldersBefore = leftTemporaryFolders();
        LutDialogAnswer answer;
        answerLutDialog(&answer);
        BoxWatch boxes;
        boxes.arm();
        window.updateProjectorCameraUvLut(0, nullptr);

        QCOMPARE(answer.title, QStringLiteral("Update Camera UV LUT"));
        QCOMPARE(answer.okText, QStringLiteral("Update LUT"));
        const auto exchanges = peer.exchanges();
        QCOMPARE(exchanges.size(), 2);
        QCOMPARE(exchanges[0].command, QByteArray("{\"command\":\"service_upload\",\"savepath\":\"uvlut\"}\n"));
        const QByteArray header("{\"files\":[\"display_8.uvlut\"],\"size\":[\"8232\"]}");
        // The first two bytes are stepped over and not checked; the JSON header starts right after
        // them.
        QCOMPARE(exchanges[0].data.mid(2, header.size()), header);
        // Two bytes, the header and the 8232 bytes of the table account for the whole stream, so
        // nothing may trail it.
        QCOMPARE(exchanges[0].data.size(), 2 + header.size() + 8232);
        QVERIFY(exchanges[0].data.mid(2 + header.size()).startsWith("TLGUVLUT"));
        // The command ends in a newline and carries the 8 of display_8, not the warp 12 set in the
        // scene.
        QCOMPARE(exchanges[1].command,
                 QByteArray("{\"command\":\"uvlut_update\",\"target_ip\":\"127.0.0.1\",\"warpeditor_index\":8}\n"));
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles.at(0), QStringLiteral("Update LUT"));
        QCOMPARE(boxes.texts.at(0), QStringLiteral("Uploaded display_8.uvlut to 127.0.0.1 and removed the temporary "
                                                   "LUT file.\n\nSent uvlut_update to Tarvolent Server."));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Updated LUT display_8.uvlut to 127.0.0.1"));
        QCOMPARE(leftTemporaryFolders(), foldersBefore);
    }

    // The service takes the table, the server is unreachable: the warning ends with why.
    void updateWithoutTheServer()
    {
        TarvolentPeer::Step upload;
        upload.listener = TarvolentPeer::Listener::Service;
        upload.upload = true;
        // finish here and allfinish in the test above: either reply counts as a completed upload.
        upload.reply = R"({"action":"finish"})";
        TarvolentPeer peer({upload});
        // Binding to port 0 yields a free port; once closed, nothing listens there and a
        // connection is refused. The number is read before close(), since serverPort() returns 0
        // afterwards.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 dead = probe.serverPort();
        probe.close();
        MainWindow window;
        window.tarvolentLink.commandPort = dead;
        window.tarvolentLink.connectBudgetMs = 300;
        window.tarvolentLink.servicePort = peer.servicePort();
        window.tarvolentLink.dataPort = peer.dataPort();
        window.projectFilePath = QStringLiteral("/saved/show.tvp");
        lutScene(window);
        LutDialogAnswer answer;
        answerLutDialog(&answer);
        BoxWatch boxes;
        boxes.arm();
        window.updateProjectorCameraUvLut(0, nullptr);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles.at(0), QStringLiteral("Update LUT"));
        QCOMPARE(boxes.texts.at(0),
                 QStringLiteral("Uploaded display_8.uvlut to 127.0.0.1 and removed the temporary LUT file.\n\n"
                                "Could not send uvlut_update to Tarvolent Server:\n"
                                "Could not connect to 127.0.0.1:%1 (Connection refused)")
                     .arg(dead));
        QCOMPARE(peer.exchanges().size(), 1);
    }

    // What stops the command before any table is made.
    void refusals()
    {
        MainWindow window;
        SceneProbe *scene = addLiveView(window).scene;
        BoxWatch boxes;
        boxes.arm();
        // No dialog answer is armed for the first two calls: they have to stop before opening one.
        // The box counts below add up over the whole test, as one BoxWatch serves it.
        window.exportProjectorCameraUvLut(-1, nullptr);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.titles.at(0), QStringLiteral("Export failed"));
        QCOMPARE(boxes.texts.at(0), QStringLiteral("Add an output projector first."));

        scene->append(lensObject(3, QStringLiteral("Lonely"), 32, 16));
        window.updateProjectorCameraUvLut(-1, nullptr);
        QTRY_COMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.titles.at(1), QStringLiteral("Update LUT"));
        QCOMPARE(boxes.texts.at(1), QStringLiteral("Save the project first so the LUT can be created in the project folder."));

        // One projector and no camera: nothing to choose, so only Cancel closes the dialog.
        LutDialogAnswer answer;
        answerLutDialog(&answer);
        window.exportProjectorCameraUvLut(-1, nullptr);
        QVERIFY(answer.shown);
        // accept is true in the answer, yet the disabled OK sends the handler down its reject
        // path.
        QVERIFY(!answer.okEnabled);
        QCOMPARE(answer.source, QString());
        QVERIFY2(answer.labels.contains(QStringLiteral("No source to map from: add a camera to the scene (or a second "
                                                       "projector) whose picture the LUT samples.")),
                 qPrintable(answer.labels.join(QLatin1Char('|'))));
        // Still two: cancelling the dialog raises no box.
        QCOMPARE(boxes.texts.size(), 2);
    }
};

QTEST_MAIN(TestThreeDViewUvLut)
#include "tst_threedviewuvlut.moc"
