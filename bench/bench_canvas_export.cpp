// Export PNG of a large canvas in a shown main window: 57 guide tabs of 1170 x 525 pixels
// laid edge to edge on one canvas, 9360 x 4200 pixels of content, written as the canvas's
// whole-canvas export writes it (every guide rendered at full size, painted, encoded).
// Run under a display, e.g. `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_canvas_export`.
#include "bench/bench_gui_main.h"
#include "app/MainWindow.h"
#include "canvas/CanvasPngExport.h"
#include "canvas/CanvasTab.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kGuides = 57;
constexpr int kColumns = 8;
constexpr int kGuideWidth = 1170;
constexpr int kGuideHeight = 525;

struct LargeCanvas {
    std::unique_ptr<MainWindow> window;
    CanvasTab *canvas = nullptr;
};

// Without all its guide images the run is skipped and no canvas is returned.
LargeCanvas openLargeCanvas(benchmark::State &state)
{
    LargeCanvas made;
    made.window = std::make_unique<MainWindow>();
    MainWindow &window = *made.window;
    window.setProperty("skipStartupSample", true);
    window.startupReportScheduled = true;
    window.prepareStartupProject();
    window.resize(1600, 1000);
    window.show();
    CanvasTabSettings settings;
    for (int i = 0; i < kGuides; ++i) {
        GuideSettings guide;
        guide.ensureCellColors();
        guide.explain = QStringLiteral("Surface %1").arg(i + 1);
        guide.real_width = guide.pixel_width = kGuideWidth;
        guide.real_height = guide.pixel_height = kGuideHeight;
        window.addGuideTab(&guide, false, false, true);
        CanvasObjectSettings object;
        object.guideIndex = i;
        object.translateX = (i % kColumns - (kColumns - 1) / 2.0) * kGuideWidth * 0.001;
        object.translateY = ((kColumns - 1) / 2.0 - i / kColumns) * kGuideHeight * 0.001;
        settings.objects.append(object);
    }
    made.canvas = window.addCanvasTab(&settings);
    window.mainTabs->setCurrentWidget(made.canvas);
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!made.canvas || made.canvas->canvas()->objects.size() != kGuides) {
        state.SkipWithError("the canvas did not get its guide images");
        made.canvas = nullptr;
    }
    return made;
}

void BM_CanvasExportPng(benchmark::State &state)
{
    LargeCanvas large = openLargeCanvas(state);
    if (!large.canvas)
        return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.png"));
    for (auto _ : state) {
        QString error;
        if (!large.canvas->exportPngToFile(path, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    const QSize size = QImageReader(path).size();
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    large.window.reset();
}
BENCHMARK(BM_CanvasExportPng)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same export as the Export PNG button runs it, beside the window: the longest the
// event loop went without a turn is what the user feels.
void BM_CanvasExportPngBesideTheWindow(benchmark::State &state)
{
    LargeCanvas large = openLargeCanvas(state);
    if (!large.canvas)
        return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.png"));
    double longestGapMs = 0.0;
    for (auto _ : state) {
        bool done = false, ok = false;
        CanvasPngExport job(large.canvas->canvas(), path, large.canvas,
                            [&](bool success, const QString &) {
                                done = true;
                                ok = success;
                            });
        QElapsedTimer sinceTurn;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, double(sinceTurn.nsecsElapsed()) / 1e6);
            sinceTurn.restart();
        });
        sinceTurn.start();
        ticker.start();
        job.start();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        if (!ok) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    large.window.reset();
}
BENCHMARK(BM_CanvasExportPngBesideTheWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
