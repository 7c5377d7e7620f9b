#pragma once
// Which triangles of a surface a projector's light can reach at all. The projection shader
// discards every fragment that lies outside the projector's frustum, so a triangle wholly
// outside adds nothing to the light; the light passes leave such triangles out of their
// draws. Every test keeps a margin well beyond the shader's rounding, so that a triangle near
// a boundary is kept and the picture stays the same.
#include "scene/core/D3D11SceneWidget.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Matrix4x4;

namespace lit_triangles {

// A projector's image as the shader sees it, after its own clamps.
struct LightFrustum {
    float throwRatio = 1.0f;    // 0.1 .. 10
    float aspect = 1.0f;        // width / height, at least 0.001
    float shiftX = 0.0f;        // lens shift in image widths, -1 .. 1
    float shiftY = 0.0f;        // and in image heights
    float throwDistance = 1.0f; // at least 0.1
};

// One surface and one light, in the surface's own frame.
struct Frame {
    // The surface's frame to the projector's, where the lens is the origin looking down -z.
    double toProjector[4][4] = {};
    LightFrustum frustum;
    // What the shader's positions may be off by, in metres.
    double positionSlack = 0.0;
};

// The inverse of a 4 x 4 matrix, by cofactors in double; false when it has none.
bool invert(const double m[4][4], double out[4][4]);
bool invert(const Matrix4x4 &m, double out[4][4]);

// The frame for a surface whose model matrix is model, lit by projector through the matrices
// the shader is given for it. worldExtent bounds the world coordinates the surface and the
// projector reach.
Frame frameFor(const Matrix4x4 &model, const D3D11SceneWidget::GuideObject &projector, const LightFrustum &frustum,
               double worldExtent);

// Appends, in order, the indices of the three vertices of every triangle the light may reach;
// returns how many triangles that is. Vertex i's x, y and z are positions[i * stride + 0..2].
std::size_t appendReachableTriangles(const float *positions, std::size_t stride, std::size_t triangles,
                                     const Frame &frame, std::vector<std::uint32_t> &indices);

} // namespace lit_triangles
