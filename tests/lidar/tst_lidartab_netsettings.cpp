// "Sensor Network Settings..." on the lidar tab: which sensors it refuses, and a sensor
// object moved to the address its device acknowledged (devices written in the test), in a
// network of the test's own: the dialogs reach sensors at their usual ports.
#include "lidar/LidarTab.h"
#include "lidar/LidarTabObjects.h"
#include "lidar/LidarWorkerThread.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/netsetup/netsetup_test_support.h"
#include "tests/lidar/netsetup/scripted_peer.h"
#include "tests/lidar/scip_peer.h"
#include "tests/netns_sandbox.h"
#include "tests/platform/rplidar_peer.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

using scriptedpeer::Chunk;
using scriptedpeer::Framing;
using scriptedpeer::Request;

namespace {

// A loopback address of its own: the scripted devices listen on it and the sensors under test
// point to it.
const char *const kHost = "127.0.0.5";

// Automatic connection is off because a connected sensor is refused by the settings dialog, which
// would turn the other tests into that case.
QJsonObject sensorSettings(const QString &connection, const QString &host, int port)
{
    return QJsonObject {{"connection_type", connection}, {"host", host}, {"network_port", port}, {"auto_connect", false}};
}

// Any type other than the two named ones, not just "rplidar", ends up as an RPLIDAR.
void addSensor(LidarTab &tab, const QString &type, const QJsonObject &settings)
{
    if (type == QLatin1String("hokuyo"))
        tab.addHokuyoSensor(settings);
    else if (type == QLatin1String("visioscan"))
        tab.addVisioscanSensor(settings);
    else
        tab.addRplidarSensor(settings);
}

// Records every modal dialog other than a message box that the launcher opens, and runs a
// script on it (by default it is closed at once).
class DialogWatch {
public:
    // Create it before the call that opens the dialog: that call returns only once the dialog is
    // closed, and the timer is what still runs inside the dialog's event loop. Without a script
    // the dialog is rejected, so such a call can't hang on it.
    explicit DialogWatch(std::function<void(QDialog *)> script = {}) : m_script(std::move(script))
    {
        m_timer.setInterval(30);
        // The lambda holds this, and the timer is a member, so the connection ends with the
        // object.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    QStringList titles;

private:
    void poll()
    {
        // A message box on top of the dialog is the active modal widget, so the script pauses
        // until BoxAnswerer has dealt with it.
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || qobject_cast<QMessageBox *>(dialog))
            return;
        // One dialog is seen on many ticks but noted once. m_current is a QPointer and turns null
        // when the dialog is destroyed, so a later dialog at the same memory address still counts
        // as a new one.
        if (titles.isEmpty() || m_current != dialog)
            titles << dialog->windowTitle();
        m_current = dialog;
        // The script runs again on every tick while the dialog stays open, so it has to keep track
        // itself of what it has already clicked.
        if (m_script)
            m_script(dialog);
        else
            dialog->reject();
    }
    std::function<void(QDialog *)> m_script;
    QPointer<QDialog> m_current;
    QTimer m_timer;
};

}  // namespace

// Each test adds its sensors, sets up BoxAnswerer and DialogWatch, then calls
// openSensorNetworkSettings() and looks at which boxes and dialogs appeared. The first tests cover
// the refusals, in which no dialog may open; the last three let a dialog write to a device and
// follow the new address back into the sensor object and the panel.
class TestLidarTabNetworkSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // UDP is unsupported for the Hokuyo only: other tests here take an RPLIDAR and a visioscan on
    // UDP further. An empty type stands for having no sensor selected.
    void doesNothingForUnsupportedConnections_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("connection");
        QTest::newRow("serial RPLIDAR") << "rplidar" << "serial";
        QTest::newRow("serial Hokuyo") << "hokuyo" << "serial";
        QTest::newRow("Hokuyo on UDP") << "hokuyo" << "udp";
        QTest::newRow("no sensor selected") << "" << "tcp";
    }
    void doesNothingForUnsupportedConnections()
    {
        QFETCH(QString, type);
        QFETCH(QString, connection);
        auto tab = shownTab();
        if (!type.isEmpty())
            addSensor(*tab, type, sensorSettings(connection, QString::fromLatin1(kHost), 10940));
        else
            tab->selectSensor(-1);
        BoxAnswerer boxes;
        DialogWatch dialogs;
        tab->openSensorNetworkSettings();
        // Long enough for several 30 ms polls, so a dialog that opened without blocking the call
        // would be recorded too.
        QTest::qWait(150);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(dialogs.titles.isEmpty());
        // Returning early must not leave the flag set.
        QVERIFY(!tab->panelUpdating);
    }

    // The last row has the shape of an IPv4 address and fails only by the range of one octet.
    void needsAnIpv4Address_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("host name") << "sensor.local";
        QTest::newRow("IPv6") << "::1";
        QTest::newRow("empty") << "";
        QTest::newRow("octet of 300") << "192.168.0.300";
    }
    void needsAnIpv4Address()
    {
        QFETCH(QString, host);
        auto tab = shownTab();
        addSensor(*tab, QStringLiteral("rplidar"), sensorSettings(QStringLiteral("udp"), host, 8089));
        // The host is put in the panel as well as in the stored settings, so the result does not
        // depend on which of them is read.
        tab->sensorHostEdit->setText(host);
        BoxAnswerer boxes;
        DialogWatch dialogs;
        tab->openSensorNetworkSettings();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("Sensor Network Settings"));
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("Enter the sensor's current IPv4 address first."));
        QVERIFY(dialogs.titles.isEmpty());
    }

    // A port typed out of range in the panel opens no dialog that would talk to another port.
    void refusedPortOpensNoDialog()
    {
        auto tab = shownTab();
        addSensor(*tab, QStringLiteral("visioscan"), sensorSettings(QStringLiteral("tcp"), QString::fromLatin1(kHost), 3050));
        // The number is typed because setValue() keeps to the spin box's range and could not enter
        // one outside it. Selecting the old text first makes the digits replace it rather than add
        // to it.
        QSpinBox *port = tab->sensorNetworkPortSpin;
        port->setFocus();
        port->selectAll();
        QTest::keyClicks(port, QStringLiteral("70000"));
        QTest::keyClick(port, Qt::Key_Return);
        // Set up after the typing, so that only boxes raised by opening the settings are counted.
        BoxAnswerer boxes;
        DialogWatch dialogs;
        tab->openSensorNetworkSettings();
        QTest::qWait(150);
        QCOMPARE(boxes.titles(), QStringList {QStringLiteral("Sensor Network Settings")});
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("Network port must be 1-65535."));
        QVERIFY(dialogs.titles.isEmpty());
        // The refused number must not reach the stored settings either.
        QCOMPARE(tab->sensors[0]->settings.value("network_port").toInt(), 3050);
    }

    // A connected sensor holds the address: the selected one itself, or another one whose host
    // is the same; a disconnected one with the same host does not.
    void connectedSensorsHoldTheAddress_data()
    {
        QTest::addColumn<bool>("selectedConnected");
        QTest::addColumn<bool>("otherConnected");
        QTest::addColumn<QString>("otherHost");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the selected sensor connected") << true << false << "127.0.0.5" << true;
        QTest::newRow("another connected at the same host") << false << true << "127.0.0.5" << true;
        QTest::newRow("another connected elsewhere") << false << true << "127.0.0.6" << false;
        QTest::newRow("another disconnected at the same host") << false << false << "127.0.0.5" << false;
    }
    void connectedSensorsHoldTheAddress()
    {
        QFETCH(bool, selectedConnected);
        QFETCH(bool, otherConnected);
        QFETCH(QString, otherHost);
        QFETCH(bool, refused);
        auto tab = shownTab();
        // The other sensor comes first and is index 0. The one at kHost is added last, which
        // leaves it selected, and is index 1.
        addSensor(*tab, QStringLiteral("hokuyo"), sensorSettings(QStringLiteral("tcp"), otherHost, 10940));
        addSensor(*tab, QStringLiteral("hokuyo"), sensorSettings(QStringLiteral("tcp"), QString::fromLatin1(kHost), 10940));
        LidarWorkerThread idle(nullptr);  // never started: it only marks a sensor as connected
        // A sensor counts as connected as soon as its worker pointer is set; the thread need not
        // run.
        if (otherConnected)
            tab->sensors[0]->worker = &idle;
        if (selectedConnected)
            tab->sensors[1]->worker = &idle;
        BoxAnswerer boxes;
        DialogWatch dialogs;
        tab->openSensorNetworkSettings();
        QTest::qWait(100);
        // The pointers are cleared before the first check, because a failing check returns at
        // once. idle is declared after tab and so destroyed before it; the tab would otherwise be
        // left with a pointer to a dead thread.
        tab->sensors[0]->worker = nullptr;
        tab->sensors[1]->worker = nullptr;
        if (refused) {
            QCOMPARE(boxes.titles(), QStringList {QStringLiteral("Sensor Network Settings")});
            QCOMPARE(boxes.boxes.at(0).text,
                     QStringLiteral("Disconnect all objects using this sensor before changing its network settings."));
            QVERIFY(dialogs.titles.isEmpty());
            return;
        }
        // With the address free the dialog does open, and the watch, having no script, rejects it.
        // That is the path of closing without a write.
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(dialogs.titles, QStringList {QStringLiteral("Hokuyo Sensor Network Settings")});
        // Closed without a write: the sensor keeps its place and its status.
        const LidarSensorObject &sensor = *tab->sensors[1];
        QCOMPARE(sensor.settings.value("host").toString(), QString::fromLatin1(kHost));
        QCOMPARE(sensor.settings.value("network_port").toInt(), 10940);
        QCOMPARE(sensor.status, QStringLiteral("Disconnected"));
        QVERIFY(!tab->panelUpdating);
    }

    // The peer plays the device while the script works the dialog: verify, fill in the new
    // address, save. The new address is never contacted; the sensor object moves on the device's
    // acknowledgement alone.
    void hokuyoWriteMovesTheHost()
    {
        // Declared before the peer, whose handler holds a reference to it, so it outlives the
        // peer.
        int reboots = 0;
        scriptedpeer::Peer peer(
            Framing::Lines,
            [&reboots](const Request &r) -> std::vector<Chunk> {
                // The reply to the version request, with the vendor, product and serial number
                // fields by which the device identifies itself.
                if (r.text == "VV")
                    return {{"VV\n" + scippeer::line("00") + scippeer::field("VEND:Hokuyo Automatic Co.,Ltd.") +
                             scippeer::field("PROD:UST-10LX") + scippeer::field("SERI:H1234567") + "\n"}};
                // Matched by its beginning, since the new address follows in the same request; the
                // reply repeats the request and adds status 00.
                if (r.text.rfind("$IP", 0) == 0)
                    return {{r.text + "\n" + scippeer::line("00") + "\n"}};
                // SCIP reboots a device only on a second RB. The first is answered with 01 and
                // later ones with 00, so a caller that stops after one RB never sees 00.
                if (r.text == "RB")
                    return {{"RB\n" + scippeer::line(reboots++ == 0 ? "01" : "00") + "\n"}};
                // An empty list sends nothing back, so an unexpected request is left without an
                // answer.
                return {};
            },
            kHost);
        auto tab = shownTab();
        addSensor(*tab, QStringLiteral("hokuyo"), sensorSettings(QStringLiteral("tcp"), QString::fromLatin1(kHost), peer.port()));
        BoxAnswerer boxes(QMessageBox::Save);
        // 0 before the verification, 1 once it has been started, 2 once the save has been queued.
        // The buttons are looked up on every tick, and the save has to wait until its button is
        // enabled; the step keeps a later tick from clicking again.
        int step = 0;
        DialogWatch dialogs([&step](QDialog *dialog) {
            auto *verify = widgetByText<QPushButton>(dialog, QStringLiteral("Verify Sensor"));
            auto *save = widgetByText<QPushButton>(dialog, QStringLiteral("Save to Sensor..."));
            if (step == 0 && verify && verify->isEnabled()) {
                step = 1;
                verify->click();
            } else if (step == 1 && save && save->isEnabled()) {
                step = 2;
                fieldOfRow<QLineEdit>(dialog, QStringLiteral("New sensor IP"))->setText(QStringLiteral("192.168.0.20"));
                fieldOfRow<QLineEdit>(dialog, QStringLiteral("Subnet mask"))->setText(QStringLiteral("255.255.255.0"));
                fieldOfRow<QLineEdit>(dialog, QStringLiteral("Gateway"))->setText(QStringLiteral("192.168.0.1"));
                // Saving opens a confirmation box with an event loop of its own. Queued like this,
                // the click runs after poll() has returned instead of inside the timer's slot.
                // With the button as context it is dropped if the button is gone by then.
                QTimer::singleShot(0, save, &QPushButton::click);
            }
        });
        tab->openSensorNetworkSettings();
        // A dialog that closed early or never enabled its save button would leave 0 or 1 here and
        // explain the failures that follow.
        QCOMPARE(step, 2);
        QCOMPARE(boxes.titles(), (QStringList {QStringLiteral("Confirm sensor network change"),
                                               QStringLiteral("Sensor settings acknowledged")}));
        const LidarSensorObject &sensor = *tab->sensors[0];
        QCOMPARE(sensor.settings.value("host").toString(), QStringLiteral("192.168.0.20"));
        // Only the host moves; the port stays the one the peer listens on.
        QCOMPARE(sensor.settings.value("network_port").toInt(), peer.port());
        QCOMPARE(sensor.status, QStringLiteral("Network settings acknowledged. Connect using the new IP/port."));
        // The panel has to follow the sensor object, or it would go on showing the old address.
        QCOMPARE(tab->sensorHostEdit->text(), QStringLiteral("192.168.0.20"));
        QCOMPARE(tab->sensorStatusLabel->text(), sensor.status);
        QVERIFY(!tab->panelUpdating);
    }

    void visioscanWriteMovesHostAndPort()
    {
        std::mutex mutex;
        std::string stored = "192 168 0 10 255 255 255 0 192 168 0 1 3050";
        scriptedpeer::Peer peer(
            Framing::StxEtx,
            [&](const Request &r) -> std::vector<Chunk> {
                std::lock_guard<std::mutex> lock(mutex);
                // The literal is split after \x02 because a hex escape takes in all hex digits
                // that follow: written in one piece, the c of cRA would become part of the
                // character.
                if (r.text == "cRN GetEthCfg")
                    return {{"\x02" "cRA GetEthCfg 0 1B 2C 3D 4E 5F " + stored + "\x03"}};
                const std::string head = "cWN SetEthCfg ";
                // Everything after the command name replaces the stored line and is sent back, so
                // the reply confirms exactly the values that were written and a later read would
                // return them.
                if (r.text.rfind(head, 0) == 0) {
                    stored = r.text.substr(head.size());
                    return {{"\x02" "cWA SetEthCfg " + stored + "\x03"}};
                }
                return {};
            },
            kHost);
        auto tab = shownTab();
        addSensor(*tab, QStringLiteral("visioscan"), sensorSettings(QStringLiteral("udp"), QString::fromLatin1(kHost), peer.port()));
        BoxAnswerer boxes(QMessageBox::Save);
        int step = 0;
        DialogWatch dialogs([&step](QDialog *dialog) {
            auto *read = widgetByText<QPushButton>(dialog, QStringLiteral("Read from Sensor"));
            auto *save = widgetByText<QPushButton>(dialog, QStringLiteral("Save to Sensor..."));
            if (step == 0 && read && read->isEnabled()) {
                step = 1;
                read->click();
            } else if (step == 1 && save && save->isEnabled()) {
                step = 2;
                // Only address and port are changed; mask and gateway stay as read from the
                // device.
                fieldOfRow<QLineEdit>(dialog, QStringLiteral("Sensor IP"))->setText(QStringLiteral("192.168.0.20"));
                fieldOfRow<QSpinBox>(dialog, QStringLiteral("Sensor port"))->setValue(3100);
                QTimer::singleShot(0, save, &QPushButton::click);
            }
        });
        tab->selectSensor(0);
        tab->openSensorNetworkSettings();
        QCOMPARE(step, 2);
        // value(1) is the second box, after the confirmation. If only one had appeared it would
        // give an empty string and a failed comparison, where at(1) would abort.
        QCOMPARE(boxes.titles().value(1), QStringLiteral("Sensor settings acknowledged"));
        const LidarSensorObject &sensor = *tab->sensors[0];
        QCOMPARE(sensor.settings.value("host").toString(), QStringLiteral("192.168.0.20"));
        QCOMPARE(sensor.settings.value("network_port").toInt(), 3100);
        // Here the port moves along with the host, in the stored settings and in the panel.
        QCOMPARE(tab->sensorNetworkPortSpin->value(), 3100);
        QCOMPARE(tab->sensorConnectionCombo->currentData().toInt(), 2);
    }

    void rplidarWriteMovesTheHostAndKeepsThePort()
    {
        // This peer is set up through a configuration instead of a request handler. It is bound to
        // kHost because the sensor's host setting points there.
        rplidarpeer::Config config;
        config.answersIpConf = true;
        config.bindAddress = kHost;
        rplidarpeer::Peer peer(rplidarpeer::Link::Tcp, config);
        auto tab = shownTab();
        addSensor(*tab, QStringLiteral("rplidar"), sensorSettings(QStringLiteral("tcp"), QString::fromLatin1(kHost), peer.port()));
        BoxAnswerer boxes(QMessageBox::Save);
        int step = 0;
        DialogWatch dialogs([&step](QDialog *dialog) {
            auto *read = widgetByText<QPushButton>(dialog, QStringLiteral("Read from Sensor"));
            auto *save = widgetByText<QPushButton>(dialog, QStringLiteral("Save to Sensor..."));
            if (step == 0 && read && read->isEnabled()) {
                step = 1;
                read->click();
            } else if (step == 1 && save && save->isEnabled()) {
                step = 2;
                // The script enters no port for this type, so the sensor must keep the one it had.
                fieldOfRow<QLineEdit>(dialog, QStringLiteral("Sensor IP"))->setText(QStringLiteral("192.168.11.20"));
                QTimer::singleShot(0, save, &QPushButton::click);
            }
        });
        tab->openSensorNetworkSettings();
        QCOMPARE(step, 2);
        // The closing box has another title here than for the other two types, while the status
        // left on the sensor is the same as after the Hokuyo write.
        QCOMPARE(boxes.titles().value(1), QStringLiteral("Sensor settings saved"));
        const LidarSensorObject &sensor = *tab->sensors[0];
        QCOMPARE(sensor.settings.value("host").toString(), QStringLiteral("192.168.11.20"));
        QCOMPARE(sensor.settings.value("network_port").toInt(), peer.port());
        QCOMPARE(sensor.status, QStringLiteral("Network settings acknowledged. Connect using the new IP/port."));
    }
};

TG_FIXED_PORTS_TEST_MAIN(TestLidarTabNetworkSettings)
#include "tst_lidartab_netsettings.moc"
