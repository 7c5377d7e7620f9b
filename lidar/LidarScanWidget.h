#pragma once
// The viewport of a lidar tab: a top-down view of the tab's world (metres, x right, y up)
// on the preview widget's overlay passes. It holds what the view shows (the last combined
// frame, the tracks, the tab's masks, guide images, zones, TUIO region and pins), the
// detection and TUIO settings its detection job uses, and the view transform. GUI thread
// only; the job gets copies and its result comes back through a watcher.
#include "d3d/D3D11PreviewWidget.h"
#include "lidar/CombinedScanFrame.h"
#include "lidar/LidarProcessor.h"
#include "lidar/LidarScanDrawing.h"
#include "lidar/LidarTabObjects.h"
#include "lidar/LidarTracking.h"
#include "lidar/TriggerZones.h"
#include "lidar/TuioOutput.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainterPath>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSharedPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

// One entry of the view's curve render cache.
struct CurveRenderCacheEntry {
    int curveId = -1;
    QList<QPointF> outline;   // world metres, sampled
    QList<QPointF> triangles; // world metres, three per triangle; empty for open curves
};

// Radius of the rotate ring around an on-screen size, pixels.
double gizmoRotateRingRadius(const QSizeF &onScreenSize);

class LidarScanWidget : public D3D11PreviewWidget {
public:
    using DetectionResult = LidarDetectionResult;

    explicit LidarScanWidget(QWidget *parent = nullptr);
    ~LidarScanWidget() override;

    // Mapping between logical widget pixels (y down) and world metres (y up).
    double pixelsPerMeter() const;
    QPointF worldToScreen(const QPointF &p) const;
    QPointF screenToWorld(const QPointF &q) const;

    // The tab's objects. Each marks the layers dirty and requests a repaint.
    void setCurveObjects(const QList<LidarCurveObject> &curves, int selectedCurveId);
    void setGuideImageObjects(const QList<LidarGuideImageObject> &images, int selectedImageId);
    void setTriggerZones(const QList<LidarTriggerZone> &zones, int selectedZoneId);
    void setMaximumRange(double metres);
    // Held back during a rotate or scale drag, so the gizmo does not jump under the pointer.
    void setTransformTarget(const QRectF &bounds, const QPointF &pivot, bool visible);
    void setTuioObject(bool exists, bool visible, bool selected, int objectId);
    void setTuioPinWarpVisible(bool visible);
    // Only a list of exactly four corners is taken.
    void setTuioRegion(const QList<QPointF> &corners);

    // Coalesced repaint: many calls in one event-loop pass give one frame.
    void requestRender();

    // Drawing. The layers are rebuilt inside a frame, and only when something changed.
    void rebuildCurveRenderCache();
    void uploadScanPoints();
    LidarScanLayers buildScanLayers() const;

    // Editing.
    // Starts drawing points into the curve; the callback gets the curve after every edit.
    void beginPointPick(int curveObjectId, std::function<void(int, const LidarCurveObject &)> callback);
    void frameAll();
    LidarCurveObject *selectedCurveObject();
    // Recentres the selected curve, rebuilds its outline and reports it to the tab.
    void notifyCurveEdited();

    // Gizmo geometry shared by drawing and editing.
    double gizmoRotationDegrees() const;
    bool selectedPinsTransformTarget(QRectF *bounds = nullptr, QPointF *pivot = nullptr,
                                     QTransform *unitToWorld = nullptr, QTransform *worldToUnit = nullptr) const;

    // Scan data and detection. Detection, tracking, TUIO and the zones' events run on the
    // view's processor; the view draws the frames it hands back.
    // A merged frame from elsewhere: drawn, and its detection points tracked.
    void setCombinedScanData(const QList<QPointF> &points, const QList<int> &qualities, const QList<QColor> &colours,
                             const QList<double> &sizes, const QList<QPointF> &origins, const QList<qint64> &indices,
                             const QList<LidarSensorOverlay> &overlays, const QList<QPointF> &detectionPoints);
    // The tab's merge; the processor merges the sensors' newest scans with it at its rate.
    void setFrameInput(CombinedFrameInput input);
    void setScanRate(double hz);
    void clearScanData();
    void setCenterDetectionSettings(bool enabled, double clusterDistance, int minimumPoints, double matchDistance,
                                    int holdFrames, int confirmationScans, double processNoise,
                                    double measurementNoise, double maximumSpeed, double adaptiveFactor,
                                    double sizeTolerance, bool oneEuroEnabled, double minimumCutoff, double beta,
                                    double derivativeCutoff);
    void requestDetection();
    // The tracks near the point go at once, here and on the processor.
    void dropTracksNear(const QPointF &point, double reach);
    // The tracks with an id, at their filtered positions, in track order.
    QList<TrackPosition> confirmedTrackPositions() const;
    // Every pass asked for has come back.
    bool processingIdle() const;
    // After each frame the processor handed back, once the view has taken it.
    std::function<void(const LidarProcessedFrame &frame)> frameProcessedCallback;
    // Runs at the end of every paint of the view (the tests slow the paint with it).
    std::function<void()> paintHook;

    // TUIO output.
    void setTuioOutput(bool enabled, const QString &host, int port, bool flipX, bool flipY);
    void setTuioPinWarp(bool enabled, int columns, int rows, const QList<QPointF> &points);
    QList<QPointF> tuioPinWarpPoints() const { return tuioPinPoints; }
    // The sequence number the next TUIO bundle of this view carries.
    qint32 tuioFrameSequence() const;

    // Callbacks to the tab; an empty one is skipped.
    std::function<void(int mode, int part, const QPointF &delta, double metresPerPixel)> viewTransformCallback;
    std::function<void(bool isCurveObject, int objectId)> viewObjectClickedCallback;
    std::function<void(const QSet<int> &ids, bool additive)> viewRectSelectionCallback;
    std::function<void(int curveObjectId, const LidarCurveObject &curve)> viewCurveEditedCallback;

protected:
    // The processor gets what the view holds of the merge, the simulated objects, the scan
    // rate and the TUIO output; a TUIO target left is told its cursors are gone.
    void pushProcessingInputs();
    void pushTuioSettings();
    bool tuioSendWanted() const;
    // False, and nothing to draw, when the frame is the one the view holds.
    bool storeFrameForDrawing(const QList<QPointF> &points, const QList<int> &qualities, const QList<QColor> &colours,
                              const QList<double> &sizes, const QList<QPointF> &origins, const QList<qint64> &indices,
                              const QList<LidarSensorOverlay> &overlays, const QList<QPointF> &detectionPoints);
    void applyProcessedFrame(const LidarProcessedFrame &frame);
    // One frame: the paint routine every repaint of the view runs.
    void paintScanFrame();
    // Runs before every frame the view draws, also those the preview draws itself when it
    // is shown, resized or moved: measures the frame rate and rebuilds the layers when they
    // are stale.
    void prepareScanFrame();
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

    // Gizmo drags of selected pins, in place of the tab's transform.
    void transformSelectedPins(int mode, int part, const QPointF &delta, double metresPerPixel);
    // The id of the first object under the pointer in pick order; false when none.
    bool pickObjectAt(const QPointF &mouse, bool *isCurve, int *id) const;
    QPainterPath curveScreenPath(const LidarCurveObject &curve) const;
    double metresPerPixel() const;
    // What the gizmo acts on: the selected pins when there are any, else the transform
    // target; false when there is no gizmo to show.
    bool gizmoTarget(QRectF *bounds, QPointF *pivot) const;

public:
    // State, open to the tab and to the view's drawing and editing files.
    QList<QPointF> displayPoints;
    QList<QPointF> rawDetectionPoints;
    QList<QPointF> simulatedPoints; // 0 or 1 entries
    bool spaceHeld = false;
    bool simulatedDrag = false;
    QList<int> pointQualities;
    QList<QColor> pointColours;
    QList<double> pointSizes;
    QList<QPointF> lineOrigins;
    QList<qint64> lineIndices;
    QList<LidarTrack> tracks;
    std::unique_ptr<LidarProcessor> processor;
    std::optional<CombinedFrameInput> tabFrameInput;
    quint64 lastRequest = 0;    // the last pass asked of the processor
    quint64 appliedRequest = 0; // the last one whose frame came back
    qint64 generation = 0;
    int nextTrackId = 1;
    bool detectionEnabled = true;
    LidarDetectionSettings detectionSettings;

    bool tuioOutputEnabled = false;
    QString tuioHost = QStringLiteral("127.0.0.1");
    quint16 tuioPort = 3333;
    bool tuioFlipX = false;
    bool tuioFlipY = false;
    bool tuioPinWarpEnabled = false;
    bool tuioPinWarpVisible = true;
    int tuioPinColumns = 3;
    int tuioPinRows = 3;
    QList<QPointF> tuioPinPoints = regularPinGrid(3, 3);
    int activePin = -1;
    QSet<int> selectedPins;
    bool pinBandActive = false;
    QPointF pinBandStart;
    QPointF pinBandEnd;
    QPointF pinDragAnchor;
    bool tuioObjectExists = false;
    bool tuioObjectVisible = true;
    bool tuioObjectSelected = false;
    int tuioObjectId = -1;
    QList<QPointF> tuioRegion = {QPointF(-5, 5), QPointF(5, 5), QPointF(5, -5), QPointF(-5, -5)};
    QImage tuioReferenceImage;
    QSharedPointer<SharedGuideTexture> tuioReferenceSource;
    int activeRegionCorner = -1;
    // The processor's, which sends through it.
    std::shared_ptr<TuioSender> tuioSender;

    QSize lastSize;
    bool sceneDirty = true;
    bool overlayDirty = true;
    bool renderPending = false;
    QList<LidarSensorOverlay> sensorOverlays;
    double maximumRange = 12.0;
    double defaultPointSize = 3.0;
    QPointF viewCenter;
    QPointF dragAnchor;
    double zoom = 1.0;
    QElapsedTimer frameClock;
    int framesCounted = 0;
    double fpsValue = 0.0;
    double scanRateHz = 0.0;
    bool panning = false;
    bool gizmoDrag = false;
    int transformMode = 0; // -1 select, 0 move, 1 rotate, 2 scale
    int gizmoPart = 0;
    double lastAngle = 0.0;
    double totalRotation = 0.0;
    double appliedRotation = 0.0;
    bool objectBandActive = false;
    bool objectBandAdditive = false;
    QPointF objectBandStart;
    QPointF objectBandEnd;
    QRectF transformTargetBounds;
    QPointF transformTargetPivot;
    bool transformTargetVisible = false;
    QRectF pendingTargetBounds;
    QPointF pendingTargetPivot;
    bool pendingTargetVisible = false;
    bool hasPendingTarget = false;
    QList<LidarCurveObject> curveObjects;
    QList<CurveRenderCacheEntry> curveRenderCache;
    QList<LidarGuideImageObject> guideImageObjects;
    QList<LidarTriggerZone> triggerZones;
    bool pointLayerDirty = true;
    int selectedZoneId = -1;
    int selectedGuideImageId = -1;
    int selectedCurveId = -1;
    CurveMaskEditState curveEditState;

    void markLayersDirty();
};
