#pragma once
// The option panel's records of the object kinds it edits, in panel units: millimetres,
// degrees and counts. The surfaces' records end with the projector layout that the
// Create Projectors commands place on them. Defaults are what a getter reports without
// a suitable current object.
#include "scene/core/D3D11SceneWidget.h"

#include <QList>

struct D3D11SceneWidget::PlaneSettings {
    float widthMm = 6000.0f;
    float heightMm = 3000.0f;
    float cornerRadiusMm = 0.0f;
    int roundLines = 36;
    int uLines = 0;
    int vLines = 0;
    int resolutionWidth = 1920;
    int resolutionHeight = 1200;
    int columns = 2;
    int rows = 1;
    float throwDistanceMm = 3000.0f;
    float throwRatio = 0.25f;
    bool useThrowRatio = false;
    bool useDistanceAndRatio = false;
    bool settingsInitialized = false; // read only
    float lensShiftX = 0.0f;
    float lensShiftY = 50.0f;
    float minimumOverlap = 10.0f;
    bool verticalProjection = false;
    bool inside = true;
};

struct D3D11SceneWidget::CylinderWallSettings {
    float heightMm = 3000.0f;
    float radiusMm = 4000.0f;
    float arcLengthMm = 12566.0f;
    float angleDeg = 180.0f;
    bool arcLengthLock = false;
    int uLines = 0;
    int vLines = 72;
    bool wall = true;
    bool top = false;
    bool floor = false;
    int resolutionWidth = 1920;
    int resolutionHeight = 1200;
    int columns = 2;
    int rows = 1;
    float throwDistanceMm = 3000.0f;
    float throwRatio = 0.25f;
    bool useThrowRatio = false;
    bool useDistanceAndRatio = false;
    float lensShiftX = 0.0f;
    float lensShiftY = 50.0f;
    float minimumOverlap = 10.0f;
    float rotationOffset = 0.0f; // degrees
    bool verticalProjection = false;
    bool inside = true;
};

struct D3D11SceneWidget::HorseshoeSettings {
    float widthMm = 6000.0f;
    float heightMm = 3000.0f;
    float depthMm = 4000.0f;
    float cornerRadiusMm = 800.0f;
    float wallLengthMm = 0.0f; // read only
    float rotationXDeg = 0.0f;
    float rotationYDeg = 0.0f;
    float rotationZDeg = 0.0f;
    int uLines = 0;
    int vLines = 0;
    int roundULines = 36;
    bool wall = true;
    bool floor = false;
    int resolutionWidth = 1920;
    int resolutionHeight = 1200;
    int columns = 2;
    int rows = 1;
    float throwDistanceMm = 3000.0f;
    float throwRatio = 0.25f;
    bool useThrowRatio = false;
    float lensShiftX = 0.0f;
    float lensShiftY = 50.0f;
    float minimumOverlap = 10.0f;
    bool verticalProjection = false;
    bool inside = true;
};

struct D3D11SceneWidget::PersonSettings {
    float heightMm = 1700.0f;
};

struct D3D11SceneWidget::CirclePlaneSettings {
    float radiusMm = 2000.0f;
    float holeRadiusMm = 0.0f;
    int segments = 48;
    int rings = 32;
    int mode = 0; // 0 grid, 1 polar
    float angleDeg = 360.0f;
    bool polarUFlipped = false;
    bool polarVFlipped = false;
};

struct D3D11SceneWidget::DomeSettings {
    float radiusMm = 2000.0f;
    float heightMm = 2000.0f;
    int uSegments = 48;
    int vSegments = 16;
};

struct D3D11SceneWidget::LShapeSettings {
    float widthMm = 4000.0f;
    float heightMm = 3000.0f;
    float depthMm = 4000.0f;
    float cornerRadiusMm = 800.0f;
    float wallLengthMm = 0.0f; // read only
    int uLines = 0;
    int vLines = 0;
    int roundLines = 36;
};

struct D3D11SceneWidget::SphereSettings {
    float radiusMm = 2000.0f;
    float heightMm = 4000.0f;
    int uSegments = 48;
    int vSegments = 32;
    float uStartDeg = 0.0f;
    float uEndDeg = 360.0f;
    float vStartDeg = 0.0f;
    float vEndDeg = 180.0f;
};

// One curve point seen from above: x and z of the anchor and its handles, metres.
struct D3D11SceneWidget::CurvePointSettings {
    float anchorX = 0.0f;
    float anchorZ = 0.0f;
    float inHandleX = 0.0f;
    float inHandleZ = 0.0f;
    float outHandleX = 0.0f;
    float outHandleZ = 0.0f;
    bool handlesBroken = false;
    bool handlesLinear = false;
};

struct D3D11SceneWidget::CurveSettings {
    float extrudeMm = 0.0f;
    float pathLengthMm = 0.0f; // read only
    bool closed = false;       // read only: a curve is closed by drawing
    bool top = false;
    bool floor = false;
    QList<CurvePointSettings> points; // read only
    bool valid = false;
};

struct D3D11SceneWidget::DxfSettings {
    float lineThicknessMm = 0.0f;
    float extrudeMm = 0.0f;
    bool valid = false;
};

// A distance measure in world metres; endPoint -1 for the whole measure, else the
// grabbed end (0 start, 1 end), which focus then names.
struct D3D11SceneWidget::DistanceMeasureInfo {
    bool valid = false;
    int endPoint = -1;
    float focus[3] = {0.0f, 0.0f, 0.0f};
    float start[3] = {0.0f, 0.0f, 0.0f};
    float end[3] = {0.0f, 0.0f, 0.0f};
};
