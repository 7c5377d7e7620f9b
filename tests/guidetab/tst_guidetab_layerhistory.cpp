// Layer undo and redo on a real guide tab: bounded stacks, skipped equal entries, one entry
// per preview gesture, visibility changes, and what a restore puts back.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"

#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {

// Opens the preview's layer list to the tests without changing the widget. A derived class may
// name the inherited member, and the resulting member pointer belongs to the base, so it works on
// any preview widget. No PreviewState object is ever created, and the returned reference lasts
// only as long as the widget.
struct PreviewState : D3D11PreviewWidget {
    static const QList<PreviewImageObject> &layers(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewState::m_imageObjects);
    }
};

std::unique_ptr<GuideTab> makeTab(int maskCount)
{
    auto tab = std::make_unique<GuideTab>(nullptr, false);
    GuideSettings settings;
    settings.image_objects.clear();
    tab->applySettings(settings, false);
    for (int i = 0; i < maskCount; ++i)
        tab->addMaskLayer(QStringLiteral("rectangle"));
    // Adding a mask is itself an undoable edit, so the set-up steps are removed and each test
    // counts from an empty stack.
    tab->layerUndoStack.clear();
    return tab;
}

double centerX(const GuideTab &tab, int index = 0)
{
    return tab.guideSettings.image_objects.at(index).center_x;
}

} // namespace

// Most tests write to the tab's record directly and call the undo functions themselves, in the
// order the program needs: first store the state, then change it, so that an entry holds what was
// there before the edit. Undo moves the current state to the redo stack and puts an older one back
// into the record, the layer list and the preview.
class TestGuideTabLayerHistory : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void stacksKeepTheNewest80()
    {
        auto tab = makeTab(1);
        // 81 different states, then the current one.
        for (int i = 0; i < 81; ++i) {
            // The position serves as a serial number, so each restored state can be recognised.
            tab->guideSettings.image_objects[0].center_x = i;
            tab->pushLayerUndo();
        }
        tab->guideSettings.image_objects[0].center_x = 1000;
        // 81 pushes into 80 places: the entry for 0 has been dropped, and 1 to 80 remain.
        QCOMPARE(tab->layerUndoStack.size(), 80);

        for (int i = 80; i >= 1; --i) {
            QVERIFY(tab->undoLayerEdit());
            QCOMPARE(centerX(*tab), double(i));
        }
        // The first state is gone.
        QVERIFY(!tab->undoLayerEdit());
        // An undo that reports false must leave the layers as they are.
        QCOMPARE(centerX(*tab), 1.0);
        QCOMPARE(tab->layerRedoStack.size(), 80);

        // The redo stack holds 2 to 80 and then 1000, which makes 79 steps here and one more
        // below.
        for (int i = 2; i <= 80; ++i) {
            QVERIFY(tab->redoLayerEdit());
            QCOMPARE(centerX(*tab), double(i));
        }
        QVERIFY(tab->redoLayerEdit());
        QCOMPARE(centerX(*tab), 1000.0);
        QVERIFY(!tab->redoLayerEdit());
        QCOMPARE(tab->layerUndoStack.size(), 80);
    }

    void equalStatesAreSkipped()
    {
        auto tab = makeTab(1);
        tab->pushLayerUndo();
        // A change below the tolerance is no change.
        tab->guideSettings.image_objects[0].center_x += 5e-5;
        // A redo entry is planted by hand. The push that follows adds nothing, since its state
        // equals the top entry, but it still has to empty the redo stack.
        tab->layerRedoStack.append(tab->captureLayerUndoState());
        tab->pushLayerUndo();
        QCOMPARE(tab->layerUndoStack.size(), 1);
        QVERIFY(tab->layerRedoStack.isEmpty());

        // Every entry equals the current state: undo reports nothing and the stack is empty.
        QVERIFY(!tab->undoLayerEdit());
        QVERIFY(tab->layerUndoStack.isEmpty());

        // The top equals the current state: it is dropped and the one below is restored.
        const double start = centerX(*tab);
        tab->pushLayerUndo();
        tab->guideSettings.image_objects[0].center_x = start + 50;
        // This entry equals the current state, so restoring it would be a step with no visible
        // effect.
        tab->pushLayerUndo();
        QVERIFY(tab->undoLayerEdit());
        QCOMPARE(centerX(*tab), start);
        QVERIFY(tab->layerUndoStack.isEmpty());
    }

    void oneEntryPerGesture()
    {
        auto tab = makeTab(1);
        int notified = 0;
        tab->setGuideChangedCallback([&notified] { ++notified; });
        const double start = centerX(*tab);

        // A drag reports many moves, then the end of the edit.
        for (int step = 1; step <= 25; ++step) {
            // Only the first call of a gesture stores a state and opens the group; the other 24
            // add nothing until the group is closed.
            tab->pushLayerGestureUndo();
            tab->guideSettings.image_objects[0].center_x = start + step * 3;
        }
        tab->closeLayerUndoGroup();
        QCOMPARE(tab->layerUndoStack.size(), 1);
        QVERIFY(!tab->layerUndoGroupOpen);

        // The next drag is a step of its own.
        for (int step = 1; step <= 5; ++step) {
            tab->pushLayerGestureUndo();
            tab->guideSettings.image_objects[0].center_y = step;
        }
        tab->closeLayerUndoGroup();
        QCOMPARE(tab->layerUndoStack.size(), 2);

        QVERIFY(tab->undoLayerEdit());
        // The first undo takes back the vertical drag alone, so the horizontal position is still
        // that of the first drag's end, 25 * 3 = 75 from the start.
        QCOMPARE(centerX(*tab), start + 75);
        QVERIFY(tab->undoLayerEdit());
        QCOMPARE(centerX(*tab), start);
        // One notification for each undo. Storing states and closing groups send none.
        QCOMPARE(notified, 2);
        QCOMPARE(PreviewState::layers(*tab->previewWidget).first().center.x(), start);

        // A restore closes a gesture left open.
        tab->pushLayerGestureUndo();
        tab->guideSettings.image_objects[0].center_x = 7;
        QVERIFY(tab->layerUndoGroupOpen);
        QVERIFY(tab->undoLayerEdit());
        QVERIFY(!tab->layerUndoGroupOpen);
    }

    void visibilityChangeIsOneStep()
    {
        auto tab = makeTab(2);
        // Row 2 of the list stands for layer 1, one more than its index. The change goes through
        // the check box, as a user's click would.
        tab->layerList->item(2)->setCheckState(Qt::Unchecked);
        QVERIFY(!tab->guideSettings.image_objects.at(1).visible);
        QCOMPARE(tab->layerUndoStack.size(), 1);

        QVERIFY(tab->undoLayerEdit());
        QVERIFY(tab->guideSettings.image_objects.at(1).visible);
        // The restore sets the check box itself, and this must not be recorded as a new edit. It
        // would clear the redo stack, and the redo below would fail.
        QCOMPARE(tab->layerList->item(2)->checkState(), Qt::Checked);
        QVERIFY(PreviewState::layers(*tab->previewWidget).at(1).visible);

        QVERIFY(tab->redoLayerEdit());
        QVERIFY(!tab->guideSettings.image_objects.at(1).visible);
        QCOMPARE(tab->layerList->item(2)->checkState(), Qt::Unchecked);
    }

    void newEditClearsRedo()
    {
        auto tab = makeTab(1);
        tab->addMaskLayer(QStringLiteral("circle"));
        QVERIFY(tab->undoLayerEdit());
        QCOMPARE(tab->guideSettings.image_objects.size(), 1);
        QCOMPARE(tab->layerRedoStack.size(), 1);

        tab->addMaskLayer(QStringLiteral("rectangle"));
        QVERIFY(tab->layerRedoStack.isEmpty());
        QVERIFY(!tab->redoLayerEdit());
        // The undone circle is no longer counted: one layer is left, so the new one gets number 2.
        QCOMPARE(tab->guideSettings.image_objects.last().name, QStringLiteral("Rectangle Mask 2"));
    }

    void restoreNormalisesTheSelection_data()
    {
        QTest::addColumn<bool>("guideImageSelected");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("expectedGuideImage");
        QTest::addColumn<int>("expectedCurrent");
        QTest::addColumn<QList<int>>("expectedSelected");
        // With three layers, 7 does not exist and the second 1 is a repeat. Both go, and the
        // others keep their order. The current index 5 is gone too and becomes 0, which is in the
        // selection.
        QTest::newRow("gone indices dropped") << false << 5 << QList<int>{1, 7, 1, 0} << false << 0 << QList<int>{1, 0};
        QTest::newRow("current appended") << false << 2 << QList<int>{0} << false << 2 << QList<int>{0, 2};
        QTest::newRow("guide image row") << true << -1 << QList<int>{} << true << -1 << QList<int>{};
        QTest::newRow("layers win over the guide row") << true << 1 << QList<int>{} << false << 1 << QList<int>{1};
        QTest::newRow("nothing") << false << -1 << QList<int>{9} << false << -1 << QList<int>{};
    }

    void restoreNormalisesTheSelection()
    {
        QFETCH(bool, guideImageSelected);
        QFETCH(int, current);
        QFETCH(QList<int>, selected);
        QFETCH(bool, expectedGuideImage);
        QFETCH(int, expectedCurrent);
        QFETCH(QList<int>, expectedSelected);
        auto tab = makeTab(3);
        GuideLayerUndoState state = tab->captureLayerUndoState();
        state.guideImageSelected = guideImageSelected;
        state.currentIndex = current;
        state.selectedIds = selected;
        // A layer without a base width must come back with 1.0, not with its small width of 0.25.
        state.objects[2].base_width = 0;
        state.objects[2].width = 0.25;
        // A change notice is pending when the restore begins, and the restore has to cancel it.
        tab->guideChangedTimer->start();

        tab->restoreLayerUndoState(state);
        QCOMPARE(tab->guideImageSelected, expectedGuideImage);
        QCOMPARE(tab->currentLayer, expectedCurrent);
        QCOMPARE(tab->selectedLayers, expectedSelected);
        QCOMPARE(tab->guideSettings.image_objects.at(2).base_width, 1.0);
        QVERIFY(!tab->guideChangedTimer->isActive());
        QVERIFY(!tab->restoringLayerState);
    }

    void equalityCoversEveryField_data()
    {
        QTest::addColumn<int>("field");
        // The number of rows must match the cases of the switch in the test. A row without a case
        // would compare two equal layers and fail.
        for (int i = 0; i < 12; ++i)
            QTest::addRow("field %d", i) << i;
    }

    void equalityCoversEveryField()
    {
        QFETCH(int, field);
        GuideImageObject a;
        a.type = QStringLiteral("mask");
        CurveMaskPoint point;
        point.anchor = QPointF(0.5, 0.5);
        a.mask_curve_points = {point};
        GuideImageObject b = a;
        switch (field) {
        case 0: b.visible = false; break;
        case 1: b.name = QStringLiteral("x"); break;
        // 2e-4 must count as a change, while 5e-5 further down must not, so the tolerance lies
        // between the two.
        case 2: b.center_y += 2e-4; break;
        case 3: b.mask_wireframe_thickness += 1; break;
        case 4: b.fill_color = QColor(0, 0, 0, 254); break;
        case 5: b.mask_inverse = true; break;
        case 6: b.mask_u_lines = 3; break;
        case 7: b.mask_curve_points[0].outHandle += QPointF(0, 2e-4); break;
        case 8: b.mask_curve_points[0].handles_linear = true; break;
        case 9: b.mask_curve_points.append(point); break;
        case 10: b.mask_shape = QStringLiteral("circle"); break;
        case 11: b.crop_bottom = 0.5; break;
        }
        QVERIFY(!GuideTab::isSameGuideImageObject(a, b));
        // The result may not depend on which layer comes first.
        QVERIFY(!GuideTab::isSameGuideImageObject(b, a));

        // Within the tolerance and the same normalised shape is the same layer.
        GuideImageObject c = a;
        c.center_x += 5e-5;
        // The untouched layer has the default shape. A leading space and capital letters must not
        // make a difference to it.
        c.mask_shape = QStringLiteral(" RECTANGLE");
        c.mask_curve_points[0].anchor += QPointF(5e-5, 0);
        QVERIFY(GuideTab::isSameGuideImageObject(a, c));
    }
};

QTEST_MAIN(TestGuideTabLayerHistory)
#include "tst_guidetab_layerhistory.moc"
