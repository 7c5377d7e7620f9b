#include "lidar/LidarTab.h"

#include "lidar/LidarScanWidget.h"

#include <QLabel>

namespace {

void setLabelText(QLabel *label, const QString &text)
{
    if (label && label->text() != text)
        label->setText(text);
}

} // namespace

QList<SensorSnapshot> LidarTab::sensorSnapshots() const
{
    QList<SensorSnapshot> snapshots;
    snapshots.reserve(qsizetype(sensors.size()));
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        SensorSnapshot snapshot;
        snapshot.id = sensor->id;
        snapshot.name = sensor->name;
        snapshot.visible = sensor->visible;
        snapshot.selected = selectedObjectIds.contains(sensor->id);
        snapshot.settings = sensor->settings;
        snapshots.append(snapshot);
    }
    return snapshots;
}

void LidarTab::updateCombinedScanFrame()
{
    if (sensors.empty()) {
        if (scanView)
            scanView->clearScanData();
        setLabelText(detectedObjectsLabel, QStringLiteral("0"));
    }
    saveSelectedSensorSettings();
    if (!scanView)
        return;

    const bool sensorCurrent = selectedSensorIndex >= 0 && selectedSensorIndex < int(sensors.size());
    scanView->setScanRate(sensorCurrent ? sensors[std::size_t(selectedSensorIndex)]->scanRateHz : 0.0);

    // The processor merges these with the sensors' newest scans, at its rate.
    CombinedFrameInput input;
    input.sensors = sensorSnapshots();
    input.curves = masks;
    const QList<SensorSnapshot> snapshots = input.sensors;
    scanView->processor->setZones(triggerZones);
    scanView->setFrameInput(std::move(input));

    SelectionTargetInput selection;
    selection.selectedIds = selectedObjectIds;
    selection.zones = triggerZones;
    selection.tuioObjectExists = tuioObjectExists;
    selection.tuioObjectId = tuioObjectId;
    selection.guideImages = guideImages;
    selection.masks = masks;
    selection.sensors = snapshots;
    selection.sensorCurrent = sensorCurrent;
    selection.region = scanView->tuioRegion;
    const SelectionTarget target = selectionTransformTarget(selection);
    scanView->setTransformTarget(target.bounds, target.pivot, target.visible);
}

void LidarTab::applyProcessedFrame(const LidarProcessedFrame &frame)
{
    for (LidarTriggerZone &zone : triggerZones)
        zone.occupants = frame.zoneOccupants.value(zone.id);
    setLabelText(detectedObjectsLabel, QString::number(scanView->confirmedTrackPositions().size()));
    if (frame.merged) {
        const bool sensorCurrent = selectedSensorIndex >= 0 && selectedSensorIndex < int(sensors.size());
        setLabelText(pointsLabel, sensorCurrent ? tr("%1 points").arg(frame.combined.pointCount) : tr("0 points"));
    }
}
