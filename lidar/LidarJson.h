#pragma once
// Readers for the lidar tab's JSON: a key that is missing or holds another JSON type gives
// the default; an integer counts only as a whole number within the 32-bit range.
#include <QJsonObject>
#include <QPointF>
#include <QString>

bool lidarJsonBool(const QJsonObject &object, const char *key, bool fallback);
int lidarJsonInt(const QJsonObject &object, const char *key, int fallback);
double lidarJsonDouble(const QJsonObject &object, const char *key, double fallback);
QString lidarJsonString(const QJsonObject &object, const char *key, const QString &fallback);
// {x, y}, each 0 when missing.
QPointF lidarJsonPoint(const QJsonValue &value);
QJsonObject lidarPointJson(const QPointF &point);

class QImage;
// The picture as Base64 PNG text; empty when it cannot be encoded.
QString lidarImagePngBase64(const QImage &image);
// Null for text over the size cap or data that does not decode.
QImage lidarImageFromPngBase64(const QString &text);
// Reads regular files of bounded size only: a FIFO or a device would block or never end.
QImage lidarImageFromFile(const QString &path);
// A zone's `port`; outside 1..65535 (it is sent as 16 bits) it reads as 9000.
int lidarZonePort(const QJsonObject &zone);
