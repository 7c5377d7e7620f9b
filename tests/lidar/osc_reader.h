#pragma once
// A small OSC reader of the tests' own: the messages of one "#bundle" datagram, and a
// receiver on the loopback that keeps every TUIO bundle that reaches it.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTest>
#include <QUdpSocket>
#include <QVariantList>

#include <cstring>

struct OscMessage {
    QByteArray address;
    QByteArray tags;
    QVariantList args;
};

// Reads an OSC string at `at`: zero terminated, padded to 4. Fails on bad padding.
inline bool readOscString(const QByteArray &data, qsizetype &at, QByteArray *out)
{
    const qsizetype end = data.indexOf('\0', at);
    if (end < 0)
        return false;
    *out = data.mid(at, end - at);
    const qsizetype next = (end / 4 + 1) * 4;
    if (next > data.size() || (next - at) % 4 != 0)
        return false;
    for (qsizetype i = end; i < next; ++i)
        if (data[i] != '\0')
            return false;
    at = next;
    return true;
}

inline quint32 readBigEndian(const QByteArray &data, qsizetype at)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData() + at);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

inline bool parseMessage(const QByteArray &data, OscMessage *message)
{
    qsizetype at = 0;
    if (!readOscString(data, at, &message->address) || !readOscString(data, at, &message->tags))
        return false;
    if (!message->tags.startsWith(','))
        return false;
    for (const char tag : message->tags.mid(1)) {
        if (tag == 's') {
            QByteArray text;
            if (!readOscString(data, at, &text))
                return false;
            message->args << QString::fromLatin1(text);
        } else if (tag == 'i' || tag == 'f') {
            if (at + 4 > data.size())
                return false;
            const quint32 bits = readBigEndian(data, at);
            at += 4;
            if (tag == 'i') {
                message->args << qint32(bits);
            } else {
                float f;
                std::memcpy(&f, &bits, sizeof f);
                message->args << double(f);
            }
        } else {
            return false;
        }
    }
    return at == data.size();
}

// The messages of one "#bundle" with time tag 1; empty on any structural error.
inline QList<OscMessage> parseBundle(const QByteArray &data)
{
    if (data.size() < 16 || data.left(8) != QByteArray("#bundle", 8)
        || data.mid(8, 8) != QByteArray("\0\0\0\0\0\0\0\1", 8))
        return {};
    QList<OscMessage> messages;
    qsizetype at = 16;
    while (at < data.size()) {
        if (at + 4 > data.size())
            return {};
        const qsizetype size = qsizetype(readBigEndian(data, at));
        at += 4;
        OscMessage message;
        if (size % 4 != 0 || at + size > data.size() || !parseMessage(data.mid(at, size), &message))
            return {};
        messages << message;
        at += size;
    }
    return messages;
}

// The TUIO bundles sent to it, parsed; a datagram that does not parse is kept as an empty
// bundle, so that it fails the comparisons.
class TuioReceiver {
public:
    bool open() { return m_socket.bind(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_socket.localPort(); }

    // Reads what has arrived; waits up to timeoutMs for one more bundle when asked.
    QList<QList<OscMessage>> &read(int timeoutMs = 0)
    {
        const qsizetype before = bundles.size();
        QElapsedTimer clock;
        clock.start();
        do {
            while (m_socket.hasPendingDatagrams()) {
                QByteArray datagram(int(m_socket.pendingDatagramSize()), '\0');
                m_socket.readDatagram(datagram.data(), datagram.size());
                bundles << parseBundle(datagram);
            }
            if (bundles.size() > before || clock.elapsed() >= timeoutMs)
                break;
            m_socket.waitForReadyRead(20);
        } while (true);
        return bundles;
    }

    // The session ids of a bundle's alive message; -1 alone when it has none.
    static QList<int> alive(const QList<OscMessage> &bundle)
    {
        for (const OscMessage &m : bundle) {
            if (!m.args.isEmpty() && m.args[0].toString() == QLatin1String("alive")) {
                QList<int> ids;
                for (qsizetype i = 1; i < m.args.size(); ++i)
                    ids << m.args[i].toInt();
                return ids;
            }
        }
        return {-1};
    }
    // The unit-square positions of a bundle's set messages, by session id.
    static QHash<int, QPointF> cursors(const QList<OscMessage> &bundle)
    {
        QHash<int, QPointF> positions;
        for (const OscMessage &m : bundle) {
            if (m.args.size() == 7 && m.args[0].toString() == QLatin1String("set"))
                positions.insert(m.args[1].toInt(), QPointF(m.args[2].toDouble(), m.args[3].toDouble()));
        }
        return positions;
    }
    static int fseq(const QList<OscMessage> &bundle)
    {
        for (const OscMessage &m : bundle) {
            if (m.args.size() == 2 && m.args[0].toString() == QLatin1String("fseq"))
                return m.args[1].toInt();
        }
        return -1;
    }

    QList<QList<OscMessage>> bundles;

private:
    QUdpSocket m_socket;
};
