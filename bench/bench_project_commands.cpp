// Speed of the window's project commands on a large project: 50 guide tabs with 20
// layers each, opened (tabs rebuilt), saved, and serialised for the change test.
#include "bench/bench_gui_main.h"
#include "app/MainWindow.h"
#include "platform/gpu/GpuDevice.h"
#include "project/ProjectDocument.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString largeProjectFile(const QTemporaryDir &dir)
{
    ProjectDocument document;
    for (int g = 0; g < 50; ++g) {
        GuideSettings guide;
        guide.explain = QStringLiteral("Hall %1").arg(g);
        guide.ensureCellColors();
        for (int l = 0; l < 20; ++l) {
            GuideImageObject layer;
            layer.type = QStringLiteral("mask");
            layer.mask_shape = l % 2 ? QStringLiteral("circle") : QStringLiteral("rectangle");
            layer.name = QStringLiteral("Layer %1").arg(l);
            layer.center_x = 0.02 * l;
            layer.center_y = 0.01 * g;
            layer.width = 0.2;
            layer.height = 0.1;
            guide.image_objects.append(layer);
        }
        document.guides.append(guide);
    }
    const QString path = dir.filePath(QStringLiteral("large.tvp"));
    writeProjectFile(document, path, nullptr);
    return path;
}

std::unique_ptr<MainWindow> quietWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    window->prepareStartupProject();
    window->askProjectQuestion = [](const MainWindow::ProjectQuestion &) { return QMessageBox::Ok; };
    return window;
}

void openProject(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = largeProjectFile(dir);
    auto window = quietWindow();
    for (auto _ : state) {
        if (!window->loadProject(path, false))
            state.SkipWithError("load failed");
    }
}
BENCHMARK(openProject)->Unit(benchmark::kMillisecond)->Iterations(3);

void saveProject(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = largeProjectFile(dir);
    auto window = quietWindow();
    window->loadProject(path, false);
    const QString target = dir.filePath(QStringLiteral("saved.tvp"));
    for (auto _ : state) {
        if (!window->saveProjectToPath(target, false))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(saveProject)->Unit(benchmark::kMillisecond);

void changeTest(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = largeProjectFile(dir);
    auto window = quietWindow();
    window->loadProject(path, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(window->hasUnsavedChanges());
}
BENCHMARK(changeTest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
