#pragma once
// TUIO 1.1 cursor input ("/tuio/2Dcur" over OSC in UDP datagrams): the datagram parser that
// keeps a port's touches, and the UDP sockets, one per port for the whole process. A port
// bound twice with address reuse hands each datagram to one of its sockets only, so every
// 3D view listening on a port shares that port's socket and is handed every datagram.
// GUI thread only.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;
class QUdpSocket;

// Touch positions in the unit square by session id, as sent (no axis flipped).
using TuioTouchMap = QHash<int, QPointF>;

// A port keeps at most this many touches; a "set" for a further new id is dropped.
inline constexpr int kMaxTuioTouchesPerPort = 1024;
// Bundles nested deeper than this are skipped whole.
inline constexpr int kMaxTuioBundleDepth = 8;

// The big-endian word at pos; false when pos < 0 or the word does not fit.
bool readBigEndianInt32(QByteArrayView data, qsizetype pos, qint32 &out);

// Applies one datagram (a message or a bundle) to the touches; true when they changed.
// Malformed or foreign parts are skipped without effect.
bool parseTuioPacket(QByteArrayView packet, TuioTouchMap &touches);

// One listener's hold on a port's socket; the socket closes when its last hold goes.
class TuioPortListener {
public:
    using Handler = std::function<void(const QList<QByteArray> &datagrams)>;
    ~TuioPortListener();
    TuioPortListener(const TuioPortListener &) = delete;
    TuioPortListener &operator=(const TuioPortListener &) = delete;
    int port() const { return listenedPort; }

    // Listens on the port (binding its socket on 0.0.0.0 when no one listens yet); null when
    // the bind fails. Each batch of datagrams read at once reaches the handler in one call,
    // while the context object lives.
    static std::shared_ptr<TuioPortListener> listen(int port, QObject *context, Handler handler);
    // The process's socket of a port, or null when no one listens on it.
    static QUdpSocket *socketOfPort(int port);

    // A port's socket and the listeners it hands datagrams to (TuioReceiver.cpp).
    struct PortSocket;

private:
    TuioPortListener(int port, std::shared_ptr<PortSocket> socket);
    int listenedPort = 0;
    std::shared_ptr<PortSocket> socket;
};
