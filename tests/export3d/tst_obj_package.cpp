// The OBJ/MTL package: golden files of small scenes read back by assimp and by an
// independent Python reader, names, shared entries, the object filter, texture files,
// the failure messages, and failed writes that keep the previous package whole.
#include <QtTest>

#include "tests/export3d/obj_package_fixtures.h"

#include "platform/gpu/GpuDevice.h"
#include "scene/geometry/ObjectCapabilities.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <numbers>

using namespace obj_test;

// QtTest keeps the data columns by meta type, and geometryByKind has a column of whole objects.
// The macro must stand at global scope, ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(D3D11SceneWidget::GuideObject)

namespace {

// The pixel at 0, 0 has the first colour. The format is the one that the tests convert the files
// to when reading them back, so the images can be compared directly.
QImage checkerImage(int width, int height, const QColor &a, const QColor &b)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, (x + y) % 2 ? b : a);
    return image;
}

// The plane is 2 m wide and 1 m high. Given a null image it stays a plane without a texture, which
// the "Blank" object relies on.
GuideObject texturedPlane(const QString &name, const QImage &image)
{
    GuideObject plane = objectOfKind(1, name);
    plane.halfWidth = 1.0f;
    plane.halfHeight = 0.5f;
    plane.image = image;
    plane.textureVisible = true;
    return plane;
}

// Two triangles of a 1 m square on the floor, sharing the diagonal.
QList<D3D11SceneWidget::ColorVertex> floorSquare()
{
    // The corners (0, 0, 0) and (1, 0, 1) occur in both triangles, so six vertices must shrink to
    // four positions in the file. Their order makes both faces look upwards.
    return {colorVertex(0, 0, 0), colorVertex(1, 0, 1), colorVertex(1, 0, 0),
            colorVertex(0, 0, 0), colorVertex(0, 0, 1), colorVertex(1, 0, 1)};
}

// The small scenes kept as golden files.
void buildGoldenScene(ExportProbe &view, const QString &scene)
{
    // The name also serves as the base name of the golden files. An unknown name leaves the view
    // empty, and its export then fails.
    if (scene == QLatin1String("plane")) {
        GuideObject plane = texturedPlane(QStringLiteral("Screen"), checkerImage(4, 2, Qt::red, Qt::blue));
        // One line across u divides the plane into two cells, which gives the four triangles
        // expected in the test's data.
        plane.planeULines = 1;
        plane.positionX = 0.5f;
        plane.positionY = 1.5f;
        plane.positionZ = -2.0f;
        view.append(plane);
    } else if (scene == QLatin1String("flipped_mesh")) {
        GuideObject mesh = objectOfKind(6, QStringLiteral("Floor Tile"));
        mesh.sourceFilePath = QStringLiteral("tile.obj");
        mesh.meshColorVertices = floorSquare();
        // Half sizes that fit the square, which reaches from 0 to 1 in x and z and has no height
        // of its own.
        mesh.halfWidth = 0.5f;
        mesh.halfHeight = 0.001f;
        mesh.halfDepth = 0.5f;
        mesh.flipNormals = true;
        mesh.meshColor = QColor(200, 100, 50);
        mesh.positionY = 0.25f;
        view.append(mesh);
    } else if (scene == QLatin1String("dxf_lines")) {
        GuideObject dxf = objectOfKind(7, QStringLiteral("Stage Outline"));
        // The vertices are read in pairs, one segment for each pair: three segments that close a
        // triangle.
        dxf.meshColorVertices = {colorVertex(0, 0, 0), colorVertex(2, 0, 0), colorVertex(2, 0, 0),
                                 colorVertex(2, 0, -1), colorVertex(2, 0, -1), colorVertex(0, 0, 0)};
        dxf.positionX = 1.0f;
        view.append(dxf);
    } else if (scene == QLatin1String("curve")) {
        GuideObject curve = objectOfKind(8, QStringLiteral("Rail"));
        D3D11SceneWidget::CurvePoint a, b;
        // The handles lie on their anchors and are marked linear, so the rail is a straight line
        // from one point to the other.
        a.anchor = a.inHandle = a.outHandle = {0.0f, 0.0f, 0.0f};
        b.anchor = b.inHandle = b.outHandle = {2.0f, 0.0f, -1.0f};
        a.handlesLinear = b.handlesLinear = true;
        curve.curvePoints = {a, b};
        // The extrusion is what gives the curve faces. Without it a curve is written as lines, as
        // the row "curve without wall" shows.
        curve.curveExtrude = 500.0f;
        curve.meshColor = QColor(20, 40, 60);
        view.append(curve);
    }
}

QString exportPath(const QTemporaryDir &dir, const QString &name)
{
    return dir.filePath(name);
}

// Hidden files are listed too, so a temporary file left behind by a failed export would break the
// comparisons with exact lists.
QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A scene that writes an OBJ of about a megabyte and an MTL of a few kilobytes, or (with
// manyMaterials) an OBJ of about 150 kB and an MTL of about 300 kB.
void buildLargeScene(ExportProbe &view, bool manyMaterials)
{
    // Two thousand equal planes share their positions and texture coordinates, so the OBJ grows
    // slowly, while every object adds a material of its own to the MTL.
    if (manyMaterials) {
        for (int i = 0; i < 2000; ++i)
            view.append(solidPlane(QStringLiteral("P"), 0.5f, 0.5f));
        return;
    }
    GuideObject plane = solidPlane(QStringLiteral("Grid"), 4.0f, 4.0f);
    // A hundred lines make 101 cells each way, that is 10201 cells or 20402 triangles, all under a
    // single material.
    plane.planeULines = 100;
    plane.planeVLines = 100;
    view.append(plane);
}

// The child side of the failed-write tests: exports under a file size limit, with the
// signal that the limit raises ignored, so the write itself fails.
int limitedExportChild(int argc, char **argv)
{
    // The arguments after the mode switch are the target folder, the limit in bytes and the scene
    // to build, in the order in which the parent test passes them.
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const rlim_t limit = rlim_t(std::strtoull(argv[3], nullptr, 10));
    const bool manyMaterials = std::strcmp(argv[4], "mtl") == 0;
    gpu::prepareApplication();
    QApplication app(argc, argv);
    ExportProbe view;
    buildLargeScene(view, manyMaterials);
    std::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are set. They cannot be raised again without privileges,
    // which does no harm here because the process ends after this one export.
    const rlimit fileSize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        return 3;
    QString error;
    const bool written = view.exportObjPackage(QDir(folder).filePath(QStringLiteral("big.obj")), &error, false, false,
                                               false, false, {});
    // The message goes to standard output, where the parent compares its beginning. Any other text
    // printed there before it would break that comparison.
    std::fputs(error.toUtf8().constData(), stdout);
    // The codes are turned round: 0 means that the export failed as wanted, 1 that it succeeded in
    // spite of the limit. The 3 above means that the limit could not be set.
    return written ? 1 : 0;
}

} // namespace

class TestObjPackage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goldenPackages_data();
    void goldenPackages();
    void sanitizedNames_data();
    void sanitizedNames();
    void groupNames();
    void sharedEntries();
    void objectFilter();
    void baseNames();
    void geometryByKind_data();
    void geometryByKind();
    void viewerSurfaces();
    void materials();
    void textureFiles();
    void progressReports();
    void nothingToExport();
    void openFailures();
    void failedWritesKeepThePreviousPackage_data();
    void failedWritesKeepThePreviousPackage();
};

void TestObjPackage::goldenPackages_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("faces");
    // The vertex count after equal corners are joined. The plane's 2 x 1 cells have 3 x 2 = 6
    // corners. The rail's 32 steps have 33 points, so two rows make 66 vertices, and 32 cells of
    // two triangles make 64 faces.
    QTest::addColumn<int>("assimpVertices");
    // Extra arguments for the Python reader. Only the plane uses them, to have its texture
    // directions tested against x and y.
    QTest::addColumn<QStringList>("checks");
    // A plane of 2 x 1 cells: 4 triangles on 6 shared corners; v grows with y.
    QTest::newRow("plane") << "plane" << "_1_Screen" << 4 << 6
                           << QStringList{"--planar", "_1_Screen", "x", "y"};
    QTest::newRow("flipped mesh") << "flipped_mesh" << "_1_Floor_Tile" << 2 << 4 << QStringList{};
    // Line elements are counted as faces here: three segments on three shared points.
    QTest::newRow("DXF lines") << "dxf_lines" << "_1_Stage_Outline" << 3 << 3 << QStringList{};
    // 32 samples along the rail, a wall of one row between them.
    QTest::newRow("curve") << "curve" << "_1_Rail" << 64 << 66 << QStringList{};
}

void TestObjPackage::goldenPackages()
{
    QFETCH(QString, scene);
    QFETCH(QString, group);
    QFETCH(int, faces);
    QFETCH(int, assimpVertices);
    QFETCH(QStringList, checks);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExportProbe view;
    buildGoldenScene(view, scene);
    QString error;
    QVERIFY2(view.exportObjPackage(exportPath(dir, scene + ".obj"), &error, false, false, false, false, {}),
             qPrintable(error));

    // The golden text fixes the exact bytes, while assimp and the Python script read the same
    // files on their own. A golden file that was itself wrong would still have to satisfy both
    // readers.
    const QString mismatch = goldenMismatch(dir.path(), scene);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    const AssimpCounts counts = assimpInfo(dir.filePath(scene + ".obj"));
    QVERIFY2(counts.ok, "assimp info failed");
    QCOMPARE(counts.faces, faces);
    // Checked before the counts so that a wrong group name fails with the list of names found,
    // rather than with a pair of zeros.
    QVERIFY2(counts.meshes.contains(group), qPrintable(counts.meshes.keys().join(',')));
    QCOMPARE(counts.meshes.value(group), std::make_pair(assimpVertices, faces));

    const ToolRun check = pythonCheck(dir.filePath(scene + ".obj"), checks);
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

void TestObjPackage::sanitizedNames_data()
{
    // The second argument of the call under test is the substitute, object_7, expected whenever no
    // usable character is left.
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("expected");
    QTest::newRow("space") << "Stage Wall" << "Stage_Wall";
    // A name may not begin with a digit, so an underscore is put before it.
    QTest::newRow("leading digit") << "3_Stage Wall" << "_3_Stage_Wall";
    QTest::newRow("accented letter kept") << "Écran gauche" << "Écran_gauche";
    QTest::newRow("CJK kept") << "무대 벽" << "무대_벽";
    // This letter takes two UTF-16 units in a QString. It is kept only if the name is examined by
    // whole code points, since neither half counts as a letter by itself.
    QTest::newRow("outside the basic plane") << QString::fromUtf8("\xF0\xA0\x80\x80 wall") << QString::fromUtf8("\xF0\xA0\x80\x80_wall");
    QTest::newRow("punctuation only") << "!?-- ." << "object_7";
    QTest::newRow("blank") << "   " << "object_7";
    QTest::newRow("runs fold") << "a -- b__c" << "a_b_c";
    QTest::newRow("edges stripped") << "__(Wall)__" << "Wall";
    // Shows the order of the steps. The minus becomes an underscore and is stripped from the edge,
    // leaving "5_m"; only then is the leading digit noticed and given its underscore.
    QTest::newRow("digit after stripping") << "-5 m" << "_5_m";
    QTest::newRow("other numerals are not digits") << "½ wall" << "wall";
    // Each run of characters that are not allowed becomes one underscore, so "</" counts once, and
    // those at the two ends are dropped.
    QTest::newRow("markup") << "<b>Wall</b>" << "b_Wall_b";
}

void TestObjPackage::sanitizedNames()
{
    QFETCH(QString, candidate);
    QFETCH(QString, expected);
    QCOMPARE(sanitizeExportName(candidate, QStringLiteral("object_7")), expected);
}

void TestObjPackage::groupNames()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.append(solidPlane(QStringLiteral("Left"), 1.0f, 1.0f));
    // An object without a name is called after its position, "Object 2", and then gets the
    // position in front like the others.
    view.append(solidPlane(QString(), 1.0f, 1.0f));
    view.append(solidPlane(QStringLiteral("  Stage Wall "), 1.0f, 1.0f));
    QString error;
    QVERIFY(view.exportObjPackage(dir.filePath("names.obj"), &error, false, false, false, false, {}));
    const ObjText all = parseObj(readAll(dir.filePath("names.obj")));
    QCOMPARE(all.objectLines, (QStringList{"_1_Left", "_2_Object_2", "_3_Stage_Wall"}));
    // Materials take the base name of the file and the object's position, not the object's name,
    // so equal object names cannot clash here.
    QCOMPARE(all.groups[2].material, QStringLiteral("names_3_material"));

    // One selected object keeps its own name; two get their positions.
    view.setSelection({2}, 2);
    QVERIFY(view.exportObjPackage(dir.filePath("one.obj"), &error, true, false, false, false, {}));
    QCOMPARE(parseObj(readAll(dir.filePath("one.obj"))).objectLines, QStringList{"Stage_Wall"});
    // The second object of the selection keeps the number 3: numbers come from the place in the
    // whole list, not in the selection.
    view.setSelection({0, 2}, 2);
    QVERIFY(view.exportObjPackage(dir.filePath("two.obj"), &error, true, false, false, false, {}));
    QCOMPARE(parseObj(readAll(dir.filePath("two.obj"))).objectLines, (QStringList{"_1_Left", "_3_Stage_Wall"}));
}

// Corners with equal written values share one entry, even across objects. The counts below would
// grow if each object wrote its own.
void TestObjPackage::sharedEntries()
{
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject mesh = objectOfKind(6, QStringLiteral("Tile"));
    mesh.meshColorVertices = floorSquare();
    mesh.halfWidth = mesh.halfDepth = 0.5f;
    view.append(mesh);
    QString error;
    QVERIFY(view.exportObjPackage(dir.filePath("tile.obj"), &error, false, false, false, false, {}));
    const ObjText one = parseObj(readAll(dir.filePath("tile.obj")));
    QCOMPARE(one.groups[0].faces.size(), size_t(2));
    QCOMPARE(one.positions.size(), size_t(4));

    // The same tile again, moved by less than the quantum, adds no entries at all.
    mesh.name = QStringLiteral("Tile copy");
    // The file has six decimals, so the quantum is 1e-6. A shift of 4e-7 is less than half of that
    // and rounds away: 0.0000004 is written as 0.000000.
    mesh.positionX = 4e-7f;
    view.append(mesh);
    QVERIFY(view.exportObjPackage(dir.filePath("tiles.obj"), &error, false, false, false, false, {}));
    const ObjText two = parseObj(readAll(dir.filePath("tiles.obj")));
    QCOMPARE(two.positions.size(), size_t(4));
    QCOMPARE(two.texCoords.size(), one.texCoords.size());
    // Equal faces mean equal indices, so the second group points at the very entries that the
    // first one wrote.
    QCOMPARE(two.groups[1].faces, two.groups[0].faces);
}

void TestObjPackage::objectFilter()
{
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject guide = texturedPlane(QStringLiteral("Guide"), checkerImage(2, 2, Qt::white, Qt::black));
    // Of kind 0 but with a picture, unlike the plane at the end of the list. This is the object
    // that leaves the export when the objects are switched off.
    guide.kind = 0;
    view.append(guide);
    GuideObject hidden = solidPlane(QStringLiteral("Hidden"), 1.0f, 1.0f);
    hidden.visible = false;
    view.append(hidden);
    // Measurements and notes are visible in the view but have no mesh, so positions 3 and 4 are
    // missing from both lists below, as is the hidden plane at 2.
    view.append(objectOfKind(9, QStringLiteral("Measure")));
    GuideObject comment = objectOfKind(10, QStringLiteral("Note"));
    comment.annotationText = QStringLiteral("Rig here");
    view.append(comment);
    view.append(solidPlane(QStringLiteral("Wall"), 1.0f, 1.0f));

    QString error;
    QVERIFY(view.exportObjPackage(dir.filePath("shown.obj"), &error, false, false, false, false, {}));
    QCOMPARE(parseObj(readAll(dir.filePath("shown.obj"))).objectLines, (QStringList{"_1_Guide", "_5_Wall"}));
    // The switch takes away the guide but leaves the plane of kind 1, which is still numbered 5.
    view.setShowObjects(false);
    QVERIFY(view.exportObjPackage(dir.filePath("hidden.obj"), &error, false, false, false, false, {}));
    QCOMPARE(parseObj(readAll(dir.filePath("hidden.obj"))).objectLines, QStringList{"_5_Wall"});
    // Materials are numbered by list position, hidden objects included.
    QVERIFY(readAll(dir.filePath("hidden.mtl")).startsWith("newmtl hidden_5_material\n"));
}

void TestObjPackage::baseNames()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.append(solidPlane(QStringLiteral("Wall"), 1.0f, 1.0f));
    QString error;
    // A path with nothing before its extension has an empty base name, so both files fall back to
    // "3d_view".
    QVERIFY(view.exportObjPackage(dir.filePath(".obj"), &error, false, false, false, false, {}));
    QCOMPARE(fileNames(dir.path()), (QStringList{"3d_view.mtl", "3d_view.obj"}));
    QVERIFY(readAll(dir.filePath("3d_view.obj")).startsWith("# Tarvolent Guide 3D View OBJ\nmtllib 3d_view.mtl\n\n"));
    // The material name may not start with a digit and gains an underscore, while the file names
    // and the mtllib line keep the plain form.
    QVERIFY(readAll(dir.filePath("3d_view.mtl")).startsWith("newmtl _3d_view_1_material\n"));

    QTemporaryDir other;
    // Only the last extension is dropped: "stage.v2.glb" gives the base "stage.v2". The given
    // extension does not decide the format, since an .obj and an .mtl are written in any case.
    QVERIFY(view.exportObjPackage(other.filePath("stage.v2.glb"), &error, false, false, false, false, {}));
    QCOMPARE(fileNames(other.path()), (QStringList{"stage.v2.mtl", "stage.v2.obj"}));
    QVERIFY(readAll(other.filePath("stage.v2.obj")).contains("mtllib stage.v2.mtl\n"));
}

void TestObjPackage::geometryByKind_data()
{
    QTest::addColumn<GuideObject>("object");
    // Tells whether the object gives anything to export. Where it is false the whole export has to
    // fail, because the object is alone in the scene.
    QTest::addColumn<bool>("counts");
    // A value of -1 asks for at least one face without fixing the number. The other values are
    // exact.
    QTest::addColumn<int>("faces");
    QTest::addColumn<int>("lines");

    GuideObject person = objectOfKind(5, QStringLiteral("Person"));
    // A person is exported as a box: six sides of two triangles each.
    QTest::newRow("person box") << person << true << 12 << 0;
    QTest::newRow("camera") << objectOfKind(4, QStringLiteral("Camera")) << false << 0 << 0;
    QTest::newRow("mesh without vertices") << objectOfKind(6, QStringLiteral("Empty")) << false << 0 << 0;

    GuideObject sphere = objectOfKind(6, QStringLiteral("Sphere"));
    sphere.isSphere = true;
    sphere.sphereSegments = 8;
    sphere.sphereRings = 4;
    sphere.meshColorVertices = floorSquare(); // only its presence matters for a preset
    // The preset's own triangles, not the two stored ones.
    QTest::newRow("sphere preset") << sphere << true << 80 << 0;

    GuideObject oneVertex = objectOfKind(7, QStringLiteral("Dot"));
    // A segment needs two vertices, so a single one leaves nothing to draw, and the object counts
    // as empty.
    oneVertex.meshColorVertices = {colorVertex(0, 0, 0)};
    QTest::newRow("DXF of one vertex") << oneVertex << false << 0 << 0;
    GuideObject thick = objectOfKind(7, QStringLiteral("Thick"));
    thick.meshColorVertices = {colorVertex(0, 0, 0), colorVertex(1, 0, 0)};
    // The extrusion turns the segment into faces, and the line element disappears; the expected
    // number of lines is zero.
    thick.dxfExtrude = 100.0f;
    QTest::newRow("DXF extruded") << thick << true << -1 << 0;

    GuideObject flatCurve = objectOfKind(8, QStringLiteral("Path"));
    D3D11SceneWidget::CurvePoint a, b;
    // Only the second point is moved, to x = 1. No extrusion is set, so the curve comes out as 32
    // line segments and no faces.
    b.anchor = b.inHandle = b.outHandle = {1.0f, 0.0f, 0.0f};
    flatCurve.curvePoints = {a, b};
    QTest::newRow("curve without wall") << flatCurve << true << 0 << 32;
    GuideObject point = objectOfKind(8, QStringLiteral("Point"));
    point.curvePoints = {a};
    QTest::newRow("curve of one point") << point << false << 0 << 0;
}

void TestObjPackage::geometryByKind()
{
    QFETCH(GuideObject, object);
    QFETCH(bool, counts);
    QFETCH(int, faces);
    QFETCH(int, lines);

    QTemporaryDir dir;
    ExportProbe view;
    view.append(object);
    QString error;
    // Success itself is compared with the column, so an empty object that is exported and a real
    // one that is refused both fail here.
    QCOMPARE(view.exportObjPackage(dir.filePath("kind.obj"), &error, false, false, false, false, {}), counts);
    if (!counts) {
        QCOMPARE(error, QStringLiteral("No visible mesh objects are available for OBJ export."));
        return;
    }
    const ObjText text = parseObj(readAll(dir.filePath("kind.obj")));
    QCOMPARE(text.groups.size(), size_t(1));
    if (faces >= 0)
        QCOMPARE(int(text.groups[0].faces.size()), faces);
    else
        QVERIFY(!text.groups[0].faces.empty());
    QCOMPARE(int(text.groups[0].lines.size()), lines);
    const ToolRun check = pythonCheck(dir.filePath("kind.obj"));
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

void TestObjPackage::viewerSurfaces()
{
    // The viewer takes the renderer's surface: a flipped plane keeps its u there, while the
    // plain package mirrors it with the winding.
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject plane = solidPlane(QStringLiteral("Wall"), 1.0f, 0.5f);
    plane.flipNormals = true;
    view.append(plane);
    QString error;
    QVERIFY(view.exportObjPackage(dir.filePath("scene.obj"), &error, false, false, true, true, {}));
    QVERIFY(view.exportObjPackage(dir.filePath("plain.obj"), &error, false, false, false, false, {}));
    const ObjText viewer = parseObj(readAll(dir.filePath("scene.obj")));
    const ObjText plain = parseObj(readAll(dir.filePath("plain.obj")));
    // The renderer's own triangle list serves as the reference, three consecutive vertices for
    // each face.
    const QList<TexturedColorVertex> surface = D3D11SceneWidget::objectColorTriangles(view.object(0));
    QCOMPARE(viewer.groups[0].faces.size(), size_t(surface.size() / 3));
    QCOMPARE(viewer.groups[0].material, QStringLiteral("scene_1_material"));
    for (qsizetype k = 0; k < surface.size(); ++k) {
        // Vertex k is corner k % 3 of face k / 3, so vertex 7 is the middle corner of the third
        // face. The exporter must therefore keep the order of both triangles and corners.
        const auto corner = viewer.groups[0].faces[size_t(k / 3)][size_t(k % 3)];
        const Vector3 p = viewer.position(corner.first);
        // OBJ indices count from one, hence the subtraction before the array is used.
        const auto uv = viewer.texCoords[size_t(corner.second - 1)];
        QVERIFY(qAbs(p.x - surface[k].x) < 1e-6f && qAbs(p.y - surface[k].y) < 1e-6f);
        // The two sides count v from opposite edges, so a v of 0.25 on the surface is written as
        // 0.75.
        QVERIFY(qAbs(uv.first - surface[k].u) < 1e-6f && qAbs(uv.second - (1.0f - surface[k].v)) < 1e-6f);
        const auto plainCorner = plain.groups[0].faces[size_t(k / 3)][size_t(k % 3)];
        // The plain package mirrors u for the flipped plane, so the same corner has 1 - u there.
        // This comparison also needs both packages to list their corners in the same order.
        QVERIFY(qAbs(plain.texCoords[size_t(plainCorner.second - 1)].first - (1.0f - surface[k].u)) < 1e-6f);
    }
}

void TestObjPackage::materials()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.append(solidPlane(QStringLiteral("Plane"), 1.0f, 1.0f));
    GuideObject wall = objectOfKind(2, QStringLiteral("Wall"));
    view.append(wall);
    view.append(objectOfKind(5, QStringLiteral("Person")));
    GuideObject red = objectOfKind(5, QStringLiteral("Red Person"));
    // The same kind as the object before it, but with a colour set, which has to win over the
    // default for persons.
    red.meshColor = QColor(255, 0, 0);
    view.append(red);
    GuideObject dxf = objectOfKind(7, QStringLiteral("Lines"));
    dxf.meshColorVertices = {colorVertex(0, 0, 0), colorVertex(1, 0, 0)};
    view.append(dxf);
    QString error;
    QVERIFY(view.exportObjPackage(dir.filePath("m.obj"), &error, false, false, false, false, {}));
    const QByteArray mtl = readAll(dir.filePath("m.mtl"));
    // Ambient and diffuse colour are equal, and the remaining lines are the same for all five
    // materials. The helper needs only the name and the colour.
    const auto block = [](const char *name, const char *colour) {
        return QByteArray("newmtl ") + name + "\nillum 2\nKa " + colour + "\nKd " + colour
               + "\nKs 0.000000 0.000000 0.000000\nNs 0.000000\nd 1.000000\n\n";
    };
    // The whole file is compared, so order and blank lines count too. Colours are bytes divided by
    // 255: 190 / 255 = 0.745098, and 255 gives 1.000000.
    QCOMPARE(mtl, block("m_1_material", "0.745098 0.760784 0.760784") + block("m_2_material", "0.494118 0.517647 0.517647")
                      + block("m_3_material", "0.290196 0.478431 0.768627")
                      + block("m_4_material", "1.000000 0.000000 0.000000")
                      + block("m_5_material", "0.627451 0.650980 0.658824"));
}

void TestObjPackage::textureFiles()
{
    QTemporaryDir dir;
    ExportProbe view;
    // The three pictures differ in size as well as in colour, so a file written for the wrong
    // object or with its sides exchanged cannot pass.
    const QImage first = checkerImage(3, 2, Qt::red, Qt::green);
    const QImage second = checkerImage(2, 3, Qt::blue, Qt::yellow);
    const QImage third = checkerImage(1, 1, Qt::magenta, Qt::magenta);
    view.append(texturedPlane(QStringLiteral("Wall"), first));
    // The exclamation mark is removed from the file name, which leaves "Wall" a second time. The
    // next name differs only in its case, which a file system that ignores case would take for the
    // same file.
    view.append(texturedPlane(QStringLiteral("Wall!"), second));
    view.append(texturedPlane(QStringLiteral("wall"), third));
    // An object with a null picture gets no file and no map line. It keeps the plane's default
    // colour, while textured materials are white so that the picture is not tinted.
    GuideObject blank = texturedPlane(QStringLiteral("Blank"), QImage());
    view.append(blank);
    QString error;
    QVERIFY(view.exportObjPackage(dir.filePath("tex.obj"), &error, false, false, false, false, {}));
    // The first keeps the plain name; names that would replace it are made unique.
    QCOMPARE(fileNames(dir.path()),
             (QStringList{"tex.mtl", "tex.obj", "tex_Wall.png", "tex_Wall_2.png", "tex_wall_3.png"}));
    // A PNG may load in another pixel format, so it is converted before the two images are
    // compared.
    QCOMPARE(QImage(dir.filePath("tex_Wall.png")).convertToFormat(QImage::Format_RGBA8888), first);
    QCOMPARE(QImage(dir.filePath("tex_Wall_2.png")).convertToFormat(QImage::Format_RGBA8888), second);
    QCOMPARE(QImage(dir.filePath("tex_wall_3.png")).convertToFormat(QImage::Format_RGBA8888), third);
    const QByteArray mtl = readAll(dir.filePath("tex.mtl"));
    QVERIFY(mtl.contains("newmtl tex_1_material\nillum 2\nKa 1.000000 1.000000 1.000000\nKd 1.000000 1.000000 "
                         "1.000000\nKs 0.000000 0.000000 0.000000\nNs 0.000000\nd 1.000000\nmap_Kd tex_Wall.png\n\n"));
    QVERIFY(mtl.contains("map_Kd tex_Wall_2.png\n"));
    QVERIFY(mtl.contains("newmtl tex_4_material\nillum 2\nKa 0.745098"));
    const ToolRun check = pythonCheck(dir.filePath("tex.obj"));
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));

    // The viewer's files are named after their materials.
    QTemporaryDir viewerDir;
    // Here the file name is the base "scene" followed by the material name "scene_1_material",
    // which explains the doubled word. Object names play no part in it, so there are no clashes to
    // resolve.
    QVERIFY(view.exportObjPackage(viewerDir.filePath("scene.obj"), &error, false, false, true, true, {}));
    QCOMPARE(fileNames(viewerDir.path()), (QStringList{"scene.mtl", "scene.obj", "scene_scene_1_material.png",
                                                        "scene_scene_2_material.png", "scene_scene_3_material.png"}));
}

void TestObjPackage::progressReports()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.append(texturedPlane(QStringLiteral("Big"), checkerImage(1500, 1000, Qt::red, Qt::white)));
    GuideObject hidden = solidPlane(QStringLiteral("Hidden"), 1.0f, 1.0f);
    hidden.visible = false;
    view.append(hidden);
    view.append(solidPlane(QStringLiteral("Wall"), 1.0f, 1.0f));
    QList<std::pair<int, QString>> reports;
    QString error;
    QVERIFY(view.exportObjPackage(dir.filePath("scene.obj"), &error, false, false, true, true,
                                  [&](int percent, const QString &text) { reports.append({percent, text}); }));
    QList<std::pair<int, QString>> meshes;
    // The number of texture reports is not fixed, so they are separated from the mesh reports, and
    // each must equal the one expected text. It counts 1 / 3 because all objects in the list are
    // counted, not just those with pictures.
    for (const auto &report : reports) {
        if (report.second.startsWith(QLatin1String("Generating")))
            meshes.append(report);
        else
            QCOMPARE(report, std::make_pair(0, QStringLiteral("Preparing texture files 1 / 3\nBig · 1500 × 1000 px")));
    }
    // The percentage is the number of objects already done, rounded down: 0 / 3, 1 / 3 and 2 / 3
    // give 0, 33 and 66. The hidden object still takes its turn in the count.
    QCOMPARE(meshes, (QList<std::pair<int, QString>>{
                         {0, "Generating object meshes, UVs, and materials 1 / 3\nBig"},
                         {33, "Generating object meshes, UVs, and materials 2 / 3\nHidden"},
                         {66, "Generating object meshes, UVs, and materials 3 / 3\nWall"}}));
    // The picture encoded on the worker is the object's.
    QCOMPARE(QImage(dir.filePath("scene_scene_1_material.png")).convertToFormat(QImage::Format_RGBA8888),
             view.object(0).image);
}

void TestObjPackage::nothingToExport()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.append(objectOfKind(6, QStringLiteral("Empty mesh")));
    view.append(objectOfKind(4, QStringLiteral("Camera")));
    QString error;
    QVERIFY(!view.exportObjPackage(dir.filePath("none.obj"), &error, false, false, false, false, {}));
    QCOMPARE(error, QStringLiteral("No visible mesh objects are available for OBJ export."));
    // The refusal comes without a trace: not even an empty OBJ or MTL file may appear.
    QCOMPARE(fileNames(dir.path()), QStringList());

    // An earlier package under that name stays as it was.
    QVERIFY(writeAll(dir.filePath("none.obj"), "old obj\n"));
    QVERIFY(!view.exportObjPackage(dir.filePath("none.obj"), &error, false, false, false, false, {}));
    QCOMPARE(readAll(dir.filePath("none.obj")), QByteArray("old obj\n"));
    QCOMPARE(fileNames(dir.path()), QStringList{"none.obj"});

    // Cleared so that the next comparison cannot be met by the text of the earlier failure.
    error.clear();
    QVERIFY(!view.exportObjPackage(dir.filePath("sel.obj"), &error, true, false, false, false, {}));
    QCOMPARE(error, QStringLiteral("No 3D object is selected for OBJ export."));
    // Now there is a selection, but neither object in it has a mesh. This must be told apart from
    // an empty selection, which has its own message above.
    view.setSelection({0, 1}, 0);
    QVERIFY(!view.exportObjPackage(dir.filePath("sel.obj"), &error, true, false, false, false, {}));
    QCOMPARE(error, QStringLiteral("No selected visible mesh objects are available for OBJ export."));
    // A null error is allowed.
    QVERIFY(!view.exportObjPackage(dir.filePath("sel.obj"), nullptr, true, false, false, false, {}));
    QCOMPARE(fileNames(dir.path()), QStringList{"none.obj"});
}

void TestObjPackage::openFailures()
{
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath("file"), "x"));
    ExportProbe view;
    view.append(solidPlane(QStringLiteral("Wall"), 1.0f, 1.0f));
    QString error;
    QVERIFY(!view.exportObjPackage(dir.filePath("file/scene.obj"), &error, false, false, false, false, {}));
    // The fixed text is 25 characters long with its line break, so a larger size proves that the
    // system's reason was added.
    QVERIFY2(error.startsWith(QLatin1String("Could not save OBJ file:\n")) && error.size() > 25, qPrintable(error));
    QCOMPARE(fileNames(dir.path()), QStringList{"file"});
}

void TestObjPackage::failedWritesKeepThePreviousPackage_data()
{
    QTest::addColumn<QString>("mode");
    // The limit lies between the sizes of the two files. In the first row the OBJ is too large and
    // the MTL would fit; in the second the OBJ fits and the MTL does not.
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("message");
    QTest::newRow("OBJ too large") << "obj" << "200000" << "Could not save OBJ file:\n";
    QTest::newRow("MTL too large") << "mtl" << "250000" << "Could not save MTL file:\n";
}

void TestObjPackage::failedWritesKeepThePreviousPackage()
{
    QFETCH(QString, mode);
    QFETCH(QString, limit);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // Both earlier files must survive in both rows. When only the MTL fails, the new OBJ has
    // already been written in full, so it may not replace the old one before the MTL is complete
    // too.
    QVERIFY(writeAll(dir.filePath("big.obj"), "previous obj\n"));
    QVERIFY(writeAll(dir.filePath("big.mtl"), "previous mtl\n"));

    // The test program starts itself with four arguments, which main recognises by the count of
    // five. A separate process keeps the limit away from this one, and forwarded error output
    // keeps warnings out of the compared text.
    const ToolRun child = runTool(QCoreApplication::applicationFilePath(),
                                  {QStringLiteral("--limited-export"), dir.path(), limit, mode},
                                  QProcess::ForwardedErrorChannel);
    QVERIFY2(child.exitCode == 0, qPrintable(QStringLiteral("exit %1: %2").arg(child.exitCode).arg(child.output)));
    QVERIFY2(child.output.startsWith(message), qPrintable(child.output));
    // The device's own text says why.
    QVERIFY2(child.output.contains(QLatin1String("too large"), Qt::CaseInsensitive), qPrintable(child.output));
    QCOMPARE(readAll(dir.filePath("big.obj")), QByteArray("previous obj\n"));
    QCOMPARE(readAll(dir.filePath("big.mtl")), QByteArray("previous mtl\n"));
    // The listing includes hidden files, so no temporary file of the failed export may remain.
    QCOMPARE(fileNames(dir.path()), (QStringList{"big.mtl", "big.obj"}));

    // Without the limit the same scene writes both files.
    ExportProbe view;
    buildLargeScene(view, mode == QLatin1String("mtl"));
    QString error;
    QVERIFY2(view.exportObjPackage(dir.filePath("big.obj"), &error, false, false, false, false, {}), qPrintable(error));
    // Proves that the rows still test what they claim. If a change of format moved a file to the
    // other side of the limit, the child would fail on the wrong file or not at all, and this
    // shows why.
    const qint64 limitBytes = limit.toLongLong();
    const qint64 objSize = QFileInfo(dir.filePath("big.obj")).size();
    const qint64 mtlSize = QFileInfo(dir.filePath("big.mtl")).size();
    QVERIFY(mode == QLatin1String("obj") ? objSize > limitBytes && mtlSize < limitBytes
                                         : objSize < limitBytes && mtlSize > limitBytes);
}

int main(int argc, char **argv)
{
    // Examined before QtTest sees the arguments, which would reject the unknown switch. The child
    // then creates its own application object, so this must also come before the one below.
    if (argc == 5 && std::strcmp(argv[1], "--limited-export") == 0)
        return limitedExportChild(argc, argv);
    // Called before the application object is created, in the same order as in the child.
    gpu::prepareApplication();
    QApplication app(argc, argv);
    // Fixes the logical resolution at 96 dpi, so sizes derived from fonts do not depend on the
    // screen of the machine running the tests.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestObjPackage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_obj_package.moc"
