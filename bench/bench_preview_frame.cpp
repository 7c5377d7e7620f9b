// One guide preview frame: a 1920x1200 guide image with 20 image layers, drawn
// into the view's back buffer and read back so the GPU work is inside the timing.
// Run under a display, e.g. `xvfb-run -a build/bench/bench_preview_frame`.
#include "d3d/D3D11PreviewWidget.h"
#include "guide/DrawingFont.h"
#include "guide/GuideRenderer.h"
#include "platform/gpu/GpuDevice.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

namespace {

class BenchPreview : public D3D11PreviewWidget {
public:
    bool ready() const { return m_d3dReady; }
    QImage frame()
    {
        render(false);
        gpu::Texture2D backBuffer;
        if (!m_swapChain || gpu::failed(m_swapChain.getBuffer(0, &backBuffer)))
            return QImage();
        return readBackTexture(backBuffer);
    }
};

QImage layerImage(int i)
{
    QImage image(256, 192, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawLine(0, 0, 255, 191);
    return image;
}

void BM_PreviewFrame(benchmark::State &state)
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
    settings.ensureCellColors();
    view.setGuideImage(renderGuideImage(settings, QImage(), QSize(), 0.7), false);
    QList<PreviewImageObject> layers;
    for (int i = 0; i < 20; ++i) {
        PreviewImageObject layer;
        layer.image = layerImage(i);
        layer.center = QPointF(150 + (i % 5) * 400, 150 + (i / 5) * 300);
        layer.size = QSizeF(256, 192);
        layer.rotation = i * 9.0;
        layer.opacity = 0.8;
        layers.append(layer);
    }
    view.setImageObjects(layers, false);
    view.setSelectedObject(3, false);
    if (view.frame().isNull()) { // first frame uploads every texture
        state.SkipWithError("no frame");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(view.frame());
}
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMillisecond);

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
