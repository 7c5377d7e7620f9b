#pragma once
// A scripted stand-in for Tarvolent Server and a player's upload service, on 127.0.0.1. It runs
// in a thread of its own with blocking sockets, so the client under test may block the GUI
// thread exactly as it does in use. Every byte received is kept for the test to compare.
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <future>
#include <vector>

// What an upload's data connection starts with: the header's length, big-endian, then the header.
inline QByteArray framedUploadHeader(const QByteArray &header)
{
    QByteArray out;
    out.append(char((header.size() >> 8) & 0xFF));
    out.append(char(header.size() & 0xFF));
    return out + header;
}

class TarvolentPeer : public QThread {
public:
    enum class Listener { Command, Service, Data };
    enum class Ending { CloseAfterReply, CloseSilently, HoldOpen };

    // One exchange the peer waits for, in order.
    struct Step {
        Listener listener = Listener::Command;
        // Command lines: everything until the client closes. Uploads: one line, then the whole
        // data connection, then the reply.
        bool upload = false;
        QByteArray reply;
        Ending ending = Ending::CloseAfterReply;
    };
    struct Exchange {
        bool connected = false;
        QByteArray command;
        bool dataConnected = false;
        QByteArray data;
    };

    // A step that sees no connection within giveUpMs ends the script. With listenAfterMs the
    // ports are taken at once but refuse connections until then, as a server still starting.
    explicit TarvolentPeer(QList<Step> steps, int giveUpMs = 15000, int listenAfterMs = 0)
        : m_steps(std::move(steps)), m_giveUpMs(giveUpMs), m_listenAfterMs(listenAfterMs)
    {
        std::future<void> ready = m_ready.get_future();
        start();
        ready.wait();
    }
    ~TarvolentPeer() override
    {
        m_stop = true;
        wait();
    }

    quint16 commandPort() const { return m_ports[0]; }
    quint16 servicePort() const { return m_ports[1]; }
    quint16 dataPort() const { return m_ports[2]; }

    // When a late peer began to listen, in ms since the epoch; 0 before.
    qint64 listeningSince() const { return m_listening.load(); }

    // Waits until every step ran (or gave up) and returns what arrived.
    QList<Exchange> exchanges()
    {
        wait();
        QMutexLocker lock(&m_mutex);
        return m_exchanges;
    }

protected:
    void run() override
    {
        QTcpServer servers[3];
        if (m_listenAfterMs > 0) {
            // Bound but not listening: the kernel refuses connections to these ports.
            int fds[3];
            for (int i = 0; i < 3; ++i) {
                fds[i] = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                socklen_t length = sizeof address;
                ::bind(fds[i], reinterpret_cast<sockaddr *>(&address), length);
                ::getsockname(fds[i], reinterpret_cast<sockaddr *>(&address), &length);
                m_ports[i] = ntohs(address.sin_port);
            }
            m_ready.set_value();
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < m_listenAfterMs && !m_stop)
                QThread::msleep(5);
            for (int i = 0; i < 3; ++i) {
                ::listen(fds[i], 16);
                servers[i].setSocketDescriptor(fds[i]);
            }
            m_listening.store(QDateTime::currentMSecsSinceEpoch());
        } else {
            for (int i = 0; i < 3; ++i) {
                servers[i].listen(QHostAddress::LocalHost, 0);
                m_ports[i] = servers[i].serverPort();
            }
            m_ready.set_value();
        }
        for (const Step &step : m_steps) {
            Exchange ex;
            QTcpSocket *control = accept(servers[static_cast<int>(step.listener)]);
            if (!control) {
                record(ex);
                break;
            }
            ex.connected = true;
            if (step.listener == Listener::Data) {
                ex.data = readUntilClosed(*control);
                record(ex);
                delete control;
                continue;
            }
            if (!step.upload) {
                ex.command = readUntilClosed(*control);
                record(ex);
                delete control;
                continue;
            }
            ex.command = readLine(*control);
            if (QTcpSocket *data = accept(servers[2])) {
                ex.dataConnected = true;
                ex.data = readUntilClosed(*data);
                delete data;
            }
            if (!step.reply.isEmpty()) {
                control->write(step.reply);
                control->waitForBytesWritten(kSilenceMs);
            }
            switch (step.ending) {
            case Ending::CloseAfterReply:
                control->disconnectFromHost();
                if (control->state() != QAbstractSocket::UnconnectedState)
                    control->waitForDisconnected(kSilenceMs);
                break;
            case Ending::CloseSilently:
                control->abort();
                break;
            case Ending::HoldOpen:
                readUntilClosed(*control);
                break;
            }
            record(ex);
            delete control;
        }
    }

private:
    QTcpSocket *accept(QTcpServer &server)
    {
        for (int waited = 0; waited < m_giveUpMs && !m_stop; waited += 50) {
            // One wait takes every connection the kernel has queued; a client that was quick
            // to connect again is already among them, and no further wait would see it.
            if (server.hasPendingConnections() || server.waitForNewConnection(50))
                return server.nextPendingConnection();
        }
        return nullptr;
    }
    QByteArray readLine(QTcpSocket &socket)
    {
        QByteArray line;
        for (int waited = 0; waited < kSilenceMs && !m_stop; waited += 50) {
            while (socket.bytesAvailable() > 0) {
                char c = 0;
                socket.getChar(&c);
                line.append(c);
                if (c == '\n')
                    return line;
            }
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            socket.waitForReadyRead(50);
        }
        return line;
    }
    // Everything until the client closes, giving up after a long silence.
    QByteArray readUntilClosed(QTcpSocket &socket)
    {
        QByteArray all;
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < kSilenceMs && !m_stop) {
            if (socket.bytesAvailable() > 0) {
                all += socket.readAll();
                idle.restart();
            }
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            socket.waitForReadyRead(50);
        }
        all += socket.readAll();
        return all;
    }
    void record(const Exchange &ex)
    {
        QMutexLocker lock(&m_mutex);
        m_exchanges << ex;
    }

    // How long a connected client may stay silent before the peer stops reading.
    static constexpr int kSilenceMs = 15000;
    QList<Step> m_steps;
    int m_giveUpMs = 15000;
    int m_listenAfterMs = 0;
    std::atomic<qint64> m_listening{0};
    std::promise<void> m_ready;
    quint16 m_ports[3] = {0, 0, 0};
    std::atomic<bool> m_stop{false};
    QMutex m_mutex;
    QList<Exchange> m_exchanges;
};

// A listener on 127.0.0.1 whose queue of connections nobody accepts is full: the kernel then
// drops further connection requests, so a client's attempts time out rather than fail.
struct FullListener {
    int fd = -1;
    quint16 port = 0;
    std::vector<int> queued; // connections in the queue, and one left waiting
    bool waiting = false;

    FullListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, 0) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        for (int i = 0; i < 16 && !waiting; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (client < 0)
                return;
            queued.push_back(client);
            ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
            pollfd wait{client, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            waiting = ::poll(&wait, 1, 300) == 0 ||
                      (::getsockopt(client, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == EINPROGRESS);
        }
    }
    ~FullListener()
    {
        for (int client : queued)
            ::close(client);
        if (fd >= 0)
            ::close(fd);
    }
    bool full() const { return waiting; }
};
