// The vertex buffers the 3D view builds for its objects on a real device, read back from
// the GPU: plane surfaces and their edges, cylinder walls, lines of flat drawings and
// curves, bodies, label quads, the floor grid and the origin marker.
#include <QtTest>

#include "tests/scene/scene_widget_probe.h"

#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/SurfaceCollectors.h"

#include <QColor>
#include <QImage>
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using GuideObject = D3D11SceneWidget::GuideObject;
using CV = D3D11SceneWidget::ColorVertex;
using Vec3 = D3D11SceneWidget::Vector3;
using scene_test::near;

namespace {

// Opens protected state of the scene widget to the tests: the grid and marker buffers with their
// counts, the scene's dirty mark and the batch flag. The getters only read, so a test can compare
// what a geometry pass recorded with what really lies in the GPU buffers. The two setters are how
// a test gives a pass work, or holds it back, without going through the user interface.
class GeometryProbe : public SceneProbe {
public:
    using SceneProbe::SceneProbe;

    const gpu::Buffer &grid() const { return gridVertexBuffer; }
    int gridCount() const { return gridVertexCount; }
    // Counts the steps from the centre to one side, not the lines. Line positions run from -n to
    // n, so 15 steps mean 31 positions, each with two lines of two vertices: 124 vertices.
    int gridSteps() const { return gridHalfLineCount; }
    const gpu::Buffer &marker() const { return originMarkerVertexBuffer; }
    int markerCount() const { return originMarkerVertexCount; }
    // Gives the next pass work without marking any object. An empty scene has no object that could
    // carry a mark, so the grid tests depend on this.
    void markScene() { sceneGeometryDirty = true; }
    void setBatch(bool batch) { batchUpdate = batch; }
};

// The contents of a default-usage buffer, through a staging copy.
template <class Vertex>
QList<Vertex> readBack(const GeometryProbe &view, const gpu::Buffer &buffer)
{
    // A buffer that was never built reads as an empty list, and so does a failed copy or map
    // below. Callers therefore compare the size first, and a missing buffer shows up as a wrong
    // count before any element is touched.
    if (!buffer)
        return {};
    // Starting from the source's own description keeps the byte width equal, which a
    // whole-resource copy requires. Only the usage, bind and CPU access fields change, because a
    // staging resource may not be bound to the pipeline and must be opened for reading.
    gpu::BufferDesc desc = buffer.desc();
    desc.usage = gpu::Usage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = gpu::CpuAccess::Read;
    gpu::Buffer staging;
    if (gpu::failed(view.device().createBuffer(desc, nullptr, &staging)))
        return {};
    gpu::Context context = view.deviceContext();
    context.copyResource(staging, buffer);
    gpu::MappedSubresource mapped;
    if (gpu::failed(context.map(staging, gpu::MapType::Read, 0, &mapped)) || !mapped.data)
        return {};
    // The count comes from the buffer's real size and not from the count stored in the object, so
    // comparing the two in a test checks both. Nothing here knows the element type: the caller
    // must name the vertex struct the buffer was written with, or the bytes are split at the wrong
    // places.
    QList<Vertex> vertices(qsizetype(desc.byteWidth / sizeof(Vertex)));
    std::memcpy(vertices.data(), mapped.data, size_t(vertices.size()) * sizeof(Vertex));
    context.unmap(staging);
    return vertices;
}

// The colour is arbitrary, since no test here looks at pixels. What counts is that the image is
// not null and, for labels, its aspect ratio.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::blue);
    return image;
}

// The millimetre sizes decide the plane's extent, not the 8 x 4 image: 2000 x 1000 gives half
// extents of 1.0 and 0.5 m. The image is there because a plane with a visible but missing texture
// is skipped by the pass.
GuideObject imagePlane(int widthMm, int heightMm)
{
    GuideObject object = scene_test::plane(QStringLiteral("Plane"));
    object.image = picture(8, 4);
    object.widthMm = widthMm;
    object.heightMm = heightMm;
    return object;
}

// The z of the cross product of a triangle's edges: its winding seen from +z.
float windingZ(const TexturedVertex &a, const TexturedVertex &b, const TexturedVertex &c)
{
    // Positive means counter-clockwise. For (0,0), (1,0), (0,1) it is 1 x 1 - 0 x 0 = 1, and with
    // the last two corners swapped it is -1. The z values are ignored, which suits surfaces lying
    // in the plane z = 0.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

} // namespace

// The tests share one widget and its device. init() empties the object list before each test and
// each data row, but the grid, the marker and the wireframe setting live on in the widget, so a
// test that changes such a setting has to put it back itself.
class TestSceneObjectGeometry : public QObject {
    Q_OBJECT
public:
    // Qt Test calls this before it constructs the application object, so settings that must
    // precede the application can be made here.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void planeSurfaceIsUprightAndFlipTurnsTheSameTriangles();
    void planeWithoutContentGetsNothing();
    void cylinderWallRadiusFollowsArcLength_data();
    void cylinderWallRadiusFollowsArcLength();
    void flatDrawingsAndCurvesAreLineLists();
    void extrudedCurveHasWallAndOutline();
    void bodiesAreRebuiltOnEveryPassWithWork();
    void meshEdgesOnlyWhileTheWireframeShows();
    void meshBuffersHoldItsColouredAndTexturedTriangles_data();
    void meshBuffersHoldItsColouredAndTexturedTriangles();
    void labelQuadsStandAboveAndBeside();
    void gridFollowsOnlyTheWidthOfTheScene_data();
    void gridFollowsOnlyTheWidthOfTheScene();
    void gridLinesAndOriginMarker();
    void passWaitsForBatchAndNeedsWork();

private:
    // Created in initTestCase() and deleted in cleanupTestCase(). References taken with object()
    // point into its list and last only until that list is replaced or grows.
    GeometryProbe *m_view = nullptr;
};

void TestSceneObjectGeometry::initTestCase()
{
    // Buffers can only be created once the device exists. Exposure of the window alone does not
    // prove that, so the last check keeps the event loop running until the widget reports itself
    // ready.
    m_view = new GeometryProbe;
    m_view->resize(160, 120);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    QTRY_VERIFY(m_view->isDirect3DReady());
}

void TestSceneObjectGeometry::cleanupTestCase()
{
    delete m_view;
}

void TestSceneObjectGeometry::init()
{
    m_view->objectList().clear();
    // A failed check returns from a test at once, possibly while a batch is still open. Without
    // this reset the tests after it would find their passes held back.
    m_view->setBatch(false);
}

void TestSceneObjectGeometry::planeSurfaceIsUprightAndFlipTurnsTheSameTriangles()
{
    // Two equal planes that differ only in the flip, so that any difference between the buffers
    // comes from it.
    m_view->objectList() = {imagePlane(2000, 1000), imagePlane(2000, 1000)};
    m_view->object(1).flipNormals = true;
    m_view->updateObjectGeometry();

    const GuideObject &front = m_view->object(0);
    const GuideObject &flipped = m_view->object(1);
    QVERIFY(!front.geometryDirty && !flipped.geometryDirty);
    QVERIFY(near(front.halfWidth, 1.0f) && near(front.halfHeight, 0.5f));
    const QList<TexturedVertex> surface = readBack<TexturedVertex>(*m_view, front.surfaceVertexBuffer);
    QCOMPARE(surface.size(), qsizetype(front.surfaceVertexCount));
    QVERIFY(surface.size() >= 6 && surface.size() % 3 == 0);
    // With half extents 1.0 and 0.5, the corner (-1, 0.5) must give u = 0, v = 0 and the corner
    // (1, -0.5) u = 1, v = 1. Checking the relation at each vertex keeps the test independent of
    // how finely the plane is divided.
    for (const TexturedVertex &v : surface) {
        // u runs left to right, v top to bottom: upright and unmirrored from +z.
        QVERIFY(near(v.u, (v.x + 1.0f) / 2.0f) && near(v.v, (0.5f - v.y) / 1.0f));
        QCOMPARE(v.z, 0.0f);
    }
    // Reading i + 1 and i + 2 stays in range because the size was just shown to be a multiple of
    // three.
    for (qsizetype i = 0; i < surface.size(); i += 3)
        QVERIFY(windingZ(surface[i], surface[i + 1], surface[i + 2]) > 0.0f);
    // Every triangle's three edges, white-based lines.
    QCOMPARE(front.edgeVertexCount, 2 * front.surfaceVertexCount);
    // Three vertices make one triangle with three edges of two ends each, hence six line vertices
    // for three surface vertices. Edges shared by neighbouring triangles are not merged.
    QCOMPARE(readBack<CV>(*m_view, front.edgeVertexBuffer).size(), qsizetype(front.edgeVertexCount));
    // The layered pass's surface list, coloured white.
    QCOMPARE(front.surfaceColorVertexCount, front.surfaceVertexCount);
    const QList<TexturedColorVertex> layered = readBack<TexturedColorVertex>(*m_view, front.surfaceColorVertexBuffer);
    QCOMPARE(layered.size(), qsizetype(front.surfaceColorVertexCount));
    QVERIFY(layered.first().r == 1.0f && layered.first().a == 1.0f);

    // The same triangles turned, not a second face: reads right from behind.
    const QList<TexturedVertex> turned = readBack<TexturedVertex>(*m_view, flipped.surfaceVertexBuffer);
    QCOMPARE(turned.size(), surface.size());
    // A turned triangle keeps its first corner and swaps the other two: (a, b, c) becomes (a, c,
    // b). That is why turned[i] is matched with surface[i], but turned[i + 1] with surface[i + 2].
    // u is mirrored as well, since left and right change places for a viewer behind the plane.
    for (qsizetype i = 0; i < turned.size(); i += 3) {
        QVERIFY(windingZ(turned[i], turned[i + 1], turned[i + 2]) < 0.0f);
        QVERIFY(near(turned[i].x, surface[i].x) && near(turned[i + 1].x, surface[i + 2].x));
        QVERIFY(near(turned[i].u, 1.0f - surface[i].u));
    }
}

void TestSceneObjectGeometry::planeWithoutContentGetsNothing()
{
    // No image is set while the texture counts as visible, which is the state the pass leaves
    // alone. The width label is there to show that label quads are skipped along with the surface.
    GuideObject empty = scene_test::plane(QStringLiteral("Empty"));
    empty.widthLabelImage = picture(40, 20);
    // A value the pass could not arrive at by itself. Finding it unchanged proves the size was not
    // recomputed, and if the plane counted for the grid, a half width of 7 m would push it well
    // past 15 steps.
    empty.halfWidth = 7.0f;
    m_view->objectList() = {empty};
    m_view->updateObjectGeometry();
    const GuideObject &object = m_view->object(0);
    QVERIFY(!object.surfaceVertexBuffer && !object.edgeVertexBuffer && !object.surfaceColorVertexBuffer);
    QVERIFY(!object.widthLabelQuadBuffer);
    // Both marks have to survive a skipped object, so that a later pass still builds it once it
    // has something to show.
    QVERIFY(object.geometryDirty && object.labelQuadsDirty);
    QCOMPARE(object.halfWidth, 7.0f);
    // Nor does it enter the grid.
    QCOMPARE(m_view->gridSteps(), 15);

    // With its texture hidden it is an ordinary white plane.
    m_view->object(0).textureVisible = false;
    // No new mark is set before this pass. It finds work because the skipped plane kept both of
    // its marks, and it now builds the surface and the label quad together.
    m_view->updateObjectGeometry();
    QVERIFY(m_view->object(0).surfaceVertexBuffer && m_view->object(0).widthLabelQuadBuffer);
    QVERIFY(!m_view->object(0).geometryDirty);
}

// The width is the length of the arc, so the radius is width / angle in radians: 6.283 m / 2 pi
// and 3.142 m / pi both give about 1 m, within the tolerance despite whole millimetres. An angle
// of 0 is raised to 1 degree, which gives 1 / (pi / 180), about 57.3 m. 400 degrees is limited to
// 360 and gives 1 m again.
void TestSceneObjectGeometry::cylinderWallRadiusFollowsArcLength_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<int>("widthMm");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("sweep"); // degrees the wall spans
    QTest::newRow("360 degrees of 2 pi m") << 360.0f << 6283 << 1.0 << 360.0;
    QTest::newRow("180 degrees of pi m") << 180.0f << 3142 << 1.0 << 180.0;
    QTest::newRow("0 is 1 degree") << 0.0f << 1000 << 1.0 / (M_PI / 180.0) << 1.0;
    QTest::newRow("above 360 is 360") << 400.0f << 6283 << 1.0 << 360.0;
}

void TestSceneObjectGeometry::cylinderWallRadiusFollowsArcLength()
{
    QFETCH(float, angle);
    QFETCH(int, widthMm);
    QFETCH(double, radius);
    QFETCH(double, sweep);
    GuideObject wall = scene_test::ofKind(2, QStringLiteral("Wall"));
    wall.cylinderAngle = angle;
    wall.widthMm = widthMm;
    wall.heightMm = 2000;
    wall.meshColor = QColor(255, 0, 0);
    m_view->objectList() = {wall};
    m_view->updateObjectGeometry();

    const GuideObject &object = m_view->object(0);
    QVERIFY(!object.geometryDirty);
    QVERIFY(near(object.halfHeight, 1.0f));
    const QList<TexturedColorVertex> surface =
        readBack<TexturedColorVertex>(*m_view, object.surfaceColorVertexBuffer);
    QVERIFY(!surface.isEmpty());
    QCOMPARE(surface.size(), object.surfaceVertexCache.size());
    double minAngle = 1e9, maxAngle = -1e9;
    // The wall stands around the y axis, so the distance in x and z is the radius. The tolerance
    // is relative because the radii in the table range from 1 m to about 57 m.
    for (const TexturedColorVertex &v : surface) {
        QVERIFY2(std::fabs(std::hypot(double(v.x), double(v.z)) - radius) < 2e-3 * radius,
                 qPrintable(QStringLiteral("%1 %2").arg(v.x).arg(v.z)));
        QVERIFY(std::fabs(v.y) <= 1.0f + 1e-5f);
        QVERIFY(v.r == 1.0f && v.g == 0.0f && v.a == 1.0f); // the mesh colour
        // Angle 0 points along -z and the jump from 180 to -180 degrees lies along +z. The half
        // circle then has to run from -90 to 90 without crossing the jump, so its largest minus
        // its smallest angle is its true sweep.
        const double a = std::atan2(double(v.x), -double(v.z)) * 180.0 / M_PI;
        minAngle = std::min(minAngle, a);
        maxAngle = std::max(maxAngle, a);
    }
    // A closed wall has its seam right on that jump, where rounding decides between 180 and -180.
    // The spread says nothing reliable there, so only the 180 and 1 degree rows are measured.
    if (sweep < 359.0)
        QVERIFY2(std::fabs((maxAngle - minAngle) - sweep) < 0.01, qPrintable(QString::number(maxAngle - minAngle)));
    QVERIFY(object.surfaceVertexCount > 0 && object.edgeVertexCount == 2 * object.surfaceVertexCount);
}

void TestSceneObjectGeometry::flatDrawingsAndCurvesAreLineLists()
{
    GuideObject dxf = scene_test::ofKind(7, QStringLiteral("Drawing"));
    const CV grey{0, 0, 0, 0.54f, 0.54f, 0.54f, 1};
    // Two vertices form one line. The second one is 1 m along x so that the two can be told apart.
    dxf.meshColorVertices = {grey, CV{1, 0, 0, 0.54f, 0.54f, 0.54f, 1}};
    dxf.meshColor = QColor(0, 255, 0);
    GuideObject curve = scene_test::ofKind(8, QStringLiteral("Curve"));
    const Vec3 a{0, 0, 0}, b{1, 0, 0};
    // The points and both of their handles coincide, so the segment is straight and stays at y =
    // 0.
    curve.curvePoints = {{a, a, a, false, true}, {b, b, b, false, true}};
    curve.curveExtrude = 0.0f;
    GuideObject single = curve;
    // One point has no segment to draw. The object must still lose its mark, otherwise it would
    // give each later pass work.
    single.curvePoints.resize(1);
    m_view->objectList() = {dxf, curve, single};
    m_view->updateObjectGeometry();

    const GuideObject &drawing = m_view->object(0);
    QCOMPARE(drawing.surfaceVertexCount, 2);
    QVERIFY(!drawing.edgeVertexBuffer && drawing.edgeVertexCount == 0 && !drawing.surfaceColorVertexBuffer);
    const QList<CV> lines = readBack<CV>(*m_view, drawing.surfaceVertexBuffer);
    QCOMPARE(lines.size(), 2);
    QVERIFY(near(lines[1].g, 1.0f) && lines[1].r == 0.0f); // grey 0.54 takes the colour exactly

    // Without extrusion the curve is a plain list of point pairs: an even vertex count, no wall,
    // no separate outline and nothing for the layered pass.
    const GuideObject &flat = m_view->object(1);
    QVERIFY(flat.surfaceVertexCount >= 2 && flat.surfaceVertexCount % 2 == 0);
    QVERIFY(!flat.edgeVertexBuffer && !flat.surfaceColorVertexBuffer);
    const QList<CV> sampled = readBack<CV>(*m_view, flat.surfaceVertexBuffer);
    QCOMPARE(sampled.size(), qsizetype(flat.surfaceVertexCount));
    for (const CV &v : sampled)
        QVERIFY(std::fabs(v.y) < 1e-6f);
    QVERIFY(!m_view->object(2).edgeVertexBuffer && !m_view->object(2).geometryDirty);

    // A drawing larger than one block of the upload: every line recoloured, none lost.
    GuideObject large = dxf;
    large.meshColorVertices.clear();
    // 49154 vertices are 24577 whole lines, one line more than a multiple of 16384. x differs at
    // each vertex and the red value changes from one to the next, so a lost, repeated or shifted
    // stretch cannot go unnoticed.
    for (int i = 0; i < 3 * 16384 + 2; ++i)
        large.meshColorVertices << CV{float(i), float(i % 5), 0, 0.3f + 0.001f * float(i % 400), 0.54f, 0.6f, 1};
    m_view->objectList() = {large};
    m_view->updateObjectGeometry();
    const QList<CV> recoloured = readBack<CV>(*m_view, m_view->object(0).surfaceVertexBuffer);
    const QList<CV> expected = recolorVertices(large.meshColorVertices, large.meshColor);
    QCOMPARE(recoloured.size(), expected.size());
    // Compared bit for bit, without a tolerance. The buffer has to come from the same arithmetic
    // as recolorVertices(), so a change to the formula in one of them must be made in the other.
    QVERIFY(std::memcmp(recoloured.constData(), expected.constData(), size_t(expected.size()) * sizeof(CV)) == 0);
}

void TestSceneObjectGeometry::extrudedCurveHasWallAndOutline()
{
    GuideObject curve = scene_test::ofKind(8, QStringLiteral("Curve"));
    const Vec3 a{0, 0, 0}, b{2, 0, 0};
    curve.curvePoints = {{a, a, a, false, true}, {b, b, b, false, true}};
    curve.curveExtrude = 1000.0f;
    m_view->objectList() = {curve};
    m_view->updateObjectGeometry();
    const GuideObject &object = m_view->object(0);
    // With an extrusion the same buffer holds triangles instead of line pairs, hence the multiple
    // of three, and the outline moves to the edge buffer.
    QVERIFY(object.surfaceVertexCount > 0 && object.surfaceVertexCount % 3 == 0);
    QVERIFY(object.edgeVertexCount > 0 && object.surfaceColorVertexCount > 0);
    const QList<CV> wall = readBack<CV>(*m_view, object.surfaceVertexBuffer);
    QCOMPARE(wall.size(), qsizetype(object.surfaceVertexCount));
    // Only the span is measured, so the check does not depend on where the wall's lower edge lies.
    float bottom = 1e9f, top = -1e9f;
    for (const CV &v : wall) {
        bottom = std::min(bottom, v.y);
        top = std::max(top, v.y);
    }
    QVERIFY(near(top - bottom, 1.0f, 1e-3f)); // the 1000 mm wall
}

void TestSceneObjectGeometry::bodiesAreRebuiltOnEveryPassWithWork()
{
    GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
    GuideObject person = scene_test::ofKind(5, QStringLiteral("Person"));
    person.widthMm = 500;
    person.heightMm = 1800;
    m_view->objectList() = {projector, person, scene_test::ofKind(4, QStringLiteral("Camera"))};
    m_view->updateObjectGeometry();
    for (int i = 0; i < 3; ++i) {
        const GuideObject &body = m_view->object(i);
        QVERIFY2(body.bodyVertexBuffer && body.bodyVertexCount > 0, qPrintable(QString::number(i)));
        QCOMPARE(readBack<CV>(*m_view, body.bodyVertexBuffer).size(), qsizetype(body.bodyVertexCount));
        // These kinds put their shape in the body buffer alone. The surface and edge buffers stay
        // empty, yet the mark is cleared as for other objects.
        QVERIFY(!body.surfaceVertexBuffer && !body.edgeVertexBuffer && !body.geometryDirty);
    }
    QVERIFY(near(m_view->object(1).halfHeight, 0.9f));

    // A pass with work rebuilds every body, whatever its mark says.
    const gpu::Buffer before = m_view->object(0).bodyVertexBuffer;
    // The scene mark by itself counts as work. The objects' own marks were cleared by the first
    // pass, and still the projector must receive a new buffer.
    m_view->markScene();
    m_view->updateObjectGeometry();
    QVERIFY(m_view->object(0).bodyVertexBuffer && m_view->object(0).bodyVertexBuffer != before);
    // One without work keeps them.
    const gpu::Buffer kept = m_view->object(0).bodyVertexBuffer;
    // Nothing is marked any more, so the pass has to leave the buffer as it is, and the handle
    // compares equal.
    m_view->updateObjectGeometry();
    QVERIFY(m_view->object(0).bodyVertexBuffer == kept);
}

// A mesh's edges are built when its wireframe is turned on, and released when it goes off.
void TestSceneObjectGeometry::meshEdgesOnlyWhileTheWireframeShows()
{
    GuideObject mesh = scene_test::ofKind(6, QStringLiteral("Mesh"));
    const CV a{0, 0, 0, 0.5f, 0.5f, 0.5f, 1}, b{1, 0, 0, 0.5f, 0.5f, 0.5f, 1}, c{0, 1, 0, 0.5f, 0.5f, 0.5f, 1},
        d{1, 1, 0, 0.5f, 0.5f, 0.5f, 1};
    // Two triangles that share the side from b to c, six vertices in all.
    mesh.meshColorVertices = {a, b, c, b, d, c};
    mesh.halfWidth = mesh.halfHeight = 0.5f;
    m_view->objectList() = {mesh};
    m_view->updateObjectGeometry();
    // The list is neither replaced nor resized below, so this reference stays valid and shows the
    // object's state after each later pass.
    const GuideObject &object = m_view->object(0);
    QCOMPARE(object.surfaceVertexCount, 6);
    QVERIFY(!object.edgeVertexBuffer && object.edgeVertexCount == 0 && !object.geometryDirty);

    m_view->selectObject(0);
    m_view->setWireframeVisible(true);
    m_view->updateObjectGeometry();
    // Two triangles with three sides of two vertices each. The shared side is stored twice.
    QCOMPARE(object.edgeVertexCount, 12);
    const QList<CV> edges = readBack<CV>(*m_view, object.edgeVertexBuffer);
    const QList<CV> shape = readBack<CV>(*m_view, object.surfaceVertexBuffer);
    QCOMPARE(edges.size(), qsizetype(12));
    // Each triangle's three sides, in the wireframe's own colour.
    for (int t = 0; t < 2; ++t) {
        // Side n runs from corner n to the next, and % 3 closes the loop. For t = 1, side = 2 the
        // vertices edges[10] and edges[11] must match shape[5] and shape[3].
        for (int side = 0; side < 3; ++side) {
            const CV &from = edges[6 * t + 2 * side], &to = edges[6 * t + 2 * side + 1];
            QVERIFY(from.x == shape[3 * t + side].x && from.y == shape[3 * t + side].y);
            QVERIFY(to.x == shape[3 * t + (side + 1) % 3].x && to.y == shape[3 * t + (side + 1) % 3].y);
            QVERIFY(near(from.r, 0.78f) && near(to.a, 0.85f));
        }
    }

    m_view->setWireframeVisible(false);
    // Turning the wireframe off is enough to give this pass work. It must drop the edges and leave
    // the six surface vertices.
    m_view->updateObjectGeometry();
    QVERIFY(!object.edgeVertexBuffer && object.edgeVertexCount == 0);
    QCOMPARE(object.surfaceVertexCount, 6);
}

// The mesh's two buffers, written block by block, hold what the whole-list forms make: its
// shaded or coloured triangles, and its textured surface; over a block's end and with a last
// incomplete triangle, flipped or not.
void TestSceneObjectGeometry::meshBuffersHoldItsColouredAndTexturedTriangles_data()
{
    QTest::addColumn<bool>("flip");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("textured");
    QTest::addColumn<float>("uvRotation");
    // An invalid QColor means that no colour was chosen, so the mesh keeps its shading. The last
    // row combines a flip, a texture and turned texture coordinates, so that the order in which
    // they are applied matters.
    QTest::newRow("shaded") << false << QColor() << false << 0.0f;
    QTest::newRow("flipped, coloured") << true << QColor(200, 40, 10) << false << 0.0f;
    QTest::newRow("textured, turned uv") << true << QColor() << true << 90.0f;
}

void TestSceneObjectGeometry::meshBuffersHoldItsColouredAndTexturedTriangles()
{
    QFETCH(bool, flip);
    QFETCH(QColor, colour);
    QFETCH(bool, textured);
    QFETCH(float, uvRotation);
    GuideObject mesh = scene_test::ofKind(6, QStringLiteral("Mesh"));
    // 49168 vertices: 16389 whole triangles and one vertex left over. The count passes a multiple
    // of 16384 triangles, and the leftover vertex must reach the buffers too, as the size checks
    // below demand.
    const qsizetype count = 3 * 16384 + 3 * 5 + 1;
    mesh.meshColorVertices.reserve(count);
    mesh.meshTexturedVertices.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        // The cycles of 97, 7, 300, 11 and 13 have different lengths, so neighbouring triangles
        // differ and a block written to the wrong place changes the bytes.
        const float x = float(i % 97) * 0.01f, y = float(i / 97) * 0.01f, z = float(i % 7) * 0.001f;
        const float grey = 0.4f + 0.001f * float(i % 300);
        mesh.meshColorVertices << CV{x, y, z, grey, grey, grey * 0.9f, 1};
        mesh.meshTexturedVertices << TexturedVertex{x, y, z, float(i % 11) / 10.0f, float(i % 13) / 12.0f};
    }
    mesh.halfWidth = mesh.halfHeight = 0.5f;
    mesh.flipNormals = flip;
    mesh.meshColor = colour;
    mesh.textureVisible = textured;
    mesh.uvRotation = uvRotation;
    m_view->objectList() = {mesh};
    m_view->updateObjectGeometry();
    const GuideObject &object = m_view->object(0);

    const QList<CV> shape = readBack<CV>(*m_view, object.surfaceVertexBuffer);
    // The winding is reversed before the colour is applied, and shading is asked for only when no
    // texture shows. The block-wise path has to give the same result bit for bit, including the
    // treatment of the incomplete last triangle.
    const QList<CV> expected = colorVerticesOrDefault(
        flip ? reverseColorTriangleWinding(mesh.meshColorVertices) : mesh.meshColorVertices, colour, !textured);
    QCOMPARE(object.surfaceVertexCount, int(count));
    QCOMPARE(shape.size(), count);
    QVERIFY(std::memcmp(shape.constData(), expected.constData(), size_t(count) * sizeof(CV)) == 0);

    const QList<TexturedColorVertex> surface = readBack<TexturedColorVertex>(*m_view, object.surfaceColorVertexBuffer);
    const QList<TexturedColorVertex> expectedSurface = D3D11SceneWidget::objectColorTriangles(object);
    QCOMPARE(object.surfaceColorVertexCount, int(count));
    QCOMPARE(surface.size(), count);
    QVERIFY(std::memcmp(surface.constData(), expectedSurface.constData(), size_t(count) * sizeof(TexturedColorVertex))
            == 0);
    QVERIFY(object.surfaceBoundsValid);
    // x is (i % 97) x 0.01, so it runs from 0 to 96 x 0.01 = 0.96. The bounds must come from the
    // vertices, not from the half width of 0.5 set above.
    QVERIFY(near(object.surfaceBoundsMin.x, 0.0f) && near(object.surfaceBoundsMax.x, 0.96f));
}

void TestSceneObjectGeometry::labelQuadsStandAboveAndBeside()
{
    GuideObject large = imagePlane(2000, 2000);
    // The negative scale mirrors the object. The side label must still stand to the left, at a
    // distance taken from the scale's absolute value.
    large.scaleX = -2.0f;
    large.scaleY = 1.5f;
    large.widthLabelImage = picture(200, 100);
    large.heightLabelImage = picture(100, 100);
    // A tall side label on a small object shrinks to the limit, keeping its aspect.
    GuideObject small = imagePlane(200, 200);
    small.heightLabelImage = picture(10, 100);
    m_view->objectList() = {large, small};
    m_view->updateObjectGeometry();

    const QList<TexturedVertex> top = readBack<TexturedVertex>(*m_view, m_view->object(0).widthLabelQuadBuffer);
    QCOMPARE(top.size(), 4);
    // 1.5 x 1 m + gap 0.168 + 0.24 above the centre, half height 0.24, half width 0.48.
    const float y = 1.5f + 0.168f + 0.24f;
    // Corners go top left, top right, bottom left, bottom right, the order of a two-triangle
    // strip. y is 1.908, so the quad reaches from 1.668 to 2.148. The scale moves the label but
    // does not stretch it: a 200 x 100 image keeps its 2 : 1 shape.
    const TexturedVertex expectedTop[] = {{-0.48f, y + 0.24f, 0.03f, 0, 0},
                                          {0.48f, y + 0.24f, 0.03f, 1, 0},
                                          {-0.48f, y - 0.24f, 0.03f, 0, 1},
                                          {0.48f, y - 0.24f, 0.03f, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(near(top[i].x, expectedTop[i].x) && near(top[i].y, expectedTop[i].y)
                     && near(top[i].z, expectedTop[i].z) && top[i].u == expectedTop[i].u
                     && top[i].v == expectedTop[i].v,
                 qPrintable(QString::number(i)));
    }
    const QList<TexturedVertex> side = readBack<TexturedVertex>(*m_view, m_view->object(0).heightLabelQuadBuffer);
    QCOMPARE(side.size(), 4);
    // Left of |scale x| x 1 m, a square 0.24 half size.
    QVERIFY(near(side[0].x, -2.0f - 0.168f - 0.48f) && near(side[1].x, -2.0f - 0.168f));
    QVERIFY(near(side[0].y, 0.24f) && near(side[2].y, -0.24f));

    const QList<TexturedVertex> shrunk = readBack<TexturedVertex>(*m_view, m_view->object(1).heightLabelQuadBuffer);
    QCOMPARE(shrunk.size(), 4);
    // Half height max(0.92 x 0.1, 0.48) = 0.48, half width 0.048.
    QVERIFY(near(shrunk[0].y, 0.48f) && near(shrunk[2].y, -0.48f));
    QVERIFY(near(shrunk[1].x - shrunk[0].x, 0.096f));
    // The small plane has no width label image, so no quad may appear for it, although its other
    // label was built in the same pass.
    QVERIFY(!m_view->object(1).widthLabelQuadBuffer);
    QVERIFY(!m_view->object(0).labelQuadsDirty && !m_view->object(1).labelQuadsDirty);

    // A label image gone takes its quad with it.
    m_view->object(0).heightLabelImage = QImage();
    // Writing to the image field directly sets no mark, so the test sets it by hand. Label quads
    // have a mark of their own and can be redone without rebuilding the surface.
    m_view->object(0).labelQuadsDirty = true;
    m_view->updateObjectGeometry();
    QVERIFY(!m_view->object(0).heightLabelQuadBuffer && m_view->object(0).widthLabelQuadBuffer);
}

void TestSceneObjectGeometry::gridFollowsOnlyTheWidthOfTheScene_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("z");
    QTest::addColumn<int>("steps");
    // A 1 x 1 m plane: extent |x| + 0.5 + max(0.125, 0.15).
    QTest::newRow("empty scene") << std::numeric_limits<float>::quiet_NaN() << 0.0f << 15;
    QTest::newRow("at the origin") << 0.0f << 0.0f << 15;
    QTest::newRow("extent 5/3 m") << 1.0166667f << 0.0f << 15;
    QTest::newRow("far along z") << 0.0f << 40.0f << 15;
    QTest::newRow("extent 2 m") << 1.35f << 0.0f << 18;
    QTest::newRow("far along -x") << -20.0f << 0.0f << 186;
}

void TestSceneObjectGeometry::gridFollowsOnlyTheWidthOfTheScene()
{
    QFETCH(float, x);
    QFETCH(float, z);
    QFETCH(int, steps);
    // NaN stands for the row without a plane. It compares unequal even to itself, so it has to be
    // tested with qIsNaN().
    if (!qIsNaN(x)) {
        GuideObject plane = imagePlane(1000, 1000);
        plane.positionX = x;
        plane.positionZ = z;
        m_view->objectList() = {plane};
    }
    // Needed for the empty row, where no object is marked and the grid may still have the size an
    // earlier test gave it.
    m_view->markScene();
    m_view->updateObjectGeometry();
    QCOMPARE(m_view->gridSteps(), steps);
    QCOMPARE(m_view->gridCount(), (2 * steps + 1) * 4);
    QCOMPARE(readBack<CV>(*m_view, m_view->grid()).size(), qsizetype(m_view->gridCount()));
}

void TestSceneObjectGeometry::gridLinesAndOriginMarker()
{
    m_view->markScene();
    m_view->updateObjectGeometry();
    // Four vertices belong to each position i, starting at (i + 15) x 4: i = -15 at 0, i = -14 at
    // 4 and i = 0 at 60. Steps are 0.2 m apart, so each fifth one falls on a whole metre and is
    // drawn brighter.
    const QList<CV> grid = readBack<CV>(*m_view, m_view->grid());
    QCOMPARE(grid.size(), 124);
    // i = -15: the line along x at z = -3, then the one along z at x = -3, both a metre line.
    QVERIFY(near(grid[0].x, -3.0f) && near(grid[0].z, -3.0f) && near(grid[1].x, 3.0f) && near(grid[1].z, -3.0f));
    QVERIFY(near(grid[2].x, -3.0f) && near(grid[2].z, -3.0f) && near(grid[3].x, -3.0f) && near(grid[3].z, 3.0f));
    QVERIFY(near(grid[0].r, 0.34f) && grid[0].r == grid[0].g && grid[0].a == 1.0f);
    QVERIFY(near(grid[4].r, 0.22f)); // i = -14
    // i = 0: the red x axis, then the blue z axis.
    const qsizetype axes = 15 * 4;
    QVERIFY(near(grid[axes].x, -3.0f) && near(grid[axes + 1].x, 3.0f) && near(grid[axes].z, 0.0f));
    QVERIFY(near(grid[axes].r, 0.78f) && near(grid[axes].g, 0.22f));
    QVERIFY(near(grid[axes + 2].z, -3.0f) && near(grid[axes + 3].z, 3.0f) && near(grid[axes + 2].b, 0.95f));
    for (const CV &v : grid)
        QCOMPARE(v.y, 0.0f);

    const QList<CV> marker = readBack<CV>(*m_view, m_view->marker());
    QCOMPARE(marker.size(), qsizetype(m_view->markerCount()));
    // 2 cross, 1 + 2 x, 1 + 3 z, 1 + 3 y strokes of two triangles each, and three heads.
    QCOMPARE(marker.size(), (13 * 2 + 3) * 3);
    QVERIFY(near(marker[0].r, 0.95f) && near(marker[0].y, 0.027968f));
    // The heads are searched for by position and full colour rather than by index, so their order
    // in the buffer may change without breaking the test.
    bool xTip = false, yTip = false, zTip = false;
    for (const CV &v : marker) {
        xTip = xTip || (near(v.x, 0.184f) && v.r == 1.0f);
        zTip = zTip || (near(v.z, 0.184f) && v.b == 1.0f);
        yTip = yTip || (near(v.y, 0.184f) && v.g == 1.0f && v.z == 0.0f);
        QCOMPARE(v.a, 1.0f);
    }
    QVERIFY(xTip && yTip && zTip);
    // Built once: a larger grid keeps it.
    const gpu::Buffer kept = m_view->marker();
    m_view->objectList() = {imagePlane(1000, 1000)};
    // The plane has not been built yet, so it is still marked and the pass runs. Its extent of
    // 10.65 m forces a larger grid, while the marker's handle must stay the same.
    m_view->object(0).positionX = 10.0f;
    m_view->updateObjectGeometry();
    QVERIFY(m_view->gridSteps() > 15 && m_view->marker() == kept);
}

void TestSceneObjectGeometry::passWaitsForBatchAndNeedsWork()
{
    m_view->objectList() = {imagePlane(1000, 1000)};
    // A pass during a batch must do nothing and keep the marks. The pass after the batch then
    // finds the same work without being told again, and clears the scene's mark when it is done.
    m_view->setBatch(true);
    m_view->updateObjectGeometry();
    QVERIFY(!m_view->object(0).surfaceVertexBuffer && m_view->object(0).geometryDirty);
    m_view->setBatch(false);
    m_view->updateObjectGeometry();
    QVERIFY(m_view->object(0).surfaceVertexBuffer && !m_view->sceneGeometryMarked());

    // Only marked objects are rebuilt.
    const gpu::Buffer kept = m_view->object(0).surfaceVertexBuffer;
    // The new plane arrives marked and gives the pass work, but the finished one keeps its buffer.
    // This is where surfaces differ from bodies, which are rebuilt in any pass with work.
    m_view->objectList().push_back(imagePlane(500, 500));
    m_view->updateObjectGeometry();
    QVERIFY(m_view->object(0).surfaceVertexBuffer == kept && m_view->object(1).surfaceVertexBuffer);
}

QTEST_MAIN(TestSceneObjectGeometry)
#include "tst_scene_object_geometry.moc"
