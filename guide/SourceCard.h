#pragma once
// The cards shown in place of a picture that cannot be shown (a live source that sends
// nothing, a movie or picture file that is missing), saying what is wrong.
#include <QColor>
#include <QImage>
#include <QString>

// The accent of a card that reports a failure.
inline const QColor kSourceCardFailureAccent(220, 80, 80);

// A card: 320..1920 pixels wide with the requested aspect, at most 1920 high, framed and
// subtitled in the accent colour; RGBA8888.
QImage sourceCardImage(int width, int height, const QString &title, const QString &subtitle,
                       const QColor &accent = kSourceCardFailureAccent);

// The card of a picture file: "File missing: NAME" when nothing is at the path, else
// "Cannot be read: NAME".
QImage missingPictureCard(int width, int height, const QString &path);
// The subtitle of that card, also the words the program tells the user.
QString missingPictureText(const QString &path);
// A picture reference (not blank) with no file at its place.
bool isMissingPictureFile(const QString &path);
