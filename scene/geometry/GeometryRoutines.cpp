/*
 * Keeps box sizes, corner radii and degree ranges within drawable limits, grows bounds point by
 * point and turns decimal text into doubles. The functions are independent of each other, and only
 * the bounds carry state from one call to the next. Out-of-range radii and angles are corrected
 * silently, while the number parser reports failure and then leaves its output unwritten.
 */
#include "scene/geometry/GeometryRoutines.h"

#include "scene/core/SceneObject.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

SceneColorVertices shadedBoxVertices(float halfX, float halfY, float halfZ)
{
    // Zero or negative half sizes become 0.001, so a flat box still has faces with area.
    const float x = halfX <= 0.001f ? 0.001f : halfX;
    const float y = halfY <= 0.001f ? 0.001f : halfY;
    const float z = halfZ <= 0.001f ? 0.001f : halfZ;
    auto corner = [](float cx, float cy, float cz, float shade) {
        return D3D11SceneWidget::ColorVertex{cx, cy, cz, shade, shade, shade, 1.0f};
    };
    // Corners 0 to 3 lie at +z and 4 to 7 behind them at -z in the same order. The face table
    // indexes this layout, so reordering it breaks the winding.
    const D3D11SceneWidget::ColorVertex c[8] = {
        corner(-x, -y, z, 0.62f),  corner(x, -y, z, 0.66f),  corner(x, y, z, 0.82f),  corner(-x, y, z, 0.78f),
        corner(-x, -y, -z, 0.54f), corner(x, -y, -z, 0.56f), corner(x, y, -z, 0.70f), corner(-x, y, -z, 0.68f),
    };
    static constexpr int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                                        {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    SceneColorVertices out;
    out.reserve(36);
    for (const auto &f : faces) {
        // Face {0, 1, 2, 3} gives triangles 0 1 2 and 0 2 3, which share a diagonal and wind the
        // same way.
        out << c[f[0]] << c[f[1]] << c[f[2]];
        out << c[f[0]] << c[f[2]] << c[f[3]];
    }
    return out;
}

float clampRadiusToExtent(float radius, float width, float depth)
{
    const float limit = std::max(std::min(std::max(width, 0.001f), std::max(depth, 0.001f)), 0.0f);
    return std::clamp(radius, 0.0f, limit);
}

float clampHorseshoeCornerRadius(float radius, float width, float depth)
{
    // Width 4 and depth 1 give min(2, 3.6), a limit of 2.
    const float limit = std::max(std::min(2.0f * std::max(depth, 0.5f), 0.9f * std::max(width, 0.5f)), 0.0f);
    return std::clamp(radius, 0.0f, limit);
}

float clampRadiusToSize(float radius, float width, float height)
{
    // A negative size gives the limit 0, since std::clamp is undefined when its upper bound is
    // below its lower one.
    return std::clamp(radius, 0.0f, std::max(std::min(width, height), 0.0f));
}

bool isRenderableCurve(const D3D11SceneWidget::GuideObject &object)
{
    return object.kind == 8 && object.curvePoints.size() > 1 && object.curveExtrude > 1e-4f;
}

void FloatBounds::accumulateBounds(const D3D11SceneWidget::Vector3 &point)
{
    // The first point sets both corners, so min and max mean nothing while hasPoints is false.
    if (!hasPoints) {
        min = max = point;
        hasPoints = true;
        return;
    }
    min = {std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z)};
    max = {std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z)};
}

void normalizeDegreeRange(float &start, float &end, float limit)
{
    // Tested before clamping, because std::clamp lets NaN through.
    if (!std::isfinite(start))
        start = 0.0f;
    if (!std::isfinite(end))
        end = limit;
    start = std::clamp(start, 0.0f, limit);
    end = std::clamp(end, 0.0f, limit);
    // A reversed range is not swapped but opened from its start: with limit 360, 200 to 100
    // becomes 200 to 201, and 360 to 90 becomes 359 to 360.
    if (end <= start) {
        if (start >= limit) {
            start = std::max(limit - 1.0f, 0.0f);
            end = limit;
        } else {
            end = std::min(start + 1.0f, limit);
        }
    }
}

bool parsePlainDecimal(const char *begin, const char *end, double *value)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char *p = begin;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char *number = p;
    // The digits are gathered on the way: up to 19 significant ones fit a 64-bit integer.
    int digits = 0, significant = 0, scale = 0;
    std::uint64_t mantissa = 0;
    const auto take = [&](char c) {
        // Leading zeros add nothing to the mantissa, yet the callers still count them and move the
        // scale: 0.005 ends with mantissa 5 and scale -3.
        if (significant < 19 && (significant > 0 || c != '0')) {
            mantissa = mantissa * 10 + std::uint64_t(c - '0');
            ++significant;
            return 0;
        }
        return significant > 0 ? 1 : 0; // a digit past the 19th, or a leading zero
    };
    while (p < end && isDigit(*p)) {
        if (take(*p++))
            significant = 20; // digits dropped: exactness lost
        ++digits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p)) {
            const int past = take(*p++);
            ++digits;
            if (past)
                significant = 20;
            --scale;
        }
    }
    bool plain = digits > 0;
    int exponent = 0;
    bool smallExponent = true;
    if (plain && p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        int exponentDigits = 0;
        while (p < end && isDigit(*p)) {
            // Growth stops once the exponent reaches 10000, which keeps it within int;
            // smallExponent then records the lost digits and bars the fast path.
            if (exponent < 10000)
                exponent = exponent * 10 + (*p - '0');
            else
                smallExponent = false;
            ++p, ++exponentDigits;
        }
        plain = exponentDigits > 0;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (!plain || p != end || end - begin > 64)
        return false;
    // A mantissa below 2^53 times or over an exact power of ten up to 1e22 is one correctly
    // rounded operation; every other number goes through the full conversion.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // 1.25e3 has mantissa 125, scale -2 and exponent 3, so power is 1 and the result 125 * 10.
    const int power = scale + exponent;
    if (smallExponent && significant <= 19 && mantissa < (std::uint64_t(1) << 53)) {
        if (mantissa == 0) {
            *value = negative ? -0.0 : 0.0;
            return true;
        }
        if (power >= -22 && power <= 22) {
            const double m = double(mantissa);
            // Negative powers divide, because 10 is exact as a double and 0.1 is not.
            const double d = power >= 0 ? m * kPowers[power] : m / kPowers[-power];
            *value = negative ? -d : d;
            return true;
        }
    }
    double d = 0.0;
    // Starts after the sign, since std::from_chars rejects a leading plus. A number beyond the
    // range of double, such as 1e999, returns false.
    const auto result = std::from_chars(number, end, d);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    *value = negative ? -d : d;
    return true;
}
