// matrix.txt: the matrix layout, the number and row format, the file's text and its reading
// back into a camera, and the atomic writer.
#include "calibration/MatrixFiles.h"
#include "calibration_python.h"
#include "calibration_scene.h"
#include "tests/project/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The matrices are stored column by column. Row 0, column 3, the x translation, is therefore entry
// 12.
double element(const MatrixValues &m, int row, int column)
{
    return m[size_t(4 * column + row)];
}

// Takes the point with w = 1 and makes no perspective division, so it suits rotations and
// translations but not a projection. The two arrays must be different, because out[0] is written
// before in[0] is read for the next row.
void transformPoint(const MatrixValues &m, const double in[3], double out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = element(m, r, 0) * in[0] + element(m, r, 1) * in[1] + element(m, r, 2) * in[2] + element(m, r, 3);
}

// A file that cannot be opened gives the same empty result as an empty file. The tests compare
// with non-empty text, so both count as a mismatch.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Takes the values in the order position, rotation, throw ratio, lens shift. Fields of the pose
// that are not set here keep their defaults.
D3D11SceneWidget::TransformState poseOf(float x, float y, float z, float rx, float ry, float rz, float throwRatio,
                                        float sx, float sy)
{
    D3D11SceneWidget::TransformState pose;
    pose.positionX = x;
    pose.positionY = y;
    pose.positionZ = z;
    pose.rotationX = rx;
    pose.rotationY = ry;
    pose.rotationZ = rz;
    pose.throwRatio = throwRatio;
    pose.lensShiftX = sx;
    pose.lensShiftY = sy;
    return pose;
}

// The identity is its own transpose, so this one string serves the plain and the transposed row.
// It also has the exact number form the writer uses, with 1.0 and 0.0 rather than 1 and 0.
const QString kIdentityNumbers = QStringLiteral("1.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0");

// A valid file of a turned projector with lens shift, all four rows.
QString turnedProjectorFile()
{
    // Rotations about all three axes and both lens shifts make the matrices unsymmetric, so a row
    // read in the wrong order cannot pass for the right one.
    const auto pose = poseOf(0.5f, 1.2f, 3.0f, -0.2f, 0.35f, 0.05f, 1.3f, 10.0f, -20.0f);
    return matrixFileText(projectionFromPose(pose, 1920, 1200, false), modelMatrixFromPose(pose), true);
}

} // namespace

// Most tests here compare a matrix or a text with values worked out apart from the code under
// test. The others go a full circle, from a pose or row to text and back.
class MatrixFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void numberFormat_data();
    void numberFormat();
    void untouchedProjectorRows();
    void projectionFollowsThePose_data();
    void projectionFollowsThePose();
    void modelMatrixUndoesThePose();
    void axisRotations_data();
    void axisRotations();
    void pixelsThroughTheFileMatchTheProjector();
    void rowParsing_data();
    void rowParsing();
    void fileParsing_data();
    void fileParsing();
    void cameraChecks_data();
    void cameraChecks();
    void writtenFileRestoresThePose();
    void writerFailuresKeepThePreviousFile();
};

// The rows pin three steps: values very close to a whole number snap to it, the rest get eight
// significant digits, and trailing zeros are dropped but for one after the point. A tiny negative
// value must give 0.0 without a sign.
void MatrixFilesTest::numberFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("tiny") << 3e-11 << "0.0";
    QTest::newRow("tiny negative") << -3e-11 << "0.0";
    QTest::newRow("nearly one") << 0.99999999999 << "1.0";
    QTest::newRow("nearly minus two") << -2.00000000001 << "-2.0";
    QTest::newRow("integer") << 3.0 << "3.0";
    QTest::newRow("third") << 1.0 / 3.0 << "0.33333333";
    // Eight digits of this value are -1.0202020, and dropping the last zero leaves -1.020202.
    QTest::newRow("trailing zeros dropped") << -1.0202020202020202 << "-1.020202";
    QTest::newRow("small, exponent form") << 1.23456789e-5 << "1.2345679e-05";
    QTest::newRow("large, exponent form") << 123456789.5 << "1.2345679e+08";
    // Snapping to zero has to stop somewhere between 3e-11 and 2e-10, so that small but real
    // values survive.
    QTest::newRow("just above the zero cut") << 2e-10 << "2e-10";
}

void MatrixFilesTest::numberFormat()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatMatrixNumber(value), text);
}

void MatrixFilesTest::untouchedProjectorRows()
{
    // Throw ratio 1, no lens shift, 1920 x 1200, at the origin with no rotation.
    const D3D11SceneWidget::TransformState pose;
    // Throw ratio 1 gives 2.0 for the first element and 2 * 1920 / 1200 = 3.2 for the second
    // diagonal one. In the plain row the -1.0 comes twelfth and -0.2020202 fifteenth; in the
    // transposed row they change places.
    const QString text = matrixFileText(projectionFromPose(pose, 1920, 1200, false), modelMatrixFromPose(pose), true);
    const QString expected =
        QStringLiteral("Projection_Matrix 2.0 0.0 0.0 0.0 0.0 3.2 0.0 0.0 0.0 0.0 -1.020202 -1.0 0.0 0.0 -0.2020202 0.0\n"
                       "Model_Matrix %1\n"
                       "Projection_Matrix_Transposed 2.0 0.0 0.0 0.0 0.0 3.2 0.0 0.0 0.0 0.0 -1.020202 -0.2020202 0.0 "
                       "0.0 -1.0 0.0\n"
                       "Model_Matrix_Transposed %1\n")
            .arg(kIdentityNumbers);
    QCOMPARE(text, expected);
    // The centred form has the pair only.
    QCOMPARE(matrixFileText(projectionFromPose(pose, 1920, 1200, true), modelMatrixFromPose(pose), false),
             expected.section(QLatin1Char('\n'), 0, 1) + QLatin1Char('\n'));
}

// A throw ratio of 1.5 gives P[0][0] = 2 * 1.5 = 3 and P[1][1] = 3 * 1920 / 1200 = 4.8. Shifts of
// 10 and -20 give 0.2 and -0.4.
void MatrixFilesTest::projectionFollowsThePose_data()
{
    QTest::addColumn<float>("throwRatio");
    QTest::addColumn<float>("shiftX");
    QTest::addColumn<float>("shiftY");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<double>("p00");
    QTest::addColumn<double>("p11");
    QTest::addColumn<double>("p02");
    QTest::addColumn<double>("p12");
    // P[0][2] = shift x / 50, P[1][2] = shift y / 50; P[1][1] = 2 r W / H.
    QTest::newRow("lens shift") << 1.5f << 10.0f << -20.0f << false << 3.0 << 4.8 << 0.2 << -0.4;
    QTest::newRow("centred ignores the shift") << 1.5f << 10.0f << -20.0f << true << 3.0 << 4.8 << 0.0 << 0.0;
    // The throw ratio is held between 0.1 and 10 before use: 20 counts as 10 and gives 20 and 32,
    // and 0.01 counts as 0.1 and gives 0.2 and 0.32.
    QTest::newRow("throw ratio above 10") << 20.0f << 0.0f << 0.0f << false << 20.0 << 32.0 << 0.0 << 0.0;
    QTest::newRow("throw ratio below 0.1") << 0.01f << 0.0f << 0.0f << false << 0.2 << 0.32 << 0.0 << 0.0;
}

void MatrixFilesTest::projectionFollowsThePose()
{
    QFETCH(float, throwRatio);
    QFETCH(float, shiftX);
    QFETCH(float, shiftY);
    QFETCH(bool, centred);
    QFETCH(double, p00);
    QFETCH(double, p11);
    QFETCH(double, p02);
    QFETCH(double, p12);
    const auto p = projectionFromPose(poseOf(0, 0, 0, 0, 0, 0, throwRatio, shiftX, shiftY), 1920, 1200, centred);
    // The table is written row by row as on paper, and element() turns row and column into the
    // stored order. The third and fourth rows are the same for each pose in the data.
    const double expected[4][4] = {{p00, 0, p02, 0}, {0, p11, p12, 0}, {0, 0, -1.0202020202020202, -0.20202020202020202},
                                   {0, 0, -1, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            QVERIFY2(std::abs(element(p, r, c) - expected[r][c]) < 1e-6,
                     qPrintable(QStringLiteral("P[%1][%2] = %3").arg(r).arg(c).arg(element(p, r, c))));
}

void MatrixFilesTest::modelMatrixUndoesThePose()
{
    // The pose as a matrix, T(p) Rz Ry Rx, and V of the same pose multiply to the identity
    // in both orders.
    const auto pose = poseOf(0.5f, -1.25f, 3.0f, 0.3f, -0.7f, 1.1f, 1.0f, 0, 0);
    // Each factor is multiplied on from the right, so a point is turned about X first, then Y,
    // then Z, and moved last. Another order gives another pose as soon as two angles differ from
    // zero.
    MatrixValues world = matrixTranslation(pose.positionX, pose.positionY, pose.positionZ);
    world = matrixProduct(world, matrixRotationZ(pose.rotationZ));
    world = matrixProduct(world, matrixRotationY(pose.rotationY));
    world = matrixProduct(world, matrixRotationX(pose.rotationX));
    const MatrixValues view = modelMatrixFromPose(pose);
    const MatrixValues identity = matrixIdentity();
    // The view matrix must be the inverse of the pose matrix. The tolerance takes up the rounding
    // of the sines, cosines and sums.
    for (const MatrixValues &product : {matrixProduct(view, world), matrixProduct(world, view)})
        for (int i = 0; i < 16; ++i)
            QVERIFY2(std::abs(product[size_t(i)] - identity[size_t(i)]) < 1e-6, qPrintable(QString::number(i)));
    // Transposition swaps rows and columns and undoes itself.
    const MatrixValues t = matrixTransposed(world);
    QCOMPARE(element(t, 0, 3), element(world, 3, 0));
    QCOMPARE(element(t, 2, 1), element(world, 1, 2));
    // Transposing moves entries and calculates nothing, so doing it twice must give back exactly
    // equal values and needs no tolerance.
    QCOMPARE(matrixTransposed(t), world);
}

// Item 0 leaves the point alone; then come +90 and -90 degrees for X, Y and Z. The numbers 1, 2
// and 3 differ in size, so a wrong axis or sign shows. About Z, +90 takes (x, y) to (-y, x), hence
// (-2, 1, 3).
void MatrixFilesTest::axisRotations_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    // What (1, 2, 3) becomes.
    QTest::newRow("none") << 0 << 1.0 << 2.0 << 3.0;
    QTest::newRow("X +90") << 1 << 1.0 << -3.0 << 2.0;
    QTest::newRow("X -90") << 2 << 1.0 << 3.0 << -2.0;
    QTest::newRow("Y +90") << 3 << 3.0 << 2.0 << -1.0;
    QTest::newRow("Y -90") << 4 << -3.0 << 2.0 << 1.0;
    QTest::newRow("Z +90") << 5 << -2.0 << 1.0 << 3.0;
    QTest::newRow("Z -90") << 6 << 2.0 << -1.0 << 3.0;
}

void MatrixFilesTest::axisRotations()
{
    QFETCH(int, item);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    const double in[3] = {1, 2, 3};
    double out[3];
    // A quarter turn calculated with cos() leaves about 6e-17 instead of 0, so the results are
    // compared with a small tolerance.
    transformPoint(axisRotationMatrix(item), in, out);
    QVERIFY2(std::abs(out[0] - x) < 1e-12 && std::abs(out[1] - y) < 1e-12 && std::abs(out[2] - z) < 1e-12,
             qPrintable(QStringLiteral("%1 %2 %3").arg(out[0]).arg(out[1]).arg(out[2])));
}

void MatrixFilesTest::pixelsThroughTheFileMatchTheProjector()
{
    // numpy reads the written file and maps world points through P . V to pixels; they
    // must be where the projector object shows them. Horizontal lens shift only: the file's
    // vertical term, P[1][2] = shift y / 50, puts the principal point on the other side of
    // the centre from where the projector has it, so a vertical shift would not match.
    CalibrationScene scene;
    const int index = scene.addTestProjector(0.4f, 1.1f, 3.5f, -0.15f, 0.3f, 0.08f, 1.25f, 12.0f, 0.0f);
    D3D11SceneWidget::TransformState pose;
    // The pose is read back from the scene, so the file and the reference pixels below come from
    // the same projector object.
    QVERIFY(scene.projectorTransformState(index, &pose));
    const int width = 1920, height = 1200;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("matrix.txt"));
    QString error;
    QVERIFY2(writeMatrixFile(path,
                             matrixFileText(projectionFromPose(pose, width, height, false), modelMatrixFromPose(pose), true),
                             &error),
             qPrintable(error));

    // The points differ in depth as well as in x and y. Points on a single plane could hide an
    // error along the missing direction.
    const double points[][3] = {{0, 0, 0}, {0.8, 0.6, -0.4}, {-0.9, 1.4, 0.3}, {0.2, -0.5, 0.9}, {1.0, 1.0, -1.0}};
    QStringList arguments{path, QString::number(width), QString::number(height)};
    // The five points are passed as fifteen separate arguments after the path, width and height.
    // The script takes them up again in threes, so the order x, y, z matters.
    for (const auto &p : points)
        for (double value : p)
            arguments << QString::number(value, 'g', 17);
    // Order F makes numpy fill the plain rows column by column. The transposed rows are read in
    // its normal row order and must give the same two matrices, which ties the four rows of the
    // file together.
    const QString script = QStringLiteral(R"(
import sys, numpy as np
rows = {}
for line in open(sys.argv[1]):
    fields = line.split()
    rows[fields[0]] = np.array([float(v) for v in fields[1:]])
P = rows['Projection_Matrix'].reshape(4, 4, order='F')
V = rows['Model_Matrix'].reshape(4, 4, order='F')
assert np.allclose(P, rows['Projection_Matrix_Transposed'].reshape(4, 4))
assert np.allclose(V, rows['Model_Matrix_Transposed'].reshape(4, 4))
w, h = float(sys.argv[2]), float(sys.argv[3])
values = [float(v) for v in sys.argv[4:]]
out = []
for i in range(0, len(values), 3):
    c = P @ V @ np.array(values[i:i + 3] + [1.0])
    out.append('%.6f %.6f' % ((c[0] / c[3] + 1) * w / 2, (1 - c[1] / c[3]) * h / 2))
print(' '.join(out))
)");
    const QString output = runPython(script, arguments);
    if (output == QLatin1String("SKIP"))
        QSKIP("no python3");
    const QStringList pixels = output.split(QLatin1Char(' '));
    // Each point gives two values, u and v, so ten are expected. Checking this first keeps the
    // indexing in the loop within range.
    QCOMPARE(pixels.size(), 2 * int(std::size(points)));
    for (size_t i = 0; i < std::size(points); ++i) {
        double u = 0, v = 0;
        // The reference pixel comes from the projector object itself and uses neither the matrices
        // nor the file.
        QVERIFY(projectThrough(scene.object(index), points[i][0], points[i][1], points[i][2], width, height, u, v));
        // The file keeps eight significant digits.
        QVERIFY2(std::abs(pixels[int(2 * i)].toDouble() - u) < 0.05 && std::abs(pixels[int(2 * i + 1)].toDouble() - v) < 0.05,
                 qPrintable(QStringLiteral("point %1: file %2, %3; projector %4, %5")
                                .arg(i)
                                .arg(pixels[int(2 * i)], pixels[int(2 * i + 1)])
                                .arg(u)
                                .arg(v)));
    }
}

// A row is one name followed by exactly sixteen finite numbers, separated by any run of spaces or
// tabs.
void MatrixFilesTest::rowParsing_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    const QString numbers = QStringLiteral("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
    QTest::newRow("single spaces") << QStringLiteral("Name ") + numbers << true;
    QTest::newRow("tabs, runs and blanks at the ends")
        << QStringLiteral("  Name\t1  2 3\t\t4 5 6 7 8 9 10 11 12 13 14 15   16 \t") << true;
    QTest::newRow("exponents and signs") << QStringLiteral("Name -1e-3 +2.5E2 3 4 5 6 7 8 9 10 11 12 13 14 15 16")
                                         << true;
    QTest::newRow("15 numbers") << QStringLiteral("Name 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15") << false;
    QTest::newRow("17 numbers") << QStringLiteral("Name ") + numbers + QStringLiteral(" 17") << false;
    QTest::newRow("not a number") << QStringLiteral("Name 1 2 x 4 5 6 7 8 9 10 11 12 13 14 15 16") << false;
    // Qt's text to double conversion accepts nan and inf as numbers, so a successful conversion is
    // not enough and the value has to be checked as finite too.
    QTest::newRow("nan") << QStringLiteral("Name 1 2 nan 4 5 6 7 8 9 10 11 12 13 14 15 16") << false;
    QTest::newRow("inf") << QStringLiteral("Name 1 2 inf 4 5 6 7 8 9 10 11 12 13 14 15 16") << false;
    // 1e999 is beyond the largest double, about 1.8e308.
    QTest::newRow("overflow") << QStringLiteral("Name 1 2 1e999 4 5 6 7 8 9 10 11 12 13 14 15 16") << false;
    // Sixteen fields are one short of a name plus sixteen numbers, whatever the first one is taken
    // for.
    QTest::newRow("numbers without a name") << numbers << false;
}

void MatrixFilesTest::rowParsing()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    // Both outputs start with marks that no row in the data contains, so a refused row that had
    // stored part of its content would be noticed.
    QString name = QStringLiteral("untouched");
    MatrixValues values{};
    values[0] = -7;
    QCOMPARE(parseMatrixRow(line, &name, &values), accepted);
    if (!accepted) {
        QCOMPARE(name, QStringLiteral("untouched"));
        QCOMPARE(values[0], -7.0);
        return;
    }
    QCOMPARE(name, QStringLiteral("Name"));
    // Each accepted row has 4 in fourth place and 16 in last, whatever its spacing or its first
    // numbers.
    QCOMPARE(values[3], 4.0);
    QCOMPARE(values[15], 16.0);
    // A formatted row reads back as it was written.
    QString again;
    MatrixValues reread{};
    // Exact equality is possible because the numbers in these rows need fewer than eight digits. A
    // value such as 1/3 would come back rounded.
    QVERIFY(parseMatrixRow(formatMatrixRow(name, values), &again, &reread));
    QCOMPARE(again, name);
    QCOMPARE(reread, values);
}

void MatrixFilesTest::fileParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // The rows are in the writer's order: 0 projection, 1 model, 2 projection transposed, 3 model
    // transposed. The cases below pick them by index, so a change of that order changes what they
    // test.
    const QStringList rows = turnedProjectorFile().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString identityRow = QStringLiteral(" ") + kIdentityNumbers + QStringLiteral("\n");
    const QString badRow = QStringLiteral("Invalid matrix file: each row needs a name and 16 numeric values.");
    const QString missing = QStringLiteral("Invalid matrix file: Projection_Matrix and Model_Matrix are required.");
    QTest::newRow("all four rows") << rows.join(QLatin1Char('\n')) << QString();
    QTest::newRow("the pair only") << rows[0] + QLatin1Char('\n') + rows[1] << QString();
    // The reader has to transpose these back itself, since the test expects the same pair as from
    // the plain rows.
    QTest::newRow("transposed rows only") << rows[2] + QLatin1Char('\n') + rows[3] << QString();
    // The model row comes before the projection here, so rows are found by name and not by
    // position. The unknown row is well formed and is passed over.
    QTest::newRow("blank lines, CR LF and unknown rows")
        << QStringLiteral("\r\n  \r\nExtra") + identityRow + rows[1] + QStringLiteral("\r\n\r\n") + rows[0] +
               QStringLiteral("\r\n")
        << QString();
    // The identity model in front must lose to the turned projector's model further down. If the
    // first row won, the comparison with the full file would fail.
    QTest::newRow("a later row replaces an earlier one")
        << QStringLiteral("Model_Matrix") + identityRow + rows.join(QLatin1Char('\n')) << QString();
    // A plain projection does not combine with a transposed model: both matrices have to come from
    // the same kind of row.
    QTest::newRow("one of each kind") << rows[0] + QLatin1Char('\n') + rows[3] << missing;
    QTest::newRow("projection only") << rows[0] << missing;
    QTest::newRow("empty") << QString() << missing;
    // The form of a row is checked before its name matters, so a short row refuses the file even
    // under a name that is otherwise ignored.
    QTest::newRow("an unknown row with 15 numbers")
        << rows.join(QLatin1Char('\n')) + QStringLiteral("\nExtra 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15") << badRow;
    // There is no comment syntax. The # counts as a row name and the word after it is not a
    // number.
    QTest::newRow("a comment line") << QStringLiteral("# matrix\n") + rows.join(QLatin1Char('\n')) << badRow;
}

void MatrixFilesTest::fileParsing()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    MatrixValues projection{}, model{};
    QString message;
    // The empty error text in the data marks an accepted file, and the reader must then leave the
    // message empty.
    QCOMPARE(parseMatrixFileText(text, &projection, &model, &message), error.isEmpty());
    QCOMPARE(message, error);
    if (!error.isEmpty())
        return;
    // Every accepted form gives the pair as the full file holds it.
    MatrixValues expectedP{}, expectedV{};
    // The expected pair is read from the same eight-digit text, not calculated from the pose, so
    // the rounding of the file drops out of the comparison. The call also shows that the error
    // pointer may be null.
    QVERIFY(parseMatrixFileText(turnedProjectorFile(), &expectedP, &expectedV, nullptr));
    for (int i = 0; i < 16; ++i) {
        QVERIFY(std::abs(projection[size_t(i)] - expectedP[size_t(i)]) < 1e-12);
        QVERIFY(std::abs(model[size_t(i)] - expectedV[size_t(i)]) < 1e-12);
    }
}

// Each case changes a single element. The focal lengths in pixels are fx = P[0][0] * 1920 / 2 and
// fy = P[1][1] * 1200 / 2, so 2 and 3.2 both give 1920.
void MatrixFilesTest::cameraChecks_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("inProjection");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("accepted");
    // Changes to the untouched projector's pair (P[0][0] = 2, P[1][1] = 3.2, V = identity)
    // at 1920 x 1200, where fx = fy = 1920.
    QTest::newRow("as exported") << 0 << 1 << true << 0.0 << true;
    QTest::newRow("bottom row 0.001") << 3 << 2 << false << 0.001 << false;
    // Small deviations in the bottom row of the model matrix are tolerated, so rounded numbers do
    // not refuse a file; 0.001 is already too much.
    QTest::newRow("bottom row 0.00001") << 3 << 2 << false << 0.00001 << true;
    QTest::newRow("bottom row w 1.001") << 3 << 3 << false << 1.001 << false;
    QTest::newRow("negative focal") << 0 << 0 << true << -2.0 << false;
    QTest::newRow("zero height focal") << 1 << 1 << true << 0.0 << false;
    // With 3.2 * 1.009 fy is 1937.28 and still passes, while 3.2 * 1.011 gives 1941.12 and does
    // not. The limit lies between these two, around one per cent.
    QTest::newRow("focal lengths 0.9 % apart") << 1 << 1 << true << 3.2 * 1.009 << true;
    QTest::newRow("focal lengths 1.1 % apart") << 1 << 1 << true << 3.2 * 1.011 << false;
    QTest::newRow("other elements are not checked") << 3 << 0 << true << 5.0 << true;
}

void MatrixFilesTest::cameraChecks()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, inProjection);
    QFETCH(double, value);
    QFETCH(bool, accepted);
    const D3D11SceneWidget::TransformState pose;
    // The matrices are made afresh for each row, so a changed element does not carry over to the
    // next case.
    MatrixValues projection = projectionFromPose(pose, 1920, 1200, false);
    MatrixValues model = modelMatrixFromPose(pose);
    (inProjection ? projection : model)[size_t(4 * column + row)] = value;
    ProjectorCameraModel camera;
    QString error;
    QCOMPARE(cameraModelFromMatrices(projection, model, 1920, 1200, &camera, &error), accepted);
    if (!accepted) {
        QCOMPARE(error, QStringLiteral("Invalid matrix file: unsupported projection or model matrix."));
        // A refusal must leave the camera marked as not valid, because a caller may look at that
        // flag alone.
        QVERIFY(!camera.valid);
        return;
    }
    QVERIFY(camera.valid);
    // Without lens shift the principal point is the middle of the image, 1920 / 2 and 1200 / 2.
    QCOMPARE(camera.principalX, 960.0);
    QCOMPARE(camera.principalY, 600.0);
    // The OpenGL camera looks along -z: its y and z rows turn round.
    QCOMPARE(camera.rotation[0], 1.0);
    QCOMPARE(camera.rotation[4], -1.0);
    QCOMPARE(camera.rotation[8], -1.0);
}

void MatrixFilesTest::writtenFileRestoresThePose()
{
    // A projector written to a file, moved away, then given the file's camera is back where
    // it was, with its throw ratio and lens shift.
    CalibrationScene scene;
    const int index = scene.addTestProjector(-0.6f, 1.4f, 2.8f, 0.25f, -0.4f, 0.1f, 0.85f, -15.0f, 22.0f);
    D3D11SceneWidget::TransformState pose;
    QVERIFY(scene.projectorTransformState(index, &pose));
    // Makes sure that the scene took the given throw ratio, since the focal length below is worked
    // out from 0.85.
    QCOMPARE(pose.throwRatio, 0.85f);
    const int width = 1920, height = 1200;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("matrix.txt"));
    const QString text = matrixFileText(projectionFromPose(pose, width, height, false), modelMatrixFromPose(pose), true);
    QString error;
    QVERIFY2(writeMatrixFile(path, text, &error), qPrintable(error));
    // The file holds the text unchanged, with no line break conversion or byte order mark.
    QCOMPARE(QString::fromUtf8(readAll(path)), text);

    MatrixValues projection{}, model{};
    QVERIFY2(readMatrixFile(path, &projection, &model, &error), qPrintable(error));
    ProjectorCameraModel camera;
    QVERIFY2(cameraModelFromMatrices(projection, model, width, height, &camera, &error), qPrintable(error));
    // The focal length in pixels is the image width times the throw ratio: 1920 * 0.85 = 1632.
    QVERIFY(std::abs(camera.focal - width * 0.85) < 1e-3);
    // This is a reference into the scene, so the assignments below move the projector itself.
    // Position, rotation, throw ratio and shift are all reset, so that whatever matches at the end
    // can only have come from the camera.
    D3D11SceneWidget::GuideObject &moved = scene.object(index);
    moved.positionX = moved.positionY = moved.positionZ = 0.0f;
    moved.rotationX = moved.rotationY = moved.rotationZ = 0.0f;
    moved.throwRatio = 1.0f;
    moved.lensShiftX = moved.lensShiftY = 0.0f;
    QVERIFY2(applyProjectorCameraModel(scene, index, camera, QSize(width, height), &error), qPrintable(error));
    D3D11SceneWidget::TransformState restored;
    QVERIFY(scene.projectorTransformState(index, &restored));
    // poseMismatch gives an empty text when the poses agree within the tolerance. The pose has a
    // vertical shift of 22, so the sign of P[1][2] must be read back the way projectionFromPose
    // writes it; changing one side alone fails here.
    const QString mismatch = poseMismatch(restored, pose, 1e-4f);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // A missing file is reported as unreadable, with a message different from those for a file
    // with wrong content.
    QVERIFY(!readMatrixFile(folder.filePath(QStringLiteral("missing.txt")), &projection, &model, &error));
    QCOMPARE(error, QStringLiteral("Could not read matrix file."));
}

// The file starts with known content, and each failure is followed by a check of its message. The
// successful write comes last because it replaces that content.
void MatrixFilesTest::writerFailuresKeepThePreviousFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("matrix.txt"));
    const QByteArray previous("previous file\n");
    QVERIFY(writeAll(path, previous));
    const QString text = turnedProjectorFile();
    // The text has to be clearly longer than the 64 bytes allowed below, otherwise the limited
    // write would succeed and test nothing.
    QVERIFY(text.size() > 200);
    const QString message = QStringLiteral("Could not write matrix file.");

    // Cannot open: the folder is a regular file.
    QString error;
    QVERIFY(!writeMatrixFile(path + QStringLiteral("/matrix.txt"), text, &error));
    QCOMPARE(error, message);

    // Fails part-way, as on a full disk: the file-size limit stops the write after 64 bytes.
    error.clear();
    {
        // The block keeps the limit to this one write. Were it still in force at the end of the
        // test, the last write would fail as well.
        FileSizeLimit limit(64);
        // If the limit could not be set, the next check would fail for a misleading reason, so
        // this is tested first.
        QVERIFY(limit.active());
        QVERIFY(!writeMatrixFile(path, text, &error));
    }
    QCOMPARE(error, message);
    QCOMPARE(readAll(path), previous);
    // Hidden files are listed too, so a partly written temporary file left in the folder would be
    // found under any name.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("matrix.txt")});

    // Without the limit the file is replaced.
    QVERIFY(writeMatrixFile(path, text, &error));
    // A complete match shows that nothing of the previous content remains.
    QCOMPARE(QString::fromUtf8(readAll(path)), text);
}

// This test builds projector scenes from the widget's types, so it uses the full application
// object and not the one without a GUI. The moc file is included below because the class with
// Q_OBJECT is declared in this source file.
QTEST_MAIN(MatrixFilesTest)
#include "tst_matrix_files.moc"
