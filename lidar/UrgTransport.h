#pragma once
// Byte transports under the URG driver: a serial port and a TCP client behind one
// connection record. Both read ahead into a small power-of-two ring and offer timed reads,
// line reads that push back the character cut from a full buffer, and writes. Blocking, on
// the one thread that owns the connection (Qt's waitFor calls, no event loop).
#include <QSerialPort>
#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <memory>

struct UrgRingBuffer {
    char *buffer = nullptr;
    int size = 0;   // a power of two
    int first = 0;  // read position
    int last = 0;   // write position
};

void ring_initialize(UrgRingBuffer *ring, char *storage, int shift);
int ring_capacity(const UrgRingBuffer *ring);
int ring_size(const UrgRingBuffer *ring);
int ring_read(UrgRingBuffer *ring, char *destination, int n);
int ring_write(UrgRingBuffer *ring, const char *source, int n);

constexpr int kUrgSerialRingShift = 7;   // 128 bytes
constexpr int kUrgTcpRingShift = 11;     // 2048 bytes

struct UrgSerialPort {
    std::unique_ptr<QSerialPort> handle;  // null when closed
    int current_timeout = 0;
    UrgRingBuffer ring;
    char ring_storage[1 << kUrgSerialRingShift] = {};
    bool has_pushed_back = false;
    char pushed_back = 0;
};

struct UrgTcpClient {
    QHostAddress address;
    quint16 port = 0;
    std::unique_ptr<QTcpSocket> socket_handle;  // null when closed
    UrgRingBuffer ring;
    char ring_storage[1 << kUrgTcpRingShift] = {};
    int pushed_back = -1;  // 0 and below: none
    int in_use = 0;
};

// A byte stream of the caller's own in place of a port, such as recorded replies: write
// takes a command, read returns up to max_size bytes of the answer, 0 or less once there is
// nothing more within the time-out. Lines are read from it as from the other transports.
struct UrgStreamTransport {
    std::function<int(const char *data, int size)> write;
    std::function<int(char *data, int max_size, int timeout)> read;
    int pushed_back = -1;  // 0 and below: none
};

enum UrgConnectionType { UrgSerial = 0, UrgEthernet = 1, UrgStream = 2 };

struct UrgConnection {
    int connection_type = UrgSerial;
    UrgSerialPort serial;
    UrgTcpClient tcp;
    UrgStreamTransport stream;
    // Sees every rate the driver asks the port for; a pseudo-terminal ignores rates, so
    // tests watch the baud-rate search here.
    std::function<void(long)> baudrate_observer;
};

int serial_open(UrgSerialPort *serial, const char *device, long baudrate);
void serial_close(UrgSerialPort *serial);
int serial_set_baudrate(UrgSerialPort *serial, long baudrate);
int serial_read(UrgSerialPort *serial, char *data, int max_size, int timeout);
int serial_readline(UrgSerialPort *serial, char *data, int max_size, int timeout);
int serial_write(UrgSerialPort *serial, const char *data, int size);

// 0, or -1 (socket or address refused), -2 (no answer within 4 s), -4 (connect failed).
int tcp_connect(UrgTcpClient *client, const char *host, long port);
void tcp_close(UrgTcpClient *client);
int tcp_read(UrgTcpClient *client, char *data, int max_size, int timeout);
int tcp_readline(UrgTcpClient *client, char *data, int max_size, int timeout);
int tcp_write(UrgTcpClient *client, const char *data, int size);

constexpr int kUrgTcpConnectTimeoutMs = 4000;

int connection_open(UrgConnection *connection, int type, const char *device, long baudrate_or_port);
void connection_close(UrgConnection *connection);
int connection_set_baudrate(UrgConnection *connection, long baudrate);
int connection_write(UrgConnection *connection, const char *data, int size);
int connection_read(UrgConnection *connection, char *data, int max_size, int timeout);
int connection_readline(UrgConnection *connection, char *data, int max_size, int timeout);
