#include "platform/rplidar/RplidarChannel.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QSerialPort>
#include <QTcpSocket>
#include <QUdpSocket>

namespace rplidar {

namespace {

// Qt sockets and ports only take in new bytes inside a waitFor call; waiting 0 ms pulls in
// what the system holds without blocking.
template <typename Device>
int readDevice(Device *device, QByteArray *into, int timeoutMs)
{
    if (!device || !device->isOpen())
        return -1;
    if (device->bytesAvailable() == 0)
        device->waitForReadyRead(timeoutMs < 0 ? 0 : timeoutMs);
    const QByteArray bytes = device->readAll();
    into->append(bytes);
    return int(bytes.size());
}

template <typename Device>
bool writeDevice(Device *device, const QByteArray &bytes, int timeoutMs)
{
    if (!device || !device->isOpen())
        return false;
    if (device->write(bytes) != bytes.size())
        return false;
    QElapsedTimer timer;
    timer.start();
    while (device->bytesToWrite() > 0) {
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0 || !device->waitForBytesWritten(left))
            return device->bytesToWrite() == 0;
    }
    return true;
}

constexpr int kWriteTimeoutMs = 1000;

bool validPort(int port) { return port > 0 && port <= 65535; }

}  // namespace

SerialChannel::SerialChannel(QString devicePath, int baudRate) : m_path(std::move(devicePath)), m_baudRate(baudRate) {}

SerialChannel::~SerialChannel() { close(); }

bool SerialChannel::open()
{
    close();
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(m_path);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_port.reset();
        return false;
    }
    // A pseudo-terminal or an adapter without the line may refuse the rate or the modem
    // lines; the bytes still flow, so neither refusal fails the open.
    m_port->setBaudRate(m_baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->setDataTerminalReady(true);  // motor held until a speed is set
    m_port->clearError();
    return true;
}

void SerialChannel::close()
{
    if (m_port)
        m_port->close();
    m_port.reset();
}

bool SerialChannel::isOpen() const { return m_port && m_port->isOpen(); }

bool SerialChannel::write(const QByteArray &bytes) { return writeDevice(m_port.get(), bytes, kWriteTimeoutMs); }

int SerialChannel::read(QByteArray *into, int timeoutMs) { return readDevice(m_port.get(), into, timeoutMs); }

void SerialChannel::clearInput()
{
    if (!isOpen())
        return;
    m_port->waitForReadyRead(0);
    m_port->readAll();
    m_port->clear(QSerialPort::Input);
}

void SerialChannel::setDtr(bool on)
{
    if (isOpen()) {
        m_port->setDataTerminalReady(on);
        m_port->clearError();
    }
}

TcpChannel::TcpChannel(QString host, quint16 port) : m_host(std::move(host)), m_port(port) {}

TcpChannel::~TcpChannel() { close(); }

QString unresolvedHostText(const QString &host)
{
    return QStringLiteral("the host name %1 cannot be resolved").arg(host);
}

bool TcpChannel::open()
{
    close();
    m_openError.clear();
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(m_host, m_port);
    if (!m_socket->waitForConnected(kTcpConnectTimeoutMs)) {
        if (m_socket->error() == QAbstractSocket::HostNotFoundError)
            m_openError = unresolvedHostText(m_host);
        m_socket->abort();
        m_socket.reset();
        return false;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void TcpChannel::close()
{
    if (m_socket)
        m_socket->abort();
    m_socket.reset();
}

bool TcpChannel::isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

bool TcpChannel::write(const QByteArray &bytes) { return isOpen() && writeDevice(m_socket.get(), bytes, kWriteTimeoutMs); }

int TcpChannel::read(QByteArray *into, int timeoutMs)
{
    if (!m_socket)
        return -1;
    const int n = readDevice(m_socket.get(), into, timeoutMs);
    if (n == 0 && m_socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    return n;
}

void TcpChannel::clearInput()
{
    if (!isOpen())
        return;
    m_socket->waitForReadyRead(0);
    m_socket->readAll();
}

UdpChannel::UdpChannel(QString host, quint16 port) : m_host(std::move(host)), m_port(port) {}

UdpChannel::~UdpChannel() { close(); }

bool UdpChannel::open()
{
    close();
    m_openError.clear();
    QHostAddress address;
    if (!address.setAddress(m_host)) {
        const QHostInfo info = QHostInfo::fromName(m_host);
        for (const QHostAddress &candidate : info.addresses()) {
            if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
                address = candidate;
                break;
            }
        }
    }
    if (address.isNull()) {
        m_openError = unresolvedHostText(m_host);
        return false;
    }
    m_address = address;
    m_socket = std::make_unique<QUdpSocket>();
    const QHostAddress any = address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4;
    if (!m_socket->bind(any, 0)) {
        m_socket.reset();
        return false;
    }
    return true;
}

void UdpChannel::close()
{
    if (m_socket)
        m_socket->close();
    m_socket.reset();
}

bool UdpChannel::isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::BoundState; }

bool UdpChannel::write(const QByteArray &bytes)
{
    return isOpen() && m_socket->writeDatagram(bytes, m_address, m_port) == bytes.size();
}

int UdpChannel::takePending(QByteArray *into)
{
    int added = 0;
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        // Anyone can send to our port; only the sensor's datagrams are its replies.
        if (!datagram.isValid() || datagram.senderPort() != m_port || !datagram.senderAddress().isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4))
            continue;
        into->append(datagram.data());
        added += int(datagram.data().size());
    }
    return added;
}

int UdpChannel::read(QByteArray *into, int timeoutMs)
{
    if (!isOpen())
        return -1;
    QElapsedTimer timer;
    timer.start();
    int added = takePending(into);
    while (added == 0) {
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0 || !m_socket->waitForReadyRead(left))
            break;
        added = takePending(into);
    }
    return added;
}

void UdpChannel::clearInput()
{
    if (!isOpen())
        return;
    m_socket->waitForReadyRead(0);
    while (m_socket->hasPendingDatagrams())
        m_socket->receiveDatagram();
}

Result createSerialChannel(const std::string &devicePath, int baudRate, std::unique_ptr<Channel> *channel)
{
    channel->reset();
    if (devicePath.empty() || baudRate <= 0)
        return kCannotCreate;
    *channel = std::make_unique<SerialChannel>(QString::fromStdString(devicePath), baudRate);
    return kOk;
}

namespace {

template <typename NetworkChannel>
Result createNetworkChannel(const std::string &host, int port, std::unique_ptr<Channel> *channel)
{
    channel->reset();
    if (host.empty() || !validPort(port))
        return kCannotCreate;
    *channel = std::make_unique<NetworkChannel>(QString::fromStdString(host), quint16(port));
    return kOk;
}

}  // namespace

Result createTcpChannel(const std::string &host, int port, std::unique_ptr<Channel> *channel)
{
    return createNetworkChannel<TcpChannel>(host, port, channel);
}

Result createUdpChannel(const std::string &host, int port, std::unique_ptr<Channel> *channel)
{
    return createNetworkChannel<UdpChannel>(host, port, channel);
}

}  // namespace rplidar
