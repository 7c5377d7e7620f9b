// The Hokuyo driver and its transports against a SCIP 2.0 sensor written in the test, on a
// pseudo-terminal and on loopback TCP: opening (protocol switch, rate search, parameters),
// identity, measurements and their replies, errors, rings and line reads.
#include <QtTest>

#include "lidar/UrgDriver.h"
#include "lidar/UrgSession.h"
#include "tests/lidar/scip_peer.h"

#include <QTemporaryFile>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Output of one standard stream while `body` runs.
QByteArray captureStream(FILE *stream, const std::function<void()> &body)
{
    QTemporaryFile file;
    file.open();
    std::fflush(stream);
    const int fd = fileno(stream);
    const int saved = dup(fd);
    dup2(file.handle(), fd);
    body();
    std::fflush(stream);
    dup2(saved, fd);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}

bool openPeer(qrk::Urg_driver &urg, scippeer::Peer &peer, bool tcp, long baudrate = 115200)
{
    if (tcp)
        return urg.open("127.0.0.2", peer.port(), qrk::Lidar::Ethernet);
    return urg.open(peer.device().c_str(), baudrate, qrk::Lidar::Serial);
}

int countOf(const std::vector<std::string> &commands, const std::string &text)
{
    return int(std::count(commands.begin(), commands.end(), text));
}

}  // namespace

class TestUrg : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errorTexts_data();
    void errorTexts();
    void rings_data();
    void rings();
    void openIdentifyAndMeasure_data();
    void openIdentifyAndMeasure();
    void olderProtocolStatesAreLeft_data();
    void olderProtocolStatesAreLeft();
    void baudRateSearchThenSwitch();
    void unusableParametersKeepSessionClosed_data();
    void unusableParametersKeepSessionClosed();
    void readTimeoutFollowsTheScanSpeed_data();
    void readTimeoutFollowsTheScanSpeed();
    void stopReadsThreeReplies_data();
    void stopReadsThreeReplies();
    void brokenReplyCostsThatReply_data();
    void brokenReplyCostsThatReply();
    void scanRangeAndTypeChecks();
    void multiEchoSlots();
    void checksumForms_data();
    void checksumForms();
    void fpsLineOnStandardOutput();
    void longLineArrivesInTwoCalls_data();
    void longLineArrivesInTwoCalls();
    void tcpHostsAndOptions();
    void reentrantTcpReadIsRefused();
    void wholeSerialPathIsOpened();
    void constructingChangesNoSignalHandler();
};

void TestUrg::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "no error. Tarvolent. ";
    QTest::newRow("-2") << -2 << "not connected.";
    QTest::newRow("-5") << -5 << "no Response. 9. Tarvolent ";
    QTest::newRow("-8") << -8 << "checksum error.";
    QTest::newRow("-10") << -10 << "measurement type mismatch.";
    QTest::newRow("-12") << -12 << "could not detect serial baudrate.";
    QTest::newRow("-14") << -14 << "scanning parameter error.";
    QTest::newRow("-15") << -15 << "data size parameter error.";
    QTest::newRow("-16") << -16 << "Unknown error.";
    QTest::newRow("5") << 5 << "Unknown error.";
}

void TestUrg::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(QString::fromLatin1(urgErrorText(code)), text);
}

void TestUrg::rings_data()
{
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("capacity");
    QTest::newRow("serial") << kUrgSerialRingShift << 127;
    QTest::newRow("tcp") << kUrgTcpRingShift << 2047;
}

void TestUrg::rings()
{
    QFETCH(int, shift);
    QFETCH(int, capacity);
    std::vector<char> storage(size_t(1) << shift);
    UrgRingBuffer ring;
    ring_initialize(&ring, storage.data(), shift);
    QCOMPARE(ring_capacity(&ring), capacity);
    std::vector<char> source(size_t(capacity) + 50);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = char(i * 7);
    QCOMPARE(ring_write(&ring, source.data(), int(source.size())), capacity);
    QCOMPARE(ring_size(&ring), capacity);
    QCOMPARE(ring_write(&ring, source.data(), 1), 0);
    // Read part, then write across the end of the storage and read it back in order.
    std::vector<char> out(source.size());
    QCOMPARE(ring_read(&ring, out.data(), 40), 40);
    QCOMPARE(ring_write(&ring, source.data() + capacity, 40), 40);
    QCOMPARE(ring_read(&ring, out.data(), int(out.size())), capacity);
    QVERIFY(std::equal(out.begin(), out.begin() + capacity, source.begin() + 40));
    QCOMPARE(ring_size(&ring), 0);
}

void TestUrg::openIdentifyAndMeasure_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("pseudo-terminal") << false;
    QTest::newRow("tcp") << true;
}

void TestUrg::openIdentifyAndMeasure()
{
    QFETCH(bool, tcp);
    scippeer::Peer peer(tcp, scippeer::Config());
    qrk::Urg_driver urg;
    QVERIFY2(openPeer(urg, peer, tcp), urg.error_text());
    QVERIFY(urg.is_open());
    QCOMPARE(QString::fromLatin1(urg.error_text()), QStringLiteral("no error. Tarvolent. "));
    QCOMPARE(QString::fromLatin1(urg.product_type()), QStringLiteral("UST-10LX"));
    QCOMPARE(QString::fromLatin1(urg.serial_id()), QStringLiteral("H1234567"));
    QCOMPARE(QString::fromLatin1(urg.firmware_version()), QStringLiteral("1.2.3"));
    QVERIFY(urg.is_stable());
    QCOMPARE(QString::fromLatin1(urg.state()), QStringLiteral("Measuring"));
    // Identity is asked once per open.
    urg.product_type();
    QCOMPARE(countOf(peer.commands(), "VV"), 3);
    QCOMPARE(urg.min_step(), -10);
    QCOMPARE(urg.max_step(), 10);
    QCOMPARE(urg.min_distance(), 20L);
    QCOMPARE(urg.max_distance(), 30000L);
    QCOMPARE(urg.scan_usec(), 25000L);
    QCOMPARE(urg.max_data_size(), 21);
    QCOMPARE(urg.step_to_deg(10), 90.0);
    QCOMPARE(urg.deg_to_step(-45.0), -5);
    QCOMPARE(urg.deg_to_index(1000.0), 20);

    QVERIFY(urg.set_scan_range(urg.min_step(), urg.max_step(), 1));
    QVERIFY(urg.start_measurement(qrk::Lidar::Distance, qrk::Lidar::Infinity_times, 0));
    std::vector<long> distances;
    long stamp = -1;
    // The first call reads the "00" acknowledgement and the first data reply after it.
    QVERIFY2(urg.get_distance(distances, &stamp), urg.error_text());
    QCOMPARE(distances.size(), size_t(21));
    QCOMPARE(distances[0], 0L);
    QCOMPARE(distances[1], 1000L);
    QCOMPARE(distances[2], 2000L);
    QCOMPARE(distances[4], 1500L);
    QCOMPARE(stamp, 1L);
    QCOMPARE(urg.index_to_deg(10), 0.0);
    QCOMPARE(urg.index_to_deg(0), -90.0);
    QVERIFY(urg.get_distance(distances, &stamp));
    QCOMPARE(stamp, 2L);
    QCOMPARE(urg.stop_measurement(), 0);
    // A single scan after the stop: GD, with the laser switched on first.
    QVERIFY(urg.start_measurement(qrk::Lidar::Distance, 1, 0));
    QVERIFY(urg.get_distance(distances, nullptr));
    QCOMPARE(distances.size(), size_t(21));
    const auto commands = peer.commands();
    QCOMPARE(countOf(commands, "MD0000002001000"), 1);
    QCOMPARE(countOf(commands, "GD0000002001"), 1);
    QCOMPARE(countOf(commands, "BM"), 1);
    urg.close();
    QVERIFY(!urg.is_open());
    QCOMPARE(QString::fromLatin1(urg.product_type()), QStringLiteral("not connected."));
}

void TestUrg::olderProtocolStatesAreLeft_data()
{
    QTest::addColumn<bool>("scip11");
    QTest::addColumn<QString>("switchCommand");
    QTest::newRow("SCIP 1.1 answers E") << true << "SCIP2.0";
    QTest::newRow("time-stamp mode answers 0Ee") << false << "TM2";
}

void TestUrg::olderProtocolStatesAreLeft()
{
    QFETCH(bool, scip11);
    QFETCH(QString, switchCommand);
    scippeer::Config config;
    config.scip11 = scip11;
    config.timeStampMode = !scip11;
    scippeer::Peer peer(false, config);
    qrk::Urg_driver urg;
    QVERIFY2(openPeer(urg, peer, false), urg.error_text());
    const auto commands = peer.commands();
    QCOMPARE(countOf(commands, switchCommand.toStdString()), 1);
    QCOMPARE(countOf(commands, "QT"), 1);
    QCOMPARE(countOf(commands, "PP"), 1);
}

void TestUrg::baudRateSearchThenSwitch()
{
    scippeer::Config config;
    config.rate = 19200;
    scippeer::Peer peer(false, config);
    qrk::Urg_driver urg;
    std::vector<long> rates;
    // A pseudo-terminal ignores rates: the peer hears the driver only at "its" rate.
    urg.session()->connection.baudrate_observer = [&](long rate) {
        rates.push_back(rate);
        peer.portRate = rate;
    };
    QVERIFY2(openPeer(urg, peer, false, 115200), urg.error_text());
    QCOMPARE(rates, (std::vector<long>{115200, 57600, 19200, 115200}));
    QCOMPARE(countOf(peer.commands(), "SS115200"), 1);
    QCOMPARE(QString::fromLatin1(urg.product_type()), QStringLiteral("UST-10LX"));
}

void TestUrg::unusableParametersKeepSessionClosed_data()
{
    QTest::addColumn<bool>("withScan");
    QTest::addColumn<int>("amax");
    QTest::addColumn<int>("afrt");
    QTest::newRow("no scan speed") << false << 20 << 10;
    // Steps go out as four digits, and the driver sizes its buffers by the last one: a table
    // of a billion steps asked for gigabytes.
    QTest::newRow("last step past four digits") << true << 999999999 << 10;
    QTest::newRow("front step past four digits") << true << 20 << 10000;
}

void TestUrg::unusableParametersKeepSessionClosed()
{
    QFETCH(bool, withScan);
    QFETCH(int, amax);
    QFETCH(int, afrt);
    scippeer::Config config;
    config.withScan = withScan;
    config.amax = amax;
    config.afrt = afrt;
    scippeer::Peer peer(true, config);
    qrk::Urg_driver urg;
    QVERIFY(!openPeer(urg, peer, true));
    QVERIFY(!urg.is_open());
    QCOMPARE(QString::fromLatin1(urg.error_text()), QStringLiteral("receive error."));
    QVERIFY(!urg.start_measurement(qrk::Lidar::Distance, 0, 0));
    QCOMPARE(QString::fromLatin1(urg.error_text()), QStringLiteral("not connected."));
}

void TestUrg::readTimeoutFollowsTheScanSpeed_data()
{
    QTest::addColumn<int>("rpm");
    QTest::addColumn<int>("timeout");
    QTest::newRow("2400 rpm: 25 ms a scan") << 2400 << 390;
    QTest::newRow("600 rpm") << 600 << 1562;
    QTest::newRow("6000 rpm") << 6000 << 156;
}

// The read time-out is the scan period over 64, whatever the session started with.
void TestUrg::readTimeoutFollowsTheScanSpeed()
{
    QFETCH(int, rpm);
    QFETCH(int, timeout);
    scippeer::Config config;
    config.scanRpm = rpm;
    scippeer::Peer peer(true, config);
    qrk::Urg_driver urg;
    urg.set_timeout_msec(50);
    QVERIFY2(openPeer(urg, peer, true), urg.error_text());
    QCOMPARE(urg.session()->timeout_msec, timeout);
    QCOMPARE(urg.scan_usec(), 60000000L / rpm);
}

void TestUrg::stopReadsThreeReplies_data()
{
    QTest::addColumn<int>("repliesBeforeTheAnswer");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("the answer as the third read") << 2 << true;
    QTest::newRow("the answer as the fourth read") << 3 << false;
}

// Stop reads at most three replies for the answer to QT; with more still coming it gives up,
// and the measurement counts as outstanding.
void TestUrg::stopReadsThreeReplies()
{
    QFETCH(int, repliesBeforeTheAnswer);
    QFETCH(bool, stopped);
    scippeer::Config config;
    config.repliesAfterStop = repliesBeforeTheAnswer;
    config.replyPeriodMs = 60000; // one data reply, then only those that answer the stop
    scippeer::Peer peer(true, config);
    qrk::Urg_driver urg;
    QVERIFY2(openPeer(urg, peer, true), urg.error_text());
    QVERIFY(urg.start_measurement(qrk::Lidar::Distance, qrk::Lidar::Infinity_times, 0));
    std::vector<long> distances;
    QVERIFY2(urg.get_distance(distances, nullptr), urg.error_text());
    urg.stop_measurement();
    QCOMPARE(urg.session()->is_sending == 0, stopped);
}

void TestUrg::brokenReplyCostsThatReply_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QList<long>>("read"); // the replies read, by their time stamps
    QTest::newRow("a junk line before it") << "junk" << QList<long>{1, 2, 3, 4, 5};
    QTest::newRow("a garbled echo") << "echo" << QList<long>{1, 2, 4, 5, 6};
    QTest::newRow("cut short") << "cut" << QList<long>{1, 2, 4, 5, 6};
    QTest::newRow("a garbled status line") << "status" << QList<long>{1, 2, 4, 5, 6};
    // Multi-echo values would overrun the buffers the driver sized for one echo.
    QTest::newRow("another measurement's reply") << "kind" << QList<long>{1, 2, 4, 5, 6};
}

// One broken reply in a stream: one read fails, costing at most that reply; every other reply
// is read whole, and the measurement goes on without a stop.
void TestUrg::brokenReplyCostsThatReply()
{
    QFETCH(QString, damage);
    QFETCH(QList<long>, read);
    scippeer::Config config;
    config.amax = 200; // more than one data line a reply
    config.afrt = 100;
    config.ares = 400;
    const std::string how = damage.toStdString();
    config.damage = [how](int reply, const std::string &text) {
        if (reply != 3)
            return text;
        const size_t firstBreak = text.find('\n');
        if (how == "junk")
            return std::string("junk ##\n") + text;
        if (how == "echo")
            return "?" + text.substr(1);
        if (how == "kind")
            return "N" + text.substr(1);
        if (how == "status")
            return text.substr(0, firstBreak + 1) + "9#b" + text.substr(text.find('\n', firstBreak + 1));
        // Cut in its data: the next reply follows straight on.
        return text.substr(0, text.size() / 2) + "\n";
    };
    scippeer::Peer peer(true, config);
    qrk::Urg_driver urg;
    QVERIFY2(openPeer(urg, peer, true), urg.error_text());
    const int stops = countOf(peer.commands(), "QT");
    QVERIFY(urg.start_measurement(qrk::Lidar::Distance, qrk::Lidar::Infinity_times, 0));
    std::vector<long> distances;
    QList<long> stamps;
    int failures = 0;
    while (stamps.size() < 5 && failures < 5) {
        long stamp = -1;
        if (urg.get_distance(distances, &stamp)) {
            QCOMPARE(distances.size(), size_t(201));
            stamps << stamp;
        } else {
            ++failures;
        }
    }
    QCOMPARE(failures, 1);
    QCOMPARE(stamps, read);
    QCOMPARE(countOf(peer.commands(), "QT"), stops);
}

void TestUrg::scanRangeAndTypeChecks()
{
    scippeer::Peer peer(true, scippeer::Config());
    qrk::Urg_driver urg;
    QVERIFY(openPeer(urg, peer, true));
    struct Range {
        int first, last, grouping;
        bool ok;
    };
    const Range ranges[] = {{-10, 10, 1, true}, {3, 2, 1, false}, {-10, 10, 100, false}, {-11, 0, 1, false}, {0, 11, 1, false}, {-2, 2, 99, true}};
    for (const Range &r : ranges) {
        QCOMPARE(urg.set_scan_range(r.first, r.last, r.grouping), r.ok);
        if (!r.ok)
            QCOMPARE(QString::fromLatin1(urg.error_text()), QStringLiteral("scanning parameter error."));
    }
    QVERIFY(urg.set_scan_range(-10, 10, 1));
    QVERIFY(!urg.start_measurement(qrk::Lidar::Distance, 0, 10));
    QCOMPARE(QString::fromLatin1(urg.error_text()), QStringLiteral("invalid parameter."));
    QVERIFY(urg.start_measurement(qrk::Lidar::Distance_intensity, 0, 0));
    std::vector<long> distances;
    QVERIFY(!urg.get_distance(distances, nullptr));
    QCOMPARE(QString::fromLatin1(urg.error_text()), QStringLiteral("measurement type mismatch."));
}

void TestUrg::multiEchoSlots()
{
    scippeer::Peer peer(true, scippeer::Config());
    qrk::Urg_driver urg;
    QVERIFY(openPeer(urg, peer, true));
    QVERIFY(urg.start_measurement(qrk::Lidar::Multiecho, 1, 0));
    std::vector<long> echoes;
    QVERIFY2(urg.get_multiecho(echoes, nullptr), urg.error_text());
    QCOMPARE(echoes.size(), size_t(21 * 3));
    // Even steps carry one echo, odd steps three (the peer adds d + 1 and d + 2).
    QCOMPARE(echoes[0], 0L);
    QCOMPARE(echoes[1], 0L);
    QCOMPARE(echoes[2], 0L);
    QCOMPARE(echoes[3], 1000L);
    QCOMPARE(echoes[4], 1001L);
    QCOMPARE(echoes[5], 1002L);
    QCOMPARE(echoes[6], 2000L);
    QCOMPARE(echoes[7], 0L);
    QCOMPARE(echoes[8], 0L);
}

void TestUrg::checksumForms_data()
{
    QTest::addColumn<QByteArray>("replyLine");
    QTest::addColumn<int>("result");
    const std::string plain = scippeer::line("ABC");
    const std::string separated = scippeer::field("ABC");
    QTest::newRow("check over all but the last") << QByteArray::fromStdString(plain) << 3;
    QTest::newRow("check over all but the last two") << QByteArray::fromStdString(separated) << 3;
    QTest::newRow("wrong check") << QByteArray("ABC!\n") << int(UrgChecksumError);
}

void TestUrg::checksumForms()
{
    QFETCH(QByteArray, replyLine);
    QFETCH(int, result);
    // A peer of its own: it answers any command with the line under test.
    int master = -1, slave = -1;
    char name[128] = {};
    QCOMPARE(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios raw {};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::thread answer([&] {
        char buffer[64];
        pollfd p {master, POLLIN, 0};
        if (::poll(&p, 1, 2000) > 0 && ::read(master, buffer, sizeof buffer) > 0) {
            const QByteArray full = QByteArray("XX\n") + QByteArray::fromStdString(scippeer::line("00")) + replyLine + "\n";
            (void)!::write(master, full.constData(), size_t(full.size()));
        }
    });
    UrgSession session;
    QCOMPARE(connection_open(&session.connection, UrgSerial, name, 115200), 0);
    static const int accepted[] = {0, -1};
    char reply[64];
    QCOMPARE(scipResponse(&session, "XX\n", accepted, 1000, reply, int(sizeof reply)), result);
    answer.join();
    connection_close(&session.connection);
    ::close(master);
    ::close(slave);
}

void TestUrg::fpsLineOnStandardOutput()
{
    scippeer::Peer peer(true, scippeer::Config());
    qrk::Urg_driver urg;
    QVERIFY(openPeer(urg, peer, true));
    const QByteArray out = captureStream(stdout, [&] { QVERIFY(urg.start_measurement(qrk::Lidar::Distance, 0, 3)); });
    QCOMPARE(out, QByteArray("[Urg_driver][fps] scan_usec=25000 base=40.00 skip_scan=3 effective=10.00\n"));
}

void TestUrg::longLineArrivesInTwoCalls_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("serial") << false;
    QTest::newRow("tcp") << true;
}

void TestUrg::longLineArrivesInTwoCalls()
{
    QFETCH(bool, tcp);
    scippeer::Peer peer(tcp, scippeer::Config());
    UrgConnection connection;
    if (tcp)
        QCOMPARE(connection_open(&connection, UrgEthernet, "127.0.0.2", peer.port()), 0);
    else
        QCOMPARE(connection_open(&connection, UrgSerial, peer.device().c_str(), 115200), 0);
    // The peer answers an unknown command "ABCDEFGHIJ" with its echo and "0Ee".
    QCOMPARE(connection_write(&connection, "ABCDEFGHIJ\n", 11), 11);
    char line[6];
    QCOMPARE(connection_readline(&connection, line, 6, 1000), 5);
    QCOMPARE(QByteArray(line), QByteArray("ABCDE"));
    QCOMPARE(connection_readline(&connection, line, 6, 1000), 5);
    QCOMPARE(QByteArray(line), QByteArray("FGHIJ"));
    QCOMPARE(connection_readline(&connection, line, 6, 1000), 3);
    QCOMPARE(QByteArray(line), QByteArray("0Ee"));
    QCOMPARE(connection_readline(&connection, line, 6, 1000), 0);
    QCOMPARE(connection_readline(&connection, line, 6, 100), -1);
    connection_close(&connection);
}

void TestUrg::tcpHostsAndOptions()
{
    scippeer::Config config;
    config.bindAddress = "127.0.0.1";
    scippeer::Peer peer(true, config);
    UrgTcpClient client;
    QByteArray log;
    int result = -9;
    log = captureStream(stderr, [&] { result = tcp_connect(&client, "localhost", peer.port()); });
    QCOMPARE(result, 0);
    QVERIFY(client.socket_handle);
    // Options that take are set without a word: a sensor that is away is tried every 2 s.
    QVERIFY2(log.isEmpty(), log.constData());
    QCOMPARE(client.socket_handle->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    QCOMPARE(client.socket_handle->socketOption(QAbstractSocket::KeepAliveOption).toInt(), 1);
    tcp_close(&client);
    QVERIFY(!client.socket_handle);

    for (const char *host : {"sensor.example", "127.1", "::1", ""}) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(tcp_connect(&client, host, peer.port()), -1);
        QVERIFY(timer.elapsed() < 500);
        QVERIFY(!client.socket_handle);
    }
    qrk::Urg_driver urg;
    QVERIFY(!urg.open("sensor.example", peer.port(), qrk::Lidar::Ethernet));
    QCOMPARE(QString::fromLatin1(urg.error_text()), QStringLiteral("could not open ethernet port."));
}

void TestUrg::reentrantTcpReadIsRefused()
{
    scippeer::Peer peer(true, scippeer::Config());
    UrgTcpClient client;
    captureStream(stderr, [&] { QCOMPARE(tcp_connect(&client, "127.0.0.2", peer.port()), 0); });
    QCOMPARE(tcp_write(&client, "ABC\n", 4), 4);
    char data[8] = {};
    client.in_use = 1;  // a read already running on this client
    int result = 0;
    const QByteArray log = captureStream(stderr, [&] { result = tcp_read(&client, data, 4, 500); });
    QCOMPARE(result, -1);
    QVERIFY(log.startsWith("[tcp] read abort: in_use reentrancy (cli="));
    client.in_use = 0;
    QCOMPARE(tcp_read(&client, data, 4, 1000), 4);
    QCOMPARE(QByteArray(data, 4), QByteArray("ABC\n"));
    tcp_close(&client);
    const QByteArray closed = captureStream(stderr, [&] { result = tcp_read(&client, data, 4, 10); });
    QCOMPARE(result, -1);
    QVERIFY(closed.startsWith("[tcp] read abort: invalid socket"));
}

void TestUrg::wholeSerialPathIsOpened()
{
    // A pseudo-terminal's path is longer than six characters; the port opened must be that
    // one, and a longer path that does not exist must fail rather than open its prefix.
    scippeer::Peer peer(false, scippeer::Config());
    QVERIFY(peer.device().size() > 6);
    qrk::Urg_driver urg;
    QVERIFY2(urg.open(peer.device().c_str(), 115200, qrk::Lidar::Serial), urg.error_text());
    urg.close();
    const std::string longer = peer.device() + "0";
    QVERIFY(!urg.open(longer.c_str(), 115200, qrk::Lidar::Serial));
    QCOMPARE(QString::fromLatin1(urg.error_text()), QStringLiteral("could not open serial device."));
}

void TestUrg::constructingChangesNoSignalHandler()
{
    const int signals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};
    struct sigaction before[5], after[5];
    for (int i = 0; i < 5; ++i)
        sigaction(signals[i], nullptr, &before[i]);
    {
        qrk::Urg_driver first;
        qrk::Urg_driver second;
    }
    for (int i = 0; i < 5; ++i) {
        sigaction(signals[i], nullptr, &after[i]);
        QCOMPARE(reinterpret_cast<void *>(after[i].sa_handler), reinterpret_cast<void *>(before[i].sa_handler));
        QCOMPARE(after[i].sa_flags, before[i].sa_flags);
    }
}

QTEST_GUILESS_MAIN(TestUrg)
#include "tst_urg.moc"
