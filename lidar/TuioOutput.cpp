#include "lidar/TuioOutput.h"

#include "lidar/CombinedScanFrame.h"

#include <QHostAddress>
#include <QTransform>
#include <QUdpSocket>

#include <cstring>

namespace {

constexpr char kProfile[] = "/tuio/2Dcur";

void appendInt32(QByteArray &out, qint32 value)
{
    const quint32 v = quint32(value);
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void appendFloat32(QByteArray &out, double value)
{
    const float f = float(value);
    quint32 bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    appendInt32(out, qint32(bits));
}

// OSC string: the text, at least one zero, padded to a multiple of 4.
void appendOscString(QByteArray &out, const char *text, qsizetype length)
{
    out.append(text, length);
    const qsizetype padded = (length / 4 + 1) * 4;
    out.append(padded - length, '\0');
}

void appendOscString(QByteArray &out, const char *text)
{
    appendOscString(out, text, qsizetype(std::strlen(text)));
}

} // namespace

bool tuioCursorsForTracks(const QList<LidarTrack> &tracks, const QList<QPointF> &region, bool flipX, bool flipY,
                          double rateHz, QList<TuioCursor> *cursors)
{
    QTransform toUnit;
    if (!regionUnitSquareTransforms(region, &toUnit, nullptr))
        return false;
    cursors->clear();
    for (const LidarTrack &track : tracks) {
        if (track.id < 0)
            continue;
        QPointF p;
        QPointF ahead;
        if (!projectPoint(toUnit, QPointF(track.filteredX, track.filteredY), &p)
            || !projectPoint(toUnit, QPointF(track.filteredX + track.vx, track.filteredY + track.vy), &ahead))
            continue;
        if (flipX) {
            p.setX(1.0 - p.x());
            ahead.setX(1.0 - ahead.x());
        }
        if (flipY) {
            p.setY(1.0 - p.y());
            ahead.setY(1.0 - ahead.y());
        }
        cursors->append(
            TuioCursor{track.id, p.x(), p.y(), (ahead.x() - p.x()) * rateHz, (ahead.y() - p.y()) * rateHz});
    }
    return true;
}

QByteArray encodeTuioBundle(const QList<TuioCursor> &cursors, qint32 frameSequence)
{
    const qsizetype n = cursors.size();
    QByteArray out;
    out.reserve(76 + 64 * n);
    out.append("#bundle", 8);
    out.append("\0\0\0\0\0\0\0\1", 8);

    QByteArray alive;
    appendOscString(alive, kProfile);
    QByteArray tags(",s");
    tags.append(n, 'i');
    appendOscString(alive, tags.constData(), tags.size());
    appendOscString(alive, "alive");
    for (const TuioCursor &cursor : cursors)
        appendInt32(alive, cursor.sessionId);
    appendInt32(out, qint32(alive.size()));
    out.append(alive);

    for (const TuioCursor &cursor : cursors) {
        appendInt32(out, 52);
        appendOscString(out, kProfile);
        appendOscString(out, ",sifffff");
        appendOscString(out, "set");
        appendInt32(out, cursor.sessionId);
        appendFloat32(out, cursor.x);
        appendFloat32(out, cursor.y);
        appendFloat32(out, cursor.vx);
        appendFloat32(out, cursor.vy);
        appendFloat32(out, 0.0);
    }

    appendInt32(out, 28);
    appendOscString(out, kProfile);
    appendOscString(out, ",si");
    appendOscString(out, "fseq");
    appendInt32(out, frameSequence);
    return out;
}

void sendTuioDatagram(const QByteArray &datagram, const QString &host, quint16 port)
{
    const QHostAddress address(host);
    if (address.isNull() || port == 0)
        return;
    QUdpSocket socket;
    socket.writeDatagram(datagram, address, port);
}

bool TuioSender::sendFrame(const QList<TuioCursor> &cursors, const TuioTarget &target, qint64 generation)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_target || *m_target != target || generation < m_generation)
        return false;
    sendTuioDatagram(encodeTuioBundle(cursors, m_sequence++), target.host, target.port);
    m_listing.removeAll(target);
    if (!cursors.isEmpty())
        m_listing.append(target);
    return true;
}

void TuioSender::setTarget(const std::optional<TuioTarget> &target)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_target = target;
    const QList<TuioTarget> listing = m_listing;
    for (const TuioTarget &t : listing) {
        if (t != target)
            releaseTarget(t);
    }
}

void TuioSender::release(qint64 generation)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_generation = std::max(m_generation, generation);
    const QList<TuioTarget> listing = m_listing;
    for (const TuioTarget &t : listing)
        releaseTarget(t);
}

void TuioSender::releaseTarget(const TuioTarget &target)
{
    sendTuioDatagram(encodeTuioBundle({}, m_sequence++), target.host, target.port);
    m_listing.removeAll(target);
}

qint32 TuioSender::nextSequence() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_sequence;
}
