#pragma once
// A capture writer fed from a thread of its own, so that encoding never holds up the thread
// that grabs the pictures. Each picture carries its slot on the video's frame grid; slots
// that no picture filled repeat the one before, so the video lasts as long as the time it
// recorded, however late or irregular the pictures came.
#include "platform/media/CaptureVideoWriter.h"

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace media {

class CaptureEncoder {
public:
    // Which call of the writer failed on the encoding thread.
    enum class Step { None, FrameBuffer, FrameWrite };

    // Takes over a writer that has begun writing.
    explicit CaptureEncoder(std::unique_ptr<CaptureVideoWriter> writer, int maxQueuedFrames = 3);
    // Finishes the file when finish() was not called; its result is lost.
    ~CaptureEncoder();
    CaptureEncoder(const CaptureEncoder &) = delete;
    CaptureEncoder &operator=(const CaptureEncoder &) = delete;

    // Queues a Format_RGB32 picture of the writer's size for slot frameIndex, which lies
    // after every slot queued before. False, with the picture dropped, while the encoder is
    // that many pictures behind or after a failure: the slot then repeats the picture before.
    bool submit(const QImage &picture, std::int64_t frameIndex);
    // Returns once every queued picture is in the file (or the thread failed).
    void waitUntilIdle();
    // The thread's first failure as an FFmpeg code, 0 while there is none.
    int failure(Step *step = nullptr) const;
    // Repeats the last picture up to slot endIndex (exclusive), drains the encoder and
    // finishes the file: the result of the writer's finalize. Harmless when done.
    int finish(std::int64_t endIndex);
    // Slots in the file, repeats included.
    std::int64_t framesWritten() const;

private:
    struct Job {
        QImage picture;
        std::int64_t frameIndex = 0;
    };
    void run();
    // Writes the repeats before frameIndex and then the picture; on the thread, or on the
    // caller's once the thread has ended.
    int fillUpTo(std::int64_t frameIndex, Step *step);
    int encode(const Job &job, Step *step);

    std::unique_ptr<CaptureVideoWriter> m_writer;
    const int m_maxQueued;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_finished = false;
    int m_failure = 0;
    Step m_failedStep = Step::None;
    std::int64_t m_nextIndex = 0;  // the first slot without a picture
    std::int64_t m_lastQueued = -1;
    std::thread m_thread;
};

} // namespace media
