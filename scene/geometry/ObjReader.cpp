#include "scene/geometry/ObjReader.h"

#include "platform/threads/WorkerPools.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/TextChunks.h"

#include <QCache>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// One statement's tokens as text views; lines with other than ASCII keep their own strings.
struct Token {
    const char *begin;
    const char *end;
    bool is(const char *word) const
    {
        const size_t n = std::strlen(word);
        return size_t(end - begin) == n && std::memcmp(begin, word, n) == 0;
    }
};

class LineTokens {
public:
    std::vector<Token> tokens;

    // The statement of one line without its comment; false when nothing is left.
    bool split(const char *begin, const char *end)
    {
        tokens.clear();
        // One pass: tokens end at white space, the statement at "#"; a byte past ASCII sends
        // the whole line Qt's way.
        const char *p = begin, *start = nullptr;
        for (; p < end; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c >= 0x80) {
                const char *hash = static_cast<const char *>(std::memchr(begin, '#', size_t(end - begin)));
                tokens.clear();
                return unicodeLine(begin, hash ? hash : end);
            }
            if (c == '#')
                break;
            if (isObjSpace(char(c))) {
                if (start)
                    tokens.push_back({start, p});
                start = nullptr;
            } else if (!start) {
                start = p;
            }
        }
        if (start)
            tokens.push_back({start, p});
        return !tokens.empty();
    }

private:
    // Text with non-ASCII characters: Qt's own idea of white space decides the tokens.
    bool unicodeLine(const char *begin, const char *end)
    {
        const QString text = QString::fromUtf8(begin, qsizetype(end - begin)).simplified();
        if (text.isEmpty())
            return false;
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        unicode.clear();
        for (const QString &part : parts)
            unicode.push_back(part.toUtf8());
        for (const QByteArray &bytes : unicode)
            tokens.push_back({bytes.constData(), bytes.constData() + bytes.size()});
        return !tokens.empty();
    }

    std::vector<QByteArray> unicode;
};

// Up to n tokens of an ASCII statement from p on, each up to white space, "#" or the line's
// end; their number, or -1 when a byte past ASCII is met, which leaves the line to LineTokens.
int plainTokens(const char *p, const char *end, Token *out, int n)
{
    int count = 0;
    while (count < n) {
        while (p < end && isObjSpace(*p))
            ++p;
        if (p == end || *p == '#')
            return count;
        const char *start = p;
        for (; p < end && !isObjSpace(*p) && *p != '#'; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80)
                return -1;
        out[count++] = {start, p};
    }
    return count;
}

// A plain decimal of up to 15 digits from p on ("-12.5", "3", ".25"), ended by white space, "#"
// or the line's end: where it ends, or null for any other spelling. Such a mantissa is below
// 2^53 and its power of ten exact, so the one division is parsePlainDecimal's own result.
const char *plainDecimal(const char *p, const char *end, float *value)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    for (; p < end && isObjDigit(*p); ++p, ++digits)
        mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    if (p < end && *p == '.')
        for (++p; p < end && isObjDigit(*p); ++p, ++fraction)
            mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    digits += fraction;
    if (digits == 0 || digits > 15 || (p < end && *p != '#' && !isObjSpace(*p)))
        return nullptr;
    const double d = double(mantissa) / kPowers[fraction];
    *value = float(negative ? -d : d);
    return p;
}

// The first want numbers of a statement from p on, split as plainTokens splits them and read
// as parseObjFloat reads them: 1 when all are finite, 0 when the line makes no point, -1 when a
// byte past ASCII among them leaves the line to LineTokens.
int plainNumbers(const char *p, const char *end, float *value, int want)
{
    bool ok = true;
    for (int i = 0; i < want; ++i) {
        while (p < end && isObjSpace(*p))
            ++p;
        if (p == end || *p == '#')
            return 0;
        if (ok) {
            if (const char *after = plainDecimal(p, end, &value[i])) {
                p = after;
                continue;
            }
        }
        const char *start = p;
        for (; p < end && !isObjSpace(*p) && *p != '#'; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80)
                return -1;
        ok = ok && parseObjFloat(start, p, &value[i]) && std::isfinite(value[i]);
    }
    return ok ? 1 : 0;
}

// The first byte of a line's statement when that alone tells it is none of the wanted ones:
// an ASCII byte that is not white space. Anything else needs the whole line split.
bool startsWithOther(const char *begin, const char *end, char wanted)
{
    const char *p = begin;
    while (p < end && isObjSpace(*p))
        ++p;
    if (p == end)
        return true;
    const unsigned char c = static_cast<unsigned char>(*p);
    return c < 0x80 && *p != wanted;
}

using ColorVertex = D3D11SceneWidget::ColorVertex;

struct Bounds {
    std::array<float, 3> lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::max()};
    std::array<float, 3> hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max()};
    void add(const std::array<float, 3> &p)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
};

// A triangle's texture coordinate not given by the file: the planar one is made later.
constexpr float kNoTexCoord = std::numeric_limits<float>::quiet_NaN();

constexpr int kPlainCorners = 16;

// One run of whole lines of the file. The first pass reads its positions and texture
// coordinates and notes, per face statement, how many of them were read before it, and how
// many triangles its faces can make at most; the second pass, with the counts of the runs
// before it known, writes its faces' triangles straight into the mesh's lists, untransformed.
struct ObjChunk {
    QByteArrayView text;
    qint64 lines = 0;
    // This run's stretch of the file's positions and texture coordinates, room enough for
    // the shortest statements.
    std::array<float, 3> *positions = nullptr;
    std::array<float, 2> *texCoords = nullptr;
    size_t positionsRead = 0, texCoordsRead = 0;
    struct Counts {
        qint64 face; // the first face statement these counts hold for
        int positions;
        int texCoords;
    };
    std::vector<Counts> counts;
    qint64 faceStatements = 0;
    size_t triangleBound = 0;  // what the faces make when all are valid
    size_t firstTriangle = 0;  // where the second pass writes them
    size_t triangles = 0;      // what it wrote
    Bounds bounds;             // of the corners written
    std::vector<qint64> invalidLines; // of the whole file

    // Where the first face statement starts and the last one ends, and the lines before the
    // first: the faces' pass need look at no other line.
    qsizetype facesFrom = 0, facesTo = 0;
    qint64 linesBeforeFaces = 0;

    // The lines of text from byte from on, up to byte to.
    template <typename Line>
    void forEachLine(qsizetype from, qsizetype to, Line &&line) const
    {
        const char *p = text.data() + from, *end = text.data() + to;
        while (p < end) {
            const char *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            const char *stop = newline ? newline : end;
            line(p, stop);
            p = stop + 1;
        }
    }

    // Each counted statement is a line of its own: "v" and three numbers take at least 7
    // bytes and "vt" and two at least 6, each with its line feed but the text's last line.
    static size_t positionRoom(qsizetype bytes) { return size_t(bytes + 1) / 8; }
    static size_t texCoordRoom(qsizetype bytes) { return size_t(bytes + 1) / 7; }

    void readPoints()
    {
        LineTokens split;
        forEachLine(0, text.size(), [&](const char *begin, const char *end) {
            ++lines;
            // "v" and "vt" at the line's start: their numbers are all that is read, so a plain
            // line need not be split whole.
            if (end - begin > 2 && begin[0] == 'v') {
                const bool uv = begin[1] == 't';
                if (isObjSpace(begin[uv ? 2 : 1])) {
                    float value[3];
                    const int read = plainNumbers(begin + (uv ? 3 : 2), end, value, uv ? 2 : 3);
                    if (read >= 0) {
                        if (read == 0)
                            return;
                        if (uv)
                            texCoords[texCoordsRead++] = {value[0], value[1]};
                        else
                            positions[positionsRead++] = {value[0], value[1], value[2]};
                        return;
                    }
                }
            }
            if (startsWithOther(begin, end, 'v') && startsWithOther(begin, end, 'f'))
                return;
            if (isFaceStatement(begin, end)) {
                countFace(begin, end, split);
                return;
            }
            if (!split.split(begin, end))
                return;
            const std::vector<Token> &t = split.tokens;
            const Token &head = t.front();
            if (head.is("v") && t.size() >= 4) {
                std::array<float, 3> p;
                for (int i = 0; i < 3; ++i)
                    if (!parseObjFloat(t[1 + i].begin, t[1 + i].end, &p[i]) || !std::isfinite(p[i]))
                        return;
                positions[positionsRead++] = p;
            } else if (head.is("vt") && t.size() >= 3) {
                std::array<float, 2> uv;
                for (int i = 0; i < 2; ++i)
                    if (!parseObjFloat(t[1 + i].begin, t[1 + i].end, &uv[i]) || !std::isfinite(uv[i]))
                        return;
                texCoords[texCoordsRead++] = uv;
            } else if (head.is("f")) {
                countFace(begin, end, split);
            }
        });
    }

    void countFace(const char *begin, const char *end, LineTokens &split)
    {
        int n = isPlainFace(begin, end) ? plainCornerCount(begin + 2, end) : -1;
        if (n < 0) {
            Token plain[kPlainCorners + 1];
            const Token *tokens = nullptr;
            n = faceCorners(begin, end, split, plain, &tokens);
        }
        if (n >= 3)
            triangleBound += size_t(n - 2);
        if (faceStatements == 0) {
            facesFrom = begin - text.data();
            linesBeforeFaces = lines - 1;
        }
        facesTo = end - text.data();
        if (counts.empty() || counts.back().positions != int(positionsRead) ||
            counts.back().texCoords != int(texCoordsRead))
            counts.push_back({faceStatements, int(positionsRead), int(texCoordsRead)});
        ++faceStatements;
    }

    // A face statement's corner tokens, split in place when the line starts with a plain face,
    // else by LineTokens; -1 when the line is no face. Both passes split a face alike.
    static int faceCorners(const char *begin, const char *end, LineTokens &split, Token *plain, const Token **tokens)
    {
        if (isPlainFace(begin, end)) {
            const int n = plainTokens(begin + 2, end, plain, kPlainCorners + 1);
            if (n >= 0 && n <= kPlainCorners) {
                *tokens = plain;
                return n;
            }
        }
        if (startsWithOther(begin, end, 'f') || !split.split(begin, end) || !split.tokens.front().is("f"))
            return -1;
        *tokens = split.tokens.data() + 1;
        return int(split.tokens.size()) - 1;
    }

    static bool isPlainFace(const char *begin, const char *end)
    {
        return end - begin > 1 && begin[0] == 'f' && isObjSpace(begin[1]);
    }

    // The corners of an ASCII statement from p on; -1 when a byte past ASCII is met. An ASCII
    // line splits alike in place and by LineTokens, so this holds for any number of corners.
    static int plainCornerCount(const char *p, const char *end)
    {
        int count = 0;
        bool inCorner = false;
        if constexpr (std::endian::native == std::endian::little) {
            // A word at a time while it holds neither "#" nor a byte past ASCII: the high bit of
            // each byte that is no white space, and of each that starts a corner.
            constexpr std::uint64_t ones = 0x0101010101010101u, highs = ones * 0x80, lows = ones * 0x7F;
            for (; end - p >= 8; p += 8) {
                std::uint64_t word;
                std::memcpy(&word, p, sizeof word);
                const std::uint64_t hash = word ^ (ones * '#');
                if ((word & highs) || (~((hash + lows) | hash | lows)))
                    break;
                const std::uint64_t blank = word ^ (ones * ' ');
                const std::uint64_t blanks = ~((blank + lows) | blank | lows);
                const std::uint64_t controls =
                    (word + ones * (0x80 - '\t')) & ~(word + ones * (0x80 - '\r' - 1)) & highs;
                const std::uint64_t filled = ~(blanks | controls) & highs;
                const std::uint64_t starts = filled & ~((filled << 8) | (inCorner ? 0x80u : 0u));
                count += int(((starts >> 7) * ones) >> 56); // their sum in the top byte
                inCorner = (filled >> 63) != 0;
            }
        }
        for (; p < end && *p != '#'; ++p) {
            if (static_cast<unsigned char>(*p) >= 0x80)
                return -1;
            const bool space = isObjSpace(*p);
            count += !space && !inCorner;
            inCorner = !space;
        }
        return count;
    }

    // "f" and a blank as the statement's start make it a face whatever follows, so the first
    // pass need not split it.
    static bool isFaceStatement(const char *begin, const char *end)
    {
        const char *p = begin;
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        return end - p >= 2 && p[0] == 'f' && (p[1] == ' ' || p[1] == '\t');
    }

    // positionsBefore, texCoordsBefore and linesBefore: the totals of the runs before this one.
    // Each corner goes to coloured with its position and to textured with its texture
    // coordinate (u as kNoTexCoord when there is none), from firstTriangle on.
    void readFaces(qint64 positionsBefore, qint64 texCoordsBefore, qint64 linesBefore,
                   const std::array<float, 3> *allPositions, const std::array<float, 2> *allTexCoords,
                   ColorVertex *coloured, TexturedVertex *textured, bool releaseText)
    {
        constexpr qsizetype kReleaseStep = qsizetype(1) << 20;
        const char *released = text.data();
        LineTokens split;
        Token plain[kPlainCorners + 1];
        Corner plainCorners[kPlainCorners];
        std::vector<Corner> face;
        qint64 lineNumber = linesBefore + linesBeforeFaces, faceIndex = 0;
        size_t countsAt = 0;
        ColorVertex *c = coloured + 3 * firstTriangle;
        TexturedVertex *t = textured + 3 * firstTriangle;
        // Kept apart from the member while the lists are written, so it can stay in registers.
        Bounds box;
        const auto corner = [&](const Corner &k) {
            const std::array<float, 3> &p = allPositions[size_t(k.position)];
            box.add(p);
            *c++ = {p[0], p[1], p[2], 0.0f, 0.0f, 0.0f, 1.0f};
            if (k.texture >= 0) {
                const std::array<float, 2> &uv = allTexCoords[size_t(k.texture)];
                *t++ = {0.0f, 0.0f, 0.0f, uv[0], 1.0f - uv[1]};
            } else {
                *t++ = {0.0f, 0.0f, 0.0f, kNoTexCoord, 0.0f};
            }
        };
        forEachLine(facesFrom, facesTo, [&](const char *begin, const char *end) {
            ++lineNumber;
            if (releaseText && begin - released >= kReleaseStep) {
                releaseMappedPages(released, begin);
                released = begin;
            }
            if (startsWithOther(begin, end, 'f'))
                return;
            while (countsAt + 1 < counts.size() && counts[countsAt + 1].face <= faceIndex)
                ++countsAt;
            const qint64 positionCount = positionsBefore + counts[countsAt].positions;
            const qint64 texCount = texCoordsBefore + counts[countsAt].texCoords;
            const Corner *corners = plainCorners;
            bool valid = true;
            int n = -1;
            if (isPlainFace(begin, end))
                n = readPlainFace(begin + 2, end, positionCount, texCount, plainCorners, &valid);
            if (n < 0) {
                const Token *tokens = nullptr;
                n = faceCorners(begin, end, split, plain, &tokens);
                if (n < 0)
                    return;
                if (n >= 3) {
                    valid = readFace(tokens, n, positionCount, texCount, face);
                    corners = face.data();
                }
            }
            ++faceIndex;
            if (n < 3)
                return;
            if (!valid) {
                invalidLines.push_back(lineNumber);
                return;
            }
            if (triangles + size_t(n) - 2 > triangleBound)
                return; // the first pass split this face alike, so never; the lists end there
            for (int i = 2; i < n; ++i) {
                corner(corners[0]);
                corner(corners[i - 1]);
                corner(corners[i]);
            }
            triangles += size_t(n) - 2;
        });
        bounds = box;
        if (releaseText)
            releaseMappedPages(released, text.data() + text.size());
    }

    // One index of a plain face's corner from p on, up to "/", white space, "#" or end, where p
    // is left. Plain short integers are read here, the rest as readFace reads them; false with
    // *foreign set when the index holds a byte past ASCII.
    static bool plainIndex(const char *&p, const char *end, int *value, bool *foreign)
    {
        const char *start = p;
        const bool negative = p < end && *p == '-';
        p += negative;
        const char *digits = p;
        int n = 0;
        while (p < end && isObjDigit(*p) && p - digits < 9)
            n = n * 10 + (*p++ - '0');
        if (p > digits && (p == end || *p == '/' || *p == '#' || isObjSpace(*p))) {
            *value = negative ? -n : n;
            return true;
        }
        for (; p < end && *p != '/' && *p != '#' && !isObjSpace(*p); ++p)
            if (static_cast<unsigned char>(*p) >= 0x80)
                *foreign = true;
        return !*foreign && parseObjInt(start, p, value);
    }

    // A plain face's corners read in one walk, as faceCorners and readFace would read them:
    // their number, or -1 when the line is left to them (a byte past ASCII, or more corners
    // than fit). *valid is false when a corner names no position read so far.
    static int readPlainFace(const char *p, const char *end, qint64 positionCount, qint64 texCount, Corner *face,
                             bool *valid)
    {
        int count = 0;
        bool foreign = false;
        for (;;) {
            while (p < end && isObjSpace(*p))
                ++p;
            if (p == end || *p == '#')
                return count;
            if (count == kPlainCorners)
                return -1;
            Corner &k = face[count++];
            int n = 0;
            if (*valid && plainIndex(p, end, &n, &foreign) && n != 0) {
                const qint64 position = n > 0 ? qint64(n) - 1 : positionCount + n;
                *valid = position >= 0 && position < positionCount;
                k = {int(position), -1};
                int t = 0;
                if (*valid && p < end && *p == '/' && plainIndex(++p, end, &t, &foreign) && t != 0) {
                    const qint64 index = t > 0 ? qint64(t) - 1 : texCount + t;
                    if (index >= 0 && index < texCount)
                        k.texture = int(index);
                }
            } else {
                *valid = false;
            }
            // What follows the texture index, and the rest of an invalid face, is only looked through.
            for (; p < end && *p != '#' && !isObjSpace(*p); ++p)
                if (static_cast<unsigned char>(*p) >= 0x80)
                    foreign = true;
            if (foreign)
                return -1;
        }
    }

    static const char *slashIn(const char *b, const char *e)
    {
        for (; b < e; ++b)
            if (*b == '/')
                return b;
        return nullptr;
    }

    static bool readFace(const Token *tokens, int count, qint64 positionCount, qint64 texCount,
                         std::vector<Corner> &face)
    {
        face.clear();
        for (int i = 0; i < count; ++i) {
            const char *b = tokens[i].begin, *e = tokens[i].end;
            const char *slash = slashIn(b, e);
            int n = 0;
            if (!parseObjInt(b, slash ? slash : e, &n) || n == 0)
                return false;
            const qint64 position = n > 0 ? qint64(n) - 1 : positionCount + n;
            if (position < 0 || position >= positionCount)
                return false;
            int texture = -1;
            if (slash) {
                const char *tb = slash + 1;
                const char *te = slashIn(tb, e);
                int t = 0;
                if (parseObjInt(tb, te ? te : e, &t) && t != 0) {
                    const qint64 index = t > 0 ? qint64(t) - 1 : texCount + t;
                    if (index >= 0 && index < texCount)
                        texture = int(index);
                }
            }
            face.push_back({int(position), texture});
        }
        return true;
    }
};

struct ObjData {
    size_t positionCount = 0;
    size_t triangles = 0;
    QList<ColorVertex> coloured;     // corners in file order, untransformed
    QList<TexturedVertex> textured;  // their texture coordinates, u kNoTexCoord for none
    std::vector<size_t> firstTriangles, triangleCounts; // of each run, in the lists
    Bounds bounds;
};

// releaseText: text is a file's mapping, given back as the faces are read, so that it and
// the mesh written meanwhile do not both count in full.
ObjData parseObjText(QByteArrayView text, const QString &path, bool releaseText)
{
    ObjData data;
    const std::vector<QByteArrayView> runs = splitAtLineEnds(text, textChunkCount(text.size()), qsizetype(1) << 20);
    std::vector<ObjChunk> chunks(runs.size());
    size_t positionRoom = 0, texCoordRoom = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        chunks[i].text = runs[i];
        positionRoom += ObjChunk::positionRoom(runs[i].size());
        texCoordRoom += ObjChunk::texCoordRoom(runs[i].size());
    }
    // One array each, every run writing its own stretch, then closed up in place: no run's
    // list is grown, copied or freed.
    ReservedArray<std::array<float, 3>> positions(positionRoom);
    ReservedArray<std::array<float, 2>> texCoords(texCoordRoom);
    positionRoom = texCoordRoom = 0;
    for (ObjChunk &chunk : chunks) {
        chunk.positions = positions.data() + positionRoom;
        chunk.texCoords = texCoords.data() + texCoordRoom;
        positionRoom += ObjChunk::positionRoom(chunk.text.size());
        texCoordRoom += ObjChunk::texCoordRoom(chunk.text.size());
    }
    const int count = int(chunks.size());
    forEachOnFreePoolThreads(count, [&chunks](int i) { chunks[size_t(i)].readPoints(); });

    const size_t chunkCount = chunks.size();
    std::vector<qint64> positionsBefore(chunkCount), texCoordsBefore(chunkCount), linesBefore(chunkCount);
    size_t positionTotal = 0, texTotal = 0, triangleBound = 0;
    qint64 lineTotal = 0;
    for (size_t i = 0; i < chunkCount; ++i) {
        ObjChunk &chunk = chunks[i];
        positionsBefore[i] = qint64(positionTotal);
        texCoordsBefore[i] = qint64(texTotal);
        linesBefore[i] = lineTotal;
        chunk.firstTriangle = triangleBound;
        positionTotal += chunk.positionsRead;
        texTotal += chunk.texCoordsRead;
        lineTotal += chunk.lines;
        triangleBound += chunk.triangleBound;
    }
    // Indices past what an int holds could not be written in a face anyway.
    const size_t kMaxEntries = size_t(std::numeric_limits<int>::max());
    if (positionTotal > kMaxEntries || texTotal > kMaxEntries)
        return {};
    size_t positionsAt = 0, texCoordsAt = 0;
    for (ObjChunk &chunk : chunks) {
        if (chunk.positionsRead > 0 && chunk.positions != positions.data() + positionsAt)
            std::memmove(positions.data() + positionsAt, chunk.positions, chunk.positionsRead * sizeof(*chunk.positions));
        if (chunk.texCoordsRead > 0 && chunk.texCoords != texCoords.data() + texCoordsAt)
            std::memmove(texCoords.data() + texCoordsAt, chunk.texCoords, chunk.texCoordsRead * sizeof(*chunk.texCoords));
        positionsAt += chunk.positionsRead;
        texCoordsAt += chunk.texCoordsRead;
    }
    positions.releaseFrom(positionTotal);
    texCoords.releaseFrom(texTotal);
    data.positionCount = positionTotal;
    // Each worker first writes its own part of the lists, so the page faults of a large mesh
    // are taken on every core. Ordinary pages: right after another large process has freed
    // its memory, clearing fresh huge ones takes several times as long as the whole read.
    data.coloured = unwrittenList<ColorVertex>(qsizetype(3 * triangleBound));
    data.textured = unwrittenList<TexturedVertex>(qsizetype(3 * triangleBound));
    ColorVertex *coloured = data.coloured.data();
    TexturedVertex *textured = data.textured.data();
    forEachOnFreePoolThreads(count, [&](int i) {
        chunks[size_t(i)].readFaces(positionsBefore[size_t(i)], texCoordsBefore[size_t(i)], linesBefore[size_t(i)],
                                    positions.data(), texCoords.data(), coloured, textured, releaseText);
    });

    // Invalid faces leave gaps, closed here in file order.
    size_t at = 0;
    for (ObjChunk &chunk : chunks) {
        if (chunk.firstTriangle != at && chunk.triangles > 0) {
            std::memmove(coloured + 3 * at, coloured + 3 * chunk.firstTriangle,
                         3 * chunk.triangles * sizeof(ColorVertex));
            std::memmove(textured + 3 * at, textured + 3 * chunk.firstTriangle,
                         3 * chunk.triangles * sizeof(TexturedVertex));
        }
        data.firstTriangles.push_back(at);
        data.triangleCounts.push_back(chunk.triangles);
        at += chunk.triangles;
        for (int k = 0; k < 3; ++k) {
            data.bounds.lo[k] = std::min(data.bounds.lo[k], chunk.bounds.lo[k]);
            data.bounds.hi[k] = std::max(data.bounds.hi[k], chunk.bounds.hi[k]);
        }
        for (const qint64 line : chunk.invalidLines)
            qWarning() << "Skipping invalid OBJ face at line" << line << path;
    }
    data.triangles = at;
    data.coloured.resize(qsizetype(3 * at));
    data.textured.resize(qsizetype(3 * at));
    return data;
}

// The corners centred on the bounds, flat-shaded, with planar texture coordinates where the
// file gave none.
void buildMesh(ObjData &data, GuideObject &object, std::array<float, 3> &centre)
{
    const Bounds &all = data.bounds;
    std::array<float, 3> extent;
    for (int k = 0; k < 3; ++k) {
        centre[k] = (all.lo[k] + all.hi[k]) * 0.5f;
        extent[k] = std::max(all.hi[k] - all.lo[k], 0.001f);
    }
    ColorVertex *colouredAll = data.coloured.data();
    TexturedVertex *texturedAll = data.textured.data();
    forEachOnFreePoolThreads(int(data.firstTriangles.size()), [&](int i) {
        ColorVertex *colored = colouredAll + 3 * data.firstTriangles[size_t(i)];
        TexturedVertex *textured = texturedAll + 3 * data.firstTriangles[size_t(i)];
        const size_t n = 3 * data.triangleCounts[size_t(i)];
        for (size_t t = 0; t + 2 < n; t += 3) {
            float q[3][3];
            for (int k = 0; k < 3; ++k) {
                const ColorVertex &p = colored[t + size_t(k)];
                q[k][0] = p.x - centre[0];
                q[k][1] = p.y - centre[1];
                q[k][2] = p.z - centre[2];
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
                colored[t + size_t(k)] = {q[k][0], q[k][1], q[k][2], 0.54f * shade, 0.56f * shade, 0.58f * shade, 1.0f};
                TexturedVertex &out = textured[t + size_t(k)];
                float u = out.u, v = out.v;
                if (std::isnan(u)) {
                    u = std::clamp((q[k][0] + extent[0] / 2.0f) / extent[0], 0.0f, 1.0f);
                    v = std::clamp(1.0f - (q[k][1] + extent[1] / 2.0f) / extent[1], 0.0f, 1.0f);
                }
                out = {q[k][0], q[k][1], q[k][2], u, v};
            }
        }
    });
    object.meshColorVertices = std::move(data.coloured);
    object.meshTexturedVertices = std::move(data.textured);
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

namespace {

// mapped: the bytes are a file's mapping, whose pages the faces' pass may give back.
ObjData parseBytes(QByteArrayView bytes, const QString &path, bool mapped = false)
{
    QByteArray scratch;
    const QByteArrayView text = withoutCarriageReturns(bytes, scratch);
    return parseObjText(text, path, mapped && text.data() == bytes.data());
}

bool buildObject(ObjData &data, GuideObject &object, QString *error)
{
    if (data.positionCount == 0 || data.triangles == 0) {
        setReadError(error, QStringLiteral("OBJ has no valid vertices/faces."));
        return false;
    }
    GuideObject mesh;
    std::array<float, 3> centre;
    buildMesh(data, mesh, centre);
    data = ObjData();
    mesh.kind = 6;
    mesh.name = QStringLiteral("OBJ");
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
    object = std::move(mesh);
    return true;
}

} // namespace

bool parseObjBytes(QByteArrayView bytes, const QString &path, GuideObject &object, QString *error)
{
    ObjData data = parseBytes(bytes, path);
    return buildObject(data, object, error);
}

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

    // The file's pages go back before the mesh is built.
    ObjData data;
    if (!withFileBytes(absolutePath, [&](QByteArrayView bytes, bool mapped) { data = parseBytes(bytes, path, mapped); },
                       error))
        return false;
    GuideObject mesh;
    if (!buildObject(data, mesh, error))
        return false;
    mesh.name = info.completeBaseName().isEmpty() ? QStringLiteral("OBJ") : info.completeBaseName();
    mesh.sourceFilePath = absolutePath;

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
