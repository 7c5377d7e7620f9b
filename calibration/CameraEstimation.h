#pragma once
// First pinhole camera of projector calibration from matched world/pixel points, and the
// small dense solvers used by the calibration. Pure functions in double precision.
#include <vector>

struct PointCorrespondence {
    double worldX = 0.0, worldY = 0.0, worldZ = 0.0; // metres
    double imageX = 0.0, imageY = 0.0;               // pixels, top-left origin, y down
};

// Camera coordinates c = R x X + t; a point is in front when c.z > 1e-6 and shows at
// (f c.x / c.z + cx, f c.y / c.z + cy): camera x right, y down, z forward.
struct ProjectorCameraModel {
    double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // row-major
    double translation[3] = {0, 0, 0};
    double focal = 1.0;
    double principalX = 0.0;
    double principalY = 0.0;
    double rmsError = 0.0;
    bool valid = false; // set by producers such as the matrix import
};

bool normalizeVector3(double v[3]);
double reprojectionRmsError(const ProjectorCameraModel &camera, const std::vector<PointCorrespondence> &pairs);
// Normalised direct linear transform; projection is three rows of four.
bool estimateProjectionMatrixDlt(const std::vector<PointCorrespondence> &pairs, double projection[12]);
bool cameraFromProjectionMatrix(const double projection[12], const std::vector<PointCorrespondence> &pairs,
                                int imageWidth, int imageHeight, ProjectorCameraModel &out);
// Plane homography start for coplanar points with known intrinsics.
bool estimatePlanarCamera(const std::vector<PointCorrespondence> &pairs, double focal, double principalX,
                          double principalY, ProjectorCameraModel &out);
bool smallestEigenvector(std::vector<std::vector<double>> matrix, std::vector<double> &vector);
// The eigenvalues of a symmetric matrix, largest first; empty for a matrix that is not square.
std::vector<double> symmetricEigenvalues(std::vector<std::vector<double>> matrix);
bool solveLinearSystem(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double> &x);
