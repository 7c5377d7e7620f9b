// One 3D view frame at 1920 x 1080 through the fixed render size, as the projector view
// output renders it (no present): a sphere preset of about 50k triangles, and the empty
// scene for the cost of the frame itself. Each frame is fenced, so the figure includes the
// rasteriser's work. Run under a display, e.g.
// `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_scene_frame`.
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QSize>
#include <QString>

namespace {

class BenchView : public D3D11SceneWidget {
public:
    using D3D11SceneWidget::D3D11SceneWidget;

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
        while (d3dContext.getData(fence) == gpu::S_FALSE) {
        }
        return true;
    }
    gpu::Query makeFence() const
    {
        gpu::Query query;
        if (d3dDevice)
            d3dDevice.createQuery(gpu::QueryType::Event, &query);
        return query;
    }
};

void runFrames(benchmark::State &state, bool sphere)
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
    view.setRenderSize(QSize(1920, 1080));
    const gpu::Query fence = view.makeFence();
    if (!fence) {
        state.SkipWithError("no event query");
        return;
    }
    view.fencedFrame(fence); // builds the geometry
    for (auto _ : state)
        benchmark::DoNotOptimize(view.fencedFrame(fence));
    state.counters["triangles"] = double(view.triangles());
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
