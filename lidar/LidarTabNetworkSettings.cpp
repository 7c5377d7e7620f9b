// "Sensor Network Settings..." on the lidar tab: the dialog of the selected sensor's family,
// and the sensor object moved to the address its device acknowledged.
#include "lidar/LidarTab.h"

#include "lidar/LidarWorkerThread.h"
#include "guidetab/CheckedSpinBox.h"
#include "lidar/netsetup/HokuyoNetworkSettingsDialog.h"
#include "lidar/netsetup/RplidarNetworkSettingsDialog.h"
#include "lidar/netsetup/VisioscanNetworkSettingsDialog.h"

#include <QComboBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// Connected sensors keep their connection open; no device may change under them.
bool sensorUsesAddress(const LidarSensorObject &sensor, bool selected, const QHostAddress &address)
{
    if (!sensor.worker)
        return false;
    return selected || QHostAddress(sensor.settings.value(QStringLiteral("host")).toString()) == address;
}

}  // namespace

void LidarTab::openSensorNetworkSettings()
{
    if (selectedSensorIndex < 0 || selectedSensorIndex >= int(sensors.size()))
        return;
    const LidarSensorObject &selected = *sensors[std::size_t(selectedSensorIndex)];
    const QString type = selected.settings.value(QStringLiteral("sensor_type")).toString();
    if (type != QLatin1String("hokuyo") && type != QLatin1String("visioscan") && type != QLatin1String("rplidar"))
        return;
    const int connection = sensorConnectionCombo->currentData().toInt();
    if (connection != 1 && connection != 2)
        return;
    if (type == QLatin1String("hokuyo") && connection != 1)
        return;

    const QString host = sensorHostEdit->text().trimmed();
    const QHostAddress address(host);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) {
        QMessageBox::warning(this, tr("Sensor Network Settings"), tr("Enter the sensor's current IPv4 address first."),
                             QMessageBox::Ok);
        return;
    }
    // The dialog would talk to an older port than the one the field shows.
    if (const QString refused = refusedEntryMessage(sensorNetworkPortSpin); !refused.isEmpty()) {
        QMessageBox::warning(this, tr("Sensor Network Settings"), refused, QMessageBox::Ok);
        return;
    }
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        if (sensorUsesAddress(*sensors[i], int(i) == selectedSensorIndex, address)) {
            QMessageBox::information(this, tr("Sensor Network Settings"),
                                     tr("Disconnect all objects using this sensor before changing its network settings."),
                                     QMessageBox::Ok);
            return;
        }
    }

    saveSelectedSensorSettings();
    const int sensorId = sensors[std::size_t(selectedSensorIndex)]->id;
    const QString name = sensors[std::size_t(selectedSensorIndex)]->name;
    // Nothing the dialog's events do may write half-changed panel values into the sensor.
    const bool guard = std::exchange(panelUpdating, true);
    int port = sensorNetworkPortSpin->value();
    QString newHost;
    if (type == QLatin1String("visioscan")) {
        VisioscanNetworkSettingsDialog dialog(name, host, port, this);
        if (dialog.exec() == QDialog::Accepted) {
            newHost = dialog.newHost();
            port = dialog.newPort();
        }
    } else if (type == QLatin1String("hokuyo")) {
        HokuyoNetworkSettingsDialog dialog(name, host, port, this);
        if (dialog.exec() == QDialog::Accepted)
            newHost = dialog.newHost();
    } else {
        RplidarNetworkSettingsDialog dialog(name, host, port, connection == 2, this);
        if (dialog.exec() == QDialog::Accepted) {
            newHost = dialog.newHost();
            // 0: the sensor's own write keeps the port; only a board in front of it changes it.
            if (dialog.newPort() >= 1)
                port = dialog.newPort();
        }
    }

    if (!newHost.isEmpty()) {
        if (LidarSensorObject *sensor = sensorById(sensorId)) {
            sensor->settings.insert(QStringLiteral("host"), newHost);
            sensor->settings.insert(QStringLiteral("network_port"), port);
            sensor->status = tr("Network settings acknowledged. Connect using the new IP/port.");
            if (selectedSensorIndex >= 0 && sensors[std::size_t(selectedSensorIndex)]->id == sensorId) {
                const QSignalBlocker hostBlocker(sensorHostEdit);
                const QSignalBlocker portBlocker(sensorNetworkPortSpin);
                sensorHostEdit->setText(newHost);
                sensorNetworkPortSpin->setValue(port);
                sensorStatusLabel->setText(sensor->status);
            }
        }
        updateCombinedScanFrame();
    }
    panelUpdating = guard;
}
