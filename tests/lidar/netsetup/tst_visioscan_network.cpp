// VISIOSCAN network settings against an ASCII-mode sensor written in the test on loopback
// TCP: the GetEthCfg and SetEthCfg replies, the framing, the verified write and the dialog.
#include <QtTest>

#include "lidar/netsetup/SensorTcpLink.h"
#include "lidar/netsetup/VisioscanNetworkSettingsDialog.h"
#include "tests/lidar/netsetup/netsetup_test_support.h"
#include "tests/lidar/netsetup/scripted_peer.h"

#include <QLineEdit>
#include <QSpinBox>

using scriptedpeer::Chunk;
using scriptedpeer::Framing;
using scriptedpeer::Request;

namespace {

// Drives the VISIOSCAN read and write tasks and the settings dialog against a scripted sensor that
// keeps its MAC and settings as text. The parser is tested on bare strings first, then runTask
// over the connection, then the dialog with its widgets, whose messages go back to the same task.
// A save needs the Result of an earlier read, and it reads again on its own connection before it
// writes. The tests therefore count connections and compare the requests on each one to prove that
// nothing was written.
const QString kHost = QStringLiteral("127.0.0.2");
const QString kInvalidRead =
    QStringLiteral("Invalid/unsupported GetEthCfg response. MAC-capable firmware P35+ and ASCII mode are required.");

// Answers a read from its stored text, and on a write stores the values and echoes them, so a
// later read sees the change. A test that alters the text after the first request takes the mutex,
// because the peer may be answering at the same time.
struct Sensor {
    // One token has a single digit and another is in lower case, so a normal read also proves that
    // tokens are padded and that case is ignored: the bytes are 00 1B 2C 3D 4E 5F.
    std::string mac = "0 1B 2c 3D 4E 5F";
    // Thirteen tokens: four octets each for the IP, mask and gateway, then the port.
    std::string settings = "192 168 0 10 255 255 255 0 192 168 0 1 3050";
    std::string ackOverride;  // answers a write with these values instead of the requested ones
    std::mutex mutex;

    std::vector<Chunk> answer(const Request &r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The literal is split after \x02 because a hex escape takes every hex digit that follows,
        // and the c of cRA is one. Joined together, the two would be read as the escape \x02c.
        if (r.text == "cRN GetEthCfg")
            return {{"\x02" "cRA GetEthCfg " + mac + " " + settings + "\x03"}};
        const std::string head = "cWN SetEthCfg ";
        // rfind with position 0 looks only at the start of the text, so this is a prefix test.
        if (r.text.rfind(head, 0) == 0) {
            const std::string values = ackOverride.empty() ? r.text.substr(head.size()) : ackOverride;
            // The override is stored as well, so the sensor then holds the values it acknowledged
            // and not those that were requested.
            settings = values;
            return {{"\x02" "cWA SetEthCfg " + values + "\x03"}};
        }
        // No chunks means no answer. A request in any other wording is therefore met with silence,
        // and the task has to fail on its own.
        return {};
    }
};

// The handler keeps a pointer to this object, so the pair must stay where it was created. The
// sensor is declared before the peer and so is destroyed after it, which keeps it alive for as
// long as the peer can call it.
struct SensorPeer {
    Sensor sensor;
    scriptedpeer::Peer peer {Framing::StxEtx, [this](const Request &r) { return sensor.answer(r); }};
};

// A read uses neither an earlier result nor wanted settings, so both are passed empty.
VisioscanNetwork::Result readFrom(int port) { return VisioscanNetwork::runTask(kHost, port, false, {}, {}); }

// Differs from the sensor's stored values in the IP (.10 to .20) and the port (3050 to 3100),
// while mask and gateway stay equal. The write still sends all thirteen values.
const VisioscanNetwork::Settings kNew {QStringLiteral("192.168.0.20"), QStringLiteral("255.255.255.0"),
                                       QStringLiteral("192.168.0.1"), 3100};

}  // namespace

// The slots ending in _data supply rows to the slots they are named after. Tests that need a
// sensor create their own, so changed settings and connection counts do not carry over from one
// test to the next.
class TestVisioscanNetwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replies_data();
    void replies();
    void parameters();
    void readFailures_data();
    void readFailures();
    void verifiedWrite_data();
    void verifiedWrite();
    void writeRefusals();
    void dialogReadSaveAndAccept();
    void dialogUnchangedAndUnmatchedAck();
    void dialogRefusesATypedPort_data();
    void dialogRefusesATypedPort();
    void enterCommitsTheFieldOnly_data();
    void enterCommitsTheFieldOnly();
};

void TestVisioscanNetwork::replies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("isRead");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("parsed");  // "ip mask gateway port mac"
    // Begins with a blank, so it can be appended directly to a command name or to the MAC tokens.
    const QString values = QStringLiteral(" 192 168 0 10 255 255 255 0 192 168 0 1 3050");
    const QString expected = QStringLiteral("192.168.0.10 255.255.255.0 192.168.0.1 3050");
    QTest::newRow("read") << "cRA GetEthCfg 0 1B 2c 3D 4E 5F" + values << true << true << expected + " 001b2c3d4e5f";
    // Leading blanks, double blanks, a tab and a trailing line end all count as separators, so the
    // tokens are the same as in the plain row.
    QTest::newRow("blanks collapse") << "  cRA  GetEthCfg 0  1B 2c 3D 4E 5F\t" + values + "\r\n" << true << true
                                     << expected + " 001b2c3d4e5f";
    // Extra zeros are allowed in decimal tokens up to five characters, as in 0192 and 03050. The
    // row with 000010 is refused for its six digits, although its value would be a valid octet.
    QTest::newRow("leading zeros") << "cRA GetEthCfg 0 1B 2c 3D 4E 5F 0192 168 00 010 255 255 255 0 192 168 0 1 03050" << true
                                   << true << expected + " 001b2c3d4e5f";
    // A write reply carries no MAC, so the expected text ends with the blank that stands before
    // the empty MAC.
    QTest::newRow("write") << "cWA SetEthCfg" + values << false << true << expected + " ";
    // A MAC token has at most two hex digits, so 000 is refused even though its value would fit a
    // byte.
    QTest::newRow("three-digit MAC token") << "cRA GetEthCfg 000 1B 2C 3D 4E 5F" + values << true << false << QString();
    QTest::newRow("zero MAC") << "cRA GetEthCfg 0 0 0 0 00 0" + values << true << false << QString();
    // The lowest bit of the first byte is set in 01, which marks a group address. Such an address,
    // like the all-zero one, cannot identify a single sensor.
    QTest::newRow("group MAC") << "cRA GetEthCfg 01 1B 2C 3D 4E 5F" + values << true << false << QString();
    QTest::newRow("port 1023") << "cRA GetEthCfg 0 1B 2C 3D 4E 5F 192 168 0 10 255 255 255 0 192 168 0 1 1023" << true << false
                               << QString();
    QTest::newRow("octet 256") << "cWA SetEthCfg 192 168 0 256 255 255 255 0 192 168 0 1 3050" << false << false << QString();
    QTest::newRow("six digits") << "cWA SetEthCfg 192 168 0 000010 255 255 255 0 192 168 0 1 3050" << false << false << QString();
    // The caller says which reply it expects, and a well-formed reply of the other kind is
    // refused. A late read answer can therefore not pass for the acknowledgement of a write.
    QTest::newRow("read reply as write") << "cRA GetEthCfg 0 1B 2C 3D 4E 5F" + values << false << false << QString();
    QTest::newRow("write reply as read") << "cWA SetEthCfg" + values << true << false << QString();
    // Only the port is absent: twelve tokens instead of thirteen.
    QTest::newRow("token missing") << QStringLiteral("cWA SetEthCfg 192 168 0 10 255 255 255 0 192 168 0 1") << false << false
                                   << QString();
}

void TestVisioscanNetwork::replies()
{
    QFETCH(QString, reply);
    QFETCH(bool, isRead);
    QFETCH(bool, ok);
    QFETCH(QString, parsed);
    VisioscanNetwork::Result r;
    QCOMPARE(VisioscanNetwork::parseEthCfgReply(reply, isRead, &r), ok);
    // Refused replies are compared only by the return value; what the result holds then is not
    // part of the check.
    if (ok)
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5").arg(r.ip, r.mask, r.gateway).arg(r.port).arg(QString::fromLatin1(r.mac.toHex())),
                 parsed);
}

void TestVisioscanNetwork::parameters()
{
    QCOMPARE(VisioscanNetwork::ethCfgParameters({QStringLiteral("192.168.0.10"), QStringLiteral("255.255.255.0"),
                                                 QStringLiteral("192.168.0.1"), 3050}),
             QStringLiteral("192 168 0 10 255 255 255 0 192 168 0 1 3050"));
    // The conversion itself refuses nothing: 010 loses its zero and x becomes 0. Whether the
    // settings are valid has to be decided before this call.
    QCOMPARE(VisioscanNetwork::ethCfgParameters({QStringLiteral("010.1.x.9"), QStringLiteral("255.0.0.0"), QStringLiteral("0.0.0.0"), 1024}),
             QStringLiteral("10 1 0 9 255 0 0 0 0 0 0 0 1024"));
}

void TestVisioscanNetwork::readFailures_data()
{
    QTest::addColumn<QByteArray>("reply");  // raw bytes the sensor sends to a read
    // A stream reaches the client without a request, as from a sensor that is already scanning.
    QTest::addColumn<bool>("stream");    // sent unasked instead, over and over
    QTest::addColumn<QString>("message");
    QTest::newRow("three-digit MAC token") << QByteArray("\x02" "cRA GetEthCfg 000 1B 2C 3D 4E 5F 192 168 0 10 255 255 255 0 192 168 0 1 3050\x03")
                                           << false << kInvalidRead;
    QTest::newRow("port 1023") << QByteArray("\x02" "cRA GetEthCfg 0 1B 2C 3D 4E 5F 192 168 0 10 255 255 255 0 192 168 0 1 1023\x03") << false
                               << kInvalidRead;
    // A complete frame with nothing inside passes the framing and fails in the parser, so its
    // message is that of an invalid reply and not that of a broken frame.
    QTest::newRow("empty frame") << QByteArray("\x02\x03") << false << kInvalidRead;
    // The data starts with a byte other than STX, so the task reports the wrong mode at once
    // instead of searching the stream for a frame.
    QTest::newRow("binary scan data") << QByteArray("\xBE\xA0\x12\x34\x01\x02") << true
                                      << QStringLiteral("Unexpected response. Stop scanning and use ASCII command mode.");
    // A second STX before the ETX breaks the frame. The literal is split again because the E of
    // EthCfg is a hex digit.
    QTest::newRow("STX inside") << QByteArray("\x02" "cRA Get\x02" "EthCfg\x03") << false << QStringLiteral("Invalid ASCII frame.");
    // The frame never ends, so the read runs until its time is up.
    QTest::newRow("no ETX") << QByteArray("\x02" "cRA GetEthCfg 0 1B") << false << QStringLiteral("No complete VISIOSCAN response (timeout or disconnect).");
}

void TestVisioscanNetwork::readFailures()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, stream);
    QFETCH(QString, message);
    const std::string bytes = reply.toStdString();
    // The handler refers to the locals bytes and stream. Both are declared before the peer and so
    // outlive it.
    scriptedpeer::Peer peer(Framing::StxEtx, [&](const Request &) {
        return stream ? std::vector<Chunk> {} : std::vector<Chunk> {{bytes}};
    });
    if (stream)
        peer.setStream(bytes);
    const VisioscanNetwork::Result r = readFrom(peer.port());
    QVERIFY(!r.ok);
    QCOMPARE(r.message, message);
}

void TestVisioscanNetwork::verifiedWrite_data()
{
    QTest::addColumn<QString>("ackOverride");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("acknowledged") << QString() << true
                                  << "Sensor acknowledged the network settings. Connect using 192.168.0.20:3100. If needed, "
                                     "power-cycle the sensor and check the PC subnet/firewall. Reconnection has not been "
                                     "verified. Hardware changes cannot be reverted with project Undo.";
    // The reply is well formed and differs from the request in the port alone, 3101 instead of
    // 3100. An acknowledgement counts only if all the values match.
    QTest::newRow("other port") << "192 168 0 20 255 255 255 0 192 168 0 1 3101" << false
                                << "No matching SetEthCfg acknowledgement. The settings may already have changed. No retry or "
                                   "reboot was performed. Check both 127.0.0.2:%1 and 192.168.0.20:3100 before another write.";
    QTest::newRow("malformed") << "192 168 0 20" << false
                               << "No matching SetEthCfg acknowledgement. The settings may already have changed. No retry or "
                                  "reboot was performed. Check both 127.0.0.2:%1 and 192.168.0.20:3100 before another write.";
}

void TestVisioscanNetwork::verifiedWrite()
{
    QFETCH(QString, ackOverride);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    // The peer's port is known only once it is running, so the rows keep %1 in its place and the
    // comparison below fills it in.
    SensorPeer p;
    p.sensor.ackOverride = ackOverride.toStdString();
    const VisioscanNetwork::Result read = readFrom(p.peer.port());
    QVERIFY2(read.ok, qPrintable(read.message));
    const VisioscanNetwork::Result r = VisioscanNetwork::runTask(kHost, p.peer.port(), true, read, kNew);
    QCOMPARE(r.ok, ok);
    // Holds for the failing rows too: once the write was sent, the caller must learn that the
    // sensor may have changed, whatever came back.
    QVERIFY(r.writeIssued);
    // arg is called only where the text has a place for it, since Qt prints a warning when there
    // is none.
    QCOMPARE(r.message, message.contains(QLatin1String("%1")) ? message.arg(p.peer.port()) : message);
    // Connection 1 was the read above, so the save is connection 2. It carries the repeated read
    // and exactly one write, which shows that a missing match leads to no second attempt.
    QCOMPARE(p.peer.texts(2), (std::vector<std::string> {"cRN GetEthCfg", "cWN SetEthCfg 192 168 0 20 255 255 255 0 192 168 0 1 3100"}));
    if (ok) {
        QCOMPARE(r.ip, kNew.ip);
        QCOMPARE(r.port, 3100);
        // The acknowledgement contains no MAC, so the result has to take it over from the read.
        QCOMPARE(r.mac, read.mac);
    }
}

void TestVisioscanNetwork::writeRefusals()
{
    SensorPeer p;
    const VisioscanNetwork::Result read = readFrom(p.peer.port());
    QVERIFY(read.ok);
    VisioscanNetwork::Result noMac = read;
    // Leaves a MAC of 5 bytes in a result that still says ok, so the refusal has to come from
    // checking the MAC itself.
    noMac.mac.chop(1);
    struct Case {
        const char *name;
        VisioscanNetwork::Result lastRead;
        VisioscanNetwork::Settings settings;
        int port;
        QString message;
    };
    const Case cases[] = {
        {"port 1023", read, {kNew.ip, kNew.mask, kNew.gateway, 1023}, p.peer.port(), QStringLiteral("Sensor port must be 1024-65535.")},
        {"not read", {}, kNew, p.peer.port(), QStringLiteral("Read settings from the sensor before saving.")},
        {"short MAC", noMac, kNew, p.peer.port(), QStringLiteral("Read settings from the sensor before saving.")},
        {"connection port", read, kNew, 70000, QStringLiteral("Invalid connection port.")},
    };
    for (const Case &c : cases) {
        const VisioscanNetwork::Result r = VisioscanNetwork::runTask(kHost, c.port, true, c.lastRead, c.settings);
        QVERIFY2(!r.ok && !r.writeIssued, c.name);
        QCOMPARE(r.message, c.message);
    }
    // Still only the connection of the first read: the four cases were refused before the sensor
    // was contacted.
    QCOMPARE(p.peer.connections(), 1);

    // The values already stored: success, and nothing is written.
    VisioscanNetwork::Result r = VisioscanNetwork::runTask(
        kHost, p.peer.port(), true, read, {QStringLiteral("192.168.0.10"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.0.1"), 3050});
    QVERIFY(r.ok && !r.writeIssued);
    QCOMPARE(r.message, QStringLiteral("No settings changed."));
    QCOMPARE(p.peer.texts(2), std::vector<std::string> {"cRN GetEthCfg"});

    // Changed behind the dialog's back: another MAC, or another stored port.
    for (const char *mac : {"0 1B 2C 3D 4E 60", "0 1B 2C 3D 4E 5F"}) {
        {
            // Held only inside these braces. The sensor takes the same mutex to answer, so keeping
            // it during runTask would block the reply.
            std::lock_guard<std::mutex> lock(p.sensor.mutex);
            p.sensor.mac = mac;
            p.sensor.settings = std::string(mac).back() == '0' ? "192 168 0 10 255 255 255 0 192 168 0 1 3050"
                                                                : "192 168 0 10 255 255 255 0 192 168 0 1 3051";
        }
        // Connections are numbered from 1, so the one that runTask is about to open has the
        // present count plus one.
        const int connection = p.peer.connections() + 1;
        r = VisioscanNetwork::runTask(kHost, p.peer.port(), true, read, kNew);
        QVERIFY(!r.ok && !r.writeIssued);
        QCOMPARE(r.message, QStringLiteral("Sensor MAC or network settings changed. Read again; nothing was written."));
        QCOMPARE(p.peer.texts(connection), std::vector<std::string> {"cRN GetEthCfg"});
    }
}

void TestVisioscanNetwork::dialogReadSaveAndAccept()
{
    SensorPeer p;
    VisioscanNetworkSettingsDialog dialog(QStringLiteral("Door"), kHost, p.peer.port());
    dialog.show();
    auto *ip = fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Sensor IP"));
    auto *port = fieldOfRow<QSpinBox>(&dialog, QStringLiteral("Sensor port"));
    auto *save = widgetByText<QPushButton>(&dialog, QStringLiteral("Save to Sensor..."));
    QVERIFY(ip && port && save);
    // Until a read has succeeded there is nothing to compare a change with, so neither the fields
    // nor Save can be used.
    QVERIFY(!ip->isEnabled() && !save->isEnabled());
    QCOMPARE(port->value(), 3050);

    widgetByText<QPushButton>(&dialog, QStringLiteral("Read from Sensor"))->click();
    // The click only starts the task. The macro keeps the event loop running while it waits, so
    // the result can reach the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    QVERIFY(widgetByText<QLabel>(&dialog, QStringLiteral("Settings read. MAC: 00:1B:2C:3D:4E:5F")));
    QCOMPARE(ip->text(), QStringLiteral("192.168.0.10"));
    QCOMPARE(fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Gateway"))->text(), QStringLiteral("192.168.0.1"));
    QVERIFY(save->isEnabled() && ip->isEnabled());

    // The trailing blank has to be trimmed: neither the confirmation text nor newHost below
    // contains it.
    ip->setText(QStringLiteral("192.168.0.20 "));
    port->setValue(3100);
    // Must exist before the click, since it is what answers the message boxes. It also records
    // them, so their titles and texts can be compared afterwards.
    BoxAnswerer answerer(QMessageBox::Save);
    save->click();
    // The dialog closes itself as accepted only after the acknowledgement, and newHost and newPort
    // then give the caller the address to connect to.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.result() == QDialog::Accepted, 10000);
    QCOMPARE(answerer.titles(), (QStringList {QStringLiteral("Confirm sensor network change"), QStringLiteral("Sensor settings acknowledged")}));
    QCOMPARE(answerer.boxes[0].text,
             QStringLiteral("Write persistent network settings to MAC 00:1B:2C:3D:4E:5F?\n\nIP: 192.168.0.10 -> 192.168.0.20\n"
                            "Port: 3050 -> 3100\nMask: 255.255.255.0\nGateway: 192.168.0.1\n\n"
                            "The connection may be lost. Ensure the new IP is unused and the PC can reach its subnet.\n"
                            "For UDP, the new port is also used for receiving scan data on the PC.\n"
                            "The object's IP and port will update after acknowledgement.\n"
                            "Hardware changes cannot be reverted by Undo or loading an older project."));
    QCOMPARE(dialog.newHost(), QStringLiteral("192.168.0.20"));
    QCOMPARE(dialog.newPort(), 3100);
}

void TestVisioscanNetwork::dialogUnchangedAndUnmatchedAck()
{
    SensorPeer p;
    p.sensor.ackOverride = "192 168 0 20 255 255 255 0 192 168 0 1 3101";
    VisioscanNetworkSettingsDialog dialog(QStringLiteral("Door"), kHost, p.peer.port());
    dialog.show();
    auto *save = widgetByText<QPushButton>(&dialog, QStringLiteral("Save to Sensor..."));
    widgetByText<QPushButton>(&dialog, QStringLiteral("Read from Sensor"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);

    // The values just read: nothing to confirm, no task.
    {
        // Limited to this block, so that it is gone before the second answerer is created and each
        // list holds only its own boxes.
        BoxAnswerer answerer(QMessageBox::Save);
        save->click();
        // Gives a wrongly opened box time to appear. Checked straight after the click, the empty
        // list could prove too little.
        QTest::qWait(100);
        QVERIFY(answerer.boxes.isEmpty());
    }
    QVERIFY(widgetByText<QLabel>(&dialog, QStringLiteral("No changes to save.")));
    QVERIFY(!dialog.busy());
    QCOMPARE(p.peer.connections(), 1);

    fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Sensor IP"))->setText(kNew.ip);
    fieldOfRow<QSpinBox>(&dialog, QStringLiteral("Sensor port"))->setValue(3100);
    BoxAnswerer answerer(QMessageBox::Save);
    save->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    // The confirmation alone: without a match the box that reports success must not follow. The
    // message appears in the dialog, which stays open.
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Confirm sensor network change")});
    QVERIFY(dialog.isVisible());
    QVERIFY(widgetByText<QLabel>(&dialog, QStringLiteral("No matching SetEthCfg acknowledgement. The settings may already have "
                                                         "changed. No retry or reboot was performed. Check both 127.0.0.2:%1 and "
                                                         "192.168.0.20:3100 before another write.")
                                                  .arg(p.peer.port())));
    // Save is off again, as it was before the first read, and the empty host leaves the caller's
    // object at its old address.
    QVERIFY(!save->isEnabled());
    QVERIFY(dialog.newHost().isEmpty());
}

void TestVisioscanNetwork::dialogRefusesATypedPort_data()
{
    // The rows pass the limits in different ways: 1023 is one below the smallest port, 70000 is
    // above 65535, -3100 has a sign, and 99999999999 does not fit a 32-bit integer.
    QTest::addColumn<QString>("typed");
    QTest::newRow("below the sensor's range") << "1023";
    QTest::newRow("past the maximum, which once read 7000") << "70000";
    QTest::newRow("negative") << "-3100";
    QTest::newRow("longer than any port") << "99999999999";
}

// A port typed out of range stays in the field as typed and Save says why; with a new IP
// beside it, a write would follow if the port passed, and none does.
void TestVisioscanNetwork::dialogRefusesATypedPort()
{
    QFETCH(QString, typed);
    SensorPeer p;
    // Copied before the dialog contacts the sensor, so no lock is needed yet. The last check
    // compares against this copy.
    const std::string stored = p.sensor.settings;
    VisioscanNetworkSettingsDialog dialog(QStringLiteral("Door"), kHost, p.peer.port());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    widgetByText<QPushButton>(&dialog, QStringLiteral("Read from Sensor"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);

    auto *port = fieldOfRow<QSpinBox>(&dialog, QStringLiteral("Sensor port"));
    auto *save = widgetByText<QPushButton>(&dialog, QStringLiteral("Save to Sensor..."));
    QVERIFY(port && save && save->isEnabled());
    fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Sensor IP"))->setText(kNew.ip);
    // The text goes in through the spin box's own line edit, key by key. setValue would force the
    // number into the range, and the refused text would never exist.
    auto *editor = port->findChild<QLineEdit *>();
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    BoxAnswerer answerer(QMessageBox::Save);
    // Sent as mouse events and not through click(), so the button can take the focus from the
    // field as it does for a user. The typed text has to survive that step as well.
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY(!answerer.boxes.isEmpty());
    QTest::qWait(100);
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Invalid network settings")});
    QCOMPARE(answerer.boxes[0].text, QStringLiteral("Sensor port must be 1024-65535."));
    QCOMPARE(editor->text(), typed);
    // The number behind the text is still the one from the read. Save therefore has to judge the
    // typed text, because the value alone would look valid.
    QCOMPARE(port->value(), 3050);
    QVERIFY(!dialog.busy());
    QCOMPARE(p.peer.connections(), 1);
    // Declared last and so released first when the function ends, also after a failed comparison,
    // before the dialog and the peer are destroyed.
    std::lock_guard<std::mutex> lock(p.sensor.mutex);
    QCOMPARE(QString::fromStdString(p.sensor.settings), QString::fromStdString(stored));
}

void TestVisioscanNetwork::enterCommitsTheFieldOnly_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // Tells whether the field must show the entry as refused. The rows with a port in range, an IP
    // and a gateway are the counterpart that must not be marked.
    QTest::addColumn<bool>("refused");
    QTest::newRow("port past the maximum") << "Sensor port" << "70000" << true;
    QTest::newRow("port zero") << "Sensor port" << "0" << true;
    QTest::newRow("port below the sensor's range") << "Sensor port" << "1023" << true;
    QTest::newRow("port in range") << "Sensor port" << "3100" << false;
    QTest::newRow("sensor IP") << "Sensor IP" << "192.168.0.20" << false;
    QTest::newRow("gateway") << "Gateway" << "192.168.0.254" << false;
}

// Enter in a field commits that field and presses no button: after its read the sensor hears
// nothing more, and the field keeps what was typed, out of range in red (Enter once ran Read
// from Sensor, whose answer put 3050 back into the port).
void TestVisioscanNetwork::enterCommitsTheFieldOnly()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    SensorPeer p;
    VisioscanNetworkSettingsDialog dialog(QStringLiteral("Door"), kHost, p.peer.port());
    QVERIFY(showActive(&dialog));
    widgetByText<QPushButton>(&dialog, QStringLiteral("Read from Sensor"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    // Asked for as a plain QWidget, because the row holds a spin box for the port and a line edit
    // for the addresses.
    QWidget *box = fieldOfRow<QWidget>(&dialog, field);
    QVERIFY(box && box->isEnabled());

    QVERIFY(enterStartsNothing(dialog, box, typed));
    // One connection and one request, both from the read above. A second one would mean that Enter
    // had triggered a button.
    QCOMPARE(p.peer.connections(), 1);
    QCOMPARE(p.peer.texts(), std::vector<std::string> {"cRN GetEthCfg"});
    QCOMPARE(editorOf(box)->text(), typed);
    QCOMPARE(showsRefused(box), refused);
    // The status text of the read is still there, so Enter did not start a save attempt that would
    // have replaced it with a message.
    QVERIFY(widgetByText<QLabel>(&dialog, QStringLiteral("Settings read. MAC: 00:1B:2C:3D:4E:5F")));
}

QTEST_MAIN(TestVisioscanNetwork)
#include "tst_visioscan_network.moc"
