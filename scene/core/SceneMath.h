#pragma once
// Matrix and vector maths of the scene. Matrices are 4 x 4 floats stored row by row
// (m[row][column]) and applied to row vectors: p' = (p, 1) x M, the translation in the
// fourth row, and in A x B the transform A acts first. World space is metres with y up;
// projectors, cameras and the scene camera look along their local -z axis.
#include "scene/core/D3D11SceneWidget.h"

#include <QPointF>
#include <QSize>
#include <QSizeF>

struct Matrix4x4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

using SceneVector3 = D3D11SceneWidget::Vector3;

Matrix4x4 modelMatrix(const D3D11SceneWidget::GuideObject &object);
// The model matrix without the object's scale: places overlays undistorted.
Matrix4x4 objectPoseMatrix(const D3D11SceneWidget::GuideObject &object);
Matrix4x4 inverseModelMatrix(const D3D11SceneWidget::GuideObject &object);
SceneVector3 worldToObjectLocal(const SceneVector3 &world, const D3D11SceneWidget::GuideObject &object);

Matrix4x4 rotationMatrixFromEuler(float x, float y, float z);
// Rotations about one axis for row vectors, and the matrix whose rows 0..2 are a, b, c.
Matrix4x4 rotationMatrixX(float angle);
Matrix4x4 rotationMatrixY(float angle);
Matrix4x4 rotationMatrixZ(float angle);
Matrix4x4 basisMatrixFromRows(const SceneVector3 &a, const SceneVector3 &b, const SceneVector3 &c);
SceneVector3 eulerAnglesFromMatrix(const Matrix4x4 &matrix);
Matrix4x4 multiplyMatrices(const Matrix4x4 &a, const Matrix4x4 &b);
SceneVector3 transformPoint(const SceneVector3 &p, const Matrix4x4 &m);     // with translation
SceneVector3 transformVector(const SceneVector3 &v, const Matrix4x4 &m);    // upper 3 x 3
SceneVector3 transformDirection(const SceneVector3 &v, const Matrix4x4 &m); // its transpose
SceneVector3 normalizedVector(const SceneVector3 &v);
void setIdentityMatrix(Matrix4x4 &matrix);
void clearVector3(SceneVector3 &v);

// Right-handed off-centre perspective looking down -z, clip depth 0..1.
Matrix4x4 perspectiveOffCenterMatrix(float left, float right, float bottom, float top, float nearZ,
                                     float farZ);

// Where the segment from a to b goes down through the scene's floor (y = 0), as a fraction
// of it; 1 when it does not: it starts on or below the floor, or stays above it.
float segmentFloorFraction(const SceneVector3 &a, const SceneVector3 &b);

// The image rectangle of a projector or camera at one depth in front of its lens, in its
// local coordinates (centre and half extents, lens shift included, before the flips).
struct FrustumSlice {
    float halfWidth = 0, halfHeight = 0, centerX = 0, centerY = 0;
};
FrustumSlice frustumSlice(const D3D11SceneWidget::GuideObject &object, float depth);

// A projector's or camera's view and projection. The far plane is the object's drawing
// distance, which depends on the rest of the scene: the view computes it and passes it.
Matrix4x4 projectorViewMatrix(const D3D11SceneWidget::GuideObject &object);
Matrix4x4 projectorViewProjectionMatrix(const D3D11SceneWidget::GuideObject &object, float drawDistance);
// The image coordinate (u right, v down, 0..1 across the image, not clamped) at which a
// projector or camera shows a world point; false for other kinds, behind the lens and
// beyond the drawing distance.
bool projectorUvAtWorldPoint(const D3D11SceneWidget::GuideObject &object, const SceneVector3 &world,
                             float &u, float &v, float drawDistance);

// Grows a view-space box by one local point of an object (framing all objects).
struct FloatBounds;
void accumulateViewSpaceBounds(const Matrix4x4 &model, const Matrix4x4 &viewRotation, const SceneVector3 &local,
                               FloatBounds &box);
// A camera lens of that focal length on a 36 mm wide sensor, as a throw ratio 0.1..10.
float throwRatioFromFocalLength(float millimetres);

// Signed angle from a to b as seen from the centre, -pi..pi; 0 within a pixel of it.
float signedScreenAngle(QPointF centre, QPointF a, QPointF b);
float clampCornerRadius(float radius, float width, float height);
int arcLengthForAngle(float radiusMm, float angleDegrees);
float arcRadiusForLength(float arcLengthMm, float angleDegrees);
// Half width and half height in metres of a plane showing an image of that size.
QSizeF planeHalfExtentsForImage(QSize imagePixels, int widthMm, int heightMm);
