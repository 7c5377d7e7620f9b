#include "platform/ndi/NdiClock.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

namespace ndi {

namespace {

QMutex &clockMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<qint64()> &clockFunction()
{
    static std::function<qint64()> clock;
    return clock;
}

} // namespace

qint64 nowMs()
{
    QMutexLocker lock(&clockMutex());
    const std::function<qint64()> &clock = clockFunction();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

void setClock(std::function<qint64()> clock)
{
    QMutexLocker lock(&clockMutex());
    clockFunction() = std::move(clock);
}

} // namespace ndi
