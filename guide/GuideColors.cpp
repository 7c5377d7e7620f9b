#include "guide/GuideColors.h"

#include "guide/GuideSettings.h"

#include <QRandomGenerator64>

#include <cmath>

namespace {

// Uniform int in 0..n-1 from one 32-bit draw, as (x * n) >> 32.
int bounded(QRandomGenerator64 &random, int n)
{
    const quint64 x = random.generate() & 0xffffffffULL;
    return static_cast<int>((x * static_cast<quint64>(n)) >> 32);
}

int roundHalfAway(double v)
{
    return static_cast<int>(v >= 0.0 ? v + 0.5 : v - 0.5);
}

int clampedPattern(const GuideSettings &settings)
{
    return std::clamp(settings.guide_pattern, 0, 1);
}

const QStringList &koreanSyllables()
{
    static const QStringList table = [] {
        const QString text = QStringLiteral(
            "가나다라마바사아자차카타파하"
            "거너더러머버서어저처커터퍼허"
            "고노도로모보소오조초코토포호"
            "구누두루무부수우주추쿠투푸후");
        QStringList list;
        list.reserve(text.size());
        for (const QChar ch : text)
            list.append(QString(ch));
        return list;
    }();
    return table;
}

} // namespace

QColor interpolateColor(const QColor &a, const QColor &b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int x, int y) { return roundHalfAway(x + (y - x) * t); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), 255);
}

QColor randomColorNearHue(QRandomGenerator64 &random, int hue)
{
    const int value = 130 + bounded(random, 90);
    const int saturation = 150 + bounded(random, 80);
    int h = (hue - 20 + bounded(random, 41)) % 360;
    if (h < 0)
        h += 360;
    return QColor::fromHsv(h, saturation, value, 255);
}

void GuideSettings::generateCellColors()
{
    colors.clear();
    const int columns = cellColumns();
    const int rows = cellRows();
    const int count = std::min(cellCount(), kMaxPaletteColors);
    if (count <= 0)
        return;
    colors.reserve(count);
    QRandomGenerator64 &random = *QRandomGenerator64::global();

    if (guide_pattern == GuidePatternDefault) {
        const QColor topLeft = randomColorNearHue(random, 300);
        const QColor topRight = randomColorNearHue(random, 18);
        const QColor bottomLeft = randomColorNearHue(random, 232);
        const QColor bottomRight = randomColorNearHue(random, 132);
        for (int c = 0; c < columns && colors.size() < count; ++c) {
            const double t = columns > 1 ? static_cast<double>(c) / (columns - 1) : 0.0;
            const QColor top = interpolateColor(topLeft, topRight, t);
            const QColor bottom = interpolateColor(bottomLeft, bottomRight, t);
            for (int r = 0; r < rows && colors.size() < count; ++r) {
                const double u = rows > 1 ? static_cast<double>(r) / (rows - 1) : 0.0;
                const QColor base = interpolateColor(top, bottom, u);
                int hue = 0, saturation = 0, value = 0;
                base.getHsv(&hue, &saturation, &value);
                if (hue < 0)
                    hue = (210 + bounded(random, 181)) % 360;
                value = value + bounded(random, 33) - 16 + ((c + r) % 2 != 0 ? 8 : -10);
                saturation = saturation + bounded(random, 25) - 12;
                colors.append(QColor::fromHsv(hue, std::clamp(saturation, 90, 245),
                                              std::clamp(value, 70, 235), 255));
            }
        }
        return;
    }

    for (int c = 0; c < columns && colors.size() < count; ++c) {
        for (int r = 0; r < rows && colors.size() < count; ++r) {
            const bool light = (c + r) % 2 != 0;
            const int base = light ? 90 : 20;
            const int span = light ? 130 : 50;
            const int red = base + bounded(random, span);
            const int green = base + bounded(random, span);
            const int blue = base + bounded(random, span);
            colors.append(QColor(red, green, blue, 255));
        }
    }
}

void GuideSettings::ensureCellColors()
{
    const int wanted = std::min(cellCount(), kMaxPaletteColors);
    if (colors.size() != wanted)
        generateCellColors();
}

QColor guideCellColor(int column, int row, int columns, int rows, const GuideSettings &settings)
{
    const qint64 index = static_cast<qint64>(column) * std::max(rows, 1) + row;
    if (index >= 0 && index < settings.colors.size())
        return settings.colors.at(static_cast<qsizetype>(index));
    const bool odd = (column + row) % 2 != 0;
    if (clampedPattern(settings) == GuidePatternTarvolent)
        return odd ? QColor(154, 154, 154) : QColor(42, 42, 42);
    const double tc = (column + 0.5) / std::max(columns, 1);
    const double tr = (row + 0.5) / std::max(rows, 1);
    const QColor top = interpolateColor(QColor(171, 33, 190), QColor(184, 45, 44), tc);
    const QColor bottom = interpolateColor(QColor(24, 42, 151), QColor(20, 128, 48), tc);
    const QColor base = interpolateColor(top, bottom, tr);
    return odd ? interpolateColor(base, QColor(235, 235, 235), 0.08)
               : interpolateColor(base, QColor(0, 0, 0), 0.12);
}

QColor guideGridLineColor(const GuideSettings &settings)
{
    return QColor(220, 220, 220, clampedPattern(settings) == GuidePatternDefault ? 133 : 255);
}

QString guideCellLabel(int row, int column, const GuideSettings &settings)
{
    switch (std::clamp(settings.number_text_format, 0, 5)) {
    case 2:
    case 3:
        return QStringLiteral("%1\n%2").arg(column + 1).arg(row + 1);
    case 5:
        return cellNameLabel(row, column, true);
    default:
        return cellNameLabel(row, column, false);
    }
}

QString cellNameLabel(int row, int column, bool english)
{
    return (english ? englishCellLetters(row) : koreanRowName(row)) + QString::number(column + 1);
}

QString englishCellLetters(int index)
{
    QString result;
    while (true) {
        result.prepend(QChar(u'A' + index % 26));
        if (index / 26 < 1)
            break;
        index = index / 26 - 1;
    }
    return result;
}

QString koreanRowName(int index)
{
    const QStringList &table = koreanSyllables();
    if (index < table.size())
        return table.at(index);
    return table.at(index % table.size()) + QString::number(index / table.size() + 1);
}
