#pragma once
// matrix.txt: a projector as an OpenGL projection and model matrix pair in text rows, and
// the reading of such a file back into a pinhole camera.
#include "calibration/CameraEstimation.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QString>

#include <array>

// 16 doubles, column-major for column vectors: index 4c + r holds row r, column c.
using MatrixValues = std::array<double, 16>;

MatrixValues matrixIdentity();
MatrixValues matrixProduct(const MatrixValues &a, const MatrixValues &b);
MatrixValues matrixRotationX(double radians);
MatrixValues matrixRotationY(double radians);
MatrixValues matrixRotationZ(double radians);
MatrixValues matrixTranslation(double x, double y, double z);
MatrixValues matrixTransposed(const MatrixValues &m);

// OpenGL perspective for near 0.1 and far 10 with one focal length fx for both axes and the
// principal point (cx, cy) in pixels from the top-left corner.
MatrixValues projectionFromIntrinsics(double fx, double cx, double cy, int width, int height);
// Throw ratio clamped to 0.1..10; the principal point from the lens shift, or at the image
// centre when centred.
MatrixValues projectionFromPose(const D3D11SceneWidget::TransformState &pose, int width, int height, bool centred);
// World to projector: the inverse of T(p) Rz Ry Rx. Scale plays no part.
MatrixValues modelMatrixFromPose(const D3D11SceneWidget::TransformState &pose);
// The export's axis rotation by item data: 0 none, 1/2 X +/-90 degrees, 3/4 Y, 5/6 Z.
MatrixValues axisRotationMatrix(int item);

QString formatMatrixNumber(double value);
QString formatMatrixRow(const QString &name, const MatrixValues &values);
// A name and exactly 16 finite numbers, separated by any white space.
bool parseMatrixRow(const QString &line, QString *name, MatrixValues *values);

// Projection_Matrix and Model_Matrix, then with withTransposed their row-major copies.
QString matrixFileText(const MatrixValues &projection, const MatrixValues &model, bool withTransposed);
// The pair of a file's text, transposed back when only the transposed rows are there. The
// error is the text for the user.
bool parseMatrixFileText(const QString &text, MatrixValues *projection, MatrixValues *model, QString *error);
// The camera of an imported pair at width x height. Refuses focal lengths that are not
// positive or not equal, and a model whose bottom row is not (0, 0, 0, 1).
bool cameraModelFromMatrices(const MatrixValues &projection, const MatrixValues &model, int width, int height,
                             ProjectorCameraModel *camera, QString *error);

// Replaces the file only once the whole text is written.
bool writeMatrixFile(const QString &path, const QString &text, QString *error);
bool readMatrixFile(const QString &path, MatrixValues *projection, MatrixValues *model, QString *error);
