#pragma once

#include <QString>

// The style-default file in the per-user configuration folder: where the style
// is saved, and read first.
QString guideStyleDefaultFilePath();
// The copy beside the executable, read when the user has saved none.
QString bundledGuideStyleDefaultFilePath();
