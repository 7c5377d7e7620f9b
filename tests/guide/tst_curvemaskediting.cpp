#include <QtTest>

#include "tests/guide/curve_test_points.h"

#include <cmath>

#include "guide/CurveMaskEditing.h"
#include "guide/MaskShapes.h"

namespace {

using PointList = QList<CurveMaskPoint>;

// Curve coordinates to widget pixels: 100 px per unit, offset so that the
// mapping, not the raw coordinates, decides every distance.
const CurveMaskMapFunction toPixels = [](const QPointF &p) {
    return QPointF(10.0 + 100.0 * p.x(), 20.0 + 100.0 * p.y());
};

// A pixel position given relative to where the curve's origin maps.
QPointF px(double x, double y)
{
    return QPointF(10.0 + x, 20.0 + y);
}

bool near(QPointF a, QPointF b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) <= eps && std::abs(a.y() - b.y()) <= eps;
}

#define VERIFY_NEAR(actual, expected)                                                           \
    QVERIFY2(near((actual), (expected)),                                                        \
             qPrintable(QStringLiteral("(%1, %2) != (%3, %4)")                                  \
                            .arg((actual).x()).arg((actual).y())                                \
                            .arg((expected).x()).arg((expected).y())))

QPointF bernstein(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t)
{
    const double u = 1.0 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// Straight segments whose handles sit at the thirds, so a segment's parameter
// is proportional to its length: (0,0) -> (1,0) -> (1,1).
PointList straightL()
{
    return {
        makePoint({0, 0}, {1.0 / 3, 1.0 / 3}, {1.0 / 3, 0}),
        makePoint({1, 0}, {2.0 / 3, 0}, {1, 1.0 / 3}),
        makePoint({1, 1}, {1, 2.0 / 3}, {2.0 / 3, 2.0 / 3}),
    };
}

CurveMaskEditState drawingState()
{
    CurveMaskEditState state;
    state.drawing = true;
    return state;
}

// Draws a curve click by click, as a view does, each click on its own position.
PointList drawClicks(CurveMaskEditState &state, const QList<QPointF> &clicks)
{
    PointList points;
    bool closed = false;
    for (const QPointF &c : clicks)
        state.appendDrawingPoint(points, closed, c, toPixels(c), toPixels, 12.0);
    return points;
}

enum Mode { Smooth, Broken, Linear };

Mode modeOf(const CurveMaskPoint &p)
{
    return p.handles_linear ? Linear : (p.handles_broken ? Broken : Smooth);
}

}  // namespace

Q_DECLARE_METATYPE(PointList)

class TestCurveMaskEditing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appendIgnoredOutsideDrawing_data();
    void appendIgnoredOutsideDrawing();
    void appendFirstAndFollowingPoints();
    void appendAtSamePositionUsesFallbackOffset();
    void appendOrClose_data();
    void appendOrClose();
    void closingStraightensClosingSegment_data();
    void closingStraightensClosingSegment();

    void toggleHandles_data();
    void toggleHandles();
    void toggleCyclesBackToStart();
    void toggleNeedsValidSelection_data();
    void toggleNeedsValidSelection();

    void pickHandle_data();
    void pickHandle();

    void insertPoint_data();
    void insertPoint();
    void insertKeepsCurveShape_data();
    void insertKeepsCurveShape();

    void dragHandle_data();
    void dragHandle();

    void deletePoint_data();
    void deletePoint();
};

void TestCurveMaskEditing::appendIgnoredOutsideDrawing_data()
{
    QTest::addColumn<bool>("drawing");
    QTest::addColumn<bool>("closed");
    QTest::newRow("not drawing") << false << false;
    QTest::newRow("already closed") << true << true;
}

void TestCurveMaskEditing::appendIgnoredOutsideDrawing()
{
    QFETCH(bool, drawing);
    QFETCH(bool, closed);

    CurveMaskEditState state;
    state.drawing = drawing;
    state.selectedPoint = 1;
    const CurveMaskEditState before = state;
    PointList points = straightL();
    bool isClosed = closed;
    QVERIFY(!state.appendDrawingPoint(points, isClosed, QPointF(0.5, 0.5), px(50, 50), toPixels,
                                      12.0));
    QCOMPARE(points, straightL());
    QCOMPARE(isClosed, closed);
    QCOMPARE(state, before);
}

void TestCurveMaskEditing::appendFirstAndFollowingPoints()
{
    CurveMaskEditState state = drawingState();
    PointList points;
    bool closed = false;

    QVERIFY(!state.appendDrawingPoint(points, closed, QPointF(0.2, 0.4), px(20, 40), toPixels,
                                      12.0));
    QCOMPARE(points.size(), 1);
    VERIFY_NEAR(points[0].anchor, QPointF(0.2, 0.4));
    VERIFY_NEAR(points[0].inHandle, QPointF(-0.1, 0.4));
    VERIFY_NEAR(points[0].outHandle, QPointF(0.5, 0.4));
    QVERIFY(points[0].handles_broken && !points[0].handles_linear);
    QCOMPARE(state.selectedPoint, 0);
    QCOMPARE(state.selectedHandle, 2);
    QVERIFY(state.dragging && state.drawing && !closed);

    // The view's drag would pull the out-handle; the next click re-aims it.
    state.dragging = false;
    QVERIFY(!state.appendDrawingPoint(points, closed, QPointF(0.8, 0.1), px(80, 10), toPixels,
                                      12.0));
    QCOMPARE(points.size(), 2);
    VERIFY_NEAR(points[0].outHandle, QPointF(0.4, 0.3));
    VERIFY_NEAR(points[0].inHandle, QPointF(-0.1, 0.4));
    VERIFY_NEAR(points[1].inHandle, QPointF(0.6, 0.2));
    VERIFY_NEAR(points[1].outHandle, QPointF(1.0, 0.0));
    QCOMPARE(state.selectedPoint, 1);
    QCOMPARE(state.selectedHandle, 2);
    QVERIFY(state.dragging);
}

void TestCurveMaskEditing::appendAtSamePositionUsesFallbackOffset()
{
    CurveMaskEditState state = drawingState();
    const PointList points = drawClicks(state, {{0.5, 0.5}, {0.5, 0.5}});
    QCOMPARE(points.size(), 2);
    VERIFY_NEAR(points[0].outHandle, QPointF(0.8, 0.5));
    VERIFY_NEAR(points[1].inHandle, QPointF(0.2, 0.5));
    VERIFY_NEAR(points[1].outHandle, QPointF(0.8, 0.5));
}

void TestCurveMaskEditing::appendOrClose_data()
{
    QTest::addColumn<QList<QPointF>>("drawn");
    QTest::addColumn<QPointF>("pointerOffset");  // pixels from the mapped first anchor
    QTest::addColumn<bool>("closes");

    const QList<QPointF> two = {{0.1, 0.1}, {0.9, 0.1}};
    const QList<QPointF> three = {{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.8}};
    QTest::newRow("two points cannot close") << two << QPointF(0, 0) << false;
    QTest::newRow("three points, on the first") << three << QPointF(0, 0) << true;
    QTest::newRow("three points, at the closing distance") << three << QPointF(0, 12) << true;
    QTest::newRow("three points, just beyond") << three << QPointF(12.01, 0) << false;
    QTest::newRow("three points, diagonal within") << three << QPointF(8, 8) << true;
    QTest::newRow("three points, diagonal beyond") << three << QPointF(9, 9) << false;
}

void TestCurveMaskEditing::appendOrClose()
{
    QFETCH(QList<QPointF>, drawn);
    QFETCH(QPointF, pointerOffset);
    QFETCH(bool, closes);

    CurveMaskEditState state = drawingState();
    PointList points = drawClicks(state, drawn);
    state.closeHighlighted = true;
    bool closed = false;
    const QPointF pointer = toPixels(drawn.first()) + pointerOffset;
    const QPointF click = (pointer - QPointF(10, 20)) / 100.0;
    QCOMPARE(state.appendDrawingPoint(points, closed, click, pointer, toPixels, 12.0), closes);
    QCOMPARE(closed, closes);
    if (closes) {
        QCOMPARE(points.size(), drawn.size());
        QCOMPARE(state.selectedPoint, 0);
        QCOMPARE(state.selectedHandle, 0);
        QVERIFY(!state.drawing && !state.dragging && !state.closeHighlighted);
        // Once closed, further clicks change nothing.
        QVERIFY(!state.appendDrawingPoint(points, closed, click, pointer, toPixels, 12.0));
        QCOMPARE(points.size(), drawn.size());
    } else {
        QCOMPARE(points.size(), drawn.size() + 1);
        VERIFY_NEAR(points.last().anchor, click);
        QCOMPARE(state.selectedPoint, int(drawn.size()));
        QVERIFY(state.drawing && state.dragging);
    }
}

void TestCurveMaskEditing::closingStraightensClosingSegment_data()
{
    QTest::addColumn<QList<QPointF>>("drawn");
    QTest::addColumn<QPointF>("offset");

    QTest::newRow("triangle") << QList<QPointF>{{0.1, 0.1}, {0.9, 0.1}, {0.4, 0.7}}
                              << QPointF(-0.1, -0.2);
    QTest::newRow("last point on the first")
        << QList<QPointF>{{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.9}, {0.2, 0.2}} << QPointF(0.3, 0);
}

void TestCurveMaskEditing::closingStraightensClosingSegment()
{
    QFETCH(QList<QPointF>, drawn);
    QFETCH(QPointF, offset);

    CurveMaskEditState state = drawingState();
    PointList points;
    bool closed = false;
    for (const QPointF &c : drawn)
        state.appendDrawingPoint(points, closed, c, px(-500, -500), toPixels, 12.0);
    QCOMPARE(points.size(), drawn.size());
    const PointList before = points;

    QVERIFY(state.appendDrawingPoint(points, closed, drawn.first(), toPixels(drawn.first()),
                                     toPixels, 12.0));
    QVERIFY(closed);
    VERIFY_NEAR(points.last().outHandle, points.last().anchor + offset);
    VERIFY_NEAR(points.first().inHandle, points.first().anchor - offset);
    // Only those two handles change.
    for (int i = 0; i < points.size(); ++i) {
        VERIFY_NEAR(points[i].anchor, before[i].anchor);
        if (i != 0)
            VERIFY_NEAR(points[i].inHandle, before[i].inHandle);
        if (i != points.size() - 1)
            VERIFY_NEAR(points[i].outHandle, before[i].outHandle);
    }
}

void TestCurveMaskEditing::toggleHandles_data()
{
    QTest::addColumn<int>("startMode");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("endMode");
    QTest::addColumn<QPointF>("inHandle");
    QTest::addColumn<QPointF>("outHandle");

    // Anchors (0,0), (0.6,0), (0.6,0.9); the middle point's out-handle is (0.7,0.2).
    QTest::newRow("linear to broken, first point of open curve")
        << int(Linear) << 0 << false << int(Broken) << QPointF(-0.1, 0) << QPointF(0.2, 0);
    QTest::newRow("linear to broken, first point of closed curve")
        << int(Linear) << 0 << true << int(Broken) << QPointF(0.2, 0.3) << QPointF(0.2, 0);
    QTest::newRow("linear to broken, last point of open curve")
        << int(Linear) << 2 << false << int(Broken) << QPointF(0.6, 0.6) << QPointF(0.7, 0.9);
    QTest::newRow("linear to broken, last point of closed curve")
        << int(Linear) << 2 << true << int(Broken) << QPointF(0.6, 0.6) << QPointF(0.4, 0.6);
    QTest::newRow("linear to broken, middle point")
        << int(Linear) << 1 << false << int(Broken) << QPointF(0.4, 0) << QPointF(0.6, 0.3);
    QTest::newRow("broken to smooth mirrors the out-handle")
        << int(Broken) << 1 << false << int(Smooth) << QPointF(0.5, -0.2) << QPointF(0.7, 0.2);
    QTest::newRow("smooth to linear") << int(Smooth) << 1 << true << int(Linear) << QPointF(0.6, 0)
                                      << QPointF(0.6, 0);
}

void TestCurveMaskEditing::toggleHandles()
{
    QFETCH(int, startMode);
    QFETCH(int, index);
    QFETCH(bool, closed);
    QFETCH(int, endMode);
    QFETCH(QPointF, inHandle);
    QFETCH(QPointF, outHandle);

    PointList points = {
        makePoint({0, 0}, {-0.2, 0.1}, {0.1, -0.1}),
        makePoint({0.6, 0}, {0.3, 0.3}, {0.7, 0.2}),
        makePoint({0.6, 0.9}, {0.5, 0.8}, {0.9, 1.0}),
    };
    CurveMaskPoint &p = points[index];
    p.handles_broken = startMode == Broken;
    p.handles_linear = startMode == Linear;
    if (startMode == Linear)
        p.inHandle = p.outHandle = p.anchor;
    const PointList before = points;

    CurveMaskEditState state;
    state.selectedPoint = index;
    state.selectedHandle = 2;
    state.dragging = true;
    QVERIFY(state.toggleSelectedPointHandles(points, closed));
    QCOMPARE(int(modeOf(points[index])), endMode);
    VERIFY_NEAR(points[index].anchor, before[index].anchor);
    VERIFY_NEAR(points[index].inHandle, inHandle);
    VERIFY_NEAR(points[index].outHandle, outHandle);
    QCOMPARE(state.selectedPoint, index);
    QCOMPARE(state.selectedHandle, 0);
    QVERIFY(!state.dragging);
    for (int i = 0; i < points.size(); ++i)
        if (i != index)
            QCOMPARE(points[i], before[i]);
}

void TestCurveMaskEditing::toggleCyclesBackToStart()
{
    PointList points = straightL();
    points[1].handles_linear = true;
    points[1].handles_broken = false;
    points[1].inHandle = points[1].outHandle = points[1].anchor;
    const PointList start = points;

    CurveMaskEditState state;
    state.selectedPoint = 1;
    const QList<Mode> expected = {Broken, Smooth, Linear};
    for (Mode mode : expected) {
        QVERIFY(state.toggleSelectedPointHandles(points, true));
        QCOMPARE(int(modeOf(points[1])), int(mode));
    }
    QCOMPARE(points, start);
}

void TestCurveMaskEditing::toggleNeedsValidSelection_data()
{
    QTest::addColumn<int>("selected");
    QTest::newRow("none") << -1;
    QTest::newRow("past the end") << 3;
    QTest::newRow("far below") << -7;
}

void TestCurveMaskEditing::toggleNeedsValidSelection()
{
    QFETCH(int, selected);
    PointList points = straightL();
    CurveMaskEditState state;
    state.selectedPoint = selected;
    state.selectedHandle = 2;
    state.dragging = true;
    const CurveMaskEditState before = state;
    QVERIFY(!state.toggleSelectedPointHandles(points, true));
    QCOMPARE(points, straightL());
    QCOMPARE(state, before);

    PointList none;
    state.selectedPoint = 0;
    QVERIFY(!state.toggleSelectedPointHandles(none, true));
}

void TestCurveMaskEditing::pickHandle_data()
{
    QTest::addColumn<PointList>("points");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<double>("reach");
    QTest::addColumn<int>("point");   // -1: nothing picked
    QTest::addColumn<int>("handle");

    const PointList curve = {
        makePoint({0.1, 0.1}, {0.0, 0.1}, {0.3, 0.1}),
        makePoint({0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, false, true),  // linear
        makePoint({0.9, 0.2}, {0.9, 0.0}, {0.9, 0.4}),
    };
    QTest::newRow("anchor") << curve << px(10, 10) << 9.0 << 0 << 0;
    QTest::newRow("in-handle") << curve << px(91, 1) << 9.0 << 2 << 1;
    QTest::newRow("out-handle") << curve << px(28, 12) << 9.0 << 0 << 2;
    QTest::newRow("linear point gives its anchor") << curve << px(50, 51) << 9.0 << 1 << 0;
    QTest::newRow("nearest of two in reach") << curve << px(84, 30) << 20.0 << 2 << 0;
    QTest::newRow("just within reach") << curve << px(10, 18.9) << 9.0 << 0 << 0;
    QTest::newRow("at the reach is out") << curve << px(50, 59) << 9.0 << -1 << -1;
    QTest::newRow("nothing near") << curve << px(70, 70) << 9.0 << -1 << -1;
    QTest::newRow("empty curve") << PointList() << px(10, 10) << 9.0 << -1 << -1;

    // Equal distances: the earlier point wins.
    const PointList twins = {
        makePoint({0.2, 0.5}, {0.0, 0.0}, {0.0, 0.0}),
        makePoint({0.4, 0.5}, {1.0, 1.0}, {1.0, 1.0}),
    };
    QTest::newRow("tie goes to the earlier point") << twins << px(30, 50) << 12.0 << 0 << 0;
    // Within one point a handle on the anchor never beats the anchor.
    const PointList lone = {makePoint({0.3, 0.3}, {0.3, 0.3}, {0.32, 0.3})};
    QTest::newRow("anchor beats its own in-handle") << lone << px(30, 30) << 9.0 << 0 << 0;
    QTest::newRow("out-handle nearer than anchor") << lone << px(33, 30) << 9.0 << 0 << 2;
}

void TestCurveMaskEditing::pickHandle()
{
    QFETCH(PointList, points);
    QFETCH(QPointF, pointer);
    QFETCH(double, reach);
    QFETCH(int, point);
    QFETCH(int, handle);

    CurveMaskEditState state;
    state.selectedPoint = 1;
    state.selectedHandle = 1;
    const CurveMaskEditState before = state;
    const bool picked = state.pickHandle(points, pointer, toPixels, reach);
    QCOMPARE(picked, point >= 0);
    if (!picked) {
        QCOMPARE(state, before);
        return;
    }
    QCOMPARE(state.selectedPoint, point);
    QCOMPARE(state.selectedHandle, handle);
    QVERIFY(state.dragging);
}

void TestCurveMaskEditing::insertPoint_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<double>("reach");
    QTest::addColumn<int>("index");   // -1: nothing inserted
    QTest::addColumn<QPointF>("anchor");

    QTest::newRow("middle of first segment") << false << px(50, 3) << 12.0 << 1 << QPointF(0.5, 0);
    QTest::newRow("quarter of second segment") << false << px(97, 25) << 12.0 << 2
                                               << QPointF(1, 0.25);
    QTest::newRow("just within reach") << false << px(50, 11.5) << 12.0 << 1 << QPointF(0.5, 0);
    QTest::newRow("out of reach") << false << px(50, 12.5) << 12.0 << -1 << QPointF();
    QTest::newRow("open curve has no closing segment") << false << px(50, 50) << 12.0 << -1
                                                       << QPointF();
    QTest::newRow("closing segment appends at the end") << true << px(50, 50) << 12.0 << 3
                                                        << QPointF(0.5, 0.5);
    // End points are not sampled: on the first anchor the nearest sample is t = 1/80.
    QTest::newRow("on an anchor splits next to it") << false << px(0, 0) << 12.0 << 1
                                                    << QPointF(1.0 / 80, 0);
}

void TestCurveMaskEditing::insertPoint()
{
    QFETCH(bool, closed);
    QFETCH(QPointF, pointer);
    QFETCH(double, reach);
    QFETCH(int, index);
    QFETCH(QPointF, anchor);

    PointList points = straightL();
    CurveMaskEditState state;
    state.selectedPoint = 2;
    state.selectedHandle = 2;
    state.dragging = true;
    const CurveMaskEditState before = state;
    const bool inserted = state.insertPointOnCurve(points, closed, pointer, toPixels, reach);
    QCOMPARE(inserted, index >= 0);
    if (!inserted) {
        QCOMPARE(points, straightL());
        QCOMPARE(state, before);
        return;
    }
    QCOMPARE(points.size(), 4);
    VERIFY_NEAR(points[index].anchor, anchor);
    QVERIFY(points[index].handles_broken && !points[index].handles_linear);
    QCOMPARE(state.selectedPoint, index);
    QCOMPARE(state.selectedHandle, 0);
    QVERIFY(!state.dragging);
}

void TestCurveMaskEditing::insertKeepsCurveShape_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("segment");
    QTest::addColumn<int>("sample");  // t = sample / 80

    QTest::newRow("first segment, t = 0.3") << false << 0 << 24;
    QTest::newRow("second segment, t = 0.75") << false << 1 << 60;
    QTest::newRow("closing segment, t = 0.5") << true << 2 << 40;
}

void TestCurveMaskEditing::insertKeepsCurveShape()
{
    QFETCH(bool, closed);
    QFETCH(int, segment);
    QFETCH(int, sample);

    // A bent, asymmetric curve with smooth, broken and linear points.
    const PointList original = {
        makePoint({0.1, 0.2}, {0.0, 0.4}, {0.5, -0.1}, false),
        makePoint({0.9, 0.3}, {0.8, 0.0}, {1.1, 0.8}),
        makePoint({0.4, 0.9}, {0.7, 1.1}, {0.1, 0.7}),
    };
    const int n = int(original.size());
    const CurveMaskPoint &a = original[segment];
    const CurveMaskPoint &b = original[(segment + 1) % n];
    const double t = sample / 80.0;
    const QPointF target = bernstein(a.anchor, a.outHandle, b.inHandle, b.anchor, t);

    PointList points = original;
    CurveMaskEditState state;
    QVERIFY(state.insertPointOnCurve(points, closed, toPixels(target), toPixels, 12.0));
    QCOMPARE(points.size(), n + 1);
    const int at = segment + 1 == n ? n : segment + 1;
    QCOMPARE(state.selectedPoint, at);
    VERIFY_NEAR(points[at].anchor, target);

    // The old segment, walked end to end, runs along the two new ones.
    const CurveMaskPoint &na = points[segment];
    const CurveMaskPoint &mid = points[at];
    const CurveMaskPoint &nb = points[(at + 1) % (n + 1)];
    for (int j = 0; j <= 20; ++j) {
        const double s = j / 20.0;
        const QPointF old = bernstein(a.anchor, a.outHandle, b.inHandle, b.anchor, s);
        const QPointF now = s <= t
            ? bernstein(na.anchor, na.outHandle, mid.inHandle, mid.anchor, s / t)
            : bernstein(mid.anchor, mid.outHandle, nb.inHandle, nb.anchor, (s - t) / (1 - t));
        VERIFY_NEAR(now, old);
    }
    // Points away from the split keep everything, including their modes.
    QCOMPARE(modeOf(points[segment]), modeOf(original[segment]));
    QCOMPARE(nb.anchor, b.anchor);
    QCOMPARE(nb.outHandle, b.outHandle);
}

void TestCurveMaskEditing::dragHandle_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("selectedPoint");
    QTest::addColumn<int>("handle");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("endMode");
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("inHandle");
    QTest::addColumn<QPointF>("outHandle");

    // Point 1: anchor (0.5,0.5), in (0.3,0.5), out (0.7,0.5); dragged to (0.6,0.2).
    const QPointF a(0.5, 0.5), in(0.3, 0.5), out(0.7, 0.5), to(0.6, 0.2);
    QTest::newRow("anchor carries its handles") << int(Smooth) << 1 << 0 << true << true
                                                << int(Smooth) << to << QPointF(0.4, 0.2)
                                                << QPointF(0.8, 0.2);
    QTest::newRow("smooth in-handle mirrors") << int(Smooth) << 1 << 1 << true << true
                                              << int(Smooth) << a << to << QPointF(0.4, 0.8);
    QTest::newRow("smooth in-handle alone without mirror")
        << int(Smooth) << 1 << 1 << false << true << int(Smooth) << a << to << out;
    QTest::newRow("smooth out-handle mirrors") << int(Smooth) << 1 << 2 << true << true
                                               << int(Smooth) << a << QPointF(0.4, 0.8) << to;
    QTest::newRow("broken in-handle moves alone") << int(Broken) << 1 << 1 << true << true
                                                  << int(Broken) << a << to << out;
    QTest::newRow("broken out-handle moves alone") << int(Broken) << 1 << 2 << true << true
                                                   << int(Broken) << a << in << to;
    QTest::newRow("linear point breaks to let the handle go")
        << int(Linear) << 1 << 1 << true << true << int(Broken) << a << to << a;
    QTest::newRow("linear anchor drag keeps it linear")
        << int(Linear) << 1 << 0 << true << true << int(Linear) << to << to << to;
    QTest::newRow("no handle") << int(Smooth) << 1 << -1 << true << false << int(Smooth) << a
                               << in << out;
    QTest::newRow("unknown handle") << int(Smooth) << 1 << 3 << true << false << int(Smooth) << a
                                    << in << out;
    QTest::newRow("no point") << int(Smooth) << -1 << 0 << true << false << int(Smooth) << a
                              << in << out;
    QTest::newRow("point past the end") << int(Smooth) << 3 << 0 << true << false << int(Smooth)
                                        << a << in << out;
}

void TestCurveMaskEditing::dragHandle()
{
    QFETCH(int, mode);
    QFETCH(int, selectedPoint);
    QFETCH(int, handle);
    QFETCH(bool, mirror);
    QFETCH(bool, accepted);
    QFETCH(int, endMode);
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, inHandle);
    QFETCH(QPointF, outHandle);

    PointList points = straightL();
    CurveMaskPoint &p = points[1];
    p.anchor = QPointF(0.5, 0.5);
    p.inHandle = QPointF(0.3, 0.5);
    p.outHandle = QPointF(0.7, 0.5);
    p.handles_broken = mode == Broken;
    p.handles_linear = mode == Linear;
    if (mode == Linear)
        p.inHandle = p.outHandle = p.anchor;
    const PointList before = points;

    CurveMaskEditState state;
    state.selectedPoint = selectedPoint;
    state.selectedHandle = handle;
    state.dragging = true;
    const CurveMaskEditState stateBefore = state;
    QCOMPARE(state.dragSelectedHandle(points, QPointF(0.6, 0.2), mirror), accepted);
    QCOMPARE(state, stateBefore);
    if (!accepted) {
        QCOMPARE(points, before);
        return;
    }
    QCOMPARE(int(modeOf(points[1])), endMode);
    VERIFY_NEAR(points[1].anchor, anchor);
    VERIFY_NEAR(points[1].inHandle, inHandle);
    VERIFY_NEAR(points[1].outHandle, outHandle);
    QCOMPARE(points[0], before[0]);
    QCOMPARE(points[2], before[2]);
}

void TestCurveMaskEditing::deletePoint_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<int>("newSelected");
    QTest::addColumn<double>("selectedAnchorX");  // anchor x of the point selected afterwards

    // Point i has its anchor at x = i / 10.
    QTest::newRow("three points are the minimum") << 3 << 1 << false << 1 << 0.1;
    QTest::newRow("middle point, the next follows") << 4 << 1 << true << 1 << 0.2;
    QTest::newRow("first point") << 5 << 0 << true << 0 << 0.1;
    QTest::newRow("last point selects the new last") << 4 << 3 << true << 2 << 0.2;
    QTest::newRow("no selection") << 4 << -1 << false << -1 << 0.0;
    QTest::newRow("selection past the end") << 4 << 4 << false << 4 << 0.0;
}

void TestCurveMaskEditing::deletePoint()
{
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(bool, deleted);
    QFETCH(int, newSelected);
    QFETCH(double, selectedAnchorX);

    PointList points;
    for (int i = 0; i < count; ++i) {
        const QPointF a(i / 10.0, 0.5);
        points.append(makePoint(a, a - QPointF(0.01, 0), a + QPointF(0.01, 0)));
    }
    const PointList before = points;
    CurveMaskEditState state;
    state.selectedPoint = selected;
    state.selectedHandle = 2;
    state.dragging = true;
    const CurveMaskEditState stateBefore = state;

    QCOMPARE(state.deleteSelectedPoint(points), deleted);
    if (!deleted) {
        QCOMPARE(points, before);
        QCOMPARE(state, stateBefore);
        return;
    }
    QCOMPARE(points.size(), count - 1);
    QCOMPARE(state.selectedPoint, newSelected);
    QCOMPARE(state.selectedHandle, 0);
    QVERIFY(!state.dragging);
    QCOMPARE(points[newSelected].anchor.x(), selectedAnchorX);
    QVERIFY(!points.contains(before[selected]));
}

QTEST_MAIN(TestCurveMaskEditing)
#include "tst_curvemaskediting.moc"
