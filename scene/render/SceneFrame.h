#pragma once
// The frame's shading of planes standing on their bottom edge.
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneMath.h"

// 1 for anything but such a plane; otherwise 0.68..1 from how far its face turns away
// from the light above and in front: the model matrix's third row is the face normal.
float planeShadingFactor(const D3D11SceneWidget::GuideObject &object, const Matrix4x4 &model);
