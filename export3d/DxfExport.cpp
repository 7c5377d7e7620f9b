#include "export3d/DxfExport.h"

#include "export3d/ExportTextFile.h"
#include "export3d/ObjPackage.h"
#include "scene/core/D3D11SceneWidget.h"

#include "scene/geometry/ObjReader.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

QString dxfLayerName(const QString &groupName)
{
    QString out;
    out.reserve(groupName.size());
    for (const QChar c : groupName) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                          u == u'_' || u == u'-';
        out.append(kept ? c : QLatin1Char('_'));
    }
    while (out.contains(QLatin1String("__")))
        out.replace(QLatin1String("__"), QLatin1String("_"));
    out.truncate(200);
    if (out.isEmpty() || out == QLatin1String("_"))
        return QStringLiteral("3D_VIEW");
    return out;
}

namespace {

struct DxfPoint {
    float x = 0, y = 0, z = 0;
};

struct DxfFace {
    std::array<int, 3> corners{};
    int layer = 0;
};

struct DxfLine {
    int from = 0, to = 0;
};

struct ObjDrawing {
    std::vector<DxfPoint> points; // already millimetres, Z up
    std::vector<DxfFace> faces;
    std::vector<DxfLine> lines;
};

// Metres with Y up to millimetres with Z up: the scene's -Z becomes the drawing's +Y.
DxfPoint dxfPoint(float x, float y, float z)
{
    return {x * 1000.0f, -z * 1000.0f, y * 1000.0f};
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The next run of non-blank bytes from p on, p left after it; empty at the end.
QByteArrayView nextPart(const char *&p, const char *end)
{
    while (p < end && isAsciiSpace(*p))
        ++p;
    const char *start = p;
    while (p < end && !isAsciiSpace(*p))
        ++p;
    return QByteArrayView(start, p - start);
}

// The 0-based vertex of an OBJ index; false for anything that names no vertex read so far.
bool vertexIndex(QByteArrayView part, int vertexCount, int &index)
{
    const qsizetype slash = part.indexOf('/');
    const QByteArrayView number = slash < 0 ? part : part.first(slash);
    int value = 0;
    if (!parseObjInt(number.data(), number.data() + number.size(), &value))
        return false;
    index = value - 1;
    return index >= 0 && index < vertexCount;
}

float floatOrZero(QByteArrayView part)
{
    float value = 0.0f;
    return parseObjFloat(part.data(), part.data() + part.size(), &value) ? value : 0.0f;
}

// The edge de-duplication of one drawing: (layer, lower, higher index) triples in an open
// table, so that millions of edges cost no allocation each.
class EdgeSet {
public:
    explicit EdgeSet(size_t expected)
    {
        size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        slots.assign(capacity, Slot{});
        mask = capacity - 1;
    }
    // True when the edge was not in the set yet.
    bool insert(int layer, int a, int b)
    {
        if (size * 2 >= slots.size())
            grow();
        const Slot key{layer, std::min(a, b), std::max(a, b), true};
        return place(key);
    }

private:
    struct Slot {
        int layer = 0, low = 0, high = 0;
        bool used = false;
    };
    static size_t hashOf(const Slot &s)
    {
        const quint64 ends = (quint64(quint32(s.low)) << 32) | quint32(s.high);
        quint64 h = (ends ^ (quint64(quint32(s.layer)) * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
        return size_t(h ^ (h >> 29));
    }
    bool place(const Slot &key)
    {
        for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
            Slot &slot = slots[i];
            if (!slot.used) {
                slot = key;
                ++size;
                return true;
            }
            if (slot.layer == key.layer && slot.low == key.low && slot.high == key.high)
                return false;
        }
    }
    void grow()
    {
        std::vector<Slot> old = std::move(slots);
        slots.assign(old.size() * 2, Slot{});
        mask = slots.size() - 1;
        size = 0;
        for (const Slot &slot : old)
            if (slot.used)
                place(slot);
    }
    std::vector<Slot> slots;
    size_t mask = 0;
    size_t size = 0;
};

// The OBJ text read the way a QTextStream line reader with QString parts would read it;
// lines with other than ASCII bytes take that way itself.
class ObjDrawingReader {
public:
    ObjDrawing drawing;

    void line(const char *begin, const char *end)
    {
        for (const char *p = begin; p < end; ++p) {
            if (static_cast<unsigned char>(*p) >= 0x80) {
                unicodeLine(QString::fromUtf8(begin, end - begin).trimmed());
                return;
            }
        }
        while (begin < end && isAsciiSpace(*begin))
            ++begin;
        while (end > begin && isAsciiSpace(end[-1]))
            --end;
        if (end - begin < 2 || begin[1] != ' ')
            return;
        const char *p = begin + 2;
        switch (begin[0]) {
        case 'o':
        case 'g':
            layer = layerId(dxfLayerName(QString::fromLatin1(p, end - p).trimmed()));
            break;
        case 'v': {
            const QByteArrayView x = nextPart(p, end), y = nextPart(p, end), z = nextPart(p, end);
            if (!z.isEmpty())
                drawing.points.push_back(dxfPoint(floatOrZero(x), floatOrZero(y), floatOrZero(z)));
            break;
        }
        case 'f': {
            const QByteArrayView a = nextPart(p, end), b = nextPart(p, end), c = nextPart(p, end);
            DxfFace face{{}, layer};
            const int count = int(drawing.points.size());
            if (!c.isEmpty() && vertexIndex(a, count, face.corners[0]) && vertexIndex(b, count, face.corners[1]) &&
                vertexIndex(c, count, face.corners[2]))
                drawing.faces.push_back(face);
            break;
        }
        case 'l': {
            const QByteArrayView a = nextPart(p, end), b = nextPart(p, end);
            DxfLine segment;
            const int count = int(drawing.points.size());
            if (!b.isEmpty() && vertexIndex(a, count, segment.from) && vertexIndex(b, count, segment.to))
                drawing.lines.push_back(segment);
            break;
        }
        default:
            break;
        }
    }

private:
    int layerId(const QString &name)
    {
        auto known = layerIds.constFind(name);
        if (known == layerIds.constEnd())
            known = layerIds.insert(name, int(layerIds.size()));
        return known.value();
    }

    void unicodeLine(const QString &line)
    {
        const auto parts = [&line] { return line.mid(2).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts); };
        if (line.startsWith(QLatin1String("o ")) || line.startsWith(QLatin1String("g "))) {
            layer = layerId(dxfLayerName(line.mid(2).trimmed()));
        } else if (line.startsWith(QLatin1String("v "))) {
            const QStringList p = parts();
            if (p.size() >= 3)
                drawing.points.push_back(dxfPoint(p[0].toFloat(), p[1].toFloat(), p[2].toFloat()));
        } else if (line.startsWith(QLatin1String("f ")) || line.startsWith(QLatin1String("l "))) {
            const QStringList p = parts();
            QByteArray utf8[3];
            for (qsizetype k = 0; k < std::min<qsizetype>(p.size(), 3); ++k)
                utf8[k] = p[k].toUtf8();
            const int count = int(drawing.points.size());
            if (line[0] == QLatin1Char('f')) {
                DxfFace face{{}, layer};
                if (p.size() >= 3 && vertexIndex(utf8[0], count, face.corners[0]) &&
                    vertexIndex(utf8[1], count, face.corners[1]) && vertexIndex(utf8[2], count, face.corners[2]))
                    drawing.faces.push_back(face);
            } else {
                DxfLine segment;
                if (p.size() >= 2 && vertexIndex(utf8[0], count, segment.from) &&
                    vertexIndex(utf8[1], count, segment.to))
                    drawing.lines.push_back(segment);
            }
        }
    }

    QHash<QString, int> layerIds{{QStringLiteral("3D_VIEW"), 0}};
    int layer = 0;
};

// Lines as a QTextStream reads them: split at line feeds, a carriage return before one
// dropped with it.
ObjDrawing readObjDrawing(QByteArrayView text)
{
    ObjDrawingReader reader;
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
        const char *stop = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!stop)
            stop = end;
        reader.line(p, stop);
        p = stop + 1;
    }
    return std::move(reader.drawing);
}

void appendGroup(ExportTextWriter &out, const char *code, float value)
{
    out.append(code, 2);
    out.append('\n');
    out.appendFixed6(value);
    out.append('\n');
}

// Groups 10/20/30 of the first corner, 11/21/31 of the second and so on.
void appendCorner(ExportTextWriter &out, int corner, const DxfPoint &p)
{
    static const char *const codes[4][3] = {
        {"10", "20", "30"}, {"11", "21", "31"}, {"12", "22", "32"}, {"13", "23", "33"}};
    appendGroup(out, codes[corner][0], p.x);
    appendGroup(out, codes[corner][1], p.y);
    appendGroup(out, codes[corner][2], p.z);
}

void appendLine(ExportTextWriter &out, const DxfPoint &from, const DxfPoint &to)
{
    out.append("0\nLINE\n8\n0\n", 11);
    appendCorner(out, 0, from);
    appendCorner(out, 1, to);
}

void appendDrawingText(ExportTextWriter &out, const ObjDrawing &drawing)
{
    const auto &points = drawing.points;
    const DxfPoint first = points[size_t(drawing.faces.empty() ? drawing.lines.front().from
                                                               : drawing.faces.front().corners[0])];
    DxfPoint low = first, high = first;
    const auto grow = [&](int index) {
        const DxfPoint &p = points[size_t(index)];
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    };
    for (const DxfFace &face : drawing.faces)
        for (int corner : face.corners)
            grow(corner);
    for (const DxfLine &line : drawing.lines) {
        grow(line.from);
        grow(line.to);
    }

    // $INSUNITS 4: the drawing is in millimetres, which a reader would otherwise have to guess.
    out.append("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$INSUNITS\n70\n4\n9\n$EXTMIN\n");
    appendCorner(out, 0, low);
    out.append("9\n$EXTMAX\n");
    appendCorner(out, 0, high);
    out.append("0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");

    // An edge shared by two triangles of one OBJ group is drawn once; groups keep their own.
    EdgeSet writtenEdges(drawing.faces.size() * 3 / 2);
    for (const DxfFace &face : drawing.faces) {
        const auto &c = face.corners;
        for (const auto &[a, b] : {std::pair{c[0], c[1]}, std::pair{c[1], c[2]}, std::pair{c[2], c[0]}}) {
            if (writtenEdges.insert(face.layer, a, b))
                appendLine(out, points[size_t(a)], points[size_t(b)]);
        }
        // All entities stay on layer 0; a repeated third corner marks a triangle.
        out.append("0\n3DFACE\n8\n0\n", 13);
        for (int k = 0; k < 3; ++k)
            appendCorner(out, k, points[size_t(c[size_t(k)])]);
        appendCorner(out, 3, points[size_t(c[2])]);
    }
    for (const DxfLine &line : drawing.lines)
        appendLine(out, points[size_t(line.from)], points[size_t(line.to)]);
    out.append("0\nENDSEC\n0\nEOF\n");
}

bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool D3D11SceneWidget::exportDxf(const QString &path, QString *error)
{
    const QTemporaryDir temporary;
    if (!temporary.isValid())
        return failWith(error, QStringLiteral("Could not create temporary storage for DXF export."));
    const QString objPath = temporary.filePath(QStringLiteral("scene.obj"));
    QString packageError;
    if (!exportObjPackage(objPath, &packageError, false, true, false, false, {}))
        return failWith(error, packageError.isEmpty() ? QStringLiteral("Could not prepare scene geometry for DXF export.")
                                                      : packageError);

    QFile objFile(objPath);
    if (!objFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return failWith(error, QStringLiteral("Could not read temporary scene geometry."));
    const ObjDrawing drawing = [&objFile] {
        // Mapped where the file system allows it, read whole otherwise.
        if (const uchar *mapped = objFile.map(0, objFile.size()))
            return readObjDrawing(QByteArrayView(mapped, objFile.size()));
        return readObjDrawing(objFile.readAll());
    }();
    objFile.close();
    if (drawing.faces.empty() && drawing.lines.empty())
        return failWith(error, QStringLiteral("The 3D View has no exportable surface geometry."));

    ExportTextFile file(path);
    if (!file.open())
        return failWith(error, QStringLiteral("Could not save DXF file:\n%1").arg(file.errorString()));
    appendDrawingText(file.writer(), drawing);
    if (!file.commit())
        return failWith(error, QStringLiteral("Could not save DXF file:\n%1").arg(file.errorString()));
    return true;
}
