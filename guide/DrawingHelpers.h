#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

// Program-wide values, set up before main runs.

// The preferred GPU adapter key, "auto" until the adapter selection changes it.
// GUI thread only; the GPU adapter module normalises what it stores here.
QString &preferredGpuAdapterKeyStore();
// Custom QEvent type the 3D scene posts to itself to drive its render loop.
int renderEventType();

// A widget-pixel position with a colour; triangle builders append three per triangle.
struct ColoredPoint {
    QPointF position;
    QColor color;
};

// A label bitmap and the factor by which it still has to be scaled when drawn.
struct LabelImage {
    QImage image;
    double drawScale = 1.0;
};

// Sizes of the move and scale gizmo, in pixels.
struct TransformGizmoMetrics {
    double axisLength = 0.0;
    double arrowLength = 0.0;
    double arrowHalfWidth = 0.0;
    double centerBoxSize = 0.0;
};

// Largest label bitmap side; a label that would need more is refused.
inline constexpr int kMaxLabelImageSide = 16384;
// The label cache is emptied whole when it reaches this many entries.
inline constexpr int kLabelImageCacheLimit = 1024;

// The text in the drawing font (bold) on an optional rounded frame, in
// RGBA8888. Null for a blank text or one too large for a bitmap. Cached
// process-wide; GUI thread only.
QImage labelImage(const QString &text, int pixelSize, const QColor &fill, const QColor &textColor,
                  const QColor &border, bool framed, double scale);

// The size of labelImage's image for the text; empty where it gives none.
QSize labelImageSize(const QString &text, int pixelSize, bool framed, double scale);
// Unframed labels on a transparent fill drawn side by side into one RGBA8888 image of the
// given size, each into its place (at the size labelImageSize gives it): the pixels there are
// labelImage's, without an image made per label. Places must leave the labels apart. Null
// when it cannot be made.
QImage labelSheet(const QStringList &texts, const QList<QRect> &places, int pixelSize, const QColor &textColor,
                  double scale, const QSize &sheetSize);

// labelImage rasterised at the scale clamped to 1..max(maxRasterScale, 1); the
// rest of the scale is left to drawScale.
LabelImage scaledLabelImage(const QString &text, int pixelSize, const QColor &fill,
                            const QColor &textColor, const QColor &border, bool framed,
                            double scale, double maxRasterScale);

// Two triangles covering a line of the given width (at least 0.1 pixels).
void appendLineQuad(std::vector<ColoredPoint> &points, const QPointF &a, const QPointF &b,
                    const QColor &color, double width);
// One triangle; `direction` points from the tip back along the shaft.
void appendArrowHead(std::vector<ColoredPoint> &points, const QPointF &tip,
                     const QPointF &direction, const QColor &color, double length,
                     double halfWidth);

QRectF rectCenteredAt(const QPointF &center, const QSizeF &size);
// Normalised bounding rectangle; null for no points.
QRectF pointsBoundingRect(const std::vector<QPointF> &points);
// True when both have positive width and height and their normalised forms intersect.
bool rectsIntersect(const QRectF &a, const QRectF &b);

TransformGizmoMetrics transformGizmoMetrics(const QSizeF &objectSize);

// Signed pixels by which a scale handle was pulled outwards. Axis 0 is the
// uniform corner handle, 1 and 2 the object's X and Y axes, others radial.
double scaleDragDistance(int axis, const QPointF &start, const QPointF &current,
                         const QPointF &center, const QPointF &xAxis, const QPointF &yAxis);

// One FNV-1a step over the UTF-8 text, prefixed by its 64-bit byte count (LE).
void fnv1aAppendString(quint64 &state, const QString &text);

// Nearest int, halves away from zero; saturates at the int range, NaN gives 0.
int roundToInt(double value);

// Writes the image as PNG (writePng) through a temporary file, so a failed or interrupted
// write never leaves a broken file under the name. With `cancelled`, the write stops soon
// after it turns true and leaves no file either (any thread may set it); `rowsDone` hears
// how many rows are written.
bool savePngAtomically(const QImage &image, const QString &path, QString *reason = nullptr,
                       const std::atomic<bool> *cancelled = nullptr, const std::function<void(int)> &rowsDone = {});
// savePngAtomically on a worker while the calling thread's event loop runs without user
// input, so that the windows go on painting through a long write; `rowsDone` hears the rows
// written, on the calling thread, every tenth of a second. Returns when the file is written.
bool savePngAtomicallyAnswering(const QImage &image, const QString &path, QString *reason = nullptr,
                                const std::function<void(int)> &rowsDone = {});
// A private folder for temporary clipboard files, empty when it cannot be made
// safely.
QString clipboardTempDirectory();
// The folder `name` in `base`, made with owner-only permissions (looser ones of an existing
// folder are tightened); empty when base is empty or the entry there is not this user's
// own real folder.
QString privateFolderIn(const QString &base, const QString &name);
