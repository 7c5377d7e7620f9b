// Editing in the guide preview with real mouse, key, wheel and drop events on a shown
// widget: every tool's drag with its callbacks in order and one edit-finished per gesture,
// snapping and limits, curve drawing and editing, panning, the wheel, the keys and
// dropped image files. The owner in these tests pushes the geometry back from its
// callbacks, as the guide tab does.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"

#include <QApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <cmath>

namespace {

// A 1600 x 1200 guide fills the 800 x 600 view: widget pixel (x, y) is guide point (2x, 2y).
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
// The guide has the same 4:3 shape as the view, so at zoom 1 guideRect() is the whole widget;
// init() checks this before each test.
constexpr int kGuideWidth = 1600;
constexpr int kGuideHeight = 1200;

// The using declarations only widen the access, so the tests read the widget's live state and not
// a copy.
class Probe : public D3D11PreviewWidget {
public:
    using D3D11PreviewWidget::m_curveDrawingIndex;
    using D3D11PreviewWidget::m_curveDrawingPoints;
    using D3D11PreviewWidget::m_curveEdit;
    using D3D11PreviewWidget::m_d3dReady;
    using D3D11PreviewWidget::m_draggingObject;
    using D3D11PreviewWidget::m_imageObjects;
    using D3D11PreviewWidget::m_panning;
    using D3D11PreviewWidget::m_selectedObject;
    using D3D11PreviewWidget::m_transformMode;
    using D3D11PreviewWidget::snapMoveOffset;

    QImage frame()
    {
        render(false);
        gpu::Texture2D backBuffer;
        // A null image stands for a missing swap chain or buffer, and callers check for it before
        // they read pixels.
        if (!m_swapChain || gpu::failed(m_swapChain.getBuffer(0, &backBuffer)))
            return QImage();
        return readBackTexture(backBuffer);
    }
};

QString num(double value)
{
    // 5e-5 is half of the last printed digit. Smaller values would print as zero anyway, but
    // negative ones as "-0.0000", which would not match the expected log text.
    if (std::abs(value) < 5e-5)
        value = 0.0;
    return QString::number(value, 'f', 4);
}

// The owner side: logs every callback and pushes the resulting geometry back.
struct Owner {
    // Not owned; install() sets it, and the callbacks use it to read the current geometry and to
    // push changes back.
    Probe *view = nullptr;
    QStringList log;
    QList<CurveMaskPoint> drawnPoints;
    QList<CurveMaskPoint> editedPoints;
    QStringList droppedFiles;
    QPoint dropPosition;
    // When false the callbacks are still logged but the layer stays where it is, like an owner
    // that ignores the request.
    bool pushBack = true;

    // The callbacks keep the address of this object, so it must not move or go away while the
    // widget can still call them.
    void install(Probe &widget)
    {
        view = &widget;
        widget.setObjectClickedCallback([this](int i) { log << QStringLiteral("clicked %1").arg(i); });
        // The offset is the step since the previous callback in guide pixels, so it is added to
        // the present centre. Adding it to the centre at the press would lose the earlier steps.
        widget.setObjectMovedCallback([this](int i, const QPointF &d) {
            log << QStringLiteral("moved %1 %2 %3").arg(i).arg(num(d.x()), num(d.y()));
            const PreviewImageObject &o = view->m_imageObjects.at(i);
            if (pushBack)
                view->setObjectGeometry(i, o.center + d, o.size, o.rotation);
        });
        // Also a step, in degrees and clockwise on the screen, to be added to the present
        // rotation.
        widget.setObjectRotatedCallback([this](int i, double degrees) {
            log << QStringLiteral("rotated %1 %2").arg(i).arg(num(degrees));
            const PreviewImageObject &o = view->m_imageObjects.at(i);
            if (pushBack)
                view->setObjectGeometry(i, o.center, o.size, o.rotation + degrees);
        });
        // Factors for the present size, applied about the centre. A resize is followed by a
        // separate move that shifts the centre, and the two together keep the opposite side in
        // place.
        widget.setObjectScaledCallback([this](int i, const QSizeF &f) {
            log << QStringLiteral("scaled %1 %2 %3").arg(i).arg(num(f.width()), num(f.height()));
            const PreviewImageObject &o = view->m_imageObjects.at(i);
            if (pushBack)
                view->setObjectGeometry(i, o.center, QSizeF(o.size.width() * f.width(), o.size.height() * f.height()),
                                        o.rotation);
        });
        // Unlike the other callbacks this one reports the complete new window as fractions of the
        // image, so the values replace the old ones.
        widget.setObjectCropChangedCallback([this](int i, double l, double t, double r, double b) {
            log << QStringLiteral("crop %1 %2 %3 %4 %5").arg(i).arg(num(l), num(t), num(r), num(b));
            if (pushBack)
                view->setObjectCrop(i, l, t, r, b);
        });
        widget.setCurveMaskDrawnCallback([this](int i, const QList<CurveMaskPoint> &points) {
            log << QStringLiteral("drawn %1 %2").arg(i).arg(points.size());
            drawnPoints = points;
        });
        // Nothing is pushed back here: the widget has already changed its own points by the time
        // it reports, which curveEditing() checks through m_imageObjects. The points are fractions
        // of the layer, while those of a newly drawn curve are guide pixels.
        widget.setCurveMaskEditedCallback([this](int i, const QList<CurveMaskPoint> &points) {
            log << QStringLiteral("edited %1 %2").arg(i).arg(points.size());
            editedPoints = points;
        });
        widget.setDeleteRequestedCallback([this] { log << QStringLiteral("delete"); });
        widget.setEditFinishedCallback([this] { log << QStringLiteral("finished"); });
        widget.setWheelZoomCallback([this](int dy) { log << QStringLiteral("wheel %1").arg(dy); });
        // The distance is in widget pixels. The widget does not move its own view; it leaves that
        // to the owner.
        widget.setViewportPanCallback(
            [this](const QPoint &d) { log << QStringLiteral("pan %1 %2").arg(d.x()).arg(d.y()); });
        widget.setFitViewCallback([this] { log << QStringLiteral("fit"); });
        // Dropped files are stored and not logged, so droppedImageFiles() can compare paths and
        // position directly.
        widget.setImageFilesDroppedCallback([this](const QStringList &files, const QPoint &position) {
            droppedFiles = files;
            dropPosition = position;
        });
    }
};

PreviewImageObject imageLayer(const QPointF &center, const QSizeF &size, double rotation = 0.0)
{
    PreviewImageObject layer;
    layer.type = QStringLiteral("image");
    layer.image = QImage(64, 32, QImage::Format_RGBA8888);
    layer.image.fill(QColor(200, 40, 40));
    layer.center = center;
    layer.size = size;
    layer.rotation = rotation;
    return layer;
}

// A square curve mask whose corners are linear points.
PreviewImageObject curveLayer(int points)
{
    PreviewImageObject layer;
    layer.type = QStringLiteral("mask");
    layer.maskShape = QStringLiteral("curve");
    layer.center = QPointF(800, 600);
    layer.size = QSizeF(200, 200);
    // Fractions of the layer's rectangle. At most five points can be asked for, since at(i) must
    // stay inside this list; 3 gives a triangle and 4 the square.
    const QList<QPointF> anchors{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 1.2}};
    for (int i = 0; i < points; ++i) {
        CurveMaskPoint point;
        // Handles on the anchor keep the sides straight, so the tests can press at a known place
        // such as the middle of a side.
        point.anchor = point.inHandle = point.outHandle = anchors.at(i);
        point.handles_linear = true;
        point.handles_broken = false;
        layer.curvePoints.append(point);
    }
    return layer;
}

void sendMove(QWidget *widget, const QPoint &pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // Built by hand because QTest::mouseMove() takes neither buttons nor modifiers. The changed
    // button is NoButton, as in a real move, and the held ones go into the buttons argument.
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton, buttons,
                      modifiers);
    QApplication::sendEvent(widget, &event);
}

// Press, the moves with the button held and the release, with the same modifiers throughout.
void drag(QWidget *widget, const QPoint &from, const QList<QPoint> &moves, Qt::KeyboardModifiers modifiers,
          Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(widget, button, modifiers, from);
    for (const QPoint &p : moves) {
        // Moves with a modifier need sendMove(), or the widget would see Shift or Ctrl at the
        // press but not during the drag, where snapping and aspect are decided.
        if (modifiers == Qt::NoModifier)
            QTest::mouseMove(widget, p);
        else
            sendMove(widget, p, button, modifiers);
    }
    // Releases at the last position so that the release itself adds no step. Without moves this is
    // a plain click at the press position.
    QTest::mouseRelease(widget, button, modifiers, moves.isEmpty() ? from : moves.last());
}

// Filled as {mode, selected, rotation, crop}. Rows may leave out the tail and then get an
// unturned, uncropped layer.
struct Setup {
    // 0 no tool, 1 move, 2 rotate, 3 scale, 4 resize, 5 crop, the same numbers that keys_data()
    // expects from the shortcuts.
    int mode = 1;
    int selected = -1;
    double rotation = 0.0;
    QRectF crop = QRectF(0, 0, 1, 1);
};

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestPreviewInteraction : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void toolDrags_data();
    void toolDrags();
    void moveSnapping_data();
    void moveSnapping();
    void resizeEdgeSnapsWithCtrl();
    void rotateWithShiftSnapsToQuarterTurns();
    void pressSelection_data();
    void pressSelection();
    void dragEndsWhenTheLayerDisappears();
    void handlesAreHitWhereTheyAreDrawn_data();
    void handlesAreHitWhereTheyAreDrawn();
    void resizeBoxesFollowTheLayerWithTheAxisFlag();
    void curveDrawing_data();
    void curveDrawing();
    void curveEditing_data();
    void curveEditing();
    void panning_data();
    void panning();
    void wheel_data();
    void wheel();
    void keys_data();
    void keys();
    void droppedImageFiles();

private:
    void useLayer(const PreviewImageObject &layer, const Setup &setup);
    std::unique_ptr<Probe> m_view;
    // Its callbacks stay installed on m_view across all the tests; init() empties the log between
    // them.
    Owner m_owner;
};

void TestPreviewInteraction::initTestCase()
{
    m_view = std::make_unique<Probe>();
    m_view->resize(kViewWidth, kViewHeight);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QTRY_VERIFY(m_view->m_d3dReady);
    m_owner.install(*m_view);
}

void TestPreviewInteraction::cleanupTestCase()
{
    // Destroys the widget here, before the test object and with it m_owner goes, because the
    // widget's callbacks point into m_owner.
    m_view.reset();
}

// QtTest runs this before each test function and also before each data row, so a row never starts
// with the layers, tool or log of the one before.
void TestPreviewInteraction::init()
{
    GuideSettings settings;
    settings.pixel_width = kGuideWidth;
    settings.pixel_height = kGuideHeight;
    m_view->setGuideSettings(settings, QImage(), 1.0);
    m_view->setViewport(1.0, QPointF(0, 0), 0, 0, 1);
    m_view->setImageObjects({});
    // Cleared after the list is emptied, so no index is left that refers to a removed layer.
    m_view->setSelectedObject(-1);
    m_view->setTransformMode(1);
    // -1 ends a drawing that is still open, as after the row "two points do not close". The cursor
    // is set next because drawing had changed it to a cross.
    m_view->beginCurveMaskDrawing(-1);
    m_view->setCursor(Qt::ArrowCursor);
    QCOMPARE(m_view->size(), QSize(kViewWidth, kViewHeight));
    QCOMPARE(m_view->guideRect(), QRectF(0, 0, kViewWidth, kViewHeight));
    // Emptied after the setters, so that anything they report does not count for the test that
    // follows.
    m_owner.log.clear();
    m_owner.pushBack = true;
}

void TestPreviewInteraction::useLayer(const PreviewImageObject &layer, const Setup &setup)
{
    PreviewImageObject object = layer;
    object.rotation = setup.rotation;
    object.cropLeft = setup.crop.left();
    object.cropTop = setup.crop.top();
    object.cropRight = setup.crop.right();
    object.cropBottom = setup.crop.bottom();
    m_view->setImageObjects({object});
    // Selection follows the list, because the index refers to the layer that was just put there.
    m_view->setSelectedObject(setup.selected);
    m_view->setTransformMode(setup.mode);
}

void TestPreviewInteraction::toolDrags_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("expected");

    // The layer is 200 x 100 guide pixels at (800, 600): widget corners (350, 275) to (450, 325).
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    // The press both selects and grabs the layer. Each callback carries its own step: 10 pixels
    // right is 20 guide pixels, then 5 down is 10, and a single "finished" closes the gesture.
    QTest::newRow("move body of unselected layer")
        << Setup{1, -1} << QPoint(400, 300) << QList<QPoint>{{410, 300}, {410, 305}} << none
        << QStringList{"clicked 0", "moved 0 20.0000 0.0000", "moved 0 0.0000 10.0000", "finished"};
    // The arrow is grabbed 56 pixels from the centre. The mouse also goes 10 pixels down, and that
    // part has to be dropped.
    QTest::newRow("move x arrow keeps the x part")
        << Setup{1, 0} << QPoint(456, 300) << QList<QPoint>{{466, 310}} << none
        << QStringList{"moved 0 20.0000 0.0000", "finished"};
    QTest::newRow("move y arrow keeps the y part")
        << Setup{1, 0} << QPoint(400, 244) << QList<QPoint>{{410, 234}} << none
        << QStringList{"moved 0 0.0000 -20.0000", "finished"};
    // A quarter turn makes the x arrow point down, so it is found below the centre. Of the
    // diagonal move just the part along the arrow remains, 10 pixels down or 20 guide pixels.
    QTest::newRow("move x arrow of a layer turned 90 degrees")
        << Setup{1, 0, 90.0} << QPoint(400, 356) << QList<QPoint>{{410, 366}} << none
        << QStringList{"moved 0 0.0000 20.0000", "finished"};
    // The layer is already selected, so there is no "clicked" either; a gesture that changed
    // nothing does not report an end.
    QTest::newRow("move without a step fires nothing")
        << Setup{1, 0} << QPoint(400, 300) << QList<QPoint>{{400, 300}} << none << QStringList{};
    // From the right of the centre to below it is +90, as y grows downwards on the screen.
    QTest::newRow("rotate a quarter turn")
        << Setup{2, 0} << QPoint(455, 300) << QList<QPoint>{{400, 355}} << none
        << QStringList{"rotated 0 90.0000", "finished"};
    // The angle jumps from about -179 to +179 degrees here. Taken as it is the step would be
    // 357.9; less a full turn it is -2.08, the short way round.
    QTest::newRow("rotate across the half turn stays continuous")
        << Setup{2, 0} << QPoint(345, 299) << QList<QPoint>{{345, 301}} << none
        << QStringList{QStringLiteral("rotated 0 %1")
                           .arg(num((std::atan2(1.0, -55.0) - std::atan2(-1.0, -55.0) - 2 * M_PI) * 180 / M_PI)),
                       "finished"};
    // Each widget pixel multiplies the size by 1.01, so 10 pixels give 1.01^10, about 1.1046.
    // Growing by powers keeps the factor above zero however far the bar is pulled inwards.
    QTest::newRow("scale x bar")
        << Setup{3, 0} << QPoint(478, 300) << QList<QPoint>{{488, 300}} << none
        << QStringList{QStringLiteral("scaled 0 %1 1.0000").arg(num(std::pow(1.01, 10))), "finished"};
    QTest::newRow("scale y bar pulled inwards")
        << Setup{3, 0} << QPoint(400, 222) << QList<QPoint>{{400, 232}} << none
        << QStringList{QStringLiteral("scaled 0 1.0000 %1").arg(num(std::pow(1.01, -10))), "finished"};
    // Right and up both enlarge: 10 + 10 pixels give 1.01^20, about 1.22, for both sides.
    QTest::newRow("scale uniform right and up")
        << Setup{3, 0} << QPoint(400, 300) << QList<QPoint>{{410, 290}} << none
        << QStringList{QStringLiteral("scaled 0 %1 %1").arg(num(std::pow(1.01, 20))), "finished"};
    // 10 widget pixels are 20 guide pixels, so the width goes from 200 to 220. Scaling works about
    // the centre, hence the move by half the growth, 10, which keeps the left edge still.
    QTest::newRow("resize right edge")
        << Setup{4, 0} << QPoint(450, 300) << QList<QPoint>{{460, 300}} << none
        << QStringList{"scaled 0 1.1000 1.0000", "moved 0 10.0000 0.0000", "finished"};
    // The height of 100 gains the same 20 guide pixels as the width of 200, so the factors differ:
    // 1.2 and 1.1.
    QTest::newRow("resize bottom-right corner keeps the top-left")
        << Setup{4, 0} << QPoint(450, 325) << QList<QPoint>{{460, 335}} << none
        << QStringList{"scaled 0 1.1000 1.2000", "moved 0 10.0000 10.0000", "finished"};
    // The mean of 1.1 and 1.2 is 1.15. The layer becomes 230 x 115, and half the growth of 30 and
    // 15 is the move of 15 and 7.5.
    QTest::newRow("resize corner with shift takes the mean")
        << Setup{4, 0} << QPoint(450, 325) << QList<QPoint>{{460, 335}} << shift
        << QStringList{"scaled 0 1.1500 1.1500", "moved 0 15.0000 7.5000", "finished"};
    // The mouse passes the right edge, but the width stops at 4 of 200 guide pixels, a factor of
    // 0.02. The centre goes (200 - 4) / 2 = 98 to the right, so the right edge stays put and the
    // layer does not flip over.
    QTest::newRow("resize left edge stops at 4 guide pixels")
        << Setup{4, 0} << QPoint(350, 300) << QList<QPoint>{{500, 300}} << none
        << QStringList{"scaled 0 0.0200 1.0000", "moved 0 98.0000 0.0000", "finished"};
    // The right side now faces down and is grabbed at (400, 350). The first, sideways move is
    // across the side's direction and must not log anything.
    QTest::newRow("resize right edge of a layer turned 90 degrees follows vertical moves")
        << Setup{4, 0, 90.0} << QPoint(400, 350) << QList<QPoint>{{410, 350}, {410, 360}} << none
        << QStringList{"scaled 0 1.1000 1.0000", "moved 0 0.0000 10.0000", "finished"};
    // The height grows by the same factor but evenly to both sides, so the centre moves along x
    // alone.
    QTest::newRow("resize edge with shift keeps the aspect")
        << Setup{4, 0} << QPoint(450, 300) << QList<QPoint>{{460, 300}} << shift
        << QStringList{"scaled 0 1.1000 1.1000", "moved 0 10.0000 0.0000", "finished"};
    // Built from two corners, because the four-number constructor of QRectF takes a width and
    // height. On the screen the window is x 375..425 by y 287.5..312.5.
    const QRectF quarter(QPointF(0.25, 0.25), QPointF(0.75, 0.75));
    // 100 pixels are the full width of the image, but there is room for 0.25. The window keeps its
    // width of 0.5 and stops at 1.0; the second move changes nothing and so is not reported.
    QTest::newRow("crop window stops at the border with its size")
        << Setup{5, 0, 0.0, quarter} << QPoint(400, 300) << QList<QPoint>{{500, 300}, {510, 300}} << none
        << QStringList{"crop 0 0.5000 0.2500 1.0000 0.7500", "finished"};
    // Pulled 125 pixels to the left, far past the left side at 0.25, the right side stops at
    // 0.251, so the window never becomes empty or reversed.
    QTest::newRow("crop right side never comes closer than 0.001")
        << Setup{5, 0, 0.0, quarter} << QPoint(425, 300) << QList<QPoint>{{300, 300}} << none
        << QStringList{"crop 0 0.2500 0.2500 0.2510 0.7500", "finished"};
    // 5 of the image's 50 pixels in height are 0.1, which takes the top from 0.25 to 0.15.
    QTest::newRow("crop top side")
        << Setup{5, 0, 0.0, quarter} << QPoint(400, 287) << QList<QPoint>{{400, 282}} << none
        << QStringList{"crop 0 0.2500 0.1500 0.7500 0.7500", "finished"};
    // The mouse moves 10 pixels sideways, 0.1 of the width. Shift makes the height follow: the
    // window grows from 0.5 to 0.6 both ways, with its top left corner fixed.
    QTest::newRow("crop corner with shift keeps the aspect")
        << Setup{5, 0, 0.0, quarter} << QPoint(425, 312) << QList<QPoint>{{435, 312}} << shift
        << QStringList{"crop 0 0.2500 0.2500 0.8500 0.8500", "finished"};
    // An edge has no fixed corner across its direction, so the added height of 0.1 is shared
    // between top and bottom: 0.25..0.75 becomes 0.2..0.8.
    QTest::newRow("crop left edge with shift keeps the aspect about the centre")
        << Setup{5, 0, 0.0, quarter} << QPoint(375, 300) << QList<QPoint>{{365, 300}} << shift
        << QStringList{"crop 0 0.1500 0.2000 0.7500 0.8000", "finished"};
    // A window that already fills the image has no room in any direction, so there is neither a
    // "crop" nor a "finished".
    QTest::newRow("crop full window cannot move")
        << Setup{5, 0} << QPoint(400, 300) << QList<QPoint>{{420, 310}} << none << QStringList{};
}

void TestPreviewInteraction::toolDrags()
{
    QFETCH(Setup, setup);
    QFETCH(QPoint, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(int, modifiers);
    QFETCH(QStringList, expected);

    useLayer(imageLayer(QPointF(800, 600), QSizeF(200, 100)), setup);
    drag(m_view.get(), press, moves, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_owner.log, expected);
    QVERIFY(!m_view->m_draggingObject);
    // The drag has set a cursor of its own at most until the release; afterwards the arrow from
    // init() must be back.
    QCOMPARE(m_view->cursor().shape(), Qt::ArrowCursor);
}

void TestPreviewInteraction::moveSnapping_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPointF>("otherCenter");
    QTest::addColumn<double>("expectedLeft");

    // 18 widget pixels are 20 guide pixels; the layer's left edge starts 10 guide pixels
    // right of the guide's left edge and the move adds 1.11 more.
    QTest::newRow("shift snaps onto the guide's left edge") << int(Qt::ShiftModifier) << QPointF() << 0.0;
    // One widget pixel is 1 / 0.9 guide pixels at this zoom, so the left edge goes from 10 to
    // 11.11.
    QTest::newRow("without shift nothing snaps") << int(Qt::NoModifier) << QPointF() << 10.0 + 1.0 / 0.9;
    // The other layer's right edge at 5 is nearer than the guide's left edge.
    QTest::newRow("shift snaps onto a nearer layer edge")
        << int(Qt::ShiftModifier) << QPointF(-5, 900) << 5.0;
}

void TestPreviewInteraction::moveSnapping()
{
    QFETCH(int, modifiers);
    QFETCH(QPointF, otherCenter);
    QFETCH(double, expectedLeft);

    // Zoom 1.8 with the guide pulled to the top-left: widget = guide x 0.9.
    m_view->setViewport(1.8, QPointF(320, 240), 0, 0, 1);
    // 1600 * 0.9 is 1440. Centred in the view the guide would begin at (-320, -240), and the
    // offset passed above brings that corner to (0, 0).
    QCOMPARE(m_view->guideRect(), QRectF(0, 0, 1440, 1080));
    QList<PreviewImageObject> layers;
    // The null point of the first two rows means that there is no second layer to snap to.
    if (!otherCenter.isNull())
        layers << imageLayer(otherCenter, QSizeF(20, 100));
    layers << imageLayer(QPointF(110, 300), QSizeF(200, 100));
    m_view->setImageObjects(layers);
    // The dragged layer is the last one, which makes it the topmost, and its index depends on
    // whether the other layer is there.
    const int index = int(layers.size()) - 1;

    // (99, 270) is guide point (110, 300), the centre of the layer. It is not selected yet, so the
    // log begins with a click.
    drag(m_view.get(), QPoint(99, 270), {QPoint(100, 270)}, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_owner.log.size(), 3); // clicked, moved, finished
    const PreviewImageObject &moved = m_view->m_imageObjects.at(index);
    // The centre less half the width of 200 is the left edge. A tolerance is needed because 1 /
    // 0.9 has no exact binary value.
    QVERIFY2(std::abs(moved.center.x() - 100.0 - expectedLeft) < 1e-6, qPrintable(m_owner.log.join(" | ")));
    QCOMPARE(moved.center.y(), 300.0);
}

void TestPreviewInteraction::resizeEdgeSnapsWithCtrl()
{
    // The right edge sits 10 guide pixels inside the guide's right edge; a 1-pixel pull
    // inwards with Ctrl snaps it onto the guide's edge instead.
    m_view->setImageObjects({imageLayer(QPointF(1490, 600), QSizeF(200, 100))});
    m_view->setSelectedObject(0);
    m_view->setTransformMode(4);
    // The edge is at guide x 1590, widget x 795. One pixel inwards would give 1588; the snap gives
    // 1600 instead, so the width becomes 210, a factor of 1.05, and the centre moves 5.
    drag(m_view.get(), QPoint(795, 300), {QPoint(794, 300)}, Qt::ControlModifier);
    QCOMPARE(m_owner.log, (QStringList{"scaled 0 1.0500 1.0000", "moved 0 5.0000 0.0000", "finished"}));
    const PreviewImageObject &layer = m_view->m_imageObjects.at(0);
    QCOMPARE(layer.center.x() + layer.size.width() / 2.0, 1600.0);

    m_owner.log.clear();
    // The snapped edge lies on the view's border at x = 800, so the press uses the last pixel
    // inside. Without Ctrl the 9 pixels count as they are: the width goes from 210 to 192, a
    // factor of 0.9143.
    drag(m_view.get(), QPoint(800 - 1, 300), {QPoint(790, 300)}, Qt::NoModifier);
    QCOMPARE(m_owner.log, (QStringList{"scaled 0 0.9143 1.0000", "moved 0 -9.0000 0.0000", "finished"}));
}

void TestPreviewInteraction::rotateWithShiftSnapsToQuarterTurns()
{
    useLayer(imageLayer(QPointF(800, 600), QSizeF(200, 100)), Setup{2, 0});
    // Pixels on the rotate ring, 55 from the layer's centre (400, 300), with 0 degrees to the
    // right and positive angles clockwise. Rounding to whole pixels shifts the angles slightly, so
    // the test keeps 2 degrees away from the switch at 45.
    const auto onRing = [](double degrees) {
        const double a = degrees * M_PI / 180.0;
        return QPoint(int(std::lround(400 + 55 * std::cos(a))), int(std::lround(300 + 55 * std::sin(a))));
    };
    drag(m_view.get(), onRing(0), {onRing(20), onRing(43), onRing(47), onRing(60), onRing(30)}, Qt::ShiftModifier);
    // The total angle is rounded to quarter turns, and the callback gets the difference from the
    // last one. Totals of 0, 0, 90, 90 and 0 therefore give steps of 0, 0, 90, 0 and -90, and a
    // step of zero is reported too.
    QCOMPARE(m_owner.log, (QStringList{"rotated 0 0.0000", "rotated 0 0.0000", "rotated 0 90.0000", "rotated 0 0.0000",
                                       "rotated 0 -90.0000", "finished"}));
    // The steps add up to no rotation, yet the gesture ends with "finished" because the geometry
    // was changed on the way.
    QCOMPARE(m_view->m_imageObjects.at(0).rotation, 0.0);
}

void TestPreviewInteraction::pressSelection_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("expectedSelection");
    QTest::addColumn<bool>("expectDrag");
    QTest::addColumn<QStringList>("expected");

    // Two layers overlap at (400, 300): the later one (1) is on top.
    QTest::newRow("translate selects and moves at once") << 1 << -1 << QPoint(420, 300) << 1 << true
                                                         << QStringList{"clicked 1", "moved 1 20.0000 0.0000",
                                                                        "finished"};
    // The press is on the layer but 55 pixels inside its ring, so no handle is hit and the
    // following move must not rotate anything.
    QTest::newRow("rotate tool only selects") << 2 << -1 << QPoint(420, 300) << 1 << false
                                              << QStringList{"clicked 1"};
    // (430, 320) avoids the scale tool's centre box and bars. The layer is already selected, but
    // the click is reported all the same.
    QTest::newRow("press on the selected layer clicks again") << 3 << 1 << QPoint(430, 320) << 1 << false
                                                              << QStringList{"clicked 1"};
    // On the screen the layers cover x 300..400 and 370..470, so 385 lies in both and 320 just in
    // the first.
    QTest::newRow("the top layer wins where both lie") << 4 << -1 << QPoint(385, 300) << 1 << false
                                                       << QStringList{"clicked 1"};
    QTest::newRow("the bottom layer where the top one is not") << 4 << -1 << QPoint(320, 300) << 0 << false
                                                               << QStringList{"clicked 0"};
    // The click on nothing is reported as -1, and the same press starts a pan. That is not an
    // edit, so no "finished" follows.
    QTest::newRow("empty area clears the selection and pans") << 1 << 1 << QPoint(50, 50) << -1 << false
                                                              << QStringList{"clicked -1", "pan 10 0"};
}

void TestPreviewInteraction::pressSelection()
{
    QFETCH(int, mode);
    QFETCH(int, selected);
    QFETCH(QPoint, press);
    QFETCH(int, expectedSelection);
    QFETCH(bool, expectDrag);
    QFETCH(QStringList, expected);

    m_view->setImageObjects({imageLayer(QPointF(700, 600), QSizeF(200, 100)),
                             imageLayer(QPointF(840, 600), QSizeF(200, 100))});
    m_view->setSelectedObject(selected);
    m_view->setTransformMode(mode);
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, press);
    // Checked between press and move: the selection and the drag have to be in place by the press
    // alone.
    QCOMPARE(m_view->m_selectedObject, expectedSelection);
    QCOMPARE(m_view->m_draggingObject, expectDrag);
    QTest::mouseMove(m_view.get(), press + QPoint(10, 0));
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, press + QPoint(10, 0));
    QCOMPARE(m_owner.log, expected);
    QVERIFY(!m_view->m_panning);
}

void TestPreviewInteraction::dragEndsWhenTheLayerDisappears()
{
    useLayer(imageLayer(QPointF(800, 600), QSizeF(200, 100)), Setup{1, -1});
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QTest::mouseMove(m_view.get(), QPoint(410, 300));
    // Takes the layer away while it is being dragged. The next move must not call back with an
    // index that no longer exists, and the release still closes the gesture, because the first
    // move had changed the layer.
    m_view->setImageObjects({});
    QTest::mouseMove(m_view.get(), QPoint(420, 300));
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(420, 300));
    QCOMPARE(m_owner.log, (QStringList{"clicked 0", "moved 0 20.0000 0.0000", "finished"}));
    QVERIFY(!m_view->m_draggingObject);

    // Without the owner pushing geometry back nothing was edited: no edit-finished.
    m_owner.log.clear();
    // Shows what "finished" depends on: the geometry that came back from the owner, and not the
    // mere fact that a callback was made.
    m_owner.pushBack = false;
    useLayer(imageLayer(QPointF(800, 600), QSizeF(200, 100)), Setup{1, -1});
    drag(m_view.get(), QPoint(400, 300), {QPoint(410, 300)}, Qt::NoModifier);
    QCOMPARE(m_owner.log, (QStringList{"clicked 0", "moved 0 20.0000 0.0000"}));
}

void TestPreviewInteraction::handlesAreHitWhereTheyAreDrawn_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("at");
    // The number that handleAt() returns for the handle; each of them is a distinct part of a
    // tool, so the tools' codes do not overlap.
    QTest::addColumn<int>("code");
    QTest::addColumn<QColor>("drawn");

    const QColor xAxis(235, 55, 45), yAxis(55, 220, 75), accent(255, 220, 40), cyan(80, 215, 255);
    // Points inside the drawn handle shapes (arrow heads, bars, boxes, diamonds, ring).
    QTest::newRow("move x arrow head") << 1 << QPoint(452, 300) << 1 << xAxis;
    QTest::newRow("move y arrow head") << 1 << QPoint(400, 248) << 2 << yAxis;
    QTest::newRow("move centre box") << 1 << QPoint(404, 296) << 3 << accent;
    QTest::newRow("rotate ring") << 2 << QPoint(455, 300) << 4 << accent;
    QTest::newRow("scale x end box") << 3 << QPoint(478, 300) << 5 << xAxis;
    QTest::newRow("scale y end box") << 3 << QPoint(400, 222) << 6 << yAxis;
    QTest::newRow("scale centre box") << 3 << QPoint(403, 303) << 7 << accent;
    QTest::newRow("resize top-left box") << 4 << QPoint(350, 275) << 13 << accent;
    QTest::newRow("resize right box") << 4 << QPoint(450, 300) << 10 << accent;
    QTest::newRow("resize bottom box") << 4 << QPoint(400, 325) << 12 << accent;
    // The window's top right corner is at (425, 287.5), and 288 is the nearest whole pixel below
    // it.
    QTest::newRow("crop top-right diamond") << 5 << QPoint(425, 288) << 22 << cyan;
    QTest::newRow("crop left diamond") << 5 << QPoint(375, 300) << 17 << cyan;
    QTest::newRow("crop centre disc") << 5 << QPoint(400, 300) << 25 << cyan;
}

void TestPreviewInteraction::handlesAreHitWhereTheyAreDrawn()
{
    QFETCH(int, mode);
    QFETCH(QPoint, at);
    QFETCH(int, code);
    QFETCH(QColor, drawn);
    if (m_view->devicePixelRatioF() != 1.0)
        QSKIP("The pixel probes assume a device pixel ratio of 1");

    // The same crop is set in each row although just the crop rows need it. The resize boxes stay
    // on the uncropped rectangle, with the top left one at (350, 275).
    useLayer(imageLayer(QPointF(800, 600), QSizeF(200, 100)),
             Setup{mode, 0, 0.0, QRectF(QPointF(0.25, 0.25), QPointF(0.75, 0.75))});
    QCOMPARE(m_view->handleAt(at), code);
    const QImage frame = m_view->frame();
    QVERIFY(!frame.isNull());
    const QColor actual = frame.pixelColor(at);
    // The largest difference of the three channels decides. The green of the y arrow, for example,
    // is 220 * 230/255 + 40 * 25/255, about 202 over the layer, 18 away from the pure colour.
    const int delta = std::max({std::abs(actual.red() - drawn.red()), std::abs(actual.green() - drawn.green()),
                                std::abs(actual.blue() - drawn.blue())});
    // Handles are drawn with alpha 230..240 over the layer: allow the blend.
    QVERIFY2(delta <= 40, qPrintable(QStringLiteral("drawn %1 at the hit point, expected %2")
                                         .arg(actual.name(), drawn.name())));
}

void TestPreviewInteraction::resizeBoxesFollowTheLayerWithTheAxisFlag()
{
    if (m_view->devicePixelRatioF() != 1.0)
        QSKIP("The pixel probes assume a device pixel ratio of 1");
    // A quarter-turned layer: its right side faces down on the screen, and the resize box of that
    // side must be drawn where the hit test finds it, whatever the axis flag says.
    const bool wasSet = transformAxisSpaceEnabled();
    // The switch is shared by the whole process and can only be toggled, so its state is
    // remembered and it is turned on just when it was off.
    if (!wasSet)
        toggleTransformAxisSpace(nullptr);
    useLayer(imageLayer(QPointF(800, 600), QSizeF(200, 100)), Setup{4, 0, 90.0, QRectF(0, 0, 1, 1)});
    const int code = m_view->handleAt(QPoint(400, 350));
    const QImage frame = m_view->frame();
    // The right side would be here if the layer were not turned. The turned layer reaches from x
    // 375 to 425, so the answer has to be 0.
    const int axisAlignedCode = m_view->handleAt(QPoint(450, 300));
    // Put back before the first comparison, because a failing QCOMPARE leaves the function at
    // once. That is why the codes and the frame are collected above.
    if (!wasSet)
        toggleTransformAxisSpace(nullptr);
    QCOMPARE(code, 10);
    QCOMPARE(axisAlignedCode, 0);
    QVERIFY(!frame.isNull());
    // The right side is half the width, 50 pixels, below the centre at (400, 300), in the same
    // place where the hit test was asked.
    const QColor actual = frame.pixelColor(400, 350);
    QVERIFY2(std::abs(actual.red() - 255) <= 40 && std::abs(actual.green() - 220) <= 40 && actual.blue() <= 80,
             qPrintable(actual.name()));
}

void TestPreviewInteraction::curveDrawing_data()
{
    QTest::addColumn<QList<QPoint>>("clicks");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("pointsLeft"); // drawn points still held, -1 when drawing stopped

    // The last click is about 4.5 pixels from the first anchor. It closes the curve and is not
    // added as a point, so three points are reported.
    QTest::newRow("clicking the first anchor closes three points")
        << QList<QPoint>{{100, 100}, {300, 100}, {300, 300}, {104, 98}} << false << QStringList{"drawn 0 3"} << -1;
    // The same click with two points in place cannot close anything and becomes the third point,
    // so the drawing goes on.
    QTest::newRow("two points do not close")
        << QList<QPoint>{{100, 100}, {300, 100}, {104, 98}} << false << QStringList{} << 3;
    // An abandoned curve leaves a mask layer without points behind, and the widget asks the owner
    // to delete it.
    QTest::newRow("escape cancels the curve") << QList<QPoint>{{100, 100}, {300, 100}} << true
                                              << QStringList{"delete"} << -1;
}

void TestPreviewInteraction::curveDrawing()
{
    QFETCH(QList<QPoint>, clicks);
    QFETCH(bool, escape);
    QFETCH(QStringList, expected);
    QFETCH(int, pointsLeft);

    // A curve mask without points, as the layer is before its curve is drawn.
    PreviewImageObject layer = curveLayer(0);
    m_view->setImageObjects({layer});
    m_view->beginCurveMaskDrawing(0);
    QCOMPARE(m_view->m_selectedObject, 0);
    QCOMPARE(m_view->cursor().shape(), Qt::CrossCursor);
    for (const QPoint &p : clicks) {
        QTest::mouseMove(m_view.get(), p);
        // Hovering without a button, sent straight to the widget, so that it has seen the pointer
        // at this place before the click arrives.
        sendMove(m_view.get(), p, Qt::NoButton, Qt::NoModifier);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, p);
    }
    if (escape)
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QCOMPARE(m_owner.log, expected);
    // A finished and a cancelled drawing must end in the same state: no index, no points and the
    // normal cursor.
    if (pointsLeft < 0) {
        QCOMPARE(m_view->m_curveDrawingIndex, -1);
        QVERIFY(m_view->m_curveDrawingPoints.isEmpty());
        QCOMPARE(m_view->cursor().shape(), Qt::ArrowCursor);
    } else {
        QCOMPARE(m_view->m_curveDrawingIndex, 0);
        QCOMPARE(m_view->m_curveDrawingPoints.size(), pointsLeft);
    }
    if (expected == QStringList{"drawn 0 3"}) {
        // Guide pixels, and the closing segment starts out straight.
        QCOMPARE(m_owner.drawnPoints.at(0).anchor, QPointF(200, 200));
        QCOMPARE(m_owner.drawnPoints.at(1).anchor, QPointF(600, 200));
        QCOMPARE(m_owner.drawnPoints.at(2).anchor, QPointF(600, 600));
        // The handle lies a third of the way to the first anchor, at about (466.7, 466.7). A cubic
        // segment with its handles on the line between the anchors is straight.
        QCOMPARE(m_owner.drawnPoints.at(2).outHandle, QPointF(600, 600) + (QPointF(200, 200) - QPointF(600, 600)) / 3);
    }
}

void TestPreviewInteraction::curveEditing_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("pointsAfter");

    // The 200 x 200 curve layer at (800, 600) shows its anchors at (350, 250), (450, 250),
    // (450, 350) and (350, 350).
    QTest::newRow("anchor drag reports at the release") << 4 << "drag" << QStringList{"edited 0 4", "finished"} << 4;
    // The middle of the top side is (0.5, 0) and comes in after the first anchor. The insertion is
    // reported at once, without a "finished".
    QTest::newRow("ctrl press on the curve inserts") << 4 << "insert" << QStringList{"edited 0 5"} << 5;
    // (400, 300) is the layer's centre, away from the curve. Although no tool is active the press
    // grabs the layer there and the drag moves it.
    QTest::newRow("ctrl press away from the curve grabs the hidden move handle")
        << 4 << "insert-miss" << QStringList{"moved 0 20.0000 0.0000", "finished"} << 4;
    QTest::newRow("shift press deletes an anchor") << 4 << "shift" << QStringList{"edited 0 3"} << 3;
    // Three points are the least a closed curve can have, so the press has no effect and reports
    // nothing.
    QTest::newRow("shift press keeps three points") << 3 << "shift" << QStringList{} << 3;
    // The first press and release report the same pair as a drag. The third entry comes from the
    // double click, and the release after it adds none.
    QTest::newRow("double click retypes the point") << 4 << "double"
                                                    << QStringList{"edited 0 4", "finished", "edited 0 4"} << 4;
    QTest::newRow("delete removes the selected point") << 4 << "delete"
                                                       << QStringList{"edited 0 4", "finished", "edited 0 3"} << 3;
    // Removing one of three points would leave no area, so the key falls through to deleting the
    // layer. That is left to the owner, and the points are still there afterwards.
    QTest::newRow("delete on three points deletes the layer") << 3 << "delete"
                                                              << QStringList{"edited 0 3", "finished", "delete"} << 3;
}

void TestPreviewInteraction::curveEditing()
{
    QFETCH(int, points);
    QFETCH(QString, action);
    QFETCH(QStringList, expected);
    QFETCH(int, pointsAfter);

    m_view->setImageObjects({curveLayer(points)});
    m_view->setSelectedObject(0);
    // The curve's points can be edited while no tool is active; with a tool the handles of that
    // tool take their place.
    m_view->setTransformMode(0);
    const QPoint anchor1(450, 250);
    QWidget *w = m_view.get();
    if (action == "drag") {
        drag(w, anchor1, {QPoint(455, 255), QPoint(460, 260)}, Qt::NoModifier);
        // 10 widget pixels are 20 guide pixels, 0.1 of the 200 wide layer. The anchor may go
        // beyond 0..1, and the stored points are not scaled back into that range.
        QCOMPARE(m_owner.editedPoints.at(1).anchor, QPointF(1.1, 0.1));
        QCOMPARE(m_owner.editedPoints.at(1).outHandle, QPointF(1.1, 0.1));
    } else if (action == "insert") {
        // An empty list of moves makes this a press and a release on the same spot.
        drag(w, QPoint(400, 250), {}, Qt::ControlModifier);
        QCOMPARE(m_owner.editedPoints.at(1).anchor, QPointF(0.5, 0.0));
    } else if (action == "insert-miss") {
        drag(w, QPoint(400, 300), {QPoint(410, 300)}, Qt::ControlModifier);
    } else if (action == "shift") {
        drag(w, anchor1, {}, Qt::ShiftModifier);
        // The deleted point must not be left as the one being dragged, or the next move would
        // shift a neighbour.
        QVERIFY(!m_view->m_curveEdit.dragging);
    } else if (action == "double") {
        // The complete first click is sent by hand, because the widget sees a press and a release
        // before a real double click as well.
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, anchor1);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, anchor1);
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, anchor1);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, anchor1);
        const CurveMaskPoint &point = m_view->m_imageObjects.at(0).curvePoints.at(1);
        // The linear point has become a broken one.
        QVERIFY(!point.handles_linear);
        QVERIFY(point.handles_broken);
    } else if (action == "delete") {
        // A click on the anchor selects it for the key. Even without movement its release logs
        // "edited" and "finished".
        drag(w, anchor1, {}, Qt::NoModifier);
        QTest::keyClick(w, Qt::Key_Delete);
    }
    QCOMPARE(m_owner.log, expected);
    QCOMPARE(m_view->m_imageObjects.at(0).curvePoints.size(), pointsAfter);
    QVERIFY(!m_view->m_curveEdit.dragging);
    QCOMPARE(m_view->cursor().shape(), Qt::ArrowCursor);
}

void TestPreviewInteraction::panning_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QStringList>("expected");

    // A layer lies under (400, 300).
    QTest::newRow("left on empty area") << int(Qt::LeftButton) << int(Qt::NoModifier) << QPoint(50, 50)
                                        << QStringList{"clicked -1", "pan 10 5", "pan -3 0"};
    // The guide fills the view at zoom 1, so a point off the guide has to be outside the widget as
    // well.
    QTest::newRow("left outside the guide") << int(Qt::LeftButton) << int(Qt::NoModifier) << QPoint(-20, 50)
                                            << QStringList{"clicked -1", "pan 10 5", "pan -3 0"};
    // Alt and, in the next row, the middle button go straight to panning: the layer under the
    // pointer is neither clicked nor moved.
    QTest::newRow("alt over a layer") << int(Qt::LeftButton) << int(Qt::AltModifier) << QPoint(400, 300)
                                      << QStringList{"pan 10 5", "pan -3 0"};
    QTest::newRow("middle over a layer") << int(Qt::MiddleButton) << int(Qt::NoModifier) << QPoint(400, 300)
                                         << QStringList{"pan 10 5", "pan -3 0"};
}

void TestPreviewInteraction::panning()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(QPoint, press);
    QFETCH(QStringList, expected);

    m_view->setImageObjects({imageLayer(QPointF(800, 600), QSizeF(200, 100))});
    // The table holds plain ints, which need no metatype of their own; they become enum values
    // again here.
    const auto b = Qt::MouseButton(button);
    const auto m = Qt::KeyboardModifiers(modifiers);
    QTest::mousePress(m_view.get(), b, m, press);
    QVERIFY(m_view->m_panning);
    QCOMPARE(m_view->cursor().shape(), Qt::ClosedHandCursor);
    sendMove(m_view.get(), press + QPoint(10, 5), b, m);
    sendMove(m_view.get(), press + QPoint(10, 5), b, m); // no delta, no callback
    // Steps are measured from the last position and not from the press, so going from (10, 5) to
    // (7, 5) reports -3 and 0.
    sendMove(m_view.get(), press + QPoint(7, 5), b, m);
    QTest::mouseRelease(m_view.get(), b, m, press + QPoint(7, 5));
    QCOMPARE(m_owner.log, expected);
    QVERIFY(!m_view->m_panning);
    QCOMPARE(m_view->cursor().shape(), Qt::ArrowCursor);
    // The widget leaves its own viewport to the owner.
    QCOMPARE(m_view->guideRect(), QRectF(0, 0, kViewWidth, kViewHeight));
}

void TestPreviewInteraction::wheel_data()
{
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("up") << QPoint(0, 120) << true << QStringList{"wheel 120"};
    QTest::newRow("down") << QPoint(0, -240) << true << QStringList{"wheel -240"};
    // Without vertical movement there is nothing to zoom by, and the event is left for others to
    // handle.
    QTest::newRow("horizontal only is not consumed") << QPoint(120, 0) << false << QStringList{};
}

void TestPreviewInteraction::wheel()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(bool, accepted);
    QFETCH(QStringList, expected);

    const QPointF pos(200, 200);
    // Made by hand, because the test has to look at the accepted flag after delivery. The pixel
    // delta is empty and the zoom comes from the angle delta, which is passed to the owner
    // unchanged.
    QWheelEvent event(pos, m_view->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view.get(), &event);
    QCOMPARE(event.isAccepted(), accepted);
    QCOMPARE(m_owner.log, expected);
}

void TestPreviewInteraction::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("Q") << int(Qt::Key_Q) << 0 << -1 << 0 << true << QStringList{};
    QTest::newRow("E") << int(Qt::Key_E) << 0 << -1 << 2 << true << QStringList{};
    QTest::newRow("R") << int(Qt::Key_R) << 0 << -1 << 3 << true << QStringList{};
    QTest::newRow("T") << int(Qt::Key_T) << 0 << -1 << 4 << true << QStringList{};
    // init() has set mode 1 already. The key has to be consumed even though it changes nothing.
    QTest::newRow("W again is still accepted") << int(Qt::Key_W) << 0 << -1 << 1 << true << QStringList{};
    // Ctrl+C chooses the crop tool in this widget, so it must not be taken for the usual copy
    // shortcut.
    QTest::newRow("ctrl C switches to crop") << int(Qt::Key_C) << int(Qt::ControlModifier) << -1 << 5 << true
                                             << QStringList{};
    QTest::newRow("F fits the view") << int(Qt::Key_F) << 0 << -1 << 1 << true << QStringList{"fit"};
    QTest::newRow("delete with a selection") << int(Qt::Key_Delete) << 0 << 0 << 1 << true << QStringList{"delete"};
    QTest::newRow("backspace with a selection") << int(Qt::Key_Backspace) << 0 << 0 << 1 << true
                                                << QStringList{"delete"};
    // With nothing to delete the key is not consumed, so it can still serve something else. The
    // same holds for Escape while no curve is being drawn.
    QTest::newRow("delete without a selection") << int(Qt::Key_Delete) << 0 << -1 << 1 << false << QStringList{};
    QTest::newRow("escape when not drawing") << int(Qt::Key_Escape) << 0 << 0 << 1 << false << QStringList{};
}

void TestPreviewInteraction::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, selected);
    QFETCH(int, expectedMode);
    QFETCH(bool, accepted);
    QFETCH(QStringList, expected);

    m_view->setImageObjects({imageLayer(QPointF(800, 600), QSizeF(200, 100))});
    m_view->setSelectedObject(selected);
    // Sent as an event object instead of with QTest::keyClick(), which would not let the test read
    // the accepted flag.
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(m_view.get(), &event);
    QCOMPARE(event.isAccepted(), accepted);
    QCOMPARE(m_view->m_transformMode, expectedMode);
    QCOMPARE(m_owner.log, expected);
}

void TestPreviewInteraction::droppedImageFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("layer.png"));
    QImage image(8, 6, QImage::Format_RGBA8888);
    image.fill(Qt::green);
    QVERIFY(image.save(png));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block closes the file, and so writes its content to disk, before the widget
        // looks at it.
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    // Has the right suffix and begins like a PNG file but cannot be decoded, so a check of the
    // file name alone would let it through.
    const QString fakePng = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile file(fakePng);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG but not really");
    }

    QMimeData mixed;
    // Of the six entries one is a readable local image. The text file, the missing file, the
    // broken image, the directory and the remote address all have to be left out without spoiling
    // the drop.
    mixed.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png"))),
                   QUrl::fromLocalFile(png), QUrl::fromLocalFile(fakePng), QUrl::fromLocalFile(dir.path()),
                   QUrl(QStringLiteral("http://127.0.0.1/remote.png"))});
    // The fractions show how the position is rounded: to the nearest pixel, (124, 45), and not
    // down to 123.
    const QPointF where(123.5, 45.4);

    // Enter, move and drop are sent in the order of a real drag, and each has to be accepted on
    // its own.
    QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(where.toPoint(), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(where, Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(m_owner.droppedFiles, QStringList{QFileInfo(png).absoluteFilePath()});
    QCOMPARE(m_owner.dropPosition, QPoint(124, 45));

    // Nothing readable: refused.
    m_owner.droppedFiles.clear();
    QMimeData onlyText;
    onlyText.setUrls({QUrl::fromLocalFile(text)});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &onlyText, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &refused);
    QVERIFY(!refused.isAccepted());
    // The drop is refused by itself too, and does not rely on the refused enter event before it.
    QDropEvent refusedDrop(QPointF(10, 10), Qt::CopyAction, &onlyText, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &refusedDrop);
    QVERIFY(!refusedDrop.isAccepted());
    QVERIFY(m_owner.droppedFiles.isEmpty());

    // Without the callback the widget accepts no drops at all.
    m_view->setImageFilesDroppedCallback({});
    // Carries the same mixed data that was accepted before, so the missing callback is the one
    // reason for the refusal.
    QDragEnterEvent noCallback(where.toPoint(), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &noCallback);
    QVERIFY(!noCallback.isAccepted());
    // The widget is shared, so the callback removed above is put back along with the others.
    m_owner.install(*m_view);
}

QTEST_MAIN(TestPreviewInteraction)
#include "tst_preview_interaction.moc"
