/*
 * Resolves the interface font from the stored setting or the embedded fallback, and pins the face
 * on both paths. Storing or clearing the setting leaves the running application's font alone until
 * applyUiFont is called.
 */
#include "app/UiFont.h"

#include "guide/DrawingFont.h"

#include <QApplication>
#include <QSettings>

namespace {
const char *const kUiFontKey = "ui/font";
}

QFont pinEmbeddedFace(QFont font)
{
    if (font.family() == drawingFontFamily())
        font.setStyleName(QStringLiteral("ExtraBold"));
    return font;
}

QFont uiFont(const QFont &base)
{
    const QString stored = QSettings().value(QLatin1String(kUiFontKey)).toString();
    QFont font;
    // Text that fromString rejects falls through to the embedded font, just as a missing setting
    // does.
    if (!stored.trimmed().isEmpty() && font.fromString(stored))
        return pinEmbeddedFace(font);
    return pinEmbeddedFace(embeddedUiFont(base));
}

void applyUiFont()
{
    QApplication::setFont(uiFont(QApplication::font()));
}

void storeUiFont(const QFont &font)
{
    QSettings().setValue(QLatin1String(kUiFontKey), font.toString());
}

void clearStoredUiFont()
{
    QSettings().remove(QLatin1String(kUiFontKey));
}
