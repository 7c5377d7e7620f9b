// The USR-K2/K7 board protocol against boards written in the test on 127.0.0.2, at the
// boards' fixed ports, in a network of the test's own.
#include "lidar/netsetup/NetworkEnvironment.h"
#include "lidar/netsetup/UsrK7Network.h"
#include "usr_board_peer.h"
#include "tests/netns_sandbox.h"

#include <QNetworkAddressEntry>
#include <QUdpSocket>
#include <QtTest>

using namespace UsrK7Network;

namespace {

// Runs the searching, reading and saving of boards against scripted peers that hold a settings
// block in memory and log what they receive. Config helpers describe a K7 or a K2, boardOf turns
// such a config into the board a search would report, and runTask is then called on it for a read
// or a save. Saves take the Result of an earlier read, so the tests read first, clear the peer's
// log, and compare the commands that follow. The interface list and the limited broadcast address
// are process-wide overrides: initTestCase sets them, and a test that swaps the interfaces puts
// the usual one back.
const char *const kBoardAddress = "127.0.0.2";
const char *const kInterfaceAddress = "127.0.0.31";
// The loopback has no broadcast: "broadcasts" go to an address where nothing listens.
const char *const kNowhere = "127.0.0.254";

QNetworkAddressEntry entry(const char *ip, int prefix, const char *broadcast)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QString::fromLatin1(ip)));
    e.setPrefixLength(prefix);
    e.setBroadcast(QHostAddress(QString::fromLatin1(broadcast)));
    return e;
}

void useInterfaces(const QList<QNetworkAddressEntry> &entries)
{
    // The lambda holds its own copy of the list, because the provider outlives this call. It stays
    // in force for later tests too, until another call replaces it.
    netenv::setLocalAddressEntriesProvider([entries] { return entries; });
}

usrpeer::Config k7Config()
{
    usrpeer::Config c;
    c.block = usrpeer::makeBlock(180, "192.168.0.7", "255.255.255.0", "192.168.0.1", 20108, true);
    return c;
}

// A K2 differs from the K7 in port, model, firmware and block length, 567 bytes instead of 180.
// Both configs store the same network values, so a test can run over either kind with the same
// expectations.
usrpeer::Config k2Config()
{
    usrpeer::Config c;
    c.port = 1500;
    c.model = "USR-K2";
    c.firmware = 1000;
    c.block = usrpeer::makeBlock(567, "192.168.0.7", "255.255.255.0", "192.168.0.1", 20108, true);
    return c;
}

// Skips the search, so a read or save test depends on runTask alone. The target is the board's own
// address, as a search gives for a board in the interface's subnet. The local address has to be
// the interface's, since the task binds its socket there.
UsrK7Board boardOf(const usrpeer::Config &c)
{
    UsrK7Board b;
    b.address = QHostAddress(QString::fromStdString(c.address));
    b.localAddress = QHostAddress(QString::fromLatin1(kInterfaceAddress));
    b.targetAddress = b.address;
    b.mac = QByteArray(reinterpret_cast<const char *>(c.mac), 6);
    b.model = QString::fromStdString(c.model);
    b.firmware = c.firmware;
    b.port = std::uint16_t(c.port);
    return b;
}

// The false asks for a read, so the earlier Result and the wanted Settings are passed empty. Tests
// reuse the returned Result as the earlier read that a save requires.
Result readBoard(const UsrK7Board &board)
{
    return runTask(board, QStringLiteral("admin"), QStringLiteral("admin"), false, Result(), Settings());
}

Settings settingsOf(const char *ip, const char *mask, const char *gateway, int port)
{
    return Settings {QString::fromLatin1(ip), QString::fromLatin1(mask), QString::fromLatin1(gateway), port};
}

// Copies the bytes, so the result stays valid when the vector was a temporary, as with the return
// value of makeBlock.
QByteArray bytesOf(const std::vector<std::uint8_t> &v) { return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size())); }

}  // namespace

// A slot whose name ends in _data fills the rows for the slot of the same name, which Qt Test then
// runs once per row. Each peer is a local of its test, so it ends before the next test needs the
// same fixed port.
class TestUsrK7Network : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test. Without the two overrides the search would use
    // the machine's real interfaces and send its broadcasts into a real network.
    void initTestCase()
    {
        useInterfaces({entry(kInterfaceAddress, 24, "127.0.0.255")});
        netenv::setLimitedBroadcastAddress(QHostAddress(QString::fromLatin1(kNowhere)));
    }

    void commandDatagrams_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("k2");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("expected");
        // After ff comes the length, 0x13 = 19, counting the command (1), the MAC (6) and two
        // credentials padded with zeros to 6 bytes each. The last byte is the low byte of the sum
        // of everything after ff: here the sum is 0x5ee, so ee.
        QTest::newRow("read") << 3 << false << "admin" << "admin" << QByteArray()
                              << QByteArray::fromHex("ff13039ca52510203061646d696e0061646d696e00ee");
        // One payload byte raises the length to 0x14 = 20, and the byte stands between the
        // password and the sum. A single blank is a valid password, unlike the empty one further
        // down; the sum is 0x341, so the last byte is 41.
        QTest::newRow("payload, short and blank credentials")
            << 5 << false << "ab" << " " << QByteArray("\x7f")
            << QByteArray::fromHex("ff14059ca5251020306162000000002000000000007f41");
        // From here on the expected datagram is empty, which is how buildCommand refuses. The rows
        // cover commands it does not build, a command that belongs to the other kind of board, and
        // credentials outside 1 to 5 printable ASCII characters.
        QTest::newRow("command 1 is only the probe") << 1 << false << "admin" << "admin" << QByteArray() << QByteArray();
        QTest::newRow("command 7") << 7 << false << "admin" << "admin" << QByteArray() << QByteArray();
        QTest::newRow("reboot of a K7") << 2 << false << "admin" << "admin" << QByteArray() << QByteArray();
        QTest::newRow("K7 final stage of a K2") << 4 << true << "admin" << "admin" << QByteArray() << QByteArray();
        QTest::newRow("six-letter user") << 3 << false << "admins" << "admin" << QByteArray() << QByteArray();
        QTest::newRow("empty password") << 3 << false << "admin" << "" << QByteArray() << QByteArray();
        // Four characters, so the length rule accepts it and the refusal comes from the character
        // that is not ASCII.
        QTest::newRow("non-ASCII password") << 3 << false << "admin" << QString::fromUtf8("adm\xc3\xa9") << QByteArray()
                                            << QByteArray();
        QTest::newRow("tab in user") << 3 << false << "ad\tm" << "admin" << QByteArray() << QByteArray();
    }
    void commandDatagrams()
    {
        QFETCH(int, command);
        QFETCH(bool, k2);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, expected);
        const UsrK7Board board = boardOf(k2 ? k2Config() : k7Config());
        // Compared as hex, so a failing row prints readable bytes. The command travels as an int
        // column and is narrowed to one byte only here.
        QCOMPARE(buildCommand(std::uint8_t(command), board, user, password, payload).toHex(), expected.toHex());
    }

    // A K7 counts as supported with firmware 3016 but not 3015, while a K2 passes with firmware
    // 1000. What makes a K2 is the model name, with or without the USR- prefix, together with its
    // port: the same board at 1901 is neither a K2 nor supported.
    void boardKindsAndMac()
    {
        UsrK7Board board = boardOf(k7Config());
        QVERIFY(isSupported(board) && !isK2(board));
        board.firmware = 3015;
        QVERIFY(!isSupported(board));
        UsrK7Board k2 = boardOf(k2Config());
        QVERIFY(isK2(k2) && isSupported(k2));
        k2.model = QStringLiteral("K2");
        QVERIFY(isK2(k2));
        k2.port = 1901;
        QVERIFY(!isK2(k2) && !isSupported(k2));
        board = boardOf(k7Config());
        // A MAC of 5 bytes would shift every later field of the datagram, so buildCommand has to
        // return nothing for it.
        board.mac.chop(1);
        QVERIFY(buildCommand(3, board, QStringLiteral("admin"), QStringLiteral("admin"), {}).isEmpty());
    }

    void settingsBlockFields()
    {
        QByteArray block = bytesOf(usrpeer::makeBlock(180, "192.168.0.7", "255.255.0.0", "10.1.2.254", 4001, false));
        QCOMPARE(block.mid(9, 4).toHex(), QByteArray("0700a8c0"));
        Settings s;
        QVERIFY(parseSettingsBlock(block, &s));
        QCOMPARE(s.ip, QStringLiteral("192.168.0.7"));
        QCOMPARE(s.mask, QStringLiteral("255.255.0.0"));
        QCOMPARE(s.gateway, QStringLiteral("10.1.2.254"));
        QCOMPARE(s.localPort, 4001);
        // The K2 length of 567 is accepted too, with the smallest port and a gateway of 0.0.0.0.
        // The next two checks show that the length must match exactly, since 179 and 181 bytes are
        // both refused.
        QVERIFY(parseSettingsBlock(bytesOf(usrpeer::makeBlock(567, "1.2.3.4", "255.0.0.0", "0.0.0.0", 1, true)), &s));
        QVERIFY(!parseSettingsBlock(block.left(179), &s));
        QVERIFY(!parseSettingsBlock(block + QByteArray(1, 0), &s));
    }

    // The sensor's own address comes first, then the limited broadcast, then the subnet's
    // broadcast. A null or IPv6 sensor address is left out, and when both broadcasts are the same
    // address it is listed once.
    void probeTargetsInOrder()
    {
        const QHostAddress sensor(QStringLiteral("192.168.0.7"));
        const QHostAddress broadcast(QStringLiteral("192.168.0.255"));
        const QHostAddress limited(QString::fromLatin1(kNowhere));
        QCOMPARE(probeTargets(broadcast, sensor), (QList<QHostAddress> {sensor, limited, broadcast}));
        QCOMPARE(probeTargets(broadcast, QHostAddress()), (QList<QHostAddress> {limited, broadcast}));
        QCOMPARE(probeTargets(limited, QHostAddress(QStringLiteral("::1"))), (QList<QHostAddress> {limited}));
    }

    // Each board below answers the probe, but with a reply the search must not believe.
    void searchIgnoresUntrustedReplies_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("sum not 0") << 0;
        QTest::newRow("sender unlike its contents") << 1;
        QTest::newRow("zero MAC") << 2;
        QTest::newRow("group MAC") << 3;
        QTest::newRow("another port") << 4;
        QTest::newRow("address inside not the sender's") << 5;
    }
    void searchIgnoresUntrustedReplies()
    {
        QFETCH(int, fault);
        usrpeer::Config c = k7Config();
        switch (fault) {
        case 0: c.breakSum = true; break;
        case 1: c.senderAddress = "127.0.0.3"; break;
        case 2: std::fill(std::begin(c.mac), std::end(c.mac), 0); break;
        case 3: c.mac[0] = 0x01; break;
        case 4: c.senderPort = 1902; break;
        case 5: c.replyAddress = "127.0.0.9"; break;
        }
        usrpeer::Peer peer(c);
        QVERIFY(peer.listening());
        const SearchResult result = searchPort(QHostAddress(QString::fromLatin1(kBoardAddress)), kK7Port);
        // The log shows that the probe did arrive. Without this check, an empty result could also
        // mean that the board was never asked.
        QVERIFY(!peer.log().empty());
        QVERIFY(result.boards.isEmpty());
    }

    void searchListsABoardOnce()
    {
        // Two interfaces in the board's subnet, each probing twice.
        useInterfaces({entry(kInterfaceAddress, 24, "127.0.0.255"), entry("127.0.0.32", 24, "127.0.0.255")});
        usrpeer::Peer k7(k7Config());
        usrpeer::Peer k2(k2Config());
        const SearchResult result = search(QHostAddress(QString::fromLatin1(kBoardAddress)));
        // Restored before the first check, because a failing QCOMPARE returns from the function at
        // once and would leave the second interface in place for later tests.
        useInterfaces({entry(kInterfaceAddress, 24, "127.0.0.255")});
        // Two interfaces times two probes make at least 4 datagrams, so the board has answered
        // several times and the single entry below comes from merging the replies.
        QVERIFY(k7.log().size() >= 4);
        QCOMPARE(result.boards.size(), 2);
        QVERIFY(result.message.isEmpty());
        const UsrK7Board &board = result.boards.at(0);
        QCOMPARE(board.address, QHostAddress(QString::fromLatin1(kBoardAddress)));
        QCOMPARE(board.mac.toHex(), QByteArray("9ca525102030"));
        QCOMPARE(board.model, QStringLiteral("USR-K7"));
        QCOMPARE(board.firmware, 3016u);
        QCOMPARE(board.port, kK7Port);
        // Either interface may hear the first reply, so both local addresses are accepted.
        QVERIFY(board.localAddress == QHostAddress(QString::fromLatin1(kInterfaceAddress)) ||
                board.localAddress == QHostAddress(QStringLiteral("127.0.0.32")));
        QCOMPARE(result.boards.at(1).model, QStringLiteral("USR-K2"));
        QCOMPARE(result.boards.at(1).port, kK2Port);
    }

    void searchFindingNothing()
    {
        // No peer is running, so both ports stay silent. An empty list comes with a message to
        // show the user, whereas a search that found boards leaves the message empty.
        const SearchResult result = search(QHostAddress(QString::fromLatin1(kBoardAddress)));
        QVERIFY(result.boards.isEmpty());
        QCOMPARE(result.message,
                 QStringLiteral("No USR board found. Check Ethernet/firewall UDP 1901 (K7) and 1500 (K2)."));
    }

    // The credentials in every command reach only the board when it shares the interface's
    // subnet; a board outside it can only be reached by broadcast.
    void commandsGoToTheBoardInItsSubnet()
    {
        usrpeer::Peer peer(k7Config());
        SearchResult result = searchPort(QHostAddress(QString::fromLatin1(kBoardAddress)), kK7Port);
        QCOMPARE(result.boards.size(), 1);
        QCOMPARE(result.boards.at(0).targetAddress, QHostAddress(QString::fromLatin1(kBoardAddress)));
        peer.clearLog();
        const Result read = readBoard(result.boards.at(0));
        QVERIFY2(read.ok, qPrintable(read.message));
        // A read first probes again with command 1 to confirm which board is there, and only then
        // sends command 3, which carries the credentials.
        QCOMPARE(peer.commands(), (std::vector<int> {1, 3}));

        useInterfaces({entry("127.0.1.31", 24, "127.0.1.255")});
        result = searchPort(QHostAddress(QString::fromLatin1(kBoardAddress)), kK7Port);
        useInterfaces({entry(kInterfaceAddress, 24, "127.0.0.255")});
        QCOMPARE(result.boards.size(), 1);
        QCOMPARE(result.boards.at(0).targetAddress, QHostAddress(QString::fromLatin1(kNowhere)));
        QCOMPARE(result.boards.at(0).localAddress, QHostAddress(QStringLiteral("127.0.1.31")));
    }

    void reads_data()
    {
        QTest::addColumn<bool>("k2");
        // The sizes of the datagrams into which the peer cuts its block. An empty list keeps the
        // peer's usual way of sending, and an empty message means that the read has to succeed.
        QTest::addColumn<QList<int>>("parts");
        QTest::addColumn<QString>("message");
        QTest::newRow("K7 130 + 50") << false << QList<int>() << QString();
        // The two datagrams add up to 179 bytes. The read has to fail on the short second one
        // instead of parsing an incomplete block.
        QTest::newRow("K7 second datagram of 49")
            << false << QList<int> {130, 49} << "Unexpected second settings datagram; expected 50 bytes.";
        QTest::newRow("K7 one datagram of 180") << false << QList<int> {180} << QString();
        QTest::newRow("K7 one datagram of 100")
            << false << QList<int> {100}
            << "Cannot read the 3016 settings block. Check username/password, firmware and UDP 1901. No write performed.";
        QTest::newRow("K2 whole") << true << QList<int>() << QString();
        // 130 + 50 + 85 + 302 = 567, so the parts make exactly one K2 block. The next row makes
        // the second part 60, which gives 577 and is refused; the last row stops at 265 bytes and
        // ends as an incomplete response.
        QTest::newRow("K2 in four") << true << QList<int> {130, 50, 85, 302} << QString();
        QTest::newRow("K2 second datagram of 60")
            << true << QList<int> {130, 60, 85, 302} << "Unexpected K2 settings block; no write performed.";
        QTest::newRow("K2 stops after three") << true << QList<int> {130, 50, 85} << "Incomplete/no response from USR-K2 (UDP 1500).";
    }
    void reads()
    {
        QFETCH(bool, k2);
        QFETCH(QList<int>, parts);
        QFETCH(QString, message);
        usrpeer::Config c = k2 ? k2Config() : k7Config();
        c.blockParts.assign(parts.begin(), parts.end());
        usrpeer::Peer peer(c);
        const Result result = readBoard(boardOf(c));
        QCOMPARE(result.message, message);
        QCOMPARE(result.ok, message.isEmpty());
        // Checked before the early return, so it holds for failed reads as well: a read must not
        // report that a write began.
        QVERIFY(!result.writeStarted);
        if (!result.ok)
            return;
        QCOMPARE(result.block, bytesOf(c.block));
        QCOMPARE(result.ip, QStringLiteral("192.168.0.7"));
        QCOMPARE(result.mask, QStringLiteral("255.255.255.0"));
        QCOMPARE(result.gateway, QStringLiteral("192.168.0.1"));
        QCOMPARE(result.localPort, 20108);
    }

    // Bit 7 of byte 3 marks a static address; a save sends only the stages whose bytes change.
    void saveStages_data()
    {
        QTest::addColumn<bool>("k2");
        QTest::addColumn<bool>("staticIp");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("port");
        QTest::addColumn<QList<int>>("stages");
        QTest::addColumn<QString>("message");
        const QString k7Done = QStringLiteral(
            "USR-K7 acknowledged settings. Power-cycle the board to apply settings, then connect using %1:%2. "
            "Baudrate, work mode and other fields were preserved. Hardware settings cannot be reverted by project Undo.");
        const QString k2Done = QStringLiteral(
            "K2 acknowledged settings and reboot. Wait for startup, then connect using %1:%2. Baudrate and work mode "
            "were preserved. Connection at the new address has not yet been verified.");
        QTest::newRow("K7 unchanged") << false << true << "192.168.0.7" << 20108 << QList<int>()
                                      << "No changes to save.";
        QTest::newRow("K2 unchanged, its current address is not the stored one")
            << true << true << "192.168.0.7" << 20108 << QList<int> {2}
            << k2Done.arg("192.168.0.7").arg(20108);
        // The visible values are equal, but the address is not marked static, so stage 5 is sent
        // to set the bit and stage 4 completes the save.
        QTest::newRow("K7 unchanged, bit 7 clear") << false << false << "192.168.0.7" << 20108
                                                   << QList<int> {5, 4} << k7Done.arg("192.168.0.7").arg(20108);
        // Stage 6 carries the port and stage 5 the IP settings. When both change, 6 goes before 5.
        // A K7 then ends with stage 4 and a K2 with the reboot, command 2.
        QTest::newRow("K7 port only") << false << true << "192.168.0.7" << 4001 << QList<int> {6, 4}
                                      << k7Done.arg("192.168.0.7").arg(4001);
        QTest::newRow("K7 IP only") << false << true << "192.168.0.20" << 20108 << QList<int> {5, 4}
                                    << k7Done.arg("192.168.0.20").arg(20108);
        QTest::newRow("K2 IP and port") << true << true << "192.168.0.20" << 4001
                                        << QList<int> {6, 5, 2} << k2Done.arg("192.168.0.20").arg(4001);
    }
    void saveStages()
    {
        QFETCH(bool, k2);
        QFETCH(bool, staticIp);
        QFETCH(QString, ip);
        QFETCH(int, port);
        QFETCH(QList<int>, stages);
        QFETCH(QString, message);
        usrpeer::Config c = k2 ? k2Config() : k7Config();
        c.block = usrpeer::makeBlock(k2 ? 567 : 180, "192.168.0.7", "255.255.255.0", "192.168.0.1", 20108, staticIp);
        usrpeer::Peer peer(c);
        const UsrK7Board board = boardOf(c);
        const Result read = readBoard(board);
        QVERIFY2(read.ok, qPrintable(read.message));
        peer.clearLog();
        const Settings wanted = settingsOf(ip.toLatin1().constData(), "255.255.255.0", "192.168.0.1", port);
        const Result saved = runTask(board, QStringLiteral("admin"), QStringLiteral("admin"), true, read, wanted);
        QCOMPARE(saved.message, message);
        QVERIFY(saved.ok);
        // Follows the stages and not the kind of board, so the unchanged K2 counts as a started
        // write because of its reboot.
        QCOMPARE(saved.writeStarted, !stages.isEmpty());
        // Every save starts with its own probe and read, even when nothing is to be written, so 1
        // and 3 precede the stages of the row.
        std::vector<int> expected {1, 3};
        expected.insert(expected.end(), stages.begin(), stages.end());
        QCOMPARE(peer.commands(), expected);
        QCOMPARE(saved.ip, ip);
        QCOMPARE(saved.localPort, port);

        // Everything but the four fields and bit 7 is kept; nothing from byte 130 on is touched.
        std::vector<std::uint8_t> want =
            usrpeer::makeBlock(k2 ? 567 : 180, ip.toLatin1().constData(), "255.255.255.0", "192.168.0.1", port, true);
        // The expected block is built with the static bit set, also for the row that began with it
        // clear. Comparing the whole block would reveal a stage that wrote outside its fields.
        QCOMPARE(bytesOf(peer.block()).toHex(), bytesOf(want).toHex());
        if (!stages.isEmpty())
            QCOMPARE(saved.block, bytesOf(want));
    }

    void changedBlockRefusesBeforeWriting_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("refused");
        // Bytes 0, 1 and 124 may differ between the read and the save, so the comparison has to
        // skip them. A difference at the other tested offsets means that someone else changed the
        // board, and the save is refused.
        QTest::newRow("byte 0 is the board's own") << 0 << false;
        QTest::newRow("byte 1 is the board's own") << 1 << false;
        QTest::newRow("byte 124 is the board's own") << 124 << false;
        QTest::newRow("byte 2") << 2 << true;
        QTest::newRow("baud rate") << 67 << true;
        QTest::newRow("byte 179") << 179 << true;
    }
    void changedBlockRefusesBeforeWriting()
    {
        QFETCH(int, offset);
        QFETCH(bool, refused);
        usrpeer::Config c = k7Config();
        usrpeer::Peer peer(c);
        const Result read = readBoard(boardOf(c));
        QVERIFY(read.ok);
        // XOR with a value other than zero changes the byte whatever it held, so the row cannot
        // pass by accident with an equal byte.
        peer.setBlockByte(offset, std::uint8_t(peer.block()[std::size_t(offset)] ^ 0x55));
        peer.clearLog();
        const Result saved = runTask(boardOf(c), QStringLiteral("admin"), QStringLiteral("admin"), true, read,
                                     settingsOf("192.168.0.20", "255.255.255.0", "192.168.0.1", 20108));
        if (refused) {
            QCOMPARE(saved.message, QStringLiteral("Board settings changed. Read again before saving."));
            QVERIFY(!saved.ok && !saved.writeStarted);
            QCOMPARE(peer.commands(), (std::vector<int> {1, 3}));
        } else {
            QVERIFY2(saved.ok, qPrintable(saved.message));
            QCOMPARE(peer.commands(), (std::vector<int> {1, 3, 5, 4}));
        }
    }

    void unacknowledgedStages_data()
    {
        QTest::addColumn<bool>("k2");
        QTest::addColumn<int>("silent");
        QTest::addColumn<QList<int>>("sent");
        QTest::addColumn<QString>("message");
        const QString partial = QStringLiteral(
            "USR board did not acknowledge every save stage. Settings may be partially changed or staged. No "
            "retry/reset/reboot was sent. Check both old and new IP/port with the vendor tool before reconnecting or "
            "saving again.");
        // The stage that stays silent is the last one sent: without an answer to 6, neither 5 nor
        // 4 follows. A repeat would appear as a second number in the list.
        QTest::newRow("K7 stage 6") << false << 6 << QList<int> {6} << partial;
        QTest::newRow("K7 stage 5") << false << 5 << QList<int> {6, 5} << partial;
        QTest::newRow("K7 final stage") << false << 4 << QList<int> {6, 5, 4} << partial;
        // Only the reboot is unanswered here and both stages were confirmed, so the message says
        // that the settings were saved and names the new address.
        QTest::newRow("K2 reboot")
            << true << 2 << QList<int> {6, 5, 2}
            << QStringLiteral("K2 settings were saved, but the reboot acknowledgement was not received. The board may "
                              "already be restarting. No retry was sent. Check the new IP 192.168.0.20:4001 before "
                              "trying again.");
    }
    void unacknowledgedStages()
    {
        QFETCH(bool, k2);
        QFETCH(int, silent);
        QFETCH(QList<int>, sent);
        QFETCH(QString, message);
        usrpeer::Config c = k2 ? k2Config() : k7Config();
        c.unacknowledged = {silent};
        usrpeer::Peer peer(c);
        const Result read = readBoard(boardOf(c));
        QVERIFY(read.ok);
        peer.clearLog();
        const Result saved = runTask(boardOf(c), QStringLiteral("admin"), QStringLiteral("admin"), true, read,
                                     settingsOf("192.168.0.20", "255.255.255.0", "192.168.0.1", 4001));
        QCOMPARE(saved.message, message);
        QVERIFY(!saved.ok);
        QVERIFY(saved.writeStarted);
        std::vector<int> expected {1, 3};
        expected.insert(expected.end(), sent.begin(), sent.end());
        QCOMPARE(peer.commands(), expected);
    }

    void refusalsBeforeAnyWrite_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QList<int>>("sent");
        const QString credentials =
            QStringLiteral("Requires USR-K2 or USR-K7 firmware 3016 and 1-5 printable ASCII credentials.");
        QTest::newRow("six-letter password") << 0 << false << credentials << QList<int>();
        QTest::newRow("K7 firmware 3015") << 1 << false << credentials << QList<int>();
        QTest::newRow("save without a read") << 2 << true
                                             << "Read current settings and enter valid network settings before saving."
                                             << QList<int>();
        QTest::newRow("save of an invalid mask") << 3 << true
                                                 << "Read current settings and enter valid network settings before saving."
                                                 << QList<int>();
        // The probe has to go out to learn who is there, so command 1 is in the list. The four
        // rows above are refused before any datagram is sent.
        QTest::newRow("another board at the address")
            << 4 << false << "USR board identity changed or could not be verified. Search again; nothing was written."
            << QList<int> {1};
        QTest::newRow("wrong credentials")
            << 5 << false << "Incomplete/no response from USR-K7 (UDP 1901)." << QList<int> {1};
    }
    void refusalsBeforeAnyWrite()
    {
        QFETCH(int, fault);
        QFETCH(bool, write);
        QFETCH(QString, message);
        QFETCH(QList<int>, sent);
        usrpeer::Config c = k7Config();
        usrpeer::Peer peer(c);
        UsrK7Board board = boardOf(c);
        QString password = QStringLiteral("admin");
        // Stays as constructed for the row that saves without a read; only case 3 fills it.
        Result last;
        Settings wanted = settingsOf("192.168.0.20", "255.255.255.0", "192.168.0.1", 20108);
        switch (fault) {
        case 0: password = QStringLiteral("admins"); break;
        case 1: board.firmware = 3015; break;
        case 2: break;
        case 3:
            last = readBoard(board);
            QVERIFY(last.ok);
            // The preparing read logged commands 1 and 3. They have to go, because the row expects
            // that the refused save sends nothing.
            peer.clearLog();
            // The ones in this mask are not contiguous, so it is invalid although each octet alone
            // is allowed.
            wanted.mask = QStringLiteral("255.0.255.0");
            break;
        // Changes the board we expect and not the one that answers: the peer still reports a MAC
        // ending in 30, while the task now looks for one ending in 31.
        case 4: board.mac[5] = char(0x31); break;
        case 5: password = QStringLiteral("admiN"); break;
        }
        const Result result = runTask(board, QStringLiteral("admin"), password, write, last, wanted);
        QCOMPARE(result.message, message);
        QVERIFY(!result.ok && !result.writeStarted);
        QCOMPARE(peer.commands(), std::vector<int>(sent.begin(), sent.end()));
    }

    void busyPortRefuses()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QString::fromLatin1(kInterfaceAddress)), 1901));
        usrpeer::Peer peer(k7Config());
        const Result result = readBoard(boardOf(k7Config()));
        QCOMPARE(result.message, QStringLiteral("UDP 1901 is unavailable; close the USR configuration tool."));
        // The task gave up before sending, so the board did not even receive the probe.
        QVERIFY(peer.log().empty());
        // The K7 search skips the interface and so finds nothing.
        QVERIFY(searchPort(QHostAddress(QString::fromLatin1(kBoardAddress)), kK7Port).boards.isEmpty());
    }
};

TG_FIXED_PORTS_GUILESS_TEST_MAIN(TestUsrK7Network)
#include "tst_usrk7network.moc"
