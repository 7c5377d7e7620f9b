// Adding to a 3D View on the real window under Xvfb: the Add Objects buttons with their
// kinds, names, sizes and source codes, the Add Person dialog, image and mesh files from
// dialogs, drops and lists with one warning box for what failed, the Add Guide dialog, and
// guide changes reaching the 3D views.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewDefaults.h"
#include "app/ThreeDViewTab.h"
#include "d3d/SharedGuideTexture.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"
#include "tests/app/threedview_fixture.h"
#include "tests/dialog_answers.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

using threedview_test::showAndActivate;
using threedview_test::addView;
using threedview_test::sceneOf;

// The using-declaration makes the scene's protected dropEvent nameable from outside. The member
// pointer taken through it still has the type of the class that declares the handler, so a test
// can call it on an ordinary scene and need not create a DropPeek.
struct DropPeek : D3D11SceneWidget {
    using D3D11SceneWidget::dropEvent;
};

// Replaces the file if it exists. write() returns -1 on an error and may return fewer bytes than
// asked, so comparing with the full size catches both; the file is closed when the QFile leaves
// scope.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The smallest mesh with a face: three vertices and one triangle. OBJ counts vertices from 1,
// hence "f 1 2 3".
const QByteArray kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
// DXF is pairs of lines, a group code and then its value. Here an ENTITIES section holds one LINE
// from (0, 0), codes 10 and 20, to (2000, 0), codes 11 and 21.
const QByteArray kLineDxf =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n2000\n21\n0\n0\nENDSEC\n0\nEOF\n";

// The pieces of the Add Guide dialog a test reads and clicks.
struct AddGuideDialog {
    QDialog *dialog = nullptr;
    QCheckBox *selectAll = nullptr;
    QList<QCheckBox *> rows;
    QPushButton *addSelected = nullptr;
    QStringList texts;

    // The pieces are found by their visible text, so renaming a button or "Select All" in the
    // dialog leaves a null pointer here. The raw pointers belong to the dialog and must not be
    // used once it is gone.
    explicit AddGuideDialog(QDialog *shown)
        : dialog(shown)
    {
        for (QCheckBox *box : shown->findChildren<QCheckBox *>()) {
            // Every check box that is not "Select All" counts as a guide row. The tests index rows
            // in the order the guide tabs were added.
            if (box->text() == QStringLiteral("Select All"))
                selectAll = box;
            else
                rows.append(box);
        }
        for (QPushButton *button : shown->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Add Selected"))
                addSelected = button;
        }
        for (QLabel *label : shown->findChildren<QLabel *>()) {
            // The line break marks a row's caption, such as "Hall\n1920 x 1200px"; single-line
            // labels of the dialog are passed over.
            if (label->text().contains(QLatin1Char('\n')))
                texts.append(label->text());
        }
    }
};

// A dialog of the window's own: not a file dialog or a message box.
QDialog *shownPlainDialog()
{
    // Gives the first visible match, so a test should have one such dialog open at a time. File
    // dialogs and message boxes derive from QDialog and would match too, which is why they are
    // ruled out by type.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && !qobject_cast<QFileDialog *>(dialog) && !qobject_cast<QMessageBox *>(dialog))
            return dialog;
    }
    return nullptr;
}

// Call this before the command that opens the dialog. The command returns after the dialog has
// closed, so the handler has to run from a timer inside the dialog's own event loop. Handlers that
// capture a test's locals by reference also rely on running before that test returns.
void whenPlainDialogShown(std::function<void(QDialog *)> handle)
{
    auto *poll = new QTimer;
    auto *tries = new int(0);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, handle] {
        QDialog *dialog = shownPlainDialog();
        // The counter bounds the wait: at 20 ms a tick, the 501st tick without a dialog gives up
        // after about 10 seconds, and the handler is then not called. The test notices through the
        // values the handler should have set.
        if (dialog || ++*tries > 500) {
            // Stopping comes before the handler, because clicks in the handler may run more events
            // and another tick would call it twice. The timer is in the middle of its own signal
            // here, so it is released with deleteLater() and not deleted on the spot.
            poll->stop();
            poll->deleteLater();
            delete tries;
            if (dialog)
                handle(dialog);
        }
    });
    poll->start();
}

// Kind 0 is an object that shows a guide. The scene is read through its current object, so this
// call moves the selection and leaves the last object current; set the index again before checking
// a particular one.
QList<int> guideObjectIndices(D3D11SceneWidget *scene)
{
    QList<int> indices;
    for (int i = 0; i < scene->objectCount(); ++i) {
        scene->setCurrentObjectIndex(i);
        if (scene->currentObject()->kind == 0)
            indices.append(i);
    }
    return indices;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a matching _data
// function once for each row. The folder of test files is a member so that it lasts through all of
// them and is removed with the test object.
class TestThreeDViewAdd : public QObject {
    Q_OBJECT

    QTemporaryDir files;

    QString filePath(const QString &name) const { return files.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode and the names below come before any QSettings is made. The default QSettings
        // picks its store by organization and application name, so init() clears this test's own
        // settings and not those of the real program.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewadd"));
        // A native file dialog would not offer the Qt widgets through which the tests fill in a
        // file name and press the buttons.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(files.isValid());
        QVERIFY(threedview_test::solidPicture(1920, 1080, Qt::darkCyan).save(filePath(QStringLiteral("stage.png"))));
        QVERIFY(threedview_test::solidPicture(1, 1, Qt::red).save(filePath(QStringLiteral("dot.png"))));
        // Two dots in the name: the object is expected to be called "plan.rev", so just the last
        // suffix may be cut off.
        QVERIFY(writeFile(filePath(QStringLiteral("plan.rev.obj")), kTriangleObj));
        // The upper-case suffix checks that the file type is recognised whatever the case.
        QVERIFY(writeFile(filePath(QStringLiteral("TRUSS.OBJ")), kTriangleObj));
        QVERIFY(writeFile(filePath(QStringLiteral("floor.dxf")), kLineDxf));
        QVERIFY(writeFile(filePath(QStringLiteral("notes.txt")), "not a mesh\n"));
        // A picture by its suffix but not by its content, so it gets past a check of the name and
        // fails on loading.
        QVERIFY(writeFile(filePath(QStringLiteral("broken.png")), "not a picture"));
        // Nothing but a suffix, which would leave an empty object name; meshList() expects "OBJ"
        // for it.
        QVERIFY(writeFile(filePath(QStringLiteral(".obj")), kTriangleObj));
    }
    // Runs before each test and each data row, so a remembered folder found later was written by
    // that very row.
    void init() { QSettings().clear(); }

    // Each button adds to its own view even while another view is the active one, shows
    // hidden objects again and gives the scene the focus.
    void everyAddButton_data()
    {
        // One row for each button: the kind, name, size in millimetres and source code of the
        // object it should add. A width of -1 leaves the size unchecked, as for the two mesh
        // files. Several buttons share kind 6, so there the source code tells the objects apart.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("widthMm");
        QTest::addColumn<int>("heightMm");
        QTest::addColumn<int>("code");
        // Table order is the group's order.
        QTest::newRow("Image") << "Image" << 1 << "stage" << 1920 << 1080 << -200011;
        QTest::newRow("Plane") << "Plane" << 1 << "Plane" << 6000 << 3000 << -200000;
        QTest::newRow("Cylinder") << "Cylinder" << 2 << "Cylinder" << 12566 << 3000 << -200002;
        QTest::newRow("Box") << "Box" << 6 << "Box" << 1000 << 1000 << -200006;
        QTest::newRow("Horseshoe") << "Horseshoe" << 6 << "Horseshoe" << 6000 << 3000 << -200007;
        QTest::newRow("L Shape") << "L Shape" << 6 << "L Shape" << 4000 << 3000 << -200014;
        QTest::newRow("Sphere") << "Sphere" << 6 << "Sphere" << 4000 << 4000 << -200016;
        QTest::newRow("Circle Plane") << "Circle Plane" << 6 << "Circle Plane" << 4000 << 4000 << -200017;
        QTest::newRow("Projector") << "Projector" << 3 << "Projector" << 520 << 260 << -200001;
        QTest::newRow("Camera") << "Camera" << 4 << "Camera" << 300 << 260 << -200013;
        // The dialog is set to 1705 in this row, not left at its default of 1700, so both
        // roundings show: the width becomes 501 and the name says 171 cm.
        QTest::newRow("Person") << "Person" << 5 << "Person 171 cm" << 501 << 1705 << -200003;
        QTest::newRow("OBJ Mesh") << "OBJ Mesh" << 6 << "plan.rev" << -1 << -1 << -200004;
        QTest::newRow("DXF") << "DXF" << 7 << "floor" << -1 << -1 << -200010;
        QTest::newRow("Curve") << "Curve" << 8 << "Curve" << 1 << 1 << -200012;
        QTest::newRow("Distance") << "Distance" << 9 << "Distance Measure" << 1000 << 1 << -200008;
        QTest::newRow("Comment") << "Comment" << 10 << "Comment" << 1 << 1 << -200009;
    }
    void everyAddButton()
    {
        QFETCH(QString, button);
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(int, widthMm);
        QFETCH(int, heightMm);
        QFETCH(int, code);
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *target = addView(window);
        ThreeDViewTab *other = addView(window);
        D3D11SceneWidget *scene = sceneOf(target);
        scene->setShowObjects(false);
        // This order leaves the target's tab in front while the other view is the active one. A
        // button that added to the active view, and not to its own, would then put its object in
        // the wrong scene and fail the counts below.
        window.mainTabs->setCurrentWidget(target);
        window.activate3DViewTab(other);

        // The Add Objects group's button of that text.
        QPushButton *clicked = nullptr;
        // The group is reached through the parent of its Add Plane button, so a button with the
        // same text elsewhere in the panel or window cannot be picked by mistake.
        for (QPushButton *b : target->state()->panel.addPlaneButton->parentWidget()->findChildren<QPushButton *>()) {
            if (b->text() == button)
                clicked = b;
        }
        QVERIFY(clicked);

        const QHash<QString, QString> chosenFiles{{"Image", filePath("stage.png")},
                                                  {"OBJ Mesh", filePath("plan.rev.obj")},
                                                  {"DXF", filePath("floor.dxf")}};
        QString dialogTitle;
        QString dialogFilter;
        // The answer to a dialog must be waiting before the click, since click() returns after the
        // dialog is closed. Buttons in neither branch are expected to add their object without
        // asking.
        if (chosenFiles.contains(button)) {
            whenShown<QFileDialog>([&](QFileDialog *dialog) {
                dialogTitle = dialog->windowTitle();
                dialogFilter = dialog->nameFilters().join(QStringLiteral(";;"));
                chooseInFileDialog(dialog, chosenFiles.value(button));
            });
        } else if (button == QStringLiteral("Person")) {
            whenPlainDialogShown([&](QDialog *dialog) {
                dialogTitle = dialog->windowTitle();
                auto *height = dialog->findChild<QSpinBox *>();
                QVERIFY(height);
                QCOMPARE(height->value(), 1700);
                height->setValue(1705);
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
        }
        // Created before the click so that a warning box raised by the command is recorded.
        MessageBoxRecorder boxes;
        clicked->click();

        // value(0) gives a default box when the list is empty, so building the failure text cannot
        // read past its end.
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        QCOMPARE(window.activeThreeDViewTab, target);
        QCOMPARE(sceneOf(other)->objectCount(), 0);
        QCOMPARE(scene->objectCount(), 1);
        // The index is not set here: the object just added has to be the current one already.
        const GuideObject *object = scene->currentObject();
        QVERIFY(object);
        QCOMPARE(object->kind, kind);
        QCOMPARE(object->name, name);
        QCOMPARE(object->sourceCode, code);
        if (button == QStringLiteral("L Shape")) {
            // Its widthMm is the unrolled width of its texture.
            QCOMPARE(qRound(object->lShapeHalfWidth * 2000), widthMm);
            QCOMPARE(qRound(object->lShapeHalfHeight * 2000), heightMm);
        } else if (widthMm >= 0) {
            QCOMPARE(object->widthMm, widthMm);
            QCOMPARE(object->heightMm, heightMm);
        }
        QVERIFY(scene->objectsShown());
        // Focus may arrive with later events, so the check is repeated until it holds or times
        // out.
        QTRY_VERIFY(scene->hasFocus());

        const QHash<QString, QString> titles{{"Image", "Add Image"}, {"OBJ Mesh", "Add OBJ Mesh"}, {"DXF", "Add DXF"},
                                             {"Person", "Add Person"}};
        // For a button without an entry value() gives an empty title, equal to a dialogTitle that
        // was never set. The line therefore also checks that such a button opened none of the
        // dialogs awaited above.
        QCOMPARE(dialogTitle, titles.value(button));
        const QHash<QString, QString> keys{{"Image", "paths/3dImageImportDirectory"},
                                           {"OBJ Mesh", "paths/objImportDirectory"},
                                           {"DXF", "paths/dxfImportDirectory"}};
        if (keys.contains(button)) {
            QCOMPARE(QSettings().value(keys.value(button)).toString(), files.path());
            QCOMPARE(object->sourceFilePath, chosenFiles.value(button));
            // A name without a dot must be choosable too.
            QVERIFY2(dialogFilter.contains(button == "Image" ? "All Files (*)" : button == "DXF" ? "*.dxf" : "*.obj"),
                     qPrintable(dialogFilter));
        }
        // Plane and Image both make an object of kind 1; the pivot is where they differ, at the
        // bottom centre for a plane but not for an image.
        if (button == QStringLiteral("Plane"))
            QVERIFY(object->pivotBottomCenter);
        if (button == QStringLiteral("Image"))
            QVERIFY(!object->pivotBottomCenter);
        if (button == QStringLiteral("Curve"))
            QCOMPARE(window.statusBar()->currentMessage(),
                     QStringLiteral("Click points on the y=0 plane. Right-click or Esc to finish."));
    }

    void personWidths_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        // The widths fit 500 mm for a height of 1700, in proportion and rounded: 1705 * 500 / 1700
        // = 501.47 gives 501. A height of 1 would round to 0 and is held at 1.
        QTest::newRow("1700") << 1700 << 500 << "Person 170 cm";
        QTest::newRow("1705 rounds up") << 1705 << 501 << "Person 171 cm";
        QTest::newRow("1") << 1 << 1 << "Person 1 cm";
        QTest::newRow("0 holds at 1") << 0 << 1 << "Person 1 cm";
        QTest::newRow("100000") << 100000 << 29412 << "Person 10000 cm";
        // The width stops growing at a height of 100000, while the name does not: 250000 keeps the
        // width of 29412 but reads 25000 cm.
        QTest::newRow("above the limit") << 250000 << 29412 << "Person 25000 cm";
    }
    void personWidths()
    {
        QFETCH(int, height);
        QFETCH(int, width);
        QFETCH(QString, name);
        QCOMPARE(personWidthForHeight(height), width);
        QCOMPARE(personObjectName(height), name);
    }

    void cancelledDialogsAddNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("person") << "person";
        QTest::newRow("image") << "image";
        QTest::newRow("obj") << "obj";
    }
    void cancelledDialogsAddNothing()
    {
        QFETCH(QString, command);
        MainWindow window;
        ThreeDViewTab *view = addView(window);
        // The person dialog is a plain QDialog, so it needs the polling helper; the other two
        // commands open a file dialog.
        if (command == QStringLiteral("person")) {
            whenPlainDialogShown([](QDialog *dialog) { dialog->reject(); });
            window.add3DPerson();
        } else {
            whenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
            command == QStringLiteral("image") ? window.add3DImage() : window.add3DObj();
        }
        QCOMPARE(sceneOf(view)->objectCount(), 0);
        // Just the "paths/" keys are looked at, because the window may store other settings of its
        // own.
        QVERIFY(QSettings().allKeys().filter(QStringLiteral("paths/")).isEmpty());
    }

    // Without an active view the commands do nothing and ask nothing.
    void noActiveViewDoesNothing()
    {
        MainWindow window;
        ThreeDViewTab *view = addView(window);
        window.activate3DViewTab(nullptr);
        MessageBoxRecorder boxes;
        window.add3DBox();
        window.add3DPerson();
        window.add3DImage();
        // These files do not exist. With an active view they would raise a warning box, so silence
        // shows that the view is checked before the files.
        window.add3DImageFiles({filePath("missing.png")});
        window.add3DMeshFiles({filePath("missing.obj")});
        window.add3DGuideImages();
        // Gives a dialog or box that opens late the time to appear before the checks that there is
        // none.
        QTest::qWait(60);
        QVERIFY(!shownPlainDialog());
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(sceneOf(view)->objectCount(), 0);
    }

    // The good files are added in order, once each; one box lists the rest; the folder of
    // each kind is remembered under its own key.
    void meshList()
    {
        MainWindow window;
        ThreeDViewTab *view = addView(window);
        D3D11SceneWidget *scene = sceneOf(view);
        scene->setShowObjects(false);
        const QString truss = filePath("TRUSS.OBJ");
        const QString missing = filePath("gone.obj");
        const QString notes = filePath("notes.txt");
        MessageBoxRecorder boxes;
        // Six entries, three objects: the second TRUSS.OBJ is a repeat, and notes.txt and gone.obj
        // go to the box. The missing gone.obj has a fitting suffix, yet gets the same wording as
        // the text file.
        window.add3DMeshFiles({truss, notes, truss, missing, filePath("floor.dxf"), filePath(".obj")});
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // The first box is there by now; the extra wait would let a second one show, so the count
        // after it proves that the failures share one box.
        QTest::qWait(60);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Add Mesh"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("%1: not an OBJ or DXF file.\n%2: not an OBJ or DXF file.")
                                          .arg(QDir::toNativeSeparators(notes), QDir::toNativeSeparators(missing)));
        // Plain text keeps characters such as < or & in a file name from being read as markup.
        QCOMPARE(boxes.boxes[0].format, Qt::PlainText);

        QCOMPARE(scene->objectCount(), 3);
        const QList<std::pair<QString, int>> expected{{"TRUSS", 6}, {"floor", 7}, {"OBJ", 6}};
        for (int i = 0; i < 3; ++i) {
            scene->setCurrentObjectIndex(i);
            QCOMPARE(scene->currentObject()->name, expected[i].first);
            QCOMPARE(scene->currentObject()->kind, expected[i].second);
        }
        QVERIFY(scene->objectsShown());
        QCOMPARE(QSettings().value("paths/objImportDirectory").toString(), files.path());
        QCOMPARE(QSettings().value("paths/dxfImportDirectory").toString(), files.path());
    }

    // An OBJ that cannot be read: its folder is still remembered, the reason names the file.
    void unreadableMeshInAList()
    {
        QTemporaryDir other;
        // The file exists and has the right suffix, so it passes the check that stops notes.txt
        // and fails on being read. Its own folder tells the remembered path apart from that of the
        // shared test files.
        const QString empty = other.filePath(QStringLiteral("empty.obj"));
        QVERIFY(writeFile(empty, "# nothing\n"));
        MainWindow window;
        ThreeDViewTab *view = addView(window);
        MessageBoxRecorder boxes;
        window.add3DMeshFiles({empty});
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // Just the start is compared, which leaves the wording of the reader's reason free to
        // change.
        QVERIFY2(boxes.boxes[0].text.startsWith(QDir::toNativeSeparators(empty) + QStringLiteral(": ")),
                 qPrintable(boxes.boxes[0].text));
        QCOMPARE(sceneOf(view)->objectCount(), 0);
        QCOMPARE(QSettings().value("paths/objImportDirectory").toString(), other.path());
    }

    void imageList()
    {
        MainWindow window;
        ThreeDViewTab *view = addView(window);
        D3D11SceneWidget *scene = sceneOf(view);
        const QString stage = filePath("stage.png");
        const QString missing = filePath("gone.png");
        const QString broken = filePath("broken.png");
        MessageBoxRecorder boxes;
        // Five entries, two objects: the repeated stage.png is added once, and the missing and the
        // broken picture each get their own reason in the box, in list order.
        window.add3DImageFiles({stage, missing, stage, broken, filePath("dot.png")});
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Add Image"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("%1: file not found.\n%2: image load failed.")
                                          .arg(QDir::toNativeSeparators(missing), QDir::toNativeSeparators(broken)));
        QCOMPARE(scene->objectCount(), 2);
        scene->setCurrentObjectIndex(1);
        QCOMPARE(scene->currentObject()->name, QStringLiteral("dot"));
        // One pixel counts as one millimetre, so the 1 x 1 picture makes the smallest plane.
        QCOMPARE(scene->currentObject()->widthMm, 1);
        QCOMPARE(scene->currentObject()->heightMm, 1);
        QCOMPARE(QSettings().value("paths/3dImageImportDirectory").toString(), files.path());
    }

    // Only an added plane remembers its folder.
    void failedImageKeepsTheFolder()
    {
        QTemporaryDir other;
        const QString broken = other.filePath(QStringLiteral("broken.png"));
        QVERIFY(writeFile(broken, "not a picture"));
        MainWindow window;
        addView(window);
        MessageBoxRecorder boxes;
        window.add3DImageFiles({broken});
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // Unlike a mesh, whose folder is remembered even when reading fails, a picture that does
        // not load must leave the key unwritten.
        QVERIFY(!QSettings().contains("paths/3dImageImportDirectory"));
    }

    void singleMeshFailureNamesTheCommand()
    {
        QTemporaryDir other;
        const QString empty = other.filePath(QStringLiteral("empty.dxf"));
        // A DXF that ends at once and holds no entities, so there is nothing to add.
        QVERIFY(writeFile(empty, "0\nEOF\n"));
        MainWindow window;
        ThreeDViewTab *view = addView(window);
        whenShown<QFileDialog>([&](QFileDialog *dialog) { chooseInFileDialog(dialog, empty); });
        MessageBoxRecorder boxes;
        window.add3DDxf();
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // A file chosen through the command is reported under the command's title, where a list of
        // meshes uses "Add Mesh".
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Add DXF"));
        QVERIFY(!boxes.boxes[0].text.isEmpty());
        QCOMPARE(sceneOf(view)->objectCount(), 0);
        QCOMPARE(QSettings().value("paths/dxfImportDirectory").toString(), other.path());
    }

    // Files dropped on a view that is not the active one land in that view.
    void dropsReachTheirView()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        ThreeDViewTab *target = addView(window);
        ThreeDViewTab *other = addView(window);
        window.mainTabs->setCurrentWidget(target);
        window.activate3DViewTab(other);
        QMimeData data;
        // One mesh and one picture in a single drop, so both kinds have to be sorted out and added
        // to the same view. The event keeps a pointer to this data, which must therefore outlive
        // it.
        data.setUrls({QUrl::fromLocalFile(filePath("TRUSS.OBJ")), QUrl::fromLocalFile(filePath("stage.png"))});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The scene's own drop handling, as a finished drag calls it.
        (sceneOf(target)->*(&DropPeek::dropEvent))(&drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(window.activeThreeDViewTab, target);
        QCOMPARE(sceneOf(other)->objectCount(), 0);
        D3D11SceneWidget *scene = sceneOf(target);
        QCOMPARE(scene->objectCount(), 2);
        QCOMPARE(scene->objectDisplayNames(), (QList<QString>{"TRUSS", "stage"}));
    }

    // "Select All" follows the rows: partial while some are checked, and "Add Selected"
    // needs one.
    void addGuideCheckState()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        threedview_test::addGuide(window, QStringLiteral("Hall"));
        GuideTab *second = threedview_test::addGuide(window, QStringLiteral("Stage"));
        threedview_test::addGuide(window, QStringLiteral("Floor"));
        ThreeDViewTab *view = addView(window);
        // The remembered guide is a tab index of the window, not a place among the guides. It
        // decides which row is checked when the dialog opens, here the second.
        window.active3DView.guideTabIndex = window.mainTabs->indexOf(second);
        QStringList log;
        whenPlainDialogShown([&](QDialog *shown) {
            AddGuideDialog d(shown);
            // Writes the dialog's state as one string: x for a checked row, then "Select All" as 0
            // unchecked, 1 partial or 2 checked, then whether "Add Selected" is enabled. "-x-
            // all=1 add=1" means that just the second row is checked.
            const auto state = [&] {
                QStringList rows;
                for (QCheckBox *row : d.rows)
                    rows << (row->isChecked() ? "x" : "-");
                return rows.join(QString()) + QStringLiteral(" all=%1 add=%2")
                                                  .arg(int(d.selectAll->checkState()))
                                                  .arg(d.addSelected->isEnabled());
            };
            log << state();
            d.rows[1]->click();
            log << state();
            d.selectAll->click();
            log << state();
            d.rows[0]->click();
            log << state();
            // Clicked while partial, "Select All" checks every row and does not clear them: "-xx"
            // becomes "xxx". The next click, from fully checked, clears them all.
            d.selectAll->click();
            log << state();
            d.selectAll->click();
            log << state();
            // Sorted, so the comparison does not depend on the order in which the labels are
            // found.
            d.texts.sort();
            log << d.texts.join(QLatin1Char('|'));
            shown->reject();
        });
        window.add3DGuideImages();
        // The log is compared after the dialog has closed. A failing QCOMPARE inside the handler
        // would return before reject() and leave the dialog open, with the command still waiting.
        QCOMPARE(log, (QStringList{"-x- all=1 add=1", "--- all=0 add=0", "xxx all=2 add=1", "-xx all=1 add=1",
                                   "xxx all=2 add=1", "--- all=0 add=0",
                                   "Floor\n1920 x 1200px|Hall\n1920 x 1200px|Stage\n1920 x 1200px"}));
        // Cancelled: nothing added, the remembered guide unchanged.
        QCOMPARE(sceneOf(view)->objectCount(), 0);
        QCOMPARE(window.active3DView.guideTabIndex, window.mainTabs->indexOf(second));
        // Every row's thumbnail is cached now.
        QCOMPARE(window.guideThumbnails.size(), 3);
    }

    void addGuideWithOneGuide()
    {
        MainWindow window;
        threedview_test::addGuide(window, QStringLiteral("Hall"));
        addView(window);
        bool checked = false;
        Qt::CheckState all = Qt::Unchecked;
        whenPlainDialogShown([&](QDialog *shown) {
            AddGuideDialog d(shown);
            // The size is tested first so that rows[0] is not read from an empty list. No
            // remembered guide is set here; a lone guide is expected to be checked anyway.
            checked = d.rows.size() == 1 && d.rows[0]->isChecked();
            all = d.selectAll->checkState();
            shown->reject();
        });
        window.add3DGuideImages();
        QVERIFY(checked);
        QCOMPARE(all, Qt::Checked);
    }

    void addGuideWithoutGuides()
    {
        MainWindow window;
        addView(window);
        MessageBoxRecorder boxes;
        // No dialog handler is set up, because the command should stop at the warning box and not
        // open a dialog without rows.
        window.add3DGuideImages();
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Add Guide"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("No guide tab is available."));
    }

    // Untitled guides are named by their place among the checked rows, not in the list.
    void addGuideNamesByCheckedPosition()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        GuideTab *first = threedview_test::addGuide(window, QStringLiteral("Hall"));
        GuideTab *second = threedview_test::addGuide(window);
        GuideTab *third = threedview_test::addGuide(window);
        QVERIFY(second->title().isEmpty() && third->title().isEmpty());
        ThreeDViewTab *view = addView(window);
        D3D11SceneWidget *scene = sceneOf(view);
        scene->setShowObjects(false);
        window.active3DView.guideTabIndex = window.mainTabs->indexOf(first);
        QStringList texts;
        whenPlainDialogShown([&](QDialog *shown) {
            AddGuideDialog d(shown);
            texts = d.texts;
            // The first guide starts out checked, so this click clears it and the next two check
            // the others. The dialog lists those as "Guide 2" and "Guide 3", but as the first and
            // second checked rows they become "Guide 1" and "Guide 2".
            d.rows[0]->click();
            d.rows[1]->click();
            d.rows[2]->click();
            d.addSelected->click();
        });
        window.add3DGuideImages();
        QVERIFY2(texts.size() == 3 && texts[1].startsWith("Guide 2\n") && texts[2].startsWith("Guide 3\n"),
                 qPrintable(texts.join('|')));
        QCOMPARE(scene->objectDisplayNames(), (QList<QString>{"Guide 1", "Guide 2"}));
        // An object made from a guide carries that guide's source id as its source code, which
        // ties it to the right tab although the names are renumbered.
        const QList<int> sources{MainWindow::guideSourceId(second), MainWindow::guideSourceId(third)};
        for (int i = 0; i < 2; ++i) {
            scene->setCurrentObjectIndex(i);
            QCOMPARE(scene->currentObject()->kind, 0);
            QCOMPARE(scene->currentObject()->sourceCode, sources[i]);
            QCOMPARE(scene->currentObject()->widthMm, 1920);
        }
        QVERIFY(scene->objectsShown());
        // After adding, the remembered guide is the first checked one, no longer the one set
        // before the dialog.
        QCOMPARE(window.active3DView.guideTabIndex, window.mainTabs->indexOf(second));
    }

    // A changed guide reaches every view that shows it, with its new size and name; while a
    // project loads nothing follows.
    void guideChangesReachEveryView_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::newRow("normal") << false;
        QTest::newRow("project loading") << true;
    }
    void guideChangesReachEveryView()
    {
        QFETCH(bool, loading);
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        GuideTab *guide = threedview_test::addGuide(window, QStringLiteral("Hall"));
        const int id = MainWindow::guideSourceId(guide);
        QList<D3D11SceneWidget *> scenes;
        for (int i = 0; i < 2; ++i) {
            ThreeDViewTab *view = addView(window);
            const GuideSettings s = guide->settings();
            // The id passed here is what links the object to its guide. Both scenes get the same
            // id, so one change has to update both.
            sceneOf(view)->addGuideImage(guide->sharedGuideTexture(), QStringLiteral("Hall"), s.real_width,
                                         s.real_height, id, 0.0f, false, s.col, s.row);
            scenes << sceneOf(view);
        }
        window.refreshGuideThumbnail(guide);
        const QImage thumbnailBefore = window.guideThumbnail(guide);
        QVERIFY(!thumbnailBefore.isNull());

        GuideSettings changed = guide->settings();
        // The shape changes from 1920 x 1200 to 4000 x 1000, so a thumbnail drawn again gets other
        // proportions, which the size comparison at the end relies on.
        changed.real_width = 4000;
        changed.real_height = 1000;
        changed.explain = QStringLiteral("Main Hall");
        guide->applySettings(changed, false);
        // The flag is up just around the call, so the guide itself has changed in both rows and
        // the difference lies in whether the window passes the change on.
        window.projectLoading = loading;
        window.handleGuideTabChanged(guide);
        window.projectLoading = false;

        for (D3D11SceneWidget *scene : scenes) {
            scene->setCurrentObjectIndex(0);
            const GuideObject *object = scene->currentObject();
            QCOMPARE(object->name, loading ? QStringLiteral("Hall") : QStringLiteral("Main Hall"));
            QCOMPARE(object->widthMm, loading ? 1920 : 4000);
            QCOMPARE(object->heightMm, loading ? 1200 : 1000);
        }
        const QImage thumbnailAfter = window.guideThumbnail(guide);
        // Reads both ways: while loading, the old thumbnail must stay and the sizes match;
        // otherwise it must have been redrawn and the sizes differ.
        QCOMPARE(thumbnailAfter.size() == thumbnailBefore.size(), loading);
    }

    // A temporary guide tab goes with its thumbnail; the objects that showed it stay as
    // plain planes.
    void removingATemporaryGuideTab()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        GuideTab *keep = threedview_test::addGuide(window, QStringLiteral("Keep"));
        GuideTab *temporary = threedview_test::addGuide(window, QStringLiteral("Temporary"));
        // Taken while the tab exists, since the window is asked about this id again after the tab
        // is removed.
        const int id = MainWindow::guideSourceId(temporary);
        ThreeDViewTab *view = addView(window);
        D3D11SceneWidget *scene = sceneOf(view);
        const GuideSettings s = temporary->settings();
        scene->addGuideImage(temporary->sharedGuideTexture(), QStringLiteral("Temporary"), s.real_width,
                             s.real_height, id, 0.0f, false, s.col, s.row);
        window.refreshGuideThumbnail(temporary);
        window.refreshGuideThumbnail(keep);
        // A QPointer turns null when the tab is destroyed, so it can be tested afterwards where a
        // plain pointer could not.
        const QPointer<GuideTab> gone(temporary);

        // Neither an id that no tab has nor -1 may remove anything; both guides must still be
        // there.
        window.removeTemporaryGuideTab(MainWindow::guideSourceId(keep) + 100);
        window.removeTemporaryGuideTab(-1);
        QCOMPARE(window.guideTabCount(), 2);

        window.removeTemporaryGuideTab(id);
        QCOMPARE(window.tabIndexForGuideSourceId(id), -1);
        QCOMPARE(window.guideTabCount(), 1);
        QVERIFY(window.guideThumbnail(temporary).isNull());
        QVERIFY(!window.guideThumbnail(keep).isNull());
        // The tab may be destroyed later from the event loop, so its end is waited for and not
        // expected at once.
        QTRY_VERIFY(!gone);
        // The object is still counted but no longer has kind 0: it lost its link to the guide and
        // was not deleted with it.
        QVERIFY(guideObjectIndices(scene).isEmpty());
        QCOMPARE(scene->objectCount(), 1);
    }
};

int main(int argc, char **argv)
{
    // Has to run before the QApplication is constructed, which is why the test has its own main()
    // and not the one QTEST_MAIN would supply.
    gpu::prepareApplication();
    QApplication application(argc, argv);
    // Declared after the application, so it is destroyed first, and its temporary folder is
    // removed while the application still exists.
    TestThreeDViewAdd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_threedviewadd.moc"
