// "Search LiDAR" on the lidar tab: the found sensors become sensor objects that connect
// by themselves.
#include "lidar/LidarTab.h"

#include "lidar/LidarNetworkSearchDialog.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kAutoConnectDelayMs = 150;

}  // namespace

void LidarTab::runLidarSearch()
{
    QList<DiscoveredLidarDevice> found;
    {
        LidarNetworkSearchDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        found = dialog.results;
    }
    for (const DiscoveredLidarDevice &device : found) {
        const bool serial = device.transport == QLatin1String("serial");
        if (serial ? device.serialPort.isEmpty() : device.host.isEmpty())
            continue;
        QJsonObject settings;
        settings.insert(QStringLiteral("name"), device.model);
        settings.insert(QStringLiteral("connection_type"), device.transport);
        if (serial) {
            settings.insert(QStringLiteral("serial_port"), device.serialPort);
            settings.insert(QStringLiteral("baud_rate"), device.baudRate);
        } else {
            settings.insert(QStringLiteral("host"), device.host);
            settings.insert(QStringLiteral("network_port"), device.port);
        }
        settings.insert(QStringLiteral("auto_connect"), true);
        if (device.sensorType == QLatin1String("hokuyo"))
            addHokuyoSensor(settings);
        else
            addRplidarSensor(settings);
    }
    const QPointer<LidarTab> tab(this);
    QTimer::singleShot(kAutoConnectDelayMs, this, [tab] {
        if (tab)
            tab->startAutoConnectSensors();
    });
}
