// Projectors in the OBJ package: the body, the frustum sides and outline cut where the
// light first meets another object, lens shift and portrait resolutions, the plan-view
// drawing for CAD output (a golden file), and the two translucent frustum materials.
#include <QtTest>

#include "tests/export3d/obj_package_fixtures.h"
#include "tests/scene/scene_widget_probe.h"

#include "platform/gpu/GpuDevice.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

using namespace obj_test;

// Lets a GuideObject travel through QVariant, which QTest::addColumn and QFETCH need in
// whatBlocksTheLight.
Q_DECLARE_METATYPE(D3D11SceneWidget::GuideObject)

namespace {

// Four sides, each 18 steps along the light by 48 cells across, with two faces per cell: 6912
// faces in all.
constexpr int kSideFaces = 4 * 18 * 48 * 2;

// The outcome of one export together with its files read back. The parsed text and the material
// bytes are filled in whether or not the export succeeded, so a test checks ok, with error as its
// message, before it relies on them.
struct Exported {
    bool ok = false;
    QString error;
    ObjText obj;
    QByteArray mtl;
    QString objPath;
};

Exported exportScene(ExportProbe &view, const QTemporaryDir &dir, bool cadDrawing, bool forceFrustums,
                     const QString &name = QStringLiteral("p"))
{
    Exported out;
    out.objPath = dir.filePath(name + ".obj");
    // The drawing and frustum switches are neighbouring bools, so a swapped pair would still
    // compile; keep their order in step with exportObjPackage.
    out.ok = view.exportObjPackage(out.objPath, &out.error, false, cadDrawing, forceFrustums, false, {});
    out.obj = parseObj(readAll(out.objPath));
    out.mtl = readAll(dir.filePath(name + ".mtl"));
    return out;
}

// The far ends of the outline's apex lines, in corner order.
std::vector<Vector3> apexLineEnds(const ObjText &obj, const QString &group, int count)
{
    // Relies on the outline group listing its apex lines before the far edges, each written from
    // the apex outwards so that second is the far end. A missing group gives an empty result and a
    // short one gives fewer than count ends.
    std::vector<Vector3> ends;
    const ObjGroup *outline = obj.group(group);
    if (!outline)
        return ends;
    for (int i = 0; i < count && size_t(i) < outline->lines.size(); ++i)
        ends.push_back(obj.position(outline->lines[size_t(i)].second));
    return ends;
}

// Compares axis by axis, not by distance. A NaN coordinate makes its comparison false, so a broken
// point never counts as equal.
bool samePoint(const Vector3 &a, const Vector3 &b, float tolerance = 2e-6f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Text for failure messages. The result is a temporary, so constData() on it may be used only
// within the same statement, as the QVERIFY2 calls do.
QByteArray pointText(const Vector3 &p)
{
    return QByteArray::number(p.x) + ' ' + QByteArray::number(p.y) + ' ' + QByteArray::number(p.z);
}

// A plane facing the projector at a distance in front of its lens, covering x from left to right.
GuideObject wall(float distance, float left, float right)
{
    // solidPlane gets half the width and the position is the middle of the span: wall(3, -10, 0)
    // is 5 m to each side of x = -5, at z = -3. Light travels towards negative z, hence the sign
    // on the distance.
    GuideObject plane = solidPlane(QStringLiteral("Wall"), (right - left) / 2.0f, 10.0f);
    plane.positionX = (left + right) / 2.0f;
    plane.positionZ = -distance;
    return plane;
}

} // namespace

// Qt Test runs the private slots in the order declared here and takes the rows for a test from the
// slot with the same name plus "_data".
class TestObjProjector : public QObject {
    Q_OBJECT
public:
    // Qt Test calls initMain before it constructs the application object, so this is the place for
    // setup that has to come before it.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void unblockedFrustumIsTheFullPyramid();
    void wallCutsWhereItBlocks();
    void frustumsStayInsideACylinderWall();
    void whatBlocksTheLight_data();
    void whatBlocksTheLight();
    void lensShiftMovesTheFarRectangle_data();
    void lensShiftMovesTheFarRectangle();
    void portraitProjector();
    void frustumOnlyWhenAsked_data();
    void frustumOnlyWhenAsked();
    void cadDrawingGolden();
    void frustumMaterials();
};

// Nothing stands in the light here, so the counts and corner positions are the plain geometry that
// the blocked cases depart from.
void TestObjProjector::unblockedFrustumIsTheFullPyramid()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.append(projector(QStringLiteral("Projector")));
    const Exported out = exportScene(view, dir, false, true);
    QVERIFY2(out.ok, qPrintable(out.error));

    // One projector yields three groups in this order: body, side surfaces, outline. The later
    // checks index groups by it.
    QCOMPARE(out.obj.objectLines, (QStringList{"_1_Projector", "_1_Projector_Frustum", "_1_Projector_Frustum_Outline"}));
    QCOMPARE(out.obj.groups[0].faces.size(), size_t(12));
    QCOMPARE(out.obj.groups[1].faces.size(), size_t(kSideFaces));
    QCOMPARE(out.obj.groups[1].material, QStringLiteral("p_1_frustum_material"));
    // Four lines from the apex to the corners, then four far edges of 48 pieces each: 196 lines.
    QCOMPARE(out.obj.groups[2].lines.size(), size_t(4 + 4 * 48));
    QCOMPARE(out.obj.groups[2].material, QStringLiteral("p_1_frustum_outline_material"));
    // Throw distance 8 m at ratio 1 and 16:10: far corners at x +-4, y +-2.5.
    const std::vector<Vector3> corners = {{-4.0f, 2.5f, -8.0f}, {4.0f, 2.5f, -8.0f}, {4.0f, -2.5f, -8.0f},
                                          {-4.0f, -2.5f, -8.0f}};
    // The order is top left, top right, bottom right, bottom left as seen from the projector;
    // other tests pick corners by these indices.
    const std::vector<Vector3> ends = apexLineEnds(out.obj, QStringLiteral("_1_Projector_Frustum_Outline"), 4);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(samePoint(ends[size_t(i)], corners[size_t(i)]), pointText(ends[size_t(i)]).constData());
    // Shared cell corners: the apex, 18 rings of 49 rays per side less the four corner
    // rays each shared by two sides, and the body's 8 corners.
    QCOMPARE(out.obj.positions.size(), size_t(1 + 4 * 18 * 49 - 4 * 18 + 8));

    const AssimpCounts counts = assimpInfo(out.objPath);
    QVERIFY(counts.ok);
    // Assimp reports line elements as faces too, so the 196 outline lines are added to the
    // triangles and side faces: 12 + 6912 + 196 = 7120.
    QCOMPARE(counts.faces, 12 + kSideFaces + 4 + 4 * 48);
    const ToolRun check = pythonCheck(out.objPath, {"--unit", "_1_Projector", "--unit", "_1_Projector_Frustum"});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

// Projectors generated inside a cylinder wall: a flat image on the curved wall is taller in
// its middle than the wall, so some of its light passes under the wall's open bottom edge and
// ends on the floor, and some leaves over its open top. No frustum position lies under the
// floor, and only light that left over the top lies beyond the wall's radius.
void TestObjProjector::frustumsStayInsideACylinderWall()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.addCylinderWall(QStringLiteral("Cylinder"), 4000, 3000, 180.0f, D3D11SceneWidget::CylinderWallSourceCode);
    // Moves the wall off the origin before the projectors are generated, so the check also covers
    // their following the wall. The distances below are measured from x = 12 for the same reason.
    view.object(0).positionX = 12.0f;
    QVERIFY(view.generateCylinderProjectors(4, 1, 1920, 1200, 3000.0, 0.25, false, false, 0.0, 50.0, 10.0, false,
                                            true, D3D11SceneWidget::ProjectorSourceCode, 520, 260, 0));
    // The wall is object 0 and the four generated projectors follow as 1 to 4. Their frustums are
    // switched on one by one because the export below does not force them.
    for (int i = 1; i < 5; ++i)
        view.object(i).showProjectorFrustum = true;
    const Exported out = exportScene(view, dir, false, false);
    QVERIFY2(out.ok, qPrintable(out.error));
    int frustumPositions = 0;
    for (const ObjGroup &group : out.obj.groups) {
        // The name test lets both the surface and the outline groups through and skips the wall
        // and the projector bodies.
        if (!group.name.contains(QLatin1String("_Frustum")))
            continue;
        // Neighbouring faces and lines share positions, so a set makes each index count once per
        // group.
        std::set<int> used;
        for (const auto &face : group.faces)
            for (const auto &corner : face)
                used.insert(corner.first);
        for (const auto &line : group.lines)
            used.insert({line.first, line.second});
        // "_N_...": the frustum of object N, counted from 1.
        const GuideObject &projector = view.object(group.name.section(QLatin1Char('_'), 1, 1).toInt() - 1);
        const Vector3 lens{projector.positionX, projector.positionY, projector.positionZ};
        for (int index : used) {
            const Vector3 p = out.obj.position(index);
            const float fromAxis = std::hypot(p.x - 12.0f, p.z);
            // Within 4.02 m of the axis a point passes without further question, 2 cm being the
            // slack on the 4 m radius. Beyond that, the ray from the lens to the point must leave
            // the cylinder at the 3 m top edge or higher, with 1 cm of slack.
            const bool overTheTop = fromAxis > 4.02f && scene_test::heightLeavingCylinder(lens, p, 12.0f, 0.0f, 4.0f)
                                                            >= 3.0f - 0.01f;
            QVERIFY2((fromAxis <= 4.02f || overTheTop) && p.y >= -0.001f,
                     qPrintable(group.name + QStringLiteral(": ") + QString::fromLatin1(pointText(p))));
            ++frustumPositions;
        }
    }
    // Without this the test would also pass if no frustum had been exported, since the loop would
    // then check nothing.
    QVERIFY(frustumPositions > 4 * 100);
}

// Half of the beam is blocked at 3 m and half runs on to 8 m, so one export shows both the cut and
// the untouched part.
void TestObjProjector::wallCutsWhereItBlocks()
{
    QTemporaryDir dir;
    ExportProbe view;
    view.append(projector(QStringLiteral("Projector")));
    view.append(wall(3.0f, -10.0f, 0.0f)); // the left half of the beam only
    const Exported out = exportScene(view, dir, false, true);
    QVERIFY2(out.ok, qPrintable(out.error));

    const std::vector<Vector3> ends = apexLineEnds(out.obj, QStringLiteral("_1_Projector_Frustum_Outline"), 4);
    // The corner ray heads for (-4, 2.5, -8). At a depth of 3 m it has covered 3/8 of the way,
    // which gives (-1.5, 0.9375, -3).
    QVERIFY2(samePoint(ends[0], {-1.5f, 0.9375f, -3.0f}), pointText(ends[0]).constData());
    QVERIFY2(samePoint(ends[1], {4.0f, 2.5f, -8.0f}), pointText(ends[1]).constData());
    QVERIFY2(samePoint(ends[3], {-1.5f, -0.9375f, -3.0f}), pointText(ends[3]).constData());

    // Sides and far edges end on the wall where it is, and reach the far plane elsewhere.
    int onWall = 0, atFar = 0;
    for (const QString &name : {QStringLiteral("_1_Projector_Frustum"), QStringLiteral("_1_Projector_Frustum_Outline")}) {
        const ObjGroup *group = out.obj.group(name);
        QVERIFY(group);
        std::set<int> indices;
        for (const auto &face : group->faces)
            for (const auto &corner : face)
                indices.insert(corner.first);
        for (const auto &line : group->lines)
            indices.insert({line.first, line.second});
        for (int index : indices) {
            const Vector3 p = out.obj.position(index);
            // The wall ends at x = 0, so points within the small margin around that edge are left
            // out: there a ray may either hit or miss.
            if (p.x < -1e-4f)
                QVERIFY2(p.z >= -3.0f - 1e-5f, pointText(p).constData());
            // Each comparison adds 0 or 1, so these count the points on the wall and on the far
            // plane.
            onWall += std::fabs(p.z + 3.0f) < 1e-5f;
            atFar += std::fabs(p.z + 8.0f) < 1e-5f;
        }
    }
    // Both kinds have to occur; the depth check alone would also accept a frustum that stops short
    // everywhere.
    QVERIFY(onWall > 0 && atFar > 0);
}

// Each row puts one object in front of the projector, large enough to cover the whole beam, so the
// result depends on what the object is and not on where it stands.
void TestObjProjector::whatBlocksTheLight_data()
{
    QTest::addColumn<GuideObject>("object");
    QTest::addColumn<bool>("blocks");

    GuideObject emptyFrame = wall(3.0f, -10.0f, 10.0f);
    emptyFrame.textureVisible = true; // a frame waiting for a picture
    QTest::newRow("plane without image content") << emptyFrame << false;
    QTest::newRow("plain plane") << wall(3.0f, -10.0f, 10.0f) << true;
    // Copied from the empty frame, so the image is the sole difference between the row that blocks
    // and the one that does not.
    GuideObject picture = emptyFrame;
    picture.image = QImage(2, 2, QImage::Format_RGBA8888);
    picture.image.fill(Qt::white);
    QTest::newRow("plane with a picture") << picture << true;
    GuideObject hidden = wall(3.0f, -10.0f, 10.0f);
    hidden.visible = false;
    QTest::newRow("hidden plane") << hidden << false;

    GuideObject camera = objectOfKind(4, QStringLiteral("Camera"));
    camera.halfWidth = 10.0f;
    camera.halfHeight = 10.0f;
    camera.halfDepth = 0.5f;
    camera.positionZ = -3.0f;
    QTest::newRow("camera") << camera << true;
    // As wide, as high and as far away as the camera above, yet light passes through it.
    GuideObject other = projector(QStringLiteral("Other"));
    other.halfWidth = other.halfHeight = 10.0f;
    other.positionZ = -3.0f;
    QTest::newRow("another projector") << other << false;
    GuideObject box = objectOfKind(6, QStringLiteral("Box"));
    box.halfWidth = box.halfHeight = box.halfDepth = 10.0f;
    box.rebuildBoxMesh();
    // With a half depth of 10 m, the centre at -13 puts the near face at z = -3 and keeps the lens
    // outside the box.
    box.positionZ = -13.0f;
    QTest::newRow("box mesh") << box << true;
}

void TestObjProjector::whatBlocksTheLight()
{
    QFETCH(GuideObject, object);
    QFETCH(bool, blocks);
    QTemporaryDir dir;
    ExportProbe view;
    view.append(projector(QStringLiteral("Projector")));
    view.append(object);
    const Exported out = exportScene(view, dir, false, true);
    QVERIFY2(out.ok, qPrintable(out.error));
    // One corner is enough because the objects cover the full beam; at a depth of 3 m this ray is
    // at x = -1.5, y = 0.9375.
    const std::vector<Vector3> ends = apexLineEnds(out.obj, QStringLiteral("_1_Projector_Frustum_Outline"), 1);
    QCOMPARE(ends.size(), size_t(1));
    // The throw distance is positive while the light runs towards negative z. A blocked ray must
    // end more than 0.5 m short of it, so nearer than z = -7.5 for 8 m; an unblocked one must
    // reach it.
    const float far = -view.projectorThrowDistance(view.object(0));
    QVERIFY2(blocks ? ends[0].z > far + 0.5f : std::fabs(ends[0].z - far) < 1e-5f, pointText(ends[0]).constData());
}

void TestObjProjector::lensShiftMovesTheFarRectangle_data()
{
    QTest::addColumn<float>("shiftX");
    QTest::addColumn<float>("shiftY");
    QTest::addColumn<float>("centerX");
    QTest::addColumn<float>("centerY");
    // Half width 4 m, half height 2.5 m at the 8 m throw distance.
    QTest::newRow("none") << 0.0f << 0.0f << 0.0f << 0.0f;
    // The shift is a percentage of the full image size, not of the half: 50 % of 8 m is 4 m, and
    // in the next row 50 % of 5 m is 2.5 m.
    QTest::newRow("50 % right") << 50.0f << 0.0f << 4.0f << 0.0f;
    QTest::newRow("50 % in y moves down") << 0.0f << 50.0f << 0.0f << -2.5f;
    // -150 is treated as -100, which moves the image by one full width of 8 m.
    QTest::newRow("clamped at -100 %") << -150.0f << 0.0f << -8.0f << 0.0f;
}

void TestObjProjector::lensShiftMovesTheFarRectangle()
{
    QFETCH(float, shiftX);
    QFETCH(float, shiftY);
    QFETCH(float, centerX);
    QFETCH(float, centerY);
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject object = projector(QStringLiteral("Projector"));
    object.lensShiftX = shiftX;
    object.lensShiftY = shiftY;
    view.append(object);
    const Exported out = exportScene(view, dir, false, true);
    QVERIFY2(out.ok, qPrintable(out.error));
    const std::vector<Vector3> ends = apexLineEnds(out.obj, QStringLiteral("_1_Projector_Frustum_Outline"), 4);
    QCOMPARE(ends.size(), size_t(4));
    // The mean of the four corners is the centre of the far rectangle, whichever way it moved.
    float sumX = 0.0f, sumY = 0.0f;
    for (const Vector3 &p : ends) {
        sumX += p.x;
        sumY += p.y;
    }
    QVERIFY(std::fabs(sumX / 4.0f - centerX) < 1e-5f);
    QVERIFY(std::fabs(sumY / 4.0f - centerY) < 1e-5f);
    QVERIFY(std::fabs((ends[1].x - ends[0].x) - 8.0f) < 1e-5f); // the size stays
}

// Swapping width and height turns the body but must not turn the frustum as well, or the image
// would come out wide again.
void TestObjProjector::portraitProjector()
{
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject object = projector(QStringLiteral("Projector"));
    object.resolutionWidth = 1200;
    object.resolutionHeight = 1920;
    view.append(object);
    const Exported out = exportScene(view, dir, false, true);
    QVERIFY2(out.ok, qPrintable(out.error));
    // The box of 0.4 x 0.2 m stands on its side ...
    float maxX = 0.0f, maxY = 0.0f;
    // The body is centred on the origin, so the largest absolute coordinate is half its extent:
    // 0.1 m across and 0.2 m up.
    for (const auto &face : out.obj.groups[0].faces)
        for (const auto &corner : face) {
            maxX = std::max(maxX, std::fabs(out.obj.position(corner.first).x));
            maxY = std::max(maxY, std::fabs(out.obj.position(corner.first).y));
        }
    QVERIFY(std::fabs(maxX - 0.1f) < 1e-6f && std::fabs(maxY - 0.2f) < 1e-6f);
    // ... while the frustum is not turned: its far rectangle is taller than wide.
    const std::vector<Vector3> ends = apexLineEnds(out.obj, QStringLiteral("_1_Projector_Frustum_Outline"), 4);
    // The throw ratio fixes the width at 8 m; the height follows from the resolution as 8 * 1920 /
    // 1200 = 12.8 m, so the top edge is at 6.4 m.
    QVERIFY(samePoint(ends[0], {-4.0f, 6.4f, -8.0f}));
}

void TestObjProjector::frustumOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("cad");
    // One group means the body alone; three means body, frustum surface and frustum outline.
    QTest::addColumn<int>("groups");
    QTest::newRow("not asked") << false << false << false << 1;
    QTest::newRow("shown") << true << false << false << 3;
    QTest::newRow("forced") << false << true << false << 3;
    // A CAD drawing brings the frustum groups along although they are neither shown nor forced.
    QTest::newRow("CAD drawing") << false << false << true << 3;
}

void TestObjProjector::frustumOnlyWhenAsked()
{
    QFETCH(bool, shown);
    QFETCH(bool, force);
    QFETCH(bool, cad);
    QFETCH(int, groups);
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject object = projector(QStringLiteral("Projector"));
    object.showProjectorFrustum = shown;
    view.append(object);
    const Exported out = exportScene(view, dir, cad, force);
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(int(out.obj.groups.size()), groups);
    // Each group has a material of its own, so the two counts must agree.
    QCOMPARE(int(out.mtl.count("newmtl ")), groups);
}

// Compares the drawing with stored files and then checks its structure directly, so that a
// regenerated golden file cannot hide a drawing that is tilted or not cut by the wall.
void TestObjProjector::cadDrawingGolden()
{
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject object = projector(QStringLiteral("Beamer"));
    object.positionY = 2.0f;
    object.rotationX = -0.3f; // pitched and rolled, written level
    object.rotationZ = 0.2f;
    object.projectorColor = QColor(255, 128, 0);
    view.append(object);
    GuideObject screen = wall(4.0f, -10.0f, 0.0f);
    // Raised to the height of the projector so that the wall stays centred on the beam.
    screen.positionY = 2.0f;
    view.append(screen);

    // The base name has to match the golden file name given to goldenMismatch below, and it
    // appears in the written material names.
    const Exported out = exportScene(view, dir, true, false, QStringLiteral("projector_cad"));
    QVERIFY2(out.ok, qPrintable(out.error));
    const QString mismatch = goldenMismatch(dir.path(), QStringLiteral("projector_cad"));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // Lines only: the body outline, lens, ring, four vents and three grille lines; the
    // surface group empty; the top face's two apex lines and one far edge of 48 lines.
    const ObjGroup *body = out.obj.group(QStringLiteral("_1_Beamer"));
    QVERIFY(body && body->faces.empty());
    QCOMPARE(body->lines.size(), size_t(28 + 4 + 4 + 4 + 3));
    // The surface group is still written, only without content, so looking it up gives a group to
    // examine.
    QVERIFY(out.obj.group(QStringLiteral("_1_Beamer_Frustum"))->lines.empty());
    QVERIFY(out.obj.group(QStringLiteral("_1_Beamer_Frustum"))->faces.empty());
    QCOMPARE(out.obj.group(QStringLiteral("_1_Beamer_Frustum_Outline"))->lines.size(), size_t(2 + 48));
    // Level: the drawing lies in two horizontal planes over the lens.
    for (const auto &line : body->lines)
        for (int index : {line.first, line.second}) {
            // 2.1 is the lens height of 2 m plus 0.1 m, half the height of the body; the second
            // plane lies 2 mm above the first. A pitch or roll left in the drawing would spread
            // the heights beyond these two values.
            const float y = out.obj.position(index).y;
            QVERIFY2(std::fabs(y - 2.1f) < 1e-6f || std::fabs(y - 2.102f) < 1e-6f, QByteArray::number(y).constData());
        }
    // The wall covers the left part of the beam: the far edge ends on it there.
    const ObjGroup *outline = out.obj.group(QStringLiteral("_1_Beamer_Frustum_Outline"));
    const Vector3 leftEnd = out.obj.position(outline->lines[0].second);
    const Vector3 rightEnd = out.obj.position(outline->lines[1].second);
    // Height is ignored because the drawing is flat and lies above the lens; what counts is the
    // distance in plan.
    const auto depth = [](const Vector3 &p) {
        return std::hypot(p.x, p.z); // from the lens, which is over the origin
    };
    // The left end must be at least a metre nearer than the right, far more than rounding could
    // produce.
    QVERIFY(depth(leftEnd) < depth(rightEnd) - 1.0f);
    const ToolRun check = pythonCheck(out.objPath);
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
}

void TestObjProjector::frustumMaterials()
{
    QTemporaryDir dir;
    ExportProbe view;
    GuideObject object = projector(QStringLiteral("Projector"));
    // Chosen to give short decimals: 51/255 = 0.2, 102/255 = 0.4 and 255/255 = 1.
    object.projectorColor = QColor(51, 102, 255);
    view.append(object);
    // Without a name the projector is exported as "Object_2", after its number, and with no colour
    // set here it comes out green.
    view.append(projector(QString()));
    const Exported out = exportScene(view, dir, false, true);
    QVERIFY2(out.ok, qPrintable(out.error));
    // Builds the exact text of one material. The whole file is compared byte by byte, so key
    // order, six decimals and the blank line after each block all matter.
    const auto block = [](const QByteArray &name, const char *colour, const char *opacity) {
        return "newmtl " + name + "\nillum 2\nKa " + colour + "\nKd " + colour
               + "\nKs 0.000000 0.000000 0.000000\nNs 0.000000\nd " + opacity + "\n\n";
    };
    const char *blue = "0.200000 0.400000 1.000000";
    const char *green = "0.000000 1.000000 0.000000";
    // Body, surface and outline share the colour of their projector and differ in opacity alone;
    // the outline is denser than the surface. Material names carry the object number, so they stay
    // distinct whatever the objects are called.
    QCOMPARE(out.mtl, block("p_1_material", blue, "1.000000") + block("p_1_frustum_material", blue, "0.176471")
                          + block("p_1_frustum_outline_material", blue, "0.431373")
                          + block("p_2_material", green, "1.000000") + block("p_2_frustum_material", green, "0.176471")
                          + block("p_2_frustum_outline_material", green, "0.431373"));
    // Skips the three groups of the first projector, whose names are checked elsewhere.
    QCOMPARE(out.obj.objectLines.mid(3),
             (QStringList{"_2_Object_2", "_2_Object_2_Frustum", "_2_Object_2_Frustum_Outline"}));
}

// The class is declared in a .cpp file, so the moc output has to be included below it for its
// meta-object code to be compiled.
QTEST_MAIN(TestObjProjector)
#include "tst_obj_projector.moc"
