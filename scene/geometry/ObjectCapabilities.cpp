#include "scene/geometry/ObjectCapabilities.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/WallBuilders.h"

#include <algorithm>
#include <cmath>

namespace {

bool hasPresetFlag(const D3D11SceneWidget::GuideObject &o)
{
    return o.isHorseshoe || o.isLShape || o.isDome || o.isSphere || o.isCirclePlane;
}

} // namespace

bool isPlaneObject(const D3D11SceneWidget::GuideObject &o)
{
    return o.kind == 0 || o.kind == 1;
}

bool isProjectorOrCamera(const D3D11SceneWidget::GuideObject &o)
{
    return o.kind == 3 || o.kind == 4;
}

bool isBoxMesh(const D3D11SceneWidget::GuideObject &o)
{
    return o.kind == 6 && !hasPresetFlag(o) && o.sourceFilePath.isEmpty();
}

bool isCirclePlaneMesh(const D3D11SceneWidget::GuideObject &o) { return o.kind == 6 && o.isCirclePlane; }
bool isDomeMesh(const D3D11SceneWidget::GuideObject &o) { return o.kind == 6 && o.isDome; }
bool isHorseshoeMesh(const D3D11SceneWidget::GuideObject &o) { return o.kind == 6 && o.isHorseshoe; }
bool isLShapeMesh(const D3D11SceneWidget::GuideObject &o) { return o.kind == 6 && o.isLShape; }
bool isSphereMesh(const D3D11SceneWidget::GuideObject &o) { return o.kind == 6 && o.isSphere; }

bool isWholeSphere(const D3D11SceneWidget::GuideObject &o)
{
    return isSphereMesh(o) && o.sphereRadius > 0.0f && o.sphereHeight > 0.0f
           && o.sphereUEnd - o.sphereUStart >= 360.0f - 1e-3f && o.sphereVStart <= 1e-3f
           && o.sphereVEnd >= 180.0f - 1e-3f;
}

bool supportsMeshColor(const D3D11SceneWidget::GuideObject &o)
{
    switch (o.kind) {
    case 2: case 5: case 6: case 7: case 8:
        return true;
    case 1:
        return o.pivotBottomCenter;
    default:
        return false;
    }
}

bool supportsFlipNormals(const D3D11SceneWidget::GuideObject &o)
{
    return isPlaneObject(o) || o.kind == 2 || o.kind == 5 || o.kind == 6 || hasDxfSurface(o) || isRenderableCurve(o);
}

bool supportsShading(const D3D11SceneWidget::GuideObject &o)
{
    return isPlaneObject(o) || (o.kind >= 2 && o.kind <= 6) || hasDxfSurface(o) || isRenderableCurve(o);
}

bool supportsTuioInput(const D3D11SceneWidget::GuideObject &o)
{
    return o.kind == 0 || o.kind == 1 || o.kind == 2 || o.kind == 6 || isRenderableCurve(o);
}

bool supportsWireframeThickness(const D3D11SceneWidget::GuideObject &o)
{
    return isPlaneObject(o) || o.kind == 2 || o.kind == 6 || hasDxfSurface(o) || isRenderableCurve(o);
}

void recolorInPlace(D3D11SceneWidget::ColorVertex *vertices, qsizetype count, const QColor &colour)
{
    if (!colour.isValid())
        return;
    const float R = colour.redF(), G = colour.greenF(), B = colour.blueF();
    for (qsizetype i = 0; i < count; ++i) {
        D3D11SceneWidget::ColorVertex &v = vertices[i];
        const float l = std::clamp((0.2126f * v.r + 0.7152f * v.g + 0.0722f * v.b) / 0.54f, 0.2f, 1.45f);
        v.r = std::clamp(l * R, 0.0f, 1.0f);
        v.g = std::clamp(l * G, 0.0f, 1.0f);
        v.b = std::clamp(l * B, 0.0f, 1.0f);
    }
}

SceneColorVertices recolorVertices(const SceneColorVertices &vertices, const QColor &colour)
{
    if (!colour.isValid() || vertices.isEmpty())
        return vertices;
    SceneColorVertices out = vertices;
    recolorInPlace(out.data(), out.size(), colour);
    return out;
}

SceneTexturedVertices boxProjectedTexCoords(const SceneColorVertices &vertices, float halfX, float halfY,
                                            float halfZ)
{
    const float h[3] = {std::max(std::fabs(halfX), 1e-6f), std::max(std::fabs(halfY), 1e-6f),
                        std::max(std::fabs(halfZ), 1e-6f)};
    const float full[3] = {std::max(2.0f * std::fabs(halfX), 1e-6f), std::max(2.0f * std::fabs(halfY), 1e-6f),
                           std::max(2.0f * std::fabs(halfZ), 1e-6f)};
    SceneTexturedVertices out;
    out.resize(vertices.size());
    TexturedVertex *dst = out.data();
    const D3D11SceneWidget::ColorVertex *src = vertices.constData();
    auto project = [&](const D3D11SceneWidget::ColorVertex &p, int uAxis, int vAxis) {
        const float c[3] = {p.x, p.y, p.z};
        return TexturedVertex{p.x, p.y, p.z, std::clamp((c[uAxis] + h[uAxis]) / full[uAxis], 0.0f, 1.0f),
                              std::clamp(1.0f - (c[vAxis] + h[vAxis]) / full[vAxis], 0.0f, 1.0f)};
    };
    const qsizetype complete = vertices.size() / 3 * 3;
    for (qsizetype i = 0; i < complete; i += 3) {
        const auto &a = src[i], &b = src[i + 1], &c = src[i + 2];
        const float e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
        const float e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
        const float nx = std::fabs(e1y * e2z - e1z * e2y);
        const float ny = std::fabs(e1z * e2x - e1x * e2z);
        const float nz = std::fabs(e1x * e2y - e1y * e2x);
        int uAxis = 0, vAxis = 1;
        if (ny >= nx && ny >= nz) {
            uAxis = 0;
            vAxis = 2;
        } else if (nx >= nz) {
            uAxis = 2;
            vAxis = 1;
        }
        for (int k = 0; k < 3; ++k)
            dst[i + k] = project(src[i + k], uAxis, vAxis);
    }
    for (qsizetype i = complete; i < vertices.size(); ++i)
        dst[i] = project(src[i], 0, 1);
    return out;
}

SceneTexturedVertices reverseTriangleWindingKeepUv(const SceneTexturedVertices &vertices)
{
    if (vertices.size() < 3)
        return vertices;
    SceneTexturedVertices out = vertices;
    TexturedVertex *d = out.data();
    for (qsizetype i = 0; i + 2 < out.size(); i += 3)
        std::swap(d[i + 1], d[i + 2]);
    return out;
}

bool D3D11SceneWidget::GuideObject::containsPlanePoint(float x, float y) const
{
    const float hw = std::max(halfWidth, 0.001f), hh = std::max(halfHeight, 0.001f);
    if (x < -hw || x > hw || y < -hh || y > hh)
        return false;
    const float r = std::clamp(planeCornerRadius, 0.0f, std::max(std::min(hw, hh), 0.0f));
    if (r <= 1e-6f)
        return true;
    const float dx = std::max(std::fabs(x) - (hw - r), 0.0f);
    const float dy = std::max(std::fabs(y) - (hh - r), 0.0f);
    return dx * dx + dy * dy <= r * r + 1e-6f;
}
