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
    // Stored layer and match colours keep their alpha; an object record's colours never had one.
    QColor::NameFormat colorFormat = QColor::HexArgb;
    template <class T>
    void put(const char *key, const T &value) const
    {
        o.insert(QString::fromLatin1(key), value);
    }
    void b(const char *key, const bool *value) const { put(key, *value); }
    void i(const char *key, const int *value) const { put(key, *value); }
    void d(const char *key, const double *value) const { put(key, *value); }
    void s(const char *key, const QString *value) const { put(key, *value); }
    void c(const char *key, const QColor *value) const { put(key, value->name(colorFormat)); }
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

// The members every object record reads and writes under the same key, whatever its kind.
template <class Io, class Settings>
void objectFields(const Io &io, Settings &s)
{
    io.i("guide_index", &s.guide_index);
    io.s("name", &s.name);
    io.d("translate_x", &s.translate_x);
    io.d("translate_y", &s.translate_y);
    io.d("translate_z", &s.translate_z);
    io.d("rotate_x", &s.rotate_x);
    io.d("rotate_y", &s.rotate_y);
    io.d("rotate_z", &s.rotate_z);
    io.d("scale_x", &s.scale_x);
    io.d("scale_y", &s.scale_y);
    io.d("scale_z", &s.scale_z);
    io.b("visible", &s.visible);
    io.d("object_opacity", &s.object_opacity);
    io.b("show_dimensions", &s.show_dimensions);
    io.b("show_width_dimension", &s.show_width_dimension);
    io.b("show_height_dimension", &s.show_height_dimension);
    io.b("show_depth_dimension", &s.show_depth_dimension);
    io.b("show_radius_dimension", &s.show_radius_dimension);
    io.b("show_circumference_dimension", &s.show_circumference_dimension);
    io.b("show_distance_dimension", &s.show_distance_dimension);
    io.b("show_shading", &s.show_shading);
    io.b("flip_normals", &s.flip_normals);
    io.b("show_wireframe", &s.show_wireframe);
    io.b("receive_tuio", &s.receive_tuio);
    io.i("tuio_port", &s.tuio_port);
    io.i("tuio_max_touches", &s.tuio_max_touches);
    io.d("tuio_circle_size_m", &s.tuio_circle_size_m);
    io.c("tuio_circle_color", &s.tuio_circle_color);
    io.d("tuio_circle_opacity", &s.tuio_circle_opacity);
    io.d("wireframe_thickness", &s.wireframe_thickness);
    io.d("throw_rate", &s.throw_rate);
    io.d("projection_opacity", &s.projection_opacity);
    io.b("projection_visible", &s.projection_visible);
    io.b("projector_flip_h", &s.projector_flip_h);
    io.b("projector_flip_v", &s.projector_flip_v);
    io.b("projector_rotate_180", &s.projector_rotate_180);
    io.b("projector_name_visible", &s.projector_name_visible);
    io.b("projector_info_text_visible", &s.projector_info_text_visible);
    io.b("projector_pixel_footprint_heatmap_visible", &s.projector_pixel_footprint_heatmap_visible);
    io.b("projector_brightness_map_visible", &s.projector_brightness_map_visible);
    io.d("projector_ansi_lumens", &s.projector_ansi_lumens);
    io.b("projector_pixel_footprint_grid_visible", &s.projector_pixel_footprint_grid_visible);
    io.b("projector_pixel_footprint_labels_visible", &s.projector_pixel_footprint_labels_visible);
    io.b("projector_pixel_footprint_heatmap_auto_range", &s.projector_pixel_footprint_heatmap_auto_range);
    io.d("projector_pixel_footprint_heatmap_opacity", &s.projector_pixel_footprint_heatmap_opacity);
    io.i("projector_pixel_footprint_metric", &s.projector_pixel_footprint_metric);
    io.d("lens_shift_x", &s.lens_shift_x);
    io.d("lens_shift_y", &s.lens_shift_y);
    io.i("projector_resolution_width", &s.projector_resolution_width);
    io.i("projector_resolution_height", &s.projector_resolution_height);
    io.b("show_projector_frustum", &s.show_projector_frustum);
    io.i("projector_image_guide_index", &s.projector_image_guide_index);
    io.s("projector_spout_sender", &s.projector_spout_sender);
    io.s("projector_spout_adapter", &s.projector_spout_adapter);
    io.s("projector_ndi_source", &s.projector_ndi_source);
    io.s("projector_image_file_path", &s.projector_image_file_path);
    io.i("projector_view_output_mode", &s.projector_view_output_mode);
    io.s("projector_view_output_name", &s.projector_view_output_name);
    io.i("projector_calibration_output_mode", &s.projector_calibration_output_mode);
    io.s("projector_calibration_output_name", &s.projector_calibration_output_name);
    io.b("texture_visible", &s.texture_visible);
    io.i("texture_guide_index", &s.texture_guide_index);
    io.s("texture_file_path", &s.texture_file_path);
    io.d("texture_uv_offset_u", &s.texture_uv_offset_u);
    io.d("texture_uv_offset_v", &s.texture_uv_offset_v);
    io.d("texture_uv_scale_u", &s.texture_uv_scale_u);
    io.d("texture_uv_scale_v", &s.texture_uv_scale_v);
    io.d("texture_uv_rotation", &s.texture_uv_rotation);
    io.s("texture_spout_sender", &s.texture_spout_sender);
    io.s("texture_spout_adapter", &s.texture_spout_adapter);
    io.s("texture_ndi_source", &s.texture_ndi_source);
    io.b("texture_movie_hwaccel", &s.texture_movie_hwaccel);
    io.d("uv_rotation", &s.uv_rotation);
    io.d("plane_width", &s.plane_width);
    io.d("plane_height", &s.plane_height);
    io.d("plane_corner_radius", &s.plane_corner_radius);
    io.i("plane_round_lines", &s.plane_round_lines);
    io.i("plane_u_lines", &s.plane_u_lines);
    io.i("plane_v_lines", &s.plane_v_lines);
    io.d("people_height", &s.people_height);
    io.d("wall_cylinder_height", &s.wall_cylinder_height);
    io.d("wall_cylinder_angle", &s.wall_cylinder_angle);
    io.d("wall_cylinder_radius", &s.wall_cylinder_radius);
    io.i("wall_cylinder_u_lines", &s.wall_cylinder_u_lines);
    io.i("wall_cylinder_v_lines", &s.wall_cylinder_v_lines);
    io.b("wall_cylinder_wall", &s.wall_cylinder_wall);
    io.b("wall_cylinder_top", &s.wall_cylinder_top);
    io.b("wall_cylinder_floor", &s.wall_cylinder_floor);
    io.b("wall_cylinder_arc_length_lock", &s.wall_cylinder_arc_length_lock);
    io.i("cylinder_projector_columns", &s.cylinder_projector_columns);
    io.i("cylinder_projector_rows", &s.cylinder_projector_rows);
    io.d("cylinder_projector_throw_distance", &s.cylinder_projector_throw_distance);
    io.b("cylinder_projector_use_throw_ratio", &s.cylinder_projector_use_throw_ratio);
    io.b("cylinder_projector_settings_initialized", &s.cylinder_projector_settings_initialized);
    io.b("cylinder_projector_use_distance_and_ratio", &s.cylinder_projector_use_distance_and_ratio);
    io.d("cylinder_projector_minimum_overlap", &s.cylinder_projector_minimum_overlap);
    io.d("cylinder_projector_rotation_offset", &s.cylinder_projector_rotation_offset);
    io.b("cylinder_projector_vertical_projection", &s.cylinder_projector_vertical_projection);
    io.b("cylinder_projector_inside", &s.cylinder_projector_inside);
    io.i("horseshoe_projector_columns", &s.horseshoe_projector_columns);
    io.i("horseshoe_projector_rows", &s.horseshoe_projector_rows);
    io.d("horseshoe_projector_throw_distance", &s.horseshoe_projector_throw_distance);
    io.b("horseshoe_projector_use_throw_ratio", &s.horseshoe_projector_use_throw_ratio);
    io.d("horseshoe_projector_minimum_overlap", &s.horseshoe_projector_minimum_overlap);
    io.b("horseshoe_projector_vertical_projection", &s.horseshoe_projector_vertical_projection);
    io.b("horseshoe_projector_inside", &s.horseshoe_projector_inside);
    io.d("box_width", &s.box_width);
    io.d("box_height", &s.box_height);
    io.d("box_depth", &s.box_depth);
    io.d("box_corner_radius", &s.box_corner_radius);
    io.i("box_u_lines", &s.box_u_lines);
    io.i("box_v_lines", &s.box_v_lines);
    io.i("box_round_lines", &s.box_round_lines);
    io.b("box_wall", &s.box_wall);
    io.b("box_top", &s.box_top);
    io.b("box_floor", &s.box_floor);
    io.d("sphere_u_start", &s.sphere_u_start);
    io.d("sphere_u_end", &s.sphere_u_end);
    io.d("sphere_v_start", &s.sphere_v_start);
    io.d("sphere_v_end", &s.sphere_v_end);
    io.i("circle_plane_mode", &s.circle_plane_mode);
    io.d("circle_plane_hole_radius", &s.circle_plane_hole_radius);
    io.d("circle_plane_angle", &s.circle_plane_angle);
    io.b("circle_plane_polar_v_flipped", &s.circle_plane_polar_v_flipped);
    io.i("horseshoe_u_lines", &s.horseshoe_u_lines);
    io.i("horseshoe_v_lines", &s.horseshoe_v_lines);
    io.i("horseshoe_round_u_lines", &s.horseshoe_round_u_lines);
    io.b("horseshoe_floor", &s.horseshoe_floor);
    io.d("horseshoe_rotation_x", &s.horseshoe_rotation_x);
    io.d("horseshoe_rotation_y", &s.horseshoe_rotation_y);
    io.d("horseshoe_rotation_z", &s.horseshoe_rotation_z);
    io.b("curve_closed", &s.curve_closed);
    io.b("curve_top", &s.curve_top);
    io.b("curve_floor", &s.curve_floor);
}

// Members stored only together: a record has all of a group or none of it.
template <class Io, class Settings>
void distancePointFields(const Io &io, Settings &s)
{
    io.d("distance_start_x", &s.distance_start_x);
    io.d("distance_start_y", &s.distance_start_y);
    io.d("distance_start_z", &s.distance_start_z);
    io.d("distance_end_x", &s.distance_end_x);
    io.d("distance_end_y", &s.distance_end_y);
    io.d("distance_end_z", &s.distance_end_z);
}

template <class Io, class Settings>
void annotationOffsetFields(const Io &io, Settings &s)
{
    io.d("annotation_label_offset_x", &s.annotation_label_offset_x);
    io.d("annotation_label_offset_y", &s.annotation_label_offset_y);
    io.d("annotation_label_offset_z", &s.annotation_label_offset_z);
}

template <class Io, class Settings>
void objSourceCenterFields(const Io &io, Settings &s)
{
    io.d("obj_source_center_x", &s.obj_source_center_x);
    io.d("obj_source_center_y", &s.obj_source_center_y);
    io.d("obj_source_center_z", &s.obj_source_center_z);
}

} // namespace

Guide3DObjectSettings guide3DObjectSettingsFromJson(const QJsonObject &object)
{
    Guide3DObjectSettings s;
    const Reader r{object};
    // Older files had one lens shift, the vertical one; the current key, read after it, wins.
    r.d("lens_shift", &s.lens_shift_y);
    objectFields(r, s);

    s.wireframe_thickness = std::clamp(s.wireframe_thickness, 1.0, 32.0);

    s.projector_ansi_lumens = std::clamp(s.projector_ansi_lumens, 1.0, 1000000.0);
    s.projector_pixel_footprint_heatmap_opacity = std::clamp(s.projector_pixel_footprint_heatmap_opacity, 0.0, 1.0);
    // The footprint is always sampled every 40 pixels, whatever a file says.
    s.projector_pixel_footprint_sample_step_pixels = 40;
    s.projector_pixel_footprint_metric = std::clamp(s.projector_pixel_footprint_metric, 0, 3);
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

    if (r.has("texture_source_active"))
        r.b("texture_source_active", &s.texture_source_active);
    else
        s.texture_source_active = s.texture_visible || s.receive_tuio || s.texture_guide_index != StoredNoSource
                                  || !s.texture_file_path.trimmed().isEmpty();
    const QJsonValue layer2 = object.value(QLatin1String("texture_layer_2"));
    if (layer2.isObject() && !layer2.toObject().isEmpty())
        s.texture_layer_2 = textureLayer2FromJson(layer2.toObject());
    r.c("mesh_color", &s.mesh_color);

    s.pivotBottomCenterStored = r.has("pivot_bottom_center");
    if (s.pivotBottomCenterStored)
        r.b("pivot_bottom_center", &s.pivot_bottom_center);
    else
        s.pivot_bottom_center = defaultPivotBottomCenter(s.guide_index);

    s.circle_plane_mode = std::clamp(s.circle_plane_mode, 0, 1);
    s.circle_plane_hole_radius = std::clamp(s.circle_plane_hole_radius, 0.0, 100000.0);
    s.circle_plane_angle = std::clamp(s.circle_plane_angle, 1.0, 360.0);
    // Older files flipped both polar directions with the one V flag.
    if (r.has("circle_plane_polar_u_flipped"))
        r.b("circle_plane_polar_u_flipped", &s.circle_plane_polar_u_flipped);
    else
        s.circle_plane_polar_u_flipped = s.circle_plane_polar_v_flipped;

    for (const char *key : {"distance_start_x", "distance_start_y", "distance_start_z", "distance_end_x",
                            "distance_end_y", "distance_end_z"})
        s.hasDistancePoints = s.hasDistancePoints || r.has(key);
    distancePointFields(r, s);
    r.s("annotation_text", &s.annotation_text);
    s.hasAnnotationLabelOffset = r.has("annotation_label_offset_x") || r.has("annotation_label_offset_y")
                                 || r.has("annotation_label_offset_z");
    annotationOffsetFields(r, s);
    r.d("annotation_circle_scale", &s.annotation_circle_scale);
    r.d("annotation_label_scale", &s.annotation_label_scale);
    r.d("annotation_label_scale_x", &s.annotation_label_scale_x);
    r.d("annotation_label_scale_y", &s.annotation_label_scale_y);
    r.d("annotation_label_font_scale", &s.annotation_label_font_scale);

    if (r.has("horseshoe_wall"))
        r.b("horseshoe_wall", &s.horseshoe_wall);
    else
        s.horseshoe_wall = !s.horseshoe_floor;
    if (!s.horseshoe_wall && !s.horseshoe_floor)
        s.horseshoe_wall = true;
    r.d("dxf_line_thickness", &s.dxf_line_thickness);
    r.d("dxf_extrude", &s.dxf_extrude);
    r.d("curve_extrude", &s.curve_extrude);
    const QJsonArray points = object.value(QLatin1String("curve_points")).toArray();
    s.curve_points.reserve(points.size());
    for (const QJsonValue &element : points)
        s.curve_points.append(curvePointFromJson(element));
    r.s("obj_path", &s.obj_path);
    objSourceCenterFields(r, s);
    r.b("obj_source_center_valid", &s.obj_source_center_valid);

    clampAfterReading(s, r.has("annotation_label_scale_x"), r.has("annotation_label_scale_y"));
    return s;
}

QJsonObject guide3DObjectSettingsToJson(const Guide3DObjectSettings &s)
{
    QJsonObject o;
    const Writer w{o, QColor::HexRgb};
    objectFields(w, s);

    w.put("projector_pixel_footprint_sample_step_pixels", s.projector_pixel_footprint_sample_step_pixels);
    if (s.hasViewMeshSettings)
        w.put("tarvolent_view_mesh_settings", tarvolentViewMeshSettingsToJson(s.tarvolent_view_mesh_settings));
    if (s.hasCalibrationSettings)
        w.put("projector_calibration_settings", guideProjectorCalibrationSettingsToJson(s.projector_calibration_settings));
    // The image size goes out on its own too: a size set before the first match would
    // otherwise be lost on the next save.
    if (!s.matches.isEmpty() || s.image_width != 0 || s.image_height != 0) {
        QJsonArray matches;
        for (const ProjectorCalibrationMatchSettings &match : s.matches)
            matches.append(matchToJson(match));
        w.put("projector_calibration",
            QJsonObject{{QStringLiteral("image_width"), s.image_width},
                        {QStringLiteral("image_height"), s.image_height},
                        {QStringLiteral("matches"), matches}});
    }
    if (s.projector_default_color.isValid())
        w.put("projector_default_color", s.projector_default_color.name(QColor::HexRgb));

    w.put("texture_source_active", s.texture_source_active);
    w.put("texture_layer_2", textureLayer2ToJson(s.texture_layer_2));
    if (s.mesh_color.isValid())
        w.put("mesh_color", s.mesh_color.name(QColor::HexRgb));

    w.put("pivot_bottom_center", s.pivot_bottom_center);

    w.put("circle_plane_polar_u_flipped", s.circle_plane_polar_u_flipped);

    if (s.hasDistancePoints)
        distancePointFields(w, s);
    if (!s.annotation_text.trimmed().isEmpty())
        w.put("annotation_text", s.annotation_text);
    if (s.hasAnnotationLabelOffset)
        annotationOffsetFields(w, s);
    if (differsFromOne(s.annotation_circle_scale))
        w.put("annotation_circle_scale", s.annotation_circle_scale);
    if (differsFromOne(s.annotation_label_scale))
        w.put("annotation_label_scale", s.annotation_label_scale);
    if (s.annotation_label_scale_x > 0.0 && differsFromOne(s.annotation_label_scale_x))
        w.put("annotation_label_scale_x", s.annotation_label_scale_x);
    if (s.annotation_label_scale_y > 0.0 && differsFromOne(s.annotation_label_scale_y))
        w.put("annotation_label_scale_y", s.annotation_label_scale_y);
    if (differsFromOne(s.annotation_label_font_scale))
        w.put("annotation_label_font_scale", s.annotation_label_font_scale);

    w.put("horseshoe_wall", s.horseshoe_wall);
    if (isNonZero(s.dxf_line_thickness))
        w.put("dxf_line_thickness", s.dxf_line_thickness);
    if (isNonZero(s.dxf_extrude))
        w.put("dxf_extrude", s.dxf_extrude);
    if (isNonZero(s.curve_extrude))
        w.put("curve_extrude", s.curve_extrude);
    if (!s.curve_points.isEmpty()) {
        QJsonArray points;
        for (const CurveMaskPoint &point : s.curve_points)
            points.append(curvePointToJson(point));
        w.put("curve_points", points);
    }
    if (!s.obj_path.isEmpty())
        w.put("obj_path", s.obj_path);
    if (s.obj_source_center_valid) {
        objSourceCenterFields(w, s);
        w.put("obj_source_center_valid", true);
    }
    return o;
}
