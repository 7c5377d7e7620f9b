#pragma once
// The projector/camera UV look-up table: for every pixel of an output projector or camera,
// where in a source camera's (or projector's) image the same surface point lies, with its
// depth from the output lens and a blending weight. The grid, the camera model, the CPU
// raster and the files; the GPU probe and the export itself are members of the scene widget
// (export3d/UvLutGpuProbe.cpp, export3d/UvLutExport.cpp).
#include "d3d/TexturedVertex.h"
#include "platform/gpu/GpuResult.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneMath.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <limits>
#include <vector>

// value, maximum, text
using UvLutProgress = std::function<void(int, int, const QString &)>;

// One output pixel. u runs left to right across the source frustum, v bottom to top.
struct UvLutSample {
    float u = 0.0f;
    float v = 0.0f;
    float depth = std::numeric_limits<float>::infinity(); // metres along the output's axis
    float weight = 0.0f;
    bool hit = false;
    bool valid = false;
};

// A projector or camera as the table projects through it.
struct UvLutCameraModel {
    Matrix4x4 inverseWorld;
    D3D11SceneWidget::Vector3 lensLocal; // always the origin
    float throwRatio = 1.0f;             // 0.1..10
    float lensShiftX = 0.0f;             // fractions, -1..1
    float lensShiftY = 0.0f;
    float aspect = 1.0f;
};

struct UvLutStatistics;

struct UvLutExportOptions {
    int outputIndex = -1; // negative: the scene's current object
    int sourceIndex = -1;
    int lutWidth = 0;     // 0 or less: the output's resolution
    int lutHeight = 0;
    float uScale = 1.0f;
    float edgeFeatherPx = 0.0f;
    int aaSamples = 1;
    int method = 1; // 1 GPU probe, otherwise CPU raster
    bool writeJson = false;
    bool writePreview = false;
    bool writeDiagnostics = false;
    bool writeFloatMaps = false;
    UvLutProgress progress;
    // When set, receives the counts of a written table.
    UvLutStatistics *statistics = nullptr;
};

// Largest side of a table; a 16384 x 16384 table is 4 GiB on disk.
constexpr int kUvLutMinimumSide = 16;
constexpr int kUvLutMaximumSide = 16384;

// The multisample count 1, 2 or 4 for a request.
int uvLutSampleCount(int requested);
// The feather actually applied: with multisampling at least 0.75 pixel.
float uvLutEffectiveFeather(float feather, int sampleCount);

// Calls progress (when set) with the value clamped to 0..1000, maximum 1000.
void reportUvLutProgress(const UvLutProgress &progress, int value, const QString &text);

// Stores text when error is not null; returns false, the end of every failing step.
bool failWithError(QString *error, const QString &text);

// "0x" and the 32 bits in lower-case hexadecimal, no leading zeros.
QString hresultHexText(gpu::Result result);

UvLutCameraModel cameraModelForObject(const D3D11SceneWidget::GuideObject &object);
// Normalised image position (0..1 across the frustum, origin bottom-left) and the depth in
// front of the lens; false on or behind the lens plane. No far limit and no flips.
bool projectToCameraImage(const D3D11SceneWidget::Vector3 &world, const UvLutCameraModel &model, float &x, float &y,
                          float &depth);

// The object's surface triangles in its local frame, three vertices at a time, handed out
// with the model matrix that places them. Also the geometry of the view meshes.
using SurfaceTriangleConsumer = std::function<void(const TexturedVertex &, const TexturedVertex &,
                                                   const TexturedVertex &, const Matrix4x4 &)>;
void forEachSurfaceTriangle(const D3D11SceneWidget::GuideObject &object, const Matrix4x4 &model,
                            const SurfaceTriangleConsumer &consumer);
// Whether an object's surfaces enter the table: visible, not the output or source, not a
// projector, camera, distance measure or comment.
bool takesPartInUvLut(const D3D11SceneWidget::GuideObject &object, int index, int outputIndex, int sourceIndex);
// Appends the world positions of the object's triangles (the GPU probe's vertex list).
void collectSurfaceWorldVertices(const D3D11SceneWidget::GuideObject &object, const Matrix4x4 &model,
                                 std::vector<D3D11SceneWidget::Vector3> &out);

// The CPU raster: nearest surface per pixel centre, values linear in output image space.
struct UvLutRaster {
    int width = 0;
    int height = 0;
    std::vector<UvLutSample> *samples = nullptr;
    UvLutCameraModel output;
    UvLutCameraModel source;
    int projectedTriangles = 0;
};
void rasterizeLutTriangle(UvLutRaster &raster, const TexturedVertex &a, const TexturedVertex &b,
                          const TexturedVertex &c, const Matrix4x4 &model);
void rasterizeSurfaceIntoUvLut(UvLutRaster &raster, const D3D11SceneWidget::GuideObject &object,
                               const Matrix4x4 &model);

// Softens the border of the valid region: each valid sample's weight falls with the share
// of invalid samples in the square of radius ceil(feather) around it.
void featherUvLutWeights(std::vector<UvLutSample> &samples, int width, int height, float feather,
                         const UvLutProgress &progress);

// The source image at (u, v), bilinear, u and v clamped to 0..1, v = 0 the bottom row.
QRgb sampleImageBilinear(const QImage &image, float u, float v);

// A JSON string literal: quote, backslash and every control character escaped.
QString jsonQuoted(const QString &text);
// Fixed notation, six decimals.
QString formatFixed6(float value);

struct UvLutStatistics {
    int projectedTriangles = 0;
    int hitSamples = 0;
    int validSamples = 0;
    float minDepth = std::numeric_limits<float>::infinity();
    float maxDepth = 0.0f;
};

// What the writers need of one export: the grid, the artifact paths and the description.
struct UvLutPackage {
    const std::vector<UvLutSample> *samples = nullptr;
    int width = 0;
    int height = 0;
    float uScale = 1.0f;
    UvLutStatistics stats;
    QString folder;
    QString baseName;
    QSize outputResolution;
    QSize sourceResolution;
    QImage sourceImage; // RGBA8888
    int outputIndex = -1;
    QString outputName;
    bool outputIsCamera = false;
    int sourceIndex = -1;
    QString sourceName;
    bool sourceIsCamera = false;
    QString sourceImageFilePath;
    QString methodName;
    float edgeFeatherPx = 0.0f;
    float effectiveFeatherPx = 0.0f;
    int sampleCount = 1;
    UvLutProgress progress;

    // suffix is one of ".json", "_preview.png", "_uv.png", "_mask.png", "_depth.png",
    // ".uvlut", "_uv_float.pfm", "_depth_float.pfm"
    QString fileName(const char *suffix) const { return baseName + QLatin1String(suffix); }
    QString path(const char *suffix) const;
};

// Hit and valid counts and the depth range of the samples with hit.
UvLutStatistics uvLutStatistics(const std::vector<UvLutSample> &samples, int projectedTriangles);

// The writers, in the export's order; each stops at its first failure with the message.
// Every file is replaced only once its new content is complete.
bool writeUvLutPreviewImages(const UvLutPackage &package, bool preview, bool diagnostics, QString *error);
bool writeUvLutBinaryFile(const UvLutPackage &package, QString *error);
bool writeUvFloatMap(const UvLutPackage &package, QString *error);
bool writeDepthFloatMap(const UvLutPackage &package, QString *error);
bool writeUvLutJsonDescription(const UvLutPackage &package, QString *error);
