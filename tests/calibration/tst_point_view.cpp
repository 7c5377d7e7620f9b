// The point view as its user meets it under Xvfb: pane layout and buttons, Space, picking,
// orbiting, dragging and nudging matched points, framing and the refresh timer.
#include "calibration/CalibrationPointView.h"
#include "platform/gpu/GpuDevice.h"

#include <QCursor>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {

using View = CalibrationPointView;

// One recorded matchMovedCallback call. Tests collect these in order, so both the number of
// reports and which of them was marked final can be checked afterwards.
struct Move {
    int row;
    QPointF point;
    bool final;
};

// Bit 0 of the index picks the sign of x and bit 1 the sign of y, so the corners come out as
// (-,-), (+,-), (-,+), (+,+). Walking round the outline is therefore 0, 1, 3, 2 and not 0, 1, 2,
// 3. Each corner lies half * sqrt(2) from the centre, which the framing test relies on.
std::vector<View::WireframeVertex> squareTarget(float half)
{
    std::vector<View::WireframeVertex> vertices;
    for (int i = 0; i < 4; ++i) {
        View::WireframeVertex v;
        v.x = (i & 1) ? half : -half;
        v.y = (i & 2) ? half : -half;
        vertices.push_back(v);
    }
    return vertices;
}

QPoint centreOf(const QRectF &r)
{
    return r.center().toPoint();
}

// Gives a point 39 px in from the pane's right edge and 18 px below its top: a pane whose right
// edge is at 400 is clicked at x = 361. The offsets repeat the view's own button layout, so moving
// the buttons there means changing them here. The same spot serves Max on a normal pane and
// Restore on a minimised or maximised one.
QPoint wideButton(const QRectF &pane)
{
    return QPointF(pane.right() - 68.0 + 29.0, pane.top() + 18.0).toPoint();
}

// Gives a point 94 px in from the right edge, where a normal pane has Min.
QPoint narrowButton(const QRectF &pane)
{
    return QPointF(pane.right() - 114.0 + 20.0, pane.top() + 18.0).toPoint();
}

// The pixel delta is left empty, so the view has only the angle delta to work from; 120 is one
// notch of an ordinary wheel. sendEvent delivers synchronously, so the caller can check the result
// on the next line.
void sendWheel(QWidget &widget, const QPointF &at, QPoint angleDelta)
{
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
}

// A move event has no button of its own, hence NoButton, while the held buttons and modifiers are
// passed separately. The view sees a drag only if the caller repeats the button it pressed, and an
// orbit move repeats Alt as well.
void moveMouse(QWidget &widget, const QPoint &to, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
{
    QMouseEvent event(QEvent::MouseMove, QPointF(to), widget.mapToGlobal(QPointF(to)), Qt::NoButton, buttons,
                      modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

// Each slot that needs a view builds its own on the stack, so no selection, camera or callback
// carries over from one slot to the next. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class PointViewTest : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it constructs the application object, which makes this the
    // place for setup that has to come first.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void layout_data();
    void layout();
    void contentBoxIs16By10();
    void paneButtons();
    void spaceRules();
    void pickingRadiusIsExclusive();
    void orbitStartsAfterThreePixels();
    void dragReportsOneFinalMove();
    void pressWithoutMoveSnapsToThePointer();
    void nudges_data();
    void nudges();
    void stepsThroughMatches();
    void framingKeptForUnchangedWireframe();
    void wheel();
    void refreshTimerNeedsALiveTexture();
    void framePaintsThePanes();
};

void PointViewTest::layout_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("sideBySide");
    // The rows fit a content box that is 24 px narrower and 68 px lower than its pane. Stacked at
    // 520 high, each pane gets (520 - 36) / 2 = 242 px, leaving 174 px of content height and 174 *
    // 1.6 = 278.4 px of width.
    QTest::newRow("520 x 520 stacks") << QSizeF(520, 520) << false;
    // Content widths 278.4 both ways at 640.8 x 520: a tie stays stacked.
    QTest::newRow("tie stays stacked") << QSizeF(640.8, 520) << false;
    // Side by side, each pane is (641 - 36) / 2 = 302.5 px wide, so its content is 278.5 px wide
    // and just beats the 278.4 px of the stacked layout.
    QTest::newRow("just wider is side by side") << QSizeF(641, 520) << true;
    QTest::newRow("wide window") << QSizeF(1600, 700) << true;
    QTest::newRow("tall window") << QSizeF(700, 1400) << false;
}

void PointViewTest::layout()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, sideBySide);
    const QRectF widget(QPointF(0, 0), size);
    const View::PaneRects rects = View::paneLayout(widget, false, false, false, View::Wireframe);
    QCOMPARE(rects.wireframe.size(), rects.projector.size());
    if (sideBySide) {
        QCOMPARE(rects.wireframe.top(), rects.projector.top());
        // The 12 px gap is compared with a tolerance because the pane edges come out of divisions
        // and need not be exact.
        QVERIFY(qFuzzyCompare(rects.projector.left(), rects.wireframe.right() + 12.0));
    } else {
        QCOMPARE(rects.wireframe.left(), rects.projector.left());
        QVERIFY(qFuzzyCompare(rects.projector.top(), rects.wireframe.bottom() + 12.0));
    }
    // The pair is centred in the widget less its 12 px margin.
    const QRectF both = rects.wireframe.united(rects.projector);
    QVERIFY(std::abs(both.center().x() - widget.center().x()) < 1e-9);
    QVERIFY(both.left() >= 12.0 - 1e-9 && both.top() >= 12.0 - 1e-9);

    // Minimised panes become 38 px strips, maximised panes hide the other.
    const View::PaneRects wireMin = View::paneLayout(widget, true, false, false, View::Wireframe);
    QCOMPARE(wireMin.wireframe, QRectF(12, 12, size.width() - 24, 38));
    // 62 is the 12 px margin, the 38 px strip and the 12 px gap, so the remaining pane may not
    // slide under the strip.
    QVERIFY(wireMin.projector.top() >= 62.0 - 1e-9);
    const View::PaneRects projMin = View::paneLayout(widget, false, true, false, View::Wireframe);
    // The wireframe strip sits at the top and the projector strip at the bottom, both across the
    // full width less the margins, even for sizes that are otherwise laid out side by side. At a
    // height of 520 this strip starts at 470.
    QCOMPARE(projMin.projector, QRectF(12, size.height() - 12 - 38, size.width() - 24, 38));
    const View::PaneRects maxed = View::paneLayout(widget, false, false, true, View::Projector);
    // A hidden pane is a null rectangle, which the button test also uses to tell that a pane is
    // gone.
    QVERIFY(maxed.wireframe.isNull());
    QVERIFY(maxed.projector.width() >= rects.projector.width());
}

void PointViewTest::contentBoxIs16By10()
{
    // 424 less 24 is 400 and 318 less 68 is 250, which is already 16:10, so this box fills the
    // available area and its centre coincides with the pane's.
    const QRectF box = View::paneContentBox(QRectF(0, 0, 424, 318));
    QVERIFY(qFuzzyCompare(box.width() / box.height(), 1.6));
    QCOMPARE(box.center(), QPointF(212, 159));
    // A pane 44 px high has no room left after the 68 px taken vertically, and the box must then
    // be empty rather than have a negative size. At 70 px there are 2 px left, which still counts
    // as a box.
    QVERIFY(View::paneContentBox(QRectF(0, 0, 400, 44)).isEmpty());
    QVERIFY(!View::paneContentBox(QRectF(0, 0, 400, 70)).isEmpty());
}

void PointViewTest::paneButtons()
{
    View view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The rectangles are read again after each click that changes the layout, because the buttons
    // move with their panes; old rectangles would send the next click somewhere else.
    View::PaneRects rects = view.paneRects();
    QTest::mouseClick(&view, Qt::LeftButton, {}, narrowButton(rects.projector)); // Min
    QVERIFY(view.isProjectorMinimised());
    rects = view.paneRects();
    // With the projector pane already a strip, the wireframe is the last open pane and has to stay
    // open.
    QTest::mouseClick(&view, Qt::LeftButton, {}, narrowButton(rects.wireframe)); // refused
    QVERIFY(!view.isWireframeMinimised());
    QTest::mouseClick(&view, Qt::RightButton, {}, wideButton(rects.projector)); // Restore, any button
    QVERIFY(!view.isProjectorMinimised());
    rects = view.paneRects();
    QTest::mouseClick(&view, Qt::MiddleButton, {}, wideButton(rects.wireframe)); // Max
    QVERIFY(view.isMaximised());
    QCOMPARE(view.maximisedPane(), View::Wireframe);
    QVERIFY(view.paneRects().projector.isNull());
    QTest::mouseClick(&view, Qt::LeftButton, {}, wideButton(view.paneRects().wireframe)); // Restore
    QVERIFY(!view.isMaximised() && !view.isWireframeMinimised() && !view.isProjectorMinimised());
}

// Space depends on which pane the cursor is over, so the real cursor is placed explicitly before
// each case that depends on it.
void PointViewTest::spaceRules()
{
    View view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    view.setFocus();
    QCursor::setPos(view.mapToGlobal(QPoint(3, 3))); // in the margin, over neither pane
    // Over neither pane, with both open, the projector pane is the one chosen.
    QTest::keyClick(&view, Qt::Key_Space);
    QVERIFY(view.isMaximised());
    QCOMPARE(view.maximisedPane(), View::Projector);
    // Once a pane is maximised, Space swaps to the other one and does not restore the layout; only
    // the Restore button does that here.
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(view.maximisedPane(), View::Wireframe);
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(view.maximisedPane(), View::Projector);
    // An auto-repeated Space does nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    // The event is built by hand because its last argument marks it as auto-repeat. Were it
    // handled like a first press, a held key would keep flipping panes and the wireframe would be
    // showing here.
    QCoreApplication::sendEvent(&view, &repeat);
    QCOMPARE(view.maximisedPane(), View::Projector);

    // With the projector pane minimised, Space over neither pane maximises the wireframe.
    QTest::mouseClick(&view, Qt::LeftButton, {}, wideButton(view.paneRects().projector)); // Restore
    QTest::mouseClick(&view, Qt::LeftButton, {}, narrowButton(view.paneRects().projector)); // Min
    QVERIFY(view.isProjectorMinimised());
    QCursor::setPos(view.mapToGlobal(QPoint(3, 3)));
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(view.maximisedPane(), View::Wireframe);
    QTest::keyClick(&view, Qt::Key_Space); // swaps, and the projector pane is shown again
    QCOMPARE(view.maximisedPane(), View::Projector);
    QVERIFY(!view.isProjectorMinimised());

    // Otherwise the pane under the cursor.
    QTest::mouseClick(&view, Qt::LeftButton, {}, wideButton(view.paneRects().projector));
    // The wireframe is used on purpose: the projector pane is also the choice over neither pane,
    // so it could not show that the cursor position counted.
    QCursor::setPos(view.mapToGlobal(centreOf(view.paneRects().wireframe)));
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(view.maximisedPane(), View::Wireframe);
}

void PointViewTest::pickingRadiusIsExclusive()
{
    View view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    View::WireframeVertex vertex;
    // The camera frames this single default vertex, so it projects to the centre of the content
    // box and the offsets below are true pixel distances.
    view.setWireframeData({vertex}, {}, {}, QImage(), {}, {}, 0);
    QList<int> picked;
    view.vertexPickedCallback = [&](int index) { picked << index; };
    const QRectF content = View::paneContentBox(view.paneRects().wireframe);
    const QPointF at = view.projectToWireframe(vertex, content);
    QCOMPARE(at, content.center());
    QCOMPARE(view.pickWireframeVertex(at + QPointF(14, 0)), -1);
    QCOMPARE(view.pickWireframeVertex(at + QPointF(13.9, 0)), 0);
    // Mouse positions are whole pixels, and toPoint can shift the point by up to half a pixel. 15
    // stays outside the 14 px radius after rounding and 10 stays inside, while the exact limit is
    // tested above through the direct call.
    QTest::mouseClick(&view, Qt::LeftButton, {}, (at + QPointF(15, 0)).toPoint());
    QVERIFY(picked.isEmpty());
    QTest::mouseClick(&view, Qt::LeftButton, {}, (at + QPointF(10, 0)).toPoint());
    QCOMPARE(picked, QList<int>{0});
    // A click that moved more than 3 px picks nothing.
    QTest::mousePress(&view, Qt::LeftButton, {}, at.toPoint());
    moveMouse(view, (at + QPointF(4, 0)).toPoint(), Qt::LeftButton);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at.toPoint());
    QCOMPARE(picked.size(), 1);
}

void PointViewTest::orbitStartsAfterThreePixels()
{
    View view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setWireframeData(squareTarget(1.0f), {}, {}, QImage(), {}, {}, 0);
    const QPoint start = centreOf(view.paneRects().wireframe);
    const double yaw = view.yaw(), pitch = view.pitch();
    QTest::mousePress(&view, Qt::LeftButton, Qt::AltModifier, start);
    // The pointer is now 2.83 px from the press in a straight line, still under the limit. The sum
    // of both axes would be 4, so a threshold on that sum would fail here.
    moveMouse(view, start + QPoint(2, 2), Qt::LeftButton, Qt::AltModifier);
    QCOMPARE(view.yaw(), yaw);
    // Only the 3 px since the previous move count, at 0.01 per pixel, hence yaw + 0.03. Measuring
    // from the press would give 0.05 and would also change the pitch, since y is 2 px from the
    // start.
    moveMouse(view, start + QPoint(5, 2), Qt::LeftButton, Qt::AltModifier);
    QVERIFY(std::abs(view.yaw() - (yaw + 0.03)) < 1e-12); // dx since the last move
    QVERIFY(std::abs(view.pitch() - pitch) < 1e-12);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::AltModifier, start + QPoint(5, 2));
}

void PointViewTest::dragReportsOneFinalMove()
{
    View view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setImageSize(QSize(1920, 1200));
    View::MatchMarker marker;
    marker.x = 960;
    marker.y = 600;
    marker.hasPosition = true;
    // Two markers at the same position make a tie, which settles whether the lower row wins.
    view.setMatchMarkers({marker, marker});
    std::vector<Move> moves;
    QList<int> picks;
    view.matchMovedCallback = [&](int row, const QPointF &p, bool final) { moves.push_back({row, p, final}); };
    view.matchPickedCallback = [&](int row) { picks << row; };
    const QPoint at = view.imageToWidgetPoint(QPointF(960, 600)).toPoint();
    QTest::mousePress(&view, Qt::LeftButton, {}, at);
    // Picking and selection happen on the press, before any movement.
    QCOMPARE(picks, QList<int>{0}); // the first of two equally near markers
    QCOMPARE(view.selectedMatch(), 0);
    for (int i = 1; i <= 5; ++i)
        moveMouse(view, at + QPoint(i * 4, i), Qt::LeftButton);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at + QPoint(20, 5));
    // Five interim reports from the moves and one final report from the release; the press itself
    // reports no move.
    QCOMPARE(moves.size(), size_t(6));
    int finals = 0;
    for (const Move &m : moves)
        finals += m.final;
    QCOMPARE(finals, 1);
    QVERIFY(moves.back().final);
    // The end point is the release position converted to image coordinates, without keeping any
    // offset between the pointer and the marker at the time of the press.
    QCOMPARE(moves.back().point, view.widgetToImagePoint(QPointF(at + QPoint(20, 5))));
    // The view updates its own marker as well as reporting it, so the listener need not hand the
    // markers back for the drag to show.
    QVERIFY(view.matchMarkers()[0].x > 960.0);
}

void PointViewTest::pressWithoutMoveSnapsToThePointer()
{
    View view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    View::MatchMarker marker;
    marker.x = 400;
    marker.y = 300;
    marker.hasPosition = true;
    view.setMatchMarkers({marker});
    std::vector<Move> moves;
    view.matchMovedCallback = [&](int row, const QPointF &p, bool final) { moves.push_back({row, p, final}); };
    // 6 px off the marker is near enough to grab it and far enough to tell the pointer's position
    // from the marker's old one.
    const QPoint at = (view.imageToWidgetPoint(QPointF(400, 300)) + QPointF(6, 0)).toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, {}, at);
    QCOMPARE(moves.size(), size_t(1));
    QVERIFY(moves[0].final);
    QCOMPARE(moves[0].point, view.widgetToImagePoint(QPointF(at)));
}

void PointViewTest::nudges_data()
{
    // Steps are given in displayed pixels, not image pixels. A value of 0 marks the clamped rows,
    // where the expected position is the image border and not a distance.
    QTest::addColumn<double>("startX");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<double>("displayedPixels");
    QTest::newRow("one pixel right") << 500.0 << int(Qt::Key_Right) << false << 1.0;
    QTest::newRow("shift: ten pixels left") << 500.0 << int(Qt::Key_Left) << true << -10.0;
    QTest::newRow("clamped at the right border") << 1919.0 << int(Qt::Key_Right) << true << 0.0;
    QTest::newRow("clamped at the left border") << 0.5 << int(Qt::Key_Left) << true << 0.0;
}

void PointViewTest::nudges()
{
    QFETCH(double, startX);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(double, displayedPixels);
    View view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    View::MatchMarker marker;
    marker.x = startX;
    marker.y = 600;
    marker.hasPosition = true;
    view.setMatchMarkers({marker});
    view.setSelectedMatch(0);
    view.setFocus();
    std::vector<Move> moves;
    view.matchMovedCallback = [&](int row, const QPointF &p, bool final) { moves.push_back({row, p, final}); };
    // Image pixels per displayed pixel. The picture is drawn inside a 900 px wide view, so this is
    // more than 1920 / 900, about 2.13; one step from 1919 already passes the border at 1920, and
    // ten steps left from 0.5 pass 0.
    const double perPixel = 1920.0 / view.projectorImageRect().width();
    // Press and release are sent separately so that the interim report can be checked before the
    // final one arrives.
    QTest::keyPress(&view, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(moves.size(), size_t(1));
    QVERIFY(!moves[0].final);
    double expected = startX + displayedPixels * perPixel;
    // The right limit is 1920, the outer edge of the image, and not 1919, the index of its last
    // pixel.
    if (displayedPixels == 0.0)
        expected = key == Qt::Key_Right ? 1920.0 : 0.0;
    QVERIFY2(std::abs(moves[0].point.x() - expected) < 1e-9, qPrintable(QString::number(moves[0].point.x())));
    QCOMPARE(moves[0].point.y(), 600.0);
    QTest::keyRelease(&view, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(moves.size(), size_t(2));
    QVERIFY(moves[1].final);
    // The release only confirms the position and must not move the point a second time.
    QCOMPARE(moves[1].point, moves[0].point);
}

void PointViewTest::stepsThroughMatches()
{
    View view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    View::MatchMarker marker;
    marker.hasPosition = true;
    view.setMatchMarkers({marker, marker, marker});
    view.setFocus();
    QList<int> picks;
    int deletes = 0;
    view.matchPickedCallback = [&](int row) { picks << row; };
    view.deleteRequestedCallback = [&] { ++deletes; };
    // Nothing is selected yet, so a forward step lands on row 0. D and S go forward, W and A go
    // back, and both directions wrap: S from row 2 gives 0, and W from row 0 gives 2.
    QTest::keyClick(&view, Qt::Key_D);
    QTest::keyClick(&view, Qt::Key_S);
    QTest::keyClick(&view, Qt::Key_S);
    QTest::keyClick(&view, Qt::Key_S); // wraps round
    QTest::keyClick(&view, Qt::Key_W);
    QCOMPARE(picks, (QList<int>{0, 1, 2, 0, 2}));
    // Cleared first, because a step back from row 2 would give 1 and would not show what happens
    // with no selection.
    view.setSelectedMatch(-1);
    QTest::keyClick(&view, Qt::Key_A); // backwards from nothing: the last row
    QCOMPARE(picks.last(), 2);
    QTest::keyClick(&view, Qt::Key_Backspace);
    // Only requests are counted. The callback here removes no marker, and Shift does not keep
    // Delete from being recognised.
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(deletes, 2);
}

void PointViewTest::framingKeptForUnchangedWireframe()
{
    View view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.isFramed());
    // The corners are 0.141 from the centre and three times that is 0.424, so the lower limit of
    // 1.8 decides the distance.
    view.setWireframeData(squareTarget(0.1f), {}, {}, QImage(), {}, {}, 0);
    QVERIFY(view.isFramed());
    QCOMPARE(view.distance(), 1.8); // 3 x radius, at least 1.8
    // The user orbits and zooms.
    const QPoint start = centreOf(view.paneRects().wireframe);
    QTest::mousePress(&view, Qt::LeftButton, Qt::AltModifier, start);
    moveMouse(view, start + QPoint(20, 0), Qt::LeftButton, Qt::AltModifier);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::AltModifier, start + QPoint(20, 0));
    // Two notches towards the user, which moves the camera away. Together with the orbit this
    // leaves a yaw and distance that fresh framing would not produce.
    sendWheel(view, QPointF(start), QPoint(0, -240));
    const double yaw = view.yaw(), distance = view.distance();
    QVERIFY(distance > 1.8);
    // The same wireframe (within 0.0001) keeps the camera.
    std::vector<View::WireframeVertex> same = squareTarget(0.1f);
    // Half the tolerance, so the data is not identical but still counts as the same target.
    same[0].x += 0.00005f;
    view.setWireframeData(same, {}, {}, QImage(), {}, {}, 0);
    QCOMPARE(view.distance(), distance);
    // Another target frames again, keeping yaw and pitch.
    view.setWireframeData(squareTarget(2.0f), {}, {}, QImage(), {}, {}, 0);
    // Corners at 2 in x and y lie sqrt(8), about 2.83, from the centre, so the distance is about
    // 8.49, well clear of the 1.8 minimum.
    QVERIFY(std::abs(view.distance() - 3.0 * std::sqrt(8.0)) < 1e-5);
    QCOMPARE(view.yaw(), yaw);
    QCOMPARE(view.target()[0], 0.0);
    view.setWireframeData({}, {}, {}, QImage(), {}, {}, 0);
    QVERIFY(!view.isFramed());
}

void PointViewTest::wheel()
{
    View view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setWireframeData(squareTarget(1.0f), {}, {}, QImage(), {}, {}, 0);
    const QPointF projector = view.paneRects().projector.center();
    // The pane under the pointer decides what is zoomed: here the image, below the camera
    // distance. One notch divides by 0.96, giving about 1.042.
    sendWheel(view, projector, QPoint(0, 120)); // away from the user: zoom in
    QVERIFY(std::abs(view.imageZoom() - 1.0 / 0.96) < 1e-12);
    const double distance = view.distance();
    sendWheel(view, view.paneRects().wireframe.center(), QPoint(120, 0)); // horizontal only: passed on
    QCOMPARE(view.distance(), distance);
    sendWheel(view, view.paneRects().wireframe.center(), QPoint(0, 120));
    QVERIFY(view.distance() < distance);
}

void PointViewTest::refreshTimerNeedsALiveTexture()
{
    View view;
    QImage surface(4, 4, QImage::Format_RGBA8888);
    surface.fill(Qt::red);
    view.setWireframeData(squareTarget(1.0f), {}, {}, surface, {}, {}, 1);
    // All the display switches are turned on, so the kind of texture is what is left to keep the
    // timer stopped. The view is not shown, as none of these calls needs a window.
    view.setWireframeShaded(true);
    view.setOutputActive(true);
    view.setCalibrationApplied(true);
    view.setProjectedShaded(true);
    QVERIFY(!view.isRefreshTimerActive()); // a CPU-side texture never ticks
    const int revision = view.surfaceRevision();
    // The last argument is the caller's revision number. Passing it unchanged leaves the view's
    // counter alone, while a new number raises it by exactly one even though the image is the
    // same, so callers must change the number when the pixels change.
    view.setWireframeData(squareTarget(1.0f), {}, {}, surface, {}, {}, 1);
    QCOMPARE(view.surfaceRevision(), revision);
    view.setWireframeData(squareTarget(1.0f), {}, {}, surface, {}, {}, 2);
    QCOMPARE(view.surfaceRevision(), revision + 1);
}

void PointViewTest::framePaintsThePanes()
{
    View view;
    view.resize(700, 520);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The edges follow the corner order of squareTarget; 0, 1, 2, 3 would draw a crossed shape
    // instead of the outline.
    view.setWireframeData(squareTarget(1.0f), {{0, 1}, {1, 3}, {3, 2}, {2, 0}}, {}, QImage(), {}, {}, 0);
    const QImage frame = view.grabFramebuffer();
    QVERIFY(!frame.isNull());
    QCOMPARE(frame.pixelColor(4, 4).rgb(), QColor(31, 34, 39).rgb()); // the margin
    const View::PaneRects rects = view.paneRects();
    // 4 px in and 30 px down lies inside the pane but outside its content box, so neither
    // wireframe lines nor buttons can cover the fill being tested.
    const QPoint inside = (rects.wireframe.topLeft() + QPointF(4, 30)).toPoint();
    QCOMPARE(frame.pixelColor(inside).rgb(), QColor(24, 26, 30).rgb()); // the pane, not mirrored
    // The projector pane shows the off-screen projector view.
    QCOMPARE(view.renderer().offscreenSize(), QSize(1920, 1200));
}

// The moc output is included below because the Q_OBJECT class is declared in this source file;
// without it the class's meta-object code would be missing at link time.
QTEST_MAIN(PointViewTest)
#include "tst_point_view.moc"
