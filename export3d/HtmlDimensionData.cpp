#include "export3d/HtmlDimensionData.h"

#include "export3d/HtmlSceneDocument.h"
#include "export3d/HtmlTexturePacker.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/render/SceneTextAtlas.h"

#include <QColor>
#include <QJsonObject>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using Vector3 = D3D11SceneWidget::Vector3;

double distance(const Vector3 &a, const Vector3 &b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The cylinder wall's arc measured as a 720-step polyline, in double precision.
double cylinderArcLength(const D3D11SceneWidget::GuideObject &object, const Matrix4x4 &model)
{
    const float r = object.halfWidth;
    Vector3 previous = transformPoint({0.0f, 0.0f, r}, model);
    double sum = 0.0;
    for (int k = 1; k <= 720; ++k) {
        const float theta = float(object.cylinderAngle * std::numbers::pi / 180.0 * k / 720.0);
        const Vector3 p = transformPoint({std::sin(theta) * r, 0.0f, std::cos(theta) * r}, model);
        sum += distance(previous, p);
        previous = p;
    }
    return sum;
}

double curvePathLength(const D3D11SceneWidget::GuideObject &object, const Matrix4x4 &model)
{
    const std::vector<Vector3> samples = sampleCurvePoints(object);
    double sum = 0.0;
    for (size_t i = 1; i < samples.size(); ++i)
        sum += distance(transformPoint(samples[i - 1], model), transformPoint(samples[i], model));
    return sum;
}

} // namespace

void appendHtmlDimension(const HtmlDimensionTarget &target, const float a[3], const float b[3], const QString &label,
                         double value, bool inWorld)
{
    Vector3 wa{a[0], a[1], a[2]}, wb{b[0], b[1], b[2]};
    if (!inWorld) {
        wa = transformPoint(wa, target.model);
        wb = transformPoint(wb, target.model);
    }
    if (value < 0.0)
        value = distance(wa, wb);
    if (!std::isfinite(value) || value < 0.00001)
        return;
    target.dimensions->append(QJsonObject{
        {QStringLiteral("a"), htmlJsonVector(wa)},
        {QStringLiteral("b"), htmlJsonVector(wb)},
        {QStringLiteral("text"), QStringLiteral("%1 %2 mm").arg(label).arg(std::llround(value * 1000.0))},
        {QStringLiteral("object"), target.name},
        {QStringLiteral("material"), htmlObjectMaterial(target.index)},
    });
}

QImage htmlDimensionLabelImage(const QString &text, bool vertical, bool tintGreen)
{
    const QImage image = outlinedTextImage(text, vertical).convertToFormat(QImage::Format_RGBA8888);
    return tintGreen ? recolouredBrightPixels(image, QColor(64, 255, 0)) : image;
}

bool D3D11SceneWidget::htmlDimensionsInclude(int index) const
{
    if (index < 0 || index >= int(objects.size()))
        return false;
    const GuideObject &object = objects[size_t(index)];
    return object.visible && !(object.kind == 0 && !showObjects);
}

QJsonArray D3D11SceneWidget::htmlDimensionLines() const
{
    QJsonArray dimensions;
    for (int i = 0; i < int(objects.size()); ++i) {
        if (!htmlDimensionsInclude(i))
            continue;
        const GuideObject &o = objects[size_t(i)];
        const HtmlDimensionTarget target{modelMatrix(o), o.name, i, &dimensions};
        const auto add = [&](const Vector3 &a, const Vector3 &b, const QString &label, double value, bool inWorld) {
            const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
            appendHtmlDimension(target, pa, pb, label, value, inWorld);
        };
        const float hx = o.halfWidth, hy = o.halfHeight, hz = o.halfDepth;
        const float off = std::max(std::max(hx, hy) * 0.08f, 0.05f);
        switch (o.kind) {
        case 0:
        case 1:
        case 5:
        case 6:
        case 7:
            if (o.kind != 5 && o.showWidthDimension)
                add({-hx, -hy - off, -hz}, {hx, -hy - off, -hz}, QStringLiteral("W"), -1.0, false);
            if (o.showHeightDimension)
                add({hx + off, -hy, -hz}, {hx + off, hy, -hz}, QStringLiteral("H"), -1.0, false);
            if (o.kind == 6 && hz > 0.0025f && o.showDepthDimension)
                add({hx + off, -hy, -hz}, {hx + off, -hy, hz}, QStringLiteral("D"), -1.0, false);
            break;
        case 2:
            if (o.showHeightDimension)
                add({hx + off, -hy, 0.0f}, {hx + off, hy, 0.0f}, QStringLiteral("H"), -1.0, false);
            if (o.showRadiusDimension)
                add({0.0f, -hy - off, 0.0f}, {hx, -hy - off, 0.0f}, QStringLiteral("R"), -1.0, false);
            if (o.showCircumferenceDimension)
                add({-hx, hy + off, 0.0f}, {hx, hy + off, 0.0f}, QStringLiteral("Arc"),
                    cylinderArcLength(o, target.model), false);
            break;
        case 3:
        case 4: {
            const Vector3 lens = transformPoint({}, target.model);
            if (o.showHeightDimension)
                add(lens, {lens.x, 0.0f, lens.z}, QStringLiteral("H"), -1.0, true);
            const Vector3 ahead = transformPoint({0.0f, 0.0f, -1.0f}, target.model);
            if (!o.showDistanceDimension || distance(lens, ahead) <= 0.00001)
                break;
            const Vector3 direction = normalizedVector({ahead.x - lens.x, ahead.y - lens.y, ahead.z - lens.z});
            std::optional<Vector3> nearest;
            float nearestT = 0.0f;
            for (int j = 0; j < int(objects.size()); ++j) {
                const GuideObject &other = objects[size_t(j)];
                if (j == i || !other.visible || other.kind == 3 || other.kind == 4)
                    continue;
                float t = 0.0f;
                Vector3 hit;
                if (intersectRayWithObject(lens, direction, other, t, hit) && t > 0.001f
                    && (!nearest || t < nearestT)) {
                    nearest = hit;
                    nearestT = t;
                }
            }
            if (nearest)
                add(lens, *nearest, QStringLiteral("Ray D"), -1.0, true);
            break;
        }
        case 8: {
            Vector3 min, max;
            if (!o.curveBounds(min, max, false))
                break;
            if (o.showWidthDimension)
                add({min.x, min.y - off, min.z}, {max.x, min.y - off, min.z}, QStringLiteral("W"), -1.0, false);
            if (isRenderableCurve(o) && o.showHeightDimension)
                add({max.x + off, min.y, min.z}, {max.x + off, max.y, min.z}, QStringLiteral("H"), -1.0, false);
            if (o.showDepthDimension)
                add({max.x + off, min.y, min.z}, {max.x + off, min.y, max.z}, QStringLiteral("D"), -1.0, false);
            if (o.showCircumferenceDimension)
                add({min.x, max.y + off, min.z}, {max.x, max.y + off, max.z}, QStringLiteral("Path"),
                    curvePathLength(o, target.model), false);
            break;
        }
        case 9:
            if (o.showDistanceDimension)
                add({o.distanceStartX, o.distanceStartY, o.distanceStartZ},
                    {o.distanceEndX, o.distanceEndY, o.distanceEndZ}, QStringLiteral("D"), -1.0, false);
            break;
        default: // comments measure nothing
            break;
        }
    }
    return dimensions;
}

void D3D11SceneWidget::collectHtmlDimensionGroup(int index, HtmlTexturePacker &packer, QJsonArray &groups)
{
    if (index < 0 || index >= int(objects.size()))
        return;
    GuideObject &object = objects[size_t(index)];
    const bool shown = object.showDimensions;
    object.showDimensions = true;
    // The sinks capture this call's arrays: they go with it.
    const auto restore = qScopeGuard([this, index, shown] {
        objects[size_t(index)].showDimensions = shown;
        exportLineSink = nullptr;
        exportLabelSink = nullptr;
    });

    QJsonArray positions, colors, labels;
    const Matrix4x4 model = modelMatrix(object);
    const bool localLines = object.kind == 9;
    dimensionObjectIndex = index;
    exportLineSink = [&](const std::vector<ColorVertex> &lines, float opacity) {
        for (const ColorVertex &v : lines) {
            const Vector3 p = localLines ? transformPoint({v.x, v.y, v.z}, model) : Vector3{v.x, v.y, v.z};
            positions.append(double(p.x));
            positions.append(double(p.y));
            positions.append(double(p.z));
            colors.append(double(v.r));
            colors.append(double(v.g));
            colors.append(double(v.b));
            colors.append(double(v.a * opacity));
        }
    };
    exportLabelSink = [&](const QString &text, bool vertical, const Vector3 &position, float worldHeight,
                          bool tintGreen) {
        const QString key = packer.pack(htmlDimensionLabelImage(text, vertical, tintGreen));
        if (key.isEmpty())
            return; // the packer keeps the reason; the export fails after the pass
        labels.append(QJsonObject{{QStringLiteral("text"), text},
                                  {QStringLiteral("position"), htmlJsonVector(position)},
                                  {QStringLiteral("texture"), key},
                                  {QStringLiteral("worldHeight"), double(std::clamp(worldHeight, 0.02f, 2.0f))}});
    };

    Matrix4x4 identity;
    setIdentityMatrix(identity);
    const float *i = &identity.m[0][0];
    renderPlaneDimensions(i);
    renderCylinderDimensions(i);
    renderMeshDimensions(i);
    renderCurveDimensions(i);
    renderPersonDimensions(i);
    renderProjectorDistanceDimensions(i);
    if (localLines && objects[size_t(index)].showDistanceDimension)
        renderDistanceMeasure(objects[size_t(index)], &model.m[0][0], i, true);

    if (!positions.isEmpty() || !labels.isEmpty()) {
        groups.append(QJsonObject{{QStringLiteral("material"), htmlObjectMaterial(index)},
                                  {QStringLiteral("visible"), shown},
                                  {QStringLiteral("positions"), positions},
                                  {QStringLiteral("colors"), colors},
                                  {QStringLiteral("labels"), labels}});
    }
}

bool D3D11SceneWidget::addHtmlDimensionMembers(QJsonObject &document, HtmlTexturePacker &packer,
                                               HtmlExportProgress &progress, QString *error)
{
    progress.report(75, QStringLiteral("5 / 6 · Calculating dimensions"));
    document.insert(QStringLiteral("dimensions"), htmlDimensionLines());
    if (!d3dDevice || !d3dContext)
        return true; // the overlays need the device: the page draws "dimensions" alone

    const std::vector<std::pair<int, int>> savedPairs = projectorTargetPairs;
    const auto restore = qScopeGuard([this, &savedPairs] {
        exportLineSink = nullptr;
        exportLabelSink = nullptr;
        dimensionObjectIndex = -1;
        projectorTargetPairs = savedPairs;
    });
    QJsonArray groups;
    const int count = int(objects.size());
    const int n = std::max(count, 1);
    for (int i = 0; i < count; ++i) {
        progress.report(76 + 19 * i / n, QStringLiteral("5 / 6 · Generating dimension lines, arrows, and labels %1 / %2\n%3")
                                             .arg(i + 1)
                                             .arg(count)
                                             .arg(objects[size_t(i)].name));
        if (htmlDimensionsInclude(i))
            collectHtmlDimensionGroup(i, packer, groups);
    }
    if (!packer.lastError.isEmpty()) {
        if (error)
            *error = packer.lastError;
        return false;
    }
    document.insert(QStringLiteral("dimensionGroups"), groups);
    document.insert(QStringLiteral("textures"), packer.textures);
    return true;
}
