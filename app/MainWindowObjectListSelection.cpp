// The object list of a 3D View panel is the second way to select besides clicking in the
// view. Qt changes the list's selection first and reports the press afterwards; the final
// selection is settled one event-loop turn later, when Qt is done with the click. A press
// on a row of a multi-selection keeps the selection while the user may start a drag, and
// a release without a drag reduces it to that row (the application event filter's part).
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "guidetab/LayerListWidget.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

void sortUnique(std::vector<int> &rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

bool contains(const std::vector<int> &rows, int row)
{
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

std::vector<int> selectedRows(const QListWidget *list)
{
    std::vector<int> rows;
    for (const QListWidgetItem *item : list->selectedItems()) {
        if (const int row = list->row(item); row >= 0)
            rows.push_back(row);
    }
    sortUnique(rows);
    return rows;
}

void addRange(std::vector<int> &rows, int from, int to)
{
    for (int row = std::min(from, to); row <= std::max(from, to); ++row)
        rows.push_back(row);
    sortUnique(rows);
}

// The current row stays in the selection; otherwise the last selected row is current.
int currentWithin(const std::vector<int> &rows, int current)
{
    if (contains(rows, current))
        return current;
    return rows.empty() ? -1 : rows.back();
}

bool isRowOf(const QListWidget *list, int row)
{
    return row >= 0 && row < list->count();
}

// The rows selected, `current` made current without touching the selection, and no
// handler of the list hearing of it.
void showListSelection(QListWidget *list, const std::vector<int> &rows, int current)
{
    const QSignalBlocker blocker(list);
    list->clearSelection();
    for (int row : rows) {
        if (QListWidgetItem *item = isRowOf(list, row) ? list->item(row) : nullptr)
            item->setSelected(true);
    }
    list->setCurrentRow(isRowOf(list, current) ? current : -1, QItemSelectionModel::NoUpdate);
}

bool rangeOrToggle(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
}

QPoint roundedGlobal(const QMouseEvent *event)
{
    const QPointF global = event->globalPosition();
    return {int(std::lround(global.x())), int(std::lround(global.y()))};
}

// The selection the list shows goes to the scene with the panel told not to scroll: the
// user is working in the list.
void pushSelectionToScene(MainWindow &window, D3D11SceneWidget *scene, const std::vector<int> &rows, int current)
{
    const bool before = window.suppressPanelAutoScroll;
    window.suppressPanelAutoScroll = true;
    scene->setSelection(rows, current);
    window.suppressPanelAutoScroll = before;
}

} // namespace

void MainWindow::onObjectListSelectionChanged()
{
    if (active3DView.updatingObjectList)
        return;
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    QListWidget *list = active3DView.panel.objectList;
    if (!scene || !list)
        return;
    std::vector<int> rows = selectedRows(list);
    int current = pressedObjectRow >= 0 ? pressedObjectRow : list->currentRow();
    const bool shift = pressModifiers & Qt::ShiftModifier;
    const bool ctrl = pressModifiers & Qt::ControlModifier;
    if (!shift && !ctrl && isRowOf(list, current)) {
        rows = {current};
    } else if (shift && pressAnchorRow >= 0 && isRowOf(list, current)) {
        if (!ctrl)
            rows.clear();
        addRange(rows, pressAnchorRow, current);
    }
    current = currentWithin(rows, current);
    showListSelection(list, rows, current);
    pushSelectionToScene(*this, scene, rows, current);
    if (!shift && !ctrl)
        selectionAnchorRow = current;
    pressedObjectRow = -1;
    pressAnchorRow = -1;
    pressModifiers = Qt::NoModifier;
}

void MainWindow::onObjectListItemPressed(QListWidgetItem *item)
{
    QListWidget *pressedList = item ? item->listWidget() : nullptr;
    if (pressedList)
        activate3DViewTab(enclosingThreeDViewTab(pressedList));
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    QListWidget *list = active3DView.panel.objectList;
    pressedObjectRow = pressedList ? pressedList->row(item) : -1;
    pressModifiers = QApplication::keyboardModifiers();

    std::vector<int> previous = pressSelectionSnapshot;
    if (previous.empty() && scene)
        previous = scene->selectedObjectIndices();

    int anchor = list && isRowOf(list, selectionAnchorRow) ? selectionAnchorRow : (scene ? scene->currentObjectIndex() : -1);
    const bool shift = pressModifiers & Qt::ShiftModifier;
    const bool ctrl = pressModifiers & Qt::ControlModifier;
    // Ctrl extends from the selected row nearest to the press; the first of equals wins.
    if (ctrl && !previous.empty() && pressedObjectRow >= 0) {
        anchor = previous.front();
        for (int row : previous) {
            if (std::abs(row - pressedObjectRow) < std::abs(anchor - pressedObjectRow))
                anchor = row;
        }
    }
    pressAnchorRow = anchor;

    const bool keepSelection = !shift && !ctrl && previous.size() >= 2 && contains(previous, pressedObjectRow);
    pressKeepRow = keepSelection ? pressedObjectRow : -1;

    ObjectListClick click;
    click.list = pressedList;
    click.pressedRow = pressedObjectRow;
    click.anchorRow = pressAnchorRow;
    click.modifiers = pressModifiers;
    click.keepSelection = keepSelection;
    click.previousSelection = previous;
    QTimer::singleShot(0, this, [this, click] { finishObjectListClick(click); });
}

void MainWindow::finishObjectListClick(const ObjectListClick &click)
{
    if (!click.list)
        return;
    activate3DViewTab(enclosingThreeDViewTab(click.list));
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    QListWidget *list = active3DView.panel.objectList;
    if (!scene || !list || click.list != list)
        return;
    const int row = click.pressedRow;
    if (!isRowOf(list, row))
        return;
    const bool shift = click.modifiers & Qt::ShiftModifier;
    const bool ctrl = click.modifiers & Qt::ControlModifier;
    std::vector<int> rows;
    int current = row;
    if (shift && isRowOf(list, click.anchorRow)) {
        if (ctrl)
            rows = selectedRows(list);
        addRange(rows, click.anchorRow, row);
    } else if (ctrl) {
        rows = selectedRows(list);
        if (rows.empty())
            current = -1;
    } else if (click.keepSelection && pressKeepRow == row) {
        // Only while the button is still down: a release that came first has already
        // reduced the selection to the row, and that stands.
        rows = click.previousSelection;
    } else {
        rows = {row};
    }
    sortUnique(rows);
    current = currentWithin(rows, current);
    showListSelection(list, rows, current);
    pushSelectionToScene(*this, scene, rows, current);
    if (!shift && !ctrl)
        selectionAnchorRow = current;
}

void MainWindow::mirrorSceneSelectionToObjectList(bool hasCurrentObject)
{
    QListWidget *list = active3DView.panel.objectList;
    if (D3D11SceneWidget *scene = active3DView.sceneWidget; scene && list) {
        // Restored, not cleared: a list rebuild around this call keeps its own mark.
        const bool rebuilding = active3DView.updatingObjectList;
        active3DView.updatingObjectList = true;
        showListSelection(list, scene->selectedObjectIndices(), scene->currentObjectIndex());
        active3DView.updatingObjectList = rebuilding;
    }
    update3DObjectOptionRows(hasCurrentObject);
}

void MainWindow::connect3DViewObjectListSelection(ThreeDViewTab *page)
{
    LayerListWidget *list = active3DView.panel.objectList;
    if (!list)
        return;
    QPointer<ThreeDViewTab> guard(page);
    connect(list, &QListWidget::itemPressed, this, [this, guard](QListWidgetItem *item) {
        activate3DViewTab(guard);
        if (guard)
            onObjectListItemPressed(item);
    });
    connect(list, &QListWidget::itemSelectionChanged, this, [this, guard] {
        activate3DViewTab(guard);
        if (guard)
            onObjectListSelectionChanged();
    });
}

namespace {

// The first 3D View tab with a scene whose object list, or that list's viewport, is `watched`.
ThreeDViewTab *tabOfObjectList(const QList<ThreeDViewTab *> &tabs, const QObject *watched)
{
    for (ThreeDViewTab *tab : tabs) {
        if (!tab)
            continue;
        const ThreeDViewTabState *state = tab->state();
        const LayerListWidget *list = state->panel.objectList;
        if (!state->sceneWidget || !list)
            continue;
        if (watched == list || watched == list->viewport())
            return tab;
    }
    return nullptr;
}

} // namespace

void MainWindow::filterObjectListPress(QObject *watched, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    ThreeDViewTab *tab = tabOfObjectList(threeDViewTabs, watched);
    if (!tab)
        return;
    activate3DViewTab(tab);
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    LayerListWidget *list = active3DView.panel.objectList;
    if (!scene || !list)
        return;
    const QPoint position = event->position().toPoint();
    const QPoint inViewport = watched == list->viewport() ? position : list->viewport()->mapFrom(list, position);
    const QListWidgetItem *item = list->itemAt(inViewport);
    pressedObjectRow = item ? list->row(item) : -1;
    pressAnchorRow = isRowOf(list, selectionAnchorRow) ? selectionAnchorRow : scene->currentObjectIndex();
    pressModifiers = event->modifiers();
    pressKeepRow = -1;
    objectListPressPos = roundedGlobal(event);
    pressSelectionSnapshot = scene->selectedObjectIndices();
    if (!rangeOrToggle(pressModifiers) && pressSelectionSnapshot.size() >= 2
        && contains(pressSelectionSnapshot, pressedObjectRow)) {
        {
            const QSignalBlocker blocker(list);
            list->setCurrentRow(pressedObjectRow, QItemSelectionModel::NoUpdate);
        }
        pushSelectionToScene(*this, scene, pressSelectionSnapshot, pressedObjectRow);
        pressKeepRow = pressedObjectRow;
    }
    objectListDragSelecting = false;
}

void MainWindow::filterObjectListMoveOrRelease(QObject *watched, QMouseEvent *event)
{
    // Every mouse move of the process comes here: nothing to do unless a press kept a
    // multi-selection.
    if (pressKeepRow < 0)
        return;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (release && event->button() != Qt::LeftButton)
        return;
    ThreeDViewTab *tab = tabOfObjectList(threeDViewTabs, watched);
    if (!tab)
        return;

    if (!release) {
        if ((roundedGlobal(event) - objectListPressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        // A drag carries the whole selection, whatever the list made of the press.
        D3D11SceneWidget *scene = tab->state()->sceneWidget;
        LayerListWidget *list = tab->state()->panel.objectList;
        if (!objectListDragSelecting && scene && !rangeOrToggle(pressModifiers) && pressSelectionSnapshot.size() >= 2
            && isRowOf(list, pressedObjectRow) && contains(pressSelectionSnapshot, pressedObjectRow)) {
            showListSelection(list, pressSelectionSnapshot, pressedObjectRow);
            pushSelectionToScene(*this, scene, pressSelectionSnapshot, pressedObjectRow);
        }
        objectListDragSelecting = true;
        return;
    }

    activate3DViewTab(tab);
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    LayerListWidget *list = active3DView.panel.objectList;
    const int row = pressKeepRow;
    if (!objectListDragSelecting && scene && list && isRowOf(list, row)) {
        showListSelection(list, {row}, row);
        pushSelectionToScene(*this, scene, {row}, row);
        selectionAnchorRow = row;
        update3DObjectOptionRows(scene->hasCurrentObject());
    }
    pressAnchorRow = -1;
    pressKeepRow = -1;
    pressedObjectRow = -1;
    pressModifiers = Qt::NoModifier;
    pressSelectionSnapshot.clear();
    objectListDragSelecting = false;
}
