// The overlays of editing in the 3D view, read back as pixels or taken from the export's
// line sink: the selection outline around the visible part of the selection, the gizmo
// over everything with its front and back ring halves, comment rings, leaders and cards
// with their atlas keys, captures without outline or gizmo, curve handles with the
// closing hint, and the rubber band.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "scene/render/CommentAnnotations.h"
#include "tests/scene/scene_render_probe.h"

#include <QApplication>
#include <QImage>

#include <cmath>
#include <vector>

using GuideObject = D3D11SceneWidget::GuideObject;
using ColorVertex = D3D11SceneWidget::ColorVertex;
using Vector3 = D3D11SceneWidget::Vector3;

namespace {

const QColor kBackground(40, 42, 46);

bool isOutlineYellow(const QColor &c)
{
    return c.red() > 200 && c.green() > 165 && c.blue() < 110;
}

// A plain plane of one colour facing the front view, centred at (x, y, z).
GuideObject colouredPlane(const QColor &colour, float x, float y, float z, float halfSize, float opacity = 1.0f)
{
    GuideObject object = scene_test::plane(QStringLiteral("Plane"), x, halfSize);
    object.positionY = y;
    object.positionZ = z;
    object.textureVisible = false;
    object.meshColor = colour;
    object.objectOpacity = opacity;
    // Its dimension lines would lie over the outline's pixels.
    object.showDimensions = false;
    return object;
}

GuideObject comment(const QString &text)
{
    GuideObject object = scene_test::ofKind(10, QStringLiteral("Note"));
    object.annotationText = text;
    return object;
}

GuideObject curve(std::vector<D3D11SceneWidget::CurvePoint> points)
{
    GuideObject object = scene_test::ofKind(8, QStringLiteral("Curve"));
    object.curvePoints = std::move(points);
    return object;
}

D3D11SceneWidget::CurvePoint curvePoint(float x, float z, float handle, bool linear = false)
{
    D3D11SceneWidget::CurvePoint p;
    p.anchor = {x, 0.0f, z};
    p.inHandle = {x - handle, 0.0f, z};
    p.outHandle = {x + handle, 0.0f, z};
    p.handlesLinear = linear;
    return p;
}

int countColour(const std::vector<ColorVertex> &vertices, float r, float g, float b)
{
    int n = 0;
    for (const ColorVertex &v : vertices)
        n += std::fabs(v.r - r) < 1e-4f && std::fabs(v.g - g) < 1e-4f && std::fabs(v.b - b) < 1e-4f;
    return n;
}

} // namespace

class OverlayProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    using D3D11SceneWidget::textAtlas;
    void setCurveDrawing(bool drawing, bool closeHint)
    {
        curveDrawingMode = drawing;
        curveCloseHint = closeHint;
    }
    void setActiveCurvePoint(int object, int point, int handle) { activeCurvePoint = {object, point, handle}; }
};

class TestInteractionOverlays : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void outlineFollowsTheVisiblePart_data();
    void outlineFollowsTheVisiblePart();
    void planeIsOutlinedFromEitherSide();
    void movedSelectionLeavesNoOldOutline();
    void contourReachesThreePixelsAroundTheSilhouette_data();
    void contourReachesThreePixelsAroundTheSilhouette();
    void gizmoLiesOverEveryObject();
    void ringFacesDependOnTheEye_data();
    void ringFacesDependOnTheEye();
    void commentShowsRingLeaderAndCard();
    void commentCardSizesAndKeys();
    void commentRectThroughARolledDevice_data();
    void commentRectThroughARolledDevice();
    void captureLeavesOutOutlineAndGizmo();
    void curveHandleLines();
    void closingHintOnlyWhileDrawingNearTheStart_data();
    void closingHintOnlyWhileDrawingNearTheStart();
    void rubberBandOnlyPastTheDragDistance();

private:
    // A front view of the objects with their GPU geometry built.
    void showScene(OverlayProbe &view, std::vector<GuideObject> objects, const QSize &size = QSize(192, 128));
    QImage sceneFrame(OverlayProbe &view);
};

void TestInteractionOverlays::showScene(OverlayProbe &view, std::vector<GuideObject> objects, const QSize &size)
{
    view.objectList() = std::move(objects);
    render_test::show(view, size);
    view.setViewModeDirect(D3D11SceneWidget::Front);
    view.updateObjectGeometry();
}

// The scene passes without the screen overlays (help block, badge, status line).
QImage TestInteractionOverlays::sceneFrame(OverlayProbe &view)
{
    QImage frame;
    view.render(false, &frame, false, false);
    return frame;
}

void TestInteractionOverlays::outlineFollowsTheVisiblePart_data()
{
    QTest::addColumn<float>("coverX");
    QTest::addColumn<float>("selectedOpacity");
    QTest::addColumn<bool>("coveredEdgeOutlined");
    QTest::addColumn<bool>("openEdgeOutlined");
    // A box instead of the plane: a solid has its hidden part found in one draw.
    QTest::addColumn<bool>("box");
    // The selected red plane spans x -0.5..0.5; a blue one nearer the eye covers its part.
    QTest::newRow("wholly hidden") << 0.0f << 1.0f << false << false << false;
    QTest::newRow("left half hidden") << -0.55f << 1.0f << false << true << false;
    QTest::newRow("translucent, left half behind") << -0.55f << 0.5f << true << true << false;
    QTest::newRow("a box, wholly hidden") << 0.0f << 1.0f << false << false << true;
    QTest::newRow("a box, left half hidden") << -0.55f << 1.0f << false << true << true;
    QTest::newRow("a translucent box, left half behind") << -0.55f << 0.5f << true << true << true;
}

void TestInteractionOverlays::outlineFollowsTheVisiblePart()
{
    QFETCH(float, coverX);
    QFETCH(float, selectedOpacity);
    QFETCH(bool, coveredEdgeOutlined);
    QFETCH(bool, openEdgeOutlined);
    QFETCH(bool, box);
    OverlayProbe view;
    if (box) {
        showScene(view, {colouredPlane(Qt::blue, coverX, 0.0f, 0.5f, 0.6f)});
        view.addBox(QStringLiteral("Box"), 1000, 1000, 100, D3D11SceneWidget::BoxSourceCode);
        // Centred where the plane would be, as the panel would move it.
        D3D11SceneWidget::TransformState at = view.transformState();
        at.positionX = at.positionY = at.positionZ = 0.0f;
        view.setTransformState(at);
        view.applyTransformStateToCurrent();
        GuideObject &added = view.objectList().back();
        added.meshColor = Qt::red;
        added.objectOpacity = selectedOpacity;
        added.showDimensions = false;
        view.setSelection({1}, 1);
    } else {
        showScene(view, {colouredPlane(Qt::red, 0.0f, 0.0f, 0.0f, 0.5f, selectedOpacity),
                         colouredPlane(Qt::blue, coverX, 0.0f, 0.5f, 0.6f)});
        view.setSelection({0}, 0);
    }
    const QImage frame = sceneFrame(view);
    // Just outside the red plane's left and right edges, at mid height; a box preset stands
    // on its base.
    const float middle = box ? view.objectList()[1].halfHeight : 0.0f;
    const int y = view.worldToScreen(Vector3{0.0f, middle, 0.0f}).toPoint().y();
    const int leftEdge = view.worldToScreen(Vector3{-0.5f, 0.0f, 0.0f}).toPoint().x();
    const int rightEdge = view.worldToScreen(Vector3{0.5f, 0.0f, 0.0f}).toPoint().x();
    const auto outlinedNear = [&](int x) {
        for (int dx = -2; dx <= 2; ++dx)
            if (isOutlineYellow(frame.pixelColor(x + dx, y)))
                return true;
        return false;
    };
    QCOMPARE(outlinedNear(leftEdge), coveredEdgeOutlined);
    QCOMPARE(outlinedNear(rightEdge), openEdgeOutlined);
    // Inside the selection nothing changes: the contour only surrounds it.
    QVERIFY(!isOutlineYellow(frame.pixelColor(rightEdge - 8, y)));
    // Nor where the cover's edge crosses it: the hidden part is still the selection's.
    const int coverEdge = view.worldToScreen(Vector3{coverX + 0.6f, 0.0f, 0.5f}).toPoint().x();
    if (coverEdge < rightEdge - 8) {
        for (int dx = -4; dx <= 0; ++dx)
            QVERIFY2(!isOutlineYellow(frame.pixelColor(coverEdge + dx, y)), qPrintable(QString::number(dx)));
    }
}

// The outline's mask is cleared only around the selection: moved a little, as a drag moves it
// frame by frame, and far, the frame is the one drawn with the selection there from the start.
void TestInteractionOverlays::movedSelectionLeavesNoOldOutline()
{
    for (const float to : {0.03f, 0.2f, 0.9f}) {
        OverlayProbe moved;
        showScene(moved, {colouredPlane(Qt::red, 0.0f, 0.0f, 0.0f, 0.3f)});
        moved.setSelection({0}, 0);
        sceneFrame(moved);
        moved.object(0).positionX = to;
        const QImage after = sceneFrame(moved);
        OverlayProbe fresh;
        showScene(fresh, {colouredPlane(Qt::red, to, 0.0f, 0.0f, 0.3f)});
        fresh.setSelection({0}, 0);
        const QImage expected = sceneFrame(fresh);
        QVERIFY2(after == expected, qPrintable(QString::number(to)));
        // And the outline is there around it.
        const QPoint edge = fresh.worldToScreen(Vector3{to + 0.3f, 0.0f, 0.0f}).toPoint();
        bool found = false;
        for (int dx = -2; dx <= 2 && !found; ++dx)
            found = isOutlineYellow(after.pixelColor(edge.x() + dx, edge.y()));
        QVERIFY2(found, qPrintable(QString::number(to)));
    }
}

void TestInteractionOverlays::planeIsOutlinedFromEitherSide()
{
    for (const float turn : {0.0f, 3.14159265f}) {
        OverlayProbe view;
        GuideObject plane = colouredPlane(Qt::red, 0.0f, 0.0f, 0.0f, 0.5f);
        plane.rotationY = turn;
        showScene(view, {plane});
        view.setSelection({0}, 0);
        const QImage frame = sceneFrame(view);
        const QPoint edge = view.worldToScreen(Vector3{0.5f, 0.0f, 0.0f}).toPoint();
        bool found = false;
        for (int dx = -2; dx <= 2; ++dx)
            found = found || isOutlineYellow(frame.pixelColor(edge.x() + dx, edge.y()));
        QVERIFY2(found, QByteArray::number(turn));
        // Nothing selected, nothing outlined.
        view.setSelection({}, -1);
        const QImage plain = sceneFrame(view);
        for (int dx = -2; dx <= 2; ++dx)
            QVERIFY(!isOutlineYellow(plain.pixelColor(edge.x() + dx, edge.y())));
    }
}

// The pixels where two frames differ, as a box; empty when they are the same.
QRect differingBox(const QImage &a, const QImage &b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

void TestInteractionOverlays::contourReachesThreePixelsAroundTheSilhouette_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("turnY");
    QTest::addColumn<float>("halfSize");
    QTest::newRow("small plane facing the eye") << 0.0f << 0.1f << 0.0f << 0.1f;
    QTest::newRow("plane turned away") << 0.0f << 0.1f << 1.1f << 0.3f;
    QTest::newRow("plane beyond the left border") << -1.3f << 0.1f << 0.0f << 0.3f;
    QTest::newRow("plane beyond the top right corner") << 1.3f << 0.7f << 0.4f << 0.3f;
}

// The contour's soft halo lies about three pixels out from the silhouette on every side
// within the frame, however small a part of the screen the selection takes.
void TestInteractionOverlays::contourReachesThreePixelsAroundTheSilhouette()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, turnY);
    QFETCH(float, halfSize);
    GuideObject object = colouredPlane(Qt::red, x, y, 0.0f, halfSize);
    object.rotationY = turnY;
    OverlayProbe view;
    showScene(view, {object}, QSize(256, 160));
    view.setTransformEnabled(false);
    view.setShowObjects(false);
    const QImage empty = sceneFrame(view);
    view.setShowObjects(true);
    const QImage plain = sceneFrame(view);
    view.setSelection({0}, 0);
    const QImage selected = sceneFrame(view);
    const QRect silhouette = differingBox(empty, plain);
    QVERIFY(!silhouette.isEmpty());
    const QRect contour = differingBox(plain, selected);
    // The mask is nudged off the plane and rasterised on its own: a pixel either way.
    const QRect inner = silhouette.adjusted(-2, -2, 2, 2) & empty.rect();
    const QRect outer = silhouette.adjusted(-4, -4, 4, 4) & empty.rect();
    const QByteArray boxes = QStringLiteral("silhouette %1,%2 %3x%4, contour %5,%6 %7x%8")
                                 .arg(silhouette.x()).arg(silhouette.y()).arg(silhouette.width())
                                 .arg(silhouette.height()).arg(contour.x()).arg(contour.y())
                                 .arg(contour.width()).arg(contour.height()).toUtf8();
    QVERIFY2(contour.contains(inner) && outer.contains(contour), boxes);
}

void TestInteractionOverlays::gizmoLiesOverEveryObject()
{
    OverlayProbe view;
    // The selected small plane sits behind a large grey one that hides it whole.
    showScene(view, {colouredPlane(Qt::red, 0.0f, 0.0f, 0.0f, 0.1f), colouredPlane(Qt::gray, 0.0f, 0.0f, 1.0f, 2.0f)},
              QSize(256, 256));
    view.setSelection({0}, 0);
    view.setTransformMode(D3D11SceneWidget::Translate);
    view.setTransformSpace(1);
    view.setTransformEnabled(false);
    const QImage without = sceneFrame(view);
    view.setTransformEnabled(true);
    const QImage with = sceneFrame(view);
    // The X arrow's shaft, halfway out, over the grey plane: reddish and still see-through.
    const float s = view.gizmoSize();
    const QPoint shaft = view.worldToScreen(Vector3{0.5f * s, 0.0f, 0.0f}).toPoint();
    const QColor grey = without.pixelColor(shaft), over = with.pixelColor(shaft);
    const QByteArray colours = render_test::describe(grey) + " -> " + render_test::describe(over);
    QVERIFY2(over.red() > over.green() + 100 && over.green() < grey.green() - 40, colours);
    QVERIFY2(over.green() > 20, colours); // translucent: the grey shows through
    // The centre cube is yellow over the grey as well.
    const QColor centre = with.pixelColor(view.worldToScreen(Vector3{}).toPoint());
    QVERIFY2(centre.red() > 150 && centre.green() > 150 && centre.blue() < centre.red() - 50,
             render_test::describe(centre));
}

void TestInteractionOverlays::ringFacesDependOnTheEye_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<bool>("allFront");
    // From above the eye lies on the Y ring's axis; from the perspective view it is aside.
    QTest::newRow("top view, along the axis") << int(D3D11SceneWidget::Top) << true;
    QTest::newRow("perspective, from aside") << int(D3D11SceneWidget::Perspective) << false;
}

void TestInteractionOverlays::ringFacesDependOnTheEye()
{
    QFETCH(int, viewMode);
    QFETCH(bool, allFront);
    OverlayProbe view;
    showScene(view, {colouredPlane(Qt::red, 0.0f, 0.0f, 0.0f, 0.05f)}, QSize(320, 320));
    view.setViewModeDirect(viewMode);
    view.setSelection({0}, 0);
    view.setTransformSpace(1);
    view.setTransformMode(D3D11SceneWidget::Rotate);
    view.setTransformEnabled(true);
    const QImage frame = sceneFrame(view);
    const float radius = 0.88f * view.gizmoSize();
    // Points of the Y ring (in the x-z plane) away from where the other two rings cross it:
    // one on the eye's side (+z), one beyond the origin (-z).
    const auto ringGreen = [&](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        const QPoint p = view.worldToScreen(Vector3{radius * std::cos(a), 0.0f, radius * std::sin(a)}).toPoint();
        return frame.pixelColor(p).green();
    };
    const int one = ringGreen(60.0f), other = ringGreen(240.0f);
    const QByteArray greens = QByteArray::number(one) + " / " + QByteArray::number(other);
    QVERIFY2(std::max(one, other) > 110, greens);
    if (allFront) {
        for (const float degrees : {30.0f, 60.0f, 150.0f, 240.0f, 330.0f})
            QVERIFY2(ringGreen(degrees) > 110, QByteArray::number(degrees));
    } else {
        QVERIFY2(std::abs(one - other) > 40, greens);
    }
}

void TestInteractionOverlays::commentShowsRingLeaderAndCard()
{
    OverlayProbe view;
    GuideObject note = comment(QStringLiteral("   "));
    note.annotationLabelOffsetX = 1.2f;
    note.annotationLabelOffsetY = 0.8f;
    showScene(view, {note}, QSize(400, 300));
    const QImage frame = sceneFrame(view);
    const GuideObject &c = view.object(0);
    // The ring: red at its radius of 0.1 right of the anchor, the background at its centre.
    const QColor ring = frame.pixelColor(view.worldToScreen(Vector3{0.1f, 0.0f, 0.0f}).toPoint());
    QVERIFY2(ring.red() > 200 && ring.green() < 60, render_test::describe(ring));
    QVERIFY(render_test::closeTo(frame.pixelColor(view.worldToScreen(Vector3{}).toPoint()), kBackground, 4));
    // The card, centred on the label point: white just inside its left border.
    const QPoint cardCentre = view.worldToScreen(view.annotationLabelWorldPosition(c)).toPoint();
    const QRectF rect = view.annotationCommentScreenRect(c);
    QVERIFY(std::abs(rect.center().x() - cardCentre.x()) <= 1.5 && std::abs(rect.center().y() - cardCentre.y()) <= 1.5);
    const QColor card = frame.pixelColor(int(rect.left()) + 8, cardCentre.y());
    QVERIFY2(card.red() > 220 && card.green() > 220 && card.blue() > 220, render_test::describe(card));
    // The leader: red pixels on the way from the ring to the card's left edge.
    const QPoint anchor = view.worldToScreen(Vector3{}).toPoint();
    const QPointF attach(rect.left(), cardCentre.y());
    int red = 0;
    for (double t = 0.35; t <= 0.75; t += 0.05) {
        const QPoint p = (QPointF(anchor) + (attach - QPointF(anchor)) * t).toPoint();
        for (int dy = -1; dy <= 1; ++dy)
            red += frame.pixelColor(p + QPoint(0, dy)).red() > 200 && frame.pixelColor(p + QPoint(0, dy)).green() < 60;
    }
    QVERIFY2(red >= 6, QByteArray::number(red));
    // A blank text is the card "Comment", keyed with its clamped numbers.
    QVERIFY(view.textAtlas.entries.contains(QStringLiteral("annotation|Comment|1.000|1.000|1.000")));
}

void TestInteractionOverlays::commentRectThroughARolledDevice_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("projector") << 3;
    QTest::newRow("camera") << 4;
}

// Looking through a projector or camera rolled by 0.6 rad: the card still faces the view,
// so its click area is the card as drawn, not a rectangle turned with the orbit camera.
void TestInteractionOverlays::commentRectThroughARolledDevice()
{
    QFETCH(int, kind);
    OverlayProbe view;
    GuideObject note = comment(QStringLiteral("Hi"));
    GuideObject device = scene_test::ofKind(kind, QStringLiteral("Device"));
    device.positionZ = 6.0f;
    device.rotationZ = 0.6f;
    device.showProjectorFrustum = false;
    device.projectionVisible = false;
    showScene(view, {note, device}, QSize(640, 400));
    QVERIFY(view.enterProjectorView(1));
    const QImage frame = sceneFrame(view);
    const QRectF rect = view.annotationCommentScreenRect(view.object(0));
    // The card's white pixels as drawn.
    QRect white;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 230 && c.blue() > 230)
                white |= QRect(x, y, 1, 1);
        }
    QVERIFY(!white.isEmpty());
    const QByteArray shown = QByteArray::number(rect.width()) + " x " + QByteArray::number(rect.height()) + " around "
                             + QByteArray::number(white.width()) + " x " + QByteArray::number(white.height());
    // The border lies outside the white; nothing else is that far off.
    QVERIFY2(rect.adjusted(-1, -1, 1, 1).contains(QRectF(white)), shown);
    QVERIFY2(rect.width() - white.width() <= 12 && rect.height() - white.height() <= 12, shown);
}

void TestInteractionOverlays::commentCardSizesAndKeys()
{
    QCOMPARE(annotationCommentDisplayText(QStringLiteral(" \t ")), QStringLiteral("Comment"));
    QCOMPARE(annotationCommentCardSize(QString(), 0.25f, 0.25f), QSize(72, 60));
    const QSize one = annotationCommentCardSize(QStringLiteral("Hi"), 1.0f, 1.0f);
    QVERIFY(one.width() >= 180 && one.height() >= 84);
    // The font scale changes the text, not the card.
    const QImage small = paintAnnotationCommentCard(QStringLiteral("Hi"), 1.0f, 1.0f, 0.5f);
    const QImage large = paintAnnotationCommentCard(QStringLiteral("Hi"), 1.0f, 1.0f, 3.0f);
    QCOMPARE(small.size(), one);
    QCOMPARE(large.size(), one);
    QCOMPARE(small.format(), QImage::Format_RGBA8888);
    QVERIFY(small != large);
    // Red border, white inside, transparent outside the rounded corners.
    QVERIFY(small.pixelColor(one.width() / 2, 3).red() > 180 && small.pixelColor(one.width() / 2, 3).green() < 80);
    QCOMPARE(small.pixelColor(12, one.height() / 2), QColor(255, 255, 255, 235));
    QCOMPARE(small.pixelColor(0, 0).alpha(), 0);

    OverlayProbe view;
    showScene(view, {});
    GuideObject note = comment(QStringLiteral("Rig here"));
    note.annotationLabelScaleX = 9.5f;
    note.annotationLabelScaleY = 0.1f;
    note.annotationLabelFontScale = 120.0f;
    const D3D11SceneWidget::DimensionTextAtlasEntry *entry = view.annotationCommentAtlasEntry(note);
    QVERIFY(entry);
    QCOMPARE(entry->imageSize, annotationCommentCardSize(note.annotationText, 9.5f, 0.1f));
    QVERIFY(view.textAtlas.entries.contains(QStringLiteral("annotation|Rig here|8.000|0.250|100.000")));
    QCOMPARE(annotationCommentCardImage(note), paintAnnotationCommentCard(QStringLiteral("Rig here"), 9.5f, 0.1f, 120.0f));
}

void TestInteractionOverlays::captureLeavesOutOutlineAndGizmo()
{
    OverlayProbe view;
    // Away from the help block in the top-left corner.
    showScene(view, {colouredPlane(Qt::red, 1.0f, -1.0f, 0.0f, 0.3f)}, QSize(400, 400));
    view.setSelection({0}, 0);
    view.setTransformSpace(1);
    view.setTransformEnabled(true);
    const QPoint edge = view.worldToScreen(Vector3{1.3f, -1.2f, 0.0f}).toPoint() + QPoint(1, 0);
    const QPoint shaft = view.worldToScreen(Vector3{1.0f + 0.5f * view.gizmoSize(), -1.0f, 0.0f}).toPoint();
    const auto yellowNear = [&](const QImage &image) {
        for (int dx = -2; dx <= 2; ++dx)
            if (isOutlineYellow(image.pixelColor(edge + QPoint(dx, 0))))
                return true;
        return false;
    };
    view.render(true, nullptr, false, true);
    const QImage before = view.backBuffer();
    QVERIFY(yellowNear(before));
    QVERIFY(!render_test::closeTo(before.pixelColor(shaft), kBackground, 10));

    const QImage picture = view.captureImage(false);
    QVERIFY(!picture.isNull());
    QVERIFY(!yellowNear(picture));
    QVERIFY2(render_test::closeTo(picture.pixelColor(shaft), kBackground, 3),
             render_test::describe(picture.pixelColor(shaft)));
    // The view shows both again, and the selection is kept.
    const QImage after = view.backBuffer();
    QVERIFY(yellowNear(after));
    QCOMPARE(after.pixelColor(shaft), before.pixelColor(shaft));
    QCOMPARE(view.storedSelection(), std::vector<int>{0});
}

void TestInteractionOverlays::curveHandleLines()
{
    OverlayProbe view;
    GuideObject single = curve({curvePoint(0.0f, 0.0f, 0.4f)}), onAnchor = curve({curvePoint(0.0f, 0.0f, 0.0f)}),
                pair = curve({curvePoint(-1.0f, 0.0f, 0.3f), curvePoint(1.0f, 0.0f, 0.3f)});
    single.positionX = -2.5f;
    pair.positionX = 2.5f;
    showScene(view, {single, onAnchor, pair}, QSize(400, 300));
    view.setViewModeDirect(D3D11SceneWidget::Top);
    std::vector<ColorVertex> lines;
    view.exportLineSink = [&](const std::vector<ColorVertex> &list, float) { lines = list; };
    const auto handleLines = [&](int index) {
        lines.clear();
        view.renderCurveEditHandles(view.object(index), view.viewProjectionMatrix());
        return lines;
    };
    // One point: no sampled line, two handle lines, two circles of 32 segments.
    QCOMPARE(int(handleLines(0).size()), 2 * 2 + 2 * 32 * 2);
    // Handles on their anchor: no handle lines, the circles stay.
    QCOMPARE(int(handleLines(1).size()), 2 * 32 * 2);
    // Two points: 32 sampled segments besides each point's handle lines and circles.
    QCOMPARE(int(handleLines(2).size()), 32 * 2 + 2 * (2 * 2 + 2 * 32 * 2));
    view.exportLineSink = nullptr;

    // Drawn: the anchor square of a smooth point is light, of a selected one yellow.
    const QImage plain = sceneFrame(view);
    view.setSelection({1}, 1);
    QImage drawn = sceneFrame(view);
    const QPoint anchor = view.worldToScreen(Vector3{}).toPoint();
    QVERIFY2(drawn.pixelColor(anchor).red() > 200 && drawn.pixelColor(anchor).blue() > 200,
             render_test::describe(drawn.pixelColor(anchor)));
    view.setActiveCurvePoint(1, 0, 0);
    drawn = sceneFrame(view);
    QVERIFY2(drawn.pixelColor(anchor).red() > 200 && drawn.pixelColor(anchor).blue() < 60,
             render_test::describe(drawn.pixelColor(anchor)));
    QVERIFY(render_test::closeTo(plain.pixelColor(anchor), kBackground, 3));
}

void TestInteractionOverlays::closingHintOnlyWhileDrawingNearTheStart_data()
{
    QTest::addColumn<bool>("drawing");
    QTest::addColumn<bool>("nearStart");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("hint");
    QTest::newRow("drawing, three points, near the start") << true << true << false << 3 << true << true;
    QTest::newRow("not drawing") << false << true << false << 3 << true << false;
    QTest::newRow("pointer away") << true << false << false << 3 << true << false;
    QTest::newRow("closed curve") << true << true << true << 3 << true << false;
    QTest::newRow("two points") << true << true << false << 2 << true << false;
    QTest::newRow("not the current object") << true << true << false << 3 << false << false;
}

void TestInteractionOverlays::closingHintOnlyWhileDrawingNearTheStart()
{
    QFETCH(bool, drawing);
    QFETCH(bool, nearStart);
    QFETCH(bool, closed);
    QFETCH(int, points);
    QFETCH(bool, current);
    QFETCH(bool, hint);
    std::vector<D3D11SceneWidget::CurvePoint> list;
    for (int i = 0; i < points; ++i)
        list.push_back(curvePoint(float(i) * 0.5f, float(i % 2) * 0.5f, 0.1f));
    GuideObject drawn = curve(list);
    drawn.curveClosed = closed;
    OverlayProbe view;
    showScene(view, {drawn, colouredPlane(Qt::red, 3.0f, 0.0f, 0.0f, 0.1f)});
    view.setSelection({0, 1}, current ? 0 : 1);
    view.setCurveDrawing(drawing, nearStart);
    std::vector<ColorVertex> lines;
    view.exportLineSink = [&](const std::vector<ColorVertex> &list, float) { lines = list; };
    view.renderCurveEditHandles(view.object(0), view.viewProjectionMatrix());
    // The hint: the closing line and a circle of 32 segments at the first point, in green.
    QCOMPARE(countColour(lines, 0.0f, 1.0f, 0.2f), hint ? 2 + 32 * 2 : 0);
}

void TestInteractionOverlays::rubberBandOnlyPastTheDragDistance()
{
    OverlayProbe view;
    showScene(view, {}, QSize(600, 400));
    std::vector<ColorVertex> border;
    const auto borderLines = [&] {
        border.clear();
        view.exportLineSink = [&](const std::vector<ColorVertex> &list, float) { border = list; };
        view.renderSelectionRectangle();
        view.exportLineSink = nullptr;
        return int(border.size());
    };
    const int distance = std::max(1, QApplication::startDragDistance());
    const QPoint start(300, 200);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent shortMove(QEvent::MouseMove, QPointF(start + QPoint(distance - 1, 0)), QPointF(), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &shortMove);
    QVERIFY(!view.rubberBand());
    QCOMPARE(borderLines(), 0);

    const QPoint end(550, 350);
    QMouseEvent longMove(QEvent::MouseMove, QPointF(end), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &longMove);
    QVERIFY(view.rubberBand());
    // Two borders, the second one device pixel inside the first.
    QCOMPARE(borderLines(), 16);
    const float pixel = 2.0f / float(view.renderTargetSize().width());
    QVERIFY(std::fabs((border[8].x - border[0].x) - pixel) < 1e-4f);
    QCOMPARE(border[0].a, 0.92f);

    view.render(true, nullptr, false, true);
    const QImage frame = view.backBuffer();
    // The fill tints the background towards green; outside it stays as it was.
    const QColor fill = frame.pixelColor(450, 300);
    QVERIFY2(fill.green() > kBackground.green() + 15 && fill.red() < kBackground.red(), render_test::describe(fill));
    QVERIFY(render_test::closeTo(frame.pixelColor(end + QPoint(10, 10)), kBackground, 3));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, end);
}

QTEST_MAIN(TestInteractionOverlays)
#include "tst_interaction_overlays.moc"
