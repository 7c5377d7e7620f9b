#include "lidar/netsetup/UsrK7Network.h"

#include "lidar/netsetup/NetworkEnvironment.h"

#include <QElapsedTimer>
#include <QNetworkAddressEntry>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <poll.h>

#include <climits>

UsrK7Sockets::UsrK7Sockets() = default;
UsrK7Sockets::~UsrK7Sockets() = default;
UsrK7Sockets::UsrK7Sockets(UsrK7Sockets &&) noexcept = default;
UsrK7Sockets &UsrK7Sockets::operator=(UsrK7Sockets &&) noexcept = default;

bool UsrK7Sockets::bind(const QHostAddress &local, const QHostAddress &subnetBroadcast, std::uint16_t port)
{
    m_listeners.clear();
    m_own = std::make_unique<QUdpSocket>();
    if (!m_own->bind(local, port, QAbstractSocket::DontShareAddress)) {
        m_own.reset();
        return false;
    }
    m_interfaceIndex = netenv::interfaceIndexOf(local);
    QList<QHostAddress> broadcasts {netenv::limitedBroadcastAddress()};
    if (!subnetBroadcast.isNull() && !broadcasts.contains(subnetBroadcast))
        broadcasts << subnetBroadcast;
    for (const QHostAddress &broadcast : broadcasts) {
        // Shared: the listeners of every interface hear each broadcast; the interface filter
        // in readPending keeps the ones that came in on this one.
        auto listener = std::make_unique<QUdpSocket>();
        if (listener->bind(broadcast, m_own->localPort(), QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
            m_listeners.push_back(std::move(listener));
    }
    return true;
}

qint64 UsrK7Sockets::send(const QByteArray &datagram, const QHostAddress &target, std::uint16_t port)
{
    return m_own ? m_own->writeDatagram(datagram, target, port) : -1;
}

QString UsrK7Sockets::errorString() const { return m_own ? m_own->errorString() : QString(); }

bool UsrK7Sockets::hasPendingDatagrams() const
{
    if (m_own && m_own->hasPendingDatagrams())
        return true;
    for (const auto &listener : m_listeners)
        if (listener->hasPendingDatagrams())
            return true;
    return false;
}

void UsrK7Sockets::waitForDatagram(int ms)
{
    if (!m_own)
        return;
    std::vector<pollfd> fds {{int(m_own->socketDescriptor()), POLLIN, 0}};
    for (const auto &listener : m_listeners)
        fds.push_back({int(listener->socketDescriptor()), POLLIN, 0});
    ::poll(fds.data(), nfds_t(fds.size()), ms);
}

void UsrK7Sockets::readPending(int bufferBytes, int maxDatagrams,
                               const std::function<void(const QByteArray &, const QHostAddress &, quint16)> &take)
{
    const auto drain = [&](QUdpSocket &socket, bool broadcast) {
        for (int n = 0; n < maxDatagrams && socket.hasPendingDatagrams(); ++n) {
            const QNetworkDatagram datagram = socket.receiveDatagram(bufferBytes);
            if (!datagram.isValid())
                break;
            if (broadcast && m_interfaceIndex != 0 && datagram.interfaceIndex() != 0 &&
                int(datagram.interfaceIndex()) != m_interfaceIndex)
                continue;
            take(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
        }
    };
    if (m_own)
        drain(*m_own, false);
    for (const auto &listener : m_listeners)
        drain(*listener, true);
}

UsrK7Link::UsrK7Link() = default;
UsrK7Link::~UsrK7Link() = default;

namespace UsrK7Network {
namespace {

constexpr int kSearchMs = 2000;
constexpr int kRepeatProbeMs = 750;
constexpr int kSearchWaitMs = 10;
constexpr int kSearchDatagramsPerPass = 128;
constexpr int kSearchBufferBytes = 512;
constexpr int kExchangeMs = 1500;
constexpr int kExchangeWaitMs = 50;
constexpr int kExchangeBufferBytes = 1024;
constexpr int kSearchReplyBytes = 36;
constexpr int kStage5Bytes = 67;    // block bytes 0..66
constexpr int kStage6First = 67;    // block bytes 67..129
constexpr int kWritableBytes = 130;  // bytes from 130 on are never written

const char *const kIdentityMessage =
    "USR board identity changed or could not be verified. Search again; nothing was written.";
const char *const kPartialMessage =
    "USR board did not acknowledge every save stage. Settings may be partially changed or staged. No retry/reset/"
    "reboot was sent. Check both old and new IP/port with the vendor tool before reconnecting or saving again.";

std::uint8_t byteAt(const QByteArray &bytes, int offset) { return std::uint8_t(bytes.at(offset)); }

std::uint32_t readLe32(const QByteArray &bytes, int offset)
{
    return std::uint32_t(byteAt(bytes, offset)) | std::uint32_t(byteAt(bytes, offset + 1)) << 8 |
           std::uint32_t(byteAt(bytes, offset + 2)) << 16 | std::uint32_t(byteAt(bytes, offset + 3)) << 24;
}

void writeLe32(QByteArray &bytes, int offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
}

std::uint8_t byteSum(const QByteArray &bytes, int from, int to)
{
    std::uint8_t sum = 0;
    for (int i = from; i < to; ++i)
        sum = std::uint8_t(sum + byteAt(bytes, i));
    return sum;
}

QByteArray paddedLatin1(const QString &text)
{
    QByteArray bytes = text.toLatin1().left(6);
    bytes.append(QByteArray(6 - bytes.size(), '\0'));
    return bytes;
}

bool usableMac(const QByteArray &mac)
{
    return mac.size() == 6 && mac != QByteArray(6, '\0') && !(byteAt(mac, 0) & 0x01);
}

bool sameBoard(const UsrK7Board &a, const UsrK7Board &b)
{
    return a.mac == b.mac && a.address == b.address;
}

// Blocks compare equal apart from the bytes the boards change by themselves.
bool sameBlock(QByteArray a, QByteArray b)
{
    const auto validSize = [](const QByteArray &block) {
        return block.size() == kK7BlockBytes || block.size() == kK2BlockBytes;
    };
    if (!validSize(a) || !validSize(b) || a.size() != b.size())
        return false;
    for (const int offset : {0, 1, 124}) {
        a[offset] = 0;
        b[offset] = 0;
    }
    return a == b;
}

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    bool aOk = false, bOk = false;
    const quint32 av = a.toIPv4Address(&aOk), bv = b.toIPv4Address(&bOk);
    return aOk && bOk && av == bv;
}

}  // namespace

bool isK2(const UsrK7Board &board)
{
    return (board.model == QLatin1String("USR-K2") || board.model == QLatin1String("K2")) && board.port == kK2Port;
}

bool isSupported(const UsrK7Board &board)
{
    return isK2(board) || (board.model == QLatin1String("USR-K7") && board.firmware == 3016 && board.port == kK7Port);
}

QByteArray probeDatagram() { return QByteArray("\xFF\x01\x01\x02", 4); }

SearchResult search(const QHostAddress &sensorAddress)
{
    SearchResult result = searchPort(sensorAddress, kK7Port);
    result.boards += searchPort(sensorAddress, kK2Port).boards;
    if (result.boards.isEmpty())
        result.message = QStringLiteral("No USR board found. Check Ethernet/firewall UDP 1901 (K7) and 1500 (K2).");
    return result;
}

QList<QHostAddress> probeTargets(const QHostAddress &interfaceBroadcast, const QHostAddress &sensorAddress)
{
    QList<QHostAddress> targets;
    if (!sensorAddress.isNull() && sensorAddress.protocol() == QAbstractSocket::IPv4Protocol)
        targets << sensorAddress;
    targets << netenv::limitedBroadcastAddress();
    if (!targets.contains(interfaceBroadcast))
        targets << interfaceBroadcast;
    return targets;
}

SearchResult searchPort(const QHostAddress &sensorAddress, std::uint16_t port)
{
    struct Searcher {
        UsrK7Sockets sockets;
        QNetworkAddressEntry entry;
        QList<QHostAddress> targets;
    };
    std::vector<Searcher> searchers;
    const QByteArray probe = probeDatagram();
    const auto sendProbes = [&](Searcher &s) {
        for (const QHostAddress &target : s.targets)
            s.sockets.send(probe, target, port);
    };
    for (const QNetworkAddressEntry &entry : netenv::localAddressEntries()) {
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.broadcast().isNull())
            continue;
        Searcher s;
        // The K7 answers to port 1901 whatever the request came from.
        if (!s.sockets.bind(entry.ip(), entry.broadcast(), port == kK7Port ? kK7Port : 0))
            continue;
        s.entry = entry;
        s.targets = probeTargets(entry.broadcast(), sensorAddress);
        sendProbes(s);
        searchers.push_back(std::move(s));
    }

    SearchResult result;
    QElapsedTimer clock;
    clock.start();
    bool repeated = false;
    while (!searchers.empty() && clock.elapsed() < kSearchMs) {
        if (!repeated && clock.elapsed() >= kRepeatProbeMs) {
            repeated = true;
            for (Searcher &s : searchers)
                sendProbes(s);
        }
        for (Searcher &s : searchers) {
            if (!s.sockets.hasPendingDatagrams())
                s.sockets.waitForDatagram(kSearchWaitMs);
            s.sockets.readPending(kSearchBufferBytes, kSearchDatagramsPerPass,
                        [&](const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort) {
                            UsrK7Board board;
                            if (senderPort != port || !parseSearchReply(datagram, &board))
                                return;
                            if (board.address.isNull() || !sameAddress(sender, board.address) || !usableMac(board.mac))
                                return;
                            board.localAddress = s.entry.ip();
                            board.targetAddress = s.entry.prefixLength() >= 0 &&
                                                          board.address.isInSubnet(s.entry.ip(), s.entry.prefixLength())
                                                      ? board.address
                                                      : netenv::limitedBroadcastAddress();
                            board.port = port;
                            for (const UsrK7Board &known : result.boards)
                                if (sameBoard(known, board))
                                    return;
                            if (result.boards.size() < kMaxBoards)
                                result.boards << board;
                        });
        }
    }
    return result;
}

bool parseSearchReply(const QByteArray &datagram, UsrK7Board *board)
{
    if (datagram.size() != kSearchReplyBytes || byteAt(datagram, 0) != 0xFF || byteAt(datagram, 1) != 0x24 ||
        byteAt(datagram, 2) != 0x01 || byteSum(datagram, 0, kSearchReplyBytes) != 0)
        return false;
    board->address = QHostAddress(std::uint32_t(byteAt(datagram, 5)) << 24 | std::uint32_t(byteAt(datagram, 6)) << 16 |
                                  std::uint32_t(byteAt(datagram, 7)) << 8 | std::uint32_t(byteAt(datagram, 8)));
    board->mac = datagram.mid(9, 6);
    board->firmware = std::uint32_t(byteAt(datagram, 15)) | std::uint32_t(byteAt(datagram, 16)) << 8;
    QByteArray name = datagram.mid(19, 16);
    const qsizetype zero = name.indexOf('\0');
    if (zero >= 0)
        name.truncate(zero);
    board->model = QString::fromLatin1(name).trimmed();
    return true;
}

QByteArray buildCommand(std::uint8_t command, const UsrK7Board &board, const QString &user, const QString &password,
                        const QByteArray &payload)
{
    if (command < 2 || command > 6 || (command == 2 && !isK2(board)) || (command == 4 && isK2(board)) ||
        board.mac.size() != 6 || !credentialsValid(user, password))
        return {};
    QByteArray datagram;
    datagram.append(char(0xFF));
    datagram.append(char(19 + payload.size()));
    datagram.append(char(command));
    datagram.append(board.mac);
    datagram.append(paddedLatin1(user));
    datagram.append(paddedLatin1(password));
    datagram.append(payload);
    datagram.append(char(byteSum(datagram, 1, int(datagram.size()))));
    return datagram;
}

QByteArray exchange(UsrK7Link &link, const QByteArray &datagram)
{
    link.error.clear();
    if (datagram.isEmpty()) {
        link.error = QStringLiteral("Invalid command or credentials.");
        return {};
    }
    const UsrK7Board &board = link.board;
    if (link.sockets.send(datagram, board.targetAddress, board.port) < datagram.size()) {
        link.error = link.sockets.errorString();
        return {};
    }
    const bool settingsRead = byteAt(datagram, 2) == 3;
    const bool k2 = isK2(board);
    static const int k2Parts[] = {130, 50, 85, 302};
    QByteArray block;
    int parts = 0;
    QByteArray reply;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < kExchangeMs) {
        if (!link.sockets.hasPendingDatagrams())
            link.sockets.waitForDatagram(kExchangeWaitMs);
        link.sockets.readPending(kExchangeBufferBytes, INT_MAX,
                    [&](const QByteArray &bytes, const QHostAddress &sender, quint16 senderPort) {
                        if (done || senderPort != board.port || !sameAddress(sender, board.address))
                            return;
                        if (!settingsRead) {
                            reply = bytes;
                            done = true;
                        } else if (k2) {
                            if (parts == 0 && bytes.size() == kK2BlockBytes) {
                                reply = bytes;
                                done = true;
                            } else if (bytes.size() == k2Parts[parts]) {
                                block += bytes;
                                if (++parts == 4) {
                                    reply = block;
                                    done = true;
                                }
                            } else {
                                link.error = QStringLiteral("Unexpected K2 settings block; no write performed.");
                                done = true;
                            }
                        } else if (parts == 0) {
                            if (bytes.size() == 130) {
                                block = bytes;
                                parts = 1;
                            } else {
                                reply = bytes;
                                done = true;
                            }
                        } else {
                            if (bytes.size() == 50)
                                reply = block + bytes;
                            else
                                link.error = QStringLiteral("Unexpected second settings datagram; expected 50 bytes.");
                            done = true;
                        }
                    });
    }
    if (!done)
        link.error = QStringLiteral("Incomplete/no response from %1 (UDP %2).").arg(board.model).arg(board.port);
    return reply;
}

bool sendStage(UsrK7Link &link, std::uint8_t command, const QString &user, const QString &password,
               const QByteArray &payload)
{
    const QByteArray reply = exchange(link, buildCommand(command, link.board, user, password, payload));
    return reply == QByteArray("\xFF\x01", 2) + char(command) + char(0x4B);
}

bool parseSettingsBlock(const QByteArray &block, Settings *settings)
{
    if (block.size() != kK7BlockBytes && block.size() != kK2BlockBytes)
        return false;
    const auto address = [&](int offset) { return QHostAddress(readLe32(block, offset)).toString(); };
    settings->ip = address(9);
    settings->gateway = address(13);
    settings->mask = address(17);
    settings->localPort = std::int32_t(byteAt(block, 79)) | std::int32_t(byteAt(block, 80)) << 8;
    return true;
}

Result runTask(const UsrK7Board &board, const QString &user, const QString &password, bool write,
               const Result &lastRead, const Settings &settings)
{
    Result result;
    if (!isSupported(board) || !credentialsValid(user, password)) {
        result.message =
            QStringLiteral("Requires USR-K2 or USR-K7 firmware 3016 and 1-5 printable ASCII credentials.");
        return result;
    }
    if (write && (!lastRead.ok || !validationError(settings).isEmpty())) {
        result.message = QStringLiteral("Read current settings and enter valid network settings before saving.");
        return result;
    }

    const bool k2 = isK2(board);
    UsrK7Link link;
    link.board = board;
    if (!link.sockets.bind(board.localAddress, netenv::broadcastOf(board.localAddress), k2 ? 0 : kK7Port)) {
        result.message = QStringLiteral("UDP 1901 is unavailable; close the USR configuration tool.");
        return result;
    }

    UsrK7Board fresh;
    const bool answered = parseSearchReply(exchange(link, probeDatagram()), &fresh);
    fresh.port = board.port;
    if (!answered || fresh.mac != board.mac || !sameAddress(fresh.address, board.address) ||
        fresh.model != board.model || fresh.firmware != board.firmware || !isSupported(fresh)) {
        result.message = QString::fromLatin1(kIdentityMessage);
        return result;
    }

    const QByteArray current = exchange(link, buildCommand(3, board, user, password, {}));
    Settings read;
    if (current.size() != (k2 ? kK2BlockBytes : kK7BlockBytes) || !parseSettingsBlock(current, &read)) {
        result.message = !link.error.isEmpty() ? link.error
                                               : QStringLiteral("Cannot read the 3016 settings block. Check username/"
                                                                "password, firmware and UDP 1901. No write performed.");
        return result;
    }
    const auto take = [&](const QByteArray &block, const Settings &values) {
        result.block = block;
        result.ip = values.ip;
        result.mask = values.mask;
        result.gateway = values.gateway;
        result.localPort = values.localPort;
    };
    take(current, read);
    if (!write) {
        result.ok = true;
        return result;
    }

    if (!sameBlock(current, lastRead.block)) {
        result.message = QStringLiteral("Board settings changed. Read again before saving.");
        return result;
    }
    std::uint32_t ip = 0, mask = 0, gateway = 0;
    SensorNetworkAddress::parseIpv4(settings.ip, &ip);
    SensorNetworkAddress::parseIpv4(settings.mask, &mask);
    SensorNetworkAddress::parseIpv4(settings.gateway, &gateway);
    QByteArray changed = current;
    changed[3] = char(byteAt(changed, 3) | 0x80);
    writeLe32(changed, 9, ip);
    writeLe32(changed, 13, gateway);
    writeLe32(changed, 17, mask);
    changed[79] = char(settings.localPort & 0xFF);
    changed[80] = char((settings.localPort >> 8) & 0xFF);

    if (changed == current && (!k2 || sameAddress(QHostAddress(ip), board.address))) {
        result.ok = true;
        result.message = QStringLiteral("No changes to save.");
        return result;
    }

    result.writeStarted = true;
    const QByteArray stage6 = changed.mid(kStage6First, kWritableBytes - kStage6First);
    const QByteArray stage5 = changed.left(kStage5Bytes);
    bool acknowledged = true;
    if (stage6 != current.mid(kStage6First, kWritableBytes - kStage6First))
        acknowledged = sendStage(link, 6, user, password, stage6);
    if (acknowledged && stage5 != current.left(kStage5Bytes))
        acknowledged = sendStage(link, 5, user, password, stage5);
    if (acknowledged && !k2)
        acknowledged = sendStage(link, 4, user, password, {});
    if (!acknowledged) {
        result.message = QString::fromLatin1(kPartialMessage);
        return result;
    }
    if (k2 && !sendStage(link, 2, user, password, {})) {
        result.message = QStringLiteral("K2 settings were saved, but the reboot acknowledgement was not received. The "
                                        "board may already be restarting. No retry was sent. Check the new IP %1:%2 "
                                        "before trying again.")
                             .arg(settings.ip)
                             .arg(settings.localPort);
        return result;
    }

    Settings written;
    parseSettingsBlock(changed, &written);
    take(changed, written);
    result.ok = true;
    result.message =
        k2 ? QStringLiteral("K2 acknowledged settings and reboot. Wait for startup, then connect using %1:%2. Baudrate "
                            "and work mode were preserved. Connection at the new address has not yet been verified.")
                 .arg(written.ip)
                 .arg(written.localPort)
           : QStringLiteral("%3 acknowledged settings. Power-cycle the board to apply settings, then connect using "
                            "%1:%2. Baudrate, work mode and other fields were preserved. Hardware settings cannot be "
                            "reverted by project Undo.")
                 .arg(written.ip)
                 .arg(written.localPort)
                 .arg(board.model);
    return result;
}

}  // namespace UsrK7Network
