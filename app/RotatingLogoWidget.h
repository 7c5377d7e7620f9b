#pragma once
// The start page's logo: a green silhouette of the logo image turning clockwise, 0.6
// degrees every 16 ms while the widget is shown (not while its page is hidden or the
// window minimised).
//
// It is drawn on the CPU into a native window of its own. A GPU view here would make the
// main window compose itself on the GPU at every tick, which without a GPU (a software
// rasteriser) costs a core; and once any GPU view has been in the window, a plain widget's
// tick would too. The silhouette is made once at the screen's pixel size; a tick only turns
// it into the small square the logo covers.
#include <QImage>
#include <QWidget>

class QTimer;

class D3DRotatingLogoWidget : public QWidget {
    Q_OBJECT
public:
    explicit D3DRotatingLogoWidget(const QImage &logo, QWidget *parent = nullptr);
    ~D3DRotatingLogoWidget() override;

    // One animation tick: the angle moves on and the logo is drawn again.
    void advance();
    double angle() const { return m_angle; }
    bool isAnimating() const;
    // The frame at the current angle as the window shows it, in device pixels.
    QImage frame() const;

    static constexpr int kSide = 510;
    static constexpr int kTickMs = 16;
    static constexpr double kDegreesPerTick = 0.6;
    static constexpr double kHalfSquare = 180.0; // device-independent pixels

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class LogoWindow;
    friend class LogoWindow;

    // Paints the background and the turned silhouette over `area` (device-independent
    // pixels of the widget).
    void paintFrame(QPainter &painter, const QRect &area, qreal ratio) const;
    const QImage &silhouette(qreal ratio) const;
    // The square around the centre that holds every pixel of the logo at any angle.
    QRect turningArea() const;

    QImage m_logo;
    QTimer *m_timer = nullptr;
    double m_angle = 0.0;
    LogoWindow *m_window = nullptr;
    // Made on first use for the pixel ratio it was made at.
    mutable QImage m_silhouette;
    mutable int m_reachPixels = 0; // furthest logo pixel from the centre, device-independent
};
