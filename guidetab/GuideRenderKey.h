#pragma once
// A 64-bit key of everything that changes a rendered guide, so the tab renders again only
// when the picture would differ. Keys are compared only within one process.
#include "guide/GuideSettings.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QtGlobal>

// outputSize is the unrotated output size; an invalid logoTint means no tint.
quint64 guideRenderKey(const GuideSettings &settings, const QImage &logo, QSize outputSize,
                       const QColor &logoTint, double logoOpacity, bool rotate);
