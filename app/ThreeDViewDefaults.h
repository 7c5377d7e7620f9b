#pragma once
// Default names and pictures of new 3D view objects, shared by the add commands and the
// rebuilding of stored views.
#include <QImage>
#include <QString>

class QObject;

// A new plane's placeholder: 1200 x 600 grey with a light one-pixel outline, RGBA8888.
QImage defaultPlaneImage();
// The guide tab's trimmed title, else the trimmed fallback, else "Guide".
QString guideDisplayName(const QObject *guideTab, const QString &fallback);
// A person's shoulder width in millimetres for the height, at least 1.
int personWidthForHeight(int heightMm);

QString defaultCommentName();
QString defaultBoxName();
QString defaultCameraName();
QString defaultCirclePlaneName();
QString defaultCurveName();
QString defaultDistanceMeasureName();
QString defaultDomeName();
QString defaultProjectorName();
QString defaultLShapeName();
QString defaultSphereName();
// The file's complete base name, or the kind's word when that is empty.
QString dxfObjectName(const QString &path);
QString objObjectName(const QString &path);
QString imageObjectName(const QString &path);
// "Person %1 cm" with the height in whole centimetres, at least 1.
QString personObjectName(int heightMm);
