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
#include <memory>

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

// One exchange context, owned by one task.
struct UsrK7Link {
    UsrK7Link();
    ~UsrK7Link();
    std::unique_ptr<QUdpSocket> socket;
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
