#include "calibration/CameraEstimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using Vec3 = std::array<double, 3>;

double dot(const Vec3 &a, const Vec3 &b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double length(const Vec3 &a)
{
    return std::sqrt(dot(a, a));
}

Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 scaled(const Vec3 &a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}

Vec3 minus(const Vec3 &a, const Vec3 &b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

bool normalized(Vec3 &v)
{
    return normalizeVector3(v.data());
}

Vec3 worldOf(const PointCorrespondence &p)
{
    return {p.worldX, p.worldY, p.worldZ};
}

// Keeps the candidate with the strictly smaller finite error; the first wins ties.
void offerCandidate(ProjectorCameraModel &candidate, const std::vector<PointCorrespondence> &pairs,
                    ProjectorCameraModel &best, bool &haveBest)
{
    candidate.rmsError = reprojectionRmsError(candidate, pairs);
    if (!std::isfinite(candidate.rmsError))
        return;
    if (!haveBest || candidate.rmsError < best.rmsError) {
        best = candidate;
        haveBest = true;
    }
}

void copyResult(const ProjectorCameraModel &best, ProjectorCameraModel &out)
{
    const bool valid = out.valid;
    out = best;
    out.valid = valid;
}

} // namespace

bool normalizeVector3(double v[3])
{
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!std::isfinite(len) || len <= 1e-12)
        return false;
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
    return true;
}

double reprojectionRmsError(const ProjectorCameraModel &camera, const std::vector<PointCorrespondence> &pairs)
{
    constexpr double largest = std::numeric_limits<double>::max();
    if (pairs.empty())
        return largest;
    const double *r = camera.rotation;
    double sum = 0.0;
    int valid = 0;
    for (const PointCorrespondence &p : pairs) {
        const double cx = r[0] * p.worldX + r[1] * p.worldY + r[2] * p.worldZ + camera.translation[0];
        const double cy = r[3] * p.worldX + r[4] * p.worldY + r[5] * p.worldZ + camera.translation[1];
        const double cz = r[6] * p.worldX + r[7] * p.worldY + r[8] * p.worldZ + camera.translation[2];
        if (!std::isfinite(cz) || cz <= 1e-6) {
            sum += 1e6;
            continue;
        }
        const double u = camera.focal * cx / cz + camera.principalX;
        const double v = camera.focal * cy / cz + camera.principalY;
        if (!std::isfinite(u) || !std::isfinite(v)) {
            sum += 1e6;
            continue;
        }
        sum += (u - p.imageX) * (u - p.imageX) + (v - p.imageY) * (v - p.imageY);
        ++valid;
    }
    if (valid == 0)
        return largest;
    return std::sqrt(sum / double(pairs.size()));
}

bool estimateProjectionMatrixDlt(const std::vector<PointCorrespondence> &pairs, double projection[12])
{
    if (pairs.size() < 6)
        return false;
    const double n = double(pairs.size());
    double mX = 0, mY = 0, mZ = 0, mu = 0, mv = 0;
    for (const PointCorrespondence &p : pairs) {
        mX += p.worldX;
        mY += p.worldY;
        mZ += p.worldZ;
        mu += p.imageX;
        mv += p.imageY;
    }
    mX /= n;
    mY /= n;
    mZ /= n;
    mu /= n;
    mv /= n;
    double worldSpread = 0, imageSpread = 0;
    for (const PointCorrespondence &p : pairs) {
        worldSpread += (p.worldX - mX) * (p.worldX - mX) + (p.worldY - mY) * (p.worldY - mY) +
                       (p.worldZ - mZ) * (p.worldZ - mZ);
        imageSpread += (p.imageX - mu) * (p.imageX - mu) + (p.imageY - mv) * (p.imageY - mv);
    }
    const double sW = std::sqrt(worldSpread / n);
    const double sI = std::sqrt(imageSpread / n);
    const double kW = sW > 1e-12 ? std::sqrt(3.0) / sW : 1.0;
    const double kI = sI > 1e-12 ? std::sqrt(2.0) / sI : 1.0;

    std::vector<std::vector<double>> m(12, std::vector<double>(12, 0.0));
    for (const PointCorrespondence &p : pairs) {
        const double x = kW * (p.worldX - mX), y = kW * (p.worldY - mY), z = kW * (p.worldZ - mZ);
        const double u = kI * (p.imageX - mu), v = kI * (p.imageY - mv);
        const double a[12] = {x, y, z, 1, 0, 0, 0, 0, -u * x, -u * y, -u * z, -u};
        const double b[12] = {0, 0, 0, 0, x, y, z, 1, -v * x, -v * y, -v * z, -v};
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j)
                m[i][j] += a[i] * a[j] + b[i] * b[j];
    }
    std::vector<double> pn;
    if (!smallestEigenvector(std::move(m), pn) || pn.size() != 12)
        return false;

    const double tw[4][4] = {{kW, 0, 0, -kW * mX}, {0, kW, 0, -kW * mY}, {0, 0, kW, -kW * mZ}, {0, 0, 0, 1}};
    const double ti[3][3] = {{1.0 / kI, 0, mu}, {0, 1.0 / kI, mv}, {0, 0, 1}};
    double tiPn[3][4] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k)
                tiPn[r][c] += ti[r][k] * pn[size_t(k * 4 + c)];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += tiPn[r][k] * tw[k][c];
            projection[r * 4 + c] = sum;
        }
    return true;
}

bool cameraFromProjectionMatrix(const double projection[12], const std::vector<PointCorrespondence> &pairs,
                                int imageWidth, int imageHeight, ProjectorCameraModel &out)
{
    const double *p = projection;
    ProjectorCameraModel best;
    bool haveBest = false;
    for (const double sign : {1.0, -1.0}) {
        double w = length({p[8], p[9], p[10]});
        if (!std::isfinite(w) || w <= 1e-12)
            continue;
        w *= sign;
        Vec3 r3 = {p[8] / w, p[9] / w, p[10] / w};
        if (!normalized(r3))
            continue;
        const Vec3 a = {p[0] / w, p[1] / w, p[2] / w};
        const Vec3 b = {p[4] / w, p[5] / w, p[6] / w};
        const double cx = dot(a, r3);
        const Vec3 q1 = minus(a, scaled(r3, cx));
        const double fx = length(q1);
        const double cy = dot(b, r3);
        Vec3 q2 = minus(b, scaled(r3, cy));
        const double fy = length(q2);
        if (!std::isfinite(fx) || fx <= 1e-6 || !std::isfinite(fy) || fy <= 1e-6)
            continue;
        const Vec3 r1 = scaled(q1, 1.0 / fx);
        q2 = minus(q2, scaled(r1, dot(q2, r1)));
        const double q2Length = length(q2);
        if (!std::isfinite(q2Length) || q2Length <= 1e-12)
            continue;
        Vec3 r2 = scaled(q2, 1.0 / q2Length);
        Vec3 r3b = cross(r1, r2);
        if (dot(r3b, r3) < 0.0) {
            r2 = scaled(r2, -1.0);
            r3b = cross(r1, r2);
        }
        if (!normalized(r3b))
            continue;
        const double f = (fx + fy) / 2.0;
        if (!std::isfinite(f) || f <= 1.0 || f > 100.0 * std::max(imageWidth, imageHeight))
            continue;
        const double tz = p[11] / w;
        const double tx = (p[3] / w - tz * cx) / fx;
        const double ty = (p[7] / w - tz * cy) / fy;

        ProjectorCameraModel candidate;
        const Vec3 rows[3] = {r1, r2, r3b};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                candidate.rotation[i * 3 + j] = rows[i][size_t(j)];
        candidate.translation[0] = tx;
        candidate.translation[1] = ty;
        candidate.translation[2] = tz;
        candidate.focal = f;
        candidate.principalX = std::isfinite(cx) ? cx : imageWidth / 2.0;
        candidate.principalY = std::isfinite(cy) ? cy : imageHeight / 2.0;
        offerCandidate(candidate, pairs, best, haveBest);
    }
    if (!haveBest)
        return false;
    copyResult(best, out);
    return true;
}

bool estimatePlanarCamera(const std::vector<PointCorrespondence> &pairs, double focal, double principalX,
                          double principalY, ProjectorCameraModel &out)
{
    if (pairs.size() < 4 || focal <= 1e-9)
        return false;
    Vec3 c = {0, 0, 0};
    for (const PointCorrespondence &p : pairs)
        c = {c[0] + p.worldX, c[1] + p.worldY, c[2] + p.worldZ};
    c = scaled(c, 1.0 / double(pairs.size()));

    Vec3 e1 = {0, 0, 0};
    double d2 = 0.0;
    for (const PointCorrespondence &p : pairs) {
        const Vec3 d = minus(worldOf(p), c);
        if (dot(d, d) > d2) {
            d2 = dot(d, d);
            e1 = d;
        }
    }
    if (!normalized(e1))
        return false;
    Vec3 e2 = {0, 0, 0};
    double e2Squared = 0.0;
    for (const PointCorrespondence &p : pairs) {
        const Vec3 d = minus(worldOf(p), c);
        const Vec3 q = minus(d, scaled(e1, dot(d, e1)));
        if (dot(q, q) > e2Squared) {
            e2Squared = dot(q, q);
            e2 = q;
        }
    }
    const double e2Length = length(e2);
    if (!std::isfinite(e2Length) || e2Length <= 1e-12 || !normalized(e2))
        return false;
    Vec3 n = cross(e1, e2);
    if (!normalized(n))
        return false;

    const double tolerance = std::max(1e-4 * std::sqrt(d2), 1e-5);
    std::vector<std::vector<double>> a(8, std::vector<double>(8, 0.0));
    std::vector<double> r(8, 0.0);
    const auto addRow = [&](const double row[8], double value) {
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j)
                a[size_t(i)][size_t(j)] += row[i] * row[j];
            r[size_t(i)] += row[i] * value;
        }
    };
    for (const PointCorrespondence &p : pairs) {
        const Vec3 d = minus(worldOf(p), c);
        if (std::abs(dot(d, n)) > tolerance)
            return false;
        const double x = dot(d, e1), y = dot(d, e2);
        const double u = p.imageX, v = p.imageY;
        const double rowU[8] = {x, y, 1, 0, 0, 0, -u * x, -u * y};
        const double rowV[8] = {0, 0, 0, x, y, 1, -v * x, -v * y};
        addRow(rowU, u);
        addRow(rowV, v);
    }
    std::vector<double> h;
    if (!solveLinearSystem(std::move(a), std::move(r), h) || h.size() != 8)
        return false;

    const double f = focal, cx = principalX, cy = principalY;
    const Vec3 c1 = {(h[0] - cx * h[6]) / f, (h[3] - cy * h[6]) / f, h[6]};
    const Vec3 c2 = {(h[1] - cx * h[7]) / f, (h[4] - cy * h[7]) / f, h[7]};
    const Vec3 c3 = {(h[2] - cx) / f, (h[5] - cy) / f, 1.0};
    if (length(c1) <= 1e-12 || length(c2) <= 1e-12)
        return false;

    ProjectorCameraModel best;
    bool haveBest = false;
    for (const double sign : {1.0, -1.0}) {
        const double lambda = 2.0 * sign / (length(c1) + length(c2));
        Vec3 r1 = scaled(c1, lambda);
        const double r1Length = length(r1);
        if (!std::isfinite(r1Length) || r1Length <= 1e-12)
            continue;
        r1 = scaled(r1, 1.0 / r1Length);
        const Vec3 lc2 = scaled(c2, lambda);
        Vec3 r2 = minus(lc2, scaled(r1, dot(r1, lc2)));
        const double r2Length = length(r2);
        if (!std::isfinite(r2Length) || r2Length <= 1e-12)
            continue;
        r2 = scaled(r2, 1.0 / r2Length);
        Vec3 r3 = cross(r1, r2);
        const double r3Length = length(r3);
        if (!std::isfinite(r3Length) || r3Length <= 1e-12)
            continue;
        r3 = scaled(r3, 1.0 / r3Length);

        ProjectorCameraModel candidate;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                candidate.rotation[i * 3 + j] =
                    r1[size_t(i)] * e1[size_t(j)] + r2[size_t(i)] * e2[size_t(j)] + r3[size_t(i)] * n[size_t(j)];
        const double *rot = candidate.rotation;
        for (int i = 0; i < 3; ++i)
            candidate.translation[i] =
                lambda * c3[size_t(i)] - (rot[i * 3] * c[0] + rot[i * 3 + 1] * c[1] + rot[i * 3 + 2] * c[2]);
        candidate.focal = f;
        candidate.principalX = cx;
        candidate.principalY = cy;
        offerCandidate(candidate, pairs, best, haveBest);
    }
    if (!haveBest)
        return false;
    copyResult(best, out);
    return true;
}

namespace {

// Jacobi rotations: a becomes diagonal (its eigenvalues on the diagonal) and v gets the
// eigenvectors as its columns. False for a matrix that is not square.
bool diagonalizeSymmetric(std::vector<std::vector<double>> &a, std::vector<std::vector<double>> &v)
{
    const size_t n = a.size();
    if (n == 0)
        return false;
    for (const std::vector<double> &row : a)
        if (row.size() != n)
            return false;
    v.assign(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
        v[i][i] = 1.0;

    // The rotation budget bounds the work; the refinement after the start corrects what
    // an unconverged start leaves.
    for (int rotation = 0; rotation < 160; ++rotation) {
        size_t p = 0, q = 0;
        double largest = -1.0;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (std::abs(a[i][j]) > largest) {
                    largest = std::abs(a[i][j]);
                    p = i;
                    q = j;
                }
        if (largest <= 1e-10)
            break;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (size_t k = 0; k < n; ++k) {
            if (k == p || k == q)
                continue;
            const double akp = a[k][p], akq = a[k][q];
            a[k][p] = a[p][k] = c * akp - s * akq;
            a[k][q] = a[q][k] = c * akq + s * akp;
        }
        const double app = a[p][p], aqq = a[q][q], apq = a[p][q];
        a[p][p] = c * c * app - 2.0 * s * c * apq + s * s * aqq;
        a[q][q] = s * s * app + 2.0 * s * c * apq + c * c * aqq;
        a[p][q] = a[q][p] = 0.0;
        for (size_t k = 0; k < n; ++k) {
            const double vkp = v[k][p], vkq = v[k][q];
            v[k][p] = c * vkp - s * vkq;
            v[k][q] = c * vkq + s * vkp;
        }
    }
    return true;
}

} // namespace

bool smallestEigenvector(std::vector<std::vector<double>> a, std::vector<double> &vector)
{
    std::vector<std::vector<double>> v;
    if (!diagonalizeSymmetric(a, v))
        return false;
    const size_t n = a.size();
    size_t smallest = 0;
    for (size_t i = 1; i < n; ++i)
        if (a[i][i] < a[smallest][smallest])
            smallest = i;
    double squared = 0.0;
    for (size_t k = 0; k < n; ++k)
        squared += v[k][smallest] * v[k][smallest];
    if (!std::isfinite(squared) || squared <= 1e-18)
        return false;
    const double len = std::sqrt(squared);
    vector.assign(n, 0.0);
    for (size_t k = 0; k < n; ++k)
        vector[k] = v[k][smallest] / len;
    return true;
}

std::vector<double> symmetricEigenvalues(std::vector<std::vector<double>> a)
{
    std::vector<std::vector<double>> v;
    if (!diagonalizeSymmetric(a, v))
        return {};
    std::vector<double> values;
    for (size_t i = 0; i < a.size(); ++i)
        values.push_back(a[i][i]);
    std::sort(values.begin(), values.end(), std::greater<>());
    return values;
}

bool solveLinearSystem(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double> &x)
{
    const size_t n = b.size();
    if (n == 0 || a.size() != n)
        return false;
    for (const std::vector<double> &row : a)
        if (row.size() != n)
            return false;
    for (size_t j = 0; j < n; ++j) {
        size_t pivot = j;
        for (size_t p = j + 1; p < n; ++p)
            if (std::abs(a[p][j]) > std::abs(a[pivot][j]))
                pivot = p;
        if (std::abs(a[pivot][j]) <= 1e-12)
            return false;
        if (pivot != j) {
            std::swap(a[pivot], a[j]);
            std::swap(b[pivot], b[j]);
        }
        for (size_t i = j + 1; i < n; ++i) {
            const double m = a[i][j] / a[j][j];
            if (std::abs(m) <= 1e-18)
                continue;
            a[i][j] = 0.0;
            for (size_t k = j + 1; k < n; ++k)
                a[i][k] -= m * a[j][k];
            b[i] -= m * b[j];
        }
    }
    std::vector<double> result(n, 0.0);
    for (size_t i = n; i-- > 0;) {
        if (std::abs(a[i][i]) <= 1e-12)
            return false;
        double sum = b[i];
        for (size_t k = i + 1; k < n; ++k)
            sum -= a[i][k] * result[k];
        result[i] = sum / a[i][i];
    }
    x = std::move(result);
    return true;
}
