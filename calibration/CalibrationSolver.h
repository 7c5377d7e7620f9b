#pragma once
// Projector calibration: solves a projector's pose, throw ratio and lens shift from six or
// more matched world points and projector pixels, and writes pinhole cameras into projectors.
#include "calibration/CameraEstimation.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QSize>
#include <QString>

#include <vector>

struct CalibrationPointPair {
    float worldX = 0.0f, worldY = 0.0f, worldZ = 0.0f; // metres
    float imageX = 0.0f, imageY = 0.0f;                 // projector pixels
};

struct ProjectorCalibrationResult {
    D3D11SceneWidget::TransformState state;
    float rmsError = 0.0f; // pixels per point
    int pointCount = 0;
    int iterations = 0; // accepted refinement steps
    bool valid = false;
    std::vector<float> pointErrors; // reprojection distance of each given pair, pixels
};

// imageSize empty: the projector's calibration image size. interactive: a solve during a
// drag (when applying: no undo, info card, labels, selection or notification; without
// automatic also fewer passes). With solveThrowRatio or solveLensShift clear, the focal
// length or principal point stay at the projector's current values.
bool calibrateProjector(D3D11SceneWidget &scene, int projectorIndex, const std::vector<CalibrationPointPair> &points,
                        QSize imageSize, ProjectorCalibrationResult *result, QString *error, bool interactive,
                        bool applyToProjector, bool automatic, bool solveThrowRatio, bool solveLensShift);

// Writes a pinhole camera (from a matrix file) into a projector, with undo.
bool applyProjectorCameraModel(D3D11SceneWidget &scene, int projectorIndex, const ProjectorCameraModel &model,
                               QSize imageSize, QString *error);
