#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

struct GuideSettings;

// On a closed ring, the overlap of a row's last image with its first: it runs past the
// target's right edge and goes on at its left one.
struct ProjectorRingSeam {
    double width = 0.0; // the whole overlap
    QRectF atEnd;       // its part inside the target, at the right edge
    QRectF atStart;     // its part inside the target, at the left edge
    int row = 0;
};

// A grid of equally sized projector images laid over a target rectangle, in
// the target's units (normalised guide coordinates for the target 0,0 1x1).
struct ProjectorLayout {
    QList<QRectF> rects;          // row-major: row 0 left to right, then row 1, ...
    QList<QPointF> glyphAnchors;  // one per rect: centre (floor) or middle of its top edge
    QRectF bounds;                // normalised union of rects
    QRectF referenceRect;         // one projector at the target's left edge, centred vertically
    bool hasBounds = false;
    QList<ProjectorRingSeam> ringSeams; // closed ring only, one per row that overlaps there
    // Closed ring only: the part of an image that runs past one end of the target and goes on
    // at the other, where it lies inside the target.
    QList<QRectF> ringWraps;
};

// Grids beyond this many projectors give an empty layout; a real installation
// is nowhere near it, and a stored count must not make us allocate without end.
inline constexpr qint64 kMaxLayoutProjectors = 10000;

// Places columns x rows projectors of (projectorWidth x projectorHeight)
// target-fractions with equal overlaps, so the grid's outer edges meet the
// target's edges; a single column or row is centred instead. On a closed ring
// the columns stand one target width / columns apart, centred on their share
// of it, and the last overlaps the first across the two ends. `shift` moves
// every column by that many target widths, as projectors turned round a curved
// wall move their images.
ProjectorLayout computeProjectorLayout(const QRectF &target, double projectorWidth,
                                       double projectorHeight, int columns, int rows,
                                       bool floorProjection, bool closedRing = false,
                                       double shift = 0.0);

// One projector image in normalised guide coordinates; only the aspect of
// guideSize matters.
QSizeF normalizedProjectorSize(const GuideSettings &settings, const QSizeF &guideSize);

// The width one projector image covers on the guide's surface, in the unit of the
// physical size: the throw distance over the ratio, or on a closed ring or a partial
// cylinder wall the arc whose chord the ratio spans.
double projectorImageWidth(const GuideSettings &settings);
// The throw distance that gives an image `width` wide with `ratio`, and the ratio that
// gives it from `distance`, by the same rule.
double throwDistanceForImageWidth(const GuideSettings &settings, double width, double ratio);
double throwRatioForImageWidth(const GuideSettings &settings, double width, double distance);
// How far the projectors' turn round a curved wall moves their images, in guide widths;
// 0 on a flat guide.
double projectorLayoutShift(const GuideSettings &settings);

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
