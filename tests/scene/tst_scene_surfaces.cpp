// Per-kind geometry of scene objects: cylinder and curve walls, DXF ribbons, walls and
// boxes, the device and person models, the mesh presets rebuilt on the record, the
// horseshoe profile and the surface dispatch with its winding rules.
#include <QtTest>

#include "tests/scene/scene_test_geometry.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/DeviceModels.h"
#include "scene/geometry/HorseshoeGeometry.h"
#include "scene/geometry/MeshPresets.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/SurfaceCollectors.h"
#include "scene/geometry/WallBuilders.h"

#include <cmath>

using GuideObject = D3D11SceneWidget::GuideObject;
using CV = D3D11SceneWidget::ColorVertex;
using Vec3 = D3D11SceneWidget::Vector3;
using namespace scene_test;

namespace {

constexpr double kPi = 3.14159265358979;

GuideObject preset(bool GuideObject::*flag)
{
    GuideObject o;
    o.kind = 6;
    if (flag)
        o.*flag = true;
    return o;
}

GuideObject dxfLines(float thickness, float extrude)
{
    GuideObject o;
    o.kind = 7;
    o.dxfLineThickness = thickness;
    o.dxfExtrude = extrude;
    o.meshColorVertices = {CV{0, 0, 0, 0.54f, 0.54f, 0.54f, 1}, CV{1, 0, 0, 0.54f, 0.54f, 0.54f, 1},
                           CV{1, 0, 0, 0.54f, 0.54f, 0.54f, 1}, CV{1, 0, 0, 0.54f, 0.54f, 0.54f, 1},
                           CV{1, 0, 0, 0.54f, 0.54f, 0.54f, 1}, CV{1, 2, 0, 0.54f, 0.54f, 0.54f, 1}};
    return o;
}

GuideObject squareCurve(bool closed, float extrudeMm)
{
    GuideObject o;
    o.kind = 8;
    o.curveClosed = closed;
    o.curveExtrude = extrudeMm;
    const float corners[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (const auto &c : corners) {
        const Vec3 p{c[0], 0, c[1]};
        o.curvePoints.push_back({p, p, p, false, true}); // handles on the anchors: straight sides
    }
    return o;
}

float minOf(const SceneColorVertices &list, float CV::*axis)
{
    float m = 1e30f;
    for (const CV &v : list)
        m = std::min(m, v.*axis);
    return m;
}

float maxOf(const SceneColorVertices &list, float CV::*axis)
{
    float m = -1e30f;
    for (const CV &v : list)
        m = std::max(m, v.*axis);
    return m;
}

} // namespace

class TestSceneSurfaces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cylinderWall();
    void segmentCounts();
    void curveWalls();
    void dxfExtrusion_data();
    void dxfExtrusion();
    void deviceModels();
    void personSilhouette_data();
    void personSilhouette();
    void distanceMeasure();
    void boxPreset();
    void circlePlanePreset();
    void sphereAndDomePresets();
    void lShapePreset();
    void horseshoe();
    void surfaceDispatch();
    void capabilities();
};

void TestSceneSurfaces::cylinderWall()
{
    // A full circle of 4 columns: the last column sits on the first with u 1 against 0.
    const auto full = cylinderWallTriangles(1.0f, 2.0f, 360.0f, 0, 4, true, false, false, 0.0f);
    QCOMPARE(full.size(), 4 * 6);
    const TexturedVertex first = full[0]; // (D, A, C) of column 0: D at the start angle
    QCOMPARE(first.u, 0.0f);
    bool seamClosed = false;
    for (const TexturedVertex &v : full) {
        if (v.u == 1.0f && std::fabs(v.x - first.x) < 1e-6f && std::fabs(v.z - first.z) < 1e-6f)
            seamClosed = true;
    }
    QVERIFY(seamClosed);
    // The wall faces its axis (a screen seen from inside) and covers the polygonal side.
    const auto wall = cylinderWallColorTriangles(1.0f, 2.0f, 360.0f, 3, 72, true, false, false);
    QCOMPARE(wall.size(), 72 * 4 * 6);
    const double side = 72 * 2 * 2.0 * std::sin(kPi / 72) * 2.0;
    QVERIFY(qAbs(summedArea(wall) - side) < 1e-3 * side);
    for (qsizetype i = 0; i < wall.size(); i += 3) {
        const Triangle t = triangleAt(wall, i);
        float nx, ny, nz;
        normal(t, nx, ny, nz);
        QVERIFY(nx * (t.ax + t.bx + t.cx) + nz * (t.az + t.bz + t.cz) < 0);
    }
    // Angle 0 lies on -z; half height and angle are clamped.
    const auto half = cylinderWallTriangles(0.01f, 1.0f, 0.5f, 0, 1, true, false, false, 0.0f);
    float top = 0;
    for (const TexturedVertex &v : half)
        top = std::max(top, v.y);
    QCOMPARE(top, 0.05f);
    // Without any flag the wall is drawn; a top alone draws only the cap.
    QCOMPARE(cylinderWallColorTriangles(1, 1, 180, 0, 8, false, false, false).size(), 8 * 6);
    const auto capOnly = cylinderWallColorTriangles(1, 1, 180, 0, 8, false, true, false);
    QVERIFY(!capOnly.isEmpty());
    for (const CV &v : capOnly)
        QCOMPARE(v.y, 1.0f);
}

void TestSceneSurfaces::segmentCounts()
{
    GuideObject wall;
    wall.kind = 2;
    wall.cylinderVLines = 0;
    QCOMPARE(wall.cylinderAroundSegments(), 72);
    wall.textureAssigned = true;
    wall.textureULines = 99; // a guide of 100 columns
    QCOMPARE(wall.cylinderAroundSegments(), 100);
    wall.textureAssigned = false;
    wall.textureVisible = false;
    wall.cylinderVLines = 8;
    QCOMPARE(wall.cylinderAroundSegments(), 8);
    wall.cylinderULines = 3;
    wall.textureAssigned = true;
    wall.textureVLines = 19;
    QCOMPARE(wall.cylinderHeightSegments(), 19);
    GuideObject plane;
    plane.planeULines = 600;
    QCOMPARE(plane.planeColumnSegments(), 512);
    plane.guideVLines = 7;
    QCOMPARE(plane.planeRowSegments(), 7);
    plane.textureVisible = false;
    QCOMPARE(plane.planeRowSegments(), 0);
}

void TestSceneSurfaces::curveWalls()
{
    GuideObject open = squareCurve(false, 1500.0f);
    open.curveTop = open.curveFloor = true; // ignored on an open curve
    const auto wall = curveWallTriangles(open);
    QCOMPARE(wall.size(), 6 * 96);
    QCOMPARE(wall.first().u, 0.0f);
    QCOMPARE(wall[wall.size() - 2].u, 1.0f); // (x1, 0, z1) of the last segment
    QVERIFY(std::fabs(summedArea(wall) - 6.0 * 1.5) < 1e-3);

    GuideObject closed = squareCurve(true, 1500.0f);
    closed.curveTop = closed.curveFloor = true;
    const auto capped = curveWallColorTriangles(closed);
    const double walls = 8.0 * 1.5, caps = 2 * 4.0;
    QVERIFY2(std::fabs(summedArea(capped) - (walls + caps)) < 1e-3, qPrintable(QString::number(summedArea(capped))));
    QCOMPARE(capped.first().r, 0.54f);
    QCOMPARE(curveWallTriangles(closed).size(), capped.size());

    GuideObject flat = squareCurve(false, 0.0f);
    QVERIFY(curveWallTriangles(flat).isEmpty());
    const auto polyline = curveColorVertices(flat);
    QCOMPARE(polyline.size(), 2 * 96);
    QCOMPARE(polyline[0].r, 238.0f / 255.0f);
    const auto outline = curveColorVertices(open);
    QCOMPARE(outline.size(), 4 * 96 + 2 * 4);
    open.showWireframe = true;
    QCOMPARE(curveColorVertices(open).size(), 2 * wall.size());

    GuideObject point = squareCurve(false, 1000.0f);
    for (auto &p : point.curvePoints)
        p = point.curvePoints.front();
    QVERIFY(curveWallTriangles(point).isEmpty()); // no length
    QCOMPARE(curveWallColorTriangles(point).size(), 6 * 96); // zero-area quads still
    Vec3 lo, hi;
    QVERIFY(open.curveBounds(lo, hi, false));
    QCOMPARE(hi.y, 1.5f);
    QVERIFY(!dxfLines(0, 0).curveBounds(lo, hi, true));
}

void TestSceneSurfaces::dxfExtrusion_data()
{
    QTest::addColumn<float>("thickness");
    QTest::addColumn<float>("extrude");
    QTest::addColumn<int>("vertices");
    QTest::addColumn<double>("area");
    // Two segments of length 1 and 2 and one of length 0 between them (skipped).
    QTest::newRow("no surface") << 0.0f << 0.0f << 0 << 0.0;
    QTest::newRow("ribbon 5 mm") << 5.0f << 0.0f << 12 << 3 * 0.005;
    QTest::newRow("wall 100 mm") << 0.0f << 100.0f << 12 << 3 * 0.1;
    QTest::newRow("box") << 20.0f << 100.0f << 72 << 2 * (3 * 0.02 + 3 * 0.1 + 2 * 0.002);
}

void TestSceneSurfaces::dxfExtrusion()
{
    QFETCH(float, thickness);
    QFETCH(float, extrude);
    QFETCH(int, vertices);
    QFETCH(double, area);
    const GuideObject dxf = dxfLines(thickness, extrude);
    QCOMPARE(hasDxfSurface(dxf), vertices > 0);
    const auto coloured = dxfExtrusionColorVertices(dxf);
    const auto textured = dxfExtrusionTriangles(dxf);
    QCOMPARE(int(coloured.size()), vertices);
    QCOMPARE(int(textured.size()), vertices);
    QVERIFY(qAbs(summedArea(coloured) - area) < 1e-5);
    if (vertices == 0) {
        QCOMPARE(dxfColorVertices(dxf).size(), dxf.meshColorVertices.size());
        return;
    }
    // The run advances over the real segments only: the second starts at u = 1/3.
    bool third = false;
    for (const TexturedVertex &v : textured)
        third = third || std::fabs(v.u - 1.0f / 3.0f) < 1e-6f;
    QVERIFY(third);
    QCOMPARE(dxfColorVertices(dxf).size(), 2 * coloured.size());
    if (extrude > 0) {
        QCOMPARE(maxOf(coloured, &CV::z), 0.05f);
        QCOMPARE(minOf(coloured, &CV::z), -0.05f);
    }
}

void TestSceneSurfaces::deviceModels()
{
    GuideObject camera;
    camera.kind = 4;
    camera.halfWidth = camera.halfHeight = camera.halfDepth = 0.0f;
    const auto model = D3D11SceneWidget::cameraModelVertices(camera);
    QVERIFY(model.size() > 36);
    const SceneColorVertices body = model.mid(0, 36);
    QVERIFY(std::fabs((maxOf(body, &CV::x) - minOf(body, &CV::x)) / 2 - 0.0588f) < 1e-6f);
    QVERIFY(std::fabs((maxOf(body, &CV::y) - minOf(body, &CV::y)) / 2 - 0.0276f) < 1e-6f);
    QVERIFY(std::fabs((maxOf(body, &CV::z) - minOf(body, &CV::z)) / 2 - 0.112f) < 1e-6f);

    GuideObject projector;
    projector.kind = 3;
    const auto green = D3D11SceneWidget::projectorModelVertices(projector);
    for (const CV &v : green.mid(0, 36 * 4 + 3 * 48 * 2)) // boxes and the outer lens discs
        QVERIFY(v.r == 0.0f && v.b == 0.0f && v.g > 0.0f);
    projector.projectorColor = QColor(255, 255, 255);
    const auto white = D3D11SceneWidget::projectorModelVertices(projector);
    // The inner lens disc (part 7) is white; the bright box corners exceed 1.
    const CV &lens = white[12 * 3 * 4 + 3 * (48 + 48)];
    QCOMPARE(lens.r, 1.0f);
    QCOMPARE(maxOf(white, &CV::r), 1.16f);

    GuideObject person;
    person.kind = 5;
    person.halfHeight = 0.6f; // stored 1.2 m, modelled 1.7 m
    const auto figure = D3D11SceneWidget::personModelVertices(person);
    QVERIFY(std::fabs(minOf(figure, &CV::y) + 0.85f) < 1e-5f);
    QVERIFY(std::fabs(maxOf(figure, &CV::y) - 0.85f) < 1e-5f);
    QVERIFY(maxOf(figure, &CV::r) <= 1.0f);
    QCOMPARE(personTexturedVertices(person).size(), figure.size());
}

void TestSceneSurfaces::personSilhouette_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("tolerance");
    QTest::addColumn<bool>("inside");
    // W = 0.25: the torso edge is at x = 0.14, between hip -0.204 and shoulder 0.51.
    QTest::newRow("torso") << 0.0f << 0.2f << 0.0f << true;
    QTest::newRow("1 mm beside the torso, tolerant") << 0.141f << 0.2f << 0.0015f << true;
    QTest::newRow("1 mm beside the torso, exact") << 0.141f << 0.2f << 0.0f << false;
    QTest::newRow("head") << 0.0f << 0.75f << 0.0f << true;
    QTest::newRow("beside the head") << 0.2f << 0.8f << 0.0f << false;
    QTest::newRow("arm") << 0.18f << 0.2f << 0.0f << true;
    QTest::newRow("between the legs") << 0.0f << -0.6f << 0.0f << false;
    QTest::newRow("foot") << 0.09f << -0.84f << 0.0f << true;
}

void TestSceneSurfaces::personSilhouette()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, tolerance);
    QFETCH(bool, inside);
    QCOMPARE(personSilhouetteContains(x, y, 0.25f, 0.6f, tolerance), inside);
}

void TestSceneSurfaces::distanceMeasure()
{
    GuideObject d;
    d.kind = 9;
    d.distanceStartX = -1;
    d.distanceEndX = 1;
    d.updateDistanceMeasure();
    QCOMPARE(d.halfWidth, 1.12f);
    QCOMPARE(d.halfHeight, 0.12f);
    QCOMPARE(d.halfDepth, 0.12f);
    QCOMPARE(d.widthMm, 2000);
    QCOMPARE(d.heightMm, 1);
    d.distanceStartX = d.distanceEndX = 0;
    d.updateDistanceMeasure();
    QCOMPARE(d.halfWidth, 0.12f);
    QCOMPARE(d.widthMm, 1);
}

void TestSceneSurfaces::boxPreset()
{
    GuideObject box = preset(nullptr);
    box.halfWidth = 1;
    box.halfHeight = 0.5f;
    box.halfDepth = 0.25f;
    box.geometryDirty = false;
    box.rebuildBoxMesh();
    QCOMPARE(box.meshColorVertices.size(), 36);
    QCOMPARE(box.meshTexturedVertices.size(), 36);
    QVERIFY(box.geometryDirty);
    QCOMPARE(box.widthMm, 2000);
    QCOMPARE(box.heightMm, 1000);
    box.boxULines = 1;
    box.rebuildBoxMesh(); // general construction: double-sided walls and grid caps
    QVERIFY(box.meshColorVertices.size() > 36);
    box.boxULines = 0;
    box.boxTop = false;
    box.rebuildBoxMesh();
    bool along = false, across = false;
    for (qsizetype i = 0; i < box.meshColorVertices.size(); ++i) {
        const CV &v = box.meshColorVertices[i];
        if (std::fabs(v.r - 0.62f) < 1e-6f)
            QCOMPARE(v.y, -0.5f); // the floor
        along = along || (std::fabs(v.r - 0.76f) < 1e-6f && v.y == 0.5f);
        across = across || (std::fabs(v.r - 0.90f) < 1e-6f && v.y == 0.5f);
        QVERIFY(std::fabs(v.r - 0.86f) > 1e-6f); // no top
    }
    QVERIFY(along && across);
    box.boxWall = box.boxFloor = false;
    box.rebuildBoxMesh();
    QVERIFY(box.boxWall);
    box.boxCornerRadius = 5;
    box.boxRoundLines = 1;
    box.rebuildBoxMesh();
    QCOMPARE(box.boxCornerRadius, 0.25f);
    // Rounded corners shorten the perimeter: the walls cover (perimeter x height) twice.
    box.boxCornerRadius = 0.2f;
    box.boxRoundLines = 32;
    box.boxTop = box.boxFloor = false;
    box.rebuildBoxMesh();
    const double perimeter = 2 * (2.0 + 0.5) - 8 * 0.2 + 2 * kPi * 0.2;
    QVERIFY(qAbs(summedArea(box.meshColorVertices, 2) - perimeter * 1.0) < 1e-3);
    // Texture coordinates that already match the count stay, even after a resize.
    const TexturedVertex before = box.meshTexturedVertices[5];
    box.halfWidth = 3;
    box.rebuildMeshTexCoords();
    QCOMPARE(box.meshTexturedVertices[5].u, before.u);
}

void TestSceneSurfaces::circlePlanePreset()
{
    GuideObject disc = preset(&GuideObject::isCirclePlane);
    disc.circlePlaneRadius = 1.0f;
    disc.circlePlaneHoleRadius = 5.0f;
    disc.circlePlaneAngle = 0.0f;
    disc.rebuildCirclePlaneMesh();
    QCOMPARE(disc.circlePlaneHoleRadius, 0.999f);
    QCOMPARE(disc.circlePlaneAngle, 1.0f);
    disc.circlePlaneAngle = 400.0f;
    disc.circlePlaneHoleRadius = 0.0f;
    disc.circlePlaneMode = 7;
    disc.rebuildCirclePlaneMesh();
    QCOMPARE(disc.circlePlaneAngle, 360.0f);
    QCOMPARE(disc.circlePlaneMode, 1);
    QCOMPARE(disc.widthMm, 2000);
    QCOMPARE(disc.halfDepth, 0.001f);
    QCOMPARE(disc.meshTexturedVertices.size(), disc.meshColorVertices.size());
    disc.circlePlaneRadius = 0.0005f;
    disc.circlePlaneHoleRadius = 0.1f;
    disc.rebuildCirclePlaneMesh();
    QCOMPARE(disc.circlePlaneHoleRadius, 0.0f);
    QCOMPARE(disc.widthMm, 1);
}

void TestSceneSurfaces::sphereAndDomePresets()
{
    GuideObject sphere = preset(&GuideObject::isSphere);
    sphere.sphereRadius = 1.5f;
    sphere.sphereHeight = 3.0f;
    sphere.sphereSegments = 64;
    sphere.sphereRings = 48;
    sphere.rebuildSphereMesh();
    // nv + 2 bands: the two pole bands carry one triangle per column.
    QCOMPARE(sphere.meshColorVertices.size(), 3 * 64 * (2 + 2 * 48));
    QCOMPARE(sphere.meshTexturedVertices.size(), sphere.meshColorVertices.size());
    const double surface = 4 * kPi * 1.5 * 1.5;
    QVERIFY2(qAbs(summedArea(sphere.meshColorVertices) - surface) < 2e-3 * surface,
             qPrintable(QString::number(summedArea(sphere.meshColorVertices))));
    QVERIFY(qAbs(summedArea(sphere.meshTexturedVertices) - surface) < 2e-3 * surface);
    // The closing column reuses the first column's positions while u reaches 1.
    float maxU = 0;
    for (const TexturedVertex &v : sphere.meshTexturedVertices)
        maxU = std::max(maxU, v.u);
    QCOMPARE(maxU, 1.0f);
    const TexturedVertex &start = sphere.meshTexturedVertices[3 * 64 + 0]; // second band, first column
    bool closes = false;
    for (const TexturedVertex &v : sphere.meshTexturedVertices)
        closes = closes || (v.u == 1.0f && v.x == start.x && v.y == start.y && v.z == start.z);
    QVERIFY(closes);
    sphere.sphereUStart = 200;
    sphere.sphereUEnd = 100;
    sphere.rebuildSphereMesh();
    QCOMPARE(sphere.sphereUStart, 200.0f);
    QCOMPARE(sphere.sphereUEnd, 201.0f);
    sphere.sphereUStart = sphere.sphereUEnd = 360;
    sphere.rebuildSphereMesh();
    QCOMPARE(sphere.sphereUStart, 359.0f);
    QCOMPARE(sphere.sphereUEnd, 360.0f);

    GuideObject dome = preset(&GuideObject::isDome);
    dome.rebuildDomeMesh();
    // 16 rings: 17 bands, a thin one at the apex only, none at the open rim.
    QCOMPARE(dome.meshColorVertices.size(), 3 * 48 * (1 + 2 * 16));
    QCOMPARE(dome.meshTexturedVertices.size(), dome.meshColorVertices.size());
    QCOMPARE(maxOf(dome.meshColorVertices, &CV::y), 1.0f);
    QVERIFY(std::fabs(minOf(dome.meshColorVertices, &CV::y) + 1.0f) < 1e-5f);
    QCOMPARE(dome.halfHeight, 1.0f);
    QCOMPARE(dome.heightMm, 2000);
    QCOMPARE(dome.widthMm, 4000);
}

void TestSceneSurfaces::lShapePreset()
{
    GuideObject l = preset(&GuideObject::isLShape);
    l.rebuildLShapeMesh();
    QCOMPARE(l.widthMm, 7657);
    QCOMPARE(l.heightMm, 3000);
    QCOMPARE(l.meshTexturedVertices.size(), l.meshColorVertices.size());
    // Double-sided walls: twice the unrolled length times the height.
    QVERIFY(qAbs(summedArea(l.meshColorVertices) - 2 * 7.6566 * 3.0) < 0.02);
    float minU = 1, maxU = 0;
    for (const TexturedVertex &v : l.meshTexturedVertices) {
        minU = std::min(minU, v.u);
        maxU = std::max(maxU, v.u);
    }
    QCOMPARE(minU, 0.0f);
    QCOMPARE(maxU, 1.0f);
    QVERIFY(l.geometryDirty);
}

void TestSceneSurfaces::horseshoe()
{
    HorseshoeShape shape; // W 3, H 1.5, D 2, r 0.8, 36 round lines
    const auto profile = horseshoeProfile(shape);
    QCOMPARE(profile.size(), size_t(76));
    QCOMPARE(profile.front().x, -3.0f);
    QCOMPARE(profile.front().z, 2.0f);
    QCOMPARE(profile.back().x, 3.0f);
    QCOMPARE(profile.back().z, 2.0f);
    shape.cornerRadius = 0;
    QCOMPARE(horseshoeProfile(shape).size(), size_t(4));
    HorseshoeShape narrow{1, 1, 3, 5};
    const auto clamped = horseshoeProfile(narrow);
    QVERIFY(std::fabs(clamped[1].z - (-3 + 0.9f)) < 1e-5f); // radius 0.9
    // Without lines: 4 triangles per profile segment, u by path length.
    shape = HorseshoeShape();
    const auto wall = horseshoeTexturedTriangles(shape);
    QCOMPARE(wall.size(), 75 * 12);
    QCOMPARE(horseshoeColorTriangles(shape).size(), wall.size());
    shape.wall = false;
    QVERIFY(horseshoeColorTriangles(shape).isEmpty());
    shape.floor = true;
    const auto floorOnly = horseshoeColorTriangles(shape);
    QVERIFY(!floorOnly.isEmpty());
    QCOMPARE(floorOnly[0].r, 0.3588f);
    const double floorArea = 6.0 * 4.0 - 2 * (1 - kPi / 4) * 0.64;
    QVERIFY(qAbs(summedArea(floorOnly, 2) - floorArea) < 2e-3);
    QCOMPARE(horseshoeFloorTriangles(1, 1, 0, 0, 0, 0).size(), size_t(6));
    HorseshoeShape square{1, 1, 1, 0, 0, 0, 36, false, true};
    QCOMPARE(horseshoeColorTriangles(square).size(), 12);
    for (auto [n, segments] : {std::pair{0, 0}, {1, 0}, {32, 31}, {600, 512}})
        QCOMPARE(lineCountToSegmentCount(n), segments);

    GuideObject object = preset(&GuideObject::isHorseshoe);
    object.rebuildHorseshoeMesh();
    const float halfX = object.halfWidth, halfZ = object.halfDepth;
    object.horseshoeRotationY = float(kPi / 2);
    object.rebuildHorseshoeMesh();
    QVERIFY(std::fabs(object.halfWidth - halfZ) < 1e-4f && std::fabs(object.halfDepth - halfX) < 1e-4f);
    QVERIFY(std::fabs(minOf(object.meshColorVertices, &CV::x) + maxOf(object.meshColorVertices, &CV::x)) < 1e-4f);
    QVERIFY(std::fabs(minOf(object.meshColorVertices, &CV::z) + maxOf(object.meshColorVertices, &CV::z)) < 1e-4f);
    // A point of the horseshoe's own frame lands on the mesh.
    const Vec3 end = transformHorseshoePoint(object, {-3, -1.5f, 2});
    bool onMesh = false;
    for (const CV &v : object.meshColorVertices)
        onMesh = onMesh || (std::fabs(v.x - end.x) < 1e-4f && std::fabs(v.y - end.y) < 1e-4f && std::fabs(v.z - end.z) < 1e-4f);
    QVERIFY(onMesh);
    object.horseshoeWall = false;
    object.widthMm = 1234;
    object.rebuildHorseshoeMesh();
    QVERIFY(object.meshColorVertices.isEmpty());
    QCOMPARE(object.widthMm, 1234);
}

void TestSceneSurfaces::surfaceDispatch()
{
    for (int kind : {3, 4, 9, 10, 6}) {
        GuideObject o;
        o.kind = kind;
        QVERIFY2(D3D11SceneWidget::objectSurfaceTriangles(o).isEmpty(), qPrintable(QString::number(kind)));
    }
    GuideObject plane;
    plane.planeULines = 2;
    const auto straight = D3D11SceneWidget::objectSurfaceTriangles(plane);
    QCOMPARE(straight.size(), 3 * 6);
    plane.flipNormals = true;
    const auto flipped = D3D11SceneWidget::objectSurfaceTriangles(plane);
    QCOMPARE(flipped[1].u, straight[2].u); // same uv per vertex, swapped order
    QCOMPARE(flipped[1].x, straight[2].x);
    const auto mirrored = reverseTriangleWinding(straight);
    QCOMPARE(mirrored[1].u, 1.0f - straight[2].u);
    QCOMPARE(mirrored[1].x, straight[2].x);
    QCOMPARE(reverseColorTriangleWinding(SceneColorVertices{CV{1}, CV{2}}).at(1).x, 2.0f);
    SceneColorVertices seven;
    for (int i = 0; i < 7; ++i)
        seven << CV{float(i)};
    const auto swapped = reverseColorTriangleWinding(seven);
    QCOMPARE(swapped[1].x, 2.0f);
    QCOMPARE(swapped[4].x, 5.0f);
    QCOMPARE(swapped[6].x, 6.0f);

    GuideObject wall;
    wall.kind = 2;
    wall.halfWidth = float(kPi); // half the arc length: radius 2 over 180 degrees
    const auto cylinder = D3D11SceneWidget::objectSurfaceTriangles(wall);
    QCOMPARE(cylinder.size(), 72 * 6);
    float reach = 0;
    for (const TexturedVertex &v : cylinder)
        reach = std::max(reach, std::hypot(v.x, v.z));
    QVERIFY(std::fabs(reach - 2.0f) < 1e-4f);
    const auto white = D3D11SceneWidget::objectColorTriangles(wall);
    QCOMPARE(white.size(), cylinder.size());
    QVERIFY(white[0].r == 1.0f && white[0].g == 1.0f && white[0].a == 1.0f);
    wall.meshColor = QColor(0, 0, 255, 10);
    QVERIFY(D3D11SceneWidget::objectColorTriangles(wall)[0].b == 1.0f);
    QCOMPARE(D3D11SceneWidget::objectColorTriangles(wall)[0].a, 1.0f);
    wall.surfaceVertexCache = {TexturedColorVertex{}};
    QCOMPARE(D3D11SceneWidget::objectColorTriangles(wall).size(), 1);

    GuideObject person;
    person.kind = 5;
    QCOMPARE(D3D11SceneWidget::objectSurfaceTriangles(person).size(),
             D3D11SceneWidget::personModelVertices(person).size());
    GuideObject box = preset(nullptr);
    box.rebuildBoxMesh();
    box.meshTexturedVertices.clear(); // a coloured mesh without its twin gets a box projection
    QCOMPARE(D3D11SceneWidget::objectSurfaceTriangles(box).size(), 36);
}

void TestSceneSurfaces::capabilities()
{
    GuideObject obj = preset(nullptr);
    QVERIFY(isBoxMesh(obj));
    obj.sourceFilePath = QStringLiteral("/tmp/model.obj");
    QVERIFY(!isBoxMesh(obj));
    for (bool GuideObject::*flag : {&GuideObject::isHorseshoe, &GuideObject::isLShape, &GuideObject::isDome,
                                    &GuideObject::isSphere, &GuideObject::isCirclePlane})
        QVERIFY(!isBoxMesh(preset(flag)));
    QVERIFY(isSphereMesh(preset(&GuideObject::isSphere)) && !isDomeMesh(preset(&GuideObject::isSphere)));
    GuideObject plane;
    QVERIFY(!supportsMeshColor(plane));
    plane.pivotBottomCenter = true;
    QVERIFY(supportsMeshColor(plane));
    GuideObject projector;
    projector.kind = 3;
    QVERIFY(supportsShading(projector) && !supportsFlipNormals(projector) && !supportsTuioInput(projector));
    const GuideObject flatDxf = dxfLines(0, 0), thickDxf = dxfLines(5, 0);
    QVERIFY(!supportsFlipNormals(flatDxf) && supportsFlipNormals(thickDxf) && supportsWireframeThickness(thickDxf));
    GuideObject curve = squareCurve(true, 0);
    QVERIFY(!supportsTuioInput(curve));
    curve.curveExtrude = 10;
    QVERIFY(supportsTuioInput(curve));
}

QTEST_APPLESS_MAIN(TestSceneSurfaces)
#include "tst_scene_surfaces.moc"
