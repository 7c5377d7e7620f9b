// A 20 x 20 projector array on a plane (400 projectors with their info cards, one undo
// step): the time to generate it and the resident memory it adds to the process.
#include <benchmark/benchmark.h>

#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneUndo.h"

#include <QApplication>
#include <QFile>

#include <unistd.h>

namespace {

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return double(fields.value(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class BenchScene : public D3D11SceneWidget {
public:
    BenchScene()
    {
        GuideObject plane;
        plane.kind = 1;
        plane.name = QStringLiteral("Screen");
        plane.halfWidth = 10.0f;
        plane.halfHeight = 3.0f;
        plane.widthMm = 20000;
        plane.heightMm = 6000;
        plane.positionY = 3.0f;
        appendNewObject(std::move(plane));
        selectObject(0);
    }
    void clearUndo()
    {
        undoStack.clear();
        redoStack.clear();
    }
};

void BM_PlaneArray20x20(benchmark::State &state)
{
    double addedMiB = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *view = new BenchScene;
        const double before = residentMiB();
        state.ResumeTiming();
        view->generatePlaneProjectors(20, 20, 1920, 1200, 3000.0, 1.0, false, false, 0.0, 50.0, 10.0, false, true,
                                      D3D11SceneWidget::ProjectorSourceCode, 520, 260, 0);
        state.PauseTiming();
        addedMiB = residentMiB() - before;
        state.counters["projectors"] = view->objectCount() - 1;
        delete view;
        state.ResumeTiming();
    }
    state.counters["resident_MiB_added"] = addedMiB;
}
BENCHMARK(BM_PlaneArray20x20)->Unit(benchmark::kMillisecond)->Iterations(3);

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
