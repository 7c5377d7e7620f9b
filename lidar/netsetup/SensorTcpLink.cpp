#include "lidar/netsetup/SensorTcpLink.h"

#include "lidar/netsetup/ScipReply.h"

#include <QElapsedTimer>
#include <QTcpSocket>

namespace {

constexpr int kMaxReplyBytes = 8192;
constexpr int kAsciiTimeoutMs = 1500;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

int timeLeft(const QElapsedTimer &clock, int timeoutMs) { return int(timeoutMs - clock.elapsed()); }

}  // namespace

SensorTcpLink::SensorTcpLink() : socket(std::make_unique<QTcpSocket>()) {}

SensorTcpLink::~SensorTcpLink()
{
    if (socket)
        socket->abort();
}

bool SensorTcpLink::connectTo(const QString &host, int port, int timeoutMs)
{
    socket->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (socket->waitForConnected(timeoutMs))
        return true;
    error = socket->errorString();
    return false;
}

bool SensorTcpLink::send(const QByteArray &bytes, const QElapsedTimer &clock, int timeoutMs)
{
    if (socket->write(bytes) < bytes.size()) {
        error = socket->errorString();
        return false;
    }
    while (socket->bytesToWrite() > 0) {
        const int left = timeLeft(clock, timeoutMs);
        if (left <= 0 || !socket->waitForBytesWritten(left)) {
            error = socket->errorString();
            return false;
        }
    }
    return true;
}

bool SensorTcpLink::takeReadable()
{
    buffer += socket->readAll();
    return buffer.size() <= kMaxReplyBytes;
}

bool SensorTcpLink::waitForMore(const QElapsedTimer &clock, int timeoutMs)
{
    const int left = timeLeft(clock, timeoutMs);
    if (left <= 0)
        return false;
    // False on time-out or when the peer closed; the caller then reads what is left once.
    return socket->waitForReadyRead(left);
}

bool SensorTcpLink::scipExchange(const QByteArray &command, QByteArray *status, QList<QByteArray> *lines, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    if (!send(command + '\n', clock, timeoutMs))
        return false;
    bool closed = false;
    for (;;) {
        if (!takeReadable()) {
            error = QStringLiteral("Unexpected sensor response size.");
            return false;
        }
        const int end = buffer.indexOf("\n\n");
        if (end >= 0) {
            const QByteArray frame = buffer.left(end + 2);
            buffer.remove(0, end + 2);
            return HokuyoNetwork::parseScipReply(frame, command, status, lines, &error);
        }
        if (closed)
            break;
        closed = !waitForMore(clock, timeoutMs);
    }
    error = QStringLiteral("No complete sensor response. An echo alone does not confirm a saved setting.");
    return false;
}

QString SensorTcpLink::asciiExchange(const QString &command)
{
    QElapsedTimer clock;
    clock.start();
    if (!send(kStx + command.toLatin1() + kEtx, clock, kAsciiTimeoutMs))
        return {};
    bool closed = false;
    for (;;) {
        if (!takeReadable() || (!buffer.isEmpty() && buffer[0] != kStx)) {
            error = QStringLiteral("Unexpected response. Stop scanning and use ASCII command mode.");
            return {};
        }
        const int end = buffer.indexOf(kEtx, 1);
        if (end >= 0) {
            const QByteArray text = buffer.mid(1, end - 1);
            buffer.remove(0, end + 1);
            if (text.contains(kStx)) {
                error = QStringLiteral("Invalid ASCII frame.");
                return {};
            }
            return QString::fromLatin1(text);
        }
        if (closed)
            break;
        closed = !waitForMore(clock, kAsciiTimeoutMs);
    }
    error = QStringLiteral("No complete VISIOSCAN response (timeout or disconnect).");
    return {};
}
