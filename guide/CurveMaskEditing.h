#pragma once

#include <QList>
#include <QPointF>

#include "guide/GuideSettings.h"
#include "guide/MaskShapes.h"

// Editing state of one curve inside one view, held by value by the view.
// Every operation changes the point list in place; the caller saves, repaints
// and reports. "pointer" positions are widget pixels, and `map` takes curve
// coordinates to widget pixels, so every reach is a pixel distance.
struct CurveMaskEditState {
    int selectedPoint = -1;   // -1: none
    int selectedHandle = -1;  // -1 none, 0 anchor, 1 in-handle, 2 out-handle
    bool drawing = false;
    bool dragging = false;
    bool closeHighlighted = false;

    // One click while drawing: appends a point at `position` (curve
    // coordinates), or closes the curve when the pointer is on the first
    // anchor of a curve of 3 or more points. True only when it closed.
    bool appendDrawingPoint(QList<CurveMaskPoint> &points, bool &closed, const QPointF &position,
                            const QPointF &pointer, const CurveMaskMapFunction &map,
                            double closeDistance);

    // Cycles the selected point linear -> broken -> smooth -> linear.
    bool toggleSelectedPointHandles(QList<CurveMaskPoint> &points, bool closed);

    // Selects the nearest anchor or handle within reach and starts a drag.
    bool pickHandle(const QList<CurveMaskPoint> &points, const QPointF &pointer,
                    const CurveMaskMapFunction &map, double maxDistance);

    // Splits the segment nearest the pointer there, keeping the curve's shape.
    bool insertPointOnCurve(QList<CurveMaskPoint> &points, bool closed, const QPointF &pointer,
                            const CurveMaskMapFunction &map, double maxDistance);

    // Moves the selected anchor (with its handles) or handle to `position`;
    // `mirror` keeps a smooth point's other handle opposite.
    bool dragSelectedHandle(QList<CurveMaskPoint> &points, const QPointF &position, bool mirror);

    // Removes the selected point, refused when fewer than 3 would remain.
    bool deleteSelectedPoint(QList<CurveMaskPoint> &points);

    bool operator==(const CurveMaskEditState &) const = default;
};
