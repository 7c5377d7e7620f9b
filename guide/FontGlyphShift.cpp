#include "guide/FontGlyphShift.h"

#include <QRawFont>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Flags of a simple glyph's points (the TrueType 'glyf' table).
constexpr quint8 kOnCurve = 0x01;
constexpr quint8 kXShort = 0x02;
constexpr quint8 kYShort = 0x04;
constexpr quint8 kRepeat = 0x08;
constexpr quint8 kXSameOrPositive = 0x10;
constexpr quint8 kYSameOrPositive = 0x20;

struct Table {
    quint32 offset = 0;
    quint32 length = 0;
};

quint16 u16(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(data.constData()) + at);
}
qint16 s16(const QByteArray &data, qsizetype at)
{
    return qint16(u16(data, at));
}
quint32 u32(const QByteArray &data, qsizetype at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(data.constData()) + at);
}

std::optional<Table> findTable(const QByteArray &font, const char tag[4])
{
    if (font.size() < 12)
        return std::nullopt;
    const int count = u16(font, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 12 + qsizetype(i) * 16;
        if (entry + 16 > font.size())
            return std::nullopt;
        if (std::memcmp(font.constData() + entry, tag, 4) != 0)
            continue;
        const Table table{u32(font, entry + 8), u32(font, entry + 12)};
        if (qsizetype(table.offset) + table.length > font.size())
            return std::nullopt;
        return table;
    }
    return std::nullopt;
}

// Where a glyph's data lies in the file, from 'loca'.
std::optional<Table> glyphData(const QByteArray &font, quint32 glyph)
{
    const auto head = findTable(font, "head");
    const auto maxp = findTable(font, "maxp");
    const auto loca = findTable(font, "loca");
    const auto glyf = findTable(font, "glyf");
    if (!head || !maxp || !loca || !glyf || head->length < 54 || maxp->length < 6)
        return std::nullopt;
    if (glyph >= u16(font, maxp->offset + 4))
        return std::nullopt;
    const bool longOffsets = s16(font, head->offset + 50) == 1;
    quint32 start = 0;
    quint32 end = 0;
    if (longOffsets) {
        if ((glyph + 2) * 4 > loca->length)
            return std::nullopt;
        start = u32(font, loca->offset + glyph * 4);
        end = u32(font, loca->offset + (glyph + 1) * 4);
    } else {
        if ((glyph + 2) * 2 > loca->length)
            return std::nullopt;
        start = quint32(u16(font, loca->offset + glyph * 2)) * 2;
        end = quint32(u16(font, loca->offset + (glyph + 1) * 2)) * 2;
    }
    if (end < start + 10 || end > glyf->length)
        return std::nullopt;
    return Table{glyf->offset + start, end - start};
}

quint32 glyphIndex(const QByteArray &font, char16_t character)
{
    const QRawFont raw(font, 12);
    if (!raw.isValid())
        return 0;
    return raw.glyphIndexesForString(QString(QChar(character))).value(0);
}

// A simple glyph's points, decoded.
struct SimpleGlyph {
    std::vector<quint16> endPoints;
    QByteArray instructions;
    std::vector<quint8> flags;  // one per point, without repeats
    std::vector<int> xs;        // absolute coordinates
    std::vector<int> ys;
};

std::optional<SimpleGlyph> decodeSimpleGlyph(const QByteArray &font, const Table &where)
{
    const QByteArray g = font.mid(where.offset, where.length);
    const int contours = s16(g, 0);
    if (contours <= 0)
        return std::nullopt;
    SimpleGlyph glyph;
    qsizetype at = 10;
    if (at + contours * 2 + 2 > g.size())
        return std::nullopt;
    for (int i = 0; i < contours; ++i, at += 2)
        glyph.endPoints.push_back(u16(g, at));
    const int points = glyph.endPoints.back() + 1;
    const int instructionLength = u16(g, at);
    at += 2;
    if (at + instructionLength > g.size())
        return std::nullopt;
    glyph.instructions = g.mid(at, instructionLength);
    at += instructionLength;
    while (int(glyph.flags.size()) < points) {
        if (at >= g.size())
            return std::nullopt;
        const quint8 flag = quint8(g.at(at++));
        int times = 1;
        if (flag & kRepeat) {
            if (at >= g.size())
                return std::nullopt;
            times += quint8(g.at(at++));
        }
        for (int i = 0; i < times && int(glyph.flags.size()) < points; ++i)
            glyph.flags.push_back(flag & ~kRepeat);
    }
    const auto readAxis = [&](std::vector<int> &out, quint8 shortBit, quint8 sameBit) {
        int value = 0;
        for (const quint8 flag : glyph.flags) {
            if (flag & shortBit) {
                if (at >= g.size())
                    return false;
                const int delta = quint8(g.at(at++));
                value += (flag & sameBit) ? delta : -delta;
            } else if (!(flag & sameBit)) {
                if (at + 2 > g.size())
                    return false;
                value += s16(g, at);
                at += 2;
            }
            out.push_back(value);
        }
        return true;
    };
    if (!readAxis(glyph.xs, kXShort, kXSameOrPositive) || !readAxis(glyph.ys, kYShort, kYSameOrPositive))
        return std::nullopt;
    return glyph;
}

// The packing of the 'glyf' table: one byte for small steps, none for no step, and runs of
// equal flags folded.
QByteArray encodeSimpleGlyph(const SimpleGlyph &glyph, bool withInstructions)
{
    QByteArray out;
    const auto add16 = [&out](int value) {
        out.append(char((quint16(value) >> 8) & 0xff));
        out.append(char(quint16(value) & 0xff));
    };
    int xMin = glyph.xs.front(), xMax = xMin, yMin = glyph.ys.front(), yMax = yMin;
    for (std::size_t i = 0; i < glyph.xs.size(); ++i) {
        xMin = std::min(xMin, glyph.xs[i]);
        xMax = std::max(xMax, glyph.xs[i]);
        yMin = std::min(yMin, glyph.ys[i]);
        yMax = std::max(yMax, glyph.ys[i]);
    }
    add16(int(glyph.endPoints.size()));
    add16(xMin);
    add16(yMin);
    add16(xMax);
    add16(yMax);
    for (const quint16 end : glyph.endPoints)
        add16(end);
    add16(withInstructions ? int(glyph.instructions.size()) : 0);
    if (withInstructions)
        out.append(glyph.instructions);

    std::vector<quint8> flags;
    QByteArray xBytes;
    QByteArray yBytes;
    const auto encodeAxis = [](int delta, quint8 shortBit, quint8 sameBit, quint8 &flag, QByteArray &bytes) {
        if (delta == 0) {
            flag |= sameBit;
        } else if (delta >= -255 && delta <= 255) {
            flag |= shortBit;
            if (delta > 0)
                flag |= sameBit;
            bytes.append(char(std::abs(delta)));
        } else {
            bytes.append(char((quint16(delta) >> 8) & 0xff));
            bytes.append(char(quint16(delta) & 0xff));
        }
    };
    int previousX = 0;
    int previousY = 0;
    for (std::size_t i = 0; i < glyph.flags.size(); ++i) {
        quint8 flag = glyph.flags[i] & kOnCurve;
        encodeAxis(glyph.xs[i] - previousX, kXShort, kXSameOrPositive, flag, xBytes);
        encodeAxis(glyph.ys[i] - previousY, kYShort, kYSameOrPositive, flag, yBytes);
        previousX = glyph.xs[i];
        previousY = glyph.ys[i];
        flags.push_back(flag);
    }
    for (std::size_t i = 0; i < flags.size();) {
        std::size_t run = 1;
        while (i + run < flags.size() && flags[i + run] == flags[i] && run < 256)
            ++run;
        if (run > 1) {
            out.append(char(flags[i] | kRepeat));
            out.append(char(run - 1));
        } else {
            out.append(char(flags[i]));
        }
        i += run;
    }
    out.append(xBytes);
    out.append(yBytes);
    return out;
}

} // namespace

bool glyphBottom(const QByteArray &font, char16_t character, int *yMin)
{
    const quint32 glyph = glyphIndex(font, character);
    const auto where = glyph ? glyphData(font, glyph) : std::nullopt;
    if (!where || s16(font, where->offset) <= 0)
        return false;
    if (yMin)
        *yMin = s16(font, where->offset + 4);
    return true;
}

QByteArray seatFullStopOnBaseline(const QByteArray &font)
{
    int dotBottom = 0;
    int baseline = 0;
    if (!glyphBottom(font, u'.', &dotBottom) || !glyphBottom(font, u'H', &baseline) || dotBottom >= baseline)
        return font;
    const quint32 dot = glyphIndex(font, u'.');
    const auto where = glyphData(font, dot);
    std::optional<SimpleGlyph> glyph = where ? decodeSimpleGlyph(font, *where) : std::nullopt;
    if (!glyph)
        return font;
    const int raise = baseline - dotBottom;
    for (int &y : glyph->ys)
        y += raise;
    // The glyph keeps its place in the table, so it must fit there; its hints go when they
    // are what does not fit (they were made for the old position anyway).
    QByteArray encoded = encodeSimpleGlyph(*glyph, true);
    if (encoded.size() > qsizetype(where->length))
        encoded = encodeSimpleGlyph(*glyph, false);
    if (encoded.size() > qsizetype(where->length))
        return font;
    encoded.append(QByteArray(qsizetype(where->length) - encoded.size(), '\0'));
    QByteArray patched = font;
    patched.replace(where->offset, where->length, encoded);
    return patched;
}
