// The real canvas widget driven with mouse and key events: picking, the tool handles,
// selection clicks, snapping, curve-mask drawing and the keys.
#include <QtTest>

#include "tests/canvas/canvas_test_fixtures.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace {

// Canvas point (x, y) is widget pixel (300 + 100x, 200 - 100y) on the prepared canvas.
QPoint at(double x, double y)
{
    return QPoint(int(std::lround(300 + 100 * x)), int(std::lround(200 - 100 * y)));
}

void send(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

void press(QWidget *w, const QPoint &pos, Qt::KeyboardModifiers modifiers = {})
{
    send(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, modifiers);
}

void moveTo(QWidget *w, const QPoint &pos, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButtons buttons = Qt::LeftButton)
{
    send(w, QEvent::MouseMove, pos, Qt::NoButton, buttons, modifiers);
}

void release(QWidget *w, const QPoint &pos, Qt::KeyboardModifiers modifiers = {})
{
    send(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, modifiers);
}

void click(QWidget *w, const QPoint &pos, Qt::KeyboardModifiers modifiers = {})
{
    press(w, pos, modifiers);
    release(w, pos, modifiers);
}

// A press, `steps` moves of `step` each, and a release.
void drag(QWidget *w, QPoint from, const QPoint &step, int steps, Qt::KeyboardModifiers modifiers = {})
{
    press(w, from, modifiers);
    for (int i = 0; i < steps; ++i) {
        from += step;
        moveTo(w, from, modifiers);
    }
    release(w, from, modifiers);
}

void key(QWidget *w, int qtKey, quint32 scanCode, quint32 virtualKey, const QString &text,
         Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, scanCode, virtualKey, 0, text);
    QApplication::sendEvent(w, &event);
}

// A picture that covers w x h widget pixels at zoom 100 (ten source pixels to a widget pixel).
QImage squarePixels(int w, int h)
{
    QImage image(10 * w, 10 * h, QImage::Format_RGBA8888);
    image.fill(Qt::gray);
    return image;
}

bool near(double a, double b, double tolerance = 1e-6)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

class TestCanvasTools : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void init();
    void cleanup() { m_canvas.reset(); }
    void pressWithoutHandleMovesInEveryMode_data();
    void pressWithoutHandleMovesInEveryMode();
    void handleWinsOverObjectBelow();
    void ctrlClickToggles();
    void emptyBoardPans();
    void resizeKeepsTheOppositeEdge();
    void cropWindowStopsAtTheEdges();
    void shiftRotatesInQuarterTurns();
    void commentsDoNotRotate();
    void snapHoldsAndBreaksFree_data();
    void snapHoldsAndBreaksFree();
    void snapNeverPullsBackwards();
    void gridSnapSteps();
    void dragIsOneUndoEntry();
    void curveMaskDrawingCloses();
    void curvePointsEditAndDelete();
    void keys_data();
    void keys();

private:
    TestCanvas &canvas() { return *m_canvas; }
    std::unique_ptr<TestCanvas> m_canvas;
};

void TestCanvasTools::init()
{
    m_canvas = std::make_unique<TestCanvas>();
    prepareShownCanvas(*m_canvas);
}

void TestCanvasTools::pressWithoutHandleMovesInEveryMode_data()
{
    QTest::addColumn<int>("mode");
    for (int mode = 0; mode <= 5; ++mode)
        QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(mode))) << mode;
}

void TestCanvasTools::pressWithoutHandleMovesInEveryMode()
{
    QFETCH(int, mode);
    canvas().objects = {pictureObject(squarePixels(100, 100), -1.5, 0), pictureObject(squarePixels(100, 100), 1.5, 0)};
    canvas().selectObject(0);
    canvas().setTransformMode(CanvasWidget::TransformMode(mode));
    drag(&canvas(), at(1.5, 0), QPoint(10, -5), 2);
    QCOMPARE(canvas().currentIndex, 1);
    QVERIFY(near(canvas().objects[1].x, 1.7) && near(canvas().objects[1].y, 0.1));
    QCOMPARE(canvas().objects[0].x, -1.5);
    QCOMPARE(canvas().undoStack.size(), 1);
}

void TestCanvasTools::handleWinsOverObjectBelow()
{
    canvas().objects = {pictureObject(squarePixels(100, 100), 0, 0), pictureObject(squarePixels(100, 100), 0.6, 0)};
    canvas().selectObject(0);
    // The x shaft of the move gizmo, where the second (upper) object also lies.
    QCOMPARE(canvas().hitTestHandle(QPointF(330, 200)), 1);
    QCOMPARE(canvas().pickObjectAt(QPointF(330, 200)).first, 1);
    drag(&canvas(), QPoint(330, 200), QPoint(10, 8), 3);
    QCOMPARE(canvas().currentIndex, 0);
    QCOMPARE(canvas().selectedIndices, QList<int>({0}));
    QVERIFY(near(canvas().objects[0].x, 0.3) && near(canvas().objects[0].y, 0.0));
    QCOMPARE(canvas().objects[1].x, 0.6);
}

void TestCanvasTools::ctrlClickToggles()
{
    for (int i = 0; i < 3; ++i)
        canvas().objects.append(pictureObject(squarePixels(50, 50), -1 + i, 1));
    // Clicks land below and left of the centres, away from the current object's move gizmo.
    const auto on = [](int object) { return at(-1 + object - 0.15, 1 - 0.15); };
    click(&canvas(), on(0));
    const struct {
        int object;
        QList<int> selection;
        int current;
    } steps[] = {{2, {0, 2}, 2}, {2, {0}, 0}, {1, {0, 1}, 1}, {1, {0}, 0}, {0, {}, -1}};
    for (const auto &step : steps) {
        press(&canvas(), on(step.object), Qt::ControlModifier);
        QCOMPARE(canvas().dragKind, 0);
        release(&canvas(), on(step.object), Qt::ControlModifier);
        QCOMPARE(canvas().selectedIndices, step.selection);
        QCOMPARE(canvas().currentIndex, step.current);
    }
    click(&canvas(), on(1));
    click(&canvas(), at(0, -1.5), Qt::ControlModifier);
    QVERIFY(canvas().selectedIndices.isEmpty());
    QCOMPARE(canvas().objects[1].x, 0.0);
}

void TestCanvasTools::emptyBoardPans()
{
    canvas().objects = {pictureObject(squarePixels(100, 100), 0, 0)};
    canvas().selectObject(0);
    drag(&canvas(), at(2, 1), QPoint(7, 3), 2);
    QVERIFY(canvas().selectedIndices.isEmpty());
    QCOMPARE(canvas().panX, 14.0);
    QCOMPARE(canvas().panY, 6.0);
    canvas().selectObject(0);
    send(&canvas(), QEvent::MouseButtonPress, at(0, 0), Qt::RightButton, Qt::RightButton, {});
    send(&canvas(), QEvent::MouseMove, at(0, 0) + QPoint(5, 0), Qt::NoButton, Qt::RightButton, {});
    send(&canvas(), QEvent::MouseButtonRelease, at(0, 0) + QPoint(5, 0), Qt::RightButton, Qt::NoButton, {});
    QCOMPARE(canvas().panX, 19.0);
    QCOMPARE(canvas().selectedIndices, QList<int>({0}));
    QCOMPARE(canvas().objects[0].x, 0.0);
    QVERIFY(canvas().undoStack.isEmpty());
}

void TestCanvasTools::resizeKeepsTheOppositeEdge()
{
    canvas().objects = {pictureObject(squarePixels(100, 100), 0, 0)};
    canvas().selectObject(0);
    canvas().setTransformMode(CanvasWidget::Resize);
    QCOMPARE(canvas().hitTestHandle(QPointF(350, 200)), 10);
    drag(&canvas(), QPoint(350, 200), QPoint(25, 3), 2);
    QVERIFY(near(canvas().objects[0].scaleX, 1.5));
    QVERIFY(near(canvas().objects[0].scaleY, 1.0));
    QVERIFY(near(canvas().objects[0].x, 0.25));
    // Beyond the opposite edge: 4 pixels wide, never mirrored, the left edge still in place.
    drag(&canvas(), QPoint(400, 200), QPoint(-300, 0), 1);
    QVERIFY(near(canvas().objects[0].scaleX, 0.04));
    QVERIFY(near(canvas().objects[0].x - canvas().objectScaledWidth(canvas().objects[0]) / 2, -0.5));
}

void TestCanvasTools::cropWindowStopsAtTheEdges()
{
    CanvasWidget::Object o = pictureObject(squarePixels(200, 100), 0, 0);
    o.cropLeft = o.cropTop = 0.25;
    o.cropRight = o.cropBottom = 0.75;
    canvas().objects = {o};
    canvas().selectObject(0);
    canvas().setTransformMode(CanvasWidget::Crop);
    QCOMPARE(canvas().hitTestHandle(QPointF(300, 200)), 25);
    drag(&canvas(), QPoint(300, 200), QPoint(60, -40), 5);
    const CanvasWidget::Object &c = canvas().objects[0];
    QVERIFY(near(c.cropLeft, 0.5) && near(c.cropRight, 1.0));
    QVERIFY(near(c.cropTop, 0.0) && near(c.cropBottom, 0.5));
    // Edges: the left edge stops 0.001 before the right one.
    QCOMPARE(canvas().hitTestHandle(canvas().canvasToWidget(QPointF(0.0, 0.25))), 17);
    drag(&canvas(), canvas().canvasToWidget(QPointF(0.0, 0.25)).toPoint(), QPoint(500, 0), 1);
    QVERIFY(near(canvas().objects[0].cropLeft, 0.999));
}

void TestCanvasTools::shiftRotatesInQuarterTurns()
{
    CanvasWidget::Object o = pictureObject(squarePixels(100, 100), 0, 0);
    o.rotation = 10;
    canvas().objects = {o};
    canvas().selectObject(0);
    canvas().setTransformMode(CanvasWidget::Rotate);
    const double R = rotationRingRadius(QSizeF(100, 100));
    const auto ring = [R](double degrees) {
        const double a = degrees * M_PI / 180;
        return QPoint(int(std::lround(300 + R * std::cos(a))), int(std::lround(200 - R * std::sin(a))));
    };
    QCOMPARE(canvas().hitTestHandle(ring(0)), 4);
    press(&canvas(), ring(0), Qt::ShiftModifier);
    const struct {
        double angle;
        bool shift;
        double rotation;
    } steps[] = {{30, true, 10}, {60, true, 100}, {100, true, 100}, {140, true, 190}, {150, false, 160}, {155, false, 165}};
    for (const auto &step : steps) {
        moveTo(&canvas(), ring(step.angle), step.shift ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY2(near(canvas().objects[0].rotation, step.rotation, 1.0),
                 qPrintable(QStringLiteral("at %1: %2").arg(step.angle).arg(canvas().objects[0].rotation)));
    }
    // Crossing the pivot within 4 pixels turns nothing.
    const double before = canvas().objects[0].rotation;
    moveTo(&canvas(), QPoint(301, 201));
    moveTo(&canvas(), QPoint(299, 199));
    QCOMPARE(canvas().objects[0].rotation, before);
    release(&canvas(), QPoint(299, 199));
    QCOMPARE(canvas().undoStack.size(), 1);
}

void TestCanvasTools::commentsDoNotRotate()
{
    canvas().addCommentObject();
    canvas().setTransformMode(CanvasWidget::Rotate);
    QCOMPARE(canvas().currentIndex, 0);
    // Dragging the circle marker (part 1) moves the marker only.
    const double labelX = canvas().objects[0].x + canvas().objects[0].commentLabelOffsetX;
    drag(&canvas(), at(0, 0), QPoint(20, 0), 1);
    QCOMPARE(canvas().objects[0].rotation, 0.0);
    QVERIFY(near(canvas().objects[0].x, 0.2));
    QVERIFY(near(canvas().objects[0].x + canvas().objects[0].commentLabelOffsetX, labelX));
}

void TestCanvasTools::snapHoldsAndBreaksFree_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("snap to guides") << true << Qt::KeyboardModifiers();
    QTest::newRow("shift held") << false << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void TestCanvasTools::snapHoldsAndBreaksFree()
{
    QFETCH(bool, option);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    canvas().setSnapEnabled(option);
    // A's right edge at widget x 200, B's left edge at 250.
    canvas().objects = {pictureObject(squarePixels(100, 100), -1.5, 0), pictureObject(squarePixels(100, 100), 0, 0)};
    canvas().selectObject(0);
    QPoint p = at(-1.5, 0);
    press(&canvas(), p, modifiers);
    const auto rightEdge = [this] { return 300 + 100 * canvas().objects[0].x + 50; };
    const double expected[] = {210, 220, 230, 250, 250, 268.1, 278.1};
    for (double edge : expected) {
        p += QPoint(10, 0);
        moveTo(&canvas(), p, modifiers);
        QVERIFY2(near(rightEdge(), edge, 1e-6), qPrintable(QStringLiteral("%1 instead of %2").arg(rightEdge()).arg(edge)));
    }
    release(&canvas(), p, modifiers);
    QVERIFY(!canvas().snapActive);

    // Without the option or Shift nothing snaps.
    canvas().setSnapEnabled(false);
    canvas().objects[0].x = -1.5;
    drag(&canvas(), at(-1.5, 0), QPoint(10, 0), 4);
    QVERIFY(near(rightEdge(), 240));
}

void TestCanvasTools::snapNeverPullsBackwards()
{
    canvas().setSnapEnabled(true);
    // A's right edge 5 pixels past B's left edge; moving on to the right leaves it behind.
    canvas().objects = {pictureObject(squarePixels(100, 100), -0.95, 0), pictureObject(squarePixels(100, 100), 0, 0)};
    canvas().selectObject(0);
    drag(&canvas(), at(-0.95, 0), QPoint(1, 0), 1);
    QVERIFY(near(canvas().objects[0].x, -0.94));
    drag(&canvas(), at(-0.94, 0), QPoint(-2, 0), 1);
    // Moving left, B's left edge is ahead again and within reach: the edge lands on it.
    QVERIFY(near(canvas().objects[0].x, -1.0));
}

void TestCanvasTools::gridSnapSteps()
{
    canvas().gridVisible = true;
    canvas().objects = {pictureObject(squarePixels(100, 100), 0.05, 0.11)};
    canvas().selectObject(0);
    QPoint p = at(0.05, 0.11);
    press(&canvas(), p, Qt::ShiftModifier);
    const struct {
        int dx;
        double x;
    } steps[] = {{3, 0.0}, {10, 0.2}, {13, 0.4}, {-30, 0.0}};
    for (const auto &step : steps) {
        p += QPoint(step.dx, 0);
        moveTo(&canvas(), p, Qt::ShiftModifier);
        QVERIFY2(near(canvas().objects[0].x, step.x), qPrintable(QString::number(canvas().objects[0].x)));
        QVERIFY(near(canvas().objects[0].y, 0.2));
    }
    release(&canvas(), p, Qt::ShiftModifier);
    // Without Shift the move is free again.
    drag(&canvas(), at(0, 0.2), QPoint(3, 0), 1);
    QVERIFY(near(canvas().objects[0].x, 0.03));
}

void TestCanvasTools::dragIsOneUndoEntry()
{
    canvas().objects = {pictureObject(squarePixels(100, 100), 0, 0)};
    canvas().selectObject(0);
    drag(&canvas(), at(0, 0), QPoint(4, 4), 5);
    QCOMPARE(canvas().undoStack.size(), 1);
    QCOMPARE(canvas().undoStack.first().objects[0].x, 0.0);
    click(&canvas(), at(0.2, -0.2));
    QCOMPARE(canvas().undoStack.size(), 1);
    drag(&canvas(), at(0.2, -0.2), QPoint(5, 0), 2);
    drag(&canvas(), at(0.3, -0.2), QPoint(-5, 0), 2);
    QCOMPARE(canvas().undoStack.size(), 3);
    QVERIFY(canvas().undo());
    QVERIFY(near(canvas().objects[0].x, 0.3));
}

void TestCanvasTools::curveMaskDrawingCloses()
{
    canvas().addCurveMaskObject();
    QCOMPARE(canvas().undoStack.size(), 1);
    click(&canvas(), QPoint(250, 170));
    click(&canvas(), QPoint(350, 170));
    // Two points: a click on the first anchor adds a third point instead of closing.
    click(&canvas(), QPoint(255, 172));
    QCOMPARE(canvas().objects[0].curvePoints.size(), 3);
    QVERIFY(!canvas().objects[0].curveClosed);
    // The pointer over the first anchor shows the close hint.
    moveTo(&canvas(), QPoint(258, 178), {}, Qt::NoButton);
    QVERIFY(canvas().curveEditState().closeHighlighted);
    QCOMPARE(canvas().cursor().shape(), Qt::PointingHandCursor);
    moveTo(&canvas(), QPoint(300, 300), {}, Qt::NoButton);
    QCOMPARE(canvas().cursor().shape(), Qt::CrossCursor);
    click(&canvas(), QPoint(262, 178)); // 14.4 pixels away: another point
    QCOMPARE(canvas().objects[0].curvePoints.size(), 4);
    click(&canvas(), QPoint(258, 176)); // 10 pixels away: closes
    QCOMPARE(canvas().objects[0].curvePoints.size(), 4);
    QVERIFY(canvas().objects[0].curveClosed);
    QVERIFY(!canvas().curveEditState().drawing);
    QCOMPARE(canvas().undoStack.size(), 1);
}

void TestCanvasTools::curvePointsEditAndDelete()
{
    canvas().addCurveMaskObject();
    for (const QPoint &p : {QPoint(250, 170), QPoint(350, 170), QPoint(350, 240), QPoint(250, 240)})
        click(&canvas(), p);
    click(&canvas(), QPoint(251, 171));
    QVERIFY(canvas().objects[0].curveClosed);
    const qsizetype entries = canvas().undoStack.size();
    const qint64 pictureKey = canvas().objects[0].image.cacheKey();

    // Dragging an anchor is one undo entry; a click on it that moves nothing is none.
    click(&canvas(), QPoint(350, 240));
    QCOMPARE(canvas().curveEditState().selectedPoint, 2);
    QCOMPARE(canvas().undoStack.size(), entries);
    drag(&canvas(), QPoint(350, 240), QPoint(5, 5), 3);
    QCOMPARE(canvas().undoStack.size(), entries + 1);
    QVERIFY(canvas().objects[0].image.cacheKey() != pictureKey);
    const QPointF moved = canvas().maskPointToWidget(canvas().objects[0], canvas().objects[0].curvePoints[2].anchor);
    QVERIFY(std::abs(moved.x() - 365) < 0.5 && std::abs(moved.y() - 255) < 0.5);

    // Delete keeps at least three points, then deletes the mask itself.
    key(&canvas(), Qt::Key_Delete, 119, 0xffff, QString());
    QCOMPARE(canvas().objects.size(), 1);
    QCOMPARE(canvas().objects[0].curvePoints.size(), 3);
    key(&canvas(), Qt::Key_Delete, 119, 0xffff, QString());
    QVERIFY(canvas().objects.isEmpty());
}

void TestCanvasTools::keys_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<quint32>("virtualKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("start");    // tool before the key
    QTest::addColumn<int>("mode");     // expected tool afterwards
    QTest::addColumn<int>("objects");  // expected object count afterwards
    QTest::addColumn<int>("undone");   // 1 when the edit was undone
    const int rotate = CanvasWidget::Rotate, scale = CanvasWidget::Scale;
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("W") << int(Qt::Key_W) << 25u << 0x77u << 0 << rotate << int(CanvasWidget::Translate) << 1 << 0;
    QTest::newRow("Cyrillic TSE on W") << 0x0426 << 25u << 0x6c3u << 0 << rotate << int(CanvasWidget::Translate)
                                       << 1 << 0;
    QTest::newRow("Cyrillic KA on R") << 0x041A << 27u << 0x6cbu << 0 << rotate << scale << 1 << 0;
    QTest::newRow("Cyrillic IE on T") << 0x0415 << 28u << 0x6c5u << 0 << rotate << int(CanvasWidget::Resize) << 1
                                      << 0;
    QTest::newRow("Cyrillic ES on C") << 0x0421 << 54u << 0x6d3u << 0 << rotate << int(CanvasWidget::Crop) << 1 << 0;
    QTest::newRow("Greek EPSILON on E") << 0x0395 << 26u << 0x7e5u << 0 << scale << rotate << 1 << 0;
    QTest::newRow("E with shift") << int(Qt::Key_E) << 26u << 0x45u << int(Qt::ShiftModifier) << scale << rotate << 1
                                  << 0;
    QTest::newRow("full stop") << int(Qt::Key_Period) << 60u << 46u << 0 << scale << scale << 1 << 0;
    QTest::newRow("keypad full stop") << int(Qt::Key_Period) << 91u << 0xffaeu << 0 << scale << scale << 1 << 0;
    QTest::newRow("A on the Q key of AZERTY") << int(Qt::Key_A) << 24u << 0x61u << 0 << rotate << rotate << 1 << 0;
    // Dvorak gives punctuation on the E, W and Z keys and its own letters elsewhere.
    QTest::newRow("Dvorak full stop on E") << int(Qt::Key_Period) << 26u << 46u << 0 << scale << scale << 1 << 0;
    QTest::newRow("Dvorak comma on W") << int(Qt::Key_Comma) << 25u << 44u << 0 << scale << scale << 1 << 0;
    QTest::newRow("Ctrl+Dvorak semicolon on Z") << int(Qt::Key_Semicolon) << 52u << 59u << ctrl << scale << scale
                                                << 1 << 0;
    QTest::newRow("Dvorak E on D") << int(Qt::Key_E) << 40u << 0x65u << 0 << scale << rotate << 1 << 0;
    QTest::newRow("Dvorak P on R") << int(Qt::Key_P) << 27u << 0x70u << 0 << rotate << rotate << 1 << 0;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 119u << 0xffffu << 0 << rotate << rotate << 0 << 0;
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << 52u << 0x7au << ctrl << rotate << rotate << 1 << 1;
    QTest::newRow("Ctrl+Cyrillic YA on Z") << 0x042F << 52u << 0x6d1u << ctrl << rotate << rotate << 1 << 1;
    QTest::newRow("W with Alt") << int(Qt::Key_W) << 25u << 0x77u << int(Qt::AltModifier) << rotate << rotate << 1
                                << 0;
}

void TestCanvasTools::keys()
{
    QFETCH(int, qtKey);
    QFETCH(quint32, scanCode);
    QFETCH(quint32, virtualKey);
    QFETCH(int, modifiers);
    QFETCH(int, start);
    QFETCH(int, mode);
    QFETCH(int, objects);
    QFETCH(int, undone);
    canvas().objects = {pictureObject(squarePixels(100, 100), 0, 0)};
    canvas().selectObject(0);
    canvas().setSelectedOpacity(0.5);
    canvas().setTransformMode(CanvasWidget::TransformMode(start));
    key(&canvas(), qtKey, scanCode, virtualKey, QString(), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(canvas().transformMode()), mode);
    QCOMPARE(int(canvas().objects.size()), objects);
    if (objects)
        QCOMPARE(canvas().objects[0].opacity, undone ? 1.0 : 0.5);
}

QTEST_MAIN(TestCanvasTools)
#include "tst_canvas_tools.moc"
