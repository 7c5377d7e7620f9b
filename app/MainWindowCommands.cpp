// The few commands the menus run themselves: undo and redo of the current page, the UI
// font and the interface language.
#include "app/MainWindow.h"

#include "app/UiFont.h"
#include "app/UiLanguage.h"
#include "guide/DrawingFont.h"
#include "canvas/CanvasTab.h"
#include "guidetab/GuideTab.h"
#include "lidar/LidarTab.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QAction>
#include <QFontDialog>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>

namespace {

constexpr int kCommandStatusMs = 2500;

} // namespace

void MainWindow::undoCurrentTab()
{
    QWidget *page = mainTabs ? mainTabs->currentWidget() : nullptr;
    if (!page || page == startPage)
        return;
    if (threeDViewIndex(page) >= 0) {
        activate3DViewTab(page);
        if (active3DView.sceneWidget)
            active3DView.sceneWidget->undo();
        return;
    }
    if (auto *canvas = dynamic_cast<CanvasTab *>(page))
        canvas->undo();
    else if (auto *tab = dynamic_cast<GuideTab *>(page))
        tab->undoLayerEdit();
    else if (auto *lidar = dynamic_cast<LidarTab *>(page))
        lidar->undo();
}

void MainWindow::redoCurrentTab()
{
    QWidget *page = mainTabs ? mainTabs->currentWidget() : nullptr;
    if (!page || page == startPage)
        return;
    if (threeDViewIndex(page) >= 0) {
        activate3DViewTab(page);
        if (active3DView.sceneWidget)
            active3DView.sceneWidget->redo();
        return;
    }
    if (auto *canvas = dynamic_cast<CanvasTab *>(page))
        canvas->redo();
    else if (auto *tab = dynamic_cast<GuideTab *>(page))
        tab->redoLayerEdit();
    else if (auto *lidar = dynamic_cast<LidarTab *>(page))
        lidar->redo();
}

void MainWindow::chooseUiFont()
{
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, baseUiFont, this, tr("UI Font"));
    if (!accepted)
        return;
    storeUiFont(chosen);
    baseUiFont = chosen;
    setUiScale(uiScale, false, false);
    statusBar()->showMessage(tr("UI font saved."), kCommandStatusMs);
}

void MainWindow::resetUiFont()
{
    clearStoredUiFont();
    // A default QFont carries the application font of this moment, the scaled UI font.
    baseUiFont = pinEmbeddedFace(embeddedUiFont(QFont()));
    setUiScale(uiScale, false, false);
    statusBar()->showMessage(tr("UI font reset to default."), kCommandStatusMs);
}

void MainWindow::changeUiLanguage(QAction *action)
{
    if (!action)
        return;
    const QString code = normalizedUiLanguage(action->data().toString());
    if (code == currentUiLanguage())
        return;
    storeUiLanguage(code);
    QMessageBox::information(this, tr("Language Changed"),
                             tr("The UI language will change after restarting TarvolentGuide."), QMessageBox::Ok);
}
