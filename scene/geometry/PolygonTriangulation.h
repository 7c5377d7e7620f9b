#pragma once
// Triangulation of outlines: ear clipping of closed floor outlines, and the circle plane
// (disc, annulus or sector in the local x-y plane, centred on +x) as a clipped square
// grid or as polar rings.
#include "scene/geometry/GeometryRoutines.h"

#include <array>
#include <cstdint>
#include <vector>

// Index triples into the outline (x and z used); positive orientation; empty when the
// outline is degenerate. A closing duplicate of the first point is ignored.
std::vector<std::array<std::uint64_t, 3>> triangulateFloorPolygon(const std::vector<D3D11SceneWidget::Vector3> &points);

struct PolarCircleVertex {
    float x = 0, y = 0, z = 0, u = 0, v = 0, shade = 1;
};

// Mode 1 is polar, any other value the clipped grid.
SceneColorVertices circlePlaneColorVertices(float radius, float holeRadius, int segments, int rings, int mode,
                                            float sweepDegrees);
SceneTexturedVertices circlePlaneTexturedVertices(float radius, float holeRadius, int segments, int rings,
                                                  int mode, float sweepDegrees, bool polarUFlipped,
                                                  bool polarVFlipped);
std::vector<PolarCircleVertex> polarCirclePlaneVertices(float radius, float holeRadius, int segments, int rings,
                                                        float sweepDegrees, bool polarUFlipped,
                                                        bool polarVFlipped);

// The 2D clips of the grid mode (exposed for their own tests).
using Polygon2D = std::vector<std::array<float, 2>>;
Polygon2D clipPolygonToHalfPlane(Polygon2D polygon, float dx, float dy, bool keepLeft);
Polygon2D clipPolygonToWedge(float sweep, Polygon2D polygon);
Polygon2D clipPolygonToConvexOutline(Polygon2D polygon, const Polygon2D &outline, float snapDistanceSquared);
