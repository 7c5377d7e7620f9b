// The 3D view's export commands on the real window under Xvfb, answered through Qt's own
// file dialog: default names from the view title, suffix rules, the remembered folder
// (stored before the writer runs, never on Cancel), the report of success and failure, the
// PNG holding the captured view, the selected-objects and projector-scene names, and the
// panel buttons that run them.
#include <QtTest>

#include "tests/app/threedview_fixture.h"
#include "tests/dialog_answers.h"

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>

namespace {

// The view mesh file export stores its folder under this same key, so the two kinds of export
// share one remembered folder. The tests both seed it and read it back.
const QString kFolderKey = QStringLiteral("paths/3dViewExportDirectory");

// Opens one more 3D view and returns its scene widget. The title goes to the active view's panel
// while the widget comes from the last tab, so this relies on show3DView() appending the new tab
// and making it active. Calling it twice gives two tabs, which panelButtons() needs.
D3D11SceneWidget *addView(MainWindow &window, const QString &title)
{
    window.show3DView(nullptr);
    if (QLineEdit *edit = window.active3DView.panel.titleEdit)
        edit->setText(title);
    return window.threeDViewTabs.constLast()->state()->sceneWidget;
}

using threedview_test::showAndActivate;

// What the file dialog showed, and the name typed into it (empty: Cancel).
struct DialogSeen {
    // These stay empty when the dialog never appears, so tests check shown before they trust a
    // comparison with them.
    QString title, filter, folder, proposed;
    bool shown = false;
};

// Arms the answer and returns at once, so it has to be called before the command that opens the
// dialog. The callback runs while that command is still waiting, which means seen must outlive the
// command; answer is copied into the callback.
void answerFileDialog(DialogSeen *seen, const QString &answer)
{
    whenShown<QFileDialog>([seen, answer](QFileDialog *dialog) {
        seen->shown = true;
        seen->title = dialog->windowTitle();
        // Qt splits a filter string at ";;", so joining with the same mark gives back the form the
        // command passed in. With a single filter, as for DXF, no mark appears.
        seen->filter = dialog->nameFilters().join(QStringLiteral(";;"));
        seen->folder = dialog->directory().absolutePath();
        // This is the object name Qt gives the name field of its own widget dialog. A native
        // dialog has no such child, and proposed would then stay empty.
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            seen->proposed = edit->text();
        // The fields are read before this point because either answer closes the dialog.
        if (answer.isEmpty())
            dialog->reject();
        else
            chooseInFileDialog(dialog, answer);
    });
}

// The boxes the shared recorder accepted, as "title|text".
QStringList boxTexts(const MessageBoxRecorder &recorder)
{
    // One list comparison then checks the number, order, title and text of the boxes together, for
    // example "Export failed|No 3D object is selected.".
    QStringList texts;
    for (const MessageBoxRecorder::Box &box : recorder.boxes)
        texts << box.title + QLatin1Char('|') + box.text;
    return texts;
}

using Command = void (MainWindow::*)();

// Turns the word in a data row into the member function to run. A word that matches none of the
// cases, "maya" among them, ends at the projector scene export, so a misspelt word shows up as a
// wrong dialog title rather than as an error here.
Command commandNamed(const QString &name)
{
    if (name == QLatin1String("dxf"))
        return &MainWindow::export3DViewDxf;
    if (name == QLatin1String("fbx"))
        return &MainWindow::export3DViewFbx;
    if (name == QLatin1String("obj"))
        return &MainWindow::export3DViewObj;
    if (name == QLatin1String("usd"))
        return &MainWindow::export3DViewUsd;
    if (name == QLatin1String("png"))
        return &MainWindow::export3DViewPng;
    if (name == QLatin1String("selected"))
        return &MainWindow::exportSelected3DObjectObj;
    return &MainWindow::export3DProjectorScene;
}

} // namespace

// Each test builds its own MainWindow, so views and selections do not carry over from one to the
// next. QSettings does outlive a window, which is why init() empties it.
class TestThreeDViewExports : public QObject {
    Q_OBJECT

    QTemporaryDir files;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A default-constructed QSettings finds its store through these two names, so they must be
        // set before the first one is made. The application name belongs to this test program,
        // which keeps clear() in init() away from the settings of other programs.
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewexports"));
        // Forces the widget dialog, whose children answerFileDialog() looks up; a native one could
        // not be read or answered that way.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(files.isValid());
    }
    // Qt Test calls this before each test function and before each of its data rows, so a folder
    // stored by one row cannot make the next one pass.
    void init() { QSettings().clear(); }

    // In each row, answer is what gets typed and written is the file name that must exist
    // afterwards. The %1 in status stands for the full path in native separators.
    void namesAndSuffixes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("dialogTitle");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("status");
        // The colon cannot stay in a file name and becomes an underscore, while the spaces are
        // kept: "Main Hall: Front" gives "Main Hall_ Front". The typed name has no suffix, so .dxf
        // is added.
        QTest::newRow("DXF from a titled view")
            << "dxf" << "Main Hall: Front" << "Main Hall_ Front.dxf" << "scene" << "scene.dxf"
            << "Export 3D View DXF for AutoCAD" << "AutoCAD DXF (*.dxf)" << "Exported AutoCAD DXF: %1";
        // A title of blanks counts as no title and gives the fallback name 3d_view. The suffix
        // check ignores case, otherwise the file would become scene.DXF.dxf.
        QTest::newRow("DXF suffix in capitals kept") << "dxf" << "   " << "3d_view.dxf" << "scene.DXF" << "scene.DXF"
                                                     << "Export 3D View DXF for AutoCAD" << "AutoCAD DXF (*.dxf)"
                                                     << "Exported AutoCAD DXF: %1";
        QTest::newRow("FBX") << "fbx" << "Stage" << "Stage.fbx" << "stage" << "stage.fbx" << "Export 3D View FBX"
                             << "Autodesk FBX (*.fbx)" << "Exported 3D View FBX: %1";
        QTest::newRow("OBJ") << "obj" << "Stage" << "Stage.obj" << "pack" << "pack.obj" << "Export 3D View OBJ"
                             << "Wavefront OBJ (*.obj)" << "Exported 3D View OBJ: %1";
        // USD has two accepted suffixes. The proposal uses .usda, but a typed .usd is left as it
        // is.
        QTest::newRow("USD keeps .usd") << "usd" << "Stage" << "Stage.usda" << "scene.usd" << "scene.usd"
                                        << "Export 3D View USD" << "Universal Scene Description (*.usda *.usd)"
                                        << "Exported 3D View USD: %1";
        // A foreign suffix is treated as part of the name and .usda goes after it, unlike the Maya
        // row below, where scene.txt turns into scene.ma.
        QTest::newRow("USD adds .usda to .txt") << "usd" << "Stage" << "Stage.usda" << "scene.txt" << "scene.txt.usda"
                                                << "Export 3D View USD" << "Universal Scene Description (*.usda *.usd)"
                                                << "Exported 3D View USD: %1";
        QTest::newRow("PNG") << "png" << "Stage" << "Stage.png" << "view" << "view.png" << "Export 3D View PNG"
                             << "PNG Image (*.png)" << "Exported 3D View PNG: %1";
        // The proposed name comes from the selected projector, "Front", and not from the view
        // title "Stage".
        QTest::newRow("Maya scene replaces the suffix")
            << "maya" << "Stage" << "Front_projector_scene.ma" << "scene.txt" << "scene.ma" << "Export Projector Scene"
            << "Maya ASCII (*.ma)" << "Exported projector/camera scene: %1";
        QTest::newRow("Maya scene keeps .MA") << "maya" << "Stage" << "Front_projector_scene.ma" << "SCENE.MA"
                                              << "SCENE.MA" << "Export Projector Scene" << "Maya ASCII (*.ma)"
                                              << "Exported projector/camera scene: %1";
    }

    void namesAndSuffixes()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QString, proposed);
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QFETCH(QString, dialogTitle);
        QFETCH(QString, filter);
        QFETCH(QString, status);
        // A new folder per row, so the size check and the listing printed on failure concern this
        // row's file and no leftovers.
        QTemporaryDir folder;
        // Seeds the remembered folder; the dialog must open there, and the bare name in answer is
        // resolved against it.
        QSettings().setValue(kFolderKey, folder.path());

        MainWindow window;
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = addView(window, title);
        // The mesh exporters refuse a view without a visible mesh, as
        // cancelFailureAndStaleFolder() shows, so the scene gets a box.
        scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        scene->addProjector(QStringLiteral("Front"), 520, 260, -200001);
        // Index 1 is the projector, added after the box. The Maya row needs it selected, since
        // that command refuses anything but a projector or camera.
        scene->selectObject(1);

        DialogSeen seen;
        answerFileDialog(&seen, answer);
        // An unexpected box is accepted and listed here instead of holding up the test, and the
        // comparison below then prints its text.
        MessageBoxRecorder boxes;
        (window.*commandNamed(command))();
        QVERIFY(seen.shown);
        QCOMPARE(boxTexts(boxes), QStringList());
        QCOMPARE(seen.title, dialogTitle);
        QCOMPARE(seen.filter, filter);
        QCOMPARE(seen.folder, folder.path());
        QCOMPARE(seen.proposed, proposed);
        const QString path = QDir(folder.path()).filePath(written);
        // QFileInfo reports size 0 for a file that does not exist, so this one check covers both a
        // missing and an empty file. The listing shows which name was written instead.
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(QDir(folder.path()).entryList().join(' ')));
        QCOMPARE(window.statusBar()->currentMessage(), status.arg(QDir::toNativeSeparators(path)));
        QCOMPARE(QSettings().value(kFolderKey).toString(), folder.path());
        // Closing the dialog must hand the keyboard back to the view. That can take some event
        // processing, hence the retrying check.
        QTRY_VERIFY(scene->hasFocus());
    }

    // Cancel writes and stores nothing; a failing writer still stores the folder and says
    // why in one box; a deleted folder makes the dialog start in the guide-export folder.
    void cancelFailureAndStaleFolder()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        // The view is left without objects, which is what makes the writers fail in the second
        // part.
        D3D11SceneWidget *scene = addView(window, QStringLiteral("Empty"));
        QTemporaryDir folder;
        {
            // The block ends this recorder's life before the loop below creates its own.
            DialogSeen seen;
            answerFileDialog(&seen, QString());
            MessageBoxRecorder boxes;
            window.export3DViewDxf();
            QVERIFY(seen.shown);
            QVERIFY(boxTexts(boxes).isEmpty());
            // init() removed the key, so finding it here could only mean that the cancelled
            // command stored it.
            QVERIFY(!QSettings().contains(kFolderKey));
            QTRY_VERIFY(scene->hasFocus());
        }
        // The wording tells which objects count: a projector alone is something to export for FBX
        // and USD, but not for OBJ.
        const struct {
            Command command;
            QString message;
        } failures[] = {
            {&MainWindow::export3DViewDxf, QStringLiteral("No visible mesh objects are available for OBJ export.")},
            {&MainWindow::export3DViewFbx,
             QStringLiteral("No visible mesh objects or projectors are available for FBX export.")},
            {&MainWindow::export3DViewUsd,
             QStringLiteral("No visible mesh objects or projectors are available for USD export.")},
            {&MainWindow::export3DViewObj, QStringLiteral("No visible mesh objects are available for OBJ export.")},
        };
        for (const auto &failure : failures) {
            // Without this, the folder stored in the previous round would satisfy the check below
            // even if the present command stored nothing.
            QSettings().remove(kFolderKey);
            DialogSeen seen;
            // A full path, because no remembered folder points here at this moment.
            answerFileDialog(&seen, folder.filePath(QStringLiteral("nothing")));
            MessageBoxRecorder boxes;
            (window.*failure.command)();
            QTRY_COMPARE(boxTexts(boxes), QStringList{QStringLiteral("Export failed|") + failure.message});
            QCOMPARE(QSettings().value(kFolderKey).toString(), folder.path());
            // A failed export must not leave a partial or empty file behind either.
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
        }

        const QString gone = folder.filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(gone));
        // The folder is remembered while it exists and removed afterwards, which leaves a stale
        // path in the settings.
        QSettings().setValue(kFolderKey, gone);
        QVERIFY(QDir(gone).removeRecursively());
        DialogSeen seen;
        answerFileDialog(&seen, QString());
        window.export3DViewFbx();
        QCOMPARE(seen.folder, QDir(window.guideExportDirectory()).absolutePath());
        // Falling back to another start folder does not rewrite the setting; since the dialog was
        // cancelled, the stale path is still there.
        QCOMPARE(QSettings().value(kFolderKey).toString(), gone);
    }

    // The picture is the view as captured before the dialog, pixel for pixel.
    void pngHoldsTheCapturedView()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = addView(window, QStringLiteral("Picture"));
        scene->addBox(QStringLiteral("Box"), 2000, 1000, 1000, -200006);
        // A newly opened view may not have a picture yet, so the capture is repeated until it is
        // not null.
        QTRY_VERIFY(!scene->captureImage(true).isNull());
        // Taken before the command runs, with the scene unchanged in between. Both images are
        // converted to one format, because the loaded PNG may come in another and QImage compares
        // equal only within the same format.
        const QImage expected = scene->captureImage(true).convertToFormat(QImage::Format_RGBA8888);
        QTemporaryDir folder;
        QSettings().setValue(kFolderKey, folder.path());
        DialogSeen seen;
        // Typed without a suffix and read back as view.png, so this also passes through the PNG
        // suffix rule.
        answerFileDialog(&seen, QStringLiteral("view"));
        window.export3DViewPng();
        const QImage saved(folder.filePath(QStringLiteral("view.png")));
        QCOMPARE(saved.size(), expected.size());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGBA8888), expected);

        // A picture that cannot be saved says where.
        QFile blocker(folder.filePath(QStringLiteral("file")));
        // A plain file named "file" stands where the path below needs a directory, so
        // file/view.png cannot be created whatever rights the user has.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString unwritable = folder.filePath(QStringLiteral("file/view.png"));
        answerFileDialog(&seen, unwritable);
        MessageBoxRecorder boxes;
        window.export3DViewPng();
        QTRY_COMPARE(boxTexts(boxes), QStringList{QStringLiteral("Export failed|Could not save 3D View PNG file:\n%1")
                                                  .arg(QDir::toNativeSeparators(unwritable))});
    }

    void selectedObjectNames_data()
    {
        QTest::addColumn<QStringList>("objects");
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<QString>("proposed");
        // Several objects take the view title with _selected added; a single one gives its own
        // name, and an empty name falls back to selected_object.
        QTest::newRow("two selected") << QStringList{"Box 1", "Box 2"} << QList<int>{0, 1} << "Stage_selected.obj";
        QTest::newRow("one selected") << QStringList{"Box 1", "Box 2"} << QList<int>{1} << "Box 2.obj";
        QTest::newRow("one without a name") << QStringList{""} << QList<int>{0} << "selected_object.obj";
    }

    void selectedObjectNames()
    {
        QFETCH(QStringList, objects);
        QFETCH(QList<int>, selection);
        QFETCH(QString, proposed);
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        // A scene whose objects the test reaches: names the panel would never let through.
        const threedview_test::LiveView view = threedview_test::addLiveView(window);
        // Has to follow addLiveView(), since active3DView refers to the view just opened.
        window.active3DView.panel.titleEdit->setText(QStringLiteral("Stage"));
        SceneProbe *scene = view.scene;
        for (const QString &name : objects) {
            scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
            // addBox() appends, so the last index is the box just made, and its name is
            // overwritten directly in the scene object.
            scene->object(scene->objectCount() - 1).name = name;
        }
        // The second argument is the current object, here the last one in the selection; for {0,
        // 1} that is index 1.
        scene->setSelection(std::vector<int>(selection.begin(), selection.end()), selection.constLast());
        QTemporaryDir folder;
        QSettings().setValue(kFolderKey, folder.path());
        DialogSeen seen;
        answerFileDialog(&seen, QStringLiteral("picked"));
        window.exportSelected3DObjectObj();
        QCOMPARE(seen.title, QStringLiteral("Export Selected OBJ"));
        QCOMPARE(seen.proposed, proposed);
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Exported selected OBJ: %1")
                     .arg(QDir::toNativeSeparators(folder.filePath(QStringLiteral("picked.obj")))));
        // A file that cannot be opened gives an empty array, so the count below is 0 and the test
        // fails there with plain numbers.
        const QByteArray obj = [&] {
            QFile file(folder.filePath(QStringLiteral("picked.obj")));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // An OBJ file starts each object with a line "o name"; the leading line break restricts
        // the count to line starts. In the "one selected" row the scene holds two boxes but the
        // count must be 1, so the unselected one was left out.
        QCOMPARE(obj.count("\no "), qsizetype(selection.size()));
    }

    // Commands that need a selection say so without a dialog.
    void nothingToExport()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = addView(window, QStringLiteral("Stage"));
        scene->addBox(QStringLiteral("Box"), 1000, 1000, 1000, -200006);
        // Clears the selection explicitly, because adding the box may have made it the current
        // one.
        scene->setSelection({}, -1);
        MessageBoxRecorder boxes;
        window.exportSelected3DObjectObj();
        QTRY_COMPARE(boxTexts(boxes), QStringList{"Export failed|No 3D object is selected."});
        // Now something is selected, but a box is neither projector nor camera, so the second
        // command refuses for a different reason.
        scene->selectObject(0);
        window.export3DProjectorScene();
        // The recorder keeps the first box in its list, so the second refusal brings the count to
        // 2.
        QTRY_COMPARE(boxTexts(boxes).size(), 2);
        QCOMPARE(boxTexts(boxes).constLast(), QStringLiteral("Export failed|Select a projector or camera object first."));
        QVERIFY(!QSettings().contains(kFolderKey));

        // Without a 3D view nothing happens.
        MainWindow empty;
        // No dialog answer is armed here, so these calls have to return without opening one.
        empty.export3DViewDxf();
        empty.export3DViewPng();
        empty.exportSelected3DObjectObj();
        empty.export3DProjectorScene();
        QVERIFY(!QSettings().contains(kFolderKey));
    }

    // The button column holds the exact caption. "OBJ" exports the whole view and "Export OBJ"
    // just the selection, so a partial match would pick the wrong button.
    void panelButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialogTitle");
        QTest::newRow("PNG") << "PNG" << "Export 3D View PNG";
        QTest::newRow("OBJ") << "OBJ" << "Export 3D View OBJ";
        QTest::newRow("DXF") << "DXF (CAD)" << "Export 3D View DXF for AutoCAD";
        QTest::newRow("FBX") << "FBX" << "Export 3D View FBX";
        QTest::newRow("USD") << "USD" << "Export 3D View USD";
        QTest::newRow("selected") << "Export OBJ" << "Export Selected OBJ";
        QTest::newRow("projector scene") << "Export Projector Scene" << "Export Projector Scene";
    }

    // Each button exports its own tab's view, whichever tab was active.
    void panelButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, dialogTitle);
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *first = addView(window, QStringLiteral("First"));
        first->addProjector(QStringLiteral("Front"), 520, 260, -200001);
        // The selected projector gives the two selection commands something to work on, and they
        // would otherwise refuse before the dialog.
        first->selectObject(0);
        ThreeDViewTab *firstTab = window.threeDViewTabs.constFirst();
        // Opening the second view makes it the active one, so the button clicked below belongs to
        // a tab in the background.
        addView(window, QStringLiteral("Second"));
        QPushButton *target = nullptr;
        // The search stays inside the first tab, because the second one has buttons with the same
        // captions.
        for (QPushButton *candidate : firstTab->findChildren<QPushButton *>())
            if (candidate->text() == button)
                target = candidate;
        QVERIFY(target);
        // click() does nothing on a disabled button; checked here, that case is not mistaken for a
        // missing dialog.
        QVERIFY(target->isEnabled());
        DialogSeen seen;
        answerFileDialog(&seen, QString());
        target->click();
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, dialogTitle);
        // The dialog title does not tell the two views apart, so this is the check that the click
        // switched to the button's own view. It holds although the dialog was cancelled.
        QCOMPARE(window.active3DView.sceneWidget, first);
    }
};

int main(int argc, char **argv)
{
    // Runs before the QApplication is constructed, which is why main() is written out here instead
    // of using QTEST_MAIN alone.
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestThreeDViewExports test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threedviewexports.moc"
