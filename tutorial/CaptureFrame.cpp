#include "tutorial/CaptureFrame.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <array>

namespace {

constexpr std::int64_t kBitsPerPixel = 15;
constexpr std::int64_t kMinBitRate = 8'000'000;
constexpr std::int64_t kMaxBitRate = 50'000'000;
constexpr int kDarkChannelLimit = 8;
constexpr int kMinCroppableSide = 16;

struct ArrowPoint {
    double dx;
    double dy;
};
constexpr std::array<ArrowPoint, 7> kArrowOutline{{
    {0.0, 0.0}, {0.0, 34.0}, {9.5, 25.0}, {16.5, 41.0}, {22.5, 38.5}, {15.2, 22.6}, {28.5, 22.6},
}};

int evenAtLeastTwo(int value)
{
    return std::max(2, value - (value & 1));
}

bool isLit(QRgb pixel)
{
    return qRed(pixel) > kDarkChannelLimit || qGreen(pixel) > kDarkChannelLimit || qBlue(pixel) > kDarkChannelLimit;
}

// Lit pixels needed to keep a column or row of `length` pixels.
int litThreshold(int length)
{
    return std::max(1, length / 100);
}

} // namespace

QSize evenCaptureSize(const QSize &size)
{
    return QSize(evenAtLeastTwo(size.width()), evenAtLeastTwo(size.height()));
}

std::int64_t captureBitRate(const QSize &size)
{
    const std::int64_t bits = std::int64_t(size.width()) * size.height() * kBitsPerPixel;
    return std::clamp(bits, kMinBitRate, kMaxBitRate);
}

QImage cropDarkRightBottomMargins(const QImage &image)
{
    if (image.isNull() || image.width() < kMinCroppableSide || image.height() < kMinCroppableSide)
        return image;
    const QImage pixels = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    const int width = pixels.width();
    const int height = pixels.height();
    auto at = [&pixels](int x, int y) { return reinterpret_cast<const QRgb *>(pixels.constScanLine(y))[x]; };

    int right = 0;
    const int columnNeed = litThreshold(height);
    for (int x = width - 1; x >= 1 && right == 0; --x) {
        int lit = 0;
        for (int y = 0; y < height && lit < columnNeed; ++y)
            lit += isLit(at(x, y)) ? 1 : 0;
        if (lit >= columnNeed)
            right = x;
    }
    int bottom = 0;
    const int rowNeed = litThreshold(right + 1);
    for (int y = height - 1; y >= 1 && bottom == 0; --y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        int lit = 0;
        for (int x = 0; x <= right && lit < rowNeed; ++x)
            lit += isLit(row[x]) ? 1 : 0;
        if (lit >= rowNeed)
            bottom = y;
    }
    const QSize cropped(evenAtLeastTwo(right + 1), evenAtLeastTwo(bottom + 1));
    if (cropped == image.size())
        return image;
    return image.copy(QRect(QPoint(0, 0), cropped));
}

QImage grabScreenRectangle(QScreen *screen, const QRect &globalRect)
{
    if (!screen || globalRect.isEmpty())
        return {};
    const QRect screenArea = screen->geometry();
    const QRect visible = globalRect & screenArea;
    QImage grabbed;
    if (!visible.isEmpty()) {
        const QRect local = visible.translated(-screenArea.topLeft());
        const QPixmap pixmap = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
        if (pixmap.isNull())
            return {};
        grabbed = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
        grabbed.setDevicePixelRatio(1.0);
    }
    if (visible == globalRect)
        return grabbed;
    // The window system leaves what lies off the screen undefined; it records as black.
    const qreal ratio = screen->devicePixelRatio();
    QImage frame(globalRect.size() * ratio, QImage::Format_RGB32);
    if (frame.isNull())
        return {};
    frame.fill(Qt::black);
    if (!grabbed.isNull()) {
        QPainter painter(&frame);
        painter.drawImage(QPointF(visible.topLeft() - globalRect.topLeft()) * ratio, grabbed);
    }
    return frame;
}

double pointerArrowScale(const QSize &imageSize, const QSize &widgetSize)
{
    const double sx = double(imageSize.width()) / widgetSize.width();
    const double sy = double(imageSize.height()) / widgetSize.height();
    return std::clamp(0.225 * (sx + sy), 0.38, 0.72);
}

QPolygonF pointerArrowPolygon(const QPointF &tip, double scale)
{
    QPolygonF outline;
    for (const ArrowPoint &point : kArrowOutline)
        outline << tip + QPointF(point.dx * scale, point.dy * scale);
    return outline;
}

void paintPointerArrow(QImage &image, const QPointF &tip, double scale, bool pressed)
{
    QPainterPath arrow;
    arrow.addPolygon(pointerArrowPolygon(tip, scale));
    arrow.closeSubpath();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0, 0, 0, 230), 2.4 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(255, 255, 255, 245));
    painter.drawPath(arrow);
    painter.setPen(QPen(QColor(255, 255, 255, 245), 0.65 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    if (pressed) {
        painter.setPen(QPen(QColor(28, 230, 120, 230), 1.7 * scale, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(QColor(28, 230, 120, 36));
        painter.drawEllipse(tip + QPointF(scale, scale), 11.0 * scale, 11.0 * scale);
    }
}
