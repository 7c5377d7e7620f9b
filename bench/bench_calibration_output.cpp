// One frame of the calibration window's NDI output at the full projector size (1920 x 1200):
// the projector pane drawn off screen with its reference image, shaded target and matched
// points, read back to the CPU and handed to the sender. The output sends one such frame
// every 16 ms, so a frame must stay well inside that. The sender is the live-video tests'
// fake runtime (built with the tests), which copies each frame as a real one would.
// Run under a display, e.g. `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_calibration_output`.
#include "calibration/ProjectorCalibrationWindow.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/live/NdiRuntime.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <memory>

namespace {

struct OutputScene {
    D3D11SceneWidget scene;
    std::unique_ptr<ProjectorCalibrationWindow> window;
    QString error;

    OutputScene()
    {
        scene.addProjector(QStringLiteral("P"), 300, 200, D3D11SceneWidget::ProjectorSourceCode);
        D3D11SceneWidget::TransformState pose;
        pose.positionY = 1.5f;
        pose.positionZ = 6.0f;
        pose.throwRatio = 1.3f;
        pose.resolutionWidth = 1920;
        pose.resolutionHeight = 1200;
        scene.applyCalibratedProjectorState(0, pose, true);
        scene.addSphere(QStringLiteral("Sphere"), 1500, 3000, D3D11SceneWidget::SphereSourceCode, 0.0f, 32, 16, 0.0f,
                        360.0f, 0.0f, 180.0f);
        scene.setProjectorCalibrationOutput(0, 2, QStringLiteral("Bench Output"));
        GuideProjectorCalibrationSettings settings;
        settings.projectorShowShading = true;
        settings.projectorShowVertex = true;
        window = std::make_unique<ProjectorCalibrationWindow>(&scene, settings, nullptr, 0);
        window->outputTimer->stop();
        if (!ndiSenderAvailable()) {
            error = QStringLiteral("no NDI runtime: build the tests' fake one (target fake_ndi_full) first");
            return;
        }
        QImage reference(1920, 1200, QImage::Format_RGBA8888);
        reference.fill(QColor(90, 120, 150));
        window->pointView->setReferenceImage(reference);
        window->pointView->setCalibrationApplied(true);
        for (int i = 0; i < 4; ++i) // the read-back ring fills
            window->sendOutputFrame();
        if (window->activeOutputName != QStringLiteral("Bench Output"))
            error = QStringLiteral("the output did not start");
    }
};

// Draw, read back and send: what each tick of the output timer does.
void BM_OutputFrame(benchmark::State &state)
{
    OutputScene o;
    if (!o.error.isEmpty()) {
        state.SkipWithError(qPrintable(o.error));
        return;
    }
    for (auto _ : state)
        o.window->sendOutputFrame();
    state.counters["budget_ms"] = 16.0;
}
BENCHMARK(BM_OutputFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The read-back and the send alone, of the frame drawn last.
void BM_OutputReadBackAndSend(benchmark::State &state)
{
    OutputScene o;
    if (!o.error.isEmpty()) {
        state.SkipWithError(qPrintable(o.error));
        return;
    }
    const PointViewRenderer &renderer = o.window->pointView->renderer();
    for (auto _ : state)
        o.scene.sendCalibrationView(renderer.offscreenTexture(), renderer.offscreenSize(), 2,
                                    QStringLiteral("Bench Output"));
    state.counters["budget_ms"] = 16.0;
}
BENCHMARK(BM_OutputReadBackAndSend)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // The fake runtime unless the caller names a real one.
    if (qEnvironmentVariableIsEmpty("NDI_RUNTIME_DIR_V6"))
        qputenv("NDI_RUNTIME_DIR_V6", QByteArray(TG_FAKE_NDI_DIR));
    gpu::prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
