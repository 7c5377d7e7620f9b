#pragma once
// Trigger zones: circles that report confirmed tracks entering and leaving them, one
// compact JSON object per event, over UDP or a short-lived TCP connection.
#include "lidar/LidarTabObjects.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

class QObject;
class QUdpSocket;

struct TrackPosition {
    int trackId = -1;
    QPointF position; // metres
};

struct TriggerZoneEvent {
    int zoneIndex = -1;
    int trackId = -1;
    QString event; // "enter" or "exit"
};

struct TriggerZoneEvaluation {
    QList<LidarTriggerZone> zones; // occupants updated
    QList<TriggerZoneEvent> events; // zone by zone: its enters, then its exits
};

// A track on the circle is inside. Every zone takes the new occupants, also a disabled zone
// or one without host, which send nothing, so that enabling them later reports only changes.
TriggerZoneEvaluation evaluateTriggerZones(QList<LidarTriggerZone> zones, QList<TrackPosition> positions);

// {"event":…,"track_id":…,"zone":…,"zone_id":…}, no white space, no line feed.
QByteArray triggerZoneEventJson(const LidarTriggerZone &zone, int trackId, const QString &event);

// Over "tcp" (exactly): a socket parented to socketParent connects, writes the object and a
// line feed, disconnects, and is gone after at most 3 s. Anything else: one datagram
// through udpSocket to the host as an IP address literal.
void sendTriggerZoneEvent(const LidarTriggerZone &zone, int trackId, const QString &event, QObject *socketParent,
                          QUdpSocket *udpSocket);
