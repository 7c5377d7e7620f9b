// The option panel's shape records of planes, cylinder walls, horseshoes, people and the
// other mesh presets: defaults, conversions and clamps, what a change moves and rebuilds,
// values that are not finite, and that equal values record and notify nothing.
#include <QtTest>

#include "scene/core/SceneShapeSettings.h"
#include "tests/scene/scene_widget_probe.h"

#include <cmath>
#include <functional>
#include <limits>

using GuideObject = D3D11SceneWidget::GuideObject;
using scene_test::near;

namespace {

// Fed into setters to check that a value that is not finite falls back to the object's own value
// or to a fixed default. NaN compares unequal even to itself, so a plain "did it change" test
// would report a change on every call.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265358979f;

// A view counting undo steps and transform notifications around one edit.
struct Counted {
    // Declared before the counter and shared by the whole row: objects added earlier stay in the
    // view, and each add selects the new one, which the setters and getters then work on.
    SceneProbe view;
    int notifications = 0;
    Counted()
    {
        // The callback captures this, so a Counted must stay where it was built; copying or moving
        // one would leave the view counting into the old object.
        view.setTransformStateChangedCallback([this](const D3D11SceneWidget::TransformState &) { ++notifications; });
        // Drops any call made during registration, so counting starts from zero.
        notifications = 0;
    }
    // Runs the edit; true when it recorded exactly the given number of undo steps and
    // notified at least once exactly when it recorded one.
    bool edit(const std::function<void()> &change, int steps = 1)
    {
        // The undo count is compared as a difference, so steps left by adding objects or by
        // earlier edits in the same row do not matter.
        const int before = view.undoCount();
        notifications = 0;
        change();
        // With steps at 0 a single notification already fails the edit. A change that notifies
        // without recording therefore cannot be checked here and has to be counted by hand, as the
        // plane case without recordUndo does.
        return view.undoCount() - before == steps && (steps == 0 ? notifications == 0 : notifications > 0);
    }
    // Looks up the selected index on every call, so after an add the same expression means the new
    // object. A reference kept from before the add still means the earlier one.
    GuideObject &current() { return view.object(view.current()); }
};

// Largest distance of a mesh vertex from x = 0, in metres. It equals half the width only for a
// mesh centred on x, as a 1000 mm box giving 0.5 is; an empty vertex list gives 0.
float meshHalfExtentX(const GuideObject &o)
{
    float extent = 0.0f;
    for (const auto &v : o.meshColorVertices)
        extent = std::max(extent, std::fabs(v.x));
    return extent;
}

// The name becomes the row's tag in the test output, and run gets a fresh Counted. QCOMPARE and
// QVERIFY return from the enclosing function, so a failure inside run ends that lambda and skips
// the rest of its checks.
struct RecordCase {
    const char *name;
    std::function<void(Counted &)> run;
};

// One row per rule; each adds its object through the view's own factory.
const std::vector<RecordCase> &recordCases()
{
    // Built once and kept, so the index stored by records_data() picks the same case when
    // records() looks it up.
    static const std::vector<RecordCase> cases = {
        {"defaults without an object",
         [](Counted &c) {
             // With nothing selected, each getter returns its record's defaults instead of
             // failing. These figures are what the panel starts from, so changing a default in the
             // settings header must be matched here.
             const auto h = c.view.currentHorseshoeSettings();
             QCOMPARE(h.widthMm, 6000.0f);
             QCOMPARE(h.heightMm, 3000.0f);
             QCOMPARE(h.depthMm, 4000.0f);
             QCOMPARE(h.cornerRadiusMm, 800.0f);
             QCOMPARE(h.wallLengthMm, 0.0f);
             QCOMPARE(h.roundULines, 36);
             QVERIFY(h.wall && !h.floor && h.inside && !h.useThrowRatio);
             QCOMPARE(h.resolutionWidth, 1920);
             QCOMPARE(h.resolutionHeight, 1200);
             QCOMPARE(h.columns, 2);
             QCOMPARE(h.rows, 1);
             QCOMPARE(h.throwDistanceMm, 3000.0f);
             QCOMPARE(h.throwRatio, 0.25f);
             QCOMPARE(h.lensShiftX, 0.0f);
             QCOMPARE(h.lensShiftY, 50.0f);
             QCOMPARE(h.minimumOverlap, 10.0f);
             QCOMPARE(c.view.currentPlaneSettings().widthMm, 6000.0f);
             // The same arc length that a 4000 mm radius over 180 degrees gives: pi * 4000 =
             // 12566.4, held as 12566.
             QCOMPARE(c.view.currentCylinderWallSettings().arcLengthMm, 12566.0f);
             QCOMPARE(c.view.currentPersonSettings().heightMm, 1700.0f);
             QCOMPARE(c.view.currentSphereSettings().uEndDeg, 360.0f);
             QCOMPARE(c.view.currentBoxSettings().roundLines, 36);
             // A box is no horseshoe: the horseshoe getter keeps its defaults.
             c.view.addBox(QString(), 500, 500, 500, D3D11SceneWidget::BoxSourceCode);
             QCOMPARE(c.view.currentHorseshoeSettings().widthMm, 6000.0f);
         }},
        {"all parts off: wall on",
         [](Counted &c) {
             c.view.addCylinderWall(QString(), 4000, 3000, 180.0f, D3D11SceneWidget::CylinderWallSourceCode);
             auto s = c.view.currentCylinderWallSettings();
             // A shape with no visible part is refused: the setter turns the wall back on and
             // leaves top and floor off.
             s.wall = s.top = s.floor = false;
             s.uLines = 4; // something to change
             QVERIFY(c.edit([&] { c.view.setCylinderWallSettings(s, true, false, -1); }));
             QVERIFY(c.current().cylinderWall && !c.current().cylinderTop && !c.current().cylinderFloor);
             c.view.addBox(QString(), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
             auto b = c.view.currentBoxSettings();
             // Only the three part flags differ from the record just read, so the one recorded
             // step comes from them alone.
             b.wall = b.top = b.floor = false;
             QVERIFY(c.edit([&] { c.view.setBoxSettings(b); }));
             QVERIFY(c.current().boxWall && !c.current().boxTop && !c.current().boxFloor);
         }},
        {"cylinder arc length and radius",
         [](Counted &c) {
             c.view.addCylinderWall(QString(), 1000, 3000, 90.0f, D3D11SceneWidget::CylinderWallSourceCode);
             auto s = c.view.currentCylinderWallSettings();
             // Unlocked, radius and angle decide the arc length: 4000 mm * pi = 12566.4 mm, stored
             // as the whole number 12566, with a half width of 6.283 m.
             s.arcLengthLock = false;
             s.radiusMm = 4000.0f;
             s.angleDeg = 180.0f;
             QVERIFY(c.edit([&] { c.view.setCylinderWallSettings(s, true, false, -1); }));
             QCOMPARE(c.current().widthMm, 12566);
             QVERIFY(near(c.current().halfWidth, 6.283f, 1e-3f));
             // Locked, the arc length is kept and the radius is derived from it: 10000 / (pi / 2)
             // = 6366.2 mm. Had the 1 mm radius been used, the width would have come out at about
             // 2 mm.
             s.arcLengthLock = true;
             s.arcLengthMm = 10000.0f;
             s.angleDeg = 90.0f;
             s.radiusMm = 1.0f; // ignored while locked
             QVERIFY(c.edit([&] { c.view.setCylinderWallSettings(s, true, false, -1); }));
             QCOMPARE(c.current().widthMm, 10000);
             QVERIFY(near(c.view.currentCylinderWallSettings().radiusMm, 6366.2f, 0.1f));
         }},
        {"person height, width and name",
         [](Counted &c) {
             c.view.addPerson(QString(), 0, 1000, D3D11SceneWidget::PersonSourceCode);
             int sceneChanges = 0;
             c.view.setSceneChangedCallback([&] { ++sceneChanges; });
             sceneChanges = 0; // the setter calls it once at once
             // The width follows from the height, 1700 mm giving 500 mm, and the name is rewritten
             // in centimetres. The whole edit must reach the scene callback once, not once per
             // changed field.
             QVERIFY(c.edit([&] { c.view.setPersonSettings({1700.0f}); }));
             QCOMPARE(c.current().widthMm, 500);
             QCOMPARE(c.current().name, QStringLiteral("Person 170 cm"));
             QCOMPARE(sceneChanges, 1);
             // A tiny height meets the lower limits: 4 mm is 0.4 cm, yet the name says 1 cm, and
             // the width stops at 1 mm. The half width has its own floor of 0.05 m, far above the
             // 0.0005 m that 1 mm would give.
             QVERIFY(c.edit([&] { c.view.setPersonSettings({4.0f}); }));
             QCOMPARE(c.current().widthMm, 1);
             QCOMPARE(c.current().name, QStringLiteral("Person 1 cm"));
             QCOMPARE(c.current().halfWidth, 0.05f);
             QVERIFY(c.edit([&] { c.view.setPersonSettings({4.4f}); }, 0)); // rounds to the same 4 mm
         }},
        {"horseshoe rotation and corner",
         [](Counted &c) {
             c.view.addHorseshoe(QString(), 6000, 3000, 4000, 800, D3D11SceneWidget::HorseshoeSourceCode, 0.0f, 0, 0,
                                 36);
             auto s = c.view.currentHorseshoeSettings();
             // Each rounded corner replaces two straight pieces of length r by a quarter arc of pi
             // / 2 * r, which saves r * (2 - pi / 2). Here that is 6000 + 8000 - 2 * 343.4 =
             // 13313.3 mm; the 2 mm tolerance leaves room for rounding.
             QVERIFY(near(s.wallLengthMm, 6000.0f + 2.0f * 4000.0f - 2.0f * 800.0f * (2.0f - kPi / 2.0f), 2.0f));
             // Rotations wrap into a full turn, so -90 degrees is stored as 1.5 pi radians and
             // read back as 270.
             s.rotationYDeg = -90.0f;
             // 5000 mm is too large for this shape and is cut to 2.7 m, nine tenths of the 3 m
             // half width.
             s.cornerRadiusMm = 5000.0f;
             QVERIFY(c.edit([&] { c.view.setHorseshoeSettings(s, true, false); }));
             QVERIFY(near(c.current().horseshoeRotationY, 1.5f * kPi, 1e-5f));
             QVERIFY(near(c.view.currentHorseshoeSettings().rotationYDeg, 270.0f, 1e-3f));
             QVERIFY(near(c.current().horseshoeCornerRadius, 2.7f, 1e-6f));
             QVERIFY(c.current().pivotBottomCenter);
         }},
        {"plane height keeps the bottom edge",
         [](Counted &c) {
             QImage picture(40, 20, QImage::Format_RGBA8888);
             picture.fill(Qt::red);
             c.view.addImagePlane(picture, QStringLiteral("Wall"), 6000, 3000, -1, 0.0f, false, QString(), 0, 0);
             // Held across the edits below, so these checks also need the setter to change the
             // object in place.
             GuideObject &o = c.current();
             QCOMPARE(o.kind, 1);
             QCOMPARE(o.halfHeight, 1.5f);
             // positionY is the plane's centre at this point. Growing from 3000 to 4000 mm raises
             // the half height from 1.5 to 2.0 m, so the centre must rise by 0.5 m for the bottom
             // edge to stay put.
             const float y = o.positionY;
             auto s = c.view.currentPlaneSettings();
             QCOMPARE(s.heightMm, 3000.0f);
             s.heightMm = 4000.0f;
             QVERIFY(c.edit([&] { c.view.setPlaneSettings(s, true, false, -1); }));
             QVERIFY(near(o.positionY - y, 0.5f, 1e-5f));
             QCOMPARE(o.heightMm, 4000);
             QCOMPARE(o.halfHeight, 2.0f);
             // A new size makes the labels and the mesh stale; leaving one of these flags unset
             // would keep drawing the old size.
             QVERIFY(o.labelQuadsDirty && o.labelTexturesDirty && o.geometryDirty);
             // With this pivot positionY is the bottom edge itself, so the same kind of height
             // change must leave it alone.
             o.pivotBottomCenter = true;
             const float bottomY = o.positionY;
             s.heightMm = 5000.0f;
             QVERIFY(c.edit([&] { c.view.setPlaneSettings(s, true, false, -1); }));
             QCOMPARE(o.positionY, bottomY);
             // The corner radius follows the smaller half extent after the size change.
             s.cornerRadiusMm = 9000.0f;
             // The new half extents are 0.5 m and 2.5 m, so the 9 m radius is cut to 0.5 m.
             // Clamping against the old size would have let 2.5 m through.
             s.widthMm = 1000.0f;
             QVERIFY(c.edit([&] { c.view.setPlaneSettings(s, true, false, -1); }));
             QCOMPARE(o.planeCornerRadius, 0.5f);
         }},
        {"circle plane hole",
         [](Counted &c) {
             c.view.addCirclePlane(QString(), 2000, D3D11SceneWidget::CirclePlaneSourceCode, 0.0f, 48, 32, 0, 0, 360.0f);
             auto s = c.view.currentCirclePlaneSettings();
             // The hole must stay at least 1 mm smaller than the disc: 150 mm in a 100 mm disc
             // becomes 99 mm.
             s.radiusMm = 100.0f;
             s.holeRadiusMm = 150.0f;
             QVERIFY(c.edit([&] { c.view.setCirclePlaneSettings(s); }));
             QVERIFY(near(c.current().circlePlaneHoleRadius, 0.099f, 1e-6f));
             // The record still asks for a 150 mm hole, but a 1 mm disc leaves 1 - 1 = 0, so the
             // hole closes and does not go negative.
             s.radiusMm = 1.0f;
             QVERIFY(c.edit([&] { c.view.setCirclePlaneSettings(s); }));
             QCOMPARE(c.current().circlePlaneHoleRadius, 0.0f);
         }},
        {"sphere ranges",
         [](Counted &c) {
             c.view.addSphere(QString(), 2000, 4000, D3D11SceneWidget::SphereSourceCode, 0.0f, 48, 32, 0.0f, 360.0f,
                              0.0f, 180.0f);
             auto s = c.view.currentSphereSettings();
             // A range keeps at least one degree. An end below its start is moved to start + 1, so
             // 200 to 100 becomes 200 to 201. A start at the very top is pulled back instead, so
             // the vertical 180 becomes 179 with the end at 180.
             s.uStartDeg = 200.0f;
             s.uEndDeg = 100.0f;
             s.vStartDeg = 180.0f;
             QVERIFY(c.edit([&] { c.view.setSphereSettings(s); }));
             QCOMPARE(c.current().sphereUStart, 200.0f);
             QCOMPARE(c.current().sphereUEnd, 201.0f);
             QCOMPARE(c.current().sphereVStart, 179.0f);
             QCOMPARE(c.current().sphereVEnd, 180.0f);
             // The start is limited to 359, which leaves room for the end at 360.
             s.uStartDeg = 400.0f;
             s.uEndDeg = kNaN; // a non-finite end is 360, then the start rule applies
             QVERIFY(c.edit([&] { c.view.setSphereSettings(s); }));
             QCOMPARE(c.current().sphereUStart, 359.0f);
             QCOMPARE(c.current().sphereUEnd, 360.0f);
             // A start that is not finite becomes 0, unlike the lengths in the next case, which
             // keep the object's value.
             s.uStartDeg = kInf;
             QVERIFY(c.edit([&] { c.view.setSphereSettings(s); }));
             QCOMPARE(c.current().sphereUStart, 0.0f);
         }},
        {"not finite: the object's value stays",
         [](Counted &c) {
             c.view.addCylinderWall(QStringLiteral("W"), 4000, 3000, 180.0f, D3D11SceneWidget::CylinderWallSourceCode);
             auto w = c.view.currentCylinderWallSettings();
             // A full copy, not a reference, so it keeps the old values to compare with after the
             // edits.
             const GuideObject before = c.current();
             w.heightMm = kInf;
             w.radiusMm = kNaN;
             w.angleDeg = -kInf;
             w.throwDistanceMm = kNaN;
             w.throwRatio = kInf;
             w.lensShiftY = kNaN;
             // The layout is applied too, so the throw and lens fields are checked along with the
             // shape. Every bad field falls back to the object's value, which leaves nothing
             // changed and nothing recorded.
             QVERIFY(c.edit([&] { c.view.setCylinderWallSettings(w, true, true, -1); }, 0));
             QCOMPARE(c.current().heightMm, before.heightMm);
             QCOMPARE(c.current().widthMm, before.widthMm);
             // The rotation offset keeps its own rule: not finite is 0.
             c.current().cylinderProjectorRotationOffset = 30.0f;
             w.rotationOffset = kNaN;
             QVERIFY(c.edit([&] { c.view.setCylinderWallSettings(w, true, true, -1); }));
             QCOMPARE(c.current().cylinderProjectorRotationOffset, 0.0f);
             QCOMPARE(c.current().throwRatio, before.throwRatio);
             QCOMPARE(c.current().lensShiftY, before.lensShiftY);
             QCOMPARE(c.current().cylinderProjectorThrowDistance, before.cylinderProjectorThrowDistance);

             c.view.addHorseshoe(QString(), 6000, 3000, 4000, 800, D3D11SceneWidget::HorseshoeSourceCode, 0.0f, 0, 0,
                                 36);
             auto h = c.view.currentHorseshoeSettings();
             h.widthMm = kNaN;
             h.cornerRadiusMm = kInf;
             h.rotationXDeg = kNaN;
             QVERIFY(c.edit([&] { c.view.setHorseshoeSettings(h, true, true); }, 0));

             c.view.addPerson(QString(), 0, 1800, D3D11SceneWidget::PersonSourceCode);
             QVERIFY(c.edit([&] { c.view.setPersonSettings({kNaN}); }, 0));
             QVERIFY(c.edit([&] { c.view.setPersonSettings({-kInf}); }, 0));
             QCOMPARE(c.current().heightMm, 1800);

             c.view.addBox(QString(), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
             auto b = c.view.currentBoxSettings();
             // Bad and good fields in one record are judged separately: the width keeps 1000 mm
             // while the height still becomes 2000 mm.
             b.width = kInf;
             b.cornerRadius = kNaN;
             b.height = 2000.0f;
             QVERIFY(c.edit([&] { c.view.setBoxSettings(b); }));
             QCOMPARE(c.current().halfWidth, 0.5f);
             QCOMPARE(c.current().halfHeight, 1.0f);

             c.view.addLShape(QString(), 4000, 3000, 4000, 800, D3D11SceneWidget::LShapeSourceCode, 0.0f, 0, 0, 36);
             auto l = c.view.currentLShapeSettings();
             l.depthMm = kNaN;
             QVERIFY(c.edit([&] { c.view.setLShapeSettings(l); }, 0));
             c.view.addDome(QString(), 2000, 2000, D3D11SceneWidget::DomeSourceCode, 0.0f, 48, 16);
             auto d = c.view.currentDomeSettings();
             d.radiusMm = kNaN;
             QVERIFY(c.edit([&] { c.view.setDomeSettings(d); }, 0));
         }},
        {"equal values record nothing",
         [](Counted &c) {
             c.view.addCylinderWall(QString(), 4000, 3000, 180.0f, D3D11SceneWidget::CylinderWallSourceCode);
             // Writing back what the getter returned must change nothing, so each conversion
             // between the panel's units and the object's has to survive the round trip. The cases
             // below repeat this with partial arcs, ranges and other non-default values.
             QVERIFY(c.edit([&] { c.view.setCylinderWallSettings(c.view.currentCylinderWallSettings(), true, true, -1); }, 0));
             c.view.addHorseshoe(QString(), 6000, 3000, 4000, 800, D3D11SceneWidget::HorseshoeSourceCode, 0.0f, 2, 3,
                                 36);
             QVERIFY(c.edit([&] { c.view.setHorseshoeSettings(c.view.currentHorseshoeSettings(), true, true); }, 0));
             c.view.addBox(QString(), 1200, 800, 600, D3D11SceneWidget::BoxSourceCode);
             QVERIFY(c.edit([&] { c.view.setBoxSettings(c.view.currentBoxSettings()); }, 0));
             c.view.addCirclePlane(QString(), 1500, D3D11SceneWidget::CirclePlaneSourceCode, 0.0f, 40, 20, 1, 300, 270.0f);
             QVERIFY(c.edit([&] { c.view.setCirclePlaneSettings(c.view.currentCirclePlaneSettings()); }, 0));
             c.view.addDome(QString(), 2500, 1200, D3D11SceneWidget::DomeSourceCode, 0.0f, 48, 16);
             QVERIFY(c.edit([&] { c.view.setDomeSettings(c.view.currentDomeSettings()); }, 0));
             c.view.addLShape(QString(), 4000, 3000, 4000, 800, D3D11SceneWidget::LShapeSourceCode, 0.0f, 1, 2, 36);
             QVERIFY(c.edit([&] { c.view.setLShapeSettings(c.view.currentLShapeSettings()); }, 0));
             c.view.addSphere(QString(), 2000, 4000, D3D11SceneWidget::SphereSourceCode, 0.0f, 48, 32, 10.0f, 350.0f,
                              5.0f, 170.0f);
             QVERIFY(c.edit([&] { c.view.setSphereSettings(c.view.currentSphereSettings()); }, 0));
             c.view.addPerson(QString(), 0, 1700, D3D11SceneWidget::PersonSourceCode);
             QVERIFY(c.edit([&] { c.view.setPersonSettings(c.view.currentPersonSettings()); }, 0));

             QImage picture(8, 8, QImage::Format_RGBA8888);
             picture.fill(Qt::blue);
             c.view.addImagePlane(picture, QString(), 2000, 1000, -1, 0.0f, true, QString(), 0, 0);
             // Read before any layout is written. Applied without the layout it equals the object
             // and records nothing.
             const auto p = c.view.currentPlaneSettings();
             QVERIFY(c.edit([&] { c.view.setPlaneSettings(p, true, false, -1); }, 0));
             // A layout never written counts as changed once, then no more.
             QVERIFY(c.edit([&] { c.view.setPlaneSettings(p, true, true, -1); }, 1));
             QVERIFY(c.current().cylinderProjectorSettingsInitialized);
             QVERIFY(c.edit([&] { c.view.setPlaneSettings(c.view.currentPlaneSettings(), true, true, -1); }, 0));
             // Without recordUndo a change notifies but records nothing.
             auto q = p;
             q.uLines = 3;
             // Counted by hand because edit() ties notifications to an undo step, and here there
             // must be the one without the other.
             c.notifications = 0;
             c.view.setPlaneSettings(q, false, false, -1);
             QCOMPARE(c.current().planeULines, 3);
             QVERIFY(c.notifications > 0);
         }},
        {"mesh lists follow the record",
         [](Counted &c) {
             c.view.addBox(QString(), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
             QVERIFY(near(meshHalfExtentX(c.current()), 0.5f, 1e-4f));
             auto b = c.view.currentBoxSettings();
             // The mesh must be rebuilt along with the stored size: 3000 mm has to show as a
             // vertex at 1.5 m, not just in widthMm.
             b.width = 3000.0f;
             QVERIFY(c.edit([&] { c.view.setBoxSettings(b); }));
             QVERIFY(near(meshHalfExtentX(c.current()), 1.5f, 1e-4f));
             QCOMPARE(c.current().widthMm, 3000);
             c.view.addSphere(QString(), 2000, 4000, D3D11SceneWidget::SphereSourceCode, 0.0f, 48, 32, 0.0f, 360.0f,
                              0.0f, 180.0f);
             // The count is taken before the edit; going from 48 to 12 segments must leave fewer
             // vertices. The half extent then shows that the radius from the same edit was used
             // too.
             const qsizetype before = c.current().meshColorVertices.size();
             auto s = c.view.currentSphereSettings();
             s.uSegments = 12;
             s.radiusMm = 500.0f;
             QVERIFY(c.edit([&] { c.view.setSphereSettings(s); }));
             QVERIFY(c.current().meshColorVertices.size() < before);
             QVERIFY(near(meshHalfExtentX(c.current()), 0.5f, 1e-3f));
             c.view.addHorseshoe(QString(), 6000, 3000, 4000, 800, D3D11SceneWidget::HorseshoeSourceCode, 0.0f, 0, 0,
                                 36);
             auto h = c.view.currentHorseshoeSettings();
             h.widthMm = 8000.0f;
             QVERIFY(c.edit([&] { c.view.setHorseshoeSettings(h, true, false); }));
             QVERIFY(near(meshHalfExtentX(c.current()), 4.0f, 1e-3f));
             // Undo brings the old mesh back.
             QVERIFY(c.view.undo());
             // The width is back at 6000 mm, so the vertices must reach 3 m again; undo that
             // restored the numbers alone would still show 4 m.
             QVERIFY(near(meshHalfExtentX(c.view.object(c.view.current())), 3.0f, 1e-3f));
         }},
    };
    return cases;
}

} // namespace

// records() runs once per entry of recordCases(); the other two slots cover rules that need
// several objects or a hidden scene.
class TestSceneSettings : public QObject {
    Q_OBJECT
public:
    // Qt Test calls initMain() before it creates the application object, so setup that must come
    // before that belongs here, not in initTestCase().
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void records_data();
    void records();
    void layoutBlockClampsAndTargets();
    void hiddenObjectsAndOtherKinds();
};

void TestSceneSettings::records_data()
{
    // The table carries just the index, since a column type must be known to Qt's meta-type system
    // and the lambdas stay in the list.
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < recordCases().size(); ++i)
        QTest::newRow(recordCases()[i].name) << int(i);
}

void TestSceneSettings::records()
{
    QFETCH(int, row);
    // A new view for each row, so objects, selection and undo steps of one case cannot reach
    // another.
    Counted counted;
    // Kept as the last statement: a failed check returns from the lambda, not from this function,
    // so code after it would still run.
    recordCases()[size_t(row)].run(counted);
}

// The Create Projectors dialog writes a surface's layout through objectIndex, clamped.
void TestSceneSettings::layoutBlockClampsAndTargets()
{
    Counted c;
    c.view.addCylinderWall(QStringLiteral("Ring"), 4000, 3000, 360.0f, D3D11SceneWidget::CylinderWallSourceCode);
    // The index is saved because adding the box moves the selection. The edits below pass it as
    // objectIndex, whereas -1 elsewhere means the selected object.
    const int wall = c.view.current();
    c.view.addBox(QString(), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
    QVERIFY(c.view.current() != wall);

    auto s = D3D11SceneWidget::CylinderWallSettings();
    s.heightMm = 3000.0f;
    s.radiusMm = 4000.0f;
    s.angleDeg = 360.0f;
    // The values from here to rotationOffset lie outside the accepted ranges, apart from the throw
    // distance, so one edit tests one end of each limit: 0 becomes 1, 99999 becomes 16384, 100
    // columns become 64 and -3 rows become 1.
    s.resolutionWidth = 0;
    s.resolutionHeight = 99999;
    s.columns = 100;
    s.rows = -3;
    s.throwDistanceMm = 5e7f; // no upper bound on a cylinder wall
    s.throwRatio = 50.0f;
    s.lensShiftX = -500.0f;
    s.minimumOverlap = 120.0f;
    s.rotationOffset = 720.0f;
    QVERIFY(c.edit([&] { c.view.setCylinderWallSettings(s, true, true, wall); }));
    // Refers to the wall, not the selected box, and is read again after the second edit.
    const GuideObject &o = c.view.object(wall);
    QCOMPARE(o.resolutionWidth, 1);
    QCOMPARE(o.resolutionHeight, 16384);
    QCOMPARE(o.cylinderProjectorColumns, 64);
    QCOMPARE(o.cylinderProjectorRows, 1);
    QCOMPARE(o.cylinderProjectorThrowDistance, 5e7f);
    QCOMPARE(o.throwRatio, 10.0f);
    QCOMPARE(o.lensShiftX, -100.0f);
    QCOMPARE(o.cylinderProjectorMinimumOverlap, 95.0f);
    // The offset is clamped, not wrapped: wrapping 720 would give 0. The horseshoe's rotation, by
    // contrast, does wrap.
    QCOMPARE(o.cylinderProjectorRotationOffset, 360.0f);
    // Without applyProjectorLayout the layout is left alone.
    s.columns = 3;
    // A shape field that does change, so the edit has a step to record while the new column count
    // is ignored.
    s.uLines = 5;
    QVERIFY(c.edit([&] { c.view.setCylinderWallSettings(s, true, false, wall); }));
    QCOMPARE(o.cylinderProjectorColumns, 64);
    QCOMPARE(o.cylinderULines, 5);

    // A plane's and a horseshoe's throw distance stops at 1000000 mm.
    QImage picture(8, 8, QImage::Format_RGBA8888);
    picture.fill(Qt::green);
    c.view.addImagePlane(picture, QString(), 2000, 1000, -1, 0.0f, true, QString(), 0, 0);
    auto p = c.view.currentPlaneSettings();
    p.throwDistanceMm = 5e7f;
    QVERIFY(c.edit([&] { c.view.setPlaneSettings(p, true, true, -1); }));
    QCOMPARE(c.current().cylinderProjectorThrowDistance, 1000000.0f);
    c.view.addHorseshoe(QString(), 6000, 3000, 4000, 800, D3D11SceneWidget::HorseshoeSourceCode, 0.0f, 0, 0, 36);
    auto h = c.view.currentHorseshoeSettings();
    // The lower end of the same range: a distance of 0 becomes 1 mm. The 7 columns are within
    // range and pass unchanged.
    h.throwDistanceMm = 0.0f;
    h.columns = 7;
    QVERIFY(c.edit([&] { c.view.setHorseshoeSettings(h, true, true); }));
    QCOMPARE(c.current().horseshoeProjectorThrowDistance, 1.0f);
    QCOMPARE(c.current().horseshoeProjectorColumns, 7);
}

void TestSceneSettings::hiddenObjectsAndOtherKinds()
{
    Counted c;
    c.view.addBox(QString(), 2000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
    // A box is no plane, cylinder or sphere: those setters do nothing.
    QVERIFY(c.edit([&] {
        // The four calls share one edit, so a single undo step or notification from any of them
        // fails the check.
        c.view.setPlaneSettings({}, true, true, -1);
        c.view.setCylinderWallSettings({}, true, true, -1);
        c.view.setSphereSettings({});
        c.view.setPersonSettings({900.0f});
    }, 0));
    // Hidden objects cannot be edited: the getter answers with the defaults, 1000 mm and not the
    // box's 2000, and the setter does nothing.
    c.view.setShowObjects(false);
    QCOMPARE(c.view.currentBoxSettings().width, 1000.0f); // the defaults
    auto b = D3D11SceneWidget::BoxSettings();
    b.width = 5000.0f;
    QVERIFY(c.edit([&] { c.view.setBoxSettings(b); }, 0));
    c.view.setShowObjects(true);
    // The box is the only object here, hence index 0; it is selected explicitly before its record
    // is read.
    c.view.selectObject(0);
    // Still 2000 mm, so the 5000 mm written while hidden did not reach the object or wait to be
    // applied later.
    QCOMPARE(c.view.currentBoxSettings().width, 2000.0f);
}

// The Q_OBJECT class is defined in this .cpp, so its moc file has to be included below, after the
// class.
QTEST_MAIN(TestSceneSettings)
#include "tst_scene_settings.moc"
