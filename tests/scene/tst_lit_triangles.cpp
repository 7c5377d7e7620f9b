// Which triangles a projector's light can reach: a table of triangles around one lens (inside,
// beyond each side of the frustum, just inside the margins, turned away), the viewer taken from
// perspective and parallel views, and a sweep of random triangles in which every one left out
// is checked point by point against the projection shader's own tests.
#include <QtTest>

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/render/LitTriangles.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace lit_triangles;
using Triangle = std::array<std::array<float, 3>, 3>;
Q_DECLARE_METATYPE(Triangle)

namespace {

// A lens at the origin looking down -z with throw ratio 1 and a square image: at depth d the
// image spans -d/2 .. d/2 in x and y; light reaches 10 m.
Frame lensFrame(double viewerX, double viewerY, double viewerZ, double viewerW = 1.0)
{
    Frame frame;
    for (int i = 0; i < 4; ++i)
        frame.toProjector[i][i] = 1.0;
    frame.frustum = LightFrustum{1.0f, 1.0f, 0.0f, 0.0f, 10.0f};
    frame.viewer[0] = viewerX;
    frame.viewer[1] = viewerY;
    frame.viewer[2] = viewerZ;
    frame.viewer[3] = viewerW;
    frame.facingMargin = 0.036;
    frame.positionSlack = 2e-6;
    return frame;
}

bool kept(const Triangle &triangle, const Frame &frame)
{
    std::vector<std::uint32_t> indices;
    return appendReachableTriangles(&triangle[0][0], 3, 1, frame, indices) == 1 && indices.size() == 3;
}

// The projection shader's tests for one world point of a triangle whose plane normal (either
// way round) is normal: whether the lens's light reaches it before the shadow test.
bool shaderKeeps(const std::array<double, 3> &p, const std::array<double, 3> &normal, const Frame &frame)
{
    const double depth = -p[2];
    const LightFrustum &f = frame.frustum;
    if (depth <= 0.0001 || depth > f.throwDistance)
        return false;
    const double u = p[0] * f.throwRatio / depth - f.shiftX + 0.5;
    const double v = -p[1] * f.throwRatio * f.aspect / depth - f.shiftY + 0.5;
    if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0)
        return false;
    // The normal turned away from the viewer, as the shader's derivatives give it.
    const double *e = frame.viewer;
    const double toViewer = normal[0] * (e[0] - e[3] * p[0]) + normal[1] * (e[1] - e[3] * p[1])
                            + normal[2] * (e[2] - e[3] * p[2]);
    const double away = toViewer > 0.0 ? -1.0 : 1.0;
    const double toLens = -(normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2]);
    return away * toLens <= 0.0;
}

} // namespace

class TestLitTriangles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trianglesAroundOneLens_data();
    void trianglesAroundOneLens();
    void viewerComesFromTheView();
    void mirroredProjectorAsTheShaderSeesIt();
    void nothingLeftOutIsLit();
    void indicesKeepTheOrder();
};

void TestLitTriangles::trianglesAroundOneLens_data()
{
    QTest::addColumn<Triangle>("triangle");
    QTest::addColumn<bool>("parallel");
    QTest::addColumn<bool>("reached");
    // The viewer stands beside the lens unless the row says otherwise (parallel: looking down -z).
    const Triangle middle{{{-0.5f, -0.5f, -5.0f}, {0.5f, -0.5f, -5.0f}, {0.0f, 0.5f, -5.0f}}};
    QTest::newRow("in the image, facing the lens") << middle << false << true;
    QTest::newRow("in the image, parallel view") << middle << true << true;
    QTest::newRow("behind the lens") << Triangle{{{-0.5f, 0, 1}, {0.5f, 0, 1}, {0, 0.5f, 1}}} << false << false;
    QTest::newRow("beyond the throw") << Triangle{{{-0.5f, 0, -11}, {0.5f, 0, -11}, {0, 0.5f, -11}}} << false << false;
    QTest::newRow("left of the image") << Triangle{{{-4, 0, -5}, {-3, 0, -5}, {-3.5f, 1, -5}}} << false << false;
    QTest::newRow("right of the image") << Triangle{{{3, 0, -5}, {4, 0, -5}, {3.5f, 1, -5}}} << false << false;
    QTest::newRow("above the image") << Triangle{{{0, 3, -5}, {1, 3, -5}, {0.5f, 4, -5}}} << false << false;
    QTest::newRow("below the image") << Triangle{{{0, -4, -5}, {1, -4, -5}, {0.5f, -3, -5}}} << false << false;
    QTest::newRow("across the image's edge") << Triangle{{{-3, 0, -5}, {-2, 0, -5}, {-2.5f, 1, -5}}} << false << true;
    // 0.0005 m beyond the edge at 5 m is a ten-thousandth of the image: within the margin.
    QTest::newRow("just outside the edge") << Triangle{{{-3, 0, -5}, {-2.5005f, 0, -5}, {-2.6f, 1, -5}}} << false
                                           << true;
    QTest::newRow("across the lens's plane") << Triangle{{{-0.5f, 0, 1}, {0.5f, 0, -1}, {0, 0.5f, 1}}} << false
                                             << true;
    // A floor below the lens, seen from below it: the lens lights its top, the viewer sees its
    // underside.
    QTest::newRow("lens and viewer on opposite sides")
        << Triangle{{{-0.5f, -1, -4}, {0.5f, -1, -4}, {0, -1, -5}}} << false << false;
    // Nearly edge-on to the lens: the shader's derivatives could take either side.
    QTest::newRow("edge-on to the lens")
        << Triangle{{{-0.5f, -0.001f, -4}, {0.5f, -0.001f, -4}, {0, -0.001f, -5}}} << false << true;
}

void TestLitTriangles::trianglesAroundOneLens()
{
    QFETCH(Triangle, triangle);
    QFETCH(bool, parallel);
    QFETCH(bool, reached);
    // The viewer 2 m below the lens (perspective), or far in front of it looking down -z.
    const Frame frame = parallel ? lensFrame(0.0, 0.0, 1.0, 0.0) : lensFrame(0.0, -2.0, 0.0);
    QCOMPARE(kept(triangle, frame), reached);
}

void TestLitTriangles::viewerComesFromTheView()
{
    // A perspective view from a projector's lens: the viewer is that lens.
    D3D11SceneWidget::GuideObject camera;
    camera.kind = 3;
    camera.positionX = 1.0f;
    camera.positionY = 2.0f;
    camera.positionZ = 3.0f;
    camera.rotationY = 30.0f;
    camera.throwRatio = 1.2f;
    const Matrix4x4 identity;
    const Matrix4x4 view = projectorViewProjectionMatrix(camera, 20.0f);
    const Frame frame = frameFor(identity, view, camera, LightFrustum{}, 5.0);
    QCOMPARE(frame.viewer[3], 1.0);
    QVERIFY(std::fabs(frame.viewer[0] - 1.0) < 1e-4 && std::fabs(frame.viewer[1] - 2.0) < 1e-4
            && std::fabs(frame.viewer[2] - 3.0) < 1e-4);
    // The lens of the same object, and in a moved surface's frame.
    QVERIFY(std::fabs(frame.lens[0] - 1.0) < 1e-5 && std::fabs(frame.lens[2] - 3.0) < 1e-5);
    Matrix4x4 moved;
    moved.m[3][0] = 0.5f;
    const Frame local = frameFor(moved, multiplyMatrices(moved, view), camera, LightFrustum{}, 5.0);
    QVERIFY(std::fabs(local.viewer[0] - 0.5) < 1e-4 && std::fabs(local.lens[0] - 0.5) < 1e-5);
    QVERIFY(local.facingMargin > 0.0);

    // A parallel view looking down -z with depth 0 .. 1 over z 5 .. -5: towards the viewer is +z.
    Matrix4x4 parallel;
    parallel.m[2][2] = -0.1f;
    parallel.m[3][2] = 0.5f;
    const Frame flat = frameFor(identity, parallel, camera, LightFrustum{}, 5.0);
    QCOMPARE(flat.viewer[3], 0.0);
    QVERIFY(std::fabs(flat.viewer[2] - 1.0) < 1e-9);

    // A surface squashed flat has no frame to compare angles in: nothing turns away.
    Matrix4x4 squashed;
    squashed.m[2][2] = 0.0f;
    QCOMPARE(frameFor(squashed, view, camera, LightFrustum{}, 5.0).facingMargin, 0.0);
}

void TestLitTriangles::mirroredProjectorAsTheShaderSeesIt()
{
    // The shader's inverse of a projector's frame leaves out the sign of its scale: with the image
    // shifted half a width to the right, a mirrored projector still lights x 0 .. depth there.
    D3D11SceneWidget::GuideObject projector;
    projector.kind = 3;
    projector.scaleX = -1.0f;
    projector.lensShiftX = 50.0f;
    Frame frame = frameFor(Matrix4x4(), Matrix4x4(), projector, LightFrustum{1.0f, 1.0f, 0.5f, 0.0f, 10.0f}, 5.0);
    frame.facingMargin = 0.0;
    QVERIFY(kept(Triangle{{{0.5f, 0, -5}, {1, 0, -5}, {0.75f, 0.5f, -5}}}, frame));
    QVERIFY(!kept(Triangle{{{-1, 0, -5}, {-0.5f, 0, -5}, {-0.75f, 0.5f, -5}}}, frame));
}

void TestLitTriangles::nothingLeftOutIsLit()
{
    // Random small triangles around a lens with lens shift, seen from random viewers: a triangle
    // left out has no point, on a fine grid over it, that the shader's tests would light.
    std::mt19937 random(71);
    std::uniform_real_distribution<float> around(-6.0f, 6.0f), size(-0.4f, 0.4f);
    int leftOut = 0;
    for (int round = 0; round < 40; ++round) {
        Frame frame = lensFrame(around(random), around(random), around(random), round % 5 == 0 ? 0.0 : 1.0);
        frame.frustum = LightFrustum{1.6f, 16.0f / 9.0f, 0.3f, -0.5f, 8.0f};
        if (frame.viewer[3] == 0.0) {
            const double length = std::hypot(frame.viewer[0], frame.viewer[1], frame.viewer[2]);
            for (int k = 0; k < 3; ++k)
                frame.viewer[k] /= length;
        }
        for (int t = 0; t < 400; ++t) {
            const std::array<float, 3> centre{around(random), around(random), around(random) - 4.0f};
            Triangle triangle;
            for (auto &corner : triangle)
                corner = {centre[0] + size(random), centre[1] + size(random), centre[2] + size(random)};
            if (kept(triangle, frame))
                continue;
            ++leftOut;
            const auto &a = triangle[0], &b = triangle[1], &c = triangle[2];
            const std::array<double, 3> e1{double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
            const std::array<double, 3> e2{double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
            const std::array<double, 3> normal{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                               e1[0] * e2[1] - e1[1] * e2[0]};
            constexpr int kSteps = 24;
            for (int i = 0; i <= kSteps; ++i) {
                for (int j = 0; i + j <= kSteps; ++j) {
                    const double s = double(i) / kSteps, r = double(j) / kSteps;
                    const std::array<double, 3> p{a[0] + s * e1[0] + r * e2[0], a[1] + s * e1[1] + r * e2[1],
                                                  a[2] + s * e1[2] + r * e2[2]};
                    QVERIFY2(!shaderKeeps(p, normal, frame),
                             qPrintable(QStringLiteral("round %1, triangle %2").arg(round).arg(t)));
                }
            }
        }
    }
    // Enough were left out for the sweep to mean something.
    QVERIFY2(leftOut > 4000, qPrintable(QString::number(leftOut)));
}

void TestLitTriangles::indicesKeepTheOrder()
{
    // Three triangles, the middle one behind the lens: the first and last keep their vertices.
    const float positions[] = {-0.5f, -0.5f, -5, 0.5f, -0.5f, -5, 0, 0.5f, -5, //
                               -0.5f, 0, 1,     0.5f, 0, 1,      0, 0.5f, 1,  //
                               -0.2f, -0.2f, -3, 0.2f, -0.2f, -3, 0, 0.2f, -3};
    std::vector<std::uint32_t> indices{99};
    QCOMPARE(appendReachableTriangles(positions, 3, 3, lensFrame(0.0, -0.5, 0.5), indices), std::size_t(2));
    QCOMPARE(indices, (std::vector<std::uint32_t>{99, 0, 1, 2, 6, 7, 8}));
}

QTEST_APPLESS_MAIN(TestLitTriangles)
#include "tst_lit_triangles.moc"
