// Reading a large OBJ (about 1M triangles, 64 MB of v, vt and f lines): cold from the
// file, then from the mesh cache, and assimp's own reader on the same file for
// comparison. Peak memory of the cold read is reported as a counter; `--read FILE` reads one
// file once.
#include <benchmark/benchmark.h>

#include "bench/bench_large_files.h"
#include "bench/bench_peak_memory.h"
#include "scene/geometry/ObjReader.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

void BM_ObjReadCold(benchmark::State &state)
{
    const QString path = largeObj();
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    double peak = 0, before = 0, grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearObjMeshCache();
        D3D11SceneWidget::GuideObject object;
        before = residentMiB();
        resetPeakMemory();
        state.ResumeTiming();
        QString error;
        if (!readObjFile(path, object, &error))
            state.SkipWithError(error.toUtf8().constData());
        benchmark::DoNotOptimize(object.meshColorVertices.constData());
        state.PauseTiming();
        peak = std::max(peak, peakMiB());
        grown = std::max(grown, peakMiB() - before);
        state.counters["triangles"] = double(object.meshColorVertices.size() / 3);
        object = D3D11SceneWidget::GuideObject();
        clearObjMeshCache();
        state.ResumeTiming();
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["peak_rss_MiB"] = peak;
    // What one read needs above what was resident before it.
    state.counters["peak_growth_MiB"] = grown;
}
BENCHMARK(BM_ObjReadCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ObjReadCached(benchmark::State &state)
{
    const QString path = largeObj();
    D3D11SceneWidget::GuideObject warm;
    readObjFile(path, warm, nullptr);
    for (auto _ : state) {
        D3D11SceneWidget::GuideObject object;
        readObjFile(path, object, nullptr);
        benchmark::DoNotOptimize(object.meshColorVertices.constData());
    }
}
BENCHMARK(BM_ObjReadCached)->Unit(benchmark::kMicrosecond);

void BM_AssimpInfo(benchmark::State &state)
{
    const QString path = largeObj();
    double peak = 0;
    for (auto _ : state) {
        if (!runMeasured(QStringLiteral("/usr/bin/assimp"), {QStringLiteral("info"), path}, &peak))
            state.SkipWithError("assimp info failed");
    }
    state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_AssimpInfo)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return readOnceAndReport(&readObjFile, argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
