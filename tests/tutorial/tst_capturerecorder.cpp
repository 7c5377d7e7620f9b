// The window recorder on a virtual X server of its own: recordings of real widgets and
// windows read back with ffprobe and ffmpeg (codec, rate, size, frame count, colours, time
// stamps), the system cursor and the tutorial pointer in the frames, window grabs and their
// dark margins, resizing, minimising, a vanishing target, a second start, the diagnostic
// lines, start failures and a finalisation that fails.
#include <QtTest>

#include "platform/media/SystemCursor.h"
#include "tutorial/CaptureFrame.h"
#include "tutorial/WindowCaptureRecorder.h"

#include "tests/project/file_size_limit.h"
#include "private_display.h"
#include "video_probe.h"

#include <QCursor>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

extern "C" {
#include <libavutil/error.h>
}

using videoprobe::closeColour;
using videoprobe::colourText;

namespace {

// A top-level widget painted in one colour, with an optional dark strip at its right edge.
class ColourPanel : public QWidget {
public:
    explicit ColourPanel(const QColor &colour, const QSize &size, const QPoint &position = QPoint(100, 100))
        : colour(colour)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(position, size));
    }
    void setColour(const QColor &c)
    {
        colour = c;
        repaint();
    }
    QColor colour;
    int darkRightStrip = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), colour);
        if (darkRightStrip > 0)
            painter.fillRect(QRect(width() - darkRightStrip, 0, darkRightStrip, height()), Qt::black);
    }
};

bool showAndSettle(QWidget &widget)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    QTest::qWait(80);
    return true;
}

// Waits until the screen shows what was painted.
void settle()
{
    QCoreApplication::processEvents();
    QTest::qWait(40);
}

struct CapturedWarnings {
    CapturedWarnings() { previous = qInstallMessageHandler(&CapturedWarnings::handle); }
    ~CapturedWarnings() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            lines() << message;
    }
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    QtMessageHandler previous = nullptr;
};

int countMatching(const QImage &image, const QRect &area, const std::function<bool(const QColor &)> &test)
{
    int count = 0;
    const QRect bounded = area & image.rect();
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

bool nearWhite(const QColor &c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

} // namespace

class TestCaptureRecorder : public QObject {
    Q_OBJECT

public:
    static void initMain() { testdisplay::startPrivateDisplay("1600x1000x24"); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(dir.isValid());
        // The system cursor rests away from every widget unless a test moves it.
        QCursor::setPos(1500, 900);
        CapturedWarnings::lines().clear();
    }

    void knownColoursAtAnOddSize()
    {
        const QList<QColor> colours{QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 220),
                                    QColor(240, 240, 240), QColor(128, 128, 128), QColor(250, 200, 20),
                                    QColor(20, 20, 20)};
        ColourPanel panel(colours.first(), QSize(161, 97));
        QVERIFY(showAndSettle(panel));
        const QString path = dir.filePath(QStringLiteral("colours.mp4"));
        WindowCaptureRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&panel, path, &error, true, QSize()), qPrintable(error));
        QVERIFY(recorder.isRecording());
        QCOMPARE(recorder.outputPath(), path);
        QCOMPARE(recorder.frameSize, QSize(160, 96));
        QCOMPARE(recorder.timer.interval(), 33);
        QCOMPARE(recorder.timer.timerType(), Qt::PreciseTimer);
        QVERIFY(recorder.timer.isActive());
        // Frames are taken one by one here, not by the timer.
        recorder.timer.stop();
        for (int i = 1; i < colours.size(); ++i) {
            panel.setColour(colours.at(i));
            settle();
            recorder.captureTick();
            QCOMPARE(recorder.frameIndex, qint64(i + 1));
        }
        QVERIFY(recorder.stop(&error));
        QVERIFY(!recorder.isRecording());
        QVERIFY(recorder.outputPath().isEmpty());

        const videoprobe::VideoStream stream = videoprobe::probeVideo(path);
        QVERIFY(stream.valid);
        QCOMPARE(stream.codec, QStringLiteral("h264"));
        QCOMPARE(stream.frameRate, QStringLiteral("30/1"));
        QCOMPARE(stream.averageRate, QStringLiteral("30/1"));
        QCOMPARE(stream.size, QSize(160, 96));
        QCOMPARE(stream.pixelFormat, QStringLiteral("yuv420p"));
        QCOMPARE(stream.frames, int(colours.size()));
        for (int i = 0; i < colours.size(); ++i) {
            const QImage frame = videoprobe::decodeFrame(path, i, stream.size);
            QVERIFY(!frame.isNull());
            for (const QPoint &probe : {QPoint(80, 48), QPoint(10, 10), QPoint(150, 88)}) {
                const QColor seen = frame.pixelColor(probe);
                QVERIFY2(closeColour(seen, colours.at(i)),
                         qPrintable(QStringLiteral("frame %1 at %2,%3: %4, wanted %5")
                                        .arg(i).arg(probe.x()).arg(probe.y())
                                        .arg(colourText(seen), colourText(colours.at(i)))));
            }
        }
    }

    void sampleTimesComeFromTheFrameCounter_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<qint64>("time100ns");
        QTest::newRow("frame 0") << 0 << qint64(0);
        QTest::newRow("frame 1") << 1 << qint64(333'333);
        QTest::newRow("frame 2") << 2 << qint64(666'666);
        QTest::newRow("frame 3") << 3 << qint64(1'000'000);
        QTest::newRow("frame 10") << 10 << qint64(3'333'333);
        QTest::newRow("frame 30") << 30 << qint64(10'000'000);
    }

    void sampleTimesComeFromTheFrameCounter()
    {
        QFETCH(int, frame);
        QFETCH(qint64, time100ns);
        if (timedRecording.isEmpty()) {
            // One recording for all rows; the ticks come late on purpose, and the times
            // still follow the frame counter.
            ColourPanel panel(QColor(200, 120, 40), QSize(64, 48));
            QVERIFY(showAndSettle(panel));
            timedRecording = dir.filePath(QStringLiteral("times.mp4"));
            WindowCaptureRecorder recorder;
            QString error;
            QVERIFY2(recorder.start(&panel, timedRecording, &error, true, QSize()), qPrintable(error));
            recorder.timer.stop();
            for (int i = 1; i <= 30; ++i) {
                if (i % 10 == 0)
                    QTest::qWait(70);
                recorder.captureTick();
            }
            QVERIFY(recorder.stop(&error));
        }
        const QList<std::int64_t> times = videoprobe::frameTimes100ns(timedRecording);
        QCOMPARE(times.size(), 31);
        QCOMPARE(qint64(times.at(frame)), time100ns);
    }

    void timerRecordsAboutThirtyFramesPerSecond()
    {
        ColourPanel panel(QColor(30, 90, 200), QSize(120, 90));
        QVERIFY(showAndSettle(panel));
        const QString path = dir.filePath(QStringLiteral("timed.mp4"));
        WindowCaptureRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&panel, path, &error, true, QSize()), qPrintable(error));
        QTest::qWait(400);
        const qint64 written = recorder.frameIndex;
        QVERIFY2(written >= 3, qPrintable(QString::number(written)));
        QVERIFY(recorder.stop());
        QCOMPARE(qint64(videoprobe::probeVideo(path).frames), written);
    }

    void systemCursorInWidgetGrabs()
    {
        const QColor colour(30, 110, 60);
        ColourPanel panel(colour, QSize(240, 160));
        QVERIFY(showAndSettle(panel));
        WindowCaptureRecorder recorder;
        recorder.targetOnly = true;
        recorder.target = &panel;
        auto foreign = [colour](const QColor &c) { return !closeColour(c, colour, 3); };

        QCursor::setPos(panel.mapToGlobal(QPoint(120, 80)));
        settle();
        const media::SystemCursor cursor = media::currentSystemCursor();
        QVERIFY2(cursor.showing, "XFixes gives the cursor of the X server");
        QCOMPARE(cursor.position, panel.mapToGlobal(QPoint(120, 80)));
        QImage image = recorder.grabTargetImage();
        QCOMPARE(image.size(), QSize(240, 160));
        // The cursor's pixels lie where its image goes, hot spot on the pointer.
        const QRect shape(QPoint(120, 80) - cursor.hotSpot, cursor.image.size());
        QVERIFY(countMatching(image, shape, foreign) > 10);
        QCOMPARE(countMatching(image, image.rect(), foreign), countMatching(image, shape, foreign));

        // Never while the tutorial pointer is set.
        recorder.setCursorOverride(panel.mapToGlobal(QPoint(20, 20)), false);
        image = recorder.grabTargetImage();
        QCOMPARE(countMatching(image, image.rect(), foreign), 0);
        recorder.clearCursorOverride();
        QVERIFY(!recorder.cursorOverride);
        QCOMPARE(recorder.cursorGlobalPos, QPoint());

        // Not when the pointer is outside the widget's rectangle.
        QCursor::setPos(panel.mapToGlobal(QPoint(240, 80)));
        settle();
        image = recorder.grabTargetImage();
        QCOMPARE(countMatching(image, image.rect(), foreign), 0);
    }

    void pointerArrowFromTheSecondFrameOn()
    {
        const QColor colour(20, 40, 120);
        ColourPanel panel(colour, QSize(200, 150));
        QVERIFY(showAndSettle(panel));
        const QString path = dir.filePath(QStringLiteral("pointer.mp4"));
        WindowCaptureRecorder recorder;
        recorder.setCursorOverride(panel.mapToGlobal(QPoint(60, 40)), true);
        QString error;
        QVERIFY2(recorder.start(&panel, path, &error, true, QSize()), qPrintable(error));
        recorder.timer.stop();
        recorder.captureTick();
        recorder.clearCursorOverride();
        recorder.captureTick();
        QVERIFY(recorder.stop());
        // The override outlives the recording; clearing is the pointer owner's job.
        recorder.setCursorOverride(QPoint(5, 5), false);
        recorder.stop();
        QVERIFY(recorder.cursorOverride);

        const QRect arrowArea(60, 40, 16, 22);  // the arrow at scale 0.45
        const QList<int> whiteCounts{countMatching(videoprobe::decodeFrame(path, 0, {200, 150}), arrowArea, nearWhite),
                                     countMatching(videoprobe::decodeFrame(path, 1, {200, 150}), arrowArea, nearWhite),
                                     countMatching(videoprobe::decodeFrame(path, 2, {200, 150}), arrowArea, nearWhite)};
        QCOMPARE(whiteCounts.at(0), 0);
        QVERIFY2(whiteCounts.at(1) > 25, qPrintable(QString::number(whiteCounts.at(1))));
        QCOMPARE(whiteCounts.at(2), 0);
    }

    void windowGrabCropsDarkMargins()
    {
        ColourPanel window(QColor(200, 180, 40), QSize(300, 200));
        window.darkRightStrip = 41;
        QVERIFY(showAndSettle(window));
        const QString path = dir.filePath(QStringLiteral("window.mp4"));
        WindowCaptureRecorder recorder;
        QString error;
        auto *child = new QWidget(&window);
        child->setGeometry(10, 10, 50, 50);
        child->show();
        // Window mode records the child's whole window.
        QVERIFY2(recorder.start(child, path, &error, false, QSize()), qPrintable(error));
        QCOMPARE(recorder.target.data(), &window);
        QCOMPARE(recorder.frameSize, QSize(258, 200));
        QVERIFY(recorder.stop());
        QCOMPARE(videoprobe::probeVideo(path).size, QSize(258, 200));

        // A window that is dark everywhere records as a black 2 x 2 picture fitted to the
        // frame.
        window.colour = Qt::black;
        window.repaint();
        settle();
        recorder.targetOnly = false;
        recorder.target = &window;
        QCOMPARE(recorder.grabTargetImage().size(), QSize(2, 2));
        recorder.target = nullptr;
    }

    void laterFramesFitTheFirstFramesSize_data()
    {
        QTest::addColumn<QSize>("outputSize");
        QTest::addColumn<QColor>("side");
        QTest::newRow("aspect kept, centred on black") << QSize() << QColor(Qt::black);
        QTest::newRow("explicit size stretches") << QSize(200, 100) << QColor(210, 40, 40);
    }

    void laterFramesFitTheFirstFramesSize()
    {
        QFETCH(QSize, outputSize);
        QFETCH(QColor, side);
        const QColor red(210, 40, 40);
        ColourPanel window(red, QSize(200, 100));
        QVERIFY(showAndSettle(window));
        const QString path = dir.filePath(QStringLiteral("resized.mp4"));
        WindowCaptureRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&window, path, &error, false, outputSize), qPrintable(error));
        recorder.timer.stop();
        window.resize(100, 100);
        QTRY_COMPARE(window.size(), QSize(100, 100));
        settle();
        recorder.captureTick();
        QVERIFY(recorder.stop());
        QCOMPARE(videoprobe::probeVideo(path).size, QSize(200, 100));
        const QImage later = videoprobe::decodeFrame(path, 1, {200, 100});
        QVERIFY(!later.isNull());
        QVERIFY2(closeColour(later.pixelColor(100, 50), red), qPrintable(colourText(later.pixelColor(100, 50))));
        for (const QPoint &p : {QPoint(20, 50), QPoint(180, 50)})
            QVERIFY2(closeColour(later.pixelColor(p), side), qPrintable(colourText(later.pixelColor(p))));
    }

    void minimisedWindowPausesTheRecording()
    {
        ColourPanel window(QColor(90, 160, 90), QSize(160, 120));
        QVERIFY(showAndSettle(window));
        WindowCaptureRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&window, dir.filePath(QStringLiteral("paused.mp4")), &error, false, QSize()),
                 qPrintable(error));
        recorder.timer.stop();
        window.setWindowState(Qt::WindowMinimized);
        recorder.captureTick();
        recorder.captureTick();
        QCOMPARE(recorder.frameIndex, qint64(1));
        QVERIFY(recorder.isRecording());
        window.setWindowState(Qt::WindowNoState);
        window.show();
        settle();
        recorder.captureTick();
        QCOMPARE(recorder.frameIndex, qint64(2));
        QVERIFY(recorder.stop());
    }

    void vanishedTargetEndsWithAFinishedFile()
    {
        auto panel = std::make_unique<ColourPanel>(QColor(90, 60, 160), QSize(120, 80));
        QVERIFY(showAndSettle(*panel));
        const QString path = dir.filePath(QStringLiteral("closed.mp4"));
        WindowCaptureRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(panel.get(), path, &error, true, QSize()), qPrintable(error));
        recorder.timer.stop();
        recorder.captureTick();
        panel.reset();
        recorder.captureTick();
        QVERIFY(!recorder.isRecording());
        QVERIFY(recorder.outputPath().isEmpty());
        const videoprobe::VideoStream stream = videoprobe::probeVideo(path);
        QVERIFY(stream.valid);
        QCOMPARE(stream.frames, 2);
    }

    void secondStartFinishesTheFirstFile()
    {
        ColourPanel panel(QColor(160, 60, 90), QSize(120, 80));
        QVERIFY(showAndSettle(panel));
        const QString first = dir.filePath(QStringLiteral("first.mp4"));
        const QString second = dir.filePath(QStringLiteral("nested/deeper/second.mp4"));
        WindowCaptureRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&panel, first, &error, true, QSize()), qPrintable(error));
        recorder.timer.stop();
        recorder.captureTick();
        // Missing folders are made.
        QVERIFY2(recorder.start(&panel, second, &error, true, QSize()), qPrintable(error));
        QCOMPARE(recorder.outputPath(), second);
        QCOMPARE(recorder.frameIndex, qint64(1));
        QCOMPARE(videoprobe::probeVideo(first).frames, 2);
        QVERIFY(recorder.stop());
        QCOMPARE(videoprobe::probeVideo(second).frames, 1);
    }

    void destroyingTheRecorderFinishesTheFile()
    {
        ColourPanel panel(QColor(60, 160, 160), QSize(80, 60));
        QVERIFY(showAndSettle(panel));
        const QString path = dir.filePath(QStringLiteral("destroyed.mp4"));
        {
            WindowCaptureRecorder recorder;
            QString error;
            QVERIFY2(recorder.start(&panel, path, &error, true, QSize()), qPrintable(error));
        }
        QCOMPARE(videoprobe::probeVideo(path).frames, 1);
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("targetKind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("no target") << "none" << "a.mp4" << "Capture target is not available.";
        QTest::newRow("empty path") << "shown" << "" << "Capture file path is empty.";
        QTest::newRow("window never shown") << "unshown" << "b.mp4" << "Could not capture the selected target.";
        QTest::newRow("minimised window") << "minimised" << "c.mp4" << "Could not capture the selected target.";
        QTest::newRow("folder is a file") << "shown" << "plain-file/d.mp4"
                                          << "Capture file writer creation failed: Not a directory";
        QTest::newRow("header cannot be written") << "shown" << "full.mp4"
                                                  << "Capture writer start failed: No space left on device";
        QTest::newRow("no container for the extension") << "shown" << "e.unknownext"
                                                         << "Capture file writer creation failed: Invalid argument";
    }

    void startFailures()
    {
        QFETCH(QString, targetKind);
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFile plain(dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // A file system that is full from the first byte.
        if (!QFileInfo::exists(dir.filePath(QStringLiteral("full.mp4"))))
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), dir.filePath(QStringLiteral("full.mp4"))));
        ColourPanel panel(QColor(100, 100, 100), QSize(64, 64));
        if (targetKind == "shown" || targetKind == "minimised")
            QVERIFY(showAndSettle(panel));
        if (targetKind == "minimised")
            panel.setWindowState(Qt::WindowMinimized);
        WindowCaptureRecorder recorder;
        QString error;
        const QString path = file.isEmpty() ? QString() : dir.filePath(file);
        QVERIFY(!recorder.start(targetKind == "none" ? nullptr : &panel, path, &error, false, QSize()));
        QCOMPARE(error, message);
        QVERIFY(!recorder.isRecording());
        QVERIFY(recorder.outputPath().isEmpty());
        QVERIFY(!recorder.timer.isActive());
        QVERIFY(!recorder.writer);
        QVERIFY(recorder.target.isNull());
        // Null error pointers are allowed.
        QVERIFY(!recorder.start(targetKind == "none" ? nullptr : &panel, path, nullptr, false, QSize()));
    }

    void writeFrameWhileIdle()
    {
        WindowCaptureRecorder recorder;
        QString error;
        QImage frame(16, 16, QImage::Format_RGB32);
        frame.fill(Qt::red);
        QVERIFY(!recorder.writeFrame(frame, &error));
        QCOMPARE(error, QStringLiteral("Capture writer is not active."));
        QVERIFY(!recorder.createWriter(QSize(), &error));
        QCOMPARE(error, QStringLiteral("Invalid capture frame size."));
        QVERIFY(recorder.stop(&error));
    }

    void mediaErrorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("system error") << -ENOSPC << "Capture frame write failed: No space left on device";
        QTest::newRow("FFmpeg's own") << int(AVERROR_ENCODER_NOT_FOUND) << "Capture frame write failed: Encoder not found";
        QTest::newRow("no description") << -0x1234567 << "Capture frame write failed: FFmpeg error 0xfedcba99";
        QTest::newRow("small code padded") << 0x2a << "Capture frame write failed: FFmpeg error 0x0000002a";
    }

    void mediaErrorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QString error;
        QVERIFY(!setMediaError(&error, QStringLiteral("Capture frame write failed"), code));
        QCOMPARE(error, text);
        QVERIFY(!setMediaError(nullptr, QStringLiteral("x"), code));
    }

    void diagnosticLines_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("unset") << false << QByteArray();
        QTest::newRow("1") << true << QByteArray("1");
        QTest::newRow("empty") << true << QByteArray("");
        QTest::newRow("0") << true << QByteArray("0");
    }

    void diagnosticLines()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        if (set)
            qputenv("TARVOLENT_CAPTURE_DEBUG", value);
        else
            qunsetenv("TARVOLENT_CAPTURE_DEBUG");
        const auto unset = qScopeGuard([] { qunsetenv("TARVOLENT_CAPTURE_DEBUG"); });
        ColourPanel window(QColor(120, 140, 40), QSize(90, 70));
        QVERIFY(showAndSettle(window));
        WindowCaptureRecorder recorder;
        QStringList lines;
        {
            CapturedWarnings warnings;
            QString error;
            QVERIFY2(recorder.start(&window, dir.filePath(QStringLiteral("debug.mp4")), &error, false, QSize()),
                     qPrintable(error));
            QVERIFY(recorder.stop());
            lines = CapturedWarnings::lines();
        }
        if (!set) {
            QCOMPARE(lines, QStringList());
            return;
        }
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("Window grab window QSize(90, 70) pixmap QSize(90, 70) dpr 1 "
                                                       "image QSize(90, 70)")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("Capture start target QSize(90, 70) firstFrame QSize(90, 70) "
                                                       "requestedOutput QSize(-1, -1) writer QSize(90, 70) fill 0")),
                 qPrintable(lines.at(1)));
    }

    void failedFinalisationIsReported()
    {
        ColourPanel panel(QColor(70, 70, 200), QSize(64, 48));
        QVERIFY(showAndSettle(panel));
        const QString path = dir.filePath(QStringLiteral("limited.mp4"));
        WindowCaptureRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&panel, path, &error, true, QSize()), qPrintable(error));
        recorder.timer.stop();
        recorder.captureTick();
        QStringList lines;
        {
            // The file may not grow any more: the frames and the index that finish it
            // cannot be written.
            FileSizeLimit limit(QFileInfo(path).size());
            CapturedWarnings warnings;
            QVERIFY(!recorder.stop(&error));
            lines = CapturedWarnings::lines();
        }
        QCOMPARE(error, QStringLiteral("Failed to finalize capture video: File too large"));
        QCOMPARE(lines, QStringList{error});
        QVERIFY(!recorder.isRecording());
        QVERIFY(!recorder.writer);
        QVERIFY(!videoprobe::probeVideo(path).valid);
        // Stopping again is harmless and reports nothing.
        QVERIFY(recorder.stop(&error));
    }

private:
    QTemporaryDir dir;
    QString timedRecording;
};

QTEST_MAIN(TestCaptureRecorder)
#include "tst_capturerecorder.moc"
