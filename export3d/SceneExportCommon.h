#pragma once
// What the whole-scene writers for other 3D programs (FBX, USDA, Maya) share: which objects
// they take, the colour of an untinted surface, the face normal, and one lens model for
// projectors and cameras.
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneMath.h"

#include <QColor>
#include <QString>

// Visible objects other than distance measures and comments; guide images only while the
// view shows objects.
bool isExportedSceneObject(const D3D11SceneWidget::GuideObject &object, bool showObjects);

// The object's mesh colour, or the default of its kind.
QColor exportSurfaceColor(const D3D11SceneWidget::GuideObject &object);

// The unit normal of the triangle's front face, in double; (0, 1, 0) for a degenerate one.
struct ExportNormal {
    double x = 0, y = 1, z = 0;
};
ExportNormal exportFaceNormal(const SceneVector3 &p0, const SceneVector3 &p1, const SceneVector3 &p2);

// A value quantised to 1e-6, the key by which equal corners are shared; 0 when not finite.
qint64 exportQuantised(double value);

// The lens of a projector or camera as a film back one inch wide: focal length = throw
// ratio x 25.4 mm, film height from the output's aspect, and the lens shift as film offsets
// in inches. A positive vertical shift moves the picture down the wall, which is a negative
// film offset.
struct ExportLens {
    double throwRatio = 1;  // clamped 0.1..10
    double aspect = 1;      // output width / height, each at least 1
    double focalLengthMm = 25.4;
    double filmWidth = 1;   // inches
    double filmHeight = 1;  // inches
    double filmOffsetX = 0; // inches
    double filmOffsetY = 0; // inches
};
ExportLens exportLens(const D3D11SceneWidget::GuideObject &object);

// "Camera_%1" for a camera, "Projector_%1_Camera" for a projector, n the list position + 1.
QString exportCameraFallbackName(const D3D11SceneWidget::GuideObject &object, int n);
// The trimmed name, or the fallback when that is empty.
QString exportDisplayName(const D3D11SceneWidget::GuideObject &object, const QString &fallback);

// The far end of a projector's exported view: twice its drawing distance, at least 100 m.
double exportFarClip(float throwDistance);
