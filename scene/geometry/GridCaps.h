#pragma once
// Flat faces with curved outlines (cylinder caps, rounded box caps, rounded planes, the
// rounded horseshoe floor): a grid of cells, each clipped against the face's region with
// boundary points found by bisection and fanned into triangles.
#include "scene/geometry/GeometryRoutines.h"

#include <vector>

// A disc sector in x-z, measured from -z towards +x.
struct SectorRegion {
    float radius = 0;
    bool full = true;
    float start = 0, end = 0; // radians
    bool contains(float x, float z) const;
};

// A rectangle in x-z whose corners are rounded about (+-(a - r), +-(b - r)).
struct RoundedRectRegion {
    float halfWidth = 0, halfDepth = 0, radius = 0;
    float xMin = 0, xMax = 0, zMin = 0, zMax = 0;
    bool contains(float x, float z) const;
};

// A rectangle in x-z with its two low-z corners rounded (the horseshoe floor).
struct RoundedProfileRegion {
    float xMin = 0, xMax = 0, zMin = 0, zMax = 0, radius = 0;
    float leftCornerX = 0, rightCornerX = 0, cornerZ = 0; // corner centres
    bool contains(float x, float z) const;
};

// A rectangle in x-y with corners rounded about (+-cx, +-cy); no radius guard.
struct RoundedPlaneRegion {
    float halfWidth = 0, halfHeight = 0, radius = 0, cornerX = 0, cornerY = 0;
    bool contains(float x, float y) const;
};

// The last point known to be inside after 28 halvings between an inside and an outside
// point; firstInside says which of a and b is the inside one.
D3D11SceneWidget::Vector3 bisectSectorBoundary(const D3D11SceneWidget::Vector3 &a, const D3D11SceneWidget::Vector3 &b,
                                               bool firstInside, const SectorRegion &region);
D3D11SceneWidget::Vector3 bisectRoundedRectBoundary(const D3D11SceneWidget::Vector3 &a,
                                                    const D3D11SceneWidget::Vector3 &b, bool firstInside,
                                                    const RoundedRectRegion &region);
D3D11SceneWidget::Vector3 bisectRoundedProfileBoundary(const D3D11SceneWidget::Vector3 &a,
                                                       const D3D11SceneWidget::Vector3 &b, bool firstInside,
                                                       const RoundedProfileRegion &region);
D3D11SceneWidget::Vector3 bisectRoundedPlaneBoundary(const D3D11SceneWidget::Vector3 &a,
                                                     const D3D11SceneWidget::Vector3 &b, bool firstInside,
                                                     const RoundedPlaneRegion &region);

struct CylinderCapParameters {
    int steps = 0;           // the wall's around-segment count
    float arcAngleDegrees = 360;
    float start = 0;         // radians
    float sweep = 0;         // radians
    float radius = 1;
    float textureAngle = 0;  // radians, textured cap only
};

struct BoxCapParameters {
    int uLines = 0, vLines = 0;
    float halfWidth = 0, halfDepth = 0, cornerRadius = 0;
    int cornerLines = 1;
    float xMin = 0, xMax = 0, zMin = 0, zMax = 0;
};

// Each appends one double-sided cap at height y; the first triangle of every pair faces
// +y for a top cap and -y for a floor cap.
void cylinderCapTriangles(const CylinderCapParameters &cap, float y, bool top, SceneTexturedVertices &out);
void cylinderCapColorTriangles(const CylinderCapParameters &cap, float y, bool top, SceneColorVertices &out);
void boxCapColorTriangles(const BoxCapParameters &cap, float y, bool top, SceneColorVertices &out);

// Sorted cut coordinates with values within 1e-5 of the previous one merged; values that
// are not finite are skipped, the rest clamped into lo..hi.
class CutList {
public:
    CutList(float lo, float hi) : m_lo(lo), m_hi(hi) {}
    void add(float value);
    std::vector<float> sorted() const;

private:
    float m_lo, m_hi;
    std::vector<float> m_values;
};

void appendArcPoints(float centerX, float centerZ, float startAngle, float endAngle, int count, float radius,
                     std::vector<D3D11SceneWidget::Vector3> &points);
void appendDoubleSidedTriangle(const D3D11SceneWidget::ColorVertex &a, const D3D11SceneWidget::ColorVertex &b,
                               const D3D11SceneWidget::ColorVertex &c, SceneColorVertices &out);
void appendTexturedTriangle(SceneTexturedVertices &out, const TexturedVertex &a, const TexturedVertex &b,
                            const TexturedVertex &c);

// 28 halvings between an inside and an outside point under the given region test.
template <class Inside>
D3D11SceneWidget::Vector3 bisectBoundary(D3D11SceneWidget::Vector3 inside, D3D11SceneWidget::Vector3 outside,
                                         const Inside &contains)
{
    for (int i = 0; i < 28; ++i) {
        const D3D11SceneWidget::Vector3 mid{(inside.x + outside.x) * 0.5f, (inside.y + outside.y) * 0.5f,
                                            (inside.z + outside.z) * 0.5f};
        if (contains(mid))
            inside = mid;
        else
            outside = mid;
    }
    return inside;
}

// One pass over the four edges of a cell: an edge from P to Q adds Q when both are
// inside, the crossing when P is inside and Q outside, and the crossing then Q when P is
// outside and Q inside.
template <class Inside>
std::vector<D3D11SceneWidget::Vector3> clipCellToRegion(const D3D11SceneWidget::Vector3 (&corners)[4],
                                                        const Inside &contains)
{
    std::vector<D3D11SceneWidget::Vector3> polygon;
    polygon.reserve(8);
    bool inside[4];
    for (int j = 0; j < 4; ++j)
        inside[j] = contains(corners[j]);
    for (int j = 0; j < 4; ++j) {
        const int k = (j + 1) % 4;
        if (inside[j] && inside[k]) {
            polygon.push_back(corners[k]);
        } else if (inside[j]) {
            polygon.push_back(bisectBoundary(corners[j], corners[k], contains));
        } else if (inside[k]) {
            polygon.push_back(bisectBoundary(corners[k], corners[j], contains));
            polygon.push_back(corners[k]);
        }
    }
    return polygon;
}
