#pragma once
// A USR-K2 or USR-K7 board written for the tests: it answers the search probe, sends its
// settings block and acknowledges the save stages on UDP on the loopback, and keeps a log of
// every command that reached it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace usrpeer {

struct Config {
    std::string address = "127.0.0.2";
    int port = 1901;
    std::string model = "USR-K7";
    std::uint16_t firmware = 3016;
    std::uint8_t mac[6] = {0x9C, 0xA5, 0x25, 0x10, 0x20, 0x30};
    std::string replyAddress;  // the address written into the search reply; empty: `address`
    bool breakSum = false;     // a search reply whose bytes do not sum to 0
    // Replies leave from this address and port instead of the board's own (0: the board's).
    std::string senderAddress;
    int senderPort = 0;
    // Replies go to this address (a broadcast) at the asker's port instead of to the asker.
    std::string replyTo;
    std::string device;  // the interface the board's sockets are bound to; empty: none
    std::vector<std::uint8_t> block;  // 180 (K7) or 567 (K2) bytes
    std::vector<int> blockParts;      // datagram sizes of a block read; empty: 130 + 50, or 567 whole
    std::set<int> unacknowledged;     // commands that get no acknowledgement
    std::string user = "admin", password = "admin";
};

struct Command {
    int command = 0;  // 1 for the search probe
    std::vector<std::uint8_t> payload;
};

// The address of the dotted text as the block stores it: little-endian, first octet last.
inline void putAddress(std::vector<std::uint8_t> &block, int offset, const char *dotted)
{
    const std::uint32_t v = ntohl(inet_addr(dotted));
    for (int i = 0; i < 4; ++i)
        block[offset + i] = std::uint8_t(v >> (8 * i));
}

// A block with IP, gateway, mask, local port, baud rate and work mode set and every other
// byte a pattern, so that a changed byte shows.
inline std::vector<std::uint8_t> makeBlock(int size, const char *ip, const char *mask, const char *gateway, int localPort,
                                           bool staticIp)
{
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        block[std::size_t(i)] = std::uint8_t(i * 7 + 3);
    block[3] = staticIp ? (block[3] | 0x80) : (block[3] & 0x7F);
    putAddress(block, 9, ip);
    putAddress(block, 13, gateway);
    putAddress(block, 17, mask);
    block[79] = std::uint8_t(localPort & 0xFF);
    block[80] = std::uint8_t(localPort >> 8);
    const std::uint32_t baud = 460800;
    for (int i = 0; i < 4; ++i)
        block[67 + i] = std::uint8_t(baud >> (8 * i));
    block[118] = 2;
    return block;
}

class Peer {
public:
    explicit Peer(Config config) : m_config(std::move(config))
    {
        m_socket = bound(m_config.address, m_config.port, m_config.device);
        if (!m_config.senderAddress.empty() || m_config.senderPort)
            m_sender = bound(m_config.senderAddress.empty() ? m_config.address : m_config.senderAddress,
                             m_config.senderPort ? m_config.senderPort : m_config.port, m_config.device);
        m_thread = std::thread([this] { loop(); });
    }
    ~Peer()
    {
        m_quit = true;
        m_thread.join();
        for (int fd : {m_socket, m_sender})
            if (fd >= 0)
                ::close(fd);
    }

    bool listening() const { return m_socket >= 0; }
    std::vector<Command> log() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    std::vector<int> commands() const
    {
        std::vector<int> out;
        for (const Command &c : log())
            out.push_back(c.command);
        return out;
    }
    std::vector<std::uint8_t> block() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_config.block;
    }
    void setBlockByte(int offset, std::uint8_t value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_config.block[std::size_t(offset)] = value;
    }
    void clearLog()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.clear();
    }

private:
    static int bound(const std::string &address, int port, const std::string &device)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (!device.empty() &&
            ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(), socklen_t(device.size())) != 0) {
            ::close(fd);
            return -1;
        }
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(port));
        a.sin_addr.s_addr = inet_addr(address.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    std::vector<std::uint8_t> searchReply() const
    {
        std::vector<std::uint8_t> r(36, 0);
        r[0] = 0xFF;
        r[1] = 0x24;
        r[2] = 0x01;
        const std::uint32_t ip =
            ntohl(inet_addr((m_config.replyAddress.empty() ? m_config.address : m_config.replyAddress).c_str()));
        for (int i = 0; i < 4; ++i)
            r[std::size_t(5 + i)] = std::uint8_t(ip >> (24 - 8 * i));
        for (int i = 0; i < 6; ++i)
            r[std::size_t(9 + i)] = m_config.mac[i];
        r[15] = std::uint8_t(m_config.firmware & 0xFF);
        r[16] = std::uint8_t(m_config.firmware >> 8);
        for (std::size_t i = 0; i < m_config.model.size() && i < 16; ++i)
            r[19 + i] = std::uint8_t(m_config.model[i]);
        std::uint8_t sum = 0;
        for (int i = 0; i < 35; ++i)
            sum = std::uint8_t(sum + r[std::size_t(i)]);
        r[35] = std::uint8_t(0x100 - sum);
        if (m_config.breakSum)
            r[35] = std::uint8_t(r[35] + 1);
        return r;
    }

    void reply(const std::vector<std::uint8_t> &bytes, sockaddr_in to)
    {
        const int fd = m_sender >= 0 ? m_sender : m_socket;
        if (!m_config.replyTo.empty())
            to.sin_addr.s_addr = inet_addr(m_config.replyTo.c_str());
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }

    bool credentialsMatch(const std::vector<std::uint8_t> &d) const
    {
        for (int i = 0; i < 6; ++i) {
            const char u = i < int(m_config.user.size()) ? m_config.user[std::size_t(i)] : 0;
            const char p = i < int(m_config.password.size()) ? m_config.password[std::size_t(i)] : 0;
            if (d[std::size_t(9 + i)] != std::uint8_t(u) || d[std::size_t(15 + i)] != std::uint8_t(p))
                return false;
        }
        for (int i = 0; i < 6; ++i)
            if (d[std::size_t(3 + i)] != m_config.mac[i])
                return false;
        return true;
    }

    void handle(const std::vector<std::uint8_t> &d, const sockaddr_in &from)
    {
        if (d.size() == 4 && d[0] == 0xFF && d[1] == 0x01 && d[2] == 0x01 && d[3] == 0x02) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_log.push_back({1, {}});
            }
            reply(searchReply(), from);
            return;
        }
        if (d.size() < 22 || d[0] != 0xFF || d[1] != d.size() - 3)
            return;
        std::uint8_t sum = 0;
        for (std::size_t i = 1; i + 1 < d.size(); ++i)
            sum = std::uint8_t(sum + d[i]);
        if (sum != d.back() || !credentialsMatch(d))
            return;
        const int command = d[2];
        std::vector<std::uint8_t> payload(d.begin() + 21, d.end() - 1);
        std::vector<std::vector<std::uint8_t>> replies;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.push_back({command, payload});
            std::vector<std::uint8_t> &block = m_config.block;
            if (command == 3) {
                std::vector<int> parts = m_config.blockParts;
                if (parts.empty())
                    parts = block.size() == 180 ? std::vector<int> {130, 50} : std::vector<int> {int(block.size())};
                std::size_t at = 0;
                for (const int size : parts) {
                    const std::size_t n = std::min(std::size_t(size), block.size() - std::min(at, block.size()));
                    std::vector<std::uint8_t> part(std::size_t(size), 0);
                    std::copy(block.begin() + long(at), block.begin() + long(at + n), part.begin());
                    replies.push_back(part);
                    at += std::size_t(size);
                }
            } else {
                if (command == 5 && payload.size() == 67)
                    std::copy(payload.begin(), payload.end(), block.begin());
                if (command == 6 && payload.size() == 63)
                    std::copy(payload.begin(), payload.end(), block.begin() + 67);
                if (!m_config.unacknowledged.count(command))
                    replies.push_back({0xFF, 0x01, std::uint8_t(command), 0x4B});
            }
        }
        for (const auto &r : replies)
            reply(r, from);
    }

    void loop()
    {
        while (!m_quit) {
            if (m_socket < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd p {m_socket, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN))
                continue;
            std::uint8_t buffer[2048];
            sockaddr_in from {};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
            if (n <= 0)
                continue;
            handle(std::vector<std::uint8_t>(buffer, buffer + n), from);
        }
    }

    Config m_config;
    int m_socket = -1;
    int m_sender = -1;
    mutable std::mutex m_mutex;
    std::vector<Command> m_log;
    std::atomic<bool> m_quit {false};
    std::thread m_thread;
};

}  // namespace usrpeer
