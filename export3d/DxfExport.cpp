#include "export3d/DxfExport.h"

#include "export3d/ExportTextFile.h"
#include "export3d/ObjPackage.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <unordered_set>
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
    QString layer;
};

struct DxfLine {
    int from = 0, to = 0;
    QString layer;
};

struct DxfEdge {
    int layer = 0, low = 0, high = 0;
    bool operator==(const DxfEdge &) const = default;
};

struct DxfEdgeHash {
    std::size_t operator()(const DxfEdge &e) const noexcept
    {
        const quint64 ends = (quint64(quint32(e.low)) << 32) | quint32(e.high);
        return std::hash<quint64>()(ends * 0x9E3779B97F4A7C15ull ^ quint64(e.layer));
    }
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

QStringList recordParts(const QString &line)
{
    return line.mid(2).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The 0-based vertex of an OBJ index; false for anything that names no vertex read so far.
bool vertexIndex(const QString &part, int vertexCount, int &index)
{
    bool ok = false;
    const int value = part.section(QLatin1Char('/'), 0, 0).toInt(&ok, 10);
    index = value - 1;
    return ok && index >= 0 && index < vertexCount;
}

ObjDrawing readObjDrawing(QTextStream &in)
{
    ObjDrawing drawing;
    QString layer = QStringLiteral("3D_VIEW");
    QString raw;
    while (in.readLineInto(&raw)) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("o ")) || line.startsWith(QLatin1String("g "))) {
            layer = dxfLayerName(line.mid(2).trimmed());
        } else if (line.startsWith(QLatin1String("v "))) {
            const QStringList parts = recordParts(line);
            if (parts.size() >= 3)
                drawing.points.push_back(dxfPoint(parts[0].toFloat(), parts[1].toFloat(), parts[2].toFloat()));
        } else if (line.startsWith(QLatin1String("f "))) {
            const QStringList parts = recordParts(line);
            DxfFace face{{}, layer};
            const int count = int(drawing.points.size());
            if (parts.size() >= 3 && vertexIndex(parts[0], count, face.corners[0]) &&
                vertexIndex(parts[1], count, face.corners[1]) && vertexIndex(parts[2], count, face.corners[2]))
                drawing.faces.push_back(face);
        } else if (line.startsWith(QLatin1String("l "))) {
            const QStringList parts = recordParts(line);
            DxfLine segment{0, 0, layer};
            const int count = int(drawing.points.size());
            if (parts.size() >= 2 && vertexIndex(parts[0], count, segment.from) &&
                vertexIndex(parts[1], count, segment.to))
                drawing.lines.push_back(segment);
        }
    }
    return drawing;
}

void appendGroup(QByteArray &out, const char *code, double value)
{
    out.append(code);
    out.append('\n');
    appendObjNumber(out, value);
    out.append('\n');
}

// Groups 10/20/30 of the first corner, 11/21/31 of the second and so on.
void appendCorner(QByteArray &out, int corner, const DxfPoint &p)
{
    static const char *const codes[4][3] = {
        {"10", "20", "30"}, {"11", "21", "31"}, {"12", "22", "32"}, {"13", "23", "33"}};
    appendGroup(out, codes[corner][0], p.x);
    appendGroup(out, codes[corner][1], p.y);
    appendGroup(out, codes[corner][2], p.z);
}

void appendLine(QByteArray &out, const DxfPoint &from, const DxfPoint &to)
{
    out.append("0\nLINE\n8\n0\n");
    appendCorner(out, 0, from);
    appendCorner(out, 1, to);
}

void appendDrawingText(ExportTextFile &file, const ObjDrawing &drawing)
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

    QByteArray &out = file.text();
    out.append("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$EXTMIN\n");
    appendCorner(out, 0, low);
    out.append("9\n$EXTMAX\n");
    appendCorner(out, 0, high);
    out.append("0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");

    // An edge shared by two triangles of one OBJ group is drawn once; groups keep their own.
    QHash<QString, int> layerIds;
    std::unordered_set<DxfEdge, DxfEdgeHash> writtenEdges;
    writtenEdges.reserve(drawing.faces.size() * 2);
    for (const DxfFace &face : drawing.faces) {
        auto known = layerIds.constFind(face.layer);
        if (known == layerIds.constEnd())
            known = layerIds.insert(face.layer, int(layerIds.size()));
        const int layer = known.value();
        const auto &c = face.corners;
        for (const auto &[a, b] : {std::pair{c[0], c[1]}, std::pair{c[1], c[2]}, std::pair{c[2], c[0]}}) {
            if (!writtenEdges.insert(DxfEdge{layer, std::min(a, b), std::max(a, b)}).second)
                continue;
            appendLine(out, points[size_t(a)], points[size_t(b)]);
        }
        // All entities stay on layer 0; a repeated third corner marks a triangle.
        out.append("0\n3DFACE\n8\n0\n");
        for (int k = 0; k < 3; ++k)
            appendCorner(out, k, points[size_t(c[size_t(k)])]);
        appendCorner(out, 3, points[size_t(c[2])]);
        file.handOver();
    }
    for (const DxfLine &line : drawing.lines) {
        appendLine(out, points[size_t(line.from)], points[size_t(line.to)]);
        file.handOver();
    }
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
    QTextStream in(&objFile);
    const ObjDrawing drawing = readObjDrawing(in);
    if (drawing.faces.empty() && drawing.lines.empty())
        return failWith(error, QStringLiteral("The 3D View has no exportable surface geometry."));

    ExportTextFile file(path);
    if (!file.open())
        return failWith(error, QStringLiteral("Could not save DXF file:\n%1").arg(file.errorString()));
    appendDrawingText(file, drawing);
    if (!file.commit())
        return failWith(error, QStringLiteral("Could not save DXF file:\n%1").arg(file.errorString()));
    return true;
}
