// A lidar tab's whole state as one JSON object: written for the project file and the
// undo snapshots, and read back tolerantly into a tab.
#include "lidar/LidarTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "lidar/LidarJson.h"
#include "lidar/LidarScanWidget.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace {

// Pictures are read only from regular files and embedded data of bounded size; the image
// reader keeps its own allocation limit for what they decode to.
constexpr qint64 kMaxGuideImageFileBytes = 256LL * 1024 * 1024;
constexpr qsizetype kMaxEmbeddedPngChars = 96LL * 1024 * 1024;

QJsonArray pointsJson(const QList<QPointF> &points)
{
    QJsonArray array;
    for (const QPointF &p : points)
        array.append(lidarPointJson(p));
    return array;
}

QJsonObject maskJson(const LidarCurveObject &mask)
{
    QJsonArray points;
    for (const CurveMaskPoint &p : mask.points) {
        points.append(QJsonObject{{QStringLiteral("x"), p.anchor.x()},
                                  {QStringLiteral("y"), p.anchor.y()},
                                  {QStringLiteral("in_x"), p.inHandle.x()},
                                  {QStringLiteral("in_y"), p.inHandle.y()},
                                  {QStringLiteral("out_x"), p.outHandle.x()},
                                  {QStringLiteral("out_y"), p.outHandle.y()},
                                  {QStringLiteral("handles_broken"), p.handles_broken},
                                  {QStringLiteral("handles_linear"), p.handles_linear}});
    }
    return QJsonObject{{QStringLiteral("id"), mask.id},
                       {QStringLiteral("name"), mask.name},
                       {QStringLiteral("visible"), mask.visible},
                       {QStringLiteral("closed"), mask.closed},
                       {QStringLiteral("shape"), mask.shape},
                       {QStringLiteral("color"), mask.color.name(QColor::HexArgb)},
                       {QStringLiteral("inverse"), mask.inverse},
                       {QStringLiteral("position_x_m"), mask.positionX},
                       {QStringLiteral("position_y_m"), mask.positionY},
                       {QStringLiteral("rotation_deg"), mask.rotationDeg},
                       {QStringLiteral("scale_x"), mask.scaleX},
                       {QStringLiteral("scale_y"), mask.scaleY},
                       {QStringLiteral("points"), points}};
}

QJsonObject zoneJson(const LidarTriggerZone &zone)
{
    return QJsonObject{{QStringLiteral("id"), zone.id},
                       {QStringLiteral("name"), zone.name},
                       {QStringLiteral("visible"), zone.visible},
                       {QStringLiteral("enabled"), zone.enabled},
                       {QStringLiteral("x"), zone.x},
                       {QStringLiteral("y"), zone.y},
                       {QStringLiteral("radius"), zone.radius},
                       {QStringLiteral("host"), zone.host},
                       {QStringLiteral("port"), zone.port},
                       {QStringLiteral("protocol"), zone.protocol}};
}

QJsonObject guideImageJson(const LidarGuideImageObject &image)
{
    QJsonObject o{{QStringLiteral("id"), image.id},
                  {QStringLiteral("source_id"), image.sourceId},
                  {QStringLiteral("name"), image.name},
                  {QStringLiteral("visible"), image.visible},
                  {QStringLiteral("center_x_m"), image.centerX},
                  {QStringLiteral("center_y_m"), image.centerY},
                  {QStringLiteral("width_m"), image.size.width()},
                  {QStringLiteral("height_m"), image.size.height()},
                  {QStringLiteral("base_width_m"), image.baseSize.width()},
                  {QStringLiteral("base_height_m"), image.baseSize.height()},
                  {QStringLiteral("rotation_deg"), image.rotationDeg},
                  {QStringLiteral("opacity"), image.opacity},
                  {QStringLiteral("source_file_path"), image.sourceFilePath}};
    if (image.sourceFilePath.isEmpty() && !image.image.isNull()) {
        const QString png = lidarImagePngBase64(image.image);
        if (!png.isEmpty())
            o.insert(QStringLiteral("png_base64"), png);
    }
    return o;
}

CurveMaskPoint maskPointFromJson(const QJsonObject &o)
{
    CurveMaskPoint p;
    const double x = lidarJsonDouble(o, "x", 0.0), y = lidarJsonDouble(o, "y", 0.0);
    p.anchor = QPointF(x, y);
    p.inHandle = QPointF(lidarJsonDouble(o, "in_x", x - 0.3), lidarJsonDouble(o, "in_y", y));
    p.outHandle = QPointF(lidarJsonDouble(o, "out_x", x + 0.3), lidarJsonDouble(o, "out_y", y));
    p.handles_broken = lidarJsonBool(o, "handles_broken", false);
    p.handles_linear = lidarJsonBool(o, "handles_linear", false);
    return p;
}

// The id a read object gets: the stored whole number, else the counter's next value.
int readObjectId(const QJsonObject &o, int *counter, bool raiseCounter)
{
    const int fallback = (*counter)++;
    const int id = lidarJsonInt(o, "id", fallback);
    if (raiseCounter && id >= 0)
        *counter = std::max(*counter, id + 1);
    return id;
}

} // namespace

QString lidarImagePngBase64(const QImage &image)
{
    if (image.isNull())
        return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QString();
    return QString::fromLatin1(bytes.toBase64());
}

QImage lidarImageFromPngBase64(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxEmbeddedPngChars)
        return QImage();
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    return reader.read();
}

QImage lidarImageFromFile(const QString &path)
{
    const QFileInfo info(path);
    // A FIFO or device would block the load or stream without end.
    if (path.isEmpty() || !info.isFile() || info.size() > kMaxGuideImageFileBytes)
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&file);
    return reader.read();
}

int lidarZonePort(const QJsonObject &zone)
{
    // Sent as 16 bits: a value out of range would reach another port.
    const int port = lidarJsonInt(zone, "port", 9000);
    return port >= 1 && port <= 65535 ? port : 9000;
}

QJsonObject LidarTab::settingsJson()
{
    saveSelectedSensorSettings();
    QJsonObject o;
    o.insert(QStringLiteral("center_detection_enabled"), showCentersCheck->isChecked());
    o.insert(QStringLiteral("processing_rate_hz"), processingRateSpin->value());
    o.insert(QStringLiteral("cluster_distance_m"), clusterDistanceSpin->value());
    o.insert(QStringLiteral("cluster_minimum_points"), minimumPointsSpin->value());
    o.insert(QStringLiteral("cluster_match_distance_m"), predictionDistanceSpin->value());
    o.insert(QStringLiteral("cluster_hold_frames"), maximumMissingSpin->value());
    o.insert(QStringLiteral("cluster_confirmation_scans"), confirmationSpin->value());
    o.insert(QStringLiteral("kalman_process_noise"), processNoiseSpin->value());
    o.insert(QStringLiteral("kalman_measurement_noise"), measurementNoiseSpin->value());
    o.insert(QStringLiteral("maximum_track_speed_mps"), maximumSpeedSpin->value());
    o.insert(QStringLiteral("adaptive_match_distance_factor"), adaptiveFactorSpin->value());
    o.insert(QStringLiteral("cluster_size_tolerance"), sizeToleranceSpin->value() / 100.0);
    o.insert(QStringLiteral("one_euro_filter_enabled"), oneEuroCheck->isChecked());
    o.insert(QStringLiteral("one_euro_minimum_cutoff_hz"), minimumCutoffSpin->value());
    o.insert(QStringLiteral("one_euro_beta"), betaSpin->value());
    o.insert(QStringLiteral("one_euro_derivative_cutoff_hz"), derivativeCutoffSpin->value());

    o.insert(QStringLiteral("tuio_enabled"), tuioSendCheck->isChecked());
    o.insert(QStringLiteral("tuio_host"), tuioHostEdit->text().trimmed());
    o.insert(QStringLiteral("tuio_port"), tuioPortSpin->value());
    o.insert(QStringLiteral("tuio_flip_x"), tuioFlipXCheck->isChecked());
    o.insert(QStringLiteral("tuio_flip_y"), tuioFlipYCheck->isChecked());
    o.insert(QStringLiteral("tuio_pin_warp_enabled"), pinWarpEnableCheck->isChecked());
    o.insert(QStringLiteral("tuio_pin_warp_visible"), pinWarpShowCheck->isChecked());
    o.insert(QStringLiteral("tuio_pin_warp_columns"), pinColumnsSpin->value());
    o.insert(QStringLiteral("tuio_pin_warp_rows"), pinRowsSpin->value());
    if (scanView)
        o.insert(QStringLiteral("tuio_pin_warp_points"), pointsJson(scanView->tuioPinWarpPoints()));

    o.insert(QStringLiteral("tuio_object_exists"), tuioObjectExists);
    o.insert(QStringLiteral("tuio_object_id"), tuioObjectId);
    o.insert(QStringLiteral("tuio_object_visible"), tuioObjectVisible);
    o.insert(QStringLiteral("tuio_reference_guide_id"), tuioReferenceGuideId);
    o.insert(QStringLiteral("tuio_base_width_m"), tuioBaseSize.width());
    o.insert(QStringLiteral("tuio_base_height_m"), tuioBaseSize.height());
    if (scanView)
        o.insert(QStringLiteral("tuio_region"), pointsJson(scanView->tuioRegion));

    QJsonArray sensorArray;
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        QJsonObject s = sensor->settings;
        s.insert(QStringLiteral("object_id"), sensor->id);
        s.insert(QStringLiteral("visible"), sensor->visible);
        sensorArray.append(s);
    }
    o.insert(QStringLiteral("sensors"), sensorArray);
    o.insert(QStringLiteral("selected_sensor"), sensorCurrent() ? selectedSensorIndex : -1);

    QJsonArray curveArray;
    for (const LidarCurveObject &mask : std::as_const(masks))
        curveArray.append(maskJson(mask));
    o.insert(QStringLiteral("curves"), curveArray);
    QJsonArray zoneArray;
    for (const LidarTriggerZone &zone : std::as_const(triggerZones))
        zoneArray.append(zoneJson(zone));
    o.insert(QStringLiteral("trigger_zones"), zoneArray);
    QJsonArray imageArray;
    for (const LidarGuideImageObject &image : std::as_const(guideImages))
        imageArray.append(guideImageJson(image));
    o.insert(QStringLiteral("guide_images"), imageArray);

    o.insert(QStringLiteral("selected_curve"), maskCurrent() ? selectedCurveIndex : -1);
    o.insert(QStringLiteral("transform_mode"), transformMode);
    o.insert(QStringLiteral("viewport_center_x_m"), scanView ? scanView->viewCenter.x() : 0.0);
    o.insert(QStringLiteral("viewport_center_y_m"), scanView ? scanView->viewCenter.y() : 0.0);
    o.insert(QStringLiteral("viewport_zoom"), scanView ? scanView->zoom : 1.0);
    o.insert(QStringLiteral("transform_handles_local"), !transformAxisSpaceEnabled());
    return o;
}

void LidarTab::applySettingsJson(const QJsonObject &o)
{
    // Each control's own handler runs as for an edit by the user.
    showCentersCheck->setChecked(lidarJsonBool(o, "center_detection_enabled", true));
    processingRateSpin->setValue(lidarJsonInt(o, "processing_rate_hz", 30));
    clusterDistanceSpin->setValue(lidarJsonDouble(o, "cluster_distance_m", 0.5));
    minimumPointsSpin->setValue(lidarJsonInt(o, "cluster_minimum_points", 3));
    predictionDistanceSpin->setValue(lidarJsonDouble(o, "cluster_match_distance_m", 0.5));
    maximumMissingSpin->setValue(lidarJsonInt(o, "cluster_hold_frames", 5));
    confirmationSpin->setValue(lidarJsonInt(o, "cluster_confirmation_scans", 2));
    processNoiseSpin->setValue(lidarJsonDouble(o, "kalman_process_noise", 0.02));
    measurementNoiseSpin->setValue(lidarJsonDouble(o, "kalman_measurement_noise", 0.08));
    maximumSpeedSpin->setValue(lidarJsonDouble(o, "maximum_track_speed_mps", 10.0));
    adaptiveFactorSpin->setValue(lidarJsonDouble(o, "adaptive_match_distance_factor", 1.5));
    sizeToleranceSpin->setValue(lidarJsonDouble(o, "cluster_size_tolerance", 0.5) * 100.0);
    oneEuroCheck->setChecked(lidarJsonBool(o, "one_euro_filter_enabled", true));
    minimumCutoffSpin->setValue(lidarJsonDouble(o, "one_euro_minimum_cutoff_hz", 1.0));
    betaSpin->setValue(lidarJsonDouble(o, "one_euro_beta", 0.05));
    derivativeCutoffSpin->setValue(lidarJsonDouble(o, "one_euro_derivative_cutoff_hz", 1.0));

    const bool tuioEnabled = lidarJsonBool(o, "tuio_enabled", false);
    tuioSendCheck->setChecked(tuioEnabled);
    tuioHostEdit->setText(lidarJsonString(o, "tuio_host", QStringLiteral("127.0.0.1")));
    tuioPortSpin->setValue(lidarJsonInt(o, "tuio_port", 3333));
    tuioFlipXCheck->setChecked(lidarJsonBool(o, "tuio_flip_x", false));
    tuioFlipYCheck->setChecked(lidarJsonBool(o, "tuio_flip_y", false));
    pinWarpEnableCheck->setChecked(lidarJsonBool(o, "tuio_pin_warp_enabled", false));
    pinWarpShowCheck->setChecked(lidarJsonBool(o, "tuio_pin_warp_visible", true));
    pinWarpShowCheck->setEnabled(pinWarpEnableCheck->isChecked());

    const int columns = std::clamp(lidarJsonInt(o, "tuio_pin_warp_columns", 3), 2, 10);
    const int rows = std::clamp(lidarJsonInt(o, "tuio_pin_warp_rows", 3), 2, 10);
    {
        const QSignalBlocker b1(pinColumnsSpin), b2(pinRowsSpin);
        pinColumnsSpin->setValue(columns);
        pinRowsSpin->setValue(rows);
    }
    QList<QPointF> pins;
    for (const QJsonValue &v : o.value(QLatin1String("tuio_pin_warp_points")).toArray())
        pins.append(lidarJsonPoint(v));
    if (pins.size() != qsizetype(columns) * rows)
        pins = regularPinGrid(columns, rows);
    if (scanView) {
        scanView->setTuioPinWarp(pinWarpEnableCheck->isChecked(), columns, rows, pins);
        scanView->setTuioPinWarpVisible(pinWarpShowCheck->isChecked());
    }

    tuioObjectExists = lidarJsonBool(o, "tuio_object_exists", tuioEnabled);
    int tuioFallbackId = -1;
    if (tuioObjectExists)
        tuioFallbackId = objectIdCounter++;
    tuioObjectId = lidarJsonInt(o, "tuio_object_id", tuioFallbackId);
    if (tuioObjectId >= 0)
        objectIdCounter = std::max(objectIdCounter, tuioObjectId + 1);
    tuioObjectVisible = lidarJsonBool(o, "tuio_object_visible", true);
    tuioBaseSize = QSizeF(lidarJsonDouble(o, "tuio_base_width_m", 10.0), lidarJsonDouble(o, "tuio_base_height_m", 10.0));
    tuioObjectSelected = false;

    const QJsonArray region = o.value(QLatin1String("tuio_region")).toArray();
    const bool regionRead = region.size() == 4;
    if (regionRead && scanView) {
        QList<QPointF> corners;
        for (const QJsonValue &v : region)
            corners.append(lidarJsonPoint(v));
        scanView->setTuioRegion(corners);
    }
    if (scanView) {
        scanView->setTuioOutput(tuioSendCheck->isChecked(), tuioHostEdit->text(), tuioPortSpin->value(),
                                tuioFlipXCheck->isChecked(), tuioFlipYCheck->isChecked());
        scanView->setTuioObject(tuioObjectExists, tuioObjectVisible, false, tuioObjectId);
    }
    applyDetectionPanel();

    masks.clear();
    triggerZones.clear();
    guideImages.clear();
    selectedCurveIndex = selectedGuideImageIndex = selectedZoneIndex = -1;

    for (const QJsonValue &value : o.value(QLatin1String("guide_images")).toArray()) {
        const QJsonObject g = value.toObject();
        LidarGuideImageObject image;
        image.id = readObjectId(g, &objectIdCounter, true);
        image.sourceId = lidarJsonInt(g, "source_id", -1);
        image.name = lidarJsonString(g, "name", tr("Guide Image %1").arg(guideImages.size() + 1));
        image.visible = lidarJsonBool(g, "visible", true);
        image.centerX = lidarJsonDouble(g, "center_x_m", 0.0);
        image.centerY = lidarJsonDouble(g, "center_y_m", 0.0);
        image.size = QSizeF(lidarJsonDouble(g, "width_m", 2.0), lidarJsonDouble(g, "height_m", 1.25));
        image.baseSize = QSizeF(lidarJsonDouble(g, "base_width_m", image.size.width()),
                                lidarJsonDouble(g, "base_height_m", image.size.height()));
        image.rotationDeg = lidarJsonDouble(g, "rotation_deg", 0.0);
        image.opacity = lidarJsonDouble(g, "opacity", 0.35);
        image.sourceFilePath = lidarJsonString(g, "source_file_path", QString()).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
        if (image.sourceId >= 0) {
            for (const LidarGuideImageSource &guide : std::as_const(referenceGuides)) {
                if (guide.sourceId == image.sourceId) {
                    image.renderSource = guide.renderSource;
                    break;
                }
            }
        }
        const bool sourceValid = image.renderSource && image.renderSource->isValid();
        if (!sourceValid) {
            image.image = lidarImageFromFile(image.sourceFilePath);
            if (image.image.isNull())
                image.image = lidarImageFromPngBase64(lidarJsonString(g, "png_base64", QString()));
        }
        if (sourceValid || !image.image.isNull() || image.sourceId >= 0)
            guideImages.append(image);
    }

    tuioReferenceGuideId = lidarJsonInt(o, "tuio_reference_guide_id", -1);
    refreshTuioReferenceCombo();
    applyTuioReference(!regionRead);

    static const QRegularExpression legacyName(QStringLiteral("^(?:Curve|Curve Mask) (\\d+)$"));
    for (const QJsonValue &value : o.value(QLatin1String("curves")).toArray()) {
        const QJsonObject c = value.toObject();
        LidarCurveObject mask;
        mask.id = readObjectId(c, &objectIdCounter, true);
        mask.name = lidarJsonString(c, "name", tr("Curve Mask %1").arg(masks.size() + 1));
        const QRegularExpressionMatch match = legacyName.match(mask.name);
        if (match.hasMatch())
            mask.name = tr("Curve Mask %1").arg(match.captured(1));
        mask.shape = lidarJsonString(c, "shape", QStringLiteral("curve"));
        mask.visible = lidarJsonBool(c, "visible", true);
        mask.closed = lidarJsonBool(c, "closed", false);
        mask.inverse = lidarJsonBool(c, "inverse", false);
        const QColor colour(lidarJsonString(c, "color", QStringLiteral("#ffffd723")));
        mask.color = colour.isValid() ? colour : QColor(255, 215, 35, 255);
        for (const QJsonValue &p : c.value(QLatin1String("points")).toArray())
            mask.points.append(maskPointFromJson(p.toObject()));
        const QPointF centre = lidarCurveCenter(mask);
        mask.positionX = centre.x();
        mask.positionY = centre.y();
        mask.rotationDeg = lidarJsonDouble(c, "rotation_deg", 0.0);
        mask.scaleX = std::max(lidarJsonDouble(c, "scale_x", 1.0), 0.001);
        mask.scaleY = std::max(lidarJsonDouble(c, "scale_y", 1.0), 0.001);
        masks.append(mask);
    }

    for (const QJsonValue &value : o.value(QLatin1String("trigger_zones")).toArray()) {
        const QJsonObject z = value.toObject();
        LidarTriggerZone zone;
        zone.id = readObjectId(z, &objectIdCounter, false);
        zone.name = lidarJsonString(z, "name", tr("Trigger Zone %1").arg(triggerZones.size() + 1));
        zone.visible = lidarJsonBool(z, "visible", true);
        zone.enabled = lidarJsonBool(z, "enabled", true);
        zone.x = lidarJsonDouble(z, "x", 0.0);
        zone.y = lidarJsonDouble(z, "y", 0.0);
        zone.radius = std::max(lidarJsonDouble(z, "radius", 0.2), 0.01);
        zone.host = lidarJsonString(z, "host", QStringLiteral("127.0.0.1"));
        zone.port = lidarZonePort(z);
        zone.protocol = lidarJsonString(z, "protocol", QStringLiteral("udp")).toLower() == QLatin1String("tcp")
                            ? QStringLiteral("tcp")
                            : QStringLiteral("udp");
        triggerZones.append(zone);
    }

    if (!o.contains(QLatin1String("sensors"))) {
        addRplidarSensor(o);
    } else {
        for (const QJsonValue &value : o.value(QLatin1String("sensors")).toArray()) {
            if (!value.isObject())
                continue;
            const QJsonObject s = value.toObject();
            const QString type = s.value(QLatin1String("sensor_type")).toString();
            if (type == QLatin1String("visioscan"))
                addVisioscanSensor(s);
            else if (type == QLatin1String("hokuyo"))
                addHokuyoSensor(s);
            else
                addRplidarSensor(s);
        }
    }

    // Negative and repeated ids get the lowest free ones, in a fixed order of kinds.
    QSet<int> used;
    int candidate = 1;
    const auto claim = [&](int &id) {
        if (id >= 0 && !used.contains(id)) {
            used.insert(id);
            candidate = std::max(candidate, id + 1);
            return;
        }
        int fresh = candidate;
        while (used.contains(fresh))
            ++fresh;
        id = fresh;
        used.insert(id);
        candidate = id + 1;
    };
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors)
        claim(sensor->id);
    for (LidarCurveObject &mask : masks)
        claim(mask.id);
    for (LidarGuideImageObject &image : guideImages)
        claim(image.id);
    for (LidarTriggerZone &zone : triggerZones)
        claim(zone.id);
    if (tuioObjectExists)
        claim(tuioObjectId);
    sensorIdCounter = std::max(sensorIdCounter, candidate);
    objectIdCounter = std::max(objectIdCounter, candidate);

    selectedObjectIds.clear();
    tuioObjectSelected = false;
    if (scanView) {
        scanView->setCurveObjects(masks, -1);
        scanView->setGuideImageObjects(guideImages, -1);
        scanView->setTriggerZones(triggerZones, -1);
        scanView->setTuioObject(tuioObjectExists, tuioObjectVisible, false, tuioObjectId);
        scanView->requestRender();
    }

    const int selectedCurve = lidarJsonInt(o, "selected_curve", -1);
    if (selectedCurve >= 0 && selectedCurve < masks.size())
        selectCurveObject(selectedCurve);
    else if (!sensors.empty())
        selectSensor(std::clamp(lidarJsonInt(o, "selected_sensor", 0), 0, int(sensors.size()) - 1));
    refreshObjectList();
    setTransformMode(lidarJsonInt(o, "transform_mode", 0));

    if (scanView) {
        scanView->viewCenter = QPointF(lidarJsonDouble(o, "viewport_center_x_m", 0.0),
                                       lidarJsonDouble(o, "viewport_center_y_m", 0.0));
        scanView->zoom = std::clamp(lidarJsonDouble(o, "viewport_zoom", 1.0), 0.1, 100.0);
        scanView->markLayersDirty();
    }
    const bool local = lidarJsonBool(o, "transform_handles_local", true);
    if (local == transformAxisSpaceEnabled()) {
        toggleTransformAxisSpace(nullptr);
        if (scanView)
            scanView->markLayersDirty();
    }
    updateHostWarnings();
    if (!restoringSnapshot)
        clearUndoHistory();
}
