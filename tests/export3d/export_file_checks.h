#pragma once
// What the tests of the single-file exporters (DXF, FBX, USDA, Maya) share: golden text,
// Debian's own python3 for the independent readers, and writes that fail after opening.
#include "tests/export3d/obj_package_fixtures.h"

#include "platform/gpu/GpuDevice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace export_test {

using namespace obj_test;

// Empty when the text equals the golden file of that name; with TG_WRITE_GOLDEN set the
// golden file is written from the text first.
inline QString goldenTextMismatch(const QByteArray &written, const QString &name)
{
    const QString golden = QStringLiteral(TG_TEST_DATA_DIR "/") + name;
    if (qEnvironmentVariableIsSet("TG_WRITE_GOLDEN"))
        writeAll(golden, written);
    if (!written.isEmpty() && written == readAll(golden))
        return QString();
    return QStringLiteral("%1 differs from its golden file:\n%2").arg(name, QString::fromUtf8(written));
}

// Debian's interpreter has python3-ezdxf and numpy; a python3 earlier in PATH may not.
inline QString systemPython()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                              : QStringLiteral("python3");
}

// A checker script of this folder run on a file; its JSON report, empty when it failed.
inline QJsonObject pythonReport(const QString &script, const QStringList &arguments, QString *output = nullptr)
{
    const ToolRun run = runTool(systemPython(), QStringList{QStringLiteral(TG_TEST_DATA_DIR "/../") + script} + arguments,
                                QProcess::SeparateChannels);
    if (output)
        *output = run.output;
    if (run.exitCode != 0)
        return {};
    return QJsonDocument::fromJson(run.output.toUtf8()).object();
}

// The child side of the failed-write tests: runs the export of mode under a file size
// limit, with the signal the limit raises ignored so that the write itself fails. Prints
// the message and returns 0 when the export failed. Call from main() with argv as given.
using LimitedExport = std::function<bool(const QString &mode, const QString &path, QString *error)>;

inline bool isLimitedWriteChild(int argc, char **argv)
{
    return argc == 5 && std::strcmp(argv[1], "--limited-write") == 0;
}

inline int limitedWriteChild(int argc, char **argv, const LimitedExport &exportFile)
{
    const QString path = QString::fromLocal8Bit(argv[2]);
    const rlim_t limit = rlim_t(std::strtoull(argv[3], nullptr, 10));
    const QString mode = QString::fromLocal8Bit(argv[4]);
    gpu::prepareApplication();
    QApplication app(argc, argv);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        return 3;
    QString error;
    const bool written = exportFile(mode, path, &error);
    std::fputs(error.toUtf8().constData(), stdout);
    return written ? 1 : 0;
}

// The parent side: this test program again as the child.
inline ToolRun runLimitedWrite(const QString &path, qint64 limitBytes, const QString &mode)
{
    return runTool(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--limited-write"), path, QString::number(limitBytes), mode},
                   QProcess::ForwardedErrorChannel);
}

// The whole failed-write check: with "previous file" at path, the child's export of mode
// under the limit fails with a message starting with prefix and the device's own reason,
// and leaves only the previous file in its folder; without the limit the export writes more
// than the limit. Empty when all holds, else what did not.
inline QString failedWriteMismatch(const QString &path, qint64 limitBytes, const QString &mode,
                                   const QString &prefix, const LimitedExport &exportFile)
{
    const QByteArray previous("previous file\n");
    if (!writeAll(path, previous))
        return QStringLiteral("could not write the previous file");
    const ToolRun child = runLimitedWrite(path, limitBytes, mode);
    if (child.exitCode != 0)
        return QStringLiteral("child exit %1: %2").arg(child.exitCode).arg(child.output);
    if (!child.output.startsWith(prefix) || !child.output.contains(QLatin1String("too large"), Qt::CaseInsensitive))
        return QStringLiteral("message: ") + child.output;
    if (readAll(path) != previous)
        return QStringLiteral("the previous file changed");
    const QStringList left = QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden);
    if (left != QStringList{QFileInfo(path).fileName()})
        return QStringLiteral("files left: ") + left.join(QLatin1Char(' '));
    QString error;
    if (!exportFile(mode, path, &error))
        return QStringLiteral("without the limit: ") + error;
    if (QFileInfo(path).size() <= limitBytes)
        return QStringLiteral("the file fits under the limit");
    return QString();
}

} // namespace export_test

// main() of an exporter test: the child of the failed-write check, or the test itself.
#define EXPORT_FILE_TEST_MAIN(TestClass, limitedExport)                                                       \
    int main(int argc, char **argv)                                                                            \
    {                                                                                                          \
        if (export_test::isLimitedWriteChild(argc, argv))                                                      \
            return export_test::limitedWriteChild(argc, argv, limitedExport);                                  \
        gpu::prepareApplication();                                                                             \
        QApplication app(argc, argv);                                                                          \
        TestClass test;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                             \
        return QTest::qExec(&test, argc, argv);                                                                \
    }
