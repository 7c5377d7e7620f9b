#pragma once
// An RPLIDAR written for the tests: it answers the protocol's requests on a pseudo-terminal,
// a TCP connection or UDP datagrams on the loopback, and streams revolutions while scanning.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rplidarpeer {

struct Mode {
    std::uint16_t id = 0;
    std::uint32_t usPerSampleQ8 = 0;
    std::uint32_t maxDistanceQ8 = 0;
    std::uint8_t answerType = 0x81;
    std::string name;
};

struct Config {
    std::uint8_t model = 0x28;
    std::uint8_t firmwareMajor = 1, firmwareMinor = 29;
    std::uint8_t hardware = 5;
    std::uint8_t serial[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    std::string alias;  // empty: the alias entry is not answered
    std::uint8_t healthStatus = 0;
    std::uint16_t healthCode = 0;
    bool answersConf = true;
    std::vector<Mode> modes = {{0, 125 * 256, 12 * 256, 0x81, "Standard"}, {1, 50 * 256, 16 * 256, 0x85, "DenseBoost"},
                               {2, 40 * 256, 25 * 256, 0x84, "Sensitivity"}};
    std::uint16_t typical = 0;
    int motorKind = 0;  // 0 none, 1 PWM flag, 2 RPM range entries
    std::uint16_t minRpm = 300, maxRpm = 1200, desiredRpm = 720;
    bool streamScans = true;       // revolutions while scanning
    int nodesPerRevolution = 360;
    std::uint16_t distanceMm = 1000;
    std::uint8_t quality = 47;
    int scanAnswerDelayMs = 0;  // before the descriptor of a scan request
    bool answersIpConf = false;  // Ethernet models keep an IPv4 configuration (entry 0x0001CCC0)
    std::uint8_t ipConf[12] = {192, 168, 11, 2, 255, 255, 255, 0, 192, 168, 11, 1};
    bool acceptsIpConf = true;  // answers a write with result 0, else with 1
    std::string bindAddress = "127.0.0.2";
    int bindPort = 0;  // 0: any free port
};

struct Log {
    std::vector<std::uint8_t> commands;
    std::vector<std::uint16_t> motorPwm;
    std::vector<std::uint16_t> motorRpm;
    std::vector<std::uint16_t> expressModes;
    std::vector<std::vector<std::uint8_t>> ipConfWrites;
    int count(std::uint8_t command) const
    {
        int n = 0;
        for (std::uint8_t c : commands)
            n += c == command;
        return n;
    }
};

inline void appendLe16(std::vector<std::uint8_t> &b, std::uint16_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

inline void appendLe32(std::vector<std::uint8_t> &b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// Standard 5-byte nodes of one revolution, the first with the start bit.
inline std::vector<std::uint8_t> standardRevolution(int nodes, std::uint16_t distanceMm, std::uint8_t quality)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < nodes; ++i) {
        const int angleQ6 = i * 360 * 64 / nodes;
        bytes.push_back(std::uint8_t((quality << 2) | (i == 0 ? 0x1 : 0x2)));
        bytes.push_back(std::uint8_t(((angleQ6 & 0x7F) << 1) | 1));
        bytes.push_back(std::uint8_t(angleQ6 >> 7));
        appendLe16(bytes, std::uint16_t(distanceMm * 4));
    }
    return bytes;
}

// One dense capsule: sync nibbles with the XOR of bytes 2..83, start angle, 40 distances.
inline std::vector<std::uint8_t> denseCapsule(int startQ6, bool restart, std::uint16_t distanceMm)
{
    std::vector<std::uint8_t> bytes(4);
    const std::uint16_t word = std::uint16_t((startQ6 & 0x7FFF) | (restart ? 0x8000 : 0));
    bytes[2] = std::uint8_t(word);
    bytes[3] = std::uint8_t(word >> 8);
    for (int k = 0; k < 40; ++k)
        appendLe16(bytes, distanceMm);
    std::uint8_t sum = 0;
    for (size_t i = 2; i < bytes.size(); ++i)
        sum ^= bytes[i];
    bytes[0] = std::uint8_t(0xA0 | (sum & 0x0F));
    bytes[1] = std::uint8_t(0x50 | (sum >> 4));
    return bytes;
}

enum class Link { Pty, Tcp, Udp };

class Peer {
public:
    Peer(Link link, Config config) : m_link(link), m_config(std::move(config))
    {
        if (link == Link::Pty) {
            int slave = -1;
            char name[128] = {};
            if (openpty(&m_fd, &slave, name, nullptr, nullptr) == 0) {
                termios raw {};
                tcgetattr(slave, &raw);
                cfmakeraw(&raw);
                tcsetattr(slave, TCSANOW, &raw);
                m_slave = slave;
                m_device = name;
            }
        } else {
            m_listen = ::socket(AF_INET, link == Link::Tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
            const int on = 1;
            setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = inet_addr(m_config.bindAddress.c_str());
            address.sin_port = htons(std::uint16_t(m_config.bindPort));
            ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
            socklen_t length = sizeof address;
            getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
            m_port = ntohs(address.sin_port);
            if (link == Link::Tcp)
                ::listen(m_listen, 4);
            else
                m_fd = m_listen;
        }
        m_thread = std::thread([this] { loop(); });
    }

    ~Peer()
    {
        m_quit = true;
        m_thread.join();
        if (m_link == Link::Tcp && m_fd >= 0)
            ::close(m_fd);
        if (m_listen >= 0)
            ::close(m_listen);
        if (m_link == Link::Pty) {
            ::close(m_fd);
            ::close(m_slave);
        }
    }

    std::string device() const { return m_device; }
    int port() const { return m_port; }
    Log log() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    void setStreaming(bool on) { m_stream = on; }
    // Another unit behind the same address: a new serial number or stored configuration.
    void setSerial(const std::uint8_t serial[16])
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::memcpy(m_config.serial, serial, 16);
    }
    void setIpConf(const std::uint8_t conf[12])
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::memcpy(m_config.ipConf, conf, 12);
    }

private:
    void send(const std::vector<std::uint8_t> &bytes)
    {
        if (m_fd < 0 || bytes.empty())
            return;
        if (m_link == Link::Udp) {
            if (m_haveClient)
                ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&m_client), sizeof m_client);
            return;
        }
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    void answer(std::uint8_t type, const std::vector<std::uint8_t> &data, int mode = 0, int length = -1)
    {
        std::vector<std::uint8_t> bytes = {0xA5, 0x5A};
        appendLe32(bytes, std::uint32_t(length < 0 ? data.size() : size_t(length)) | (std::uint32_t(mode) << 30));
        bytes.push_back(type);
        bytes.insert(bytes.end(), data.begin(), data.end());
        send(bytes);
    }

    const Mode *mode(std::uint16_t id) const
    {
        for (const Mode &m : m_config.modes)
            if (m.id == id)
                return &m;
        return nullptr;
    }

    void conf(std::uint32_t type, const std::vector<std::uint8_t> &payload)
    {
        if (!m_config.answersConf)
            return;
        std::vector<std::uint8_t> data;
        appendLe32(data, type);
        const std::uint16_t id = payload.size() >= 2 ? std::uint16_t(payload[0] | (payload[1] << 8)) : 0;
        const Mode *m = mode(id);
        const bool rpm = m_config.motorKind == 2;
        switch (type) {
        case 0x70: appendLe16(data, std::uint16_t(m_config.modes.size())); break;
        case 0x7C: appendLe16(data, m_config.typical); break;
        case 0x71: if (!m) return; appendLe32(data, m->usPerSampleQ8); break;
        case 0x74: if (!m) return; appendLe32(data, m->maxDistanceQ8); break;
        case 0x75: if (!m) return; data.push_back(m->answerType); break;
        case 0x7F: if (!m) return; data.insert(data.end(), m->name.begin(), m->name.end()); data.push_back(0); break;
        case 0x81: if (m_config.alias.empty()) return; data.insert(data.end(), m_config.alias.begin(), m_config.alias.end()); data.push_back(0); break;
        case 0x04: if (!rpm) return; appendLe16(data, m_config.minRpm); break;
        case 0x05: if (!rpm) return; appendLe16(data, m_config.maxRpm); break;
        case 0x01: if (!rpm) return; appendLe16(data, m_config.desiredRpm); appendLe16(data, 0); break;
        case 0x0001CCC0: {
            if (!m_config.answersIpConf) return;
            std::lock_guard<std::mutex> lock(m_mutex);
            data.insert(data.end(), m_config.ipConf, m_config.ipConf + 12);
            break;
        }
        default: return;
        }
        answer(0x20, data);
    }

    void request(std::uint8_t cmd, const std::vector<std::uint8_t> &payload)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.commands.push_back(cmd);
            if (cmd == 0xF0 && payload.size() >= 2)
                m_log.motorPwm.push_back(std::uint16_t(payload[0] | (payload[1] << 8)));
            if (cmd == 0xA8 && payload.size() >= 2)
                m_log.motorRpm.push_back(std::uint16_t(payload[0] | (payload[1] << 8)));
            if (cmd == 0x82 && !payload.empty())
                m_log.expressModes.push_back(payload[0]);
        }
        switch (cmd) {
        case 0x50: {
            std::vector<std::uint8_t> data = {m_config.model, m_config.firmwareMinor, m_config.firmwareMajor, m_config.hardware};
            std::lock_guard<std::mutex> lock(m_mutex);
            data.insert(data.end(), m_config.serial, m_config.serial + 16);
            answer(0x04, data);
            break;
        }
        case 0x52: {
            std::vector<std::uint8_t> data = {m_config.healthStatus};
            appendLe16(data, m_config.healthCode);
            answer(0x06, data);
            break;
        }
        case 0x84:
            if (payload.size() >= 4)
                conf(std::uint32_t(payload[0] | (payload[1] << 8) | (payload[2] << 16) | (payload[3] << 24)),
                     std::vector<std::uint8_t>(payload.begin() + 4, payload.end()));
            break;
        case 0x85: {
            const std::uint32_t type = payload.size() >= 4 ? std::uint32_t(payload[0] | (payload[1] << 8) | (payload[2] << 16) | (payload[3] << 24)) : 0;
            if (type != 0x0001CCC0 || !m_config.answersIpConf || payload.size() != 16)
                break;
            std::vector<std::uint8_t> data;
            appendLe32(data, type);
            appendLe32(data, m_config.acceptsIpConf ? 0 : 1);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_log.ipConfWrites.emplace_back(payload.begin() + 4, payload.end());
                if (m_config.acceptsIpConf)
                    std::memcpy(m_config.ipConf, payload.data() + 4, 12);
            }
            answer(0x21, data);
            break;
        }
        case 0xFF:
            if (m_config.motorKind == 1) {
                std::vector<std::uint8_t> data;
                appendLe32(data, 1);
                answer(0xFF, data);
            }
            break;
        case 0x20:
        case 0x21:
            std::this_thread::sleep_for(std::chrono::milliseconds(m_config.scanAnswerDelayMs));
            answer(0x81, {}, 1, 5);
            m_scanning = 0x81;
            m_nextRevolution = std::chrono::steady_clock::now();
            break;
        case 0x82: {
            const Mode *m = payload.empty() ? nullptr : mode(payload[0]);
            if (m) {
                answer(m->answerType, {}, 1, m->answerType == 0x85 ? 84 : 132);
                m_scanning = m->answerType;
                m_nextRevolution = std::chrono::steady_clock::now();
            }
            break;
        }
        case 0x25:
        case 0x40:
            m_scanning = 0;
            break;
        default:
            break;
        }
    }

    void parse()
    {
        for (;;) {
            size_t at = 0;
            while (at < m_in.size() && m_in[at] != 0xA5)
                ++at;
            m_in.erase(m_in.begin(), m_in.begin() + long(at));
            if (m_in.size() < 2)
                return;
            const std::uint8_t cmd = m_in[1];
            if (!(cmd & 0x80)) {
                m_in.erase(m_in.begin(), m_in.begin() + 2);
                request(cmd, {});
                continue;
            }
            if (m_in.size() < 3 || m_in.size() < size_t(4 + m_in[2]))
                return;
            const size_t size = m_in[2];
            std::uint8_t sum = 0;
            for (size_t i = 0; i < 3 + size; ++i)
                sum ^= m_in[i];
            std::vector<std::uint8_t> payload(m_in.begin() + 3, m_in.begin() + 3 + long(size));
            const bool ok = sum == m_in[3 + size];
            m_in.erase(m_in.begin(), m_in.begin() + long(4 + size));
            if (ok)
                request(cmd, payload);
        }
    }

    void stream()
    {
        if (!m_scanning || !m_stream || !m_config.streamScans || (m_link == Link::Udp && !m_haveClient))
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextRevolution)
            return;
        m_nextRevolution = now + std::chrono::milliseconds(50);
        if (m_scanning == 0x81) {
            send(standardRevolution(m_config.nodesPerRevolution, m_config.distanceMm, m_config.quality));
        } else if (m_scanning == 0x85) {
            std::vector<std::uint8_t> bytes;
            for (int c = 0; c < 9; ++c) {
                const auto capsule = denseCapsule(c * 40 * 64, false, m_config.distanceMm);
                bytes.insert(bytes.end(), capsule.begin(), capsule.end());
            }
            send(bytes);
        }
    }

    void loop()
    {
        while (!m_quit) {
            if (m_link == Link::Tcp && m_fd < 0) {
                pollfd p {m_listen, POLLIN, 0};
                if (::poll(&p, 1, 10) > 0)
                    m_fd = ::accept(m_listen, nullptr, nullptr);
                continue;
            }
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
                std::uint8_t buffer[4096];
                ssize_t n;
                if (m_link == Link::Udp) {
                    socklen_t length = sizeof m_client;
                    n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&m_client), &length);
                    m_haveClient = n > 0;
                } else {
                    n = ::read(m_fd, buffer, sizeof buffer);
                }
                if (n > 0) {
                    m_in.insert(m_in.end(), buffer, buffer + n);
                    parse();
                } else if (m_link == Link::Tcp) {
                    ::close(m_fd);
                    m_fd = -1;
                    m_scanning = 0;
                }
            } else if (p.revents & (POLLHUP | POLLERR)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            stream();
        }
    }

    Link m_link;
    Config m_config;
    int m_fd = -1;
    int m_slave = -1;
    int m_listen = -1;
    int m_port = 0;
    std::string m_device;
    sockaddr_in m_client {};
    bool m_haveClient = false;
    std::vector<std::uint8_t> m_in;
    int m_scanning = 0;
    std::atomic<bool> m_stream {true};
    std::chrono::steady_clock::time_point m_nextRevolution;
    mutable std::mutex m_mutex;
    Log m_log;
    std::atomic<bool> m_quit {false};
    std::thread m_thread;
};

}  // namespace rplidarpeer
