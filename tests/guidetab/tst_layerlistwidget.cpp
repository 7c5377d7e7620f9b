/*
 * Builds lists row by row with appendLayerItem and checks what each item stores, how ids are read
 * back, how renames are noticed and how the height follows the rows. An item keeps its id under
 * Qt::UserRole and its last accepted name under Qt::UserRole + 1; the id lookups read the first,
 * and rename detection compares the second with the shown text. Rows have to be in the list before
 * its height is fitted, and the fit is repeated after rows are added. The helper functions accept
 * null pointers, which the tests call directly.
 */
#include "guidetab/LayerListWidget.h"

#include <QtTest>
#include <QLineEdit>
#include <QScrollBar>

namespace {

// Has the same 18 by 18 size that configureLayerList sets as icon size, so it is drawn unscaled.
// It builds a QPixmap and therefore needs the application object to exist.
QIcon swatch()
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// With a plain first row, as the guide tab's locked row: no icon and no check box, so it
// is lower than the rows after it.
LayerListWidget *filledList(int rows, bool plainFirst = false)
{
    // The list has no parent, so the caller owns it; the tests below hold it in a QScopedPointer.
    auto *list = new LayerListWidget(nullptr, QAbstractItemView::ExtendedSelection, true, true);
    for (int i = 0; i < rows; ++i) {
        if (plainFirst && i == 0)
            appendLayerItem(list, QStringLiteral("Locked"), -1, QIcon(), true, false, false, QString());
        else
            appendLayerItem(list, QStringLiteral("Layer %1").arg(i), i, swatch(), true, true, true, QString());
    }
    return list;
}

} // namespace

// Test functions run in order of declaration, and those with a _data partner run once for each of
// its rows. Each test builds its own list, so none depends on another.
class TestLayerListWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("drag");
        QTest::addColumn<bool>("uniform");
        QTest::newRow("layers") << int(QAbstractItemView::ExtendedSelection) << true << true;
        // The second configuration turns off dragging and uniform row sizes together, and the drag
        // flag alone decides the five drag and drop properties checked below.
        QTest::newRow("camera views") << int(QAbstractItemView::SingleSelection) << false << false;
    }

    void construction()
    {
        QFETCH(int, mode);
        QFETCH(bool, drag);
        QFETCH(bool, uniform);
        LayerListWidget list(nullptr, QAbstractItemView::SelectionMode(mode), drag, uniform);
        QCOMPARE(int(list.selectionMode()), mode);
        QCOMPARE(list.uniformItemSizes(), uniform);
        QCOMPARE(list.dragEnabled(), drag);
        QCOMPARE(list.acceptDrops(), drag);
        QCOMPARE(list.showDropIndicator(), drag);
        QCOMPARE(list.dragDropMode(), drag ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
        // With overwrite mode off, a drop inserts the row between others and does not replace the
        // one under the cursor.
        QVERIFY(!list.dragDropOverwriteMode());
        QCOMPARE(list.defaultDropAction(), Qt::MoveAction);
        QCOMPARE(list.editTriggers(), QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        // Matches the style text literally, two spaces included, so reformatting the sheet fails
        // here. The rule keeps the selected row visible while the list is not active.
        QVERIFY(list.styleSheet().contains(QLatin1String("QListWidget::item:selected:!active {  background-color: #3f3f3f;")));
    }

    void appendedItem_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("draggable");
        QTest::addColumn<bool>("withIcon");
        QTest::newRow("visible layer") << true << true << true << true;
        QTest::newRow("hidden layer") << false << true << true << false;
        // Hidden without a check box: the grey text is then the only sign of the hidden state.
        QTest::newRow("hidden, not checkable") << false << false << false << true;
        QTest::newRow("locked row") << true << false << false << false;
    }

    void appendedItem()
    {
        QFETCH(bool, visible);
        QFETCH(bool, checkable);
        QFETCH(bool, draggable);
        QFETCH(bool, withIcon);
        LayerListWidget list(nullptr, QAbstractItemView::ExtendedSelection, true, true);
        // An earlier row makes the expected index 1, which proves that new rows go to the end.
        appendLayerItem(&list, QStringLiteral("first"), 0, QIcon(), true, true, true, QString());
        QListWidgetItem *item = appendLayerItem(&list, QStringLiteral("Curve Mask 2"), 7,
                                                withIcon ? swatch() : QIcon(), visible, checkable,
                                                draggable, QStringLiteral("Curve mask layer"));
        QCOMPARE(list.row(item), 1);
        QCOMPARE(item->type(), 0);
        QCOMPARE(item->data(Qt::UserRole), QVariant(7));
        QCOMPARE(item->data(Qt::UserRole + 1).toString(), QStringLiteral("Curve Mask 2"));
        QCOMPARE(item->text(), QStringLiteral("Curve Mask 2"));
        QCOMPARE(item->toolTip(), QStringLiteral("Curve mask layer"));
        QCOMPARE(item->icon().isNull(), !withIcon);

        // A row that is not checkable must have no check state at all. The item view draws a box
        // for any valid state, even when the checkable flag is missing.
        if (checkable)
            QCOMPARE(item->checkState(), visible ? Qt::Checked : Qt::Unchecked);
        else
            QVERIFY(!item->data(Qt::CheckStateRole).isValid());

        const Qt::ItemFlags flags = item->flags();
        QVERIFY(flags & Qt::ItemIsSelectable);
        QVERIFY(flags & Qt::ItemIsEnabled);
        QCOMPARE(bool(flags & Qt::ItemIsUserCheckable), checkable);
        QCOMPARE(bool(flags & Qt::ItemIsDragEnabled), draggable);
        // Without the drop flag on items, a dragged row can land only between rows and never on
        // one.
        QVERIFY(!(flags & Qt::ItemIsDropEnabled));
        // Rows start read-only; setLayerItemEditable is what opens a row for renaming.
        QVERIFY(!(flags & Qt::ItemIsEditable));

        // Hidden objects are grey whether or not they show a check box.
        if (visible)
            QVERIFY(!item->data(Qt::ForegroundRole).isValid());
        else
            QCOMPARE(item->foreground().color(), QColor(128, 128, 128, 255));
        // Passes the opposite visibility to flip the colour: a visible row turns grey, and a
        // hidden one loses its brush and returns to the default colour.
        updateLayerItemForeground(item, !visible);
        QCOMPARE(item->data(Qt::ForegroundRole).isValid(), visible);
        updateLayerItemForeground(nullptr, true);

        // Without a list no item is created, so callers get null back.
        QCOMPARE(appendLayerItem(nullptr, QStringLiteral("x"), 1, QIcon(), true, true, true, QString()),
                 nullptr);
    }

    void itemIdConversion_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("ok");
        QTest::newRow("layer") << QVariant(4) << 4 << true;
        // A stored -1 is a successful conversion and a failed one returns -1 too, so only the flag
        // tells a placeholder from an unreadable id.
        QTest::newRow("placeholder") << QVariant(-1) << -1 << true;
        // The conversion follows QVariant rules, so the text "12" gives 12 while "abc" fails.
        QTest::newRow("numeric text") << QVariant(QStringLiteral("12")) << 12 << true;
        QTest::newRow("text") << QVariant(QStringLiteral("abc")) << -1 << false;
        QTest::newRow("nothing") << QVariant() << -1 << false;
    }

    void itemIdConversion()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, id);
        QFETCH(bool, ok);
        LayerListWidget list(nullptr, QAbstractItemView::ExtendedSelection, true, true);
        auto *item = new QListWidgetItem(QStringLiteral("row"), &list);
        item->setData(Qt::UserRole, stored);
        // Starts as the opposite of the expected result, so a call that leaves the flag untouched
        // fails the check.
        bool converted = !ok;
        QCOMPARE(LayerListWidget::itemId(item, &converted), id);
        QCOMPARE(converted, ok);
        converted = !ok;
        QCOMPARE(LayerListWidget::itemId(&list, item, &converted), id);
        QCOMPARE(converted, ok);
        QCOMPARE(LayerListWidget::itemId(item), id); // the flag is optional

        converted = true;
        QCOMPARE(LayerListWidget::itemId(nullptr, &converted), -1);
        QVERIFY(!converted);
        QCOMPARE(LayerListWidget::itemId(&list, nullptr, nullptr), -1);
    }

    void itemIdsSkipRowsWithoutId()
    {
        LayerListWidget list(nullptr, QAbstractItemView::ExtendedSelection, true, true);
        appendLayerItem(&list, QStringLiteral("Guide Image (Locked)"), -1, QIcon(), true, false, false, QString());
        appendLayerItem(&list, QStringLiteral("b"), 3, QIcon(), true, true, true, QString());
        // Passing the list as parent adds the row but leaves Qt::UserRole unset, so this row has
        // no id to convert.
        new QListWidgetItem(QStringLiteral("no id"), &list);
        appendLayerItem(&list, QStringLiteral("c"), 0, QIcon(), true, true, true, QString());
        // Ids come in row order. Zero is a valid id and is kept, while -1 is dropped unless the
        // argument asks for it; the row without an id is missing from both results.
        QCOMPARE(list.itemIds(false), (std::vector<int>{3, 0}));
        QCOMPARE(list.itemIds(true), (std::vector<int>{-1, 3, 0}));
        QCOMPARE(LayerListWidget(nullptr, QAbstractItemView::SingleSelection, false, false).itemIds(true),
                 std::vector<int>());
    }

    void renameDetection()
    {
        LayerListWidget list(nullptr, QAbstractItemView::ExtendedSelection, true, true);
        QListWidgetItem *item = appendLayerItem(&list, QStringLiteral("Logo"), 0, QIcon(), true, true, true, QString());
        QVERIFY(!isLayerItemRenamed(item));
        // Changing the check state also signals an item change, so a handler needs this test to
        // tell a toggle from a rename.
        item->setCheckState(Qt::Unchecked);
        QVERIFY(!isLayerItemRenamed(item));
        item->setText(QStringLiteral("Logo"));
        QVERIFY(!isLayerItemRenamed(item));
        item->setText(QStringLiteral("logo"));
        QVERIFY(isLayerItemRenamed(item)); // case counts
        // Accepts the shown text as the new reference, after which the row no longer counts as
        // renamed.
        storeLayerItemName(item);
        QVERIFY(!isLayerItemRenamed(item));
        QCOMPARE(item->data(Qt::UserRole + 1).toString(), QStringLiteral("logo"));
        QVERIFY(!isLayerItemRenamed(nullptr));
        storeLayerItemName(nullptr);
    }

    void editKeyOpensOnlyEditableRows()
    {
        LayerListWidget list(nullptr, QAbstractItemView::ExtendedSelection, true, true);
        QListWidgetItem *locked = appendLayerItem(&list, QStringLiteral("locked"), -1, QIcon(), true, false, false, QString());
        QListWidgetItem *layer = appendLayerItem(&list, QStringLiteral("layer"), 0, QIcon(), true, true, true, QString());
        setLayerItemEditable(layer, true);
        QCOMPARE(layer->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable
                                     | Qt::ItemIsDragEnabled | Qt::ItemIsEditable);
        list.show();
        // Key handling and the editor need a window that is really shown, active and focused.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QApplication::setActiveWindow(&list);
        list.setFocus();

        list.setCurrentItem(locked);
        QTest::keyClick(&list, Qt::Key_F2);
        // F2 is an edit trigger for the whole list, but the locked row lacks the editable flag and
        // no editor may appear.
        QVERIFY(!list.findChild<QLineEdit *>());

        list.setCurrentItem(layer);
        QTest::keyClick(&list, Qt::Key_F2);
        QLineEdit *editor = list.findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("renamed"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits the text through a queued call after Return, so the new text
        // arrives only once events are processed.
        QTRY_COMPARE(layer->text(), QStringLiteral("renamed"));
        // The edit changes the text but leaves the stored name as "layer", so the rename stays
        // detectable until it is stored.
        QVERIFY(isLayerItemRenamed(layer));

        setLayerItemEditable(layer, false);
        // Turning editing off removes that one flag; dragging and checking must still work.
        QCOMPARE(layer->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable
                                     | Qt::ItemIsDragEnabled);
        setLayerItemEditable(nullptr, true);
    }

    void heightFollowsRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("shownRows");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<bool>("plainFirst");
        // An empty list still takes the height of one row, since the minimum of 1 applies.
        QTest::newRow("empty") << 0 << 1 << 6 << 1 << false << false;
        QTest::newRow("three") << 3 << 1 << 6 << 3 << false << false;
        QTest::newRow("six") << 6 << 1 << 6 << 6 << false << false;
        // Seven rows are cut to the maximum of six, and the scroll bar becomes available for the
        // one left over.
        QTest::newRow("seven") << 7 << 1 << 6 << 6 << true << false;
        // Both bounds are raised to at least 1. The maximum of -2 becomes 1, so three rows show as
        // one and the list scrolls.
        QTest::newRow("bounds below one") << 3 << 0 << -2 << 1 << true << false;
        // The first row is lower than the others here. A height taken from it and multiplied by
        // the row count would cut off the last rows.
        QTest::newRow("plain first, four") << 4 << 1 << 6 << 4 << false << true;
        QTest::newRow("plain first, six") << 6 << 1 << 6 << 6 << false << true;
        QTest::newRow("plain first, eight") << 8 << 1 << 6 << 6 << true << true;
    }

    void heightFollowsRows()
    {
        QFETCH(int, rows);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, shownRows);
        QFETCH(bool, scrolls);
        QFETCH(bool, plainFirst);
        QScopedPointer<LayerListWidget> list(filledList(rows, plainFirst));
        configureLayerList(list.data(), rows, minimum, maximum);
        QCOMPARE(list->iconSize(), QSize(18, 18));
        QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(list->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(list->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(list->focusPolicy(), Qt::StrongFocus);

        // The expected height comes from the last row, which has an icon and a check box in every
        // filled list. An empty list falls back to the font height plus 10.
        const int rowHeight = rows > 0 ? list->sizeHintForRow(rows - 1) : QFontMetrics(list->font()).height() + 10;
        QVERIFY(rowHeight > 0);
        // The frame at the top and bottom plus 2 pixels. Six rows of 24 with a frame of 1 would
        // give 6 * 24 + 4 = 148.
        const int chrome = 2 * list->frameWidth() + 2;
        QCOMPARE(list->height(), shownRows * rowHeight + chrome);
        // Equal limits mean the height is fixed, so a surrounding layout cannot stretch or squeeze
        // the list.
        QCOMPARE(list->minimumHeight(), list->maximumHeight());
        QCOMPARE(list->verticalScrollBarPolicy(), scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);

        // On screen: every row fits when the list does not scroll.
        list->resize(300, list->height());
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.data()));
        if (rows > 0 && !scrolls) {
            // A first row at 0 and a last row ending inside the viewport show that everything
            // fits, which matters because the scroll bar is switched off in this case.
            QCOMPARE(list->visualItemRect(list->item(0)).top(), 0);
            QVERIFY(list->visualItemRect(list->item(rows - 1)).bottom() < list->viewport()->height());
        }
        QCOMPARE(list->verticalScrollBar()->maximum() > 0, scrolls && rows > shownRows);
    }

    void heightRefitsAfterRebuild()
    {
        QScopedPointer<LayerListWidget> list(filledList(2));
        configureLayerList(list.data(), 2, 1, 6);
        const int twoRows = list->height();
        for (int i = 2; i < 5; ++i)
            appendLayerItem(list.data(), QStringLiteral("more"), i, QIcon(), true, true, true, QString());
        // Only the height is fitted again; the settings made by configureLayerList stay valid when
        // rows are added.
        fitLayerListHeight(list.data(), 5, 1, 6);
        const int chrome = 2 * list->frameWidth() + 2;
        // Removing the frame part leaves exactly two row heights, so the division has no
        // remainder: two rows of 24 give 48, and 48 * 5 / 2 = 120 is five rows. The added rows
        // have no icon and must not change the row height.
        QCOMPARE(list->height() - chrome, (twoRows - chrome) * 5 / 2);
        fitLayerListHeight(nullptr, 5, 1, 6);
        configureLayerList(nullptr, 0, 1, 6);
    }
};

QTEST_MAIN(TestLayerListWidget)
#include "tst_layerlistwidget.moc"
