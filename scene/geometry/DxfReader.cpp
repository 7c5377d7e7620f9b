#include "scene/geometry/DxfReader.h"

#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/TextChunks.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <cmath>
#include <utility>

namespace {

// The single-precision value of pi, which the arc points are computed with.
constexpr double kArcPi = 3.1415927410125732;

// Millimetres per drawing unit of the $INSUNITS codes 1..24.
constexpr std::array<double, 25> kUnitFactors = {
    0.0,           25.4,           304.8,          1609344.0,          1.0,
    10.0,          1000.0,         1e6,            2.54e-5,            0.0254,
    914.4,         1e-7,           1e-6,           0.001,              100.0,
    10000.0,       100000.0,       1e12,           1.495978707e14,     9.4607304725808e18,
    3.08567758149137e19, 304.8006096012192, 25.4000508001016, 914.4018288036576, 1609347.2186944373};

bool isAscii(QByteArrayView text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

QByteArrayView trimmedAscii(QByteArrayView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value as QString::toInt (base 10) reads it; plain ASCII digits are read here.
int parseDxfInt(QByteArrayView text, bool *ok)
{
    if (isAscii(text) && !text.isEmpty()) {
        qsizetype i = text[0] == '+' || text[0] == '-' ? 1 : 0;
        bool digits = i < text.size();
        for (qsizetype k = i; k < text.size(); ++k)
            digits = digits && isDigit(text[k]);
        if (digits && text.size() <= 12) {
            long long value = 0;
            for (qsizetype k = i; k < text.size(); ++k)
                value = value * 10 + (text[k] - '0');
            if (text[0] == '-')
                value = -value;
            *ok = value >= INT_MIN && value <= INT_MAX;
            return *ok ? int(value) : 0;
        }
    }
    return QString::fromUtf8(text).trimmed().toInt(ok, 10);
}

// Entity names in any case; other scripts go through Qt's own upper-casing.
bool nameIs(QByteArrayView value, const char *upperName)
{
    if (isAscii(value))
        return value.compare(QByteArrayView(upperName), Qt::CaseInsensitive) == 0;
    return QString::fromUtf8(value).trimmed().toUpper() == QLatin1StringView(upperName);
}

bool closedFlag(QByteArrayView value)
{
    bool ok = false;
    const int flags = parseDxfInt(value, &ok);
    return ok && (flags & 1);
}

// The first code 70 after the first $INSUNITS, before the next header variable, decides
// the drawing units; they are followed pair by pair while the file is walked.
class DrawingUnits {
public:
    void pair(int code, QByteArrayView value)
    {
        if (state == Searching) {
            if (code == 9 && nameIs(value, "$INSUNITS"))
                state = AfterName;
        } else if (state == AfterName) {
            if (code == 9) {
                state = Decided;
            } else if (code == 70) {
                bool ok = false;
                const int units = parseDxfInt(value, &ok);
                if (ok && units >= 1 && units <= 24) {
                    factor = kUnitFactors[size_t(units)];
                    set = true;
                }
                state = Decided;
            }
        }
    }
    bool set = false;
    double factor = 1.0;

private:
    enum { Searching, AfterName, Decided } state = Searching;
};

enum class EntityKind { None, Line, LwPolyline, Circle, Arc, Polyline, Vertex };

EntityKind entityKind(QByteArrayView name)
{
    if (nameIs(name, "LINE"))
        return EntityKind::Line;
    if (nameIs(name, "LWPOLYLINE"))
        return EntityKind::LwPolyline;
    if (nameIs(name, "POLYLINE"))
        return EntityKind::Polyline;
    if (nameIs(name, "CIRCLE"))
        return EntityKind::Circle;
    if (nameIs(name, "ARC"))
        return EntityKind::Arc;
    return EntityKind::None;
}

// The entities of the drawing, fed one group pair at a time in file order. An entity's body
// runs to the next code-0 pair; a POLYLINE takes the VERTEX entities after it up to its
// SEQEND, or up to any other entity, which then starts as usual.
class EntityWalker {
public:
    explicit EntityWalker(DxfGeometry &geometry) : geometry(geometry) {}

    void pair(int code, QByteArrayView value)
    {
        if (code == 0) {
            entityStart(value);
            return;
        }
        switch (kind) {
        case EntityKind::Line:
            if (code == 10 || code == 20 || code == 30 || code == 11 || code == 21 || code == 31) {
                const double v = parseDxfNumber(value, 0.0);
                switch (code) {
                case 10: a.x = v; break;
                case 20: a.y = v; break;
                case 30: a.z = v; break;
                case 11: b.x = v; break;
                case 21: b.y = v; break;
                default: b.z = v; break;
                }
            }
            break;
        case EntityKind::LwPolyline:
            if (code == 70)
                closed = closedFlag(value);
            else if (code == 10)
                points.push_back({parseDxfNumber(value, 0.0), 0.0, 0.0});
            else if (code == 20 && !points.empty())
                points.back().y = parseDxfNumber(value, 0.0);
            else if (code == 30 && !points.empty())
                points.back().z = parseDxfNumber(value, 0.0);
            break;
        case EntityKind::Circle:
        case EntityKind::Arc:
            if (code == 10 || code == 20 || code == 30 || code == 40 || code == 50 || code == 51) {
                const double v = parseDxfNumber(value, 0.0);
                switch (code) {
                case 10: a.x = v; break;
                case 20: a.y = v; break;
                case 30: a.z = v; break;
                case 40: radius = v; break;
                case 50: start = v; break;
                default: stop = v; break;
                }
            }
            break;
        case EntityKind::Polyline:
            if (code == 70)
                closed = closedFlag(value);
            break;
        case EntityKind::Vertex:
            if (code == 10)
                a.x = parseDxfNumber(value, 0.0);
            else if (code == 20)
                a.y = parseDxfNumber(value, 0.0);
            else if (code == 30)
                a.z = parseDxfNumber(value, 0.0);
            break;
        case EntityKind::None:
            break;
        }
    }

    // The last entity ends with the file.
    void finish()
    {
        if (kind == EntityKind::Vertex)
            points.push_back(a);
        finishEntity();
        kind = EntityKind::None;
    }

private:
    void entityStart(QByteArrayView name)
    {
        if (kind == EntityKind::Polyline || kind == EntityKind::Vertex) {
            if (kind == EntityKind::Vertex)
                points.push_back(a);
            if (nameIs(name, "VERTEX")) {
                kind = EntityKind::Vertex;
                a = DxfPoint{};
                return;
            }
            addDxfPolyline(geometry, points, closed);
            kind = EntityKind::None;
            if (nameIs(name, "SEQEND"))
                return; // its body is passed over
        } else {
            finishEntity();
        }
        kind = entityKind(name);
        a = b = DxfPoint{};
        points.clear();
        closed = false;
        radius = 0.0;
        start = 0.0;
        stop = 360.0;
        circle = kind == EntityKind::Circle;
    }

    void finishEntity()
    {
        switch (kind) {
        case EntityKind::Line:
            addDxfSegment(geometry, a, b);
            break;
        case EntityKind::LwPolyline:
        case EntityKind::Polyline:
            addDxfPolyline(geometry, points, closed);
            break;
        case EntityKind::Circle:
        case EntityKind::Arc:
            addDxfArc(geometry, a, radius, start, stop, circle);
            break;
        case EntityKind::Vertex:
        case EntityKind::None:
            break;
        }
    }

    DxfGeometry &geometry;
    EntityKind kind = EntityKind::None;
    DxfPoint a, b;
    std::vector<DxfPoint> points;
    bool closed = false;
    bool circle = false;
    double radius = 0.0, start = 0.0, stop = 360.0;
};

// Binary DXF files open with this sentinel.
constexpr char kBinarySentinel[] = "AutoCAD Binary DXF";

// The file's text as UTF-8 without a byte order mark, decoded as QTextStream would; other
// encodings than UTF-8 are converted into converted.
QByteArrayView utf8Text(QByteArrayView bytes, QByteArray &converted)
{
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    if (encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decode(*encoding);
        converted = QString(decode(bytes)).toUtf8();
        return converted;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.sliced(3);
    return bytes;
}

// Pairs by line position, handed to the walkers; a code line that is no number drops its
// pair, and a last line without its value is discarded.
void walkPairs(QByteArrayView text, DrawingUnits &units, EntityWalker &entities)
{
    const char *p = text.data(), *end = p + text.size();
    const auto nextLine = [&](QByteArrayView &line) {
        if (p >= end)
            return false;
        const char *stop = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!stop)
            stop = end;
        line = QByteArrayView(p, stop - p);
        p = stop < end ? stop + 1 : end;
        return true;
    };
    QByteArrayView codeLine, valueLine;
    while (nextLine(codeLine) && nextLine(valueLine)) {
        bool ok = false;
        const int code = parseDxfInt(trimmedAscii(codeLine), &ok);
        if (!ok)
            continue;
        const QByteArrayView value = trimmedAscii(valueLine);
        units.pair(code, value);
        entities.pair(code, value);
    }
    entities.finish();
}

int roundedMillimetres(double mm)
{
    if (!(mm < double(INT_MAX)))
        return INT_MAX;
    return std::max(1, int(std::lround(mm)));
}

void fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

} // namespace

double parseDxfDouble(const QString &text, double fallback)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

double parseDxfNumber(QByteArrayView text, double fallback)
{
    // Plain decimal forms are converted here; any other spelling is left to Qt itself,
    // so both agree by construction.
    if (isAscii(text)) {
        const QByteArrayView t = trimmedAscii(text);
        double value = 0.0;
        if (parsePlainDecimal(t.data(), t.data() + t.size(), &value) && std::isfinite(value))
            return value;
    }
    return parseDxfDouble(QString::fromUtf8(text).trimmed(), fallback);
}

void accumulateDxfBounds(DxfBounds &bounds, const DxfPoint &p)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return;
    if (!bounds.hasPoints) {
        bounds.min = bounds.max = p;
        bounds.hasPoints = true;
        return;
    }
    bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y), std::min(bounds.min.z, p.z)};
    bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y), std::max(bounds.max.z, p.z)};
}

void addDxfSegment(DxfGeometry &geometry, const DxfPoint &a, const DxfPoint &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz) || dx * dx + dy * dy + dz * dz <= 1e-6)
        return;
    // A segment that starts where the last one ended continues its run.
    const bool continues = geometry.pointCount > 0 &&
                           std::memcmp(&geometry.point(geometry.pointCount - 1), &a, sizeof a) == 0;
    if (!continues) {
        geometry.runStarts.push_back(geometry.pointCount);
        geometry.append(a);
    }
    geometry.append(b);
    ++geometry.segmentCount;
    accumulateDxfBounds(geometry.bounds, a);
    accumulateDxfBounds(geometry.bounds, b);
}

void addDxfPolyline(DxfGeometry &geometry, const std::vector<DxfPoint> &points, bool closed)
{
    if (points.size() < 2)
        return;
    for (size_t i = 1; i < points.size(); ++i)
        addDxfSegment(geometry, points[i - 1], points[i]);
    if (closed && points.size() > 2)
        addDxfSegment(geometry, points.back(), points.front());
}

void addDxfArc(DxfGeometry &geometry, const DxfPoint &c, double radius, double startDegrees, double endDegrees,
               bool fullCircle)
{
    if (!std::isfinite(radius) || radius <= 0.0)
        return;
    double sweep = fullCircle ? 360.0 : endDegrees - startDegrees;
    if (!std::isfinite(sweep))
        return;
    // Raised by whole turns to the first positive sweep; the remainder does it in one step
    // where adding 360 to a huge negative sweep would no longer change it.
    if (sweep <= 0.0)
        sweep = std::fmod(sweep, 360.0) + 360.0;
    const double steps = std::ceil(std::fabs(sweep) / 5.0);
    const int n = steps >= 256.0 ? 256 : steps <= 8.0 ? 8 : int(steps);
    DxfPoint previous;
    for (int i = 0; i <= n; ++i) {
        const double t = (double(i) / double(n) * sweep + startDegrees) * kArcPi / 180.0;
        const DxfPoint p{c.x + radius * std::cos(t), c.y + radius * std::sin(t), c.z};
        if (i > 0)
            addDxfSegment(geometry, previous, p);
        previous = p;
    }
}

namespace {

struct WalkedDrawing {
    DrawingUnits units;
    DxfGeometry geometry;
};

bool walkDrawing(QByteArrayView bytes, WalkedDrawing &drawing, QString *error)
{
    if (bytes.startsWith(QByteArrayView(kBinarySentinel))) {
        fail(error, QStringLiteral("Binary DXF files are not supported. Save the drawing as ASCII DXF."));
        return false;
    }
    QByteArray converted, withoutReturns;
    const QByteArrayView text = withoutCarriageReturns(utf8Text(bytes, converted), withoutReturns);
    EntityWalker entities(drawing.geometry);
    walkPairs(text, drawing.units, entities);
    if (drawing.geometry.segmentCount == 0) {
        fail(error, QStringLiteral("DXF has no supported LINE, POLYLINE, LWPOLYLINE, CIRCLE, or ARC entities."));
        return false;
    }
    return true;
}

bool buildDrawing(WalkedDrawing &drawing, D3D11SceneWidget::GuideObject &object, QString *error)
{
    const DxfGeometry &geometry = drawing.geometry;
    const DxfBounds &b = geometry.bounds;
    const double ex = std::max(b.max.x - b.min.x, 0.0), ey = std::max(b.max.y - b.min.y, 0.0),
                 ez = std::max(b.max.z - b.min.z, 0.0);
    const double largest = std::max({ex, ey, ez});
    // Small drawings without units are taken to be in metres.
    const double factor = !drawing.units.set && largest > 0.0 && largest <= 100.0 ? 1000.0 : drawing.units.factor;
    const double sx = std::max(ex * factor, 1.0), sy = std::max(ey * factor, 1.0), sz = std::max(ez * factor, 1.0);
    const DxfPoint centre{(b.min.x + b.max.x) * 0.5, (b.min.y + b.max.y) * 0.5, (b.min.z + b.max.z) * 0.5};

    const double scale = factor / 1000.0;
    const auto vertex = [&](const DxfPoint &p) {
        return D3D11SceneWidget::ColorVertex{float((p.x - centre.x) * scale), float((p.y - centre.y) * scale),
                                             float((p.z - centre.z) * scale), 0.54f, 0.54f, 0.54f, 1.0f};
    };
    // Runs of the drawing in parts, each part's vertices written by one worker: its own
    // pages of the list are first touched there too, before the list is sized over them.
    const qsizetype count = qsizetype(geometry.segmentCount) * 2;
    const size_t runs = geometry.runStarts.size();
    const int parts = int(std::min<size_t>(size_t(textChunkCount(count * qsizetype(sizeof(DxfPoint)))), std::max<size_t>(runs, 1)));
    std::vector<size_t> partStarts(size_t(parts) + 1);
    for (int i = 0; i <= parts; ++i)
        partStarts[size_t(i)] = runs * size_t(i) / size_t(parts);
    const auto vertexOffset = [&](size_t run) {
        return run < runs ? 2 * (geometry.runStarts[run] - run) : size_t(count);
    };
    QList<D3D11SceneWidget::ColorVertex> vertices;
    vertices.reserve(count);
    {
        char *bytes = reinterpret_cast<char *>(vertices.data());
        forEachChunk(parts, [&](int i) {
            const size_t from = vertexOffset(partStarts[size_t(i)]), to = vertexOffset(partStarts[size_t(i) + 1]);
            std::memset(bytes + from * sizeof(D3D11SceneWidget::ColorVertex), 0,
                        (to - from) * sizeof(D3D11SceneWidget::ColorVertex));
        });
    }
    vertices.resize(count);
    D3D11SceneWidget::ColorVertex *out = vertices.data();
    forEachChunk(parts, [&](int i) {
        geometry.forEachSegment(partStarts[size_t(i)], partStarts[size_t(i) + 1], [&](size_t index, const DxfSegment &segment) {
            out[2 * index] = vertex(segment.start);
            out[2 * index + 1] = vertex(segment.end);
        });
    });
    drawing.geometry = DxfGeometry();
    if (vertices.isEmpty()) {
        fail(error, QStringLiteral("DXF produced no renderable line geometry."));
        return false;
    }

    D3D11SceneWidget::GuideObject result;
    result.kind = 7;
    result.name = QStringLiteral("DXF");
    result.meshColorVertices = std::move(vertices);
    result.meshColor = QColor(238, 178, 70, 255);
    result.textureVisible = false;
    result.showShading = false;
    result.widthMm = roundedMillimetres(sx);
    result.heightMm = roundedMillimetres(sy);
    result.halfWidth = std::max(float(sx / 2000.0), 0.001f);
    result.halfHeight = std::max(float(sy / 2000.0), 0.001f);
    result.halfDepth = std::max(float(sz / 2000.0), 0.001f);
    result.dxfLineThickness = 0.0f;
    result.dxfExtrude = 0.0f;
    result.positionY = 0.0f;
    result.pivotBottomCenter = true;
    result.geometryDirty = true;
    result.textureDirty = false;
    result.labelTexturesDirty = false;
    object = std::move(result);
    return true;
}

} // namespace

bool readDxfBytes(QByteArrayView bytes, D3D11SceneWidget::GuideObject &object, QString *error)
{
    WalkedDrawing drawing;
    return walkDrawing(bytes, drawing, error) && buildDrawing(drawing, object, error);
}

bool readDxfFile(const QString &path, D3D11SceneWidget::GuideObject &object, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        fail(error, QStringLiteral("DXF file does not exist."));
        return false;
    }
    // The file's pages go back after the walk, before the vertices are made.
    WalkedDrawing walked;
    bool read = false;
    if (!withFileBytes(info.absoluteFilePath(), [&](QByteArrayView bytes) { read = walkDrawing(bytes, walked, error); },
                       error))
        return false;
    D3D11SceneWidget::GuideObject drawing;
    if (!read || !buildDrawing(walked, drawing, error))
        return false;
    drawing.name = info.completeBaseName();
    if (drawing.name.isEmpty())
        drawing.name = QStringLiteral("DXF");
    drawing.sourceFilePath = info.absoluteFilePath();
    object = std::move(drawing);
    return true;
}
