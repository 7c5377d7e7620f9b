#include "view3d/Guide3DViewJson.h"

#include "guide/JsonValueReaders.h"
#include "view3d/CalibrationSettingsJson.h"
#include "view3d/Guide3DObjectJson.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTransformVersion = 2;

void readProjectorArray(const QJsonObject &a, Guide3DViewSettings &s)
{
    readJsonInt(a, QStringLiteral("resolution_width"), &s.resolution_width);
    readJsonInt(a, QStringLiteral("resolution_height"), &s.resolution_height);
    readJsonBool(a, QStringLiteral("vertical_projection"), &s.vertical_projection);
    readJsonBool(a, QStringLiteral("floor_projection"), &s.floor_projection);
    readJsonBool(a, QStringLiteral("circle"), &s.circle);
    readJsonDouble(a, QStringLiteral("circle_radius"), &s.circle_radius);
    readJsonDouble(a, QStringLiteral("circle_rotation"), &s.circle_rotation);
    readJsonDouble(a, QStringLiteral("reference_x"), &s.reference_x);
    readJsonDouble(a, QStringLiteral("reference_y"), &s.reference_y);
    readJsonDouble(a, QStringLiteral("throw_ratio"), &s.throw_ratio);
    readJsonInt(a, QStringLiteral("columns"), &s.columns);
    readJsonInt(a, QStringLiteral("rows"), &s.rows);
    readJsonDouble(a, QStringLiteral("lens_shift_x"), &s.lens_shift_x);
    readJsonDouble(a, QStringLiteral("lens_shift_y"), &s.lens_shift_y);
    readJsonDouble(a, QStringLiteral("horizontal_spacing"), &s.horizontal_spacing);
    readJsonDouble(a, QStringLiteral("vertical_spacing"), &s.vertical_spacing);
    readJsonDouble(a, QStringLiteral("height"), &s.height);
    // Older files gave these lengths in millimetres; no array is a hundred metres apart.
    if (s.horizontal_spacing > 100.0)
        s.horizontal_spacing /= 1000.0;
    if (s.vertical_spacing > 100.0)
        s.vertical_spacing /= 1000.0;
    if (std::abs(s.height) > 100.0)
        s.height /= 1000.0;
}

QJsonObject projectorArrayToJson(const Guide3DViewSettings &s)
{
    QJsonObject a;
    a.insert(QStringLiteral("resolution_width"), s.resolution_width);
    a.insert(QStringLiteral("resolution_height"), s.resolution_height);
    a.insert(QStringLiteral("vertical_projection"), s.vertical_projection);
    a.insert(QStringLiteral("floor_projection"), s.floor_projection);
    a.insert(QStringLiteral("circle"), s.circle);
    a.insert(QStringLiteral("circle_radius"), s.circle_radius);
    a.insert(QStringLiteral("circle_rotation"), s.circle_rotation);
    a.insert(QStringLiteral("reference_x"), s.reference_x);
    a.insert(QStringLiteral("reference_y"), s.reference_y);
    a.insert(QStringLiteral("throw_ratio"), s.throw_ratio);
    a.insert(QStringLiteral("columns"), s.columns);
    a.insert(QStringLiteral("rows"), s.rows);
    a.insert(QStringLiteral("lens_shift_x"), s.lens_shift_x);
    a.insert(QStringLiteral("lens_shift_y"), s.lens_shift_y);
    a.insert(QStringLiteral("horizontal_spacing"), s.horizontal_spacing);
    a.insert(QStringLiteral("vertical_spacing"), s.vertical_spacing);
    a.insert(QStringLiteral("height"), s.height);
    return a;
}

// The pose of a view's camera object and of a saved camera view: the same keys and fields.
template <typename Pose>
void readPose(const QJsonObject &o, Pose &p)
{
    readJsonInt(o, QStringLiteral("view_mode"), &p.view_mode);
    readJsonDouble(o, QStringLiteral("view_rotation_x"), &p.view_rotation_x);
    readJsonDouble(o, QStringLiteral("view_rotation_y"), &p.view_rotation_y);
    readJsonDouble(o, QStringLiteral("focus_distance"), &p.focus_distance);
    readJsonDouble(o, QStringLiteral("target_x"), &p.target_x);
    readJsonDouble(o, QStringLiteral("target_y"), &p.target_y);
    readJsonDouble(o, QStringLiteral("target_z"), &p.target_z);
}

template <typename Pose>
void writePose(QJsonObject &o, const Pose &p)
{
    o.insert(QStringLiteral("view_mode"), std::clamp(p.view_mode, 0, 3));
    o.insert(QStringLiteral("view_rotation_x"), p.view_rotation_x);
    o.insert(QStringLiteral("view_rotation_y"), p.view_rotation_y);
    o.insert(QStringLiteral("focus_distance"), p.focus_distance);
    o.insert(QStringLiteral("target_x"), p.target_x);
    o.insert(QStringLiteral("target_y"), p.target_y);
    o.insert(QStringLiteral("target_z"), p.target_z);
}

// A saved view keeps only what it restores of each object: its identity and display flags.
QJsonObject showSettingsToJson(const Guide3DObjectSettings &o)
{
    return QJsonObject{
        {QStringLiteral("guide_index"), o.guide_index},
        {QStringLiteral("name"), o.name},
        {QStringLiteral("visible"), o.visible},
        {QStringLiteral("show_dimensions"), o.show_dimensions},
        {QStringLiteral("show_width_dimension"), o.show_width_dimension},
        {QStringLiteral("show_height_dimension"), o.show_height_dimension},
        {QStringLiteral("show_depth_dimension"), o.show_depth_dimension},
        {QStringLiteral("show_radius_dimension"), o.show_radius_dimension},
        {QStringLiteral("show_circumference_dimension"), o.show_circumference_dimension},
        {QStringLiteral("show_distance_dimension"), o.show_distance_dimension},
        {QStringLiteral("show_shading"), o.show_shading},
        {QStringLiteral("show_wireframe"), o.show_wireframe},
        {QStringLiteral("projection_visible"), o.projection_visible},
        {QStringLiteral("projector_name_visible"), o.projector_name_visible},
        {QStringLiteral("projector_info_text_visible"), o.projector_info_text_visible},
        {QStringLiteral("projector_pixel_footprint_heatmap_visible"), o.projector_pixel_footprint_heatmap_visible},
        {QStringLiteral("projector_brightness_map_visible"), o.projector_brightness_map_visible},
        {QStringLiteral("projector_pixel_footprint_grid_visible"), o.projector_pixel_footprint_grid_visible},
        {QStringLiteral("projector_pixel_footprint_labels_visible"), o.projector_pixel_footprint_labels_visible},
        {QStringLiteral("show_projector_frustum"), o.show_projector_frustum},
        {QStringLiteral("texture_visible"), o.texture_visible},
    };
}

template <typename Record, typename Read>
void readObjectArray(const QJsonValue &value, QList<Record> &list, Read read)
{
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (element.isObject())
            list.append(read(element.toObject()));
    }
}

} // namespace

Guide3DViewSettings guide3DViewSettingsFromJson(const QJsonObject &object)
{
    Guide3DViewSettings s;
    s.valid = true;
    s.three_d_transform_version = 1;
    readJsonInt(object, QStringLiteral("three_d_transform_version"), &s.three_d_transform_version);
    if (s.three_d_transform_version < 2)
        s.three_d_transform_version = 1;

    readJsonString(object, QStringLiteral("title"), &s.title);
    readJsonBool(object, QStringLiteral("show_objects"), &s.show_objects);
    readJsonBool(object, QStringLiteral("grid_visible"), &s.grid_visible);
    readJsonBool(object, QStringLiteral("snap"), &s.snap);
    readJsonBool(object, QStringLiteral("show_projector_frustum"), &s.show_projector_frustum);
    readJsonBool(object, QStringLiteral("document_export_skipped"), &s.document_export_skipped);
    readJsonBool(object, QStringLiteral("show_obj_polygon_lines"), &s.show_obj_polygon_lines);
    readJsonInt(object, QStringLiteral("transform_mode"), &s.transform_mode);
    s.transform_mode = std::clamp(s.transform_mode, 0, 2);
    readJsonInt(object, QStringLiteral("transform_space"), &s.transform_space);
    s.transform_space = std::clamp(s.transform_space, 0, 1);

    readJsonString(object, QStringLiteral("tarvolent_view_mesh_server_ip"), &s.tarvolent_view_mesh_server_ip);
    s.tarvolent_view_mesh_server_ip = endpointAddress(s.tarvolent_view_mesh_server_ip);
    readJsonInt(object, QStringLiteral("tarvolent_view_mesh_server_port"), &s.tarvolent_view_mesh_server_port);
    s.tarvolent_view_mesh_server_port = std::clamp(s.tarvolent_view_mesh_server_port, 1, 65535);
    readJsonString(object, QStringLiteral("tarvolent_view_mesh_player_ip"), &s.tarvolent_view_mesh_player_ip);
    s.tarvolent_view_mesh_player_ip = endpointAddress(s.tarvolent_view_mesh_player_ip);
    readJsonInt(object, QStringLiteral("tarvolent_view_mesh_warp"), &s.tarvolent_view_mesh_warp);
    s.tarvolent_view_mesh_warp = std::clamp(s.tarvolent_view_mesh_warp, 1, 8);

    const QJsonValue array = object.value(QLatin1String("projector_array"));
    if (array.isObject())
        readProjectorArray(array.toObject(), s);

    // The old top-level view mode, overridden by the camera object's own.
    readJsonInt(object, QStringLiteral("camera_view_mode"), &s.view_mode);
    const QJsonValue camera = object.value(QLatin1String("camera"));
    if (camera.isObject())
        readPose(camera.toObject(), s);
    s.view_mode = std::clamp(s.view_mode, 0, 3);

    const QJsonValue cameraViews = object.value(QLatin1String("camera_views"));
    if (cameraViews.isArray())
        readObjectArray(cameraViews, s.camera_views, savedCameraViewFromJson);

    const QJsonValue calibration = object.value(QLatin1String("projector_calibration_settings"));
    if (calibration.isObject())
        s.projector_calibration_settings = guideProjectorCalibrationSettingsFromJson(calibration.toObject());

    const QJsonValue objects = object.value(QLatin1String("objects"));
    if (objects.isArray()) {
        const bool legacyPivots = s.three_d_transform_version == 1;
        readObjectArray(objects, s.objects, [legacyPivots](const QJsonObject &element) {
            Guide3DObjectSettings o = guide3DObjectSettingsFromJson(element);
            // Before version 2 the kind alone decided the pivot, whatever the object said.
            if (legacyPivots) {
                o.pivot_bottom_center = defaultPivotBottomCenter(o.guide_index);
                o.pivotBottomCenterStored = false;
            }
            return o;
        });
    }

    readJsonInt(object, QStringLiteral("projector_camera_view_object_index"), &s.projector_camera_view_object_index);
    if (s.projector_camera_view_object_index < 0 || s.projector_camera_view_object_index >= s.objects.size())
        s.projector_camera_view_object_index = -1;
    return s;
}

QJsonObject guide3DViewSettingsToJson(const Guide3DViewSettings &settings)
{
    const Guide3DViewSettings &s = settings;
    QJsonObject o;
    o.insert(QStringLiteral("three_d_transform_version"), kTransformVersion);
    o.insert(QStringLiteral("title"), s.title);
    o.insert(QStringLiteral("show_objects"), s.show_objects);
    o.insert(QStringLiteral("grid_visible"), s.grid_visible);
    o.insert(QStringLiteral("snap"), s.snap);
    o.insert(QStringLiteral("show_projector_frustum"), s.show_projector_frustum);
    o.insert(QStringLiteral("document_export_skipped"), s.document_export_skipped);
    o.insert(QStringLiteral("show_obj_polygon_lines"), s.show_obj_polygon_lines);
    o.insert(QStringLiteral("transform_mode"), std::clamp(s.transform_mode, 0, 2));
    o.insert(QStringLiteral("transform_space"), std::clamp(s.transform_space, 0, 1));
    o.insert(QStringLiteral("tarvolent_view_mesh_server_ip"), s.tarvolent_view_mesh_server_ip);
    o.insert(QStringLiteral("tarvolent_view_mesh_server_port"), std::clamp(s.tarvolent_view_mesh_server_port, 1, 65535));
    o.insert(QStringLiteral("tarvolent_view_mesh_player_ip"), s.tarvolent_view_mesh_player_ip);
    o.insert(QStringLiteral("tarvolent_view_mesh_warp"), std::clamp(s.tarvolent_view_mesh_warp, 1, 8));
    o.insert(QStringLiteral("projector_array"), projectorArrayToJson(s));
    QJsonObject camera;
    writePose(camera, s);
    o.insert(QStringLiteral("camera"), camera);
    QJsonArray cameraViews;
    for (const SavedCameraView &view : s.camera_views)
        cameraViews.append(savedCameraViewToJson(view));
    o.insert(QStringLiteral("camera_views"), cameraViews);
    o.insert(QStringLiteral("projector_calibration_settings"),
             guideProjectorCalibrationSettingsToJson(s.projector_calibration_settings));
    QJsonArray objects;
    for (const Guide3DObjectSettings &object : s.objects)
        objects.append(guide3DObjectSettingsToJson(object));
    o.insert(QStringLiteral("objects"), objects);
    o.insert(QStringLiteral("projector_camera_view_object_index"), s.projector_camera_view_object_index);
    return o;
}

SavedCameraView savedCameraViewFromJson(const QJsonObject &object)
{
    SavedCameraView v;
    readJsonString(object, QStringLiteral("name"), &v.name);
    readPose(object, v);
    const QJsonValue shows = object.contains(QLatin1String("object_show_settings"))
                                 ? object.value(QLatin1String("object_show_settings"))
                                 : object.value(QLatin1String("projector_objects"));
    readObjectArray(shows, v.object_show_settings, guide3DObjectSettingsFromJson);
    v.view_mode = std::clamp(v.view_mode, 0, 3);
    readJsonInt(object, QStringLiteral("projector_camera_view_object_index"), &v.projector_camera_view_object_index);
    if (v.projector_camera_view_object_index < 0 || v.projector_camera_view_object_index >= v.object_show_settings.size())
        v.projector_camera_view_object_index = -1;
    return v;
}

QJsonObject savedCameraViewToJson(const SavedCameraView &view)
{
    const SavedCameraView &v = view;
    QJsonObject o;
    o.insert(QStringLiteral("name"), v.name);
    writePose(o, v);
    QJsonArray shows;
    for (const Guide3DObjectSettings &object : v.object_show_settings)
        shows.append(showSettingsToJson(object));
    o.insert(QStringLiteral("object_show_settings"), shows);
    // Only a view through a projector carries the key, so that orbit views are written as
    // they always were.
    if (v.projector_camera_view_object_index >= 0)
        o.insert(QStringLiteral("projector_camera_view_object_index"), v.projector_camera_view_object_index);
    return o;
}
