#pragma once
// Reading the values of a projector or camera preset file: out-of-range numbers are
// clamped, values of the wrong JSON type leave the current value.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The key's value when it is a JSON number, else the fallback; then clamped to minimum..maximum.
double readJsonNumberInRange(const QJsonObject &object, const QString &key, double fallback, double minimum,
                             double maximum);
// The key's value when it is a JSON number that is integral and fits an int, else the fallback.
int readJsonWholeNumber(const QJsonObject &object, const QString &key, int fallback);
bool readJsonBool(const QJsonObject &object, const QString &key, bool fallback);
// "spout", "ndi", "movie", "external", "guide" or "default" for a projection source id.
QString projectionImageTypeForSource(int sourceId);

enum class PresetWriteResult { Written, OpenFailed, Incomplete };
// The whole text into a file beside the target, moved over it only once complete: a
// failed write leaves the file that was there as it was.
PresetWriteResult writePresetFile(const QString &path, const QByteArray &text);
