// The DXF drawing: golden files of tiny scenes read back by ezdxf (audit, entity counts,
// coordinates, extents), the layer names, the levelled projector, and failures that write
// nothing or keep the previous drawing.
#include <QtTest>

#include "tests/export3d/export_file_checks.h"

#include "export3d/DxfExport.h"
#include "scene/geometry/DxfReader.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace export_test;

namespace {

// Each two successive vertices are the ends of one segment, so four vertices draw two lines.
GuideObject lineDrawing(const QString &name, const QList<D3D11SceneWidget::ColorVertex> &pairs)
{
    GuideObject dxf = objectOfKind(7, name);
    dxf.meshColorVertices = pairs;
    return dxf;
}

// Turned about all three axes, so that a test can tell which rotations reach the drawing. The
// golden scene and the levelling test share it.
GuideObject pitchedProjector()
{
    GuideObject p = projector(QStringLiteral("Front Projector"));
    p.positionY = 3.0f;
    p.rotationX = -0.4f;
    p.rotationY = 0.5f;
    p.rotationZ = 0.1f;
    return p;
}

// The name alone decides the scene, because the child process of the failed-write check gets
// nothing else to build it from. An unknown name leaves the view empty, and its export then fails.
void buildScene(ExportProbe &view, const QString &scene)
{
    if (scene == QLatin1String("plane")) {
        // Centred at (0, 1, -2) m, it spans heights from 0.5 to 1.5 m. In the drawing that is z
        // from 500 to 1500 at y = 2000, the extents the table below expects.
        GuideObject wall = solidPlane(QStringLiteral("Wall"), 1.0f, 0.5f);
        wall.positionY = 1.0f;
        wall.positionZ = -2.0f;
        view.append(wall);
    } else if (scene == QLatin1String("lines")) {
        // The second segment lies within the bounds of the first, so the expected extents follow
        // from the first segment alone.
        view.append(lineDrawing(QStringLiteral("Outline"), {colorVertex(1.5f, 2.0f, -0.25f), colorVertex(0, 0, 0),
                                                             colorVertex(0, 0, 0), colorVertex(0.5f, 0, 0)}));
    } else if (scene == QLatin1String("projector")) {
        view.append(pitchedProjector());
    } else if (scene == QLatin1String("touching planes")) {
        // Two planes 1 m wide with centres at -0.5 and 0.5 meet at x = 0. Each brings its own five
        // lines, which makes the ten expected below.
        GuideObject left = solidPlane(QStringLiteral("Left"), 0.5f, 0.5f);
        left.positionX = -0.5f;
        GuideObject right = solidPlane(QStringLiteral("Right"), 0.5f, 0.5f);
        right.positionX = 0.5f;
        view.append(left);
        view.append(right);
    } else if (scene == QLatin1String("large")) {
        // The many grid lines make the drawing exceed the limit of 1000000 bytes in the
        // failed-write test. With far fewer of them that test reports that the file fits under the
        // limit.
        GuideObject grid = solidPlane(QStringLiteral("Grid"), 4.0f, 4.0f);
        grid.planeULines = 60;
        grid.planeVLines = 60;
        view.append(grid);
    }
}

// Compared exactly with the numbers in the script's report, so the expected values are whole
// millimetres.
QJsonArray triple(double x, double y, double z)
{
    return QJsonArray{x, y, z};
}

// Hidden files are listed too, so that a temporary file left behind under a dot name is noticed.
QStringList folderFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Runs in the child under the file size limit and again in the test program without it. It builds
// its own view each time, as the two processes share no objects.
bool limitedExport(const QString &mode, const QString &path, QString *error)
{
    ExportProbe view;
    buildScene(view, mode);
    return view.exportDxf(path, error);
}

} // namespace

// QTest runs each private slot as a test and takes the rows for a test from the slot of the same
// name ending in _data. The tests share no members, and each one that writes files does so in a
// temporary folder of its own.
class TestDxfExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawingsReadByEzdxf_data();
    void drawingsReadByEzdxf();
    void pointsInMillimetresWithZUp();
    void projectorsAreDrawnLevel();
    void layerNames_data();
    void layerNames();
    void failures();
    void failedWriteKeepsThePreviousDrawing();
};

void TestDxfExport::drawingsReadByEzdxf_data()
{
    // Some values switch a check off: an empty golden name skips the file comparison, a line count
    // of -1 asks only for at least one line, and empty arrays skip the expected extents.
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("faces");
    QTest::addColumn<QJsonArray>("low");
    QTest::addColumn<QJsonArray>("high");
    // Two triangles: three edges each, the diagonal once.
    QTest::newRow("two-triangle plane") << "plane" << "plane.dxf" << 5 << 2 << triple(-1000, 2000, 500)
                                        << triple(1000, 2000, 1500);
    QTest::newRow("line object alone") << "lines" << "lines.dxf" << 2 << 0 << triple(0, 0, 0)
                                       << triple(1500, 250, 2000);
    // Body outline and the throw triangle of the top face: lines only.
    QTest::newRow("pitched projector") << "projector" << "projector.dxf" << -1 << 0 << QJsonArray() << QJsonArray();
    // The shared edge belongs to both objects.
    QTest::newRow("touching planes") << "touching planes" << "" << 10 << 4 << triple(-1000, 0, -500)
                                     << triple(1000, 0, 500);
}

void TestDxfExport::drawingsReadByEzdxf()
{
    QFETCH(QString, scene);
    QFETCH(QString, golden);
    QFETCH(int, lines);
    QFETCH(int, faces);
    QFETCH(QJsonArray, low);
    QFETCH(QJsonArray, high);

    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, scene);
    const QString path = dir.filePath(QStringLiteral("scene.dxf"));
    QString error;
    QVERIFY2(view.exportDxf(path, &error), qPrintable(error));
    const QByteArray text = readAll(path);
    // DXF text alternates a group code line with a value line. The golden comparison works on raw
    // bytes, so the start, the end and the plain line feeds are checked first, also for the scene
    // without a golden file.
    QVERIFY(text.startsWith("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n"));
    QVERIFY(text.endsWith("0\nENDSEC\n0\nEOF\n"));
    QVERIFY(!text.contains('\r'));
    if (!golden.isEmpty()) {
        const QString mismatch = goldenTextMismatch(text, golden);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    QString output;
    // The report is empty when the script exits with an error or prints something other than a
    // JSON object; the failure message then shows what it printed.
    const QJsonObject report = pythonReport(QStringLiteral("check_dxf.py"), {path}, &output);
    QVERIFY2(!report.isEmpty(), qPrintable(output));
    QCOMPARE(report.value("version").toString(), QStringLiteral("AC1009"));
    QCOMPARE(report.value("errors").toInt(), 0);
    // The drawing says the millimetres it holds.
    QCOMPARE(report.value("units").toInt(), 4);
    // All entities lie on layer 0, whatever the objects are called.
    QCOMPARE(report.value("layers").toArray(), QJsonArray{"0"});
    const QJsonObject counts = report.value("counts").toObject();
    if (lines >= 0)
        QCOMPARE(counts.value("LINE").toInt(), lines);
    else
        QVERIFY(counts.value("LINE").toInt() > 0);
    // A kind that does not occur has no entry, which reads as 0, so drawings of lines only pass
    // with faces at 0.
    QCOMPARE(counts.value("3DFACE").toInt(), faces);
    // Only LINE and, where there are faces, 3DFACE may occur; an entity of another kind raises the
    // number of entries.
    QCOMPARE(counts.size(), faces > 0 ? 2 : 1);
    // The header's extents are those of the entities.
    QCOMPARE(report.value("header_min").toArray(), report.value("min").toArray());
    QCOMPARE(report.value("header_max").toArray(), report.value("max").toArray());
    if (!low.isEmpty()) {
        QCOMPARE(report.value("min").toArray(), low);
        QCOMPARE(report.value("max").toArray(), high);
    }
    // Every 3DFACE is a triangle: its fourth corner repeats the third.
    for (const QJsonValue &face : report.value("faces").toArray())
        QCOMPARE(face.toArray().at(3), face.toArray().at(2));
}

void TestDxfExport::pointsInMillimetresWithZUp()
{
    QTemporaryDir dir;
    ExportProbe view;
    buildScene(view, QStringLiteral("lines"));
    const QString path = dir.filePath(QStringLiteral("lines.dxf"));
    // The error pointer may be null, here and in the other calls that do not need the message.
    QVERIFY(view.exportDxf(path, nullptr));
    const QJsonObject report = pythonReport(QStringLiteral("check_dxf.py"), {path});
    const QJsonArray first = report.value("lines").toArray().at(0).toArray();
    // (1.5, 2, -0.25) m: x, then -z and y.
    QCOMPARE(first.at(0).toArray(), triple(1500, 250, 2000));
    QCOMPARE(first.at(1).toArray(), triple(0, 0, 0));
    // The report holds parsed numbers and cannot show how they were written. This checks the text
    // itself: layer 0, then the start point under codes 10, 20 and 30 with six decimals.
    QVERIFY(readAll(path).contains("0\nLINE\n8\n0\n10\n1500.000000\n20\n250.000000\n30\n2000.000000\n"));

    // Read back into a 3D view, a drawing 50 mm wide keeps its size: without a unit, one of
    // at most 100 units would count as metres and come back 50 m wide.
    ExportProbe small;
    // 0.05 m is written as 50, a number small enough to show whether the reader respects the unit.
    small.append(lineDrawing(QStringLiteral("Bracket"), {colorVertex(0, 0, 0), colorVertex(0.05f, 0, 0)}));
    const QString bracket = dir.filePath(QStringLiteral("bracket.dxf"));
    QVERIFY(small.exportDxf(bracket, nullptr));
    GuideObject imported;
    QVERIFY(readDxfFile(bracket, imported, nullptr));
    QCOMPARE(imported.widthMm, 50);
}

void TestDxfExport::projectorsAreDrawnLevel()
{
    QTemporaryDir dir;
    // Returns the drawing's bytes or, when the export failed, the error message in their place.
    const auto drawing = [&dir](const GuideObject &object, const QString &name) {
        ExportProbe view;
        view.append(object);
        const QString path = dir.filePath(name);
        QString error;
        return view.exportDxf(path, &error) ? readAll(path) : QByteArray(error.toUtf8());
    };
    GuideObject level = pitchedProjector();
    level.rotationX = 0.0f;
    level.rotationZ = 0.0f;
    const QByteArray pitched = drawing(pitchedProjector(), QStringLiteral("pitched.dxf"));
    // Without this check two failed exports with the same message would compare as equal below.
    QVERIFY(pitched.contains("LINE"));
    // Equal bytes mean that the rotations about x and z leave no trace. This also needs a drawing
    // that does not mention its own file name, since the two names differ.
    QCOMPARE(pitched, drawing(level, QStringLiteral("level.dxf")));
    // The heading stays.
    level.rotationY = 0.0f;
    // Guards against an export that passes the comparison above by dropping every rotation.
    QVERIFY(pitched != drawing(level, QStringLiteral("ahead.dxf")));
}

void TestDxfExport::layerNames_data()
{
    // Letters, digits, hyphens and underscores stay. In "a  / b" the two spaces, the slash and the
    // last space are one run and become one underscore, giving "a_b". A name of which only one
    // underscore or nothing is left becomes 3D_VIEW.
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("layer");
    QTest::newRow("kept") << "_1_Stage-Left" << "_1_Stage-Left";
    QTest::newRow("non-ASCII letter") << "_2_Bühne" << "_2_B_hne";
    QTest::newRow("runs fold") << "a  / b" << "a_b";
    QTest::newRow("symbols only") << "#%&" << "3D_VIEW";
    QTest::newRow("one underscore") << "_" << "3D_VIEW";
    QTest::newRow("empty") << "" << "3D_VIEW";
    QTest::newRow("cut at 200") << QString(250, QLatin1Char('x')) << QString(200, QLatin1Char('x'));
}

void TestDxfExport::layerNames()
{
    // The function is called directly, because the exported drawings hold only layer 0 and would
    // not show these names.
    QFETCH(QString, group);
    QFETCH(QString, layer);
    QCOMPARE(dxfLayerName(group), layer);
}

// The blocks share one folder and depend on their order: the first leaves empty.dxf behind, the
// third uses it as an obstacle, and the last line expects it to be the only file.
void TestDxfExport::failures()
{
    QTemporaryDir dir;
    QString error;
    {
        // Nothing visible: the package's own reason, and no file.
        ExportProbe view;
        GuideObject hidden = solidPlane(QStringLiteral("Hidden"), 1.0f, 1.0f);
        hidden.visible = false;
        view.append(hidden);
        // An object of this kind brings no mesh, so together with the hidden plane the scene has
        // objects but nothing to export.
        view.append(objectOfKind(9, QStringLiteral("Distance")));
        QVERIFY(!view.exportDxf(dir.filePath(QStringLiteral("empty.dxf")), &error));
        QCOMPARE(error, QStringLiteral("No visible mesh objects are available for OBJ export."));
        // The listing is empty only if the failed export left neither a drawing nor a temporary
        // file.
        QCOMPARE(folderFiles(dir.path()), QStringList());
        // The same export again, now with a file in place: its old content has to survive the
        // failure.
        QVERIFY(writeAll(dir.filePath(QStringLiteral("empty.dxf")), "previous\n"));
        QVERIFY(!view.exportDxf(dir.filePath(QStringLiteral("empty.dxf")), nullptr));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("empty.dxf"))), QByteArray("previous\n"));
    }
    {
        // A camera has a group but no lines or faces.
        ExportProbe view;
        view.append(objectOfKind(4, QStringLiteral("Camera")));
        // A single vertex is half a pair, so this object draws no line either.
        view.append(lineDrawing(QStringLiteral("Dot"), {colorVertex(0, 0, 0)}));
        QVERIFY(!view.exportDxf(dir.filePath(QStringLiteral("camera.dxf")), &error));
        QCOMPARE(error, QStringLiteral("No visible mesh objects are available for OBJ export."));
    }
    {
        ExportProbe view;
        buildScene(view, QStringLiteral("plane"));
        // empty.dxf is a regular file by now, so no file can be created below it and the export
        // fails when it saves.
        QVERIFY(!view.exportDxf(dir.filePath(QStringLiteral("empty.dxf/scene.dxf")), &error));
        // The prefix is 25 characters long with its line break, so a longer message must also
        // carry a reason.
        QVERIFY2(error.startsWith(QLatin1String("Could not save DXF file:\n")) && error.size() > 25, qPrintable(error));
    }
    // The camera export and the one below empty.dxf have created nothing.
    QCOMPARE(folderFiles(dir.path()), QStringList{"empty.dxf"});
}

// Starts this test program again as a child that may write at most 1000000 bytes to a file. The
// child must fail with the prefix and a "too large" reason and leave the old file alone; the same
// export without the limit must then succeed.
void TestDxfExport::failedWriteKeepsThePreviousDrawing()
{
    QTemporaryDir dir;
    // The scene's OBJ fits under the limit, its drawing does not.
    const QString mismatch = failedWriteMismatch(dir.filePath(QStringLiteral("large.dxf")), 1000000, QStringLiteral("large"),
                                                 QStringLiteral("Could not save DXF file:\n"), limitedExport);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// Gets the same function as the test above, so that the child and the test program export the same
// scene.
EXPORT_FILE_TEST_MAIN(TestDxfExport, limitedExport)

#include "tst_dxf_export.moc"
