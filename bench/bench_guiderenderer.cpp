// Speed of the CPU guide renderer and of saving its result, at the sizes a
// guide is usually exported at.

#include "guide/DrawingFont.h"
#include "guide/DrawingHelpers.h"
#include "guide/GuideRenderer.h"
#include "guide/GuideSettings.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

GuideSettings defaultGuide(int width, int height)
{
    GuideSettings settings;
    settings.pixel_width = width;
    settings.pixel_height = height;
    settings.ensureCellColors();
    return settings;
}

void renderDefaultGuide(benchmark::State &state)
{
    const GuideSettings settings = defaultGuide(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        QImage image = renderGuideImage(settings, QImage(), QSize(), 0.7);
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void saveDefaultGuidePng(benchmark::State &state)
{
    const QImage image = renderGuideImage(defaultGuide(int(state.range(0)), int(state.range(1))),
                                          QImage(), QSize(), 0.7);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guide.png"));
    for (auto _ : state) {
        if (!image.save(path, "PNG")) {
            state.SkipWithError("saving the PNG failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
    state.counters["file_kB"] = double(QFileInfo(path).size()) / 1e3;
}

// As the guide and canvas exports write it (the program's own PNG writer), beside Qt's
// writer above.
void exportDefaultGuidePng(benchmark::State &state)
{
    const QImage image = renderGuideImage(defaultGuide(int(state.range(0)), int(state.range(1))),
                                          QImage(), QSize(), 0.7);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guide.png"));
    for (auto _ : state) {
        QString reason;
        if (!savePngAtomically(image, path, &reason)) {
            state.SkipWithError(qPrintable(reason));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
    state.counters["file_kB"] = double(QFileInfo(path).size()) / 1e3;
}

void guideSizes(benchmark::internal::Benchmark *b)
{
    // CPU time of the whole process: the renderer and the PNG writer work on other threads.
    b->Args({1920, 1200})->Args({3840, 2160})->Args({7680, 4320})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

} // namespace

BENCHMARK(renderDefaultGuide)->Apply(guideSizes);
BENCHMARK(saveDefaultGuidePng)->Apply(guideSizes);
BENCHMARK(exportDefaultGuidePng)->Apply(guideSizes);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    embeddedUiFont(QFont());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
