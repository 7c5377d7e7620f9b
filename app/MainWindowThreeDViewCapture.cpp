// Live 3D views turned into their stored records: one view from its scene, its tab's
// properties and panel fields, and every view of the window in tab order for a save.
// The stored kind and source codes are the ones the record's application reads back.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneDocumentState.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVariant>

#include <algorithm>

namespace {

using ObjectRecord = D3D11SceneWidget::DocumentObjectState;
using LayerRecord = D3D11SceneWidget::DocumentTextureLayerState;

// Reads a Qt property by name. An unset name gives an invalid QVariant, and only then is the
// fallback used. A value that is set but can't be converted comes back as 0, not as the fallback.
int intProperty(const QObject &tab, const char *name, int fallback)
{
    const QVariant value = tab.property(name);
    return value.isValid() ? value.toInt() : fallback;
}

// Same rule as intProperty: a stored 0.0 is a real value and wins over the fallback, so testing
// validity rather than the number matters for offsets and rotations.
double doubleProperty(const QObject &tab, const char *name, double fallback)
{
    const QVariant value = tab.property(name);
    return value.isValid() ? value.toDouble() : fallback;
}

// A stored false is kept as false; the fallback stands in only for a property that was never set.
bool boolProperty(const QObject &tab, const char *name, bool fallback)
{
    const QVariant value = tab.property(name);
    return value.isValid() ? value.toBool() : fallback;
}

// Tells the caller which fields to copy beside a stored source code: sender and adapter for Spout,
// a source name for NDI, a path for File, and none when the code alone is enough.
enum class Carries { Nothing, Spout, Ndi, File };

// The code and what it carries are kept apart because the code doesn't decide it alone:
// StoredNoSource can come with a file path or with nothing at all.
struct StoredSource {
    int code = StoredNoSource;
    Carries carries = Carries::Nothing;
};

// The Create Projector Array dialog keeps its last values on the tab page; a value it never
// set keeps the array default (a lens shift Y of 50, not 0).
void readProjectorArrayProperties(const QObject &tab, Guide3DViewSettings &view)
{
    // These strings are lookup keys. A misspelt one raises no error and quietly yields the default
    // beside it, so a renamed key must be changed wherever the property is set too.
    view.resolution_width = intProperty(tab, "projectorArrayResolutionWidth", 1920);
    view.resolution_height = intProperty(tab, "projectorArrayResolutionHeight", 1200);
    view.vertical_projection = boolProperty(tab, "projectorArrayVerticalProjection", false);
    view.floor_projection = boolProperty(tab, "projectorArrayFloorProjection", false);
    view.circle = boolProperty(tab, "projectorArrayCircle", false);
    view.circle_radius = doubleProperty(tab, "projectorArrayCircleRadius", 3.0);
    view.circle_rotation = doubleProperty(tab, "projectorArrayCircleRotation", 0.0);
    view.reference_x = doubleProperty(tab, "projectorArrayReferenceX", 0.0);
    view.reference_y = doubleProperty(tab, "projectorArrayReferenceY", 0.0);
    view.throw_ratio = doubleProperty(tab, "projectorArrayThrowRatio", 1.0);
    view.columns = intProperty(tab, "projectorArrayColumns", 1);
    view.rows = intProperty(tab, "projectorArrayRows", 1);
    view.lens_shift_x = doubleProperty(tab, "projectorArrayLensShiftX", 0.0);
    view.lens_shift_y = doubleProperty(tab, "projectorArrayLensShiftY", 50.0);
    view.horizontal_spacing = doubleProperty(tab, "projectorArrayHorizontalSpacing", 1.0);
    view.vertical_spacing = doubleProperty(tab, "projectorArrayVerticalSpacing", 1.0);
    view.height = doubleProperty(tab, "projectorArrayHeight", 3.0);
    // Not an array value, but it is kept as a property on the same tab page and so is read along
    // with the others.
    view.document_export_skipped = boolProperty(tab, "documentExportSkipped", false);
}

// Trims the field and falls back to loopback for a null pointer, an empty text or one made only of
// spaces. Other text is passed on as typed, without a check that it is a valid address.
QString addressOrLoopback(const QLineEdit *edit)
{
    const QString text = edit ? edit->text().trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("127.0.0.1") : text;
}

// Preset flags come before the source codes: a mesh made as a box and turned into an
// L shape keeps the box's code.
int kindCodeOfSceneObject(const ObjectRecord &r)
{
    using W = D3D11SceneWidget;
    const int code = r.sourceCode;
    // Planes and cylinder walls are decided by code alone, ahead of the preset flags, so a flag
    // set on a record with one of these codes has no effect on its kind.
    if (code == W::PlaneSourceCode)
        return PlaneKindCode;
    if (code == W::CylinderWallSourceCode)
        return CylinderWallKindCode;
    // The first matching test wins from here down. A record with the box code and lShapePreset set
    // passes the plane, cylinder and horseshoe tests, returns LShapeKindCode at the next one and
    // doesn't reach the box case in the switch.
    if (r.horseshoePreset || code == W::HorseshoeSourceCode)
        return HorseshoeKindCode;
    if (r.lShapePreset || code == W::LShapeSourceCode)
        return LShapeKindCode;
    if (r.domePreset || code == W::DomeSourceCode)
        return DomeKindCode;
    if (r.spherePreset || code == W::SphereSourceCode)
        return SphereKindCode;
    if (r.circlePlanePreset || code == W::CirclePlaneSourceCode)
        return CirclePlaneKindCode;
    // Meshes, DXF drawings and image planes share obj_path. Without a path there is nothing to
    // load them from, so the switch gives them NoObjectKindCode instead of their own kind.
    const bool hasFile = !r.obj_path.isEmpty();
    switch (code) {
    case W::ProjectorSourceCode:
        return ProjectorKindCode;
    case W::CameraSourceCode:
        return CameraKindCode;
    case W::PersonSourceCode:
        return PersonKindCode;
    case W::BoxSourceCode:
        return BoxKindCode;
    case W::ObjMeshSourceCode:
        return hasFile ? ObjMeshKindCode : NoObjectKindCode;
    case W::DxfSourceCode:
        return hasFile ? DxfKindCode : NoObjectKindCode;
    case W::ImageFileSourceCode:
        return hasFile ? ImagePlaneKindCode : NoObjectKindCode;
    case W::CurveSourceCode:
        return CurveKindCode;
    case W::DistanceMeasureSourceCode:
        return DistanceMeasureKindCode;
    case W::CommentSourceCode:
        return CommentKindCode;
    // Not necessarily an error: capture3DViewSettings takes this result as a cue to try the source
    // code as a guide id before it drops the object.
    default:
        return NoObjectKindCode;
    }
}

// Runs for every stored object whatever its kind. Values are copied unchanged, with no range check
// or unit conversion here.
void copyTransformAndDisplay(const ObjectRecord &r, Guide3DObjectSettings &o)
{
    o.name = r.name;
    o.translate_x = r.translate_x;
    o.translate_y = r.translate_y;
    o.translate_z = r.translate_z;
    o.rotate_x = r.rotate_x;
    o.rotate_y = r.rotate_y;
    o.rotate_z = r.rotate_z;
    o.scale_x = r.scale_x;
    o.scale_y = r.scale_y;
    o.scale_z = r.scale_z;
    o.pivot_bottom_center = r.pivot_bottom_center;
    o.visible = r.visible;
    o.object_opacity = r.object_opacity;
    o.show_dimensions = r.show_dimensions;
    o.show_width_dimension = r.show_width_dimension;
    o.show_height_dimension = r.show_height_dimension;
    o.show_depth_dimension = r.show_depth_dimension;
    o.show_radius_dimension = r.show_radius_dimension;
    o.show_circumference_dimension = r.show_circumference_dimension;
    o.show_distance_dimension = r.show_distance_dimension;
    o.show_shading = r.show_shading;
    o.flip_normals = r.flip_normals;
    o.show_wireframe = r.show_wireframe;
    o.receive_tuio = r.receive_tuio;
    o.tuio_port = r.tuio_port;
    o.tuio_max_touches = r.tuio_max_touches;
    o.tuio_circle_size_m = r.tuio_circle_size_m;
    o.tuio_circle_color = r.tuio_circle_color;
    o.tuio_circle_opacity = r.tuio_circle_opacity;
    o.wireframe_thickness = r.wireframe_thickness;
}

// Also runs for objects that are not projectors, so their optics fields hold the scene's values
// instead of the record's defaults. Outputs, calibration and matches are left to
// copyProjectorOnlyFields.
void copyOptics(const ObjectRecord &r, Guide3DObjectSettings &o)
{
    o.throw_rate = r.throw_rate;
    o.projection_opacity = r.projection_opacity;
    o.lens_shift_x = r.lens_shift_x;
    o.lens_shift_y = r.lens_shift_y;
    o.projector_resolution_width = r.projector_resolution_width;
    o.projector_resolution_height = r.projector_resolution_height;
    o.show_projector_frustum = r.show_projector_frustum;
    o.projection_visible = r.projection_visible;
    o.projector_flip_h = r.projector_flip_h;
    o.projector_flip_v = r.projector_flip_v;
    o.projector_rotate_180 = r.projector_rotate_180;
    o.projector_name_visible = r.projector_name_visible;
    o.projector_info_text_visible = r.projector_info_text_visible;
    // The scene groups the footprint options in a nested struct, while the stored record keeps
    // them flat under longer names.
    const D3D11SceneWidget::ProjectorPixelFootprintSettings &f = r.pixelFootprint;
    o.projector_pixel_footprint_heatmap_visible = f.heatmapVisible;
    o.projector_brightness_map_visible = f.brightnessMapVisible;
    o.projector_ansi_lumens = f.ansiLumens;
    o.projector_pixel_footprint_grid_visible = f.gridVisible;
    o.projector_pixel_footprint_labels_visible = f.labelsVisible;
    o.projector_pixel_footprint_heatmap_auto_range = f.heatmapAutoRange;
    o.projector_pixel_footprint_heatmap_opacity = f.heatmapOpacity;
    o.projector_pixel_footprint_metric = f.metric;
    // A constant, not a value taken from the scene's footprint settings, so every captured object
    // stores the same step.
    o.projector_pixel_footprint_sample_step_pixels = 40;
}

// Copies how textures are placed and shown, not where they come from. The source codes, names and
// paths of both layers are filled in later by capture3DViewSettings, and only for a layer whose
// source is enabled.
void copyTextureFields(const ObjectRecord &r, Guide3DObjectSettings &o)
{
    o.texture_source_active = r.texture_source_active;
    o.texture_visible = r.texture_visible;
    o.texture_uv_offset_u = r.texture_uv_offset_u;
    o.texture_uv_offset_v = r.texture_uv_offset_v;
    o.texture_uv_scale_u = r.texture_uv_scale_u;
    o.texture_uv_scale_v = r.texture_uv_scale_v;
    o.texture_uv_rotation = r.texture_uv_rotation;
    o.uv_rotation = r.uv_rotation;
    o.mesh_color = r.mesh_color;

    const LayerRecord &l = r.texture_layer_2;
    // Must stay a reference: the writes below have to land in the object's own second layer, not
    // in a copy that is thrown away.
    Guide3DTextureLayer2Settings &s = o.texture_layer_2;
    s.visible = l.visible;
    s.movie_hardware_acceleration = l.movie_hardware_acceleration;
    s.tuio = l.tuio;
    s.tuio_port = l.tuio_port;
    s.tuio_max_touches = l.tuio_max_touches;
    s.tuio_circle_size_meters = l.tuio_circle_size_meters;
    s.tuio_circle_color = l.tuio_circle_color;
    s.tuio_circle_opacity = l.tuio_circle_opacity;
    s.uv_offset_u = l.uv_offset_u;
    s.uv_offset_v = l.uv_offset_v;
    s.uv_scale_u = l.uv_scale_u;
    s.uv_scale_v = l.uv_scale_v;
    s.uv_rotation = l.uv_rotation;
}

// Copies the dimensions of all shapes without looking at the kind, so values of shapes the object
// isn't are stored as well. copyPresetFields later overwrites some of the box, cylinder radius and
// related fields, so this has to run first.
void copyShapeFields(const ObjectRecord &r, Guide3DObjectSettings &o)
{
    o.plane_width = r.plane_width;
    o.plane_height = r.plane_height;
    o.plane_corner_radius = r.plane_corner_radius;
    o.plane_round_lines = r.plane_round_lines;
    o.plane_u_lines = r.plane_u_lines;
    o.plane_v_lines = r.plane_v_lines;
    o.people_height = r.people_height;
    o.wall_cylinder_height = r.wall_cylinder_height;
    o.wall_cylinder_angle = r.wall_cylinder_angle;
    o.wall_cylinder_radius = r.wall_cylinder_radius;
    o.wall_cylinder_u_lines = r.wall_cylinder_u_lines;
    o.wall_cylinder_v_lines = r.wall_cylinder_v_lines;
    o.wall_cylinder_wall = r.wall_cylinder_wall;
    o.wall_cylinder_top = r.wall_cylinder_top;
    o.wall_cylinder_floor = r.wall_cylinder_floor;
    // Stored, so that a locked arc length stays locked after the project is opened again.
    o.wall_cylinder_arc_length_lock = r.wall_cylinder_arc_length_lock;

    o.cylinder_projector_columns = r.cylinder_projector_columns;
    o.cylinder_projector_rows = r.cylinder_projector_rows;
    o.cylinder_projector_throw_distance = r.cylinder_projector_throw_distance;
    o.cylinder_projector_use_throw_ratio = r.cylinder_projector_use_throw_ratio;
    o.cylinder_projector_use_distance_and_ratio = r.cylinder_projector_use_distance_and_ratio;
    o.cylinder_projector_settings_initialized = r.cylinder_projector_settings_initialized;
    o.cylinder_projector_minimum_overlap = r.cylinder_projector_minimum_overlap;
    o.cylinder_projector_rotation_offset = r.cylinder_projector_rotation_offset;
    o.cylinder_projector_vertical_projection = r.cylinder_projector_vertical_projection;
    o.cylinder_projector_inside = r.cylinder_projector_inside;
    o.horseshoe_projector_columns = r.horseshoe_projector_columns;
    o.horseshoe_projector_rows = r.horseshoe_projector_rows;
    o.horseshoe_projector_throw_distance = r.horseshoe_projector_throw_distance;
    o.horseshoe_projector_use_throw_ratio = r.horseshoe_projector_use_throw_ratio;
    o.horseshoe_projector_minimum_overlap = r.horseshoe_projector_minimum_overlap;
    o.horseshoe_projector_vertical_projection = r.horseshoe_projector_vertical_projection;
    o.horseshoe_projector_inside = r.horseshoe_projector_inside;

    o.box_width = r.box_width;
    o.box_height = r.box_height;
    o.box_depth = r.box_depth;
    o.box_corner_radius = r.box_corner_radius;
    o.box_u_lines = r.box_u_lines;
    o.box_v_lines = r.box_v_lines;
    o.box_round_lines = r.box_round_lines;
    o.box_wall = r.box_wall;
    o.box_top = r.box_top;
    o.box_floor = r.box_floor;

    // The flag travels with the six coordinates because a point at 0, 0, 0 is a legal position and
    // can't itself mean that no points were set. The annotation label offset below follows the
    // same pattern.
    o.hasDistancePoints = r.hasDistancePoints;
    o.distance_start_x = r.distance_start_x;
    o.distance_start_y = r.distance_start_y;
    o.distance_start_z = r.distance_start_z;
    o.distance_end_x = r.distance_end_x;
    o.distance_end_y = r.distance_end_y;
    o.distance_end_z = r.distance_end_z;
    o.annotation_text = r.annotation_text;
    o.hasAnnotationLabelOffset = r.hasAnnotationLabelOffset;
    o.annotation_label_offset_x = r.annotation_label_offset_x;
    o.annotation_label_offset_y = r.annotation_label_offset_y;
    o.annotation_label_offset_z = r.annotation_label_offset_z;
    o.annotation_circle_scale = r.annotation_circle_scale;
    o.annotation_label_scale = r.annotation_label_scale;
    o.annotation_label_scale_x = r.annotation_label_scale_x;
    o.annotation_label_scale_y = r.annotation_label_scale_y;
    o.annotation_label_font_scale = r.annotation_label_font_scale;

    o.horseshoe_wall = r.horseshoe_wall;
    o.horseshoe_floor = r.horseshoe_floor;
    o.horseshoe_rotation_x = r.horseshoe_rotation_x;
    o.horseshoe_rotation_y = r.horseshoe_rotation_y;
    o.horseshoe_rotation_z = r.horseshoe_rotation_z;
    o.dxf_line_thickness = r.dxf_line_thickness;
    o.dxf_extrude = r.dxf_extrude;
    o.curve_extrude = r.curve_extrude;
    o.curve_closed = r.curve_closed;
    o.curve_top = r.curve_top;
    o.curve_floor = r.curve_floor;
    // Clearing first makes the result depend on the scene's points alone, even if the record
    // passed in already had some.
    o.curve_points.clear();
    o.curve_points.reserve(qsizetype(r.curve_points.size()));
    // Curve points lie in the scene's X/Z plane, so Z goes into the y of each QPointF: an anchor
    // with X 2 and Z 5 is stored as (2, 5). Code that turns the points back into scene positions
    // must map y to Z, not to Y.
    for (const D3D11SceneWidget::CurvePointSettings &p : r.curve_points) {
        CurveMaskPoint point;
        point.anchor = QPointF(p.anchorX, p.anchorZ);
        point.inHandle = QPointF(p.inHandleX, p.inHandleZ);
        point.outHandle = QPointF(p.outHandleX, p.outHandleZ);
        point.handles_broken = p.handlesBroken;
        point.handles_linear = p.handlesLinear;
        o.curve_points.append(point);
    }
    // The one path field for meshes, DXF files and image planes alike; kindCodeOfSceneObject uses
    // the same field to decide whether such an object has a file.
    o.obj_path = r.obj_path;
    o.obj_source_center_x = r.obj_source_center_x;
    o.obj_source_center_y = r.obj_source_center_y;
    o.obj_source_center_z = r.obj_source_center_z;
    o.obj_source_center_valid = r.obj_source_center_valid;
}

// The mesh presets keep their line counts and ranges in fields of other kinds.
void copyPresetFields(const ObjectRecord &r, Guide3DObjectSettings &o)
{
    // An L shape borrows the horseshoe's three line fields. Since copyShapeFields leaves these
    // out, the else branch is what stores them for a real horseshoe and for all other kinds.
    if (r.lShapePreset) {
        o.horseshoe_u_lines = r.lShapeULines;
        o.horseshoe_v_lines = r.lShapeVLines;
        o.horseshoe_round_u_lines = r.lShapeRoundLines;
    } else {
        o.horseshoe_u_lines = r.horseshoe_u_lines;
        o.horseshoe_v_lines = r.horseshoe_v_lines;
        o.horseshoe_round_u_lines = r.horseshoe_round_u_lines;
    }
    // Replaces the box line counts that copyShapeFields put here. A dome with 32 segments and 16
    // rings is stored as box_u_lines 32 and box_v_lines 16, whatever the box fields held.
    if (r.domePreset) {
        o.box_u_lines = r.domeSegments;
        o.box_v_lines = r.domeRings;
    }
    // Lifts negative sizes to 0 and leaves the rest alone, so -2.0 becomes 0.0 and 1.5 stays. It
    // works on the values already in the record, which is another reason for copyShapeFields to
    // come first.
    const auto raiseSizes = [&o] {
        o.wall_cylinder_radius = std::max(o.wall_cylinder_radius, 0.0);
        o.box_width = std::max(o.box_width, 0.0);
        o.box_height = std::max(o.box_height, 0.0);
        o.box_depth = std::max(o.box_depth, 0.0);
    };
    // A sphere keeps its size in the cylinder radius and box fields and its line counts in the
    // box's; only the four start and end values have fields of their own.
    if (r.spherePreset) {
        raiseSizes();
        o.box_u_lines = r.sphereSegments;
        o.box_v_lines = r.sphereRings;
        o.sphere_u_start = r.sphere_u_start;
        o.sphere_u_end = r.sphere_u_end;
        o.sphere_v_start = r.sphere_v_start;
        o.sphere_v_end = r.sphere_v_end;
    }
    if (r.circlePlanePreset) {
        raiseSizes();
        o.box_u_lines = r.circlePlaneSegments;
        o.box_v_lines = r.circlePlaneRings;
        o.circle_plane_mode = r.circle_plane_mode;
        // The record holds the hole radius at a thousand times the scene's value: 0.25 is stored
        // as 250. A negative radius becomes 0. The casts give std::max and std::clamp arguments of
        // one type, which their templates require.
        o.circle_plane_hole_radius = std::max(double(r.circlePlaneHoleRadius) * 1000.0, 0.0);
        // Keeps the angle between 1 and 360: 0 is stored as 1 and 400 as 360.
        o.circle_plane_angle = std::clamp(double(r.circle_plane_angle), 1.0, 360.0);
        o.circle_plane_polar_u_flipped = r.circle_plane_polar_u_flipped;
        o.circle_plane_polar_v_flipped = r.circle_plane_polar_v_flipped;
    }
}

// Called only for projectors and cameras. Other kinds keep the record's defaults for these fields
// and an untouched match list.
void copyProjectorOnlyFields(const ObjectRecord &r, Guide3DObjectSettings &o)
{
    o.projector_view_output_mode = r.projector_view_output_mode;
    o.projector_view_output_name = r.projector_view_output_name;
    o.projector_calibration_output_mode = r.projector_calibration_output_mode;
    o.projector_calibration_output_name = r.projector_calibration_output_name;
    // Each settings block is stored with its own flag, copied as it is, so a reader can tell a
    // block that was set from one that merely holds defaults.
    o.hasViewMeshSettings = r.hasViewMeshSettings;
    o.tarvolent_view_mesh_settings = r.tarvolent_view_mesh_settings;
    o.hasCalibrationSettings = r.hasCalibrationSettings;
    o.projector_calibration_settings = r.projector_calibration_settings;
    o.matches.clear();
    o.matches.reserve(qsizetype(r.matches.size()));
    // Matches are rebuilt field by field because the scene and the record use different types.
    // Disabled matches are stored too, with their enabled flag, and the order is kept.
    for (const ProjectorCalibrationMatch &m : r.matches) {
        ProjectorCalibrationMatchSettings match;
        match.target_index = m.targetIndex;
        match.target_name = m.targetName;
        match.vertex_label = m.vertexLabel;
        match.world_x = m.worldX;
        match.world_y = m.worldY;
        match.world_z = m.worldZ;
        match.image_x = m.imageX;
        match.image_y = m.imageY;
        match.enabled = m.enabled;
        o.matches.append(match);
    }
    o.image_width = r.image_width;
    o.image_height = r.image_height;
    o.projector_default_color = r.projector_default_color;
}

} // namespace

// Builds the record in layers: scene title, then tab properties and panel fields, then an open
// calibration window, then fixed or limited values, and last the objects. Later steps overwrite
// earlier ones, so their order matters. A null scene gives back a default record, which is why
// callers test valid before using the result.
Guide3DViewSettings MainWindow::capture3DViewSettings(D3D11SceneWidget *scene) const
{
    Guide3DViewSettings view;
    if (!scene)
        return view;
    // Taken once, so that the grid, camera, view-through index and objects below all come from the
    // same snapshot. viewThroughObject is an index into this very object list.
    const D3D11SceneWidget::DocumentState state = scene->captureDocumentState();
    view.valid = true;
    view.title = scene->title().trimmed();

    // The scene doesn't lead to its tab, so the tab is found by comparing scene widgets. If none
    // matches, the record still gets its scene data, but the array and panel fields stay at the
    // record's defaults.
    const ThreeDViewTab *tab = nullptr;
    for (const ThreeDViewTab *candidate : threeDViewTabs) {
        if (candidate && candidate->state()->sceneWidget == scene) {
            tab = candidate;
            break;
        }
    }
    if (tab) {
        readProjectorArrayProperties(*tab, view);
        const ThreeDViewTabState &tabState = *tab->state();
        // The panel's title replaces the scene's whenever the editor exists, even if the user has
        // emptied it; an empty editor doesn't fall back to the scene title.
        if (tabState.panel.titleEdit)
            view.title = tabState.panel.titleEdit->text().trimmed();
        view.camera_views = tabState.savedCameraViews;
        view.projector_calibration_settings = tabState.viewCalibrationSettings;
        view.tarvolent_view_mesh_server_ip = addressOrLoopback(tabState.selected.viewMeshServerAddressEdit);
        view.tarvolent_view_mesh_player_ip = addressOrLoopback(tabState.selected.viewMeshPlayerAddressEdit);
        if (const QSpinBox *warp = tabState.selected.viewMeshWarpSpin)
            view.tarvolent_view_mesh_warp = warp->value();
    }
    // An open calibration window shows the options as they are now; the first one wins.
    const QList<ProjectorCalibrationDialog *> windows = calibrationDialogsForScene(scene);
    // Has to follow the tab block, which would otherwise put the tab's kept calibration settings
    // back over the ones from the window.
    if (!windows.isEmpty())
        view.projector_calibration_settings = windows.constFirst()->calibrationSettings();
    // The port is a constant here; unlike the two addresses and the warp, no panel field is read
    // for it.
    view.tarvolent_view_mesh_server_port = 17779;
    // Applied after the tab block so that it also covers a record default when there is no tab or
    // spin box. A 0 becomes 1 and a 12 becomes 8.
    view.tarvolent_view_mesh_warp = std::clamp(view.tarvolent_view_mesh_warp, 1, 8);

    // What the view shows is not part of the document: objects are always shown, and the
    // frustum and polygon-line switches live on the objects.
    view.show_objects = true;
    view.grid_visible = state.grid_visible;
    view.snap = state.snap;
    view.show_projector_frustum = false;
    view.show_obj_polygon_lines = false;
    // Forces the mode into 0 to 2, with anything unknown becoming 2: both -1 and 7 are stored as
    // 2. The transform space works alike, but there anything other than 1 becomes 0.
    view.transform_mode = state.transform_mode == 0 ? 0 : state.transform_mode == 1 ? 1 : 2;
    view.transform_space = state.transform_space == 1 ? 1 : 0;

    view.view_mode = state.camera.viewMode;
    view.view_rotation_x = state.camera.rotationX;
    view.view_rotation_y = state.camera.rotationY;
    view.focus_distance = state.camera.focusDistance;
    view.target_x = state.camera.targetX;
    view.target_y = state.camera.targetY;
    view.target_z = state.camera.targetZ;

    // The stored code of a scene source and the names or path that go with it. An image
    // file keeps its path, and so does a texture whose guide tab is gone; a projection
    // keeps a path only for a file it shows.
    const auto storedSource = [this](int sceneValue, int movieCode, bool keepPathWithoutGuide) -> StoredSource {
        // The fixed negative values are tested first; any other value is tried as a guide id. The
        // movie code is a parameter because textures and projections store movies under different
        // codes.
        switch (sceneValue) {
        case -2:
            return {StoredSpoutSource, Carries::Spout};
        case -4:
            return {StoredNdiSource, Carries::Ndi};
        case -5:
            return {movieCode, Carries::File};
        // An image file has no code of its own: it is stored as StoredNoSource plus a path, so the
        // path is what tells it from an object with no source.
        case -3:
            return {StoredNoSource, Carries::File};
        default: {
            // Stores the guide tab's position, not its id: if the lookup finds id 12 at position
            // 3, the code is 3.
            const int position = guideIndexForSourceId(sceneValue);
            if (position >= 0)
                return {position, Carries::Nothing};
            return {StoredNoSource, keepPathWithoutGuide ? Carries::File : Carries::Nothing};
        }
        }
    };

    // An upper bound, since objects without a usable kind or guide tab are skipped in the loop.
    view.objects.reserve(qsizetype(state.objects.size()));
    for (std::size_t j = 0; j < state.objects.size(); ++j) {
        const ObjectRecord &r = state.objects[j];
        int kind = kindCodeOfSceneObject(r);
        if (kind == NoObjectKindCode) {
            // A guide image is stored by its guide tab's position; without the tab it is left out.
            kind = guideIndexForSourceId(r.sourceCode);
            // Skipping an object moves all later ones down by one, so from here on j, the scene
            // index, and the position in view.objects can differ.
            if (kind < 0)
                continue;
        }

        Guide3DObjectSettings o;
        // Holds either a kind code or, for a guide image, the position of its guide tab.
        o.guide_index = kind;
        copyTransformAndDisplay(r, o);
        copyOptics(r, o);
        copyTextureFields(r, o);
        copyShapeFields(r, o);
        // Must come after copyShapeFields; in the other order the plain box and cylinder values
        // would overwrite those of the dome, sphere or circle plane.
        copyPresetFields(r, o);

        // With the source disabled, the code, names and path all stay at the record's defaults,
        // even if the scene still remembers them.
        if (r.textureSourceEnabled) {
            // A texture source of -5 gives StoredTextureMovieSource and File, so the path and the
            // hardware acceleration switch are stored. With -3 the path is stored but the switch
            // is not, as the code is then StoredNoSource.
            const StoredSource source = storedSource(r.textureSource, StoredTextureMovieSource, true);
            o.texture_guide_index = source.code;
            if (source.carries == Carries::Spout) {
                o.texture_spout_sender = r.texture_spout_sender;
                o.texture_spout_adapter = r.texture_spout_adapter;
            } else if (source.carries == Carries::Ndi) {
                o.texture_ndi_source = r.texture_ndi_source;
            } else if (source.carries == Carries::File) {
                o.texture_file_path = r.texture_file_path;
                if (source.code == StoredTextureMovieSource)
                    o.texture_movie_hwaccel = r.texture_movie_hwaccel;
            }
        }

        const LayerRecord &layer = r.texture_layer_2;
        if (layer.sourceEnabled) {
            Guide3DTextureLayer2Settings &s = o.texture_layer_2;
            // Same mapping as the first layer. This layer's hardware acceleration switch needs no
            // branch here, because copyTextureFields has already copied it for every source.
            const StoredSource source = storedSource(layer.source, StoredTextureMovieSource, true);
            s.guide_index = source.code;
            if (source.carries == Carries::Spout) {
                s.spout_sender_name = layer.spout_sender_name;
                s.spout_adapter_name = layer.spout_adapter_name;
            } else if (source.carries == Carries::Ndi) {
                s.ndi_source_name = layer.ndi_source_name;
            } else if (source.carries == Carries::File) {
                s.file_path = layer.file_path;
            }
        }

        if (kind == ProjectorKindCode || kind == CameraKindCode) {
            // Projections have no enabled flag, so the source is always mapped. Passing false
            // means that a guide id with no tab yields StoredNoSource and no path, where a texture
            // would keep its path.
            const StoredSource source = storedSource(r.projectorSource, StoredProjectionMovieSource, false);
            o.projector_image_guide_index = source.code;
            if (source.carries == Carries::Spout) {
                o.projector_spout_sender = r.projector_spout_sender;
                o.projector_spout_adapter = r.projector_spout_adapter;
            } else if (source.carries == Carries::Ndi) {
                o.projector_ndi_source = r.projector_ndi_source;
            } else if (source.carries == Carries::File) {
                o.projector_image_file_path = r.projector_image_file_path;
            }
            copyProjectorOnlyFields(r, o);
        }

        // Turns the scene index into the stored one, and must run before the append, while the
        // list size is still this object's position. If objects 1 and 3 were skipped, scene object
        // 5 becomes stored index 3. If the viewed object itself is skipped, this isn't reached and
        // the record's default index stays.
        if (int(j) == state.viewThroughObject)
            view.projector_camera_view_object_index = int(view.objects.size());
        view.objects.append(o);
    }
    return view;
}

// Tries three sources in turn, each only if the ones before gave nothing: the pages of the main
// tab widget, the list of 3D view tabs, and records still waiting in the pending fields. Live and
// pending views are therefore not mixed in one result.
QList<Guide3DViewSettings> MainWindow::collect3DViewSettings() const
{
    QList<Guide3DViewSettings> views;
    views.reserve(threeDViewTabs.size());
    if (mainTabs) {
        for (int i = 0; i < mainTabs->count(); ++i) {
            QWidget *page = mainTabs->widget(i);
            // The tab widget also holds other pages, for which the index is negative. Walking the
            // widget rather than threeDViewTabs gives the order shown on screen, and the index
            // then finds the tab object.
            const int index = threeDViewIndex(page);
            if (index >= 0) {
                const Guide3DViewSettings view = capture3DViewSettings(threeDViewTabs.at(index)->state()->sceneWidget);
                // A tab without a scene widget gives a record that isn't valid; it is left out
                // instead of being stored as an empty view.
                if (view.valid)
                    views.append(view);
            }
        }
    }
    if (views.isEmpty()) {
        // Reached when there is no tab widget or none of its pages gave a valid view. The order is
        // then that of the list, and a null entry is passed on as a null scene, which the valid
        // test filters out.
        for (const ThreeDViewTab *tab : threeDViewTabs) {
            const Guide3DViewSettings view = capture3DViewSettings(tab ? tab->state()->sceneWidget : nullptr);
            if (view.valid)
                views.append(view);
        }
    }
    // With no live view to capture, the pending records are returned as they are, so a save at
    // this point keeps them instead of writing no views. The list takes precedence, and the single
    // record counts only when the list is empty and its flag is set.
    if (views.isEmpty()) {
        if (!pendingThreeDViewSettingsList.isEmpty())
            return pendingThreeDViewSettingsList;
        if (hasPendingThreeDViewSettings)
            views.append(pendingThreeDViewSettings);
    }
    return views;
}
