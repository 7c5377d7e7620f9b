#pragma once
// What the dimension overlays share beside the widget's members: the label size, the
// millimetre texts, segment appends and the small vector steps of their geometry.
#include "scene/core/D3D11SceneWidget.h"

#include <QString>

#include <vector>

// The world size of dimension labels and of the object label quads.
constexpr float dimensionLabelWorldSize()
{
    return 0.48f;
}
constexpr float kDimensionLineAlpha = 0.95f;
// The faint bounding box of meshes and the horseshoe's radius circle.
constexpr float kDimensionFaintAlpha = 0.42f;

// max(1, round(metres x 1000)): a label never reads 0.
long dimensionMillimetres(float metres);
// "W 4000mm" for ("W", 4.0); an empty prefix gives "4000mm".
QString dimensionText(const QString &prefix, float metres);

void appendDimensionSegment(std::vector<D3D11SceneWidget::ColorVertex> &lines, const D3D11SceneWidget::Vector3 &from,
                            const D3D11SceneWidget::Vector3 &to, float alpha,
                            const D3D11SceneWidget::Vector3 &colour = {1.0f, 1.0f, 1.0f});
// Consecutive points joined segment by segment.
void appendDimensionPolyline(std::vector<D3D11SceneWidget::ColorVertex> &lines,
                             const std::vector<D3D11SceneWidget::Vector3> &points, float alpha);

// The point halfway along a polyline (segments of 1e-6 or less never hold it); fallback
// when none does.
D3D11SceneWidget::Vector3 pointHalfwayAlong(const std::vector<D3D11SceneWidget::Vector3> &points,
                                            const D3D11SceneWidget::Vector3 &fallback);

// The camera's right and up axes in world space, normalised (zero when degenerate).
void dimensionCameraAxes(const Matrix4x4 &view, D3D11SceneWidget::Vector3 &right, D3D11SceneWidget::Vector3 &up);
// v without its component along the unit axis, normalised; zero when 1e-4 or shorter.
D3D11SceneWidget::Vector3 perpendicularDirection(const D3D11SceneWidget::Vector3 &v,
                                                 const D3D11SceneWidget::Vector3 &axis);
// The index the edge choice keeps: the first while it scores -0.05 or more, otherwise the
// best, the earlier one on a tie.
size_t chosenDimensionEdgeIndex(const std::vector<float> &scores);
