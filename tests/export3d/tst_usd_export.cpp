// The USDA layer: golden text of a textured plane and a projector read back by a structural
// Python reader and by three.js's USDA parser, unique prim names, which texture each surface
// refers to, asset paths with "@", the lens of cameras, and failures that write nothing or
// keep the previous layer.
#include <QtTest>

#include "tests/export3d/export_file_checks.h"

#include "export3d/ExportTextFile.h"
#include "export3d/UsdExport.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace export_test;

namespace {

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x * 60, y * 120, 200));
    return image;
}

GuideObject guideImage(const QString &name)
{
    GuideObject wall = solidPlane(name, 1.0f, 0.5f);
    wall.kind = 0;
    wall.textureVisible = true;
    wall.image = picture(4, 2);
    wall.positionY = 1.5f;
    wall.positionZ = -2.0f;
    return wall;
}

GuideObject lensProjector()
{
    GuideObject p = projector(QStringLiteral("Front"));
    p.throwRatio = 1.5f;
    p.resolutionWidth = 1920;
    p.resolutionHeight = 1200;
    p.lensShiftX = 50.0f;
    p.lensShiftY = 50.0f;
    p.positionY = 2.0f;
    p.positionZ = 5.0f;
    p.rotationX = -0.25f;
    return p;
}

void buildScene(ExportProbe &view, const QString &scene)
{
    if (scene == QLatin1String("plane and projector")) {
        view.append(guideImage(QStringLiteral("Wall")));
        view.append(lensProjector());
    } else if (scene == QLatin1String("large")) {
        GuideObject grid = solidPlane(QStringLiteral("Grid"), 4.0f, 4.0f);
        grid.planeULines = 30;
        grid.planeVLines = 30;
        view.append(grid);
    }
}

QByteArray exported(ExportProbe &view, const QString &path)
{
    QString error;
    if (!view.exportUsda(path, &error))
        return "failed: " + error.toUtf8();
    return readAll(path);
}

QJsonObject structure(const QString &path)
{
    QString output;
    const QJsonObject report = pythonReport(QStringLiteral("check_usda.py"), {path}, &output);
    if (report.isEmpty())
        qWarning("%s", qPrintable(output));
    return report;
}

bool limitedExport(const QString &mode, const QString &path, QString *error)
{
    ExportProbe view;
    buildScene(view, mode);
    return view.exportUsda(path, error);
}

} // namespace

class TestUsdExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goldenPlaneAndProjector();
    void structureReadBack();
    void readByThreeJs();
    void uniqueNames();
    void textureAssets_data();
    void textureAssets();
    void assetPathsWithAtSigns_data();
    void assetPathsWithAtSigns();
    void cameras();
    void meshRecords();
    void failures();
    void failedWriteKeepsThePreviousLayer();
};

void TestUsdExport::goldenPlaneAndProjector()
{
    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, QStringLiteral("plane and projector"));
    const QByteArray text = exported(view, dir.filePath(QStringLiteral("scene.usda")));
    QVERIFY(!text.contains('\r'));
    const QString mismatch = goldenTextMismatch(text, QStringLiteral("plane_projector.usda"));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The guide image's picture is beside the layer, as the path in the layer says.
    const QImage written(dir.filePath(QStringLiteral("scene_textures/1__1_Wall.png")));
    QCOMPARE(written.convertToFormat(QImage::Format_RGBA8888), view.object(0).image);
}

void TestUsdExport::structureReadBack()
{
    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, QStringLiteral("plane and projector"));
    GuideObject box = solidPlane(QStringLiteral("Box"), 0.5f, 0.5f);
    box.kind = 6;
    box.meshColorVertices = {colorVertex(0, 0, 0), colorVertex(1, 0, 0), colorVertex(0, 1, 0)};
    box.halfDepth = 0.5f;
    view.append(box);
    const QString path = dir.filePath(QStringLiteral("scene.usda"));
    QVERIFY(!exported(view, path).startsWith("failed"));
    const QJsonObject report = structure(path);
    QVERIFY(!report.isEmpty());
    QVERIFY(report.value("balanced").toBool());
    QCOMPARE(report.value("header").toString(), QStringLiteral("#usda 1.0"));
    QCOMPARE(report.value("roots").toArray(), QJsonArray{"Scene"});
    const QJsonObject meshes = report.value("meshes").toObject();
    QCOMPARE(meshes.keys(), (QStringList{"_1_Wall", "_3_Box"}));
    for (const QString &name : meshes.keys()) {
        const QJsonObject mesh = meshes.value(name).toObject();
        const int corners = mesh.value("triangles").toInt() * 3;
        QVERIFY(corners > 0);
        QVERIFY(mesh.value("all_triangles").toBool());
        QVERIFY(mesh.value("indices_in_order").toBool());
        for (const char *array : {"indices", "points", "normals", "st"})
            QCOMPARE(mesh.value(array).toInt(), corners);
        QCOMPARE(mesh.value("normals_interpolation").toString(), QStringLiteral("faceVarying"));
        QVERIFY2(mesh.value("binding_defined").toBool(), qPrintable(mesh.value("binding").toString()));
    }
    QCOMPARE(meshes.value("_1_Wall").toObject().value("binding").toString(), QStringLiteral("/Scene/Materials/Mat_1_Wall"));
    QCOMPARE(report.value("assets").toArray(), QJsonArray{"scene_textures/1__1_Wall.png"});
    const QJsonObject camera = report.value("cameras").toObject().value("_2_Front_Camera").toObject();
    QCOMPARE(camera.value("focalLength").toDouble(), 38.1);
    QCOMPARE(camera.value("horizontalAperture").toDouble(), 25.4);
    QCOMPARE(camera.value("verticalAperture").toDouble(), 15.875);
    QCOMPARE(camera.value("horizontalApertureOffset").toDouble(), 12.7);
    QCOMPARE(camera.value("verticalApertureOffset").toDouble(), -7.9375);
    QCOMPARE(camera.value("clippingRange").toArray(), (QJsonArray{0.01, 100.0}));
}

void TestUsdExport::readByThreeJs()
{
    const QString modules = QStringLiteral(TG_TEST_DATA_DIR "/../../../tools/web-viewer/node_modules");
    if (!QFile::exists(modules + QStringLiteral("/three/examples/jsm/loaders/usd/USDAParser.js")))
        QSKIP("the pinned three.js has no USDA parser");
    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, QStringLiteral("plane and projector"));
    const QString path = dir.filePath(QStringLiteral("scene.usda"));
    QVERIFY(!exported(view, path).startsWith("failed"));
    const ToolRun run = runTool(QStringLiteral("node"), {QStringLiteral(TG_TEST_DATA_DIR "/../usd-reader.mjs"), modules, path},
                                QProcess::SeparateChannels);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    const QJsonObject prims = QJsonDocument::fromJson(run.output.toUtf8()).object();
    QVERIFY2(!prims.isEmpty(), qPrintable(run.output));
    QCOMPARE(prims.value("/Scene").toObject().value("type").toString(), QStringLiteral("Xform"));
    const QJsonObject mesh = prims.value("/Scene/_1_Wall").toObject();
    QCOMPARE(mesh.value("type").toString(), QStringLiteral("Mesh"));
    QCOMPARE(mesh.value("faceVertexCounts").toInt(), 2);
    QCOMPARE(mesh.value("faceVertexIndices").toInt(), 6);
    QCOMPARE(prims.value("/Scene/Materials/Mat_1_Wall").toObject().value("type").toString(), QStringLiteral("Material"));
    QCOMPARE(prims.value("/Scene/Materials/Mat_1_Wall/DiffuseTexture").toObject().value("type").toString(),
             QStringLiteral("Shader"));
    QCOMPARE(prims.value("/Scene/_2_Front_Camera").toObject().value("type").toString(), QStringLiteral("Camera"));
}

void TestUsdExport::uniqueNames()
{
    UsdNameRegistry names;
    QCOMPARE(names.uniqueName(QStringLiteral("Wall"), QStringLiteral("x")), QStringLiteral("Wall"));
    QCOMPARE(names.uniqueName(QStringLiteral("Wall"), QStringLiteral("x")), QStringLiteral("Wall_2"));
    QCOMPARE(names.uniqueName(QStringLiteral(" Wall "), QStringLiteral("x")), QStringLiteral("Wall_3"));
    QCOMPARE(names.uniqueName(QStringLiteral("%%"), QStringLiteral("object_4")), QStringLiteral("object_4"));

    // Scene objects of one name stay apart by their list position; cameras share the names.
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject wall = solidPlane(QStringLiteral("Wall"), 1.0f, 1.0f);
    view.append(wall);
    view.append(wall);
    GuideObject camera = lensProjector();
    camera.kind = 4;
    camera.name.clear();
    view.append(camera);
    const QString path = dir.filePath(QStringLiteral("names.usda"));
    QVERIFY(!exported(view, path).startsWith("failed"));
    const QJsonObject report = structure(path);
    QCOMPARE(report.value("meshes").toObject().keys(), (QStringList{"_1_Wall", "_2_Wall"}));
    QCOMPARE(report.value("materials").toArray(),
             (QJsonArray{"/Scene/Materials/Mat_1_Wall", "/Scene/Materials/Mat_2_Wall"}));
    QCOMPARE(report.value("cameras").toObject().keys(), QStringList{"_3_Camera_3_Camera"});
}

void TestUsdExport::textureAssets_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("ownFile");
    QTest::addColumn<QString>("expected"); // "file", "own", "rendered" or empty
    QTest::newRow("image file source") << 1 << true << true << -3 << false << "file";
    QTest::newRow("movie source") << 6 << true << true << -5 << false << "file";
    QTest::newRow("guide source") << 2 << true << true << 4 << false << "rendered";
    QTest::newRow("image plane's own file") << 1 << true << false << -1 << true << "own";
    QTest::newRow("plane without a file") << 1 << true << false << -1 << false << "";
    QTest::newRow("guide image") << 0 << true << false << -1 << false << "rendered";
    QTest::newRow("Spout on a surface") << 1 << true << true << -2 << false << "";
    QTest::newRow("NDI on a guide image") << 0 << true << true << -4 << false << "rendered";
    QTest::newRow("texture hidden") << 0 << false << true << -3 << false << "";
}

void TestUsdExport::textureAssets()
{
    QFETCH(int, kind);
    QFETCH(bool, visible);
    QFETCH(bool, active);
    QFETCH(int, source);
    QFETCH(bool, ownFile);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    GuideObject object = solidPlane(QStringLiteral("Surface"), 1.0f, 1.0f);
    object.kind = kind;
    object.textureVisible = visible;
    object.textureSourceActive = active;
    object.textureSource = source;
    object.textureFilePath = QDir::toNativeSeparators(dir.filePath(QStringLiteral("movies/clip.mp4")));
    object.image = picture(2, 2);
    if (ownFile)
        object.sourceFilePath = QStringLiteral(" %1 ").arg(dir.filePath(QStringLiteral("pictures/own.png")));

    UsdExportContext context;
    context.texturesFolderName = QStringLiteral("scene_textures");
    context.texturesFolder = dir.filePath(context.texturesFolderName);
    context.objectImage = [](const GuideObject &o) { return o.image; };
    const QString asset = context.textureAssetFor(object, 2, QStringLiteral("_3_Surface"));
    const QString want = expected == QLatin1String("file")       ? dir.filePath(QStringLiteral("movies/clip.mp4"))
                         : expected == QLatin1String("own")      ? dir.filePath(QStringLiteral("pictures/own.png"))
                         : expected == QLatin1String("rendered") ? QStringLiteral("scene_textures/3__3_Surface.png")
                                                                 : QString();
    QCOMPARE(asset, want);
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("scene_textures/3__3_Surface.png"))),
             expected == QLatin1String("rendered"));
}

void TestUsdExport::assetPathsWithAtSigns_data()
{
    QTest::addColumn<QString>("layerName");
    QTest::addColumn<QString>("fileName"); // the image file of an image-file source, or empty
    QTest::addColumn<QString>("literal");  // how the layer writes the path's end
    QTest::newRow("one @ in the picture's name") << "scene.usda" << "a@b.png" << "a@b.png@@@";
    QTest::newRow("@@@ in the picture's name") << "scene.usda" << "x@@@y.png" << "x\\@@@y.png@@@";
    QTest::newRow("ends in @") << "scene.usda" << "z.png@" << "z.png@@@@";
    QTest::newRow("layer name with @") << "hall@2.usda" << "" << "@@@hall@2_textures/1__1_Wall.png@@@";
}

void TestUsdExport::assetPathsWithAtSigns()
{
    QFETCH(QString, layerName);
    QFETCH(QString, fileName);
    QFETCH(QString, literal);
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject wall = guideImage(QStringLiteral("Wall"));
    if (!fileName.isEmpty()) {
        wall.kind = 1;
        wall.textureSourceActive = true;
        wall.textureSource = -3;
        wall.textureFilePath = dir.filePath(fileName);
    }
    view.append(wall);
    const QString path = dir.filePath(layerName);
    const QByteArray text = exported(view, path);
    QVERIFY2(text.contains("asset inputs:file = @@@"), text.constData());
    QVERIFY2(text.contains(literal.toUtf8() + "\n"), text.constData());
    const QJsonObject report = structure(path);
    QVERIFY(report.value("balanced").toBool());
    const QString whole = fileName.isEmpty() ? QStringLiteral("hall@2_textures/1__1_Wall.png") : dir.filePath(fileName);
    QCOMPARE(report.value("assets").toArray(), QJsonArray{whole});
    QVERIFY(report.value("meshes").toObject().value("_1_Wall").toObject().value("binding_defined").toBool());
}

void TestUsdExport::cameras()
{
    UsdExportContext context;
    GuideObject p = lensProjector();
    p.lensShiftY = 100.0f;
    p.scaleY = 0.0f;
    p.rotationX = 0.0f;
    context.appendUsdCamera(1, p, 60.0f);
    const UsdCamera &camera = context.cameras.front();
    QCOMPARE(camera.name, QStringLiteral("_2_Front_Camera"));
    QCOMPARE(camera.verticalApertureOffset, -camera.verticalAperture);
    QCOMPARE(camera.farClip, 120.0);
    QCOMPARE(camera.nearClip, 0.01);
    // A collapsed axis keeps its unit direction; the position is the last row.
    const std::array<float, 16> expected{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 5, 1};
    QCOMPARE(camera.transform, expected);

    QByteArray text;
    ExportTextWriter out(&text);
    writeUsdTransform(out, camera.transform);
    QVERIFY(out.flush());
    QCOMPARE(text, QByteArray("        matrix4d xformOp:transform = ((1.000000, 0.000000, 0.000000, 0.000000),\n"
                              "                                      (0.000000, 1.000000, 0.000000, 0.000000),\n"
                              "                                      (0.000000, 0.000000, 1.000000, 0.000000),\n"
                              "                                      (0.000000, 2.000000, 5.000000, 1.000000))\n"
                              "        uniform token[] xformOpOrder = [\"xformOp:transform\"]\n"));

    // A scene of one camera has no Materials scope.
    QTemporaryDir dir;
    ExportProbe view;
    view.append(p);
    const QByteArray layer = exported(view, dir.filePath(QStringLiteral("camera.usda")));
    QVERIFY(layer.contains("def Camera \"_1_Front_Camera\""));
    QVERIFY(!layer.contains("Materials"));
}

void TestUsdExport::meshRecords()
{
    UsdMesh mesh;
    mesh.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {-0.5f, 0.25f}, {1, 1.5f}, {0.5f, 0.5f});
    mesh.addTriangle({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0}, {0, 0}, {0, 0});
    QCOMPARE(mesh.points.size(), size_t(6));
    const std::array<float, 3> up{0, 1, 0};
    for (const auto &normal : mesh.normals)
        QCOMPARE(normal, up);
    QCOMPARE(mesh.uvs[0], (std::array<double, 2>{0.0, 0.25}));
    QCOMPARE(mesh.uvs[1], (std::array<double, 2>{1.0, 1.0}));

    // Long index lists wrap after 24 items, each line ending in the separator.
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject grid = solidPlane(QStringLiteral("Grid"), 1.0f, 1.0f);
    grid.planeULines = 4;
    view.append(grid);
    const QByteArray text = exported(view, dir.filePath(QStringLiteral("grid.usda")));
    QVERIFY2(text.contains("int[] faceVertexCounts = [3, 3, 3, 3, 3, 3, 3, 3, 3, 3]\n"), text.left(600).constData());
    QVERIFY(text.contains(", 22, 23, \n            24, 25, "));
}

void TestUsdExport::failures()
{
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath(QStringLiteral("file")), "x"));
    ExportProbe view;
    GuideObject hidden = guideImage(QStringLiteral("Hidden"));
    hidden.visible = false;
    view.append(hidden);
    view.append(objectOfKind(10, QStringLiteral("Comment")));
    GuideObject guide = guideImage(QStringLiteral("Guide"));
    view.append(guide);
    view.setShowObjects(false);
    QString error;
    QVERIFY(!view.exportUsda(dir.filePath(QStringLiteral("empty.usda")), &error));
    QCOMPARE(error, QStringLiteral("No visible mesh objects or projectors are available for USD export."));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"file"});

    view.setShowObjects(true);
    QVERIFY(!view.exportUsda(dir.filePath(QStringLiteral("file/sub/scene.usda")), &error));
    QCOMPARE(error, QStringLiteral("Could not create export folder:\n%1")
                        .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("file/sub")))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.usda")));
    QVERIFY(!view.exportUsda(dir.filePath(QStringLiteral("taken.usda")), &error));
    QVERIFY2(error.startsWith(QLatin1String("Could not save USD file:\n")) && error.size() > 25, qPrintable(error));

    // An empty base name puts rendered textures under the default name.
    QVERIFY(view.exportUsda(dir.filePath(QStringLiteral("out/.usda")), nullptr));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("out/tarvolent_scene_textures/3__3_Guide.png"))));
}

void TestUsdExport::failedWriteKeepsThePreviousLayer()
{
    QTemporaryDir dir;
    const QString mismatch = failedWriteMismatch(dir.filePath(QStringLiteral("large.usda")), 200000,
                                                 QStringLiteral("large"), QStringLiteral("Could not save USD file:\n"),
                                                 limitedExport);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

EXPORT_FILE_TEST_MAIN(TestUsdExport, limitedExport)

#include "tst_usd_export.moc"
