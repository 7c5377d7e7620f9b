#include "lidar/LidarTabIcons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <functional>

namespace {

const char kSensorPicture[] = ":/assets/rplidar_sensor_icon.png";

QIcon paintedIcon(const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
    }
    return QIcon(pixmap);
}

QPen iconPen(const QColor &colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    return QPen(colour, width, Qt::SolidLine, cap, join);
}

} // namespace

QIcon guideImageLayerIcon()
{
    return paintedIcon([](QPainter &p) {
        p.setPen(iconPen(QColor(238, 178, 70, 255), 1.8, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4.5, 6, 15, 12));
        const QPointF line[] = {QPointF(5, 17), QPointF(10, 12), QPointF(14, 15), QPointF(19, 9)};
        p.drawPolyline(line, 4);
        p.drawEllipse(QRectF(7, 8, 2.6, 2.6));
    });
}

QIcon triggerZoneIcon()
{
    return paintedIcon([](QPainter &p) {
        const QBrush fill(QColor(177, 92, 255, 42));
        p.setPen(iconPen(QColor(177, 92, 255, 255), 2.0, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(fill);
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.setPen(iconPen(QColor(224, 187, 255, 255), 1.4, Qt::SquareCap, Qt::BevelJoin));
        p.drawEllipse(QPointF(12, 12), 3, 3);
        p.drawLine(QPointF(12, 1.8), QPointF(12, 5));
        p.drawLine(QPointF(12, 19), QPointF(12, 22.2));
        p.drawLine(QPointF(1.8, 12), QPointF(5, 12));
        p.drawLine(QPointF(19, 12), QPointF(22.2, 12));
        p.setPen(iconPen(QColor(20, 28, 34, 255), 1.0, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(QColor(235, 245, 255, 255));
        p.drawEllipse(QPointF(17.5, 7), 2.3, 2.3);
    });
}

QIcon tuioRegionIcon()
{
    return paintedIcon([](QPainter &p) {
        const QColor colour(238, 178, 70, 255);
        p.setPen(iconPen(colour, 1.8, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4, 4, 16, 16));
        p.setBrush(colour);
        for (const QPointF &corner : {QPointF(4, 4), QPointF(20, 4), QPointF(20, 20), QPointF(4, 20)})
            p.drawEllipse(corner, 2.2, 2.2);
    });
}

QIcon tintedSensorIcon(double hue)
{
    QImage image(QString::fromLatin1(kSensorPicture));
    if (image.isNull())
        return QIcon();
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(row[x]);
            if (pixel.alpha() == 0)
                continue;
            float h = 0, s = 0, v = 0, a = 0;
            pixel.getHsvF(&h, &s, &v, &a);
            const double saturation = std::clamp(0.82 * s + 0.08, 0.08, 0.92);
            row[x] = QColor::fromHsvF(float(hue), float(saturation), v, a).rgba();
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

QIcon hokuyoSensorIcon()
{
    static const QIcon icon = tintedSensorIcon(0.48);
    return icon;
}

QIcon visioscanSensorIcon()
{
    static const QIcon icon = tintedSensorIcon(0.04);
    return icon;
}

QIcon rplidarSensorIcon()
{
    return QIcon(QString::fromLatin1(kSensorPicture));
}
