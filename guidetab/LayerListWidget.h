#pragma once

#include <QAbstractItemView>
#include <QListWidget>

#include <vector>

class QIcon;

// Item roles of a layer row: the owner's object id (int; -1 for a placeholder
// row) and the name the row was built with, which tells renames apart.
inline constexpr int LayerItemIdRole = Qt::UserRole;
inline constexpr int LayerItemNameRole = Qt::UserRole + 1;

// The list of layers or objects beside an editor view. Owners fill it and map
// rows back to their objects through the item ids.
class LayerListWidget : public QListWidget {
    Q_OBJECT
public:
    LayerListWidget(QWidget *parent, QAbstractItemView::SelectionMode selectionMode,
                    bool dragEnabled, bool uniformItemSizes);
    ~LayerListWidget() override;

    // The id of a row; -1 with *ok false for a null item or a non-integer id.
    // The list is accepted for callers that hold one; the id lives in the item.
    static int itemId(QListWidgetItem *item, bool *ok = nullptr);
    static int itemId(const QListWidget *list, QListWidgetItem *item, bool *ok = nullptr);
    // Ids of all rows in row order; rows without an integer id are left out,
    // negative ids unless includeNegative.
    std::vector<int> itemIds(bool includeNegative) const;

protected:
    // A list with a style sheet takes a new application font (UI scale, UI font) only some
    // time after the change, so it fits its height again to the rows it was last fitted to.
    void changeEvent(QEvent *event) override;
};

// One-time set-up after construction; the height as fitLayerListHeight.
void configureLayerList(QListWidget *list, int rowCount, int minimumRows, int maximumRows);
// Fixes the height to rowCount rows kept within minimumRows..maximumRows, and keeps the three
// counts on the list, so that a change of the UI scale fits it again to its scaled rows.
void fitLayerListHeight(QListWidget *list, int rowCount, int minimumRows, int maximumRows);
// The height that shows rows rows (kept within the bounds) of the list's tallest row, frame included.
int layerListRowsHeight(const QAbstractItemView *list, int rows, int minimumRows, int maximumRows);

QListWidgetItem *appendLayerItem(QListWidget *list, const QString &name, int id, const QIcon &icon,
                                 bool visible, bool checkable, bool draggable,
                                 const QString &toolTip);
// Hidden objects are drawn in grey.
void updateLayerItemForeground(QListWidgetItem *item, bool visible);
// True when the row's text differs from the name stored in it.
bool isLayerItemRenamed(QListWidgetItem *item);
// Accepts the row's current text as its stored name.
void storeLayerItemName(QListWidgetItem *item);
void setLayerItemEditable(QListWidgetItem *item, bool editable);
