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

} // namespace

Frame frameFor(const Matrix4x4 &model, const D3D11SceneWidget::GuideObject &projector, const LightFrustum &frustum,
               double worldExtent)
{
    Frame frame;
    frame.frustum = frustum;
    frame.positionSlack = 2e-6 * (1.0 + std::max(0.0, worldExtent));
    // The shader's own inverse, which is not the exact one for a mirrored or flattened projector.
    Matrix m, projectorInverse;
    toDouble(model, m);
    toDouble(inverseModelMatrix(projector), projectorInverse);
    multiply(m, projectorInverse, frame.toProjector);
    return frame;
}

std::size_t appendReachableTriangles(const float *positions, std::size_t stride, std::size_t triangles,
                                     const Frame &frame, std::vector<std::uint32_t> &indices)
{
    const Outside outside(frame);
    std::size_t kept = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const float *p[3] = {positions + (3 * t) * stride, positions + (3 * t + 1) * stride,
                             positions + (3 * t + 2) * stride};
        if (outside(p[0]) & outside(p[1]) & outside(p[2]))
            continue;
        const auto first = std::uint32_t(3 * t);
        indices.insert(indices.end(), {first, first + 1, first + 2});
        ++kept;
    }
    return kept;
}

} // namespace lit_triangles
