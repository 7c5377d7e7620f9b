#include "scene/render/SceneDrawingFont.h"

#include "guide/DrawingFont.h"

#include <QFontMetricsF>

#include <algorithm>

QFont sceneDrawingFont(int pixelSize)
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
