// The dimension members of the HTML viewer's scene document: the "dimensions" lines each
// object kind gets from its flags (texts in millimetres, world points, numbering over
// hidden objects), and the "dimensionGroups" collected from the view's own overlays through
// the export sinks, with labels packed as textures and the view's state put back.
#include <QtTest>

#include "export3d/HtmlDimensionData.h"
#include "export3d/HtmlTexturePacker.h"
#include "scene/core/SceneMath.h"
#include "tests/scene/scene_render_probe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

class DimensionProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    std::vector<std::pair<int, int>> &targetPairs() { return projectorTargetPairs; }
};

GuideObject wall(float halfWidth, float halfHeight)
{
    GuideObject o = scene_test::plane(QStringLiteral("Wall"), 0.0f, halfWidth);
    o.halfHeight = halfHeight;
    o.textureVisible = false;
    return o;
}

GuideObject projector(float y, float z, float yaw = 0.0f)
{
    GuideObject o = scene_test::ofKind(3, QStringLiteral("Projector"));
    o.positionY = y;
    o.positionZ = z;
    o.rotationY = yaw;
    o.halfWidth = 0.2f;
    o.halfHeight = 0.1f;
    o.halfDepth = 0.15f;
    return o;
}

GuideObject measure(float scaleX, float endX = 0.5f)
{
    GuideObject o = scene_test::ofKind(9, QStringLiteral("Measure"));
    o.distanceStartX = -0.5f;
    o.distanceEndX = endX;
    o.scaleX = scaleX;
    return o;
}

GuideObject curve(float extrudeMm)
{
    GuideObject o = scene_test::ofKind(8, QStringLiteral("Curve"));
    D3D11SceneWidget::CurvePoint a, b;
    a.anchor = a.inHandle = a.outHandle = {-1.0f, 0.0f, 0.0f};
    b.anchor = b.inHandle = b.outHandle = {1.0f, 0.0f, 0.0f};
    o.curvePoints = {a, b};
    o.curveExtrude = extrudeMm;
    return o;
}

QStringList texts(const QJsonArray &dimensions)
{
    QStringList out;
    for (const QJsonValue &d : dimensions)
        out << d[QStringLiteral("text")].toString();
    return out;
}

std::vector<double> numbers(const QJsonValue &array)
{
    std::vector<double> out;
    for (const QJsonValue &v : array.toArray())
        out.push_back(v.toDouble());
    return out;
}

bool nearVector(const QJsonValue &value, std::initializer_list<double> expected, double tolerance = 1e-5)
{
    const std::vector<double> v = numbers(value);
    if (v.size() != expected.size())
        return false;
    size_t i = 0;
    for (const double e : expected)
        if (std::fabs(v[i++] - e) > tolerance)
            return false;
    return true;
}

HtmlWebpEncoder failingEncoder()
{
    return [](const QImage &, std::uint8_t **) -> std::size_t { return 0; };
}

} // namespace

class TestHtmlDimensionData : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void linesPerKind_data();
    void linesPerKind();
    void linesInWorldWithNumbering();
    void objectsTakingPart();
    void labelImages();
    void groupsFromTheOverlays();
    void projectorAndMeasureGroups();
    void failedLabelsFailAfterThePass();
    void noDeviceNoGroups();
};

void TestHtmlDimensionData::linesPerKind_data()
{
    QTest::addColumn<std::function<void(SceneProbe &)>>("setup");
    QTest::addColumn<QStringList>("expected");
    using Setup = std::function<void(SceneProbe &)>;
    const auto one = [](GuideObject o) -> Setup { return [o](SceneProbe &v) { v.append(o); }; };

    QTest::newRow("plane 1.2 x 0.8 m") << one(wall(0.6f, 0.4f)) << QStringList{"W 1200 mm", "H 800 mm"};
    GuideObject noWidth = wall(0.6f, 0.4f);
    noWidth.showWidthDimension = false;
    noWidth.showDimensions = false; // the overall flag does not matter here
    QTest::newRow("plane without width, dimensions hidden") << one(noWidth) << QStringList{"H 800 mm"};
    GuideObject thinMesh = scene_test::ofKind(6, QStringLiteral("Mesh"));
    thinMesh.halfDepth = 0.0025f;
    QTest::newRow("mesh 5 mm deep") << one(thinMesh) << QStringList{"W 1000 mm", "H 1000 mm"};
    GuideObject deepMesh = thinMesh;
    deepMesh.halfDepth = 0.3f;
    QTest::newRow("mesh 0.6 m deep") << one(deepMesh) << QStringList{"W 1000 mm", "H 1000 mm", "D 600 mm"};
    GuideObject dxf = scene_test::ofKind(7, QStringLiteral("Drawing"));
    dxf.halfDepth = 0.3f;
    QTest::newRow("DXF drawing") << one(dxf) << QStringList{"W 1000 mm", "H 1000 mm"};
    GuideObject person = scene_test::ofKind(5, QStringLiteral("Person"));
    person.halfHeight = 0.9f;
    QTest::newRow("person") << one(person) << QStringList{"H 1800 mm"};
    GuideObject cylinder = scene_test::ofKind(2, QStringLiteral("Wall"));
    cylinder.halfWidth = 1.0f;
    cylinder.cylinderAngle = 90.0f;
    // The 720-step polyline of a quarter circle of 1 m is 1570.8 mm.
    QTest::newRow("cylinder wall, 90 degrees, 1 m")
        << one(cylinder) << QStringList{"H 1000 mm", "R 1000 mm", "Arc 1571 mm"};
    QTest::newRow("projector 3.2 m before a wall")
        << Setup([](SceneProbe &v) {
               v.append(wall(2.0f, 2.0f));
               v.append(projector(1.5f, 3.2f));
           })
        << QStringList{"W 4000 mm", "H 4000 mm", "H 1500 mm", "Ray D 3200 mm"};
    QTest::newRow("projector facing away")
        << Setup([](SceneProbe &v) {
               v.append(wall(2.0f, 2.0f));
               v.append(projector(1.5f, 3.2f, std::numbers::pi_v<float>));
           })
        << QStringList{"W 4000 mm", "H 4000 mm", "H 1500 mm"};
    QTest::newRow("nearer of two walls")
        << Setup([](SceneProbe &v) {
               v.append(wall(2.0f, 2.0f));
               GuideObject front = wall(2.0f, 2.0f);
               front.positionZ = 1.0f;
               front.showWidthDimension = front.showHeightDimension = false;
               v.append(front);
               GuideObject camera = projector(1.5f, 3.2f);
               camera.kind = 4;
               camera.showHeightDimension = false;
               v.append(camera);
           })
        << QStringList{"W 4000 mm", "H 4000 mm", "Ray D 2200 mm"};
    QTest::newRow("distance measure scaled twice") << one(measure(2.0f)) << QStringList{"D 2000 mm"};
    QTest::newRow("distance measure of length 0") << one(measure(1.0f, -0.5f)) << QStringList{};
    QTest::newRow("flat curve") << one(curve(0.0f)) << QStringList{"W 2000 mm", "Path 2000 mm"};
    QTest::newRow("curve wall 0.5 m high")
        << one(curve(500.0f)) << QStringList{"W 2000 mm", "H 500 mm", "Path 2000 mm"};
    QTest::newRow("comment") << one(scene_test::ofKind(10, QStringLiteral("Note"))) << QStringList{};
}

void TestHtmlDimensionData::linesPerKind()
{
    QFETCH(std::function<void(SceneProbe &)>, setup);
    QFETCH(QStringList, expected);
    SceneProbe view;
    setup(view);
    QCOMPARE(texts(view.htmlDimensionLines()), expected);
}

void TestHtmlDimensionData::linesInWorldWithNumbering()
{
    SceneProbe view;
    GuideObject hidden = wall(1.0f, 1.0f);
    hidden.visible = false;
    view.append(hidden);
    GuideObject moved = wall(0.6f, 0.4f);
    moved.name = QStringLiteral(" Stage </script> ");
    moved.positionX = 3.0f;
    view.append(moved);

    const QJsonArray dimensions = view.htmlDimensionLines();
    QCOMPARE(dimensions.size(), 2);
    const QJsonObject width = dimensions[0].toObject();
    QCOMPARE(width.keys(), (QStringList{"a", "b", "material", "object", "text"}));
    QCOMPARE(width[QStringLiteral("material")].toString(), QStringLiteral("scene_2_material"));
    QCOMPARE(width[QStringLiteral("object")].toString(), moved.name);
    // off = max(0.6 x 0.08, 0.05); the plane's half depth is 0.05.
    QVERIFY(nearVector(width[QStringLiteral("a")], {2.4, -0.45, -0.05}));
    QVERIFY(nearVector(width[QStringLiteral("b")], {3.6, -0.45, -0.05}));
    QVERIFY(nearVector(dimensions[1][QStringLiteral("a")], {3.65, -0.4, -0.05}));
}

void TestHtmlDimensionData::objectsTakingPart()
{
    DimensionProbe view;
    view.append(scene_test::ofKind(0, QStringLiteral("Guide")));
    view.append(wall(0.5f, 0.5f));
    QVERIFY(view.htmlDimensionsInclude(0) && view.htmlDimensionsInclude(1));
    view.RenderProbe::setShowObjects(false);
    QVERIFY(!view.htmlDimensionsInclude(0));
    QVERIFY(view.htmlDimensionsInclude(1));
    QCOMPARE(texts(view.htmlDimensionLines()), (QStringList{"W 1000 mm", "H 1000 mm"}));
    QVERIFY(!view.htmlDimensionsInclude(-1) && !view.htmlDimensionsInclude(2));
}

void TestHtmlDimensionData::labelImages()
{
    const QImage plain = htmlDimensionLabelImage(QStringLiteral("D 3200mm"), false, false);
    const QImage green = htmlDimensionLabelImage(QStringLiteral("D 3200mm"), false, true);
    QCOMPARE(plain.format(), QImage::Format_RGBA8888);
    QCOMPARE(green.size(), plain.size());
    int bright = 0, kept = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor p = plain.pixelColor(x, y), g = green.pixelColor(x, y);
            const int high = std::max({p.red(), p.green(), p.blue()}), low = std::min({p.red(), p.green(), p.blue()});
            if (p.alpha() > 0 && (high + low) / 2.0 >= 128.0) {
                QCOMPARE(g, QColor(64, 255, 0, p.alpha()));
                ++bright;
            } else {
                QCOMPARE(g, p); // the outline stays
                kept += p.alpha() > 0 ? 1 : 0;
            }
        }
    }
    QVERIFY(bright > 50 && kept > 50);
    const QImage vertical = htmlDimensionLabelImage(QStringLiteral("D 3200mm"), true, false);
    QCOMPARE(vertical.size(), plain.size().transposed());
}

void TestHtmlDimensionData::groupsFromTheOverlays()
{
    DimensionProbe view;
    render_test::show(view, QSize(160, 120));
    GuideObject hiddenDimensions = wall(0.6f, 0.4f);
    hiddenDimensions.showDimensions = false;
    view.append(hiddenDimensions);
    GuideObject invisible = wall(0.5f, 0.5f);
    invisible.visible = false;
    view.append(invisible);
    view.append(wall(0.5f, 0.5f));
    view.targetPairs() = {{7, 8}};

    std::vector<std::pair<int, QString>> reports;
    HtmlExportProgress progress;
    progress.callback = [&](int percent, const QString &text) {
        if (text.count(u'\n') <= 1) // the step's own lines, not the packer's below them
            reports.emplace_back(percent, text);
    };
    HtmlTexturePacker packer(progress);
    QJsonObject document;
    QString error;
    QVERIFY2(view.addHtmlDimensionMembers(document, packer, progress, &error), qPrintable(error));

    const QJsonArray groups = document[QStringLiteral("dimensionGroups")].toArray();
    QCOMPARE(groups.size(), 2);
    const QJsonObject first = groups[0].toObject();
    QCOMPARE(first.keys(), (QStringList{"colors", "labels", "material", "positions", "visible"}));
    QCOMPARE(first[QStringLiteral("material")].toString(), QStringLiteral("scene_1_material"));
    QCOMPARE(first[QStringLiteral("visible")].toBool(), false);
    QCOMPARE(groups[1][QStringLiteral("material")].toString(), QStringLiteral("scene_3_material"));
    QCOMPARE(groups[1][QStringLiteral("visible")].toBool(), true);

    const std::vector<double> positions = numbers(first[QStringLiteral("positions")]);
    const std::vector<double> colors = numbers(first[QStringLiteral("colors")]);
    QVERIFY(!positions.empty());
    QCOMPARE(positions.size() % 6, 0u); // two vertices per segment
    QCOMPARE(colors.size(), positions.size() / 3 * 4);
    const QJsonObject textures = document[QStringLiteral("textures")].toObject();
    QStringList labelTexts;
    for (const QJsonValue &value : first[QStringLiteral("labels")].toArray()) {
        const QJsonObject label = value.toObject();
        QCOMPARE(label.keys(), (QStringList{"position", "text", "texture", "worldHeight"}));
        const QString text = label[QStringLiteral("text")].toString();
        labelTexts << text;
        QVERIFY(textures.contains(label[QStringLiteral("texture")].toString()));
        const double height = label[QStringLiteral("worldHeight")].toDouble();
        QVERIFY(height >= 0.02 && height <= 2.0);
        QCOMPARE(numbers(label[QStringLiteral("position")]).size(), 3u);
    }
    QVERIFY2(labelTexts.contains(QStringLiteral("1200mm")), qPrintable(labelTexts.join(u", ")));

    // The view is as it was: flag, sinks, filter and pairs.
    QCOMPARE(view.object(0).showDimensions, false);
    QVERIFY(!view.exportLineSink && !view.exportLabelSink);
    QCOMPARE(view.dimensionObjectIndex, -1);
    QCOMPARE(view.targetPairs(), (std::vector<std::pair<int, int>>{{7, 8}}));
    QVERIFY(document.contains(QStringLiteral("dimensions")));

    QCOMPARE(reports.size(), 4u);
    QCOMPARE(reports[0], (std::pair<int, QString>(75, QStringLiteral("5 / 6 · Calculating dimensions"))));
    QCOMPARE(reports[2], (std::pair<int, QString>(
                             82, QStringLiteral("5 / 6 · Generating dimension lines, arrows, and labels 2 / 3\nWall"))));
    QCOMPARE(reports[3].first, 76 + 19 * 2 / 3);
}

void TestHtmlDimensionData::projectorAndMeasureGroups()
{
    DimensionProbe view;
    render_test::show(view, QSize(160, 120));
    GuideObject target = wall(2.0f, 2.0f);
    target.showDimensions = false;
    view.append(target);
    GuideObject device = projector(1.5f, 3.2f);
    device.linkedSurfaceIndex = 0;
    view.append(device);
    GuideObject tape = measure(1.0f);
    tape.positionX = 5.0f;
    tape.objectOpacity = 0.5f;
    view.append(tape);

    HtmlExportProgress progress;
    HtmlTexturePacker packer(progress);
    QJsonObject document;
    QString error;
    QVERIFY2(view.addHtmlDimensionMembers(document, packer, progress, &error), qPrintable(error));
    const QJsonArray groups = document[QStringLiteral("dimensionGroups")].toArray();
    QCOMPARE(groups.size(), 3);

    // The projector's green labels are packed green.
    const QJsonObject projectorGroup = groups[1].toObject();
    QCOMPARE(projectorGroup[QStringLiteral("material")].toString(), QStringLiteral("scene_2_material"));
    QStringList projectorTexts;
    for (const QJsonValue &label : projectorGroup[QStringLiteral("labels")].toArray()) {
        const QString text = label[QStringLiteral("text")].toString();
        projectorTexts << text;
        QCOMPARE(label[QStringLiteral("texture")].toString(),
                 htmlTextureKey(htmlTextureDigest(htmlDimensionLabelImage(text, false, true))));
    }
    QVERIFY2(projectorTexts.contains(QStringLiteral("D 3200mm")), qPrintable(projectorTexts.join(u", ")));

    // The measure's own-coordinate lines come out in the world, faded by its opacity.
    const QJsonObject tapeGroup = groups[2].toObject();
    const std::vector<double> positions = numbers(tapeGroup[QStringLiteral("positions")]);
    const std::vector<double> colors = numbers(tapeGroup[QStringLiteral("colors")]);
    QVERIFY(positions.size() >= 6);
    QVERIFY(std::fabs(positions[0] - 4.5) < 1e-5 && std::fabs(positions[3] - 5.5) < 1e-5);
    for (size_t i = 0; i < positions.size(); i += 3)
        QVERIFY(positions[i] > 4.2 && positions[i] < 5.8);
    for (size_t i = 3; i < colors.size(); i += 4)
        QVERIFY(std::fabs(colors[i] - 0.5) < 1e-6);
    QCOMPARE(tapeGroup[QStringLiteral("labels")].toArray().size(), 1);
    QCOMPARE(tapeGroup[QStringLiteral("labels")][0][QStringLiteral("text")].toString(), QStringLiteral("D 1000mm"));
}

void TestHtmlDimensionData::failedLabelsFailAfterThePass()
{
    DimensionProbe view;
    render_test::show(view, QSize(160, 120));
    view.append(wall(0.6f, 0.4f));
    view.append(wall(0.5f, 0.5f));
    view.targetPairs() = {{3, 4}};
    int objectReports = 0;
    HtmlExportProgress progress;
    progress.callback = [&](int, const QString &text) {
        // The step's own lines, not the packer's lines below them.
        objectReports += text.startsWith(QStringLiteral("5 / 6 · Generating")) && text.count(u'\n') == 1 ? 1 : 0;
    };
    HtmlTexturePacker packer(progress);
    packer.encodeLossy = failingEncoder();
    packer.encodeLossless = failingEncoder();
    QJsonObject document;
    QString error;
    QVERIFY(!view.addHtmlDimensionMembers(document, packer, progress, &error));
    QCOMPARE(error, QStringLiteral("WebP texture encoding failed."));
    QCOMPARE(objectReports, 2); // the pass ran to its end
    QVERIFY(!document.contains(QStringLiteral("dimensionGroups")));
    QVERIFY(!view.exportLineSink && !view.exportLabelSink);
    QCOMPARE(view.dimensionObjectIndex, -1);
    QCOMPARE(view.targetPairs(), (std::vector<std::pair<int, int>>{{3, 4}}));
    QVERIFY(view.object(0).showDimensions);
}

void TestHtmlDimensionData::noDeviceNoGroups()
{
    SceneProbe view; // never shown: no device
    view.append(wall(0.6f, 0.4f));
    int reports = 0;
    HtmlExportProgress progress;
    progress.callback = [&](int, const QString &) { ++reports; };
    HtmlTexturePacker packer(progress);
    QJsonObject document;
    QVERIFY(view.addHtmlDimensionMembers(document, packer, progress, nullptr));
    QCOMPARE(texts(document[QStringLiteral("dimensions")].toArray()), (QStringList{"W 1200 mm", "H 800 mm"}));
    QVERIFY(!document.contains(QStringLiteral("dimensionGroups")));
    QCOMPARE(reports, 1);
}

QTEST_MAIN(TestHtmlDimensionData)
#include "tst_html_dimension_data.moc"
