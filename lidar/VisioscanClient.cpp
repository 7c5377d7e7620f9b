#include "lidar/VisioscanClient.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <cmath>
#include <memory>

namespace Visioscan {

namespace {

constexpr char kSync[] = {char(0xBE), char(0xA0), char(0x12), char(0x34)};
constexpr int kHeaderBytes = 31;
constexpr int kMaxPointsDistance = 700;
constexpr int kMaxPointsIntensity = 350;
constexpr int kMaxRangeMm = 25000;
constexpr double kPi = 3.14159265358979323846;

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr int kConnectTimeoutMs = 1500;
constexpr int kExchangeTimeoutMs = 1000;
constexpr int kSliceMs = 100;
constexpr int kWatchdogMs = 3000;
constexpr int kCommandBufferCap = 65536;
constexpr int kCommandBufferKeep = 2048;

std::uint16_t be16(const QByteArray &b, int at) { return std::uint16_t((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1])); }

std::int32_t be32(const QByteArray &b, int at)
{
    return std::int32_t((std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16)
                        | (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3])));
}

QByteArray framed(const char *text)
{
    QByteArray bytes;
    bytes.append(kStx);
    bytes.append(text);
    bytes.append(kEtx);
    return bytes;
}

bool stopped(const std::atomic<bool> *flag) { return flag->load(); }

}  // namespace

std::uint16_t frameCrc(const char *data, int size)
{
    std::uint16_t crc = 0;
    for (int i = 0; i < size; ++i) {
        crc ^= std::uint16_t(std::uint8_t(data[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x90D9) : std::uint16_t(crc << 1);
    }
    return crc;
}

void FrameParser::reset()
{
    current = Scan();
    expectedPart = 0;
    totalParts = 0;
}

QList<Scan> FrameParser::feed(const QByteArray &bytes)
{
    QList<Scan> completed;
    pending.append(bytes);
    for (;;) {
        const int sync = int(pending.indexOf(QByteArray(kSync, 4)));
        if (sync < 0) {
            // A sync split across reads survives in the last three bytes.
            if (pending.size() > 3)
                pending.remove(0, pending.size() - 3);
            return completed;
        }
        pending.remove(0, sync);
        if (pending.size() < kHeaderBytes)
            return completed;
        const int type = std::uint8_t(pending[4]);
        const int length = be16(pending, 5);
        const std::uint16_t counter = be16(pending, 13);
        const int parts = std::uint8_t(pending[15]);
        const int index = std::uint8_t(pending[16]);
        const int scanNumber = be16(pending, 17);
        const int count = be16(pending, 19);
        const bool headerOk = (type == 0 || type == 1) && count <= (type == 0 ? kMaxPointsDistance : kMaxPointsIntensity) && parts >= 1
            && index >= 1 && index <= parts && length == 33 + (type == 0 ? 2 : 4) * count;
        if (!headerOk) {
            pending.remove(0, 1);
            reset();
            continue;
        }
        if (pending.size() < length)
            return completed;
        if (frameCrc(pending.constData(), length - 2) != be16(pending, length - 2)) {
            pending.remove(0, length);
            reset();
            continue;
        }
        if (index == 1) {
            reset();
            expectedPart = 1;
            totalParts = parts;
            expectedCounter = counter;
            current.scanNumber = scanNumber;
        }
        // Only packets that follow one another without a gap form a scan.
        if (index != expectedPart || parts != totalParts || counter != expectedCounter || scanNumber != current.scanNumber) {
            pending.remove(0, length);
            reset();
            continue;
        }
        const std::int32_t firstAngle = be32(pending, 21);
        const std::int32_t step = be32(pending, 25);
        for (int i = 0; i < count; ++i) {
            const int r = be16(pending, 31 + 2 * i);
            if (r == 0 || r > kMaxRangeMm)
                continue;
            const double angle = (double(i) * step + firstAngle) * kPi / 180000.0;
            const double d = r * 0.001;
            current.points.append(QPointF(std::sin(angle) * d, std::cos(angle) * d));
            current.qualities.append(type == 0 ? 63 : std::min(be16(pending, 31 + 2 * count + 2 * i) >> 6, 63));
        }
        ++expectedPart;
        expectedCounter = std::uint16_t(counter + 1);
        pending.remove(0, length);
        if (index == parts) {
            completed.append(current);
            reset();
        }
    }
}

bool waitTwoSeconds(const std::atomic<bool> *stopFlag)
{
    for (int i = 0; i < 20; ++i) {
        if (stopped(stopFlag))
            return false;
        QThread::msleep(kSliceMs);
    }
    return !stopped(stopFlag);
}

namespace {

class Connection {
public:
    Connection(const std::atomic<bool> *stopFlag) : stopFlag(stopFlag) {}

    QTcpSocket tcp;
    QUdpSocket udp;
    QByteArray received;
    const std::atomic<bool> *stopFlag;

    bool connect(const QString &host, std::uint16_t port)
    {
        tcp.connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        QElapsedTimer timer;
        timer.start();
        while (!stopped(stopFlag) && timer.elapsed() < kConnectTimeoutMs) {
            if (tcp.waitForConnected(int(std::min<qint64>(kSliceMs, kConnectTimeoutMs - timer.elapsed()))))
                return true;
            if (tcp.state() == QAbstractSocket::UnconnectedState)
                return false;
        }
        return tcp.state() == QAbstractSocket::ConnectedState;
    }

    // Sends one command and looks for STX + prefix ... ETX among what comes back; binary
    // data still streaming from the sensor is skipped.
    bool exchange(const char *command, const QByteArray &prefix, QByteArray *reply)
    {
        const QByteArray bytes = framed(command);
        if (tcp.write(bytes) != bytes.size())
            return false;
        tcp.flush();
        const QByteArray marker = QByteArray(1, kStx) + prefix;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kExchangeTimeoutMs && tcp.state() == QAbstractSocket::ConnectedState && !stopped(stopFlag)) {
            received.append(tcp.readAll());
            const int start = int(received.indexOf(marker));
            if (start >= 0) {
                const int end = int(received.indexOf(kEtx, start + marker.size()));
                if (end >= 0) {
                    if (reply)
                        *reply = received.mid(start + 1, end - start - 1);
                    received.remove(0, end + 1);
                    return true;
                }
            } else if (received.size() > kCommandBufferCap) {
                received = received.right(kCommandBufferKeep);
            }
            tcp.waitForReadyRead(kSliceMs);
        }
        return false;
    }
};

}  // namespace

void runClient(const QString &host, std::uint16_t port, bool udp, const std::atomic<bool> *stopFlag, const StatusCallback &status,
               const ScanCallback &scan)
{
    Q_ASSERT(status && scan && stopFlag);
    while (!stopped(stopFlag)) {
        auto connection = std::make_unique<Connection>(stopFlag);
        QTcpSocket &tcp = connection->tcp;
        QUdpSocket &udpSocket = connection->udp;
        const bool connected = connection->connect(host, port);
        if (stopped(stopFlag))
            break;
        if (!connected) {
            status(QStringLiteral("VISIOSCAN connection failed: %1\nReconnecting in 2 seconds...").arg(tcp.errorString()), false);
            waitTwoSeconds(stopFlag);
            continue;
        }

        QString error;
        if (!connection->exchange("cWN StopMDI", "cWA StopMDI", nullptr))
            error = QStringLiteral("StopMDI not acknowledged (check ASCII command mode).");
        if (error.isEmpty()) {
            const QByteArray prefix("cRA GetProto ");
            QByteArray reply;
            const bool answered = connection->exchange("cRN GetProto", prefix, &reply);
            if (!answered || reply != prefix + (udp ? "0" : "1"))
                error = QStringLiteral("Sensor protocol does not match. Select %1 in Visioscan Set and this object.")
                            .arg(udp ? QStringLiteral("UDP") : QStringLiteral("TCP"));
        }
        if (error.isEmpty() && udp && !udpSocket.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress))
            error = QStringLiteral("UDP port %1: %2").arg(port).arg(udpSocket.errorString());
        if (error.isEmpty() && !connection->exchange("cWN SendMDI", "cWA SendMDI", nullptr))
            error = QStringLiteral("SendMDI not acknowledged.");

        if (error.isEmpty() && !stopped(stopFlag)) {
            status(QStringLiteral("Model: BEA LZR-VISIOSCAN RD\nTransport: %1\nEndpoint: %2:%3")
                       .arg(udp ? QStringLiteral("UDP (TCP control)") : QStringLiteral("TCP"), host)
                       .arg(port),
                   true);
            FrameParser parser;
            QElapsedTimer watchdog;
            watchdog.start();
            // Only the newest scan of a read goes on, so a slow consumer never falls behind.
            auto deliver = [&](const QList<Scan> &scans) {
                if (scans.isEmpty())
                    return;
                watchdog.restart();
                scan(scans.last());
            };
            if (!udp)
                deliver(parser.feed(connection->received));
            const QHostAddress peer = tcp.peerAddress();
            while (!stopped(stopFlag) && tcp.state() == QAbstractSocket::ConnectedState && watchdog.elapsed() < kWatchdogMs) {
                if (!udp) {
                    if (tcp.bytesAvailable() == 0)
                        tcp.waitForReadyRead(kSliceMs);
                    deliver(parser.feed(tcp.readAll()));
                    continue;
                }
                if (!udpSocket.hasPendingDatagrams())
                    udpSocket.waitForReadyRead(kSliceMs);
                while (udpSocket.hasPendingDatagrams() && !stopped(stopFlag)) {
                    const QNetworkDatagram datagram = udpSocket.receiveDatagram();
                    // Anyone on the network may send to this port; only the sensor's frames count.
                    if (datagram.senderAddress().isEqual(peer, QHostAddress::ConvertV4MappedToIPv4))
                        deliver(parser.feed(datagram.data()));
                }
                // Keeps the control connection's state current (and drops what it carries).
                tcp.waitForReadyRead(0);
                tcp.readAll();
            }
            if (!stopped(stopFlag))
                error = QStringLiteral("Connection lost or no valid complete MDI scan for 3 seconds.");
        }

        if (tcp.state() == QAbstractSocket::ConnectedState) {
            tcp.write(QByteArray::fromHex("0263574e2053746f704d444903"));
            tcp.flush();
            if (tcp.bytesToWrite() > 0)
                tcp.waitForBytesWritten(kSliceMs);
        }
        tcp.abort();
        udpSocket.close();
        if (stopped(stopFlag))
            break;
        status(QStringLiteral("VISIOSCAN: %1\nReconnecting in 2 seconds...").arg(error), false);
        waitTwoSeconds(stopFlag);
    }
    status(QStringLiteral("Disconnected"), false);
}

}  // namespace Visioscan
