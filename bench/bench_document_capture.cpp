// Time of the document capture of 20 guide tabs on a shown window. Each tab is given
// 80 ms to paint by design, so about 1.6 s of every run is that wait.
#include "bench/bench_gui_main.h"
#include "app/MainWindow.h"
#include "platform/gpu/GpuDevice.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void captureTwentyGuideTabs(benchmark::State &state)
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    window->prepareStartupProject();
    window->resize(1280, 800);
    window->show();
    for (int g = 0; g < 20; ++g) {
        GuideSettings guide;
        guide.explain = QStringLiteral("Hall %1").arg(g);
        guide.col = 16 + g;
        guide.ensureCellColors();
        window->addGuideTab(&guide, false, false, true);
    }
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const QList<DocumentExportPage> pages = window->collectDocumentExportPages();
        if (pages.size() != 20)
            state.SkipWithError("not every tab gave a page");
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = 20;
}
BENCHMARK(captureTwentyGuideTabs)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
