#include "lidar/LidarScanWidget.h"

#include "guide/DrawingHelpers.h"
#include "lidar/LidarScanEditing.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {


bool sameOverlay(const LidarSensorOverlay &a, const LidarSensorOverlay &b)
{
    return a.id == b.id && qFuzzyCompare(a.position.x() + 1.0, b.position.x() + 1.0)
           && qFuzzyCompare(a.position.y() + 1.0, b.position.y() + 1.0) && a.label == b.label && a.colour == b.colour
           && a.selected == b.selected && a.rotationDeg == b.rotationDeg && a.flipX == b.flipX && a.flipY == b.flipY;
}

bool overlaysDiffer(const QList<LidarSensorOverlay> &a, const QList<LidarSensorOverlay> &b)
{
    if (a.size() != b.size())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameOverlay(a[i], b[i]))
            return true;
    }
    return false;
}

} // namespace

double gizmoRotateRingRadius(const QSizeF &onScreenSize)
{
    const double w = onScreenSize.width();
    const double h = onScreenSize.height();
    const double axis = transformGizmoMetrics(onScreenSize).axisLength;
    return std::clamp(std::min(std::hypot(w / 2.0, h / 2.0) + 22.0, axis), 48.0, 130.0);
}

LidarScanWidget::LidarScanWidget(QWidget *parent)
    : D3D11PreviewWidget(parent),
      processor(std::make_unique<LidarProcessor>(this, [this](const LidarProcessedFrame &frame) { applyProcessedFrame(frame); })),
      tuioSender(processor->tuioSender())
{
    processor->setDetection(detectionEnabled, detectionSettings);
    setMinimumSize(480, 360);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    frameClock.start();
    renderFrame = [this] { paintScanFrame(); };
    spaceKeyHeld(); // follows Space from now on, also while the view has no focus
    // Any frame shows the current state, so a repaint queued before it is done with.
    framePresented = [this] {
        renderPending = false;
        if (m_framePresentedCallback)
            m_framePresentedCallback();
    };
}

LidarScanWidget::~LidarScanWidget()
{
    viewTransformCallback = nullptr;
    viewObjectClickedCallback = nullptr;
    viewRectSelectionCallback = nullptr;
    viewCurveEditedCallback = nullptr;
    renderFrame = nullptr;
    framePresented = nullptr;
    frameProcessedCallback = nullptr;
    // The last pass is over when the processor is gone; the clients then hear that the
    // cursors are gone.
    processor.reset();
    tuioSender->setTarget(std::nullopt);
}

double LidarScanWidget::pixelsPerMeter() const
{
    const int w = width();
    const int h = height();
    return std::max(std::min(w, h) * 0.46, 1.0) / std::max(maximumRange / zoom, 0.05);
}

QPointF LidarScanWidget::worldToScreen(const QPointF &p) const
{
    const double s = pixelsPerMeter();
    return QPointF((p.x() - viewCenter.x()) * s + width() / 2.0, height() / 2.0 - (p.y() - viewCenter.y()) * s);
}

QPointF LidarScanWidget::screenToWorld(const QPointF &q) const
{
    const double s = pixelsPerMeter();
    return QPointF((q.x() - width() / 2.0) / s + viewCenter.x(), viewCenter.y() - (q.y() - height() / 2.0) / s);
}

void LidarScanWidget::markLayersDirty()
{
    sceneDirty = true;
    overlayDirty = true;
    requestRender();
}

void LidarScanWidget::setCurveObjects(const QList<LidarCurveObject> &curves, int selectedId)
{
    curveObjects = curves;
    rebuildCurveRenderCache();
    selectedCurveId = selectedId;
    if (selectedId < 0)
        curveEditState = CurveMaskEditState();
    markLayersDirty();
}

void LidarScanWidget::setGuideImageObjects(const QList<LidarGuideImageObject> &images, int selectedId)
{
    guideImageObjects = images;
    selectedGuideImageId = selectedId;
    markLayersDirty();
}

void LidarScanWidget::setTriggerZones(const QList<LidarTriggerZone> &zones, int selectedId)
{
    triggerZones = zones;
    selectedZoneId = selectedId;
    markLayersDirty();
}

void LidarScanWidget::setMaximumRange(double metres)
{
    maximumRange = std::max(metres, 0.1);
    markLayersDirty();
}

void LidarScanWidget::setTransformTarget(const QRectF &bounds, const QPointF &pivot, bool visible)
{
    if (gizmoDrag && transformMode != 0) {
        pendingTargetBounds = bounds;
        pendingTargetPivot = pivot;
        pendingTargetVisible = visible;
        hasPendingTarget = true;
        return;
    }
    transformTargetBounds = bounds;
    transformTargetPivot = pivot;
    transformTargetVisible = visible;
    markLayersDirty();
}

void LidarScanWidget::setTuioObject(bool exists, bool visible, bool selected, int objectId)
{
    tuioObjectExists = exists;
    tuioObjectVisible = visible;
    tuioObjectSelected = selected;
    tuioObjectId = objectId;
    if (!selected)
        selectedPins.clear();
    pushTuioSettings();
    markLayersDirty();
}

void LidarScanWidget::setTuioPinWarpVisible(bool visible)
{
    if (visible == tuioPinWarpVisible)
        return;
    tuioPinWarpVisible = visible;
    if (!visible) {
        selectedPins.clear();
        activePin = -1;
        pinBandActive = false;
    }
    markLayersDirty();
}

void LidarScanWidget::setTuioRegion(const QList<QPointF> &corners)
{
    if (corners.size() == 4)
        tuioRegion = corners;
    pushProcessingInputs();
    markLayersDirty();
}

void LidarScanWidget::requestRender()
{
    if (!isVisible() || renderPending)
        return;
    renderPending = true;
    QTimer::singleShot(0, [view = QPointer<LidarScanWidget>(this)] {
        if (!view || !view->renderPending || !view->isVisible())
            return;
        view->renderPending = false;
        view->update();
    });
}

void LidarScanWidget::paintScanFrame()
{
    prepareScanFrame();
    render(true);
    if (paintHook)
        paintHook();
}

void LidarScanWidget::showEvent(QShowEvent *event)
{
    prepareScanFrame();
    D3D11PreviewWidget::showEvent(event);
}

void LidarScanWidget::resizeEvent(QResizeEvent *event)
{
    prepareScanFrame();
    D3D11PreviewWidget::resizeEvent(event);
}

void LidarScanWidget::moveEvent(QMoveEvent *event)
{
    prepareScanFrame();
    D3D11PreviewWidget::moveEvent(event);
}

double LidarScanWidget::gizmoRotationDegrees() const
{
    if (transformAxisSpaceEnabled())
        return 0.0;
    int count = 0;
    double rotation = 0.0;
    for (const LidarSensorOverlay &overlay : sensorOverlays) {
        if (overlay.selected) {
            ++count;
            rotation = overlay.rotationDeg;
        }
    }
    for (const LidarCurveObject &curve : curveObjects) {
        if (curve.id == selectedCurveId) {
            ++count;
            rotation = curve.rotationDeg;
        }
    }
    for (const LidarGuideImageObject &image : guideImageObjects) {
        if (image.id == selectedGuideImageId) {
            ++count;
            rotation = image.rotationDeg;
        }
    }
    if (selectedZoneId >= 0) {
        ++count;
        rotation = 0.0;
    }
    if (tuioObjectSelected) {
        ++count;
        rotation = tuioRegion.size() == 4 ? std::atan2(tuioRegion[1].y() - tuioRegion[0].y(),
                                                       tuioRegion[1].x() - tuioRegion[0].x())
                                                * 180.0 / std::numbers::pi
                                          : 0.0;
    }
    return count == 1 ? rotation : 0.0;
}

bool LidarScanWidget::selectedPinsTransformTarget(QRectF *bounds, QPointF *pivot, QTransform *unitToWorld,
                                                  QTransform *worldToUnit) const
{
    if (!tuioPinWarpEnabled || !tuioPinWarpVisible || selectedPins.isEmpty() || tuioRegion.size() != 4)
        return false;
    QTransform toUnit;
    QTransform fromUnit;
    if (!regionUnitSquareTransforms(tuioRegion, &toUnit, &fromUnit))
        return false;
    PointBounds pins;
    for (const int index : selectedPins) {
        QPointF world;
        if (index >= 0 && index < tuioPinPoints.size() && projectPoint(fromUnit, tuioPinPoints[index], &world))
            pins.add(world);
    }
    if (pins.empty)
        return false;
    if (pins.maxX - pins.minX < 0.001) {
        pins.minX -= 0.05;
        pins.maxX += 0.05;
    }
    if (pins.maxY - pins.minY < 0.001) {
        pins.minY -= 0.05;
        pins.maxY += 0.05;
    }
    const QRectF box = pins.rect();
    if (bounds)
        *bounds = box;
    if (pivot)
        *pivot = box.center();
    if (unitToWorld)
        *unitToWorld = fromUnit;
    if (worldToUnit)
        *worldToUnit = toUnit;
    return true;
}

void LidarScanWidget::setCombinedScanData(const QList<QPointF> &points, const QList<int> &qualities,
                                          const QList<QColor> &colours, const QList<double> &sizes,
                                          const QList<QPointF> &origins, const QList<qint64> &indices,
                                          const QList<LidarSensorOverlay> &overlays,
                                          const QList<QPointF> &detectionPoints)
{
    storeFrameForDrawing(points, qualities, colours, sizes, origins, indices, overlays, detectionPoints);
    processor->setDetectionPoints(detectionPoints);
    requestDetection();
}

bool LidarScanWidget::storeFrameForDrawing(const QList<QPointF> &points, const QList<int> &qualities,
                                           const QList<QColor> &colours, const QList<double> &sizes,
                                           const QList<QPointF> &origins, const QList<qint64> &indices,
                                           const QList<LidarSensorOverlay> &overlays,
                                           const QList<QPointF> &detectionPoints)
{
    const bool overlaysChanged = overlaysDiffer(overlays, sensorOverlays);
    // A sensor that sees the same scene sends the same frame at the processing rate: drawn
    // again, each cost the rasteriser a whole frame and showed nothing new.
    if (!overlaysChanged && points == displayPoints && qualities == pointQualities && colours == pointColours
        && sizes == pointSizes && origins == lineOrigins && indices == lineIndices
        && detectionPoints == rawDetectionPoints)
        return false;
    displayPoints = points;
    pointQualities = qualities;
    pointColours = colours;
    pointSizes = sizes;
    lineOrigins = origins;
    lineIndices = indices;
    sensorOverlays = overlays;
    rawDetectionPoints = detectionPoints;
    pointLayerDirty = true;
    if (overlaysChanged || detectionEnabled || !simulatedPoints.isEmpty() || !rawDetectionPoints.isEmpty())
        overlayDirty = true;
    requestRender();
    return true;
}

void LidarScanWidget::setFrameInput(CombinedFrameInput input)
{
    tabFrameInput = std::move(input);
    pushProcessingInputs();
    lastRequest = processor->requestPass();
}

void LidarScanWidget::pushProcessingInputs()
{
    if (tabFrameInput) {
        // The region and the pins are the view's, as they are now.
        CombinedFrameInput input = *tabFrameInput;
        input.region = tuioObjectExists ? tuioRegion : QList<QPointF>();
        input.hasRegion = input.region.size() == 4;
        input.pinWarpEnabled = input.hasRegion && tuioPinWarpEnabled;
        input.pinPoints = tuioPinPoints;
        input.pinColumns = tuioPinColumns;
        input.pinRows = tuioPinRows;
        processor->setFrameInput(std::move(input));
    }
    processor->setSimulatedPoints(simulatedPoints);
    processor->setScanRate(scanRateHz);
    pushTuioSettings();
}

void LidarScanWidget::setScanRate(double hz)
{
    scanRateHz = hz > 0.0 ? hz : 0.0;
    processor->setScanRate(scanRateHz);
}

void LidarScanWidget::clearScanData()
{
    ++generation;
    displayPoints.clear();
    pointQualities.clear();
    pointColours.clear();
    pointSizes.clear();
    lineOrigins.clear();
    lineIndices.clear();
    sensorOverlays.clear();
    rawDetectionPoints.clear();
    simulatedPoints.clear();
    tracks.clear();
    processor->setDetectionPoints({});
    processor->setSimulatedPoints({});
    processor->clearTracks(generation);
    // Here rather than on the processor, so that it is out before anything that follows; a
    // pass under way is older and sends nothing after it.
    tuioSender->release(generation);
    pointLayerDirty = true;
    sceneDirty = true;
    overlayDirty = true;
    requestRender();
}

void LidarScanWidget::setCenterDetectionSettings(bool enabled, double clusterDistance, int minimumPoints,
                                                 double matchDistance, int holdFrames, int confirmationScans,
                                                 double processNoise, double measurementNoise, double maximumSpeed,
                                                 double adaptiveFactor, double sizeTolerance, bool oneEuroEnabled,
                                                 double minimumCutoff, double beta, double derivativeCutoff)
{
    detectionEnabled = enabled;
    LidarDetectionSettings &s = detectionSettings;
    s.clusterDistance = std::clamp(clusterDistance, 0.01, 2.0);
    s.clusterMinimumPoints = std::clamp(minimumPoints, 1, 1000);
    s.matchDistance = std::clamp(matchDistance, 0.01, 10.0);
    s.holdFrames = std::clamp(holdFrames, 0, 300);
    s.confirmationScans = std::clamp(confirmationScans, 1, 30);
    s.processNoise = std::clamp(processNoise, 0.0001, 10.0);
    s.measurementNoise = std::clamp(measurementNoise, 0.0001, 10.0);
    s.maximumSpeed = std::clamp(maximumSpeed, 0.01, 100.0);
    s.adaptiveFactor = std::clamp(adaptiveFactor, 0.0, 10.0);
    s.sizeTolerance = std::clamp(sizeTolerance, 0.0, 10.0);
    s.oneEuroEnabled = oneEuroEnabled;
    s.minimumCutoff = std::clamp(minimumCutoff, 0.01, 100.0);
    s.beta = std::clamp(beta, 0.0, 100.0);
    s.derivativeCutoff = std::clamp(derivativeCutoff, 0.01, 100.0);
    processor->setDetection(detectionEnabled, detectionSettings);
    requestDetection();
    markLayersDirty();
}

void LidarScanWidget::requestDetection()
{
    pushProcessingInputs();
    if (detectionEnabled) {
        lastRequest = processor->requestPass();
        return;
    }
    ++generation;
    tracks.clear();
    processor->clearTracks(generation);
    tuioSender->release(generation);
}

void LidarScanWidget::dropTracksNear(const QPointF &point, double reach)
{
    tracks.removeIf([&](const LidarTrack &track) {
        return std::hypot(track.filteredX - point.x(), track.filteredY - point.y()) <= reach;
    });
    // A pass under way saw the object: its tracks would bring it back.
    ++generation;
    processor->dropTracksNear(point, reach, generation);
}

void LidarScanWidget::applyProcessedFrame(const LidarProcessedFrame &frame)
{
    appliedRequest = std::max(appliedRequest, frame.request);
    if (frame.merged) {
        const CombinedResult &c = frame.combined;
        storeFrameForDrawing(c.displayPoints, c.qualities, c.colours, c.sizes, c.lineOrigins, c.lineIndices, c.overlays,
                             c.detectionPoints);
    }
    if (frame.generation == generation && detectionEnabled) {
        const bool tracksShownAlike = std::equal(tracks.cbegin(), tracks.cend(), frame.tracks.cbegin(), frame.tracks.cend(),
                                                 [](const LidarTrack &a, const LidarTrack &b) {
                                                     return a.id == b.id && a.filteredX == b.filteredX
                                                            && a.filteredY == b.filteredY;
                                                 });
        tracks = frame.tracks;
        nextTrackId = frame.nextTrackId;
        if (!tracksShownAlike) {
            sceneDirty = true;
            overlayDirty = true;
            requestRender();
        }
    } else {
        // Its bundle may have gone out with new ids: they stay spent.
        nextTrackId = std::max(nextTrackId, frame.nextTrackId);
    }
    if (frameProcessedCallback)
        frameProcessedCallback(frame);
}

bool LidarScanWidget::processingIdle() const
{
    return appliedRequest >= lastRequest;
}

QList<TrackPosition> LidarScanWidget::confirmedTrackPositions() const
{
    QList<TrackPosition> positions;
    for (const LidarTrack &track : tracks) {
        if (track.id >= 0)
            positions.append(TrackPosition{track.id, QPointF(track.filteredX, track.filteredY)});
    }
    return positions;
}

void LidarScanWidget::setTuioOutput(bool enabled, const QString &host, int port, bool flipX, bool flipY)
{
    tuioOutputEnabled = enabled;
    tuioHost = host.trimmed();
    tuioPort = quint16(port);
    tuioFlipX = flipX;
    tuioFlipY = flipY;
    pushTuioSettings();
    markLayersDirty();
}

bool LidarScanWidget::tuioSendWanted() const
{
    return detectionEnabled && tuioObjectExists && tuioOutputEnabled && !tuioHost.isEmpty() && tuioPort != 0
           && tuioRegion.size() == 4;
}

void LidarScanWidget::pushTuioSettings()
{
    LidarTuioSettings tuio;
    tuio.send = tuioSendWanted();
    tuio.target = TuioTarget{tuioHost, tuioPort};
    tuio.flipX = tuioFlipX;
    tuio.flipY = tuioFlipY;
    tuio.region = tuioRegion;
    // The sender first: a pass still holding the old settings then sends nothing.
    tuioSender->setTarget(tuio.send ? std::optional<TuioTarget>(tuio.target) : std::nullopt);
    processor->setTuio(tuio);
}

qint32 LidarScanWidget::tuioFrameSequence() const
{
    return tuioSender->nextSequence();
}

void LidarScanWidget::setTuioPinWarp(bool enabled, int columns, int rows, const QList<QPointF> &points)
{
    tuioPinWarpEnabled = enabled;
    const int c = std::clamp(columns, 2, 10);
    const int r = std::clamp(rows, 2, 10);
    if (points.size() == qsizetype(c) * r) {
        tuioPinColumns = c;
        tuioPinRows = r;
        tuioPinPoints = points;
        selectedPins.clear();
    }
    requestDetection();
    markLayersDirty();
}
