#pragma once
// 3D view records for the document tests: one object of every stored kind with the
// fields that kind fills, in the form a captured view has them, so that writing, reading
// and writing again must give the same bytes.
#include "view3d/Guide3DViewJson.h"
#include "view3d/Guide3DViewSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

namespace view3dfixtures {

inline QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

inline QJsonObject parseObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad fixture %s: %s", text.constData(), qPrintable(error.errorString()));
    return document.object();
}

// The value at "a/b/0" of a written object: member a, its member b, that array's first element.
inline QJsonValue writtenValue(const QJsonObject &written, const QString &path)
{
    QJsonValue value = written;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        value = isIndex ? value.toArray().at(index) : value.toObject().value(part);
    }
    return value;
}

inline Guide3DObjectSettings objectOfKind(int code, const QString &name)
{
    Guide3DObjectSettings o;
    o.guide_index = code;
    o.name = name;
    o.translate_x = 0.1 + 0.2;
    o.translate_y = -1.25;
    o.translate_z = 12345.678;
    o.rotate_y = 3.14159265358979;
    o.scale_x = 1.5;
    o.pivot_bottom_center = defaultPivotBottomCenter(code);
    o.object_opacity = 0.75;
    o.show_depth_dimension = false;
    o.texture_source_active = code >= 0;
    return o;
}

// Every stored kind once, with the groups that kind uses.
inline QList<Guide3DObjectSettings> everyKindObjects(const QString &folder = QString())
{
    const QString base = folder.isEmpty() ? QStringLiteral("/show/media") : folder;
    QList<Guide3DObjectSettings> objects;

    Guide3DObjectSettings guide = objectOfKind(1, QStringLiteral("Guide 2"));
    guide.texture_guide_index = 1;
    guide.plane_width = 4000;
    guide.plane_height = 2500;
    objects.append(guide);

    Guide3DObjectSettings plane = objectOfKind(PlaneKindCode, QStringLiteral("Wall \"north\""));
    plane.plane_width = 6000;
    plane.plane_height = 3000;
    plane.plane_corner_radius = 150;
    plane.plane_u_lines = 12;
    plane.mesh_color = QColor(20, 40, 60);
    plane.texture_source_active = true;
    plane.texture_guide_index = -1;
    plane.texture_file_path = base + QStringLiteral("/wall.png");
    plane.texture_uv_scale_u = 2.0;
    plane.texture_layer_2.guide_index = StoredNdiSource;
    plane.texture_layer_2.ndi_source_name = QStringLiteral("STUDIO (Cam 1)");
    plane.texture_layer_2.tuio = true;
    plane.texture_layer_2.tuio_circle_color = QColor(10, 200, 30, 128);
    plane.receive_tuio = true;
    plane.tuio_port = 3334;
    objects.append(plane);

    Guide3DObjectSettings projector = objectOfKind(ProjectorKindCode, QStringLiteral("Projector 1"));
    projector.throw_rate = 0.82;
    projector.lens_shift_x = -12.5;
    projector.lens_shift_y = 0;
    projector.projector_resolution_width = 3840;
    projector.projector_resolution_height = 2160;
    projector.projector_image_guide_index = StoredProjectionMovieSource;
    projector.projector_image_file_path = base + QStringLiteral("/show.mp4");
    projector.projector_view_output_mode = 2;
    projector.projector_view_output_name = QStringLiteral("Left");
    projector.projector_calibration_output_mode = 1;
    projector.projector_calibration_output_name = QStringLiteral("Cal");
    projector.hasViewMeshSettings = true;
    projector.tarvolent_view_mesh_settings.serverIp = QStringLiteral("10.0.0.5");
    projector.tarvolent_view_mesh_settings.warp = 3;
    projector.hasCalibrationSettings = true;
    projector.projector_calibration_settings.circleSize = 9;
    projector.projector_calibration_settings.uvLutScale = 1.25;
    projector.projector_calibration_settings.outputName = QStringLiteral("Out");
    ProjectorCalibrationMatchSettings match;
    match.target_index = 1;
    match.target_name = QStringLiteral("Wall");
    match.vertex_label = QStringLiteral("V12");
    match.world_x = 1.5;
    match.world_y = 2.0000001;
    match.image_x = 960.5;
    match.image_y = 540;
    match.enabled = false;
    projector.matches = {match, ProjectorCalibrationMatchSettings()};
    projector.image_width = 3840;
    projector.image_height = 2160;
    projector.projector_default_color = QColor(255, 128, 0);
    projector.projector_pixel_footprint_heatmap_visible = true;
    projector.projector_ansi_lumens = 12000;
    projector.projector_pixel_footprint_metric = 2;
    projector.show_projector_frustum = true;
    objects.append(projector);

    Guide3DObjectSettings wall = objectOfKind(CylinderWallKindCode, QStringLiteral("Round wall"));
    wall.wall_cylinder_height = 3000;
    wall.wall_cylinder_radius = 5000;
    wall.wall_cylinder_angle = 270;
    wall.wall_cylinder_v_lines = 96;
    wall.wall_cylinder_top = true;
    wall.wall_cylinder_arc_length_lock = true;
    wall.cylinder_projector_columns = 6;
    wall.cylinder_projector_settings_initialized = true;
    wall.cylinder_projector_rotation_offset = 15;
    objects.append(wall);

    Guide3DObjectSettings person = objectOfKind(PersonKindCode, QStringLiteral("Person 175 cm"));
    person.people_height = 1750;
    person.mesh_color = QColor(200, 200, 200);
    objects.append(person);

    Guide3DObjectSettings obj = objectOfKind(ObjMeshKindCode, QStringLiteral("Statue"));
    obj.obj_path = base + QStringLiteral("/statue.obj");
    obj.obj_source_center_valid = true;
    obj.obj_source_center_x = 0.5;
    obj.obj_source_center_z = -2;
    obj.box_width = 812.5;
    obj.show_wireframe = true;
    obj.wireframe_thickness = 2.5;
    obj.texture_source_active = true;
    obj.texture_guide_index = StoredSpoutSource;
    obj.texture_spout_sender = QStringLiteral("Resolume");
    obj.texture_spout_adapter = QStringLiteral("GPU 0");
    objects.append(obj);

    Guide3DObjectSettings box = objectOfKind(BoxKindCode, QStringLiteral("Box"));
    box.box_width = 2000;
    box.box_corner_radius = 100;
    box.box_round_lines = 12;
    box.box_top = false;
    objects.append(box);

    Guide3DObjectSettings horseshoe = objectOfKind(HorseshoeKindCode, QStringLiteral("Horseshoe"));
    horseshoe.wall_cylinder_radius = 800;
    horseshoe.horseshoe_floor = true;
    horseshoe.horseshoe_wall = true;
    horseshoe.horseshoe_rotation_x = 0.25;
    horseshoe.horseshoe_u_lines = 4;
    horseshoe.horseshoe_projector_columns = 3;
    objects.append(horseshoe);

    Guide3DObjectSettings distance = objectOfKind(DistanceMeasureKindCode, QStringLiteral("Distance"));
    distance.hasDistancePoints = true;
    distance.distance_start_x = -2;
    distance.distance_end_x = 3.5;
    distance.distance_end_y = 1;
    distance.box_width = 5590;
    distance.box_height = 1;
    distance.box_depth = 1;
    objects.append(distance);

    Guide3DObjectSettings comment = objectOfKind(CommentKindCode, QStringLiteral("Note"));
    comment.annotation_text = QStringLiteral("Check the seam\n이음새 확인");
    comment.hasAnnotationLabelOffset = true;
    comment.annotation_label_offset_x = 1.1;
    comment.annotation_circle_scale = 2;
    comment.annotation_label_scale = 1.5;
    comment.annotation_label_scale_x = 1.5;
    comment.annotation_label_scale_y = 3;
    comment.annotation_label_font_scale = 40;
    objects.append(comment);

    Guide3DObjectSettings dxf = objectOfKind(DxfKindCode, QStringLiteral("Floor plan"));
    dxf.obj_path = base + QStringLiteral("/plan.dxf");
    dxf.dxf_line_thickness = 20;
    dxf.dxf_extrude = 2500;
    dxf.mesh_color = QColor(238, 178, 70);
    objects.append(dxf);

    Guide3DObjectSettings image = objectOfKind(ImagePlaneKindCode, QStringLiteral("Poster"));
    image.obj_path = base + QStringLiteral("/poster.jpg");
    image.plane_width = 1189;
    image.plane_height = 841;
    image.texture_source_active = true;
    objects.append(image);

    Guide3DObjectSettings curve = objectOfKind(CurveKindCode, QStringLiteral("Curve"));
    curve.curve_extrude = 1200;
    curve.curve_closed = true;
    curve.curve_top = true;
    CurveMaskPoint a;
    a.anchor = QPointF(0, 0);
    a.inHandle = QPointF(-0.5, 0.25);
    a.outHandle = QPointF(0.5, -0.25);
    a.handles_broken = false;
    CurveMaskPoint b;
    b.anchor = QPointF(2, 1);
    b.inHandle = b.anchor;
    b.outHandle = b.anchor;
    b.handles_broken = true;
    b.handles_linear = true;
    CurveMaskPoint c;
    c.anchor = QPointF(1, 3);
    c.handles_broken = false;
    curve.curve_points = {a, b, c};
    objects.append(curve);

    Guide3DObjectSettings camera = objectOfKind(CameraKindCode, QStringLiteral("Camera"));
    camera.throw_rate = 1.2;
    camera.projector_image_guide_index = StoredNdiSource;
    camera.projector_ndi_source = QStringLiteral("CAM (main)");
    camera.projector_flip_h = true;
    objects.append(camera);

    Guide3DObjectSettings lshape = objectOfKind(LShapeKindCode, QStringLiteral("L shape"));
    lshape.wall_cylinder_radius = 250;
    lshape.horseshoe_u_lines = 2;
    lshape.horseshoe_v_lines = 3;
    lshape.horseshoe_round_u_lines = 8;
    objects.append(lshape);

    Guide3DObjectSettings dome = objectOfKind(DomeKindCode, QStringLiteral("Dome"));
    dome.wall_cylinder_radius = 7500;
    dome.box_u_lines = 64;
    dome.box_v_lines = 16;
    dome.texture_source_active = true;
    dome.texture_guide_index = StoredTextureMovieSource;
    dome.texture_file_path = base + QStringLiteral("/dome.mov");
    dome.texture_movie_hwaccel = false;
    objects.append(dome);

    Guide3DObjectSettings sphere = objectOfKind(SphereKindCode, QStringLiteral("Sphere"));
    sphere.wall_cylinder_radius = 1000;
    sphere.sphere_u_start = 10;
    sphere.sphere_u_end = 350;
    sphere.sphere_v_end = 90;
    objects.append(sphere);

    Guide3DObjectSettings circle = objectOfKind(CirclePlaneKindCode, QStringLiteral("Circle"));
    circle.wall_cylinder_radius = 3000;
    circle.circle_plane_mode = 1;
    circle.circle_plane_hole_radius = 500;
    circle.circle_plane_angle = 180;
    circle.circle_plane_polar_u_flipped = true;
    circle.uv_rotation = 1.5707963267948966;
    objects.append(circle);
    return objects;
}

inline SavedCameraView savedViewOf(const QList<Guide3DObjectSettings> &objects, const QString &name)
{
    SavedCameraView view;
    view.name = name;
    view.view_mode = 3;
    view.view_rotation_x = 0.6000000238418579;
    view.focus_distance = 12.5;
    view.target_y = 1.75;
    for (const Guide3DObjectSettings &object : objects) {
        Guide3DObjectSettings shown;
        shown.guide_index = object.guide_index;
        shown.name = object.name;
        shown.visible = object.guide_index != BoxKindCode;
        shown.show_wireframe = object.show_wireframe;
        shown.projection_visible = object.guide_index != ProjectorKindCode;
        view.object_show_settings.append(shown);
    }
    return view;
}

inline Guide3DViewSettings everyKindView(const QString &folder = QString())
{
    Guide3DViewSettings view;
    view.valid = true;
    view.title = QStringLiteral("Hall 3D");
    view.document_export_skipped = true;
    view.snap = true;
    view.show_projector_frustum = true;
    view.transform_mode = 1;
    view.transform_space = 1;
    view.view_mode = 0;
    view.view_rotation_x = 0.35;
    view.view_rotation_y = -1.2;
    view.focus_distance = 18.5;
    view.target_x = 1;
    view.target_y = 1.5;
    view.tarvolent_view_mesh_server_ip = QStringLiteral("192.168.1.20");
    view.tarvolent_view_mesh_warp = 2;
    view.resolution_width = 3840;
    view.resolution_height = 2160;
    view.circle = true;
    view.circle_radius = 6.5;
    view.circle_rotation = 30;
    view.columns = 4;
    view.rows = 2;
    view.horizontal_spacing = 2.5;
    view.height = 4;
    view.projector_calibration_settings.serverEnabled = true;
    view.projector_calibration_settings.uvLutAaSamples = 3;
    view.objects = everyKindObjects(folder);
    view.camera_views = {savedViewOf(view.objects, QStringLiteral("Top")), SavedCameraView()};
    view.projector_camera_view_object_index = 2;
    return view;
}

} // namespace view3dfixtures
