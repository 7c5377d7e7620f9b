#pragma once
// Which objects a projector's light, heat map and pixel density reach: shared by the
// passes so that all of them agree on what a projector lights.
#include "scene/core/D3D11SceneWidget.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/WallBuilders.h"

namespace projector_surfaces {

// A visible object with a surface: not a device, distance measure or comment, a DXF drawing
// only with its surface, a curve only when it can be drawn, a mesh only with vertices.
inline bool receivesProjection(const D3D11SceneWidget::GuideObject &object)
{
    if (!object.visible || isProjectorOrCamera(object) || object.kind == 9 || object.kind == 10)
        return false;
    if (object.kind == 7 && !hasDxfSurface(object))
        return false;
    if (object.kind == 8 && !isRenderableCurve(object))
        return false;
    return object.kind != 6 || !object.meshColorVertices.isEmpty();
}

// A projector set up for one surface reaches that surface only.
inline bool targetsSurface(const D3D11SceneWidget::GuideObject &projector, int surfaceIndex)
{
    return projector.linkedSurfaceIndex < 0 || projector.linkedSurfaceIndex == surfaceIndex;
}

} // namespace projector_surfaces
