#pragma once
// The UDP protocol of the USR-K2 and USR-K7 serial-to-Ethernet boards in front of some
// RPLIDAR sensors: discovery, identity check, the settings block, and a verified write of
// a static address and local port in acknowledged stages. Every call blocks within fixed
// limits and is meant for a pool thread.
#include "lidar/netsetup/NetworkSettingsValidation.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QUdpSocket;

// One board found by the search.
struct UsrK7Board {
    QHostAddress address;       // the board's current address
    QHostAddress localAddress;  // the PC address it answered on; later exchanges bind to it
    // Where commands go: the board itself when it lies in the subnet of the interface it
    // answered on, so the credentials are not broadcast; the limited broadcast otherwise.
    QHostAddress targetAddress;
    QByteArray mac;
    QString model;
    std::uint32_t firmware = 0;
    std::uint16_t port = 1901;  // 1901 K7, 1500 K2
};

// The sockets through which one PC address talks to the boards: one bound to the address
// itself, which sends and hears replies sent straight to it, and listeners on the same port
// bound to the subnet's and the limited broadcast address. Linux hands a broadcast only to
// sockets bound to the wildcard or to that broadcast address, never to one bound to the
// interface's own address, and a board outside the PC's subnet can only answer by broadcast.
class UsrK7Sockets {
public:
    UsrK7Sockets();
    ~UsrK7Sockets();
    UsrK7Sockets(UsrK7Sockets &&) noexcept;
    UsrK7Sockets &operator=(UsrK7Sockets &&) noexcept;

    // False when the own address cannot be bound (port 0: an ephemeral one); a listener that
    // cannot be bound is left out.
    bool bind(const QHostAddress &local, const QHostAddress &subnetBroadcast, std::uint16_t port);
    // The datagram's bytes sent from the own address, or -1.
    qint64 send(const QByteArray &datagram, const QHostAddress &target, std::uint16_t port);
    QString errorString() const;
    bool hasPendingDatagrams() const;
    // Waits up to `ms` for a datagram on any of the sockets.
    void waitForDatagram(int ms);
    // Up to `maxDatagrams` per socket; broadcasts that came in on another interface are dropped.
    void readPending(int bufferBytes, int maxDatagrams,
                     const std::function<void(const QByteArray &, const QHostAddress &, quint16)> &take);

private:
    std::unique_ptr<QUdpSocket> m_own;
    std::vector<std::unique_ptr<QUdpSocket>> m_listeners;
    int m_interfaceIndex = 0;  // 0: not known, broadcasts from any interface are taken
};

// One exchange context, owned by one task.
struct UsrK7Link {
    UsrK7Link();
    ~UsrK7Link();
    UsrK7Sockets sockets;
    UsrK7Board board;
    QString error;
};

namespace UsrK7Network {

constexpr std::uint16_t kK7Port = 1901;
constexpr std::uint16_t kK2Port = 1500;
constexpr int kK7BlockBytes = 180;
constexpr int kK2BlockBytes = 567;
constexpr int kMaxBoards = 256;

bool isK2(const UsrK7Board &board);
bool isSupported(const UsrK7Board &board);

struct SearchResult {
    QList<UsrK7Board> boards;
    QString message;
};

struct Result {
    bool ok = false;
    bool writeStarted = false;  // the board may have changed even when ok is false
    QByteArray block;
    QString ip;
    QString mask;
    QString gateway;
    std::int32_t localPort = 20108;
    QString message;
};

QByteArray probeDatagram();  // FF 01 01 02

SearchResult search(const QHostAddress &sensorAddress);
SearchResult searchPort(const QHostAddress &sensorAddress, std::uint16_t port);
QList<QHostAddress> probeTargets(const QHostAddress &interfaceBroadcast, const QHostAddress &sensorAddress);
// Fills address, MAC, model and firmware.
bool parseSearchReply(const QByteArray &datagram, UsrK7Board *board);
// Empty when the command is refused.
QByteArray buildCommand(std::uint8_t command, const UsrK7Board &board, const QString &user, const QString &password,
                        const QByteArray &payload);
QByteArray exchange(UsrK7Link &link, const QByteArray &datagram);
bool sendStage(UsrK7Link &link, std::uint8_t command, const QString &user, const QString &password,
               const QByteArray &payload);
bool parseSettingsBlock(const QByteArray &block, Settings *settings);
Result runTask(const UsrK7Board &board, const QString &user, const QString &password, bool write,
               const Result &lastRead, const Settings &settings);

}  // namespace UsrK7Network
