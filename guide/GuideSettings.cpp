#include "guide/GuideSettings.h"

#include <algorithm>
#include <cmath>

bool GuideImageObject::isMask() const
{
    return type.trimmed().compare(QLatin1String("mask"), Qt::CaseInsensitive) == 0;
}

void normalizeLayerCrop(double &left, double &top, double &right, double &bottom)
{
    // A drag that squeezes the crop stores l + 0.001, whose difference to l can come out a
    // hair under 0.001 in floating point; only a span clearly below the minimum resets.
    constexpr double kMinSpan = 0.001 - 1e-9;
    left = std::clamp(left, 0.0, 1.0);
    top = std::clamp(top, 0.0, 1.0);
    right = std::clamp(right, 0.0, 1.0);
    bottom = std::clamp(bottom, 0.0, 1.0);
    if (right - left < kMinSpan) {
        left = 0.0;
        right = 1.0;
    }
    if (bottom - top < kMinSpan) {
        top = 0.0;
        bottom = 1.0;
    }
}

QString normalizedMaskShape(QString shape)
{
    shape = shape.trimmed().toLower();
    if (shape == QLatin1String("circle") || shape == QLatin1String("curve"))
        return shape;
    return QStringLiteral("rectangle");
}

namespace {

// ceil(length / cell) without the int overflow of (length + cell - 1).
int ceilDivide(int length, int cell)
{
    return static_cast<int>((static_cast<qint64>(length) + cell - 1) / cell);
}

} // namespace

int GuideSettings::cellColumns() const
{
    if (real_square) {
        const int s = std::max(real_square_width, 1);
        return std::max(ceilDivide(std::max(pixel_width, 4), s), 1);
    }
    return std::max(col, 1);
}

int GuideSettings::cellRows() const
{
    if (real_square) {
        const int s = std::max(real_square_width, 1);
        return std::max(ceilDivide(std::max(pixel_height, 4), s), 1);
    }
    return std::max(row, 1);
}

int GuideSettings::cellCount() const
{
    const qint64 product = static_cast<qint64>(cellColumns()) * cellRows();
    if (product <= 0 || product > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(product);
}

double GuideSettings::aspect() const
{
    if (real_height <= 0)
        return 1.0;
    return static_cast<double>(real_width) / static_cast<double>(real_height);
}

int divideRoundUp(int length, int cell)
{
    const int c = std::max(cell, 1);
    if (length < 2)
        return 1;
    return std::max(ceilDivide(length, c), 1);
}

int applyMultipleOf4(int pixels, bool enabled)
{
    if (!enabled || pixels % 4 == 0)
        return pixels;
    const int truncated = (pixels / 4) * 4;
    return truncated <= 4 ? 4 : truncated;
}

int normalizeNumberTextFormat(int format)
{
    const int v = std::clamp(format, 0, 5);
    if (v == 1 || v == 4)
        return NumberTextFormatKoreanCellName;
    if (v == 2)
        return NumberTextFormatNumber;
    return v;
}
