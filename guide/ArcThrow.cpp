#include "guide/ArcThrow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Where the distance reaches `distance` on [low, high], along which it grows with the angle.
template <typename Distance>
double bisect(double low, double high, double distance, Distance at)
{
    for (int i = 0; i < 60; ++i) {
        const double a = (low + high) / 2.0;
        (at(a) < distance ? low : high) = a;
    }
    return (low + high) / 2.0;
}

double outsideDistance(double radius, double halfAngle, double ratio)
{
    return ratio * 2.0 * radius * std::sin(halfAngle) - radius * (1.0 - std::cos(halfAngle));
}

} // namespace

double outsideWidestHalfAngle(double ratio)
{
    return std::atan(2.0 * std::max(ratio, 0.0));
}

double outsideGrazingRatio(double radius, double distance)
{
    const double reach = 1.0 + std::max(distance, 0.0) / std::max(radius, 1e-9);
    return std::sqrt(reach * reach - 1.0) / 2.0;
}

double arcThrowDistance(double radius, double halfAngle, double ratio, bool outside)
{
    if (!outside)
        return ratio * 2.0 * radius * std::sin(halfAngle) + radius * (1.0 - std::cos(halfAngle));
    return outsideDistance(radius, std::min(halfAngle, outsideWidestHalfAngle(ratio)), ratio);
}

double arcHalfAngleForThrow(double radius, double distance, double ratio, bool outside)
{
    if (outside) {
        const double widest = outsideWidestHalfAngle(ratio);
        if (!(distance > 0.0))
            return 0.0;
        // Near the grazing distance the angle turns on the last digits of a ratio kept in
        // single precision; within them the image is the grazing one.
        if (outsideDistance(radius, widest, ratio) * (1.0 - 1e-5) <= distance)
            return std::acos(std::clamp(radius / (radius + distance), -1.0, 1.0));
        return bisect(0.0, widest, distance, [&](double a) { return outsideDistance(radius, a, ratio); });
    }
    const double widest = std::numbers::pi - std::atan(2.0 * ratio);
    if (arcThrowDistance(radius, widest, ratio) <= distance)
        return std::numbers::pi;
    return bisect(0.0, widest, distance, [&](double a) { return arcThrowDistance(radius, a, ratio); });
}
