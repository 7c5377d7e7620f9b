// Projector frustums, the resolution frame of the projector view and the projector name
// labels: geometry read back from the frustum buffers (their alphas, and their end on the
// floor where nothing blocks the light), the cache across frames, rays cut by the surfaces
// in front, colours, the name's anchor, and the frame's bands and label read back as pixels.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "scene/render/ProjectorFrustums.h"
#include "scene/render/SceneTextAtlas.h"
#include "tests/scene/scene_render_probe.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using GuideObject = D3D11SceneWidget::GuideObject;
using ColorVertex = D3D11SceneWidget::ColorVertex;
using Vector3 = D3D11SceneWidget::Vector3;

namespace {

GuideObject projector(const QString &name, const QColor &colour = QColor())
{
    GuideObject object = scene_test::ofKind(3, name);
    object.halfWidth = 0.2f;
    object.halfHeight = 0.1f;
    object.resolutionWidth = 1920;
    object.resolutionHeight = 1200;
    object.throwRatio = 1.0f;
    object.lensShiftX = 0.0f;
    object.lensShiftY = 0.0f;
    object.showProjectorFrustum = true;
    object.projectorColor = colour;
    return object;
}

// A wall facing the projector at a distance in front of its lens.
GuideObject wallAt(float distance, float halfSize = 30.0f)
{
    GuideObject wall = scene_test::plane(QStringLiteral("Wall"), 0.0f, halfSize);
    wall.positionZ = -distance;
    wall.textureVisible = false; // a plain surface, not an empty picture frame
    return wall;
}

std::vector<ColorVertex> vertices(const QByteArray &bytes)
{
    std::vector<ColorVertex> out(size_t(bytes.size()) / sizeof(ColorVertex));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(ColorVertex));
    return out;
}

bool isBandOver(const QColor &c, const QColor &background)
{
    return c.green() > background.green() + 30 && c.red() < background.red();
}

} // namespace

class OverlayProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    using D3D11SceneWidget::frustumCache;
    using D3D11SceneWidget::frustumCacheGeneration;
    using D3D11SceneWidget::textAtlas;
};

// A 1920 x 1200 projector looked through in a 1000 x 800 view: the frame before the
// resolution frame is drawn over it.
QImage frameThroughProjector(OverlayProbe &view)
{
    GuideObject device = projector(QStringLiteral("P"));
    device.showProjectorFrustum = false;
    view.objectList() = {device};
    render_test::show(view, QSize(1000, 800));
    if (!view.enterProjectorView(0))
        return {};
    view.render(false, nullptr, false, false);
    return view.backBuffer();
}

class TestProjectorOverlays : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void unblockedFrustumIsTheFullPyramid();
    void rayFractions_data();
    void rayFractions();
    void wallHalfwayClipsEveryRay();
    void cylinderSurfacesBlockRays_data();
    void cylinderSurfacesBlockRays();
    void cylinderWallStopsGeneratedFrustums_data();
    void cylinderWallStopsGeneratedFrustums();
    void lensShiftMovesTheFarRectangle_data();
    void lensShiftMovesTheFarRectangle();
    void unchangedSceneDrawsFromTheCache();
    void reorderKeepsEachFrustumWithItsProjector();
    void frustumColours_data();
    void frustumColours();
    void resolutionFrameLetterboxes_data();
    void resolutionFrameLetterboxes();
    void resolutionFrameLinesGoToTheExportSink();
    void projectorNamesAboveProjectorsOnly();
    void frustumFacesAndTheirEnd_data();
    void frustumFacesAndTheirEnd();
    void projectorNameAnchor_data();
    void projectorNameAnchor();
    void letterboxBandsBlendAtTheirAlpha();
};

void TestProjectorOverlays::unblockedFrustumIsTheFullPyramid()
{
    OverlayProbe view;
    view.objectList() = {projector(QStringLiteral("P"))};
    render_test::show(view);
    view.render(false, nullptr, false, false);
    QCOMPARE(view.frustumCache.size(), size_t(1));
    const auto &entry = view.frustumCache.front();
    QCOMPARE(entry.objectIndex, 0);
    QCOMPARE(entry.generation, view.frustumCacheGeneration);
    QCOMPARE(entry.fillVertexCount, 4 * 18 * 48 * 6);
    QCOMPARE(entry.lineVertexCount, 392);

    const float d = view.projectorThrowDistance(view.object(0));
    const std::vector<ColorVertex> outline = vertices(scene_test::readBuffer(view.device(), entry.lineBuffer));
    QCOMPARE(outline.size(), size_t(392));
    // Four rays from the lens, then 4 x 48 segments of the far rectangle at full distance.
    for (int i = 0; i < 8; i += 2)
        QCOMPARE(outline[size_t(i)].z, 0.0f);
    for (size_t i = 8; i < outline.size(); ++i)
        QVERIFY(scene_test::near(outline[i].z, -d, 1e-3f));
    const float hw = d / 2.0f;
    const float hh = hw / 1.6f;
    QVERIFY(scene_test::near(outline[1].x, -hw, 1e-3f) && scene_test::near(outline[1].y, hh, 1e-3f));
    QVERIFY(scene_test::near(outline[5].x, hw, 1e-3f) && scene_test::near(outline[5].y, -hh, 1e-3f));
    QVERIFY(scene_test::near(outline[1].a, 110.0f / 255.0f));
}

void TestProjectorOverlays::rayFractions_data()
{
    QTest::addColumn<int>("blocker"); // 0 none, 1 wall, 2 empty picture plane, 3 plane with a picture,
                                      // 4 hidden wall, 5 another projector, 6 a camera
    QTest::addColumn<bool>("blocked");
    QTest::newRow("nothing in front") << 0 << false;
    QTest::newRow("a wall") << 1 << true;
    QTest::newRow("an empty picture plane") << 2 << false;
    QTest::newRow("a plane with a picture") << 3 << true;
    QTest::newRow("a hidden wall") << 4 << false;
    QTest::newRow("another projector") << 5 << false;
    QTest::newRow("a camera") << 6 << false;
}

void TestProjectorOverlays::rayFractions()
{
    QFETCH(int, blocker);
    QFETCH(bool, blocked);
    OverlayProbe view;
    std::vector<GuideObject> objects{projector(QStringLiteral("P"))};
    GuideObject other = wallAt(2.0f);
    if (blocker == 2)
        other.textureVisible = true;
    if (blocker == 3) {
        other.textureVisible = true;
        other.image = QImage(4, 4, QImage::Format_RGBA8888);
        other.image.fill(Qt::white);
    }
    if (blocker == 4)
        other.visible = false;
    if (blocker >= 5) {
        other.kind = blocker == 5 ? 3 : 4;
        other.halfWidth = other.halfHeight = 3.0f;
    }
    if (blocker != 0)
        objects.push_back(other);
    view.objectList() = std::move(objects);
    const float fraction = view.frustumRayVisibleFraction(view.object(0), {0.0f, 0.0f, -4.0f});
    if (blocked)
        QVERIFY2(scene_test::near(fraction, 0.5f, 0.01f), qPrintable(QString::number(fraction)));
    else
        QCOMPARE(fraction, 1.0f);
}

void TestProjectorOverlays::wallHalfwayClipsEveryRay()
{
    OverlayProbe view;
    view.objectList() = {projector(QStringLiteral("P"))};
    const float d = view.projectorThrowDistance(view.object(0));
    view.objectList().push_back(wallAt(d / 2.0f));
    render_test::show(view);
    view.render(false, nullptr, false, false);
    QCOMPARE(view.frustumCache.size(), size_t(1));
    const auto &entry = view.frustumCache.front();
    const std::vector<ColorVertex> outline = vertices(scene_test::readBuffer(view.device(), entry.lineBuffer));
    QCOMPARE(outline.size(), size_t(392));
    const float wallZ = -d / 2.0f;
    for (size_t i = 8; i < outline.size(); ++i)
        QVERIFY2(scene_test::near(outline[i].z, wallZ, 0.02f), qPrintable(QString::number(outline[i].z)));
    const std::vector<ColorVertex> faces = vertices(scene_test::readBuffer(view.device(), entry.fillBuffer));
    QCOMPARE(faces.size(), size_t(20736));
    QVERIFY(std::all_of(faces.begin(), faces.end(), [&](const ColorVertex &v) { return v.z >= wallZ - 0.02f; }));
    QVERIFY(std::any_of(faces.begin(), faces.end(), [&](const ColorVertex &v) { return v.z <= wallZ + 0.02f; }));
}

void TestProjectorOverlays::cylinderSurfacesBlockRays_data()
{
    QTest::addColumn<bool>("wall");
    QTest::addColumn<bool>("top");
    QTest::addColumn<float>("angle");
    QTest::addColumn<float>("upward"); // the ray's fraction blocked going up, 1 for none
    QTest::addColumn<float>("outward"); // and going out through the wall
    // A lens 1.5 m up in a 2 m high wall of radius 2 m, 0.5 m off its axis towards +z:
    // 1 m up it meets the top half way; 4 m along +z it meets the wall after 1.5 m.
    QTest::newRow("wall only") << true << false << 360.0f << 1.0f << 0.375f;
    QTest::newRow("wall and top") << true << true << 360.0f << 0.5f << 0.375f;
    QTest::newRow("top alone, no wall") << false << true << 360.0f << 0.5f << 1.0f;
    QTest::newRow("nothing chosen draws the wall") << false << false << 360.0f << 1.0f << 0.375f;
    QTest::newRow("a half ring's open side") << true << true << 180.0f << 1.0f << 1.0f;
}

// Every surface the wall builder draws stops the light: the wall, and the caps when they
// are on; a part ring lets it out on its open side.
void TestProjectorOverlays::cylinderSurfacesBlockRays()
{
    QFETCH(bool, wall);
    QFETCH(bool, top);
    QFETCH(float, angle);
    QFETCH(float, upward);
    QFETCH(float, outward);
    OverlayProbe view;
    view.addCylinderWall(QStringLiteral("Cylinder"), 2000, 2000, angle, D3D11SceneWidget::CylinderWallSourceCode);
    GuideObject &ring = view.object(0);
    ring.cylinderWall = wall;
    ring.cylinderTop = top;
    // Facing up; the ring's open side, for a half ring, is +z.
    GuideObject lens = projector(QStringLiteral("P"));
    lens.positionY = 1.5f;
    lens.positionZ = 0.5f;
    lens.rotationX = float(M_PI) / 2.0f;
    view.objectList().push_back(lens);
    const GuideObject &device = view.object(1);
    const float up = view.frustumRayVisibleFraction(device, {0.0f, 0.0f, -1.0f});
    const float out = view.frustumRayVisibleFraction(device, {0.0f, 4.0f, 0.0f});
    QVERIFY2(scene_test::near(up, upward, 0.01f), qPrintable(QString::number(up)));
    QVERIFY2(scene_test::near(out, outward, 0.01f), qPrintable(QString::number(out)));
}

void TestProjectorOverlays::cylinderWallStopsGeneratedFrustums_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<int>("columns");
    // Enough columns for images no taller than the wall along its arc.
    QTest::newRow("half ring, inside") << 180.0f << true << 4;
    QTest::newRow("full ring, inside") << 360.0f << true << 6;
}

// Projectors generated inside a default cylinder moved away from the origin: the wall stops
// all their light that meets it. A flat image on the curved wall is taller in its middle than
// the wall, so some light leaves over its open top and only that reaches beyond its radius;
// what passes under its bottom edge ends on the floor.
void TestProjectorOverlays::cylinderWallStopsGeneratedFrustums()
{
    QFETCH(float, angle);
    QFETCH(bool, inside);
    QFETCH(int, columns);
    OverlayProbe view;
    render_test::show(view);
    view.addCylinderWall(QStringLiteral("Cylinder"), 4000, 3000, angle, D3D11SceneWidget::CylinderWallSourceCode);
    view.object(0).positionX = 12.0f;
    QVERIFY(view.generateCylinderProjectors(columns, 1, 1920, 1200, 3000.0, 0.25, false, false, 0.0, 50.0, 10.0,
                                            false, inside, D3D11SceneWidget::ProjectorSourceCode, 520, 260, 0));
    QCOMPARE(view.objectCount(), 1 + columns);
    for (int i = 1; i <= columns; ++i)
        view.object(i).showProjectorFrustum = true;
    const float radius = 4.0f;
    view.invalidateProjectorFrustums();
    view.render(false, nullptr, false, false);
    QCOMPARE(view.frustumCache.size(), size_t(columns));
    for (const auto &entry : view.frustumCache) {
        const GuideObject &device = view.object(entry.objectIndex);
        const Matrix4x4 model = modelMatrix(device);
        const D3D11SceneWidget::Vector3 lens{device.positionX, device.positionY, device.positionZ};
        float lowestBeyond = 1e9f;
        int beyond = 0;
        for (const gpu::Buffer &buffer : {entry.lineBuffer, entry.fillBuffer}) {
            for (const ColorVertex &v : vertices(scene_test::readBuffer(view.device(), buffer))) {
                const D3D11SceneWidget::Vector3 world = transformPoint({v.x, v.y, v.z}, model);
                QVERIFY(world.y >= -0.001f);
                if (std::hypot(world.x - 12.0f, world.z) <= radius + 0.02f)
                    continue;
                ++beyond;
                lowestBeyond = std::min(lowestBeyond, scene_test::heightLeavingCylinder(lens, world, 12.0f, 0.0f, radius));
            }
        }
        QVERIFY2(beyond == 0 || lowestBeyond >= 3.0f - 0.01f,
                 qPrintable(QStringLiteral("%1 leaves the wall at %2 m").arg(device.name).arg(lowestBeyond)));
    }
}

void TestProjectorOverlays::lensShiftMovesTheFarRectangle_data()
{
    QTest::addColumn<float>("shiftX");
    QTest::addColumn<float>("shiftY");
    QTest::addColumn<float>("widths");  // far centre offset in image widths (right)
    QTest::addColumn<float>("heights"); // and in image heights (up)
    QTest::newRow("x 100") << 100.0f << 0.0f << 1.0f << 0.0f;
    QTest::newRow("y 100 moves down") << 0.0f << 100.0f << 0.0f << -1.0f;
    QTest::newRow("beyond 100 acts as 100") << -250.0f << 0.0f << -1.0f << 0.0f;
}

void TestProjectorOverlays::lensShiftMovesTheFarRectangle()
{
    QFETCH(float, shiftX);
    QFETCH(float, shiftY);
    QFETCH(float, widths);
    QFETCH(float, heights);
    OverlayProbe view;
    GuideObject shifted = projector(QStringLiteral("P"));
    shifted.lensShiftX = shiftX;
    shifted.lensShiftY = shiftY;
    view.objectList() = {shifted};
    render_test::show(view);
    view.render(false, nullptr, false, false);
    const std::vector<ColorVertex> outline =
        vertices(scene_test::readBuffer(view.device(), view.frustumCache.front().lineBuffer));
    const float d = view.projectorThrowDistance(view.object(0));
    const float w = d; // throw ratio 1
    const float h = w / 1.6f;
    // Corner 0 (left, top) and corner 2 (right, bottom) are the ends of rays 0 and 2.
    const float centreX = (outline[1].x + outline[5].x) / 2.0f;
    const float centreY = (outline[1].y + outline[5].y) / 2.0f;
    QVERIFY2(scene_test::near(centreX, widths * w, 1e-3f), qPrintable(QString::number(centreX)));
    QVERIFY2(scene_test::near(centreY, heights * h, 1e-3f), qPrintable(QString::number(centreY)));
}

void TestProjectorOverlays::unchangedSceneDrawsFromTheCache()
{
    OverlayProbe view;
    view.objectList() = {projector(QStringLiteral("P")), wallAt(3.0f)};
    render_test::show(view);
    view.render(false, nullptr, false, false);
    const gpu::Buffer fill = view.frustumCache.front().fillBuffer;
    const gpu::Buffer lines = view.frustumCache.front().lineBuffer;
    view.render(false, nullptr, false, false);
    QVERIFY(view.frustumCache.front().fillBuffer == fill);
    QVERIFY(view.frustumCache.front().lineBuffer == lines);

    // Hiding the frustum keeps the entry; a new generation rebuilds it on the next draw.
    view.object(0).showProjectorFrustum = false;
    view.render(false, nullptr, false, false);
    QCOMPARE(view.frustumCache.size(), size_t(1));
    view.object(0).showProjectorFrustum = true;
    view.invalidateProjectorFrustums();
    QVERIFY(view.frustumCache.empty());
    view.render(false, nullptr, false, false);
    QCOMPARE(view.frustumCache.size(), size_t(1));
    QVERIFY(view.frustumCache.front().fillBuffer != fill);
    QCOMPARE(view.frustumCache.front().generation, view.frustumCacheGeneration);

    // An object that stops being a projector loses its entry.
    view.object(0).kind = 1;
    view.pruneProjectorFrustumCache();
    QVERIFY(view.frustumCache.empty());
}

void TestProjectorOverlays::reorderKeepsEachFrustumWithItsProjector()
{
    // A red and a blue projector drawn once; after a reorder each is drawn with its own
    // frustum, from the cache or built again.
    OverlayProbe view;
    GuideObject red = projector(QStringLiteral("A"), QColor(255, 0, 0));
    GuideObject blue = projector(QStringLiteral("B"), QColor(0, 0, 255));
    blue.positionX = 2.0f;
    view.objectList() = {red, blue, wallAt(3.0f)};
    view.setSelection({0}, 0);
    render_test::show(view);
    view.render(false, nullptr, false, false);
    QCOMPARE(view.frustumCache.size(), size_t(2));
    QVERIFY(view.reorderObjects({1, 2, 0}));
    QCOMPARE(view.object(0).name, QStringLiteral("B"));
    view.render(false, nullptr, false, false);
    QCOMPARE(view.frustumCache.size(), size_t(2));
    for (const auto &entry : view.frustumCache) {
        const GuideObject &owner = view.object(entry.objectIndex);
        const std::vector<ColorVertex> outline = vertices(scene_test::readBuffer(view.device(), entry.lineBuffer));
        QVERIFY(!outline.empty());
        QCOMPARE(QColor::fromRgbF(outline[0].r, outline[0].g, outline[0].b).name(), owner.projectorColor.name());
    }
}

void TestProjectorOverlays::frustumColours_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("dominant"); // 0 red, 1 green, 2 blue
    QTest::newRow("red projector") << 3 << QColor(255, 0, 0) << 0;
    QTest::newRow("invalid colour is green") << 3 << QColor() << 1;
    QTest::newRow("a camera is light blue") << 4 << QColor(255, 0, 0) << 2;
}

void TestProjectorOverlays::frustumColours()
{
    QFETCH(int, kind);
    QFETCH(QColor, colour);
    QFETCH(int, dominant);
    OverlayProbe view;
    GuideObject device = projector(QStringLiteral("P"), colour);
    device.kind = kind;
    device.showShading = false; // only the frustum
    view.objectList() = {device};
    render_test::show(view);
    view.render(false, nullptr, false, false);
    const std::vector<ColorVertex> outline =
        vertices(scene_test::readBuffer(view.device(), view.frustumCache.front().lineBuffer));
    const float channels[3] = {outline[0].r, outline[0].g, outline[0].b};
    QCOMPARE(int(std::max_element(channels, channels + 3) - channels), dominant);
    if (kind == 4)
        QVERIFY(scene_test::near(outline[0].r, 0.05f, 1e-3f) && scene_test::near(outline[0].g, 0.65f, 1e-3f));

    // The default view looks at the lens: the frustum tints the frame in its colour.
    const QImage frame = view.backBuffer();
    bool tinted = false;
    for (int y = 0; y < frame.height() && !tinted; ++y)
        for (int x = 0; x < frame.width() && !tinted; ++x) {
            const QColor c = frame.pixelColor(x, y);
            const int values[3] = {c.red() - 40, c.green() - 42, c.blue() - 46};
            tinted = int(std::max_element(values, values + 3) - values) == dominant
                     && *std::max_element(values, values + 3) > 8;
        }
    QVERIFY(tinted);
}

void TestProjectorOverlays::resolutionFrameLetterboxes_data()
{
    QTest::addColumn<int>("resolutionWidth");
    QTest::addColumn<int>("resolutionHeight");
    QTest::addColumn<QRectF>("frame");
    QTest::newRow("1920 x 1200") << 1920 << 1200 << QRectF(QPointF(40, 112.5), QPointF(960, 687.5));
    QTest::newRow("portrait") << 1080 << 1920 << QRectF(QPointF(297.5, 40), QPointF(702.5, 760));
}

void TestProjectorOverlays::resolutionFrameLetterboxes()
{
    QFETCH(int, resolutionWidth);
    QFETCH(int, resolutionHeight);
    QFETCH(QRectF, frame);
    OverlayProbe view;
    GuideObject device = projector(QStringLiteral("P"));
    device.resolutionWidth = resolutionWidth;
    device.resolutionHeight = resolutionHeight;
    device.showProjectorFrustum = false;
    view.objectList() = {device};
    render_test::show(view, QSize(1000, 800));
    QCOMPARE(view.devicePixelRatioF(), 1.0);
    QVERIFY(view.enterProjectorView(0));
    view.render(false, nullptr, false, false);
    const QImage before = view.backBuffer();
    view.render(true, nullptr, false, false);
    const QImage image = view.backBuffer();

    const int midX = int(frame.center().x());
    const int midY = int(frame.center().y());
    const QColor background = before.pixelColor(midX, midY);
    // Bands just outside every edge, the inside untouched.
    for (const QPoint &outside : {QPoint(int(frame.left()) - 4, midY), QPoint(int(frame.right()) + 4, midY),
                                  QPoint(midX, int(frame.bottom()) + 4)})
        QVERIFY2(isBandOver(image.pixelColor(outside), before.pixelColor(outside)),
                 render_test::describe(image.pixelColor(outside)));
    for (const QPoint &inside : {QPoint(int(frame.left()) + 5, midY), QPoint(int(frame.right()) - 5, midY),
                                 QPoint(midX, int(frame.top()) + 5), QPoint(midX, int(frame.bottom()) - 5)})
        QCOMPARE(image.pixelColor(inside), before.pixelColor(inside));
    QCOMPARE(image.pixelColor(midX, midY), background);
    // The two-pixel frame line on the left edge.
    int brightest = 0;
    for (int x = int(frame.left()) - 1; x <= int(frame.left()) + 2; ++x)
        brightest = std::max(brightest, image.pixelColor(x, midY).green());
    QVERIFY(brightest > 200);

    // The label sits centred above the frame, its bottom edge 6 pixels above it.
    const QImage label = cameraResolutionTextImage(
        QStringLiteral("%1x%2px").arg(resolutionWidth).arg(resolutionHeight), 1.0);
    const float labelBottom = std::max(1.0f, float(frame.top()) - 6.0f - float(label.height())) + label.height();
    QRect labelPixels;
    for (int y = 0; y < int(frame.top()) - 1; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 200 && c.red() < 60 && c.blue() < 60)
                labelPixels |= QRect(x, y, 1, 1);
        }
    QVERIFY(!labelPixels.isEmpty());
    QVERIFY2(labelPixels.bottom() < labelBottom && labelPixels.bottom() > labelBottom - 10,
             qPrintable(QString::number(labelPixels.bottom())));
    QVERIFY(std::abs(labelPixels.center().x() - 500) <= 6);

    // Outside the projector view there is no frame.
    view.leaveProjectorView();
    view.render(false, nullptr, false, false);
    const QImage left = view.backBuffer();
    view.render(true, nullptr, false, false);
    const QPoint band(int(frame.left()) - 4, midY);
    QCOMPARE(view.backBuffer().pixelColor(band), left.pixelColor(band));
}

void TestProjectorOverlays::resolutionFrameLinesGoToTheExportSink()
{
    OverlayProbe view;
    const QImage before = frameThroughProjector(view);
    QVERIFY(!before.isNull());
    std::vector<ColorVertex> sunk;
    view.exportLineSink = [&](const std::vector<ColorVertex> &lines, float) {
        sunk.insert(sunk.end(), lines.begin(), lines.end());
    };
    view.render(false, nullptr, false, false);
    view.renderProjectorCameraResolutionFrame();
    view.exportLineSink = nullptr;
    QCOMPARE(sunk.size(), size_t(16));
    QVERIFY(scene_test::near(sunk[0].x, -0.92f) && scene_test::near(sunk[0].y, 1.0f - 112.5f * 2.0f / 800.0f));
    QVERIFY(scene_test::near(sunk[0].g, 1.0f) && scene_test::near(sunk[0].a, 0.92f));
    // No bands were drawn.
    QCOMPARE(view.backBuffer().pixelColor(20, 400), before.pixelColor(20, 400));
}

void TestProjectorOverlays::projectorNamesAboveProjectorsOnly()
{
    OverlayProbe view;
    GuideObject named = projector(QStringLiteral("  "), QColor(255, 0, 0));
    named.showProjectorFrustum = false;
    GuideObject camera = projector(QStringLiteral("Cam"));
    camera.kind = 4;
    camera.positionX = 1.0f;
    camera.showProjectorFrustum = false;
    GuideObject quiet = projector(QStringLiteral("Quiet"));
    quiet.projectorNameVisible = false;
    quiet.showProjectorFrustum = false;
    quiet.positionX = -1.0f;
    view.objectList() = {named, camera, quiet};
    render_test::show(view, QSize(320, 240));
    view.setViewModeDirect(D3D11SceneWidget::Front);
    view.render(false, nullptr, false, false);
    const QImage without = view.backBuffer();
    Q_UNUSED(without);
    QStringList keys = view.textAtlas.entries.keys();
    QCOMPARE(keys, QStringList({QStringLiteral("projector-name|Projector|#ff0000")}));

    // The label floats above the body: red fill pixels above the projector's top.
    const QImage frame = view.backBuffer();
    const QPointF top = view.worldToScreen({0.0f, 0.1f, 0.0f});
    int redAbove = 0;
    for (int y = 0; y < int(top.y()); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            redAbove += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    QVERIFY(redAbove > 0);

    // Looking through a projector hides the names.
    OverlayProbe through;
    through.objectList() = {named};
    render_test::show(through, QSize(320, 240));
    QVERIFY(through.enterProjectorView(0));
    through.resetTextAtlas(); // the frames before entering named the projector
    through.render(false, nullptr, false, false);
    const QStringList throughKeys = through.textAtlas.entries.keys();
    QVERIFY(std::none_of(throughKeys.begin(), throughKeys.end(),
                         [](const QString &key) { return key.startsWith(QStringLiteral("projector-name|")); }));
}

void TestProjectorOverlays::frustumFacesAndTheirEnd_data()
{
    QTest::addColumn<float>("pitch");
    QTest::addColumn<bool>("endsOnTheFloor");
    // Aimed down from 3 m: light that passes every object ends on the floor plane, floor
    // object or not, so that a frustum never reaches below the room (on purpose).
    QTest::newRow("aimed at the floor") << -std::numbers::pi_v<float> / 2.0f << true;
    QTest::newRow("aimed at the sky") << std::numbers::pi_v<float> / 2.0f << false;
}

void TestProjectorOverlays::frustumFacesAndTheirEnd()
{
    QFETCH(float, pitch);
    QFETCH(bool, endsOnTheFloor);
    GuideObject device = projector(QStringLiteral("P"));
    device.rotationX = pitch;
    OverlayProbe view;
    device.positionY = 3.0f;
    view.objectList() = {device};
    render_test::show(view);
    view.render(false, nullptr, false, false);
    const float throwDistance = view.projectorThrowDistance(view.object(0));
    QVERIFY(throwDistance > 4.0f); // the floor lies within the throw
    QCOMPARE(view.frustumCache.size(), size_t(1));
    const auto &entry = view.frustumCache.front();
    const Matrix4x4 model = modelMatrix(view.object(0));
    const Vector3 lens = transformPoint({}, model);
    const Vector3 ahead = transformPoint({0.0f, 0.0f, -1.0f}, model);
    QVERIFY(std::fabs(std::fabs(ahead.y - lens.y) - 1.0f) < 1e-4f); // straight down or up

    // Side faces at 45/255, the outline at 110/255.
    const std::vector<ColorVertex> faces = vertices(scene_test::readBuffer(view.device(), entry.fillBuffer));
    QCOMPARE(int(faces.size()), entry.fillVertexCount);
    for (const ColorVertex &v : faces)
        QVERIFY2(scene_test::near(v.a, 45.0f / 255.0f, 1e-6f), QByteArray::number(v.a));
    const std::vector<ColorVertex> outline = vertices(scene_test::readBuffer(view.device(), entry.lineBuffer));
    QCOMPARE(outline.size(), size_t(392));
    for (size_t i = 8; i < outline.size(); ++i) {
        const Vector3 world = transformPoint({outline[i].x, outline[i].y, outline[i].z}, model);
        if (endsOnTheFloor) {
            QVERIFY2(std::fabs(world.y) < 1e-3f, QByteArray::number(world.y));
            QVERIFY(scene_test::near(outline[i].z, -3.0f, 1e-3f));
        } else {
            QVERIFY2(scene_test::near(outline[i].z, -throwDistance, 1e-3f),
                     QByteArray::number(outline[i].z));
        }
    }
}

void TestProjectorOverlays::projectorNameAnchor_data()
{
    QTest::addColumn<float>("height");
    QTest::addColumn<int>("imageHeight");
    QTest::newRow("on the floor, tall label") << 0.0f << 40;
    QTest::newRow("raised, short label") << 1.5f << 10;
    QTest::newRow("no label height counts as 1") << 0.0f << 0;
}

void TestProjectorOverlays::projectorNameAnchor()
{
    QFETCH(float, height);
    QFETCH(int, imageHeight);
    GuideObject device = projector(QStringLiteral("P"));
    device.positionY = height;
    OverlayProbe view;
    view.objectList() = {device};
    render_test::show(view);
    D3D11SceneWidget::CameraState camera;
    camera.viewMode = D3D11SceneWidget::Perspective;
    camera.rotationX = 0.2f;
    camera.rotationY = 0.3f;
    camera.focusDistance = 5.0f;
    view.setCameraState(camera);
    view.render(false, nullptr, false, false);
    const Vector3 top = transformPoint({0.0f, view.object(0).halfHeight, 0.0f}, modelMatrix(view.object(0)));
    // Half the label's height at its drawn scale of 0.147, then 8 screen pixels above the body.
    const float raise = view.worldSizeOfPixels(top, 1.0f) * float(std::max(imageHeight, 1)) * 0.147f * 0.5f
                        + view.worldSizeOfPixels(top, 8.0f);
    const Vector3 anchor = view.projectorNameAnchor(view.object(0), imageHeight);
    QVERIFY2(scene_test::near(anchor.x, top.x, 1e-5f) && scene_test::near(anchor.y, top.y + raise, 1e-5f)
                 && scene_test::near(anchor.z, top.z, 1e-5f),
             QByteArray::number(anchor.y) + " / " + QByteArray::number(top.y + raise));
}

void TestProjectorOverlays::letterboxBandsBlendAtTheirAlpha()
{
    OverlayProbe view;
    const QImage before = frameThroughProjector(view);
    QVERIFY(!before.isNull());
    view.renderProjectorCameraResolutionFrame();
    const QImage after = view.backBuffer();
    // Green at alpha 0.3 over what lay there: in the band above the frame, at a side band,
    // and none inside the frame.
    for (const QPoint &p : {QPoint(500, 40), QPoint(20, 400), QPoint(980, 700)}) {
        const QColor under = before.pixelColor(p), over = after.pixelColor(p);
        const QColor expected = QColor::fromRgbF(under.redF() * 0.7f, under.greenF() * 0.7f + 0.3f,
                                                 under.blueF() * 0.7f);
        QVERIFY2(render_test::closeTo(over, expected, 2),
                 render_test::describe(over) + " over " + render_test::describe(under));
    }
    QCOMPARE(after.pixelColor(500, 400), before.pixelColor(500, 400));
}

QTEST_MAIN(TestProjectorOverlays)
#include "tst_projector_overlays.moc"
