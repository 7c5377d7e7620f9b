// RPLIDAR answers to the driver's requests (device information, health, model name, scan
// modes, motor, network settings) and the scan that follows, over a channel that hands out
// the input in pieces instead of a serial port or socket. The first byte is the piece size.
#include "fuzz/FuzzSupport.h"
#include "platform/rplidar/RplidarChannel.h"
#include "platform/rplidar/RplidarDriver.h"

#include <vector>

namespace {

class ReplayChannel : public rplidar::Channel {
public:
    ReplayChannel(const std::uint8_t *data, std::size_t size, std::size_t piece)
        : m_data(data), m_size(size), m_piece(piece)
    {
    }
    bool open() override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &) override { return m_open; }
    int read(QByteArray *into, int) override
    {
        // Once the input is used up the peer has gone: every later wait ends at once.
        if (!m_open || m_at >= m_size)
            return -1;
        const std::size_t count = std::min(m_piece, m_size - m_at);
        into->append(reinterpret_cast<const char *>(m_data + m_at), qsizetype(count));
        m_at += count;
        return int(count);
    }
    // Nothing has arrived before it is read.
    void clearInput() override {}

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_piece;
    std::size_t m_at = 0;
    bool m_open = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    ReplayChannel channel(data + 1, size - 1, std::size_t(data[0]) + 1);
    channel.open();
    rplidar::Driver driver;
    if (driver.connect(&channel) != rplidar::kOk)
        return 0;
    constexpr int kWaitMs = 20;
    rplidar::DeviceInfo info;
    driver.getDeviceInfo(&info, kWaitMs);
    rplidar::DeviceHealth health;
    driver.getHealth(&health, kWaitMs);
    std::string name;
    driver.getModelName(&name, true, info, kWaitMs);
    driver.getModelName(&name, false, info, kWaitMs);
    std::vector<rplidar::ScanMode> modes;
    driver.getAllSupportedScanModes(&modes, kWaitMs);
    int motorSupport = 0;
    driver.getMotorControlSupport(&motorSupport, kWaitMs);
    rplidar::MotorInfo motor;
    driver.getMotorInfo(&motor, kWaitMs);
    rplidar::IpConfig ip;
    driver.getLidarIpConf(&ip, kWaitMs);
    rplidar::ScanMode used;
    if (driver.startScan(false, true, 0, &used) == rplidar::kOk) {
        std::vector<rplidar::Node> nodes(8192);
        for (int i = 0; i < 4; ++i) {
            std::size_t count = nodes.size();
            if (driver.grabScanDataHq(nodes.data(), &count, kWaitMs) == rplidar::kOk)
                rplidar::Driver::ascendScanData(nodes.data(), count);
        }
    }
    driver.stop(kWaitMs);
    driver.disconnect();
    return 0;
}
