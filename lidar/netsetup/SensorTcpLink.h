#pragma once
// The TCP control connection of one network-settings task: made, used and destroyed on the
// task's thread, with blocking waits. Bytes that arrive after one reply stay in the buffer
// for the next exchange on the same connection.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QElapsedTimer;
class QTcpSocket;

class SensorTcpLink {
public:
    SensorTcpLink();
    ~SensorTcpLink();

    // On false the error text holds the socket's reason.
    bool connectTo(const QString &host, int port, int timeoutMs);
    // SCIP 2.0: `command` and LF out, one frame up to LF LF back, checked.
    bool scipExchange(const QByteArray &command, QByteArray *status, QList<QByteArray> *lines, int timeoutMs);
    // STX command ETX out, the text of one STX ... ETX frame back; empty on failure.
    QString asciiExchange(const QString &command);

    std::unique_ptr<QTcpSocket> socket;
    QByteArray buffer;
    QString error;

private:
    bool send(const QByteArray &bytes, const QElapsedTimer &clock, int timeoutMs);
    // Waits for more bytes within the time left; false when none can come any more.
    bool waitForMore(const QElapsedTimer &clock, int timeoutMs);
    // Appends what is readable; false when the buffer grew beyond the reply limit.
    bool takeReadable();
};
