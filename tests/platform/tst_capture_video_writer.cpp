// The FFmpeg video writer on its own: frames of known colours from padded BGRA rows written to
// a real MP4 and read back with ffprobe and ffmpeg (codec, rate, size, count, time stamps,
// colours), steps called out of order, a file name that looks like another FFmpeg protocol,
// and a file that cannot grow while it is finished; and the writer on its encoding thread:
// slots without a picture, a queue that is full, and finishing. Without FFmpeg's libraries,
// hidden from a child of this test in a mount namespace of its own, writer and reader fail
// with a clear error.
#include <QtTest>

#include "platform/media/CaptureEncoder.h"
#include "platform/media/CaptureVideoWriter.h"
#include "platform/media/MovieReader.h"
#include "tests/platform/movie_fixtures.h"

#include "tests/project/file_size_limit.h"
#include "tests/tutorial/video_probe.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

#include <vector>

extern "C" {
#include <libavutil/error.h>
}

using videoprobe::closeColour;
using videoprobe::colourText;

namespace {

// One picture in BGRA bytes, rows padded beyond width x 4.
struct BgraPicture {
    BgraPicture(const QSize &size, const QColor &colour, int padding) : stride(size.width() * 4 + padding)
    {
        bytes.assign(std::size_t(stride) * size.height(), 0xEE);
        for (int y = 0; y < size.height(); ++y) {
            unsigned char *row = bytes.data() + std::size_t(y) * stride;
            for (int x = 0; x < size.width(); ++x) {
                row[x * 4 + 0] = uchar(colour.blue());
                row[x * 4 + 1] = uchar(colour.green());
                row[x * 4 + 2] = uchar(colour.red());
                row[x * 4 + 3] = 255;
            }
        }
    }
    std::vector<unsigned char> bytes;
    int stride;
};

// Every step up to the header; the first failing code, or 0.
int openWriter(media::CaptureVideoWriter &writer, const QString &path, const QSize &size)
{
    for (const auto &step : std::initializer_list<std::function<int()>>{
             [&] { return writer.createFile(path); },
             [&] { return writer.createVideoEncoder({size, 8'000'000, 30}); },
             [&] { return writer.addVideoStream(); },
             [&] { return writer.createInputFrame(); },
             [&] { return writer.setBgraInput(); },
             [&] { return writer.beginWriting(); },
         }) {
        if (const int result = step(); result < 0)
            return result;
    }
    return 0;
}

constexpr const char *kWithoutFfmpeg = "TG_TEST_WITHOUT_FFMPEG";

int writePicture(media::CaptureVideoWriter &writer, const BgraPicture &picture, qint64 index)
{
    const int prepared = writer.prepareFrameBuffer();
    return prepared < 0 ? prepared : writer.writeFrame(picture.bytes.data(), picture.stride, index);
}

} // namespace

class TestCaptureVideoWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(dir.isValid()); }

    void framesOfKnownColoursReadBack()
    {
        const QSize size(96, 64);
        const QList<QColor> colours{QColor(230, 20, 20), QColor(20, 210, 40), QColor(30, 40, 230),
                                    QColor(250, 250, 250), QColor(16, 16, 16), QColor(120, 60, 200)};
        const QString path = dir.filePath(QStringLiteral("colours.mp4"));
        media::CaptureVideoWriter writer;
        QCOMPARE(openWriter(writer, path, size), 0);
        QVERIFY(writer.isWriting());
        QCOMPARE(writer.frameSize(), size);
        for (int i = 0; i < colours.size(); ++i)
            QCOMPARE(writePicture(writer, BgraPicture(size, colours.at(i), 12), i), 0);
        QCOMPARE(writer.finalize(), 0);
        QVERIFY(!writer.isWriting());

        const videoprobe::VideoStream stream = videoprobe::probeVideo(path);
        QVERIFY(stream.valid);
        QCOMPARE(stream.codec, QStringLiteral("h264"));
        QCOMPARE(stream.frameRate, QStringLiteral("30/1"));
        QCOMPARE(stream.size, size);
        QCOMPARE(stream.pixelFormat, QStringLiteral("yuv420p"));
        QCOMPARE(stream.frames, int(colours.size()));
        const QList<std::int64_t> times = videoprobe::frameTimes100ns(path);
        QCOMPARE(times, (QList<std::int64_t>{0, 333'333, 666'666, 1'000'000, 1'333'333, 1'666'666}));
        for (int i = 0; i < colours.size(); ++i) {
            const QImage frame = videoprobe::decodeFrame(path, i, size);
            QVERIFY(!frame.isNull());
            for (const QPoint &probe : {QPoint(0, 0), QPoint(48, 32), QPoint(95, 63)}) {
                const QColor seen = frame.pixelColor(probe);
                QVERIFY2(closeColour(seen, colours.at(i)),
                         qPrintable(QStringLiteral("frame %1: %2, wanted %3")
                                        .arg(i)
                                        .arg(colourText(seen), colourText(colours.at(i)))));
            }
        }
    }

    void stepsOutOfOrderAreRefused()
    {
        const QString path = dir.filePath(QStringLiteral("order.mp4"));
        const BgraPicture picture(QSize(16, 16), Qt::red, 0);
        media::CaptureVideoWriter writer;
        // Nothing open: no encoder, no frames; finishing nothing is no failure.
        QCOMPARE(writer.createVideoEncoder({QSize(16, 16), 8'000'000, 30}), AVERROR(EINVAL));
        QCOMPARE(writer.writeFrame(picture.bytes.data(), picture.stride, 0), AVERROR(EINVAL));
        QCOMPARE(writer.finalize(), 0);

        QCOMPARE(writer.createFile(path), 0);
        for (const QSize &bad : {QSize(15, 16), QSize(16, 15), QSize(0, 16), QSize(16, 1)})
            QCOMPARE(writer.createVideoEncoder({bad, 8'000'000, 30}), AVERROR(EINVAL));
        QCOMPARE(writer.createVideoEncoder({QSize(16, 16), 0, 30}), AVERROR(EINVAL));
        QCOMPARE(writer.addVideoStream(), AVERROR(EINVAL));
        QCOMPARE(writer.createVideoEncoder({QSize(16, 16), 8'000'000, 30}), 0);
        QCOMPARE(writer.setBgraInput(), AVERROR(EINVAL));
        QCOMPARE(writer.beginWriting(), AVERROR(EINVAL));
        QCOMPARE(writer.prepareFrameBuffer(), AVERROR(EINVAL));
        // A header never written leaves no video to finish.
        QCOMPARE(writer.finalize(), AVERROR(EINVAL));
        QVERIFY(!writer.isWriting());
        QVERIFY(!writer.frameSize().isValid());

        // Rows shorter than the picture are refused.
        QCOMPARE(openWriter(writer, path, QSize(16, 16)), 0);
        QCOMPARE(writer.writeFrame(picture.bytes.data(), 16 * 4 - 4, 0), AVERROR(EINVAL));
        QCOMPARE(writer.writeFrame(nullptr, picture.stride, 0), AVERROR(EINVAL));
        QCOMPARE(writePicture(writer, picture, 0), 0);
        QCOMPARE(writer.finalize(), 0);
        QCOMPARE(videoprobe::probeVideo(path).frames, 1);
    }

    void createFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        QTest::newRow("empty path") << "" << int(AVERROR(EINVAL));
        QTest::newRow("folder is a file") << "plain/clip.mp4" << int(AVERROR(ENOTDIR));
        QTest::newRow("unknown extension") << "clip.unknownext" << int(AVERROR(EINVAL));
    }

    void createFailures()
    {
        QFETCH(QString, file);
        QFETCH(int, code);
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        media::CaptureVideoWriter writer;
        QCOMPARE(writer.createFile(file.isEmpty() ? QString() : dir.filePath(file)), code);
        QVERIFY(!media::errorDescription(code).isEmpty());
        QCOMPARE(writer.finalize(), 0);
    }

    // Names that FFmpeg would read as another protocol ("pipe:1" is standard output) are
    // written as local files of that name.
    void protocolLikeNamesStayLocalFiles()
    {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
        media::CaptureVideoWriter writer;
        QCOMPARE(openWriter(writer, QStringLiteral("pipe:1.mp4"), QSize(32, 32)), 0);
        QCOMPARE(writePicture(writer, BgraPicture(QSize(32, 32), Qt::blue, 0), 0), 0);
        QCOMPARE(writer.finalize(), 0);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("pipe:1.mp4"))).size() > 0);
        QCOMPARE(videoprobe::probeVideo(dir.filePath(QStringLiteral("pipe:1.mp4"))).frames, 1);
    }

    void finishingAFileThatCannotGrowFails()
    {
        const QString path = dir.filePath(QStringLiteral("limited.mp4"));
        media::CaptureVideoWriter writer;
        QCOMPARE(openWriter(writer, path, QSize(64, 48)), 0);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(writePicture(writer, BgraPicture(QSize(64, 48), QColor(10 + 60 * i, 90, 90), 0), i), 0);
        int result = 0;
        {
            FileSizeLimit limit(QFileInfo(path).size());
            QVERIFY(limit.active());
            result = writer.finalize();
        }
        QCOMPARE(result, AVERROR(EFBIG));
        QCOMPARE(media::errorDescription(result), QStringLiteral("File too large"));
        QVERIFY(!writer.isWriting());
        QVERIFY(!videoprobe::probeVideo(path).valid);
    }

    // Pictures at slots with gaps: each gap repeats the picture before it, finish fills up to
    // the slot it is given, and the times stay on the frame grid.
    void encoderThreadFillsSlotsWithoutAPicture()
    {
        const QSize size(64, 48);
        const QString path = dir.filePath(QStringLiteral("slots.mp4"));
        auto writer = std::make_unique<media::CaptureVideoWriter>();
        QCOMPARE(openWriter(*writer, path, size), 0);
        media::CaptureEncoder encoder(std::move(writer));
        const QList<QPair<int, QColor>> pictures{
            {0, QColor(230, 20, 20)}, {1, QColor(20, 210, 40)}, {4, QColor(30, 40, 230)}};
        QImage picture(size, QImage::Format_RGB32);
        for (const auto &[slot, colour] : pictures) {
            picture.fill(colour);
            QVERIFY(encoder.submit(picture, slot));
        }
        // Slots go forward only.
        QVERIFY(!encoder.submit(picture, 4));
        QVERIFY(!encoder.submit(picture, 2));
        encoder.waitUntilIdle();
        QCOMPARE(encoder.framesWritten(), qint64(5));
        QCOMPARE(encoder.failure(), 0);
        QCOMPARE(encoder.finish(7), 0);
        QCOMPARE(encoder.framesWritten(), qint64(7));
        QVERIFY(!encoder.submit(picture, 8));
        QCOMPARE(encoder.finish(9), 0);

        const QList<int> colourOfFrame{0, 1, 1, 1, 2, 2, 2};
        QCOMPARE(videoprobe::probeVideo(path).frames, int(colourOfFrame.size()));
        QCOMPARE(videoprobe::frameTimes100ns(path),
                 (QList<std::int64_t>{0, 333'333, 666'666, 1'000'000, 1'333'333, 1'666'666, 2'000'000}));
        for (int i = 0; i < colourOfFrame.size(); ++i) {
            const QColor wanted = pictures.at(colourOfFrame.at(i)).second;
            const QColor seen = videoprobe::decodeFrame(path, i, size).pixelColor(32, 24);
            QVERIFY2(closeColour(seen, wanted),
                     qPrintable(QStringLiteral("frame %1: %2, wanted %3").arg(i).arg(colourText(seen), colourText(wanted))));
        }
    }

    // Pictures that come faster than they are encoded find the queue full and are dropped;
    // the file still has a frame for every slot up to the last picture taken.
    void fullQueueDropsPictures()
    {
        const QSize size(640, 480);
        const QString path = dir.filePath(QStringLiteral("busy.mp4"));
        auto writer = std::make_unique<media::CaptureVideoWriter>();
        QCOMPARE(openWriter(*writer, path, size), 0);
        media::CaptureEncoder encoder(std::move(writer), 1);
        QImage picture(size, QImage::Format_RGB32);
        int taken = 0;
        std::int64_t lastTaken = -1;
        for (int slot = 0; slot < 40; ++slot) {
            picture.fill(QColor::fromHsv(slot * 9, 200, 200));
            if (encoder.submit(picture, slot)) {
                ++taken;
                lastTaken = slot;
            }
        }
        QVERIFY2(taken < 40, "a 640 x 480 picture takes longer to encode than a submission");
        QCOMPARE(encoder.finish(0), 0);
        QCOMPARE(videoprobe::probeVideo(path).frames, int(lastTaken + 1));
    }

    void withoutFfmpegStepsFailClearly()
    {
        if (qEnvironmentVariableIsSet(kWithoutFfmpeg)) {
            // The child: FFmpeg's demuxer library reads as an empty file.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Movies and recordings are unavailable: FFmpeg "
                                                                   "could not be loaded \\(.*libavformat")));
            media::CaptureVideoWriter writer;
            QCOMPARE(writer.createFile(dir.filePath(QStringLiteral("never.mp4"))), AVERROR(ELIBACC));
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("never.mp4"))));
            QCOMPARE(writer.finalize(), 0);
            QCOMPARE(media::errorDescription(AVERROR(ELIBACC)), QStringLiteral("FFmpeg's libraries could not be loaded"));
            QCOMPARE(media::errorDescription(AVERROR(EINVAL)), QString::fromLocal8Bit(std::strerror(EINVAL)));
            media::MovieReader reader;
            const media::MovieOpenResult opened = reader.open(QCoreApplication::applicationFilePath(), nullptr);
            QCOMPARE(opened.failedStep, media::MovieOpenStep::ReaderCreation);
            QCOMPARE(opened.error, AVERROR(ELIBACC));
            QVERIFY(!reader.isOpen());
            media::MovieDecodeDevice device;
            QCOMPARE(device.create(), AVERROR(ELIBACC));
            QVERIFY(!device.isValid());
            return;
        }
        media::CaptureVideoWriter loads;
        const QString library = movie_test::mappedFfmpegLibrary();
        QVERIFY(!library.isEmpty());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kWithoutFfmpeg), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind /dev/null \"$0\" || exit 77; exec \"$1\" withoutFfmpegStepsFailClearly"),
                     library, QCoreApplication::applicationFilePath()});
        if (!child.waitForStarted())
            QSKIP("unshare is not available");
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (child.exitCode() == 77 || output.contains(QStringLiteral("unshare failed")))
            QSKIP("this machine gives no mount namespace");
        QVERIFY2(child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : TestCaptureVideoWriter::withoutFfmpegStepsFailClearly()")),
                 qPrintable(output));
    }

private:
    QTemporaryDir dir;
};

QTEST_GUILESS_MAIN(TestCaptureVideoWriter)
#include "tst_capture_video_writer.moc"
