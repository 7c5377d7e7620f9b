// Reading a large OBJ (about 1M triangles, 64 MB of v, vt and f lines): cold from the
// file, then from the mesh cache, and assimp's own reader on the same file for
// comparison. Peak memory of the cold read is reported as a counter.
#include <benchmark/benchmark.h>

#include "bench/bench_peak_memory.h"
#include "scene/geometry/ObjReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A wavy 708 x 708 grid: 501264 positions and texture coordinates, 999698 triangles.
const QString &largeObj()
{
    static const QString path = [] {
        const QString file = workDir().filePath(QStringLiteral("large.obj"));
        std::FILE *out = std::fopen(file.toLocal8Bit().constData(), "wb");
        const int n = 708;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                std::fprintf(out, "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, 0.05 * ((x * 7 + y * 3) % 11));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                std::fprintf(out, "vt %.6f %.6f\n", x / double(n - 1), y / double(n - 1));
        for (int y = 0; y + 1 < n; ++y) {
            for (int x = 0; x + 1 < n; ++x) {
                const int a = y * n + x + 1, b = a + 1, c = a + n + 1, d = a + n;
                std::fprintf(out, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, a, a, c, c, d, d);
            }
        }
        std::fclose(out);
        return file;
    }();
    return path;
}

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
