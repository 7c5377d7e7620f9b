/*
 * Turns typed addresses into 32-bit values and checks them against one set of IPv4 rules,
 * returning the message of the first rule that fails. All the validationError() functions end in
 * addressRules(). The RPLIDAR one brings its own parser and wording, while the UsrK7Network and
 * VisioscanNetwork ones reuse the sensor check and then test a port. ipCommand() validates again
 * itself, so rejected settings yield no command bytes.
 */
#include "lidar/netsetup/NetworkSettingsValidation.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

struct Messages {
    const char *parse;
    const char *mask;
    const char *ip;
    const char *gateway;
};

constexpr Messages kSensorMessages = {
    "Enter IPv4 addresses as four decimal octets (0-255).",
    "Subnet mask must be contiguous, from /1 to /30.",
    "Sensor IP must be a unicast host address.",
    "Gateway must be a different host in the same subnet, or 0.0.0.0.",
};

constexpr Messages kRplidarMessages = {
    "Enter four decimal octets (0-255) for each IPv4 address.",
    "Use a contiguous subnet mask with a prefix from /1 to /30.",
    "IP must be a unicast host address, not a network or broadcast address.",
    "Gateway must be a different host in the same subnet, or 0.0.0.0 for no gateway.",
};

bool unicastHost(std::uint32_t address, std::uint32_t hostMask)
{
    // Refuses 0.x.x.x, loopback 127.x.x.x, and everything from 224 up, which is multicast and
    // reserved space.
    const std::uint32_t first = address >> 24;
    if (first == 0 || first == 127 || first >= 224)
        return false;
    const std::uint32_t host = address & hostMask;
    return host != 0 && host != hostMask;
}

// The rules after parsing, shared by both families; only the wording differs.
QString addressRules(std::uint32_t ip, std::uint32_t mask, std::uint32_t gateway, const Messages &m)
{
    const std::uint32_t hostMask = ~mask;
    if (mask == 0 || hostMask < 3 || (hostMask & (hostMask + 1)) != 0)
        return QString::fromLatin1(m.mask);
    if (!unicastHost(ip, hostMask))
        return QString::fromLatin1(m.ip);
    if (gateway != 0 && (!unicastHost(gateway, hostMask) || (gateway & mask) != (ip & mask) || gateway == ip))
        return QString::fromLatin1(m.gateway);
    return {};
}

void octetsOf(std::uint32_t value, std::uint8_t out[4])
{
    // The shifts are 24, 16, 8 and 0, so 0xC0A8000A becomes 192, 168, 0, 10.
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(value >> (24 - 8 * i));
}

// The port is checked only once the addresses pass, so the first failing rule is reported.
QString addressThenPort(const QString &ip, const QString &mask, const QString &gateway, std::int32_t port,
                        std::int32_t lowest, const char *portMessage)
{
    const QString address = SensorNetworkAddress::validationError({ip, mask, gateway});
    if (!address.isEmpty())
        return address;
    if (port < lowest || port > 65535)
        return QString::fromLatin1(portMessage);
    return {};
}

}  // namespace

namespace SensorNetworkAddress {

bool parseIpv4(const QString &text, std::uint32_t *value)
{
    // Function-local static: created once, thread-safely, and shared by the pool's tasks.
    // \z, not $: "$" also matches before a final newline.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]{1,3}(\\.[0-9]{1,3}){3}\\z"));
    if (!pattern.match(text).hasMatch())
        return false;
    std::uint32_t result = 0;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        // The pattern admits at most three ASCII digits, so toInt() cannot fail or overflow; only
        // 256 to 999 remain to be refused.
        const int octet = part.toInt();
        if (octet > 255)
            return false;
        result = (result << 8) | std::uint32_t(octet);
    }
    *value = result;
    return true;
}

QString formatOctets(const std::uint8_t octets[4])
{
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

QString validationError(const Settings &settings)
{
    std::uint32_t ip = 0, mask = 0, gateway = 0;
    // Evaluation stops at the first text that does not parse, and the message does not tell which
    // one it was.
    if (!parseIpv4(settings.ip, &ip) || !parseIpv4(settings.mask, &mask) || !parseIpv4(settings.gateway, &gateway))
        return QString::fromLatin1(kSensorMessages.parse);
    return addressRules(ip, mask, gateway, kSensorMessages);
}

}  // namespace SensorNetworkAddress

namespace UsrK7Network {

QString validationError(const Settings &settings)
{
    return addressThenPort(settings.ip, settings.mask, settings.gateway, settings.localPort, 1, "Local Port must be 1-65535.");
}

bool credentialsValid(const QString &user, const QString &password)
{
    for (const QString &text : {user, password}) {
        // size() counts UTF-16 units, which equals the byte count once the loop below has let only
        // ASCII through.
        if (text.isEmpty() || text.size() > 5)
            return false;
        for (QChar c : text)
            if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                return false;
    }
    return true;
}

}  // namespace UsrK7Network

namespace VisioscanNetwork {

QString validationError(const Settings &settings)
{
    return addressThenPort(settings.ip, settings.mask, settings.gateway, settings.port, 1024, "Sensor port must be 1024-65535.");
}

}  // namespace VisioscanNetwork

namespace HokuyoNetwork {

QByteArray ipCommand(const SensorNetworkAddress::Settings &settings)
{
    if (!SensorNetworkAddress::validationError(settings).isEmpty())
        return {};
    QByteArray command("$IP");
    for (const QString &text : {settings.ip, settings.mask, settings.gateway}) {
        std::uint32_t value = 0;
        // The return value can be ignored because validationError() has already parsed the same
        // texts.
        SensorNetworkAddress::parseIpv4(text, &value);
        std::uint8_t octets[4];
        octetsOf(value, octets);
        for (std::uint8_t octet : octets)
            command += QByteArray::number(octet).rightJustified(3, '0');
    }
    return command;
}

}  // namespace HokuyoNetwork

namespace RplidarNetwork {

bool parseOctets(const QString &text, std::uint8_t octets[4], std::uint32_t *value)
{
    // Keeping empty parts makes "1.2.3.4." five parts and "1..2.3" four with an empty one, so both
    // are refused.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return false;
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        const QString &part = parts[i];
        if (part.isEmpty() || part.size() > 3)
            return false;
        // toInt() alone would accept a sign or surrounding blanks, such as "+1".
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const int octet = part.toInt();
        if (octet > 255)
            return false;
        octets[i] = std::uint8_t(octet);
        result = (result << 8) | std::uint32_t(octet);
    }
    *value = result;
    return true;
}

QString validationError(const QString &ip, const QString &mask, const QString &gateway, rplidar::IpConfig *block)
{
    std::uint32_t ipValue = 0, maskValue = 0, gatewayValue = 0;
    // Evaluation stops at the first failure, so a bad mask leaves block->ip filled and
    // block->gateway untouched. When only addressRules() objects, the whole block is filled
    // although the settings are refused.
    if (!parseOctets(ip, block->ip, &ipValue) || !parseOctets(mask, block->mask, &maskValue)
        || !parseOctets(gateway, block->gateway, &gatewayValue))
        return QString::fromLatin1(kRplidarMessages.parse);
    return addressRules(ipValue, maskValue, gatewayValue, kRplidarMessages);
}

}  // namespace RplidarNetwork
