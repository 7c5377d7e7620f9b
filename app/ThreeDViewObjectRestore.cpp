#include "app/ThreeDViewObjectRestore.h"

#include "app/MainWindow.h"
#include "guidetab/GuideTab.h"
#include "scene/core/SceneObjectFiles.h"
#include "scene/core/SceneShapeSettings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

using ObjectRecord = D3D11SceneWidget::DocumentObjectState;

const QColor kDefaultTuioColor(255, 38, 13);

bool isProjectorOrCamera(int storedKind)
{
    return storedKind == ProjectorKindCode || storedKind == CameraKindCode;
}

// A stored path as this system writes paths, trimmed.
QString restoredPath(const QString &stored)
{
    return QDir::fromNativeSeparators(stored).trimmed();
}

QString absolutePath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// A referenced file that is not there (yet); its reference is kept so that saving the view
// again does not drop it. A path that exists but is no regular file is no reference at all.
bool isMissingFile(const QString &path)
{
    return !path.isEmpty() && !QFileInfo::exists(path);
}

// How a stored movie reference comes back: a file to play, one that is missing (kept, and
// picked up once it appears), or nothing.
bool restoresMovie(const QString &path)
{
    return !path.isEmpty() && (QFileInfo(path).isFile() || isMissingFile(path));
}

QColor validTuioColor(const QColor &color)
{
    return color.isValid() ? color : kDefaultTuioColor;
}

void clearLiveNames(ObjectRecord &record)
{
    record.texture_spout_sender.clear();
    record.texture_spout_adapter.clear();
    record.texture_ndi_source.clear();
}

void setTextureSource(ObjectRecord &record, int sceneCode)
{
    record.textureSourceEnabled = true;
    record.textureSource = sceneCode;
    record.textureULines = 0;
    record.textureVLines = 0;
}

// A stored image file: its picture when it reads, only its reference when the file is
// missing; false when there is nothing to keep (no path, or a file that is no image).
bool referencedImage(const QString &stored, QString &absolute, QImage &image)
{
    const QString path = restoredPath(stored);
    if (path.isEmpty())
        return false;
    absolute = absolutePath(path);
    image = readImageFile(absolute);
    if (!image.isNull())
        image = image.convertToFormat(QImage::Format_RGBA8888);
    return !image.isNull() || isMissingFile(absolute);
}

void restoreTextureImage(ObjectRecord &record, const Guide3DObjectSettings &stored)
{
    QString absolute;
    QImage image;
    if (!referencedImage(stored.texture_file_path, absolute, image))
        return;
    setTextureSource(record, -1);
    clearLiveNames(record);
    record.texture_file_path = absolute;
    record.textureImage = image;
}

void restoreLayerImage(D3D11SceneWidget::DocumentTextureLayerState &layer, const Guide3DTextureLayer2Settings &stored)
{
    QString absolute;
    QImage image;
    if (!referencedImage(stored.file_path, absolute, image))
        return;
    layer.sourceEnabled = true;
    layer.source = -1;
    layer.file_path = absolute;
    layer.image = image;
}

void restoreProjectionImage(ObjectRecord &record, const Guide3DObjectSettings &stored,
                            const ThreeDViewRestoreContext &context)
{
    if (restoredPath(stored.projector_image_file_path).isEmpty()) {
        if (stored.projector_image_guide_index < 0)
            return;
        const RestoredGuide guide = restoredGuide(context.window, stored.projector_image_guide_index);
        if (!guide.usable())
            return;
        record.projectorSource = guide.sourceId;
        record.guideImage = guide.texture;
        return;
    }
    QString absolute;
    QImage image;
    if (!referencedImage(stored.projector_image_file_path, absolute, image))
        return;
    record.projectorSource = -3;
    record.projector_image_file_path = absolute;
    record.projectorImage = image;
    if (!image.isNull() && (record.projector_resolution_width <= 0 || record.projector_resolution_height <= 0)) {
        record.projector_resolution_width = std::clamp(image.width(), 1, 16384);
        record.projector_resolution_height = std::clamp(image.height(), 1, 16384);
    }
}

ProjectorCalibrationMatch narrowedMatch(const ProjectorCalibrationMatchSettings &m)
{
    ProjectorCalibrationMatch match;
    match.targetIndex = m.target_index;
    match.targetName = m.target_name;
    match.vertexLabel = m.vertex_label;
    match.worldX = float(m.world_x);
    match.worldY = float(m.world_y);
    match.worldZ = float(m.world_z);
    match.imageX = float(m.image_x);
    match.imageY = float(m.image_y);
    match.enabled = m.enabled;
    return match;
}

TarvolentViewMeshSettings viewEndpoint(const Guide3DViewSettings &view)
{
    TarvolentViewMeshSettings endpoint;
    endpoint.serverIp = view.tarvolent_view_mesh_server_ip;
    endpoint.serverPort = view.tarvolent_view_mesh_server_port;
    endpoint.playerIp = view.tarvolent_view_mesh_player_ip;
    endpoint.warp = view.tarvolent_view_mesh_warp;
    return endpoint;
}

void restoreProjectorLayouts(ObjectRecord &record, const Guide3DObjectSettings &stored)
{
    record.cylinder_projector_columns = stored.cylinder_projector_columns;
    record.cylinder_projector_rows = stored.cylinder_projector_rows;
    record.cylinder_projector_throw_distance = float(stored.cylinder_projector_throw_distance);
    record.cylinder_projector_use_throw_ratio = stored.cylinder_projector_use_throw_ratio;
    record.cylinder_projector_use_distance_and_ratio = stored.cylinder_projector_use_distance_and_ratio;
    record.cylinder_projector_settings_initialized = stored.cylinder_projector_settings_initialized;
    record.cylinder_projector_minimum_overlap = float(stored.cylinder_projector_minimum_overlap);
    record.cylinder_projector_rotation_offset = float(stored.cylinder_projector_rotation_offset);
    record.cylinder_projector_vertical_projection = stored.cylinder_projector_vertical_projection;
    record.cylinder_projector_inside = stored.cylinder_projector_inside;
    record.horseshoe_projector_columns = stored.horseshoe_projector_columns;
    record.horseshoe_projector_rows = stored.horseshoe_projector_rows;
    record.horseshoe_projector_throw_distance = float(stored.horseshoe_projector_throw_distance);
    record.horseshoe_projector_use_throw_ratio = stored.horseshoe_projector_use_throw_ratio;
    record.horseshoe_projector_minimum_overlap = float(stored.horseshoe_projector_minimum_overlap);
    record.horseshoe_projector_vertical_projection = stored.horseshoe_projector_vertical_projection;
    record.horseshoe_projector_inside = stored.horseshoe_projector_inside;
}

void restoreDisplayAndTuio(ObjectRecord &record, const Guide3DObjectSettings &stored)
{
    record.visible = stored.visible;
    record.object_opacity = float(std::clamp(stored.object_opacity, 0.0, 1.0));
    record.show_width_dimension = stored.show_width_dimension;
    record.show_height_dimension = stored.show_height_dimension;
    record.show_depth_dimension = stored.show_depth_dimension;
    record.show_radius_dimension = stored.show_radius_dimension;
    record.show_circumference_dimension = stored.show_circumference_dimension;
    record.show_distance_dimension = stored.show_distance_dimension;
    record.show_shading = stored.show_shading;
    record.flip_normals = stored.flip_normals;
    record.wireframe_thickness = float(std::clamp(stored.wireframe_thickness, 1.0, 32.0));

    // Touches show on a texture that has no picture of its own.
    record.receive_tuio = stored.receive_tuio && stored.texture_source_active && stored.texture_guide_index < 0
        && stored.texture_file_path.trimmed().isEmpty();
    record.tuio_port = std::clamp(stored.tuio_port, 1, 65535);
    record.tuio_max_touches = std::clamp(stored.tuio_max_touches, 1, 128);
    record.tuio_circle_size_m = float(std::clamp(stored.tuio_circle_size_m, 0.001, 100.0));
    record.tuio_circle_color = validTuioColor(stored.tuio_circle_color);
    record.tuio_circle_opacity = float(std::clamp(stored.tuio_circle_opacity, 0.0, 1.0));
}

void restoreProjectorDisplay(ObjectRecord &record, const Guide3DObjectSettings &stored)
{
    record.mesh_color = stored.mesh_color;
    record.projector_default_color = stored.projector_default_color;
    record.projector_flip_h = stored.projector_flip_h;
    record.projector_flip_v = stored.projector_flip_v;
    record.projector_rotate_180 = stored.projector_rotate_180;
    record.projector_name_visible = stored.projector_name_visible;
    record.projector_info_text_visible = stored.projector_info_text_visible;

    D3D11SceneWidget::ProjectorPixelFootprintSettings footprint;
    footprint.heatmapVisible = stored.projector_pixel_footprint_heatmap_visible;
    footprint.brightnessMapVisible = stored.projector_brightness_map_visible;
    footprint.ansiLumens = float(std::clamp(stored.projector_ansi_lumens, 1.0, 1000000.0));
    footprint.gridVisible = stored.projector_pixel_footprint_grid_visible;
    footprint.labelsVisible = stored.projector_pixel_footprint_labels_visible;
    footprint.heatmapAutoRange = stored.projector_pixel_footprint_heatmap_auto_range;
    footprint.heatmapOpacity = float(std::clamp(stored.projector_pixel_footprint_heatmap_opacity, 0.0, 1.0));
    footprint.metric = std::clamp(stored.projector_pixel_footprint_metric, 0, 3);
    footprint.sampleStepPixels = 40; // whatever older files stored
    record.pixelFootprint = footprint;

    record.image_width = std::clamp(stored.image_width, 0, 16384);
    record.image_height = std::clamp(stored.image_height, 0, 16384);
}

void restoreCalibration(ObjectRecord &record, const Guide3DObjectSettings &stored, const Guide3DViewSettings *view)
{
    if (isProjectorOrCamera(stored.guide_index)) {
        record.hasViewMeshSettings = true;
        const TarvolentViewMeshSettings own = stored.hasViewMeshSettings || !view
            ? stored.tarvolent_view_mesh_settings
            : viewEndpoint(*view);
        record.tarvolent_view_mesh_settings = normalizedViewMeshSettings(own);
    }
    record.hasCalibrationSettings = stored.hasCalibrationSettings;
    if (stored.hasCalibrationSettings || !view)
        record.projector_calibration_settings = stored.projector_calibration_settings;
    else
        record.projector_calibration_settings = view->projector_calibration_settings;
    record.matches.clear();
    record.matches.reserve(size_t(stored.matches.size()));
    for (const ProjectorCalibrationMatchSettings &m : stored.matches)
        record.matches.push_back(narrowedMatch(m));
}

void restorePlaneOptions(ObjectRecord &record, const Guide3DObjectSettings &stored)
{
    record.plane_corner_radius = float(std::clamp(stored.plane_corner_radius, 0.0, 100000.0));
    record.pivot_bottom_center =
        stored.pivotBottomCenterStored ? stored.pivot_bottom_center : defaultPivotBottomCenter(stored.guide_index);
    record.plane_round_lines = std::clamp(stored.plane_round_lines, 0, 512);
    record.plane_u_lines = std::clamp(stored.plane_u_lines, 0, 512);
    record.plane_v_lines = std::clamp(stored.plane_v_lines, 0, 512);
}

} // namespace

bool RestoredGuide::usable() const
{
    return tab && texture && texture->isValid() && sourceId >= 0;
}

int RestoredGuide::uLines() const
{
    return tab ? std::clamp(tab->settings().col - 1, 0, 512) : 0;
}

int RestoredGuide::vLines() const
{
    return tab ? std::clamp(tab->settings().row - 1, 0, 512) : 0;
}

RestoredGuide restoredGuide(const MainWindow *window, int position)
{
    RestoredGuide guide;
    if (!window || position < 0)
        return guide;
    const QList<GuideTab *> tabs = window->guideTabs();
    if (position >= tabs.size())
        return guide;
    guide.tab = tabs.at(position);
    guide.tab->updatePreviewIfDirty();
    guide.texture = guide.tab->sharedGuideTexture();
    guide.sourceId = MainWindow::guideSourceId(guide.tab);
    return guide;
}

void restoreTextureUvFields(ObjectRecord &record, const Guide3DObjectSettings &stored)
{
    record.uv_rotation = float(stored.uv_rotation);
    record.texture_uv_offset_u = float(std::clamp(stored.texture_uv_offset_u, -100.0, 100.0));
    record.texture_uv_offset_v = float(std::clamp(stored.texture_uv_offset_v, -100.0, 100.0));
    record.texture_uv_scale_u = float(std::clamp(stored.texture_uv_scale_u, 0.001, 100.0));
    record.texture_uv_scale_v = float(std::clamp(stored.texture_uv_scale_v, 0.001, 100.0));
    record.texture_uv_rotation = float(stored.texture_uv_rotation);
    record.texture_source_active = stored.texture_source_active;
    record.texture_visible = stored.texture_visible;
}

void restoreTextureSource(ObjectRecord &record, const Guide3DObjectSettings &stored,
                          const ThreeDViewRestoreContext &context)
{
    if (record.sourceCode == D3D11SceneWidget::ProjectorSourceCode
        || record.sourceCode == D3D11SceneWidget::CameraSourceCode
        || record.sourceCode == D3D11SceneWidget::PersonSourceCode)
        return;
    restoreTextureUvFields(record, stored);

    const int code = stored.texture_guide_index;
    if (code == StoredSpoutSource) {
        setTextureSource(record, -2);
        record.texture_spout_sender = stored.texture_spout_sender.trimmed();
        record.texture_spout_adapter = stored.texture_spout_adapter.trimmed();
        record.texture_ndi_source.clear();
        record.texture_file_path.clear();
    } else if (code == StoredNdiSource) {
        setTextureSource(record, -4);
        record.texture_ndi_source = stored.texture_ndi_source.trimmed();
        record.texture_spout_sender.clear();
        record.texture_spout_adapter.clear();
        record.texture_file_path.clear();
    } else if (code == StoredTextureMovieSource) {
        const QString path = restoredPath(stored.texture_file_path);
        if (!restoresMovie(path))
            return;
        setTextureSource(record, -5);
        clearLiveNames(record);
        record.texture_file_path = absolutePath(path);
        record.texture_movie_hwaccel = stored.texture_movie_hwaccel;
    } else if (code >= 0) {
        const RestoredGuide guide = restoredGuide(context.window, code);
        if (!guide.usable())
            return;
        setTextureSource(record, guide.sourceId);
        record.guideImage = guide.texture;
        record.texture_file_path.clear();
        record.textureULines = guide.uLines();
        record.textureVLines = guide.vLines();
    } else {
        restoreTextureImage(record, stored);
    }
}

void restoreProjectionSource(ObjectRecord &record, const Guide3DObjectSettings &stored,
                             const ThreeDViewRestoreContext &context)
{
    record.projector_view_output_mode = stored.projector_view_output_mode;
    record.projector_view_output_name = stored.projector_view_output_name;
    record.projector_calibration_output_mode = stored.projector_calibration_output_mode;
    record.projector_calibration_output_name = stored.projector_calibration_output_name;
    record.projector_flip_h = stored.projector_flip_h;
    record.projector_flip_v = stored.projector_flip_v;
    record.projector_rotate_180 = stored.projector_rotate_180;
    record.projector_name_visible = stored.projector_name_visible;
    record.projector_info_text_visible = stored.projector_info_text_visible;

    record.projectorSource = -1;
    const int code = stored.projector_image_guide_index;
    if (code == StoredSpoutSource) {
        record.projectorSource = -2;
        record.projector_spout_sender = stored.projector_spout_sender;
        record.projector_spout_adapter = stored.projector_spout_adapter;
    } else if (code == StoredNdiSource) {
        record.projectorSource = -4;
        record.projector_ndi_source = stored.projector_ndi_source;
    } else if (code == StoredProjectionMovieSource) {
        const QString path = restoredPath(stored.projector_image_file_path);
        if (restoresMovie(path)) {
            record.projectorSource = -5;
            record.projector_image_file_path = absolutePath(path);
        }
    } else {
        restoreProjectionImage(record, stored, context);
    }
}

void restoreTextureLayer2(ObjectRecord &record, const Guide3DObjectSettings &stored,
                          const ThreeDViewRestoreContext &context)
{
    const Guide3DTextureLayer2Settings &s = stored.texture_layer_2;
    D3D11SceneWidget::DocumentTextureLayerState &layer = record.texture_layer_2;
    layer.visible = s.visible;
    layer.tuio = s.tuio;
    layer.tuio_port = std::clamp(s.tuio_port, 1, 65535);
    layer.tuio_max_touches = std::clamp(s.tuio_max_touches, 1, 128);
    layer.tuio_circle_size_meters = float(std::clamp(s.tuio_circle_size_meters, 0.001, 100.0));
    layer.tuio_circle_color = validTuioColor(s.tuio_circle_color);
    layer.tuio_circle_opacity = float(std::clamp(s.tuio_circle_opacity, 0.0, 1.0));
    layer.uv_offset_u = float(std::clamp(s.uv_offset_u, -100.0, 100.0));
    layer.uv_offset_v = float(std::clamp(s.uv_offset_v, -100.0, 100.0));
    layer.uv_scale_u = float(std::clamp(s.uv_scale_u, 0.001, 100.0));
    layer.uv_scale_v = float(std::clamp(s.uv_scale_v, 0.001, 100.0));
    layer.uv_rotation = float(s.uv_rotation);
    if (s.tuio) {
        // A TUIO layer shows touches, whatever source it had before.
        layer.sourceEnabled = true;
        return;
    }

    const int code = s.guide_index;
    if (code == StoredSpoutSource) {
        layer.sourceEnabled = true;
        layer.source = -2;
        layer.spout_sender_name = s.spout_sender_name.trimmed();
        layer.spout_adapter_name = s.spout_adapter_name.trimmed();
    } else if (code == StoredNdiSource) {
        layer.sourceEnabled = true;
        layer.source = -4;
        layer.ndi_source_name = s.ndi_source_name.trimmed();
    } else if (code == StoredTextureMovieSource) {
        const QString path = restoredPath(s.file_path);
        if (!restoresMovie(path))
            return;
        layer.sourceEnabled = true;
        layer.source = -5;
        layer.file_path = absolutePath(path);
        layer.movie_hardware_acceleration = s.movie_hardware_acceleration;
    } else {
        if (code >= 0) {
            const RestoredGuide guide = restoredGuide(context.window, code);
            if (guide.tab) {
                if (guide.usable()) {
                    layer.sourceEnabled = true;
                    layer.source = guide.sourceId;
                    layer.guideImage = guide.texture;
                }
                return;
            }
        }
        // Also a guide position whose guide tab is gone: the layer's file, if it has one.
        restoreLayerImage(layer, s);
    }
}

void restoreObjectOptions(ObjectRecord &record, const Guide3DObjectSettings &stored,
                          const ThreeDViewRestoreContext &context)
{
    restoreTextureLayer2(record, stored, context);

    record.throw_rate = float(stored.throw_rate);
    record.lens_shift_x = float(stored.lens_shift_x);
    record.lens_shift_y = float(stored.lens_shift_y);
    // The resolution came with the common fields; a projection image without a stored
    // resolution has set its own size since, which must stay.
    restoreProjectorLayouts(record, stored);
    restoreDisplayAndTuio(record, stored);
    restoreProjectorDisplay(record, stored);
    restoreCalibration(record, stored, context.view);
    restorePlaneOptions(record, stored);

    if (!context.state)
        return;
    if (context.view && context.storedIndex == context.view->projector_camera_view_object_index)
        context.state->viewThroughObject = int(context.state->objects.size());
    context.state->objects.push_back(record);
}
