// The cached guide pattern redrawn after a settings change: 1920x1200 and 3840x2160 guides
// with numbers, lines, circles, logo and texts, waited for on the GPU so its work is timed.
// Run under a display, e.g. `xvfb-run -a build/bench/bench_preview_pattern`.
#include "bench/bench_gpu_wait.h"
#include "d3d/D3D11PreviewWidget.h"
#include "guide/DrawingFont.h"
#include "platform/gpu/GpuDevice.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

namespace {

class BenchPreview : public D3D11PreviewWidget {
public:
    bool ready() const { return m_d3dReady; }

    // The pattern texture drawn again, and the GPU waited for.
    bool rebuildPattern()
    {
        if (!ensureGuidePatternTexture())
            return false;
        return waitForGpu();
    }

private:
    bool waitForGpu()
    {
        gpu::Query query;
        if (gpu::failed(m_device.createQuery(gpu::QueryType::Event, &query)))
            return false;
        m_context.end(query);
        return waitForFence(m_context, query);
    }
};

QImage logoImage()
{
    QImage image(512, 256, QImage::Format_ARGB32);
    image.fill(QColor(255, 140, 0));
    QPainter painter(&image);
    painter.fillRect(QRect(256, 0, 256, 256), QColor(0, 220, 230));
    return image;
}

void BM_PatternRebuild(benchmark::State &state)
{
    BenchPreview view;
    view.resize(1600, 1000);
    view.show();
    for (int i = 0; i < 200 && !view.ready(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!view.ready()) {
        state.SkipWithError("the preview has no GPU device (is a display available?)");
        return;
    }
    GuideSettings settings;
    settings.pixel_width = int(state.range(0));
    settings.pixel_height = int(state.range(1));
    settings.real_width = settings.pixel_width;
    settings.real_height = settings.pixel_height;
    settings.explain = QStringLiteral("North wall");
    settings.display_circle = true;
    settings.display_crossline = true;
    settings.display_square_status = true;
    settings.ensureCellColors();
    const QImage logo = logoImage();
    view.setGuideSettings(settings, logo, 0.7, false);
    if (!view.rebuildPattern()) { // first run makes the texture, labels and atlas
        state.SkipWithError("no pattern texture");
        return;
    }
    for (auto _ : state) {
        view.setGuideSettings(settings, logo, 0.7, false);
        if (!view.rebuildPattern()) {
            state.SkipWithError("no pattern texture");
            return;
        }
    }
}
BENCHMARK(BM_PatternRebuild)->Args({1920, 1200})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication app(argc, argv);
    embeddedUiFont(QFont());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
