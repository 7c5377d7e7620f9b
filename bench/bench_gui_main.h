#pragma once
// The main of a bench that needs widgets: the GPU layer and a QApplication set up as the
// program does, settings of its own that the run leaves empty.

#include "app/Application.h"
#include "platform/gpu/GpuDevice.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

#include <benchmark/benchmark.h>

// styled: the program's own style, palette and font, for benches that measure what the
// user sees drawn.
inline int runGuiBenchmarks(int argc, char **argv, bool styled = false)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTranslator translator;
    if (styled)
        configureApplication(application, translator);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
    QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideBench"));
    QSettings().clear();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QSettings().clear();
    return 0;
}
