// The TCP link to Tarvolent Server and the players' upload service, against a peer on 127.0.0.1.
// It runs in a network of its own, so that looking up a name that does not exist asks no name
// server outside.
#include "calibration/TarvolentServerLink.h"
#include "../tarvolent_peer.h"
#include "tests/netns_sandbox.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

using Peer = TarvolentPeer;

// The link is taken by value, so the caller's configuration stays as it was. Only the three ports
// are replaced; budgets, pauses and waits keep the values of the configuration passed in, which
// lets a test run with the real timings of either window.
TarvolentLinkConfig linkTo(const Peer &peer, TarvolentLinkConfig link = TarvolentLinkConfig::mainWindow())
{
    link.commandPort = peer.commandPort();
    link.servicePort = peer.servicePort();
    link.dataPort = peer.dataPort();
    return link;
}

// Returns an empty string when the file cannot be opened or is written short, so a caller can
// check the path. The QFile closes as the function returns, so the content is flushed before the
// path is used.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return {};
    return path;
}

// The seed is fixed, so the same size gives the same bytes in each run and a failure can be
// repeated.
QByteArray randomBytes(qsizetype size)
{
    // The buffer starts uninitialized; the loop below writes each index from 0 to size - 1, so no
    // undefined byte is left.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

// A port on 127.0.0.1 that nothing listens on.
quint16 deadPort()
{
    // Port 0 lets the system choose a free port. Closing the probe again is what makes a later
    // connection to it be refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The port has to be read before close(): a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data fills the table
// for the test of the same name. Such a test runs once per row, so its peer, sockets and temporary
// files are built anew for each row.
class TarvolentLinkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandLinesAreExact_data();
    void commandLinesAreExact();
    void uvLutUpdateRefusesHostNames_data();
    void uvLutUpdateRefusesHostNames();
    void uploadsAreFramed_data();
    void uploadsAreFramed();
    void completionReplies_data();
    void completionReplies();
    void headerLimitKeepsTheDataPortClean_data();
    void headerLimitKeepsTheDataPortClean();
    void connectionOutcomes_data();
    void connectionOutcomes();
    void refusedAttemptsPauseBriefly_data();
    void refusedAttemptsPauseBriefly();
    void unresolvableHostFailsAtOnce();
    void slowPeerIsCancelled_data();
    void slowPeerIsCancelled();
    void missingFileConnectsNowhere();
    void matrixUploadReportsProgress_data();
    void matrixUploadReportsProgress();
    void matrixUploadRefusals();
};

// The expected lines fix the whole wire format: key order, no spaces between tokens, and one
// newline at the end. The warp index is held to 1..8, so 0 goes out as 1, 12 as 8, and 3 stays 3.
void TarvolentLinkTest::commandLinesAreExact_data()
{
    QTest::addColumn<bool>("viewMesh");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("warp");
    QTest::addColumn<QByteArray>("expected");

    // The peer listens on the loopback only, so the line reaching it shows that a server of blanks
    // was taken as the local host.
    QTest::newRow("uvlut, warp 0 goes as 1, blank server is the local host")
        << false << QStringLiteral("   ") << QStringLiteral("10.0.0.5") << 0
        << QByteArray(R"({"command":"uvlut_update","target_ip":"10.0.0.5","warpeditor_index":1})"
                      "\n");
    // Only the server has to be a numeric address here; the target is passed on as text, so a name
    // such as player-2 is accepted.
    QTest::newRow("uvlut, warp 12 goes as 8, spaces trimmed")
        << false << QStringLiteral(" 127.0.0.1 ") << QStringLiteral("player-2") << 12
        << QByteArray(R"({"command":"uvlut_update","target_ip":"player-2","warpeditor_index":8})"
                      "\n");
    // The view mesh command accepts localhost as its server, which the UV LUT command refuses.
    QTest::newRow("view mesh to a host name")
        << true << QStringLiteral("localhost") << QStringLiteral("192.168.1.20") << 3
        << QByteArray(R"({"command":"viewmesh_update","target_ip":"192.168.1.20","warpeditor_index":3})"
                      "\n");
    // An empty server string also leads to the local host. The backslash in the raw string is a
    // real character on the wire, as JSON needs it before a quote inside a string. Warp 8 is the
    // upper edge and goes out unchanged.
    QTest::newRow("view mesh, target with a quote is escaped")
        << true << QString() << QStringLiteral("a\"b") << 8
        << QByteArray(R"({"command":"viewmesh_update","target_ip":"a\"b","warpeditor_index":8})"
                      "\n");
}

void TarvolentLinkTest::commandLinesAreExact()
{
    QFETCH(bool, viewMesh);
    QFETCH(QString, server);
    QFETCH(QString, target);
    QFETCH(int, warp);
    QFETCH(QByteArray, expected);

    Peer peer({Peer::Step{}});
    const TarvolentLinkConfig link = linkTo(peer);
    QString error;
    // The view mesh call is given its port as an argument, while the UV LUT call has no such
    // argument and takes the port from the link. Both have to lead to the same peer.
    const bool sent = viewMesh
                          ? sendTarvolentServerViewMeshUpdate(server, peer.commandPort(), target, warp, &error, link)
                          : sendTarvolentServerUvLutUpdate(server, target, warp, &error, link);
    QVERIFY2(sent, qPrintable(error));
    const auto exchanges = peer.exchanges();
    // A failed QCOMPARE returns from the test, so this check also guards the access to
    // exchanges[0] below.
    QCOMPARE(exchanges.size(), 1);
    QCOMPARE(exchanges[0].command, expected);
}

// The UV LUT command wants a bare numeric address. A name is refused even if it would resolve, as
// localhost does, and so is an address with a port behind it.
void TarvolentLinkTest::uvLutUpdateRefusesHostNames_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("name") << QStringLiteral("localhost");
    QTest::newRow("name with spaces") << QStringLiteral("  media-server ");
    QTest::newRow("address with port") << QStringLiteral("127.0.0.1:17779");
}

void TarvolentLinkTest::uvLutUpdateRefusesHostNames()
{
    QFETCH(QString, server);
    // The listener is only a witness. For the localhost row a connection made in spite of the
    // refusal would arrive here, and the wait at the end would see it.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    TarvolentLinkConfig link;
    link.commandPort = listener.serverPort();
    QString error;
    QVERIFY(!sendTarvolentServerUvLutUpdate(server, QStringLiteral("127.0.0.1"), 1, &error, link));
    // The message quotes the server without its outer spaces, so "  media-server " is reported as
    // "media-server".
    QCOMPARE(error, QStringLiteral("Invalid Tarvolent Server IP: %1").arg(server.trimmed()));
    QVERIFY(!listener.waitForNewConnection(300));
}

void TarvolentLinkTest::uploadsAreFramed_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("savePath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");

    // The length 11 is given because the content holds a zero byte: eight letters, then 0, 1 and
    // 2. Without it the constructor would stop at the zero and keep 8 bytes.
    QTest::newRow("service upload of a small table")
        << QStringLiteral("service_upload") << QStringLiteral("uvlut") << QStringLiteral("display_3.uvlut")
        << QByteArray("TLGUVLUT\0\x01\x02", 11);
    QTest::newRow("empty file: size \"0\" and no content")
        << QStringLiteral("server_upload") << QStringLiteral("viewmesh") << QStringLiteral("viewmesh.obj")
        << QByteArray();
    // This is 2109497 bytes, two full MiB and a remainder of 12345. Random content makes a lost,
    // repeated or swapped piece show up in the comparison, which a constant fill would hide.
    QTest::newRow("several chunks") << QStringLiteral("server_upload") << QStringLiteral("viewmesh")
                                    << QStringLiteral("big.obj") << randomBytes(2 * 1048576 + 12345);
}

void TarvolentLinkTest::uploadsAreFramed()
{
    QFETCH(QString, command);
    QFETCH(QString, savePath);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    const QString path = writeFile(dir, name, content);
    QVERIFY(!path.isEmpty());
    Peer::Step step;
    // The listener chosen here and the port chosen below have to agree: service_upload goes to the
    // service port, the other command to the command port.
    step.listener = command == QLatin1String("service_upload") ? Peer::Listener::Service : Peer::Listener::Command;
    step.upload = true;
    // The reply has to carry a completion marker, or the upload would return false although all
    // bytes had arrived.
    step.reply = R"({"action":"allfinish"})";
    Peer peer({step});
    const TarvolentLinkConfig link = linkTo(peer);
    const quint16 port = command == QLatin1String("service_upload") ? peer.servicePort() : peer.commandPort();

    QString error;
    QVERIFY2(uploadFileToTarvolentServer(QStringLiteral("127.0.0.1"), port, command, savePath, path, &error, link),
             qPrintable(error));
    const auto exchanges = peer.exchanges();
    QCOMPARE(exchanges.size(), 1);
    // The command line names only the command and the save path, for example
    // {"command":"service_upload","savepath":"uvlut"} and a newline. File name and size travel on
    // the data connection.
    QCOMPARE(exchanges[0].command,
             QByteArray(R"({"command":")") + command.toUtf8() + R"(","savepath":")" + savePath.toUtf8() + "\"}\n");
    QVERIFY(exchanges[0].dataConnected);
    // Sizes are written as JSON strings, not numbers, so the empty file gives "size":["0"].
    const QByteArray header = R"({"files":[")" + name.toUtf8() + R"("],"size":[")" +
                              QByteArray::number(content.size()) + "\"]}";
    // Two length bytes stand before the header and the raw content follows it with no separator.
    // For display_3.uvlut the header has 43 bytes and the content 11, so 2 + 43 + 11 = 56 bytes
    // arrive.
    QCOMPARE(exchanges[0].data.size(), 2 + header.size() + content.size());
    QCOMPARE(exchanges[0].data.left(2 + header.size()), framedUploadHeader(header));
    // QVERIFY prints only the expression when it fails, not the megabytes of content on both
    // sides.
    QVERIFY(exchanges[0].data.mid(2 + header.size()) == content);
}

// An empty error column means that the upload has to succeed; any other text is the exact message
// of a failed one.
void TarvolentLinkTest::completionReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("error");

    // The ending travels through the table as an int and is cast back to the enum in the test.
    const int afterReply = int(Peer::Ending::CloseAfterReply);
    QTest::newRow("action allfinish") << QByteArray(R"({"action":"allfinish","n":1})") << afterReply << QString();
    QTest::newRow("action finish")
        << QByteArray(R"({"action":"finish"})") << afterReply << QString();
    QTest::newRow("finish under any key") << QByteArray(R"({"state":"finish"})") << afterReply << QString();
    // The marker counts as a quoted string anywhere in the reply, so neither the key nor the shape
    // of the JSON matters.
    QTest::newRow("allfinish in an array") << QByteArray(R"(["busy","allfinish"])") << afterReply << QString();
    // The connection stays open here, so success has to come from the marker itself and not from
    // the peer closing.
    QTest::newRow("answer kept open until judged")
        << QByteArray(R"({"action":"allfinish"})") << int(Peer::Ending::HoldOpen) << QString();
    // The marker is compared with its case. A reply that does not confirm is repeated in the error
    // below the first line, so the user sees what the service said.
    QTest::newRow("Finish in another case")
        << QByteArray(R"({"action":"Finish"})") << afterReply
        << QStringLiteral("TarvolentService response did not confirm completion:\n{\"action\":\"Finish\"}");
    // The quotes belong to the marker: the bare word finish does not count.
    QTest::newRow("finish without quotes")
        << QByteArray("finish") << afterReply
        << QStringLiteral("TarvolentService response did not confirm completion:\nfinish");
    // The reply is kept up to 64 KiB; a peer streaming more without a marker is judged there.
    QTest::newRow("endless reply without a marker")
        << QByteArray(100000, 'x') << int(Peer::Ending::HoldOpen)
        << QStringLiteral("TarvolentService response did not confirm completion:\n") + QString(65536, u'x');
    // No reply at all has a message of its own, apart from that for a reply without a marker.
    QTest::newRow("peer closes without a word")
        << QByteArray() << int(Peer::Ending::CloseSilently)
        << QStringLiteral("File upload finished, but TarvolentService did not return an allfinish response.");
}

void TarvolentLinkTest::completionReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, ending);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("viewmesh.obj"), "v 0 0 0\n");
    Peer::Step step;
    step.upload = true;
    step.reply = reply;
    step.ending = Peer::Ending(ending);
    Peer peer({step});
    const TarvolentLinkConfig link = linkTo(peer);

    QElapsedTimer clock;
    clock.start();
    QString actual;
    const bool ok = uploadFileToTarvolentServer(QStringLiteral("127.0.0.1"), peer.commandPort(),
                                                QStringLiteral("server_upload"), QStringLiteral("viewmesh"), path,
                                                &actual, link);
    // The one error column decides both the expected result and the expected text. On success the
    // error string has to stay empty.
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(actual, error);
    // A closed connection or a marker ends the wait; only a silent open one would use it up.
    QVERIFY2(clock.elapsed() < link.replyWaitMs / 2, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(peer.exchanges().size(), 1);
}

// The length in front of the header has two bytes, so 65535 is the largest value it can hold. The
// rows test both sides of that edge and one ordinary size.
void TarvolentLinkTest::headerLimitKeepsTheDataPortClean_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("65535 bytes go out") << 65535;
    QTest::newRow("65536 bytes are refused") << 65536;
    QTest::newRow("small") << 27;
}

void TarvolentLinkTest::headerLimitKeepsTheDataPortClean()
{
    QFETCH(int, size);
    Peer::Step step;
    step.listener = Peer::Listener::Data;
    Peer peer({step});
    const QByteArray header(size, 'h');

    QTcpSocket socket;
    QString error;
    QVERIFY2(connectToTarvolentServer(socket, QStringLiteral("127.0.0.1"), peer.dataPort(), 5000, &error),
             qPrintable(error));
    const bool written = writeFramedUploadHeader(socket, header, &error);
    // disconnectFromHost() sends what is still buffered before it closes, so a large header is not
    // cut off.
    socket.disconnectFromHost();
    // The socket may already be closed by now, and waiting on an unconnected socket gives a
    // warning and fails.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    const auto exchanges = peer.exchanges();
    QCOMPARE(exchanges.size(), 1);
    // The connection was made before the header was refused, so the peer still records one
    // exchange. Its data has to be empty: not even the two length bytes may go out ahead of the
    // refusal.
    if (size > 65535) {
        QVERIFY(!written);
        QCOMPARE(error, QStringLiteral("File transfer header is too large."));
        QCOMPARE(exchanges[0].data.size(), 0);
    } else {
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(exchanges[0].data, framedUploadHeader(header));
    }
}

void TarvolentLinkTest::connectionOutcomes_data()
{
    QTest::addColumn<int>("listener"); // 0 nothing, 1 a listener that never answers, 2 a server starting late
    QTest::addColumn<int>("budget");
    QTest::addColumn<QString>("reason"); // empty: the line arrives
    // A refusal is a server not yet listening: tried again until the budget is spent.
    QTest::newRow("refused until the budget is spent") << 0 << 900 << QStringLiteral("Connection refused");
    QTest::newRow("unanswered, short injected budget") << 1 << 900 << QStringLiteral("Socket operation timed out");
    QTest::newRow("a server listening 2 s after the command gets it")
        << 2 << TarvolentLinkConfig::mainWindow().connectBudgetMs << QString();
}

void TarvolentLinkTest::connectionOutcomes()
{
    QFETCH(int, listener);
    QFETCH(int, budget);
    QFETCH(QString, reason);
    constexpr int kLateMs = 2000;
    // Only the peer that the row needs is built. Both variables live to the end of the test, so
    // the port remains in use while the command is being sent.
    std::optional<FullListener> full;
    std::optional<Peer> late;
    quint16 port = 0;
    if (listener == 0) {
        port = deadPort();
    } else if (listener == 1) {
        full.emplace();
        QVERIFY2(full->full(), "the listener's queue did not fill up");
        port = full->port;
    } else {
        // The peer's port is known at once, though it starts to listen only kLateMs later; the
        // command is therefore sent to a port that refuses at first.
        late.emplace(QList<Peer::Step>{Peer::Step{}}, 15000, kLateMs);
        port = late->commandPort();
    }
    TarvolentLinkConfig link;
    link.commandPort = port;
    link.connectBudgetMs = budget;

    QElapsedTimer clock;
    clock.start();
    QString error;
    const bool sent = sendTarvolentServerUvLutUpdate(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), 1,
                                                     &error, link);
    const qint64 elapsed = clock.elapsed();
    if (reason.isEmpty()) {
        QVERIFY2(sent, qPrintable(error));
        // The peer is built before the clock starts, so its 2000 ms can end slightly earlier on
        // this clock. The 50 ms allow for that.
        QVERIFY2(elapsed >= kLateMs - 50, qPrintable(QString::number(elapsed)));
        // Soon after it listens: a refused attempt ends at once and the next follows its pause.
        QVERIFY2(elapsed < kLateMs + link.attemptMs + link.retryPauseMs + 500, qPrintable(QString::number(elapsed)));
        const auto exchanges = late->exchanges();
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchanges[0].command,
                 QByteArray(R"({"command":"uvlut_update","target_ip":"127.0.0.1","warpeditor_index":1})" "\n"));
        return;
    }
    QVERIFY(!sent);
    // The reason in brackets tells the two failures apart: a port that refuses, and a listener
    // that never takes the connection.
    QCOMPARE(error, QStringLiteral("Could not connect to 127.0.0.1:%1 (%2)").arg(port).arg(reason));
    // The whole budget, and at most one more attempt and pause after it.
    QVERIFY2(elapsed >= budget, qPrintable(QString::number(elapsed)));
    // The limit is the budget plus one attempt and one pause; the further 1500 ms are slack for a
    // loaded machine.
    QVERIFY2(elapsed < budget + link.attemptMs + link.retryPauseMs + 1500, qPrintable(QString::number(elapsed)));
}

void TarvolentLinkTest::refusedAttemptsPauseBriefly_data()
{
    QTest::addColumn<bool>("calibrationWindow");
    QTest::newRow("main window's link") << false;
    QTest::newRow("calibration window's link") << true;
}

// Between two attempts lies a pause of 120 ms: no spinning against a refusing port, and a
// server that has just begun to listen is reached within a blink. A refused attempt on the
// loopback ends at once, so the time from one attempt's start to the next is the pause.
void TarvolentLinkTest::refusedAttemptsPauseBriefly()
{
    QFETCH(bool, calibrationWindow);
    const TarvolentLinkConfig link =
        calibrationWindow ? TarvolentLinkConfig::calibrationDialog() : TarvolentLinkConfig::mainWindow();
    const quint16 port = deadPort();
    // The test hands in its own socket, so it can watch the state changes of each attempt from
    // outside. The signal has to be connected before the call, or the first start would be missed.
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    QList<double> starts;
    connect(&socket, &QAbstractSocket::stateChanged, this, [&](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState)
            starts << double(clock.nsecsElapsed()) / 1e6;
    });
    QString error;
    QVERIFY(!connectToTarvolentServer(socket, QStringLiteral("127.0.0.1"), port, 900, &error, link));
    QCOMPARE(error, QStringLiteral("Could not connect to 127.0.0.1:%1 (Connection refused)").arg(port));
    // Three starts give at least two gaps to measure. With pauses of 120 ms the budget of 900 ms
    // leaves room for more.
    QVERIFY2(starts.size() >= 3, qPrintable(QString::number(starts.size())));
    double shortest = 1e9;
    // Each gap needs a predecessor, so the loop begins at 1. The lower limit of 115 ms leaves 5 ms
    // for a timer that fires early.
    for (qsizetype i = 1; i < starts.size(); ++i)
        shortest = std::min(shortest, starts[i] - starts[i - 1]);
    // The shortest gap: a loaded machine makes some longer, none shorter than the pause.
    QVERIFY2(shortest >= 115.0 && shortest < 400.0, qPrintable(QString::number(shortest)));
}

// A name that does not resolve is looked up once: no later attempt would find it.
void TarvolentLinkTest::unresolvableHostFailsAtOnce()
{
    // Without the separate network the lookup would reach a real name server, so the test is
    // skipped and not failed.
    if (!netns::unavailableReason().empty())
        QSKIP(("a name lookup would leave the machine: " + netns::unavailableReason()).c_str());
    QTcpSocket socket;
    // Each lookup passes once through HostLookupState, so this counter is the proof that no second
    // one was made; the time limit alone would not show it.
    int lookups = 0;
    connect(&socket, &QAbstractSocket::stateChanged, this, [&lookups](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::HostLookupState)
            ++lookups;
    });
    const TarvolentLinkConfig link = TarvolentLinkConfig::calibrationDialog();
    // The top-level domain invalid is reserved and never resolves.
    const QString host = QStringLiteral("media-server.site.invalid");
    QElapsedTimer clock;
    clock.start();
    QString error;
    QVERIFY(!connectToTarvolentServer(socket, host, 17779, link.connectBudgetMs, &error, link));
    QVERIFY2(clock.elapsed() < link.connectBudgetMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(lookups, 1);
    QCOMPARE(error, QStringLiteral("Could not connect to %1:17779 (Host not found)").arg(host));
}

void TarvolentLinkTest::slowPeerIsCancelled_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("waits out its reply budget") << false;
    QTest::newRow("the caller cancels") << true;
}

// A service that takes the file and then says nothing, keeping the connection open.
void TarvolentLinkTest::slowPeerIsCancelled()
{
    QFETCH(bool, cancel);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("viewmesh.obj"), "v 0 0 0\n");
    Peer::Step step;
    step.upload = true;
    step.ending = Peer::Ending::HoldOpen;
    Peer peer({step});
    // With cancelling, the reply wait is set to 30 s, far beyond the 300 ms of the timer, so the
    // cancellation comes long before the wait could run out. The other row keeps the main window's
    // own wait.
    TarvolentLinkConfig link = linkTo(peer);
    // The real budget: a coarse timer ends a wait this long tens of milliseconds early.
    link.replyWaitMs = cancel ? 30000 : TarvolentLinkConfig::mainWindow().replyWaitMs;
    bool cancelled = false;
    // The flag is captured by reference, so the link sees the change that the timer makes while
    // the upload is still waiting. In the row without cancelling the timer writes false and
    // changes nothing.
    link.cancelled = [&cancelled] { return cancelled; };
    // A timer runs only when the wait runs the event loop.
    QTimer::singleShot(300, [&cancelled, cancel] { cancelled = cancel; });

    QString error;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!uploadFileToTarvolentServer(QStringLiteral("127.0.0.1"), peer.commandPort(),
                                         QStringLiteral("server_upload"), QStringLiteral("viewmesh"), path, &error,
                                         link));
    if (!cancel)
        QVERIFY2(clock.elapsed() >= link.replyWaitMs, qPrintable(QString::number(clock.elapsed())));
    // The two rows are told apart by the message, since both calls return false.
    QCOMPARE(error, cancel ? tarvolentLinkCancelledText()
                           : QStringLiteral("File upload finished, but TarvolentService did not return an allfinish "
                                            "response."));
    const auto exchanges = peer.exchanges();
    QCOMPARE(exchanges.size(), 1);
    // The file had arrived complete in both rows; only its confirmation was missing.
    QVERIFY(exchanges[0].data.endsWith("v 0 0 0\n"));
}

void TarvolentLinkTest::missingFileConnectsNowhere()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gone.obj"));
    QString error;
    QVERIFY(!uploadFileToTarvolentServer(QStringLiteral("127.0.0.1"), listener.serverPort(),
                                         QStringLiteral("server_upload"), QStringLiteral("viewmesh"), path, &error));
    QCOMPARE(error, QStringLiteral("File does not exist:\n%1").arg(QDir::toNativeSeparators(path)));
    // A directory exists but is not a file, and it is refused with the same message.
    QVERIFY(!uploadFileToTarvolentServer(QStringLiteral("127.0.0.1"), listener.serverPort(),
                                         QStringLiteral("server_upload"), QStringLiteral("viewmesh"), dir.path(),
                                         &error));
    QVERIFY(error.startsWith(QStringLiteral("File does not exist:\n")));
    // One wait covers both calls, since a connection from either would still be queued at the
    // listener.
    QVERIFY(!listener.waitForNewConnection(300));
}

// The percentages are compared as a whole list, so order, number and values are all fixed. 30 and
// 38 come before the content, 78 and 85 after it.
void TarvolentLinkTest::matrixUploadReportsProgress_data()
{
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("second");
    QTest::addColumn<QList<int>>("percents");

    // The chunks are 1 MiB, six from the first file and four from the second. Their ten values fit
    // 42 + 33 * sent / total, cut to a whole number: 45.3 gives 45 after the first chunk, 51.9
    // gives 51 after the third, and the tenth ends at 75.
    QTest::newRow("10 MiB in ten chunks") << qsizetype(6 * 1048576) << qsizetype(4 * 1048576)
                                          << QList<int>{30, 38, 45, 48, 51, 55, 58, 61, 65, 68, 71, 75, 78, 85};
    QTest::newRow("empty files: no upload step") << qsizetype(0) << qsizetype(0) << QList<int>{30, 38, 78, 85};
}

void TarvolentLinkTest::matrixUploadReportsProgress()
{
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, second);
    QFETCH(QList<int>, percents);

    QTemporaryDir dir;
    // The two contents differ in kind, random bytes against a run of m, so files sent in the wrong
    // order do not compare equal.
    const QByteArray a = randomBytes(first), b = QByteArray(second, 'm');
    const QList<QString> files{writeFile(dir, QStringLiteral("matrix.txt"), a),
                               writeFile(dir, QStringLiteral("target.obj"), b)};
    Peer::Step step;
    step.upload = true;
    step.reply = R"({"action":"finish"})";
    Peer peer({step});
    const TarvolentLinkConfig link = linkTo(peer, TarvolentLinkConfig::calibrationDialog());

    QList<int> reported;
    QStringList texts;
    QString error;
    QVERIFY2(uploadMatrixFilesToTarvolentServer(
                 QStringLiteral("127.0.0.1"), peer.commandPort(), files,
                 [&](int percent, const QString &text) {
                     reported << percent;
                     texts << text;
                 },
                 &error, link),
             qPrintable(error));
    QCOMPARE(reported, percents);
    QCOMPARE(texts.last(), QStringLiteral("Matrix files uploaded."));
    // The last chunk's text stands third from the end, before those for 78 and 85. Both %1 take
    // the same number, so the larger row expects 10485760 / 10485760 bytes. With empty files there
    // is no such text to look for.
    if (first + second > 0)
        QCOMPARE(texts.at(texts.size() - 3),
                 QStringLiteral("Uploading Matrix files (%1 / %1 bytes)...").arg(first + second));

    const auto exchanges = peer.exchanges();
    QCOMPARE(exchanges.size(), 1);
    QCOMPARE(exchanges[0].command, QByteArray(R"({"command":"server_upload","savepath":"matrix"})"
                                              "\n"));
    // Both files share one header, names and sizes in the same order, and their contents follow
    // back to back. The receiver can find the border only through the sizes.
    const QByteArray header = R"({"files":["matrix.txt","target.obj"],"size":[")" + QByteArray::number(first) +
                              R"(",")" + QByteArray::number(second) + "\"]}";
    QVERIFY(exchanges[0].data == framedUploadHeader(header) + a + b);
}

void TarvolentLinkTest::matrixUploadRefusals()
{
    QTemporaryDir dir;
    const QString present = writeFile(dir, QStringLiteral("matrix.txt"), "1 0 0 0\n");
    const QString missing = dir.filePath(QStringLiteral("target.obj"));
    QString error;
    // The message is about the number of files, not about a failed connection to port 1: the list
    // is checked before connecting.
    QVERIFY(!uploadMatrixFilesToTarvolentServer(QStringLiteral("127.0.0.1"), 1, {present}, {}, &error));
    QCOMPARE(error, QStringLiteral("Matrix update requires exactly two files."));
    // The count is right here, so the check for existence is reached, and it names the file that
    // is missing.
    QVERIFY(!uploadMatrixFilesToTarvolentServer(QStringLiteral("127.0.0.1"), 1, {present, missing}, {}, &error));
    QCOMPARE(error, QStringLiteral("Matrix update file does not exist: %1").arg(QDir::toNativeSeparators(missing)));

    // Without any reply the two files are still on their way, but the update is not confirmed.
    Peer::Step step;
    step.upload = true;
    step.ending = Peer::Ending::CloseSilently;
    // The copy keeps upload = true and changes only the reply and the ending. The peer plays its
    // steps in order, one for each of the two uploads below.
    Peer::Step answered = step;
    answered.reply = "ok";
    answered.ending = Peer::Ending::CloseAfterReply;
    Peer peer({step, answered});
    const TarvolentLinkConfig link = linkTo(peer, TarvolentLinkConfig::calibrationDialog());
    // This creates the very path that had to be missing above, so it must stay after that check.
    const QString other = writeFile(dir, QStringLiteral("target.obj"), "v 0 0 0\n");
    QVERIFY(!uploadMatrixFilesToTarvolentServer(QStringLiteral("127.0.0.1"), peer.commandPort(), {present, other},
                                                {}, &error, link));
    QCOMPARE(error, QStringLiteral("Matrix files were transferred, but the server did not confirm upload completion."));
    // A reply without a marker is repeated in the message, here "ok", while the silent close
    // before it has a text without any reply.
    QVERIFY(!uploadMatrixFilesToTarvolentServer(QStringLiteral("127.0.0.1"), peer.commandPort(), {present, other},
                                                {}, &error, link));
    QCOMPARE(error, QStringLiteral("Tarvolent Server did not confirm Matrix upload completion: ok"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// file has to be included after it, as the next line does.
TG_NETNS_TEST_MAIN(TarvolentLinkTest)
#include "tst_tarvolent_link.moc"
