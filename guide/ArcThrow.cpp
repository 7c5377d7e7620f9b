#include "guide/ArcThrow.h"

#include <cmath>
#include <numbers>

double arcThrowDistance(double radius, double halfAngle, double ratio)
{
    return ratio * 2.0 * radius * std::sin(halfAngle) + radius * (1.0 - std::cos(halfAngle));
}

double arcHalfAngleForThrow(double radius, double distance, double ratio)
{
    const double widest = std::numbers::pi - std::atan(2.0 * ratio);
    if (arcThrowDistance(radius, widest, ratio) <= distance)
        return std::numbers::pi;
    double low = 0.0, high = widest;
    for (int i = 0; i < 60; ++i) {
        const double a = (low + high) / 2.0;
        (arcThrowDistance(radius, a, ratio) < distance ? low : high) = a;
    }
    return (low + high) / 2.0;
}
