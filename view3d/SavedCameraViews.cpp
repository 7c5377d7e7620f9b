/*
 * Names new saved views and brings saved ones back, by matching the object entries stored in a
 * view against the objects that exist now. A view looks through an object when its stored index
 * falls inside its own entry list; naming and restoring both rest on that test. Restoring sets the
 * camera pose, finds the entry's object in the document's list, then converts that position to a
 * scene index, since the two lists need not line up.
 */
#include "view3d/SavedCameraViews.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/ObjectCapabilities.h"

#include <algorithm>

namespace {

// Null means the view looks through no object. The pointer refers into the view's own list, so it
// holds only while the view lives and that list is unchanged.
const Guide3DObjectSettings *throughEntry(const SavedCameraView &view)
{
    const int index = view.projector_camera_view_object_index;
    return index >= 0 && index < view.object_show_settings.size() ? &view.object_show_settings.at(index) : nullptr;
}

// What the view caption calls the look through an object.
QString throughLabel(const Guide3DObjectSettings &entry)
{
    QString name = entry.name.trimmed();
    // A blank name falls back to the kind, and any kind other than a camera reads as a projector.
    if (name.isEmpty())
        name = entry.guide_index == CameraKindCode ? QStringLiteral("Camera") : QStringLiteral("Projector");
    return QStringLiteral("%1 View").arg(name);
}

} // namespace

QString defaultSavedCameraViewName(const QList<SavedCameraView> &views, int viewMode)
{
    static const char *const labels[] = {"Perspective", "Front", "Side", "Top"};
    const int mode = std::clamp(viewMode, 0, 3);
    // A view through a projector keeps the mode it returns to, but is not a view of that mode.
    const auto sameMode = [mode](const SavedCameraView &view) {
        // The stored mode is clamped like the requested one, so a saved mode of 7 counts as 3,
        // "Top".
        return !throughEntry(view) && std::clamp(view.view_mode, 0, 3) == mode;
    };
    // The number comes from a count, not from the saved names: two plain front views and one
    // through a projector that keeps mode 1 give "Front 3".
    const int k = 1 + int(std::count_if(views.begin(), views.end(), sameMode));
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(labels[mode])).arg(k);
}

QString defaultSavedCameraViewName(const QList<SavedCameraView> &views, const SavedCameraView &view)
{
    const Guide3DObjectSettings *through = throughEntry(view);
    if (!through)
        return defaultSavedCameraViewName(views, view.view_mode);
    const QString label = throughLabel(*through);
    // Views are grouped by label, not by object, so two unnamed projectors share one numbering:
    // "Projector View 1", then "Projector View 2".
    const auto sameObject = [&label](const SavedCameraView &saved) {
        const Guide3DObjectSettings *entry = throughEntry(saved);
        return entry && throughLabel(*entry) == label;
    };
    const int k = 1 + int(std::count_if(views.begin(), views.end(), sameObject));
    return QStringLiteral("%1 %2").arg(label).arg(k);
}

int savedEntryTarget(const QList<Guide3DObjectSettings> &objects, const Guide3DObjectSettings &entry, int position)
{
    // The stored position is tried first so that, among objects with the same name, the one still
    // in its old place wins over an earlier namesake.
    if (position >= 0 && position < objects.size() && objects.at(position).guide_index == entry.guide_index
        && objects.at(position).name == entry.name)
        return position;
    const bool byName = !entry.name.trimmed().isEmpty();
    for (int i = 0; i < objects.size(); ++i) {
        // A named entry is matched by name alone, whatever the kind, and never falls back to kind:
        // if "Beamer" was renamed, the result is -1 even when other projectors remain.
        if (byName ? objects.at(i).name == entry.name : objects.at(i).guide_index == entry.guide_index)
            return i;
    }
    return -1;
}

int savedViewThroughTarget(const SavedCameraView &view, const QList<Guide3DObjectSettings> &objects)
{
    const Guide3DObjectSettings *through = throughEntry(view);
    return through ? savedEntryTarget(objects, *through, view.projector_camera_view_object_index) : -1;
}

// copyObjectShowSettings() saves flags through this same list, so a new display flag has to be
// added here to be both stored and given back.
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

// The kind and name are copied beside the flags because savedEntryTarget() needs them to find the
// object again.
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

bool applySavedViewCamera(D3D11SceneWidget &scene, const SavedCameraView &view,
                          const QList<Guide3DObjectSettings> &objects)
{
    // The pose is set before the lookup, so it applies even when the object is gone and the
    // function returns false.
    scene.setCameraState(savedViewCamera(view));
    const int stored = savedViewThroughTarget(view, objects);
    if (stored < 0)
        return false;
    // Projectors and cameras are stored whatever they show, so the n-th of them in the
    // document is the n-th in the scene, even where the document leaves an object out.
    const auto storedAsProjector = [](const Guide3DObjectSettings &o) {
        return o.guide_index == ProjectorKindCode || o.guide_index == CameraKindCode;
    };
    // A match by name can land on another kind of object, which cannot be looked through.
    if (!storedAsProjector(objects.at(stored)))
        return false;
    // Counts the projectors and cameras before the target. For a document of projector, wall,
    // camera with the camera as target, n is 1, and the loop passes the first such scene object
    // and enters the second.
    int n = int(std::count_if(objects.begin(), objects.begin() + stored, storedAsProjector));
    for (int i = 0; i < scene.objectCount(); ++i) {
        const D3D11SceneWidget::GuideObject *object = scene.objectAt(i);
        // The order of the tests matters: n goes down only for projectors and cameras, so other
        // scene objects don't shift the count.
        if (object && isProjectorOrCamera(*object) && n-- == 0)
            return scene.enterProjectorView(i);
    }
    return false;
}
