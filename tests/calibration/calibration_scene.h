/*
 * Builds projectors with known poses, computes the pixels at which they show given world points,
 * and compares a pose with the expected one. A test adds a projector to the scene and hands that
 * object to the projection functions to get image points for a solve. Those functions keep no
 * state and take the image size as arguments.
 */
#pragma once
// A 3D view whose objects the calibration tests place and read directly, and the pinhole
// projection that the calibration uses, for making exact image points.
#include "calibration/CalibrationSolver.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

class CalibrationScene : public D3D11SceneWidget {
public:
    using D3D11SceneWidget::D3D11SceneWidget;
    GuideObject &object(int index) { return objects[size_t(index)]; }
    int current() const { return currentIndex; }
    const std::vector<int> &selection() const { return selectedIndices; }
    bool lookThrough() const { return lookThroughActive; }
    LookThroughOptics optics() const { return lookThroughOptics; }
    void setViewMode(int mode) { currentViewMode = mode; }
    int addObject(GuideObject object) { return appendNewObject(std::move(object)); }

    int addTestProjector(float x, float y, float z, float rx, float ry, float rz, float throwRatio, float shiftX,
                         float shiftY, int width = 1920, int height = 1200)
    {
        addProjector(QStringLiteral("P"), 300, 200, ProjectorSourceCode);
        const int index = objectCount() - 1;
        GuideObject &p = object(index);
        p.positionX = x;
        p.positionY = y;
        p.positionZ = z;
        p.rotationX = rx;
        p.rotationY = ry;
        p.rotationZ = rz;
        p.throwRatio = throwRatio;
        p.lensShiftX = shiftX;
        p.lensShiftY = shiftY;
        // projectThrough does not read the resolution; a test with another size must pass it there
        // too.
        p.resolutionWidth = width;
        p.resolutionHeight = height;
        return index;
    }
};

// Where a projector object shows a world point (W x H image, top-left origin).
inline bool projectThrough(const D3D11SceneWidget::GuideObject &projector, double wx, double wy, double wz, double width,
                           double height, double &u, double &v)
{
    const SceneVector3 local = worldToObjectLocal({float(wx), float(wy), float(wz)}, projector);
    // The projector looks along its negative z. Points at or behind the lens are refused, leaving
    // u and v as they were.
    const double d = -double(local.z);
    if (d <= 1e-6)
        return false;
    // Focal length in pixels, used for both axes: ratio 1.3 at width 1920 gives 2496.
    const double f = projector.throwRatio * width;
    const double cx = (0.5 - projector.lensShiftX / 100.0) * width;
    // Shift is a percentage of the height and v counts downwards, so 18 at height 1200 moves the
    // centre up from 600 to 384.
    const double cy = (0.5 - projector.lensShiftY / 100.0) * height;
    u = cx + f * local.x / d;
    v = cy - f * local.y / d;
    return true;
}

// One pair per world point, in order. A point that projectThrough refuses stays in at pixel 0, 0.
inline std::vector<CalibrationPointPair> pairsThrough(const D3D11SceneWidget::GuideObject &projector,
                                                      const std::vector<std::array<double, 3>> &world,
                                                      double width = 1920, double height = 1200)
{
    std::vector<CalibrationPointPair> pairs;
    for (const auto &p : world) {
        double u = 0, v = 0;
        projectThrough(projector, p[0], p[1], p[2], width, height, u, v);
        pairs.push_back({float(p[0]), float(p[1]), float(p[2]), float(u), float(v)});
    }
    return pairs;
}

// The first of position, rotation, throw ratio and lens shift that differs from the expected
// pose by more than tolerance x max(1, |expected|), as a message; empty when none does.
inline QString poseMismatch(const D3D11SceneWidget::TransformState &got, const D3D11SceneWidget::TransformState &want,
                            float tolerance)
{
    // Both lists need the same order; the message gives the index, so value 6 is the throw ratio.
    const float a[] = {got.positionX, got.positionY, got.positionZ,  got.rotationX, got.rotationY,
                       got.rotationZ, got.throwRatio, got.lensShiftX, got.lensShiftY};
    const float b[] = {want.positionX, want.positionY, want.positionZ,  want.rotationX, want.rotationY,
                       want.rotationZ, want.throwRatio, want.lensShiftX, want.lensShiftY};
    for (size_t i = 0; i < std::size(a); ++i) {
        // The negated comparison makes NaN a mismatch. With tolerance 0.01 an expected 18 may be
        // off by 0.18, an expected 0.03 by 0.01.
        if (!(std::abs(a[i] - b[i]) <= tolerance * std::max(1.0f, std::abs(b[i]))))
            return QStringLiteral("value %1: %2, expected %3").arg(i).arg(a[i]).arg(b[i]);
    }
    return QString();
}
