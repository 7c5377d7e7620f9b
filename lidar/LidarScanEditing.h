#pragma once
// Geometry of the scan view's editing gestures, shared with the lidar tab's transforms.
#include "guide/GuideSettings.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <utility>

// The gizmo handle under a point in the gizmo's local frame (pixels, y down, rotation
// removed): 0 the centre or the ring, 1 the X handle, 2 the Y handle, -1 none.
int gizmoHitTest(int mode, const QPointF &local, const QSizeF &onScreenSize);

// Distance from the point to segment ab; a segment of squared length 1e-9 or less is a.
// In a namespace: the canvas has its own with another rule for short segments.
namespace lidar {
double distanceToSegment(const QPointF &point, const QPointF &a, const QPointF &b);
}

// Scale factors of a drag step in pixels: part 1 x only, part 2 y only (up grows), any
// other part both; each within 0.01..100.
std::pair<double, double> scaleFactorsFromDrag(int part, const QPointF &delta);

// Every anchor and handle q becomes pivot + offset + R(rotation) R(axis) diag(sx, sy)
// R(-axis) (q - pivot), rotations counter-clockwise in degrees.
void transformCurvePoints(QList<CurveMaskPoint> &points, const QPointF &pivot, const QPointF &offset,
                          double rotationDeg, double sx, double sy, double axisDeg);

// Whether Space is held down in any window of the application, focused or not. The first
// call installs an application-wide event filter that follows the key.
bool spaceKeyHeld();
