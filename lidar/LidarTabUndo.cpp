// Undo and redo of a lidar tab by whole-state snapshots, recorded from the raw input on
// the tab: a snapshot when a gesture begins, kept as a step 250 ms after it ends when the
// state changed.
#include "lidar/LidarTab.h"

#include "lidar/LidarJson.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarWorkerThread.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kUndoDepth = 80;
constexpr int kUndoStopWaitMs = 10000;

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void pushLimited(QList<QJsonObject> &stack, const QJsonObject &entry)
{
    stack.append(entry);
    while (stack.size() > kUndoDepth)
        stack.removeFirst();
}

} // namespace

void LidarTab::clearUndoHistory()
{
    if (undoCommitTimer)
        undoCommitTimer->stop();
    undoStack.clear();
    redoStack.clear();
    pendingUndoState = QJsonObject();
    undoStepPending = false;
}

QJsonObject LidarTab::captureUndoState()
{
    QJsonObject state = settingsJson();
    QJsonArray ids;
    for (const int id : std::as_const(selectedObjectIds))
        ids.append(id);
    state.insert(QStringLiteral("_undo_selected_ids"), ids);
    state.insert(QStringLiteral("_undo_current_id"), currentObjectId());
    QJsonArray entries = state.value(QLatin1String("sensors")).toArray();
    for (qsizetype j = 0; j < entries.size() && j < qsizetype(sensors.size()); ++j) {
        QJsonObject entry = entries.at(j).toObject();
        const LidarSensorObject &sensor = *sensors[std::size_t(j)];
        entry.insert(QStringLiteral("object_id"), sensor.id);
        entry.insert(QStringLiteral("visible"), sensor.visible);
        entry.insert(QStringLiteral("_undo_connected"), sensor.worker != nullptr);
        entries.replace(j, entry);
    }
    state.insert(QStringLiteral("sensors"), entries);
    return state;
}

void LidarTab::beginUndoStep()
{
    if (restoringSnapshot || undoStepPending)
        return;
    pendingUndoState = captureUndoState();
    undoStepPending = true;
}

void LidarTab::commitUndoStep()
{
    if (restoringSnapshot || !undoStepPending)
        return;
    const QJsonObject current = captureUndoState();
    const QByteArray before = compact(pendingUndoState);
    if (before != compact(current)) {
        if (undoStack.isEmpty() || compact(undoStack.last()) != before)
            pushLimited(undoStack, pendingUndoState);
        redoStack.clear();
    }
    pendingUndoState = QJsonObject();
    undoStepPending = false;
}

bool LidarTab::swapUndoState(QList<QJsonObject> &from, QList<QJsonObject> &to)
{
    commitUndoStep();
    if (from.isEmpty())
        return false;
    const QJsonObject current = captureUndoState();
    if (!restoreUndoState(from.last()))
        return false;
    from.removeLast();
    pushLimited(to, current);
    return true;
}

bool LidarTab::undo()
{
    return swapUndoState(undoStack, redoStack);
}

bool LidarTab::redo()
{
    return swapUndoState(redoStack, undoStack);
}

void LidarTab::undoShortcutSlot(bool redoStep)
{
    if (lidarTabFocusInTextField())
        return;
    if (redoStep)
        redo();
    else
        undo();
    giveViewFocus(Qt::ShortcutFocusReason);
}

bool LidarTab::restoreSnapshotSensors(const QJsonObject &snapshot, QList<int> *reconnect)
{
    QHash<int, QJsonObject> entries;
    const QJsonArray array = snapshot.value(QLatin1String("sensors")).toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject entry = value.toObject();
        const int id = lidarJsonInt(entry, "object_id", -1);
        if (id >= 0)
            entries.insert(id, entry);
    }

    // Every stop flag first and one wait for all, so n slow workers cost one bound.
    QList<LidarSensorObject *> removed;
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        if (!entries.contains(sensor->id) && sensor->worker)
            removed << sensor.get();
    }
    if (!stopSensorWorkers(removed, kUndoStopWaitMs, false)) {
        undoStepPending = false;
        restoringSnapshot = false;
        sensorStatusLabel->setText(tr("Undo/Redo postponed: waiting for LiDAR worker to stop."));
        return false;
    }

    const int currentSensorId = sensorCurrent() ? sensors[std::size_t(selectedSensorIndex)]->id : -1;
    for (std::size_t i = sensors.size(); i-- > 0;) {
        if (entries.contains(sensors[i]->id))
            continue;
        if (LidarWorkerThread *worker = std::exchange(sensors[i]->worker, nullptr)) {
            QObject::disconnect(worker, nullptr, this, nullptr);
            delete worker;
        }
        sensors.erase(sensors.begin() + std::ptrdiff_t(i));
    }
    selectedSensorIndex = -1;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        if (sensors[i]->id == currentSensorId)
            selectedSensorIndex = int(i);
    }

    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        QJsonObject entry = entries.value(sensor->id);
        // Snapshot bookkeeping, not a setting of the sensor.
        entry.remove(QStringLiteral("_undo_connected"));
        const int oldSpeed = lidarJsonInt(sensor->settings, "motor_speed", -1);
        sensor->settings = entry;
        sensor->name = lidarJsonString(entry, "name", sensor->name);
        sensor->visible = lidarJsonBool(entry, "visible", true);
        const int speed = lidarJsonInt(entry, "motor_speed", -1);
        if (sensor->worker && speed >= 0 && speed != oldSpeed)
            sensor->worker->requestedMotorSpeed.exchange(std::min(speed, 65535));
    }

    for (const QJsonValue &value : array) {
        QJsonObject entry = value.toObject();
        const int id = lidarJsonInt(entry, "object_id", -1);
        if (id < 0 || sensorById(id))
            continue;
        const bool wasConnected = lidarJsonBool(entry, "_undo_connected", false);
        entry.remove(QStringLiteral("_undo_connected"));
        const std::size_t before = sensors.size();
        const QString type = entry.value(QLatin1String("sensor_type")).toString();
        if (type == QLatin1String("hokuyo"))
            addHokuyoSensor(entry);
        else if (type == QLatin1String("visioscan"))
            addVisioscanSensor(entry);
        else
            addRplidarSensor(entry);
        if (sensors.size() > before && wasConnected)
            reconnect->append(id);
    }
    return true;
}

bool LidarTab::restoreUndoState(const QJsonObject &snapshot)
{
    restoringSnapshot = true;
    undoCommitTimer->stop();
    QList<int> reconnect;
    if (!restoreSnapshotSensors(snapshot, &reconnect))
        return false;

    QJsonObject rest = snapshot;
    rest.insert(QStringLiteral("sensors"), QJsonArray());
    applySettingsJson(rest);

    const QJsonArray region = snapshot.value(QLatin1String("tuio_region")).toArray();
    if (region.size() == 4 && scanView
        && std::all_of(region.begin(), region.end(), [](const QJsonValue &v) { return v.isObject(); })) {
        QList<QPointF> corners;
        for (const QJsonValue &v : region)
            corners.append(lidarJsonPoint(v));
        scanView->setTuioRegion(corners);
        scanView->requestRender();
    }

    // The object that was current becomes current again, its panel shown, before the
    // selection around it: the panel, the list and the gizmo then all name the same objects.
    const auto applySelection = [&] {
        QSet<int> ids;
        for (const QJsonValue &v : snapshot.value(QLatin1String("_undo_selected_ids")).toArray()) {
            if (v.isDouble())
                ids.insert(v.toInt());
        }
        const int current = lidarJsonInt(snapshot, "_undo_current_id", ids.isEmpty() ? -1 : *ids.cbegin());
        makeObjectCurrent(false, current);
        setSelectedObjectIds(ids, current);
        // Making the TUIO region current picks the selection tool; the snapshot says which.
        setTransformMode(lidarJsonInt(snapshot, "transform_mode", 0));
    };
    applySelection();
    for (const int id : std::as_const(reconnect)) {
        for (std::size_t i = 0; i < sensors.size(); ++i) {
            if (sensors[i]->id == id) {
                selectSensor(int(i));
                connectSelectedSensor();
            }
        }
    }
    applySelection();

    if (sensorCurrent()) {
        loadSelectedSensorSettings();
    } else if (maskCurrent()) {
        updateMaskPanel();
    } else if (guideImageCurrent()) {
        updateGuideImagePanel();
    } else if (tuioObjectExists && tuioObjectSelected) {
        updateTuioRegionPanel();
    }
    updateObjectPanels();
    undoStepPending = false;
    restoringSnapshot = false;
    updateCombinedScanFrame();
    return true;
}

bool LidarTab::eventFilter(QObject *watched, QEvent *event)
{
    if (!restoringSnapshot && event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            beginUndoStep();
            break;
        case QEvent::Wheel:
            beginUndoStep();
            if (undoStepPending)
                undoCommitTimer->start();
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::FocusOut:
            if (undoStepPending)
                undoCommitTimer->start();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
