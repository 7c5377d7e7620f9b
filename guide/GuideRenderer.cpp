#include "guide/GuideRenderer.h"

#include "guide/DrawingFont.h"
#include "guide/DrawingHelpers.h"
#include "guide/GuideColors.h"
#include "guide/MaskShapes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

QPen solidPen(const QColor &color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Opacities come from files; NaN would otherwise pass std::clamp untouched.
double clampUnit(double value)
{
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

void applyMirror(QPainter &painter, int width)
{
    painter.scale(-1.0, 1.0);
    painter.translate(-width, 0.0);
}

// The font a label gets in a cell of the given size, measured against the
// guide's reference label.
QFont fittedCellFont(const GuideSettings &settings, const QString &sample, const QSizeF &cell)
{
    const double base = std::max(std::min(cell.width(), cell.height()), 1.0) * 15.0 / 55.0
                        * settings.font_scale;
    QFont font = guideFont(roundToInt(base), 700);
    const double margin = std::max(cell.width() * 0.05, 1.0);
    const double boxWidth = std::max(cell.width() - 2.0 * margin, 1.0);

    const QFontMetricsF metrics(font);
    double widest = 1.0;
    qsizetype longest = 1;
    const QStringList parts = sample.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        widest = std::max(widest, metrics.horizontalAdvance(part));
        longest = std::max(longest, part.size());
    }

    int pixelSize = font.pixelSize();
    const double f = std::min(boxWidth / widest, 1.0);
    if (f < 1.0)
        pixelSize = std::max(roundToInt(pixelSize * f), 1);
    const int cap = std::max(roundToInt(std::floor(boxWidth / (double(longest) * 0.58))), 1);
    pixelSize = std::min(pixelSize, cap);
    font.setPixelSize(pixelSize);
    return font;
}

QRectF cellTextBox(const QRectF &cell)
{
    const double margin = std::max(cell.width() * 0.05, 1.0);
    return cell.adjusted(margin, 0.0, -margin, 0.0);
}

// Every cell of one render has the same size and reference label, so the
// fitted font is measured once instead of once per cell.
class CellLabelPainter {
public:
    CellLabelPainter(QPainter &painter, const GuideSettings &settings, const QString &reference)
        : painter_(painter), settings_(settings), reference_(reference)
    {
        painter_.save();
    }
    ~CellLabelPainter() { painter_.restore(); }
    CellLabelPainter(const CellLabelPainter &) = delete;
    CellLabelPainter &operator=(const CellLabelPainter &) = delete;

    void draw(const QString &label, const QRectF &cell)
    {
        const QString &sample = reference_.isEmpty() ? label : reference_;
        if (!haveFont_ || cell.size() != fontCellSize_ || sample != fontSample_) {
            painter_.setFont(fittedCellFont(settings_, sample, cell.size()));
            fontCellSize_ = cell.size();
            fontSample_ = sample;
            haveFont_ = true;
        }
        painter_.drawText(cellTextBox(cell), Qt::AlignCenter, label);
    }

private:
    QPainter &painter_;
    const GuideSettings &settings_;
    const QString reference_;
    bool haveFont_ = false;
    QSizeF fontCellSize_;
    QString fontSample_;
};

void drawCenteredText(QPainter &painter, const QRectF &box, int pixelSize, const QString &text)
{
    painter.save();
    painter.setOpacity(0.8);
    painter.setPen(solidPen(Qt::white, 1.0));
    painter.setFont(guideFont(pixelSize, 700));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace

qint64 guideCellLimit(int width, int height)
{
    return std::min<qint64>(kMaxPaletteColors,
                            std::max(qint64(width) * height, kMinGuideCellLimit));
}

QFont guideFont(int pixelSize, int weight)
{
    QFont font(drawingFontFamily(), 10, weight, false);
    // Only the ExtraBold face is ours; without the style name fontconfig hands
    // lighter weights to whatever other Nanum faces the system has installed.
    font.setStyleName(QStringLiteral("ExtraBold"));
    font.setPixelSize(std::max(pixelSize, 1));
    useWholePixelGlyphs(font);
    return font;
}

QString squareStatusText(bool notSquare)
{
    if (QLocale::system().language() == QLocale::Korean)
        return notSquare ? QStringLiteral("정사각형 아님") : QStringLiteral("정사각형");
    return notSquare ? QStringLiteral("Not square") : QStringLiteral("Square");
}

QImage rotateGuideImage(const QImage &image)
{
    if (image.isNull())
        return QImage();
    QTransform transform;
    transform.rotate(-90.0, Qt::ZAxis);
    return image.transformed(transform, Qt::SmoothTransformation);
}

void drawFittedCellText(QPainter &painter, const GuideSettings &settings, const QString &label,
                        const QRectF &cell, const QString &referenceLabel)
{
    const QString &sample = referenceLabel.isEmpty() ? label : referenceLabel;
    painter.save();
    painter.setFont(fittedCellFont(settings, sample, cell.size()));
    painter.drawText(cellTextBox(cell), Qt::AlignCenter, label);
    painter.restore();
}

void drawGuideGridLines(QPainter &painter, const GuideSettings &settings, int width, int height,
                        int columns, int rows, double cellWidth, double cellHeight)
{
    if (!settings.display_cell_boundary)
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(solidPen(QColor(225, 232, 242, 56),
                            std::max(std::min(width, height) / 1100.0, 1.0)));
    const int lastColumn = std::max(columns, 1);
    for (int i = 0; i <= lastColumn; ++i) {
        const double x = settings.inverse_x ? width - i * cellWidth : i * cellWidth;
        painter.drawLine(QPointF(x, 0.0), QPointF(x, height));
    }
    const int lastRow = std::max(rows, 1);
    for (int j = 0; j <= lastRow; ++j) {
        const double y = settings.inverse_y ? height - j * cellHeight : j * cellHeight;
        painter.drawLine(QPointF(0.0, y), QPointF(width, y));
    }
    painter.restore();
}

QPainterPath guideLayerMaskPath(const QRectF &layerRect, const QString &shape,
                                double cornerRadius, const QList<CurveMaskPoint> &points)
{
    if (normalizedMaskShape(shape) == QLatin1String("circle"))
        return curveMaskPath(defaultCurveMaskPoints(layerRect.center(), layerRect.size(), 0.0),
                             true);
    return maskShapePath(layerRect, shape, cornerRadius, points);
}

void drawGuideLayers(QPainter &painter, const GuideSettings &settings, int width, int height)
{
    if (settings.image_objects.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (settings.flip_h)
        applyMirror(painter, width);

    for (const GuideImageObject &layer : settings.image_objects) {
        const bool mask = layer.isMask();
        if (!layer.visible)
            continue;
        QImage image;
        if (!mask) {
            const QString path = QDir::fromNativeSeparators(layer.file_path.trimmed());
            if (path.isEmpty())
                continue;
            image = QImage(path);
            if (image.isNull())
                continue;
        }
        const double w = layer.width > 0.0 ? layer.width : double(image.width());
        const double h = layer.height > 0.0 ? layer.height : double(image.height());
        if (!(w > 0.0 && h > 0.0))
            continue;

        painter.save();
        painter.setOpacity(clampUnit(layer.opacity));
        const QRectF rect(-w / 2.0, -h / 2.0, w, h);
        if (!mask) {
            painter.translate(layer.center_x, layer.center_y);
            painter.rotate(layer.rotation_degrees);
            const double l = clampUnit(layer.crop_left);
            const double t = clampUnit(layer.crop_top);
            const double r = clampUnit(layer.crop_right);
            const double b = clampUnit(layer.crop_bottom);
            if (r - l >= 0.001 && b - t >= 0.001) {
                const double iw = image.width();
                const double ih = image.height();
                painter.drawImage(QRectF(rect.left() + w * l, rect.top() + h * t, w * (r - l),
                                         h * (b - t)),
                                  image, QRectF(iw * l, ih * t, iw * (r - l), ih * (b - t)));
            } else {
                painter.drawImage(rect, image);
            }
            painter.restore();
            continue;
        }

        const QColor color = layer.fill_color.isValid() ? layer.fill_color : QColor(0, 0, 0);
        const QPainterPath outline = guideLayerMaskPath(rect, layer.mask_shape,
                                                        layer.corner_radius,
                                                        layer.mask_curve_points);
        QPainterPath wireframe;
        const bool hasWireframe = layer.mask_wireframe
                                  && normalizedMaskShape(layer.mask_shape)
                                         == QLatin1String("circle");
        if (hasWireframe) {
            CircleMaskShape circle;
            circle.center = QPointF(0.0, 0.0);
            circle.size = QSizeF(w, h);
            circle.uLines = layer.mask_u_lines;
            circle.vLines = layer.mask_v_lines;
            wireframe = circleMaskPath(circle);
        }
        const int luminance = 299 * color.red() + 587 * color.green() + 114 * color.blue();
        const int grey = luminance > 144999 ? 20 : 245;
        const double thickness = std::isnan(layer.mask_wireframe_thickness)
                                     ? 0.1
                                     : std::clamp(layer.mask_wireframe_thickness, 0.1, 64.0);
        const QPen wirePen(QBrush(QColor(grey, grey, grey, 220)), thickness, Qt::SolidLine,
                           Qt::RoundCap, Qt::RoundJoin);

        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        if (layer.mask_inverse) {
            QTransform placement;
            placement.translate(layer.center_x, layer.center_y);
            placement.rotate(layer.rotation_degrees);
            QPainterPath cover;
            cover.setFillRule(Qt::OddEvenFill);
            cover.addRect(QRectF(0.0, 0.0, width, height));
            cover.addPath(placement.map(outline));
            painter.drawPath(cover);
            if (hasWireframe) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(wirePen);
                painter.drawPath(placement.map(wireframe));
            }
        } else {
            painter.translate(layer.center_x, layer.center_y);
            painter.rotate(layer.rotation_degrees);
            painter.drawPath(outline);
            if (hasWireframe) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(wirePen);
                painter.drawPath(wireframe);
            }
        }
        painter.restore();
    }
    painter.restore();
}

namespace {

QImage renderGuideImageInThisThread(const GuideSettings &settings, const QImage &logo, QSize displaySize,
                                    double logoOpacity, const QColor &logoTint, QString *error);

} // namespace

// Qt's raster engine hands every batch of spans of a large fill (a long vertical line, a big
// glyph outline) to the global thread pool and waits for it, unless it already runs on a
// thread of that pool. A guide has thousands of such batches, and their hand-overs cost
// more than the fills, so the guide is drawn on a pool thread in one go; when the pool has
// no thread free at once, here.
QImage renderGuideImage(const GuideSettings &settings, const QImage &logo, QSize displaySize,
                        double logoOpacity, const QColor &logoTint, QString *error)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread()))
        return renderGuideImageInThisThread(settings, logo, displaySize, logoOpacity, logoTint, error);
    QImage image;
    QString reason;
    QSemaphore done;
    const bool started = pool->tryStart([&] {
        image = renderGuideImageInThisThread(settings, logo, displaySize, logoOpacity, logoTint, &reason);
        done.release();
    });
    if (!started)
        return renderGuideImageInThisThread(settings, logo, displaySize, logoOpacity, logoTint, error);
    done.acquire();
    if (error)
        *error = reason;
    return image;
}

namespace {

QImage renderGuideImageInThisThread(const GuideSettings &settings, const QImage &logo, QSize displaySize,
                                    double logoOpacity, const QColor &logoTint, QString *error)
{
    // No tint rule exists for the CPU renderer yet; the logo keeps its own colours.
    Q_UNUSED(logoTint);
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QImage();
    };
    if (error)
        error->clear();

    const int W = std::max(settings.pixel_width, 4);
    const int H = std::max(settings.pixel_height, 4);
    if (W > kMaxGuideImageSide || H > kMaxGuideImageSide || qint64(W) * H > kMaxGuideImagePixels)
        return fail(QCoreApplication::translate("GuideRenderer",
                                               "The guide image of %1 x %2 pixels is too large to render "
                                               "(at most %3 pixels per side and %4 megapixels).")
                        .arg(W)
                        .arg(H)
                        .arg(kMaxGuideImageSide)
                        .arg(kMaxGuideImagePixels / (1024 * 1024)));
    {
        qint64 columns = std::max(settings.col, 0);
        qint64 rows = std::max(settings.row, 0);
        if (settings.real_square) {
            const qint64 s = std::max(settings.real_square_width, 1);
            columns = (W + s - 1) / s;
            rows = (H + s - 1) / s;
        }
        if (columns * rows > guideCellLimit(W, H))
            return fail(QCoreApplication::translate("GuideRenderer",
                                                   "The grid of %1 x %2 cells is too fine for a guide image "
                                                   "of %3 x %4 pixels (at most %5 cells).")
                            .arg(columns)
                            .arg(rows)
                            .arg(W)
                            .arg(H)
                            .arg(guideCellLimit(W, H)));
    }
    if (!displaySize.isValid() || displaySize.width() < 1 || displaySize.height() < 1)
        displaySize = QSize(W, H);
    const double aspect = settings.real_height > 0
                              ? double(settings.real_width) / double(settings.real_height)
                              : 1.0;
    const int pattern = std::clamp(settings.guide_pattern, 0, 1);

    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return fail(QCoreApplication::translate("GuideRenderer",
                                               "There is not enough memory for a guide image of %1 x %2 pixels.")
                        .arg(W)
                        .arg(H));
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QTransform initialTransform = painter.transform();
    if (settings.flip_h)
        applyMirror(painter, W);

    const QColor labelColor = guideGridLineColor(settings);
    bool notSquare = false;

    // Cells are painted as integer rectangles straight into the image; clipping
    // them first keeps oversized square cells cheap.
    const QRect imageRect(0, 0, W, H);
    auto fillCell = [&](const QRect &cell, const QColor &color) {
        const QRect visible = cell.intersected(imageRect);
        if (!visible.isEmpty())
            painter.fillRect(visible, color);
    };

    // A faint diagonal across every cell, from its top-left corner.
    auto drawCrosslines = [&](int columns, int rows, const auto &cellRect) {
        painter.save();
        painter.setOpacity(pattern == 1 ? 0.18 : 0.2);
        painter.setPen(solidPen(Qt::white, 1.0));
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < rows; ++r) {
                const QRectF cell(cellRect(c, r));
                painter.drawLine(cell.topLeft(), cell.bottomRight());
            }
        }
        painter.restore();
    };

    if (settings.real_square) {
        const int s = std::max(settings.real_square_width, 1);
        const int columns = std::max(int((qint64(W) + s - 1) / s), 1);
        const int rows = std::max(int((qint64(H) + s - 1) / s), 1);
        auto cellRect = [&](int c, int r) {
            const qint64 x = settings.inverse_x ? W - qint64(c + 1) * s : qint64(c) * s;
            const qint64 y = settings.inverse_y ? H - qint64(r + 1) * s : qint64(r) * s;
            return QRect(int(x), int(y), s, s);
        };
        const QString reference = guideCellLabel(rows - 1, columns - 1, settings);
        if (settings.display_number) {
            painter.setPen(solidPen(labelColor, 1.0));
            CellLabelPainter labels(painter, settings, reference);
            for (int c = 0; c < columns; ++c) {
                for (int r = 0; r < rows; ++r) {
                    const QRect cell = cellRect(c, r);
                    fillCell(cell, guideCellColor(c, r, columns, rows, settings));
                    labels.draw(guideCellLabel(r, c, settings), QRectF(cell));
                }
            }
        } else {
            for (int c = 0; c < columns; ++c)
                for (int r = 0; r < rows; ++r)
                    fillCell(cellRect(c, r), guideCellColor(c, r, columns, rows, settings));
        }
        drawGuideGridLines(painter, settings, W, H, columns, rows, s, s);

        if (settings.display_crossline)
            drawCrosslines(columns, rows, cellRect);
    } else {
        const int columns = settings.col;
        const int rows = settings.row;
        const double cw = double(W) / std::max(columns, 1);
        const double ch = double(H) / std::max(rows, 1);
        notSquare = std::abs(cw - ch) > 0.001;
        const int cellW = int(std::ceil(cw));
        const int cellH = int(std::ceil(ch));
        auto cellRect = [&](int c, int r) {
            const double x = settings.inverse_x ? W - (c + 1) * cw : c * cw;
            const double y = settings.inverse_y ? H - (r + 1) * ch : r * ch;
            return QRect(int(std::floor(x)), int(std::floor(y)), cellW, cellH);
        };
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < rows; ++r) {
                const QRect cell = cellRect(c, r);
                fillCell(cell, guideCellColor(c, r, columns, rows, settings));
                if (settings.display_innerline) {
                    const QRectF box(cell);
                    const QPointF center = box.center();
                    painter.save();
                    painter.setOpacity(0.2);
                    painter.setPen(solidPen(Qt::white, 1.0));
                    painter.drawLine(QPointF(center.x(), box.top()),
                                     QPointF(center.x(), box.bottom()));
                    painter.drawLine(QPointF(box.left(), center.y()),
                                     QPointF(box.right(), center.y()));
                    painter.restore();
                }
            }
        }
        drawGuideGridLines(painter, settings, W, H, columns, rows, cw, ch);

        if (settings.display_number && columns > 0 && rows > 0) {
            // Grid labels read normally whatever the mirroring.
            if (settings.flip_h)
                painter.setTransform(initialTransform);
            painter.setPen(solidPen(labelColor, 1.0));
            {
                CellLabelPainter labels(painter, settings,
                                        guideCellLabel(rows - 1, columns - 1, settings));
                for (int c = 0; c < columns; ++c)
                    for (int r = 0; r < rows; ++r)
                        labels.draw(guideCellLabel(r, c, settings), QRectF(cellRect(c, r)));
            }
            if (settings.flip_h) {
                painter.setTransform(initialTransform);
                applyMirror(painter, W);
            }
        }

        if (settings.display_crossline)
            drawCrosslines(columns, rows, cellRect);
    }

    if (settings.display_centerline) {
        painter.save();
        painter.setOpacity(pattern == 1 ? 0.5 : 0.7);
        painter.setPen(solidPen(pattern == 1 ? QColor(Qt::white) : QColor(255, 0, 0), 2.0));
        for (const double f : {0.5, 0.25, 0.75}) {
            const double x = std::ceil(f * W);
            painter.drawLine(QPointF(x, 0.0), QPointF(x, H));
        }
        for (const double f : {0.5, 0.25, 0.75}) {
            const double y = std::ceil(f * H);
            painter.drawLine(QPointF(0.0, y), QPointF(W, y));
        }
        painter.restore();
    }

    if (settings.display_circle) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setOpacity(pattern == 1 ? 0.18 : 0.2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(solidPen(Qt::white, std::max(H / 300.0, 2.0)));
        painter.drawEllipse(QRectF((W - H) / 2.0, 0.0, H, H));
        const double d = std::max(H / 4.0, 1.0);
        painter.drawEllipse(QRectF(0.0, 0.0, d, d));
        painter.drawEllipse(QRectF(W - d, 0.0, d, d));
        painter.drawEllipse(QRectF(0.0, H - d, d, d));
        painter.drawEllipse(QRectF(W - d, H - d, d, d));
        painter.restore();
    }

    if (settings.display_outline) {
        painter.save();
        painter.setOpacity(0.7);
        painter.setPen(solidPen(Qt::white, 5.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(2.5, 2.5, std::max(W - 5, 0), std::max(H - 5, 0)));
        painter.restore();
    }

    // The logo and the texts are never mirrored.
    painter.setTransform(initialTransform);

    if (settings.display_logo && !logo.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setOpacity(clampUnit(logoOpacity));
        const int largeSide = aspect > 1.0 ? H / 3 : W / 4;
        const QImage large = largeSide > 0 ? logo.scaled(largeSide, largeSide,
                                                         Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation)
                                           : QImage();
        if (!large.isNull())
            painter.drawImage(QPoint((W - large.width()) / 2, (H - large.height()) / 2), large);
        const int smallSide = aspect > 1.0 ? H / 5 : W / 8;
        const QImage small = smallSide > 0 ? logo.scaled(smallSide, smallSide,
                                                         Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation)
                                           : QImage();
        if (!small.isNull()) {
            const int y = (H - small.height()) / 2;
            painter.drawImage(QPoint(W / 4 - small.width() / 2, y), small);
            painter.drawImage(QPoint(3 * W / 4 - small.width() / 2, y), small);
        }
        painter.restore();
    }

    if (settings.display_resolution)
        drawCenteredText(painter, QRectF(0.0, 0.0, W, H / 3.0), aspect > 1.0 ? H / 12 : W / 12,
                         QStringLiteral("%1x%2px").arg(displaySize.width()).arg(displaySize.height()));
    if (settings.display_real)
        drawCenteredText(painter, QRectF(0.0, 0.0, W, H / 2.0), aspect > 1.0 ? H / 20 : W / 20,
                         QStringLiteral("(%1x%2mm)").arg(settings.real_width).arg(settings.real_height));
    if (settings.display_explain && !settings.explain.isEmpty()) {
        const double n = H * 60.0 / 1200.0;
        const double b = std::max(n * 1.6, 1.0);
        drawCenteredText(painter, QRectF(0.0, 0.8 * H - b / 2.0, W, b), roundToInt(n),
                         settings.explain);
    }
    if (settings.display_square_status) {
        const double n = H * 40.0 / 1200.0;
        const double b = std::max(n * 1.6, 1.0);
        drawCenteredText(painter, QRectF(0.0, 0.86 * H - b / 2.0, W, b), roundToInt(n),
                         squareStatusText(notSquare));
    }

    drawGuideLayers(painter, settings, W, H);
    painter.end();
    return image;
}

} // namespace
