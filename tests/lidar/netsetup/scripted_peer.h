/*
 * A single background thread owns the client socket and the input buffer. It accepts one client at
 * a time, cuts the incoming bytes into requests, logs each request, then calls the handler and
 * sends the chunks it returns in order. Tests look in from their own thread through the
 * mutex-guarded log and stream text and the atomic connection count. The next client is taken only
 * once the present one has closed or its read has failed.
 */
#pragma once
// A TCP device written for the network-settings tests: it listens on a loopback address,
// takes requests framed by LF (SCIP) or STX ... ETX (VISIOSCAN ASCII), logs them with the
// connection they came on, and answers each with chunks that a handler picks, sent with
// pauses so a reply can arrive in several segments. It can also stream bytes unasked.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scriptedpeer {

enum class Framing { Lines, StxEtx };

struct Chunk {
    std::string bytes;
    int delayMs = 0;  // before this chunk
};

struct Request {
    int connection = 0;  // counted from 1
    std::string text;    // without its framing
};

class Peer {
public:
    using Handler = std::function<std::vector<Chunk>(const Request &)>;

    // The address is zeroed, so the port is 0 and the kernel picks a free one; getsockname reads
    // the choice back for port(). Peers in one test therefore don't collide.
    Peer(Framing framing, Handler handler, std::string bindAddress = "127.0.0.2")
        : m_framing(framing), m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr(bindAddress.c_str());
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listen, 4);
        // Started last, because the loop uses the listening socket and the handler at once.
        m_thread = std::thread([this] { loop(); });
    }

    ~Peer()
    {
        // The loop's polls wait 10 ms at most, so it soon sees the flag, after any reply still
        // being sent. The sockets are closed only after the join, as the loop works on them until
        // then.
        m_quit = true;
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        ::close(m_listen);
    }

    int port() const { return m_port; }
    // Sent every 10 ms while a client is connected, before and between requests.
    void setStream(std::string bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stream = std::move(bytes);
    }
    std::vector<Request> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // Takes no lock itself: requests() locks and returns a copy, and the mutex is not recursive.
    // Connection 0 means all of them.
    std::vector<std::string> texts(int connection = 0) const
    {
        std::vector<std::string> out;
        for (const Request &r : requests())
            if (connection == 0 || r.connection == connection)
                out.push_back(r.text);
        return out;
    }
    int connections() const { return m_connections; }

private:
    void send(const std::string &bytes)
    {
        size_t sent = 0;
        while (m_fd >= 0 && sent < bytes.size()) {
            // The kernel may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL a
            // client that has already gone would end the whole test process with SIGPIPE.
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    // Moves the first complete request from m_in to text; on false the partial bytes stay for the
    // next read. Line framing strips only the LF, so "VV\r\n" yields "VV\r".
    bool takeRequest(std::string *text)
    {
        if (m_framing == Framing::Lines) {
            const size_t end = m_in.find('\n');
            if (end == std::string::npos)
                return false;
            *text = m_in.substr(0, end);
            m_in.erase(0, end + 1);
            return true;
        }
        const size_t start = m_in.find('\x02');
        // The end is sought from the STX on, so a stray ETX before it does not match. From
        // "ab<STX>cd<ETX>ef" the text is "cd", "ab" is dropped and "ef" remains.
        const size_t end = m_in.find('\x03', start == std::string::npos ? 0 : start);
        if (start == std::string::npos || end == std::string::npos)
            return false;
        *text = m_in.substr(start + 1, end - start - 1);
        m_in.erase(0, end + 1);
        return true;
    }

    void loop()
    {
        auto lastStream = std::chrono::steady_clock::now();
        while (!m_quit) {
            if (m_fd < 0) {
                pollfd p {m_listen, POLLIN, 0};
                if (::poll(&p, 1, 10) > 0) {
                    m_fd = ::accept(m_listen, nullptr, nullptr);
                    // Half a request from the previous client must not run into the first one of
                    // this client.
                    m_in.clear();
                    ++m_connections;
                }
                continue;
            }
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(m_fd);
                    m_fd = -1;
                    continue;
                }
                m_in.append(buffer, size_t(n));
                std::string text;
                // One read can hold several requests, and each gets its own reply.
                while (takeRequest(&text)) {
                    const Request request {m_connections, text};
                    {
                        // Logged before the reply goes out, so a test that has its answer also
                        // finds the request in the log. The lock is released before the handler
                        // runs.
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_requests.push_back(request);
                    }
                    // The handler runs on this thread; whatever it shares with the test needs its
                    // own lock.
                    for (const Chunk &chunk : m_handler(request)) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(chunk.delayMs));
                        send(chunk.bytes);
                    }
                }
            }
            std::string stream;
            {
                // Copied so that a blocking send does not hold up setStream() or requests().
                std::lock_guard<std::mutex> lock(m_mutex);
                stream = m_stream;
            }
            const auto now = std::chrono::steady_clock::now();
            if (!stream.empty() && now - lastStream > std::chrono::milliseconds(10)) {
                lastStream = now;
                send(stream);
            }
        }
    }

    Framing m_framing;
    Handler m_handler;
    int m_listen = -1;
    int m_fd = -1;
    int m_port = 0;
    std::string m_in;
    std::string m_stream;
    std::atomic<int> m_connections {0};
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::atomic<bool> m_quit {false};
    std::thread m_thread;
};

}  // namespace scriptedpeer
