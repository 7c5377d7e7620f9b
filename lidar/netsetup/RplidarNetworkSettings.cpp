/*
 * Reads a sensor's network block or replaces it, opening a new TCP or UDP channel for each call.
 * exchange() does the work in a fixed order: create, connect, read serial and current block, and
 * for a write compare these with lastRead, send the new block and optionally reset. runTask() owns
 * the driver and channel, turns exceptions into a message and disconnects at the end. Result
 * carries ok, writeIssued and a message, so that a refusal before the write can be told from a
 * failure during it.
 */
#include "lidar/netsetup/RplidarNetworkSettings.h"

#include "platform/rplidar/RplidarChannel.h"
#include "platform/rplidar/RplidarDriver.h"

#include <exception>

namespace RplidarNetwork {

namespace {

constexpr int kExchangeTimeoutMs = 1500;
constexpr int kResetTimeoutMs = 1000;

// Padded to eight hexadecimal digits, so status 5 reads "00000005".
QString statusText(rplidar::Result status) { return QStringLiteral("%1").arg(std::uint32_t(status), 8, 16, QLatin1Char('0')); }

// Opens, verifies and (for a write) changes the sensor; the caller owns driver and channel
// so they are released however this ends.
void exchange(std::unique_ptr<rplidar::Driver> &driver, std::unique_ptr<rplidar::Channel> &channel, const QString &host, int port,
              bool udp, bool write, const Result &lastRead, const rplidar::IpConfig &block, bool restart, Result &result)
{
    const std::string address = host.toUtf8().toStdString();
    rplidar::Result status = rplidar::createDriver(&driver);
    if (rplidar::succeeded(status))
        status = udp ? rplidar::createUdpChannel(address, port, &channel) : rplidar::createTcpChannel(address, port, &channel);
    // Any failure to create either object, including a null pointer with a good status, is
    // reported as the same code.
    if (rplidar::failed(status) || !driver || !channel)
        status = rplidar::kCannotCreate;
    else
        status = driver->connect(channel.get());
    rplidar::DeviceInfo info;
    if (rplidar::succeeded(status)) {
        status = driver->getDeviceInfo(&info, kExchangeTimeoutMs);
        if (rplidar::succeeded(status)) {
            // The length is given explicitly because the serial is binary; without it the copy
            // would end at the first zero byte.
            result.serial = QByteArray(reinterpret_cast<const char *>(info.serialNumber), 16);
            status = driver->getLidarIpConf(&result.block, kExchangeTimeoutMs);
        }
    }
    // Collects failures from creating, connecting and both reads, so past this point result.serial
    // and result.block hold what the sensor just reported.
    if (rplidar::failed(status)) {
        result.message = QStringLiteral("Cannot read sensor network settings (0x%1). Check the connection and firmware. This SDK "
                                        "feature is intended for LPX/S2E; Ethernet bridges may not support it.")
                             .arg(statusText(status));
        return;
    }
    if (!write) {
        result.ok = true;
        return;
    }
    // Comparing the whole block as well as the serial also refuses a write when the same sensor
    // was reconfigured since the last read.
    if (!lastRead.ok || lastRead.serial != result.serial || !(lastRead.block == result.block)) {
        result.message = QStringLiteral("Sensor identity or network settings changed. Read the settings again before saving.");
        return;
    }
    // Set before the call, so that an exception thrown out of it is still reported as a possible
    // change.
    result.writeIssued = true;
    status = driver->setLidarIpConf(block, kExchangeTimeoutMs);
    // A failed status does not prove that nothing was written, since the acknowledgement itself
    // may have been lost; ok stays false and no reset follows.
    if (rplidar::failed(status)) {
        result.message = QStringLiteral("No successful write acknowledgement (0x%1). The IP may already have changed. No retry or "
                                        "restart was performed. Check both old and new addresses before trying again.")
                             .arg(statusText(status));
        return;
    }
    // Success rests on the acknowledgement alone: a failed reset leaves ok true and only adds a
    // sentence to the message.
    result.ok = true;
    result.block = block;
    if (restart)
        result.restarted = rplidar::succeeded(driver->reset(kResetTimeoutMs));
    result.message = QStringLiteral("Sensor acknowledged the new settings. Reconnect using the new IP. If it does not respond, "
                                    "power-cycle the sensor and check the PC subnet. Port was not changed.");
    if (restart && !result.restarted)
        result.message += QStringLiteral(" Restart command could not be sent.");
}

}  // namespace

// Two digits per byte, so a 16-byte serial becomes 32 characters.
QString serialText(const QByteArray &serial) { return QString::fromLatin1(serial.toHex()).toUpper(); }

Result runTask(const QString &host, int port, bool udp, bool write, const Result &lastRead, const rplidar::IpConfig &block,
               bool restart)
{
    Result result;
    // The channel outlives the driver that uses it.
    std::unique_ptr<rplidar::Channel> channel;
    std::unique_ptr<rplidar::Driver> driver;
    try {
        exchange(driver, channel, host, port, udp, write, lastRead, block, restart, result);
    } catch (const std::exception &) {
        // ok may already be true if the exception came after the acknowledgement, for instance
        // during the reset, so it is cleared here.
        result.ok = false;
        result.message = result.writeIssued ? QStringLiteral("Communication failed during save. Settings may have changed; check "
                                                             "both addresses before retrying.")
                                            : QStringLiteral("Could not communicate with the sensor.");
    }
    // The driver is null when its creation failed; otherwise this runs after success, failure and
    // exception alike, while the channel still exists.
    if (driver)
        driver->disconnect();
    return result;
}

}  // namespace RplidarNetwork
