// Outline geometry of the scene: ear clipping, circle planes in grid and polar mode,
// grid-clipped caps, rounded planes, texture coordinates, default colours and curve
// sampling, checked against closed forms where the shapes have them; and which triangles of
// the built surfaces are the two faces of a double-sided wall.
#include <QtTest>

#include "tests/scene/scene_test_geometry.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/DoubleSidedFaces.h"
#include "scene/geometry/GridCaps.h"
#include "scene/geometry/HorseshoeGeometry.h"
#include "scene/geometry/MeshPresets.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/PolygonTriangulation.h"
#include "scene/geometry/WallBuilders.h"

#include <cmath>

using Vec3 = D3D11SceneWidget::Vector3;
using CV = D3D11SceneWidget::ColorVertex;
using namespace scene_test;

namespace {

constexpr double kPi = 3.14159265358979;

// Lays a list of pairs on the floor plane: the first number becomes x, the second z, and y is 0.
// The winding in the list is kept, so a row can pass a clockwise outline on purpose.
std::vector<Vec3> outline(std::initializer_list<std::array<float, 2>> xz)
{
    std::vector<Vec3> points;
    for (const auto &p : xz)
        points.push_back({p[0], 0.0f, p[1]});
    return points;
}

// Twice the signed area of a triangle, from the cross product of two edges in x and z. It is
// positive when the corners run from +x towards +z: (0,0), (1,0), (1,1) gives 1 * 1 - 0 * 1 = 1,
// so an area of 0.5. The indices in t must refer to the same list p that was triangulated.
double orientation(const std::vector<Vec3> &p, const std::array<std::uint64_t, 3> &t)
{
    const Vec3 &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
    return double(b.x - a.x) * (c.z - a.z) - double(b.z - a.z) * (c.x - a.x);
}

// Cuts the m-gon inscribed in a circle of radius r into m triangles with the apex angle 2 pi / m,
// each of area r * r * sin / 2. With r = 2 and m = 48 this is 96 * sin(7.5 degrees) = 12.53, a
// little below the 12.57 of the true circle.
double regularPolygonArea(double r, int m)
{
    return 0.5 * m * r * r * std::sin(2 * kPi / m);
}

// Builds a zigzag curve whose numbers are easy to follow: the anchors sit at x = 0, 2, 4 and so on
// with z going 0, 1, 0, and the handles half a unit to either side in x. Two points therefore
// reach from x = -0.5 to 2.5 when the handles count, which the bounds test relies on. Kind 8 is
// what makes sampleCurvePoints accept the object.
D3D11SceneWidget::GuideObject curveWith(int points, bool closed)
{
    D3D11SceneWidget::GuideObject o;
    o.kind = 8;
    o.curveClosed = closed;
    for (int i = 0; i < points; ++i) {
        const float a = float(i) * 2.0f;
        o.curvePoints.push_back({{a, 0, float(i % 2)}, {a - 0.5f, 0, 0}, {a + 0.5f, 0, 1}, false, false});
    }
    return o;
}

} // namespace

// Qt Test calls the private slots as test functions and takes a slot ending in _data as the row
// source of the slot it is named after. The class has no fields, so a test builds its own input
// and does not depend on the order of the others.
class TestSceneGeometry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void earClipping_data();
    void earClipping();
    void concaveOutlineCoversItsArea();
    void circlePlaneArea_data();
    void circlePlaneArea();
    void circlePlaneSectors();
    void circlePlaneEdgeCases();
    void cylinderCaps();
    void boxCaps();
    void roundedPlane();
    void texCoordRoutines();
    void defaultColours();
    void curveSamplesAndBounds();
    void sharedRoutines();
    void doubleSidedFacesOfTheBuilders_data();
    void doubleSidedFacesOfTheBuilders();
    void doubleSidedFacePairs();
};

// An outline of n distinct corners gives n - 2 triangles, so the hexagon gives 4. The rows around
// that rule cover a repeated first point, the opposite winding and outlines without an area, which
// must give an empty result.
void TestSceneGeometry::earClipping_data()
{
    QTest::addColumn<std::vector<Vec3>>("points");
    QTest::addColumn<int>("triangles");
    QTest::newRow("square") << outline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}) << 2;
    // The one row with five points. earClipping recognises it by that size, so another five-point
    // row would also be treated as an outline with a closing duplicate.
    QTest::newRow("square with closing duplicate") << outline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}) << 2;
    QTest::newRow("clockwise square") << outline({{0, 0}, {0, 1}, {1, 1}, {1, 0}}) << 2;
    QTest::newRow("triangle") << outline({{0, 0}, {2, 0}, {0, 2}}) << 1;
    QTest::newRow("two points") << outline({{0, 0}, {1, 0}}) << 0;
    QTest::newRow("collinear") << outline({{0, 0}, {1, 0}, {2, 0}}) << 0;
    QTest::newRow("hexagon") << outline({{2, 0}, {1, 1.7f}, {-1, 1.7f}, {-2, 0}, {-1, -1.7f}, {1, -1.7f}}) << 4;
}

void TestSceneGeometry::earClipping()
{
    QFETCH(std::vector<Vec3>, points);
    QFETCH(int, triangles);
    const auto result = triangulateFloorPolygon(points);
    QCOMPARE(int(result.size()), triangles);
    // The triangles must come out with positive orientation for either input winding. The
    // clockwise square measures -1 over its first three points as given, so copying the input
    // order would not pass. The indices are looked up in the points as passed in.
    for (const auto &t : result)
        QVERIFY(orientation(points, t) > 0);
    // Without its duplicate the outline must give the very same index triples, so dropping the
    // last point may not renumber the others or change the choice of ears.
    if (points.size() == 5) {
        std::vector<Vec3> open(points.begin(), points.end() - 1);
        QCOMPARE(triangulateFloorPolygon(open), result);
    }
}

void TestSceneGeometry::concaveOutlineCoversItsArea()
{
    // An L of area 3 with a reflex corner: the ears never leave the outline.
    const std::vector<Vec3> l = outline({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    const auto result = triangulateFloorPolygon(l);
    // Six corners make 6 - 2 = 4 triangles.
    QCOMPARE(result.size(), size_t(4));
    // The sum is signed: a triangle with reversed winding would lower it. The L is a 2 by 1 bar
    // plus a 1 by 1 square, hence 3.
    double sum = 0;
    for (const auto &t : result)
        sum += 0.5 * orientation(l, t);
    QCOMPARE(sum, 3.0);
}

void TestSceneGeometry::circlePlaneArea_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("hole");
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("rings");
    QTest::addColumn<double>("expected");
    // The grid is clipped to a 192-gon (4 x max(segments, rings)); the polar disc is a
    // fan of its segments.
    const double r = 2.0;
    QTest::newRow("grid disc") << 0 << 0.0f << 48 << 32 << regularPolygonArea(r, 192);
    // The hole is subtracted as a true circle, pi * 0.5 * 0.5, and the tolerance of the test
    // absorbs the gap to the polygon actually cut out.
    QTest::newRow("grid annulus") << 0 << 0.5f << 48 << 32 << regularPolygonArea(r, 192) - kPi * 0.25;
    QTest::newRow("polar disc") << 1 << 0.0f << 48 << 32 << regularPolygonArea(r, 48);
    // In polar mode both edges of the ring are polygons with the same number of sides, so the
    // inner 36-gon is subtracted and not a circle.
    QTest::newRow("polar annulus") << 1 << 1.0f << 36 << 4 << regularPolygonArea(r, 36) - regularPolygonArea(1, 36);
}

void TestSceneGeometry::circlePlaneArea()
{
    QFETCH(int, mode);
    QFETCH(float, hole);
    QFETCH(int, segments);
    QFETCH(int, rings);
    QFETCH(double, expected);
    const auto vertices = circlePlaneColorVertices(2.0f, hole, segments, rings, mode, 360.0f);
    QVERIFY(!vertices.isEmpty());
    // The tolerance is relative, about 0.025 for the full discs. That is tight enough to tell the
    // 192-gon (12.564) from a 48-gon (12.531), so a grid disc clipped to the wrong number of sides
    // fails.
    QVERIFY2(qAbs(summedArea(vertices) - expected) < 2e-3 * expected,
             qPrintable(QString("%1 vs %2").arg(summedArea(vertices)).arg(expected)));
    for (qsizetype i = 0; i + 2 < vertices.size(); i += 3) {
        float nx, ny, nz;
        normal(triangleAt(vertices, i), nx, ny, nz);
        QVERIFY(nz > 0); // counter-clockwise from +z
        for (int k = 0; k < 3; ++k) {
            const CV &v = vertices[i + k];
            // Squared radii are compared, with a little slack for points that lie on the edge of
            // the hole.
            QVERIFY(v.x * v.x + v.y * v.y >= hole * hole - 1e-3f);
        }
    }
    // The textured variant must cut the disc in the same way as the coloured one; the vertex count
    // is what is compared.
    const auto textured = circlePlaneTexturedVertices(2.0f, hole, segments, rings, mode, 360.0f, false, false);
    QCOMPARE(textured.size(), vertices.size());
}

// A sector is centred on the +x axis: 90 degrees covers -45 to +45, and 270 degrees covers -135 to
// +135. With radius 2 the full disc has the area 4 pi, so the two sectors should come close to pi
// and 3 pi in both modes.
void TestSceneGeometry::circlePlaneSectors()
{
    for (int mode : {0, 1}) {
        const auto quarter = circlePlaneColorVertices(2.0f, 0.0f, 24, 12, mode, 90.0f);
        QVERIFY(!quarter.isEmpty());
        for (const CV &v : quarter) {
            // The centre is left out because a point at the origin has no meaningful angle.
            if (v.x * v.x + v.y * v.y > 1e-6f)
                QVERIFY2(std::fabs(std::atan2(v.y, v.x)) <= kPi / 4 + 1e-3, qPrintable(QString::number(mode)));
        }
        const double quarterArea = summedArea(quarter);
        QVERIFY(qAbs(quarterArea - kPi) < 0.05);
        const auto reflex = circlePlaneColorVertices(2.0f, 0.0f, 24, 12, mode, 270.0f);
        for (qsizetype i = 0; i + 2 < reflex.size(); i += 3) {
            // Centroids are tested here because corners alone can miss a triangle that bridges the
            // gap. One with its corners at +135 degrees, -135 degrees and the centre has allowed
            // corners, but its centroid lies at 180 degrees.
            const float cx = (reflex[i].x + reflex[i + 1].x + reflex[i + 2].x) / 3;
            const float cy = (reflex[i].y + reflex[i + 1].y + reflex[i + 2].y) / 3;
            QVERIFY(std::fabs(std::atan2(cy, cx)) <= 3 * kPi / 4 + 1e-4);
        }
        QVERIFY(qAbs(summedArea(reflex) - 3 * kPi) < 0.25);
    }
    // Polar rings: the centre ring has one triangle per segment, the others two.
    const auto polar = polarCirclePlaneVertices(1.0f, 0.0f, 10, 3, 360.0f, false, false);
    // That is 10 + 40 = 50 triangles, or 150 vertices.
    QCOMPARE(polar.size(), size_t(3 * (10 + 2 * 10 * 2)));
    const auto flipped = polarCirclePlaneVertices(1.0f, 0.0f, 10, 3, 360.0f, true, true);
    // Flipping mirrors the coordinates about 0.5 and keeps the vertex order, so the first vertices
    // of the two lists can be compared directly.
    QCOMPARE(flipped[0].u, 1.0f - polar[0].u);
    QCOMPARE(flipped[0].v, 1.0f - polar[0].v);
}

void TestSceneGeometry::circlePlaneEdgeCases()
{
    // A disc without a radius gives an empty list, not degenerate triangles.
    QVERIFY(circlePlaneColorVertices(0.0f, 0.0f, 48, 32, 0, 360.0f).isEmpty());
    // Segments 0 means 48, 2 becomes 3; rings 0 means 32.
    QCOMPARE(polarCirclePlaneVertices(1, 0, 0, 1, 360, false, false).size(), size_t(3 * 48));
    QCOMPARE(polarCirclePlaneVertices(1, 0, 2, 1, 360, false, false).size(), size_t(3 * 3));
    QCOMPARE(polarCirclePlaneVertices(1, 0, 3, 0, 360, false, false).size(), size_t(3 * (3 + 2 * 3 * 31)));
    // A hole as large as the radius leaves a thin ring of radius - 1e-4.
    const auto ring = polarCirclePlaneVertices(1, 1, 8, 1, 360, false, false);
    // With a hole there is no fan at the centre: each of the 8 segments is a quad of two
    // triangles, so 6 vertices.
    QCOMPARE(ring.size(), size_t(6 * 8));
    // The first vertex lies on the inner edge, which is where the reduced hole radius shows.
    QVERIFY(std::fabs(std::hypot(ring[0].x, ring[0].y) - (1.0f - 1e-4f)) < 1e-5f);
    // The clips on their own.
    const Polygon2D square = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const Polygon2D left = clipPolygonToHalfPlane(square, 0, 1, true); // keep x <= 0
    for (const auto &p : left)
        QVERIFY(p[0] <= 1e-6f);
    // Two corners of the square survive and two new ones appear where the line x = 0 crosses its
    // edges, which again makes four.
    QCOMPARE(left.size(), size_t(4));
    QVERIFY(clipPolygonToHalfPlane({}, 1, 0, true).empty());
    QCOMPARE(clipPolygonToWedge(float(kPi * 1.5), square).size(), square.size()); // reflex: unchanged
}

void TestSceneGeometry::cylinderCaps()
{
    const float R = 1.5f;
    // The two angles are the start and the sweep in radians and have to agree with the 360 degrees
    // given before them. The half cap further down passes 180, -pi / 2 and pi in the same way.
    const CylinderCapParameters full{24, 360.0f, float(-kPi), float(2 * kPi), R, 0.0f};
    SceneColorVertices top, floor;
    cylinderCapColorTriangles(full, 1.0f, true, top);
    cylinderCapColorTriangles(full, -1.0f, false, floor);
    // A cap holds each triangle together with its reverse. The argument 2 makes such a pair count
    // once, so the sum can be compared with the plain circle area.
    QVERIFY(qAbs(summedArea(top, 2) - kPi * R * R) < 5e-3 * kPi * R * R);
    // Six vertices are one pair: the face that looks out of the cylinder, then its reverse. For
    // the top the first one points up, for the floor down. The floor is read with the indices of
    // the top, so both caps need the same number of vertices.
    for (qsizetype i = 0; i + 5 < top.size(); i += 6) {
        float nx, ny, nz;
        normal(triangleAt(top, i), nx, ny, nz);
        QVERIFY(ny >= 0);
        normal(triangleAt(top, i + 3), nx, ny, nz);
        QVERIFY(ny <= 0); // its reverse
        normal(triangleAt(floor, i), nx, ny, nz);
        QVERIFY(ny <= 0);
    }
    double sx = 0, sz = 0; // area-weighted centroid: symmetric about both axes
    // The step of 6 skips the reversed copies, so a triangle enters the centroid once.
    for (qsizetype i = 0; i + 2 < top.size(); i += 6) {
        const Triangle t = triangleAt(top, i);
        sx += area(t) * (t.ax + t.bx + t.cx) / 3;
        sz += area(t) * (t.az + t.bz + t.cz) / 3;
    }
    for (const CV &v : top)
        QVERIFY(v.x * v.x + v.z * v.z <= R * R + 1e-5f);
    QVERIFY(std::fabs(sx) < 1e-4 && std::fabs(sz) < 1e-4);
    // The top is shaded with 0.86 and the floor with 0.62. The cylinder caps carry half of that,
    // while the box floor in boxCaps has the full 0.62.
    QCOMPARE(top[0].r, 0.5f * 0.86f);
    QCOMPARE(floor[0].r, 0.5f * 0.62f);

    const CylinderCapParameters half{24, 180.0f, float(-kPi / 2), float(kPi), R, 0.0f};
    SceneTexturedVertices textured;
    cylinderCapTriangles(half, 0.0f, true, textured);
    QVERIFY(qAbs(summedArea(textured, 2) - kPi * R * R / 2) < 5e-3 * kPi * R * R);
    for (const TexturedVertex &v : textured) {
        // Half a turn that starts at -pi / 2 fills the side where z is negative; the slack covers
        // vertices on the straight cut.
        QVERIFY(v.z <= 1e-3f);
        QVERIFY(v.u >= -1e-6f && v.u <= 1 + 1e-6f && v.v >= -1e-6f && v.v <= 1 + 1e-6f);
    }
    // Boundary points come from bisection: inside, and within 2^-28 of the cell edge.
    const SectorRegion disc{1.0f, true, 0, 0};
    const Vec3 b = bisectSectorBoundary({0, 0, 0}, {2, 0, 0}, true, disc);
    QVERIFY(disc.contains(b.x, b.z) && std::fabs(b.x - 1.0f) < 1e-6f);
    // Swapping the ends together with the flag, which says whether the first point is inside, must
    // lead to the same point. Two cells that walk a shared edge in opposite directions would
    // otherwise get different boundary points and leave a crack.
    QCOMPARE(bisectSectorBoundary({2, 0, 0}, {0, 0, 0}, false, disc).x, b.x);
}

void TestSceneGeometry::boxCaps()
{
    // No radius: exactly the grid of rectangles, two double-sided triangles per cell.
    SceneColorVertices grid;
    boxCapColorTriangles({2, 1, 1.0f, 0.5f, 0.0f, 1, -1, 1, -0.5f, 0.5f}, 0.5f, true, grid);
    // Two inner lines one way and one the other make 3 * 2 cells of 6 vertices, doubled for the
    // reverse faces: 72.
    QCOMPARE(grid.size(), 3 * 2 * 6 * 2);
    QVERIFY(qAbs(summedArea(grid, 2) - 2.0) < 1e-5);
    SceneColorVertices single;
    boxCapColorTriangles({0, 0, 1.0f, 1.0f, 0.0f, 1, -1, 1, -1, 1}, 0.0f, false, single);
    // Without inner lines a single cell remains: two triangles, two faces, 12 vertices.
    QCOMPARE(single.size(), 12);
    QCOMPARE(single[0].r, 0.62f);
    // Rounded corners: the square minus four corner pieces.
    const float r = 0.4f;
    SceneColorVertices rounded;
    boxCapColorTriangles({3, 3, 1.0f, 0.8f, r, 16, -1, 1, -0.8f, 0.8f}, 0.0f, true, rounded);
    // Rounding a corner removes the square r * r and gives back a quarter disc, so four corners
    // cost (4 - pi) * r * r. Here that is 0.137 of 3.2.
    const double expected = 2.0 * 1.6 - (4 - kPi) * r * r;
    QVERIFY2(qAbs(summedArea(rounded, 2) - expected) < 2e-3, qPrintable(QString::number(summedArea(rounded, 2))));
}

void TestSceneGeometry::roundedPlane()
{
    // No radius and no inner lines give one quad. The checks on its first and last vertex fix the
    // texture origin at the top left, with v growing downwards.
    const auto one = planeSurfaceTriangles(1.0f, 0.5f, 0.0f, 36, 0, 0, 0.0f);
    QCOMPARE(one.size(), 6);
    QCOMPARE(one[0].u, 0.0f); // top left
    QCOMPARE(one[0].v, 0.0f);
    QCOMPARE(one[0].y, 0.5f);
    QCOMPARE(one[5].u, 1.0f); // bottom right
    QCOMPARE(one[5].v, 1.0f);
    // The 600 requested lines are limited to 512, which leaves 513 cells in one row.
    QCOMPARE(planeSurfaceTriangles(1, 1, 0, 36, 600, 0, 0).size(), 6 * 513);
    for (int roundLines : {8, 64}) {
        // A radius above the smaller half size is clamped to it: rounded ends of 0.5.
        const auto stadium = planeSurfaceTriangles(1.0f, 0.5f, 2.0f, roundLines, 3, 2, 0.0f);
        // The plane measures 2 by 1 from its half sizes, and four quarter discs of radius 0.5
        // replace its corners: 2 - 0.215 = 1.785. The same tolerance has to hold for the coarse
        // rounding with 8 lines and the fine one with 64.
        const double expected = 2.0 * 1.0 - (4 - kPi) * 0.25;
        QVERIFY2(qAbs(summedArea(stadium) - expected) < 1e-2, qPrintable(QString::number(summedArea(stadium))));
        for (qsizetype i = 0; i + 2 < stadium.size(); i += 3) {
            float nx, ny, nz;
            normal(triangleAt(stadium, i), nx, ny, nz);
            QVERIFY(nz >= 0);
        }
    }
    D3D11SceneWidget::GuideObject plane;
    plane.halfWidth = plane.halfHeight = 1.0f;
    plane.planeCornerRadius = 0.5f;
    // The corner arc has its centre at (0.5, 0.5). The point (0.9, 0.9) is 0.566 away from it,
    // more than the radius 0.5, so it is outside although it lies within the square.
    QVERIFY(!plane.containsPlanePoint(0.9f, 0.9f));
    QVERIFY(plane.containsPlanePoint(0.8f, 0.2f));
    QVERIFY(!plane.containsPlanePoint(1.1f, 0.0f));
    // A negative radius acts like a sharp corner, not like an empty plane.
    plane.planeCornerRadius = -1.0f;
    QVERIFY(plane.containsPlanePoint(0.99f, 0.99f));
}

void TestSceneGeometry::texCoordRoutines()
{
    // The turn is about the middle of the texture (0.5, 0.5), not about the origin: the middle of
    // the right edge moves to the middle of an edge where v is 1.
    const TexturedVertex turned = rotateTexCoord({0, 0, 0, 1.0f, 0.5f}, float(kPi / 2));
    QVERIFY(std::fabs(turned.u - 0.5f) < 1e-6f && std::fabs(turned.v - 1.0f) < 1e-6f);
    const TexturedVertex still = rotateTexCoord({0, 0, 0, 0.3f, 0.2f}, 1e-7f);
    QCOMPARE(still.u, 0.3f);
    const SceneColorVertices corners = {CV{-2, 3, 0}, CV{0, 0, 5}};
    // Half sizes of 0 make the routine take the extents from the vertices, here 2 in x and 3 in y.
    // So (-2, 3) becomes the corner (0, 0) and the origin the middle of the texture; z has no part
    // in it.
    const auto planar = planarTexCoords(corners, 0.0f, 0.0f);
    QCOMPARE(planar[0].u, 0.0f);
    QCOMPARE(planar[0].v, 0.0f);
    QCOMPARE(planar[1].u, 0.5f);
    QCOMPARE(planar[1].v, 0.5f);
    // Box projection by the dominant normal: floor by x and z, a wall facing x by z and y.
    const SceneColorVertices tris = {CV{0, 0, 0}, CV{0, 0, 1}, CV{1, 0, 0}, CV{0, 0, 0}, CV{0, 1, 0}, CV{0, 0, 1},
                                     CV{1, 1, 0}};
    // The seven vertices are two triangles and one left over. The first triangle has its normal
    // along y and the second along x, which selects the two projections; the leftover vertex has
    // no normal and falls back to x and y.
    const auto box = boxProjectedTexCoords(tris, 1, 1, 1);
    QCOMPARE(box[1].u, 0.5f); // x
    QCOMPARE(box[1].v, 0.0f); // 1 - (z + 1) / 2
    QCOMPARE(box[4].u, 0.5f); // z
    QCOMPARE(box[4].v, 0.0f); // 1 - (y + 1) / 2
    QCOMPARE(box[6].u, 1.0f); // the tail by x and y
    QCOMPARE(box[6].v, 0.0f);
    const SceneTexturedVertices list = {{0, 0, 0, 0.1f, 0}, {1, 0, 0, 0.2f, 0}, {2, 0, 0, 0.3f, 0}, {3, 0, 0, 0.4f, 0}};
    const auto kept = reverseTriangleWindingKeepUv(list);
    // The second and third entry of a triangle trade places, so u runs 0.1, 0.3, 0.2. A fourth
    // vertex that completes no triangle stays as it is, and so does a list of just two.
    QCOMPARE(kept[1].u, 0.3f);
    QCOMPARE(kept[2].u, 0.2f);
    QCOMPARE(kept[3].u, 0.4f);
    QCOMPARE(reverseTriangleWindingKeepUv(list.mid(0, 2)).at(1).u, 0.2f);
}

void TestSceneGeometry::defaultColours()
{
    const SceneColorVertices greys = {CV{0, 0, 0, 0.54f, 0.54f, 0.54f, 0.5f}, CV{0, 0, 0, 0.27f, 0.27f, 0.27f, 1},
                                      CV{0, 0, 0, 1, 1, 1, 1}};
    // The grey is read as a brightness relative to 0.54: 0.54 gives the full colour and 0.27 half
    // of it. The alpha of the vertex is kept, not that of the colour.
    const auto red = recolorVertices(greys, QColor(255, 0, 0));
    QVERIFY(std::fabs(red[0].r - 1.0f) < 1e-5f && red[0].g == 0.0f && red[0].a == 0.5f);
    QVERIFY(std::fabs(red[1].r - 0.5f) < 1e-5f);
    // An invalid QColor means no colour was chosen, and the vertices come back unchanged.
    QCOMPARE(recolorVertices(greys, QColor())[1].r, 0.27f);
    // The last argument asks for the slightly blue neutral tone when there is no valid colour.
    // Without it the greys pass through, and a valid colour is applied as in recolorVertices.
    const auto neutral = colorVerticesOrDefault(greys, QColor(), true);
    QVERIFY(std::fabs(neutral[0].r - 0.5332f) < 1e-4f && std::fabs(neutral[0].g - 0.5461f) < 1e-4f);
    QVERIFY(std::fabs(neutral[2].r - 0.806f) < 1e-4f && std::fabs(neutral[2].b - 0.8255f) < 1e-4f);
    QCOMPARE(colorVerticesOrDefault(greys, QColor(), false)[0].r, 0.54f);
    QVERIFY(std::fabs(colorVerticesOrDefault(greys, QColor(255, 0, 0), false)[0].r - 1.0f) < 1e-5f);
    SceneColorVertices seven;
    for (int i = 0; i < 7; ++i)
        seven << CV{float(i), 0, 0, 0, 0, 0, 1};
    // Two full triangles give three edges of two points each, 12 in all, and the seventh vertex is
    // dropped. The edges run 0-1, 1-2, 2-0, so the sixth point is back at vertex 0.
    const auto lines = triangleWireframeLines(seven);
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines[1].x, 1.0f);
    QCOMPARE(lines[5].x, 0.0f);
    QCOMPARE(lines[0].a, 0.85f);
}

void TestSceneGeometry::curveSamplesAndBounds()
{
    QCOMPARE(sampleCurvePoints(curveWith(1, false)).size(), size_t(1));
    // A segment contributes 32 samples and the start adds one: two segments give 65. Closing the
    // curve adds a third segment, so 97.
    QCOMPARE(sampleCurvePoints(curveWith(3, false)).size(), size_t(65));
    QCOMPARE(sampleCurvePoints(curveWith(3, true)).size(), size_t(97));
    QCOMPARE(sampleCurvePoints(curveWith(2, true)).size(), size_t(33)); // two points never close
    D3D11SceneWidget::GuideObject notCurve = curveWith(3, false);
    notCurve.kind = 6;
    QVERIFY(sampleCurvePoints(notCurve).empty());
    const auto samples = sampleCurvePoints(curveWith(2, false));
    QCOMPARE(samples.back().x, 2.0f); // a segment ends on its anchor
    QCOMPARE(samples.back().z, 1.0f);

    D3D11SceneWidget::GuideObject empty;
    empty.kind = 8;
    empty.fitCurveBounds();
    // A curve without points still gets a small extent, and its sizes in millimetres do not drop
    // below 1.
    QCOMPARE(empty.halfWidth, 0.08f);
    QCOMPARE(empty.halfDepth, 0.08f);
    QCOMPARE(empty.widthMm, 1);
    QCOMPARE(empty.heightMm, 1);
    D3D11SceneWidget::GuideObject wall = curveWith(2, false);
    wall.curveExtrude = 2500.0f;
    wall.fitCurveBounds();
    // The extents are symmetric about the origin, so the farthest x counts and not half the spread
    // from -0.5 to 2.5. The height of 2500 mm is 2.5 units. With the margin of 0.05 both halves
    // are 2.55, and twice that is 5100 mm.
    QCOMPARE(wall.halfWidth, 2.5f + 0.05f); // the out-handle at x = 2.5
    QCOMPARE(wall.halfHeight, 2.5f + 0.05f);
    QCOMPARE(wall.heightMm, 5100);
    QCOMPARE(wall.widthMm, 5100);

    D3D11SceneWidget::GuideObject dxf;
    dxf.kind = 7;
    dxf.meshColorVertices = {CV{-1, -0.5f, 0}, CV{1, 0.5f, 0}};
    dxf.dxfLineThickness = 20;
    dxf.dxfExtrude = 100;
    dxf.fitDxfBounds();
    // The line thickness of 20 mm adds half of itself, 0.01 units, on each side of the drawing.
    // The extrusion of 100 mm likewise gives a half depth of 0.05.
    QVERIFY(std::fabs(dxf.halfWidth - 1.01f) < 1e-6f && std::fabs(dxf.halfHeight - 0.51f) < 1e-6f);
    QVERIFY(std::fabs(dxf.halfDepth - 0.05f) < 1e-6f);

    D3D11SceneWidget::GuideObject plane;
    // The setters take numbers of cells but store the lines between them: 3 cells have 2 lines and
    // 32 have 31. Zero cells must give 0 lines, not -1, and the stored guide lines stop at 512.
    plane.setGuideGridLines(0, 0);
    QCOMPARE(plane.guideULines, 0);
    plane.setGuideGridLines(1000, 3);
    QCOMPARE(plane.guideULines, 512);
    QCOMPARE(plane.guideVLines, 2);
    plane.setTextureGridLines(32, 20);
    QCOMPARE(plane.textureULines, 31);
    QCOMPARE(plane.textureVLines, 19);
}

void TestSceneGeometry::sharedRoutines()
{
    // Half sizes of 0 are raised to 0.001, so the box keeps a volume and its faces keep usable
    // normals. The count is 6 faces of two triangles.
    const auto box = shadedBoxVertices(0, 0, 0);
    QCOMPARE(box.size(), 36);
    for (qsizetype i = 0; i < box.size(); i += 3) {
        float nx, ny, nz;
        const Triangle t = triangleAt(box, i);
        normal(t, nx, ny, nz);
        const float cx = (t.ax + t.bx + t.cx) / 3, cy = (t.ay + t.by + t.cy) / 3, cz = (t.az + t.bz + t.cz) / 3;
        // The box is centred on the origin, so a normal points outward exactly when its dot
        // product with the centroid of its triangle is positive.
        QVERIFY(nx * cx + ny * cy + nz * cz > 0); // outward
        QCOMPARE(std::fabs(t.ax), 0.001f);
    }
    struct Range {
        float start, end, limit, expectStart, expectEnd;
    };
    // An end that is not above the start moves to one degree after it, or to the limit if that
    // comes first: 10 to 5 becomes 10 to 11, and 179.5 to 10 becomes 179.5 to 180. At 360 of 360
    // there is no room left, so the start steps back to 359. Values out of range are clamped, a
    // NaN start becomes 0 and an infinite end the limit.
    const Range ranges[] = {{360, 360, 360, 359, 360},  {10, 5, 180, 10, 11},   {200, 100, 360, 200, 201},
                            {-5, 500, 360, 0, 360},     {NAN, INFINITY, 180, 0, 180}, {179.5f, 10, 180, 179.5f, 180}};
    for (const Range &r : ranges) {
        float s = r.start, e = r.end;
        normalizeDegreeRange(s, e, r.limit);
        QCOMPARE(s, r.expectStart);
        QCOMPARE(e, r.expectEnd);
    }
    QCOMPARE(clampHorseshoeCornerRadius(5, 0.2f, 3), 0.45f);
    // The requested radius is held to the smaller of the two sizes, and a negative one becomes 0.
    QCOMPARE(clampRadiusToExtent(5, 0.3f, 2), 0.3f);
    QCOMPARE(clampRadiusToExtent(-1, 0.3f, 2), 0.0f);
    QCOMPARE(clampRadiusToSize(5, 0.3f, 0.2f), 0.2f);
    D3D11SceneWidget::GuideObject curve = curveWith(3, true);
    QVERIFY(!isRenderableCurve(curve)); // no wall height
    curve.curveExtrude = 1.0f;
    QVERIFY(isRenderableCurve(curve));
    curve.curvePoints.resize(1);
    QVERIFY(!isRenderableCurve(curve));
    std::vector<Vec3> arc;
    // With radius 0 the arc shrinks to its centre, and one point is added instead of nine equal
    // ones.
    appendArcPoints(0, 0, 0, 1.5f, 8, 0.0f, arc);
    QCOMPARE(arc.size(), size_t(1));
    appendArcPoints(0, 0, 0, float(kPi / 2), 4, 1.0f, arc);
    // Four steps have five points. The first of them lies at radius 1, away from the centre point
    // already in the list, so all five are added to it.
    QCOMPARE(arc.size(), size_t(6));
    appendArcPoints(0, 0, float(kPi / 2), float(kPi), 4, 1.0f, arc); // its first point repeats the last
    QCOMPARE(arc.size(), size_t(10));
}

namespace {

// The paired flags of a list of positions (three floats a vertex).
std::vector<std::uint8_t> pairsOf(const std::vector<float> &positions)
{
    // The 3 is the distance from one vertex to the next in floats, and nine floats make a
    // triangle. The result has one flag per triangle.
    return double_sided::pairedTriangles(positions.data(), 3, positions.size() / 9);
}

// Reduces coloured and textured vertices to bare positions, so pairing is judged by place alone
// and not by shade or texture coordinates.
template <class Vertex>
std::vector<float> positionsOf(const QList<Vertex> &vertices)
{
    std::vector<float> out;
    for (const Vertex &v : vertices)
        out.insert(out.end(), {v.x, v.y, v.z});
    return out;
}

} // namespace

void TestSceneGeometry::doubleSidedFacesOfTheBuilders_data()
{
    QTest::addColumn<std::vector<float>>("positions");
    QTest::addColumn<int>("paired");
    // Walls and caps built double-sided: every triangle has its reverse.
    const SceneColorVertices box = boxMeshVertices(1, 1, 1, 0, 1, 0, 0, true, true, true);
    // Since all triangles are expected to be paired, the count comes from the list itself. The
    // plain box below differs in the line count alone, and it is built single-sided.
    QTest::newRow("box with a u line") << positionsOf(box) << int(box.size() / 3);
    const SceneColorVertices horseshoe = horseshoeColorTriangles(HorseshoeShape{});
    QTest::newRow("horseshoe") << positionsOf(horseshoe) << int(horseshoe.size() / 3);
    // Closed and single-sided.
    QTest::newRow("plain box") << positionsOf(boxMeshVertices(1, 1, 1, 0, 0, 0, 0, true, true, true)) << 0;
    QTest::newRow("sphere") << positionsOf(sphereColorTriangles(1, 2, 24, 12, false, 0, 360, 0, 180)) << 0;
    // A single-sided wall with double-sided caps: the caps only.
    const SceneTexturedVertices wall = cylinderWallTriangles(1, 1, 360, 0, 24, true, false, false, 0);
    const SceneTexturedVertices capped = cylinderWallTriangles(1, 1, 360, 0, 24, true, true, false, 0);
    // The two cylinders differ just in the flag for the top cap, so the extra vertices of the
    // second are that cap, and its triangles are the ones expected to pair.
    QTest::newRow("cylinder with its top") << positionsOf(capped) << int((capped.size() - wall.size()) / 3);
}

void TestSceneGeometry::doubleSidedFacesOfTheBuilders()
{
    QFETCH(std::vector<float>, positions);
    QFETCH(int, paired);
    const std::vector<std::uint8_t> flags = pairsOf(positions);
    QCOMPARE(flags.size(), positions.size() / 9);
    // Flags are counted as exactly 1; another non-zero value would not be included.
    QCOMPARE(int(std::count(flags.begin(), flags.end(), std::uint8_t(1))), paired);
}

void TestSceneGeometry::doubleSidedFacePairs()
{
    // 0: a triangle; 1: the same wound alike from another corner; 2: another triangle; 3: the
    // reverse of 0, its corners written from the last, one of them at -0 for 0; 4: no area,
    // and 5: the same points the other way.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0,        //
                                          1, 0, 0, 0, 1, 0, 0, 0, 0,        //
                                          5, 5, 5, 6, 5, 5, 5, 6, 5,        //
                                          0, 1, 0, 1, -0.0f, 0, 0, 0, 0,    //
                                          2, 2, 2, 2, 2, 2, 3, 3, 3,        //
                                          3, 3, 3, 2, 2, 2, 2, 2, 2};
    // Triangle 3 is the reverse of both 0 and 1, so all three are flagged, which takes a match
    // that ignores the starting corner and treats -0 as equal to 0. Triangle 2 has no partner.
    // Triangles 4 and 5 mirror each other but stay unflagged because they have no area.
    const std::vector<std::uint8_t> flags = pairsOf(positions);
    QCOMPARE(flags, (std::vector<std::uint8_t>{1, 1, 0, 1, 0, 0}));
    QCOMPARE(pairsOf({0, 0, 0, 1, 0, 0, 0, 1, 0}), std::vector<std::uint8_t>{0});

    // Far apart in a large list: a sphere of 50k triangles and, at its end, the reverse of one
    // near its start.
    std::vector<float> sphere = positionsOf(sphereColorTriangles(1, 2, 160, 157, false, 0, 360, 0, 180));
    const std::size_t first = 7;
    // A copy is needed because the inserts below can move the storage of the sphere, which would
    // invalidate iterators into it.
    const std::vector<float> triangle(sphere.begin() + std::ptrdiff_t(9 * first),
                                      sphere.begin() + std::ptrdiff_t(9 * first + 9));
    // Exchanging the last two corners reverses the winding while the positions stay the same.
    for (const int corner : {0, 2, 1})
        sphere.insert(sphere.end(), triangle.begin() + 3 * corner, triangle.begin() + 3 * corner + 3);
    const std::vector<std::uint8_t> far = pairsOf(sphere);
    QVERIFY(far.size() > 50000);
    // Just the chosen triangle and its appended reverse may be flagged, so neighbours in the
    // sphere that share an edge or a corner must not count as pairs.
    QCOMPARE(int(std::count(far.begin(), far.end(), std::uint8_t(1))), 2);
    QVERIFY(far[first] && far.back());

    // Drawn by side: the unpaired triangles first, each part in its own order.
    std::vector<std::uint32_t> indices;
    // Triangles 1 and 4 are left out, so a place in this list differs from the triangle number.
    // The flag has to be found through the vertex index: going by place would read the flags 1, 1,
    // 0, 1 and find one unpaired triangle instead of two.
    for (const std::uint32_t t : {0u, 2u, 3u, 5u})
        indices.insert(indices.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    // Reorders the indices in place and returns the number of unpaired triangles at the front,
    // here 2 and 5. Whole triples are moved, with 0 and 3 following in their old order, and the
    // comparison below reads the changed list.
    QCOMPARE(double_sided::unpairedFirst(indices, flags), std::size_t(2));
    QCOMPARE(indices, (std::vector<std::uint32_t>{6, 7, 8, 15, 16, 17, 0, 1, 2, 9, 10, 11}));
}

// This main creates no application object, so the tests here must not need an event loop or a
// window. The moc output is included below because the Q_OBJECT class is declared in a source
// file, not a header.
QTEST_APPLESS_MAIN(TestSceneGeometry)
#include "tst_scene_geometry.moc"
