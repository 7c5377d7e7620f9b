// Project files and project bundles dragged onto the window from the file manager are
// opened; the window's own drag handlers and the application-wide filter both come here first.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/RecentProjects.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

bool isProjectFileSuffix(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("tvp"), Qt::CaseInsensitive) == 0
           || suffix.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
}

QString projectFileFromMimeData(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = normalizedFilePath(url.toLocalFile());
        if (!path.isEmpty() && QFileInfo(path).isFile() && isProjectFileSuffix(path))
            return path;
    }
    return QString();
}

QString projectBundleFromMimeData(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        const QFileInfo file(path);
        if (!path.isEmpty() && file.isFile() && file.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0)
            return path;
    }
    return QString();
}

bool MainWindow::handleProjectDrop(QDropEvent *event, bool perform)
{
    if (!event)
        return false;
    // A project file wins over a bundle wherever it lies among the URLs.
    const QString project = projectFileFromMimeData(event->mimeData());
    const QString bundle = project.isEmpty() ? projectBundleFromMimeData(event->mimeData()) : QString();
    if (project.isEmpty() && bundle.isEmpty())
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (perform) {
        // Out of the drop handler first: the question and the load run event loops, and
        // the drag source waits for the drop to finish.
        if (!project.isEmpty())
            QTimer::singleShot(0, this, [this, project] { openProjectAfterAsking(project); });
        else
            QTimer::singleShot(0, this, [this, bundle] { importProjectBundle(bundle); });
    }
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!handleProjectDrop(event, false))
        QMainWindow::dragEnterEvent(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (!handleProjectDrop(event, false))
        QMainWindow::dragMoveEvent(event);
}

void MainWindow::dropEvent(QDropEvent *event)
{
    if (!handleProjectDrop(event, true))
        QMainWindow::dropEvent(event);
}
