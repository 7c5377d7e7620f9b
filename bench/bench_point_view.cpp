// One calibration point-view frame and one off-screen projector view, both at 1920 x 1200,
// with a 2,000-triangle shaded target, its wireframe and 40 matched points with residuals.
// The off-screen view is what the calibration output sends every 16 ms.
// Run under a display, e.g. `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_point_view`.
#include "bench/bench_gpu_wait.h"
#include "calibration/CalibrationPointView.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>

namespace {

// A 32 x 32 grid folded into a half cylinder, seen by a projector that maps it across its image.
void fillView(CalibrationPointView &view)
{
    constexpr int n = 32;
    std::vector<CalibrationPointView::WireframeVertex> vertices;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            CalibrationPointView::WireframeVertex v;
            const double a = M_PI * i / n;
            v.x = float(-std::cos(a));
            v.y = float(j) / n - 0.5f;
            v.z = float(-std::sin(a));
            v.projectedX = 60.0 + 1800.0 * i / n;
            v.projectedY = 60.0 + 1080.0 * j / n;
            v.projected = true;
            v.matched = (i % 8 == 0 && j % 6 == 0);
            vertices.push_back(v);
        }
    std::vector<CalibrationPointView::WireframeEdge> edges;
    std::vector<CalibrationPointView::WireframeTriangle> triangles;
    const auto index = [](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            edges.push_back({index(i, j), index(i + 1, j)});
            edges.push_back({index(i, j), index(i, j + 1)});
            for (int k = 0; k < 2; ++k) {
                CalibrationPointView::WireframeTriangle t;
                t.a = index(i, j);
                t.b = k ? index(i + 1, j + 1) : index(i + 1, j);
                t.c = k ? index(i, j + 1) : index(i + 1, j + 1);
                t.color = QColor(120, 130, 140, 118);
                triangles.push_back(t);
            }
        }
    std::vector<CalibrationPointView::MatchMarker> markers;
    for (int k = 0; k < 40; ++k) {
        const int v = index((k * 7) % (n + 1), (k * 5) % (n + 1));
        CalibrationPointView::MatchMarker m;
        m.vertexIndex = v;
        m.x = vertices[size_t(v)].projectedX + (k % 5) * 2.5;
        m.y = vertices[size_t(v)].projectedY - (k % 3) * 3.0;
        m.hasPosition = true;
        m.enabled = k % 9 != 0;
        markers.push_back(m);
    }
    QImage reference(1920, 1200, QImage::Format_RGBA8888);
    reference.fill(QColor(60, 64, 70));
    view.setImageSize(QSize(1920, 1200));
    view.setReferenceImage(reference);
    view.setWireframeData(std::move(vertices), std::move(edges), std::move(triangles), QImage(), {}, {}, 0);
    view.setMatchMarkers(markers);
    view.setSelectedMatch(3);
    view.setWireframeShaded(true);
    view.setProjectedShaded(true);
    view.setWireframeVerticesVisible(true);
    view.setProjectedVerticesVisible(true);
    view.setCalibrationApplied(true);
}

// Waits for the GPU so that its work is inside the timing.
void finish(CalibrationPointView &view)
{
    const gpu::Device &device = view.renderer().device();
    gpu::Context context = device.immediateContext();
    gpu::Query query;
    if (gpu::failed(device.createQuery(gpu::QueryType::Event, &query)))
        return;
    context.end(query);
    waitForFence(context, query);
}

void BM_PointViewFrame(benchmark::State &state)
{
    CalibrationPointView view;
    view.resize(1920, 1200);
    view.show();
    QCoreApplication::processEvents();
    fillView(view);
    view.renderFrame();
    if (!view.renderer().device()) {
        state.SkipWithError("no GPU device (is a display available?)");
        return;
    }
    for (auto _ : state) {
        view.renderFrame();
        finish(view);
    }
}
BENCHMARK(BM_PointViewFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OffscreenProjectorView(benchmark::State &state)
{
    CalibrationPointView view;
    fillView(view);
    if (!view.renderProjectorView(QFont())) {
        state.SkipWithError("no GPU device (is a display available?)");
        return;
    }
    for (auto _ : state) {
        view.renderProjectorView(QFont());
        finish(view);
    }
    state.counters["budget_ms"] = 16.0;
}
BENCHMARK(BM_OffscreenProjectorView)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
