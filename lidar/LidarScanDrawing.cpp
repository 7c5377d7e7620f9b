#include "lidar/LidarScanDrawing.h"

#include "guide/MaskShapes.h"
#include "guide/PolygonTriangulation.h"
#include "lidar/LidarScanWidget.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;

QPointF unitOr(const QPointF &v, const QPointF &fallback)
{
    const double length = std::hypot(v.x(), v.y());
    return length > 1e-9 ? v / length : fallback;
}

void appendTriangle(LidarScanLayers &layers, const QPointF &a, const QPointF &b, const QPointF &c,
                    const QColor &colour)
{
    layers.triangles << a << b << c;
    layers.triangleColours << colour << colour << colour;
}

void appendSquare(LidarScanLayers &layers, const QPointF &centre, double half, const QColor &colour)
{
    const QPointF tl = centre + QPointF(-half, -half), tr = centre + QPointF(half, -half);
    const QPointF br = centre + QPointF(half, half), bl = centre + QPointF(-half, half);
    appendTriangle(layers, tl, tr, br, colour);
    appendTriangle(layers, tl, br, bl, colour);
}

void appendCircleLines(LidarScanLayers &layers, const QPointF &centre, double radius, const QColor &colour,
                       double width, int segments)
{
    for (int i = 0; i < segments; ++i) {
        const double a0 = 2.0 * std::numbers::pi * i / segments;
        const double a1 = 2.0 * std::numbers::pi * (i + 1) / segments;
        appendOverlayLine(layers, centre + radius * QPointF(std::cos(a0), std::sin(a0)),
                          centre + radius * QPointF(std::cos(a1), std::sin(a1)), colour, width);
    }
}

void appendFan(std::vector<ColoredPoint> &points, const QPointF &centre, double radius, int segments,
               const QColor &colour)
{
    for (int i = 0; i < segments; ++i) {
        const double a0 = 2.0 * std::numbers::pi * i / segments;
        const double a1 = 2.0 * std::numbers::pi * (i + 1) / segments;
        points.push_back({centre, colour});
        points.push_back({centre + radius * QPointF(std::cos(a0), std::sin(a0)), colour});
        points.push_back({centre + radius * QPointF(std::cos(a1), std::sin(a1)), colour});
    }
}

// The rectangle's outline through four lines.
void appendRectLines(LidarScanLayers &layers, const QRectF &r, const QColor &colour, double width)
{
    appendOverlayLine(layers, r.topLeft(), r.topRight(), colour, width);
    appendOverlayLine(layers, r.topRight(), r.bottomRight(), colour, width);
    appendOverlayLine(layers, r.bottomRight(), r.bottomLeft(), colour, width);
    appendOverlayLine(layers, r.bottomLeft(), r.topLeft(), colour, width);
}

QSizeF labelSize(const QFontMetricsF &metrics, const QString &text, double extraWidth)
{
    return QSizeF(metrics.horizontalAdvance(text) + extraWidth, metrics.height() + 4.0);
}

double clampBetween(double value, double low, double high)
{
    return std::max(low, std::min(value, high));
}

} // namespace

QPointF GizmoFrame::toScreen(const QPointF &local) const
{
    const double phi = -angle * kDegrees;
    return mapRotatedLocal(QPointF(x, y), std::cos(phi), std::sin(phi), local);
}

void appendFilledCircle(LidarScanLayers &layers, const QPointF &centre, double radius, const QColor &colour)
{
    for (int i = 0; i < 16; ++i) {
        const double a0 = 2.0 * std::numbers::pi * i / 16;
        const double a1 = 2.0 * std::numbers::pi * (i + 1) / 16;
        appendTriangle(layers, centre, centre + radius * QPointF(std::cos(a0), std::sin(a0)),
                       centre + radius * QPointF(std::cos(a1), std::sin(a1)), colour);
    }
}

void appendCircleOutline(LidarScanLayers &layers, const QPointF &centre, double radius, const QColor &colour,
                         double width)
{
    appendCircleLines(layers, centre, radius, colour, width, 20);
}

void appendOverlayLine(LidarScanLayers &layers, const QPointF &from, const QPointF &to, const QColor &colour,
                       double width)
{
    layers.lines.append(QLineF(from, to));
    layers.lineColours.append(colour);
    layers.lineWidths.append(width);
}

void appendOverlayLabel(LidarScanLayers &layers, const QString &kind, const QString &text, const QRectF &rect,
                        int alignment, const QColor &colour)
{
    if (text.isEmpty() || !(rect.width() > 0.0) || !(rect.height() > 0.0))
        return;
    OverlayTextLabel label;
    label.text = text;
    label.rect = rect;
    label.alignment = alignment;
    label.textColor = colour;
    label.background = Qt::transparent;
    label.border = Qt::transparent;
    label.borderWidth = 0.0;
    (kind == QLatin1String("detection") ? layers.dynamicLabels : layers.labels).append(label);
}

QPointF mapRotatedLocal(const QPointF &origin, double cosine, double sine, const QPointF &local)
{
    return origin + QPointF(local.x() * cosine - local.y() * sine, local.x() * sine + local.y() * cosine);
}

void appendGizmoBox(LidarScanLayers &layers, const GizmoFrame &frame, const QPointF &centre, double size,
                    const QColor &fill, const QColor &outline, double outlineWidth)
{
    const double h = size / 2.0;
    const QRectF rect(centre.x() - h, centre.y() - h, size, size);
    const QPointF tl = frame.toScreen(rect.topLeft()), tr = frame.toScreen(rect.topRight());
    const QPointF br = frame.toScreen(rect.bottomRight()), bl = frame.toScreen(rect.bottomLeft());
    layers.gizmo.insert(layers.gizmo.end(), {{tl, fill}, {tr, fill}, {br, fill}, {tl, fill}, {br, fill}, {bl, fill}});
    appendGizmoBoxOutline(layers, frame, rect, outline, outlineWidth);
}

void appendGizmoBoxOutline(LidarScanLayers &layers, const GizmoFrame &frame, const QRectF &rect, const QColor &colour,
                           double width)
{
    if (width <= 0.0 || colour.alpha() < 1)
        return;
    const QPointF corners[4] = {frame.toScreen(rect.topLeft()), frame.toScreen(rect.topRight()),
                                frame.toScreen(rect.bottomRight()), frame.toScreen(rect.bottomLeft())};
    for (int k = 0; k < 4; ++k)
        appendOverlayLine(layers, corners[k], corners[(k + 1) % 4], colour, width);
}

void appendGizmoTriangle(LidarScanLayers &layers, const GizmoFrame &frame, const QPointF &a, const QPointF &b,
                         const QPointF &c, const QColor &colour)
{
    layers.gizmo.insert(layers.gizmo.end(),
                        {{frame.toScreen(a), colour}, {frame.toScreen(b), colour}, {frame.toScreen(c), colour}});
}

void appendGizmoCircle(LidarScanLayers &layers, const QPointF &centre, double radius, const QColor &colour,
                       double width, int segments)
{
    if (radius <= 0.0 || width <= 0.0 || colour.alpha() == 0 || segments <= 2)
        return;
    appendCircleLines(layers, centre, radius, colour, width, segments);
}

void appendMoveGizmo(LidarScanLayers &layers, const QPointF &centre, const QPointF &xTip, const QPointF &yTip,
                     const MoveGizmoSizes &sizes, const GizmoColours &colours, const GizmoFrame &frame)
{
    const struct {
        QPointF tip;
        QPointF fallback;
        QColor colour;
    } axes[2] = {{xTip, QPointF(1, 0), colours.x}, {yTip, QPointF(0, -1), colours.y}};
    for (const auto &axis : axes)
        appendOverlayLine(layers, frame.toScreen(centre), frame.toScreen(axis.tip), axis.colour, sizes.lineWidth);
    for (const auto &axis : axes) {
        const QPointF d = unitOr(axis.tip - centre, axis.fallback);
        const QPointF n(-d.y(), d.x());
        const QPointF base = axis.tip - d * sizes.arrowLength;
        appendGizmoTriangle(layers, frame, axis.tip, base + n * sizes.arrowHalfWidth, base - n * sizes.arrowHalfWidth,
                            axis.colour);
    }
    appendGizmoBox(layers, frame, centre, sizes.boxSize, colours.centre, colours.outline, 2.0);
}

void appendRotateGizmo(LidarScanLayers &layers, const QPointF &centre, const QPointF &direction, double ringRadius,
                       double ringWidth, double knobRadius, double knobOutlineWidth, const GizmoColours &colours)
{
    appendGizmoCircle(layers, centre, ringRadius, colours.centre, ringWidth, 96);
    const double length = std::hypot(direction.x(), direction.y());
    const QPointF unit = length > 1e-6 ? direction / length : QPointF(1, 0);
    const QPointF knob = centre + unit * ringRadius;
    appendFan(layers.gizmo, knob, knobRadius, 32, colours.centre);
    appendGizmoCircle(layers, knob, knobRadius, colours.outline, knobOutlineWidth, 96);
}

void appendScaleGizmo(LidarScanLayers &layers, const QPointF &centre, const QPointF &xHandle,
                      const QPointF &yHandle, double lineWidth, double boxSize, double outlineWidth,
                      const GizmoColours &colours, const GizmoFrame &frame)
{
    appendOverlayLine(layers, frame.toScreen(centre), frame.toScreen(xHandle), colours.x, lineWidth);
    appendOverlayLine(layers, frame.toScreen(centre), frame.toScreen(yHandle), colours.y, lineWidth);
    appendGizmoBox(layers, frame, xHandle, boxSize, colours.x, colours.outline, outlineWidth);
    appendGizmoBox(layers, frame, yHandle, boxSize, colours.y, colours.outline, outlineWidth);
    appendGizmoBox(layers, frame, centre, boxSize * 1.05, colours.centre, colours.outline, outlineWidth);
}

QList<QPointF> lidarGuideImageCorners(double centreX, double centreY, const QSizeF &size, double rotationDeg)
{
    const double a = rotationDeg * kDegrees;
    const double c = std::cos(a), s = std::sin(a);
    const double hw = size.width() / 2.0, hh = size.height() / 2.0;
    const QPointF centre(centreX, centreY);
    QList<QPointF> corners;
    for (const QPointF &local : {QPointF(-hw, hh), QPointF(hw, hh), QPointF(hw, -hh), QPointF(-hw, -hh)})
        corners.append(mapRotatedLocal(centre, c, s, local));
    return corners;
}

void LidarScanWidget::rebuildCurveRenderCache()
{
    curveRenderCache.clear();
    curveRenderCache.reserve(curveObjects.size());
    for (const LidarCurveObject &curve : curveObjects) {
        CurveRenderCacheEntry entry;
        entry.curveId = curve.id;
        entry.outline = sampleCurveMaskPolyline(curve.points, curve.closed, CurveMaskMapFunction(), 24);
        if (curve.closed)
            entry.triangles = triangulatePolygon(entry.outline);
        curveRenderCache.append(entry);
    }
}

void LidarScanWidget::uploadScanPoints()
{
    if (!pointLayerDirty)
        return;
    QList<QColor> colours;
    QList<double> sizes;
    colours.reserve(displayPoints.size());
    sizes.reserve(displayPoints.size());
    for (qsizetype i = 0; i < displayPoints.size(); ++i) {
        colours.append(i < pointColours.size() ? pointColours[i] : QColor(Qt::white));
        sizes.append(i < pointSizes.size() ? pointSizes[i] : defaultPointSize);
    }
    setMarkerOverlay(displayPoints, colours, sizes, lineOrigins, lineIndices, false);
    pointLayerDirty = false;
}

LidarScanLayers LidarScanWidget::buildScanLayers() const
{
    LidarScanLayers layers;
    const double s = pixelsPerMeter();
    const int W = width();
    const int H = height();
    const auto screen = [this](const QPointF &p) { return worldToScreen(p); };
    const QFontMetricsF metrics(font());

    // Simulated objects.
    for (const QPointF &p : simulatedPoints) {
        appendFilledCircle(layers, screen(p), 6.0, QColor(255, 40, 210, 235));
        appendCircleOutline(layers, screen(p), 6.0, QColor(35, 10, 40, 230), 2.0);
    }

    // Guide images.
    for (const LidarGuideImageObject &image : guideImageObjects) {
        const bool sourceValid = image.renderSource && image.renderSource->isValid();
        if (!image.visible || (!sourceValid && image.image.isNull()))
            continue;
        const QList<QPointF> world = lidarGuideImageCorners(image.centerX, image.centerY, image.size, image.rotationDeg);
        PreviewImageOverlay quad;
        quad.image = image.image;
        quad.topLeft = screen(world[0]);
        quad.topRight = screen(world[1]);
        quad.bottomRight = screen(world[2]);
        quad.bottomLeft = screen(world[3]);
        quad.opacity = std::clamp(image.opacity, 0.0, 1.0);
        quad.front = false;
        if (sourceValid)
            quad.texture = image.renderSource;
        layers.images.append(quad);
        if (image.id == selectedGuideImageId) {
            const QPointF corners[4] = {quad.topLeft, quad.topRight, quad.bottomRight, quad.bottomLeft};
            for (int k = 0; k < 4; ++k)
                appendOverlayLine(layers, corners[k], corners[(k + 1) % 4], QColor(255, 190, 35, 255), 2.0);
        }
    }

    // Metre grid.
    const QPointF a = screenToWorld(QPointF(0, 0));
    const QPointF b = screenToWorld(QPointF(W, H));
    const double minX = std::min(a.x(), b.x()), maxX = std::max(a.x(), b.x());
    const double minY = std::min(a.y(), b.y()), maxY = std::max(a.y(), b.y());
    const auto gridColour = [](long long index, const QColor &axis) {
        if (index == 0)
            return axis;
        return index % 5 == 0 ? QColor(92, 92, 92, 78) : QColor(64, 64, 64, 48);
    };
    for (long long i = (long long)std::floor(minX / 0.2) - 1; i <= (long long)std::ceil(maxX / 0.2) + 1; ++i) {
        const double x = 0.2 * double(i);
        appendOverlayLine(layers, screen(QPointF(x, maxY)), screen(QPointF(x, minY)),
                          gridColour(i, QColor(210, 80, 70, 125)),
                          i == 0 ? 2.0 : 1.0);
    }
    for (long long j = (long long)std::floor(minY / 0.2) - 1; j <= (long long)std::ceil(maxY / 0.2) + 1; ++j) {
        const double y = 0.2 * double(j);
        appendOverlayLine(layers, screen(QPointF(minX, y)), screen(QPointF(maxX, y)),
                          gridColour(j, QColor(70, 185, 95, 125)),
                          j == 0 ? 2.0 : 1.0);
    }

    // Grid labels, kept at the window edge when an axis is out of view.
    {
        const QColor colour(145, 153, 158, 145);
        const double step = std::max(1.0, std::ceil(56.0 / std::max(s, 0.001)));
        const QPointF o = screen(QPointF(0, 0));
        const double y0 = clampBetween(o.y() + 17.0, 16.0, H - 5.0);
        const double x0 = clampBetween(o.x() + 6.0, 3.0, W - 48.0);
        for (double k = std::ceil(minX / step); k <= std::floor(maxX / step); k += 1.0) {
            if (k == 0.0)
                continue;
            const double value = k * step;
            appendOverlayLabel(layers, QStringLiteral("grid"), QStringLiteral("%1 m").arg(qint64(value)),
                               QRectF(screen(QPointF(value, 0)).x() - 25.0, y0 - 12.0, 50.0, 14.0), Qt::AlignCenter,
                               colour);
        }
        for (double k = std::ceil(minY / step); k <= std::floor(maxY / step); k += 1.0) {
            if (k == 0.0)
                continue;
            const double value = k * step;
            appendOverlayLabel(layers, QStringLiteral("grid"), QStringLiteral("%1 m").arg(qint64(value)),
                               QRectF(x0, screen(QPointF(0, value)).y() - 7.0, 46.0, 14.0),
                               Qt::AlignLeft | Qt::AlignVCenter, colour);
        }
        appendOverlayLabel(layers, QStringLiteral("grid"), QStringLiteral("0 m"), QRectF(x0, y0 - 12.0, 42.0, 14.0),
                           Qt::AlignLeft | Qt::AlignVCenter, colour);
    }

    // Trigger zones.
    for (const LidarTriggerZone &zone : triggerZones) {
        if (!zone.visible)
            continue;
        const QPointF c = screen(QPointF(zone.x, zone.y));
        const double R = zone.radius * s;
        const bool selected = zone.id == selectedZoneId;
        appendFilledCircle(layers, c, R, selected ? QColor(177, 92, 255, 52) : QColor(177, 92, 255, 26));
        const QColor outline = selected ? QColor(224, 187, 255, 255) : QColor(177, 92, 255, 255);
        appendCircleOutline(layers, c, R, outline, selected ? 3.0 : 2.0);
        const QSizeF size = labelSize(metrics, zone.name, 6.0);
        appendOverlayLabel(layers, QStringLiteral("zone"), zone.name,
                           QRectF(QPointF(c.x() + 8.0, c.y() - R - size.height()), size),
                           Qt::AlignLeft | Qt::AlignVCenter, outline);
    }

    // TUIO region with its pins.
    if (tuioObjectExists && tuioObjectVisible && tuioRegion.size() == 4) {
        const QColor C(255, 190, 35, 255);
        QPointF corners[4];
        for (int k = 0; k < 4; ++k)
            corners[k] = screen(tuioRegion[k]);
        const bool referenceValid = tuioReferenceSource && tuioReferenceSource->isValid();
        if (referenceValid || !tuioReferenceImage.isNull()) {
            PreviewImageOverlay quad;
            quad.image = tuioReferenceImage;
            if (referenceValid)
                quad.texture = tuioReferenceSource;
            quad.topLeft = corners[0];
            quad.topRight = corners[1];
            quad.bottomRight = corners[2];
            quad.bottomLeft = corners[3];
            quad.opacity = 0.35;
            layers.images.append(quad);
        }
        for (int k = 0; k < 4; ++k) {
            appendOverlayLine(layers, corners[k], corners[(k + 1) % 4], C, 2.0);
            if (tuioObjectSelected && transformMode < 0) {
                appendFilledCircle(layers, corners[k], 7.0, k == activeRegionCorner ? QColor(255, 90, 40, 255) : C);
                appendCircleOutline(layers, corners[k], 7.0, QColor(25, 25, 25, 255), 2.0);
            }
        }
        QTransform fromUnit;
        const int columns = tuioPinColumns, rows = tuioPinRows;
        if (tuioPinWarpEnabled && tuioPinWarpVisible && columns >= 2 && rows >= 2
            && tuioPinPoints.size() == qsizetype(columns) * rows
            && QTransform::quadToQuad(QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)}),
                                      QPolygonF({tuioRegion[0], tuioRegion[1], tuioRegion[2], tuioRegion[3]}),
                                      fromUnit)) {
            QList<QPointF> pins;
            pins.reserve(tuioPinPoints.size());
            for (const QPointF &pin : tuioPinPoints) {
                QPointF world;
                pins.append(projectPoint(fromUnit, pin, &world) ? screen(world) : QPointF(qQNaN(), qQNaN()));
            }
            const QColor pinLineColour(80, 220, 255, 170);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c + 1 < columns; ++c)
                    appendOverlayLine(layers, pins[r * columns + c], pins[r * columns + c + 1], pinLineColour, 1.25);
            for (int c = 0; c < columns; ++c)
                for (int r = 0; r + 1 < rows; ++r)
                    appendOverlayLine(layers, pins[r * columns + c], pins[(r + 1) * columns + c], pinLineColour, 1.25);
            for (int k = 0; k < pins.size(); ++k) {
                const bool selected = selectedPins.contains(k);
                const QColor colour = k == activePin ? QColor(255, 90, 40, 255)
                                      : selected     ? QColor(255, 235, 70, 255)
                                                     : QColor(80, 220, 255, 255);
                appendFilledCircle(layers, pins[k], selected ? 6.5 : 5.0, colour);
            }
        }
        const QString text = QStringLiteral("TUIO 0,0");
        const QSizeF size = labelSize(metrics, text, 6.0);
        appendOverlayLabel(layers, QStringLiteral("tuio"), text,
                           QRectF(QPointF(corners[0].x() + 9.0, corners[0].y() - 9.0 - size.height()), size),
                           Qt::AlignLeft | Qt::AlignVCenter, C);
    }

    // Detection centres of the confirmed tracks.
    {
        QFont idFont = font();
        idFont.setPointSize(9);
        idFont.setBold(true);
        const QFontMetricsF idMetrics(idFont);
        const QColor colour(255, 145, 45, 255);
        for (const LidarTrack &track : tracks) {
            if (track.id < 0)
                continue;
            const QPointF p = screen(QPointF(track.filteredX, track.filteredY));
            appendCircleLines(layers, p, 9.0, colour, 2.0, 24);
            appendOverlayLine(layers, p - QPointF(5, 0), p + QPointF(5, 0), colour, 2.0);
            appendOverlayLine(layers, p - QPointF(0, 5), p + QPointF(0, 5), colour, 2.0);
            const QString text = QStringLiteral("ID %1").arg(track.id);
            const QSizeF size = labelSize(idMetrics, text, 6.0);
            appendOverlayLabel(layers, QStringLiteral("detection"), text,
                               QRectF(QPointF(p.x() + 11.0, p.y() - 11.0 - size.height()), size), Qt::AlignCenter,
                               colour);
        }
    }

    // Curve objects: outlines, fills, editing handles and the closing hint.
    for (const LidarCurveObject &curve : curveObjects) {
        if (!curve.visible || curve.points.isEmpty())
            continue;
        const auto entry = std::find_if(curveRenderCache.cbegin(), curveRenderCache.cend(),
                                        [&](const CurveRenderCacheEntry &e) { return e.curveId == curve.id; });
        if (entry != curveRenderCache.cend()) {
            for (qsizetype i = 0; i + 1 < entry->outline.size(); ++i)
                appendOverlayLine(layers, screen(entry->outline[i]), screen(entry->outline[i + 1]), curve.color, 2.0);
            if (curve.closed) {
                QColor fill = curve.color;
                fill.setAlpha(28);
                for (qsizetype i = 0; i + 2 < entry->triangles.size(); i += 3)
                    appendTriangle(layers, screen(entry->triangles[i]), screen(entry->triangles[i + 1]),
                                   screen(entry->triangles[i + 2]), fill);
            }
        }
        if (curve.id != selectedCurveId || !(transformMode < 0 || curveEditState.drawing))
            continue;
        const QList<CurveMaskPoint> mapped = mapCurveMaskPoints(curve.points, screen);
        const QColor selectedColour(255, 215, 35, 255);
        for (int k = 0; k < mapped.size(); ++k) {
            const CurveMaskPoint &p = mapped[k];
            const bool pointSelected = curveEditState.selectedPoint == k;
            appendOverlayLine(layers, p.anchor, p.inHandle, QColor(115, 170, 210, 255), 1.2);
            appendOverlayLine(layers, p.anchor, p.outHandle, QColor(115, 170, 210, 255), 1.2);
            const QColor handle(80, 170, 235, 255);
            appendSquare(layers, p.inHandle, 3.5,
                         pointSelected && curveEditState.selectedHandle == 1 ? selectedColour : handle);
            appendSquare(layers, p.outHandle, 3.5,
                         pointSelected && curveEditState.selectedHandle == 2 ? selectedColour : handle);
            QColor anchor = p.handles_linear   ? QColor(65, 165, 255, 255)
                            : p.handles_broken ? QColor(255, 145, 45, 255)
                                               : QColor(245, 245, 245, 255);
            if (pointSelected && curveEditState.selectedHandle == 0)
                anchor = selectedColour;
            appendSquare(layers, p.anchor, 5.0, anchor);
        }
        if (curveEditState.drawing && curveEditState.closeHighlighted && !curve.closed && curve.points.size() > 2) {
            const QPointF L = mapped.last().anchor;
            const QPointF F = mapped.first().anchor;
            const QColor green(45, 230, 95, 255);
            for (int l = 0; l <= 10; l += 2)
                appendOverlayLine(layers, L + (F - L) * (l / 12.0), L + (F - L) * ((l + 1) / 12.0), green, 2.5);
            appendCircleOutline(layers, F, 11.0, green, 3.0);
        }
    }

    // Sensor markers.
    {
        const double u = std::max(zoom, 0.2);
        for (const LidarSensorOverlay &sensor : sensorOverlays) {
            const QPointF c = screen(sensor.position);
            if (sensor.selected)
                appendCircleOutline(layers, c, 1.95 * u, QColor(255, 215, 35, 255), 1.0);
            appendFilledCircle(layers, c, 1.2 * u, sensor.colour);
            appendFilledCircle(layers, c, 0.3 * u, QColor(Qt::white));
            const double theta = sensor.rotationDeg * kDegrees;
            const double f = sensor.flipY ? -1.0 : 1.0;
            const QPointF d(-f * std::sin(theta), -f * std::cos(theta));
            const QPointF n(f * std::cos(theta), -f * std::sin(theta));
            const QPointF base = c + 1.05 * u * d;
            appendTriangle(layers, c + 2.4 * u * d, base + 0.675 * u * n, base - 0.675 * u * n,
                           QColor(255, 215, 35, 255));
            const QSizeF size = labelSize(metrics, sensor.label, 8.0);
            appendOverlayLabel(layers, QStringLiteral("origin"), sensor.label,
                               QRectF(QPointF(c.x() - size.width() / 2.0, c.y() - 52.0), size), Qt::AlignCenter,
                               sensor.colour);
        }
    }

    // Transform gizmo.
    {
        QRectF bounds;
        QPointF pivot;
        if (gizmoTarget(&bounds, &pivot) && transformMode >= 0) {
            const QPointF c = screen(pivot);
            const QPointF tl = screen(bounds.topLeft()), br = screen(bounds.bottomRight());
            const QSizeF onScreen(std::abs(br.x() - tl.x()), std::abs(br.y() - tl.y()));
            const double angle = gizmoRotationDegrees();
            const GizmoFrame frame{c.x(), c.y(), angle};
            const GizmoColours colours{QColor(255, 65, 55, 210), QColor(65, 230, 90, 210), QColor(255, 225, 35, 220),
                                       QColor(40, 40, 40, 220)};
            layers.gizmo.reserve(192);
            if (transformMode == 0) {
                const TransformGizmoMetrics m = transformGizmoMetrics(onScreen);
                appendMoveGizmo(layers, QPointF(0, 0), QPointF(m.axisLength, 0), QPointF(0, -m.axisLength),
                                MoveGizmoSizes{4.0, m.arrowLength, m.arrowHalfWidth, m.centerBoxSize}, colours, frame);
            } else if (transformMode == 1) {
                const double a = angle * kDegrees;
                appendRotateGizmo(layers, c, QPointF(std::cos(a), -std::sin(a)), gizmoRotateRingRadius(onScreen), 3.5,
                                  7.0, 2.0, colours);
            } else if (transformMode == 2) {
                appendScaleGizmo(layers, QPointF(0, 0), QPointF(78, 0), QPointF(0, -78), 5.0, 13.0, 2.0, colours,
                                 frame);
            }
            for (const ColoredPoint &point : layers.gizmo) {
                layers.triangles.append(point.position);
                layers.triangleColours.append(point.color);
            }
        }
    }

    // Frame rate and help.
    layers.dynamicLabels.append(fpsStatusLabel(QSizeF(W, H), fpsValue, QString()));
    layers.helpTitle = QStringLiteral("Viewport Controls");
    layers.helpLines = {QStringLiteral("Mouse Wheel: Zoom"),
                        QStringLiteral("Alt + Left / Middle Drag: Pan"),
                        QStringLiteral("Q: Edit / Select"),
                        QStringLiteral("W / E / R: Move / Rotate / Scale"),
                        QStringLiteral("X: Local / World Handles (%1)")
                            .arg(transformAxisSpaceEnabled() ? QStringLiteral("World") : QStringLiteral("Local")),
                        QStringLiteral("F: Frame All"),
                        QStringLiteral("H / G: Hide Object / LiDAR Points"),
                        QStringLiteral("Arrow Keys: Move Pins")};

    // Selection rectangles.
    if (objectBandActive) {
        const QRectF band = QRectF(objectBandStart, objectBandEnd).normalized();
        const QColor fill(45, 125, 235, 45);
        appendTriangle(layers, band.topLeft(), band.topRight(), band.bottomRight(), fill);
        appendTriangle(layers, band.topLeft(), band.bottomRight(), band.bottomLeft(), fill);
        appendRectLines(layers, band, QColor(70, 160, 255, 240), 1.5);
    }
    if (pinBandActive)
        appendRectLines(layers, QRectF(pinBandStart, pinBandEnd).normalized(), QColor(80, 220, 255, 255), 1.5);
    return layers;
}

void LidarScanWidget::prepareScanFrame()
{
    renderPending = false;
    ++framesCounted;
    const qint64 elapsed = frameClock.elapsed();
    if (elapsed >= 500) {
        fpsValue = framesCounted * 1000.0 / double(elapsed);
        framesCounted = 0;
        frameClock.restart();
        overlayDirty = true;
    }
    if (!sceneDirty && !overlayDirty && size() == lastSize) {
        uploadScanPoints();
        return;
    }
    sceneDirty = false;
    overlayDirty = false;
    const double dpr = std::max(devicePixelRatioF(), 1.0);
    const LidarScanLayers layers = buildScanLayers();
    setTextOverlay(layers.helpTitle, layers.helpLines, QPointF(10, 10), dpr, false);
    if (size() != lastSize) {
        QImage background(1, 1, QImage::Format_RGBA8888);
        background.fill(QColor(10, 17, 24, 255));
        setGuideImage(background, false, size());
        lastSize = size();
    }
    setGridView(viewCenter, pixelsPerMeter(), false);
    uploadScanPoints();
    setLineOverlay(layers.lines, layers.lineColours, layers.lineWidths, false);
    setPointOverlay(layers.triangles, layers.triangleColours, false);
    setImageOverlays(layers.images, false);
    setLabelOverlays(layers.labels, layers.dynamicLabels, dpr, false);
    setOverlayImage(QImage(), false);
}
