#pragma once
// The text images the scene packs into its text atlas: outlined white text (also used by
// the HTML viewer export for its labels), projector names and the camera resolution label.
#include <QColor>
#include <QImage>
#include <QString>

// White text with a dark outline at 96 px, RGBA8888; vertical images read from bottom to
// top. Cached process-wide; null for a blank text.
QImage outlinedTextImage(const QString &text, bool vertical);
// The outlined text filled with the colour's RGB (green when invalid).
QImage projectorNameTextImage(const QString &text, const QColor &color);
// The green outlined resolution label, sized by the device pixel ratio.
QImage cameraResolutionTextImage(const QString &text, double scale);
// Gives every bright pixel (alpha above 0, lightness at least 128) the colour's RGB and
// keeps its alpha, so the outline stays dark.
QImage recolouredBrightPixels(QImage image, const QColor &color);
