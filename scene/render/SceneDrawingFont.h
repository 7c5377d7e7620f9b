#pragma once
#include "guide/DrawingFont.h"

#include <QFont>

// The scene's cards and captions are in the program's bold drawing font.
inline QFont sceneDrawingFont(int pixelSize)
{
    return boldDrawingFont(pixelSize);
}
