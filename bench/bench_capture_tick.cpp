// One tick of the window recorder on a 1920 x 1080 window, as the GUI thread pays for it: the
// grab from the X server and the hand-over to the encoder, which converts and encodes on its
// own thread meanwhile. Ticks come every 33 ms, as the recorder's timer brings them; at 30
// frames per second a tick must stay inside that. "dropped" counts the grabs the encoder was
// too busy to take (their slots repeat the frame before). Needs an X server with a screen of
// at least 1920 x 1080, e.g.
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_capture_tick
#include "tutorial/CaptureFrame.h"
#include "tutorial/WindowCaptureRecorder.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

// A busy picture that changes every frame, so the encoder cannot skip its work.
class MovingPicture : public QWidget {
public:
    MovingPicture()
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, 1920, 1080);
    }
    int frame = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor::fromHsv(frame * 7 % 360, 200, 220));
        gradient.setColorAt(1, QColor::fromHsv((frame * 7 + 180) % 360, 200, 120));
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::white);
        for (int i = 0; i < 40; ++i)
            painter.drawText(40 + (i * 97 + frame * 5) % 1800, 30 + i * 26, QStringLiteral("Projector %1").arg(i));
    }
};

void recorderTickFullHd(benchmark::State &state, bool targetOnly)
{
    MovingPicture picture;
    picture.show();
    QElapsedTimer waited;
    waited.start();
    while (!(picture.windowHandle() && picture.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!picture.windowHandle() || !picture.windowHandle()->isExposed()) {
        state.SkipWithError("the window was not shown");
        return;
    }
    QTemporaryDir dir;
    WindowCaptureRecorder recorder;
    double clockMs = 0;
    recorder.clockMs = [&clockMs] { return clockMs; };
    QString error;
    if (!recorder.start(&picture, dir.filePath(QStringLiteral("bench.mp4")), &error, targetOnly, QSize())) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    if (recorder.frameSize != QSize(1920, 1080)) {
        state.SkipWithError("the screen is smaller than 1920 x 1080");
        return;
    }
    recorder.timer.stop();
    QElapsedTimer pace;
    pace.start();
    qint64 nextTickMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++picture.frame;
        picture.repaint();
        QCoreApplication::processEvents();
        nextTickMs += kCaptureTickMs;
        while (pace.elapsed() < nextTickMs)
            QThread::usleep(200);
        clockMs += 1000.0 / kCaptureFramesPerSecond;
        state.ResumeTiming();
        recorder.captureTick();
    }
    const qint64 frames = recorder.frameIndex;
    const qint64 dropped = recorder.droppedFrames;
    recorder.stop();
    state.counters["frames"] = double(frames);
    state.counters["dropped"] = double(dropped);
}

void windowTick(benchmark::State &state)
{
    recorderTickFullHd(state, false);
}
void widgetTick(benchmark::State &state)
{
    recorderTickFullHd(state, true);
}
BENCHMARK(windowTick)->Unit(benchmark::kMillisecond)->Iterations(90);
BENCHMARK(widgetTick)->Unit(benchmark::kMillisecond)->Iterations(90);

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
