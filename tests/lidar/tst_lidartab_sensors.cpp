// The sensor panel against the selected sensor's settings, connections through real
// workers to an RPLIDAR written for the tests, the worker reports, and how workers stop.
#include <QtTest>

#include "lidar/LidarScanWidget.h"
#include "lidar/LidarWorkerThread.h"
#include "lidar/netsetup/NetworkEnvironment.h"
#include "guidetab/CheckedSpinBox.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/lidar_test_support.h"
#include "tests/lidar/scip_peer.h"
#include "tests/platform/rplidar_peer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Stands in for a worker stuck inside a driver call: it ignores its stop flag for a while.
class StuckWorker : public LidarWorkerThread {
public:
    explicit StuckWorker(int ms) : m_ms(ms) {}

protected:
    void run() override { QThread::msleep(m_ms); }

private:
    int m_ms;
};

// An RPLIDAR sensor of the tab pointed at the peer on 127.0.0.2 over TCP.
void pointAtPeer(LidarTab &tab, const rplidarpeer::Peer &peer)
{
    tab.sensorConnectionCombo->setCurrentIndex(1);
    tab.sensorHostEdit->setText(QStringLiteral("127.0.0.2"));
    tab.sensorNetworkPortSpin->setValue(peer.port());
}

// Counts the queued calls the tab receives: the workers' reports.
class ReportCounter : public QObject {
public:
    int calls = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
};

// A Hokuyo sensor of the tab pointed at the peer on 127.0.0.2 over TCP, and connected.
void connectToPeer(LidarTab &tab, int port)
{
    tab.addHokuyoSensor(QJsonObject{{"connection_type", "tcp"}, {"host", "127.0.0.2"}, {"network_port", port}});
    tab.connectSelectedSensor();
}

} // namespace

class TestLidarTabSensors : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void panelLoad_data();
    void panelLoad();
    void commitWritesThePanel();
    void viewLabelShowsTheAddressToBeUsed();
    void motorRange_data();
    void motorRange();
    void scanRate_data();
    void scanRate();
    void statusReports();
    void lastDisconnectClearsTheView();
    void connectAndDisconnect();
    void typedNumbersOutOfRangeAreRefused_data();
    void typedNumbersOutOfRangeAreRefused();
    void autoConnect();
    void serialPortsAreDevicePaths();
    void visibilityAndPointKeys();
    void stopsWaitOnceForAll();
    void closingTheTabWaitsOnce();
    void scanProcessedOnceAfterReconnects();
    void hokuyoStepsCountCounterClockwise();
};

void TestLidarTabSensors::panelLoad_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<int>("connection");
    QTest::addColumn<QString>("scanMode");
    QTest::addColumn<QString>("motorText");
    QTest::newRow("defaults") << QJsonObject() << 1 << "Typical (auto)" << "Default";
    QTest::newRow("serial") << QJsonObject{{"connection_type", "serial"}} << 0 << "Typical (auto)" << "Default";
    QTest::newRow("other text") << QJsonObject{{"connection_type", "usb"}} << 0 << "Typical (auto)" << "Default";
    QTest::newRow("udp") << QJsonObject{{"connection_type", "udp"}} << 2 << "Typical (auto)" << "Default";
    QTest::newRow("mode 7 unknown") << QJsonObject{{"scan_mode_id", 7}} << 1 << "Unavailable mode (ID 7)" << "Default";
    QTest::newRow("motor 0 is default") << QJsonObject{{"motor_speed", 0}} << 1 << "Typical (auto)" << "Default";
    QTest::newRow("motor 600") << QJsonObject{{"motor_speed", 600}} << 1 << "Typical (auto)" << "600";
}

void TestLidarTabSensors::panelLoad()
{
    QFETCH(QJsonObject, settings);
    QFETCH(int, connection);
    QFETCH(QString, scanMode);
    QFETCH(QString, motorText);
    netenv::setSerialPortNamesProvider([] { return QStringList{"/dev/ttyACM0", "/dev/ttyUSB0"}; });
    const auto systemPorts = qScopeGuard([] { netenv::setSerialPortNamesProvider({}); });
    LidarTab tab;
    tab.addRplidarSensor(settings);
    QCOMPARE(tab.selectedSensorIndex, 0);
    QCOMPARE(tab.sensorConnectionCombo->currentIndex(), connection);
    QCOMPARE(tab.sensorScanModeCombo->currentText(), scanMode);
    QCOMPARE(tab.sensorMotorSpeedSpin->text(), motorText);
    QCOMPARE(tab.sensorPanel->title(), QStringLiteral("RPLIDAR"));
    // Without a stored port, the first this machine has.
    QCOMPARE(tab.sensorSerialPortCombo->currentText(), settings.value("serial_port").toString("/dev/ttyACM0"));
    QCOMPARE(tab.sensorBaudRateCombo->currentData().toInt(), 256000);
}

// The panel's values reach the settings, limited by the controls; a blank name keeps the old.
void TestLidarTabSensors::commitWritesThePanel()
{
    LidarTab tab;
    tab.addVisioscanSensor(QJsonObject{{"scale", 2.0}, {"point_color", "not a colour"}});
    QCOMPARE(tab.sensorPanel->title(), QStringLiteral("BEA LZR-VISIOSCAN RD"));
    QCOMPARE(tab.sensorTransform.scaleX->value(), 2.0);
    QVERIFY(!tab.sensorScanModeCombo->isEnabled());
    tab.sensorNameEdit->setText(QStringLiteral("  "));
    tab.sensorHostEdit->setText(QStringLiteral(" 127.0.0.9 "));
    tab.sensorMinimumQualitySpin->setValue(80);
    tab.sensorFlipYCheck->setChecked(true);
    tab.addRectangleObject(); // selecting another object commits the sensor first
    const QJsonObject &s = tab.sensors[0]->settings;
    QCOMPARE(tab.sensors[0]->name, QStringLiteral("VISIOSCAN 1"));
    QCOMPARE(s.value("name").toString(), QStringLiteral("VISIOSCAN 1"));
    QCOMPARE(s.value("host").toString(), QStringLiteral("127.0.0.9"));
    QCOMPARE(s.value("minimum_quality").toInt(), 63);
    QCOMPARE(s.value("flip_y").toBool(), true);
    QCOMPARE(s.value("point_color").toString(), QStringLiteral("#ff35baff"));
    QCOMPARE(s.value("connection_type").toString(), QStringLiteral("tcp"));
    QCOMPARE(s.value("scale_y").toDouble(), 2.0);
    QCOMPARE(s.value("visible").toBool(), true);
}

// The view labels a sensor with the address typed into the panel, before any Connect.
void TestLidarTabSensors::viewLabelShowsTheAddressToBeUsed()
{
    LidarTab tab;
    tab.addRplidarSensor(QJsonObject());
    const auto label = [&] { return tab.scanView->sensorOverlays.value(0).label; };
    tab.sensorConnectionCombo->setCurrentIndex(1);
    tab.sensorHostEdit->setText(QStringLiteral("127.0.0.7"));
    QTRY_COMPARE(label(), QStringLiteral("RPLIDAR 1 (127.0.0.7)"));
    tab.sensorConnectionCombo->setCurrentIndex(0);
    tab.sensorSerialPortCombo->setEditText(QStringLiteral("/dev/ttyUSB7"));
    QTRY_COMPARE(label(), QStringLiteral("RPLIDAR 1 (/dev/ttyUSB7)"));
    tab.sensorConnectionCombo->setCurrentIndex(2);
    QTRY_COMPARE(label(), QStringLiteral("RPLIDAR 1 (127.0.0.7)"));
    QVERIFY(!tab.sensors[0]->worker);
}

void TestLidarTabSensors::motorRange_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("fallback");
    QTest::addColumn<bool>("hz");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("range");
    QTest::newRow("rpm shown in hz") << 2 << 300 << 1200 << 600 << true << true << "Motor speed (Hz)" << "5..20 default 10";
    QTest::newRow("rpm") << 2 << 300 << 1200 << 600 << false << true << "Motor speed (RPM)" << "300..1200 default 600";
    QTest::newRow("pwm") << 1 << 0 << 1023 << 660 << false << true << "Motor speed (PWM)" << "0..1023 default 660";
    QTest::newRow("maximum 0") << 2 << 0 << 0 << 0 << false << false << "Motor speed" << "";
    QTest::newRow("maximum below minimum") << 2 << 500 << 400 << 450 << false << false << "Motor speed" << "";
}

void TestLidarTabSensors::motorRange()
{
    QFETCH(int, kind);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, fallback);
    QFETCH(bool, hz);
    QFETCH(bool, taken);
    QFETCH(QString, label);
    QFETCH(QString, range);
    LidarTab tab;
    tab.addRplidarSensor(QJsonObject{{"motor_speed", 5000}});
    tab.applyMotorSpeedRange(tab.sensors[0]->id, kind, minimum, maximum, fallback, hz);
    const LidarSensorObject &sensor = *tab.sensors[0];
    QCOMPARE(sensor.motorRangeValid, taken);
    QCOMPARE(tab.sensorMotorSpeedLabel->text(), label);
    if (!taken)
        return;
    QCOMPARE(QStringLiteral("%1..%2 default %3").arg(sensor.motorMinimum).arg(sensor.motorMaximum).arg(sensor.motorDefault),
             range);
    // The stored 5000 lies outside the range: the default takes its place.
    QCOMPARE(tab.sensorMotorSpeedSpin->value(), sensor.motorDefault);
    QCOMPARE(sensor.settings.value("motor_speed").toInt(), sensor.motorDefault);
    QVERIFY(tab.sensorHardwareLabel->text().contains(QStringLiteral("\nMotor: %1-%2").arg(sensor.motorMinimum).arg(sensor.motorMaximum)));
}

void TestLidarTabSensors::scanRate_data()
{
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QStringList>("rates");
    // A scan every 200 ms: the first window counts four scans in 600 ms, later ones three.
    QTest::newRow("200 ms") << QList<int>{0, 200, 400, 600, 800, 1000, 1200}
                            << QStringList{"0.0", "0.0", "0.0", "6.7", "6.7", "6.7", "5.0"};
    QTest::newRow("slow") << QList<int>{0, 1000, 2000} << QStringList{"0.0", "2.0", "1.0"};
}

void TestLidarTabSensors::scanRate()
{
    QFETCH(QList<int>, times);
    QFETCH(QStringList, rates);
    int count = 0;
    double rate = 0.0;
    int windowStart = times.first();
    for (qsizetype i = 0; i < times.size(); ++i) {
        if (countScanForRate(&count, &rate, times[i] - windowStart))
            windowStart = times[i];
        QCOMPARE(QString::number(rate, 'f', 1), rates[i]);
    }
}

void TestLidarTabSensors::statusReports()
{
    LidarTab tab;
    tab.addRplidarSensor(QJsonObject());
    const int id = tab.sensors[0]->id;
    tab.applySensorStatus(id, QStringLiteral("Model: A1"), true);
    QCOMPARE(tab.sensorStatusLabel->text(), QStringLiteral("Connected"));
    QCOMPARE(tab.sensorHardwareLabel->text(), QStringLiteral("Model: A1\nDisconnections: 0\nScan Hz: 0.0"));
    tab.applySensorStatus(id, QStringLiteral("Connection lost or no valid complete MDI scan for 3 seconds."), false);
    tab.applySensorStatus(id, QStringLiteral("Connected"), true);
    tab.applySensorStatus(id, QStringLiteral("Retrying in 2 seconds"), false);
    QCOMPARE(tab.sensors[0]->disconnectCount, 1);
    QCOMPARE(tab.sensors[0]->settings.value("disconnect_count").toInt(), 1);
    QCOMPARE(tab.sensorStatusLabel->text(), QStringLiteral("Retrying in 2 seconds"));
    QCOMPARE(tab.sensorHardwareLabel->text(), QStringLiteral("Not connected\nDisconnections: 1\nScan Hz: 0.0"));
    QCOMPARE(sensorStatusDetails(nullptr), QStringLiteral("Not connected\nScan Hz: 0.0"));

    // Reports for a sensor that is gone change nothing.
    tab.applySensorScan(9999, {QPointF(1, 1)}, {40});
    tab.applySensorStatus(9999, QStringLiteral("connection lost"), false);
    QCOMPARE(tab.sensors[0]->disconnectCount, 1);

    // Scan modes replace the list, keep the chosen mode and leave the settings alone.
    tab.sensorScanModeCombo->setCurrentIndex(0);
    tab.applyScanModes(id, {{0, QStringLiteral("Standard")}, {1, QStringLiteral("DenseBoost")}});
    QCOMPARE(tab.sensorScanModeCombo->count(), 3);
    QCOMPARE(tab.sensorScanModeCombo->currentData().toInt(), -1);
    QCOMPARE(tab.sensors[0]->scanModes.size(), 2);
}

// Scans come as workers store them; a worker whose link goes down clears its sensor's scan,
// and the last one clears the view.
void TestLidarTabSensors::lastDisconnectClearsTheView()
{
    auto tab = shownTab();
    tab->addRplidarSensor(QJsonObject{{"minimum_quality", 0}});
    tab->addRplidarSensor(QJsonObject{{"minimum_quality", 0}});
    const int a = tab->sensors[0]->id, b = tab->sensors[1]->id;
    const std::shared_ptr<LidarScanInbox> inbox = tab->scanView->processor->inbox();
    for (const int id : {a, b}) {
        inbox->open(id, quintptr(id));
        tab->applySensorStatus(id, QStringLiteral("Connected"), true);
        inbox->store(id, quintptr(id), {QPointF(0.5, 1.0), QPointF(1.0, 1.0)}, {40, 40});
        tab->applySensorScan(id, {QPointF(0.5, 1.0), QPointF(1.0, 1.0)}, {40, 40});
    }
    QTRY_COMPARE(tab->scanView->displayPoints.size(), 4);
    inbox->clear(a, quintptr(a));
    tab->applySensorStatus(a, QStringLiteral("Disconnected"), false);
    QTRY_COMPARE(tab->scanView->displayPoints.size(), 2);
    inbox->clear(b, quintptr(b));
    tab->applySensorStatus(b, QStringLiteral("Disconnected"), false);
    QVERIFY(tab->scanView->displayPoints.isEmpty());
    QVERIFY(tab->scanView->sensorOverlays.isEmpty());
    QTRY_VERIFY(tab->scanView->processingIdle());
    QVERIFY(tab->scanView->displayPoints.isEmpty());
    // A store from any other source is refused.
    inbox->store(a, quintptr(b), {QPointF(0.5, 1.0)}, {40});
    tab->updateCombinedScanFrame();
    QTRY_VERIFY(tab->scanView->processingIdle());
    QVERIFY(tab->scanView->displayPoints.isEmpty());
}

void TestLidarTabSensors::connectAndDisconnect()
{
    rplidarpeer::Config config;
    config.motorKind = 2;
    rplidarpeer::Peer peer(rplidarpeer::Link::Tcp, config);
    LidarTab tab;
    tab.addRplidarSensor(QJsonObject());
    pointAtPeer(tab, peer);
    tab.sensorConnectButton->click();
    QCOMPARE(tab.sensorStatusLabel->text(), QStringLiteral("Connecting..."));
    QCOMPARE(tab.sensorConnectButton->text(), QStringLiteral("Disconnect"));
    QVERIFY(!tab.sensorHostEdit->isEnabled());
    // Committed before the start: the worker got the panel's values.
    QCOMPARE(tab.sensors[0]->settings.value("host").toString(), QStringLiteral("127.0.0.2"));
    QVERIFY(tab.sensors[0]->worker);
    QCOMPARE(tab.sensors[0]->worker->networkPort, int(peer.port()));

    QTRY_COMPARE_WITH_TIMEOUT(tab.sensorStatusLabel->text(), QStringLiteral("Connected"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(tab.sensors[0]->scanModes.size() == 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.sensors[0]->lastPoints.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(tab.sensors[0]->motorRangeValid, 10000);
    QCOMPARE(tab.sensorScanModeCombo->count(), 4);

    QPointer<LidarWorkerThread> worker(tab.sensors[0]->worker);
    tab.sensorConnectButton->click();
    QCOMPARE(tab.sensorStatusLabel->text(), QStringLiteral("Disconnecting..."));
    QTRY_VERIFY_WITH_TIMEOUT(!tab.sensors[0]->worker, 10000);
    QTRY_VERIFY(worker.isNull());
    QCOMPARE(tab.sensorConnectButton->text(), QStringLiteral("Connect"));
    QVERIFY(tab.sensorHostEdit->isEnabled());
    QVERIFY(tab.sensors[0]->lastPoints.isEmpty());
    QCOMPARE(tab.sensors[0]->detail, QStringLiteral("Not connected"));
    QCOMPARE(tab.sensors[0]->scanModes.size(), 3);

    // No host: connecting does nothing.
    tab.sensorHostEdit->setText(QStringLiteral(" "));
    tab.connectSelectedSensor();
    QVERIFY(!tab.sensors[0]->worker);
}

void TestLidarTabSensors::typedNumbersOutOfRangeAreRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("network port") << "network port" << "70000" << "Network port must be 1-65535.";
    QTest::newRow("network port, zero") << "network port" << "0" << "Network port must be 1-65535.";
    QTest::newRow("motor speed") << "motor speed" << "70000" << "Motor speed must be 0-65535, or Default.";
    QTest::newRow("TUIO port") << "tuio port" << "70000" << "Port must be 1-65535.";
    QTest::newRow("trigger zone port") << "zone port" << "70000" << "Port must be 1-65535.";
}

// Each number the tab sends to a sensor or a receiver: typed out of range it stays in the
// field and is refused with its range, and what is in force stays as it was (typed into a
// plain QSpinBox, 70000 read 7000 and went out).
void TestLidarTabSensors::typedNumbersOutOfRangeAreRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    rplidarpeer::Peer peer(rplidarpeer::Link::Tcp, rplidarpeer::Config());
    auto tab = shownTab();
    tab->addRplidarSensor(QJsonObject());
    pointAtPeer(*tab, peer);
    tab->saveSelectedSensorSettings();
    const auto inForce = [&]() -> int {
        if (box == QLatin1String("network port"))
            return tab->sensors[0]->settings.value("network_port").toInt();
        if (box == QLatin1String("motor speed"))
            return tab->sensors[0]->settings.value("motor_speed").toInt();
        if (box == QLatin1String("tuio port"))
            return tab->scanView->tuioPort;
        return tab->triggerZones[0].port;
    };
    QSpinBox *spin = tab->sensorNetworkPortSpin;
    if (box == QLatin1String("motor speed")) {
        spin = tab->sensorMotorSpeedSpin;
    } else if (box == QLatin1String("tuio port")) {
        tab->addTuioObject();
        spin = tab->tuioPortSpin;
    } else if (box == QLatin1String("zone port")) {
        tab->addTriggerZone();
        spin = tab->zonePortSpin;
    }
    const int before = inForce();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, typed);
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(spin->findChild<QLineEdit *>()->text(), typed);
    QCOMPARE(refusedEntryMessage(spin), message);
    // Its panel filled again for the same object, as a move of it or an undo of something
    // else does: the entry stays (it once went back to the value in force without a word).
    if (box == QLatin1String("zone port"))
        tab->makeObjectCurrent(false, tab->triggerZones[0].id);
    else if (box != QLatin1String("tuio port"))
        tab->loadSelectedSensorSettings();
    QCOMPARE(spin->findChild<QLineEdit *>()->text(), typed);
    QCOMPARE(refusedEntryMessage(spin), message);
    // Connect needs the port and the motor speed: it refuses the entry instead of starting
    // with the value in force.
    if (box == QLatin1String("network port") || box == QLatin1String("motor speed")) {
        tab->sensorConnectButton->click();
        QCOMPARE(tab->sensorStatusLabel->text(), message);
        QVERIFY(!tab->sensors[0]->worker);
        QTest::qWait(200);
        QVERIFY(peer.log().commands.empty());
    }
    tab->saveSelectedSensorSettings();
    QCOMPARE(inForce(), before);
}

void TestLidarTabSensors::autoConnect()
{
    rplidarpeer::Peer peer(rplidarpeer::Link::Tcp, rplidarpeer::Config());
    LidarTab tab;
    const QJsonObject target{{"connection_type", "tcp"}, {"host", "127.0.0.2"}, {"network_port", int(peer.port())}};
    QJsonObject off = target;
    off.insert("auto_connect", false);
    tab.addRplidarSensor(off);
    QVERIFY(!tab.hasAutoConnectSensors());
    QJsonObject unset = target;
    unset.remove("auto_connect"); // the adder fills it with true
    tab.addRplidarSensor(unset);
    tab.selectSensor(0);
    tab.sensors[1]->settings.remove("auto_connect");
    QVERIFY(tab.hasAutoConnectSensors());
    tab.startAutoConnectSensors();
    QCOMPARE(tab.selectedSensorIndex, 0);
    QVERIFY(!tab.sensors[0]->worker);
    QVERIFY(tab.sensors[1]->worker);
    QTRY_VERIFY_WITH_TIMEOUT(tab.sensors[1]->connected, 10000);
}

void TestLidarTabSensors::serialPortsAreDevicePaths()
{
    LidarTab tab;
    for (int i = 0; i < tab.sensorSerialPortCombo->count(); ++i)
        QVERIFY2(tab.sensorSerialPortCombo->itemText(i).startsWith(QLatin1Char('/')),
                 qPrintable(tab.sensorSerialPortCombo->itemText(i)));
    tab.sensorSerialPortCombo->setEditText(QStringLiteral("/dev/ttyUSB7"));
    tab.refreshSerialPorts();
    QCOMPARE(tab.sensorSerialPortCombo->currentText(), QStringLiteral("/dev/ttyUSB7"));

    // A machine without serial ports offers none, and no made-up name either.
    netenv::setSerialPortNamesProvider([] { return QStringList(); });
    const auto systemPorts = qScopeGuard([] { netenv::setSerialPortNamesProvider({}); });
    LidarTab bare;
    QCOMPARE(bare.sensorSerialPortCombo->count(), 0);
    QCOMPARE(bare.sensorSerialPortCombo->currentText(), QString());
    bare.addRplidarSensor(QJsonObject{{"connection_type", "serial"}});
    QCOMPARE(bare.sensorSerialPortCombo->currentText(), QString());
}

void TestLidarTabSensors::visibilityAndPointKeys()
{
    auto tab = shownTab();
    QCoreApplication::processEvents(); // the constructor's queued history reset
    tab->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(tab.get()));
    tab->addRplidarSensor(QJsonObject());
    tab->addRplidarSensor(QJsonObject());
    tab->setSelectedObjectIds({tab->sensors[0]->id, tab->sensors[1]->id}, tab->sensors[0]->id);
    tab->scanView->setFocus();
    QTest::keyClick(tab->scanView, Qt::Key_H);
    QVERIFY(!tab->sensors[0]->visible && !tab->sensors[1]->visible);
    QTest::keyClick(tab->scanView, Qt::Key_H);
    QVERIFY(tab->sensors[0]->visible && tab->sensors[1]->visible);
    QCOMPARE(tab->undoStack.size(), 2);
    QTest::keyClick(tab->scanView, Qt::Key_G);
    QCOMPARE(tab->sensors[0]->settings.value("show_points").toBool(), false);
    QCOMPARE(tab->sensors[1]->settings.value("show_points").toBool(), false);
    // In a field the keys are text.
    tab->sensorHostEdit->setFocus();
    QTest::keyClick(tab->sensorHostEdit, Qt::Key_H);
    QVERIFY(tab->sensors[0]->visible);
    QCOMPARE(tab->undoStack.size(), 3);
}

// Two stuck workers stop within one bound, not one bound each; neither is destroyed while
// it runs, and both go once they end.
void TestLidarTabSensors::stopsWaitOnceForAll()
{
    LidarSensorObject a, b;
    a.worker = new StuckWorker(3000);
    b.worker = new StuckWorker(3000);
    QPointer<LidarWorkerThread> wa(a.worker), wb(b.worker);
    a.worker->start();
    b.worker->start();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!LidarTab::stopSensorWorkers({&a, &b}, 1200, false));
    QVERIFY(clock.elapsed() < 2300);
    QVERIFY(a.worker && b.worker && a.worker->stopRequested.load() && b.worker->stopRequested.load());

    clock.restart();
    QVERIFY(!LidarTab::stopSensorWorkers({&a, &b}, 500, true));
    QVERIFY(clock.elapsed() < 1400);
    QVERIFY(!a.worker && !b.worker);
    QVERIFY(wa && wb);
    QTRY_VERIFY_WITH_TIMEOUT(wa.isNull() && wb.isNull(), 10000);
}

void TestLidarTabSensors::closingTheTabWaitsOnce()
{
    QPointer<LidarWorkerThread> first, second;
    QElapsedTimer clock;
    {
        LidarTab tab;
        tab.addRplidarSensor(QJsonObject());
        tab.addHokuyoSensor(QJsonObject());
        for (const auto &sensor : tab.sensors) {
            sensor->worker = new StuckWorker(5000);
            sensor->worker->start();
        }
        first = tab.sensors[0]->worker;
        second = tab.sensors[1]->worker;
        clock.start();
    }
    // One wait of 3.5 s for both: two waits would take at least 7 s.
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(first && second);
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull() && second.isNull(), 10000);
}

// A Hokuyo that goes away three times (its peer ends, a new one starts on the same port) is
// read again by the one worker, and each scan still reaches the tab once and is merged
// once: the processing rate is above the scan rate, so every scan makes one pass.
void TestLidarTabSensors::scanProcessedOnceAfterReconnects()
{
    int port = 0;
    {
        const scippeer::Peer probe(true, scippeer::Config());
        port = probe.port();
    }
    scippeer::Config config;
    config.bindPort = port;
    auto peer = std::make_unique<scippeer::Peer>(true, config);
    LidarTab tab;
    tab.processingRateSpin->setValue(240);
    connectToPeer(tab, port);
    LidarSensorObject &sensor = *tab.sensors[0];
    QTRY_VERIFY_WITH_TIMEOUT(sensor.connected, 10000);
    const QPointer<LidarWorkerThread> worker(sensor.worker);

    int passes = 0;
    const auto taken = tab.scanView->frameProcessedCallback;
    tab.scanView->frameProcessedCallback = [&](const LidarProcessedFrame &frame) {
        passes += frame.merged;
        taken(frame);
    };
    ReportCounter reports;
    tab.installEventFilter(&reports);
    // Per scan the peer sent over the next second: the reports the tab took and the passes.
    const auto perScan = [&](double *reportsPerScan, double *passesPerScan) {
        QTest::qWait(300);
        reports.calls = passes = 0;
        const int first = peer->dataReplies();
        QTest::qWait(1000);
        const int scans = peer->dataReplies() - first;
        QVERIFY(scans > 10);
        *reportsPerScan = double(reports.calls) / scans;
        *passesPerScan = double(passes) / scans;
    };
    double reportsBefore = 0, passesBefore = 0;
    perScan(&reportsBefore, &passesBefore);
    for (int i = 0; i < 3; ++i) {
        peer.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!sensor.connected, 5000);
        peer = std::make_unique<scippeer::Peer>(true, config);
        QTRY_VERIFY_WITH_TIMEOUT(sensor.connected, 10000);
    }
    QCOMPARE(sensor.worker, worker.data());
    QCOMPARE(sensor.disconnectCount, 3);
    double reportsAfter = 0, passesAfter = 0;
    perScan(&reportsAfter, &passesAfter);
    const QString figures = QStringLiteral("per scan before: %1 reports, %2 passes; after: %3, %4")
                                .arg(reportsBefore).arg(passesBefore).arg(reportsAfter).arg(passesAfter);
    for (const double r : {reportsBefore, reportsAfter})
        QVERIFY2(r > 0.9 && r < 1.1, qPrintable(figures));
    // A late tick may take two scans at once; no scan is merged twice.
    for (const double p : {passesBefore, passesAfter})
        QVERIFY2(p > 0.7 && p < 1.1, qPrintable(figures));
    tab.removeEventFilter(&reports);
}

// SCIP 2.0 counts a sensor's steps counter-clockwise seen from above, from its front step;
// the tab places every sensor's steps clockwise, as an RPLIDAR turns, and stored projects
// rely on that. So an echo at the front step + a quarter turn, on the sensor's left, shows on
// the right until Flip X is ticked, and the Flip X box of a Hokuyo says so.
void TestLidarTabSensors::hokuyoStepsCountCounterClockwise()
{
    scippeer::Config config; // steps 0..20, front 10, 40 to a turn: step 20 looks left
    config.distances.assign(21, 0);
    config.distances[20] = 1500;
    const scippeer::Peer peer(true, config);
    LidarTab tab;
    connectToPeer(tab, peer.port());
    const auto shownPoint = [&] {
        tab.updateCombinedScanFrame();
        return QTest::qWaitFor([&] { return tab.scanView->processingIdle() && tab.scanView->displayPoints.size() == 1; },
                               5000)
                   ? tab.scanView->displayPoints[0]
                   : QPointF(0, 0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(tab.sensors[0]->connected, 10000);
    QVERIFY2(nearPoint(shownPoint(), QPointF(1.5, 0), 1e-6), "the sensor's left shows on the right");
    tab.sensorFlipXCheck->setChecked(true);
    QVERIFY2(nearPoint(shownPoint(), QPointF(-1.5, 0), 1e-6), "Flip X puts it on the left");
    QVERIFY(tab.sensorFlipXCheck->toolTip().contains(QLatin1String("counts its steps counter-clockwise")));

    tab.addRplidarSensor(QJsonObject());
    QCOMPARE(tab.sensorFlipXCheck->toolTip(), QStringLiteral("Mirror this LiDAR's scan points across its local X axis."));
}

QTEST_MAIN(TestLidarTabSensors)
#include "tst_lidartab_sensors.moc"
