// The object list of a real 3D View tab under Xvfb, clicked through the application's
// event filter as real input is: plain, Shift and Ctrl presses with the anchor they
// extend from, a press inside a multi-selection that keeps it until a release without a
// drag reduces it, a drag that keeps it, and selections made in the scene reaching the
// list without its handlers.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"

#include <memory>

namespace {

using Rows = std::vector<int>;

bool showAndActivate(QWidget *window)
{
    window->resize(1600, 1100);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QApplication::setActiveWindow(window);
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

Rows listSelection(const QListWidget *list)
{
    Rows rows;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->isSelected())
            rows.push_back(row);
    }
    return rows;
}

} // namespace

class TestThreeDViewObjectList : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

    D3D11SceneWidget *scene() const { return window->active3DView.sceneWidget; }
    LayerListWidget *list() const { return window->active3DView.panel.objectList; }

    QPoint rowCentre(int row) const
    {
        list()->scrollToItem(list()->item(row));
        return list()->visualItemRect(list()->item(row)).center();
    }

    // One press, with the event loop turning before the release as it does for a hand.
    void press(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(list()->viewport(), Qt::LeftButton, modifiers, rowCentre(row));
        QTest::qWait(20);
    }
    void release(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, modifiers, rowCentre(row));
        QTest::qWait(20);
    }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(row, modifiers);
        release(row, modifiers);
    }

    // The list and the scene agree on the rows and the current one.
    void expectSelection(const Rows &rows, int current)
    {
        QCOMPARE(listSelection(list()), rows);
        QCOMPARE(scene()->selectedObjectIndices(), rows);
        QCOMPARE(scene()->currentObjectIndex(), current);
        QCOMPARE(list()->currentRow(), current);
    }

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_threedviewobjectlist"));
    }

    void init()
    {
        window = std::make_unique<MainWindow>();
        window->setProperty("skipStartupSample", true);
        window->show3DView(nullptr);
        QVERIFY(scene() && list());
        for (int i = 0; i < 10; ++i)
            scene()->addBox(QStringLiteral("Box %1").arg(i), 500, 500, 500, -200006);
        window->update3DObjectList();
        QCOMPARE(list()->count(), 10);
        QVERIFY(showAndActivate(window.get()));
    }

    void cleanup() { window.reset(); }

    void plainClickSelectsOneRow()
    {
        click(3);
        expectSelection({3}, 3);
        click(7);
        expectSelection({7}, 7);
        QCOMPARE(window->selectionAnchorRow, 7);
    }

    // Shift extends from the last plain click; with Ctrl too the range joins the rows the
    // list already selected, which hold the list's own range from its last Ctrl click (8).
    void shiftExtendsFromTheAnchor_data()
    {
        QTest::addColumn<bool>("withCtrl");
        QTest::addColumn<Rows>("expected");
        QTest::newRow("shift") << false << Rows{2, 3, 4, 5};
        QTest::newRow("shift and ctrl") << true << Rows{2, 3, 4, 5, 6, 7, 8};
    }
    void shiftExtendsFromTheAnchor()
    {
        QFETCH(bool, withCtrl);
        QFETCH(Rows, expected);
        click(2);
        if (withCtrl) {
            click(8, Qt::ControlModifier);
            expectSelection({2, 8}, 8);
        }
        const Qt::KeyboardModifiers modifiers = withCtrl ? Qt::ShiftModifier | Qt::ControlModifier : Qt::ShiftModifier;
        click(5, modifiers);
        expectSelection(expected, 5);
        QCOMPARE(window->selectionAnchorRow, 2);
    }

    // Ctrl takes the selected row nearest to the press as its anchor, the first of equals.
    void ctrlAnchorsAtTheNearestSelectedRow_data()
    {
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<Rows>("afterwards");
        QTest::newRow("row 6 is nearer to 9") << 6 << 9 << Rows{1, 6, 9};
        QTest::newRow("row 5 is as near to both") << 5 << 1 << Rows{1, 5, 9};
        QTest::newRow("row 9 itself") << 9 << 9 << Rows{1};
    }
    void ctrlAnchorsAtTheNearestSelectedRow()
    {
        QFETCH(int, pressed);
        QFETCH(int, anchor);
        QFETCH(Rows, afterwards);
        scene()->setSelection({1, 9}, 9);
        expectSelection({1, 9}, 9);
        window->selectionAnchorRow = -1;
        press(pressed, Qt::ControlModifier);
        QCOMPARE(window->pressAnchorRow, anchor);
        release(pressed, Qt::ControlModifier);
        QCOMPARE(listSelection(list()), afterwards);
        QCOMPARE(scene()->selectedObjectIndices(), afterwards);
    }

    void ctrlClickOnTheLastRowLeavesNothing()
    {
        click(4);
        click(4, Qt::ControlModifier);
        expectSelection({}, -1);
        QVERIFY(!scene()->hasCurrentObject());
    }

    // A press on a row of the selection keeps it while a drag may follow; the release
    // without a drag leaves only that row.
    void pressInsideSelectionKeepsItUntilRelease()
    {
        scene()->setSelection({2, 5, 7}, 7);
        press(5);
        expectSelection({2, 5, 7}, 5);
        QCOMPARE(window->pressKeepRow, 5);
        release(5);
        expectSelection({5}, 5);
        QCOMPARE(window->selectionAnchorRow, 5);
        QCOMPARE(window->pressKeepRow, -1);
    }

    // A quick click, release handled before the posted step: the row alone is selected.
    void quickClickInsideSelectionSelectsTheRow()
    {
        scene()->setSelection({2, 5, 7}, 7);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(5));
        QTest::qWait(50);
        expectSelection({5}, 5);
    }

    void dragKeepsTheSelection()
    {
        scene()->setSelection({2, 5, 7}, 7);
        const QPoint start = rowCentre(5);
        QTest::mousePress(list()->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::qWait(20);
        const QPoint away = start + QPoint(QApplication::startDragDistance() + 2, 0);
        QMouseEvent move(QEvent::MouseMove, away, list()->viewport()->mapToGlobal(away), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        // Straight to the filter: a real move would start Qt's drag loop, which waits for a drop.
        window->eventFilter(list()->viewport(), &move);
        QVERIFY(window->objectListDragSelecting);
        QMouseEvent up(QEvent::MouseButtonRelease, away, list()->viewport()->mapToGlobal(away), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        window->eventFilter(list()->viewport(), &up);
        expectSelection({2, 5, 7}, 5);
        QCOMPARE(window->pressKeepRow, -1);
        QVERIFY(!window->objectListDragSelecting);
        QVERIFY(window->pressSelectionSnapshot.empty());
    }

    // Shift and Ctrl presses are the list's own: the filter keeps nothing for them.
    void modifiedPressKeepsNothing()
    {
        scene()->setSelection({2, 5, 7}, 7);
        QTest::mousePress(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(5));
        QCOMPARE(window->pressKeepRow, -1);
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(5));
        QTest::qWait(20);
        expectSelection({2, 7}, 7);
    }

    void sceneSelectionReachesTheListQuietly()
    {
        click(1);
        QSignalSpy changed(list(), &QListWidget::itemSelectionChanged);
        const int anchor = window->selectionAnchorRow;
        scene()->setSelection({3, 4}, 4);
        expectSelection({3, 4}, 4);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(window->selectionAnchorRow, anchor);
        QVERIFY(!window->active3DView.updatingObjectList);

        scene()->setSelection({}, -1);
        expectSelection({}, -1);
    }

    // A click posted for a tab that closes before it runs does nothing.
    void postedClickOfAClosedTabIsDropped()
    {
        MainWindow::ObjectListClick click;
        click.list = list();
        click.pressedRow = 3;
        ThreeDViewTab *page = window->activeThreeDViewTab;
        scene()->setSelection({1}, 1);
        window->threeDViewTabs.removeAll(page);
        window->activate3DViewTab(nullptr);
        window->finishObjectListClick(click);
        QCOMPARE(listSelection(page->state()->panel.objectList), Rows{1});
    }
};

QTEST_MAIN(TestThreeDViewObjectList)
#include "tst_threedviewobjectlist.moc"
