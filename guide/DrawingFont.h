#pragma once

#include <QFont>
#include <QString>

// Family of every font the program builds for text it draws itself (labels,
// the glyph atlas, guide numbers and texts). The file behind it is embedded as
// ":/assets/NanumGothicExtraBold.ttf" and registered by embeddedUiFont.
QString drawingFontFamily();

// Registers the embedded drawing font once per process, then returns `base`
// in the drawing font family, one size larger (point size + 1, else pixel size
// + 1, else 10 points). Failures are silent: Qt substitutes a default font.
QFont embeddedUiFont(const QFont &base);
