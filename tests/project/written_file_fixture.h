#pragma once
// Files and folders as the writers leave them, and outside tools that read them back.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

#include <optional>

namespace file_test {

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the folders on the way; the file's absolute path, or empty when it could not be written.
inline QString makeFile(const QString &path, const QByteArray &content = QByteArray("data"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return QFileInfo(path).absoluteFilePath();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Hidden and system entries too: a failed write must leave no temporary file behind.
inline QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The tool's standard output, or nothing when it is missing or fails.
inline std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments,
                                         int timeoutMs = 60000)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        qWarning("%s is missing: tools/setup.sh installs it", qPrintable(program));
        return std::nullopt;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

} // namespace file_test
