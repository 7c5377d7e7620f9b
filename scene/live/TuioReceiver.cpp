#include "scene/live/TuioReceiver.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr QByteArrayView kBundleTag("#bundle");
constexpr QByteArrayView kCursorAddress("/tuio/2Dcur");

// An OSC string at pos: its text up to the NUL and the start of the next field, which is
// padded to four bytes. False when it does not start inside the data, has no NUL or its
// padding runs past the end.
bool readOscString(QByteArrayView data, qsizetype pos, QByteArrayView &text, qsizetype &next)
{
    if (pos < 0 || pos >= data.size())
        return false;
    const qsizetype nul = data.indexOf('\0', pos);
    if (nul < 0)
        return false;
    next = (nul + 4) & ~qsizetype(3);
    if (next > data.size())
        return false;
    text = data.sliced(pos, nul - pos);
    return true;
}

float floatFromBits(qint32 word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The same point as QPointF compares it: per coordinate, absolute near zero, else relative.
bool samePoint(const QPointF &a, const QPointF &b)
{
    const auto same = [](double p, double q) {
        if (p == 0.0 || q == 0.0)
            return std::fabs(p - q) <= 1e-12;
        return std::fabs(p - q) * 1e12 <= std::min(std::fabs(p), std::fabs(q));
    };
    return same(a.x(), b.x()) && same(a.y(), b.y());
}

bool applyAlive(QByteArrayView message, qsizetype pos, TuioTouchMap &touches)
{
    QSet<int> alive;
    qint32 id = 0;
    for (; readBigEndianInt32(message, pos, id); pos += 4)
        alive.insert(id);
    bool changed = false;
    for (auto it = touches.begin(); it != touches.end();) {
        if (alive.contains(it.key())) {
            ++it;
        } else {
            it = touches.erase(it);
            changed = true;
        }
    }
    return changed;
}

bool applySet(QByteArrayView message, qsizetype pos, TuioTouchMap &touches)
{
    qint32 id = 0, xBits = 0, yBits = 0;
    if (!readBigEndianInt32(message, pos, id) || !readBigEndianInt32(message, pos + 4, xBits)
        || !readBigEndianInt32(message, pos + 8, yBits))
        return false;
    const float x = floatFromBits(xBits), y = floatFromBits(yBits);
    // A NaN would pass every clamp and never compare equal again.
    if (std::isnan(x) || std::isnan(y))
        return false;
    const QPointF point(std::clamp(double(x), 0.0, 1.0), std::clamp(double(y), 0.0, 1.0));
    const auto found = touches.find(id);
    if (found != touches.end()) {
        if (samePoint(found.value(), point))
            return false;
        found.value() = point;
        return true;
    }
    // Session ids come from the network: a sender that never lists them as dead must not
    // grow the map without end.
    if (touches.size() >= kMaxTuioTouchesPerPort)
        return false;
    touches.insert(id, point);
    return true;
}

bool parseMessage(QByteArrayView message, TuioTouchMap &touches)
{
    QByteArrayView address, typeTags, command;
    qsizetype pos = 0;
    if (!readOscString(message, 0, address, pos) || !readOscString(message, pos, typeTags, pos)
        || !readOscString(message, pos, command, pos))
        return false;
    if (address != kCursorAddress)
        return false;
    if (command == QByteArrayView("alive"))
        return applyAlive(message, pos, touches);
    if (command == QByteArrayView("set"))
        return applySet(message, pos, touches);
    return false; // "fseq" and anything else
}

// Elements are views into the one datagram; depth counts the bundles around this element.
bool parseElement(QByteArrayView element, TuioTouchMap &touches, int depth)
{
    if (!element.startsWith(kBundleTag))
        return parseMessage(element, touches);
    // Every level costs stack; a datagram can nest thousands of bundles.
    if (depth >= kMaxTuioBundleDepth)
        return false;
    bool changed = false;
    qsizetype offset = 16; // after the tag and the time tag, which is not read
    qint32 size = 0;
    while (readBigEndianInt32(element, offset, size)) {
        if (size <= 0 || qint64(offset) + 4 + qint64(size) > qint64(element.size()))
            break;
        if (parseElement(element.sliced(offset + 4, size), touches, depth + 1))
            changed = true;
        offset += 4 + qsizetype(size);
    }
    return changed;
}

} // namespace

bool readBigEndianInt32(QByteArrayView data, qsizetype pos, qint32 &out)
{
    if (pos < 0 || pos > data.size() - 4)
        return false;
    const auto *b = reinterpret_cast<const uchar *>(data.data() + pos);
    out = qint32((quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]));
    return true;
}

bool parseTuioPacket(QByteArrayView packet, TuioTouchMap &touches)
{
    return parseElement(packet, touches, 0);
}

// --- One socket per port ---

struct TuioPortListener::PortSocket : std::enable_shared_from_this<PortSocket> {
    struct Entry {
        const TuioPortListener *owner = nullptr;
        QPointer<QObject> context;
        Handler handler;
    };
    int port = 0;
    QUdpSocket *socket = nullptr;
    std::vector<Entry> entries;
    bool delivering = false;

    ~PortSocket();
    void deliverPending();
};

namespace {

QHash<int, std::weak_ptr<TuioPortListener::PortSocket>> &portSockets()
{
    static QHash<int, std::weak_ptr<TuioPortListener::PortSocket>> sockets;
    return sockets;
}

} // namespace

TuioPortListener::PortSocket::~PortSocket()
{
    const auto found = portSockets().constFind(port);
    if (found != portSockets().constEnd() && found.value().expired())
        portSockets().erase(found);
    // Closed at once so that the port is free again; the object itself waits while its
    // own signal is being handled.
    socket->close();
    if (delivering)
        socket->deleteLater();
    else
        delete socket;
}

void TuioPortListener::PortSocket::deliverPending()
{
    QList<QByteArray> datagrams;
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        if (size < 0)
            break;
        QByteArray datagram(qsizetype(size), Qt::Uninitialized);
        const qint64 read = socket->readDatagram(datagram.data(), size);
        if (read < 0)
            break;
        datagram.truncate(qsizetype(read));
        datagrams.append(datagram);
    }
    if (datagrams.isEmpty())
        return;
    // A handler may drop its own or another listener; this keeps the socket while it runs.
    const std::shared_ptr<PortSocket> self = shared_from_this();
    const bool outer = !delivering;
    delivering = true;
    std::vector<const TuioPortListener *> owners;
    for (const Entry &entry : entries)
        owners.push_back(entry.owner);
    for (const TuioPortListener *owner : owners) {
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.owner == owner; });
        if (entry == entries.end() || !entry->context)
            continue;
        const Handler handler = entry->handler;
        handler(datagrams);
    }
    // When this was the last hold, the socket goes as this returns, still inside its own
    // readyRead: the flag stays set so that the socket object is deleted later.
    if (outer && self.use_count() > 1)
        delivering = false;
}

TuioPortListener::TuioPortListener(int port, std::shared_ptr<PortSocket> socket)
    : listenedPort(port), socket(std::move(socket))
{
}

TuioPortListener::~TuioPortListener()
{
    auto &entries = socket->entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [this](const PortSocket::Entry &e) { return e.owner == this; }),
                  entries.end());
}

std::shared_ptr<TuioPortListener> TuioPortListener::listen(int port, QObject *context, Handler handler)
{
    if (port < 1 || port > 65535 || !context || !handler)
        return nullptr;
    std::shared_ptr<PortSocket> shared = portSockets().value(port).lock();
    if (!shared) {
        auto *socket = new QUdpSocket;
        if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), quint16(port),
                          QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            socket->deleteLater();
            return nullptr;
        }
        shared = std::make_shared<PortSocket>();
        shared->port = port;
        shared->socket = socket;
        PortSocket *raw = shared.get();
        QObject::connect(socket, &QUdpSocket::readyRead, socket, [raw] { raw->deliverPending(); });
        portSockets().insert(port, shared);
    }
    std::shared_ptr<TuioPortListener> listener(new TuioPortListener(port, shared));
    shared->entries.push_back(PortSocket::Entry{listener.get(), context, std::move(handler)});
    return listener;
}

QUdpSocket *TuioPortListener::socketOfPort(int port)
{
    const std::shared_ptr<PortSocket> shared = portSockets().value(port).lock();
    return shared ? shared->socket : nullptr;
}
