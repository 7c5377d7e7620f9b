// A whole job's project as a designer leaves it: the museum hall, in seven tabs. Four guides
// (the hall's three walls and the floor strip before the main wall), a canvas that lays the
// walls out, a LiDAR tab for the floor's touches, and a 3D view in which the walls are the
// guides' pictures, each lit by three edge-blended projectors made by Create Projectors that
// show that guide (nine, with their light and shadows), a 70k-triangle exhibit imported from
// an OBJ file on the floor, and three saved camera views. Nine document pages: the four
// guides, the canvas, the LiDAR tab, three views.
//
// The project is made and saved in the window once, then every run is a fresh process: the
// reopening through the main window, timed to the first frame of the 3D view; and Export Tab
// Views to PDF through the command, timed from the command to the written file, with its two
// halves (the pages' capture and the writer) timed apart afterwards. Run under a display, e.g.
// `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_museum_hall`.
// `--save-hall FILE.tvp` only saves the project; `--reopen FILE.tvp` and `--export-pdf FILE.tvp`
// run one child; `--pages FILE.tvp DIR` writes the first frame and the nine page pictures as
// PNG files, to compare the output of two builds.
#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTabState.h"
#include "bench/bench_window_runs.h"
#include "canvas/CanvasTab.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "project/CanvasSettings.h"
#include "project/DocumentExport.h"
#include "scene/core/D3D11SceneWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using Scene = D3D11SceneWidget;

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// The window as the program opens it, with its message boxes answered and the PDF's file
// chosen without a dialog.
std::unique_ptr<MainWindow> openWindow(const QString &pdfPath = QString())
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    window->startupReportScheduled = true;
    window->askProjectQuestion = [](const MainWindow::ProjectQuestion &question) {
        return question.buttons == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::No;
    };
    window->showProjectInfo = [](const QString &, const QString &) {};
    window->chooseDocumentExportFile = [pdfPath](const QString &, const QString &, const QString &) {
        return pdfPath;
    };
    window->resize(1920, 1160);
    window->show();
    waitFor([&] { return window->isVisible(); }, 5000);
    // The window's own first paint is not part of what is measured.
    runEventsFor(1500);
    return window;
}

Scene *hallScene(MainWindow &window)
{
    return window.threeDViewTabs.isEmpty() ? nullptr : window.threeDViewTabs.constLast()->state()->sceneWidget;
}

// The three walls, each covered by three blended 1920 x 1200 projectors: 12 m facing the
// visitor, 8 m at each side.
struct Wall {
    const char *name;
    int widthMm;
    float x, z, rotationY;
};
constexpr Wall kWalls[] = {{"Main wall", 12000, 0.0f, 0.0f, 0.0f},
                           {"Left wall", 8000, -6.0f, 4.0f, 90.0f},
                           {"Right wall", 8000, 6.0f, 4.0f, -90.0f}};
// Planned as a guide of its own, not yet in the 3D view.
constexpr Wall kFloorStrip = {"Floor strip", 12000, 0.0f, 1.5f, 0.0f};
constexpr int kHallTabs = 7;
constexpr int kHallPages = 9;
constexpr int kGuideWidth = 5376;
constexpr int kGuideHeight = 1200;

GuideSettings wallGuide(const Wall &wall)
{
    GuideSettings settings;
    settings.explain = QString::fromLatin1(wall.name);
    settings.pixel_width = kGuideWidth;
    settings.pixel_height = kGuideHeight;
    settings.real_width = wall.widthMm;
    settings.real_height = wall.widthMm * kGuideHeight / kGuideWidth;
    settings.col = kGuideWidth / 120;
    settings.row = kGuideHeight / 120;
    settings.auto_col = false;
    settings.projector_count = 3;
    settings.projector_throw_distance = 5000.0;
    settings.ensureCellColors();
    return settings;
}

CanvasTabSettings hallCanvas()
{
    CanvasTabSettings canvas;
    canvas.title = QStringLiteral("Hall layout");
    for (int i = 0; i < 3; ++i) {
        CanvasObjectSettings guide;
        guide.guideIndex = i;
        guide.name = QString::fromLatin1(kWalls[i].name);
        guide.translateX = i == 0 ? 0.0 : (i == 1 ? -0.45 : 0.45);
        guide.translateY = i == 0 ? -0.15 : 0.2;
        guide.scaleX = guide.scaleY = i == 0 ? 0.6 : 0.4;
        canvas.objects << guide;
    }
    CanvasObjectSettings label;
    label.objectType = QStringLiteral("text_box");
    label.name = QStringLiteral("Title");
    label.textBoxText = QStringLiteral("Museum hall, projection plan");
    label.translateY = -0.45;
    label.textBoxFontScale = 2.0;
    canvas.objects << label;
    return canvas;
}

// The exhibit: a wavy 188 x 188 grid, 69,938 triangles, 4 x 4 m, written as Wavefront OBJ.
bool writeExhibit(const QString &path)
{
    constexpr int n = 188;
    QByteArray text;
    text.reserve(n * n * 40 + (n - 1) * (n - 1) * 2 * 30);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double u = x / double(n - 1), v = y / double(n - 1);
            text += "v " + QByteArray::number(u * 4.0 - 2.0, 'f', 4) + ' ' +
                    QByteArray::number(0.6 + 0.4 * std::sin(u * 9.0) * std::cos(v * 7.0), 'f', 4) + ' ' +
                    QByteArray::number(v * 4.0 + 2.0, 'f', 4) + '\n';
        }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x + 1, b = a + 1, c = a + n, d = c + 1;
            text += "f " + QByteArray::number(a) + ' ' + QByteArray::number(b) + ' ' + QByteArray::number(d) + '\n';
            text += "f " + QByteArray::number(a) + ' ' + QByteArray::number(d) + ' ' + QByteArray::number(c) + '\n';
        }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

void placeCurrent(Scene &scene, float x, float y, float z, float rotationY)
{
    Scene::TransformState t = scene.transformState();
    t.positionX = x;
    t.positionY = y;
    t.positionZ = z;
    t.rotationY = rotationY;
    scene.setTransformState(t);
    scene.applyTransformStateToCurrent();
}

void lookAt(Scene &scene, int mode, float rotationX, float rotationY, float distance)
{
    Scene::CameraState camera;
    camera.viewMode = mode;
    camera.rotationX = rotationX;
    camera.rotationY = rotationY;
    camera.targetX = 0.0f;
    camera.targetY = 2.0f;
    camera.targetZ = 3.0f;
    camera.focusDistance = distance;
    scene.setCameraState(camera);
}

bool buildAndSaveHall(const QString &path, QString *why)
{
    const QString meshPath = QFileInfo(path).absoluteDir().filePath(QStringLiteral("exhibit.obj"));
    if (!writeExhibit(meshPath)) {
        *why = QStringLiteral("the exhibit's OBJ could not be written");
        return false;
    }
    std::unique_ptr<MainWindow> window = openWindow();
    QList<GuideTab *> guides;
    for (const Wall &wall : kWalls) {
        const GuideSettings settings = wallGuide(wall);
        guides << window->addGuideTab(&settings, true, false, true);
    }
    const GuideSettings floor = wallGuide(kFloorStrip);
    window->addGuideTab(&floor, true, false, true);
    const CanvasTabSettings canvas = hallCanvas();
    window->addCanvasTab(&canvas);
    window->addLidarTab(nullptr);
    window->show3DView(nullptr);
    Scene *scene = hallScene(*window);
    if (!scene || !waitFor([&] { return scene->isDirect3DReady(); }, 5000)) {
        *why = QStringLiteral("no 3D view device (is a display available?)");
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const Wall &wall = kWalls[i];
        const GuideSettings settings = guides.at(i)->settings();
        scene->addGuideImage(guides.at(i)->sharedGuideTexture(), QString::fromLatin1(wall.name), settings.real_width,
                             settings.real_height, window->guideSourceId(guides.at(i)), 0.0f, false, settings.col,
                             settings.row);
        const int index = scene->objectCount() - 1;
        scene->selectObject(index);
        placeCurrent(*scene, wall.x, settings.real_height / 2000.0f, wall.z, wall.rotationY);
        const int before = scene->objectCount();
        window->generateProjectorsForGuideImage();
        if (scene->objectCount() != before + 3) {
            *why = QStringLiteral("Create Projectors did not make three on %1").arg(QString::fromLatin1(wall.name));
            return false;
        }
        // Each projector shows its wall's guide, as chosen in its source list.
        for (int p = before; p < before + 3; ++p) {
            scene->selectObject(p);
            scene->setProjectionFromGuide(guides.at(i)->sharedGuideTexture(), window->guideSourceId(guides.at(i)));
        }
    }
    QString error;
    if (!scene->importObjFile(meshPath, QStringLiteral("Exhibit"), Scene::ObjMeshSourceCode, &error)) {
        *why = error;
        return false;
    }
    scene->selectObject(scene->objectCount() - 1);
    placeCurrent(*scene, 0.0f, 0.0f, 4.0f, 0.0f);
    scene->setSelection({}, -1);
    window->activate3DViewTab(window->threeDViewTabs.constLast());
    lookAt(*scene, Scene::Perspective, 0.05f, 0.0f, 14.0f);
    window->saveCurrentCameraView();
    lookAt(*scene, Scene::Perspective, 0.2f, 0.6f, 12.0f);
    window->saveCurrentCameraView();
    lookAt(*scene, Scene::Top, 1.5f, 0.0f, 16.0f);
    window->saveCurrentCameraView();
    lookAt(*scene, Scene::Perspective, 0.1f, -0.3f, 13.0f);
    if (!window->saveProjectToPath(path, false)) {
        *why = QStringLiteral("the project could not be saved");
        return false;
    }
    return true;
}

// The children: each opens the project in a new window and reports on one line.
bool reopen(MainWindow &window, const QString &path, double *loadMs, double *firstFrameMs)
{
    QElapsedTimer clock;
    clock.start();
    if (!window.loadProject(path, false))
        return false;
    *loadMs = msSince(clock);
    if (!hallScene(window) || !waitFor([&] { return window.renderFpsClock.isValid(); }, 120000))
        return false;
    *firstFrameMs = msSince(clock);
    return true;
}

int reopenAndReport(const QString &path)
{
    std::unique_ptr<MainWindow> window = openWindow();
    double loadMs = 0.0, firstFrameMs = 0.0;
    if (!reopen(*window, path, &loadMs, &firstFrameMs))
        return 3;
    int tabs = 0;
    for (int i = 0; i < window->mainTabs->count(); ++i)
        tabs += window->isStartPageTab(i) ? 0 : 1;
    std::printf("reopen load_ms=%.1f first_frame_ms=%.1f tabs=%d\n", loadMs, firstFrameMs, tabs);
    std::fflush(stdout);
    return tabs == kHallTabs ? 0 : 7;
}

int exportAndReport(const QString &path)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("hall.pdf"));
    std::unique_ptr<MainWindow> window = openWindow(pdf);
    double loadMs = 0.0, firstFrameMs = 0.0;
    if (!reopen(*window, path, &loadMs, &firstFrameMs))
        return 3;
    // The designer looks at the reopened project before exporting it.
    runEventsFor(1500);
    QElapsedTimer clock;
    clock.start();
    window->exportTabViewsToPdf();
    const double commandMs = msSince(clock);
    const qint64 bytes = QFileInfo(pdf).size();
    if (bytes <= 0)
        return 4;
    clock.restart();
    const QList<DocumentExportPage> pages = window->collectDocumentExportPages();
    const double captureMs = msSince(clock);
    clock.restart();
    QString error;
    if (!writeDocumentPdf(pages, pdf, &error))
        return 5;
    const double writeMs = msSince(clock);
    std::printf("export pdf_ms=%.1f capture_ms=%.1f write_ms=%.1f pages=%d pdf_MB=%.2f\n", commandMs, captureMs,
                writeMs, int(pages.size()), double(bytes) / (1024.0 * 1024.0));
    std::fflush(stdout);
    return 0;
}

int savePages(const QString &path, const QString &folder)
{
    std::unique_ptr<MainWindow> window = openWindow();
    double loadMs = 0.0, firstFrameMs = 0.0;
    if (!reopen(*window, path, &loadMs, &firstFrameMs))
        return 3;
    runEventsFor(1500);
    QDir().mkpath(folder);
    if (!hallScene(*window)->captureImage(false).save(QDir(folder).filePath(QStringLiteral("frame.png"))))
        return 4;
    const QList<DocumentExportPage> pages = window->collectDocumentExportPages();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (!renderDocumentPageImage(pages.at(i)).save(QDir(folder).filePath(QStringLiteral("page%1.png").arg(i + 1))))
            return 5;
    }
    return pages.size() == kHallPages ? 0 : 6;
}

QString g_program;

const QString &hallProject()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("museum-hall.tvp"));
        QString why;
        if (!buildAndSaveHall(file, &why)) {
            std::fprintf(stderr, "museum hall: %s\n", qPrintable(why));
            return QString();
        }
        return file;
    }();
    return path;
}

void runChildren(benchmark::State &state, const char *mode, const QString &timed)
{
    const QString &path = hallProject();
    if (path.isEmpty()) {
        state.SkipWithError("the museum hall could not be made or saved");
        return;
    }
    runChildIterations(state, g_program, {QLatin1String(mode), path}, timed);
}

void BM_HallReopen(benchmark::State &state)
{
    runChildren(state, "--reopen", QStringLiteral("first_frame_ms"));
}
BENCHMARK(BM_HallReopen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_HallExportPdf(benchmark::State &state)
{
    runChildren(state, "--export-pdf", QStringLiteral("pdf_ms"));
}
BENCHMARK(BM_HallExportPdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication app(argc, argv);
    useBenchSettings("bench_museum_hall");
    const QString file = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (argc == 3 && std::strcmp(argv[1], "--reopen") == 0)
        return reopenAndReport(file);
    if (argc == 3 && std::strcmp(argv[1], "--export-pdf") == 0)
        return exportAndReport(file);
    if (argc == 4 && std::strcmp(argv[1], "--pages") == 0)
        return savePages(file, QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--save-hall") == 0) {
        QString why;
        if (buildAndSaveHall(file, &why))
            return 0;
        std::fprintf(stderr, "museum hall: %s\n", qPrintable(why));
        return 1;
    }
    g_program = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
