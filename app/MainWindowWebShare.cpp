// The window's side of the web share: which view, under which title, and the page written
// by the view's scene; the upload, the PIN and the share list are online/'s.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "export3d/ObjPackage.h"
#include "online/OnlineText.h"
#include "online/SharePinDialog.h"
#include "online/WebShareManager.h"
#include "online/WebShareUpload.h"
#include "project/DocumentExport.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>

void MainWindow::share3DViewWeb(ThreeDViewTab *tab)
{
    if (!tab || !tab->state()->sceneWidget) {
        QMessageBox::information(this, windowText("3D Web Share"), windowText("Select a 3D View tab to share."));
        return;
    }
    const QPointer<ThreeDViewTab> view(tab);
    WebShareUploadJob job;
    {
        SharePinDialog pinDialog(this);
        if (pinDialog.exec() != QDialog::Accepted)
            return;
        job.pin = pinDialog.pin();
    }
    if (!view)
        return;
    const int index = mainTabs ? mainTabs->indexOf(tab) : -1;
    const QString tabText = index >= 0 ? mainTabs->tabText(index) : QString();
    job.title = webShareTitle(projectHasFile ? projectFilePath : QString(), tabText, index >= 0);
    job.viewLabel = documentTabTitle(tabText, index);
    // The scene is looked up when the page is written, so a view closed meanwhile is noticed.
    job.exportPage = [view](const QString &path, QString *error,
                            const std::function<void(int, const QString &)> &progress) {
        D3D11SceneWidget *scene = view ? view->state()->sceneWidget : nullptr;
        if (!scene) {
            *error = windowText("There is no 3D View to export.");
            return false;
        }
        if (scene->exportHtmlViewer(path, error, progress))
            return true;
        // The page is made from an OBJ package, whose refusal speaks of an OBJ export.
        if (*error == objNothingVisibleMessage(false))
            *error = windowText("This 3D View shows nothing to share.");
        return false;
    };
    runWebShareUpload(this, job);
}

void MainWindow::openWebShareManager(ThreeDViewTab *tab)
{
    const QPointer<ThreeDViewTab> view(tab);
    WebShareManagerDialog::Host host;
    host.viewAvailable = [view] { return !view.isNull(); };
    host.shareView = [this, view] {
        if (view)
            share3DViewWeb(view);
    };
    WebShareManagerDialog dialog(this, std::move(host));
    dialog.run();
}

void MainWindow::webShareButtonClicked(ThreeDViewTab *tab)
{
    activate3DViewTab(tab);
    openWebShareManager(tab);
}
