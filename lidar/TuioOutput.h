#pragma once
// TUIO 1.1 /tuio/2Dcur output: confirmed tracks mapped into the unit square of the TUIO
// region and encoded as one OSC bundle (alive, one set per cursor, fseq) per frame.
#include "lidar/LidarTracking.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <mutex>
#include <optional>

struct TuioCursor {
    qint32 sessionId = 0;
    double x = 0, y = 0;   // unit square
    double vx = 0, vy = 0; // unit square per second
};

// The cursors of the tracks with an id, in track order, positions not clamped; false when
// the region allows no projective map.
bool tuioCursorsForTracks(const QList<LidarTrack> &tracks, const QList<QPointF> &region, bool flipX, bool flipY,
                          double rateHz, QList<TuioCursor> *cursors);

QByteArray encodeTuioBundle(const QList<TuioCursor> &cursors, qint32 frameSequence);

// One datagram through a fresh socket to an IP address literal; anything else sends nothing.
void sendTuioDatagram(const QByteArray &datagram, const QString &host, quint16 port);

// Where a view's bundles go.
struct TuioTarget {
    QString host; // an IP address literal; anything else receives nothing
    quint16 port = 0;
    friend bool operator==(const TuioTarget &, const TuioTarget &) = default;
};

// The sending end of one view's TUIO output, shared with its detection jobs. It numbers the
// bundles and remembers which targets were last sent cursors: a TUIO client drops a cursor
// only when an alive message stops listing it, so a target the output leaves (output off,
// another address, tracking stopped, the view gone) gets one bundle with an empty alive.
// Jobs send under its lock, so no job's bundle can follow that last one.
class TuioSender {
public:
    // Sends one frame's bundle with the next sequence number; false, sending nothing, when
    // the target is not the current one or the frame's tracks were released since.
    bool sendFrame(const QList<TuioCursor> &cursors, const TuioTarget &target, qint64 generation);
    // Frames go to this target from now on, or nowhere; every other target still listing
    // cursors is released.
    void setTarget(const std::optional<TuioTarget> &target);
    // The tracks are gone: every target listing cursors is released, and frames of jobs
    // older than the generation are refused.
    void release(qint64 generation);
    qint32 nextSequence() const;

private:
    void releaseTarget(const TuioTarget &target);

    mutable std::mutex m_mutex;
    qint32 m_sequence = 0;
    qint64 m_generation = 0;
    std::optional<TuioTarget> m_target;
    QList<TuioTarget> m_listing; // targets whose last bundle listed cursors
};
