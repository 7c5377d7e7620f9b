#include "platform/media/CaptureEncoder.h"

#include <algorithm>

namespace media {

CaptureEncoder::CaptureEncoder(std::unique_ptr<CaptureVideoWriter> writer, int maxQueuedFrames)
    : m_writer(std::move(writer)), m_maxQueued(std::max(1, maxQueuedFrames))
{
    m_thread = std::thread([this] { run(); });
}

CaptureEncoder::~CaptureEncoder()
{
    finish(0);
}

bool CaptureEncoder::submit(const QImage &picture, std::int64_t frameIndex)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_failure < 0 || frameIndex <= m_lastQueued || int(m_queue.size()) >= m_maxQueued)
        return false;
    m_queue.push_back({picture, frameIndex});
    m_lastQueued = frameIndex;
    m_wake.notify_one();
    return true;
}

void CaptureEncoder::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return (m_queue.empty() && !m_busy) || m_failure < 0 || m_finished; });
}

int CaptureEncoder::failure(Step *step) const
{
    std::lock_guard lock(m_mutex);
    if (step)
        *step = m_failedStep;
    return m_failure;
}

std::int64_t CaptureEncoder::framesWritten() const
{
    std::lock_guard lock(m_mutex);
    return m_nextIndex;
}

void CaptureEncoder::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        Step step = Step::None;
        const int result = encode(job, &step);
        std::lock_guard lock(m_mutex);
        m_busy = false;
        if (result < 0 && m_failure == 0) {
            m_failure = result;
            m_failedStep = step;
            m_queue.clear();
        }
        m_idle.notify_all();
    }
}

int CaptureEncoder::fillUpTo(std::int64_t frameIndex, Step *step)
{
    // Only this thread (or the caller after the join) moves m_nextIndex, so reading it
    // without the lock is safe here; writes take the lock for framesWritten().
    for (std::int64_t index = m_nextIndex; index < frameIndex; ++index) {
        const int result = m_writer->repeatLastFrame(index);
        if (result < 0) {
            *step = Step::FrameWrite;
            return result;
        }
        std::lock_guard lock(m_mutex);
        m_nextIndex = index + 1;
    }
    return 0;
}

int CaptureEncoder::encode(const Job &job, Step *step)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_failure < 0)
            return 0;
    }
    int result = m_nextIndex > 0 ? fillUpTo(job.frameIndex, step) : 0;
    if (result < 0)
        return result;
    result = m_writer->prepareFrameBuffer();
    if (result < 0) {
        *step = Step::FrameBuffer;
        return result;
    }
    result = m_writer->writeFrame(job.picture.constBits(), job.picture.bytesPerLine(), job.frameIndex);
    if (result < 0) {
        *step = Step::FrameWrite;
        return result;
    }
    std::lock_guard lock(m_mutex);
    m_nextIndex = job.frameIndex + 1;
    return 0;
}

int CaptureEncoder::finish(std::int64_t endIndex)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return 0;
        m_stopping = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
    bool failed = false;
    {
        std::lock_guard lock(m_mutex);
        failed = m_failure < 0;
    }
    if (!failed && m_nextIndex > 0) {
        Step step = Step::None;
        const int result = fillUpTo(endIndex, &step);
        if (result < 0) {
            std::lock_guard lock(m_mutex);
            m_failure = result;
            m_failedStep = step;
        }
    }
    const int result = m_writer->finalize();
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_idle.notify_all();
    return result;
}

} // namespace media
