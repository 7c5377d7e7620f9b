// The layer list of the guide tab: its rows rebuilt from the layers, the tab's own
// selection mirrored into it, clicks, Shift and Ctrl clicks and drags turned into a layer
// selection, and the layer order taken back from the rows after a drag.
//
// The list widget changes its own selection between the tab's handlers of one press, so
// the tab notes the state at the press, lets the list work and then sets the selection
// it wants.
#include "guidetab/GuideTab.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guide/LayerKindIcon.h"
#include "guidetab/LayerListWidget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kMinimumListRows = 1;
constexpr int kMaximumListRows = 6;

void sortUnique(QList<int> &values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Valid indices once each, in their order.
QList<int> validUniqueIndices(const QList<int> &indices, int count)
{
    QList<int> kept;
    for (int index : indices) {
        if (index >= 0 && index < count && !kept.contains(index))
            kept.append(index);
    }
    return kept;
}

// 0 rectangle, 1 circle, 2 curve, 3 image: the numbering of layerKindIcon.
int layerKind(const GuideImageObject &layer)
{
    if (!layer.isMask())
        return 3;
    const QString shape = normalizedMaskShape(layer.mask_shape);
    if (shape == QLatin1String("curve"))
        return 2;
    if (shape == QLatin1String("circle"))
        return 1;
    return 0;
}

QString layerRowName(const GuideImageObject &layer, int index)
{
    QString name = layer.name.trimmed();
    const int kind = layerKind(layer);
    if (name.isEmpty() && kind == 3)
        name = QFileInfo(QDir::fromNativeSeparators(layer.file_path)).completeBaseName();
    if (!name.isEmpty())
        return name;
    switch (kind) {
    case 3:
        return QStringLiteral("Image Layer %1").arg(index + 1);
    case 2:
        return QStringLiteral("Curve Mask %1").arg(index + 1);
    case 1:
        return QStringLiteral("Circle Mask %1").arg(index + 1);
    default:
        return QStringLiteral("Rectangle Mask %1").arg(index + 1);
    }
}

QString layerRowToolTip(const GuideImageObject &layer)
{
    switch (layerKind(layer)) {
    case 3:
        return QDir::toNativeSeparators(layer.file_path);
    case 2:
        return QStringLiteral("Curve mask layer");
    case 1:
        return QStringLiteral("Circle mask layer");
    default:
        return QStringLiteral("Rectangle mask layer");
    }
}

bool rowInList(const QListWidget *list, int row)
{
    return list && row >= 0 && row < list->count();
}

} // namespace

void GuideTab::rebuildLayerList()
{
    if (!layerList)
        return;
    layerListRebuilding = true;
    layerList->clear();

    appendLayerItem(layerList, QStringLiteral("Guide Image (Locked)"), -1, QIcon(), true, false, false,
                    QString());
    const QList<GuideImageObject> &layers = guideSettings.image_objects;
    for (int i = 0; i < layers.size(); ++i) {
        const GuideImageObject &layer = layers.at(i);
        QListWidgetItem *item = appendLayerItem(layerList, layerRowName(layer, i), i,
                                                layerKindIcon(layerKind(layer)), layer.visible, true, true,
                                                layerRowToolTip(layer));
        setLayerItemEditable(item, true);
    }

    // Rows are gone that the selection may still name.
    QList<int> selection = validUniqueIndices(selectedLayers, layers.size());
    if (currentLayer >= 0 && currentLayer < layers.size() && !selection.contains(currentLayer))
        selection.append(currentLayer);
    selectedLayers = selection;
    if (selectedLayers.isEmpty())
        currentLayer = -1;
    else if (!selectedLayers.contains(currentLayer))
        currentLayer = selectedLayers.last();

    syncLayerListSelection();
    fitLayerListHeight(layerList, layerList->count(), kMinimumListRows, kMaximumListRows);
    syncSelectedObjectControls();
    layerListRebuilding = false;
}

void GuideTab::syncLayerListSelection()
{
    if (!layerList)
        return;
    const QSignalBlocker blocker(layerList);
    const bool wasRebuilding = layerListRebuilding;
    layerListRebuilding = true;

    layerList->clearSelection();
    const int rowCount = layerList->count();
    if (guideImageSelected) {
        if (rowCount > 0) {
            layerList->item(0)->setSelected(true);
            layerList->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        }
    } else {
        for (int index : std::as_const(selectedLayers)) {
            if (index >= 0 && index + 1 < rowCount)
                layerList->item(index + 1)->setSelected(true);
        }
        const bool currentValid = currentLayer >= 0 && currentLayer < guideSettings.image_objects.size()
                                  && currentLayer + 1 < rowCount;
        if (rowCount > 0)
            layerList->setCurrentRow(currentValid ? currentLayer + 1 : 0, QItemSelectionModel::NoUpdate);
    }

    layerListRebuilding = wasRebuilding;
}

void GuideTab::applyLayerSelection(const QList<int> &indices, int current, bool repaint, bool syncList)
{
    selectedLayers = validUniqueIndices(indices, guideSettings.image_objects.size());
    if (selectedLayers.contains(current))
        currentLayer = current;
    else
        currentLayer = selectedLayers.isEmpty() ? -1 : selectedLayers.last();
    guideImageSelected = false;
    if (previewWidget)
        previewWidget->setSelectedObject(currentLayer, repaint);
    if (syncList)
        syncLayerListSelection();
    syncSelectedObjectControls();
}

void GuideTab::selectLayer(int index, bool repaint)
{
    const bool valid = index >= 0 && index < guideSettings.image_objects.size();
    applyLayerSelection(valid ? QList<int>{index} : QList<int>{}, index, repaint, true);
}

QList<int> GuideTab::selectedListRows() const
{
    QList<int> rows;
    if (!layerList)
        return rows;
    const QList<QListWidgetItem *> items = layerList->selectedItems();
    for (QListWidgetItem *item : items) {
        const int row = layerList->row(item);
        if (row >= 0)
            rows.append(row);
    }
    sortUnique(rows);
    return rows;
}

QList<int> GuideTab::storedSelectionRows() const
{
    QList<int> rows;
    if (!layerList)
        return rows;
    const int rowCount = layerList->count();
    const int layerCount = guideSettings.image_objects.size();
    if (guideImageSelected && rowCount > 0)
        rows.append(0);
    const auto addLayerRow = [&](int index) {
        if (index >= 0 && index < layerCount && index + 1 < rowCount)
            rows.append(index + 1);
    };
    for (int index : selectedLayers)
        addLayerRow(index);
    addLayerRow(currentLayer);
    sortUnique(rows);
    return rows;
}

void GuideTab::applyLayerOrderFromList()
{
    if (layerListRebuilding || !layerList)
        return;
    const QList<GuideImageObject> &layers = guideSettings.image_objects;
    const int count = layers.size();
    if (count == 0)
        return;

    QList<int> oldSelection = selectedLayers;
    const bool currentValid = currentLayer >= 0 && currentLayer < count;
    if (currentValid && !oldSelection.contains(currentLayer))
        oldSelection.append(currentLayer);

    QList<bool> taken(count, false);
    QList<GuideImageObject> ordered;
    ordered.reserve(count);
    QList<int> newSelection;
    int newCurrent = -1;
    const auto take = [&](int id) {
        if (id < 0 || id >= count || taken.at(id))
            return;
        if (id == currentLayer)
            newCurrent = ordered.size();
        if (oldSelection.contains(id))
            newSelection.append(ordered.size());
        ordered.append(layers.at(id));
        taken[id] = true;
    };
    for (int id : layerList->itemIds(false))
        take(id);
    // Rows lost in the drag keep their layers, at the end.
    for (int id = 0; id < count; ++id)
        take(id);

    if (ordered.size() != count)
        return;
    bool changed = newCurrent != currentLayer;
    for (int i = 0; i < count && !changed; ++i)
        changed = !isSameGuideImageObject(ordered.at(i), layers.at(i));
    if (!changed) {
        // The rows may still be out of place (a layer dropped above the locked row); rows
        // and layers must match again.
        rebuildLayerList();
        return;
    }

    pushLayerUndo();
    guideSettings.image_objects = ordered;
    currentLayer = newCurrent;
    selectedLayers = newSelection;
    rebuildLayerList();
    pushLayersToPreview(true);
    // The preview knows its selection by index only; it has to follow the moved layer.
    if (previewWidget)
        previewWidget->setSelectedObject(currentLayer, true);
    if (guideChangedCallback)
        guideChangedCallback();
}

void GuideTab::selectLayerRows(const QList<int> &rows, int currentRow, bool repaint)
{
    if (!layerList)
        return;
    const int rowCount = layerList->count();

    QList<int> keptRows;
    for (int row : rows) {
        if (row >= 0 && row < rowCount)
            keptRows.append(row);
    }
    sortUnique(keptRows);
    QList<int> ids;
    QList<int> layerRows;
    for (int row : std::as_const(keptRows)) {
        bool ok = false;
        const int id = LayerListWidget::itemId(layerList, layerList->item(row), &ok);
        if (ok && id >= 0) {
            ids.append(id);
            layerRows.append(row);
        }
    }
    sortUnique(ids);

    int currentId = -1;
    if (rowInList(layerList, currentRow)) {
        bool ok = false;
        const int id = LayerListWidget::itemId(layerList, layerList->item(currentRow), &ok);
        if (ok && ids.contains(id))
            currentId = id;
    }
    if (currentId < 0 && !ids.isEmpty()) {
        currentId = ids.last();
        currentRow = currentId + 1;
    }

    if (keptRows.contains(0) && ids.isEmpty()) {
        {
            const QSignalBlocker blocker(layerList);
            layerList->clearSelection();
            layerList->item(0)->setSelected(true);
            layerList->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        }
        guideImageSelected = true;
        currentLayer = -1;
        selectedLayers.clear();
        if (previewWidget)
            previewWidget->setSelectedObject(-1, repaint);
        syncSelectedObjectControls();
        return;
    }

    {
        // The locked row is never selected together with layers.
        const QSignalBlocker blocker(layerList);
        layerList->clearSelection();
        for (int row : std::as_const(layerRows))
            layerList->item(row)->setSelected(true);
        if (rowCount > 0)
            layerList->setCurrentRow(rowInList(layerList, currentRow) ? currentRow : 0,
                                     QItemSelectionModel::NoUpdate);
    }
    applyLayerSelection(ids, currentId, repaint, false);
}

void GuideTab::handleLayerSelectionChanged()
{
    if (layerListRebuilding || !layerList)
        return;
    QList<int> rows = selectedListRows();
    // Without a press the list's current row still is the old one while its selection
    // already moved (keys); a single selected row is the one moved to.
    int row = layerPressRow;
    if (row < 0)
        row = rows.size() == 1 ? rows.first() : layerList->currentRow();
    const bool rowValid = rowInList(layerList, row);
    const bool shift = layerPressModifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = layerPressModifiers.testFlag(Qt::ControlModifier);

    if (shift || ctrl || !rowValid) {
        if (shift && rowInList(layerList, layerPressAnchorRow) && rowValid) {
            // The list's own Shift handling may drop the earlier rows; Ctrl keeps them.
            if (ctrl)
                rows += layerRowsAtPress;
            else
                rows.clear();
            for (int r = std::min(row, layerPressAnchorRow); r <= std::max(row, layerPressAnchorRow); ++r)
                rows.append(r);
            sortUnique(rows);
        }
    } else {
        rows = {row};
    }

    const int current = rows.contains(row) ? row : (rows.isEmpty() ? -1 : rows.last());
    selectLayerRows(rows, current, true);
    if (!shift && !ctrl)
        layerAnchorRow = current;
    layerPressRow = -1;
    layerPressAnchorRow = -1;
    layerPressModifiers = Qt::NoModifier;
}

void GuideTab::handleLayerItemPressed(QListWidgetItem *item)
{
    if (!layerList)
        return;
    layerPressRow = item ? layerList->row(item) : -1;
    layerPressModifiers = QApplication::keyboardModifiers();
    const bool shift = layerPressModifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = layerPressModifiers.testFlag(Qt::ControlModifier);
    const QList<int> selection = layerRowsAtPress.isEmpty() ? storedSelectionRows() : layerRowsAtPress;

    // The list has changed the selection since the press; the fallback anchor is the one
    // of the state before it.
    int anchor = -1;
    if (rowInList(layerList, layerAnchorRow))
        anchor = layerAnchorRow;
    else if (layerPressStartAnchorRow >= 0)
        anchor = layerPressStartAnchorRow;
    else if (currentLayer >= 0)
        anchor = currentLayer + 1;
    layerPressStartAnchorRow = -1;
    if (ctrl && !selection.isEmpty() && rowInList(layerList, layerPressRow)) {
        int nearestDistance = -1;
        for (int row : selection) {
            const int distance = std::abs(row - layerPressRow);
            if (nearestDistance < 0 || distance < nearestDistance) {
                nearestDistance = distance;
                anchor = row;
            }
        }
    }
    layerPressAnchorRow = anchor;

    const bool keepSelection = !shift && !ctrl && selection.size() >= 2 && selection.contains(layerPressRow);
    layerDragRestoreRow = keepSelection ? layerPressRow : -1;

    PendingLayerClick click;
    click.tab = this;
    click.list = layerList;
    click.row = layerPressRow;
    click.anchorRow = anchor;
    click.modifiers = layerPressModifiers;
    click.keepSelection = keepSelection;
    click.rowsAtPress = selection;
    click.press = layerPressCount;
    QTimer::singleShot(0, this, [this, click] { applyLayerClick(click); });
}

void GuideTab::applyLayerClick(const PendingLayerClick &click)
{
    if (click.tab != this || !layerList || click.list != layerList || !rowInList(layerList, click.row))
        return;
    const bool shift = click.modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = click.modifiers.testFlag(Qt::ControlModifier);

    QList<int> rows;
    if (shift && rowInList(layerList, click.anchorRow)) {
        if (ctrl)
            rows = selectedListRows() + click.rowsAtPress;
        for (int r = std::min(click.row, click.anchorRow); r <= std::max(click.row, click.anchorRow); ++r)
            rows.append(r);
    } else if (ctrl) {
        // The list has toggled the clicked row already.
        rows = selectedListRows();
    } else if (click.keepSelection) {
        // Released already (both in one pass): the release reduced the selection to the row.
        if (layerReleasedPress == click.press)
            return;
        rows = click.rowsAtPress;
    } else {
        rows = {click.row};
    }
    sortUnique(rows);

    const int current = rows.contains(click.row) ? click.row : (rows.isEmpty() ? -1 : rows.last());
    selectLayerRows(rows, current, true);
    if (!shift && !ctrl)
        layerAnchorRow = current;
}

bool GuideTab::filterLayerListEvent(QObject *watched, QEvent *event)
{
    if (!layerList || (watched != layerList && watched != layerList->viewport()))
        return false;

    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !selectedLayers.isEmpty()) {
            deleteSelectedLayers();
            event->accept();
            return true;
        }
        // Keys move the list's selection with no press behind them; what the last click
        // left in the press state must not steer it.
        layerPressRow = -1;
        layerPressAnchorRow = -1;
        layerPressModifiers = Qt::NoModifier;
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        QPoint position = mouse->position().toPoint();
        if (watched == layerList)
            position = layerList->viewport()->mapFrom(layerList, position);
        QListWidgetItem *item = layerList->itemAt(position);
        ++layerPressCount;
        layerPressRow = item ? layerList->row(item) : -1;
        layerPressAnchorRow = rowInList(layerList, layerAnchorRow) ? layerAnchorRow
                                                                   : (currentLayer >= 0 ? currentLayer + 1 : -1);
        layerPressStartAnchorRow = layerPressAnchorRow;
        layerPressModifiers = mouse->modifiers();
        layerDragRestoreRow = -1;
        layerPressPosition = mouse->globalPosition().toPoint();
        layerRowsAtPress = storedSelectionRows();
        const bool plain = !(layerPressModifiers & (Qt::ShiftModifier | Qt::ControlModifier));
        // A press inside a multiple selection keeps all of it, so that a drag moves it.
        if (plain && layerRowsAtPress.size() > 1 && layerRowsAtPress.contains(layerPressRow)) {
            selectLayerRows(layerRowsAtPress, layerPressRow, false);
            layerDragRestoreRow = layerPressRow;
        }
        layerDragStarted = false;
        return false;
    }
    case QEvent::MouseMove: {
        if (layerDragRestoreRow < 0 || layerDragStarted)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint distance = mouse->globalPosition().toPoint() - layerPressPosition;
        if (distance.manhattanLength() < QApplication::startDragDistance())
            return false;
        const bool plain = !(layerPressModifiers & (Qt::ShiftModifier | Qt::ControlModifier));
        if (plain && layerRowsAtPress.size() > 1 && layerRowsAtPress.contains(layerPressRow))
            selectLayerRows(layerRowsAtPress, layerPressRow, false);
        layerDragStarted = true;
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        layerReleasedPress = layerPressCount;
        if (layerDragRestoreRow < 0)
            return false;
        if (!layerDragStarted) {
            const int row = layerDragRestoreRow;
            selectLayerRows({row}, row, true);
            layerAnchorRow = row;
        }
        layerPressRow = -1;
        layerPressAnchorRow = -1;
        layerDragRestoreRow = -1;
        layerPressModifiers = Qt::NoModifier;
        layerRowsAtPress.clear();
        layerDragStarted = false;
        return false;
    }
    default:
        return false;
    }
}
