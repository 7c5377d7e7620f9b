#include "export3d/SceneExportCommon.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/ObjectCapabilities.h"

#include <algorithm>
#include <cmath>

bool isExportedSceneObject(const D3D11SceneWidget::GuideObject &object, bool showObjects)
{
    return object.visible && object.kind != 9 && object.kind != 10 && (object.kind != 0 || showObjects);
}

QColor exportSurfaceColor(const D3D11SceneWidget::GuideObject &object)
{
    if (object.meshColor.isValid())
        return object.meshColor;
    if (object.kind == 5)
        return QColor(74, 122, 196);
    if (isPlaneObject(object))
        return QColor(190, 194, 194);
    if (object.kind == 2)
        return QColor(126, 132, 132);
    if (object.kind == 7 || object.kind == 8)
        return QColor(238, 178, 70);
    return QColor(160, 166, 168);
}

ExportNormal exportFaceNormal(const SceneVector3 &p0, const SceneVector3 &p1, const SceneVector3 &p2)
{
    const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
    const double bx = double(p2.x) - p0.x, by = double(p2.y) - p0.y, bz = double(p2.z) - p0.z;
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Also catches a NaN length, which no comparison would.
    if (!(length > 1e-12))
        return {};
    return {nx / length, ny / length, nz / length};
}

qint64 exportQuantised(double value)
{
    return std::isfinite(value) ? qint64(std::llround(value * 1000000.0)) : 0;
}

ExportLens exportLens(const D3D11SceneWidget::GuideObject &object)
{
    ExportLens lens;
    const double width = std::max(object.resolutionWidth, 1);
    const double height = std::max(object.resolutionHeight, 1);
    lens.aspect = width / height;
    lens.throwRatio = std::clamp(double(object.throwRatio), 0.1, 10.0);
    lens.focalLengthMm = lens.throwRatio * 25.4;
    lens.filmWidth = 1.0;
    lens.filmHeight = 1.0 / std::max(lens.aspect, 0.001);
    lens.filmOffsetX = std::clamp(double(object.lensShiftX), -100.0, 100.0) / 100.0;
    lens.filmOffsetY = std::clamp(double(object.lensShiftY), -100.0, 100.0) / -100.0 * lens.filmHeight;
    return lens;
}

QString exportCameraFallbackName(const D3D11SceneWidget::GuideObject &object, int n)
{
    return object.kind == 4 ? QStringLiteral("Camera_%1").arg(n) : QStringLiteral("Projector_%1_Camera").arg(n);
}

QString exportDisplayName(const D3D11SceneWidget::GuideObject &object, const QString &fallback)
{
    const QString trimmed = object.name.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

double exportFarClip(float throwDistance)
{
    return std::max(2.0 * double(throwDistance), 100.0);
}
