// Projector heat maps read back as pixels and as metric-map statistics: the brightness of a
// wall at 3 m and 12 m, the pixel size and its reference, both maps on a wall lit from behind
// and under frustums in front of it, the defaults without a valid sample, the 4096 cap of the
// map, the cache, and the spill of a projector set up for one wall onto its neighbour. Then
// the pixel-density pass around them: its CPU colouring where the GPU maps are unavailable,
// its cache, its labels, and the pixel rays it is built on.
#include <QtTest>

#include "tests/scene/scene_render_probe.h"

#include "scene/core/SceneMath.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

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
    // The GPU maps become unavailable; the metric maps still work.
    void dropHeatmapShader() { footprintPixelShader = gpu::Shader(); }
    std::vector<QString> labelTexts() const
    {
        std::vector<QString> texts;
        for (const PixelDensityLabel &label : pixelDensityLabels)
            texts.push_back(label.text);
        return texts;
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

// The legend's colour for a brightness (the ramp over the 200 lux reference), 0..255.
// The lux a lens of this ratio and aspect at lens, throwing along -z, gives at point on a
// surface of the normal: lumens x ratio^2 x aspect / d^2 on a plane square to the axis at the
// axial depth d, spread by the slant of the ray u: |normal . u| / (axis . u).
double illuminance(double lumens, double ratio, double aspect, const std::array<double, 3> &lens,
                   const std::array<double, 3> &point, const std::array<double, 3> &normal)
{
    const double rx = point[0] - lens[0], ry = point[1] - lens[1], rz = point[2] - lens[2];
    const double length = std::sqrt(rx * rx + ry * ry + rz * rz);
    const double n = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    const double depth = -rz;
    const double facing = std::abs(rx * normal[0] + ry * normal[1] + rz * normal[2]) / (length * n);
    return lumens * ratio * ratio * aspect / (depth * depth) * facing / (depth / length);
}

QColor legendColour(double lux)
{
    struct Stop {
        double ratio, r, g, b;
    };
    static const Stop stops[] = {{0.0, 0, 0, 0},        {0.25, 0.02, 0.15, 0.85}, {1.0, 0.05, 0.85, 0.18},
                                 {1.5, 1.0, 0.88, 0.02}, {2.0, 1.0, 0.04, 0.02}};
    const double ratio = lux / 200.0;
    if (ratio >= 2.0)
        return QColor::fromRgbF(1.0f, 0.04f, 0.02f);
    int k = 0;
    while (ratio > stops[k + 1].ratio)
        ++k;
    const double t = (ratio - stops[k].ratio) / (stops[k + 1].ratio - stops[k].ratio);
    const auto mix = [t](double a, double b) { return int(std::lround((a + (b - a) * t) * 255.0)); };
    return QColor(mix(stops[k].r, stops[k + 1].r), mix(stops[k].g, stops[k + 1].g), mix(stops[k].b, stops[k + 1].b));
}

} // namespace

class TestProjectorHeatmaps : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void brightnessFollowsTheDistance_data();
    void brightnessFollowsTheDistance();
    void brightnessFollowsTheSlantOfTheLight_data();
    void brightnessFollowsTheSlantOfTheLight();
    void overlappingBrightnessMapsAddTheirLux_data();
    void overlappingBrightnessMapsAddTheirLux();
    void mapColoursDoNotChangeWithTheView_data();
    void mapColoursDoNotChangeWithTheView();
    void ownFrustumShowsBesideItsMap();
    void pixelSizeReferenceIsTheLensCentre();
    void mapsReachBothSidesOfASurface_data();
    void mapsReachBothSidesOfASurface();
    void nothingInTheThrowGivesTheDefaults_data();
    void nothingInTheThrowGivesTheDefaults();
    void metricMapIsCappedAt4096();
    void metricMapsAreCachedPerGeneration();
    void heatmapsReachTheSpillOntoNeighbouringWalls_data();
    void heatmapsReachTheSpillOntoNeighbouringWalls();
    void floorMeetingTheWallLeavesItsMapAlone_data();
    void floorMeetingTheWallLeavesItsMapAlone();
    void heatmapPassNeedsAProjectorWithAMap();
    void obliqueWallReadsAsTheLegend_data();
    void obliqueWallReadsAsTheLegend();
    void cpuColouringWhereGpuMapsAreUnavailable();
    void gpuMapsGiveLabelsButNoCpuTriangles();
    void mapsAndLabelsLieOverProjectedLight_data();
    void mapsAndLabelsLieOverProjectedLight();
    void brightnessMapAloneHasNoDensity_data();
    void brightnessMapAloneHasNoDensity();
    void onlyTheFirstPixelSizeMapIsLabelled();
    void cpuTrianglesAreCachedPerSnapshot();
    void densityLabelTexts_data();
    void densityLabelTexts();
    void pixelRaysFollowTheFlips_data();
    void pixelRaysFollowTheFlips();
    void pixelRayMissesParallelAndRearPlanes();
    void surfacePointStopsInFrontOfTheTarget();
    void pixelSizeRampStops_data();
    void pixelSizeRampStops();
    void referenceWeighsTheLensNeighbourhood_data();
    void referenceWeighsTheLensNeighbourhood();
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

void TestProjectorHeatmaps::brightnessFollowsTheSlantOfTheLight_data()
{
    QTest::addColumn<float>("turn");
    // The right wall turned about its upright axis away from facing the lens.
    QTest::newRow("met at 60 degrees") << 30.0f;
    QTest::newRow("met at 35 degrees") << 55.0f;
    QTest::newRow("met at 15 degrees") << 75.0f;
}

// Two walls 12 m before the projector: the left one square to its axis reads the 139 lux of
// 5000 x 1.5^2 x (1920 / 1080) / 12^2 all over; the right one, turned, takes that light spread
// over its slant and reads less, as the legend gives it for the lux that falls on it.
void TestProjectorHeatmaps::brightnessFollowsTheSlantOfTheLight()
{
    QFETCH(float, turn);
    GuideObject square = wall(-2.0f, 0.0f, 1.5f);
    GuideObject turned = wall(2.0f, 0.0f, 1.5f);
    turned.rotationY = turn * float(M_PI) / 180.0f;
    HeatmapProbe view;
    showScene(view, {square, turned, projector(0.0f, 12.0f, true)}, QSize(480, 320));
    D3D11SceneWidget::CameraState camera;
    camera.viewMode = D3D11SceneWidget::Front;
    camera.rotationX = 0.0f;
    camera.focusDistance = 9.0f;
    view.setCameraState(camera);
    view.render(false, nullptr, false, true);
    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    const QImage frame = view.backBuffer();

    const double aspect = 1920.0 / 1080.0;
    QByteArray misses;
    for (int k = 0; k < 2; ++k) {
        const Matrix4x4 model = modelMatrix(view.object(k));
        const Vector3 n = transformVector({0.0f, 0.0f, 1.0f}, model);
        for (const float x : {-0.9f, -0.3f, 0.3f, 0.9f}) {
            for (const float y : {-0.8f, 0.8f}) {
                const Vector3 p = transformPoint({x, y, 0.0f}, model);
                const double lux = illuminance(5000.0, 1.5, aspect, {0.0, 0.0, 12.0}, {p.x, p.y, p.z}, {n.x, n.y, n.z});
                if (k == 0 && std::abs(lux - 138.9) > 0.1)
                    misses += "the square wall's arithmetic " + QByteArray::number(lux) + "; ";
                const QPoint at = view.worldToScreen(p).toPoint();
                if (!frame.rect().contains(at)) {
                    misses += "off the frame; ";
                    continue;
                }
                const QColor pixel = frame.pixelColor(at), expected = legendColour(lux);
                if (!render_test::closeTo(pixel, expected, 8))
                    misses += QByteArray(k == 0 ? "square " : "turned ") + QByteArray::number(x) + "/"
                              + QByteArray::number(y) + " " + render_test::describe(pixel) + " for "
                              + QByteArray::number(lux, 'f', 1) + " lux " + render_test::describe(expected) + "; ";
            }
        }
    }
    QVERIFY2(misses.isEmpty(), misses.constData());
}

void TestProjectorHeatmaps::overlappingBrightnessMapsAddTheirLux_data()
{
    QTest::addColumn<float>("lumens");
    QTest::addColumn<QColor>("alone");
    QTest::addColumn<QColor>("together");
    // Each gives lumens x 1.5^2 x (1920 / 1080) / 3^2 lux, coloured on the 200 lux ramp.
    // 138.9 lux alone, between blue and green; 277.8 together, between green and yellow.
    QTest::newRow("312.5 lm") << 312.5f << QColor(10, 144, 116) << QColor(201, 223, 14);
    // 34.7 alone, from black to blue; 69.4 together, just past blue.
    QTest::newRow("78.125 lm") << 78.125f << QColor(4, 27, 151) << QColor(6, 61, 195);
    // 312.5 alone, yellow to red; 625 together, red.
    QTest::newRow("703.125 lm") << 703.125f << QColor(255, 198, 5) << QColor(255, 10, 5);
}

// Two projectors at 3 m whose images overlap by 75 %: where both reach, the map shows the
// lux they give together, never less than either gives alone.
void TestProjectorHeatmaps::overlappingBrightnessMapsAddTheirLux()
{
    QFETCH(float, lumens);
    QFETCH(QColor, alone);
    QFETCH(QColor, together);
    const float imageWidth = 2.0f; // 3 m / 1.5
    const float offset = imageWidth / 8.0f; // the centres a quarter of the width apart
    GuideObject left = projector(-offset, 3.0f, true), right = projector(offset, 3.0f, true);
    left.pixelFootprint.ansiLumens = right.pixelFootprint.ansiLumens = lumens;
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 3.0f), left, right}, QSize(480, 320));
    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    const QImage frame = view.backBuffer();
    const auto pixelAt = [&](float x) {
        const QPoint p = view.worldToScreen({x, 0.2f, 0.0f}).toPoint();
        return frame.rect().contains(p) ? frame.pixelColor(p) : QColor();
    };
    // Only the left image reaches near its left edge; both reach the middle.
    const QColor single = pixelAt(-offset - 0.4f * imageWidth);
    const QColor both = pixelAt(0.0f);
    QVERIFY2(render_test::closeTo(single, alone, 6), render_test::describe(single));
    QVERIFY2(render_test::closeTo(both, together, 6), render_test::describe(both));
}

void TestProjectorHeatmaps::mapColoursDoNotChangeWithTheView_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<bool>("anotherFrustum");
    QTest::newRow("front") << int(D3D11SceneWidget::Front) << false;
    QTest::newRow("perspective") << int(D3D11SceneWidget::Perspective) << false;
    QTest::newRow("front, another projector's frustum before the wall") << int(D3D11SceneWidget::Front) << true;
    QTest::newRow("perspective, another projector's frustum before the wall")
        << int(D3D11SceneWidget::Perspective) << true;
}

// The whole frame with both frustums shown, and maybe that of a third projector without a map
// throwing at the same wall from further away: the brightness map reads the legend's colours
// for the lux it shows, alone and in the overlap, whichever way the view looks at it.
void TestProjectorHeatmaps::mapColoursDoNotChangeWithTheView()
{
    QFETCH(int, viewMode);
    QFETCH(bool, anotherFrustum);
    const float offset = 0.25f; // a quarter of the 2 m image apart, as above
    GuideObject left = projector(-offset, 3.0f, true), right = projector(offset, 3.0f, true);
    for (GuideObject *light : {&left, &right}) {
        light->pixelFootprint.ansiLumens = 703.125f;
        light->showProjectorFrustum = true;
        light->projectorColor = QColor(0, 255, 0);
    }
    std::vector<GuideObject> scene{wall(0.0f, 0.0f, 3.0f), left, right};
    if (anotherFrustum) {
        GuideObject other = projector(0.5f, 5.0f, false);
        other.pixelFootprint.heatmapVisible = false;
        other.showProjectorFrustum = true;
        other.projectorColor = QColor(0, 0, 255);
        scene.push_back(other);
    }
    HeatmapProbe view;
    showScene(view, scene, QSize(480, 320));
    view.setViewModeDirect(viewMode);
    view.render(false, nullptr, false, true);
    const QImage frame = view.backBuffer();
    const auto pixelAt = [&](float x, float y) { return frame.pixelColor(view.worldToScreen({x, y, 0.0f}).toPoint()); };
    // 312.5 lux alone, 625 together (see overlappingBrightnessMapsAddTheirLux).
    for (const float y : {-0.3f, 0.2f}) {
        const QColor single = pixelAt(-offset - 0.8f, y), both = pixelAt(0.05f, y);
        QVERIFY2(render_test::closeTo(single, QColor(255, 198, 5), 6), render_test::describe(single));
        QVERIFY2(render_test::closeTo(both, QColor(255, 10, 5), 6), render_test::describe(both));
    }
}

// A 1 m wall in the middle of a 2 m wide throw: the map covers the wall, and beside it the
// frustum of the map's own projector tints the view as every frustum does.
void TestProjectorHeatmaps::ownFrustumShowsBesideItsMap()
{
    GuideObject light = projector(0.0f, 3.0f, true);
    light.showProjectorFrustum = true;
    light.projectorColor = QColor(0, 255, 0);
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 0.5f), light});
    const QImage frame = view.backBuffer();
    const auto pixelAt = [&](float x, float y) { return frame.pixelColor(view.worldToScreen({x, y, 0.0f}).toPoint()); };
    const QColor onTheMap = pixelAt(0.2f, 0.2f), beside = pixelAt(0.8f, 0.3f);
    // 2222 lux: red.
    QVERIFY2(onTheMap.red() > 240 && onTheMap.green() < 70 && onTheMap.blue() < 60, render_test::describe(onTheMap));
    // The background (40, 42, 46) under a face of 45/255 green.
    QVERIFY2(render_test::closeTo(beside, QColor(33, 80, 38), 6), render_test::describe(beside));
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

void TestProjectorHeatmaps::mapsReachBothSidesOfASurface_data()
{
    QTest::addColumn<bool>("brightness");
    QTest::addColumn<bool>("fromBehind");
    QTest::newRow("pixel size, from the front") << false << false;
    QTest::newRow("pixel size, from behind") << false << true;
    QTest::newRow("brightness, from the front") << true << false;
    QTest::newRow("brightness, from behind") << true << true;
}

// A projector 3 m from a wall seen from its front, on the audience's side or behind the wall as
// for a rear-projection screen: the map shows the same either way, blue at the pixel-size
// reference, red for 2222 lux.
void TestProjectorHeatmaps::mapsReachBothSidesOfASurface()
{
    QFETCH(bool, brightness);
    QFETCH(bool, fromBehind);
    GuideObject light = projector(0.0f, fromBehind ? -3.0f : 3.0f, brightness);
    if (fromBehind)
        light.rotationY = float(M_PI);
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 3.0f), light});
    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    const QImage frame = view.backBuffer();
    for (const Vector3 &at : {Vector3{-0.4f, 0.2f, 0.0f}, Vector3{0.6f, -0.3f, 0.0f}}) {
        const QColor pixel = frame.pixelColor(view.worldToScreen(at).toPoint());
        if (brightness)
            QVERIFY2(pixel.red() > 240 && pixel.green() < 70 && pixel.blue() < 60, render_test::describe(pixel));
        else
            QVERIFY2(pixel.blue() > 240 && pixel.red() < 40 && pixel.green() < 90, render_test::describe(pixel));
    }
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

void TestProjectorHeatmaps::heatmapsReachTheSpillOntoNeighbouringWalls_data()
{
    QTest::addColumn<bool>("brightness");
    QTest::newRow("pixel size") << false;
    QTest::newRow("brightness") << true;
}

// Both walls lie in the throw; the projector is set up for the right one. Its map still
// reads the light that spills onto the left one, and the reference stays the target's.
void TestProjectorHeatmaps::heatmapsReachTheSpillOntoNeighbouringWalls()
{
    QFETCH(bool, brightness);
    // The lens centre on the right wall; the image reaches 0.3 m onto the left one.
    GuideObject light = projector(0.6f, 3.0f, brightness);
    light.linkedSurfaceIndex = 1;
    HeatmapProbe view;
    showScene(view, {wall(-0.6f, 0.0f, 0.5f), wall(0.6f, 0.0f, 0.5f), light});
    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    const QImage frame = view.backBuffer();
    // Below the labels of the pixel-size map.
    const QColor left = frame.pixelColor(view.worldToScreen({-0.25f, -0.35f, 0.0f}).toPoint());
    const QColor right = frame.pixelColor(view.worldToScreen({0.9f, -0.35f, 0.0f}).toPoint());
    QVERIFY2(!isUnlit(left), render_test::describe(left));
    QVERIFY2(!isUnlit(right), render_test::describe(right));
    // Both walls face the lens at the same distance: the same reading on both.
    QVERIFY2(render_test::closeTo(left, right, 6), render_test::describe(left) + " " + render_test::describe(right));
}

void TestProjectorHeatmaps::floorMeetingTheWallLeavesItsMapAlone_data()
{
    QTest::addColumn<int>("target");
    QTest::newRow("set up for the wall") << 0;
    // A document does not keep the target, so the exported or reopened scene has none.
    QTest::newRow("as a document brings it back") << -1;
}

// A projector hung at the top of a 7.2 x 4.5 m wall, its image exactly on the wall, whose
// lowest rays meet the floor at the wall's foot. The floor reaches back past the lens: it
// must not smear over the image and give the wall a nonsense reference. The wall reads
// 7.2 m / 1920 = 3.75 mm per pixel all over, with its target or without.
void TestProjectorHeatmaps::floorMeetingTheWallLeavesItsMapAlone()
{
    QFETCH(int, target);
    GuideObject front = wall(0.0f, 0.0f, 1.0f);
    front.halfWidth = 3.6f;
    front.halfHeight = 2.25f;
    front.positionY = 2.25f;
    front.widthMm = 7200;
    front.heightMm = 4500;
    GuideObject floorPlane = wall(0.0f, 5.0f, 1.0f);
    floorPlane.halfWidth = 10.0f;
    floorPlane.halfHeight = 5.0f;
    floorPlane.widthMm = 20000;
    floorPlane.heightMm = 10000;
    floorPlane.rotationX = -float(M_PI) / 2.0f;
    floorPlane.meshColor = QColor(0, 0, 60);
    GuideObject light = projector(0.0f, 7.2f, false);
    light.positionY = 4.5f;
    light.throwRatio = 1.0f;
    light.lensShiftY = 50.0f; // the lens at the image's top edge
    light.resolutionHeight = 1200;
    light.linkedSurfaceIndex = target;
    light.pixelFootprint.labelsVisible = false;
    HeatmapProbe view;
    showScene(view, {front, floorPlane, light}, QSize(480, 320));
    D3D11SceneWidget::CameraState camera;
    camera.viewMode = D3D11SceneWidget::Front;
    camera.rotationX = 0.0f;
    camera.focusDistance = 9.0f;
    camera.targetY = 2.25f;
    view.setCameraState(camera);
    view.render(false, nullptr, false, true);

    const auto *map = view.projectorFootprintMetricMap(2, 0);
    QVERIFY(map);
    const QByteArray stats = "reference " + QByteArray::number(map->reference) + ", max "
                             + QByteArray::number(map->maximumValue);
    QVERIFY2(std::abs(map->reference - 3.75f) < 0.02f, stats);
    QVERIFY2(map->maximumValue < 3.8f && map->minimumValue > 3.7f, stats);

    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    const QImage frame = view.backBuffer();
    for (const Vector3 &at : {Vector3{-3.0f, 4.2f, 0.0f}, Vector3{0.0f, 2.25f, 0.0f}, Vector3{3.0f, 0.3f, 0.0f}}) {
        // At the reference: blue.
        const QColor pixel = frame.pixelColor(view.worldToScreen(at).toPoint());
        QVERIFY2(pixel.blue() > 240 && pixel.red() < 40 && pixel.green() < 90, render_test::describe(pixel));
    }
}

void TestProjectorHeatmaps::obliqueWallReadsAsTheLegend_data()
{
    // The shadow map follows the resolution: 2048 and 4096 texels a side.
    QTest::addColumn<QSize>("resolution");
    QTest::newRow("1920 x 1200") << QSize(1920, 1200);
    QTest::newRow("3840 x 2400") << QSize(3840, 2400);
}

// A horseshoe's left wall lit at a slant (about 8 degrees) by a ratio 0.8 projector at
// (-2, 3, 8): the wall neither shadows itself nor takes the light once per face (its two faces
// lie in one plane), so the map reads as the legend for the lux that falls on it, and runs
// smoothly along the wall with no bands.
void TestProjectorHeatmaps::obliqueWallReadsAsTheLegend()
{
    QFETCH(QSize, resolution);
    GuideObject light = projector(-2.0f, 8.0f, true);
    light.positionY = 3.0f;
    light.throwRatio = 0.8f;
    light.resolutionWidth = resolution.width();
    light.resolutionHeight = resolution.height();
    HeatmapProbe view;
    view.objectList() = {light};
    render_test::showHorseshoeLeftWall(view);
    const QImage frame = view.backBuffer();
    QByteArray misses;
    for (const float z : {0.0f, 0.4f, 0.8f, 1.2f, 1.6f}) {
        for (const float y : {1.0f, 1.6f, 2.2f, 2.7f}) {
            const QColor expected = legendColour(illuminance(5000.0, 0.8, 1.6, {-2.0, 3.0, 8.0}, {-3.0, y, z}, {1, 0, 0}));
            const QColor pixel = frame.pixelColor(view.worldToScreen({-3.0f, y, z}).toPoint());
            if (!render_test::closeTo(pixel, expected, 8))
                misses += QByteArray::number(z) + "/" + QByteArray::number(y) + " " + render_test::describe(pixel)
                          + " for " + render_test::describe(expected) + "; ";
        }
    }
    QVERIFY2(misses.isEmpty(), misses.constData());

    // Along a row across the lit wall the colour changes by the gradient of the light alone.
    const QPoint from = view.worldToScreen({-3.0f, 2.0f, 1.7f}).toPoint();
    const QPoint to = view.worldToScreen({-3.0f, 2.0f, -0.8f}).toPoint();
    QVERIFY(to.x() - from.x() > 100);
    int largestStep = 0;
    for (int x = from.x(); x < to.x(); ++x) {
        const QColor a = frame.pixelColor(x, from.y()), b = frame.pixelColor(x + 1, from.y());
        largestStep = std::max({largestStep, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                std::abs(a.blue() - b.blue())});
    }
    QVERIFY2(largestStep <= 4, QByteArray::number(largestStep));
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

void TestProjectorHeatmaps::cpuColouringWhereGpuMapsAreUnavailable()
{
    HeatmapProbe view;
    // The CPU colours whole triangles whose centre the image reaches: a wall inside the image.
    showScene(view, {wall(0.0f, 0.0f, 0.5f), projector(0.0f, 3.0f, false)});
    view.dropHeatmapShader();
    // Without statistics from the GPU there are no labels to cover the wall.
    view.invalidateRenderCaches();
    view.render(false, nullptr, false, true);
    QVERIFY(view.pixelDensityLabels.empty());
    QVERIFY(!view.pixelDensityTriangles.empty());
    QCOMPARE(view.pixelDensityTriangles.size() % 3, size_t(0));
    // 3 m / 1.5 / 1920 = 1.04 mm per pixel all over the facing wall.
    for (const auto &vertex : view.pixelDensityTriangles) {
        QVERIFY2(std::abs(vertex.r - 0.50f) < 0.01f && std::abs(vertex.g - 0.54f) < 0.01f
                     && std::abs(vertex.b - 0.53f) < 0.01f && vertex.a == 1.0f,
                 QByteArray::number(vertex.r) + " " + QByteArray::number(vertex.g) + " " + QByteArray::number(vertex.b));
        // Lifted off the wall towards the lens, so that it wins the depth test.
        QVERIFY(std::abs(vertex.z - 0.0008f) < 1e-5f);
    }
    const QColor pixel = view.backBuffer().pixelColor(view.worldToScreen({-0.3f, 0.2f, 0.0f}).toPoint());
    QVERIFY2(std::abs(pixel.red() - 128) <= 4 && std::abs(pixel.green() - 137) <= 4 && std::abs(pixel.blue() - 135) <= 4,
             render_test::describe(pixel));

    // A metric map made since gives the labels over the CPU colours.
    QVERIFY(view.projectorFootprintMetricMap(1, 0));
    view.render(false, nullptr, false, true);
    QVERIFY(!view.pixelDensityTriangles.empty());
    const std::vector<QString> texts = view.labelTexts();
    QVERIFY(std::find(texts.begin(), texts.end(), QStringLiteral("Center 1.0 mm/px")) != texts.end());
}

void TestProjectorHeatmaps::gpuMapsGiveLabelsButNoCpuTriangles()
{
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 3.0f), projector(0.0f, 3.0f, false)});
    QVERIFY(view.pixelDensityTriangles.empty());
    QCOMPARE(view.labelTexts(),
             (std::vector<QString>{QStringLiteral("Min 1.0 mm/px"), QStringLiteral("Center 1.0 mm/px"),
                                   QStringLiteral("Max 1.0 mm/px")}));
    const auto &centre = view.pixelDensityLabels[1];
    // The lens centre, 6 mm in front of the wall, where the view shows it.
    QVERIFY(std::abs(centre.world.x) < 0.01f && std::abs(centre.world.y) < 0.01f);
    QVERIFY(std::abs(centre.world.z - 0.006f) < 0.001f);
    QVERIFY((centre.screen - view.worldToScreen(centre.world)).manhattanLength() < 0.01);
    // The labels' text was drawn: orange texels near the centre label.
    const QImage frame = view.backBuffer();
    const QPoint at = centre.screen.toPoint();
    bool orange = false;
    for (int dy = -8; dy <= 8 && !orange; ++dy)
        for (int dx = -40; dx <= 40 && !orange; ++dx) {
            const QColor c = frame.pixelColor(std::clamp(at.x() + dx, 0, frame.width() - 1),
                                              std::clamp(at.y() + dy, 0, frame.height() - 1));
            orange = c.red() > 200 && c.green() > 80 && c.green() < 200 && c.blue() < 80;
        }
    QVERIFY(orange);
}

void TestProjectorHeatmaps::mapsAndLabelsLieOverProjectedLight_data()
{
    QTest::addColumn<bool>("brightness");
    QTest::newRow("pixel size") << false;
    QTest::newRow("brightness") << true;
}

// The projector also throws its green image: a map that is switched on still shows where
// the projector reaches, and the pixel-size labels, apart from one another, lie over it.
void TestProjectorHeatmaps::mapsAndLabelsLieOverProjectedLight()
{
    QFETCH(bool, brightness);
    GuideObject light = projector(0.0f, 3.0f, brightness);
    light.projectionVisible = true;
    light.image = QImage(64, 36, QImage::Format_RGBA8888);
    light.image.fill(Qt::green);
    light.projectorSource = -3;
    light.textureDirty = true;
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 3.0f), light}, QSize(640, 480));
    view.render(false, nullptr, false, true);
    const QImage frame = view.backBuffer();
    const auto inLabel = [&](const QPoint &p) {
        return std::any_of(view.pixelDensityLabels.begin(), view.pixelDensityLabels.end(),
                           [&](const auto &label) { return label.area.adjusted(-2, -2, 2, 2).contains(p); });
    };
    // At the reference the pixel-size map is blue; 2222 lux is red.
    int mapped = 0, projected = 0;
    for (const Vector3 &at : {Vector3{-0.6f, -0.45f, 0.0f}, Vector3{0.6f, -0.45f, 0.0f}, Vector3{0.8f, 0.4f, 0.0f}}) {
        const QPoint p = view.worldToScreen(at).toPoint();
        if (inLabel(p))
            continue;
        const QColor c = frame.pixelColor(p);
        mapped += brightness ? (c.red() > 240 && c.green() < 70 && c.blue() < 60) : (c.blue() > 240 && c.red() < 40);
        projected += c.green() > 200 && c.red() < 100 && c.blue() < 100;
    }
    QVERIFY2(mapped >= 2 && projected == 0, qPrintable(QStringLiteral("%1 %2").arg(mapped).arg(projected)));
    if (brightness) {
        QVERIFY(view.pixelDensityLabels.empty());
        return;
    }

    QCOMPARE(view.pixelDensityLabels.size(), size_t(3));
    for (size_t i = 0; i < view.pixelDensityLabels.size(); ++i) {
        const QRectF area = view.pixelDensityLabels[i].area;
        QVERIFY(!area.isEmpty());
        for (size_t j = 0; j < i; ++j)
            QVERIFY2(!area.intersects(view.pixelDensityLabels[j].area),
                     qPrintable(view.pixelDensityLabels[i].text + QStringLiteral(" covers ")
                                + view.pixelDensityLabels[j].text));
        // Its orange text shows, not covered by the light.
        bool orange = false;
        const QRect pixels = area.toAlignedRect().intersected(frame.rect());
        for (int y = pixels.top(); y <= pixels.bottom() && !orange; ++y)
            for (int x = pixels.left(); x <= pixels.right() && !orange; ++x) {
                const QColor c = frame.pixelColor(x, y);
                orange = c.red() > 200 && c.green() > 80 && c.green() < 200 && c.blue() < 80;
            }
        QVERIFY2(orange, qPrintable(view.pixelDensityLabels[i].text));
    }
}

void TestProjectorHeatmaps::brightnessMapAloneHasNoDensity_data()
{
    QTest::addColumn<bool>("gpuMaps");
    QTest::newRow("GPU maps") << true;
    QTest::newRow("CPU colouring") << false;
}

void TestProjectorHeatmaps::brightnessMapAloneHasNoDensity()
{
    QFETCH(bool, gpuMaps);
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 3.0f), projector(0.0f, 3.0f, true)});
    if (!gpuMaps) {
        view.dropHeatmapShader();
        view.render(false, nullptr, false, true);
    }
    QVERIFY(view.pixelDensityTriangles.empty());
    QVERIFY(view.pixelDensityLabels.empty());
}

void TestProjectorHeatmaps::onlyTheFirstPixelSizeMapIsLabelled()
{
    // Two projectors side by side on one wide wall; the one at x = 1 comes first.
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 4.0f), projector(1.0f, 3.0f, false), projector(-1.0f, 3.0f, false)}, QSize(320, 160));
    QCOMPARE(view.pixelDensityLabels.size(), size_t(3));
    for (const auto &label : view.pixelDensityLabels)
        QVERIFY2(label.world.x > -0.05f, QByteArray::number(label.world.x));
    QVERIFY(std::abs(view.pixelDensityLabels[1].world.x - 1.0f) < 0.01f);
}

void TestProjectorHeatmaps::cpuTrianglesAreCachedPerSnapshot()
{
    HeatmapProbe view;
    showScene(view, {wall(0.0f, 0.0f, 0.5f), projector(0.0f, 3.0f, false)});
    view.dropHeatmapShader();
    view.render(false, nullptr, false, true);
    auto &entry = view.projectorFootprintEntry(1, 0);
    QVERIFY(!entry.triangles.empty());
    QCOMPARE(entry.settings.sampleStepPixels, 40);
    QVERIFY(entry.settings.labelsVisible && entry.settings.heatmapVisible && !entry.settings.gridVisible);
    // Marked, so that a rebuild shows.
    const auto marked = [&] { return view.projectorFootprintEntry(1, 0).triangles.front().r == 9.0f; };
    entry.triangles.front().r = 9.0f;
    view.object(1).pixelFootprint.ansiLumens += 0.005f;
    view.render(false, nullptr, false, true);
    QVERIFY(marked());
    view.object(1).pixelFootprint.ansiLumens += 100.0f;
    view.render(false, nullptr, false, true);
    QVERIFY(!marked());
    view.projectorFootprintEntry(1, 0).triangles.front().r = 9.0f;
    view.invalidateRenderCaches();
    view.render(false, nullptr, false, true);
    QVERIFY(!marked());
    // A projector without any map leaves the pass with nothing to draw.
    view.object(1).pixelFootprint.heatmapVisible = false;
    view.render(false, nullptr, false, true);
    QVERIFY(view.pixelDensityTriangles.empty());
}

void TestProjectorHeatmaps::densityLabelTexts_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("one decimal") << "Center " << 4.2 << "Center 4.2 mm/px";
    QTest::newRow("from 10 none") << "Max " << 12.4 << "Max 12 mm/px";
    QTest::newRow("at 10") << "Max " << 10.0 << "Max 10 mm/px";
    QTest::newRow("small") << "Min " << 0.04 << "Min 0.0 mm/px";
}

void TestProjectorHeatmaps::densityLabelTexts()
{
    QFETCH(QString, prefix);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(D3D11SceneWidget::pixelDensityLabelText(prefix, value), text);
}

void TestProjectorHeatmaps::pixelRaysFollowTheFlips_data()
{
    QTest::addColumn<bool>("flipH");
    QTest::addColumn<bool>("flipV");
    QTest::addColumn<bool>("rotate");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    // uv (0, 0) of the shown image on a wall 3 m away: 2 m x 1.125 m across.
    QTest::newRow("plain") << false << false << false << -1.0f << 0.5625f;
    QTest::newRow("flip H") << true << false << false << 1.0f << 0.5625f;
    QTest::newRow("flip V") << false << true << false << -1.0f << -0.5625f;
    QTest::newRow("rotate 180") << false << false << true << 1.0f << -0.5625f;
    QTest::newRow("rotate 180 + flip H") << true << false << true << -1.0f << -0.5625f;
}

void TestProjectorHeatmaps::pixelRaysFollowTheFlips()
{
    QFETCH(bool, flipH);
    QFETCH(bool, flipV);
    QFETCH(bool, rotate);
    QFETCH(float, x);
    QFETCH(float, y);
    GuideObject light = projector(0.0f, 3.0f, false);
    light.projectorFlipHorizontal = flipH;
    light.projectorFlipVertical = flipV;
    light.projectorRotate180 = rotate;
    HeatmapProbe view;
    view.objectList() = {wall(0.0f, 0.0f, 3.0f), light};
    D3D11SceneWidget::Vector3 hit;
    QVERIFY(view.projectorPixelRayPlanePoint(view.object(1), {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.0, 0.0, hit));
    QVERIFY2(std::abs(hit.x - x) < 1e-3f && std::abs(hit.y - y) < 1e-3f && std::abs(hit.z) < 1e-4f,
             QByteArray::number(hit.x) + " " + QByteArray::number(hit.y));
    // The uv the projector reports for that point is the one asked for.
    float u = -1.0f, v = -1.0f;
    QVERIFY(projectorUvAtWorldPoint(view.object(1), hit, u, v, 100.0f));
    QVERIFY(std::abs(u) < 1e-3f && std::abs(v) < 1e-3f);
}

void TestProjectorHeatmaps::pixelRayMissesParallelAndRearPlanes()
{
    HeatmapProbe view;
    view.objectList() = {projector(0.0f, 3.0f, false)};
    D3D11SceneWidget::Vector3 hit{7.0f, 7.0f, 7.0f};
    // A plane along the central ray, and one behind the lens.
    QVERIFY(!view.projectorPixelRayPlanePoint(view.object(0), {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.5, 0.5, hit));
    QVERIFY(!view.projectorPixelRayPlanePoint(view.object(0), {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f}, 0.5, 0.5, hit));
    QCOMPARE(hit.x, 7.0f);
    QCOMPARE(D3D11SceneWidget::normalizedOrUnitZ({0.0f, 0.0f, 0.0f}).z, 1.0f);
    QCOMPARE(D3D11SceneWidget::normalizedOrUnitZ({0.0f, 3.0f, 0.0f}).y, 1.0f);
}

void TestProjectorHeatmaps::surfacePointStopsInFrontOfTheTarget()
{
    GuideObject light = projector(0.0f, 3.0f, false);
    HeatmapProbe view;
    view.objectList() = {wall(0.0f, 0.0f, 3.0f), wall(0.0f, 1.0f, 0.2f), light};
    D3D11SceneWidget::Vector3 point;
    // The small wall at 1 m stands in front of the centre.
    QVERIFY(view.projectorUvSurfacePoint(view.object(2), 0.5, 0.5, point));
    QVERIFY(std::abs(point.z - 1.006f) < 1e-3f);
    // Set up for the far wall, the near one is not a target.
    view.object(2).linkedSurfaceIndex = 0;
    QVERIFY(view.projectorUvSurfacePoint(view.object(2), 0.5, 0.5, point));
    QVERIFY(std::abs(point.z - 0.006f) < 1e-3f);
    // Beyond the big wall's edge nothing is hit.
    view.object(2).linkedSurfaceIndex = -1;
    view.object(0).visible = false;
    QVERIFY(!view.projectorUvSurfacePoint(view.object(2), 0.9, 0.5, point));
}

void TestProjectorHeatmaps::pixelSizeRampStops_data()
{
    // A small wall in front of the lens sets the reference; a second wall, nearer or farther,
    // has pixels of distance / reference distance times that size.
    QTest::addColumn<float>("referenceDistance");
    QTest::addColumn<float>("distance");
    QTest::addColumn<float>("sampleX");
    QTest::addColumn<QColor>("colour");
    // Half way from yellow (1, 0.88, 0.02) to blue (0.04, 0.22, 1) at 0.5 ...
    QTest::newRow("ratio 0.5") << 1.0f << 0.5f << 0.11f << QColor::fromRgbF(0.52f, 0.55f, 0.51f);
    // ... from blue to red (1, 0.04, 0.02) between 1 and 8 ...
    QTest::newRow("ratio 4.5") << 1.0f << 4.5f << 0.8f << QColor::fromRgbF(0.52f, 0.13f, 0.51f);
    // ... and from red to black between 8 and 10.
    QTest::newRow("ratio 9") << 0.5f << 4.5f << 1.2f << QColor::fromRgbF(0.5f, 0.02f, 0.01f);
}

void TestProjectorHeatmaps::pixelSizeRampStops()
{
    QFETCH(float, referenceDistance);
    QFETCH(float, distance);
    QFETCH(float, sampleX);
    QFETCH(QColor, colour);
    const float lensZ = 3.0f;
    GuideObject centre = wall(0.0f, lensZ - referenceDistance, 0.06f * referenceDistance);
    // Beside the small wall's shadow and inside the image at its distance.
    const float from = 0.1f * distance / referenceDistance, to = distance / 3.0f;
    GuideObject side = wall((from + to) / 2.0f, lensZ - distance, (to - from) / 2.0f);
    HeatmapProbe view;
    showScene(view, {centre, side, projector(0.0f, lensZ, false)});
    QVERIFY(sampleX > from && sampleX < to);
    const auto *map = view.projectorFootprintMetricMap(2, 0);
    QVERIFY(map);
    const float expectedReference = referenceDistance / 1.5f / 1920.0f * 1000.0f;
    QVERIFY2(std::abs(map->reference - expectedReference) < expectedReference * 0.01f, QByteArray::number(map->reference));
    QVERIFY(view.renderProjectorHeatmaps(view.viewProjectionMatrix()));
    const QPointF at = view.worldToScreen({sampleX, 0.0f, lensZ - distance});
    const QColor pixel = view.backBuffer().pixelColor(at.toPoint());
    QVERIFY2(render_test::closeTo(pixel, colour, 6), render_test::describe(pixel) + " / " + render_test::describe(colour));
}

void TestProjectorHeatmaps::referenceWeighsTheLensNeighbourhood_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The radius about the lens centre: 4 pixels at least, else 0.04 of the shorter side.
    QTest::newRow("20 x 16: radius 4") << 20 << 16;
    QTest::newRow("400 x 300: radius 12") << 400 << 300;
}

void TestProjectorHeatmaps::referenceWeighsTheLensNeighbourhood()
{
    QFETCH(int, width);
    QFETCH(int, height);
    GuideObject light = projector(0.0f, 2.0f, false);
    light.resolutionWidth = width;
    light.resolutionHeight = height;
    light.throwRatio = 0.5f;
    // A wall turned far away from the lens: pixel sizes change fast across the image.
    GuideObject turned = wall(0.0f, 0.0f, 6.0f);
    turned.rotationY = 1.2f;
    HeatmapProbe view;
    showScene(view, {turned, light});
    const auto *map = view.projectorFootprintMetricMap(1, 0);
    QVERIFY(map);
    QCOMPARE(map->size, QSize(width, height));

    // The map's own values, read back.
    gpu::Texture2DDesc desc = map->texture.desc();
    desc.usage = gpu::Usage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = gpu::CpuAccess::Read;
    gpu::Texture2D staging;
    QVERIFY(!gpu::failed(view.device().createTexture2D(desc, nullptr, &staging)));
    gpu::Context context = view.device().immediateContext();
    context.copyResource(staging, map->texture);
    gpu::MappedSubresource mapped;
    QVERIFY(!gpu::failed(context.map(staging, 0, gpu::MapType::Read, 0, &mapped)));
    std::vector<float> values(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(values.data() + size_t(y) * size_t(width),
                    static_cast<const char *>(mapped.data) + size_t(y) * mapped.rowPitch, size_t(width) * sizeof(float));
    context.unmap(staging, 0);

    // The geometric mean about the lens centre, each value weighted by 1 - distance / radius.
    const auto reference = [&](double radius, bool weighted) {
        const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
        double weights = 0.0, logs = 0.0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float v = values[size_t(y) * size_t(width) + size_t(x)];
                const double d = std::hypot(x - cx, y - cy);
                if (!std::isfinite(v) || v <= 0.0001f || v > 1000000.0f || d >= radius)
                    continue;
                const double w = weighted ? 1.0 - d / radius : 1.0;
                weights += w;
                logs += w * std::log(double(v));
            }
        return weights > 0.0 ? std::exp(logs / weights) : 0.0;
    };
    const double radius = std::max(4.0, 0.04 * std::min(width, height));
    const double expected = reference(radius, true);
    QVERIFY(expected > 0.0);
    QVERIFY2(std::abs(map->reference - expected) < expected * 1e-5,
             QByteArray::number(map->reference) + " / " + QByteArray::number(expected));
    // The scene tells the rule apart from its neighbours.
    for (const double other : {reference(radius, false), reference(radius * 1.25, true), reference(radius * 0.8, true)})
        QVERIFY2(std::abs(other - expected) > expected * 1e-3, QByteArray::number(other));
}

QTEST_MAIN(TestProjectorHeatmaps)
#include "tst_projector_heatmaps.moc"
