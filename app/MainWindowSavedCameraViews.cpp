// The saved camera views of the active 3D View tab: saving, overwriting, applying,
// renaming, reordering and deleting them, the panel's list rebuilt from the tab's views,
// and their entries in the view caption's menu.
#include "app/MainWindow.h"

#include "app/ThreeDViewPanelStyling.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/LayerListWidget.h"
#include "scene/core/D3D11SceneWidget.h"
#include "view3d/SavedCameraViews.h"

#include <QComboBox>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <utility>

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

// The scene's camera as a view, with every object's display flags as the view document
// holds them now; a look through a projector keeps the projector and the pose it returns to.
SavedCameraView currentCameraView(const MainWindow &window, D3D11SceneWidget *scene)
{
    SavedCameraView view(QString(), scene->returnCameraState());
    const Guide3DViewSettings document = window.capture3DViewSettings(scene);
    for (const Guide3DObjectSettings &object : document.objects)
        view.object_show_settings.append(copyObjectShowSettings(object));
    view.projector_camera_view_object_index = document.projector_camera_view_object_index;
    return view;
}

QScrollArea *enclosingScrollArea(QWidget *widget)
{
    for (QWidget *parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(parent))
            return area;
    }
    return nullptr;
}

} // namespace

void MainWindow::saveCurrentCameraView()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!activeThreeDViewTab || !scene)
        return;
    QList<SavedCameraView> &views = activeThreeDViewTab->state()->savedCameraViews;
    SavedCameraView view = currentCameraView(*this, scene);
    const QString name = defaultSavedCameraViewName(views, view);
    view.name = name;
    views.append(view);
    updateSavedCameraViewList(int(views.size()) - 1);
    statusBar()->showMessage(tr("Saved camera view: %1").arg(name), kSavedViewStatusMs);
    scene->setFocus(Qt::OtherFocusReason);
}

void MainWindow::updateSavedCameraView()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    QListWidget *list = active3DView.panel.savedCameraViewList;
    if (!activeThreeDViewTab || !scene || !list)
        return;
    QList<SavedCameraView> &views = activeThreeDViewTab->state()->savedCameraViews;
    const int row = list->currentRow();
    if (row < 0 || row >= views.size())
        return;
    const QString name = views.at(row).name;
    views[row] = currentCameraView(*this, scene);
    views[row].name = name;
    updateSavedCameraViewList(row);
    statusBar()->showMessage(tr("Updated camera view: %1").arg(name), kSavedViewStatusMs);
    scene->setFocus(Qt::OtherFocusReason);
}

void MainWindow::applySavedCameraView()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    QListWidget *list = active3DView.panel.savedCameraViewList;
    if (!activeThreeDViewTab || !scene || !list)
        return;
    const int row = list->currentRow();
    if (row < 0 || row >= activeThreeDViewTab->state()->savedCameraViews.size())
        return;
    const SavedCameraView view = activeThreeDViewTab->state()->savedCameraViews.at(row);
    const bool suppressedBefore = suppressPanelAutoScroll;
    suppressPanelAutoScroll = true;
    QPointer<QScrollArea> area(enclosingScrollArea(list));
    const int scroll = area ? area->verticalScrollBar()->value() : 0;

    Guide3DViewSettings document;
    if (!view.object_show_settings.isEmpty()) {
        document = capture3DViewSettings(scene);
        QList<std::pair<int, bool>> visibility;
        for (int p = 0; p < view.object_show_settings.size(); ++p) {
            const Guide3DObjectSettings &entry = view.object_show_settings.at(p);
            const int target = savedEntryTarget(document.objects, entry, p);
            if (target < 0)
                continue;
            visibility.append({target, entry.visible});
            // Other objects keep what they show now; only whether they are seen comes back.
            if (entry.guide_index == ProjectorKindCode)
                copyShowFlags(entry, document.objects[target]);
            else
                document.objects[target].visible = entry.visible;
        }
        apply3DViewSettings(document);
        for (const auto &[index, visible] : std::as_const(visibility))
            scene->setObjectVisible(index, visible);
    }

    applySavedViewCamera(*scene, view, document.objects);
    const D3D11SceneWidget::CameraState camera = scene->cameraState();

    if (QComboBox *combo = active3DView.panel.cameraViewModeCombo) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(std::max(combo->findData(camera.viewMode), 0));
    }
    if (QListWidget *shown = active3DView.panel.savedCameraViewList) {
        const QSignalBlocker blocker(shown);
        if (row < shown->count()) {
            shown->setCurrentRow(row);
            shown->scrollToItem(shown->item(row));
        }
    }
    lastAutoScrolledObjectIndex = scene->currentObjectIndex();
    if (area) {
        QTimer::singleShot(0, this, [area, scroll] {
            if (!area)
                return;
            QScrollBar *bar = area->verticalScrollBar();
            bar->setValue(std::clamp(scroll, bar->minimum(), bar->maximum()));
        });
    }
    suppressPanelAutoScroll = suppressedBefore;
    statusBar()->showMessage(tr("Applied camera view: %1").arg(view.name), kSavedViewStatusMs);
    scene->setFocus(Qt::OtherFocusReason);
}

void MainWindow::onSavedCameraViewItemChanged(QListWidgetItem *item)
{
    QListWidget *list = item ? item->listWidget() : nullptr;
    if (!activeThreeDViewTab || !list)
        return;
    QList<SavedCameraView> &views = activeThreeDViewTab->state()->savedCameraViews;
    const int row = list->row(item);
    if (row < 0 || row >= views.size())
        return;

    // A check state other than the one the list gave the entry is a click on its box.
    if (int(item->checkState()) != item->data(kStoredCheckStateRole).toInt()) {
        const bool checked = item->checkState() == Qt::Checked;
        {
            const QSignalBlocker blocker(list);
            for (int i = 0; i < list->count(); ++i) {
                const Qt::CheckState state = checked && i == row ? Qt::Checked : Qt::Unchecked;
                list->item(i)->setCheckState(state);
                list->item(i)->setData(kStoredCheckStateRole, int(state));
                if (qobject_cast<LayerListWidget *>(list))
                    updateLayerItemForeground(list->item(i), state == Qt::Checked);
            }
        }
        activeThreeDViewTab->setProperty("activeSavedCameraViewRow", checked ? row : -1);
        if (checked) {
            list->setCurrentRow(row);
            const QPointer<ThreeDViewTab> tab(activeThreeDViewTab);
            const QPointer<QListWidget> guardedList(list);
            QTimer::singleShot(0, this, [this, tab, guardedList, row] { applyCheckedSavedCameraView(tab, guardedList, row); });
        }
    }

    const QString text = item->text().trimmed();
    const QSignalBlocker blocker(list);
    if (text.isEmpty()) {
        item->setText(savedCameraViewLabel(views, row));
        return;
    }
    views[row].name = text;
    if (item->text() != text)
        item->setText(text);
}

void MainWindow::applyCheckedSavedCameraView(const QPointer<ThreeDViewTab> &tab, const QPointer<QListWidget> &list,
                                             int row)
{
    if (!tab || !list || row < 0 || row >= list->count() || list->item(row)->checkState() != Qt::Checked)
        return;
    activate3DViewTab(tab);
    list->setCurrentRow(row);
    applySavedCameraView();
}

void MainWindow::onSavedCameraViewsReordered()
{
    QListWidget *list = active3DView.panel.savedCameraViewList;
    if (!activeThreeDViewTab || !list)
        return;
    QList<SavedCameraView> &views = activeThreeDViewTab->state()->savedCameraViews;
    QList<SavedCameraView> reordered;
    for (int row = 0; row < list->count(); ++row) {
        bool ok = false;
        const int index = list->item(row)->data(Qt::UserRole).toInt(&ok);
        if (ok && index >= 0 && index < views.size())
            reordered.append(views.at(index));
    }
    // A drop that lost or doubled an entry would lose a view: the stored order stays.
    if (reordered.size() != views.size())
        return;
    views = reordered;
    const QSignalBlocker blocker(list);
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setData(Qt::UserRole, row);
}

void MainWindow::addSavedCameraViewsMenu(QMenu *menu)
{
    QMenu *saved = menu->addMenu(tr("Saved Camera Views"));
    const QList<SavedCameraView> views =
        activeThreeDViewTab ? activeThreeDViewTab->state()->savedCameraViews : QList<SavedCameraView>();
    if (views.isEmpty()) {
        saved->addAction(tr("(No saved views)"))->setEnabled(false);
        return;
    }
    const QPointer<ThreeDViewTab> tab(activeThreeDViewTab);
    for (int row = 0; row < views.size(); ++row) {
        connect(saved->addAction(savedCameraViewLabel(views, row)), &QAction::triggered, this, [this, tab, row] {
            if (!tab)
                return;
            activate3DViewTab(tab);
            if (QListWidget *list = active3DView.panel.savedCameraViewList)
                list->setCurrentRow(row);
            applySavedCameraView();
        });
    }
}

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
    if (!views.isEmpty())
        applySavedCameraView();
    else if (active3DView.sceneWidget)
        active3DView.sceneWidget->setFocus();
}
