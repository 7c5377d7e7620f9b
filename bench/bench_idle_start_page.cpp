// What the program costs while it sits idle on its start page, as the turning logo draws:
// the processor seconds of the whole process (every thread, the software rasteriser's
// among them) per second of idle time, in the counter cpu_per_idle_second. Cases: a fresh
// window (0); the start page again after a guide tab was opened and closed, when the window
// has composed GPU views once (1); the window minimised (2). Needs an X server, ideally with
// a window manager, and is best pinned, e.g.
//   taskset -c 10,11 xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_idle_start_page
// TG_IDLE_SECONDS sets the seconds measured in each iteration (default 10).
#include "app/MainWindow.h"
#include "bench/bench_gui_main.h"
#include "bench/bench_window_runs.h"

#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>


#include <memory>

namespace {

int idleSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TG_IDLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 10;
}

void idleStartPage(benchmark::State &state)
{
    const int mode = int(state.range(0));
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    window->prepareStartupProject();
    window->resize(1600, 1000);
    window->show();
    if (!waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10000)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    if (mode == 1) {
        window->addGuideTab(nullptr, true, true, true);
        runEventsFor(1500);
        window->confirmTabDeletion = [](const QString &) { return true; };
        window->deleteTab(0);
    } else if (mode == 2) {
        window->showMinimized();
    }
    // Start-up work (fonts, the first frames, the startup report's timers) settles first.
    runEventsFor(3000);
    if (mode != 2 && (!window->mainTabs || !window->isStartPageTab(window->mainTabs->currentIndex()))) {
        state.SkipWithError("the start page is not the current tab");
        return;
    }

    const int seconds = idleSeconds();
    double perSecond = 0.0;
    for (auto _ : state) {
        QElapsedTimer wall;
        const double before = processCpuSeconds();
        wall.start();
        idleFor(seconds * 1000);
        const double used = processCpuSeconds() - before;
        perSecond = used / (double(wall.nsecsElapsed()) / 1e9);
        state.SetIterationTime(perSecond);
    }
    state.counters["cpu_per_idle_second"] = perSecond;
}
BENCHMARK(idleStartPage)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The program's own style, palette and font: the start page as users see it.
    return runGuiBenchmarks(argc, argv, true);
}
