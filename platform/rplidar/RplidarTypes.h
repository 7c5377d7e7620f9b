#pragma once
// Records and result codes of the RPLIDAR layer: our own implementation of the sensor's
// public serial/TCP/UDP protocol. Results are 32-bit codes; negative means failure.
#include <QString>

#include <cstdint>

namespace rplidar {

using Result = std::int32_t;

constexpr Result kOk = 0;
constexpr Result kFailed = Result(0x80008000u);
// A driver or channel that cannot be made (empty device or host, port out of range).
constexpr Result kCannotCreate = Result(0x80008001u);
constexpr Result kTimeout = Result(0x80008002u);
// A reply that breaks the protocol: wrong descriptor, length or checksum.
constexpr Result kInvalidData = Result(0x80008003u);
// The sensor's answer for this request cannot be decoded here (a scan mode whose answer
// type has no decoder); refused rather than misread.
constexpr Result kNotSupported = Result(0x80008004u);
// The channel is closed or failed to open, read or write.
constexpr Result kChannelFailed = Result(0x80008005u);

inline bool succeeded(Result r) { return r >= 0; }
inline bool failed(Result r) { return r < 0; }

struct DeviceInfo {
    std::uint8_t model = 0;
    std::uint16_t firmwareVersion = 0;  // major in the high byte, minor in the low byte
    std::uint8_t hardwareVersion = 0;
    std::uint8_t serialNumber[16] = {};
};

struct DeviceHealth {
    std::uint8_t status = 0;  // 0 good, 1 warning, 2 error
    std::uint16_t errorCode = 0;
};

constexpr std::uint8_t kHealthError = 2;

struct ScanMode {
    std::uint16_t id = 0;
    float usPerSample = 0.0f;
    float maxDistance = 0.0f;  // metres
    std::uint8_t answerType = 0;
    char name[64] = {};
};

// Answer types a scan mode reports; the layer decodes the first two.
constexpr std::uint8_t kAnswerStandardNodes = 0x81;
constexpr std::uint8_t kAnswerDenseCapsules = 0x85;

enum MotorControl : int { MotorControlNone = 0, MotorControlPwm = 1, MotorControlRpm = 2 };

struct MotorInfo {
    int controlKind = MotorControlNone;
    std::uint16_t defaultSpeed = 0;
    std::uint16_t maxSpeed = 0;
    std::uint16_t minSpeed = 0;
};

// Speed value that asks for the sensor's own default speed.
constexpr std::uint16_t kDefaultMotorSpeed = 0xFFFF;

// The sensor's stored static IPv4 configuration; each group holds its dotted octets in text
// order (first octet first).
struct IpConfig {
    std::uint8_t ip[4] = {};
    std::uint8_t mask[4] = {};
    std::uint8_t gateway[4] = {};
};

inline bool operator==(const IpConfig &a, const IpConfig &b)
{
    for (int i = 0; i < 4; ++i)
        if (a.ip[i] != b.ip[i] || a.mask[i] != b.mask[i] || a.gateway[i] != b.gateway[i])
            return false;
    return true;
}

// One measurement of a revolution.
struct Node {
    std::uint16_t angleQ14 = 0;     // degrees x 16384 / 90
    std::uint32_t distanceQ2 = 0;   // millimetres x 4
    std::uint8_t quality = 0;       // 0..255 (6-bit sensor quality shifted left by 2)
    std::uint8_t flag = 0;          // bit 0: first node of a revolution
};

}  // namespace rplidar
