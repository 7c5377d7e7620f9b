// The window recorder on a virtual X server of its own: recordings of real widgets and
// windows read back with ffprobe and ffmpeg (codec, rate, size, frame count, colours, time
// stamps, duration against the time recorded), ticks that come late or early, the system
// cursor and the tutorial pointer in the frames, window grabs and their dark margins,
// resizing, minimising, a vanishing target, a second start, the diagnostic lines, start
// failures, a frame that cannot be written and a finalisation that fails.
#include <QtTest>

#include "platform/media/CaptureEncoder.h"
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

// The recording's clock moved by hand, so that each tick lands on the slot a test wants.
struct HandClock {
    double ms = 0;
    void attach(WindowCaptureRecorder &recorder)
    {
        recorder.clockMs = [this] { return ms; };
    }
    // To the next slot, or further for ticks that were missed.
    void advance(int frames = 1) { ms += frames * 1000.0 / 30.0; }
    // A recording on this clock whose frames the test takes one by one.
    bool start(WindowCaptureRecorder &recorder, QWidget *target, const QString &path, bool onlyTarget = true,
               const QSize &outputSize = QSize())
    {
        attach(recorder);
        QString error;
        const bool started = recorder.start(target, path, &error, onlyTarget, outputSize);
        if (!started)
            qWarning().noquote() << error;
        recorder.timer.stop();
        return started;
    }
};

// A panel of noise that changes with every frame, so that the encoder has real work.
class NoisePanel : public QWidget {
public:
    explicit NoisePanel(const QSize &size)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(QPoint(100, 100), size));
    }
    int frame = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage noise(size(), QImage::Format_RGB32);
        quint32 state = 2654435761u * quint32(frame + 1);
        for (int y = 0; y < noise.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                row[x] = 0xff000000u | (state >> 8);
            }
        }
        QPainter(this).drawImage(0, 0, noise);
    }
};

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
        HandClock clock;
        clock.attach(recorder);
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
            clock.advance();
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

    // Ticks on the recording's clock: one that comes late leaves its slots to the picture
    // before, one that comes early finds its slot taken and grabs nothing, and the times
    // stay on the 30 fps grid.
    void lateAndEarlyTicks()
    {
        const QList<QColor> colours{QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 220),
                                    QColor(250, 200, 20), QColor(240, 240, 240)};
        // The slot each tick's clock points at; frame 0 is the start's.
        const QList<int> slots{1, 4, 4, 5};
        ColourPanel panel(colours.first(), QSize(64, 48));
        QVERIFY(showAndSettle(panel));
        const QString path = dir.filePath(QStringLiteral("late.mp4"));
        WindowCaptureRecorder recorder;
        HandClock clock;
        QVERIFY(clock.start(recorder, &panel, path));
        QString error;
        for (int i = 0; i < slots.size(); ++i) {
            panel.setColour(colours.at(i + 1));
            settle();
            clock.ms = slots.at(i) * 1000.0 / 30.0;
            recorder.captureTick();
        }
        QCOMPARE(recorder.frameIndex, qint64(6));
        // Stopped half a second in: the video lasts that long, its last picture held.
        clock.ms = 500;
        QVERIFY(recorder.stop());

        QList<QColor> expected{colours.at(0), colours.at(1), colours.at(1), colours.at(1), colours.at(2)};
        while (expected.size() < 15)
            expected << colours.at(4);
        const videoprobe::VideoStream stream = videoprobe::probeVideo(path);
        QCOMPARE(stream.frames, int(expected.size()));
        QCOMPARE(stream.averageRate, QStringLiteral("30/1"));
        const QList<std::int64_t> times = videoprobe::frameTimes100ns(path);
        QCOMPARE(times.size(), expected.size());
        for (const auto &[frame, time] : {std::pair{0, 0}, {1, 333'333}, {3, 1'000'000}, {10, 3'333'333}, {14, 4'666'666}})
            QCOMPARE(qint64(times.at(frame)), qint64(time));
        for (int i = 0; i < expected.size(); ++i) {
            const QColor seen = videoprobe::decodeFrame(path, i, stream.size).pixelColor(32, 24);
            QVERIFY2(closeColour(seen, expected.at(i)),
                     qPrintable(QStringLiteral("frame %1: %2, wanted %3").arg(i).arg(colourText(seen),
                                                                                  colourText(expected.at(i)))));
        }
    }

    // A picture belongs to the frame interval it was grabbed in, so the video ends within a
    // frame of the stop wherever in an interval the last grab and the stop fall.
    void lastGrabAndStopWithinAFrame_data()
    {
        QTest::addColumn<double>("grabSlots");
        QTest::addColumn<double>("stopSlots");
        QTest::addColumn<int>("frames");
        QTest::newRow("grab late in its interval") << 9.6 << 9.7 << 10;
        QTest::newRow("grab early in its interval") << 9.2 << 9.3 << 10;
        QTest::newRow("stop late after an older grab") << 4.0 << 9.7 << 10;
        QTest::newRow("stop early after an older grab") << 4.0 << 9.3 << 9;
    }
    void lastGrabAndStopWithinAFrame()
    {
        QFETCH(double, grabSlots);
        QFETCH(double, stopSlots);
        QFETCH(int, frames);
        ColourPanel panel(QColor(30, 200, 40), QSize(64, 48));
        QVERIFY(showAndSettle(panel));
        const QString path = dir.filePath(QStringLiteral("stop.mp4"));
        WindowCaptureRecorder recorder;
        HandClock clock;
        QVERIFY(clock.start(recorder, &panel, path));
        QString error;
        clock.ms = grabSlots * 1000.0 / 30.0;
        recorder.captureTick();
        clock.ms = stopSlots * 1000.0 / 30.0;
        QVERIFY(recorder.stop(&error));
        QCOMPARE(videoprobe::probeVideo(path).frames, frames);
        QVERIFY(std::abs(frames - stopSlots) <= 1.0);
    }

    // Real time: however often the ticks come, the video lasts as long as the recording
    // (within one frame) at 30 frames per second.
    void durationIsTheRecordedTime_data()
    {
        QTest::addColumn<int>("tickMs");
        QTest::newRow("every tick") << 0;
        QTest::newRow("every other tick missed") << 2 * 33;
        QTest::newRow("one tick in five") << 5 * 33;
    }
    void durationIsTheRecordedTime()
    {
        QFETCH(int, tickMs);
        NoisePanel panel(QSize(320, 240));
        QVERIFY(showAndSettle(panel));
        const QString path = dir.filePath(QStringLiteral("duration.mp4"));
        WindowCaptureRecorder recorder;
        QString error;
        QTimer slowTicks;
        slowTicks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&slowTicks, &QTimer::timeout, &recorder, [&] {
            ++panel.frame;
            panel.repaint();
            recorder.captureTick();
        });
        QElapsedTimer recorded;
        recorded.start();
        QVERIFY2(recorder.start(&panel, path, &error, true, QSize()), qPrintable(error));
        // The recorder's clock started somewhere in start() and its time at the stop lies
        // between the two readings around stop().
        const double started = recorded.nsecsElapsed() / 1e9;
        if (tickMs > 0) {
            recorder.timer.stop();
            slowTicks.start(tickMs);
        }
        QTest::qWait(1500);
        const double beforeStop = recorded.nsecsElapsed() / 1e9;
        QVERIFY(recorder.stop(&error));
        const double afterStop = recorded.nsecsElapsed() / 1e9;

        const videoprobe::VideoStream stream = videoprobe::probeVideo(path);
        QCOMPARE(stream.frameRate, QStringLiteral("30/1"));
        QCOMPARE(stream.averageRate, QStringLiteral("30/1"));
        const double duration = stream.frames / 30.0;
        QVERIFY2(duration >= beforeStop - started - 1.0 / 30.0 && duration <= afterStop + 1.0 / 30.0,
                 qPrintable(QStringLiteral("%1 frames (%2 s) for %3 to %4 s recorded")
                                .arg(stream.frames)
                                .arg(duration)
                                .arg(beforeStop - started)
                                .arg(afterStop)));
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
        HandClock clock;
        recorder.setCursorOverride(panel.mapToGlobal(QPoint(60, 40)), true);
        QVERIFY(clock.start(recorder, &panel, path));
        QString error;
        clock.advance();
        recorder.captureTick();
        recorder.clearCursorOverride();
        clock.advance();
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
        HandClock clock;
        QVERIFY(clock.start(recorder, &window, path, false, outputSize));
        QString error;
        window.resize(100, 100);
        QTRY_COMPARE(window.size(), QSize(100, 100));
        settle();
        clock.advance();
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
        HandClock clock;
        const QString path = dir.filePath(QStringLiteral("paused.mp4"));
        QVERIFY(clock.start(recorder, &window, path, false));
        QString error;
        window.setWindowState(Qt::WindowMinimized);
        for (int i = 0; i < 2; ++i) {
            clock.advance();
            recorder.captureTick();
        }
        QCOMPARE(recorder.frameIndex, qint64(1));
        QVERIFY(recorder.isRecording());
        window.setWindowState(Qt::WindowNoState);
        window.show();
        settle();
        clock.advance();
        recorder.captureTick();
        // The minimised time holds the last picture.
        QCOMPARE(recorder.frameIndex, qint64(4));
        QVERIFY(recorder.stop());
        QCOMPARE(videoprobe::probeVideo(path).frames, 4);
    }

    void vanishedTargetEndsWithAFinishedFile()
    {
        auto panel = std::make_unique<ColourPanel>(QColor(90, 60, 160), QSize(120, 80));
        QVERIFY(showAndSettle(*panel));
        const QString path = dir.filePath(QStringLiteral("closed.mp4"));
        WindowCaptureRecorder recorder;
        HandClock clock;
        clock.attach(recorder);
        QStringList ends;
        recorder.endedByItself = [&](const QString &file, const QString &reason) { ends << file << reason; };
        QString error;
        QVERIFY2(recorder.start(panel.get(), path, &error, true, QSize()), qPrintable(error));
        recorder.timer.stop();
        clock.advance();
        recorder.captureTick();
        panel.reset();
        clock.advance();
        {
            CapturedWarnings warnings;
            recorder.captureTick();
            QCOMPARE(CapturedWarnings::lines(), QStringList{"Capture stopped: Capture target was closed."});
        }
        QVERIFY(!recorder.isRecording());
        QVERIFY(recorder.outputPath().isEmpty());
        // Told after the file is finished, so that the message can name a file that plays.
        QCOMPARE(ends, (QStringList{path, "Capture target was closed."}));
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
        HandClock clock;
        clock.attach(recorder);
        QString error;
        QVERIFY2(recorder.start(&panel, first, &error, true, QSize()), qPrintable(error));
        recorder.timer.stop();
        clock.advance();
        recorder.captureTick();
        // Missing folders are made.
        clock.ms = 0;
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
            HandClock clock;
            clock.attach(recorder);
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
        QVERIFY(!recorder.encoder);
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
        HandClock clock;
        QVERIFY(clock.start(recorder, &panel, path));
        QString error;
        clock.advance();
        recorder.captureTick();
        recorder.encoder->waitUntilIdle();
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
        QVERIFY(!recorder.encoder);
        QVERIFY(!videoprobe::probeVideo(path).valid);
        // Stopping again is harmless and reports nothing.
        QVERIFY(recorder.stop(&error));
    }

    // A frame that cannot go into the file, on the encoding thread: the next tick ends the
    // recording with the step's message and tells the owner once.
    void frameThatCannotBeWrittenEndsTheRecording()
    {
        NoisePanel panel(QSize(320, 240));
        QVERIFY(showAndSettle(panel));
        const QString path = dir.filePath(QStringLiteral("cut-short.mp4"));
        WindowCaptureRecorder recorder;
        HandClock clock;
        clock.attach(recorder);
        QStringList ends;
        recorder.endedByItself = [&](const QString &file, const QString &reason) { ends << file << reason; };
        QString error;
        QVERIFY2(recorder.start(&panel, path, &error, true, QSize()), qPrintable(error));
        recorder.timer.stop();
        QStringList lines;
        {
            FileSizeLimit limit(QFileInfo(path).size() + 4096);
            QVERIFY(limit.active());
            CapturedWarnings warnings;
            for (int i = 0; i < 300 && recorder.isRecording(); ++i) {
                ++panel.frame;
                panel.repaint();
                clock.advance();
                recorder.captureTick();
                if (recorder.encoder)
                    recorder.encoder->waitUntilIdle();
            }
            lines = CapturedWarnings::lines();
        }
        QVERIFY(!recorder.isRecording());
        const QString reason = QStringLiteral("Capture frame write failed: File too large");
        QVERIFY2(lines.value(0) == QStringLiteral("Capture stopped: ") + reason, qPrintable(lines.join('\n')));
        QCOMPARE(ends, (QStringList{path, reason}));
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(TestCaptureRecorder)
#include "tst_capturerecorder.moc"
