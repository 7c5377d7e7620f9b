// The calibration window while a matched point is dragged: one live step (the table write
// and the interactive apply the 16 ms throttle lets through: preview solve, quiet projector
// solve, re-projection into the point view) and the full apply at the end of a drag, on a
// 1,024-triangle sphere with 24 matched points. A live step should stay well inside 16 ms;
// the full apply, with its search for a row that stands out (one more solve per row), within
// 20 ms on a table of 40 rows.
//
// Recorded on the shared build machine (load average about 25), pinned to two cores, medians
// of three: live step 0.64 ms, full apply 6.5 ms with 24 rows and 8.7 ms with 40 rows.
// Run under a display, e.g. `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_calibration_drag`.
#include "calibration/ProjectorCalibrationWindow.h"
#include "platform/gpu/GpuDevice.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <memory>

namespace {

struct DragScene {
    D3D11SceneWidget scene;
    std::unique_ptr<ProjectorCalibrationWindow> window;
    std::vector<QPointF> pixels;
    bool ready = false;

    explicit DragScene(size_t rows = 24)
    {
        scene.addProjector(QStringLiteral("P"), 300, 200, D3D11SceneWidget::ProjectorSourceCode);
        D3D11SceneWidget::TransformState truth;
        truth.positionY = 1.5f;
        truth.positionZ = 6.0f;
        truth.throwRatio = 1.3f;
        truth.lensShiftY = 18.0f;
        scene.applyCalibratedProjectorState(0, truth, true);
        scene.addSphere(QStringLiteral("Sphere"), 1500, 3000, D3D11SceneWidget::SphereSourceCode, 0.0f, 32, 16, 0.0f,
                        360.0f, 0.0f, 180.0f);
        window = std::make_unique<ProjectorCalibrationWindow>(&scene, GuideProjectorCalibrationSettings{}, nullptr, 0);
        // The truth pixels are where the projector shows the vertices now; then it moves off.
        std::vector<int> chosen;
        for (size_t i = 0; i < window->workingData.vertices.size() && chosen.size() < rows; i += rows > 24 ? 5 : 7)
            if (window->workingData.vertices[i].visible)
                chosen.push_back(int(i));
        for (int v : chosen)
            pixels.emplace_back(window->workingData.vertices[size_t(v)].projectedX,
                                window->workingData.vertices[size_t(v)].projectedY);
        D3D11SceneWidget::TransformState start = truth;
        start.positionX = 0.3f;
        start.rotationY = 0.05f;
        scene.applyCalibratedProjectorState(0, start, true);
        window->rebuildProjectionData();
        for (size_t k = 0; k < chosen.size(); ++k)
            window->setRowImagePoint(window->addMatchRowForVertex(chosen[k]), pixels[k], true);
        ready = chosen.size() == rows && window->calibrationApplied();
    }
};

void BM_LiveDragStep(benchmark::State &state)
{
    DragScene d;
    if (!d.ready) {
        state.SkipWithError("the calibration did not apply");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const double offset = (step++ % 2) ? 3.0 : -3.0;
        d.window->setRowImagePoint(3, d.pixels[3] + QPointF(offset, 0.5 * offset), false);
        // What the throttle's timer would run.
        d.window->autoApplyTimer->stop();
        if (d.window->autoApplyPending)
            d.window->runPendingAutoApply();
    }
    state.counters["budget_ms"] = 16.0;
}
BENCHMARK(BM_LiveDragStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The argument is the number of matched rows.
void BM_ApplyAtDragEnd(benchmark::State &state)
{
    DragScene d(size_t(state.range(0)));
    if (!d.ready) {
        state.SkipWithError("the calibration did not apply");
        return;
    }
    for (auto _ : state)
        d.window->applyCalibration(true, false);
    state.counters["budget_ms"] = 20.0;
}
BENCHMARK(BM_ApplyAtDragEnd)->Arg(24)->Arg(40)->Unit(benchmark::kMillisecond)->MinTime(2.0);



} // namespace

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
