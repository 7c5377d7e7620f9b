// Projector heat maps read back as pixels and as metric-map statistics: the brightness of a
// wall at 3 m and 12 m, the pixel size and its reference, the defaults without a valid
// sample, the 4096 cap of the map, the cache, and a projector that targets one wall.
#include <QtTest>

#include "tests/scene/scene_render_probe.h"

#include "scene/core/SceneMath.h"

#include <QImage>

#include <cmath>

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;

namespace {

class HeatmapProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    size_t metricMaps() const { return projectorFootprintMetrics.size(); }
    bool footprintShaders() const
    {
        return footprintPixelShader && footprintMetricVertexShader && footprintMetricPixelShader;
    }
};

GuideObject wall(float x, float z, float half)
{
    GuideObject object = scene_test::plane(QStringLiteral("Wall"), x, half);
    object.positionZ = z;
    object.textureVisible = false;
    object.meshColor = QColor(0, 0, 90);
    object.showDimensions = false;
    return object;
}

// 5000 lumens, throw ratio 1.5, 1920 x 1080, at (x, 0, z) throwing along -z; its own light
// off, so that only the heat map paints.
GuideObject projector(float x, float z, bool brightness)
{
    GuideObject object = scene_test::ofKind(3, QStringLiteral("Projector"), x);
    object.positionZ = z;
    object.widthMm = 300;
    object.heightMm = 200;
    object.throwRatio = 1.5f;
    object.lensShiftX = 0.0f;
    object.lensShiftY = 0.0f;
    object.resolutionWidth = 1920;
    object.resolutionHeight = 1080;
    object.projectionVisible = false;
    object.showShading = false;
    object.showDimensions = false;
    object.pixelFootprint.ansiLumens = 5000.0f;
    object.pixelFootprint.heatmapVisible = !brightness;
    object.pixelFootprint.brightnessMapVisible = brightness;
    return object;
}

void showScene(HeatmapProbe &view, std::vector<GuideObject> objects, const QSize &size = QSize(240, 160))
{
    view.setShadowMapSize(256);
    view.objectList() = std::move(objects);
    render_test::show(view, size);
    view.setViewModeDirect(D3D11SceneWidget::Front);
    view.render(false, nullptr, false, true);
}

bool isUnlit(const QColor &pixel)
{
    return pixel.red() <= 2 && pixel.green() <= 2 && pixel.blue() > 40;
}

} // namespace

class TestProjectorHeatmaps : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void brightnessFollowsTheDistance_data();
    void brightnessFollowsTheDistance();
    void pixelSizeReferenceIsTheLensCentre();
    void nothingInTheThrowGivesTheDefaults_data();
    void nothingInTheThrowGivesTheDefaults();
    void metricMapIsCappedAt4096();
    void metricMapsAreCachedPerGeneration();
    void heatmapPaintsOnlyTheTargetedWall();
    void heatmapPassNeedsAProjectorWithAMap();
};

void TestProjectorHeatmaps::brightnessFollowsTheDistance_data()
{
    QTest::addColumn<float>("distance");
    QTest::addColumn<double>("lux");
    // 5000 x 1.5^2 x (1920 / 1080) / d^2.
    QTest::newRow("3 m") << 3.0f << 2222.2;
    QTest::newRow("12 m") << 12.0f << 138.9;
}

void TestProjectorHeatmaps::brightnessFollowsTheDistance()
{
    QFETCH(float, distance);
    QFETCH(double, lux);
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 8.0f), projector(0.0f, distance, true)});
    QVERIFY(view.footprintShaders());
    const auto *map = view.projectorFootprintMetricMap(1, 4);
    QVERIFY(map);
    QCOMPARE(map->size, QSize(1920, 1080));
    // The map holds lux per lumen; the wall faces the lens, so it is the same everywhere.
    QVERIFY2(std::abs(map->minimumValue * 5000.0 - lux) < lux * 0.01, QByteArray::number(map->minimumValue * 5000.0));
    QVERIFY2(std::abs(map->maximumValue * 5000.0 - lux) < lux * 0.01, QByteArray::number(map->maximumValue * 5000.0));
    QCOMPARE(map->reference, 200.0f);
    QCOMPARE(map->rangeMaximum, 400.0f);

    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    const QColor pixel = view.backBuffer().pixelColor(view.worldToScreen({0.1f, 0.1f, 0.0f}).toPoint());
    if (lux > 400.0) {
        // Above twice the 200 lux reference: red.
        QVERIFY2(pixel.red() > 240 && pixel.green() < 70 && pixel.blue() < 60, render_test::describe(pixel));
    } else {
        // 139 lux lies between blue (50 lux) and green (200 lux).
        QVERIFY2(pixel.green() > 120 && pixel.blue() > 80 && pixel.red() < 60, render_test::describe(pixel));
    }
}

void TestProjectorHeatmaps::pixelSizeReferenceIsTheLensCentre()
{
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 3.0f), projector(0.0f, 3.0f, false)});
    const auto *map = view.projectorFootprintMetricMap(1, 0);
    QVERIFY(map);
    // 2 m across 1920 pixels at 3 m.
    QVERIFY2(std::abs(map->reference - 1.0417f) < 0.01f, QByteArray::number(map->reference));
    QVERIFY(std::abs(map->rangeMaximum - map->reference * 10.0f) < 1e-3f);
    QVERIFY(std::abs(map->minimumValue - 1.0417f) < 0.02f);
    QVERIFY(std::abs(map->maximumValue - 1.0417f) < 0.02f);
    QCOMPARE(map->lensCentreU, 0.5);
    QCOMPARE(map->lensCentreV, 0.5);

    // At the reference the map is blue all over the facing wall.
    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    const QColor pixel = view.backBuffer().pixelColor(view.worldToScreen({-0.4f, 0.2f, 0.0f}).toPoint());
    QVERIFY2(pixel.blue() > 240 && pixel.red() < 40 && pixel.green() < 90, render_test::describe(pixel));
}

void TestProjectorHeatmaps::nothingInTheThrowGivesTheDefaults_data()
{
    QTest::addColumn<int>("metric");
    QTest::addColumn<float>("reference");
    QTest::addColumn<float>("rangeMaximum");
    QTest::newRow("pixel size") << 0 << 2.0f << 20.0f;
    QTest::newRow("brightness") << 4 << 200.0f << 400.0f;
}

void TestProjectorHeatmaps::nothingInTheThrowGivesTheDefaults()
{
    QFETCH(int, metric);
    QFETCH(float, reference);
    QFETCH(float, rangeMaximum);
    // The wall stands behind the projector.
    GuideObject light = projector(0.0f, -2.0f, metric == 4);
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.0f), light});
    const auto *map = view.projectorFootprintMetricMap(1, metric);
    QVERIFY(map);
    QCOMPARE(map->minimumValue, 2.0f);
    QCOMPARE(map->maximumValue, 20.0f);
    QCOMPARE(map->reference, reference);
    QCOMPARE(map->rangeMaximum, rangeMaximum);
}

void TestProjectorHeatmaps::metricMapIsCappedAt4096()
{
    GuideObject light = projector(0.0f, 3.0f, false);
    light.resolutionWidth = 8000;
    light.resolutionHeight = 8000;
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.0f), light});
    const auto *map = view.projectorFootprintMetricMap(1, 0);
    QVERIFY(map);
    QCOMPARE(map->size, QSize(4096, 4096));
    QCOMPARE(map->texture.desc().width, 4096);
}

void TestProjectorHeatmaps::metricMapsAreCachedPerGeneration()
{
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.0f), projector(0.0f, 3.0f, false)});
    QVERIFY(view.projectorFootprintMetricMap(0, 0) == nullptr); // a wall
    QVERIFY(view.projectorFootprintMetricMap(5, 0) == nullptr);
    const auto *first = view.projectorFootprintMetricMap(1, 0);
    QVERIFY(first);
    const gpu::Texture2D texture = first->texture;
    QVERIFY(view.projectorFootprintMetricMap(1, 0)->texture == texture);
    // Metrics outside 0..4 are the nearest one.
    QVERIFY(view.projectorFootprintMetricMap(1, 9)->metric == 4);
    view.invalidateRenderCaches();
    QCOMPARE(view.metricMaps(), size_t(0));
    QVERIFY(!(view.projectorFootprintMetricMap(1, 0)->texture == texture));
}

void TestProjectorHeatmaps::heatmapPaintsOnlyTheTargetedWall()
{
    // Both walls lie in the throw; the projector is set up for the right one.
    GuideObject light = projector(0.0f, 3.0f, false);
    light.linkedSurfaceIndex = 1;
    HeatmapProbe view;
    showScene(view, {wall(-0.6f, 0.0f, 0.5f), wall(0.6f, 0.0f, 0.5f), light});
    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    const QImage frame = view.backBuffer();
    const QColor left = frame.pixelColor(view.worldToScreen({-0.6f, 0.2f, 0.0f}).toPoint());
    const QColor right = frame.pixelColor(view.worldToScreen({0.6f, 0.2f, 0.0f}).toPoint());
    QVERIFY2(isUnlit(left), render_test::describe(left));
    QVERIFY2(!isUnlit(right), render_test::describe(right));

    view.object(2).linkedSurfaceIndex = -1;
    view.invalidateRenderCaches();
    view.render(false, nullptr, false, true);
    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    const QColor both = view.backBuffer().pixelColor(view.worldToScreen({-0.6f, 0.2f, 0.0f}).toPoint());
    QVERIFY2(!isUnlit(both), render_test::describe(both));
}

void TestProjectorHeatmaps::heatmapPassNeedsAProjectorWithAMap()
{
    GuideObject light = projector(0.0f, 3.0f, false);
    light.pixelFootprint.heatmapVisible = false;
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 1.0f), light});
    QVERIFY(!view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    view.object(1).pixelFootprint.heatmapVisible = true;
    view.object(1).visible = false;
    QVERIFY(!view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    view.object(1).visible = true;
    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
}

QTEST_MAIN(TestProjectorHeatmaps)
#include "tst_projector_heatmaps.moc"
