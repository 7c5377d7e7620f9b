#pragma once
// The font of the user interface: the one the user chose (settings key ui/font), else the
// embedded drawing face one size larger than the base (embeddedUiFont).
#include <QFont>

QFont uiFont(const QFont &base);
// The application font becomes uiFont of the current application font.
void applyUiFont();
void storeUiFont(const QFont &font);
void clearStoredUiFont();

// Only the ExtraBold face of the drawing family is embedded; without the style name
// fontconfig hands normal weights to other Nanum faces the system may have installed.
QFont pinEmbeddedFace(QFont font);
