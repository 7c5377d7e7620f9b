#pragma once

#include <QJsonObject>

struct GuideSettings;
struct GuideImageObject;
struct CurveMaskPoint;

// The whole record; the reader applies the object onto `settings` and never fails.
QJsonObject guideSettingsToJson(const GuideSettings &settings);
void guideSettingsFromJson(GuideSettings &settings, const QJsonObject &object);

// The style subset kept in the style-default file.
QJsonObject guideStyleToJson(const GuideSettings &settings);
void applyGuideStyleJson(GuideSettings &settings, const QJsonObject &object);

// One curve point; coordinates and flags are read strictly (numeric text is not a number).
QJsonObject curvePointToJson(const CurveMaskPoint &point);
CurveMaskPoint curvePointFromJson(const QJsonObject &object);

QJsonObject guideImageObjectToJson(const GuideImageObject &layer);
GuideImageObject guideImageObjectFromJson(const QJsonObject &object);

// A default record with the object applied and a palette when it had none:
// how every stored guide is read back.
GuideSettings guideSettingsFromStoredJson(const QJsonObject &object);
