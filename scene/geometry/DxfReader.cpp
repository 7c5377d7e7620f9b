#include "scene/geometry/DxfReader.h"

#include "platform/threads/WorkerPools.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/TextChunks.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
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

Q_ALWAYS_INLINE bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

Q_ALWAYS_INLINE QByteArrayView trimmedAscii(QByteArrayView text)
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

Q_NEVER_INLINE int parseDxfIntByQt(QByteArrayView text, bool *ok)
{
    return QString::fromUtf8(text).trimmed().toInt(ok, 10);
}

// The value as QString::toInt (base 10) reads it; plain ASCII digits are read here.
Q_ALWAYS_INLINE int parseDxfInt(QByteArrayView text, bool *ok)
{
    if (!text.isEmpty() && text.size() <= 12) {
        const char *s = text.data(), *const e = s + text.size();
        const bool negative = *s == '-';
        if (*s == '+' || *s == '-')
            ++s;
        if (s < e) {
            long long value = 0;
            for (; s < e && isDigit(*s); ++s)
                value = value * 10 + (*s - '0');
            if (s == e) {
                if (negative)
                    value = -value;
                *ok = value >= INT_MIN && value <= INT_MAX;
                return *ok ? int(value) : 0;
            }
        }
    }
    return parseDxfIntByQt(text, ok);
}

// A value of the walk, already trimmed: a plain decimal is all ASCII, so it needs no check
// before its conversion; any other spelling takes the full way.
double valueNumber(QByteArrayView value)
{
    double number = 0.0;
    if (parsePlainDecimal(value.data(), value.data() + value.size(), &number) && std::isfinite(number))
        return number;
    return parseDxfNumber(value, 0.0);
}

// The next line feed at or after p, or null: most lines of a drawing are a few bytes long, so
// their ends are found a word at a time before a long line is left to memchr.
Q_ALWAYS_INLINE const char *lineFeed(const char *p, const char *end)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        for (int words = 0; words < 4 && end - p >= 8; ++words, p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            word ^= ones * '\n';
            // The lowest flagged byte is the first feed; flags above it may be false.
            const std::uint64_t feeds = (word - ones) & ~word & highs;
            if (feeds)
                return p + std::countr_zero(feeds) / 8;
        }
    }
    return static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
}

// The line feeds in text, a word at a time.
qint64 lineFeedCount(QByteArrayView text)
{
    const char *p = text.data(), *const end = p + text.size();
    qint64 count = 0;
    constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Fu;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        word ^= 0x0101010101010101u * '\n';
        // The high bit of each byte that was a feed, exactly; their sum in the top byte.
        const std::uint64_t feeds = ~(((word & lows) + lows) | word | lows);
        count += qint64(((feeds >> 7) * 0x0101010101010101u) >> 56);
    }
    return count + qint64(std::count(p, end, '\n'));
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
// the drawing units; they are followed pair by pair while the file is walked. A walk of a
// later part of the file starts in the state the parts before it may have left.
class DrawingUnits {
public:
    enum State { Searching, AfterName, Decided };
    explicit DrawingUnits(State from = Searching) : state(from) {}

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
    State where() const { return state; }
    bool set = false;
    double factor = 1.0;

private:
    State state;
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
                const double v = valueNumber(value);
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
                points.push_back({valueNumber(value), 0.0, 0.0});
            else if (code == 20 && !points.empty())
                points.back().y = valueNumber(value);
            else if (code == 30 && !points.empty())
                points.back().z = valueNumber(value);
            break;
        case EntityKind::Circle:
        case EntityKind::Arc:
            if (code == 10 || code == 20 || code == 30 || code == 40 || code == 50 || code == 51) {
                const double v = valueNumber(value);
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
                a.x = valueNumber(value);
            else if (code == 20)
                a.y = valueNumber(value);
            else if (code == 30)
                a.z = valueNumber(value);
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

// The group pairs of text by line position, text starting on a code line: pair(code, value,
// start of the code line) for each until it returns false. A code line that is no number
// drops its pair, and a last line without its value is discarded.
template <typename Pair>
void forEachGroupPair(QByteArrayView text, Pair &&pair)
{
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
        const char *codeLine = p;
        const char *codeEnd = lineFeed(p, end);
        if (!codeEnd || codeEnd + 1 >= end)
            return;
        const char *valueLine = codeEnd + 1;
        const char *valueEnd = lineFeed(valueLine, end);
        if (!valueEnd)
            valueEnd = end;
        p = valueEnd < end ? valueEnd + 1 : end;
        bool ok = false;
        const int code = parseDxfInt(trimmedAscii(QByteArrayView(codeLine, codeEnd - codeLine)), &ok);
        if (ok && !pair(code, trimmedAscii(QByteArrayView(valueLine, valueEnd - valueLine)), codeLine))
            return;
    }
}

// The first pair from the code line at from on that starts an entity other than a VERTEX or
// SEQEND: there the entity walker's state owes nothing to the pairs before. The end of text
// when there is none; *name gets the entity's name.
const char *freshEntityStart(QByteArrayView text, const char *from, QByteArrayView *name)
{
    const char *found = text.data() + text.size();
    forEachGroupPair(QByteArrayView(from, found - from), [&](int code, QByteArrayView value, const char *at) {
        if (code != 0 || nameIs(value, "VERTEX") || nameIs(value, "SEQEND"))
            return true;
        found = at;
        *name = value;
        return false;
    });
    return found;
}

// A stretch of the file from one fresh entity start to the next, walked on its own. Its units
// are followed both from the search's start and as if $INSUNITS had just been read, for
// whichever state the stretches before it end in.
struct DrawingPart {
    DrawingUnits units;
    DrawingUnits unitsAfterName{DrawingUnits::AfterName};
    DxfGeometry geometry;
};

// to is the end of text or the fresh entity start named next.
void walkPart(QByteArrayView text, const char *from, const char *to, QByteArrayView next, DrawingPart &part)
{
    EntityWalker entities(part.geometry);
    forEachGroupPair(QByteArrayView(from, to - from), [&](int code, QByteArrayView value, const char *) {
        part.units.pair(code, value);
        part.unitsAfterName.pair(code, value);
        entities.pair(code, value);
        return true;
    });
    if (to < text.data() + text.size())
        entities.pair(0, next); // ends the last entity as the walk on would
    else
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

DxfGeometry::DxfGeometry(DxfGeometry &&other) noexcept
    : segmentCount(std::exchange(other.segmentCount, 0)), bounds(std::exchange(other.bounds, {})),
      room(std::exchange(other.room, nullptr)), capacity(std::exchange(other.capacity, 0))
{
}

DxfGeometry::~DxfGeometry()
{
    release(room, room + capacity);
}

void DxfGeometry::grow(size_t bytes)
{
    // Doubled from a start of a few pages; a small drawing touches only what it writes.
    const size_t wanted = std::max({bytes, 2 * capacity, size_t(1) << 16});
#ifdef Q_OS_LINUX
    void *grown = room ? mremap(room, capacity, wanted, MREMAP_MAYMOVE)
                       : mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED)
        throw std::bad_alloc();
#else
    void *grown = std::realloc(room, wanted);
    if (!grown)
        throw std::bad_alloc();
#endif
    room = static_cast<char *>(grown);
    capacity = wanted;
}

void DxfGeometry::release(char *from, char *to)
{
#ifdef Q_OS_LINUX
    if (room && to > from)
        munmap(from, size_t(to - from));
#else
    // Nothing is moved out of the room here: it is let go whole.
    if (room && from == room)
        std::free(room);
#endif
}

void DxfGeometry::moveInto(D3D11SceneWidget::ColorVertex *out, const DxfPoint &centre, double scale)
{
    if (segmentCount == 0) {
        const DxfGeometry empty(std::move(*this)); // lets the room go
        return;
    }
    const size_t bytes = segmentCount * kSegmentBytes;
    char *const to = reinterpret_cast<char *>(out);
#ifdef Q_OS_LINUX
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // The vertices are written from where they stand in their page of the list on, so that
    // whole pages of the room match whole pages of the list.
    const size_t shift = size_t(reinterpret_cast<std::uintptr_t>(to) & (page - 1));
#else
    const size_t shift = 0;
#endif
    if (bytes + shift > capacity)
        grow(bytes + shift);
    const auto vertex = [&](const char *at) {
        DxfPoint p;
        std::memcpy(&p, at, sizeof p);
        return D3D11SceneWidget::ColorVertex{float((p.x - centre.x) * scale), float((p.y - centre.y) * scale),
                                             float((p.z - centre.z) * scale), 0.54f, 0.54f, 0.54f, 1.0f};
    };
    // From the last segment back: a pair written at or past its points overwrites only
    // points already made vertices.
    char *const vertices = room + shift;
    for (size_t k = segmentCount; k-- > 0;) {
        const char *points = room + k * kSegmentBytes;
        const D3D11SceneWidget::ColorVertex pair[2] = {vertex(points), vertex(points + sizeof(DxfPoint))};
        std::memcpy(vertices + k * kSegmentBytes, pair, sizeof pair);
    }
    char *keptFrom = room + capacity, *keptTo = keptFrom; // pages no longer the room's
#ifdef Q_OS_LINUX
    char *const first = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(to) + page - 1) & ~(page - 1));
    char *const end = reinterpret_cast<char *>(reinterpret_cast<std::uintptr_t>(to + bytes) & ~(page - 1));
    if (end > first) {
        // The whole pages go over as they are, the partial ones at either end are copied.
        const size_t head = size_t(first - to), whole = size_t(end - first);
        if (mremap(vertices + head, whole, whole, MREMAP_MAYMOVE | MREMAP_FIXED, first) != MAP_FAILED) {
            std::memcpy(to, vertices, head);
            std::memcpy(end, vertices + head + whole, bytes - head - whole);
            keptFrom = vertices + head;
            keptTo = keptFrom + whole;
        }
    }
#endif
    if (keptFrom == keptTo)
        std::memcpy(to, vertices, bytes);
    // Only what is still the room's is let go: another mapping may already stand where the
    // moved pages were.
    release(room, keptFrom);
    release(keptTo, room + capacity);
    room = nullptr;
    capacity = 0;
    segmentCount = 0;
}

namespace {

// A point of a kept segment: its differences are finite, so are its coordinates.
Q_ALWAYS_INLINE void widenBounds(DxfBounds &bounds, const DxfPoint &p)
{
    if (!bounds.hasPoints) {
        bounds.min = bounds.max = p;
        bounds.hasPoints = true;
        return;
    }
    bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y), std::min(bounds.min.z, p.z)};
    bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y), std::max(bounds.max.z, p.z)};
}

} // namespace

void accumulateDxfBounds(DxfBounds &bounds, const DxfPoint &p)
{
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
        widenBounds(bounds, p);
}

void addDxfSegment(DxfGeometry &geometry, const DxfPoint &a, const DxfPoint &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz) || dx * dx + dy * dy + dz * dz <= 1e-6)
        return;
    // A segment that starts where the last one ended continues its run: its start is the
    // point before, already in the bounds.
    if (!geometry.endsAt(a))
        widenBounds(geometry.bounds, a);
    geometry.append(a, b);
    widenBounds(geometry.bounds, b);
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
    std::vector<DrawingPart> parts; // in file order
    size_t segmentCount = 0;
    DxfBounds bounds;
};

bool walkDrawing(QByteArrayView bytes, WalkedDrawing &drawing, QString *error)
{
    if (bytes.startsWith(QByteArrayView(kBinarySentinel))) {
        fail(error, QStringLiteral("Binary DXF files are not supported. Save the drawing as ASCII DXF."));
        return false;
    }
    QByteArray converted, withoutReturns;
    const QByteArrayView text = withoutCarriageReturns(utf8Text(bytes, converted), withoutReturns);
    const char *const textEnd = text.data() + text.size();
    // A large file is walked in stretches on several cores. Each run of whole lines is first
    // counted, so that the next one knows whether it starts on a code or a value line; its
    // stretch then starts at its first fresh entity start.
    const std::vector<QByteArrayView> runs = splitAtLineEnds(text, textChunkCount(text.size()), qsizetype(1) << 20);
    const size_t count = std::max<size_t>(runs.size(), 1);
    std::vector<qint64> feeds(count, 0);
    forEachOnFreePoolThreads(int(runs.size()), [&](int i) {
        feeds[size_t(i)] = lineFeedCount(runs[size_t(i)]);
    });
    std::vector<const char *> starts(count + 1, textEnd);
    std::vector<QByteArrayView> names(count + 1);
    starts[0] = text.data();
    forEachOnFreePoolThreads(int(count) - 1, [&](int k) {
        const size_t i = size_t(k) + 1;
        const qint64 linesBefore = std::accumulate(feeds.begin(), feeds.begin() + qsizetype(i), qint64(0));
        const char *codeLine = runs[i].data();
        if (linesBefore % 2 != 0) {
            const char *feed = static_cast<const char *>(std::memchr(codeLine, '\n', size_t(textEnd - codeLine)));
            codeLine = feed ? feed + 1 : textEnd;
        }
        starts[i] = freshEntityStart(text, codeLine, &names[i]);
    });
    drawing.parts.resize(count);
    forEachOnFreePoolThreads(int(count), [&](int i) {
        walkPart(text, starts[size_t(i)], starts[size_t(i) + 1], names[size_t(i) + 1], drawing.parts[size_t(i)]);
    });

    drawing.units = drawing.parts.front().units;
    for (size_t i = 1; i < count && drawing.units.where() != DrawingUnits::Decided; ++i) {
        const DrawingPart &part = drawing.parts[i];
        drawing.units = drawing.units.where() == DrawingUnits::Searching ? part.units : part.unitsAfterName;
    }
    for (const DrawingPart &part : drawing.parts) {
        drawing.segmentCount += part.geometry.segmentCount;
        if (part.geometry.bounds.hasPoints) {
            accumulateDxfBounds(drawing.bounds, part.geometry.bounds.min);
            accumulateDxfBounds(drawing.bounds, part.geometry.bounds.max);
        }
    }
    if (drawing.segmentCount == 0) {
        fail(error, QStringLiteral("DXF has no supported LINE, POLYLINE, LWPOLYLINE, CIRCLE, or ARC entities."));
        return false;
    }
    return true;
}

bool buildDrawing(WalkedDrawing &drawing, D3D11SceneWidget::GuideObject &object, QString *error)
{
    const DxfBounds &b = drawing.bounds;
    const double ex = std::max(b.max.x - b.min.x, 0.0), ey = std::max(b.max.y - b.min.y, 0.0),
                 ez = std::max(b.max.z - b.min.z, 0.0);
    const double largest = std::max({ex, ey, ez});
    // Small drawings without units are taken to be in metres.
    const double factor = !drawing.units.set && largest > 0.0 && largest <= 100.0 ? 1000.0 : drawing.units.factor;
    const double sx = std::max(ex * factor, 1.0), sy = std::max(ey * factor, 1.0), sz = std::max(ez * factor, 1.0);
    const DxfPoint centre{(b.min.x + b.max.x) * 0.5, (b.min.y + b.max.y) * 0.5, (b.min.z + b.max.z) * 0.5};

    // Each stretch's points become its vertices where they lie, and their pages are moved
    // into the list, which is first written there.
    QList<D3D11SceneWidget::ColorVertex> vertices = unwrittenList<D3D11SceneWidget::ColorVertex>(
        qsizetype(2 * drawing.segmentCount));
    std::vector<size_t> firsts(drawing.parts.size() + 1, 0);
    for (size_t i = 0; i < drawing.parts.size(); ++i)
        firsts[i + 1] = firsts[i] + 2 * drawing.parts[i].geometry.segmentCount;
    forEachOnFreePoolThreads(int(drawing.parts.size()), [&](int i) {
        drawing.parts[size_t(i)].geometry.moveInto(vertices.data() + firsts[size_t(i)], centre, factor / 1000.0);
    });
    drawing.parts.clear();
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
    const auto walk = [&](QByteArrayView bytes, bool) { read = walkDrawing(bytes, walked, error); };
    if (!withFileBytes(info.absoluteFilePath(), walk, error))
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
