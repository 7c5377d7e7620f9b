// The RPLIDAR protocol layer against a sensor written in the test, on a pseudo-terminal and
// on loopback TCP and UDP: request frames, answers, scan modes, motor commands, scans and
// revolutions, refusals.
#include <QtTest>

#include "platform/rplidar/RplidarDriver.h"
#include "tests/platform/rplidar_peer.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

using namespace rplidar;
using rplidarpeer::Link;
using rplidarpeer::Peer;

Q_DECLARE_METATYPE(rplidarpeer::Link)

namespace {

std::unique_ptr<Channel> channelFor(Link link, const Peer &peer)
{
    std::unique_ptr<Channel> channel;
    if (link == Link::Pty)
        createSerialChannel(peer.device(), 115200, &channel);
    else if (link == Link::Tcp)
        createTcpChannel("127.0.0.2", peer.port(), &channel);
    else
        createUdpChannel("127.0.0.2", peer.port(), &channel);
    return channel;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

class TestRplidar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestFrames_data();
    void requestFrames();
    void factoriesRefuseWhatCannotOpen_data();
    void factoriesRefuseWhatCannotOpen();
    void queriesAndScanOverEachLink_data();
    void queriesAndScanOverEachLink();
    void modelNames_data();
    void modelNames();
    void undecodableModeIsRefusedUnsent();
    void denseModeRevolutions();
    void motorCommands_data();
    void motorCommands();
    void sensorWithoutScanModesScansStandard();
    void denseDecoderSkipsBrokenCapsules();
    void standardDecoderResynchronises();
    void udpChannelIgnoresOtherSenders();
    void silentSensorTimesOut();
};

void TestRplidar::requestFrames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("stop") << 0x25 << QByteArray() << QByteArray::fromHex("a525");
    QTest::newRow("info") << 0x50 << QByteArray() << QByteArray::fromHex("a550");
    // Checksum: A5 ^ F0 ^ 02 ^ 94 ^ 02 = 0xC1.
    QTest::newRow("pwm 660") << 0xF0 << QByteArray::fromHex("9402") << QByteArray::fromHex("a5f0029402c1");
    QTest::newRow("conf typical") << 0x84 << QByteArray::fromHex("7c000000") << QByteArray::fromHex("a584047c00000059");
}

void TestRplidar::requestFrames()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    QCOMPARE(requestFrame(std::uint8_t(command), payload).toHex(), frame.toHex());
}

void TestRplidar::factoriesRefuseWhatCannotOpen_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("number");
    QTest::newRow("serial without device") << 0 << QString() << 115200;
    QTest::newRow("serial without rate") << 0 << QStringLiteral("/dev/ttyUSB0") << 0;
    QTest::newRow("tcp without host") << 1 << QString() << 20108;
    QTest::newRow("tcp port 0") << 1 << QStringLiteral("127.0.0.1") << 0;
    QTest::newRow("udp port 65536") << 2 << QStringLiteral("127.0.0.1") << 65536;
}

void TestRplidar::factoriesRefuseWhatCannotOpen()
{
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(int, number);
    std::unique_ptr<Channel> channel;
    const std::string text = target.toStdString();
    const Result r = kind == 0 ? createSerialChannel(text, number, &channel)
        : kind == 1           ? createTcpChannel(text, number, &channel)
                              : createUdpChannel(text, number, &channel);
    QCOMPARE(quint32(r), 0x80008001u);
    QVERIFY(!channel);
}

void TestRplidar::queriesAndScanOverEachLink_data()
{
    QTest::addColumn<Link>("link");
    QTest::newRow("pseudo-terminal") << Link::Pty;
    QTest::newRow("tcp") << Link::Tcp;
    QTest::newRow("udp") << Link::Udp;
}

void TestRplidar::queriesAndScanOverEachLink()
{
    QFETCH(Link, link);
    rplidarpeer::Config config;
    config.healthStatus = 1;
    config.healthCode = 0x1234;
    Peer peer(link, config);
    auto channel = channelFor(link, peer);
    QVERIFY(channel);
    Driver driver;
    QCOMPARE(driver.connect(channel.get()), kOk);

    DeviceInfo info;
    QCOMPARE(driver.getDeviceInfo(&info, 1000), kOk);
    QCOMPARE(int(info.model), 0x28);
    QCOMPARE(int(info.firmwareVersion), (1 << 8) | 29);
    QCOMPARE(int(info.hardwareVersion), 5);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(info.serialNumber), 16).toHex(), QByteArray("0123456789abcdef1032547698badcfe"));

    DeviceHealth health;
    QCOMPARE(driver.getHealth(&health, 1000), kOk);
    QCOMPARE(int(health.status), 1);
    QCOMPARE(int(health.errorCode), 0x1234);

    std::vector<ScanMode> modes;
    QCOMPARE(driver.getAllSupportedScanModes(&modes, 1000), kOk);
    QCOMPARE(modes.size(), size_t(3));
    QCOMPARE(QString::fromLatin1(modes[1].name), QStringLiteral("DenseBoost"));
    QCOMPARE(modes[1].usPerSample, 50.0f);
    QCOMPARE(modes[2].maxDistance, 25.0f);
    QCOMPARE(int(modes[2].answerType), 0x84);
    std::uint16_t typical = 99;
    QCOMPARE(driver.getTypicalScanMode(&typical, 1000), kOk);
    QCOMPARE(int(typical), 0);

    ScanMode used;
    QCOMPARE(driver.startScan(false, true, 0, &used), kOk);
    QCOMPARE(QString::fromLatin1(used.name), QStringLiteral("Standard"));
    std::vector<Node> nodes(8192);
    std::size_t count = nodes.size();
    QCOMPARE(driver.grabScanDataHq(nodes.data(), &count, 1000), kOk);
    QCOMPARE(count, size_t(360));
    QCOMPARE(int(nodes[0].flag & 1), 1);
    QCOMPARE(int(nodes[0].quality), 47 << 2);
    QCOMPARE(int(nodes[0].distanceQ2), 4000);
    // Node 90 of 360 lies at 90 degrees: 16384 in the q14 angle.
    QVERIFY(std::abs(int(nodes[90].angleQ14) - 16384) <= 1);
    // Queries are refused while the scan streams; a stop makes the channel usable again.
    QCOMPARE(driver.getHealth(&health, 200), kFailed);
    QCOMPARE(driver.stop(200), kOk);
    QCOMPARE(driver.getDeviceInfo(&info, 1000), kOk);
    QVERIFY(peer.log().count(0x20) == 1);
    driver.disconnect();
    QVERIFY(!driver.isConnected());
}

void TestRplidar::modelNames_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("fetchAlias");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::newRow("alias") << 0x94 << QStringLiteral("LPX-T1") << true << int(kOk) << QStringLiteral("LPX-T1");
    QTest::newRow("A2M8 from id") << 0x28 << QString() << false << int(kOk) << QStringLiteral("A2M8");
    QTest::newRow("S1M1 from id") << 0x61 << QString() << false << int(kOk) << QStringLiteral("S1M1");
    QTest::newRow("alias not answered") << 0x28 << QString() << true << int(kTimeout) << QString();
    QTest::newRow("unknown series") << 0x94 << QString() << false << int(kNotSupported) << QString();
}

void TestRplidar::modelNames()
{
    QFETCH(int, model);
    QFETCH(QString, alias);
    QFETCH(bool, fetchAlias);
    QFETCH(int, result);
    QFETCH(QString, name);
    rplidarpeer::Config config;
    config.model = std::uint8_t(model);
    config.alias = alias.toStdString();
    Peer peer(Link::Tcp, config);
    auto channel = channelFor(Link::Tcp, peer);
    Driver driver;
    QCOMPARE(driver.connect(channel.get()), kOk);
    DeviceInfo info;
    QCOMPARE(driver.getDeviceInfo(&info, 1000), kOk);
    std::string text;
    QCOMPARE(int(driver.getModelName(&text, fetchAlias, info, 300)), result);
    QCOMPARE(QString::fromStdString(text), name);
}

void TestRplidar::undecodableModeIsRefusedUnsent()
{
    Peer peer(Link::Pty, rplidarpeer::Config());
    auto channel = channelFor(Link::Pty, peer);
    Driver driver;
    QCOMPARE(driver.connect(channel.get()), kOk);
    ScanMode used;
    QCOMPARE(driver.startScanExpress(false, 2, 0, &used, 1000), kNotSupported);
    const rplidarpeer::Log log = peer.log();
    QCOMPARE(log.count(0x82) + log.count(0x20) + log.count(0x21), 0);
    std::size_t count = 16;
    Node nodes[16];
    QCOMPARE(driver.grabScanDataHq(nodes, &count, 100), kFailed);
}

void TestRplidar::denseModeRevolutions()
{
    Peer peer(Link::Tcp, rplidarpeer::Config());
    auto channel = channelFor(Link::Tcp, peer);
    Driver driver;
    QCOMPARE(driver.connect(channel.get()), kOk);
    ScanMode used;
    QCOMPARE(driver.startScanExpress(true, 1, 0, &used, 1000), kOk);
    QCOMPARE(int(used.answerType), 0x85);
    QCOMPARE(peer.log().expressModes, std::vector<std::uint16_t>{1});
    std::vector<Node> nodes(8192);
    std::size_t count = nodes.size();
    QCOMPARE(driver.grabScanDataHq(nodes.data(), &count, 1000), kOk);
    // Nine capsules of 40 distances per turn, each 40 degrees apart: one node per degree.
    QCOMPARE(count, size_t(360));
    QCOMPARE(int(nodes[0].angleQ14), 0);
    QVERIFY(std::abs(int(nodes[45].angleQ14) - 8192) <= 1);
    QCOMPARE(int(nodes[10].distanceQ2), 4000);
    QCOMPARE(int(nodes[10].quality) >> 2, 63);
    driver.stop(100);
}

void TestRplidar::motorCommands_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("support");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("defaultSpeed");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("sentForDefault");
    QTest::newRow("pwm board") << 1 << int(MotorControlPwm) << 0 << 1023 << 660 << 0xF0 << 660;
    QTest::newRow("rpm range") << 2 << int(MotorControlRpm) << 300 << 1200 << 720 << 0xA8 << 720;
}

void TestRplidar::motorCommands()
{
    QFETCH(int, kind);
    QFETCH(int, support);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, defaultSpeed);
    QFETCH(int, command);
    QFETCH(int, sentForDefault);
    rplidarpeer::Config config;
    config.motorKind = kind;
    Peer peer(Link::Udp, config);
    auto channel = channelFor(Link::Udp, peer);
    Driver driver;
    QCOMPARE(driver.connect(channel.get()), kOk);
    int reported = -1;
    QCOMPARE(driver.getMotorControlSupport(&reported, 400), kOk);
    QCOMPARE(reported, support);
    MotorInfo motor;
    QCOMPARE(driver.getMotorInfo(&motor, 400), kOk);
    QCOMPARE(motor.controlKind, support);
    QCOMPARE(int(motor.minSpeed), minimum);
    QCOMPARE(int(motor.maxSpeed), maximum);
    QCOMPARE(int(motor.defaultSpeed), defaultSpeed);
    QCOMPARE(driver.setMotorSpeed(600), kOk);
    QCOMPARE(driver.setMotorSpeed(kDefaultMotorSpeed), kOk);
    QCOMPARE(driver.setMotorSpeed(0), kOk);
    const std::vector<std::uint16_t> expected = {600, std::uint16_t(sentForDefault), 0};
    QVERIFY(waitFor([&] { return peer.log().count(std::uint8_t(command)) == 3; }));
    const rplidarpeer::Log log = peer.log();
    QCOMPARE(command == 0xF0 ? log.motorPwm : log.motorRpm, expected);
}

void TestRplidar::sensorWithoutScanModesScansStandard()
{
    rplidarpeer::Config config;
    config.answersConf = false;
    Peer peer(Link::Pty, config);
    auto channel = channelFor(Link::Pty, peer);
    Driver driver;
    QCOMPARE(driver.connect(channel.get()), kOk);
    std::vector<ScanMode> modes;
    QCOMPARE(driver.getAllSupportedScanModes(&modes, 200), kTimeout);
    int support = -1;
    QCOMPARE(driver.getMotorControlSupport(&support, 200), kOk);
    QCOMPARE(support, int(MotorControlNone));
    ScanMode used;
    QCOMPARE(driver.startScan(true, true, 0, &used), kOk);
    QCOMPARE(QString::fromLatin1(used.name), QStringLiteral("Standard"));
    QCOMPARE(peer.log().count(0x21), 1);
    std::vector<Node> nodes(8192);
    std::size_t count = nodes.size();
    QCOMPARE(driver.grabScanDataHq(nodes.data(), &count, 1000), kOk);
    QCOMPARE(count, size_t(360));
}

void TestRplidar::denseDecoderSkipsBrokenCapsules()
{
    ScanDecoder decoder(kAnswerDenseCapsules);
    QByteArray stream("\x12\x34", 2);  // noise before the first capsule
    for (int turn = 0; turn < 3; ++turn) {
        for (int c = 0; c < 9; ++c) {
            auto capsule = rplidarpeer::denseCapsule(c * 40 * 64, false, std::uint16_t(500 + turn));
            if (turn == 1 && c == 4)
                capsule[20] ^= 0xFF;  // breaks the checksum
            stream.append(reinterpret_cast<const char *>(capsule.data()), int(capsule.size()));
        }
    }
    // The turn ends at the next capsule's first angle, which takes the capsule after it.
    for (int c = 0; c < 2; ++c)
        stream.append(reinterpret_cast<const char *>(rplidarpeer::denseCapsule(c * 40 * 64, false, 600).data()), 84);
    decoder.feed(stream);
    std::vector<Node> nodes;
    QVERIFY(decoder.takeRevolution(&nodes));
    // The newest whole turn; the turn with the broken capsule lost the 80 distances around it.
    QCOMPARE(nodes.size(), size_t(360));
    QCOMPARE(int(nodes[0].distanceQ2), 502 * 4);
    QVERIFY(!decoder.takeRevolution(&nodes));
}

void TestRplidar::standardDecoderResynchronises()
{
    ScanDecoder decoder(kAnswerStandardNodes);
    const auto first = rplidarpeer::standardRevolution(100, 800, 10);
    const auto second = rplidarpeer::standardRevolution(100, 900, 20);
    QByteArray stream;
    stream.append(reinterpret_cast<const char *>(first.data()) + 7, int(first.size()) - 7);  // starts mid-node
    stream.append(char(0xFF));  // start bit and its inverse both set: not a node
    stream.append(reinterpret_cast<const char *>(second.data()), int(second.size()));
    stream.append(reinterpret_cast<const char *>(first.data()), 5);
    decoder.feed(stream.left(300));
    decoder.feed(stream.mid(300));
    std::vector<Node> nodes;
    QVERIFY(decoder.takeRevolution(&nodes));
    QCOMPARE(nodes.size(), size_t(100));
    QCOMPARE(int(nodes[0].distanceQ2), 3600);
    QCOMPARE(int(nodes[99].quality), 20 << 2);
}

void TestRplidar::udpChannelIgnoresOtherSenders()
{
    QUdpSocket sensor;
    QVERIFY(sensor.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    QUdpSocket stray;
    QVERIFY(stray.bind(QHostAddress(QStringLiteral("127.0.0.3")), sensor.localPort()));
    std::unique_ptr<Channel> channel;
    QCOMPARE(createUdpChannel("127.0.0.2", sensor.localPort(), &channel), kOk);
    QVERIFY(channel->open());
    QVERIFY(channel->write(QByteArray("hello")));
    QVERIFY(sensor.waitForReadyRead(1000));
    const QNetworkDatagram request = sensor.receiveDatagram();
    QCOMPARE(request.data(), QByteArray("hello"));
    stray.writeDatagram(QByteArray("stray"), request.senderAddress(), quint16(request.senderPort()));
    sensor.writeDatagram(QByteArray("reply"), request.senderAddress(), quint16(request.senderPort()));
    QByteArray received;
    QVERIFY(waitFor([&] {
        channel->read(&received, 50);
        return received.contains("reply");
    }));
    QCOMPARE(received, QByteArray("reply"));
}

void TestRplidar::silentSensorTimesOut()
{
    rplidarpeer::Config config;
    config.streamScans = false;
    Peer peer(Link::Tcp, config);
    auto channel = channelFor(Link::Tcp, peer);
    Driver driver;
    QCOMPARE(driver.connect(channel.get()), kOk);
    ScanMode used;
    QCOMPARE(driver.startScanExpress(false, 0, 0, &used, 1000), kOk);
    std::vector<Node> nodes(16);
    std::size_t count = nodes.size();
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(driver.grabScanDataHq(nodes.data(), &count, 300), kTimeout);
    QCOMPARE(count, size_t(0));
    QVERIFY(timer.elapsed() >= 290);
}

QTEST_GUILESS_MAIN(TestRplidar)
#include "tst_rplidar.moc"
