#pragma once
// Small pictures and colour arithmetic shared by the preview's pixel tests.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

// One pixel a frame must show.
struct Probe {
    QPoint at;
    QColor expected;
};

// Compares the probes; on a mismatch writes the frame with the failing probes marked and
// names that file in the result. Empty when every probe matches.
inline QString compareProbes(const QImage &frame, const QList<Probe> &probes, const QString &name, int tolerance = 4)
{
    QStringList failures;
    QImage diff = frame.convertToFormat(QImage::Format_ARGB32);
    for (const Probe &probe : probes) {
        const QColor actual = frame.pixelColor(probe.at);
        const int delta = std::max({std::abs(actual.red() - probe.expected.red()),
                                    std::abs(actual.green() - probe.expected.green()),
                                    std::abs(actual.blue() - probe.expected.blue())});
        if (delta <= tolerance)
            continue;
        failures << QStringLiteral("(%1, %2): got %3, expected %4")
                        .arg(probe.at.x())
                        .arg(probe.at.y())
                        .arg(actual.name(), probe.expected.name());
        QPainter painter(&diff);
        painter.setPen(QPen(Qt::magenta, 1));
        painter.drawRect(QRect(probe.at - QPoint(4, 4), QSize(8, 8)));
    }
    if (failures.isEmpty())
        return QString();
    QString safeName = name;
    safeName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QString path = QDir::temp().filePath(
        QStringLiteral("%1-%2-diff.png").arg(QCoreApplication::applicationName(), safeName));
    diff.save(path);
    return failures.join(QStringLiteral("; ")) + QStringLiteral(" -- diff image: ") + path;
}
