#pragma once
// Rules of the object passes that the geometry alone does not show.
#include "scene/core/D3D11SceneWidget.h"

// A cylinder wall whose arc closes the circle (within 0.001 degrees of 360) repeats its
// texture across the seam instead of clamping at it.
bool wallWrapsAround(const D3D11SceneWidget::GuideObject &object);
