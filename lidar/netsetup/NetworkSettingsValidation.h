#pragma once
// Checks of the static IPv4 settings that the network dialogs write into sensors and boards.
// Pure functions: an empty text means valid, otherwise one fixed English message that the
// dialogs show unchanged.
#include "platform/rplidar/RplidarTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace SensorNetworkAddress {

// Texts as typed, trimmed by the caller.
struct Settings {
    QString ip;
    QString mask;
    QString gateway;
};

// Dotted decimal, 0..255 per part, leading zeros allowed, no blanks. The first octet ends
// in the most significant byte; *value is written only on success.
bool parseIpv4(const QString &text, std::uint32_t *value);
QString formatOctets(const std::uint8_t octets[4]);
QString validationError(const Settings &settings);

}  // namespace SensorNetworkAddress

namespace UsrK7Network {

struct Settings {
    QString ip;
    QString mask;
    QString gateway;
    std::int32_t localPort = 20108;
};

QString validationError(const Settings &settings);
// 1 to 5 printable ASCII characters each (space included).
bool credentialsValid(const QString &user, const QString &password);

}  // namespace UsrK7Network

namespace VisioscanNetwork {

struct Settings {
    QString ip;
    QString mask;
    QString gateway;
    std::int32_t port = 3050;
};

QString validationError(const Settings &settings);

}  // namespace VisioscanNetwork

namespace HokuyoNetwork {

// "$IP" and the twelve octets of IP, mask and gateway as three zero-padded digits each
// (39 bytes, no terminator); empty for settings that do not validate.
QByteArray ipCommand(const SensorNetworkAddress::Settings &settings);

}  // namespace HokuyoNetwork

namespace RplidarNetwork {

// Trims, then exactly four parts of 1 to 3 digits below 256. Octets are stored as they are
// accepted, so a failed parse may leave some filled.
bool parseOctets(const QString &text, std::uint8_t octets[4], std::uint32_t *value);
// Fills *block as far as the texts parse; use it only when the result is empty.
QString validationError(const QString &ip, const QString &mask, const QString &gateway, rplidar::IpConfig *block);

}  // namespace RplidarNetwork
