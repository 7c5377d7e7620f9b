#pragma once
// JSON of a whole 3D view (its flags, camera, view-mesh endpoint, projector-array
// defaults, calibration options, saved camera views and objects) and of one saved camera
// view. The readers never fail and always give a valid record; the writers always write
// the current transform version.
#include "view3d/Guide3DViewSettings.h"

#include <QJsonObject>

Guide3DViewSettings guide3DViewSettingsFromJson(const QJsonObject &object);
QJsonObject guide3DViewSettingsToJson(const Guide3DViewSettings &settings);

SavedCameraView savedCameraViewFromJson(const QJsonObject &object);
QJsonObject savedCameraViewToJson(const SavedCameraView &view);
