// Reading a DXF drawing of about 50 MB (LINE, LWPOLYLINE and ARC entities) into a scene
// object, and ezdxf reading the same file in the same run for comparison; `--read FILE` reads
// one file once.
#include "bench/bench_large_files.h"
#include "bench/bench_peak_memory.h"
#include "scene/geometry/DxfReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

void BM_ReadDxfFile(benchmark::State &state)
{
    const QString path = largeDxf();
    if (path.isEmpty()) {
        state.SkipWithError("python3-ezdxf could not write the drawing");
        return;
    }
    qint64 vertices = 0;
    double peak = 0, before = 0, grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        D3D11SceneWidget::GuideObject object;
        before = residentMiB();
        resetPeakMemory();
        state.ResumeTiming();
        QString error;
        if (!readDxfFile(path, object, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        vertices = object.meshColorVertices.size();
        state.PauseTiming();
        peak = std::max(peak, peakMiB());
        grown = std::max(grown, peakMiB() - before);
        object = D3D11SceneWidget::GuideObject();
        state.ResumeTiming();
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["peak_growth_MiB"] = grown;
    state.counters["megabytes"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["segments"] = double(vertices / 2);
}
BENCHMARK(BM_ReadDxfFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EzdxfReadFile(benchmark::State &state)
{
    const QString path = largeDxf();
    double peak = 0;
    for (auto _ : state) {
        if (!runMeasured(QString::fromLatin1(kBenchPython),
                         {QStringLiteral("-c"), QStringLiteral("import sys, ezdxf; ezdxf.readfile(sys.argv[1])"), path},
                         &peak)) {
            state.SkipWithError("ezdxf failed to read the drawing");
            return;
        }
    }
    state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_EzdxfReadFile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return readOnceAndReport(&readDxfFile, argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
