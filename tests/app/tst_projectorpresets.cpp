// Projector and camera presets on the real window under Xvfb: the panel's Save and Load
// Preset buttons with Qt's own file dialogs, the file's keys, clamping and type rules on
// load, guide and media sources found again, and a failed save that keeps the old file.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tests/app/threedview_fixture.h"
#include "tests/dialog_answers.h"
#include "tests/platform/movie_fixtures.h"
#include "view3d/ProjectorPresetJson.h"

#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Scene = D3D11SceneWidget;

using threedview_test::showAndActivate;

// Replaces what the file held. A short write counts as failure, so a test does not go on with half
// a file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// in the caller.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A shown window with one 3D View and one projector selected in it; boxes are recorded.
struct Fixture {
    // The window owns the view and its scene; the two pointers below are set by build() and are
    // valid as long as the window lives.
    MainWindow window;
    ThreeDViewTab *page = nullptr;
    Scene *scene = nullptr;
    // Messages in the order they were asked, so a test can tell by the count whether a step raised
    // one.
    QList<MainWindow::ProjectQuestion> boxes;
    // Copied while the file dialog is open, because it can no longer be asked after run() returns.
    // They describe the latest dialog.
    QString dialogTitle;
    QString dialogFilter;
    QString dialogFolder;
    QString dialogProposed;

    // Must succeed before anything else in the fixture is used. It returns a bool so that the test
    // function itself can stop with QVERIFY.
    bool build()
    {
        if (!showAndActivate(&window))
            return false;
        window.show3DView(nullptr);
        page = window.threeDViewTabs.constLast();
        window.mainTabs->setCurrentWidget(page);
        scene = page->state()->sceneWidget;
        // Records the question and answers OK in place of a message box, which would wait for a
        // user. The lambda holds this, so the fixture has to stay where it was built.
        window.askProjectQuestion = [this](const MainWindow::ProjectQuestion &q) {
            boxes << q;
            return QMessageBox::Ok;
        };
        // Adding an object also selects it, and the result confirms that. Saving and loading act
        // on the selection, and tests add further objects to move it.
        scene->addProjector(QStringLiteral("Beamer"), 520, 260, Scene::ProjectorSourceCode);
        return scene->areAllSelectedProjectors();
    }
    // Clicks the panel's button and answers its file dialog with the name; an empty name cancels.
    void run(bool save, const QString &name)
    {
        // Has to be set up before the click: the click does not come back until the file dialog is
        // finished, so an answer prepared afterwards would come too late.
        whenShown<QFileDialog>([this, name](QFileDialog *dialog) {
            dialogTitle = dialog->windowTitle();
            dialogFilter = dialog->nameFilters().join(QStringLiteral(";;"));
            dialogFolder = dialog->directory().absolutePath();
            // Read before a name is chosen, since choosing replaces the selection. What is
            // selected at this point is the file name the application proposes.
            const QStringList selected = dialog->selectedFiles();
            dialogProposed = selected.isEmpty() ? QString() : QFileInfo(selected.constFirst()).fileName();
            if (name.isEmpty())
                dialog->reject();
            else
                chooseInFileDialog(dialog, name);
        });
        // The buttons are clicked as the user would, so their connections to the window are tested
        // along with the preset code.
        const ThreeDViewSelectedObjectWidgets &s = page->state()->selected;
        (save ? s.savePresetButton : s.loadPresetButton)->click();
    }
    void save(const QString &name) { run(true, name); }
    void load(const QString &name) { run(false, name); }
    // QVERIFY in a helper leaves the helper and not the test function. If the write fails, the
    // load is skipped and the failure is recorded, but the caller runs on.
    void loadJson(const QString &path, const QByteArray &json)
    {
        QVERIFY(writeFile(path, json));
        load(path);
    }
};

} // namespace

// One temporary folder serves the whole run, so a file written by one test is still there for the
// next and names must not clash by accident. Settings, by contrast, are emptied before each test.
class TestProjectorPresets : public QObject {
    Q_OBJECT

    QTemporaryDir folder;

    // Builds an absolute path and creates nothing.
    QString path(const QString &name) const { return folder.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_projectorpresets"));
        // The answers are given to a QFileDialog widget. A native dialog would offer no such
        // widget to find and fill in.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(folder.isValid());
    }
    // Qt Test calls this before each test function and each data row. Without it a folder
    // remembered by roundTrip() would still be stored when refusals() checks that none is.
    void init() { QSettings().clear(); }

    // What a projector is saved as, and the same values loaded into another one; a name
    // without a suffix gets ".json", and the folder is remembered.
    void roundTrip()
    {
        Fixture f;
        QVERIFY(f.build());
        // The current state is read, changed and written back, so fields not named here keep what
        // the scene gave them.
        Scene::TransformState optics = f.scene->transformState();
        optics.throwRatio = 1.6f;
        optics.projectionOpacity = 0.5f;
        optics.lensShiftX = -20.0f;
        optics.lensShiftY = 35.0f;
        optics.resolutionWidth = 3840;
        optics.resolutionHeight = 2160;
        f.scene->setTransformState(optics);
        f.scene->setProjectorFlipH(true);
        f.scene->setProjectorRotate180(true);
        f.scene->setProjectorNameVisible(false);
        f.scene->setProjectionFrustumVisible(true);
        f.scene->setProjectorDefaultColor(QColor(0x12, 0x34, 0x56));
        f.scene->setProjectorViewOutput(2, QStringLiteral("Stage Left"));

        // Saved without a suffix; the checks below look for lab.json.
        f.save(path(QStringLiteral("lab")));
        QCOMPARE(f.dialogTitle, QStringLiteral("Save Projector"));
        QCOMPARE(f.dialogFilter, QStringLiteral("Projector Preset (*.json)"));
        QCOMPARE(f.dialogProposed, QStringLiteral("projector.json"));
        // Success is told in the status bar and raises no message box.
        QVERIFY(f.boxes.isEmpty());
        QCOMPARE(f.window.statusBar()->currentMessage(), QStringLiteral("Saved projector preset: lab.json"));
        QCOMPARE(QSettings().value("paths/projectorSettingsDirectory").toString(), folder.path());

        const QByteArray text = readFile(path(QStringLiteral("lab.json")));
        // The ratio is held as a float. 1.6f widened to double is 1.600000023841858, and the file
        // carries those digits instead of a rounded 1.6.
        QVERIFY(text.contains("\"throw_rate\": 1.600000023841858"));
        // QJsonObject keeps its keys sorted, so the colour comes before the lens shift whatever
        // order they were inserted in.
        QVERIFY(text.indexOf("\"default_projection_color\"") < text.indexOf("\"lens_shift_x\""));
        const QJsonObject preset = QJsonDocument::fromJson(text).object();
        QCOMPARE(preset.value("type").toString(), QStringLiteral("TarvolentGuideProjectorSettings"));
        QCOMPARE(preset.value("version").toInt(), 1);
        QCOMPARE(preset.value("projector_resolution_width").toInt(), 3840);
        QCOMPARE(preset.value("projection_flip_h").toBool(), true);
        QCOMPARE(preset.value("projection_flip_v").toBool(), false);
        QCOMPARE(preset.value("projector_name_visible").toBool(), false);
        QCOMPARE(preset.value("show_throw_ratio_frustum").toBool(), true);
        // A projector without a chosen image is saved as "default" with guide index -1, which
        // matches no tab.
        QCOMPARE(preset.value("projection_image_type").toString(), QStringLiteral("default"));
        QCOMPARE(preset.value("projection_image_guide_index").toInt(), -1);
        QCOMPARE(preset.value("default_projection_color").toString(), QStringLiteral("#123456"));
        QCOMPARE(preset.value("projector_view_output_mode").toInt(), 2);
        QCOMPARE(preset.value("projector_view_output_name").toString(), QStringLiteral("Stage Left"));

        // A name with another suffix is kept as it is.
        f.save(path(QStringLiteral("lab.txt")));
        QVERIFY(QFile::exists(path(QStringLiteral("lab.txt"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("lab.txt.json"))));

        // The new projector becomes the selected one, so the values read back below come from the
        // file and not from the projector that was saved.
        f.scene->addProjector(QStringLiteral("Second"), 520, 260, Scene::ProjectorSourceCode);
        f.load(path(QStringLiteral("lab.json")));
        QCOMPARE(f.dialogTitle, QStringLiteral("Load Projector"));
        // The Load dialog opens in the folder remembered by the save.
        QCOMPARE(f.dialogFolder, folder.path());
        QVERIFY(f.boxes.isEmpty());
        QCOMPARE(f.window.statusBar()->currentMessage(), QStringLiteral("Loaded projector preset: lab.json"));
        const Scene::TransformState loaded = f.scene->transformState();
        // Exact comparison works because the file kept the float's full value, so narrowing it
        // again gives 1.6f.
        QCOMPARE(loaded.throwRatio, 1.6f);
        QCOMPARE(loaded.projectionOpacity, 0.5f);
        QCOMPARE(loaded.lensShiftX, -20.0f);
        QCOMPARE(loaded.resolutionHeight, 2160);
        QVERIFY(f.scene->isProjectorFlipH() && !f.scene->isProjectorFlipV() && f.scene->isProjectorRotate180());
        QVERIFY(!f.scene->isCurrentProjectorNameVisible());
        QVERIFY(f.scene->isProjectionFrustumVisible());
        QCOMPARE(f.scene->currentProjectorDefaultColor(), QColor(0x12, 0x34, 0x56));
        QCOMPARE(f.scene->currentProjectorViewOutputName(), QStringLiteral("Stage Left"));
    }

    // Numbers out of range are clamped; values of the wrong JSON type keep what the
    // projector has; an empty object resets only the source and the view output.
    void readRules_data()
    {
        // The json column is the whole preset file; the others are what the projector holds after
        // loading it. Most columns in a row repeat the starting values, which shows that a key
        // touches nothing but its own setting.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<float>("throwRatio");
        QTest::addColumn<float>("lensShiftX");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("flipV");
        // The projector starts at throw ratio 2, lens shift x 10, width 1280, flip v on.
        QTest::newRow("throw ratio above") << QByteArray(R"({"throw_rate": 50})") << 10.0f << 10.0f << 1280 << true;
        // The ratio is held between 0.1 and 10, so -0.5 becomes 0.1 and the 50 above becomes 10.
        QTest::newRow("throw ratio below") << QByteArray(R"({"throw_rate": -0.5})") << 0.1f << 10.0f << 1280 << true;
        QTest::newRow("lens shift below") << QByteArray(R"({"lens_shift_x": -250})") << 2.0f << -100.0f << 1280 << true;
        // Width is held between 1 and 16384: 0 is raised to 1, and 20000 in the next row is
        // lowered to 16384.
        QTest::newRow("width 0") << QByteArray(R"({"projector_resolution_width": 0})") << 2.0f << 10.0f << 1 << true;
        QTest::newRow("width 20000") << QByteArray(R"({"projector_resolution_width": 20000})") << 2.0f << 10.0f << 16384
                                     << true;
        // A fraction is not rounded to 1920 or 1921; the value is ignored and 1280 stays.
        QTest::newRow("width not whole") << QByteArray(R"({"projector_resolution_width": 1920.5})") << 2.0f << 10.0f
                                         << 1280 << true;
        QTest::newRow("width as text") << QByteArray(R"({"projector_resolution_width": "1920"})") << 2.0f << 10.0f
                                       << 1280 << true;
        // 3e10 is a whole number but beyond the int range, so it counts as the wrong type and is
        // ignored. It is not clamped to 16384 as 20000 is.
        QTest::newRow("width too big for int") << QByteArray(R"({"projector_resolution_width": 3e10})") << 2.0f
                                               << 10.0f << 1280 << true;
        // The text "false" is not read as a flag, so the flip stays on; the next row turns it off
        // with a real boolean.
        QTest::newRow("flag as text") << QByteArray(R"({"projection_flip_v": "false"})") << 2.0f << 10.0f << 1280
                                      << true;
        QTest::newRow("flag as bool") << QByteArray(R"({"projection_flip_v": false})") << 2.0f << 10.0f << 1280
                                      << false;
        QTest::newRow("empty object") << QByteArray("{}") << 2.0f << 10.0f << 1280 << true;
    }
    void readRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(float, throwRatio);
        QFETCH(float, lensShiftX);
        QFETCH(int, width);
        QFETCH(bool, flipV);
        Fixture f;
        QVERIFY(f.build());
        Scene::TransformState optics = f.scene->transformState();
        // Starting values differ from what a new projector has, so "kept" and "reset to the
        // default" cannot be confused.
        optics.throwRatio = 2.0f;
        optics.lensShiftX = 10.0f;
        optics.resolutionWidth = 1280;
        f.scene->setTransformState(optics);
        f.scene->setProjectorFlipV(true);
        f.scene->setProjectorDefaultColor(QColor(Qt::magenta));
        f.scene->setProjectorViewOutput(1, QStringLiteral("Out"));
        f.loadJson(path(QStringLiteral("rules.json")), json);
        // Clamped and ignored values are passed over silently.
        QVERIFY(f.boxes.isEmpty());
        const Scene::TransformState loaded = f.scene->transformState();
        QCOMPARE(loaded.throwRatio, throwRatio);
        QCOMPARE(loaded.lensShiftX, lensShiftX);
        QCOMPARE(loaded.resolutionWidth, width);
        QCOMPARE(f.scene->isProjectorFlipV(), flipV);
        // No row has a colour key, so magenta must survive each load.
        QCOMPARE(f.scene->currentProjectorDefaultColor(), QColor(Qt::magenta));
        // No row names a source or an output either, but these are reset: no source is -1, and the
        // output goes from mode 1 and "Out" to mode 0 and an empty name.
        QCOMPARE(f.scene->currentProjectorSource(), -1);
        QCOMPARE(f.scene->currentProjectorViewOutputMode(), 0);
        QCOMPARE(f.scene->currentProjectorViewOutputName(), QString());
    }

    // Files that are no preset, and selections that are no projectors or cameras.
    void refusals()
    {
        Fixture f;
        QVERIFY(f.build());
        // An array is valid JSON, so the parser has no error to report, and the message ends with
        // Qt's text for that case. What is refused is a document that is not an object.
        f.loadJson(path(QStringLiteral("array.json")), "[1, 2]");
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].title, QStringLiteral("Load failed"));
        QCOMPARE(f.boxes[0].text, QStringLiteral("Invalid projector preset JSON:\nno error occurred"));
        f.loadJson(path(QStringLiteral("broken.json")), "{\"throw_rate\": ");
        QCOMPARE(f.boxes.size(), 2);
        // Here the parser does fail. Its wording comes from Qt, so the test checks just that it is
        // not the "no error" text.
        QVERIFY(f.boxes[1].text.startsWith(QStringLiteral("Invalid projector preset JSON:\n")));
        QVERIFY(!f.boxes[1].text.endsWith(QStringLiteral("no error occurred")));
        // The broken file did start with a throw ratio; nothing of it reached the projector.
        QCOMPARE(f.scene->transformState().throwRatio, 1.0f);

        // Saving under a folder that is a file cannot open it.
        QVERIFY(writeFile(path(QStringLiteral("plain")), "x"));
        f.save(path(QStringLiteral("plain/p.json")));
        QCOMPARE(f.boxes.size(), 3);
        QCOMPARE(f.boxes[2].title, QStringLiteral("Save failed"));
        QCOMPARE(f.boxes[2].text, QStringLiteral("Could not write projector preset:\n%1").arg(path("plain/p.json")));
        // Two refused loads and one failed save have run, and none of them stored a folder.
        QVERIFY(!QSettings().contains("paths/projectorSettingsDirectory"));

        // The new box takes over the selection, so no projector is selected any more.
        f.scene->addBox(QStringLiteral("Crate"), 1000, 1000, 1000, Scene::BoxSourceCode);
        // Called directly, because no file dialog is expected and run() would leave its prepared
        // answer waiting for one. Both calls raise a message, which takes the count from 3 to 5.
        f.window.saveProjectorPreset();
        f.window.loadProjectorPreset();
        QCOMPARE(f.boxes.size(), 5);
        QCOMPARE(f.boxes[4].title, QStringLiteral("Projector / Camera"));
        QCOMPARE(f.boxes[4].text, QStringLiteral("Select a projector or camera object first."));

        // A camera takes a projector's preset; the name label is for projectors only.
        f.scene->addCamera(QStringLiteral("Cam"), 300, 260, Scene::CameraSourceCode);
        // Remembered beforehand, since the check is that loading leaves it unchanged, whatever it
        // is for a camera.
        const bool nameBefore = f.scene->isCurrentProjectorNameVisible();
        f.loadJson(path(QStringLiteral("cam.json")),
                   R"({"throw_rate": 3.5, "projector_name_visible": false})");
        QCOMPARE(f.dialogTitle, QStringLiteral("Load Camera"));
        QCOMPARE(f.scene->transformState().throwRatio, 3.5f);
        QCOMPARE(f.scene->isCurrentProjectorNameVisible(), nameBefore);
    }

    // Guides are matched in tab order by id, position or title; media paths relative to the
    // preset are found after both moved; an image source ends at the image's size.
    void sources()
    {
        Fixture f;
        QVERIFY(f.build());
        GuideSettings settings;
        settings.generateCellColors();
        settings.explain = QStringLiteral("Wall");
        // The same settings object is used twice with another title, giving Wall guide index 0 and
        // Floor guide index 1.
        GuideTab *wall = f.window.addGuideTab(&settings, false, false, true);
        settings.explain = QStringLiteral("Floor");
        GuideTab *floor = f.window.addGuideTab(&settings, false, false, true);
        QVERIFY(wall && floor);
        // Brings the 3D View back to the front, as its panel is clicked from here on.
        f.window.mainTabs->setCurrentWidget(f.page);
        const int wallId = MainWindow::guideSourceId(wall);
        const int floorId = MainWindow::guideSourceId(floor);
        QVERIFY(wallId >= 0 && floorId >= 0 && wallId != floorId);

        // Fills in the three ways to name a guide. An index of -1 or 5, the id 9999 and an empty
        // title are used below as values that match no tab.
        const auto guidePreset = [](int index, int id, const QString &title, const char *type = "guide") {
            QJsonObject o{{"projection_image_type", QString::fromLatin1(type)},
                          {"projection_image_guide_index", index},
                          {"projection_image_source_id", id},
                          {"projection_image_guide_title", title}};
            return QJsonDocument(o).toJson();
        };
        // The index points at Floor and the id at Wall. Wall comes first in tab order and matches
        // by id, so it wins; a search by index first would have picked Floor.
        f.loadJson(path("guide.json"), guidePreset(1, wallId, QString()));
        QCOMPARE(f.scene->currentProjectorSource(), wallId); // the first tab that matches any test
        // Index and id match nothing, so the title decides, and the spaces around it are ignored.
        f.loadJson(path("guide.json"), guidePreset(-1, 9999, QStringLiteral(" Floor ")));
        QCOMPARE(f.scene->currentProjectorSource(), floorId);
        f.loadJson(path("guide.json"), guidePreset(5, 9999, QStringLiteral("Ceiling")));
        QCOMPARE(f.boxes.size(), 1);
        QCOMPARE(f.boxes[0].title, QStringLiteral("Projector"));
        QCOMPARE(f.boxes[0].text,
                 QStringLiteral("Saved guide projection image was not found.\nOther projector settings were loaded."));
        // The projector keeps the source it had before; a guide that is not found does not reset
        // it.
        QCOMPARE(f.scene->currentProjectorSource(), floorId);
        // The type is compared with its case. "Guide" is not "guide", so the matching index and id
        // are not looked at and the source goes back to -1.
        f.loadJson(path("guide.json"), guidePreset(0, wallId, QString(), "Guide"));
        QCOMPARE(f.scene->currentProjectorSource(), -1);

        // Saving a guide source writes its place among the guide tabs and its name.
        f.loadJson(path("guide.json"), guidePreset(1, -1, QString()));
        f.save(path("floor-guide.json"));
        const QJsonObject saved = QJsonDocument::fromJson(readFile(path("floor-guide.json"))).object();
        QCOMPARE(saved.value("projection_image_type").toString(), QStringLiteral("guide"));
        QCOMPARE(saved.value("projection_image_guide_index").toInt(), 1);
        QCOMPARE(saved.value("projection_image_guide_title").toString(), QStringLiteral("Floor"));
        QCOMPARE(saved.value("projection_image_source_id").toInt(), floorId);

        // Media beside the preset, moved together with it.
        QDir base(folder.path());
        QVERIFY(base.mkpath("show/media") && base.mkpath("moved"));
        QVERIFY(QImage(640, 360, QImage::Format_RGB32).save(path("show/media/still.png")));
        const QString movie = movie_test::makeMovie(QDir(path("show/media")), QStringLiteral("clip.mp4"), QSize(64, 36), 5);
        QVERIFY(!movie.isEmpty());
        // The resolution given here differs from the image's 640 x 360 on purpose, to show which
        // of the two is used in the end.
        QVERIFY(writeFile(path("show/still.json"),
                          R"({"projection_image_type": "external", "projection_image_file_path": "media/still.png",
                              "projector_resolution_width": 1920, "projector_resolution_height": 1200})"));
        // The spaces around the path are part of the test; they must be trimmed before the file is
        // looked up.
        QVERIFY(writeFile(path("show/clip.json"),
                          R"({"projection_image_type": "movie", "projection_image_file_path": " media/clip.mp4 "})"));
        // Preset and media move in one step. The paths in the presets now hold only when read
        // relative to the preset's new folder.
        QVERIFY(QDir().rename(path("show"), path("moved/show")));
        // Drops the message about Ceiling, so the checks below see just those from loading media.
        f.boxes.clear();
        f.load(path("moved/show/still.json"));
        QVERIFY(f.boxes.isEmpty());
        // The scene reports an image file as source -3 and a movie, further down, as -5.
        QCOMPARE(f.scene->currentProjectorSource(), -3);
        QCOMPARE(f.scene->currentProjectorImageFilePath(), path("moved/show/media/still.png"));
        // The image's size replaces the 1920 x 1200 from the same preset, so the source has to be
        // applied after the resolution.
        QCOMPARE(f.scene->transformState().resolutionWidth, 640);
        QCOMPARE(f.scene->transformState().resolutionHeight, 360);
        f.load(path("moved/show/clip.json"));
        QVERIFY(f.boxes.isEmpty());
        QCOMPARE(f.scene->currentProjectorSource(), -5);
        QCOMPARE(f.scene->currentProjectorImageFilePath(), path("moved/show/media/clip.mp4"));

        f.loadJson(path("gone.json"), R"({"projection_image_type": "movie", "projection_image_file_path": "no.mp4"})");
        QCOMPARE(f.boxes.size(), 1);
        QVERIFY(f.boxes[0].text.startsWith(QStringLiteral("Saved projection movie was not found.\n")));
    }

    // A write that fails after the file was opened (here: a file-size limit in a child
    // process) reports itself and leaves the old preset whole.
    void failedWriteKeepsTheOldFile()
    {
        const QString target = path(QStringLiteral("kept.json"));
        const QByteArray old = "{\"throw_rate\": 2}\n";
        QVERIFY(writeFile(target, old));
        // The limit set below holds for the whole process and cannot simply be raised again, so it
        // is tried out in a child.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Going over the limit raises SIGXFSZ, which ends the process by default. When it is
            // ignored, the write fails with an error instead, and that is the case to be tested.
            std::signal(SIGXFSZ, SIG_IGN);
            // 64 bytes, as both soft and hard limit: the file can be opened, but the 4096 bytes do
            // not fit.
            const rlimit limit{64, 64};
            setrlimit(RLIMIT_FSIZE, &limit);
            const PresetWriteResult result = writePresetFile(target, QByteArray(4096, ' '));
            // _exit() skips destructors and exit handlers, so the child does not tear down the
            // application or the temporary folder it shares with the parent. Code 0 stands for the
            // expected Incomplete, 1 for a write that went through and 2 for other results.
            _exit(result == PresetWriteResult::Incomplete ? 0 : result == PresetWriteResult::Written ? 1 : 2);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // False if a signal ended the child, in which case there would be no exit code to read.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readFile(target), old);
        // The pattern also matches names that continue after ".json", and hidden files are listed,
        // so a temporary file left beside the target would show up.
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("kept.json*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("kept.json")});

        // The parent has no limit, so the same call now succeeds. The two new bytes must be the
        // whole content, with no tail of the longer old file.
        QCOMPARE(writePresetFile(target, "{}"), PresetWriteResult::Written);
        QCOMPARE(readFile(target), QByteArray("{}"));
    }
};

// Has its own main for the sake of order: prepareApplication() is called before the QApplication
// is constructed, which QTEST_MAIN would not allow.
int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestProjectorPresets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_projectorpresets.moc"
