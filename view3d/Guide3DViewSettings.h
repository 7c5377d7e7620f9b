#pragma once
// The stored form of a 3D view: what a project keeps of a 3D View tab, what a tab copy
// carries and what a tab is rebuilt from. Plain values; fields with a project key carry
// its name. The calibration and view-mesh records are the scene's own, so one type serves
// the scene objects and the documents.
#include "scene/core/D3D11SceneWidget.h"
#include "view3d/Guide3DObjectSettings.h"

#include <QList>
#include <QString>

// A named camera pose with the display flags every object had when it was saved.
struct SavedCameraView {
    SavedCameraView() = default;
    // The camera's pose widened to double; object_show_settings is the caller's to fill.
    SavedCameraView(const QString &viewName, const D3D11SceneWidget::CameraState &camera);

    QString name;
    int view_mode = 0; // 0 perspective, 1 front, 2 side, 3 top
    double view_rotation_x = 0.6;
    double view_rotation_y = 0.0;
    double focus_distance = 4.0;
    double target_x = 0.0;
    double target_y = 0.0;
    double target_z = 0.0;
    // Default object records of which only guide_index, name and the 19 display flags count.
    QList<Guide3DObjectSettings> object_show_settings;
    // The entry of object_show_settings the view looks through (a projector or camera), -1
    // for an orbit view; the pose above is then the one the view returns to.
    int projector_camera_view_object_index = -1;
};

struct Guide3DViewSettings {
    // Set by the JSON reader and by capturing a tab; records without it are neither saved
    // nor applied.
    bool valid = false;
    // 1 for a record read from a file older than the current transform convention.
    int three_d_transform_version = 2;
    QString title;
    bool document_export_skipped = false;
    bool show_objects = true;
    bool grid_visible = true;
    bool snap = false;
    bool show_projector_frustum = false;
    bool show_obj_polygon_lines = false;
    int transform_mode = 0;  // 0 translate, 1 rotate, 2 scale
    int transform_space = 0; // 0 local, 1 world

    // Camera
    int view_mode = 0;
    double view_rotation_x = 0.6; // radians
    double view_rotation_y = 0.0;
    double focus_distance = 4.0;  // metres
    double target_x = 0.0;
    double target_y = 0.0;
    double target_z = 0.0;

    // View-mesh endpoint for projectors and cameras without one of their own
    QString tarvolent_view_mesh_server_ip = QStringLiteral("127.0.0.1");
    int tarvolent_view_mesh_server_port = 17779;
    QString tarvolent_view_mesh_player_ip = QStringLiteral("127.0.0.1");
    int tarvolent_view_mesh_warp = 1;

    // Projector-array defaults of the view
    int resolution_width = 1920;
    int resolution_height = 1200;
    bool vertical_projection = false;
    bool floor_projection = false;
    bool circle = false;
    double circle_radius = 3.0;   // metres
    double circle_rotation = 0.0; // degrees
    double reference_x = 0.0;
    double reference_y = 0.0;
    double throw_ratio = 1.0;
    int columns = 1;
    int rows = 1;
    double lens_shift_x = 0.0;
    double lens_shift_y = 50.0;
    double horizontal_spacing = 1.0; // metres
    double vertical_spacing = 1.0;
    double height = 3.0;

    QList<SavedCameraView> camera_views;
    GuideProjectorCalibrationSettings projector_calibration_settings;
    // The object the view looks through; -1 for none.
    int projector_camera_view_object_index = -1;
    QList<Guide3DObjectSettings> objects;
};

// normalizedViewMeshSettings, the one normal form of an endpoint, lives with its record in the
// scene core.
