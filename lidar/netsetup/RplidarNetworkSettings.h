#pragma once
// Reading and writing the static IPv4 configuration an Ethernet RPLIDAR keeps, through the
// RPLIDAR layer over the sensor's own TCP or UDP connection.
#include "platform/rplidar/RplidarTypes.h"

#include <QByteArray>
#include <QString>

namespace RplidarNetwork {

struct Result {
    bool ok = false;
    bool writeIssued = false;
    bool restarted = false;
    QString message;
    QByteArray serial;  // 16 bytes from the device information
    rplidar::IpConfig block;
};

// Blocking, for a pool thread. A write reads serial and configuration again first and
// writes only when both are still those of `lastRead`.
Result runTask(const QString &host, int port, bool udp, bool write, const Result &lastRead, const rplidar::IpConfig &block,
               bool restart);
// 32 upper-case hexadecimal digits, no separators.
QString serialText(const QByteArray &serial);

}  // namespace RplidarNetwork
