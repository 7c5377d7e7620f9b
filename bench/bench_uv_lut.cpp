// One projector/camera UV look-up table of 1920 x 1080 written as its binary table: a
// sphere preset of about 50k triangles in front of a wall, seen by the output projector and
// a source camera beside it, mapped by the GPU probe (one and four samples) and by the CPU
// raster. The goal for the GPU probe on llvmpipe is under a second. Run under a display,
// e.g. `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_uv_lut`.
//
// Recorded on the shared 8-core build machine (load average about 20), llvmpipe, Release,
// each including the 33 MB binary table:
//   BM_UvLutGpuProbe1920x1080           860 ms
//   BM_UvLutGpuProbe4Samples1920x1080  2225 ms
//   BM_UvLutCpuRaster1920x1080          149 ms
#include "export3d/UvLut.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;

class BenchView : public D3D11SceneWidget {
public:
    using D3D11SceneWidget::D3D11SceneWidget;
    std::vector<GuideObject> &objectList() { return objects; }
};

GuideObject lens(int kind, const QString &name, float x)
{
    GuideObject object;
    object.kind = kind;
    object.name = name;
    object.widthMm = 400;
    object.heightMm = 200;
    object.positionX = x;
    object.positionZ = 4.0f;
    object.throwRatio = kind == 4 ? 0.8f : 1.2f;
    object.lensShiftY = 0.0f;
    object.resolutionWidth = 1920;
    object.resolutionHeight = 1080;
    object.showDimensions = false;
    return object;
}

void runExport(benchmark::State &state, int method, int samples)
{
    BenchView view;
    view.resize(640, 360);
    view.show();
    for (int i = 0; i < 50 && !view.isDirect3DReady(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!view.isDirect3DReady()) {
        state.SkipWithError("no 3D view device (is a display available?)");
        return;
    }
    view.addSphere(QStringLiteral("Sphere"), 1000, 2000, D3D11SceneWidget::SphereSourceCode, 0.0f, 160, 157, 0.0f,
                   360.0f, 0.0f, 180.0f);
    auto &objects = view.objectList();
    GuideObject wall;
    wall.kind = 1;
    wall.name = QStringLiteral("Wall");
    wall.widthMm = 12000;
    wall.heightMm = 6000;
    wall.positionZ = -3.0f;
    wall.textureVisible = false;
    wall.showDimensions = false;
    objects.push_back(wall);
    objects.push_back(lens(3, QStringLiteral("Output"), 0.0f));
    GuideObject camera = lens(4, QStringLiteral("Camera"), 0.6f);
    QImage picture(1920, 1080, QImage::Format_RGBA8888);
    picture.fill(QColor(120, 160, 200));
    camera.image = picture;
    objects.push_back(camera);
    const int output = int(objects.size()) - 2;
    qsizetype triangles = 0;
    for (const GuideObject &object : objects)
        triangles += D3D11SceneWidget::objectSurfaceTriangles(object).size() / 3;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("display_1.uvlut"));
    for (auto _ : state) {
        UvLutExportOptions options;
        options.outputIndex = output;
        options.sourceIndex = output + 1;
        options.lutWidth = 1920;
        options.lutHeight = 1080;
        options.method = method;
        options.aaSamples = samples;
        QString error;
        if (!view.exportUvLutPackage(path, &error, std::move(options))) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
    }
    state.counters["triangles"] = double(triangles);
}

void BM_UvLutGpuProbe1920x1080(benchmark::State &state)
{
    runExport(state, 1, 1);
}
BENCHMARK(BM_UvLutGpuProbe1920x1080)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UvLutGpuProbe4Samples1920x1080(benchmark::State &state)
{
    runExport(state, 1, 4);
}
BENCHMARK(BM_UvLutGpuProbe4Samples1920x1080)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UvLutCpuRaster1920x1080(benchmark::State &state)
{
    runExport(state, 0, 1);
}
BENCHMARK(BM_UvLutCpuRaster1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
