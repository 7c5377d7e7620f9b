#pragma once
// The media server's form of a calibration: a projection with the principal point at the
// image centre and a model matrix that maps a normalised copy of the target onto the
// projector image, and that normalised target as an OBJ file.
#include "scene/core/CalibrationProjectionData.h"

#include <QString>

#include <vector>

// Rows: axis X (x, y, z, 0), axis Y (x, y, z, 0), (0, 0, 1, 0), origin (x, y, z, 1). A
// point p has s = (p - O).X / |X|^2 and t = (p - O).Y / |Y|^2.
struct NormalizedTargetFrame {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// A target point in the dialog's working space and its projector pixel (top-left origin).
struct CenteredMatrixSample {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float u = 0.0f, v = 0.0f;
};

// The normalised coordinates of a point in the frame.
void normalizedTargetCoordinates(const NormalizedTargetFrame &frame, double x, double y, double z, double &s,
                                 double &t);

// P and V are 16 doubles, column-major for column vectors (index 4c + r is row r, column c).
bool solveCenteredPlanarMatrix(const std::vector<CenteredMatrixSample> &samples, const NormalizedTargetFrame &frame,
                               int width, int height, double projection[16], double model[16], double *rms);

// Directions from the anchors ("Center" and either "Middle Right" and "Top Center" or the
// front and back box corners), extent and centre from the vertices, scaled to fit
// -aspect..aspect by -1..1 with the target's own aspect kept.
bool normalizedTargetFrame(const std::vector<CalibrationAnchor> &anchors,
                           const std::vector<CalibrationVertex> &vertices, double aspect, NormalizedTargetFrame *out);

bool writeNormalizedTargetObj(const QString &path, const CalibrationProjectionData &data,
                              const NormalizedTargetFrame &frame, QString *error);
