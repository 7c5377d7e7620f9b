// Projector light thrown onto a wall, read back as pixels: how overlapping light sums, the
// opacity bounds, a wall behind the lens, which way up the image lands under flips and lens
// shift, the shadow of a person, a projector that targets one plane, the NV12 path, and the
// shadow-map cache with its size setting.
#include <QtTest>

#include "tests/scene/scene_render_probe.h"

#include "scene/core/SceneMath.h"

#include <QImage>
#include <QPainter>

#include <cmath>

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;

namespace {

const QColor kWall(0, 0, 90);
constexpr int kShadowMapSide = 256;

class LightProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    const std::vector<ProjectorShadowMapEntry> &shadowMaps() const { return projectorShadowMaps; }
    bool projectionShaders() const
    {
        return projectionVertexShader && projectionPixelShader && projectionNv12PixelShader
               && projectionConstantBuffer;
    }
    quint64 cacheGeneration() const { return renderCacheGeneration; }
    const std::vector<std::pair<int, int>> &targetPairs() const { return projectorTargetPairs; }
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
    // The projector stands in front of the wall but throws away from it.
    GuideObject light = projector(0.0f, 0.0f, 1.0f, solidImage(Qt::white));
    light.rotationY = 180.0f;
    LightProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.5f), light});
    const QColor pixel = pixelAt(view, {-0.3f, 0.25f, 0.0f});
    QVERIFY2(isUnlit(pixel), render_test::describe(pixel));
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
    QTest::addColumn<int>("kind");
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

QTEST_MAIN(TestProjectedLight)
#include "tst_projected_light.moc"
