// The OBJ package of a 3D view holding a mesh of about 1M triangles: the plain package, and
// the viewer's form that the HTML export embeds. The package sizes are reported as counters.
#include <benchmark/benchmark.h>

#include "bench/bench_mesh_scene.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

BenchScene &scene()
{
    static BenchScene view;
    return view;
}

void runExport(benchmark::State &state, bool forViewer)
{
    BenchScene &view = scene();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scene.obj"));
    QString error;
    for (auto _ : state) {
        if (!view.exportObjPackage(path, &error, false, false, forViewer, forViewer, {})) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
    }
    state.counters["obj_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["triangles"] = double(view.objectAt(0)->meshColorVertices.size() / 3);
}

void BM_ObjPackage1MTriangles(benchmark::State &state)
{
    runExport(state, false);
}
BENCHMARK(BM_ObjPackage1MTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ObjPackageViewerForm1MTriangles(benchmark::State &state)
{
    runExport(state, true);
}
BENCHMARK(BM_ObjPackageViewerForm1MTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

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
