/*
 * Builds and sizes the list whose rows stand for the owner's objects, with the object id and the
 * stored name kept in item data rather than looked up by row. appendLayerItem creates rows and
 * itemId and itemIds read them back, so the mapping survives the user dragging rows into another
 * order. Fitting the height leaves its three row counts on the list as dynamic properties, and
 * changeEvent replays them when the font changes. The stored name is the reference for spotting
 * renames until storeLayerItemName replaces it.
 */
#include "guidetab/LayerListWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QScrollBar>

#include <algorithm>

namespace {

// The :!active rule keeps a selected row recognisable, in a darker grey, while the list's window
// is inactive.
const char *const kLayerListStyleSheet =
    "QListWidget::item:selected {"
    "  background-color: #4a4a4a;"
    "  color: #f5f5f5;"
    "}"
    "QListWidget::item:selected:!active {"
    "  background-color: #3f3f3f;"
    "  color: #f5f5f5;"
    "}"
    "QListWidget::item:hover {"
    "  background-color: #383838;"
    "}";

const QColor kHiddenItemColor(128, 128, 128, 255);

// The row counts of the last fit; the UI scale reads them too.
const char *const kVisibleRowsProperty = "tarvolentListVisibleRowCount";
const char *const kMinimumRowsProperty = "tarvolentListMinVisibleRows";
const char *const kMaximumRowsProperty = "tarvolentListMaxVisibleRows";

} // namespace

// dragEnabled permits reordering within this list only: InternalMove refuses drops from elsewhere,
// and the move action keeps a drag from duplicating a row.
LayerListWidget::LayerListWidget(QWidget *parent, QAbstractItemView::SelectionMode selectionMode,
                                 bool dragEnabled, bool uniformItemSizes)
    : QListWidget(parent)
{
    setUniformItemSizes(uniformItemSizes);
    setSelectionMode(selectionMode);
    setDragEnabled(dragEnabled);
    setAcceptDrops(dragEnabled);
    setDropIndicatorShown(dragEnabled);
    setDragDropMode(dragEnabled ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);
    // These triggers open an editor only on rows that also carry the editable flag, which
    // setLayerItemEditable controls.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setStyleSheet(QString::fromLatin1(kLayerListStyleSheet));
}

LayerListWidget::~LayerListWidget() = default;

void LayerListWidget::changeEvent(QEvent *event)
{
    QListWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    // Invalid until the first fit, so font changes before that leave the height alone. The other
    // two counts are stored together with this one and need no check of their own.
    const QVariant rows = property(kVisibleRowsProperty);
    if (rows.isValid())
        fitLayerListHeight(this, rows.toInt(), property(kMinimumRowsProperty).toInt(),
                           property(kMaximumRowsProperty).toInt());
}

int LayerListWidget::itemId(QListWidgetItem *item, bool *ok)
{
    bool converted = false;
    const int id = item ? item->data(LayerItemIdRole).toInt(&converted) : -1;
    if (ok)
        *ok = converted;
    // A stored -1 comes back with ok true, a missing id as -1 with ok false, so only ok tells a
    // placeholder row from a row without an id.
    return converted ? id : -1;
}

int LayerListWidget::itemId(const QListWidget *, QListWidgetItem *item, bool *ok)
{
    return itemId(item, ok);
}

std::vector<int> LayerListWidget::itemIds(bool includeNegative) const
{
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(std::max(count(), 0)));
    for (int row = 0; row < count(); ++row) {
        bool ok = false;
        const int id = itemId(item(row), &ok);
        if (ok && (id >= 0 || includeNegative))
            ids.push_back(id);
    }
    return ids;
}

// The icon size is set before the fit because row size hints, and so the height, depend on it.
void configureLayerList(QListWidget *list, int rowCount, int minimumRows, int maximumRows)
{
    if (!list)
        return;
    list->setIconSize(QSize(18, 18));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list->setFocusPolicy(Qt::StrongFocus);
    fitLayerListHeight(list, rowCount, minimumRows, maximumRows);
}

int layerListRowsHeight(const QAbstractItemView *list, int rows, int minimumRows, int maximumRows)
{
    if (!list)
        return 0;
    // The lower bound is at least 1 and the upper never below it, which std::clamp requires; even
    // a request for 0 rows gets the height of one.
    const int lower = std::max(minimumRows, 1);
    const int upper = std::max(maximumRows, lower);
    // The tallest row rather than the first: a locked row without icon or check box is lower
    // than the layers, and a list of uniform rows lays them all out at its last row's height.
    int rowHeight = 0;
    const int count = list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
    for (int row = 0; row < count; ++row)
        rowHeight = std::max(rowHeight, list->sizeHintForRow(row));
    // An empty list has no row to measure, so the height is estimated from the font.
    if (rowHeight <= 0)
        rowHeight = QFontMetrics(list->font()).height() + 10;
    // With 12 rows asked for, bounds 3 and 8, rows 20 high and a frame 1 wide, this gives 8 * 20 +
    // 2 + 2 = 164.
    return std::clamp(rows, lower, upper) * rowHeight + 2 * list->frameWidth() + 2;
}

// rowCount is the caller's figure, not read from the list, so the fit has to be repeated when rows
// come or go.
void fitLayerListHeight(QListWidget *list, int rowCount, int minimumRows, int maximumRows)
{
    if (!list)
        return;
    list->setProperty(kVisibleRowsProperty, rowCount);
    list->setProperty(kMinimumRowsProperty, minimumRows);
    list->setProperty(kMaximumRowsProperty, maximumRows);
    // The same upper bound as in layerListRowsHeight, so the scroll bar is switched off exactly
    // when every counted row fits: at a maximum of 8, 8 rows hide it and 9 allow it.
    const int upper = std::max({maximumRows, minimumRows, 1});

    list->doItemsLayout();
    list->setMinimumHeight(layerListRowsHeight(list, minimumRows, minimumRows, maximumRows));
    list->setMaximumHeight(layerListRowsHeight(list, maximumRows, minimumRows, maximumRows));
    list->setFixedHeight(layerListRowsHeight(list, rowCount, minimumRows, maximumRows));
    list->setVerticalScrollBarPolicy(rowCount <= upper ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    list->updateGeometry();
}

// The item is filled in completely before it joins the list, so the set-up emits no itemChanged.
// The list owns the returned item.
QListWidgetItem *appendLayerItem(QListWidget *list, const QString &name, int id, const QIcon &icon,
                                 bool visible, bool checkable, bool draggable,
                                 const QString &toolTip)
{
    if (!list)
        return nullptr;
    auto *item = icon.isNull() ? new QListWidgetItem(name) : new QListWidgetItem(icon, name);
    item->setData(LayerItemIdRole, id);
    item->setData(LayerItemNameRole, name);
    // A row gets a check box only once a check state is set, so rows that are not checkable show
    // none.
    if (checkable)
        item->setCheckState(visible ? Qt::Checked : Qt::Unchecked);

    // Replaces the default flags. Without ItemIsDropEnabled a dragged row lands between rows, not
    // on one, and new rows start out not editable.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (checkable)
        flags |= Qt::ItemIsUserCheckable;
    if (draggable)
        flags |= Qt::ItemIsDragEnabled;
    item->setFlags(flags);
    item->setToolTip(toolTip);
    updateLayerItemForeground(item, visible);

    list->insertItem(list->count(), item);
    return item;
}

void updateLayerItemForeground(QListWidgetItem *item, bool visible)
{
    if (!item)
        return;
    // An empty brush removes the grey, so the row returns to the list's own text colour.
    item->setForeground(visible ? QBrush() : QBrush(kHiddenItemColor));
}

bool isLayerItemRenamed(QListWidgetItem *item)
{
    if (!item)
        return false;
    // An exact comparison: a change of case or an added space counts as a rename.
    return item->text() != item->data(LayerItemNameRole).toString();
}

// On an item already in a list, storing a different name emits itemChanged, so a handler of that
// signal that calls this is entered again.
void storeLayerItemName(QListWidgetItem *item)
{
    if (item)
        item->setData(LayerItemNameRole, item->text());
}

void setLayerItemEditable(QListWidgetItem *item, bool editable)
{
    if (!item)
        return;
    Qt::ItemFlags flags = item->flags();
    flags.setFlag(Qt::ItemIsEditable, editable);
    item->setFlags(flags);
}
