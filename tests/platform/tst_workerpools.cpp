// Items shared out over the free threads of Qt's global pool: each runs once, and the caller
// never waits for a thread that is busy with other work, also when it runs on that pool.
#include <QtTest>

#include "platform/threads/WorkerPools.h"
#include "tests/busy_pool.h"

#include <QThreadPool>

#include <atomic>
#include <vector>

class TestWorkerPools : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachItemRunsOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("threads");
        QTest::newRow("none") << 0 << 4;
        QTest::newRow("one") << 1 << 4;
        QTest::newRow("two on four threads") << 2 << 4;
        QTest::newRow("many on four threads") << 500 << 4;
        QTest::newRow("many on one thread") << 500 << 1;
    }

    void eachItemRunsOnce()
    {
        QFETCH(int, count);
        QFETCH(int, threads);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int previous = pool->maxThreadCount();
        pool->setMaxThreadCount(threads);
        std::vector<std::atomic<int>> runs(size_t(std::max(count, 1)));
        forEachOnFreePoolThreads(count, [&runs](int i) { ++runs[size_t(i)]; });
        pool->setMaxThreadCount(previous);
        for (int i = 0; i < count; ++i)
            QCOMPARE(runs[size_t(i)].load(), 1);
    }

    // Every thread of the pool held for longer than the test may take: the items run on the
    // calling thread, from outside the pool and from a task on it.
    void busyPoolLeavesTheItemsToTheCaller()
    {
        const HangWatch watch("Items on a busy pool", 60);
        const OneBusyPoolThread busy(120000);
        std::atomic<int> sum{0};
        forEachOnFreePoolThreads(100, [&sum](int i) { sum += i; });
        QCOMPARE(sum.load(), 4950);
    }

    void nestedOnTheOnlyPoolThread()
    {
        const HangWatch watch("Items from the only pool thread", 60);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int previous = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        std::atomic<int> sum{0};
        pool->start([&sum] { forEachOnFreePoolThreads(100, [&sum](int i) { sum += i; }); });
        pool->waitForDone();
        pool->setMaxThreadCount(previous);
        QCOMPARE(sum.load(), 4950);
    }
};

QTEST_GUILESS_MAIN(TestWorkerPools)
#include "tst_workerpools.moc"
