// Distances: the distance measure object (a yellow tape with a cross at each end and its
// length), and in green the throw distance of projectors and cameras to the surfaces they
// light and their height above the floor.
#include "scene/render/DimensionOverlays.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

using namespace scene_vec;

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using ColorVertex = D3D11SceneWidget::ColorVertex;

const V3 kGreen{0.0f, 1.0f, 0.0f};

bool isDevice(const GuideObject &object)
{
    return object.kind == 3 || object.kind == 4;
}

// Surfaces a projector's distance may end on.
bool isDistanceSurface(const GuideObject &object)
{
    return object.visible && !isDevice(object) && object.kind != 5;
}

bool acceptedHit(float t)
{
    return std::isfinite(t) && t > 0.001f;
}

// The nearest point on a visible standing picture or plane within 6 m of the lens (and
// half a metre beyond its sides), for a projector aimed at the floor.
std::optional<V3> nearestStandingPlanePoint(const std::vector<GuideObject> &objects, const GuideObject *target,
                                            const V3 &lens)
{
    std::optional<V3> best;
    float bestDistance = std::numeric_limits<float>::max();
    for (const GuideObject &plane : objects) {
        if (&plane == target || !plane.visible || (plane.kind != 0 && plane.kind != 1))
            continue;
        const Matrix4x4 model = modelMatrix(plane);
        const V3 normal = normalizedVector(transformVector({0.0f, 0.0f, 1.0f}, objectPoseMatrix(plane)));
        if (std::fabs(normal.y) > 0.5f)
            continue;
        const V3 local = worldToObjectLocal(lens, plane);
        if (std::fabs(local.z) > 6.0f || std::fabs(local.x) > plane.halfWidth + 0.5f
            || std::fabs(local.y) > plane.halfHeight + 0.5f)
            continue;
        const V3 point = transformPoint({std::clamp(local.x, -plane.halfWidth, plane.halfWidth),
                                         std::clamp(local.y, -plane.halfHeight, plane.halfHeight), 0.0f},
                                        model);
        const float distance = length(sub(point, lens));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = point;
        }
    }
    return best;
}

// Where the ray meets the target's simple shape: the plane of a picture (unbounded in
// height), a cylinder wall's circle, a mesh's slab; t along the world ray.
std::optional<float> simpleShapeHit(const GuideObject &target, const V3 &lens, const V3 &direction)
{
    const V3 o = worldToObjectLocal(lens, target);
    const V3 d = sub(worldToObjectLocal(add(lens, direction), target), o);
    switch (target.kind) {
    case 0:
    case 1: {
        if (std::fabs(d.z) <= 1e-6f)
            return std::nullopt;
        const float t = -o.z / d.z;
        if (!acceptedHit(t) || std::fabs(o.x + t * d.x) > target.halfWidth)
            return std::nullopt;
        return t;
    }
    case 2: {
        const float degrees = std::clamp(target.cylinderAngle, 1.0f, 360.0f);
        const float theta = degrees * std::numbers::pi_v<float> / 180.0f;
        const float R = std::max(std::max(2.0f * target.halfWidth, 0.1f) / std::max(theta, 0.001f), 0.05f);
        const float a = d.x * d.x + d.z * d.z;
        if (a <= 1e-6f)
            return std::nullopt;
        const float b = 2.0f * (o.x * d.x + o.z * d.z);
        const float c = o.x * o.x + o.z * o.z - R * R;
        const float disc = b * b - 4.0f * a * c;
        if (disc < 0.0f)
            return std::nullopt;
        const float root = std::sqrt(disc);
        for (float t : {(-b - root) / (2.0f * a), (-b + root) / (2.0f * a)}) {
            if (!acceptedHit(t))
                continue;
            const float angle = std::atan2(o.x + t * d.x, -(o.z + t * d.z));
            if (degrees >= 359.999f || std::fabs(angle) <= theta / 2.0f)
                return t;
        }
        return std::nullopt;
    }
    case 6: {
        float enter = -std::numeric_limits<float>::infinity(), exit = std::numeric_limits<float>::infinity();
        const auto slab = [&](float origin, float dir, float half) {
            if (std::fabs(dir) <= 1e-9f)
                return std::fabs(origin) <= half;
            float t0 = (-half - origin) / dir, t1 = (half - origin) / dir;
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            exit = std::min(exit, t1);
            return true;
        };
        if (!slab(o.x, d.x, target.halfWidth) || !slab(o.z, d.z, std::max(target.halfDepth, 0.001f)) || enter > exit)
            return std::nullopt;
        if (acceptedHit(enter))
            return enter;
        if (acceptedHit(exit))
            return exit;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

void D3D11SceneWidget::renderDistanceMeasure(const GuideObject &measure, const float objectMvp[16],
                                             const float labelMvp[16], bool withLabel)
{
    const V3 a{measure.distanceStartX, measure.distanceStartY, measure.distanceStartZ};
    const V3 b{measure.distanceEndX, measure.distanceEndY, measure.distanceEndZ};
    const Matrix4x4 model = modelMatrix(measure);
    const V3 aw = transformPoint(a, model), bw = transformPoint(b, model);
    const V3 mid = scaled(add(aw, bw), 0.5f);
    const float s = std::clamp(worldSizeOfPixels(mid, 18.0f), 0.045f, 0.16f);

    std::vector<ColorVertex> vertices;
    vertices.reserve(14);
    const auto segment = [&](const V3 &from, const V3 &to) {
        vertices.push_back({from.x, from.y, from.z, 1.0f, 0.86f, 0.18f, 1.0f});
        vertices.push_back({to.x, to.y, to.z, 1.0f, 0.86f, 0.18f, 1.0f});
    };
    segment(a, b);
    for (const V3 &end : {a, b}) {
        segment({end.x - s, end.y, end.z}, {end.x + s, end.y, end.z});
        segment({end.x, end.y - s, end.z}, {end.x, end.y + s, end.z});
        segment({end.x, end.y, end.z - s}, {end.x, end.y, end.z + s});
    }
    // With the export's sink set these go out in local coordinates, unlike every other overlay.
    drawColorVertices(vertices, gpu::PrimitiveTopology::LineList, objectMvp,
                      std::clamp(measure.objectOpacity, 0.0f, 1.0f));

    if (!withLabel || !measure.showDimensions || !measure.showDistanceDimension)
        return;
    V3 up = normalizedVector(transformVector({0.0f, 1.0f, 0.0f}, model));
    if (length(up) == 0.0f)
        up = {0.0f, 1.0f, 0.0f};
    drawDimensionLabel(dimensionText(QStringLiteral("D"), length(sub(bw, aw))), false,
                       add(mid, scaled(up, worldSizeOfPixels(mid, 28.0f))), labelMvp, dimensionLabelWorldSize());
}

void D3D11SceneWidget::renderProjectorDistanceDimensions(const float viewProjection[16])
{
    if (lookThroughActive || !d3dDevice || !d3dContext)
        return;
    const int count = int(objects.size());
    int fallback = -1;
    for (int i = 0; i < count && fallback < 0; ++i) {
        if (isDistanceSurface(objects[size_t(i)]))
            fallback = i;
    }
    // Devices that lit nothing this frame still measure to their own or the first surface.
    for (int p = 0; p < count; ++p) {
        const GuideObject &device = objects[size_t(p)];
        if (!device.visible || !isDevice(device) || !device.showDimensions
            || std::any_of(projectorTargetPairs.begin(), projectorTargetPairs.end(),
                           [p](const auto &pair) { return pair.first == p; }))
            continue;
        const int target = device.linkedSurfaceIndex;
        const bool ownTarget = target >= 0 && target < count && isDistanceSurface(objects[size_t(target)]);
        projectorTargetPairs.emplace_back(p, ownTarget ? target : fallback);
    }
    std::vector<int> heightDrawn;
    const std::vector<std::pair<int, int>> pairs = projectorTargetPairs;
    for (const auto &[p, t] : pairs) {
        if (p < 0 || p >= count || t < -1 || t >= count)
            continue;
        const GuideObject &device = objects[size_t(p)];
        if (!device.visible || !isDevice(device) || !device.showDimensions
            || (t >= 0 && !isDistanceSurface(objects[size_t(t)])))
            continue;
        const bool withHeight = device.showHeightDimension
                                && std::find(heightDrawn.begin(), heightDrawn.end(), p) == heightDrawn.end();
        if (!device.showDistanceDimension && !withHeight)
            continue;
        renderProjectorDistanceToTarget(device, t >= 0 ? &objects[size_t(t)] : nullptr, viewProjection, withHeight);
        if (withHeight)
            heightDrawn.push_back(p);
    }
}

void D3D11SceneWidget::renderProjectorDistanceToTarget(const GuideObject &projector, const GuideObject *target,
                                                       const float viewProjection[16], bool withHeight)
{
    if (dimensionObjectIndex >= 0
        && (size_t(dimensionObjectIndex) >= objects.size() || &objects[size_t(dimensionObjectIndex)] != &projector))
        return;
    const Matrix4x4 model = modelMatrix(projector);
    const V3 lens = transformPoint({}, model);
    const V3 v = normalizedVector(sub(transformPoint({0.0f, 0.0f, -1.0f}, model), lens));
    V3 right, up;
    dimensionCameraAxes(frameViewMatrix(), right, up);

    std::vector<ColorVertex> lines;
    struct PendingLabel {
        QString text;
        V3 anchor;
    };
    std::vector<PendingLabel> labels;
    // n: the camera right (else up) across u, else straight up.
    const auto placeLine = [&](const V3 &from, const V3 &to, const V3 &u, const V3 &n, const QString &text) {
        appendDimensionLine(lines, from, to, u, n, kGreen);
        const V3 q = scaled(add(from, to), 0.5f);
        labels.push_back({text, add(q, scaled(n, worldSizeOfPixels(q, 34.0f)))});
    };

    if (projector.showDistanceDimension && length(v) > 1e-6f) {
        std::optional<V3> end;
        float distance = 0.0f;
        if (v.y < -0.5f) {
            // Aimed at the floor: the wall beside it tells more than the floor would.
            end = nearestStandingPlanePoint(objects, target, lens);
            if (end)
                distance = length(sub(*end, lens));
        } else {
            float t = 0.0f;
            V3 hit;
            if (target && intersectRayWithObject(lens, v, *target, t, hit) && t > 0.001f) {
                end = hit;
                distance = t;
            } else if (target) {
                if (const std::optional<float> shape = simpleShapeHit(*target, lens, v)) {
                    end = add(lens, scaled(v, *shape));
                    distance = *shape;
                }
            }
        }
        if (end) {
            const V3 u = normalizedVector(sub(*end, lens));
            V3 n = perpendicularDirection(right, u);
            if (length(n) == 0.0f)
                n = perpendicularDirection(up, u);
            if (length(n) == 0.0f)
                n = {0.0f, 1.0f, 0.0f};
            placeLine(lens, *end, u, n, dimensionText(QStringLiteral("D"), distance));
        }
    }
    if (withHeight && std::fabs(lens.y) > 0.001f) {
        const V3 foot{lens.x, 0.0f, lens.z};
        const V3 u = normalizedVector(sub(foot, lens));
        V3 n = perpendicularDirection(right, u);
        if (length(n) == 0.0f)
            n = perpendicularDirection(up, u);
        if (length(n) > 0.0f)
            placeLine(lens, foot, u, n, dimensionText(QStringLiteral("H"), std::fabs(lens.y)));
    }
    drawDimensionLines(lines, viewProjection);
    for (const PendingLabel &label : labels)
        drawProjectorDimensionLabel(label.text, label.anchor, viewProjection, dimensionLabelWorldSize());
}
