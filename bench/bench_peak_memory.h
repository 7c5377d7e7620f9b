#pragma once
// Peak resident memory for the counters of the reader and writer benchmarks: this process's
// own since the last reset, and that of an anchor program run through /usr/bin/time.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <fstream>
#include <string>

inline long statusKib(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

inline double residentMiB()
{
    return double(statusKib("VmRSS")) / 1024.0;
}

// The peak from here on starts at what is resident now.
inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double peakMiB()
{
    return double(statusKib("VmHWM")) / 1024.0;
}

// Runs program to its end; false unless it exits with 0. *peak gets its peak resident memory.
inline bool runMeasured(const QString &program, const QStringList &arguments, double *peak)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("peak_kib=%M"), program} + arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    static const QRegularExpression field(QStringLiteral("peak_kib=(\\d+)"));
    const QRegularExpressionMatch match = field.match(QString::fromUtf8(process.readAllStandardError()));
    *peak = match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1.0;
    return true;
}
