// The transform gizmo: arrows with plane handles and a centre cube (translate), three
// rings (rotate) or bars with end cubes (scale), or the two scale handles beside a
// comment's card; one list of translucent triangles drawn over the whole scene.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/render/CommentAnnotations.h"
#include "scene/render/OverlayAxes.h"
#include "scene/render/SceneDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace scene_vec;

namespace {

using ColorVertex = D3D11SceneWidget::ColorVertex;

struct GizmoRgb {
    float r, g, b;
};

constexpr GizmoRgb kAxisColors[3] = {{0.95f, 0.12f, 0.1f}, {0.1f, 0.9f, 0.14f}, {0.12f, 0.28f, 0.95f}};
constexpr GizmoRgb kRingColors[3] = {{0.95f, 0.1f, 0.1f}, {0.12f, 0.9f, 0.12f}, {0.12f, 0.25f, 0.95f}};
constexpr GizmoRgb kPlaneXY{1.0f, 0.95f, 0.1f};
constexpr GizmoRgb kPlaneXZ{0.95f, 0.1f, 0.95f};
constexpr GizmoRgb kPlaneYZ{0.1f, 0.8f, 0.95f};
constexpr GizmoRgb kCentreCube{1.0f, 1.0f, 0.12f};
constexpr float kGizmoFullTurn = 2.0f * std::numbers::pi_v<float>;

class GizmoBuilder {
public:
    explicit GizmoBuilder(std::vector<ColorVertex> &list) : list(list) {}

    void quad(const V3 &a, const V3 &b, const V3 &c, const V3 &d, const GizmoRgb &c0)
    {
        appendColorQuad(list, a, b, c, d, c0.r, c0.g, c0.b);
    }

    void appendOrientedBox(const V3 &centre, const V3 axes[3], const float half[3], const GizmoRgb &colour)
    {
        const auto corner = [&](int i, int j, int k) {
            return add(centre, add(add(scaled(axes[0], half[0] * float(i)), scaled(axes[1], half[1] * float(j))),
                                   scaled(axes[2], half[2] * float(k))));
        };
        quad(corner(-1, -1, -1), corner(1, -1, -1), corner(1, 1, -1), corner(-1, 1, -1), colour);
        quad(corner(-1, -1, 1), corner(1, -1, 1), corner(1, 1, 1), corner(-1, 1, 1), colour);
        quad(corner(-1, -1, -1), corner(1, -1, -1), corner(1, -1, 1), corner(-1, -1, 1), colour);
        quad(corner(-1, 1, -1), corner(1, 1, -1), corner(1, 1, 1), corner(-1, 1, 1), colour);
        quad(corner(-1, -1, -1), corner(-1, 1, -1), corner(-1, 1, 1), corner(-1, -1, 1), colour);
        quad(corner(1, -1, -1), corner(1, 1, -1), corner(1, 1, 1), corner(1, -1, 1), colour);
    }

    void appendGizmoShaft(const V3 &origin, const V3 &axis, const V3 &p1, const V3 &p2, float length,
                          float thickness, const GizmoRgb &colour)
    {
        const V3 axes[3] = {axis, p1, p2};
        const float half[3] = {length / 2.0f, thickness, thickness};
        appendOrientedBox(add(origin, scaled(axis, length / 2.0f)), axes, half, colour);
    }

    void appendGizmoArrow(const V3 &origin, const V3 &axis, const V3 &p1, const V3 &p2, float size, float thickness,
                          const GizmoRgb &colour)
    {
        const float shaft = 0.82f * size;
        appendGizmoShaft(origin, axis, p1, p2, shaft, thickness, colour);
        const V3 apex = add(origin, scaled(axis, size));
        const V3 base = add(origin, scaled(axis, shaft));
        const float w = 0.1f * size;
        const V3 corners[4] = {add(base, add(scaled(p1, w), scaled(p2, w))), add(base, add(scaled(p1, -w), scaled(p2, w))),
                               add(base, add(scaled(p1, -w), scaled(p2, -w))),
                               add(base, add(scaled(p1, w), scaled(p2, -w)))};
        for (int i = 0; i < 4; ++i)
            appendColorTriangle(list, apex, corners[i], corners[(i + 1) % 4], colour.r, colour.g, colour.b);
        quad(corners[0], corners[1], corners[2], corners[3], colour);
    }

    void appendGizmoPlaneHandle(const V3 &centre, const V3 &a1, const V3 &a2, float half, const GizmoRgb &colour)
    {
        const V3 u = scaled(a1, half), v = scaled(a2, half);
        quad(sub(sub(centre, u), v), sub(add(centre, u), v), add(add(centre, u), v), add(sub(centre, u), v), colour);
    }

    // A torus about the ring's normal; the half turned away from the eye is darker and
    // fainter, unless the eye looks along the normal.
    void appendGizmoRing(const V3 &origin, const V3 &u, const V3 &v, const V3 &n, const V3 &eye, float radius,
                         float tube, const GizmoRgb &colour)
    {
        V3 e = sub(eye, origin);
        e = sub(e, scaled(n, dot(e, n)));
        const bool hasEye = length(e) > 0.05f;
        e = normalizedOrZero(e);
        const auto ringRadialDirection = [&](float a) {
            return normalizedOrZero(add(scaled(u, std::cos(a)), scaled(v, std::sin(a))));
        };
        for (int i = 0; i < 128; ++i) {
            const float a0 = kGizmoFullTurn * float(i) / 128.0f, a1 = kGizmoFullTurn * float(i + 1) / 128.0f;
            const V3 mid = add(scaled(u, std::cos((a0 + a1) / 2.0f)), scaled(v, std::sin((a0 + a1) / 2.0f)));
            const bool back = hasEye && dot(mid, e) < 0.0f;
            const float k = back ? 0.45f : 1.0f, alpha = back ? 0.3f : 0.5f;
            const V3 d0 = ringRadialDirection(a0), d1 = ringRadialDirection(a1);
            const auto point = [&](const V3 &d, float phi) {
                return add(origin, add(scaled(d, radius), scaled(add(scaled(d, std::cos(phi)), scaled(n, std::sin(phi))),
                                                                 tube)));
            };
            for (int j = 0; j < 12; ++j) {
                const float f0 = kGizmoFullTurn * float(j) / 12.0f, f1 = kGizmoFullTurn * float(j + 1) / 12.0f;
                for (const V3 &p : {point(d0, f0), point(d1, f0), point(d1, f1), point(d0, f0), point(d1, f1),
                                    point(d0, f1)})
                    list.push_back({p.x, p.y, p.z, colour.r * k, colour.g * k, colour.b * k, alpha});
            }
        }
    }

    // The rectangle anchor + [a, b] right + [c, d] up.
    void appendScreenRect(const V3 &anchor, const V3 &right, const V3 &up, float a, float b, float c, float d,
                          const GizmoRgb &colour, float alpha)
    {
        const auto p = [&](float x, float y) { return add(anchor, add(scaled(right, x), scaled(up, y))); };
        for (const V3 &q : {p(a, c), p(b, c), p(b, d), p(a, c), p(b, d), p(a, d)})
            list.push_back({q.x, q.y, q.z, colour.r, colour.g, colour.b, alpha});
    }

private:
    std::vector<ColorVertex> &list;
};

} // namespace

void D3D11SceneWidget::renderTransformGizmo(const Matrix4x4 &viewProjection)
{
    if (!showObjects || !hasCurrentObject() || !isAnySelectedObjectVisible() || !transformEnabled)
        return;
    if (!d3dDevice || !d3dContext)
        return;
    const V3 o = gizmoOrigin();
    const float s = gizmoSize();
    V3 axes[3];
    gizmoAxes(axes[0], axes[1], axes[2]);
    const float t = 0.026f * s;

    std::vector<ColorVertex> list;
    list.reserve(32768);
    GizmoBuilder build(list);

    const bool commentHandle = isHoveringAnnotationHandle();
    if (commentHandle && activeCommentHandle.part == 1 && currentTransformMode == Scale) {
        const GuideObject &comment = objects[size_t(activeCommentHandle.object)];
        const V3 anchor = annotationLabelWorldPosition(comment);
        const QSize card = annotationCommentCardSize(comment.annotationText, comment.annotationLabelScaleX,
                                                     comment.annotationLabelScaleY);
        V3 right, up;
        viewScreenAxes(frameViewMatrix(), right, up);
        const float p = perspectivePixelScale();
        const float x0 = float(std::max(card.width(), 1)) * p * 0.58f / 2.0f + 4.0f * p, x1 = x0 + 42.0f * p;
        const GizmoRgb horizontal = activeGizmoHandle == 1 ? GizmoRgb{1.0f, 0.42f, 0.34f} : GizmoRgb{0.95f, 0.12f, 0.1f};
        build.appendScreenRect(anchor, right, up, x0, x1, -3.0f * p, 3.0f * p, horizontal, 0.92f);
        build.appendScreenRect(anchor, right, up, x1 - 20.0f * p, x1 + 20.0f * p, -20.0f * p, 20.0f * p, horizontal,
                               0.96f);
        const float y0 = float(std::max(card.height(), 1)) * p * 0.58f / 2.0f + 4.0f * p, y1 = y0 + 42.0f * p;
        const GizmoRgb vertical = activeGizmoHandle == 2 ? GizmoRgb{0.38f, 1.0f, 0.42f} : GizmoRgb{0.1f, 0.9f, 0.14f};
        build.appendScreenRect(anchor, right, up, -3.0f * p, 3.0f * p, y0, y1, vertical, 0.92f);
        build.appendScreenRect(anchor, right, up, -20.0f * p, 20.0f * p, y1 - 20.0f * p, y1 + 20.0f * p, vertical,
                               0.96f);
    } else {
        TransformMode mode = currentTransformMode;
        if (isDistanceHandleActive())
            mode = Translate;
        else if (commentHandle && mode != Scale)
            mode = Translate;
        const auto planeHandles = [&](float k) {
            build.appendGizmoPlaneHandle(add(o, scaled(add(axes[0], axes[1]), k * s)), axes[0], axes[1], 0.18f * s,
                                         kPlaneXY);
            build.appendGizmoPlaneHandle(add(o, scaled(add(axes[0], axes[2]), k * s)), axes[0], axes[2], 0.18f * s,
                                         kPlaneXZ);
            build.appendGizmoPlaneHandle(add(o, scaled(add(axes[1], axes[2]), k * s)), axes[1], axes[2], 0.18f * s,
                                         kPlaneYZ);
        };
        const auto cube = [&](const V3 &centre, float half, const GizmoRgb &colour) {
            const float halves[3] = {half, half, half};
            build.appendOrientedBox(centre, axes, halves, colour);
        };
        switch (mode) {
        case Translate:
            build.appendGizmoArrow(o, axes[0], axes[1], axes[2], s, t, kAxisColors[0]);
            build.appendGizmoArrow(o, axes[1], axes[0], axes[2], s, t, kAxisColors[1]);
            build.appendGizmoArrow(o, axes[2], axes[0], axes[1], s, t, kAxisColors[2]);
            planeHandles(0.34f);
            cube(o, 0.085f * s, kCentreCube);
            break;
        case Rotate: {
            const V3 eye = cameraEyePosition();
            build.appendGizmoRing(o, axes[1], axes[2], axes[0], eye, 0.88f * s, 1.1f * t, kRingColors[0]);
            build.appendGizmoRing(o, axes[0], axes[2], axes[1], eye, 0.88f * s, 1.1f * t, kRingColors[1]);
            build.appendGizmoRing(o, axes[0], axes[1], axes[2], eye, 0.88f * s, 1.1f * t, kRingColors[2]);
            break;
        }
        case Scale:
            for (int i = 0; i < 3; ++i)
                build.appendGizmoShaft(o, axes[i], axes[(i + 1) % 3], axes[(i + 2) % 3], s, t, kAxisColors[i]);
            for (int i = 0; i < 3; ++i)
                cube(add(o, scaled(axes[i], s)), 0.085f * s, kAxisColors[i]);
            cube(o, 1.05f * 0.085f * s, kCentreCube);
            planeHandles(0.7f);
            break;
        }
    }

    if (exportLineSink)
        return;
    d3dContext.setDepthStencilState(depthDisabledState);
    d3dContext.setBlendState(alphaBlendState, {}, 0xffffffffu);
    drawColorVertices(list, gpu::PrimitiveTopology::TriangleList, &viewProjection.m[0][0], 1.0f);
    d3dContext.setBlendState(gpu::BlendState(), {}, 0xffffffffu);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}
