#include "export3d/ObjProjectorGeometry.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/render/ProjectorFrustums.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using Vector3 = D3D11SceneWidget::Vector3;
using ColorVertex = D3D11SceneWidget::ColorVertex;
using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kEdgeSamples = kFrustumEdgeSegments + 1;

void writePolyline(ObjPackageWriter &writer, const std::vector<Vector3> &points)
{
    for (size_t k = 1; k < points.size(); ++k)
        writeObjLine(writer, points[k - 1], points[k]);
}

// The plan-view drawing of the body: rounded outline, lens, lens ring, vents and grille.
void writeCadBody(ObjPackageWriter &writer, float w, float h, float d)
{
    const float r = std::min({0.12f * w, 0.15f * d, 0.035f});
    std::vector<Vector3> outline;
    appendQuarterArc(outline, w - r, d - r, r, 0.0f, h);
    appendQuarterArc(outline, r - w, d - r, r, kPi / 2.0f, h);
    appendQuarterArc(outline, r - w, r - d, r, kPi, h);
    appendQuarterArc(outline, w - r, r - d, r, 3.0f * kPi / 2.0f, h);
    outline.push_back(outline.front());
    writePolyline(writer, outline);

    const float lens = std::min(0.42f * d, 0.25f * w);
    const float t = std::max(0.28f * d, 0.035f);
    writePolyline(writer, {{-lens, h, -d}, {-lens, h, -d - t}, {lens, h, -d - t}, {lens, h, -d}, {-lens, h, -d}});

    const float top = h + 0.002f;
    const float ring = 0.68f * lens;
    const float zA = -d - t + 0.075f * t;
    const float zB = -d - 1.3f * t;
    writePolyline(writer, {{-ring, top, zA}, {-ring, top, zB}, {ring, top, zB}, {ring, top, zA}, {-ring, top, zA}});

    const float ventLength = std::max(0.13f * d, 0.018f);
    for (int k = 0; k < 4; ++k) {
        const float x = 0.35f * w + float(k) * std::max(0.09f * w, 0.018f);
        if (x >= w - r)
            break;
        writeObjLine(writer, {x, top, 0.48f * d - ventLength / 2.0f}, {x, top, 0.48f * d + ventLength / 2.0f});
    }
    for (int k = 0; k < 3; ++k) {
        const float z = 0.72f * d - float(k) * std::max(0.1f * d, 0.015f);
        writeObjLine(writer, {-0.62f * w, top, z}, {0.05f * w, top, z});
    }
}

Vector3 pointOf(const ColorVertex &v)
{
    return {v.x, v.y, v.z};
}

ColorVertex vertexOf(const Vector3 &p)
{
    return ColorVertex{p.x, p.y, p.z, 0.0f, 0.0f, 0.0f, 1.0f};
}

Vector3 along(const Vector3 &a, const Vector3 &b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// The point at fraction r of the ray from the apex, cut where the ray is blocked.
Vector3 clippedRayPoint(const Vector3 &far, float clip, float r)
{
    return pointOf(interpolateFrustumVertex(ColorVertex{}, vertexOf(far), r, clip, 1.0f));
}

struct EdgeSamples {
    std::array<Vector3, kEdgeSamples> points;
    std::array<float, kEdgeSamples> clips;
};

EdgeSamples sampleEdge(const D3D11SceneWidget &scene, const GuideObject &projector, const Matrix4x4 &model,
                       const Vector3 &a, const Vector3 &b)
{
    EdgeSamples samples;
    for (int j = 0; j < kEdgeSamples; ++j) {
        samples.points[size_t(j)] = along(a, b, float(j) / float(kFrustumEdgeSegments));
        samples.clips[size_t(j)] = frustumClipFraction(scene, projector, model, samples.points[size_t(j)]);
    }
    return samples;
}

void writeObjFrustumSide(ObjPackageWriter &writer, const EdgeSamples &side)
{
    for (int ring = 0; ring < kFrustumRings; ++ring) {
        const float r0 = float(ring) / float(kFrustumRings);
        const float r1 = float(ring + 1) / float(kFrustumRings);
        for (int k = 0; k < kFrustumEdgeSegments; ++k) {
            const Vector3 &e0 = side.points[size_t(k)], &e1 = side.points[size_t(k + 1)];
            const float f0 = side.clips[size_t(k)], f1 = side.clips[size_t(k + 1)];
            const Vector3 p00 = clippedRayPoint(e0, f0, r0), p01 = clippedRayPoint(e0, f0, r1);
            const Vector3 p10 = clippedRayPoint(e1, f1, r0), p11 = clippedRayPoint(e1, f1, r1);
            writeObjUnitTriangle(writer, p00, p10, p11);
            writeObjUnitTriangle(writer, p00, p11, p01);
        }
    }
}

void writeObjFrustumEdge(ObjPackageWriter &writer, const EdgeSamples &edge)
{
    Vector3 previous = clippedRayPoint(edge.points[0], edge.clips[0], 1.0f);
    for (int j = 1; j < kEdgeSamples; ++j) {
        const Vector3 next = clippedRayPoint(edge.points[size_t(j)], edge.clips[size_t(j)], 1.0f);
        writeObjLine(writer, previous, next);
        previous = next;
    }
}

} // namespace

void appendQuarterArc(std::vector<Vector3> &points, float centerX, float centerZ, float radius, float startAngle,
                      float y)
{
    for (int k = 0; k <= 6; ++k) {
        const float a = startAngle + float(k) * (kPi / 2.0f) / 6.0f;
        points.push_back({centerX + radius * std::cos(a), y, centerZ + radius * std::sin(a)});
    }
}

float frustumClipFraction(const D3D11SceneWidget &scene, const GuideObject &projector, const Matrix4x4 &model,
                          const Vector3 &local)
{
    const Vector3 lens = transformPoint({0.0f, 0.0f, 0.0f}, model);
    const Vector3 point = transformPoint(local, model);
    // As in the view: what passes every object ends on the floor.
    float nearest = segmentFloorFraction(lens, point);
    for (int k = 0; k < scene.objectCount(); ++k) {
        const GuideObject *other = scene.objectAt(k);
        if (!other || other == &projector || !other->visible || other->kind == 3 || other->kind == 9
            || other->kind == 10)
            continue;
        // A guide image or plane with nothing to show lets the light through.
        if (isPlaneObject(*other) && !other->hasImageContent())
            continue;
        float t = 1.0f;
        if (scene.segmentHitsObject(lens, point, *other, t))
            nearest = std::min(nearest, t);
    }
    return nearest;
}

void writeObjProjectorBody(ObjPackageWriter &writer, const GuideObject &projector, const Matrix4x4 &model,
                           bool cadDrawing)
{
    const float w = std::max(projector.halfWidth, 0.1f);
    const float h = std::max(projector.halfHeight, 0.06f);
    const float d = projector.bodyMarkerSize() - 0.03f;
    writer.matrix = model;
    if (cadDrawing) {
        writeCadBody(writer, w, h, d);
        return;
    }
    // A portrait projector's box stands on its side; its frustum follows the resolution alone.
    if (projector.resolutionHeight > projector.resolutionWidth)
        writer.matrix = multiplyMatrices(rotationMatrixZ(-kPi / 2.0f), model);
    const SceneColorVertices box = shadedBoxVertices(w, h, d);
    for (qsizetype k = 0; k + 2 < box.size(); k += 3)
        writeObjUnitTriangle(writer, pointOf(box[k]), pointOf(box[k + 1]), pointOf(box[k + 2]));
    writer.matrix = model;
}

ObjExportMaterial objFrustumMaterial(const GuideObject &projector, const QString &base, int n, bool outline)
{
    ObjExportMaterial material;
    material.name = sanitizeExportName(QStringLiteral("%1_%2_frustum_%3material")
                                           .arg(base)
                                           .arg(n)
                                           .arg(outline ? QStringLiteral("outline_") : QString()),
                                       QStringLiteral("frustum_material_%1").arg(n));
    material.color = projector.projectorColor.isValid() ? projector.projectorColor.toRgb() : QColor(0, 255, 0);
    material.opacity = (outline ? 110.0 : 45.0) / 255.0;
    return material;
}

void writeObjProjectorFrustum(ObjPackageWriter &writer, const D3D11SceneWidget &scene, const GuideObject &projector,
                              int objectIndex, const QString &objectName, const Matrix4x4 &model, bool cadDrawing)
{
    const int n = objectIndex + 1;
    writer.matrix = model;
    const float distance = scene.projectorThrowDistance(projector);
    const FrustumSlice slice = frustumSlice(projector, distance);
    const float hw = slice.halfWidth, hh = slice.halfHeight, cx = slice.centerX, cy = slice.centerY;
    const std::array<Vector3, 4> corners = {Vector3{cx - hw, cy + hh, -distance}, Vector3{cx + hw, cy + hh, -distance},
                                            Vector3{cx + hw, cy - hh, -distance}, Vector3{cx - hw, cy - hh, -distance}};
    const int sides = cadDrawing ? 1 : 4;

    const ObjExportMaterial surfaceMaterial = objFrustumMaterial(projector, writer.base, n, false);
    const ObjExportMaterial outlineMaterial = objFrustumMaterial(projector, writer.base, n, true);
    writer.materials.push_back(surfaceMaterial);
    writer.materials.push_back(outlineMaterial);

    const QString surfaceName =
        sanitizeExportName(objectName + QStringLiteral("_Frustum"), QStringLiteral("object_%1_frustum").arg(n));
    const QString outlineName = surfaceName + QStringLiteral("_Outline");

    writer.writeLine(QStringLiteral("\no ") + surfaceName);
    writer.writeLine(QStringLiteral("g ") + surfaceName);
    writer.writeLine(QStringLiteral("usemtl ") + surfaceMaterial.name);
    writer.text.append("s off\n");
    if (!cadDrawing) {
        for (int i = 0; i < 4; ++i)
            writeObjFrustumSide(writer, sampleEdge(scene, projector, model, corners[size_t(i)],
                                                   corners[size_t((i + 1) % 4)]));
    }

    writer.writeLine(QStringLiteral("\no ") + outlineName);
    writer.writeLine(QStringLiteral("g ") + outlineName);
    writer.writeLine(QStringLiteral("usemtl ") + outlineMaterial.name);
    const Vector3 apex{0.0f, 0.0f, 0.0f};
    const int apexLines = cadDrawing ? 2 : 4;
    for (int i = 0; i < apexLines; ++i) {
        const Vector3 &corner = corners[size_t(i)];
        writeObjLine(writer, apex, clippedRayPoint(corner, frustumClipFraction(scene, projector, model, corner), 1.0f));
    }
    for (int i = 0; i < sides; ++i)
        writeObjFrustumEdge(writer, sampleEdge(scene, projector, model, corners[size_t(i)],
                                               corners[size_t((i + 1) % 4)]));
}
