// How large one projector pixel is on the scene's surfaces: the GPU heat maps where they
// can be drawn, else the triangles a projector reaches coloured on the CPU (cached per
// projector and surface), and three labels with the smallest, lens-centre and largest
// pixel size of the first projector that shows a pixel-size map.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/render/ProjectorSurfaces.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace projector_surfaces;
using namespace scene_vec;
using GuideObject = D3D11SceneWidget::GuideObject;
using FootprintSettings = D3D11SceneWidget::ProjectorPixelFootprintSettings;
using ColorVertex = D3D11SceneWidget::ColorVertex;

constexpr int kCpuSampleStep = 40;
constexpr int kDensityBrightnessMetric = 4;
constexpr float kSurfaceLift = 0.0008f;
constexpr float kLabelLift = 0.006f;
constexpr float kLabelSize = 0.48f;
constexpr const char *kCentrePrefix = "Center ";

// The settings a projector's CPU triangles were made with; a change rebuilds them.
FootprintSettings densitySnapshot(const FootprintSettings &own, bool cpuColouring)
{
    FootprintSettings snapshot = own;
    snapshot.heatmapVisible = cpuColouring && own.heatmapVisible;
    snapshot.brightnessMapVisible = cpuColouring && own.brightnessMapVisible;
    snapshot.gridVisible = false;
    snapshot.labelsVisible = own.heatmapVisible && !own.brightnessMapVisible;
    snapshot.heatmapAutoRange = true;
    snapshot.sampleStepPixels = kCpuSampleStep;
    snapshot.metric = own.brightnessMapVisible ? kDensityBrightnessMetric : 0;
    return snapshot;
}

bool sameSnapshot(const FootprintSettings &a, const FootprintSettings &b)
{
    return a.heatmapVisible == b.heatmapVisible && a.brightnessMapVisible == b.brightnessMapVisible
        && std::abs(a.ansiLumens - b.ansiLumens) <= 0.01f && !a.gridVisible && !b.gridVisible
        && a.labelsVisible == b.labelsVisible && a.heatmapAutoRange && b.heatmapAutoRange
        && std::abs(a.heatmapOpacity - b.heatmapOpacity) <= 0.0001f && a.sampleStepPixels == b.sampleStepPixels
        && a.metric == b.metric;
}

// Yellow through blue and red to black over 0..10 mm per pixel.
void densityColour(float millimetresPerPixel, float &r, float &g, float &b)
{
    const float x = millimetresPerPixel * 0.5f;
    if (x < 1.0f) {
        const float t = std::clamp(x, 0.0f, 1.0f);
        r = 1.0f - 0.96f * t, g = 0.88f - 0.66f * t, b = 0.02f + 0.98f * t;
    } else if (x < 4.0f) {
        const float t = std::clamp((x - 1.0f) / 3.0f, 0.0f, 1.0f);
        r = 0.04f + 0.96f * t, g = 0.22f - 0.18f * t, b = 1.0f - 0.98f * t;
    } else if (x < 5.0f) {
        const float t = std::clamp(x - 4.0f, 0.0f, 1.0f);
        r = 1.0f - t, g = 0.04f - 0.04f * t, b = 0.02f - 0.02f * t;
    } else {
        r = g = b = 0.0f;
    }
}

bool outsideImage(float a, float b, float c)
{
    return (a < -0.02f && b < -0.02f && c < -0.02f) || (a > 1.02f && b > 1.02f && c > 1.02f);
}

// The nearest place for the area, straight above or below where it is, that covers no
// earlier label, inside the view when there is room: on an even map the smallest and
// largest values are found at the same pixel.
QRectF clearOfEarlierLabels(const QRectF &area, const std::vector<QRectF> &earlier, double viewHeight)
{
    constexpr double gap = 2.0;
    std::vector<double> tops{area.top()};
    for (const QRectF &other : earlier) {
        tops.push_back(other.bottom() + gap);
        tops.push_back(other.top() - gap - area.height());
    }
    std::stable_sort(tops.begin(), tops.end(), [&](double a, double b) {
        return std::abs(a - area.top()) < std::abs(b - area.top());
    });
    const auto placedAt = [&](double top) { return area.translated(0.0, top - area.top()); };
    const auto clear = [&](double top) {
        const QRectF candidate = placedAt(top);
        return std::none_of(earlier.begin(), earlier.end(),
                            [&](const QRectF &other) { return other.intersects(candidate); });
    };
    const auto inView = [&](double top) { return top >= 0.0 && top + area.height() <= viewHeight; };
    for (double top : tops) {
        if (clear(top) && (inView(top) || !inView(area.top())))
            return placedAt(top);
    }
    for (double top : tops) {
        if (clear(top))
            return placedAt(top);
    }
    return area;
}

} // namespace

D3D11SceneWidget::Vector3 D3D11SceneWidget::normalizedOrUnitZ(const Vector3 &vector)
{
    const float l = length(vector);
    return l <= 0.000001f ? Vector3{0.0f, 0.0f, 1.0f} : scaled(vector, 1.0f / l);
}

QString D3D11SceneWidget::pixelDensityLabelText(const QString &prefix, double millimetresPerPixel)
{
    return prefix + QString::number(millimetresPerPixel, 'f', millimetresPerPixel < 10.0 ? 1 : 0)
        + QStringLiteral(" mm/px");
}

D3D11SceneWidget::ProjectorFootprintCacheEntry &D3D11SceneWidget::projectorFootprintEntry(int projectorIndex,
                                                                                          int surfaceIndex)
{
    for (ProjectorFootprintCacheEntry &entry : projectorFootprintCache) {
        if (entry.projectorIndex == projectorIndex && entry.surfaceIndex == surfaceIndex)
            return entry;
    }
    ProjectorFootprintCacheEntry entry;
    entry.projectorIndex = projectorIndex;
    entry.surfaceIndex = surfaceIndex;
    projectorFootprintCache.push_back(std::move(entry));
    return projectorFootprintCache.back();
}

void D3D11SceneWidget::appendFootprintEntryGeometry(const ProjectorFootprintCacheEntry &entry)
{
    pixelDensityTriangles.insert(pixelDensityTriangles.end(), entry.triangles.begin(), entry.triangles.end());
    pixelDensityLines.insert(pixelDensityLines.end(), entry.lines.begin(), entry.lines.end());
    pixelDensityFootprintLabels.insert(pixelDensityFootprintLabels.end(), entry.labels.begin(), entry.labels.end());
}

namespace {

// The projector-local point on the far image rectangle where a uv of the shown image lands,
// the flips undone.
D3D11SceneWidget::Vector3 farLocalAtUv(const GuideObject &projector, float throwDistance, double u, double v)
{
    if (projector.projectorRotate180 != projector.projectorFlipHorizontal)
        u = 1.0 - u;
    if (projector.projectorRotate180 != projector.projectorFlipVertical)
        v = 1.0 - v;
    const FrustumSlice slice = frustumSlice(projector, throwDistance);
    const double left = slice.centerX - slice.halfWidth, top = slice.centerY + slice.halfHeight;
    return {float(left + u * 2.0 * slice.halfWidth), float(top - v * 2.0 * slice.halfHeight), -throwDistance};
}

} // namespace

bool D3D11SceneWidget::projectorPixelRayPlanePoint(const GuideObject &projector, const Vector3 &planePoint,
                                                   const Vector3 &planeNormal, double u, double v,
                                                   Vector3 &point) const
{
    const Matrix4x4 model = modelMatrix(projector);
    const Vector3 lens = transformPoint({0.0f, 0.0f, 0.0f}, model);
    const Vector3 far = transformPoint(farLocalAtUv(projector, projectorThrowDistance(projector), u, v), model);
    const Vector3 direction = normalizedOrUnitZ(sub(far, lens));
    const float along = dot(direction, planeNormal);
    if (std::abs(along) <= 0.000001f)
        return false;
    const float t = dot(sub(planePoint, lens), planeNormal) / along;
    if (t <= 0.0f)
        return false;
    point = add(lens, scaled(direction, t));
    return true;
}

bool D3D11SceneWidget::projectorUvSurfacePoint(const GuideObject &projector, double u, double v, Vector3 &point) const
{
    const Matrix4x4 model = modelMatrix(projector);
    const Vector3 lens = transformPoint({0.0f, 0.0f, 0.0f}, model);
    const Vector3 far = transformPoint(farLocalAtUv(projector, projectorThrowDistance(projector), u, v), model);
    const Vector3 end = add(lens, scaled(sub(far, lens), 1.01f));
    float nearest = 2.0f;
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &surface = objects[i];
        if (!receivesProjection(surface) || !targetsSurface(projector, int(i)))
            continue;
        float t = 1.0f;
        if (segmentHitsObject(lens, end, surface, t) && t < nearest)
            nearest = t;
    }
    if (nearest > 1.0f)
        return false;
    const Vector3 hit = lerp(lens, end, nearest);
    point = add(hit, scaled(normalizedOrUnitZ(sub(lens, hit)), kLabelLift));
    return true;
}

void D3D11SceneWidget::renderProjectorPixelDensity(const Matrix4x4 &viewProjection)
{
    pixelDensityTriangles.clear();
    pixelDensityLines.clear();
    pixelDensityFootprintLabels.clear();
    pixelDensityLabels.clear();
    if (!d3dDevice || !d3dContext || objects.empty())
        return;
    const bool gpu = renderProjectorHeatmaps(viewProjection);

    for (size_t p = 0; p < objects.size(); ++p) {
        const GuideObject &projector = objects[p];
        if (!projector.visible || !isProjectorOrCamera(projector))
            continue;
        const FootprintSettings &own = projector.pixelFootprint;
        const bool cpuColouring = !gpu && own.heatmapVisible;
        const bool labels = own.heatmapVisible && !own.brightnessMapVisible;
        if (!cpuColouring && !labels)
            continue;
        const FootprintSettings snapshot = densitySnapshot(own, cpuColouring);
        const float drawDistance = projectorThrowDistance(projector);
        const double w = std::max(1, projector.resolutionWidth);
        const double h = std::max(1, projector.resolutionHeight);
        for (size_t j = 0; j < objects.size(); ++j) {
            const GuideObject &surface = objects[j];
            if (!receivesProjection(surface) || !targetsSurface(projector, int(j)))
                continue;
            ProjectorFootprintCacheEntry &entry = projectorFootprintEntry(int(p), int(j));
            if (entry.generation == renderCacheGeneration && sameSnapshot(entry.settings, snapshot)) {
                appendFootprintEntryGeometry(entry);
                continue;
            }
            entry.generation = renderCacheGeneration;
            entry.settings = snapshot;
            entry.triangles.clear();
            entry.lines.clear();
            entry.labels.clear();
            // Without the CPU colouring the entry only records that nothing is to be drawn.
            const QList<TexturedVertex> corners = cpuColouring ? objectSurfaceTriangles(surface) : QList<TexturedVertex>();
            if (corners.size() < 3)
                continue;
            const Matrix4x4 model = modelMatrix(surface);
            for (qsizetype k = 0; k + 2 < corners.size(); k += 3) {
                Vector3 world[3];
                float u[3], v[3];
                bool inImage = true;
                for (int c = 0; c < 3 && inImage; ++c) {
                    const TexturedVertex &vertex = corners[k + c];
                    world[c] = transformPoint({vertex.x, vertex.y, vertex.z}, model);
                    inImage = projectorUvAtWorldPoint(projector, world[c], u[c], v[c], drawDistance);
                }
                if (!inImage || outsideImage(u[0], u[1], u[2]) || outsideImage(v[0], v[1], v[2]))
                    continue;
                Vector3 normal = cross(sub(world[1], world[0]), sub(world[2], world[0]));
                const float normalLength = length(normal);
                if (normalLength <= 0.000001f)
                    continue;
                normal = scaled(normal, 1.0f / normalLength);
                const double cu = (double(u[0]) + u[1] + u[2]) / 3.0;
                const double cv = (double(v[0]) + v[1] + v[2]) / 3.0;
                if (cu < -0.05 || cu > 1.05 || cv < -0.05 || cv > 1.05)
                    continue;
                Vector3 p0, p1, p2;
                if (!projectorPixelRayPlanePoint(projector, world[0], normal, cu, cv, p0)
                    || !projectorPixelRayPlanePoint(projector, world[0], normal, cu + 1.0 / w, cv, p1)
                    || !projectorPixelRayPlanePoint(projector, world[0], normal, cu, cv + 1.0 / h, p2)) {
                    // A ray along the plane: no size to show, which reads as 0 (yellow).
                    p0 = p1 = p2 = scaled(add(add(world[0], world[1]), world[2]), 1.0f / 3.0f);
                }
                const float value = std::max(length(sub(p1, p0)), length(sub(p2, p0))) * 1000.0f;
                float r, g, b;
                densityColour(value, r, g, b);
                for (const Vector3 &corner : world) {
                    const Vector3 lifted = add(corner, scaled(normal, kSurfaceLift));
                    entry.triangles.push_back({lifted.x, lifted.y, lifted.z, r, g, b, 1.0f});
                }
            }
            appendFootprintEntryGeometry(entry);
        }
    }

    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &projector = objects[i];
        if (!projector.visible || !projector.pixelFootprint.heatmapVisible)
            continue;
        const auto metric = std::find_if(projectorFootprintMetrics.begin(), projectorFootprintMetrics.end(),
                                         [&](const ProjectorFootprintMetricEntry &entry) {
                                             return entry.projectorIndex == int(i) && entry.metric == 0
                                                 && entry.generation == renderCacheGeneration;
                                         });
        if (metric == projectorFootprintMetrics.end())
            continue;
        const struct {
            const char *prefix;
            float value;
            double u, v;
        } places[3] = {
            {"Min ", metric->minimumValue, metric->minimumU, metric->minimumV},
            {kCentrePrefix, metric->reference, metric->lensCentreU, metric->lensCentreV},
            {"Max ", metric->maximumValue, metric->maximumU, metric->maximumV},
        };
        for (const auto &place : places) {
            Vector3 world;
            if (!projectorUvSurfacePoint(projector, place.u, place.v, world))
                continue;
            const QPointF screen = worldToScreen(world);
            if (screen.x() < 0.0 || screen.x() > width() || screen.y() < 0.0 || screen.y() > height())
                continue;
            pixelDensityLabels.push_back(
                {pixelDensityLabelText(QString::fromLatin1(place.prefix), place.value), world, screen, QRectF()});
        }
        break;
    }

    if (pixelDensityTriangles.empty() && pixelDensityLabels.empty())
        return;
    d3dContext.setBlendState(alphaBlendState);
    d3dContext.setDepthStencilState(depthReadOnlyState);
    const float *vp = &viewProjection.m[0][0];
    // The export collects lines only; it has no use for these filled triangles.
    if (!exportLineSink && !pixelDensityTriangles.empty() && uploadDynamicColorVertices(pixelDensityTriangles))
        drawObjectColorBuffer(dynamicColorVertexBuffer, int(pixelDensityTriangles.size()),
                              gpu::PrimitiveTopology::TriangleList, true, 1.0f, vp, 1.0f);
    d3dContext.setBlendState(alphaBlendState);
    d3dContext.setDepthStencilState(depthReadOnlyState);
    if (!pixelDensityLabels.empty() && ensureTextAtlas()) {
        const Matrix4x4 view = frameViewMatrix();
        const Vector3 right = normalizedOrUnitZ({view.m[0][0], view.m[1][0], view.m[2][0]});
        const Vector3 up = normalizedOrUnitZ({view.m[0][1], view.m[1][1], view.m[2][1]});
        const double ratio = std::max(0.25, devicePixelRatioF());
        const float labelPixels = zoomAdjustedLabelSize(kLabelSize);
        std::vector<QRectF> placed;
        // The lens centre keeps its place; the smallest and largest values make room for it.
        std::vector<PixelDensityLabel *> order;
        for (PixelDensityLabel &label : pixelDensityLabels)
            order.push_back(&label);
        std::stable_partition(order.begin(), order.end(), [](const PixelDensityLabel *label) {
            return label->text.startsWith(QLatin1String(kCentrePrefix));
        });
        for (PixelDensityLabel *placing : order) {
            PixelDensityLabel &label = *placing;
            const DimensionTextAtlasEntry *entry = pixelSizeTextAtlasEntry(label.text);
            if (!entry || textAtlas.isUnavailable())
                continue;
            const QSize image(std::max(1, entry->imageSize.width()), std::max(1, entry->imageSize.height()));
            const double h = labelPixels / ratio, w = h * image.width() / image.height();
            const QRectF area = clearOfEarlierLabels(QRectF(label.screen.x() - w / 2.0, label.screen.y() - h / 2.0, w, h),
                                                     placed, height());
            // Moved across the view, so that its depth and size stay.
            const float devicePixel = worldSizeOfPixels(label.world, 1.0f);
            const QPointF shift = (area.center() - label.screen) * ratio;
            label.world = add(label.world, add(scaled(right, float(shift.x()) * devicePixel),
                                               scaled(up, -float(shift.y()) * devicePixel)));
            label.screen = area.center();
            label.area = area;
            placed.push_back(area);
            const float worldPerPixel = worldSizeOfPixels(label.world, labelPixels) / float(image.height());
            drawTextAtlasBillboard(textAtlas.view, textAtlas.size, entry->rect, label.world, vp, worldPerPixel, 1.0f,
                                   -1.0f);
        }
    }
    d3dContext.setBlendState(gpu::BlendState());
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}
