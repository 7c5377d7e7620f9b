// The HTML 3D viewer export of a scene of one million triangles: a mesh of 500 x 1000 grid
// cells, untextured, in a view that was never shown (so the document carries the plain
// "dimensions" and no overlay groups). The whole export is timed: the OBJ package into the
// staging folder, the scene document and the page written through its save file. The page's
// size is the file_MiB counter. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "bench/bench_peak_memory.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace {

class BenchView : public D3D11SceneWidget {
public:
    using D3D11SceneWidget::D3D11SceneWidget;
    void add(GuideObject object) { appendNewObject(std::move(object)); }
};

// rows x columns cells of two triangles each, over 10 x 5 metres with a gentle wave, so
// that positions differ from cell to cell as in a scanned surface.
D3D11SceneWidget::GuideObject gridMesh(int rows, int columns)
{
    D3D11SceneWidget::GuideObject mesh;
    mesh.kind = 6;
    mesh.name = QStringLiteral("Scanned Surface");
    mesh.showDimensions = false;
    mesh.meshColor = QColor(150, 160, 170);
    auto vertex = [&](int r, int c) {
        const float x = 10.0f * float(c) / float(columns) - 5.0f;
        const float y = 5.0f * float(r) / float(rows);
        const float z = 0.05f * float((r * 7 + c * 3) % 11);
        return D3D11SceneWidget::ColorVertex{x, y, z, 0.6f, 0.62f, 0.66f, 1.0f};
    };
    mesh.meshColorVertices.reserve(qsizetype(rows) * columns * 6);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const auto a = vertex(r, c), b = vertex(r, c + 1), d = vertex(r + 1, c), e = vertex(r + 1, c + 1);
            mesh.meshColorVertices << a << b << e << a << e << d;
        }
    }
    return mesh;
}

void BM_HtmlExport1MTriangles(benchmark::State &state)
{
    BenchView view;
    view.add(gridMesh(500, 1000));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scene.html"));
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = residentMiB();
        resetPeakMemory();
        state.ResumeTiming();
        QString error;
        if (!view.exportHtmlViewer(path, &error, {})) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        state.PauseTiming();
        grown = std::max(grown, peakMiB() - before);
        state.ResumeTiming();
    }
    state.counters["peak_growth_MiB"] = grown;
    state.counters["triangles"] = 1000000;
    state.counters["file_MiB"] = double(QFileInfo(path).size()) / 1048576.0;
}
BENCHMARK(BM_HtmlExport1MTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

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
