#pragma once
// The stored form of one 3D view object. One record serves every kind: `guide_index` names
// the kind (a guide position, 0 or more, or a negative kind code), and each kind reads the
// field groups it needs. Fields that have a project key carry its name; the record holds
// no scene object, image or GPU resource, so it copies freely.
#include "guide/GuideSettings.h"
#include "scene/core/SceneCalibrationRecords.h"

#include <QColor>
#include <QList>
#include <QString>

// The stored form of one matched calibration point (the scene keeps it in single precision).
struct ProjectorCalibrationMatchSettings {
    int target_index = -1;
    QString target_name;
    QString vertex_label;
    double world_x = 0.0; // metres
    double world_y = 0.0;
    double world_z = 0.0;
    double image_x = 0.0; // projector pixels
    double image_y = 0.0;
    bool enabled = true;

    bool operator==(const ProjectorCalibrationMatchSettings &) const = default;
};

// Texture layer 2 of an object, stored as its own JSON object; members carry that object's keys.
struct Guide3DTextureLayer2Settings {
    bool visible = true;
    int guide_index = -1; // texture source code
    QString file_path;
    QString spout_sender_name;
    QString spout_adapter_name;
    QString ndi_source_name;
    bool movie_hardware_acceleration = true;
    bool tuio = false;
    int tuio_port = 3333;
    int tuio_max_touches = 32;
    double tuio_circle_size_meters = 0.1;
    QColor tuio_circle_color = QColor(255, 38, 13);
    double tuio_circle_opacity = 1.0;
    double uv_offset_u = 0.0;
    double uv_offset_v = 0.0;
    double uv_scale_u = 1.0;
    double uv_scale_v = 1.0;
    double uv_rotation = 0.0; // radians

    bool operator==(const Guide3DTextureLayer2Settings &) const = default;
};

// Stored kind codes of `guide_index` (0 or more is a guide image).
enum Guide3DObjectKindCode : int {
    NoObjectKindCode = -1,
    PlaneKindCode = -2,
    ProjectorKindCode = -3,
    CylinderWallKindCode = -4,
    PersonKindCode = -5,
    ObjMeshKindCode = -6,
    BoxKindCode = -8,
    HorseshoeKindCode = -9,
    DistanceMeasureKindCode = -10,
    CommentKindCode = -11,
    DxfKindCode = -12,
    ImagePlaneKindCode = -13,
    CurveKindCode = -14,
    CameraKindCode = -15,
    LShapeKindCode = -18,
    DomeKindCode = -19,
    SphereKindCode = -20,
    CirclePlaneKindCode = -21,
};

// Stored source codes of projection and texture sources (0 or more is a guide position,
// -1 an image file when a path is set, else none). A movie is -18 as a projection source
// but -17 as a texture source.
enum Guide3DStoredSourceCode : int {
    StoredNoSource = -1,
    StoredSpoutSource = -7,
    StoredNdiSource = -16,
    StoredTextureMovieSource = -17,
    StoredProjectionMovieSource = -18,
};

struct Guide3DObjectSettings {
    // Identity and transform
    int guide_index = NoObjectKindCode;
    QString name;
    double translate_x = 0.0, translate_y = 0.0, translate_z = 0.0; // metres
    double rotate_x = 0.0, rotate_y = 0.0, rotate_z = 0.0;          // radians
    double scale_x = 1.0, scale_y = 1.0, scale_z = 1.0;
    bool pivot_bottom_center = true;
    // False when the pivot did not come from stored data; the record's kind then decides.
    bool pivotBottomCenterStored = true;
    bool visible = true;
    double object_opacity = 1.0;

    // Display flags
    bool show_dimensions = true;
    bool show_width_dimension = true;
    bool show_height_dimension = true;
    bool show_depth_dimension = true;
    bool show_radius_dimension = true;
    bool show_circumference_dimension = true;
    bool show_distance_dimension = true;
    bool show_shading = true;
    bool flip_normals = false;
    bool show_wireframe = false;

    // TUIO input of texture layer 1, and wireframe
    bool receive_tuio = false;
    int tuio_port = 3333;
    int tuio_max_touches = 32;
    double tuio_circle_size_m = 0.1;
    QColor tuio_circle_color = QColor(255, 38, 13);
    double tuio_circle_opacity = 1.0;
    double wireframe_thickness = 1.0; // pixels

    // Projector and camera
    double throw_rate = 1.0;
    double projection_opacity = 1.0;
    bool projection_visible = true;
    bool projector_flip_h = false;
    bool projector_flip_v = false;
    bool projector_rotate_180 = false;
    bool projector_name_visible = true;
    bool projector_info_text_visible = true;
    bool projector_pixel_footprint_heatmap_visible = false;
    bool projector_brightness_map_visible = false;
    double projector_ansi_lumens = 5000.0;
    bool projector_pixel_footprint_grid_visible = false;
    bool projector_pixel_footprint_labels_visible = false;
    bool projector_pixel_footprint_heatmap_auto_range = true;
    double projector_pixel_footprint_heatmap_opacity = 0.35;
    int projector_pixel_footprint_sample_step_pixels = 40;
    int projector_pixel_footprint_metric = 0;
    double lens_shift_x = 0.0;  // percent
    double lens_shift_y = 50.0; // percent
    int projector_resolution_width = 1920;
    int projector_resolution_height = 1200;
    bool show_projector_frustum = false;
    int projector_image_guide_index = StoredNoSource;
    QString projector_spout_sender;
    QString projector_spout_adapter;
    QString projector_ndi_source;
    QString projector_image_file_path;
    int projector_view_output_mode = 0; // 0 off, 1 Spout, 2 NDI
    QString projector_view_output_name;
    int projector_calibration_output_mode = 0;
    QString projector_calibration_output_name;
    bool hasViewMeshSettings = false;
    TarvolentViewMeshSettings tarvolent_view_mesh_settings;
    bool hasCalibrationSettings = false;
    GuideProjectorCalibrationSettings projector_calibration_settings;
    QList<ProjectorCalibrationMatchSettings> matches;
    int image_width = 0; // pixels of the image the matches refer to
    int image_height = 0;
    QColor projector_default_color; // invalid: the default green

    // Texture layer 1
    bool texture_source_active = false;
    bool texture_visible = true;
    int texture_guide_index = StoredNoSource;
    QString texture_file_path;
    QString texture_spout_sender;
    QString texture_spout_adapter;
    QString texture_ndi_source;
    bool texture_movie_hwaccel = true;
    double texture_uv_offset_u = 0.0, texture_uv_offset_v = 0.0;
    double texture_uv_scale_u = 1.0, texture_uv_scale_v = 1.0;
    double texture_uv_rotation = 0.0; // radians

    Guide3DTextureLayer2Settings texture_layer_2;

    // Surface
    QColor mesh_color; // invalid: the kind's own colour
    double uv_rotation = 0.0; // the surface's own texture coordinates, radians

    // Plane, person, cylinder wall (millimetres, degrees)
    double plane_width = 0.0, plane_height = 0.0;
    double plane_corner_radius = 0.0;
    int plane_round_lines = 36;
    int plane_u_lines = 0, plane_v_lines = 0;
    double people_height = 0.0;
    double wall_cylinder_height = 0.0;
    double wall_cylinder_angle = 180.0;
    double wall_cylinder_radius = 0.0;
    int wall_cylinder_u_lines = 0;
    int wall_cylinder_v_lines = 72;
    bool wall_cylinder_wall = true, wall_cylinder_top = false, wall_cylinder_floor = false;
    bool wall_cylinder_arc_length_lock = false;

    // The last values used to place projectors around a cylinder wall or a horseshoe
    int cylinder_projector_columns = 2;
    int cylinder_projector_rows = 1;
    double cylinder_projector_throw_distance = 3000.0; // millimetres
    bool cylinder_projector_use_throw_ratio = false;
    bool cylinder_projector_use_distance_and_ratio = false;
    bool cylinder_projector_settings_initialized = false;
    double cylinder_projector_minimum_overlap = 10.0; // percent
    double cylinder_projector_rotation_offset = 0.0;  // degrees
    bool cylinder_projector_vertical_projection = false;
    bool cylinder_projector_inside = true;
    int horseshoe_projector_columns = 2;
    int horseshoe_projector_rows = 1;
    double horseshoe_projector_throw_distance = 3000.0;
    bool horseshoe_projector_use_throw_ratio = true;
    double horseshoe_projector_minimum_overlap = 10.0;
    bool horseshoe_projector_vertical_projection = false;
    bool horseshoe_projector_inside = true;

    // Box, sphere, circle plane; the box size also carries the size of other kinds
    double box_width = 1000.0, box_height = 1000.0, box_depth = 1000.0;
    double box_corner_radius = 0.0;
    int box_u_lines = 0, box_v_lines = 0;
    int box_round_lines = 36;
    bool box_wall = true, box_top = true, box_floor = true;
    double sphere_u_start = 0.0, sphere_u_end = 360.0;
    double sphere_v_start = 0.0, sphere_v_end = 180.0;
    int circle_plane_mode = 0; // 0 grid, 1 polar
    double circle_plane_hole_radius = 0.0;
    double circle_plane_angle = 360.0;
    bool circle_plane_polar_u_flipped = false;
    bool circle_plane_polar_v_flipped = false;

    // Distance measure and comment (metres)
    bool hasDistancePoints = false;
    double distance_start_x = -0.5, distance_start_y = 0.0, distance_start_z = 0.0;
    double distance_end_x = 0.5, distance_end_y = 0.0, distance_end_z = 0.0;
    QString annotation_text;
    bool hasAnnotationLabelOffset = false;
    double annotation_label_offset_x = 0.72, annotation_label_offset_y = 0.34, annotation_label_offset_z = 0.0;
    double annotation_circle_scale = 1.0;
    double annotation_label_scale = 1.0;
    double annotation_label_scale_x = 0.0, annotation_label_scale_y = 0.0; // 0: not set
    double annotation_label_font_scale = 1.0;

    // Horseshoe (also the line counts of an L shape), DXF, curve, OBJ
    int horseshoe_u_lines = 0, horseshoe_v_lines = 0;
    int horseshoe_round_u_lines = 36;
    bool horseshoe_wall = true, horseshoe_floor = false;
    double horseshoe_rotation_x = 0.0, horseshoe_rotation_y = 0.0, horseshoe_rotation_z = 0.0; // radians
    double dxf_line_thickness = 0.0; // millimetres
    double dxf_extrude = 0.0;
    double curve_extrude = 0.0;
    bool curve_closed = false;
    bool curve_top = false, curve_floor = false;
    QList<CurveMaskPoint> curve_points; // x is the local X, y the local Z, metres
    QString obj_path;
    double obj_source_center_x = 0.0, obj_source_center_y = 0.0, obj_source_center_z = 0.0;
    bool obj_source_center_valid = false;
};

// The pivot a record takes when stored data lacks it: the centre for guide images and
// image planes, the bottom centre for every other kind.
bool defaultPivotBottomCenter(int guideIndex);
