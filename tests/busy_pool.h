#pragma once
// Qt's global thread pool as a one-core machine has it, and a watch for work that never
// ends. The pool gets one thread, held busy for a while by a task that waits on nothing of
// ours, as a slow search or a long computation holds it; whatever the test then starts is
// queued behind it. A hold that never ended would stop any program: Qt splits its large image
// conversions, smooth scaling and wide fills onto this pool and waits for them.
#include <QSemaphore>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class OneBusyPoolThread {
public:
    explicit OneBusyPoolThread(int holdMs = 400) : m_previousMax(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(1);
        pool->start([this, holdMs] {
            m_started.release();
            m_release.tryAcquire(1, holdMs);
        });
        m_started.acquire();
    }
    ~OneBusyPoolThread()
    {
        m_release.release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_previousMax);
    }
    OneBusyPoolThread(const OneBusyPoolThread &) = delete;
    OneBusyPoolThread &operator=(const OneBusyPoolThread &) = delete;

private:
    int m_previousMax;
    QSemaphore m_started;
    QSemaphore m_release;
};

// Ends the test program with a message when it is still alive `seconds` after construction
// and the watch has not gone out of scope: two threads that wait on each other would
// otherwise keep the test until ctest's timeout, and the event loop a test spins is stuck
// with them.
class HangWatch {
public:
    HangWatch(std::string what, int seconds)
        : m_thread([this, what = std::move(what), seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; }))
                  return;
              std::fprintf(stderr, "FAIL! %s has not ended after %d s: a thread waits for good\n", what.c_str(),
                           seconds);
              std::fflush(stderr);
              std::_Exit(EXIT_FAILURE);
          })
    {
    }
    ~HangWatch()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    HangWatch(const HangWatch &) = delete;
    HangWatch &operator=(const HangWatch &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_thread; // last: it uses the members above
};
