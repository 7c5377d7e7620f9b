#include "lidar/LidarScanEditing.h"

#include "guide/DrawingHelpers.h"
#include "guide/MaskShapes.h"
#include "lidar/LidarScanWidget.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kEditRadiansPerDegree = std::numbers::pi / 180.0;

// Follows Space for the whole application, so a held Space counts without the focus.
class SpaceKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool held = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
                held = event->type() == QEvent::KeyPress;
            break;
        }
        case QEvent::ApplicationDeactivate:
            held = false; // the release may go to another application
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

SpaceKeyFilter *spaceKeyFilter()
{
    static QPointer<SpaceKeyFilter> filter;
    if (!filter && qApp) {
        filter = new SpaceKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
    return filter;
}

// A point turned counter-clockwise by the angle in the usual (x, y) sense.
QPointF rotated(const QPointF &p, double degrees)
{
    const double a = degrees * kEditRadiansPerDegree;
    return QPointF(p.x() * std::cos(a) - p.y() * std::sin(a), p.x() * std::sin(a) + p.y() * std::cos(a));
}

bool finitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Closed intervals, so a band as thin as a line still meets what it touches.
bool rectsTouch(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QRectF boundsOf(const QList<QPointF> &points)
{
    return QPolygonF(points).boundingRect();
}

QSizeF onScreenSize(const LidarScanWidget &view, const QRectF &bounds)
{
    const QPointF tl = view.worldToScreen(bounds.topLeft());
    const QPointF br = view.worldToScreen(bounds.bottomRight());
    return QSizeF(std::abs(br.x() - tl.x()), std::abs(br.y() - tl.y()));
}

double wrapDegrees(double degrees)
{
    while (degrees > 180.0)
        degrees -= 360.0;
    while (degrees < -180.0)
        degrees += 360.0;
    return degrees;
}

} // namespace

bool spaceKeyHeld()
{
    const SpaceKeyFilter *filter = spaceKeyFilter();
    return filter && filter->held;
}

int gizmoHitTest(int mode, const QPointF &local, const QSizeF &onScreenSize)
{
    if (mode == 1) {
        const double R = gizmoRotateRingRadius(onScreenSize);
        return std::abs(std::hypot(local.x(), local.y()) - R) <= std::max(0.1 * R, 12.0) ? 0 : -1;
    }
    if (mode == 2) {
        if (std::abs(local.x()) <= 9.75 && std::abs(local.y()) <= 9.75)
            return 0;
        if (lidar::distanceToSegment(local, QPointF(0, 0), QPointF(78, 0)) <= 10.0)
            return 1;
        if (lidar::distanceToSegment(local, QPointF(0, 0), QPointF(0, -78)) <= 10.0)
            return 2;
        return -1;
    }
    const TransformGizmoMetrics m = transformGizmoMetrics(onScreenSize);
    const double box = 0.65 * m.centerBoxSize;
    if (std::abs(local.x()) <= box && std::abs(local.y()) <= box)
        return 0;
    const double reach = std::max(1.4 * m.arrowHalfWidth, 10.0);
    if (lidar::distanceToSegment(local, QPointF(0, 0), QPointF(m.axisLength, 0)) <= reach)
        return 1;
    if (lidar::distanceToSegment(local, QPointF(0, 0), QPointF(0, -m.axisLength)) <= reach)
        return 2;
    return -1;
}

double lidar::distanceToSegment(const QPointF &point, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    if (lengthSquared <= 1e-9)
        return std::hypot(point.x() - a.x(), point.y() - a.y());
    const double t = std::clamp(QPointF::dotProduct(point - a, ab) / lengthSquared, 0.0, 1.0);
    const QPointF nearest = a + ab * t;
    return std::hypot(point.x() - nearest.x(), point.y() - nearest.y());
}

std::pair<double, double> scaleFactorsFromDrag(int part, const QPointF &delta)
{
    const auto factor = [](double exponent) { return std::clamp(std::pow(1.01, exponent), 0.01, 100.0); };
    if (part == 1)
        return {factor(delta.x()), 1.0};
    if (part == 2)
        return {1.0, factor(-delta.y())};
    const double both = factor(delta.x() - delta.y());
    return {both, both};
}

void transformCurvePoints(QList<CurveMaskPoint> &points, const QPointF &pivot, const QPointF &offset,
                          double rotationDeg, double sx, double sy, double axisDeg)
{
    const auto map = [&](const QPointF &q) {
        const QPointF local = rotated(q - pivot, -axisDeg);
        return pivot + offset + rotated(rotated(QPointF(local.x() * sx, local.y() * sy), axisDeg), rotationDeg);
    };
    for (CurveMaskPoint &p : points) {
        p.anchor = map(p.anchor);
        p.inHandle = map(p.inHandle);
        p.outHandle = map(p.outHandle);
    }
}

bool LidarScanWidget::gizmoTarget(QRectF *bounds, QPointF *pivot) const
{
    if (selectedPinsTransformTarget(bounds, pivot))
        return true;
    *bounds = transformTargetBounds;
    *pivot = transformTargetPivot;
    return transformTargetVisible;
}

double LidarScanWidget::metresPerPixel() const
{
    return std::max(maximumRange / zoom, 0.05) / std::max(std::min(width(), height()) * 0.46, 1.0);
}

LidarCurveObject *LidarScanWidget::selectedCurveObject()
{
    for (LidarCurveObject &curve : curveObjects) {
        if (curve.id == selectedCurveId)
            return &curve;
    }
    return nullptr;
}

void LidarScanWidget::beginPointPick(int curveObjectId, std::function<void(int, const LidarCurveObject &)> callback)
{
    viewCurveEditedCallback = std::move(callback);
    selectedCurveId = curveObjectId;
    curveEditState.selectedPoint = -1;
    curveEditState.drawing = true;
    curveEditState.closeHighlighted = false;
    setCursor(Qt::CrossCursor);
    markLayersDirty();
}

void LidarScanWidget::notifyCurveEdited()
{
    if (LidarCurveObject *curve = selectedCurveObject()) {
        const QPointF centre = lidarCurveCenter(*curve);
        curve->positionX = centre.x();
        curve->positionY = centre.y();
        rebuildCurveRenderCache();
        // A copy: the callback hands the curves back, which replaces this list.
        const LidarCurveObject edited = *curve;
        if (viewCurveEditedCallback)
            viewCurveEditedCallback(edited.id, edited);
    }
    markLayersDirty();
}

QPainterPath LidarScanWidget::curveScreenPath(const LidarCurveObject &curve) const
{
    return curveMaskPath(mapCurveMaskPoints(curve.points, [this](const QPointF &p) { return worldToScreen(p); }),
                         curve.closed);
}

bool LidarScanWidget::pickObjectAt(const QPointF &mouse, bool *isCurve, int *id) const
{
    const auto hit = [&](bool curve, int objectId) {
        *isCurve = curve;
        *id = objectId;
        return true;
    };
    const QFontMetricsF metrics(font());
    const double s = pixelsPerMeter();
    for (qsizetype i = sensorOverlays.size() - 1; i >= 0; --i) {
        const LidarSensorOverlay &sensor = sensorOverlays[i];
        const QPointF c = worldToScreen(sensor.position);
        const double w = metrics.horizontalAdvance(sensor.label) + 8.0;
        const double h = metrics.height() + 4.0;
        if (QRectF(c.x() - w / 2.0, c.y() - 52.0, w, h).adjusted(-3, -3, 3, 3).contains(mouse))
            return hit(false, sensor.id);
    }
    const auto imageHit = [&](const LidarGuideImageObject &image) {
        const bool sourceValid = image.renderSource && image.renderSource->isValid();
        if (!image.visible || (!sourceValid && image.image.isNull()))
            return false;
        QPolygonF quad;
        for (const QPointF &corner : lidarGuideImageCorners(image.centerX, image.centerY, image.size, image.rotationDeg))
            quad << worldToScreen(corner);
        return quad.containsPoint(mouse, Qt::OddEvenFill);
    };
    for (qsizetype i = guideImageObjects.size() - 1; i >= 0; --i) {
        if (guideImageObjects[i].sourceId >= 0 && imageHit(guideImageObjects[i]))
            return hit(false, guideImageObjects[i].id);
    }
    for (qsizetype i = triggerZones.size() - 1; i >= 0; --i) {
        const LidarTriggerZone &zone = triggerZones[i];
        const QPointF c = worldToScreen(QPointF(zone.x, zone.y));
        if (zone.visible && std::hypot(mouse.x() - c.x(), mouse.y() - c.y()) <= zone.radius * s + 5.0)
            return hit(false, zone.id);
    }
    if (tuioObjectExists && tuioObjectVisible && tuioRegion.size() == 4) {
        QPainterPath outline;
        outline.moveTo(worldToScreen(tuioRegion[0]));
        for (int k = 1; k < 4; ++k)
            outline.lineTo(worldToScreen(tuioRegion[k]));
        outline.closeSubpath();
        QPainterPathStroker stroker;
        stroker.setWidth(12.0);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        if (stroker.createStroke(outline).contains(mouse))
            return hit(false, tuioObjectId);
    }
    for (qsizetype i = curveObjects.size() - 1; i >= 0; --i) {
        const LidarCurveObject &curve = curveObjects[i];
        if (!curve.visible || curve.points.isEmpty())
            continue;
        QPainterPathStroker stroker;
        stroker.setWidth(14.0);
        if (stroker.createStroke(curveScreenPath(curve)).contains(mouse))
            return hit(true, curve.id);
    }
    const double markerReach = 2.25 * std::max(zoom, 0.2);
    for (qsizetype i = sensorOverlays.size() - 1; i >= 0; --i) {
        const QPointF c = worldToScreen(sensorOverlays[i].position);
        if (std::hypot(mouse.x() - c.x(), mouse.y() - c.y()) <= markerReach)
            return hit(false, sensorOverlays[i].id);
    }
    for (qsizetype i = guideImageObjects.size() - 1; i >= 0; --i) {
        if (guideImageObjects[i].sourceId < 0 && imageHit(guideImageObjects[i]))
            return hit(false, guideImageObjects[i].id);
    }
    return false;
}

bool LidarScanWidget::event(QEvent *event)
{
    // Delete belongs to the selected curve point when there is one: take the key before
    // the tab's Delete shortcut sees it.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const LidarCurveObject *curve = selectedCurveObject();
        if (key->key() == Qt::Key_Delete && curve && curveEditState.selectedPoint >= 0
            && curveEditState.selectedPoint < curve->points.size()) {
            event->accept();
            return true;
        }
    }
    return D3D11PreviewWidget::event(event);
}

void LidarScanWidget::mousePressEvent(QMouseEvent *event)
{
    const QPointF mouse = event->position();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool left = event->button() == Qt::LeftButton;
    event->accept();

    if (left && (spaceHeld || spaceKeyHeld())) {
        simulatedPoints = {screenToWorld(mouse)};
        simulatedDrag = true;
        requestDetection();
        markLayersDirty();
        return;
    }

    if (left && tuioObjectExists && tuioObjectVisible && tuioRegion.size() == 4) {
        bool onPinGizmo = false;
        QRectF pinBounds;
        QPointF pinPivot;
        if (transformMode >= 0 && !selectedPins.isEmpty() && selectedPinsTransformTarget(&pinBounds, &pinPivot)) {
            const QPointF local = rotated(mouse - worldToScreen(pinPivot), gizmoRotationDegrees());
            onPinGizmo = gizmoHitTest(transformMode, local, onScreenSize(*this, pinBounds)) >= 0;
        }
        QTransform toUnit;
        QTransform fromUnit;
        if (!onPinGizmo && tuioPinWarpEnabled && tuioPinWarpVisible
            && tuioPinPoints.size() == qsizetype(tuioPinColumns) * tuioPinRows
            && regionUnitSquareTransforms(tuioRegion, &toUnit, &fromUnit)) {
            for (int k = 0; k < tuioPinPoints.size(); ++k) {
                QPointF world;
                if (!projectPoint(fromUnit, tuioPinPoints[k], &world))
                    continue;
                const QPointF p = worldToScreen(world);
                if (std::hypot(p.x() - mouse.x(), p.y() - mouse.y()) > 10.0)
                    continue;
                if (!ctrl) {
                    if (!selectedPins.contains(k))
                        selectedPins.clear();
                } else if (selectedPins.contains(k)) {
                    selectedPins.remove(k);
                    markLayersDirty();
                    return;
                }
                selectedPins.insert(k);
                if (!tuioObjectSelected && viewObjectClickedCallback)
                    viewObjectClickedCallback(false, tuioObjectId);
                activePin = k;
                pinDragAnchor = tuioPinPoints.value(k);
                setFocus(Qt::MouseFocusReason);
                setCursor(Qt::SizeAllCursor);
                markLayersDirty();
                return;
            }
        }
        if (!onPinGizmo && tuioObjectSelected && transformMode < 0) {
            for (int k = 0; k < 4; ++k) {
                const QPointF p = worldToScreen(tuioRegion[k]);
                if (std::hypot(p.x() - mouse.x(), p.y() - mouse.y()) <= 12.0) {
                    activeRegionCorner = k;
                    setCursor(Qt::SizeAllCursor);
                    markLayersDirty();
                    return;
                }
            }
        }
    }

    if (event->button() == Qt::RightButton && curveEditState.drawing) {
        curveEditState.drawing = false;
        curveEditState.closeHighlighted = false;
        setCursor(Qt::OpenHandCursor);
        markLayersDirty();
        return;
    }
    if ((left && alt) || event->button() == Qt::MiddleButton) {
        panning = true;
        dragAnchor = mouse;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (!left) {
        QWidget::mousePressEvent(event);
        return;
    }

    const CurveMaskMapFunction toScreen = [this](const QPointF &p) { return worldToScreen(p); };
    if (LidarCurveObject *curve = selectedCurveObject()) {
        if (curveEditState.drawing && !ctrl) {
            const bool closed = curveEditState.appendDrawingPoint(curve->points, curve->closed, screenToWorld(mouse),
                                                                  mouse, toScreen, 14.0);
            setCursor(closed ? Qt::OpenHandCursor : Qt::ClosedHandCursor);
            notifyCurveEdited();
            return;
        }
        if (transformMode < 0 && ctrl && curve->points.size() >= 2
            && curveEditState.insertPointOnCurve(curve->points, curve->closed, mouse, toScreen, 12.0)) {
            notifyCurveEdited();
            return;
        }
        if (transformMode < 0 && curveEditState.pickHandle(curve->points, mouse, toScreen, 9.0)) {
            if (shift && curveEditState.selectedHandle == 0) {
                if (curveEditState.deleteSelectedPoint(curve->points))
                    notifyCurveEdited();
                return;
            }
            setCursor(Qt::ClosedHandCursor);
            markLayersDirty();
            return;
        }
    }

    QRectF bounds;
    QPointF pivot;
    if (viewTransformCallback && transformMode >= 0) {
        if (gizmoTarget(&bounds, &pivot)) {
            const QPointF c = worldToScreen(pivot);
            const int part = gizmoHitTest(transformMode, rotated(mouse - c, gizmoRotationDegrees()),
                                          onScreenSize(*this, bounds));
            if (part >= 0) {
                if (transformMode == 1) {
                    lastAngle = std::atan2(c.y() - mouse.y(), mouse.x() - c.x()) / kEditRadiansPerDegree;
                    totalRotation = 0.0;
                    appliedRotation = 0.0;
                }
                gizmoDrag = true;
                gizmoPart = part;
                dragAnchor = mouse;
                setCursor(Qt::ClosedHandCursor);
                return;
            }
        }
    }

    bool isCurve = false;
    int id = -1;
    if (pickObjectAt(mouse, &isCurve, &id)) {
        if (viewObjectClickedCallback)
            viewObjectClickedCallback(isCurve, id);
        return;
    }

    if (tuioObjectExists && tuioObjectVisible && tuioPinWarpEnabled && tuioPinWarpVisible && !tuioPinPoints.isEmpty()) {
        pinBandActive = true;
        pinBandStart = pinBandEnd = mouse;
        if (!ctrl)
            selectedPins.clear();
        setFocus(Qt::MouseFocusReason);
    } else {
        objectBandActive = true;
        objectBandStart = objectBandEnd = mouse;
        objectBandAdditive = ctrl || shift;
    }
    setCursor(Qt::CrossCursor);
    markLayersDirty();
}

void LidarScanWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF mouse = event->position();
    const bool leftHeld = event->buttons().testFlag(Qt::LeftButton);
    const Qt::KeyboardModifiers modifiers = event->modifiers();

    if (simulatedDrag && leftHeld) {
        simulatedPoints = {screenToWorld(mouse)};
        requestDetection();
        markLayersDirty();
        return;
    }
    if (pinBandActive && leftHeld) {
        pinBandEnd = mouse;
        markLayersDirty();
        return;
    }
    if (objectBandActive && leftHeld) {
        objectBandEnd = mouse;
        markLayersDirty();
        return;
    }
    if (activePin >= 0) {
        QTransform toUnit;
        QPointF unit;
        if (regionUnitSquareTransforms(tuioRegion, &toUnit, nullptr) && projectPoint(toUnit, screenToWorld(mouse), &unit)
            && finitePoint(unit)) {
            const QPointF delta = unit - pinDragAnchor;
            for (const int k : std::as_const(selectedPins)) {
                if (k >= 0 && k < tuioPinPoints.size() && finitePoint(tuioPinPoints[k] + delta))
                    tuioPinPoints[k] += delta;
            }
            pinDragAnchor = unit;
            requestDetection();
            markLayersDirty();
        }
        event->accept();
        return;
    }
    if (activeRegionCorner >= 0 && activeRegionCorner < tuioRegion.size()) {
        const QPointF w = screenToWorld(mouse);
        const int k = activeRegionCorner;
        if (modifiers.testFlag(Qt::ShiftModifier) && tuioRegion.size() == 4) {
            const QPointF O = tuioRegion[(k + 2) % 4];
            QPointF &A = tuioRegion[(k + 1) % 4];
            QPointF &B = tuioRegion[(k + 3) % 4];
            const double length = std::hypot(A.x() - O.x(), A.y() - O.y());
            if (length > 1e-6) {
                const QPointF e = (A - O) / length;
                QPointF n(-e.y(), e.x());
                if (QPointF::dotProduct(n, B - O) < 0.0)
                    n = -n;
                const double a = QPointF::dotProduct(e, w - O);
                const double b = QPointF::dotProduct(n, w - O);
                A = O + a * e;
                B = O + b * n;
                tuioRegion[k] = O + a * e + b * n;
            } else {
                tuioRegion[k] = w;
            }
        } else {
            tuioRegion[k] = w;
        }
        pushProcessingInputs();
        markLayersDirty();
        event->accept();
        return;
    }
    if (curveEditState.dragging && leftHeld) {
        LidarCurveObject *curve = selectedCurveObject();
        if (curve && curveEditState.selectedPoint >= 0 && curveEditState.selectedPoint < curve->points.size()) {
            curveEditState.dragSelectedHandle(curve->points, screenToWorld(mouse),
                                              !modifiers.testFlag(Qt::ControlModifier));
            notifyCurveEdited();
            event->accept();
            return;
        }
    }
    if (curveEditState.drawing) {
        const LidarCurveObject *curve = selectedCurveObject();
        bool hover = false;
        if (curve && !curve->closed && curve->points.size() >= 3) {
            const QPointF first = worldToScreen(curve->points.first().anchor);
            hover = std::hypot(first.x() - mouse.x(), first.y() - mouse.y()) <= 14.0;
        }
        if (hover != curveEditState.closeHighlighted) {
            curveEditState.closeHighlighted = hover;
            markLayersDirty();
        }
        setCursor(hover ? Qt::PointingHandCursor : Qt::CrossCursor);
        event->accept();
        return;
    }
    if (gizmoDrag) {
        const QPointF previous = dragAnchor;
        dragAnchor = mouse;
        const double mpp = metresPerPixel();
        QPointF pinPivot;
        const bool pins = selectedPinsTransformTarget(nullptr, &pinPivot);
        const QPointF pivot = pins ? pinPivot : transformTargetPivot;
        const double a = gizmoRotationDegrees();
        const QPointF c = worldToScreen(pivot);
        QPointF delta;
        if (transformMode == 1) {
            const double alpha = std::atan2(c.y() - mouse.y(), mouse.x() - c.x()) / kEditRadiansPerDegree;
            const double step = wrapDegrees(alpha - lastAngle);
            lastAngle = alpha;
            totalRotation += step;
            const double v = modifiers.testFlag(Qt::ShiftModifier) ? std::round(totalRotation / 90.0) * 90.0
                                                                   : totalRotation;
            delta = QPointF(v - appliedRotation, 0.0);
            appliedRotation = v;
        } else if (transformMode == 2) {
            const double r = a * kEditRadiansPerDegree;
            const QPointF xAxis(std::cos(r), -std::sin(r));
            const QPointF yAxis(-std::sin(r), -std::cos(r));
            const double pulled = scaleDragDistance(gizmoPart, previous, mouse, c, xAxis, yAxis);
            delta = gizmoPart == 2 ? QPointF(0.0, -pulled) : QPointF(pulled, 0.0);
        } else {
            // Into the gizmo's frame, keep the dragged axis, and back.
            QPointF local = rotated(mouse - previous, a);
            if (gizmoPart == 1)
                local.setY(0.0);
            else if (gizmoPart == 2)
                local.setX(0.0);
            delta = rotated(local, -a);
        }
        if (pins)
            transformSelectedPins(transformMode, gizmoPart, delta, mpp);
        else if (viewTransformCallback)
            viewTransformCallback(transformMode, gizmoPart, delta, mpp);
        markLayersDirty();
        event->accept();
        return;
    }
    if (panning) {
        const double mpp = metresPerPixel();
        viewCenter.setX(viewCenter.x() - (mouse.x() - dragAnchor.x()) * mpp);
        viewCenter.setY(viewCenter.y() + (mouse.y() - dragAnchor.y()) * mpp);
        dragAnchor = mouse;
        markLayersDirty();
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void LidarScanWidget::transformSelectedPins(int mode, int part, const QPointF &delta, double mpp)
{
    QPointF pivot;
    QTransform unitToWorld;
    QTransform worldToUnit;
    if (!selectedPinsTransformTarget(nullptr, &pivot, &unitToWorld, &worldToUnit))
        return;
    const double a = gizmoRotationDegrees();
    const auto [sx, sy] = scaleFactorsFromDrag(part, delta);
    for (const int k : std::as_const(selectedPins)) {
        QPointF p;
        if (k < 0 || k >= tuioPinPoints.size() || !projectPoint(unitToWorld, tuioPinPoints[k], &p))
            continue;
        if (mode == 0) {
            p += QPointF(delta.x(), -delta.y()) * mpp;
        } else if (mode == 1) {
            p = pivot + rotated(p - pivot, delta.x());
        } else {
            const QPointF local = rotated(p - pivot, -a);
            p = pivot + rotated(QPointF(local.x() * sx, local.y() * sy), a);
        }
        QPointF unit;
        if (projectPoint(worldToUnit, p, &unit) && finitePoint(unit))
            tuioPinPoints[k] = unit;
    }
    requestDetection();
}

void LidarScanWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF mouse = event->position();
    const bool left = event->button() == Qt::LeftButton;
    event->accept();

    if (simulatedDrag && left) {
        const QPointF p = simulatedPoints.isEmpty() ? QPointF(0, 0) : simulatedPoints.first();
        simulatedDrag = false;
        simulatedPoints.clear();
        // The object goes at once, without waiting for its hold time.
        dropTracksNear(p, std::max(detectionSettings.clusterDistance, 0.02));
        requestDetection();
        markLayersDirty();
        return;
    }
    if (pinBandActive && left) {
        pinBandEnd = mouse;
        pinBandActive = false;
        const QRectF band = QRectF(pinBandStart, pinBandEnd).normalized();
        QTransform unitToWorld;
        if ((band.width() >= 3.0 || band.height() >= 3.0) && regionUnitSquareTransforms(tuioRegion, nullptr, &unitToWorld)) {
            for (int k = 0; k < tuioPinPoints.size(); ++k) {
                QPointF world;
                if (!projectPoint(unitToWorld, tuioPinPoints[k], &world))
                    continue;
                const QPointF p = worldToScreen(world);
                if (rectsTouch(QRectF(p.x() - 6.5, p.y() - 6.5, 13.0, 13.0), band))
                    selectedPins.insert(k);
            }
        }
        if (!selectedPins.isEmpty() && !tuioObjectSelected && viewObjectClickedCallback)
            viewObjectClickedCallback(false, tuioObjectId);
        setCursor(Qt::ArrowCursor);
        markLayersDirty();
        return;
    }
    if (objectBandActive && left) {
        objectBandEnd = mouse;
        objectBandActive = false;
        const QRectF band = QRectF(objectBandStart, objectBandEnd).normalized();
        QSet<int> ids;
        if (band.width() >= 3.0 || band.height() >= 3.0) {
            const double half = 2.25 * std::max(zoom, 0.2);
            for (const LidarSensorOverlay &sensor : std::as_const(sensorOverlays)) {
                const QPointF c = worldToScreen(sensor.position);
                if (rectsTouch(QRectF(c.x() - half, c.y() - half, 2.0 * half, 2.0 * half), band))
                    ids.insert(sensor.id);
            }
            for (const LidarCurveObject &curve : std::as_const(curveObjects)) {
                if (curve.visible && !curve.points.isEmpty() && rectsTouch(curveScreenPath(curve).boundingRect(), band))
                    ids.insert(curve.id);
            }
            for (const LidarGuideImageObject &image : std::as_const(guideImageObjects)) {
                const bool sourceValid = image.renderSource && image.renderSource->isValid();
                if (!image.visible || (!sourceValid && image.image.isNull()))
                    continue;
                QList<QPointF> corners;
                for (const QPointF &corner :
                     lidarGuideImageCorners(image.centerX, image.centerY, image.size, image.rotationDeg))
                    corners.append(worldToScreen(corner));
                if (rectsTouch(boundsOf(corners), band))
                    ids.insert(image.id);
            }
            if (tuioObjectExists && tuioObjectVisible && !tuioRegion.isEmpty()) {
                QList<QPointF> corners;
                for (const QPointF &corner : std::as_const(tuioRegion))
                    corners.append(worldToScreen(corner));
                if (rectsTouch(boundsOf(corners), band))
                    ids.insert(tuioObjectId);
            }
        }
        if (viewRectSelectionCallback)
            viewRectSelectionCallback(ids, objectBandAdditive);
        setCursor(Qt::OpenHandCursor);
        markLayersDirty();
        return;
    }
    if (left && activeRegionCorner >= 0) {
        activeRegionCorner = -1;
        setCursor(Qt::ArrowCursor);
        markLayersDirty();
        return;
    }
    if (left && activePin >= 0) {
        activePin = -1;
        setCursor(Qt::ArrowCursor);
        markLayersDirty();
        return;
    }
    if (curveEditState.dragging && left) {
        curveEditState.dragging = false;
        setCursor(curveEditState.drawing ? Qt::CrossCursor : Qt::OpenHandCursor);
        return;
    }
    if (gizmoDrag && left) {
        gizmoDrag = false;
        gizmoPart = 0;
        if (hasPendingTarget) {
            hasPendingTarget = false;
            setTransformTarget(pendingTargetBounds, pendingTargetPivot, pendingTargetVisible);
        }
        setCursor(Qt::OpenHandCursor);
        return;
    }
    if (panning && (left || event->button() == Qt::MiddleButton)) {
        panning = false;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void LidarScanWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    LidarCurveObject *curve = selectedCurveObject();
    if (transformMode < 0 && curve) {
        const CurveMaskMapFunction toScreen = [this](const QPointF &p) { return worldToScreen(p); };
        if (curveEditState.pickHandle(curve->points, event->position(), toScreen, 10.0)) {
            if (curveEditState.selectedHandle == 0
                && curveEditState.toggleSelectedPointHandles(curve->points, curve->closed)) {
                curveEditState.dragging = false;
                notifyCurveEdited();
                return;
            }
            curveEditState.dragging = false;
        }
    }
    viewCenter = QPointF(0, 0);
    zoom = 1.0;
    markLayersDirty();
}

void LidarScanWidget::wheelEvent(QWheelEvent *event)
{
    zoom = std::clamp(zoom * std::pow(1.2, event->angleDelta().y() / 120.0), 0.1, 100.0);
    markLayersDirty();
    event->accept();
}

void LidarScanWidget::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (arrow && tuioPinWarpEnabled && tuioPinWarpVisible && !selectedPins.isEmpty()) {
        const double step = event->modifiers().testFlag(Qt::ShiftModifier) ? 0.01 : 0.001;
        const QPointF delta = key == Qt::Key_Left    ? QPointF(-step, 0)
                              : key == Qt::Key_Right ? QPointF(step, 0)
                              : key == Qt::Key_Up    ? QPointF(0, -step)
                                                     : QPointF(0, step);
        for (const int k : std::as_const(selectedPins)) {
            if (k >= 0 && k < tuioPinPoints.size() && finitePoint(tuioPinPoints[k] + delta))
                tuioPinPoints[k] += delta;
        }
        requestDetection();
        markLayersDirty();
        event->accept();
        return;
    }
    if (key == Qt::Key_Space) {
        spaceHeld = true;
        event->accept();
        return;
    }
    if (key == Qt::Key_F && event->modifiers() == Qt::NoModifier) {
        frameAll();
        event->accept();
        return;
    }
    if (key == Qt::Key_Delete) {
        LidarCurveObject *curve = selectedCurveObject();
        if (curve && curveEditState.selectedPoint >= 0 && curveEditState.selectedPoint < curve->points.size()) {
            if (curveEditState.deleteSelectedPoint(curve->points))
                notifyCurveEdited();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void LidarScanWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        spaceHeld = false;
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void LidarScanWidget::leaveEvent(QEvent *event)
{
    if (curveEditState.closeHighlighted) {
        curveEditState.closeHighlighted = false;
        markLayersDirty();
    }
    QWidget::leaveEvent(event);
}

void LidarScanWidget::frameAll()
{
    PointBounds box;
    for (const QPointF &p : std::as_const(displayPoints))
        box.add(p);
    for (const LidarSensorOverlay &sensor : std::as_const(sensorOverlays))
        box.add(sensor.position);
    for (const LidarCurveObject &curve : std::as_const(curveObjects)) {
        if (!curve.visible)
            continue;
        for (const CurveMaskPoint &p : curve.points) {
            box.add(p.anchor);
            box.add(p.inHandle);
            box.add(p.outHandle);
        }
    }
    for (const LidarGuideImageObject &image : std::as_const(guideImageObjects)) {
        if (!image.visible)
            continue;
        for (const QPointF &corner : lidarGuideImageCorners(image.centerX, image.centerY, image.size, image.rotationDeg))
            box.add(corner);
    }
    if (tuioObjectExists && tuioObjectVisible) {
        for (const QPointF &corner : std::as_const(tuioRegion))
            box.add(corner);
    }
    if (box.empty) {
        viewCenter = QPointF(0, 0);
        zoom = 1.0;
    } else {
        const double w = box.maxX - box.minX;
        const double h = box.maxY - box.minY;
        viewCenter = QPointF((box.minX + box.maxX) / 2.0, (box.minY + box.maxY) / 2.0);
        const double fit = std::max(std::min(std::max(width() - 80.0, 1.0) / std::max(w, 0.1),
                                             std::max(height() - 80.0, 1.0) / std::max(h, 0.1)),
                                    1e-6);
        zoom = std::clamp(maximumRange / std::max(std::max(std::min(width(), height()) * 0.46, 1.0) / fit, 0.05), 0.01,
                          100.0);
    }
    markLayersDirty();
}
