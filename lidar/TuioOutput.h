#pragma once
// TUIO 1.1 /tuio/2Dcur output: confirmed tracks mapped into the unit square of the TUIO
// region and encoded as one OSC bundle (alive, one set per cursor, fseq) per frame.
#include "lidar/LidarTracking.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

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
