#pragma once
// The calibration and media-server records that a projector or camera object carries.
// Plain values; their JSON form belongs to the 3D view document.
#include <QString>

// One matched calibration point: a vertex of a target object and where the projector
// shows it.
struct ProjectorCalibrationMatch {
    int targetIndex = -1;
    QString targetName;
    QString vertexLabel;
    float worldX = 0.0f;
    float worldY = 0.0f;
    float worldZ = 0.0f;
    float imageX = 0.0f; // projector pixels
    float imageY = 0.0f;
    bool enabled = true;
    bool operator==(const ProjectorCalibrationMatch &) const = default;
};

// Calibration and UV look-up-table options of one projector.
struct GuideProjectorCalibrationSettings {
    bool projectorUpdate = true;
    bool adjustThrowRatio = true;
    bool adjustLensShift = true;
    bool wireframeShowWireframe = true;
    bool wireframeShowShading = false;
    bool wireframeShowCandidateVertex = false;
    bool projectorShowWireframe = true;
    bool projectorShowShading = false;
    bool projectorShowVertex = false;
    int circleSize = 7;  // 1..64
    int vertexSize = 4;  // 1..64
    int outputMode = 0;
    QString outputName;
    QString serverIp = QStringLiteral("127.0.0.1");
    QString playerIp = QStringLiteral("127.0.0.1");
    int serverPort = 17779;
    int warpEditorNumber = 1; // 1..8
    bool serverEnabled = false;
    double uvLutScale = 1.0;        // 0..10
    double uvLutEdgeFeatherPx = 0.0; // 0..8
    int uvLutAaSamples = 1;         // 1..4
    bool operator==(const GuideProjectorCalibrationSettings &) const = default;
};

// The media-server endpoint that receives a projector's or camera's view mesh.
struct TarvolentViewMeshSettings {
    QString serverIp = QStringLiteral("127.0.0.1");
    int serverPort = 17779;
    QString playerIp = QStringLiteral("127.0.0.1");
    int warp = 1; // warp editor index 1..8
};

// Both addresses trimmed ("127.0.0.1" when empty), the port 17779 and the warp editor
// index 1..8: the endpoint the scene and its panel always produce.
TarvolentViewMeshSettings normalizedViewMeshSettings(TarvolentViewMeshSettings settings);
