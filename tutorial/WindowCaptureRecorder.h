#pragma once
// Records what the user sees into an H.264 MP4 file at 30 frames per second: one widget
// (normally a viewport), copied from its rectangle of the screen with the system cursor,
// or the whole top-level window grabbed through the window system. While a position of
// the tutorial pointer is set, every frame shows its arrow instead of the system cursor.
// Everything runs on the GUI thread.
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace media {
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
    bool writeFrame(const QImage &image, QString *error);
    QImage fitFrameToOutput(const QImage &image) const;
    void captureTick();

    QTimer timer;
    QPointer<QWidget> target;
    QString path;
    bool targetOnly = false;
    std::unique_ptr<media::CaptureVideoWriter> writer;
    QSize frameSize;
    std::int64_t frameIndex = 0;
    bool recording = false;
    bool explicitOutputSize = false;
    bool cursorOverride = false;
    bool cursorPressed = false;
    QPoint cursorGlobalPos;
};

// FFmpeg's description of an error code, or "FFmpeg error 0x%1" (eight hexadecimal digits)
// when it has none.
QString mediaErrorMessage(int code);
// error (when not null) becomes "text: description"; always false.
bool setMediaError(QString *error, const QString &text, int code);
