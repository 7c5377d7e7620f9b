#pragma once
// The horseshoe preset: a wall along a U path in the floor plane (open at +z, the two
// back corners rounded) standing on an optional floor that fills the U.
#include "scene/geometry/GeometryRoutines.h"

#include <vector>

struct HorseshoeShape {
    float halfWidth = 3, halfHeight = 1.5f, halfDepth = 2, cornerRadius = 0.8f;
    int uLines = 0, vLines = 0, roundLines = 36;
    bool wall = true, floor = false;
};

// The U path after the clamps, from the front-left end around the back to the front-right.
std::vector<D3D11SceneWidget::Vector3> horseshoeProfile(const HorseshoeShape &shape);
SceneColorVertices horseshoeColorTriangles(const HorseshoeShape &shape);
SceneTexturedVertices horseshoeTexturedTriangles(const HorseshoeShape &shape);
// The floor region as triangles at y = 0.
std::vector<D3D11SceneWidget::Vector3> horseshoeFloorTriangles(float halfWidth, float halfDepth, float radius,
                                                               int xLines, int zLines, int roundLines);
// A point of the horseshoe's own frame in the object's mesh frame (rotation and offset).
D3D11SceneWidget::Vector3 transformHorseshoePoint(const D3D11SceneWidget::GuideObject &object,
                                                  D3D11SceneWidget::Vector3 point);
int lineCountToSegmentCount(int n);
