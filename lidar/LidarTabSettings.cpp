#include "lidar/LidarTabSettings.h"

#include "lidar/CombinedScanFrame.h"
#include "lidar/LidarJson.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString tabText(const char *text)
{
    return QCoreApplication::translate("LidarTab", text);
}

CurveMaskPoint storedMaskPoint(const QJsonObject &o)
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

// A read object's id: the stored one, else the count's next; an invalid one is -1, which
// the claims replace.
int storedObjectId(const QJsonObject &o, const char *key, int &count, bool raiseCount, bool drawFallback = true)
{
    const int fallback = drawFallback ? lidarTakeCountedId(count) : -1;
    int id = lidarJsonInt(o, key, fallback);
    if (!lidarIdValid(id))
        id = -1;
    if (raiseCount)
        lidarCountPast(count, id);
    return id;
}

LidarGuideImageObject storedGuideImage(const QJsonObject &g, int &count, int number)
{
    LidarGuideImageObject image;
    image.id = storedObjectId(g, "id", count, true);
    image.sourceId = lidarJsonInt(g, "source_id", -1);
    image.name = lidarJsonString(g, "name", tabText("Guide Image %1").arg(number));
    image.visible = lidarJsonBool(g, "visible", true);
    image.centerX = lidarJsonDouble(g, "center_x_m", 0.0);
    image.centerY = lidarJsonDouble(g, "center_y_m", 0.0);
    image.size = QSizeF(lidarJsonDouble(g, "width_m", 2.0), lidarJsonDouble(g, "height_m", 1.25));
    image.baseSize = QSizeF(lidarJsonDouble(g, "base_width_m", image.size.width()),
                            lidarJsonDouble(g, "base_height_m", image.size.height()));
    image.rotationDeg = lidarJsonDouble(g, "rotation_deg", 0.0);
    image.opacity = lidarJsonDouble(g, "opacity", 0.35);
    image.sourceFilePath =
        lidarJsonString(g, "source_file_path", QString()).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    return image;
}

LidarCurveObject storedMask(const QJsonObject &c, int &count, int number)
{
    static const QRegularExpression legacyName(QStringLiteral("^(?:Curve|Curve Mask) (\\d+)$"));
    LidarCurveObject mask;
    mask.id = storedObjectId(c, "id", count, true);
    mask.name = lidarJsonString(c, "name", tabText("Curve Mask %1").arg(number));
    const QRegularExpressionMatch match = legacyName.match(mask.name);
    if (match.hasMatch())
        mask.name = tabText("Curve Mask %1").arg(match.captured(1));
    mask.shape = lidarJsonString(c, "shape", QStringLiteral("curve"));
    mask.visible = lidarJsonBool(c, "visible", true);
    mask.closed = lidarJsonBool(c, "closed", false);
    mask.inverse = lidarJsonBool(c, "inverse", false);
    const QColor colour(lidarJsonString(c, "color", QStringLiteral("#ffffd723")));
    mask.color = colour.isValid() ? colour : QColor(255, 215, 35, 255);
    for (const QJsonValue &p : c.value(QLatin1String("points")).toArray())
        mask.points.append(storedMaskPoint(p.toObject()));
    const QPointF centre = lidarCurveCenter(mask);
    mask.positionX = centre.x();
    mask.positionY = centre.y();
    mask.rotationDeg = lidarJsonDouble(c, "rotation_deg", 0.0);
    mask.scaleX = std::max(lidarJsonDouble(c, "scale_x", 1.0), 0.001);
    mask.scaleY = std::max(lidarJsonDouble(c, "scale_y", 1.0), 0.001);
    return mask;
}

LidarTriggerZone storedZone(const QJsonObject &z, int &count, int number)
{
    LidarTriggerZone zone;
    zone.id = storedObjectId(z, "id", count, false);
    zone.name = lidarJsonString(z, "name", tabText("Trigger Zone %1").arg(number));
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
    return zone;
}

void readStoredSensor(const QJsonObject &s, const QString &type, LidarTabReadContext &context,
                      LidarTabSettings &settings)
{
    // The count moves on for every sensor, as when the user adds one.
    const int counted = lidarTakeCountedId(context.sensorIdCount);
    const int number = int(context.heldSensorIds.size() + settings.sensors.size()) + 1;
    LidarSensorRecord sensor = lidarSensorRecordFromJson(type, s, number);
    // A stored whole number is the id, to be claimed; anything else takes the count's.
    const QJsonValue objectId = s.value(QLatin1String("object_id"));
    const bool whole = objectId.isDouble() && objectId.toDouble() == double(objectId.toInt());
    sensor.id = whole ? (lidarIdValid(objectId.toInt()) ? objectId.toInt() : -1) : counted;
    lidarCountPast(context.sensorIdCount, sensor.id);
    settings.sensors.append(sensor);
}

} // namespace

QString lidarSensorNamePattern(const QString &type)
{
    if (type == QLatin1String("hokuyo"))
        return tabText("Hokuyo %1");
    return type == QLatin1String("visioscan") ? tabText("VISIOSCAN %1") : tabText("RPLIDAR %1");
}

int lidarStoredSensorId(const QJsonObject &settings)
{
    const QJsonValue objectId = settings.value(QLatin1String("object_id"));
    const bool whole = objectId.isDouble() && objectId.toDouble() == double(objectId.toInt());
    return whole && lidarIdValid(objectId.toInt()) ? objectId.toInt() : -1;
}

LidarSensorRecord lidarSensorRecordFromJson(const QString &type, const QJsonObject &given, int number)
{
    LidarSensorRecord sensor;
    sensor.type = type;
    const QJsonValue name = given.value(QLatin1String("name"));
    sensor.name = name.isString() ? name.toString() : lidarSensorNamePattern(type).arg(number);

    QJsonObject settings = given;
    const auto setDefault = [&settings](const char *key, const QJsonValue &value) {
        if (!settings.contains(QLatin1String(key)))
            settings.insert(QLatin1String(key), value);
    };
    settings.insert(QStringLiteral("sensor_type"), type);
    setDefault("auto_connect", true);
    if (type == QLatin1String("hokuyo") || type == QLatin1String("visioscan")) {
        const bool visioscan = type == QLatin1String("visioscan");
        setDefault("connection_type", QStringLiteral("tcp"));
        if (visioscan && settings.value(QLatin1String("connection_type")).toString() == QLatin1String("serial"))
            settings.insert(QStringLiteral("connection_type"), QStringLiteral("tcp"));
        setDefault("host", visioscan ? QStringLiteral("192.168.1.2") : QStringLiteral("192.168.0.10"));
        setDefault("network_port", visioscan ? 3050 : 10940);
        setDefault("minimum_quality", 0);
        if (visioscan) {
            setDefault("maximum_range_m", 25.0);
            setDefault("point_color", QStringLiteral("#ffff8060"));
        }
    }
    sensor.settings = settings;
    const QJsonValue disconnects = settings.value(QLatin1String("disconnect_count"));
    sensor.disconnectCount =
        disconnects.isDouble() && disconnects.toDouble() == double(disconnects.toInt()) ? disconnects.toInt() : 0;
    const QJsonValue visible = settings.value(QLatin1String("visible"));
    sensor.visible = visible.isBool() ? visible.toBool() : true;
    return sensor;
}

bool lidarResolveGuideImage(LidarGuideImageObject &image, const QString &pngBase64,
                            const QList<LidarGuideImageSource> &guides)
{
    if (image.sourceId >= 0) {
        for (const LidarGuideImageSource &guide : guides) {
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
            image.image = lidarImageFromPngBase64(pngBase64);
    }
    return sourceValid || !image.image.isNull() || image.sourceId >= 0;
}

LidarTabSettings lidarTabSettingsFromJson(const QJsonObject &o, LidarTabReadContext &context)
{
    LidarTabSettings s;
    s.centerDetectionEnabled = lidarJsonBool(o, "center_detection_enabled", true);
    s.processingRateHz = lidarJsonInt(o, "processing_rate_hz", 30);
    s.clusterDistanceM = lidarJsonDouble(o, "cluster_distance_m", 0.5);
    s.clusterMinimumPoints = lidarJsonInt(o, "cluster_minimum_points", 3);
    s.clusterMatchDistanceM = lidarJsonDouble(o, "cluster_match_distance_m", 0.5);
    s.clusterHoldFrames = lidarJsonInt(o, "cluster_hold_frames", 5);
    s.clusterConfirmationScans = lidarJsonInt(o, "cluster_confirmation_scans", 2);
    s.kalmanProcessNoise = lidarJsonDouble(o, "kalman_process_noise", 0.02);
    s.kalmanMeasurementNoise = lidarJsonDouble(o, "kalman_measurement_noise", 0.08);
    s.maximumTrackSpeedMps = lidarJsonDouble(o, "maximum_track_speed_mps", 10.0);
    s.adaptiveMatchDistanceFactor = lidarJsonDouble(o, "adaptive_match_distance_factor", 1.5);
    s.clusterSizeTolerance = lidarJsonDouble(o, "cluster_size_tolerance", 0.5);
    s.oneEuroEnabled = lidarJsonBool(o, "one_euro_filter_enabled", true);
    s.oneEuroMinimumCutoffHz = lidarJsonDouble(o, "one_euro_minimum_cutoff_hz", 1.0);
    s.oneEuroBeta = lidarJsonDouble(o, "one_euro_beta", 0.05);
    s.oneEuroDerivativeCutoffHz = lidarJsonDouble(o, "one_euro_derivative_cutoff_hz", 1.0);

    s.tuioEnabled = lidarJsonBool(o, "tuio_enabled", false);
    s.tuioHost = lidarJsonString(o, "tuio_host", QStringLiteral("127.0.0.1"));
    s.tuioPort = lidarJsonInt(o, "tuio_port", 3333);
    s.tuioFlipX = lidarJsonBool(o, "tuio_flip_x", false);
    s.tuioFlipY = lidarJsonBool(o, "tuio_flip_y", false);
    s.pinWarpEnabled = lidarJsonBool(o, "tuio_pin_warp_enabled", false);
    s.pinWarpVisible = lidarJsonBool(o, "tuio_pin_warp_visible", true);
    s.pinColumns = std::clamp(lidarJsonInt(o, "tuio_pin_warp_columns", 3), 2, 10);
    s.pinRows = std::clamp(lidarJsonInt(o, "tuio_pin_warp_rows", 3), 2, 10);
    for (const QJsonValue &v : o.value(QLatin1String("tuio_pin_warp_points")).toArray())
        s.pins.append(lidarJsonPoint(v));
    if (s.pins.size() != qsizetype(s.pinColumns) * s.pinRows)
        s.pins = regularPinGrid(s.pinColumns, s.pinRows);

    s.tuioObjectExists = lidarJsonBool(o, "tuio_object_exists", s.tuioEnabled);
    s.tuioObjectId = storedObjectId(o, "tuio_object_id", context.objectIdCount, true, s.tuioObjectExists);
    s.tuioObjectVisible = lidarJsonBool(o, "tuio_object_visible", true);
    s.tuioBaseSize = QSizeF(lidarJsonDouble(o, "tuio_base_width_m", 10.0), lidarJsonDouble(o, "tuio_base_height_m", 10.0));
    const QJsonArray region = o.value(QLatin1String("tuio_region")).toArray();
    s.regionRead = region.size() == 4;
    if (s.regionRead) {
        for (const QJsonValue &v : region)
            s.tuioRegion.append(lidarJsonPoint(v));
    }
    s.tuioReferenceGuideId = lidarJsonInt(o, "tuio_reference_guide_id", -1);

    for (const QJsonValue &value : o.value(QLatin1String("guide_images")).toArray()) {
        const QJsonObject g = value.toObject();
        LidarGuideImageObject image = storedGuideImage(g, context.objectIdCount, int(s.guideImages.size()) + 1);
        if (context.resolveImage && context.resolveImage(image, lidarJsonString(g, "png_base64", QString())))
            s.guideImages.append(image);
    }
    for (const QJsonValue &value : o.value(QLatin1String("curves")).toArray())
        s.masks.append(storedMask(value.toObject(), context.objectIdCount, int(s.masks.size()) + 1));
    for (const QJsonValue &value : o.value(QLatin1String("trigger_zones")).toArray())
        s.zones.append(storedZone(value.toObject(), context.objectIdCount, int(s.zones.size()) + 1));

    // Older files: the whole object is the settings of one RPLIDAR.
    if (!o.contains(QLatin1String("sensors"))) {
        readStoredSensor(o, QStringLiteral("rplidar"), context, s);
    } else {
        for (const QJsonValue &value : o.value(QLatin1String("sensors")).toArray()) {
            if (!value.isObject())
                continue;
            const QJsonObject sensor = value.toObject();
            const QString type = sensor.value(QLatin1String("sensor_type")).toString();
            const bool known = type == QLatin1String("visioscan") || type == QLatin1String("hokuyo");
            readStoredSensor(sensor, known ? type : QStringLiteral("rplidar"), context, s);
        }
    }

    // Negative, out-of-range and repeated ids get free ones, in a fixed order of kinds.
    LidarIdClaims claims;
    for (int &id : context.heldSensorIds)
        claims.claim(id, kFirstLidarSensorId);
    for (LidarSensorRecord &sensor : s.sensors)
        claims.claim(sensor.id, kFirstLidarSensorId);
    for (LidarCurveObject &mask : s.masks)
        claims.claim(mask.id, kFirstLidarObjectId);
    for (LidarGuideImageObject &image : s.guideImages)
        claims.claim(image.id, kFirstLidarObjectId);
    for (LidarTriggerZone &zone : s.zones)
        claims.claim(zone.id, kFirstLidarObjectId);
    if (s.tuioObjectExists)
        claims.claim(s.tuioObjectId, kFirstLidarObjectId);
    context.sensorIdCount = std::max(context.sensorIdCount, claims.next());
    context.objectIdCount = std::max(context.objectIdCount, claims.next());

    const int selectedCurve = lidarJsonInt(o, "selected_curve", -1);
    s.selectedCurve = selectedCurve >= 0 && selectedCurve < s.masks.size() ? selectedCurve : -1;
    const int sensorCount = int(context.heldSensorIds.size() + s.sensors.size());
    s.selectedSensor = sensorCount > 0 ? std::clamp(lidarJsonInt(o, "selected_sensor", 0), 0, sensorCount - 1) : -1;
    s.transformMode = std::clamp(lidarJsonInt(o, "transform_mode", 0), -1, 2);
    s.viewportCenter = QPointF(lidarJsonDouble(o, "viewport_center_x_m", 0.0), lidarJsonDouble(o, "viewport_center_y_m", 0.0));
    s.viewportZoom = std::clamp(lidarJsonDouble(o, "viewport_zoom", 1.0), 0.1, 100.0);
    s.transformHandlesLocal = lidarJsonBool(o, "transform_handles_local", true);
    return s;
}
