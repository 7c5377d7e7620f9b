// The guide tab's layer list on a real, shown tab: rows rebuilt from the layers, clicks,
// Shift and Ctrl clicks, keys and drags on the list widget turned into the tab's and the
// preview's selection, and the layer order taken back from moved rows.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "platform/gpu/GpuDevice.h"

#include <QDrag>
#include <QListWidget>

#include <algorithm>
#include <memory>

namespace {

// The preview's selected layer, read through a member pointer of a derived class.
struct PreviewState : D3D11PreviewWidget {
    // The pointer is named through PreviewState, which gives access to a protected member, but its
    // type belongs to D3D11PreviewWidget. It can therefore be applied to a plain preview, with no
    // cast and no PreviewState object.
    static int selected(const D3D11PreviewWidget &w) { return w.*(&PreviewState::m_selectedObject); }
    // Returns a reference into the widget, not a copy, so it must not be kept past a change of the
    // preview's layers or the end of the tab.
    static const QList<PreviewImageObject> &layers(const D3D11PreviewWidget &w)
    {
        return w.*(&PreviewState::m_imageObjects);
    }
};

// The base size equals the size, so the layer starts at scale 1. The text tests pass an empty or
// blank name to reach the fallback texts.
GuideImageObject maskLayer(const QString &name, const QString &shape = QStringLiteral("rectangle"))
{
    GuideImageObject layer;
    layer.type = QStringLiteral("mask");
    layer.mask_shape = shape;
    layer.name = name;
    layer.center_x = 100.0;
    layer.center_y = 100.0;
    layer.width = 80.0;
    layer.height = 60.0;
    layer.base_width = 80.0;
    layer.base_height = 60.0;
    return layer;
}

// Each name carries the index the layer had when created, so after a move or a deletion the names
// alone tell which layer ended up where.
QList<GuideImageObject> namedLayers(int count)
{
    QList<GuideImageObject> layers;
    for (int i = 0; i < count; ++i) {
        GuideImageObject layer = maskLayer(QStringLiteral("L%1").arg(i));
        // Centres are 50 apart (100, 150, 200 and so on), so no two layers are equal in position.
        layer.center_x = 100.0 + 50.0 * i;
        layers.append(layer);
    }
    return layers;
}

QStringList layerNames(const QList<GuideImageObject> &layers)
{
    QStringList names;
    for (const GuideImageObject &layer : layers)
        names.append(layer.name);
    return names;
}

// Reads the rows from top to bottom with the locked row included, so the result has one entry more
// than there are layers.
QStringList rowTexts(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

// Takes the list by value, so the tab's own list keeps its order. selectedLayers holds its indices
// in selection order, e.g. 3, 0, 1, while the expected lists are written in ascending order.
QList<int> sorted(QList<int> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

} // namespace

// Lets whole layers travel through the data table's QVariant cells. The macro specialises a Qt
// template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(GuideImageObject)

class TestGuideTabLayerList : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the application object, which is the last moment
    // for settings that must precede QApplication.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row, not just around each test function, so
    // rows share no tab and no count.
    void init();
    void cleanup();

    void lockedRowAndLayerRows();
    void rowTextsAndToolTips_data();
    void rowTextsAndToolTips();
    void listHeightFollowsRows();
    void rebuildKeepsSelection();

    void clickSequences_data();
    void clickSequences();
    void dragKeepsMultipleSelection();
    void deleteKey_data();
    void deleteKey();

    void reorderThroughList_data();
    void reorderThroughList();

private:
    void makeTab(const QList<GuideImageObject> &layers);
    QPoint rowCenter(int row) const;
    void press(int row, Qt::KeyboardModifiers modifiers);
    void release(int row, Qt::KeyboardModifiers modifiers);
    void click(int row, Qt::KeyboardModifiers modifiers);
    void verifySelection(const QList<int> &layers, int current, bool guideRow);

    // A test may call makeTab several times. Each call destroys the former tab, so widget pointers
    // taken from it are dead afterwards and have to be fetched again through m_tab.
    std::unique_ptr<GuideTab> m_tab;
    // Counts the guide-changed reports since makeTab returned; the selection tests expect 0 and a
    // real reorder expects 1.
    int m_guideChanges = 0;
};

void TestGuideTabLayerList::init()
{
    m_guideChanges = 0;
}

void TestGuideTabLayerList::cleanup()
{
    // Destroys the tab while the fixture still exists, because the tab's callback writes to
    // m_guideChanges through the captured this pointer.
    m_tab.reset();
}

// Writes the layers straight into the settings, so the preview and the list have to be filled by
// explicit calls. The tab is then shown, because row rectangles and mouse events need a laid-out
// list.
void TestGuideTabLayerList::makeTab(const QList<GuideImageObject> &layers)
{
    m_tab = std::make_unique<GuideTab>(nullptr, false);
    m_tab->guideSettings.image_objects = layers;
    m_tab->pushLayersToPreview(false);
    m_tab->rebuildLayerList();
    // Installed after the first fill, so setting up the layers is not counted as a change made by
    // the test.
    m_tab->setGuideChangedCallback([this] { ++m_guideChanges; });
    m_tab->resize(1500, 1100);
    m_tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    // Changes from showing the tab are not the list's.
    QCoreApplication::processEvents();
    m_guideChanges = 0;
}

// The rectangle is in viewport coordinates and depends on the scroll position. The list shows six
// rows at most, so with eight layers the lower rows must be scrolled into view first. A point
// taken earlier may be stale after a call for another row.
QPoint TestGuideTabLayerList::rowCenter(int row) const
{
    QListWidget *list = m_tab->layerList;
    list->scrollToItem(list->item(row));
    return list->visualItemRect(list->item(row)).center();
}

// Ends with the button still down, so a test can look at the selection between press and release,
// as dragKeepsMultipleSelection does.
void TestGuideTabLayerList::press(int row, Qt::KeyboardModifiers modifiers)
{
    QTest::mousePress(m_tab->layerList->viewport(), Qt::LeftButton, modifiers, rowCenter(row));
    // The deferred click runs before the user can release the button.
    QCoreApplication::processEvents();
}

void TestGuideTabLayerList::release(int row, Qt::KeyboardModifiers modifiers)
{
    // The point is computed again instead of being reused, since the list may have scrolled while
    // the press was handled.
    QTest::mouseRelease(m_tab->layerList->viewport(), Qt::LeftButton, modifiers, rowCenter(row));
    QCoreApplication::processEvents();
}

void TestGuideTabLayerList::click(int row, Qt::KeyboardModifiers modifiers)
{
    press(row, modifiers);
    release(row, modifiers);
}

// The tab's members, the preview and the list all show the same selection.
void TestGuideTabLayerList::verifySelection(const QList<int> &layers, int current, bool guideRow)
{
    // The expected layers must be given in ascending order. The order in which the tab stores them
    // is not checked here; rebuildKeepsSelection compares that separately.
    QCOMPARE(sorted(m_tab->selectedLayers), layers);
    QCOMPARE(m_tab->currentLayer, current);
    QCOMPARE(m_tab->guideImageSelected, guideRow);
    // The preview knows layers but not the locked row, so with that row selected it must report
    // -1, its value for no selection.
    QCOMPARE(PreviewState::selected(*m_tab->previewWidget), guideRow ? -1 : current);

    // Row 0 is the locked row, so layer n sits in row n + 1: layers {1, 4} must give rows {2, 5}.
    // The same rows are expected from the list widget and from the tab's stored state.
    QList<int> rows;
    if (guideRow)
        rows.append(0);
    for (int layer : layers)
        rows.append(layer + 1);
    QCOMPARE(m_tab->selectedListRows(), rows);
    QCOMPARE(m_tab->storedSelectionRows(), rows);
    // Row 0 is current both when the guide row is selected and when nothing is, so the row number
    // alone cannot tell these cases apart. The guideImageSelected comparison above does.
    const int currentRow = guideRow ? 0 : (current >= 0 ? current + 1 : 0);
    QCOMPARE(m_tab->layerList->currentRow(), currentRow);
}

void TestGuideTabLayerList::lockedRowAndLayerRows()
{
    QList<GuideImageObject> layers = namedLayers(2);
    // One hidden layer beside a visible one shows that the check box follows the visible flag in
    // both directions.
    layers[1].visible = false;
    makeTab(layers);
    QListWidget *list = m_tab->layerList;
    QCOMPARE(list->count(), 3);

    QListWidgetItem *locked = list->item(0);
    QCOMPARE(locked->text(), QStringLiteral("Guide Image (Locked)"));
    // The id -1 marks the row that stands for no layer; layer rows carry their index in the
    // settings.
    QCOMPARE(LayerListWidget::itemId(locked), -1);
    QVERIFY(!(locked->flags() & Qt::ItemIsUserCheckable));
    QVERIFY(!(locked->flags() & Qt::ItemIsDragEnabled));
    QVERIFY(!(locked->flags() & Qt::ItemIsEditable));
    QVERIFY(locked->toolTip().isEmpty());

    for (int i = 0; i < 2; ++i) {
        QListWidgetItem *item = list->item(i + 1);
        // Starts as false, so the check below passes only if itemId reports success itself. The
        // returned number would not show that.
        bool ok = false;
        QCOMPARE(LayerListWidget::itemId(item, &ok), i);
        QVERIFY(ok);
        QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
        QVERIFY(item->flags() & Qt::ItemIsDragEnabled);
        QVERIFY(item->flags() & Qt::ItemIsEditable);
        QVERIFY(!item->icon().isNull());
    }
    QCOMPARE(list->item(1)->checkState(), Qt::Checked);
    QCOMPARE(list->item(2)->checkState(), Qt::Unchecked);

    // A guide without layers lists the locked row only, and no click selects a layer.
    makeTab({});
    // The second makeTab destroyed the first tab, so the list is read through m_tab again and not
    // through the local pointer.
    QCOMPARE(rowTexts(m_tab->layerList), QStringList{QStringLiteral("Guide Image (Locked)")});
    click(0, Qt::NoModifier);
    verifySelection({}, -1, true);
}

void TestGuideTabLayerList::rowTextsAndToolTips_data()
{
    QTest::addColumn<GuideImageObject>("layer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");

    const QString wall = QStringLiteral("/tmp/pictures/wall.png");
    // A default-constructed layer counts as an image, as the last image row shows by expecting an
    // image text for a layer with nothing set.
    GuideImageObject image;
    image.file_path = wall;
    QTest::newRow("unnamed image takes its file's base name") << image << "wall" << QDir::toNativeSeparators(wall);
    // Only the last suffix is dropped: wall.back.png becomes wall.back, not wall. Each row copies
    // the layer when it is added, so changing the variable afterwards leaves earlier rows alone.
    image.file_path = QStringLiteral("/tmp/pictures/wall.back.png");
    QTest::newRow("complete base name") << image << "wall.back" << QDir::toNativeSeparators(image.file_path);
    // The name wins over the file for the text, but the tool tip still shows the path.
    image.name = QStringLiteral("  Backdrop  ");
    QTest::newRow("name trimmed before the file") << image << "Backdrop" << QDir::toNativeSeparators(image.file_path);
    QTest::newRow("image without name and file") << GuideImageObject() << "Image Layer 2" << QString();

    QTest::newRow("unnamed rectangle mask") << maskLayer(QString()) << "Rectangle Mask 2" << "Rectangle mask layer";
    QTest::newRow("unknown shape is a rectangle")
        << maskLayer(QString(), QStringLiteral("hexagon")) << "Rectangle Mask 2" << "Rectangle mask layer";
    // A name of blanks counts as no name, and the shape is matched after trimming and without
    // regard to case: " Circle " is a circle.
    QTest::newRow("unnamed circle mask")
        << maskLayer(QStringLiteral("   "), QStringLiteral(" Circle ")) << "Circle Mask 2" << "Circle mask layer";
    QTest::newRow("unnamed curve mask") << maskLayer(QString(), QStringLiteral("curve")) << "Curve Mask 2"
                                        << "Curve mask layer";
    GuideImageObject mask = maskLayer(QStringLiteral("Stage"), QStringLiteral("curve"));
    // An image with this path would show it in the tool tip. For a mask the tool tip names the
    // shape, whether or not a file is set.
    mask.file_path = wall;
    QTest::newRow("named mask ignores its file") << mask << "Stage" << "Curve mask layer";
}

void TestGuideTabLayerList::rowTextsAndToolTips()
{
    QFETCH(GuideImageObject, layer);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);

    // The layer sits second: its number is its index + 1 whatever the first layer is.
    makeTab({maskLayer(QString(), QStringLiteral("circle")), layer});
    QCOMPARE(m_tab->layerList->item(2)->text(), text);
    QCOMPARE(m_tab->layerList->item(2)->toolTip(), toolTip);
    QCOMPARE(m_tab->layerList->item(1)->text(), QStringLiteral("Circle Mask 1"));
}

void TestGuideTabLayerList::listHeightFollowsRows()
{
    // Builds a fresh tab for each count and returns a plain number, because the list that was
    // measured dies with the next call. Zero layers still means one row.
    const auto heightFor = [this](int layers) {
        makeTab(namedLayers(layers));
        return m_tab->layerList->height();
    };
    const int empty = heightFor(0);
    const int one = heightFor(1);
    const int four = heightFor(4);
    const int five = heightFor(5);
    const int seven = heightFor(7);
    QVERIFY(one > empty);
    // Four layers make five rows and five layers make six, so the list is still growing at its
    // sixth row.
    QVERIFY(five > four);
    // Six rows at most: seven layers and the locked row scroll.
    QCOMPARE(seven, five);
    // m_tab is the tab from the last heightFor call, the one with seven layers, so seven rows plus
    // the locked one are expected. Moving that call would change this count.
    QCOMPARE(m_tab->layerList->count(), 8);
}

void TestGuideTabLayerList::rebuildKeepsSelection()
{
    makeTab(namedLayers(5));
    // The indices are out of order on purpose, and the current layer is neither the first nor the
    // highest: a rebuild must keep the order as well as the set.
    m_tab->applyLayerSelection({3, 0, 1}, 1, false, true);
    m_tab->rebuildLayerList();
    QCOMPARE(m_tab->selectedLayers, (QList<int>{3, 0, 1}));
    verifySelection({0, 1, 3}, 1, false);

    // A deleted index leaves the selection; the current one gives way to the last one left.
    m_tab->applyLayerSelection({0, 4, 2}, 4, false, true);
    // Removes layer 4, which is both selected and current. From {0, 4, 2} the list {0, 2} remains
    // and its last entry, 2, becomes current, which is row 3.
    m_tab->guideSettings.image_objects.removeLast();
    m_tab->pushLayersToPreview(false);
    m_tab->rebuildLayerList();
    QCOMPARE(m_tab->selectedLayers, (QList<int>{0, 2}));
    QCOMPARE(m_tab->currentLayer, 2);
    QCOMPARE(m_tab->selectedListRows(), (QList<int>{1, 3}));
    QCOMPARE(m_tab->layerList->currentRow(), 3);

    // Every layer gone: no current layer.
    m_tab->guideSettings.image_objects.clear();
    // The preview was not given the empty list, so what follows checks the tab and the list widget
    // but not the preview.
    m_tab->rebuildLayerList();
    QVERIFY(m_tab->selectedLayers.isEmpty());
    QCOMPARE(m_tab->currentLayer, -1);
    QCOMPARE(m_tab->layerList->currentRow(), 0);

    // The locked row stays selected across a rebuild.
    m_tab->guideSettings.image_objects = namedLayers(2);
    m_tab->pushLayersToPreview(false);
    // This call takes list rows, not layer indices: 0 is the locked row here, whereas
    // applyLayerSelection would take 0 as the first layer.
    m_tab->selectLayerRows({0}, 0, false);
    m_tab->rebuildLayerList();
    verifySelection({}, -1, true);
}

void TestGuideTabLayerList::clickSequences_data()
{
    // The preset is applied by a direct call before the gestures. No click has happened then, so
    // the list has no Shift anchor yet.
    QTest::addColumn<QList<int>>("presetLayers");
    QTest::addColumn<int>("presetCurrent");
    QTest::addColumn<QString>("gestures");
    QTest::addColumn<QList<int>>("layers");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("guideRow");

    // Gestures: a row number clicks it, prefixed by s for Shift and c for Ctrl; "down"
    // presses the Down key on the list. Eight layers: rows 1..8 show layers 0..7.
    const QList<int> none;
    QTest::newRow("click") << none << -1 << "3" << QList<int>{2} << 2 << false;
    QTest::newRow("second click replaces") << none << -1 << "3 6" << QList<int>{5} << 5 << false;
    QTest::newRow("shift click from the anchor") << none << -1 << "2 s5" << QList<int>{1, 2, 3, 4} << 4 << false;
    // The current layer is the clicked end of the range, not its highest row: clicking row 3 from
    // row 6 makes layer 2 current.
    QTest::newRow("shift click upwards") << none << -1 << "6 s3" << QList<int>{2, 3, 4, 5} << 2 << false;
    // With no anchor the range starts at the current layer: layer 2 is row 3, and rows 3 to 6 give
    // layers 2 to 5.
    QTest::newRow("shift click from the current layer without anchor")
        << QList<int>{2} << 2 << "s6" << QList<int>{2, 3, 4, 5} << 5 << false;
    // The second Shift click measures from row 4 again, not from row 6. It replaces the first
    // range, so rows 5 and 6 drop out and rows 2 to 4 remain.
    QTest::newRow("shift clicks keep the anchor") << none << -1 << "4 s6 s2" << QList<int>{1, 2, 3} << 1 << false;
    QTest::newRow("ctrl click adds") << none << -1 << "2 c5" << QList<int>{1, 4} << 4 << false;
    QTest::newRow("ctrl click deselects") << none << -1 << "2 c5 c2" << QList<int>{4} << 4 << false;
    // Deselecting the last layer leaves an empty selection and does not fall back to the guide
    // row, hence guideRow is false.
    QTest::newRow("ctrl click deselects the last row") << none << -1 << "3 c3" << none << -1 << false;
    QTest::newRow("ctrl click inside a range") << none << -1 << "2 s4 c3" << QList<int>{1, 3} << 3 << false;
    // The range runs from the current layer in row 1 to row 4 and gives layers 0 to 3. Ctrl keeps
    // layer 6, which a plain Shift click would drop.
    QTest::newRow("ctrl shift click adds the range")
        << QList<int>{0, 6} << 0 << "cs4" << QList<int>{0, 1, 2, 3, 6} << 3 << false;
    // The locked row and layers exclude each other. When a gesture covers both, the layers win and
    // the locked row is dropped.
    QTest::newRow("locked row with a layer selects the layer") << none << -1 << "2 c0" << QList<int>{1} << 1
                                                               << false;
    QTest::newRow("locked row alone") << none << -1 << "2 0" << none << -1 << true;
    // Rows 0 to 3 are covered and row 0 is dropped. The clicked row holds no layer, so the current
    // layer stays at 2.
    QTest::newRow("shift range over the locked row") << none << -1 << "3 s0" << QList<int>{0, 1, 2} << 2 << false;
    QTest::newRow("click inside a multiple selection") << none << -1 << "2 s4 3" << QList<int>{2} << 2 << false;
    // The key moves on from the current row, the clicked end of the range: row 4 goes to row 5,
    // which is layer 4, and the range is replaced.
    QTest::newRow("key moves the selection") << none << -1 << "2 s4 down" << QList<int>{4} << 4 << false;
    // q: press and release reach the list in one pass of the event loop, before the
    // deferred click of the press has run.
    QTest::newRow("quick click") << none << -1 << "q3" << QList<int>{2} << 2 << false;
    QTest::newRow("quick click inside a multiple selection") << none << -1 << "2 s4 q3" << QList<int>{2} << 2 << false;
    QTest::newRow("quick shift click") << none << -1 << "2 qs5" << QList<int>{1, 2, 3, 4} << 4 << false;
    QTest::newRow("quick ctrl click adds") << none << -1 << "2 qc5" << QList<int>{1, 4} << 4 << false;
}

void TestGuideTabLayerList::clickSequences()
{
    QFETCH(QList<int>, presetLayers);
    QFETCH(int, presetCurrent);
    QFETCH(QString, gestures);
    QFETCH(QList<int>, layers);
    QFETCH(int, current);
    QFETCH(bool, guideRow);

    makeTab(namedLayers(8));
    if (!presetLayers.isEmpty())
        m_tab->applyLayerSelection(presetLayers, presetCurrent, false, true);

    const QStringList steps = gestures.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString step : steps) {
        if (step == QLatin1String("down")) {
            // Keys go to the list widget itself, while the mouse helpers send their events to its
            // viewport. This word is tested first, because the prefix loop below would eat its
            // letters.
            QTest::keyClick(m_tab->layerList, Qt::Key_Down);
            QCoreApplication::processEvents();
            continue;
        }
        Qt::KeyboardModifiers modifiers;
        bool quick = false;
        // Strips the letters in front of the row number: q makes the click quick, s adds Shift,
        // and any other letter adds Ctrl. "cs4" becomes Ctrl and Shift on row 4.
        while (!step.isEmpty() && step.front().isLetter()) {
            if (step.front() == QLatin1Char('q'))
                quick = true;
            else
                modifiers |= step.front() == QLatin1Char('s') ? Qt::ShiftModifier : Qt::ControlModifier;
            step.remove(0, 1);
        }
        bool ok = false;
        const int row = step.toInt(&ok);
        // A mistyped gesture fails here with its full text instead of clicking row 0, the value
        // toInt returns on failure.
        QVERIFY2(ok, qPrintable(gestures));
        if (quick) {
            QTest::mousePress(m_tab->layerList->viewport(), Qt::LeftButton, modifiers, rowCenter(row));
            QTest::mouseRelease(m_tab->layerList->viewport(), Qt::LeftButton, modifiers, rowCenter(row));
            QCoreApplication::processEvents();
        } else {
            click(row, modifiers);
        }
    }
    verifySelection(layers, current, guideRow);
    // A selection by itself changes neither the guide nor the layer history.
    QCOMPARE(m_guideChanges, 0);
    QVERIFY(m_tab->layerUndoStack.isEmpty());
}

void TestGuideTabLayerList::dragKeepsMultipleSelection()
{
    makeTab(namedLayers(6));
    click(2, Qt::NoModifier);
    click(4, Qt::ShiftModifier);
    // Rows 2 to 4 are layers 1 to 3, so the press that follows lands in the middle of the
    // selection.
    verifySelection({1, 2, 3}, 3, false);

    // A press on one row of the selection keeps all of it while the button is down.
    press(3, Qt::NoModifier);
    verifySelection({1, 2, 3}, 2, false);

    // Moving past the start distance starts the list's drag, which runs its own event
    // loop; the selection is read there and the drag cancelled.
    QList<int> selectedDuringDrag;
    bool dragStarted = false;
    bool dragLoopRan = false;
    // Armed before the mouse moves, because the drag blocks inside the move event until it ends.
    // The timer fires in the drag's own loop, and its cancel lets the move return.
    QTimer::singleShot(100, m_tab.get(), [&] {
        dragLoopRan = true;
        selectedDuringDrag = sorted(m_tab->selectedLayers);
        dragStarted = m_tab->layerDragStarted;
        QDrag::cancel();
    });
    const QPoint start = rowCenter(3);
    // One pixel is below the start distance. The list view takes this first move as the start of
    // dragging and begins the drag itself on a later move that is far enough from the press.
    QTest::mouseMove(m_tab->layerList->viewport(), start + QPoint(0, 1));
    QTest::mouseMove(m_tab->layerList->viewport(),
                     start + QPoint(0, QApplication::startDragDistance() + 4 + rowCenter(1).y() - start.y()));
    // Waits for the timer even if the move returned without a drag, so that case fails on
    // dragStarted and the timer cannot fire after the local variables are gone.
    QTRY_VERIFY(dragLoopRan);
    QVERIFY(dragStarted);
    QCOMPARE(selectedDuringDrag, (QList<int>{1, 2, 3}));

    // An ordinary click on this row would reduce the selection to it. After a drag the release
    // must leave all three layers selected.
    release(3, Qt::NoModifier);
    QCOMPARE(sorted(m_tab->selectedLayers), (QList<int>{1, 2, 3}));
    // These three members hold the state between press and release. Left over, they would
    // influence the next press.
    QCOMPARE(m_tab->layerDragRestoreRow, -1);
    QVERIFY(m_tab->layerRowsAtPress.isEmpty());
    QVERIFY(!m_tab->layerDragStarted);
    // The cancelled drag moved nothing.
    QCOMPARE(layerNames(m_tab->guideSettings.image_objects), layerNames(namedLayers(6)));
}

void TestGuideTabLayerList::deleteKey_data()
{
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("names");

    const QStringList all = layerNames(namedLayers(4));
    // Both layers must be removed by the indices they had at the key press. Deleting layer 1 first
    // and then index 3 of the shortened list would miss L3.
    QTest::newRow("delete") << QList<int>{1, 3} << int(Qt::Key_Delete) << QStringList{"L0", "L2"};
    QTest::newRow("backspace") << QList<int>{0} << int(Qt::Key_Backspace) << QStringList{"L1", "L2", "L3"};
    QTest::newRow("nothing selected") << QList<int>{} << int(Qt::Key_Delete) << all;
    QTest::newRow("other key") << QList<int>{2} << int(Qt::Key_X) << all;
}

void TestGuideTabLayerList::deleteKey()
{
    QFETCH(QList<int>, selection);
    QFETCH(int, key);
    QFETCH(QStringList, names);

    makeTab(namedLayers(4));
    // With an empty selection last() has no element to return, and the row is meant to start with
    // nothing selected anyway.
    if (!selection.isEmpty())
        m_tab->applyLayerSelection(selection, selection.last(), false, true);
    QTest::keyClick(m_tab->layerList, Qt::Key(key));
    QCoreApplication::processEvents();
    QCOMPARE(layerNames(m_tab->guideSettings.image_objects), names);
    QCOMPARE(m_tab->layerList->count(), names.size() + 1);
}

void TestGuideTabLayerList::reorderThroughList_data()
{
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("fromRow");
    // Counted before the move, as moveRow expects: moving row 1 before row 4 puts it in row 3,
    // because the rows between close up.
    QTest::addColumn<int>("beforeRow");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QList<int>>("newSelection");
    QTest::addColumn<int>("newCurrent");

    const QStringList same{"L0", "L1", "L2", "L3"};
    QTest::newRow("row moved up") << QList<int>{2} << 2 << 3 << 1 << QStringList{"L2", "L0", "L1", "L3"}
                                  << QList<int>{0} << 0;
    QTest::newRow("row moved down") << QList<int>{0} << 0 << 1 << 4 << QStringList{"L1", "L2", "L0", "L3"}
                                    << QList<int>{2} << 2;
    QTest::newRow("dropped above the locked row goes first")
        << QList<int>{} << -1 << 3 << 0 << QStringList{"L2", "L0", "L1", "L3"} << QList<int>{} << -1;
    // Layers L0 and L3 are selected and L3 moves to the front. L3 is then index 0 and L0 index 1,
    // so the selection is {0, 1}, and the current layer changes from 3 to 0.
    QTest::newRow("selection follows its layers")
        << QList<int>{0, 3} << 3 << 4 << 1 << QStringList{"L3", "L0", "L1", "L2"} << QList<int>{0, 1} << 0;
    // The locked row has no layer, so moving it changes the row order but not the layer order. It
    // must return to the top without an undo entry or a report.
    QTest::newRow("locked row dragged") << QList<int>{1} << 1 << 0 << 3 << same << QList<int>{1} << 1;
    QTest::newRow("first layer above the locked row") << QList<int>{1} << 1 << 1 << 0 << same << QList<int>{1}
                                                      << 1;
}

void TestGuideTabLayerList::reorderThroughList()
{
    QFETCH(QList<int>, selection);
    QFETCH(int, current);
    QFETCH(int, fromRow);
    QFETCH(int, beforeRow);
    QFETCH(QStringList, order);
    QFETCH(QList<int>, newSelection);
    QFETCH(int, newCurrent);

    makeTab(namedLayers(4));
    m_tab->applyLayerSelection(selection, current, false, true);
    // Compared before the move, while the layers still have their old order. Everything counted
    // below depends on this flag.
    const bool changed = order != layerNames(m_tab->guideSettings.image_objects);

    // Moves the row in the list's model, as a finished drop would, without simulating a drag.
    QVERIFY(m_tab->layerList->model()->moveRow(QModelIndex(), fromRow, QModelIndex(), beforeRow));
    // The tab takes the new order over after the move, not during it, so nothing may be compared
    // until the pending flag has cleared.
    QTRY_VERIFY(!m_tab->layerReorderPending);

    QCOMPARE(layerNames(m_tab->guideSettings.image_objects), order);
    QCOMPARE(sorted(m_tab->selectedLayers), newSelection);
    QCOMPARE(m_tab->currentLayer, newCurrent);
    QCOMPARE(m_tab->layerUndoStack.size(), changed ? 1 : 0);
    QCOMPARE(m_guideChanges, changed ? 1 : 0);

    // Rows in layer order again, the locked row first even when nothing moved; the
    // preview's layers and selection follow a change.
    QStringList rows{QStringLiteral("Guide Image (Locked)")};
    rows += order;
    QCOMPARE(rowTexts(m_tab->layerList), rows);
    if (changed) {
        QStringList previewNames;
        for (const PreviewImageObject &object : PreviewState::layers(*m_tab->previewWidget))
            previewNames.append(object.name);
        QCOMPARE(previewNames, order);
        verifySelection(newSelection, newCurrent, false);
        // The undo entry holds the complete list from before the move. In each changing row
        // another layer has come first, so finding L0 in front proves it is the old order.
        QCOMPARE(m_tab->layerUndoStack.last().objects.size(), 4);
        QCOMPARE(m_tab->layerUndoStack.last().objects.first().name, QStringLiteral("L0"));
    }
}

// Generates main with a QApplication. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(TestGuideTabLayerList)
#include "tst_guidetab_layerlist.moc"
