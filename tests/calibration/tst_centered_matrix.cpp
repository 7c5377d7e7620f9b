// The centred planar solve, the normalised target frame and the normalised target OBJ.
#include "calibration/CenteredMatrixSolve.h"
#include "calibration_python.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The tests work in double but the calibration types hold floats, so 0.3 is stored rounded to
// single precision. Checks that depend on such values need a tolerance.
CalibrationVertex vertexAt(double x, double y, double z)
{
    CalibrationVertex v;
    v.x = float(x);
    v.y = float(y);
    v.z = float(z);
    return v;
}

// Three labelled points are enough for a flat target: Center gives the origin, and the offsets to
// Middle Right and Top Center give the two axes with their half lengths. Passing 0 for hx puts
// Middle Right on the centre and leaves no X axis, which frameRefusals relies on.
std::vector<CalibrationAnchor> planeAnchors(double hx, double hy)
{
    return {{QStringLiteral("Center"), 0, 0, 0},
            {QStringLiteral("Middle Right"), float(hx), 0, 0},
            {QStringLiteral("Top Center"), 0, float(hy), 0}};
}

// Front/back box corners of half extents (hx, hy, hz) about the origin.
std::vector<CalibrationAnchor> boxAnchors(float hx, float hy, float hz)
{
    // Front is the -z side. Front Top Left is the corner shared by the three edges: Front Top
    // Right is 2 hx away, Front Bottom Left 2 hy and Back Top Left 2 hz. Keep the order, because
    // frameRefusals removes Back Top Left by its index, 3.
    return {{QStringLiteral("Front Top Left"), -hx, hy, -hz}, {QStringLiteral("Front Top Right"), hx, hy, -hz},
            {QStringLiteral("Front Bottom Left"), -hx, -hy, -hz}, {QStringLiteral("Back Top Left"), -hx, hy, hz},
            {QStringLiteral("Center"), 0, 0, 0}};
}

// A pinhole view of the z = 0 plane from 3 m, turned a little.
void pinhole(double x, double y, double &u, double &v)
{
    // The plane is turned 0.25 rad about the vertical axis, so depth changes with x and the view
    // has real perspective. For x within 0.8 of the centre the depth stays between about 2.8 and
    // 3.2, so the divisions below never meet zero.
    const double a = 0.25, cosA = std::cos(a), sinA = std::sin(a);
    const double cx = cosA * x, cy = y, cz = 3.0 + sinA * x;
    // The principal point (940, 610) is deliberately not the centre of a 1920 x 1200 image, which
    // is (960, 600). The solve has to absorb that offset in the model matrix, since its projection
    // has no shift. The minus on cy makes pixel rows grow downwards.
    u = 1300.0 * cx / cz + 940.0;
    v = 1300.0 * -cy / cz + 610.0;
}

} // namespace

// Qt Test runs the private slots as test functions and calls a slot named with the suffix _data
// first to fill the rows for its partner. A new test therefore has to be declared here as a slot.
class CenteredMatrixTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exactPlaneSamplesSolveExactly();
    void solveRefusals_data();
    void solveRefusals();
    void boxAxisOrder_data();
    void boxAxisOrder();
    void frameFitsTheImageAspect_data();
    void frameFitsTheImageAspect();
    void frameWithoutExtentKeepsTheAnchors();
    void frameRefusals();
    void objSkipsBadTrianglesButKeepsTheirTexCoords();
    void objRefusals_data();
    void objRefusals();
};

void CenteredMatrixTest::exactPlaneSamplesSolveExactly()
{
    std::vector<CalibrationVertex> vertices;
    std::vector<CenteredMatrixSample> samples;
    // A 5 by 3 grid gives 15 samples with x from -0.8 to 0.8 and y from -0.3 to 0.3. The same
    // points serve as the mesh, so the target is 1.6 by 0.6, wider than the image, and the frame
    // spans s = -1.6..1.6 and t = -0.6..0.6.
    for (int i = -2; i <= 2; ++i)
        for (int j = -1; j <= 1; ++j) {
            const double x = 0.4 * i, y = 0.3 * j;
            vertices.push_back(vertexAt(x, y, 0));
            double u = 0, v = 0;
            pinhole(x, y, u, v);
            samples.push_back({float(x), float(y), 0.0f, float(u), float(v)});
        }
    NormalizedTargetFrame frame;
    // The anchor half lengths 0.5 and 0.2 differ from the mesh's 0.8 and 0.3. They supply the axis
    // directions, while the size comes from the vertices.
    QVERIFY(normalizedTargetFrame(planeAnchors(0.5, 0.2), vertices, 1920.0 / 1200.0, &frame));
    double p[16], m[16], rms = -1;
    QVERIFY(solveCenteredPlanarMatrix(samples, frame, 1920, 1200, p, m, &rms));
    // The samples fit a pinhole view exactly apart from their storage as floats. Near pixel 1200
    // neighbouring floats are about 0.00012 apart, well inside this limit.
    QVERIFY2(rms < 1e-3, qPrintable(QString::number(rms)));
    // The projection is fixed by the image size alone, not by the samples: p[5] is 1920 / 1200 =
    // 1.6. The arrays are column by column, so p[11] is row 3, column 2, and its -1 makes the clip
    // w equal to -z.
    QCOMPARE(p[0], 1.0);
    QCOMPARE(p[5], 1.6);
    QCOMPARE(p[10], -1.0202020202020202);
    QCOMPARE(p[14], -0.20202020202020202);
    QCOMPARE(p[11], -1.0);
    // Target points have z = 0, so the third column of the model matrix is multiplied by zero and
    // no sample can determine it. These checks pin the values chosen for m[10] and for the scale
    // element m[15].
    QCOMPARE(m[10], 1.0);
    QCOMPARE(m[15], 1.0);

    // P x V of each (s, t, 0) lands on its sample pixel, computed apart with numpy.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("matrices.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QString text;
    // Seventeen significant digits bring a double back unchanged, so the text file adds no error
    // of its own to the comparison.
    for (double value : p)
        text += QString::number(value, 'g', 17) + QLatin1Char(' ');
    text += QLatin1Char('\n');
    for (double value : m)
        text += QString::number(value, 'g', 17) + QLatin1Char(' ');
    text += QLatin1Char('\n');
    // After the two matrix lines comes one line per sample: s, t, u, v and a final 0 that the
    // script reads and ignores. The coordinates go through the same frame that was given to the
    // solve; another frame would not match the matrices.
    for (const CenteredMatrixSample &sample : samples) {
        double s = 0, t = 0;
        normalizedTargetCoordinates(frame, sample.x, sample.y, sample.z, s, t);
        text += QStringLiteral("%1 %2 %3 %4 0\n")
                    .arg(s, 0, 'g', 17)
                    .arg(t, 0, 'g', 17)
                    .arg(double(sample.u), 0, 'g', 17)
                    .arg(double(sample.v), 0, 'g', 17);
    }
    // The file is closed before Python starts, because QFile buffers its output and the script
    // could otherwise read an incomplete file.
    file.write(text.toLatin1());
    file.close();
    // The script transposes each 4 x 4 block to get from column order to numpy's row order,
    // divides by the clip w and converts to pixels with y turned downwards. It prints the largest
    // pixel error over both coordinates.
    const QString result = runPython(QStringLiteral(R"(
import sys, numpy as np
rows = open(sys.argv[1]).read().split('\n')
P = np.array(rows[0].split(), float).reshape(4, 4).T
V = np.array(rows[1].split(), float).reshape(4, 4).T
d = np.array([r.split() for r in rows[2:] if r.strip()], float)
worst = 0.0
for s, t, u, v, _ in d:
    c = P @ V @ np.array([s, t, 0.0, 1.0])
    x, y = c[0] / c[3], c[1] / c[3]
    worst = max(worst, abs((x + 1) * 1920 / 2 - u), abs((1 - y) * 1200 / 2 - v))
print('%.9f' % worst)
)"),
                                     {file.fileName()});
    // Without Python the test ends as skipped, but the checks above have already run and passed by
    // then.
    if (result == QLatin1String("SKIP"))
        QSKIP("python3 is not installed");
    bool ok = false;
    const double worst = result.toDouble(&ok);
    QVERIFY2(ok, qPrintable(result));
    QVERIFY2(worst < 1e-3, qPrintable(result));
}

void CenteredMatrixTest::solveRefusals_data()
{
    QTest::addColumn<int>("situation");
    QTest::newRow("three samples") << 0;
    QTest::newRow("degenerate X axis") << 1;
    QTest::newRow("three finite samples of five") << 2;
    QTest::newRow("samples on one line") << 3;
}

// The five samples are usable as they stand, and each situation spoils one thing. A plane-to-image
// mapping has eight unknowns and a sample gives two equations, so three samples give six and
// cannot fix it.
void CenteredMatrixTest::solveRefusals()
{
    QFETCH(int, situation);
    NormalizedTargetFrame frame;
    std::vector<CenteredMatrixSample> samples = {
        {0, 0, 0, 10, 10}, {1, 0, 0, 20, 10}, {0, 1, 0, 10, 20}, {1, 1, 0, 22, 21}, {0.5f, 0.2f, 0, 15, 12}};
    if (situation == 0)
        samples.resize(3);
    if (situation == 1)
        frame.m[0][0] = 1e-4;
    // One NaN coordinate spoils a whole sample. Two of the five are lost here, so a count of the
    // vector's size passes while the count of finite samples does not.
    if (situation == 2)
        samples[0].u = samples[1].v = NAN;
    // Five samples are enough in number, but with y = 0 and v = 5 throughout they say nothing
    // about the direction across the line.
    if (situation == 3)
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = {float(i), 0, 0, float(10 * i), 5};
    double p[16], m[16], rms = -1;
    QVERIFY(!solveCenteredPlanarMatrix(samples, frame, 1920, 1200, p, m, &rms));
    // The starting value -1 cannot be a real rms, so finding it again proves that a refused solve
    // leaves this output alone.
    QCOMPARE(rms, -1.0);
}

// The rows describe one rule: the two longest edges become the axes. Width comes first when it is
// one of them, even if depth is longer, as in 1, 0.5, 2. When width is the shortest edge, the
// longer of height and depth becomes X.
void CenteredMatrixTest::boxAxisOrder_data()
{
    QTest::addColumn<float>("hx");
    QTest::addColumn<float>("hy");
    QTest::addColumn<float>("hz");
    QTest::addColumn<int>("axisX"); // 0 width (x), 1 height (y), 2 depth (z)
    QTest::addColumn<int>("axisY");
    QTest::newRow("width, height, depth") << 2.0f << 1.0f << 0.5f << 0 << 1;
    QTest::newRow("depth longest, width second") << 1.0f << 0.5f << 2.0f << 0 << 2;
    QTest::newRow("width shortest, height longer") << 0.3f << 2.0f << 1.0f << 1 << 2;
    QTest::newRow("width shortest, depth longer") << 0.3f << 1.0f << 2.0f << 2 << 1;
    QTest::newRow("equal edges keep width, height") << 1.0f << 1.0f << 1.0f << 0 << 1;
}

void CenteredMatrixTest::boxAxisOrder()
{
    QFETCH(float, hx);
    QFETCH(float, hy);
    QFETCH(float, hz);
    QFETCH(int, axisX);
    QFETCH(int, axisY);
    NormalizedTargetFrame frame;
    QVERIFY(normalizedTargetFrame(boxAnchors(hx, hy, hz), {}, 1.6, &frame));
    // Finds which target axis a frame row mostly follows, ignoring sign. The strict comparison
    // keeps the lower index on a tie.
    const auto dominant = [](const double *row) {
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (std::abs(row[i]) > std::abs(row[best]))
                best = i;
        return best;
    };
    QCOMPARE(dominant(frame.m[0]), axisX);
    QCOMPARE(dominant(frame.m[1]), axisY);
    QCOMPARE(frame.m[3][0], 0.0);
}

void CenteredMatrixTest::frameFitsTheImageAspect_data()
{
    QTest::addColumn<double>("halfWidth");
    QTest::addColumn<double>("halfHeight");
    QTest::addColumn<double>("expectedS");
    QTest::addColumn<double>("expectedT");
    // Image aspect 1.6: a 4:1 target spans s -1.6..1.6, a 1:1 one t -1..1.
    QTest::newRow("wider than the image") << 2.0 << 0.5 << 1.6 << 0.4;
    QTest::newRow("narrower than the image") << 1.0 << 1.0 << 1.0 << 1.0;
}

// One scale serves both directions. For half sizes 2 and 0.5 the aspect 4 exceeds 1.6, so width
// decides: 1.6 / 2 = 0.8, and t reaches 0.5 * 0.8 = 0.4. For 1 and 1 height decides with scale 1.
void CenteredMatrixTest::frameFitsTheImageAspect()
{
    QFETCH(double, halfWidth);
    QFETCH(double, halfHeight);
    QFETCH(double, expectedS);
    QFETCH(double, expectedT);
    // The mesh sits off the anchor centre and at another scale: it sets extent and origin.
    std::vector<CalibrationVertex> vertices;
    // Bit 0 of i picks left or right and bit 1 bottom or top, which gives the four corners of a
    // rectangle centred on (3, 1).
    for (int i = 0; i < 4; ++i)
        vertices.push_back(vertexAt(3.0 + (i & 1 ? halfWidth : -halfWidth), 1.0 + (i & 2 ? halfHeight : -halfHeight),
                                    0.0));
    NormalizedTargetFrame frame;
    QVERIFY(normalizedTargetFrame(planeAnchors(0.1, 0.1), vertices, 1.6, &frame));
    QCOMPARE(frame.m[3][0], 3.0);
    QCOMPARE(frame.m[3][1], 1.0);
    double s = 0, t = 0;
    normalizedTargetCoordinates(frame, 3.0 + halfWidth, 1.0 + halfHeight, 0.0, s, t);
    QVERIFY(std::abs(s - expectedS) < 1e-9);
    QVERIFY(std::abs(t - expectedT) < 1e-9);
    normalizedTargetCoordinates(frame, 3.0 - halfWidth, 1.0 - halfHeight, 0.0, s, t);
    QVERIFY(std::abs(s + expectedS) < 1e-9);
}

void CenteredMatrixTest::frameWithoutExtentKeepsTheAnchors()
{
    // The points lie on one line, so the mesh has no height to fit. Had the mesh still been used,
    // the origin would be its middle, x = 1, instead of the anchor centre at 0 checked below.
    const std::vector<CalibrationVertex> line = {vertexAt(0, 0, 0), vertexAt(1, 0, 0), vertexAt(2, 0, 0)};
    NormalizedTargetFrame frame;
    // Rows 0 and 1 of the frame hold the target length of one unit of s and t. Half width 0.8 over
    // 1.6 gives 0.5, and half height 0.5 over 1 gives 0.5.
    QVERIFY(normalizedTargetFrame(planeAnchors(0.8, 0.5), line, 1.6, &frame));
    // k = 1.6 = aspect: sx = 1.6, sy = 1, the anchor centre as origin.
    QVERIFY(std::abs(frame.m[0][0] - 0.5) < 1e-7); // anchor differences are single precision
    QVERIFY(std::abs(frame.m[1][1] - 0.5) < 1e-7);
    QCOMPARE(frame.m[3][0], 0.0);
    QCOMPARE(frame.m[2][2], 1.0);
}

void CenteredMatrixTest::frameRefusals()
{
    NormalizedTargetFrame frame;
    // The calls below break one precondition at a time: a positive aspect, a Center anchor, a full
    // set of box corners, an X axis of non-zero length and somewhere to store the frame.
    QVERIFY(!normalizedTargetFrame(planeAnchors(1, 1), {}, 0.0, &frame));
    std::vector<CalibrationAnchor> noCentre = planeAnchors(1, 1);
    noCentre.erase(noCentre.begin());
    QVERIFY(!normalizedTargetFrame(noCentre, {}, 1.6, &frame));
    // The remaining box still has a Center, but neither the fourth corner nor the Middle Right and
    // Top Center labels that a flat target could use instead.
    std::vector<CalibrationAnchor> partialBox = boxAnchors(1, 1, 1);
    partialBox.erase(partialBox.begin() + 3); // no "Back Top Left"
    QVERIFY(!normalizedTargetFrame(partialBox, {}, 1.6, &frame));
    QVERIFY(!normalizedTargetFrame(planeAnchors(0, 1), {}, 1.6, &frame));
    QVERIFY(!normalizedTargetFrame(planeAnchors(1, 1), {}, 1.6, nullptr));
}

void CenteredMatrixTest::objSkipsBadTrianglesButKeepsTheirTexCoords()
{
    CalibrationProjectionData data;
    // The rectangle is 2 by 1 and the image aspect 2, so it fits exactly with scale 2: corner (-1,
    // -0.5) becomes (-2, -1) and (1, 0.5) becomes (2, 1).
    data.vertices = {vertexAt(-1, -0.5, 0), vertexAt(1, -0.5, 0), vertexAt(1, 0.5, 0), vertexAt(-1, 0.5, 0)};
    CalibrationWireframeTriangle t0, bad, t2;
    t0.a = 0, t0.b = 1, t0.c = 2;
    t0.u[1] = 1.0, t0.v[1] = 0.25;
    // An index of -1 makes the triangle unusable. It stands between two good ones so that any
    // shift in the numbering after it shows.
    bad.a = -1, bad.b = 1, bad.c = 2;
    t2.a = 0, t2.b = 2, t2.c = 3;
    t2.u[2] = 0.125;
    data.triangles = {t0, bad, t2};
    NormalizedTargetFrame frame;
    QVERIFY(normalizedTargetFrame(planeAnchors(1, 0.5), data.vertices, 2.0, &frame));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("target.obj"));
    QString error;
    QVERIFY2(writeNormalizedTargetObj(path, data, frame, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    QCOMPARE(lines[0], QStringLiteral("# TarvolentGuide normalized calibration target"));
    QCOMPARE(lines[1], QStringLiteral("# aspect-preserving fit in x=-ratio..ratio, y=-1..1, z=0"));
    QCOMPARE(lines[2], QStringLiteral("o normalized_calibration_target"));
    QCOMPARE(lines[3], QStringLiteral("v -2 -1 0.0"));
    QCOMPARE(lines[5], QStringLiteral("v 2 1 0.0"));
    // Texture rows are turned over on writing as 1 - v: the default 0 becomes 1, and 0.25 becomes
    // 0.75.
    QCOMPARE(lines[7], QStringLiteral("vt 0 1"));
    QCOMPARE(lines[8], QStringLiteral("vt 1 0.75"));
    QCOMPARE(lines[15], QStringLiteral("vt 0.125 1"));
    QCOMPARE(lines[16], QStringLiteral("vn 0.0 0.0 1.0"));
    QCOMPARE(lines[17], QStringLiteral("f 1/1/1 2/2/1 3/3/1"));
    // OBJ indices start at 1. The vertices 0, 2, 3 become 1, 3, 4, while the texture indices go on
    // at 7 because the skipped triangle keeps 4 to 6.
    QCOMPARE(lines[18], QStringLiteral("f 1/7/1 3/8/1 4/9/1"));
    QCOMPARE(lines.size(), 20); // the last line ends with a line break
    QVERIFY(lines[19].isEmpty());

    // An independent reader: every face index refers to a vertex and a texture coordinate.
    const QString result = runPython(QStringLiteral(R"(
import sys
v = vt = 0; faces = []
for line in open(sys.argv[1]):
    p = line.split()
    if not p or p[0].startswith('#'): continue
    if p[0] == 'v': v += 1
    elif p[0] == 'vt': vt += 1
    elif p[0] == 'f': faces.append([tuple(int(x) for x in c.split('/')) for c in p[1:]])
assert all(1 <= a <= v and 1 <= b <= vt and n == 1 for f in faces for a, b, n in f)
print(v, vt, len(faces))
)"),
                                     {path});
    // Four vertices, nine texture coordinates and two faces. A missing Python is no reason to skip
    // the test here, since the line checks above stand without it.
    if (result != QLatin1String("SKIP"))
        QCOMPARE(result, QStringLiteral("4 9 2"));
}

void CenteredMatrixTest::objRefusals_data()
{
    QTest::addColumn<int>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("no vertices") << 0 << "The calibration target has no exportable mesh faces.";
    QTest::newRow("no triangles") << 1 << "The calibration target has no exportable mesh faces.";
    QTest::newRow("degenerate axes") << 2 << "The calibration target normalization axes are invalid.";
    QTest::newRow("folder is a file") << 3 << "Could not write normalized OBJ.";
}

void CenteredMatrixTest::objRefusals()
{
    QFETCH(int, situation);
    QFETCH(QString, message);
    CalibrationProjectionData data;
    data.vertices = {vertexAt(0, 0, 0), vertexAt(1, 0, 0), vertexAt(0, 1, 0)};
    CalibrationWireframeTriangle triangle;
    triangle.a = 0, triangle.b = 1, triangle.c = 2;
    data.triangles = {triangle};
    if (situation == 0)
        data.vertices.clear();
    if (situation == 1)
        data.triangles.clear();
    NormalizedTargetFrame frame;
    // A zero in the second axis of an otherwise default frame leaves no usable t direction, so
    // target points cannot be converted.
    if (situation == 2)
        frame.m[1][1] = 0.0;
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // Opening for writing creates an empty regular file. Situation 3 then uses that name as a
    // folder, which makes the output path impossible to open.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = situation == 3 ? dir.filePath(QStringLiteral("file/target.obj"))
                                        : dir.filePath(QStringLiteral("target.obj"));
    QString error;
    QVERIFY(!writeNormalizedTargetObj(path, data, frame, &error));
    QCOMPARE(error, message);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("target.obj"))));
    // The error pointer is optional, so each refusal has to work without one as well.
    QVERIFY(!writeNormalizedTargetObj(path, data, frame, nullptr));
}

QTEST_GUILESS_MAIN(CenteredMatrixTest)
#include "tst_centered_matrix.moc"
