// Where file dialogs open, and the Recent Projects submenu.
#include "app/MainWindow.h"

#include "app/RecentProjects.h"
#include "guide/ExportStartFolder.h"
#include "guidetab/GuideTab.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

// Finds the folder a file dialog opens in through a chain of fallbacks, and rebuilds the Recent
// Projects submenu from the stored list. The open project's folder counts while it still exists,
// then the last settings folder; the general dialogs add the home folder, and the export dialogs
// list their own remembered folder first.
QString MainWindow::projectStartFolder() const
{
    if (!projectFilePath.isEmpty()) {
        const QString folder = QFileInfo(projectFilePath).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return lastDirectory(QStringLiteral("paths/programSettingsDirectory"), QString());
}

QString MainWindow::fileDialogStartDirectory() const
{
    const QString folder = projectStartFolder();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString MainWindow::guideExportDirectory() const
{
    return exportDialogStartFolder({rememberedGuideExportDirectory(), projectStartFolder()});
}

QString MainWindow::threeDViewExportStartFolder() const
{
    return exportDialogStartFolder(
        {QSettings().value(QStringLiteral("paths/3dViewExportDirectory")).toString(), guideExportDirectory()});
}

void MainWindow::updateRecentProjectsMenu()
{
    if (!recentProjectsMenu)
        return;
    recentProjectsMenu->clear();
    const QStringList files = readRecentProjectFiles();
    // Both sides are cleaned before they are compared, so "a/./b.tvp" ticks the entry "a/b.tvp".
    // Without a project file nothing is ticked.
    const QString current = projectFilePath.isEmpty() ? QString() : QDir::cleanPath(projectFilePath);
    for (const QString &path : files) {
        const QString shown = QDir::toNativeSeparators(path);
        QAction *action = recentProjectsMenu->addAction(shown);
        action->setToolTip(shown);
        action->setStatusTip(shown);
        action->setData(path);
        action->setCheckable(true);
        action->setChecked(!current.isEmpty() && QDir::cleanPath(path) == current);
        // The path is captured by value, because the list it comes from is gone by the time the
        // entry is clicked.
        QObject::connect(action, &QAction::triggered, this, [this, path] { openProjectAfterAsking(path); });
    }
    if (files.isEmpty())
        recentProjectsMenu->addAction(tr("(No recent projects)"))->setEnabled(false);
}
