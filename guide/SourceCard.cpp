#include "guide/SourceCard.h"

#include "guide/DrawingFont.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

QImage sourceCardImage(int width, int height, const QString &title, const QString &subtitle, const QColor &accent)
{
    int cardWidth = std::clamp(width, 320, 1920);
    const double aspect = double(std::max(1, width)) / double(std::max(1, height));
    int cardHeight = std::max(1, int(std::lround(cardWidth / std::max(aspect, 0.001))));
    if (cardHeight > 1920) {
        cardWidth = std::max(1, int(std::lround(aspect * 1920.0)));
        cardHeight = 1920;
    }
    QImage image(cardWidth, cardHeight, QImage::Format_ARGB32_Premultiplied);
    const QColor background(28, 30, 34, 245);
    image.fill(background);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF frame(1, 1, cardWidth - 3, cardHeight - 3);
        painter.fillRect(frame, background);
        painter.setPen(QPen(QColor(accent.red(), accent.green(), accent.blue(), 240), std::max(3, cardWidth / 180)));
        painter.drawRect(frame);

        const QFont titleFont = boldDrawingFont(std::clamp(std::min(cardHeight / 4, cardWidth / 7), 28, 180));
        const QFont subtitleFont = boldDrawingFont(std::clamp(std::min(cardHeight / 12, cardWidth / 24), 14, 64));
        const QFontMetricsF titleMetrics(titleFont), subtitleMetrics(subtitleFont);
        const double gap = 0.55 * subtitleMetrics.height();
        const double titleBaseline =
            titleMetrics.ascent() + (cardHeight - (titleMetrics.height() + gap + subtitleMetrics.height())) / 2.0;
        const double subtitleBaseline = titleBaseline + titleMetrics.descent() + gap + subtitleMetrics.ascent();

        QPainterPath titlePath;
        titlePath.addText(QPointF(centredTextX(titleMetrics, title, cardWidth), titleBaseline), titleFont, title);
        painter.fillPath(titlePath, QColor(255, 255, 255, 245));
        // A long file name keeps both of its ends. Painted as a path like the title: drawn
        // as text, a subtitle's first appearance in a process comes out a little different
        // from later ones (the glyph cache), and equal cards must be equal pictures.
        const QString shown = subtitleMetrics.elidedText(subtitle, Qt::ElideMiddle, cardWidth * 0.9);
        QPainterPath subtitlePath;
        subtitlePath.addText(QPointF(centredTextX(subtitleMetrics, shown, cardWidth), subtitleBaseline), subtitleFont,
                             shown);
        painter.fillPath(subtitlePath, QColor(accent.red(), accent.green(), accent.blue(), 230));
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

QString missingPictureText(const QString &path)
{
    const QFileInfo file(QDir::fromNativeSeparators(path).trimmed());
    return file.exists() ? QStringLiteral("Cannot be read: %1").arg(file.fileName())
                         : QStringLiteral("File missing: %1").arg(file.fileName());
}

QImage missingPictureCard(int width, int height, const QString &path)
{
    return sourceCardImage(width, height, QStringLiteral("NO PICTURE"), missingPictureText(path));
}

bool isMissingPictureFile(const QString &path)
{
    const QString clean = QDir::fromNativeSeparators(path).trimmed();
    return !clean.isEmpty() && !QFileInfo(clean).isFile();
}
