// What a LiDAR tab costs while one 40 Hz Hokuyo sees two people walking in a room, or standing
// still there: the processor seconds per second of the whole process and of its threads (the
// GUI thread that draws, the processor that merges and tracks, the software rasteriser's), how
// many frames the view draws a second and how many of them show nothing the one before did
// not, and how often the tab's other widgets repaint. Needs an X server, best pinned, e.g.
//   taskset -c 10,11 xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_lidar_view
// TG_VIEW_SECONDS sets the seconds measured in each iteration (default 10).
#include "bench/bench_gui_main.h"
#include "bench/bench_window_runs.h"
#include "lidar/LidarProcessor.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTab.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <thread>

namespace {

constexpr double kScanRateHz = 40.0;
constexpr int kSteps = 1081, kFront = 540, kResolution = 1440; // 270 degrees in quarter degrees

// Two people walking to and fro the same way on lines 2 m and 3 m in front of the sensor,
// the far one hidden behind the near one now and then, in a room 12 m wide and 6 m deep; or
// the two standing still there, so that every scan is the one before.
QList<QPointF> scanAt(double t, bool walking)
{
    if (!walking)
        t = 1.0;
    const auto toAndFro = [](double time, double half, double speed) {
        const double p = std::fmod(time * speed, 4.0 * half);
        return p < 2.0 * half ? -half + p : 3.0 * half - p;
    };
    const QPointF people[] = {QPointF(toAndFro(t, 1.6, 1.2), 2.0), QPointF(toAndFro(t, 1.9, 1.45), 3.1)};
    QList<QPointF> points;
    points.reserve(kSteps);
    for (int s = 0; s < kSteps; ++s) {
        const double a = (s - kFront) * 2.0 * std::numbers::pi / kResolution;
        const QPointF ray(std::sin(a), std::cos(a));
        double nearest = 0.0;
        // The walls: x = +-6, y = 6.
        for (const double hit : {ray.y() > 1e-9 ? 6.0 / ray.y() : 0.0, std::abs(ray.x()) > 1e-9 ? 6.0 / std::abs(ray.x()) : 0.0}) {
            if (hit > 0.0 && (nearest == 0.0 || hit < nearest))
                nearest = hit;
        }
        for (const QPointF &c : people) {
            const double b = QPointF::dotProduct(ray, c);
            const double disc = b * b - (QPointF::dotProduct(c, c) - 0.2 * 0.2);
            const double hit = disc >= 0.0 ? b - std::sqrt(disc) : 0.0;
            if (hit > 0.0 && hit < nearest)
                nearest = hit;
        }
        if (nearest > 0.0 && nearest < 10.0)
            points << ray * nearest;
    }
    return points;
}

// Processor seconds of the process's threads, by kind: the GUI thread, the tab's processor,
// the software rasteriser, and the rest.
QHash<QString, double> threadCpuSeconds()
{
    QHash<QString, double> seconds;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(getpid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/stat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = file.readAll();
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QString name = QString::fromLatin1(stat.mid(open + 1, close - open - 1));
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        const double used = (fields[11].toDouble() + fields[12].toDouble()) / tick;
        const QString kind = task == self                               ? QStringLiteral("gui")
                             : name == QLatin1String("LidarProcessor") ? QStringLiteral("processor")
                             : name.startsWith(QLatin1String("llvmpipe")) ? QStringLiteral("rasteriser")
                                                                          : QStringLiteral("other");
        seconds[kind] += used;
    }
    return seconds;
}

// Paint events of the tab's widgets other than the view, by class: each repaints that part of
// the window, which the window then composes again with the view.
class PaintCounter : public QObject {
public:
    QHash<QString, qint64> paints;
    QWidget *view = nullptr;
    qint64 viewPaints = 0, windowUpdates = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == view)
            ++viewPaints;
        else if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++paints[QString::fromLatin1(watched->metaObject()->className())];
        else if (event->type() == QEvent::UpdateRequest && watched->isWindowType())
            ++windowUpdates;
        return false;
    }
};

int measuredSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TG_VIEW_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 10;
}

// What a frame of the view shows: the points, the tracks and the frame-rate label.
size_t frameContent(const LidarScanWidget &view)
{
    size_t seed = qHash(view.fpsValue);
    for (const QPointF &p : view.displayPoints)
        seed = qHashMulti(seed, p.x(), p.y());
    for (const LidarTrack &t : view.tracks)
        seed = qHashMulti(seed, t.id, t.filteredX, t.filteredY);
    return seed;
}

void lidarView(benchmark::State &state)
{
    const bool walking = state.range(0) == 0;
    auto tab = std::make_unique<LidarTab>();
    tab->resize(1600, 1000);
    tab->show();
    if (!waitFor([&] { return tab->windowHandle() && tab->windowHandle()->isExposed(); }, 10000)) {
        state.SkipWithError("the tab was not shown");
        return;
    }
    tab->addHokuyoSensor(QJsonObject());
    tab->addTuioObject();
    const int sensorId = tab->sensors[0]->id;
    LidarScanWidget &view = *tab->scanView;

    // The scans come as a connected worker hands them over: into the processor's inbox, and
    // to the tab on its thread.
    const std::shared_ptr<LidarScanInbox> inbox = view.processor->inbox();
    static int source;
    inbox->open(sensorId, quintptr(&source));
    tab->applySensorStatus(sensorId, QStringLiteral("Connected"), true);
    std::atomic<bool> stop{false};
    QPointer<LidarTab> receiver(tab.get());
    std::thread sensor([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int scan = 0; !stop; ++scan) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(qint64(scan * 1e6 / kScanRateHz)));
            QList<QPointF> points = scanAt(scan / kScanRateHz, walking);
            QList<int> qualities(points.size(), 40);
            inbox->store(sensorId, quintptr(&source), points, qualities);
            QMetaObject::invokeMethod(
                receiver.data(),
                [receiver, sensorId, points = std::move(points), qualities = std::move(qualities)] {
                    if (receiver)
                        receiver->applySensorScan(sensorId, points, qualities);
                },
                Qt::QueuedConnection);
        }
    });

    qint64 drawn = 0, repeated = 0, processed = 0;
    size_t last = 0;
    view.paintHook = [&] {
        const size_t content = frameContent(view);
        ++drawn;
        if (content == last)
            ++repeated;
        last = content;
    };
    const auto taken = view.frameProcessedCallback;
    view.frameProcessedCallback = [&](const LidarProcessedFrame &frame) {
        ++processed;
        if (taken)
            taken(frame);
    };
    idleFor(3000); // the first frames, the rate measured, the tracks confirmed
    PaintCounter counter;
    counter.view = &view;
    qApp->installEventFilter(&counter);

    const int seconds = measuredSeconds();
    for (auto _ : state) {
        const QHash<QString, double> threadsBefore = threadCpuSeconds();
        const double before = processCpuSeconds();
        counter.paints.clear();
        counter.viewPaints = counter.windowUpdates = 0;
        const qint64 drawnBefore = drawn, repeatedBefore = repeated, processedBefore = processed;
        QElapsedTimer wall;
        wall.start();
        idleFor(seconds * 1000);
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        const double cores = (processCpuSeconds() - before) / elapsed;
        state.SetIterationTime(cores);
        state.counters["cores"] = cores;
        const QHash<QString, double> threadsAfter = threadCpuSeconds();
        for (const QString &kind : {QStringLiteral("gui"), QStringLiteral("processor"), QStringLiteral("rasteriser"),
                                    QStringLiteral("other")})
            state.counters[(kind + QStringLiteral("_cores")).toStdString()] =
                (threadsAfter.value(kind) - threadsBefore.value(kind)) / elapsed;
        state.counters["frames_drawn_per_s"] = double(drawn - drawnBefore) / elapsed;
        state.counters["frames_with_nothing_new_per_s"] = double(repeated - repeatedBefore) / elapsed;
        state.counters["frames_processed_per_s"] = double(processed - processedBefore) / elapsed;
        qint64 otherPaints = 0;
        for (auto p = counter.paints.cbegin(); p != counter.paints.cend(); ++p) {
            otherPaints += p.value();
            std::fprintf(stderr, "  %s repainted %.1f times a second\n", qPrintable(p.key()), double(p.value()) / elapsed);
        }
        state.counters["other_widget_paints_per_s"] = double(otherPaints) / elapsed;
        state.counters["view_paint_events_per_s"] = double(counter.viewPaints) / elapsed;
        state.counters["window_updates_per_s"] = double(counter.windowUpdates) / elapsed;
    }
    qApp->removeEventFilter(&counter);
    stop = true;
    sensor.join();
    view.paintHook = nullptr;
    view.frameProcessedCallback = taken;
    inbox->close(sensorId);
}
// 0: two people walking; 1: the two standing still.
BENCHMARK(lidarView)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv, true);
}
