#pragma once
// JSON of one 3D view object: the elements of a view's `objects` and of a saved camera
// view's `object_show_settings`. Reading never fails: every key is optional, unusable
// values keep the default, legacy keys and derived values are filled in, and ranges are
// clamped. Writing puts the record's values out unchanged.
#include "view3d/Guide3DObjectSettings.h"

#include <QJsonObject>

Guide3DObjectSettings guide3DObjectSettingsFromJson(const QJsonObject &object);
QJsonObject guide3DObjectSettingsToJson(const Guide3DObjectSettings &settings);
