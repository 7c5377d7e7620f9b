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

// The drawing font (registered on first use) at weight 700 and a pixel size of at least 1:
// every card and caption the program paints itself uses it.
QFont boldDrawingFont(int pixelSize);

// x = W / 2 rounded the way the cards centre a text: (W - bounding width) / 2 - left.
class QFontMetricsF;
double centredTextX(const QFontMetricsF &metrics, const QString &text, double width);

// Up to this pixel size Qt's raster engine draws text from its glyph cache; larger text is
// filled as paths.
inline constexpr int kCachedGlyphPixelSize = 64;

// Cached glyphs on whole pixels (full hinting): with sub-pixel positions Qt picks their
// number per font and thread from the first glyph it caches, so the same text came out in
// other bytes on another thread or after other texts. Path-filled sizes keep their hinting.
void useWholePixelGlyphs(QFont &font);
