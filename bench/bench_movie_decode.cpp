// A 1920 x 1080 H.264 movie (made by the ffmpeg tool at start) on one decoder thread: the
// reader alone decoding into B, G, R, X pictures, and the whole way of a 3D view's movie
// use, its decoder thread queueing pictures and the GUI thread uploading each one as soon as
// it is queued (the playback clock is left out, so the figure is the throughput). Frames per
// second are items per second. Run under a display, e.g.
// `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_movie_decode`.
#include "platform/gpu/GpuDevice.h"
#include "platform/media/MovieReader.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/live/MovieTextureState.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <thread>

namespace {

QTemporaryDir &fixtureFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// 90 frames at 30 per second, key frames every 30, as cameras and editors write them.
QString movie1080p()
{
    static const QString path = [] {
        const QString file = QDir(fixtureFolder().path()).filePath(QStringLiteral("hd.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc2=size=1920x1080:rate=30"), QStringLiteral("-frames:v"),
                      QStringLiteral("90"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                      QStringLiteral("-preset"), QStringLiteral("medium"), QStringLiteral("-g"), QStringLiteral("30"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
        const bool made = ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
        return made ? file : QString();
    }();
    return path;
}

void BM_MovieReaderDecode1080p(benchmark::State &state)
{
    const QString path = movie1080p();
    media::MovieReader reader;
    if (path.isEmpty() || !reader.open(path, nullptr).ok()) {
        state.SkipWithError("no 1920 x 1080 fixture (is ffmpeg installed?)");
        return;
    }
    media::MoviePicture picture;
    for (auto _ : state) {
        for (;;) {
            unsigned flags = 0;
            std::int64_t time = 0;
            media::MovieSample sample;
            if (reader.read(&flags, &time, &sample) < 0) {
                state.SkipWithError("read failed");
                return;
            }
            if (flags & media::MovieReadFlag::EndOfStream) {
                reader.seek(0);
                continue;
            }
            if (sample && reader.copyToBgr0(sample, &picture).ok())
                break;
        }
        benchmark::DoNotOptimize(picture.pixels.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovieReaderDecode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

class BenchView : public D3D11SceneWidget {
public:
    using D3D11SceneWidget::D3D11SceneWidget;
};

void BM_MovieDecodeAndUpload1080p(benchmark::State &state)
{
    const QString path = movie1080p();
    BenchView view;
    view.resize(320, 240);
    view.show();
    for (int i = 0; i < 50 && !view.isDirect3DReady(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (path.isEmpty() || !view.isDirect3DReady()) {
        state.SkipWithError("no fixture or no 3D view device (is a display available?)");
        return;
    }
    D3D11SceneWidget::MovieTextureState *movie =
        view.movieTextureState(D3D11SceneWidget::MovieTextureKey{path, false, 0, 0}, true);
    qint64 uploaded = 0;
    for (auto _ : state) {
        // Without an anchored clock every picture is due as soon as the pre-roll is queued.
        movie->resetPlaybackClock();
        while (!view.receiveMovieFrame(movie)) {
            std::this_thread::yield();
            movie->resetPlaybackClock();
        }
        if (++uploaded % 16 == 0)
            QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["decoder_status"] = double(movie->decoderStatus.load());
}
BENCHMARK(BM_MovieDecodeAndUpload1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
