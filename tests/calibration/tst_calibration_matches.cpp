// The matched-point table as a user fills and edits it under Xvfb: clicks on the real
// point view, drags, undo and redo, deletions, the fill from the projection, the reference
// image, and the rows kept on the projector object.
#include "calibration_window_fixture.h"

#include "platform/gpu/GpuDevice.h"
#include "tests/dialog_answers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>

using namespace calibration_window_test;

namespace {

// A shown window on the box scene, used with the mouse.
struct ClickSession : Session {
    // Tests that only call window methods or set cells pass false. Those that send mouse or key
    // events keep the default, so that the view is laid out and focus and shortcuts work.
    explicit ClickSession(bool show = true)
    {
        if (show) {
            window->show();
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window.get())) // shortcuts need the active window
                qWarning("calibration window did not become active");
        }
    }

    // Truth points are pixels of the output image, while mouse events need positions in the view
    // widget. Going through the view's own mapping keeps the clicks right at whatever scale the
    // view shows the image.
    QPointF widgetPointOfImage(const QPointF &image) const { return window->pointView->imageToWidgetPoint(image); }

    // Clicks vertex v in the wireframe pane, then its truth pixel in the projector pane.
    bool place(int v)
    {
        QPointF at;
        if (!wireframePointOf(*window, v, &at)) {
            qWarning("vertex %d is not where the pane shows it", v);
            return false;
        }
        // The first click has two good outcomes. Normally it arms v and a second click must supply
        // the point. With a calibration applied it leaves nothing armed and the row already
        // filled, so place() returns before the second click.
        clickAt(*window->pointView, at);
        // Once calibrated, the click itself takes the point from the calibration.
        if (window->armedVertexIndex == -1 && window->rowHasImagePoint(window->rowForVertex(v)))
            return true;
        // Reached when the click armed nothing and gave no point, or armed a different vertex.
        // Going on would put v's truth pixel on the wrong row.
        if (window->armedVertexIndex != v) {
            qWarning("vertex %d not armed (%d)", v, window->armedVertexIndex);
            return false;
        }
        clickAt(*window->pointView, widgetPointOfImage(truth[size_t(v)]));
        if (window->armedVertexIndex != -1)
            qWarning("point of vertex %d not placed", v);
        // A placed point disarms its vertex, so an armed index still set here means that the
        // second click was not taken.
        return window->armedVertexIndex == -1;
    }

    // The six points of a calibration, placed by clicks.
    bool calibrateBySixClicks()
    {
        // Rows come out in vertex order, so row i holds vertex i and the label V(i+1); callers
        // rely on this when they index rows. The sixth placement also triggers the automatic
        // apply.
        for (int v = 0; v < 6; ++v)
            if (!place(v))
                return false;
        return true;
    }

    // A drag of row's marker by (dx, dy) widget pixels in steps.
    void drag(int row, QPointF by, int steps = 5)
    {
        CalibrationPointView &view = *window->pointView;
        // Where the view draws the point: the value placed, not its two-decimal text.
        const QPointF start = widgetPointOfImage(
            QPointF(window->imageCell(row, Window::IxColumn), window->imageCell(row, Window::IyColumn)));
        // The press names the left button as held and the release below names none, because Qt's
        // buttons() gives the state after the event. sendEvent delivers at once, so the whole drag
        // has been handled when this method returns.
        QMouseEvent press(QEvent::MouseButtonPress, start, view.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
        // The moves are equal parts of the way and the last one lands on the release position: by
        // (3, 1) in 5 steps goes through (0.6, 0.2), (1.2, 0.4) and so on to (3, 1). Without the
        // cast to double, i / steps would be an integer division, 0 until the last step.
        for (int i = 1; i <= steps; ++i)
            dragMouse(view, start + by * (double(i) / steps), Qt::LeftButton);
        const QPointF end = start + by;
        QMouseEvent release(QEvent::MouseButtonRelease, end, view.mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &release);
    }
};

// Taking a QKeySequence lets callers pass standard keys such as Undo and Delete, which Qt resolves
// to the platform's own binding, as well as a sequence written out.
void pressKey(QWidget *widget, const QKeySequence &keys)
{
    QTest::keySequence(widget, keys);
}

} // namespace

// Each test function builds its own scene and window as locals, so no rows or history pass from
// one to the next and any of them can be run alone.
class CalibrationMatchesTest : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls a static initMain before it creates the application object, so this is the
    // place for setup that has to come before QApplication.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    // With native dialogs off, the file dialog is made of Qt widgets that the test can find and
    // answer from code; a platform dialog would be out of its reach.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void calibrationByClicks();
    void dragIsOneUndoStep();
    void undoWalksBackInOrder();
    void deletions_data();
    void deletions();
    void deletionUndoAndRedo();
    void vertexClicks();
    void guidanceAndButtons();
    void rowsKeptOnTheProjector();
    void storedMatchesFoundByPosition();
    void fillFromProjection();
    void clearAsksFirst();
    void referenceImage();
    void spaceAndClose();
};

void CalibrationMatchesTest::calibrationByClicks()
{
    ClickSession s;
    QCOMPARE(s.window->table->rowCount(), 0);
    int projectorChanges = 0;
    // Counts how often the window reports a changed projector: 0 up to the fifth point, 1 after
    // the automatic apply at the sixth, 2 after the button.
    s.window->setProjectorChangedCallback([&] { ++projectorChanges; });

    QPointF at;
    QVERIFY(wireframePointOf(*s.window, 0, &at));
    clickAt(*s.window->pointView, at);
    // The row appears with the vertex click, before it has an image point. That is why the status
    // still says \"Current: 0\": it counts usable points, not rows.
    QCOMPARE(s.window->table->rowCount(), 1);
    QCOMPARE(s.status(), QStringLiteral("Now click the matching real projected/camera point for V1. Need 6 or more. "
                                        "Current: 0"));
    QCOMPARE(s.window->pointView->armedVertex(), 0);
    clickAt(*s.window->pointView, s.widgetPointOfImage(s.truth[0]));
    QCOMPARE(s.cell(0, Window::IxColumn), QString::number(s.truth[0].x(), 'f', 2));
    QCOMPARE(s.cell(0, Window::IyColumn), QString::number(s.truth[0].y(), 'f', 2));
    // The placed row stays the current one although its vertex is disarmed, so a current row does
    // not by itself mean that a click will place a point.
    QCOMPARE(s.window->table->currentRow(), 0);
    QCOMPARE(s.window->pointView->armedVertex(), -1);
    QCOMPARE(s.status(), QStringLiteral("Click wireframe vertices, then click matching real points. Need 6 or more. "
                                        "Current: 1"));

    for (int v = 1; v < 5; ++v)
        QVERIFY(s.place(v));
    // Five points are one short of the minimum: nothing is solved, the button stays off and the
    // projector is not touched.
    QVERIFY(!s.window->calibrationApplied());
    QVERIFY(!s.window->calibrateButton->isEnabled());
    QCOMPARE(projectorChanges, 0);

    // The sixth point applies at once and moves the 3D view's projector onto the truth.
    QVERIFY(s.place(5));
    QVERIFY(s.window->calibrationApplied());
    QVERIFY(s.window->calibrateButton->isEnabled());
    QCOMPARE(projectorChanges, 1);
    const QString status = s.status();
    QVERIFY2(status.startsWith(QStringLiteral("Auto Calibration applied. RMS error: 0.0")), qPrintable(status));
    QVERIFY(status.contains(QStringLiteral("(adjusted), H-FOV: ")));
    QVERIFY(status.endsWith(QStringLiteral("Lens Shift: adjusted")));
    const D3D11SceneWidget::GuideObject &p = s.box.scene->object(s.box.projector);
    // The pose comes out of a numeric solve on clicked positions, so it is held to tolerances:
    // 0.01 in position, and below 0.005 in throw ratio and 0.2 in lens shift.
    QVERIFY2(std::abs(p.positionX - kTruth.x) < 0.01f && std::abs(p.positionY - kTruth.y) < 0.01f &&
                 std::abs(p.positionZ - kTruth.z) < 0.01f,
             qPrintable(QStringLiteral("%1 %2 %3").arg(p.positionX).arg(p.positionY).arg(p.positionZ)));
    QVERIFY(std::abs(p.throwRatio - kTruth.ratio) < 0.005f);
    QVERIFY(std::abs(p.lensShiftY - kTruth.sy) < 0.2f);
    QVERIFY(s.window->pointView->isCalibrationApplied());
    // The rows are on the projector object.
    QCOMPARE(s.box.scene->projectorCalibrationMatches(s.box.projector, s.box.box).size(), size_t(6));

    // The Calibrate Projector button solves again and says so without "Auto".
    s.window->calibrateButton->click();
    // Solving the same points again still counts as a projector change, so the callback runs a
    // second time.
    QVERIFY2(s.status().startsWith(QStringLiteral("Calibration applied. RMS error: 0.0")), qPrintable(s.status()));
    QCOMPARE(projectorChanges, 2);
}

void CalibrationMatchesTest::dragIsOneUndoStep()
{
    ClickSession s;
    QVERIFY(s.calibrateBySixClicks());
    QVERIFY(s.window->undoStack.empty()); // first placements cannot be undone
    const QPointF before = s.imagePoint(2);
    const float xBefore = s.box.scene->object(s.box.projector).positionX;

    // A few pixels: a drag far off gives a solve too wrong to apply.
    s.drag(2, QPointF(3, 1));
    QCOMPARE(s.window->undoStack.size(), size_t(1));
    const QPointF after = s.imagePoint(2);
    // The drag is only about 3.16 widget pixels long, the root of 3² + 1². Exceeding 5 image
    // pixels therefore needs the view to show the image reduced by more than about 1.6. A much
    // larger view could fail here with the drag still working.
    QVERIFY(std::hypot(after.x() - before.x(), after.y() - before.y()) > 5.0);
    // Solved while dragging; the last live solve may wait for the end of its 16 ms.
    QTRY_VERIFY(s.box.scene->object(s.box.projector).positionX != xBefore);
    // The projector object holds the full value behind the cell, narrowed to float, and not the
    // rounded text; the next check ties that same value to the two decimals shown.
    QCOMPARE(s.box.scene->projectorCalibrationMatches(s.box.projector, s.box.box)[2].imageX,
             float(s.window->imageCell(2, Window::IxColumn)));
    QCOMPARE(QString::number(s.window->imageCell(2, Window::IxColumn), 'f', 2), s.cell(2, Window::IxColumn));

    // A drag that ends where it began leaves no record.
    s.drag(3, QPointF(0, 0), 1);
    QCOMPARE(s.window->undoStack.size(), size_t(1));

    pressKey(s.window->table, QKeySequence::Undo);
    QCOMPARE(s.status(), QStringLiteral("Calibration point move undone."));
    QCOMPARE(s.imagePoint(2), QPointF(before.x(), before.y()));
    QCOMPARE(s.window->table->currentRow(), 2);
    // Undo moves the record from one stack to the other, so the two sizes together stay at 1.
    QVERIFY(s.window->redoStack.size() == 1 && s.window->undoStack.empty());
    // An undo with nothing left changes only the status. The redo stack must survive it, as the
    // redo two lines on shows.
    pressKey(s.window->table, QKeySequence::Undo);
    QCOMPARE(s.status(), QStringLiteral("No calibration point edit to undo."));
    pressKey(s.window->table, QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    QCOMPARE(s.status(), QStringLiteral("Calibration point move redone."));
    QCOMPARE(s.imagePoint(2), after);
    s.window->redoPointEdit();
    QCOMPARE(s.status(), QStringLiteral("No calibration point edit to redo."));

    // A new move forgets what could be redone.
    s.window->undoPointEdit();
    s.drag(1, QPointF(-8, 4));
    QVERIFY(s.window->redoStack.empty());
    QCOMPARE(s.window->undoStack.size(), size_t(1));
}

void CalibrationMatchesTest::undoWalksBackInOrder()
{
    ClickSession s(false);
    for (int v = 0; v < 3; ++v) {
        const int row = s.window->addMatchRowForVertex(v);
        // The x values 100, 101 and 102 differ by row, so a restored value shows which row it
        // belongs to. These first placements leave no undo record.
        s.window->setRowImagePoint(row, QPointF(100 + v, 100), true);
    }
    // From here the history grows to three records: row 1 moved from 101 to 300, row 1 deleted,
    // row 0 moved from 100 to 150. The undos below must take them back in the reverse order.
    s.window->setRowImagePoint(1, QPointF(300, 100), true); // a placement over a point is a move
    QCOMPARE(s.window->undoStack.size(), size_t(1));
    QCOMPARE(s.window->undoStack[0].oldX, 101.0);
    s.window->selectRow(1);
    s.window->deleteSelectedMatches();
    QCOMPARE(s.window->undoStack.size(), size_t(2));
    s.window->setRowImagePoint(0, QPointF(150, 120), true);
    s.window->undoPointEdit(); // the move of row 0
    QCOMPARE(s.imagePoint(0), QPointF(100, 100));
    s.window->undoPointEdit(); // the deletion
    QCOMPARE(s.status(), QStringLiteral("Calibration point deletion undone."));
    QCOMPARE(s.window->table->rowCount(), 3);
    // The deleted row returns to its old index 1, not to the end, and with the point it had when
    // it was deleted (300), not the one from before the move. Only the next undo brings back 101.
    QCOMPARE(s.cell(1, Window::VertexColumn), QStringLiteral("V2"));
    QCOMPARE(s.imagePoint(1), QPointF(300, 100));
    s.window->undoPointEdit(); // the placement over the old point
    QCOMPARE(s.status(), QStringLiteral("Calibration point move undone."));
    QCOMPARE(s.imagePoint(1), QPointF(101, 100));
    // All three undone records are now waiting to be redone.
    QCOMPARE(s.window->redoStack.size(), size_t(3));

    // A projector or target change empties the history.
    s.window->reloadMatchesForSelection();
    s.window->undoPointEdit();
    QCOMPARE(s.status(), QStringLiteral("No calibration point edit to undo."));
}

void CalibrationMatchesTest::deletions_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("deleted");
    // The row expected to be current after the deletion, or -1 for none.
    QTest::addColumn<int>("selected");
    // With V1 to V7 in rows 0 to 6, deleting row 2 moves V4 up into index 2 and the selection
    // stays at that index. Deleting row 6 leaves no row there, so the selection falls back to 5.
    // Deleting the only row leaves nothing to select.
    QTest::newRow("row 2 of 7") << 7 << 2 << 2;
    QTest::newRow("the last row") << 7 << 6 << 5;
    QTest::newRow("the only row") << 1 << 0 << -1;
}

void CalibrationMatchesTest::deletions()
{
    QFETCH(int, rows);
    QFETCH(int, deleted);
    QFETCH(int, selected);
    ClickSession s;
    // In the cases with seven rows the sixth point applies the calibration, so the seventh vertex
    // needs just one click; place() covers both ways.
    for (int v = 0; v < rows; ++v)
        QVERIFY(s.place(v));
    // Read before the deletion, because afterwards the same index holds the row that moved up.
    const QString label = s.cell(deleted, Window::VertexColumn);
    s.window->table->selectRow(deleted);
    s.window->table->setFocus();
    pressKey(s.window->table, QKeySequence::Delete);
    QCOMPARE(s.window->table->rowCount(), rows - 1);
    QCOMPARE(s.status(), QStringLiteral("Matched point deleted."));
    QCOMPARE(s.window->table->currentRow(), selected);
    if (selected >= 0) {
        // Qt keeps the current cell and the selection apart, so a right currentRow does not prove
        // that the row is highlighted.
        QVERIFY(s.window->table->item(selected, 0)->isSelected());
        QCOMPARE(s.window->armedVertexIndex, s.window->rowVertexIndex(selected));
    } else {
        QVERIFY(s.window->table->selectedItems().isEmpty());
        QCOMPARE(s.window->armedVertexIndex, -1);
    }
    // The view keeps a selected row of its own, which has to follow the table, down to -1 when no
    // row is left.
    QCOMPARE(s.window->pointView->selectedMatch(), selected);
    for (int row = 0; row < s.window->table->rowCount(); ++row)
        QVERIFY(s.cell(row, Window::VertexColumn) != label);
    QCOMPARE(s.box.scene->projectorCalibrationMatches(s.box.projector, s.box.box).size(), size_t(rows - 1));
    // After one deletion from seven, six points are still there, enough to calibrate. Even so, the
    // calibration no longer counts as applied.
    QVERIFY(!s.window->calibrationApplied());
}

void CalibrationMatchesTest::deletionUndoAndRedo()
{
    ClickSession s(false);
    s.placeRows(5);
    // Several rows at once (a selection the user can make by code only, as the table is single-selection).
    s.window->table->setSelectionMode(QAbstractItemView::MultiSelection);
    // In MultiSelection mode the second selectRow adds row 3 to row 1; in single selection it
    // would replace it.
    s.window->table->selectRow(1);
    s.window->table->selectRow(3);
    s.window->deleteSelectedMatches();
    QCOMPARE(s.status(), QStringLiteral("2 matched points deleted."));
    QCOMPARE(s.window->table->rowCount(), 3);
    // One undo brings back everything that one deletion took.
    s.window->undoPointEdit();
    QCOMPARE(s.status(), QStringLiteral("2 calibration point deletions undone."));
    QStringList labels;
    for (int row = 0; row < 5; ++row)
        labels << s.cell(row, Window::VertexColumn);
    // Both rows are back at their own places, V2 at index 1 and V4 at index 3, among the rows that
    // had closed up to V1, V3, V5.
    QCOMPARE(labels, (QStringList{"V1", "V2", "V3", "V4", "V5"}));
    QCOMPARE(s.imagePoint(3), QPointF(QString::number(s.truth[3].x(), 'f', 2).toDouble(),
                                      QString::number(s.truth[3].y(), 'f', 2).toDouble()));
    s.window->redoPointEdit();
    QCOMPARE(s.status(), QStringLiteral("2 calibration point deletions redone."));
    QCOMPARE(s.window->table->rowCount(), 3);

    // Undo does not duplicate a row that was made again meanwhile.
    const int again = s.window->addMatchRowForVertex(1);
    QCOMPARE(again, 3);
    s.window->undoPointEdit();
    QCOMPARE(s.window->table->rowCount(), 5);
    QCOMPARE(s.window->rowForVertex(1), 4); // V4 went back to its old place before it
    QCOMPARE(s.window->rowForVertex(3), 3);
}

void CalibrationMatchesTest::vertexClicks()
{
    ClickSession s;
    QVERIFY(s.place(0));
    QVERIFY(s.place(1));
    // Clicking a vertex that has a row selects that row and arms it again.
    QPointF at;
    QVERIFY(wireframePointOf(*s.window, 0, &at));
    clickAt(*s.window->pointView, at);
    QCOMPARE(s.window->table->rowCount(), 2);
    // No row is added: a vertex has at most one. Arming it again lets the next click in the
    // projector pane replace its point.
    QCOMPARE(s.window->table->currentRow(), 0);
    QCOMPARE(s.window->armedVertexIndex, 0);
    // Clicking a row's cell selects it in the view and hands the keys to the view.
    s.window->table->setFocus();
    // visualRect answers in coordinates of the table's viewport, so the click goes to the viewport
    // and not to the table itself. The table takes the focus first so that the hand-over to the
    // view can be seen.
    const QRect cell = s.window->table->visualRect(s.window->table->model()->index(1, Window::WxColumn));
    QTest::mouseClick(s.window->table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(s.window->pointView->selectedMatch(), 1);
    QVERIFY(s.window->pointView->hasFocus());
    // Selecting a row arms its vertex; the guidance names it.
    QCOMPARE(s.window->table->currentRow(), 1);
    QCOMPARE(s.window->armedVertexIndex, 1);
    // The guidance text comes from the armed vertex. Labels count from one, so armed index 1 reads
    // as V2, and \"Current: 2\" counts the two points placed so far.
    s.window->updateActionsAndGuidance();
    QCOMPARE(s.status(), QStringLiteral("Click the matching real projected/camera point for V2. Need 6 or more. "
                                        "Current: 2"));

    // Once calibrated, a vertex click takes its point from the calibration.
    for (int v = 2; v < 6; ++v)
        QVERIFY(s.place(v));
    QVERIFY(s.window->calibrationApplied());
    QVERIFY(wireframePointOf(*s.window, 6, &at));
    clickAt(*s.window->pointView, at);
    QCOMPARE(s.status(), QStringLiteral("Created target point for V7 from the current calibration matrix."));
    QCOMPARE(s.window->armedVertexIndex, -1);
    const QPointF created = s.imagePoint(6);
    // The point is computed through the solved calibration, so it agrees with the truth to within
    // half a pixel and not exactly.
    QVERIFY2(std::hypot(created.x() - s.truth[6].x(), created.y() - s.truth[6].y()) < 0.5,
             qPrintable(QStringLiteral("%1 %2").arg(created.x()).arg(created.y())));
    // A point taken from the calibration does not cancel it, so further vertices can be filled in
    // the same way.
    QVERIFY(s.window->calibrationApplied());
}

void CalibrationMatchesTest::guidanceAndButtons()
{
    ClickSession s(false);
    // There is nothing to fill while the table has no rows.
    QVERIFY(!s.window->fillFromProjectionButton->isEnabled());
    s.placeRows(5);
    QVERIFY(s.window->fillFromProjectionButton->isEnabled());
    QCOMPARE(s.status(), QStringLiteral("Click wireframe vertices, then click matching real points. Need 6 or more. "
                                        "Current: 5"));
    QVERIFY(!s.window->calibrateButton->isEnabled());
    // A row without an image point, or switched off, is not usable.
    const int sixth = s.window->addMatchRowForVertex(5);
    QCOMPARE(s.window->usableMatchCount(), 5);
    s.window->table->item(sixth, Window::IxColumn)->setText(s.cell(0, Window::IxColumn));
    // One good coordinate is not enough: with x valid and y not a number, the row stays out of the
    // count.
    s.window->table->item(sixth, Window::IyColumn)->setText(QStringLiteral("abc"));
    QCOMPARE(s.window->usableMatchCount(), 5);
    // Typing into a selected row: its vertex is armed, and Calibrate still waits for a sixth.
    s.window->table->setCurrentCell(sixth, Window::IyColumn);
    s.window->table->item(sixth, Window::IyColumn)->setText(QStringLiteral("ab"));
    QCOMPARE(s.status(), QStringLiteral("Click the matching real projected/camera point for V6. Need 6 or more. "
                                        "Current: 5"));
    QVERIFY(!s.window->calibrateButton->isEnabled());
    // The count reaches six only after both cells hold numbers; the button follows each edit
    // without a separate refresh.
    s.window->table->item(sixth, Window::IyColumn)->setText(QString::number(s.truth[5].y(), 'f', 2));
    s.window->table->item(sixth, Window::IxColumn)->setText(QString::number(s.truth[5].x(), 'f', 2));
    QCOMPARE(s.window->usableMatchCount(), 6);
    QVERIFY(s.window->calibrateButton->isEnabled());
    // Switching a row off keeps its point but takes it out of the count, so the button goes off
    // again at five.
    s.window->table->item(0, Window::OnColumn)->setCheckState(Qt::Unchecked);
    QCOMPARE(s.window->usableMatchCount(), 5);
    QVERIFY(!s.window->calibrateButton->isEnabled());
}

void CalibrationMatchesTest::rowsKeptOnTheProjector()
{
    ClickSession s(false);
    for (int v = 0; v < 3; ++v) {
        const int row = s.window->addMatchRowForVertex(v);
        s.window->setRowImagePoint(row, QPointF(200 + 10 * v, 300), true);
    }
    // The two rows leave use in different ways: the one switched off is still stored, with enabled
    // false, while the one without an x value is not stored at all. Hence two stored matches from
    // three rows.
    s.window->table->item(1, Window::OnColumn)->setCheckState(Qt::Unchecked);
    s.window->table->item(2, Window::IxColumn)->setText(QString());
    const std::vector<ProjectorCalibrationMatch> stored =
        s.box.scene->projectorCalibrationMatches(s.box.projector, s.box.box);
    QCOMPARE(stored.size(), size_t(2));
    QCOMPARE(stored[0].vertexLabel, QStringLiteral("V1"));
    QVERIFY(stored[0].enabled);
    QCOMPARE(stored[1].vertexLabel, QStringLiteral("V2"));
    QVERIFY(!stored[1].enabled);
    // Row 1 was placed at 200 + 10 * 1, so the stored value also proves that it is row 1 that was
    // kept and not the emptied row, placed at 220.
    QCOMPARE(stored[1].imageX, 210.0f);
    QCOMPARE(stored[1].targetName, QStringLiteral("Box"));
    QCOMPARE(stored[1].worldX, s.cell(1, Window::WxColumn).toFloat());
    // The output size goes with them.
    s.window->outputWidthBox->setValue(1280);
    QCOMPARE(s.box.scene->projectorCalibrationImageSize(s.box.projector), QSize(1280, 1200));
    // A flush writes the rows without a change notice.
    s.window->table->item(2, Window::IxColumn)->setText(QStringLiteral("5"));
    s.window->flushMatchesToProjector();
    QCOMPARE(s.box.scene->projectorCalibrationMatches(s.box.projector, s.box.box).size(), size_t(3));

    // A point placed between hundredths shows two decimals and keeps its value behind them,
    // until the user types another.
    s.window->setRowImagePoint(0, QPointF(123.4567, 300.0049), true);
    QCOMPARE(s.cell(0, Window::IxColumn), QStringLiteral("123.46"));
    QCOMPARE(s.window->imageCell(0, Window::IxColumn), 123.4567);
    QCOMPARE(s.box.scene->projectorCalibrationMatches(s.box.projector, s.box.box)[0].imageX, 123.4567f);
    // Typed text replaces the hidden value of its own cell only: x becomes exactly 123.45, while y
    // keeps 300.0049.
    s.window->table->item(0, Window::IxColumn)->setText(QStringLiteral("123.45"));
    QCOMPARE(s.window->imageCell(0, Window::IxColumn), 123.45);
    QCOMPARE(s.box.scene->projectorCalibrationMatches(s.box.projector, s.box.box)[0].imageX, 123.45f);
    QCOMPARE(s.window->imageCell(0, Window::IyColumn), 300.0049);
}

void CalibrationMatchesTest::storedMatchesFoundByPosition()
{
    BoxScene box;
    // This window serves only to learn the vertices and labels that the target yields; the one
    // under test opens after the matches are stored.
    Window probe(box.scene.get(), {}, nullptr, box.projector);
    std::vector<CalibrationVertex> vertices = probe.workingData.vertices;
    QVERIFY(vertices.size() >= 8);
    // Leaves vertexLabel unset, so that the row can be found only by position. The offset moves
    // the match along x from its vertex, to probe how near is near enough.
    const auto unlabelled = [&](int v, float offset, float imageX) {
        ProjectorCalibrationMatch m;
        m.targetIndex = box.box;
        m.worldX = vertices[size_t(v)].x + offset;
        m.worldY = vertices[size_t(v)].y;
        m.worldZ = vertices[size_t(v)].z;
        m.imageX = imageX;
        m.imageY = 50.0f;
        return m;
    };
    // Its position lies 1.0 away from vertex 0 while its label names vertex 4, so the two ways of
    // finding the vertex disagree and the row shows which one counts.
    ProjectorCalibrationMatch labelled = unlabelled(0, 1.0f, 10.0f);
    labelled.vertexLabel = vertices[4].label; // the label wins over the position
    labelled.enabled = false;
    // Of these four, the first is within reach of vertex 2 (0.0004 off) and makes row 0. The
    // second, 0.002 off vertex 3, matches nothing and is dropped. The labelled one makes row 1,
    // and the last finds vertex 2 again and overwrites row 0 with 40. That leaves two rows.
    QVERIFY(box.scene->setProjectorCalibrationMatches(
        box.projector, box.box, QSize(1920, 1200),
        {unlabelled(2, 0.0004f, 20.0f), unlabelled(3, 0.002f, 30.0f), labelled, unlabelled(2, 0.0f, 40.0f)}, false));
    Window window(box.scene.get(), {}, nullptr, box.projector);
    QCOMPARE(window.table->rowCount(), 2);
    QCOMPARE(window.rowVertexIndex(0), 2);
    QCOMPARE(window.table->item(0, Window::IxColumn)->text(), QStringLiteral("40.00")); // the later one wins
    QCOMPARE(window.rowVertexIndex(1), 4);
    QCOMPARE(window.table->item(1, Window::OnColumn)->checkState(), Qt::Unchecked);
    // Loading stored rows is not an edit by the user, so it must leave nothing to undo, even where
    // a later match replaced an earlier one.
    QVERIFY(window.undoStack.empty());
}

void CalibrationMatchesTest::fillFromProjection()
{
    ClickSession s(false);
    // Rows with a vertex but no image point, which is the state that the fill is meant to
    // complete.
    for (int v = 0; v < 4; ++v)
        s.window->addMatchRowForVertex(v);
    s.window->fillFromProjectionButton->click();
    QCOMPARE(s.status(), QStringLiteral("Filled 4 matched rows from the current wireframe projection."));
    // A reference into the window's working data, so it is read here, before the rebuild further
    // down.
    const CalibrationVertex &v2 = s.window->workingData.vertices[2];
    QCOMPARE(s.cell(2, Window::IxColumn), QString::number(double(v2.projectedX), 'f', 2));

    // Turned away from the box, the projector sees none of them: every point goes.
    s.window->table->item(1, Window::OnColumn)->setCheckState(Qt::Unchecked);
    // Angles are in radians, so this is a half turn. The scene is changed behind the window's
    // back, and the rebuild on the next line is what lets the fill see the new pose.
    s.box.scene->object(s.box.projector).rotationY = float(M_PI);
    s.window->rebuildProjectionData();
    QCOMPARE(s.window->fillFromProjection(true, true), 0);
    QCOMPARE(s.status(), QStringLiteral("Filled 0 matched rows from the current wireframe projection."));
    // A vertex that the projector cannot see loses its old point instead of keeping a stale one.
    // The row itself stays, and so does its switched-off state.
    for (int row = 0; row < 4; ++row)
        QVERIFY(s.cell(row, Window::IxColumn).isEmpty() && s.cell(row, Window::IyColumn).isEmpty());
    QCOMPARE(s.window->table->item(1, Window::OnColumn)->checkState(), Qt::Unchecked);
    // Rows without an image point are not stored, so the projector object ends up with none
    // although the table still shows four.
    QVERIFY(s.box.scene->projectorCalibrationMatches(s.box.projector, s.box.box).empty());
}

void CalibrationMatchesTest::clearAsksFirst()
{
    ClickSession s;
    QVERIFY(s.place(0));
    QVERIFY(s.place(1));
    // The click on Clear does not return until the box is closed, so the answer has to be set up
    // before it. The inner lambda runs after this one has returned and therefore holds its own
    // copy of button.
    const auto answer = [](QMessageBox::StandardButton button) {
        whenShown<QMessageBox>([button](QMessageBox *box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("Clear Calibration Points"));
            QCOMPARE(box->text(), QStringLiteral("Clear all calibration point matches?"));
            // No is the default, so pressing Enter by reflex keeps the points.
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            box->button(button)->click();
        });
    };
    answer(QMessageBox::No);
    s.window->clearButton->click();
    QCOMPARE(s.window->table->rowCount(), 2);
    answer(QMessageBox::Yes);
    s.window->clearButton->click();
    QCOMPARE(s.window->table->rowCount(), 0);
    QCOMPARE(s.status(), QStringLiteral("Matched points cleared."));
    QVERIFY(s.box.scene->projectorCalibrationMatches(s.box.projector, s.box.box).empty());
    // An empty table clears without asking.
    s.window->clearButton->click();
    QCOMPARE(s.status(), QStringLiteral("Matched points cleared."));
}

void CalibrationMatchesTest::referenceImage()
{
    ClickSession s;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("capture.png"));
    // The size differs from the 1920 x 1200 in use before, in width and in height, so the checks
    // below can tell that the picture's size was taken over.
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(picture));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    // The name ends in .png but the content is no picture, so the file can be chosen in the dialog
    // and the failure comes from reading it.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a picture") > 0);
    file.close();

    // Taken before both attempts and compared with \"greater than\" later, so the test does not
    // depend on how many steps a load advances it.
    const int revision = s.window->pointView->referenceImageRevision();
    whenShown<QFileDialog>([broken](QFileDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Load Reference Image"));
        chooseInFileDialog(dialog, broken);
    });
    s.window->loadImageButton->click();
    QCOMPARE(s.status(), QStringLiteral("Could not load the reference image."));
    // A failed load must leave the output size as it was.
    QCOMPARE(s.window->outputWidthBox->value(), 1920);

    whenShown<QFileDialog>([picture](QFileDialog *dialog) { chooseInFileDialog(dialog, picture); });
    s.window->loadImageButton->click();
    QCOMPARE(s.status(),
             QStringLiteral("Reference image loaded. Select a point row and click the matching image position."));
    QCOMPARE(s.window->outputWidthBox->value(), 1280);
    QCOMPARE(s.window->outputHeightBox->value(), 800);
    QCOMPARE(s.window->pointView->imageSize(), QSize(1280, 800));
    QCOMPARE(s.window->pointView->referenceImage().size(), QSize(1280, 800));
    QVERIFY(s.window->pointView->referenceImageRevision() > revision);
    // The new output size reaches the projector object as well, even though this table has no
    // rows.
    QCOMPARE(s.box.scene->projectorCalibrationImageSize(s.box.projector), QSize(1280, 800));

    // A cancelled choice changes nothing.
    whenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    s.window->loadImageButton->click();
    QCOMPARE(s.window->outputWidthBox->value(), 1280);
}

void CalibrationMatchesTest::spaceAndClose()
{
    ClickSession s;
    QVERIFY(!s.window->pointView->isMaximised());
    // Space works window-wide, also while the table has the keys.
    s.window->table->setFocus();
    // The key goes to the table and not to the view, so the view can grow only if the window takes
    // Space as a shortcut.
    QTest::keyClick(s.window->table, Qt::Key_Space);
    QVERIFY(s.window->pointView->isMaximised());
    // Escape closes the window even while the view is maximised; it does not first restore the
    // view.
    QTest::keyClick(s.window.get(), Qt::Key_Escape);
    QVERIFY(!s.window->isVisible());
    QCOMPARE(s.window->result(), int(QDialog::Rejected));
    // Closing only hides the window, which the session still owns, so the same object can be shown
    // again to try the Close button.
    s.window->show();
    s.window->buttonBox->button(QDialogButtonBox::Close)->click();
    QVERIFY(!s.window->isVisible());
}

// Supplies main() with a QApplication, which widgets need. Since the Q_OBJECT class lives in this
// .cpp, its generated moc code has to be included after it.
QTEST_MAIN(CalibrationMatchesTest)
#include "tst_calibration_matches.moc"
