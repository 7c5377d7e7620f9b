#include "scene/geometry/ObjReader.h"

#include "scene/geometry/GeometryRoutines.h"

#include <QCache>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;

constexpr int kCacheCapacity = 512; // mebibytes of vertex data

QCache<QString, GuideObject> &objMeshCache()
{
    static QCache<QString, GuideObject> cache(kCacheCapacity);
    return cache;
}

bool isObjSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isObjDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Qt converts through a double and refuses what does not fit a float, also when it
// would only round to the largest float or underflow to zero.
bool doubleToFloat(double d, float *value)
{
    if (std::fabs(d) > double(std::numeric_limits<float>::max()))
        return false;
    const float f = float(d);
    if (d != 0.0 && f == 0.0f)
        return false;
    *value = f;
    return true;
}

struct Corner {
    int position;
    int texture; // -1 none
};

struct ObjData {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> texCoords;
    std::vector<Corner> corners; // three per triangle
};

// One statement's tokens as text views; the slow path keeps its own strings alive.
struct Token {
    const char *begin;
    const char *end;
    bool is(const char *word) const
    {
        const size_t n = std::strlen(word);
        return size_t(end - begin) == n && std::memcmp(begin, word, n) == 0;
    }
};

bool parseCornerIndex(const char *b, const char *e, int *value)
{
    return parseObjInt(b, e, value);
}

class ObjParser {
public:
    explicit ObjParser(const QString &path) : m_path(path) {}
    ObjData data;

    // Typical sizes of the statements, so that the lists of a large file are not copied
    // while they grow; reserved memory that is never written costs no pages.
    void reserveFor(qint64 fileSize)
    {
        const size_t bytes = size_t(std::clamp<qint64>(fileSize, 0, qint64(1) << 31));
        data.positions.reserve(bytes / 24);
        data.texCoords.reserve(bytes / 24);
        data.corners.reserve(bytes / 5);
    }

    void line(const char *begin, const char *end, qint64 number)
    {
        const char *hash = static_cast<const char *>(std::memchr(begin, '#', size_t(end - begin)));
        if (hash)
            end = hash;
        for (const char *p = begin; p < end; ++p) {
            if (static_cast<unsigned char>(*p) >= 0x80) {
                unicodeLine(begin, end, number);
                return;
            }
        }
        m_tokens.clear();
        const char *p = begin;
        while (p < end) {
            while (p < end && isObjSpace(*p))
                ++p;
            const char *start = p;
            while (p < end && !isObjSpace(*p))
                ++p;
            if (p > start)
                m_tokens.push_back({start, p});
        }
        statement(number);
    }

private:
    // Text with non-ASCII characters: Qt's own idea of white space decides the tokens.
    void unicodeLine(const char *begin, const char *end, qint64 number)
    {
        const QString text = QString::fromUtf8(begin, qsizetype(end - begin)).simplified();
        if (text.isEmpty())
            return;
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        m_unicode.clear();
        for (const QString &part : parts)
            m_unicode.push_back(part.toUtf8());
        m_tokens.clear();
        for (const QByteArray &bytes : m_unicode)
            m_tokens.push_back({bytes.constData(), bytes.constData() + bytes.size()});
        statement(number);
    }

    void statement(qint64 number)
    {
        if (m_tokens.empty())
            return;
        const Token &head = m_tokens.front();
        if (head.is("v") && m_tokens.size() >= 4) {
            std::array<float, 3> p;
            for (int i = 0; i < 3; ++i) {
                if (!parseObjFloat(m_tokens[1 + i].begin, m_tokens[1 + i].end, &p[i]) || !std::isfinite(p[i]))
                    return;
            }
            data.positions.push_back(p);
        } else if (head.is("vt") && m_tokens.size() >= 3) {
            std::array<float, 2> t;
            for (int i = 0; i < 2; ++i) {
                if (!parseObjFloat(m_tokens[1 + i].begin, m_tokens[1 + i].end, &t[i]) || !std::isfinite(t[i]))
                    return;
            }
            data.texCoords.push_back(t);
        } else if (head.is("f") && m_tokens.size() >= 4) {
            face(number);
        }
    }

    void face(qint64 number)
    {
        m_face.clear();
        const qint64 positionCount = qint64(data.positions.size());
        const qint64 texCount = qint64(data.texCoords.size());
        for (size_t i = 1; i < m_tokens.size(); ++i) {
            const char *b = m_tokens[i].begin, *e = m_tokens[i].end;
            const char *slash = static_cast<const char *>(std::memchr(b, '/', size_t(e - b)));
            int n = 0;
            if (!parseCornerIndex(b, slash ? slash : e, &n) || n == 0) {
                invalidFace(number);
                return;
            }
            const qint64 position = n > 0 ? qint64(n) - 1 : positionCount + n;
            if (position < 0 || position >= positionCount) {
                invalidFace(number);
                return;
            }
            int texture = -1;
            if (slash) {
                const char *tb = slash + 1;
                const char *te = static_cast<const char *>(std::memchr(tb, '/', size_t(e - tb)));
                int t = 0;
                if (parseCornerIndex(tb, te ? te : e, &t) && t != 0) {
                    const qint64 index = t > 0 ? qint64(t) - 1 : texCount + t;
                    if (index >= 0 && index < texCount)
                        texture = int(index);
                }
            }
            m_face.push_back({int(position), texture});
        }
        for (size_t i = 2; i < m_face.size(); ++i) {
            data.corners.push_back(m_face[0]);
            data.corners.push_back(m_face[i - 1]);
            data.corners.push_back(m_face[i]);
        }
    }

    void invalidFace(qint64 number) { qWarning() << "Skipping invalid OBJ face at line" << number << m_path; }

    QString m_path;
    std::vector<Token> m_tokens;
    std::vector<QByteArray> m_unicode;
    std::vector<Corner> m_face;
};

// Feeds the file to the parser line by line, reading it in large blocks.
bool parseFile(QFile &file, ObjParser &parser)
{
    constexpr qsizetype kBlock = qsizetype(1) << 22;
    std::vector<char> buffer(static_cast<size_t>(kBlock));
    size_t filled = 0;
    qint64 lineNumber = 0;
    for (;;) {
        if (buffer.size() - filled < size_t(kBlock / 2))
            buffer.resize(buffer.size() * 2);
        const qint64 got = file.read(buffer.data() + filled, qint64(buffer.size() - filled));
        if (got < 0)
            return false;
        const bool atEnd = got == 0;
        filled += size_t(got);
        const char *p = buffer.data();
        const char *end = p + filled;
        for (;;) {
            const char *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!newline)
                break;
            parser.line(p, newline, ++lineNumber);
            p = newline + 1;
        }
        if (atEnd) {
            if (p < end)
                parser.line(p, end, ++lineNumber);
            return true;
        }
        const size_t rest = size_t(end - p);
        std::memmove(buffer.data(), p, rest);
        filled = rest;
    }
}

void buildMesh(const ObjData &data, GuideObject &object, std::array<float, 3> &centre)
{
    std::array<float, 3> lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::max()};
    std::array<float, 3> hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max()};
    for (const Corner &c : data.corners) {
        const auto &p = data.positions[size_t(c.position)];
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    std::array<float, 3> extent;
    for (int k = 0; k < 3; ++k) {
        centre[k] = (lo[k] + hi[k]) * 0.5f;
        extent[k] = std::max(hi[k] - lo[k], 0.001f);
    }
    const qsizetype count = qsizetype(data.corners.size());
    object.meshColorVertices.resize(count);
    object.meshTexturedVertices.resize(count);
    D3D11SceneWidget::ColorVertex *colored = object.meshColorVertices.data();
    TexturedVertex *textured = object.meshTexturedVertices.data();
    for (qsizetype t = 0; t < count; t += 3) {
        float q[3][3];
        for (int k = 0; k < 3; ++k) {
            const auto &p = data.positions[size_t(data.corners[size_t(t + k)].position)];
            q[k][0] = p[0] - centre[0];
            q[k][1] = p[1] - centre[1];
            q[k][2] = p[2] - centre[2];
        }
        const float e1x = q[1][0] - q[0][0], e1y = q[1][1] - q[0][1], e1z = q[1][2] - q[0][2];
        const float e2x = q[2][0] - q[0][0], e2y = q[2][1] - q[0][1], e2z = q[2][2] - q[0][2];
        const float nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        float shade = 0.66f;
        if (len > 1e-6f)
            shade = 0.58f + 0.2f * std::fabs(nz / len) + 0.14f * std::max(ny / len, 0.0f);
        shade = std::clamp(shade, 0.45f, 0.92f);
        for (int k = 0; k < 3; ++k) {
            colored[t + k] = {q[k][0], q[k][1], q[k][2], 0.54f * shade, 0.56f * shade, 0.58f * shade, 1.0f};
            const int tex = data.corners[size_t(t + k)].texture;
            float u, v;
            if (tex >= 0) {
                u = data.texCoords[size_t(tex)][0];
                v = 1.0f - data.texCoords[size_t(tex)][1];
            } else {
                u = std::clamp((q[k][0] + extent[0] / 2.0f) / extent[0], 0.0f, 1.0f);
                v = std::clamp(1.0f - (q[k][1] + extent[1] / 2.0f) / extent[1], 0.0f, 1.0f);
            }
            textured[t + k] = {q[k][0], q[k][1], q[k][2], u, v};
        }
    }
    object.halfWidth = std::max(extent[0] / 2.0f, 0.001f);
    object.halfHeight = std::max(extent[1] / 2.0f, 0.001f);
    object.halfDepth = std::max(extent[2] / 2.0f, 0.001f);
    object.widthMm = std::max(1, int(std::lroundf(extent[0] * 1000.0f)));
    object.heightMm = std::max(1, int(std::lroundf(extent[1] * 1000.0f)));
}

int cacheCost(const GuideObject &object)
{
    const double bytes = 28.0 * double(object.meshColorVertices.size()) + 20.0 * double(object.meshTexturedVertices.size());
    return std::max(1, int(std::ceil(bytes / 1048576.0)));
}

void setReadError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

bool readObjFile(const QString &path, GuideObject &object, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        setReadError(error, QStringLiteral("OBJ file does not exist."));
        return false;
    }
    const QString absolutePath = info.absoluteFilePath();
    const QString key = QStringLiteral("%1\n%2\n%3")
                            .arg(absolutePath)
                            .arg(info.size())
                            .arg(info.lastModified().toMSecsSinceEpoch());
    if (const GuideObject *cached = objMeshCache().object(key)) {
        object = *cached;
        return true;
    }

    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        setReadError(error, file.errorString());
        return false;
    }
    ObjParser parser(path);
    parser.reserveFor(file.size());
    if (!parseFile(file, parser)) {
        setReadError(error, file.errorString());
        return false;
    }
    ObjData data = std::move(parser.data);
    if (data.positions.empty() || data.corners.empty()) {
        setReadError(error, QStringLiteral("OBJ has no valid vertices/faces."));
        return false;
    }

    GuideObject mesh;
    std::array<float, 3> centre;
    buildMesh(data, mesh, centre);
    data = ObjData();
    mesh.kind = 6;
    mesh.name = info.completeBaseName().isEmpty() ? QStringLiteral("OBJ") : info.completeBaseName();
    mesh.sourceFilePath = absolutePath;
    mesh.objSourceCenterX = centre[0];
    mesh.objSourceCenterY = centre[1];
    mesh.objSourceCenterZ = centre[2];
    mesh.objSourceCenterValid = true;
    mesh.textureVisible = false;
    mesh.positionY = 0.0f;
    mesh.pivotBottomCenter = true;
    mesh.geometryDirty = true;
    mesh.textureDirty = false;
    mesh.labelTexturesDirty = false;

    objMeshCache().insert(key, new GuideObject(mesh), cacheCost(mesh));
    object = std::move(mesh);
    return true;
}

void clearObjMeshCache()
{
    objMeshCache().clear();
}

bool parseObjFloat(const char *begin, const char *end, float *value)
{
    // The plain decimal forms are converted here; anything else (inf, nan, odd spellings,
    // very long digit strings) is left to Qt itself, so both agree by construction.
    double d = 0.0;
    if (parsePlainDecimal(begin, end, &d))
        return doubleToFloat(d, value);
    bool ok = false;
    const float f = QString::fromLatin1(begin, qsizetype(end - begin)).toFloat(&ok);
    if (ok)
        *value = f;
    return ok;
}

bool parseObjInt(const char *begin, const char *end, int *value)
{
    const char *p = begin;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p < end && end - p <= 10) {
        qint64 n = 0;
        const char *q = p;
        while (q < end && isObjDigit(*q))
            n = n * 10 + (*q++ - '0');
        if (q == end) {
            if (negative)
                n = -n;
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                return false;
            *value = int(n);
            return true;
        }
    }
    bool ok = false;
    const int n = QString::fromLatin1(begin, qsizetype(end - begin)).toInt(&ok);
    if (ok)
        *value = n;
    return ok;
}
