// A live scene's document state: what a capture takes of the view and of every kind of
// object.
#include <QtTest>

#include "tests/scene/document_state_text.h"
#include "tests/scene/scene_guide_texture.h"
#include "tests/scene/scene_widget_probe.h"

#include "scene/core/SceneDocumentState.h"

#include <QImage>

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
    int &modeBeforeLookThrough() { return viewModeBeforeLookThrough; }
    SavedViewModeCamera &savedPose(int mode) { return savedViewModeCameras[size_t(mode)]; }
    int hoveredGizmoHandle() const { return activeGizmoHandle; }
};

// The order of every kind the scene's add operations make; a scene built twice by it has
// the same objects at the same indices.
enum EveryKind {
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

QImage picture(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    image.setPixelColor(0, 0, Qt::white); // not uniform, so a flip would show
    return image;
}

void addEveryKind(SceneProbe &view, const QSharedPointer<SharedGuideTexture> &guide)
{
    using W = D3D11SceneWidget;
    view.addGuideImage(guide, QStringLiteral("Guide"), 4000, 2500, 3, 0.0f, false, 8, 5);
    view.addImagePlane(picture(40, 20, Qt::darkGreen), QStringLiteral("Poster"), 2000, 1000, W::PlaneSourceCode,
                       0.0f, true, QStringLiteral("/pictures/poster.png"), 0, 0);
    view.addImageObject(QStringLiteral("/pictures/missing.png"), QStringLiteral("Missing"), 1200, 800,
                        W::ImageFileSourceCode, true);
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

    // The curve gets three points, with heights a record does not keep.
    D3D11SceneWidget::CurvePoint a, b, c;
    a.anchor = {-1.0f, 0.25f, 0.0f};
    a.inHandle = {-1.2f, 0.0f, -0.2f};
    a.outHandle = {-0.8f, 0.0f, 0.2f};
    b.anchor = {0.0f, 0.0f, 1.0f};
    b.inHandle = {-0.3f, 0.5f, 1.0f};
    b.outHandle = {0.3f, 0.0f, 1.0f};
    b.handlesBroken = true;
    c.anchor = {1.0f, 0.0f, 0.0f};
    c.inHandle = c.outHandle = c.anchor;
    c.handlesLinear = true;
    GuideObject &curve = view.object(CurveAt);
    curve.curvePoints = {a, b, c};
    curve.curveExtrude = 500.0f;
    curve.fitCurveBounds();
}

} // namespace

class TestDocumentState : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyScene();
    void viewFlagsModesAndSelection();
    void everyKind();
    void picturesAndProjection();
    void lookThroughStoresTheCameraToReturnTo();

private:
    std::unique_ptr<DocumentProbe> makeView();
    std::unique_ptr<DocumentProbe> view;
    QSharedPointer<SharedGuideTexture> guide;
};

std::unique_ptr<DocumentProbe> TestDocumentState::makeView()
{
    auto probe = std::make_unique<DocumentProbe>();
    probe->resize(720, 480);
    probe->show();
    if (!QTest::qWaitForWindowExposed(probe.get()))
        return {};
    return probe;
}

void TestDocumentState::init()
{
    view = makeView();
    QVERIFY(view);
    QTRY_VERIFY(view->isDirect3DReady());
    guide = scene_test::sharedGuide(view->device(), picture(64, 40, Qt::blue));
    QVERIFY(guide);
}

void TestDocumentState::cleanup()
{
    guide.reset();
    view.reset();
}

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

void TestDocumentState::viewFlagsModesAndSelection()
{
    addEveryKind(*view, guide);
    view->setGridVisible(false);
    view->setSnapToObjects(true);
    view->setTransformMode(D3D11SceneWidget::Scale);
    view->setTransformSpace(1);
    view->object(ProjectorAt).showProjectorFrustum = true;
    view->setSelection({BoxAt, ProjectorAt}, ProjectorAt);
    CameraState camera;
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
    QCOMPARE(int(state.objects.capacity()), int(KindCount));

    // A capture changes nothing: the same scene gives the same lines again.
    QCOMPARE(describeState(view->captureDocumentState()), describeState(state));
}

void TestDocumentState::everyKind()
{
    addEveryKind(*view, guide);
    // A plane whose millimetre width was never stored takes it from its half extent.
    view->object(ImagePlaneAt).widthMm = 0;
    view->object(ImagePlaneAt).halfWidth = 0.7503f;
    view->object(ImagePlaneAt).planeCornerRadius = 0.125f;
    view->object(ImagePlaneAt).planeRoundLines = 900;
    // Both ends of the distance measure on one point.
    GuideObject &span = view->object(DistanceAt);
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
        const bool mesh = o.kind == 6;
        QCOMPARE(r[i].horseshoePreset, mesh && o.isHorseshoe);
        QCOMPARE(r[i].domePreset, mesh && o.isDome);
        if (o.kind <= 5 || o.kind == 10) {
            QCOMPARE(r[i].box_width, 0.0f);
            QCOMPARE(r[i].box_height, 0.0f);
            QCOMPARE(r[i].box_depth, 0.0f);
        }
        if (o.kind != 2)
            QVERIFY(!r[i].wall_cylinder_wall && !r[i].wall_cylinder_top && !r[i].wall_cylinder_floor);
    }

    // Guide image: created with its pivot at the centre, its guide shared.
    QCOMPARE(view->object(GuideAt).kind, 0);
    QVERIFY(!r[GuideAt].pivot_bottom_center);
    QCOMPARE(r[GuideAt].plane_width, 4000.0f);
    QCOMPARE(r[GuideAt].plane_height, 2500.0f);
    QCOMPARE(r[GuideAt].guideImage, guide);
    QCOMPARE(r[GuideAt].guideULines, view->object(GuideAt).guideULines);
    QCOMPARE(r[GuideAt].plane_corner_radius, 0.0f);

    // Plane: width from the half extent to the nearest millimetre, corner and lines.
    QCOMPARE(view->object(ImagePlaneAt).kind, 1);
    QCOMPARE(r[ImagePlaneAt].plane_width, 1501.0f);
    QCOMPARE(r[ImagePlaneAt].plane_height, 1000.0f);
    QCOMPARE(r[ImagePlaneAt].plane_corner_radius, 125.0f);
    QCOMPARE(r[ImagePlaneAt].plane_round_lines, 512);
    QCOMPARE(r[ImagePlaneAt].obj_path, QStringLiteral("/pictures/poster.png"));
    QCOMPARE(r[ImageFileAt].obj_path, QStringLiteral("/pictures/missing.png"));

    // Cylinder wall: the radius that gives the stored arc length at the stored angle.
    const GuideObject &round = view->object(CylinderAt);
    QCOMPARE(r[CylinderAt].wall_cylinder_height, 2500.0f);
    QCOMPARE(r[CylinderAt].wall_cylinder_radius, float(round.widthMm / (std::numbers::pi / 2.0)));
    QVERIFY(std::abs(r[CylinderAt].wall_cylinder_radius - 2000.0f) < 1.0f);
    QVERIFY(r[CylinderAt].wall_cylinder_wall);
    QCOMPARE(r[CylinderAt].wall_cylinder_v_lines, round.cylinderVLines);

    // Mesh presets: each writes its own fields and sizes.
    const GuideObject &shoe = view->object(HorseshoeAt);
    QVERIFY(r[HorseshoeAt].horseshoePreset && !r[HorseshoeAt].lShapePreset);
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
    QCOMPARE(r[CirclePlaneAt].circlePlaneRadius, disc.circlePlaneRadius);
    QCOMPARE(r[CirclePlaneAt].circlePlaneHoleRadius, disc.circlePlaneHoleRadius);
    QCOMPARE(r[CirclePlaneAt].box_width, disc.circlePlaneRadius * 2000.0f);
    QCOMPARE(r[CirclePlaneAt].box_height, disc.circlePlaneRadius * 2000.0f);
    QCOMPARE(r[CirclePlaneAt].box_depth, 1.0f);
    QCOMPARE(r[CirclePlaneAt].circle_plane_mode, 1);
    QCOMPARE(r[CirclePlaneAt].circle_plane_angle, 270.0f);

    // Box and the file meshes: sizes from the half extents, at least 1 mm.
    const GuideObject &crate = view->object(BoxAt);
    QCOMPARE(r[BoxAt].box_width, 1200.0f);
    QCOMPARE(r[BoxAt].box_height, 900.0f);
    QCOMPARE(r[BoxAt].box_depth, 600.0f);
    QCOMPARE(r[BoxAt].box_wall, crate.boxWall);
    QVERIFY(!r[ObjAt].horseshoePreset && !r[ObjAt].lShapePreset && !r[ObjAt].domePreset);
    QCOMPARE(r[ObjAt].obj_path, view->object(ObjAt).sourceFilePath);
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

void TestDocumentState::picturesAndProjection()
{
    addEveryKind(*view, guide);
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
    projector.viewOutputMode = 7;
    projector.viewOutputName = QStringLiteral("Out");
    projector.calibrationOutputMode = 2;
    projector.hasViewMeshSettings = true;
    projector.viewMeshSettings = {QStringLiteral("  10.0.0.5 "), 5000, QString(), 12};
    projector.pixelFootprint.ansiLumens = 9000.0f;
    projector.calibrationMatches.push_back({1, QStringLiteral("Wall"), QStringLiteral("A"), 1, 2, 3, 40, 50, false});
    projector.calibrationImageWidth = 800;

    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool textureImage;
        bool projectorImage;
    };
    const QImage still = picture(30, 20, Qt::red);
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
        QVERIFY2(state.objects[CameraAt].projectorImage.isNull(), c.name);
        if (c.textureImage)
            QCOMPARE(p.textureImage.cacheKey(), poster.image.cacheKey()); // shared, not copied
        if (c.projectorImage)
            QCOMPARE(q.projectorImage.cacheKey(), projector.image.cacheKey());

        QVERIFY(p.texture_layer_2.sourceEnabled);
        QCOMPARE(p.texture_layer_2.source, -4);
        QCOMPARE(p.texture_layer_2.ndi_source_name, QStringLiteral("Studio"));
        QCOMPARE(p.texture_layer_2.tuio_circle_color, QColor(1, 2, 3, 40));
        QCOMPARE(p.texture_layer_2.uv_rotation, 1.5f);
        QCOMPARE(p.texture_layer_2.guideImage, guide);
        QCOMPARE(q.projector_view_output_mode, 0);
        QCOMPARE(q.projector_view_output_name, QStringLiteral("Out"));
        QCOMPARE(q.projector_calibration_output_mode, 2);
        QVERIFY(q.hasViewMeshSettings);
        QCOMPARE(q.tarvolent_view_mesh_settings.serverIp, QStringLiteral("10.0.0.5"));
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
    view->savedPose(3) = {};
    state = view->captureDocumentState();
    QCOMPARE(state.camera.viewMode, 7);
    QCOMPARE(state.camera.focusDistance, through.focusDistance);
    QCOMPARE(state.camera.rotationY, through.rotationY);

    view->savedPose(3) = {D3D11SceneWidget::Top, 1.0f, 0.5f, 20.0f, 1.0f, 2.0f, 3.0f, true};
    state = view->captureDocumentState();
    QCOMPARE(state.camera.viewMode, int(D3D11SceneWidget::Top));
    QCOMPARE(state.camera.focusDistance, 20.0f);
    QCOMPARE(state.camera.targetZ, 3.0f);

    view->leaveProjectorView();
    QCOMPARE(view->captureDocumentState().viewThroughObject, -1);
}

QTEST_MAIN(TestDocumentState)
#include "tst_document_state.moc"
