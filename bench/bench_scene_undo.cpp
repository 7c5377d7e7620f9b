// One recorded edit of a 3D view with 200 objects, one of them an imported mesh of about
// 1M triangles: the transform edit with its undo snapshot (and the stack trim once 80 are
// held), the bare snapshot, and an undo with its redo, which rebuild every object.
#include <benchmark/benchmark.h>

#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneUndo.h"

#include <QApplication>

namespace {

class BenchScene : public D3D11SceneWidget {
public:
    BenchScene()
    {
        for (int i = 0; i < 199; ++i)
            addBox(QStringLiteral("Box %1").arg(i), 1000, 1000, 1000, BoxSourceCode);
        GuideObject mesh;
        mesh.kind = 6;
        mesh.name = QStringLiteral("Hall");
        mesh.sourceFilePath = QStringLiteral("/show/hall.obj");
        mesh.meshColorVertices.resize(3'000'000);
        mesh.meshTexturedVertices.resize(3'000'000);
        appendNewObject(std::move(mesh));
        selectObject(0);
    }
};

BenchScene &scene()
{
    static BenchScene view;
    return view;
}

void BM_RecordedTransformEdit(benchmark::State &state)
{
    BenchScene &view = scene();
    view.selectObject(0);
    float x = 0.0f;
    for (auto _ : state) {
        D3D11SceneWidget::TransformState t = view.transformState();
        x += 0.01f;
        t.positionX = x;
        view.setTransformState(t);
    }
    state.counters["undo_steps"] = view.undoCount();
}
BENCHMARK(BM_RecordedTransformEdit)->Unit(benchmark::kMillisecond);

void BM_CaptureUndoState(benchmark::State &state)
{
    BenchScene &view = scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(view.captureUndoState());
}
BENCHMARK(BM_CaptureUndoState)->Unit(benchmark::kMillisecond);

void BM_UndoRedo(benchmark::State &state)
{
    BenchScene &view = scene();
    view.selectObject(1);
    D3D11SceneWidget::TransformState t = view.transformState();
    t.positionZ += 1.0f;
    view.setTransformState(t);
    for (auto _ : state) {
        view.undo();
        view.redo();
    }
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gpu::prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
