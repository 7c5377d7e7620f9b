// Objects of a lidar tab moved, rotated and scaled: gizmo drags in the scan view, values
// typed into the transform panel, and the mask panel's own position, rotation and scale.
#include "lidar/LidarTab.h"

#include "lidar/LidarScanEditing.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTransformPanel.h"

#include <QDoubleSpinBox>
#include <QJsonObject>
#include <QSignalBlocker>

#include <functional>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;

QPointF rotatedAbout(const QPointF &p, const QPointF &pivot, double degrees)
{
    const double t = degrees * kRadians;
    const double c = std::cos(t), s = std::sin(t);
    const QPointF d = p - pivot;
    return pivot + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

// Scaled about the pivot along axes turned by axisDeg.
QPointF scaledAlong(const QPointF &p, const QPointF &pivot, double axisDeg, double fx, double fy)
{
    const double a = axisDeg * kRadians;
    const double c = std::cos(a), s = std::sin(a);
    const QPointF d = p - pivot;
    const double u = (d.x() * c + d.y() * s) * fx;
    const double v = (d.y() * c - d.x() * s) * fy;
    return pivot + QPointF(u * c - v * s, u * s + v * c);
}

void forEachCurvePoint(LidarCurveObject &mask, const std::function<QPointF(const QPointF &)> &map)
{
    for (CurveMaskPoint &point : mask.points) {
        point.anchor = map(point.anchor);
        point.inHandle = map(point.inHandle);
        point.outHandle = map(point.outHandle);
    }
}

double jsonNumber(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

} // namespace

void LidarTab::applyTransformPanelValues(double x, double y, double rotationDeg, double scaleX, double scaleY)
{
    const auto setFields = [&](const TransformBoxFields &f) {
        f.positionX->setValue(x);
        f.positionY->setValue(y);
        f.rotation->setValue(rotationDeg);
        f.scaleX->setValue(scaleX);
        f.scaleY->setValue(scaleY);
    };
    if (sensorCurrent()) {
        setFields(sensorTransform);
    } else if (maskCurrent()) {
        setFields(maskTransform);
    } else if (guideImageCurrent()) {
        setFields(guideImageTransformFields());
    } else if (tuioObjectExists && tuioObjectSelected) {
        setFields(tuioTransform);
    } else if (zoneCurrent() && selectedObjectIds.contains(triggerZones[selectedZoneIndex].id)) {
        LidarTriggerZone &zone = triggerZones[selectedZoneIndex];
        zone.x = x;
        zone.y = y;
        zone.radius = std::max((scaleX + scaleY) / 2.0, 0.01);
        {
            const QSignalBlocker blocker(zoneRadiusSpin);
            zoneRadiusSpin->setValue(zone.radius);
        }
        if (scanView)
            scanView->setTriggerZones(triggerZones, zone.id);
        updateCombinedScanFrame();
    }
}

void LidarTab::applyMaskTransformFields()
{
    if (maskPanelUpdating || !maskCurrent())
        return;
    LidarCurveObject &mask = masks[selectedCurveIndex];
    const double x = maskTransform.positionX->value(), y = maskTransform.positionY->value();
    const double r = maskTransform.rotation->value();
    const double sx = maskTransform.scaleX->value(), sy = maskTransform.scaleY->value();
    const double x0 = mask.positionX, y0 = mask.positionY;
    const double sx0 = std::max(mask.scaleX, 0.001), sy0 = std::max(mask.scaleY, 0.001);
    const double d = (r - mask.rotationDeg) * kRadians;
    const double c = std::cos(d), s = std::sin(d);
    // The scale ratio acts along the world axes, before the change of rotation.
    forEachCurvePoint(mask, [&](const QPointF &p) {
        const double u = (p.x() - x0) * sx / sx0;
        const double v = (p.y() - y0) * sy / sy0;
        return QPointF(x + u * c - v * s, y + u * s + v * c);
    });
    mask.positionX = x;
    mask.positionY = y;
    mask.rotationDeg = r;
    mask.scaleX = sx;
    mask.scaleY = sy;
    if (scanView)
        scanView->setCurveObjects(masks, mask.id);
    updateCombinedScanFrame();
}

void LidarTab::transformSelection(int mode, int axis, const QPointF &delta, double metresPerPixel)
{
    const QPointF step(delta.x() * metresPerPixel, -delta.y() * metresPerPixel);
    const double t = delta.x();
    // Plain names, not a structured binding: the lambdas below use them, which clang 14 (the
    // fuzzing build's compiler) does not allow of bindings.
    const std::pair<double, double> factors = scaleFactorsFromDrag(axis, delta);
    const double fx = factors.first;
    const double fy = factors.second;

    if (selectedObjectIds.size() > 1) {
        const QPointF pivot = scanView ? scanView->transformTargetPivot : QPointF();
        const auto move = [&](const QPointF &p) {
            if (mode == 0)
                return p + step;
            if (mode == 1)
                return rotatedAbout(p, pivot, t);
            if (mode == 2)
                return QPointF(pivot.x() + (p.x() - pivot.x()) * fx, pivot.y() + (p.y() - pivot.y()) * fy);
            return p;
        };
        for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
            if (!selectedObjectIds.contains(sensor->id))
                continue;
            QJsonObject &s = sensor->settings;
            const QPointF p = move(QPointF(jsonNumber(s, "translate_x_m", 0.0), jsonNumber(s, "translate_y_m", 0.0)));
            s.insert(QStringLiteral("translate_x_m"), p.x());
            s.insert(QStringLiteral("translate_y_m"), p.y());
            if (mode == 1)
                s.insert(QStringLiteral("rotation_deg"), jsonNumber(s, "rotation_deg", 0.0) + t);
            if (mode == 2) {
                s.insert(QStringLiteral("scale_x"), std::clamp(jsonNumber(s, "scale_x", 1.0) * fx, 0.001, 100.0));
                s.insert(QStringLiteral("scale_y"), std::clamp(jsonNumber(s, "scale_y", 1.0) * fy, 0.001, 100.0));
            }
        }
        for (LidarCurveObject &mask : masks) {
            if (!selectedObjectIds.contains(mask.id))
                continue;
            forEachCurvePoint(mask, move);
            const QPointF centre = lidarCurveCenter(mask);
            mask.positionX = centre.x();
            mask.positionY = centre.y();
            if (mode == 1)
                mask.rotationDeg += t;
            if (mode == 2) {
                mask.scaleX *= fx;
                mask.scaleY *= fy;
            }
        }
        for (LidarGuideImageObject &image : guideImages) {
            if (!selectedObjectIds.contains(image.id))
                continue;
            const QPointF centre = move(QPointF(image.centerX, image.centerY));
            image.centerX = centre.x();
            image.centerY = centre.y();
            if (mode == 1)
                image.rotationDeg += t;
            if (mode == 2)
                image.size = QSizeF(image.size.width() * fx, image.size.height() * fy);
        }
        if (tuioObjectExists && selectedObjectIds.contains(tuioObjectId) && scanView) {
            QList<QPointF> quad = scanView->tuioRegion;
            for (QPointF &corner : quad)
                corner = move(corner);
            if (quad.size() == 4) {
                scanView->setTuioRegion(quad);
                scanView->markLayersDirty();
            }
        }
        if (sensorCurrent())
            loadSelectedSensorSettings();
        if (maskCurrent())
            updateMaskPanel();
        if (scanView) {
            scanView->setCurveObjects(masks, maskCurrent() ? masks[selectedCurveIndex].id : -1);
            scanView->setGuideImageObjects(guideImages, selectedGuideImageId());
        }
        updateCombinedScanFrame();
        return;
    }

    if (tuioObjectExists && selectedObjectIds.contains(tuioObjectId) && scanView) {
        QList<QPointF> quad = scanView->tuioRegion;
        if (quad.size() != 4)
            return;
        QPointF centre;
        for (const QPointF &corner : quad)
            centre += corner;
        centre /= 4.0;
        // Stretched along the region's own first edge.
        const double edgeDeg = std::atan2(quad[1].y() - quad[0].y(), quad[1].x() - quad[0].x()) / kRadians;
        for (QPointF &corner : quad) {
            if (mode == 0)
                corner += step;
            else if (mode == 1)
                corner = rotatedAbout(corner, centre, t);
            else if (mode == 2)
                corner = scaledAlong(corner, centre, edgeDeg, fx, fy);
        }
        scanView->setTuioRegion(quad);
        scanView->markLayersDirty();
        updateTuioRegionPanel();
        updateObjectPanels();
        updateCombinedScanFrame();
        return;
    }

    if (guideImageCurrent()) {
        if (mode == 0) {
            guideImagePositionXSpin->setValue(guideImagePositionXSpin->value() + step.x());
            guideImagePositionYSpin->setValue(guideImagePositionYSpin->value() + step.y());
        } else if (mode == 1) {
            guideImageRotationSpin->setValue(guideImageRotationSpin->value() + t);
        } else if (mode == 2) {
            guideImageWidthSpin->setValue(std::clamp(guideImageWidthSpin->value() * fx, 0.01, 1000.0));
            guideImageHeightSpin->setValue(std::clamp(guideImageHeightSpin->value() * fy, 0.01, 1000.0));
        }
    } else if (maskCurrent()) {
        LidarCurveObject &mask = masks[selectedCurveIndex];
        const QPointF pivot = scanView ? scanView->transformTargetPivot : lidarCurveCenter(mask);
        const double r = mask.rotationDeg;
        const QString shape = mask.shape.toLower();
        if (shape == QLatin1String("rectangle") || shape == QLatin1String("circle")) {
            transformCurvePoints(mask.points, pivot, mode == 0 ? step : QPointF(), mode == 1 ? t : 0.0,
                                 mode == 2 ? fx : 1.0, mode == 2 ? fy : 1.0, r);
        } else {
            forEachCurvePoint(mask, [&](const QPointF &p) {
                if (mode == 0)
                    return p + step;
                if (mode == 1)
                    return rotatedAbout(p, pivot, t);
                if (mode == 2)
                    return scaledAlong(p, pivot, r, fx, fy);
                return p;
            });
        }
        const QPointF position = mode == 0 ? pivot + step : pivot;
        mask.positionX = position.x();
        mask.positionY = position.y();
        if (mode == 1)
            mask.rotationDeg += t;
        if (mode == 2) {
            mask.scaleX = std::clamp(mask.scaleX * fx, 0.001, 100.0);
            mask.scaleY = std::clamp(mask.scaleY * fy, 0.001, 100.0);
        }
        if (scanView)
            scanView->setCurveObjects(masks, mask.id);
        updateMaskPanel();
        updateCombinedScanFrame();
    } else if (zoneCurrent() && selectedObjectIds.contains(triggerZones[selectedZoneIndex].id)) {
        LidarTriggerZone &zone = triggerZones[selectedZoneIndex];
        if (mode == 0) {
            zone.x += step.x();
            zone.y += step.y();
        } else if (mode == 2) {
            zone.radius = std::clamp(zone.radius * fx, 0.01, 1000.0);
        }
        {
            const QSignalBlocker blocker(zoneRadiusSpin);
            zoneRadiusSpin->setValue(zone.radius);
        }
        if (scanView)
            scanView->setTriggerZones(triggerZones, zone.id);
        updateObjectPanels();
        updateCombinedScanFrame();
        return;
    } else if (sensorCurrent()) {
        if (mode == 0) {
            sensorTransform.positionX->setValue(sensorTransform.positionX->value() + step.x());
            sensorTransform.positionY->setValue(sensorTransform.positionY->value() + step.y());
        } else if (mode == 1) {
            sensorTransform.rotation->setValue(std::fmod(sensorTransform.rotation->value() + t, 360.0));
        } else if (mode == 2) {
            sensorTransform.scaleX->setValue(std::clamp(sensorTransform.scaleX->value() * fx, 0.001, 100.0));
            sensorTransform.scaleY->setValue(std::clamp(sensorTransform.scaleY->value() * fy, 0.001, 100.0));
        }
    }
    updateObjectPanels();
}
