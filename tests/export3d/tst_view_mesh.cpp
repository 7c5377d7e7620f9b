// The view mesh of a projector: what it sees, in its image space, as OBJ with materials.
// A projector at the origin looks down -z with throw ratio 1 at 1000 x 500 pixels, so at a
// distance d its image is d wide and d / 2 high.
#include <QtTest>

#include "export3d/UvLut.h"
#include "export3d/ViewMesh.h"
#include "tests/export3d/obj_package_fixtures.h"

#include "platform/gpu/GpuDevice.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace obj_test;

namespace {

GuideObject lens()
{
    GuideObject p = projector(QStringLiteral("Projector"));
    p.resolutionWidth = 1000;
    p.resolutionHeight = 500;
    return p;
}

// A plane square to the lens at distance d, centred on the axis.
GuideObject facingPlane(const QString &name, float distance, float halfWidth, float halfHeight)
{
    GuideObject plane = solidPlane(name, halfWidth, halfHeight);
    plane.positionZ = -distance;
    return plane;
}

struct Extent {
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY, minZ = INFINITY, maxZ = -INFINITY;
};

Extent extentOf(const std::vector<Vector3> &points)
{
    Extent e;
    for (const Vector3 &p : points) {
        e.minX = std::min(e.minX, p.x);
        e.maxX = std::max(e.maxX, p.x);
        e.minY = std::min(e.minY, p.y);
        e.maxY = std::max(e.maxY, p.y);
        e.minZ = std::min(e.minZ, p.z);
        e.maxZ = std::max(e.maxZ, p.z);
    }
    return e;
}

struct Written {
    bool ok = false;
    QString error;
    QByteArray obj;
    ObjText parsed;
    QString objPath;
};

Written exportMesh(ExportProbe &view, const QTemporaryDir &dir, ViewMeshExportOptions options,
                   const QString &name = QStringLiteral("mesh.obj"))
{
    Written out;
    out.ok = view.exportProjectorViewMesh(dir.filePath(name), &out.error, options);
    out.objPath = dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".obj"));
    out.obj = readAll(out.objPath);
    out.parsed = parseObj(out.obj);
    return out;
}

ViewMeshExportOptions options(bool flatten, bool crop, bool normalize, float margin = 0.0f, bool materials = false)
{
    ViewMeshExportOptions o;
    o.flattenTo2D = flatten;
    o.cropToProjector = crop;
    o.normalizeCoordinates = normalize;
    o.frameMarginPixels = margin;
    o.writeMaterialFile = materials;
    return o;
}

QStringList linesStartingWith(const QByteArray &text, const QString &prefix)
{
    QStringList out;
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            out << line;
    return out;
}

bool near(float a, float b, float tolerance = 1e-5f)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

class TestViewMesh : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void frameFillingPlaneSpansTheFrame_data();
    void frameFillingPlaneSpansTheFrame();
    void straddlingTriangleCropAndMargin_data();
    void straddlingTriangleCropAndMargin();
    void croppedEdgesFollowTheSurfaceIn3D();
    void nearerSurfaceHidesTheOneBehind_data();
    void nearerSurfaceHidesTheOneBehind();
    void onlyTheSeenFacesOfAShape_data();
    void onlyTheSeenFacesOfAShape();
    void materialsTexturesAndPaths();
    void flippedNormalsReverseTheFaces();
    void failures();
    void optionsPersist();
};

void TestViewMesh::frameFillingPlaneSpansTheFrame_data()
{
    QTest::addColumn<bool>("flatten");
    QTest::addColumn<bool>("normalize");
    QTest::addColumn<QString>("modeLine");
    QTest::addColumn<float>("x0");
    QTest::addColumn<float>("x1");
    QTest::addColumn<float>("y0");
    QTest::addColumn<float>("y1");
    QTest::addColumn<float>("z");

    QTest::newRow("2D normalised") << true << true
                                   << "# Mode: 2D, Clip: off, Normalize: on, Frame Margin: 0.000000 px" << -2.0f
                                   << 2.0f << -1.0f << 1.0f << 0.0f;
    QTest::newRow("3D normalised") << false << true
                                   << "# Mode: 3D, Clip: off, Normalize: on, Frame Margin: 0.000000 px" << -2.0f
                                   << 2.0f << -1.0f << 1.0f << 4.0f;
    QTest::newRow("2D pixels, origin bottom-left")
        << true << false << "# Mode: 2D, Clip: off, Normalize: off, Frame Margin: 0.000000 px" << 0.0f << 1000.0f
        << 0.0f << 500.0f << 0.0f;
}

void TestViewMesh::frameFillingPlaneSpansTheFrame()
{
    QFETCH(bool, flatten);
    QFETCH(bool, normalize);
    QFETCH(QString, modeLine);
    QFETCH(float, x0);
    QFETCH(float, x1);
    QFETCH(float, y0);
    QFETCH(float, y1);
    QFETCH(float, z);

    QTemporaryDir dir;
    ExportProbe view;
    view.append(lens());
    view.append(facingPlane(QStringLiteral("Screen"), 4.0f, 2.0f, 1.0f));
    view.selectObject(0);
    const Written out = exportMesh(view, dir, options(flatten, false, normalize));
    QVERIFY2(out.ok, qPrintable(out.error));

    const QStringList lines = QString::fromUtf8(out.obj).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("# Tarvolent Guide Projector View Mesh OBJ"));
    QCOMPARE(lines.value(1), modeLine);
    QCOMPARE(lines.value(2), normalize ? QStringLiteral("# Coordinates are normalized: X = -aspect..aspect, Y = -1..1.")
                                       : QStringLiteral("# Coordinates are projector-resolution pixels."));
    QCOMPARE(lines.value(3), flatten ? QStringLiteral("# Z values are flattened to 0.")
                                     : QStringLiteral("# Z values are projector depth from the lens."));
    QCOMPARE(lines.value(6), QString()); // no mtllib without materials

    QCOMPARE(out.parsed.objectLines, QStringList{QStringLiteral("_2_Screen")});
    const ObjGroup *screen = out.parsed.group(QStringLiteral("_2_Screen"));
    QVERIFY(screen);
    QCOMPARE(screen->faces.size(), size_t(2));
    QCOMPARE(out.parsed.positions.size(), size_t(4)); // the shared diagonal is written once
    const Extent e = extentOf(out.parsed.positions);
    QVERIFY2(near(e.minX, x0) && near(e.maxX, x1) && near(e.minY, y0) && near(e.maxY, y1),
             qPrintable(QStringLiteral("%1..%2 x %3..%4").arg(e.minX).arg(e.maxX).arg(e.minY).arg(e.maxY)));
    QVERIFY(near(e.minZ, z, 1e-4f) && near(e.maxZ, z, 1e-4f));
    // Texture v is written flipped: the plane's top edge (v = 1 on the surface) becomes 0.
    for (const auto &[u, v] : out.parsed.texCoords)
        QVERIFY((near(u, 0) || near(u, 1)) && (near(v, 0) || near(v, 1)));

    const AssimpCounts counts = assimpInfo(out.objPath);
    QVERIFY2(counts.ok, "assimp could not read the view mesh");
    QCOMPARE(counts.faces, 2);
}

void TestViewMesh::straddlingTriangleCropAndMargin_data()
{
    QTest::addColumn<bool>("crop");
    QTest::addColumn<bool>("normalize");
    QTest::addColumn<float>("margin");
    QTest::addColumn<float>("x0");
    QTest::addColumn<float>("x1");
    QTest::addColumn<float>("u0");
    QTest::addColumn<float>("u1");

    // The plane is 6 m wide at 4 m, where the image is 4 m wide: half of a metre beyond each edge.
    QTest::newRow("kept whole without crop") << false << true << 0.0f << -3.0f << 3.0f << 0.0f << 1.0f;
    QTest::newRow("cut at the frame") << true << true << 0.0f << -2.0f << 2.0f << float(1.0 / 6.0)
                                      << float(5.0 / 6.0);
    QTest::newRow("cut at a 10 px margin, normalised") << true << true << 10.0f << -2.04f << 2.04f
                                                       << float(0.96 / 6.0) << float(5.04 / 6.0);
    QTest::newRow("cut at a 10 px margin, pixels") << true << false << 10.0f << -10.0f << 1010.0f
                                                   << float(0.96 / 6.0) << float(5.04 / 6.0);
    QTest::newRow("margin without crop changes nothing") << false << false << 10.0f << -250.0f << 1250.0f << 0.0f
                                                         << 1.0f;
}

void TestViewMesh::straddlingTriangleCropAndMargin()
{
    QFETCH(bool, crop);
    QFETCH(bool, normalize);
    QFETCH(float, margin);
    QFETCH(float, x0);
    QFETCH(float, x1);
    QFETCH(float, u0);
    QFETCH(float, u1);

    QTemporaryDir dir;
    ExportProbe view;
    view.append(lens());
    view.append(facingPlane(QStringLiteral("Wide"), 4.0f, 3.0f, 0.5f));
    view.selectObject(0);
    const Written out = exportMesh(view, dir, options(true, crop, normalize, margin));
    QVERIFY2(out.ok, qPrintable(out.error));
    QVERIFY(out.obj.contains(QStringLiteral("Frame Margin: %1 px").arg(margin, 0, 'f', 6).toUtf8()));

    const Extent e = extentOf(out.parsed.positions);
    const float tolerance = normalize ? 1e-5f : 1e-3f;
    QVERIFY2(near(e.minX, x0, tolerance) && near(e.maxX, x1, tolerance),
             qPrintable(QStringLiteral("%1..%2").arg(e.minX).arg(e.maxX)));
    float us0 = INFINITY, us1 = -INFINITY;
    for (const auto &uv : out.parsed.texCoords) {
        us0 = std::min(us0, uv.first);
        us1 = std::max(us1, uv.first);
    }
    QVERIFY2(near(us0, u0, 2e-6f) && near(us1, u1, 2e-6f), qPrintable(QStringLiteral("u %1..%2").arg(us0).arg(us1)));
    // Cutting turns each triangle into a polygon fanned into triangles, never fewer than before.
    QVERIFY(out.parsed.group(QStringLiteral("_2_Wide"))->faces.size() >= 2);
}

void TestViewMesh::croppedEdgesFollowTheSurfaceIn3D()
{
    // A wide plane turned about its vertical axis, cut by both side edges of the frame.
    QTemporaryDir dir;
    ExportProbe view;
    view.append(lens());
    GuideObject turned = facingPlane(QStringLiteral("Turned"), 5.0f, 4.0f, 0.5f);
    turned.rotationY = 0.7f;
    view.append(std::move(turned));
    view.selectObject(0);
    const Written out = exportMesh(view, dir, options(false, true, true));
    QVERIFY2(out.ok, qPrintable(out.error));

    // Back from image space to the lens's frame (x scales with the depth), in the x-depth plane
    // where the surface is a line through its centre (0, 5).
    const ObjGroup *group = out.parsed.group(QStringLiteral("_2_Turned"));
    QVERIFY(group && !group->faces.empty());
    struct Corner {
        double x, depth, u;
    };
    std::vector<Corner> corners;
    bool cut = false;
    for (const auto &face : group->faces) {
        for (const auto &[vi, ti] : face) {
            const Vector3 p = out.parsed.position(vi);
            const double x = (p.x / 2.0 + 1.0) / 2.0; // aspect 2
            cut = cut || near(p.x, -2.0f) || near(p.x, 2.0f);
            corners.push_back({(x - 0.5) * p.z, p.z, out.parsed.texCoords[size_t(ti - 1)].first});
        }
    }
    QVERIFY(cut);
    // The farthest corner is one of the plane's own, never a cut.
    const Corner far = *std::max_element(corners.begin(), corners.end(),
                                         [](const Corner &a, const Corner &b) { return a.depth < b.depth; });
    const double fx = far.x, fz = far.depth - 5.0, length2 = fx * fx + fz * fz;
    QVERIFY(length2 > 1.0);
    for (const Corner &c : corners) {
        const double vx = c.x, vz = c.depth - 5.0;
        // On the line, and u affine along it (0.5 at the centre); a cut made linearly in the
        // image would put the new corner off the surface.
        QVERIFY2(std::abs(fx * vz - fz * vx) < 1e-3 * length2,
                 qPrintable(QStringLiteral("corner (%1, %2) is off the surface").arg(c.x).arg(c.depth)));
        const double expected = 0.5 + (far.u - 0.5) * (fx * vx + fz * vz) / length2;
        QVERIFY2(std::abs(c.u - expected) < 2e-4,
                 qPrintable(QStringLiteral("u %1 where the surface has %2").arg(c.u).arg(expected)));
    }
}

void TestViewMesh::nearerSurfaceHidesTheOneBehind_data()
{
    QTest::addColumn<float>("gap");
    QTest::addColumn<bool>("backWritten");
    QTest::newRow("1 m behind") << 1.0f << false;
    QTest::newRow("4 mm behind counts as the same surface") << 0.004f << true;
}

void TestViewMesh::nearerSurfaceHidesTheOneBehind()
{
    QFETCH(float, gap);
    QFETCH(bool, backWritten);

    QTemporaryDir dir;
    ExportProbe view;
    view.append(lens());
    view.append(facingPlane(QStringLiteral("Front"), 4.0f, 2.0f, 1.0f));
    const float back = 4.0f + gap;
    // The same angular size, so every part of it lies behind the front plane.
    view.append(facingPlane(QStringLiteral("Back"), back, back / 2.0f * 0.9f, back / 4.0f * 0.9f));
    view.selectObject(0);
    const Written out = exportMesh(view, dir, options(false, false, true, 0.0f, true));
    QVERIFY2(out.ok, qPrintable(out.error));

    const ObjGroup *front = out.parsed.group(QStringLiteral("_2_Front"));
    const ObjGroup *behind = out.parsed.group(QStringLiteral("_3_Back"));
    QVERIFY(front && behind);
    QCOMPARE(front->faces.size(), size_t(2));
    QCOMPARE(behind->faces.empty(), !backWritten);
    // The hidden object still opens its group with its material.
    QCOMPARE(behind->material, QStringLiteral("mesh_3_flat_material"));
    QCOMPARE(out.obj.contains("usemtl mesh_3_flat_material\ns off\n"), true);
}

// The surfaces the lens sees of one shape, as triangles: a box shows only the faces turned
// towards the lens, although its hidden faces share the silhouette's corners and edges with
// the seen ones; a tilted plane and a wall seen from inside its curve show everything.
void TestViewMesh::onlyTheSeenFacesOfAShape_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("flatten");
    QTest::addColumn<int>("expectedFaces"); // -1: every triangle of the shape
    // Box below, left of and ahead of the lens: its front, top and left faces face it.
    QTest::newRow("box, 2D") << 0 << true << 6;
    QTest::newRow("box, 3D") << 0 << false << 6;
    QTest::newRow("tilted plane") << 1 << false << -1;
    QTest::newRow("cylinder wall from inside") << 2 << false << -1;
}

void TestViewMesh::onlyTheSeenFacesOfAShape()
{
    QFETCH(int, shape);
    QFETCH(bool, flatten);
    QFETCH(int, expectedFaces);

    QTemporaryDir dir;
    ExportProbe view;
    view.append(lens());
    if (shape == 0) {
        view.addBox(QStringLiteral("Box"), 800, 600, 1000, D3D11SceneWidget::BoxSourceCode);
        // Selecting hands the panel's cached pose back to the box; place it after that.
        view.selectObject(0);
        GuideObject &box = view.object(1);
        box.positionX = 0.6f;
        box.positionY = -0.8f;
        box.positionZ = -5.0f;
        box.rotationY = 0.2f;
    } else if (shape == 1) {
        GuideObject plane = facingPlane(QStringLiteral("Plane"), 4.0f, 1.0f, 0.5f);
        plane.rotationX = 0.5f;
        plane.rotationY = -0.4f;
        view.append(plane);
    } else {
        // A 50 degree arc of radius 4 m around the lens: all of it in the picture, its inside facing the lens.
        view.addCylinderWall(QStringLiteral("Wall"), 4000, 1600, 50.0f, D3D11SceneWidget::CylinderWallSourceCode);
    }
    view.object(1).name = QStringLiteral("Shape");
    view.object(1).visible = true;
    int triangles = 0;
    forEachSurfaceTriangle(view.object(1), modelMatrix(view.object(1)),
                           [&](const TexturedVertex &, const TexturedVertex &, const TexturedVertex &,
                               const Matrix4x4 &) { ++triangles; });
    if (shape == 0)
        QCOMPARE(triangles, 12);
    else
        view.selectObject(0);

    const Written out = exportMesh(view, dir, options(flatten, false, true));
    QVERIFY2(out.ok, qPrintable(out.error));
    const ObjGroup *group = out.parsed.group(QStringLiteral("_2_Shape"));
    QVERIFY(group);
    QCOMPARE(int(group->faces.size()), expectedFaces < 0 ? triangles : expectedFaces);
}

void TestViewMesh::materialsTexturesAndPaths()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.append(lens());
    GuideObject pictured = facingPlane(QStringLiteral("Pictured"), 4.0f, 1.0f, 1.0f);
    pictured.positionX = -1.0f;
    QImage picture(8, 4, QImage::Format_RGBA8888);
    picture.fill(QColor(200, 10, 20));
    pictured.image = picture;
    pictured.textureVisible = true;
    view.append(std::move(pictured));
    GuideObject plain = facingPlane(QString(), 4.0f, 1.0f, 1.0f);
    plain.positionX = 1.0f;
    plain.meshColor = QColor(51, 102, 255);
    view.append(std::move(plain));
    view.selectObject(0);

    // Whatever the extension, the OBJ is the base name's .obj, with .mtl beside it.
    const Written out = exportMesh(view, dir, options(true, false, true, -5.0f, true), QStringLiteral("mesh.txt"));
    QVERIFY2(out.ok, qPrintable(out.error));
    QVERIFY(!QFile::exists(dir.filePath("mesh.txt")));
    QVERIFY(out.obj.contains("Frame Margin: 0.000000 px"));
    QVERIFY(out.obj.contains("mtllib mesh.mtl\n\n"));
    // Both planes meet at x = 0: their shared edge is written once.
    QCOMPARE(out.parsed.positions.size(), size_t(6));
    QCOMPARE(out.parsed.objectLines, (QStringList{QStringLiteral("_2_Pictured"), QStringLiteral("_3_Object_3")}));

    const QByteArray mtl = readAll(dir.filePath("mesh.mtl"));
    QCOMPARE(mtl, QByteArray("newmtl mesh_2_flat_material\nillum 2\n"
                             "Ka 1.000000 1.000000 1.000000\nKd 1.000000 1.000000 1.000000\n"
                             "Ks 0.000000 0.000000 0.000000\nNs 0.000000\nd 1.000000\n"
                             "map_Kd mesh__2_Pictured.png\n\n"
                             "newmtl mesh_3_flat_material\nillum 2\n"
                             "Ka 0.200000 0.400000 1.000000\nKd 0.200000 0.400000 1.000000\n"
                             "Ks 0.000000 0.000000 0.000000\nNs 0.000000\nd 1.000000\n\n"));
    const QImage texture(dir.filePath("mesh__2_Pictured.png"));
    QCOMPARE(texture.size(), QSize(8, 4));
    QCOMPARE(texture.pixelColor(3, 2), QColor(200, 10, 20));

    // An empty base name falls back; without materials there is no mtllib, usemtl or MTL.
    QTemporaryDir bare;
    const Written plainOut = exportMesh(view, bare, options(true, false, true), QStringLiteral(".obj"));
    QVERIFY2(plainOut.ok, qPrintable(plainOut.error));
    QVERIFY(QFile::exists(bare.filePath("projector_view_mesh.obj")));
    QVERIFY(linesStartingWith(readAll(bare.filePath("projector_view_mesh.obj")), "mtllib").isEmpty());
    QVERIFY(linesStartingWith(readAll(bare.filePath("projector_view_mesh.obj")), "usemtl").isEmpty());
    QCOMPARE(QDir(bare.path()).entryList(QDir::Files), QStringList{QStringLiteral("projector_view_mesh.obj")});

    // An .obj suffix in capitals is the file's own name.
    QString error;
    QVERIFY2(view.exportProjectorViewMesh(bare.filePath("LOUD.OBJ"), &error, options(true, false, true, 0.0f, true)),
             qPrintable(error));
    QCOMPARE(QDir(bare.path()).entryList({QStringLiteral("LOUD*")}, QDir::Files, QDir::Name | QDir::IgnoreCase),
             (QStringList{QStringLiteral("LOUD.mtl"), QStringLiteral("LOUD.OBJ"), QStringLiteral("LOUD__2_Pictured.png")}));
}

void TestViewMesh::flippedNormalsReverseTheFaces()
{
    const auto signedAreas = [](const ObjText &obj) {
        std::vector<float> areas;
        for (const auto &face : obj.groups.at(0).faces) {
            const Vector3 a = obj.position(face[0].first), b = obj.position(face[1].first),
                          c = obj.position(face[2].first);
            areas.push_back((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        }
        return areas;
    };
    QTemporaryDir dir;
    ExportProbe view;
    view.append(lens());
    view.append(facingPlane(QStringLiteral("Screen"), 4.0f, 2.0f, 1.0f));
    view.selectObject(0);
    const Written plain = exportMesh(view, dir, options(true, false, true));
    view.object(1).flipNormals = true;
    const Written flipped = exportMesh(view, dir, options(true, false, true), QStringLiteral("flipped.obj"));
    QVERIFY(plain.ok && flipped.ok);
    const std::vector<float> a = signedAreas(plain.parsed), b = signedAreas(flipped.parsed);
    QCOMPARE(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        QVERIFY2(a[i] * b[i] < 0.0f, "a flipped face keeps its winding");
}

void TestViewMesh::failures()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.append(lens());
    view.append(facingPlane(QStringLiteral("Behind"), -3.0f, 2.0f, 1.0f));
    GuideObject aside = facingPlane(QStringLiteral("Aside"), 4.0f, 1.0f, 1.0f);
    aside.positionX = 20.0f;
    view.append(std::move(aside));

    view.selectObject(1);
    Written out = exportMesh(view, dir, options(true, false, true));
    QVERIFY(!out.ok);
    QCOMPARE(out.error, QStringLiteral("Select a projector or camera object first."));

    // Behind the lens and beside the frame: nothing is seen, and no OBJ is left.
    view.selectObject(0);
    for (bool crop : {false, true}) {
        out = exportMesh(view, dir, options(true, crop, true, 0.0f, true));
        QVERIFY(!out.ok);
        QCOMPARE(out.error, QStringLiteral("No mesh faces are visible inside the selected projector view."));
        QVERIFY(!QFile::exists(out.objPath));
        QVERIFY(!QFile::exists(dir.filePath("mesh.mtl")));
    }

    // A folder that cannot exist: its parent is a regular file.
    QVERIFY(writeAll(dir.filePath("plain"), "x"));
    view.append(facingPlane(QStringLiteral("Seen"), 4.0f, 1.0f, 1.0f));
    view.selectObject(0);
    out = exportMesh(view, dir, options(true, false, true), QStringLiteral("plain/mesh.obj"));
    QVERIFY(!out.ok);
    QVERIFY2(out.error.startsWith(QStringLiteral("Could not save OBJ file:\n")), qPrintable(out.error));
    QVERIFY(out.error.size() > int(strlen("Could not save OBJ file:\n")));
}

void TestViewMesh::optionsPersist()
{
    QSettings().remove(QStringLiteral("export/viewMesh"));
    ViewMeshExportOptions defaults = loadViewMeshExportOptions();
    QVERIFY(defaults.flattenTo2D && !defaults.cropToProjector && defaults.normalizeCoordinates
            && defaults.writeMaterialFile && defaults.frameMarginPixels == 0.0f);
    saveViewMeshExportOptions(options(false, true, false, 12.5f, false));
    const ViewMeshExportOptions back = loadViewMeshExportOptions();
    QVERIFY(!back.flattenTo2D && back.cropToProjector && !back.normalizeCoordinates);
    QCOMPARE(back.frameMarginPixels, 12.5f);
    QVERIFY(back.writeMaterialFile); // never stored
    QSettings().remove(QStringLiteral("export/viewMesh"));
}

QTEST_MAIN(TestViewMesh)
#include "tst_view_mesh.moc"
