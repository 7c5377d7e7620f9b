// The 3D view at a venue's scale: a 20 x 6 m wall lit by 4 x 2 edge-blended 1920 x 1200
// projectors and, for the larger venue, a 3 m high half-cylinder wall beside it with five more,
// laid out by the scene's Create Projectors operation with the values the dialog passes; a
// sphere preset of about 50k triangles stands in front of the wall as a person would.
// Rendered at 1920 x 1080 through the fixed render size and fenced, as bench_scene_frame.
//
// In one run: the frame with every projector's light and shadows, the same frame with their
// light off (the ratio of the two is the cost of the light; the ...OverLightOff benchmarks take
// the two in turn and give the ratio pair by pair), the frame after the figure
// moved (the shadow maps it touches drawn again), the view's GPU memory by the GPU layer's
// own accounting and the shadow maps' share of it, the process's resident memory; and the
// project saved and reopened in a fresh process through the main window, timed to the first
// frame of the view. Run under a display, e.g.
// `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_venue_frame`;
// `--save-venue FILE.tvp` only saves the venue project, `--reopen FILE.tvp` only reopens one.
// In the window: the figure dragged by its gizmo, with the render-rate meter read meanwhile;
// `--drag` only makes the venue and drags, to profile it; `--drag-frame FILE` saves the frame after and counts the pixels
// where it differs from the same frame with all of its light drawn again.
#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTabState.h"
#include "bench/bench_gpu_wait.h"
#include "bench/bench_window_runs.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneShapeSettings.h"
#include "view3d/CreateProjectorsDialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QSpinBox>
#include <QString>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Scene = D3D11SceneWidget;

constexpr double kMiB = 1024.0 * 1024.0;

// The layout a user would choose: 4 x 2 on the wall, 5 x 1 inside the cylinder.
struct SurfaceArray {
    int columns;
    int rows;
    double throwDistanceMm;
};
constexpr SurfaceArray kWallArray{4, 2, 6000.0};
constexpr SurfaceArray kCylinderArray{5, 1, 4000.0};

// The wall framed, seen a little from its right so that the cylinder shows at its side: the
// designer at work, the wall filling the view.
void lookAtTheWall(Scene &scene, int wall)
{
    scene.selectObject(wall);
    Scene::Vector3 min, max;
    scene.selectionWorldBounds(min, max);
    Scene::CameraState camera;
    camera.viewMode = Scene::Perspective;
    camera.rotationX = 0.06f;
    camera.rotationY = 0.25f;
    camera.targetX = (min.x + max.x) / 2.0f;
    camera.targetY = (min.y + max.y) / 2.0f;
    camera.targetZ = (min.z + max.z) / 2.0f;
    // The wall's width across a 16:9 view of 45 degrees' height, with a little to spare.
    camera.focusDistance = (max.x - min.x) / 2.0f * 1.05f / (16.0f / 9.0f * 0.41421f);
    scene.setCameraState(camera);
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

// The walls and the figure, without projectors; returns the wall's and the cylinder's index.
std::pair<int, int> addVenueSurfaces(Scene &scene, bool cylinder)
{
    QImage white(64, 64, QImage::Format_RGBA8888);
    white.fill(Qt::white);
    scene.addImagePlane(white, QStringLiteral("Wall"), 20000, 6000, Scene::PlaneSourceCode, 0.0f, true, QString(), 0,
                        0);
    const int wall = scene.objectCount() - 1;
    int wallCylinder = -1;
    if (cylinder) {
        scene.addCylinderWall(QStringLiteral("Curve"), 6000, 3000, 180.0f, Scene::CylinderWallSourceCode);
        wallCylinder = scene.objectCount() - 1;
        scene.selectObject(wallCylinder);
        Scene::TransformState t = scene.transformState();
        t.positionX = 19.0f;
        t.positionZ = 3.0f;
        t.rotationY = -90.0f;
        scene.setTransformState(t);
        scene.applyTransformStateToCurrent();
    }
    scene.addSphere(QStringLiteral("Figure"), 300, 1800, Scene::SphereSourceCode, 0.0f, 160, 157, 0.0f, 360.0f, 0.0f,
                    180.0f);
    scene.selectObject(scene.objectCount() - 1);
    Scene::TransformState t = scene.transformState();
    t.positionX = -3.0f;
    t.positionY = 0.9f;
    t.positionZ = 2.0f;
    scene.setTransformState(t);
    scene.applyTransformStateToCurrent();
    return {wall, wallCylinder};
}

// The projectors as the Create Projectors dialog makes them with its defaults (1920 x 1200,
// throw distance given, lens shift 0 / 50 %, 10 % overlap, frustums off so the light is on).
void addVenueProjectors(Scene &scene, int wall, int cylinder)
{
    scene.generatePlaneProjectors(kWallArray.columns, kWallArray.rows, 1920, 1200, kWallArray.throwDistanceMm, 0.25,
                                  false, false, 0.0, 50.0, 10.0, false, true, Scene::ProjectorSourceCode, 520, 260,
                                  wall);
    if (cylinder >= 0)
        scene.generateCylinderProjectors(kCylinderArray.columns, kCylinderArray.rows, 1920, 1200,
                                         kCylinderArray.throwDistanceMm, 0.25, false, false, 0.0, 50.0, 10.0, false,
                                         true, Scene::ProjectorSourceCode, 520, 260, cylinder);
}

class VenueView : public Scene {
public:
    using Scene::Scene;

    void setRenderSize(const QSize &size)
    {
        fixedRenderSizeActive = true;
        fixedRenderSize = size;
    }
    void fencedFrame(const gpu::Query &fence)
    {
        render(false, nullptr, false, false);
        d3dContext.end(fence);
        d3dContext.flush();
        waitForFence(d3dContext, fence);
    }
    gpu::Query makeFence() const
    {
        gpu::Query query;
        if (d3dDevice)
            d3dDevice.createQuery(gpu::QueryType::Event, &query);
        return query;
    }
    std::vector<GuideObject> &objectList() { return objects; }
    // Off, every frame draws all of its light, as the first frame after an edit of the light
    // does: an unchanged frame would keep the light of the one before.
    void keepUnchangedDrawing(bool keep) { reuseUnchangedDrawing = keep; }
    int projectorCount() const
    {
        int count = 0;
        for (const GuideObject &object : objects)
            count += object.kind == 3 ? 1 : 0;
        return count;
    }
    qsizetype triangles() const
    {
        qsizetype count = 0;
        for (const GuideObject &object : objects)
            count += object.meshColorVertices.size() / 3;
        return count;
    }
};

enum class Case { Shadowed, LightOff, FigureMoved };

// The venue in a shown view, its light on or off, rendered twice (geometry, textures and shadow
// maps); returns the figure's index, or -1 with the reason given to state.
int prepareVenue(benchmark::State &state, VenueView &view, bool cylinder, bool lightOn, gpu::Query &fence)
{
    view.resize(960, 540);
    view.show();
    if (!waitFor([&] { return view.isDirect3DReady(); }, 5000)) {
        state.SkipWithError("no 3D view device (is a display available?)");
        return -1;
    }
    const auto [wall, curve] = addVenueSurfaces(view, cylinder);
    addVenueProjectors(view, wall, curve);
    const int figure = view.objectCount() - 1 - view.projectorCount();
    view.setProjectionVisibleInRange(0, view.objectCount(), lightOn);
    view.setProjectionFrustumVisibleInRange(0, view.objectCount(), false);
    lookAtTheWall(view, wall);
    // The figure stays selected only while it moves; its outline and gizmo are not the frame.
    view.setSelection({}, -1);
    view.setRenderSize(QSize(1920, 1080));
    fence = view.makeFence();
    if (!fence) {
        state.SkipWithError("no event query");
        return -1;
    }
    view.fencedFrame(fence);
    view.fencedFrame(fence);
    return figure;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void runVenueFrames(benchmark::State &state, bool cylinder, Case what)
{
    VenueView view;
    gpu::Query fence;
    const int figure = prepareVenue(state, view, cylinder, what != Case::LightOff, fence);
    if (figure < 0)
        return;
    // The frame after a move keeps the light the figure cannot reach, as in the window.
    view.keepUnchangedDrawing(what == Case::FigureMoved);
    float step = 0.02f;
    for (auto _ : state) {
        if (what == Case::FigureMoved) {
            // As one gizmo step does: the pose changes and the caches hear of it.
            view.selectObject(figure);
            Scene::TransformState t = view.transformState();
            t.positionX += step;
            step = -step;
            view.setTransformState(t);
            view.applyTransformStateToCurrent();
            view.notifyTransformState(true);
            view.setSelection({}, -1);
        }
        view.fencedFrame(fence);
    }
    const gpu::MemoryUsage usage = view.device().memoryUsage();
    state.counters["projectors"] = double(view.projectorCount());
    state.counters["triangles"] = double(view.triangles());
    state.counters["view_gpu_MiB"] = double(usage.totalBytes()) / kMiB;
    state.counters["shadow_maps_MiB"] = double(view.shadowMapMemoryBytes()) / kMiB;
    state.counters["rss_MiB"] = residentMiB();
}

// The lit and the unlit venue in two views, their frames taken in turn, so that the ratio of
// each pair is measured within milliseconds: a shared machine's speed drifts between two
// benchmarks run one after the other. An iteration is one pair, its time the two frames'.
void runLightCostPairs(benchmark::State &state, bool cylinder)
{
    VenueView lit, unlit;
    gpu::Query litFence, unlitFence;
    if (prepareVenue(state, lit, cylinder, true, litFence) < 0 || prepareVenue(state, unlit, cylinder, false, unlitFence) < 0)
        return;
    lit.keepUnchangedDrawing(false);
    std::vector<double> shadowed, lightOff, ratios;
    QElapsedTimer timer;
    // Each view draws once untimed before its timed frame, so that neither pays for the other
    // having had the caches.
    const auto timedFrame = [&timer](VenueView &view, const gpu::Query &fence) {
        view.fencedFrame(fence);
        timer.start();
        view.fencedFrame(fence);
        return double(timer.nsecsElapsed()) / 1e6;
    };
    for (auto _ : state) {
        const double a = timedFrame(lit, litFence);
        const double b = timedFrame(unlit, unlitFence);
        shadowed.push_back(a);
        lightOff.push_back(b);
        ratios.push_back(a / std::max(b, 1e-6));
        state.SetIterationTime((a + b) / 1e3);
    }
    state.counters["shadowed_ms"] = median(shadowed);
    state.counters["light_off_ms"] = median(lightOff);
    state.counters["ratio"] = median(ratios);
}

void BM_Venue8ShadowedOverLightOff(benchmark::State &state)
{
    runLightCostPairs(state, false);
}
BENCHMARK(BM_Venue8ShadowedOverLightOff)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_Venue13ShadowedOverLightOff(benchmark::State &state)
{
    runLightCostPairs(state, true);
}
BENCHMARK(BM_Venue13ShadowedOverLightOff)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_Venue8Shadowed(benchmark::State &state)
{
    runVenueFrames(state, false, Case::Shadowed);
}
BENCHMARK(BM_Venue8Shadowed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Venue8LightOff(benchmark::State &state)
{
    runVenueFrames(state, false, Case::LightOff);
}
BENCHMARK(BM_Venue8LightOff)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Venue8FigureMoved(benchmark::State &state)
{
    runVenueFrames(state, false, Case::FigureMoved);
}
BENCHMARK(BM_Venue8FigureMoved)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Venue13Shadowed(benchmark::State &state)
{
    runVenueFrames(state, true, Case::Shadowed);
}
BENCHMARK(BM_Venue13Shadowed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Venue13LightOff(benchmark::State &state)
{
    runVenueFrames(state, true, Case::LightOff);
}
BENCHMARK(BM_Venue13LightOff)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Venue13FigureMoved(benchmark::State &state)
{
    runVenueFrames(state, true, Case::FigureMoved);
}
BENCHMARK(BM_Venue13FigureMoved)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// --- saving and reopening through the main window --------------------------------------

std::unique_ptr<MainWindow> makeWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    window->askProjectQuestion = [](const MainWindow::ProjectQuestion &question) {
        return question.buttons == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::No;
    };
    window->resize(1920, 1160);
    window->show();
    return window;
}

Scene *activeScene(MainWindow &window)
{
    return window.threeDViewTabs.isEmpty() ? nullptr : window.threeDViewTabs.constLast()->state()->sceneWidget;
}

// Create Projectors for the current surface as the user runs it: columns, rows and throw
// distance typed in, Show Frustum off, OK.
bool createProjectors(MainWindow &window, bool cylinder, const SurfaceArray &array)
{
    const QList<CreateProjectorsDialog *> before = window.findChildren<CreateProjectorsDialog *>();
    if (cylinder)
        window.generateProjectorsForCylinder();
    else
        window.generateProjectorsForPlane();
    CreateProjectorsDialog *dialog = nullptr;
    for (CreateProjectorsDialog *d : window.findChildren<CreateProjectorsDialog *>()) {
        if (!before.contains(d))
            dialog = d;
    }
    if (!dialog)
        return false;
    dialog->columnsSpin->setValue(array.columns);
    dialog->rowsSpin->setValue(array.rows);
    dialog->throwDistanceSpin->setValue(array.throwDistanceMm / 1000.0);
    dialog->showFrustumCheck->setChecked(false);
    QPointer<CreateProjectorsDialog> guard(dialog);
    dialog->okButton->click();
    return waitFor([&] { return guard.isNull(); }, 20000);
}

// The 13-projector venue made in a new 3D view of the window; its scene, or null.
Scene *buildVenue(MainWindow &window)
{
    window.show3DView(nullptr);
    Scene *scene = activeScene(window);
    if (!scene || !waitFor([&] { return scene->isDirect3DReady(); }, 5000))
        return nullptr;
    const auto [wall, curve] = addVenueSurfaces(*scene, true);
    scene->selectObject(wall);
    if (!createProjectors(window, false, kWallArray))
        return nullptr;
    scene->selectObject(curve);
    if (!createProjectors(window, true, kCylinderArray))
        return nullptr;
    lookAtTheWall(*scene, wall);
    window.activate3DViewTab(window.threeDViewTabs.constLast());
    return scene;
}

// The venue made in the window and saved; the time of the save.
bool buildAndSaveVenue(const QString &path, double *saveMs)
{
    std::unique_ptr<MainWindow> window = makeWindow();
    if (!buildVenue(*window))
        return false;
    QElapsedTimer clock;
    clock.start();
    if (!window->saveProjectToPath(path, false))
        return false;
    *saveMs = double(clock.nsecsElapsed()) / 1e6;
    return true;
}

// The child: opens the project in a new window and reports on one line.
int reopenAndReport(const QString &path)
{
    const double rssBefore = residentMiB();
    std::unique_ptr<MainWindow> window = makeWindow();
    if (!waitFor([&] { return window->isVisible(); }, 5000))
        return 2;
    // The window has drawn itself before a user opens a project in it: its first paint (a
    // third of a second) is not part of the reopening.
    runEventsFor(1500);
    QElapsedTimer clock;
    clock.start();
    if (!window->loadProject(path, false))
        return 3;
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    Scene *scene = activeScene(*window);
    if (!scene)
        return 4;
    if (!waitFor([&] { return window->renderFpsClock.isValid(); }, 120000))
        return 5;
    const double firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    const double rssFirst = residentMiB();
    // A second of the view left alone, as the user looks at it.
    runEventsFor(1000);
    std::printf("reopen load_ms=%.1f first_frame_ms=%.1f rss_start_MiB=%.1f rss_first_frame_MiB=%.1f "
                "rss_settled_MiB=%.1f view_gpu_MiB=%.1f shadow_maps_MiB=%.1f\n",
                loadMs, firstFrameMs, rssBefore, rssFirst, residentMiB(),
                double(scene->device().memoryUsage().totalBytes()) / kMiB,
                double(scene->shadowMapMemoryBytes()) / kMiB);
    std::fflush(stdout);
    return 0;
}

int saveVenueFrame(const QString &path)
{
    // The widget as large as the render size: the frame read back is the widget's part of it.
    VenueView view;
    view.resize(1920, 1080);
    view.show();
    if (!waitFor([&] { return view.isDirect3DReady(); }, 5000))
        return 2;
    const auto [wall, curve] = addVenueSurfaces(view, true);
    addVenueProjectors(view, wall, curve);
    view.setProjectionFrustumVisibleInRange(0, view.objectCount(), false);
    lookAtTheWall(view, wall);
    view.setSelection({}, -1);
    view.setRenderSize(QSize(1920, 1080));
    QImage frame;
    view.render(false, &frame, false, false);
    return frame.save(path) ? 0 : 3;
}

// The figure dragged along x by its gizmo in the window, as a mouse would move it: 150 steps of
// 4 px over 5 s, the view drawing whenever it asks to; the render-rate meter read every
// 100 ms while it moves.
std::vector<double> dragFigureAndReadTheMeter(MainWindow &window, Scene &scene)
{
    std::vector<double> readings;
    // The wall, the curve, the figure, then the projectors made for the two surfaces.
    scene.selectObject(2);
    runEventsFor(1500);
    QTimer meter;
    QObject::connect(&meter, &QTimer::timeout, [&] { readings.push_back(window.renderFps); });
    QElapsedTimer clock;
    clock.start();
    meter.start(100);
    if (!scene.dragSelectedTransform(Scene::Translate, QStringLiteral("x"), QPoint(600, 0), 150, 5000))
        readings.clear();
    meter.stop();
    // The meter's first half-second window began before the drag.
    if (readings.size() > 6)
        readings.erase(readings.begin(), readings.begin() + 6);
    return readings;
}

void BM_Venue13DragFigure(benchmark::State &state)
{
    std::unique_ptr<MainWindow> window = makeWindow();
    Scene *scene = buildVenue(*window);
    if (!scene) {
        state.SkipWithError("the venue could not be made");
        return;
    }
    std::vector<double> all;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const std::vector<double> readings = dragFigureAndReadTheMeter(*window, *scene);
        if (readings.empty()) {
            state.SkipWithError("the figure could not be dragged");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        all.insert(all.end(), readings.begin(), readings.end());
    }
    std::sort(all.begin(), all.end());
    state.counters["fps_median"] = all[all.size() / 2];
    state.counters["fps_low_decile"] = all[all.size() / 10];
    state.counters["fps_max"] = all.back();
}
BENCHMARK(BM_Venue13DragFigure)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

QString g_program;

void BM_Venue13Reopen(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("venue.tvp"));
    double saveMs = 0.0;
    if (!buildAndSaveVenue(path, &saveMs)) {
        state.SkipWithError("the venue could not be made or saved");
        return;
    }
    runChildIterations(state, g_program, {QStringLiteral("--reopen"), path}, QStringLiteral("first_frame_ms"));
    state.counters["save_ms"] = saveMs;
}
BENCHMARK(BM_Venue13Reopen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication app(argc, argv);
    useBenchSettings("bench_venue_frame");
    if (argc == 2 && std::strcmp(argv[1], "--drag") == 0) {
        std::unique_ptr<MainWindow> window = makeWindow();
        Scene *scene = buildVenue(*window);
        if (!scene)
            return 2;
        std::vector<double> readings = dragFigureAndReadTheMeter(*window, *scene);
        if (readings.empty())
            return 3;
        std::sort(readings.begin(), readings.end());
        std::printf("drag fps_median=%.1f fps_min=%.1f fps_max=%.1f\n", readings[readings.size() / 2],
                    readings.front(), readings.back());
        return 0;
    }
    // The same drag, then the view's next frame saved, to compare pictures.
    if (argc == 3 && std::strcmp(argv[1], "--drag-frame") == 0) {
        std::unique_ptr<MainWindow> window = makeWindow();
        Scene *scene = buildVenue(*window);
        if (!scene || dragFigureAndReadTheMeter(*window, *scene).empty())
            return 2;
        QImage frame, plain;
        scene->render(false, &frame, false, false);
        // The same frame with all of its light drawn again: the kept light must match it.
        scene->reuseUnchangedDrawing = false;
        scene->render(false, &plain, false, false);
        qsizetype differing = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                differing += frame.pixel(x, y) != plain.pixel(x, y) ? 1 : 0;
        std::printf("drag-frame differing_pixels=%lld\n", static_cast<long long>(differing));
        return frame.save(QString::fromLocal8Bit(argv[2])) ? 0 : 3;
    }
    if (argc == 3 && std::strcmp(argv[1], "--reopen") == 0)
        return reopenAndReport(QString::fromLocal8Bit(argv[2]));
    // One frame of the 13-projector venue as the frame benchmarks draw it.
    if (argc == 3 && std::strcmp(argv[1], "--venue-frame") == 0)
        return saveVenueFrame(QString::fromLocal8Bit(argv[2]));
    // The venue project alone, to open it in the program or to profile its reopening.
    if (argc == 3 && std::strcmp(argv[1], "--save-venue") == 0) {
        double saveMs = 0.0;
        return buildAndSaveVenue(QString::fromLocal8Bit(argv[2]), &saveMs) ? 0 : 1;
    }
    g_program = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
