#pragma once
// The objects of a lidar tab: plain records in world metres (x right, y up), owned by the
// tab and copied by value into the scan view and the merge task.
#include "d3d/SharedGuideTexture.h"
#include "guide/GuideSettings.h"
#include "lidar/LidarIds.h"
#include "lidar/LidarScanModeEntry.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QSharedPointer>
#include <QSizeF>
#include <QString>

class LidarWorkerThread;

// A mask. The outline is in world coordinates; position, rotation and scale only record
// what the transform tools did so far and are never applied again.
struct LidarCurveObject {
    int id = -1;
    QString name;
    bool visible = true;
    bool closed = false;
    QColor color = QColor(255, 215, 35, 255);
    bool inverse = false; // hides the points outside the outline instead of inside
    double positionX = 0.0;
    double positionY = 0.0;
    double rotationDeg = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    QList<CurveMaskPoint> points;
    QString shape = QStringLiteral("curve"); // "rectangle", "circle" or "curve"
};

// A guide tab's image or an image file shown under the scan.
struct LidarGuideImageObject {
    int id = -1;
    int sourceId = -1; // guide source id; negative for an image file
    QString name;
    QImage image;
    QSharedPointer<SharedGuideTexture> renderSource; // drawn instead of image when valid
    QString sourceFilePath;
    bool visible = true;
    double centerX = 0.0;
    double centerY = 0.0;
    QSizeF baseSize = QSizeF(2.0, 1.25);
    QSizeF size = QSizeF(2.0, 1.25);
    double rotationDeg = 0.0;
    double opacity = 0.35;
};

// A circle that reports tracks entering and leaving it to its own network target.
struct LidarTriggerZone {
    int id = -1;
    QString name;
    bool visible = true;
    bool enabled = true;
    double x = 0.0;
    double y = 0.0;
    double radius = 0.2;
    QString host = QStringLiteral("127.0.0.1");
    int port = 9000;
    QString protocol = QStringLiteral("udp");
    QSet<int> occupants; // run-time only: ids of the tracks inside now
};

// One sensor. The connection fields change only through the worker's reports.
struct LidarSensorObject {
    int id = -1;
    QString name;
    QJsonObject settings;
    bool visible = true;
    bool connected = false;
    QString status = QStringLiteral("Disconnected");
    QString detail = QStringLiteral("Not connected");
    QList<QPointF> lastPoints;   // metres, sensor frame
    QList<int> lastQualities;    // 0..63, may be shorter than the points
    QList<LidarScanModeEntry> scanModes;
    QElapsedTimer rateTimer;
    int rateScanCount = 0;
    double scanRateHz = 0.0;
    int disconnectCount = 0;
    int motorControl = 0; // 0 none, 1 PWM, 2 RPM
    int motorMinimum = 0;
    int motorMaximum = 65535;
    int motorDefault = 0;
    bool motorRangeValid = false;
    bool motorRpm = false;
    LidarWorkerThread *worker = nullptr;
};

// A guide tab as the main window offers it to a lidar tab.
struct LidarGuideImageSource {
    int sourceId = -1;
    QString title;
    QSizeF size; // metres
    QImage image;
    QSharedPointer<SharedGuideTexture> renderSource;
};

// The middle of the outline's true extent (curves, not control points); (0, 0) without points.
QPointF lidarCurveCenter(const LidarCurveObject &curve);
