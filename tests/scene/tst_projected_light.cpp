// Projector light thrown onto a wall, read back as pixels: how overlapping light sums, the
// opacity bounds, a wall behind the lens, a wall lit from either side, which way up the image lands under flips and lens
// shift, the shadow of a person, a projector that targets one plane, the NV12 path, and the
// shadow-map cache with its size setting and its partial redraws.
#include <QtTest>

#include "tests/scene/scene_render_probe.h"

#include "scene/core/SceneMath.h"
#include "scene/render/ProjectorShaderText.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;

namespace {

const QColor kWall(0, 0, 90);
constexpr int kShadowMapSide = 256;

class LightProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    const std::vector<ProjectorShadowMapEntry> &shadowMaps() const { return projectorShadowMaps; }
    const ProjectorShadowMapEntry *shadowMapOf(int projector) const
    {
        for (const ProjectorShadowMapEntry &entry : projectorShadowMaps) {
            if (entry.projectorIndex == projector)
                return &entry;
        }
        return nullptr;
    }
    // The slow, plain way: every fragment of a surface for every light, all 25 shadow samples.
    void dropShortcuts(bool tiles, bool rectangles)
    {
        if (tiles) {
            shadowTilePixelShader.reset();
            for (ProjectorShadowMapEntry &entry : projectorShadowMaps)
                entry.tilesCurrent = false;
        }
        if (rectangles)
            scissorRasterizerState.reset();
    }
    void drawEveryTriangle() { cullUnlitTriangles = false; }
    using D3D11SceneWidget::closedSolidFaces;
    // Both faces of a closed solid drawn, as of any other surface.
    void drawBothFacesOfSolids()
    {
        for (auto &states : closedSolidRasterizerStates)
            for (gpu::RasterizerState &state : states)
                state.reset();
    }
    // Lists of one light that leave some of a surface's triangles out.
    int partialTriangleLists() const
    {
        return int(std::count_if(litTriangleLists.begin(), litTriangleLists.end(),
                                 [](const LitTriangleList &list) { return !list.all; }));
    }
    // Fills a projector's map with depth 0, as if everything stood at its lens: a map that is
    // not drawn again afterwards leaves its light wholly shadowed.
    void blackOutShadowMap(int projector)
    {
        for (ProjectorShadowMapEntry &entry : projectorShadowMaps) {
            if (entry.projectorIndex != projector)
                continue;
            d3dContext.clearDepthStencilView(entry.depthStencilView, gpu::Clear::Depth, 0.0f, 0);
            entry.tilesCurrent = false;
        }
    }
    bool projectionShaders() const
    {
        return projectionVertexShader && projectionPixelShader && projectionNv12PixelShader
               && projectionConstantBuffer;
    }
    quint64 cacheGeneration() const { return renderCacheGeneration; }
    // Which part of each map the next frames draw shows in lastDrawn from here on.
    void forgetWhatWasDrawn()
    {
        for (ProjectorShadowMapEntry &entry : projectorShadowMaps)
            entry.lastDrawn = gpu::Rect();
    }
    const std::vector<std::pair<int, int>> &targetPairs() const { return projectorTargetPairs; }
    void drawAllEveryFrame() { reuseUnchangedDrawing = false; }
    // Another pass drawing into the light's targets between two frames.
    void scribbleOnTheLightTargets()
    {
        d3dContext.clearRenderTargetView(projectionLightTarget.renderTargetView, {0.5f, 0.2f, 0.1f, 1.0f});
    }
    const LightReuseState &keptLight() const { return lightReuse; }
    const KeptScene &keptSceneState() const { return keptScene; }
    void toggleGrid() { gridVisible = !gridVisible; }
    // Another pass writing the frame's depth between two frames.
    void scribbleOnTheDepth() { d3dContext.clearDepthStencilView(depthStencilView, gpu::Clear::Depth, 0.5f, 0); }
    // A texture's single-precision channels as the GPU holds them, row by row.
    std::vector<float> readFloats(const gpu::Texture2D &texture, int channels)
    {
        gpu::Texture2DDesc desc = texture.desc();
        desc.usage = gpu::Usage::Staging;
        desc.bindFlags = 0;
        desc.cpuAccessFlags = gpu::CpuAccess::Read;
        desc.miscFlags = 0;
        gpu::Texture2D staging;
        if (gpu::failed(d3dDevice.createTexture2D(desc, nullptr, &staging)))
            return {};
        d3dContext.copyResource(staging, texture);
        gpu::MappedSubresource mapped;
        if (gpu::failed(d3dContext.map(staging, 0, gpu::MapType::Read, 0, &mapped)))
            return {};
        const size_t row = size_t(desc.width) * size_t(channels);
        std::vector<float> values(row * size_t(desc.height));
        for (int y = 0; y < desc.height; ++y)
            std::memcpy(values.data() + size_t(y) * row, static_cast<const char *>(mapped.data) + size_t(y) * mapped.rowPitch,
                        row * sizeof(float));
        d3dContext.unmap(staging, 0);
        return values;
    }
};

// A wall facing the front view, coloured so that light on it is easy to tell.
GuideObject wall(float x, float z, float half, const QColor &colour = kWall)
{
    GuideObject object = scene_test::plane(QStringLiteral("Wall"), x, half);
    object.positionZ = z;
    object.textureVisible = false;
    object.meshColor = colour;
    object.showDimensions = false;
    return object;
}

// A projector at (x, y, z) throwing along -z; its body is hidden so that it neither shows
// in the view nor casts a shadow.
GuideObject projector(float x, float y, float z, const QImage &image, float throwRatio = 1.0f)
{
    GuideObject object = scene_test::ofKind(3, QStringLiteral("Projector"), x);
    object.positionY = y;
    object.positionZ = z;
    object.widthMm = 300;
    object.heightMm = 200;
    object.throwRatio = throwRatio;
    object.lensShiftX = 0.0f;
    object.lensShiftY = 0.0f;
    object.resolutionWidth = image.width();
    object.resolutionHeight = image.height();
    object.image = image;
    object.projectorSource = -3;
    object.textureDirty = true;
    object.showShading = false;
    object.showDimensions = false;
    return object;
}

// 64 x 36 projector pixels: the faint grid every 40 pixels then only crosses the centre.
QImage solidImage(const QColor &colour)
{
    QImage image(64, 36, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Red top left, green top right, blue bottom left, white bottom right.
QImage quadrantImage()
{
    QImage image(64, 36, QImage::Format_RGBA8888);
    QPainter painter(&image);
    painter.fillRect(0, 0, 32, 18, Qt::red);
    painter.fillRect(32, 0, 32, 18, Qt::green);
    painter.fillRect(0, 18, 32, 18, Qt::blue);
    painter.fillRect(32, 18, 32, 18, Qt::white);
    return image;
}

void showScene(LightProbe &view, std::vector<GuideObject> objects, const QSize &size = QSize(240, 160))
{
    view.setShadowMapSize(kShadowMapSide);
    view.objectList() = std::move(objects);
    render_test::show(view, size);
    view.setViewModeDirect(D3D11SceneWidget::Front);
}

// Two projectors side by side before the wall and a box of that side between them and it:
// the left one lights x -2.2..-0.2 of the wall, the right one 0.2..2.2.
void showTwoLightsAndABox(LightProbe &view, int boxMm)
{
    GuideObject left = projector(-1.2f, 0.0f, 3.0f, solidImage(Qt::white), 1.5f);
    GuideObject right = projector(1.2f, 0.0f, 3.0f, solidImage(Qt::white), 1.5f);
    showScene(view, {wall(0.0f, 0.0f, 3.0f), left, right}, QSize(320, 160));
    view.addBox(QStringLiteral("Box"), boxMm, boxMm, boxMm, D3D11SceneWidget::BoxSourceCode);
}

// A gizmo step of the box to (x, 0, 1.5): the pose changes and the render caches hear of it.
void moveTheBox(LightProbe &view, float x)
{
    view.selectObject(3);
    D3D11SceneWidget::TransformState t = view.transformState();
    t.positionX = x;
    t.positionY = 0.0f;
    t.positionZ = 1.5f;
    view.setTransformState(t);
    view.notifyTransformState(true);
    view.setSelection({}, -1);
}

QColor pixelAt(LightProbe &view, const Vector3 &world)
{
    view.render(false, nullptr, false, true);
    return view.backBuffer().pixelColor(view.worldToScreen(world).toPoint());
}

// The wall is shaded blue with no red or green of its own: any of these is projected light.
bool isUnlit(const QColor &pixel)
{
    return pixel.red() <= 2 && pixel.green() <= 2 && pixel.blue() > 40;
}

int grey(double level)
{
    return int(std::lround(level * 255.0));
}

} // namespace

class TestProjectedLight : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void pipelineHasTheProjectionShaders();
    void overlappingLightSums_data();
    void overlappingLightSums();
    void opacityIsClampedAndZeroLeavesTheWall_data();
    void opacityIsClampedAndZeroLeavesTheWall();
    void wallBehindTheLensGetsNothing();
    void throwFollowsAProjectorMovedBetweenFrames();
    void bothSidesOfASurfaceTakeTheLight_data();
    void bothSidesOfASurfaceTakeTheLight();
    void ringLitFromWithinShowsItOutside();
    void slantedWallTakesTheLightOnce();
    void ringTopTakesTheLightOnce();
    void imageLandsUprightUnderFlips_data();
    void imageLandsUprightUnderFlips();
    void lensShiftMovesTheImage_data();
    void lensShiftMovesTheImage();
    void personCastsASoftShadow();
    void targetIndexLightsOnlyItsPlane();
    void nv12AndRgbProjectAlike();
    void shadowMapsAreCachedUntilTheSceneChanges();
    void commentsAndMeasuresLeaveTheShadowMaps_data();
    void commentsAndMeasuresLeaveTheShadowMaps();
    void shadowMapEntriesFollowTheObjects();
    void shadowMapSizeIsLoweredToTheDeviceLimit();
    void shortcutsLeaveThePictureAlone_data();
    void shortcutsLeaveThePictureAlone();
    void keptLightIsTheLightDrawnAgain_data();
    void keptLightIsTheLightDrawnAgain();
    void mapsAreAsFineAsTheImageResolves_data();
    void mapsAreAsFineAsTheImageResolves();
    void venueMapsStayWithinTheirMemory();
    void mapsGoWhenTheirLightGoes_data();
    void mapsGoWhenTheirLightGoes();
    void anEditRedrawsOnlyTheMapsItReaches_data();
    void anEditRedrawsOnlyTheMapsItReaches();
    void mapBlocksHoldTheRangeOfTheirTexels_data();
    void mapBlocksHoldTheRangeOfTheirTexels();
    void aMovedCasterRedrawsOnlyItsPartOfTheMap_data();
    void aMovedCasterRedrawsOnlyItsPartOfTheMap();
    void closedSolidDrawsOnlyItsNearFaces_data();
    void closedSolidDrawsOnlyItsNearFaces();
};

void TestProjectedLight::pipelineHasTheProjectionShaders()
{
    LightProbe view;
    showScene(view, {});
    QVERIFY(view.projectionShaders());
    view.releaseDirect3D();
    QVERIFY(!view.projectionShaders());
    QVERIFY(view.shadowMaps().empty());
}

void TestProjectedLight::overlappingLightSums_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("single");
    QTest::addColumn<int>("overlap");
    // Mid grey: 1 - (1 - 0.5^2.2)^2 = 0.388, 0.650 after the gamma; the summed energy is 1,
    // so no overlap gain. White: the energy 2 divides by 1.22, 0.914 after the gamma.
    QTest::newRow("mid grey") << QColor(128, 128, 128) << 128 << grey(0.650);
    QTest::newRow("white") << QColor(Qt::white) << 255 << grey(0.914);
}

void TestProjectedLight::overlappingLightSums()
{
    QFETCH(QColor, colour);
    QFETCH(int, single);
    QFETCH(int, overlap);
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), projector(-0.4f, 0.0f, 2.0f, solidImage(colour)),
                     projector(0.4f, 0.0f, 2.0f, solidImage(colour))});
    const QColor alone = pixelAt(view, {-1.2f, 0.25f, 0.0f});
    const QColor both = pixelAt(view, {0.05f, 0.25f, 0.0f});
    QVERIFY2(std::abs(alone.red() - single) <= 4 && std::abs(alone.blue() - single) <= 4, render_test::describe(alone));
    QVERIFY2(std::abs(both.red() - overlap) <= 4 && std::abs(both.blue() - overlap) <= 4, render_test::describe(both));
    // Outside both throws the wall keeps its own colour.
    const QColor unlit = pixelAt(view, {0.0f, 1.2f, 0.0f});
    QVERIFY2(isUnlit(unlit), render_test::describe(unlit));
}

void TestProjectedLight::opacityIsClampedAndZeroLeavesTheWall_data()
{
    QTest::addColumn<float>("opacity");
    QTest::addColumn<bool>("lit");
    QTest::newRow("0") << 0.0f << false;
    QTest::newRow("below 0") << -0.5f << false;
    QTest::newRow("1") << 1.0f << true;
    QTest::newRow("above 1") << 3.0f << true;
}

void TestProjectedLight::opacityIsClampedAndZeroLeavesTheWall()
{
    QFETCH(float, opacity);
    QFETCH(bool, lit);
    GuideObject light = projector(0.0f, 0.0f, 2.0f, solidImage(Qt::white));
    light.projectionOpacity = opacity;
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), light});
    const QColor pixel = pixelAt(view, {-0.5f, 0.25f, 0.0f});
    if (lit)
        QVERIFY2(render_test::closeTo(pixel, Qt::white, 4), render_test::describe(pixel));
    else
        QVERIFY2(isUnlit(pixel), render_test::describe(pixel));
}

void TestProjectedLight::wallBehindTheLensGetsNothing()
{
    // The projector stands in front of the wall but is turned half round, throwing away from it.
    GuideObject light = projector(0.0f, 0.0f, 1.0f, solidImage(Qt::white));
    light.rotationY = float(M_PI);
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), light});
    const QColor pixel = pixelAt(view, {-0.3f, 0.25f, 0.0f});
    QVERIFY2(isUnlit(pixel), render_test::describe(pixel));
}

// The light reaches as far as the scene before the lens: a projector moved 22 m back still
// lights the wall in the next frame, however much of the last one was kept.
void TestProjectedLight::throwFollowsAProjectorMovedBetweenFrames()
{
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), projector(0.0f, 0.0f, 2.0f, solidImage(Qt::white))});
    const Vector3 onTheWall{-0.5f, 0.25f, 0.0f};
    QColor pixel = pixelAt(view, onTheWall);
    QVERIFY2(render_test::closeTo(pixel, Qt::white, 4), render_test::describe(pixel));
    const float nearThrow = view.projectorThrowDistance(view.object(1));
    view.selectObject(1);
    D3D11SceneWidget::TransformState moved = view.transformState();
    moved.positionZ = 22.0f;
    view.setTransformState(moved);
    view.notifyTransformState(true);
    pixel = pixelAt(view, onTheWall);
    QVERIFY2(render_test::closeTo(pixel, Qt::white, 4), render_test::describe(pixel));
    QVERIFY(view.projectorThrowDistance(view.object(1)) > 22.0f && nearThrow < 22.0f);
}

void TestProjectedLight::bothSidesOfASurfaceTakeTheLight_data()
{
    QTest::addColumn<bool>("fromBehind");
    QTest::addColumn<bool>("flipH");
    QTest::addColumn<QColor>("topLeft");
    QTest::addColumn<QColor>("bottomRight");
    QTest::newRow("from the front") << false << false << QColor(Qt::red) << QColor(Qt::white);
    // A rear-projection screen: the audience sees the image mirrored, until the projector flips it.
    QTest::newRow("from behind") << true << false << QColor(Qt::green) << QColor(Qt::blue);
    QTest::newRow("from behind, flipped") << true << true << QColor(Qt::red) << QColor(Qt::white);
}

// The view looks at the wall's front; the projector throws the four quadrants onto it from
// 2 m in front or 2 m behind.
void TestProjectedLight::bothSidesOfASurfaceTakeTheLight()
{
    QFETCH(bool, fromBehind);
    QFETCH(bool, flipH);
    QFETCH(QColor, topLeft);
    QFETCH(QColor, bottomRight);
    GuideObject light = projector(0.0f, 0.0f, fromBehind ? -2.0f : 2.0f, quadrantImage());
    if (fromBehind)
        light.rotationY = float(M_PI);
    light.projectorFlipHorizontal = flipH;
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), light});
    const QColor a = pixelAt(view, {-0.5f, 0.28f, 0.0f});
    const QColor b = pixelAt(view, {0.5f, -0.28f, 0.0f});
    QVERIFY2(render_test::closeTo(a, topLeft, 8), render_test::describe(a));
    QVERIFY2(render_test::closeTo(b, bottomRight, 8), render_test::describe(b));
}

// A full ring of 1 m radius with the projector at its axis throwing towards the view: the view
// sees the outside of the ring where the light falls on its inside. The ring has triangles
// enough for the light pass to draw only those in the throw.
void TestProjectedLight::ringLitFromWithinShowsItOutside()
{
    GuideObject light = projector(0.0f, 1.0f, 0.0f, solidImage(Qt::white));
    light.rotationY = float(M_PI);
    LightProbe view;
    showScene(view, {light});
    view.addCylinderWall(QStringLiteral("Ring"), 1000, 2000, 360.0f, D3D11SceneWidget::CylinderWallSourceCode);
    view.setSelection({}, -1);
    GuideObject &ring = view.objectList().back();
    ring.showDimensions = false;
    const QColor lit = pixelAt(view, {0.1f, 1.1f, std::sqrt(1.0f - 0.01f)});
    QVERIFY2(render_test::closeTo(lit, Qt::white, 8), render_test::describe(lit));
    QVERIFY(view.partialTriangleLists() > 0);
    // Outside the 1 m wide image the ring keeps its own grey.
    const QColor beside = pixelAt(view, {0.8f, 1.1f, std::sqrt(1.0f - 0.64f)});
    QVERIFY2(beside.red() < 160, render_test::describe(beside));
}

// The horseshoe's left wall, its two faces in one plane, lit at a slant by a ratio 0.8
// projector at (-2, 3, 8) and seen from inside: the grey lands once and whole, as on a wall
// facing the lens, with neither a face's second share nor the wall's shadow on itself.
void TestProjectedLight::slantedWallTakesTheLightOnce()
{
    LightProbe view;
    view.objectList() = {projector(-2.0f, 3.0f, 8.0f, solidImage(QColor(128, 128, 128)), 0.8f)};
    render_test::showHorseshoeLeftWall(view);
    const QImage frame = view.backBuffer();
    QByteArray misses;
    for (const float z : {0.0f, 0.4f, 0.8f, 1.2f, 1.6f}) {
        for (const float y : {1.2f, 1.8f, 2.4f}) {
            const QColor pixel = frame.pixelColor(view.worldToScreen({-3.0f, y, z}).toPoint());
            if (!render_test::closeTo(pixel, QColor(128, 128, 128), 3))
                misses += QByteArray::number(z) + "/" + QByteArray::number(y) + " " + render_test::describe(pixel) + "; ";
        }
    }
    QVERIFY2(misses.isEmpty(), misses.constData());
}

// A ring of 1 m radius lying on its side, its top towards the view and a narrow projector
// before it: the top, a cap whose two faces lie in one plane on a wall of one face, takes the
// grey once, as a plane does. The light reaches only part of the ring, so that the pass draws
// only the triangles in the throw.
void TestProjectedLight::ringTopTakesTheLightOnce()
{
    LightProbe view;
    showScene(view, {projector(0.0f, 0.0f, 4.0f, solidImage(QColor(128, 128, 128)), 3.0f)});
    view.addCylinderWall(QStringLiteral("Ring"), 1000, 1000, 360.0f, D3D11SceneWidget::CylinderWallSourceCode);
    view.setSelection({}, -1);
    GuideObject &ring = view.objectList().back();
    ring.showDimensions = false;
    ring.cylinderTop = true;
    ring.rotationX = float(M_PI) / 2.0f;
    ring.geometryDirty = true;
    view.updateObjectGeometry();
    D3D11SceneWidget::CameraState camera;
    camera.viewMode = D3D11SceneWidget::Front;
    camera.rotationX = 0.0f;
    camera.focusDistance = 8.0f;
    view.setCameraState(camera);
    view.render(false, nullptr, false, true);
    const Matrix4x4 model = modelMatrix(ring);
    QByteArray misses;
    // Off the image's centre lines, where its faint grid runs.
    for (const float x : {-0.3f, -0.15f, 0.15f, 0.3f}) {
        for (const float z : {-0.2f, 0.2f}) {
            // The top lies at y = half the height in the ring's own frame.
            const Vector3 at = transformPoint({x, ring.halfHeight, z}, model);
            const QColor pixel = pixelAt(view, at);
            if (!render_test::closeTo(pixel, QColor(128, 128, 128), 3))
                misses += QByteArray::number(x) + "/" + QByteArray::number(z) + " " + render_test::describe(pixel) + "; ";
        }
    }
    QVERIFY2(misses.isEmpty(), misses.constData());
    QVERIFY(view.partialTriangleLists() > 0);
}

void TestProjectedLight::imageLandsUprightUnderFlips_data()
{
    QTest::addColumn<bool>("flipH");
    QTest::addColumn<bool>("flipV");
    QTest::addColumn<bool>("rotate180");
    QTest::addColumn<QColor>("topLeft");
    QTest::addColumn<QColor>("bottomRight");
    QTest::newRow("as is") << false << false << false << QColor(Qt::red) << QColor(Qt::white);
    QTest::newRow("flip H") << true << false << false << QColor(Qt::green) << QColor(Qt::blue);
    QTest::newRow("flip V") << false << true << false << QColor(Qt::blue) << QColor(Qt::green);
    QTest::newRow("rotate 180") << false << false << true << QColor(Qt::white) << QColor(Qt::red);
    QTest::newRow("rotate 180, flip H: flipped vertically only")
        << true << false << true << QColor(Qt::blue) << QColor(Qt::green);
}

void TestProjectedLight::imageLandsUprightUnderFlips()
{
    QFETCH(bool, flipH);
    QFETCH(bool, flipV);
    QFETCH(bool, rotate180);
    QFETCH(QColor, topLeft);
    QFETCH(QColor, bottomRight);
    // Throw ratio 1 at 2 m: the image is 2 m wide and 1.125 m high around (0, 0).
    GuideObject light = projector(0.0f, 0.0f, 2.0f, quadrantImage());
    light.projectorFlipHorizontal = flipH;
    light.projectorFlipVertical = flipV;
    light.projectorRotate180 = rotate180;
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), light});
    const QColor a = pixelAt(view, {-0.5f, 0.28f, 0.0f});
    const QColor b = pixelAt(view, {0.5f, -0.28f, 0.0f});
    QVERIFY2(render_test::closeTo(a, topLeft, 8), render_test::describe(a));
    QVERIFY2(render_test::closeTo(b, bottomRight, 8), render_test::describe(b));
}

void TestProjectedLight::lensShiftMovesTheImage_data()
{
    QTest::addColumn<float>("shiftX");
    QTest::addColumn<float>("shiftY");
    QTest::addColumn<float>("centreX");
    QTest::addColumn<float>("centreY");
    // Throw ratio 2 at 2 m: 1 m wide, 0.5625 m high.
    QTest::newRow("none") << 0.0f << 0.0f << 0.0f << 0.0f;
    QTest::newRow("x 100: one width right") << 100.0f << 0.0f << 1.0f << 0.0f;
    QTest::newRow("y 100: one height down") << 0.0f << 100.0f << 0.0f << -0.5625f;
    QTest::newRow("x -100: one width left") << -100.0f << 0.0f << -1.0f << 0.0f;
}

void TestProjectedLight::lensShiftMovesTheImage()
{
    QFETCH(float, shiftX);
    QFETCH(float, shiftY);
    QFETCH(float, centreX);
    QFETCH(float, centreY);
    GuideObject light = projector(0.0f, 0.0f, 2.0f, quadrantImage(), 2.0f);
    light.lensShiftX = shiftX;
    light.lensShiftY = shiftY;
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 2.0f), light});
    const QColor a = pixelAt(view, {centreX - 0.25f, centreY + 0.14f, 0.0f});
    const QColor b = pixelAt(view, {centreX + 0.25f, centreY - 0.14f, 0.0f});
    QVERIFY2(render_test::closeTo(a, Qt::red, 8), render_test::describe(a));
    QVERIFY2(render_test::closeTo(b, Qt::white, 8), render_test::describe(b));
}

void TestProjectedLight::personCastsASoftShadow()
{
    // The lens at x -1 throws its image, shifted one width right, onto x 0..2 of the wall; a
    // person halfway casts its shadow around x 0, while the front view sees the person
    // itself in front of x -0.6 or so.
    GuideObject light = projector(-1.0f, 0.0f, 2.0f, solidImage(Qt::white));
    light.lensShiftX = 100.0f;
    GuideObject person = scene_test::ofKind(5, QStringLiteral("Person"), -0.5f);
    person.widthMm = 1000;
    person.heightMm = 1800;
    person.positionZ = 1.0f;
    person.showDimensions = false;
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), light, person}, QSize(320, 240));
    view.render(false, nullptr, false, true);
    const QImage frame = view.backBuffer();
    auto redAt = [&](float x) { return frame.pixelColor(view.worldToScreen({x, 0.3f, 0.0f}).toPoint()).red(); };
    QVERIFY2(redAt(0.1f) < 30, QByteArray::number(redAt(0.1f)));
    QVERIFY2(redAt(1.3f) > 245, QByteArray::number(redAt(1.3f)));
    // From the core out to the lit wall the light rises through values between.
    int between = 0;
    for (float x = 0.1f; x <= 1.3f; x += 0.002f)
        between += redAt(x) > 30 && redAt(x) < 225 ? 1 : 0;
    QVERIFY2(between >= 1, QByteArray::number(between));
    // Without the person the same wall point is lit.
    view.object(2).visible = false;
    view.invalidateRenderCaches();
    QVERIFY2(pixelAt(view, {0.1f, 0.3f, 0.0f}).red() > 245, "");
}

void TestProjectedLight::targetIndexLightsOnlyItsPlane()
{
    // Two walls side by side, both in the throw; the projector names the right one.
    GuideObject light = projector(0.0f, 0.0f, 2.0f, solidImage(Qt::white));
    light.linkedSurfaceIndex = 1;
    LightProbe view;
    showScene(view, {wall(-0.6f, 0.0f, 0.5f), wall(0.6f, 0.0f, 0.5f), light});
    const QColor left = pixelAt(view, {-0.6f, 0.25f, 0.0f});
    const QColor right = pixelAt(view, {0.6f, 0.25f, 0.0f});
    QVERIFY2(isUnlit(left), render_test::describe(left));
    QVERIFY2(render_test::closeTo(right, Qt::white, 6), render_test::describe(right));

    view.object(2).linkedSurfaceIndex = -1;
    const QColor both = pixelAt(view, {-0.6f, 0.25f, 0.0f});
    QVERIFY2(render_test::closeTo(both, Qt::white, 6), render_test::describe(both));
}

void TestProjectedLight::nv12AndRgbProjectAlike()
{
    // One frame of limited-range BT.709 video: luma 126, Cb 90, Cr 170, and its RGB.
    const int luma = 126, cb = 90, cr = 170;
    const double y = (luma / 255.0 - 0.0627451) * 1.164383;
    const double r = std::clamp(y + 1.792741 * (cr / 255.0 - 0.5), 0.0, 1.0);
    const double g = std::clamp(y - 0.213249 * (cb / 255.0 - 0.5) - 0.532909 * (cr / 255.0 - 0.5), 0.0, 1.0);
    const double b = std::clamp(y + 2.112402 * (cb / 255.0 - 0.5), 0.0, 1.0);
    const QColor rgb(grey(r), grey(g), grey(b));

    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), projector(0.0f, 0.0f, 2.0f, solidImage(rgb))});
    const Vector3 at{-0.5f, 0.25f, 0.0f};
    const QColor fromRgb = pixelAt(view, at);

    const int w = 64, h = 36;
    QByteArray planes(w * h + w * h / 2, char(luma));
    for (int i = w * h; i < planes.size(); i += 2) {
        planes[i] = char(cb);
        planes[i + 1] = char(cr);
    }
    gpu::Texture2DDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = gpu::Format::NV12;
    desc.bindFlags = gpu::Bind::ShaderResource;
    gpu::SubresourceData data;
    data.data = planes.constData();
    data.rowPitch = w;
    gpu::Texture2D texture;
    QVERIFY(gpu::succeeded(view.device().createTexture2D(desc, &data, &texture)));
    GuideObject &movie = view.object(1);
    movie.image = QImage();
    movie.projectorSource = -5;
    QVERIFY(view.createNv12Views(texture, movie.textureView, movie.textureView2));
    movie.texture = texture;
    movie.textureLayout = 103;
    movie.textureDirty = false;
    const QColor fromNv12 = pixelAt(view, at);
    QVERIFY2(render_test::closeTo(fromNv12, fromRgb, 3),
             render_test::describe(fromNv12) + " vs " + render_test::describe(fromRgb));
    QVERIFY2(!isUnlit(fromNv12), render_test::describe(fromNv12));
}

void TestProjectedLight::shadowMapsAreCachedUntilTheSceneChanges()
{
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), projector(0.0f, 0.0f, 2.0f, solidImage(Qt::white))});
    view.render(false, nullptr, false, true);
    QCOMPARE(view.shadowMaps().size(), size_t(1));
    const auto &entry = view.shadowMaps().front();
    QCOMPARE(entry.projectorIndex, 1);
    QVERIFY(entry.valid);
    QCOMPARE(entry.objectCount, 2);
    QCOMPARE(entry.generation, view.cacheGeneration());
    QCOMPARE(entry.depthTexture.desc().width, kShadowMapSide);
    QCOMPARE(entry.depthTexture.desc().format, gpu::Format::D32Float);
    const gpu::Texture2D first = entry.depthTexture;

    view.invalidateRenderCaches();
    QVERIFY(!view.shadowMaps().front().valid);
    view.render(false, nullptr, false, true);
    QVERIFY(view.shadowMaps().front().valid);
    QCOMPARE(view.shadowMaps().front().generation, view.cacheGeneration());
    // The texture is made once per entry and reused.
    QVERIFY(view.shadowMaps().front().depthTexture == first);
}

void TestProjectedLight::commentsAndMeasuresLeaveTheShadowMaps_data()
{
    QTest::addColumn<int>("kind"); // 1: a large box
    QTest::newRow("distance measure") << 9;
    QTest::newRow("comment") << 10;
}

void TestProjectedLight::commentsAndMeasuresLeaveTheShadowMaps()
{
    QFETCH(int, kind);
    // Neither casts nor receives light, and the geometry pass has nothing to build for them,
    // so an edit of one must not make every projector redraw its shadow map.
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), projector(0.0f, 0.0f, 2.0f, solidImage(Qt::white)),
                     scene_test::ofKind(kind, QStringLiteral("Note"), 0.5f)});
    view.render(false, nullptr, false, true);
    const quint64 generation = view.cacheGeneration();
    QVERIFY(view.shadowMaps().front().valid);
    view.object(2).geometryDirty = true;
    view.updateObjectGeometry();
    QVERIFY(!view.object(2).geometryDirty);
    QCOMPARE(view.cacheGeneration(), generation);
    QVERIFY(view.shadowMaps().front().valid);
    // A surface's edit still does.
    view.object(0).geometryDirty = true;
    view.updateObjectGeometry();
    QVERIFY(view.cacheGeneration() != generation);
}

void TestProjectedLight::shadowMapEntriesFollowTheObjects()
{
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), projector(0.0f, 0.0f, 2.0f, solidImage(Qt::white))});
    // The first frame made an entry; a new size drops it.
    view.setShadowMapSize(kShadowMapSide / 2);
    QVERIFY(view.shadowMaps().empty());
    QVERIFY(view.projectorShadowMapEntry(-1) == nullptr);
    QVERIFY(view.projectorShadowMapEntry(0) == nullptr); // a wall
    QVERIFY(view.projectorShadowMapEntry(2) == nullptr);
    D3D11SceneWidget::ProjectorShadowMapEntry *entry = view.projectorShadowMapEntry(1);
    QVERIFY(entry);
    QCOMPARE(entry->projectorIndex, 1);
    QCOMPARE(entry->objectCount, -1);
    QVERIFY(!entry->valid);
    QVERIFY(view.projectorShadowMapEntry(1) == entry);
    // Once the index names a wall the entry goes at the next look-up.
    view.object(1).kind = 1;
    view.object(0).kind = 3;
    QVERIFY(view.projectorShadowMapEntry(0));
    QCOMPARE(view.shadowMaps().size(), size_t(1));
    QCOMPARE(view.shadowMaps().front().projectorIndex, 0);
}

void TestProjectedLight::shadowMapSizeIsLoweredToTheDeviceLimit()
{
    LightProbe view;
    QCOMPARE(view.shadowMapSize(), D3D11SceneWidget::kDefaultShadowMapSize);
    showScene(view, {wall(0.0f, 0.0f, 1.5f), projector(0.0f, 0.0f, 2.0f, solidImage(Qt::white))});
    view.render(false, nullptr, false, true);
    QCOMPARE(view.shadowMaps().size(), size_t(1));
    const int limit = view.device().maxTextureSize();
    view.setShadowMapSize(limit * 2);
    QCOMPARE(view.shadowMapSize(), limit);
    // Maps of the old size are dropped, not sampled with the new texel size.
    QVERIFY(view.shadowMaps().empty());
    view.setShadowMapSize(128);
    view.render(false, nullptr, false, true);
    QCOMPARE(view.shadowMaps().front().depthTexture.desc().width, 128);
}

// Two walls at an angle seen in perspective, a lens-shifted projector whose image runs past
// the first wall's edge, a second one across both, and a person casting a soft shadow.
std::vector<GuideObject> shadowedScene()
{
    GuideObject side = wall(1.9f, -0.6f, 0.8f, QColor(0, 60, 90));
    side.rotationY = -35.0f;
    GuideObject shifted = projector(-1.0f, 0.1f, 2.0f, quadrantImage());
    shifted.lensShiftX = 100.0f;
    GuideObject across = projector(0.6f, -0.2f, 2.6f, solidImage(QColor(200, 180, 90)), 0.8f);
    across.rotationY = 12.0f;
    GuideObject person = scene_test::ofKind(5, QStringLiteral("Person"), -0.5f);
    person.widthMm = 1000;
    person.heightMm = 1800;
    person.positionZ = 1.0f;
    person.showDimensions = false;
    return {wall(0.0f, 0.0f, 1.5f), side, shifted, across, person};
}

struct Shortcuts {
    bool tiles = true;
    bool rectangles = true;
    bool triangleLists = true;
};

// With a ball of many small triangles in both throws, partly outside them: the light passes
// leave out the triangles that lie outside a frustum.
QImage shadowedFrame(const Shortcuts &kept, bool perspective, int *partialLists = nullptr)
{
    LightProbe view;
    showScene(view, shadowedScene(), QSize(320, 240));
    view.addSphere(QStringLiteral("Ball"), 250, 500, D3D11SceneWidget::SphereSourceCode, 0.0f, 48, 32, 0.0f, 360.0f,
                   0.0f, 180.0f);
    // Unselected first: the selection's transform would be put back on it.
    view.setSelection({}, -1);
    GuideObject &ball = view.objectList().back();
    ball.positionX = 1.6f;
    ball.positionY = -0.1f;
    ball.positionZ = 0.1f;
    ball.textureVisible = false;
    ball.showDimensions = false;
    if (perspective) {
        view.setViewModeDirect(D3D11SceneWidget::Perspective);
        view.setOrbit(0.15f, 0.35f);
    }
    view.dropShortcuts(!kept.tiles, !kept.rectangles);
    if (!kept.triangleLists)
        view.drawEveryTriangle();
    view.render(false, nullptr, false, true);
    if (partialLists)
        *partialLists = view.partialTriangleLists();
    return view.backBuffer();
}

void TestProjectedLight::shortcutsLeaveThePictureAlone_data()
{
    QTest::addColumn<bool>("perspective");
    QTest::addColumn<bool>("tiles");
    QTest::addColumn<bool>("rectangles");
    QTest::addColumn<bool>("triangleLists");
    QTest::newRow("without the shadow tiles") << true << false << true << true;
    QTest::newRow("without the light rectangles") << true << true << false << true;
    QTest::newRow("without the lit triangle lists") << true << true << true << false;
    QTest::newRow("without the lit triangle lists, parallel view") << false << true << true << false;
    QTest::newRow("without any") << true << false << false << false;
}

void TestProjectedLight::shortcutsLeaveThePictureAlone()
{
    QFETCH(bool, perspective);
    QFETCH(bool, tiles);
    QFETCH(bool, rectangles);
    QFETCH(bool, triangleLists);
    const Shortcuts kept{tiles, rectangles, triangleLists};
    // The shortcuts only skip work whose result is known: the frame is the same to the bit.
    int partialLists = 0;
    const QImage fast = shadowedFrame(Shortcuts{}, perspective, &partialLists);
    const QImage plain = shadowedFrame(kept, perspective);
    // The ball's lists do leave triangles out, so the comparison compares that.
    QVERIFY(partialLists > 0);
    QCOMPARE(fast.size(), plain.size());
    int lit = 0, differing = 0;
    for (int y = 0; y < fast.height(); ++y) {
        for (int x = 0; x < fast.width(); ++x) {
            lit += fast.pixelColor(x, y).red() > 120 ? 1 : 0;
            differing += fast.pixel(x, y) != plain.pixel(x, y) ? 1 : 0;
        }
    }
    QCOMPARE(differing, 0);
    // The scene is lit at all, so the comparison compares light.
    QVERIFY2(lit > 2000, QByteArray::number(lit));
}

// What one step of an edit does to the shadowed scene with its ball (index 5).
enum class SceneEdit {
    Nothing,
    MoveBall,
    MoveBallOutOfView,
    MovePerson,
    DimProjector,
    NewImage,
    TurnCamera,
    ShowHeatmap,
    HideHeatmap,
    HeatmapInsteadOfLight,
    ScribbleOnTheTargets,
    HoleInTheSideWall,
    HoleMoves,
    RecolourBall,
    BallHalfTransparent,
    ToggleGrid,
    ScribbleOnTheDepth,
};
Q_DECLARE_METATYPE(SceneEdit)

void applyEdit(LightProbe &view, SceneEdit edit)
{
    std::vector<GuideObject> &objects = view.objectList();
    const auto move = [&](int index, float dx, float dz) {
        view.selectObject(index);
        D3D11SceneWidget::TransformState t = view.transformState();
        t.positionX += dx;
        t.positionZ += dz;
        view.setTransformState(t);
        view.notifyTransformState(true);
        view.setSelection({}, -1);
    };
    switch (edit) {
    case SceneEdit::Nothing:
        break;
    case SceneEdit::MoveBall:
        move(5, -0.35f, 0.3f);
        break;
    case SceneEdit::MoveBallOutOfView:
        move(5, 0.0f, 40.0f);
        break;
    case SceneEdit::MovePerson:
        move(4, 0.3f, 0.0f);
        break;
    case SceneEdit::DimProjector:
        objects[2].projectionOpacity = 0.6f;
        break;
    case SceneEdit::NewImage:
        objects[3].image = solidImage(QColor(90, 200, 120));
        objects[3].textureDirty = true;
        break;
    case SceneEdit::TurnCamera:
        view.setOrbit(0.2f, 0.3f);
        break;
    case SceneEdit::ShowHeatmap:
        objects[3].pixelFootprint.heatmapVisible = true;
        break;
    case SceneEdit::HideHeatmap:
        objects[3].pixelFootprint.heatmapVisible = false;
        break;
    case SceneEdit::HoleInTheSideWall:
    case SceneEdit::HoleMoves: {
        // Where its picture is transparent the side wall lets the light behind it show.
        QImage picture(64, 64, QImage::Format_RGBA8888);
        picture.fill(QColor(200, 200, 200));
        const int at = edit == SceneEdit::HoleInTheSideWall ? 8 : 30;
        for (int y = 10; y < 54; ++y)
            for (int x = at; x < at + 24; ++x)
                picture.setPixelColor(x, y, Qt::transparent);
        objects[1].textureVisible = true;
        objects[1].meshColor = QColor();
        objects[1].image = picture;
        objects[1].textureDirty = true;
        break;
    }
    case SceneEdit::ScribbleOnTheTargets:
        view.scribbleOnTheLightTargets();
        break;
    case SceneEdit::HeatmapInsteadOfLight:
        objects[3].projectionVisible = false;
        objects[3].pixelFootprint.heatmapVisible = true;
        break;
    case SceneEdit::RecolourBall:
        objects[5].meshColor = QColor(200, 60, 60);
        objects[5].geometryDirty = true;
        break;
    case SceneEdit::BallHalfTransparent:
        objects[5].objectOpacity = 0.5f;
        break;
    case SceneEdit::ToggleGrid:
        view.toggleGrid();
        break;
    case SceneEdit::ScribbleOnTheDepth:
        view.scribbleOnTheDepth();
        break;
    }
}

void TestProjectedLight::keptLightIsTheLightDrawnAgain_data()
{
    QTest::addColumn<QList<SceneEdit>>("edits");
    // What the last frame draws of the light and of the scene under it: 0 nothing, 1 a part,
    // 2 all of it.
    QTest::addColumn<int>("drawn");
    QTest::addColumn<int>("scene");
    // And of the scene with the light over it, which a frame drawing all of either leaves
    // unused (-1); the next frame drawn in part makes it whole.
    QTest::addColumn<int>("lit");
    QTest::newRow("nothing changed") << QList<SceneEdit>{SceneEdit::Nothing} << 0 << 0 << 0;
    QTest::newRow("a lit ball moves, its shadows with it") << QList<SceneEdit>{SceneEdit::MoveBall} << 1 << 1 << 1;
    QTest::newRow("it moves twice") << QList<SceneEdit>{SceneEdit::MoveBall, SceneEdit::MoveBall} << 1 << 1 << 1;
    QTest::newRow("a person casting shadows moves") << QList<SceneEdit>{SceneEdit::MovePerson} << 1 << 1 << 1;
    QTest::newRow("the ball goes behind the eye") << QList<SceneEdit>{SceneEdit::MoveBallOutOfView} << 2 << 2 << -1;
    QTest::newRow("a projector is dimmed") << QList<SceneEdit>{SceneEdit::DimProjector} << 2 << 0 << -1;
    QTest::newRow("dimmed after a move")
        << QList<SceneEdit>{SceneEdit::MoveBall, SceneEdit::DimProjector, SceneEdit::MoveBall} << 1 << 1 << 2;
    QTest::newRow("a projector gets a new image") << QList<SceneEdit>{SceneEdit::NewImage} << 2 << 2 << -1;
    QTest::newRow("the camera turns") << QList<SceneEdit>{SceneEdit::TurnCamera} << 2 << 2 << -1;
    // The heat map draws into the same targets: the next frame cannot keep what they hold.
    QTest::newRow("after a heat map") << QList<SceneEdit>{SceneEdit::ShowHeatmap, SceneEdit::HideHeatmap} << 2 << 0
                                      << -1;
    QTest::newRow("a hole in a lit picture moves")
        << QList<SceneEdit>{SceneEdit::HoleInTheSideWall, SceneEdit::HoleMoves} << 1 << 1 << 1;
    QTest::newRow("the targets were drawn into")
        << QList<SceneEdit>{SceneEdit::MoveBall, SceneEdit::ScribbleOnTheTargets} << 2 << 0 << -1;
    QTest::newRow("while a heat map shows")
        << QList<SceneEdit>{SceneEdit::HeatmapInsteadOfLight, SceneEdit::Nothing, SceneEdit::Nothing} << 2 << 0 << -1;
    QTest::newRow("a move after a heat map") << QList<SceneEdit>{SceneEdit::ShowHeatmap, SceneEdit::HideHeatmap,
                                                                 SceneEdit::MoveBall}
                                             << 1 << 1 << 2;
    QTest::newRow("the ball is recoloured") << QList<SceneEdit>{SceneEdit::RecolourBall} << 1 << 1 << 1;
    QTest::newRow("a half-transparent ball moves")
        << QList<SceneEdit>{SceneEdit::BallHalfTransparent, SceneEdit::MoveBall} << 1 << 1 << 1;
    // Only the grid's own draws show this; its footprint is not kept.
    QTest::newRow("the grid is shown or hidden") << QList<SceneEdit>{SceneEdit::ToggleGrid} << 2 << 2 << -1;
    QTest::newRow("the depth was drawn into")
        << QList<SceneEdit>{SceneEdit::MoveBall, SceneEdit::ScribbleOnTheDepth} << 0 << 2 << -1;
}

// The light kept from the frame before and drawn again only where an edit can change it is the
// light drawn all over again, to the bit, after every step.
void TestProjectedLight::keptLightIsTheLightDrawnAgain()
{
    QFETCH(QList<SceneEdit>, edits);
    QFETCH(int, drawn);
    QFETCH(int, scene);
    QFETCH(int, lit);
    {
        // The first view of a process can draw the projector labels apart from the later ones.
        LightProbe first;
        showScene(first, shadowedScene(), QSize(320, 240));
        first.render(false, nullptr, false, true);
    }
    LightProbe kept, plain;
    for (LightProbe *view : {&kept, &plain}) {
        showScene(*view, shadowedScene(), QSize(320, 240));
        view->addSphere(QStringLiteral("Ball"), 250, 500, D3D11SceneWidget::SphereSourceCode, 0.0f, 48, 32, 0.0f,
                        360.0f, 0.0f, 180.0f);
        view->setSelection({}, -1);
        GuideObject &ball = view->objectList().back();
        ball.positionX = 1.1f;
        ball.positionY = -0.1f;
        ball.positionZ = 0.6f;
        ball.textureVisible = false;
        ball.showDimensions = false;
        view->setViewModeDirect(D3D11SceneWidget::Perspective);
        view->setOrbit(0.15f, 0.35f);
        view->render(false, nullptr, false, true);
    }
    plain.drawAllEveryFrame();
    for (int step = 0; step < edits.size(); ++step) {
        for (LightProbe *view : {&kept, &plain}) {
            applyEdit(*view, edits[step]);
            view->render(false, nullptr, false, true);
        }
        const QImage a = kept.backBuffer(), b = plain.backBuffer();
        QCOMPARE(a.size(), b.size());
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("step %1: %2 pixels differ").arg(step).arg(differing)));
    }
    const LightProbe::LightReuseState &last = kept.keptLight();
    const bool part = last.redrawn.left < last.redrawn.right && last.redrawn.top < last.redrawn.bottom;
    QCOMPARE(last.whole ? 2 : part ? 1 : 0, drawn);
    QVERIFY(plain.keptLight().whole);
    const LightProbe::KeptScene &keptScene = kept.keptSceneState();
    const bool scenePart = keptScene.redrawn.left < keptScene.redrawn.right && keptScene.redrawn.top < keptScene.redrawn.bottom;
    QCOMPARE(keptScene.whole ? 2 : scenePart ? 1 : 0, scene);
    const bool litPart = keptScene.litRedrawn.left < keptScene.litRedrawn.right
                         && keptScene.litRedrawn.top < keptScene.litRedrawn.bottom;
    QCOMPARE(!keptScene.litValid ? -1 : keptScene.litWhole ? 2 : litPart ? 1 : 0, lit);
    QVERIFY(!plain.keptSceneState().valid);
}

void TestProjectedLight::mapsAreAsFineAsTheImageResolves_data()
{
    QTest::addColumn<int>("ceiling");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("side");
    const int top = D3D11SceneWidget::kDefaultShadowMapSize;
    QTest::newRow("WUXGA") << top << 1920 << 1200 << 2048;
    QTest::newRow("portrait WUXGA") << top << 1200 << 1920 << 2048;
    QTest::newRow("4K") << top << 3840 << 2160 << 4096;
    QTest::newRow("small image: no coarser than 2048") << top << 64 << 36 << 2048;
    QTest::newRow("beyond the ceiling") << 4096 << 16384 << 8000 << 4096;
    QTest::newRow("a lower ceiling") << 1024 << 1920 << 1200 << 1024;
}

void TestProjectedLight::mapsAreAsFineAsTheImageResolves()
{
    QFETCH(int, ceiling);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, side);
    LightProbe view;
    GuideObject light = projector(0.0f, 0.0f, 2.0f, solidImage(Qt::white));
    light.resolutionWidth = width;
    light.resolutionHeight = height;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), light});
    view.setShadowMapSize(ceiling);
    const QColor pixel = pixelAt(view, {-0.5f, 0.25f, 0.0f});
    QVERIFY2(!isUnlit(pixel), render_test::describe(pixel));
    const LightProbe::ProjectorShadowMapEntry *entry = view.shadowMapOf(1);
    QVERIFY(entry && entry->valid);
    QCOMPARE(entry->depthTexture.desc().width, std::min(side, view.shadowMapSize()));
    QCOMPARE(entry->depthTexture.desc().height, entry->depthTexture.desc().width);
    QCOMPARE(view.shadowMapMemoryBytes(), quint64(entry->depthTexture.desc().width) * entry->depthTexture.desc().width * 4);
}

void TestProjectedLight::venueMapsStayWithinTheirMemory()
{
    // Thirteen WUXGA projectors in a row at the default ceiling: a map of 8192 each would
    // hold 3.25 GiB; as fine as their images, they hold 208 MiB.
    std::vector<GuideObject> objects{wall(0.0f, 0.0f, 7.0f)};
    for (int i = 0; i < 13; ++i) {
        GuideObject light = projector(-6.0f + float(i), 0.0f, 3.0f, solidImage(QColor::fromHsv(i * 25, 120, 220)));
        light.resolutionWidth = 1920;
        light.resolutionHeight = 1200;
        objects.push_back(light);
    }
    LightProbe view;
    showScene(view, std::move(objects), QSize(160, 90));
    view.setShadowMapSize(D3D11SceneWidget::kDefaultShadowMapSize);
    view.render(false, nullptr, false, true);
    QCOMPARE(view.shadowMaps().size(), size_t(13));
    constexpr quint64 mib = 1024 * 1024;
    const quint64 maps = view.shadowMapMemoryBytes();
    QCOMPARE(maps, 13 * 16 * mib);
    QVERIFY(maps < 600 * mib);
    // By the GPU layer's own count the maps, and a little for their tiles, leave the view
    // once the light is off.
    const quint64 lit = view.device().memoryUsage().textureBytes;
    view.setProjectionVisibleInRange(0, view.objectCount(), false);
    view.render(false, nullptr, false, true);
    QVERIFY(view.shadowMaps().empty());
    const quint64 dark = view.device().memoryUsage().textureBytes;
    QVERIFY2(lit >= dark + maps && lit < dark + maps + 4 * mib, QByteArray::number(qint64(lit - dark) / qint64(mib)));
}

void TestProjectedLight::mapsGoWhenTheirLightGoes_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("kept");
    QTest::newRow("light off") << "light" << false;
    QTest::newRow("projector hidden") << "hidden" << false;
    QTest::newRow("projector deleted") << "deleted" << false;
    QTest::newRow("light off, heat map on") << "heatmap" << true;
    QTest::newRow("light and heat map off") << "both" << false;
}

void TestProjectedLight::mapsGoWhenTheirLightGoes()
{
    QFETCH(QString, change);
    QFETCH(bool, kept);
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), projector(-0.5f, 0.0f, 2.0f, solidImage(Qt::white)),
                     projector(0.5f, 0.0f, 2.0f, solidImage(Qt::white))});
    view.render(false, nullptr, false, true);
    QCOMPARE(view.shadowMaps().size(), size_t(2));
    const quint64 withBoth = view.device().memoryUsage().textureBytes;
    const quint64 mapBytes = view.shadowMapOf(2)->depthTexture.byteSize();
    GuideObject &second = view.object(2);
    if (change == QLatin1String("light"))
        second.projectionVisible = false;
    else if (change == QLatin1String("hidden"))
        second.visible = false;
    else if (change == QLatin1String("deleted"))
        view.objectList().pop_back();
    else {
        second.projectionVisible = false;
        second.pixelFootprint.heatmapVisible = change == QLatin1String("heatmap");
    }
    view.invalidateRenderCaches();
    view.render(false, nullptr, false, true);
    QCOMPARE(view.shadowMapOf(2) != nullptr, kept);
    QVERIFY(view.shadowMapOf(1) && view.shadowMapOf(1)->valid);
    // Its texture is gone from the device, not only from the list.
    const quint64 now = view.device().memoryUsage().textureBytes;
    if (!kept)
        QVERIFY2(now + mapBytes <= withBoth, QByteArray::number(qint64(withBoth) - qint64(now)));
    // With the light back on the map comes back.
    if (change == QLatin1String("light")) {
        view.object(2).projectionVisible = true;
        view.render(false, nullptr, false, true);
        QVERIFY(view.shadowMapOf(2) && view.shadowMapOf(2)->valid);
    }
}

void TestProjectedLight::anEditRedrawsOnlyTheMapsItReaches_data()
{
    QTest::addColumn<float>("fromX");
    QTest::addColumn<float>("toX");
    QTest::addColumn<bool>("leftRedrawn");
    QTest::addColumn<bool>("rightRedrawn");
    // The left projector lights x -2.2..-0.2 of the wall, the right one 0.2..2.2.
    QTest::newRow("within the left frustum") << -1.3f << -1.1f << true << false;
    QTest::newRow("from outside into the right frustum") << 6.0f << 1.2f << false << true;
    QTest::newRow("from the left frustum to the right") << -1.2f << 1.2f << true << true;
    QTest::newRow("outside both") << 6.0f << 7.0f << false << false;
}

void TestProjectedLight::anEditRedrawsOnlyTheMapsItReaches()
{
    QFETCH(float, fromX);
    QFETCH(float, toX);
    QFETCH(bool, leftRedrawn);
    QFETCH(bool, rightRedrawn);
    LightProbe view;
    showTwoLightsAndABox(view, 300);
    moveTheBox(view, fromX);
    view.render(false, nullptr, false, true);
    QVERIFY(view.shadowMapOf(1) && view.shadowMapOf(2));
    // Maps that are not drawn again from here on keep the black-out and their light.
    view.blackOutShadowMap(1);
    view.blackOutShadowMap(2);

    moveTheBox(view, toX);
    view.render(false, nullptr, false, true);
    const QImage frame = view.backBuffer();
    // Well beside the box's shadow and below it.
    const auto lit = [&](float x) {
        return !isUnlit(frame.pixelColor(view.worldToScreen({x, -0.35f, 0.0f}).toPoint()));
    };
    QCOMPARE(lit(-2.0f), leftRedrawn);
    QCOMPARE(lit(2.0f), rightRedrawn);
    QVERIFY(view.shadowMapOf(1)->valid && view.shadowMapOf(2)->valid);
}

void TestProjectedLight::mapBlocksHoldTheRangeOfTheirTexels_data()
{
    QTest::addColumn<float>("toX");
    QTest::addColumn<bool>("finerMaps");
    QTest::addColumn<int>("partialMaps");
    QTest::newRow("maps drawn whole, finer") << -1.2f << true << 0;
    QTest::newRow("a part of one map drawn again") << -1.05f << false << 1;
    QTest::newRow("parts of both maps drawn again") << 1.2f << false << 2;
}

// The blocks of each map hold the nearest and farthest depth of their 16 x 16 texels, and the
// tiles those of each block and its neighbours, to the bit, however much of the map was drawn.
void TestProjectedLight::mapBlocksHoldTheRangeOfTheirTexels()
{
    QFETCH(float, toX);
    QFETCH(bool, finerMaps);
    QFETCH(int, partialMaps);
    LightProbe view;
    showTwoLightsAndABox(view, 150);
    // A wall turned both ways has a depth of its own in every row and column of a block.
    view.objectList()[0].rotationX = 0.3f;
    view.objectList()[0].rotationY = 0.25f;
    moveTheBox(view, -1.2f);
    view.render(false, nullptr, false, true);
    view.forgetWhatWasDrawn();
    moveTheBox(view, toX);
    // Maps of a new side are drawn whole.
    if (finerMaps)
        view.setShadowMapSize(2 * kShadowMapSide);
    view.render(false, nullptr, false, true);
    int partial = 0, whole = 0, varied = 0;
    for (int projector : {1, 2}) {
        const LightProbe::ProjectorShadowMapEntry *entry = view.shadowMapOf(projector);
        QVERIFY(entry && entry->tilesCurrent);
        const gpu::Rect r = entry->lastDrawn;
        const int side = entry->depthTexture.desc().width;
        partial += r.left < r.right && (r.right - r.left) * (r.bottom - r.top) < side * side ? 1 : 0;
        whole += r.left == 0 && r.top == 0 && r.right == side && r.bottom == side ? 1 : 0;
        const int blocks = side / SHADOW_TILE_SIDE;
        const std::vector<float> depth = view.readFloats(entry->depthTexture, 1);
        const std::vector<float> ranges = view.readFloats(entry->blocks.texture, 2);
        const std::vector<float> tiles = view.readFloats(entry->tiles.texture, 2);
        QCOMPARE(depth.size(), size_t(side) * size_t(side));
        QCOMPARE(ranges.size(), size_t(blocks) * size_t(blocks) * 2);
        QCOMPARE(tiles.size(), ranges.size());
        // Where a block's nearest depth is; its farthest follows.
        const auto rangeAt = [blocks](int x, int y) { return 2 * (size_t(y) * size_t(blocks) + size_t(x)); };
        std::vector<float> expected(ranges.size());
        for (int by = 0; by < blocks; ++by) {
            for (int bx = 0; bx < blocks; ++bx) {
                float nearest = 1.0f, farthest = 0.0f;
                for (int y = by * SHADOW_TILE_SIDE; y < (by + 1) * SHADOW_TILE_SIDE; ++y) {
                    for (int x = bx * SHADOW_TILE_SIDE; x < (bx + 1) * SHADOW_TILE_SIDE; ++x) {
                        const float d = depth[size_t(y) * size_t(side) + size_t(x)];
                        nearest = std::min(nearest, d);
                        farthest = std::max(farthest, d);
                    }
                }
                expected[rangeAt(bx, by)] = nearest;
                expected[rangeAt(bx, by) + 1] = farthest;
            }
        }
        varied += *std::min_element(depth.begin(), depth.end()) < *std::max_element(depth.begin(), depth.end()) ? 1 : 0;
        int wrongBlocks = 0, wrongTiles = 0;
        for (int by = 0; by < blocks; ++by) {
            for (int bx = 0; bx < blocks; ++bx) {
                const size_t at = rangeAt(bx, by);
                wrongBlocks += ranges[at] != expected[at] || ranges[at + 1] != expected[at + 1] ? 1 : 0;
                float nearest = 1.0f, farthest = 0.0f;
                for (int y = std::max(0, by - 1); y <= std::min(blocks - 1, by + 1); ++y) {
                    for (int x = std::max(0, bx - 1); x <= std::min(blocks - 1, bx + 1); ++x) {
                        nearest = std::min(nearest, expected[rangeAt(x, y)]);
                        farthest = std::max(farthest, expected[rangeAt(x, y) + 1]);
                    }
                }
                wrongTiles += tiles[at] != nearest || tiles[at + 1] != farthest ? 1 : 0;
            }
        }
        QVERIFY2(wrongBlocks == 0 && wrongTiles == 0,
                 qPrintable(QStringLiteral("map %1: %2 blocks and %3 tiles wrong").arg(projector).arg(wrongBlocks).arg(wrongTiles)));
    }
    QCOMPARE(partial, partialMaps);
    QCOMPARE(whole, finerMaps ? 2 : 0);
    // The maps hold more than one depth, so the comparison compares something.
    QVERIFY(varied > 0);
}

void TestProjectedLight::aMovedCasterRedrawsOnlyItsPartOfTheMap_data()
{
    QTest::addColumn<int>("kind"); // 1: a large box
    QTest::addColumn<float>("fromX");
    QTest::addColumn<float>("toX");
    QTest::addColumn<bool>("leftPart");
    QTest::addColumn<bool>("rightPart");
    QTest::newRow("box within the left frustum") << 0 << -1.3f << -1.05f << true << false;
    QTest::newRow("box from outside into the right frustum") << 0 << 6.0f << 1.2f << false << true;
    QTest::newRow("box from the left frustum to the right") << 0 << -1.2f << 1.2f << true << true;
    // A caster that covers most of the map has the whole map drawn again.
    QTest::newRow("box filling most of the map") << 1 << -1.3f << -1.1f << false << false;
}

void TestProjectedLight::aMovedCasterRedrawsOnlyItsPartOfTheMap()
{
    QFETCH(int, kind);
    QFETCH(float, fromX);
    QFETCH(float, toX);
    QFETCH(bool, leftPart);
    QFETCH(bool, rightPart);
    // A second box that stays where it is throws its shadow high on the left part of the
    // wall: the part of the map kept from before must still hold it.
    const Vector3 keptShadow{-2.0f, 0.4f, 0.0f};
    const auto makeScene = [&](LightProbe &view, float x) {
        showTwoLightsAndABox(view, kind == 1 ? 900 : 150);
        view.addBox(QStringLiteral("Still"), 100, 100, 100, D3D11SceneWidget::BoxSourceCode);
        view.selectObject(4);
        D3D11SceneWidget::TransformState t = view.transformState();
        t.positionX = -1.6f;
        t.positionY = 0.2f;
        t.positionZ = 1.5f;
        view.setTransformState(t);
        view.notifyTransformState(true);
        moveTheBox(view, x);
        view.render(false, nullptr, false, true);
    };
    LightProbe moved;
    makeScene(moved, fromX);
    QVERIFY(moved.shadowMapOf(1) && moved.shadowMapOf(2));
    moved.forgetWhatWasDrawn();
    moveTheBox(moved, toX);
    moved.render(false, nullptr, false, true);
    const QImage partly = moved.backBuffer();

    // Only a part of a map the caster reaches was drawn again; the other map not at all.
    const auto drewPart = [](const LightProbe::ProjectorShadowMapEntry *entry) {
        const gpu::Rect r = entry->lastDrawn;
        return r.left < r.right && (r.right - r.left) * (r.bottom - r.top) < kShadowMapSide * kShadowMapSide;
    };
    QCOMPARE(drewPart(moved.shadowMapOf(1)), leftPart);
    QCOMPARE(drewPart(moved.shadowMapOf(2)), rightPart);

    // The same scene drawn from nothing: the same picture to the bit, its shadow included.
    LightProbe fresh;
    makeScene(fresh, toX);
    const QImage whole = fresh.backBuffer();
    QCOMPARE(partly.size(), whole.size());
    int shadowed = 0, differing = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            shadowed += isUnlit(whole.pixelColor(x, y)) ? 1 : 0;
            differing += partly.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
        }
    }
    QCOMPARE(differing, 0);
    QVERIFY2(shadowed > 50, QByteArray::number(shadowed));
    int keptShadowed = 0;
    for (float dx = -0.25f; dx <= 0.25f; dx += 0.05f) {
        for (float dy = -0.25f; dy <= 0.25f; dy += 0.05f)
            keptShadowed += isUnlit(whole.pixelColor(
                                fresh.worldToScreen({keptShadow.x + dx, keptShadow.y + dy, 0.0f}).toPoint()))
                                ? 1
                                : 0;
    }
    QVERIFY2(keptShadowed > 0, "the still box throws no shadow");
}

QTEST_MAIN(TestProjectedLight)
// A ball before a lit wall, selected: its faces turned away from the eye are hidden behind the
// others, and leaving them out of the view, the outline and the shadow map changes no pixel.
// From the side the view sees the half of the ball that the lens does not, shadowed only where
// its map holds the faces turned to the lens.
void TestProjectedLight::closedSolidDrawsOnlyItsNearFaces_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("culled");
    QTest::newRow("from the front") << int(D3D11SceneWidget::Front) << QString() << true;
    QTest::newRow("from the side") << int(D3D11SceneWidget::Side) << QString() << true;
    QTest::newRow("from above") << int(D3D11SceneWidget::Top) << QString() << true;
    QTest::newRow("normals flipped") << int(D3D11SceneWidget::Side) << QStringLiteral("flipped") << true;
    QTest::newRow("mirrored") << int(D3D11SceneWidget::Side) << QStringLiteral("mirrored") << true;
    QTest::newRow("translucent") << int(D3D11SceneWidget::Front) << QStringLiteral("translucent") << false;
    QTest::newRow("part of a ball") << int(D3D11SceneWidget::Side) << QStringLiteral("part") << false;
    QTest::newRow("eye inside") << int(D3D11SceneWidget::Front) << QStringLiteral("inside") << false;
}

void TestProjectedLight::closedSolidDrawsOnlyItsNearFaces()
{
    QFETCH(int, viewMode);
    QFETCH(QString, variant);
    QFETCH(bool, culled);
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), projector(0.0f, 0.3f, 3.0f, solidImage(Qt::white))}, QSize(240, 160));
    const bool inside = variant == QLatin1String("inside");
    const int radius = inside ? 30000 : 400;
    view.addSphere(QStringLiteral("Ball"), radius, 2 * radius, D3D11SceneWidget::SphereSourceCode, 0.0f, 48, 32, 0.0f,
                   variant == QLatin1String("part") ? 300.0f : 360.0f, 0.0f, 180.0f);
    GuideObject &ball = view.object(2);
    ball.positionZ = inside ? 0.0f : 1.0f;
    ball.showDimensions = false;
    ball.flipNormals = variant == QLatin1String("flipped");
    ball.scaleX = variant == QLatin1String("mirrored") ? -1.0f : 1.0f;
    ball.objectOpacity = variant == QLatin1String("translucent") ? 0.5f : 1.0f;
    ball.geometryDirty = true;
    view.updateObjectGeometry();
    view.selectObject(2);
    view.setViewModeDirect(viewMode);
    view.invalidateRenderCaches();
    view.render(false, nullptr, false, true);
    const QImage culledFrame = view.backBuffer();

    const Matrix4x4 mvp = multiplyMatrices(modelMatrix(view.object(2)), view.viewProjectionMatrix());
    QCOMPARE(view.closedSolidFaces(view.object(2), &mvp.m[0][0], false) != nullptr, culled);
    // The ball shows: not the clear colour where it stands.
    const QColor middle = culledFrame.pixelColor(view.worldToScreen({0.0f, 0.0f, inside ? 0.0f : 1.0f}).toPoint());
    QVERIFY2(middle != QColor(40, 42, 46), render_test::describe(middle));

    view.drawBothFacesOfSolids();
    view.invalidateRenderCaches();
    view.render(false, nullptr, false, true);
    const QImage both = view.backBuffer();
    qsizetype differing = 0;
    for (int y = 0; y < both.height(); ++y)
        for (int x = 0; x < both.width(); ++x)
            differing += culledFrame.pixel(x, y) != both.pixel(x, y) ? 1 : 0;
    QCOMPARE(differing, qsizetype(0));
}

#include "tst_projected_light.moc"
