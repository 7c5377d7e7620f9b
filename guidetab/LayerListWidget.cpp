#include "guidetab/LayerListWidget.h"

#include <QFontMetrics>
#include <QIcon>
#include <QScrollBar>

#include <algorithm>

namespace {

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

} // namespace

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
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setStyleSheet(QString::fromLatin1(kLayerListStyleSheet));
}

LayerListWidget::~LayerListWidget() = default;

int LayerListWidget::itemId(QListWidgetItem *item, bool *ok)
{
    bool converted = false;
    const int id = item ? item->data(LayerItemIdRole).toInt(&converted) : -1;
    if (ok)
        *ok = converted;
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

void fitLayerListHeight(QListWidget *list, int rowCount, int minimumRows, int maximumRows)
{
    if (!list)
        return;
    const int lower = std::max(minimumRows, 1);
    const int upper = std::max(maximumRows, lower);

    list->doItemsLayout();
    int rowHeight = list->count() > 0 ? list->sizeHintForRow(0) : 0;
    if (rowHeight <= 0)
        rowHeight = QFontMetrics(list->font()).height() + 10;

    const int chrome = 2 * list->frameWidth() + 2;
    auto heightFor = [&](int rows) { return std::clamp(rows, lower, upper) * rowHeight + chrome; };

    list->setMinimumHeight(heightFor(lower));
    list->setMaximumHeight(heightFor(upper));
    list->setFixedHeight(heightFor(rowCount));
    list->setVerticalScrollBarPolicy(rowCount <= upper ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    list->updateGeometry();
}

QListWidgetItem *appendLayerItem(QListWidget *list, const QString &name, int id, const QIcon &icon,
                                 bool visible, bool checkable, bool draggable,
                                 const QString &toolTip)
{
    if (!list)
        return nullptr;
    auto *item = icon.isNull() ? new QListWidgetItem(name) : new QListWidgetItem(icon, name);
    item->setData(LayerItemIdRole, id);
    item->setData(LayerItemNameRole, name);
    if (checkable)
        item->setCheckState(visible ? Qt::Checked : Qt::Unchecked);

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
    item->setForeground(visible ? QBrush() : QBrush(kHiddenItemColor));
}

bool isLayerItemRenamed(QListWidgetItem *item)
{
    if (!item)
        return false;
    return item->text() != item->data(LayerItemNameRole).toString();
}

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
