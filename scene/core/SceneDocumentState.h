#pragma once
// What a document keeps of a live scene: the view's flags, modes, camera, selection and
// look-through, and one record per object with its persistent fields. Plain values, copied
// and moved whole; pictures are shared QImage handles and guide textures shared pointers,
// and nothing refers back to the widget. Field names are the project keys of the same
// values where a key exists. Transforms stay in metres and radians; per-kind sizes are
// millimetres, the unit of the project file.
#include "d3d/SharedGuideTexture.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneCalibrationRecords.h"
#include "scene/core/SceneShapeSettings.h"

#include <QColor>
#include <QImage>
#include <QSharedPointer>
#include <QString>

#include <vector>

// Texture layer 2: entry 1 of an object's texture layers.
struct D3D11SceneWidget::DocumentTextureLayerState {
    bool sourceEnabled = false;
    bool visible = true;
    int source = -1; // codes of DocumentObjectState::textureSource
    QString file_path;
    QString spout_sender_name;
    QString spout_adapter_name;
    QString ndi_source_name;
    bool movie_hardware_acceleration = true;
    QImage image;
    QSharedPointer<SharedGuideTexture> guideImage;
    bool tuio = false;
    int tuio_port = 3333;
    int tuio_max_touches = 32;
    float tuio_circle_size_meters = 0.1f;
    QColor tuio_circle_color = QColor(255, 38, 13, 255);
    float tuio_circle_opacity = 1.0f;
    float uv_offset_u = 0.0f;
    float uv_offset_v = 0.0f;
    float uv_scale_u = 1.0f;
    float uv_scale_v = 1.0f;
    float uv_rotation = 0.0f; // radians
};

struct D3D11SceneWidget::DocumentObjectState {
    // Identity, file and transform
    int sourceCode = -1; // a guide source id >= 0 or an ObjectSourceCode
    QString name;
    QString obj_path; // OBJ, DXF or image file of the object
    float obj_source_center_x = 0.0f;
    float obj_source_center_y = 0.0f;
    float obj_source_center_z = 0.0f;
    bool obj_source_center_valid = false;
    float translate_x = 0.0f;
    float translate_y = 0.0f;
    float translate_z = 0.0f;
    float rotate_x = 0.0f;
    float rotate_y = 0.0f;
    float rotate_z = 0.0f;
    float uniformScale = 1.0f;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    float scale_z = 1.0f;
    float throw_rate = 1.0f;
    float projection_opacity = 1.0f;
    float lens_shift_x = 0.0f; // percent
    float lens_shift_y = 50.0f;
    int projector_resolution_width = 1920;
    int projector_resolution_height = 1200;
    bool pivot_bottom_center = true;

    // Display and TUIO input of texture layer 1
    bool visible = true;
    float object_opacity = 1.0f;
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
    float wireframe_thickness = 1.0f; // pixels
    bool receive_tuio = false;
    int tuio_port = 3333;
    int tuio_max_touches = 32;
    float tuio_circle_size_m = 0.1f;
    QColor tuio_circle_color = QColor(255, 38, 13, 255);
    float tuio_circle_opacity = 1.0f;
    bool show_projector_frustum = false;
    bool projection_visible = true;

    // Texture layer 1, the object's own texture
    bool textureSourceEnabled = false;
    bool texture_source_active = false;
    bool texture_visible = true;
    // A guide source id >= 0, -2 Spout, -4 NDI, -5 movie; other negative values an image
    // file or nothing.
    int textureSource = -1;
    QString texture_file_path;
    QString texture_spout_sender;
    QString texture_spout_adapter;
    QString texture_ndi_source;
    bool texture_movie_hwaccel = true;
    float texture_uv_offset_u = 0.0f;
    float texture_uv_offset_v = 0.0f;
    float texture_uv_scale_u = 1.0f;
    float texture_uv_scale_v = 1.0f;
    float texture_uv_rotation = 0.0f; // radians
    // The own picture of a textured surface without a guide texture; null otherwise.
    QImage textureImage;
    // The guide the object shows, as a surface texture or as a projection.
    QSharedPointer<SharedGuideTexture> guideImage;

    DocumentTextureLayerState texture_layer_2;

    // Grid lines, colours and the projection source
    int guideULines = 0;
    int guideVLines = 0;
    int textureULines = 0;
    int textureVLines = 0;
    QColor mesh_color;
    float uv_rotation = 0.0f; // radians
    // A guide source id >= 0, -1 none, -2 Spout, -3 still image file, -4 NDI, -5 movie file.
    int projectorSource = -1;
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
    bool projector_flip_h = false;
    bool projector_flip_v = false;
    bool projector_rotate_180 = false;
    bool projector_name_visible = true;
    bool projector_info_text_visible = true;
    ProjectorPixelFootprintSettings pixelFootprint;
    std::vector<ProjectorCalibrationMatch> matches;
    int image_width = 0; // calibration image, pixels
    int image_height = 0;
    QColor projector_default_color;
    // The still picture a projector or camera projects, when it is neither a guide texture
    // nor a live source; null otherwise.
    QImage projectorImage;

    // Per-kind parameters (sizes in millimetres unless said)
    float plane_width = 0.0f;
    float plane_height = 0.0f;
    float plane_corner_radius = 0.0f;
    int plane_round_lines = 36;
    int plane_u_lines = 0;
    int plane_v_lines = 0;
    float people_height = 0.0f;
    float wall_cylinder_height = 0.0f;
    float wall_cylinder_angle = 180.0f; // degrees
    float wall_cylinder_radius = 0.0f;  // also the radius of the mesh presets
    int wall_cylinder_u_lines = 0;
    int wall_cylinder_v_lines = 72;
    bool wall_cylinder_wall = true;
    bool wall_cylinder_top = false;
    bool wall_cylinder_floor = false;
    bool wall_cylinder_arc_length_lock = false;
    int cylinder_projector_columns = 2;
    int cylinder_projector_rows = 1;
    float cylinder_projector_throw_distance = 3000.0f;
    bool cylinder_projector_use_throw_ratio = false;
    bool cylinder_projector_use_distance_and_ratio = false;
    bool cylinder_projector_settings_initialized = false;
    float cylinder_projector_minimum_overlap = 10.0f; // percent
    float cylinder_projector_rotation_offset = 0.0f;  // degrees
    bool cylinder_projector_vertical_projection = false;
    bool cylinder_projector_inside = true;
    bool horseshoePreset = false;
    bool horseshoe_wall = true;
    bool horseshoe_floor = false;
    int horseshoe_u_lines = 0;
    int horseshoe_v_lines = 0;
    int horseshoe_round_u_lines = 36;
    int horseshoe_projector_columns = 2;
    int horseshoe_projector_rows = 1;
    float horseshoe_projector_throw_distance = 3000.0f;
    bool horseshoe_projector_use_throw_ratio = true;
    float horseshoe_projector_minimum_overlap = 10.0f;
    bool horseshoe_projector_vertical_projection = false;
    bool horseshoe_projector_inside = true;
    bool lShapePreset = false;
    int lShapeULines = 0;
    int lShapeVLines = 0;
    int lShapeRoundLines = 36;
    bool domePreset = false;
    int domeSegments = 48;
    int domeRings = 16;
    bool spherePreset = false;
    int sphereSegments = 48;
    int sphereRings = 32;
    float sphere_u_start = 0.0f; // degrees
    float sphere_u_end = 360.0f;
    float sphere_v_start = 0.0f;
    float sphere_v_end = 180.0f;
    bool circlePlanePreset = false;
    float circlePlaneRadius = 2.0f; // metres
    float circlePlaneHoleRadius = 0.0f;
    int circlePlaneSegments = 48;
    int circlePlaneRings = 32;
    int circle_plane_mode = 0;
    float circle_plane_angle = 360.0f; // degrees
    bool circle_plane_polar_u_flipped = false;
    bool circle_plane_polar_v_flipped = false;
    float box_corner_radius = 0.0f;
    int box_u_lines = 0;
    int box_v_lines = 0;
    int box_round_lines = 36;
    bool box_wall = true;
    bool box_top = true;
    bool box_floor = true;
    // The size of every kind with a box-like size.
    float box_width = 0.0f;
    float box_height = 0.0f;
    float box_depth = 0.0f;
    bool hasDistancePoints = false;
    float distance_start_x = -0.5f; // metres
    float distance_start_y = 0.0f;
    float distance_start_z = 0.0f;
    float distance_end_x = 0.5f;
    float distance_end_y = 0.0f;
    float distance_end_z = 0.0f;
    QString annotation_text;
    bool hasAnnotationLabelOffset = false;
    float annotation_label_offset_x = 0.72f; // metres
    float annotation_label_offset_y = 0.34f;
    float annotation_label_offset_z = 0.0f;
    float annotation_circle_scale = 1.0f;
    float annotation_label_scale = 1.0f;
    float annotation_label_scale_x = 0.0f; // 0: annotation_label_scale applies
    float annotation_label_scale_y = 0.0f;
    float annotation_label_font_scale = 1.0f;
    float horseshoe_rotation_x = 0.0f; // radians
    float horseshoe_rotation_y = 0.0f;
    float horseshoe_rotation_z = 0.0f;
    float dxf_line_thickness = 0.0f;
    float dxf_extrude = 0.0f;
    float curve_extrude = 0.0f;
    bool curve_closed = false;
    bool curve_top = false;
    bool curve_floor = false;
    std::vector<CurvePointSettings> curve_points; // x and z of each point; y is not kept
};

struct D3D11SceneWidget::DocumentState {
    bool show_objects = true;
    bool grid_visible = true;
    bool snap = false;
    // The view-wide frustum switch of older files: true shows every projector's and
    // camera's frustum when applied. A capture writes false.
    bool show_projector_frustum = false;
    int transform_mode = Translate;
    int transform_space = 0; // 0 local, 1 world
    int currentObject = -1;
    std::vector<int> selection;
    int viewThroughObject = -1;
    CameraState camera;
    std::vector<DocumentObjectState> objects; // in scene order
};
