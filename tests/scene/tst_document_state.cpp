// A live scene's document state: what a capture takes of the view and of every kind of
// object, and what applying it gives back: the same fields, selection, current object,
// look-through and camera, values clamped into range, placeholders and info cards for
// pictures that cannot be shown, presets and curves rebuilt, and empty undo histories.
#include <QtTest>

#include "guide/SourceCard.h"

#include "tests/scene/document_state_text.h"
#include "tests/scene/live_video_probe.h"
#include "tests/scene/scene_guide_texture.h"
#include "tests/scene/scene_widget_probe.h"

#include "scene/core/SceneDocumentState.h"
#include "scene/geometry/WallBuilders.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/render/ObjectLabels.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <numbers>

using GuideObject = D3D11SceneWidget::GuideObject;
using DocumentState = D3D11SceneWidget::DocumentState;
using ObjectRecord = D3D11SceneWidget::DocumentObjectState;
using CameraState = D3D11SceneWidget::CameraState;
using scene_test::describeState;

namespace {

// Reaches the look-through and per-mode camera state that a capture reads.
class DocumentProbe : public SceneProbe {
public:
    using SceneProbe::SceneProbe;
    // Hands out a reference so a test can write the mode, not just read it;
    // lookThroughStoresTheCameraToReturnTo puts 7 there to drive the capture outside the 0..3
    // range.
    int &modeBeforeLookThrough() { return viewModeBeforeLookThrough; }
    // The index is cast to size_t and not checked, so a negative mode would turn into a huge
    // index. Callers pass a mode within 0..3.
    SavedViewModeCamera &savedPose(int mode) { return savedViewModeCameras[size_t(mode)]; }
    // Redraws the picture of a projector whose card inputs (throw ratio, resolution, colour) were
    // written straight into the object, since a plain field write redraws nothing.
    void refreshProjectorCard(GuideObject &object) const { refreshProjectorInfoCard(object); }
};

// The order of every kind the scene's add operations make; a scene built twice by it has
// the same objects at the same indices.
enum EveryKind {
    // The values are used as absolute object indices, 0 to 17, so this list and the calls in
    // addEveryKind must stay in step. A kind inserted here without its add call at the same place
    // shifts all later checks onto the wrong object. KindCount stays last so that it equals the
    // number of objects, 18.
    GuideAt,
    ImagePlaneAt,
    ImageFileAt,
    CylinderAt,
    HorseshoeAt,
    LShapeAt,
    DomeAt,
    SphereAt,
    CirclePlaneAt,
    ProjectorAt,
    CameraAt,
    PersonAt,
    BoxAt,
    DistanceAt,
    CommentAt,
    CurveAt,
    ObjAt,
    DxfAt,
    KindCount
};

// Builds a small RGBA picture. Callers choose different sizes and colours so that a picture
// landing on the wrong object cannot pass for the right one.
QImage picture(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    image.setPixelColor(0, 0, Qt::white); // not uniform, so a flip would show
    return image;
}

// Expects an empty scene: the indices of EveryKind start at 0, and the curve is fetched through
// CurveAt at the end, so objects added earlier would move everything.
void addEveryKind(SceneProbe &view, const QSharedPointer<SharedGuideTexture> &guide)
{
    using W = D3D11SceneWidget;
    // 4000 x 2500 mm has the same 1.6 ratio as the 64 x 40 texture that init() makes for the
    // guide.
    view.addGuideImage(guide, QStringLiteral("Guide"), 4000, 2500, 3, 0.0f, false, 8, 5);
    view.addImagePlane(picture(40, 20, Qt::darkGreen), QStringLiteral("Poster"), 2000, 1000, W::PlaneSourceCode,
                       0.0f, true, QStringLiteral("/pictures/poster.png"), 0, 0);
    view.addImageObject(QStringLiteral("/pictures/missing.png"), QStringLiteral("Missing"), 1200, 800,
                        W::ImageFileSourceCode, true);
    // The 2000 here is a radius in millimetres, not a width. At 90 degrees the stored width
    // becomes the arc length, 2000 * pi / 2, about 3142 mm, and everyKind works back from that to
    // the radius.
    view.addCylinderWall(QStringLiteral("Round"), 2000, 2500, 90.0f, W::CylinderWallSourceCode);
    view.addHorseshoe(QStringLiteral("Shoe"), 8000, 3000, 5000, 900, W::HorseshoeSourceCode, 0.0f, 4, 3, 24);
    view.addLShape(QStringLiteral("Corner"), 5000, 2800, 4000, 600, W::LShapeSourceCode, 0.0f, 2, 2, 12);
    view.addDome(QStringLiteral("Sky"), 3000, 2000, W::DomeSourceCode, 0.0f, 40, 12);
    view.addSphere(QStringLiteral("Ball"), 1500, 2500, W::SphereSourceCode, 0.0f, 30, 20, 10.0f, 300.0f, 5.0f,
                   170.0f);
    view.addCirclePlane(QStringLiteral("Disc"), 2500, W::CirclePlaneSourceCode, 0.0f, 36, 8, 1, 500, 270.0f);
    view.addProjector(QStringLiteral("P1"), 400, 200, W::ProjectorSourceCode);
    view.addCamera(QStringLiteral("Cam"), 200, 150, W::CameraSourceCode);
    view.addPerson(QStringLiteral("Visitor"), 530, 1800, W::PersonSourceCode);
    view.addBox(QStringLiteral("Crate"), 1200, 900, 600, W::BoxSourceCode);
    view.addDistanceMeasure(QStringLiteral("Span"), 3000, W::DistanceMeasureSourceCode);
    view.addAnnotationComment(QStringLiteral("Note"), QStringLiteral("Check the rigging"), W::CommentSourceCode);
    view.addBezierCurve(QStringLiteral("Path"), W::CurveSourceCode);
    view.addMissingObjObject(QStringLiteral("/models/stage.obj"), QStringLiteral("Stage"), W::ObjMeshSourceCode);
    view.addMissingDxfObject(QStringLiteral("/plans/floor.dxf"), QStringLiteral("Plan"), W::DxfSourceCode);

    // The curve gets three points.
    D3D11SceneWidget::CurvePoint a, b, c;
    // The three points cover the three handle styles: a keeps its handles as they are, b has
    // broken handles, and c is linear with both handles on its anchor. All heights are 0, because
    // a record keeps just x and z.
    a.anchor = {-1.0f, 0.0f, 0.0f};
    a.inHandle = {-1.2f, 0.0f, -0.2f};
    a.outHandle = {-0.8f, 0.0f, 0.2f};
    b.anchor = {0.0f, 0.0f, 1.0f};
    b.inHandle = {-0.3f, 0.0f, 1.0f};
    b.outHandle = {0.3f, 0.0f, 1.0f};
    b.handlesBroken = true;
    c.anchor = {1.0f, 0.0f, 0.0f};
    c.inHandle = c.outHandle = c.anchor;
    c.handlesLinear = true;
    GuideObject &curve = view.object(CurveAt);
    curve.curvePoints = {a, b, c};
    curve.curveExtrude = 500.0f;
    // The points and the extrusion were written directly into the object, so the bounds have to be
    // fitted by hand before a capture derives the box sizes from the half extents.
    curve.fitCurveBounds();
}

} // namespace

// Runs each test function on a fresh view: QtTest calls init() before and cleanup() after every
// one, so no test sees another's objects, camera or undo history. Tests that need a second scene
// make one with makeView().
class TestDocumentState : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before it constructs the application object, which is the last
    // moment for settings that must exist before QApplication does.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyScene();
    void viewFlagsModesAndSelection();
    void everyKind();
    void picturesAndProjection();
    void lookThroughStoresTheCameraToReturnTo();
    void captureThenApplyGivesBackEveryKind();
    void applyingItsOwnCaptureKeepsTheScene();
    void clamps_data();
    void clamps();
    void currentObjectAndLookThroughFollowTheScene();
    void projectorWithoutAPictureShowsItsInfoCard();
    void liveSourcesGetTheirPlaceholders();
    void presetsAndCurves();
    void longerAndShorterRecordLists();
    void perObjectRules();

private:
    std::unique_ptr<DocumentProbe> makeView();
    // Null outside a running test function, and also when the window was never exposed; init()
    // stops the test in that case.
    std::unique_ptr<DocumentProbe> view;
    // Made with the device of view, so it is released before it. Being declared after view, it is
    // also destroyed first when the test object goes away.
    QSharedPointer<SharedGuideTexture> guide;
};

// Shows a new view and waits for its window to be exposed. QVERIFY cannot be used in a function
// that returns a value, so a failure comes back as an empty pointer and the caller has to check
// it.
std::unique_ptr<DocumentProbe> TestDocumentState::makeView()
{
    auto probe = std::make_unique<DocumentProbe>();
    probe->resize(720, 480);
    probe->show();
    if (!QTest::qWaitForWindowExposed(probe.get()))
        return {};
    return probe;
}

// A failed check here makes QtTest skip the test function, so the tests can use view and guide
// without testing them for null.
void TestDocumentState::init()
{
    view = makeView();
    QVERIFY(view);
    // Being exposed does not mean the device exists yet. QTRY_VERIFY keeps the event loop running
    // until it does, and the guide texture on the next line needs that device.
    QTRY_VERIFY(view->isDirect3DReady());
    guide = scene_test::sharedGuide(view->device(), picture(64, 40, Qt::blue));
    QVERIFY(guide);
}

void TestDocumentState::cleanup()
{
    // The texture goes before the view because it was created on the view's device.
    guide.reset();
    view.reset();
}

// Pins down the defaults a capture reports for a scene nobody touched. -1 stands for no object,
// both as current object and as the one looked through.
void TestDocumentState::emptyScene()
{
    const DocumentState state = view->captureDocumentState();
    QVERIFY(state.objects.empty());
    QVERIFY(state.selection.empty());
    QCOMPARE(state.currentObject, -1);
    QCOMPARE(state.viewThroughObject, -1);
    QVERIFY(state.show_objects);
    QVERIFY(state.grid_visible);
    QVERIFY(!state.snap);
    QVERIFY(!state.show_projector_frustum);
    QCOMPARE(state.camera.viewMode, 0);
    QCOMPARE(state.camera.rotationX, 0.6f);
    QCOMPARE(state.camera.focusDistance, 4.0f);
}

// Sets every view-level value away from its default and reads it back from a capture, so a field
// left out of the capture shows up as a default value.
void TestDocumentState::viewFlagsModesAndSelection()
{
    addEveryKind(*view, guide);
    view->setGridVisible(false);
    view->setSnapToObjects(true);
    view->setTransformMode(D3D11SceneWidget::Scale);
    view->setTransformSpace(1);
    view->object(ProjectorAt).showProjectorFrustum = true;
    // The box has index 12 and the projector 9, so this order is not ascending. The capture has to
    // give back {12, 9} in the order it was set, not a sorted list.
    view->setSelection({BoxAt, ProjectorAt}, ProjectorAt);
    CameraState camera;
    // The camera numbers all differ from one another, so two fields swapped by the capture would
    // not go unnoticed.
    camera.viewMode = D3D11SceneWidget::Side;
    camera.rotationX = 0.25f;
    camera.rotationY = -0.5f;
    camera.focusDistance = 12.5f;
    camera.targetX = 1.0f;
    camera.targetY = 2.0f;
    camera.targetZ = -3.0f;
    view->setCameraState(camera);

    const DocumentState state = view->captureDocumentState();
    QVERIFY(state.show_objects);
    QVERIFY(!state.grid_visible);
    QVERIFY(state.snap);
    QVERIFY(!state.show_projector_frustum); // the view-wide switch is never captured
    QVERIFY(state.objects[ProjectorAt].show_projector_frustum);
    QCOMPARE(state.transform_mode, int(D3D11SceneWidget::Scale));
    QCOMPARE(state.transform_space, 1);
    QCOMPARE(state.currentObject, int(ProjectorAt));
    QCOMPARE(state.selection, (std::vector<int>{BoxAt, ProjectorAt}));
    QCOMPARE(state.viewThroughObject, -1);
    QCOMPARE(state.camera.viewMode, camera.viewMode);
    QCOMPARE(state.camera.rotationX, camera.rotationX);
    QCOMPARE(state.camera.rotationY, camera.rotationY);
    QCOMPARE(state.camera.focusDistance, camera.focusDistance);
    QCOMPARE(state.camera.targetX, camera.targetX);
    QCOMPARE(state.camera.targetY, camera.targetY);
    QCOMPARE(state.camera.targetZ, camera.targetZ);
    QCOMPARE(int(state.objects.size()), int(KindCount));
    // Capacity equal to size shows the list was reserved at its final length; growing by push_back
    // to 18 entries would normally leave spare room.
    QCOMPARE(int(state.objects.capacity()), int(KindCount));

    // A capture changes nothing: the same scene gives the same lines again.
    QCOMPARE(describeState(view->captureDocumentState()), describeState(state));
}

// Checks the record of every kind against its live object: first the rules shared by all in one
// loop, then the fields and unit conversions that belong to single kinds. Lengths are metres in
// the object and millimetres in the record, so a half extent is multiplied by 2000 and a radius by
// 1000.
void TestDocumentState::everyKind()
{
    addEveryKind(*view, guide);
    // A plane whose millimetre width was never stored takes it from its half extent.
    view->object(ImagePlaneAt).widthMm = 0;
    // With widthMm at 0 the width has to come from here: 0.7503 * 2000 = 1500.6, which rounds to
    // 1501. Truncation would give 1500 and fail the check below.
    view->object(ImagePlaneAt).halfWidth = 0.7503f;
    view->object(ImagePlaneAt).planeCornerRadius = 0.125f;
    view->object(ImagePlaneAt).planeRoundLines = 900;
    // Both ends of the distance measure on one point.
    GuideObject &span = view->object(DistanceAt);
    // A measure of zero length, so the raw box sizes would be 0. The record is expected to hold
    // the floor of 1 mm instead, while the end points are kept unchanged.
    span.distanceStartX = span.distanceEndX = 0.3f;
    span.distanceStartY = span.distanceEndY = 1.0f;
    span.distanceStartZ = span.distanceEndZ = -2.0f;

    const DocumentState state = view->captureDocumentState();
    const auto &r = state.objects;
    for (int i = 0; i < KindCount; ++i) {
        const GuideObject &o = view->object(i);
        QCOMPARE(r[i].name, o.name);
        QCOMPARE(r[i].sourceCode, o.sourceCode);
        QCOMPARE(r[i].translate_y, o.positionY);
        QCOMPARE(r[i].pivot_bottom_center, o.pivotBottomCenter);
        QCOMPARE(r[i].wall_cylinder_angle, o.cylinderAngle);
        // The preset flags count for mesh objects (kind 6) alone; on any other kind the record
        // must say false even if the object's own flag were set.
        const bool mesh = o.kind == 6;
        QCOMPARE(r[i].horseshoePreset, mesh && o.isHorseshoe);
        QCOMPARE(r[i].domePreset, mesh && o.isDome);
        // These kinds have no box, so their three box sizes stay at 0 and are not raised to the 1
        // mm floor that boxes, file meshes and measures get.
        if (o.kind <= 5 || o.kind == 10) {
            QCOMPARE(r[i].box_width, 0.0f);
            QCOMPARE(r[i].box_height, 0.0f);
            QCOMPARE(r[i].box_depth, 0.0f);
        }
        // The wall, top and floor switches mean something for a cylinder wall (kind 2) alone, and
        // all three stay off in the records of the other kinds.
        if (o.kind != 2)
            QVERIFY(!r[i].wall_cylinder_wall && !r[i].wall_cylinder_top && !r[i].wall_cylinder_floor);
    }

    // Guide image: created with its pivot at the centre, its guide shared.
    QCOMPARE(view->object(GuideAt).kind, 0);
    QVERIFY(!r[GuideAt].pivot_bottom_center);
    QCOMPARE(r[GuideAt].plane_width, 4000.0f);
    QCOMPARE(r[GuideAt].plane_height, 2500.0f);
    // Compares the pointers: the record holds the very same shared texture, not a second one with
    // equal content.
    QCOMPARE(r[GuideAt].guideImage, guide);
    QCOMPARE(r[GuideAt].guideULines, view->object(GuideAt).guideULines);
    QCOMPARE(r[GuideAt].plane_corner_radius, 0.0f);

    // Plane: width from the half extent to the nearest millimetre, corner and lines.
    QCOMPARE(view->object(ImagePlaneAt).kind, 1);
    QCOMPARE(r[ImagePlaneAt].plane_width, 1501.0f);
    QCOMPARE(r[ImagePlaneAt].plane_height, 1000.0f);
    QCOMPARE(r[ImagePlaneAt].plane_corner_radius, 125.0f);
    // The object was given 900 lines; the capture limits them to 512.
    QCOMPARE(r[ImagePlaneAt].plane_round_lines, 512);
    QCOMPARE(r[ImagePlaneAt].obj_path, QStringLiteral("/pictures/poster.png"));
    QCOMPARE(r[ImageFileAt].obj_path, QStringLiteral("/pictures/missing.png"));

    // Cylinder wall: the radius that gives the stored arc length at the stored angle.
    const GuideObject &round = view->object(CylinderAt);
    QCOMPARE(r[CylinderAt].wall_cylinder_height, 2500.0f);
    // Radius = arc length / angle in radians. 90 degrees is pi / 2, so a stored width of about
    // 3142 mm gives about 2000 mm.
    QCOMPARE(r[CylinderAt].wall_cylinder_radius, float(round.widthMm / (std::numbers::pi / 2.0)));
    // Checks against the radius asked for in addEveryKind, independently of the formula above. The
    // tolerance of 1 mm leaves room for an arc length stored in whole millimetres.
    QVERIFY(std::abs(r[CylinderAt].wall_cylinder_radius - 2000.0f) < 1.0f);
    QVERIFY(r[CylinderAt].wall_cylinder_wall);
    QCOMPARE(r[CylinderAt].wall_cylinder_v_lines, round.cylinderVLines);

    // Mesh presets: each writes its own fields and sizes.
    const GuideObject &shoe = view->object(HorseshoeAt);
    QVERIFY(r[HorseshoeAt].horseshoePreset && !r[HorseshoeAt].lShapePreset);
    // Box sizes double as the outer size of a preset. They are built from the preset's own half
    // extents, not from the general ones of the object.
    QCOMPARE(r[HorseshoeAt].box_width, shoe.horseshoeHalfWidth * 2000.0f);
    QCOMPARE(r[HorseshoeAt].box_height, shoe.horseshoeHalfHeight * 2000.0f);
    QCOMPARE(r[HorseshoeAt].box_depth, shoe.horseshoeHalfDepth * 2000.0f);
    QCOMPARE(r[HorseshoeAt].wall_cylinder_radius, shoe.horseshoeCornerRadius * 1000.0f);
    QCOMPARE(r[HorseshoeAt].horseshoe_round_u_lines, 24);
    QCOMPARE(r[HorseshoeAt].horseshoe_u_lines, 4);

    const GuideObject &corner = view->object(LShapeAt);
    QVERIFY(r[LShapeAt].lShapePreset);
    QCOMPARE(r[LShapeAt].box_width, corner.lShapeHalfWidth * 2000.0f);
    QCOMPARE(r[LShapeAt].wall_cylinder_radius, corner.lShapeCornerRadius * 1000.0f);
    QCOMPARE(r[LShapeAt].lShapeRoundLines, 12);

    const GuideObject &sky = view->object(DomeAt);
    QVERIFY(r[DomeAt].domePreset);
    QCOMPARE(r[DomeAt].wall_cylinder_radius, sky.domeRadius * 1000.0f);
    QCOMPARE(r[DomeAt].box_width, sky.domeRadius * 2000.0f);
    QCOMPARE(r[DomeAt].box_depth, sky.domeRadius * 2000.0f);
    // The height is multiplied by 1000 and not 2000, because domeHeight is already the full
    // height, whereas width and depth are the diameter.
    QCOMPARE(r[DomeAt].box_height, sky.domeHeight * 1000.0f);
    QCOMPARE(r[DomeAt].domeSegments, 40);
    QCOMPARE(r[DomeAt].domeRings, 12);

    const GuideObject &ball = view->object(SphereAt);
    QVERIFY(r[SphereAt].spherePreset);
    QCOMPARE(r[SphereAt].box_width, ball.sphereRadius * 2000.0f);
    QCOMPARE(r[SphereAt].box_height, ball.sphereHeight * 1000.0f);
    QCOMPARE(r[SphereAt].sphere_u_start, ball.sphereUStart);
    QCOMPARE(r[SphereAt].sphere_v_end, ball.sphereVEnd);

    const GuideObject &disc = view->object(CirclePlaneAt);
    QVERIFY(r[CirclePlaneAt].circlePlanePreset);
    // Unlike the radii of the other presets, the disc's radius and hole radius go into the record
    // in metres, unscaled. Its box sizes next to them are in millimetres, so the same radius
    // appears in two units.
    QCOMPARE(r[CirclePlaneAt].circlePlaneRadius, disc.circlePlaneRadius);
    QCOMPARE(r[CirclePlaneAt].circlePlaneHoleRadius, disc.circlePlaneHoleRadius);
    QCOMPARE(r[CirclePlaneAt].box_width, disc.circlePlaneRadius * 2000.0f);
    QCOMPARE(r[CirclePlaneAt].box_height, disc.circlePlaneRadius * 2000.0f);
    // A disc has no thickness, so its depth is the 1 mm floor.
    QCOMPARE(r[CirclePlaneAt].box_depth, 1.0f);
    QCOMPARE(r[CirclePlaneAt].circle_plane_mode, 1);
    QCOMPARE(r[CirclePlaneAt].circle_plane_angle, 270.0f);

    // Box and the file meshes: sizes from the half extents, at least 1 mm.
    const GuideObject &crate = view->object(BoxAt);
    // The half extents of 0.6, 0.45 and 0.3 m give back the 1200, 900 and 600 mm the box was added
    // with.
    QCOMPARE(r[BoxAt].box_width, 1200.0f);
    QCOMPARE(r[BoxAt].box_height, 900.0f);
    QCOMPARE(r[BoxAt].box_depth, 600.0f);
    QCOMPARE(r[BoxAt].box_wall, crate.boxWall);
    QVERIFY(!r[ObjAt].horseshoePreset && !r[ObjAt].lShapePreset && !r[ObjAt].domePreset);
    QCOMPARE(r[ObjAt].obj_path, view->object(ObjAt).sourceFilePath);
    // The files of these two objects do not exist, so their extents may be very small; the
    // expected value applies the same 1 mm floor as the capture.
    QCOMPARE(r[ObjAt].box_width, std::max(view->object(ObjAt).halfWidth * 2000.0f, 1.0f));
    QCOMPARE(r[DxfAt].box_depth, std::max(view->object(DxfAt).halfDepth * 2000.0f, 1.0f));
    QCOMPARE(r[DxfAt].dxf_extrude, view->object(DxfAt).dxfExtrude);

    // Person, comment and distance measure.
    QCOMPARE(r[PersonAt].people_height, 1800.0f);
    QCOMPARE(r[CommentAt].annotation_text, QStringLiteral("Check the rigging"));
    QVERIFY(r[CommentAt].hasAnnotationLabelOffset);
    QCOMPARE(r[CommentAt].annotation_label_offset_x, view->object(CommentAt).annotationLabelOffsetX);
    QCOMPARE(r[CommentAt].annotation_label_scale_x, view->object(CommentAt).annotationLabelScaleX);
    QVERIFY(r[DistanceAt].hasDistancePoints);
    QCOMPARE(r[DistanceAt].box_width, 1.0f);
    QCOMPARE(r[DistanceAt].box_height, 1.0f);
    QCOMPARE(r[DistanceAt].distance_end_z, -2.0f);

    // Curve: x and z of each point, no height.
    const ObjectRecord &path = r[CurveAt];
    // Point order matters: index 1 is the one with broken handles and index 2 the linear one, as
    // addEveryKind set them.
    QCOMPARE(int(path.curve_points.size()), 3);
    QCOMPARE(path.curve_points[0].anchorX, -1.0f);
    QCOMPARE(path.curve_points[0].inHandleZ, -0.2f);
    QCOMPARE(path.curve_points[1].anchorZ, 1.0f);
    QCOMPARE(path.curve_points[1].inHandleX, -0.3f);
    QVERIFY(path.curve_points[1].handlesBroken && !path.curve_points[1].handlesLinear);
    QVERIFY(path.curve_points[2].handlesLinear);
    QCOMPARE(path.curve_extrude, 500.0f);
    QCOMPARE(path.box_width, std::max(view->object(CurveAt).halfWidth * 2000.0f, 1.0f));
}

// Shows when a record carries a picture of its own. It does so just when nothing else could bring
// the picture back: not for a picture taken from a guide, not for an info card, and not when the
// texture is off.
void TestDocumentState::picturesAndProjection()
{
    addEveryKind(*view, guide);
    // These references are used through the whole test, which works because no object is added or
    // removed after this point.
    GuideObject &poster = view->object(ImagePlaneAt);
    GuideObject &projector = view->object(ProjectorAt);
    GuideObject &camera = view->object(CameraAt);

    // Texture layer 2, outputs and the view-mesh endpoint come out normalised.
    D3D11SceneWidget::TextureLayer &layer = poster.textureLayers[1];
    layer.active = true;
    layer.source = -4;
    layer.ndiSource = QStringLiteral("Studio");
    layer.tuioCircleColor = QColor(1, 2, 3, 40);
    layer.uvRotation = 1.5f;
    layer.guideTexture = guide;
    // Not a known output mode: the record must say 0. The calibration mode of 2 below is valid and
    // passes through unchanged.
    projector.viewOutputMode = 7;
    projector.viewOutputName = QStringLiteral("Out");
    projector.calibrationOutputMode = 2;
    projector.hasViewMeshSettings = true;
    // Every member needs normalising: the server address has spaces round it, the player address
    // is empty, and port and warp come out with other values than these, 17779 and 8.
    projector.viewMeshSettings = {QStringLiteral("  10.0.0.5 "), 5000, QString(), 12};
    projector.pixelFootprint.ansiLumens = 9000.0f;
    // The last member is the enabled flag. It is false here so that a capture which dropped it and
    // fell back to true would be caught.
    projector.calibrationMatches.push_back({1, QStringLiteral("Wall"), QStringLiteral("A"), 1, 2, 3, 40, 50, false});
    projector.calibrationImageWidth = 800;

    // One step and what the plane's and the projector's records must contain after it. The two
    // flags say whether the record has a picture at all; where it has one, it must also be the
    // object's own.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool textureImage;
        bool projectorImage;
    };
    const QImage still = picture(30, 20, Qt::red);
    // The steps build on one another and must run in this order. The poster keeps its guide
    // texture from the third step on, so its picture stays out of all later records. The projector
    // keeps the still image set in the fifth step: the sixth stores it because the guide has no
    // texture, and the seventh drops it once the texture is there.
    const std::vector<Case> cases = {
        {"plane with its own picture and texture", [&] { poster.textureAssigned = true; }, true, false},
        {"picture, texture off", [&] { poster.textureAssigned = false; }, false, false},
        {"picture from a guide",
         [&] {
             poster.textureAssigned = true;
             poster.guideTexture = guide;
         },
         false, false},
        {"projector with its card", [&] { projector.projectorSource = -1; }, false, false},
        {"projector with a still image",
         [&] {
             projector.projectorSource = -3;
             projector.image = still;
         },
         false, true},
        {"projector on a guide without its texture", [&] { projector.projectorSource = 2; }, false, true},
        {"projector on a guide texture", [&] { projector.guideTexture = guide; }, false, false},
        {"camera on a movie", [&] { camera.projectorSource = -5; }, false, false},
    };
    for (const Case &c : cases) {
        c.arrange();
        const DocumentState state = view->captureDocumentState();
        const ObjectRecord &p = state.objects[ImagePlaneAt];
        const ObjectRecord &q = state.objects[ProjectorAt];
        QVERIFY2(p.textureImage.isNull() != c.textureImage, c.name);
        QVERIFY2(q.projectorImage.isNull() != c.projectorImage, c.name);
        // The camera never gets a storable picture in this test, so its record must stay without
        // one in every step, including the last, where it shows a movie.
        QVERIFY2(state.objects[CameraAt].projectorImage.isNull(), c.name);
        if (c.textureImage)
            QCOMPARE(p.textureImage.cacheKey(), poster.image.cacheKey()); // shared, not copied
        if (c.projectorImage)
            QCOMPARE(q.projectorImage.cacheKey(), projector.image.cacheKey());

        // Checked again after every step, because none of these values may depend on which picture
        // the objects happen to show.
        QVERIFY(p.texture_layer_2.sourceEnabled);
        QCOMPARE(p.texture_layer_2.source, -4);
        QCOMPARE(p.texture_layer_2.ndi_source_name, QStringLiteral("Studio"));
        QCOMPARE(p.texture_layer_2.tuio_circle_color, QColor(1, 2, 3, 40));
        QCOMPARE(p.texture_layer_2.uv_rotation, 1.5f);
        QCOMPARE(p.texture_layer_2.guideImage, guide);
        // 7 falls back to 0, and the output name is kept although the mode was reset.
        QCOMPARE(q.projector_view_output_mode, 0);
        QCOMPARE(q.projector_view_output_name, QStringLiteral("Out"));
        QCOMPARE(q.projector_calibration_output_mode, 2);
        QVERIFY(q.hasViewMeshSettings);
        QCOMPARE(q.tarvolent_view_mesh_settings.serverIp, QStringLiteral("10.0.0.5"));
        // The settings held 5000, and the record has 17779. The empty player address likewise
        // becomes the loopback address, and a warp of 12 becomes 8.
        QCOMPARE(q.tarvolent_view_mesh_settings.serverPort, 17779);
        QCOMPARE(q.tarvolent_view_mesh_settings.playerIp, QStringLiteral("127.0.0.1"));
        QCOMPARE(q.tarvolent_view_mesh_settings.warp, 8);
        QCOMPARE(q.pixelFootprint.ansiLumens, 9000.0f);
        QCOMPARE(int(q.matches.size()), 1);
        QCOMPARE(q.matches[0].targetName, QStringLiteral("Wall"));
        QVERIFY(!q.matches[0].enabled);
        QCOMPARE(q.image_width, 800);
    }
}

// While a projector is looked through, the live camera is the projector's. The capture has to
// store the camera from before instead, taken from the saved pose of the mode that was active on
// entering.
void TestDocumentState::lookThroughStoresTheCameraToReturnTo()
{
    addEveryKind(*view, guide);
    CameraState camera;
    camera.viewMode = D3D11SceneWidget::Front;
    camera.rotationX = 0.3f;
    camera.rotationY = 0.2f;
    camera.focusDistance = 9.0f;
    camera.targetX = 0.5f;
    view->setCameraState(camera);
    QVERIFY(view->enterProjectorView(ProjectorAt));
    const CameraState through = view->cameraState();
    // Makes the rest of the test meaningful: if looking through left the camera as it was, the
    // checks below could not tell the stored pose from the live one.
    QVERIFY(through.focusDistance != camera.focusDistance || through.viewMode != camera.viewMode);

    DocumentState state = view->captureDocumentState();
    QCOMPARE(state.viewThroughObject, int(ProjectorAt));
    QCOMPARE(state.camera.viewMode, int(D3D11SceneWidget::Front));
    QCOMPARE(state.camera.rotationX, 0.3f);
    QCOMPARE(state.camera.rotationY, 0.2f);
    QCOMPARE(state.camera.focusDistance, 9.0f);
    QCOMPARE(state.camera.targetX, 0.5f);

    // A view mode outside 0..3 looks up the nearest pose; without a valid one the live
    // camera is kept with the unclamped mode.
    view->modeBeforeLookThrough() = 7;
    // An empty pose has its valid flag off. Mode 7 is looked up at index 3, finds nothing usable
    // there, and the capture falls back to the live camera.
    view->savedPose(3) = {};
    state = view->captureDocumentState();
    QCOMPARE(state.camera.viewMode, 7);
    QCOMPARE(state.camera.focusDistance, through.focusDistance);
    QCOMPARE(state.camera.rotationY, through.rotationY);

    // The trailing true marks the pose as valid, so the same lookup from mode 7 now succeeds.
    // Mode, focus distance 20 and target z 3 all come from this pose, and the 7 no longer appears
    // in the record.
    view->savedPose(3) = {D3D11SceneWidget::Top, 1.0f, 0.5f, 20.0f, 1.0f, 2.0f, 3.0f, true};
    state = view->captureDocumentState();
    QCOMPARE(state.camera.viewMode, int(D3D11SceneWidget::Top));
    QCOMPARE(state.camera.focusDistance, 20.0f);
    QCOMPARE(state.camera.targetZ, 3.0f);

    view->leaveProjectorView();
    QCOMPARE(view->captureDocumentState().viewThroughObject, -1);
}

namespace {

// Every kind, changed away from what the add operations give, so that an apply onto a
// fresh scene has something to carry.
void changeEveryKind(DocumentProbe &view, const QSharedPointer<SharedGuideTexture> &guide)
{
    // Adds the objects itself, so the view passed in must be empty, as for addEveryKind.
    addEveryKind(view, guide);
    for (int i = 0; i < KindCount; ++i) {
        GuideObject &o = view.object(i);
        o.name = QStringLiteral("Object %1").arg(i);
        // Position and rotation depend on the index, for example x = 4.5 and z = -2.25 for the
        // projector at 9, so a record applied to the wrong object is noticed.
        o.positionX = 0.5f * float(i);
        o.positionZ = -0.25f * float(i);
        o.rotationY = 0.1f * float(i);
        o.scaleX = 1.5f;
        o.scaleY = 0.75f;
        o.scaleZ = 1.5f;
        // Has to be the mean of the three scales, (1.5 + 0.75 + 1.5) / 3 = 1.25, because an apply
        // computes it from them and does not read the stored value. Any other number here would
        // not survive the round trip.
        o.uniformScale = 1.25f;
        o.objectOpacity = 0.8f;
        o.showWidthDimension = false;
        o.showWireframe = true;
        o.wireframeThickness = 3.0f;
        o.tuioPort = 4000 + i;
        o.tuioCircleColor = QColor(10, 20, 30);
        o.guideULines = 3;
        o.pixelFootprint.heatmapOpacity = 1.0f; // what an apply makes of every footprint
    }
    GuideObject &poster = view.object(ImagePlaneAt);
    poster.textureAssigned = poster.textureSourceActive = true;
    poster.textureUvScaleU = 2.0f;
    poster.textureUvRotation = 0.5f;
    poster.meshColor = QColor(200, 100, 50);
    poster.planeCornerRadius = 0.1f;
    D3D11SceneWidget::TextureLayer &layer = poster.textureLayers[1];
    layer.active = true;
    layer.source = 4;
    layer.guideTexture = guide;
    layer.uvOffsetU = 0.25f;
    layer.tuioCircleColor = QColor(1, 2, 3, 128);

    GuideObject &projector = view.object(ProjectorAt);
    projector.throwRatio = 1.6f;
    projector.lensShiftY = 12.0f;
    projector.resolutionWidth = 1280;
    projector.resolutionHeight = 800;
    projector.projectorFlipHorizontal = true;
    projector.projectorColor = QColor(255, 200, 0);
    projector.viewOutputMode = 2;
    projector.viewOutputName = QStringLiteral("Stage left");
    projector.hasCalibrationSettings = true;
    projector.calibrationSettings.circleSize = 12;
    projector.calibrationMatches.push_back({0, QStringLiteral("Guide"), QStringLiteral("v1"), 1, 2, 3, 4, 5, true});
    projector.calibrationImageWidth = 1280;
    projector.calibrationImageHeight = 800;
    projector.pixelFootprint.heatmapVisible = true;
    projector.pixelFootprint.labelsVisible = true;
    projector.pixelFootprint.ansiLumens = 7000.0f;
    // The card was drawn with the old throw ratio, resolution and colour. Without a redraw it
    // would not match the fields changed above.
    view.refreshProjectorCard(projector);
    GuideObject &camera = view.object(CameraAt);
    camera.hasViewMeshSettings = true;
    // Values that are already in normal form, so capture and apply leave them alone;
    // picturesAndProjection covers the ones that get corrected.
    camera.viewMeshSettings = {QStringLiteral("10.1.1.1"), 17779, QStringLiteral("10.1.1.2"), 3};

    GuideObject &round = view.object(CylinderAt);
    round.cylinderTop = true;
    round.cylinderULines = 6;
    round.cylinderProjectorColumns = 5;
    GuideObject &comment = view.object(CommentAt);
    comment.annotationLabelOffsetX = 1.0f;
    comment.annotationLabelFontScale = 2.0f;

    view.setGridVisible(false);
    view.setTransformMode(D3D11SceneWidget::Rotate);
    view.setTransformSpace(1);
    CameraState camera0;
    camera0.viewMode = D3D11SceneWidget::Top;
    camera0.rotationX = 0.4f;
    camera0.focusDistance = 14.0f;
    camera0.targetZ = 1.5f;
    view.setCameraState(camera0);
    // The current object is neither the first nor the last of the selection, so an apply that
    // guessed it from the list's ends would be caught.
    view.setSelection({BoxAt, SphereAt, ProjectorAt}, SphereAt);
}

// The lines of two captures that differ, as "field: a | b".
QStringList differences(const QStringList &a, const QStringList &b)
{
    QStringList out;
    // Runs to the longer of the two lists. QStringList::value gives an empty string past the end,
    // so surplus lines are reported as differences too.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString left = a.value(i), right = b.value(i);
        if (left != right)
            out.append(left + QStringLiteral(" | ") + right);
    }
    return out;
}

} // namespace

// Carries a changed scene from one view to another through a single capture. Both views are then
// described as lists of text lines, and these must be equal.
void TestDocumentState::captureThenApplyGivesBackEveryKind()
{
    changeEveryKind(*view, guide);
    // Settled once by an apply of its own (see applyingItsOwnCaptureKeepsTheScene).
    view->applyDocumentState(view->captureDocumentState());
    view->setSelection({BoxAt, SphereAt, ProjectorAt}, SphereAt);
    // Entered after the settling apply, so that the capture is taken while looking through and has
    // to hold both the projector and the camera to return to.
    QVERIFY(view->enterProjectorView(ProjectorAt));
    const DocumentState captured = view->captureDocumentState();
    QCOMPARE(captured.viewThroughObject, int(ProjectorAt));
    QCOMPARE(captured.camera.viewMode, int(D3D11SceneWidget::Top)); // the camera to return to

    auto other = makeView();
    QVERIFY(other);
    QTRY_VERIFY(other->isDirect3DReady());
    // An apply fills existing objects and creates none, so the second view first needs the same
    // kinds at the same indices. Its own values are the defaults, which makes every difference
    // something the apply has to carry over.
    addEveryKind(*other, guide);
    // Makes sure there is a history to lose; otherwise the zero counts after the apply would prove
    // nothing.
    QVERIFY(other->undoCount() > 0);
    int selectionCalls = 0;
    bool hadCurrent = false;
    other->setSelectionChangedCallback([&](bool current) {
        ++selectionCalls;
        hadCurrent = current;
    });
    // Discards calls made while the callback was being installed, so the count below belongs to
    // the apply.
    selectionCalls = 0;
    other->applyDocumentState(captured);

    QCOMPARE(other->objectCount(), int(KindCount));
    QCOMPARE(other->undoCount(), 0);
    QCOMPARE(other->redoCount(), 0);
    QVERIFY(other->lookingThrough());
    QCOMPARE(other->lookThroughObject(), int(ProjectorAt));
    QCOMPARE(other->currentObjectIndex(), int(SphereAt));
    QVERIFY(selectionCalls > 0);
    QVERIFY(hadCurrent);
    QVERIFY(!other->isGridVisible());
    QCOMPARE(other->transformMode(), D3D11SceneWidget::Rotate);
    const QStringList expected = describeState(captured);
    const QStringList got = describeState(other->captureDocumentState());
    // Prints just the lines that differ before the check fails, since a bare failure would not say
    // which of the many fields is wrong.
    if (expected != got)
        qWarning().noquote() << differences(expected, got).join(u'\n');
    QVERIFY(expected == got);

    // Leaving the projector goes back to the camera the capture stored.
    other->setCameraViewMode(D3D11SceneWidget::Top);
    // 14 and 1.5 were set on the first view in changeEveryKind; this view can know them from the
    // applied capture alone.
    QCOMPARE(other->cameraState().focusDistance, 14.0f);
    QCOMPARE(other->cameraState().targetZ, 1.5f);
}

// Applies a capture to the scene it came from. The first apply may settle a few fields, a second
// one must change nothing, and both undo and redo histories must be gone.
void TestDocumentState::applyingItsOwnCaptureKeepsTheScene()
{
    changeEveryKind(*view, guide);
    view->addBox(QStringLiteral("Extra"), 500, 500, 500, D3D11SceneWidget::BoxSourceCode);
    // Undoing the extra box brings the scene back to 18 objects and leaves one entry to redo, so
    // the clearing of both histories can be checked.
    QVERIFY(view->undo()); // something to redo
    QCOMPARE(view->objectCount(), int(KindCount));
    QVERIFY(view->undoCount() > 0 && view->redoCount() > 0);
    const DocumentState before = view->captureDocumentState();
    view->applyDocumentState(before);
    QCOMPARE(view->undoCount(), 0);
    QCOMPARE(view->redoCount(), 0);
    QCOMPARE(view->currentObjectIndex(), int(SphereAt));
    QCOMPARE(view->selectedObjectIndices(), before.selection);
    const DocumentState after = view->captureDocumentState();

    // Only what belongs elsewhere is settled: projection display to projectors and cameras,
    // hardware decoding to movies, shading and textures to DXF drawings with a surface.
    for (int i = 0; i < KindCount; ++i) {
        // A copy of the record from before, corrected by the rules below into what the apply
        // should leave. Everything not corrected here must come back unchanged.
        ObjectRecord settled = before.objects[size_t(i)];
        const GuideObject &o = view->object(i);
        // Kinds 3 and 4 are the projectors and cameras, which keep their projection display; all
        // others lose it.
        if (o.kind != 3 && o.kind != 4)
            settled.projection_visible = false;
        // -5 is the source code of a movie.
        if (settled.textureSource != -5)
            settled.texture_movie_hwaccel = false;
        // Kind 7 is a DXF drawing. Without a surface there is nothing to shade or texture, so all
        // of these switches go off together.
        if (o.kind == 7 && !hasDxfSurface(o)) {
            settled.show_shading = settled.flip_normals = settled.texture_visible = false;
            settled.textureSourceEnabled = settled.texture_source_active = false;
        }
        const QStringList expected = scene_test::describeRecord(settled);
        const QStringList got = scene_test::describeRecord(after.objects[size_t(i)]);
        if (expected != got)
            qWarning().noquote() << i << differences(expected, got).join(u'\n');
        QVERIFY(expected == got);
    }
    DocumentState view0 = before, view1 = after;
    // With the objects removed, describeState compares the view-level values alone; the objects
    // were already compared one by one above.
    view0.objects.clear();
    view1.objects.clear();
    QCOMPARE(describeState(view1), describeState(view0));

    // Once settled, an apply gives back exactly what it was given.
    view->applyDocumentState(after);
    QCOMPARE(describeState(view->captureDocumentState()), describeState(after));
    // The next edit starts a new history.
    view->setSelection({BoxAt}, BoxAt);
    view->renameCurrentObject(QStringLiteral("Renamed"));
    // The count of 1 is the rename: changing the selection adds no entry, and nothing from before
    // the apply has come back.
    QCOMPARE(view->undoCount(), 1);
}

void TestDocumentState::clamps_data()
{
    // The want columns are read by name in clamps(), through QTEST or QFETCH, so renaming one here
    // means renaming it there.
    QTest::addColumn<float>("focus");
    QTest::addColumn<float>("wantFocus");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("wantCurrent");
    QTest::addColumn<float>("scaleX");
    QTest::addColumn<float>("scaleY");
    QTest::addColumn<float>("wantScaleX");
    QTest::addColumn<float>("wantScaleY");
    // The scene has three objects, so index 7 becomes 2, the last one. Scales are limited to
    // 0..900: -1 gives 0 and 2000 gives 900.
    QTest::newRow("focus 0, current past the end, scales out of range")
        << 0.0f << 0.001f << 7 << 2 << -1.0f << 2000.0f << 0.0f << 900.0f;
    // The focus distance stops at 100000, and any negative index such as -5 is stored as -1. The
    // scales are in range and must pass unchanged.
    QTest::newRow("far focus, no current object") << 1e9f << 100000.0f << -5 << -1 << 2.0f << 4.0f << 2.0f << 4.0f;
    QTest::newRow("values in range") << 6.5f << 6.5f << 1 << 1 << 0.5f << 900.0f << 0.5f << 900.0f;
}

// Writes out-of-range values into a captured state and checks what the apply makes of them. The
// camera, current object and two scales vary by row, and the remaining fields use one fixed bad
// value each.
void TestDocumentState::clamps()
{
    QFETCH(float, focus);
    QFETCH(int, current);
    QFETCH(float, scaleX);
    QFETCH(float, scaleY);
    view->addBox(QStringLiteral("A"), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
    // The projector sits at index 1 because the throw ratio, lens shift and resolution changed
    // below are read from that object.
    view->addProjector(QStringLiteral("B"), 400, 200, D3D11SceneWidget::ProjectorSourceCode);
    view->addBox(QStringLiteral("C"), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
    DocumentState state = view->captureDocumentState();
    state.camera.focusDistance = focus;
    state.currentObject = current;
    // The current object is checked on its own; it must be taken from currentObject even with an
    // empty selection list.
    state.selection.clear();
    state.objects[1].scale_x = scaleX;
    state.objects[1].scale_y = scaleY;
    state.objects[1].scale_z = 1.0f;
    state.objects[1].uniformScale = 123.0f; // not read
    // The following five values lie outside their ranges: 50 becomes 10, -400 becomes -100, 0
    // pixels becomes 1, port 70000 becomes 65535 and opacity 3 becomes 1.
    state.objects[1].throw_rate = 50.0f;
    state.objects[1].lens_shift_x = -400.0f;
    state.objects[1].projector_resolution_width = 0;
    state.objects[1].tuio_port = 70000;
    state.objects[1].object_opacity = 3.0f;
    view->applyDocumentState(state);

    QTEST(view->focus(), "wantFocus");
    // The reference for zooming has to follow the clamped focus distance, not the raw number from
    // the record.
    QCOMPARE(view->zoomReference(), view->focus());
    QTEST(view->currentObjectIndex(), "wantCurrent");
    const GuideObject &o = view->object(1);
    QTEST(o.scaleX, "wantScaleX");
    QTEST(o.scaleY, "wantScaleY");
    QCOMPARE(o.scaleZ, 1.0f);
    QFETCH(float, wantScaleX);
    QFETCH(float, wantScaleY);
    // In the first row this is (0 + 900 + 1) / 3, about 300.33, so the mean is taken after
    // clamping and the stored 123 has no effect.
    QCOMPARE(o.uniformScale, (wantScaleX + wantScaleY + 1.0f) / 3.0f);
    QCOMPARE(o.throwRatio, 10.0f);
    QCOMPARE(o.lensShiftX, -100.0f);
    QCOMPARE(o.resolutionWidth, 1);
    QCOMPARE(o.tuioPort, 65535);
    QCOMPARE(o.objectOpacity, 1.0f);
    QCOMPARE(view->undoCount(), 0);
}

void TestDocumentState::currentObjectAndLookThroughFollowTheScene()
{
    addEveryKind(*view, guide);
    const DocumentState base = view->captureDocumentState();
    struct Case {
        const char *name;
        int through;
        int wantThrough; // -1: not looking through
    };
    // 99 is clamped to the last index, 17, like the current object is. That object is a DXF
    // drawing and cannot be looked through, so the result is the same as for none.
    const Case cases[] = {
        {"a plane is not looked through", ImagePlaneAt, -1},
        {"a camera is", CameraAt, CameraAt},
        {"a projector is", ProjectorAt, ProjectorAt},
        {"past the end is the last object, a DXF drawing", 99, -1},
        {"none", -1, -1},
    };
    for (const Case &c : cases) {
        // Starts from the untouched capture in each round, so a look-through left over in the view
        // from the case before must be ended by the apply itself.
        DocumentState state = base;
        state.viewThroughObject = c.through;
        view->applyDocumentState(state);
        QVERIFY2(view->lookingThrough() == (c.wantThrough >= 0), c.name);
        QVERIFY2(view->lookThroughObject() == c.wantThrough, c.name);
    }
    // Objects hidden: nothing is current and nothing looked through.
    DocumentState hidden = base;
    hidden.show_objects = false;
    // The camera could be looked through, as the case above shows, so it is the hidden objects
    // alone that prevent it here.
    hidden.viewThroughObject = CameraAt;
    view->applyDocumentState(hidden);
    QVERIFY(!view->objectsShown());
    QVERIFY(!view->lookingThrough());
    QVERIFY(!view->hasCurrentObject());
}

void TestDocumentState::projectorWithoutAPictureShowsItsInfoCard()
{
    addEveryKind(*view, guide);
    DocumentState state = view->captureDocumentState();
    // What the projector's record offers and what must come out. Sources are codes: 2 refers to a
    // guide, -1 is the info card, -3 a still image and -5 a movie.
    struct Case {
        const char *name;
        int source;
        bool withGuide;
        bool withImage;
        bool withPath;
        int wantSource;
        bool wantCard;
    };
    // A source that has nothing to show falls back to -1 and loses its path. The exception is a
    // still image with a file path: it stays at -3 so that the reference is not lost, and shows a
    // different card.
    const Case cases[] = {
        {"guide without its texture or a picture", 2, false, false, true, -1, true},
        {"guide with its texture", 2, true, false, true, 2, false},
        {"guide without its texture, with a stored picture", 2, false, true, true, 2, false},
        {"still image with its picture", -3, false, true, true, -3, false},
        // A file that was not there when the view was read: the card, and its reference.
        // (its card is the missing picture's, below)
        {"still image without a picture keeps its file", -3, false, false, true, -3, true},
        {"still image without a picture or a file", -3, false, false, false, -1, true},
        {"movie without a path", -5, false, false, false, -1, true},
    };
    const QImage still = picture(32, 20, Qt::yellow);
    for (const Case &c : cases) {
        // Every field that decides the outcome is written again in each round, so the cases do not
        // depend on their order although they share one state.
        ObjectRecord &r = state.objects[ProjectorAt];
        r.projectorSource = c.source;
        r.guideImage = c.withGuide ? guide : QSharedPointer<SharedGuideTexture>();
        r.projectorImage = c.withImage ? still : QImage();
        r.projector_image_file_path = c.withPath ? QStringLiteral("/media/still.png") : QString();
        // None of the sources tested here is NDI, so the name has to be cleared in every case.
        r.projector_ndi_source = QStringLiteral("left over");
        r.projector_default_color = QColor(0, 128, 255);
        r.throw_rate = 2.5f;
        r.projector_resolution_width = 1024;
        r.projector_resolution_height = 768;
        view->applyDocumentState(state);
        const GuideObject &p = view->object(ProjectorAt);
        QVERIFY2(p.projectorSource == c.wantSource, c.name);
        QVERIFY2(p.projectorNdiSource.isEmpty(), c.name);
        // Source -3 shows the card for a missing picture with its path, and -1 the projector's
        // info card drawn from the resolution, throw ratio and colour set above.
        if (c.wantCard) {
            QVERIFY2(p.projectorFilePath == (c.wantSource == -3 ? QStringLiteral("/media/still.png") : QString()),
                     c.name);
            QVERIFY2(!p.guideTexture, c.name);
            const QImage card = c.wantSource == -3
                                    ? missingPictureCard(1024, 768, QStringLiteral("/media/still.png"))
                                    : projectorInfoCardImage(1024, 768, 2.5f, QColor(0, 128, 255), true);
            QVERIFY2(live_test::sameCard(p.image, card), c.name);
        } else if (c.withGuide) {
            // With a shared texture in place the object holds no picture of its own.
            QVERIFY2(p.guideTexture == guide && p.image.isNull(), c.name);
        } else {
            QVERIFY2(!p.guideTexture && p.image == still, c.name);
        }
    }
}

// Applies the same state three times: with Spout and NDI sources, with a movie file that does not
// exist, and with one that exists but is empty. Before any frame arrives, each object must show
// the card that fits its source.
void TestDocumentState::liveSourcesGetTheirPlaceholders()
{
    addEveryKind(*view, guide);
    DocumentState state = view->captureDocumentState();
    // These four point into state.objects and are used to edit the state between applies, so
    // nothing may be added to that list while they are in use.
    ObjectRecord &projector = state.objects[ProjectorAt];
    ObjectRecord &camera = state.objects[CameraAt];
    ObjectRecord &poster = state.objects[ImagePlaneAt];
    ObjectRecord &round = state.objects[CylinderAt];
    projector.projectorSource = -2;
    // The surrounding spaces must be trimmed, here and in the other sender and source names below.
    projector.projector_spout_sender = QStringLiteral("  Resolume  ");
    projector.projector_ndi_source = QStringLiteral("not for Spout");
    // A projector's or camera's placeholder is drawn at its resolution, so the two get different
    // sizes to tell their cards apart.
    projector.projector_resolution_width = 800;
    projector.projector_resolution_height = 600;
    camera.projectorSource = -4;
    camera.projector_ndi_source = QStringLiteral(" Studio ");
    camera.projector_resolution_width = 640;
    camera.projector_resolution_height = 480;
    poster.textureSourceEnabled = poster.texture_source_active = true;
    poster.textureSource = -2;
    poster.texture_spout_sender = QStringLiteral(" Sender ");
    round.textureSourceEnabled = round.texture_source_active = true;
    round.textureSource = -4;
    round.texture_ndi_source = QStringLiteral(" Cam ");
    view->applyDocumentState(state);

    const GuideObject &p = view->object(ProjectorAt);
    QCOMPARE(p.projectorSpoutSender, QStringLiteral("Resolume"));
    QVERIFY(p.projectorNdiSource.isEmpty());
    QVERIFY(!p.guideTexture);
    QVERIFY(live_test::sameCard(p.image, spoutPlaceholderImage(800, 600)));
    const GuideObject &c = view->object(CameraAt);
    QCOMPARE(c.projectorNdiSource, QStringLiteral("Studio"));
    QVERIFY(live_test::sameCard(c.image, ndiPlaceholderImage(640, 480)));
    // Surfaces lose their picture; the live update puts the card for their size there.
    const GuideObject &s = view->object(ImagePlaneAt);
    QCOMPARE(s.textureSpoutSender, QStringLiteral("Sender"));
    // A surface has no resolution, so its card is sized from its millimetre size and half extents,
    // unlike the projector's above.
    QVERIFY(live_test::sameCard(s.image, spoutPlaceholderImageForSource(s.widthMm, s.heightMm, s.halfWidth, s.halfHeight, QImage())));
    const GuideObject &w = view->object(CylinderAt);
    QCOMPARE(w.textureNdiSource, QStringLiteral("Cam"));
    QVERIFY(live_test::sameCard(w.image, ndiPlaceholderImageForSource(w.widthMm, w.heightMm, w.halfWidth, w.halfHeight, QImage())));

    // A movie projection and a movie surface show the card of their file until the first
    // picture: missing, with its name, while the file is not there (the decoder picks the
    // file up once it appears); loading while it is. Neither says the codec is to blame.
    projector.projectorSource = -5;
    projector.projector_image_file_path = QStringLiteral("/media/none.mp4");
    poster.textureSource = -5;
    poster.texture_file_path = QStringLiteral("/media/none.mp4");
    view->applyDocumentState(state);
    // The size is the projector's 800 x 600 from the first apply, still in the record. The card
    // names the file without its folder.
    const QImage missingCard = moviePlaceholderImage(800, 600, MovieCard::FileMissing, QStringLiteral("none.mp4"));
    QVERIFY(live_test::sameCard(view->object(ProjectorAt).image, missingCard));
    // The card without a reason must look different; otherwise the check above would pass for any
    // movie card.
    QVERIFY(!live_test::sameCard(view->object(ProjectorAt).image, moviePlaceholderImage(800, 600)));
    QCOMPARE(view->object(ProjectorAt).projectorFilePath, QStringLiteral("/media/none.mp4"));
    const GuideObject &m = view->object(ImagePlaneAt);
    QCOMPARE(m.textureSource, -5);
    QCOMPARE(m.textureFilePath, QStringLiteral("/media/none.mp4"));
    QVERIFY(!m.guideTexture);
    QVERIFY(live_test::sameCard(m.image, moviePlaceholderImageForSource(m.widthMm, m.heightMm, m.halfWidth, m.halfHeight,
                                                                         QImage(), MovieCard::FileMissing,
                                                                         QStringLiteral("none.mp4"))));

    QTemporaryDir folder;
    const QString present = QDir(folder.path()).filePath(QStringLiteral("present.mp4"));
    // Opening for writing creates the file, and closing it at once leaves it empty. It exists,
    // which decides between missing and loading, but has no content to decode.
    QFile file(present);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    poster.texture_file_path = present;
    projector.projector_image_file_path = present;
    // Before a decoder has run, the card depends just on the file being there, so this result is
    // certain, unlike the picture checks after the apply.
    QCOMPARE(movieCardBeforeDecoding(present), MovieCard::Loading);
    view->applyDocumentState(state);
    // The empty file fails at once: on a busy machine its decoder may give up before the
    // apply's own live update, whose card then says so. Never is a present file "missing".
    const auto loadingOrGivenUp = [](const QImage &shown, const QImage &loading, const QImage &givenUp) {
        return live_test::sameCard(shown, loading) || live_test::sameCard(shown, givenUp);
    };
    QVERIFY(loadingOrGivenUp(view->object(ProjectorAt).image,
                             moviePlaceholderImage(800, 600, MovieCard::Loading, present),
                             moviePlaceholderImage(800, 600, MovieCard::Unsupported, present)));
    QVERIFY(loadingOrGivenUp(
        view->object(ImagePlaneAt).image,
        moviePlaceholderImageForSource(m.widthMm, m.heightMm, m.halfWidth, m.halfHeight, QImage(), MovieCard::Loading,
                                       present),
        moviePlaceholderImageForSource(m.widthMm, m.heightMm, m.halfWidth, m.halfHeight, QImage(),
                                       MovieCard::Unsupported, present)));
}

// Checks how an apply rebuilds geometry from records that contradict themselves: several presets
// claimed at once, values out of range, or a closed curve with too few points.
void TestDocumentState::presetsAndCurves()
{
    addEveryKind(*view, guide);
    DocumentState state = view->captureDocumentState();
    // The box record also claims an L shape and a dome: the L shape wins.
    ObjectRecord &crate = state.objects[BoxAt];
    // The record belongs to a plain box. Setting the flag turns the object into an L shape, so the
    // apply can change which preset a mesh has.
    crate.lShapePreset = true;
    crate.domePreset = true;
    crate.box_width = 6000.0f;
    // Sizes are rounded to whole millimetres first: 2400.4 becomes 2400 and the half height 1.2.
    // Without rounding it would be 1.2002 and the check below would fail.
    crate.box_height = 2400.4f;
    crate.box_depth = 3000.0f;
    crate.wall_cylinder_radius = 400.0f;
    crate.lShapeRoundLines = 900;
    // The dome record also claims a sphere: the dome wins.
    state.objects[DomeAt].spherePreset = true;
    // A closed curve of two points comes back open; one of three stays closed.
    ObjectRecord &path = state.objects[CurveAt];
    path.curve_closed = true;
    path.curve_points.resize(2);
    // Changes the live object after the capture. The record has no height to restore, so the apply
    // must put the point back at 0 and not leave 0.25 behind.
    view->object(CurveAt).curvePoints[0].anchor.y = 0.25f;
    view->applyDocumentState(state);

    const GuideObject &l = view->object(BoxAt);
    QVERIFY(l.isLShape);
    QVERIFY(!l.isDome && !l.isHorseshoe && !l.isSphere && !l.isCirclePlane);
    QCOMPARE(l.lShapeHalfWidth, 3.0f);
    QCOMPARE(l.lShapeHalfHeight, 1.2f);
    QCOMPARE(l.lShapeHalfDepth, 1.5f);
    QCOMPARE(l.lShapeCornerRadius, 0.4f);
    QCOMPARE(l.lShapeRoundLines, 512);
    // The mesh itself must have been built again, not just the preset fields set.
    QVERIFY(!l.meshColorVertices.isEmpty());
    QCOMPARE(l.halfWidth, 3.0f);
    const GuideObject &d = view->object(DomeAt);
    QVERIFY(d.isDome && !d.isSphere);

    const GuideObject &c = view->object(CurveAt);
    QCOMPARE(int(c.curvePoints.size()), 2);
    QVERIFY(!c.curveClosed);
    QCOMPARE(c.curvePoints[0].anchor.y, 0.0f); // the height a record does not keep
    QCOMPARE(c.curvePoints[0].anchor.x, -1.0f);

    // Takes the two points now in the scene and adds a third. The record still says closed from
    // above, and with three points the curve may stay so.
    path.curve_points = view->captureDocumentState().objects[CurveAt].curve_points;
    path.curve_points.push_back(path.curve_points.front());
    path.curve_points.back().anchorX = 2.0f;
    view->applyDocumentState(state);
    QVERIFY(view->object(CurveAt).curveClosed);
}

// Applies lists whose length does not match the scene. Records and objects are paired by index,
// surplus records are ignored, and objects without a record are left alone.
void TestDocumentState::longerAndShorterRecordLists()
{
    for (int i = 0; i < 3; ++i)
        view->addBox(QStringLiteral("Box %1").arg(i), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
    const DocumentState original = view->captureDocumentState();

    DocumentState longer = original;
    for (ObjectRecord &r : longer.objects)
        r.translate_x = 5.0f;
    longer.objects.push_back(longer.objects.front());
    longer.objects.push_back(longer.objects.front());
    // Index 4 exists in the record list but not in the scene of three. In the selection it is
    // dropped, leaving {2}, whereas the current object is clamped to the last index, also 2.
    longer.selection = {4, 2};
    longer.currentObject = 4;
    view->applyDocumentState(longer);
    const DocumentState afterLonger = view->captureDocumentState();
    QCOMPARE(view->objectCount(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(view->object(i).positionX, 5.0f);
    QCOMPARE(view->storedSelection(), (std::vector<int>{2}));
    QCOMPARE(view->currentObjectIndex(), 2);

    DocumentState shorter = original;
    shorter.objects.resize(1);
    shorter.objects[0].translate_x = -2.0f;
    // Only spaces, which counts as blank.
    shorter.objects[0].name = QStringLiteral("  ");
    view->applyDocumentState(shorter);
    QCOMPARE(view->object(0).positionX, -2.0f);
    QCOMPARE(view->object(0).name, QStringLiteral("Box 0")); // a blank name keeps the name
    // The objects without a record are left as they were.
    const DocumentState afterShorter = view->captureDocumentState();
    // Compared with the state after the longer list, not with the original: these two objects must
    // still be at x = 5, where the previous apply left them.
    for (size_t i = 1; i < 3; ++i)
        QCOMPARE(scene_test::describeRecord(afterShorter.objects[i]), scene_test::describeRecord(afterLonger.objects[i]));
}

// Gives every record the same set of values and checks which of them each kind accepts, ignores or
// replaces with a default.
void TestDocumentState::perObjectRules()
{
    addEveryKind(*view, guide);
    // Remembered before the apply, so the last check does not depend on which pivot a box starts
    // with.
    const bool boxPivot = view->object(BoxAt).pivotBottomCenter;
    DocumentState state = view->captureDocumentState();
    // The per-object switches are all turned off below, so any frustum still shown must come from
    // this one.
    state.show_projector_frustum = true;
    for (ObjectRecord &r : state.objects) {
        r.show_projector_frustum = false;
        r.textureSourceEnabled = true;
        r.texture_visible = true;
        r.pivot_bottom_center = false;
        // A default-constructed QColor is invalid and must be replaced by the default circle
        // colour.
        r.tuio_circle_color = QColor();
        // Negative angles are wrapped into one turn: -0.5 becomes 2 * pi - 0.5, about 5.783.
        r.texture_uv_rotation = -0.5f;
    }
    // A text of nothing but spaces is replaced by the default text, Comment.
    state.objects[CommentAt].annotation_text = QStringLiteral("   ");
    state.objects[ImagePlaneAt].pivot_bottom_center = false;
    view->applyDocumentState(state);

    for (int i = 0; i < KindCount; ++i) {
        const GuideObject &o = view->object(i);
        // Projectors and cameras, the two kinds that have a frustum to show.
        const bool viewer = o.kind == 3 || o.kind == 4;
        // The view-wide switch of older files shows every frustum.
        QCOMPARE(o.showProjectorFrustum, viewer);
        QCOMPARE(o.tuioCircleColor, QColor(255, 38, 13, 255));
        QVERIFY(scene_test::near(o.textureUvRotation, float(2.0 * std::numbers::pi) - 0.5f));
    }
    // A projector keeps no texture of its own but shows it; a camera hides it.
    QVERIFY(!view->object(ProjectorAt).textureAssigned);
    QVERIFY(view->object(ProjectorAt).textureVisible);
    QVERIFY(!view->object(CameraAt).textureAssigned);
    QVERIFY(!view->object(CameraAt).textureVisible);
    QCOMPARE(view->object(CommentAt).annotationText, QStringLiteral("Comment"));
    // The pivot is a picture's own: a plane takes it, a box ignores it.
    QVERIFY(!view->object(ImagePlaneAt).pivotBottomCenter);
    QCOMPARE(view->object(BoxAt).pivotBottomCenter, boxPivot);
}

// Generates main(), which runs all private slots of the class as tests. The class is declared in a
// source file and uses Q_OBJECT, so the generated moc code has to be included after it.
QTEST_MAIN(TestDocumentState)
#include "tst_document_state.moc"
