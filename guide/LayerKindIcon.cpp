#include "guide/LayerKindIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>

namespace {

constexpr int kRectangleKind = 0;
constexpr int kCircleKind = 1;
constexpr int kCurveKind = 2;
constexpr int kImageKind = 3;

}  // namespace

QIcon layerKindIcon(int kind)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor stroke = kind == kImageKind ? QColor(238, 178, 70) : QColor(170, 170, 170);
    painter.setPen(QPen(stroke, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QColor fill(30, 30, 30);

    switch (kind) {
    case kRectangleKind:
        painter.setBrush(fill);
        painter.drawRect(QRectF(4.5, 6.0, 15.0, 12.0));
        break;
    case kCircleKind:
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(4.5, 4.5, 15.0, 15.0));
        break;
    case kCurveKind: {
        QPainterPath blob;
        blob.moveTo(4.0, 17.5);
        blob.cubicTo(5.0, 6.0, 10.0, 3.5, 13.0, 8.0);
        blob.cubicTo(17.0, 13.0, 20.0, 8.0, 20.0, 17.5);
        blob.closeSubpath();
        painter.setBrush(fill);
        painter.drawPath(blob);
        break;
    }
    default: {
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(4.5, 6.0, 15.0, 12.0));
        const QPointF zigzag[] = {{5.0, 17.0}, {10.0, 12.0}, {14.0, 15.0}, {19.0, 9.0}};
        painter.drawPolyline(zigzag, 4);
        painter.drawEllipse(QRectF(7.0, 8.0, 2.6, 2.6));
        break;
    }
    }
    painter.end();
    return QIcon(pixmap);
}
