#include "lidar/TriggerZones.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cmath>

namespace {

constexpr int kTcpEventLifetimeMs = 3000;

} // namespace

TriggerZoneEvaluation evaluateTriggerZones(QList<LidarTriggerZone> zones, QList<TrackPosition> positions)
{
    TriggerZoneEvaluation evaluation;
    for (qsizetype z = 0; z < zones.size(); ++z) {
        LidarTriggerZone &zone = zones[z];
        QSet<int> inside;
        for (const TrackPosition &track : positions) {
            if (std::hypot(track.position.x() - zone.x, track.position.y() - zone.y) <= zone.radius)
                inside.insert(track.trackId);
        }
        if (zone.enabled && !zone.host.isEmpty()) {
            for (const int id : inside) {
                if (!zone.occupants.contains(id))
                    evaluation.events.append(TriggerZoneEvent{int(z), id, QStringLiteral("enter")});
            }
            for (const int id : zone.occupants) {
                if (!inside.contains(id))
                    evaluation.events.append(TriggerZoneEvent{int(z), id, QStringLiteral("exit")});
            }
        }
        zone.occupants = inside;
    }
    evaluation.zones = zones;
    return evaluation;
}

QByteArray triggerZoneEventJson(const LidarTriggerZone &zone, int trackId, const QString &event)
{
    // QJsonObject writes its keys sorted, which is the order the receivers expect.
    QJsonObject object;
    object.insert(QStringLiteral("event"), event);
    object.insert(QStringLiteral("track_id"), trackId);
    object.insert(QStringLiteral("zone"), zone.name);
    object.insert(QStringLiteral("zone_id"), zone.id);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void sendTriggerZoneEvent(const LidarTriggerZone &zone, int trackId, const QString &event, QObject *socketParent,
                          QUdpSocket *udpSocket)
{
    const QByteArray json = triggerZoneEventJson(zone, trackId, event);
    const quint16 port = quint16(zone.port);
    if (zone.protocol == QLatin1String("tcp")) {
        auto *socket = new QTcpSocket(socketParent);
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, json] {
            socket->write(json + '\n');
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        socket->connectToHost(zone.host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        QTimer::singleShot(kTcpEventLifetimeMs, socket, [socket] {
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->abort();
            socket->deleteLater();
        });
        return;
    }
    const QHostAddress address(zone.host);
    if (!udpSocket || address.isNull())
        return;
    udpSocket->writeDatagram(json, address, port);
}
