#include "view3d/SavedCameraViews.h"

#include <algorithm>

QString defaultSavedCameraViewName(const QList<SavedCameraView> &views, int viewMode)
{
    static const char *const labels[] = {"Perspective", "Front", "Side", "Top"};
    const int mode = std::clamp(viewMode, 0, 3);
    const auto sameMode = [mode](const SavedCameraView &view) { return std::clamp(view.view_mode, 0, 3) == mode; };
    const int k = 1 + int(std::count_if(views.begin(), views.end(), sameMode));
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(labels[mode])).arg(k);
}

void copyShowFlags(const Guide3DObjectSettings &from, Guide3DObjectSettings &to)
{
    to.visible = from.visible;
    to.show_dimensions = from.show_dimensions;
    to.show_width_dimension = from.show_width_dimension;
    to.show_height_dimension = from.show_height_dimension;
    to.show_depth_dimension = from.show_depth_dimension;
    to.show_radius_dimension = from.show_radius_dimension;
    to.show_circumference_dimension = from.show_circumference_dimension;
    to.show_distance_dimension = from.show_distance_dimension;
    to.show_shading = from.show_shading;
    to.show_wireframe = from.show_wireframe;
    to.projection_visible = from.projection_visible;
    to.projector_name_visible = from.projector_name_visible;
    to.projector_info_text_visible = from.projector_info_text_visible;
    to.projector_pixel_footprint_heatmap_visible = from.projector_pixel_footprint_heatmap_visible;
    to.projector_brightness_map_visible = from.projector_brightness_map_visible;
    to.projector_pixel_footprint_grid_visible = from.projector_pixel_footprint_grid_visible;
    to.projector_pixel_footprint_labels_visible = from.projector_pixel_footprint_labels_visible;
    to.show_projector_frustum = from.show_projector_frustum;
    to.texture_visible = from.texture_visible;
}

Guide3DObjectSettings copyObjectShowSettings(const Guide3DObjectSettings &object)
{
    Guide3DObjectSettings entry;
    entry.guide_index = object.guide_index;
    entry.name = object.name;
    copyShowFlags(object, entry);
    return entry;
}

D3D11SceneWidget::CameraState savedViewCamera(const SavedCameraView &view)
{
    D3D11SceneWidget::CameraState camera;
    camera.viewMode = std::clamp(view.view_mode, 0, 3);
    camera.rotationX = float(view.view_rotation_x);
    camera.rotationY = float(view.view_rotation_y);
    camera.focusDistance = float(view.focus_distance);
    camera.targetX = float(view.target_x);
    camera.targetY = float(view.target_y);
    camera.targetZ = float(view.target_z);
    return camera;
}
