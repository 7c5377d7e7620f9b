// The decoder thread of a movie use: it opens the file, applies the playback commands the
// GUI thread leaves on the state, decodes ahead until 16 pictures are queued, loops at the
// end and recovers from failures, reporting each failure once until something succeeds.
#include "scene/live/MovieTextureState.h"

#include "platform/media/CaptureVideoWriter.h"
#include "platform/media/FfmpegLog.h"
#include "platform/media/MovieReader.h"
#include "scene/live/MovieTimingLog.h"

#include <QDebug>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>

using MovieTextureState = D3D11SceneWidget::MovieTextureState;
using MovieGpuFrame = D3D11SceneWidget::MovieGpuFrame;
using MovieCpuFrame = D3D11SceneWidget::MovieCpuFrame;

namespace {

constexpr std::size_t kMaxQueuedFrames = 16;

// One warning per failure until the next success: `warned` is the decoder thread's flag.
// The cause follows the path in FFmpeg's words, where there is a code.
void warnOnce(bool &warned, const char *message, int code, const QString &path)
{
    if (warned)
        return;
    warned = true;
    if (code != 0)
        qWarning().noquote() << message << QStringLiteral("%1 (%2)").arg(path, media::errorText(code));
    else
        qWarning().noquote() << message << path;
}

const char *openFailureMessage(media::MovieOpenStep step)
{
    switch (step) {
    case media::MovieOpenStep::FileNotAvailable:
        return "Movie texture file is not available:";
    case media::MovieOpenStep::StreamSelection:
        return "Movie texture video stream selection failed:";
    case media::MovieOpenStep::OutputSetup:
        return "Movie texture decoder could not be started:";
    case media::MovieOpenStep::FrameSize:
        return "Movie texture frame size query failed:";
    case media::MovieOpenStep::ReaderCreation:
    case media::MovieOpenStep::None:
        break;
    }
    return "Movie texture file could not be opened:";
}

template <class Frame>
void insertSorted(std::deque<Frame> &queue, Frame &&frame)
{
    // By pass, then time: after the rewind at the end, the earlier times of the next pass
    // must not go before the last pictures of this one and push them out unseen.
    const auto at = std::lower_bound(queue.begin(), queue.end(), frame, [](const Frame &queued, const Frame &added) {
        return queued.loopPass != added.loopPass ? queued.loopPass < added.loopPass
                                                 : queued.sampleTime < added.sampleTime;
    });
    queue.insert(at, std::move(frame));
    while (queue.size() > kMaxQueuedFrames)
        queue.pop_back();
}

// Under frameMutex: the widget, if it is still there, re-arms its frame timer.
void notifyOwner(MovieTextureState &state)
{
    if (!state.owner)
        return;
    QPointer<D3D11SceneWidget> owner = state.owner;
    QMetaObject::invokeMethod(
        owner.data(),
        [owner] {
            if (owner)
                owner->scheduleMovieFrameTimer();
        },
        Qt::QueuedConnection);
}

} // namespace

void sleepUnlessStopped(const std::atomic<bool> &stop, int milliseconds)
{
    auto remaining = std::chrono::milliseconds(milliseconds);
    while (remaining.count() > 0 && !stop.load()) {
        const auto slice = std::min(remaining, std::chrono::milliseconds(5));
        std::this_thread::sleep_for(slice);
        remaining -= slice;
    }
}

MovieTextureState::~MovieTextureState()
{
    // Teardown joins first; this only keeps a forgotten thread from ending the process.
    if (decoderThread.joinable()) {
        stopRequested = true;
        decoderThread.join();
    }
}

bool MovieTextureState::startDecoder()
{
    if (decoderThread.joinable())
        return true;
    stopRequested = false;
    cpuDecodingOnly = !hardwareDecoding;
    decoderStatus = 0;
    failure = NoFailure;
    cued = false;
    seekRequest = kNoSeek;
    clearQueues();
    try {
        decoderThread = std::thread(runMovieDecoder, this, moviePath);
    } catch (const std::system_error &error) {
        qWarning().noquote() << "Movie texture worker start failed:" << QString::fromLocal8Bit(error.what())
                             << moviePath;
        return false;
    }
    return true;
}

void MovieTextureState::stopDecoder()
{
    stopRequested = true;
    if (decoderThread.joinable())
        decoderThread.join();
    stopRequested = false;
    cpuDecodingOnly = false;
    cued = false;
    seekRequest = kNoSeek;
    clearQueues();
}

void MovieTextureState::clearQueues()
{
    const std::lock_guard<std::mutex> lock(frameMutex);
    gpuFrames.clear();
    cpuFrames.clear();
    gpuFrameSerial = 0;
    cpuFrameSerial = 0;
}

void MovieTextureState::flushFrames()
{
    cued = false;
    const std::lock_guard<std::mutex> lock(frameMutex);
    gpuFrames.clear();
    cpuFrames.clear();
}

namespace {

// Under frameMutex: a picture joins its queue in time order and empties the other queue.
template <class Frame, class Other>
void publishFrame(MovieTextureState &state, Frame &&frame, std::deque<Frame> &queue, std::deque<Other> &other,
                  qint64 &serialCounter, const char *event)
{
    const std::lock_guard<std::mutex> lock(state.frameMutex);
    frame.serial = ++serialCounter;
    const qint64 serial = frame.serial, time = frame.sampleTime;
    insertSorted(queue, std::move(frame));
    other.clear();
    writeMovieTimingEvent(event, quint64(serial), time, qint64(queue.size()), QString());
    notifyOwner(state);
}

} // namespace

void publishMovieGpuFrame(MovieTextureState &state, MovieGpuFrame frame)
{
    publishFrame(state, std::move(frame), state.gpuFrames, state.cpuFrames, state.gpuFrameSerial, "publish_gpu");
}

void publishMovieCpuFrame(MovieTextureState &state, MovieCpuFrame frame)
{
    publishFrame(state, std::move(frame), state.cpuFrames, state.gpuFrames, state.cpuFrameSerial, "publish_cpu");
}

namespace {

// The thread's own state between passes of its loop.
struct DecoderLoop {
    DecoderLoop(MovieTextureState &state, QString path) : state(state), path(std::move(path)) {}

    MovieTextureState &state;
    const QString path;
    media::MovieDecodeDevice device;
    bool hasDevice = false;
    media::MovieReader reader;
    std::optional<qint64> pendingSeek;
    bool needFirstFrame = false;
    int lastMode = 0;
    bool warned = false;
    // Pictures of a later pass through the movie queue behind those of the pass before.
    int loopPass = 0;
    bool earlyEndLogged = false;

    // FFmpeg's own messages are held back once a failure was reported, and for the whole
    // life of a file that is known to be cut short: every pass would repeat them.
    bool quiet() const { return warned || reader.dataEnd() > 0; }

    // A file whose data stops early plays what it has: the position and the slider go to
    // where it ends, and the log says so once.
    void noteEarlyEnd()
    {
        const qint64 end = reader.dataEnd();
        if (end <= 0)
            return;
        const qint64 stated = std::max<qint64>(reader.duration(), end);
        state.statedDuration = stated;
        state.dataEnd = end;
        state.movieDuration = end;
        if (earlyEndLogged)
            return;
        earlyEndLogged = true;
        qWarning().noquote() << QStringLiteral("Movie texture file ends early, at %1 s of %2 s:")
                                    .arg(double(end) / 1e7, 0, 'f', 2)
                                    .arg(double(stated) / 1e7, 0, 'f', 2)
                             << path;
    }

    void giveUpDevice()
    {
        device.release();
        hasDevice = false;
    }

    void applyCommands()
    {
        const qint64 seek = state.seekRequest.exchange(MovieTextureState::kNoSeek);
        if (seek != MovieTextureState::kNoSeek) {
            state.cued = false;
            pendingSeek = std::max<qint64>(seek, 0);
            state.flushFrames();
            needFirstFrame = true;
        }
        const int mode = state.playbackMode;
        if (mode == lastMode)
            return;
        if (mode == 2) {
            state.cued = false;
            pendingSeek = 0;
            needFirstFrame = true;
            state.flushFrames();
        } else if (mode == 1) {
            state.cued = false;
            pendingSeek = state.playbackPosition.load();
            needFirstFrame = true;
            if (lastMode != 0)
                state.flushFrames();
        } else if (lastMode == 2 && state.cued) {
            // The cued first picture stays queued and playback goes on from it.
            state.cued = false;
            pendingSeek.reset();
            needFirstFrame = false;
        } else {
            state.cued = false;
            pendingSeek = state.playbackPosition.load();
            needFirstFrame = false;
            state.flushFrames();
        }
        lastMode = mode;
    }

    // Returns false when the pass ends here (after its wait).
    bool ensureReader()
    {
        if (reader.isOpen())
            return true;
        const media::QuietFfmpegLog quietLog(quiet());
        const media::MovieOpenResult opened = reader.open(path, hasDevice ? &device : nullptr);
        if (opened.ok()) {
            state.movieDuration = std::max<qint64>(reader.duration(), 0);
            state.failure = MovieTextureState::NoFailure;
            noteEarlyEnd();
            warned = false;
            return true;
        }
        warnOnce(warned, openFailureMessage(opened.failedStep), opened.error, path);
        state.failure = opened.failedStep == media::MovieOpenStep::FileNotAvailable ? MovieTextureState::FileMissing
                                                                                     : MovieTextureState::Unreadable;
        reader.close();
        if (hasDevice) {
            state.cpuDecodingOnly = true;
            state.decoderStatus = 3;
            giveUpDevice();
            warned = false;
            return false;
        }
        state.decoderStatus = 4;
        sleepUnlessStopped(state.stopRequested, 1000);
        return false;
    }

    // Seek, or decide whether this pass decodes at all.
    bool readyToRead()
    {
        if (pendingSeek) {
            const int result = reader.seek(*pendingSeek);
            if (result < 0) {
                warnOnce(warned, "Movie texture seek failed:", result, path);
                reader.close();
                sleepUnlessStopped(state.stopRequested, 250);
                return false;
            }
            // A newer request already set the position it wants; this seek is stale.
            if (state.seekRequest.load() == MovieTextureState::kNoSeek)
                state.playbackPosition = std::max<qint64>(*pendingSeek, 0);
            pendingSeek.reset();
            state.flushFrames();
            needFirstFrame = true;
            return true;
        }
        if (needFirstFrame)
            return true;
        if (lastMode == 0) {
            std::size_t queued = 0;
            {
                const std::lock_guard<std::mutex> lock(state.frameMutex);
                queued = std::max(state.gpuFrames.size(), state.cpuFrames.size());
            }
            if (queued < kMaxQueuedFrames)
                return true;
            sleepUnlessStopped(state.stopRequested, 1);
            return false;
        }
        sleepUnlessStopped(state.stopRequested, 10);
        return false;
    }

    // Reads until a picture comes, the stream ends or the read fails.
    void readAndPublish()
    {
        for (;;) {
            unsigned flags = 0;
            std::int64_t timestamp = 0;
            media::MovieSample sample;
            const qint64 started = elapsedMicroseconds();
            const int result = [&] {
                const media::QuietFfmpegLog quietLog(quiet());
                return reader.read(&flags, &timestamp, &sample);
            }();
            const bool hasSample = bool(sample);
            writeMovieTimingEvent("read_sample", 0, hasSample ? timestamp : 0, elapsedMicroseconds() - started,
                                  QStringLiteral("flags=%1 hasSample=%2").arg(flags).arg(hasSample ? 1 : 0));
            if (result < 0) {
                warnOnce(warned, "Movie texture sample read failed:", result, path);
                state.decoderStatus = 4;
                state.failure = MovieTextureState::Unreadable;
                reader.close();
                sleepUnlessStopped(state.stopRequested, 250);
                return;
            }
            if (flags & media::MovieReadFlag::EndOfStream) {
                noteEarlyEnd();
                const int rewound = reader.seek(0);
                if (rewound == 0) {
                    state.playbackPosition = 0;
                    ++loopPass;
                } else {
                    warnOnce(warned, "Movie texture seek failed:", rewound, path);
                    reader.close();
                }
                sleepUnlessStopped(state.stopRequested, 1);
                return;
            }
            if (!hasSample) {
                if (state.stopRequested)
                    return;
                continue;
            }
            publish(sample, timestamp);
            return;
        }
    }

    void publish(const media::MovieSample &sample, qint64 time)
    {
        media::MoviePicture picture;
        if (hasDevice) {
            const media::MovieCopyResult copied = reader.copyToNv12(sample, &picture);
            if (!copied.ok()) {
                if (copied.failure == media::MovieCopyFailure::FormatUnsupported) {
                    if (!warned) {
                        warned = true;
                        qWarning().noquote() << "Movie texture GPU sample format is not directly supported:"
                                             << copied.format << path;
                    }
                } else {
                    warnOnce(warned, "Movie texture hardware-decoded frame could not be read back:", copied.error, path);
                }
                state.cpuDecodingOnly = true;
                state.decoderStatus = 3;
                reader.close();
                warned = false;
                return;
            }
            publishMovieGpuFrame(state, MovieGpuFrame{std::move(picture.pixels), picture.size, picture.rowPitch,
                                                      103, 0, time, loopPass});
            state.decoderStatus = 1;
        } else {
            const media::MovieCopyResult copied = reader.copyToBgr0(sample, &picture);
            if (!copied.ok()) {
                warnOnce(warned, "Movie texture frame could not be converted:", copied.error, path);
                sleepUnlessStopped(state.stopRequested, 1);
                return;
            }
            publishMovieCpuFrame(state, MovieCpuFrame{std::move(picture.pixels), picture.size, picture.rowPitch, 0,
                                                      time, loopPass});
            state.decoderStatus = state.hardwareDecoding ? 3 : 2;
        }
        warned = false;
        if (needFirstFrame && lastMode == 2) {
            state.cued = true;
            state.decoderStatus = 5;
        }
        needFirstFrame = false;
    }

    void run()
    {
        lastMode = state.playbackMode;
        if (state.hardwareDecoding && state.decodeDevice) {
            // A system without VAAPI decodes in software, as the status says; there is no
            // device manager here whose failure would be worth a line per movie.
            hasDevice = device.create() == 0;
            if (!hasDevice)
                giveUpDevice();
        }
        while (!state.stopRequested) {
            applyCommands();
            if (state.cpuDecodingOnly && hasDevice) {
                reader.close();
                giveUpDevice();
                warned = false;
            }
            if (!ensureReader() || !readyToRead())
                continue;
            readAndPublish();
        }
        reader.close();
        giveUpDevice();
    }
};

} // namespace

void runMovieDecoder(MovieTextureState *state, QString path)
{
    if (!state)
        return;
    DecoderLoop loop(*state, std::move(path));
    loop.run();
}
