#pragma once
// Plane surfaces, texture coordinates, the default look of untextured geometry and the
// sampled outline of curves. Texture u runs left to right and v top to bottom over 0..1.
#include "scene/geometry/GeometryRoutines.h"

#include <QColor>

#include <vector>

// The textured surface of a plane or guide image in the local x-y plane, with optional
// rounded corners, cut into columns + 1 by rows + 1 cells; counter-clockwise from +z.
SceneTexturedVertices planeSurfaceTriangles(float halfWidth, float halfHeight, float cornerRadius, int roundLines,
                                            int columns, int rows, float textureAngle);

// Turns (u, v) about (0.5, 0.5); angles of at most 1e-6 leave it untouched.
TexturedVertex rotateTexCoord(const TexturedVertex &vertex, float angle);
SceneTexturedVertices rotateTexCoords(const SceneTexturedVertices &vertices, float angle);
// Front projection of a coloured mesh over the half sizes.
SceneTexturedVertices planarTexCoords(const SceneColorVertices &vertices, float halfWidth, float halfHeight);

// The mesh colour over the baked shading, else (with shade) a neutral grey from it.
SceneColorVertices colorVerticesOrDefault(const SceneColorVertices &vertices, const QColor &meshColor, bool shade);
void colorInPlaceOrDefault(D3D11SceneWidget::ColorVertex *vertices, qsizetype count, const QColor &meshColor,
                           bool shade);
// The three edges of every complete triangle as a line list.
SceneColorVertices triangleWireframeLines(const SceneColorVertices &triangles);

// The polyline of a curve: its first anchor, then 32 samples per Bezier segment (and the
// closing segment of a closed curve of more than two points), in the floor plane.
std::vector<D3D11SceneWidget::Vector3> sampleCurvePoints(const D3D11SceneWidget::GuideObject &object);
