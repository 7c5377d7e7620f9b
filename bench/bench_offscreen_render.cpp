// Offscreen guide renders: the whole renderGuideOffscreen call (hidden widget, device,
// programs, full-size target, pattern, layers, read-back) for two guide sizes, and the
// set-up alone (hidden widget, device, swap chain and the preview's programs), which every
// call pays. Run under a display, e.g. `xvfb-run -a build/bench/bench_offscreen_render`.
#include "d3d/D3D11PreviewWidget.h"
#include "d3d/OffscreenGuideRender.h"
#include "guide/DrawingFont.h"
#include "platform/gpu/GpuDevice.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

GuideSettings benchGuide(int width, int height)
{
    GuideSettings settings;
    settings.pixel_width = width;
    settings.pixel_height = height;
    settings.ensureCellColors();
    for (int i = 0; i < 4; ++i) {
        GuideImageObject mask;
        mask.type = QStringLiteral("mask");
        mask.mask_shape = i % 2 ? QStringLiteral("circle") : QStringLiteral("rectangle");
        mask.center_x = width * (0.2 + 0.2 * i);
        mask.center_y = height * 0.5;
        mask.width = width * 0.1;
        mask.height = height * 0.2;
        mask.rotation_degrees = 15.0 * i;
        mask.fill_color = QColor::fromHsv(90 * i, 200, 220, 200);
        settings.image_objects.append(mask);
    }
    return settings;
}

void BM_RenderGuideOffscreen(benchmark::State &state)
{
    const GuideSettings settings = benchGuide(int(state.range(0)), int(state.range(1)));
    if (renderGuideOffscreen(settings, QImage(), 1.0).isNull()) {
        state.SkipWithError("no offscreen render (is a display available?)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(renderGuideOffscreen(settings, QImage(), 1.0));
}
BENCHMARK(BM_RenderGuideOffscreen)->Args({1920, 1200})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_RenderGuideSharedTexture(benchmark::State &state)
{
    const GuideSettings settings = benchGuide(int(state.range(0)), int(state.range(1)));
    if (!renderGuideSharedTexture(settings, QImage(), 1.0, 1)) {
        state.SkipWithError("no shared texture (is a display available?)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(renderGuideSharedTexture(settings, QImage(), 1.0, 1));
}
BENCHMARK(BM_RenderGuideSharedTexture)->Args({1920, 1200})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_SharedTextureThumbnail(benchmark::State &state)
{
    const auto shared = renderGuideSharedTexture(benchGuide(3840, 2160), QImage(), 1.0, 1);
    if (!shared) {
        state.SkipWithError("no shared texture (is a display available?)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(renderSharedTextureImage(shared, QSize(320, 200)));
}
BENCHMARK(BM_SharedTextureThumbnail)->Unit(benchmark::kMillisecond);

// What every call pays before it draws anything.
class HiddenSetup : public D3D11PreviewWidget {
public:
    HiddenSetup()
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        setMinimumSize(1, 1);
        resize(1, 1);
        winId();
    }
    bool start() { return initDirect3D(); }
    bool compilePrograms() { return createPipeline(); }
};

void BM_HiddenWidgetAndDevice(benchmark::State &state)
{
    for (auto _ : state) {
        HiddenSetup setup;
        if (!setup.start()) {
            state.SkipWithError("no device");
            return;
        }
    }
}
BENCHMARK(BM_HiddenWidgetAndDevice)->Unit(benchmark::kMillisecond);

void BM_PreviewProgramsOnly(benchmark::State &state)
{
    HiddenSetup setup;
    if (!setup.start()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.compilePrograms());
}
BENCHMARK(BM_PreviewProgramsOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication app(argc, argv);
    embeddedUiFont(QFont());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
