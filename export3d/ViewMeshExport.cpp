// The view mesh writer: every visible surface projected into the current projector's or
// camera's image, hidden parts dropped against a coarse depth grid of that image, and the
// rest written as OBJ faces that keep each source object's texture coordinates.
#include "export3d/ObjPackage.h"
#include "export3d/UvLut.h"
#include "export3d/ViewMesh.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/ObjectCapabilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;

constexpr float kSnap = 1e-5f;

struct ViewVertex {
    float x = 0, y = 0, depth = 0, u = 0, v = 0;
};
using ViewPolygon = std::vector<ViewVertex>;

struct ViewMeshMaterial {
    QString name;
    QColor colour;
    QString textureFile;
};

// The image frame with its margin, the projection and the depth grid of one export.
struct ViewFrame {
    ViewMeshExportOptions options;
    int width = 1, height = 1;
    float aspect = 1.0f;
    float xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    double step = 0.01;
    UvLutCameraModel projection;
    int gridWidth = 160, gridHeight = 160;
    std::vector<float> grid;
    // The nearest depth at each cell's centre alone: where a triangle's own centre samples
    // meet other surfaces at the very same point.
    std::vector<float> centreGrid;

    float clampX(float x, bool clamp = true) const { return clamp && options.cropToProjector ? std::clamp(x, xMin, xMax) : x; }
    float clampY(float y, bool clamp = true) const { return clamp && options.cropToProjector ? std::clamp(y, yMin, yMax) : y; }
};

float snapFrameCoordinate(float a, float low, float high)
{
    if (std::abs(a - low) <= kSnap)
        return low;
    if (std::abs(a) <= kSnap)
        return 0.0f;
    if (std::abs(a - 1.0f) <= kSnap)
        return 1.0f;
    if (std::abs(a - high) <= kSnap)
        return high;
    return a;
}

// The hundredth-of-a-pixel cell of a vertex.
std::pair<qint64, qint64> quantizedVertexKey(const ViewFrame &f, const ViewVertex &v, bool clamp = true)
{
    return {std::llround(double(f.clampX(v.x, clamp)) / f.step), std::llround(double(f.clampY(v.y, clamp)) / f.step)};
}

bool sameCorner(const ViewFrame &f, const ViewVertex &a, const ViewVertex &b, bool clamp)
{
    return quantizedVertexKey(f, a, clamp) == quantizedVertexKey(f, b, clamp)
        || (std::abs(a.x - b.x) <= kSnap && std::abs(a.y - b.y) <= kSnap);
}

// Snaps corners onto the frame lines and drops repeated corners. Clamping into the frame (when
// cropping) waits until a polygon is clipped: clamped earlier, the parts outside would be
// squashed onto the border instead of cut off, with their texture coordinates unchanged.
ViewPolygon normalizeViewPolygon(const ViewFrame &f, const ViewPolygon &polygon, bool clamp = true)
{
    ViewPolygon out;
    out.reserve(polygon.size());
    for (ViewVertex v : polygon) {
        v.x = f.clampX(snapFrameCoordinate(v.x, f.xMin, f.xMax), clamp);
        v.y = f.clampY(snapFrameCoordinate(v.y, f.yMin, f.yMax), clamp);
        if (!out.empty() && sameCorner(f, out.back(), v, clamp))
            continue;
        out.push_back(v);
    }
    if (out.size() >= 2 && sameCorner(f, out.back(), out.front(), clamp))
        out.pop_back();
    return out;
}

ViewPolygon normalizeAndDropDegenerate(const ViewFrame &f, const ViewPolygon &polygon)
{
    ViewPolygon out = normalizeViewPolygon(f, polygon);
    if (out.size() <= 2)
        return out;
    double area = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const ViewVertex &a = out[i], &b = out[(i + 1) % out.size()];
        area += double(a.x) * double(b.y) - double(a.y) * double(b.x);
    }
    return std::abs(area) <= 1e-12 ? ViewPolygon() : out;
}

ViewVertex interpolateViewVertex(const ViewFrame &f, const ViewVertex &p, const ViewVertex &q, float t)
{
    const auto lerp = [t](float a, float b) { return a + (b - a) * t; };
    ViewVertex r{lerp(p.x, q.x), lerp(p.y, q.y), lerp(p.depth, q.depth), lerp(p.u, q.u), lerp(p.v, q.v)};
    // In 3D the values follow the surface, not the image: perspective-correct along the edge.
    if (!f.options.flattenTo2D && p.depth > 1e-6f && q.depth > 1e-6f) {
        const double w = double(t) / q.depth + (1.0 - t) / p.depth;
        if (std::abs(w) > 1e-12) {
            r.depth = float(1.0 / w);
            r.u = float((double(q.u) * t / q.depth + double(p.u) * (1.0 - t) / p.depth) / w);
            r.v = float((double(q.v) * t / q.depth + double(p.v) * (1.0 - t) / p.depth) / w);
        }
    }
    return r;
}

// Sutherland-Hodgman against left, bottom, right and top, with the clean-up between edges.
ViewPolygon clipPolygonToFrame(const ViewFrame &f, const ViewPolygon &polygon)
{
    if (f.xMin >= f.xMax || f.yMin >= f.yMax)
        return {};
    struct Edge {
        bool horizontalAxis; // tests x
        float bound;
        bool keepAbove;
    };
    const Edge edges[4] = {{true, f.xMin, true}, {false, f.yMin, true}, {true, f.xMax, false}, {false, f.yMax, false}};
    ViewPolygon current = normalizeViewPolygon(f, polygon, false);
    for (const Edge &edge : edges) {
        if (current.empty())
            break;
        const auto value = [&edge](const ViewVertex &v) { return edge.horizontalAxis ? v.x : v.y; };
        const auto inside = [&](const ViewVertex &v) {
            return edge.keepAbove ? value(v) >= edge.bound - kSnap : value(v) <= edge.bound + kSnap;
        };
        const auto crossing = [&](const ViewVertex &p, const ViewVertex &q) {
            float diff = value(q) - value(p);
            if (std::abs(diff) <= 1e-6f)
                diff = diff < 0.0f ? -1e-6f : 1e-6f;
            return interpolateViewVertex(f, p, q, std::clamp((edge.bound - value(p)) / diff, 0.0f, 1.0f));
        };
        ViewPolygon out;
        for (size_t i = 0; i < current.size(); ++i) {
            const ViewVertex &previous = current[(i + current.size() - 1) % current.size()];
            const ViewVertex &point = current[i];
            if (inside(point)) {
                if (!inside(previous))
                    out.push_back(crossing(previous, point));
                out.push_back(point);
            } else if (inside(previous)) {
                out.push_back(crossing(previous, point));
            }
        }
        current = normalizeViewPolygon(f, out, false);
    }
    return normalizeAndDropDegenerate(f, current);
}

void roundAndFlipTexCoords(ViewPolygon &polygon)
{
    for (ViewVertex &v : polygon) {
        v.u = float(std::round(double(v.u) * 1e6) / 1e6);
        v.v = float(std::round((1.0 - double(v.v)) * 1e6) / 1e6);
    }
}

struct DepthSample {
    int cell;
    float depth;
    bool atCentre = false; // taken at the cell's centre
};

// A fan triangle laid over the depth grid, in cell units (a vertex outside the frame is pulled
// to its border), and its depth wherever a point of the grid lies in it.
class GridTriangle {
public:
    struct Point {
        double x, y;
    };

    GridTriangle(const ViewFrame &f, const ViewVertex &a, const ViewVertex &b, const ViewVertex &c)
        : gw(f.gridWidth), gh(f.gridHeight), depthA(a.depth), depthB(b.depth), depthC(c.depth)
    {
        const double spanX = std::max(double(f.xMax) - f.xMin, 1e-6), spanY = std::max(double(f.yMax) - f.yMin, 1e-6);
        const auto toCells = [&](const ViewVertex &v) {
            return Point{std::clamp((double(v.x) - f.xMin) / spanX, 0.0, 1.0) * gw,
                         std::clamp((double(v.y) - f.yMin) / spanY, 0.0, 1.0) * gh};
        };
        pa = toCells(a);
        pb = toCells(b);
        pc = toCells(c);
        area = (pb.y - pc.y) * (pa.x - pc.x) + (pc.x - pb.x) * (pa.y - pc.y);
    }

    // No samples: its doubled area in the grid's unit square is at most 1e-12.
    bool degenerate() const { return std::abs(area) <= 1e-12 * double(gw) * double(gh); }

    // The sample at p, to the cell that holds p, when p lies in the triangle in front of the lens.
    void sample(const Point &p, bool atCentre, std::vector<DepthSample> &out) const
    {
        const double wa = ((pb.y - pc.y) * (p.x - pc.x) + (pc.x - pb.x) * (p.y - pc.y)) / area;
        const double wb = ((pc.y - pa.y) * (p.x - pc.x) + (pa.x - pc.x) * (p.y - pc.y)) / area;
        const double wc = 1.0 - wa - wb;
        if (wa < -1e-5 || wb < -1e-5 || wc < -1e-5)
            return;
        const double depth = wa * depthA + wb * depthB + wc * depthC;
        if (depth > 0.0)
            out.push_back({column(p.x) + row(p.y) * gw, float(depth), atCentre});
    }

    // Calls visit(column, row) for every cell of the triangle's bounding box.
    template <typename Visit>
    void forEachCovered(Visit visit) const
    {
        const int c0 = column(std::min({pa.x, pb.x, pc.x})), c1 = column(std::max({pa.x, pb.x, pc.x}));
        const int r0 = row(std::min({pa.y, pb.y, pc.y})), r1 = row(std::max({pa.y, pb.y, pc.y}));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                visit(c, r);
    }

    // At least `margin` cells inside each of the three edges.
    bool inside(const Point &p, double margin) const
    {
        return edgeDistance(p, pa, pb) >= margin && edgeDistance(p, pb, pc) >= margin &&
               edgeDistance(p, pc, pa) >= margin;
    }

    Point a() const { return pa; }
    Point b() const { return pb; }
    Point c() const { return pc; }

private:
    static double edgeDistance(const Point &p, const Point &from, const Point &to)
    {
        const double ex = to.x - from.x, ey = to.y - from.y;
        const double length = std::hypot(ex, ey);
        return length > 0.0 ? std::abs(ex * (p.y - from.y) - ey * (p.x - from.x)) / length : 0.0;
    }
    int column(double x) const { return std::clamp(int(std::floor(x)), 0, gw - 1); }
    int row(double y) const { return std::clamp(int(std::floor(y)), 0, gh - 1); }

    int gw, gh;
    double depthA, depthB, depthC;
    Point pa{}, pb{}, pc{};
    double area = 0.0;
};

// Depth samples of a triangle at the cell centres it covers, plus its corners, edge midpoints
// and centroid so that slivers thinner than a cell still leave samples.
std::vector<DepthSample> rasterizeViewTriangle(const ViewFrame &f, const ViewVertex &a, const ViewVertex &b,
                                               const ViewVertex &c)
{
    const GridTriangle t(f, a, b, c);
    std::vector<DepthSample> out;
    if (t.degenerate())
        return out;
    t.forEachCovered([&](int column, int row) { t.sample({column + 0.5, row + 0.5}, true, out); });
    using Point = GridTriangle::Point;
    const Point pa = t.a(), pb = t.b(), pc = t.c();
    const Point extra[7] = {pa,
                            pb,
                            pc,
                            {(pa.x + pb.x) / 2, (pa.y + pb.y) / 2},
                            {(pb.x + pc.x) / 2, (pb.y + pc.y) / 2},
                            {(pa.x + pc.x) / 2, (pa.y + pc.y) / 2},
                            {(pa.x + pb.x + pc.x) / 3, (pa.y + pb.y + pc.y) / 3}};
    for (const Point &p : extra)
        t.sample(p, false, out);
    return out;
}

// Where the write pass asks whether a triangle is the nearest surface: the cell centres at
// least half a cell inside its edges, compared with the other surfaces at those very centres.
// Corners and edges are left out, as there a surface behind meets the one in front at the same
// depth wherever they share a silhouette. A triangle too small for such a centre is asked at
// its centroid and halfway from there to each corner, against the grid of all samples.
std::vector<DepthSample> visibilitySamples(const ViewFrame &f, const ViewVertex &a, const ViewVertex &b,
                                           const ViewVertex &c)
{
    const GridTriangle t(f, a, b, c);
    std::vector<DepthSample> out;
    if (t.degenerate())
        return out;
    t.forEachCovered([&](int column, int row) {
        const GridTriangle::Point centre{column + 0.5, row + 0.5};
        if (t.inside(centre, 0.5))
            t.sample(centre, true, out);
    });
    if (!out.empty())
        return out;
    using Point = GridTriangle::Point;
    const Point pa = t.a(), pb = t.b(), pc = t.c();
    const Point centroid{(pa.x + pb.x + pc.x) / 3, (pa.y + pb.y + pc.y) / 3};
    t.sample(centroid, false, out);
    for (const Point &corner : {pa, pb, pc})
        t.sample({(corner.x + centroid.x) / 2, (corner.y + centroid.y) / 2}, false, out);
    return out;
}

// The projected, clipped and cleaned polygon of one surface triangle; empty when it is not
// seen (behind the lens, degenerate, or outside the frame).
ViewPolygon viewPolygon(const ViewFrame &f, const TexturedVertex &a, const TexturedVertex &b, const TexturedVertex &c,
                        const Matrix4x4 &model)
{
    ViewPolygon triangle;
    for (const TexturedVertex *t : {&a, &b, &c}) {
        ViewVertex v;
        if (!projectToCameraImage(transformPoint({t->x, t->y, t->z}, model), f.projection, v.x, v.y, v.depth))
            return {};
        v.u = t->u;
        v.v = t->v;
        triangle.push_back(v);
    }
    ViewPolygon polygon;
    if (f.options.cropToProjector) {
        polygon = clipPolygonToFrame(f, triangle);
    } else {
        polygon = normalizeAndDropDegenerate(f, triangle);
        if (clipPolygonToFrame(f, triangle).size() < 3)
            return {};
    }
    if (polygon.size() < 3)
        return {};
    roundAndFlipTexCoords(polygon);
    return polygon;
}

template <typename Consumer>
void forEachFanTriangle(const ViewPolygon &p, Consumer consumer)
{
    for (size_t i = 2; i < p.size(); ++i) {
        const ViewVertex &a = p[0], &b = p[i - 1], &c = p[i];
        const double cross = (double(c.y) - a.y) * (double(b.x) - a.x) - (double(b.y) - a.y) * (double(c.x) - a.x);
        if (std::abs(cross) > 1e-12)
            consumer(a, b, c);
    }
}

QString fixed6(double value)
{
    return QString::number(value, 'f', 6);
}

// The OBJ text and its shared tables.
struct ViewMeshOutput {
    QByteArray text;
    QHash<QString, int> vertices;
    QHash<QString, int> texCoords;
    QHash<QString, int> objectTexCoords;
    int nextVertex = 1;
    int nextTexCoord = 1;
    int faces = 0;
    QSet<QString> objectFaces;
    QString prefix;

    void line(const QString &text) { this->text += text.toUtf8() + '\n'; }
};

QString viewVertexKey(const ViewFrame &f, const ViewVertex &v)
{
    const auto [qx, qy] = quantizedVertexKey(f, v);
    QString key = QStringLiteral("%1:%2").arg(qx).arg(qy);
    if (!f.options.flattenTo2D)
        key += QStringLiteral(":%1").arg(std::llround(double(v.depth) * 1e6));
    return key;
}

void writeViewVertex(const ViewFrame &f, ViewMeshOutput &out, const ViewVertex &v, int &vertexIndex,
                     int &texCoordIndex)
{
    const double x = f.clampX(v.x), y = f.clampY(v.y);
    const double ox = f.options.normalizeCoordinates ? (2.0 * x - 1.0) * f.aspect : x * f.width;
    const double oy = f.options.normalizeCoordinates ? 2.0 * y - 1.0 : y * f.height;
    const double oz = f.options.flattenTo2D ? 0.0 : double(v.depth);
    const QString X = fixed6(ox), Y = fixed6(oy), Z = fixed6(oz);
    const QString positionKey = X + QLatin1Char('|') + Y + QLatin1Char('|') + Z;
    auto found = out.vertices.constFind(positionKey);
    if (found != out.vertices.constEnd()) {
        vertexIndex = *found;
    } else {
        out.line(QStringLiteral("v %1 %2 %3").arg(X, Y, Z));
        vertexIndex = out.nextVertex++;
        out.vertices.insert(positionKey, vertexIndex);
    }

    // A grid circle plane keeps, per position, the texture coordinate of its first face.
    const QString objectKey = out.prefix.isEmpty() ? QString() : out.prefix + QLatin1Char('|') + QString::number(vertexIndex);
    if (!objectKey.isEmpty()) {
        auto own = out.objectTexCoords.constFind(objectKey);
        if (own != out.objectTexCoords.constEnd()) {
            texCoordIndex = *own;
            return;
        }
    }
    const QString texKey =
        QStringLiteral("%1:%2").arg(std::llround(double(v.u) * 1e6)).arg(std::llround(double(v.v) * 1e6));
    auto tex = out.texCoords.constFind(texKey);
    if (tex != out.texCoords.constEnd()) {
        texCoordIndex = *tex;
    } else {
        out.line(QStringLiteral("vt %1 %2").arg(fixed6(v.u), fixed6(v.v)));
        texCoordIndex = out.nextTexCoord++;
        out.texCoords.insert(texKey, texCoordIndex);
    }
    if (!objectKey.isEmpty())
        out.objectTexCoords.insert(objectKey, texCoordIndex);
}

void emitVisibleTriangle(const ViewFrame &f, ViewMeshOutput &out, const ViewVertex &a, const ViewVertex &b,
                         const ViewVertex &c)
{
    const std::vector<DepthSample> samples = visibilitySamples(f, a, b, c);
    bool visible = samples.empty();
    for (const DepthSample &s : samples) {
        const float nearest = (s.atCentre ? f.centreGrid : f.grid)[size_t(s.cell)];
        if (std::isinf(nearest) || std::isnan(nearest) || nearest + 0.005f >= s.depth) {
            visible = true;
            break;
        }
    }
    if (!visible)
        return;
    QStringList keys{viewVertexKey(f, a), viewVertexKey(f, b), viewVertexKey(f, c)};
    keys.sort();
    const QString faceKey = keys.join(QLatin1Char('|'));
    if (out.objectFaces.contains(faceKey))
        return;
    out.objectFaces.insert(faceKey);
    int vi[3], ti[3];
    const ViewVertex *corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i)
        writeViewVertex(f, out, *corners[i], vi[i], ti[i]);
    out.line(QStringLiteral("f %1/%2 %3/%4 %5/%6").arg(vi[0]).arg(ti[0]).arg(vi[1]).arg(ti[1]).arg(vi[2]).arg(ti[2]));
    ++out.faces;
}

bool takesPartInViewMesh(const GuideObject &object, int index, int current)
{
    return index != current && object.visible && object.kind != 3 && object.kind != 4 && object.kind != 9
        && object.kind != 10;
}

QString colourLine(const char *key, const QColor &colour)
{
    const QColor c = colour.isValid() ? colour : QColor(180, 180, 180);
    return QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(key), fixed6(c.redF()), fixed6(c.greenF()), fixed6(c.blueF()));
}

QByteArray mtlText(const std::vector<ViewMeshMaterial> &materials)
{
    QByteArray text;
    const auto line = [&text](const QString &s) { text += s.toUtf8() + '\n'; };
    for (const ViewMeshMaterial &m : materials) {
        line(QStringLiteral("newmtl ") + m.name);
        line(QStringLiteral("illum 2"));
        if (m.textureFile.isEmpty()) {
            line(colourLine("Ka", m.colour));
            line(colourLine("Kd", m.colour));
        } else {
            line(QStringLiteral("Ka 1.000000 1.000000 1.000000"));
            line(QStringLiteral("Kd 1.000000 1.000000 1.000000"));
        }
        line(QStringLiteral("Ks 0.000000 0.000000 0.000000"));
        line(QStringLiteral("Ns 0.000000"));
        line(QStringLiteral("d 1.000000"));
        if (!m.textureFile.isEmpty())
            line(QStringLiteral("map_Kd ") + m.textureFile);
        line(QString());
    }
    return text;
}

bool failMeshExport(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Writes the whole text through a save file, so an unfinished write never replaces a file.
bool saveText(const QString &path, const QByteArray &text, const QString &kind, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() || !file.commit())
        return failMeshExport(error, QStringLiteral("Could not save %1 file:\n%2").arg(kind, file.errorString()));
    return true;
}

} // namespace

ViewMeshExportOptions loadViewMeshExportOptions()
{
    QSettings settings;
    ViewMeshExportOptions o;
    o.flattenTo2D = settings.value(QStringLiteral("export/viewMesh/flattenTo2D"), o.flattenTo2D).toBool();
    o.cropToProjector = settings.value(QStringLiteral("export/viewMesh/cropToProjector"), o.cropToProjector).toBool();
    o.normalizeCoordinates =
        settings.value(QStringLiteral("export/viewMesh/normalizeCoordinates"), o.normalizeCoordinates).toBool();
    o.frameMarginPixels =
        float(settings.value(QStringLiteral("export/viewMesh/frameMarginPixels"), double(o.frameMarginPixels)).toDouble());
    o.writeMaterialFile = true;
    return o;
}

void saveViewMeshExportOptions(const ViewMeshExportOptions &options)
{
    QSettings settings;
    settings.setValue(QStringLiteral("export/viewMesh/flattenTo2D"), options.flattenTo2D);
    settings.setValue(QStringLiteral("export/viewMesh/cropToProjector"), options.cropToProjector);
    settings.setValue(QStringLiteral("export/viewMesh/normalizeCoordinates"), options.normalizeCoordinates);
    settings.setValue(QStringLiteral("export/viewMesh/frameMarginPixels"), double(options.frameMarginPixels));
}

bool D3D11SceneWidget::exportProjectorViewMesh(const QString &path, QString *error, ViewMeshExportOptions options)
{
    const QFileInfo target(path);
    QString base = target.completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("projector_view_mesh");
    const QDir folder(target.absolutePath());
    // An .obj suffix keeps its letter case: on a case-sensitive file system MESH.OBJ is not MESH.obj.
    const QString suffix = target.suffix().compare(QLatin1String("obj"), Qt::CaseInsensitive) == 0
                               ? QLatin1Char('.') + target.suffix()
                               : QStringLiteral(".obj");
    const QString objPath = folder.filePath(base + suffix);
    const QString mtlPath = folder.filePath(base + QStringLiteral(".mtl"));

    if (!isCurrentProjector() && !isCurrentCamera())
        return failMeshExport(error, QStringLiteral("Select a projector or camera object first."));
    const int current = currentObjectIndex();
    const GuideObject &lens = objects[size_t(current)];

    // Opened first so that an unwritable place fails before any texture is written.
    {
        QSaveFile probe(objPath);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Text))
            return failMeshExport(error, QStringLiteral("Could not save OBJ file:\n%1").arg(probe.errorString()));
        probe.cancelWriting();
    }

    ViewFrame f;
    f.options = options;
    f.width = std::max(lens.resolutionWidth, 1);
    f.height = std::max(lens.resolutionHeight, 1);
    f.aspect = float(f.width) / float(f.height);
    const float margin = std::max(options.frameMarginPixels, 0.0f);
    f.xMin = -margin / float(f.width);
    f.xMax = 1.0f + margin / float(f.width);
    f.yMin = -margin / float(f.height);
    f.yMax = 1.0f + margin / float(f.height);
    f.step = std::min(0.01 / f.height, 0.01 / f.width);
    f.projection = cameraModelForObject(lens);
    f.gridWidth = std::clamp(f.width / 4, 160, 768);
    f.gridHeight = std::clamp(f.height / 4, 160, 768);
    f.grid.assign(size_t(f.gridWidth) * size_t(f.gridHeight), std::numeric_limits<float>::infinity());
    f.centreGrid = f.grid;

    ViewMeshOutput out;
    out.line(QStringLiteral("# Tarvolent Guide Projector View Mesh OBJ"));
    out.line(QStringLiteral("# Mode: %1, Clip: %2, Normalize: %3, Frame Margin: %4 px")
                 .arg(options.flattenTo2D ? QStringLiteral("2D") : QStringLiteral("3D"),
                      options.cropToProjector ? QStringLiteral("on") : QStringLiteral("off"),
                      options.normalizeCoordinates ? QStringLiteral("on") : QStringLiteral("off"), fixed6(margin)));
    out.line(options.normalizeCoordinates
                 ? QStringLiteral("# Coordinates are normalized: X = -aspect..aspect, Y = -1..1.")
                 : QStringLiteral("# Coordinates are projector-resolution pixels."));
    out.line(options.flattenTo2D ? QStringLiteral("# Z values are flattened to 0.")
                                 : QStringLiteral("# Z values are projector depth from the lens."));
    out.line(QStringLiteral("# Hidden back surfaces are skipped with projector-space depth filtering."));
    out.line(QStringLiteral("# UV coordinates preserve each source object's texture mapping."));
    if (options.writeMaterialFile)
        out.line(QStringLiteral("mtllib ") + QFileInfo(mtlPath).fileName());
    out.line(QString());

    // Pass 1: the nearest surface of the whole scene in every grid cell.
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &object = objects[i];
        if (!takesPartInViewMesh(object, int(i), current))
            continue;
        forEachSurfaceTriangle(object, modelMatrix(object),
                               [&f](const TexturedVertex &a, const TexturedVertex &b, const TexturedVertex &c,
                                    const Matrix4x4 &model) {
                                   forEachFanTriangle(viewPolygon(f, a, b, c, model),
                                                      [&f](const ViewVertex &p, const ViewVertex &q,
                                                           const ViewVertex &r) {
                                                          for (const DepthSample &s : rasterizeViewTriangle(f, p, q, r)) {
                                                              f.grid[size_t(s.cell)] =
                                                                  std::min(f.grid[size_t(s.cell)], s.depth);
                                                              if (s.atCentre)
                                                                  f.centreGrid[size_t(s.cell)] = std::min(
                                                                      f.centreGrid[size_t(s.cell)], s.depth);
                                                          }
                                                      });
                               });
    }

    // Pass 2: per object, the faces that are nearest somewhere.
    std::vector<ViewMeshMaterial> materials;
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &object = objects[i];
        if (!takesPartInViewMesh(object, int(i), current))
            continue;
        const int n = int(i) + 1;
        const QString trimmed = object.name.trimmed();
        const QString displayName = trimmed.isEmpty() ? QStringLiteral("Object %1").arg(n) : trimmed;
        const QString group =
            sanitizeExportName(QStringLiteral("%1_%2").arg(n).arg(displayName), QStringLiteral("object_%1").arg(n));
        out.line(QStringLiteral("o ") + group);
        out.line(QStringLiteral("g ") + group);
        if (options.writeMaterialFile) {
            ViewMeshMaterial material;
            material.name = sanitizeExportName(QStringLiteral("%1_%2_flat_material").arg(base).arg(n),
                                               QStringLiteral("flat_material_%1").arg(n));
            material.colour = objectMaterialColor(object);
            if (object.textureVisible) {
                const QImage image = objectImageRgba(object);
                if (!image.isNull()) {
                    const QString fileName =
                        QStringLiteral("%1_%2.png")
                            .arg(sanitizeExportName(base, QStringLiteral("viewmesh")),
                                 sanitizeExportName(group, QStringLiteral("object_%1").arg(n)));
                    if (image.convertToFormat(QImage::Format_RGBA8888).save(folder.filePath(fileName), "PNG"))
                        material.textureFile = fileName;
                }
            }
            out.line(QStringLiteral("usemtl ") + material.name);
            materials.push_back(material);
        }
        out.line(QStringLiteral("s off"));
        out.objectFaces.clear();
        out.prefix = isCirclePlaneMesh(object) && object.circlePlaneMode == 0 ? QString::number(i)
                                                                                              : QString();
        const int facesBefore = out.faces;
        forEachSurfaceTriangle(object, modelMatrix(object),
                               [&f, &out](const TexturedVertex &a, const TexturedVertex &b, const TexturedVertex &c,
                                          const Matrix4x4 &model) {
                                   forEachFanTriangle(viewPolygon(f, a, b, c, model),
                                                      [&f, &out](const ViewVertex &p, const ViewVertex &q,
                                                                 const ViewVertex &r) {
                                                          emitVisibleTriangle(f, out, p, q, r);
                                                      });
                               });
        if (out.faces > facesBefore)
            out.line(QString());
    }

    if (out.faces == 0)
        return failMeshExport(error, QStringLiteral("No mesh faces are visible inside the selected projector view."));
    if (!saveText(objPath, out.text, QStringLiteral("OBJ"), error))
        return false;
    if (options.writeMaterialFile && !saveText(mtlPath, mtlText(materials), QStringLiteral("MTL"), error))
        return false;
    return true;
}
