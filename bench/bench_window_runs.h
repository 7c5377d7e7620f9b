#pragma once
// What the benches that drive the main window share: waiting on the event loop, and runs in
// fresh processes that each report their figures on one line of "name=value" fields.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <functional>

// Settings go to the test-mode folders, so that a bench never reads or changes the user's.
inline void useBenchSettings(const char *name)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
}

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Processor seconds the whole process has used so far.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits in the event loop itself: a loop of processEvents calls would keep a core busy.
inline void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline void runEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One child of `program` with `arguments` per iteration; the iteration's time is the child's
// figure `timed` in milliseconds, and the last child's figures become the counters.
inline void runChildIterations(benchmark::State &state, const QString &program, const QStringList &arguments,
                               const QString &timed)
{
    QMap<QString, double> figures;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(program, arguments);
        if (!child.waitForFinished(180000) || child.exitCode() != 0) {
            state.SkipWithError(qPrintable(QStringLiteral("the child process failed (%1)").arg(child.exitCode())));
            return;
        }
        const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\n').constLast();
        for (const QString &field : line.split(' ', Qt::SkipEmptyParts).mid(1)) {
            const QStringList pair = field.split('=');
            figures[pair.value(0)] = pair.value(1).toDouble();
        }
        state.SetIterationTime(figures.value(timed) / 1000.0);
    }
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        state.counters[it.key().toStdString()] = it.value();
}
