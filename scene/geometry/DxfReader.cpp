#include "scene/geometry/DxfReader.h"

#include "scene/geometry/GeometryRoutines.h"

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

// One code and its value, trimmed; the value points into the file's bytes.
struct GroupPair {
    int code = 0;
    QByteArrayView value;
};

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

bool isEntity(const GroupPair &pair, const char *upperName)
{
    return pair.code == 0 && nameIs(pair.value, upperName);
}

bool closedFlag(QByteArrayView value)
{
    bool ok = false;
    const int flags = parseDxfInt(value, &ok);
    return ok && (flags & 1);
}

// The first code 70 after the first $INSUNITS, before the next header variable.
bool drawingUnitFactor(const std::vector<GroupPair> &pairs, double &factor)
{
    size_t i = 0;
    while (i < pairs.size() && !(pairs[i].code == 9 && nameIs(pairs[i].value, "$INSUNITS")))
        ++i;
    for (++i; i < pairs.size() && pairs[i].code != 9; ++i) {
        if (pairs[i].code != 70)
            continue;
        bool ok = false;
        const int code = parseDxfInt(pairs[i].value, &ok);
        if (!ok || code < 1 || code > 24)
            return false;
        factor = kUnitFactors[size_t(code)];
        return true;
    }
    return false;
}

// The pairs of one entity body: from `from` up to the next code-0 pair.
size_t bodyEnd(const std::vector<GroupPair> &pairs, size_t from)
{
    while (from < pairs.size() && pairs[from].code != 0)
        ++from;
    return from;
}

size_t readPolyline(const std::vector<GroupPair> &pairs, size_t i, DxfGeometry &geometry)
{
    bool closed = false;
    std::vector<DxfPoint> points;
    size_t j = i + 1;
    while (j < pairs.size()) {
        const GroupPair &pair = pairs[j];
        if (pair.code == 70) {
            closed = closedFlag(pair.value);
            ++j;
        } else if (isEntity(pair, "VERTEX")) {
            DxfPoint p;
            const size_t end = bodyEnd(pairs, j + 1);
            for (size_t k = j + 1; k < end; ++k) {
                if (pairs[k].code == 10)
                    p.x = parseDxfNumber(pairs[k].value, 0.0);
                else if (pairs[k].code == 20)
                    p.y = parseDxfNumber(pairs[k].value, 0.0);
                else if (pairs[k].code == 30)
                    p.z = parseDxfNumber(pairs[k].value, 0.0);
            }
            points.push_back(p);
            j = end;
        } else if (isEntity(pair, "SEQEND")) {
            ++j;
            break;
        } else if (pair.code == 0) {
            break; // no SEQEND: this pair is the next entity
        } else {
            ++j;
        }
    }
    addDxfPolyline(geometry, points, closed);
    return j;
}

void readLwPolyline(const std::vector<GroupPair> &pairs, size_t from, size_t end, DxfGeometry &geometry)
{
    bool closed = false;
    std::vector<DxfPoint> points;
    for (size_t k = from; k < end; ++k) {
        const GroupPair &pair = pairs[k];
        if (pair.code == 70)
            closed = closedFlag(pair.value);
        else if (pair.code == 10)
            points.push_back({parseDxfNumber(pair.value, 0.0), 0.0, 0.0});
        else if (pair.code == 20 && !points.empty())
            points.back().y = parseDxfNumber(pair.value, 0.0);
        else if (pair.code == 30 && !points.empty())
            points.back().z = parseDxfNumber(pair.value, 0.0);
    }
    addDxfPolyline(geometry, points, closed);
}

void readEntities(const std::vector<GroupPair> &pairs, DxfGeometry &geometry)
{
    size_t i = 0;
    while (i < pairs.size()) {
        if (pairs[i].code != 0) {
            ++i;
            continue;
        }
        const QByteArrayView name = pairs[i].value;
        if (nameIs(name, "POLYLINE")) {
            i = readPolyline(pairs, i, geometry);
            continue;
        }
        const size_t end = bodyEnd(pairs, i + 1);
        if (nameIs(name, "LINE")) {
            DxfPoint a, b;
            for (size_t k = i + 1; k < end; ++k) {
                const int code = pairs[k].code;
                if (code != 10 && code != 20 && code != 30 && code != 11 && code != 21 && code != 31)
                    continue;
                const double v = parseDxfNumber(pairs[k].value, 0.0);
                switch (code) {
                case 10: a.x = v; break;
                case 20: a.y = v; break;
                case 30: a.z = v; break;
                case 11: b.x = v; break;
                case 21: b.y = v; break;
                default: b.z = v; break;
                }
            }
            addDxfSegment(geometry, a, b);
        } else if (nameIs(name, "LWPOLYLINE")) {
            readLwPolyline(pairs, i + 1, end, geometry);
        } else if (nameIs(name, "CIRCLE") || nameIs(name, "ARC")) {
            DxfPoint c;
            double radius = 0.0, start = 0.0, stop = 360.0;
            for (size_t k = i + 1; k < end; ++k) {
                const int code = pairs[k].code;
                if (code != 10 && code != 20 && code != 30 && code != 40 && code != 50 && code != 51)
                    continue;
                const double v = parseDxfNumber(pairs[k].value, 0.0);
                switch (code) {
                case 10: c.x = v; break;
                case 20: c.y = v; break;
                case 30: c.z = v; break;
                case 40: radius = v; break;
                case 50: start = v; break;
                default: stop = v; break;
                }
            }
            addDxfArc(geometry, c, radius, start, stop, nameIs(name, "CIRCLE"));
        }
        i = end;
    }
}

// The file's text as UTF-8 without a byte order mark, decoded as QTextStream would.
QByteArray utf8Text(QByteArray bytes)
{
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    if (encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decode(*encoding);
        return QString(decode(bytes)).toUtf8();
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return bytes;
}

// Pairs by line position; a code line that is no number drops its pair, and a last line
// without its value is discarded.
std::vector<GroupPair> groupPairs(const QByteArray &text)
{
    std::vector<GroupPair> pairs;
    // Room for every pair at once: growing a list of millions copies it again and again.
    pairs.reserve(std::max<size_t>(4096, size_t(text.count('\n')) / 2 + 1));
    const char *p = text.constData(), *end = p + text.size();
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
        if (ok)
            pairs.push_back({code, trimmedAscii(valueLine)});
    }
    return pairs;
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
    geometry.segments.push_back({a, b});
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

bool readDxfFile(const QString &path, D3D11SceneWidget::GuideObject &object, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        fail(error, QStringLiteral("DXF file does not exist."));
        return false;
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(error, file.errorString());
        return false;
    }

    QByteArray text = utf8Text(file.readAll());
    file.close();
    std::vector<GroupPair> pairs = groupPairs(text);

    double unitFactor = 1.0;
    const bool unitsSet = drawingUnitFactor(pairs, unitFactor);
    DxfGeometry geometry;
    // A guess that fits most drawings; room never touched costs no memory.
    geometry.segments.reserve(pairs.size() / 2);
    readEntities(pairs, geometry);
    pairs = {}; // the pairs point into the text: both go before the vertices are made
    text = QByteArray();
    if (geometry.segments.empty()) {
        fail(error, QStringLiteral("DXF has no supported LINE, POLYLINE, LWPOLYLINE, CIRCLE, or ARC entities."));
        return false;
    }

    const DxfBounds &b = geometry.bounds;
    const double ex = std::max(b.max.x - b.min.x, 0.0), ey = std::max(b.max.y - b.min.y, 0.0),
                 ez = std::max(b.max.z - b.min.z, 0.0);
    const double largest = std::max({ex, ey, ez});
    // Small drawings without units are taken to be in metres.
    const double factor = !unitsSet && largest > 0.0 && largest <= 100.0 ? 1000.0 : unitFactor;
    const double sx = std::max(ex * factor, 1.0), sy = std::max(ey * factor, 1.0), sz = std::max(ez * factor, 1.0);
    const DxfPoint centre{(b.min.x + b.max.x) * 0.5, (b.min.y + b.max.y) * 0.5, (b.min.z + b.max.z) * 0.5};

    QList<D3D11SceneWidget::ColorVertex> vertices;
    vertices.reserve(qsizetype(geometry.segments.size()) * 2);
    const double scale = factor / 1000.0;
    const auto vertex = [&](const DxfPoint &p) {
        return D3D11SceneWidget::ColorVertex{float((p.x - centre.x) * scale), float((p.y - centre.y) * scale),
                                             float((p.z - centre.z) * scale), 0.54f, 0.54f, 0.54f, 1.0f};
    };
    for (const DxfSegment &segment : geometry.segments) {
        vertices.push_back(vertex(segment.start));
        vertices.push_back(vertex(segment.end));
    }
    if (vertices.isEmpty()) {
        fail(error, QStringLiteral("DXF produced no renderable line geometry."));
        return false;
    }

    D3D11SceneWidget::GuideObject result;
    result.kind = 7;
    result.name = info.completeBaseName();
    if (result.name.isEmpty())
        result.name = QStringLiteral("DXF");
    result.sourceFilePath = info.absoluteFilePath();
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
