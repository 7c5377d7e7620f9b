// The USR board search and read on a network of the test's own: the PC end of a veth pair in
// the test's network namespace, a fake board on the other end in a second namespace, and the
// board answering by broadcast, as boards outside the PC's subnet must.
#include "lidar/netsetup/UsrK7Network.h"
#include "tests/netns_sandbox.h"
#include "usr_board_peer.h"

#include <QtTest>

#include <memory>

using namespace UsrK7Network;

namespace {

const char *const kPcAddress = "10.77.0.1";
const char *const kPcDevice = "tgusr-pc";
const char *const kBoardDevice = "tgusr-board";

}  // namespace

// One second namespace serves all rows, from initTestCase to cleanupTestCase; each row puts its
// own address and board into it.
class TestUsrBroadcast : public QObject {
    Q_OBJECT

    std::unique_ptr<netns::OtherHost> m_boardHost;

private Q_SLOTS:
    void initTestCase()
    {
        if (const std::string why = netns::linkUnavailableReason(); !why.empty())
            QSKIP(why.c_str());
        m_boardHost = std::make_unique<netns::OtherHost>();
        QVERIFY2(m_boardHost->ok(), "the board's namespace");
        QVERIFY(m_boardHost->link(kPcDevice, kBoardDevice));
        QVERIFY(netns::shell(std::string("ip addr add ") + kPcAddress + "/24 brd + dev " + kPcDevice));
        bool up = false;
        // The board's end is visible only inside the other namespace, hence run(). The outcome
        // leaves through a flag because QVERIFY in the lambda would return from the lambda alone
        // and the test would go on.
        m_boardHost->run([&] { up = netns::shell(std::string("ip link set ") + kBoardDevice + " up"); });
        QVERIFY(up);
    }

    void boardAnsweringByBroadcast_data()
    {
        QTest::addColumn<QString>("boardAddress");
        QTest::addColumn<QString>("replyTo");
        QTest::addColumn<QString>("commandsTo");
        QTest::newRow("in the subnet, limited broadcast") << "10.77.0.9" << "255.255.255.255" << "10.77.0.9";
        QTest::newRow("in the subnet, subnet broadcast") << "10.77.0.9" << "10.77.0.255" << "10.77.0.9";
        // The PC has no route to this address, so commands must go to the limited broadcast
        // instead of to the board itself.
        QTest::newRow("outside the subnet") << "192.168.77.9" << "255.255.255.255" << "255.255.255.255";
    }
    void boardAnsweringByBroadcast()
    {
        QFETCH(QString, boardAddress);
        QFETCH(QString, replyTo);
        QFETCH(QString, commandsTo);
        usrpeer::Config config;
        config.address = "0.0.0.0";  // hears the probe whether it comes by broadcast or straight
        config.replyAddress = boardAddress.toStdString();
        config.replyTo = replyTo.toStdString();
        config.device = kBoardDevice;
        // The stored address matches none of the rows' board addresses, so the read.ip check below
        // can pass only with a value taken from the block.
        config.block = usrpeer::makeBlock(180, "192.168.0.7", "255.255.255.0", "192.168.0.1", 20108, true);
        std::unique_ptr<usrpeer::Peer> board;
        bool placed = false;
        // A socket belongs to the namespace it is created in, so the peer is built inside run().
        // The flush drops the address left by the previous row.
        m_boardHost->run([&] {
            placed = netns::shell(std::string("ip addr flush dev ") + kBoardDevice) &&
                     netns::shell("ip addr add " + boardAddress.toStdString() + "/24 brd + dev " + kBoardDevice);
            board = std::make_unique<usrpeer::Peer>(config);
        });
        // Set up before the first check, because a failing QVERIFY returns at once. The board is
        // then still destroyed, and inside its own namespace.
        const auto removeBoard = qScopeGuard([&] { m_boardHost->run([&] { board.reset(); }); });
        QVERIFY(placed);
        QVERIFY(board->listening());

        const SearchResult result = searchPort(QHostAddress(boardAddress), kK7Port);
        QCOMPARE(result.boards.size(), 1);
        const UsrK7Board found = result.boards.first();
        QCOMPARE(found.address.toString(), boardAddress);
        QCOMPARE(found.localAddress.toString(), QString::fromLatin1(kPcAddress));
        QCOMPARE(found.targetAddress.toString(), commandsTo);

        // The read's replies come by broadcast too.
        const Result read = runTask(found, QStringLiteral("admin"), QStringLiteral("admin"), false, Result(), Settings());
        QVERIFY2(read.ok, qPrintable(read.message));
        QCOMPARE(read.ip, QStringLiteral("192.168.0.7"));
        QCOMPARE(read.block.size(), kK7BlockBytes);
    }

    void cleanupTestCase()
    {
        // The pointer is null if initTestCase skipped before creating the namespace. Deleting one
        // end of a veth pair removes the other too.
        if (m_boardHost)
            netns::shell(std::string("ip link del ") + kPcDevice);
        m_boardHost.reset();
    }
};

TG_NETNS_TEST_MAIN(TestUsrBroadcast)

#include "tst_usr_broadcast.moc"
