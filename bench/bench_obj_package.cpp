// The OBJ package of a 3D view holding a wavy mesh of about 1M triangles (a 708 x 708 grid,
// every inner corner shared by six triangles): the plain package, and the viewer's form that
// the HTML export embeds. The package sizes are reported as counters.
#include <benchmark/benchmark.h>

#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class BenchScene : public D3D11SceneWidget {
public:
    BenchScene()
    {
        GuideObject mesh;
        mesh.kind = 6;
        mesh.name = QStringLiteral("Hall");
        mesh.sourceFilePath = QStringLiteral("/show/hall.obj");
        const int n = 708;
        const auto corner = [n](int x, int y) {
            return ColorVertex{x * 0.01f, y * 0.01f, 0.05f * float((x * 7 + y * 3) % 11), 0.5f, 0.5f, 0.5f, 1.0f};
        };
        mesh.meshColorVertices.reserve(qsizetype(n - 1) * (n - 1) * 6);
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x)
                mesh.meshColorVertices << corner(x, y) << corner(x + 1, y) << corner(x + 1, y + 1) << corner(x, y)
                                       << corner(x + 1, y + 1) << corner(x, y + 1);
        mesh.halfWidth = mesh.halfHeight = 3.54f;
        mesh.halfDepth = 0.25f;
        appendNewObject(std::move(mesh));
    }
};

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
