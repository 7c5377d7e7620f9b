#include "guide/DrawingFont.h"

#include "guide/FontGlyphShift.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>

QString drawingFontFamily()
{
    return QStringLiteral("NanumGothicExtraBold");
}

QFont embeddedUiFont(const QFont &base)
{
    // A magic static makes the registration happen once, even with concurrent callers.
    static const bool registered = [] {
        QFile file(QStringLiteral(":/assets/NanumGothicExtraBold.ttf"));
        if (file.open(QIODevice::ReadOnly))
            QFontDatabase::addApplicationFontFromData(seatFullStopOnBaseline(file.readAll()));
        return true;
    }();
    Q_UNUSED(registered);

    QFont font = base;
    font.setFamily(drawingFontFamily());
    if (base.pointSizeF() > 0.0)
        font.setPointSizeF(base.pointSizeF() + 1.0);
    else if (base.pixelSize() > 0)
        font.setPixelSize(base.pixelSize() + 1);
    else
        font.setPointSize(10);
    return font;
}

void useWholePixelGlyphs(QFont &font)
{
    if (font.pixelSize() > 0 && font.pixelSize() <= kCachedGlyphPixelSize)
        font.setHintingPreference(QFont::PreferFullHinting);
}

QFont boldDrawingFont(int pixelSize)
{
    static const bool registered = [] {
        embeddedUiFont(QFont());
        return true;
    }();
    Q_UNUSED(registered);
    QFont font(drawingFontFamily());
    font.setWeight(QFont::Bold);
    font.setPixelSize(std::max(pixelSize, 1));
    return font;
}

double centredTextX(const QFontMetricsF &metrics, const QString &text, double width)
{
    const QRectF bounds = metrics.boundingRect(text);
    return (width - bounds.width()) / 2.0 - bounds.left();
}
