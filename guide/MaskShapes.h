#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

#include "guide/GuideSettings.h"

// Takes a point in curve coordinates to widget pixels (or any other space).
// An empty function is treated as the identity.
using CurveMaskMapFunction = std::function<QPointF(const QPointF &)>;

// Geometry of a rectangle mask; rotation is clockwise on screen about the centre.
struct RectangleMaskShape {
    QPointF center = QPointF(0.0, 0.0);
    QSizeF size = QSizeF(1.0, 1.0);
    double rotationDegrees = 0.0;
    double cornerRadius = 0.0;  // same units as size
    QColor color = QColor(0, 0, 0, 255);
    double opacity = 1.0;
    bool inverse = false;
};

// Geometry of a circle (ellipse) mask and its optional wireframe.
struct CircleMaskShape {
    QPointF center = QPointF(0.0, 0.0);
    QSizeF size = QSizeF(1.0, 1.0);
    double rotationDegrees = 0.0;
    QColor color = QColor(0, 0, 0, 255);
    double opacity = 1.0;
    bool inverse = false;
    bool wireframe = false;
    int uLines = 12;  // radial spokes
    int vLines = 4;   // inner rings
    double wireframeThickness = 2.0;
};

// Most rings or spokes a circle wireframe draws.
inline constexpr int kMaxCircleWireframeLines = 512;
// Most samples per segment sampleCurveMaskPolyline takes, whatever it is asked for.
inline constexpr int kMaxCurveSamplesPerSegment = 4096;

// Cubic Bezier path through the anchors; closed only with more than 2 points.
QPainterPath curveMaskPath(const QList<CurveMaskPoint> &points, bool closed);

// Rectangle (rounded when the clamped corner radius is positive), rotated and
// moved to the shape's centre.
QPainterPath rectangleMaskPath(const RectangleMaskShape &shape);

// Ellipse outline with its inner rings and spokes, rotated and moved to the
// shape's centre. Empty when the size is not positive.
QPainterPath circleMaskPath(const CircleMaskShape &shape);

// Outline of a mask of any shape name in the unrotated target rectangle; curve
// points are normalised to the rectangle.
QPainterPath maskShapePath(const QRectF &rect, const QString &shape, double cornerRadius,
                           const QList<CurveMaskPoint> &normalizedPoints);

// Four broken points approximating the circle (screen coordinates, y down).
QList<CurveMaskPoint> circleCurveMaskPoints(const QPointF &center, double radius);

// Four-point curve of the ellipse inscribed in the rotated rectangle.
QList<CurveMaskPoint> defaultCurveMaskPoints(const QPointF &center, const QSizeF &size,
                                             double rotationDegrees);

// The mapped first anchor followed by samplesPerSegment points of every segment
// (end points included, start points not repeated).
QList<QPointF> sampleCurveMaskPolyline(const QList<CurveMaskPoint> &points, bool closed,
                                       const CurveMaskMapFunction &map, int samplesPerSegment);

// The same points with anchors and handles mapped; flags are kept.
QList<CurveMaskPoint> mapCurveMaskPoints(const QList<CurveMaskPoint> &points,
                                         const CurveMaskMapFunction &map);

// Point at t of the cubic Bezier p0..p3 (de Casteljau).
QPointF cubicBezierPoint(const QPointF &p0, const QPointF &p1, const QPointF &p2,
                         const QPointF &p3, double t);
