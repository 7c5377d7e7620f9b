#pragma once

#include <QPalette>

// The dark look of every window.
QPalette darkPalette();
void applyDarkPalette();
