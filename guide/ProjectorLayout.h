#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

struct GuideSettings;

// A grid of equally sized projector images laid over a target rectangle, in
// the target's units (normalised guide coordinates for the target 0,0 1x1).
struct ProjectorLayout {
    QList<QRectF> rects;          // row-major: row 0 left to right, then row 1, ...
    QList<QPointF> glyphAnchors;  // one per rect: centre (floor) or middle of its top edge
    QRectF bounds;                // normalised union of rects
    QRectF referenceRect;         // one projector at the target's left edge, centred vertically
    bool hasBounds = false;
};

// Grids beyond this many projectors give an empty layout; a real installation
// is nowhere near it, and a stored count must not make us allocate without end.
inline constexpr qint64 kMaxLayoutProjectors = 10000;

// Places columns x rows projectors of (projectorWidth x projectorHeight)
// target-fractions with equal overlaps, so the grid's outer edges meet the
// target's edges; a single column or row is centred instead.
ProjectorLayout computeProjectorLayout(const QRectF &target, double projectorWidth,
                                       double projectorHeight, int columns, int rows,
                                       bool floorProjection);

// One projector image in normalised guide coordinates; only the aspect of
// guideSize matters.
QSizeF normalizedProjectorSize(const GuideSettings &settings, const QSizeF &guideSize);

// Distinct projector pixels across and down the guide, rounded down to
// multiples of 4 (at least 4 when anything is covered).
QSize effectiveGuideResolution(const GuideSettings &settings, const QSizeF &guideSize);

// Largest length of the unit interval covered twice or more, per row
// (horizontal) or per column, clamped to 0..1.
double maxProjectorOverlap(const ProjectorLayout &layout, int columns, int rows, bool horizontal);
// Largest summed in-unit extent of one row (horizontal) or one column; overlaps
// count once per rectangle.
double maxProjectorCoverage(const ProjectorLayout &layout, int columns, int rows, bool horizontal);
// Length of 0..1 on the axis covered by at least two of the rectangles.
double unitOverlapLength(const QList<QRectF> &rects, bool horizontal);
// Length of the rectangle's extent on the axis that lies inside 0..1.
double unitClampedExtent(const QRectF &rect, bool horizontal);

// Room the preview keeps around the guide for the projector layout. They take
// the settings as their argument; GuideSettings' members of the same names
// forward here (call them qualified, ::projectorInfoTopMargin(*this)).
double projectorInfoTopMargin(const GuideSettings &settings);
double projectorInfoBottomMargin(const GuideSettings &settings);
// Guide heights the projector layout occupies, at least 1.
double projectorLayoutHeightFactor(const GuideSettings &settings);

QRectF projectorIconRect(const QPointF &center, double scale, bool verticalProjection);
double projectorIconPenWidth(double scale);
