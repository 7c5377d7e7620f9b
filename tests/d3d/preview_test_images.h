#pragma once
// Small pictures and colour arithmetic shared by the preview's pixel tests.
#include <QColor>
#include <QImage>

#include <cmath>

// Straight-alpha source over an opaque destination, as the preview blends.
inline QColor over(const QColor &src, const QColor &dst)
{
    const double a = src.alphaF();
    return QColor(int(std::lround(src.red() * a + dst.red() * (1 - a))),
                  int(std::lround(src.green() * a + dst.green() * (1 - a))),
                  int(std::lround(src.blue() * a + dst.blue() * (1 - a))));
}

inline QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

inline QImage solidImage(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

// 40 x 40, left half one colour, right half the other: shows a mirrored upload.
inline QImage splitImage(const QColor &left, const QColor &right)
{
    QImage image(40, 40, QImage::Format_RGBA8888);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixelColor(x, y, x < 20 ? left : right);
    return image;
}
