#pragma once
// The system's python3 (with Debian's numpy, which set-up installs), for checks made
// apart from the program's own code.
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

inline QString systemPython()
{
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// The script's trimmed output; "SKIP" without python3, "FAILED ..." with its errors.
inline QString runPython(const QString &script, const QStringList &arguments)
{
    const QString python = systemPython();
    if (python.isEmpty())
        return QStringLiteral("SKIP");
    QProcess process;
    process.start(python, QStringList{QStringLiteral("-c"), script} + arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("FAILED ") + QString::fromLocal8Bit(process.readAllStandardError());
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}
