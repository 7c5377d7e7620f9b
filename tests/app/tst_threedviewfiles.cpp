// Pointing a 3D object at another file, on a live 3D view of the real window under Xvfb:
// another spelling of the same file changes nothing, files of the wrong kind are refused
// with the path shown, a DXF object pointed at an OBJ file becomes an OBJ object, and the
// dialog starts in the remembered folder when the current file is gone.
#include <QtTest>

#include "tests/app/threedview_fixture.h"
#include "tests/dialog_answers.h"

#include "app/MainWindow.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

using namespace threedview_test;

namespace {

// The smallest useful mesh: three vertices and one face. OBJ counts vertices from 1, so the face
// reads 1 2 3.
const QByteArray kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
// DXF is a list of pairs, a group code on one line and its value on the next. This holds a single
// LINE on layer 0 from (0, 0, 0), codes 10, 20 and 30, to (1000, 0, 0), codes 11, 21 and 31.
const QByteArray kLineDxf = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1000\n21\n0\n31\n0\n"
                            "0\nENDSEC\n0\nEOF\n";

// A failing QVERIFY marks the test as failed but returns from this helper alone; the caller
// carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Records the first message box shown while it is alive and closes it.
struct BoxWatch {
    QString title;
    QString text;
    // Set with the first box and not reset, so one watch serves one expected box.
    bool seen = false;
    QTimer poll;
    // Must be called before the command under test. A message box holds up its caller while it is
    // open, but timers keep firing, so the poll can find the box and close it. The slot uses this
    // object directly and stops with the timer, which is a member and ends with it.
    void arm()
    {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto *box = shownWindow<QMessageBox>();
            // After the first box the poll answers nothing more, so the recorded title and text
            // are not overwritten by a later one.
            if (!box || seen)
                return;
            seen = true;
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        poll.start();
    }
};

} // namespace

class TestThreeDViewFiles : public QObject {
    Q_OBJECT

private:
    // Shared by the tests, which is why changeFileStartsWhereTheFileIs() puts the file it deletes
    // into a folder of its own.
    QTemporaryDir dir;

    QString file(const QString &name) const { return dir.filePath(name); }

    // An OBJ mesh object made current in a new view of the window.
    SceneProbe *viewWithMesh(MainWindow &window, const QString &path, bool dxf)
    {
        // The dxf flag picks the importer and the source code that goes with it, -200010 for DXF
        // and -200004 for OBJ. The window owns the returned scene, so it is valid as long as the
        // window is.
        SceneProbe *scene = addLiveView(window).scene;
        QString error;
        const bool read = dxf ? scene->importDxfFile(path, QString(), -200010, &error)
                              : scene->importObjFile(path, QString(), -200004, &error);
        // QVERIFY cannot be used in a function that returns a value. A failed import is just
        // logged, and the caller's checks on the file path then fail.
        if (!read)
            qWarning("import failed: %s", qPrintable(error));
        // The imported object is the last in the list. Commands that change a file work on the
        // current object, so it is made current explicitly.
        scene->setCurrentObjectIndex(scene->objectCount() - 1);
        return scene;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewfiles"));
        QVERIFY(dir.isValid());
        // The folder has to exist before the writes below, since opening a file for writing does
        // not create its directory.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        writeFile(file(QStringLiteral("room.obj")), kTriangleObj);
        // Upper case in both name and suffix, for the check that the suffix decides the kind of
        // mesh regardless of case.
        writeFile(file(QStringLiteral("sub/ROOM.OBJ")), kTriangleObj);
        writeFile(file(QStringLiteral("plan.dxf")), kLineDxf);
        // This file exists and is readable, so its refusal can only come from its kind. The broken
        // PNG next has the right suffix, and there the contents are at fault.
        writeFile(file(QStringLiteral("notes.txt")), "not a mesh\n");
        writeFile(file(QStringLiteral("broken.png")), "not an image\n");
        QImage picture(40, 20, QImage::Format_RGBA8888);
        picture.fill(Qt::green);
        QVERIFY(picture.save(file(QStringLiteral("poster.png"))));
    }

    // Clears after each test and row, so a folder remembered by one cannot upset the rows that
    // expect empty settings.
    void cleanup() { QSettings().clear(); }

    // Another spelling of the current file, or an empty field, changes nothing and asks nothing.
    void theSameFileChangesNothing_data()
    {
        QTest::addColumn<QString>("typed");
        // The rows can use file() because initTestCase() has run by the time Qt Test asks for the
        // data.
        const QString path = file(QStringLiteral("room.obj"));
        QTest::newRow("doubled separator") << QString(path).replace(QStringLiteral("/room"), QStringLiteral("//room"));
        QTest::newRow("dot segment") << QString(path).replace(QStringLiteral("/room"), QStringLiteral("/./room"));
        // Leaves through the sub folder and comes back: /x/room.obj becomes /x/sub/../room.obj, a
        // different string for the same file.
        QTest::newRow("up and back") << QString(path).replace(QStringLiteral("/room"), QStringLiteral("/sub/../room"));
        QTest::newRow("trailing space") << path + QStringLiteral("  ");
        QTest::newRow("cleared field") << QString();
    }
    void theSameFileChangesNothing()
    {
        QFETCH(QString, typed);
        MainWindow window;
        SceneProbe *scene = viewWithMesh(window, file(QStringLiteral("room.obj")), false);
        // Counted after the import, so a later difference could come from the replace command
        // alone.
        const size_t undoSteps = scene->undoEntries().size();
        BoxWatch watch;
        watch.arm();
        window.replace3DObjectFile(typed);
        // The text of an unexpected box is printed as the reason for the failure.
        QVERIFY2(!watch.seen, qPrintable(watch.text));
        QCOMPARE(scene->undoEntries().size(), undoSteps);
        // The object keeps the original spelling, not the one typed.
        QCOMPARE(scene->currentMeshFilePath(), file(QStringLiteral("room.obj")));
        QVERIFY(QSettings().value(QStringLiteral("paths/objImportDirectory")).isNull());
    }

    // The wrong kind of file is refused with the path as typed; nothing is remembered.
    void filesOfTheWrongKindAreRefused_data()
    {
        QTest::addColumn<bool>("imageObject");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString txt = file(QStringLiteral("notes.txt"));
        const QString missing = file(QStringLiteral("gone.obj"));
        const QString broken = file(QStringLiteral("broken.png"));
        const QString mesh = file(QStringLiteral("room.obj"));
        QTest::newRow("text file for a mesh") << false << txt << "Change Mesh"
                                              << QStringLiteral("Select a valid OBJ or DXF file:\n") + txt;
        // The file name ends in a blank when typed and without it in the message: the path is
        // trimmed before it is tested and shown.
        QTest::newRow("missing OBJ") << false << missing + QStringLiteral(" ") << "Change Mesh"
                                     << QStringLiteral("Select a valid OBJ or DXF file:\n") + missing;
        // The folder exists, so a test for existence alone would let it through.
        QTest::newRow("folder") << false << dir.path() << "Change Mesh"
                                << QStringLiteral("Select a valid OBJ or DXF file:\n") + dir.path();
        QTest::newRow("unreadable image") << true << broken << "Change Image"
                                          << QStringLiteral("Select a valid image file:\n") + broken;
        // A perfectly good OBJ file, refused because the current object is an image. The kind of
        // object decides which files are accepted.
        QTest::newRow("mesh for an image") << true << mesh << "Change Image"
                                           << QStringLiteral("Select a valid image file:\n") + mesh;
    }
    void filesOfTheWrongKindAreRefused()
    {
        QFETCH(bool, imageObject);
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QFETCH(QString, text);
        MainWindow window;
        SceneProbe *scene = nullptr;
        QString before;
        if (imageObject) {
            scene = addLiveView(window).scene;
            const QString poster = file(QStringLiteral("poster.png"));
            scene->addImagePlane(QImage(poster), QStringLiteral("poster"), 40, 20, -200011, 0.0f, false, poster, 0, 0);
            before = scene->currentImageFilePath();
        } else {
            scene = viewWithMesh(window, file(QStringLiteral("room.obj")), false);
            before = scene->currentMeshFilePath();
        }
        // Two empty paths would compare equal at the end, so a failed import or image load has to
        // be caught here.
        QVERIFY(!before.isEmpty());
        BoxWatch watch;
        watch.arm();
        window.replace3DObjectFile(typed);
        QVERIFY(watch.seen);
        QCOMPARE(watch.title, title);
        QCOMPARE(watch.text, text);
        QCOMPARE(imageObject ? scene->currentImageFilePath() : scene->currentMeshFilePath(), before);
        // Looks at the whole store instead of one key, so it covers the mesh and the image folders
        // alike.
        QVERIFY(QSettings().allKeys().isEmpty());
    }

    // The code follows the new file's suffix, upper case included; its folder is remembered
    // under the OBJ key.
    void aDxfObjectPointedAtAnObjGetsTheObjCode()
    {
        MainWindow window;
        SceneProbe *scene = viewWithMesh(window, file(QStringLiteral("plan.dxf")), true);
        // The index is kept to show that the same object is changed in place: its code and kind
        // differ afterwards, its position does not.
        const int index = scene->currentObjectIndex();
        // Kind 7 goes with a DXF mesh and kind 6 with an OBJ mesh, as the checks after the two
        // replacements confirm.
        QCOMPARE(scene->object(index).kind, 7);
        const QString objFile = file(QStringLiteral("sub/ROOM.OBJ"));
        BoxWatch watch;
        watch.arm();
        window.replace3DObjectFile(objFile);
        QVERIFY2(!watch.seen, qPrintable(watch.text));
        QCOMPARE(scene->object(index).sourceCode, -200004);
        QCOMPARE(scene->object(index).kind, 6);
        QCOMPARE(scene->currentMeshFilePath(), objFile);
        QCOMPARE(QSettings().value(QStringLiteral("paths/objImportDirectory")).toString(), file(QStringLiteral("sub")));
        // The folder goes under the key of the new file's type, so the DXF key stays unset until
        // the step back below.
        QVERIFY(QSettings().value(QStringLiteral("paths/dxfImportDirectory")).isNull());
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Mesh file changed."));

        // And back: the DXF code.
        window.replace3DObjectFile(file(QStringLiteral("plan.dxf")));
        QCOMPARE(scene->object(index).sourceCode, -200010);
        QCOMPARE(scene->object(index).kind, 7);
        QCOMPARE(QSettings().value(QStringLiteral("paths/dxfImportDirectory")).toString(), dir.path());
    }

    void anImageObjectTakesAnotherImage()
    {
        MainWindow window;
        SceneProbe *scene = addLiveView(window).scene;
        const QString poster = file(QStringLiteral("poster.png"));
        scene->addImagePlane(QImage(poster), QStringLiteral("poster"), 40, 20, -200011, 0.0f, false, poster, 0, 0);
        // Another size and colour than the poster, so the two pictures cannot be confused.
        QImage other(30, 60, QImage::Format_RGBA8888);
        other.fill(Qt::red);
        const QString sign = file(QStringLiteral("sub/sign.png"));
        QVERIFY(other.save(sign));
        window.replace3DObjectFile(sign);
        QCOMPARE(scene->currentImageFilePath(), sign);
        // Images have a folder key of their own, separate from the OBJ and DXF ones.
        QCOMPARE(QSettings().value(QStringLiteral("paths/3dImageImportDirectory")).toString(), file(QStringLiteral("sub")));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Image file changed."));
    }

    // While the Selected Object panel fills its fields, their edits are not commands.
    void nothingWhileThePanelFillsItsFields()
    {
        MainWindow window;
        SceneProbe *scene = viewWithMesh(window, file(QStringLiteral("room.obj")), false);
        // Set by hand to put the window in the state it has while the panel is being filled. The
        // DXF below is a valid file, so the flag is the one thing that can stop the change.
        window.active3DView.updatingSelectedObjectPanel = true;
        window.replace3DObjectFile(file(QStringLiteral("plan.dxf")));
        window.active3DView.updatingSelectedObjectPanel = false;
        QCOMPARE(scene->currentMeshFilePath(), file(QStringLiteral("room.obj")));
    }

    void changeFileNeedsAFileObject()
    {
        MainWindow window;
        SceneProbe *scene = addLiveView(window).scene;
        scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        BoxWatch watch;
        watch.arm();
        // No file dialog answer is armed: the refusal has to come before a dialog opens.
        window.change3DObjectFile();
        QCOMPARE(watch.title, QStringLiteral("Change File"));
        QCOMPARE(watch.text, QStringLiteral("Select an imported mesh or image object first."));
    }

    // With the current file gone the dialog starts in the OBJ folder, also for a DXF object;
    // with it present, in its own folder. The choice is then applied.
    void changeFileStartsWhereTheFileIs_data()
    {
        QTest::addColumn<bool>("deleteCurrent");
        QTest::newRow("current file present") << false;
        QTest::newRow("current file deleted") << true;
    }
    void changeFileStartsWhereTheFileIs()
    {
        QFETCH(bool, deleteCurrent);
        // Three different folders take part: this one for the current file, sub for the remembered
        // one, and the shared one for the chosen file. The start folder therefore shows which rule
        // was used.
        QTemporaryDir own;
        const QString current = QDir(own.path()).filePath(QStringLiteral("stage.dxf"));
        writeFile(current, kLineDxf);
        MainWindow window;
        SceneProbe *scene = viewWithMesh(window, current, true);
        // Removed after the import, so the object still holds the path of a file that is gone.
        if (deleteCurrent)
            QVERIFY(QFile::remove(current));
        // Only the OBJ key is set although the object is a DXF mesh; the dialog has to find its
        // start folder through it.
        QSettings().setValue(QStringLiteral("paths/objImportDirectory"), file(QStringLiteral("sub")));

        QString startedIn;
        QString caption;
        const QString chosen = file(QStringLiteral("room.obj"));
        // The callback writes to locals by reference, which works because change3DObjectFile()
        // returns after the dialog has closed.
        whenShown<QFileDialog>([&](QFileDialog *dialog) {
            startedIn = dialog->directory().absolutePath();
            caption = dialog->windowTitle();
            chooseInFileDialog(dialog, chosen);
        });
        window.change3DObjectFile();
        QCOMPARE(caption, QStringLiteral("Change Mesh"));
        QCOMPARE(startedIn, deleteCurrent ? file(QStringLiteral("sub")) : own.path());
        // The DXF object takes the chosen OBJ file, so the change is applied as if the path had
        // been typed.
        QCOMPARE(scene->currentMeshFilePath(), chosen);
    }
};

int main(int argc, char **argv)
{
    // Has to come before the QApplication below is constructed.
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestThreeDViewFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threedviewfiles.moc"
