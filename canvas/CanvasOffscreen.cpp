// Images of the board for Copy View, PNG export and the clipboard image of a copy.
#include "canvas/CanvasWidget.h"
#include "guide/DrawingFont.h"
#include "platform/gpu/GpuImage.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

int roundHalfAway(double v)
{
    return int(std::lround(v));
}

QImage objectPicture(const CanvasWidget::Object &object)
{
    QImage picture;
    if (object.renderImage)
        picture = object.renderImage();
    return picture.isNull() ? object.image : picture;
}

} // namespace

QImage CanvasWidget::grabViewImage(bool keepOverlays)
{
    if (drawableObjectCount() == 0)
        return QImage();
    if (!m_d3dReady) {
        if (m_d3dFailed)
            return QImage();
        m_d3dReady = initDirect3D();
        m_d3dFailed = !m_d3dReady;
        if (!m_d3dReady)
            return QImage();
    }
    const int savedCurrent = currentIndex;
    const QList<int> savedSelection = selectedIndices;
    const int savedHandle = activeHandle;
    const int savedPart = commentPart;
    if (!keepOverlays) {
        currentIndex = -1;
        selectedIndices.clear();
        activeHandle = 0;
        commentPart = 0;
    }
    QImage capture;
    renderD3D(&capture, false);
    if (!keepOverlays) {
        currentIndex = savedCurrent;
        selectedIndices = savedSelection;
        activeHandle = savedHandle;
        commentPart = savedPart;
    }
    if (gridVisible || !keepOverlays)
        renderD3D(nullptr, true);
    if (capture.isNull())
        return QImage();
    const QRect a = copyViewCropRect(capture.size());
    const QRect b = nonBackgroundRect(capture);
    QRect crop;
    if (a.isValid() && b.isValid())
        crop = a.united(b);
    else if (a.isValid())
        crop = a;
    else
        crop = b;
    if (!crop.isValid() || crop.isEmpty())
        return capture;
    return capture.copy(crop.intersected(capture.rect()));
}

QImage CanvasWidget::renderExportImage()
{
    const QRectF R = contentBounds(false);
    const QSize size = contentPixelSize();
    const auto [dx, dy] = guidePixelDensity();
    if (!R.isValid() || R.isEmpty() || size.isEmpty() || dx <= 0.0 || dy <= 0.0)
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto map = [&, dx = dx, dy = dy](double cx, double cy) {
        return QPointF((cx - R.left()) * dx, (R.bottom() - cy) * dy);
    };
    const QColor red(255, 32, 28, 245);
    for (const Object &o : objects) {
        if (!o.visible)
            continue;
        const double alpha = std::clamp(o.opacity, 0.0, 1.0);
        if (o.kind == Comment) {
            const QPointF c = map(o.x, o.y);
            const double r = std::max(std::abs(o.commentCircleScale), 0.001) * 0.18 * (dx + dy) / 2;
            const QSize labelPixels = commentLabelPixelSize(o);
            const QSizeF labelSize(labelPixels.width() * 0.0018 * std::max(std::abs(o.scaleX), 0.001) * dx,
                                   labelPixels.height() * 0.0018 * std::max(std::abs(o.scaleY), 0.001) * dy);
            const QPointF labelCentre = map(o.x + o.commentLabelOffsetX, o.y + o.commentLabelOffsetY);
            const QRectF label(labelCentre.x() - labelSize.width() / 2, labelCentre.y() - labelSize.height() / 2,
                               labelSize.width(), labelSize.height());
            painter.save();
            painter.setOpacity(alpha);
            painter.setPen(QPen(red, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, r, r);
            const QPointF toLabel = labelCentre - c;
            const double length = std::hypot(toLabel.x(), toLabel.y());
            if (length > 0.001) {
                const QPointF u = toLabel / length;
                const QPointF n(-u.y(), u.x());
                const QPointF q = labelCentre - 8 * u;
                painter.drawLine(c + r * u, q);
                painter.setBrush(red);
                const QPolygonF arrow({q, q - 18 * u + 8 * n, q - 18 * u - 8 * n});
                painter.drawPolygon(arrow, Qt::OddEvenFill);
            }
            painter.setPen(QPen(red, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(QColor(255, 255, 255, 245));
            painter.drawRoundedRect(label, 4, 4, Qt::AbsoluteSize);
            QFont font(drawingFontFamily());
            font.setPixelSize(std::max(1, roundHalfAway(o.commentFontScale * 28 * dx * 0.0018)));
            font.setWeight(QFont::Bold);
            painter.setFont(font);
            painter.setPen(QColor(25, 25, 25, 255));
            painter.drawText(label, Qt::AlignCenter, commentDisplayText(o));
            painter.restore();
            continue;
        }
        QImage picture;
        QRectF source;
        QRectF target;
        if (o.kind == TextBox) {
            picture = renderTextBoxImage(o, textBoxRasterSize(o));
            if (picture.isNull())
                continue;
            const QSizeF s(o.scaleX * o.baseWidth * dx, o.scaleY * o.baseHeight * dy);
            source = QRectF(picture.rect());
            target = QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height());
        } else {
            if (o.renderImage)
                picture = o.renderImage();
            if (picture.isNull() && o.guideTexture)
                picture = readSharedGuideTexture(o.guideTexture);
            if (picture.isNull())
                picture = o.image;
            if (picture.isNull())
                continue;
            const double w = objectScaledWidth(o) * dx, h = objectScaledHeight(o) * dy;
            source = objectCropSourceRect(o, picture.size());
            target = mapCropRect(QRectF(-w / 2, -h / 2, w, h), o);
        }
        painter.save();
        painter.setOpacity(alpha);
        painter.translate(map(o.x, o.y));
        painter.rotate(-o.rotation);
        painter.drawImage(target, picture, source);
        painter.restore();
    }
    painter.end();
    return image;
}

QImage CanvasWidget::currentObjectExportImage() const
{
    const Object *o = currentObject();
    if (!o || o->kind != Image)
        return QImage();
    const QImage source = objectPicture(*o);
    if (source.isNull())
        return QImage();
    const QRect crop = objectCropPixelRect(*o, source.size());
    if (crop.isEmpty())
        return QImage();
    const QImage cropped = crop == source.rect() ? source : source.copy(crop);
    const QSize target(std::max(1, roundHalfAway(cropped.width() * std::abs(o->scaleX))),
                       std::max(1, roundHalfAway(cropped.height() * std::abs(o->scaleY))));
    if (target == cropped.size())
        return cropped;
    return cropped.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage CanvasWidget::readSharedGuideTexture(const QSharedPointer<SharedGuideTexture> &shared)
{
    if (!m_device || !m_context || !shared || !shared->isValid())
        return QImage();
    gpu::Texture2D opened;
    if (gpu::failed(m_device.openSharedResource(shared->sharedHandle, &opened)) || !opened)
        return QImage();
    const gpu::Texture2DDesc desc = opened.desc();
    if (desc.width <= 0 || desc.height <= 0)
        return QImage();
    if (desc.format != gpu::Format::RGBA8 && desc.format != gpu::Format::BGRA8 && desc.format != gpu::Format::BGRX8)
        return QImage();
    return gpu::readBackImage(m_context, opened);
}
