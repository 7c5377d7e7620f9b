// The sensor side of a lidar tab: the sensor panel against the selected sensor's
// settings, the workers that read the sensors, their reports, and the automatic connection.
#include "lidar/LidarTab.h"

#include "guidetab/LayerListWidget.h"
#include "lidar/LidarJson.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTransformPanel.h"
#include "lidar/LidarWorkerThread.h"
#include "guidetab/CheckedSpinBox.h"
#include "lidar/netsetup/NetworkEnvironment.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>

namespace {

// The same colour as the "#ff35baff" default in loadSelectedSensorSettings (53 is 0x35, 186 is
// 0xba); change both together, or a missing colour and an invalid one will look different.
const QColor kUnsetPointColour(53, 186, 255);

// A missing or unknown type falls back to "rplidar", so the caller can compare against the three
// known names without an error case.
QString sensorType(const QJsonObject &settings)
{
    const QString type = settings.value(QLatin1String("sensor_type")).toString();
    if (type == QLatin1String("hokuyo") || type == QLatin1String("visioscan"))
        return type;
    return QStringLiteral("rplidar");
}

// Both a missing speed and a stored 0 become -1, the value that the motor box shows as "Default"
// while the sensor's range is unknown.
int storedMotorSpeed(const QJsonObject &settings)
{
    const int v = lidarJsonInt(settings, "motor_speed", -1);
    return v == 0 ? -1 : v;
}

// The unit follows what applyMotorSpeedRange stored: control kind 1 is PWM, otherwise motorRpm
// decides. That field is assigned from the hz flag, so true selects Hz and false RPM.
QString motorSpeedLabel(const LidarSensorObject &sensor)
{
    if (sensor.motorControl == 1)
        return LidarTab::tr("Motor speed (PWM)");
    return sensor.motorRpm ? LidarTab::tr("Motor speed (Hz)") : LidarTab::tr("Motor speed (RPM)");
}

QString argbName(const QColor &colour)
{
    return colour.name(QColor::HexArgb);
}

} // namespace

// Builds the multi-line text of the hardware label. The motor line appears only once a valid range
// has been reported; a null sensor gets a fixed text with a rate of 0.0.
QString sensorStatusDetails(const LidarSensorObject *sensor)
{
    if (!sensor)
        return QStringLiteral("Not connected\nScan Hz: 0.0");
    QString text = sensor->detail;
    if (sensor->motorRangeValid) {
        const QString unit = sensor->motorControl == 1 ? QStringLiteral("PWM")
                             : sensor->motorRpm        ? QStringLiteral("Hz")
                                                       : QStringLiteral("RPM");
        text += QStringLiteral("\nMotor: %1-%2 %3 (Default %4)")
                    .arg(sensor->motorMinimum)
                    .arg(sensor->motorMaximum)
                    .arg(unit)
                    .arg(sensor->motorDefault);
    }
    text += QStringLiteral("\nDisconnections: %1\nScan Hz: %2")
                .arg(sensor->disconnectCount)
                .arg(sensor->scanRateHz, 0, 'f', 1);
    return text;
}

// Counts one scan and, once the window has lasted at least 500 ms, turns the count into a rate and
// starts again from zero. Five scans counted at 500 ms give 5 * 1000 / 500 = 10.0 Hz. Before that,
// rateHz keeps its previous value. On true the caller must restart its timer, or the next window
// would be measured over too long a time.
bool countScanForRate(int *scansInWindow, double *rateHz, qint64 elapsedMs)
{
    ++*scansInWindow;
    if (elapsedMs < 500)
        return false;
    *rateHz = *scansInWindow * 1000.0 / double(elapsedMs);
    *scansInWindow = 0;
    return true;
}

// Returns a pointer that the tab still owns, or null for an unknown id. Reports arrive by id and
// may outlast their sensor, so callers have to handle null.
LidarSensorObject *LidarTab::sensorById(int id) const
{
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        if (sensor->id == id)
            return sensor.get();
    }
    return nullptr;
}

// Copies the panel's fields into the selected sensor's settings object. Keys are inserted into the
// existing object, so those without a field here, such as sensor_type, show_points and
// disconnect_count, keep their values.
void LidarTab::saveSelectedSensorSettings()
{
    // The guard also covers a panel being filled, so half-filled fields are never committed.
    if (restoringSnapshot || panelUpdating || !sensorCurrent())
        return;
    LidarSensorObject &sensor = *sensors[std::size_t(selectedSensorIndex)];
    QJsonObject &s = sensor.settings;
    // A name left blank is not stored; the sensor keeps its previous one.
    const QString name = sensorNameEdit->text().trimmed();
    if (!name.isEmpty())
        sensor.name = name;
    s.insert(QStringLiteral("auto_connect"), sensorAutoConnectCheck->isChecked());
    // The combo's data uses 0 for serial, 1 for TCP and 2 for UDP. The settings hold the words
    // instead, and loadSelectedSensorSettings maps them back to the same positions.
    const int connection = sensorConnectionCombo->currentData().toInt();
    s.insert(QStringLiteral("connection_type"), connection == 1   ? QStringLiteral("tcp")
                                                : connection == 2 ? QStringLiteral("udp")
                                                                  : QStringLiteral("serial"));
    s.insert(QStringLiteral("serial_port"), sensorSerialPortCombo->currentText().trimmed());
    s.insert(QStringLiteral("baud_rate"), sensorBaudRateCombo->currentData().toInt());
    s.insert(QStringLiteral("host"), sensorHostEdit->text().trimmed());
    s.insert(QStringLiteral("network_port"), sensorNetworkPortSpin->value());
    s.insert(QStringLiteral("scan_mode_id"), sensorScanModeCombo->currentData().toInt());
    s.insert(QStringLiteral("force_scan"), sensorForceScanCheck->isChecked());
    s.insert(QStringLiteral("motor_speed"), sensorMotorSpeedSpin->value());
    s.insert(QStringLiteral("minimum_range_m"), sensorMinimumRangeSpin->value());
    s.insert(QStringLiteral("maximum_range_m"), sensorMaximumRangeSpin->value());
    s.insert(QStringLiteral("minimum_quality"), sensorMinimumQualitySpin->value());
    s.insert(QStringLiteral("point_size_px"), sensorPointSizeSpin->value());
    s.insert(QStringLiteral("show_lines"), sensorShowLinesCheck->isChecked());
    s.insert(QStringLiteral("flip_x"), sensorFlipXCheck->isChecked());
    s.insert(QStringLiteral("flip_y"), sensorFlipYCheck->isChecked());
    // The button carries its colour in a dynamic property set by applyPointColorButton; an unset
    // or invalid one is stored as the default colour.
    const QColor colour = sensorPointColorButton->property("pointColor").value<QColor>();
    s.insert(QStringLiteral("point_color"), argbName(colour.isValid() ? colour : kUnsetPointColour));
    s.insert(QStringLiteral("translate_x_m"), sensorTransform.positionX->value());
    s.insert(QStringLiteral("translate_y_m"), sensorTransform.positionY->value());
    s.insert(QStringLiteral("rotation_deg"), sensorTransform.rotation->value());
    s.insert(QStringLiteral("scale_x"), sensorTransform.scaleX->value());
    s.insert(QStringLiteral("scale_y"), sensorTransform.scaleY->value());
    s.insert(QStringLiteral("visible"), sensor.visible);
    s.insert(QStringLiteral("name"), sensor.name);
}

// Keeps the colour on the button itself, where saving and the colour dialog read it back. The
// caption turns white on dark colours: the default has a lightness of about (255 + 53) / 2 / 255 =
// 0.60, so it gets the dark text.
void LidarTab::applyPointColorButton(const QColor &colour)
{
    sensorPointColorButton->setProperty("pointColor", colour);
    sensorPointColorButton->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                                              .arg(argbName(colour),
                                                   colour.lightnessF() < 0.5 ? QStringLiteral("white")
                                                                             : QStringLiteral("#101820")));
}

// Fills the panel from the selected sensor's settings, with a default for each missing key. It
// does not look at whether a worker is running, so updateConnectionControls has to run afterwards
// to lock the fields of a connected sensor.
void LidarTab::loadSelectedSensorSettings()
{
    if (!sensorCurrent())
        return;
    // While this is set, saveSelectedSensorSettings returns at once, so field signals raised
    // during filling cannot write a mixture of two sensors. It must be cleared on every way out
    // below this line, or later edits would no longer be saved.
    panelUpdating = true;
    const LidarSensorObject &sensor = *sensors[std::size_t(selectedSensorIndex)];
    const QJsonObject &s = sensor.settings;
    const QString type = s.value(QLatin1String("sensor_type")).toString();
    const bool hokuyo = type == QLatin1String("hokuyo");
    const bool visioscan = type == QLatin1String("visioscan");

    sensorNetworkSettingsButton->show();
    sensorPanel->setTitle(visioscan ? QStringLiteral("BEA LZR-VISIOSCAN RD")
                          : hokuyo  ? QStringLiteral("Hokuyo")
                                    : QStringLiteral("RPLIDAR"));
    sensorNameEdit->setPlaceholderText(visioscan ? tr("VISIOSCAN name") : hokuyo ? tr("Hokuyo name") : tr("RPLIDAR name"));
    if (auto *model = qobject_cast<QStandardItemModel *>(sensorConnectionCombo->model())) {
        // Item 0 is the serial entry, which a VISIOSCAN cannot use. It is enabled again for the
        // other types because the combo is shared by all sensors.
        if (QStandardItem *serial = model->item(0))
            serial->setEnabled(!visioscan);
    }
    sensorConnectionCombo->setToolTip(
        visioscan ? tr("Must match the sensor protocol in Visioscan Set. UDP uses TCP control and listens on the same "
                       "local port. ASCII commands and P31+ MDI firmware are required.")
                  : tr("Select the sensor connection transport."));

    sensorNameEdit->setText(sensor.name);
    sensorAutoConnectCheck->setChecked(lidarJsonBool(s, "auto_connect", true));
    const QString connection = lidarJsonString(s, "connection_type", QStringLiteral("tcp"));
    sensorConnectionCombo->setCurrentIndex(connection == QLatin1String("tcp")   ? 1
                                           : connection == QLatin1String("udp") ? 2
                                                                                : 0);
    // Without a stored port, the first one this machine has, or none: "COM3" names no port here.
    const QString firstPort = sensorSerialPortCombo->count() > 0 ? sensorSerialPortCombo->itemText(0) : QString();
    sensorSerialPortCombo->setEditText(lidarJsonString(s, "serial_port", firstPort));
    const int baud = sensorBaudRateCombo->findData(lidarJsonInt(s, "baud_rate", 256000));
    if (baud >= 0)
        sensorBaudRateCombo->setCurrentIndex(baud);
    sensorHostEdit->setText(lidarJsonString(s, "host", QStringLiteral("192.168.11.2")));
    // A port refused for this same sensor stays in the field until the user changes it.
    showFieldValue(sensorNetworkPortSpin, lidarJsonInt(s, "network_port", 8089), sensor.id);

    const int modeId = lidarJsonInt(s, "scan_mode_id", -1);
    sensorScanModeCombo->clear();
    sensorScanModeCombo->addItem(tr("Typical (auto)"), -1);
    for (const LidarScanModeEntry &mode : sensor.scanModes)
        sensorScanModeCombo->addItem(mode.label, mode.id);
    int modeIndex = sensorScanModeCombo->findData(modeId);
    // A stored mode that the sensor has not reported gets an entry of its own, so that the next
    // save does not replace it. With stored mode 3 and no reported modes, the list holds "Typical
    // (auto)" and "Unavailable mode (ID 3)", and index 1 is selected.
    if (modeIndex < 0 && modeId >= 0) {
        sensorScanModeCombo->addItem(tr("Unavailable mode (ID %1)").arg(modeId), modeId);
        modeIndex = sensorScanModeCombo->count() - 1;
    }
    sensorScanModeCombo->setCurrentIndex(std::max(modeIndex, 0));
    sensorForceScanCheck->setChecked(lidarJsonBool(s, "force_scan", false));

    int motor = storedMotorSpeed(s);
    // Set only where they change: each rewrites the field, over a refused entry as well.
    const auto setMotorBox = [this](int minimum, int maximum, const QString &special) {
        QSpinBox *box = sensorMotorSpeedSpin;
        if (!box->suffix().isEmpty())
            box->setSuffix(QString());
        if (box->specialValueText() != special)
            box->setSpecialValueText(special);
        if (box->minimum() != minimum || box->maximum() != maximum)
            box->setRange(minimum, maximum);
    };
    // Once the range is known, a value outside it is replaced by the sensor's default. The minimum
    // is at least 0, so the "Default" marker -1 is always replaced: with a range of 5 to 15 and a
    // default of 10, it shows as 10.
    if (sensor.motorRangeValid) {
        setMotorBox(sensor.motorMinimum, sensor.motorMaximum, QString());
        sensorMotorSpeedLabel->setText(motorSpeedLabel(sensor));
        if (motor < sensor.motorMinimum || motor > sensor.motorMaximum)
            motor = sensor.motorDefault;
    } else {
        sensorMotorSpeedLabel->setText(tr("Motor speed"));
        // A spin box shows its special text at its minimum, so the range has to start at -1 for
        // the stored marker to read "Default".
        setMotorBox(-1, 65535, tr("Default"));
    }
    showFieldValue(sensorMotorSpeedSpin, motor, sensor.id);

    sensorMinimumRangeSpin->setValue(lidarJsonDouble(s, "minimum_range_m", 0.05));
    sensorMaximumRangeSpin->setValue(lidarJsonDouble(s, "maximum_range_m", 12.0));
    sensorMinimumQualitySpin->setValue(lidarJsonInt(s, "minimum_quality", 1));
    sensorPointSizeSpin->setValue(lidarJsonDouble(s, "point_size_px", 3.0));
    sensorShowLinesCheck->setChecked(lidarJsonBool(s, "show_lines", false));
    sensorFlipXCheck->setChecked(lidarJsonBool(s, "flip_x", false));
    sensorFlipYCheck->setChecked(lidarJsonBool(s, "flip_y", false));
    QColor colour(lidarJsonString(s, "point_color", QStringLiteral("#ff35baff")));
    applyPointColorButton(colour.isValid() ? colour : kUnsetPointColour);
    sensorTransform.positionX->setValue(lidarJsonDouble(s, "translate_x_m", 0.0));
    sensorTransform.positionY->setValue(lidarJsonDouble(s, "translate_y_m", 0.0));
    sensorTransform.rotation->setValue(lidarJsonDouble(s, "rotation_deg", 0.0));
    // A single "scale" value stands in for whichever axis has no value of its own: scale 2.0 with
    // only scale_x 1.5 stored gives 1.5 and 2.0.
    const double scale = lidarJsonDouble(s, "scale", 1.0);
    sensorTransform.scaleX->setValue(lidarJsonDouble(s, "scale_x", scale));
    sensorTransform.scaleY->setValue(lidarJsonDouble(s, "scale_y", scale));

    const bool rplidar = !hokuyo && !visioscan;
    for (QWidget *w : {static_cast<QWidget *>(sensorScanModeCombo), static_cast<QWidget *>(sensorForceScanCheck),
                       static_cast<QWidget *>(sensorMotorSpeedSpin)})
        w->setEnabled(rplidar);
    sensorScanModeCombo->setToolTip(visioscan ? tr("Configure VISIOSCAN scan settings with BEA Visioscan Set.")
                                    : hokuyo  ? tr("Hokuyo uses the sensor's native scan mode.")
                                              : tr("Supported modes are read from the connected RPLIDAR."));
    // Every sensor's steps are placed clockwise seen from above, as an RPLIDAR turns; stored
    // Hokuyo sensors rely on that, so the cure for the mirrored room is told where it is.
    const QString flipX = tr("Mirror this LiDAR's scan points across its local X axis.");
    sensorFlipXCheck->setToolTip(
        hokuyo ? flipX + QLatin1Char('\n')
                     + tr("A Hokuyo counts its steps counter-clockwise seen from above: tick this for one that\n"
                          "stands upright, or the room shows mirrored; leave it off for one hung upside down.")
               : flipX);
    // The flag is cleared before the frame is refreshed, so the panel accepts edits again from
    // here on.
    panelUpdating = false;
    updateCombinedScanFrame();
}

// Makes one sensor the selected object, or none for -1 and any index out of range. Picking a
// sensor drops the selection of masks, guide images, zones and the TUIO object; passing no sensor
// leaves those selections alone.
void LidarTab::selectSensor(int index)
{
    if (index < 0 || index >= int(sensors.size()))
        index = -1;
    if (index >= 0) {
        selectedObjectIds = {sensors[std::size_t(index)]->id};
        selectedCurveIndex = selectedGuideImageIndex = selectedZoneIndex = -1;
        tuioObjectSelected = false;
        tuioPanel->hide();
        pushTuioState(false);
        if (scanView) {
            scanView->setGuideImageObjects(guideImages, -1);
            scanView->setTriggerZones(triggerZones, -1);
        }
    }
    maskPanel->hide();
    updateObjectPanels();
    guideImagePanel->hide();

    const auto showNoSensor = [this] {
        sensorStatusLabel->setText(tr("Add an RPLIDAR sensor."));
        sensorHardwareLabel->setText(tr("Not connected"));
        pointsLabel->setText(tr("0 points"));
    };
    // Selecting the same sensor again neither saves nor reloads, so what the fields show stays as
    // it is.
    if (index == selectedSensorIndex) {
        sensorPanel->setVisible(index >= 0);
        sensorTransformBox->setVisible(index >= 0);
        if (index < 0) {
            showNoSensor();
            if (scanView)
                scanView->setTransformTarget(QRectF(), QPointF(), false);
        }
    } else {
        // Must come before the index changes. Saving goes to the sensor at selectedSensorIndex, so
        // in the other order the old sensor's fields would overwrite the new sensor's settings.
        saveSelectedSensorSettings();
        selectedSensorIndex = index;
        if (scanView)
            scanView->setCurveObjects(masks, -1);
        loadSelectedSensorSettings();
        sensorPanel->setVisible(index >= 0);
        sensorTransformBox->setVisible(index >= 0);
        if (index < 0) {
            showNoSensor();
        } else {
            const LidarSensorObject &sensor = *sensors[std::size_t(index)];
            sensorStatusLabel->setText(sensor.connected ? tr("Connected") : sensor.status);
            sensorHardwareLabel->setText(sensorStatusDetails(&sensor));
            // Runs after loading, which enables the scan mode controls for an RPLIDAR even while
            // it is connected. The test is on the worker and not on the connected flag, so a
            // sensor that is still connecting is locked too.
            updateConnectionControls(sensor.worker != nullptr);
            if (objectList) {
                // The list only has to follow the selection made here; its signals are blocked so
                // that setting the current row is not taken for a click. Mask rows are skipped
                // even if their id matches.
                const QSignalBlocker blocker(objectList);
                for (int row = 0; row < objectList->count(); ++row) {
                    QListWidgetItem *item = objectList->item(row);
                    if (LayerListWidget::itemId(item) == sensor.id && !item->data(kLidarMaskRole).toBool()) {
                        objectList->setCurrentItem(item);
                        break;
                    }
                }
            }
        }
    }
    updateObjectPanels();
}

// The argument means that a worker exists, not that the sensor has answered: connectSelectedSensor
// passes true before the thread starts. The worker holds its own copies of the connection values,
// so the fields are locked for as long as edits would have no effect on it.
void LidarTab::updateConnectionControls(bool connected)
{
    sensorConnectButton->setText(connected ? tr("Disconnect") : tr("Connect"));
    for (QWidget *w : {static_cast<QWidget *>(sensorConnectionCombo), static_cast<QWidget *>(sensorSerialPortCombo),
                       static_cast<QWidget *>(sensorBaudRateCombo), static_cast<QWidget *>(sensorHostEdit),
                       static_cast<QWidget *>(sensorNetworkPortSpin), static_cast<QWidget *>(sensorScanModeCombo),
                       static_cast<QWidget *>(sensorForceScanCheck), static_cast<QWidget *>(sensorSerialRefreshButton)})
        w->setEnabled(!connected);
    // The loop above would enable these two again after a disconnect; for a Hokuyo or VISIOSCAN
    // they have to stay off.
    if (sensorCurrent()
        && sensors[std::size_t(selectedSensorIndex)]->settings.value(QLatin1String("sensor_type")).toString()
               != QLatin1String("rplidar")) {
        sensorScanModeCombo->setEnabled(false);
        sensorForceScanCheck->setEnabled(false);
    }
    sensorAutoConnectCheck->setEnabled(true);
    const int connection = sensorConnectionCombo->currentData().toInt();
    sensorNetworkSettingsButton->setEnabled(!connected && connection != 0);
    // Without a worker, only the fields of the chosen transport are usable: port and baud rate for
    // serial (0), host and network port for TCP and UDP.
    if (!connected) {
        for (QWidget *w : {static_cast<QWidget *>(sensorSerialPortCombo),
                           static_cast<QWidget *>(sensorSerialRefreshButton),
                           static_cast<QWidget *>(sensorBaudRateCombo)})
            w->setEnabled(connection == 0);
        sensorHostEdit->setEnabled(connection != 0);
        sensorNetworkPortSpin->setEnabled(connection != 0);
    }
}

// Checks the panel, hands its values to a new worker and starts it. The values come from the panel
// and not from another sensor's settings, so a sensor must be selected before it can be connected.
// A sensor that already has a worker is left alone, which keeps it to one worker at a time.
void LidarTab::connectSelectedSensor()
{
    if (!sensorCurrent())
        return;
    LidarSensorObject &sensor = *sensors[std::size_t(selectedSensorIndex)];
    if (sensor.worker)
        return;
    saveSelectedSensorSettings();
    const QString type = sensorType(sensor.settings);
    const int connection = sensorConnectionCombo->currentData().toInt();
    QString host = QStringLiteral("192.168.11.2");
    int port = 8089;
    QString serialPort;
    if (connection == 1 || connection == 2) {
        host = sensorHostEdit->text().trimmed();
        port = sensorNetworkPortSpin->value();
        if (host.isEmpty())
            return;
        // The field shows a port the sensor would not be reached on; value() is an older one.
        if (const QString refused = refusedEntryMessage(sensorNetworkPortSpin); !refused.isEmpty()) {
            sensorStatusLabel->setText(refused);
            return;
        }
    } else {
        // Device paths as the system lists them; no name prefix of another platform.
        serialPort = sensorSerialPortCombo->currentText().trimmed();
        if (serialPort.isEmpty())
            return;
    }
    // Nor would the motor start at the speed the field shows.
    if (const QString refused = refusedEntryMessage(sensorMotorSpeedSpin); !refused.isEmpty()) {
        sensorStatusLabel->setText(refused);
        return;
    }

    // Created without a parent, so its lifetime is managed by hand: workerFinishedSlot frees it
    // after a normal end, stopSensorWorkers when it is released.
    auto *worker = new LidarWorkerThread(nullptr);
    worker->sensorId = sensor.id;
    worker->sensorType = type == QLatin1String("visioscan") ? LidarWorkerThread::Visioscan
                         : type == QLatin1String("hokuyo")  ? LidarWorkerThread::Hokuyo
                                                            : LidarWorkerThread::Rplidar;
    worker->connectionType = connection;
    worker->serialPort = serialPort;
    worker->baudRate = sensorBaudRateCombo->currentData().toInt();
    worker->host = host;
    worker->networkPort = port;
    worker->scanModeId = sensorScanModeCombo->currentData().toInt();
    worker->forceScan = sensorForceScanCheck->isChecked();
    worker->motorSpeed = sensorMotorSpeedSpin->value();
    worker->receiver = this;
    // Scans go straight to the processor as well, past the GUI thread.
    worker->scanInbox = scanView->processor->inbox();
    // Opened before start(), so the inbox is ready for this worker before its thread can deliver a
    // scan.
    worker->scanInbox->open(sensor.id, quintptr(worker));
    // Reports still queued from a worker that an undo destroyed must not reach the sensor
    // it re-created under the same id.
    const QPointer<LidarWorkerThread> self(worker);
    // A report is dropped when its worker has been destroyed or the sensor now has another worker
    // or none. The last case also covers reports that arrive after workerFinishedSlot has cleared
    // the pointer. If the sensor itself is gone this returns false, and the apply methods then
    // find no sensor under the id and return.
    const auto stale = [this, self](int id) {
        const LidarSensorObject *s = sensorById(id);
        return !self || (s && s->worker != self.data());
    };
    worker->reports.status = [this, stale](int id, const QString &text, bool connected) {
        if (!stale(id))
            applySensorStatus(id, text, connected);
    };
    worker->reports.scan = [this, stale](int id, const QList<QPointF> &points, const QList<int> &qualities) {
        if (!stale(id))
            applySensorScan(id, points, qualities);
    };
    worker->reports.scanModes = [this, stale](int id, const QList<LidarScanModeEntry> &modes) {
        if (!stale(id))
            applyScanModes(id, modes);
    };
    worker->reports.motorSpeedRange = [this, stale](int id, int kind, quint16 minimum, quint16 maximum,
                                                    quint16 defaultSpeed, bool hz) {
        if (!stale(id))
            applyMotorSpeedRange(id, kind, minimum, maximum, defaultSpeed, hz);
    };
    // Set before the thread starts, because the stale check compares against this pointer and
    // would otherwise reject the worker's first reports.
    sensor.worker = worker;
    const int id = sensor.id;
    // Connected before start() so that a thread that ends at once is still noticed. The lambda
    // keeps the id and not the sensor reference, since the sensor may have been removed by the
    // time it runs.
    connect(worker, &QThread::finished, this, [this, id, worker] { workerFinishedSlot(id, worker); });
    updateConnectionControls(true);
    sensorStatusLabel->setText(tr("Connecting..."));
    sensor.status = QStringLiteral("Connecting...");
    worker->start(QThread::InheritPriority);
}

// One button serves both directions, and the existence of a worker decides which. A click during
// "Connecting..." therefore stops the attempt.
void LidarTab::connectButtonClickedSlot()
{
    if (!sensorCurrent()) {
        connectSelectedSensor();
        return;
    }
    LidarSensorObject &sensor = *sensors[std::size_t(selectedSensorIndex)];
    if (!sensor.worker) {
        connectSelectedSensor();
        return;
    }
    sensorStatusLabel->setText(tr("Disconnecting..."));
    sensor.worker->stopRequested.exchange(true);
    // Blocks the GUI thread for up to 3.5 s. The pointer is not cleared here: workerFinishedSlot
    // does that when the finished signal is handled, also if the wait ran out first.
    sensor.worker->wait(3500);
}

// Cleans up after a worker that ended by itself or on request. The pointer is compared before it
// is used, because a finished signal may still be queued for a worker that stopSensorWorkers has
// already released; that one is ignored.
void LidarTab::workerFinishedSlot(int sensorId, LidarWorkerThread *worker)
{
    LidarSensorObject *sensor = sensorById(sensorId);
    if (!sensor || sensor->worker != worker)
        return;
    worker->deleteLater();
    sensor->worker = nullptr;
    sensor->connected = false;
    // The buttons and fields show the selected sensor, so the end of another sensor's worker must
    // not unlock them.
    if (sensorCurrent() && sensors[std::size_t(selectedSensorIndex)].get() == sensor)
        updateConnectionControls(false);
}

// Takes over a worker's status text and connection state, clears the live data when the sensor is
// not connected, and refreshes the labels if it is the selected one.
void LidarTab::applySensorStatus(int sensorId, const QString &status, bool connected)
{
    LidarSensorObject *sensor = sensorById(sensorId);
    if (!sensor)
        return;
    sensor->status = status;
    sensor->connected = connected;
    // The count depends on the wording of the status: only a text containing "connection lost", in
    // any case, is a disconnection. A status after a requested stop must not contain it. The total
    // also goes into the settings, so it is kept along with them.
    if (!connected && status.contains(QLatin1String("connection lost"), Qt::CaseInsensitive)) {
        ++sensor->disconnectCount;
        sensor->settings.insert(QStringLiteral("disconnect_count"), sensor->disconnectCount);
    }
    if (connected) {
        sensor->detail = status;
    } else {
        sensor->detail = QStringLiteral("Not connected");
        sensor->lastPoints.clear();
        sensor->lastQualities.clear();
        sensor->scanRateHz = 0.0;
        sensor->rateScanCount = 0;
        // An invalid timer makes the next scan in applySensorScan open a new window, so the time
        // spent disconnected does not lower the rate.
        sensor->rateTimer.invalidate();
        // The view is cleared only when no sensor has points left. This sensor's points are
        // already gone at this step, so only the others can keep the picture.
        const bool anyPoints = std::any_of(sensors.begin(), sensors.end(),
                                           [](const auto &s) { return !s->lastPoints.isEmpty(); });
        if (!anyPoints && scanView) {
            scanView->clearScanData();
            scanView->requestRender();
        }
    }
    if (sensorCurrent() && sensors[std::size_t(selectedSensorIndex)].get() == sensor) {
        sensorStatusLabel->setText(connected ? tr("Connected") : status);
        sensorHardwareLabel->setText(sensorStatusDetails(sensor));
        // A worker that is not connected yet still reads "Disconnect", since a click would stop
        // it.
        sensorConnectButton->setText(connected || sensor->worker ? tr("Disconnect") : tr("Connect"));
    }
    updateCombinedScanFrame();
}

// Keeps the latest scan and the measured rate. It does not redraw the points, as the worker also
// sends each scan to the processor through the inbox.
void LidarTab::applySensorScan(int sensorId, const QList<QPointF> &points, const QList<int> &qualities)
{
    if (LidarSensorObject *sensor = sensorById(sensorId)) {
        // The first scan after a connection starts the timer, so the time taken to connect does
        // not count.
        if (!sensor->rateTimer.isValid()) {
            sensor->rateTimer.start();
            sensor->rateScanCount = 0;
        }
        if (countScanForRate(&sensor->rateScanCount, &sensor->scanRateHz, sensor->rateTimer.elapsed()))
            sensor->rateTimer.restart();
        sensor->lastPoints = points;
        sensor->lastQualities = qualities;
        if (sensorCurrent() && sensors[std::size_t(selectedSensorIndex)].get() == sensor) {
            sensorHardwareLabel->setText(sensorStatusDetails(sensor));
            if (scanView)
                scanView->setScanRate(sensor->scanRateHz);
        }
    }
}

// Stores the modes for any sensor, but rebuilds the combo only for the selected one; another
// sensor's list is filled when it is loaded into the panel.
void LidarTab::applyScanModes(int sensorId, const QList<LidarScanModeEntry> &modes)
{
    LidarSensorObject *sensor = sensorById(sensorId);
    if (!sensor)
        return;
    sensor->scanModes = modes;
    if (!sensorCurrent() || sensors[std::size_t(selectedSensorIndex)].get() != sensor)
        return;
    const QVariant current = sensorScanModeCombo->currentData();
    // Refilling moves the current index through clear() and the first addItem(). Blocked signals
    // keep those steps from looking like choices of the user.
    const QSignalBlocker blocker(sensorScanModeCombo);
    sensorScanModeCombo->clear();
    sensorScanModeCombo->addItem(tr("Typical (auto)"), -1);
    for (const LidarScanModeEntry &mode : modes)
        sensorScanModeCombo->addItem(mode.label, mode.id);
    // The earlier choice is found again by its id, as its position may differ in the new list. An
    // id that is not in the list falls back to index 0, "Typical (auto)".
    sensorScanModeCombo->setCurrentIndex(std::max(sensorScanModeCombo->findData(current), 0));
}

// Brings the reported range into the unit shown, stores it, and puts the selected sensor's motor
// box on it.
void LidarTab::applyMotorSpeedRange(int sensorId, int controlKind, int minimum, int maximum, int defaultSpeed, bool hz)
{
    // A Hz range with a maximum above 60 is taken as turns per minute and divided by 60: 300 to
    // 900 with default 600 becomes 5 to 15 with default 10. A maximum of 20 stays as it is.
    const double divisor = hz && maximum > 60 ? 60.0 : 1.0;
    const int low = int(std::lround(minimum / divisor));
    const int high = int(std::lround(maximum / divisor));
    const int fallback = int(std::lround(defaultSpeed / divisor));
    // A reversed range, or one whose maximum rounds to less than 1, is ignored, and an earlier
    // valid range stays in force.
    if (high < low || high < 1)
        return;
    LidarSensorObject *sensor = sensorById(sensorId);
    if (!sensor)
        return;
    sensor->motorControl = controlKind;
    sensor->motorMinimum = std::max(low, 0);
    sensor->motorMaximum = std::min(high, 65535);
    sensor->motorDefault = std::min(std::max(fallback, sensor->motorMinimum), sensor->motorMaximum);
    sensor->motorRpm = hz;
    // Tested again after clamping, which can turn the range round: 70000 to 80000 becomes a
    // minimum of 70000 and a maximum of 65535, which is not valid.
    sensor->motorRangeValid = sensor->motorMaximum >= sensor->motorMinimum;
    if (!sensorCurrent() || sensors[std::size_t(selectedSensorIndex)].get() != sensor || !sensor->motorRangeValid)
        return;
    // Keeps the box's signals from saving the panel while its range and value are being changed.
    panelUpdating = true;
    int v = storedMotorSpeed(sensor->settings);
    if (v < sensor->motorMinimum || v > sensor->motorMaximum)
        v = sensor->motorDefault;
    sensorMotorSpeedSpin->setSpecialValueText(QString());
    sensorMotorSpeedSpin->setSuffix(QString());
    sensorMotorSpeedLabel->setText(motorSpeedLabel(*sensor));
    // The range comes before the value, because a spin box clamps a value to the range it has at
    // that time.
    sensorMotorSpeedSpin->setRange(sensor->motorMinimum, sensor->motorMaximum);
    sensorMotorSpeedSpin->setValue(v);
    // Written directly, since saving through the panel is blocked here. A stored -1 is thereby
    // replaced by the sensor's real default speed.
    sensor->settings.insert(QStringLiteral("motor_speed"), v);
    sensorHardwareLabel->setText(sensorStatusDetails(sensor));
    panelUpdating = false;
}

// Saves the panel first, so that a box just ticked or cleared counts. A sensor without the key
// counts as automatic, as it does in startAutoConnectSensors.
bool LidarTab::hasAutoConnectSensors()
{
    saveSelectedSensorSettings();
    return std::any_of(sensors.begin(), sensors.end(),
                       [](const auto &s) { return lidarJsonBool(s->settings, "auto_connect", true); });
}

// Selects each automatic sensor in turn, because connectSelectedSensor reads its values from the
// panel, and then returns to the earlier selection. Sensors that already have a worker are passed
// over there.
void LidarTab::startAutoConnectSensors()
{
    const int remembered = selectedSensorIndex;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        if (!lidarJsonBool(sensors[i]->settings, "auto_connect", true))
            continue;
        selectSensor(int(i));
        connectSelectedSensor();
    }
    selectSensor(remembered);
}

// Renews the list of ports but puts the earlier text back, even if that port is not present now,
// so an unplugged adapter does not lose its setting.
void LidarTab::refreshSerialPorts()
{
    const QString remembered = sensorSerialPortCombo->currentText();
    const QStringList ports = netenv::serialPortNames();
    const QSignalBlocker blocker(sensorSerialPortCombo);
    sensorSerialPortCombo->clear();
    sensorSerialPortCombo->addItems(ports);
    // With no port found the field stays empty: "COM3" names no port here.
    if (!remembered.isEmpty())
        sensorSerialPortCombo->setEditText(remembered);
}

void LidarTab::choosePointColor()
{
    const QColor start = sensorPointColorButton->property("pointColor").value<QColor>();
    const QColor colour =
        QColorDialog::getColor(start, this, tr("Point Color"), QColorDialog::DontUseNativeDialog);
    // A cancelled dialog returns an invalid colour; the button and the settings then stay as they
    // were.
    if (!colour.isValid())
        return;
    applyPointColorButton(colour);
    if (panelUpdating)
        return;
    saveSelectedSensorSettings();
    updateCombinedScanFrame();
}

// Shows or hides the selected objects together. A mixed selection is first made fully visible: one
// checked and one unchecked row both become checked, and the next use unchecks both. It does
// nothing while a text field has the focus, so typing does not trigger it.
void LidarTab::toggleSelectedObjectsVisible()
{
    if (lidarTabFocusInTextField() || selectedObjectIds.isEmpty() || !objectList)
        return;
    QList<QListWidgetItem *> rows;
    bool allChecked = true;
    for (int row = 0; row < objectList->count(); ++row) {
        QListWidgetItem *item = objectList->item(row);
        if (!selectedObjectIds.contains(LayerListWidget::itemId(item)))
            continue;
        rows << item;
        allChecked = allChecked && item->checkState() == Qt::Checked;
    }
    if (rows.isEmpty())
        return;
    // The rows and the new state are settled before this, so changing one check mark cannot alter
    // the decision for the next. The whole group becomes one undo step.
    beginUndoStep();
    for (QListWidgetItem *item : std::as_const(rows))
        item->setCheckState(allChecked ? Qt::Unchecked : Qt::Checked);
    commitUndoStep();
    giveViewFocus(Qt::ShortcutFocusReason);
}

// Does for the scan points what toggleSelectedObjectsVisible does for whole objects, by the
// show_points setting. It walks the sensors, so other selected objects are ignored. A missing key
// counts as shown: if one of two sensors is hidden, both are shown first.
void LidarTab::toggleSelectedSensorPoints()
{
    if (lidarTabFocusInTextField())
        return;
    QList<LidarSensorObject *> chosen;
    bool allShown = true;
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors) {
        if (!selectedObjectIds.contains(sensor->id))
            continue;
        chosen << sensor.get();
        allShown = allShown && lidarJsonBool(sensor->settings, "show_points", true);
    }
    if (chosen.isEmpty())
        return;
    beginUndoStep();
    for (LidarSensorObject *sensor : std::as_const(chosen))
        sensor->settings.insert(QStringLiteral("show_points"), !allShown);
    updateCombinedScanFrame();
    commitUndoStep();
    giveViewFocus(Qt::ShortcutFocusReason);
}

// Asks all the workers to stop before waiting for the first, so that they wind down side by side.
// Returns false if any was still running at the deadline. With release false the pointers stay,
// and workerFinishedSlot cleans up later; with release true no sensor in the list keeps a worker.
bool LidarTab::stopSensorWorkers(const QList<LidarSensorObject *> &stopping, int waitMs, bool release)
{
    QList<LidarSensorObject *> running;
    for (LidarSensorObject *sensor : stopping) {
        if (sensor && sensor->worker) {
            sensor->worker->stopRequested.exchange(true);
            running << sensor;
        }
    }
    // One bound for all of them: n slow workers cost one wait, not n.
    const QDeadlineTimer deadline(waitMs);
    bool allEnded = true;
    for (LidarSensorObject *sensor : std::as_const(running)) {
        LidarWorkerThread *worker = sensor->worker;
        if (worker->wait(deadline))
            continue;
        allEnded = false;
        if (!release)
            continue;
        // Clearing the pointer keeps the delete loop below away from a thread that is still
        // running, and makes its late reports stale.
        sensor->worker = nullptr;
        // Still inside a driver call: it goes once its thread has ended, and its late
        // reports name a sensor the tab no longer has (or a tab that is gone).
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        // The thread may have ended between the failed wait and the connect above, and its signal
        // would then be missed. Calling deleteLater() twice on one object does no harm.
        if (worker->isFinished())
            worker->deleteLater();
    }
    if (release) {
        for (LidarSensorObject *sensor : std::as_const(running)) {
            // Only workers whose wait succeeded still have their pointer here, so a running thread
            // is not deleted. A finished signal still queued for one of them fails the comparison
            // in workerFinishedSlot.
            if (sensor->worker)
                delete std::exchange(sensor->worker, nullptr);
        }
    }
    return allEnded;
}

void LidarTab::stopSensorWorker(LidarSensorObject &sensor, int waitMs)
{
    stopSensorWorkers({&sensor}, waitMs, true);
}

// The view's callback is removed first, so that no processed frame calls into a tab being torn
// down. The workers are stopped while the sensors still exist, with one 3.5 s limit for all; a
// worker that takes longer deletes itself once its thread has ended.
LidarTab::~LidarTab()
{
    if (scanView)
        scanView->frameProcessedCallback = nullptr;
    QList<LidarSensorObject *> all;
    for (const std::unique_ptr<LidarSensorObject> &sensor : sensors)
        all << sensor.get();
    stopSensorWorkers(all, 3500, true);
}
