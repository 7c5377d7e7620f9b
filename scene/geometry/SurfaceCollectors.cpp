#include "scene/geometry/SurfaceCollectors.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/DeviceModels.h"
#include "scene/geometry/MeshPresets.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/PolygonTriangulation.h"
#include "scene/geometry/WallBuilders.h"

#include <algorithm>

namespace {

int textureULineCount(const D3D11SceneWidget::GuideObject &o)
{
    return o.textureAssigned ? o.textureULines : (o.textureVisible ? o.guideULines : 0);
}

int textureVLineCount(const D3D11SceneWidget::GuideObject &o)
{
    return o.textureAssigned ? o.textureVLines : (o.textureVisible ? o.guideVLines : 0);
}

SceneTexturedVertices unflippedSurface(const D3D11SceneWidget::GuideObject &o)
{
    if (o.kind == 7)
        return hasDxfSurface(o) ? dxfExtrusionTriangles(o) : SceneTexturedVertices();
    if (o.kind == 8)
        return isRenderableCurve(o) ? curveWallTriangles(o) : SceneTexturedVertices();
    if (!o.meshTexturedVertices.isEmpty())
        return rotateTexCoords(o.meshTexturedVertices, o.uvRotation);
    if (o.meshColorVertices.isEmpty()) {
        switch (o.kind) {
        case 2: {
            const float angle = std::clamp(o.cylinderAngle, 1.0f, 360.0f);
            const float radius = cylinderWallRadius(o.halfWidth, angle);
            return cylinderWallTriangles(std::max(o.halfHeight, 0.05f), radius, angle, o.cylinderHeightSegments(),
                                         o.cylinderAroundSegments(), o.cylinderWall, o.cylinderTop, o.cylinderFloor,
                                         o.uvRotation);
        }
        case 5:
            return personTexturedVertices(o);
        case 0:
        case 1:
            return planeSurfaceTriangles(std::max(o.halfWidth, 0.001f), std::max(o.halfHeight, 0.001f),
                                         o.planeCornerRadius, o.planeRoundLines, o.planeColumnSegments(),
                                         o.planeRowSegments(), o.uvRotation);
        default:
            return {};
        }
    }
    return rotateTexCoords(boxProjectedTexCoords(o.meshColorVertices, o.halfWidth, o.halfHeight, o.halfDepth),
                           o.uvRotation);
}

} // namespace

int D3D11SceneWidget::GuideObject::planeColumnSegments() const
{
    return std::max(std::clamp(planeULines, 0, 512), textureULineCount(*this));
}

int D3D11SceneWidget::GuideObject::planeRowSegments() const
{
    return std::max(std::clamp(planeVLines, 0, 512), textureVLineCount(*this));
}

int D3D11SceneWidget::GuideObject::cylinderHeightSegments() const
{
    return std::max(std::clamp(cylinderULines, 0, 512), textureVLineCount(*this));
}

int D3D11SceneWidget::GuideObject::cylinderAroundSegments() const
{
    const int texU = textureULineCount(*this);
    const int base = texU >= 1 ? std::min(texU + 1, 512) : 0;
    if (cylinderVLines < 1)
        return std::max(base, 72);
    return std::max(std::min(cylinderVLines, 512), base);
}

SceneTexturedVertices D3D11SceneWidget::objectSurfaceTriangles(const GuideObject &object)
{
    SceneTexturedVertices surface = unflippedSurface(object);
    if (object.flipNormals)
        surface = reverseTriangleWindingKeepUv(surface);
    return surface;
}

QList<TexturedColorVertex> D3D11SceneWidget::objectColorTriangles(const GuideObject &object)
{
    if (!object.surfaceVertexCache.isEmpty())
        return object.surfaceVertexCache;
    const SceneTexturedVertices surface = objectSurfaceTriangles(object);
    float r = 1.0f, g = 1.0f, b = 1.0f;
    if (object.meshColor.isValid()) {
        r = object.meshColor.redF();
        g = object.meshColor.greenF();
        b = object.meshColor.blueF();
    }
    QList<TexturedColorVertex> out;
    out.reserve(surface.size());
    for (const TexturedVertex &v : surface)
        out << TexturedColorVertex{v.x, v.y, v.z, v.u, v.v, r, g, b, 1.0f};
    return out;
}

SceneTexturedVertices reverseTriangleWinding(const SceneTexturedVertices &vertices)
{
    SceneTexturedVertices out;
    out.reserve(vertices.size());
    auto mirrored = [](TexturedVertex v) {
        v.u = 1.0f - v.u;
        return v;
    };
    const qsizetype complete = vertices.size() / 3 * 3;
    for (qsizetype i = 0; i < complete; i += 3)
        out << mirrored(vertices[i]) << mirrored(vertices[i + 2]) << mirrored(vertices[i + 1]);
    for (qsizetype i = complete; i < vertices.size(); ++i)
        out << mirrored(vertices[i]);
    return out;
}

SceneColorVertices reverseColorTriangleWinding(const SceneColorVertices &vertices)
{
    if (vertices.size() <= 2)
        return vertices;
    SceneColorVertices out = vertices;
    D3D11SceneWidget::ColorVertex *d = out.data();
    for (qsizetype i = 0; i + 2 < out.size(); i += 3)
        std::swap(d[i + 1], d[i + 2]);
    return out;
}

void D3D11SceneWidget::GuideObject::rebuildMeshTexCoords()
{
    if (kind != 6)
        return;
    if (meshColorVertices.isEmpty()) {
        meshTexturedVertices.clear();
        return;
    }
    if (isSphere) {
        meshTexturedVertices = sphereTexturedTriangles(sphereRadius, sphereHeight, sphereSegments, sphereRings,
                                                       sphereUStart, sphereUEnd, sphereVStart, sphereVEnd);
        return;
    }
    if (isCirclePlane) {
        meshTexturedVertices = circlePlaneTexturedVertices(circlePlaneRadius, circlePlaneHoleRadius,
                                                           circlePlaneSegments, circlePlaneRings, circlePlaneMode,
                                                           circlePlaneAngle, circlePlanePolarUFlipped,
                                                           circlePlanePolarVFlipped);
        return;
    }
    if (meshTexturedVertices.size() == meshColorVertices.size())
        return;
    meshTexturedVertices = isDome ? planarTexCoords(meshColorVertices, halfWidth, halfHeight)
                                  : boxProjectedTexCoords(meshColorVertices, halfWidth, halfHeight, halfDepth);
}
