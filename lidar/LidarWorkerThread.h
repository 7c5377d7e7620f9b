#pragma once
// Reads one lidar sensor on its own thread: RPLIDAR (serial, TCP, UDP), Hokuyo URG/UST
// (serial, TCP) or BEA LZR-VISIOSCAN RD (TCP, or UDP data with TCP control). Everything it
// learns goes back as queued calls on the receiver's thread; a receiver that is gone gets
// nothing.
#include "lidar/LidarScanModeEntry.h"
#include "platform/rplidar/RplidarDriver.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class LidarScanInbox;

class LidarWorkerThread : public QThread {
    Q_OBJECT

public:
    enum SensorType { Rplidar = 0, Hokuyo = 1, Visioscan = 2 };
    enum ConnectionType { Serial = 0, Tcp = 1, Udp = 2 };

    // The receiving operations; the owner installs them before the start. Each runs on the
    // receiver's thread with the sensor id first.
    struct Reports {
        std::function<void(int sensorId, const QString &text, bool connected)> status;
        std::function<void(int sensorId, const QList<QPointF> &points, const QList<int> &qualities)> scan;
        std::function<void(int sensorId, const QList<LidarScanModeEntry> &modes)> scanModes;
        std::function<void(int sensorId, int controlKind, quint16 minimum, quint16 maximum, quint16 defaultSpeed, bool rpm)>
            motorSpeedRange;
    };

    explicit LidarWorkerThread(QObject *parent = nullptr);
    ~LidarWorkerThread() override;

    int sensorId = 0;
    int sensorType = Rplidar;
    int connectionType = Serial;
    QString serialPort;
    int baudRate = 115200;
    QString host;
    int networkPort = 0;
    int scanModeId = -1;
    bool forceScan = false;
    int motorSpeed = -1;
    QPointer<QObject> receiver;
    Reports reports;
    // Where scans also go, straight from this thread; a down link clears the sensor's there.
    std::shared_ptr<LidarScanInbox> scanInbox;
    std::atomic<bool> stopRequested{false};
    std::atomic<int> requestedMotorSpeed{0};

    // "0X" and the 32-bit code as eight upper-case hexadecimal digits.
    static QString formatResultCode(rplidar::Result code);
    // Points (sin a · d, cos a · d) in metres with quality byte >> 2; nodes without a
    // distance are skipped.
    static void convertRplidarNodes(const rplidar::Node *nodes, std::size_t count, QList<QPointF> *points, QList<int> *qualities);

protected:
    void run() override;

private:
    void postStatus(const QString &text, bool connected);
    void postScan(QList<QPointF> points, QList<int> qualities);
    void postScanModes(QList<LidarScanModeEntry> modes);
    void postMotorSpeedRange(int controlKind, quint16 minimum, quint16 maximum, quint16 defaultSpeed, bool rpm);
    template <typename Call>
    void post(Call call);

    void runRplidar();
    void runHokuyo();
    rplidar::Result startRplidarScan(rplidar::Driver *driver, bool force, rplidar::ScanMode *usedMode);
};
