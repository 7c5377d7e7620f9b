#include "platform/rplidar/RplidarDriver.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace rplidar {

namespace {

constexpr std::uint8_t kSyncByte = 0xA5;
constexpr std::uint8_t kDescriptorSync = 0x5A;
constexpr int kDescriptorBytes = 7;
constexpr int kSendModeMultiple = 1;
constexpr int kStandardNodeBytes = 5;
constexpr int kDenseCapsuleBytes = 84;
constexpr int kDefaultQueryTimeoutMs = 2000;

QByteArray le16(std::uint16_t v)
{
    const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
    return QByteArray(bytes, 2);
}

QByteArray le32(std::uint32_t v)
{
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    return QByteArray(bytes, 4);
}

std::uint16_t readLe16(const QByteArray &b, int at) { return std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8)); }

std::uint32_t readLe32(const QByteArray &b, int at)
{
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8)
        | (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

int remaining(const QElapsedTimer &timer, int timeoutMs) { return std::max(0, timeoutMs - int(timer.elapsed())); }

void setLegacyStandardMode(ScanMode *mode)
{
    *mode = ScanMode();
    mode->id = 0;
    mode->answerType = kAnswerStandardNodes;
    std::strncpy(mode->name, "Standard", sizeof mode->name - 1);
}

}  // namespace

QByteArray requestFrame(std::uint8_t cmd, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(kSyncByte));
    frame.append(char(cmd));
    if (!payload.isEmpty()) {
        frame.append(char(payload.size()));
        frame.append(payload);
        std::uint8_t sum = 0;
        for (char c : frame)
            sum ^= std::uint8_t(c);
        frame.append(char(sum));
    }
    return frame;
}

Driver::Driver() = default;

Driver::~Driver() { disconnect(); }

Result Driver::connect(Channel *channel)
{
    disconnect();
    if (!channel)
        return kCannotCreate;
    if (!channel->isOpen() && !channel->open())
        return kChannelFailed;
    m_channel = channel;
    m_rx.clear();
    m_scanning = false;
    m_motorSupport = -1;
    m_haveMotorInfo = false;
    return kOk;
}

void Driver::disconnect()
{
    if (m_channel)
        m_channel->close();
    m_channel = nullptr;
    m_scanning = false;
}

bool Driver::isConnected() const { return m_channel && m_channel->isOpen(); }

Result Driver::sendRequest(std::uint8_t cmd, const QByteArray &payload)
{
    if (!isConnected())
        return kChannelFailed;
    return m_channel->write(requestFrame(cmd, payload)) ? kOk : kChannelFailed;
}

Result Driver::readBytes(int count, int timeoutMs, QByteArray *out)
{
    QElapsedTimer timer;
    timer.start();
    while (m_rx.size() < count) {
        const int left = remaining(timer, timeoutMs);
        if (left == 0)
            return kTimeout;
        if (m_channel->read(&m_rx, left) < 0)
            return kChannelFailed;
    }
    *out = m_rx.left(count);
    m_rx.remove(0, count);
    return kOk;
}

Result Driver::waitDescriptor(int timeoutMs, std::uint32_t *length, int *mode, std::uint8_t *type)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Anything before A5 5A is left over from an earlier answer.
        int at = -1;
        for (int i = 0; i + 1 < m_rx.size(); ++i) {
            if (std::uint8_t(m_rx[i]) == kSyncByte && std::uint8_t(m_rx[i + 1]) == kDescriptorSync) {
                at = i;
                break;
            }
        }
        if (at < 0 && m_rx.size() > 1)
            m_rx.remove(0, m_rx.size() - 1);
        else if (at > 0)
            m_rx.remove(0, at);
        if (at >= 0 && m_rx.size() >= kDescriptorBytes) {
            const std::uint32_t word = readLe32(m_rx, 2);
            *length = word & 0x3FFFFFFF;
            *mode = int(word >> 30);
            *type = std::uint8_t(m_rx[6]);
            m_rx.remove(0, kDescriptorBytes);
            return kOk;
        }
        const int left = remaining(timer, timeoutMs);
        if (left == 0)
            return kTimeout;
        if (m_channel->read(&m_rx, left) < 0)
            return kChannelFailed;
    }
}

Result Driver::request(std::uint8_t cmd, const QByteArray &payload, std::uint8_t answerType, int minLength, int timeoutMs, QByteArray *data)
{
    if (!isConnected())
        return kChannelFailed;
    // Answers would be lost among the scan data.
    if (m_scanning)
        return kFailed;
    QElapsedTimer timer;
    timer.start();
    m_rx.clear();
    m_channel->clearInput();
    Result r = sendRequest(cmd, payload);
    if (failed(r))
        return r;
    std::uint32_t length = 0;
    int mode = 0;
    std::uint8_t type = 0;
    r = waitDescriptor(timeoutMs, &length, &mode, &type);
    if (failed(r))
        return r;
    if (type != answerType || int(length) < minLength || length > 0x10000)
        return kInvalidData;
    return readBytes(int(length), remaining(timer, timeoutMs), data);
}

Result Driver::reset(int timeoutMs)
{
    const Result r = sendRequest(command::kReset);
    m_scanning = false;
    m_decoder.reset();
    if (failed(r))
        return r;
    // The sensor restarts and prints its boot text; none of it answers a request.
    drainInput(100, timeoutMs);
    return kOk;
}

Result Driver::stop(int timeoutMs)
{
    const Result r = sendRequest(command::kStop);
    m_scanning = false;
    m_decoder.reset();
    if (failed(r))
        return r;
    drainInput(20, timeoutMs);
    return kOk;
}

void Driver::drainInput(int quietMs, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray sink;
    while (remaining(timer, timeoutMs) > 0) {
        sink.clear();
        if (m_channel->read(&sink, std::min(quietMs, remaining(timer, timeoutMs))) <= 0)
            break;
    }
    m_rx.clear();
}

Result Driver::getDeviceInfo(DeviceInfo *info, int timeoutMs)
{
    QByteArray data;
    const Result r = request(command::kGetInfo, {}, answer::kDeviceInfo, 20, timeoutMs, &data);
    if (failed(r))
        return r;
    info->model = std::uint8_t(data[0]);
    info->firmwareVersion = std::uint16_t(std::uint8_t(data[1]) | (std::uint8_t(data[2]) << 8));
    info->hardwareVersion = std::uint8_t(data[3]);
    std::memcpy(info->serialNumber, data.constData() + 4, 16);
    return kOk;
}

Result Driver::getHealth(DeviceHealth *health, int timeoutMs)
{
    QByteArray data;
    const Result r = request(command::kGetHealth, {}, answer::kDeviceHealth, 3, timeoutMs, &data);
    if (failed(r))
        return r;
    health->status = std::uint8_t(data[0]);
    health->errorCode = readLe16(data, 1);
    return kOk;
}

Result Driver::getLidarConf(std::uint32_t type, QByteArray *value, const QByteArray &payload, int timeoutMs)
{
    QByteArray data;
    const Result r = request(command::kGetLidarConf, le32(type) + payload, answer::kLidarConf, 4, timeoutMs, &data);
    if (failed(r))
        return r;
    if (readLe32(data, 0) != type)
        return kInvalidData;
    *value = data.mid(4);
    return kOk;
}

Result Driver::setLidarConf(std::uint32_t type, const QByteArray &value, int timeoutMs)
{
    QByteArray data;
    const Result r = request(command::kSetLidarConf, le32(type) + value, answer::kSetLidarConf, 8, timeoutMs, &data);
    if (failed(r))
        return r;
    if (readLe32(data, 0) != type)
        return kInvalidData;
    return readLe32(data, 4) == 0 ? kOk : kFailed;
}

namespace {

QByteArray ipConfigBytes(const IpConfig &config)
{
    QByteArray bytes;
    for (const std::uint8_t *group : {config.ip, config.mask, config.gateway})
        bytes.append(reinterpret_cast<const char *>(group), 4);
    return bytes;
}

}  // namespace

Result Driver::getLidarIpConf(IpConfig *config, int timeoutMs)
{
    QByteArray data;
    const Result r = getLidarConf(conf::kIpConfig, &data, {}, timeoutMs);
    if (failed(r))
        return r;
    if (data.size() < 12)
        return kInvalidData;
    std::memcpy(config->ip, data.constData(), 4);
    std::memcpy(config->mask, data.constData() + 4, 4);
    std::memcpy(config->gateway, data.constData() + 8, 4);
    return kOk;
}

Result Driver::setLidarIpConf(const IpConfig &config, int timeoutMs)
{
    return setLidarConf(conf::kIpConfig, ipConfigBytes(config), timeoutMs);
}

Result Driver::confU16(std::uint32_t type, const QByteArray &payload, int timeoutMs, std::uint16_t *value)
{
    QByteArray data;
    const Result r = getLidarConf(type, &data, payload, timeoutMs);
    if (failed(r))
        return r;
    if (data.size() < 2)
        return kInvalidData;
    *value = readLe16(data, 0);
    return kOk;
}

Result Driver::confU32(std::uint32_t type, const QByteArray &payload, int timeoutMs, std::uint32_t *value)
{
    QByteArray data;
    const Result r = getLidarConf(type, &data, payload, timeoutMs);
    if (failed(r))
        return r;
    if (data.size() < 4)
        return kInvalidData;
    *value = readLe32(data, 0);
    return kOk;
}

Result Driver::getModelName(std::string *name, bool fetchAlias, const DeviceInfo &info, int timeoutMs)
{
    if (fetchAlias) {
        QByteArray data;
        const Result r = getLidarConf(conf::kModelNameAlias, &data, {}, timeoutMs);
        if (failed(r))
            return r;
        const int end = data.indexOf('\0');
        *name = (end < 0 ? data : data.left(end)).toStdString();
        return kOk;
    }
    const int major = info.model >> 4;
    const int minor = info.model & 0x0F;
    if (major >= 1 && major <= 3)
        *name = "A" + std::to_string(major) + "M" + std::to_string(minor);
    else if (major >= 6 && major <= 8)
        *name = "S" + std::to_string(major - 5) + "M" + std::to_string(minor);
    else
        return kNotSupported;
    return kOk;
}

Result Driver::scanModeDetails(std::uint16_t modeId, int timeoutMs, ScanMode *mode)
{
    const QByteArray id = le16(modeId);
    *mode = ScanMode();
    mode->id = modeId;
    QByteArray data;
    Result r = getLidarConf(conf::kScanModeAnswerType, &data, id, timeoutMs);
    if (failed(r))
        return r;
    if (data.isEmpty())
        return kInvalidData;
    mode->answerType = std::uint8_t(data[0]);
    std::uint32_t q8 = 0;
    if (failed(r = confU32(conf::kScanModeUsPerSample, id, timeoutMs, &q8)))
        return r;
    mode->usPerSample = float(q8) / 256.0f;
    if (failed(r = confU32(conf::kScanModeMaxDistance, id, timeoutMs, &q8)))
        return r;
    mode->maxDistance = float(q8) / 256.0f;
    if (failed(r = getLidarConf(conf::kScanModeName, &data, id, timeoutMs)))
        return r;
    const int end = data.indexOf('\0');
    const QByteArray text = end < 0 ? data : data.left(end);
    std::memcpy(mode->name, text.constData(), std::min<std::size_t>(text.size(), sizeof mode->name - 1));
    return kOk;
}

Result Driver::getAllSupportedScanModes(std::vector<ScanMode> *modes, int timeoutMs)
{
    modes->clear();
    std::uint16_t count = 0;
    Result r = confU16(conf::kScanModeCount, {}, timeoutMs, &count);
    if (failed(r))
        return r;
    for (std::uint16_t id = 0; id < count; ++id) {
        ScanMode mode;
        if (failed(r = scanModeDetails(id, timeoutMs, &mode))) {
            modes->clear();
            return r;
        }
        modes->push_back(mode);
    }
    return kOk;
}

Result Driver::getTypicalScanMode(std::uint16_t *modeId, int timeoutMs)
{
    return confU16(conf::kScanModeTypical, {}, timeoutMs, modeId);
}

Result Driver::getMotorControlSupport(int *support, int timeoutMs)
{
    if (m_motorSupport >= 0) {
        *support = m_motorSupport;
        return kOk;
    }
    QByteArray data;
    Result r = request(command::kGetAccessoryFlags, le32(0), answer::kAccessoryFlags, 4, timeoutMs, &data);
    if (r == kChannelFailed)
        return r;
    if (succeeded(r) && (readLe32(data, 0) & 0x1)) {
        m_motorSupport = MotorControlPwm;
    } else {
        // Sensors with a speed-controlled motor report their speed range.
        std::uint16_t maxRpm = 0;
        r = confU16(conf::kMaxSpeed, {}, timeoutMs, &maxRpm);
        if (r == kChannelFailed)
            return r;
        m_motorSupport = succeeded(r) ? MotorControlRpm : MotorControlNone;
    }
    *support = m_motorSupport;
    return kOk;
}

Result Driver::getMotorInfo(MotorInfo *info, int timeoutMs)
{
    int support = MotorControlNone;
    Result r = getMotorControlSupport(&support, timeoutMs);
    if (failed(r))
        return r;
    MotorInfo result;
    result.controlKind = support;
    QByteArray desired;
    const bool haveDesired = succeeded(getLidarConf(conf::kDesiredSpeed, &desired, {}, timeoutMs)) && desired.size() >= 4;
    if (support == MotorControlPwm) {
        result.minSpeed = 0;
        result.maxSpeed = kMaxMotorPwm;
        result.defaultSpeed = haveDesired ? readLe16(desired, 2) : kDefaultMotorPwm;
    } else if (support == MotorControlRpm) {
        if (failed(r = confU16(conf::kMinSpeed, {}, timeoutMs, &result.minSpeed)))
            return r;
        if (failed(r = confU16(conf::kMaxSpeed, {}, timeoutMs, &result.maxSpeed)))
            return r;
        result.defaultSpeed = haveDesired ? readLe16(desired, 0) : result.maxSpeed;
    }
    m_motorInfo = result;
    m_haveMotorInfo = true;
    *info = result;
    return kOk;
}

Result Driver::setMotorSpeed(std::uint16_t speed)
{
    if (!isConnected())
        return kChannelFailed;
    if (m_motorSupport < 0 && !m_scanning) {
        int support = 0;
        getMotorControlSupport(&support, kDefaultQueryTimeoutMs);
    }
    if (speed == kDefaultMotorSpeed && !m_haveMotorInfo && !m_scanning && m_motorSupport > MotorControlNone) {
        MotorInfo info;
        getMotorInfo(&info, kDefaultQueryTimeoutMs);
    }
    const std::uint16_t value = speed == kDefaultMotorSpeed && m_haveMotorInfo ? m_motorInfo.defaultSpeed : speed;
    switch (m_motorSupport) {
    case MotorControlPwm:
        return sendRequest(command::kSetMotorPwm, le16(value == kDefaultMotorSpeed ? kDefaultMotorPwm : value));
    case MotorControlRpm:
        return sendRequest(command::kSetMotorSpeed, le16(value));
    default:
        // Without motor commands a serial adapter's DTR line drives the motor: set stops it.
        m_channel->setDtr(speed == 0);
        return kOk;
    }
}

Result Driver::startScan(bool force, bool useTypicalScan, std::uint32_t options, ScanMode *usedMode)
{
    std::uint16_t modeId = 0;
    if (useTypicalScan && failed(getTypicalScanMode(&modeId, kDefaultQueryTimeoutMs))) {
        if (!isConnected())
            return kChannelFailed;
        modeId = 0;  // a sensor without scan modes has the standard scan only
    }
    return startScanExpress(force, modeId, options, usedMode, kDefaultQueryTimeoutMs);
}

Result Driver::startScanExpress(bool force, std::uint16_t modeId, std::uint32_t options, ScanMode *usedMode, int timeoutMs)
{
    if (!isConnected())
        return kChannelFailed;
    if (m_scanning)
        stop(20);
    ScanMode mode;
    Result r = scanModeDetails(modeId, timeoutMs, &mode);
    if (failed(r)) {
        if (modeId != 0 || !isConnected())
            return r;
        setLegacyStandardMode(&mode);
    }
    if (!ScanDecoder::canDecode(mode.answerType))
        return kNotSupported;
    const bool standard = mode.answerType == kAnswerStandardNodes;
    QByteArray payload;
    if (!standard) {
        payload = QByteArray(5, '\0');
        payload[0] = char(modeId & 0xFF);
    }
    m_rx.clear();
    m_channel->clearInput();
    r = sendRequest(standard ? (force ? command::kForceScan : command::kScan) : command::kExpressScan, payload);
    if (failed(r))
        return r;
    std::uint32_t length = 0;
    int sendMode = 0;
    std::uint8_t type = 0;
    if (failed(r = waitDescriptor(timeoutMs, &length, &sendMode, &type)))
        return r;
    const int expectedLength = standard ? kStandardNodeBytes : kDenseCapsuleBytes;
    if (type != mode.answerType || int(length) != expectedLength || sendMode != kSendModeMultiple)
        return kInvalidData;
    (void)options;
    m_decoder = ScanDecoder(mode.answerType);
    m_decoder.feed(m_rx);
    m_rx.clear();
    m_scanning = true;
    if (usedMode)
        *usedMode = mode;
    return kOk;
}

Result Driver::grabScanDataHq(Node *nodes, std::size_t *count, int timeoutMs)
{
    if (!isConnected())
        return kChannelFailed;
    if (!m_scanning)
        return kFailed;
    QElapsedTimer timer;
    timer.start();
    std::vector<Node> revolution;
    QByteArray bytes;
    for (;;) {
        // Take in everything that is there first, so the newest revolution wins.
        int n;
        while ((n = m_channel->read(&bytes, 0)) > 0) {
            m_decoder.feed(bytes);
            bytes.clear();
        }
        if (n < 0)
            return kChannelFailed;
        if (m_decoder.takeRevolution(&revolution)) {
            const std::size_t delivered = std::min(*count, revolution.size());
            std::copy_n(revolution.begin(), delivered, nodes);
            *count = delivered;
            return kOk;
        }
        const int left = remaining(timer, timeoutMs);
        if (left == 0) {
            *count = 0;
            return kTimeout;
        }
        if (m_channel->read(&bytes, left) < 0)
            return kChannelFailed;
        m_decoder.feed(bytes);
        bytes.clear();
    }
}

Result Driver::ascendScanData(Node *nodes, std::size_t count)
{
    if (!nodes || count == 0)
        return kFailed;
    std::stable_sort(nodes, nodes + count, [](const Node &a, const Node &b) { return a.angleQ14 < b.angleQ14; });
    return kOk;
}

Result createDriver(std::unique_ptr<Driver> *driver)
{
    *driver = std::make_unique<Driver>();
    return kOk;
}

}  // namespace rplidar
