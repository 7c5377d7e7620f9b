#pragma once
// Records what the user sees into an H.264 MP4 file at 30 frames per second: one widget
// (normally a viewport), copied from its rectangle of the screen with the system cursor,
// or the whole top-level window grabbed through the window system. While a position of
// the tutorial pointer is set, every frame shows its arrow instead of the system cursor.
// The grabs run on the GUI thread and the encoding on a thread of its own. Every frame is
// stamped with the time it was grabbed, on the recording's own clock: a tick that comes
// late or not at all repeats the picture before it, so the video lasts as long as the
// recording did and plays at the speed things happened.
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace media {
class CaptureEncoder;
class CaptureVideoWriter;
}

class WindowCaptureRecorder : public QObject {
public:
    explicit WindowCaptureRecorder(QObject *parent = nullptr);
    ~WindowCaptureRecorder() override;

    // Finalises a running recording first. The first frame fixes the video's size unless
    // outputSize is valid. error (may be null) gets the reason of a failure.
    bool start(QWidget *target, const QString &path, QString *error, bool targetOnly, const QSize &outputSize);
    // Ends the recording and finalises the file; harmless when idle. False, with the reason
    // in error (may be null), when the file could not be finished.
    bool stop(QString *error = nullptr);
    bool isRecording() const { return recording; }
    QString outputPath() const { return path; }
    void setCursorOverride(const QPoint &globalPos, bool pressed);
    void clearCursorOverride();

    // The steps of a recording; the timer drives captureTick.
    QImage grabTargetImage();
    void drawCursorOverlay(QImage &image) const;
    bool createWriter(const QSize &size, QString *error);
    // Hands the frame to the encoder for the slot (the next one when negative); a frame
    // that finds the encoder busy is dropped and its slot repeats the one before.
    bool writeFrame(const QImage &image, QString *error, std::int64_t slot = -1);
    QImage fitFrameToOutput(const QImage &image) const;
    void captureTick();

    // Milliseconds on the recording's clock, which starts with the first grab; frame n of
    // the video shows the first grab taken from n / 30 s to (n + 1) / 30 s on it.
    double elapsedMs() const;
    std::int64_t currentSlot() const;
    void scheduleNextTick();
    // The encoding thread's failure as the error text of its step; false while it has none.
    bool encoderFailure(QString *error);

    QTimer timer;
    QPointer<QWidget> target;
    QString path;
    bool targetOnly = false;
    std::unique_ptr<media::CaptureVideoWriter> writer;  // until the encoder takes it over
    std::unique_ptr<media::CaptureEncoder> encoder;
    QSize frameSize;
    std::int64_t frameIndex = 0;  // slots in the file once the encoder has caught up
    std::int64_t droppedFrames = 0;  // grabs the busy encoder could not take
    QElapsedTimer clock;
    // Replaces the clock where a test sets the time by hand.
    std::function<double()> clockMs;
    // A recording that ended by itself (its target closed, a frame that failed): the file
    // and the reason, after the file was finished.
    std::function<void(const QString &path, const QString &reason)> endedByItself;
    bool failureReported = false;
    bool recording = false;
    bool explicitOutputSize = false;
    bool cursorOverride = false;
    bool cursorPressed = false;
    QPoint cursorGlobalPos;
};

// error (when not null) becomes "text: description"; always false.
bool setMediaError(QString *error, const QString &text, int code);
