#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QString>

#include "guide/GuideSettings.h"

class QPainter;

// Largest guide image the CPU renderer makes: no side above the guide tab's
// own pixel-size limit, and at most 1 GiB of pixels.
inline constexpr int kMaxGuideImageSide = 32768;
inline constexpr qint64 kMaxGuideImagePixels = qint64(16384) * 16384;
// A grid may hold as many cells as the image has pixels, or 512 x 512 when that
// is more (the guide tab's largest grid), and never more than a palette holds:
// finer cells could not be seen, they would only take time.
inline constexpr qint64 kMinGuideCellLimit = qint64(512) * 512;
qint64 guideCellLimit(int width, int height);

// The full-size guide image: cells, labels, lines, circles, outline, logo,
// texts and layers. An invalid displaySize prints the rendered size. The logo
// tint is accepted for the callers that pass one and changes nothing yet.
// Returns a null image, with the reason in *error, only for a guide too large
// or too finely divided to render (see the limits above).
QImage renderGuideImage(const GuideSettings &settings, const QImage &logo, QSize displaySize,
                        double logoOpacity, const QColor &logoTint = QColor(),
                        QString *error = nullptr);

// A quarter turn counter-clockwise; width and height exchange.
QImage rotateGuideImage(const QImage &image);

// "Square" or "Not square", in Korean when the system locale is Korean.
QString squareStatusText(bool notSquare);

// The drawing font family at the given weight and pixel size (at least 1).
QFont guideFont(int pixelSize, int weight);

// One cell label in the painter's pen, sized so that the reference label (the
// widest of the guide) fits the cell.
void drawFittedCellText(QPainter &painter, const GuideSettings &settings, const QString &label,
                        const QRectF &cell, const QString &referenceLabel);

// The cell boundary lines at their exact fractional positions.
void drawGuideGridLines(QPainter &painter, const GuideSettings &settings, int width, int height,
                        int columns, int rows, double cellWidth, double cellHeight);

// Every visible layer of the guide, in list order. Image files are read on every call.
void drawGuideLayers(QPainter &painter, const GuideSettings &settings, int width, int height);

// Outline of a mask layer inside its unrotated rectangle.
QPainterPath guideLayerMaskPath(const QRectF &layerRect, const QString &shape,
                                double cornerRadius, const QList<CurveMaskPoint> &points);
