// The FBX ASCII file: golden text of a mesh and a projector read back by assimp, ids,
// polygon indices, shared corners, the lens of projectors, names, the object filter, and
// failures that write nothing or keep the previous file.
#include <QtTest>

#include "tests/export3d/export_file_checks.h"

#include "export3d/FbxExport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <limits>

using namespace export_test;

namespace {

// Two triangles a-b-c and a-c-d of a 2 x 1 m quad facing +z.
GuideObject quadMesh(const QString &name)
{
    GuideObject mesh = objectOfKind(6, name);
    const TexturedVertex a{0, 0, 0, 0, 0}, b{2, 0, 0, 1, 0}, c{2, 1, 0, 1, 1}, d{0, 1, 0, 0, 1};
    mesh.meshTexturedVertices = {a, b, c, a, c, d};
    mesh.meshColor = QColor(255, 128, 0);
    mesh.objectOpacity = 0.75f;
    mesh.positionX = 1.0f;
    mesh.positionZ = -3.0f;
    return mesh;
}

GuideObject lensProjector(const QString &name)
{
    GuideObject p = projector(name);
    p.throwRatio = 2.0f;
    p.resolutionWidth = 1920;
    p.resolutionHeight = 1080;
    p.positionY = 2.0f;
    p.positionZ = 4.0f;
    p.rotationY = float(M_PI / 2.0);
    return p;
}

void buildScene(ExportProbe &view, const QString &scene)
{
    if (scene == QLatin1String("mesh and projector")) {
        view.append(quadMesh(QStringLiteral("Stage Wall")));
        view.append(lensProjector(QStringLiteral("Front")));
    } else if (scene == QLatin1String("large")) {
        GuideObject grid = solidPlane(QStringLiteral("Grid"), 4.0f, 4.0f);
        grid.planeULines = 100;
        grid.planeVLines = 100;
        view.append(grid);
    }
}

// The created time stamp is the export's own; golden text holds zeros there.
QByteArray withoutTimeStamp(QByteArray text)
{
    static const QRegularExpression field(
        QStringLiteral("\\t\\t(Year|Month|Day|Hour|Minute|Second|Millisecond): \\d+\\n"));
    return QString::fromUtf8(text).replace(field, QStringLiteral("\t\t\\1: 0\n")).toUtf8();
}

// The values of the occurrence-th array of that name.
QStringList fbxArray(const QByteArray &text, const QString &name, int occurrence = 0)
{
    const QRegularExpression array(QStringLiteral("\\t%1: \\*(\\d+) \\{\\n\\t+a:\\n([^}]*)\\n\\t+\\}").arg(name));
    auto it = array.globalMatch(QString::fromUtf8(text));
    for (int k = 0; it.hasNext(); ++k) {
        const QRegularExpressionMatch match = it.next();
        if (k < occurrence)
            continue;
        QString values = match.captured(2);
        values.remove(QLatin1Char('\t')).remove(QLatin1Char('\n'));
        const QStringList list = values.split(QLatin1Char(','));
        return list.size() == match.captured(1).toInt() ? list : QStringList{QStringLiteral("count mismatch")};
    }
    return {};
}

QString cameraNumber(const QByteArray &text, const QString &label)
{
    const QRegularExpression number(
        QStringLiteral("P: \"%1\", \"double\", \"Number\", \"\", (\\S+)\\n").arg(label));
    return number.match(QString::fromUtf8(text)).captured(1);
}

QStringList openingIds(const QByteArray &text)
{
    QStringList ids;
    const QRegularExpression opening(QStringLiteral("^\\t(\\w+): (\\d+), \"(\\w+)::([^\"]*)\""),
                                     QRegularExpression::MultilineOption);
    for (auto it = opening.globalMatch(QString::fromUtf8(text)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ids << m.captured(1) + QLatin1Char(' ') + m.captured(2) + QLatin1Char(' ') + m.captured(4);
    }
    return ids;
}

QByteArray exported(ExportProbe &view, const QTemporaryDir &dir, const QString &name = QStringLiteral("scene.fbx"))
{
    QString error;
    const QString path = dir.filePath(name);
    if (!view.exportFbx(path, &error))
        return "failed: " + error.toUtf8();
    return readAll(path);
}

bool limitedExport(const QString &mode, const QString &path, QString *error)
{
    ExportProbe view;
    buildScene(view, mode);
    return view.exportFbx(path, error);
}

} // namespace

class TestFbxExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goldenMeshAndProjector();
    void readByAssimp();
    void idsAndPolygons();
    void sharedCornersNormalsAndUvs();
    void halvesRoundAwayFromZero();
    void lens_data();
    void lens();
    void projectorsOnly();
    void namesAndFilter();
    void failures();
    void failedWriteKeepsThePreviousFile();
};

void TestFbxExport::goldenMeshAndProjector()
{
    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, QStringLiteral("mesh and projector"));
    const QDateTime before = QDateTime::currentDateTime();
    const QByteArray text = exported(view, dir);
    QVERIFY2(text.startsWith("; FBX 7.4.0 project file exported by TarvolentGuide\n"), text.constData());
    QVERIFY(!text.contains('\r'));
    QVERIFY(text.contains(QStringLiteral("\t\tYear: %1\n").arg(before.date().year()).toUtf8()));
    const QString mismatch = goldenTextMismatch(withoutTimeStamp(text), QStringLiteral("mesh_projector.fbx"));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestFbxExport::readByAssimp()
{
    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, QStringLiteral("mesh and projector"));
    GuideObject second = lensProjector(QStringLiteral("Side"));
    second.kind = 4;
    view.append(second);
    QVERIFY(!exported(view, dir).startsWith("failed"));
    const ToolRun run = runTool(QStringLiteral("assimp"), {QStringLiteral("info"), dir.filePath("scene.fbx")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    const auto count = [&run](const QString &label) {
        const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+)").arg(label), QRegularExpression::MultilineOption);
        return line.match(run.output).captured(1);
    };
    QCOMPARE(count(QStringLiteral("Meshes")), QStringLiteral("1"));
    QCOMPARE(count(QStringLiteral("Faces")), QStringLiteral("2"));
    QCOMPARE(count(QStringLiteral("Cameras")), QStringLiteral("2"));
    QCOMPARE(count(QStringLiteral("Materials")), QStringLiteral("1"));
    QCOMPARE(count(QStringLiteral("Vertices")), QStringLiteral("4"));

    // The file states the metres it holds: a reader that applies the unit (assimp's global
    // scale) reads the same wall as one that ignores it, the quad from x 1 m to 3 m at z -3 m.
    const auto firstVertices = [&dir](const QStringList &options) {
        const QString obj = dir.filePath(QStringLiteral("read%1.obj").arg(options.size()));
        const ToolRun exported = runTool(QStringLiteral("assimp"),
                                         QStringList{QStringLiteral("export"), dir.filePath("scene.fbx"), obj} + options);
        if (exported.exitCode != 0)
            return QStringList{exported.output};
        QStringList vertices;
        for (const QString &line : QString::fromUtf8(readAll(obj)).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("v ")) && vertices.size() < 2)
                vertices << line;
        return vertices;
    };
    const QStringList metres{QStringLiteral("v 1 0 -3"), QStringLiteral("v 3 0 -3")};
    QCOMPARE(firstVertices({}), metres);
    QCOMPARE(firstVertices({QStringLiteral("-gs")}), metres);
}

void TestFbxExport::idsAndPolygons()
{
    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, QStringLiteral("mesh and projector"));
    const QByteArray text = exported(view, dir);
    QCOMPARE(openingIds(text), (QStringList{"Geometry 100001 _1_Stage_Wall", "Model 100002 _1_Stage_Wall",
                                            "Material 100003 _1_Stage_Wall_Material", "Model 100004 _2_Front_Camera",
                                            "NodeAttribute 100005 _2_Front_CameraShape"}));
    QVERIFY(text.contains("\tDocument: 100006, \"\", \"Scene\" {\n"));
    QCOMPARE(fbxArray(text, "PolygonVertexIndex"), (QStringList{"0", "1", "-3", "0", "2", "-4"}));
    QVERIFY(text.contains("Connections:  {\n\tC: \"OO\",100001,100002\n\tC: \"OO\",100003,100002\n"
                          "\tC: \"OO\",100002,0\n\tC: \"OO\",100005,100004\n\tC: \"OO\",100004,0\n}\n\n"));
    QVERIFY(text.endsWith("Takes:  {\n\tCurrent: \"\"\n}\n"));
    QVERIFY(text.contains("P: \"Opacity\", \"double\", \"Number\", \"A\",0.750000\n"));
    QVERIFY(text.contains("P: \"TransparencyFactor\", \"double\", \"Number\", \"A\",0.250000\n"));
    // A quarter turn reads 90 degrees exactly.
    QVERIFY(text.contains("P: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",0.000000,90.000000,0.000000\n"));
}

void TestFbxExport::sharedCornersNormalsAndUvs()
{
    FbxMesh mesh;
    // Corners equal to 1e-6 m share a vertex and keep the first one's coordinates.
    mesh.addTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0}, {1, 0}, {0, 1});
    mesh.addTriangle({1.0000001f, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1.5f, -0.5f}, {1, 1}, {0, 1});
    // A degenerate triangle faces up.
    mesh.addTriangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0}, {0, 0}, {0, 0});
    QCOMPARE(mesh.vertices, (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0}));
    QCOMPARE(mesh.polygonVertexIndex, (std::vector<int>{0, 1, ~2, 1, 3, ~2, 0, 1, ~4}));
    const std::vector<double> front{0, 0, 1}, up{0, 1, 0};
    for (int corner = 0; corner < 9; ++corner) {
        const std::vector<double> normal(mesh.normals.begin() + corner * 3, mesh.normals.begin() + corner * 3 + 3);
        QCOMPARE(normal, corner < 6 ? front : up);
    }
    // (1.5, -0.5) is clamped to (1, 0) and shares that entry.
    QCOMPARE(mesh.uvs, (std::vector<double>{0, 0, 1, 0, 0, 1, 1, 1}));
    QCOMPARE(mesh.uvIndex, (std::vector<int>{0, 1, 2, 1, 3, 2, 0, 0, 0}));
    QCOMPARE(mesh.smoothing, (std::vector<int>{0, 0, 0}));

    // Non-finite coordinates are written as zero.
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject broken = quadMesh(QStringLiteral("Broken"));
    broken.meshTexturedVertices[1].x = std::numeric_limits<float>::quiet_NaN();
    view.append(broken);
    const QStringList vertices = fbxArray(exported(view, dir), "Vertices");
    QCOMPARE(vertices.mid(0, 6), (QStringList{"1.000000", "0.000000", "-3.000000", "0.000000", "0.000000", "0.000000"}));
}

void TestFbxExport::halvesRoundAwayFromZero()
{
    // 0.0078125 lies exactly halfway between 0.007812 and 0.007813: the file writes it as
    // QString::number(x, 'f', 6) does, away from zero, where the OBJ package rounds to even.
    ExportProbe view;
    GuideObject mesh = quadMesh(QStringLiteral("Tie"));
    mesh.positionX = 0.0f;
    mesh.positionZ = 0.0f;
    mesh.meshTexturedVertices[1].x = 0.0078125f;
    mesh.meshTexturedVertices[2].y = -0.0078125f;
    view.append(mesh);
    QTemporaryDir dir;
    const QStringList vertices = fbxArray(exported(view, dir), "Vertices");
    QVERIFY2(vertices.contains(QStringLiteral("0.007813")), qPrintable(vertices.join(',')));
    QVERIFY2(vertices.contains(QStringLiteral("-0.007813")), qPrintable(vertices.join(',')));
    QCOMPARE(QString::number(0.0078125, 'f', 6), QStringLiteral("0.007813"));
}

void TestFbxExport::lens_data()
{
    QTest::addColumn<float>("ratio");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("shiftX");
    QTest::addColumn<float>("shiftY");
    QTest::addColumn<QStringList>("expected"); // label=value
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("ratio 2 at 1920 x 1080")
        << 2.0f << 1920 << 1080 << 0.0f << 0.0f
        << QStringList{"FocalLength=50.800000", "FilmWidth=1.000000", "FilmHeight=0.562500",
                       "FieldOfViewX=28.072487", "FieldOfViewY=16.009458", "FieldOfView=16.009458",
                       "FilmAspectRatio=1.777778", "AspectWidth=1920.000000", "AspectHeight=1080.000000",
                       "FilmOffsetX=0.000000", "FilmOffsetY=0.000000", "NearPlane=0.010000", "FarPlane=100.000000"};
    // A positive vertical shift is a negative film offset.
    QTest::newRow("shifted") << 1.0f << 1920 << 1080 << -100.0f << 50.0f
                             << QStringList{"FilmOffsetX=-1.000000", "FilmOffsetY=-0.281250"};
    QTest::newRow("shift clamped") << 1.0f << 1000 << 1000 << 250.0f << -300.0f
                                   << QStringList{"FilmOffsetX=1.000000", "FilmOffsetY=1.000000"};
    QTest::newRow("no output size") << 1.0f << 0 << 0 << 0.0f << 0.0f
                                    << QStringList{"FilmHeight=1.000000", "FilmAspectRatio=1.000000",
                                                   "AspectWidth=1.000000"};
    QTest::newRow("ratio clamped") << 20.0f << 1920 << 1200 << 0.0f << 0.0f
                                   << QStringList{"FocalLength=254.000000"};
    QTest::newRow("not finite") << 1.0f << 1920 << 1200 << nan << nan
                                << QStringList{"FilmOffsetX=0.000000", "FilmOffsetY=0.000000"};
}

void TestFbxExport::lens()
{
    QFETCH(float, ratio);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, shiftX);
    QFETCH(float, shiftY);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject p = lensProjector(QStringLiteral("P"));
    p.throwRatio = ratio;
    p.resolutionWidth = width;
    p.resolutionHeight = height;
    p.lensShiftX = shiftX;
    p.lensShiftY = shiftY;
    view.append(p);
    const QByteArray text = exported(view, dir);
    for (const QString &entry : expected) {
        const QString label = entry.section(QLatin1Char('='), 0, 0);
        QCOMPARE(label + QLatin1Char('=') + cameraNumber(text, label), entry);
    }
}

void TestFbxExport::projectorsOnly()
{
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject p = lensProjector(QString());
    view.append(objectOfKind(9, QStringLiteral("Distance")));
    view.append(p);
    const QByteArray text = exported(view, dir);
    QVERIFY(text.contains("Definitions:  {\n\tVersion: 100\n\tCount: 3\n"));
    QVERIFY(!text.contains("ObjectType: \"Geometry\""));
    QVERIFY(!text.contains("ObjectType: \"Material\""));
    QVERIFY(text.contains("\tObjectType: \"NodeAttribute\" {\n\t\tCount: 1\n"));
    QCOMPARE(openingIds(text), (QStringList{"Model 100001 _2_Projector_2_Camera_Camera",
                                            "NodeAttribute 100002 _2_Projector_2_Camera_CameraShape"}));
    QVERIFY(text.contains("Connections:  {\n\tC: \"OO\",100002,100001\n\tC: \"OO\",100001,0\n}\n"));
    // The projector looks along its turned -z axis: towards -x, from 2 m up.
    QVERIFY(text.contains("P: \"Position\", \"Vector\", \"\", \"A\",0.000000,2.000000,4.000000\n"));
    QVERIFY2(text.contains("P: \"UpVector\", \"Vector\", \"\", \"A\",0.000000,1.000000,0.000000\n"), text.constData());
    QVERIFY(text.contains("P: \"InterestPosition\", \"Vector\", \"\", \"A\",-8.000000,2.000000,4.000000\n"));
}

void TestFbxExport::namesAndFilter()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.append(quadMesh(QStringLiteral("First")));
    GuideObject hidden = quadMesh(QStringLiteral("Hidden"));
    hidden.visible = false;
    view.append(hidden);
    view.append(quadMesh(QString()));
    view.append(objectOfKind(10, QStringLiteral("Comment")));
    GuideObject guide = solidPlane(QStringLiteral("Guide"), 1.0f, 1.0f);
    guide.kind = 0;
    view.append(guide);
    GuideObject camera = lensProjector(QStringLiteral("  "));
    camera.kind = 4;
    view.append(camera);

    QStringList names;
    for (const QString &entry : openingIds(exported(view, dir)))
        names << entry.section(QLatin1Char(' '), 2);
    QCOMPARE(names, (QStringList{"_1_First", "_1_First", "_1_First_Material", "_3_Object_3", "_3_Object_3",
                                 "_3_Object_3_Material", "_5_Guide", "_5_Guide", "_5_Guide_Material",
                                 "_6_Camera_6_Camera", "_6_Camera_6_CameraShape"}));
    // A guide image goes only while the view shows objects.
    view.setShowObjects(false);
    const QByteArray without = exported(view, dir, QStringLiteral("hidden.fbx"));
    QVERIFY(!without.contains("_5_Guide"));
    QVERIFY(without.contains("_6_Camera_6_Camera"));
}

void TestFbxExport::failures()
{
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath(QStringLiteral("file")), "x"));
    ExportProbe view;
    GuideObject hidden = quadMesh(QStringLiteral("Hidden"));
    hidden.visible = false;
    view.append(hidden);
    view.append(objectOfKind(6, QStringLiteral("Empty mesh")));
    QString error;
    QVERIFY(!view.exportFbx(dir.filePath(QStringLiteral("new/empty.fbx")), &error));
    QCOMPARE(error, QStringLiteral("No visible mesh objects or projectors are available for FBX export."));
    // The folder is made before the scene is looked at.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("new"))).isDir());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("new"))).entryList(QDir::Files), QStringList());

    view.append(quadMesh(QStringLiteral("Wall")));
    QVERIFY(!view.exportFbx(dir.filePath(QStringLiteral("file/sub/scene.fbx")), &error));
    QCOMPARE(error, QStringLiteral("Could not create export folder:\n%1")
                        .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("file/sub")))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir.fbx")));
    QVERIFY(!view.exportFbx(dir.filePath(QStringLiteral("dir.fbx")), &error));
    QVERIFY2(error.startsWith(QLatin1String("Could not save FBX file:\n")) && error.size() > 25, qPrintable(error));
    // A null error is allowed.
    QVERIFY(view.exportFbx(dir.filePath(QStringLiteral("new/scene.fbx")), nullptr));
}

void TestFbxExport::failedWriteKeepsThePreviousFile()
{
    QTemporaryDir dir;
    const QString mismatch = failedWriteMismatch(dir.filePath(QStringLiteral("large.fbx")), 200000, QStringLiteral("large"),
                                                 QStringLiteral("Could not save FBX file:\n"), limitedExport);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

EXPORT_FILE_TEST_MAIN(TestFbxExport, limitedExport)

#include "tst_fbx_export.moc"
