// Projector and camera frustums: a translucent pyramid from the lens to the far image
// rectangle that stops where a surface blocks the light, built on the CPU once per
// frustum generation and drawn from two cached vertex buffers until the scene changes.
#include "scene/render/ProjectorFrustums.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneObjectFiles.h"
#include "scene/geometry/GpuVertexUpload.h"

#include <QColor>

#include <algorithm>

namespace {

// About 0.18 opacity. A view through a near and a far side blends two layers, which under ordinary
// alpha blending cover about 0.32 of the background, still below the outline's 0.43, so the edges
// stay readable.
constexpr float kFaceAlpha = 45.0f / 255.0f;
constexpr float kOutlineAlpha = 110.0f / 255.0f;

using ColorVertex = D3D11SceneWidget::ColorVertex;

// Position and colour are blended but alpha is not: the result takes the alpha passed in, whatever
// a and b carry. That lets outline points be derived from corners that hold the face alpha.
ColorVertex lerpVertex(const ColorVertex &a, const ColorVertex &b, float t, float alpha)
{
    return ColorVertex{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                       a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, alpha};
}

} // namespace

// Moves from the lens toward a far point, stopping at limit, the fraction where the ray is
// blocked. With limit 0.4, t 0.25 stays 0.25 and t 0.75 becomes 0.4. A limit at or above
// kFrustumClearFraction counts as unblocked and leaves t alone.
ColorVertex interpolateFrustumVertex(const ColorVertex &origin, const ColorVertex &far, float t, float limit,
                                     float alpha)
{
    if (limit < kFrustumClearFraction && t >= limit)
        t = limit;
    return lerpVertex(origin, far, t, alpha);
}

// Builds one side of the pyramid as a grid of rings from lens to far edge and columns along the
// edge a to b. Each column border has its own limit in fractions, so the side can end in a stepped
// or slanted cut where a blocker covers part of it.
void appendFrustumSideFace(std::vector<ColorVertex> &faces, const ColorVertex &origin, const ColorVertex &a,
                           const ColorVertex &b, const float fractions[kFrustumEdgeSegments + 1])
{
    for (int ring = 0; ring < kFrustumRings; ++ring) {
        const float start = float(ring) / kFrustumRings;
        const float end = float(ring + 1) / kFrustumRings;
        for (int j = 0; j < kFrustumEdgeSegments; ++j) {
            const ColorVertex p0 = lerpVertex(a, b, float(j) / kFrustumEdgeSegments, kFaceAlpha);
            const ColorVertex p1 = lerpVertex(a, b, float(j + 1) / kFrustumEdgeSegments, kFaceAlpha);
            // Rings past the limit collapse instead of being skipped. If a ring spans 0.5 to 0.75
            // and both limits are 0.6, it ends at 0.6, and later rings have start and end at the
            // same point, giving triangles without area. The vertex count therefore stays fixed,
            // matching the reserve in renderProjectorFrustum.
            const ColorVertex s0 = interpolateFrustumVertex(origin, p0, start, fractions[j], kFaceAlpha);
            const ColorVertex s1 = interpolateFrustumVertex(origin, p1, start, fractions[j + 1], kFaceAlpha);
            const ColorVertex e0 = interpolateFrustumVertex(origin, p0, end, fractions[j], kFaceAlpha);
            const ColorVertex e1 = interpolateFrustumVertex(origin, p1, end, fractions[j + 1], kFaceAlpha);
            faces.insert(faces.end(), {s0, s1, e1, s0, e1, e0});
        }
    }
}

// Entries are keyed by position in objects, so a removal can leave an index past the end or on an
// object of another kind. An index that now holds a different object of kind 3 or 4 survives here;
// only a generation change gets its geometry rebuilt.
void D3D11SceneWidget::pruneProjectorFrustumCache()
{
    const int count = int(objects.size());
    frustumCache.erase(std::remove_if(frustumCache.begin(), frustumCache.end(),
                                      [&](const ProjectorFrustumCacheEntry &entry) {
                                          if (entry.objectIndex < 0 || entry.objectIndex >= count)
                                              return true;
                                          const int kind = objects[size_t(entry.objectIndex)].kind;
                                          return kind != 3 && kind != 4;
                                      }),
                       frustumCache.end());
}

// Traces from the object's origin to a point in its own space and returns the fraction of that
// path before the first blocker. The test runs in world space, but an affine model matrix
// preserves ratios along a line, so the caller can apply the fraction to local vertices.
float D3D11SceneWidget::frustumRayVisibleFraction(const GuideObject &object, const Vector3 &local) const
{
    const Matrix4x4 model = modelMatrix(object);
    const Vector3 lens = transformPoint({0.0f, 0.0f, 0.0f}, model);
    const Vector3 point = transformPoint(local, model);
    // Light that passes every object ends on the floor, as it would under a wall's open
    // bottom edge.
    float nearest = segmentFloorFraction(lens, point);
    for (const GuideObject &other : objects) {
        if (&other == &object || !other.visible || other.kind == 3 || other.kind == 4)
            continue;
        // Guide images and planes without anything to show let the light through.
        if ((other.kind == 0 || other.kind == 1) && !other.hasImageContent())
            continue;
        float t = 1.0f;
        if (segmentHitsObject(lens, point, other, t))
            nearest = std::min(nearest, t);
    }
    // Near-complete rays are rounded up to exactly 1, so a surface lying almost at the far
    // rectangle does not trim the frustum.
    return nearest < kFrustumClearFraction ? nearest : 1.0f;
}

void D3D11SceneWidget::renderProjectorFrustum(const GuideObject &object, const float mvp[16])
{
    // The address range check makes the pointer subtraction below valid: object must be an element
    // of objects, and a copy of one draws nothing.
    if (!object.visible || !object.showProjectorFrustum || (object.kind != 3 && object.kind != 4) || objects.empty()
        || !d3dDevice || !d3dContext || &object < objects.data() || &object >= objects.data() + objects.size())
        return;
    const int index = int(&object - objects.data());
    // Pruning comes before the search because erasing would invalidate the iterator; for the same
    // reason found is taken again after push_back.
    pruneProjectorFrustumCache();
    auto found = std::find_if(frustumCache.begin(), frustumCache.end(),
                              [index](const ProjectorFrustumCacheEntry &entry) { return entry.objectIndex == index; });
    if (found == frustumCache.end()) {
        frustumCache.push_back(ProjectorFrustumCacheEntry{});
        frustumCache.back().objectIndex = index;
        found = frustumCache.end() - 1;
    }
    ProjectorFrustumCacheEntry &entry = *found;

    // Moved blockers, new colours or a changed throw show up only once frustumCacheGeneration
    // differs from the stored value. Missing both buffers also forces a rebuild, which is how a
    // failed upload gets retried.
    if (entry.generation != frustumCacheGeneration || (!entry.fillBuffer && !entry.lineBuffer)) {
        const float distance = projectorThrowDistance(object);
        const FrustumSlice slice = frustumSlice(object, distance);
        const float hw = slice.halfWidth, hh = slice.halfHeight, ox = slice.centerX, oy = slice.centerY;
        QColor colour = object.kind == 4 ? QColor::fromRgbF(0.05f, 0.65f, 1.0f) : frustumColorOrDefault(object.projectorColor);
        colour = colour.toRgb();
        const float r = colour.redF(), g = colour.greenF(), b = colour.blueF();
        const ColorVertex origin{0.0f, 0.0f, 0.0f, r, g, b, kFaceAlpha};
        // The corners run around the rectangle, so edge i joins corner i to (i + 1) % 4 and edge 3
        // closes back to corner 0. The far plane lies at negative local z.
        const ColorVertex corners[4] = {
            {ox - hw, oy + hh, -distance, r, g, b, kFaceAlpha},
            {ox + hw, oy + hh, -distance, r, g, b, kFaceAlpha},
            {ox + hw, oy - hh, -distance, r, g, b, kFaceAlpha},
            {ox - hw, oy - hh, -distance, r, g, b, kFaceAlpha},
        };
        float cornerFraction[4];
        for (int i = 0; i < 4; ++i)
            cornerFraction[i] = frustumRayVisibleFraction(object, {corners[i].x, corners[i].y, corners[i].z});
        float samples[4][kFrustumEdgeSegments + 1];
        for (int i = 0; i < 4; ++i) {
            const ColorVertex &a = corners[i];
            const ColorVertex &c = corners[(i + 1) % 4];
            // Corner results are shared by the two sides that meet there, so both are cut at the
            // same point and no gap opens along the pyramid's edges. It also saves tracing each
            // corner twice.
            samples[i][0] = cornerFraction[i];
            samples[i][kFrustumEdgeSegments] = cornerFraction[(i + 1) % 4];
            for (int k = 1; k < kFrustumEdgeSegments; ++k) {
                const ColorVertex p = lerpVertex(a, c, float(k) / kFrustumEdgeSegments, kFaceAlpha);
                samples[i][k] = frustumRayVisibleFraction(object, {p.x, p.y, p.z});
            }
        }

        std::vector<ColorVertex> faces;
        faces.reserve(size_t(4) * kFrustumRings * kFrustumEdgeSegments * 6);
        for (int i = 0; i < 4; ++i)
            appendFrustumSideFace(faces, origin, corners[i], corners[(i + 1) % 4], samples[i]);

        std::vector<ColorVertex> outline;
        outline.reserve(16);
        const ColorVertex lensPoint{0.0f, 0.0f, 0.0f, r, g, b, kOutlineAlpha};
        for (int i = 0; i < 4; ++i) {
            outline.push_back(lensPoint);
            outline.push_back(interpolateFrustumVertex(origin, corners[i], 1.0f, cornerFraction[i], kOutlineAlpha));
        }
        // The far outline follows the same samples as the faces, so it traces their cut edge. A
        // line list needs separate pairs, hence each inner point is pushed twice, as the end of
        // one segment and the start of the next.
        for (int i = 0; i < 4; ++i) {
            const ColorVertex &a = corners[i];
            const ColorVertex &c = corners[(i + 1) % 4];
            ColorVertex previous = interpolateFrustumVertex(origin, a, 1.0f, samples[i][0], kOutlineAlpha);
            for (int k = 1; k <= kFrustumEdgeSegments; ++k) {
                const ColorVertex p = lerpVertex(a, c, float(k) / kFrustumEdgeSegments, kFaceAlpha);
                const ColorVertex next = interpolateFrustumVertex(origin, p, 1.0f, samples[i][k], kOutlineAlpha);
                outline.push_back(previous);
                outline.push_back(next);
                previous = next;
            }
        }

        entry.generation = 0;
        uploadVertexList(d3dDevice, faces, entry.fillBuffer, entry.fillVertexCount);
        uploadVertexList(d3dDevice, outline, entry.lineBuffer, entry.lineVertexCount);
        // An empty list without a buffer is not a failure. If either needed buffer is missing both
        // are dropped, so faces are never cached without their outline.
        if ((!faces.empty() && !entry.fillBuffer) || (!outline.empty() && !entry.lineBuffer)) {
            // Tried again on the next frame.
            entry.fillBuffer.reset();
            entry.lineBuffer.reset();
            entry.fillVertexCount = 0;
            entry.lineVertexCount = 0;
            return;
        }
        entry.generation = frustumCacheGeneration;
    }

    if (alphaBlendState)
        d3dContext.setBlendState(alphaBlendState, {}, 0xffffffffu);
    if (depthReadOnlyState)
        d3dContext.setDepthStencilState(depthReadOnlyState);
    // Vertices are in the object's local space, so a new mvp needs no rebuild. The outline is
    // drawn after the faces and blends over them.
    drawObjectColorBuffer(entry.fillBuffer, entry.fillVertexCount, gpu::PrimitiveTopology::TriangleList, false, 1.0f, mvp,
                          1.0f);
    drawObjectColorBuffer(entry.lineBuffer, entry.lineVertexCount, gpu::PrimitiveTopology::LineList, false, 1.0f, mvp,
                          1.0f);
    // Empty state handles replace the ones set above, so later draws do not inherit them.
    d3dContext.setBlendState(gpu::BlendState(), {}, 0xffffffffu);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}
