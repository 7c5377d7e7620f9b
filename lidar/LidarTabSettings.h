#pragma once
// A lidar tab's stored JSON read into plain records: every default and clamp of the reading,
// and the ids made valid and unique, with no widget, sensor worker or connection involved.
// The tab applies what this gives; the fuzz harness calls the same reader.
#include "lidar/LidarTabObjects.h"

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>

// A sensor as read: its kind's defaults filled into its settings.
struct LidarSensorRecord {
    int id = -1;
    QString type; // "rplidar", "hokuyo" or "visioscan"
    QString name;
    QJsonObject settings;
    bool visible = true;
    int disconnectCount = 0;
};

// Gives a read guide image its picture (or its guide's texture); false drops the image.
using LidarGuideImageResolver = std::function<bool(LidarGuideImageObject &image, const QString &pngBase64)>;

// What a read needs from the tab it goes into.
struct LidarTabReadContext {
    // The tab's id counts; the read raises them past what it reads.
    int sensorIdCount = kFirstLidarSensorId;
    int objectIdCount = kFirstLidarObjectId;
    // Ids of the sensors the tab holds already (an undo restore keeps them): they are
    // claimed first, and renumbered here if they were not valid and unique.
    QList<int> heldSensorIds;
    LidarGuideImageResolver resolveImage;
};

struct LidarTabSettings {
    bool centerDetectionEnabled = true;
    int processingRateHz = 30;
    double clusterDistanceM = 0.5;
    int clusterMinimumPoints = 3;
    double clusterMatchDistanceM = 0.5;
    int clusterHoldFrames = 5;
    int clusterConfirmationScans = 2;
    double kalmanProcessNoise = 0.02;
    double kalmanMeasurementNoise = 0.08;
    double maximumTrackSpeedMps = 10.0;
    double adaptiveMatchDistanceFactor = 1.5;
    double clusterSizeTolerance = 0.5; // a fraction; the panel shows per cent
    bool oneEuroEnabled = true;
    double oneEuroMinimumCutoffHz = 1.0;
    double oneEuroBeta = 0.05;
    double oneEuroDerivativeCutoffHz = 1.0;

    bool tuioEnabled = false;
    QString tuioHost = QStringLiteral("127.0.0.1");
    int tuioPort = 3333;
    bool tuioFlipX = false;
    bool tuioFlipY = false;
    bool pinWarpEnabled = false;
    bool pinWarpVisible = true;
    int pinColumns = 3; // 2..10
    int pinRows = 3;
    QList<QPointF> pins; // columns * rows
    bool tuioObjectExists = false;
    int tuioObjectId = -1;
    bool tuioObjectVisible = true;
    QSizeF tuioBaseSize = QSizeF(10.0, 10.0);
    bool regionRead = false; // four corners were stored
    QList<QPointF> tuioRegion;
    int tuioReferenceGuideId = -1;

    QList<LidarGuideImageObject> guideImages;
    QList<LidarCurveObject> masks;
    QList<LidarTriggerZone> zones;
    QList<LidarSensorRecord> sensors;

    int selectedCurve = -1;  // an index into masks, or -1
    int selectedSensor = -1; // an index into the held and read sensors, or -1 without any
    int transformMode = 0;   // -1..2
    QPointF viewportCenter;
    double viewportZoom = 1.0; // 0.1..100
    bool transformHandlesLocal = true;
};

// Any JSON object reads: a missing or mistyped value gives its default.
LidarTabSettings lidarTabSettingsFromJson(const QJsonObject &object, LidarTabReadContext &context);

// A sensor of the given kind from its stored settings; `number` names it when the settings
// carry no name. The id is left to the caller.
LidarSensorRecord lidarSensorRecordFromJson(const QString &type, const QJsonObject &settings, int number);
// The sensor's stored `object_id` when it is a valid id, else -1.
int lidarStoredSensorId(const QJsonObject &settings);
// "RPLIDAR %1", "Hokuyo %1" or "VISIOSCAN %1" by the sensor kind.
QString lidarSensorNamePattern(const QString &type);

// The tab's way to picture a read guide image: its guide's texture when the guide is among
// `guides`, else its file, else the embedded PNG. Images of a guide are kept without one.
bool lidarResolveGuideImage(LidarGuideImageObject &image, const QString &pngBase64,
                            const QList<LidarGuideImageSource> &guides);
