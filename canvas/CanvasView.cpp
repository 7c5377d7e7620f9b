// The board on the widget: mapping, wheel zoom, fit, object geometry and the content
// rectangles of fitting, Copy View and exports.
#include "canvas/CanvasWidget.h"
#include "guide/DrawingHelpers.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A null left side means nothing has been collected yet, so loops can start from a default QRectF
// without pulling the origin into the result.
QRectF unite(const QRectF &a, const QRectF &b)
{
    if (a.isNull())
        return b.normalized();
    return a.united(b).normalized();
}

QRectF boundsOf(const QList<QPointF> &points)
{
    if (points.isEmpty())
        return QRectF();
    return pointsBoundingRect(std::vector<QPointF>(points.begin(), points.end()));
}

// A label's draw-size rectangle; null for a null picture.
QRectF labelRect(const LabelImage &label, const QPointF &centre, bool upright)
{
    if (label.image.isNull())
        return QRectF();
    // The raster size times drawScale gives the drawn size. An upright label is turned a quarter,
    // so one of 60x20 covers 20x60.
    QSizeF size(label.image.width() * label.drawScale, label.image.height() * label.drawScale);
    if (upright)
        size.transpose();
    return rectCenteredAt(centre, size);
}

QSizeF labelDrawSize(const LabelImage &label)
{
    return label.image.isNull() ? QSizeF()
                                : QSizeF(label.image.width() * label.drawScale, label.image.height() * label.drawScale);
}

} // namespace

// The canvas origin sits at the widget centre plus the pan, and y changes direction because canvas
// y points up. In an 800x600 widget at zoom 180 without pan, (1, 1) lands on (580, 120).
QPointF CanvasWidget::canvasToWidget(const QPointF &p) const
{
    return QPointF(p.x() * zoom + width() / 2.0 + panX, height() / 2.0 + panY - p.y() * zoom);
}

// Inverse of canvasToWidget; the floor on the zoom prevents a division by zero. With the same
// 800x600 widget, (580, 120) gives (1, 1) again.
QPointF CanvasWidget::widgetToCanvas(const QPointF &q) const
{
    const double z = std::max(zoom, 0.001);
    return QPointF((q.x() - width() / 2.0 - panX) / z, (height() / 2.0 + panY - q.y()) / z);
}

void CanvasWidget::wheelEvent(QWheelEvent *event)
{
    const int dy = event->angleDelta().y();
    // Without a vertical part there is nothing to zoom by, so the base class gets the event.
    if (dy == 0) {
        gpu::ViewWidget::wheelEvent(event);
        return;
    }
    // The canvas point at the widget centre is read before the zoom changes, and the pan is then
    // recomputed from it, so zooming holds the middle of the view still. A delta of 120 multiplies
    // the zoom by about 1.2. referenceZoom is left alone, which is what lets the overlay sizes
    // follow the wheel.
    const QPointF a = widgetToCanvas(QPointF(width() / 2.0, height() / 2.0));
    zoom = std::max(zoom * std::pow(1.0015, dy), 0.001);
    panX = -zoom * a.x();
    panY = zoom * a.y();
    update();
    event->accept();
}

// Fits in two stages: first the objects by their canvas bounds, then the objects together with
// their labels, measured in widget pixels. An empty board or a widget without area gets the
// default view, while empty bounds leave the view as it was.
void CanvasWidget::zoomToFit()
{
    const int W = width(), H = height();
    if (objects.isEmpty() || W <= 0 || H <= 0) {
        zoom = referenceZoom = 180.0;
        panX = panY = 0.0;
        update();
        return;
    }
    const QRectF R = contentBounds(true);
    if (!R.isValid() || R.isEmpty())
        return;
    // Leaves 56 pixels in each direction and 2 percent around the content. For an 800 pixel wide
    // widget and content 4 units wide, the width allows 744 / 4.08, about 182; the smaller of the
    // two directions wins.
    const double aw = std::max(W - 56.0, 1.0), ah = std::max(H - 56.0, 1.0);
    const double z = std::clamp(std::min(aw / std::max(1.02 * R.width(), 0.001), ah / std::max(1.02 * R.height(), 0.001)),
                                8.0, 12000.0);
    // Both zooms are set together, which makes the overlay ratio in contentBoundsOverlayRect 1
    // during the fit.
    zoom = referenceZoom = z;
    const QPointF c = R.center();
    panX = -zoom * c.x();
    panY = zoom * c.y();
    // Labels and dimension lines do not shrink with the objects here, so one correction may not be
    // enough and the result is measured again, up to five times. The factor is capped at 1, so
    // these passes only shrink: 900 pixels of content in 744 gives about 0.83. A factor within
    // 0.01 of 1 ends the loop after a last centring.
    for (int pass = 0; pass < 5; ++pass) {
        const QRectF F = previewFitContentBounds();
        if (!F.isValid() || F.isEmpty())
            break;
        const double t = std::clamp(std::min(ah / std::max(F.height(), 1.0), aw / std::max(F.width(), 1.0)), 0.25, 1.0);
        const bool settled = std::abs(t - 1.0) <= 0.01;
        if (!settled) {
            zoom = referenceZoom = std::clamp(t * zoom, 8.0, 12000.0);
            panX = -zoom * c.x();
            panY = zoom * c.y();
        }
        // Labels can stick out further on one side, so the view is centred on the measured whole
        // and not on the objects alone. It has to be measured again because zoom and pan may just
        // have changed.
        const QRectF moved = previewFitContentBounds();
        if (moved.isValid() && !moved.isEmpty()) {
            panX += W / 2.0 - moved.center().x();
            panY += H / 2.0 - moved.center().y();
        }
        if (settled)
            break;
    }
    referenceZoom = zoom;
    update();
}

namespace {

// Keeps the crop inside the picture and at least about 0.001 wide and high, so later sizes do not
// collapse to zero. Left and top win over a crossed right or bottom: left 0.5 with right 0.2 gives
// 0.5 to 0.501.
QRectF clampedCropFractions(const CanvasWidget::Object &object)
{
    const double l = std::clamp(object.cropLeft, 0.0, 0.999);
    const double t = std::clamp(object.cropTop, 0.0, 0.999);
    const double r = object.cropRight > 1.0 ? 1.0 : std::max(object.cropRight, l + 0.001);
    const double b = object.cropBottom > 1.0 ? 1.0 : std::max(object.cropBottom, t + 0.001);
    return QRectF(QPointF(l, t), QPointF(r, b));
}

} // namespace

QRectF CanvasWidget::objectCropRect(const Object &object) const
{
    return clampedCropFractions(object);
}

// Whole pixels touched by the crop; kinds other than Image use the full size, and an empty size
// gives a null rectangle.
QRect objectCropPixelRect(const CanvasWidget::Object &object, QSize size)
{
    if (size.isEmpty())
        return QRect();
    if (object.kind != CanvasWidget::Image)
        return QRect(QPoint(0, 0), size);
    const int w = std::max(size.width(), 1), h = std::max(size.height(), 1);
    const QRectF c = clampedCropFractions(object);
    // Rounds outwards so partly covered pixels are kept, and forces at least one pixel. At width
    // 100, a crop from 0.255 to 0.501 gives left 25 and right 51. The right and bottom values are
    // exclusive, while QRect's two-point constructor takes inclusive corners, hence the minus one:
    // pixels 25 to 50.
    const int left = std::clamp(int(std::floor(c.left() * w)), 0, w - 1);
    const int top = std::clamp(int(std::floor(c.top() * h)), 0, h - 1);
    const int right = std::clamp(int(std::ceil(c.right() * w)), left + 1, w);
    const int bottom = std::clamp(int(std::ceil(c.bottom() * h)), top + 1, h);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The same crop without rounding to whole pixels, with fractional edges. It applies the crop
// fractions whatever the object's kind.
QRectF objectCropSourceRect(const CanvasWidget::Object &object, QSize size)
{
    if (size.isEmpty())
        return QRectF();
    const QRectF c = clampedCropFractions(object);
    return QRectF(c.left() * size.width(), c.top() * size.height(), c.width() * size.width(),
                  c.height() * size.height());
}

// Works in whatever unit the rectangle has, so it serves canvas units as well as widget pixels. A
// rectangle from -100 to 100 cropped from 0.25 to 0.75 becomes -50 to 50. Its top is the smaller
// y, so it expects y pointing down.
QRectF CanvasWidget::mapCropRect(const QRectF &rect, const Object &object) const
{
    const QRectF c = objectCropRect(object);
    return QRectF(rect.left() + c.left() * rect.width(), rect.top() + c.top() * rect.height(),
                  rect.width() * c.width(), rect.height() * c.height())
        .normalized();
}

// Comments are measured from their bounds, other kinds from scale times base size. The sign of the
// scale is kept, so callers that need a positive size normalize the rectangle or take the absolute
// value.
double CanvasWidget::objectScaledWidth(const Object &object) const
{
    return object.kind == Comment ? commentBounds(object).width() : object.scaleX * object.baseWidth;
}

double CanvasWidget::objectScaledHeight(const Object &object) const
{
    return object.kind == Comment ? commentBounds(object).height() : object.scaleY * object.baseHeight;
}

// Unrotated rectangle around the object's position with y pointing down. A cropped picture keeps
// its place within the full frame, so this rectangle need not be centred on zero.
QRectF CanvasWidget::objectLocalRect(const Object &object) const
{
    const double w = objectScaledWidth(object), h = objectScaledHeight(object);
    const QRectF rect(-w / 2, -h / 2, w, h);
    return object.kind == Image ? mapCropRect(rect, object) : rect.normalized();
}

namespace {

// Turns local y, which points down, into canvas y, which points up, and rotates counter-clockwise
// for positive angles. At 0 degrees local (0, 1) lands one unit below the object's position; at 90
// degrees local (1, 0) lands one unit above it.
QPointF localToCanvas(const CanvasWidget::Object &object, const QPointF &local)
{
    const double theta = object.rotation * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    return QPointF(object.x + local.x() * c + local.y() * s, object.y + local.x() * s - local.y() * c);
}

QList<QPointF> rectCornersOnCanvas(const CanvasWidget::Object &object, const QRectF &r)
{
    return {localToCanvas(object, QPointF(r.left(), r.bottom())), localToCanvas(object, QPointF(r.right(), r.bottom())),
            localToCanvas(object, QPointF(r.right(), r.top())), localToCanvas(object, QPointF(r.left(), r.top()))};
}

// Comment bounds are already in canvas coordinates, so the object's rotation is not applied here.
QList<QPointF> commentCorners(const CanvasWidget::Object &object)
{
    // Canvas y is up: the top edge is the larger y.
    const QRectF b = commentBounds(object);
    return {QPointF(b.left(), b.bottom()), QPointF(b.right(), b.bottom()), QPointF(b.right(), b.top()),
            QPointF(b.left(), b.top())};
}

} // namespace

QList<QPointF> CanvasWidget::objectCorners(const Object &object) const
{
    if (object.kind == Comment)
        return commentCorners(object);
    return rectCornersOnCanvas(object, objectLocalRect(object));
}

// Corners of the full frame before cropping, whereas objectCorners follows the visible part of a
// picture. The two agree for an uncropped object.
QList<QPointF> CanvasWidget::objectFrameCorners(const Object &object) const
{
    if (object.kind == Comment)
        return commentCorners(object);
    const double w = objectScaledWidth(object), h = objectScaledHeight(object);
    return rectCornersOnCanvas(object, QRectF(-w / 2, -h / 2, w, h).normalized());
}

QRectF CanvasWidget::objectBounds(const Object &object) const
{
    return boundsOf(objectCorners(object));
}

QRectF CanvasWidget::objectFrameBounds(const Object &object) const
{
    if (object.kind == Comment)
        return commentBounds(object);
    return boundsOf(objectFrameCorners(object));
}

// Maps the corners first and takes the bounds afterwards, so a map that flips y, such as
// canvasToWidget, still gives a proper rectangle and a rotated object gets a tight one.
QRectF CanvasWidget::mappedObjectBounds(const Object &object, const std::function<QPointF(const QPointF &)> &map) const
{
    QList<QPointF> corners = objectCorners(object);
    for (QPointF &corner : corners)
        corner = map(corner);
    return boundsOf(corners);
}

QSize CanvasWidget::objectPixelSize(const Object &object) const
{
    if (object.kind == Comment)
        return commentLabelPixelSize(object);
    if (object.kind == TextBox)
        return textBoxRasterSize(object);
    // The order is the priority: a recorded native size wins over the texture, the texture over
    // the stored texture size, and the picture's own size comes last.
    if (object.nativePixelSize.isValid() && object.nativePixelSize.width() >= 1 && object.nativePixelSize.height() >= 1)
        return object.nativePixelSize;
    if (object.guideTexture && object.guideTexture->isValid())
        return object.guideTexture->size;
    if (!object.textureSize.isEmpty())
        return object.textureSize;
    if (!object.image.isNull())
        return object.image.size();
    // With no pixel source, one pixel stands for 0.001 base units, so a base width of 1.2 gives
    // 1200. Neither side goes below 1.
    return QSize(std::max(1, roundToInt(object.baseWidth / 0.001)), std::max(1, roundToInt(object.baseHeight / 0.001)));
}

// Size of the upright box around the rotated object, in canvas units and in pixels. Each side is
// the sum of both edges projected on that axis: 400x200 pixels turned by 30 degrees gives about
// 446x373, and by 90 degrees 200x400.
CanvasWidget::ObjectDimensions CanvasWidget::objectDimensions(const Object &object) const
{
    const QRectF local = objectLocalRect(object);
    const double w = std::abs(local.width()), h = std::abs(local.height());
    const double theta = object.rotation * std::numbers::pi / 180.0;
    const double s = std::abs(std::sin(theta)), c = std::abs(std::cos(theta));
    const QSize pixels = objectPixelSize(object);
    const QRectF crop = objectCropRect(object);
    const bool picture = object.kind == Image;
    // The pixel edges take in scale and crop, so a picture at half scale reports half its pixels.
    // Only pictures are cropped.
    const double A = std::abs(object.scaleX) * std::max(1, pixels.width()) * (picture ? crop.width() : 1.0);
    const double B = std::abs(object.scaleY) * std::max(1, pixels.height()) * (picture ? crop.height() : 1.0);
    ObjectDimensions d;
    d.boundsWidth = s * h + c * w;
    d.boundsHeight = s * w + c * h;
    d.pixelWidth = std::max(1, roundToInt(s * B + c * A));
    d.pixelHeight = std::max(1, roundToInt(c * B + s * A));
    return d;
}

// Canvas position of the middle of the visible part. If only the left half is kept, the crop
// centre is at 0.25, which moves the point a quarter of the width to the left before rotation.
QPointF CanvasWidget::cropCentre(const Object &object) const
{
    const QPointF c = objectCropRect(object).center();
    const double w = objectScaledWidth(object), h = objectScaledHeight(object);
    return localToCanvas(object, QPointF(w * (c.x() - 0.5), h * (c.y() - 0.5)));
}

bool CanvasWidget::isDrawable(const Object &object) const
{
    if (!object.visible)
        return false;
    if (object.kind == Comment || object.kind == TextBox)
        return true;
    // A picture counts as soon as one of its sources exists: the image, a valid guide texture or a
    // texture view.
    return !object.image.isNull() || (object.guideTexture && object.guideTexture->isValid()) || bool(object.textureView);
}

QRectF CanvasWidget::contentBounds(bool allObjects) const
{
    QRectF result;
    for (const Object &object : objects) {
        if (!isDrawable(object))
            continue;
        // With allObjects false only guide images count. If nothing qualifies, the result stays
        // null.
        if (!allObjects && !object.isGuideImage())
            continue;
        result = unite(result, objectBounds(object));
    }
    return result;
}

// Pixels per base unit, taken from the densest guide image in each direction separately. Guides of
// 2000 and 1000 pixels, both 2.0 wide, give 1000. Without drawable guides both values are 0, which
// contentPixelSize treats as no content. The small divisor floor keeps a zero base size from
// dividing by zero.
std::pair<double, double> CanvasWidget::guidePixelDensity() const
{
    double x = 0.0, y = 0.0;
    for (const Object &object : objects) {
        if (!isDrawable(object) || !object.isGuideImage())
            continue;
        const QSize pixels = objectPixelSize(object);
        x = std::max(x, std::max(1, pixels.width()) / std::max(object.baseWidth, 1e-6));
        y = std::max(y, std::max(1, pixels.height()) / std::max(object.baseHeight, 1e-6));
    }
    return {x, y};
}

QSize CanvasWidget::contentPixelSize() const
{
    const QRectF R = contentBounds(false);
    const auto [x, y] = guidePixelDensity();
    if (!R.isValid() || R.isEmpty() || x <= 0.0 || y <= 0.0)
        return QSize();
    // Guide bounds times the highest density, so the densest guide sets the scale: 4.5 units at
    // 1000 pixels per unit gives 4500.
    return QSize(std::max(1, roundToInt(R.width() * x)), std::max(1, roundToInt(R.height() * y)));
}

QRectF CanvasWidget::previewFitContentBounds() const
{
    QRectF result;
    const auto map = [this](const QPointF &p) { return canvasToWidget(p); };
    for (const Object &object : objects) {
        if (!isDrawable(object))
            continue;
        const QRectF r = mappedObjectBounds(object, map);
        if (!r.isEmpty())
            result = unite(result, r);
    }
    // The overlay functions drop labels that miss the clip rectangle. Fitting has to see labels
    // outside the widget too, so it passes a very large one.
    const QRectF C(-1e8, -1e8, 2e8, 2e8);
    for (const QRectF &r : {visibleObjectDimensionBounds(C), contentBoundsOverlayRect(C)})
        if (!r.isEmpty())
            result = unite(result, r);
    return result;
}

// Like the bounds used for fitting, but limited to what the widget shows and with room around the
// selection.
QRectF CanvasWidget::previewCopyContentBounds() const
{
    const QRectF V(0, 0, width(), height());
    QRectF result;
    // Cuts each piece to the widget before joining it, so an object far outside cannot stretch the
    // result.
    const auto take = [&](const QRectF &r) {
        if (r.isEmpty() || !rectsIntersect(r, V))
            return;
        const QRectF clipped = r.normalized().intersected(V);
        if (!clipped.isEmpty())
            result = unite(result, clipped);
    };
    const auto map = [this](const QPointF &p) { return canvasToWidget(p); };
    for (const Object &object : objects)
        if (isDrawable(object))
            take(mappedObjectBounds(object, map));
    take(visibleObjectDimensionBounds(V));
    take(contentBoundsOverlayRect(V));
    if (isValidIndex(currentIndex)) {
        const QRectF s = selectionBounds();
        if (s.isValid() && !s.isEmpty()) {
            // Same mapping as canvasToWidget, written out for a rectangle: the larger canvas y
            // becomes the smaller widget y, so bottom and top swap roles. The 70 pixel margin is
            // added in widget pixels and therefore does not depend on the zoom.
            QRectF widgetRect = QRectF(QPointF(s.left() * zoom, -s.bottom() * zoom), QPointF(s.right() * zoom, -s.top() * zoom))
                                    .normalized()
                                    .translated(width() / 2.0 + panX, height() / 2.0 + panY);
            take(widgetRect.adjusted(-70, -70, 70, 70));
        }
    }
    return result;
}

// Converts the visible content from widget pixels to pixels of the given image, whose resolution
// may differ. Without content or widget area the whole image is used.
QRect CanvasWidget::copyViewCropRect(const QSize &imageSize) const
{
    const QRect whole(0, 0, imageSize.width(), imageSize.height());
    const QRectF widgetRect(0, 0, width(), height());
    const QRectF B = previewCopyContentBounds();
    if (B.isEmpty() || widgetRect.isEmpty())
        return whole;
    const QRectF grown = B.adjusted(-4, -4, 4, 4).intersected(widgetRect);
    if (grown.isEmpty())
        return whole;
    const double fx = imageSize.width() / double(std::max(width(), 1));
    const double fy = imageSize.height() / double(std::max(height(), 1));
    // Rounds outwards so edge pixels are kept, then clamps to the image. For a 1600x1200 image of
    // an 800x600 widget, content from (100, 50) to (300, 250) grows by 4 to (96, 46) and (304,
    // 254), giving a 416x416 crop at (192, 92).
    const int x0 = std::clamp(int(std::floor(grown.left() * fx)), 0, imageSize.width());
    const int y0 = std::clamp(int(std::floor(grown.top() * fy)), 0, imageSize.height());
    const int x1 = std::min(imageSize.width(), std::max(int(std::ceil(grown.right() * fx)), x0));
    const int y1 = std::min(imageSize.height(), std::max(int(std::ceil(grown.bottom() * fy)), y0));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QRect CanvasWidget::nonBackgroundRect(const QImage &image) const
{
    if (image.isNull())
        return QRect();
    // Format_ARGB32 has one QRgb per pixel, which is what allows the scan lines below to be read
    // as QRgb arrays.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QColor bg = backgroundColor();
    // Starts inside out, so the first differing pixel sets all four edges; right still being -1
    // afterwards means no pixel differed. A channel may be off by 3 and still count as background,
    // so 42 to 48 matches 45.
    int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - bg.red()) <= 3 && std::abs(qGreen(p) - bg.green()) <= 3
                && std::abs(qBlue(p) - bg.blue()) <= 3)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return QRect();
    // The found area is inclusive on both ends and gets a margin of 4 pixels, cut at the image
    // edge.
    return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-4, -4, 4, 4).intersected(argb.rect());
}

// Space taken by the labels and dimension lines around the guides, in widget pixels. It returns a
// null rectangle when there are no usable guide bounds or no label meets the clip.
QRectF CanvasWidget::contentBoundsOverlayRect(const QRectF &clip) const
{
    const QRectF G = guideContentBounds();
    const QSize P = pixelSizeForBounds(G);
    if (!G.isValid() || G.isEmpty() || P.isEmpty())
        return QRectF();
    // The y flip swaps top and bottom, so the mapped rectangle has to be normalized.
    const QRectF E = QRectF(canvasToWidget(G.topLeft()), canvasToWidget(G.bottomRight())).normalized();
    // Current zoom relative to the last fit: 1 right after fitting, 2 after zooming in to twice
    // that. Line distances, title and resolution text use this ratio, while the two dimension
    // labels are requested at a fixed scale of 1.0.
    const double r = std::max(zoom / std::max(referenceZoom, 1e-6), 1e-6);
    const double d = 42 * r, e = 3 * r;
    const LabelImage widthLabel = scaledLabelImage(QStringLiteral("%1px").arg(P.width()), 23, QColor(165, 28, 34, 255),
                                                   QColor(255, 245, 245, 255), QColor(55, 0, 0, 235), true, 1.0, 6.0);
    const LabelImage heightLabel = scaledLabelImage(QStringLiteral("%1px").arg(P.height()), 23, QColor(165, 28, 34, 255),
                                                    QColor(255, 245, 245, 255), QColor(55, 0, 0, 235), true, 1.0, 6.0);
    const QString titleText = titleVisible ? title.trimmed() : QString();
    const LabelImage titleLabel = contentBoundsText(titleText, 40, r);
    const LabelImage resolutionLabel = contentBoundsText(QStringLiteral("%1x%2px").arg(P.width()).arg(P.height()), 36, r);

    QList<QRectF> counted;
    if (boundsDimensionsVisible && !widthLabel.image.isNull()) {
        const QRectF lines = boundsOf({QPointF(E.left(), E.top() - e), QPointF(E.left(), E.top() - d),
                                       QPointF(E.right(), E.top() - e), QPointF(E.right(), E.top() - d)})
                                 .adjusted(-9, -9, 9, 9);
        counted << lines.united(labelRect(widthLabel, QPointF(E.center().x(), E.top() - d), false));
    }
    if (!titleLabel.image.isNull()) {
        // The title is placed by its centre, above the width label if there is one. At ratio 1,
        // with a label 30 high and a title 50 high, the centre is 42 + 15 + 25 + 8 = 90 above the
        // content, which leaves a gap of 8 between them.
        const double half = labelDrawSize(titleLabel).height() / 2;
        double ty;
        if (boundsDimensionsVisible)
            ty = E.top() - d - (widthLabel.image.isNull() ? 0.0 : labelDrawSize(widthLabel).height() / 2) - half - 8 * r;
        else
            ty = E.top() - half - 12 * r;
        counted << labelRect(titleLabel, QPointF(E.center().x(), ty), false);
    }
    if (boundsDimensionsVisible && !heightLabel.image.isNull()) {
        // The height line stands to the left of the content; its label is turned upright, so its
        // width and height are swapped for the bounds.
        const QRectF lines = boundsOf({QPointF(E.left() - e, E.top()), QPointF(E.left() - d, E.top()),
                                       QPointF(E.left() - e, E.bottom()), QPointF(E.left() - d, E.bottom())})
                                 .adjusted(-9, -9, 9, 9);
        counted << lines.united(labelRect(heightLabel, QPointF(E.left() - d, E.center().y()), true));
    }
    if (boundsResolutionVisible && !resolutionLabel.image.isNull())
        counted << labelRect(resolutionLabel,
                             QPointF(E.center().x(), E.bottom() + 40 * r + labelDrawSize(resolutionLabel).height() / 2),
                             false);
    QRectF result;
    // Each piece is tested against the clip by itself and joined whole if it touches it. The
    // result can therefore reach beyond the clip, and previewCopyContentBounds cuts it afterwards.
    for (const QRectF &rect : counted) {
        const QRectF n = rect.normalized();
        if (!n.isEmpty() && rectsIntersect(n, clip))
            result = unite(result, n);
    }
    return result;
}

QRectF CanvasWidget::visibleObjectDimensionBounds(const QRectF &clip) const
{
    QRectF result;
    for (const Object &object : objects) {
        if (!isDrawable(object) || (!object.showWidthDimension && !object.showHeightDimension))
            continue;
        const ObjectDimensions D = objectDimensions(object);
        QTransform M;
        const QPointF centre = canvasToWidget(QPointF(object.x, object.y));
        // Points are rotated first and then moved to the object's centre. The angle is negated
        // because widget y points down while object rotation is counter-clockwise on the canvas.
        M.translate(centre.x(), centre.y());
        M.rotate(-object.rotation);
        const double W = objectScaledWidth(object) * zoom, H = objectScaledHeight(object) * zoom;
        // Built in widget pixels before rotation, so the offsets of 3 and 34 below keep their size
        // at any zoom.
        QRectF L(-W / 2, -H / 2, W, H);
        if (object.kind == Image)
            L = mapCropRect(L, object);
        const auto mapped = [&M](double x, double y) { return M.map(QPointF(x, y)); };
        if (object.showWidthDimension) {
            const LabelImage label = scaledLabelImage(QStringLiteral("%1px").arg(D.pixelWidth), 18, Qt::transparent,
                                                      QColor(245, 245, 245, 255), Qt::transparent, false, 1.0, 6.0);
            if (!label.image.isNull()) {
                // The width line runs below the object's own bottom edge and turns with the
                // object, but the label's rectangle is added unrotated around the mapped point.
                QRectF r = boundsOf({mapped(L.left(), L.bottom() + 3), mapped(L.left(), L.bottom() + 34),
                                     mapped(L.right(), L.bottom() + 3), mapped(L.right(), L.bottom() + 34)})
                               .adjusted(-7, -7, 7, 7);
                r = r.united(labelRect(label, mapped(L.center().x(), L.bottom() + 34), false));
                if (!r.isEmpty() && rectsIntersect(r, clip))
                    result = unite(result, r);
            }
        }
        if (object.showHeightDimension) {
            const LabelImage label = scaledLabelImage(QStringLiteral("%1px").arg(D.pixelHeight), 18, Qt::transparent,
                                                      QColor(245, 245, 245, 255), Qt::transparent, false, 1.0, 6.0);
            if (!label.image.isNull()) {
                // Same construction along the object's right edge, with the label's sides swapped
                // because it stands upright.
                QRectF r = boundsOf({mapped(L.right() + 3, L.top()), mapped(L.right() + 34, L.top()),
                                     mapped(L.right() + 3, L.bottom()), mapped(L.right() + 34, L.bottom())})
                               .adjusted(-7, -7, 7, 7);
                r = r.united(labelRect(label, mapped(L.right() + 34, L.center().y()), true));
                if (!r.isEmpty() && rectsIntersect(r, clip))
                    result = unite(result, r);
            }
        }
    }
    return result;
}
