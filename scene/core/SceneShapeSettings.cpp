// The option panel's shape records of planes, cylinder walls, horseshoes, people and the
// other mesh presets: read from the current object (or the defaults), written back with
// clamps, one undo step and only when something differs. A record field that is not a
// finite number keeps the object's value: rounding it to whole millimetres would be
// undefined. The cylinder's rotation offset and the sphere's angles have rules of their own.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneShapeSettings.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/HorseshoeGeometry.h"
#include "scene/geometry/ObjectCapabilities.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;


bool differs(float a, float b, float tolerance = 1e-5f)
{
    return std::fabs(a - b) > tolerance;
}

float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// One field of a record edit and the value the record asks for it.
template <class T>
struct FieldEdit {
    T &field;
    T value;

    bool changes() const
    {
        if constexpr (std::is_same_v<T, float>)
            return differs(value, field);
        else
            return value != field;
    }
};

template <class T>
FieldEdit<T> edit(T &field, std::type_identity_t<T> value)
{
    return {field, value};
}

// Writes every value into its field when any of them changes one, calling `beforeWrite`
// (the undo step) first; false when all are as they stand.
template <class BeforeWrite, class... T>
bool writeChangedFields(BeforeWrite &&beforeWrite, const FieldEdit<T> &...edits)
{
    if (!(edits.changes() || ...))
        return false;
    beforeWrite();
    ((edits.field = edits.value), ...);
    return true;
}

// Whole millimetres 1..100000 (halves away from zero), or the object's value.
int wholeMm(float value, int fallback)
{
    if (!std::isfinite(value))
        return fallback;
    return int(std::lround(std::clamp(double(value), 1.0, 100000.0)));
}

// A size in millimetres as a half extent in metres, or the object's half extent.
float halfExtentFromMm(float value, float fallback)
{
    return std::isfinite(value) ? float(wholeMm(value, 1)) / 2000.0f : fallback;
}

// Degrees reduced into [0, 360).
float reducedDegrees(float degrees)
{
    float reduced = std::fmod(degrees, 360.0f);
    if (reduced < 0.0f)
        reduced += 360.0f;
    return reduced >= 360.0f ? 0.0f : reduced;
}

// The object fields that hold a surface's projector layout.
struct LayoutFields {
    int GuideObject::*columns;
    int GuideObject::*rows;
    float GuideObject::*throwDistance;
    bool GuideObject::*useThrowRatio;
    float GuideObject::*minimumOverlap;
    bool GuideObject::*verticalProjection;
    bool GuideObject::*inside;
    float maxThrowDistance;
};

constexpr LayoutFields kPlaneLayout{&GuideObject::cylinderProjectorColumns,
                                    &GuideObject::cylinderProjectorRows,
                                    &GuideObject::cylinderProjectorThrowDistance,
                                    &GuideObject::cylinderProjectorUseThrowRatio,
                                    &GuideObject::cylinderProjectorMinimumOverlap,
                                    &GuideObject::cylinderProjectorVerticalProjection,
                                    &GuideObject::cylinderProjectorInside,
                                    1000000.0f};
constexpr LayoutFields kCylinderLayout{&GuideObject::cylinderProjectorColumns,
                                       &GuideObject::cylinderProjectorRows,
                                       &GuideObject::cylinderProjectorThrowDistance,
                                       &GuideObject::cylinderProjectorUseThrowRatio,
                                       &GuideObject::cylinderProjectorMinimumOverlap,
                                       &GuideObject::cylinderProjectorVerticalProjection,
                                       &GuideObject::cylinderProjectorInside,
                                       std::numeric_limits<float>::infinity()};
constexpr LayoutFields kHorseshoeLayout{&GuideObject::horseshoeProjectorColumns,
                                        &GuideObject::horseshoeProjectorRows,
                                        &GuideObject::horseshoeProjectorThrowDistance,
                                        &GuideObject::horseshoeProjectorUseThrowRatio,
                                        &GuideObject::horseshoeProjectorMinimumOverlap,
                                        &GuideObject::horseshoeProjectorVerticalProjection,
                                        &GuideObject::horseshoeProjectorInside,
                                        1000000.0f};

template <typename Record>
void readLayout(Record &r, const GuideObject &o, const LayoutFields &f)
{
    r.resolutionWidth = o.resolutionWidth;
    r.resolutionHeight = o.resolutionHeight;
    r.columns = o.*f.columns;
    r.rows = o.*f.rows;
    r.throwDistanceMm = o.*f.throwDistance;
    r.throwRatio = o.throwRatio;
    r.useThrowRatio = o.*f.useThrowRatio;
    if constexpr (requires { r.useDistanceAndRatio; })
        r.useDistanceAndRatio = o.cylinderProjectorUseDistanceAndRatio;
    if constexpr (requires { r.settingsInitialized; })
        r.settingsInitialized = o.cylinderProjectorSettingsInitialized;
    r.lensShiftX = o.lensShiftX;
    r.lensShiftY = o.lensShiftY;
    r.minimumOverlap = o.*f.minimumOverlap;
    if constexpr (requires { r.rotationOffset; })
        r.rotationOffset = o.cylinderProjectorRotationOffset;
    r.verticalProjection = o.*f.verticalProjection;
    r.inside = o.*f.inside;
}

// The record's layout with every non-finite number replaced: the object's value, and 0
// for the rotation offset.
template <typename Record>
Record withFiniteLayout(Record r, const GuideObject &o, const LayoutFields &f)
{
    r.throwDistanceMm = finiteOr(r.throwDistanceMm, o.*f.throwDistance);
    r.throwRatio = finiteOr(r.throwRatio, o.throwRatio);
    r.lensShiftX = finiteOr(r.lensShiftX, o.lensShiftX);
    r.lensShiftY = finiteOr(r.lensShiftY, o.lensShiftY);
    r.minimumOverlap = finiteOr(r.minimumOverlap, o.*f.minimumOverlap);
    if constexpr (requires { r.rotationOffset; })
        r.rotationOffset = finiteOr(r.rotationOffset, 0.0f);
    return r;
}

// Compared with the record as given, before its clamps.
template <typename Record>
bool layoutDiffers(const Record &r, const GuideObject &o, const LayoutFields &f)
{
    bool changed = r.resolutionWidth != o.resolutionWidth || r.resolutionHeight != o.resolutionHeight
                   || r.columns != o.*f.columns || r.rows != o.*f.rows || r.useThrowRatio != o.*f.useThrowRatio
                   || r.verticalProjection != o.*f.verticalProjection || r.inside != o.*f.inside
                   || differs(r.throwDistanceMm, o.*f.throwDistance) || differs(r.throwRatio, o.throwRatio)
                   || differs(r.lensShiftX, o.lensShiftX) || differs(r.lensShiftY, o.lensShiftY)
                   || differs(r.minimumOverlap, o.*f.minimumOverlap);
    if constexpr (requires { r.useDistanceAndRatio; })
        changed = changed || r.useDistanceAndRatio != o.cylinderProjectorUseDistanceAndRatio;
    if constexpr (requires { r.rotationOffset; })
        changed = changed || differs(r.rotationOffset, o.cylinderProjectorRotationOffset);
    return changed;
}

template <typename Record>
void writeLayout(const Record &r, GuideObject &o, const LayoutFields &f)
{
    o.resolutionWidth = std::clamp(r.resolutionWidth, 1, 16384);
    o.resolutionHeight = std::clamp(r.resolutionHeight, 1, 16384);
    o.*f.columns = std::clamp(r.columns, 1, 64);
    o.*f.rows = std::clamp(r.rows, 1, 64);
    o.*f.throwDistance = std::clamp(r.throwDistanceMm, 1.0f, f.maxThrowDistance);
    o.throwRatio = std::clamp(r.throwRatio, 0.1f, 10.0f);
    o.*f.useThrowRatio = r.useThrowRatio;
    if constexpr (requires { r.useDistanceAndRatio; })
        o.cylinderProjectorUseDistanceAndRatio = r.useDistanceAndRatio;
    o.lensShiftX = std::clamp(r.lensShiftX, -100.0f, 100.0f);
    o.lensShiftY = std::clamp(r.lensShiftY, -100.0f, 100.0f);
    o.*f.minimumOverlap = std::clamp(r.minimumOverlap, 0.0f, 95.0f);
    if constexpr (requires { r.rotationOffset; })
        o.cylinderProjectorRotationOffset = std::clamp(r.rotationOffset, -360.0f, 360.0f);
    o.*f.verticalProjection = r.verticalProjection;
    o.*f.inside = r.inside;
}

// The cylinder wall's radius in millimetres as its record shows it.
double cylinderRadiusMm(const GuideObject &o)
{
    const double arc = std::max(1, o.widthMm);
    const double angle = std::clamp(double(o.cylinderAngle), 1.0, 360.0) * std::numbers::pi / 180.0;
    return std::max(1.0, arc / std::max(0.001, angle));
}

// A point of the horseshoe's wall path, in the object's frame and scale.
void appendScaledHorseshoePoint(std::vector<Vector3> &points, const GuideObject &o, float x, float z)
{
    const Vector3 p = transformHorseshoePoint(o, {x, o.horseshoeHalfHeight, z});
    points.push_back({p.x * std::fabs(o.scaleX), p.y * std::fabs(o.scaleY), p.z * std::fabs(o.scaleZ)});
}

float horseshoeWallLengthMm(const GuideObject &o)
{
    const float b = o.horseshoeHalfWidth, d = o.horseshoeHalfDepth;
    const float l = clampHorseshoeCornerRadius(o.horseshoeCornerRadius, b, d);
    std::vector<Vector3> points;
    points.reserve(36);
    appendScaledHorseshoePoint(points, o, -b, d);
    appendScaledHorseshoePoint(points, o, -b, l - d);
    for (int i = 1; i <= 16; ++i) {
        const double a = std::numbers::pi + i * std::numbers::pi / 32.0;
        appendScaledHorseshoePoint(points, o, float(l - b + l * std::cos(a)), float(l - d + l * std::sin(a)));
    }
    appendScaledHorseshoePoint(points, o, b - l, -d);
    for (int i = 1; i <= 16; ++i) {
        const double a = 1.5 * std::numbers::pi + i * std::numbers::pi / 32.0;
        appendScaledHorseshoePoint(points, o, float(b - l + l * std::cos(a)), float(l - d + l * std::sin(a)));
    }
    appendScaledHorseshoePoint(points, o, b, d);
    return float(1000.0 * scene_vec::polylineLength(points));
}

// Rotations in degrees as the horseshoe record shows them, and back into radians.
float horseshoeRotationDeg(float radians)
{
    return reducedDegrees(qRadiansToDegrees(radians));
}

float horseshoeRotationFromRecord(float degrees, float fallbackRadians)
{
    return std::isfinite(degrees) ? qDegreesToRadians(reducedDegrees(degrees)) : fallbackRadians;
}

} // namespace

// --- Planes ---

D3D11SceneWidget::PlaneSettings D3D11SceneWidget::currentPlaneSettings() const
{
    PlaneSettings s;
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 1)
        return s;
    const GuideObject &o = objects[size_t(currentIndex)];
    s.widthMm = float(o.widthMm >= 1 ? o.widthMm : std::max(1, int(std::lround(2.0 * o.halfWidth * 1000.0))));
    s.heightMm = float(o.heightMm >= 1 ? o.heightMm : std::max(1, int(std::lround(2.0 * o.halfHeight * 1000.0))));
    s.cornerRadiusMm = std::max(0.0f, 1000.0f * clampRadiusToSize(o.planeCornerRadius, o.halfWidth, o.halfHeight));
    s.roundLines = std::clamp(o.planeRoundLines, 0, 512);
    s.uLines = std::clamp(o.planeULines, 0, 512);
    s.vLines = std::clamp(o.planeVLines, 0, 512);
    readLayout(s, o, kPlaneLayout);
    return s;
}

void D3D11SceneWidget::setPlaneSettings(const PlaneSettings &input, bool recordUndo, bool applyProjectorLayout,
                                        int objectIndex)
{
    const int index = objectIndex >= 0 && objectIndex < int(objects.size()) ? objectIndex : currentIndex;
    if (!isValidObjectIndex(index) || objects[size_t(index)].kind != 1)
        return;
    GuideObject &o = objects[size_t(index)];
    const PlaneSettings s = withFiniteLayout(input, o, kPlaneLayout);
    const int width = wholeMm(s.widthMm, o.widthMm);
    const int height = wholeMm(s.heightMm, o.heightMm);
    const int roundLines = std::clamp(s.roundLines, 0, 512);
    const int uLines = std::clamp(s.uLines, 0, 512);
    const int vLines = std::clamp(s.vLines, 0, 512);
    const float corner = std::isfinite(s.cornerRadiusMm) ? std::clamp(s.cornerRadiusMm, 0.0f, 100000.0f) / 1000.0f
                                                         : o.planeCornerRadius;

    const bool sizeChanged = width != o.widthMm || height != o.heightMm;
    const bool linesChanged = roundLines != o.planeRoundLines || uLines != o.planeULines || vLines != o.planeVLines;
    const float halfWidth = sizeChanged ? std::max(0.05f, float(width) / 2000.0f) : o.halfWidth;
    const float halfHeight = sizeChanged ? std::max(0.05f, float(height) / 2000.0f) : o.halfHeight;
    const float cornerLimit = std::min(halfWidth, halfHeight);
    const float newCorner = cornerLimit > 0.0f ? std::clamp(corner, 0.0f, cornerLimit) : 0.0f;
    const bool cornerChanged = differs(o.planeCornerRadius, newCorner, 1e-4f);
    const bool layoutChanged =
        applyProjectorLayout && (!o.cylinderProjectorSettingsInitialized || layoutDiffers(s, o, kPlaneLayout));
    if (!sizeChanged && !linesChanged && !cornerChanged && !layoutChanged)
        return;

    if (recordUndo)
        recordUndoState();
    if (applyProjectorLayout) {
        writeLayout(s, o, kPlaneLayout);
        o.cylinderProjectorSettingsInitialized = true;
    }
    o.planeRoundLines = roundLines;
    o.planeULines = uLines;
    o.planeVLines = vLines;
    if (sizeChanged) {
        o.widthMm = width;
        o.heightMm = height;
        updateObjectLabel(o);
        const float oldHalfHeight = o.halfHeight;
        o.halfWidth = halfWidth;
        o.halfHeight = halfHeight;
        // A centred pivot would move the bottom edge; keep it where it was.
        if (!o.pivotBottomCenter)
            o.positionY += (halfHeight - oldHalfHeight) * std::max(0.0f, o.scaleY);
    }
    o.planeCornerRadius = newCorner;
    o.geometryDirty = true;
    if (sizeChanged)
        o.labelTexturesDirty = o.labelQuadsDirty = true;
    sceneGeometryDirty = true;
    if (index == currentIndex)
        syncTransformState(o);
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    notifyTransformState(true);
    requestRender();
}

// --- Cylinder walls ---

D3D11SceneWidget::CylinderWallSettings D3D11SceneWidget::currentCylinderWallSettings() const
{
    CylinderWallSettings s;
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 2)
        return s;
    const GuideObject &o = objects[size_t(currentIndex)];
    s.heightMm = float(std::max(1, o.heightMm));
    s.radiusMm = float(cylinderRadiusMm(o));
    s.arcLengthMm = float(std::max(1, o.widthMm));
    s.angleDeg = std::clamp(o.cylinderAngle, 1.0f, 360.0f);
    s.arcLengthLock = o.cylinderArcLengthLock;
    s.uLines = o.cylinderULines;
    s.vLines = o.cylinderVLines < 1 ? 72 : std::min(o.cylinderVLines, 512);
    s.wall = o.cylinderWall;
    s.top = o.cylinderTop;
    s.floor = o.cylinderFloor;
    readLayout(s, o, kCylinderLayout);
    return s;
}

void D3D11SceneWidget::setCylinderWallSettings(const CylinderWallSettings &input, bool recordUndo,
                                               bool applyProjectorLayout, int objectIndex)
{
    const int index = objectIndex >= 0 && objectIndex < int(objects.size()) ? objectIndex : currentIndex;
    if (!isValidObjectIndex(index) || objects[size_t(index)].kind != 2)
        return;
    GuideObject &o = objects[size_t(index)];
    const CylinderWallSettings s = withFiniteLayout(input, o, kCylinderLayout);
    const int height = wholeMm(s.heightMm, o.heightMm);
    const float angle =
        std::clamp(std::isfinite(s.angleDeg) ? s.angleDeg : o.cylinderAngle, 1.0f, 360.0f);
    int arc;
    if (s.arcLengthLock) {
        arc = wholeMm(s.arcLengthMm, o.widthMm);
    } else {
        const double radius = std::isfinite(s.radiusMm) ? double(wholeMm(s.radiusMm, 1)) : cylinderRadiusMm(o);
        arc = std::max(1, int(std::lround(std::min(radius * angle * std::numbers::pi / 180.0, 1e9))));
    }
    const int uLines = std::clamp(s.uLines, 0, 512);
    const int vLines = s.vLines < 1 ? 72 : std::min(s.vLines, 512);
    const bool wall = s.wall || (!s.top && !s.floor);

    const bool geometryChanged = height != o.heightMm || arc != o.widthMm || uLines != o.cylinderULines
                                 || vLines != o.cylinderVLines || wall != o.cylinderWall || s.top != o.cylinderTop
                                 || s.floor != o.cylinderFloor || s.arcLengthLock != o.cylinderArcLengthLock
                                 || differs(angle, o.cylinderAngle);
    const bool layoutChanged = applyProjectorLayout && layoutDiffers(s, o, kCylinderLayout);
    if (!geometryChanged && !layoutChanged)
        return;

    if (recordUndo)
        recordUndoState();
    o.cylinderULines = uLines;
    o.cylinderVLines = vLines;
    o.cylinderAngle = angle;
    o.heightMm = height;
    o.widthMm = arc;
    o.cylinderWall = wall;
    o.cylinderTop = s.top;
    o.cylinderFloor = s.floor;
    o.cylinderArcLengthLock = s.arcLengthLock;
    if (applyProjectorLayout)
        writeLayout(s, o, kCylinderLayout);
    o.geometryDirty = o.labelQuadsDirty = true;
    o.halfWidth = std::max(0.05f, float(std::max(1, o.widthMm)) / 2000.0f);
    o.halfHeight = std::max(0.05f, float(std::max(1, o.heightMm)) / 2000.0f);
    finishGeometryEdit(index == currentIndex ? &o : nullptr);
}

// --- Horseshoes ---

D3D11SceneWidget::HorseshoeSettings D3D11SceneWidget::currentHorseshoeSettings() const
{
    HorseshoeSettings s;
    if (!hasCurrentObject() || !isHorseshoeMesh(objects[size_t(currentIndex)]))
        return s;
    const GuideObject &o = objects[size_t(currentIndex)];
    s.widthMm = std::max(1.0f, 2.0f * o.horseshoeHalfWidth * 1000.0f);
    s.heightMm = std::max(1.0f, 2.0f * o.horseshoeHalfHeight * 1000.0f);
    s.depthMm = std::max(1.0f, 2.0f * o.horseshoeHalfDepth * 1000.0f);
    s.cornerRadiusMm = std::max(0.0f, 1000.0f * o.horseshoeCornerRadius);
    s.wallLengthMm = horseshoeWallLengthMm(o);
    s.rotationXDeg = horseshoeRotationDeg(o.horseshoeRotationX);
    s.rotationYDeg = horseshoeRotationDeg(o.horseshoeRotationY);
    s.rotationZDeg = horseshoeRotationDeg(o.horseshoeRotationZ);
    s.uLines = o.horseshoeULines;
    s.vLines = o.horseshoeVLines;
    s.roundULines = std::clamp(o.horseshoeRoundULines, 0, 512);
    s.wall = o.horseshoeWall;
    s.floor = o.horseshoeFloor;
    readLayout(s, o, kHorseshoeLayout);
    return s;
}

void D3D11SceneWidget::setHorseshoeSettings(const HorseshoeSettings &input, bool recordUndo,
                                            bool applyProjectorLayout)
{
    if (!hasCurrentObject() || !isHorseshoeMesh(objects[size_t(currentIndex)]))
        return;
    GuideObject &o = objects[size_t(currentIndex)];
    const HorseshoeSettings s = withFiniteLayout(input, o, kHorseshoeLayout);
    const float halfWidth = halfExtentFromMm(s.widthMm, o.horseshoeHalfWidth);
    const float halfHeight = halfExtentFromMm(s.heightMm, o.horseshoeHalfHeight);
    const float halfDepth = halfExtentFromMm(s.depthMm, o.horseshoeHalfDepth);
    const float corner = std::isfinite(s.cornerRadiusMm)
                             ? clampHorseshoeCornerRadius(std::max(0.0f, s.cornerRadiusMm) / 1000.0f, halfWidth,
                                                          halfDepth)
                             : o.horseshoeCornerRadius;
    const float rotationX = horseshoeRotationFromRecord(s.rotationXDeg, o.horseshoeRotationX);
    const float rotationY = horseshoeRotationFromRecord(s.rotationYDeg, o.horseshoeRotationY);
    const float rotationZ = horseshoeRotationFromRecord(s.rotationZDeg, o.horseshoeRotationZ);
    const int uLines = std::clamp(s.uLines, 0, 512);
    const int vLines = std::clamp(s.vLines, 0, 512);
    const int roundLines = std::clamp(s.roundULines, 0, 512);
    const bool wall = s.wall || !s.floor;

    const bool shapeChanged = differs(halfWidth, o.horseshoeHalfWidth) || differs(halfHeight, o.horseshoeHalfHeight)
                              || differs(halfDepth, o.horseshoeHalfDepth)
                              || differs(corner, o.horseshoeCornerRadius) || differs(rotationX, o.horseshoeRotationX)
                              || differs(rotationY, o.horseshoeRotationY) || differs(rotationZ, o.horseshoeRotationZ);
    const bool gridChanged = uLines != o.horseshoeULines || vLines != o.horseshoeVLines
                             || roundLines != o.horseshoeRoundULines || wall != o.horseshoeWall
                             || s.floor != o.horseshoeFloor;
    const bool layoutChanged = applyProjectorLayout && layoutDiffers(s, o, kHorseshoeLayout);
    if (!shapeChanged && !gridChanged && !layoutChanged)
        return;

    if (recordUndo)
        recordUndoState();
    if (applyProjectorLayout)
        writeLayout(s, o, kHorseshoeLayout);
    o.isHorseshoe = true;
    o.horseshoeULines = uLines;
    o.horseshoeVLines = vLines;
    o.horseshoeRoundULines = roundLines;
    o.horseshoeWall = wall;
    o.horseshoeFloor = s.floor;
    o.pivotBottomCenter = true;
    if (shapeChanged || gridChanged) {
        o.horseshoeHalfWidth = halfWidth;
        o.horseshoeHalfHeight = halfHeight;
        o.horseshoeHalfDepth = halfDepth;
        o.horseshoeCornerRadius = corner;
        o.horseshoeRotationX = rotationX;
        o.horseshoeRotationY = rotationY;
        o.horseshoeRotationZ = rotationZ;
        o.rebuildHorseshoeMesh();
        sceneGeometryDirty = true;
        syncTransformState(o);
    }
    if (direct3DReady)
        updateObjectGeometry();
    notifyTransformState(true);
    requestRender();
}

// --- People ---

D3D11SceneWidget::PersonSettings D3D11SceneWidget::currentPersonSettings() const
{
    PersonSettings s;
    if (hasCurrentObject() && objects[size_t(currentIndex)].kind == 5)
        s.heightMm = float(std::max(1, objects[size_t(currentIndex)].heightMm));
    return s;
}

void D3D11SceneWidget::setPersonSettings(const PersonSettings &settings)
{
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 5)
        return;
    GuideObject &o = objects[size_t(currentIndex)];
    const int height = wholeMm(settings.heightMm, o.heightMm);
    if (height == o.heightMm)
        return;
    recordUndoState();
    o.heightMm = height;
    // The figure keeps its proportion of 500 wide to 1700 high.
    o.widthMm = std::max(1, int(std::lround(double(height) * 500.0 / 1700.0)));
    o.name = QStringLiteral("Person %1 cm").arg(std::max(1, int(std::lround(double(height) / 10.0))));
    o.halfWidth = std::max(0.05f, float(o.widthMm) / 2000.0f);
    o.halfHeight = std::max(0.05f, float(o.heightMm) / 2000.0f);
    updateObjectLabel(o);
    o.labelTexturesDirty = o.geometryDirty = o.labelQuadsDirty = true;
    sceneGeometryDirty = true;
    syncTransformState(o);
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    notifySceneChanged();
    notifyTransformState(true);
    requestRender();
}

// --- Box, circle plane, dome, L shape and sphere ---

void D3D11SceneWidget::setBoxSettings(const BoxSettings &s)
{
    if (!hasCurrentObject() || !isBoxMesh(objects[size_t(currentIndex)]))
        return;
    GuideObject &o = objects[size_t(currentIndex)];
    const float halfWidth = halfExtentFromMm(s.width, o.halfWidth);
    const float halfHeight = halfExtentFromMm(s.height, o.halfHeight);
    const float halfDepth = halfExtentFromMm(s.depth, o.halfDepth);
    const float corner = std::isfinite(s.cornerRadius)
                             ? clampRadiusToExtent(std::max(0.0f, s.cornerRadius) / 1000.0f, halfWidth, halfDepth)
                             : o.boxCornerRadius;
    const int uLines = std::clamp(s.uLines, 0, 512);
    const int vLines = std::clamp(s.vLines, 0, 512);
    const int roundLines = std::clamp(s.roundLines, 0, 512);
    const bool wall = s.wall || (!s.top && !s.floor);
    if (!writeChangedFields([this] { recordUndoState(); }, edit(o.halfWidth, halfWidth), edit(o.halfHeight, halfHeight),
                            edit(o.halfDepth, halfDepth), edit(o.boxCornerRadius, corner), edit(o.boxULines, uLines),
                            edit(o.boxVLines, vLines), edit(o.boxRoundLines, roundLines), edit(o.boxWall, wall),
                            edit(o.boxTop, s.top), edit(o.boxFloor, s.floor)))
        return;
    o.rebuildBoxMesh();
    finishGeometryEdit(&o);
}

D3D11SceneWidget::CirclePlaneSettings D3D11SceneWidget::currentCirclePlaneSettings() const
{
    CirclePlaneSettings s;
    if (!hasCurrentObject() || !isCirclePlaneMesh(objects[size_t(currentIndex)]))
        return s;
    const GuideObject &o = objects[size_t(currentIndex)];
    s.radiusMm = std::max(0.0f, 1000.0f * o.circlePlaneRadius);
    s.holeRadiusMm = std::max(0.0f, 1000.0f * o.circlePlaneHoleRadius);
    s.segments = std::clamp(o.circlePlaneSegments, 3, 512);
    s.rings = std::clamp(o.circlePlaneRings, 1, 512);
    s.mode = std::clamp(o.circlePlaneMode, 0, 1);
    s.angleDeg = std::clamp(o.circlePlaneAngle, 1.0f, 360.0f);
    s.polarUFlipped = o.circlePlanePolarUFlipped;
    s.polarVFlipped = o.circlePlanePolarVFlipped;
    return s;
}

void D3D11SceneWidget::setCirclePlaneSettings(const CirclePlaneSettings &s)
{
    if (!hasCurrentObject() || !isCirclePlaneMesh(objects[size_t(currentIndex)]))
        return;
    GuideObject &o = objects[size_t(currentIndex)];
    const float radius = std::isfinite(s.radiusMm) ? std::max(0.0f, s.radiusMm) / 1000.0f : o.circlePlaneRadius;
    float hole = std::isfinite(s.holeRadiusMm) ? std::max(0.0f, s.holeRadiusMm) / 1000.0f : o.circlePlaneHoleRadius;
    hole = radius <= 0.001f ? 0.0f : std::clamp(hole, 0.0f, radius - 0.001f);
    const int segments = std::clamp(s.segments, 3, 512);
    const int rings = std::clamp(s.rings, 1, 512);
    const int mode = std::clamp(s.mode, 0, 1);
    const float angle = std::clamp(finiteOr(s.angleDeg, o.circlePlaneAngle), 1.0f, 360.0f);
    if (!writeChangedFields([this] { recordUndoState(); }, edit(o.circlePlaneRadius, radius),
                            edit(o.circlePlaneHoleRadius, hole), edit(o.circlePlaneSegments, segments),
                            edit(o.circlePlaneRings, rings), edit(o.circlePlaneMode, mode),
                            edit(o.circlePlaneAngle, angle), edit(o.circlePlanePolarUFlipped, s.polarUFlipped),
                            edit(o.circlePlanePolarVFlipped, s.polarVFlipped)))
        return;
    o.rebuildCirclePlaneMesh();
    finishGeometryEdit(&o);
}

D3D11SceneWidget::DomeSettings D3D11SceneWidget::currentDomeSettings() const
{
    DomeSettings s;
    if (!hasCurrentObject() || !isDomeMesh(objects[size_t(currentIndex)]))
        return s;
    const GuideObject &o = objects[size_t(currentIndex)];
    s.radiusMm = std::max(1.0f, 1000.0f * o.domeRadius);
    s.heightMm = std::max(1.0f, 1000.0f * o.domeHeight);
    s.uSegments = std::clamp(o.domeSegments, 3, 512);
    s.vSegments = std::clamp(o.domeRings, 2, 512);
    return s;
}

void D3D11SceneWidget::setDomeSettings(const DomeSettings &s)
{
    if (!hasCurrentObject() || !isDomeMesh(objects[size_t(currentIndex)]))
        return;
    GuideObject &o = objects[size_t(currentIndex)];
    const float radius = std::isfinite(s.radiusMm) ? std::max(1.0f, s.radiusMm) / 1000.0f : o.domeRadius;
    const float height = std::isfinite(s.heightMm) ? std::max(1.0f, s.heightMm) / 1000.0f : o.domeHeight;
    const int segments = std::clamp(s.uSegments, 3, 512);
    const int rings = std::clamp(s.vSegments, 2, 512);
    if (!writeChangedFields([this] { recordUndoState(); }, edit(o.domeRadius, radius), edit(o.domeHeight, height),
                            edit(o.domeSegments, segments), edit(o.domeRings, rings)))
        return;
    o.rebuildDomeMesh();
    finishGeometryEdit(&o);
}

D3D11SceneWidget::LShapeSettings D3D11SceneWidget::currentLShapeSettings() const
{
    LShapeSettings s;
    if (!hasCurrentObject() || !isLShapeMesh(objects[size_t(currentIndex)]))
        return s;
    const GuideObject &o = objects[size_t(currentIndex)];
    s.widthMm = std::max(1.0f, 2.0f * o.lShapeHalfWidth * 1000.0f);
    s.heightMm = std::max(1.0f, 2.0f * o.lShapeHalfHeight * 1000.0f);
    s.depthMm = std::max(1.0f, 2.0f * o.lShapeHalfDepth * 1000.0f);
    s.cornerRadiusMm = std::max(0.0f, 1000.0f * o.lShapeCornerRadius);
    // 0.42920363 is 2 - pi/2: what a rounded corner takes off the two straight sides.
    s.wallLengthMm = std::max(1.0f, 1000.0f * (2.0f * o.lShapeHalfWidth + 2.0f * o.lShapeHalfDepth
                                               - o.lShapeCornerRadius * 0.42920363f));
    s.uLines = o.lShapeULines;
    s.vLines = o.lShapeVLines;
    s.roundLines = std::clamp(o.lShapeRoundLines, 0, 512);
    return s;
}

void D3D11SceneWidget::setLShapeSettings(const LShapeSettings &s)
{
    if (!hasCurrentObject() || !isLShapeMesh(objects[size_t(currentIndex)]))
        return;
    GuideObject &o = objects[size_t(currentIndex)];
    const float halfWidth = halfExtentFromMm(s.widthMm, o.lShapeHalfWidth);
    const float halfHeight = halfExtentFromMm(s.heightMm, o.lShapeHalfHeight);
    const float halfDepth = halfExtentFromMm(s.depthMm, o.lShapeHalfDepth);
    const float corner = std::isfinite(s.cornerRadiusMm)
                             ? clampRadiusToExtent(std::max(0.0f, s.cornerRadiusMm) / 1000.0f, halfWidth, halfDepth)
                             : o.lShapeCornerRadius;
    const int uLines = std::clamp(s.uLines, 0, 512);
    const int vLines = std::clamp(s.vLines, 0, 512);
    const int roundLines = std::clamp(s.roundLines, 0, 512);
    if (!writeChangedFields([this] { recordUndoState(); }, edit(o.lShapeHalfWidth, halfWidth),
                            edit(o.lShapeHalfHeight, halfHeight), edit(o.lShapeHalfDepth, halfDepth),
                            edit(o.lShapeCornerRadius, corner), edit(o.lShapeULines, uLines),
                            edit(o.lShapeVLines, vLines), edit(o.lShapeRoundLines, roundLines)))
        return;
    o.rebuildLShapeMesh();
    finishGeometryEdit(&o);
}

D3D11SceneWidget::SphereSettings D3D11SceneWidget::currentSphereSettings() const
{
    SphereSettings s;
    if (!hasCurrentObject() || !isSphereMesh(objects[size_t(currentIndex)]))
        return s;
    const GuideObject &o = objects[size_t(currentIndex)];
    s.radiusMm = std::max(0.0f, 1000.0f * o.sphereRadius);
    s.heightMm = std::max(0.0f, 1000.0f * o.sphereHeight);
    s.uSegments = std::clamp(o.sphereSegments, 3, 512);
    s.vSegments = std::clamp(o.sphereRings, 2, 512);
    s.uStartDeg = o.sphereUStart;
    s.uEndDeg = o.sphereUEnd;
    s.vStartDeg = o.sphereVStart;
    s.vEndDeg = o.sphereVEnd;
    return s;
}

void D3D11SceneWidget::setSphereSettings(const SphereSettings &s)
{
    if (!hasCurrentObject() || !isSphereMesh(objects[size_t(currentIndex)]))
        return;
    GuideObject &o = objects[size_t(currentIndex)];
    const float radius = std::isfinite(s.radiusMm) ? std::max(0.0f, s.radiusMm) / 1000.0f : o.sphereRadius;
    const float height = std::isfinite(s.heightMm) ? std::max(0.0f, s.heightMm) / 1000.0f : o.sphereHeight;
    const int segments = std::clamp(s.uSegments, 3, 512);
    const int rings = std::clamp(s.vSegments, 2, 512);
    float uStart = s.uStartDeg, uEnd = s.uEndDeg, vStart = s.vStartDeg, vEnd = s.vEndDeg;
    normalizeDegreeRange(uStart, uEnd, 360.0f);
    normalizeDegreeRange(vStart, vEnd, 180.0f);
    if (!writeChangedFields([this] { recordUndoState(); }, edit(o.sphereRadius, radius), edit(o.sphereHeight, height),
                            edit(o.sphereSegments, segments), edit(o.sphereRings, rings),
                            edit(o.sphereUStart, uStart), edit(o.sphereUEnd, uEnd), edit(o.sphereVStart, vStart),
                            edit(o.sphereVEnd, vEnd)))
        return;
    o.rebuildSphereMesh();
    finishGeometryEdit(&o);
}

void D3D11SceneWidget::finishGeometryEdit(const GuideObject *synced)
{
    sceneGeometryDirty = true;
    if (synced)
        syncTransformState(*synced);
    if (direct3DReady)
        updateObjectGeometry();
    notifyTransformState(true);
    requestRender();
}
