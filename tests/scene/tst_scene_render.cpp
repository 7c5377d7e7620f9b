// Frames of the 3D view read back as pixels: the cleared background, the export's stop
// and line sink, the per-draw constants, the growing dynamic vertex buffer, the opacity
// rules of the opaque and translucent passes, their farthest-first order and the turned
// body of a portrait projector.
#include <QtTest>

#include "tests/scene/scene_render_probe.h"

#include "scene/core/SceneMath.h"
#include "scene/render/SceneFrame.h"

#include <QVariant>

#include <cstring>

using GuideObject = D3D11SceneWidget::GuideObject;
using ColorVertex = D3D11SceneWidget::ColorVertex;

namespace {

// Matches the clear colour of the view. Frame corners are compared with it exactly, while
// whole-frame scans allow a tolerance of 3.
const QColor kBackground(40, 42, 46);
// With the identity as its matrix, a draw takes vertex positions as clip space, so a test can hand
// over coordinates from -1 to 1 and know where they land.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A plane of one colour, standing on its bottom edge at (x, y, z) and facing the front view.
GuideObject colouredPlane(const QColor &colour, float x, float z, float opacity, float halfSize = 0.5f)
{
    // Built at x with the given half size; the fields set below then override what the tests
    // depend on.
    GuideObject object = scene_test::plane(QStringLiteral("Plane"), x, halfSize);
    object.pivotBottomCenter = true;
    // With the pivot on the bottom edge, lowering the plane by its half size puts its centre at y
    // = 0. For 0.5 it reaches from y = -0.5 to 0.5, and the tests sample the middle.
    object.positionY = -halfSize;
    object.positionZ = z;
    // The texture is switched off so that the mesh colour decides the pixels, even though
    // showScene gives the plane a surface.
    object.textureVisible = false;
    object.meshColor = colour;
    object.objectOpacity = opacity;
    return object;
}

// Each vertex gets its own x (0, 0.01, 0.02 and so on), so a byte comparison of the uploaded data
// also notices a wrong order or a shifted offset.
std::vector<ColorVertex> lineVertices(int count)
{
    std::vector<ColorVertex> vertices;
    vertices.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        vertices[size_t(i)] = ColorVertex{float(i) * 0.01f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    return vertices;
}

// The bounding box of the pixels that are not background, away from the status line.
QRect drawnArea(const QImage &frame)
{
    // A default QRect is null, and uniting with a null rectangle gives the other operand. A frame
    // with nothing drawn therefore returns an invalid rectangle, which callers test with
    // isValid().
    QRect area;
    // The lowest 40 rows hold the status line and are left out, so the frame has to be taller than
    // that: of 320 rows, 0 to 279 are scanned.
    for (int y = 0; y < frame.height() - 40; ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (!render_test::closeTo(frame.pixelColor(x, y), kBackground, 3))
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

// Holds no fields. Each test builds its own RenderProbe, fills it through showScene, draws by
// calling the probe directly and reads pixels or buffers back, so neither tests nor data rows
// depend on the order in which they run.
class TestSceneRender : public QObject {
    Q_OBJECT
public:
    // Qt Test calls a static initMain before it constructs the application object, which is the
    // last chance for settings that must precede it.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void frameClearsToTheBackground();
    void floorGridIsDrawnWhileShown();
    void webSceneExportStopsFrames();
    // Qt Test pairs a slot with the one of the same name plus _data: the latter fills the table,
    // then the test runs once per row. A renamed test loses its rows unless both names change.
    void sceneConstantsAreClamped_data();
    void sceneConstantsAreClamped();
    void dynamicBufferGrowsByDoubling();
    void dynamicQuadHoldsOneQuad();
    void lineSinkTakesLineListsAndDropsTriangles();
    void opacityDecidesThePass_data();
    void opacityDecidesThePass();
    void translucentPlanesBlendFarthestFirst_data();
    void translucentPlanesBlendFarthestFirst();
    void portraitProjectorBodyIsTurned();
    void wireframeLinesHaveTheirWidth_data();
    void wireframeLinesHaveTheirWidth();
    void dynamicBufferStartsAt64_data();
    void dynamicBufferStartsAt64();
    void standingPlanesShadeByTheirFacing_data();
    void standingPlanesShadeByTheirFacing();

private:
    // A front view of the given objects, each plane with its surface buffer.
    void showScene(RenderProbe &view, std::vector<GuideObject> objects, const QSize &size = QSize(192, 128));
};

// The objects come by value because their flags are changed before they move into the view. The
// list must be in place before surfaces are handed out, since giveSurface addresses objects by
// their index in it.
void TestSceneRender::showScene(RenderProbe &view, std::vector<GuideObject> objects, const QSize &size)
{
    // The dimension overlays would lie over the pixels these tests look at.
    for (GuideObject &object : objects)
        object.showDimensions = false;
    // Replaces the whole list, so index i in the view is index i of the argument; tests rely on
    // this when they ask for object(0) or object(2).
    view.objectList() = std::move(objects);
    render_test::show(view, size);
    view.setViewModeDirect(D3D11SceneWidget::Front);
    for (int i = 0; i < int(view.objectList().size()); ++i) {
        // Kinds 0 and 1 are the ones given a surface. A projector, kind 3, draws its body without
        // one.
        if (view.object(i).kind <= 1)
            view.giveSurface(i);
    }
}

void TestSceneRender::frameClearsToTheBackground()
{
    RenderProbe view;
    int presented = 0;
    // Set before the view is shown, so the counter may already have moved by the time showScene
    // returns; it is put back to 0 before the frame under test.
    view.setFramePresentedCallback([&presented] { ++presented; });
    // Large enough that the help block in the top-left corner stays clear of the centre.
    showScene(view, {}, QSize(800, 600));
    presented = 0;
    view.render(true, nullptr, false, true);
    // One call of render must report exactly one presented frame.
    QCOMPARE(presented, 1);
    const QImage frame = view.backBuffer();
    // An exact comparison, since a clear involves no blending or shading that could round the
    // 8-bit colour. The two top corners and the centre are free of text at this window size.
    QCOMPARE(frame.pixelColor(0, 0), kBackground);
    QCOMPARE(frame.pixelColor(frame.width() - 1, 0), kBackground);
    QCOMPARE(frame.pixelColor(frame.width() / 2, frame.height() / 2), kBackground);
    // The help block and the status line share the glyph-atlas text renderer.
    QVERIFY(view.hasTextOverlay());
}

void TestSceneRender::floorGridIsDrawnWhileShown()
{
    RenderProbe view;
    showScene(view, {});
    view.setViewModeDirect(D3D11SceneWidget::Top);
    // Draws into an image instead of reading the back buffer, and counts the pixels that differ
    // from the background by more than the tolerance.
    const auto drawnPixels = [&view] {
        QImage frame;
        view.render(false, &frame, false, false);
        int drawn = 0;
        // Unlike drawnArea this scans the bottom rows too, so the count of 0 expected below also
        // demands that no status line is in this image.
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                drawn += !render_test::closeTo(frame.pixelColor(x, y), kBackground, 3);
        return drawn;
    };
    // Both states are set explicitly, so the result does not depend on whether the grid is shown
    // by default.
    view.setGridVisible(true);
    const int withGrid = drawnPixels();
    // Seen from above, grid lines cross the whole view and the origin marker sits in its middle.
    QVERIFY2(withGrid > 200, QByteArray::number(withGrid));
    view.setGridVisible(false);
    // The same lambda renders again, so only the visibility flag differs between the two counts.
    QCOMPARE(drawnPixels(), 0);
}

void TestSceneRender::webSceneExportStopsFrames()
{
    RenderProbe view;
    showScene(view, {colouredPlane(Qt::red, 0.0f, 0.0f, 1.0f)});
    view.render(false, nullptr, false, true);
    // The pixel is projected once and used for every later check; the plane and the camera stay
    // where they are, and only the colour changes.
    const QPoint centre = view.worldToScreen(view.objectWorldCenter(view.object(0))).toPoint();
    // A standing plane of kind 1 that faces the front is shaded by 0.92, which turns a full
    // channel of 255 into about 235. The limit of 200 leaves room for that.
    QVERIFY(view.backBuffer().pixelColor(centre).red() > 200);

    // Registered after the first frame, so the counter covers just the renders that follow.
    int presented = 0;
    view.setFramePresentedCallback([&presented] { ++presented; });
    // The colour changes before the export starts. If a frame were drawn in spite of the flag, the
    // centre would turn blue and the check for red would fail.
    view.object(0).meshColor = Qt::blue;
    // The flag is a property set by name, so a misspelt name would compile and simply leave the
    // frames running.
    view.setProperty("webSceneExportActive", true);
    view.render(false, nullptr, false, true);
    // Deliberately not the size of the view: a capture that wrote into the image would replace its
    // 4 x 4 size. Its pixels are uninitialised, so only the size is compared.
    QImage captured(4, 4, QImage::Format_RGB32);
    view.render(false, &captured, true, true);
    QCOMPARE(presented, 0);
    QVERIFY(view.backBuffer().pixelColor(centre).red() > 200); // the last frame stays
    // A direct capture is refused as well and answers with a null image, not with the stale frame.
    QVERIFY(view.captureImage(false).isNull());
    QCOMPARE(captured.size(), QSize(4, 4)); // untouched

    view.setProperty("webSceneExportActive", false);
    view.render(false, nullptr, false, true);
    // Still counted from the same 0, so this one is the render after the flag was cleared, and the
    // two calls during the export added nothing.
    QCOMPARE(presented, 1);
    QVERIFY(view.backBuffer().pixelColor(centre).blue() > 200);
}

void TestSceneRender::sceneConstantsAreClamped_data()
{
    QTest::addColumn<float>("opacity");
    QTest::addColumn<float>("lineWidth");
    QTest::addColumn<float>("storedOpacity");
    QTest::addColumn<float>("storedWidth");
    QTest::newRow("in range") << 0.25f << 4.0f << 0.25f << 4.0f;
    // The two out-of-range rows give the limits: opacity is held to 0..1 and line width to 1..32,
    // so -0.5 is stored as 0 and a width of 50 as 32.
    QTest::newRow("below") << -0.5f << 0.0f << 0.0f << 1.0f;
    QTest::newRow("above") << 1.7f << 50.0f << 1.0f << 32.0f;
}

void TestSceneRender::sceneConstantsAreClamped()
{
    QFETCH(float, opacity);
    QFETCH(float, lineWidth);
    QFETCH(float, storedOpacity);
    QFETCH(float, storedWidth);
    RenderProbe view;
    showScene(view, {});
    // The fixed render size differs from the 192 x 128 window on both sides, so the stored numbers
    // tell which of the two was used.
    view.setFixedRenderSize(true, QSize(640, 360));
    // Sixteen different values, so a transposed or shifted matrix cannot compare equal. Halves are
    // exact in binary, which allows the comparison by bytes.
    float mvp[16];
    for (int i = 0; i < 16; ++i)
        mvp[i] = float(i) + 0.5f;
    view.updateSceneConstants(mvp, opacity, lineWidth);
    const QByteArray bytes = render_test::readBuffer(view.device(), view.constants());
    // A 4 x 4 float matrix takes 64 bytes and the four floats after it 16. Direct3D 11 wants
    // constant buffers in multiples of 16 bytes, so a field added here has to keep that.
    QCOMPARE(bytes.size(), 80);
    D3D11SceneWidget::SceneConstants stored;
    std::memcpy(&stored, bytes.constData(), sizeof(stored));
    QVERIFY(std::memcmp(stored.mvp, mvp, sizeof(mvp)) == 0);
    // The four floats are opacity, render width, render height and line width, in that order; a
    // shader reading them has to use the same slots.
    QCOMPARE(stored.opacityData[0], storedOpacity);
    QCOMPARE(stored.opacityData[1], 640.0f); // the render size, not the window's
    QCOMPARE(stored.opacityData[2], 360.0f);
    QCOMPARE(stored.opacityData[3], storedWidth);
}

void TestSceneRender::dynamicBufferGrowsByDoubling()
{
    RenderProbe view;
    showScene(view, {});
    // No buffer is created in advance: the capacity stays 0 until vertices are first uploaded. An
    // empty upload returns false and creates nothing either.
    QCOMPARE(view.dynamicCapacity(), 0);
    QVERIFY(!view.uploadDynamicColorVertices({}));

    // From a start of 64 the capacity doubles until the vertices fit: 70 needs 128, 100 still
    // fits, 200 needs 256. Three vertices afterwards keep the 256, because the buffer does not
    // shrink.
    const struct {
        int vertices;
        int capacity;
        bool replaced;
    } steps[] = {{70, 128, true}, {100, 128, false}, {200, 256, true}, {3, 256, false}};
    // Starts empty, so the buffer made in the first step counts as replaced.
    gpu::Buffer previous;
    for (const auto &step : steps) {
        const std::vector<ColorVertex> vertices = lineVertices(step.vertices);
        view.drawColorVertices(vertices, gpu::PrimitiveTopology::LineList, kIdentity, 1.0f);
        QCOMPARE(view.dynamicCapacity(), step.capacity);
        // A ColorVertex is seven floats, three for position and four for colour, so 28 bytes; a
        // capacity of 128 gives 3584 bytes.
        QCOMPARE(view.dynamicBuffer().desc().byteWidth, std::uint32_t(step.capacity * 28));
        QCOMPARE(view.dynamicBuffer().desc().usage, gpu::Usage::Dynamic);
        // Compares the buffer itself, not just its size: a step that fits must reuse the same
        // buffer, and one that does not must bring a new one.
        QCOMPARE(!(view.dynamicBuffer() == previous), step.replaced);
        previous = view.dynamicBuffer();
        const QByteArray contents = render_test::readBuffer(view.device(), view.dynamicBuffer());
        // Only the uploaded part is compared. What lies behind it, up to the capacity, carries no
        // promise.
        QVERIFY(std::memcmp(contents.constData(), vertices.data(), vertices.size() * sizeof(ColorVertex)) == 0);
    }

    // Capacity and buffer have to be reset together. A capacity that survived the release would
    // claim room in a buffer that no longer exists.
    view.releaseDirect3D();
    QCOMPARE(view.dynamicCapacity(), 0);
    QVERIFY(!view.dynamicBuffer());
}

void TestSceneRender::dynamicQuadHoldsOneQuad()
{
    RenderProbe view;
    showScene(view, {});
    // A null pointer is refused even with a valid count, and a valid pointer is refused with a
    // count of 0.
    QVERIFY(!view.uploadDynamicQuad(nullptr, 4));
    // Five floats per vertex and thirty different numbers, so the comparison below shows exactly
    // which vertices arrived and in which order.
    const TexturedVertex six[6] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15},
                                   {16, 17, 18, 19, 20}, {21, 22, 23, 24, 25}, {26, 27, 28, 29, 30}};
    QVERIFY(!view.uploadDynamicQuad(six, 0));
    QVERIFY(view.uploadDynamicQuad(six, 6)); // only four fit
    // Four vertices of 20 bytes each. The count of 6 is cut down instead of being refused, and the
    // first four, holding 1 to 20, are the ones kept.
    QCOMPARE(view.quadBuffer().desc().byteWidth, 80u);
    const QByteArray contents = render_test::readBuffer(view.device(), view.quadBuffer());
    QVERIFY(std::memcmp(contents.constData(), six, 80) == 0);
}

void TestSceneRender::lineSinkTakesLineListsAndDropsTriangles()
{
    RenderProbe view;
    showScene(view, {});
    std::vector<std::pair<std::vector<ColorVertex>, float>> received;
    // The sink gets a reference, and storing it in the vector copies the vertices, so they can be
    // inspected after the draw call has returned.
    view.exportLineSink = [&received](const std::vector<ColorVertex> &lines, float opacity) {
        received.emplace_back(lines, opacity);
    };

    const std::vector<ColorVertex> lines = lineVertices(4);
    view.drawColorVertices(lines, gpu::PrimitiveTopology::LineList, kIdentity, 0.3f);
    QCOMPARE(received.size(), size_t(1));
    QCOMPARE(received[0].first.size(), size_t(4));
    QVERIFY(std::memcmp(received[0].first.data(), lines.data(), 4 * sizeof(ColorVertex)) == 0);
    QCOMPARE(received[0].second, 0.3f);
    // While a sink is set, only line lists are passed on. Triangles are dropped, and so are line
    // strips, whose vertices do not form independent pairs.
    view.drawColorVertices(lines, gpu::PrimitiveTopology::TriangleList, kIdentity, 1.0f);
    view.drawColorVertices(lines, gpu::PrimitiveTopology::LineStrip, kIdentity, 1.0f);
    QCOMPARE(received.size(), size_t(1));
    QCOMPARE(view.dynamicCapacity(), 0); // nothing reached the GPU

    // A whole frame: the projector's body is a triangle list, so nothing of it is drawn.
    view.objectList() = {scene_test::ofKind(3, QStringLiteral("Projector"))};
    view.render(false, nullptr, false, true);
    // The capacity doubles as a probe for the whole frame: any dynamic vertices sent to the GPU
    // would have raised it above 0.
    QCOMPARE(view.dynamicCapacity(), 0);
    const QImage frame = view.backBuffer();
    QCOMPARE(frame.pixelColor(frame.width() / 2, frame.height() / 2), kBackground);

    // Clearing the sink is enough to return to normal drawing. The scene is unchanged, so the body
    // appearing now shows that the sink was what held it back.
    view.exportLineSink = nullptr;
    view.render(false, nullptr, false, true);
    QVERIFY(view.dynamicCapacity() > 0);
    QVERIFY(drawnArea(view.backBuffer()).isValid());
}

void TestSceneRender::opacityDecidesThePass_data()
{
    // Plane A (red) lies exactly on plane B (blue, opaque, listed first); a second A lies
    // alone. An opaque A loses the depth tie against B (LESS); a translucent A is drawn
    // after the opaque pass with LESS_EQUAL and wins it.
    QTest::addColumn<float>("opacity");
    QTest::addColumn<bool>("coveredByA");
    QTest::addColumn<int>("alone"); // 0 background, 1 red, 2 blended
    // This row and the next enclose the limit: 0.9985 still blends, 0.999 counts as opaque. Alone
    // both look red, since 0.0015 of the background is invisible; only the spot shared with the
    // blue plane tells the passes apart.
    QTest::newRow("0.9985 translucent") << 0.9985f << true << 1;
    QTest::newRow("0.999 opaque") << 0.999f << false << 1;
    QTest::newRow("0.5 translucent") << 0.5f << true << 2;
    QTest::newRow("0.0005 skipped") << 0.0005f << false << 0;
    // Out-of-range values are clamped before the pass is chosen, so -0.5 is not drawn at all and
    // 1.7 behaves like an ordinary opaque plane.
    QTest::newRow("-0.5 as 0") << -0.5f << false << 0;
    QTest::newRow("1.7 as 1") << 1.7f << false << 1;
}

void TestSceneRender::opacityDecidesThePass()
{
    QFETCH(float, opacity);
    QFETCH(bool, coveredByA);
    QFETCH(int, alone);
    RenderProbe view;
    // With a half size of 0.5 the pair covers x from -1.3 to -0.3 and the single plane 0.3 to 1.3,
    // so the two sampled spots do not influence each other.
    showScene(view, {colouredPlane(Qt::blue, -0.8f, 0.0f, 1.0f), colouredPlane(Qt::red, -0.8f, 0.0f, opacity),
                     colouredPlane(Qt::red, 0.8f, 0.0f, opacity)});
    view.render(false, nullptr, false, true);
    const QImage frame = view.backBuffer();
    // Object 0 is the blue plane; the red object 1 has the same centre, so this pixel shows which
    // of them won.
    const QColor shared = frame.pixelColor(view.worldToScreen(view.objectWorldCenter(view.object(0))).toPoint());
    const QColor single = frame.pixelColor(view.worldToScreen(view.objectWorldCenter(view.object(2))).toPoint());

    // The limits have to admit the half-transparent row too: 0.5 of a shaded 235 gives about 117
    // for red and leaves about 117 of the blue beneath.
    if (coveredByA)
        QVERIFY2(shared.red() > 100 && shared.blue() < 130, render_test::describe(shared));
    else
        QVERIFY2(shared.blue() > 200 && shared.red() < 30, render_test::describe(shared));
    switch (alone) {
    case 0:
        QVERIFY2(render_test::closeTo(single, kBackground, 2), render_test::describe(single));
        break;
    case 1:
        QVERIFY2(single.red() > 200 && single.green() < 30 && single.blue() < 30, render_test::describe(single));
        break;
    // Half of the shaded red over the background is about 0.5 x 235 + 0.5 x 40, or 137, which lies
    // between the two limits.
    default:
        QVERIFY2(single.red() > 100 && single.red() < 200, render_test::describe(single));
        break;
    }
}

void TestSceneRender::translucentPlanesBlendFarthestFirst_data()
{
    QTest::addColumn<bool>("nearListedFirst");
    // Both listing orders must give the same pixel. With one row alone, drawing in list order
    // could pass by luck.
    QTest::newRow("near plane listed first") << true;
    QTest::newRow("far plane listed first") << false;
}

void TestSceneRender::translucentPlanesBlendFarthestFirst()
{
    QFETCH(bool, nearListedFirst);
    // The Front view looks from positive z, so the plane at z = 0 is the farther one and the plane
    // at 0.5 the nearer.
    const GuideObject farPlane = colouredPlane(Qt::red, 0.0f, 0.0f, 0.6f);
    const GuideObject nearPlane = colouredPlane(Qt::blue, 0.1f, 0.5f, 0.6f);
    RenderProbe view;
    if (nearListedFirst)
        showScene(view, {nearPlane, farPlane});
    else
        showScene(view, {farPlane, nearPlane});
    view.render(false, nullptr, false, true);
    // The point halfway between the two centres; the planes are shifted by only 0.1 against each
    // other, so it falls inside both.
    const QPoint overlap = view.worldToScreen(D3D11SceneWidget::Vector3{0.05f, 0.0f, 0.25f}).toPoint();
    // Shaded red at 60 % over the background gives about 157, and 40 % of that, about 63, remains
    // under the blue. In the wrong order red would come out near 147 and break the limit of 90.
    const QColor pixel = view.backBuffer().pixelColor(overlap);
    // Blue over red: the near plane's 60 % lie on top of what is left of the far one.
    QVERIFY2(pixel.blue() > 120 && pixel.red() < 90 && pixel.red() > 40, render_test::describe(pixel));
}

void TestSceneRender::portraitProjectorBodyIsTurned()
{
    QRect areas[2];
    // The same two numbers swapped, so any difference between the frames comes from the
    // orientation and not from the aspect ratio.
    const QSize resolutions[2] = {QSize(1920, 1080), QSize(1080, 1920)};
    for (int i = 0; i < 2; ++i) {
        GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
        projector.resolutionWidth = resolutions[i].width();
        projector.resolutionHeight = resolutions[i].height();
        projector.projectorNameVisible = false; // the body alone
        RenderProbe view;
        // A square window gives both orientations the same room and the same scale, which the
        // comparison of width with height relies on.
        showScene(view, {projector}, QSize(320, 320));
        view.render(false, nullptr, false, true);
        areas[i] = drawnArea(view.backBuffer());
        QVERIFY(areas[i].isValid());
    }
    // The landscape body is wider than tall; the portrait one is the same body on its side.
    QVERIFY2(areas[0].width() > areas[0].height() + 4, qPrintable(QStringLiteral("%1 x %2").arg(areas[0].width()).arg(areas[0].height())));
    // Built once because both checks below report all four sizes.
    const QByteArray sizes = QStringLiteral("%1 x %2 and %3 x %4")
                                 .arg(areas[0].width())
                                 .arg(areas[0].height())
                                 .arg(areas[1].width())
                                 .arg(areas[1].height())
                                 .toUtf8();
    // Two pixels are allowed for rounding at the edges. An unturned portrait body would be off by
    // more than 4, because the landscape body was just shown to exceed its height by that much.
    QVERIFY2(std::abs(areas[1].width() - areas[0].height()) <= 2, sizes);
    QVERIFY2(std::abs(areas[1].height() - areas[0].width()) <= 2, sizes);
}

void TestSceneRender::wireframeLinesHaveTheirWidth_data()
{
    QTest::addColumn<float>("thickness");
    QTest::addColumn<int>("rows");
    QTest::newRow("4") << 4.0f << 4;
    QTest::newRow("9") << 9.0f << 9;
    // Widths up to at least 1.0001 take the plain one-pixel path, and so does 0.5, which would
    // otherwise cover no row at all in places.
    QTest::newRow("1.0001: plain line") << 1.0001f << 1;
    QTest::newRow("0.5: plain line") << 0.5f << 1;
}

void TestSceneRender::wireframeLinesHaveTheirWidth()
{
    QFETCH(float, thickness);
    QFETCH(int, rows);
    RenderProbe view;
    showScene(view, {}, QSize(64, 64));
    // A horizontal and a vertical line through the middle of the target, in clip space.
    const std::vector<ColorVertex> lines = {{-0.9f, 0.03f, 0.5f, 1, 1, 1, 1}, {0.9f, 0.03f, 0.5f, 1, 1, 1, 1},
                                            {0.03f, -0.9f, 0.5f, 1, 1, 1, 1}, {0.03f, 0.9f, 0.5f, 1, 1, 1, 1}};
    gpu::Buffer buffer;
    int count = 0;
    // Fills the buffer and sets the count, which the draw call needs because the buffer does not
    // tell how many vertices it holds.
    uploadVertexList(view.device(), QList<ColorVertex>(lines.begin(), lines.end()), buffer, count);
    QCOMPARE(count, 4);
    // The lines are drawn directly after beginPass and without render(), so their width is
    // measured apart from a whole frame.
    view.beginPass();
    view.drawWireframeBuffer(buffer, count, kIdentity, 1.0f, thickness);
    // Widening the lines must leave no trace: a geometry shader or depth state still set here
    // would alter whatever is drawn next.
    QVERIFY(!view.geometryShaderBound());
    QVERIFY(view.defaultDepthState());

    const QImage frame = view.backBuffer();
    // Column 12 crosses the horizontal line well away from the vertical one, which stays between
    // columns 28 and 37 even at width 9; row 12 does the same the other way round.
    int covered = 0, coveredColumns = 0;
    for (int y = 0; y < frame.height(); ++y)
        covered += frame.pixelColor(12, y).red() > 128 ? 1 : 0;
    for (int x = 0; x < frame.width(); ++x)
        coveredColumns += frame.pixelColor(x, 12).red() > 128 ? 1 : 0;
    // The line at y = 0.03 lies at 31.04 pixels from the top. Width 4 then spans 29.04 to 33.04
    // and holds four pixel centres, width 9 spans 26.54 to 35.54 and holds nine. The offset of
    // 0.03 keeps the edges off the pixel centres, where the count could tip.
    QCOMPARE(covered, rows);
    QCOMPARE(coveredColumns, rows);
}

void TestSceneRender::dynamicBufferStartsAt64_data()
{
    QTest::addColumn<QList<int>>("needs");
    QTest::addColumn<int>("capacity");
    // The smallest buffer holds 64 vertices, however few are asked for; 64 fills it exactly and 65
    // is the first to double it.
    QTest::newRow("one vertex") << QList<int>{1} << 64;
    QTest::newRow("64") << QList<int>{64} << 64;
    QTest::newRow("65") << QList<int>{65} << 128;
    QTest::newRow("129") << QList<int>{129} << 256;
    // 130 vertices give 256, and 300 then double that once to 512. The growth starts from the
    // current capacity, not from 64 again.
    QTest::newRow("grows from its own size") << QList<int>{130, 300} << 512;
    QTest::newRow("3 after 64 keeps it") << QList<int>{64, 3} << 64;
}

void TestSceneRender::dynamicBufferStartsAt64()
{
    QFETCH(QList<int>, needs);
    QFETCH(int, capacity);
    RenderProbe view;
    showScene(view, {});
    // All needs of a row go through the same view, because the buffer has to survive from one draw
    // to the next for the later ones to mean anything.
    for (const int need : needs)
        view.drawColorVertices(lineVertices(need), gpu::PrimitiveTopology::LineList, kIdentity, 1.0f);
    QCOMPARE(view.dynamicCapacity(), capacity);
    QCOMPARE(view.dynamicBuffer().desc().byteWidth, std::uint32_t(capacity * 28));
}

void TestSceneRender::standingPlanesShadeByTheirFacing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("standing");
    QTest::addColumn<float>("nx");
    QTest::addColumn<float>("ny");
    QTest::addColumn<float>("nz");
    QTest::addColumn<float>("factor");
    // |n.z| x 0.22 + 0.7 + max(n.y, 0) x 0.08 of the face normal, the model's third row.
    QTest::newRow("facing the front") << 1 << true << 0.0f << 0.0f << 1.0f << 0.92f;
    QTest::newRow("facing the back") << 1 << true << 0.0f << 0.0f << -1.0f << 0.92f;
    // The normal is brought to unit length first. Used as it is, a z of 3 would give 0.7 + 0.66
    // and brighten the plane beyond its own colour.
    QTest::newRow("scaled normal") << 1 << true << 0.0f << 0.0f << 3.0f << 0.92f;
    QTest::newRow("facing up") << 1 << true << 0.0f << 1.0f << 0.0f << 0.78f;
    // The upward term is cut off at 0, so facing down is no darker than facing the side.
    QTest::newRow("facing down") << 1 << true << 0.0f << -1.0f << 0.0f << 0.7f;
    QTest::newRow("facing the side") << 1 << true << 1.0f << 0.0f << 0.0f << 0.7f;
    QTest::newRow("tilted back by 45 degrees") << 1 << true << 0.0f << 1.0f << 1.0f
                                               << 0.7f + (0.22f + 0.08f) * 0.70710678f;
    // A zero normal cannot be normalised; it has to yield the base of 0.7 and not a NaN from
    // dividing by its length.
    QTest::newRow("no normal") << 1 << true << 0.0f << 0.0f << 0.0f << 0.7f;
    // Shading applies only to kind 1 with the pivot at the bottom centre. This row and the next
    // each break one of the two conditions and get 1, the unchanged colour.
    QTest::newRow("plane on its centre") << 1 << false << 0.0f << 1.0f << 0.0f << 1.0f;
    QTest::newRow("guide image") << 0 << true << 0.0f << 1.0f << 0.0f << 1.0f;
}

void TestSceneRender::standingPlanesShadeByTheirFacing()
{
    QFETCH(int, kind);
    QFETCH(bool, standing);
    QFETCH(float, nx);
    QFETCH(float, ny);
    QFETCH(float, nz);
    QFETCH(float, factor);
    GuideObject plane = scene_test::plane(QStringLiteral("Plane"));
    plane.kind = kind;
    plane.pivotBottomCenter = standing;
    Matrix4x4 model;
    // Only the third row is filled in, since the face normal is read from there; the rest of the
    // matrix keeps its constructed values. No view or device is needed for this function.
    model.m[2][0] = nx;
    model.m[2][1] = ny;
    model.m[2][2] = nz;
    const float got = planeShadingFactor(plane, model);
    QVERIFY2(scene_test::near(got, factor, 1e-5f), QByteArray::number(got));
}

// Supplies main(), which also calls initMain. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSceneRender)
#include "tst_scene_render.moc"
