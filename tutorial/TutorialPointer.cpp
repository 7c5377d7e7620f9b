#include "tutorial/TutorialPointer.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kArcFraction = 0.055;
constexpr double kMinArcPx = 4.0;
constexpr double kMaxArcPx = 22.0;
constexpr double kJumpDistancePx = 2.0;
constexpr int kReleaseEventPassMs = 50;

} // namespace

TutorialPointer::TutorialPointer(QWidget *hostWidget) : host(hostWidget), clock(std::make_unique<QElapsedTimer>())
{
    timer.setInterval(kTickMs);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { tick(); });
}

TutorialPointer::~TutorialPointer()
{
    timer.stop();
}

void TutorialPointer::setEnabled(bool on)
{
    enabled = on;
    if (on)
        return;
    timer.stop();
    visible = false;
    pressed = false;
    if (hidden)
        hidden();
}

void TutorialPointer::setCallbacks(PositionChanged onPositionChanged, Hidden onHidden)
{
    positionChanged = std::move(onPositionChanged);
    hidden = std::move(onHidden);
}

QPoint TutorialPointer::clampToHost(const QPoint &point) const
{
    if (!host)
        return point;
    const QRect bounds = host->rect();
    const QRect area = bounds.adjusted(kClampLeadingMargin, kClampLeadingMargin, -kClampTrailingMargin,
                                       -kClampTrailingMargin);
    if (!area.isValid())
        return bounds.center();
    return QPoint(std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom()));
}

QPoint TutorialPointer::hostPointOfCentre(QWidget *widget) const
{
    const QPoint centre = widget->rect().center();
    if (widget->window() == host.data())
        return widget->mapTo(host, centre);
    return host->mapFromGlobal(widget->mapToGlobal(centre));
}

QPoint TutorialPointer::widgetPoint(QWidget *widget) const
{
    if (!host)
        return QPoint();
    if (!widget)
        return clampToHost(host->rect().center());
    return clampToHost(hostPointOfCentre(widget));
}

void TutorialPointer::setPosition(const QPoint &point, bool pressedState)
{
    if (!enabled)
        return;
    position = clampToHost(point);
    pressed = pressedState;
    visible = true;
    if (positionChanged)
        positionChanged(position, pressed);
}

void TutorialPointer::beginAnimation(const QPoint &from, const QPoint &to, int duration, bool pressedState)
{
    start = clampToHost(from);
    end = clampToHost(to);
    durationMs = std::max(1, duration);
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    const double distance = std::hypot(dx, dy);
    if (distance > 1.0) {
        const double amplitude = std::clamp(distance * kArcFraction, kMinArcPx, kMaxArcPx);
        // The parity picks the side, so consecutive moves do not all bend the same way.
        const double side = ((end.y() + start.x()) % 2 != 0) ? -1.0 : 1.0;
        arcOffsetX = -dy / distance * amplitude * side;
        arcOffsetY = dx / distance * amplitude * side;
    } else {
        arcOffsetX = 0.0;
        arcOffsetY = 0.0;
    }
    setPosition(start, pressedState);
    clock->restart();
    timer.start();
}

QPoint TutorialPointer::animationPoint(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    const double eased = t * t * (3.0 - 2.0 * t);
    const double bulge = std::sin(M_PI * t);
    const double x = start.x() + (end.x() - start.x()) * eased + bulge * arcOffsetX;
    const double y = start.y() + (end.y() - start.y()) * eased + bulge * arcOffsetY;
    return QPoint(int(std::lround(x)), int(std::lround(y)));
}

void TutorialPointer::tick()
{
    if (!visible || durationMs < 1 || !clock)
        return;
    setPosition(animationPoint(double(clock->elapsed()) / durationMs), pressed);
}

void TutorialPointer::startMove(const QPoint &from, const QPoint &to, int duration, bool pressedState)
{
    if (enabled)
        beginAnimation(from, to, duration, pressedState);
}

void TutorialPointer::moveTo(const QPoint &target, int duration, const QPoint &fallbackFrom, const Wait &wait)
{
    if (!enabled)
        return;
    const QPoint from = visible ? position : clampToHost(fallbackFrom);
    const QPoint to = clampToHost(target);
    if (std::hypot(double(to.x() - from.x()), double(to.y() - from.y())) < kJumpDistancePx) {
        setPosition(to, false);
        return;
    }
    const int waitMs = std::max(1, duration);
    beginAnimation(from, to, waitMs, false);
    if (wait) {
        wait(waitMs);
    } else {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < waitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, kTickMs);
            const qint64 remaining = waitMs - waited.elapsed();
            if (remaining > 0)
                QThread::msleep(std::min<qint64>(remaining, kTickMs));
        }
    }
    // The wait ran the event loop: the pointer may have been switched off meanwhile.
    if (enabled) {
        timer.stop();
        arcOffsetX = 0.0;
        arcOffsetY = 0.0;
        setPosition(to, false);
    }
}

bool TutorialPointer::clickWidget(QWidget *target, int moveMs, int holdMs, const QPoint &fallbackFrom,
                                  const Wait &wait)
{
    if (!target || !target->isVisible() || !target->isEnabled() || !host)
        return false;
    const QPoint point = clampToHost(hostPointOfCentre(target));
    if (point.isNull())
        return false;
    moveTo(point, moveMs, fallbackFrom, wait);
    setPosition(point, true);
    if (wait)
        wait(holdMs < 1 ? 0 : holdMs);
    setPosition(point, false);
    QCoreApplication::processEvents(QEventLoop::AllEvents, kReleaseEventPassMs);
    return true;
}

void TutorialPointer::stopAt(const QPoint &point, bool pressedState)
{
    if (!enabled)
        return;
    timer.stop();
    arcOffsetX = 0.0;
    arcOffsetY = 0.0;
    setPosition(point, pressedState);
}

void TutorialPointer::hide()
{
    timer.stop();
    visible = false;
    pressed = false;
    if (hidden)
        hidden();
}
