// A large mesh imported into a 3D view as the user feels it: the main window with one 3D view,
// the 1M-triangle OBJ grid and the 50 MB DXF drawing of the reader benchmarks added through
// the call the Add Objects commands and file drops make, timed to the first frame presented
// after it (the object's geometry is uploaded before the call returns) and to the window
// being idle again (no frame and no event taking longer than 30 ms for 700 ms); the process's
// peak resident memory above what it held before the import. Run under a display, e.g.
// `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_mesh_import`;
// `--import FILE` imports one file once and prints the figures, to profile it.
#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTabState.h"
#include "bench/bench_large_files.h"
#include "bench/bench_peak_memory.h"
#include "bench/bench_window_runs.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/geometry/ObjReader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct ImportFigures {
    double firstFrameMs = 0.0;
    double idleMs = 0.0;
    double peakGrowthMiB = 0.0;
    double peakMiB = 0.0;
    int objects = 0;
};

// Frames the window's render-rate meter counted: a change of its count or its clock is a
// presented frame.
struct FrameWatch {
    const MainWindow &window;
    int count = -1;
    qint64 clockStart = -1;
    bool changed()
    {
        const qint64 start = window.renderFpsClock.isValid() ? window.renderFpsClock.msecsSinceReference() : -1;
        const bool moved = window.renderFrameCount != count || start != clockStart;
        count = window.renderFrameCount;
        clockStart = start;
        return moved && start >= 0;
    }
};

// Runs the event loop until nothing has happened for quietMs; returns when the last thing
// happened, on clock's time. firstFrame gets the first frame's time if it is still < 0.
double runUntilIdle(MainWindow &window, const QElapsedTimer &clock, double *firstFrame, int quietMs = 700)
{
    FrameWatch frames{window};
    frames.changed();
    double last = double(clock.nsecsElapsed()) / 1e6;
    while (double(clock.nsecsElapsed()) / 1e6 - last < quietMs) {
        const qint64 before = clock.nsecsElapsed();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double now = double(clock.nsecsElapsed()) / 1e6;
        const bool frame = frames.changed();
        if (frame && firstFrame && *firstFrame < 0)
            *firstFrame = now;
        if (frame || (clock.nsecsElapsed() - before) > 30'000'000)
            last = now;
        if (now > 120000)
            break;
    }
    return last;
}

std::unique_ptr<MainWindow> makeViewWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    window->resize(1920, 1160);
    window->show();
    window->show3DView(nullptr);
    return window;
}

D3D11SceneWidget *activeScene(MainWindow &window)
{
    return window.threeDViewTabs.isEmpty() ? nullptr : window.threeDViewTabs.constLast()->state()->sceneWidget;
}

bool importOnce(const QString &path, ImportFigures *figures)
{
    std::unique_ptr<MainWindow> window = makeViewWindow();
    D3D11SceneWidget *scene = activeScene(*window);
    if (!scene)
        return false;
    if (!waitFor([&] { return scene->isDirect3DReady(); }, 10000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // The empty view drawn and left alone, as it is when the user picks the file.
    runUntilIdle(*window, clock, nullptr, 1300);
    clearObjMeshCache();
    const int before = scene->objectCount();
    const double residentBefore = residentMiB();
    resetPeakMemory();
    clock.restart();
    window->add3DMeshFiles({path});
    double firstFrame = -1.0;
    const double idle = runUntilIdle(*window, clock, &firstFrame);
    figures->firstFrameMs = firstFrame;
    figures->idleMs = idle;
    figures->peakMiB = peakMiB();
    figures->peakGrowthMiB = figures->peakMiB - residentBefore;
    figures->objects = scene->objectCount() - before;
    return figures->objects == 1 && firstFrame >= 0;
}

void runImports(benchmark::State &state, const QString &path)
{
    if (path.isEmpty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    ImportFigures figures, worst;
    for (auto _ : state) {
        if (!importOnce(path, &figures)) {
            state.SkipWithError("the import drew no frame with the object (is a display available?)");
            return;
        }
        state.SetIterationTime(figures.firstFrameMs / 1000.0);
        worst.idleMs = std::max(worst.idleMs, figures.idleMs);
        worst.peakGrowthMiB = std::max(worst.peakGrowthMiB, figures.peakGrowthMiB);
        worst.peakMiB = std::max(worst.peakMiB, figures.peakMiB);
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["last_idle_ms"] = figures.idleMs;
    state.counters["max_idle_ms"] = worst.idleMs;
    state.counters["peak_growth_MiB"] = worst.peakGrowthMiB;
    state.counters["peak_rss_MiB"] = worst.peakMiB;
}

void BM_ImportObjToFirstFrame(benchmark::State &state)
{
    runImports(state, largeObj());
}
BENCHMARK(BM_ImportObjToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ImportDxfToFirstFrame(benchmark::State &state)
{
    runImports(state, largeDxf());
}
BENCHMARK(BM_ImportDxfToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication app(argc, argv);
    useBenchSettings("bench_mesh_import");
    if (argc == 3 && std::strcmp(argv[1], "--import") == 0) {
        ImportFigures figures;
        if (!importOnce(QString::fromLocal8Bit(argv[2]), &figures))
            return 1;
        std::printf("import first_frame_ms=%.1f idle_ms=%.1f peak_growth_MiB=%.1f peak_rss_MiB=%.1f\n",
                    figures.firstFrameMs, figures.idleMs, figures.peakGrowthMiB, figures.peakMiB);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
