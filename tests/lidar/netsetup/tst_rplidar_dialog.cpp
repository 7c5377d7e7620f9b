// The RPLIDAR network dialog against the test's RPLIDAR on loopback TCP and UDP: read,
// confirm and save, the values read saved again, and a failed read that hands over to the
// USR board dialog, whose board takes its fixed ports in a network of the test's own.
#include <QtTest>

#include "lidar/netsetup/NetworkEnvironment.h"
#include "lidar/netsetup/RplidarNetworkSettingsDialog.h"
#include "lidar/netsetup/UsrK7NetworkSettingsDialog.h"
#include "tests/lidar/netsetup/netsetup_test_support.h"
#include "tests/lidar/netsetup/usr_board_peer.h"
#include "tests/netns_sandbox.h"
#include "tests/platform/rplidar_peer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

using rplidarpeer::Link;
// Makes Link usable as a test data column and in QFETCH. The macro has to stand outside any
// namespace and before the first such use.
Q_DECLARE_METATYPE(rplidarpeer::Link)

namespace {

// A loopback address of its own, distinct from the .254 and .41 used further down, so a test can
// tell which address a dialog shows.
const QString kHost = QStringLiteral("127.0.0.2");

// A sensor that answers the request for its network settings. The tests of a failed read take this
// config and switch that answer off.
rplidarpeer::Config ethernetSensor()
{
    rplidarpeer::Config config;
    config.answersIpConf = true;
    return config;
}

// Finds the label by its object name, so the dialog has to keep the name "status" for these tests
// to work.
QString status(QWidget *dialog) { return dialog->findChild<QLabel *>(QStringLiteral("status"))->text(); }

}  // namespace

// Each test builds its own sensor peer and dialog, so no sensor state passes from one to the next.
// What they do share are the process-wide netenv settings, which a test has to put back if it
// changes them.
class TestRplidarDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readConfirmSave_data();
    void readConfirmSave();
    void unchangedValuesSendNothing();
    void enterCommitsTheFieldOnly_data();
    void enterCommitsTheFieldOnly();
    void failedReadOpensBoardDialog();
    void boardSaveMovesTheSensor();
};

void TestRplidarDialog::initTestCase()
{
    // The board search of a failed read finds no interface, so it sends nothing anywhere.
    netenv::setLocalAddressEntriesProvider([] { return QList<QNetworkAddressEntry> {}; });
    // Searches sent to the limited broadcast address go to a loopback address instead and stay on
    // this machine.
    netenv::setLimitedBroadcastAddress(QHostAddress(QStringLiteral("127.0.0.254")));
}

void TestRplidarDialog::readConfirmSave_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("restart");
    // Link and restart change together, so two rows are enough to cover both values of each.
    QTest::newRow("tcp") << Link::Tcp << true;
    QTest::newRow("udp, no restart") << Link::Udp << false;
}

void TestRplidarDialog::readConfirmSave()
{
    QFETCH(Link, link);
    QFETCH(bool, restart);
    rplidarpeer::Peer peer(link, ethernetSensor());
    RplidarNetworkSettingsDialog dialog(QStringLiteral("Stage left"), kHost, peer.port(), link == Link::Udp);
    dialog.show();
    auto *ip = fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Sensor IP"));
    auto *save = widgetByText<QPushButton>(&dialog, QStringLiteral("Save to Sensor..."));
    // Until a read succeeds there is nothing to compare an edit with, so the fields and the save
    // button stay locked.
    QVERIFY(!save->isEnabled() && !ip->isEnabled());
    widgetByText<QPushButton>(&dialog, QStringLiteral("Read from Sensor"))->click();
    // The read goes on after click() returns. The macro runs the event loop until the dialog is
    // idle, and only then do the fields hold the sensor's values.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    QCOMPARE(status(&dialog), QStringLiteral("Settings read. Serial: 0123456789ABCDEF1032547698BADCFE"));
    QCOMPARE(ip->text(), QStringLiteral("192.168.11.2"));
    QCOMPARE(fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Subnet mask"))->text(), QStringLiteral("255.255.255.0"));
    QCOMPARE(fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Gateway"))->text(), QStringLiteral("192.168.11.1"));
    QVERIFY(save->isEnabled());

    // Only the IP changes, so the confirmation shows "old -> new" for the IP and a single value
    // for mask and gateway.
    ip->setText(QStringLiteral("192.168.11.40"));
    widgetByText<QCheckBox>(&dialog, QStringLiteral("Restart sensor after saving"))->setChecked(restart);
    // Has to exist before the click, so that it is there when the boxes open. It presses Save
    // where asked and records the title and text of each box for the checks below.
    BoxAnswerer answerer(QMessageBox::Save);
    save->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.result() == QDialog::Accepted, 10000);
    QCOMPARE(answerer.titles(), (QStringList {QStringLiteral("Confirm sensor network change"), QStringLiteral("Sensor settings saved")}));
    QCOMPARE(answerer.boxes[0].text,
             QStringLiteral("Write persistent network settings to this sensor?\n\nSerial: 0123456789ABCDEF1032547698BADCFE\n"
                            "IP: 192.168.11.2 -> 192.168.11.40\nMask: 255.255.255.0\nGateway: 192.168.11.1\nPort: %1 (unchanged)\n"
                            "Restart: %2\n\nThe connection may be lost. Ensure the new IP is unused and the PC can reach the new "
                            "subnet.\nThe object's connection IP will be updated after acknowledgement.\n"
                            "Hardware changes cannot be reverted by Undo or loading an older project.")
                 .arg(peer.port())
                 .arg(restart ? QStringLiteral("Yes") : QStringLiteral("No")));
    QVERIFY(answerer.boxes[1].text.endsWith(QStringLiteral("Port was not changed.")));
    // The dialog hands the new address to its caller through newHost(). A newPort() of 0 means
    // that the port stays as it was.
    QCOMPARE(dialog.newHost(), QStringLiteral("192.168.11.40"));
    QCOMPARE(dialog.newPort(), 0);
    // Exactly one write reaches the sensor, and command 0x40 follows only if the restart box was
    // ticked.
    QCOMPARE(peer.log().ipConfWrites.size(), size_t(1));
    QCOMPARE(peer.log().count(0x40), restart ? 1 : 0);
}

void TestRplidarDialog::unchangedValuesSendNothing()
{
    rplidarpeer::Peer peer(Link::Tcp, ethernetSensor());
    RplidarNetworkSettingsDialog dialog(QStringLiteral("Stage left"), kHost, peer.port(), false);
    dialog.show();
    widgetByText<QPushButton>(&dialog, QStringLiteral("Read from Sensor"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    {
        // The inner scope ends this answerer before the next one is created, so the boxes of the
        // invalid save are not counted with those of the second save.
        BoxAnswerer answerer;
        fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Subnet mask"))->setText(QStringLiteral("255.255.255.254"));
        widgetByText<QPushButton>(&dialog, QStringLiteral("Save to Sensor..."))->click();
        QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Invalid network settings")});
        QCOMPARE(answerer.boxes[0].text, QStringLiteral("Use a contiguous subnet mask with a prefix from /1 to /30."));
    }
    // Blanks around the values read still mean the same block.
    fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Subnet mask"))->setText(QStringLiteral(" 255.255.255.0 "));
    // No box is expected. Should one open all the same, it is answered and recorded, so the test
    // fails on the check below and does not hang on a modal box.
    BoxAnswerer answerer(QMessageBox::Save);
    widgetByText<QPushButton>(&dialog, QStringLiteral("Save to Sensor..."))->click();
    // Something that must not happen cannot be waited for, so a fixed pause gives a late box or
    // write time to show up.
    QTest::qWait(100);
    QVERIFY(answerer.boxes.isEmpty());
    QVERIFY(!dialog.busy());
    QCOMPARE(status(&dialog), QStringLiteral("No changes to save."));
    QVERIFY(peer.log().ipConfWrites.empty());
}

void TestRplidarDialog::enterCommitsTheFieldOnly_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // Each typed value differs from the one read (.40 for .2, /16 for /24, .254 for .1), so a
    // second read that overwrote the field would be noticed.
    QTest::newRow("sensor IP") << "Sensor IP" << "192.168.11.40";
    QTest::newRow("subnet mask") << "Subnet mask" << "255.255.0.0";
    QTest::newRow("gateway") << "Gateway" << "192.168.11.254";
}

// Enter in a field commits that field and presses no button: after its read the sensor hears
// nothing more and the field keeps what was typed (Enter once read the sensor again, and the
// answer replaced the typed address).
void TestRplidarDialog::enterCommitsTheFieldOnly()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    rplidarpeer::Peer peer(Link::Tcp, ethernetSensor());
    RplidarNetworkSettingsDialog dialog(QStringLiteral("Stage left"), kHost, peer.port(), false);
    // Key presses need a window that really has the focus, so this test insists on an active
    // dialog where the others just call show().
    QVERIFY(showActive(&dialog));
    widgetByText<QPushButton>(&dialog, QStringLiteral("Read from Sensor"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    // A copy of the commands received so far. Another read or a save would lengthen the peer's log
    // and make the comparison below fail.
    const std::vector<std::uint8_t> read = peer.log().commands;
    QWidget *box = fieldOfRow<QWidget>(&dialog, field);
    QVERIFY(box && box->isEnabled());

    QVERIFY(enterStartsNothing(dialog, box, typed));
    QCOMPARE(peer.log().commands, read);
    QCOMPARE(editorOf(box)->text(), typed);
    QCOMPARE(status(&dialog), QStringLiteral("Settings read. Serial: 0123456789ABCDEF1032547698BADCFE"));
}

void TestRplidarDialog::failedReadOpensBoardDialog()
{
    rplidarpeer::Config config = ethernetSensor();
    // The sensor is still there to connect to but leaves the settings request unanswered, which
    // makes the read fail.
    config.answersIpConf = false;
    rplidarpeer::Peer peer(Link::Tcp, config);
    RplidarNetworkSettingsDialog dialog(QStringLiteral("Stage left"), kHost, peer.port(), false);
    dialog.show();
    bool boardShown = false;
    bool closeRefused = false;
    QString boardHost;
    // The board dialog opens modally while the RPLIDAR dialog is still handling the failed read. A
    // timer reaches it there, because it also fires in the modal dialog's event loop.
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
        auto *board = qobject_cast<UsrK7NetworkSettingsDialog *>(QApplication::activeModalWidget());
        // The cast gives null while no modal window is open or while it is another kind. A busy
        // board dialog is left alone until its search has ended; the next tick tries again 20 ms
        // later.
        if (!board || board->busy())
            return;
        boardShown = true;
        boardHost = fieldOfRow<QLabel>(board, QStringLiteral("Current IP (discovered)"))->text();
        // The RPLIDAR dialog underneath counts as busy and refuses to close.
        dialog.reject();
        // Still visible after reject() means that the request to close was turned down.
        closeRefused = dialog.isVisible();
        widgetByText<QPushButton>(board, QStringLiteral("Close"))->click();
    });
    poll.start();
    widgetByText<QPushButton>(&dialog, QStringLiteral("Read from Sensor"))->click();
    // Allows more time than a plain read, as the read has to fail first and the board search has
    // to finish after it.
    QTRY_VERIFY_WITH_TIMEOUT(boardShown && !dialog.busy(), 20000);
    poll.stop();
    QCOMPARE(boardHost, kHost);
    QVERIFY(closeRefused);
    QVERIFY(dialog.isVisible());
    QCOMPARE(status(&dialog), QStringLiteral("Cannot read sensor network settings (0x80008002). Check the connection and firmware. "
                                             "This SDK feature is intended for LPX/S2E; Ethernet bridges may not support it."));
    // Closing the board dialog without saving leaves the RPLIDAR dialog as after any failed read:
    // fields and save locked, Read ready for another try, and no new host or port to report.
    QVERIFY(!widgetByText<QPushButton>(&dialog, QStringLiteral("Save to Sensor..."))->isEnabled());
    QVERIFY(!fieldOfRow<QLineEdit>(&dialog, QStringLiteral("Sensor IP"))->isEnabled());
    QVERIFY(widgetByText<QPushButton>(&dialog, QStringLiteral("Read from Sensor"))->isEnabled());
    QVERIFY(dialog.newHost().isEmpty());
    QCOMPARE(dialog.newPort(), 0);
}

void TestRplidarDialog::boardSaveMovesTheSensor()
{
    rplidarpeer::Config config = ethernetSensor();
    config.answersIpConf = false;
    rplidarpeer::Peer sensor(Link::Tcp, config);
    usrpeer::Config boardConfig;
    boardConfig.user = boardConfig.password = "qzvek";
    // The board's stored address and port differ from the values typed below, so the final checks
    // can only pass with the edited ones.
    boardConfig.block = usrpeer::makeBlock(180, "192.168.0.7", "255.255.255.0", "192.168.0.1", 20108, true);
    usrpeer::Peer board(boardConfig);
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(QStringLiteral("127.0.0.41")));
    entry.setPrefixLength(24);
    entry.setBroadcast(QHostAddress(QStringLiteral("127.0.0.255")));
    // The entry is captured by value, so the provider does not depend on this local variable.
    netenv::setLocalAddressEntriesProvider([entry] { return QList<QNetworkAddressEntry> {entry}; });

    RplidarNetworkSettingsDialog dialog(QStringLiteral("Stage left"), kHost, sensor.port(), false);
    dialog.show();
    BoxAnswerer answerer(QMessageBox::Save);
    bool edited = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
        auto *boardDialog = qobject_cast<UsrK7NetworkSettingsDialog *>(QApplication::activeModalWidget());
        auto *save = boardDialog ? widgetByText<QPushButton>(boardDialog, QStringLiteral("Save to Board...")) : nullptr;
        // Save becomes available only once the board's settings have been read, so waiting for it
        // keeps the edits from being overwritten by the read.
        if (edited || !save || !save->isEnabled())
            return;
        // Set before the click, because the timer keeps running while the save and its boxes are
        // in progress; later ticks must not edit or save again.
        edited = true;
        fieldOfRow<QLineEdit>(boardDialog, QStringLiteral("Stored static IP"))->setText(QStringLiteral("192.168.0.30"));
        fieldOfRow<QSpinBox>(boardDialog, QStringLiteral("Local Port"))->setValue(20200);
        save->click();
    });
    poll.start();
    widgetByText<QPushButton>(&dialog, QStringLiteral("Read from Sensor"))->click();
    // A saved board also accepts the RPLIDAR dialog underneath, with no second save there. The
    // limit covers the failed read, the search and the save.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.result() == QDialog::Accepted, 30000);
    // The provider outlives this test, so the empty list from initTestCase is put back.
    netenv::setLocalAddressEntriesProvider([] { return QList<QNetworkAddressEntry> {}; });
    QCOMPARE(answerer.titles(), (QStringList {QStringLiteral("Confirm board settings"), QStringLiteral("Board settings saved")}));
    // Unlike a save to the sensor itself, a board save can move the port as well, so newPort()
    // carries 20200 here and not 0.
    QCOMPARE(dialog.newHost(), QStringLiteral("192.168.0.30"));
    QCOMPARE(dialog.newPort(), 20200);
}

TG_FIXED_PORTS_TEST_MAIN(TestRplidarDialog)
#include "tst_rplidar_dialog.moc"
