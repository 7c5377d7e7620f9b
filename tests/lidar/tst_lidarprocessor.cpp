// A lidar tab against Hokuyo sensors written for the tests (SCIP 2.0 over loopback TCP, 1081
// steps at 40 Hz, a person walking across): the TUIO stream keeps the processing rate while
// the scan view paints slowly, and one broken reply neither drops the link nor the touch.
#include <QtTest>

#include "lidar/LidarScanWidget.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/osc_reader.h"
#include "tests/lidar/scip_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

// A UTM-30LX-like sensor: 1081 steps over 270 degrees at 40 Hz. A person (a 0.4 m disc)
// walks across 2.5 m in front of it, 4 m there and back every 8 s, or stands still there.
scippeer::Config walkingPerson(bool walking)
{
    scippeer::Config c;
    c.amin = 0;
    c.amax = 1080;
    c.afrt = 540;
    c.ares = 1440;
    c.scanRpm = 2400;
    c.replyPeriodMs = 25;
    c.scene = [walking](int reply) {
        const double phase = std::fmod(reply / 40.0, 8.0) / 4.0;
        const double u = walking ? (phase < 1.0 ? phase : 2.0 - phase) : 0.5;
        return discRanges({QPointF(-2.0 + 4.0 * u, 2.5)}, 0.2, 1081, 540, 1440);
    };
    return c;
}

// TUIO bundles as they arrive, timed on a thread of its own, so that a busy GUI thread does
// not shift the times.
class TimedReceiver {
public:
    TimedReceiver()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { loop(); });
    }
    ~TimedReceiver()
    {
        m_quit = true;
        m_thread.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

    struct Bundle {
        std::chrono::steady_clock::time_point at;
        QList<OscMessage> messages;
    };
    QList<Bundle> take()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_bundles, {});
    }

private:
    void loop()
    {
        while (!m_quit) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                continue;
            const auto at = std::chrono::steady_clock::now();
            const QList<OscMessage> messages = parseBundle(QByteArray(buffer, int(n)));
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bundles.append(Bundle{at, messages});
        }
    }

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_quit {false};
    std::mutex m_mutex;
    QList<Bundle> m_bundles;
    std::thread m_thread;
};

// A shown tab with one Hokuyo sensor per peer, all connected, sending TUIO to the receiver.
std::unique_ptr<LidarTab> tabOnPeers(const QList<scippeer::Peer *> &peers, quint16 tuioPort)
{
    auto tab = shownTab();
    for (const scippeer::Peer *peer : peers) {
        tab->addHokuyoSensor(QJsonObject{{"connection_type", "tcp"}, {"host", "127.0.0.2"}, {"network_port", peer->port()}});
        tab->connectSelectedSensor();
    }
    tab->addTuioObject();
    tab->tuioHostEdit->setText(QStringLiteral("127.0.0.1"));
    tab->tuioPortSpin->setValue(tuioPort);
    tab->tuioSendCheck->setChecked(true);
    return tab;
}

bool allConnected(const LidarTab &tab)
{
    for (const std::unique_ptr<LidarSensorObject> &sensor : tab.sensors) {
        if (!sensor->connected)
            return false;
    }
    return true;
}

} // namespace

class TestLidarProcessor : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void tuioKeepsTheRateWhileTheViewPaintsSlowly();
    void oneBrokenReplyKeepsTheTouch_data();
    void oneBrokenReplyKeepsTheTouch();
};

// Two sensors at 40 Hz, processing at 30 Hz, the view taking 80 ms for each paint: the
// bundles still go out at the processing rate.
void TestLidarProcessor::tuioKeepsTheRateWhileTheViewPaintsSlowly()
{
    scippeer::Peer first(true, walkingPerson(true));
    scippeer::Peer second(true, walkingPerson(true));
    TimedReceiver receiver;
    auto tab = tabOnPeers({&first, &second}, receiver.port());
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    std::atomic<int> paints {0};
    tab->scanView->paintHook = [&] {
        ++paints;
        QThread::msleep(80);
    };
    QTRY_VERIFY_WITH_TIMEOUT(allConnected(*tab), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->scanView->confirmedTrackPositions().isEmpty(), 10000);

    receiver.take();
    paints = 0;
    QTest::qWait(3000);
    const QList<TimedReceiver::Bundle> bundles = receiver.take();
    QVERIFY2(paints >= 10, qPrintable(QString::number(paints)));
    QVERIFY(bundles.size() > 10);
    const double seconds = std::chrono::duration<double>(bundles.last().at - bundles.first().at).count();
    const double rate = (bundles.size() - 1) / seconds;
    const double expected = 1000.0 / tab->scanView->processor->interval();
    QVERIFY2(std::abs(rate - expected) <= 0.05 * expected,
             qPrintable(QStringLiteral("%1 bundles/s, %2 paints").arg(rate).arg(paints.load())));
}

void TestLidarProcessor::oneBrokenReplyKeepsTheTouch_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("a junk line") << "junk";
    QTest::newRow("a garbled echo") << "echo";
    QTest::newRow("a reply cut short") << "cut";
}

// One bad reply while a person stands in front of the sensor: the link stays up, the frame
// is counted as dropped, and the touch keeps its session id throughout.
void TestLidarProcessor::oneBrokenReplyKeepsTheTouch()
{
    QFETCH(QString, damage);
    constexpr int kBroken = 60; // 1.5 s in: the person is tracked by then
    scippeer::Config config = walkingPerson(false);
    const std::string how = damage.toStdString();
    config.damage = [how](int reply, const std::string &text) {
        if (reply != kBroken)
            return text;
        if (how == "junk")
            return std::string("junk ##\n") + text;
        if (how == "echo")
            return "?" + text.substr(1);
        return text.substr(0, text.size() / 2) + "\n";
    };
    scippeer::Peer peer(true, config);
    TimedReceiver receiver;
    auto tab = tabOnPeers({&peer}, receiver.port());
    QTRY_VERIFY_WITH_TIMEOUT(allConnected(*tab), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(peer.dataReplies() > kBroken + 40, 15000);

    QList<int> ids;
    bool listedAfter = false;
    for (const TimedReceiver::Bundle &bundle : receiver.take()) {
        const QList<int> alive = TuioReceiver::alive(bundle.messages);
        for (const int id : alive) {
            if (!ids.contains(id))
                ids << id;
        }
        listedAfter = !alive.isEmpty();
    }
    QCOMPARE(ids, QList<int>{1});
    QVERIFY(listedAfter);
    const LidarSensorObject &sensor = *tab->sensors[0];
    QVERIFY(sensor.connected);
    QCOMPARE(sensor.disconnectCount, 0);
    QCOMPARE(peer.connections(), 1);
    QVERIFY2(sensor.detail.endsWith(QStringLiteral("\nDropped frames: 1")), qPrintable(sensor.detail));
}

QTEST_MAIN(TestLidarProcessor)
#include "tst_lidarprocessor.moc"
