#include "scene/render/LitTriangles.h"

#include "scene/core/SceneMath.h"

#include <algorithm>
#include <cmath>

namespace lit_triangles {

namespace {

using Matrix = double[4][4];

void toDouble(const Matrix4x4 &in, Matrix out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = double(in.m[r][c]);
}

void multiply(const Matrix a, const Matrix b, Matrix out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[r][k] * b[k][c];
            out[r][c] = sum;
        }
}

double det3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

} // namespace

bool invert(const double m[4][4], double out[4][4])
{
    double cofactor[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double minor[9];
            int n = 0;
            for (int rr = 0; rr < 4; ++rr)
                for (int cc = 0; cc < 4; ++cc)
                    if (rr != r && cc != c)
                        minor[n++] = m[rr][cc];
            const double d = det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7],
                                  minor[8]);
            cofactor[r][c] = (r + c) % 2 == 0 ? d : -d;
        }
    }
    double det = 0.0;
    for (int c = 0; c < 4; ++c)
        det += m[0][c] * cofactor[0][c];
    if (!std::isfinite(det) || std::fabs(det) < 1e-300)
        return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = cofactor[c][r] / det;
    return true;
}

bool invert(const Matrix4x4 &m, double out[4][4])
{
    Matrix in;
    toDouble(m, in);
    return invert(in, out);
}

namespace {

double frobenius3(const Matrix m)
{
    double sum = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            sum += m[r][c] * m[r][c];
    return std::sqrt(sum);
}

// The point (w 1) or direction (w 0) that the view's clip x, y and w all vanish at: the eye of
// a perspective view, or the way a parallel one looks from. False when there is none.
bool viewerOf(const Matrix mvp, double viewer[4])
{
    // Row vectors: clip column k is the dot product of (x, y, z, 1) with column k.
    double a[4], b[4], c[4], depth[4];
    for (int i = 0; i < 4; ++i) {
        a[i] = mvp[i][0];
        b[i] = mvp[i][1];
        c[i] = mvp[i][3];
        depth[i] = mvp[i][2];
    }
    double e[4] = {det3(a[1], a[2], a[3], b[1], b[2], b[3], c[1], c[2], c[3]),
                   -det3(a[0], a[2], a[3], b[0], b[2], b[3], c[0], c[2], c[3]),
                   det3(a[0], a[1], a[3], b[0], b[1], b[3], c[0], c[1], c[3]),
                   -det3(a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2])};
    const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    if (!std::isfinite(length) || length == 0.0)
        return false;
    if (std::fabs(e[3]) > 1e-9 * length) {
        for (int i = 0; i < 3; ++i)
            viewer[i] = e[i] / e[3];
        viewer[3] = 1.0;
    } else {
        // Towards the viewer the clip depth falls.
        const double sign = e[0] * depth[0] + e[1] * depth[1] + e[2] * depth[2] < 0.0 ? 1.0 : -1.0;
        for (int i = 0; i < 3; ++i)
            viewer[i] = sign * e[i] / length;
        viewer[3] = 0.0;
    }
    return std::isfinite(viewer[0]) && std::isfinite(viewer[1]) && std::isfinite(viewer[2]);
}

// Bits of the frustum's planes a vertex lies beyond, each with room for the shader's rounding.
enum : unsigned { kNear = 1, kFar = 2, kLeft = 4, kRight = 8, kAbove = 16, kBelow = 32 };

struct Outside {
    double m[4][4];
    double throwRatio, aspect, shiftX, shiftY, throwDistance;
    double slack, sideDepth, slackX, slackY;

    explicit Outside(const Frame &frame)
    {
        std::copy(&frame.toProjector[0][0], &frame.toProjector[0][0] + 16, &m[0][0]);
        throwRatio = frame.frustum.throwRatio;
        aspect = frame.frustum.aspect;
        shiftX = frame.frustum.shiftX;
        shiftY = frame.frustum.shiftY;
        throwDistance = frame.frustum.throwDistance;
        slack = frame.positionSlack;
        // Nearer than this the shader's image width could reach its lower clamp.
        sideDepth = 1e-3 * throwRatio * std::max(1.0, aspect);
        slackX = 4.0 * slack * (throwRatio + 2.0);
        slackY = 4.0 * slack * (throwRatio * aspect + 2.0);
    }

    unsigned operator()(const float *p) const
    {
        const double x = p[0], y = p[1], z = p[2];
        const double qx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
        const double qy = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
        const double qz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
        const double depth = -qz;
        unsigned bits = 0;
        if (depth < 0.0001 - slack)
            bits |= kNear;
        if (depth > throwDistance + slack)
            bits |= kFar;
        if (depth >= sideDepth) {
            // Image u = a / depth - shiftX + 0.5 and v = b / depth - shiftY + 0.5; a thousandth of
            // the image besides the rounding.
            const double a = qx * throwRatio, b = -qy * throwRatio * aspect;
            const double margin = 1e-3 * depth;
            if (a < (shiftX - 0.5) * depth - margin - slackX)
                bits |= kLeft;
            if (a > (shiftX + 0.5) * depth + margin + slackX)
                bits |= kRight;
            if (b < (shiftY - 0.5) * depth - margin - slackY)
                bits |= kAbove;
            if (b > (shiftY + 0.5) * depth + margin + slackY)
                bits |= kBelow;
        }
        return bits;
    }
};

double distance(const double a[3], const float *p)
{
    const double dx = a[0] - p[0], dy = a[1] - p[1], dz = a[2] - p[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

Frame frameFor(const Matrix4x4 &model, const Matrix4x4 &mvp, const D3D11SceneWidget::GuideObject &projector,
               const LightFrustum &frustum, double worldExtent)
{
    Frame frame;
    frame.frustum = frustum;
    frame.positionSlack = 2e-6 * (1.0 + std::max(0.0, worldExtent));
    // The shader's own inverse, which is not the exact one for a mirrored or flattened projector.
    Matrix m, inverseModel, projectorWorld, projectorInverse, view;
    toDouble(model, m);
    toDouble(modelMatrix(projector), projectorWorld);
    toDouble(inverseModelMatrix(projector), projectorInverse);
    toDouble(mvp, view);
    multiply(m, projectorInverse, frame.toProjector);
    // Without the surface's inverse the lens has no place in its frame: nothing is taken as
    // turned away.
    if (!invert(m, inverseModel))
        return frame;
    // The lens is the projector's origin.
    for (int c = 0; c < 3; ++c)
        frame.lens[c] = projectorWorld[3][0] * inverseModel[0][c] + projectorWorld[3][1] * inverseModel[1][c]
                        + projectorWorld[3][2] * inverseModel[2][c] + inverseModel[3][c];
    // The shader compares in world space: a stretched surface's frame bends its angles by at
    // most its condition number, which the product of the Frobenius norms bounds (3 unstretched).
    const double margin = 0.012 * frobenius3(m) * frobenius3(inverseModel);
    if (viewerOf(view, frame.viewer) && std::isfinite(margin) && margin < 0.3)
        frame.facingMargin = margin;
    return frame;
}

std::size_t appendReachableTriangles(const float *positions, std::size_t stride, std::size_t triangles,
                                     const Frame &frame, std::vector<std::uint32_t> &indices)
{
    const Outside outside(frame);
    const double tau = frame.facingMargin;
    const double *lens = frame.lens, *viewer = frame.viewer;
    std::size_t kept = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const float *p[3] = {positions + (3 * t) * stride, positions + (3 * t + 1) * stride,
                             positions + (3 * t + 2) * stride};
        if (outside(p[0]) & outside(p[1]) & outside(p[2]))
            continue;
        if (tau > 0.0) {
            const double e1[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]};
            const double e2[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]};
            const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
            const double toLens = n[0] * (lens[0] - p[0][0]) + n[1] * (lens[1] - p[0][1]) + n[2] * (lens[2] - p[0][2]);
            const double toViewer = n[0] * (viewer[0] - viewer[3] * p[0][0]) + n[1] * (viewer[1] - viewer[3] * p[0][1])
                                    + n[2] * (viewer[2] - viewer[3] * p[0][2]);
            // The lens and the viewer on opposite sides of the plane, each clearly so from every
            // point of the triangle: the shader finds its side facing away from the lens.
            if ((toLens < 0.0) != (toViewer < 0.0) && toLens != 0.0 && toViewer != 0.0) {
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                double lensReach = 0.0, viewerReach = 1.0;
                for (const float *q : p)
                    lensReach = std::max(lensReach, distance(lens, q));
                if (viewer[3] != 0.0) {
                    viewerReach = 0.0;
                    for (const float *q : p)
                        viewerReach = std::max(viewerReach, distance(viewer, q));
                }
                if (std::fabs(toLens) > tau * length * lensReach && std::fabs(toViewer) > tau * length * viewerReach)
                    continue;
            }
        }
        const auto first = std::uint32_t(3 * t);
        indices.insert(indices.end(), {first, first + 1, first + 2});
        ++kept;
    }
    return kept;
}

} // namespace lit_triangles
