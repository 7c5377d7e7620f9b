#pragma once
// The virtual mouse pointer of scripted tutorials: it glides along a gentle arc to a point
// of its host widget, is pressed, held and released, and reports every position to a
// callback. It never moves the system cursor, sends no input and paints nothing; whoever
// receives the positions (the window recorder) draws it.
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class TutorialPointer {
public:
    using PositionChanged = std::function<void(const QPoint &position, bool pressed)>;
    using Hidden = std::function<void()>;
    // Returns after that many milliseconds, the event loop running meanwhile.
    using Wait = std::function<void(int ms)>;

    // Space kept free inside the host: the arrow is drawn down and to the right of the tip.
    static constexpr int kClampLeadingMargin = 18;
    static constexpr int kClampTrailingMargin = 54;
    static constexpr int kTickMs = 16;

    explicit TutorialPointer(QWidget *host);
    ~TutorialPointer();
    TutorialPointer(const TutorialPointer &) = delete;
    TutorialPointer &operator=(const TutorialPointer &) = delete;

    void setEnabled(bool on);
    void setCallbacks(PositionChanged onPositionChanged, Hidden onHidden);

    QPoint clampToHost(const QPoint &point) const;
    // The widget's centre in host coordinates, clamped.
    QPoint widgetPoint(QWidget *widget) const;

    void setPosition(const QPoint &point, bool pressedState);
    // Returns at once; the pointer then animates on its own timer.
    void startMove(const QPoint &from, const QPoint &to, int durationMs, bool pressedState);
    // Blocks (the event loop running) until the pointer rests exactly on the target.
    void moveTo(const QPoint &target, int durationMs, const QPoint &fallbackFrom, const Wait &wait);
    // Shows a click on the widget's centre; the caller performs the real click.
    bool clickWidget(QWidget *target, int moveMs, int holdMs, const QPoint &fallbackFrom, const Wait &wait);
    void stopAt(const QPoint &point, bool pressedState);
    void hide();

    // Where the running animation puts the pointer at progress t (0..1).
    QPoint animationPoint(double t) const;
    void tick();

    QPointer<QWidget> host;
    bool enabled = false;
    bool visible = false;
    bool pressed = false;
    QPoint position;
    QTimer timer;
    std::unique_ptr<QElapsedTimer> clock;
    QPoint start;
    QPoint end;
    double arcOffsetX = 0.0;
    double arcOffsetY = 0.0;
    int durationMs = 0;
    PositionChanged positionChanged;
    Hidden hidden;

private:
    void beginAnimation(const QPoint &from, const QPoint &to, int duration, bool pressedState);
    QPoint hostPointOfCentre(QWidget *widget) const;
};
