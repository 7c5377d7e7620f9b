#include "calibration/CalibrationSolver.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Parameters = std::array<double, 9>; // position, rotation, ln f, cx, cy

constexpr std::array<double, 9> kJacobianSteps = {0.002, 0.002, 0.002, 0.0005, 0.0005, 0.0005, 0.0005, 0.25, 0.25};
constexpr std::array<double, 9> kStepLimits = {1.0, 1.0, 1.0, 0.25, 0.25, 0.25, 0.25, 120.0, 120.0};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The fixed frame of one solve: image size, bounds and the projector's current optics.
struct SolveContext {
    const D3D11SceneWidget::GuideObject *projector = nullptr;
    double width = 1, height = 1;
    double fMin = 0.1, fMax = 10;
    double f0 = 1, cx0 = 0, cy0 = 0;
    bool solveThrowRatio = true;
    bool solveLensShift = true;

    void clampBounds(Parameters &p) const
    {
        p[6] = std::clamp(p[6], std::log(fMin), std::log(fMax));
        p[7] = std::clamp(p[7], -0.5 * width, 1.5 * width);
        p[8] = std::clamp(p[8], -0.5 * height, 1.5 * height);
    }

    void holdFixed(Parameters &p) const
    {
        if (!solveThrowRatio)
            p[6] = std::log(f0);
        if (!solveLensShift) {
            p[7] = cx0;
            p[8] = cy0;
        }
    }
};

std::vector<double> calibrationResiduals(const SolveContext &context, const Parameters &p,
                                         const std::vector<CalibrationPointPair> &points)
{
    D3D11SceneWidget::GuideObject candidate;
    candidate.kind = 3;
    candidate.positionX = float(p[0]);
    candidate.positionY = float(p[1]);
    candidate.positionZ = float(p[2]);
    candidate.rotationX = float(p[3]);
    candidate.rotationY = float(p[4]);
    candidate.rotationZ = float(p[5]);
    candidate.scaleX = context.projector->scaleX;
    candidate.scaleY = context.projector->scaleY;
    candidate.scaleZ = context.projector->scaleZ;
    const Matrix4x4 toLocal = inverseModelMatrix(candidate);
    const double f = std::clamp(std::exp(p[6]), context.fMin, context.fMax);
    const double penalty = 4.0 * std::max(context.width, context.height);
    std::vector<double> residuals;
    residuals.reserve(points.size() * 2);
    for (const CalibrationPointPair &point : points) {
        const SceneVector3 local = transformPoint({point.worldX, point.worldY, point.worldZ}, toLocal);
        const double d = -double(local.z);
        if (std::isfinite(d) && d > 1e-6) {
            const double u = f * local.x / d + p[7];
            const double v = p[8] - f * local.y / d;
            if (std::isfinite(u) && std::isfinite(v)) {
                residuals.push_back(u - point.imageX);
                residuals.push_back(v - point.imageY);
                continue;
            }
        }
        residuals.push_back(penalty);
        residuals.push_back(penalty);
    }
    return residuals;
}

double sumOfSquares(const std::vector<double> &r)
{
    double sum = 0.0;
    for (double value : r)
        sum += value * value;
    return sum;
}

// Position -R^T t; the local axes are R's row 0, -row 1 and -row 2.
void cameraPose(const ProjectorCameraModel &camera, double position[3], SceneVector3 &rotation)
{
    const double *r = camera.rotation;
    const double *t = camera.translation;
    for (int i = 0; i < 3; ++i)
        position[i] = -(r[i] * t[0] + r[3 + i] * t[1] + r[6 + i] * t[2]);
    const SceneVector3 xAxis{float(r[0]), float(r[1]), float(r[2])};
    const SceneVector3 yAxis{float(-r[3]), float(-r[4]), float(-r[5])};
    const SceneVector3 zAxis{float(-r[6]), float(-r[7]), float(-r[8])};
    rotation = eulerAnglesFromMatrix(basisMatrixFromRows(xAxis, yAxis, zAxis));
}

Parameters cameraToParameters(const SolveContext &context, const ProjectorCameraModel &camera)
{
    double position[3];
    SceneVector3 rotation;
    cameraPose(camera, position, rotation);
    Parameters p = {position[0], position[1], position[2], rotation.x, rotation.y, rotation.z,
                    std::log(std::clamp(camera.focal, context.fMin, context.fMax)), camera.principalX,
                    camera.principalY};
    context.clampBounds(p);
    return p;
}

float throwRatioOf(double focal, double width)
{
    return float(std::clamp(focal / width, 0.1, 10.0));
}

float lensShiftOf(double principal, double side)
{
    return float(std::clamp((0.5 - principal / side) * 100.0, -100.0, 100.0));
}

// Pose and optics as the projector keeps them: throw ratio from the focal length, lens
// shift in percent from the principal point.
void setPoseAndOptics(D3D11SceneWidget::TransformState &state, const double position[3], const SceneVector3 &rotation,
                      double focal, double cx, double cy, double width, double height)
{
    state.positionX = float(position[0]);
    state.positionY = float(position[1]);
    state.positionZ = float(position[2]);
    state.rotationX = rotation.x;
    state.rotationY = rotation.y;
    state.rotationZ = rotation.z;
    state.throwRatio = throwRatioOf(focal, width);
    state.lensShiftX = lensShiftOf(cx, width);
    state.lensShiftY = lensShiftOf(cy, height);
}

D3D11SceneWidget::TransformState parametersToTransformState(const SolveContext &context, const Parameters &p)
{
    const D3D11SceneWidget::GuideObject &projector = *context.projector;
    D3D11SceneWidget::TransformState state;
    const double position[3] = {p[0], p[1], p[2]};
    setPoseAndOptics(state, position, {float(p[3]), float(p[4]), float(p[5])},
                     std::clamp(std::exp(p[6]), context.fMin, context.fMax), p[7], p[8], context.width,
                     context.height);
    state.scale = projector.uniformScale;
    state.scaleX = projector.scaleX;
    state.scaleY = projector.scaleY;
    state.scaleZ = projector.scaleZ;
    state.projectionOpacity = projector.projectionOpacity;
    state.resolutionWidth = projector.resolutionWidth;
    state.resolutionHeight = projector.resolutionHeight;
    return state;
}

} // namespace

bool calibrateProjector(D3D11SceneWidget &scene, int projectorIndex, const std::vector<CalibrationPointPair> &points,
                        QSize imageSize, ProjectorCalibrationResult *result, QString *error, bool interactive,
                        bool applyToProjector, bool automatic, bool solveThrowRatio, bool solveLensShift)
{
    if (!scene.isValidObjectIndex(projectorIndex)) {
        setError(error, QStringLiteral("Select a projector before calibration."));
        return false;
    }
    const D3D11SceneWidget::GuideObject *projector = scene.objectAt(projectorIndex);
    if (projector->kind != 3) {
        setError(error, QStringLiteral("Projector Calibration can only be applied to projector objects."));
        return false;
    }
    if (points.size() < 6) {
        setError(error, QStringLiteral("Projector Calibration needs at least 6 matched points."));
        return false;
    }
    if (imageSize.isEmpty())
        imageSize = scene.projectorCalibrationImageSize(projectorIndex);

    SolveContext context;
    context.projector = projector;
    context.width = std::max(imageSize.width(), 1);
    context.height = std::max(imageSize.height(), 1);
    context.fMin = 0.1 * context.width;
    context.fMax = 10.0 * context.width;
    context.f0 = std::clamp(double(projector->throwRatio) * context.width, context.fMin, context.fMax);
    context.cx0 = std::clamp((0.5 - projector->lensShiftX / 100.0) * context.width, -0.5 * context.width,
                             1.5 * context.width);
    context.cy0 = std::clamp((0.5 - projector->lensShiftY / 100.0) * context.height, -0.5 * context.height,
                             1.5 * context.height);
    context.solveThrowRatio = solveThrowRatio;
    context.solveLensShift = solveLensShift;

    std::vector<PointCorrespondence> records;
    for (const CalibrationPointPair &p : points) {
        if (std::isfinite(p.worldX) && std::isfinite(p.worldY) && std::isfinite(p.worldZ) &&
            std::isfinite(p.imageX) && std::isfinite(p.imageY))
            records.push_back({p.worldX, p.worldY, p.worldZ, p.imageX, p.imageY});
    }

    ProjectorCameraModel start;
    double projection[12];
    bool started = estimateProjectionMatrixDlt(records, projection) &&
                   cameraFromProjectionMatrix(projection, records, int(context.width), int(context.height), start);
    if (!started) {
        const double focal = solveThrowRatio ? context.width : context.f0;
        const double cx = solveLensShift ? context.width / 2.0 : context.cx0;
        const double cy = solveLensShift ? context.height / 2.0 : context.cy0;
        started = estimatePlanarCamera(records, focal, cx, cy, start);
    }
    if (!started) {
        setError(error,
                 QStringLiteral("Calibration failed because the matched points could not produce a DLT or planar camera."));
        return false;
    }

    Parameters current = cameraToParameters(context, start);
    context.holdFixed(current);
    std::vector<double> residuals = calibrationResiduals(context, current, points);
    double cost = sumOfSquares(residuals);
    if (!std::isfinite(cost)) {
        setError(error,
                 QStringLiteral("Calibration failed because the matched points did not produce a valid camera solve."));
        return false;
    }

    double lambda = 0.001;
    int accepted = 0;
    int passes = 0;
    const int passLimit = interactive && !automatic ? 32 : 120;
    const size_t m = residuals.size();
    // The normal equations at the current parameters. A rejected step changes only the
    // damping, so they are built again only after a step was taken.
    std::vector<std::vector<double>> normal;
    std::vector<double> gradient;
    bool normalFresh = false;
    while (true) {
        if (!normalFresh) {
            std::vector<std::array<double, 9>> jacobian(m);
            for (auto &row : jacobian)
                row.fill(0.0);
            for (int k = 0; k < 9; ++k) {
                if ((k == 6 && !solveThrowRatio) || (k >= 7 && !solveLensShift))
                    continue;
                Parameters shifted = current;
                shifted[size_t(k)] += kJacobianSteps[size_t(k)];
                context.clampBounds(shifted);
                const std::vector<double> r = calibrationResiduals(context, shifted, points);
                if (r.size() != m) {
                    setError(error, QStringLiteral("Calibration failed while building the numeric Jacobian."));
                    return false;
                }
                for (size_t i = 0; i < m; ++i)
                    jacobian[i][size_t(k)] = (r[i] - residuals[i]) / kJacobianSteps[size_t(k)];
            }
            normal.assign(9, std::vector<double>(9, 0.0));
            gradient.assign(9, 0.0);
            for (size_t i = 0; i < m; ++i)
                for (size_t j = 0; j < 9; ++j) {
                    gradient[j] += jacobian[i][j] * residuals[i];
                    for (size_t k = 0; k < 9; ++k)
                        normal[j][k] += jacobian[i][j] * jacobian[i][k];
                }
            normalFresh = true;
        }
        std::vector<std::vector<double>> a = normal;
        std::vector<double> g = gradient;
        for (size_t k = 0; k < 9; ++k) {
            a[k][k] += lambda * (std::abs(a[k][k]) + 1.0);
            g[k] = -g[k];
        }
        std::vector<double> delta;
        if (!solveLinearSystem(std::move(a), std::move(g), delta) || delta.size() != 9) {
            lambda *= 10.0;
            if (lambda > 1e12)
                break;
        } else {
            Parameters next = current;
            for (size_t k = 0; k < 9; ++k)
                next[k] += std::clamp(delta[k], -kStepLimits[k], kStepLimits[k]);
            context.clampBounds(next);
            context.holdFixed(next);
            std::vector<double> nextResiduals = calibrationResiduals(context, next, points);
            const double nextCost = sumOfSquares(nextResiduals);
            if (std::isfinite(nextCost) && nextCost + 1e-5 < cost) {
                const double improvement = cost - nextCost;
                current = next;
                residuals = std::move(nextResiduals);
                cost = nextCost;
                normalFresh = false;
                lambda = std::max(0.35 * lambda, 1e-9);
                ++accepted;
                if (improvement < 1e-5)
                    break;
            } else {
                lambda *= 4.0;
                if (lambda > 1e12)
                    break;
            }
        }
        if (++passes >= passLimit)
            break;
    }

    const double rms = std::sqrt(cost / double(std::max<size_t>(points.size(), 1)));
    const D3D11SceneWidget::TransformState state = parametersToTransformState(context, current);
    if (applyToProjector)
        scene.applyCalibratedProjectorState(projectorIndex, state, interactive);
    if (result) {
        result->state = state;
        result->rmsError = float(rms);
        result->pointCount = int(points.size());
        result->iterations = accepted;
        result->valid = true;
        result->pointErrors.clear();
        for (size_t i = 0; i + 1 < residuals.size(); i += 2)
            result->pointErrors.push_back(float(std::hypot(residuals[i], residuals[i + 1])));
    }
    return true;
}

bool applyProjectorCameraModel(D3D11SceneWidget &scene, int projectorIndex, const ProjectorCameraModel &model,
                               QSize imageSize, QString *error)
{
    if (!model.valid || !scene.isValidObjectIndex(projectorIndex)) {
        setError(error, QStringLiteral("Select a valid projector."));
        return false;
    }
    const D3D11SceneWidget::GuideObject *projector = scene.objectAt(projectorIndex);
    if (projector->kind != 3) {
        setError(error, QStringLiteral("The selected object is not a projector."));
        return false;
    }
    if (imageSize.isEmpty())
        imageSize = scene.projectorCalibrationImageSize(projectorIndex);
    const double width = std::max(imageSize.width(), 1);
    const double height = std::max(imageSize.height(), 1);
    if (!std::isfinite(model.focal) || model.focal <= 0.0 || !std::isfinite(model.principalX) ||
        !std::isfinite(model.principalY)) {
        setError(error, QStringLiteral("The projection matrix contains invalid camera values."));
        return false;
    }
    for (double value : model.rotation)
        if (!std::isfinite(value)) {
            setError(error, QStringLiteral("The model matrix contains invalid rotation values."));
            return false;
        }
    for (double value : model.translation)
        if (!std::isfinite(value)) {
            setError(error, QStringLiteral("The model matrix contains invalid translation values."));
            return false;
        }
    double position[3];
    SceneVector3 rotation;
    cameraPose(model, position, rotation);
    D3D11SceneWidget::TransformState state;
    setPoseAndOptics(state, position, rotation, model.focal, model.principalX, model.principalY, width, height);
    scene.applyProjectorCameraState(projectorIndex, state, QSize(int(width), int(height)));
    return true;
}
