#pragma once
// Surfaces computed from a few parameters: cylinder walls (with caps), the walls of
// extruded curves (with caps) and DXF drawings widened and extruded, each as textured
// triangles, coloured triangles and, for curves and DXF drawings, line lists.
#include "scene/geometry/GeometryRoutines.h"

// The radius of a wall whose arc, of angleDegrees clamped to 1..360, is 2 halfWidth long
// (at least 0.1 m); never below 0.05 m.
float cylinderWallRadius(float halfWidth, float angleDegrees);
// The wall stands on the arc (R sin a, y, -R cos a) centred on the -z axis.
SceneTexturedVertices cylinderWallTriangles(float halfHeight, float radius, float angleDegrees, int heightSegments,
                                            int aroundSegments, bool wall, bool top, bool floor, float uvRotation);
SceneColorVertices cylinderWallColorTriangles(float halfHeight, float radius, float angleDegrees,
                                              int heightSegments, int aroundSegments, bool wall, bool top,
                                              bool floor);

SceneTexturedVertices curveWallTriangles(const D3D11SceneWidget::GuideObject &object);
SceneColorVertices curveWallColorTriangles(const D3D11SceneWidget::GuideObject &object);
SceneColorVertices curveColorVertices(const D3D11SceneWidget::GuideObject &object);

// Kind 7 with a line thickness or extrusion (millimetres) above 1e-4.
bool hasDxfSurface(const D3D11SceneWidget::GuideObject &object);
SceneTexturedVertices dxfExtrusionTriangles(const D3D11SceneWidget::GuideObject &object);
SceneColorVertices dxfExtrusionColorVertices(const D3D11SceneWidget::GuideObject &object);
SceneColorVertices dxfColorVertices(const D3D11SceneWidget::GuideObject &object);
