// Matrix and vector maths of the scene: model matrices and their inverses, Euler angles,
// projector projections and image coordinates, and the small size functions.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"

#include <cmath>

using GuideObject = D3D11SceneWidget::GuideObject;
using Vec3 = D3D11SceneWidget::Vector3;

namespace {

constexpr float kPi = 3.14159265f;

bool near(float a, float b, float tolerance = 1e-4f)
{
    return std::fabs(a - b) <= tolerance;
}

bool nearVec(const Vec3 &a, const Vec3 &b, float tolerance = 1e-4f)
{
    return near(a.x, b.x, tolerance) && near(a.y, b.y, tolerance) && near(a.z, b.z, tolerance);
}

QString text(const Vec3 &v)
{
    return QStringLiteral("(%1, %2, %3)").arg(v.x).arg(v.y).arg(v.z);
}

GuideObject placedObject(int kind, bool pivot)
{
    GuideObject o;
    o.kind = kind;
    o.positionX = 1.5f;
    o.positionY = -0.5f;
    o.positionZ = 2.0f;
    o.rotationX = 0.3f;
    o.rotationY = -0.7f;
    o.rotationZ = 1.1f;
    o.scaleX = 2.0f;
    o.scaleY = 0.5f;
    o.scaleZ = 3.0f;
    o.halfHeight = 0.8f;
    o.pivotBottomCenter = pivot;
    return o;
}

GuideObject projectorAtOrigin()
{
    GuideObject p;
    p.kind = 3;
    p.lensShiftY = 0.0f;
    return p;
}

} // namespace

class TestSceneMath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void elementaryRotations();
    void eulerRoundTrip_data();
    void eulerRoundTrip();
    void inverseUndoesModel_data();
    void inverseUndoesModel();
    void zeroScaleGivesFiniteInverse();
    void projectorIgnoresPivotShift();
    void poseMatrixHasNoScale();
    void projectorUv_data();
    void projectorUv();
    void projectionMatchesUv();
    void vectorHelpers();
    void smallFunctions_data();
    void smallFunctions();
    void planeHalfExtents_data();
    void planeHalfExtents();
};

void TestSceneMath::elementaryRotations()
{
    // A quarter turn about y takes +x to -z, about x takes +y to +z, about z +x to +y.
    QVERIFY(nearVec(transformPoint({1, 0, 0}, rotationMatrixFromEuler(0, kPi / 2, 0)), {0, 0, -1}));
    QVERIFY(nearVec(transformPoint({0, 1, 0}, rotationMatrixFromEuler(kPi / 2, 0, 0)), {0, 0, 1}));
    QVERIFY(nearVec(transformPoint({1, 0, 0}, rotationMatrixFromEuler(0, 0, kPi / 2)), {0, 1, 0}));
    // x acts first: rotating about x then y differs from y then x.
    const Vec3 p = transformPoint({0, 1, 0}, rotationMatrixFromEuler(kPi / 2, kPi / 2, 0));
    QVERIFY2(nearVec(p, {1, 0, 0}), qPrintable(text(p)));
    // Translation sits in the fourth row.
    GuideObject o;
    o.positionX = 4;
    QCOMPARE(modelMatrix(o).m[3][0], 4.0f);
}

void TestSceneMath::eulerRoundTrip_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<float>("expectX");
    QTest::addColumn<float>("expectZ");
    QTest::newRow("zero") << 0.0f << 0.0f << 0.0f << 0.0f << 0.0f;
    QTest::newRow("general") << 0.4f << -0.9f << 2.1f << 0.4f << 2.1f;
    QTest::newRow("negative") << -2.5f << 1.2f << -0.3f << -2.5f << -0.3f;
    QTest::newRow("near limit") << 1.0f << 1.5f << -1.0f << 1.0f << -1.0f;
    // Gimbal lock: z folds into x (x - z at y = +pi/2, x + z at y = -pi/2).
    QTest::newRow("gimbal +") << 0.9f << kPi / 2 << 0.3f << 0.6f << 0.0f;
    QTest::newRow("gimbal -") << 0.2f << -kPi / 2 << 0.5f << 0.7f << 0.0f;
}

void TestSceneMath::eulerRoundTrip()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(float, expectX);
    QFETCH(float, expectZ);
    const Vec3 angles = eulerAnglesFromMatrix(rotationMatrixFromEuler(x, y, z));
    QVERIFY2(near(angles.x, expectX, 2e-3f) && near(angles.y, y, 2e-3f) && near(angles.z, expectZ, 2e-3f),
             qPrintable(text(angles)));
    // Whatever the angles, they rebuild the same rotation.
    const Matrix4x4 a = rotationMatrixFromEuler(x, y, z), b = rotationMatrixFromEuler(angles.x, angles.y, angles.z);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            QVERIFY(near(a.m[i][j], b.m[i][j], 2e-3f));
}

void TestSceneMath::inverseUndoesModel_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("pivot");
    QTest::newRow("plane") << 1 << false;
    QTest::newRow("plane with bottom pivot") << 1 << true;
    QTest::newRow("mesh with bottom pivot") << 6 << true;
    QTest::newRow("projector") << 3 << true;
}

void TestSceneMath::inverseUndoesModel()
{
    QFETCH(int, kind);
    QFETCH(bool, pivot);
    const GuideObject o = placedObject(kind, pivot);
    const Matrix4x4 product = multiplyMatrices(modelMatrix(o), inverseModelMatrix(o));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            QVERIFY2(near(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-4f), qPrintable(QString("%1 %2").arg(i).arg(j)));
    const Vec3 local{0.25f, -0.4f, 0.6f};
    const Vec3 world = transformPoint(local, modelMatrix(o));
    QVERIFY(nearVec(worldToObjectLocal(world, o), local));
    QVERIFY(nearVec(transformPoint(world, inverseModelMatrix(o)), local));
}

void TestSceneMath::zeroScaleGivesFiniteInverse()
{
    GuideObject o;
    o.scaleY = 0.0f;
    o.scaleZ = -1e-6f;
    const Matrix4x4 inverse = inverseModelMatrix(o);
    for (const auto &row : inverse.m)
        for (float v : row)
            QVERIFY(std::isfinite(v));
    QCOMPARE(inverse.m[1][1], 1e4f);
    const Vec3 local = worldToObjectLocal({0, 1, 1}, o);
    QVERIFY(std::isfinite(local.y) && std::isfinite(local.z));
    QVERIFY(near(local.y, 1e4f, 1.0f));
}

void TestSceneMath::projectorIgnoresPivotShift()
{
    GuideObject without = placedObject(3, false);
    GuideObject with = placedObject(3, true);
    const Matrix4x4 a = modelMatrix(without), b = modelMatrix(with);
    const Matrix4x4 pa = objectPoseMatrix(without), pb = objectPoseMatrix(with);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            QCOMPARE(a.m[i][j], b.m[i][j]);
            QCOMPARE(pa.m[i][j], pb.m[i][j]);
        }
    }
    // Any other kind is lifted by its half height before scaling.
    GuideObject plane = placedObject(1, true);
    plane.rotationX = plane.rotationY = plane.rotationZ = 0;
    QVERIFY(nearVec(transformPoint({0, 0, 0}, modelMatrix(plane)), {1.5f, -0.5f + 0.8f * 0.5f, 2.0f}));
    QVERIFY(nearVec(transformPoint({0, 0, 0}, objectPoseMatrix(plane)), {1.5f, -0.5f + 0.8f * 0.5f, 2.0f}));
}

void TestSceneMath::poseMatrixHasNoScale()
{
    GuideObject o = placedObject(1, false);
    const Matrix4x4 pose = objectPoseMatrix(o);
    const Vec3 axis = transformVector({1, 0, 0}, pose);
    QVERIFY(near(std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z), 1.0f));
    // The view of a projector is the inverse of its pose.
    o.kind = 3;
    const Matrix4x4 product = multiplyMatrices(objectPoseMatrix(o), projectorViewMatrix(o));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            QVERIFY(near(product.m[i][j], i == j ? 1.0f : 0.0f));
}

void TestSceneMath::projectorUv_data()
{
    QTest::addColumn<float>("lensX");
    QTest::addColumn<bool>("flipH");
    QTest::addColumn<bool>("flipV");
    QTest::addColumn<bool>("rotate180");
    QTest::addColumn<float>("worldX");
    QTest::addColumn<float>("worldZ");
    QTest::addColumn<bool>("hit");
    QTest::addColumn<float>("u");
    QTest::addColumn<float>("v");
    // Throw ratio 1 at depth 4: the image is 4 m wide and 2.5 m high (1920 x 1200).
    QTest::newRow("on axis") << 0.0f << false << false << false << 0.0f << -4.0f << true << 0.5f << 0.5f;
    QTest::newRow("full shift") << 100.0f << false << false << false << 0.0f << -4.0f << true << -0.5f << 0.5f;
    QTest::newRow("right edge") << 0.0f << false << false << false << 2.0f << -4.0f << true << 1.0f << 0.5f;
    QTest::newRow("flip h") << 0.0f << true << false << false << 1.0f << -4.0f << true << 0.25f << 0.5f;
    QTest::newRow("flip h and rotate") << 0.0f << true << false << true << 1.0f << -4.0f << true << 0.75f << 0.5f;
    QTest::newRow("rotate only") << 0.0f << false << false << true << 1.0f << -4.0f << true << 0.25f << 0.5f;
    QTest::newRow("flip v") << 0.0f << false << true << false << 1.0f << -4.0f << true << 0.75f << 0.5f;
    QTest::newRow("behind the lens") << 0.0f << false << false << false << 0.0f << 4.0f << false << 0.0f << 0.0f;
    QTest::newRow("at the lens") << 0.0f << false << false << false << 0.0f << 0.0f << false << 0.0f << 0.0f;
    QTest::newRow("beyond the far plane") << 0.0f << false << false << false << 0.0f << -30.0f << false << 0.0f
                                          << 0.0f;
}

void TestSceneMath::projectorUv()
{
    QFETCH(float, lensX);
    QFETCH(bool, flipH);
    QFETCH(bool, flipV);
    QFETCH(bool, rotate180);
    QFETCH(float, worldX);
    QFETCH(float, worldZ);
    QFETCH(bool, hit);
    QFETCH(float, u);
    QFETCH(float, v);
    GuideObject p = projectorAtOrigin();
    p.lensShiftX = lensX;
    p.projectorFlipHorizontal = flipH;
    p.projectorFlipVertical = flipV;
    p.projectorRotate180 = rotate180;
    float gotU = -9, gotV = -9;
    QCOMPARE(projectorUvAtWorldPoint(p, {worldX, 0.0f, worldZ}, gotU, gotV, 20.0f), hit);
    if (hit) {
        QVERIFY2(near(gotU, u) && near(gotV, v), qPrintable(QString("%1 %2").arg(gotU).arg(gotV)));
    }
}

void TestSceneMath::projectionMatchesUv()
{
    // The projector's clip space and its image coordinates describe the same picture:
    // NDC x -1..1 is u 0..1, NDC y 1..-1 is v 0..1, depth 0 at the near plane.
    GuideObject p = projectorAtOrigin();
    p.positionX = 1.0f;
    p.rotationY = 0.4f;
    p.lensShiftX = 20.0f;
    p.lensShiftY = 35.0f;
    p.throwRatio = 1.3f;
    const Matrix4x4 viewProjection = projectorViewProjectionMatrix(p, 50.0f);
    const Vec3 world = transformPoint({0.3f, -0.2f, -3.0f}, modelMatrix(p));
    float u = 0, v = 0;
    QVERIFY(projectorUvAtWorldPoint(p, world, u, v, 50.0f));
    const auto &m = viewProjection.m;
    float clip[4];
    for (int j = 0; j < 4; ++j)
        clip[j] = world.x * m[0][j] + world.y * m[1][j] + world.z * m[2][j] + m[3][j];
    QVERIFY(near(clip[0] / clip[3] * 0.5f + 0.5f, u));
    QVERIFY(near(0.5f - clip[1] / clip[3] * 0.5f, v));
    const float depth = clip[2] / clip[3];
    QVERIFY(depth > 0.0f && depth < 1.0f);
    // The off-centre projection maps its corners onto the clip square.
    const Matrix4x4 proj = perspectiveOffCenterMatrix(-1, 3, -2, 2, 1, 10);
    const float x = 3 * proj.m[0][0] + -1 * proj.m[2][0];
    QVERIFY(near(x / 1.0f, 1.0f));
    QVERIFY(near((10 * proj.m[2][2] * -1 + proj.m[3][2]) / 10.0f, 1.0f)); // far plane at depth 1
}

void TestSceneMath::vectorHelpers()
{
    QVERIFY(nearVec(normalizedVector({1e-7f, 0, 0}), {0, 0, 0}));
    QVERIFY(nearVec(normalizedVector({3, 0, 4}), {0.6f, 0, 0.8f}));
    const Matrix4x4 r = rotationMatrixFromEuler(0.3f, 0.5f, -0.2f);
    const Vec3 v{0.2f, -1.0f, 0.7f};
    QVERIFY(nearVec(transformDirection(transformVector(v, r), r), v)); // transpose inverts a rotation
    Matrix4x4 m = r;
    setIdentityMatrix(m);
    QCOMPARE(m.m[0][1], 0.0f);
    QCOMPARE(m.m[2][2], 1.0f);
    Vec3 c{1, 2, 3};
    clearVector3(c);
    QVERIFY(nearVec(c, {0, 0, 0}));
    QCOMPARE(signedScreenAngle({0, 0}, {0.5, 0.5}, {10, 0}), 0.0f); // within a pixel
    QVERIFY(near(signedScreenAngle({0, 0}, {10, 0}, {0, 10}), kPi / 2));
    QVERIFY(near(signedScreenAngle({0, 0}, {-10, 1}, {-10, -1}), 0.19934f, 1e-3f)); // wrapped across -x
}

void TestSceneMath::smallFunctions_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<float>("a");
    QTest::addColumn<float>("b");
    QTest::addColumn<float>("c");
    QTest::addColumn<float>("expected");
    QTest::newRow("corner radius within") << "corner" << 0.3f << 2.0f << 1.0f << 0.3f;
    QTest::newRow("corner radius by width") << "corner" << 5.0f << 1.0f << 3.0f << 0.9f;
    QTest::newRow("corner radius by height") << "corner" << 5.0f << 10.0f << 0.2f << 1.0f;
    QTest::newRow("corner radius negative") << "corner" << -1.0f << 1.0f << 1.0f << 0.0f;
    QTest::newRow("arc length half turn") << "arc" << 1000.0f << 180.0f << 0.0f << 3142.0f;
    QTest::newRow("arc length clamps angle") << "arc" << 1000.0f << 720.0f << 0.0f << 6283.0f;
    QTest::newRow("arc length tiny") << "arc" << 0.0f << 0.0f << 0.0f << 1.0f;
    QTest::newRow("arc radius") << "radius" << 3142.0f << 180.0f << 0.0f << 1000.1f;
    QTest::newRow("arc radius floor") << "radius" << 0.0f << 360.0f << 0.0f << 1.0f;
}

void TestSceneMath::smallFunctions()
{
    QFETCH(QString, function);
    QFETCH(float, a);
    QFETCH(float, b);
    QFETCH(float, c);
    QFETCH(float, expected);
    float got = 0;
    if (function == QLatin1String("corner"))
        got = clampCornerRadius(a, b, c);
    else if (function == QLatin1String("arc"))
        got = float(arcLengthForAngle(a, b));
    else
        got = arcRadiusForLength(a, b);
    QVERIFY2(near(got, expected, 0.05f), qPrintable(QString::number(got)));
}

void TestSceneMath::planeHalfExtents_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("widthMm");
    QTest::addColumn<int>("heightMm");
    QTest::addColumn<double>("halfWidth");
    QTest::addColumn<double>("halfHeight");
    QTest::newRow("no sizes") << QSize(1920, 1200) << 0 << 0 << 1.6 << 1.0;
    QTest::newRow("width only") << QSize(1920, 1200) << 4000 << 0 << 2.0 << 1.25;
    QTest::newRow("height only") << QSize(1920, 1200) << 0 << 2500 << 2.0 << 1.25;
    QTest::newRow("both sizes") << QSize(1920, 1200) << 1000 << 3000 << 0.5 << 1.5;
    QTest::newRow("small floor") << QSize(10, 10) << 0 << 0 << 0.05 << 0.05;
    QTest::newRow("empty image") << QSize() << 50 << 0 << 0.05 << 0.05;
}

void TestSceneMath::planeHalfExtents()
{
    QFETCH(QSize, pixels);
    QFETCH(int, widthMm);
    QFETCH(int, heightMm);
    QFETCH(double, halfWidth);
    QFETCH(double, halfHeight);
    const QSizeF half = planeHalfExtentsForImage(pixels, widthMm, heightMm);
    QVERIFY2(qAbs(half.width() - halfWidth) < 1e-5 && qAbs(half.height() - halfHeight) < 1e-5,
             qPrintable(QString("%1 x %2").arg(half.width()).arg(half.height())));
}

QTEST_APPLESS_MAIN(TestSceneMath)
#include "tst_scene_math.moc"
