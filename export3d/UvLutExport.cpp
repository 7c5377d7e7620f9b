// The UV look-up table export: checks the request, finds the source image, maps the output
// frustum onto the scene with the GPU probe or the CPU raster, feathers the valid region
// and writes the files.
#include "export3d/UvLut.h"

#include "scene/core/SceneObject.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <new>

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

// NaN, which clamping lets through, counts as the lower bound.
float clampOption(float value, float low, float high)
{
    return value >= low ? std::min(value, high) : low;
}

int lutSide(int requested, int resolution)
{
    return std::clamp(requested > 0 ? requested : resolution, kUvLutMinimumSide, kUvLutMaximumSide);
}

} // namespace

bool D3D11SceneWidget::exportUvLutPackage(const QString &path, QString *error, UvLutExportOptions options)
{
    // The call owns the callback and lets go of it before it returns.
    UvLutProgress callback = std::move(options.progress);
    options.progress = nullptr;
    // The callback may run the event loop: the view must neither draw nor send meanwhile, and
    // another context may be current afterwards.
    const bool wasActive = uvLutExportActive;
    uvLutExportActive = true;
    const auto restore = qScopeGuard([this, wasActive, &callback] {
        uvLutExportActive = wasActive;
        callback = nullptr;
        if (!wasActive)
            requestRender();
    });
    const UvLutProgress progress = [this, &callback](int value, int maximum, const QString &text) {
        if (callback)
            callback(value, maximum, text);
        if (d3dDevice)
            d3dDevice.makeCurrent();
    };

    const int outputIndex = options.outputIndex < 0 ? currentIndex : options.outputIndex;
    if (!isValidObjectIndex(outputIndex))
        return failWithError(error, QStringLiteral("Selected projector/camera is no longer available."));
    const int sourceIndex = options.sourceIndex;
    if (!isValidObjectIndex(sourceIndex))
        return failWithError(error, QStringLiteral("Select a source camera/projector image for the UV LUT."));
    if (outputIndex == sourceIndex)
        return failWithError(error, QStringLiteral("The output projector/camera and source camera must be different objects."));
    auto isLens = [](const GuideObject &object) { return object.kind == 3 || object.kind == 4; };
    if (!isLens(objects[size_t(outputIndex)]) || !isLens(objects[size_t(sourceIndex)]))
        return failWithError(error, QStringLiteral("Both output and source objects must be projectors or cameras."));
    reportUvLutProgress(progress, 0, QStringLiteral("Preparing LUT export..."));
    if (!isValidObjectIndex(outputIndex) || !isValidObjectIndex(sourceIndex))
        return failWithError(error, QStringLiteral("Selected projector/camera is no longer available."));

    UvLutPackage package;
    {
        const GuideObject &output = objects[size_t(outputIndex)];
        const GuideObject &source = objects[size_t(sourceIndex)];
        QImage image = objectImageRgba(source);
        if (image.isNull() && !source.projectorFilePath.isEmpty()) {
            QImageReader reader(source.projectorFilePath);
            image = reader.read();
        }
        if (image.isNull())
            return failWithError(error, QStringLiteral("The selected source camera/projector has no CPU-readable image."));
        package.sourceImage = image.convertToFormat(QImage::Format_RGBA8888);
        package.outputResolution = QSize(std::max(1, output.resolutionWidth), std::max(1, output.resolutionHeight));
        package.sourceResolution = QSize(std::max(1, source.resolutionWidth), std::max(1, source.resolutionHeight));
        package.outputIndex = outputIndex;
        package.outputName = output.name;
        package.outputIsCamera = output.kind == 4;
        package.sourceIndex = sourceIndex;
        package.sourceName = source.name;
        package.sourceIsCamera = source.kind == 4;
        package.sourceImageFilePath = source.projectorFilePath;
    }

    const QFileInfo info(path);
    package.folder = info.absolutePath();
    if (!QDir(package.folder).exists() && !QDir().mkpath(package.folder))
        return failWithError(error,
                        QStringLiteral("Could not create export folder:\n%1").arg(QDir::toNativeSeparators(package.folder)));
    package.baseName = info.completeBaseName();
    if (package.baseName.isEmpty())
        package.baseName = QStringLiteral("projector_camera_uv_lut");

    const int width = lutSide(options.lutWidth, package.outputResolution.width());
    const int height = lutSide(options.lutHeight, package.outputResolution.height());
    package.width = width;
    package.height = height;
    package.uScale = clampOption(options.uScale, 0.0f, 10.0f);
    package.edgeFeatherPx = clampOption(options.edgeFeatherPx, 0.0f, 8.0f);
    package.sampleCount = uvLutSampleCount(options.aaSamples);
    package.effectiveFeatherPx = uvLutEffectiveFeather(package.edgeFeatherPx, package.sampleCount);
    const bool gpuProbe = options.method == 1;
    package.methodName = gpuProbe ? QStringLiteral("gpu_probe") : QStringLiteral("cpu_raster_legacy");
    package.progress = progress;
    if (package.sampleCount > 1 && !gpuProbe)
        return failWithError(error, QStringLiteral("UV LUT AA Samples requires the GPU Probe export method."));

    if (gpuProbe && !checkUvLutGpuLimits(width, height, package.sampleCount, error))
        return false;
    try {
        std::vector<UvLutSample> samples(size_t(width) * size_t(height));
        package.samples = &samples;
        int projectedTriangles = 0;
        if (gpuProbe) {
            if (!runUvLutGpuProbe(outputIndex, sourceIndex, width, height, package.sampleCount, samples,
                                  projectedTriangles, progress, error))
                return false;
        } else {
            UvLutRaster raster;
            raster.width = width;
            raster.height = height;
            raster.samples = &samples;
            raster.output = cameraModelForObject(objects[size_t(outputIndex)]);
            raster.source = cameraModelForObject(objects[size_t(sourceIndex)]);
            const int count = int(objects.size());
            for (int i = 0; i < count && i < int(objects.size()); ++i) {
                reportUvLutProgress(progress, 100 + (450 * i) / count,
                                    QStringLiteral("Projecting scene surfaces with CPU raster..."));
                const GuideObject &object = objects[size_t(i)];
                if (takesPartInUvLut(object, i, outputIndex, sourceIndex))
                    rasterizeSurfaceIntoUvLut(raster, object, modelMatrix(object));
            }
            projectedTriangles = raster.projectedTriangles;
            reportUvLutProgress(progress, 560, QStringLiteral("Resolving visible projector samples..."));
        }
        if (package.effectiveFeatherPx > 0.0f)
            featherUvLutWeights(samples, width, height, package.effectiveFeatherPx, progress);
        package.stats = uvLutStatistics(samples, projectedTriangles);
        if (package.stats.hitSamples < 1 || package.stats.projectedTriangles < 1)
            return failWithError(error, QStringLiteral("No visible surface samples were found inside the selected projector view."));

        if ((options.writePreview || options.writeDiagnostics)
            && !writeUvLutPreviewImages(package, options.writePreview, options.writeDiagnostics, error))
            return false;
        if (!writeUvLutBinaryFile(package, error))
            return false;
        if (options.writeFloatMaps && !(writeUvFloatMap(package, error) && writeDepthFloatMap(package, error)))
            return false;
        if (options.writeJson && !writeUvLutJsonDescription(package, error))
            return false;
    } catch (const std::bad_alloc &) {
        return failWithError(error, QStringLiteral("Not enough memory for a %1 x %2 UV LUT. Use a smaller LUT size.")
                                   .arg(width)
                                   .arg(height));
    }
    reportUvLutProgress(progress, 1000, QStringLiteral("LUT export complete."));
    if (options.statistics)
        *options.statistics = package.stats;
    return true;
}
