#pragma once
// What the sensor search asks of a host or a serial port, and how an answer is judged.
#include "platform/rplidar/RplidarTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// One sensor that answered the search.
struct DiscoveredLidarDevice {
    QString sensorType;  // "rplidar" or "hokuyo"
    QString transport;   // "tcp", "udp" or "serial"
    QString model;
    QString host;  // empty for "serial"
    int port = 0;  // 0 for "serial"
    QString serialPort;
    int baudRate = 0;  // the rate that answered, "serial" only
    QString information;
};

namespace lidardiscovery {

constexpr int kRplidarInfoReplyBytes = 27;  // descriptor and payload, counted from A5 5A

QByteArray rplidarInfoRequest();  // A5 50
QByteArray rplidarStopRequest();  // A5 25
QByteArray hokuyoVersionRequest();  // "VV" LF

QString rplidarModelText(const rplidar::DeviceInfo &info);
QString rplidarInformationText(const rplidar::DeviceInfo &info);

// True once the bytes hold a device-information reply (garbage before A5 5A is skipped).
bool parseRplidarInfoReply(const QByteArray &received, rplidar::DeviceInfo *info);

// True once the bytes are a Hokuyo's answer to "VV": a complete PROD line, or the echo with
// a valid "00" status line and the end of the frame. An echo alone, which any service that
// repeats its input gives, is not enough.
bool parseHokuyoVersionReply(const QByteArray &received, QString *model);

// The device found by answers over the network.
DiscoveredLidarDevice rplidarNetworkDevice(const rplidar::DeviceInfo &info, const QString &transport,
                                           const QString &host, int port);
DiscoveredLidarDevice hokuyoNetworkDevice(const QString &model, const QString &host, int port);

}  // namespace lidardiscovery

// Blocking, for a pool thread: an RPLIDAR at any of nine rates, else a Hokuyo at 115200.
// Nothing found gives a device with every field empty.
DiscoveredLidarDevice probeSerialPort(const QString &portName);
QStringList listSerialPorts();
