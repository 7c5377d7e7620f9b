#pragma once
// The movie timing trace: with TARVOLENTGUIDE_MOVIE_TIMING_LOG set, every sample read, frame
// published and taken, and the timing of every render while a movie shows, as tab-separated
// lines of one file per process. Any thread may write; lines never interleave.
#include <QString>
#include <QtGlobal>

// The log file, empty when logging is off: unset, empty, or 0, false, no or off in any case.
// 1 or true in any case: TarvolentGuide_movie_timing.log in the temporary folder. Anything
// else is the path itself.
QString movieTimingLogPath();
// Microseconds since the first call in the process; one time base for every thread.
qint64 elapsedMicroseconds();
// Appends one line when logging is on; the decision is made once, at the first event.
void writeMovieTimingEvent(const char *event, quint64 serial, qint64 sample100ns, qint64 value,
                           const QString &detail);
