// The VISIOSCAN client: MDI frames made by a Python peer with its own CRC (crcmod) through
// the frame parser, and the client against that peer on 127.0.0.2 over TCP and over UDP
// data with a stray sender on 127.0.0.3.
#include <QtTest>

#include "lidar/VisioscanClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

#include <mutex>
#include <thread>

namespace {

// Debian's interpreter, where python3-crcmod installs.
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

QString peerScript() { return QStringLiteral(TG_TEST_DATA_DIR "/visioscan_peer.py"); }

QJsonObject packetFields(int counter, int parts, int index, int scan, QList<int> distances, QJsonObject extra = {})
{
    QJsonObject o = extra;
    o[QStringLiteral("counter")] = counter;
    o[QStringLiteral("parts")] = parts;
    o[QStringLiteral("index")] = index;
    o[QStringLiteral("scan")] = scan;
    QJsonArray d;
    for (int v : distances)
        d.append(v);
    o[QStringLiteral("distances")] = d;
    return o;
}

QList<QByteArray> makeFrames(const QJsonArray &packets)
{
    QProcess process;
    process.start(python(), {peerScript(), QStringLiteral("frames")});
    process.write(QJsonDocument(packets).toJson(QJsonDocument::Compact));
    process.closeWriteChannel();
    process.waitForFinished(10000);
    QList<QByteArray> frames;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            frames.append(QByteArray::fromHex(line.trimmed()));
    return frames;
}

struct Recorder {
    std::mutex mutex;
    QStringList statuses;
    QList<Visioscan::Scan> scans;
    std::atomic<bool> stop{false};

    QStringList statusCopy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return statuses;
    }
    QList<Visioscan::Scan> scanCopy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return scans;
    }
};

class ClientRun {
public:
    ClientRun(Recorder *recorder, quint16 port, bool udp) : recorder(recorder)
    {
        thread = std::thread([=] {
            Visioscan::runClient(
                QStringLiteral("127.0.0.2"), port, udp, &recorder->stop,
                [=](const QString &text, bool) {
                    std::lock_guard<std::mutex> lock(recorder->mutex);
                    recorder->statuses.append(text);
                },
                [=](const Visioscan::Scan &scan) {
                    std::lock_guard<std::mutex> lock(recorder->mutex);
                    recorder->scans.append(scan);
                });
        });
    }
    ~ClientRun() { finish(); }
    void finish()
    {
        recorder->stop = true;
        if (thread.joinable())
            thread.join();
    }

private:
    Recorder *recorder;
    std::thread thread;
};

struct ServedPeer {
    QProcess process;
    quint16 port = 0;

    bool start(const QStringList &arguments)
    {
        process.start(python(), QStringList{peerScript(), QStringLiteral("serve")} + arguments);
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(5000))
            return false;
        port = quint16(process.readLine().trimmed().toInt());
        return port != 0;
    }
    ~ServedPeer()
    {
        process.kill();
        process.waitForFinished(2000);
    }
};

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

}  // namespace

class TestVisioscan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void crcMatchesThePeer();
    void parserCases_data();
    void parserCases();
    void syncSplitAcrossReads();
    void rangeLimitsAndQualities();
    void tcpStreamGivesScansAndLeavesWithStop();
    void udpDataFromTheSensorOnly();
    void protocolMismatchReconnects();
    void watchdogEndsASilentStream();
    void twoScansInOneReadDeliverTheSecond();
    void unreachableSensorRetriesAndStopsPromptly();
};

void TestVisioscan::initTestCase()
{
    QProcess probe;
    probe.start(python(), {QStringLiteral("-c"), QStringLiteral("import crcmod")});
    QVERIFY2(probe.waitForFinished(10000) && probe.exitCode() == 0, "python3-crcmod is missing: run tools/setup.sh");
}

void TestVisioscan::crcMatchesThePeer()
{
    const QList<QByteArray> frames = makeFrames({packetFields(1, 1, 1, 1, {100, 200, 300})});
    QCOMPARE(frames.size(), 1);
    const QByteArray &f = frames[0];
    const quint16 stored = quint16((quint8(f[f.size() - 2]) << 8) | quint8(f[f.size() - 1]));
    QCOMPARE(Visioscan::frameCrc(f.constData(), int(f.size()) - 2), stored);
}

void TestVisioscan::parserCases_data()
{
    QTest::addColumn<QJsonArray>("frames");
    QTest::addColumn<QList<int>>("pointsPerScan");
    const QList<int> ten(10, 1000);
    QJsonObject type1;
    type1[QStringLiteral("kind")] = 1;
    QJsonArray intensities;
    for (int i = 0; i < 351; ++i)
        intensities.append(100);
    type1[QStringLiteral("intensities")] = intensities;
    QJsonObject badCrc{{QStringLiteral("bad_crc"), true}};
    QJsonObject badLength{{QStringLiteral("length_delta"), 2}};

    QTest::newRow("packets 1, 2, 3") << QJsonArray{packetFields(7, 3, 1, 4, ten), packetFields(8, 3, 2, 4, ten), packetFields(9, 3, 3, 4, ten)} << QList<int>{30};
    QTest::newRow("packets 1, 3") << QJsonArray{packetFields(7, 3, 1, 4, ten), packetFields(9, 3, 3, 4, ten)} << QList<int>{};
    QTest::newRow("packets 2, 3 first") << QJsonArray{packetFields(8, 3, 2, 4, ten), packetFields(9, 3, 3, 4, ten), packetFields(1, 1, 1, 5, ten)} << QList<int>{10};
    QTest::newRow("counter gap") << QJsonArray{packetFields(7, 2, 1, 4, ten), packetFields(9, 2, 2, 4, ten)} << QList<int>{};
    QTest::newRow("scan number changes") << QJsonArray{packetFields(7, 2, 1, 4, ten), packetFields(8, 2, 2, 5, ten)} << QList<int>{};
    QTest::newRow("counter wraps") << QJsonArray{packetFields(65535, 2, 1, 4, ten), packetFields(0, 2, 2, 4, ten)} << QList<int>{20};
    QTest::newRow("wrong crc drops the open scan")
        << QJsonArray{packetFields(7, 3, 1, 4, ten), packetFields(8, 3, 2, 4, ten, badCrc), packetFields(9, 3, 3, 4, ten), packetFields(1, 1, 1, 6, ten)} << QList<int>{10};
    QTest::newRow("type 1 with 351 points skipped")
        << QJsonArray{packetFields(1, 1, 1, 1, QList<int>(351, 1000), type1), packetFields(2, 1, 1, 2, ten)} << QList<int>{10};
    QTest::newRow("length not matching N") << QJsonArray{packetFields(1, 1, 1, 1, ten, badLength), packetFields(2, 1, 1, 2, ten)} << QList<int>{10};
    QTest::newRow("two scans") << QJsonArray{packetFields(1, 1, 1, 1, ten), packetFields(2, 1, 1, 2, QList<int>(5, 1000))} << QList<int>{10, 5};
}

void TestVisioscan::parserCases()
{
    QFETCH(QJsonArray, frames);
    QFETCH(QList<int>, pointsPerScan);
    QByteArray stream("\x01\x02garbage", 9);
    for (const QByteArray &f : makeFrames(frames))
        stream += f;
    Visioscan::FrameParser parser;
    QList<int> counts;
    for (const Visioscan::Scan &scan : parser.feed(stream))
        counts.append(int(scan.points.size()));
    QCOMPARE(counts, pointsPerScan);
}

void TestVisioscan::syncSplitAcrossReads()
{
    const QList<QByteArray> frames = makeFrames({packetFields(1, 1, 1, 9, {1000, 2000})});
    Visioscan::FrameParser parser;
    const QByteArray f = frames[0];
    // Noise, then the frame with its four sync bytes split 2 + 2 over two reads.
    QVERIFY(parser.feed(QByteArray("noise") + f.left(2)).isEmpty());
    const QList<Visioscan::Scan> scans = parser.feed(f.mid(2));
    QCOMPARE(scans.size(), 1);
    QCOMPARE(scans[0].scanNumber, 9);
    QCOMPARE(scans[0].points.size(), 2);
}

void TestVisioscan::rangeLimitsAndQualities()
{
    QJsonObject type1{{QStringLiteral("kind"), 1}, {QStringLiteral("first"), 90000}, {QStringLiteral("step"), 1000}};
    type1[QStringLiteral("intensities")] = QJsonArray{4095, 64, 4096 + 64 * 70, 0, 0};
    const QList<QByteArray> frames = makeFrames({packetFields(1, 1, 1, 1, {25000, 25001, 0, 1000, 2000}, type1)});
    Visioscan::FrameParser parser;
    const QList<Visioscan::Scan> scans = parser.feed(frames[0]);
    QCOMPARE(scans.size(), 1);
    const Visioscan::Scan &scan = scans[0];
    // 25000 mm stays, 25001 and 0 go; the skipped points still count for the angles.
    QCOMPARE(scan.points.size(), 3);
    QCOMPARE(scan.qualities, (QList<int>{63, 0, 0}));
    QVERIFY(qAbs(scan.points[0].x() - 25.0) < 1e-9 && qAbs(scan.points[0].y()) < 1e-9);
    const double a = 93.0 * M_PI / 180.0;
    QVERIFY(qAbs(scan.points[1].x() - std::sin(a)) < 1e-9 && qAbs(scan.points[1].y() - std::cos(a)) < 1e-9);

    QJsonObject capped{{QStringLiteral("kind"), 1}, {QStringLiteral("intensities"), QJsonArray{4095, 64, 65535}}};
    const QList<Visioscan::Scan> more = parser.feed(makeFrames({packetFields(2, 1, 1, 2, {100, 100, 100}, capped)})[0]);
    QCOMPARE(more[0].qualities, (QList<int>{63, 1, 63}));
    const QList<Visioscan::Scan> plain = parser.feed(makeFrames({packetFields(3, 1, 1, 3, {100})})[0]);
    QCOMPARE(plain[0].qualities, QList<int>{63});
}

void TestVisioscan::tcpStreamGivesScansAndLeavesWithStop()
{
    ServedPeer peer;
    QVERIFY(peer.start({QStringLiteral("--mode"), QStringLiteral("tcp"), QStringLiteral("--proto"), QStringLiteral("1")}));
    Recorder recorder;
    ClientRun run(&recorder, peer.port, false);
    QVERIFY(waitFor([&] { return recorder.scanCopy().size() >= 3; }, 10000));
    run.finish();
    const QStringList statuses = recorder.statusCopy();
    QCOMPARE(statuses.first(), QStringLiteral("Model: BEA LZR-VISIOSCAN RD\nTransport: TCP\nEndpoint: 127.0.0.2:%1").arg(peer.port));
    QCOMPARE(statuses.last(), QStringLiteral("Disconnected"));
    const Visioscan::Scan scan = recorder.scanCopy().first();
    QCOMPARE(scan.points.size(), 30);
    QVERIFY(qAbs(std::hypot(scan.points[5].x(), scan.points[5].y()) - 4.0) < 1e-9);
    QVERIFY(waitFor([&] {
        peer.process.waitForReadyRead(50);
        return peer.process.peek(65536).count("CMD cWN StopMDI") >= 2;
    }, 3000));
    const QByteArray log = peer.process.readAll();
    QVERIFY(log.indexOf("CMD cWN StopMDI") < log.indexOf("CMD cRN GetProto"));
    QVERIFY(log.indexOf("CMD cRN GetProto") < log.indexOf("CMD cWN SendMDI"));
}

void TestVisioscan::udpDataFromTheSensorOnly()
{
    ServedPeer peer;
    QVERIFY(peer.start({QStringLiteral("--mode"), QStringLiteral("udp"), QStringLiteral("--proto"), QStringLiteral("0"), QStringLiteral("--stray")}));
    Recorder recorder;
    ClientRun run(&recorder, peer.port, true);
    QVERIFY(waitFor([&] { return recorder.scanCopy().size() >= 5; }, 10000));
    run.finish();
    QCOMPARE(recorder.statusCopy().first(),
             QStringLiteral("Model: BEA LZR-VISIOSCAN RD\nTransport: UDP (TCP control)\nEndpoint: 127.0.0.2:%1").arg(peer.port));
    for (const Visioscan::Scan &scan : recorder.scanCopy()) {
        QCOMPARE(scan.points.size(), 30);
        for (const QPointF &p : scan.points)
            QVERIFY(qAbs(std::hypot(p.x(), p.y()) - 4.0) < 1e-9);  // nothing of the 7.777 m stray frames
    }
}

void TestVisioscan::protocolMismatchReconnects()
{
    ServedPeer peer;
    QVERIFY(peer.start({QStringLiteral("--proto"), QStringLiteral("1")}));
    Recorder recorder;
    ClientRun run(&recorder, peer.port, true);
    QVERIFY(waitFor([&] { return !recorder.statusCopy().isEmpty(); }, 5000));
    run.finish();
    QCOMPARE(recorder.statusCopy().first(),
             QStringLiteral("VISIOSCAN: Sensor protocol does not match. Select UDP in Visioscan Set and this object.\nReconnecting in 2 seconds..."));
    QCOMPARE(recorder.statusCopy().last(), QStringLiteral("Disconnected"));
    QVERIFY(recorder.scanCopy().isEmpty());
}

void TestVisioscan::watchdogEndsASilentStream()
{
    ServedPeer peer;
    QVERIFY(peer.start({QStringLiteral("--scans"), QStringLiteral("2")}));
    Recorder recorder;
    ClientRun run(&recorder, peer.port, false);
    QVERIFY(waitFor([&] { return recorder.statusCopy().size() >= 2; }, 8000));
    run.finish();
    QCOMPARE(recorder.statusCopy().at(1),
             QStringLiteral("VISIOSCAN: Connection lost or no valid complete MDI scan for 3 seconds.\nReconnecting in 2 seconds..."));
    QCOMPARE(recorder.scanCopy().size(), 2);
}

void TestVisioscan::twoScansInOneReadDeliverTheSecond()
{
    ServedPeer peer;
    QVERIFY(peer.start({QStringLiteral("--pair")}));
    Recorder recorder;
    ClientRun run(&recorder, peer.port, false);
    QVERIFY(waitFor([&] { return !recorder.scanCopy().isEmpty(); }, 5000));
    QTest::qWait(300);
    run.finish();
    const QList<Visioscan::Scan> scans = recorder.scanCopy();
    QCOMPARE(scans.size(), 1);
    QVERIFY(qAbs(std::hypot(scans[0].points[0].x(), scans[0].points[0].y()) - 2.222) < 1e-9);
}

void TestVisioscan::unreachableSensorRetriesAndStopsPromptly()
{
    // Nothing listens on this port of 127.0.0.2.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    const quint16 port = closed.serverPort();
    closed.close();
    Recorder recorder;
    ClientRun run(&recorder, port, false);
    QVERIFY(waitFor([&] { return !recorder.statusCopy().isEmpty(); }, 3000));
    QVERIFY(recorder.statusCopy().first().startsWith(QStringLiteral("VISIOSCAN connection failed: ")));
    QVERIFY(recorder.statusCopy().first().endsWith(QStringLiteral("\nReconnecting in 2 seconds...")));
    QElapsedTimer timer;
    timer.start();
    run.finish();
    QVERIFY(timer.elapsed() < 500);
    QCOMPARE(recorder.statusCopy().last(), QStringLiteral("Disconnected"));
}

QTEST_GUILESS_MAIN(TestVisioscan)
#include "tst_visioscan.moc"
