#pragma once
// A Hokuyo sensor written for the tests: it speaks SCIP 2.0 on a pseudo-terminal or a
// loopback TCP port, streams distance replies while measuring, and can start in SCIP 1.1
// or time-stamp mode, sit at another rate, or break chosen replies.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scippeer {

inline char check(const std::string &text)
{
    unsigned sum = 0;
    for (unsigned char c : text)
        sum += c;
    return char((sum & 0x3F) + 0x30);
}

// A data or status line: the text and its check character.
inline std::string line(const std::string &text) { return text + check(text) + "\n"; }

// A parameter line: "NAME:value;" and the check character of the text before the ";".
inline std::string field(const std::string &text) { return text + ";" + check(text) + "\n"; }

inline std::string encode(long value, int chars)
{
    std::string out(size_t(chars), '0');
    for (int i = chars - 1; i >= 0; --i) {
        out[size_t(i)] = char((value & 0x3F) + 0x30);
        value >>= 6;
    }
    return out;
}

// Data characters cut into lines of 64, each with its check character.
inline std::string dataLines(const std::string &data)
{
    std::string out;
    for (size_t at = 0; at < data.size(); at += 64)
        out += line(data.substr(at, 64));
    return out;
}

struct Config {
    bool scip11 = false;         // answers QT with "E" until switched with SCIP2.0
    bool timeStampMode = false;  // answers QT with "0Ee" until TM2
    long rate = 0;               // 0: answers at any rate; else only while the port is at it
    bool withScan = true;        // PP carries SCAN
    int amin = 0, amax = 20, afrt = 10, ares = 40;
    int scanRpm = 2400;
    std::vector<long> distances = {0, 1000, 2000, 0, 1500};  // repeated over the steps
    std::vector<int> brokenReplies;  // data replies (counted from 1) replaced by one garbage line
    // When set, the distances of data reply n (counted from 1), one per step from AMIN; they
    // stand in for `distances` while measuring, so a scene can move.
    std::function<std::vector<long>(int reply)> scene;
    // When set, replaces the whole text of data reply n before it is sent (a broken frame).
    std::function<std::string(int reply, const std::string &text)> damage;
    int repliesAfterStop = 0;  // data replies still sent after a QT that ends streaming, before its answer
    int replyPeriodMs = 25;
    std::string bindAddress = "127.0.0.2";
    int bindPort = 0;  // 0: any free port
};

class Peer {
public:
    Peer(bool tcp, Config config) : m_tcp(tcp), m_config(std::move(config))
    {
        if (!tcp) {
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
            m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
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
            ::listen(m_listen, 4);
        }
        m_thread = std::thread([this] { loop(); });
    }

    ~Peer()
    {
        m_quit = true;
        m_thread.join();
        if (m_tcp) {
            if (m_fd >= 0)
                ::close(m_fd);
            ::close(m_listen);
        } else {
            ::close(m_fd);
            ::close(m_slave);
        }
    }

    std::string device() const { return m_device; }
    int port() const { return m_port; }
    // The rate the driver last set, told by the transport observer.
    std::atomic<long> portRate {0};

    std::vector<std::string> commands() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }
    int dataReplies() const { return m_replies; }
    int connections() const { return m_connections; }

private:
    void send(const std::string &text)
    {
        size_t sent = 0;
        while (m_fd >= 0 && sent < text.size()) {
            const ssize_t n = ::write(m_fd, text.data() + sent, text.size() - sent);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    bool hearing() const { return m_config.rate == 0 || portRate.load() == m_config.rate; }

    std::string distanceData(int first, int last, int grouping, bool multiecho, int reply = 0) const
    {
        std::string data;
        const std::vector<long> scene = m_config.scene && reply > 0 ? m_config.scene(reply) : std::vector<long>();
        for (int step = first, i = 0; step <= last; step += std::max(grouping, 1), ++i) {
            const size_t at = size_t(step - m_config.amin);
            const long d = !scene.empty() ? (at < scene.size() ? scene[at] : 0)
                                          : m_config.distances[size_t(i) % m_config.distances.size()];
            data += encode(d, 3);
            if (multiecho && i % 2 == 1)
                data += "&" + encode(d + 1, 3) + "&" + encode(d + 2, 3);
        }
        return data;
    }

    void command(const std::string &text)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_commands.push_back(text);
        }
        if (!hearing())
            return;
        const std::string echo = text + "\n";
        if (text == "QT") {
            for (int i = 0; m_streaming && i < m_config.repliesAfterStop; ++i)
                send(dataReply());
            m_streaming = false;
            if (m_config.scip11)
                send(echo + "E\n\n");
            else if (m_config.timeStampMode)
                send(echo + line("0E") + "\n");
            else
                send(echo + line("00") + "\n");
        } else if (text == "SCIP2.0") {
            m_config.scip11 = false;
            send(echo + "0\n\n");
        } else if (text == "TM2" || text == "TM0") {
            m_config.timeStampMode = false;
            send(echo + line("00") + "\n");
        } else if (text.rfind("SS", 0) == 0) {
            send(echo + line("00") + "\n");
            m_config.rate = std::atol(text.c_str() + 2);
        } else if (text == "PP") {
            std::string reply = echo + line("00") + field("MODL:UST-10LX") + field("DMIN:20") + field("DMAX:30000")
                + field("ARES:" + std::to_string(m_config.ares)) + field("AMIN:" + std::to_string(m_config.amin))
                + field("AMAX:" + std::to_string(m_config.amax)) + field("AFRT:" + std::to_string(m_config.afrt));
            reply += m_config.withScan ? field("SCAN:" + std::to_string(m_config.scanRpm)) : field("STND:0");
            send(reply + "\n");
        } else if (text == "VV") {
            send(echo + line("00") + field("VEND:Hokuyo Automatic Co.,Ltd.") + field("PROD:UST-10LX") + field("FIRM:1.2.3 (2020-01-01)")
                 + field("PROT:SCIP 2.0") + field("SERI:H1234567") + "\n");
        } else if (text == "II") {
            send(echo + line("00") + field("MODL:UST-10LX") + field("LASR:ON") + field("SCSP:2400") + field("MESM:Measuring")
                 + field("SBPS:Ethernet") + field("TIME:000000") + field("STAT:Stable 000 no error.") + "\n");
        } else if (text == "BM") {
            send(echo + line("00") + "\n");
        } else if ((text[0] == 'M' || text[0] == 'N') && text.size() == 15) {
            m_measure = text;
            m_streaming = true;
            m_replies = 0;
            m_next = std::chrono::steady_clock::now();
            send(echo + line("00") + "\n");
        } else if ((text[0] == 'G' || text[0] == 'H') && text.size() == 12) {
            const int first = std::atoi(text.substr(2, 4).c_str());
            const int last = std::atoi(text.substr(6, 4).c_str());
            const int grouping = std::atoi(text.substr(10, 2).c_str());
            send(echo + line("00") + line(encode(1234, 4)) + dataLines(distanceData(first, last, grouping, text[0] == 'H')) + "\n");
        } else {
            send(echo + line("0E") + "\n");
        }
    }

    // The next data reply of the measurement; counted unless the stream counted it already.
    std::string dataReply(bool count = true)
    {
        if (count)
            ++m_replies;
        const int first = std::atoi(m_measure.substr(2, 4).c_str());
        const int last = std::atoi(m_measure.substr(6, 4).c_str());
        const int grouping = std::atoi(m_measure.substr(10, 2).c_str());
        std::string text = m_measure + "\n" + line("99") + line(encode(m_replies, 4))
                           + dataLines(distanceData(first, last, grouping, m_measure[0] == 'N', m_replies)) + "\n";
        return m_config.damage ? m_config.damage(m_replies, text) : text;
    }

    void stream()
    {
        if (!m_streaming || std::chrono::steady_clock::now() < m_next)
            return;
        // Steady: a late pass does not push the following replies back.
        m_next = std::max(m_next + std::chrono::milliseconds(m_config.replyPeriodMs), std::chrono::steady_clock::now());
        ++m_replies;
        for (int broken : m_config.brokenReplies) {
            if (broken == m_replies) {
                send("garbage\n");
                return;
            }
        }
        send(dataReply(false));
    }

    void loop()
    {
        while (!m_quit) {
            if (m_tcp && m_fd < 0) {
                pollfd p {m_listen, POLLIN, 0};
                if (::poll(&p, 1, 10) > 0) {
                    m_fd = ::accept(m_listen, nullptr, nullptr);
                    ++m_connections;
                }
                continue;
            }
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
                char buffer[1024];
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                if (n <= 0) {
                    if (m_tcp) {
                        ::close(m_fd);
                        m_fd = -1;
                        m_streaming = false;
                    }
                    continue;
                }
                m_in.append(buffer, size_t(n));
                size_t end;
                while ((end = m_in.find('\n')) != std::string::npos) {
                    const std::string text = m_in.substr(0, end);
                    m_in.erase(0, end + 1);
                    if (!text.empty())
                        command(text);
                }
            }
            stream();
        }
    }

    bool m_tcp;
    Config m_config;
    int m_fd = -1;
    int m_slave = -1;
    int m_listen = -1;
    int m_port = 0;
    std::string m_device;
    std::string m_in;
    std::string m_measure;
    bool m_streaming = false;
    std::atomic<int> m_replies {0};
    std::atomic<int> m_connections {0};
    std::chrono::steady_clock::time_point m_next;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::atomic<bool> m_quit {false};
    std::thread m_thread;
};

}  // namespace scippeer
