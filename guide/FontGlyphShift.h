#pragma once
// The embedded font's full stop hangs below the Latin baseline (it sits on the Hangul
// one). At UI sizes, where a comma's tail is less than a pixel, the two then look alike:
// "1.0.0" reads "1,0,0". The font's data is corrected before it is registered.
#include <QByteArray>

// A copy of the TrueType data with the full stop's outline raised so that its bottom lies on
// the baseline of "H"; the data unchanged when it needs no correction or is not a TrueType
// font this understands.
QByteArray seatFullStopOnBaseline(const QByteArray &font);

// The outline's lowest point of the glyph of `character`, in font units (y up); false when
// the font has no such simple glyph.
bool glyphBottom(const QByteArray &font, char16_t character, int *yMin);
