#pragma once
// Which objects a projector's light, heat map and pixel density reach, and where an object's
// drawing lies: shared by the passes so that all of them agree on what a projector lights.
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneMath.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/WallBuilders.h"

#include <QList>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <limits>

namespace projector_surfaces {

// A visible object with a surface: not a device, distance measure or comment, a DXF drawing
// only with its surface, a curve only when it can be drawn, a mesh only with vertices.
inline bool receivesProjection(const D3D11SceneWidget::GuideObject &object)
{
    if (!object.visible || isProjectorOrCamera(object) || object.kind == 9 || object.kind == 10)
        return false;
    if (object.kind == 7 && !hasDxfSurface(object))
        return false;
    if (object.kind == 8 && !isRenderableCurve(object))
        return false;
    return object.kind != 6 || !object.meshColorVertices.isEmpty();
}

// A projector set up for one surface reaches that surface only.
inline bool targetsSurface(const D3D11SceneWidget::GuideObject &projector, int surfaceIndex)
{
    return projector.linkedSurfaceIndex < 0 || projector.linkedSurfaceIndex == surfaceIndex;
}

// The box that an object's solid drawing (its surface triangles or device body, as the shadow
// maps and the selection mask draw it) fills in its own frame; false when it is not known.
inline bool drawnLocalBounds(const D3D11SceneWidget::GuideObject &object, D3D11SceneWidget::Vector3 &min,
                             D3D11SceneWidget::Vector3 &max)
{
    QList<D3D11SceneWidget::ColorVertex> body;
    switch (object.kind) {
    case 3:
        body = D3D11SceneWidget::projectorModelVertices(object);
        break;
    case 4:
        body = D3D11SceneWidget::cameraModelVertices(object);
        break;
    case 5:
        body = D3D11SceneWidget::personModelVertices(object);
        break;
    default:
        // The depth pass draws the surface triangles the bounds were taken from.
        if (!object.surfaceBoundsValid || !object.surfaceColorVertexBuffer)
            return false;
        min = object.surfaceBoundsMin;
        max = object.surfaceBoundsMax;
        return true;
    }
    if (body.isEmpty())
        return false;
    min = max = {body.front().x, body.front().y, body.front().z};
    for (const D3D11SceneWidget::ColorVertex &v : body) {
        min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
        max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
    }
    // A portrait projector's body is drawn turned a quarter about z.
    if (object.kind == 3 && object.resolutionWidth < object.resolutionHeight) {
        const float reach = std::max({std::fabs(min.x), std::fabs(max.x), std::fabs(min.y), std::fabs(max.y)});
        min.x = min.y = -reach;
        max.x = max.y = reach;
    }
    return true;
}

// The bounding rectangle of both; an empty one adds nothing.
inline void addRect(gpu::Rect &to, const gpu::Rect &rect)
{
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    to = to.left < to.right ? gpu::Rect{std::min(to.left, rect.left), std::min(to.top, rect.top),
                                        std::max(to.right, rect.right), std::max(to.bottom, rect.bottom)}
                            : rect;
}

// 64-bit FNV-1a over what a pass is drawn from.
class SignatureHash {
public:
    template <typename T>
    void add(const T &value)
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(&value);
        for (size_t i = 0; i < sizeof(T); ++i) {
            m_hash ^= bytes[i];
            m_hash *= 1099511628211ull;
        }
    }
    quint64 value() const { return m_hash; }

private:
    quint64 m_hash = 14695981039346656037ull;
};

// A redraw of nearly all of the target, which costs no less than drawing it all.
inline bool coversMostOf(const gpu::Rect &rect, QSize size)
{
    const qint64 area = qint64(std::max(0, rect.right - rect.left)) * std::max(0, rect.bottom - rect.top);
    return 4 * area > 3 * qint64(size.width()) * size.height();
}

// Where points seen through a matrix fall on a target, as a box that grows point by point.
struct ScreenBox {
    float left = std::numeric_limits<float>::max(), top = left, right = -left, bottom = -left;

    // False for a point behind the eye, which has no place on the screen.
    bool add(const D3D11SceneWidget::Vector3 &p, const Matrix4x4 &mvp, QSize size)
    {
        float c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = p.x * mvp.m[0][k] + p.y * mvp.m[1][k] + p.z * mvp.m[2][k] + mvp.m[3][k];
        if (c[3] <= 1e-5f)
            return false;
        const float x = (c[0] / c[3] * 0.5f + 0.5f) * float(size.width());
        const float y = (0.5f - c[1] / c[3] * 0.5f) * float(size.height());
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        return true;
    }

    // The eight corners of a box of the object's own frame; false when one lies behind the eye.
    bool addBox(const D3D11SceneWidget::Vector3 &min, const D3D11SceneWidget::Vector3 &max, const Matrix4x4 &mvp,
                QSize size)
    {
        for (int i = 0; i < 8; ++i) {
            if (!add({i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z}, mvp, size))
                return false;
        }
        return true;
    }

    // The whole pixels it touches widened by margin, within the target; empty when it misses.
    gpu::Rect rect(QSize size, int margin) const
    {
        const auto within = [](float value, int limit) { return int(std::clamp(value, -1.0f, float(limit) + 1.0f)); };
        return gpu::Rect{std::max(0, within(std::floor(left), size.width()) - margin),
                         std::max(0, within(std::floor(top), size.height()) - margin),
                         std::min(size.width(), within(std::ceil(right), size.width()) + margin),
                         std::min(size.height(), within(std::ceil(bottom), size.height()) + margin)};
    }
};

} // namespace projector_surfaces
