#include "lidar/LidarWorkerThread.h"

#include "lidar/LidarProcessor.h"
#include "lidar/UrgDriver.h"
#include "lidar/VisioscanClient.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRplidarNodeBuffer = 8192;
constexpr int kGrabTimeoutMs = 1000;
constexpr int kStopTimeoutMs = 1000;
constexpr int kScanModeTimeoutMs = 3000;

// The motor speed as sent: 65535 (the sensor's default) for negative values and products
// that do not fit.
std::uint16_t wireMotorSpeed(int speed, int multiplier)
{
    if (speed < 0 || qint64(speed) * multiplier >= 65535)
        return rplidar::kDefaultMotorSpeed;
    return std::uint16_t(speed * multiplier);
}

}  // namespace

LidarWorkerThread::LidarWorkerThread(QObject *parent) : QThread(parent) {}

LidarWorkerThread::~LidarWorkerThread()
{
    stopRequested.store(true);
    wait();
}

QString LidarWorkerThread::formatResultCode(rplidar::Result code)
{
    return QStringLiteral("0x%1").arg(quint32(code), 8, 16, QLatin1Char('0')).toUpper();
}

void LidarWorkerThread::convertRplidarNodes(const rplidar::Node *nodes, std::size_t count, QList<QPointF> *points, QList<int> *qualities)
{
    points->clear();
    qualities->clear();
    points->reserve(qsizetype(count));
    qualities->reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
        const double d = nodes[i].distanceQ2 / 4000.0;
        if (d <= 0.0)
            continue;
        const double angle = nodes[i].angleQ14 * 90.0 / 16384.0 * kPi / 180.0;
        points->append(QPointF(std::sin(angle) * d, std::cos(angle) * d));
        qualities->append(nodes[i].quality >> 2);
    }
}

template <typename Call>
void LidarWorkerThread::post(Call call)
{
    QPointer<QObject> guard = receiver;
    if (!guard)
        return;
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, call = std::move(call)]() {
            if (guard)
                call();
        },
        Qt::QueuedConnection);
}

void LidarWorkerThread::postStatus(const QString &text, bool connected)
{
    if (!connected && scanInbox)
        scanInbox->clear(sensorId, quintptr(this));
    if (!reports.status)
        return;
    post([fn = reports.status, id = sensorId, text, connected] { fn(id, text, connected); });
}

void LidarWorkerThread::postScan(QList<QPointF> points, QList<int> qualities)
{
    if (scanInbox)
        scanInbox->store(sensorId, quintptr(this), points, qualities);
    if (!reports.scan)
        return;
    post([fn = reports.scan, id = sensorId, points = std::move(points), qualities = std::move(qualities)] { fn(id, points, qualities); });
}

void LidarWorkerThread::postScanModes(QList<LidarScanModeEntry> modes)
{
    if (!reports.scanModes)
        return;
    post([fn = reports.scanModes, id = sensorId, modes = std::move(modes)] { fn(id, modes); });
}

void LidarWorkerThread::postMotorSpeedRange(int controlKind, quint16 minimum, quint16 maximum, quint16 defaultSpeed, bool rpm)
{
    if (!reports.motorSpeedRange)
        return;
    post([fn = reports.motorSpeedRange, id = sensorId, controlKind, minimum, maximum, defaultSpeed, rpm] {
        fn(id, controlKind, minimum, maximum, defaultSpeed, rpm);
    });
}

void LidarWorkerThread::run()
{
    if (sensorType == Visioscan) {
        if (connectionType == Serial) {
            postStatus(QStringLiteral("VISIOSCAN RD requires Ethernet TCP or UDP."), false);
            return;
        }
        const Visioscan::StatusCallback statusCallback = [this](const QString &text, bool connected) { postStatus(text, connected); };
        const Visioscan::ScanCallback scanCallback = [this](const Visioscan::Scan &scan) { postScan(scan.points, scan.qualities); };
        Visioscan::runClient(host, std::uint16_t(networkPort), connectionType == Udp, &stopRequested, statusCallback, scanCallback);
    } else if (sensorType == Hokuyo) {
        runHokuyo();
    } else {
        runRplidar();
    }
    // A worker that ends leaves no scan behind.
    if (scanInbox)
        scanInbox->clear(sensorId, quintptr(this));
}

rplidar::Result LidarWorkerThread::startRplidarScan(rplidar::Driver *driver, bool force, rplidar::ScanMode *usedMode)
{
    if (scanModeId < 0)
        return driver->startScan(force, true, 0, usedMode);
    return driver->startScanExpress(force, std::uint16_t(scanModeId), 0, usedMode, kScanModeTimeoutMs);
}

void LidarWorkerThread::runRplidar()
{
    using namespace rplidar;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<Channel> channel;
    createDriver(&driver);
    const std::string port = serialPort.toUtf8().toStdString();
    const std::string hostName = host.toUtf8().toStdString();
    if (connectionType == Serial)
        createSerialChannel(port, baudRate, &channel);
    else if (connectionType == Tcp)
        createTcpChannel(hostName, networkPort, &channel);
    else
        createUdpChannel(hostName, networkPort, &channel);
    if (!driver || !channel) {
        postStatus(QStringLiteral("Could not create the RPLIDAR driver/channel."), false);
        return;
    }
    Result r = driver->connect(channel.get());
    if (failed(r)) {
        // The code alone does not tell a mistyped host name from a sensor that is switched off.
        const QString why = channel->openError();
        postStatus(QStringLiteral("Connection failed (%1)").arg(formatResultCode(r)) + (why.isEmpty() ? QString() : QStringLiteral(": ") + why),
                   false);
        return;
    }
    const bool serial = connectionType == Serial;
    const bool network = !serial;
    const int longTimeout = serial ? 1500 : 800;
    const int shortTimeout = serial ? 800 : 400;
    auto quit = [&](const QString &text) {
        postStatus(text, false);
        driver->disconnect();
    };

    DeviceInfo info;
    if (failed(r = driver->getDeviceInfo(&info, longTimeout))) {
        quit(QStringLiteral("Device information failed (%1)").arg(formatResultCode(r)));
        return;
    }
    std::string name;
    if (failed(driver->getModelName(&name, true, info, shortTimeout)) || name.empty()) {
        name.clear();
        driver->getModelName(&name, false, info, shortTimeout);
    }
    QString modelName = QString::fromUtf8(name.c_str()).trimmed();
    if (modelName.isEmpty())
        modelName = QStringLiteral("Unknown model");
    bool rpm = modelName.contains(QLatin1String("T1")) || modelName.contains(QLatin1String("LPX")) || info.model == 148;

    std::vector<ScanMode> modes;
    if (succeeded(driver->getAllSupportedScanModes(&modes, shortTimeout))) {
        QList<LidarScanModeEntry> entries;
        for (const ScanMode &mode : modes) {
            QString label = QString::fromLatin1(mode.name).trimmed();
            if (label.isEmpty())
                label = QStringLiteral("Mode");
            const double kHz = mode.usPerSample > 0.0f ? 1000.0 / mode.usPerSample : 0.0;
            entries.append({int(mode.id), QStringLiteral("%1 (ID %2, %3 kHz, %4 m)")
                                              .arg(label)
                                              .arg(mode.id)
                                              .arg(kHz, 0, 'f', 1)
                                              .arg(double(mode.maxDistance), 0, 'f', 1)});
        }
        postScanModes(entries);
    }

    DeviceHealth health;
    r = driver->getHealth(&health, longTimeout);
    if (failed(r) || health.status == kHealthError) {
        quit(QStringLiteral("LiDAR health error (%1)").arg(formatResultCode(failed(r) ? r : kOk)));
        return;
    }

    int support = MotorControlNone;
    if (failed(driver->getMotorControlSupport(&support, shortTimeout)))
        support = MotorControlNone;
    MotorInfo motor;
    if (support != MotorControlNone && succeeded(driver->getMotorInfo(&motor, shortTimeout))) {
        if (motor.controlKind == MotorControlRpm)
            rpm = true;
        postMotorSpeedRange(motor.controlKind, motor.minSpeed, motor.maxSpeed, motor.defaultSpeed, rpm);
    } else {
        motor = MotorInfo();
    }

    // Speeds within an RPM range are taken as RPM and kept in revolutions per second.
    const int multiplier = rpm && motor.maxSpeed > 60 ? 60 : 1;
    int speed = std::clamp(motorSpeed, -1, 65535);
    if (multiplier > 1 && motor.minSpeed <= speed && speed <= motor.maxSpeed)
        speed = int(std::lround(speed / 60.0));
    requestedMotorSpeed.store(speed);
    int appliedSpeed = speed;
    driver->setMotorSpeed(wireMotorSpeed(speed, multiplier));

    bool force = forceScan;
    ScanMode used;
    r = startRplidarScan(driver.get(), force, &used);
    if (failed(r) && serial && !forceScan) {
        driver->setMotorSpeed(wireMotorSpeed(appliedSpeed, multiplier));
        force = true;
        r = startRplidarScan(driver.get(), force, &used);
    }
    if (failed(r)) {
        driver->setMotorSpeed(0);
        quit(QStringLiteral("Scan start failed (%1)").arg(formatResultCode(r)));
        return;
    }
    driver->setMotorSpeed(wireMotorSpeed(appliedSpeed, multiplier));
    QString serialText;
    for (std::uint8_t byte : info.serialNumber)
        serialText += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    postStatus(QStringLiteral("Model: %1 (ID: %2)\nSerial: %3\nFirmware: %4.%5\nHardware: %6\nScan mode: %7")
                   .arg(modelName)
                   .arg(info.model)
                   .arg(serialText)
                   .arg(info.firmwareVersion >> 8)
                   .arg(info.firmwareVersion & 0xFF)
                   .arg(info.hardwareVersion)
                   .arg(QString::fromLatin1(used.name)),
               true);

    std::vector<Node> nodes(kRplidarNodeBuffer);
    int failures = 0;
    int recoveries = 0;
    while (!stopRequested.load()) {
        const int requested = requestedMotorSpeed.load();
        if (requested != appliedSpeed && succeeded(driver->setMotorSpeed(wireMotorSpeed(requested, multiplier))))
            appliedSpeed = requested;

        std::size_t count = nodes.size();
        r = driver->grabScanDataHq(nodes.data(), &count, kGrabTimeoutMs);
        if (succeeded(r)) {
            failures = 0;
            recoveries = 0;
            Driver::ascendScanData(nodes.data(), count);
            QList<QPointF> points;
            QList<int> qualities;
            convertRplidarNodes(nodes.data(), count, &points, &qualities);
            postScan(std::move(points), std::move(qualities));
            continue;
        }
        ++failures;
        if (!force && failures < 4)
            continue;
        if (!force && failures == 4 && serial) {
            force = true;
            driver->stop(kStopTimeoutMs);
            driver->setMotorSpeed(wireMotorSpeed(appliedSpeed, multiplier));
            r = startRplidarScan(driver.get(), true, &used);
            failures = 0;
            if (failed(r)) {
                postStatus(QStringLiteral("Force scan retry failed (%1)").arg(formatResultCode(r)), false);
                break;
            }
            continue;
        }
        if (failures > 3 && network && recoveries < 3) {
            ++recoveries;
            driver->stop(kStopTimeoutMs);
            QThread::msleep(150);
            driver->setMotorSpeed(wireMotorSpeed(appliedSpeed, multiplier));
            r = startRplidarScan(driver.get(), forceScan, &used);
            failures = 0;
            if (failed(r)) {
                postStatus(QStringLiteral("Network scan recovery failed (%1)").arg(formatResultCode(r)), false);
                break;
            }
        }
    }
    driver->stop(kStopTimeoutMs);
    driver->setMotorSpeed(0);
    driver->disconnect();
    postStatus(QStringLiteral("Disconnected"), false);
}

void LidarWorkerThread::runHokuyo()
{
    if (connectionType == Udp) {
        postStatus(QStringLiteral("Hokuyo URG supports Serial or Ethernet (TCP), not UDP."), false);
        return;
    }
    const bool tcp = connectionType == Tcp;
    const QByteArray device = (tcp ? host : serialPort).toLocal8Bit();
    const long number = tcp ? networkPort : baudRate;
    const auto type = tcp ? qrk::Lidar::Ethernet : qrk::Lidar::Serial;
    auto local = [](const char *text) { return QString::fromLocal8Bit(text).trimmed(); };
    int dropped = 0; // frames lost on links that stayed up, over every connection of this worker
    while (!stopRequested.load()) {
        auto urg = std::make_unique<qrk::Urg_driver>();
        if (!urg->open(device.constData(), number, type)) {
            postStatus(QStringLiteral("Hokuyo connection failed: %1\nReconnecting in 2 seconds...").arg(local(urg->error_text())), false);
            Visioscan::waitTwoSeconds(&stopRequested);
            continue;
        }
        const QString product = local(urg->product_type());
        const QString serial = local(urg->serial_id());
        const QString firmware = local(urg->firmware_version());
        const long usec = urg->scan_usec();
        const double rate = usec < 1 ? 0.0 : 1000000.0 / usec;
        if (!urg->set_scan_range(urg->min_step(), urg->max_step(), 1)
            || !urg->start_measurement(qrk::Lidar::Distance, qrk::Lidar::Infinity_times, 0)) {
            postStatus(QStringLiteral("Hokuyo scan start failed: %1\nReconnecting in 2 seconds...").arg(local(urg->error_text())), false);
            urg->close();
            Visioscan::waitTwoSeconds(&stopRequested);
            continue;
        }
        const QString connected = QStringLiteral("Model: %1\nSerial: %2\nFirmware: %3\nScan rate: %4 Hz\nRange: %5-%6 m")
                                      .arg(product.isEmpty() ? QStringLiteral("Hokuyo URG") : product,
                                           serial.isEmpty() ? QStringLiteral("Unknown") : serial,
                                           firmware.isEmpty() ? QStringLiteral("Unknown") : firmware)
                                      .arg(rate, 0, 'f', 1)
                                      .arg(urg->min_distance() / 1000.0, 0, 'f', 3)
                                      .arg(urg->max_distance() / 1000.0, 0, 'f', 1);
        const auto connectedStatus = [&] {
            return dropped > 0 ? connected + QStringLiteral("\nDropped frames: %1").arg(dropped) : connected;
        };
        postStatus(connectedStatus(), true);
        std::vector<long> distances;
        int failures = 0;
        while (!stopRequested.load()) {
            if (!urg->get_distance(distances, nullptr)) {
                if (++failures >= 3) {
                    postStatus(QStringLiteral("Hokuyo connection lost: %1\nReconnecting in 2 seconds...").arg(local(urg->error_text())), false);
                    break;
                }
                continue;
            }
            // A broken or missing reply costs that frame only; the link and its tracks stay.
            if (failures > 0) {
                dropped += failures;
                postStatus(connectedStatus(), true);
            }
            failures = 0;
            QList<QPointF> points;
            QList<int> qualities;
            points.reserve(qsizetype(distances.size()));
            qualities.reserve(qsizetype(distances.size()));
            for (std::size_t i = 0; i < distances.size(); ++i) {
                if (distances[i] <= 0)
                    continue;
                const double a = urg->index_to_rad(int(i));
                const double d = distances[i] / 1000.0;
                points.append(QPointF(std::sin(a) * d, std::cos(a) * d));
                qualities.append(63);
            }
            postScan(std::move(points), std::move(qualities));
        }
        urg->stop_measurement();
        urg->laser_off();
        urg->close();
        if (!stopRequested.load())
            Visioscan::waitTwoSeconds(&stopRequested);
    }
    postStatus(QStringLiteral("Disconnected"), false);
}
