// One canvas frame of 100 objects (guide images, images, masks, text boxes, comments) in a
// 1920 x 1080 view, rendered, read back and presented so the GPU work is inside the timing.
// Run under a display, e.g. `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_canvas_frame`.
#include "canvas/CanvasWidget.h"
#include "guide/DrawingFont.h"
#include "guide/GuideRenderer.h"
#include "platform/gpu/GpuDevice.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

namespace {

QImage picture(int i, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawLine(0, 0, size.width() - 1, size.height() - 1);
    return image;
}

CurveMaskPoint point(double x, double y)
{
    CurveMaskPoint p;
    p.anchor = QPointF(x, y);
    p.inHandle = QPointF(x - 40, y + 30);
    p.outHandle = QPointF(x + 40, y - 30);
    p.handles_broken = false;
    return p;
}

void fillCanvas(CanvasWidget &canvas)
{
    GuideSettings settings;
    settings.ensureCellColors();
    const QImage guide = renderGuideImage(settings, QImage(), QSize(), 0.7);
    for (int i = 0; i < 100; ++i) {
        const double x = -8.0 + (i % 10) * 1.8, y = 4.5 - (i / 10) * 1.0;
        switch (i % 5) {
        case 0: {
            CanvasGuideSource source;
            source.guideSourceId = i;
            source.title = QStringLiteral("Guide %1").arg(i);
            source.thumbnail = guide;
            source.pixelSize = guide.size();
            canvas.addGuideImageObjectsAt({source}, QPointF(x, y));
            canvas.objects.last().scaleX = canvas.objects.last().scaleY = 0.6;
            break;
        }
        case 1: {
            CanvasWidget::Object image;
            image.image = picture(i, QSize(512, 384));
            image.nativePixelSize = image.image.size();
            image.baseWidth = 0.512;
            image.baseHeight = 0.384;
            image.x = x;
            image.y = y;
            image.rotation = i * 7.0;
            image.opacity = 0.8;
            canvas.objects.append(image);
            break;
        }
        case 2:
            if (i % 10 == 2) {
                canvas.addMaskObject(i % 20 == 2);
            } else {
                canvas.addCurveMaskObject();
                CanvasWidget::Object &mask = canvas.objects.last();
                mask.curvePoints = {point(60, 60), point(450, 80), point(400, 450), point(80, 420)};
                mask.curveClosed = true;
                mask.rebuildMaskImage();
            }
            canvas.objects.last().x = x;
            canvas.objects.last().y = y;
            break;
        case 3:
            canvas.addTextBoxObject();
            canvas.setCurrentTextBoxText(QStringLiteral("Screen %1\nLeft wall").arg(i));
            canvas.objects.last().x = x;
            canvas.objects.last().y = y;
            break;
        default:
            canvas.addCommentObject();
            canvas.setCurrentCommentText(QStringLiteral("Check %1").arg(i));
            canvas.objects.last().x = x;
            canvas.objects.last().y = y;
            break;
        }
    }
    canvas.setTransformMode(CanvasWidget::Translate);
    canvas.selectObject(0);
}

void BM_CanvasFrame(benchmark::State &state)
{
    CanvasWidget canvas;
    canvas.resize(1920, 1080);
    canvas.show();
    for (int i = 0; i < 200 && !canvas.isD3DReady(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!canvas.isD3DReady()) {
        state.SkipWithError("the canvas has no GPU device (is a display available?)");
        return;
    }
    fillCanvas(canvas);
    canvas.zoomToFit();
    canvas.gridVisible = true;
    // Uploads and label rasters are made once; the loop measures steady frames.
    canvas.renderFrameImage(true);
    for (auto _ : state) {
        const QImage frame = canvas.renderFrameImage(true);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["objects"] = double(canvas.objects.size());
}
BENCHMARK(BM_CanvasFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
