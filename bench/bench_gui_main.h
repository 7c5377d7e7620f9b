#pragma once
// The main of a bench that needs widgets: the GPU layer and a QApplication set up as the
// program does, settings of its own that the run leaves empty.

#include "platform/gpu/GpuDevice.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

inline int runGuiBenchmarks(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
    QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QSettings().clear();
    return 0;
}
