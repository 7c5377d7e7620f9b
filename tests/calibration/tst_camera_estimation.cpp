// The numerical core of projector calibration: reprojection error, the normalised DLT and
// its decomposition, the plane start and the two small solvers.
#include "calibration/CameraEstimation.h"
#include "calibration_python.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// A camera looking down -z from 5 m with a slight turn, f = 1500 px on 1920 x 1200.
ProjectorCameraModel referenceCamera()
{
    ProjectorCameraModel camera;
    const double a = 0.2, b = -0.1;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // Ry(a) x Rx(b): a proper rotation.
    const double r[9] = {ca, sa * sb, sa * cb, 0, cb, -sb, -sa, ca * sb, ca * cb};
    std::copy(r, r + 9, camera.rotation);
    camera.translation[0] = 0.3;
    camera.translation[1] = -0.2;
    camera.translation[2] = 5.0;
    camera.focal = 1500.0;
    camera.principalX = 980.0;
    camera.principalY = 590.0;
    return camera;
}

PointCorrespondence projected(const ProjectorCameraModel &c, double x, double y, double z)
{
    const double *r = c.rotation;
    const double cx = r[0] * x + r[1] * y + r[2] * z + c.translation[0];
    const double cy = r[3] * x + r[4] * y + r[5] * z + c.translation[1];
    const double cz = r[6] * x + r[7] * y + r[8] * z + c.translation[2];
    return {x, y, z, c.focal * cx / cz + c.principalX, c.focal * cy / cz + c.principalY};
}

std::vector<PointCorrespondence> boxPoints(const ProjectorCameraModel &c, int count = 10)
{
    static const double corners[][3] = {{-1, -0.8, -0.5}, {1, -0.8, -0.5}, {1, 0.8, -0.5}, {-1, 0.8, -0.5},
                                        {-1, -0.8, 0.5},  {1, -0.8, 0.5},  {1, 0.8, 0.5},  {-1, 0.8, 0.5},
                                        {0.3, 0.1, 0.2},  {-0.4, 0.5, -0.1}};
    std::vector<PointCorrespondence> pairs;
    for (int i = 0; i < count; ++i)
        pairs.push_back(projected(c, corners[i][0], corners[i][1], corners[i][2]));
    return pairs;
}

// A camera with identity rotation 5 m in front of the origin and the given focal length.
ProjectorCameraModel frontCamera(double focal)
{
    ProjectorCameraModel camera;
    camera.translation[2] = 5.0;
    camera.focal = focal;
    camera.principalX = 960.0;
    camera.principalY = 600.0;
    return camera;
}

// P = K x [R | t].
void projectionMatrixOf(const ProjectorCameraModel &c, double p[12])
{
    const double k[3][3] = {{c.focal, 0, c.principalX}, {0, c.focal, c.principalY}, {0, 0, 1}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int i = 0; i < 3; ++i)
                sum += k[row][i] * (col < 3 ? c.rotation[i * 3 + col] : c.translation[i]);
            p[row * 4 + col] = sum;
        }
}

} // namespace

Q_DECLARE_METATYPE(std::vector<PointCorrespondence>)

class CameraEstimationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reprojectionError_data();
    void reprojectionError();
    void dltNeedsSixPairs();
    void dltRecoversTheCamera();
    void dltMatchesNumpy();
    void decompositionFocalLimits_data();
    void decompositionFocalLimits();
    void equalErrorsKeepThePlusSign_data();
    void equalErrorsKeepThePlusSign();
    void planarCameraRecoversPlaneTarget();
    void planarFailures_data();
    void planarFailures();
    void planarTolerance_data();
    void planarTolerance();
    void linearSystem_data();
    void linearSystem();
    void smallestEigenvectorOfDiagonal();
    void normalizeVector3Limits();
};

void CameraEstimationTest::reprojectionError_data()
{
    QTest::addColumn<int>("pairs");
    QTest::addColumn<double>("expected");
    const double largest = std::numeric_limits<double>::max();
    QTest::newRow("empty list") << 0 << largest;
    QTest::newRow("every point behind") << 1 << largest;
    QTest::newRow("one behind, one exact") << 2 << std::sqrt(1e6 / 2.0);
    QTest::newRow("all exact") << 3 << 0.0;
}

void CameraEstimationTest::reprojectionError()
{
    QFETCH(int, pairs);
    QFETCH(double, expected);
    const ProjectorCameraModel camera = frontCamera(1000.0);
    std::vector<PointCorrespondence> list;
    const PointCorrespondence behind{0, 0, -10, 0, 0};
    const PointCorrespondence exact = projected(camera, 0.5, 0.2, 0.0);
    if (pairs == 1)
        list = {behind, behind};
    else if (pairs == 2)
        list = {behind, exact};
    else if (pairs == 3)
        list = {exact, projected(camera, -1, 1, 1), projected(camera, 0.1, -0.3, 2)};
    QCOMPARE(reprojectionRmsError(camera, list), expected);
}

void CameraEstimationTest::dltNeedsSixPairs()
{
    const std::vector<PointCorrespondence> all = boxPoints(referenceCamera());
    double p[12];
    std::fill(p, p + 12, 7.0);
    QVERIFY(!estimateProjectionMatrixDlt({all.begin(), all.begin() + 5}, p));
    QCOMPARE(p[0], 7.0); // untouched on failure
    QVERIFY(estimateProjectionMatrixDlt({all.begin(), all.begin() + 6}, p));
}

void CameraEstimationTest::dltRecoversTheCamera()
{
    const ProjectorCameraModel truth = referenceCamera();
    const std::vector<PointCorrespondence> pairs = boxPoints(truth);
    double p[12];
    QVERIFY(estimateProjectionMatrixDlt(pairs, p));
    ProjectorCameraModel camera;
    camera.valid = true;
    QVERIFY(cameraFromProjectionMatrix(p, pairs, 1920, 1200, camera));
    QVERIFY(camera.valid); // the decomposition leaves the flag alone
    QVERIFY2(camera.rmsError < 0.05, qPrintable(QString::number(camera.rmsError)));
    QVERIFY(std::abs(camera.focal - truth.focal) < 1.0);
    QVERIFY(std::abs(camera.principalX - truth.principalX) < 1.0);
    QVERIFY(std::abs(camera.principalY - truth.principalY) < 1.0);
    for (int i = 0; i < 9; ++i)
        QVERIFY(std::abs(camera.rotation[i] - truth.rotation[i]) < 1e-3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(std::abs(camera.translation[i] - truth.translation[i]) < 5e-3);
}

void CameraEstimationTest::dltMatchesNumpy()
{
    std::vector<PointCorrespondence> pairs = boxPoints(referenceCamera());
    // A little noise, so that the least-squares answer depends on the normalisation.
    for (size_t i = 0; i < pairs.size(); ++i) {
        pairs[i].imageX += (i % 3 == 0 ? 0.7 : -0.4);
        pairs[i].imageY += (i % 2 == 0 ? -0.5 : 0.6);
    }
    double p[12];
    QVERIFY(estimateProjectionMatrixDlt(pairs, p));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile points(dir.filePath(QStringLiteral("points.txt")));
    QVERIFY(points.open(QIODevice::WriteOnly | QIODevice::Text));
    for (const PointCorrespondence &c : pairs)
        points.write(QStringLiteral("%1 %2 %3 %4 %5\n")
                         .arg(c.worldX, 0, 'g', 17)
                         .arg(c.worldY, 0, 'g', 17)
                         .arg(c.worldZ, 0, 'g', 17)
                         .arg(c.imageX, 0, 'g', 17)
                         .arg(c.imageY, 0, 'g', 17)
                         .toLatin1());
    points.close();
    // Hartley-normalised DLT through numpy's SVD.
    const QString script = QStringLiteral(R"(
import sys, numpy as np
d = np.loadtxt(sys.argv[1])
X, u = d[:, :3], d[:, 3:]
mX, mu = X.mean(0), u.mean(0)
sW = np.sqrt(((X - mX) ** 2).sum(1).mean()); sI = np.sqrt(((u - mu) ** 2).sum(1).mean())
kW, kI = np.sqrt(3) / sW, np.sqrt(2) / sI
Xn, un = kW * (X - mX), kI * (u - mu)
rows = []
for (x, y, z), (a, b) in zip(Xn, un):
    rows.append([x, y, z, 1, 0, 0, 0, 0, -a * x, -a * y, -a * z, -a])
    rows.append([0, 0, 0, 0, x, y, z, 1, -b * x, -b * y, -b * z, -b])
Pn = np.linalg.svd(np.array(rows))[2][-1].reshape(3, 4)
Tw = np.array([[kW, 0, 0, -kW * mX[0]], [0, kW, 0, -kW * mX[1]], [0, 0, kW, -kW * mX[2]], [0, 0, 0, 1]])
Ti = np.array([[1 / kI, 0, mu[0]], [0, 1 / kI, mu[1]], [0, 0, 1]])
print(' '.join('%.17g' % v for v in (Ti @ Pn @ Tw).ravel()))
)");
    const QString output = runPython(script, {points.fileName()});
    if (output == QLatin1String("SKIP"))
        QSKIP("python3 is not installed");
    const QStringList values = output.split(' ', Qt::SkipEmptyParts);
    QCOMPARE(values.size(), 12);
    double q[12];
    for (int i = 0; i < 12; ++i)
        q[i] = values[i].toDouble();
    // Equal up to scale: compare the matrices normalised to unit length and one sign.
    double np = 0, nq = 0, dotpq = 0;
    for (int i = 0; i < 12; ++i) {
        np += p[i] * p[i];
        nq += q[i] * q[i];
        dotpq += p[i] * q[i];
    }
    const double sign = dotpq < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 12; ++i) {
        const double a = p[i] / std::sqrt(np), b = sign * q[i] / std::sqrt(nq);
        QVERIFY2(std::abs(a - b) < 1e-6, qPrintable(QStringLiteral("%1: %2 vs %3").arg(i).arg(a).arg(b)));
    }
}

void CameraEstimationTest::decompositionFocalLimits_data()
{
    QTest::addColumn<double>("focal");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("focal 1 px") << 1.0 << 1920 << 1200 << false;
    QTest::newRow("just above 1 px") << 1.01 << 1920 << 1200 << true;
    QTest::newRow("100 x the larger side") << 192000.0 << 1920 << 1200 << true;
    QTest::newRow("beyond 100 x the larger side") << 192100.0 << 1920 << 1200 << false;
    QTest::newRow("tall image counts its height") << 192100.0 << 1200 << 1921 << true;
}

void CameraEstimationTest::decompositionFocalLimits()
{
    QFETCH(double, focal);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, accepted);
    const ProjectorCameraModel truth = frontCamera(focal);
    double p[12];
    projectionMatrixOf(truth, p);
    const std::vector<PointCorrespondence> pairs = {projected(truth, 0.1, 0.2, 0), projected(truth, -0.3, 0.1, 1)};
    ProjectorCameraModel out;
    out.focal = -1;
    QCOMPARE(cameraFromProjectionMatrix(p, pairs, width, height, out), accepted);
    if (accepted) {
        QVERIFY(std::abs(out.focal - focal) < 1e-6 * focal);
        QVERIFY(out.rmsError < 1e-6);
    } else {
        QCOMPARE(out.focal, -1.0);
    }
}

void CameraEstimationTest::equalErrorsKeepThePlusSign_data()
{
    QTest::addColumn<std::vector<PointCorrespondence>>("pairs");
    QTest::newRow("no pairs") << std::vector<PointCorrespondence>();
    // On the plane through the camera centre every point is at depth 0 for both signs.
    QTest::newRow("every point in the camera's own plane")
        << std::vector<PointCorrespondence>{{0.1, 0.2, -5.0, 900, 500}, {-0.3, 0.1, -5.0, 1000, 700}};
}

// Both signs pass every test and their errors tie: the +1 decomposition, the camera in front
// of the target, is kept.
void CameraEstimationTest::equalErrorsKeepThePlusSign()
{
    QFETCH(std::vector<PointCorrespondence>, pairs);
    const ProjectorCameraModel truth = frontCamera(1000.0);
    double p[12];
    projectionMatrixOf(truth, p);
    ProjectorCameraModel out;
    QVERIFY(cameraFromProjectionMatrix(p, pairs, 1920, 1200, out));
    QCOMPARE(out.rmsError, std::numeric_limits<double>::max());
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        QVERIFY2(std::abs(out.rotation[i] - identity[i]) < 1e-9, qPrintable(QString::number(i)));
    QVERIFY(std::abs(out.translation[2] - 5.0) < 1e-9);
    QVERIFY(std::abs(out.focal - 1000.0) < 1e-6);
}

void CameraEstimationTest::planarCameraRecoversPlaneTarget()
{
    const ProjectorCameraModel truth = referenceCamera();
    std::vector<PointCorrespondence> pairs;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            pairs.push_back(projected(truth, 0.9 * i + 0.05 * j, 0.6 * j, 0.0));
    ProjectorCameraModel camera;
    QVERIFY(estimatePlanarCamera(pairs, truth.focal, truth.principalX, truth.principalY, camera));
    QVERIFY2(camera.rmsError < 1e-6, qPrintable(QString::number(camera.rmsError)));
    for (int i = 0; i < 9; ++i)
        QVERIFY(std::abs(camera.rotation[i] - truth.rotation[i]) < 1e-6);
    for (int i = 0; i < 3; ++i)
        QVERIFY(std::abs(camera.translation[i] - truth.translation[i]) < 1e-6);
}

void CameraEstimationTest::planarFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("three pairs") << 0;
    QTest::newRow("points on one line") << 1;
    QTest::newRow("focal 0") << 2;
}

void CameraEstimationTest::planarFailures()
{
    QFETCH(int, kind);
    const ProjectorCameraModel truth = referenceCamera();
    std::vector<PointCorrespondence> pairs;
    double focal = truth.focal;
    if (kind == 0) {
        pairs = {projected(truth, 0, 0, 0), projected(truth, 1, 0, 0), projected(truth, 0, 1, 0)};
    } else if (kind == 1) {
        for (int i = 0; i < 6; ++i)
            pairs.push_back(projected(truth, 0.2 * i, 0.1 * i, 0.0));
    } else {
        for (int i = 0; i < 6; ++i)
            pairs.push_back(projected(truth, 0.2 * (i % 3), 0.3 * (i / 3), 0.0));
        focal = 0.0;
    }
    ProjectorCameraModel camera;
    camera.focal = -5;
    QVERIFY(!estimatePlanarCamera(pairs, focal, truth.principalX, truth.principalY, camera));
    QCOMPARE(camera.focal, -5.0);
}

void CameraEstimationTest::planarTolerance_data()
{
    QTest::addColumn<double>("reach");
    QTest::addColumn<double>("offsetOfTolerance");
    QTest::addColumn<bool>("accepted");
    // The off-plane point sits at the centre; its distance from the fitted plane is 0.8 x
    // its height (the centroid moves by a fifth of it).
    QTest::newRow("0.1 m target, inside 1e-5 m") << 0.1 << 0.9 << true;
    QTest::newRow("0.1 m target, beyond 1e-5 m") << 0.1 << 1.1 << false;
    QTest::newRow("4 m target, inside 4e-4 m") << 4.0 << 0.9 << true;
    QTest::newRow("4 m target, beyond 4e-4 m") << 4.0 << 1.1 << false;
}

void CameraEstimationTest::planarTolerance()
{
    QFETCH(double, reach);
    QFETCH(double, offsetOfTolerance);
    QFETCH(bool, accepted);
    const double tolerance = std::max(1e-4 * reach, 1e-5);
    const double height = offsetOfTolerance * tolerance / 0.8;
    ProjectorCameraModel truth = referenceCamera();
    truth.translation[2] = 5.0 * reach + 1.0;
    const std::vector<PointCorrespondence> pairs = {
        projected(truth, reach, 0, 0), projected(truth, -reach, 0, 0), projected(truth, 0, 0.5 * reach, 0),
        projected(truth, 0, -0.5 * reach, 0), projected(truth, 0, 0, height)};
    ProjectorCameraModel camera;
    QCOMPARE(estimatePlanarCamera(pairs, truth.focal, truth.principalX, truth.principalY, camera), accepted);
}

void CameraEstimationTest::linearSystem_data()
{
    QTest::addColumn<QList<QList<double>>>("a");
    QTest::addColumn<QList<double>>("b");
    QTest::addColumn<bool>("solved");
    QTest::addColumn<QList<double>>("x");
    QTest::newRow("needs a row swap") << QList<QList<double>>{{0, 2, 1}, {1, 1, 0}, {2, 0, 3}}
                                      << QList<double>{7, 3, 11} << true << QList<double>{1, 2, 3};
    QTest::newRow("all-zero column") << QList<QList<double>>{{1, 0, 2}, {3, 0, 1}, {4, 0, 5}}
                                     << QList<double>{1, 2, 3} << false << QList<double>{};
    QTest::newRow("not square") << QList<QList<double>>{{1, 2}, {3, 4}, {5, 6}} << QList<double>{1, 2}
                                << false << QList<double>{};
    QTest::newRow("empty") << QList<QList<double>>{} << QList<double>{} << false << QList<double>{};
}

void CameraEstimationTest::linearSystem()
{
    QFETCH(QList<QList<double>>, a);
    QFETCH(QList<double>, b);
    QFETCH(bool, solved);
    QFETCH(QList<double>, x);
    std::vector<std::vector<double>> matrix;
    for (const QList<double> &row : a)
        matrix.emplace_back(row.begin(), row.end());
    std::vector<double> result = {42.0};
    QCOMPARE(solveLinearSystem(matrix, {b.begin(), b.end()}, result), solved);
    if (!solved) {
        QCOMPARE(result, std::vector<double>{42.0});
        return;
    }
    QCOMPARE(int(result.size()), int(x.size()));
    for (int i = 0; i < x.size(); ++i)
        QVERIFY(std::abs(result[size_t(i)] - x[i]) < 1e-12);
}

void CameraEstimationTest::smallestEigenvectorOfDiagonal()
{
    std::vector<double> v;
    QVERIFY(smallestEigenvector({{3, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 0.5, 0}, {0, 0, 0, 2}}, v));
    QCOMPARE(v, (std::vector<double>{0, 0, 1, 0}));
    QVERIFY(!smallestEigenvector({}, v));
    QVERIFY(!smallestEigenvector({{1, 0}, {0}}, v));
    // A symmetric matrix with a known smallest eigenvector (1, -1) / sqrt 2.
    QVERIFY(smallestEigenvector({{2, 1}, {1, 2}}, v));
    QVERIFY(std::abs(std::abs(v[0]) - std::sqrt(0.5)) < 1e-12);
    QVERIFY(std::abs(v[0] + v[1]) < 1e-12);
}

void CameraEstimationTest::normalizeVector3Limits()
{
    double tiny[3] = {1e-13, 0, 0};
    QVERIFY(!normalizeVector3(tiny));
    QCOMPARE(tiny[0], 1e-13);
    double nan[3] = {std::nan(""), 1, 0};
    QVERIFY(!normalizeVector3(nan));
    double v[3] = {3, 0, 4};
    QVERIFY(normalizeVector3(v));
    QCOMPARE(v[0], 0.6);
    QCOMPARE(v[2], 0.8);
}

QTEST_GUILESS_MAIN(CameraEstimationTest)
#include "tst_camera_estimation.moc"
