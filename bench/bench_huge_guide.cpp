// A guide typed up to the largest size in a shown window, as a user does it: Physical
// 10000 x 10000 mm, then 32768 into Image W. Timed from the change to the first frame the
// preview presents of the huge guide, with the resident memory at its peak while the
// window settles and once the width is set back to 1920.
// Run under a display, e.g. `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_huge_guide`.
#include "bench/bench_gui_main.h"
#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "canvas/CanvasTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "d3d/D3D11PreviewWidget.h"
#include "d3d/OffscreenGuideRender.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>

#include <memory>

namespace {

// The settings the preview last drew with.
struct PreviewState : D3D11PreviewWidget {
    static const GuideSettings &shown(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_settings); }
};

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

double residentMiB() { return double(statusKiB("VmRSS:")) / 1024.0; }
double peakResidentMiB() { return double(statusKiB("VmHWM:")) / 1024.0; }

// Starts the peak count again from the present size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Processes events until the event loop has answered a zero-delay timer promptly several
// times in a row, at least `minimumMs` after the start: the window is idle again.
void settle(int minimumMs)
{
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    while (clock.elapsed() < 120000) {
        QElapsedTimer round;
        round.start();
        bool answered = false;
        QTimer::singleShot(0, [&answered] { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        quiet = round.elapsed() < 20 ? quiet + 1 : 0;
        if (quiet >= 20 && clock.elapsed() >= minimumMs)
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

std::unique_ptr<MainWindow> shownWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    window->prepareStartupProject();
    window->resize(1600, 1000);
    window->show();
    return window;
}

void BM_HugeGuideTypedIn(benchmark::State &state)
{
    for (auto _ : state) {
        auto window = shownWindow();
        GuideTab *tab = window->addGuideTab(nullptr, true, true, true);
        D3D11PreviewWidget *preview = tab ? tab->previewWidget : nullptr;
        if (!preview) {
            state.SkipWithError("no guide tab");
            return;
        }
        tab->realWidthSpin->setValue(10000);
        tab->realHeightSpin->setValue(10000);
        tab->pixelWidthSpin->setValue(1920); // 1920 x 1920, where the guide comes back to
        settle(1000);
        malloc_trim(0);
        const double before = residentMiB();
        const qint64 cachesBefore =
            preview->cachedGpuBytes() + tab->cachedGuideImageBytes() + offscreenGuideRendererBytes();

        // The first frame the preview presents of the huge guide.
        QElapsedTimer clock;
        double firstFrameMs = -1.0;
        tab->setFramePresentedCallback([&] {
            if (firstFrameMs < 0 && PreviewState::shown(*preview).pixel_width == 32768
                && PreviewState::shown(*preview).pixel_height == 32768)
                firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
        });
        resetPeak();
        clock.start();
        tab->pixelWidthSpin->setValue(32768); // the aspect lock makes it 32768 x 32768
        while (firstFrameMs < 0 && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle(1000);
        const double settledMs = double(clock.nsecsElapsed()) / 1e6;
        const double peak = peakResidentMiB();
        std::fprintf(stderr, "first frame %.0f ms, settled %.0f ms, resident %.0f MiB before, %.0f MiB peak\n",
                     firstFrameMs, settledMs, before, peak);

        tab->pixelWidthSpin->setValue(1920);
        settle(1000);
        malloc_trim(0);
        const double after = residentMiB();

        // Once more: what the first round left is either kept for good (the renderers and
        // shader code made on first use) or grows with every huge guide.
        tab->pixelWidthSpin->setValue(32768);
        settle(1000);
        tab->pixelWidthSpin->setValue(1920);
        settle(1000);
        malloc_trim(0);
        const double afterSecond = residentMiB();
        state.counters["rss_after_second_MiB"] = afterSecond;

        const auto mib = [](qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); };
        state.counters["caches_before_MiB"] = mib(cachesBefore);
        state.counters["caches_after_MiB"] =
            mib(preview->cachedGpuBytes() + tab->cachedGuideImageBytes() + offscreenGuideRendererBytes());
        state.SetIterationTime(firstFrameMs / 1000.0);
        state.counters["first_frame_ms"] = firstFrameMs;
        state.counters["settled_ms"] = settledMs;
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_peak_MiB"] = peak;
        state.counters["rss_after_MiB"] = after;
        tab->setFramePresentedCallback({});
        window.reset(); // no close: that would ask about the unsaved guide
    }
}
BENCHMARK(BM_HugeGuideTypedIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A 16384 x 16384 guide shown in a 3D view and on a canvas: the resident memory once the
// window is idle, its peak on the way, and the shared texture's size.
void BM_LargestSharedGuideInViews(benchmark::State &state)
{
    for (auto _ : state) {
        auto window = shownWindow();
        GuideTab *tab = window->addGuideTab(nullptr, true, true, true);
        if (!tab) {
            state.SkipWithError("no guide tab");
            return;
        }
        tab->realWidthSpin->setValue(10000);
        tab->realHeightSpin->setValue(10000);
        tab->pixelWidthSpin->setValue(1920);
        settle(1000);
        malloc_trim(0);
        const double before = residentMiB();
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        tab->pixelWidthSpin->setValue(16384); // square with the aspect lock
        settle(1000);
        const QSharedPointer<SharedGuideTexture> texture = tab->sharedGuideTexture();
        if (!texture || !texture->isValid()) {
            state.SkipWithError("no shared texture");
            return;
        }
        malloc_trim(0);
        state.counters["rss_guide_MiB"] = residentMiB();
        state.counters["guide_caches_MiB"] =
            double(tab->previewWidget->cachedGpuBytes() + tab->cachedGuideImageBytes() + offscreenGuideRendererBytes())
            / (1024.0 * 1024.0);
        window->show3DView(nullptr);
        settle(500);
        if (D3D11SceneWidget *scene = window->active3DView.sceneWidget)
            scene->addGuideImage(texture, QStringLiteral("Guide"), 10000, 10000, MainWindow::guideSourceId(tab), 0.0f,
                                 false, 32, 32);
        settle(1000);
        malloc_trim(0);
        state.counters["rss_3d_view_MiB"] = residentMiB();
        CanvasTabSettings canvas;
        CanvasObjectSettings object;
        object.guideIndex = 0;
        canvas.objects.append(object);
        window->addCanvasTab(&canvas);
        settle(1000);
        const double shownMs = double(clock.nsecsElapsed()) / 1e6;
        malloc_trim(0);
        state.SetIterationTime(shownMs / 1000.0);
        state.counters["texture_side"] = texture->size.width();
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_shown_MiB"] = residentMiB();
        state.counters["rss_peak_MiB"] = peakResidentMiB();
        state.counters["shown_ms"] = shownMs;
        window.reset();
    }
}
BENCHMARK(BM_LargestSharedGuideInViews)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
