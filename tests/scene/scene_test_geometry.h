#pragma once
// Measures over vertex lists shared by the scene geometry tests.
#include "scene/core/D3D11SceneWidget.h"

#include <QList>

#include <cmath>

namespace scene_test {

struct Triangle {
    float ax, ay, az, bx, by, bz, cx, cy, cz;
};

template <class V>
Triangle triangleAt(const QList<V> &list, qsizetype i)
{
    const V &a = list[i], &b = list[i + 1], &c = list[i + 2];
    return {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
}

// The right-hand normal of a triangle (not normalised).
inline void normal(const Triangle &t, float &nx, float &ny, float &nz)
{
    const float e1x = t.bx - t.ax, e1y = t.by - t.ay, e1z = t.bz - t.az;
    const float e2x = t.cx - t.ax, e2y = t.cy - t.ay, e2z = t.cz - t.az;
    nx = e1y * e2z - e1z * e2y;
    ny = e1z * e2x - e1x * e2z;
    nz = e1x * e2y - e1y * e2x;
}

inline double area(const Triangle &t)
{
    float nx, ny, nz;
    normal(t, nx, ny, nz);
    return 0.5 * std::sqrt(double(nx) * nx + double(ny) * ny + double(nz) * nz);
}

// Summed area of every triangle, or of every other one for double-sided lists.
template <class V>
double summedArea(const QList<V> &list, int stride = 1)
{
    double sum = 0;
    for (qsizetype i = 0; i + 2 < list.size(); i += 3 * stride)
        sum += area(triangleAt(list, i));
    return sum;
}

} // namespace scene_test
