// The sensor worker thread with a receiver of the test's own: RPLIDAR sensors on a
// pseudo-terminal and on loopback TCP and UDP, Hokuyo sensors over SCIP, the refused
// connection types, motor speeds, scan modes, failed grabs, stops and reconnect pauses.
// It runs in a network of its own, so that looking up a name that does not exist asks no
// name server outside.
#include <QtTest>

#include "lidar/LidarWorkerThread.h"
#include "tests/lidar/scip_peer.h"
#include "tests/netns_sandbox.h"
#include "tests/platform/rplidar_peer.h"

#include <QTcpServer>

using rplidarpeer::Link;
Q_DECLARE_METATYPE(rplidarpeer::Link)

namespace {

struct Received {
    QStringList statuses;
    QList<bool> connected;
    QList<QList<QPointF>> scans;
    QList<QList<int>> qualities;
    QList<LidarScanModeEntry> modes;
    bool gotModes = false;
    QList<int> motor;  // kind, minimum, maximum, default, rpm
    QList<int> ids;
};

class Bench {
public:
    Bench() : worker(std::make_unique<LidarWorkerThread>()), receiver(std::make_unique<QObject>())
    {
        worker->sensorId = 7;
        worker->receiver = receiver.get();
        Received *r = &received;
        worker->reports.status = [r](int id, const QString &text, bool connected) {
            r->ids.append(id);
            r->statuses.append(text);
            r->connected.append(connected);
        };
        worker->reports.scan = [r](int, const QList<QPointF> &points, const QList<int> &qualities) {
            r->scans.append(points);
            r->qualities.append(qualities);
        };
        worker->reports.scanModes = [r](int, const QList<LidarScanModeEntry> &modes) {
            r->modes = modes;
            r->gotModes = true;
        };
        worker->reports.motorSpeedRange = [r](int, int kind, quint16 minimum, quint16 maximum, quint16 def, bool rpm) {
            r->motor = {kind, minimum, maximum, def, rpm ? 1 : 0};
        };
    }

    void rplidar(Link link, const rplidarpeer::Peer &peer)
    {
        worker->sensorType = LidarWorkerThread::Rplidar;
        worker->connectionType = link == Link::Pty ? LidarWorkerThread::Serial : link == Link::Tcp ? LidarWorkerThread::Tcp : LidarWorkerThread::Udp;
        worker->serialPort = QString::fromStdString(peer.device());
        worker->host = QStringLiteral("127.0.0.2");
        worker->networkPort = peer.port();
    }

    bool stop(int timeoutMs = 5000)
    {
        worker->stopRequested.store(true);
        const bool ended = worker->wait(timeoutMs);
        QCoreApplication::processEvents();
        return ended;
    }

    bool waitStatus(const QString &prefix, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            for (const QString &s : received.statuses)
                if (s.startsWith(prefix))
                    return true;
            QThread::msleep(5);
        }
        return false;
    }

    bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    std::unique_ptr<LidarWorkerThread> worker;
    std::unique_ptr<QObject> receiver;
    Received received;
};

rplidarpeer::Config rpmSensor()
{
    rplidarpeer::Config config;
    config.motorKind = 2;
    config.minRpm = 300;
    config.maxRpm = 1200;
    config.desiredRpm = 720;
    return config;
}

}  // namespace

class TestLidarWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resultCodes_data();
    void resultCodes();
    void nodeConversion();
    void rplidarOverEachLink_data();
    void rplidarOverEachLink();
    void healthErrorEndsTheThread();
    void channelFailures_data();
    void channelFailures();
    void motorSpeeds_data();
    void motorSpeeds();
    void motorFollowsRequestsWhileScanning();
    void scanModeChoice_data();
    void scanModeChoice();
    void failedGrabsOverSerialForceOneRestart();
    void failedGrabsOverTcpRecoverThreeTimes();
    void refusedConnectionTypesEndAtOnce_data();
    void refusedConnectionTypesEndAtOnce();
    void hokuyoScans_data();
    void hokuyoScans();
    void hokuyoReadFailures_data();
    void hokuyoReadFailures();
    void stopDuringReconnectPause();
    void goneReceiverGetsNothing();
};

void TestLidarWorker::resultCodes_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("ok") << 0u << "0X00000000";
    QTest::newRow("cannot create") << 0x80008001u << "0X80008001";
    QTest::newRow("letters") << 0x8000A0BCu << "0X8000A0BC";
}

void TestLidarWorker::resultCodes()
{
    QFETCH(quint32, code);
    QFETCH(QString, text);
    QCOMPARE(LidarWorkerThread::formatResultCode(rplidar::Result(code)), text);
}

void TestLidarWorker::nodeConversion()
{
    rplidar::Node nodes[3];
    nodes[0] = {0, 4000, 255, 1};        // 1 m straight ahead, top quality byte
    nodes[1] = {16384, 8000, 100, 0};    // 2 m at 90 degrees
    nodes[2] = {8192, 0, 200, 0};        // no distance: skipped
    QList<QPointF> points;
    QList<int> qualities;
    LidarWorkerThread::convertRplidarNodes(nodes, 3, &points, &qualities);
    QCOMPARE(points.size(), 2);
    QCOMPARE(qualities, (QList<int>{63, 25}));
    QVERIFY(qAbs(points[0].x()) < 1e-12 && qAbs(points[0].y() - 1.0) < 1e-12);
    QVERIFY(qAbs(points[1].x() - 2.0) < 1e-12 && qAbs(points[1].y()) < 1e-12);
}

void TestLidarWorker::rplidarOverEachLink_data()
{
    QTest::addColumn<Link>("link");
    QTest::newRow("pseudo-terminal") << Link::Pty;
    QTest::newRow("tcp") << Link::Tcp;
    QTest::newRow("udp") << Link::Udp;
}

void TestLidarWorker::rplidarOverEachLink()
{
    QFETCH(Link, link);
    rplidarpeer::Config config;
    config.alias = "A2M8 ";
    rplidarpeer::Peer peer(link, config);
    Bench bench;
    bench.rplidar(link, peer);
    bench.worker->start();
    QVERIFY(bench.waitStatus(QStringLiteral("Model: ")));
    QVERIFY(bench.waitUntil([&] { return bench.received.scans.size() >= 2; }, 5000));
    QVERIFY(bench.stop());
    const Received &r = bench.received;
    QCOMPARE(r.statuses.first(), QStringLiteral("Model: A2M8 (ID: 40)\nSerial: 0123456789ABCDEF1032547698BADCFE\nFirmware: 1.29\nHardware: 5\nScan mode: Standard"));
    QCOMPARE(r.connected.first(), true);
    QCOMPARE(r.statuses.last(), QStringLiteral("Disconnected"));
    QCOMPARE(r.connected.last(), false);
    QVERIFY(std::all_of(r.ids.begin(), r.ids.end(), [](int id) { return id == 7; }));
    QVERIFY(r.gotModes);
    QCOMPARE(r.modes.size(), 3);
    QCOMPARE(r.modes[0].label, QStringLiteral("Standard (ID 0, 8.0 kHz, 12.0 m)"));
    QCOMPARE(r.modes[1].label, QStringLiteral("DenseBoost (ID 1, 20.0 kHz, 16.0 m)"));
    QCOMPARE(r.modes[2].id, 2);
    QCOMPARE(r.modes[2].label, QStringLiteral("Sensitivity (ID 2, 25.0 kHz, 25.0 m)"));
    QVERIFY(r.motor.isEmpty());  // the sensor reports no motor control
    const QList<QPointF> &scan = r.scans.first();
    QCOMPARE(scan.size(), 360);
    QCOMPARE(r.qualities.first().first(), 47);
    QVERIFY(qAbs(scan[0].y() - 1.0) < 1e-9 && qAbs(scan[90].x() - 1.0) < 1e-6);
    // Leaving stops the scan and the motor. The peer reads on its own thread, so the stop may
    // reach it a little after the worker has ended.
    QVERIFY(bench.waitUntil([&] { return peer.log().count(0x25) >= 1; }, 5000));
}

void TestLidarWorker::healthErrorEndsTheThread()
{
    rplidarpeer::Config config;
    config.healthStatus = 2;
    config.healthCode = 0x55;
    rplidarpeer::Peer peer(Link::Tcp, config);
    Bench bench;
    bench.rplidar(Link::Tcp, peer);
    bench.worker->start();
    QVERIFY(bench.worker->wait(5000));
    QCoreApplication::processEvents();
    QCOMPARE(bench.received.statuses, QStringList{QStringLiteral("LiDAR health error (0X00000000)")});
    QCOMPARE(peer.log().count(0x20), 0);
}

void TestLidarWorker::channelFailures_data()
{
    QTest::addColumn<int>("connection");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("status");
    QTest::newRow("no serial port") << int(LidarWorkerThread::Serial) << QString() << "Could not create the RPLIDAR driver/channel.";
    QTest::newRow("missing device") << int(LidarWorkerThread::Serial) << "/dev/tarvolent-missing-port" << "Connection failed (0X80008005)";
    QTest::newRow("no host") << int(LidarWorkerThread::Udp) << QString() << "Could not create the RPLIDAR driver/channel.";
    const QString unresolved = QStringLiteral("Connection failed (0X80008005): the host name sensor-b.site.invalid cannot be resolved");
    QTest::newRow("unresolvable host over TCP") << int(LidarWorkerThread::Tcp) << "sensor-b.site.invalid" << unresolved;
    QTest::newRow("unresolvable host over UDP") << int(LidarWorkerThread::Udp) << "sensor-b.site.invalid" << unresolved;
}

void TestLidarWorker::channelFailures()
{
    QFETCH(int, connection);
    QFETCH(QString, target);
    QFETCH(QString, status);
    if (connection != int(LidarWorkerThread::Serial) && !target.isEmpty() && !netns::unavailableReason().empty())
        QSKIP(("a name lookup would leave the machine: " + netns::unavailableReason()).c_str());
    Bench bench;
    bench.worker->connectionType = connection;
    bench.worker->serialPort = target;
    bench.worker->host = target;
    bench.worker->networkPort = 20108;
    bench.worker->start();
    QVERIFY(bench.worker->wait(5000));
    QCoreApplication::processEvents();
    QCOMPARE(bench.received.statuses, QStringList{status});
}

void TestLidarWorker::motorSpeeds_data()
{
    QTest::addColumn<int>("configured");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("sent");
    QTest::newRow("600 rpm in range") << 600 << 10 << 600;
    QTest::newRow("10 rps below range") << 10 << 10 << 600;
    QTest::newRow("-1 default") << -1 << -1 << 720;  // 65535, the sensor's default speed
}

void TestLidarWorker::motorSpeeds()
{
    QFETCH(int, configured);
    QFETCH(int, requested);
    QFETCH(int, sent);
    rplidarpeer::Peer peer(Link::Tcp, rpmSensor());
    Bench bench;
    bench.rplidar(Link::Tcp, peer);
    bench.worker->motorSpeed = configured;
    bench.worker->start();
    QVERIFY(bench.waitStatus(QStringLiteral("Model: ")));
    QCOMPARE(bench.worker->requestedMotorSpeed.load(), requested);
    QVERIFY(bench.stop());
    QCOMPARE(bench.received.motor, (QList<int>{2, 300, 1200, 720, 1}));
    QVERIFY(bench.waitUntil([&] { return peer.log().count(0xA8) >= 3 && peer.log().motorRpm.back() == 0; }, 2000));
    const std::vector<std::uint16_t> rpm = peer.log().motorRpm;
    // Before the scan, after it started, and 0 when leaving.
    QVERIFY(rpm.size() >= 3);
    QCOMPARE(int(rpm[0]), sent);
    QCOMPARE(int(rpm[1]), sent);
    QCOMPARE(int(rpm.back()), 0);
}

void TestLidarWorker::motorFollowsRequestsWhileScanning()
{
    rplidarpeer::Config config = rpmSensor();
    config.model = 0x61;
    config.alias = "LPX-T1";
    rplidarpeer::Peer peer(Link::Udp, config);
    Bench bench;
    bench.rplidar(Link::Udp, peer);
    bench.worker->motorSpeed = 900;
    bench.worker->start();
    QVERIFY(bench.waitStatus(QStringLiteral("Model: LPX-T1 (ID: 97)")));
    QCOMPARE(bench.worker->requestedMotorSpeed.load(), 15);
    bench.worker->requestedMotorSpeed.store(8);
    QVERIFY(bench.waitUntil([&] {
        const auto rpm = peer.log().motorRpm;
        return std::find(rpm.begin(), rpm.end(), 480) != rpm.end();
    }, 3000));
    QVERIFY(bench.stop());
    const auto rpm = peer.log().motorRpm;
    QCOMPARE(int(rpm.front()), 900);
}

void TestLidarWorker::scanModeChoice_data()
{
    QTest::addColumn<int>("modeId");
    QTest::addColumn<int>("typical");
    QTest::addColumn<int>("answerDelayMs");
    QTest::addColumn<QString>("statusEnd");
    QTest::addColumn<int>("expressMode");
    QTest::newRow("typical dense mode") << -1 << 1 << 0 << "Scan mode: DenseBoost" << 1;
    QTest::newRow("typical standard") << -1 << 0 << 0 << "Scan mode: Standard" << -1;
    // A mode id waits up to 3000 ms for the scan to start.
    QTest::newRow("mode 0, slow answer") << 0 << 1 << 2500 << "Scan mode: Standard" << -1;
    QTest::newRow("mode 1") << 1 << 0 << 0 << "Scan mode: DenseBoost" << 1;
}

void TestLidarWorker::scanModeChoice()
{
    QFETCH(int, modeId);
    QFETCH(int, typical);
    QFETCH(int, answerDelayMs);
    QFETCH(QString, statusEnd);
    QFETCH(int, expressMode);
    rplidarpeer::Config config;
    config.typical = std::uint16_t(typical);
    config.scanAnswerDelayMs = answerDelayMs;
    rplidarpeer::Peer peer(Link::Tcp, config);
    Bench bench;
    bench.rplidar(Link::Tcp, peer);
    bench.worker->scanModeId = modeId;
    bench.worker->start();
    QVERIFY(bench.waitStatus(QStringLiteral("Model: "), 8000));
    QVERIFY(bench.received.statuses.first().endsWith(statusEnd));
    QVERIFY(bench.waitUntil([&] { return !bench.received.scans.isEmpty(); }, 3000));
    QVERIFY(bench.stop());
    const rplidarpeer::Log log = peer.log();
    if (expressMode >= 0)
        QCOMPARE(log.expressModes, std::vector<std::uint16_t>{std::uint16_t(expressMode)});
    else
        QCOMPARE(log.count(0x20), 1);
}

void TestLidarWorker::failedGrabsOverSerialForceOneRestart()
{
    rplidarpeer::Config config;
    config.streamScans = false;
    rplidarpeer::Peer peer(Link::Pty, config);
    Bench bench;
    bench.rplidar(Link::Pty, peer);
    bench.worker->start();
    QVERIFY(bench.waitStatus(QStringLiteral("Model: ")));
    QVERIFY(bench.waitUntil([&] { return peer.log().count(0x21) == 1; }, 8000));
    // With force set, further failures only repeat the grab.
    QTest::qWait(4600);
    QVERIFY(bench.stop());
    const rplidarpeer::Log log = peer.log();
    QCOMPARE(log.count(0x20), 1);
    QCOMPARE(log.count(0x21), 1);
    QCOMPARE(bench.received.statuses.last(), QStringLiteral("Disconnected"));
}

void TestLidarWorker::failedGrabsOverTcpRecoverThreeTimes()
{
    rplidarpeer::Config config;
    config.streamScans = false;
    rplidarpeer::Peer peer(Link::Tcp, config);
    Bench bench;
    bench.rplidar(Link::Tcp, peer);
    bench.worker->start();
    QVERIFY(bench.waitStatus(QStringLiteral("Model: ")));
    QVERIFY(bench.waitUntil([&] { return peer.log().count(0x20) == 4; }, 20000));
    QTest::qWait(4600);
    QVERIFY(bench.stop());
    const rplidarpeer::Log log = peer.log();
    QCOMPARE(log.count(0x20), 4);
    QCOMPARE(log.count(0x21), 0);
    QCOMPARE(bench.received.statuses.last(), QStringLiteral("Disconnected"));
}

void TestLidarWorker::refusedConnectionTypesEndAtOnce_data()
{
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("connection");
    QTest::addColumn<QString>("status");
    QTest::newRow("VISIOSCAN on serial") << int(LidarWorkerThread::Visioscan) << int(LidarWorkerThread::Serial)
                                         << "VISIOSCAN RD requires Ethernet TCP or UDP.";
    QTest::newRow("Hokuyo on UDP") << int(LidarWorkerThread::Hokuyo) << int(LidarWorkerThread::Udp)
                                   << "Hokuyo URG supports Serial or Ethernet (TCP), not UDP.";
}

void TestLidarWorker::refusedConnectionTypesEndAtOnce()
{
    QFETCH(int, sensor);
    QFETCH(int, connection);
    QFETCH(QString, status);
    // A listener that would see any connection attempt.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    Bench bench;
    bench.worker->sensorType = sensor;
    bench.worker->connectionType = connection;
    bench.worker->host = QStringLiteral("127.0.0.2");
    bench.worker->networkPort = server.serverPort();
    bench.worker->serialPort = QStringLiteral("/dev/null");
    QElapsedTimer timer;
    timer.start();
    bench.worker->start();
    QVERIFY(bench.worker->wait(1000));
    QVERIFY(timer.elapsed() < 500);
    QCoreApplication::processEvents();
    QCOMPARE(bench.received.statuses, QStringList{status});
    QCOMPARE(bench.received.connected, QList<bool>{false});
    QVERIFY(!server.waitForNewConnection(100));
}

void TestLidarWorker::hokuyoScans_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("serial") << false;
    QTest::newRow("tcp") << true;
}

void TestLidarWorker::hokuyoScans()
{
    QFETCH(bool, tcp);
    scippeer::Peer peer(tcp, scippeer::Config());
    Bench bench;
    bench.worker->sensorType = LidarWorkerThread::Hokuyo;
    bench.worker->connectionType = tcp ? LidarWorkerThread::Tcp : LidarWorkerThread::Serial;
    bench.worker->serialPort = QString::fromStdString(peer.device());
    bench.worker->host = QStringLiteral("127.0.0.2");
    bench.worker->networkPort = peer.port();
    bench.worker->start();
    QVERIFY(bench.waitUntil([&] { return bench.received.scans.size() >= 2; }, 8000));
    QVERIFY(bench.stop());
    const Received &r = bench.received;
    QCOMPARE(r.statuses.first(), QStringLiteral("Model: UST-10LX\nSerial: H1234567\nFirmware: 1.2.3\nScan rate: 40.0 Hz\nRange: 0.020-30.0 m"));
    QCOMPARE(r.statuses.last(), QStringLiteral("Disconnected"));
    // 21 steps of 0, 1000, 2000, 0, 1500 mm repeated: the zeros give no point.
    const QList<QPointF> &scan = r.scans.first();
    QCOMPARE(scan.size(), 21 - 9);
    QVERIFY(std::all_of(r.qualities.first().begin(), r.qualities.first().end(), [](int q) { return q == 63; }));
    // Step 1 is 1 m at index 1: (1 - 10) x 9 degrees = -81 degrees.
    const double a = -81.0 * M_PI / 180.0;
    QVERIFY(qAbs(scan[0].x() - std::sin(a)) < 1e-9 && qAbs(scan[0].y() - std::cos(a)) < 1e-9);
}

void TestLidarWorker::hokuyoReadFailures_data()
{
    QTest::addColumn<QList<int>>("broken");
    QTest::addColumn<bool>("lost");
    QTest::newRow("two in a row") << QList<int>{2, 3} << false;
    QTest::newRow("three in a row") << QList<int>{2, 3, 4} << true;
    QTest::newRow("three with a good read between") << QList<int>{2, 3, 5} << false;
}

void TestLidarWorker::hokuyoReadFailures()
{
    QFETCH(QList<int>, broken);
    QFETCH(bool, lost);
    scippeer::Config config;
    config.brokenReplies = std::vector<int>(broken.begin(), broken.end());
    scippeer::Peer peer(true, config);
    Bench bench;
    bench.worker->sensorType = LidarWorkerThread::Hokuyo;
    bench.worker->connectionType = LidarWorkerThread::Tcp;
    bench.worker->host = QStringLiteral("127.0.0.2");
    bench.worker->networkPort = peer.port();
    bench.worker->start();
    const QString loss = QStringLiteral("Hokuyo connection lost: invalid response.\nReconnecting in 2 seconds...");
    auto reported = [&] { return bench.received.statuses.contains(loss); };
    QVERIFY(bench.waitUntil([&] { return reported() || peer.dataReplies() >= 12; }, 8000));
    QTest::qWait(100);
    QVERIFY(bench.stop());
    QCOMPARE(reported(), lost);
    QCOMPARE(bench.received.scans.isEmpty(), false);
    QCOMPARE(bench.received.statuses.last(), QStringLiteral("Disconnected"));
}

void TestLidarWorker::stopDuringReconnectPause()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    const quint16 port = closed.serverPort();
    closed.close();
    Bench bench;
    bench.worker->sensorType = LidarWorkerThread::Hokuyo;
    bench.worker->connectionType = LidarWorkerThread::Tcp;
    bench.worker->host = QStringLiteral("127.0.0.2");
    bench.worker->networkPort = port;
    bench.worker->start();
    QVERIFY(bench.waitStatus(QStringLiteral("Hokuyo connection failed: could not open ethernet port.\nReconnecting in 2 seconds...")));
    QTest::qWait(300);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(bench.stop(3000));
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(bench.received.statuses.last(), QStringLiteral("Disconnected"));
}

void TestLidarWorker::goneReceiverGetsNothing()
{
    rplidarpeer::Peer peer(Link::Tcp, rplidarpeer::Config());
    Bench bench;
    bench.rplidar(Link::Tcp, peer);
    bench.worker->start();
    QVERIFY(bench.waitStatus(QStringLiteral("Model: ")));
    // The receiver goes while scans are still queued for it.
    QThread::msleep(200);
    bench.receiver.reset();
    const int scans = int(bench.received.scans.size());
    QVERIFY(bench.stop());
    QTest::qWait(100);
    QCOMPARE(int(bench.received.scans.size()), scans);
    QVERIFY(bench.received.statuses.last() != QStringLiteral("Disconnected"));
}

TG_NETNS_TEST_MAIN(TestLidarWorker)
#include "tst_lidar_worker.moc"
