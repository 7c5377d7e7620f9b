#pragma once
#include <QFont>

// The embedded drawing font (registered on first use) at weight 700 and a pixel size of
// at least 1: every card and caption the scene paints itself uses it.
QFont sceneDrawingFont(int pixelSize);

// x = W / 2 rounded the way the cards centre a text: (W - bounding width) / 2 - left.
class QFontMetricsF;
class QString;
double centredTextX(const QFontMetricsF &metrics, const QString &text, double width);
