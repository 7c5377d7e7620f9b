// The UV look-up table's camera model, surface enumeration, CPU raster and feathering.
#include "export3d/UvLut.h"

#include "scene/core/SceneObject.h"

#include <QStringLiteral>

#include <algorithm>
#include <cmath>

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;

// Rounds down to a count the downsample shader can read: 3 becomes 2, 100 becomes 4, and zero or
// negative requests become 1.
int uvLutSampleCount(int requested)
{
    if (requested <= 1)
        return 1;
    return requested <= 3 ? 2 : 4;
}

// With several samples the feather is raised to at least 0.75, so 0.2 becomes 0.75 while 2 stays
// 2. With one sample it passes unchanged, 0 included.
float uvLutEffectiveFeather(float feather, int sampleCount)
{
    return sampleCount > 1 ? std::max(feather, 0.75f) : feather;
}

// Progress runs on a fixed scale of 1000, whatever the phase. An empty callback is allowed, so
// callers need no test of their own.
void reportUvLutProgress(const UvLutProgress &progress, int value, const QString &text)
{
    if (progress)
        progress(std::clamp(value, 0, 1000), 1000, text);
}

// The constant false lets a caller report and leave in a single return statement. error may be
// null, in which case the text is dropped.
bool failWithError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Hexadecimal without padding, so a result whose bits are 0 reads 0x0.
QString hresultHexText(gpu::Result result)
{
    return QStringLiteral("0x%1").arg(gpu::resultBits(result), 0, 16);
}

// Brings the object's settings into ranges the projection can divide by. lensLocal is not set here
// and keeps the value a new model starts with.
UvLutCameraModel cameraModelForObject(const GuideObject &object)
{
    UvLutCameraModel model;
    model.inverseWorld = inverseModelMatrix(object);
    model.throwRatio = std::clamp(object.throwRatio, 0.1f, 10.0f);
    // Shifts are stored in percent and used as fractions of the image size: 50 becomes 0.5.
    model.lensShiftX = std::clamp(object.lensShiftX, -100.0f, 100.0f) / 100.0f;
    model.lensShiftY = std::clamp(object.lensShiftY, -100.0f, 100.0f) / 100.0f;
    // Both sides are raised to at least 1, so an unset resolution gives an aspect of 1 instead of
    // a division by zero.
    model.aspect = float(std::max(object.resolutionWidth, 1)) / float(std::max(object.resolutionHeight, 1));
    return model;
}

bool projectToCameraImage(const Vector3 &world, const UvLutCameraModel &model, float &x, float &y, float &depth)
{
    const Vector3 p = transformPoint(world, model.inverseWorld);
    const Vector3 &lens = model.lensLocal;
    depth = lens.z - p.z;
    // The lens looks along local -z: points on or behind its plane have no image.
    if (!(depth > 1e-4f))
        return false;
    // The image is depth / throwRatio wide at this distance. Comparisons of the form !(a > b) also
    // turn away NaN.
    const float halfWidth = depth / (2.0f * model.throwRatio);
    if (!(halfWidth > 1e-6f))
        return false;
    const float halfHeight = halfWidth / std::max(model.aspect, 0.001f);
    if (!(halfHeight > 1e-6f))
        return false;
    const float left = lens.x + 2.0f * halfWidth * model.lensShiftX - halfWidth;
    const float bottom = lens.y - 2.0f * halfHeight * model.lensShiftY - halfHeight;
    x = (p.x - left) / (2.0f * halfWidth);
    y = (p.y - bottom) / (2.0f * halfHeight);
    return true;
}

void forEachSurfaceTriangle(const GuideObject &object, const Matrix4x4 &model, const SurfaceTriangleConsumer &consumer)
{
    const QList<TexturedVertex> triangles = D3D11SceneWidget::objectSurfaceTriangles(object);
    // Takes vertices in threes and ignores an incomplete rest: 7 vertices yield 2 triangles, an
    // empty list none.
    for (qsizetype i = 0; i + 2 < triangles.size(); i += 3)
        consumer(triangles[i], triangles[i + 1], triangles[i + 2], model);
}

// Leaves out the two lenses' own objects, hidden objects and four kinds. The kinds are a list of
// exclusions, so a newly added kind takes part until it is named here.
bool takesPartInUvLut(const GuideObject &object, int index, int outputIndex, int sourceIndex)
{
    if (index == outputIndex || index == sourceIndex || !object.visible)
        return false;
    return object.kind != 3 && object.kind != 4 && object.kind != 9 && object.kind != 10;
}

// Appends without clearing, which lets the GPU probe gather all objects in one list. Each triangle
// adds exactly three vertices, and the probe's triangle count and its draw depend on that.
void collectSurfaceWorldVertices(const GuideObject &object, const Matrix4x4 &model, std::vector<Vector3> &out)
{
    forEachSurfaceTriangle(object, model,
                           [&out](const TexturedVertex &a, const TexturedVertex &b, const TexturedVertex &c,
                                  const Matrix4x4 &m) {
                               for (const TexturedVertex *v : {&a, &b, &c})
                                   out.push_back(transformPoint({v->x, v->y, v->z}, m));
                           });
}

namespace {

// A vertex seen from both lenses: output image x, y and depth, source u and v.
struct LutVertex {
    float x = 0, y = 0, depth = 0, u = 0, v = 0;
};

// Succeeds only if the vertex lies in front of both lenses. The source is not tried once the
// output has failed, so out may be partly filled on false.
bool projectLutVertex(const TexturedVertex &vertex, const Matrix4x4 &model, const UvLutCameraModel &output,
                      const UvLutCameraModel &source, LutVertex &out)
{
    const Vector3 world = transformPoint({vertex.x, vertex.y, vertex.z}, model);
    float sourceDepth = 0.0f;
    return projectToCameraImage(world, output, out.x, out.y, out.depth)
        && projectToCameraImage(world, source, out.u, out.v, sourceDepth);
}

// Draws one triangle in the output image, testing pixel centres and interpolating depth, u and v
// linearly between the corners.
void fillLutTriangle(UvLutRaster &raster, const LutVertex &a, const LutVertex &b, const LutVertex &c)
{
    // Twice the signed area. The weights are divided by it, so either winding works, while a
    // triangle seen edge-on would divide by zero. For a (0, 0), b (1, 0), c (0, 1), d is 1, and
    // the point (0.25, 0.25) gets the weights 0.5, 0.25 and 0.25.
    const float d = (c.x - b.x) * (a.y - c.y) + (a.x - c.x) * (b.y - c.y);
    if (std::abs(d) <= 1e-12f)
        return;
    const float xMin = std::max(0.0f, std::min({a.x, b.x, c.x}));
    const float xMax = std::min(1.0f, std::max({a.x, b.x, c.x}));
    const float yMin = std::max(0.0f, std::min({a.y, b.y, c.y}));
    const float yMax = std::min(1.0f, std::max({a.y, b.y, c.y}));
    if (xMin > xMax || yMin > yMax)
        return;
    const int w = raster.width, h = raster.height;
    // Clamping matters at the far edge: with w = 100, an xMax of 1 gives column 100, which becomes
    // 99.
    const int column0 = std::clamp(int(std::floor(float(w) * xMin)), 0, w - 1);
    const int column1 = std::clamp(int(std::floor(float(w) * xMax)), 0, w - 1);
    // Image y points up but rows count down, so the largest y gives the first row. With h = 100, a
    // yMax of 1 starts at row 0 and a yMin of 0.25 ends at row 75.
    const int row0 = std::clamp(int(std::floor(float(h) * (1.0f - yMax))), 0, h - 1);
    const int row1 = std::clamp(int(std::floor(float(h) * (1.0f - yMin))), 0, h - 1);
    std::vector<UvLutSample> &samples = *raster.samples;
    for (int i = row0; i <= row1; ++i) {
        const float py = 1.0f - (float(i) + 0.5f) / float(h);
        for (int j = column0; j <= column1; ++j) {
            const float px = (float(j) + 0.5f) / float(w);
            const float wa = ((b.y - c.y) * (px - c.x) + (c.x - b.x) * (py - c.y)) / d;
            const float wb = ((a.x - c.x) * (py - c.y) + (c.y - a.y) * (px - c.x)) / d;
            const float wc = 1.0f - wa - wb;
            // Shared edges and corners are drawn by both triangles.
            if (wa < -1e-5f || wb < -1e-5f || wc < -1e-5f)
                continue;
            // Written from a's value, so that a surface of one depth keeps exactly that depth.
            auto interpolate = [&](float LutVertex::*field) {
                return a.*field + wb * (b.*field - a.*field) + wc * (c.*field - a.*field);
            };
            const float depth = interpolate(&LutVertex::depth);
            if (!(depth > 0.0f))
                continue;
            UvLutSample &sample = samples[size_t(j) + size_t(i) * size_t(w)];
            // Nearest wins; of equal depths the first drawn stays.
            if (sample.hit && depth >= sample.depth)
                continue;
            sample.hit = true;
            sample.depth = depth;
            sample.u = interpolate(&LutVertex::u);
            sample.v = interpolate(&LutVertex::v);
            // Validity is decided after the depth test, so a nearer surface outside the source
            // image replaces a valid one behind it and leaves the pixel with weight 0.
            sample.valid = sample.u >= 0.0f && sample.u <= 1.0f && sample.v >= 0.0f && sample.v <= 1.0f;
            sample.weight = sample.valid ? 1.0f : 0.0f;
        }
    }
}

} // namespace

void rasterizeLutTriangle(UvLutRaster &raster, const TexturedVertex &a, const TexturedVertex &b, const TexturedVertex &c,
                          const Matrix4x4 &model)
{
    LutVertex p[3];
    const TexturedVertex *corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        // No clipping at the lens planes: a triangle reaching behind either is dropped whole.
        if (!projectLutVertex(*corners[k], model, raster.output, raster.source, p[k]))
            return;
    }
    // Skips triangles whose bounding box misses the image. One that merely touches it is counted,
    // even if it covers no pixel centre.
    const float xMin = std::min({p[0].x, p[1].x, p[2].x}), xMax = std::max({p[0].x, p[1].x, p[2].x});
    const float yMin = std::min({p[0].y, p[1].y, p[2].y}), yMax = std::max({p[0].y, p[1].y, p[2].y});
    if (xMax < 0.0f || xMin > 1.0f || yMax < 0.0f || yMin > 1.0f)
        return;
    ++raster.projectedTriangles;
    fillLutTriangle(raster, p[0], p[1], p[2]);
}

void rasterizeSurfaceIntoUvLut(UvLutRaster &raster, const GuideObject &object, const Matrix4x4 &model)
{
    forEachSurfaceTriangle(object, model,
                           [&raster](const TexturedVertex &a, const TexturedVertex &b, const TexturedVertex &c,
                                     const Matrix4x4 &m) { rasterizeLutTriangle(raster, a, b, c, m); });
}

// Lowers the weight of valid samples near the edge of the valid area, based on the share of valid
// neighbours in a square. It reads only the valid flags, which must be final by now, and replaces
// earlier weights instead of scaling them. A summed table makes the cost per pixel independent of
// the radius.
void featherUvLutWeights(std::vector<UvLutSample> &samples, int width, int height, float feather,
                         const UvLutProgress &progress)
{
    const QString text = QStringLiteral("Feathering UV LUT valid mask...");
    reportUvLutProgress(progress, 580, text);
    // The radius is a whole number from 1 to 8 and s carries the fraction: 0.75 gives r = 1 and s
    // = 0.75, 2.5 gives r = 3 and s = 0.833. A feather of 0 makes s 0, so valid samples get weight
    // 1.
    const int r = std::clamp(int(std::ceil(feather)), 1, 8);
    const float s = std::clamp(feather / float(r), 0.0f, 1.0f);
    // One extra column and row of zeros spare the windows at the left and top border a special
    // case.
    const size_t stride = size_t(width) + 1;
    // Valid counts of the rectangle from (0, 0) to (x, y), exclusive.
    std::vector<qint32> table(stride * (size_t(height) + 1), 0);
    for (int y = 0; y < height; ++y) {
        qint32 rowSum = 0;
        for (int x = 0; x < width; ++x) {
            rowSum += samples[size_t(x) + size_t(y) * size_t(width)].valid ? 1 : 0;
            table[size_t(x + 1) + size_t(y + 1) * stride] = table[size_t(x + 1) + size_t(y) * stride] + rowSum;
        }
    }
    // The divisor stays the full square at the border, so the border counts as uncovered.
    const float area = float((2 * r + 1) * (2 * r + 1));
    for (int y = 0; y < height; ++y) {
        if (y % 32 == 0)
            reportUvLutProgress(progress, 580 + (20 * y) / std::max(height, 1), text);
        // y0 is included and y1 is not, in keeping with the table's exclusive bounds; the window
        // spans rows y - r to y + r.
        const size_t y0 = size_t(std::max(0, y - r)), y1 = size_t(std::min(height, y + r + 1));
        for (int x = 0; x < width; ++x) {
            UvLutSample &sample = samples[size_t(x) + size_t(y) * size_t(width)];
            // The fade goes inward only: pixels that were not valid stay at 0, however many valid
            // neighbours they have.
            if (!sample.valid) {
                sample.weight = 0.0f;
                continue;
            }
            const size_t x0 = size_t(std::max(0, x - r)), x1 = size_t(std::min(width, x + r + 1));
            // The corner above and left of the window was subtracted twice, so it is added back
            // once.
            const qint32 count = table[x1 + y1 * stride] - table[x0 + y1 * stride] - table[x1 + y0 * stride]
                + table[x0 + y0 * stride];
            const float a = std::clamp(float(count) / area, 0.0f, 1.0f);
            // Blends between 1 and the covered share a. On a straight edge with r = 1 and s =
            // 0.75, 6 of 9 neighbours are valid, so the weight is 1 - 0.333 x 0.75 = 0.75.
            sample.weight = std::clamp((a - 1.0f) * s + 1.0f, 0.0f, 1.0f);
        }
    }
}

// Takes v from the bottom edge, like the table. Coordinates outside 0..1 take the border pixels,
// and a null image gives transparent black.
QRgb sampleImageBilinear(const QImage &image, float u, float v)
{
    if (image.isNull())
        return 0;
    u = std::clamp(u, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
    const int w = image.width(), h = image.height();
    // 0 and 1 fall on the first and last pixel, hence w - 1. With w = 5, u = 0.6 gives 2.4:
    // columns 2 and 3 with tx = 0.4.
    const float fx = float(w - 1) * u;
    const float fy = float(h - 1) * (1.0f - v);
    const int x0 = std::clamp(int(std::floor(fx)), 0, w - 1);
    const int y0 = std::clamp(int(std::floor(fy)), 0, h - 1);
    // On the last column or row the neighbour becomes the pixel itself, so nothing is read past
    // the image.
    const int x1 = std::clamp(x0 + 1, 0, w - 1);
    const int y1 = std::clamp(y0 + 1, 0, h - 1);
    const float tx = fx - float(x0), ty = fy - float(y0);
    const QRgb c00 = image.pixel(x0, y0), c10 = image.pixel(x1, y0);
    const QRgb c01 = image.pixel(x0, y1), c11 = image.pixel(x1, y1);
    // Mixes one channel, first along x in both rows and then along y. Values 100 and 200 with tx =
    // 0.4 give 140. Alpha is treated like the colours and does not weight them.
    auto blend = [&](int (*channel)(QRgb)) {
        const float top = float(channel(c00)) + float(channel(c10) - channel(c00)) * tx;
        const float bottom = float(channel(c01)) + float(channel(c11) - channel(c01)) * tx;
        return std::clamp(int(std::lround(top + (bottom - top) * ty)), 0, 255);
    };
    return qRgba(blend(qRed), blend(qGreen), blend(qBlue), blend(qAlpha));
}

// The depth range covers all hits, valid or not. Without a hit, the depths keep the starting
// values of UvLutStatistics, so check hitSamples before using them.
UvLutStatistics uvLutStatistics(const std::vector<UvLutSample> &samples, int projectedTriangles)
{
    UvLutStatistics stats;
    stats.projectedTriangles = projectedTriangles;
    for (const UvLutSample &sample : samples) {
        if (!sample.hit)
            continue;
        ++stats.hitSamples;
        if (sample.valid)
            ++stats.validSamples;
        stats.minDepth = std::min(stats.minDepth, sample.depth);
        stats.maxDepth = std::max(stats.maxDepth, sample.depth);
    }
    return stats;
}
