#include "app/MainWindow.h"

#include "online/AppIdentity.h"
#include "d3d/GpuAdapterSelection.h"

#include <QDir>
#include <QMessageBox>

void MainWindow::showVersionDialog()
{
    QMessageBox box(QMessageBox::Information, tr("Version"), tr("Tarvolent Guide Generator"), QMessageBox::Ok, this);
    box.setInformativeText(tr("Version: %1\nBuild Number: %2\nBuild Time: %3 UTC")
                               .arg(applicationVersionText(), QString::number(kBuildNumber), buildTimeUtc()));
    box.exec();
}

void MainWindow::updateWindowTitle()
{
    QStringList parts{tr("Tarvolent Guide Generator")};
    const QString gpuName = activeGpuAdapterName().trimmed();
    if (!gpuName.isEmpty())
        parts.append(tr("GPU: %1").arg(gpuName));
    if (!projectHasFile || projectFilePath.isEmpty())
        parts.append(tr("No Project"));
    else
        parts.append(QDir::toNativeSeparators(projectFilePath));
    setWindowTitle(parts.join(QStringLiteral(" | ")));
}
