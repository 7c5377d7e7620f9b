// A lidar tab's whole state as one JSON object: written for the project file and the
// undo snapshots, and read back tolerantly into a tab.
#include "lidar/LidarTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "lidar/LidarJson.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTabSettings.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QLineEdit>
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
    LidarTabReadContext context;
    context.sensorIdCount = sensorIdCounter;
    context.objectIdCount = objectIdCounter;
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors)
        context.heldSensorIds.append(sensor->id);
    context.resolveImage = [this](LidarGuideImageObject &image, const QString &png) {
        return lidarResolveGuideImage(image, png, referenceGuides);
    };
    const LidarTabSettings s = lidarTabSettingsFromJson(o, context);
    sensorIdCounter = context.sensorIdCount;
    objectIdCounter = context.objectIdCount;
    for (std::size_t i = 0; i < sensors.size(); ++i)
        sensors[i]->id = context.heldSensorIds.at(qsizetype(i));

    // Each control's own handler runs as for an edit by the user.
    showCentersCheck->setChecked(s.centerDetectionEnabled);
    processingRateSpin->setValue(s.processingRateHz);
    clusterDistanceSpin->setValue(s.clusterDistanceM);
    minimumPointsSpin->setValue(s.clusterMinimumPoints);
    predictionDistanceSpin->setValue(s.clusterMatchDistanceM);
    maximumMissingSpin->setValue(s.clusterHoldFrames);
    confirmationSpin->setValue(s.clusterConfirmationScans);
    processNoiseSpin->setValue(s.kalmanProcessNoise);
    measurementNoiseSpin->setValue(s.kalmanMeasurementNoise);
    maximumSpeedSpin->setValue(s.maximumTrackSpeedMps);
    adaptiveFactorSpin->setValue(s.adaptiveMatchDistanceFactor);
    sizeToleranceSpin->setValue(s.clusterSizeTolerance * 100.0);
    oneEuroCheck->setChecked(s.oneEuroEnabled);
    minimumCutoffSpin->setValue(s.oneEuroMinimumCutoffHz);
    betaSpin->setValue(s.oneEuroBeta);
    derivativeCutoffSpin->setValue(s.oneEuroDerivativeCutoffHz);

    tuioSendCheck->setChecked(s.tuioEnabled);
    tuioHostEdit->setText(s.tuioHost);
    tuioPortSpin->setValue(s.tuioPort);
    tuioFlipXCheck->setChecked(s.tuioFlipX);
    tuioFlipYCheck->setChecked(s.tuioFlipY);
    pinWarpEnableCheck->setChecked(s.pinWarpEnabled);
    pinWarpShowCheck->setChecked(s.pinWarpVisible);
    pinWarpShowCheck->setEnabled(pinWarpEnableCheck->isChecked());
    {
        const QSignalBlocker b1(pinColumnsSpin), b2(pinRowsSpin);
        pinColumnsSpin->setValue(s.pinColumns);
        pinRowsSpin->setValue(s.pinRows);
    }
    if (scanView) {
        scanView->setTuioPinWarp(pinWarpEnableCheck->isChecked(), s.pinColumns, s.pinRows, s.pins);
        scanView->setTuioPinWarpVisible(pinWarpShowCheck->isChecked());
    }

    tuioObjectExists = s.tuioObjectExists;
    tuioObjectId = s.tuioObjectId;
    tuioObjectVisible = s.tuioObjectVisible;
    tuioBaseSize = s.tuioBaseSize;
    tuioObjectSelected = false;
    if (s.regionRead && scanView)
        scanView->setTuioRegion(s.tuioRegion);
    if (scanView) {
        scanView->setTuioOutput(tuioSendCheck->isChecked(), tuioHostEdit->text(), tuioPortSpin->value(),
                                tuioFlipXCheck->isChecked(), tuioFlipYCheck->isChecked());
        scanView->setTuioObject(tuioObjectExists, tuioObjectVisible, false, tuioObjectId);
    }
    applyDetectionPanel();

    masks.clear();
    triggerZones.clear();
    selectedCurveIndex = selectedGuideImageIndex = selectedZoneIndex = -1;
    guideImages = s.guideImages;
    tuioReferenceGuideId = s.tuioReferenceGuideId;
    refreshTuioReferenceCombo();
    applyTuioReference(!s.regionRead);
    masks = s.masks;
    triggerZones = s.zones;
    for (const LidarSensorRecord &sensor : s.sensors)
        addSensorRecord(sensor);

    selectedObjectIds.clear();
    tuioObjectSelected = false;
    if (scanView) {
        scanView->setCurveObjects(masks, -1);
        scanView->setGuideImageObjects(guideImages, -1);
        scanView->setTriggerZones(triggerZones, -1);
        scanView->setTuioObject(tuioObjectExists, tuioObjectVisible, false, tuioObjectId);
        scanView->requestRender();
    }

    if (s.selectedCurve >= 0)
        selectCurveObject(s.selectedCurve);
    else if (s.selectedSensor >= 0)
        selectSensor(s.selectedSensor);
    refreshObjectList();
    setTransformMode(s.transformMode);

    if (scanView) {
        scanView->viewCenter = s.viewportCenter;
        scanView->zoom = s.viewportZoom;
        scanView->markLayersDirty();
    }
    if (s.transformHandlesLocal == transformAxisSpaceEnabled()) {
        toggleTransformAxisSpace(nullptr);
        if (scanView)
            scanView->markLayersDirty();
    }
    updateHostWarnings();
    if (!restoringSnapshot)
        clearUndoHistory();
}
