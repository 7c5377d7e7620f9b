#pragma once

#include <QIcon>

// 24 x 24 icon of the layer lists for a layer kind: 0 rectangle, 1 circle,
// 2 curve, 3 image. Any other kind gets the image picture in the grey of the
// mask kinds.
QIcon layerKindIcon(int kind);
