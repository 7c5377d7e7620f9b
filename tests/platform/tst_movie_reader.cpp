// The movie reader against ffmpeg's own reading of fixtures it made: durations, display sizes
// (odd ones and the 1080 lines of a 1088-line H.264 frame), decoded pictures, where seeks
// land, the end of the stream and the rewind; and inputs it must refuse without reaching
// anything else: missing files, folders, text, truncated movies, and playlists that name a
// loopback web server or a neighbouring file. FFmpeg itself is loaded with the first movie.
#include <QtTest>

#include "platform/media/MovieReader.h"
#include "tests/platform/movie_fixtures.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <vector>

namespace {

struct ReadFrame {
    qint64 time = 0;
    media::MoviePicture picture;
};

// Up to `count` pictures; stops at the end of the stream or on an error.
std::vector<ReadFrame> readFrames(media::MovieReader &reader, int count, bool *ended = nullptr, int *error = nullptr)
{
    std::vector<ReadFrame> frames;
    if (ended)
        *ended = false;
    while (int(frames.size()) < count) {
        unsigned flags = 0;
        std::int64_t time = 0;
        media::MovieSample sample;
        const int result = reader.read(&flags, &time, &sample);
        if (result < 0) {
            if (error)
                *error = result;
            break;
        }
        if (flags & media::MovieReadFlag::EndOfStream) {
            if (ended)
                *ended = true;
            break;
        }
        if (!sample)
            continue;
        ReadFrame frame;
        frame.time = time;
        if (!reader.copyToBgr0(sample, &frame.picture).ok())
            break;
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace

class TestMovieReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void librariesComeWithTheFirstMovie();
    void durationsAndSizes_data();
    void durationsAndSizes();
    void picturesMatchFfmpeg_data();
    void picturesMatchFfmpeg();
    void seeksLandWhereFfmpegDoes_data();
    void seeksLandWhereFfmpegDoes();
    void endOfStreamAndRewind();
    void refusedInputs_data();
    void refusedInputs();
    void truncatedStreamEndsCleanly();

private:
    QTemporaryDir folder;
    QString small, odd, hd;
};

void TestMovieReader::initTestCase()
{
    QVERIFY(folder.isValid());
    const QDir dir(folder.path());
    small = movie_test::makeMovie(dir, QStringLiteral("small.mp4"), QSize(320, 240), 50);
    odd = movie_test::makeMovie(dir, QStringLiteral("odd.mp4"), QSize(321, 241), 25);
    hd = movie_test::makeMovie(dir, QStringLiteral("hd.mp4"), QSize(1920, 1080), 25);
    QVERIFY(!small.isEmpty() && !odd.isEmpty() && !hd.isEmpty());
}

void TestMovieReader::librariesComeWithTheFirstMovie()
{
    // The program starts without FFmpeg; a reader that opens nothing, or only a missing file,
    // does not load it either.
    QVERIFY(movie_test::mappedFfmpegLibrary().isEmpty());
    {
        media::MovieReader unused;
        QCOMPARE(unused.open(folder.filePath(QStringLiteral("missing.mp4")), nullptr).failedStep,
                 media::MovieOpenStep::FileNotAvailable);
        media::MovieSample sample;
        unsigned flags = 0;
        std::int64_t time = 0;
        QVERIFY(unused.read(&flags, &time, &sample) < 0);
    }
    QVERIFY(movie_test::mappedFfmpegLibrary().isEmpty());
    media::MovieReader reader;
    QVERIFY(reader.open(small, nullptr).ok());
    QVERIFY(!movie_test::mappedFfmpegLibrary().isEmpty());
    QCOMPARE(int(readFrames(reader, 2).size()), 2);
}

void TestMovieReader::durationsAndSizes_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QSize>("size");
    QTest::newRow("320 x 240") << QStringLiteral("small") << QSize(320, 240);
    QTest::newRow("odd 321 x 241") << QStringLiteral("odd") << QSize(321, 241);
    QTest::newRow("1920 x 1080 of 1088 coded lines") << QStringLiteral("hd") << QSize(1920, 1080);
}

void TestMovieReader::durationsAndSizes()
{
    QFETCH(QString, which);
    QFETCH(QSize, size);
    const QString path = which == QLatin1String("small") ? small : which == QLatin1String("odd") ? odd : hd;
    media::MovieReader reader;
    QVERIFY(reader.open(path, nullptr).ok());
    const double probed = movie_test::probeDuration(path);
    QVERIFY(probed > 0.0);
    QVERIFY2(std::abs(double(reader.duration()) / 1e7 - probed) < 2e-6,
             qPrintable(QStringLiteral("%1 vs ffprobe %2").arg(double(reader.duration()) / 1e7).arg(probed)));
    QCOMPARE(reader.outputSize(), size);
    QCOMPARE(reader.stride(), size.width() * 4);
    const std::vector<ReadFrame> frames = readFrames(reader, 1);
    QCOMPARE(int(frames.size()), 1);
    QCOMPARE(frames[0].picture.size, size);
    QCOMPARE(frames[0].picture.pixels.size(), qsizetype(size.width()) * size.height() * 4);
}

void TestMovieReader::picturesMatchFfmpeg_data()
{
    durationsAndSizes_data();
}

void TestMovieReader::picturesMatchFfmpeg()
{
    QFETCH(QString, which);
    QFETCH(QSize, size);
    const QString path = which == QLatin1String("small") ? small : which == QLatin1String("odd") ? odd : hd;
    constexpr int kFrames = 12;
    const QByteArray expected = movie_test::ffmpegFrames(path, -1.0, kFrames);
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 4;
    QCOMPARE(expected.size(), frameBytes * kFrames);
    media::MovieReader reader;
    QVERIFY(reader.open(path, nullptr).ok());
    const std::vector<ReadFrame> frames = readFrames(reader, kFrames);
    QCOMPARE(int(frames.size()), kFrames);
    for (int i = 0; i < kFrames; ++i) {
        QCOMPARE(frames[size_t(i)].time, qint64(i) * 400000);
        const double difference = movie_test::meanColourDifference(
            frames[size_t(i)].picture.pixels.constData(), expected.constData() + frameBytes * i, frameBytes);
        QVERIFY2(difference < 1.5, qPrintable(QStringLiteral("frame %1 differs by %2").arg(i).arg(difference)));
    }
}

void TestMovieReader::seeksLandWhereFfmpegDoes_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("landing");
    // Key frames every 0.4 s; frames every 0.04 s.
    QTest::newRow("between frames, after a key frame") << 0.53 << qint64(5600000);
    QTest::newRow("on a frame") << 1.0 << qint64(10000000);
    QTest::newRow("on a key frame") << 1.2 << qint64(12000000);
    QTest::newRow("last frame") << 1.96 << qint64(19600000);
}

void TestMovieReader::seeksLandWhereFfmpegDoes()
{
    QFETCH(double, seconds);
    QFETCH(qint64, landing);
    const QByteArray expected = movie_test::ffmpegFrames(small, seconds, 1);
    const qsizetype frameBytes = 320 * 240 * 4;
    QCOMPARE(expected.size(), frameBytes);
    media::MovieReader reader;
    QVERIFY(reader.open(small, nullptr).ok());
    readFrames(reader, 3);
    QCOMPARE(reader.seek(qint64(seconds * 1e7 + 0.5)), 0);
    const std::vector<ReadFrame> frames = readFrames(reader, 1);
    QCOMPARE(int(frames.size()), 1);
    QCOMPARE(frames[0].time, landing);
    const double difference =
        movie_test::meanColourDifference(frames[0].picture.pixels.constData(), expected.constData(), frameBytes);
    QVERIFY2(difference < 1.5, qPrintable(QStringLiteral("differs by %1").arg(difference)));
}

void TestMovieReader::endOfStreamAndRewind()
{
    media::MovieReader reader;
    QVERIFY(reader.open(small, nullptr).ok());
    bool ended = false;
    const std::vector<ReadFrame> frames = readFrames(reader, 1000, &ended);
    QVERIFY(ended);
    QCOMPARE(int(frames.size()), 50);
    QCOMPARE(frames.back().time, qint64(19600000));
    for (size_t i = 1; i < frames.size(); ++i)
        QVERIFY(frames[i].time > frames[i - 1].time);

    QCOMPARE(reader.seek(0), 0);
    const std::vector<ReadFrame> again = readFrames(reader, 1);
    QCOMPARE(int(again.size()), 1);
    QCOMPARE(again[0].time, qint64(0));
    QCOMPARE(again[0].picture.pixels, frames.front().picture.pixels);
}

void TestMovieReader::refusedInputs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("step");
    const int notAvailable = int(media::MovieOpenStep::FileNotAvailable);
    const int anyOther = -1;
    QTest::newRow("missing file") << QStringLiteral("missing") << notAvailable;
    QTest::newRow("folder") << QStringLiteral("folder") << notAvailable;
    QTest::newRow("text named .mp4") << QStringLiteral("text") << anyOther;
    QTest::newRow("truncated, index at the end") << QStringLiteral("truncated") << anyOther;
    QTest::newRow("HLS playlist naming a loopback web server") << QStringLiteral("hls") << anyOther;
    QTest::newRow("concat list naming a neighbouring movie") << QStringLiteral("concat") << anyOther;
}

void TestMovieReader::refusedInputs()
{
    QFETCH(QString, kind);
    QFETCH(int, step);
    const QDir dir(folder.path());
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    QString path;
    const auto write = [&](const QString &name, const QByteArray &content) {
        path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    if (kind == QLatin1String("missing")) {
        path = dir.filePath(QStringLiteral("missing.mp4"));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(dir.mkpath(QStringLiteral("folder.mp4")));
        path = dir.filePath(QStringLiteral("folder.mp4"));
    } else if (kind == QLatin1String("text")) {
        write(QStringLiteral("notes.mp4"), QByteArray("These are notes, not a movie.\n").repeated(40));
    } else if (kind == QLatin1String("truncated")) {
        QFile whole(small);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        write(QStringLiteral("truncated.mp4"), bytes.left(bytes.size() / 2));
    } else if (kind == QLatin1String("hls")) {
        write(QStringLiteral("stream.m3u8"),
              QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
                             "#EXTINF:2.0,\nhttp://127.0.0.1:%1/segment0.ts\n#EXT-X-ENDLIST\n")
                  .arg(peer.serverPort())
                  .toUtf8());
    } else {
        QVERIFY(QFile::copy(small, dir.filePath(QStringLiteral("neighbour.mp4"))));
        write(QStringLiteral("list.ffconcat"), QByteArray("ffconcat version 1.0\nfile 'neighbour.mp4'\n"));
    }

    media::MovieReader reader;
    const media::MovieOpenResult opened = reader.open(path, nullptr);
    if (step >= 0)
        QCOMPARE(int(opened.failedStep), step);
    QVERIFY(!opened.ok());
    QVERIFY(!reader.isOpen());
    // Nothing was decoded, and nothing reached the web server.
    QVERIFY(readFrames(reader, 1).empty());
    QVERIFY(!peer.waitForNewConnection(300));
}

void TestMovieReader::truncatedStreamEndsCleanly()
{
    // With the index in front the movie opens, and its pictures end where the bytes do.
    const QString fastStart = movie_test::makeMovie(QDir(folder.path()), QStringLiteral("faststart.mp4"),
                                                    QSize(320, 240), 50, 25,
                                                    {QStringLiteral("-movflags"), QStringLiteral("+faststart")});
    QVERIFY(!fastStart.isEmpty());
    QFile whole(fastStart);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString path = QDir(folder.path()).filePath(QStringLiteral("cut.mp4"));
    QFile cut(path);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() * 6 / 10));
    cut.close();

    media::MovieReader reader;
    QVERIFY(reader.open(path, nullptr).ok());
    bool ended = false;
    int error = 0;
    const std::vector<ReadFrame> frames = readFrames(reader, 1000, &ended, &error);
    QVERIFY(ended || error < 0);
    QVERIFY(frames.size() >= 10);
    QVERIFY(frames.size() < 50);
}

QTEST_GUILESS_MAIN(TestMovieReader)
#include "tst_movie_reader.moc"
