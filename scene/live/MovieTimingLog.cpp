/*
 * Turns timing events into tab-separated lines of a file that the first event opens and later
 * events share. The log object is built on first use and reads the environment then; each event
 * then takes its mutex, opens the file if needed and appends. An event costs one flag test when
 * logging is off.
 */
#include "scene/live/MovieTimingLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <mutex>

namespace {

struct TimingLog {
    std::mutex mutex;
    QFile file;
    int lines = 0;
    // Read once, when the first event builds the log, so a later change of the environment has no
    // effect.
    bool enabled = !movieTimingLogPath().isEmpty();
};

TimingLog &timingLog()
{
    static TimingLog log;
    return log;
}

} // namespace

QString movieTimingLogPath()
{
    const QByteArray value = qgetenv("TARVOLENTGUIDE_MOVIE_TIMING_LOG");
    if (value.isEmpty())
        return {};
    const QByteArray lower = value.toLower();
    // The usual ways of saying no must not name a file that the first event truncates.
    if (lower == "0" || lower == "false" || lower == "no" || lower == "off")
        return {};
    if (lower == "1" || lower == "true")
        return QDir::temp().filePath(QStringLiteral("TarvolentGuide_movie_timing.log"));
    return QString::fromLocal8Bit(value);
}

qint64 elapsedMicroseconds()
{
    static const QElapsedTimer base = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return base.nsecsElapsed() / 1000;
}

void writeMovieTimingEvent(const char *event, quint64 serial, qint64 sample100ns, qint64 value, const QString &detail)
{
    TimingLog &log = timingLog();
    if (!log.enabled)
        return;
    const std::lock_guard<std::mutex> lock(log.mutex);
    if (!log.file.isOpen()) {
        log.file.setFileName(movieTimingLogPath());
        // After a failed open the file stays closed, so the event is dropped and the next one
        // tries again.
        if (!log.file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return;
        log.file.write("time_us\tevent\tthread\tserial\tsample_100ns\tvalue\tdetail\n");
    }
    // The time is read under the lock, so times never run backwards down the file.
    const QByteArray line = QByteArray::number(elapsedMicroseconds()) + '\t' + QByteArray(event) + '\t'
        + QByteArray::number(quint64(quintptr(QThread::currentThreadId()))) + '\t' + QByteArray::number(serial)
        + '\t' + QByteArray::number(sample100ns) + '\t' + QByteArray::number(value) + '\t' + detail.toUtf8() + '\n';
    log.file.write(line);
    // Flushing every 128 lines keeps disk work low; a crash can lose the lines since the last
    // flush.
    if (++log.lines % 128 == 0)
        log.file.flush();
}
