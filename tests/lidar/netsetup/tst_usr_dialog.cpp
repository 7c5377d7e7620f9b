// The USR-K2/K7 board dialog against boards written in the test on 127.0.0.2, found over an
// interface made up on the loopback: automatic choice and read, what stays disabled until a
// matching board is read, the pre-filled credential, saving, and the lock after a save
// whose stages were not all acknowledged. The boards take their fixed ports, in a network
// of the test's own.
#include <QtTest>

#include "lidar/netsetup/NetworkEnvironment.h"
#include "lidar/netsetup/UsrBoardCredential.h"
#include "lidar/netsetup/UsrK7NetworkSettingsDialog.h"
#include "tests/lidar/netsetup/netsetup_test_support.h"
#include "tests/lidar/netsetup/usr_board_peer.h"
#include "tests/netns_sandbox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

namespace {

const QString kBoard = QStringLiteral("127.0.0.2");
const QString kReadHead = QStringLiteral("Settings read. Baudrate: 460800; work mode: 2 (preserved). Credentials are not saved to the project.");
constexpr int kSearchMs = 15000;  // two ports of 2 s each, with room for a loaded machine

QNetworkAddressEntry loopbackInterface()
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QStringLiteral("127.0.0.41")));
    e.setPrefixLength(24);
    e.setBroadcast(QHostAddress(QStringLiteral("127.0.0.255")));
    return e;
}

// Saving needs a stored address that passes the checks, so those boards keep one off the loopback.
usrpeer::Config k7(const char *storedIp = "127.0.0.2", const char *gateway = "127.0.0.1")
{
    usrpeer::Config c;
    c.user = c.password = "qzvek";
    c.block = usrpeer::makeBlock(180, storedIp, "255.255.255.0", gateway, 20108, true);
    return c;
}

struct Dialog {
    explicit Dialog(const QString &host) : dialog(host) { dialog.show(); }
    UsrK7NetworkSettingsDialog dialog;
    QPushButton *button(const char *text) { return widgetByText<QPushButton>(&dialog, QString::fromLatin1(text)); }
    template <typename W>
    W *field(const char *label) { return fieldOfRow<W>(&dialog, QString::fromLatin1(label)); }
    QString status() { return dialog.findChild<QLabel *>(QStringLiteral("status"))->text(); }
    bool waitIdle() { return QTest::qWaitFor([this] { return !dialog.busy(); }, kSearchMs); }
    // The search starts once the event loop runs and fills the list when it ends.
    bool waitSearched()
    {
        return QTest::qWaitFor([this] { return dialog.findChild<QComboBox *>()->count() > 0 && !dialog.busy(); }, kSearchMs);
    }
};

}  // namespace

class TestUsrDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void credentialComesFromSettings();
    void matchingBoardIsChosenAndRead();
    void otherAddressChoosesNothing();
    void changeNeedsNewRead_data();
    void changeNeedsNewRead();
    void unchangedSaveIsAcceptedWithStoredValues();
    void unacknowledgedStageLocksDialog();
    void typedPortOutOfRangeIsRefused_data();
    void typedPortOutOfRangeIsRefused();
    void enterCommitsTheFieldOnly();
    void escapeDuringSearchKeepsDialogOpen();
};

void TestUsrDialog::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentGuideTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_usr_dialog"));
    netenv::setLocalAddressEntriesProvider([] { return QList<QNetworkAddressEntry> {loopbackInterface()}; });
    // Nothing listens here: the search's limited broadcast stays on the loopback.
    netenv::setLimitedBroadcastAddress(QHostAddress(QStringLiteral("127.0.0.254")));
}

void TestUsrDialog::init()
{
    QSettings().remove(QLatin1String(kUsrBoardCredentialKey));
}

void TestUsrDialog::credentialComesFromSettings()
{
    netenv::setLocalAddressEntriesProvider([] { return QList<QNetworkAddressEntry> {}; });
    {
        Dialog d(kBoard);
        QCOMPARE(d.field<QLineEdit>("Board username")->text(), QStringLiteral("qzvek"));
        QCOMPARE(d.field<QLineEdit>("Board password")->text(), QStringLiteral("qzvek"));
        QCOMPARE(d.field<QLineEdit>("Board password")->echoMode(), QLineEdit::Password);
        QVERIFY(d.waitSearched());
        QCOMPARE(d.status(), QStringLiteral("No USR board found. Check Ethernet/firewall UDP 1901 (K7) and 1500 (K2)."));
        QCOMPARE(d.dialog.findChild<QComboBox *>()->count(), 1);
    }
    QSettings().setValue(QLatin1String(kUsrBoardCredentialKey), QStringLiteral("ab cd"));
    {
        Dialog d(kBoard);
        QCOMPARE(d.field<QLineEdit>("Board username")->text(), QStringLiteral("ab cd"));
        d.field<QLineEdit>("Board password")->setText(QStringLiteral("typed"));
        QVERIFY(d.waitSearched());
    }
    // What the user typed is never kept.
    QCOMPARE(QSettings().value(QLatin1String(kUsrBoardCredentialKey)).toString(), QStringLiteral("ab cd"));
    netenv::setLocalAddressEntriesProvider([] { return QList<QNetworkAddressEntry> {loopbackInterface()}; });
}

void TestUsrDialog::matchingBoardIsChosenAndRead()
{
    // The stored static IP differs from the address the board answers on.
    usrpeer::Peer board(k7("192.168.0.7"));
    QVERIFY(board.listening());
    Dialog d(kBoard);
    QTRY_VERIFY_WITH_TIMEOUT(d.status().startsWith(kReadHead), kSearchMs);
    auto *list = d.dialog.findChild<QComboBox *>();
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentIndex(), 1);
    QCOMPARE(list->currentText(), QStringLiteral("USR-K7 | 127.0.0.2 | FW 3016 | 9C:A5:25:10:20:30"));
    QCOMPARE(d.status(), kReadHead + QStringLiteral("\nCurrent IP: 127.0.0.2; stored static IP: 192.168.0.7. These differ. A saved "
                                                    "change may be pending a power-cycle, or DHCP may be active. No settings have "
                                                    "been changed by this read."));
    QCOMPARE(d.field<QLineEdit>("Stored static IP")->text(), QStringLiteral("192.168.0.7"));
    QCOMPARE(d.field<QSpinBox>("Local Port")->value(), 20108);
    QVERIFY(d.button("Save to Board...")->isEnabled());
    QVERIFY(d.field<QLineEdit>("Gateway")->isEnabled());
    QCOMPARE(board.commands(), (std::vector<int> {1, 1, 1, 3}));  // search, its repeat, identity, read
}

void TestUsrDialog::otherAddressChoosesNothing()
{
    usrpeer::Peer board(k7());
    // The made-up broadcast reaches the board, so it is found although the sensor is elsewhere.
    netenv::setLimitedBroadcastAddress(QHostAddress(kBoard));
    {
        Dialog d(QStringLiteral("127.0.0.5"));
        QVERIFY(d.waitSearched());
        QCOMPARE(d.status(), QStringLiteral("Search complete. Select the matching board and read its settings."));
        auto *list = d.dialog.findChild<QComboBox *>();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(list->currentText(), QStringLiteral("Select a board (no automatic selection unless one IP match)"));
        list->setCurrentIndex(1);
        QVERIFY(!d.button("Read from Board")->isEnabled());
        QVERIFY(!d.button("Save to Board...")->isEnabled());
        QVERIFY(d.button("Search Again")->isEnabled());
    }
    netenv::setLimitedBroadcastAddress(QHostAddress(QStringLiteral("127.0.0.254")));
    const std::vector<int> sent = board.commands();
    QCOMPARE(std::count(sent.begin(), sent.end(), 3), 0);
}

void TestUsrDialog::changeNeedsNewRead_data()
{
    QTest::addColumn<bool>("otherBoard");  // else the user name is edited
    QTest::newRow("user name edited") << false;
    QTest::newRow("other board chosen") << true;
}

void TestUsrDialog::changeNeedsNewRead()
{
    QFETCH(bool, otherBoard);
    usrpeer::Peer board(k7());
    Dialog d(kBoard);
    QTRY_VERIFY_WITH_TIMEOUT(d.status().startsWith(kReadHead), kSearchMs);
    QVERIFY(!d.status().contains(QLatin1String("differ")));
    QVERIFY(d.button("Save to Board...")->isEnabled());
    if (otherBoard)
        d.dialog.findChild<QComboBox *>()->setCurrentIndex(0);
    else
        QTest::keyClick(d.field<QLineEdit>("Board username"), Qt::Key_Backspace);
    QVERIFY(!d.button("Save to Board...")->isEnabled());
    QVERIFY(!d.field<QLineEdit>("Stored static IP")->isEnabled());
    // The dropped read is no longer reported as the current one.
    QCOMPARE(d.status(), QStringLiteral("Board or credentials changed; read the board's settings again before saving."));
    QCOMPARE(d.button("Read from Board")->isEnabled(), !otherBoard);
    if (otherBoard)
        return;

    // A wrong credential gets no block, and no save becomes possible.
    d.button("Read from Board")->click();
    QVERIFY(d.waitIdle());
    QCOMPARE(d.status(), QStringLiteral("Incomplete/no response from USR-K7 (UDP 1901)."));
    QVERIFY(!d.button("Save to Board...")->isEnabled());
}

void TestUsrDialog::unchangedSaveIsAcceptedWithStoredValues()
{
    usrpeer::Peer board(k7("192.168.0.7", "192.168.0.1"));
    Dialog d(kBoard);
    QTRY_VERIFY_WITH_TIMEOUT(d.status().startsWith(kReadHead), kSearchMs);
    board.clearLog();
    {
        BoxAnswerer answerer;
        d.field<QLineEdit>("Gateway")->setText(QStringLiteral("192.168.1.1"));
        d.button("Save to Board...")->click();
        QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Invalid settings")});
        QCOMPARE(answerer.boxes[0].text, QStringLiteral("Gateway must be a different host in the same subnet, or 0.0.0.0."));
    }
    d.field<QLineEdit>("Gateway")->setText(QStringLiteral(" 192.168.0.1 "));
    BoxAnswerer answerer(QMessageBox::Save);
    d.button("Save to Board...")->click();
    QTRY_VERIFY_WITH_TIMEOUT(d.dialog.result() == QDialog::Accepted, kSearchMs);
    QCOMPARE(answerer.titles(), (QStringList {QStringLiteral("Confirm board settings"), QStringLiteral("Board settings saved")}));
    QVERIFY(answerer.boxes[0].text.startsWith(QStringLiteral("Save settings inside the selected USR board, MAC 9C:A5:25:10:20:30?\n\n"
                                                             "IP: 192.168.0.7 -> 192.168.0.7\nLocal Port: 20108 -> 20108\n"
                                                             "Mask: 255.255.255.0\nGateway: 192.168.0.1\n\n")));
    QCOMPARE(answerer.boxes[1].text, QStringLiteral("No changes to save."));
    QCOMPARE(d.dialog.savedSettings().ip, QStringLiteral("192.168.0.7"));
    QCOMPARE(d.dialog.savedSettings().localPort, 20108);
    QCOMPARE(board.commands(), (std::vector<int> {1, 3}));  // identity and read again, no write
}

void TestUsrDialog::unacknowledgedStageLocksDialog()
{
    usrpeer::Config config = k7("192.168.0.7", "192.168.0.1");
    config.unacknowledged = {4};
    usrpeer::Peer board(config);
    Dialog d(kBoard);
    QTRY_VERIFY_WITH_TIMEOUT(d.status().startsWith(kReadHead), kSearchMs);
    d.field<QSpinBox>("Local Port")->setValue(20200);
    BoxAnswerer answerer(QMessageBox::Save);
    d.button("Save to Board...")->click();
    QVERIFY(d.waitIdle());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Confirm board settings")});
    QCOMPARE(d.status(), QStringLiteral("USR board did not acknowledge every save stage. Settings may be partially changed or staged. "
                                        "No retry/reset/reboot was sent. Check both old and new IP/port with the vendor tool before "
                                        "reconnecting or saving again."));
    QVERIFY(d.dialog.locked());
    for (const char *text : {"Search Again", "Read from Board", "Save to Board..."})
        QVERIFY2(!d.button(text)->isEnabled(), text);
    QVERIFY(!d.dialog.findChild<QComboBox *>()->isEnabled());
    for (const char *label : {"Board username", "Board password", "Stored static IP", "Subnet mask", "Gateway"})
        QVERIFY2(!d.field<QLineEdit>(label)->isEnabled(), label);
    QVERIFY(!d.field<QSpinBox>("Local Port")->isEnabled());
    // Nothing starts again, not even by a direct call.
    const std::vector<int> sent = board.commands();
    d.dialog.search();
    d.dialog.start(false, {});
    QVERIFY(!d.dialog.busy());
    QCOMPARE(board.commands(), sent);
    QCOMPARE(sent.back(), 4);
    QVERIFY(d.button("Close")->isEnabled());
    d.button("Close")->click();
    QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
    QVERIFY(d.dialog.savedSettings().ip.isEmpty());
}

void TestUsrDialog::typedPortOutOfRangeIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("past the maximum, which once read 7000") << "70000";
    QTest::newRow("zero, which once snapped back unseen") << "0";
    QTest::newRow("negative") << "-20200";
}

// The port stays in the field as typed and Save says why; with a new IP beside it, a save
// would follow if the port passed, and the board hears nothing.
void TestUsrDialog::typedPortOutOfRangeIsRefused()
{
    QFETCH(QString, typed);
    usrpeer::Peer board(k7("192.168.0.7", "192.168.0.1"));
    Dialog d(kBoard);
    QTRY_VERIFY_WITH_TIMEOUT(d.status().startsWith(kReadHead), kSearchMs);
    board.clearLog();
    d.field<QLineEdit>("Stored static IP")->setText(QStringLiteral("192.168.0.8"));
    auto *port = d.field<QSpinBox>("Local Port");
    auto *editor = port->findChild<QLineEdit *>();
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    BoxAnswerer answerer(QMessageBox::Save);
    QTest::mouseClick(d.button("Save to Board..."), Qt::LeftButton);
    QTRY_VERIFY(!answerer.boxes.isEmpty());
    QVERIFY(d.waitIdle());
    QCOMPARE(answerer.titles(), QStringList {QStringLiteral("Invalid settings")});
    QCOMPARE(answerer.boxes[0].text, QStringLiteral("Local Port must be 1-65535."));
    QCOMPARE(editor->text(), typed);
    QCOMPARE(port->value(), 20108);
    QVERIFY(board.commands().empty());
    QVERIFY(d.dialog.isVisible());
}

// Enter in a field commits that field and presses no button: after the read the board hears
// nothing, not even a search, and the field keeps what was typed, out of range in red (Enter
// once ran Search Again, whose read then put 20108 back into the port). One dialog for all
// the fields, as each search takes seconds.
void TestUsrDialog::enterCommitsTheFieldOnly()
{
    struct Entry {
        const char *field;
        QString typed;
        bool refused;
    };
    const Entry entries[] = {
        {"Local Port", QStringLiteral("70000"), true},
        {"Stored static IP", QStringLiteral("192.168.0.8"), false},
        {"Local Port", QStringLiteral("0"), true},
        {"Local Port", QStringLiteral("20200"), false},
    };
    usrpeer::Peer board(k7("192.168.0.7", "192.168.0.1"));
    Dialog d(kBoard);
    QVERIFY(showActive(&d.dialog));
    QTRY_VERIFY_WITH_TIMEOUT(d.status().startsWith(kReadHead), kSearchMs);
    board.clearLog();
    for (const Entry &entry : entries) {
        QWidget *box = fieldOfRow<QWidget>(&d.dialog, QString::fromLatin1(entry.field));
        QVERIFY(box && box->isEnabled());
        QVERIFY2(enterStartsNothing(d.dialog, box, entry.typed), entry.field);
        QVERIFY2(board.commands().empty(), entry.field);
        QCOMPARE(editorOf(box)->text(), entry.typed);
        QCOMPARE(showsRefused(box), entry.refused);
    }
}

void TestUsrDialog::escapeDuringSearchKeepsDialogOpen()
{
    Dialog d(kBoard);
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    QTRY_VERIFY(d.dialog.busy());
    QCOMPARE(d.status(), QStringLiteral("Searching USR-K7 (UDP 1901) and USR-K2 (UDP 1500), read-only..."));
    QTest::keyClick(&d.dialog, Qt::Key_Escape);
    d.dialog.close();
    QVERIFY(d.dialog.isVisible());
    QVERIFY(!d.button("Close")->isEnabled());
    QVERIFY(d.waitSearched());
    QTest::keyClick(&d.dialog, Qt::Key_Escape);
    QVERIFY(!d.dialog.isVisible());
}

TG_FIXED_PORTS_TEST_MAIN(TestUsrDialog)
#include "tst_usr_dialog.moc"
