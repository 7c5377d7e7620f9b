#pragma once
// Projector, camera and person models built from the object's size (the static members
// D3D11SceneWidget::projectorModelVertices and friends), and the person's silhouette.
#include "scene/geometry/GeometryRoutines.h"

// The textured person figure (all texture coordinates 0), as the surface collector uses it.
SceneTexturedVertices personTexturedVertices(const D3D11SceneWidget::GuideObject &object);
// Front-view test of the person figure in its plane z = 0, ignoring depth.
bool personSilhouetteContains(float x, float y, float halfWidth, float halfHeight, float tolerance);
