#pragma once
// The merge of the latest scans of all sensors of a tab into one frame in world metres:
// range and quality filters, placement, masks, and the points that feed detection
// (restricted to the TUIO region, optionally pin-warped). A pure function of its input,
// run on the thread pool.
#include "lidar/LidarTabObjects.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTransform>

// One sensor as the merge sees it, copied from the tab.
struct SensorSnapshot {
    int id = -1;
    QString name;
    bool visible = true;
    bool selected = false;
    QJsonObject settings;
    QList<QPointF> points; // metres, sensor frame
    QList<int> qualities;  // may be shorter than the points
};

struct CombinedFrameInput {
    QList<SensorSnapshot> sensors;
    QList<LidarCurveObject> curves;
    QList<QPointF> region; // TUIO region corners, world metres; empty without a TUIO object
    bool hasRegion = false;
    bool pinWarpEnabled = false;
    QList<QPointF> pinPoints; // unit square, row by row
    int pinColumns = 3;
    int pinRows = 3;
};

// The marker of one visible sensor.
struct LidarSensorOverlay {
    int id = -1;
    QPointF position; // metres
    QString label;
    QColor colour;
    bool selected = false;
    double rotationDeg = 0.0;
    bool flipX = false;
    bool flipY = false;
};

struct CombinedResult {
    QList<QPointF> displayPoints;   // world metres
    QList<QPointF> detectionPoints; // world metres
    QList<int> qualities;           // per display point
    QList<QColor> colours;          // per display point
    QList<double> sizes;            // per display point, pixels
    QList<QPointF> lineOrigins;     // per line: the sensor position
    QList<qint64> lineIndices;      // per line: the display point it ends at
    QList<LidarSensorOverlay> overlays;
    int pointCount = 0; // unmasked, filtered points of the selected sensors
};

CombinedResult buildCombinedFrame(CombinedFrameInput input);

// The projective maps between a four-corner region (corners in order onto (0, 0), (1, 0),
// (1, 1), (0, 1)) and the unit square; false when the region allows none.
bool regionUnitSquareTransforms(const QList<QPointF> &region, QTransform *toUnit, QTransform *fromUnit);
// A point through a projective map with the full division (QTransform::map clips near the
// horizon); false when the point maps to infinity.
bool projectPoint(const QTransform &transform, const QPointF &point, QPointF *out);
// The unit point moved by bilinear interpolation of the pins around it; unchanged when the
// grid is unusable (fewer than 2 columns or rows, or a pin count other than columns x rows).
QPointF pinWarpUnitPoint(const QPointF &unit, const QList<QPointF> &pins, int columns, int rows);
// Pins of the regular grid, row by row: pin (c, r) at (c / (columns - 1), r / (rows - 1)).
QList<QPointF> regularPinGrid(int columns, int rows);

// A bounding box grown point by point; the first point makes it that point.
struct PointBounds {
    bool empty = true;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;

    void add(const QPointF &p);
    QRectF rect() const { return empty ? QRectF() : QRectF(QPointF(minX, minY), QPointF(maxX, maxY)); }
};

// Bounds and pivot of the selected objects for the transform gizmo.
struct SelectionTargetInput {
    QSet<int> selectedIds;
    QList<LidarTriggerZone> zones;
    bool tuioObjectExists = false;
    int tuioObjectId = -1;
    QList<QPointF> region;
    QList<LidarGuideImageObject> guideImages;
    QList<LidarCurveObject> masks;
    QList<SensorSnapshot> sensors;
    bool sensorCurrent = false;
};

struct SelectionTarget {
    QRectF bounds;
    QPointF pivot;
    bool visible = false;
};

SelectionTarget selectionTransformTarget(SelectionTargetInput input);

// The sensor's marker label: its name, with the serial port or host in parentheses.
QString sensorOverlayLabel(const QString &name, const QJsonObject &settings);
