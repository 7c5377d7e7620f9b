// The OBJ reader on real files: faces and indices, texture coordinates, face shades, the
// object it fills, the cache, hostile files, agreement with assimp on the same fixtures,
// and number parsing that accepts exactly what Qt's conversions accept.
#include <QtTest>

#include "scene/geometry/ObjReader.h"
#include "scene/geometry/ObjectCapabilities.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

// Eight corners and six quads, which the reader must turn into 12 triangles, or 36 vertices.
const char *kCube = "# unit cube\n"
                    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";

// Positions in x-y, one triangle per direction of the normal, and one degenerate face.
const char *kShades = "v 0 0 0\nv 1 0 0\nv 0 0 1\nv 0 1 0\nv 2 2 2\n"
                      "f 1 3 2\n"  // normal +y
                      "f 1 2 4\n"  // +z
                      "f 1 4 2\n"  // -z
                      "f 1 2 3\n"  // -y
                      "f 1 1 5\n"; // degenerate

// The mesh of parseObjBytes and the warnings it gave.
struct Parsed {
    bool ok = false;
    GuideObject object;
    QStringList warnings;
};

// A Qt message handler is a plain function and cannot capture anything, so it finds the list to
// fill through this pointer. It is null except during parseCollectingWarnings.
QStringList *g_warnings = nullptr;

void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Messages of other types are dropped while this handler is installed.
    if (type == QtWarningMsg && g_warnings)
        g_warnings->append(message);
}

// Parses bytes from memory, with no file and so no file time involved, and returns the mesh
// together with the warnings in the order they came.
Parsed parseCollectingWarnings(const QByteArray &content)
{
    Parsed parsed;
    g_warnings = &parsed.warnings;
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    // The name given here is the one the warnings quote; warningsAcrossRuns relies on it.
    parsed.ok = parseObjBytes(content, QStringLiteral("statements.obj"), parsed.object, nullptr);
    // The previous handler must be back before the result is returned, or Qt Test would lose the
    // messages of everything that follows.
    qInstallMessageHandler(previous);
    // The list belongs to a local object, so the pointer must not outlive this call.
    g_warnings = nullptr;
    return parsed;
}

// Gives the raw bytes of a vertex list, so that two meshes can be compared to the bit. QCOMPARE on
// single floats allows a small difference and would take 0 and -0 for equal.
template <typename T>
QByteArray bytesOf(const QList<T> &list)
{
    return QByteArray(reinterpret_cast<const char *>(list.constData()), list.size() * qsizetype(sizeof(T)));
}

// The value -1 means that assimp gave no result; agreesWithAssimp then skips its check.
struct AssimpCounts {
    int vertices = -1;
    int faces = -1;
};

// Runs the assimp command line tool on the file and picks the two counts out of its printed text.
// With raw set, assimp does no post-processing, so faces are not triangulated and vertices are not
// joined.
AssimpCounts assimpInfo(const QString &path, bool raw)
{
    QProcess process;
    QStringList arguments{QStringLiteral("info"), path};
    if (raw)
        arguments << QStringLiteral("-r");
    process.start(QStringLiteral("assimp"), arguments);
    AssimpCounts counts;
    // False both when the program cannot be started and when it takes longer than a minute.
    if (!process.waitForFinished(60000))
        return counts;
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    // The multiline option lets ^ match at the start of each line and not just at the start of the
    // output.
    const QRegularExpression vertices(QStringLiteral("^Vertices:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpression faces(QStringLiteral("^Faces:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    // If the line is not found the capture is empty and the count becomes 0, not -1, so the
    // comparison fails instead of being skipped.
    counts.vertices = vertices.match(out).captured(1).toInt();
    counts.faces = faces.match(out).captured(1).toInt();
    return counts;
}

} // namespace

// Most tests write a small OBJ file into a temporary folder, read it with readObjFile and check
// the object it fills. Those that compare warnings or need many megabytes call parseObjBytes on
// memory instead, and the number tests call parseObjFloat and parseObjInt directly with Qt's own
// conversions as the reference.
class TestObjReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void faces_data();
    void faces();
    void fanAndNegativeIndices();
    void texCoords();
    void faceShades();
    void objectFields();
    void cacheHitAndTouchedFile();
    void failures_data();
    void failures();
    void binaryDataIsHarmless();
    void unicodeWhiteSpace();
    void inPlaceAsSplit_data();
    void inPlaceAsSplit();
    void warningsAcrossRuns();
    void pointsOfEveryRun_data();
    void pointsOfEveryRun();
    void unusedPositionsMoveNothing_data();
    void unusedPositionsMoveNothing();
    void agreesWithAssimp_data();
    void agreesWithAssimp();
    void numbersAsQtReadsThem_data();
    void numbersAsQtReadsThem();
    void numbersFuzzedAgainstQt();

private:
    // Replaces a file of the same name and returns its full path, or an empty string if it cannot
    // be opened. The file is closed on return, so the reader sees all of it.
    QString write(const QString &name, const QByteArray &content);
    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir m_dir;
};

QString TestObjReader::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(content);
    return path;
}

void TestObjReader::init()
{
    // Runs before every row of every test. Rows reuse names such as faces.obj, and a mesh cached
    // from an earlier row could otherwise answer for a new file of the same size and time.
    clearObjMeshCache();
}

void TestObjReader::faces_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("triangles");
    QTest::addColumn<int>("warnings");
    const QByteArray square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    // A face of n corners becomes n - 2 triangles around its first corner: 4 corners give 2, and
    // the 5 of the next row give 3.
    QTest::newRow("quad fan") << square + "f 1 2 3 4\n" << 2 << 0;
    QTest::newRow("pentagon fan") << square + "v 0.5 1.5 0\nf 1 2 3 5 4\n" << 3 << 0;
    // Indices count from 1, so corner 0 names no position. The whole face is skipped with one
    // warning and the next one is still read.
    QTest::newRow("corner 0") << square + "f 0 1 2\nf 1 2 3\n" << 1 << 1;
    // A face may use only positions above it. The first face asks for position 3 when two have
    // been read and is skipped; the same line one position later is valid.
    QTest::newRow("not yet read") << QByteArray("v 0 0 0\nv 1 0 0\nf 1 2 3\nv 1 1 0\nf 1 2 3\n") << 1 << 1;
    // With four positions, -1 is the last and -4 the first, so -5 points before the start.
    QTest::newRow("negative too far") << square + "f -5 -1 -2\nf -1 -2 -3\n" << 1 << 1;
    // 4294967299 is 2 to the power 32 plus 3. Cut to 32 bits it would become the valid index 3, so
    // it has to be refused and not wrapped.
    QTest::newRow("overflowing index") << square + "f 1 2 99999999999\nf 1 2 4294967299\nf 1 2 3\n" << 1 << 2;
    // Only the position index decides whether a corner is valid. The x in the first face makes it
    // fail, while the x in the texture place of 3/x/ does no harm.
    QTest::newRow("not a number") << square + "f 1 2 x\nf 1 2 3/x/\n" << 1 << 1;
    // A face with fewer than three valid corners gives no triangle and, unlike one with a bad
    // index, no warning.
    QTest::newRow("two corners") << square + "f 1 2\nf 1 2 3\n" << 1 << 0;
    // Statement names are lower case only and a position needs three numbers, so V, F and "v 1 2"
    // are ignored. What is left is three positions and one face.
    QTest::newRow("comments and case") << QByteArray("# v 9 9 9\nV 1 1 1\nv 1 2\nv 0 0 0 # a point\n"
                                                     "v 1 0 0\nv 0 1 0\n  f   1   2   3  # tail\nF 1 2 3\n")
                                       << 1 << 0;
    QTest::newRow("normals and groups ignored") << square + "vn 0 0 1\ng part\nusemtl m\ns 1\nf 1//1 2//1 3//1\n"
                                                << 1 << 0;
    QTest::newRow("crlf and tabs") << QByteArray("v\t0 0 0\r\nv 1\t0 0\r\nv 0 1 0\r\nf 1 2 3\r\n") << 1 << 0;
    QTest::newRow("signed and exponent") << QByteArray("v +1e0 0 -0\nv 2.5E-1 .5 0\nv 1. 1 0\nf +1 +2 +3\n") << 1 << 0;
    QTest::newRow("infinite position dropped") << QByteArray("v inf 0 0\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
                                               << 1 << 0;
}

void TestObjReader::faces()
{
    QFETCH(QByteArray, content);
    QFETCH(int, triangles);
    QFETCH(int, warnings);
    const QString path = write(QStringLiteral("faces.obj"), content);
    // Each call expects one matching message, and Qt Test fails the row if one does not come. A
    // row with two bad faces therefore needs two warnings.
    for (int i = 0; i < warnings; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Skipping invalid OBJ face at line \\d+")));
    GuideObject object;
    QString error;
    QVERIFY2(readObjFile(path, object, &error), qPrintable(error));
    // Neither list is indexed: every triangle has three vertices of its own, also where triangles
    // share corners.
    QCOMPARE(object.meshColorVertices.size(), 3 * triangles);
    QCOMPARE(object.meshTexturedVertices.size(), 3 * triangles);
}

void TestObjReader::fanAndNegativeIndices()
{
    // (1, 2, 3) and (1, 3, 4) of a unit square; centred on its bounding box.
    GuideObject fan, negative;
    QVERIFY(readObjFile(write("fan.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n"), fan, nullptr));
    // The square runs from 0 to 1, so its centre (0.5, 0.5) is subtracted and the corners land at
    // plus or minus 0.5.
    const float expected[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(fan.meshColorVertices[i].x, expected[i][0]);
        QCOMPARE(fan.meshColorVertices[i].y, expected[i][1]);
    }
    // After three positions, -3 -2 -1 means 1 2 3, so the mesh must equal that of the positive
    // file.
    QVERIFY(readObjFile(write("neg.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\n"), negative, nullptr));
    GuideObject positive;
    QVERIFY(readObjFile(write("pos.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"), positive, nullptr));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(negative.meshColorVertices[i].x, positive.meshColorVertices[i].x);
        QCOMPARE(negative.meshColorVertices[i].y, positive.meshColorVertices[i].y);
    }
}

void TestObjReader::texCoords()
{
    GuideObject object;
    const QByteArray content = "v 0 0 0\nv 2 0 0\nv 2 1 0\nvt 0.25 0.75\nvt 1.5 -1\n"
                               "f 1/1 2/2 3/2\n"   // (u, 1 - v), unclamped
                               "f 1/7 2/8 3/9\n"   // missing: planar
                               "f 1/-2 2/0 3/-9\n"; // negative, none, out of range
    QVERIFY(readObjFile(write("uv.obj", content), object, nullptr));
    // Vertices 0 to 2 belong to the first face, 3 to 5 to the second and 6 to 8 to the third.
    const auto &t = object.meshTexturedVertices;
    QCOMPARE(t.size(), 9);
    QCOMPARE(t[0].u, 0.25f);
    // The file's v counts from the bottom and the mesh's from the top, so 0.75 becomes 0.25, and
    // -1 becomes 2 because nothing is clamped.
    QCOMPARE(t[0].v, 0.25f);
    QCOMPARE(t[1].u, 1.5f);
    QCOMPARE(t[1].v, 2.0f);
    QCOMPARE(t[3].u, 0.0f); // planar over the bounds: (0, 0) is the bottom left
    QCOMPARE(t[3].v, 1.0f);
    // Corner 3 is at (2, 1), the top right of the 2 by 1 bounds, which gives the planar coordinate
    // (1, 0).
    QCOMPARE(t[5].u, 1.0f);
    QCOMPARE(t[5].v, 0.0f);
    QCOMPARE(t[6].u, 0.25f); // -2 of two is the first
    QCOMPARE(t[7].u, 1.0f);  // 0: planar
    QCOMPARE(t[8].u, 1.0f);  // out of range: planar
}

void TestObjReader::faceShades()
{
    GuideObject object;
    QVERIFY(readObjFile(write("shades.obj", kShades), object, nullptr));
    // One factor per face, in file order: up 0.72, both z directions 0.78, down 0.58, and 0.66 for
    // the face with no normal. It scales the base colour (0.54, 0.56, 0.58), so red on the upward
    // face is 0.54 * 0.72 = 0.3888.
    const float shades[] = {0.72f, 0.78f, 0.78f, 0.58f, 0.66f};
    for (int i = 0; i < 5; ++i) {
        // Checks the first of each triangle's three vertices.
        const auto &v = object.meshColorVertices[3 * i];
        QVERIFY2(std::fabs(v.r - 0.54f * shades[i]) < 1e-6f, qPrintable(QString::number(i)));
        QVERIFY(std::fabs(v.g - 0.56f * shades[i]) < 1e-6f && std::fabs(v.b - 0.58f * shades[i]) < 1e-6f);
        QCOMPARE(v.a, 1.0f);
    }
}

void TestObjReader::objectFields()
{
    GuideObject cube;
    // Name and colour are set beforehand to show that reading replaces the whole record and does
    // not just add a mesh to it.
    cube.name = QStringLiteral("old");
    cube.meshColor = QColor(1, 2, 3);
    QVERIFY(readObjFile(write("Unit Cube.v2.obj", kCube), cube, nullptr));
    QCOMPARE(cube.kind, 6);
    // Only the last suffix is cut off; the dot inside the name stays.
    QCOMPARE(cube.name, QStringLiteral("Unit Cube.v2"));
    QCOMPARE(cube.sourceFilePath, QFileInfo(m_dir.filePath("Unit Cube.v2.obj")).absoluteFilePath());
    QVERIFY(!cube.meshColor.isValid()); // a fresh record
    // One unit in the file counts as one metre, so the unit cube is 1000 mm wide.
    QCOMPARE(cube.widthMm, 1000);
    QCOMPARE(cube.heightMm, 1000);
    QCOMPARE(cube.halfWidth, 0.5f);
    QCOMPARE(cube.halfDepth, 0.5f);
    QVERIFY(cube.objSourceCenterValid);
    // The mesh is moved to its centre, and the place it had in the file is kept here.
    QCOMPARE(cube.objSourceCenterX, 0.5f);
    QVERIFY(cube.pivotBottomCenter && !cube.textureVisible && cube.geometryDirty);
    QVERIFY(!cube.textureDirty && !cube.labelTexturesDirty);
    QCOMPARE(cube.meshColorVertices.size(), 36);
    // Having the shape of a box is not enough to be treated as the built-in box mesh.
    QVERIFY(!isBoxMesh(cube));

    GuideObject flat;
    // With nothing before the suffix the file gives no name, so "OBJ" is used. All points have z =
    // 5, so the depth is zero and the half depth is raised to 0.001.
    QVERIFY(readObjFile(write(".obj", "v 0 0 5\nv 3 0 5\nv 0 0.25 5\nf 1 2 3\n"), flat, nullptr));
    QCOMPARE(flat.name, QStringLiteral("OBJ"));
    QCOMPARE(flat.halfDepth, 0.001f);
    QCOMPARE(flat.heightMm, 250);
    QCOMPARE(flat.widthMm, 3000);
    QCOMPARE(flat.objSourceCenterZ, 5.0f);
}

void TestObjReader::cacheHitAndTouchedFile()
{
    const QString path = write("cached.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // Taken before the first read, so that the rewrite below can be given exactly the same time.
    const QDateTime stamp = QFileInfo(path).lastModified();
    GuideObject first, second;
    QVERIFY(readObjFile(path, first, nullptr));
    first.name = QStringLiteral("edited"); // editing a result never changes the cache
    // Same size and time, other content: the cache answers without reading the file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Just one digit differs, so the file keeps its length while the mesh would be twice as wide.
    file.write("v 0 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3\n");
    // Data still in the buffer would be written at close and move the file time again, so it must
    // reach the file before the time is set.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(readObjFile(path, second, nullptr));
    QCOMPARE(second.name, QStringLiteral("cached"));
    // Still the width of the old content, which proves that the cache answered.
    QCOMPARE(second.widthMm, 1000);
    // Qt lists share their data until one copy is written to. Equal addresses show that no
    // vertices were copied, and constData reads them without causing a copy.
    QCOMPARE(second.meshColorVertices.constData(), first.meshColorVertices.constData()); // one shared copy
    // Touched: a new key, read again.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(stamp.addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    GuideObject third;
    QVERIFY(readObjFile(path, third, nullptr));
    // The width of the new content shows that the changed time alone was enough to have the file
    // read again.
    QCOMPARE(third.widthMm, 2000);
}

void TestObjReader::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // All four files that can be read but give no triangle end with this same message.
    const QString noMesh = QStringLiteral("OBJ has no valid vertices/faces.");
    QTest::newRow("empty") << "empty.obj" << QByteArray() << noMesh;
    QTest::newRow("positions only") << "points.obj" << QByteArray("v 0 0 0\nv 1 0 0\nv 0 1 0\n") << noMesh;
    QTest::newRow("faces only") << "facesonly.obj" << QByteArray("f 1 2 3\n") << noMesh;
    // The file stops in the middle of the face, which leaves two corners and so no triangle.
    QTest::newRow("truncated") << "cut.obj" << QByteArray("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2") << noMesh;
    QTest::newRow("missing") << "" << QByteArray() << QStringLiteral("OBJ file does not exist.");
    QTest::newRow("folder") << "." << QByteArray() << QStringLiteral("OBJ file does not exist.");
}

void TestObjReader::failures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QString path;
    // This path is never written to, so the file really is missing.
    if (name.isEmpty())
        path = m_dir.filePath("nothing-here.obj");
    else if (name == QLatin1String("."))
        path = m_dir.path();
    else
        path = write(name, content);
    GuideObject object;
    // Recognisable contents, to show that a failed read leaves the caller's object as it was.
    object.name = QStringLiteral("Keep");
    object.meshColorVertices = {D3D11SceneWidget::ColorVertex{7}};
    QString error;
    QVERIFY(!readObjFile(path, object, &error));
    QCOMPARE(error, message);
    QCOMPARE(object.name, QStringLiteral("Keep")); // untouched
    QCOMPARE(object.meshColorVertices.size(), 1);
    // The second attempt also covers a null error pointer, which the reader must accept when it
    // has a message to report.
    QVERIFY(!readObjFile(path, object, nullptr)); // nothing was cached
    // A good file later under the same name is read, not a cached failure.
    if (!name.isEmpty() && name != QLatin1String(".")) {
        // The good file takes the same path, so anything remembered about the failure under that
        // path would show up here.
        QFile::remove(path);
        write(name, kCube);
        QVERIFY(readObjFile(path, object, nullptr));
    }
}

void TestObjReader::binaryDataIsHarmless()
{
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    QRandomGenerator random(19);
    QByteArray noise(1 << 20, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random.bounded(256));
    GuideObject object;
    object.name = QStringLiteral("Keep");
    QString error;
    QVERIFY(!readObjFile(write("noise.obj", noise), object, &error));
    QCOMPARE(error, QStringLiteral("OBJ has no valid vertices/faces."));
    QCOMPARE(object.name, QStringLiteral("Keep"));
    // Binary garbage between good statements is skipped; a NUL byte splits no token.
    QByteArray garbage = noise.left(4096).replace('\n', ' ');
    // The lengths are given because these literals contain a NUL, at which the plain constructor
    // would stop. "v" with a NUL attached is not the statement "v" and adds no position; "x" with
    // a NUL is a bad index and gives the one warning expected below.
    const QByteArray mixed = "v 0 0 0\n" + garbage + "\nv 1 0 0\nv 0 1 0\nf 1 2 3\n" + QByteArray("v\0 5 5 5\n", 9)
        + QByteArray("f 1 2 x\0\n", 9);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Skipping invalid OBJ face")));
    QVERIFY(readObjFile(write("mixed.obj", mixed), object, &error));
    QCOMPARE(object.meshColorVertices.size(), 3);
}

void TestObjReader::unicodeWhiteSpace()
{
    // No-break and ideographic spaces separate tokens as Qt's white space does; other
    // non-ASCII text makes a token that is not a number.
    const QByteArray content = QString::fromUtf8("v\u00a00 0 0\nv 1\u30000 0\nv 0 1 0 # \u00e9t\u00e9\n"
                                                 "v 9\u00e9 9 9\nf 1 2 3\n").toUtf8();
    GuideObject object;
    QVERIFY(readObjFile(write("unicode.obj", content), object, nullptr));
    QCOMPARE(object.meshColorVertices.size(), 3);
    QCOMPARE(object.widthMm, 1000);
}

void TestObjReader::inPlaceAsSplit_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n";
    // The four ways to write a corner (position alone, with texture, with normal, with both), each
    // with positive and with negative indices, and a last face that mixes them.
    QTest::newRow("index forms") << square + "f 1 2 3\nf 1/1 2/2 3/3\nf 1//1 2//2 3//3\nf 1/1/1 2/2/2 3/3/3\n"
                                             "f -4 -3 -2\nf -4/-3 -3/-2 -2/-1\nf -4//-1 -3//-1 -2//-1\n"
                                             "f -4/-3/-1 -3/-2/-1 -2/-1/-1\nf 1/1 2 3//2 4/3/1\n";
    // Leading zeros and plus signs are valid however long they make the number. 2147483647 still
    // fits an int but is far out of range here, while 2147483648 does not even fit; both must end
    // in the same warning either way the line is read.
    QTest::newRow("index spellings") << square + "f +1 +2 +3\nf 01 002 0000000003\nf 00000000001 2 3\n"
                                                 "f 000000004 1 2\nf 123456789 1 2\nf 1234567890 1 2\n"
                                                 "f 2147483647 1 2\nf 2147483648 1 2\nf -2147483648 1 2\n"
                                                 "f 1/4 2/0 3/-4\nf 1/x 2/ 3//\nf 1/1/ 2/2/x 3/3/3/3\n"
                                                 "f 1/+2 2/-0 3/0000000003\n"
                                                 "f 1/2147483648 2/-2147483649 3/99999999999\n";
    // The bad corner stands at the start, in the middle or at the end, since the two ways of
    // reading may notice it at different moments. The valid face at the end makes sure that there
    // is a mesh to compare.
    QTest::newRow("invalid corners") << square + "f 0 1 2\nf 1 2 5\nf -5 1 2\nf 1 2 x\nf 1a 2 3\nf - 1 2\n"
                                                 "f 1- 2 3\nf -0 1 2\nf 1 2 3 x\nf x 1 2 3\nf 1 2\nf 1 x\nf 1\nf\n"
                                                 "f 1 2 3\n";
    QByteArray many = square;
    // Each face is added three times: as it is, with an invalid corner 0 at its end, and with a
    // valid corner 1 there. The lengths tested thus also include 18 and 21.
    for (const int corners : {15, 16, 17, 20}) {
        QByteArray face = "f";
        for (int i = 0; i < corners; ++i)
            face += ' ' + QByteArray::number(i % 4 + 1) + '/' + QByteArray::number(i % 3 + 1);
        many += face + '\n' + face + " 0\n" + face + " 1\n";
    }
    QTest::newRow("many corners") << many;
    QTest::newRow("white space and comments") << square + "f\t1\t2\t3\nf\v1 2\f3 4\nf 1 2 3#4\nf 1 2 3 # 4\n"
                                                          "f 1 2 # 3\nf 1 2 3 \t \nv 2 2 2#\nvt 0.5 0.5 # x\n"
                                                          "f -1 -2 -3\n";
    QTest::newRow("non-ASCII") << square + QString::fromUtf8("f 1 2\u00a03\nf 1 2 3 \u00e9\nf 1 2 3 # \u00e9\n"
                                                               "f 1\u00e9 2 3\nv 1\u00a02 3 4\nv 5 6\u00a07\n"
                                                               "vt 0.25\u00a00.75\nf -1/-1 -2/-1 -3/-1\n")
                                                 .toUtf8();
    // Decimal numbers of many lengths next to spellings with exponents, signs and stray letters.
    // 9007199254740993 is 2 to the power 53 plus 1, the first whole number a double cannot hold,
    // and 1e39 is beyond the range of a float.
    QTest::newRow("numbers") << QByteArray("v 0.5 -0.25 +1.5\nv .5 5. -.5\nv 123456789.012345 1234567890.123456 "
                                           "0.000000000000001\nv -0 -0.0 0.000\nv 1e3 1E-3 1.5e2\nv inf 0 0\n"
                                           "v 1.5x 0 0\nv 00012.5000 9007199254740993 0.1\nv 1 2\nv - + .\n"
                                           "v 3.4028235e38 0 0\nv 1e39 0 0\nv 1e-46 0 0\nv 0.3 0.7 0.9 1\n"
                                           "vt 0.123456789012345 0.1234567890123456\nvt -.5 5.\nvt 1e-3 2E2\n"
                                           "vt x 1\nvt 0.25 0.75 0\nvt 1\n"
                                           "f 1/1 2/2 3/3 4/4 5/5 6/6 7/1 8/2\nf -1/-1 -2/-2 -3/-3\n");
}

void TestObjReader::inPlaceAsSplit()
{
    // A statement at the start of its line is read where it lies; after a blank it is split
    // in full first. Both ways give the same mesh, to the bit, and the same warnings.
    QFETCH(QByteArray, content);
    QByteArray indented;
    // Empty lines stay empty and no line is added before another, so both texts have the same line
    // numbers and their warnings can be compared word for word.
    for (const QByteArray &line : content.split('\n'))
        indented += (line.isEmpty() ? line : ' ' + line) + '\n';
    const Parsed inPlace = parseCollectingWarnings(content);
    const Parsed split = parseCollectingWarnings(indented);
    // Every row must give a mesh; two failures would otherwise count as agreement.
    QVERIFY(split.ok);
    QCOMPARE(inPlace.ok, split.ok);
    QCOMPARE(inPlace.warnings, split.warnings);
    QCOMPARE(inPlace.object.meshColorVertices.size(), split.object.meshColorVertices.size());
    QCOMPARE(bytesOf(inPlace.object.meshColorVertices), bytesOf(split.object.meshColorVertices));
    QCOMPARE(bytesOf(inPlace.object.meshTexturedVertices), bytesOf(split.object.meshTexturedVertices));
}

void TestObjReader::warningsAcrossRuns()
{
    // Several megabytes are read in runs of lines on several cores; each run's faces are
    // found after its other lines, and every warning still names its own line.
    QByteArray content;
    QStringList expected;
    int line = 0;
    // Every statement goes through here, so that line is the number of the line just added,
    // counted from 1, as the warnings give it.
    const auto add = [&](const QByteArray &statement) {
        content += statement + '\n';
        ++line;
    };
    for (int i = 0; i < 120000; ++i)
        add("v " + QByteArray::number(i % 100) + ".250000 " + QByteArray::number(i / 100) + ".500000 0.000000");
    for (int i = 0; i < 60000; ++i)
        add(i % 2 ? "vt 0.500000 0.250000" : "# a comment line of about the same length");
    for (int block = 0; block < 6; ++block) {
        for (int i = 0; i < 60000; ++i) {
            // True for i = 7, 15007, 30007 and 45007, so each of the six blocks has four bad faces
            // and the text has 24.
            if (i % 15000 == 7) {
                // The index reaches back 200000 positions or more, but even in the last block only
                // 170000 have been read, so it is always out of range.
                add("f 1 2 -" + QByteArray::number(200000 + block));
                expected << QStringLiteral("Skipping invalid OBJ face at line %1 \"statements.obj\"").arg(line);
            } else {
                add("f " + QByteArray::number(i + 1) + '/' + QByteArray::number(i % 30000 + 1) + ' '
                    + QByteArray::number(i + 2) + ' ' + QByteArray::number(i + 3) + "//1");
            }
        }
        // Adds 10000 positions after each block of faces, so that later runs hold positions as
        // well and the number read so far differs from block to block.
        for (int i = 0; i < 20000; ++i)
            add(i % 2 ? "vn 0 0 1" : "v 1.000000 2.000000 3.000000");
    }
    QVERIFY(content.size() > (16 << 20));
    const Parsed parsed = parseCollectingWarnings(content);
    QVERIFY(parsed.ok);
    // The order is compared too: the warnings must come in the order of the lines, whichever run
    // is finished first.
    QCOMPARE(parsed.warnings, expected);
    // 360000 faces less the 24 bad ones, three vertices each: 1079928.
    QCOMPARE(parsed.object.meshColorVertices.size(), 3 * (6 * 60000 - int(expected.size())));
}

void TestObjReader::pointsOfEveryRun_data()
{
    // Megabytes of the shortest statements there are, so that a run of points alone fills its
    // room for them to the last place, and faces that use points read in every run.
    QTest::addColumn<bool>("interleaved");
    QTest::newRow("points first, then the faces") << false;
    QTest::newRow("points and faces in turn") << true;
}

void TestObjReader::pointsOfEveryRun()
{
    QFETCH(bool, interleaved);
    // Point k is at (k % 10, k / 10 % 10, k / 100 % 10) with texture coordinate (k % 7, k / 7 % 10).
    const auto position = [](int k) { return std::array<int, 3>{k % 10, k / 10 % 10, k / 100 % 10}; };
    const auto texCoord = [](int k) { return std::array<int, 2>{k % 7, k / 7 % 10}; };
    // In turn, the 1200000 points come in 60 blocks of 20000 with 400 faces after each; otherwise
    // in one block with all 24000 faces after it. Both rows thus have 72000 corners.
    const int points = 1200000, block = interleaved ? 20000 : points;
    QByteArray content;
    content.reserve(24 << 20);
    std::vector<int> corners;
    QRandomGenerator random(71);
    for (int first = 0; first < points; first += block) {
        for (int k = first; k < first + block; ++k) {
            const auto p = position(k);
            content += "v " + QByteArray::number(p[0]) + ' ' + QByteArray::number(p[1]) + ' '
                + QByteArray::number(p[2]) + '\n';
        }
        for (int k = first; k < first + block; ++k) {
            const auto t = texCoord(k);
            content += "vt " + QByteArray::number(t[0]) + ' ' + QByteArray::number(t[1]) + '\n';
        }
        const int faces = interleaved ? 400 : 60 * 400;
        for (int f = 0; f < faces; ++f) {
            content += 'f';
            for (int c = 0; c < 3; ++c) {
                // Picks from all points written so far and none further on, because a face may not
                // use a position below it.
                const int k = int(random.bounded(first + block));
                corners.push_back(k);
                // Point k has index k + 1 in the file, for the position and the texture coordinate
                // alike.
                content += ' ' + QByteArray::number(k + 1) + '/' + QByteArray::number(k + 1);
            }
            content += '\n';
        }
    }
    content.chop(1); // the last line without its line feed
    QVERIFY(content.size() > (16 << 20));
    const Parsed parsed = parseCollectingWarnings(content);
    QVERIFY(parsed.ok);
    QVERIFY(parsed.warnings.isEmpty());
    const GuideObject &o = parsed.object;
    QCOMPARE(o.meshColorVertices.size(), qsizetype(corners.size()));
    QCOMPARE(o.meshTexturedVertices.size(), qsizetype(corners.size()));
    // Differences are counted and checked once, which is far cheaper than a test macro for each of
    // the 72000 corners.
    int wrong = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const auto p = position(corners[i]);
        const auto t = texCoord(corners[i]);
        const D3D11SceneWidget::ColorVertex &c = o.meshColorVertices[qsizetype(i)];
        const TexturedVertex &v = o.meshTexturedVertices[qsizetype(i)];
        // Point 123 is at (3, 2, 1) with texture coordinate (4, 7), so its vertex must be (3, 2,
        // 1) less the centre, with u = 4 and v = 1 - 7 = -6. The coordinates are small whole
        // numbers, which floats hold exactly, so != is a fair comparison.
        wrong += c.x != float(p[0]) - o.objSourceCenterX || c.y != float(p[1]) - o.objSourceCenterY
            || c.z != float(p[2]) - o.objSourceCenterZ || v.u != float(t[0]) || v.v != 1.0f - float(t[1]);
    }
    QCOMPARE(wrong, 0);
}

void TestObjReader::unusedPositionsMoveNothing_data()
{
    // Positions no face uses, after those the faces use: the mesh is centred on the used ones
    // alone, so it must come out the same to the bit as without them.
    QTest::addColumn<QByteArray>("used");
    QTest::addColumn<QByteArray>("unused");
    const QByteArray triangle = "v 0 0 0\nv 2 0 0\nv 0 1 0\n";
    // If the extra point counted, the centre would move from (1, 0.5, 0) to (25, -19.5, 3.5) and
    // every vertex with it.
    QTest::newRow("one triangle, unused beyond it") << triangle << QByteArray("v 50 -40 7\n");
    QTest::newRow("one triangle, unused within it") << triangle << QByteArray("v 0.5 0.5 0\n");
    // Megabytes, read in runs on several cores from a mapping given back as it is read; half
    // the corners have texture coordinates, the others planar ones.
    const int n = 300;
    QByteArray grid;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            grid += "v " + QByteArray::number(x * 0.01, 'f', 6) + ' ' + QByteArray::number(y * 0.01, 'f', 6) + ' '
                + QByteArray::number(0.05 * ((x * 7 + y * 3) % 11), 'f', 6) + '\n';
    grid += "vt 0.25 0.75\n";
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            // Indices of the cell's corners, counted from 1: a at (x, y), b to its right, c
            // diagonally across and d above a. The first cell has 1, 2, 302 and 301.
            const QByteArray a = QByteArray::number(y * n + x + 1), b = QByteArray::number(y * n + x + 2),
                             c = QByteArray::number(y * n + x + n + 2), d = QByteArray::number(y * n + x + n + 1);
            // The first triangle uses the one texture coordinate; the second has none and gets
            // planar ones, which depend on the bounds and would change if unused points were
            // counted in them.
            grid += "f " + a + "/1 " + b + "/1 " + c + "/1\nf " + a + ' ' + c + ' ' + d + '\n';
        }
    }
    QVERIFY(grid.size() > (4 << 20));
    QTest::newRow("a grid in runs, unused beyond it") << grid << QByteArray("v -3 9 -0.5\nv 4 4 4\n");
}

void TestObjReader::unusedPositionsMoveNothing()
{
    QFETCH(QByteArray, used);
    QFETCH(QByteArray, unused);
    // Start of the first face line. Without a face indexOf gives -1 and this becomes 0, which the
    // next two lines take as "points only, add one face".
    const qsizetype facesFrom = used.indexOf("\nf ") + 1;
    const QByteArray faces = facesFrom > 0 ? used.mid(facesFrom) : QByteArray("f 1 2 3\n");
    const QByteArray points = facesFrom > 0 ? used.left(facesFrom) : used;
    GuideObject plain, padded;
    QVERIFY(readObjFile(write(QStringLiteral("plain.obj"), points + faces), plain, nullptr));
    // The unused points go behind the used ones, so the positive indices in the faces keep their
    // meaning.
    QVERIFY(readObjFile(write(QStringLiteral("padded.obj"), points + unused + faces), padded, nullptr));
    QVERIFY(!plain.meshColorVertices.isEmpty());
    QCOMPARE(bytesOf(padded.meshColorVertices), bytesOf(plain.meshColorVertices));
    QCOMPARE(bytesOf(padded.meshTexturedVertices), bytesOf(plain.meshTexturedVertices));
    QCOMPARE(padded.objSourceCenterX, plain.objSourceCenterX);
    QCOMPARE(padded.objSourceCenterY, plain.objSourceCenterY);
    QCOMPARE(padded.objSourceCenterZ, plain.objSourceCenterZ);
    // The stored size must ignore the unused points as well, not just the vertices.
    QCOMPARE(padded.halfWidth, plain.halfWidth);
    QCOMPARE(padded.halfHeight, plain.halfHeight);
    QCOMPARE(padded.halfDepth, plain.halfDepth);
}

void TestObjReader::agreesWithAssimp_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("trianglesOnly");
    QTest::newRow("cube of quads") << QByteArray(kCube) << false;
    // The degenerate face is taken out, so that the counts do not depend on how each program
    // treats it.
    QTest::newRow("shaded triangles") << QByteArray(kShades).replace("f 1 1 5\n", "") << true;
    QByteArray grid;
    for (int y = 0; y <= 8; ++y)
        for (int x = 0; x <= 8; ++x)
            grid += QByteArray("v ") + QByteArray::number(x) + ' ' + QByteArray::number(y) + " 0\nvt "
                + QByteArray::number(x / 8.0) + ' ' + QByteArray::number(y / 8.0) + '\n';
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The grid has 9 points per row, so the first cell has a = 1, b = 2, c = 11 and d =
            // 10.
            const int a = y * 9 + x + 1, b = a + 1, c = a + 10, d = a + 9;
            grid += "f " + QByteArray::number(a) + '/' + QByteArray::number(a) + ' ' + QByteArray::number(b) + '/'
                + QByteArray::number(b) + ' ' + QByteArray::number(c) + '/' + QByteArray::number(c) + '\n';
            // All 81 points come before the faces, so point a is also a - 82: point 1 is -81 and
            // point 81 is -1.
            grid += "f " + QByteArray::number(-81 + a - 1) + ' ' + QByteArray::number(-81 + c - 1) + ' '
                + QByteArray::number(-81 + d - 1) + '\n';
        }
    }
    QTest::newRow("textured grid, negative indices") << grid << true;
}

void TestObjReader::agreesWithAssimp()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, trianglesOnly);
    const QString path = write("compare.obj", content);
    GuideObject object;
    QVERIFY(readObjFile(path, object, nullptr));
    const AssimpCounts processed = assimpInfo(path, false);
    if (processed.faces < 0)
        QSKIP("assimp did not run");
    // Both sides count triangles here, since assimp's normal processing splits the quads too.
    QCOMPARE(processed.faces, int(object.meshColorVertices.size() / 3));
    // The raw import gives each face corner its own vertex, as the reader does. With quads it
    // would count four per face and the reader six, so this holds for triangles only.
    if (trianglesOnly)
        QCOMPARE(assimpInfo(path, true).vertices, int(object.meshColorVertices.size()));
}

void TestObjReader::numbersAsQtReadsThem_data()
{
    QTest::addColumn<QByteArray>("token");
    // Spellings on both sides of what Qt accepts: incomplete exponents, doubled signs,
    // hexadecimal, infinities, surrounding blanks, and values around the limits of float and int.
    const char *tokens[] = {"0", "1", "-1", "+1", "1.5", "-0.25", ".5", "-.5", "+.5", "5.", "-5.", "1e3", "1E3",
                            "1e+3", "1e-3", "-1.5e-7", "1.e2", ".1e2", "00012.5", "1e", "1e+", "e5", ".", "+", "-",
                            "--1", "+-1", "1..2", "1.2.3", "0x10", "0x1p3", "inf", "-inf", "nan", "NaN", "INF",
                            "infinity", "1,5", "1_0", "1 ", " 1", "3.4028235e38", "3.4028234e38", "3.4028236e38",
                            "1e39", "-1e39", "1e-45", "1.4e-45", "7e-46", "1e-46", "1e-400", "1e400", "2147483647",
                            "2147483648", "-2147483648", "-2147483649", "99999999999", "0000000000001", "1/2", "",
                            "123456789012345678901234567890", "0.000000000000000000000000000000000000001",
                            "1.00000000000000000000000000000000000000000000000000000000000000000000001"};
    for (const char *t : tokens)
        QTest::newRow(*t ? t : "empty") << QByteArray(t);
    // Qt reads a number up to a NUL character and accepts it.
    QTest::newRow("nul after digits") << QByteArray("2\0", 2);
    // The literal is in two parts because "\02" would be read as a single octal escape. The length
    // is given so that the NUL and what follows it are kept.
    QTest::newRow("nul before digits") << QByteArray("\0" "2", 2);
    QTest::newRow("nul inside") << QByteArray("1\0" "5", 3);
}

void TestObjReader::numbersAsQtReadsThem()
{
    QFETCH(QByteArray, token);
    const QString text = QString::fromLatin1(token);
    bool qtOk = false;
    const float qtFloat = text.toFloat(&qtOk);
    // A value no token stands for, so a parser that reports success without storing a number is
    // noticed.
    float ours = -12345.0f;
    // The token is passed as a start and an end, so the parser must stop at the end by itself and
    // not rely on a terminating NUL.
    const bool ok = parseObjFloat(token.constData(), token.constData() + token.size(), &ours);
    QCOMPARE(ok, qtOk);
    // Compared bit by bit, which tells -0 from 0 and shows a last digit rounded differently. After
    // a failure the value is not looked at.
    if (ok)
        QCOMPARE(std::bit_cast<quint32>(ours), std::bit_cast<quint32>(qtFloat));
    bool qtIntOk = false;
    const int qtInt = text.toInt(&qtIntOk);
    int oursInt = -12345;
    const bool intOk = parseObjInt(token.constData(), token.constData() + token.size(), &oursInt);
    QCOMPARE(intOk, qtIntOk);
    // The two parsers are judged apart: "1.5" must pass as a float and fail as an int.
    if (intOk)
        QCOMPARE(oursInt, qtInt);
}

void TestObjReader::numbersFuzzedAgainstQt()
{
    // The fixed seed makes each run try the same 200000 tokens.
    QRandomGenerator random(2024);
    // The digits are there four times, 40 of 45 characters, so that many tokens are real numbers
    // and not just refused at once.
    const char alphabet[] = "0123456789012345678901234567890123456789+-.eE";
    int mismatches = 0;
    for (int i = 0; i < 200000 && mismatches < 5; ++i) {
        QByteArray token;
        const int length = 1 + int(random.bounded(14));
        // The array's size includes its terminating NUL, which is left out by taking 1 off.
        for (int k = 0; k < length; ++k)
            token += alphabet[random.bounded(int(sizeof(alphabet) - 1))];
        bool qtOk = false;
        const float qtFloat = QString::fromLatin1(token).toFloat(&qtOk);
        float ours = 0;
        const bool ok = parseObjFloat(token.constData(), token.constData() + token.size(), &ours);
        bool qtIntOk = false;
        const int qtInt = QString::fromLatin1(token).toInt(&qtIntOk);
        int oursInt = 0;
        const bool intOk = parseObjInt(token.constData(), token.constData() + token.size(), &oursInt);
        // A mismatch is a different verdict from either parser, or the same verdict with another
        // value.
        if (ok != qtOk || (ok && std::bit_cast<quint32>(ours) != std::bit_cast<quint32>(qtFloat)) || intOk != qtIntOk
            || (intOk && oursInt != qtInt)) {
            // Prints the token, so that it can be added as a row to the table above. The loop ends
            // after five, which keeps the output short if something is broken throughout.
            qWarning("differs from Qt: %s", token.constData());
            ++mismatches;
        }
    }
    QCOMPARE(mismatches, 0);
}

// No window or graphics are needed here, so a core application is enough and the test also runs
// without a display.
QTEST_GUILESS_MAIN(TestObjReader)
#include "tst_obj_reader.moc"
