#include "lidar/UrgTransport.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

void ring_initialize(UrgRingBuffer *ring, char *storage, int shift)
{
    ring->buffer = storage;
    ring->size = 1 << shift;
    ring->first = 0;
    ring->last = 0;
}

int ring_capacity(const UrgRingBuffer *ring) { return ring->size - 1; }

int ring_size(const UrgRingBuffer *ring)
{
    const int diff = ring->last - ring->first;
    return diff < 0 ? diff + ring->size : diff;
}

int ring_read(UrgRingBuffer *ring, char *destination, int n)
{
    const int count = std::min(std::max(n, 0), ring_size(ring));
    const int mask = ring->size - 1;
    const int firstPiece = std::min(count, ring->size - ring->first);
    std::memcpy(destination, ring->buffer + ring->first, size_t(firstPiece));
    std::memcpy(destination + firstPiece, ring->buffer, size_t(count - firstPiece));
    ring->first = (ring->first + count) & mask;
    return count;
}

int ring_write(UrgRingBuffer *ring, const char *source, int n)
{
    const int free = ring->size - 1 - ring_size(ring);
    const int count = std::min(std::max(n, 0), free);
    const int mask = ring->size - 1;
    const int firstPiece = std::min(count, ring->size - ring->last);
    std::memcpy(ring->buffer + ring->last, source, size_t(firstPiece));
    std::memcpy(ring->buffer, source + firstPiece, size_t(count - firstPiece));
    ring->last = (ring->last + count) & mask;
    return count;
}

namespace {

// Takes what the device holds into the ring without blocking.
template <typename Device>
void fillRing(Device *device, UrgRingBuffer *ring)
{
    if (device->bytesAvailable() == 0)
        device->waitForReadyRead(0);
    const int free = ring->size - 1 - ring_size(ring);
    if (free <= 0 || device->bytesAvailable() == 0)
        return;
    char chunk[1 << kUrgTcpRingShift];
    const qint64 got = device->read(chunk, std::min<qint64>(free, sizeof chunk));
    if (got > 0)
        ring_write(ring, chunk, int(got));
}

// Blocks for up to timeout ms until `size` bytes went straight into `data`; the count read.
template <typename Device>
int readDirect(Device *device, char *data, int size, int timeout)
{
    QElapsedTimer timer;
    timer.start();
    int filled = 0;
    while (filled < size) {
        if (device->bytesAvailable() == 0) {
            const int left = timeout - int(timer.elapsed());
            if (left <= 0 || !device->waitForReadyRead(left))
                break;
        }
        const qint64 got = device->read(data + filled, size - filled);
        if (got < 0)
            break;
        filled += int(got);
    }
    return filled;
}

// One line per call: stops at CR or LF (not stored); a full buffer keeps its last character
// back for the next call, so the line goes on there.
template <typename ReadOne, typename PushBack>
int readLine(char *data, int max_size, ReadOne readOne, PushBack pushBack)
{
    if (max_size <= 0)
        return -1;
    int i = 0;
    bool readFailed = false;
    for (; i < max_size; ++i) {
        char c = 0;
        if (readOne(&c) <= 0) {
            readFailed = true;
            break;
        }
        if (c == '\r' || c == '\n')
            break;
        data[i] = c;
    }
    if (i >= max_size) {
        --i;
        pushBack(data[i]);
    }
    data[i] = '\0';
    if (i == 0 && readFailed)
        return -1;
    return i;
}

void applySerialState(QSerialPort *port, long baudrate)
{
    port->setBaudRate(qint32(baudrate));
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // A pseudo-terminal refuses the modem lines and ignores the rate; neither stops the bytes.
    port->clearError();
}

}  // namespace

int serial_open(UrgSerialPort *serial, const char *device, long baudrate)
{
    serial_close(serial);
    serial->has_pushed_back = false;
    serial->current_timeout = 0;
    ring_initialize(&serial->ring, serial->ring_storage, kUrgSerialRingShift);
    auto port = std::make_unique<QSerialPort>();
    // The whole device path: a shortened name would open another port or none.
    port->setPortName(QString::fromLocal8Bit(device));
    port->setReadBufferSize(32768);
    if (!port->open(QIODevice::ReadWrite))
        return -1;
    applySerialState(port.get(), baudrate);
    port->setDataTerminalReady(true);
    port->setRequestToSend(false);
    port->clearError();
    serial->handle = std::move(port);
    return 0;
}

void serial_close(UrgSerialPort *serial)
{
    if (serial->handle)
        serial->handle->close();
    serial->handle.reset();
}

int serial_set_baudrate(UrgSerialPort *serial, long baudrate)
{
    if (serial->handle)
        applySerialState(serial->handle.get(), baudrate);
    return 0;
}

int serial_read(UrgSerialPort *serial, char *data, int max_size, int timeout)
{
    if (max_size <= 0)
        return 0;
    int filled = 0;
    if (serial->has_pushed_back) {
        data[filled++] = serial->pushed_back;
        serial->has_pushed_back = false;
    }
    if (!serial->handle || !serial->handle->isOpen())
        return filled > 0 ? filled : -1;
    QSerialPort *port = serial->handle.get();
    if (ring_size(&serial->ring) < max_size - filled) {
        serial->current_timeout = 0;
        fillRing(port, &serial->ring);
    }
    filled += ring_read(&serial->ring, data + filled, max_size - filled);
    if (filled < max_size) {
        serial->current_timeout = timeout;
        filled += readDirect(port, data + filled, max_size - filled, timeout);
    }
    return filled;
}

int serial_readline(UrgSerialPort *serial, char *data, int max_size, int timeout)
{
    return readLine(
        data, max_size, [&](char *c) { return serial_read(serial, c, 1, timeout); },
        [&](char c) {
            serial->pushed_back = c;
            serial->has_pushed_back = true;
        });
}

int serial_write(UrgSerialPort *serial, const char *data, int size)
{
    if (size < 0)
        return 0;
    if (!serial->handle || !serial->handle->isOpen())
        return -1;
    const qint64 written = serial->handle->write(data, size);
    if (written < 0)
        return -1;
    while (serial->handle->bytesToWrite() > 0 && serial->handle->waitForBytesWritten(1000)) {
    }
    return int(written);
}

namespace {

// Sets one option and reports a refusal: the option does not take when the socket reads
// it back unchanged or not at all. A taken option is not announced, since a sensor that is
// away is tried again every 2 s and each try would add four lines.
void setTcpOption(QTcpSocket *socket, QAbstractSocket::SocketOption option, int value, const char *name, bool sizeOption)
{
    socket->setSocketOption(option, value);
    const QVariant readBack = socket->socketOption(option);
    const bool took = readBack.isValid() && (sizeOption ? readBack.toInt() > 0 : readBack.toInt() != 0);
    if (!took)
        std::fprintf(stderr, "[tcp] setsockopt %s failed: %d\n", name, int(socket->error()));
}

}  // namespace

int tcp_connect(UrgTcpClient *client, const char *host, long port)
{
    tcp_close(client);
    client->pushed_back = -1;
    client->in_use = 0;
    ring_initialize(&client->ring, client->ring_storage, kUrgTcpRingShift);
    if (port <= 0 || port > 65535)
        return -1;
    // Dotted IPv4 addresses only: no name lookup can hold the worker here.
    const QString text = std::strcmp(host, "localhost") == 0 ? QStringLiteral("127.0.0.1") : QString::fromLocal8Bit(host);
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol || text.count(QLatin1Char('.')) != 3)
        return -1;
    client->address = address;
    client->port = quint16(port);
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(address, quint16(port));
    if (!socket->waitForConnected(kUrgTcpConnectTimeoutMs)) {
        const bool timedOut = socket->error() == QAbstractSocket::SocketTimeoutError;
        socket->abort();
        return timedOut ? -2 : -4;
    }
    setTcpOption(socket.get(), QAbstractSocket::LowDelayOption, 1, "TCP_NODELAY", false);
    setTcpOption(socket.get(), QAbstractSocket::KeepAliveOption, 1, "SO_KEEPALIVE", false);
    setTcpOption(socket.get(), QAbstractSocket::ReceiveBufferSizeSocketOption, 262144, "SO_RCVBUF", true);
    setTcpOption(socket.get(), QAbstractSocket::SendBufferSizeSocketOption, 262144, "SO_SNDBUF", true);
    client->socket_handle = std::move(socket);
    return 0;
}

void tcp_close(UrgTcpClient *client)
{
    if (client->socket_handle) {
        client->socket_handle->abort();
        client->socket_handle.reset();
    }
    client->in_use = 0;
}

int tcp_read(UrgTcpClient *client, char *data, int max_size, int timeout)
{
    if (!client || !data || max_size <= 0) {
        std::fprintf(stderr, "[tcp] read abort: invalid parameters\n");
        return -1;
    }
    if (!client->socket_handle) {
        std::fprintf(stderr, "[tcp] read abort: invalid socket (cli=%llu)\n", reinterpret_cast<unsigned long long>(client));
        return -1;
    }
    QTcpSocket *socket = client->socket_handle.get();
    if (socket->state() != QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0 && ring_size(&client->ring) == 0) {
        std::fprintf(stderr, "[tcp] read abort: socket is closed or invalid, error=%d\n", int(socket->error()));
        client->socket_handle->abort();
        client->socket_handle.reset();
        return -1;
    }
    if (client->in_use) {
        std::fprintf(stderr, "[tcp] read abort: in_use reentrancy (cli=%llu)\n", reinterpret_cast<unsigned long long>(client));
        return -1;
    }
    client->in_use = 1;
    int filled = ring_read(&client->ring, data, max_size);
    if (filled < max_size) {
        if (socket->bytesAvailable() == 0)
            socket->waitForReadyRead(10);
        fillRing(socket, &client->ring);
        filled += ring_read(&client->ring, data + filled, max_size - filled);
    }
    if (filled < max_size)
        filled += readDirect(socket, data + filled, max_size - filled, timeout);
    client->in_use = 0;
    if (filled == 0 && socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    return filled;
}

int tcp_readline(UrgTcpClient *client, char *data, int max_size, int timeout)
{
    return readLine(
        data, max_size,
        [&](char *c) {
            if (client->pushed_back > 0) {
                *c = char(client->pushed_back);
                client->pushed_back = -1;
                return 1;
            }
            return tcp_read(client, c, 1, timeout);
        },
        [&](char c) { client->pushed_back = static_cast<unsigned char>(c); });
}

int tcp_write(UrgTcpClient *client, const char *data, int size)
{
    if (!client->socket_handle || client->socket_handle->state() != QAbstractSocket::ConnectedState)
        return -1;
    const qint64 written = client->socket_handle->write(data, size);
    if (written < 0)
        return -1;
    while (client->socket_handle->bytesToWrite() > 0 && client->socket_handle->waitForBytesWritten(1000)) {
    }
    return int(written);
}

namespace {

int streamRead(UrgStreamTransport *stream, char *data, int max_size, int timeout)
{
    if (max_size <= 0)
        return 0;
    int filled = 0;
    if (stream->pushed_back > 0) {
        data[filled++] = char(stream->pushed_back);
        stream->pushed_back = -1;
    }
    if (filled < max_size) {
        const int n = stream->read(data + filled, max_size - filled, timeout);
        if (n > 0)
            filled += n;
        else if (filled == 0)
            return n;
    }
    return filled;
}

}  // namespace

int connection_open(UrgConnection *connection, int type, const char *device, long baudrate_or_port)
{
    connection->connection_type = type;
    switch (type) {
    case UrgSerial:
        return serial_open(&connection->serial, device, baudrate_or_port);
    case UrgEthernet:
        return tcp_connect(&connection->tcp, device, baudrate_or_port);
    case UrgStream:
        connection->stream.pushed_back = -1;
        return connection->stream.read && connection->stream.write ? 0 : -1;
    default:
        return -1;
    }
}

void connection_close(UrgConnection *connection)
{
    switch (connection->connection_type) {
    case UrgSerial:
        serial_close(&connection->serial);
        break;
    case UrgEthernet:
        tcp_close(&connection->tcp);
        break;
    default:
        break;
    }
}

int connection_set_baudrate(UrgConnection *connection, long baudrate)
{
    if (connection->baudrate_observer)
        connection->baudrate_observer(baudrate);
    switch (connection->connection_type) {
    case UrgSerial:
        return serial_set_baudrate(&connection->serial, baudrate);
    case UrgEthernet:
    case UrgStream:
        return 0;
    default:
        return -1;
    }
}

int connection_write(UrgConnection *connection, const char *data, int size)
{
    switch (connection->connection_type) {
    case UrgSerial:
        return serial_write(&connection->serial, data, size);
    case UrgEthernet:
        return tcp_write(&connection->tcp, data, size);
    case UrgStream:
        return connection->stream.write(data, size);
    default:
        return -1;
    }
}

int connection_read(UrgConnection *connection, char *data, int max_size, int timeout)
{
    switch (connection->connection_type) {
    case UrgSerial:
        return serial_read(&connection->serial, data, max_size, timeout);
    case UrgEthernet:
        return tcp_read(&connection->tcp, data, max_size, timeout);
    case UrgStream:
        return streamRead(&connection->stream, data, max_size, timeout);
    default:
        return -1;
    }
}

int connection_readline(UrgConnection *connection, char *data, int max_size, int timeout)
{
    switch (connection->connection_type) {
    case UrgSerial:
        return serial_readline(&connection->serial, data, max_size, timeout);
    case UrgEthernet:
        return tcp_readline(&connection->tcp, data, max_size, timeout);
    case UrgStream:
        return readLine(
            data, max_size, [&](char *c) { return streamRead(&connection->stream, c, 1, timeout); },
            [&](char c) { connection->stream.pushed_back = static_cast<unsigned char>(c); });
    default:
        return -1;
    }
}
