#pragma once
// Small vector helpers of the scene's editing code (picking, gizmo, curves).
#include "scene/core/D3D11SceneWidget.h"

#include <cmath>
#include <vector>

namespace scene_vec {

using V3 = D3D11SceneWidget::Vector3;

inline V3 add(const V3 &a, const V3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 sub(const V3 &a, const V3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 scaled(const V3 &v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline float dot(const V3 &a, const V3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(const V3 &a, const V3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const V3 &v) { return std::sqrt(dot(v, v)); }
inline V3 lerp(const V3 &a, const V3 &b, float t) { return add(a, scaled(sub(b, a), t)); }
// The unit vector, or zero for one not longer than 1e-6.
inline V3 normalizedOrZero(const V3 &v)
{
    const float l = length(v);
    return l <= 1e-6f ? V3{} : scaled(v, 1.0f / l);
}

// The length of the path through the points in order; 0 for fewer than two.
inline double polylineLength(const std::vector<V3> &points)
{
    double total = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
        const double dx = double(points[i].x) - points[i - 1].x, dy = double(points[i].y) - points[i - 1].y,
                     dz = double(points[i].z) - points[i - 1].z;
        total += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return total;
}

} // namespace scene_vec
