#pragma once
// The frustum geometry of projectors and cameras, in the device's own frame (lens at the
// origin, looking along -z), clipped where a surface blocks each ray.
#include "scene/core/D3D11SceneWidget.h"

#include <vector>

// Rays blocked at or beyond this fraction count as clear.
inline constexpr float kFrustumClearFraction = 0.999f;
inline constexpr int kFrustumEdgeSegments = 48;
inline constexpr int kFrustumRings = 18;

// origin + (far - origin) x t, with t cut to limit when the ray is blocked there.
D3D11SceneWidget::ColorVertex interpolateFrustumVertex(const D3D11SceneWidget::ColorVertex &origin,
                                                       const D3D11SceneWidget::ColorVertex &far, float t, float limit,
                                                       float alpha);
// One side face from corner a to corner b as 18 rings of 48 cells; fractions holds the
// visible fraction of the 49 rays along the edge.
void appendFrustumSideFace(std::vector<D3D11SceneWidget::ColorVertex> &faces,
                           const D3D11SceneWidget::ColorVertex &origin, const D3D11SceneWidget::ColorVertex &a,
                           const D3D11SceneWidget::ColorVertex &b, const float fractions[kFrustumEdgeSegments + 1]);
