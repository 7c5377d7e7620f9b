#pragma once
// ASCII DXF drawings read into DXF objects (kind 7): the LINE, POLYLINE, LWPOLYLINE,
// CIRCLE and ARC entities as line pairs in metres, centred on the drawing's bounds.
// Blocks are drawn where they are defined; INSERT is not expanded. The file is read in one
// pass over its mapped bytes. GUI thread only.
#include "scene/core/SceneObject.h"

#include <QByteArrayView>
#include <QString>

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

struct DxfSegment {
    DxfPoint start;
    DxfPoint end;
};

struct DxfBounds {
    DxfPoint min;
    DxfPoint max;
    bool hasPoints = false;
};

// The segments in file order, kept as runs of points: each point after the first of a run
// ends a segment that starts at the point before it, so chained segments store their shared
// ends once.
struct DxfGeometry {
    std::vector<DxfPoint> points;
    std::vector<size_t> runStarts; // index of each run's first point
    size_t segmentCount = 0;
    DxfBounds bounds;

    template <typename Segment>
    void forEachSegment(Segment &&segment) const
    {
        for (size_t r = 0; r < runStarts.size(); ++r) {
            const size_t end = r + 1 < runStarts.size() ? runStarts[r + 1] : points.size();
            for (size_t k = runStarts[r] + 1; k < end; ++k)
                segment(DxfSegment{points[k - 1], points[k]});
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
