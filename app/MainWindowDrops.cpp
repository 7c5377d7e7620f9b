// Project files dragged onto the window from the file manager are opened; the window's
// own drag handlers and the application-wide filter both come here first.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/RecentProjects.h"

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

bool MainWindow::handleProjectDrop(QDropEvent *event, bool perform)
{
    // Project bundles (ZIP) are not taken: this build cannot import them, so the page
    // under the cursor handles such a drop as usual.
    const QString path = event ? projectFileFromMimeData(event->mimeData()) : QString();
    if (path.isEmpty())
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (perform) {
        // Out of the drop handler first: the question and the load run event loops, and
        // the drag source waits for the drop to finish.
        QTimer::singleShot(0, this, [this, path] { openProjectAfterAsking(path); });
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
