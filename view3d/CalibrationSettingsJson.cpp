#include "view3d/CalibrationSettingsJson.h"

#include "guide/JsonValueReaders.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using Calibration = GuideProjectorCalibrationSettings;

const std::array<std::pair<const char *, bool Calibration::*>, 10> kCalibrationFlags{{
    {"projector_update", &Calibration::projectorUpdate},
    {"adjust_throw_ratio", &Calibration::adjustThrowRatio},
    {"adjust_lens_shift", &Calibration::adjustLensShift},
    {"wireframe_show_wireframe", &Calibration::wireframeShowWireframe},
    {"wireframe_show_shading", &Calibration::wireframeShowShading},
    {"wireframe_show_candidate_vertex", &Calibration::wireframeShowCandidateVertex},
    {"projector_show_wireframe", &Calibration::projectorShowWireframe},
    {"projector_show_shading", &Calibration::projectorShowShading},
    {"projector_show_vertex", &Calibration::projectorShowVertex},
    {"tarvolent_server_enabled", &Calibration::serverEnabled},
}};

struct IntRange {
    const char *key;
    int Calibration::*field;
    int low;
    int high;
};

const std::array<IntRange, 6> kCalibrationInts{{
    {"circle_size", &Calibration::circleSize, 1, 64},
    {"vertex_size", &Calibration::vertexSize, 1, 64},
    {"uv_lut_aa_samples", &Calibration::uvLutAaSamples, 1, 4},
    {"output_mode", &Calibration::outputMode, 0, 2},
    {"tarvolent_server_port", &Calibration::serverPort, 1, 65535},
    {"tarvolent_warpeditor_number", &Calibration::warpEditorNumber, 1, 8},
}};

struct DoubleRange {
    const char *key;
    double Calibration::*field;
    double low;
    double high;
};

const std::array<DoubleRange, 2> kCalibrationDoubles{{
    {"uv_lut_scale", &Calibration::uvLutScale, 0.0, 10.0},
    {"uv_lut_edge_feather_px", &Calibration::uvLutEdgeFeatherPx, 0.0, 8.0},
}};

} // namespace

QString endpointAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("127.0.0.1") : trimmed;
}

GuideProjectorCalibrationSettings guideProjectorCalibrationSettingsFromJson(const QJsonObject &object)
{
    Calibration s;
    for (const auto &[key, field] : kCalibrationFlags)
        readJsonBool(object, QLatin1String(key), &(s.*field));
    for (const IntRange &range : kCalibrationInts)
        readJsonInt(object, QLatin1String(range.key), &(s.*range.field));
    for (const DoubleRange &range : kCalibrationDoubles)
        readJsonDouble(object, QLatin1String(range.key), &(s.*range.field));
    readJsonString(object, QStringLiteral("output_name"), &s.outputName);
    readJsonString(object, QStringLiteral("tarvolent_server_ip"), &s.serverIp);
    readJsonString(object, QStringLiteral("tarvolent_player_ip"), &s.playerIp);

    for (const IntRange &range : kCalibrationInts)
        s.*range.field = std::clamp(s.*range.field, range.low, range.high);
    for (const DoubleRange &range : kCalibrationDoubles)
        s.*range.field = std::clamp(s.*range.field, range.low, range.high);
    s.outputName = s.outputName.trimmed();
    s.serverIp = endpointAddress(s.serverIp);
    s.playerIp = endpointAddress(s.playerIp);
    return s;
}

QJsonObject guideProjectorCalibrationSettingsToJson(const GuideProjectorCalibrationSettings &s)
{
    QJsonObject o;
    for (const auto &[key, field] : kCalibrationFlags)
        o.insert(QLatin1String(key), s.*field);
    for (const IntRange &range : kCalibrationInts)
        o.insert(QLatin1String(range.key), std::clamp(s.*range.field, range.low, range.high));
    for (const DoubleRange &range : kCalibrationDoubles)
        o.insert(QLatin1String(range.key), std::clamp(s.*range.field, range.low, range.high));
    o.insert(QStringLiteral("output_name"), s.outputName);
    o.insert(QStringLiteral("tarvolent_server_ip"), s.serverIp);
    o.insert(QStringLiteral("tarvolent_player_ip"), s.playerIp);
    return o;
}

TarvolentViewMeshSettings tarvolentViewMeshSettingsFromJson(const QJsonObject &object)
{
    TarvolentViewMeshSettings s;
    readJsonString(object, QStringLiteral("server_ip"), &s.serverIp);
    readJsonInt(object, QStringLiteral("server_port"), &s.serverPort);
    readJsonString(object, QStringLiteral("player_ip"), &s.playerIp);
    readJsonInt(object, QStringLiteral("warp"), &s.warp);
    s.serverIp = endpointAddress(s.serverIp);
    s.serverPort = std::clamp(s.serverPort, 1, 65535);
    s.playerIp = endpointAddress(s.playerIp);
    s.warp = std::clamp(s.warp, 1, 8);
    return s;
}

QJsonObject tarvolentViewMeshSettingsToJson(const TarvolentViewMeshSettings &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("server_ip"), endpointAddress(s.serverIp));
    o.insert(QStringLiteral("server_port"), std::clamp(s.serverPort, 1, 65535));
    o.insert(QStringLiteral("player_ip"), endpointAddress(s.playerIp));
    o.insert(QStringLiteral("warp"), std::clamp(s.warp, 1, 8));
    return o;
}
