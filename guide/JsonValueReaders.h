#pragma once

#include <QJsonObject>
#include <QString>

// Lenient readers: each writes its target only when the key holds a usable
// value, so records read onto their defaults keep them for missing keys.
bool parseBoolText(const QString &text);
void readJsonBool(const QJsonObject &object, const QString &key, bool *target);
void readJsonDouble(const QJsonObject &object, const QString &key, double *target);
void readJsonInt(const QJsonObject &object, const QString &key, int *target);
void readJsonString(const QJsonObject &object, const QString &key, QString *target);

// A JSON number that is a whole number within the int range.
bool jsonWholeInt(const QJsonValue &value, int *out);
