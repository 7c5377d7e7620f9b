// DXF drawings read into scene objects, from fixtures that ezdxf writes and audits: the
// drawing units, the metre rule for small unitless drawings, arcs and circles, closed
// polylines, sloppy files, blocks, the reader's messages and extents that agree with
// ezdxf's; and DXF and OBJ files entering a view as objects or as placeholders, each
// with one undo step.
#include <QtTest>

#include "scene/geometry/DxfReader.h"
#include "tests/scene/scene_widget_probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

const QString kNoEntities =
    QStringLiteral("DXF has no supported LINE, POLYLINE, LWPOLYLINE, CIRCLE, or ARC entities.");

int segmentCount(const GuideObject &object)
{
    return int(object.meshColorVertices.size() / 2);
}

void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray entities(const QByteArray &body)
{
    return "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
}

// A closed POLYLINE whose vertex k lies at (k, 7k mod 13). Its code lines are padded, so that
// most places where a large file is cut into runs of lines fall on a code line and the next
// run starts on a value line.
QByteArray paddedPolyline(int vertices)
{
    const QByteArray pad(48, ' ');
    QByteArray out = "0\nPOLYLINE\n70\n1\n";
    out.reserve(qsizetype(vertices) * 170);
    for (int k = 0; k < vertices; ++k)
        out += pad + "0\nVertex\n" + pad + "10\n" + QByteArray::number(k) + "\n" + pad + "20\n" +
               QByteArray::number(k * 7 % 13) + "\n";
    return out + "0\nSEQEND\n";
}

// Megabytes of entities that are none of the read ones, each its own code-0 pair.
QByteArray otherEntities(int megabytes)
{
    QByteArray out;
    const QByteArray one = "0\nCLASS\n";
    out.reserve(qsizetype(megabytes) << 20);
    while (out.size() < (qsizetype(megabytes) << 20))
        out += one;
    return out;
}

} // namespace

class TestDxfImport : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void drawingUnits_data();
    void drawingUnits();
    void metreRuleForSmallDrawings_data();
    void metreRuleForSmallDrawings();
    void inchLine();
    void arcSegments_data();
    void arcSegments();
    void hugeSweepsEndInRange_data();
    void hugeSweepsEndInRange();
    void polylines_data();
    void polylines();
    void largeDrawingsReadInStretches_data();
    void largeDrawingsReadInStretches();
    void sloppyFiles();
    void numbersReadAsQtReadsThem();
    void lineEndsAndEncodings_data();
    void lineEndsAndEncodings();
    void unitRuleOverPublicDrawings_data();
    void unitRuleOverPublicDrawings();
    void binaryDrawingsSaySo();
    void blocksDrawnWhereDefined();
    void extentsAgreeWithEzdxf();
    void failuresLeaveTheObject();
    void importAddsOneSelectedObject();
    void failedImportsChangeNothing();
    void placeholders();

private:
    QString fixture(const QString &name) const { return fixtures.filePath(name); }
    QTemporaryDir fixtures;
    QJsonObject expected;
};

void TestDxfImport::initTestCase()
{
    QVERIFY(fixtures.isValid());
    const QString script = QFINDTESTDATA("dxf_fixtures.py");
    QVERIFY(!script.isEmpty());
    // Debian's interpreter has python3-ezdxf; a python3 earlier in PATH may not.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                              : QStringLiteral("python3");
    QProcess process;
    process.start(python, {script, fixtures.path()});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QFile file(fixture(QStringLiteral("expected.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    expected = QJsonDocument::fromJson(file.readAll()).object();
}

void TestDxfImport::drawingUnits_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("millimetres");
    const double factors[] = {0,      25.4,   304.8,  1609344, 1,      10,     1000,   1e6,    2.54e-5,
                              0.0254, 914.4,  1e-7,   1e-6,    0.001,  100,    10000,  100000, 1e12,
                              1.495978707e14, 9.4607304725808e18, 3.08567758149137e19, 304.8006096012192,
                              25.4000508001016, 914.4018288036576, 1609347.2186944373};
    for (int code = 1; code <= 24; ++code)
        QTest::addRow("code %d", code) << code << factors[code];
}

void TestDxfImport::drawingUnits()
{
    QFETCH(int, code);
    QFETCH(double, millimetres);
    GuideObject object;
    QString error;
    QVERIFY2(readDxfFile(fixture(QStringLiteral("units_%1.dxf").arg(code)), object, &error), qPrintable(error));
    // One drawing unit long, centred: the ends lie half a unit either side, in metres.
    QCOMPARE(object.meshColorVertices.size(), 2);
    const float half = float(millimetres / 2000.0);
    QVERIFY(qFuzzyCompare(object.meshColorVertices[0].x, -half));
    QVERIFY(qFuzzyCompare(object.meshColorVertices[1].x, half));
    const double rounded = std::max(1.0, std::round(millimetres));
    QCOMPARE(object.widthMm, rounded >= double(INT_MAX) ? INT_MAX : int(rounded));
    QCOMPARE(object.heightMm, 1);
}

void TestDxfImport::metreRuleForSmallDrawings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("widthMm");
    QTest::addColumn<float>("halfWidth");
    QTest::newRow("100 unitless units are metres") << "width_100.dxf" << 100000 << 50.0f;
    QTest::newRow("101 unitless units are millimetres") << "width_101.dxf" << 101 << 0.0505f;
    QTest::newRow("millimetres stay millimetres") << "mm_50.dxf" << 50 << 0.025f;
    QTest::newRow("unitless code 0") << "units_0.dxf" << 1000 << 0.5f;
    QTest::newRow("code 25 is no unit") << "units_25.dxf" << 1000 << 0.5f;
}

void TestDxfImport::metreRuleForSmallDrawings()
{
    QFETCH(QString, file);
    QFETCH(int, widthMm);
    QFETCH(float, halfWidth);
    GuideObject object;
    QVERIFY(readDxfFile(fixture(file), object, nullptr));
    QCOMPARE(object.widthMm, widthMm);
    QVERIFY(qFuzzyCompare(object.halfWidth, halfWidth));
}

void TestDxfImport::inchLine()
{
    GuideObject object;
    QVERIFY(readDxfFile(fixture(QStringLiteral("inch_line.dxf")), object, nullptr));
    QCOMPARE(object.kind, 7);
    QCOMPARE(object.name, QStringLiteral("inch_line"));
    QCOMPARE(object.sourceFilePath, QFileInfo(fixture(QStringLiteral("inch_line.dxf"))).absoluteFilePath());
    QCOMPARE(object.widthMm, 254);
    QCOMPARE(object.heightMm, 1);
    QVERIFY(scene_test::near(object.meshColorVertices[0].x, -0.127f, 1e-6f));
    QVERIFY(scene_test::near(object.meshColorVertices[1].x, 0.127f, 1e-6f));
    QCOMPARE(object.halfHeight, 0.001f);
    QCOMPARE(object.halfDepth, 0.001f);
    QCOMPARE(object.meshColorVertices[0].r, 0.54f);
    QCOMPARE(object.meshColorVertices[0].a, 1.0f);
    QCOMPARE(object.meshColor, QColor(238, 178, 70));
    QVERIFY(!object.textureVisible && !object.showShading && object.pivotBottomCenter);
    QVERIFY(object.geometryDirty && !object.textureDirty && !object.labelTexturesDirty);
}

void TestDxfImport::arcSegments_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("segments");
    QTest::addColumn<double>("sweepDegrees");
    QTest::newRow("350 to 10 sweeps 20 degrees") << "arc_350_10.dxf" << 8 << 20.0;
    QTest::newRow("30 degrees, at least 8") << "arc_small.dxf" << 8 << 30.0;
    QTest::newRow("a circle is a full turn") << "circle.dxf" << 72 << 360.0;
    QTest::newRow("equal angles are a full turn") << "arc_equal.dxf" << 72 << 360.0;
    QTest::newRow("2000 degrees, at most 256") << "arc_2000.dxf" << 256 << 2000.0;
}

void TestDxfImport::arcSegments()
{
    QFETCH(QString, file);
    QFETCH(int, segments);
    QFETCH(double, sweepDegrees);
    GuideObject object;
    QVERIFY(readDxfFile(fixture(file), object, nullptr));
    QCOMPARE(segmentCount(object), segments);
    // Consecutive segments join, each turning the same angle about the centre.
    const auto &v = object.meshColorVertices;
    for (int i = 1; i < segments; ++i)
        QCOMPARE(v[2 * i].x, v[2 * i - 1].x);
    double turned = 0.0;
    for (int i = 0; i < segments; ++i) {
        const double chord = std::hypot(v[2 * i + 1].x - v[2 * i].x, v[2 * i + 1].y - v[2 * i].y);
        turned += 2.0 * std::asin(std::min(1.0, chord / 2.0 / 0.01)); // radius 10 mm
    }
    QVERIFY2(std::fabs(turned * 180.0 / M_PI - sweepDegrees) < 0.01, qPrintable(QString::number(turned * 180 / M_PI)));
}

void TestDxfImport::hugeSweepsEndInRange_data()
{
    QTest::addColumn<QByteArray>("angles");
    QTest::newRow("huge negative sweep") << QByteArray("50\n0\n51\n-1e300\n");
    QTest::newRow("adding a turn changes nothing") << QByteArray("50\n0\n51\n-1e20\n");
    QTest::newRow("huge positive sweep") << QByteArray("50\n0\n51\n1e300\n");
}

void TestDxfImport::hugeSweepsEndInRange()
{
    QFETCH(QByteArray, angles);
    const QString path = fixtures.filePath(QStringLiteral("huge.dxf"));
    writeText(path, entities("0\nARC\n10\n0\n20\n0\n40\n1000\n" + angles));
    GuideObject object;
    QVERIFY(readDxfFile(path, object, nullptr)); // returns at all: no endless loop
    QVERIFY(segmentCount(object) >= 1 && segmentCount(object) <= 256);
}

void TestDxfImport::polylines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("segments");
    QTest::newRow("closed two-point POLYLINE") << "polyline_two_closed.dxf" << 1;
    QTest::newRow("closed three-point LWPOLYLINE") << "lwpolyline_closed.dxf" << 3;
    QTest::newRow("POLYLINE without SEQEND, then a LINE") << "polyline_no_seqend.dxf" << 3;
    QTest::newRow("lower-case and padded names") << "lower_case.dxf" << 1 + 18;
    QTest::newRow("odd line count") << "odd_lines.dxf" << 1;
}

void TestDxfImport::polylines()
{
    QFETCH(QString, file);
    QFETCH(int, segments);
    GuideObject object;
    QString error;
    QVERIFY2(readDxfFile(fixture(file), object, &error), qPrintable(error));
    QCOMPARE(segmentCount(object), segments);
}

// Drawings of several megabytes, which are walked in stretches on several cores: a polyline
// and the units whose pairs lie in different stretches read as one walk reads them.
void TestDxfImport::largeDrawingsReadInStretches_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("vertices");
    QTest::addColumn<double>("millimetres"); // per drawing unit
    const QByteArray header = "0\nSECTION\n2\nHEADER\n";
    const QByteArray headerEnd = "0\nENDSEC\n";
    QTest::newRow("a polyline through every stretch") << entities(paddedPolyline(80000)) << 80000 << 1.0;
    QTest::newRow("$INSUNITS and its code 70 stretches apart")
        << header + "9\n$INSUNITS\n" + otherEntities(8) + "70\n1\n" + headerEnd + entities(paddedPolyline(20000))
        << 20000 << 25.4;
    QTest::newRow("the first $INSUNITS in a later stretch")
        << header + otherEntities(8) + "9\n$INSUNITS\n70\n1\n9\n$INSUNITS\n70\n4\n" + headerEnd +
               entities(paddedPolyline(20000))
        << 20000 << 25.4;
    QTest::newRow("another variable before the code 70 stretches apart")
        << header + "9\n$INSUNITS\n" + otherEntities(8) + "9\n$ANGBASE\n70\n1\n" + headerEnd +
               entities(paddedPolyline(20000))
        << 20000 << 1.0;
}

void TestDxfImport::largeDrawingsReadInStretches()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, vertices);
    QFETCH(double, millimetres);
    GuideObject object;
    QString error;
    QVERIFY2(readDxfBytes(bytes, object, &error), qPrintable(error));
    QCOMPARE(segmentCount(object), vertices);
    QCOMPARE(object.widthMm, int(std::lround((vertices - 1) * millimetres)));
    QCOMPARE(object.heightMm, int(std::lround(12 * millimetres)));
    // Every segment in order, the last one closing the polyline; centred, in metres.
    const double scale = millimetres / 1000.0, cx = (vertices - 1) / 2.0, cy = 6.0;
    const auto &v = object.meshColorVertices;
    for (int s = 0; s < vertices; ++s) {
        for (const int k : {s, (s + 1) % vertices}) {
            const auto &vertex = v[2 * s + (k == s ? 0 : 1)];
            if (vertex.x != float((k - cx) * scale) || vertex.y != float((k * 7 % 13 - cy) * scale) || vertex.z != 0.0f)
                QFAIL(qPrintable(QStringLiteral("segment %1: (%2, %3) for vertex %4").arg(s).arg(vertex.x).arg(vertex.y).arg(k)));
        }
    }
}

void TestDxfImport::sloppyFiles()
{
    // A code line that is no number drops its own pair; the next pairs stay paired.
    const QString path = fixtures.filePath(QStringLiteral("sloppy.dxf"));
    writeText(path, entities("0\nLINE\nxx\nignored\n10\n0\n11\n2000\n"
                             "0\nCIRCLE\n40\n0\n"                     // radius 0: nothing
                             "0\nLINE\n11\n0.0005\n"                  // degenerate
                             "0\nARC\n10\n5000\n40\n100\n50\n0\n")); // no 51: to 360 degrees
    GuideObject object;
    QVERIFY(readDxfFile(path, object, nullptr));
    QCOMPARE(segmentCount(object), 1 + 72);
    QCOMPARE(object.widthMm, 5100);

    writeText(path, entities("0\nLINE\n11\n0.0005\n"));
    QString error;
    QVERIFY(!readDxfFile(path, object, &error));
    QCOMPARE(error, kNoEntities);
    QVERIFY(!readDxfFile(fixture(QStringLiteral("tiny_line.dxf")), object, &error));
    QCOMPARE(error, kNoEntities);
}

void TestDxfImport::numbersReadAsQtReadsThem()
{
    const char *const tokens[] = {"0",       "-0",      "12",     "+12",   "-12.5",  ".5",     "-.5",     "5.",
                                  "1e3",     "1E-3",    "+1.5e+2", "1e",    "e3",     ".",      "",        "+-1",
                                  "--1",     "0x10",    "1,5",    "1 5",   " 7 ",    "\t8\t",  "inf",     "-inf",
                                  "nan",     "1e400",   "-1e400", "1e-320", "1e-400", "00012",  "1.2.3",   "12abc",
                                  "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899",
                                  "\xC2\xA0" "42", "\xD9\xA1", "4\xC2\xB2"};
    for (const char *token : tokens) {
        const QByteArray bytes(token);
        const double expected = parseDxfDouble(QString::fromUtf8(bytes).trimmed(), -7.0);
        const double actual = parseDxfNumber(bytes, -7.0);
        QVERIFY2(actual == expected && std::signbit(actual) == std::signbit(expected),
                 qPrintable(QStringLiteral("%1: %2 instead of %3").arg(QString::fromUtf8(bytes)).arg(actual).arg(expected)));
    }
}

void TestDxfImport::lineEndsAndEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray plain = entities("0\nLINE\n10\n0\n11\n300\n+21\n40\n");
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    QByteArray padded = plain;
    padded.replace("\n", " \t\n");
    QTest::newRow("plain") << plain;
    QTest::newRow("CR LF") << crlf;
    QTest::newRow("padded with tabs") << padded;
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF" + plain);
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("UTF-16 with its mark") << QByteArray(utf16(QString::fromLatin1(plain)));
    QByteArray unicodeName = plain;
    unicodeName.replace("LINE", "l\xC4\xB1ne"); // dotless i upper-cases to I
    QTest::newRow("name upper-cased by Qt") << unicodeName;
}

void TestDxfImport::lineEndsAndEncodings()
{
    QFETCH(QByteArray, bytes);
    const QString path = fixtures.filePath(QStringLiteral("encoded.dxf"));
    writeText(path, bytes);
    GuideObject object;
    QString error;
    QVERIFY2(readDxfFile(path, object, &error), qPrintable(error));
    QCOMPARE(segmentCount(object), 1);
    QCOMPARE(object.widthMm, 300);
    QCOMPARE(object.heightMm, 40);
}

// Public drawings of four releases: R12 (ezdxf's ASCII_R12, cp1252 names, no unit
// variables), R13 (ezdxf's small_r13, polylines, no unit variables), R14 and R2000
// (IxMilia.Dxf's compatibility files, $MEASUREMENT 0; the R2000 one also $INSUNITS 0). As
// published, each is unitless and so small that the metre rule holds; with $INSUNITS put
// in front of the header, every release takes that unit, the first $INSUNITS winning.
void TestDxfImport::unitRuleOverPublicDrawings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("insunits"); // put first into the header; 0: the file as published
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("widthMm");
    QTest::addColumn<int>("heightMm");
    const struct {
        const char *file;
        int segments;
        double width, height; // drawing units
    } drawings[] = {{"r12_ascii.dxf", 2, 6.918018, 6.858006},
                    {"r13_polylines.dxf", 25, 1.5999968, 2.5999948},
                    {"r14_line.dxf", 1, 10, 10},
                    {"r2000_line.dxf", 1, 10, 10}};
    for (const auto &d : drawings) {
        for (const auto &[units, factor] : {std::pair{0, 1000.0}, std::pair{4, 1.0}, std::pair{1, 25.4}}) {
            QTest::addRow("%s, $INSUNITS %d", d.file, units)
                << QString::fromLatin1(d.file) << units << d.segments << int(std::lround(d.width * factor))
                << int(std::lround(d.height * factor));
        }
    }
}

void TestDxfImport::unitRuleOverPublicDrawings()
{
    QFETCH(QString, file);
    QFETCH(int, insunits);
    QFETCH(int, segments);
    QFETCH(int, widthMm);
    QFETCH(int, heightMm);
    QFile published(QFINDTESTDATA(QStringLiteral("data/public_dxf/") + file));
    QVERIFY(published.open(QIODevice::ReadOnly));
    QByteArray bytes = published.readAll();
    if (insunits > 0) {
        const qsizetype version = bytes.indexOf("$ACADVER");
        QVERIFY(version > 0);
        const qsizetype after = bytes.indexOf('\n', bytes.indexOf('\n', bytes.indexOf('\n', version) + 1) + 1) + 1;
        bytes.insert(after, "  9\n$INSUNITS\n 70\n     " + QByteArray::number(insunits) + "\n");
    }
    const QString path = fixtures.filePath(file);
    writeText(path, bytes);
    GuideObject object;
    QString error;
    QVERIFY2(readDxfFile(path, object, &error), qPrintable(error));
    QCOMPARE(segmentCount(object), segments);
    QCOMPARE(object.widthMm, widthMm);
    QCOMPARE(object.heightMm, heightMm);
}

void TestDxfImport::binaryDrawingsSaySo()
{
    // The sentinel and the first group of a binary DXF: code 0 as one byte, then "SECTION".
    const QByteArray binary = QByteArray("AutoCAD Binary DXF\r\n\x1a\0", 22) + QByteArray("\0SECTION\0\x02HEADER\0", 17);
    const QString path = fixtures.filePath(QStringLiteral("binary.dxf"));
    writeText(path, binary);
    GuideObject object = scene_test::plane(QStringLiteral("Keep"));
    QString error;
    QVERIFY(!readDxfFile(path, object, &error));
    QCOMPARE(error, QStringLiteral("Binary DXF files are not supported. Save the drawing as ASCII DXF."));
    QCOMPARE(object.name, QStringLiteral("Keep"));
    // The same bytes as a buffer.
    QVERIFY(!readDxfBytes(binary, object, &error));
    QCOMPARE(error, QStringLiteral("Binary DXF files are not supported. Save the drawing as ASCII DXF."));
}

void TestDxfImport::blocksDrawnWhereDefined()
{
    GuideObject object;
    QVERIFY(readDxfFile(fixture(QStringLiteral("block_insert.dxf")), object, nullptr));
    QCOMPARE(segmentCount(object), 2);
    QCOMPARE(object.widthMm, 10);
}

void TestDxfImport::extentsAgreeWithEzdxf()
{
    GuideObject object;
    QVERIFY(readDxfFile(fixture(QStringLiteral("mixed.dxf")), object, nullptr));
    const QJsonObject mixed = expected.value(QStringLiteral("mixed")).toObject();
    const QJsonArray min = mixed.value(QStringLiteral("min")).toArray(), max = mixed.value(QStringLiteral("max")).toArray();
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const auto &v : object.meshColorVertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis)
            lo[axis] = std::min(lo[axis], p[axis]), hi[axis] = std::max(hi[axis], p[axis]);
    }
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = max[axis].toDouble() - min[axis].toDouble();
        QVERIFY2(std::fabs((hi[axis] - lo[axis]) * 1000.0 - extent) < 1e-3, qPrintable(QString::number(axis)));
        QVERIFY(std::fabs((hi[axis] + lo[axis]) * 0.5) < 1e-6); // centred on the box
    }
    QCOMPARE(object.widthMm, int(std::lround(max[0].toDouble() - min[0].toDouble())));
    QCOMPARE(object.heightMm, int(std::lround(max[1].toDouble() - min[1].toDouble())));
}

void TestDxfImport::failuresLeaveTheObject()
{
    QTemporaryDir dir;
    const QString unreadable = dir.filePath(QStringLiteral("locked.dxf"));
    writeText(unreadable, entities("0\nLINE\n11\n10\n"));
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    QFile probe(unreadable);
    const bool readableAnyway = probe.open(QIODevice::ReadOnly); // root reads everything

    std::vector<std::pair<QString, QString>> cases = {
        {dir.filePath(QStringLiteral("missing.dxf")), QStringLiteral("DXF file does not exist.")},
        {dir.path(), QStringLiteral("DXF file does not exist.")}};
    if (!readableAnyway)
        cases.emplace_back(unreadable, probe.errorString());
    for (const auto &[path, message] : cases) {
        GuideObject object = scene_test::plane(QStringLiteral("Keep"));
        QString error;
        QVERIFY(!readDxfFile(path, object, &error));
        QCOMPARE(error, message);
        QCOMPARE(object.name, QStringLiteral("Keep"));
        QCOMPARE(object.kind, 1);
        QVERIFY(!readDxfFile(path, object, nullptr)); // a null error pointer is fine
    }
}

void TestDxfImport::importAddsOneSelectedObject()
{
    SceneProbe view;
    view.append(scene_test::plane(QStringLiteral("Wall")));
    view.selectObject(0);
    int sceneChanges = 0;
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    sceneChanges = 0;

    QString error;
    QVERIFY(view.importDxfFile(fixture(QStringLiteral("inch_line.dxf")), QStringLiteral("   "),
                               D3D11SceneWidget::DxfSourceCode, &error));
    QCOMPARE(view.objectCount(), 2);
    QCOMPARE(view.object(1).name, QStringLiteral("inch_line")); // a blank name keeps the reader's
    QCOMPARE(view.object(1).sourceCode, int(D3D11SceneWidget::DxfSourceCode));
    QVERIFY(view.object(1).runtimeId != view.object(0).runtimeId);
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{1});
    QCOMPARE(view.currentObjectIndex(), 1);
    QCOMPARE(view.undoCount(), 1);
    QCOMPARE(sceneChanges, 1);
    QVERIFY(view.sceneGeometryMarked());

    QVERIFY(view.importDxfFile(fixture(QStringLiteral("circle.dxf")), QStringLiteral(" Floor plan "),
                               D3D11SceneWidget::DxfSourceCode, nullptr));
    QCOMPARE(view.object(2).name, QStringLiteral("Floor plan"));
    QCOMPARE(view.undoCount(), 2);

    // An OBJ mesh the same way.
    QTemporaryDir dir;
    const QString obj = dir.filePath(QStringLiteral("tri.obj"));
    writeText(obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    QVERIFY(view.importObjFile(obj, QString(), D3D11SceneWidget::ObjMeshSourceCode, &error));
    QCOMPARE(view.object(3).kind, 6);
    QCOMPARE(view.object(3).name, QStringLiteral("tri"));
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{3});
    QCOMPARE(view.undoCount(), 3);

    // One undo takes the last import away again.
    QVERIFY(view.undo());
    QCOMPARE(view.objectCount(), 3);
}

void TestDxfImport::failedImportsChangeNothing()
{
    SceneProbe view;
    view.append(scene_test::plane(QStringLiteral("Wall")));
    view.selectObject(0);
    QString error;
    QVERIFY(!view.importDxfFile(fixture(QStringLiteral("tiny_line.dxf")), QString(), D3D11SceneWidget::DxfSourceCode,
                                &error));
    QCOMPARE(error, kNoEntities);
    QVERIFY(!view.importObjFile(fixture(QStringLiteral("nothing.obj")), QString(), D3D11SceneWidget::ObjMeshSourceCode,
                                &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!view.addMissingDxfObject(QStringLiteral("   "), QStringLiteral("Name"), D3D11SceneWidget::DxfSourceCode));
    QCOMPARE(view.objectCount(), 1);
    QCOMPARE(view.undoCount(), 0);
    QCOMPARE(view.currentObjectIndex(), 0);
}

void TestDxfImport::placeholders()
{
    SceneProbe view;
    QVERIFY(view.addMissingDxfObject(QStringLiteral(" C:/data/plan.dxf "), QString(), D3D11SceneWidget::DxfSourceCode));
    const GuideObject &dxf = view.object(0);
    QCOMPARE(dxf.kind, 7);
    QCOMPARE(dxf.name, QStringLiteral("plan"));
    QCOMPARE(dxf.sourceFilePath, QStringLiteral("C:/data/plan.dxf")); // as given, not made absolute
    QCOMPARE(dxf.sourceCode, int(D3D11SceneWidget::DxfSourceCode));
    QCOMPARE(dxf.meshColor, QColor(238, 178, 70));
    QVERIFY(!dxf.showShading && dxf.pivotBottomCenter && !dxf.textureVisible);
    QVERIFY(!dxf.geometryDirty && !dxf.textureDirty && !dxf.labelTexturesDirty);
    QVERIFY(dxf.meshColorVertices.isEmpty());
    QCOMPARE(view.undoCount(), 1);
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{0});

    QVERIFY(view.addMissingObjObject(QStringLiteral("/gone/statue.obj"), QStringLiteral(" Statue "),
                                     D3D11SceneWidget::ObjMeshSourceCode));
    QCOMPARE(view.object(1).kind, 6);
    QCOMPARE(view.object(1).name, QStringLiteral("Statue"));
    QVERIFY(view.object(1).showShading); // the DXF look is for DXF placeholders only
    QVERIFY(view.addMissingObjObject(QStringLiteral("/gone/.obj"), QString(), D3D11SceneWidget::ObjMeshSourceCode));
    QCOMPARE(view.object(2).name, QStringLiteral("OBJ"));
    QVERIFY(view.addMissingDxfObject(QStringLiteral("/gone/.dxf"), QString(), D3D11SceneWidget::DxfSourceCode));
    QCOMPARE(view.object(3).name, QStringLiteral("DXF"));
    QCOMPARE(view.undoCount(), 4);
    QCOMPARE(view.selectedObjectIndices(), std::vector<int>{3});
}

QTEST_MAIN(TestDxfImport)
#include "tst_dxf_import.moc"
