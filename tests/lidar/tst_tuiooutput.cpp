// TUIO 1.1 output: the bundle's bytes, read back by a small OSC reader of the test's own;
// tracks mapped into the TUIO region with flips and velocities; and what the scan view
// sends over UDP, read by oscdump (liblo-tools) listening on the loopback.
#include <QtTest>

#include "lidar/LidarScanWidget.h"
#include "lidar/TuioOutput.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/lidar_test_support.h"
#include "tests/lidar/osc_reader.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUdpSocket>

#include <cstring>

namespace {

const QList<QPointF> kDefaultRegion = {QPointF(-5, 5), QPointF(5, 5), QPointF(5, -5), QPointF(-5, -5)};

// oscdump on a loopback port, its lines collected as they come.
class OscDump {
public:
    ~OscDump()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("oscdump"));
        if (program.isEmpty())
            return false;
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::LocalHost, 0))
            return false;
        port = probe.localPort();
        probe.close();
        process.setProgram(program);
        process.setArguments({QStringLiteral("-L"), QString::number(port)});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        // Ready once it prints a probe.
        for (int attempt = 0; attempt < 100; ++attempt) {
            sendProbe(-1);
            if (waitForLine(QStringLiteral("/probe i -1"), 100))
                return true;
        }
        return false;
    }

    void sendProbe(int marker)
    {
        QByteArray message("/probe\0\0,i\0\0", 12);
        const char bytes[4] = {char(marker >> 24), char(marker >> 16), char(marker >> 8), char(marker)};
        message.append(bytes, 4);
        QUdpSocket socket;
        socket.writeDatagram(message, QHostAddress::LocalHost, port);
    }

    bool waitForLine(const QString &needle, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            read();
            for (const QString &line : lines)
                if (line.contains(needle))
                    return true;
            process.waitForReadyRead(20);
        }
        read();
        for (const QString &line : lines)
            if (line.contains(needle))
                return true;
        return false;
    }

    // Everything the view sent before now: a probe sent after it arrives after it.
    QStringList tuioLinesUpToNow()
    {
        sendProbe(++marker);
        const QString needle = QStringLiteral("/probe i %1").arg(marker);
        if (!waitForLine(needle, 5000))
            return {QStringLiteral("probe %1 never arrived").arg(marker)};
        QStringList tuio;
        for (const QString &line : lines) {
            if (line.contains(needle))
                break;
            if (line.contains(QLatin1String("/tuio/2Dcur")))
                tuio << line.section(QLatin1Char(' '), 1);
        }
        lines.clear();
        return tuio;
    }

    quint16 port = 0;

private:
    void read()
    {
        buffer += process.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(buffer.left(end)).trimmed();
            buffer.remove(0, end + 1);
        }
    }

    QProcess process;
    QByteArray buffer;
    QStringList lines;
    int marker = 0;
};

QList<int> fseqValues(const QStringList &lines)
{
    QList<int> values;
    static const QRegularExpression fseq(QStringLiteral("^/tuio/2Dcur si \"fseq\" (-?\\d+)$"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = fseq.match(line);
        if (m.hasMatch())
            values << m.captured(1).toInt();
    }
    return values;
}

// Waits until every pass asked of the view's processor has come back.
bool waitForJob(LidarScanWidget &view)
{
    return QTest::qWaitFor([&] { return view.processingIdle(); }, 5000);
}

void feedObject(LidarScanWidget &view, const QPointF &centre)
{
    view.setCombinedScanData({}, {}, {}, {}, {}, {}, {}, objectPoints(centre));
}

void useDetection(LidarScanWidget &view, int confirmationScans)
{
    view.setCenterDetectionSettings(true, 0.5, 3, 0.5, 5, confirmationScans, 0.02, 0.08, 10, 1.5, 0.5, false, 1.0,
                                    0.05, 1.0);
}

} // namespace

Q_DECLARE_METATYPE(LidarTrack)

class TestTuioOutput : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void emptyBundleBytes();
    void twoCursorBundle();
    void cursors_data();
    void cursors();
    void degenerateRegionSendsNothing();
    void viewBundlesReadByOscdump();
    void lastBundleWhenTheOutputStops_data();
    void lastBundleWhenTheOutputStops();
    void pinWarpSetter();
};

void TestTuioOutput::emptyBundleBytes()
{
    const QByteArray expected = QByteArray::fromHex("2362756e646c6500" "0000000000000001"     // bundle, time tag
                                                    "00000018" "2f7475696f2f324463757200" // alive: size, address
                                                    "2c730000" "616c697665000000"         // ",s", "alive"
                                                    "0000001c" "2f7475696f2f324463757200" // fseq: size, address
                                                    "2c736900" "6673657100000000" "0000002a"); // ",si", "fseq", 42
    const QByteArray bundle = encodeTuioBundle({}, 42);
    QCOMPARE(bundle.size(), 76);
    QCOMPARE(bundle.toHex(), expected.toHex());
}

void TestTuioOutput::twoCursorBundle()
{
    const QList<TuioCursor> cursors = {{3, 0.25, 0.75, 1.5, -2.0}, {7, 1.25, -0.5, 0.0, 0.125}};
    const QByteArray bundle = encodeTuioBundle(cursors, 9);
    QCOMPARE(bundle.size(), 200);
    // The alive type tags: comma, s, i, i and four zero bytes.
    QCOMPARE(bundle.mid(32, 8), QByteArray(",sii\0\0\0\0", 8));

    const QList<OscMessage> messages = parseBundle(bundle);
    QCOMPARE(messages.size(), 4);
    for (const OscMessage &m : messages)
        QCOMPARE(m.address, QByteArray("/tuio/2Dcur"));
    QCOMPARE(messages[0].tags, QByteArray(",sii"));
    QCOMPARE(messages[0].args, (QVariantList{QStringLiteral("alive"), 3, 7}));
    QCOMPARE(messages[1].tags, QByteArray(",sifffff"));
    QCOMPARE(messages[1].args, (QVariantList{QStringLiteral("set"), 3, 0.25, 0.75, 1.5, -2.0, 0.0}));
    QCOMPARE(messages[2].args, (QVariantList{QStringLiteral("set"), 7, 1.25, -0.5, 0.0, 0.125, 0.0}));
    QCOMPARE(messages[3].tags, QByteArray(",si"));
    QCOMPARE(messages[3].args, (QVariantList{QStringLiteral("fseq"), 9}));

    // A cursor adds 60 bytes, and 4 more where the alive tags need the next multiple of 4.
    const QList<TuioCursor> one = {{1, 0, 0, 0, 0}};
    QCOMPARE(encodeTuioBundle(one, 0).size(), 136);
    QCOMPARE(encodeTuioBundle(one + cursors, 0).size(), 260);
    QCOMPARE(encodeTuioBundle(one + cursors + cursors, 0).size(), 380);
    QCOMPARE(encodeTuioBundle(cursors + cursors + cursors, 0).size(), 444);
}

void TestTuioOutput::cursors_data()
{
    QTest::addColumn<LidarTrack>("track");
    QTest::addColumn<bool>("flipX");
    QTest::addColumn<bool>("flipY");
    QTest::addColumn<QList<double>>("cursor"); // x, y, velocity x, velocity y; empty: not sent

    const auto moving = [](double x, double y, double vx, double vy) {
        LidarTrack t = trackAt(5, x, y);
        t.vx = vx;
        t.vy = vy;
        return t;
    };
    QTest::newRow("origin is the middle") << trackAt(5, 0, 0) << false << false << QList<double>{0.5, 0.5, 0, 0};
    QTest::newRow("first corner is (0, 0)") << trackAt(5, -5, 5) << false << false << QList<double>{0, 0, 0, 0};
    QTest::newRow("TUIO y grows downwards") << trackAt(5, 0, -5) << false << false << QList<double>{0.5, 1, 0, 0};
    QTest::newRow("velocity in unit squares per second")
        << moving(0, 0, 0.1, -0.05) << false << false << QList<double>{0.5, 0.5, 0.2, 0.1};
    QTest::newRow("flip X at the left edge") << moving(-5, 0, 0.1, 0) << true << false
                                             << QList<double>{1, 0.5, -0.2, 0};
    QTest::newRow("flip Y") << moving(0, 5, 0, 0.1) << false << true << QList<double>{0.5, 1, 0, 0.2};
    QTest::newRow("outside the region is not clamped") << trackAt(5, 10, 0) << false << false
                                                       << QList<double>{1.5, 0.5, 0, 0};
    QTest::newRow("tentative tracks are not sent") << trackAt(-1, 0, 0) << false << false << QList<double>();
}

void TestTuioOutput::cursors()
{
    QFETCH(LidarTrack, track);
    QFETCH(bool, flipX);
    QFETCH(bool, flipY);
    QFETCH(QList<double>, cursor);

    QList<TuioCursor> cursors;
    QVERIFY(tuioCursorsForTracks({track}, kDefaultRegion, flipX, flipY, 20.0, &cursors));
    if (cursor.isEmpty()) {
        QVERIFY(cursors.isEmpty());
        return;
    }
    QCOMPARE(cursors.size(), 1);
    const TuioCursor &c = cursors[0];
    QCOMPARE(c.sessionId, 5);
    const QList<double> actual = {c.x, c.y, c.vx, c.vy};
    for (qsizetype i = 0; i < 4; ++i)
        QVERIFY2(std::abs(actual[i] - cursor[i]) < 1e-9,
                 qPrintable(QStringLiteral("component %1: %2").arg(i).arg(actual[i])));
}

void TestTuioOutput::degenerateRegionSendsNothing()
{
    QList<TuioCursor> cursors;
    const QList<QPointF> collinear = {QPointF(-5, 5), QPointF(0, 5), QPointF(5, 5), QPointF(5, -5)};
    QVERIFY(!tuioCursorsForTracks({trackAt(1, 0, 0)}, collinear, false, false, 20.0, &cursors));

    // The job neither sends nor advances the sequence.
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
    DetectionJobInput input;
    input.tracks = {trackAt(1, 0, 0)};
    input.tuioSend = true;
    input.host = QStringLiteral("127.0.0.1");
    input.port = receiver.localPort();
    input.region = collinear;
    QCOMPARE(runDetectionJob(input).frameSequence, 0);
    input.region = kDefaultRegion;
    QCOMPARE(runDetectionJob(input).frameSequence, 1);
    QVERIFY(receiver.waitForReadyRead(3000));
    QCOMPARE(receiver.pendingDatagramSize(), qint64(136));
    QByteArray datagram(int(receiver.pendingDatagramSize()), '\0');
    receiver.readDatagram(datagram.data(), datagram.size());
    QCOMPARE(parseBundle(datagram).size(), 3);
    QVERIFY(!receiver.hasPendingDatagrams());
}

// What the view sends, as an independent OSC reader prints it: the alive, set and fseq
// messages of every pass, the sequence rising by one per bundle; a last bundle with an empty
// alive whenever the output stops (tracking cleared, output off, no region object), and
// nothing after it.
void TestTuioOutput::viewBundlesReadByOscdump()
{
    OscDump dump;
    QVERIFY2(dump.start(), "oscdump (liblo-tools, installed by tools/setup.sh) did not start");

    LidarScanWidget view;
    useDetection(view, 1);
    view.setTuioOutput(true, QStringLiteral("  127.0.0.1 "), dump.port, false, false);

    feedObject(view, QPointF(0, 0));
    QVERIFY(waitForJob(view));
    QCOMPARE(dump.tuioLinesUpToNow(), QStringList());
    QCOMPARE(view.tracks.size(), 1);

    // A hidden region object still sends.
    view.setTuioObject(true, false, false, 1000000);
    feedObject(view, QPointF(0, 0));
    QVERIFY(waitForJob(view));
    QCOMPARE(dump.tuioLinesUpToNow(),
             (QStringList{QStringLiteral("/tuio/2Dcur si \"alive\" 1"),
                          QStringLiteral("/tuio/2Dcur sifffff \"set\" 1 0.500000 0.500000 0.000000 0.000000 0.000000"),
                          QStringLiteral("/tuio/2Dcur si \"fseq\" 0")}));

    // Tracking stops (the frame is cleared): the client hears at once that the cursor is gone,
    // with the next sequence number; the next object takes the next id.
    view.clearScanData();
    QCOMPARE(dump.tuioLinesUpToNow(), (QStringList{QStringLiteral("/tuio/2Dcur s \"alive\""),
                                                   QStringLiteral("/tuio/2Dcur si \"fseq\" 1")}));
    feedObject(view, QPointF(-5, 5));
    QVERIFY(waitForJob(view));
    QCOMPARE(dump.tuioLinesUpToNow(),
             (QStringList{QStringLiteral("/tuio/2Dcur si \"alive\" 2"),
                          QStringLiteral("/tuio/2Dcur sifffff \"set\" 2 0.000000 0.000000 0.000000 0.000000 0.000000"),
                          QStringLiteral("/tuio/2Dcur si \"fseq\" 2")}));

    // Output off: one last bundle lets the cursor go, then nothing; back on, the sequence goes
    // on where it stopped.
    view.setTuioOutput(false, QStringLiteral("127.0.0.1"), dump.port, false, false);
    feedObject(view, QPointF(-5, 5));
    QVERIFY(waitForJob(view));
    QCOMPARE(dump.tuioLinesUpToNow(), (QStringList{QStringLiteral("/tuio/2Dcur s \"alive\""),
                                                   QStringLiteral("/tuio/2Dcur si \"fseq\" 3")}));
    view.setTuioOutput(true, QStringLiteral("127.0.0.1"), dump.port, true, false);
    for (int i = 0; i < 3; ++i) {
        feedObject(view, QPointF(-5, 5));
        QVERIFY(waitForJob(view));
    }
    const QStringList resumed = dump.tuioLinesUpToNow();
    QCOMPARE(fseqValues(resumed), (QList<int>{4, 5, 6}));
    QVERIFY(resumed.contains(
        QStringLiteral("/tuio/2Dcur sifffff \"set\" 2 1.000000 0.000000 0.000000 0.000000 0.000000")));
    QCOMPARE(view.tuioFrameSequence(), 7);

    // Without the region object the cursor is let go, and nothing more goes out.
    view.setTuioObject(false, true, false, -1);
    feedObject(view, QPointF(-5, 5));
    QVERIFY(waitForJob(view));
    QCOMPARE(dump.tuioLinesUpToNow(), (QStringList{QStringLiteral("/tuio/2Dcur s \"alive\""),
                                                   QStringLiteral("/tuio/2Dcur si \"fseq\" 7")}));
}

void TestTuioOutput::pinWarpSetter()
{
    LidarScanWidget view;
    view.selectedPins = {1, 2};
    const QList<QPointF> before = view.tuioPinWarpPoints();
    QCOMPARE(before, regularPinGrid(3, 3));

    // A list that does not fit the clamped grid keeps the previous grid and selection.
    view.setTuioPinWarp(true, 4, 3, regularPinGrid(3, 3));
    QCOMPARE(view.tuioPinColumns, 3);
    QCOMPARE(view.tuioPinWarpPoints(), before);
    QCOMPARE(view.selectedPins.size(), 2);
    QVERIFY(view.tuioPinWarpEnabled);

    view.setTuioPinWarp(true, 4, 3, regularPinGrid(4, 3));
    QCOMPARE(view.tuioPinColumns, 4);
    QCOMPARE(view.tuioPinRows, 3);
    QCOMPARE(view.tuioPinWarpPoints(), regularPinGrid(4, 3));
    QVERIFY(view.selectedPins.isEmpty());

    // Sizes are clamped to 2..10 before the count is checked.
    view.setTuioPinWarp(false, 40, 1, regularPinGrid(10, 2));
    QCOMPARE(view.tuioPinColumns, 10);
    QCOMPARE(view.tuioPinRows, 2);
    QVERIFY(!view.tuioPinWarpEnabled);
}

void TestTuioOutput::lastBundleWhenTheOutputStops_data()
{
    QTest::addColumn<bool>("closeTab");
    QTest::newRow("Send TUIO unchecked") << false;
    QTest::newRow("tab closed") << true;
}

// A client drops a touch only when an alive message stops listing it: when the output stops
// while someone is tracked, one bundle with an empty alive and the next sequence number goes
// out, and nothing after it.
void TestTuioOutput::lastBundleWhenTheOutputStops()
{
    QFETCH(bool, closeTab);
    TuioReceiver receiver;
    QVERIFY(receiver.open());
    auto tab = std::make_unique<LidarTab>();
    TrackedPerson person(*tab, receiver);
    QVERIFY(person.waitUntilListed());
    const int sequence = TuioReceiver::fseq(receiver.bundles.last());
    receiver.bundles.clear();

    if (closeTab) {
        tab.reset();
    } else {
        tab->tuioSendCheck->setChecked(false);
        // The person stays and is still tracked; the frames go nowhere.
        for (int i = 0; i < 3; ++i) {
            person.feed();
            tab->updateCombinedScanFrame();
            QVERIFY(QTest::qWaitFor([&] { return tab->scanView->processingIdle(); }, 5000));
        }
        QCOMPARE(tab->scanView->confirmedTrackPositions().size(), 1);
    }
    receiver.read(closeTab ? 200 : 0);
    QCOMPARE(receiver.bundles.size(), 1);
    QCOMPARE(TuioReceiver::alive(receiver.bundles[0]), QList<int>());
    QCOMPARE(TuioReceiver::fseq(receiver.bundles[0]), sequence + 1);
}

QTEST_MAIN(TestTuioOutput)
#include "tst_tuiooutput.moc"
