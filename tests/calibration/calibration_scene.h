#pragma once
// A 3D view whose objects the calibration tests place and read directly, and the pinhole
// projection that the calibration uses, for making exact image points.
#include "calibration/CalibrationSolver.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"

#include <QtGlobal>

#include <cmath>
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
    const double d = -double(local.z);
    if (d <= 1e-6)
        return false;
    const double f = projector.throwRatio * width;
    const double cx = (0.5 - projector.lensShiftX / 100.0) * width;
    const double cy = (0.5 - projector.lensShiftY / 100.0) * height;
    u = cx + f * local.x / d;
    v = cy - f * local.y / d;
    return true;
}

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
