#pragma once
// JSON of a projector's calibration options and of a view-mesh endpoint. The readers start
// from the defaults and never fail; reader and writer keep the same ranges, so an
// out-of-range record is written in range while the record itself stays as it is.
#include "scene/core/SceneCalibrationRecords.h"

#include <QJsonObject>

GuideProjectorCalibrationSettings guideProjectorCalibrationSettingsFromJson(const QJsonObject &object);
QJsonObject guideProjectorCalibrationSettingsToJson(const GuideProjectorCalibrationSettings &settings);

// Keeps any port within 1..65535: only the scene and the panel force 17779.
TarvolentViewMeshSettings tarvolentViewMeshSettingsFromJson(const QJsonObject &object);
QJsonObject tarvolentViewMeshSettingsToJson(const TarvolentViewMeshSettings &settings);

// A trimmed address, "127.0.0.1" when nothing is left.
QString endpointAddress(const QString &text);
