// The DXF, FBX, USDA and Maya writers on a 3D view holding a mesh of about 1M triangles and
// one projector; the file sizes are reported as counters.
#include <benchmark/benchmark.h>

#include "bench/bench_mesh_scene.h"
#include "bench/bench_peak_memory.h"
#include "export3d/MayaSceneExport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {

BenchScene &scene()
{
    static BenchScene *view = [] {
        auto *made = new BenchScene;
        made->addProjector(QStringLiteral("Projector 1"), 300, 200, D3D11SceneWidget::ProjectorSourceCode);
        return made;
    }();
    return *view;
}

using Writer = std::function<bool(BenchScene &, const QString &, QString *)>;

void runWriter(benchmark::State &state, const QString &fileName, const Writer &write)
{
    BenchScene &view = scene();
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QString error;
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = residentMiB();
        resetPeakMemory();
        state.ResumeTiming();
        if (!write(view, path, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        state.PauseTiming();
        grown = std::max(grown, peakMiB() - before);
        state.ResumeTiming();
    }
    // What the export needed above the scene it started from.
    state.counters["peak_growth_MiB"] = grown;
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(dir.path()).entryInfoList(QDir::Files))
        bytes += file.size();
    state.counters["files_MB"] = double(bytes) / 1e6;
}

void BM_Dxf1MTriangles(benchmark::State &state)
{
    runWriter(state, QStringLiteral("scene.dxf"),
              [](BenchScene &view, const QString &path, QString *error) { return view.exportDxf(path, error); });
}
BENCHMARK(BM_Dxf1MTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Fbx1MTriangles(benchmark::State &state)
{
    runWriter(state, QStringLiteral("scene.fbx"),
              [](BenchScene &view, const QString &path, QString *error) { return view.exportFbx(path, error); });
}
BENCHMARK(BM_Fbx1MTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Usda1MTriangles(benchmark::State &state)
{
    runWriter(state, QStringLiteral("scene.usda"),
              [](BenchScene &view, const QString &path, QString *error) { return view.exportUsda(path, error); });
}
BENCHMARK(BM_Usda1MTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

// assimp reading the view's OBJ package and writing FBX ASCII of the same mesh: the anchor
// the FBX writer is measured against.
void BM_AssimpFbxExport1MTriangles(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString obj = dir.filePath(QStringLiteral("scene.obj"));
    QString error;
    if (!scene().exportObjPackage(obj, &error, false, false, false, false, {})) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        if (!runMeasured(QStringLiteral("/usr/bin/assimp"),
                         {QStringLiteral("export"), obj, dir.filePath(QStringLiteral("assimp.fbx")), QStringLiteral("-ffbxa")},
                         &peak)) {
            state.SkipWithError("assimp export failed");
            return;
        }
    }
    state.counters["peak_rss_MiB"] = peak;
    state.counters["files_MB"] = double(QFileInfo(dir.filePath(QStringLiteral("assimp.fbx"))).size()) / 1e6;
}
BENCHMARK(BM_AssimpFbxExport1MTriangles)->Unit(benchmark::kMillisecond)->Iterations(1);

// The projector's Maya scene with the whole view as its companion OBJ package.
void BM_MayaScene1MTriangles(benchmark::State &state)
{
    runWriter(state, QStringLiteral("projector.ma"), [](BenchScene &view, const QString &path, QString *error) {
        return view.exportProjectorMayaScene(path, error, MayaSceneExportOptions{});
    });
}
BENCHMARK(BM_MayaScene1MTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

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
