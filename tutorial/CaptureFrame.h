#pragma once
// The picture side of window recordings: frame sizes and bit rates, the dark margins a
// window grab can leave, screen grabs, and the virtual pointer's arrow.
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QSize>

#include <cstdint>

class QScreen;

constexpr int kCaptureFramesPerSecond = 30;
constexpr int kCaptureTickMs = 33;

// Each side rounded down to an even number, at least 2 (the encoder works on 2 x 2 blocks).
QSize evenCaptureSize(const QSize &size);
// width x height x 15 bits per second, within 8 to 50 Mbit/s.
std::int64_t captureBitRate(const QSize &size);

// Cuts the dark strips at the right and bottom edge that a window grab can leave; an image
// that is dark everywhere becomes 2 x 2.
QImage cropDarkRightBottomMargins(const QImage &image);

// The pixels of a rectangle of the screen (global coordinates) in Format_RGB32; what lies
// beyond the screen is black. Null when the screen cannot be read.
QImage grabScreenRectangle(QScreen *screen, const QRect &globalRect);

// Size of the pointer arrow for a grab of imageSize from a widget of widgetSize.
double pointerArrowScale(const QSize &imageSize, const QSize &widgetSize);
// The arrow's outline, tip first, at the given scale.
QPolygonF pointerArrowPolygon(const QPointF &tip, double scale);
// The arrow (and the green ring of a pressed button) drawn with its tip at `tip`.
void paintPointerArrow(QImage &image, const QPointF &tip, double scale, bool pressed);
