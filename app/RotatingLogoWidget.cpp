#include "app/RotatingLogoWidget.h"

#include "platform/gpu/GpuViewWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor kSilhouette(25, 132, 66);

} // namespace

// Paints its owner's frames into its own backing store, so a tick flushes only the logo's
// square to its own native window and nothing else of the main window is drawn again.
class D3DRotatingLogoWidget::LogoWindow : public QRasterWindow {
public:
    explicit LogoWindow(const D3DRotatingLogoWidget &owner) : m_owner(owner)
    {
        // Clicks reach the page under the logo, as they did before it had a window.
        setFlag(Qt::WindowTransparentForInput);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        m_owner.paintFrame(painter, event->rect(), devicePixelRatio());
    }

private:
    const D3DRotatingLogoWidget &m_owner;
};

D3DRotatingLogoWidget::D3DRotatingLogoWidget(const QImage &logo, QWidget *parent) : QWidget(parent), m_logo(logo)
{
    setFixedSize(kSide, kSide);
    // The main window is composed on the GPU from the start, as its GPU views make it
    // anyway: Qt 6.4 crashes when a window that holds a window container switches to that
    // composition later. A hidden view never draws.
    (new gpu::ViewWidget(this))->hide();
    m_window = new LogoWindow(*this);
    QWidget *container = QWidget::createWindowContainer(m_window, this);
    container->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { advance(); });
}

D3DRotatingLogoWidget::~D3DRotatingLogoWidget() = default;

void D3DRotatingLogoWidget::advance()
{
    m_angle = std::fmod(m_angle + kDegreesPerTick, 360.0);
    if (isVisible())
        m_window->update(turningArea());
}

bool D3DRotatingLogoWidget::isAnimating() const
{
    return m_timer->isActive();
}

void D3DRotatingLogoWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_timer->isActive())
        m_timer->start();
}

// Also sent when the window is minimised.
void D3DRotatingLogoWidget::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

const QImage &D3DRotatingLogoWidget::silhouette(qreal ratio) const
{
    if (m_logo.isNull() || (!m_silhouette.isNull() && qFuzzyCompare(m_silhouette.devicePixelRatio(), ratio)))
        return m_silhouette;
    // The image is stretched to the square whatever its aspect, and every pixel that is not
    // fully transparent takes the green with its own alpha.
    const int side = std::max(1, int(std::lround(2.0 * kHalfSquare * ratio)));
    QImage image = m_logo.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double reach = 0.0;
    const double centre = side / 2.0;
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int alpha = qAlpha(row[x]);
            if (alpha == 0)
                continue;
            row[x] = qPremultiply(qRgba(kSilhouette.red(), kSilhouette.green(), kSilhouette.blue(), alpha));
            reach = std::max(reach, std::hypot(x + 0.5 - centre, y + 0.5 - centre));
        }
    }
    image.setDevicePixelRatio(ratio);
    m_silhouette = image;
    m_reachPixels = int(std::ceil(reach / ratio)) + 2; // the smooth turn spreads a pixel further
    return m_silhouette;
}

QRect D3DRotatingLogoWidget::turningArea() const
{
    const QRect whole(0, 0, kSide, kSide);
    if (m_silhouette.isNull())
        return whole;
    const int reach = m_reachPixels;
    return QRect(kSide / 2 - reach, kSide / 2 - reach, 2 * reach, 2 * reach).intersected(whole);
}

void D3DRotatingLogoWidget::paintFrame(QPainter &painter, const QRect &area, qreal ratio) const
{
    painter.fillRect(area, palette().color(QPalette::Window));
    const QImage &logo = silhouette(ratio);
    if (logo.isNull())
        return;
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(kSide / 2.0, kSide / 2.0);
    // y points down, so a growing angle turns clockwise on screen.
    painter.rotate(m_angle);
    painter.drawImage(QPointF(-kHalfSquare, -kHalfSquare), logo);
    painter.restore();
}

QImage D3DRotatingLogoWidget::frame() const
{
    const qreal ratio = m_window->devicePixelRatio();
    QImage image(QSize(kSide, kSide) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    paintFrame(painter, QRect(0, 0, kSide, kSide), ratio);
    painter.end();
    return image;
}
