#include "lidar/LidarDiscovery.h"

#include "lidar/UrgDriver.h"
#include "lidar/netsetup/NetworkEnvironment.h"
#include "lidar/netsetup/ScipReply.h"
#include "platform/rplidar/RplidarChannel.h"
#include "platform/rplidar/RplidarDriver.h"

#include <QRegularExpression>

#include <memory>

namespace lidardiscovery {

QByteArray rplidarInfoRequest() { return QByteArray("\xA5\x50", 2); }
QByteArray rplidarStopRequest() { return QByteArray("\xA5\x25", 2); }
QByteArray hokuyoVersionRequest() { return QByteArrayLiteral("VV\n"); }

QString rplidarModelText(const rplidar::DeviceInfo &info)
{
    return QStringLiteral("RPLIDAR (ID: %1)").arg(info.model);
}

QString rplidarInformationText(const rplidar::DeviceInfo &info)
{
    const QByteArray serial(reinterpret_cast<const char *>(info.serialNumber), sizeof info.serialNumber);
    return QStringLiteral("Firmware %1.%2, Hardware %3, Serial %4")
        .arg(info.firmwareVersion >> 8)
        .arg(info.firmwareVersion & 0xFF)
        .arg(info.hardwareVersion)
        .arg(QString::fromLatin1(serial.toHex().toUpper()));
}

bool parseRplidarInfoReply(const QByteArray &received, rplidar::DeviceInfo *info)
{
    const qsizetype start = received.indexOf(QByteArray("\xA5\x5A", 2));
    if (start < 0 || received.size() - start < kRplidarInfoReplyBytes)
        return false;
    const auto byte = [&](int offset) { return std::uint8_t(received.at(start + offset)); };
    info->model = byte(7);
    info->firmwareVersion = std::uint16_t(byte(9) << 8 | byte(8));
    info->hardwareVersion = byte(10);
    for (int i = 0; i < 16; ++i)
        info->serialNumber[i] = byte(11 + i);
    return true;
}

bool parseHokuyoVersionReply(const QByteArray &received, QString *model)
{
    QByteArray text = received;
    text.replace("\r\n", "\n");
    // The value must be complete: a PROD line cut between two segments would give half a model.
    static const QRegularExpression prodLine(QStringLiteral("(?:^|\\n)PROD:([^;\\r\\n]+)[;\\n]"));
    const QRegularExpressionMatch match = prodLine.match(QString::fromLatin1(text));
    if (match.hasMatch()) {
        const QString value = match.captured(1).trimmed();
        *model = value.isEmpty() ? QStringLiteral("Hokuyo URG") : value;
        return true;
    }
    // Without a PROD line the whole frame must be in, so that a PROD line still on its way
    // is not missed; the echo must come with a checked "00" status.
    QByteArray status;
    if (!text.contains("\n\n") || !HokuyoNetwork::scipStatusLine(text, "VV", &status) || status != "00")
        return false;
    *model = QStringLiteral("Hokuyo URG");
    return true;
}

DiscoveredLidarDevice rplidarNetworkDevice(const rplidar::DeviceInfo &info, const QString &transport,
                                           const QString &host, int port)
{
    DiscoveredLidarDevice device;
    device.sensorType = QStringLiteral("rplidar");
    device.transport = transport;
    device.model = rplidarModelText(info);
    device.host = host;
    device.port = port;
    device.information = rplidarInformationText(info);
    return device;
}

DiscoveredLidarDevice hokuyoNetworkDevice(const QString &model, const QString &host, int port)
{
    DiscoveredLidarDevice device;
    device.sensorType = QStringLiteral("hokuyo");
    device.transport = QStringLiteral("tcp");
    device.model = model;
    device.host = host;
    device.port = port;
    device.information = QStringLiteral("SCIP2.0 response");
    return device;
}

}  // namespace lidardiscovery

DiscoveredLidarDevice probeSerialPort(const QString &portName)
{
    static const int rates[] = {256000, 115200, 460800, 230400, 153600, 57600, 38400, 19200, 9600};
    const std::string path = portName.toLocal8Bit().toStdString();
    for (const int rate : rates) {
        std::unique_ptr<rplidar::Driver> driver;
        std::unique_ptr<rplidar::Channel> channel;
        if (rplidar::failed(rplidar::createDriver(&driver)) ||
            rplidar::failed(rplidar::createSerialChannel(path, rate, &channel)))
            continue;
        rplidar::DeviceInfo info;
        rplidar::Result result = driver->connect(channel.get());
        if (rplidar::succeeded(result)) {
            result = driver->getDeviceInfo(&info, 500);
            driver->disconnect();
        }
        driver.reset();
        channel.reset();
        if (rplidar::succeeded(result)) {
            DiscoveredLidarDevice device;
            device.sensorType = QStringLiteral("rplidar");
            device.transport = QStringLiteral("serial");
            device.model = lidardiscovery::rplidarModelText(info);
            device.serialPort = portName;
            device.baudRate = rate;
            device.information = lidardiscovery::rplidarInformationText(info);
            return device;
        }
    }

    qrk::Urg_driver urg;
    urg.set_timeout_msec(500);
    if (!urg.open(path.c_str(), 115200, qrk::Lidar::Serial))
        return {};
    DiscoveredLidarDevice device;
    device.sensorType = QStringLiteral("hokuyo");
    device.transport = QStringLiteral("serial");
    device.model = QString::fromLocal8Bit(urg.product_type()).trimmed();
    if (device.model.isEmpty())
        device.model = QStringLiteral("Hokuyo URG");
    device.serialPort = portName;
    device.baudRate = 115200;
    device.information = QStringLiteral("Serial %1, Firmware %2")
                             .arg(QString::fromLocal8Bit(urg.serial_id()).trimmed(),
                                  QString::fromLocal8Bit(urg.firmware_version()).trimmed());
    urg.close();
    return device;
}

QStringList listSerialPorts() { return netenv::serialPortNames(); }
