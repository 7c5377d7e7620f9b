#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

class QPainter;
struct GuideSettings;
struct ProjectorLayout;

// Requested picture sides are kept within these bounds; the upper one keeps a
// careless size from allocating gigabytes.
inline constexpr int kMinOverviewSide = 120;
inline constexpr int kMaxOverviewSide = 16384;

// The picture the guide preview shows, painted on the CPU: the guide (as
// rendered, before any quarter turn) centred on a dark background at the
// preview's zoom and pan, with the projector layout, the effective-resolution
// dimension lines, the description above and the size line below.
QImage renderProjectorLayoutOverview(const GuideSettings &settings, const QImage &guide,
                                     QSize size);

// Room above the projector layout for its caption.
double projectorInfoTextOffset(const GuideSettings &settings, double zoom);

// A line with a filled arrow head at `end`.
void drawArrowLine(QPainter &painter, QPointF start, QPointF end, double scale);

// Arrows at both ends and the text in a gap at the middle, in the painter's
// current pen colour.
void drawDimensionLine(QPainter &painter, QPointF from, QPointF to, const QString &text,
                       double scale);

// Projector outlines with their overlaps filled, the lines from each glyph to
// its image corners, and the projector glyphs.
void drawProjectorLayout(QPainter &painter, const ProjectorLayout &layout, double scale,
                         bool verticalProjection);
