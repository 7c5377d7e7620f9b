#pragma once
// The RPLIDAR request/response protocol over a Channel: information, health, scan modes,
// motor commands, scans and their revolutions. Blocking; one thread uses one driver. The
// channel stays the caller's and must outlive the connection.
#include "platform/rplidar/RplidarChannel.h"
#include "platform/rplidar/RplidarScanDecoder.h"
#include "platform/rplidar/RplidarTypes.h"

#include <QByteArray>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace rplidar {

// Request codes and the configuration entries the driver asks for.
namespace command {
constexpr std::uint8_t kStop = 0x25;
constexpr std::uint8_t kReset = 0x40;
constexpr std::uint8_t kScan = 0x20;
constexpr std::uint8_t kForceScan = 0x21;
constexpr std::uint8_t kExpressScan = 0x82;
constexpr std::uint8_t kGetInfo = 0x50;
constexpr std::uint8_t kGetHealth = 0x52;
constexpr std::uint8_t kGetLidarConf = 0x84;
constexpr std::uint8_t kSetLidarConf = 0x85;
constexpr std::uint8_t kSetMotorPwm = 0xF0;
constexpr std::uint8_t kSetMotorSpeed = 0xA8;
constexpr std::uint8_t kGetAccessoryFlags = 0xFF;
}  // namespace command

namespace answer {
constexpr std::uint8_t kDeviceInfo = 0x04;
constexpr std::uint8_t kDeviceHealth = 0x06;
constexpr std::uint8_t kLidarConf = 0x20;
constexpr std::uint8_t kSetLidarConf = 0x21;
constexpr std::uint8_t kAccessoryFlags = 0xFF;
}  // namespace answer

namespace conf {
constexpr std::uint32_t kDesiredSpeed = 0x01;  // rpm, pwm (16-bit each)
constexpr std::uint32_t kMinSpeed = 0x04;      // rpm
constexpr std::uint32_t kMaxSpeed = 0x05;      // rpm
constexpr std::uint32_t kScanModeCount = 0x70;
constexpr std::uint32_t kScanModeUsPerSample = 0x71;  // Q8
constexpr std::uint32_t kScanModeMaxDistance = 0x74;  // Q8 metres
constexpr std::uint32_t kScanModeAnswerType = 0x75;
constexpr std::uint32_t kScanModeTypical = 0x7C;
constexpr std::uint32_t kScanModeName = 0x7F;
constexpr std::uint32_t kModelNameAlias = 0x81;
// The stored static IPv4 configuration of Ethernet models: IP, mask, gateway (4 octets each).
constexpr std::uint32_t kIpConfig = 0x0001CCC0;
}  // namespace conf

// Speeds of PWM-driven motors: duty 0..1023, about 10 Hz at the default.
constexpr std::uint16_t kMaxMotorPwm = 1023;
constexpr std::uint16_t kDefaultMotorPwm = 660;

// A request frame: A5, command, and for a payload its length, the payload and the XOR of
// every byte from A5 on.
QByteArray requestFrame(std::uint8_t cmd, const QByteArray &payload = {});

class Driver {
public:
    Driver();
    ~Driver();

    Result connect(Channel *channel);
    void disconnect();
    bool isConnected() const;

    Result reset(int timeoutMs);
    Result stop(int timeoutMs);

    Result getDeviceInfo(DeviceInfo *info, int timeoutMs);
    // With fetchAlias the sensor's own name for itself; without it a name made from the
    // model id (A and S series), or kNotSupported for ids outside them.
    Result getModelName(std::string *name, bool fetchAlias, const DeviceInfo &info, int timeoutMs);
    Result getHealth(DeviceHealth *health, int timeoutMs);
    Result getAllSupportedScanModes(std::vector<ScanMode> *modes, int timeoutMs);
    Result getTypicalScanMode(std::uint16_t *modeId, int timeoutMs);
    Result getMotorControlSupport(int *support, int timeoutMs);
    Result getMotorInfo(MotorInfo *info, int timeoutMs);
    // kDefaultMotorSpeed asks for the sensor's default speed; 0 stops the motor.
    Result setMotorSpeed(std::uint16_t speed);

    // Starts the typical mode (or the standard mode of sensors that cannot tell it).
    Result startScan(bool force, bool useTypicalScan, std::uint32_t options, ScanMode *usedMode);
    // Starts mode `modeId`; a mode whose answer this layer cannot decode is refused with
    // kNotSupported before anything is sent. Force only matters to the standard mode.
    Result startScanExpress(bool force, std::uint16_t modeId, std::uint32_t options, ScanMode *usedMode, int timeoutMs);
    // One full revolution, the newest the stream holds: up to *count nodes, *count set to
    // the number delivered.
    Result grabScanDataHq(Node *nodes, std::size_t *count, int timeoutMs);
    static Result ascendScanData(Node *nodes, std::size_t count);

    // One configuration entry: the answer's payload after the echoed entry type.
    Result getLidarConf(std::uint32_t type, QByteArray *value, const QByteArray &payload, int timeoutMs);
    // Writes one entry; the sensor answers with the echoed type and a 32-bit result, 0 when
    // it took the value.
    Result setLidarConf(std::uint32_t type, const QByteArray &value, int timeoutMs);

    // The IPv4 configuration that Ethernet models keep; kOk from the write means the sensor
    // acknowledged it.
    Result getLidarIpConf(IpConfig *config, int timeoutMs);
    Result setLidarIpConf(const IpConfig &config, int timeoutMs);

private:
    Result sendRequest(std::uint8_t cmd, const QByteArray &payload = {});
    Result waitDescriptor(int timeoutMs, std::uint32_t *length, int *mode, std::uint8_t *type);
    Result readBytes(int count, int timeoutMs, QByteArray *out);
    Result request(std::uint8_t cmd, const QByteArray &payload, std::uint8_t answerType, int minLength, int timeoutMs, QByteArray *data);
    Result confU16(std::uint32_t type, const QByteArray &payload, int timeoutMs, std::uint16_t *value);
    Result confU32(std::uint32_t type, const QByteArray &payload, int timeoutMs, std::uint32_t *value);
    Result scanModeDetails(std::uint16_t modeId, int timeoutMs, ScanMode *mode);
    void drainInput(int quietMs, int timeoutMs);

    Channel *m_channel = nullptr;
    QByteArray m_rx;
    bool m_scanning = false;
    ScanDecoder m_decoder;
    int m_motorSupport = -1;  // unknown until asked
    MotorInfo m_motorInfo;
    bool m_haveMotorInfo = false;
};

Result createDriver(std::unique_ptr<Driver> *driver);

}  // namespace rplidar
