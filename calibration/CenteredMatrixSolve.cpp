#include "calibration/CenteredMatrixSolve.h"

#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

using Vec3 = std::array<double, 3>;

double dot3(const Vec3 &a, const Vec3 &b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double squaredLength(const double row[4])
{
    return row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
}

void setSolveError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Gauss-Jordan with partial pivoting on the 8 x 8 normal equations.
bool solveGaussJordan(std::array<std::array<double, 9>, 8> &augmented, std::array<double, 8> &h)
{
    constexpr int n = 8;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int row = col + 1; row < n; ++row)
            if (std::abs(augmented[size_t(row)][size_t(col)]) > std::abs(augmented[size_t(pivot)][size_t(col)]))
                pivot = row;
        const double value = augmented[size_t(pivot)][size_t(col)];
        if (!(std::abs(value) >= 1e-12))
            return false;
        std::swap(augmented[size_t(pivot)], augmented[size_t(col)]);
        for (double &entry : augmented[size_t(col)])
            entry /= value;
        for (int row = 0; row < n; ++row) {
            if (row == col)
                continue;
            const double factor = augmented[size_t(row)][size_t(col)];
            if (factor == 0.0)
                continue;
            for (int k = 0; k <= n; ++k)
                augmented[size_t(row)][size_t(k)] -= factor * augmented[size_t(col)][size_t(k)];
        }
    }
    for (int i = 0; i < n; ++i)
        h[size_t(i)] = augmented[size_t(i)][n];
    return true;
}

using FloatPoint = std::array<float, 3>;

std::optional<FloatPoint> anchorPoint(const std::vector<CalibrationAnchor> &anchors, const char *name)
{
    for (const CalibrationAnchor &a : anchors)
        if (a.name == QLatin1String(name))
            return FloatPoint{a.x, a.y, a.z};
    return std::nullopt;
}

// b - a in single precision, as the anchors are held.
Vec3 floatDifference(const FloatPoint &b, const FloatPoint &a)
{
    return {double(b[0] - a[0]), double(b[1] - a[1]), double(b[2] - a[2])};
}

} // namespace

void normalizedTargetCoordinates(const NormalizedTargetFrame &frame, double x, double y, double z, double &s,
                                 double &t)
{
    const double dx = x - frame.m[3][0], dy = y - frame.m[3][1], dz = z - frame.m[3][2];
    const double *ax = frame.m[0];
    const double *ay = frame.m[1];
    s = (dx * ax[0] + dy * ax[1] + dz * ax[2]) / squaredLength(ax);
    t = (dx * ay[0] + dy * ay[1] + dz * ay[2]) / squaredLength(ay);
}

bool solveCenteredPlanarMatrix(const std::vector<CenteredMatrixSample> &samples, const NormalizedTargetFrame &frame,
                               int width, int height, double projection[16], double model[16], double *rms)
{
    if (samples.size() <= 3 || squaredLength(frame.m[0]) <= 1e-7 || squaredLength(frame.m[1]) <= 1e-7)
        return false;
    struct Kept {
        double s, t, u, v;
    };
    std::vector<Kept> kept;
    for (const CenteredMatrixSample &sample : samples) {
        double s = 0, t = 0;
        normalizedTargetCoordinates(frame, sample.x, sample.y, sample.z, s, t);
        if (std::isfinite(s) && std::isfinite(t) && std::isfinite(sample.u) && std::isfinite(sample.v))
            kept.push_back({s, t, sample.u, sample.v});
    }
    if (kept.size() < 4)
        return false;

    std::array<std::array<double, 9>, 8> augmented{};
    const auto addRow = [&](const std::array<double, 8> &row, double value) {
        for (size_t i = 0; i < 8; ++i) {
            for (size_t j = 0; j < 8; ++j)
                augmented[i][j] += row[i] * row[j];
            augmented[i][8] += row[i] * value;
        }
    };
    for (const Kept &k : kept) {
        addRow({k.s, k.t, 1, 0, 0, 0, -k.u * k.s, -k.u * k.t}, k.u);
        addRow({0, 0, 0, k.s, k.t, 1, -k.v * k.s, -k.v * k.t}, k.v);
    }
    std::array<double, 8> h{};
    if (!solveGaussJordan(augmented, h))
        return false;

    const double w = std::max(width, 1), hgt = std::max(height, 1);
    const double c = w / 2.0, d = hgt / 2.0;
    std::fill(projection, projection + 16, 0.0);
    const auto at = [](double *m, int row, int col) -> double & { return m[4 * col + row]; };
    at(projection, 0, 0) = 1.0;
    at(projection, 1, 1) = w / hgt;
    at(projection, 2, 2) = -1.0202020202020202;
    at(projection, 2, 3) = -0.20202020202020202;
    at(projection, 3, 2) = -1.0;
    const double columns[4][4] = {{(h[0] - c * h[6]) / c, (d * h[6] - h[3]) / c, -h[6], 0},
                                  {(h[1] - c * h[7]) / c, (d * h[7] - h[4]) / c, -h[7], 0},
                                  {0, 0, 1, 0},
                                  {(h[2] - c) / c, (d - h[5]) / c, -1, 1}};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            at(model, row, col) = columns[col][row];

    double sum = 0.0;
    for (const Kept &k : kept) {
        const double denominator = h[6] * k.s + h[7] * k.t + 1.0;
        if (std::abs(denominator) <= 1e-7)
            return false;
        const double du = (h[0] * k.s + h[1] * k.t + h[2]) / denominator - k.u;
        const double dv = (h[3] * k.s + h[4] * k.t + h[5]) / denominator - k.v;
        sum += du * du + dv * dv;
    }
    if (rms)
        *rms = std::sqrt(sum / double(kept.size()));
    return true;
}

bool normalizedTargetFrame(const std::vector<CalibrationAnchor> &anchors,
                           const std::vector<CalibrationVertex> &vertices, double aspect, NormalizedTargetFrame *out)
{
    if (!out || !(aspect > 0.0))
        return false;
    const std::optional<FloatPoint> centreAnchor = anchorPoint(anchors, "Center");
    if (!centreAnchor)
        return false;
    const Vec3 centre = {(*centreAnchor)[0], (*centreAnchor)[1], (*centreAnchor)[2]};
    Vec3 axisX, axisY;
    const std::optional<FloatPoint> middleRight = anchorPoint(anchors, "Middle Right");
    const std::optional<FloatPoint> topCenter = anchorPoint(anchors, "Top Center");
    if (middleRight && topCenter) {
        axisX = floatDifference(*middleRight, *centreAnchor);
        axisY = floatDifference(*topCenter, *centreAnchor);
    } else {
        const std::optional<FloatPoint> a = anchorPoint(anchors, "Front Top Left");
        const std::optional<FloatPoint> b = anchorPoint(anchors, "Front Top Right");
        const std::optional<FloatPoint> f = anchorPoint(anchors, "Front Bottom Left");
        const std::optional<FloatPoint> k = anchorPoint(anchors, "Back Top Left");
        if (!a || !b || !f || !k)
            return false;
        const auto half = [](Vec3 v) { return Vec3{v[0] / 2.0, v[1] / 2.0, v[2] / 2.0}; };
        const std::array<Vec3, 3> edges = {half(floatDifference(*b, *a)), half(floatDifference(*a, *f)),
                                           half(floatDifference(*k, *a))};
        std::array<int, 3> order = {0, 1, 2};
        std::stable_sort(order.begin(), order.end(), [&](int l, int r) {
            return dot3(edges[size_t(l)], edges[size_t(l)]) > dot3(edges[size_t(r)], edges[size_t(r)]);
        });
        int first = order[0], second = order[1];
        if (second == 0)
            std::swap(first, second); // the width edge stays X
        axisX = edges[size_t(first)];
        axisY = edges[size_t(second)];
    }

    Vec3 origin = centre;
    const double lengthX = std::sqrt(dot3(axisX, axisX));
    const double lengthY = std::sqrt(dot3(axisY, axisY));
    if (!vertices.empty() && lengthX > 1e-7 && lengthY > 1e-7) {
        const Vec3 unitX = {axisX[0] / lengthX, axisX[1] / lengthX, axisX[2] / lengthX};
        const Vec3 unitY = {axisY[0] / lengthY, axisY[1] / lengthY, axisY[2] / lengthY};
        double minA = INFINITY, maxA = -INFINITY, minB = INFINITY, maxB = -INFINITY;
        for (const CalibrationVertex &v : vertices) {
            const Vec3 d = {v.x - centre[0], v.y - centre[1], v.z - centre[2]};
            const double a = dot3(d, unitX), b = dot3(d, unitY);
            if (!std::isfinite(a) || !std::isfinite(b))
                continue;
            minA = std::min(minA, a);
            maxA = std::max(maxA, a);
            minB = std::min(minB, b);
            maxB = std::max(maxB, b);
        }
        const double hx = (maxA - minA) / 2.0, hy = (maxB - minB) / 2.0;
        if (std::isfinite(hx) && std::isfinite(hy) && hx > 1e-7 && hy > 1e-7) {
            const double midA = (minA + maxA) / 2.0, midB = (minB + maxB) / 2.0;
            for (size_t i = 0; i < 3; ++i) {
                origin[i] = centre[i] + midA * unitX[i] + midB * unitY[i];
                axisX[i] = hx * unitX[i];
                axisY[i] = hy * unitY[i];
            }
        }
    }
    const double finalX = std::sqrt(dot3(axisX, axisX));
    const double finalY = std::sqrt(dot3(axisY, axisY));
    if (!(finalX > 1e-7) || !(finalY > 1e-7))
        return false;
    const double k = finalX / finalY;
    double sx = k, sy = 1.0;
    if (k > aspect) {
        sx = aspect;
        sy = aspect / k;
    }
    NormalizedTargetFrame frame;
    for (size_t i = 0; i < 3; ++i) {
        frame.m[0][i] = axisX[i] / sx;
        frame.m[1][i] = axisY[i] / sy;
        frame.m[3][i] = origin[i];
    }
    frame.m[0][3] = 0.0;
    frame.m[1][3] = 0.0;
    frame.m[2][0] = frame.m[2][1] = frame.m[2][3] = 0.0;
    frame.m[2][2] = 1.0;
    frame.m[3][3] = 1.0;
    *out = frame;
    return true;
}

bool writeNormalizedTargetObj(const QString &path, const CalibrationProjectionData &data,
                              const NormalizedTargetFrame &frame, QString *error)
{
    if (data.vertices.empty() || data.triangles.empty()) {
        setSolveError(error, QStringLiteral("The calibration target has no exportable mesh faces."));
        return false;
    }
    if (squaredLength(frame.m[0]) <= 1e-7 || squaredLength(frame.m[1]) <= 1e-7) {
        setSolveError(error, QStringLiteral("The calibration target normalization axes are invalid."));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        setSolveError(error, QStringLiteral("Could not write normalized OBJ."));
        return false;
    }
    const auto number = [](double value) { return QString::number(value, 'g', 9); };
    QString text;
    text += QStringLiteral("# TarvolentGuide normalized calibration target\n");
    text += QStringLiteral("# aspect-preserving fit in x=-ratio..ratio, y=-1..1, z=0\n");
    text += QStringLiteral("o normalized_calibration_target\n");
    for (const CalibrationVertex &v : data.vertices) {
        double s = 0, t = 0;
        normalizedTargetCoordinates(frame, v.x, v.y, v.z, s, t);
        text += QStringLiteral("v %1 %2 0.0\n").arg(number(s), number(t));
    }
    for (const CalibrationWireframeTriangle &triangle : data.triangles)
        for (int j = 0; j < 3; ++j)
            text += QStringLiteral("vt %1 %2\n").arg(number(triangle.u[j]), number(1.0 - triangle.v[j]));
    text += QStringLiteral("vn 0.0 0.0 1.0\n");
    const int count = int(data.vertices.size());
    for (size_t k = 0; k < data.triangles.size(); ++k) {
        const CalibrationWireframeTriangle &triangle = data.triangles[k];
        const int corners[3] = {triangle.a, triangle.b, triangle.c};
        if (std::any_of(corners, corners + 3, [count](int i) { return i < 0 || i >= count; }))
            continue; // its texture coordinates are written and still count
        text += QStringLiteral("f");
        for (int j = 0; j < 3; ++j)
            text += QStringLiteral(" %1/%2/1").arg(corners[j] + 1).arg(3 * k + 1 + size_t(j));
        text += QLatin1Char('\n');
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        setSolveError(error, QStringLiteral("Could not write normalized OBJ."));
        return false;
    }
    return true;
}
