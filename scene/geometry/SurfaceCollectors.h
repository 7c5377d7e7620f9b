#pragma once
// The per-kind surface dispatch (D3D11SceneWidget::objectSurfaceTriangles and its
// coloured twin) and the winding reversals used for flipped normals.
#include "scene/geometry/GeometryRoutines.h"

// Each complete triangle (a, b, c) becomes (a', c', b') with u mirrored (1 - u).
SceneTexturedVertices reverseTriangleWinding(const SceneTexturedVertices &vertices);
// Each complete triangle (a, b, c) becomes (a, c, b); colours stay.
SceneColorVertices reverseColorTriangleWinding(const SceneColorVertices &vertices);
