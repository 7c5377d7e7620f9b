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

CanvasExportPlan CanvasWidget::exportPlan() const
{
    CanvasExportPlan plan;
    const QRectF R = contentBounds(false);
    const QSize size = contentPixelSize();
    const auto [dx, dy] = guidePixelDensity();
    if (!R.isValid() || R.isEmpty() || size.isEmpty() || dx <= 0.0 || dy <= 0.0)
        return plan;
    plan.bounds = R;
    plan.size = size;
    plan.dx = dx;
    plan.dy = dy;
    for (int i = 0; i < objects.size(); ++i)
        if (objects[i].visible)
            plan.objectIndices.append(i);
    return plan;
}

CanvasExportItem CanvasWidget::exportItem(const CanvasExportPlan &plan, const Object &o)
{
    CanvasExportItem item;
    if (!plan.isValid() || !o.visible)
        return item;
    const double dx = plan.dx, dy = plan.dy;
    const auto map = [&plan](double cx, double cy) {
        return QPointF((cx - plan.bounds.left()) * plan.dx, (plan.bounds.bottom() - cy) * plan.dy);
    };
    item.opacity = std::clamp(o.opacity, 0.0, 1.0);
    item.centre = map(o.x, o.y);
    item.rotation = o.rotation;
    if (o.kind == Comment) {
        item.kind = CanvasExportItem::Comment;
        item.radius = std::max(std::abs(o.commentCircleScale), 0.001) * 0.18 * (dx + dy) / 2;
        const QSize labelPixels = commentLabelPixelSize(o);
        const QSizeF labelSize(labelPixels.width() * 0.0018 * std::max(std::abs(o.scaleX), 0.001) * dx,
                               labelPixels.height() * 0.0018 * std::max(std::abs(o.scaleY), 0.001) * dy);
        const QPointF labelCentre = map(o.x + o.commentLabelOffsetX, o.y + o.commentLabelOffsetY);
        item.label = QRectF(labelCentre.x() - labelSize.width() / 2, labelCentre.y() - labelSize.height() / 2,
                            labelSize.width(), labelSize.height());
        item.fontPixelSize = std::max(1, roundHalfAway(o.commentFontScale * 28 * dx * 0.0018));
        item.text = commentDisplayText(o);
        return item;
    }
    if (o.kind == TextBox) {
        item.picture = renderTextBoxImage(o, textBoxRasterSize(o));
        if (item.picture.isNull())
            return CanvasExportItem();
        const QSizeF s(o.scaleX * o.baseWidth * dx, o.scaleY * o.baseHeight * dy);
        item.source = QRectF(item.picture.rect());
        item.target = QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height());
        item.kind = CanvasExportItem::Picture;
        return item;
    }
    if (o.isCurveMask() && !o.maskInverse) {
        // Filled as the board fills it, not from its picture: the picture holds only what lies
        // inside the mask's frame, and points drawn at a zoomed-out view fall far outside it.
        const double nw = std::max(o.nativePixelSize.width(), 1), nh = std::max(o.nativePixelSize.height(), 1);
        const double w = objectScaledWidth(o) * dx, h = objectScaledHeight(o) * dy;
        item.triangles = curveMaskFillTriangles(
            o, [=](const QPointF &p) { return QPointF((p.x() / nw - 0.5) * w, (p.y() / nh - 0.5) * h); });
        if (item.triangles.isEmpty())
            return CanvasExportItem();
        item.colour = curveMaskFillColour(o);
        item.kind = CanvasExportItem::Fill;
        return item;
    }
    if (o.renderImage)
        item.picture = o.renderImage();
    if (item.picture.isNull() && o.guideTexture)
        item.picture = readSharedGuideTexture(o.guideTexture);
    if (item.picture.isNull())
        item.picture = o.image;
    if (item.picture.isNull())
        return CanvasExportItem();
    const double w = objectScaledWidth(o) * dx, h = objectScaledHeight(o) * dy;
    item.source = objectCropSourceRect(o, item.picture.size());
    item.target = mapCropRect(QRectF(-w / 2, -h / 2, w, h), o);
    item.kind = CanvasExportItem::Picture;
    return item;
}

QImage CanvasWidget::renderExportImage()
{
    const CanvasExportPlan plan = exportPlan();
    if (!plan.isValid())
        return QImage();
    QImage image = newCanvasExportImage(plan);
    if (image.isNull())
        return QImage();
    for (int index : plan.objectIndices)
        paintCanvasExportItem(image, exportItem(plan, objects[index]));
    return image;
}

QImage newCanvasExportImage(const CanvasExportPlan &plan)
{
    if (!plan.isValid())
        return QImage();
    QImage image(plan.size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::black);
    return image;
}

void paintCanvasExportItem(QImage &image, const CanvasExportItem &item)
{
    if (item.kind == CanvasExportItem::None || image.isNull())
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(item.opacity);
    if (item.kind == CanvasExportItem::Comment) {
        const QColor red(255, 32, 28, 245);
        const QPointF c = item.centre;
        const double r = item.radius;
        painter.setPen(QPen(red, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, r, r);
        const QPointF labelCentre = item.label.center();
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
        painter.drawRoundedRect(item.label, 4, 4, Qt::AbsoluteSize);
        QFont font(drawingFontFamily());
        font.setPixelSize(item.fontPixelSize);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(QColor(25, 25, 25, 255));
        painter.drawText(item.label, Qt::AlignCenter, item.text);
        return;
    }
    painter.translate(item.centre);
    painter.rotate(-item.rotation);
    if (item.kind == CanvasExportItem::Fill) {
        // The triangles merged into one outline: antialiasing leaves no seams between them,
        // and the merged outline fills a hundred times faster than the triangles one by one.
        QPainterPath area;
        area.setFillRule(Qt::WindingFill);
        for (qsizetype i = 0; i + 2 < item.triangles.size(); i += 3)
            area.addPolygon(QPolygonF({item.triangles[i], item.triangles[i + 1], item.triangles[i + 2], item.triangles[i]}));
        painter.fillPath(area.simplified(), item.colour);
        return;
    }
    painter.drawImage(item.target, item.picture, item.source);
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
