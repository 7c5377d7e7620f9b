#pragma once
// Byte channels to an RPLIDAR: a serial port, a TCP connection or UDP datagrams. They block
// on the calling thread (Qt's waitFor calls, no event loop), so a channel is made, opened,
// used and destroyed on one worker thread.
#include "platform/rplidar/RplidarTypes.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <memory>
#include <string>

class QSerialPort;
class QTcpSocket;
class QUdpSocket;

namespace rplidar {

class Channel {
public:
    virtual ~Channel() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // All of the bytes or false.
    virtual bool write(const QByteArray &bytes) = 0;
    // Appends what arrives within timeoutMs to `into` (0 returns at once with what is
    // there): the number of bytes added, 0 when nothing came, negative when the channel
    // is closed or failed.
    virtual int read(QByteArray *into, int timeoutMs) = 0;
    // Drops everything received and not read yet.
    virtual void clearInput() = 0;
    // The modem line that drives the motor of sensors without motor commands; channels
    // without one, and ports that refuse it, ignore the call.
    virtual void setDtr(bool) {}
    virtual bool isSerial() const { return false; }
    // Why the last open failed where the result code cannot tell (a host name that does not
    // resolve); empty otherwise.
    QString openError() const { return m_openError; }

protected:
    QString m_openError;
};

// The open error of a host name that does not resolve.
QString unresolvedHostText(const QString &host);

class SerialChannel : public Channel {
public:
    SerialChannel(QString devicePath, int baudRate);
    ~SerialChannel() override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    int read(QByteArray *into, int timeoutMs) override;
    void clearInput() override;
    void setDtr(bool on) override;
    bool isSerial() const override { return true; }

private:
    QString m_path;
    int m_baudRate;
    std::unique_ptr<QSerialPort> m_port;
};

class TcpChannel : public Channel {
public:
    TcpChannel(QString host, quint16 port);
    ~TcpChannel() override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    int read(QByteArray *into, int timeoutMs) override;
    void clearInput() override;

private:
    QString m_host;
    quint16 m_port;
    std::unique_ptr<QTcpSocket> m_socket;
};

// Datagrams to the sensor's port; only datagrams from that address and port are taken in.
class UdpChannel : public Channel {
public:
    UdpChannel(QString host, quint16 port);
    ~UdpChannel() override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    int read(QByteArray *into, int timeoutMs) override;
    void clearInput() override;

private:
    int takePending(QByteArray *into);

    QString m_host;
    quint16 m_port;
    QHostAddress m_address;
    std::unique_ptr<QUdpSocket> m_socket;
};

// Milliseconds a TCP connection may take.
constexpr int kTcpConnectTimeoutMs = 3000;

// The factories refuse what can never open (an empty device or host, a rate or port out of
// range) with kCannotCreate and leave `channel` empty.
Result createSerialChannel(const std::string &devicePath, int baudRate, std::unique_ptr<Channel> *channel);
Result createTcpChannel(const std::string &host, int port, std::unique_ptr<Channel> *channel);
Result createUdpChannel(const std::string &host, int port, std::unique_ptr<Channel> *channel);

}  // namespace rplidar
