// Speed of building, saving and opening a large project: 50 guide tabs with
// 20 layers each, the size the change test serialises on every edit.

#include "project/ProjectDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

ProjectDocument largeProject()
{
    ProjectDocument document;
    for (int g = 0; g < 50; ++g) {
        GuideSettings guide;
        guide.explain = QStringLiteral("Guide %1").arg(g);
        guide.logo_path = QStringLiteral("source/logo_%1.png").arg(g);
        guide.ensureCellColors();
        for (int l = 0; l < 20; ++l) {
            GuideImageObject layer;
            layer.file_path = QStringLiteral("source/layer_%1_%2.png").arg(g).arg(l);
            layer.name = QStringLiteral("Layer %1").arg(l);
            layer.center_x = 0.01 * l;
            layer.center_y = 0.02 * g;
            layer.width = 0.3;
            layer.height = 0.2;
            if (l % 4 == 3) {
                layer.type = QStringLiteral("mask");
                layer.mask_shape = QStringLiteral("curve");
                for (int p = 0; p < 8; ++p)
                    layer.mask_curve_points.append(CurveMaskPoint{QPointF(0.1 * p, 0.5), QPointF(), QPointF()});
            }
            guide.image_objects.append(layer);
        }
        document.guides.append(guide);
        document.entries.append(ProjectTabEntry{QStringLiteral("guide"), g, {}});
    }
    document.currentTab = 0;
    return document;
}

void buildJson(benchmark::State &state)
{
    const ProjectDocument document = largeProject();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray text = buildProjectJson(document);
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["json_bytes"] = double(bytes);
}

void saveProject(benchmark::State &state)
{
    const ProjectDocument document = largeProject();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.tvp"));
    for (auto _ : state) {
        QString error;
        if (!writeProjectFile(document, path, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["file_bytes"] = double(QFile(path).size());
}

void openProject(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.tvp"));
    QString error;
    if (!writeProjectFile(largeProject(), path, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        ProjectDocument read;
        if (!readProjectFile(path, &read, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(read.guides.size());
    }
}

} // namespace

// CPU time of the whole process: the guides are written on several threads.
BENCHMARK(buildJson)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(saveProject)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(openProject)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
