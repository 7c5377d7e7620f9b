// Hokuyo network settings against a SCIP sensor written in the test on loopback TCP: reply
// frames and their checks, identity and model, the address write and the reboot, and the
// dialog that drives them.
#include <QtTest>

#include "lidar/netsetup/HokuyoNetworkSettingsDialog.h"
#include "lidar/netsetup/ScipReply.h"
#include "lidar/netsetup/SensorTcpLink.h"
#include "tests/busy_pool.h"
#include "tests/lidar/netsetup/netsetup_test_support.h"
#include "tests/lidar/netsetup/scripted_peer.h"
#include "tests/lidar/scip_peer.h"

#include <QCheckBox>
#include <QLineEdit>

using scriptedpeer::Chunk;
using scriptedpeer::Framing;
using scriptedpeer::Request;

namespace {

// The address Peer binds to by default.
const QString kHost = QStringLiteral("127.0.0.2");
// Follows kAcknowledged when the settings were taken but the restart was not confirmed.
const QString kReboot = QStringLiteral(" Automatic reboot was not confirmed; power-cycle manually.");
const QString kAcknowledged = QStringLiteral("Sensor acknowledged the settings. Port was not changed. Power-cycle the sensor to "
                                             "apply the new IP, then connect. Hardware settings cannot be undone by project Undo.");

std::string status(const std::string &s) { return scippeer::line(s); }

// A sensor whose answers the test can change between exchanges.
struct Sensor {
    std::string vendor = "Hokuyo Automatic Co.,Ltd.";
    std::string product = "UST-10LX";
    std::string serial = "H1234567";
    std::string ipStatus = "00";
    // Answers to successive "RB" commands, in order; once the list is used up, further ones get
    // "00".
    std::vector<std::string> rebootStatus = {"01", "00"};
    // answer() runs on the peer's thread while the test may be changing the fields on its own.
    std::mutex mutex;
    int reboots = 0;

    std::vector<Chunk> answer(const Request &r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The reply is the echoed command, a status line, the three identity fields and an empty
        // line that ends the frame.
        if (r.text == "VV")
            return {{"VV\n" + status("00") + scippeer::field("VEND:" + vendor) + scippeer::field("PROD:" + product)
                     + scippeer::field("SERI:" + serial) + "\n"}};
        // A prefix test, since the addresses follow "$IP" in the same line. The echo repeats the
        // whole command, addresses included.
        if (r.text.rfind("$IP", 0) == 0)
            return {{r.text + "\n" + status(ipStatus) + "\n"}};
        if (r.text == "RB") {
            const std::string s = reboots < int(rebootStatus.size()) ? rebootStatus[size_t(reboots)] : "00";
            ++reboots;
            return {{"RB\n" + status(s) + "\n"}};
        }
        // Anything else meets silence, so the client runs into its timeout.
        return {};
    }
};

// The order of the members matters: the peer is destroyed first and joins its thread, so the
// handler never reaches a sensor that is gone. The handler holds this struct's address.
struct SensorPeer {
    Sensor sensor;
    scriptedpeer::Peer peer {Framing::Lines, [this](const Request &r) { return sensor.answer(r); }};
};

// A read-only run whose result later serves as the last read that a write requires. It uses up the
// peer's connection 1, which is why the tests look for the write on connection 2.
HokuyoNetwork::Result verified(SensorPeer &p)
{
    return HokuyoNetwork::runTask(kHost, p.peer.port(), false, {}, {}, false);
}

const SensorNetworkAddress::Settings kNew {QStringLiteral("192.168.0.20"), QStringLiteral("255.255.255.0"),
                                           QStringLiteral("192.168.0.1")};

}  // namespace

// Qt Test runs a slot with a _data partner once for each row. A test that needs a sensor makes its
// own, so connection numbers start at 1 again in every row.
class TestHokuyoNetwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void checksumAndStatusLine_data();
    void checksumAndStatusLine();
    void replyFrames_data();
    void replyFrames();
    void frameInSegmentsKeepsLeftover();
    void identityAndModel_data();
    void identityAndModel();
    void writeAndReboot_data();
    void writeAndReboot();
    void writeRefusals();
    void swappedSensorGetsNothingAfterVv();
    void dialogVerifiesSavesAndMovesHost();
    void dialogTaskRunsBesideABusyPool();
    void dialogStaysOpenWhileBusyAndAfterFailedWrite();
    void enterCommitsTheFieldOnly_data();
    void enterCommitsTheFieldOnly();
};

void TestHokuyoNetwork::checksumAndStatusLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    // The check character is the low six bits of the sum of the character codes, plus 48. For "00"
    // the sum is 96, the low bits are 32, and 80 is 'P'; for "01" it is one more, 'Q'.
    QTest::newRow("00P") << QByteArray("00P") << true;
    QTest::newRow("00Q") << QByteArray("00Q") << false;
    QTest::newRow("01Q") << QByteArray("01Q") << true;
    QTest::newRow("one byte") << QByteArray("P") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // The codes add up to 998, whose low six bits are 38; 38 + 48 = 86, which is 'V'. A sum that
    // was not cut to six bits would fail here.
    QTest::newRow("sum past 64") << QByteArray("VEND:Hokuyo") + scippeer::check("VEND:Hokuyo") << true;
}

void TestHokuyoNetwork::checksumAndStatusLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QCOMPARE(HokuyoNetwork::scipChecksumValid(line), valid);
    // The probe's test of a reply head: echo, then a checked status line.
    QByteArray status;
    // A status line is exactly two characters and their check. The long VEND row has a valid
    // checksum and still must not pass as a status, hence the size in the expectation.
    QCOMPARE(HokuyoNetwork::scipStatusLine("VV\n" + line + "\nVEND:", "VV", &status), valid && line.size() == 3);
    // The same must hold when the lines end in CR LF.
    QCOMPARE(HokuyoNetwork::scipStatusLine("VV\r\n" + line + "\r\n", "VV", &status), valid && line.size() == 3);
}

// An empty error means the frame parses. A complete frame is the echo, a status line, data lines
// if there are some, and an empty line.
void TestHokuyoNetwork::replyFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QList<QByteArray>>("lines");
    const QString invalid = QStringLiteral("Incomplete or invalid sensor acknowledgement (echo/checksum).");
    const QByteArray vend = QByteArray::fromStdString(scippeer::field("VEND:Hokuyo"));
    QTest::newRow("echo only") << QByteArray("VV\n\n") << QByteArray("VV") << invalid << QByteArray() << QList<QByteArray>();
    QTest::newRow("bare status") << QByteArray("VV\n00P\n\n") << QByteArray("VV") << QString() << QByteArray("00")
                                 << QList<QByteArray>();
    // 'Q' is the check of "01", so it does not fit "00".
    QTest::newRow("bad status check") << QByteArray("VV\n00Q\n\n") << QByteArray("VV") << invalid << QByteArray() << QList<QByteArray>();
    QTest::newRow("other echo") << QByteArray("RB\n00P\n\n") << QByteArray("VV") << invalid << QByteArray() << QList<QByteArray>();
    // The status is valid, but the empty line that closes the frame is absent, so the reply may
    // still be incomplete.
    QTest::newRow("no frame end") << QByteArray("VV\n00P\n") << QByteArray("VV") << invalid << QByteArray() << QList<QByteArray>();
    // The check character is removed from a returned data line while the ';' stays. The CR before
    // each LF is tolerated.
    QTest::newRow("vv line") << "VV\r\n00P\r\n" + vend + "\n" << QByteArray("VV") << QString() << QByteArray("00")
                             << QList<QByteArray> {"VEND:Hokuyo;"};
    // Here the checksum is right and only the ';' is absent, which VV data lines must have.
    QTest::newRow("vv without ;") << QByteArray::fromStdString("VV\n00P\n" + scippeer::line("VEND:Hokuyo") + "\n")
                                  << QByteArray("VV") << QStringLiteral("Invalid VV data terminator.") << QByteArray("00")
                                  << QList<QByteArray>();
    // Check characters lie between '0' (48) and 'o' (111), so '!' can match no data.
    QTest::newRow("bad data check") << QByteArray("VV\n00P\nVEND:Hokuyo;!\n\n") << QByteArray("VV")
                                    << QStringLiteral("Invalid sensor data checksum.") << QByteArray("00") << QList<QByteArray>();
    // Commands other than VV need no ';' in their data. Status "0A" also parses without an error:
    // judging the status is left to the caller.
    QTest::newRow("other data line") << QByteArray::fromStdString("XY\n" + scippeer::line("0A") + scippeer::line("abc") + "\n")
                                     << QByteArray("XY") << QString() << QByteArray("0A") << QList<QByteArray> {"abc"};
}

void TestHokuyoNetwork::replyFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, command);
    QFETCH(QString, error);
    QFETCH(QByteArray, status);
    QFETCH(QList<QByteArray>, lines);
    QByteArray gotStatus;
    QList<QByteArray> gotLines;
    QString gotError;
    QCOMPARE(HokuyoNetwork::parseScipReply(frame, command, &gotStatus, &gotLines, &gotError), error.isEmpty());
    QCOMPARE(gotError, error);
    // The status and lines are compared only for frames that parse; in the error rows those
    // columns are not checked.
    if (error.isEmpty()) {
        QCOMPARE(gotStatus, status);
        QCOMPARE(gotLines, lines);
    }
}

void TestHokuyoNetwork::frameInSegmentsKeepsLeftover()
{
    const std::string vv = "VV\n" + status("00") + scippeer::field("PROD:UST-10LX") + "\n";
    const std::string rb = "RB\n" + status("01") + "\n";
    scriptedpeer::Peer peer(Framing::Lines, [&](const Request &r) -> std::vector<Chunk> {
        // The cuts fall after "VV\n0" and nine bytes later inside the PROD line. The last chunk
        // also carries "RB\n01", the head of a reply to a command not yet sent.
        if (r.text == "VV")  // cut mid-line, and the start of the next reply rides with the end
            return {{vv.substr(0, 4)}, {vv.substr(4, 9), 60}, {vv.substr(13) + rb.substr(0, 5), 60}};
        // Only the rest of the RB reply, from its check character on. It makes sense only joined
        // to the five bytes sent earlier.
        return {{rb.substr(5), 20}};
    });
    SensorTcpLink link;
    QVERIFY(link.connectTo(kHost, peer.port(), 1500));
    QByteArray s;
    QList<QByteArray> lines;
    QVERIFY2(link.scipExchange("VV", &s, &lines, 1500), qPrintable(link.error));
    QCOMPARE(lines, QList<QByteArray> {"PROD:UST-10LX;"});
    // The link must keep the bytes past the frame's end. If it dropped them, the next exchange
    // would see a reply without its echo and fail.
    QCOMPARE(link.buffer, QByteArray::fromStdString(rb.substr(0, 5)));
    QVERIFY2(link.scipExchange("RB", &s, &lines, 1500), qPrintable(link.error));
    QCOMPARE(s, QByteArray("01"));
    QVERIFY(link.buffer.isEmpty());

    // An echo that a service mirrors back is never taken for an answer.
    scriptedpeer::Peer echo(Framing::Lines, [](const Request &r) { return std::vector<Chunk> {{r.text + "\n"}}; });
    SensorTcpLink echoLink;
    QVERIFY(echoLink.connectTo(kHost, echo.port(), 1500));
    // The mirrored "VV" brings neither a status nor a frame end, so the exchange waits out its
    // whole timeout; 300 ms keeps that short.
    QVERIFY(!echoLink.scipExchange("VV", &s, &lines, 300));
    QCOMPARE(echoLink.error, QStringLiteral("No complete sensor response. An echo alone does not confirm a saved setting."));

    // 9000 bytes without a line end never form a frame. The exchange must give up over the size,
    // not keep collecting until the timeout.
    scriptedpeer::Peer flood(Framing::Lines, [](const Request &) { return std::vector<Chunk> {{std::string(9000, 'x')}}; });
    SensorTcpLink floodLink;
    QVERIFY(floodLink.connectTo(kHost, flood.port(), 1500));
    QVERIFY(!floodLink.scipExchange("VV", &s, &lines, 1500));
    QCOMPARE(floodLink.error, QStringLiteral("Unexpected sensor response size."));
}

void TestHokuyoNetwork::identityAndModel_data()
{
    // An empty message marks a sensor that is accepted; otherwise it is the exact refusal.
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("message");
    const QString identity = QStringLiteral("Could not verify Hokuyo identity and serial number.");
    QTest::newRow("UST-10LX") << "Hokuyo Automatic Co.,Ltd." << "UST-10LX" << "H1" << QString();
    // The vendor matches in either case, and spaces around the product name are ignored.
    QTest::newRow("H01 padded") << "HOKUYO" << "  UST-10LX-H01 " << "H1" << QString();
    QTest::newRow("UTM-30LX-EW") << "hokuyo" << "UTM-30LX-EW" << "H1" << QString();
    QTest::newRow("UST-05LX") << "Hokuyo" << "UST-05LX" << "H1"
                              << "Model UST-05LX is not enabled for network writes. Supported: UST-10LX, UST-10LX-H01, "
                                 "UST-20LX, UTM-30LX-EW. Use the model's manufacturer tool.";
    // Unlike the vendor, the model name must match in case too.
    QTest::newRow("lower-case model") << "Hokuyo" << "ust-10lx" << "H1"
                                      << "Model ust-10lx is not enabled for network writes. Supported: UST-10LX, "
                                         "UST-10LX-H01, UST-20LX, UTM-30LX-EW. Use the model's manufacturer tool.";
    QTest::newRow("other vendor") << "Acme" << "UST-10LX" << "H1" << identity;
    // A serial number made of spaces counts as none.
    QTest::newRow("no serial") << "Hokuyo" << "UST-10LX" << "  " << identity;
}

void TestHokuyoNetwork::identityAndModel()
{
    QFETCH(QString, vendor);
    QFETCH(QString, product);
    QFETCH(QString, serial);
    QFETCH(QString, message);
    SensorPeer p;
    // Set before the first connection, so the peer's thread has not read them yet.
    p.sensor.vendor = vendor.toStdString();
    p.sensor.product = product.toStdString();
    p.sensor.serial = serial.toStdString();
    const HokuyoNetwork::Result r = verified(p);
    QCOMPARE(r.message, message);
    QCOMPARE(r.ok, message.isEmpty());
    // Reading the identity must not count as a write, whatever its outcome.
    QVERIFY(!r.writeIssued);
    if (r.ok) {
        QCOMPARE(r.product, product.trimmed());
        QCOMPARE(r.serial, serial);
    }
}

void TestHokuyoNetwork::writeAndReboot_data()
{
    // A reboot counts as confirmed only when the first "RB" is answered "01" and the second "00".
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QStringList>("rebootStatus");
    QTest::addColumn<int>("rebootsSent");
    QTest::addColumn<QString>("message");
    const QString rebooted = QStringLiteral("Sensor acknowledged the settings and reboot. Wait for startup, then connect using "
                                            "the new IP. Port was not changed. Check the PC subnet if connection fails.");
    QTest::newRow("no restart") << false << QStringList() << 0 << kAcknowledged;
    QTest::newRow("01 then 00") << true << QStringList {"01", "00"} << 2 << rebooted;
    // After an unexpected first answer no second "RB" is sent, so the count stays at 1.
    QTest::newRow("first 00") << true << QStringList {"00"} << 1 << kAcknowledged + kReboot;
    QTest::newRow("second 01") << true << QStringList {"01", "01"} << 2 << kAcknowledged + kReboot;
}

void TestHokuyoNetwork::writeAndReboot()
{
    QFETCH(bool, restart);
    QFETCH(QStringList, rebootStatus);
    QFETCH(int, rebootsSent);
    QFETCH(QString, message);
    SensorPeer p;
    // The default answers are dropped so that the row alone decides them.
    p.sensor.rebootStatus.clear();
    for (const QString &s : rebootStatus)
        p.sensor.rebootStatus.push_back(s.toStdString());
    const HokuyoNetwork::Result read = verified(p);
    QVERIFY(read.ok);
    const HokuyoNetwork::Result r = HokuyoNetwork::runTask(kHost, p.peer.port(), true, read, kNew, restart);
    // The run succeeds even when the reboot is not confirmed, because the settings were
    // acknowledged; only the message tells the two apart.
    QVERIFY(r.ok);
    QVERIFY(r.writeIssued);
    QCOMPARE(r.message, message);
    std::vector<std::string> expected = {"VV", "$IP192168000020255255255000192168000001"};
    for (int i = 0; i < rebootsSent; ++i)
        expected.push_back("RB");
    // Connection 1 was the verification, so connection 2 holds the whole write run.
    QCOMPARE(p.peer.texts(2), expected);
}

void TestHokuyoNetwork::writeRefusals()
{
    SensorPeer p;
    const HokuyoNetwork::Result read = verified(p);
    QVERIFY(read.ok);

    // Each case spoils one input and leaves the others good, so the message shows which check
    // refused it.
    struct Case {
        const char *name;
        HokuyoNetwork::Result lastRead;
        SensorNetworkAddress::Settings settings;
        int port;
        QString message;
    };
    HokuyoNetwork::Result unverified = read;
    // The product and serial stay filled in: the ok flag alone must be enough to refuse the write.
    unverified.ok = false;
    HokuyoNetwork::Result noSerial = read;
    noSerial.serial.clear();
    const Case cases[] = {
        {"invalid settings", read, {kNew.ip, QStringLiteral("255.255.255.255"), kNew.gateway}, p.peer.port(),
         QStringLiteral("Subnet mask must be contiguous, from /1 to /30.")},
        {"not verified", unverified, kNew, p.peer.port(), QStringLiteral("Verify the sensor before saving.")},
        {"no serial", noSerial, kNew, p.peer.port(), QStringLiteral("Verify the sensor before saving.")},
        {"port 0", read, kNew, 0, QStringLiteral("Invalid connection port.")},
    };
    for (const Case &c : cases) {
        const HokuyoNetwork::Result r = HokuyoNetwork::runTask(kHost, c.port, true, c.lastRead, c.settings, true);
        QVERIFY2(!r.ok && !r.writeIssued, c.name);
        QCOMPARE(r.message, c.message);
    }
    // The one connection is the verification at the top.
    QCOMPARE(p.peer.connections(), 1);  // none of them connected

    p.sensor.ipStatus = "0A";
    HokuyoNetwork::Result r = HokuyoNetwork::runTask(kHost, p.peer.port(), true, read, kNew, true);
    // writeIssued is true although the sensor refused: it tells that the command went out, not
    // that it took effect.
    QVERIFY(!r.ok && r.writeIssued);
    QCOMPARE(r.message, QStringLiteral("Sensor rejected network settings (status 0A). No retry or reboot was performed."));
    // A restart was asked for, yet the log ends with the identity query and the write.
    QCOMPARE(p.peer.texts(2).size(), size_t(2));  // no "RB" after a refused write

    // Nothing listens on port 9 of 127.0.0.2.
    r = HokuyoNetwork::runTask(kHost, 9, false, {}, {}, false);
    // Only the start is compared, as the rest of the text describes the particular failure.
    QVERIFY(r.message.startsWith(QStringLiteral("Connection failed: ")));
}

// Another sensor may have taken over the address between verifying and saving. The write run
// compares the fresh identity with the last read and stops at a difference.
void TestHokuyoNetwork::swappedSensorGetsNothingAfterVv()
{
    SensorPeer p;
    const HokuyoNetwork::Result read = verified(p);
    QVERIFY(read.ok);
    {
        // The peer's thread is already running and reads the serial under this lock.
        std::lock_guard<std::mutex> lock(p.sensor.mutex);
        p.sensor.serial = "H7654321";
    }
    const HokuyoNetwork::Result r = HokuyoNetwork::runTask(kHost, p.peer.port(), true, read, kNew, true);
    QVERIFY(!r.ok);
    QVERIFY(!r.writeIssued);
    QCOMPARE(r.message, QStringLiteral("Sensor identity changed. Verify again; nothing was written."));
    // Gives a command sent by mistake time to reach the log; without the wait the next check could
    // pass too early.
    QTest::qWait(100);
    QCOMPARE(p.peer.texts(2), std::vector<std::string> {"VV"});
}

void TestHokuyoNetwork::dialogVerifiesSavesAndMovesHost()
{
    SensorPeer p;
    HokuyoNetworkSettingsDialog dialog(QStringLiteral("Front"), kHost, p.peer.port());
    dialog.show();
    auto *save = widgetByText<QPushButton>(&dialog, QStringLiteral("Save to Sensor..."));
    auto *ip = fieldOfRow<QLineEdit>(&dialog, QStringLiteral("New sensor IP"));
    auto *mask = fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Subnet mask"));
    auto *gateway = fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Gateway"));
    QVERIFY(save && ip && mask && gateway);
    QCOMPARE(ip->text(), kHost);
    // Nothing can be edited or saved until the sensor has been verified.
    QVERIFY(!save->isEnabled() && !ip->isEnabled());

    widgetByText<QPushButton>(&dialog, QStringLiteral("Verify Sensor"))->click();
    // The wait keeps the event loop turning, which the task's result needs in order to reach the
    // dialog.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    QVERIFY(save->isEnabled() && mask->isEnabled());
    QVERIFY(widgetByText<QLabel>(&dialog, QStringLiteral("Verified: UST-10LX / Serial: H1234567. Enter desired network settings.")));

    // Invalid input is caught before anything is asked or sent.
    {
        // Each answerer lives in its own block, so that two of them never poll for the same
        // message box.
        BoxAnswerer answerer;
        // The spaces are deliberate: the command and newHost() further down must hold the address
        // without them.
        ip->setText(QStringLiteral(" 192.168.0.20 "));
        mask->setText(QStringLiteral("255.255.255.255"));
        gateway->setText(kNew.gateway);
        // The click returns only after the box is closed; the answerer's timer fires in the box's
        // own event loop, so the titles can be checked right away.
        save->click();
        QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Invalid network settings")});
        QCOMPARE(answerer.boxes[0].text, QStringLiteral("Subnet mask must be contiguous, from /1 to /30."));
    }
    mask->setText(kNew.mask);
    {
        BoxAnswerer cancel(QMessageBox::Cancel);
        save->click();
        QCOMPARE(cancel.titles(), QStringList {QStringLiteral("Confirm sensor network change")});
        QVERIFY(cancel.boxes[0].text.startsWith(QStringLiteral("Write persistent settings to UST-10LX (serial H1234567)?\n\n"
                                                               "IP: 127.0.0.2 -> 192.168.0.20\nSubnet mask: 255.255.255.0\n")));
        // The restart option is on unless the user clears it.
        QVERIFY(cancel.boxes[0].text.contains(QStringLiteral("Restart: Yes\n")));
    }
    QVERIFY(!dialog.busy());
    // Still just the verification: neither the invalid entry nor the cancelled question reached
    // the sensor.
    QCOMPARE(p.peer.connections(), 1);

    widgetByText<QCheckBox>(&dialog, QStringLiteral("Restart sensor after saving"))->setChecked(false);
    // Must outlive the task, as the acknowledgement box appears only when the write has ended. For
    // a box without a Save button the answerer falls back to Ok.
    BoxAnswerer answerer(QMessageBox::Save);
    save->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.result() == QDialog::Accepted, 10000);
    QCOMPARE(answerer.titles(), (QStringList {QStringLiteral("Confirm sensor network change"), QStringLiteral("Sensor settings acknowledged")}));
    QVERIFY(answerer.boxes[0].text.contains(QStringLiteral("Restart: No; manual power cycle required\n")));
    QCOMPARE(answerer.boxes[1].text, kAcknowledged);
    // The address the caller should use from now on, available once the write was acknowledged.
    QCOMPARE(dialog.newHost(), QStringLiteral("192.168.0.20"));
    // No "RB" follows, because the restart option was cleared above.
    QCOMPARE(p.peer.texts(2), (std::vector<std::string> {"VV", "$IP192168000020255255255000192168000001"}));
}

void TestHokuyoNetwork::dialogStaysOpenWhileBusyAndAfterFailedWrite()
{
    SensorPeer p;
    // A status other than "00" makes the sensor refuse the write.
    p.sensor.ipStatus = "01";
    HokuyoNetworkSettingsDialog dialog(QStringLiteral("Front"), kHost, p.peer.port());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *save = widgetByText<QPushButton>(&dialog, QStringLiteral("Save to Sensor..."));
    widgetByText<QPushButton>(&dialog, QStringLiteral("Verify Sensor"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);

    // The task's result arrives through the event loop, so Escape and the window's close
    // button below meet a busy dialog.
    dialog.start(true, kNew);
    // The write was started directly, without the confirmation question, so no answerer is needed
    // here.
    QVERIFY(widgetByText<QLabel>(&dialog, QStringLiteral("Saving sensor settings; do not disconnect power...")));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    // Neither Escape nor the window's close may hide the dialog while a write is under way, and
    // its own Close button is disabled for the same time.
    QVERIFY(dialog.isVisible());
    QVERIFY(!widgetByText<QPushButton>(&dialog, QStringLiteral("Close"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    QVERIFY(dialog.isVisible());
    QVERIFY(widgetByText<QLabel>(&dialog, QStringLiteral("Sensor rejected network settings (status 01). No retry or reboot "
                                                         "was performed.")));
    // After a refused write the dialog is locked as it was before the verification.
    QVERIFY(!save->isEnabled());
    QVERIFY(!fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Subnet mask"))->isEnabled());
    // Empty, so the caller keeps the old address after a failed write.
    QVERIFY(dialog.newHost().isEmpty());
    widgetByText<QPushButton>(&dialog, QStringLiteral("Close"))->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestHokuyoNetwork::enterCommitsTheFieldOnly_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("new sensor IP") << "New sensor IP" << "192.168.0.20";
    QTest::newRow("subnet mask") << "Subnet mask" << "255.255.255.0";
}

// Enter in a field commits that field and presses no button: after the verification the
// sensor hears nothing more and the field keeps what was typed.
void TestHokuyoNetwork::enterCommitsTheFieldOnly()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    SensorPeer p;
    HokuyoNetworkSettingsDialog dialog(QStringLiteral("Front"), kHost, p.peer.port());
    // Key presses need an active window, and under Xvfb nothing else activates it.
    QVERIFY(showActive(&dialog));
    widgetByText<QPushButton>(&dialog, QStringLiteral("Verify Sensor"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    // Taken as a plain widget; editorOf() finds the line edit whether the field is one or contains
    // one.
    QWidget *box = fieldOfRow<QWidget>(&dialog, field);
    QVERIFY(box && box->isEnabled());

    // Also waits 300 ms, so a task that starts a little after the key press is caught too.
    QVERIFY(enterStartsNothing(dialog, box, typed));
    QCOMPARE(p.peer.connections(), 1);
    // Covers all connections, so a command on a second one would show as well.
    QCOMPARE(p.peer.texts(), std::vector<std::string> {"VV"});
    QCOMPARE(editorOf(box)->text(), typed);
}

// The dialog's task waits on the sensor: with every thread of Qt's global pool held (a busy
// one-core machine) it still runs to its end. Hidden, as painting waits on that pool too.
void TestHokuyoNetwork::dialogTaskRunsBesideABusyPool()
{
    SensorPeer p;
    HokuyoNetworkSettingsDialog dialog(QStringLiteral("Front"), kHost, p.peer.port());
    const HangWatch watch("A sensor dialog's task beside a busy pool", 60);
    // Held until the test ends, so the click below starts its task with the pool already taken. A
    // task queued on that pool would leave the dialog busy past the 10 s wait.
    const OneBusyPoolThread busy(120000);
    widgetByText<QPushButton>(&dialog, QStringLiteral("Verify Sensor"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    // The label proves that the result came back complete, not merely that the dialog stopped
    // being busy.
    QVERIFY(widgetByText<QLabel>(&dialog, QStringLiteral("Verified: UST-10LX / Serial: H1234567. Enter desired network settings.")));
}

// Supplies main() with a QApplication, which the dialogs need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestHokuyoNetwork)
#include "tst_hokuyo_network.moc"
