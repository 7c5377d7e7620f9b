#pragma once
// Writing a static IPv4 address, mask and gateway into an Ethernet Hokuyo sensor over SCIP
// 2.0: identity verified ("VV"), "$IP" acknowledged, optionally rebooted ("RB" twice).
#include "lidar/netsetup/NetworkSettingsValidation.h"

#include <QString>

class SensorTcpLink;

namespace HokuyoNetwork {

struct Result {
    bool ok = false;
    bool writeIssued = false;  // "$IP" went out; whatever followed, the sensor may have changed
    QString product;
    QString serial;
    QString message;
};

// Blocking, for a pool thread. A write verifies the sensor again on its own connection and
// refuses when it is not the unit `lastRead` verified.
Result runTask(const QString &host, int port, bool write, const Result &lastRead,
               const SensorNetworkAddress::Settings &settings, bool restart);
bool verifyIdentity(SensorTcpLink &link, Result *result);
bool isSupportedModel(const QString &product);

}  // namespace HokuyoNetwork
