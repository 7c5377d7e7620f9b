// The numbers the editing and label overlays are built from, read from the vertices they
// hand to the GPU (the dynamic vertex buffer after the pass), the anchors and texts they
// place, and card pixels: gizmo plane handles and ring halves, curve anchor markers, the
// lens-shift caption and the card font, the comment's ring, attach side and arrow, and the
// view badge's text.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "scene/render/CommentAnnotations.h"
#include "scene/render/ObjectLabels.h"
#include "tests/scene/scene_render_probe.h"

#include <QImage>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

using GuideObject = D3D11SceneWidget::GuideObject;
using ColorVertex = D3D11SceneWidget::ColorVertex;
using Vector3 = D3D11SceneWidget::Vector3;

namespace {

class GeometryProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;

    // The first count vertices the last coloured draw left in the dynamic buffer.
    std::vector<ColorVertex> lastColouredDraw(int count) const
    {
        const QByteArray bytes = render_test::readBuffer(device(), dynamicColorVertexBuffer);
        std::vector<ColorVertex> out(size_t(std::max(count, 0)));
        if (bytes.size() < qsizetype(out.size() * sizeof(ColorVertex)))
            return {};
        std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(ColorVertex));
        return out;
    }
};

Vector3 position(const ColorVertex &v)
{
    return {v.x, v.y, v.z};
}

float distance(const Vector3 &a, const Vector3 &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

bool sameColour(const ColorVertex &v, float r, float g, float b)
{
    return std::fabs(v.r - r) < 1e-5f && std::fabs(v.g - g) < 1e-5f && std::fabs(v.b - b) < 1e-5f;
}

QByteArray describe(const Vector3 &p)
{
    return QByteArray::number(p.x) + ", " + QByteArray::number(p.y) + ", " + QByteArray::number(p.z);
}

void lookAt(D3D11SceneWidget &view, float focusDistance, float pitch = 0.0f, float yaw = 0.0f)
{
    D3D11SceneWidget::CameraState state;
    state.viewMode = D3D11SceneWidget::Perspective;
    state.rotationX = pitch;
    state.rotationY = yaw;
    state.focusDistance = focusDistance;
    view.setCameraState(state);
}

void showObjects(GeometryProbe &view, std::vector<GuideObject> objects, const QSize &size = QSize(320, 240))
{
    for (GuideObject &object : objects)
        object.showDimensions = false;
    view.objectList() = std::move(objects);
    render_test::show(view, size);
    view.setViewModeDirect(D3D11SceneWidget::Front);
    view.updateObjectGeometry();
}

// The bounding box of the card's text: the text fill is far brighter than the card's dark
// fill and its grey diagonals.
QRect textBox(const QImage &card)
{
    QRect box;
    for (int y = 0; y < card.height(); ++y)
        for (int x = 0; x < card.width(); ++x)
            if (card.pixelColor(x, y).red() > 185)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestOverlayGeometry : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void gizmoHandlesAndRings_data();
    void gizmoHandlesAndRings();
    void curveAnchorMarkers_data();
    void curveAnchorMarkers();
    void lensShiftCaptionTexts_data();
    void lensShiftCaptionTexts();
    void infoCardFontScales_data();
    void infoCardFontScales();
    void commentRingLeaderAndArrow_data();
    void commentRingLeaderAndArrow();
    void viewBadgeTexts();
};

void TestOverlayGeometry::gizmoHandlesAndRings_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("count");
    QTest::addColumn<float>("planeOffset");
    // Arrows (box, four head triangles and the head's base), plane handles, centre cube.
    QTest::newRow("translate") << int(D3D11SceneWidget::Translate) << 3 * (36 + 12 + 6) + 3 * 6 + 36 << 0.34f;
    // Bars, end cubes, centre cube and plane handles.
    QTest::newRow("scale") << int(D3D11SceneWidget::Scale) << 3 * 36 + 3 * 36 + 36 + 3 * 6 << 0.7f;
    // Three tori of 128 segments of 12 quads.
    QTest::newRow("rotate") << int(D3D11SceneWidget::Rotate) << 3 * 128 * 12 * 6 << 0.0f;
}

void TestOverlayGeometry::gizmoHandlesAndRings()
{
    QFETCH(int, mode);
    QFETCH(int, count);
    QFETCH(float, planeOffset);
    GeometryProbe view;
    GuideObject plane = scene_test::plane(QStringLiteral("Plane"), 0.0f, 0.1f);
    plane.textureVisible = false;
    showObjects(view, {plane});
    lookAt(view, 6.0f, 0.3f, 0.5f);
    view.setSelection({0}, 0);
    view.setTransformSpace(1);
    view.setTransformMode(D3D11SceneWidget::TransformMode(mode));
    view.setTransformEnabled(true);
    view.beginPass();
    view.renderTransformGizmo(view.viewProjectionMatrix());
    const std::vector<ColorVertex> list = view.lastColouredDraw(count);
    QCOMPARE(int(list.size()), count);

    const Vector3 o = view.gizmoOrigin();
    const float s = view.gizmoSize();
    Vector3 axes[3];
    view.gizmoAxes(axes[0], axes[1], axes[2]);
    if (mode != D3D11SceneWidget::Rotate) {
        // Each plane handle: a square of half size 0.18 s at O + (A1 + A2) k s.
        const struct {
            float r, g, b;
            int a1, a2;
        } handles[] = {{1.0f, 0.95f, 0.1f, 0, 1}, {0.95f, 0.1f, 0.95f, 0, 2}, {0.1f, 0.8f, 0.95f, 1, 2}};
        for (const auto &handle : handles) {
            std::vector<Vector3> corners;
            for (const ColorVertex &v : list)
                if (sameColour(v, handle.r, handle.g, handle.b)) {
                    corners.push_back(position(v));
                    QCOMPARE(v.a, 0.5f);
                }
            QCOMPARE(int(corners.size()), 6);
            Vector3 centre{};
            for (const Vector3 &p : corners)
                centre = {centre.x + p.x / 6.0f, centre.y + p.y / 6.0f, centre.z + p.z / 6.0f};
            const Vector3 &u = axes[handle.a1], &w = axes[handle.a2];
            const Vector3 expected{o.x + (u.x + w.x) * planeOffset * s, o.y + (u.y + w.y) * planeOffset * s,
                                   o.z + (u.z + w.z) * planeOffset * s};
            QVERIFY2(distance(centre, expected) < 1e-4f * s, describe(centre) + " / " + describe(expected));
            for (const Vector3 &p : corners)
                QVERIFY(std::fabs(distance(p, centre) - 0.18f * s * std::numbers::sqrt2_v<float>) < 1e-4f * s);
        }
        return;
    }
    // The half of each ring turned away from the eye: colour x 0.45 at alpha 0.3; the other
    // half its colour at alpha 0.5.
    const float rings[3][3] = {{0.95f, 0.1f, 0.1f}, {0.12f, 0.9f, 0.12f}, {0.12f, 0.25f, 0.95f}};
    int front = 0, back = 0;
    for (const ColorVertex &v : list) {
        bool known = false;
        for (const auto &c : rings) {
            if (sameColour(v, c[0], c[1], c[2]) && v.a == 0.5f) {
                ++front;
                known = true;
            } else if (sameColour(v, c[0] * 0.45f, c[1] * 0.45f, c[2] * 0.45f) && v.a == 0.3f) {
                ++back;
                known = true;
            }
        }
        QVERIFY2(known, QByteArray::number(v.r) + " " + QByteArray::number(v.g) + " " + QByteArray::number(v.b) + " "
                            + QByteArray::number(v.a));
    }
    QVERIFY2(front > count / 4 && back > count / 4, QByteArray::number(front) + " / " + QByteArray::number(back));
}

void TestOverlayGeometry::curveAnchorMarkers_data()
{
    QTest::addColumn<float>("focusDistance");
    QTest::addColumn<bool>("linear");
    QTest::addColumn<int>("regime"); // -1 at the least size, 0 nine pixels, 1 at the largest
    QTest::newRow("near: at least 0.025") << 0.4f << true << -1;
    QTest::newRow("nine pixels, diamond") << 3.0f << true << 0;
    QTest::newRow("nine pixels, square") << 3.0f << false << 0;
    QTest::newRow("far: at most 0.16") << 80.0f << true << 1;
}

void TestOverlayGeometry::curveAnchorMarkers()
{
    QFETCH(float, focusDistance);
    QFETCH(bool, linear);
    QFETCH(int, regime);
    GuideObject curve = scene_test::ofKind(8, QStringLiteral("Curve"));
    for (const float x : {-0.3f, 0.3f}) {
        D3D11SceneWidget::CurvePoint p;
        p.anchor = {x, 0.0f, 0.0f};
        p.inHandle = {x - 0.1f, 0.0f, 0.0f};
        p.outHandle = {x + 0.1f, 0.0f, 0.0f};
        p.handlesLinear = linear;
        curve.curvePoints.push_back(p);
    }
    GeometryProbe view;
    showObjects(view, {curve});
    lookAt(view, focusDistance, 0.2f, 0.0f);
    view.beginPass();
    const GuideObject &shown = view.object(0);
    view.renderCurveEditHandles(shown, view.viewProjectionMatrix());
    // One marker of two triangles per point, after the lines.
    const std::vector<ColorVertex> markers = view.lastColouredDraw(12);
    QCOMPARE(int(markers.size()), 12);
    const Matrix4x4 model = modelMatrix(shown);
    for (int i = 0; i < 2; ++i) {
        const Vector3 anchor = transformPoint(shown.curvePoints[size_t(i)].anchor, model);
        const float nine = view.worldSizeOfPixels(anchor, 9.0f);
        QCOMPARE(regime, nine < 0.025f ? -1 : nine > 0.16f ? 1 : 0); // the row reaches its regime
        const float size = std::clamp(nine, 0.025f, 0.16f);
        // A diamond's corners lie at the size from the anchor, a square's at size x sqrt 2.
        const float reach = linear ? size : size * std::numbers::sqrt2_v<float>;
        for (int k = 0; k < 6; ++k) {
            const float d = distance(position(markers[size_t(i * 6 + k)]), anchor);
            QVERIFY2(std::fabs(d - reach) < 1e-4f, QByteArray::number(d) + " / " + QByteArray::number(reach));
        }
    }
}

void TestOverlayGeometry::lensShiftCaptionTexts_data()
{
    QTest::addColumn<QChar>("axis");
    QTest::addColumn<double>("shift");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("text");
    QTest::newRow("a fifth of 1920") << QChar('H') << 0.2 << 1920 << QStringLiteral("H 20.0% / 384px");
    QTest::newRow("vertical, rounded") << QChar('V') << 0.125 << 1081 << QStringLiteral("V 12.5% / 135px");
    QTest::newRow("beyond 0.95") << QChar('H') << 1.2 << 1000 << QStringLiteral("H 95.0% / 950px");
    QTest::newRow("negative") << QChar('V') << -0.3 << 1000 << QStringLiteral("V 0.0% / 0px");
}

void TestOverlayGeometry::lensShiftCaptionTexts()
{
    QFETCH(QChar, axis);
    QFETCH(double, shift);
    QFETCH(int, pixels);
    QFETCH(QString, text);
    QCOMPARE(lensShiftCaptionText(axis, shift, pixels), text);
}

void TestOverlayGeometry::infoCardFontScales_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1920 x 1080: the font of 144 px") << 1920 << 1080;
    QTest::newRow("800 x 600: the font of 100 px") << 800 << 600;
}

void TestOverlayGeometry::infoCardFontScales()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // A projector's card writes at 0.7 of the card font, a calibrated one at the full size.
    const QImage projectorCard = projectorInfoCardImage(width, height, 1.5f, QColor(0, 0, 255), true);
    const QImage calibrationCard = calibrationInfoCardImage(width, height, 1.5f, QColor(0, 0, 255), true);
    QCOMPARE(projectorCard.size(), calibrationCard.size());
    const QRect small = textBox(projectorCard), full = textBox(calibrationCard);
    QVERIFY(!small.isEmpty() && !full.isEmpty());
    const double ratio = double(small.height()) / double(full.height());
    QVERIFY2(std::fabs(ratio - 0.7) < 0.025, QByteArray::number(ratio));
    const double across = double(small.width()) / double(full.width());
    QVERIFY2(std::fabs(across - 0.7) < 0.025, QByteArray::number(across));
}

void TestOverlayGeometry::commentRingLeaderAndArrow_data()
{
    QTest::addColumn<float>("circleScale");
    QTest::addColumn<float>("offsetX"); // NaN: the card's left edge 20 pixels right of the ring
    QTest::addColumn<float>("offsetY");
    QTest::addColumn<int>("attachSide"); // -1 the card's left edge, 1 its right edge
    QTest::addColumn<bool>("fullArrow");
    const float nearRing = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("card straight above: left edge") << 1.0f << 0.0f << 1.2f << -1 << true;
    QTest::newRow("card to the right") << 2.0f << 4.0f << 1.0f << -1 << true;
    QTest::newRow("card to the left") << 0.5f << -4.0f << 1.0f << 1 << true;
    QTest::newRow("ring scale below 0.25") << 0.1f << 4.0f << 0.0f << -1 << true;
    QTest::newRow("ring scale above 8") << 12.0f << 0.0f << 2.5f << -1 << true;
    QTest::newRow("short leader") << 1.0f << nearRing << 0.0f << -1 << false;
}

void TestOverlayGeometry::commentRingLeaderAndArrow()
{
    QFETCH(float, circleScale);
    QFETCH(float, offsetX);
    QFETCH(float, offsetY);
    QFETCH(int, attachSide);
    QFETCH(bool, fullArrow);
    GuideObject note = scene_test::ofKind(10, QStringLiteral("Note"));
    note.annotationText = QStringLiteral("Hi");
    note.annotationCircleScale = circleScale;
    note.annotationLabelOffsetX = std::isnan(offsetX) ? 0.0f : offsetX;
    note.annotationLabelOffsetY = offsetY;
    note.annotationLabelOffsetZ = 0.0f;
    GeometryProbe view;
    showObjects(view, {note}, QSize(400, 300));
    lookAt(view, 8.0f);
    const QSize card = annotationCommentCardSize(note.annotationText, note.annotationLabelScaleX,
                                                 note.annotationLabelScaleY);
    const float halfW = float(card.width()) * view.perspectivePixelScale() * 0.58f * 0.5f;
    const float radius = std::clamp(circleScale, 0.25f, 8.0f) * 0.1f;
    const Vector3 anchor = view.objectWorldOrigin(view.object(0));
    if (std::isnan(offsetX))
        view.object(0).annotationLabelOffsetX = halfW + radius + view.worldSizeOfPixels(anchor, 20.0f);
    view.beginPass();
    const Matrix4x4 vp = view.viewProjectionMatrix();
    const GuideObject &c = view.object(0);
    view.renderAnnotationComment(c, &vp.m[0][0]);
    // The ring's 96 quads, then the shaft's two triangles and the head.
    constexpr int kRing = 96 * 6;
    const std::vector<ColorVertex> list = view.lastColouredDraw(kRing + 9);
    QCOMPARE(int(list.size()), kRing + 9);

    float outer = 0.0f;
    for (int i = 0; i < kRing; ++i)
        outer = std::max(outer, distance(position(list[size_t(i)]), anchor));
    // The ring reaches 3 pixels beyond its radius of 0.1 x the clamped scale.
    const float halfWidth = view.worldSizeOfPixels(anchor, 6.0f) * 0.5f;
    QVERIFY2(std::fabs(outer - halfWidth - radius) < 1e-4f, QByteArray::number(outer - halfWidth));

    // The head's tip is the attach point on the card's edge towards the anchor.
    const Vector3 label = view.annotationLabelWorldPosition(c);
    const Vector3 tip = position(list[kRing + 6]);
    const Vector3 edge{label.x + float(attachSide) * halfW, label.y, label.z}; // the front view's right is +x
    QVERIFY2(distance(tip, edge) < 1e-4f, describe(tip) + " / " + describe(edge));

    // The head is 22 pixels long, or 0.45 of a short leader from the ring to the card.
    const auto mid = [](const ColorVertex &a, const ColorVertex &b) {
        return Vector3{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f};
    };
    const Vector3 base = mid(list[kRing + 7], list[kRing + 8]);
    const Vector3 start = mid(list[kRing], list[kRing + 5]);
    const float arrow = distance(tip, base), leader = distance(tip, start);
    const float pixels22 = view.worldSizeOfPixels(tip, 22.0f);
    QCOMPARE(fullArrow, pixels22 < 0.45f * leader); // the row reaches its case
    const float expected = fullArrow ? pixels22 : 0.45f * leader;
    QVERIFY2(std::fabs(arrow - expected) < 1e-4f, QByteArray::number(arrow) + " / " + QByteArray::number(expected));
}

void TestOverlayGeometry::viewBadgeTexts()
{
    GeometryProbe view;
    view.objectList() = {scene_test::ofKind(3, QStringLiteral("Left")), scene_test::ofKind(4, QStringLiteral("Cam 2"))};
    render_test::show(view);
    const struct {
        int mode;
        QString text;
    } modes[] = {{D3D11SceneWidget::Perspective, QStringLiteral("Perspective v")},
                 {D3D11SceneWidget::Top, QStringLiteral("Top v")},
                 {D3D11SceneWidget::Side, QStringLiteral("Side v")},
                 {D3D11SceneWidget::Front, QStringLiteral("Front v")}};
    for (const auto &mode : modes) {
        view.setViewModeDirect(mode.mode);
        QCOMPARE(view.viewCaptionBadgeText(), mode.text);
    }
    QVERIFY(view.enterProjectorView(0));
    QCOMPARE(view.viewCaptionBadgeText(), QStringLiteral("Left View v"));
    view.leaveProjectorView();
    QVERIFY(view.enterProjectorView(1));
    QCOMPARE(view.viewCaptionBadgeText(), QStringLiteral("Cam 2 View v"));
}

QTEST_MAIN(TestOverlayGeometry)
#include "tst_overlay_geometry.moc"
