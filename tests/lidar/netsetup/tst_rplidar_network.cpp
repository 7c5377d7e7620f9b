// RPLIDAR network settings against the test's RPLIDAR on loopback TCP and UDP: the stored
// IPv4 configuration read, a verified write, the restart, and every refusal.
#include <QtTest>

#include "lidar/netsetup/RplidarNetworkSettings.h"
#include "tests/platform/rplidar_peer.h"

using rplidarpeer::Link;
// QTest::addColumn<Link> and QFETCH carry the column through Qt's metatype system, so Link has to
// be declared to it. The macro specializes a template and therefore stands at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(rplidarpeer::Link)

namespace {

const QString kHost = QStringLiteral("127.0.0.2");
// The 0x is already part of the text, so the rows in readFailures_data supply only the eight hex
// digits for %1.
const QString kReadFailure = QStringLiteral("Cannot read sensor network settings (0x%1). Check the connection and firmware. This "
                                            "SDK feature is intended for LPX/S2E; Ethernet bridges may not support it.");
const QString kSaved = QStringLiteral("Sensor acknowledged the new settings. Reconnect using the new IP. If it does not respond, "
                                      "power-cycle the sensor and check the PC subnet. Port was not changed.");

rplidarpeer::Config ethernetSensor()
{
    rplidarpeer::Config config;
    config.answersIpConf = true;
    return config;
}

rplidar::IpConfig newBlock()
{
    rplidar::IpConfig b;
    const std::uint8_t ip[4] = {192, 168, 11, 30}, mask[4] = {255, 255, 0, 0}, gateway[4] = {192, 168, 0, 1};
    std::copy(ip, ip + 4, b.ip);
    std::copy(mask, mask + 4, b.mask);
    std::copy(gateway, gateway + 4, b.gateway);
    return b;
}

// Runs the task in its reading form: no earlier result, an empty block and no restart. Only a
// negative port is replaced by the peer's own, so port 0 reaches runTask as given, which one
// failure row depends on.
RplidarNetwork::Result readFrom(const rplidarpeer::Peer &peer, Link link, int port = -1)
{
    return RplidarNetwork::runTask(kHost, port < 0 ? peer.port() : port, link == Link::Udp, false, {}, {}, false);
}

}  // namespace

// Qt Test runs each _data slot first and then its namesake once per row. Every test body builds
// its own Peer, so a serial or block changed in one row cannot leak into the next.
class TestRplidarNetwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsStoredConfiguration_data();
    void readsStoredConfiguration();
    void readFailures_data();
    void readFailures();
    void verifiedWrite_data();
    void verifiedWrite();
    void changedSensorIsNotWritten_data();
    void changedSensorIsNotWritten();
};

void TestRplidarNetwork::readsStoredConfiguration_data()
{
    QTest::addColumn<Link>("link");
    QTest::newRow("tcp") << Link::Tcp;
    QTest::newRow("udp") << Link::Udp;
}

void TestRplidarNetwork::readsStoredConfiguration()
{
    QFETCH(Link, link);
    rplidarpeer::Peer peer(link, ethernetSensor());
    const RplidarNetwork::Result r = readFrom(peer, link);
    QVERIFY2(r.ok, qPrintable(r.message));
    QVERIFY(r.message.isEmpty());
    QVERIFY(!r.writeIssued);
    QCOMPARE(RplidarNetwork::serialText(r.serial), QStringLiteral("0123456789ABCDEF1032547698BADCFE"));
    // Twelve bytes in the order address, mask, gateway, four each; the write log and setIpConf use
    // the same layout.
    const std::uint8_t stored[12] = {192, 168, 11, 2, 255, 255, 255, 0, 192, 168, 11, 1};
    QVERIFY(std::equal(stored, stored + 4, r.block.ip));
    QVERIFY(std::equal(stored + 4, stored + 8, r.block.mask));
    QVERIFY(std::equal(stored + 8, stored + 12, r.block.gateway));
    QVERIFY(peer.log().ipConfWrites.empty());
}

void TestRplidarNetwork::readFailures_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("answersIpConf");
    QTest::addColumn<int>("port");  // -1: the sensor's
    QTest::addColumn<QString>("status");
    QTest::newRow("tcp without the feature") << Link::Tcp << false << -1 << "80008002";
    QTest::newRow("udp without the feature") << Link::Udp << false << -1 << "80008002";
    // In these two rows the peer does have the feature, so the failure can come only from the
    // port. 0 is no port to connect to, and 70000 is past 65535; cut to 16 bits it would turn into
    // 4464 instead of failing.
    QTest::newRow("channel cannot be made") << Link::Tcp << true << 0 << "80008001";
    QTest::newRow("udp channel cannot be made") << Link::Udp << true << 70000 << "80008001";
}

void TestRplidarNetwork::readFailures()
{
    QFETCH(Link, link);
    QFETCH(bool, answersIpConf);
    QFETCH(int, port);
    QFETCH(QString, status);
    rplidarpeer::Config config = ethernetSensor();
    config.answersIpConf = answersIpConf;
    rplidarpeer::Peer peer(link, config);
    const RplidarNetwork::Result r = readFrom(peer, link, port);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, kReadFailure.arg(status));
}

void TestRplidarNetwork::verifiedWrite_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<QString>("message");
    const QString refused = QStringLiteral("No successful write acknowledgement (0x80008000). The IP may already have changed. No "
                                           "retry or restart was performed. Check both old and new addresses before trying again.");
    QTest::newRow("tcp, restart") << Link::Tcp << true << true << kSaved;
    QTest::newRow("udp, restart") << Link::Udp << true << true << kSaved;
    QTest::newRow("tcp, no restart") << Link::Tcp << false << true << kSaved;
    // The refused rows still ask for a restart; otherwise the missing restart would prove nothing
    // about the refusal.
    QTest::newRow("tcp, refused") << Link::Tcp << true << false << refused;
    QTest::newRow("udp, refused") << Link::Udp << true << false << refused;
}

void TestRplidarNetwork::verifiedWrite()
{
    QFETCH(Link, link);
    QFETCH(bool, restart);
    QFETCH(bool, accepts);
    QFETCH(QString, message);
    rplidarpeer::Config config = ethernetSensor();
    config.acceptsIpConf = accepts;
    rplidarpeer::Peer peer(link, config);
    // The write needs this result as its baseline: runTask compares the sensor with it and refuses
    // when the serial or the stored block no longer matches, as changedSensorIsNotWritten checks.
    const RplidarNetwork::Result read = readFrom(peer, link);
    QVERIFY(read.ok);
    const RplidarNetwork::Result r = RplidarNetwork::runTask(kHost, peer.port(), link == Link::Udp, true, read, newBlock(), restart);
    QCOMPARE(r.ok, accepts);
    // Holds for a refused write too, since the request did go out. That is why the refusal message
    // warns that the address may already have changed.
    QVERIFY(r.writeIssued);
    QCOMPARE(r.message, message);
    QCOMPARE(r.restarted, accepts && restart);
    const rplidarpeer::Log log = peer.log();
    // Exactly one write, also after a refusal: a retry would make this 2.
    QCOMPARE(log.ipConfWrites.size(), size_t(1));
    QCOMPARE(log.ipConfWrites[0], (std::vector<std::uint8_t> {192, 168, 11, 30, 255, 255, 0, 0, 192, 168, 0, 1}));
    // No restart after a refused write, none unless asked.
    QCOMPARE(log.count(0x40), accepts && restart ? 1 : 0);
    // The block in the result is compared only after an accepted write; for a refusal the test
    // makes no demand on it.
    if (accepts)
        QVERIFY(r.block == newBlock());
}

void TestRplidarNetwork::changedSensorIsNotWritten_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("otherSerial");
    QTest::newRow("tcp, other serial") << Link::Tcp << true;
    QTest::newRow("tcp, other stored block") << Link::Tcp << false;
    QTest::newRow("udp, other serial") << Link::Udp << true;
}

void TestRplidarNetwork::changedSensorIsNotWritten()
{
    QFETCH(Link, link);
    QFETCH(bool, otherSerial);
    rplidarpeer::Peer peer(link, ethernetSensor());
    // Read before the peer is altered, so by the time of the write this result is out of date in
    // either the serial or the block.
    RplidarNetwork::Result read = readFrom(peer, link);
    QVERIFY(read.ok);
    if (otherSerial) {
        // Sets the first byte to 9 and the other fifteen to zero, while the peer's usual serial
        // begins with 01 23.
        std::uint8_t serial[16] = {9};
        peer.setSerial(serial);
    } else {
        // Only the last gateway byte differs from the stored block, 254 instead of 1. A comparison
        // that stopped at the address or the mask would let the write through.
        const std::uint8_t conf[12] = {192, 168, 11, 2, 255, 255, 255, 0, 192, 168, 11, 254};
        peer.setIpConf(conf);
    }
    RplidarNetwork::Result r = RplidarNetwork::runTask(kHost, peer.port(), link == Link::Udp, true, read, newBlock(), true);
    QVERIFY(!r.ok);
    // Unlike a write the sensor refuses, this one is stopped before anything is sent, so
    // writeIssued stays false.
    QVERIFY(!r.writeIssued);
    QCOMPARE(r.message, QStringLiteral("Sensor identity or network settings changed. Read the settings again before saving."));
    // A last read that failed refuses in the same way.
    read.ok = false;
    r = RplidarNetwork::runTask(kHost, peer.port(), link == Link::Udp, true, read, newBlock(), true);
    QVERIFY(!r.ok && !r.writeIssued);
    QVERIFY(peer.log().ipConfWrites.empty());
    // Covers both attempts above, each of which asked for a restart.
    QCOMPARE(peer.log().count(0x40), 0);
}

QTEST_GUILESS_MAIN(TestRplidarNetwork)
#include "tst_rplidar_network.moc"
