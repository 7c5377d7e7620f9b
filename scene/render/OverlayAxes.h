#pragma once
// The screen axes of the frame's camera in world space, for overlays that face the viewer.
#include "scene/core/SceneMath.h"
#include "scene/core/SceneVectorOps.h"

// Right is the view matrix's first column, up its second; each unit length, or zero when
// not longer than 1e-6.
inline void viewScreenAxes(const Matrix4x4 &view, scene_vec::V3 &right, scene_vec::V3 &up)
{
    right = scene_vec::normalizedOrZero({view.m[0][0], view.m[1][0], view.m[2][0]});
    up = scene_vec::normalizedOrZero({view.m[0][1], view.m[1][1], view.m[2][1]});
}
