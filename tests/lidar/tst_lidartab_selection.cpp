// The lidar tab's object list and the one selection that list, view and panels follow:
// rows, clicks in the view with and without Ctrl, rubber bands, list clicks, renames,
// visibility and the sensor order.
#include <QtTest>

#include "guidetab/LayerListWidget.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTabIcons.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/lidar_test_support.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QDoubleSpinBox>
#include <QLabel>

namespace {

constexpr int kMaskRole = Qt::UserRole + 10;
constexpr int kGuideImageRole = Qt::UserRole + 11;
constexpr int kTuioRole = Qt::UserRole + 12;
constexpr int kZoneRole = Qt::UserRole + 13;

QListWidgetItem *rowWithId(QListWidget *list, int id)
{
    for (int row = 0; row < list->count(); ++row) {
        if (LayerListWidget::itemId(list->item(row)) == id)
            return list->item(row);
    }
    return nullptr;
}

// A click through the window, so the application's modifier state follows it, as it does for
// a real click.
void windowClick(LidarTab &tab, QWidget *widget, const QPointF &at, Qt::KeyboardModifiers modifiers = {})
{
    const QPoint inWindow = widget->mapTo(&tab, at.toPoint());
    QTest::mouseClick(tab.windowHandle(), Qt::LeftButton, modifiers, inWindow);
    QTest::mouseMove(tab.windowHandle(), inWindow + QPoint(1, 1)); // releases the modifiers again
}

double iconHue(const QIcon &icon)
{
    const QImage image = icon.pixmap(64, 64).toImage();
    return QColor(image.pixel(32, 45)).hsvHueF();
}

} // namespace

class TestLidarTabSelection : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void rowsOfTheList();
    void listHeight();
    void ctrlClickInTheView();
    void rubberBand();
    void listClickWidensTheSelection();
    void tuioRowSwitchesTheToolOff();
    void renamesKeepANameAlways();
    void visibilityFromTheCheckBoxes();
    void sensorOrderFromTheList();
    void modeKeysTargetTheCurrentMask();
};

void TestLidarTabSelection::rowsOfTheList()
{
    LidarTab tab;
    tab.addRplidarSensor(QJsonObject());
    tab.addHokuyoSensor(QJsonObject());
    tab.addVisioscanSensor(QJsonObject());
    tab.addTriggerZone();
    tab.addRectangleObject();
    tab.addCircleObject();
    tab.masks[1].color = QColor(20, 200, 90);
    QImage picture(8, 4, QImage::Format_RGB32);
    tab.addGuideImageObject(QStringLiteral("Stage"), picture, 3, 4, 2, QPointF(), QString(), nullptr);
    tab.addTuioObject();
    tab.sensors[1]->visible = false;
    tab.refreshObjectList();

    struct Row {
        QString text;
        QString tip;
        bool mask, image, tuio, zone, draggable, editable;
    };
    const QList<Row> rows = {
        {QStringLiteral("RPLIDAR 1"), QStringLiteral("RPLIDAR sensor layer"), false, false, false, false, true, false},
        {QStringLiteral("Hokuyo 2"), QStringLiteral("Hokuyo URG sensor layer"), false, false, false, false, true, false},
        {QStringLiteral("VISIOSCAN 3"), QStringLiteral("BEA LZR-VISIOSCAN RD sensor layer"), false, false, false, false,
         true, false},
        {QStringLiteral("Rectangle Mask 1"), QStringLiteral("Mask object"), true, false, false, false, true, true},
        {QStringLiteral("Circle Mask 2"), QStringLiteral("Mask object"), true, false, false, false, true, true},
        {QStringLiteral("Stage"), QStringLiteral("Guide image layer"), false, true, false, false, true, true},
        {QStringLiteral("TUIO"), QStringLiteral("TUIO output region"), false, false, true, false, false, false},
        {QStringLiteral("Trigger Zone 1"), QStringLiteral("Circular UDP detection trigger"), false, false, false, true,
         true, false},
    };
    QCOMPARE(tab.objectList->count(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QListWidgetItem *item = tab.objectList->item(i);
        const Row &r = rows[i];
        QCOMPARE(item->text(), r.text);
        QCOMPARE(item->toolTip(), r.tip);
        QCOMPARE(item->data(kMaskRole).toBool(), r.mask);
        QCOMPARE(item->data(kGuideImageRole).toBool(), r.image);
        QCOMPARE(item->data(kTuioRole).toBool(), r.tuio);
        QCOMPARE(item->data(kZoneRole).toBool(), r.zone);
        QCOMPARE(item->flags().testFlag(Qt::ItemIsDragEnabled), r.draggable);
        QCOMPARE(item->flags().testFlag(Qt::ItemIsEditable), r.editable);
        QVERIFY(item->flags().testFlag(Qt::ItemIsUserCheckable));
        QVERIFY(!item->icon().isNull());
    }
    // Masks are written in their colour, hidden sensors in grey.
    QCOMPARE(tab.objectList->item(4)->foreground().color(), QColor(20, 200, 90));
    QCOMPARE(tab.objectList->item(1)->foreground().color(), QColor(128, 128, 128));
    QCOMPARE(tab.objectList->item(1)->checkState(), Qt::Unchecked);
    // The TUIO region is the current object, and its row is the current row.
    QCOMPARE(tab.objectList->currentItem(), tab.objectList->item(6));

    // The sensor icons are the sensor picture in their own hues.
    QVERIFY(std::abs(iconHue(hokuyoSensorIcon()) - 0.48) < 0.02);
    QVERIFY(std::abs(iconHue(visioscanSensorIcon()) - 0.04) < 0.02);
    QVERIFY(tintedSensorIcon(0.48).pixmap(24, 24).toImage().pixelColor(0, 0).alpha() == 0);
}

void TestLidarTabSelection::listHeight()
{
    auto tab = shownTab();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    const int chrome = 2 * tab->objectList->frameWidth() + 2;
    // Empty, the list keeps room for one row of the font's height.
    QCOMPARE(tab->objectList->height(), QFontMetrics(tab->objectList->font()).height() + 10 + chrome);
    QCOMPARE(tab->objectList->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    tab->addTriggerZone();
    const int row = tab->objectList->sizeHintForRow(0);
    QCOMPARE(tab->objectList->height(), row + chrome);
    for (int i = 0; i < 6; ++i)
        tab->addTriggerZone();
    QCOMPARE(tab->objectList->count(), 7);
    QTRY_COMPARE(tab->objectList->height(), 6 * row + chrome);
    QCOMPARE(tab->objectList->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// Ctrl-clicks in the view widen or narrow the highlight and the transform targets and leave
// the panel on the current object; emptying the selection clears every current kind.
void TestLidarTabSelection::ctrlClickInTheView()
{
    auto tab = shownTab();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    tab->addRectangleObject();
    tab->addRectangleObject();
    for (CurveMaskPoint &p : tab->masks[1].points) {
        p.anchor += QPointF(4, 0);
        p.inHandle += QPointF(4, 0);
        p.outHandle += QPointF(4, 0);
    }
    tab->addTriggerZone();
    tab->triggerZones[0].x = -4;
    tab->scanView->setTriggerZones(tab->triggerZones, tab->triggerZones[0].id);
    tab->scanView->setCurveObjects(tab->masks, -1);
    const int a = tab->masks[0].id, b = tab->masks[1].id, zone = tab->triggerZones[0].id;
    LidarScanWidget *view = tab->scanView;
    const QPointF onA = view->worldToScreen(QPointF(-1, 0)), onB = view->worldToScreen(QPointF(3, 0));
    const QPointF onZone = view->worldToScreen(QPointF(-4, 0));

    windowClick(*tab, view, onA);
    QCOMPARE(tab->selectedObjectIds, QSet<int>{a});
    QCOMPARE(tab->selectedCurveIndex, 0);
    QCOMPARE(tab->selectedZoneIndex, -1);
    windowClick(*tab, view, onB, Qt::ControlModifier);
    QCOMPARE(tab->selectedObjectIds, (QSet<int>{a, b}));
    QCOMPARE(tab->selectedCurveIndex, 0);
    QCOMPARE(tab->maskNameEdit->text(), QStringLiteral("Rectangle Mask 1"));
    QVERIFY(rowWithId(tab->objectList, b)->isSelected());
    windowClick(*tab, view, onA, Qt::ControlModifier);
    QCOMPARE(tab->selectedObjectIds, QSet<int>{b});
    QCOMPARE(tab->selectedCurveIndex, 0);

    // A zone made current, then Ctrl-clicked away: nothing is current. Without a tool: the
    // move gizmo would sit on the zone's centre and take the click.
    tab->setTransformMode(-1);
    windowClick(*tab, view, onZone);
    QCOMPARE(tab->selectedZoneIndex, 0);
    QVERIFY(tab->zonePanel->isVisible());
    QCOMPARE(view->selectedZoneId, zone);
    windowClick(*tab, view, onZone, Qt::ControlModifier);
    QVERIFY(tab->selectedObjectIds.isEmpty());
    QCOMPARE(tab->selectedZoneIndex, -1);
    QCOMPARE(tab->selectedCurveIndex, -1);
    QVERIFY(!tab->zonePanel->isVisible() && !tab->selectedObjectBox->isVisible());
    QCOMPARE(view->selectedZoneId, -1);

    // With nothing selected a Ctrl-click selects normally.
    windowClick(*tab, view, onB, Qt::ControlModifier);
    QCOMPARE(tab->selectedObjectIds, QSet<int>{b});
    QCOMPARE(tab->selectedCurveIndex, 1);
}

void TestLidarTabSelection::rubberBand()
{
    LidarTab tab;
    tab.addRectangleObject();
    tab.addTriggerZone();
    tab.addTuioObject();
    const int mask = tab.masks[0].id, zone = tab.triggerZones[0].id, tuio = tab.tuioObjectId;
    QCOMPARE(tab.selectedObjectIds, QSet<int>{zone});

    tab.scanView->viewRectSelectionCallback({mask}, false);
    QCOMPARE(tab.selectedObjectIds, QSet<int>{mask});
    tab.scanView->viewRectSelectionCallback({tuio}, true);
    QCOMPARE(tab.selectedObjectIds, (QSet<int>{mask, tuio}));
    QVERIFY(rowWithId(tab.objectList, mask)->isSelected() && rowWithId(tab.objectList, tuio)->isSelected());
    tab.scanView->viewRectSelectionCallback({}, true);
    QCOMPARE(tab.selectedObjectIds, (QSet<int>{mask, tuio}));
    tab.scanView->viewRectSelectionCallback({}, false);
    QVERIFY(tab.selectedObjectIds.isEmpty());
    QVERIFY(!tab.tuioObjectSelected);
    QCOMPARE(tab.selectedZoneIndex, -1);
    QVERIFY(tab.objectList->selectedItems().isEmpty());
}

// A click on a row makes its object current alone; a Ctrl-click on another row makes that one
// current and widens the selection to both rows.
void TestLidarTabSelection::listClickWidensTheSelection()
{
    auto tab = shownTab();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    tab->addRectangleObject();
    tab->addTriggerZone();
    QImage picture(8, 8, QImage::Format_RGB32);
    tab->addGuideImageObject(QString(), picture, -1, 2, 2, QPointF(), QString(), nullptr);
    const int mask = tab->masks[0].id, zone = tab->triggerZones[0].id, image = tab->guideImages[0].id;
    QWidget *viewport = tab->objectList->viewport();
    const auto rowCentre = [&](int id) { return tab->objectList->visualItemRect(rowWithId(tab->objectList, id)).center(); };

    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(mask));
    QCOMPARE(tab->selectedObjectIds, QSet<int>{mask});
    QCOMPARE(tab->selectedCurveIndex, 0);
    QVERIFY(tab->maskPanel->isVisible());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowCentre(zone));
    QCOMPARE(tab->selectedObjectIds, (QSet<int>{mask, zone}));
    QCOMPARE(tab->selectedZoneIndex, 0);
    QCOMPARE(tab->selectedCurveIndex, -1);
    QVERIFY(tab->zonePanel->isVisible() && !tab->maskPanel->isVisible());
    QCOMPARE(tab->scanView->selectedZoneId, zone);

    // A guide image taken from the list ends the zone's highlight and panel.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(image));
    QCOMPARE(tab->selectedObjectIds, QSet<int>{image});
    QVERIFY(tab->guideImagePanel->isVisible() && !tab->zonePanel->isVisible());
    QCOMPARE(tab->guideImagePanel->title(), QStringLiteral("Image"));
    QCOMPARE(tab->scanView->selectedZoneId, -1);
    QCOMPARE(tab->scanView->selectedGuideImageId, image);
}

void TestLidarTabSelection::tuioRowSwitchesTheToolOff()
{
    auto tab = shownTab();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    tab->addTuioObject();
    tab->addRectangleObject();
    QCOMPARE(tab->transformMode, 0);
    QVERIFY(!tab->tuioPanel->isVisible());
    QListWidgetItem *row = rowWithId(tab->objectList, tab->tuioObjectId);
    QVERIFY(row);
    QTest::mouseClick(tab->objectList->viewport(), Qt::LeftButton, {}, tab->objectList->visualItemRect(row).center());
    QCOMPARE(tab->transformMode, -1);
    QVERIFY(tab->tuioObjectSelected);
    QVERIFY(tab->tuioPanel->isVisible() && !tab->maskPanel->isVisible());
    QVERIFY(tab->scanView->tuioObjectSelected);
    QCOMPARE(tab->scanView->selectedCurveId, -1);
    // The region's values fill the transform panel.
    QVERIFY(tab->selectedObjectBox->isVisible());
    QCOMPARE(tab->tuioTransform.scaleX->value(), 1.0);
}

void TestLidarTabSelection::renamesKeepANameAlways()
{
    LidarTab tab;
    tab.addRectangleObject();
    tab.addRectangleObject();
    QImage picture(8, 8, QImage::Format_RGB32);
    tab.addGuideImageObject(QStringLiteral("Guide A"), picture, 0, 2, 2, QPointF(), QString(), nullptr);
    tab.addGuideImageObject(QStringLiteral("Plan"), picture, -1, 2, 2, QPointF(), QStringLiteral("/tmp/plan.png"),
                            nullptr);

    // A row edited to spaces keeps its name; a real name is trimmed.
    QListWidgetItem *row = rowWithId(tab.objectList, tab.masks[0].id);
    row->setText(QStringLiteral("   "));
    QCOMPARE(tab.masks[0].name, QStringLiteral("Rectangle Mask 1"));
    rowWithId(tab.objectList, tab.masks[0].id)->setText(QStringLiteral("  Lobby "));
    QCOMPARE(tab.masks[0].name, QStringLiteral("Lobby"));

    // The Mask panel falls back to "Mask %1" with the mask's place.
    tab.selectCurveObject(1);
    tab.maskNameEdit->setText(QStringLiteral("  "));
    QCOMPARE(tab.masks[1].name, QStringLiteral("Mask 2"));

    // The Guide Image panel renames guides; an image file with a path shows its path.
    tab.selectObjectFromView(false, tab.guideImages[0].id);
    QCOMPARE(tab.guideImageNameLabel->text(), QStringLiteral("Name"));
    tab.guideImageNameEdit->setText(QString());
    QCOMPARE(tab.guideImages[0].name, QStringLiteral("Guide Image 1"));
    tab.selectObjectFromView(false, tab.guideImages[1].id);
    QCOMPARE(tab.guideImageNameLabel->text(), QStringLiteral("Path"));
    QVERIFY(tab.guideImageNameEdit->isReadOnly());
    QCOMPARE(tab.guideImageNameEdit->text(), QStringLiteral("/tmp/plan.png"));
    QCOMPARE(tab.guideImageNameEdit->toolTip(), QStringLiteral("/tmp/plan.png"));
    tab.guideImageOpacitySpin->setValue(0.8);
    QCOMPARE(tab.guideImages[1].name, QStringLiteral("Plan"));
    QCOMPARE(tab.guideImages[1].opacity, 0.8);
    // Its size fields are scale factors of the base size.
    tab.guideImageWidthSpin->setValue(1.5);
    QCOMPARE(tab.guideImages[1].size, QSizeF(3, 2));
    QCOMPARE(tab.scanView->guideImageObjects[1].size, QSizeF(3, 2));
}

void TestLidarTabSelection::visibilityFromTheCheckBoxes()
{
    LidarTab tab;
    tab.addRectangleObject();
    tab.addTriggerZone();
    tab.addTuioObject();
    tab.masks[0].color = QColor(200, 30, 30);
    tab.refreshObjectList();
    rowWithId(tab.objectList, tab.masks[0].id)->setCheckState(Qt::Unchecked);
    QVERIFY(!tab.masks[0].visible);
    QVERIFY(!tab.scanView->curveObjects[0].visible);
    rowWithId(tab.objectList, tab.triggerZones[0].id)->setCheckState(Qt::Unchecked);
    QVERIFY(!tab.triggerZones[0].visible && !tab.scanView->triggerZones[0].visible);
    rowWithId(tab.objectList, tab.tuioObjectId)->setCheckState(Qt::Unchecked);
    QVERIFY(!tab.tuioObjectVisible && !tab.scanView->tuioObjectVisible);
    tab.refreshObjectList();
    // A hidden mask keeps its colour, other hidden rows turn grey.
    QCOMPARE(rowWithId(tab.objectList, tab.masks[0].id)->foreground().color(), QColor(200, 30, 30));
    QCOMPARE(rowWithId(tab.objectList, tab.triggerZones[0].id)->foreground().color(), QColor(128, 128, 128));
    QCOMPARE(rowWithId(tab.objectList, tab.tuioObjectId)->foreground().color(), QColor(128, 128, 128));
}

void TestLidarTabSelection::sensorOrderFromTheList()
{
    LidarTab tab;
    for (int i = 0; i < 3; ++i)
        tab.addRplidarSensor(QJsonObject());
    tab.selectedSensorIndex = 0;
    QVERIFY(tab.objectList->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
    QCOMPARE(tab.sensors[0]->id, 2);
    QCOMPARE(tab.sensors[2]->id, 1);
    QCOMPARE(tab.selectedSensorIndex, 2);

    // With any other row in the list the order stays; the next rebuild puts the rows back.
    tab.addTriggerZone();
    QVERIFY(tab.objectList->model()->moveRow(QModelIndex(), 0, QModelIndex(), 4));
    QCOMPARE(tab.sensors[0]->id, 2);
    tab.refreshObjectList();
    QCOMPARE(LayerListWidget::itemId(tab.objectList->item(0)), 2);
}

// With one mask current and selected alone, or with nothing selected, a mode key makes it the
// only transform target; a wider selection stays as it is.
void TestLidarTabSelection::modeKeysTargetTheCurrentMask()
{
    LidarTab tab;
    tab.addRectangleObject();
    tab.addRectangleObject();
    const int a = tab.masks[0].id, b = tab.masks[1].id;
    tab.selectCurveObject(0);
    tab.transformModeShortcutSlot(1);
    QCOMPARE(tab.selectedObjectIds, QSet<int>{a});
    tab.selectedObjectIds.clear();
    tab.transformModeShortcutSlot(2);
    QCOMPARE(tab.selectedObjectIds, QSet<int>{a});
    tab.selectedObjectIds = {a, b};
    tab.transformModeShortcutSlot(0);
    QCOMPARE(tab.selectedObjectIds, (QSet<int>{a, b}));
    tab.transformModeShortcutSlot(-1);
    QCOMPARE(tab.transformMode, -1);
}

QTEST_MAIN(TestLidarTabSelection)
#include "tst_lidartab_selection.moc"
