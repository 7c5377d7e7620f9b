// The object pass: pictures (tiled when very large), text boxes, curve-mask fills,
// comments and the selection outlines; and the text-box rasteriser the exports share.
#include "canvas/CanvasWidget.h"
#include "guide/DrawingFont.h"
#include "guide/DrawingHelpers.h"
#include "guide/MaskShapes.h"
#include "guide/PolygonTriangulation.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor kSelectionOutline(255, 220, 40, 255);
const QColor kCommentYellow(255, 220, 40, 245);

struct PlacedRect {
    QPointF topLeft, topRight, bottomLeft, bottomRight;
};

QTransform objectTransform(const QPointF &centre, double rotation)
{
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(-rotation);
    return t;
}

PlacedRect placeRect(const QTransform &t, const QRectF &r)
{
    return {t.map(r.topLeft()), t.map(r.topRight()), t.map(r.bottomLeft()), t.map(r.bottomRight())};
}

} // namespace

QSize textBoxRasterSize(const CanvasWidget::Object &object)
{
    return QSize(std::clamp(roundToInt(std::max(object.baseWidth, 0.001) / 0.001), 64, 16384),
                 std::clamp(roundToInt(std::max(object.baseHeight, 0.001) / 0.001), 32, 16384));
}

QImage renderTextBoxImage(const CanvasWidget::Object &object, QSize size)
{
    const QSize nominal = textBoxRasterSize(object);
    if (size.width() < 1 || size.height() < 1)
        size = nominal;
    if (std::max(size.width(), size.height()) > 16384)
        size = size.scaled(16384, 16384, Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const double s = std::max(std::min(double(size.height()) / nominal.height(), double(size.width()) / nominal.width()),
                              0.001);
    const int px = std::max(1, roundToInt(std::clamp(object.textBoxFontScale, 0.1, 100.0) * 96.0 * s));
    const double m = std::max(px * 0.28, 8.0);
    const QRectF textRect(m, m, std::max(size.width() - 2 * m, 1.0), std::max(size.height() - 2 * m, 1.0));
    QFont font(drawingFontFamily());
    font.setPixelSize(px);
    font.setWeight(object.textBoxBold ? QFont::Bold : QFont::Normal);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QStringList lines = object.textBoxText.split(QLatin1Char('\n'));
    const double step = std::max(metrics.lineSpacing() * 1.25, metrics.height());
    const double block = step * (lines.size() - 1) + metrics.height();
    double top = textRect.top();
    switch (std::clamp(object.textBoxVerticalAlignment, 0, 2)) {
    case 1:
        top = textRect.center().y() - block / 2;
        break;
    case 2:
        top = textRect.bottom() - block;
        break;
    default:
        break;
    }
    const int horizontal = std::clamp(object.textBoxAlignment, 0, 2);
    const Qt::Alignment align =
        (horizontal == 0 ? Qt::AlignLeft : horizontal == 1 ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter;
    QColor colour = object.textBoxColor.isValid() ? object.textBoxColor.toRgb() : QColor(255, 255, 255);
    colour.setAlpha(245);
    const QColor shadow = colour.lightness() >= 128 ? QColor(0, 0, 0, 180) : QColor(255, 255, 255, 145);
    const double offset = std::max(px * 0.04, 1.0);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QRectF box(textRect.left(), top + k * step, textRect.width(), metrics.height());
        if (object.textBoxShadow) {
            painter.setPen(shadow);
            painter.drawText(box.translated(offset, offset), int(align), lines[k]);
        }
        painter.setPen(colour);
        painter.drawText(box, int(align), lines[k]);
    }
    painter.end();
    return image;
}

int CanvasWidget::drawableObjectCount() const
{
    return int(std::count_if(objects.cbegin(), objects.cend(), [this](const Object &o) { return isDrawable(o); }));
}

QPointF CanvasWidget::maskPointToWidget(const Object &mask, const QPointF &maskPoint) const
{
    const double nw = std::max(mask.nativePixelSize.width(), 1), nh = std::max(mask.nativePixelSize.height(), 1);
    const double dw = objectScaledWidth(mask) * zoom, dh = objectScaledHeight(mask) * zoom;
    const QPointF local((maskPoint.x() / nw - 0.5) * dw, (maskPoint.y() / nh - 0.5) * dh);
    return objectTransform(canvasToWidget(QPointF(mask.x, mask.y)), mask.rotation).map(local);
}

CurveMaskMapFunction CanvasWidget::maskToWidgetMap(const Object &mask) const
{
    return [this, mask](const QPointF &p) { return maskPointToWidget(mask, p); };
}

void CanvasWidget::renderD3DObjects()
{
    std::vector<ColorVertex2D> outlines;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        Object &object = objects[i];
        const bool selected = selectedIndices.contains(int(i));
        if (object.kind == Comment) {
            if (object.visible)
                renderD3DComment(object, selected, i == currentIndex, commentPart);
            continue;
        }
        const double dw = object.scaleX * object.baseWidth * zoom, dh = object.scaleY * object.baseHeight * zoom;
        const QPointF centre = canvasToWidget(QPointF(object.x, object.y));
        const QTransform t = objectTransform(centre, object.rotation);
        const QRectF full(-dw / 2, -dh / 2, dw, dh);
        if (object.kind == TextBox) {
            if (!object.visible)
                continue;
            const QSize raster = textBoxRasterSize(object);
            if (object.image.isNull() || object.image.size() != raster) {
                object.image = renderTextBoxImage(object, raster);
                object.releaseGpuCache();
            }
            if (ensureObjectTexture(object) && object.textureView) {
                const PlacedRect p = placeRect(t, full);
                drawTexturedQuad(object.textureView, p.topLeft, p.topRight, p.bottomLeft, p.bottomRight,
                                 object.opacity, 0, 0, 1, 1);
            }
            continue;
        }
        if (object.curveMask) {
            if (!object.visible)
                continue;
            if (!object.maskInverse) {
                renderD3DCurveMaskFill(object);
                continue;
            }
        }
        if (!isDrawable(object))
            continue;
        const QRectF crop = objectCropRect(object);
        const PlacedRect shown = placeRect(t, mapCropRect(full, object));
        bool tiled = false;
        if (!(object.guideTexture && object.guideTexture->isValid())) {
            QImage picture;
            if (object.renderImage)
                picture = object.renderImage();
            if (picture.isNull())
                picture = object.image;
            if (picture.width() > kTileSide || picture.height() > kTileSide) {
                object.releaseGpuCache();
                tiled = drawLargeImageTiles(object, picture, centre, QSizeF(dw, dh));
            }
        }
        if (!tiled) {
            if (!ensureObjectTexture(object) || !object.textureView)
                continue;
            drawTexturedQuad(object.textureView, shown.topLeft, shown.topRight, shown.bottomLeft, shown.bottomRight,
                             object.opacity, float(crop.left()), float(crop.top()), float(crop.right()),
                             float(crop.bottom()));
        }
        if (selected && !object.curveMask) {
            appendLineQuadVertices(outlines, shown.topLeft, shown.topRight, kSelectionOutline, 2.5);
            appendLineQuadVertices(outlines, shown.topRight, shown.bottomRight, kSelectionOutline, 2.5);
            appendLineQuadVertices(outlines, shown.bottomRight, shown.bottomLeft, kSelectionOutline, 2.5);
            appendLineQuadVertices(outlines, shown.bottomLeft, shown.topLeft, kSelectionOutline, 2.5);
        }
    }
    drawColorVertices(outlines, gpu::PrimitiveTopology::TriangleList);
    if (drawableObjectCount() == 0) {
        const QImage hint = labelImage(QStringLiteral("No canvas objects"), 18, Qt::transparent,
                                       QColor(190, 190, 190, 255), Qt::transparent, false, 1.0);
        drawImageCentered(hint, QPointF(width() / 2.0, height() / 2.0), 0.0, 1.0);
    }
}

bool CanvasWidget::drawLargeImageTiles(const Object &object, const QImage &picture, const QPointF &widgetCentre,
                                       const QSizeF &widgetSize)
{
    if (picture.isNull() || widgetSize.width() <= 0 || widgetSize.height() <= 0)
        return false;
    const QRectF c = objectCropRect(object);
    const QRectF cropPixels(c.left() * picture.width(), c.top() * picture.height(), c.width() * picture.width(),
                            c.height() * picture.height());
    if (cropPixels.isEmpty())
        return false;
    const QTransform t = objectTransform(widgetCentre, object.rotation);
    const double pw = picture.width(), ph = picture.height();
    const auto place = [&](double px, double py) {
        return t.map(QPointF(px / pw * widgetSize.width() - widgetSize.width() / 2,
                             py / ph * widgetSize.height() - widgetSize.height() / 2));
    };
    bool drawn = false;
    for (int ty = 0; ty < picture.height(); ty += kTileSide) {
        for (int tx = 0; tx < picture.width(); tx += kTileSide) {
            const QRect tile(tx, ty, std::min(kTileSide, picture.width() - tx), std::min(kTileSide, picture.height() - ty));
            const QRectF part = QRectF(tile).intersected(cropPixels);
            if (part.isEmpty())
                continue;
            const gpu::ShaderResourceView view = cachedImageTileTexture(picture, tile);
            if (!view)
                continue;
            const float u0 = float((part.left() - tile.left()) / tile.width());
            const float v0 = float((part.top() - tile.top()) / tile.height());
            const float u1 = float((part.right() - tile.left()) / tile.width());
            const float v1 = float((part.bottom() - tile.top()) / tile.height());
            drawTexturedQuad(view, place(part.left(), part.top()), place(part.right(), part.top()),
                             place(part.left(), part.bottom()), place(part.right(), part.bottom()), object.opacity, u0,
                             v0, u1, v1);
            drawn = true;
        }
    }
    return drawn;
}

void CanvasWidget::renderD3DComment(const Object &comment, bool selected, bool current, int part)
{
    const double o = std::clamp(comment.opacity, 0.0, 1.0);
    QColor red(255, 32, 28);
    red.setAlphaF(float(245.0 / 255.0 * o));
    const QPointF C = canvasToWidget(QPointF(comment.x, comment.y));
    const QPointF L = canvasToWidget(QPointF(comment.x + comment.commentLabelOffsetX, comment.y + comment.commentLabelOffsetY));
    const double r = std::max(std::max(std::abs(comment.commentCircleScale), 0.001) * 0.18 * zoom, 4.0);
    const bool markerLit = selected && (!current || part == 0 || part == 1);
    const bool labelLit = selected && (!current || part == 0 || part == 2);

    std::vector<ColorVertex2D> vertices;
    constexpr double kTwoPi = 6.283185307179586;
    for (int k = 0; k < 96; ++k) {
        const QPointF a = C + r * QPointF(std::cos(kTwoPi * k / 96), std::sin(kTwoPi * k / 96));
        const QPointF b = C + r * QPointF(std::cos(kTwoPi * (k + 1) / 96), std::sin(kTwoPi * (k + 1) / 96));
        appendLineQuadVertices(vertices, a, b, markerLit ? kCommentYellow : red, markerLit ? 4.0 : 3.0);
    }
    const QImage label = labelImage(commentDisplayText(comment),
                                    std::max(1, roundToInt(std::clamp(comment.commentFontScale, 0.25, 100.0) * 28)),
                                    QColor(255, 255, 255, 245), QColor(25, 25, 25, 255),
                                    labelLit ? kCommentYellow : red, true, 1.0);
    const QSizeF labelSize(label.width() * zoom * 0.0018 * std::max(std::abs(comment.scaleX), 0.001),
                           label.height() * zoom * 0.0018 * std::max(std::abs(comment.scaleY), 0.001));
    const QRectF labelRect = rectCenteredAt(L, labelSize);
    const QPointF d = L - C;
    const double length = std::hypot(d.x(), d.y());
    if (length > 0.001 && !label.isNull()) {
        const QPointF u = d / length;
        const double big = std::numeric_limits<double>::max();
        const double hx = std::abs(u.x()) <= 1e-4 ? big : std::max(labelSize.width() / 2, 1.0) / std::abs(u.x());
        const double hy = std::abs(u.y()) <= 1e-4 ? big : std::max(labelSize.height() / 2, 1.0) / std::abs(u.y());
        const QPointF S = C + (r + 3) * u;
        const QPointF E = L - std::max(std::min(hx, hy) + 2, 0.0) * u;
        if (std::hypot(E.x() - S.x(), E.y() - S.y()) > 3) {
            appendLineQuadVertices(vertices, S, E, red, 3.0);
            appendArrowHeadVertices(vertices, E, S - E, red, 14.0, 7.0);
        }
    }
    drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
    if (!label.isNull())
        drawImageQuad(label, labelRect.topLeft(), labelRect.topRight(), labelRect.bottomLeft(), labelRect.bottomRight(), o);
}

QList<QPointF> curveMaskFillTriangles(const CanvasWidget::Object &mask, const CurveMaskMapFunction &map)
{
    if (!mask.curveClosed || mask.curvePoints.size() <= 2)
        return {};
    return triangulatePolygon(sampleCurveMaskPolyline(mask.curvePoints, true, map, 48));
}

QColor curveMaskFillColour(const CanvasWidget::Object &mask)
{
    return mask.maskColor.isValid() ? mask.maskColor.toRgb() : QColor(0, 0, 0);
}

void CanvasWidget::renderD3DCurveMaskFill(const Object &mask)
{
    const QList<QPointF> triangles = curveMaskFillTriangles(mask, maskToWidgetMap(mask));
    if (triangles.isEmpty())
        return;
    QColor colour = curveMaskFillColour(mask);
    colour.setAlphaF(float(std::clamp(mask.opacity, 0.0, 1.0)));
    std::vector<ColorVertex2D> vertices;
    vertices.reserve(std::size_t(triangles.size()));
    for (const QPointF &corner : triangles)
        vertices.push_back(makeColorVertex(corner, colour));
    drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
}
