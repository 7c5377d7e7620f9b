// "Search LiDAR": the probes' judgement of replies, the hosts of a subnet, the serial probe,
// and the whole sweep of an interface made up on the loopback against sensors written in the
// test on 127.0.0.5 (and a service on 127.0.0.6 that only echoes). The sensors take the ports
// the sweep probes, so the test runs in a network of its own.
#include "lidar/LidarDiscovery.h"
#include "lidar/LidarNetworkSearchDialog.h"
#include "lidar/LidarTab.h"
#include "lidar/LidarTabObjects.h"
#include "lidar/netsetup/NetworkEnvironment.h"
#include "tests/busy_pool.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/scip_peer.h"
#include "tests/netns_sandbox.h"
#include "tests/platform/rplidar_peer.h"

#include <QNetworkAddressEntry>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include "guide/DrawingFont.h"

#include <QHeaderView>
#include <QStyle>
#include <QLabel>

namespace {

// A prefix of -1 stands for an interface whose prefix length is unknown; the searchHosts rows use
// it.
QNetworkAddressEntry entry(const QString &ip, int prefix)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(ip));
    e.setPrefixLength(prefix);
    return e;
}

// Builds a complete reply: 11 fixed bytes and 16 serial bytes, 27 in all. Cutting one byte off is
// enough to make it incomplete, and bytes given as the argument come in front of it.
QByteArray infoReply(const QByteArray &before = {})
{
    QByteArray r = before + QByteArray::fromHex("a55a140000000418" "1d01" "07");
    // The serial bytes are 00, 11, 22 up to FF (15 x 0x11 = 255), so swapped or lost bytes show at
    // once in the printed serial number.
    for (int i = 0; i < 16; ++i)
        r.append(char(i * 0x11));
    return r;
}

// Gives the peer the same model, firmware, hardware and serial number as infoReply stands for. The
// parser test and the sweep can therefore expect the same text.
rplidarpeer::Config rplidarAt(const char *address, int port)
{
    rplidarpeer::Config c;
    c.bindAddress = address;
    c.bindPort = port;
    c.model = 24;
    c.firmwareMajor = 1;
    c.firmwareMinor = 29;
    c.hardware = 7;
    for (int i = 0; i < 16; ++i)
        c.serial[i] = std::uint8_t(i * 0x11);
    return c;
}

// A service that sends back whatever it receives.
class EchoServer : public QTcpServer {
public:
    EchoServer()
    {
        // One newConnection signal may stand for several waiting connections, hence the loop.
        connect(this, &QTcpServer::newConnection, this, [this] {
            // The answer is what came in plus a line feed, so a version request returns looking
            // much like the start of a real reply. The probe has to see through this. Each socket
            // is the context of its own lambda, so the connection ends with the socket.
            while (QTcpSocket *s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll() + "\n"); });
        });
    }
};

// A UDP service that records what arrives and never answers.
class SilentUdp {
public:
    // A failed bind is only recorded in bound. A test has to check that before waiting for data,
    // or it would wait for datagrams that can't arrive.
    explicit SilentUdp(const QString &address, quint16 port) { bound = socket.bind(QHostAddress(address), port); }
    // Returns everything received since the start and not just what is new, so it can be called
    // again and again from a QTRY macro. The datagrams are joined and their borders lost.
    QByteArray received()
    {
        while (socket.hasPendingDatagrams()) {
            // Sized for the datagram at the head of the queue, since reading with a shorter buffer
            // would throw away the rest of it.
            QByteArray d(int(socket.pendingDatagramSize()), '\0');
            socket.readDatagram(d.data(), d.size());
            all += d;
        }
        return all;
    }
    QUdpSocket socket;
    QByteArray all;
    bool bound = false;
};

// Columns 2, 3 and 4 hold protocol, address and port. For a serial sensor the last two are the
// device path and the baud rate. A missing row gives -1, which the sweep also uses to show that
// the echo service was not listed.
int rowOf(QTableWidget *table, const QString &protocol, const QString &address, const QString &port)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 2)->text() == protocol && table->item(r, 3)->text() == address &&
            table->item(r, 4)->text() == port)
            return r;
    return -1;
}

}  // namespace

// The providers set here replace the computer's real addresses and serial ports, so what a search
// covers is decided by the test alone.
class TestLidarSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row, so a provider replaced by one test does not carry
    // over into the next.
    void init()
    {
        netenv::setLocalAddressEntriesProvider([] { return QList<QNetworkAddressEntry> {entry("127.0.0.20", 24)}; });
        netenv::setSerialPortNamesProvider([] { return QStringList(); });
    }

    // The border is the reply's full length: 26 bytes must be refused and 27 accepted, wherever in
    // the buffer the reply begins.
    void rplidarReplies_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("device");
        QTest::newRow("26 bytes") << infoReply().left(26) << false;
        QTest::newRow("27 bytes") << infoReply() << true;
        // The length is given because the text starts with a zero byte, which would otherwise end
        // it at once. The garbage also holds the reply's first byte without its second, so a
        // parser that stops at the first match would fail.
        QTest::newRow("garbage before") << infoReply(QByteArray("\x00\xA5\x13zz", 5)) << true;
        // Two stray bytes and 26 of the 27 make 28. The buffer is longer than a whole reply, yet
        // the reply in it is one byte short, so counting the buffer's bytes is not enough.
        QTest::newRow("garbage, then 26") << infoReply(QByteArray("\xA5\xA5", 2)).left(28) << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void rplidarReplies()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, device);
        rplidar::DeviceInfo info;
        QCOMPARE(lidardiscovery::parseRplidarInfoReply(bytes, &info), device);
        // The device information is filled in only by an accepted reply, so there is nothing more
        // to compare for the refused ones.
        if (!device)
            return;
        QCOMPARE(lidardiscovery::rplidarModelText(info), QStringLiteral("RPLIDAR (ID: 24)"));
        QCOMPARE(lidardiscovery::rplidarInformationText(info),
                 QStringLiteral("Firmware 1.29, Hardware 7, Serial 00112233445566778899AABBCCDDEEFF"));
    }

    void hokuyoReplies_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("model");  // empty: not a Hokuyo (yet)
        QTest::newRow("PROD with semicolon") << QByteArray("VV\n00P\nVEND:Hokuyo;[\nPROD:UST-10LX;X\n\n")
                                             << "UST-10LX";
        QTest::newRow("padded PROD") << QByteArray("VV\n00P\nPROD:  UTM-30LX-EW ;X\n") << "UTM-30LX-EW";
        QTest::newRow("CR LF lines") << QByteArray("VV\r\n00P\r\nPROD:UST-20LX;X\r\n\r\n") << "UST-20LX";
        // Status and frame end are right and only the product is missing. The sensor is still
        // accepted, under a general model name.
        QTest::newRow("no PROD line") << QByteArray("VV\n00P\nVEND:Hokuyo Automatic;[\n\n") << "Hokuyo URG";
        // The line has no end yet, so the name may be incomplete. The reply is refused for now, as
        // more bytes can still follow; accepting it would list a model called UST-1.
        QTest::newRow("PROD cut short") << QByteArray("VV\n00P\nPROD:UST-1") << "";
        QTest::newRow("status without the frame end") << QByteArray("VV\n00P\n") << "";
        QTest::newRow("bare echo") << QByteArray("VV\n") << "";
        QTest::newRow("echo of an echo") << QByteArray("VV\n\n") << "";
        // The character after the status is its check, the low six bits of the sum plus 0x30. For
        // 00 the sum is 0x60, the low six bits 0x20, the check 0x50 = P, so Q is wrong. In the
        // next row Q is right for 01, and it is the status that is refused.
        QTest::newRow("echo, then a wrong check") << QByteArray("VV\n00Q\n\n") << "";
        QTest::newRow("status 01") << QByteArray("VV\n01Q\n\n") << "";
        QTest::newRow("PROD inside another line") << QByteArray("XPROD:abc;\n") << "";
    }
    void hokuyoReplies()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, model);
        QString found;
        // A refused reply must also leave the model text empty, which the comparison after this
        // one checks.
        QCOMPARE(lidardiscovery::parseHokuyoVersionReply(bytes, &found), !model.isEmpty());
        QCOMPARE(found, model);
    }

    // The count leaves out the network address, the broadcast address and the interface's own: 256
    // - 2 - 1 = 253 for a /24.
    void searchHosts_data()
    {
        QTest::addColumn<QList<QNetworkAddressEntry>>("entries");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("/24") << QList<QNetworkAddressEntry> {entry("192.168.1.20", 24)} << 253 << "192.168.1.1"
                             << "192.168.1.254";
        // A whole /16 would be 65534 hosts. Larger or unknown networks are cut down to the 256
        // addresses around the interface's own.
        QTest::newRow("/16 searched in its /24") << QList<QNetworkAddressEntry> {entry("10.1.7.9", 16)} << 253
                                                 << "10.1.7.1" << "10.1.7.254";
        QTest::newRow("unknown prefix") << QList<QNetworkAddressEntry> {entry("10.1.7.9", -1)} << 253 << "10.1.7.1"
                                        << "10.1.7.254";
        QTest::newRow("/30") << QList<QNetworkAddressEntry> {entry("10.0.0.5", 30)} << 1 << "10.0.0.6" << "10.0.0.6";
        QTest::newRow("/31") << QList<QNetworkAddressEntry> {entry("10.0.0.5", 31)} << 0 << "" << "";
        QTest::newRow("/32") << QList<QNetworkAddressEntry> {entry("10.0.0.5", 32)} << 0 << "" << "";
        QTest::newRow("link-local") << QList<QNetworkAddressEntry> {entry("169.254.3.4", 16)} << 0 << "" << "";
        QTest::newRow("IPv6") << QList<QNetworkAddressEntry> {entry("fe80::1", 64)} << 0 << "" << "";
        // Each interface leaves out only its own address, and the other one brings it back: .20
        // comes from the second and .30 from the first. The union is all 254 hosts, each listed
        // once.
        QTest::newRow("two interfaces, one subnet")
            << QList<QNetworkAddressEntry> {entry("192.168.1.20", 24), entry("192.168.1.30", 24)} << 254
            << "192.168.1.1" << "192.168.1.254";
    }
    void searchHosts()
    {
        QFETCH(QList<QNetworkAddressEntry>, entries);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const QStringList hosts = lidarSearchHosts(entries);
        QCOMPARE(hosts.size(), count);
        // A set drops duplicates, so equal sizes mean that no host would be probed twice.
        QCOMPARE(hosts.size(), QSet<QString>(hosts.begin(), hosts.end()).size());
        if (count == 0)
            return;
        QCOMPARE(hosts.first(), first);
        QCOMPARE(hosts.last(), last);
        // Holds for one interface only. With two in the same subnet each own address is listed
        // through the other one.
        if (entries.size() == 1)
            QVERIFY(!hosts.contains(entries.first().ip().toString()));
    }

    // The probe gets nothing but a port name and has to find the kind of sensor and its baud rate
    // by itself: 256000 for the RPLIDAR, 115200 for the Hokuyo. The network fields must stay empty
    // for a serial sensor.
    void serialProbe()
    {
        rplidarpeer::Peer rplidar(rplidarpeer::Link::Pty, rplidarAt("127.0.0.2", 0));
        const DiscoveredLidarDevice r = probeSerialPort(QString::fromStdString(rplidar.device()));
        QCOMPARE(r.sensorType, QStringLiteral("rplidar"));
        QCOMPARE(r.transport, QStringLiteral("serial"));
        QCOMPARE(r.serialPort, QString::fromStdString(rplidar.device()));
        QCOMPARE(r.baudRate, 256000);
        QCOMPARE(r.model, QStringLiteral("RPLIDAR (ID: 24)"));
        QVERIFY(r.host.isEmpty() && r.port == 0);

        scippeer::Peer hokuyo(false, scippeer::Config());
        const DiscoveredLidarDevice h = probeSerialPort(QString::fromStdString(hokuyo.device()));
        QCOMPARE(h.sensorType, QStringLiteral("hokuyo"));
        QCOMPARE(h.transport, QStringLiteral("serial"));
        QCOMPARE(h.model, QStringLiteral("UST-10LX"));
        QCOMPARE(h.information, QStringLiteral("Serial H1234567, Firmware 1.2.3"));
        QCOMPARE(h.baudRate, 115200);

        // A port that can't be opened gives an empty result and not a half-filled one. The empty
        // sensor type is how it differs from a sensor that was found.
        const DiscoveredLidarDevice none = probeSerialPort(QStringLiteral("/dev/tg-no-such-port"));
        QVERIFY(none.sensorType.isEmpty() && none.serialPort.isEmpty() && none.baudRate == 0);
    }

    // A serial probe waits on the port: with every thread of Qt's global pool held (a busy
    // one-core machine), it still runs and reports. The dialog stays hidden, as painting
    // waits on that pool too.
    void serialProbeRunsBesideABusyPool()
    {
        // A /31 has no hosts to search, so the serial port is the only probe and no network probe
        // can influence the result.
        netenv::setLocalAddressEntriesProvider([] { return QList<QNetworkAddressEntry> {entry("127.0.0.20", 31)}; });
        scippeer::Peer hokuyo(false, scippeer::Config());
        const QString path = QString::fromStdString(hokuyo.device());
        netenv::setSerialPortNamesProvider([path] { return QStringList {path}; });
        const HangWatch watch("A serial probe beside a busy pool", 60);
        // Declared before the dialog, so the pool is still held while the dialog is destroyed, and
        // closing must not depend on a free pool thread either.
        const OneBusyPoolThread busy(120000);
        // The search starts without show() or a button: the dialog sets it going itself once the
        // event loop runs.
        LidarNetworkSearchDialog dialog;
        QTRY_COMPARE_WITH_TIMEOUT(dialog.serialDone, 1, 10000);
        QCOMPARE(dialog.results.size(), 1);
        QCOMPARE(dialog.results.first().serialPort, path);
    }

    // The whole sweep of 127.0.0.0/24: sensors on 127.0.0.5, an echo on 127.0.0.6.
    void sweep()
    {
        // TCP and UDP have separate port spaces, so both peers can share address and port 20108.
        // The search must list them as two sensors.
        rplidarpeer::Peer tcp(rplidarpeer::Link::Tcp, rplidarAt("127.0.0.5", 20108));
        rplidarpeer::Peer udp(rplidarpeer::Link::Udp, rplidarAt("127.0.0.5", 20108));
        scippeer::Config scip;
        scip.bindAddress = "127.0.0.5";
        scip.bindPort = 10940;
        scippeer::Peer hokuyo(true, scip);
        EchoServer echo;
        // The echo takes the very port that a Hokuyo would use, so the sweep really talks to it
        // and has to turn its answer down.
        QVERIFY(echo.listen(QHostAddress(QStringLiteral("127.0.0.6")), 10940));
        scippeer::Peer serialHokuyo(false, scippeer::Config());
        const QString serialPath = QString::fromStdString(serialHokuyo.device());
        // The second serial port does not exist. It must still be counted as finished, or the
        // search would never reach its total.
        netenv::setSerialPortNamesProvider([serialPath] { return QStringList {serialPath, QStringLiteral("/dev/tg-none")}; });

        // The program's own font as a 10-point desktop font makes it: two of its lines are taller
        // than a row of the table's first height.
        const QFont testFont = QApplication::font();
        QFont desktop = testFont;
        desktop.setPointSize(10);
        QApplication::setFont(embeddedUiFont(desktop));
        // Puts the font back even when a failed check leaves the test early. Declared before the
        // dialog, it runs after the dialog is gone.
        const auto restoreFont = qScopeGuard([&testFont] { QApplication::setFont(testFont); });
        LidarNetworkSearchDialog dialog;
        dialog.show();
        // The probes are listed only once the event loop runs, so the totals can't be read
        // straight after show().
        QTRY_VERIFY(dialog.total > 0);
        // 253 hosts with three TCP ports each make 759, and with two UDP ports each 506. Together
        // with the two serial ports the progress bar has to end at 1267.
        QCOMPARE(dialog.tcpTotal, 759);
        QCOMPARE(dialog.udpTotal, 506);
        QCOMPARE(dialog.serialTotal, 2);
        QVERIFY(!dialog.searchAgainButton->isEnabled());
        // Far more probes are listed than may be open at once. The rest wait for their turn, which
        // keeps the number of open sockets bounded.
        QVERIFY(dialog.openTcpProbes.size() <= LidarNetworkSearchDialog::kMaxOpenTcpProbes);
        QVERIFY(dialog.openUdpProbes.size() <= LidarNetworkSearchDialog::kMaxOpenUdpProbes);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.completed == dialog.total, 60000);
        QCOMPARE(dialog.progressBar->value(), 1267);
        QVERIFY(dialog.searchAgainButton->isEnabled());
        QVERIFY(dialog.openTcpProbes.isEmpty() && dialog.openUdpProbes.isEmpty());

        // The rows are looked up by what they show, since the order in which the probes finish
        // varies. Their positions are then compared with the order of the search.
        QTableWidget *table = dialog.resultTable;
        const int tcpRow = rowOf(table, "TCP", "127.0.0.5", "20108");
        const int udpRow = rowOf(table, "UDP", "127.0.0.5", "20108");
        const int scipRow = rowOf(table, "TCP", "127.0.0.5", "10940");
        const int serialRow = rowOf(table, "SERIAL", serialPath, "115200");
        // In the search's order: TCP, UDP, then the serial ports; each host's ports as probed.
        QCOMPARE((QList<int> {tcpRow, scipRow, udpRow, serialRow}), (QList<int> {0, 1, 2, 3}));
        QCOMPARE(rowOf(table, "TCP", "127.0.0.6", "10940"), -1);
        QCOMPARE(table->item(tcpRow, 0)->text(), QStringLiteral("RPLIDAR"));
        QCOMPARE(table->item(tcpRow, 1)->text(), QStringLiteral("RPLIDAR (ID: 24)"));
        QCOMPARE(table->item(tcpRow, 5)->text(),
                 QStringLiteral("Firmware 1.29, Hardware 7, Serial 00112233445566778899AABBCCDDEEFF"));
        // At the dialog's first size the serial number shows whole: it fits the column on a line
        // of its own, and the row is as tall as its wrapped lines.
        QVERIFY(dialog.width() >= 720);
        QCOMPARE(dialog.height(), 420);
        // The table draws its text inside this margin on both sides of a cell, so the width left
        // for the serial number is the column less twice the margin.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        QVERIFY(table->fontMetrics().horizontalAdvance(QStringLiteral("00112233445566778899AABBCCDDEEFF"))
                <= table->columnWidth(5) - 2 * margin);
        // Rebuilds what the table hands to its delegate: same font, wrapping on, and the real
        // column width. The delegate's size hint then tells how tall the wrapped text is, and the
        // row may not be lower.
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.font = table->font();
        option.features |= QStyleOptionViewItem::WrapText;
        option.rect = QRect(0, 0, table->columnWidth(5), table->rowHeight(tcpRow));
        const int needed = table->itemDelegate()->sizeHint(option, table->model()->index(tcpRow, 5)).height();
        QVERIFY2(table->rowHeight(tcpRow) >= needed,
                 qPrintable(QStringLiteral("row %1 high, its text needs %2").arg(table->rowHeight(tcpRow)).arg(needed)));
        QCOMPARE(table->item(scipRow, 0)->text(), QStringLiteral("Hokuyo"));
        QCOMPARE(table->item(scipRow, 1)->text(), QStringLiteral("UST-10LX"));
        // Over the network the version reply yields only this short text, whereas the serial probe
        // above also reports serial number and firmware.
        QCOMPARE(table->item(scipRow, 5)->text(), QStringLiteral("SCIP2.0 response"));
        QCOMPARE(table->item(serialRow, 1)->text(), QStringLiteral("UST-10LX"));
        // The first sensor found is selected without a click, and later ones do not add to the
        // selection.
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QVERIFY(dialog.addAllButton->isEnabled());
        QCOMPARE(dialog.statusLabel->text(),
                 QStringLiteral("Search complete. %1 sensor(s) found.").arg(dialog.results.size()));
        // Each RPLIDAR was told to stop once it had answered.
        QTRY_VERIFY(tcp.log().count(0x25) == 1);
        // Exactly one stop per sensor: none would leave it without the command, and more would
        // mean that a probe had ended twice.
        QTRY_VERIFY(udp.log().count(0x25) == 1);
    }

    // With no probes at all the search must still end. Otherwise the button for a new search would
    // stay disabled, as nothing would ever finish.
    void nothingToSearch()
    {
        netenv::setLocalAddressEntriesProvider([] { return QList<QNetworkAddressEntry> {entry("127.0.0.20", 31)}; });
        LidarNetworkSearchDialog dialog;
        dialog.show();
        QTRY_COMPARE(dialog.statusLabel->text(), QStringLiteral("Searching  TCP 0/0  |  UDP 0/0  |  Serial 0/0"));
        QVERIFY(dialog.searchAgainButton->isEnabled());
        QVERIFY(!dialog.addAllButton->isEnabled());
    }

    // Enter in the list presses no button: the search does not start again over what it found.
    void enterInTheListSearchesNothingAgain()
    {
        netenv::setLocalAddressEntriesProvider([] { return QList<QNetworkAddressEntry> {entry("127.0.0.20", 31)}; });
        LidarNetworkSearchDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Key presses need the focus, and a widget only gets it in the active window. Without a
        // window manager the dialog may not become active by itself.
        QApplication::setActiveWindow(&dialog);
        QTRY_VERIFY(dialog.searchAgainButton->isEnabled());
        // The generation goes up by one with each search, so an unchanged number proves that
        // neither key started one. Return and the keypad's Enter are different keys, so both are
        // tried.
        const int generation = dialog.generation;
        dialog.resultTable->setFocus();
        QTest::keyClick(dialog.resultTable, Qt::Key_Return);
        QTest::keyClick(dialog.resultTable, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(dialog.generation, generation);
        QVERIFY(dialog.isVisible());
    }

    // Starts a second search while the first is under way. The old sockets must be given up and
    // must not count towards the new totals.
    void searchAgainAbortsOldProbes()
    {
        rplidarpeer::Peer tcp(rplidarpeer::Link::Tcp, rplidarAt("127.0.0.5", 20108));
        LidarNetworkSearchDialog dialog;
        dialog.show();
        QTRY_VERIFY(dialog.total > 0);
        const int first = dialog.generation;
        QList<QAbstractSocket *> oldSockets = dialog.openTcpProbes.keys() + dialog.openUdpProbes.keys();
        // A QPointer turns null when its object is deleted, so the test can see the old sockets go
        // without ever touching a deleted one.
        QList<QPointer<QAbstractSocket>> watched;
        for (QAbstractSocket *s : oldSockets)
            watched << QPointer<QAbstractSocket>(s);
        QVERIFY(!watched.isEmpty());
        dialog.startSearch();
        QCOMPARE(dialog.generation, first + 1);
        // The count has started again from zero; one probe at most may have finished by the time
        // startSearch returns.
        QVERIFY(dialog.completed <= 1);
        // The old pointers serve only as keys to look up here and are not followed, since their
        // sockets may be deleted at any time.
        for (QAbstractSocket *s : oldSockets)
            QVERIFY(!dialog.openTcpProbes.contains(s) && !dialog.openUdpProbes.contains(s));
        // The sockets may be deleted later from the event loop, so this waits instead of checking
        // at once.
        QTRY_VERIFY(std::all_of(watched.begin(), watched.end(), [](const auto &p) { return p.isNull(); }));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.completed == dialog.total, 60000);
        // An old probe counted into the new search would push the number above 759, or make the
        // search end before its own probes had finished.
        QCOMPARE(dialog.tcpDone, 759);
        QCOMPARE(dialog.udpDone, 506);
        QVERIFY(rowOf(dialog.resultTable, "TCP", "127.0.0.5", "20108") >= 0);
    }

    void closingStopsConnectedUdpProbes()
    {
        // A service that never answers keeps the probe waiting, which leaves time to close the
        // dialog in the middle of it.
        SilentUdp silent(QStringLiteral("127.0.0.5"), 8089);
        QVERIFY(silent.bound);
        LidarNetworkSearchDialog dialog;
        dialog.show();
        // The request must have arrived before the dialog is closed; only then is there something
        // to stop.
        QTRY_VERIFY(silent.received().startsWith(QByteArray("\xA5\x50", 2)));
        dialog.reject();
        // Closing must send the stop command to a device that had been asked but had not answered.
        // The four bytes are one request and one stop, with nothing repeated.
        QTRY_COMPARE(silent.received(), QByteArray("\xA5\x50\xA5\x25", 4));
        QVERIFY(dialog.openUdpProbes.isEmpty() && dialog.openTcpProbes.isEmpty());
    }

    // However the probes finish, the list holds the sensors in the order the search lists its
    // probes: TCP, UDP, then the serial ports as listed; hosts ascending, each host's ports in
    // their probe order.
    void foundSensorsKeepTheSearchOrder_data()
    {
        // Each row lists the indexes of the six sensors in the order in which they are reported.
        // The expected table is the same for all of them.
        QTest::addColumn<QList<int>>("finishing");
        QTest::newRow("as listed") << QList<int> {0, 1, 2, 3, 4, 5};
        QTest::newRow("serial first") << QList<int> {5, 4, 3, 2, 1, 0};
        QTest::newRow("mixed") << QList<int> {3, 5, 1, 4, 0, 2};
    }

    void foundSensorsKeepTheSearchOrder()
    {
        QFETCH(QList<int>, finishing);
        // The second name sorts before the first, so sorting the ports by name would fail: they
        // have to stay as the provider lists them.
        netenv::setSerialPortNamesProvider([] { return QStringList {"/dev/tg-b", "/dev/tg-a"}; });
        rplidar::DeviceInfo info;
        info.model = 24;
        // Written in the order the table should end up with. It tells number order from text
        // order: host .5 comes before .30, though as text it would come after, and port 20108
        // comes before 10940 because it is probed first.
        const QList<DiscoveredLidarDevice> listed = {
            lidardiscovery::rplidarNetworkDevice(info, "tcp", "127.0.0.5", 20108),
            lidardiscovery::hokuyoNetworkDevice("UST-10LX", "127.0.0.5", 10940),
            lidardiscovery::rplidarNetworkDevice(info, "tcp", "127.0.0.30", 8089),
            lidardiscovery::rplidarNetworkDevice(info, "udp", "127.0.0.5", 8089),
            {"hokuyo", "serial", "UST-20LX", {}, 0, "/dev/tg-b", 115200, {}},
            {"rplidar", "serial", "RPLIDAR (ID: 24)", {}, 0, "/dev/tg-a", 256000, {}},
        };
        LidarNetworkSearchDialog dialog;
        dialog.show();
        QTRY_VERIFY(dialog.total > 0);
        // Hands the sensors straight to the dialog. The event loop does not run in between, so no
        // real probe can add a row of its own.
        for (const int index : finishing)
            dialog.addDevice(listed.at(index));
        QStringList rows;
        QStringList found;
        for (int r = 0; r < dialog.resultTable->rowCount(); ++r)
            rows << dialog.resultTable->item(r, 2)->text() + ' ' + dialog.resultTable->item(r, 3)->text() + ' ' +
                        dialog.resultTable->item(r, 4)->text();
        // The result list must follow the same order as the table. A sensor has either a port or a
        // baud rate and the other is 0, so the sum gives the one that is set: 0 + 115200 for a
        // serial sensor.
        for (const DiscoveredLidarDevice &d : std::as_const(dialog.results))
            found << d.transport + ' ' + d.host + d.serialPort + ' ' + QString::number(d.port + d.baudRate);
        const QStringList expected = {"TCP 127.0.0.5 20108",  "TCP 127.0.0.5 10940",   "TCP 127.0.0.30 8089",
                                      "UDP 127.0.0.5 8089",   "SERIAL /dev/tg-b 115200", "SERIAL /dev/tg-a 256000"};
        QCOMPARE(rows, expected);
        QStringList expectedFound;
        for (const QString &row : expected)
            expectedFound << row.section(' ', 0, 0).toLower() + ' ' + row.section(' ', 1);
        QCOMPARE(found, expectedFound);
        // The first sensor found stays selected.
        QCOMPARE(dialog.resultTable->selectionModel()->selectedRows().size(), 1);
        // Rows put in above the selected one move it down, and the selection must move along. With
        // serial first, index 5 arrives alone in row 0 and ends in row 5, still selected.
        QCOMPARE(dialog.resultTable->selectionModel()->selectedRows().first().row(), finishing.first());
    }

    void addAllConnectsTheSensors()
    {
        rplidarpeer::Peer tcp(rplidarpeer::Link::Tcp, rplidarAt("127.0.0.5", 20108));
        scippeer::Peer serialHokuyo(false, scippeer::Config());
        const QString serialPath = QString::fromStdString(serialHokuyo.device());
        netenv::setSerialPortNamesProvider([serialPath] { return QStringList {serialPath}; });
        auto tab = shownTab();
        // Answer the dialog as a user: wait for the search to end, then "Add All".
        QTimer driver;
        // The click on the search button returns only when the dialog has closed. The timer keeps
        // firing in the dialog's own event loop, so it can press a button there meanwhile.
        driver.setInterval(50);
        bool clicked = false;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<LidarNetworkSearchDialog *>(QApplication::activeModalWidget());
            // A total of 0 means that the probes are not listed yet. Without that check 0 of 0
            // would pass for a finished search, and the button would be pressed too early.
            if (!dialog || clicked || dialog->completed < dialog->total || dialog->total == 0)
                return;
            clicked = true;
            dialog->addAllButton->click();
        });
        driver.start();
        QElapsedTimer clock;
        tab->searchLidarButton->click();
        clock.start();
        QVERIFY(clicked);
        QCOMPARE(int(tab->sensors.size()), 2);
        // References into objects the tab owns. They are valid only until the tab is reset at the
        // end of the test.
        const LidarSensorObject &network = *tab->sensors[0];
        const LidarSensorObject &serial = *tab->sensors[1];
        QCOMPARE(network.name, QStringLiteral("RPLIDAR (ID: 24)"));
        QCOMPARE(network.settings.value("sensor_type").toString(), QStringLiteral("rplidar"));
        QCOMPARE(network.settings.value("connection_type").toString(), QStringLiteral("tcp"));
        QCOMPARE(network.settings.value("host").toString(), QStringLiteral("127.0.0.5"));
        QCOMPARE(network.settings.value("network_port").toInt(), 20108);
        QCOMPARE(network.settings.value("auto_connect").toBool(), true);
        QCOMPARE(serial.name, QStringLiteral("UST-10LX"));
        QCOMPARE(serial.settings.value("sensor_type").toString(), QStringLiteral("hokuyo"));
        QCOMPARE(serial.settings.value("connection_type").toString(), QStringLiteral("serial"));
        QCOMPARE(serial.settings.value("serial_port").toString(), serialPath);
        QCOMPARE(serial.settings.value("baud_rate").toInt(), 115200);
        // The sensors are added first and connected later. Right after the dialog neither has a
        // worker, and both must get one without further action, no sooner than 100 ms on.
        QVERIFY(!network.worker && !serial.worker);
        QTRY_VERIFY(network.worker && serial.worker);
        QVERIFY(clock.elapsed() >= 100);
        // The worker asks the sensor for its information, as the probe did before it.
        QTRY_VERIFY_WITH_TIMEOUT(tcp.log().count(0x50) >= 2, 20000);
        // Destroys the tab with its workers while the sensor peers are still there to talk to.
        tab.reset();
    }

    void closedSearchAddsNothing()
    {
        auto tab = shownTab();
        // Fires inside the dialog's event loop, since runLidarSearch does not return before the
        // dialog closes. It has to be set up first for that reason.
        QTimer::singleShot(200, [] {
            if (auto *dialog = qobject_cast<LidarNetworkSearchDialog *>(QApplication::activeModalWidget()))
                dialog->closeButton->click();
        });
        tab->runLidarSearch();
        // Closing with the close button must leave the tab as it was, whatever the search had
        // found by then.
        QVERIFY(tab->sensors.empty());
    }
};

TG_FIXED_PORTS_TEST_MAIN(TestLidarSearch)
#include "tst_lidarsearch.moc"
