#pragma once
// The parametric meshes of kind-6 objects: box, L shape, sphere and dome rings (the
// circle plane and the horseshoe have their own files). The rebuilds are members of the
// object record (scene/core/SceneObject.h).
#include "scene/geometry/GeometryRoutines.h"

SceneColorVertices boxMeshVertices(float halfWidth, float halfHeight, float halfDepth, float cornerRadius, int uLines,
                                   int vLines, int roundLines, bool wall, bool top, bool floor);
SceneColorVertices lShapeColorTriangles(float halfWidth, float halfHeight, float halfDepth, float cornerRadius,
                                        int uLines, int vLines, int roundLines);
SceneTexturedVertices lShapeTexturedTriangles(const SceneColorVertices &colorTriangles, float halfWidth,
                                              float halfHeight, float halfDepth, float cornerRadius, int roundLines);
SceneColorVertices sphereColorTriangles(float radius, float height, int segments, int rings, bool dome, float uStart,
                                        float uEnd, float vStart, float vEnd);
SceneTexturedVertices sphereTexturedTriangles(float radius, float height, int segments, int rings, float uStart,
                                              float uEnd, float vStart, float vEnd);
