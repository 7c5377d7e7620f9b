#include "scene/core/SceneMath.h"

#include "scene/core/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

Matrix4x4 scaling(float x, float y, float z)
{
    Matrix4x4 r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

Matrix4x4 translation(float x, float y, float z)
{
    Matrix4x4 r;
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

bool hasPivotShift(const D3D11SceneWidget::GuideObject &object)
{
    return object.pivotBottomCenter && object.kind != 3;
}

// Scales at or below 1e-4 count as 1e-4, so a flattened object still has an inverse.
float safeScale(float scale)
{
    const float a = std::fabs(scale);
    return a > 1e-4f ? a : 1e-4f;
}

} // namespace

float segmentFloorFraction(const SceneVector3 &a, const SceneVector3 &b)
{
    constexpr float onFloor = 1e-4f;
    if (!(a.y > onFloor) || !(b.y < 0.0f))
        return 1.0f;
    return std::clamp(a.y / (a.y - b.y), 0.0f, 1.0f);
}

FrustumSlice frustumSlice(const D3D11SceneWidget::GuideObject &object, float depth)
{
    const float throwRatio = std::clamp(object.throwRatio, 0.1f, 10.0f);
    const float aspect = std::max(float(std::max(1, object.resolutionWidth))
                                      / float(std::max(1, object.resolutionHeight)),
                                  0.001f);
    FrustumSlice slice;
    slice.halfWidth = depth / (2.0f * throwRatio);
    slice.halfHeight = slice.halfWidth / aspect;
    slice.centerX = (std::clamp(object.lensShiftX, -100.0f, 100.0f) / 100.0f) * 2.0f * slice.halfWidth;
    slice.centerY = -(std::clamp(object.lensShiftY, -100.0f, 100.0f) / 100.0f) * 2.0f * slice.halfHeight;
    return slice;
}

Matrix4x4 modelMatrix(const D3D11SceneWidget::GuideObject &object)
{
    Matrix4x4 m = scaling(object.scaleX, object.scaleY, object.scaleZ);
    if (hasPivotShift(object))
        m = multiplyMatrices(translation(0.0f, object.halfHeight, 0.0f), m);
    m = multiplyMatrices(m, rotationMatrixFromEuler(object.rotationX, object.rotationY, object.rotationZ));
    return multiplyMatrices(m, translation(object.positionX, object.positionY, object.positionZ));
}

Matrix4x4 objectPoseMatrix(const D3D11SceneWidget::GuideObject &object)
{
    Matrix4x4 m = rotationMatrixFromEuler(object.rotationX, object.rotationY, object.rotationZ);
    if (hasPivotShift(object))
        m = multiplyMatrices(translation(0.0f, std::fabs(object.scaleY) * object.halfHeight, 0.0f), m);
    return multiplyMatrices(m, translation(object.positionX, object.positionY, object.positionZ));
}

Matrix4x4 inverseModelMatrix(const D3D11SceneWidget::GuideObject &object)
{
    Matrix4x4 m = translation(-object.positionX, -object.positionY, -object.positionZ);
    m = multiplyMatrices(m, rotationMatrixZ(-object.rotationZ));
    m = multiplyMatrices(m, rotationMatrixY(-object.rotationY));
    m = multiplyMatrices(m, rotationMatrixX(-object.rotationX));
    m = multiplyMatrices(m, scaling(1.0f / safeScale(object.scaleX), 1.0f / safeScale(object.scaleY),
                                    1.0f / safeScale(object.scaleZ)));
    if (hasPivotShift(object))
        m = multiplyMatrices(m, translation(0.0f, -object.halfHeight, 0.0f));
    return m;
}

SceneVector3 worldToObjectLocal(const SceneVector3 &world, const D3D11SceneWidget::GuideObject &object)
{
    SceneVector3 p{world.x - object.positionX, world.y - object.positionY, world.z - object.positionZ};
    p = transformPoint(p, rotationMatrixZ(-object.rotationZ));
    p = transformPoint(p, rotationMatrixY(-object.rotationY));
    p = transformPoint(p, rotationMatrixX(-object.rotationX));
    p.x /= safeScale(object.scaleX);
    p.y /= safeScale(object.scaleY);
    p.z /= safeScale(object.scaleZ);
    if (hasPivotShift(object))
        p.y -= object.halfHeight;
    return p;
}

Matrix4x4 rotationMatrixX(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    Matrix4x4 r;
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

Matrix4x4 rotationMatrixY(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    Matrix4x4 r;
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

Matrix4x4 rotationMatrixZ(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    Matrix4x4 r;
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Matrix4x4 basisMatrixFromRows(const SceneVector3 &a, const SceneVector3 &b, const SceneVector3 &c)
{
    Matrix4x4 r;
    const SceneVector3 rows[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = rows[i].x;
        r.m[i][1] = rows[i].y;
        r.m[i][2] = rows[i].z;
    }
    return r;
}

Matrix4x4 rotationMatrixFromEuler(float x, float y, float z)
{
    return multiplyMatrices(multiplyMatrices(rotationMatrixX(x), rotationMatrixY(y)), rotationMatrixZ(z));
}

SceneVector3 eulerAnglesFromMatrix(const Matrix4x4 &matrix)
{
    const auto &m = matrix.m;
    SceneVector3 angles;
    angles.y = std::asin(std::clamp(-m[0][2], -1.0f, 1.0f));
    if (std::fabs(std::cos(angles.y)) > 1e-4f) {
        angles.z = std::atan2(m[0][1], m[0][0]);
        angles.x = std::atan2(m[1][2], m[2][2]);
    } else {
        angles.z = 0.0f;
        angles.x = std::atan2(-m[2][1], m[1][1]);
    }
    return angles;
}

Matrix4x4 multiplyMatrices(const Matrix4x4 &a, const Matrix4x4 &b)
{
    Matrix4x4 out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            out.m[i][j] = sum;
        }
    }
    return out;
}

SceneVector3 transformPoint(const SceneVector3 &p, const Matrix4x4 &m)
{
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

SceneVector3 transformVector(const SceneVector3 &v, const Matrix4x4 &m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

SceneVector3 transformDirection(const SceneVector3 &v, const Matrix4x4 &m)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

SceneVector3 normalizedVector(const SceneVector3 &v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= 1e-6f)
        return {};
    return {v.x / length, v.y / length, v.z / length};
}

void setIdentityMatrix(Matrix4x4 &matrix)
{
    matrix = Matrix4x4();
}

void clearVector3(SceneVector3 &v)
{
    v = SceneVector3();
}

Matrix4x4 perspectiveOffCenterMatrix(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    const float w = std::max(right - left, 1e-4f);
    const float h = std::max(top - bottom, 1e-4f);
    Matrix4x4 p;
    p.m[0][0] = 2.0f * nearZ / w;
    p.m[1][1] = 2.0f * nearZ / h;
    p.m[2][0] = (left + right) / w;
    p.m[2][1] = (bottom + top) / h;
    p.m[2][2] = farZ / (nearZ - farZ);
    p.m[2][3] = -1.0f;
    p.m[3][2] = nearZ * farZ / (nearZ - farZ);
    p.m[3][3] = 0.0f;
    return p;
}

Matrix4x4 projectorViewMatrix(const D3D11SceneWidget::GuideObject &object)
{
    Matrix4x4 m = translation(-object.positionX, -object.positionY, -object.positionZ);
    m = multiplyMatrices(m, rotationMatrixZ(-object.rotationZ));
    m = multiplyMatrices(m, rotationMatrixY(-object.rotationY));
    return multiplyMatrices(m, rotationMatrixX(-object.rotationX));
}

Matrix4x4 projectorViewProjectionMatrix(const D3D11SceneWidget::GuideObject &object, float drawDistance)
{
    constexpr float nearZ = 0.025f;
    const FrustumSlice slice = frustumSlice(object, nearZ);
    const Matrix4x4 projection = perspectiveOffCenterMatrix(
        slice.centerX - slice.halfWidth, slice.centerX + slice.halfWidth, slice.centerY - slice.halfHeight,
        slice.centerY + slice.halfHeight, nearZ, drawDistance);
    return multiplyMatrices(inverseModelMatrix(object), projection);
}

bool projectorUvAtWorldPoint(const D3D11SceneWidget::GuideObject &object, const SceneVector3 &world, float &u,
                             float &v, float drawDistance)
{
    if (object.kind != 3 && object.kind != 4)
        return false;
    const SceneVector3 local = worldToObjectLocal(world, object);
    const float depth = -local.z;
    if (depth <= 1e-4f || depth > drawDistance)
        return false;
    const FrustumSlice slice = frustumSlice(object, depth);
    u = (local.x - (slice.centerX - slice.halfWidth)) / std::max(2.0f * slice.halfWidth, 1e-4f);
    v = ((slice.centerY + slice.halfHeight) - local.y) / std::max(2.0f * slice.halfHeight, 1e-4f);
    if (object.projectorFlipHorizontal != object.projectorRotate180)
        u = 1.0f - u;
    if (object.projectorFlipVertical != object.projectorRotate180)
        v = 1.0f - v;
    return true;
}

float signedScreenAngle(QPointF centre, QPointF a, QPointF b)
{
    const QPointF da = a - centre;
    const QPointF db = b - centre;
    if (QPointF::dotProduct(da, da) <= 1.0 || QPointF::dotProduct(db, db) <= 1.0)
        return 0.0f;
    double angle = std::atan2(db.y(), db.x()) - std::atan2(da.y(), da.x());
    while (angle > M_PI)
        angle -= 2.0 * M_PI;
    while (angle < -M_PI)
        angle += 2.0 * M_PI;
    return float(angle);
}

float clampCornerRadius(float radius, float width, float height)
{
    const float limit = std::max(0.0f, std::min(2.0f * std::max(height, 0.5f), 0.9f * std::max(width, 0.5f)));
    return std::clamp(radius, 0.0f, limit);
}

int arcLengthForAngle(float radiusMm, float angleDegrees)
{
    const float length = std::clamp(angleDegrees, 1.0f, 360.0f) * std::numbers::pi_v<float> / 180.0f * std::max(radiusMm, 1.0f);
    return std::max(1, int(std::lround(length)));
}

float arcRadiusForLength(float arcLengthMm, float angleDegrees)
{
    const float angle = std::clamp(angleDegrees, 1.0f, 360.0f) * std::numbers::pi_v<float> / 180.0f;
    return std::max(1.0f, std::max(arcLengthMm, 1.0f) / std::max(angle, 0.001f));
}

QSizeF planeHalfExtentsForImage(QSize imagePixels, int widthMm, int heightMm)
{
    const float pixelWidth = float(std::max(imagePixels.width(), 1));
    const float pixelHeight = float(std::max(imagePixels.height(), 1));
    const float aspect = pixelWidth / pixelHeight;
    if (widthMm <= 0 && heightMm <= 0) {
        const float halfHeight = std::max(0.05f, pixelHeight / 1200.0f);
        return QSizeF(halfHeight * aspect, halfHeight);
    }
    float width = float(widthMm);
    float height = float(heightMm);
    if (widthMm <= 0)
        width = height * aspect;
    else if (heightMm <= 0)
        height = width / std::max(aspect, 0.001f);
    return QSizeF(std::max(0.05f, width / 2000.0f), std::max(0.05f, height / 2000.0f));
}
