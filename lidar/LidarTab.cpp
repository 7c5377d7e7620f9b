#include "lidar/LidarTab.h"

#include "lidar/LidarScanWidget.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QUdpSocket>
#include <QtConcurrent/QtConcurrentRun>

namespace {

void setLabelText(QLabel *label, const QString &text)
{
    if (label && label->text() != text)
        label->setText(text);
}

} // namespace

void LidarTab::processingTick()
{
    if (!scanFramePending)
        return;
    scanFramePending = false;
    updateCombinedScanFrame();
}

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
        snapshot.points = sensor->lastPoints;
        snapshot.qualities = sensor->lastQualities;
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
    if (mergeRunning) {
        scanFramePending = true;
        return;
    }
    saveSelectedSensorSettings();

    const bool sensorCurrent = selectedSensorIndex >= 0 && selectedSensorIndex < int(sensors.size());
    if (scanView) {
        const double rate = sensorCurrent ? sensors[std::size_t(selectedSensorIndex)]->scanRateHz : 0.0;
        scanView->scanRateHz = rate > 0.0 ? rate : 0.0;
    }

    CombinedFrameInput input;
    input.sensors = sensorSnapshots();
    input.curves = masks;

    SelectionTargetInput selection;
    selection.selectedIds = selectedObjectIds;
    selection.zones = triggerZones;
    selection.tuioObjectExists = tuioObjectExists;
    selection.tuioObjectId = tuioObjectId;
    selection.guideImages = guideImages;
    selection.masks = masks;
    selection.sensors = input.sensors;
    selection.sensorCurrent = sensorCurrent;

    if (scanView) {
        if (tuioObjectExists)
            input.region = scanView->tuioRegion;
        selection.region = scanView->tuioRegion;
        input.hasRegion = input.region.size() == 4;
        input.pinWarpEnabled = input.hasRegion && scanView->tuioPinWarpEnabled;
        input.pinPoints = scanView->tuioPinPoints;
        input.pinColumns = scanView->tuioPinColumns;
        input.pinRows = scanView->tuioPinRows;
    }
    const SelectionTarget target = selectionTransformTarget(selection);

    mergeRunning = true;
    auto *watcher = new QFutureWatcher<CombinedResult>(this);
    connect(watcher, &QFutureWatcher<CombinedResult>::finished, this,
            [this, watcher, target] { handleCombinedFrame(watcher, target); });
    watcher->setFuture(QtConcurrent::run(buildCombinedFrame, std::move(input)));
}

void LidarTab::handleCombinedFrame(QFutureWatcher<CombinedResult> *watcher, const SelectionTarget &target)
{
    const CombinedResult result = watcher->result();
    watcher->deleteLater();
    mergeRunning = false;
    if (!scanView)
        return;
    if (!sensors.empty())
        scanView->setCombinedScanData(result.displayPoints, result.qualities, result.colours, result.sizes,
                                      result.lineOrigins, result.lineIndices, result.overlays,
                                      result.detectionPoints);
    else
        scanView->clearScanData();

    const QList<TrackPosition> positions = scanView->confirmedTrackPositions();
    setLabelText(detectedObjectsLabel, QString::number(positions.size()));

    const TriggerZoneEvaluation evaluation = evaluateTriggerZones(triggerZones, positions);
    for (qsizetype i = 0; i < triggerZones.size() && i < evaluation.zones.size(); ++i)
        triggerZones[i].occupants = evaluation.zones[i].occupants;
    for (const TriggerZoneEvent &event : evaluation.events)
        sendTriggerZoneEvent(triggerZones[event.zoneIndex], event.trackId, event.event);

    scanView->setTransformTarget(target.bounds, target.pivot, target.visible);

    const bool sensorCurrent = selectedSensorIndex >= 0 && selectedSensorIndex < int(sensors.size());
    setLabelText(pointsLabel, sensorCurrent ? tr("%1 points").arg(result.pointCount) : tr("0 points"));
}

void LidarTab::sendTriggerZoneEvent(const LidarTriggerZone &zone, int trackId, const QString &event)
{
    ::sendTriggerZoneEvent(zone, trackId, event, this, triggerZoneSocket);
}
