#include "view3d/Guide3DObjectJson.h"

#include "guide/JsonValueReaders.h"
#include "view3d/CalibrationSettingsJson.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

// A colour member: the text of a string (nothing for any other type), taken when it parses.
void readJsonColor(const QJsonObject &object, const QString &key, QColor *target)
{
    const QColor parsed = QColor::fromString(object.value(key).toString());
    if (parsed.isValid())
        *target = parsed;
}

bool differsFromOne(double value)
{
    return std::abs(value - 1.0) > 0.0001;
}

bool isNonZero(double value)
{
    return std::abs(value) > 0.0001;
}

// Reading and writing share the key names; `o` is the object read or written.
struct Reader {
    const QJsonObject &o;
    void b(const char *key, bool *target) const { readJsonBool(o, QLatin1String(key), target); }
    void i(const char *key, int *target) const { readJsonInt(o, QLatin1String(key), target); }
    void d(const char *key, double *target) const { readJsonDouble(o, QLatin1String(key), target); }
    void s(const char *key, QString *target) const { readJsonString(o, QLatin1String(key), target); }
    void c(const char *key, QColor *target) const { readJsonColor(o, QLatin1String(key), target); }
    bool has(const char *key) const { return o.contains(QLatin1String(key)); }
};

// Writes every member that a field list names, for the records stored whole.
struct Writer {
    QJsonObject &o;
    template <class T>
    void put(const char *key, const T &value) const
    {
        o.insert(QString::fromLatin1(key), value);
    }
    void b(const char *key, const bool *value) const { put(key, *value); }
    void i(const char *key, const int *value) const { put(key, *value); }
    void d(const char *key, const double *value) const { put(key, *value); }
    void s(const char *key, const QString *value) const { put(key, *value); }
    // The colours of these records keep their alpha.
    void c(const char *key, const QColor *value) const { put(key, value->name(QColor::HexArgb)); }
};

// The one field list of layer 2 that reading and writing share; `Layer` is const when writing.
template <class Io, class Layer>
void textureLayer2Fields(const Io &io, Layer &l)
{
    io.b("visible", &l.visible);
    io.i("guide_index", &l.guide_index);
    io.s("file_path", &l.file_path);
    io.s("spout_sender_name", &l.spout_sender_name);
    io.s("spout_adapter_name", &l.spout_adapter_name);
    io.s("ndi_source_name", &l.ndi_source_name);
    io.b("movie_hardware_acceleration", &l.movie_hardware_acceleration);
    io.b("tuio", &l.tuio);
    io.i("tuio_port", &l.tuio_port);
    io.i("tuio_max_touches", &l.tuio_max_touches);
    io.d("tuio_circle_size_meters", &l.tuio_circle_size_meters);
    io.c("tuio_circle_color", &l.tuio_circle_color);
    io.d("tuio_circle_opacity", &l.tuio_circle_opacity);
    io.d("uv_offset_u", &l.uv_offset_u);
    io.d("uv_offset_v", &l.uv_offset_v);
    io.d("uv_scale_u", &l.uv_scale_u);
    io.d("uv_scale_v", &l.uv_scale_v);
    io.d("uv_rotation", &l.uv_rotation);
}

Guide3DTextureLayer2Settings textureLayer2FromJson(const QJsonObject &object)
{
    Guide3DTextureLayer2Settings l;
    textureLayer2Fields(Reader{object}, l);
    return l;
}

QJsonObject textureLayer2ToJson(const Guide3DTextureLayer2Settings &l)
{
    QJsonObject o;
    textureLayer2Fields(Writer{o}, l);
    return o;
}

// The field list of a calibration match, shared as layer 2's is.
template <class Io, class Match>
void matchFields(const Io &io, Match &m)
{
    io.i("target_index", &m.target_index);
    io.s("target_name", &m.target_name);
    io.s("vertex_label", &m.vertex_label);
    io.d("world_x", &m.world_x);
    io.d("world_y", &m.world_y);
    io.d("world_z", &m.world_z);
    io.d("image_x", &m.image_x);
    io.d("image_y", &m.image_y);
    io.b("enabled", &m.enabled);
}

ProjectorCalibrationMatchSettings matchFromJson(const QJsonObject &object)
{
    ProjectorCalibrationMatchSettings m;
    matchFields(Reader{object}, m);
    return m;
}

QJsonObject matchToJson(const ProjectorCalibrationMatchSettings &m)
{
    QJsonObject o;
    matchFields(Writer{o}, m);
    return o;
}

void readProjectorCalibration(const QJsonObject &object, Guide3DObjectSettings &s)
{
    const QJsonValue value = object.value(QLatin1String("projector_calibration"));
    if (!value.isObject())
        return;
    const QJsonObject calibration = value.toObject();
    const Reader r{calibration};
    r.i("image_width", &s.image_width);
    r.i("image_height", &s.image_height);
    s.matches.clear();
    const QJsonArray matches = calibration.value(QLatin1String("matches")).toArray();
    s.matches.reserve(matches.size());
    for (const QJsonValue &element : matches) {
        if (element.isObject())
            s.matches.append(matchFromJson(element.toObject()));
    }
}

CurveMaskPoint curvePointFromJson(const QJsonValue &element)
{
    CurveMaskPoint point;
    point.handles_broken = false;
    point.handles_linear = false;
    if (!element.isObject())
        return point;
    const Reader r{element.toObject()};
    double ax = 0, az = 0, ix = 0, iz = 0, ox = 0, oz = 0;
    r.d("anchor_x", &ax);
    r.d("anchor_z", &az);
    r.d("in_handle_x", &ix);
    r.d("in_handle_z", &iz);
    r.d("out_handle_x", &ox);
    r.d("out_handle_z", &oz);
    r.b("handles_broken", &point.handles_broken);
    r.b("handles_linear", &point.handles_linear);
    point.anchor = QPointF(ax, az);
    point.inHandle = QPointF(ix, iz);
    point.outHandle = QPointF(ox, oz);
    return point;
}

QJsonObject curvePointToJson(const CurveMaskPoint &point)
{
    QJsonObject o;
    o.insert(QStringLiteral("anchor_x"), point.anchor.x());
    o.insert(QStringLiteral("anchor_z"), point.anchor.y());
    o.insert(QStringLiteral("in_handle_x"), point.inHandle.x());
    o.insert(QStringLiteral("in_handle_z"), point.inHandle.y());
    o.insert(QStringLiteral("out_handle_x"), point.outHandle.x());
    o.insert(QStringLiteral("out_handle_z"), point.outHandle.y());
    o.insert(QStringLiteral("handles_broken"), point.handles_broken);
    o.insert(QStringLiteral("handles_linear"), point.handles_linear);
    return o;
}

// The clamps that wait until every member is read.
void clampAfterReading(Guide3DObjectSettings &s, bool hasScaleX, bool hasScaleY)
{
    s.plane_width = std::max(0.0, s.plane_width);
    s.plane_height = std::max(0.0, s.plane_height);
    s.image_width = std::clamp(s.image_width, 0, 16384);
    s.image_height = std::clamp(s.image_height, 0, 16384);
    s.projector_calibration_output_mode = std::clamp(s.projector_calibration_output_mode, 0, 2);
    s.projector_calibration_output_name = s.projector_calibration_output_name.trimmed();
    s.plane_round_lines = std::clamp(s.plane_round_lines, 0, 512);
    s.plane_u_lines = std::clamp(s.plane_u_lines, 0, 512);
    s.plane_v_lines = std::clamp(s.plane_v_lines, 0, 512);
    s.people_height = std::max(0.0, s.people_height);
    s.wall_cylinder_height = std::max(0.0, s.wall_cylinder_height);
    s.wall_cylinder_angle = std::clamp(s.wall_cylinder_angle, 1.0, 360.0);
    s.wall_cylinder_radius = std::max(0.0, s.wall_cylinder_radius);
    s.wall_cylinder_u_lines = std::clamp(s.wall_cylinder_u_lines, 0, 512);
    s.wall_cylinder_v_lines = s.wall_cylinder_v_lines <= 0 ? 72 : std::clamp(s.wall_cylinder_v_lines, 1, 512);
    if (!s.wall_cylinder_wall && !s.wall_cylinder_top && !s.wall_cylinder_floor)
        s.wall_cylinder_wall = true;
    s.box_width = std::max(0.0, s.box_width);
    s.box_height = std::max(0.0, s.box_height);
    s.box_depth = std::max(0.0, s.box_depth);
    s.box_corner_radius = std::clamp(s.box_corner_radius, 0.0, 100000.0);
    s.box_u_lines = std::clamp(s.box_u_lines, 0, 512);
    s.box_v_lines = std::clamp(s.box_v_lines, 0, 512);
    s.box_round_lines = std::clamp(s.box_round_lines, 0, 512);
    if (!s.box_wall && !s.box_top && !s.box_floor)
        s.box_wall = true;
    s.horseshoe_u_lines = std::clamp(s.horseshoe_u_lines, 0, 512);
    s.horseshoe_v_lines = std::clamp(s.horseshoe_v_lines, 0, 512);
    s.horseshoe_round_u_lines = std::clamp(s.horseshoe_round_u_lines, 0, 512);
    s.object_opacity = std::clamp(s.object_opacity, 0.0, 1.0);
    s.projection_opacity = std::clamp(s.projection_opacity, 0.0, 1.0);
    s.annotation_circle_scale = std::clamp(s.annotation_circle_scale, 0.25, 8.0);
    s.annotation_label_scale = std::clamp(s.annotation_label_scale, 0.25, 8.0);
    if (!hasScaleX)
        s.annotation_label_scale_x = s.annotation_label_scale;
    if (!hasScaleY)
        s.annotation_label_scale_y = s.annotation_label_scale;
    s.annotation_label_scale_x = std::clamp(s.annotation_label_scale_x, 0.25, 8.0);
    s.annotation_label_scale_y = std::clamp(s.annotation_label_scale_y, 0.25, 8.0);
    s.annotation_label_font_scale = std::clamp(s.annotation_label_font_scale, 0.25, 100.0);
    s.dxf_line_thickness = std::clamp(s.dxf_line_thickness, 0.0, 10000.0);
    s.dxf_extrude = std::clamp(s.dxf_extrude, 0.0, 100000.0);
    s.curve_extrude = std::clamp(s.curve_extrude, 0.0, 100000.0);
}

} // namespace

Guide3DObjectSettings guide3DObjectSettingsFromJson(const QJsonObject &object)
{
    Guide3DObjectSettings s;
    const Reader r{object};

    r.i("guide_index", &s.guide_index);
    r.s("name", &s.name);
    r.d("translate_x", &s.translate_x);
    r.d("translate_y", &s.translate_y);
    r.d("translate_z", &s.translate_z);
    r.d("rotate_x", &s.rotate_x);
    r.d("rotate_y", &s.rotate_y);
    r.d("rotate_z", &s.rotate_z);
    r.d("scale_x", &s.scale_x);
    r.d("scale_y", &s.scale_y);
    r.d("scale_z", &s.scale_z);
    r.b("visible", &s.visible);
    r.d("object_opacity", &s.object_opacity);
    r.b("show_dimensions", &s.show_dimensions);
    r.b("show_width_dimension", &s.show_width_dimension);
    r.b("show_height_dimension", &s.show_height_dimension);
    r.b("show_depth_dimension", &s.show_depth_dimension);
    r.b("show_radius_dimension", &s.show_radius_dimension);
    r.b("show_circumference_dimension", &s.show_circumference_dimension);
    r.b("show_distance_dimension", &s.show_distance_dimension);
    r.b("show_shading", &s.show_shading);
    r.b("flip_normals", &s.flip_normals);
    r.b("show_wireframe", &s.show_wireframe);
    r.b("receive_tuio", &s.receive_tuio);
    r.i("tuio_port", &s.tuio_port);
    r.i("tuio_max_touches", &s.tuio_max_touches);
    r.d("tuio_circle_size_m", &s.tuio_circle_size_m);
    r.c("tuio_circle_color", &s.tuio_circle_color);
    r.d("tuio_circle_opacity", &s.tuio_circle_opacity);
    r.d("wireframe_thickness", &s.wireframe_thickness);
    s.wireframe_thickness = std::clamp(s.wireframe_thickness, 1.0, 32.0);

    r.d("throw_rate", &s.throw_rate);
    r.d("projection_opacity", &s.projection_opacity);
    r.b("projection_visible", &s.projection_visible);
    r.b("projector_flip_h", &s.projector_flip_h);
    r.b("projector_flip_v", &s.projector_flip_v);
    r.b("projector_rotate_180", &s.projector_rotate_180);
    r.b("projector_name_visible", &s.projector_name_visible);
    r.b("projector_info_text_visible", &s.projector_info_text_visible);
    r.b("projector_pixel_footprint_heatmap_visible", &s.projector_pixel_footprint_heatmap_visible);
    r.b("projector_brightness_map_visible", &s.projector_brightness_map_visible);
    r.d("projector_ansi_lumens", &s.projector_ansi_lumens);
    s.projector_ansi_lumens = std::clamp(s.projector_ansi_lumens, 1.0, 1000000.0);
    r.b("projector_pixel_footprint_grid_visible", &s.projector_pixel_footprint_grid_visible);
    r.b("projector_pixel_footprint_labels_visible", &s.projector_pixel_footprint_labels_visible);
    r.b("projector_pixel_footprint_heatmap_auto_range", &s.projector_pixel_footprint_heatmap_auto_range);
    r.d("projector_pixel_footprint_heatmap_opacity", &s.projector_pixel_footprint_heatmap_opacity);
    s.projector_pixel_footprint_heatmap_opacity = std::clamp(s.projector_pixel_footprint_heatmap_opacity, 0.0, 1.0);
    // The footprint is always sampled every 40 pixels, whatever a file says.
    s.projector_pixel_footprint_sample_step_pixels = 40;
    r.i("projector_pixel_footprint_metric", &s.projector_pixel_footprint_metric);
    s.projector_pixel_footprint_metric = std::clamp(s.projector_pixel_footprint_metric, 0, 3);
    // Older files had one lens shift, the vertical one.
    r.d("lens_shift", &s.lens_shift_y);
    r.d("lens_shift_x", &s.lens_shift_x);
    r.d("lens_shift_y", &s.lens_shift_y);
    r.i("projector_resolution_width", &s.projector_resolution_width);
    r.i("projector_resolution_height", &s.projector_resolution_height);
    r.b("show_projector_frustum", &s.show_projector_frustum);
    r.i("projector_image_guide_index", &s.projector_image_guide_index);
    r.s("projector_spout_sender", &s.projector_spout_sender);
    r.s("projector_spout_adapter", &s.projector_spout_adapter);
    r.s("projector_ndi_source", &s.projector_ndi_source);
    r.s("projector_image_file_path", &s.projector_image_file_path);
    r.i("projector_view_output_mode", &s.projector_view_output_mode);
    r.s("projector_view_output_name", &s.projector_view_output_name);
    r.i("projector_calibration_output_mode", &s.projector_calibration_output_mode);
    r.s("projector_calibration_output_name", &s.projector_calibration_output_name);
    const QJsonValue viewMesh = object.value(QLatin1String("tarvolent_view_mesh_settings"));
    if (viewMesh.isObject()) {
        s.hasViewMeshSettings = true;
        s.tarvolent_view_mesh_settings = tarvolentViewMeshSettingsFromJson(viewMesh.toObject());
    }
    const QJsonValue calibration = object.value(QLatin1String("projector_calibration_settings"));
    if (calibration.isObject()) {
        s.hasCalibrationSettings = true;
        s.projector_calibration_settings = guideProjectorCalibrationSettingsFromJson(calibration.toObject());
    }
    readProjectorCalibration(object, s);
    r.c("projector_default_color", &s.projector_default_color);

    r.b("texture_visible", &s.texture_visible);
    r.i("texture_guide_index", &s.texture_guide_index);
    r.s("texture_file_path", &s.texture_file_path);
    r.d("texture_uv_offset_u", &s.texture_uv_offset_u);
    r.d("texture_uv_offset_v", &s.texture_uv_offset_v);
    r.d("texture_uv_scale_u", &s.texture_uv_scale_u);
    r.d("texture_uv_scale_v", &s.texture_uv_scale_v);
    r.d("texture_uv_rotation", &s.texture_uv_rotation);
    if (r.has("texture_source_active"))
        r.b("texture_source_active", &s.texture_source_active);
    else
        s.texture_source_active = s.texture_visible || s.receive_tuio || s.texture_guide_index != StoredNoSource
                                  || !s.texture_file_path.trimmed().isEmpty();
    const QJsonValue layer2 = object.value(QLatin1String("texture_layer_2"));
    if (layer2.isObject() && !layer2.toObject().isEmpty())
        s.texture_layer_2 = textureLayer2FromJson(layer2.toObject());
    r.s("texture_spout_sender", &s.texture_spout_sender);
    r.s("texture_spout_adapter", &s.texture_spout_adapter);
    r.s("texture_ndi_source", &s.texture_ndi_source);
    r.b("texture_movie_hwaccel", &s.texture_movie_hwaccel);
    r.c("mesh_color", &s.mesh_color);
    r.d("uv_rotation", &s.uv_rotation);

    r.d("plane_width", &s.plane_width);
    r.d("plane_height", &s.plane_height);
    s.pivotBottomCenterStored = r.has("pivot_bottom_center");
    if (s.pivotBottomCenterStored)
        r.b("pivot_bottom_center", &s.pivot_bottom_center);
    else
        s.pivot_bottom_center = defaultPivotBottomCenter(s.guide_index);
    r.d("plane_corner_radius", &s.plane_corner_radius);
    r.i("plane_round_lines", &s.plane_round_lines);
    r.i("plane_u_lines", &s.plane_u_lines);
    r.i("plane_v_lines", &s.plane_v_lines);
    r.d("people_height", &s.people_height);
    r.d("wall_cylinder_height", &s.wall_cylinder_height);
    r.d("wall_cylinder_angle", &s.wall_cylinder_angle);
    r.d("wall_cylinder_radius", &s.wall_cylinder_radius);
    r.i("wall_cylinder_u_lines", &s.wall_cylinder_u_lines);
    r.i("wall_cylinder_v_lines", &s.wall_cylinder_v_lines);
    r.b("wall_cylinder_wall", &s.wall_cylinder_wall);
    r.b("wall_cylinder_top", &s.wall_cylinder_top);
    r.b("wall_cylinder_floor", &s.wall_cylinder_floor);
    r.b("wall_cylinder_arc_length_lock", &s.wall_cylinder_arc_length_lock);

    r.i("cylinder_projector_columns", &s.cylinder_projector_columns);
    r.i("cylinder_projector_rows", &s.cylinder_projector_rows);
    r.d("cylinder_projector_throw_distance", &s.cylinder_projector_throw_distance);
    r.b("cylinder_projector_use_throw_ratio", &s.cylinder_projector_use_throw_ratio);
    r.b("cylinder_projector_settings_initialized", &s.cylinder_projector_settings_initialized);
    r.b("cylinder_projector_use_distance_and_ratio", &s.cylinder_projector_use_distance_and_ratio);
    r.d("cylinder_projector_minimum_overlap", &s.cylinder_projector_minimum_overlap);
    r.d("cylinder_projector_rotation_offset", &s.cylinder_projector_rotation_offset);
    r.b("cylinder_projector_vertical_projection", &s.cylinder_projector_vertical_projection);
    r.b("cylinder_projector_inside", &s.cylinder_projector_inside);
    r.i("horseshoe_projector_columns", &s.horseshoe_projector_columns);
    r.i("horseshoe_projector_rows", &s.horseshoe_projector_rows);
    r.d("horseshoe_projector_throw_distance", &s.horseshoe_projector_throw_distance);
    r.b("horseshoe_projector_use_throw_ratio", &s.horseshoe_projector_use_throw_ratio);
    r.d("horseshoe_projector_minimum_overlap", &s.horseshoe_projector_minimum_overlap);
    r.b("horseshoe_projector_vertical_projection", &s.horseshoe_projector_vertical_projection);
    r.b("horseshoe_projector_inside", &s.horseshoe_projector_inside);

    r.d("box_width", &s.box_width);
    r.d("box_height", &s.box_height);
    r.d("box_depth", &s.box_depth);
    r.d("box_corner_radius", &s.box_corner_radius);
    r.i("box_u_lines", &s.box_u_lines);
    r.i("box_v_lines", &s.box_v_lines);
    r.i("box_round_lines", &s.box_round_lines);
    r.b("box_wall", &s.box_wall);
    r.b("box_top", &s.box_top);
    r.b("box_floor", &s.box_floor);
    r.d("sphere_u_start", &s.sphere_u_start);
    r.d("sphere_u_end", &s.sphere_u_end);
    r.d("sphere_v_start", &s.sphere_v_start);
    r.d("sphere_v_end", &s.sphere_v_end);
    r.i("circle_plane_mode", &s.circle_plane_mode);
    s.circle_plane_mode = std::clamp(s.circle_plane_mode, 0, 1);
    r.d("circle_plane_hole_radius", &s.circle_plane_hole_radius);
    s.circle_plane_hole_radius = std::clamp(s.circle_plane_hole_radius, 0.0, 100000.0);
    r.d("circle_plane_angle", &s.circle_plane_angle);
    s.circle_plane_angle = std::clamp(s.circle_plane_angle, 1.0, 360.0);
    r.b("circle_plane_polar_v_flipped", &s.circle_plane_polar_v_flipped);
    // Older files flipped both polar directions with the one V flag.
    if (r.has("circle_plane_polar_u_flipped"))
        r.b("circle_plane_polar_u_flipped", &s.circle_plane_polar_u_flipped);
    else
        s.circle_plane_polar_u_flipped = s.circle_plane_polar_v_flipped;

    for (const char *key : {"distance_start_x", "distance_start_y", "distance_start_z", "distance_end_x",
                            "distance_end_y", "distance_end_z"})
        s.hasDistancePoints = s.hasDistancePoints || r.has(key);
    r.d("distance_start_x", &s.distance_start_x);
    r.d("distance_start_y", &s.distance_start_y);
    r.d("distance_start_z", &s.distance_start_z);
    r.d("distance_end_x", &s.distance_end_x);
    r.d("distance_end_y", &s.distance_end_y);
    r.d("distance_end_z", &s.distance_end_z);
    r.s("annotation_text", &s.annotation_text);
    s.hasAnnotationLabelOffset = r.has("annotation_label_offset_x") || r.has("annotation_label_offset_y")
                                 || r.has("annotation_label_offset_z");
    r.d("annotation_label_offset_x", &s.annotation_label_offset_x);
    r.d("annotation_label_offset_y", &s.annotation_label_offset_y);
    r.d("annotation_label_offset_z", &s.annotation_label_offset_z);
    r.d("annotation_circle_scale", &s.annotation_circle_scale);
    r.d("annotation_label_scale", &s.annotation_label_scale);
    r.d("annotation_label_scale_x", &s.annotation_label_scale_x);
    r.d("annotation_label_scale_y", &s.annotation_label_scale_y);
    r.d("annotation_label_font_scale", &s.annotation_label_font_scale);

    r.i("horseshoe_u_lines", &s.horseshoe_u_lines);
    r.i("horseshoe_v_lines", &s.horseshoe_v_lines);
    r.i("horseshoe_round_u_lines", &s.horseshoe_round_u_lines);
    r.b("horseshoe_floor", &s.horseshoe_floor);
    if (r.has("horseshoe_wall"))
        r.b("horseshoe_wall", &s.horseshoe_wall);
    else
        s.horseshoe_wall = !s.horseshoe_floor;
    if (!s.horseshoe_wall && !s.horseshoe_floor)
        s.horseshoe_wall = true;
    r.d("horseshoe_rotation_x", &s.horseshoe_rotation_x);
    r.d("horseshoe_rotation_y", &s.horseshoe_rotation_y);
    r.d("horseshoe_rotation_z", &s.horseshoe_rotation_z);
    r.d("dxf_line_thickness", &s.dxf_line_thickness);
    r.d("dxf_extrude", &s.dxf_extrude);
    r.d("curve_extrude", &s.curve_extrude);
    r.b("curve_closed", &s.curve_closed);
    r.b("curve_top", &s.curve_top);
    r.b("curve_floor", &s.curve_floor);
    const QJsonArray points = object.value(QLatin1String("curve_points")).toArray();
    s.curve_points.reserve(points.size());
    for (const QJsonValue &element : points)
        s.curve_points.append(curvePointFromJson(element));
    r.s("obj_path", &s.obj_path);
    r.d("obj_source_center_x", &s.obj_source_center_x);
    r.d("obj_source_center_y", &s.obj_source_center_y);
    r.d("obj_source_center_z", &s.obj_source_center_z);
    r.b("obj_source_center_valid", &s.obj_source_center_valid);

    clampAfterReading(s, r.has("annotation_label_scale_x"), r.has("annotation_label_scale_y"));
    return s;
}

QJsonObject guide3DObjectSettingsToJson(const Guide3DObjectSettings &s)
{
    QJsonObject o;
    const auto put = [&o](const char *key, const QJsonValue &value) { o.insert(QLatin1String(key), value); };

    put("guide_index", s.guide_index);
    put("name", s.name);
    put("translate_x", s.translate_x);
    put("translate_y", s.translate_y);
    put("translate_z", s.translate_z);
    put("rotate_x", s.rotate_x);
    put("rotate_y", s.rotate_y);
    put("rotate_z", s.rotate_z);
    put("scale_x", s.scale_x);
    put("scale_y", s.scale_y);
    put("scale_z", s.scale_z);
    put("visible", s.visible);
    put("object_opacity", s.object_opacity);
    put("show_dimensions", s.show_dimensions);
    put("show_width_dimension", s.show_width_dimension);
    put("show_height_dimension", s.show_height_dimension);
    put("show_depth_dimension", s.show_depth_dimension);
    put("show_radius_dimension", s.show_radius_dimension);
    put("show_circumference_dimension", s.show_circumference_dimension);
    put("show_distance_dimension", s.show_distance_dimension);
    put("show_shading", s.show_shading);
    put("flip_normals", s.flip_normals);
    put("show_wireframe", s.show_wireframe);
    put("receive_tuio", s.receive_tuio);
    put("tuio_port", s.tuio_port);
    put("tuio_max_touches", s.tuio_max_touches);
    put("tuio_circle_size_m", s.tuio_circle_size_m);
    put("tuio_circle_color", s.tuio_circle_color.name(QColor::HexRgb));
    put("tuio_circle_opacity", s.tuio_circle_opacity);
    put("wireframe_thickness", s.wireframe_thickness);

    put("throw_rate", s.throw_rate);
    put("projection_opacity", s.projection_opacity);
    put("projection_visible", s.projection_visible);
    put("projector_flip_h", s.projector_flip_h);
    put("projector_flip_v", s.projector_flip_v);
    put("projector_rotate_180", s.projector_rotate_180);
    put("projector_name_visible", s.projector_name_visible);
    put("projector_info_text_visible", s.projector_info_text_visible);
    put("projector_pixel_footprint_heatmap_visible", s.projector_pixel_footprint_heatmap_visible);
    put("projector_brightness_map_visible", s.projector_brightness_map_visible);
    put("projector_ansi_lumens", s.projector_ansi_lumens);
    put("projector_pixel_footprint_grid_visible", s.projector_pixel_footprint_grid_visible);
    put("projector_pixel_footprint_labels_visible", s.projector_pixel_footprint_labels_visible);
    put("projector_pixel_footprint_heatmap_auto_range", s.projector_pixel_footprint_heatmap_auto_range);
    put("projector_pixel_footprint_heatmap_opacity", s.projector_pixel_footprint_heatmap_opacity);
    put("projector_pixel_footprint_sample_step_pixels", s.projector_pixel_footprint_sample_step_pixels);
    put("projector_pixel_footprint_metric", s.projector_pixel_footprint_metric);
    put("lens_shift_x", s.lens_shift_x);
    put("lens_shift_y", s.lens_shift_y);
    put("projector_resolution_width", s.projector_resolution_width);
    put("projector_resolution_height", s.projector_resolution_height);
    put("show_projector_frustum", s.show_projector_frustum);
    put("projector_image_guide_index", s.projector_image_guide_index);
    put("projector_spout_sender", s.projector_spout_sender);
    put("projector_spout_adapter", s.projector_spout_adapter);
    put("projector_ndi_source", s.projector_ndi_source);
    put("projector_image_file_path", s.projector_image_file_path);
    put("projector_view_output_mode", s.projector_view_output_mode);
    put("projector_view_output_name", s.projector_view_output_name);
    put("projector_calibration_output_mode", s.projector_calibration_output_mode);
    put("projector_calibration_output_name", s.projector_calibration_output_name);
    if (s.hasViewMeshSettings)
        put("tarvolent_view_mesh_settings", tarvolentViewMeshSettingsToJson(s.tarvolent_view_mesh_settings));
    if (s.hasCalibrationSettings)
        put("projector_calibration_settings", guideProjectorCalibrationSettingsToJson(s.projector_calibration_settings));
    // The image size goes out on its own too: a size set before the first match would
    // otherwise be lost on the next save.
    if (!s.matches.isEmpty() || s.image_width != 0 || s.image_height != 0) {
        QJsonArray matches;
        for (const ProjectorCalibrationMatchSettings &match : s.matches)
            matches.append(matchToJson(match));
        put("projector_calibration",
            QJsonObject{{QStringLiteral("image_width"), s.image_width},
                        {QStringLiteral("image_height"), s.image_height},
                        {QStringLiteral("matches"), matches}});
    }
    if (s.projector_default_color.isValid())
        put("projector_default_color", s.projector_default_color.name(QColor::HexRgb));

    put("texture_visible", s.texture_visible);
    put("texture_guide_index", s.texture_guide_index);
    put("texture_file_path", s.texture_file_path);
    put("texture_uv_offset_u", s.texture_uv_offset_u);
    put("texture_uv_offset_v", s.texture_uv_offset_v);
    put("texture_uv_scale_u", s.texture_uv_scale_u);
    put("texture_uv_scale_v", s.texture_uv_scale_v);
    put("texture_uv_rotation", s.texture_uv_rotation);
    put("texture_source_active", s.texture_source_active);
    put("texture_layer_2", textureLayer2ToJson(s.texture_layer_2));
    put("texture_spout_sender", s.texture_spout_sender);
    put("texture_spout_adapter", s.texture_spout_adapter);
    put("texture_ndi_source", s.texture_ndi_source);
    put("texture_movie_hwaccel", s.texture_movie_hwaccel);
    if (s.mesh_color.isValid())
        put("mesh_color", s.mesh_color.name(QColor::HexRgb));
    put("uv_rotation", s.uv_rotation);

    put("plane_width", s.plane_width);
    put("plane_height", s.plane_height);
    put("pivot_bottom_center", s.pivot_bottom_center);
    put("plane_corner_radius", s.plane_corner_radius);
    put("plane_round_lines", s.plane_round_lines);
    put("plane_u_lines", s.plane_u_lines);
    put("plane_v_lines", s.plane_v_lines);
    put("people_height", s.people_height);
    put("wall_cylinder_height", s.wall_cylinder_height);
    put("wall_cylinder_angle", s.wall_cylinder_angle);
    put("wall_cylinder_radius", s.wall_cylinder_radius);
    put("wall_cylinder_u_lines", s.wall_cylinder_u_lines);
    put("wall_cylinder_v_lines", s.wall_cylinder_v_lines);
    put("wall_cylinder_wall", s.wall_cylinder_wall);
    put("wall_cylinder_top", s.wall_cylinder_top);
    put("wall_cylinder_floor", s.wall_cylinder_floor);
    put("wall_cylinder_arc_length_lock", s.wall_cylinder_arc_length_lock);

    put("cylinder_projector_columns", s.cylinder_projector_columns);
    put("cylinder_projector_rows", s.cylinder_projector_rows);
    put("cylinder_projector_throw_distance", s.cylinder_projector_throw_distance);
    put("cylinder_projector_use_throw_ratio", s.cylinder_projector_use_throw_ratio);
    put("cylinder_projector_settings_initialized", s.cylinder_projector_settings_initialized);
    put("cylinder_projector_use_distance_and_ratio", s.cylinder_projector_use_distance_and_ratio);
    put("cylinder_projector_minimum_overlap", s.cylinder_projector_minimum_overlap);
    put("cylinder_projector_rotation_offset", s.cylinder_projector_rotation_offset);
    put("cylinder_projector_vertical_projection", s.cylinder_projector_vertical_projection);
    put("cylinder_projector_inside", s.cylinder_projector_inside);
    put("horseshoe_projector_columns", s.horseshoe_projector_columns);
    put("horseshoe_projector_rows", s.horseshoe_projector_rows);
    put("horseshoe_projector_throw_distance", s.horseshoe_projector_throw_distance);
    put("horseshoe_projector_use_throw_ratio", s.horseshoe_projector_use_throw_ratio);
    put("horseshoe_projector_minimum_overlap", s.horseshoe_projector_minimum_overlap);
    put("horseshoe_projector_vertical_projection", s.horseshoe_projector_vertical_projection);
    put("horseshoe_projector_inside", s.horseshoe_projector_inside);

    put("box_width", s.box_width);
    put("box_height", s.box_height);
    put("box_depth", s.box_depth);
    put("box_corner_radius", s.box_corner_radius);
    put("box_u_lines", s.box_u_lines);
    put("box_v_lines", s.box_v_lines);
    put("box_round_lines", s.box_round_lines);
    put("box_wall", s.box_wall);
    put("box_top", s.box_top);
    put("box_floor", s.box_floor);
    put("sphere_u_start", s.sphere_u_start);
    put("sphere_u_end", s.sphere_u_end);
    put("sphere_v_start", s.sphere_v_start);
    put("sphere_v_end", s.sphere_v_end);
    put("circle_plane_mode", s.circle_plane_mode);
    put("circle_plane_hole_radius", s.circle_plane_hole_radius);
    put("circle_plane_angle", s.circle_plane_angle);
    put("circle_plane_polar_v_flipped", s.circle_plane_polar_v_flipped);
    put("circle_plane_polar_u_flipped", s.circle_plane_polar_u_flipped);

    if (s.hasDistancePoints) {
        put("distance_start_x", s.distance_start_x);
        put("distance_start_y", s.distance_start_y);
        put("distance_start_z", s.distance_start_z);
        put("distance_end_x", s.distance_end_x);
        put("distance_end_y", s.distance_end_y);
        put("distance_end_z", s.distance_end_z);
    }
    if (!s.annotation_text.trimmed().isEmpty())
        put("annotation_text", s.annotation_text);
    if (s.hasAnnotationLabelOffset) {
        put("annotation_label_offset_x", s.annotation_label_offset_x);
        put("annotation_label_offset_y", s.annotation_label_offset_y);
        put("annotation_label_offset_z", s.annotation_label_offset_z);
    }
    if (differsFromOne(s.annotation_circle_scale))
        put("annotation_circle_scale", s.annotation_circle_scale);
    if (differsFromOne(s.annotation_label_scale))
        put("annotation_label_scale", s.annotation_label_scale);
    if (s.annotation_label_scale_x > 0.0 && differsFromOne(s.annotation_label_scale_x))
        put("annotation_label_scale_x", s.annotation_label_scale_x);
    if (s.annotation_label_scale_y > 0.0 && differsFromOne(s.annotation_label_scale_y))
        put("annotation_label_scale_y", s.annotation_label_scale_y);
    if (differsFromOne(s.annotation_label_font_scale))
        put("annotation_label_font_scale", s.annotation_label_font_scale);

    put("horseshoe_u_lines", s.horseshoe_u_lines);
    put("horseshoe_v_lines", s.horseshoe_v_lines);
    put("horseshoe_round_u_lines", s.horseshoe_round_u_lines);
    put("horseshoe_floor", s.horseshoe_floor);
    put("horseshoe_wall", s.horseshoe_wall);
    put("horseshoe_rotation_x", s.horseshoe_rotation_x);
    put("horseshoe_rotation_y", s.horseshoe_rotation_y);
    put("horseshoe_rotation_z", s.horseshoe_rotation_z);
    if (isNonZero(s.dxf_line_thickness))
        put("dxf_line_thickness", s.dxf_line_thickness);
    if (isNonZero(s.dxf_extrude))
        put("dxf_extrude", s.dxf_extrude);
    if (isNonZero(s.curve_extrude))
        put("curve_extrude", s.curve_extrude);
    put("curve_closed", s.curve_closed);
    put("curve_top", s.curve_top);
    put("curve_floor", s.curve_floor);
    if (!s.curve_points.isEmpty()) {
        QJsonArray points;
        for (const CurveMaskPoint &point : s.curve_points)
            points.append(curvePointToJson(point));
        put("curve_points", points);
    }
    if (!s.obj_path.isEmpty())
        put("obj_path", s.obj_path);
    if (s.obj_source_center_valid) {
        put("obj_source_center_x", s.obj_source_center_x);
        put("obj_source_center_y", s.obj_source_center_y);
        put("obj_source_center_z", s.obj_source_center_z);
        put("obj_source_center_valid", true);
    }
    return o;
}
