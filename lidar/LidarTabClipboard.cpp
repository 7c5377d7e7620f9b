// The lidar tab's own clipboard: selected sensors, masks, guide images and the TUIO region
// copied as JSON entries and pasted as new objects 0.25 m right of and below them.
#include "lidar/LidarTab.h"

#include "lidar/LidarJson.h"
#include "lidar/LidarScanWidget.h"

#include <QDir>
#include <QJsonArray>

namespace {

const QPointF kPasteOffset(0.25, -0.25);

double number(const QJsonObject &o, const char *key, double fallback = 0.0)
{
    return lidarJsonDouble(o, key, fallback);
}

QPointF offsetPoint(const QJsonObject &o, const char *xKey, const char *yKey)
{
    return QPointF(number(o, xKey), number(o, yKey)) + kPasteOffset;
}

} // namespace

void LidarTab::copySelection()
{
    saveSelectedSensorSettings();
    clipboardEntries = QJsonArray();
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        if (!selectedObjectIds.contains(sensor->id))
            continue;
        QJsonObject entry = sensor->settings;
        entry.insert(QStringLiteral("name"), sensor->name);
        entry.insert(QStringLiteral("clipboard_type"), QStringLiteral("sensor"));
        clipboardEntries.append(entry);
    }
    for (const LidarCurveObject &mask : std::as_const(masks)) {
        if (!selectedObjectIds.contains(mask.id))
            continue;
        QJsonArray points;
        for (const CurveMaskPoint &p : mask.points) {
            points.append(QJsonObject{{QStringLiteral("x"), p.anchor.x()},
                                      {QStringLiteral("y"), p.anchor.y()},
                                      {QStringLiteral("ix"), p.inHandle.x()},
                                      {QStringLiteral("iy"), p.inHandle.y()},
                                      {QStringLiteral("ox"), p.outHandle.x()},
                                      {QStringLiteral("oy"), p.outHandle.y()},
                                      {QStringLiteral("broken"), p.handles_broken},
                                      {QStringLiteral("linear"), p.handles_linear}});
        }
        clipboardEntries.append(QJsonObject{{QStringLiteral("clipboard_type"), QStringLiteral("curve")},
                                            {QStringLiteral("name"), mask.name},
                                            {QStringLiteral("visible"), mask.visible},
                                            {QStringLiteral("closed"), mask.closed},
                                            {QStringLiteral("shape"), mask.shape},
                                            {QStringLiteral("color"), mask.color.name(QColor::HexArgb)},
                                            {QStringLiteral("points"), points}});
    }
    for (const LidarGuideImageObject &image : std::as_const(guideImages)) {
        if (!selectedObjectIds.contains(image.id))
            continue;
        clipboardEntries.append(QJsonObject{{QStringLiteral("clipboard_type"), QStringLiteral("guide")},
                                            {QStringLiteral("name"), image.name},
                                            {QStringLiteral("image"), lidarImagePngBase64(image.image)},
                                            {QStringLiteral("source_id"), image.sourceId},
                                            {QStringLiteral("source_file_path"), image.sourceFilePath},
                                            {QStringLiteral("x"), image.centerX},
                                            {QStringLiteral("y"), image.centerY},
                                            {QStringLiteral("w"), image.size.width()},
                                            {QStringLiteral("h"), image.size.height()},
                                            {QStringLiteral("bw"), image.baseSize.width()},
                                            {QStringLiteral("bh"), image.baseSize.height()},
                                            {QStringLiteral("rotation"), image.rotationDeg},
                                            {QStringLiteral("opacity"), image.opacity}});
    }
    if (tuioObjectExists && selectedObjectIds.contains(tuioObjectId) && scanView) {
        QJsonArray points;
        for (const QPointF &corner : std::as_const(scanView->tuioRegion))
            points.append(lidarPointJson(corner));
        clipboardEntries.append(
            QJsonObject{{QStringLiteral("clipboard_type"), QStringLiteral("tuio")}, {QStringLiteral("points"), points}});
    }
}

void LidarTab::pasteClipboard()
{
    if (clipboardEntries.isEmpty())
        return;
    QSet<int> pasted;
    for (const QJsonValue &value : std::as_const(clipboardEntries)) {
        const QJsonObject entry = value.toObject();
        const QString type = entry.value(QLatin1String("clipboard_type")).toString();
        if (type == QLatin1String("sensor")) {
            QJsonObject s = entry;
            s.remove(QStringLiteral("clipboard_type"));
            s.remove(QStringLiteral("object_id"));
            s.insert(QStringLiteral("name"), lidarJsonString(s, "name", QString()) + QStringLiteral(" Copy"));
            s.insert(QStringLiteral("translate_x_m"), number(s, "translate_x_m") + kPasteOffset.x());
            s.insert(QStringLiteral("translate_y_m"), number(s, "translate_y_m") + kPasteOffset.y());
            s.insert(QStringLiteral("auto_connect"), false);
            const std::size_t before = sensors.size();
            const QString sensorKind = s.value(QLatin1String("sensor_type")).toString();
            if (sensorKind == QLatin1String("visioscan"))
                addVisioscanSensor(s);
            else if (sensorKind == QLatin1String("hokuyo"))
                addHokuyoSensor(s);
            else
                addRplidarSensor(s);
            if (sensors.size() > before)
                pasted.insert(sensors.back()->id);
        } else if (type == QLatin1String("curve")) {
            LidarCurveObject mask;
            mask.id = newObjectId();
            mask.name = lidarJsonString(entry, "name", QString()) + QStringLiteral(" Copy");
            mask.visible = lidarJsonBool(entry, "visible", true);
            mask.closed = lidarJsonBool(entry, "closed", false);
            mask.shape = lidarJsonString(entry, "shape", QStringLiteral("curve"));
            mask.color = QColor(lidarJsonString(entry, "color", QString()));
            for (const QJsonValue &p : entry.value(QLatin1String("points")).toArray()) {
                const QJsonObject o = p.toObject();
                CurveMaskPoint point;
                point.anchor = offsetPoint(o, "x", "y");
                point.inHandle = offsetPoint(o, "ix", "iy");
                point.outHandle = offsetPoint(o, "ox", "oy");
                point.handles_broken = lidarJsonBool(o, "broken", true);
                point.handles_linear = lidarJsonBool(o, "linear", false);
                mask.points.append(point);
            }
            const QPointF centre = lidarCurveCenter(mask);
            mask.positionX = centre.x();
            mask.positionY = centre.y();
            masks.append(mask);
            pasted.insert(mask.id);
        } else if (type == QLatin1String("guide")) {
            LidarGuideImageObject image;
            image.id = newObjectId();
            image.name = lidarJsonString(entry, "name", QString()) + QStringLiteral(" Copy");
            image.sourceId = lidarJsonInt(entry, "source_id", -1);
            if (image.sourceId >= 0) {
                for (const LidarGuideImageSource &guide : std::as_const(referenceGuides)) {
                    if (guide.sourceId == image.sourceId) {
                        image.renderSource = guide.renderSource;
                        image.image = guide.image;
                        break;
                    }
                }
            }
            if (!(image.renderSource && image.renderSource->isValid()) && image.image.isNull())
                image.image = lidarImageFromPngBase64(lidarJsonString(entry, "image", QString()));
            image.sourceFilePath =
                lidarJsonString(entry, "source_file_path", QString()).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
            const QPointF centre = offsetPoint(entry, "x", "y");
            image.centerX = centre.x();
            image.centerY = centre.y();
            image.size = QSizeF(number(entry, "w"), number(entry, "h"));
            image.baseSize = QSizeF(number(entry, "bw"), number(entry, "bh"));
            image.rotationDeg = number(entry, "rotation");
            image.opacity = number(entry, "opacity", 0.35);
            guideImages.append(image);
            pasted.insert(image.id);
        } else if (type == QLatin1String("tuio")) {
            QList<QPointF> corners;
            for (const QJsonValue &p : entry.value(QLatin1String("points")).toArray())
                corners.append(offsetPoint(p.toObject(), "x", "y"));
            if (corners.size() != 4)
                continue;
            tuioObjectExists = true;
            tuioObjectVisible = true;
            tuioObjectId = newObjectId();
            if (scanView) {
                scanView->setTuioRegion(corners);
                scanView->setTuioObject(true, true, false, tuioObjectId);
                scanView->requestRender();
            }
            pasted.insert(tuioObjectId);
        }
    }
    if (scanView) {
        scanView->setCurveObjects(masks, -1);
        scanView->setGuideImageObjects(guideImages, -1);
    }
    setSelectedObjectIds(pasted, pasted.isEmpty() ? -1 : *pasted.cbegin());
}
