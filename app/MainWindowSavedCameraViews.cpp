// The saved camera views of the active 3D View tab: the panel's list rebuilt from the
// tab's views, and deleting the selected view.
#include "app/MainWindow.h"

#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/LayerListWidget.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QIcon>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>

namespace {

// The check state the list itself last gave an entry: a differing state is a click.
constexpr int kStoredCheckStateRole = Qt::UserRole + 10;
constexpr int kSavedViewStatusMs = 2500;

int activeSavedCameraViewRow(const QObject *tab)
{
    bool ok = false;
    const int row = tab ? tab->property("activeSavedCameraViewRow").toInt(&ok) : -1;
    return ok ? row : -1;
}

// What the list, the menu and the delete question call a view.
QString savedCameraViewLabel(const QList<SavedCameraView> &views, int row)
{
    const QString name = views.at(row).name.trimmed();
    return name.isEmpty() ? MainWindow::tr("Camera View %1").arg(row + 1) : name;
}

} // namespace

void MainWindow::updateSavedCameraViewList(int rowToSelect)
{
    QListWidget *list = active3DView.panel.savedCameraViewList;
    if (!activeThreeDViewTab || !list)
        return;
    const QList<SavedCameraView> &views = activeThreeDViewTab->state()->savedCameraViews;
    const int active = activeSavedCameraViewRow(activeThreeDViewTab);
    QScrollBar *scrollBar = list->verticalScrollBar();
    const int scroll = scrollBar ? scrollBar->value() : 0;
    if (rowToSelect < 0)
        rowToSelect = list->currentRow();

    const QSignalBlocker blocker(list);
    list->clear();
    for (int i = 0; i < views.size(); ++i) {
        const QString label = savedCameraViewLabel(views, i);
        QListWidgetItem *item = nullptr;
        if (qobject_cast<LayerListWidget *>(list)) {
            item = appendLayerItem(list, label, i, QIcon(), i == active, true, true, QString());
        } else {
            item = new QListWidgetItem(label, list);
            item->setData(Qt::UserRole, i);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(i == active ? Qt::Checked : Qt::Unchecked);
        }
        setLayerItemEditable(item, true);
        item->setData(kStoredCheckStateRole, int(item->checkState()));
    }
    updateListVisibleRows(list, int(views.size()), 1, 6);
    if (!views.isEmpty())
        list->setCurrentRow(std::clamp(rowToSelect, 0, int(views.size()) - 1));
    if (scrollBar)
        scrollBar->setValue(scroll);
    const bool hasRow = list->currentRow() >= 0;
    if (QPushButton *overwrite = active3DView.panel.overwriteCameraViewButton)
        overwrite->setEnabled(hasRow);
    if (QPushButton *remove = active3DView.panel.deleteCameraViewButton)
        remove->setEnabled(hasRow);
}

void MainWindow::deleteSavedCameraView()
{
    QListWidget *list = active3DView.panel.savedCameraViewList;
    if (!activeThreeDViewTab || !list)
        return;
    QList<SavedCameraView> &views = activeThreeDViewTab->state()->savedCameraViews;
    const int row = list->currentRow();
    if (row < 0 || row >= views.size())
        return;

    ProjectQuestion question;
    question.icon = QMessageBox::Question;
    question.title = tr("Delete Saved Camera View");
    question.text = tr("Delete \"%1\"?").arg(savedCameraViewLabel(views, row));
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::No;
    question.escapeButton = QMessageBox::No;
    if (showProjectQuestion(question) != QMessageBox::Yes) {
        list->setFocus();
        return;
    }

    const QString name = views.at(row).name;
    views.removeAt(row);
    const int nextRow = views.isEmpty() ? -1 : std::max(row - 1, 0);
    updateSavedCameraViewList(nextRow);
    statusBar()->showMessage(tr("Deleted camera view: %1").arg(name), kSavedViewStatusMs);
    if (views.isEmpty() && active3DView.sceneWidget)
        active3DView.sceneWidget->setFocus();
}
