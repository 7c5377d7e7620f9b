#include "lidar/netsetup/HokuyoNetworkSettings.h"

#include "lidar/netsetup/SensorTcpLink.h"

#include <QElapsedTimer>

namespace HokuyoNetwork {

namespace {

constexpr int kConnectTimeoutMs = 1500;
constexpr int kExchangeTimeoutMs = 1500;
constexpr int kRebootTimeoutMs = 450;
constexpr int kRebootConfirmMs = 1000;

}  // namespace

bool isSupportedModel(const QString &product)
{
    static const QStringList models = {QStringLiteral("UST-10LX"), QStringLiteral("UST-20LX"), QStringLiteral("UST-10LX-H01"),
                                       QStringLiteral("UTM-30LX-EW")};
    return models.contains(product);
}

bool verifyIdentity(SensorTcpLink &link, Result *result)
{
    QByteArray status;
    QList<QByteArray> lines;
    if (!link.scipExchange("VV", &status, &lines, kExchangeTimeoutMs))
        return false;
    if (status != "00") {
        link.error = QStringLiteral("Sensor rejected VV: %1").arg(QString::fromLatin1(status));
        return false;
    }
    QString vendor;
    for (QByteArray line : lines) {
        if (line.endsWith(';'))
            line.chop(1);
        const QString value = QString::fromLatin1(line.mid(5)).trimmed();
        if (line.startsWith("VEND:"))
            vendor = value;
        else if (line.startsWith("PROD:"))
            result->product = value;
        else if (line.startsWith("SERI:"))
            result->serial = value;
    }
    if (!vendor.contains(QLatin1String("Hokuyo"), Qt::CaseInsensitive) || result->serial.isEmpty()) {
        link.error = QStringLiteral("Could not verify Hokuyo identity and serial number.");
        return false;
    }
    if (isSupportedModel(result->product))
        return true;
    link.error = QStringLiteral("Model %1 is not enabled for network writes. Supported: UST-10LX, UST-10LX-H01, UST-20LX, "
                                "UTM-30LX-EW. Use the model's manufacturer tool.")
                     .arg(result->product);
    return false;
}

Result runTask(const QString &host, int port, bool write, const Result &lastRead,
               const SensorNetworkAddress::Settings &settings, bool restart)
{
    Result result;
    if (write) {
        const QString invalid = SensorNetworkAddress::validationError(settings);
        if (!invalid.isEmpty()) {
            result.message = invalid;
            return result;
        }
        if (!lastRead.ok || lastRead.serial.isEmpty()) {
            result.message = QStringLiteral("Verify the sensor before saving.");
            return result;
        }
    }
    if (port < 1 || port > 65535) {
        result.message = QStringLiteral("Invalid connection port.");
        return result;
    }
    SensorTcpLink link;
    if (!link.connectTo(host, port, kConnectTimeoutMs)) {
        result.message = QStringLiteral("Connection failed: %1").arg(link.error);
        return result;
    }
    if (!verifyIdentity(link, &result)) {
        result.message = link.error;
        return result;
    }
    if (!write) {
        result.ok = true;
        return result;
    }
    if (result.product != lastRead.product || result.serial != lastRead.serial) {
        result.message = QStringLiteral("Sensor identity changed. Verify again; nothing was written.");
        return result;
    }
    result.writeIssued = true;
    QByteArray status;
    QList<QByteArray> lines;
    if (!link.scipExchange(HokuyoNetwork::ipCommand(settings), &status, &lines, kExchangeTimeoutMs)) {
        result.message = link.error
                         + QStringLiteral(" Settings may have changed. No retry or reboot was performed. Check both old and "
                                          "new IP addresses before another write.");
        return result;
    }
    if (status != "00") {
        result.message = QStringLiteral("Sensor rejected network settings (status %1). No retry or reboot was performed.")
                             .arg(QString::fromLatin1(status));
        return result;
    }
    result.ok = true;
    result.message = QStringLiteral("Sensor acknowledged the settings. Port was not changed. Power-cycle the sensor to apply "
                                    "the new IP, then connect. Hardware settings cannot be undone by project Undo.");
    if (!restart)
        return result;
    // The sensor asks for "RB" twice, the first answered "01", the second "00", within a second.
    QElapsedTimer clock;
    clock.start();
    const bool rebooted = link.scipExchange("RB", &status, &lines, kRebootTimeoutMs) && status == "01"
                    && link.scipExchange("RB", &status, &lines, kRebootTimeoutMs) && status == "00"
                    && clock.elapsed() < kRebootConfirmMs;
    if (rebooted)
        result.message = QStringLiteral("Sensor acknowledged the settings and reboot. Wait for startup, then connect using the "
                                        "new IP. Port was not changed. Check the PC subnet if connection fails.");
    else
        result.message += QStringLiteral(" Automatic reboot was not confirmed; power-cycle manually.");
    return result;
}

}  // namespace HokuyoNetwork
