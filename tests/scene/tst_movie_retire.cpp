// Retiring a movie use whose decoder thread cannot stop yet returns at once: the thread is
// joined on the retire thread. The decoder is held inside its first timing-log line, whose
// file is a named pipe that nobody reads until the use has been retired.
#include <QtTest>

#include "scene/live/MovieTextureState.h"
#include "tests/platform/movie_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString pipePath()
{
    return folder().filePath(QStringLiteral("timing.pipe"));
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

class TestMovieRetire : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
        std::signal(SIGPIPE, SIG_IGN);
        mkfifo(QFile::encodeName(pipePath()).constData(), 0600);
        qputenv("TARVOLENTGUIDE_MOVIE_TIMING_LOG", QFile::encodeName(pipePath()));
    }

private Q_SLOTS:
    void blockedDecoderIsJoinedOnTheRetireThread();
};

void TestMovieRetire::blockedDecoderIsJoinedOnTheRetireThread()
{
    QVERIFY(QFileInfo(pipePath()).exists());
    const QString movie =
        movie_test::makeMovie(QDir(folder().path()), QStringLiteral("movie.mp4"), QSize(64, 48), 10);
    QVERIFY(!movie.isEmpty());
    const int before = threadCount();

    auto state = std::make_unique<D3D11SceneWidget::MovieTextureState>();
    state->moviePath = movie;
    state->objectIndex = 0;
    QVERIFY(state->startDecoder());
    // Its first read waits in the log's open until the pipe has a reader.
    QTest::qWait(300);
    QCOMPARE(threadCount(), before + 1);

    D3D11SceneWidget::retireMovieTexture(std::move(state));
    // Back at once, with the decoder still held: the caller did not join it.
    QCOMPARE(threadCount(), before + 2);

    // Kept open to the end, so that the log's last flush at exit has a reader.
    const int reader = ::open(QFile::encodeName(pipePath()).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    char buffer[4096];
    QElapsedTimer timer;
    timer.start();
    while (threadCount() != before + 1 && timer.elapsed() < 20000) {
        while (::read(reader, buffer, sizeof buffer) > 0) {
        }
        QTest::qWait(10);
    }
    // The decoder is gone; the retire thread stays for later retirements.
    QCOMPARE(threadCount(), before + 1);
}

QTEST_GUILESS_MAIN(TestMovieRetire)
#include "tst_movie_retire.moc"
