#include "guide/JsonValueReaders.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

bool jsonWholeInt(const QJsonValue &value, int *out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(d);
    return true;
}

bool parseBoolText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
           || trimmed == QLatin1String("1");
}

void readJsonBool(const QJsonObject &object, const QString &key, bool *target)
{
    const QJsonValue value = object.value(key);
    if (value.isBool()) {
        *target = value.toBool();
    } else if (value.isString()) {
        *target = parseBoolText(value.toString());
    } else if (value.isDouble()) {
        int whole = 0;
        *target = jsonWholeInt(value, &whole) && whole != 0;
    }
}

void readJsonDouble(const QJsonObject &object, const QString &key, double *target)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble()) {
        *target = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok)
            *target = d;
    }
}

void readJsonInt(const QJsonObject &object, const QString &key, int *target)
{
    const QJsonValue value = object.value(key);
    int whole = 0;
    if (jsonWholeInt(value, &whole)) {
        *target = whole;
    } else if (value.isString()) {
        bool ok = false;
        const int parsed = value.toString().trimmed().toInt(&ok, 10);
        if (ok)
            *target = parsed;
    }
}

void readJsonString(const QJsonObject &object, const QString &key, QString *target)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        *target = value.toString();
}
