// The movie timing log: which values of its variable turn it on and where it writes (the
// usual ways of saying no turn it off rather than naming a file to truncate), and complete
// seven-column lines from threads that write at once.
#include <QtTest>

#include "scene/live/MovieTimingLog.h"
#include "tests/scene/movie_timing_lines.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <thread>

namespace {

constexpr const char *kVariable = "TARVOLENTGUIDE_MOVIE_TIMING_LOG";

// The static lives inside the function, so it is built on first use; returning a reference lets
// initMain store the path that the tests read later.
QString &logPath()
{
    static QString path;
    return path;
}


} // namespace

// One log serves the whole run: initMain names it in the environment, initTestCase writes the
// first event and so fixes the decision to log, and the thread test reads the same file back. Qt
// Test runs the slots in the order they are declared, which puts that first event ahead of the
// rows that change the variable. Those rows test only how a value becomes a path, and they put the
// variable back afterwards.
class TestMovieTimingLog : public QObject {
    Q_OBJECT
public:
    // Qt Test's main macro calls this before it creates the application object, so the variable is
    // set ahead of any test code.
    static void initMain()
    {
        // Static, so the folder outlasts this function and is removed with the log at process
        // exit.
        static QTemporaryDir folder;
        logPath() = folder.filePath(QStringLiteral("timing.log"));
        qputenv(kVariable, QFile::encodeName(logPath()));
    }

private Q_SLOTS:
    void initTestCase();
    void pathFromTheVariable_data();
    void pathFromTheVariable();
    void completeLinesFromTwoThreads();
    void cleanupTestCase();
};

void TestMovieTimingLog::initTestCase()
{
    // The first event decides, once, that this process logs.
    writeMovieTimingEvent("test_start", 0, 0, 0, QString());
    QVERIFY(QFile::exists(logPath()));
}

void TestMovieTimingLog::pathFromTheVariable_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("path");
    const QString temporary = QDir::temp().filePath(QStringLiteral("TarvolentGuide_movie_timing.log"));
    QTest::newRow("empty") << QByteArray("") << QString();
    for (const char *off : {"0", "false", "FALSE", "No", "no", "off", "OFF", "Off"})
        QTest::newRow(off) << QByteArray(off) << QString();
    for (const char *on : {"1", "true", "TRUE", "True"})
        QTest::newRow(on) << QByteArray(on) << temporary;
    // "yes" is not among the words for on, so unlike "1" or "true" it comes back unchanged as a
    // path.
    QTest::newRow("yes is a file name") << QByteArray("yes") << QStringLiteral("yes");
    QTest::newRow("a path") << QByteArray("logs/movie.log") << QStringLiteral("logs/movie.log");
    QTest::newRow("surrounding text") << QByteArray("off.log") << QStringLiteral("off.log");
}

void TestMovieTimingLog::pathFromTheVariable()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, path);
    qputenv(kVariable, value);
    QCOMPARE(movieTimingLogPath(), path);
    qunsetenv(kVariable);
    QCOMPARE(movieTimingLogPath(), QString());
    // The variable names the real log again before the next row or test runs.
    qputenv(kVariable, QFile::encodeName(logPath()));
}

void TestMovieTimingLog::completeLinesFromTwoThreads()
{
    constexpr int kEvents = 600;
    // Each event carries i in three columns: i = 7 gives sample -7, value 7 and "detail 7". A line
    // mixed from two events would disagree with itself. The bases keep the serials apart, 0 to 599
    // and 100000 to 100599.
    const auto writer = [](int base) {
        for (int i = 0; i < kEvents; ++i)
            writeMovieTimingEvent("test_thread", quint64(base + i), -qint64(i), i, QStringLiteral("detail %1").arg(i));
    };
    std::thread first(writer, 0), second(writer, 100000);
    first.join();
    second.join();

    // Read only after both joins, when no writer can still be in the middle of a line.
    const QStringList lines = movie_test::timingLogLines(logPath());
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), QStringLiteral("time_us\tevent\tthread\tserial\tsample_100ns\tvalue\tdetail"));
    QHash<QString, int> perThread;
    for (const QString &line : lines.mid(1)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 7);
        bool ok = false;
        fields[0].toLongLong(&ok);
        QVERIFY(ok);
        fields[2].toULongLong(&ok);
        QVERIFY(ok);
        // The "test_start" line from initTestCase is in the same file; its columns are checked
        // too, but it must not count towards a thread's 600.
        if (fields[1] != QLatin1String("test_thread"))
            continue;
        const int i = fields[5].toInt();
        QCOMPARE(fields[4], QString::number(-i));
        QCOMPARE(fields[6], QStringLiteral("detail %1").arg(i));
        ++perThread[fields[2]];
    }
    QCOMPARE(perThread.size(), 2);
    for (int count : perThread)
        QCOMPARE(count, kEvents);
}

// A failing comparison leaves pathFromTheVariable before its last line, so the variable is set
// once more here.
void TestMovieTimingLog::cleanupTestCase()
{
    qputenv(kVariable, QFile::encodeName(logPath()));
}

QTEST_GUILESS_MAIN(TestMovieTimingLog)
#include "tst_movie_timing_log.moc"
