// Which triangles a projector's light can reach: a table of triangles around one lens (inside,
// beyond each side of the frustum, just inside the margins, either side of the lens), and a
// sweep of random triangles in which every one left out is checked point by point against the
// projection shader's own tests.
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
Frame lensFrame()
{
    Frame frame;
    for (int i = 0; i < 4; ++i)
        frame.toProjector[i][i] = 1.0;
    frame.frustum = LightFrustum{1.0f, 1.0f, 0.0f, 0.0f, 10.0f};
    frame.positionSlack = 2e-6;
    return frame;
}

bool kept(const Triangle &triangle, const Frame &frame)
{
    std::vector<std::uint32_t> indices;
    return appendReachableTriangles(&triangle[0][0], 3, 1, frame, indices) == 1 && indices.size() == 3;
}

// The projection shader's tests for one point: whether the lens's light reaches it before the
// shadow test, on whichever face of its surface.
bool shaderKeeps(const std::array<double, 3> &p, const Frame &frame)
{
    const double depth = -p[2];
    const LightFrustum &f = frame.frustum;
    if (depth <= 0.0001 || depth > f.throwDistance)
        return false;
    const double u = p[0] * f.throwRatio / depth - f.shiftX + 0.5;
    const double v = -p[1] * f.throwRatio * f.aspect / depth - f.shiftY + 0.5;
    return u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0;
}

} // namespace

class TestLitTriangles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trianglesAroundOneLens_data();
    void trianglesAroundOneLens();
    void mirroredProjectorAsTheShaderSeesIt();
    void nothingLeftOutIsLit();
    void indicesKeepTheOrder();
};

void TestLitTriangles::trianglesAroundOneLens_data()
{
    QTest::addColumn<Triangle>("triangle");
    QTest::addColumn<bool>("reached");
    const Triangle middle{{{-0.5f, -0.5f, -5.0f}, {0.5f, -0.5f, -5.0f}, {0.0f, 0.5f, -5.0f}}};
    QTest::newRow("in the image") << middle << true;
    QTest::newRow("in the image, wound the other way")
        << Triangle{{{-0.5f, -0.5f, -5.0f}, {0.0f, 0.5f, -5.0f}, {0.5f, -0.5f, -5.0f}}} << true;
    QTest::newRow("behind the lens") << Triangle{{{-0.5f, 0, 1}, {0.5f, 0, 1}, {0, 0.5f, 1}}} << false;
    QTest::newRow("beyond the throw") << Triangle{{{-0.5f, 0, -11}, {0.5f, 0, -11}, {0, 0.5f, -11}}} << false;
    QTest::newRow("left of the image") << Triangle{{{-4, 0, -5}, {-3, 0, -5}, {-3.5f, 1, -5}}} << false;
    QTest::newRow("right of the image") << Triangle{{{3, 0, -5}, {4, 0, -5}, {3.5f, 1, -5}}} << false;
    QTest::newRow("above the image") << Triangle{{{0, 3, -5}, {1, 3, -5}, {0.5f, 4, -5}}} << false;
    QTest::newRow("below the image") << Triangle{{{0, -4, -5}, {1, -4, -5}, {0.5f, -3, -5}}} << false;
    QTest::newRow("across the image's edge") << Triangle{{{-3, 0, -5}, {-2, 0, -5}, {-2.5f, 1, -5}}} << true;
    // 0.0005 m beyond the edge at 5 m is a ten-thousandth of the image: within the margin.
    QTest::newRow("just outside the edge") << Triangle{{{-3, 0, -5}, {-2.5005f, 0, -5}, {-2.6f, 1, -5}}} << true;
    QTest::newRow("across the lens's plane") << Triangle{{{-0.5f, 0, 1}, {0.5f, 0, -1}, {0, 0.5f, 1}}} << true;
    // A floor below the lens: the lens lights its top, and a view from below sees that light
    // on its underside.
    QTest::newRow("a floor in the image") << Triangle{{{-0.5f, -1, -4}, {0.5f, -1, -4}, {0, -1, -5}}} << true;
}

void TestLitTriangles::trianglesAroundOneLens()
{
    QFETCH(Triangle, triangle);
    QFETCH(bool, reached);
    QCOMPARE(kept(triangle, lensFrame()), reached);
}

void TestLitTriangles::mirroredProjectorAsTheShaderSeesIt()
{
    // The shader's inverse of a projector's frame leaves out the sign of its scale: with the image
    // shifted half a width to the right, a mirrored projector still lights x 0 .. depth there.
    D3D11SceneWidget::GuideObject projector;
    projector.kind = 3;
    projector.scaleX = -1.0f;
    projector.lensShiftX = 50.0f;
    const Frame frame = frameFor(Matrix4x4(), projector, LightFrustum{1.0f, 1.0f, 0.5f, 0.0f, 10.0f}, 5.0);
    QVERIFY(kept(Triangle{{{0.5f, 0, -5}, {1, 0, -5}, {0.75f, 0.5f, -5}}}, frame));
    QVERIFY(!kept(Triangle{{{-1, 0, -5}, {-0.5f, 0, -5}, {-0.75f, 0.5f, -5}}}, frame));
}

void TestLitTriangles::nothingLeftOutIsLit()
{
    // Random small triangles around lenses of random throw ratio, aspect and lens shift: a
    // triangle left out has no point, on a fine grid over it, that the shader's tests would light.
    std::mt19937 random(71);
    std::uniform_real_distribution<float> around(-6.0f, 6.0f), size(-0.4f, 0.4f), ratio(0.5f, 3.0f),
        shift(-0.6f, 0.6f);
    int leftOut = 0;
    for (int round = 0; round < 40; ++round) {
        Frame frame = lensFrame();
        frame.frustum = LightFrustum{ratio(random), round % 2 == 0 ? 16.0f / 9.0f : 4.0f / 3.0f, shift(random),
                                     shift(random), 8.0f};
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
            constexpr int kSteps = 24;
            for (int i = 0; i <= kSteps; ++i) {
                for (int j = 0; i + j <= kSteps; ++j) {
                    const double s = double(i) / kSteps, r = double(j) / kSteps;
                    const std::array<double, 3> p{a[0] + s * e1[0] + r * e2[0], a[1] + s * e1[1] + r * e2[1],
                                                  a[2] + s * e1[2] + r * e2[2]};
                    QVERIFY2(!shaderKeeps(p, frame),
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
    QCOMPARE(appendReachableTriangles(positions, 3, 3, lensFrame(), indices), std::size_t(2));
    QCOMPARE(indices, (std::vector<std::uint32_t>{99, 0, 1, 2, 6, 7, 8}));
}

QTEST_APPLESS_MAIN(TestLitTriangles)
#include "tst_lit_triangles.moc"
