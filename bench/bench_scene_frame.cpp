// One 3D view frame at 1920 x 1080 through the fixed render size, as the projector view
// output renders it (no present): a sphere preset of about 50k triangles, and the empty
// scene for the cost of the frame itself; then the sphere in front of a wall lit by eight
// projectors that cast shadows, with their shadow maps current, with their light switched
// off, and with the shadow maps rebuilt as after an edit. Each frame is fenced, so the
// figure includes the rasteriser's work. Run under a display, e.g.
// `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_scene_frame`.
#include "bench/bench_gpu_wait.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QCoreApplication>
#include <QSize>
#include <QString>

#include <vector>

namespace {

class BenchView : public D3D11SceneWidget {
public:
    // Every frame draws all of its light, as the first frame after an edit of the light does:
    // an unchanged frame would keep the light of the one before.
    BenchView() { reuseUnchangedDrawing = false; }

    void setRenderSize(const QSize &size)
    {
        fixedRenderSizeActive = true;
        fixedRenderSize = size;
    }
    qsizetype triangles() const
    {
        qsizetype count = 0;
        for (const GuideObject &object : objects)
            count += object.meshColorVertices.size() / 3;
        return count;
    }
    // One frame as the view output draws it, then a wait until the GPU has finished it.
    bool fencedFrame(const gpu::Query &fence)
    {
        render(false, nullptr, false, false);
        d3dContext.end(fence);
        d3dContext.flush();
        return waitForFence(d3dContext, fence);
    }
    void invalidateCaches() { invalidateRenderCaches(); }
    std::vector<GuideObject> &objectList() { return objects; }
    gpu::Query makeFence() const
    {
        gpu::Query query;
        if (d3dDevice)
            d3dDevice.createQuery(gpu::QueryType::Event, &query);
        return query;
    }
};

// Shadow maps of this side (not the default 8192, which costs 256 MiB each on llvmpipe).
constexpr int kBenchShadowMapSide = 2048;

enum class Light { None, Current, Rebuilt };

// A wall behind the sphere and eight projectors in a row in front of it, each with its own
// picture, so that every projector draws the sphere into its shadow map.
void addLitWall(BenchView &view, bool lightOn)
{
    auto &objects = view.objectList();
    D3D11SceneWidget::GuideObject wall;
    wall.kind = 1;
    wall.name = QStringLiteral("Wall");
    wall.widthMm = 12000;
    wall.heightMm = 4000;
    wall.positionZ = -3.0f;
    wall.textureVisible = false;
    wall.meshColor = QColor(90, 90, 90);
    wall.showDimensions = false;
    objects.push_back(wall);
    for (int i = 0; i < 8; ++i) {
        D3D11SceneWidget::GuideObject projector;
        projector.kind = 3;
        projector.name = QStringLiteral("Projector %1").arg(i + 1);
        projector.widthMm = 400;
        projector.heightMm = 200;
        projector.positionX = -5.25f + 1.5f * float(i);
        projector.positionZ = 4.0f;
        projector.throwRatio = 1.5f;
        projector.lensShiftY = 0.0f;
        QImage picture(1920, 1080, QImage::Format_RGBA8888);
        picture.fill(QColor::fromHsv(i * 45, 160, 230));
        projector.image = picture;
        projector.projectorSource = -3;
        projector.textureDirty = true;
        projector.projectionVisible = lightOn;
        projector.showDimensions = false;
        objects.push_back(projector);
    }
}

void runFrames(benchmark::State &state, bool sphere, Light light = Light::None, bool projectors = false)
{
    BenchView view;
    view.resize(1920, 1080);
    view.show();
    for (int i = 0; i < 50 && !view.isDirect3DReady(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!view.isDirect3DReady()) {
        state.SkipWithError("no 3D view device (is a display available?)");
        return;
    }
    if (sphere)
        view.addSphere(QStringLiteral("Sphere"), 1000, 2000, D3D11SceneWidget::SphereSourceCode, 0.0f, 160, 157, 0.0f,
                       360.0f, 0.0f, 180.0f);
    // A new object comes selected; its outline and gizmo are not the frame being measured.
    view.setSelection({}, -1);
    if (projectors) {
        view.setShadowMapSize(kBenchShadowMapSide);
        addLitWall(view, light != Light::None);
    }
    view.setRenderSize(QSize(1920, 1080));
    const gpu::Query fence = view.makeFence();
    if (!fence) {
        state.SkipWithError("no event query");
        return;
    }
    view.fencedFrame(fence); // builds the geometry
    for (auto _ : state) {
        if (light == Light::Rebuilt)
            view.invalidateCaches();
        benchmark::DoNotOptimize(view.fencedFrame(fence));
    }
    state.counters["triangles"] = double(view.triangles());
    if (projectors)
        state.counters["shadow_map_side"] = double(view.shadowMapSize());
}

void BM_SceneFrameSphere50k(benchmark::State &state)
{
    runFrames(state, true);
}
BENCHMARK(BM_SceneFrameSphere50k)->Unit(benchmark::kMillisecond);

void BM_SceneFrameEmpty(benchmark::State &state)
{
    runFrames(state, false);
}
BENCHMARK(BM_SceneFrameEmpty)->Unit(benchmark::kMillisecond);

void BM_SceneFrameSphere8ProjectorsShadowed(benchmark::State &state)
{
    runFrames(state, true, Light::Current, true);
}
BENCHMARK(BM_SceneFrameSphere8ProjectorsShadowed)->Unit(benchmark::kMillisecond);

void BM_SceneFrameSphere8ProjectorsLightOff(benchmark::State &state)
{
    runFrames(state, true, Light::None, true);
}
BENCHMARK(BM_SceneFrameSphere8ProjectorsLightOff)->Unit(benchmark::kMillisecond);

// Every frame after an edit: the eight shadow maps drawn again, then the light.
void BM_SceneFrameSphere8ShadowMapRebuild(benchmark::State &state)
{
    runFrames(state, true, Light::Rebuilt, true);
}
BENCHMARK(BM_SceneFrameSphere8ShadowMapRebuild)->Unit(benchmark::kMillisecond);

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
