// The project commands on a real main window under Xvfb, with real files in temporary
// folders: round trips, the container on disk, damaged files, merge offsets, change
// detection and the questions built on it, moved project folders, backups, drops, the
// start-up sample and the File menu. Questions and file choosers are answered through
// the window's seams; the unsaved-changes box is also answered once as a user would.
#include <QtTest>

#include "app/ThreeDViewTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneDocumentState.h"
#include "scene/core/SceneObject.h"
#include "scene/live/LiveTextureSources.h"
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"
#include "app/RecentProjects.h"
#include "canvas/CanvasTab.h"
#include "canvas/CanvasWidget.h"
#include "guide/SourceCard.h"
#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "project/ProjectDocument.h"
#include "tests/app/project_window_fixture.h"
#include "tests/platform/movie_fixtures.h"
#include "tests/scene/card_compare.h"
#include "tests/project/written_file_fixture.h"
#include "tests/view3d/view3d_fixtures.h"
#include "view3d/Guide3DViewJson.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <QAbstractButton>

namespace {

using project_test::Answers;
using project_test::makeWindow;

// Makes the parent folders first because QImage::save creates none, and hands the path back so
// that a call can stand inside an assignment. The picture is one flat colour, so a test can tell
// by pixel (0, 0) which file it is looking at, and its size of 8 by 6 is checked again after a
// project folder has moved.
QString writeImage(const QString &path, const QColor &color)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path);
    return path;
}

// A guide with a custom title, a logo and three layers whose images lie in `folder`.
GuideSettings fixtureGuide(int n, const QString &folder)
{
    // The explain text, "Hall 0" for n = 0, is the text the tests expect on the guide's tab. The
    // custom document title is given different wording, so a tab that took its text from the wrong
    // field would show up in the tab comparisons.
    GuideSettings guide;
    guide.explain = QStringLiteral("Hall %1").arg(n);
    guide.document_custom_title_enabled = true;
    guide.document_custom_title = QStringLiteral("Custom title %1").arg(n);
    guide.logo_path = writeImage(folder + QStringLiteral("/source/logo_%1.png").arg(n), Qt::red);
    guide.ensureCellColors();
    // Layers 0 and 1 get image files named img_n_0.png and img_n_1.png directly in the folder,
    // while layer 2 is a circular mask without a file. The centres step from 0.2 to 0.3 to 0.4, so
    // layers that change places no longer compare equal.
    for (int l = 0; l < 3; ++l) {
        GuideImageObject layer;
        layer.name = QStringLiteral("Layer %1.%2").arg(n).arg(l);
        layer.center_x = 0.2 + 0.1 * l;
        layer.center_y = 0.3;
        layer.width = 0.25;
        layer.height = 0.2;
        if (l == 2) {
            layer.type = QStringLiteral("mask");
            layer.mask_shape = QStringLiteral("circle");
        } else {
            layer.file_path = writeImage(folder + QStringLiteral("/img_%1_%2.png").arg(n).arg(l), Qt::blue);
        }
        guide.image_objects.append(layer);
    }
    return guide;
}

// A guide image of the first guide and a text box, the second guide chosen.
CanvasTabSettings fixtureCanvas()
{
    // Both guide numbers here are positions in the guide list, so the project that holds this
    // canvas needs at least two guides. The merge test depends on these values: behind three open
    // guides the selected guide 1 must become 4 and the picture's guide 0 must become 3, while the
    // text box, which names no guide, stays at -1.
    CanvasTabSettings canvas;
    canvas.title = QStringLiteral("Stage plan");
    canvas.selectedGuideIndex = 1;
    CanvasObjectSettings guideImage;
    guideImage.guideIndex = 0;
    guideImage.name = QStringLiteral("Hall 0"); // a guide picture carries its guide's title
    CanvasObjectSettings textBox;
    textBox.objectType = QStringLiteral("text_box");
    textBox.name = QStringLiteral("b");
    textBox.textBoxText = QStringLiteral("Stage left");
    canvas.objects = {guideImage, textBox};
    return canvas;
}

// Written as raw JSON without a transform version, so the round trip can show that a save adds
// version 2. The selectors are chosen for the merge test: guide 0 and texture guide 1 have to move
// by the number of open guides, the 0 inside the second texture layer has to stay, and the
// projector value -2 has to come back as -1.
QJsonObject keptView()
{
    return QJsonObject{{QStringLiteral("title"), QStringLiteral("Room")},
                       {QStringLiteral("objects"),
                        QJsonArray{QJsonObject{{QStringLiteral("guide_index"), 0},
                                               {QStringLiteral("projector_image_guide_index"), -2},
                                               {QStringLiteral("texture_guide_index"), 1},
                                               {QStringLiteral("texture_layer_2"),
                                                QJsonObject{{QStringLiteral("guide_index"), 0}}}}}}};
}

// The zone's name and its x of 1.5 are looked up again in the saved file, which shows that the
// settings of a lidar tab pass through opening and saving with their values intact.
QJsonObject keptLidar()
{
    // No sensors: nothing may connect anywhere.
    return QJsonObject{{QStringLiteral("sensors"), QJsonArray()},
                       {QStringLiteral("trigger_zones"),
                        QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Door")}, {QStringLiteral("x"), 1.5}}}}};
}

// Canvas, Hall 0, Scan, Hall 1, Room, Hall 2; Hall 1 current.
ProjectDocument mixedDocument(const QString &folder)
{
    // The entries give the tab order. The number in a guide, canvas or view entry is a position in
    // that kind's own list, whereas the lidar entry carries its settings itself. Hall 1 is
    // therefore entry 3 in the tab row but guide 1 in the guide list, and the tests use that
    // difference to tell tab indexes from guide positions.
    ProjectDocument document;
    for (int n = 0; n < 3; ++n)
        document.guides.append(fixtureGuide(n, folder));
    document.activeGuide = 1;
    document.canvasTabs.append(fixtureCanvas());
    document.views.append(Stored3DView{keptView(), true});
    // The single-view field repeats the first view. The round-trip test expects a saved file to
    // keep this pairing, with three_d_view equal to the first element of three_d_views.
    document.legacy3DView = document.views.constFirst();
    document.entries = {{QStringLiteral("canvas"), 0, {}},
                        {QStringLiteral("guide"), 0, {}},
                        {QStringLiteral("lidar"), 0, keptLidar()},
                        {QStringLiteral("guide"), 1, {}},
                        {QStringLiteral("3dView"), 0, {}},
                        {QStringLiteral("guide"), 2, {}}};
    document.currentTab = 3;
    return document;
}

// Leaves the entries and the current tab at their defaults, so the guide tabs are expected in list
// order: two guides open as "Hall 0", "Hall 1" and the "+" tab.
ProjectDocument guidesDocument(const QString &folder, int count)
{
    ProjectDocument document;
    for (int n = 0; n < count; ++n)
        document.guides.append(fixtureGuide(n, folder));
    return document;
}

// A failed write is only logged and the path is returned all the same, so the calling test fails a
// little later when it opens or reads the file. The warning printed before that names the real
// cause. Returning the path lets the call be nested inside loadProject.
QString writeDocument(const ProjectDocument &document, const QString &path)
{
    QString error;
    if (!writeProjectFile(document, path, &error))
        qWarning() << "fixture not written:" << error;
    return path;
}

using file_test::readAll;

// The JSON inside a saved project file, unpacked with plain zlib: 12-byte signature,
// 4-byte version, then qCompress's big-endian length and the zlib stream.
QByteArray unwrapWithZlib(const QByteArray &file)
{
    // The fixed part takes 12 + 4 + 4 = 20 bytes, and the code below reads up to byte 19. Anything
    // shorter gives an empty result, which the callers see as empty JSON.
    if (file.size() < 20)
        return QByteArray();
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.constData());
    // The length is stored with its highest byte first: the bytes 00 00 01 02 mean 1 * 256 + 2 =
    // 258. Each of the upper bytes is widened before it is shifted, because a byte of 0x80 or more
    // shifted left by 24 as a plain int would run into the sign bit.
    const uLongf expected = (uLongf(bytes[16]) << 24) | (uLongf(bytes[17]) << 16) | (uLongf(bytes[18]) << 8) | bytes[19];
    QByteArray json(qsizetype(expected), Qt::Uninitialized);
    // uncompress reads this variable as the room in the buffer and overwrites it with the number
    // of bytes it produced, so the array is cut to that number afterwards. A stored length that is
    // too small makes the call fail and the result empty.
    uLongf length = expected;
    if (uncompress(reinterpret_cast<Bytef *>(json.data()), &length, bytes + 20, uLong(file.size() - 20)) != Z_OK)
        return QByteArray();
    json.resize(qsizetype(length));
    return json;
}

// A file that cannot be read, unpacked or parsed ends as an empty object. Chained lookups on it
// are harmless and give default values, so a broken save turns up as a failed comparison in the
// test and not as a crash.
QJsonObject savedJson(const QString &path)
{
    return QJsonDocument::fromJson(unwrapWithZlib(readAll(path))).object();
}

// The "+" tab at the end is part of the list. The expected lists therefore end with it, and a
// window with no project tabs gives just "+".
QStringList tabTexts(const MainWindow &window)
{
    QStringList texts;
    for (int i = 0; i < window.mainTabs->count(); ++i)
        texts << window.mainTabs->tabText(i);
    return texts;
}

// A separator is written as "|" so that one list comparison covers the grouping of the menu as
// well as its wording and order.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// The menu is found by its exact text. The result is null when no such menu exists, so a test has
// to check it before going through the actions.
QMenu *fileMenu(MainWindow &window)
{
    for (QAction *action : window.menuBar()->actions()) {
        if (action->menu() && action->text() == QLatin1String("File"))
            return action->menu();
    }
    return nullptr;
}

// The scene keeps these to itself; the tests read them through member pointers.
struct ScenePeek : D3D11SceneWidget {
    using D3D11SceneWidget::renderingSuspended;
    using D3D11SceneWidget::viewOutputSuspended;
};

// The preview keeps its notice to itself; the tests read it through a member pointer.
struct PreviewPeek : D3D11PreviewWidget {
    using D3D11PreviewWidget::m_notice;
};

// The first 3D View tab in tab order.
ThreeDViewTab *firstView(MainWindow &window)
{
    // Guide, canvas and lidar pages and the "+" page fail the cast and are passed over. Null means
    // that the window has no 3D View tab.
    for (int i = 0; i < window.mainTabs->count(); ++i) {
        if (auto *page = dynamic_cast<ThreeDViewTab *>(window.mainTabs->widget(i)))
            return page;
    }
    return nullptr;
}

// What the first 3D View tab would save now.
Guide3DViewSettings firstViewRecord(MainWindow &window)
{
    ThreeDViewTab *page = firstView(window);
    return window.capture3DViewSettings(page ? page->state()->sceneWidget : nullptr);
}

// Sends the enter event ahead of the drop, as a real drag does, both aimed at the middle of the
// window. sendEvent delivers at once, so the mime data on the stack is valid for both handlers.
// The opening that follows may come later, which is why the caller lets the event loop run before
// it checks.
void sendDrop(MainWindow &window, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPointF position(window.width() / 2.0, window.height() / 2.0);
    QDragEnterEvent enter(position.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(position, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
}

// Clicks a button of the first visible message box, as a user would; a modal widget
// still open after the timeout is closed so that the test cannot hang.
// plainText, when given, says whether both text labels showed their text as written.
void answerMessageBoxLater(QMessageBox::StandardButton button, QString *seenText, bool *plainText = nullptr)
{
    // Has to be called before the step that opens the box, because that step blocks until the box
    // is answered; the timer then fires inside the box's own event loop. The clock and the timer
    // live on the heap since this function has returned by then, and the caller's output variables
    // must outlive the blocked call.
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    auto *timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, button, seenText, plainText] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible()) {
                *seenText = box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') + box->informativeText();
                if (plainText) {
                    *plainText = true;
                    // These are the object names Qt gives to the two text labels of a message box.
                    // A label that cannot be found counts as not plain, so the flag stays true
                    // only when both labels exist and both have the plain text format.
                    for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
                        auto *label = box->findChild<QLabel *>(QLatin1String(name));
                        *plainText = *plainText && label && label->textFormat() == Qt::PlainText;
                    }
                }
                if (QAbstractButton *target = box->button(button))
                    target->click();
                // The timer is released with deleteLater because this code runs from its own
                // timeout signal; deleting it directly would destroy the lambda while it is still
                // executing. The return then leaves before the deleted clock or the rest of the
                // widget list can be touched.
                timer->stop();
                timer->deleteLater();
                delete elapsed;
                return;
            }
        }
        // After ten seconds without a visible message box, whatever modal widget is active gets
        // closed, so the blocked call returns and the test can report its failure. The caller's
        // text stays as it was, which makes the comparison that follows fail.
        if (elapsed->elapsed() > 10000) {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            timer->stop();
            timer->deleteLater();
            delete elapsed;
        }
    });
    timer->start();
}

// The default content is enough where a file merely has to exist. A short write is reported just
// like a failed open, since a partly written fixture would mislead the test that reads it.
QString writeFile(const QString &path, const QByteArray &content = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qWarning() << "fixture not written:" << path;
    return path;
}

// A 3D view record as bytes: its JSON and what the JSON does not carry.
QByteArray recordBytes(const Guide3DViewSettings &view)
{
    // For a valid view of version 2 with two objects, one with a stored pivot and one without, the
    // text after the JSON reads "valid2sd". One byte comparison thus also catches a lost validity
    // flag, version or pivot mark, which would leave the JSON the same.
    QByteArray bytes = view3dfixtures::jsonBytes(guide3DViewSettingsToJson(view));
    bytes += view.valid ? "valid" : "invalid";
    bytes += QByteArray::number(view.three_d_transform_version);
    for (const Guide3DObjectSettings &object : view.objects)
        bytes += object.pivotBottomCenterStored ? "s" : "d";
    return bytes;
}

// The fixture view with its OBJ, texture and projection files created under `folder`.
Guide3DViewSettings viewWithFiles(const QString &folder)
{
    // The files are placed under folder/media, so a project saved in the folder refers to them as
    // media/..., the form one test looks for. They hold a few placeholder bytes: the tests that
    // use this view compare records and do not need the pictures or the mesh to be readable.
    Guide3DViewSettings view = view3dfixtures::everyKindView(folder + QStringLiteral("/media"));
    for (Guide3DObjectSettings &object : view.objects) {
        for (const QString &path : {object.obj_path, object.texture_file_path, object.projector_image_file_path}) {
            if (!path.isEmpty())
                writeFile(path);
        }
    }
    return view;
}

WindowProject projectWithView(const QString &folder, const Guide3DViewSettings &view)
{
    // Two guides are added so that a view may use the guide positions 0 and 1 and find both. Their
    // images are written into the same folder the project file is meant for.
    WindowProject project;
    project.document.guides.append(fixtureGuide(0, folder));
    project.document.guides.append(fixtureGuide(1, folder));
    project.views.append(view);
    return project;
}

} // namespace

// Qt Test runs each private slot as a test, and once per row where a slot with the same name and
// the ending _data supplies rows. Each test builds its own window and the files it needs. What
// tests have in common is the settings store, the data folder and the process's working directory;
// cleanup wipes the first two, and the one test that changes the directory puts it back.
class TestProjects : public QObject {
    Q_OBJECT

public:
    // The test main function calls a static initMain before it creates the application object.
    // Application set-up that has to come ahead of the QApplication can be done here; initTestCase
    // would be too late for it.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the standard locations to separate test folders. This must be on before
        // any path is asked for, because cleanup deletes the whole application data folder. The
        // organisation and application names come before the first QSettings, since its default
        // constructor uses them to choose the store, and clear() empties whichever store that is.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideProjectsTest"));
        QSettings().clear();
    }

    // Runs after each test and after each data row. Recent files, backups and the start-up sample
    // would otherwise carry over to the next window. One test, for instance, requires that the
    // backup folder in the data location does not exist before its first backup.
    void cleanup()
    {
        QSettings().clear();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    // Compares the complete File menu in one go, then checks that the actions the window keeps as
    // members are the very ones shown there. A menu rebuilt with new actions could match in
    // wording and still leave those members pointing at something the user never sees.
    void fileMenuHoldsTheProjectCommands()
    {
        Answers answers;
        auto window = makeWindow(answers);
        QMenu *menu = fileMenu(*window);
        QVERIFY(menu);
        QCOMPARE(menuTexts(menu),
                 (QStringList{"New Project", "|", "Open Project...", "Import Project Bundle...", "Save Project",
                              "Save Project As...", "Save Project As (with Resources)...", "Export Project ZIP...",
                              "Export Portable ZIP...", "Merge Project...", "|", "Recent Projects", "|",
                              "Export All Guides...", "Export Tab Views to PPTX...", "Export Tab Views to PDF...", "|",
                              "Record Window...\tCtrl+Shift+R"}));
        for (QAction *kept : {window->openProjectAction, window->importProjectBundleAction, window->saveProjectAction,
                              window->saveProjectAsAction, window->saveProjectAsWithResourcesAction,
                              window->exportProjectZipAction, window->exportPortableZipAction,
                              window->mergeProjectAction})
            QVERIFY(kept && menu->actions().contains(kept));
        QCOMPARE(window->saveProjectAction->shortcut(), QKeySequence(QKeySequence::Save));
        QVERIFY(window->recentProjectsMenu);
        // The backup timer must already be running in a window that has no project yet. Such a
        // window must also count as unchanged, or closing it straight after the start would bring
        // up the question about saving.
        QCOMPARE(window->backupTimer->interval(), kProjectBackupIntervalMs);
        QCOMPARE(window->backupTimer->timerType(), Qt::VeryCoarseTimer);
        QVERIFY(window->backupTimer->isActive());
        QVERIFY(!window->hasUnsavedChanges());
    }

    // Each new File entry runs its own command: every one opens its chooser, cancelled here.
    void fileMenuEntriesReachTheirCommands()
    {
        // The chooser functions are replaced by ones that write down what was asked and return an
        // empty path, the same as a cancelled dialog. Each command then stops right after asking,
        // and the recorded list shows which entry reached which chooser.
        Answers answers;
        auto window = makeWindow(answers);
        window->addGuideTab(nullptr, false, true, true);
        QStringList asked;
        window->chooseOpenProjectFile = [&asked](const QString &title, const QString &, const QString &) {
            asked << title;
            return QString();
        };
        // This chooser is given no title, so a fixed text is recorded for it. The text only has to
        // match the second element of the expected list.
        window->chooseSaveProjectFile = [&asked](const QString &, const QString &) {
            asked << QStringLiteral("save project path");
            return QString();
        };
        window->chooseSavePackageFile = [&asked](const QString &title, const QString &, const QString &,
                                                 const QString &) {
            asked << title;
            return QString();
        };
        window->chooseDocumentExportFile = [&asked](const QString &caption, const QString &, const QString &) {
            asked << caption;
            return QString();
        };
        QMenu *menu = fileMenu(*window);
        for (const char *entry : {"Import Project Bundle...", "Save Project As (with Resources)...",
                                  "Export Project ZIP...", "Export Portable ZIP...", "Export Tab Views to PPTX...",
                                  "Export Tab Views to PDF..."}) {
            // actions() returns a new list on each call. The local copy keeps begin(), end() and
            // the iterator found between them in one and the same container.
            const QList<QAction *> actions = menu->actions();
            auto it = std::find_if(actions.begin(), actions.end(),
                                   [entry](QAction *a) { return a->text() == QLatin1String(entry); });
            QVERIFY2(it != actions.end(), entry);
            (*it)->trigger();
        }
        QCOMPARE(asked, (QStringList{"Import Project Bundle", "save project path", "Export Project ZIP",
                                     "Export Portable ZIP", "Export Tab Views to PPTX", "Export Tab Views to PDF"}));
        // An entry that put up a question or an error before or after its chooser would leave a
        // record here. Cancelling a chooser has to end the command quietly.
        QVERIFY(answers.asked.isEmpty());
    }

    // Goes from the fixture through one window to a saved file, and from that file through a
    // second window to another. Comparing the two saved files, not the fixture with the first,
    // allows the first save to bring old forms up to date while still requiring that a further
    // round changes nothing.
    void roundTripKeepsJsonOrderAndCurrentTab()
    {
        QTemporaryDir dir;
        Answers answers;
        const QString fixture = writeDocument(mixedDocument(dir.path()), dir.filePath(QStringLiteral("fixture.tvp")));

        auto first = makeWindow(answers);
        QVERIFY(first->loadProject(fixture, true));
        const QStringList expectedTabs{"Stage plan", "Hall 0", "LiDAR", "Hall 1", "Room", "Hall 2", "+"};
        QCOMPARE(tabTexts(*first), expectedTabs);
        QCOMPARE(first->mainTabs->currentIndex(), 3);
        // The fixture's 3D view is in an older form and is converted while it opens. That
        // conversion must not count as an edit of the user's.
        QVERIFY(!first->hasUnsavedChanges());
        const QString saved = dir.filePath(QStringLiteral("first.tvp"));
        QVERIFY(first->saveProjectToPath(saved, false));

        auto second = makeWindow(answers);
        QVERIFY(second->loadProject(saved, true));
        QCOMPARE(tabTexts(*second), expectedTabs);
        QCOMPARE(second->mainTabs->currentIndex(), 3);
        QCOMPARE(second->serializeProjectState(), first->serializeProjectState());
        const QString again = dir.filePath(QStringLiteral("second.tvp"));
        QVERIFY(second->saveProjectToPath(again, false));
        const QByteArray firstJson = unwrapWithZlib(readAll(saved));
        // unwrapWithZlib returns an empty array on failure, and two empty arrays would compare
        // equal. This check makes the next comparison mean something.
        QVERIFY(!firstJson.isEmpty());
        QCOMPARE(unwrapWithZlib(readAll(again)), firstJson);

        // Canvases and lidar tabs go back unchanged, references relative to the file.
        const QJsonObject json = savedJson(saved);
        QCOMPARE(json.value("canvas_tabs").toArray().at(0).toObject(), canvasTabSettingsToJson(fixtureCanvas()));
        // The 3D view comes back in today's form.
        const QJsonObject view = json.value("three_d_views").toArray().at(0).toObject();
        QCOMPARE(view.value("title").toString(), QStringLiteral("Room"));
        const QJsonArray objects = view.value("objects").toArray();
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects.at(0).toObject().value("guide_index").toInt(), 0);
        QCOMPARE(view.value("three_d_transform_version").toInt(), 2);
        // keptView carries no version, so the 2 checked above was added on the way. Here the
        // single-view field has to hold the converted view too, not the JSON as it was first read.
        QCOMPARE(json.value("three_d_view").toObject(), view);
        const QJsonObject lidar = json.value("tabs").toArray().at(2).toObject().value("settings").toObject();
        QCOMPARE(lidar.value("trigger_zones").toArray().at(0).toObject().value("name").toString(), QStringLiteral("Door"));
        QCOMPARE(lidar.value("trigger_zones").toArray().at(0).toObject().value("x").toDouble(), 1.5);
        QCOMPARE(json.value("current_tab").toInt(), 3);
        // The fixture was written with absolute image paths. The project lies in the folder that
        // contains source/, so the saved reference shrinks to the part below that folder.
        QCOMPARE(json.value("guides").toArray().at(0).toObject().value("logo_path").toString(),
                 QStringLiteral("source/logo_0.png"));
        QCOMPARE(answers.asked.size(), 0);
    }

    // Reads the container with zlib alone, independent of the project reader. A change made to the
    // writer and the reader together would still pass the round trips, but it fails here, because
    // files already on disk would no longer match the layout.
    void savedFileUnwrapsWithPlainZlib()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        window->addGuideTab(nullptr, false, true, true);
        const QString path = dir.filePath(QStringLiteral("plain.tvp"));
        QVERIFY(window->saveProjectToPath(path, false));

        const QByteArray file = readAll(path);
        QCOMPARE(file.left(12), QByteArray("\x89TLGUIDE\r\n\x1a\n", 12));
        // The length is passed explicitly because the expected bytes contain zeros, which would
        // end an ordinary C string after the first byte.
        QCOMPARE(file.mid(12, 4), QByteArray("\x01\x00\x00\x00", 4));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(unwrapWithZlib(file), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(document.object().value("format").toString(), QStringLiteral("TarvolentGuide"));
        QCOMPARE(document.object().value("guides").toArray().size(), 1);
    }

    void activeGuideIsWrittenAsGuidePosition()
    {
        // The canvas before the guides makes tab index and guide position differ.
        QTemporaryDir dir;
        Answers answers;
        ProjectDocument document = mixedDocument(dir.path());
        // Without a current tab in the fixture, the window has to choose its tab from the active
        // guide. The tab order stays canvas 0, Hall 0 at 1, lidar 2, Hall 1 at 3, the view at 4
        // and Hall 2 at 5.
        document.currentTab = -1;
        const QString fixture = writeDocument(document, dir.filePath(QStringLiteral("mixed.tvp")));
        auto window = makeWindow(answers);
        QVERIFY(window->loadProject(fixture, true));
        // Hall 1 is tab 3: as a tab index the number would name Hall 2.
        GuideTab *second = window->guideTabs().at(1);
        // The order of these three switches matters: the canvas first, then Hall 1, then the 3D
        // view. The saved guide has to be the last guide visited, although a tab without a guide
        // is in front when the project is saved. The expected number is 1, the place in the guide
        // list, and not 3, the place in the tab row.
        window->mainTabs->setCurrentWidget(window->canvasTabs().constFirst());
        window->mainTabs->setCurrentWidget(second);
        window->mainTabs->setCurrentWidget(firstView(*window));
        const QString saved = dir.filePath(QStringLiteral("active.tvp"));
        QVERIFY(window->saveProjectToPath(saved, false));
        QCOMPARE(savedJson(saved).value("active_guide").toInt(), 1);

        // Without a current tab the reader's active guide decides: the same guide again.
        QJsonObject json = savedJson(saved);
        // The edited JSON is written without the container, which the reader accepts as a legacy
        // project. With current_tab gone, active_guide alone can bring Hall 1 to the front.
        json.remove("current_tab");
        const QString plain = dir.filePath(QStringLiteral("active.json"));
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(json).toJson());
        file.close();
        auto reopened = makeWindow(answers);
        QVERIFY(reopened->loadProject(plain, true));
        QCOMPARE(reopened->mainTabs->tabText(reopened->mainTabs->currentIndex()), QStringLiteral("Hall 1"));
        // In the window this member is an index in the tab row, unlike the number in the file. For
        // Hall 1 it is 3, while active_guide is 1.
        QCOMPARE(reopened->activeGuideTabIndex, reopened->mainTabs->currentIndex());
    }

    void legacyPlainJsonProjectOpens()
    {
        QTemporaryDir dir;
        Answers answers;
        const QString path = dir.filePath(QStringLiteral("legacy.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // buildProjectJson gives the bare JSON text without the signature and compression that
        // writeProjectFile adds, so the file looks like an old project.
        file.write(buildProjectJson(guidesDocument(dir.path(), 2)));
        file.close();

        auto window = makeWindow(answers);
        // The window must be on screen first, since the probe below counts a progress dialog only
        // while it is visible.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // While the tabs are rebuilt, an overlay covers them and a progress dialog reports.
        QStringList seen;
        // A timer with interval 0 fires each time the event loop gets a turn. loadProject runs to
        // its end inside one call, so the probe sees something only if the load itself lets events
        // through while it builds the tabs, and that is what this part relies on.
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (auto *overlay = window->findChild<QFrame *>(QStringLiteral("tarvolentProjectLoadingOverlay")))
                seen << QStringLiteral("overlay:") + overlay->findChild<QLabel *>()->text();
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QProgressDialog *>(widget) && widget->isVisible())
                    seen << QStringLiteral("dialog:") + widget->windowTitle();
            }
        });
        probe.start(0);
        QVERIFY(window->loadProject(path, true));
        probe.stop();
        QVERIFY2(seen.contains(QStringLiteral("overlay:Loading guide tab 1 of 2...")), qPrintable(seen.join(',')));
        QVERIFY(seen.contains(QStringLiteral("dialog:Loading")));
        // The overlay may be taken away by events that run after loadProject has returned, so the
        // check retries until it is gone.
        QTRY_VERIFY(!window->findChild<QFrame *>(QStringLiteral("tarvolentProjectLoadingOverlay")));
        QCOMPARE(tabTexts(*window), (QStringList{"Hall 0", "Hall 1", "+"}));
        QCOMPARE(window->projectFilePath, path);
        QVERIFY(window->projectHasFile);
        QCOMPARE(readRecentProjectFiles().value(0), path);
        QVERIFY(!window->hasUnsavedChanges());
    }

    // Starts a second open and a merge from inside a running load, the way a user's click or a
    // drop could arrive while the load lets events through. Both have to be refused without
    // disturbing the project that is being built.
    void aLoadIsNotReenteredFromItsOwnSteps()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        const QString first = writeDocument(guidesDocument(dir.path(), 3), dir.filePath(QStringLiteral("first.tvp")));
        const QString second = writeDocument(guidesDocument(dir.path(), 1), dir.filePath(QStringLiteral("second.tvp")));
        QList<bool> nested;
        QTimer intruder;
        // The timer keeps firing until it catches the window in the middle of loading, then makes
        // its two attempts and stops. The list must end up with exactly two false values; an empty
        // list would mean the timer never got its chance, and the comparison fails then as well.
        QObject::connect(&intruder, &QTimer::timeout, [&] {
            if (window->projectLoading) {
                nested << window->loadProject(second, true) << window->mergeProject(second);
                intruder.stop();
            }
        });
        intruder.start(0);
        QVERIFY(window->loadProject(first, true));
        QCOMPARE(nested, (QList<bool>{false, false}));
        // Three guides and the first file's path show that neither refused call left tabs behind
        // or changed which file the window belongs to.
        QCOMPARE(window->guideTabCount(), 3);
        QCOMPARE(window->projectFilePath, first);
    }

    void damagedFileShowsMessageAndChangesNothing_data()
    {
        // An empty content means that no file is created at all. An empty message means that only
        // the introduction and the path are checked, not the reason, as for the container whose 18
        // bytes hold a valid signature and version followed by just two more bytes.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("broken container") << QByteArray("\x89TLGUIDE\r\n\x1a\n\x01\x00\x00\x00\xff\xff", 18) << QString();
        QTest::newRow("broken json") << QByteArray("{\"guides\": [") << QStringLiteral("JSON parse failed: ");
        QTest::newRow("root not an object") << QByteArray("[]") << QStringLiteral("JSON root must be an object.");
        QTest::newRow("no tabs") << QByteArray("{\"guides\": []}")
                                 << QStringLiteral("JSON contains no guide, canvas, or 3D view tabs.");
        QTest::newRow("missing file") << QByteArray() << QStringLiteral("Project file not found:\n");
    }

    void damagedFileShowsMessageAndChangesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        const QString good = writeDocument(guidesDocument(dir.path(), 2), dir.filePath(QStringLiteral("good.tvp")));
        QVERIFY(window->loadProject(good, true));
        // The additional guide is unsaved work. It makes the window differ from its file, so the
        // test can see that a failed open neither discards the tab nor marks the project as saved.
        window->addGuideTab(nullptr, false, true, true);
        QVERIFY(window->hasUnsavedChanges());
        const QStringList tabsBefore = tabTexts(*window);
        const QByteArray stateBefore = window->serializeProjectState();

        const QString bad = dir.filePath(QStringLiteral("bad.tvp"));
        if (!content.isEmpty()) {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QVERIFY(!window->loadProject(bad, true));

        // The reader's reason, named by the file it is about.
        const QString expected = content.isEmpty()
                                     ? message
                                     : QStringLiteral("Could not read the project file:\n%1\n\n%2")
                                           .arg(QDir::toNativeSeparators(bad), message);
        QCOMPARE(answers.titles(), QStringList{"Load failed"});
        const QString shown = answers.asked.constFirst().text;
        QVERIFY2(shown.startsWith(expected) && shown.contains(QDir::toNativeSeparators(bad)), qPrintable(shown));
        // Clearing the record leaves the next list with the merge's question alone. The merge has
        // to give the same reason as the open but under its own title.
        answers.asked.clear();
        QVERIFY(!window->mergeProject(bad));
        QCOMPARE(answers.titles(), QStringList{"Merge failed"});
        QVERIFY2(answers.asked.constFirst().text.startsWith(expected), qPrintable(answers.asked.constFirst().text));
        QCOMPARE(tabTexts(*window), tabsBefore);
        // The state is compared as a whole after both failures, so a guide, setting or tab order
        // altered on the way would show even where the tab texts still agree.
        QCOMPARE(window->serializeProjectState(), stateBefore);
        QCOMPARE(window->projectFilePath, good);
        QVERIFY(window->hasUnsavedChanges());
        // Either outcome is accepted: the overlay has been removed, or it still exists but is
        // hidden.
        QVERIFY(!window->findChild<QFrame *>(QStringLiteral("tarvolentProjectLoadingOverlay"))
                || !window->findChild<QFrame *>(QStringLiteral("tarvolentProjectLoadingOverlay"))->isVisible());
    }

    // What the user sees while "Load failed" is up: the open project, not the dark loading
    // overlay over an apparently empty window.
    void failedOpenKeepsTheProjectOnView()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        window->resize(1200, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString good = writeDocument(guidesDocument(dir.path(), 3), dir.filePath(QStringLiteral("good.tvp")));
        QVERIFY(window->loadProject(good, true));
        QCoreApplication::processEvents();
        const QStringList tabsBefore = tabTexts(*window);
        QWidget *currentBefore = window->mainTabs->currentWidget();

        const QString text = dir.filePath(QStringLiteral("notes.tvp"));
        {
            // The block closes the file at its end, so the text is on disk before the window tries
            // to read it.
            QFile file(text);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Meeting notes, not a project.\n");
        }
        bool asked = false;
        // The starting values are the failing ones: overlay shown, page hidden, a count of -1. If
        // the replaced question were never called, the test could not pass on values that nobody
        // had set.
        bool overlayShown = true;
        QStringList tabsWhileAsked;
        bool pageShown = false;
        int overlayPixels = -1;
        // The checks run inside the question, at the moment the user would be reading the message.
        // Looking after loadProject has returned would miss an overlay that had been cleared away
        // by then.
        window->askProjectQuestion = [&](const MainWindow::ProjectQuestion &question) {
            asked = true;
            const auto *overlay = window->findChild<QFrame *>(QStringLiteral("tarvolentProjectLoadingOverlay"));
            overlayShown = overlay && overlay->isVisible();
            tabsWhileAsked = tabTexts(*window);
            pageShown = window->mainTabs->currentWidget() == currentBefore && currentBefore->isVisible();
            // The tab area as it is painted now, counted in the overlay's colour.
            const QImage area = window->grab(window->mainTabs->geometry()).toImage();
            overlayPixels = 0;
            // Every eighth pixel in both directions is enough to tell a covered page from a
            // visible one and keeps the loop short. Pixels of exactly the overlay's colour are
            // counted, since an overlay could be painted even where its visible flag says
            // otherwise.
            for (int y = 0; y < area.height(); y += 8)
                for (int x = 0; x < area.width(); x += 8)
                    overlayPixels += area.pixelColor(x, y) == QColor(30, 34, 39) ? 1 : 0;
            return question.buttons == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
        };
        QVERIFY(!window->loadProject(text, true));
        QVERIFY(asked);
        QVERIFY(!overlayShown);
        QCOMPARE(tabsWhileAsked, tabsBefore);
        QVERIFY(pageShown);
        // Adding 7 before dividing rounds up, to match the loops, which start at 0. A width of
        // 1200 gives 1207 / 8 = 150 columns, from x = 0 to x = 1192. Fewer than half of the
        // samples may have the overlay's colour, so a few chance matches on the page do no harm.
        const int samples = ((window->mainTabs->width() + 7) / 8) * ((window->mainTabs->height() + 7) / 8);
        QVERIFY2(overlayPixels < samples / 2, qPrintable(QStringLiteral("%1 of %2").arg(overlayPixels).arg(samples)));
        QCOMPARE(window->projectFilePath, good);
    }

    void mergeKeepsBothProjectsWithOffsetGuideReferences()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        const QString base = writeDocument(guidesDocument(dir.path(), 3), dir.filePath(QStringLiteral("base.tvp")));
        QVERIFY(window->loadProject(base, true));
        const QString titleBefore = window->windowTitle();

        ProjectDocument other = mixedDocument(dir.path());
        // Removing the last guide leaves Hall 0 and Hall 1, and only the lidar tab is listed in
        // the entries. The canvas and the view are thus named by no entry, yet they still have to
        // arrive: the expected order is the guides first, then the canvas, the view and the lidar
        // tab.
        other.guides.removeLast();
        other.entries = {{QStringLiteral("lidar"), 0, keptLidar()}};
        const QString merged = writeDocument(other, dir.filePath(QStringLiteral("other.tvp")));
        QVERIFY(window->mergeProject(merged));

        QCOMPARE(tabTexts(*window),
                 (QStringList{"Hall 0", "Hall 1", "Hall 2", "Hall 0", "Hall 1", "Stage plan", "Room", "LiDAR", "+"}));
        // The merged guides take the places behind the three open ones, so the first of them is
        // tab 3, and the window moves to it.
        QCOMPARE(window->mainTabs->currentIndex(), 3);
        const CanvasTabSettings canvas = window->collectCanvasSettings().constFirst();
        // Guide positions grow by the three guides that were already open: the selected guide goes
        // from 1 to 4 and the picture's guide from 0 to 3. The text box holds -1, which is no
        // position, so it must not be shifted to 2.
        QCOMPARE(canvas.selectedGuideIndex, 4);
        QCOMPARE(canvas.objects.size(), 2);
        QCOMPARE(canvas.objects.at(0).guideIndex, 3);
        QCOMPARE(canvas.objects.at(1).guideIndex, -1);
        const Guide3DObjectSettings object = firstViewRecord(*window).objects.at(0);
        QCOMPARE(object.guide_index, 3);
        // A guide image has no projection source of its own.
        QCOMPARE(object.projector_image_guide_index, -1);
        QCOMPARE(object.texture_guide_index, 4);
        // The second texture layer keeps its number. The offset covers the object's own guide,
        // texture and projection selectors, and mergeOffsetsOnlyGuidePositions checks the same
        // rule with every kind of object.
        QCOMPARE(object.texture_layer_2.guide_index, 0);

        // A merge adds to the open project and does not replace it. The file path and the title
        // stay those of the base project, and the added tabs count as unsaved changes.
        QCOMPARE(window->projectFilePath, base);
        QCOMPARE(window->windowTitle(), titleBefore);
        QVERIFY(window->hasUnsavedChanges());
        QCOMPARE(answers.asked.size(), 0);
    }

    void changeDetectionFollowsTheSavedState()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        const QString path = writeDocument(guidesDocument(dir.path(), 3), dir.filePath(QStringLiteral("edit.tvp")));
        QVERIFY(window->loadProject(path, true));
        QVERIFY(!window->hasUnsavedChanges());

        // Moving through the tabs changes the current tab, which is written to the file, but it
        // must not by itself make the project count as modified.
        window->mainTabs->setCurrentIndex(2);
        window->mainTabs->setCurrentIndex(0);
        QVERIFY2(!window->hasUnsavedChanges(), "switching tabs is no change");

        // Moving a tab away and back has to end up clean. This works when the present state is
        // compared with the saved one; a flag set at the first move would stay set.
        window->mainTabs->tabBar()->moveTab(0, 1);
        QVERIFY(window->hasUnsavedChanges());
        window->mainTabs->tabBar()->moveTab(1, 0);
        QVERIFY(!window->hasUnsavedChanges());

        GuideTab *tab = window->guideTabs().at(1);
        tab->addMaskLayer(QStringLiteral("rectangle"));
        QVERIFY(window->hasUnsavedChanges());
        QVERIFY(tab->undoLayerEdit());
        QVERIFY2(!window->hasUnsavedChanges(), "undoing back to the saved state is clean");

        tab->addMaskLayer(QStringLiteral("circle"));
        QVERIFY(window->saveProjectToPath(path, false));
        QVERIFY(!window->hasUnsavedChanges());
        // One backup is taken while the project is clean and another after a new edit. If a backup
        // stored its state as the saved one, the last check would find no changes, and closing the
        // window would lose the mask without asking.
        window->backupProject();
        tab->addMaskLayer(QStringLiteral("circle"));
        window->backupProject();
        QVERIFY2(window->hasUnsavedChanges(), "a backup does not count as a save");
    }

    // Every export remembers its folder on the guide; that is no edit, so closing asks
    // nothing, and the next save for another reason stores the folder.
    void exportsLeaveASavedProjectSaved()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        const QString path = writeDocument(guidesDocument(dir.path(), 2), dir.filePath(QStringLiteral("shown.tvp")));
        QVERIFY(window->loadProject(path, true));
        QVERIFY(!window->hasUnsavedChanges());

        const QString all = dir.filePath(QStringLiteral("all"));
        QVERIFY(QDir().mkpath(all));
        // The chooser answers with a folder that already exists, so the export runs without any
        // dialog. One PNG per guide is expected in it.
        window->chooseExportFolder = [&all](const QString &) { return all; };
        window->exportAllGuides();
        QCOMPARE(QDir(all).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 2);
        GuideTab *tab = window->guideTabs().at(1);
        QCOMPARE(tab->guideSettings.work_path, all);
        QVERIFY2(!window->hasUnsavedChanges(), "Export All Guides is no edit");

        const QString png = dir.filePath(QStringLiteral("png"));
        const QString obj = dir.filePath(QStringLiteral("obj"));
        QVERIFY(QDir().mkpath(png) && QDir().mkpath(obj));
        QVERIFY(tab->exportPngToFile(QDir(png).filePath(QStringLiteral("hall.png"))));
        QVERIFY2(!window->hasUnsavedChanges(), "the PNG button is no edit");
        QVERIFY(tab->exportPngAndObjToFiles(QDir(obj).filePath(QStringLiteral("hall.obj"))));
        // The member is read directly to show that the folder was remembered, and that it is the
        // one of the latest export: first all, then png, then obj. The clean state that follows is
        // therefore not simply the result of nothing having been stored.
        QCOMPARE(tab->guideSettings.work_path, obj);
        QVERIFY2(!window->hasUnsavedChanges(), "the OBJ button is no edit");

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The window object is still used after closing, since the test holds it itself. The work
        // path read from the file afterwards is the one from when the fixture was written, which
        // shows that closing did not save the remembered folders on the quiet.
        QVERIFY(window->close());
        QCOMPARE(answers.titles(), QStringList());
        QCOMPARE(savedJson(path).value("guides").toArray().at(1).toObject().value("work_path").toString(),
                 QStringLiteral("D:/"));

        // A mask is a real edit. Saving it now also writes the folders remembered so far: guide 0
        // was part of the export of all guides only, whereas guide 1 had two further exports and
        // therefore names the obj folder.
        tab->addMaskLayer(QStringLiteral("circle"));
        QVERIFY(window->hasUnsavedChanges());
        QVERIFY(window->saveProjectToPath(path, false));
        const QJsonArray guides = savedJson(path).value("guides").toArray();
        QCOMPARE(guides.at(0).toObject().value("work_path").toString(), all);
        QCOMPARE(guides.at(1).toObject().value("work_path").toString(), obj);
        QVERIFY(!window->hasUnsavedChanges());
        QVERIFY(window->loadProject(path, true));
        QCOMPARE(window->guideTabs().at(1)->guideSettings.work_path, obj);
    }

    void closeAsksOnlyWhenModified_data()
    {
        // saveAs is the name typed into the file chooser, and an empty one stands for a cancelled
        // chooser. questions and saveDialogs are counted separately, because a project without a
        // file asks twice: first whether to save, then where. Cancelling at either point has to
        // keep the window open.
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<bool>("modify");
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("saveAs");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("saveDialogs");

        QTest::newRow("clean") << true << false << int(QMessageBox::Cancel) << QString() << true << 0 << 0;
        QTest::newRow("cancel") << true << true << int(QMessageBox::Cancel) << QString() << false << 1 << 0;
        QTest::newRow("discard") << true << true << int(QMessageBox::Discard) << QString() << true << 1 << 0;
        QTest::newRow("save to its file") << true << true << int(QMessageBox::Save) << QString() << true << 1 << 0;
        QTest::newRow("save as cancelled") << false << true << int(QMessageBox::Save) << QString() << false << 1 << 1;
        QTest::newRow("save as chosen") << false << true << int(QMessageBox::Save) << QStringLiteral("chosen") << true << 1
                                        << 1;
    }

    void closeAsksOnlyWhenModified()
    {
        QFETCH(bool, fromFile);
        QFETCH(bool, modify);
        QFETCH(int, reply);
        QFETCH(QString, saveAs);
        QFETCH(bool, closed);
        QFETCH(int, questions);
        QFETCH(int, saveDialogs);

        QTemporaryDir dir;
        Answers answers;
        answers.replies = {QMessageBox::StandardButton(reply)};
        if (!saveAs.isEmpty())
            answers.savePath = dir.filePath(saveAs);
        auto window = makeWindow(answers);
        const QString path = writeDocument(guidesDocument(dir.path(), 1), dir.filePath(QStringLiteral("close.tvp")));
        if (fromFile)
            QVERIFY(window->loadProject(path, true));
        // Adding a guide is the modification. A window that loaded the file then holds two guides
        // and one that did not holds one, which is how the saved file is checked at the end.
        if (modify)
            window->addGuideTab(nullptr, false, true, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QCOMPARE(window->close(), closed);
        QCOMPARE(int(answers.asked.size()), questions);
        if (questions > 0) {
            QCOMPARE(answers.asked.constFirst().title, QStringLiteral("Unsaved Changes"));
            QCOMPARE(answers.asked.constFirst().text, QStringLiteral("Save changes before closing?"));
            QCOMPARE(answers.asked.constFirst().defaultButton, QMessageBox::Save);
        }
        QCOMPARE(answers.saveDialogs, saveDialogs);
        if (reply == QMessageBox::Save && closed) {
            // The chooser returns "chosen" without an extension and the save adds .tvp. When the
            // project already has a file, that file is written and no chooser opens.
            const QString written = saveAs.isEmpty() ? path : answers.savePath + QStringLiteral(".tvp");
            QCOMPARE(savedJson(written).value("guides").toArray().size(), fromFile ? 2 : 1);
            QVERIFY(!window->hasUnsavedChanges());
        }
    }

    // With every tab closed there is a change but nothing a save could keep: opening
    // another project or closing the window goes ahead without a question whose Save
    // would fail.
    void nothingLeftToSaveAsksNothing_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("open") << QStringLiteral("open");
        QTest::newRow("close") << QStringLiteral("close");
    }
    void nothingLeftToSaveAsksNothing()
    {
        QFETCH(QString, road);
        QTemporaryDir dir;
        Answers answers;
        // Save is lined up as the reply so that an unwanted question would lead straight to a save
        // of a project without tabs. The test expects that no question comes up and the reply
        // stays unused.
        answers.replies = {QMessageBox::Save};
        auto window = makeWindow(answers);
        window->confirmTabDeletion = [](const QString &) { return true; };
        const QString first = writeDocument(guidesDocument(dir.path(), 1), dir.filePath(QStringLiteral("first.tvp")));
        const QString second = writeDocument(guidesDocument(dir.path(), 2), dir.filePath(QStringLiteral("second.tvp")));
        QVERIFY(window->loadProject(first, true));
        // The deletion is confirmed through the replaced function above. The tab index is looked
        // up because it is a place in the tab row, not in the guide list.
        window->deleteTab(window->mainTabs->indexOf(window->guideTabs().constFirst()));
        QCOMPARE(window->guideTabCount(), 0);
        QVERIFY(window->hasUnsavedChanges());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        if (road == QLatin1String("open")) {
            answers.openPath = second;
            window->promptOpenProject();
            QCOMPARE(window->projectFilePath, second);
            QCOMPARE(window->guideTabCount(), 2);
        } else {
            QVERIFY(window->close());
        }
        QCOMPARE(answers.titles(), QStringList());
        // The first file still has its one guide, so neither way out wrote the emptied project
        // over it.
        QCOMPARE(savedJson(first).value("guides").toArray().size(), 1);
    }

    void closeQuestionIsARealMessageBox()
    {
        Answers answers;
        auto window = makeWindow(answers);
        // With this function unset the window shows its real message box, so the other tests'
        // shortcut through the replaced question is checked once against the real thing.
        window->askProjectQuestion = nullptr;
        window->addGuideTab(nullptr, false, true, true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QString seen;
        // This comes before close() because close() does not return until the box is answered. The
        // three parts of the expected text are the title, the text and the informative text,
        // joined with "|".
        answerMessageBoxLater(QMessageBox::Cancel, &seen);
        QVERIFY(!window->close());
        QCOMPARE(seen, QStringLiteral("Unsaved Changes|Save changes before closing?|Your current project has unsaved changes."));
        QVERIFY(window->isVisible());
    }

    // Paths and parser messages in these boxes may look like markup.
    void realQuestionShowsItsTextsAsWritten()
    {
        Answers answers;
        auto window = makeWindow(answers);
        window->askProjectQuestion = nullptr;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The texts are chosen so that rich text display would change them: tags would be
        // swallowed or would turn letters bold. Comparing the stored strings alone would not
        // notice that, so the text format of the labels is checked as well.
        MainWindow::ProjectQuestion question;
        question.icon = QMessageBox::Warning;
        question.title = QStringLiteral("Open failed");
        question.text = QStringLiteral("<b>/tmp/a<i>.tvp</b>");
        question.informativeText = QStringLiteral("unexpected <end> of file");
        question.buttons = QMessageBox::Ok;
        QString seen;
        bool plain = false;
        answerMessageBoxLater(QMessageBox::Ok, &seen, &plain);
        QCOMPARE(window->showProjectQuestion(question), QMessageBox::Ok);
        QCOMPARE(seen, QStringLiteral("Open failed|<b>/tmp/a<i>.tvp</b>|unexpected <end> of file"));
        QVERIFY(plain);
    }

    void replacingAModifiedProjectAsksFirst_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("replaced");
        // Open, Recent Projects and a drop each run with Cancel and with Discard. The command line
        // row has Cancel lined up but expects the project to be replaced, since that way of
        // opening asks nothing and so never uses the reply.
        for (const QString &road : {QStringLiteral("open"), QStringLiteral("recent"), QStringLiteral("drop")}) {
            QTest::addRow("%s cancel", qPrintable(road)) << road << int(QMessageBox::Cancel) << false;
            QTest::addRow("%s discard", qPrintable(road)) << road << int(QMessageBox::Discard) << true;
        }
        QTest::newRow("command line") << QStringLiteral("command line") << int(QMessageBox::Cancel) << true;
    }

    void replacingAModifiedProjectAsksFirst()
    {
        QFETCH(QString, road);
        QFETCH(int, reply);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        Answers answers;
        answers.replies = {QMessageBox::StandardButton(reply)};
        auto window = makeWindow(answers);
        // The suffix is in capitals, so each road also has to accept a project file whose
        // extension is not in lower case.
        const QString other = writeDocument(guidesDocument(dir.path(), 2), dir.filePath(QStringLiteral("Other.TVP")));
        answers.openPath = other;
        // The path goes into the recent list first and the menu is rebuilt from that list
        // afterwards. In the other order the menu would have no entry to trigger.
        rememberProjectFile(other);
        window->updateRecentProjectsMenu();
        window->addGuideTab(nullptr, false, true, true);
        QVERIFY(window->hasUnsavedChanges());

        if (road == QLatin1String("open")) {
            window->promptOpenProject();
        } else if (road == QLatin1String("recent")) {
            QAction *entry = nullptr;
            // An entry is recognised by the path in its data, because the visible text of a menu
            // entry need not be the plain path.
            for (QAction *action : window->recentProjectsMenu->actions()) {
                if (action->data().toString() == other)
                    entry = action;
            }
            QVERIFY(entry);
            entry->trigger();
        } else if (road == QLatin1String("drop")) {
            // The zip comes first and does not even exist on disk. The project file behind it has
            // to be found and opened, and the zip must not start an import.
            sendDrop(*window, {QUrl::fromLocalFile(dir.filePath(QStringLiteral("bundle.zip"))), QUrl::fromLocalFile(other)});
            QTest::qWait(50);
        } else {
            QVERIFY(window->openProject(other));
        }

        const bool commandLine = road == QLatin1String("command line");
        QCOMPARE(int(answers.asked.size()), commandLine ? 0 : 1);
        if (!commandLine)
            QCOMPARE(answers.asked.constFirst().title, QStringLiteral("Unsaved Changes"));
        // Opening may finish in a later turn of the event loop, so the path is checked with
        // retries. The guide count then tells the projects apart: the other file has two guides
        // and the modified window one.
        QTRY_COMPARE(window->projectFilePath == other, replaced);
        QCOMPARE(window->guideTabCount(), replaced ? 2 : 1);
    }

    void dropTakesOnlyLocalProjectFiles_data()
    {
        // A name that ends in a slash stands for a folder and one that begins with "gone" for a
        // file that is not created. The folder row shows that a matching suffix alone is not
        // enough: the dropped item must be an existing file.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("taken");
        QTest::newRow("upper-case suffix") << QStringList{"Show.TVP"} << true;
        QTest::newRow("legacy json") << QStringList{"old.Json"} << true;
        QTest::newRow("zip then project") << QStringList{"pack.zip", "show.tvp"} << true;
        // A bundle is taken too; its import is tested with the package commands.
        QTest::newRow("zip alone") << QStringList{"pack.zip"} << true;
        QTest::newRow("image") << QStringList{"picture.png"} << false;
        QTest::newRow("folder") << QStringList{"folder.tvp/"} << false;
        QTest::newRow("missing") << QStringList{"gone.tvp"} << false;
    }

    void dropTakesOnlyLocalProjectFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        QList<QUrl> urls;
        for (const QString &name : files) {
            const QString path = dir.filePath(name);
            // All remaining names get real project content, the picture and the zip included.
            // Whether a drop is taken is thus decided by the name and the kind of item, and not by
            // content that happens to be readable.
            if (name.endsWith(QLatin1Char('/')))
                QDir().mkpath(path);
            else if (!name.startsWith(QLatin1String("gone")))
                writeDocument(guidesDocument(dir.path(), 1), path);
            urls << QUrl::fromLocalFile(path);
        }
        QMimeData data;
        data.setUrls(urls);
        QCOMPARE(projectFileFromMimeData(&data).isEmpty() && projectBundleFromMimeData(&data).isEmpty(), !taken);

        Answers answers;
        auto window = makeWindow(answers);
        int importFolderDialogs = 0;
        // Counts how often the import asks for its target folder and then cancels it, so a dropped
        // bundle is recognised without anything being unpacked.
        window->chooseBundleImportFolder = [&importFolderDialogs](const QString &) {
            ++importFolderDialogs;
            return QString();
        };
        const bool projectFile = !projectFileFromMimeData(&data).isEmpty();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The event starts out ignored and with the move action. If it is accepted with the copy
        // action afterwards, the handler must have set both, and a file manager that reads the
        // action will not remove the user's original file.
        enter.setDropAction(Qt::MoveAction);
        enter.ignore();
        // With false the handler only judges the drag. The guide count after it makes sure that
        // hovering over the window does not yet open the project.
        QCOMPARE(window->handleProjectDrop(&enter, false), taken);
        QCOMPARE(enter.isAccepted(), taken);
        if (taken)
            QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(window->guideTabCount(), 0);

        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCOMPARE(window->handleProjectDrop(&drop, true), taken);
        // The actual opening or import may start after the handler has returned, so both counts
        // are awaited. A drop with a project file opens its one guide, and a bundle alone asks for
        // a folder once.
        QTRY_COMPARE(window->guideTabCount(), projectFile ? 1 : 0);
        QTRY_COMPARE(importFolderDialogs, taken && !projectFile ? 1 : 0);
    }

    // A file with a view of every object kind opens into a live tab before "+", every object
    // there with its name and kind; what the tab saves opens to the same record again, and
    // saving that gives the same file.
    void threeDViewsOpenSaveAndReopenWithEqualRecords()
    {
        QTemporaryDir dir;
        Answers answers;
        const Guide3DViewSettings view = viewWithFiles(dir.path());
        const QString fixture =
            writeDocument(fileDocumentOf(projectWithView(dir.path(), view)), dir.filePath(QStringLiteral("rooms.tvp")));

        auto first = makeWindow(answers);
        QVERIFY(first->loadProject(fixture, true));
        QCOMPARE(tabTexts(*first), (QStringList{"Hall 0", "Hall 1", "Hall 3D", "+"}));
        // The two guides take tabs 0 and 1, so the view belongs at index 2, in front of "+".
        QCOMPARE(static_cast<QWidget *>(firstView(*first)), first->mainTabs->widget(2));
        const Guide3DViewSettings opened = firstViewRecord(*first);
        QCOMPARE(opened.objects.size(), view.objects.size());
        for (int i = 0; i < view.objects.size(); ++i) {
            QCOMPARE(opened.objects.at(i).name, view.objects.at(i).name);
            QCOMPARE(opened.objects.at(i).guide_index, view.objects.at(i).guide_index);
        }
        QCOMPARE(first->collect3DViewSettings().size(), 1);
        const QString saved = dir.filePath(QStringLiteral("saved.tvp"));
        QVERIFY(first->saveProjectToPath(saved, false));

        // Stored relative to the file, found again on reading.
        const QJsonObject object = savedJson(saved).value("three_d_views").toArray().at(0).toObject()
                                       .value("objects").toArray().at(5).toObject();
        // The sixth object of the fixture view is the OBJ mesh. Its file lies under media/ beside
        // the project, so the absolute path from the fixture has to be written in relative form.
        QCOMPARE(object.value("obj_path").toString(), QStringLiteral("media/statue.obj"));

        auto second = makeWindow(answers);
        QVERIFY(second->loadProject(saved, true));
        // The record captured from the second window is compared with the one from the first, not
        // with the fixture, because opening may complete or convert fields. After that first
        // opening the record must stay the same.
        QCOMPARE(recordBytes(firstViewRecord(*second)), recordBytes(opened));
        const QString again = dir.filePath(QStringLiteral("again.tvp"));
        QVERIFY(second->saveProjectToPath(again, false));
        QCOMPARE(unwrapWithZlib(readAll(again)), unwrapWithZlib(readAll(saved)));
        QVERIFY(!second->hasUnsavedChanges());
    }

    // Every kind with every source it can carry is saved and opened again as the kind it was
    // saved as, with its name and its source: a plane showing a guide stays a plane.
    void everyKindReopensAsItsKindWithEverySource()
    {
        QTemporaryDir dir;
        Answers answers;
        const QString media = dir.filePath(QStringLiteral("media"));
        const QString picture = writeImage(media + QStringLiteral("/picture.png"), Qt::green);
        // The clip holds a few plain bytes and cannot be played. Kind, name and source must
        // survive even when the source itself gives no picture. The mesh and the drawing have
        // short but well-formed content.
        const QString movie = writeFile(media + QStringLiteral("/clip.mp4"));
        const QString mesh = writeFile(media + QStringLiteral("/statue.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        const QString drawing = writeFile(media + QStringLiteral("/plan.dxf"),
                                          "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1000\n21\n0\n"
                                          "0\nENDSEC\n0\nEOF\n");

        // A source is a stored code plus, for some, a file. An image file has the code for no
        // source and is recognised by its path alone, so the code by itself cannot tell it from
        // "none".
        struct Source {
            const char *name;
            int texture;    // stored texture code, StoredNoSource for none
            int projection; // stored projection code
            bool file;      // the source names a file
            bool movie;
        };
        const QList<Source> sources = {
            {"none", StoredNoSource, StoredNoSource, false, false},
            {"guide 0", 0, 0, false, false},
            {"guide 1", 1, 1, false, false},
            {"image file", StoredNoSource, StoredNoSource, true, false},
            {"movie", StoredTextureMovieSource, StoredProjectionMovieSource, true, true},
            {"Spout", StoredSpoutSource, StoredSpoutSource, false, false},
            {"NDI", StoredNdiSource, StoredNdiSource, false, false},
        };
        // Describes what a kind is expected to keep, and the expected list further down is worked
        // out from these flags. A new kind needs a row here, with its flags set to what a save of
        // that kind really keeps.
        struct Kind {
            const char *name;
            int code;
            bool projection; // projectors and cameras carry a projection source, not a texture
            bool sources;    // false: the kind carries neither
            bool keepsTexture; // false: the kind drops its texture without a surface
        };
        const QList<Kind> kinds = {
            {"guide image", 0, false, true, true},       {"plane", PlaneKindCode, false, true, true},
            {"cylinder", CylinderWallKindCode, false, true, true},
            {"horseshoe", HorseshoeKindCode, false, true, true},
            {"L shape", LShapeKindCode, false, true, true},  {"dome", DomeKindCode, false, true, true},
            {"sphere", SphereKindCode, false, true, true},
            {"circle plane", CirclePlaneKindCode, false, true, true},
            {"box", BoxKindCode, false, true, true},        {"image", ImagePlaneKindCode, false, true, true},
            {"OBJ", ObjMeshKindCode, false, true, true},
            {"DXF", DxfKindCode, false, true, false},        // an unread drawing has no surface
            {"curve", CurveKindCode, false, true, false},    // an open curve has no surface
            {"projector", ProjectorKindCode, true, true, true},
            {"camera", CameraKindCode, true, true, true},
            {"person", PersonKindCode, false, false, true},
            {"distance", DistanceMeasureKindCode, false, false, true},
            {"comment", CommentKindCode, false, false, true},
        };

        Guide3DViewSettings view;
        view.valid = true;
        view.title = QStringLiteral("Sources");
        QStringList cases;
        for (const Kind &kind : kinds) {
            for (const Source &source : sources) {
                // Kinds without sources are combined with "none" only. That gives 15 kinds times 7
                // sources plus 3 single cases, 108 objects in one view.
                if (!kind.sources && (source.texture != StoredNoSource || source.file))
                    continue;
                const QString label = QStringLiteral("%1 with %2").arg(kind.name, source.name);
                Guide3DObjectSettings o;
                o.guide_index = kind.code;
                o.name = label;
                o.plane_width = 5000;
                o.plane_height = 2500;
                if (kind.code == ImagePlaneKindCode)
                    o.obj_path = picture;
                else if (kind.code == ObjMeshKindCode)
                    o.obj_path = mesh;
                else if (kind.code == DxfKindCode)
                    o.obj_path = drawing;
                const QString file = source.file ? (source.movie ? movie : picture) : QString();
                if (kind.projection) {
                    o.projector_image_guide_index = source.projection;
                    o.projector_image_file_path = file;
                } else {
                    o.texture_guide_index = source.texture;
                    o.texture_file_path = file;
                    o.texture_source_active = source.texture != StoredNoSource || source.file;
                    o.texture_visible = o.texture_source_active;
                }
                // Every object gets sender and source names, even one that shows a guide or an
                // image file. A leftover name must not turn such an object into one with a live
                // source; the stored code decides.
                o.texture_spout_sender = o.projector_spout_sender = QStringLiteral("Resolume");
                o.texture_ndi_source = o.projector_ndi_source = QStringLiteral("STUDIO (Cam 1)");
                view.objects.append(o);
                cases << label;
            }
        }
        const QString fixture = writeDocument(fileDocumentOf(projectWithView(dir.path(), view)),
                                              dir.filePath(QStringLiteral("sources.tvp")));

        // What a saved object says of its kind, name and source.
        const auto described = [](const QJsonObject &o) {
            const bool projection = o.value("guide_index").toInt() == ProjectorKindCode
                                    || o.value("guide_index").toInt() == CameraKindCode;
            // Projectors and cameras keep their source in the projection fields and the other
            // kinds in the texture fields, so the kind code chooses the keys. Only the file name
            // is compared, because the saved path may be relative while the fixture's is absolute.
            const int code = o.value(projection ? "projector_image_guide_index" : "texture_guide_index").toInt();
            const QString path = o.value(projection ? "projector_image_file_path" : "texture_file_path").toString();
            return QStringLiteral("%1|%2|%3|%4")
                .arg(o.value("guide_index").toInt())
                .arg(o.value("name").toString())
                .arg(code)
                .arg(QFileInfo(path).fileName());
        };
        QStringList expected;
        for (int i = 0; i < view.objects.size(); ++i) {
            const Guide3DObjectSettings &o = view.objects.at(i);
            // The search cannot miss, as each object was made from one of these kinds and the
            // codes in the list differ from one another.
            const Kind &kind = *std::find_if(kinds.begin(), kinds.end(), [&](const Kind &k) { return k.code == o.guide_index; });
            const bool projection = kind.projection;
            // For "plane with guide 1" the expected line is the plane's code, the label, 1 and an
            // empty file name; for "plane with image file" it ends in the code for no source and
            // picture.png. A kind that keeps no texture is expected with no source and no file,
            // whatever it was given.
            int code = projection ? o.projector_image_guide_index : o.texture_guide_index;
            QString path = QFileInfo(projection ? o.projector_image_file_path : o.texture_file_path).fileName();
            if (!kind.keepsTexture)
                code = StoredNoSource, path.clear();
            // A guide names no file; a live source keeps no file either.
            if (code == StoredSpoutSource || code == StoredNdiSource || code >= 0)
                path.clear();
            expected << QStringLiteral("%1|%2|%3|%4").arg(o.guide_index).arg(o.name).arg(code).arg(path);
        }

        QString opened = fixture;
        // The second round opens what the first one saved. A kind or source that changes a little
        // on each save would pass one round and fail the next.
        for (int round = 0; round < 2; ++round) {
            auto window = makeWindow(answers);
            QVERIFY(window->loadProject(opened, true));
            const QString saved = dir.filePath(QStringLiteral("saved_%1.tvp").arg(round));
            QVERIFY(window->saveProjectToPath(saved, false));
            const QJsonArray objects =
                savedJson(saved).value("three_d_views").toArray().at(0).toObject().value("objects").toArray();
            QCOMPARE(objects.size(), expected.size());
            for (int i = 0; i < objects.size(); ++i)
                QCOMPARE(described(objects.at(i).toObject()), expected.at(i));
            opened = saved;
        }
    }

    // An old file with only the single view and older keys opens, and saves in today's form.
    void legacySingleViewIsSavedInTodaysForm()
    {
        QTemporaryDir dir;
        Answers answers;
        const QString path = dir.filePath(QStringLiteral("old.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The old keys to watch are lens_shift, the pivot flag set to false, camera_view_mode at
        // the top of the view and projector_objects inside a camera view. The guide list is empty,
        // yet the file is valid because it has a view, unlike the file without any tabs in the
        // damaged-file rows.
        file.write(R"({"guides": [], "three_d_view": {"title": "Old room", "camera_view_mode": 3,
            "objects": [{"guide_index": -3, "lens_shift": 20}, {"guide_index": -2, "pivot_bottom_center": false}],
            "camera_views": [{"name": "Side", "projector_objects": [{"guide_index": -3, "visible": false}]}]}})");
        file.close();

        auto window = makeWindow(answers);
        QVERIFY(window->loadProject(path, true));
        const QList<Guide3DViewSettings> views = window->collect3DViewSettings();
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.at(0).title, QStringLiteral("Old room"));
        // Opened into a live tab, the view is in today's form already.
        QCOMPARE(window->threeDViewTabs.size(), 1);
        QCOMPARE(views.at(0).three_d_transform_version, 2);
        // The legacy pivot rule puts the plane's origin at the bottom centre.
        QVERIFY(views.at(0).objects.at(1).pivot_bottom_center);
        QCOMPARE(views.at(0).objects.at(0).lens_shift_y, 20.0);

        const QString saved = dir.filePath(QStringLiteral("new.tvp"));
        QVERIFY(window->saveProjectToPath(saved, false));
        const QJsonObject json = savedJson(saved);
        const QJsonObject view = json.value("three_d_views").toArray().at(0).toObject();
        // The single view of the old file is now in the list of views as well, and both places
        // hold the same converted content.
        QCOMPARE(json.value("three_d_view").toObject(), view);
        QCOMPARE(view.value("three_d_transform_version").toInt(), 2);
        QCOMPARE(view.value("camera").toObject().value("view_mode").toInt(), 3);
        // From here on each value is expected under its new key and the old key must be gone, so a
        // later reader cannot meet two answers. The view mode 3 moves into the camera object, the
        // shift of 20 becomes lens_shift_y, and the hidden object goes into object_show_settings
        // with visible still false.
        QVERIFY(!view.contains("camera_view_mode"));
        const QJsonObject object = view.value("objects").toArray().at(0).toObject();
        QVERIFY(!object.contains("lens_shift"));
        QCOMPARE(object.value("lens_shift_y").toDouble(), 20.0);
        QCOMPARE(view.value("objects").toArray().at(1).toObject().value("pivot_bottom_center").toBool(), true);
        const QJsonObject camera = view.value("camera_views").toArray().at(0).toObject();
        QVERIFY(!camera.contains("projector_objects"));
        QCOMPARE(camera.value("object_show_settings").toArray().at(0).toObject().value("visible").toBool(), false);
    }

    // A 3D view names guides by their place among the guide tabs; after a guide tab is
    // deleted or moved, the view saved next names the same guides at their new places.
    void savedViewsFollowTheirGuides_data()
    {
        QTest::addColumn<bool>("deleteFirstGuide");
        QTest::addColumn<int>("imageGuide");
        QTest::addColumn<int>("textureGuide");
        // The view shows guide 2 and its wall uses guide 1 as texture. Once guide 0 is deleted
        // these two stand at 1 and 0. Once guide 2 is moved to the front the order is 2, 0, 1, so
        // the shown guide stands at 0 and the texture guide at 2.
        QTest::newRow("first guide deleted") << true << 1 << 0;
        QTest::newRow("third guide moved to the front") << false << 0 << 2;
    }
    void savedViewsFollowTheirGuides()
    {
        QFETCH(bool, deleteFirstGuide);
        QFETCH(int, imageGuide);
        QFETCH(int, textureGuide);
        QTemporaryDir dir;
        Answers answers;
        WindowProject project;
        project.document = guidesDocument(dir.path(), 3);
        Guide3DViewSettings view;
        view.valid = true;
        view.title = QStringLiteral("Hall 3D");
        Guide3DObjectSettings image;
        image.name = QStringLiteral("Third guide");
        image.guide_index = 2;
        Guide3DObjectSettings wall;
        wall.name = QStringLiteral("Wall");
        wall.guide_index = CylinderWallKindCode;
        wall.texture_guide_index = 1;
        wall.texture_source_active = true;
        view.objects = {image, wall};
        project.views = {view};
        const QString path = writeDocument(fileDocumentOf(project), dir.filePath(QStringLiteral("guides.tvp")));

        auto window = makeWindow(answers);
        window->confirmTabDeletion = [](const QString &) { return true; };
        QVERIFY(window->loadProject(path, true));
        QCOMPARE(window->threeDViewTabs.size(), 1);
        QCOMPARE(firstViewRecord(*window).objects.size(), 2);
        // The list is taken before any change, so at(0) and at(2) mean the first and third guide
        // of the file. The tab index is looked up separately because the tab row and the guide
        // list are counted on their own.
        const QList<GuideTab *> guides = window->guideTabs();
        if (deleteFirstGuide)
            window->deleteTab(window->mainTabs->indexOf(guides.at(0)));
        else
            window->mainTabs->tabBar()->moveTab(window->mainTabs->indexOf(guides.at(2)), 0);
        const QString saved = dir.filePath(QStringLiteral("saved.tvp"));
        QVERIFY(window->saveProjectToPath(saved, false));
        const QJsonArray objects =
            savedJson(saved).value("three_d_views").toArray().at(0).toObject().value("objects").toArray();
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects.at(0).toObject().value("guide_index").toInt(), imageGuide);
        QCOMPARE(objects.at(1).toObject().value("texture_guide_index").toInt(), textureGuide);
    }

    // The views of an opened project are live tabs before "+"; while the project was being
    // built nothing switched to them, and their outputs and rendering are back on afterwards.
    void openedViewsAreLiveAndRunning()
    {
        QTemporaryDir dir;
        Answers answers;
        WindowProject project = projectWithView(dir.path(), viewWithFiles(dir.path()));
        Guide3DViewSettings second;
        second.valid = true;
        second.title = QStringLiteral("Foyer");
        project.views.append(second);
        const QString path = writeDocument(fileDocumentOf(project), dir.filePath(QStringLiteral("rooms.tvp")));
        auto window = makeWindow(answers);
        // Counts the moments when a 3D view becomes the current tab while the load is still
        // running. The listener is connected before the load so that none of them is missed.
        int switchesDuringLoad = 0;
        QObject::connect(window->mainTabs, &QTabWidget::currentChanged, window.get(),
                         [&switchesDuringLoad, &window](int index) {
                             if (window->projectLoading && dynamic_cast<ThreeDViewTab *>(window->mainTabs->widget(index)))
                                 ++switchesDuringLoad;
                         });
        QVERIFY(window->loadProject(path, true));
        QCOMPARE(switchesDuringLoad, 0);
        QCOMPARE(tabTexts(*window), (QStringList{"Hall 0", "Hall 1", "Hall 3D", "Foyer", "+"}));
        QCOMPARE(window->threeDViewTabs.size(), 2);
        // The settings waiting to be turned into tabs must be used up by the end of the load.
        // Anything left there would mean a view that the user does not see as a tab.
        QVERIFY(!window->hasPendingThreeDViewSettings);
        QVERIFY(window->pendingThreeDViewSettingsList.isEmpty());
        for (ThreeDViewTab *tab : window->threeDViewTabs) {
            D3D11SceneWidget *scene = tab->state()->sceneWidget;
            // The member pointer taken through ScenePeek has the type of a D3D11SceneWidget
            // member, so it can be applied to the window's own scene without a cast. The outputs
            // must be back on when the load returns, whereas rendering may resume a little later
            // and is awaited.
            QVERIFY(!(scene->*(&ScenePeek::viewOutputSuspended)));
            QTRY_VERIFY(!(scene->*(&ScenePeek::renderingSuspended)));
        }
        QVERIFY(!window->hasUnsavedChanges());
    }

    // A load draws the guide page on screen when it ends, and one that ends on a 3D view none
    // of them nor their menu thumbnails; a guide shown afterwards is drawn then, fitted as
    // when the load ends on it.
    void aLoadEndingOnAViewDrawsNoGuidePage()
    {
        QTemporaryDir dir;
        Answers answers;
        ProjectDocument document = mixedDocument(dir.path());
        const QString onGuide = writeDocument(document, dir.filePath(QStringLiteral("guide.tvp")));
        // Both files hold the same project and differ in the current tab alone: 3 is Hall 1 and 4
        // is the 3D view. A difference between the two windows thus comes from the tab on which
        // the load ended.
        document.currentTab = 4;
        const QString onView = writeDocument(document, dir.filePath(QStringLiteral("view.tvp")));
        // Both windows get the same size, as the fitted zoom depends on the room the page has.
        // Different sizes would make the comparison of the two zoom values worthless.
        const auto shownWindow = [&answers] {
            auto window = makeWindow(answers);
            window->resize(1280, 800);
            window->show();
            return window;
        };

        auto reference = shownWindow();
        QVERIFY(QTest::qWaitForWindowExposed(reference.get()));
        QVERIFY(reference->loadProject(onGuide, false));
        GuideTab *shown = reference->guideTabs().at(1);
        QCOMPARE(reference->mainTabs->currentWidget(), static_cast<QWidget *>(shown));
        // A page that has been drawn holds GPU memory for its preview, and one that has not been
        // drawn holds none. The byte count therefore tells whether drawing took place, without
        // looking at any pixels.
        QVERIFY(shown->preview()->cachedGpuBytes() > 0);
        const double fitted = shown->settings().zoom;

        auto window = shownWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->loadProject(onView, false));
        QVERIFY(dynamic_cast<ThreeDViewTab *>(window->mainTabs->currentWidget()));
        for (GuideTab *tab : window->guideTabs()) {
            QCOMPARE(tab->preview()->cachedGpuBytes(), 0);
            QVERIFY(window->guideThumbnail(tab).isNull());
        }
        GuideTab *guide = window->guideTabs().at(1);
        window->mainTabs->setCurrentWidget(guide);
        // Drawing and fitting follow the tab switch through the event loop, so both are awaited.
        // The delayed fitting must give the same zoom as in the reference window, and it must not
        // count as an edit.
        QTRY_VERIFY(guide->preview()->cachedGpuBytes() > 0);
        QTRY_COMPARE(guide->settings().zoom, fitted);
        QCOMPARE(window->activeGuideTabIndex, window->mainTabs->indexOf(guide));
        QVERIFY(!window->hasUnsavedChanges());
    }

    void mergeOffsetsOnlyGuidePositions()
    {
        QTemporaryDir dir;
        Answers answers;
        const Guide3DViewSettings view = viewWithFiles(dir.path());
        const QString other =
            writeDocument(fileDocumentOf(projectWithView(dir.path(), view)), dir.filePath(QStringLiteral("other.tvp")));
        // The file opened on its own: its view as it names its own two guides.
        auto alone = makeWindow(answers);
        QVERIFY(alone->loadProject(other, true));
        const Guide3DViewSettings own = firstViewRecord(*alone);

        auto window = makeWindow(answers);
        QVERIFY(window->loadProject(writeDocument(guidesDocument(dir.path(), 3), dir.filePath(QStringLiteral("base.tvp"))),
                                    true));
        QVERIFY(window->mergeProject(other));

        // The same record with the three guide selectors moved by the three guides already open.
        Guide3DViewSettings expected = own;
        int moved = 0;
        for (Guide3DObjectSettings &object : expected.objects) {
            for (int *code : {&object.guide_index, &object.projector_image_guide_index, &object.texture_guide_index}) {
                // Zero and above are guide positions; negative values are codes for object kinds
                // and sources and must keep their value. With three guides open, position 1
                // becomes 4 while a plane stays a plane.
                if (*code >= 0) {
                    *code += 3;
                    ++moved;
                }
            }
        }
        // Guards the test itself: if the fixture had hardly any guide references, the comparison
        // would also pass for a merge that shifts nothing.
        QVERIFY(moved >= 2);
        const Guide3DViewSettings merged = firstViewRecord(*window);
        QCOMPARE(recordBytes(merged), recordBytes(expected));
        QCOMPARE(merged.objects.at(0).guide_index, 4);
        QCOMPARE(merged.objects.at(1).texture_layer_2.guide_index, own.objects.at(1).texture_layer_2.guide_index);
    }

    void movedProjectFolderFinds3DFilesAgain()
    {
        QTemporaryDir root;
        const QString before = root.filePath(QStringLiteral("Show"));
        const QString after = root.filePath(QStringLiteral("Archive/Show"));
        Guide3DViewSettings view;
        view.valid = true;
        Guide3DObjectSettings object;
        object.guide_index = ObjMeshKindCode;
        object.obj_path = writeFile(before + QStringLiteral("/mesh/statue.obj"));
        object.texture_file_path = writeImage(before + QStringLiteral("/source/wall.png"), Qt::gray);
        object.texture_layer_2.file_path = writeImage(before + QStringLiteral("/layer2.png"), Qt::gray);
        view.objects.append(object);
        // Saved from elsewhere: the file is gone there but lies in the project's source folder.
        Guide3DObjectSettings projector;
        projector.guide_index = ProjectorKindCode;
        // No file is ever created at this path. A picture of the same name is put into the
        // project's source folder, where opening the project has to find it.
        projector.projector_image_file_path = root.filePath(QStringLiteral("elsewhere/slide.png"));
        writeImage(before + QStringLiteral("/source/slide.png"), Qt::gray);
        view.objects.append(projector);
        writeDocument(fileDocumentOf(projectWithView(before, view)), before + QStringLiteral("/hall.tvp"));

        Answers answers;
        auto window = makeWindow(answers);
        QVERIFY(window->loadProject(before + QStringLiteral("/hall.tvp"), true));
        // The fixture was written with absolute paths. Saving from the window writes them as the
        // program does, relative to the project, and that is what lets them survive the renaming
        // of the folder.
        QVERIFY(window->saveProjectToPath(before + QStringLiteral("/hall.tvp"), false));
        QDir().mkpath(root.filePath(QStringLiteral("Archive")));
        // The target's parent must exist before the rename, which would fail without it. From here
        // on the old paths lead nowhere, so a file that is found must have been looked up from the
        // project's new place.
        QVERIFY(QDir().rename(before, after));

        auto moved = makeWindow(answers);
        QVERIFY(moved->loadProject(after + QStringLiteral("/hall.tvp"), true));
        const QList<Guide3DObjectSettings> objects = moved->collect3DViewSettings().constFirst().objects;
        QCOMPARE(objects.size(), 2);
        const Guide3DObjectSettings &found = objects.constFirst();
        QCOMPARE(found.obj_path, after + QStringLiteral("/mesh/statue.obj"));
        QCOMPARE(found.texture_file_path, after + QStringLiteral("/source/wall.png"));
        QCOMPARE(objects.at(1).projector_image_file_path, after + QStringLiteral("/source/slide.png"));
        // The second texture layer behaves differently from the other fields: its path comes back
        // exactly as it was before the move, still pointing into the old folder.
        QCOMPARE(found.texture_layer_2.file_path, before + QStringLiteral("/layer2.png"));
    }

    // A movie beside the project folder, stored as ../clips/audio5.mp4, moved away and back:
    // the reference means the project's folder (never the working directory, here the project
    // folder's parent), is written back as it was stored, and the movie plays once it is back.
    void missingMovieKeepsItsReferenceAndPlaysOnceBack()
    {
        QTemporaryDir root;
        const QString clips = root.filePath(QStringLiteral("clips"));
        QVERIFY(QDir().mkpath(clips));
        const QString clip = movie_test::makeMovie(QDir(clips), QStringLiteral("audio5.mp4"), QSize(64, 48), 50);
        QVERIFY(!clip.isEmpty());
        const QString away = root.filePath(QStringLiteral("away.mp4"));
        QVERIFY(QFile::rename(clip, away));
        Guide3DViewSettings view;
        view.valid = true;
        Guide3DObjectSettings screen;
        screen.guide_index = PlaneKindCode;
        screen.texture_guide_index = StoredTextureMovieSource;
        // The reference is stored in relative form from the start. Hardware decoding is switched
        // off in the next line, so that the status expected at the end is the one for decoding on
        // the CPU, whatever the machine offers.
        screen.texture_file_path = QStringLiteral("../clips/audio5.mp4");
        screen.texture_movie_hwaccel = false;
        screen.texture_source_active = screen.texture_visible = true;
        view.objects.append(screen);
        const QString folder = root.filePath(QStringLiteral("proj"));
        const QString project =
            writeDocument(fileDocumentOf(projectWithView(folder, view)), folder + QStringLiteral("/hall.tvp"));

        const QString previous = QDir::currentPath();
        // The working directory belongs to the whole process. The guard puts it back even when a
        // failed check leaves the test early, so the tests that follow are not affected.
        const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
        // From this folder ../clips would lead outside the temporary folder altogether. The path
        // can come out right only if it is resolved from the project's folder.
        QVERIFY(QDir::setCurrent(root.path()));
        Answers answers;
        auto window = makeWindow(answers);
        window->resize(1280, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The spy is set up before the load, since the message about the missing file may already
        // appear while the project opens.
        QSignalSpy messages(window->statusBar(), &QStatusBar::messageChanged);
        QVERIFY(window->loadProject(project, true));
        ThreeDViewTab *page = firstView(*window);
        QVERIFY(page);
        window->mainTabs->setCurrentWidget(page);
        D3D11SceneWidget *scene = page->state()->sceneWidget;
        QCOMPARE(scene->captureDocumentState().objects.at(0).texture_file_path, clip);
        // The status bar says which file is missing, once, as the surface's card does.
        const QString told = QStringLiteral("Movie file missing: audio5.mp4");
        const auto toldTimes = [&] {
            return std::count_if(messages.cbegin(), messages.cend(),
                                 [&](const QList<QVariant> &message) { return message.value(0).toString() == told; });
        };
        QTRY_COMPARE_WITH_TIMEOUT(toldTimes(), 1, 10000);
        // The expected card is drawn with the surface's own measurements and the reason that the
        // file is missing. A card with another reason, or with another file name, would not
        // compare equal.
        QVERIFY(live_test::sameCard(scene->objectAt(0)->image,
                                    moviePlaceholderImageForSource(scene->objectAt(0)->widthMm, scene->objectAt(0)->heightMm,
                                                                   scene->objectAt(0)->halfWidth,
                                                                   scene->objectAt(0)->halfHeight, QImage(),
                                                                   MovieCard::FileMissing, clip)));
        // Waits well past the first message to see whether retries for the missing file repeat it.
        // The count must still be one.
        QTest::qWait(2500);
        QCOMPARE(toldTimes(), 1);

        const QString again = folder + QStringLiteral("/again.tvp");
        QVERIFY(window->saveProjectToPath(again, false));
        const QJsonObject saved = savedJson(again).value("three_d_views").toArray().at(0).toObject()
                                      .value("objects").toArray().at(0).toObject();
        // The live scene holds the absolute path, as checked above, while the file gets the
        // relative one back, even though the movie cannot be found at the moment of saving.
        QCOMPARE(saved.value("texture_file_path").toString(), QStringLiteral("../clips/audio5.mp4"));
        QCOMPARE(saved.value("texture_guide_index").toInt(), int(StoredTextureMovieSource));

        QVERIFY(QFile::rename(away, clip));
        // Selecting the object makes its status available while the scene picks up the file that
        // has returned. The long wait leaves room for noticing the file and for starting the
        // decoder.
        scene->setCurrentObjectIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(scene->movieStatusText(0), QStringLiteral("CPU Decoding"), 15000);
    }

    // Pictures whose files are away: the status bar names them once when the project opens,
    // each place shows that its picture is missing, and once the files are back the project
    // opens with its pictures and without a word.
    void missingPicturesAreToldOnceAndDrawnWhenBack()
    {
        QTemporaryDir root;
        const QString pics = root.filePath(QStringLiteral("pics"));
        const QString layer = writeImage(pics + QStringLiteral("/layer.png"), Qt::green);
        const QString board = writeImage(pics + QStringLiteral("/board.png"), Qt::blue);
        const QString wall = writeImage(pics + QStringLiteral("/wall.png"), Qt::red);
        const QString beam = writeImage(pics + QStringLiteral("/beam.png"), Qt::yellow);
        const QString poster = writeImage(pics + QStringLiteral("/poster.png"), Qt::cyan);
        WindowProject project;
        GuideSettings guide;
        guide.explain = QStringLiteral("Hall");
        guide.ensureCellColors();
        GuideImageObject picture;
        picture.name = QStringLiteral("Logo");
        picture.file_path = layer;
        picture.center_x = picture.center_y = 200;
        guide.image_objects.append(picture);
        project.document.guides.append(guide);
        CanvasTabSettings canvas;
        CanvasObjectSettings plan;
        plan.name = QStringLiteral("Board");
        plan.imageFilePath = board;
        canvas.objects.append(plan);
        project.document.canvasTabs.append(canvas);
        Guide3DViewSettings view;
        view.valid = true;
        Guide3DObjectSettings screen;
        screen.guide_index = PlaneKindCode;
        screen.texture_guide_index = -1;
        screen.texture_file_path = wall;
        screen.texture_source_active = screen.texture_visible = true;
        Guide3DObjectSettings projector;
        projector.guide_index = ProjectorKindCode;
        projector.projector_image_file_path = beam;
        Guide3DObjectSettings plane;
        plane.guide_index = ImagePlaneKindCode;
        plane.obj_path = poster;
        plane.texture_visible = true;
        view.objects = {screen, projector, plane};
        project.views.append(view);
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("proj"))));
        const QString file = writeDocument(fileDocumentOf(project), root.filePath(QStringLiteral("proj/hall.tvp")));
        const QString away = root.filePath(QStringLiteral("away"));
        // The pictures are renamed away before the project is opened for the first time, so the
        // stored references are right but their files are not there.
        QVERIFY(QDir().rename(pics, away));

        // Opens the same file in both halves of the test. The message listener is connected before
        // the load so that early messages are caught, and the caller's list has to outlive the
        // window that writes to it. Trouble is only logged here, because QVERIFY leaves by a plain
        // return and cannot be used in a function that returns a value.
        const auto open = [&file](Answers &answers, QStringList &told) {
            auto window = makeWindow(answers);
            window->resize(1280, 800);
            window->show();
            if (!QTest::qWaitForWindowExposed(window.get()))
                qWarning("window not exposed");
            QObject::connect(window->statusBar(), &QStatusBar::messageChanged, window.get(), [&told](const QString &text) {
                if (text.contains(QLatin1String("Picture")))
                    told << text;
            });
            if (!window->loadProject(file, true))
                qWarning("not opened");
            return window;
        };
        Answers answers;
        QStringList told;
        auto window = open(answers, told);
        QTest::qWait(300);
        // Five pictures are missing. Four are named in the order guide layer, canvas, wall and
        // projector picture, and the poster is the "1 more". Exactly one message may appear, not
        // one for each tab or each object.
        QCOMPARE(told, QStringList{QStringLiteral("Picture files missing: layer.png, board.png, wall.png, beam.png and 1 more")});

        GuideTab *guideTab = window->guideTabs().constFirst();
        QCOMPARE(guideTab->missingLayerFiles, QStringList{layer});
        const PreviewNotice &notice = static_cast<PreviewPeek *>(guideTab->preview())->*(&PreviewPeek::m_notice);
        QVERIFY(notice.visible);
        QCOMPARE(notice.message, QStringLiteral("File missing: layer.png"));
        const CanvasWidget::Object &shown = window->canvasTabs().constFirst()->canvas()->objects.constFirst();
        QVERIFY(live_test::sameCard(shown.image, missingPictureCard(1000, 1000, board)));
        D3D11SceneWidget *scene = firstView(*window)->state()->sceneWidget;
        const D3D11SceneWidget::GuideObject *surface = scene->objectAt(0);
        // The card for a wall is as large as the placeholder for a surface of these measurements,
        // so the size is worked out from the object itself. The projector further down uses its
        // own resolution instead.
        const QSize cardSize = placeholderImageSize(surface->widthMm, surface->heightMm, surface->halfWidth,
                                                    surface->halfHeight, QImage());
        QVERIFY(live_test::sameCard(surface->image, missingPictureCard(cardSize.width(), cardSize.height(), wall)));
        const D3D11SceneWidget::GuideObject *beamer = scene->objectAt(1);
        QVERIFY(live_test::sameCard(beamer->image,
                                    missingPictureCard(beamer->resolutionWidth, beamer->resolutionHeight, beam)));
        const D3D11SceneWidget::GuideObject *onPlane = scene->objectAt(2);
        const QSize planeCard = placeholderImageSize(onPlane->widthMm, onPlane->heightMm, onPlane->halfWidth,
                                                     onPlane->halfHeight, QImage());
        QVERIFY(live_test::sameCard(onPlane->image, missingPictureCard(planeCard.width(), planeCard.height(), poster)));
        // Lists the scene's missing files in object order. The guide's layer and the canvas
        // picture are missing too, but they belong to other tabs and do not appear here.
        QCOMPARE(scene->missingPictureFiles(), (QStringList{wall, beam, poster}));
        // Saving keeps every reference, so the pictures come back with their files.
        QVERIFY(window->saveProjectToPath(file, false));
        QCOMPARE(told.size(), 1);
        // The first window is gone before the files come back, so the second half shows what a
        // fresh opening does and not a recovery inside a window that is still running.
        window.reset();

        QVERIFY(QDir().rename(away, pics));
        Answers again;
        QStringList toldAgain;
        auto reopened = open(again, toldAgain);
        QTest::qWait(300);
        QCOMPARE(toldAgain, QStringList());
        guideTab = reopened->guideTabs().constFirst();
        QCOMPARE(guideTab->missingLayerFiles, QStringList());
        QVERIFY(!(static_cast<PreviewPeek *>(guideTab->preview())->*(&PreviewPeek::m_notice)).visible);
        const CanvasWidget::Object &back = reopened->canvasTabs().constFirst()->canvas()->objects.constFirst();
        // Each picture was written in a colour of its own, so the corner pixel proves that the
        // right file is in the right place. A placeholder card or two swapped pictures would give
        // another colour.
        QCOMPARE(back.image.pixelColor(0, 0), QColor(Qt::blue));
        scene = firstView(*reopened)->state()->sceneWidget;
        QCOMPARE(scene->objectAt(0)->image.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(scene->objectAt(1)->image.pixelColor(0, 0), QColor(Qt::yellow));
        QCOMPARE(scene->objectAt(2)->image.pixelColor(0, 0), QColor(Qt::cyan));
        QCOMPARE(scene->missingPictureFiles(), QStringList());
    }

    // Pasted images a 3D object shows go into source/ on saving; an OBJ file is never one.
    void clipboardImagesOf3DObjectsMoveIntoTheProject()
    {
        QTemporaryDir dir;
        const QString pasted = dir.filePath(QStringLiteral("paste"));
        Guide3DViewSettings view;
        view.valid = true;
        Guide3DObjectSettings object;
        object.guide_index = ObjMeshKindCode;
        // The mesh has the same name prefix as a pasted image on purpose, to show that the prefix
        // does not make an OBJ file move along with the images.
        object.obj_path = writeFile(pasted + QStringLiteral("/clipboard_mesh.obj"));
        object.texture_file_path = writeImage(pasted + QStringLiteral("/clipboard_1.png"), Qt::gray);
        view.objects.append(object);
        Guide3DObjectSettings projector;
        projector.guide_index = ProjectorKindCode;
        // The capital C in the name checks that a pasted image is recognised whatever the case of
        // its prefix, and that the copy keeps its spelling.
        projector.projector_image_file_path = writeImage(pasted + QStringLiteral("/Clipboard_2.png"), Qt::gray);
        view.objects.append(projector);
        Answers answers;
        auto window = makeWindow(answers);
        window->show3DView(&view);
        const QString project = dir.filePath(QStringLiteral("show/hall.tvp"));
        QDir().mkpath(QFileInfo(project).absolutePath());
        QVERIFY(window->saveProjectToPath(project, false));

        const QJsonArray objects =
            savedJson(project).value("three_d_views").toArray().at(0).toObject().value("objects").toArray();
        const QJsonObject saved = objects.at(0).toObject();
        QCOMPARE(saved.value("texture_file_path").toString(), QStringLiteral("source/clipboard_1.png"));
        QCOMPARE(objects.at(1).toObject().value("projector_image_file_path").toString(),
                 QStringLiteral("source/Clipboard_2.png"));
        // The paste folder lies beside the project folder, so the mesh is referred to by a
        // relative path that goes up one level. It stays where it was, and no copy may turn up in
        // source/.
        QCOMPARE(saved.value("obj_path").toString(), QStringLiteral("../paste/clipboard_mesh.obj"));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("show/source/clipboard_1.png"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("show/source/clipboard_mesh.obj"))));
    }

    void ndiSourcesAreFoundInEveryField_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("uses");
        const QStringList codes{"projector code", "texture code", "layer 2 code"};
        const QStringList names{"projector name", "texture name", "layer 2 name"};
        // Fields 0 to 2 are the three stored codes and 3 to 5 the matching names, which is why the
        // names use i + 3. A name with spaces around it still counts, while one made of spaces
        // alone counts as empty. The three fields with four rows each give twelve cases.
        for (int i = 0; i < 3; ++i) {
            QTest::addRow("%s -16", qPrintable(codes.at(i))) << i << QStringLiteral("-16") << true;
            QTest::addRow("%s -7", qPrintable(codes.at(i))) << i << QStringLiteral("-7") << false;
            QTest::addRow("%s", qPrintable(names.at(i))) << i + 3 << QStringLiteral(" NDI (Cam) ") << true;
            QTest::addRow("%s blank", qPrintable(names.at(i))) << i + 3 << QStringLiteral("   ") << false;
        }
    }

    void ndiSourcesAreFoundInEveryField()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        Guide3DObjectSettings object;
        // Pointers to the fields let one number from the data rows choose the field to set. All
        // others keep their defaults, so the result can only come from the field under test.
        const std::array<int *, 3> codes{&object.projector_image_guide_index, &object.texture_guide_index,
                                         &object.texture_layer_2.guide_index};
        const std::array<QString *, 3> names{&object.projector_ndi_source, &object.texture_ndi_source,
                                             &object.texture_layer_2.ndi_source_name};
        if (field < 3)
            *codes.at(std::size_t(field)) = value.toInt();
        else
            *names.at(std::size_t(field - 3)) = value;
        Guide3DViewSettings plain;
        plain.objects.append(Guide3DObjectSettings());
        Guide3DViewSettings tested;
        tested.objects.append(object);
        // An object with default values must not count, otherwise the rows that expect true would
        // prove nothing. The tested view is then placed second, so a search that stopped after the
        // first view would fail.
        QVERIFY(!viewsUseNdiSources({plain}));
        QTEST(viewsUseNdiSources({plain, tested}), "uses");
    }

    void movedProjectFolderFindsItsFilesAgain()
    {
        QTemporaryDir root;
        const QString before = root.filePath(QStringLiteral("Show"));
        const QString after = root.filePath(QStringLiteral("Archive/Show"));
        QDir().mkpath(before);
        Answers answers;
        auto window = makeWindow(answers);
        // The fixture is loaded and saved once before the move, so that the references in the file
        // are those the program writes itself.
        QVERIFY(window->loadProject(writeDocument(guidesDocument(before, 2), before + QStringLiteral("/hall.tvp")), true));
        QVERIFY(window->saveProjectToPath(before + QStringLiteral("/hall.tvp"), false));

        QDir().mkpath(root.filePath(QStringLiteral("Archive")));
        QVERIFY(QDir().rename(before, after));
        auto moved = makeWindow(answers);
        QVERIFY(moved->loadProject(after + QStringLiteral("/hall.tvp"), true));
        const GuideSettings guide = moved->guideTabs().at(1)->settings();
        QCOMPARE(guide.logo_path, after + QStringLiteral("/source/logo_1.png"));
        QCOMPARE(guide.image_objects.at(0).file_path, after + QStringLiteral("/img_1_0.png"));
        // Loading the picture and comparing its size shows that the path leads to a readable file
        // at the new place, not merely that the text of the path looks right.
        QCOMPARE(QImage(guide.image_objects.at(1).file_path).size(), QSize(8, 6));
    }

    void pathsDifferingInLetterCaseAreTwoFiles()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        // The two files differ in the first letter's case and in the number of guides. The test
        // needs a file system that keeps such names apart; on one that does not, the second write
        // would replace the first.
        writeDocument(guidesDocument(dir.path(), 1), dir.filePath(QStringLiteral("show.tvp")));
        const QString upper = writeDocument(guidesDocument(dir.path(), 2), dir.filePath(QStringLiteral("Show.tvp")));
        QVERIFY(window->loadProject(upper, true));
        QCOMPARE(window->guideTabCount(), 2);
        QVERIFY(window->saveProjectToPath(upper, false));
        // Saving the upper-case file must leave its neighbour alone. Had the paths been treated as
        // equal, the lower-case file would now hold two guides.
        QCOMPARE(savedJson(dir.filePath(QStringLiteral("show.tvp"))).value("guides").toArray().size(), 1);
    }

    void saveAndSaveAs_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("reply");
        // The last column is the name expected on disk, and an empty one means that nothing may be
        // written. A reply of 0 lines up no answer, for rows in which no question should appear.
        // The extension is added unless the typed name already ends in it, in capitals or not, so
        // site.tgp becomes site.tgp.tvp.
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << QStringLiteral("hall") << false << 0 << QStringLiteral("hall.tvp");
        QTest::newRow("upper-case extension") << QStringLiteral("Hall.TVP") << false << 0 << QStringLiteral("Hall.TVP");
        QTest::newRow("another extension") << QStringLiteral("site.tgp") << false << 0 << QStringLiteral("site.tgp.tvp");
        QTest::newRow("replace yes") << QStringLiteral("hall") << true << int(QMessageBox::Yes) << QStringLiteral("hall.tvp");
        QTest::newRow("replace no") << QStringLiteral("hall") << true << int(QMessageBox::No) << QString();
        QTest::newRow("cancelled") << QString() << false << 0 << QString();
    }

    void saveAndSaveAs()
    {
        QFETCH(QString, typed);
        QFETCH(bool, existing);
        QFETCH(int, reply);
        QFETCH(QString, written);
        QTemporaryDir dir;
        Answers answers;
        if (reply)
            answers.replies = {QMessageBox::StandardButton(reply)};
        answers.savePath = typed.isEmpty() ? QString() : dir.filePath(typed);
        const QString existingPath = dir.filePath(QStringLiteral("hall.tvp"));
        if (existing)
            writeDocument(guidesDocument(dir.path(), 1), existingPath);
        // The bytes are kept from before the window does anything. For a refused replacement they
        // are compared at the end, and where no such file exists there is nothing to protect.
        const QByteArray existingBytes = readAll(existingPath);
        auto window = makeWindow(answers);
        window->addGuideTab(nullptr, false, true, true);
        window->addGuideTab(nullptr, false, true, true);

        window->saveProject();
        QCOMPARE(answers.saveDialogs, 1);
        if (existing) {
            QCOMPARE(answers.titles().value(0), QStringLiteral("Save Project As"));
            // The chooser returned "hall" while the existing file is hall.tvp. The question has to
            // come from the window after the extension was added, because the chooser could not
            // know of the clash.
            QCOMPARE(answers.asked.value(0).text, QStringLiteral("hall already exists.\nDo you want to replace it?"));
        }
        if (written.isEmpty()) {
            QVERIFY(!window->projectHasFile);
            QVERIFY(window->hasUnsavedChanges());
            QCOMPARE(readAll(existingPath), existingBytes);
            return;
        }
        const QString path = dir.filePath(written);
        QCOMPARE(window->projectFilePath, path);
        QVERIFY(window->projectHasFile);
        QVERIFY(!window->hasUnsavedChanges());
        QCOMPARE(savedJson(path).value("guides").toArray().size(), 2);
        QCOMPARE(readRecentProjectFiles().value(0), path);
        QVERIFY(window->windowTitle().contains(path));
        // The first save went through the file chooser and ends without a completion message. The
        // second save, to the known file, gives one, which is why the list is checked at both
        // points.
        QCOMPARE(answers.infos, QStringList());

        // Save on a project with a file writes there and reports completion.
        window->addGuideTab(nullptr, false, true, true);
        window->saveProject();
        QCOMPARE(answers.saveDialogs, 1);
        QCOMPARE(answers.infos, QStringList{QStringLiteral("Save|Save completed:\n%1").arg(QFileInfo(path).fileName())});
        QCOMPARE(savedJson(path).value("guides").toArray().size(), 3);
    }

    void failedSaveKeepsThePreviousFile_data()
    {
        QTest::addColumn<bool>("onlyStartPage");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing to save") << true << QStringLiteral("No guide settings to save.");
        QTest::newRow("clipboard image missing") << false << QStringLiteral("Clipboard image file is missing:\n");
    }

    void failedSaveKeepsThePreviousFile()
    {
        QFETCH(bool, onlyStartPage);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        const QString path = writeDocument(guidesDocument(dir.path(), 1), dir.filePath(QStringLiteral("keep.tvp")));
        QVERIFY(window->loadProject(path, true));
        const QByteArray before = readAll(path);
        if (onlyStartPage) {
            // Leaves the window with no project tab, so a save has nothing to write and has to
            // refuse before it touches the file.
            window->resetProject();
        } else {
            GuideSettings settings = window->guideTabs().at(0)->settings();
            GuideImageObject pasted;
            // The name looks like that of a pasted image, which a save would bring into the
            // project, but the file was never created. The save must fail as a whole and not write
            // a project that refers to a lost picture.
            pasted.file_path = dir.filePath(QStringLiteral("clipboard_gone.png"));
            pasted.width = pasted.height = 0.2;
            settings.image_objects.append(pasted);
            window->guideTabs().at(0)->applySettings(settings, false);
        }
        QVERIFY(!window->saveProjectToPath(path, true));
        QCOMPARE(answers.titles(), QStringList{"Save failed"});
        QVERIFY2(answers.asked.constFirst().text.startsWith(message), qPrintable(answers.asked.constFirst().text));
        // Compares the file byte for byte, so even a rewrite with the same meaning would be
        // noticed. The earlier project has to survive a save that fails for either reason.
        QCOMPARE(readAll(path), before);
        QVERIFY(answers.infos.isEmpty());
    }

    void newProjectResetsTheWindow_data()
    {
        QTest::addColumn<int>("guides");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("reset");
        // One question at most is expected. A clean project with tabs asks whether to start a new
        // one, a modified one asks about the unsaved changes instead, and the start page alone
        // asks nothing.
        QTest::newRow("start page only") << 0 << false << 0 << QString() << true;
        QTest::newRow("clean, yes") << 2 << false << int(QMessageBox::Yes) << QStringLiteral("New Project") << true;
        QTest::newRow("clean, no") << 2 << false << int(QMessageBox::No) << QStringLiteral("New Project") << false;
        QTest::newRow("modified, discard") << 2 << true << int(QMessageBox::Discard) << QStringLiteral("Unsaved Changes")
                                           << true;
        QTest::newRow("modified, cancel") << 2 << true << int(QMessageBox::Cancel) << QStringLiteral("Unsaved Changes")
                                          << false;
    }

    void newProjectResetsTheWindow()
    {
        QFETCH(int, guides);
        QFETCH(bool, modified);
        QFETCH(int, reply);
        QFETCH(QString, question);
        QFETCH(bool, reset);
        QTemporaryDir dir;
        Answers answers;
        if (reply)
            answers.replies = {QMessageBox::StandardButton(reply)};
        auto window = makeWindow(answers);
        if (guides > 0)
            QVERIFY(window->loadProject(writeDocument(guidesDocument(dir.path(), guides), dir.filePath("n.tvp")), true));
        if (modified)
            window->addGuideTab(nullptr, false, true, true);
        // A value that differs from the starting value makes the reset visible: it has to be 1
        // after a new project and still 7 when the user declines.
        window->nextGuideSourceId = 7;
        const QStringList tabsBefore = tabTexts(*window);

        window->newProject();
        QCOMPARE(answers.titles(), question.isEmpty() ? QStringList() : QStringList{question});
        if (!reset) {
            QCOMPARE(tabTexts(*window), tabsBefore);
            QCOMPARE(window->nextGuideSourceId, 7);
            return;
        }
        QCOMPARE(tabTexts(*window), QStringList{"+"});
        QCOMPARE(window->nextGuideSourceId, 1);
        QVERIFY(!window->projectHasFile);
        QVERIFY(window->projectFilePath.isEmpty());
        // The stored path of the last project is removed along with the window's own, so that the
        // settings no longer name a project that was left behind.
        QVERIFY(!QSettings().contains(QStringLiteral("paths/programSettingsFile")));
        QVERIFY(!window->hasUnsavedChanges());
        for (QAction *action : window->recentProjectsMenu->actions())
            QVERIFY(!action->isChecked());
        // The first guide of the new project has to get source id 1 and the plain default title,
        // with no numbering carried over from the project before it.
        QVERIFY(window->addGuideTab(nullptr, false, true, true));
        QCOMPARE(MainWindow::guideSourceId(window->guideTabs().at(0)), 1);
        QCOMPARE(window->mainTabs->tabText(0), QStringLiteral("Guide"));
    }

    void backupFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        // A taken name gets _1, then _2, until a free one is found. In " a:b? " the outer spaces
        // are dropped and both forbidden characters become underscores; the second of these meets
        // the underscore of "_backup", hence the two in a row. A blank name falls back to the
        // default base name.
        QTest::newRow("plain") << QStringLiteral("hall") << QStringList() << QStringLiteral("hall_backup_20260101_120000.tvp");
        QTest::newRow("same second") << QStringLiteral("hall") << QStringList{"hall_backup_20260101_120000.tvp"}
                                     << QStringLiteral("hall_backup_20260101_120000_1.tvp");
        QTest::newRow("third in a second") << QStringLiteral("hall")
                                           << QStringList{"hall_backup_20260101_120000.tvp", "hall_backup_20260101_120000_1.tvp"}
                                           << QStringLiteral("hall_backup_20260101_120000_2.tvp");
        QTest::newRow("forbidden characters") << QStringLiteral(" a:b? ") << QStringList()
                                              << QStringLiteral("a_b__backup_20260101_120000.tvp");
        QTest::newRow("blank") << QStringLiteral("  ") << QStringList()
                               << QStringLiteral("TarvolentGuideSettings_backup_20260101_120000.tvp");
    }

    void backupFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // Empty files are enough, because the choice of a free name looks at whether a file exists
        // and not at what it holds.
        for (const QString &file : existing)
            QVERIFY(QFile(dir.filePath(file)).open(QIODevice::WriteOnly));
        const QString base = sanitizeBackupBaseName(name);
        const QString path = backupFilePath(dir.path(), base, QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0)));
        QCOMPARE(QFileInfo(path).fileName(), expected);
        // Ties the two helpers together: a name made by one must be recognised by the other,
        // including the numbered ones, or such backups would never be pruned.
        QVERIFY(isProjectBackupFileName(expected, base));
    }

    // Only files the backup timer wrote and nobody saved over are pruned: other projects'
    // backups, look-alike names and the user's own files named like backups stay.
    void pruningKeepsTenOfThisProjectOnly()
    {
        QTemporaryDir dir;
        const QDateTime start(QDate(2026, 1, 1), QTime(8, 0, 0));
        ProjectDocument backup = guidesDocument(dir.path(), 1);
        // This mark inside the file tells a backup written by the program from a project the user
        // saved under a similar name.
        backup.automaticBackup = true;
        ProjectDocument saved = guidesDocument(dir.path(), 1);
        // The time is set after the content has been written, since writing would set it to now.
        // It returns whether that worked, so a file system that refuses the change fails the test
        // early.
        const auto place = [](const ProjectDocument &document, const QString &path, const QDateTime &time) {
            writeDocument(document, path);
            QFile file(path);
            return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
        };
        QStringList own;
        // Twelve backups one minute apart, from 8:00 to 8:11. Their names and their file times
        // give the same order, so the two oldest are numbers 0 and 1 by either measure.
        for (int i = 0; i < 12; ++i) {
            const QString path = backupFilePath(dir.path(), QStringLiteral("hall"), start.addSecs(60 * i));
            QVERIFY(place(backup, path, start.addSecs(60 * i)));
            own << QFileInfo(path).fileName();
        }
        // Each name misses this project's pattern in its own way: a longer base name, another
        // project, different letter case, and no time stamp. They carry the backup mark and are a
        // year older, so a rule that went by mark and age alone would delete them first.
        const QStringList foreign{"hall_2_backup_20250101_000000.tvp", "other_backup_20250101_000000.tvp",
                                  "Hall_backup_20250101_000000.tvp", "hall_backup_notes.tvp"};
        for (const QString &name : foreign)
            QVERIFY(place(backup, dir.filePath(name), start.addYears(-1)));
        // Opened and saved by the user, and one made before backups were marked: the oldest.
        const QStringList kept{"hall_backup_20250101_000001.tvp", "hall_backup_20250101_000002.tvp"};
        QVERIFY(place(saved, dir.filePath(kept.at(0)), start.addYears(-1)));
        QVERIFY(file_test::makeFile(dir.filePath(kept.at(1)), "x").size() > 0);

        // Of the twelve backups ten may stay, so exactly numbers 0 and 1 have to go. The older
        // files that are kept must not use up any of these ten places.
        pruneProjectBackups(dir.path(), QStringLiteral("hall"));
        const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        for (const QString &name : foreign + kept)
            QVERIFY2(left.contains(name), qPrintable(name));
        QVERIFY(!left.contains(own.at(0)));
        QVERIFY(!left.contains(own.at(1)));
        for (int i = 2; i < 12; ++i)
            QVERIFY(left.contains(own.at(i)));
    }

    // A backup opened, edited and saved is the user's file: twelve backups later it is there,
    // and the opening said what the file is.
    void savedBackupOutlivesLaterBackups()
    {
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        const QString hall = writeDocument(guidesDocument(dir.path(), 2), dir.filePath(QStringLiteral("hall.tvp")));
        QVERIFY(window->loadProject(hall, true));
        // Makes the one backup that the user then opens. It goes into a folder named backup beside
        // the project file.
        window->backupProject();
        const QDir backups(dir.filePath(QStringLiteral("backup")));
        const QStringList first = backups.entryList(QDir::Files);
        QCOMPARE(first.size(), 1);
        const QString opened = backups.filePath(first.constFirst());
        QVERIFY(isAutomaticProjectBackup(opened));
        QVERIFY(!isAutomaticProjectBackup(hall));

        QVERIFY(window->loadProject(opened, true));
        QVERIFY2(window->statusBar()->currentMessage().contains(QStringLiteral("automatic backup")),
                 qPrintable(window->statusBar()->currentMessage()));
        QVERIFY(window->addGuideTab(nullptr, false, true, true));
        window->saveProject();
        QCOMPARE(answers.infos, QStringList{QStringLiteral("Save|Save completed:\n%1").arg(first.constFirst())});
        // Saving through the window has to take the mark out of the file, although its path and
        // its backup-like name are unchanged. From then on the pruning treats it as the user's
        // own.
        QVERIFY(!isAutomaticProjectBackup(opened));
        // The oldest file of the folder from here on.
        {
            // Setting the time back by two days makes this file the first candidate if pruning
            // went by age and name alone. Without that, its survival would prove little.
            QFile file(opened);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
        }

        QVERIFY(window->loadProject(hall, true));
        QVERIFY(!window->statusBar()->currentMessage().contains(QStringLiteral("automatic backup")));
        // The twelve backups are made in quick succession and may well share one second in their
        // names, so they also rely on the numbered names. The limit is then reached, and the
        // folder holds that many backups plus the user's file.
        for (int i = 0; i < 12; ++i)
            window->backupProject();
        const QStringList left = backups.entryList(QDir::Files);
        QCOMPARE(left.size(), kMaxProjectBackups + 1);
        QVERIFY2(left.contains(first.constFirst()), qPrintable(left.join(QLatin1Char(' '))));
        ProjectDocument kept;
        QString error;
        QVERIFY2(readProjectFile(opened, &kept, &error), qPrintable(error));
        // Two guides came from the backup and one was added before saving, so three show that the
        // file kept is the edited version and not a backup written over it.
        QCOMPARE(kept.guides.size(), 3);
        QVERIFY(!kept.automaticBackup);
    }

    void backupWritesACopyBesideTheProject_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("saved project") << true;
        QTest::newRow("project without a file") << false;
    }

    void backupWritesACopyBesideTheProject()
    {
        QFETCH(bool, withFile);
        QTemporaryDir dir;
        Answers answers;
        auto window = makeWindow(answers);
        // The first backup is asked for while the window has no project tab, and it must not even
        // create the folder. This relies on cleanup having removed the data folder after the test
        // before.
        window->backupProject();
        const QString dataBackups = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backup");
        QVERIFY2(!QFileInfo::exists(dataBackups), "the start page alone is not backed up");

        QString folder = dataBackups;
        QString base = QStringLiteral("TarvolentGuideSettings");
        if (withFile) {
            QVERIFY(window->loadProject(writeDocument(guidesDocument(dir.path(), 2), dir.filePath("hall.tvp")), true));
            folder = dir.filePath(QStringLiteral("backup"));
            base = QStringLiteral("hall");
        } else {
            window->addGuideTab(nullptr, false, true, true);
        }
        const QString pathBefore = window->projectFilePath;
        // The path and the saved state are noted before the timer runs and compared afterwards,
        // because a backup must neither become the project's file nor count as a save.
        const QByteArray snapshot = window->savedProjectState;

        // Shortens the interval and lets the timer itself do the work, so the connection from the
        // timer to the backup is tested too. The timer is stopped before the files are listed, so
        // no further backup changes the folder during the checks.
        window->backupTimer->setInterval(20);
        window->backupTimer->start();
        QTRY_VERIFY(!QDir(folder).entryList(QDir::Files).isEmpty());
        window->backupTimer->stop();

        const QStringList files = QDir(folder).entryList(QDir::Files);
        for (const QString &name : files)
            QVERIFY2(isProjectBackupFileName(name, base), qPrintable(name));
        ProjectDocument backup;
        QString error;
        QVERIFY2(readProjectFile(QDir(folder).filePath(files.constFirst()), &backup, &error), qPrintable(error));
        QCOMPARE(backup.guides.size(), withFile ? 2 : 1);
        if (withFile)
            QCOMPARE(backup.guides.at(0).logo_path, QStringLiteral("../source/logo_0.png"));
        QCOMPARE(window->projectFilePath, pathBefore);
        QCOMPARE(window->savedProjectState, snapshot);
        QVERIFY(int(files.size()) <= kMaxProjectBackups);
    }

    void startupSampleIsLoadedFromTheDataFolder()
    {
        QTemporaryDir dir;
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // The data folder may be missing at this point, since cleanup deletes it after each test.
        QDir().mkpath(dataFolder);
        const QString sample = writeDocument(guidesDocument(dir.path(), 2), dataFolder + QStringLiteral("/sample.tvp"));
        // The sample is put into the recent list beforehand and another project is stored as the
        // last one used. Opening the sample has to take it out of the recent list and leave the
        // last project as it was, so both checks need these values in place first.
        rememberProjectFile(sample);
        QSettings().setValue(QStringLiteral("paths/programSettingsFile"), QStringLiteral("/elsewhere/last.tvp"));

        Answers answers;
        // The second argument asks for the start-up sample. The other windows in these tests leave
        // it out and start empty, even while a sample lies in the data folder, as the last window
        // here shows.
        auto window = makeWindow(answers, true);
        QVERIFY(window->property("startupSampleLoaded").toBool());
        QCOMPARE(window->projectFilePath, sample);
        QCOMPARE(window->guideTabCount(), 2);
        QVERIFY(!readRecentProjectFiles().contains(sample));
        QCOMPARE(QSettings().value(QStringLiteral("paths/programSettingsFile")).toString(),
                 QStringLiteral("/elsewhere/last.tvp"));
        QVERIFY(!window->hasUnsavedChanges());

        auto skipped = makeWindow(answers);
        QVERIFY(!skipped->property("startupSampleLoaded").toBool());
        QCOMPARE(skipped->guideTabCount(), 0);
        QVERIFY(!skipped->hasUnsavedChanges());
    }
};

// Creates the application object, calls the class's initMain before that and runs the tests. The
// moc file is included below because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(TestProjects)
#include "tst_projects.moc"
