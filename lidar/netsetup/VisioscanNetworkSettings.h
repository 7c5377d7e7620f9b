#pragma once
// Reading and writing the Ethernet configuration of a VISIOSCAN sensor through its ASCII
// command interface over TCP ("cRN GetEthCfg", "cWN SetEthCfg ...").
#include "lidar/netsetup/NetworkSettingsValidation.h"

#include <QByteArray>
#include <QString>

namespace VisioscanNetwork {

struct Result {
    bool ok = false;
    bool writeIssued = false;  // "cWN SetEthCfg" went out
    QString ip;
    QString mask;
    QString gateway;
    int port = 3050;
    QByteArray mac;
    QString message;
};

// Blocking, for a pool thread. A write reads the sensor again on its own connection and
// writes only when MAC and settings are still those of `lastRead`.
Result runTask(const QString &host, int port, bool write, const Result &lastRead, const Settings &settings);
// A read reply has 21 tokens (with the MAC), a write reply 15; white space is collapsed.
bool parseEthCfgReply(const QString &reply, bool isRead, Result *result);
// Twelve octets and the port in decimal, joined by single blanks.
QString ethCfgParameters(const Settings &settings);

}  // namespace VisioscanNetwork
