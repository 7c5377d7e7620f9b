// The Projector Array dialog of a 3D View, and the panel controls of the projector tools
// that work on the selection or the view as a whole: Projector Array, Save and Load
// Preset, and the saved camera views.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "guidetab/LayerListWidget.h"
#include "scene/core/D3D11SceneWidget.h"
#include "view3d/ProjectorArrayDialog.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QPushButton>

void MainWindow::openProjectorArrayDialog(ThreeDViewTab *tab)
{
    activate3DViewTab(tab);
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene || !activeThreeDViewTab)
        return;
    // A second dialog on the same view would lose track of its array when the first one
    // removed its own objects in front of it.
    for (ProjectorArrayDialog *open : findChildren<ProjectorArrayDialog *>(Qt::FindDirectChildrenOnly)) {
        if (open->scene() == scene && open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    auto *dialog = new ProjectorArrayDialog(scene, activeThreeDViewTab, this);
    const QPointer<ThreeDViewTab> guard(activeThreeDViewTab);
    dialog->arrayChangedCallback = [this, guard] {
        if (!guard)
            return;
        activate3DViewTab(guard);
        if (D3D11SceneWidget *view = active3DView.sceneWidget) {
            updateTextureSourcePanel();
            update3DObjectOptionRows(view->hasCurrentObject());
        }
    };
    dialog->applyProjectorArrayValues();
    dialog->show();
}

void MainWindow::connect3DViewArrayCommands(ThreeDViewTab *page)
{
    const QPointer<ThreeDViewTab> guard(page);
    const auto onClick = [this, guard](QPushButton *button, void (MainWindow::*command)()) {
        if (!button)
            return;
        connect(button, &QPushButton::clicked, this, [this, guard, command] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            (this->*command)();
        });
    };
    onClick(active3DView.selected.savePresetButton, &MainWindow::saveProjectorPreset);
    onClick(active3DView.selected.loadPresetButton, &MainWindow::loadProjectorPreset);
    onClick(active3DView.panel.saveCameraViewButton, &MainWindow::saveCurrentCameraView);
    onClick(active3DView.panel.overwriteCameraViewButton, &MainWindow::updateSavedCameraView);
    onClick(active3DView.panel.deleteCameraViewButton, &MainWindow::deleteSavedCameraView);
    if (QPushButton *array = active3DView.panel.addProjectorArrayButton)
        connect(array, &QPushButton::clicked, this, [this, guard] {
            if (guard)
                openProjectorArrayDialog(guard);
        });
    if (LayerListWidget *list = active3DView.panel.savedCameraViewList) {
        connect(list, &QListWidget::itemChanged, this, [this, guard](QListWidgetItem *item) {
            if (!guard)
                return;
            activate3DViewTab(guard);
            onSavedCameraViewItemChanged(item);
        });
        connect(list->model(), &QAbstractItemModel::rowsMoved, this, [this, guard] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            onSavedCameraViewsReordered();
        });
    }
}
