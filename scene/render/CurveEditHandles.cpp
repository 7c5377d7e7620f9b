// Editing overlays drawn over the scene: a selected curve's samples, anchors, bezier
// handles and the hint that closes a curve being drawn, and the rubber band of a box
// selection.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/render/OverlayAxes.h"

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace scene_vec;

namespace {

using ColorVertex = D3D11SceneWidget::ColorVertex;

struct Rgba {
    float r, g, b, a;
};

constexpr Rgba kSelected{1.0f, 0.84f, 0.0f, 1.0f};
constexpr Rgba kHint{0.0f, 1.0f, 0.2f, 1.0f};
constexpr Rgba kLinearAnchor{0.25f, 0.65f, 1.0f, 1.0f};
constexpr Rgba kBrokenAnchor{1.0f, 0.45f, 0.1f, 1.0f};
constexpr Rgba kSmoothAnchor{0.95f, 0.95f, 0.95f, 1.0f};
constexpr Rgba kRectangleFill{0.0f, 0.95f, 0.62f, 0.16f};
constexpr Rgba kRectangleBorder{0.0f, 0.95f, 0.62f, 0.92f};

void push(std::vector<ColorVertex> &list, const V3 &p, const Rgba &c)
{
    list.push_back({p.x, p.y, p.z, c.r, c.g, c.b, c.a});
}

void line(std::vector<ColorVertex> &list, const V3 &a, const V3 &b, const Rgba &c)
{
    push(list, a, c);
    push(list, b, c);
}

// Camera-facing markers built from the view's right and up axes.
struct ScreenShapes {
    V3 right, up;
    std::vector<ColorVertex> &lines;
    std::vector<ColorVertex> &triangles;

    V3 at(const V3 &centre, float x, float y) const { return add(centre, add(scaled(right, x), scaled(up, y))); }

    void appendScreenCircle(const V3 &centre, float radius, const Rgba &c) const
    {
        constexpr float kStep = 2.0f * std::numbers::pi_v<float> / 32.0f;
        for (int i = 0; i < 32; ++i) {
            const float a0 = float(i) * kStep, a1 = float(i + 1) * kStep;
            line(lines, at(centre, std::cos(a0) * radius, std::sin(a0) * radius),
                 at(centre, std::cos(a1) * radius, std::sin(a1) * radius), c);
        }
    }
    void quad(const V3 &a, const V3 &b, const V3 &c, const V3 &d, const Rgba &colour) const
    {
        for (const V3 &p : {a, b, c, a, c, d})
            push(triangles, p, colour);
    }
    void appendScreenSquare(const V3 &centre, float half, const Rgba &c) const
    {
        quad(at(centre, -half, -half), at(centre, half, -half), at(centre, half, half), at(centre, -half, half), c);
    }
    void appendScreenDiamond(const V3 &centre, float radius, const Rgba &c) const
    {
        quad(at(centre, radius, 0), at(centre, 0, radius), at(centre, -radius, 0), at(centre, 0, -radius), c);
    }
};

} // namespace

void D3D11SceneWidget::renderCurveEditHandles(const GuideObject &curve, const Matrix4x4 &viewProjection)
{
    if (!d3dContext || curve.kind != 8 || curve.curvePoints.empty())
        return;
    const Matrix4x4 model = modelMatrix(curve);
    const int count = int(curve.curvePoints.size());
    const int curveIndex = int(&curve - objects.data());
    const bool isStored = curveIndex >= 0 && curveIndex < int(objects.size());
    const bool hint = curveCloseHint && curveDrawingMode && !curve.curveClosed && count > 2 && isStored
                      && curveIndex == currentIndex;

    std::vector<ColorVertex> lines, triangles;
    ScreenShapes shapes{{}, {}, lines, triangles};
    viewScreenAxes(frameViewMatrix(), shapes.right, shapes.up);

    const std::vector<Vector3> samples = sampleCurvePoints(curve);
    for (size_t i = 1; i < samples.size(); ++i)
        line(lines, transformPoint(samples[i - 1], model), transformPoint(samples[i], model), kSelected);
    const auto anchorAt = [&](int i) { return transformPoint(curve.curvePoints[size_t(i)].anchor, model); };
    if (hint)
        line(lines, anchorAt(count - 1), anchorAt(0), kHint);

    for (int i = 0; i < count; ++i) {
        const CurvePoint &point = curve.curvePoints[size_t(i)];
        const V3 anchor = anchorAt(i);
        const float anchorSize = std::clamp(worldSizeOfPixels(anchor, 9.0f), 0.025f, 0.16f);
        const float handleSize = std::clamp(worldSizeOfPixels(anchor, 10.0f), 0.028f, 0.18f);
        const QPointF anchorScreen = worldToScreen(anchor);
        for (const Vector3 &local : {point.inHandle, point.outHandle}) {
            const V3 handle = transformPoint(local, model);
            const QPointF d = worldToScreen(handle) - anchorScreen;
            // A handle on its anchor would draw a dot of a line.
            if (std::hypot(d.x(), d.y()) > 1.0)
                line(lines, anchor, handle, kSelected);
            if (!point.handlesLinear)
                shapes.appendScreenCircle(handle, handleSize, kSelected);
        }
        const bool selected = activeCurvePoint.object == curveIndex && activeCurvePoint.point == i
                              && activeCurvePoint.handle == 0;
        const Rgba colour = selected               ? kSelected
                            : point.handlesLinear ? kLinearAnchor
                            : point.handlesBroken ? kBrokenAnchor
                                                  : kSmoothAnchor;
        if (point.handlesLinear)
            shapes.appendScreenDiamond(anchor, anchorSize, colour);
        else
            shapes.appendScreenSquare(anchor, anchorSize, colour);
    }
    if (hint) {
        const V3 first = anchorAt(0);
        shapes.appendScreenCircle(first, std::clamp(worldSizeOfPixels(first, 18.0f), 0.045f, 0.28f), kHint);
        shapes.appendScreenSquare(first, std::clamp(worldSizeOfPixels(first, 14.0f), 0.035f, 0.22f), kHint);
    }

    d3dContext.setDepthStencilState(depthDisabledState);
    const float *mvp = &viewProjection.m[0][0];
    drawColorVertices(lines, gpu::PrimitiveTopology::LineList, mvp, 1.0f);
    if (!exportLineSink)
        drawColorVertices(triangles, gpu::PrimitiveTopology::TriangleList, mvp, 1.0f);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}

void D3D11SceneWidget::renderSelectionRectangle()
{
    if (!pressPending || !rubberBandActive || !d3dContext || width() <= 0 || height() <= 0)
        return;
    const QRectF rect = QRectF(QPointF(pressPos), QPointF(rubberBandEnd)).normalized();
    if (rect.isEmpty())
        return;
    const double r = std::max(devicePixelRatioF(), 0.25);
    const double w = double(std::max(std::lround(width() * r), 1L)), h = double(std::max(std::lround(height() * r), 1L));
    const double left = std::clamp(rect.left() * r, 0.0, w), right = std::clamp(rect.right() * r, 0.0, w);
    const double top = std::clamp(rect.top() * r, 0.0, h), bottom = std::clamp(rect.bottom() * r, 0.0, h);
    if (right - left < 1.0 || bottom - top < 1.0)
        return;
    const auto ndc = [&](double x, double y) { return V3{float(2.0 * x / w - 1.0), float(1.0 - 2.0 * y / h), 0.0f}; };

    std::vector<ColorVertex> fill, border;
    for (const V3 &p : {ndc(left, top), ndc(right, top), ndc(left, bottom), ndc(left, bottom), ndc(right, top),
                        ndc(right, bottom)})
        push(fill, p, kRectangleFill);
    const auto appendRectangleOutline = [&](double inset) {
        const double l = std::min(left + inset, right), rr = std::max(left, right - inset);
        const double t = std::min(top + inset, bottom), b = std::max(top, bottom - inset);
        line(border, ndc(l, t), ndc(rr, t), kRectangleBorder);
        line(border, ndc(rr, t), ndc(rr, b), kRectangleBorder);
        line(border, ndc(rr, b), ndc(l, b), kRectangleBorder);
        line(border, ndc(l, b), ndc(l, t), kRectangleBorder);
    };
    appendRectangleOutline(0.0);
    appendRectangleOutline(double(std::lround(r)));

    const Matrix4x4 identity;
    d3dContext.setBlendState(alphaBlendState, {}, 0xffffffffu);
    d3dContext.setDepthStencilState(depthDisabledState);
    if (!exportLineSink)
        drawColorVertices(fill, gpu::PrimitiveTopology::TriangleList, &identity.m[0][0], 1.0f);
    drawColorVertices(border, gpu::PrimitiveTopology::LineList, &identity.m[0][0], 1.0f);
    d3dContext.setBlendState(gpu::BlendState(), {}, 0xffffffffu);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}
