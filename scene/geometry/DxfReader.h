#pragma once
// ASCII DXF drawings read into DXF objects (kind 7): the LINE, POLYLINE, LWPOLYLINE,
// CIRCLE and ARC entities as line pairs in metres, centred on the drawing's bounds.
// Blocks are drawn where they are defined; INSERT is not expanded. The file is read over its
// mapped bytes, a large one in stretches on several cores. GUI thread only.
#include "scene/core/SceneObject.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <vector>

// True when the object has been replaced by the drawing; false leaves it untouched and
// writes the reason to *error when given.
bool readDxfFile(const QString &path, D3D11SceneWidget::GuideObject &object, QString *error);

// The same for the bytes of a DXF file; the object's name is "DXF" and its source path stays
// empty.
bool readDxfBytes(QByteArrayView bytes, D3D11SceneWidget::GuideObject &object, QString *error);

// The reader's building blocks, in drawing units and double precision.
struct DxfPoint {
    double x = 0, y = 0, z = 0;
};

struct DxfBounds {
    DxfPoint min;
    DxfPoint max;
    bool hasPoints = false;
};

// The segments in file order, kept as runs of points: each point after the first of a run
// ends a segment that starts at the point before it, so chained segments store their shared
// ends once. The points stand in blocks, so a large drawing's list is never copied as it
// grows.
struct DxfGeometry {
    static constexpr size_t kBlock = size_t(1) << 16;
    std::vector<std::vector<DxfPoint>> blocks;
    size_t pointCount = 0;
    std::vector<size_t> runStarts; // index of each run's first point
    size_t segmentCount = 0;
    DxfBounds bounds;

    const DxfPoint &point(size_t index) const { return blocks[index / kBlock][index % kBlock]; }
    void append(const DxfPoint &p)
    {
        if (pointCount % kBlock == 0) {
            blocks.emplace_back();
            blocks.back().reserve(kBlock);
        }
        blocks.back().push_back(p);
        ++pointCount;
    }
    // The points of runs first .. end - 1, each once: point(k, p, first, last) with k the
    // segment that p starts and k - 1 the one it ends, counted over the whole list; a run's
    // first point ends none and its last starts none.
    template <typename Point>
    void forEachRunPoint(size_t first, size_t end, Point &&point) const
    {
        for (size_t r = first; r < end; ++r) {
            const size_t begin = runStarts[r], stop = r + 1 < runStarts.size() ? runStarts[r + 1] : pointCount;
            const size_t segment = begin - r; // segments before this run
            for (size_t k = begin; k < stop;) {
                const DxfPoint *p = blocks[k / kBlock].data() + k % kBlock;
                for (const size_t upTo = std::min(stop, (k / kBlock + 1) * kBlock); k < upTo; ++k, ++p)
                    point(segment + (k - begin), *p, k == begin, k + 1 == stop);
            }
        }
    }
};

double parseDxfDouble(const QString &text, double fallback);
// The same for a value of the file's bytes (UTF-8): exactly what parseDxfDouble gives for
// its decoded, trimmed text.
double parseDxfNumber(QByteArrayView text, double fallback);
void accumulateDxfBounds(DxfBounds &bounds, const DxfPoint &point);
void addDxfSegment(DxfGeometry &geometry, const DxfPoint &a, const DxfPoint &b);
void addDxfPolyline(DxfGeometry &geometry, const std::vector<DxfPoint> &points, bool closed);
void addDxfArc(DxfGeometry &geometry, const DxfPoint &centre, double radius, double startDegrees,
               double endDegrees, bool fullCircle);
