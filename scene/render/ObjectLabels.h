#pragma once
// The texts and cards drawn on objects: size labels, the projector info card and the
// lens-shift captions that the projector generators paint onto it.
#include <QColor>
#include <QImage>
#include <QString>

// "%1mm" of max(round(|scale| x millimetres), 1); empty for millimetres below 1.
QString formatMillimetres(int millimetres, float scale);

// The card a projector or camera shows while it has no projection source: its output's
// aspect within 320..1920 x 1920 pixels, the colour darkened (green when invalid), two
// diagonals and, when showText, the resolution and throw ratio.
QImage projectorInfoCardImage(int width, int height, float throwRatio, const QColor &color, bool showText);
// The card a calibrated projector shows: the same layout with the border and diagonals
// derived from the darkened colour and the text at the full card font size.
QImage calibrationInfoCardImage(int width, int height, float throwRatio, const QColor &color, bool showText);

// "H 20.0% / 384px" for ('H', 0.2, 1920): the shift (0..0.95) in percent and in pixels of
// the image's extent along that axis.
QString lensShiftCaptionText(QChar axis, double shift, int pixels);
// Paints "H %1% / %2px" and "V %1% / %2px" onto an info card, centred in the shifted
// strips at the left and top edges; shifts are fractions of the image, 0..0.95.
void paintLensShiftCaption(QImage &image, bool showHorizontal, bool showVertical, float horizontalShift,
                           float verticalShift);
