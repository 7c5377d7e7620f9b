/*
 * Reads or changes a sensor's Ethernet settings in one blocking pass over a fresh TCP connection.
 * runTask() checks its input, connects, reads the current settings, and for a write compares them
 * with the caller's earlier read before it sends anything. parseEthCfgReply() turns replies into a
 * Result, and ethCfgParameters() turns settings into the number list that serves both as command
 * text and as the form in which settings are compared.
 */
#include "lidar/netsetup/VisioscanNetworkSettings.h"

#include "lidar/netsetup/SensorTcpLink.h"

#include <QRegularExpression>
#include <QStringList>

namespace VisioscanNetwork {

namespace {

constexpr int kConnectTimeoutMs = 1500;

// One to five decimal digits, so "00192" passes and a number too long to be an octet fails.
bool decimalToken(const QString &token, int max, int *value)
{
    // Five digits at most also means that toInt() cannot overflow before the range check.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(token).hasMatch())
        return false;
    *value = token.toInt();
    return *value <= max;
}

Settings settingsOf(const Result &r) { return {r.ip, r.mask, r.gateway, r.port}; }

}  // namespace

// Fills the result field by field, so after a return of false it may hold a mix of new and old
// values and must not be used. The token count is checked first, which keeps each index below in
// range: 2 words, 6 MAC bytes for a read, 12 octets and the port.
bool parseEthCfgReply(const QString &reply, bool isRead, Result *result)
{
    const QStringList tokens = reply.simplified().split(QLatin1Char(' '));
    if (tokens.size() != (isRead ? 21 : 15))
        return false;
    if (tokens[0] != (isRead ? QLatin1String("cRA") : QLatin1String("cWA"))
        || tokens[1] != (isRead ? QLatin1String("GetEthCfg") : QLatin1String("SetEthCfg")))
        return false;
    int at = 2;
    if (isRead) {
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,2}$"));
        result->mac.clear();
        for (; at < 8; ++at) {
            if (!hex.match(tokens[at]).hasMatch())
                return false;
            // MAC bytes are hexadecimal while the octets and the port are decimal, so a token of
            // 10 means 16 here and 10 further down.
            result->mac.append(char(tokens[at].toInt(nullptr, 16)));
        }
        // A zero or group address is no sensor's own.
        if (result->mac == QByteArray(6, '\0') || (std::uint8_t(result->mac[0]) & 1))
            return false;
    }
    // Each octet goes through a number and back, which drops leading zeros: 00192 00168 0 1
    // becomes 192.168.0.1.
    QString *texts[3] = {&result->ip, &result->mask, &result->gateway};
    for (QString *text : texts) {
        QStringList octets;
        for (int i = 0; i < 4; ++i, ++at) {
            int value = 0;
            if (!decimalToken(tokens[at], 255, &value))
                return false;
            octets << QString::number(value);
        }
        *text = octets.join(QLatin1Char('.'));
    }
    int port = 0;
    if (!decimalToken(tokens[at], 65535, &port) || port < 1024)
        return false;
    result->port = port;
    return true;
}

QString ethCfgParameters(const Settings &settings)
{
    QStringList numbers;
    for (const QString &text : {settings.ip, settings.mask, settings.gateway})
        for (const QString &part : text.split(QLatin1Char('.')))
            numbers << QString::number(part.toInt());
    numbers << QString::number(settings.port);
    return numbers.join(QLatin1Char(' '));
}

Result runTask(const QString &host, int port, bool write, const Result &lastRead, const Settings &settings)
{
    Result result;
    if (write) {
        const QString invalid = validationError(settings);
        if (!invalid.isEmpty()) {
            result.message = invalid;
            return result;
        }
        // The earlier read is what the fresh one is compared with, so a write cannot go ahead
        // without it.
        if (!lastRead.ok || lastRead.mac.size() != 6) {
            result.message = QStringLiteral("Read settings from the sensor before saving.");
            return result;
        }
    }
    if (port < 1 || port > 65535) {
        result.message = QStringLiteral("Invalid connection port.");
        return result;
    }
    SensorTcpLink link;
    if (!link.connectTo(host, port, kConnectTimeoutMs)) {
        result.message = link.error;
        return result;
    }
    const QString reply = link.asciiExchange(QStringLiteral("cRN GetEthCfg"));
    if (reply.isEmpty() || !parseEthCfgReply(reply, true, &result)) {
        // An error set by the link is kept, as it tells more than the general text.
        if (link.error.isEmpty())
            link.error = QStringLiteral("Invalid/unsupported GetEthCfg response. MAC-capable firmware P35+ and ASCII mode are required.");
        result.message = link.error;
        return result;
    }
    if (!write) {
        result.ok = true;
        return result;
    }
    // Catches a different device at the same address as well as settings changed by someone else
    // since the user's read.
    if (result.mac != lastRead.mac || ethCfgParameters(settingsOf(result)) != ethCfgParameters(settingsOf(lastRead))) {
        result.message = QStringLiteral("Sensor MAC or network settings changed. Read again; nothing was written.");
        return result;
    }
    const QString parameters = ethCfgParameters(settings);
    if (parameters == ethCfgParameters(settingsOf(result))) {
        result.ok = true;
        result.message = QStringLiteral("No settings changed.");
        return result;
    }
    // Set before the exchange, so that it stays true when the reply is lost.
    result.writeIssued = true;
    const QString answer = link.asciiExchange(QStringLiteral("cWN SetEthCfg ") + parameters);
    // Parsed into a separate object, so a broken or differing answer cannot overwrite the values
    // just read. A write reply has no MAC, which is why only the four settings are copied and
    // result.mac is kept.
    Result acknowledged;
    if (!answer.isEmpty() && parseEthCfgReply(answer, false, &acknowledged) && ethCfgParameters(settingsOf(acknowledged)) == parameters) {
        result.ok = true;
        result.ip = acknowledged.ip;
        result.mask = acknowledged.mask;
        result.gateway = acknowledged.gateway;
        result.port = acknowledged.port;
        result.message = QStringLiteral("Sensor acknowledged the network settings. Connect using %1:%2. If needed, power-cycle the "
                                        "sensor and check the PC subnet/firewall. Reconnection has not been verified. Hardware "
                                        "changes cannot be reverted with project Undo.")
                             .arg(result.ip)
                             .arg(result.port);
    } else {
        // Without a matching answer the sensor may be at its old or its new address, so the
        // message names both.
        result.message = QStringLiteral("No matching SetEthCfg acknowledgement. The settings may already have changed. No retry or "
                                        "reboot was performed. Check both %1:%2 and %3:%4 before another write.")
                             .arg(host)
                             .arg(port)
                             .arg(settings.ip)
                             .arg(settings.port);
    }
    return result;
}

}  // namespace VisioscanNetwork
