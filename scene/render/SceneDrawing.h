#pragma once
// Coloured triangles for the overlay passes, appended to one vertex list per frame.
#include "scene/core/D3D11SceneWidget.h"

#include <vector>

// One triangle, alpha 0.5 on every vertex.
void appendColorTriangle(std::vector<D3D11SceneWidget::ColorVertex> &vertices, const D3D11SceneWidget::Vector3 &a,
                         const D3D11SceneWidget::Vector3 &b, const D3D11SceneWidget::Vector3 &c, float r, float g,
                         float blue);
// The triangles (a, b, c) and (a, c, d).
void appendColorQuad(std::vector<D3D11SceneWidget::ColorVertex> &vertices, const D3D11SceneWidget::Vector3 &a,
                     const D3D11SceneWidget::Vector3 &b, const D3D11SceneWidget::Vector3 &c,
                     const D3D11SceneWidget::Vector3 &d, float r, float g, float blue);
