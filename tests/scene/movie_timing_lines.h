#pragma once
// The lines of the movie timing log so far. The log flushes every 128 lines, so enough
// marker events first push out everything written before them.
#include "scene/live/MovieTimingLog.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace movie_test {

inline QStringList timingLogLines(const QString &path)
{
    for (int i = 0; i < 128; ++i)
        writeMovieTimingEvent("test_flush", 0, 0, 0, QString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace movie_test
