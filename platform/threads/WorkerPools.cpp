#include "platform/threads/WorkerPools.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Most of these tasks sleep in a wait; a search probes every serial port at once.
constexpr int kMinLongTaskThreads = 16;

struct ForEachRun {
    int count = 0;
    const std::function<void(int)> *work = nullptr; // alive while an item is unfinished
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    int finished = 0;
};

// Takes items until none are left. A helper that starts after the last item was taken
// touches nothing but the run it shares.
void takeItems(const std::shared_ptr<ForEachRun> &run)
{
    for (;;) {
        const int index = run->next.fetch_add(1);
        if (index >= run->count)
            return;
        (*run->work)(index);
        const std::lock_guard<std::mutex> lock(run->mutex);
        if (++run->finished == run->count)
            run->allDone.notify_all();
    }
}

} // namespace

QThreadPool &longTaskPool()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(kMinLongTaskThreads, QThread::idealThreadCount()));
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

void forEachOnFreePoolThreads(int count, const std::function<void(int)> &work)
{
    if (count <= 0)
        return;
    if (count == 1) {
        work(0);
        return;
    }
    auto run = std::make_shared<ForEachRun>();
    run->count = count;
    run->work = &work;
    QThreadPool *pool = QThreadPool::globalInstance();
    for (int helper = 1; helper < count; ++helper) {
        if (!pool->tryStart([run] { takeItems(run); }))
            break;
    }
    takeItems(run);
    std::unique_lock<std::mutex> lock(run->mutex);
    run->allDone.wait(lock, [&run] { return run->finished == run->count; });
}
