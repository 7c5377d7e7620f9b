/*
 * Looks a key up and tests the stored JSON type before converting, so that text such as "1" does
 * not pass for a number or a bool. lidarJsonPoint() builds on lidarJsonDouble() and reads back
 * what lidarPointJson() writes.
 */
#include "lidar/LidarJson.h"

#include "guide/JsonValueReaders.h"

#include <QJsonValue>

bool lidarJsonBool(const QJsonObject &object, const char *key, bool fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

int lidarJsonInt(const QJsonObject &object, const char *key, int fallback)
{
    int whole = 0;
    return jsonWholeInt(object.value(QLatin1String(key)), &whole) ? whole : fallback;
}

double lidarJsonDouble(const QJsonObject &object, const char *key, double fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : fallback;
}

QString lidarJsonString(const QJsonObject &object, const char *key, const QString &fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

QPointF lidarJsonPoint(const QJsonValue &value)
{
    // toObject() gives an empty object for any other JSON type, so such a value reads as (0, 0).
    const QJsonObject o = value.toObject();
    return QPointF(lidarJsonDouble(o, "x", 0.0), lidarJsonDouble(o, "y", 0.0));
}

QJsonObject lidarPointJson(const QPointF &point)
{
    return QJsonObject{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
}
