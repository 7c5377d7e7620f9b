/*
 * Reads single values out of a preset's JSON object, maps a source id to its type name and writes
 * the finished preset text to disk. The readers share no state and report no errors: a missing key
 * or a value of the wrong JSON type ends in the caller's fallback.
 */
#include "view3d/ProjectorPresetJson.h"

#include <QSaveFile>

#include <cmath>
#include <limits>

double readJsonNumberInRange(const QJsonObject &object, const QString &key, double fallback, double minimum,
                             double maximum)
{
    const QJsonValue value = object.value(key);
    const double number = value.isDouble() ? value.toDouble() : fallback;
    if (number > maximum)
        return maximum;
    if (number < minimum)
        return minimum;
    return number;
}

int readJsonWholeNumber(const QJsonObject &object, const QString &key, int fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The limits are tested before the cast because converting a double outside int's range is
    // undefined. 1920.0 passes as 1920, while 1920.5 and 3e9 give the fallback.
    if (!std::isfinite(number) || std::floor(number) != number || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(number);
}

bool readJsonBool(const QJsonObject &object, const QString &key, bool fallback)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

QString projectionImageTypeForSource(int sourceId)
{
    switch (sourceId) {
    case -2:
        return QStringLiteral("spout");
    case -4:
        return QStringLiteral("ndi");
    case -5:
        return QStringLiteral("movie");
    case -3:
        return QStringLiteral("external");
    default:
        // Ids from 0 up are guides; -1 and anything below -5 end as "default".
        return sourceId >= 0 ? QStringLiteral("guide") : QStringLiteral("default");
    }
}

PresetWriteResult writePresetFile(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk, a size limit) shows in write()'s count:
    // the buffered flush inside commit() took a partial write for a whole one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return PresetWriteResult::OpenFailed;
    // A short write skips commit(), so the partial text never replaces the target.
    if (file.write(text) != text.size() || !file.commit()) {
        file.cancelWriting();
        return PresetWriteResult::Incomplete;
    }
    return PresetWriteResult::Written;
}
