// Trigger zones: which tracks enter and leave which zones, the events on the wire to UDP
// and TCP peers written here, and the whole road through a lidar tab (merge, detection,
// zone events) with its count labels.
#include <QtTest>

#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTab.h"
#include "lidar/TriggerZones.h"
#include "tests/lidar/lidar_test_support.h"
#include "tests/lidar/osc_reader.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>

namespace {

LidarTriggerZone zoneAt(int id, double x, double y, double radius, bool enabled = true)
{
    LidarTriggerZone zone;
    zone.id = id;
    zone.name = QStringLiteral("Zone %1").arg(id);
    zone.x = x;
    zone.y = y;
    zone.radius = radius;
    zone.enabled = enabled;
    return zone;
}

using Step = QList<TrackPosition>;

// "zone id:event:track" per event of one evaluation, in the order sent.
QStringList eventTexts(const TriggerZoneEvaluation &evaluation)
{
    QStringList texts;
    for (const TriggerZoneEvent &e : evaluation.events)
        texts << QStringLiteral("%1:%2:%3").arg(evaluation.zones[e.zoneIndex].id).arg(e.event).arg(e.trackId);
    return texts;
}

// Datagrams that reach a UDP peer on the loopback.
struct UdpPeer {
    QUdpSocket socket;
    bool open() { return socket.bind(QHostAddress::LocalHost, 0); }
    quint16 port() const { return socket.localPort(); }
    QList<QByteArray> collect(int waitMs)
    {
        QList<QByteArray> datagrams;
        QElapsedTimer timer;
        timer.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            while (socket.hasPendingDatagrams()) {
                QByteArray d(int(socket.pendingDatagramSize()), '\0');
                socket.readDatagram(d.data(), d.size());
                datagrams << d;
            }
        } while (timer.elapsed() < waitMs);
        return datagrams;
    }
};

// The tests merge by hand: the processor's own ticks are an hour apart, and scans come as a
// connected worker stores them.
class TabProbe : public LidarTab {
public:
    TabProbe() { scanView->processor->setInterval(3600 * 1000); }
    using LidarTab::updateCombinedScanFrame;
    void scan(int sensorId, const QList<QPointF> &points, const QList<int> &qualities)
    {
        const std::shared_ptr<LidarScanInbox> inbox = scanView->processor->inbox();
        if (!m_open.contains(sensorId)) {
            inbox->open(sensorId, kSource);
            m_open.insert(sensorId);
        }
        inbox->store(sensorId, kSource, points, qualities);
    }

private:
    static constexpr quintptr kSource = 1;
    QSet<int> m_open;
};

bool waitIdle(TabProbe &tab)
{
    return QTest::qWaitFor([&] { return tab.scanView->processingIdle(); }, 5000);
}

// The same without qWaitFor's 10 ms naps, for walks of thousands of scans: the frame the
// processor posts wakes the loop.
bool waitIdleFast(TabProbe &tab)
{
    QDeadlineTimer deadline(5000);
    QTimer wake;
    wake.start(20);
    while (!tab.scanView->processingIdle()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// One pass: the merge, the tracking and the zones.
bool mergeOnce(TabProbe &tab)
{
    tab.updateCombinedScanFrame();
    return waitIdle(tab);
}

} // namespace

Q_DECLARE_METATYPE(QList<LidarTriggerZone>)
Q_DECLARE_METATYPE(QList<Step>)

class TestTriggerZones : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void evaluation_data();
    void evaluation();
    void udpEventIsTheCompactObject();
    void tcpEventIsOneLineThenClose();
    void refusedTcpLeavesNoSocket();
    void tabRoad();
    void tabWithoutSensors();
    void walkerBehindAnotherIsOneCursor();
    void occludedWalkersKeepTheirCursors_data();
    void occludedWalkersKeepTheirCursors();
};

void TestTriggerZones::evaluation_data()
{
    QTest::addColumn<QList<LidarTriggerZone>>("zones");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<QStringList>>("events"); // per step
    QTest::addColumn<QList<int>>("toggleBefore");   // per step: index of a zone to flip enabled, or -1

    const QList<LidarTriggerZone> overlapping = {zoneAt(1, 0, 0, 1.0), zoneAt(2, 1.5, 0, 1.0)};
    QTest::newRow("overlapping zones each report their own crossing")
        << overlapping
        << QList<Step>{{{5, QPointF(-3, 0)}}, {{5, QPointF(0.75, 0)}}, {{5, QPointF(2, 0)}}, {{5, QPointF(4, 0)}}}
        << QList<QStringList>{{}, {"1:enter:5", "2:enter:5"}, {"1:exit:5"}, {"2:exit:5"}} << QList<int>{-1, -1, -1, -1};

    QTest::newRow("a track on the circle is inside")
        << QList<LidarTriggerZone>{zoneAt(1, 0, 0, 0.5)} << QList<Step>{{{3, QPointF(0.5, 0)}}, {{3, QPointF(0.5001, 0)}}}
        << QList<QStringList>{{"1:enter:3"}, {"1:exit:3"}} << QList<int>{-1, -1};

    QTest::newRow("disabling and re-enabling an occupied zone sends nothing")
        << QList<LidarTriggerZone>{zoneAt(1, 0, 0, 1.0)}
        << QList<Step>{{{3, QPointF(0, 0)}}, {{3, QPointF(0, 0)}}, {{3, QPointF(0, 0)}}, {}}
        << QList<QStringList>{{"1:enter:3"}, {}, {}, {"1:exit:3"}} << QList<int>{-1, 0, 0, -1};

    QTest::newRow("a track that comes and goes while disabled is never reported")
        << QList<LidarTriggerZone>{zoneAt(1, 0, 0, 1.0, false)}
        << QList<Step>{{{3, QPointF(0, 0)}}, {}, {}} << QList<QStringList>{{}, {}, {}} << QList<int>{-1, -1, 0};

    QTest::newRow("a dropped track exits every zone it occupied")
        << overlapping << QList<Step>{{{5, QPointF(0.75, 0)}, {6, QPointF(-0.5, 0)}}, {{6, QPointF(-0.5, 0)}}}
        << QList<QStringList>{{"1:enter:5", "1:enter:6", "2:enter:5"}, {"1:exit:5", "2:exit:5"}}
        << QList<int>{-1, -1};

    LidarTriggerZone noHost = zoneAt(1, 0, 0, 1.0);
    noHost.host.clear();
    QTest::newRow("a zone without host sends nothing")
        << QList<LidarTriggerZone>{noHost} << QList<Step>{{{3, QPointF(0, 0)}}, {}} << QList<QStringList>{{}, {}}
        << QList<int>{-1, -1};
}

void TestTriggerZones::evaluation()
{
    QFETCH(QList<LidarTriggerZone>, zones);
    QFETCH(QList<Step>, steps);
    QFETCH(QList<QStringList>, events);
    QFETCH(QList<int>, toggleBefore);

    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (toggleBefore[i] >= 0)
            zones[toggleBefore[i]].enabled = !zones[toggleBefore[i]].enabled;
        const TriggerZoneEvaluation evaluation = evaluateTriggerZones(zones, steps[i]);
        QStringList sent = eventTexts(evaluation);
        // Within one zone's enters (or exits) the order is free.
        QStringList expected = events[i];
        sent.sort();
        expected.sort();
        QCOMPARE(sent, expected);
        zones = evaluation.zones;
        QSet<int> everyone;
        for (const TrackPosition &t : steps[i])
            everyone.insert(t.trackId);
        for (const LidarTriggerZone &zone : zones)
            QVERIFY(everyone.contains(zone.occupants) || zone.occupants.isEmpty());
    }
}

void TestTriggerZones::udpEventIsTheCompactObject()
{
    UdpPeer peer;
    QVERIFY(peer.open());
    QUdpSocket sender;
    LidarTriggerZone zone = zoneAt(1000003, 0, 0, 1);
    zone.name = QStringLiteral("Door \"A\"");
    zone.port = peer.port();
    sendTriggerZoneEvent(zone, 7, QStringLiteral("enter"), nullptr, &sender);
    zone.protocol = QStringLiteral("TCP"); // only "tcp" exactly means TCP
    sendTriggerZoneEvent(zone, 7, QStringLiteral("exit"), nullptr, &sender);
    zone.host = QStringLiteral("localhost"); // not an address literal: nothing goes out
    sendTriggerZoneEvent(zone, 8, QStringLiteral("exit"), nullptr, &sender);

    const QList<QByteArray> datagrams = peer.collect(300);
    QCOMPARE(datagrams,
             (QList<QByteArray>{"{\"event\":\"enter\",\"track_id\":7,\"zone\":\"Door \\\"A\\\"\",\"zone_id\":1000003}",
                                "{\"event\":\"exit\",\"track_id\":7,\"zone\":\"Door \\\"A\\\"\",\"zone_id\":1000003}"}));
}

void TestTriggerZones::tcpEventIsOneLineThenClose()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QObject owner;
    LidarTriggerZone zone = zoneAt(1000001, 0, 0, 1);
    zone.protocol = QStringLiteral("tcp");
    zone.port = server.serverPort();
    sendTriggerZoneEvent(zone, 12, QStringLiteral("exit"), &owner, nullptr);

    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    QByteArray received;
    QVERIFY(QTest::qWaitFor(
        [&] {
            received += peer->readAll();
            return peer->state() == QAbstractSocket::UnconnectedState;
        },
        5000));
    received += peer->readAll();
    QCOMPARE(received, QByteArray("{\"event\":\"exit\",\"track_id\":12,\"zone\":\"Zone 1000001\",\"zone_id\":1000001}" "\n"));
    QTRY_VERIFY(owner.findChildren<QTcpSocket *>().isEmpty());
}

void TestTriggerZones::refusedTcpLeavesNoSocket()
{
    // A port nothing listens on: the connection is refused and the socket goes.
    quint16 closedPort;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }
    QObject owner;
    LidarTriggerZone zone = zoneAt(1, 0, 0, 1);
    zone.protocol = QStringLiteral("tcp");
    zone.port = closedPort;
    sendTriggerZoneEvent(zone, 1, QStringLiteral("enter"), &owner, nullptr);
    QCOMPARE(owner.findChildren<QTcpSocket *>().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(owner.findChildren<QTcpSocket *>().isEmpty(), 4000);
}

// Scans of one sensor go through the tab's processor: it merges them, tracks, and reports the
// confirmed tracks to the zones in the same pass; the tab shows the counts.
void TestTriggerZones::tabRoad()
{
    UdpPeer peer;
    QVERIFY(peer.open());
    TabProbe tab;
    QVERIFY(waitIdle(tab));
    QLabel detected(QStringLiteral("0"));
    QLabel points(QStringLiteral("0 points"));
    tab.detectedObjectsLabel = &detected;
    tab.pointsLabel = &points;
    LidarScanWidget &view = *tab.scanView;
    view.setCenterDetectionSettings(true, 0.5, 3, 0.5, 1, 2, 0.02, 0.08, 10, 1.5, 0.5, false, 1, 0.05, 1);
    // The pass these settings ask for is over before the scan comes: run late, it would see
    // the scan and count as one more frame of the track.
    QVERIFY(waitIdle(tab));

    auto sensor = std::make_unique<LidarSensorObject>();
    sensor->id = 1;
    sensor->name = QStringLiteral("Front");
    sensor->settings = QJsonObject{{"translate_x_m", 2.0}, {"minimum_range_m", 0.0}};
    sensor->scanRateHz = 15.0;
    tab.sensors.push_back(std::move(sensor));
    tab.scan(1, objectPoints(QPointF(-2, 0)), QList<int>(5, 20));

    LidarTriggerZone door = zoneAt(1000000, 0, 0, 0.5);
    door.port = peer.port();
    LidarTriggerZone hall = zoneAt(1000001, 0.3, 0, 0.5);
    hall.port = peer.port();
    LidarTriggerZone far = zoneAt(1000002, 5, 5, 0.5);
    far.port = peer.port();
    tab.triggerZones = {door, hall, far};

    // First pass: the view gets the frame and a tentative track, which no zone sees.
    QVERIFY(mergeOnce(tab));
    QCOMPARE(view.displayPoints.size(), 5);
    QCOMPARE(view.scanRateHz, 0.0); // no current sensor
    QCOMPARE(points.text(), QStringLiteral("0 points"));
    QCOMPARE(view.tracks.size(), 1);
    QCOMPARE(view.tracks[0].id, -1);
    QCOMPARE(detected.text(), QStringLiteral("0"));
    QVERIFY(peer.collect(200).isEmpty());
    // Second pass: the track is confirmed and enters the two zones it stands in.
    QVERIFY(mergeOnce(tab));
    QCOMPARE(view.tracks[0].id, 1);
    QCOMPARE(detected.text(), QStringLiteral("1"));
    QList<QByteArray> sent = peer.collect(300);
    std::sort(sent.begin(), sent.end());
    QCOMPARE(sent, (QList<QByteArray>{"{\"event\":\"enter\",\"track_id\":1,\"zone\":\"Zone 1000000\",\"zone_id\":1000000}",
                                      "{\"event\":\"enter\",\"track_id\":1,\"zone\":\"Zone 1000001\",\"zone_id\":1000001}"}));
    QCOMPARE(tab.triggerZones[0].occupants, QSet<int>{1});
    QCOMPARE(tab.triggerZones[2].occupants, QSet<int>());

    // Selected as the user selects it: the panel then shows the sensor's own settings, which
    // every merge commits back; staying inside sends nothing.
    tab.selectSensor(0);
    QVERIFY(waitIdle(tab));
    QCOMPARE(tab.selectedObjectIds, QSet<int>{1});
    QVERIFY(mergeOnce(tab));
    QCOMPARE(detected.text(), QStringLiteral("1"));
    QCOMPARE(points.text(), QStringLiteral("5 points"));
    QCOMPARE(view.scanRateHz, 15.0);
    QVERIFY(view.transformTargetVisible);
    QCOMPARE(view.transformTargetPivot, QPointF(2, 0));
    QVERIFY(peer.collect(200).isEmpty());

    // The object leaves the scan: the track coasts one frame, is dropped, and exits both zones.
    tab.scan(1, {}, {});
    for (int i = 0; i < 3; ++i)
        QVERIFY(mergeOnce(tab));
    sent = peer.collect(300);
    std::sort(sent.begin(), sent.end());
    QCOMPARE(sent, (QList<QByteArray>{"{\"event\":\"exit\",\"track_id\":1,\"zone\":\"Zone 1000000\",\"zone_id\":1000000}",
                                      "{\"event\":\"exit\",\"track_id\":1,\"zone\":\"Zone 1000001\",\"zone_id\":1000001}"}));
    QCOMPARE(detected.text(), QStringLiteral("0"));
    QCOMPARE(points.text(), QStringLiteral("0 points"));
}

// The last sensor goes while someone stands in a zone: the view is cleared at once and the
// zone reports the track's exit; the gizmo follows the selection.
void TestTriggerZones::tabWithoutSensors()
{
    UdpPeer peer;
    QVERIFY(peer.open());
    TabProbe tab;
    QVERIFY(waitIdle(tab));
    QLabel detected(QStringLiteral("3"));
    tab.detectedObjectsLabel = &detected;
    LidarScanWidget &view = *tab.scanView;
    view.setCenterDetectionSettings(true, 0.5, 3, 0.5, 5, 1, 0.02, 0.08, 10, 1.5, 0.5, false, 1, 0.05, 1);
    QVERIFY(waitIdle(tab));
    auto sensor = std::make_unique<LidarSensorObject>();
    sensor->id = 1;
    sensor->settings = QJsonObject{{"minimum_range_m", 0.0}};
    tab.sensors.push_back(std::move(sensor));
    tab.scan(1, objectPoints(QPointF(0, 0)), QList<int>(5, 20));
    LidarTriggerZone zone = zoneAt(1000000, 0, 0, 1);
    zone.port = peer.port();
    tab.triggerZones = {zone};
    LidarTriggerZone selectedZone = zoneAt(1000001, 3, 3, 1);
    tab.triggerZones << selectedZone;
    tab.selectedObjectIds = {1000001};
    QVERIFY(mergeOnce(tab));
    QCOMPARE(peer.collect(200),
             QList<QByteArray>{"{\"event\":\"enter\",\"track_id\":1,\"zone\":\"Zone 1000000\",\"zone_id\":1000000}"});

    tab.sensors.clear();
    const qint64 generation = view.generation;
    tab.updateCombinedScanFrame();
    // Cleared at once; the pass still runs.
    QCOMPARE(detected.text(), QStringLiteral("0"));
    QVERIFY(view.displayPoints.isEmpty());
    QVERIFY(view.tracks.isEmpty());
    QVERIFY(view.generation > generation);
    QVERIFY(view.transformTargetVisible);
    QCOMPARE(view.transformTargetPivot, QPointF(3, 3));
    QCOMPARE(view.transformTargetBounds, QRectF(2, 2, 2, 2));
    QVERIFY(waitIdle(tab));
    QCOMPARE(peer.collect(200),
             QList<QByteArray>{"{\"event\":\"exit\",\"track_id\":1,\"zone\":\"Zone 1000000\",\"zone_id\":1000000}"});
    QVERIFY(view.tracks.isEmpty());
    QCOMPARE(detected.text(), QStringLiteral("0"));
}

// Two people as a Hokuyo at the origin sees them (1081 steps over 270 degrees, 40 scans a
// second, each placed as the worker places it): one walks to and fro across 2 m in front of it
// at 2 m/s, the other slowly to and fro over the edge of a zone 3 m away, and the first passes
// in front of the second every 1.75 s, at each crossing of the edge a little earlier or later,
// and inside the zone too. Each body stays one cursor with one session id, and the zone hears
// the second come in once and go out once per crossing: the visible side of a body going
// behind the other, or coming out, moves, which is no motion of the body.
void TestTriggerZones::walkerBehindAnotherIsOneCursor()
{
    UdpPeer peer;
    QVERIFY(peer.open());
    TuioReceiver receiver;
    QVERIFY(receiver.open());
    TabProbe tab;
    tab.addHokuyoSensor(QJsonObject());
    tab.sensors[0]->scanRateHz = 40.0;
    tab.addTuioObject();
    tab.tuioHostEdit->setText(QStringLiteral("127.0.0.1"));
    tab.tuioPortSpin->setValue(receiver.port());
    tab.tuioSendCheck->setChecked(true);
    const QPointF zoneCentre(0, 3);
    const double zoneRadius = 0.8;
    LidarTriggerZone zone = zoneAt(1000100, zoneCentre.x(), zoneCentre.y(), zoneRadius);
    zone.port = peer.port();
    tab.triggerZones = {zone};
    QVERIFY(waitIdle(tab));

    const auto front = [](double t) { return QPointF(toAndFro(t + 0.3, -2.5, 1.0, 2.0), 2.0); };
    const auto behind = [](double t) { return QPointF(toAndFro(t, -1.1, -0.5, 0.25), 3.0); };
    // How far inside the zone (negative: outside) the person is.
    const auto depth = [&](const QPointF &p) { return zoneRadius - QLineF(p, zoneCentre).length(); };
    QSet<int> sessions;
    QStringList events;
    QStringList heard;     // the events with when and where
    QList<double> margins; // how far on the event's side of the edge the walker was
    int crossings = 0;
    qsizetype seen = receiver.read().size();
    for (int frame = 0; frame < 480; ++frame) {
        const double t = frame / 40.0;
        const QList<QPointF> bodies = {front(t), behind(t)};
        const QList<QPointF> points = discScanPoints({ScanDisc{bodies[0]}, ScanDisc{bodies[1]}});
        tab.scan(tab.sensors[0]->id, points, QList<int>(points.size(), 63));
        QVERIFY(mergeOnce(tab));
        if (frame > 0 && (depth(behind(t)) >= 0) != (depth(behind(t - 1 / 40.0)) >= 0))
            ++crossings;

        const QList<QList<OscMessage>> &bundles = receiver.read();
        for (; seen < bundles.size(); ++seen) {
            const QHash<int, QPointF> cursors = TuioReceiver::cursors(bundles[seen]);
            QList<int> perBody(bodies.size(), 0);
            for (auto c = cursors.cbegin(); c != cursors.cend(); ++c) {
                sessions.insert(c.key());
                const QPointF world(-5.0 + 10.0 * c.value().x(), 5.0 - 10.0 * c.value().y());
                const qsizetype nearest = QLineF(world, bodies[0]).length() <= QLineF(world, bodies[1]).length() ? 0 : 1;
                QVERIFY2(QLineF(world, bodies[nearest]).length() < 0.5,
                         qPrintable(QStringLiteral("frame %1: cursor %2 at (%3, %4) by no body")
                                        .arg(frame).arg(c.key()).arg(world.x()).arg(world.y())));
                ++perBody[nearest];
            }
            QVERIFY2(perBody[0] <= 1 && perBody[1] <= 1,
                     qPrintable(QStringLiteral("frame %1: %2 and %3 cursors on the two bodies").arg(frame).arg(perBody[0]).arg(perBody[1])));
        }
        for (const QByteArray &datagram : peer.collect(0)) {
            const QJsonObject event = QJsonDocument::fromJson(datagram).object();
            const QString what = event.value(QLatin1String("event")).toString();
            events << QStringLiteral("%1 %2").arg(what).arg(event.value(QLatin1String("track_id")).toInt());
            heard << QStringLiteral("%1 at %2 s, %3 m inside").arg(events.last()).arg(t).arg(depth(behind(t)), 0, 'f', 2);
            margins << (what == QLatin1String("enter") ? depth(behind(t)) : -depth(behind(t)));
        }
    }
    QCOMPARE(sessions.size(), 2);
    QCOMPARE(crossings, 5);
    // In, out, in, out, in: one id all the way, each at the edge (the sensor sees the near side
    // of a body, and the tracks follow late).
    QStringList expected;
    const QString id = events.value(0).section(QLatin1Char(' '), 1);
    for (int i = 0; i < crossings; ++i)
        expected << QStringLiteral("%1 %2").arg(i % 2 == 0 ? QStringLiteral("enter") : QStringLiteral("exit")).arg(id);
    QVERIFY2(events == expected, qPrintable(heard.join(QStringLiteral("; "))));
    for (qsizetype i = 0; i < heard.size(); ++i)
        QVERIFY2(margins[i] > -0.1, qPrintable(heard[i]));
}

namespace {

// Two people walking to and fro on parallel lines in front of a Hokuyo at the origin (1081
// steps over 270 degrees, 40 scans a second), turning at the same moments, so that in the
// middle of every leg the near one passes in front of the far one, the same way or the other.
// The point of a body nearest the sensor at the origin.
QPointF nearSide(const QPointF &centre, double width)
{
    return centre * (1.0 - width / 2.0 / std::hypot(centre.x(), centre.y()));
}

struct OcclusionWalk {
    double nearY = 2.0, nearHalfSpan = 1.0, nearSpeed = 1.0, nearWidth = 0.4;
    double farY = 3.0, farSpeed = 0.8, farWidth = 0.4;
    bool sameWay = true;
    int holdFrames = 40;

    double legSeconds() const { return 2.0 * nearHalfSpan / nearSpeed; }
    double farHalfSpan() const { return nearHalfSpan * farSpeed / nearSpeed; }
    QPointF nearAt(double t) const { return QPointF(toAndFro(t, -nearHalfSpan, nearHalfSpan, nearSpeed), nearY); }
    QPointF farAt(double t) const
    {
        const double shift = sameWay ? 0.0 : legSeconds();
        return QPointF(toAndFro(t + shift, -farHalfSpan(), farHalfSpan(), farSpeed), farY);
    }
    QList<ScanDisc> discs(double t) const
    {
        return {ScanDisc{nearAt(t), nearWidth / 2.0}, ScanDisc{farAt(t), farWidth / 2.0}};
    }
    // The far person's points among the scan's.
    int farPoints(const QList<QPointF> &points, double t) const
    {
        const QPointF far = farAt(t);
        return int(std::count_if(points.cbegin(), points.cend(),
                                 [&](const QPointF &p) { return QLineF(p, far).length() < farWidth / 2.0 + 0.01; }));
    }
};

} // namespace

Q_DECLARE_METATYPE(OcclusionWalk)

void TestTriggerZones::occludedWalkersKeepTheirCursors_data()
{
    QTest::addColumn<OcclusionWalk>("walk");
    // near line, half span, speed, width; far line, speed, width; same way; Maximum missing
    QTest::newRow("same way at 1.05 and 1.16 m/s, 40 scans")
        << OcclusionWalk{2.5, 1.41, 1.05, 0.5, 3.76, 1.16, 0.46, true, 40};
    QTest::newRow("same way, the far one at twice the speed, 40 scans")
        << OcclusionWalk{2.59, 1.06, 0.48, 0.31, 3.91, 0.96, 0.38, true, 40};
    QTest::newRow("same way, wide bodies, 40 scans")
        << OcclusionWalk{2.71, 1.43, 0.84, 0.44, 4.49, 0.81, 0.49, true, 40};
    QTest::newRow("same way at 1.2 and 1.46 m/s, 40 scans")
        << OcclusionWalk{2.74, 2.37, 1.19, 0.38, 4.65, 1.46, 0.36, true, 40};
    QTest::newRow("same way at 1.5 m/s, wide in front, 40 scans")
        << OcclusionWalk{1.8, 2.0, 1.5, 0.5, 2.9, 1.5, 0.35, true, 40};
    QTest::newRow("same way at 0.54 and 0.34 m/s, the far one long in part, 40 scans")
        << OcclusionWalk{1.909, 1.625, 0.536, 0.403, 3.434, 0.344, 0.419, true, 40};
    QTest::newRow("the other way at 0.42 m/s, 40 scans")
        << OcclusionWalk{2.68, 1.96, 0.42, 0.46, 4.46, 0.41, 0.32, false, 40};
    QTest::newRow("the other way at 0.8 and 0.7 m/s, 40 scans")
        << OcclusionWalk{1.6, 1.6, 0.8, 0.5, 3.6, 0.7, 0.3, false, 40};
    QTest::newRow("same way at 1.2 m/s, 5 scans")
        << OcclusionWalk{2.0, 1.6, 1.2, 0.4, 3.1, 1.45, 0.4, true, 5};
    QTest::newRow("the other way at 0.35 m/s, 5 scans")
        << OcclusionWalk{1.6, 0.8, 0.35, 0.5, 2.8, 0.3, 0.3, false, 5};
}

// Every occlusion shorter than Maximum missing leaves each person one cursor with one session
// id, a hidden person's cursor stays where they can have walked to, and zones whose edges the
// far person crosses while hidden hear one enter and one exit per crossing. With the default
// 5 scans the far person's id may end behind the near one; their zone still hears each
// crossing once.
void TestTriggerZones::occludedWalkersKeepTheirCursors()
{
    QFETCH(OcclusionWalk, walk);
    constexpr double kRate = 40.0;
    constexpr int kMinimumPoints = 3;
    const bool holding = walk.holdFrames >= 40;

    // Where the far person is fully hidden: |x| within reach, in the middle of each leg.
    double hiddenReach = 0.0;
    for (int f = 0; f < int(walk.legSeconds() * kRate); ++f) {
        const double t = f / kRate;
        if (walk.farPoints(discScanPoints(walk.discs(t)), t) == 0)
            hiddenReach = std::max(hiddenReach, std::abs(walk.farAt(t).x()));
    }
    QVERIFY2(hiddenReach > 0.05, qPrintable(QString::number(hiddenReach)));

    UdpPeer peer;
    QVERIFY(peer.open());
    TuioReceiver receiver;
    QVERIFY(receiver.open());
    TabProbe tab;
    tab.addHokuyoSensor(QJsonObject());
    tab.sensors[0]->scanRateHz = kRate;
    tab.addTuioObject();
    tab.tuioHostEdit->setText(QStringLiteral("127.0.0.1"));
    tab.tuioPortSpin->setValue(receiver.port());
    tab.tuioSendCheck->setChecked(true);
    tab.maximumMissingSpin->setValue(walk.holdFrames);
    // One zone's edge where the far person is hidden longest, another's just inside the
    // stretch where they are hidden, which they cross as their cursor starts or ends a coast.
    const double farLine = walk.farY;
    QList<LidarTriggerZone> zones = {zoneAt(1000100, -0.6 + 0.013, farLine, 0.6)};
    if (holding) {
        // Edges inside the hidden stretch, and where the far person is partly hidden, going
        // behind the near one or coming out; each zone's other edge in the open, or past where
        // they turn.
        for (const double reach : {0.7, 1.5}) {
            const double edge = -reach * hiddenReach;
            const double radius = edge - 0.7 > -walk.farHalfSpan() + 0.2 ? 0.35 : (edge + walk.farHalfSpan() + 0.3) / 2.0;
            zones << zoneAt(int(1000101 + zones.size() - 1), edge - radius, farLine, radius);
        }
    }
    for (LidarTriggerZone &zone : zones)
        zone.port = peer.port();
    tab.triggerZones = zones;
    QVERIFY(waitIdle(tab));
    for (const LidarTriggerZone &zone : zones)
        QVERIFY(walk.nearY + zone.radius + 0.05 < zone.y - walk.nearWidth / 2.0);

    const double settle = walk.legSeconds(); // the first leg teaches the tracks
    const int frames = int((settle + 52 * walk.legSeconds()) * kRate);
    const auto distanceToBody = [](const QPointF &p, const QPointF &centre, double width) {
        return std::max(0.0, QLineF(p, centre).length() - width / 2.0);
    };
    QList<QSet<int>> idsOfBody(2);
    int occlusions = 0, longestBlind = 0, blind = 0, hidden = 0, mostCursors = 0;
    QList<double> hiddenSeconds;
    QPointF lastSeen;
    int farId = -1;
    double worstCoast = -1.0;
    QString worstCoastText;
    QList<int> crossings(zones.size(), 0);
    QList<QStringList> heard(zones.size());
    QList<QStringList> events(zones.size());
    qsizetype seen = receiver.read().size();
    for (int frame = 0; frame < frames; ++frame) {
        const double t = frame / kRate;
        const QList<ScanDisc> discs = walk.discs(t);
        const QList<QPointF> points = discScanPoints(discs);
        tab.scan(tab.sensors[0]->id, points, QList<int>(points.size(), 63));
        tab.updateCombinedScanFrame();
        QVERIFY(waitIdleFast(tab));
        const QPointF far = discs[1].centre;
        const int farPoints = walk.farPoints(points, t);
        const bool measuring = t >= settle;
        if (farPoints == 0) {
            ++hidden;
        } else {
            if (hidden > 0 && measuring) {
                ++occlusions;
                hiddenSeconds << hidden / kRate;
            }
            hidden = 0;
        }
        blind = farPoints < kMinimumPoints ? blind + 1 : 0;
        if (measuring)
            longestBlind = std::max(longestBlind, blind);
        if (blind == 0)
            lastSeen = far;
        for (qsizetype z = 0; z < zones.size(); ++z) {
            // The person is where the sensor sees them, on their near side; someone inside at
            // the start comes in then.
            const QPointF centre(zones[z].x, zones[z].y);
            const auto inside = [&](double at) {
                return QLineF(nearSide(walk.farAt(at), walk.farWidth), centre).length() <= zones[z].radius;
            };
            if (inside(t) != (frame > 0 && inside(t - 1 / kRate)))
                ++crossings[z];
        }

        const QList<QList<OscMessage>> &bundles = receiver.read();
        for (; seen < bundles.size(); ++seen) {
            const QHash<int, QPointF> cursors = TuioReceiver::cursors(bundles[seen]);
            if (!measuring)
                continue;
            mostCursors = std::max(mostCursors, int(cursors.size()));
            for (auto c = cursors.cbegin(); c != cursors.cend(); ++c) {
                const QPointF world(-5.0 + 10.0 * c.value().x(), 5.0 - 10.0 * c.value().y());
                const double toNear = distanceToBody(world, discs[0].centre, walk.nearWidth);
                const double toFar = distanceToBody(world, far, walk.farWidth);
                if (blind == 0) {
                    idsOfBody[toNear <= toFar ? 0 : 1].insert(c.key());
                    if (toFar < toNear)
                        farId = c.key();
                } else if (c.key() == farId) {
                    // A coast stays where the person can have walked since last seen.
                    const double excess = toFar - QLineF(far, lastSeen).length();
                    if (excess > worstCoast) {
                        worstCoast = excess;
                        worstCoastText = QStringLiteral("cursor %1 at %2 s, (%3, %4), %5 m from the person hidden %6 s")
                                             .arg(c.key()).arg(t).arg(world.x(), 0, 'f', 2).arg(world.y(), 0, 'f', 2)
                                             .arg(toFar, 0, 'f', 2).arg(blind / kRate);
                    }
                }
            }
        }
        for (const QByteArray &datagram : peer.collect(0)) {
            const QJsonObject event = QJsonDocument::fromJson(datagram).object();
            const qsizetype z = std::find_if(zones.cbegin(), zones.cend(), [&](const LidarTriggerZone &zone) {
                                    return zone.id == event.value(QLatin1String("zone_id")).toInt();
                                }) - zones.cbegin();
            QVERIFY(z < zones.size());
            const QString text = QStringLiteral("%1 %2").arg(event.value(QLatin1String("event")).toString())
                                     .arg(event.value(QLatin1String("track_id")).toInt());
            events[z] << text;
            heard[z] << QStringLiteral("%1 at %2 s").arg(text).arg(t);
        }
    }

    // The walk is what the row asks for.
    const qsizetype fullOcclusions = std::count_if(hiddenSeconds.cbegin(), hiddenSeconds.cend(),
                                                   [](double s) { return s >= 0.2 && s <= 1.0; });
    QVERIFY2(fullOcclusions >= 50 && fullOcclusions == occlusions,
             qPrintable(QStringLiteral("%1 of %2 occlusions last 0.2 to 1 s").arg(fullOcclusions).arg(occlusions)));
    if (holding)
        QVERIFY2(longestBlind < walk.holdFrames, qPrintable(QString::number(longestBlind)));
    for (qsizetype z = 0; z < zones.size(); ++z)
        QVERIFY2(crossings[z] >= 50, qPrintable(QString::number(crossings[z])));

    // What the tracking made of it, all told at once.
    QStringList faults;
    if (holding) {
        if (mostCursors > 2)
            faults << QStringLiteral("%1 cursors for two people").arg(mostCursors);
        if (idsOfBody[0].size() != 1 || idsOfBody[1].size() != 1 || idsOfBody[0] == idsOfBody[1])
            faults << QStringLiteral("%1 session ids on the near person, %2 on the far one")
                          .arg(idsOfBody[0].size()).arg(idsOfBody[1].size());
        if (worstCoast > 0.2)
            faults << QStringLiteral("worst coast %1 m past the person's travel: %2").arg(worstCoast, 0, 'f', 2).arg(worstCoastText);
    }
    for (qsizetype z = 0; z < zones.size(); ++z) {
        // In, out, in, out... as the person crossed, one id in and out again.
        bool alternate = true;
        for (qsizetype i = 0; alternate && i < events[z].size(); ++i) {
            const bool enter = events[z][i].startsWith(QLatin1String("enter"));
            alternate = enter == (i % 2 == 0)
                        && (!holding || enter || events[z][i].section(QLatin1Char(' '), 1) == events[z][i - 1].section(QLatin1Char(' '), 1));
            if (!alternate)
                faults << QStringLiteral("zone %1 at event %2: %3").arg(zones[z].id).arg(i).arg(
                    heard[z].mid(std::max<qsizetype>(0, i - 2), 5).join(QStringLiteral("; ")));
        }
        if (events[z].size() != crossings[z])
            faults << QStringLiteral("zone %1: %2 events for %3 crossings").arg(zones[z].id).arg(events[z].size()).arg(crossings[z]);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(" | "))));
}

QTEST_MAIN(TestTriggerZones)
#include "tst_triggerzones.moc"
