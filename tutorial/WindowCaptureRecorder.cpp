#include "tutorial/WindowCaptureRecorder.h"

#include "platform/media/CaptureEncoder.h"
#include "platform/media/CaptureVideoWriter.h"
#include "platform/media/SystemCursor.h"
#include "tutorial/CaptureFrame.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

const QString kTargetClosed = QStringLiteral("Capture target was closed.");

bool captureDebugEnabled()
{
    return qEnvironmentVariableIsSet("TARVOLENT_CAPTURE_DEBUG");
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The window behind a widget, when it can be grabbed at all.
QWidget *grabbableWindow(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *window = widget->window();
    if (!window || !window->internalWinId() || window->isMinimized())
        return nullptr;
    return window;
}

void drawSystemCursor(QImage &image, const QRect &screenRect, qreal ratio)
{
    const media::SystemCursor cursor = media::currentSystemCursor();
    if (!cursor.showing)
        return;
    const QPoint position = QPoint(qRound(cursor.position.x() / ratio), qRound(cursor.position.y() / ratio));
    if (!screenRect.contains(position))
        return;
    QPainter painter(&image);
    const QPointF topLeft = QPointF(position - screenRect.topLeft()) * ratio - QPointF(cursor.hotSpot);
    painter.drawImage(topLeft, cursor.image);
}

} // namespace

bool setMediaError(QString *error, const QString &text, int code)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(text, media::errorText(code));
    return false;
}

WindowCaptureRecorder::WindowCaptureRecorder(QObject *parent) : QObject(parent)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kCaptureTickMs);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { captureTick(); });
}

WindowCaptureRecorder::~WindowCaptureRecorder()
{
    stop();
}

bool WindowCaptureRecorder::start(QWidget *widget, const QString &file, QString *error, bool onlyTarget,
                                  const QSize &outputSize)
{
    stop();
    if (!widget) {
        setError(error, QStringLiteral("Capture target is not available."));
        return false;
    }
    const QString folder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
    if (folder.isEmpty()) {
        setError(error, QStringLiteral("Capture file path is empty."));
        return false;
    }
    QDir().mkpath(folder);

    targetOnly = onlyTarget;
    target = onlyTarget ? widget : widget->window();
    path = file;
    frameIndex = 0;
    droppedFrames = 0;
    failureReported = false;
    explicitOutputSize = outputSize.isValid();

    clock.start();
    const QImage first = grabTargetImage();
    if (first.isNull()) {
        setError(error, QStringLiteral("Could not capture the selected target."));
        stop();
        return false;
    }
    QSize size = outputSize.isValid() ? outputSize : first.size();
    if (captureDebugEnabled()) {
        qWarning() << "Capture start"
                   << "target" << (target ? target->size() : QSize()) << "firstFrame" << first.size()
                   << "requestedOutput" << outputSize << "writer" << size << "fill" << int(explicitOutputSize);
    }
    size = evenCaptureSize(size);
    if (createWriter(size, error)) {
        recording = true;
        // The first frame is in the file before start returns, so that a writer that
        // cannot encode fails the start rather than the first tick.
        if (writeFrame(first, error, 0)) {
            encoder->waitUntilIdle();
            if (!encoderFailure(error)) {
                timer.start(kCaptureTickMs);
                scheduleNextTick();
                return true;
            }
        }
    }
    stop();
    return false;
}

bool WindowCaptureRecorder::encoderFailure(QString *error)
{
    media::CaptureEncoder::Step step = media::CaptureEncoder::Step::None;
    const int code = encoder ? encoder->failure(&step) : 0;
    if (code >= 0)
        return false;
    failureReported = true;
    setMediaError(error,
                  step == media::CaptureEncoder::Step::FrameBuffer ? QStringLiteral("Capture frame buffer creation failed")
                                                                   : QStringLiteral("Capture frame write failed"),
                  code);
    return true;
}

bool WindowCaptureRecorder::stop(QString *error)
{
    timer.stop();
    bool finished = true;
    writer.reset();
    if (encoder) {
        // The video lasts until now, whether or not the last ticks brought a picture.
        const std::int64_t end =
            recording ? std::max<std::int64_t>(frameIndex, std::llround(elapsedMs() * kCaptureFramesPerSecond / 1000.0))
                      : frameIndex;
        const int result = encoder->finish(end);
        QString failure;
        if (!failureReported && encoderFailure(&failure))
            qWarning().noquote() << "Capture stopped:" << failure;
        if (result < 0) {
            const QString reason = QStringLiteral("Failed to finalize capture video: %1").arg(media::errorText(result));
            qWarning().noquote() << reason;
            setError(error, reason);
            finished = false;
        }
        encoder.reset();
    }
    target = nullptr;
    path.clear();
    targetOnly = false;
    frameSize = QSize();
    frameIndex = 0;
    recording = false;
    explicitOutputSize = false;
    return finished;
}

double WindowCaptureRecorder::elapsedMs() const
{
    if (clockMs)
        return clockMs();
    return clock.isValid() ? double(clock.nsecsElapsed()) / 1e6 : 0.0;
}

std::int64_t WindowCaptureRecorder::currentSlot() const
{
    // A picture belongs to the frame whose interval it was grabbed in, never to a later one,
    // so the video cannot run on past the stop by more than a frame.
    return std::int64_t(std::floor(elapsedMs() * kCaptureFramesPerSecond / 1000.0 + 1e-6));
}

void WindowCaptureRecorder::scheduleNextTick()
{
    if (!timer.isActive() || clockMs)
        return;
    // Tick just after the next frame's interval begins: a fixed 33 ms drifts towards the
    // end of each interval, where a little lateness skips a frame.
    const double nextMs = double(currentSlot() + 1) * 1000.0 / kCaptureFramesPerSecond;
    const int wait = std::clamp(int(std::ceil(nextMs - elapsedMs())) + 1, 1, 2 * kCaptureTickMs);
    if (timer.interval() != wait)
        timer.setInterval(wait);
}

void WindowCaptureRecorder::setCursorOverride(const QPoint &globalPos, bool pressed)
{
    cursorOverride = true;
    cursorPressed = pressed;
    cursorGlobalPos = globalPos;
}

void WindowCaptureRecorder::clearCursorOverride()
{
    cursorOverride = false;
    cursorPressed = false;
    cursorGlobalPos = QPoint();
}

QImage WindowCaptureRecorder::grabTargetImage()
{
    QWidget *window = grabbableWindow(target);
    if (!window)
        return {};
    if (targetOnly) {
        const QRect screenRect(target->mapToGlobal(QPoint(0, 0)), target->size());
        if (screenRect.isEmpty())
            return {};
        QScreen *screen = target->screen();
        QImage image = grabScreenRectangle(screen, screenRect);
        if (!image.isNull() && !cursorOverride)
            drawSystemCursor(image, screenRect, screen->devicePixelRatio());
        return image;
    }
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QPixmap pixmap = screen->grabWindow(window->winId(), 0, 0, -1, -1);
    if (pixmap.isNull())
        return {};
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    if (captureDebugEnabled()) {
        qWarning() << "Window grab"
                   << "window" << window->size() << "pixmap" << pixmap.size() << "dpr" << pixmap.devicePixelRatio()
                   << "image" << image.size();
    }
    return cropDarkRightBottomMargins(image);
}

void WindowCaptureRecorder::drawCursorOverlay(QImage &image) const
{
    if (!cursorOverride || image.isNull() || !target || target->width() <= 0 || target->height() <= 0)
        return;
    const double sx = double(image.width()) / target->width();
    const double sy = double(image.height()) / target->height();
    const QPoint local = target->mapFromGlobal(cursorGlobalPos);
    const QPointF tip(local.x() * sx, local.y() * sy);
    paintPointerArrow(image, tip, pointerArrowScale(image.size(), target->size()), cursorPressed);
}

bool WindowCaptureRecorder::createWriter(const QSize &size, QString *error)
{
    if (!size.isValid() || size.isEmpty()) {
        setError(error, QStringLiteral("Invalid capture frame size."));
        return false;
    }
    frameSize = size;
    encoder.reset();
    writer = std::make_unique<media::CaptureVideoWriter>();
    int result = writer->createFile(path);
    if (result < 0)
        return setMediaError(error, QStringLiteral("Capture file writer creation failed"), result);
    result = writer->createVideoEncoder({size, captureBitRate(size), kCaptureFramesPerSecond});
    if (result < 0)
        return setMediaError(error, QStringLiteral("Output media type creation failed"), result);
    result = writer->addVideoStream();
    if (result < 0)
        return setMediaError(error, QStringLiteral("Capture stream creation failed"), result);
    result = writer->createInputFrame();
    if (result < 0)
        return setMediaError(error, QStringLiteral("Input media type creation failed"), result);
    result = writer->setBgraInput();
    if (result < 0)
        return setMediaError(error, QStringLiteral("Capture input media type setup failed"), result);
    result = writer->beginWriting();
    if (result < 0)
        return setMediaError(error, QStringLiteral("Capture writer start failed"), result);
    encoder = std::make_unique<media::CaptureEncoder>(std::move(writer));
    return true;
}

bool WindowCaptureRecorder::writeFrame(const QImage &image, QString *error, std::int64_t slot)
{
    if (!encoder || !frameSize.isValid()) {
        setError(error, QStringLiteral("Capture writer is not active."));
        return false;
    }
    if (encoderFailure(error))
        return false;
    QImage frame = fitFrameToOutput(image);
    if (frame.isNull()) {
        setError(error, QStringLiteral("Captured frame is empty."));
        return false;
    }
    if (explicitOutputSize)
        drawCursorOverlay(frame);
    if (slot < 0)
        slot = frameIndex;
    if (slot < frameIndex)
        return true;
    if (encoder->submit(frame, slot))
        frameIndex = slot + 1;
    else
        ++droppedFrames;
    return true;
}

QImage WindowCaptureRecorder::fitFrameToOutput(const QImage &image) const
{
    if (image.isNull() || !frameSize.isValid())
        return {};
    QImage source = image.convertToFormat(QImage::Format_RGB32);
    if (source.size() == frameSize)
        return source;
    QImage canvas(frameSize, QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::black);
    source.setDevicePixelRatio(1.0);
    const QImage scaled = source.scaled(frameSize, explicitOutputSize ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio,
                                        Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawImage(QPoint((frameSize.width() - scaled.width()) / 2, (frameSize.height() - scaled.height()) / 2),
                      scaled);
    return canvas;
}

void WindowCaptureRecorder::captureTick()
{
    if (!recording) {
        stop();
        return;
    }
    if (!target) {
        const QString file = path;
        qWarning().noquote() << "Capture stopped:" << kTargetClosed;
        stop();
        if (endedByItself)
            endedByItself(file, kTargetClosed);
        return;
    }
    // A tick that comes early finds its slot taken; the next one fills it.
    const std::int64_t slot = currentSlot();
    scheduleNextTick();
    if (slot < frameIndex)
        return;
    QImage image = grabTargetImage();
    if (image.isNull())
        return;
    if (!explicitOutputSize)
        drawCursorOverlay(image);
    QString error;
    if (!writeFrame(image, &error, slot)) {
        const QString file = path;
        qWarning().noquote() << "Capture stopped:" << error;
        stop();
        if (endedByItself)
            endedByItself(file, error);
    }
}
