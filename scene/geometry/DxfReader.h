#pragma once
// ASCII DXF drawings read into DXF objects (kind 7): the LINE, POLYLINE, LWPOLYLINE,
// CIRCLE and ARC entities as line pairs in metres, centred on the drawing's bounds.
// Blocks are drawn where they are defined; INSERT is not expanded. The file is read over its
// mapped bytes, a large one in stretches on several cores. GUI thread only.
#include "scene/core/SceneObject.h"

#include <QByteArrayView>
#include <QString>

#include <cstring>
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

// The segments in file order, each as its two points in the room its two vertices take in
// the drawing's list, so that the points become the vertices where they lie. The room is
// mapped on its own where the system allows it: it grows without being copied, and its
// whole pages are moved into the drawing's list rather than copied.
class DxfGeometry {
public:
    static constexpr size_t kSegmentBytes = 2 * sizeof(D3D11SceneWidget::ColorVertex);
    static_assert(kSegmentBytes >= 2 * sizeof(DxfPoint));

    DxfGeometry() = default;
    DxfGeometry(DxfGeometry &&other) noexcept;
    DxfGeometry(const DxfGeometry &) = delete;
    DxfGeometry &operator=(const DxfGeometry &) = delete;
    ~DxfGeometry();

    size_t segmentCount = 0;
    DxfBounds bounds;

    void append(const DxfPoint &a, const DxfPoint &b)
    {
        if ((segmentCount + 1) * kSegmentBytes > capacity)
            grow((segmentCount + 1) * kSegmentBytes);
        char *at = room + segmentCount * kSegmentBytes;
        std::memcpy(at, &a, sizeof a);
        std::memcpy(at + sizeof a, &b, sizeof b);
        ++segmentCount;
    }
    // Whether the last segment ends exactly at p.
    bool endsAt(const DxfPoint &p) const
    {
        return segmentCount > 0 &&
               std::memcmp(room + (segmentCount - 1) * kSegmentBytes + sizeof(DxfPoint), &p, sizeof p) == 0;
    }
    // The segments as the 2 * segmentCount vertices at out, each point p at
    // (p - centre) * scale; the room is given up.
    void moveInto(D3D11SceneWidget::ColorVertex *out, const DxfPoint &centre, double scale);

private:
    void grow(size_t bytes);
    void release(char *from, char *to);
    char *room = nullptr;
    size_t capacity = 0;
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
