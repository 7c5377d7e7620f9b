// One UI scale step (Ctrl+= or Ctrl+-) on a shown window with a guide tab open, as the user
// waits for it: the scale applied to every widget and the window's layout and paint that
// follow. Alternates between 100 % and 110 %. Needs an X server, e.g.
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_ui_scale_step
#include "app/MainWindow.h"
#include "bench/bench_gui_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// What is queued by a step: layout requests, polish, and the paints they cause.
void drainEvents()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

std::unique_ptr<MainWindow> shownWindow(int guideTabs)
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    window->prepareStartupProject();
    window->resize(1480, 920);
    window->show();
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < guideTabs; ++i)
        window->addGuideTab(nullptr, true, true, true);
    waited.restart();
    while (waited.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return window;
}

void uiScaleStep(benchmark::State &state)
{
    auto window = shownWindow(int(state.range(0)));
    if (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        state.SkipWithError("the window was not shown");
        return;
    }
    bool up = true;
    for (auto _ : state) {
        window->setUiScale(up ? 1.1 : 1.0, false, true);
        drainEvents();
        up = !up;
    }
    window->setUiScale(1.0, false, false);
}
BENCHMARK(uiScaleStep)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // The program's own style, palette and font, which a scale step works through.
    return runGuiBenchmarks(argc, argv, true);
}
