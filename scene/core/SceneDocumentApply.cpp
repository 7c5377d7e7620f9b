// Applying a document state onto the scene's existing objects, record i on object i: every
// value clamped into its range, the mesh presets, boxes and curves rebuilt from the stored
// sizes, and pictures that cannot be shown replaced by their placeholder or info card. The
// rest of the rebuild is left to the dirty marks, done once at the end. Undo starts afresh.
#include "scene/core/D3D11SceneWidget.h"

#include "guide/SourceCard.h"

#include "scene/core/SceneDocumentState.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneUndo.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/MeshPresets.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/WallBuilders.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/render/ObjectLabels.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using ObjectRecord = D3D11SceneWidget::DocumentObjectState;

// Stands in for an invalid touch circle colour on either texture layer.
const QColor kDefaultTuioColor(255, 38, 13, 255);

// A radian angle brought into [0, 2 pi) through degrees, as the panel shows it.
float normalizedAngle(float radians)
{
    // fmod keeps the sign of its input, so a negative angle comes out between -360 and 0 and needs
    // one more turn. For example -pi/2 becomes -90, then 270, and is returned as 3 pi/2.
    double degrees = std::fmod(double(radians) * 180.0 / std::numbers::pi, 360.0);
    if (degrees < 0.0)
        degrees += 360.0;
    return float(degrees * std::numbers::pi / 180.0);
}

// A stored size above 0 as whole millimetres 1..100000; 0 for a size that keeps the object's.
int storedSizeMm(float size)
{
    // Written as a negated comparison so that NaN is caught too: it fails every comparison and
    // ends up as 0 like an unset size.
    if (!(size > 0.0f))
        return 0;
    // Rounding comes before the clamp, so a tiny positive size such as 0.3 rounds to 0 and is then
    // lifted to 1 mm instead of being mistaken for "keep the object's size".
    return int(std::clamp<double>(std::round(double(size)), 1.0, 100000.0));
}

// The size rule onto one half extent (and its millimetre field when given).
void applySize(float size, float &halfExtent, int *millimetres = nullptr)
{
    // A size of 0 or less leaves both targets as they were, so a record may carry only some of its
    // sizes.
    const int mm = storedSizeMm(size);
    if (mm <= 0)
        return;
    // Dividing by 2000 turns millimetres into metres and halves them in one go: 2500 mm gives a
    // half extent of 1.25 m. The rounded value is used, so the extent and the millimetre field
    // agree.
    halfExtent = float(mm) / 2000.0f;
    if (millimetres)
        *millimetres = mm;
}

// Kinds 3 and 4 both show a projection. Kind 3 alone also carries calibration data, which is why
// applyProjection tests it separately.
bool projects(const GuideObject &o)
{
    return o.kind == 3 || o.kind == 4;
}

QColor validOr(const QColor &colour, const QColor &fallback)
{
    return colour.isValid() ? colour : fallback;
}

void applyIdentityAndDisplay(GuideObject &o, const ObjectRecord &r, bool viewShowsFrustums)
{
    const QString name = r.name.trimmed();
    // A blank name in the record leaves the object with the name it has, so no object becomes
    // nameless here.
    if (!name.isEmpty())
        o.name = name;
    o.visible = r.visible;
    o.objectOpacity = std::clamp(r.object_opacity, 0.0f, 1.0f);
    o.showDimensions = r.show_dimensions;
    o.showWidthDimension = r.show_width_dimension;
    o.showHeightDimension = r.show_height_dimension;
    o.showDepthDimension = r.show_depth_dimension;
    o.showRadiusDimension = r.show_radius_dimension;
    o.showCircumferenceDimension = r.show_circumference_dimension;
    o.showDistanceDimension = r.show_distance_dimension;
    // Kinds without a shading switch are forced to shaded, whatever the record says, while flipped
    // normals fall back to off.
    o.showShading = supportsShading(o) ? r.show_shading : true;
    o.flipNormals = supportsFlipNormals(o) && r.flip_normals;
    o.showWireframe = r.show_wireframe;
    o.wireframeThickness = std::clamp(r.wireframe_thickness, 1.0f, 32.0f);
    o.receiveTuio = r.receive_tuio;
    o.tuioPort = std::clamp(r.tuio_port, 1, 65535);
    o.tuioMaxTouches = std::clamp(r.tuio_max_touches, 1, 128);
    o.tuioCircleSize = std::clamp(r.tuio_circle_size_m, 0.001f, 100.0f);
    o.tuioCircleColor = validOr(r.tuio_circle_color, kDefaultTuioColor);
    o.tuioCircleOpacity = std::clamp(r.tuio_circle_opacity, 0.0f, 1.0f);
    // The frustum shows when either the object's own flag or the view-wide flag of the document
    // asks for it, but never on an object that does not project.
    o.showProjectorFrustum = projects(o) && (r.show_projector_frustum || viewShowsFrustums);
    o.projectionVisible = projects(o) && r.projection_visible;
}

// The source names and path of texture layer 1 as its source leaves them.
void applyTextureSourceFields(GuideObject &o, const ObjectRecord &r)
{
    // Reads o.textureAssigned, not the record's flag, so the caller must have set it first. Source
    // -1 with an empty path is the unassigned state.
    o.textureSource = o.textureAssigned ? r.textureSource : -1;
    o.textureFilePath = o.textureAssigned ? r.texture_file_path : QString();
    // The source number decides which names survive: -2 keeps the Spout sender and adapter, -4 the
    // NDI source, -5 the movie decoding flag. The others are emptied so that nothing of an earlier
    // source lingers.
    const bool spout = o.textureSource == -2;
    o.textureSpoutSender = spout ? r.texture_spout_sender.trimmed() : QString();
    o.textureSpoutAdapter = spout ? r.texture_spout_adapter.trimmed() : QString();
    o.textureNdiSource = o.textureSource == -4 ? r.texture_ndi_source.trimmed() : QString();
    o.textureMovieHardwareDecoding = o.textureSource == -5 && r.texture_movie_hwaccel;
}

// Projecting objects never get a surface texture here; their picture comes from the projector
// source and is set in applyProjectorPicture.
void applyTextureLayerOne(GuideObject &o, const ObjectRecord &r)
{
    const bool projector = projects(o);
    o.textureAssigned = !projector && r.textureSourceEnabled;
    o.textureSourceActive = !projector && r.texture_source_active;
    // The record's visibility counts only for surfaces: kind 3 is always visible and kind 4 never.
    o.textureVisible = o.kind == 3 ? true : o.kind == 4 ? false : r.texture_visible;
    applyTextureSourceFields(o, r);
    o.textureUvOffsetU = r.texture_uv_offset_u;
    o.textureUvOffsetV = r.texture_uv_offset_v;
    // The lower bound keeps the scale above zero, so a stored 0 or negative scale becomes 0.001.
    o.textureUvScaleU = std::clamp(r.texture_uv_scale_u, 0.001f, 100.0f);
    o.textureUvScaleV = std::clamp(r.texture_uv_scale_v, 0.001f, 100.0f);
    o.textureUvRotation = normalizedAngle(r.texture_uv_rotation);
    o.guideULines = std::clamp(r.guideULines, 0, 512);
    o.guideVLines = std::clamp(r.guideVLines, 0, 512);
    // Texture line counts belong to an assigned texture, so they drop to 0 without one, while the
    // guide line counts above are kept in either case.
    o.textureULines = o.textureAssigned ? std::clamp(r.textureULines, 0, 512) : 0;
    o.textureVLines = o.textureAssigned ? std::clamp(r.textureVLines, 0, 512) : 0;
}

// Layer 2 sits at index 1 of textureLayers. Unlike layer 1, its sender and source names are kept
// even while the layer is inactive; only the source number and file path are reset.
void applyTextureLayerTwo(GuideObject &o, const D3D11SceneWidget::DocumentTextureLayerState &r)
{
    if (o.textureLayers.size() < 2)
        o.textureLayers.resize(2);
    D3D11SceneWidget::TextureLayer &l = o.textureLayers[1];
    l.active = !projects(o) && r.sourceEnabled;
    l.visible = r.visible;
    l.source = l.active ? r.source : -1;
    l.filePath = l.active ? r.file_path : QString();
    l.spoutSender = r.spout_sender_name.trimmed();
    l.spoutAdapter = r.spout_adapter_name.trimmed();
    l.ndiSource = r.ndi_source_name.trimmed();
    l.movieHardwareDecoding = r.movie_hardware_acceleration;
    // A new picture must be uploaded again; the same one keeps its texture.
    if (l.image.cacheKey() != r.image.cacheKey() || l.guideTexture != r.guideImage) {
        // The cache key of a QImage is shared by its copies and changes when the pixels are
        // modified, so this compares identity and not content. An equal picture loaded a second
        // time has another key and is uploaded again.
        l.releaseTexture();
        l.dirty = true;
    }
    // Must come after the comparison above, which needs the layer's previous image and guide
    // texture to notice a change.
    l.image = r.image;
    l.guideTexture = r.guideImage;
    l.receiveTuio = r.tuio;
    l.tuioPort = std::clamp(r.tuio_port, 1, 65535);
    l.tuioMaxTouches = std::clamp(r.tuio_max_touches, 1, 128);
    l.tuioCircleSize = std::clamp(r.tuio_circle_size_meters, 0.001f, 100.0f);
    l.tuioCircleColor = validOr(r.tuio_circle_color, kDefaultTuioColor);
    l.tuioCircleOpacity = std::clamp(r.tuio_circle_opacity, 0.0f, 1.0f);
    l.uvOffsetU = r.uv_offset_u;
    l.uvOffsetV = r.uv_offset_v;
    l.uvScaleU = std::clamp(r.uv_scale_u, 0.001f, 100.0f);
    l.uvScaleV = std::clamp(r.uv_scale_v, 0.001f, 100.0f);
    l.uvRotation = normalizedAngle(r.uv_rotation);
}

void applyPlaneColoursAndTransform(GuideObject &o, const ObjectRecord &r)
{
    const bool plane = o.kind == 1;
    o.planeULines = plane ? std::clamp(r.plane_u_lines, 0, 512) : 0;
    o.planeVLines = plane ? std::clamp(r.plane_v_lines, 0, 512) : 0;
    // The record stores millimetres and the object metres: 250 becomes 0.25. The radius is not yet
    // limited by the plane's size here, because the half extents are settled later in
    // applyFlatAndRoundSizes.
    o.planeCornerRadius = plane ? std::clamp(r.plane_corner_radius, 0.0f, 100000.0f) / 1000.0f : 0.0f;
    o.planeRoundLines = plane ? std::clamp(r.plane_round_lines, 0, 512) : 36;
    o.meshColor = supportsMeshColor(o) ? r.mesh_color : QColor();
    o.projectorColor = projects(o) ? r.projector_default_color : QColor();
    o.uvRotation = projects(o) ? 0.0f : normalizedAngle(r.uv_rotation);
    o.positionX = r.translate_x;
    o.positionY = r.translate_y;
    o.positionZ = r.translate_z;
    o.rotationX = r.rotate_x;
    o.rotationY = r.rotate_y;
    o.rotationZ = r.rotate_z;
    // Zero is allowed as a scale but negative values are not, so a stored mirror scale of -1
    // flattens the axis to 0.
    o.scaleX = std::clamp(r.scale_x, 0.0f, 900.0f);
    o.scaleY = std::clamp(r.scale_y, 0.0f, 900.0f);
    o.scaleZ = std::clamp(r.scale_z, 0.0f, 900.0f);
    // The mean of the three clamped axes, so scales 1, 2 and 3 give 2. It must be computed after
    // the clamping to match what the axes hold.
    o.uniformScale = (o.scaleX + o.scaleY + o.scaleZ) / 3.0f;
    // For other kinds the record's pivot flag is ignored and the object keeps its own.
    if (o.kind == 0 || o.kind == 1)
        o.pivotBottomCenter = r.pivot_bottom_center;
    o.throwRatio = std::clamp(r.throw_rate, 0.1f, 10.0f);
    o.projectionOpacity = std::clamp(r.projection_opacity, 0.0f, 1.0f);
    o.lensShiftX = std::clamp(r.lens_shift_x, -100.0f, 100.0f);
    o.lensShiftY = std::clamp(r.lens_shift_y, -100.0f, 100.0f);
    // At least one pixel each way, which applyProjectorPicture relies on when it sizes its
    // placeholder cards from these two fields.
    o.resolutionWidth = std::clamp(r.projector_resolution_width, 1, 16384);
    o.resolutionHeight = std::clamp(r.projector_resolution_height, 1, 16384);
}

void applyProjection(GuideObject &o, const ObjectRecord &r)
{
    const bool projector = o.kind == 3;
    const bool viewer = projects(o);
    // Everything below that depends on the source reads this field, so for an object that does not
    // project the -1 also empties the names and the path.
    o.projectorSource = viewer ? r.projectorSource : -1;
    const bool spout = o.projectorSource == -2;
    o.projectorSpoutSender = spout ? r.projector_spout_sender.trimmed() : QString();
    o.projectorSpoutAdapter = spout ? r.projector_spout_adapter.trimmed() : QString();
    o.projectorNdiSource = o.projectorSource == -4 ? r.projector_ndi_source.trimmed() : QString();
    // Only an image file (-3) or a movie (-5) is read from disk, so a path stored with any other
    // source is dropped.
    o.projectorFilePath =
        o.projectorSource == -3 || o.projectorSource == -5 ? r.projector_image_file_path : QString();
    // An output name means something only with a mode other than 0. The name is therefore tested
    // against the normalized mode and not the raw one.
    o.viewOutputMode = viewer ? normalizeViewOutputMode(r.projector_view_output_mode) : 0;
    o.viewOutputName = o.viewOutputMode != 0 ? r.projector_view_output_name.trimmed() : QString();
    o.calibrationOutputMode = projector ? normalizeViewOutputMode(r.projector_calibration_output_mode) : 0;
    o.calibrationOutputName =
        o.calibrationOutputMode != 0 ? r.projector_calibration_output_name.trimmed() : QString();
    o.hasViewMeshSettings = viewer && r.hasViewMeshSettings;
    // Without stored settings the object gets default ones, so settings from its previous state
    // cannot carry over.
    o.viewMeshSettings = o.hasViewMeshSettings ? normalizedViewMeshSettings(r.tarvolent_view_mesh_settings)
                                               : TarvolentViewMeshSettings();
    o.hasCalibrationSettings = projector && r.hasCalibrationSettings;
    o.calibrationSettings =
        o.hasCalibrationSettings ? r.projector_calibration_settings : GuideProjectorCalibrationSettings();
    o.projectorFlipHorizontal = viewer && r.projector_flip_h;
    o.projectorFlipVertical = viewer && r.projector_flip_v;
    o.projectorRotate180 = viewer && r.projector_rotate_180;
    o.projectorNameVisible = projector ? r.projector_name_visible : true;
    o.projectorInfoTextVisible = viewer ? r.projector_info_text_visible : true;

    // Worked on as a copy and stored once complete. The metric, automatic range, opacity and 2 to
    // 20 mm per pixel limits are fixed values here, whatever the record holds; the sample step and
    // the lumens are merely clamped.
    D3D11SceneWidget::ProjectorPixelFootprintSettings f =
        viewer ? r.pixelFootprint : D3D11SceneWidget::ProjectorPixelFootprintSettings();
    f.sampleStepPixels = std::clamp(f.sampleStepPixels, 4, 512);
    f.metric = 0;
    f.heatmapAutoRange = true;
    f.ansiLumens = std::clamp(f.ansiLumens, 1.0f, 1000000.0f);
    // The brightness map and the heatmap exclude each other, and the brightness map wins. This has
    // to be settled before the labels, which follow the final heatmap state.
    if (f.brightnessMapVisible)
        f.heatmapVisible = false;
    f.labelsVisible = f.heatmapVisible;
    f.heatmapOpacity = 1.0f;
    f.rangeMinMmPerPixel = 2.0f;
    f.rangeMaxMmPerPixel = 20.0f;
    o.pixelFootprint = f;

    // Objects other than kind 3 lose any matches and image size, so calibration data exists on
    // that kind alone.
    o.calibrationMatches = projector ? r.matches : std::vector<ProjectorCalibrationMatch>();
    o.calibrationImageWidth = projector ? std::clamp(r.image_width, 0, 16384) : 0;
    o.calibrationImageHeight = projector ? std::clamp(r.image_height, 0, 16384) : 0;
}

float throwDistanceOf(float value)
{
    // Also turns NaN into 1, since the comparison is then false. There is no upper limit.
    return value > 1.0f ? value : 1.0f;
}

void applyCylinderAndLayouts(GuideObject &o, const ObjectRecord &r)
{
    const bool cylinder = o.kind == 2;
    o.cylinderAngle = std::clamp(r.wall_cylinder_angle, 1.0f, 360.0f);
    o.cylinderULines = cylinder ? std::clamp(r.wall_cylinder_u_lines, 0, 512) : 0;
    // A count below 1 means the default of 72 and not zero lines, and other kinds get the same
    // default. A stored 600 becomes 512.
    o.cylinderVLines = !cylinder || r.wall_cylinder_v_lines < 1 ? 72 : std::min(r.wall_cylinder_v_lines, 512);
    // With neither top nor floor the wall is switched on, so a cylinder always keeps at least one
    // visible part. For example wall, top and floor all off gives the wall alone.
    o.cylinderWall = !cylinder || r.wall_cylinder_wall || (!r.wall_cylinder_top && !r.wall_cylinder_floor);
    o.cylinderTop = cylinder && r.wall_cylinder_top;
    o.cylinderFloor = cylinder && r.wall_cylinder_floor;
    o.cylinderArcLengthLock = cylinder && r.wall_cylinder_arc_length_lock;

    o.cylinderProjectorColumns = std::clamp(r.cylinder_projector_columns, 1, 64);
    o.cylinderProjectorRows = std::clamp(r.cylinder_projector_rows, 1, 64);
    o.cylinderProjectorThrowDistance = throwDistanceOf(r.cylinder_projector_throw_distance);
    o.cylinderProjectorUseThrowRatio = r.cylinder_projector_use_throw_ratio;
    o.cylinderProjectorUseDistanceAndRatio = r.cylinder_projector_use_distance_and_ratio;
    o.cylinderProjectorSettingsInitialized = r.cylinder_projector_settings_initialized;
    o.cylinderProjectorMinimumOverlap = std::clamp(r.cylinder_projector_minimum_overlap, 0.0f, 95.0f);
    // std::clamp hands NaN through unchanged because its comparisons are false, so a value that is
    // not finite is replaced by 0 first.
    o.cylinderProjectorRotationOffset = std::isfinite(r.cylinder_projector_rotation_offset)
                                            ? std::clamp(r.cylinder_projector_rotation_offset, -360.0f, 360.0f)
                                            : 0.0f;
    o.cylinderProjectorVerticalProjection = r.cylinder_projector_vertical_projection;
    o.cylinderProjectorInside = r.cylinder_projector_inside;
    o.horseshoeProjectorColumns = std::clamp(r.horseshoe_projector_columns, 1, 64);
    o.horseshoeProjectorRows = std::clamp(r.horseshoe_projector_rows, 1, 64);
    o.horseshoeProjectorThrowDistance = throwDistanceOf(r.horseshoe_projector_throw_distance);
    o.horseshoeProjectorUseThrowRatio = r.horseshoe_projector_use_throw_ratio;
    o.horseshoeProjectorMinimumOverlap = std::clamp(r.horseshoe_projector_minimum_overlap, 0.0f, 95.0f);
    o.horseshoeProjectorVerticalProjection = r.horseshoe_projector_vertical_projection;
    o.horseshoeProjectorInside = r.horseshoe_projector_inside;

    // Only the millimetre field is set here. The half height follows from it in
    // applyFlatAndRoundSizes when a radius is stored too.
    if (cylinder && r.wall_cylinder_height > 0.0f)
        o.heightMm = storedSizeMm(r.wall_cylinder_height);
    // Has to happen before applyDxfAndCurve and applyMesh, which take a non-empty path together
    // with an empty mesh as the sign of a file that was not loaded. An empty path in the record
    // keeps the object's.
    if ((o.kind == 0 || o.kind == 1 || o.kind == 6 || o.kind == 7) && !r.obj_path.isEmpty())
        o.sourceFilePath = r.obj_path;
}

// The vertices of an imported mesh are kept about its centre in the file; a record made
// with another centre moves them by the difference.
void applyMeshSourceCentre(GuideObject &o, const ObjectRecord &r)
{
    if (o.kind != 6 || !r.obj_source_center_valid)
        return;
    // The vertices hold file position minus centre, so adding old centre minus new centre rebases
    // them. With old x 2.0 and new x 0.5, a vertex at 1.0 (file position 3.0) moves to 2.5.
    // Without a known old centre there is nothing to measure from, and only the record's centre is
    // taken over.
    if (o.objSourceCenterValid) {
        const float dx = o.objSourceCenterX - r.obj_source_center_x;
        const float dy = o.objSourceCenterY - r.obj_source_center_y;
        const float dz = o.objSourceCenterZ - r.obj_source_center_z;
        for (D3D11SceneWidget::ColorVertex &v : o.meshColorVertices) {
            v.x += dx;
            v.y += dy;
            v.z += dz;
        }
        for (TexturedVertex &v : o.meshTexturedVertices) {
            v.x += dx;
            v.y += dy;
            v.z += dz;
        }
        o.geometryDirty = true;
    }
    // Overwritten only after the shift has been computed from the old values. Applying the same
    // record again then gives a difference of 0 and moves nothing.
    o.objSourceCenterX = r.obj_source_center_x;
    o.objSourceCenterY = r.obj_source_center_y;
    o.objSourceCenterZ = r.obj_source_center_z;
    o.objSourceCenterValid = true;
}

// An object whose file was not loaded keeps the stored sizes as its extents.
void applyPlaceholderExtents(GuideObject &o, const ObjectRecord &r)
{
    // Each side is independent, and one without a stored size keeps its extent. Depth has no
    // millimetre field to update here.
    applySize(r.box_width, o.halfWidth, &o.widthMm);
    applySize(r.box_height, o.halfHeight, &o.heightMm);
    applySize(r.box_depth, o.halfDepth);
}

void applyDxfAndCurve(GuideObject &o, const ObjectRecord &r)
{
    if (o.kind == 7) {
        o.dxfLineThickness = std::clamp(r.dxf_line_thickness, 0.0f, 10000.0f);
        o.dxfExtrude = std::clamp(r.dxf_extrude, 0.0f, 100000.0f);
        // Called once the thickness and the extrusion are set and before the placeholder sizes, so
        // that the stored sizes have the last word when no vertices were loaded.
        o.fitDxfBounds();
        if (o.meshColorVertices.isEmpty() && !o.sourceFilePath.isEmpty())
            applyPlaceholderExtents(o, r);
    } else if (o.kind == 8) {
        o.curveExtrude = std::clamp(r.curve_extrude, 0.0f, 100000.0f);
        // Two points cannot close a loop.
        o.curveClosed = r.curve_closed && r.curve_points.size() > 2;
        o.curveTop = r.curve_top;
        o.curveFloor = r.curve_floor;
        // The points are replaced as a whole, so a record without points leaves the curve empty.
        o.curvePoints.clear();
        o.curvePoints.reserve(r.curve_points.size());
        for (const D3D11SceneWidget::CurvePointSettings &s : r.curve_points) {
            D3D11SceneWidget::CurvePoint p;
            // The curve is flat: only x and z are stored, and y is 0 for the anchor and both
            // handles.
            p.anchor = {s.anchorX, 0.0f, s.anchorZ};
            p.inHandle = {s.inHandleX, 0.0f, s.inHandleZ};
            p.outHandle = {s.outHandleX, 0.0f, s.outHandleZ};
            p.handlesBroken = s.handlesBroken;
            p.handlesLinear = s.handlesLinear;
            o.curvePoints.push_back(p);
        }
        // The bounds come last because they depend on the new points and the extrusion.
        o.fitCurveBounds();
    }
}

// The stored radius of a preset in metres, or the object's when none is stored.
float storedRadius(float millimetres, float fallback)
{
    return millimetres > 0.0f ? millimetres / 1000.0f : fallback;
}

// Works in two stages: first an object without any mesh may be given a box or placeholder extents,
// then the one preset that applies gets its settings and is rebuilt. Within each preset the sizes
// go first, then the corner or hole radius limited by them, and the rebuild last.
void applyMesh(GuideObject &o, const ObjectRecord &r)
{
    if (o.kind != 6)
        return;
    // All three sides are needed, since a missing one would leave the box with an old or default
    // extent.
    const bool sized = r.box_width > 0.0f && r.box_height > 0.0f && r.box_depth > 0.0f;
    // Covers a record with sizes but no file and none of these presets, on an object that holds no
    // vertices. It is given a box so that it has something to draw.
    if (!r.lShapePreset && !r.domePreset && !r.spherePreset && !r.circlePlanePreset && o.meshColorVertices.isEmpty()
        && o.sourceFilePath.isEmpty() && sized) {
        applyPlaceholderExtents(o, r);
        // Reads the extents that applyPlaceholderExtents has just set, together with the box
        // settings the object already has. The texture coordinates are then projected from these
        // very vertices, so the two calls cannot change places.
        o.meshColorVertices = boxMeshVertices(o.halfWidth, o.halfHeight, o.halfDepth, o.boxCornerRadius, o.boxULines,
                                              o.boxVLines, o.boxRoundLines, o.boxWall, o.boxTop, o.boxFloor);
        o.meshTexturedVertices = boxProjectedTexCoords(o.meshColorVertices, o.halfWidth, o.halfHeight, o.halfDepth);
        o.geometryDirty = true;
    }
    if (o.meshColorVertices.isEmpty() && !o.sourceFilePath.isEmpty())
        applyPlaceholderExtents(o, r);

    // One preset survives, by priority: L shape, dome, sphere, circle plane, horseshoe.
    o.isHorseshoe = o.isHorseshoe || r.horseshoePreset;
    // Flags are merged, not replaced: a preset the object already has stays even if the record
    // does not name it. The chain below then leaves one, so a dome object with a sphere record
    // remains a dome, while an L shape record would win over it.
    o.isLShape = o.isLShape || r.lShapePreset;
    o.isDome = o.isDome || r.domePreset;
    o.isSphere = o.isSphere || r.spherePreset;
    o.isCirclePlane = o.isCirclePlane || r.circlePlanePreset;
    if (o.isLShape)
        o.isHorseshoe = o.isDome = o.isSphere = o.isCirclePlane = false;
    else if (o.isDome)
        o.isHorseshoe = o.isSphere = o.isCirclePlane = false;
    else if (o.isSphere)
        o.isHorseshoe = o.isCirclePlane = false;
    else if (o.isCirclePlane)
        o.isHorseshoe = false;

    if (o.isHorseshoe) {
        // With the floor off the wall is forced on, so the horseshoe never loses both parts.
        o.horseshoeWall = r.horseshoe_wall || !r.horseshoe_floor;
        o.horseshoeFloor = r.horseshoe_floor;
        o.horseshoeULines = std::clamp(r.horseshoe_u_lines, 0, 512);
        o.horseshoeVLines = std::clamp(r.horseshoe_v_lines, 0, 512);
        o.horseshoeRoundULines = std::clamp(r.horseshoe_round_u_lines, 0, 512);
        applySize(r.box_width, o.horseshoeHalfWidth);
        applySize(r.box_height, o.horseshoeHalfHeight);
        applySize(r.box_depth, o.horseshoeHalfDepth);
        o.horseshoeRotationX = r.horseshoe_rotation_x;
        o.horseshoeRotationY = r.horseshoe_rotation_y;
        o.horseshoeRotationZ = r.horseshoe_rotation_z;
        // The corner may take up to the full depth, but no more than 0.9 of the half width, with
        // both half extents counted as at least 0.5 m. Half depth 1 and half width 2 give min(2.0,
        // 1.8), so the limit is 1.8 m.
        const float limit = std::min(2.0f * std::max(o.horseshoeHalfDepth, 0.5f),
                                     0.9f * std::max(o.horseshoeHalfWidth, 0.5f));
        // The corner radius travels in the cylinder radius field of the record, in millimetres.
        // The L shape uses the same field.
        const float radius = storedRadius(r.wall_cylinder_radius, o.horseshoeCornerRadius);
        o.horseshoeCornerRadius = limit > 0.0f ? std::clamp(radius, 0.0f, limit) : 0.0f;
        o.rebuildHorseshoeMesh();
    } else if (o.isLShape) {
        o.lShapeULines = std::clamp(r.lShapeULines, 0, 512);
        o.lShapeVLines = std::clamp(r.lShapeVLines, 0, 512);
        o.lShapeRoundLines = std::clamp(r.lShapeRoundLines, 0, 512);
        applySize(r.box_width, o.lShapeHalfWidth);
        applySize(r.box_height, o.lShapeHalfHeight);
        applySize(r.box_depth, o.lShapeHalfDepth);
        // The footprint sets the limit, so the half width and half depth must already hold the
        // stored sizes.
        o.lShapeCornerRadius = clampRadiusToExtent(storedRadius(r.wall_cylinder_radius, o.lShapeCornerRadius),
                                                   o.lShapeHalfWidth, o.lShapeHalfDepth);
        o.rebuildLShapeMesh();
    } else if (o.isDome) {
        // Three segments are the fewest that enclose an area. The sphere and the circle plane use
        // the same minimum.
        o.domeSegments = std::clamp(r.domeSegments, 3, 512);
        o.domeRings = std::clamp(r.domeRings, 2, 512);
        float radius = o.domeRadius;
        // A stored radius goes before the width, which is a diameter: a radius of 1500 and a width
        // of 3000 both give 1.5 m. With neither, the dome keeps its radius, raised to 1 mm if it
        // is smaller.
        if (r.wall_cylinder_radius > 0.0f)
            radius = r.wall_cylinder_radius / 1000.0f;
        else if (r.box_width > 0.0f)
            radius = r.box_width / 2000.0f;
        o.domeRadius = std::max(radius, 0.001f);
        if (r.box_height > 0.0f)
            o.domeHeight = float(storedSizeMm(r.box_height)) / 1000.0f;
        o.rebuildDomeMesh();
    } else if (o.isSphere) {
        o.sphereSegments = std::clamp(r.sphereSegments, 3, 512);
        o.sphereRings = std::clamp(r.sphereRings, 2, 512);
        o.sphereUStart = r.sphere_u_start;
        o.sphereUEnd = r.sphere_u_end;
        o.sphereVStart = r.sphere_v_start;
        o.sphereVEnd = r.sphere_v_end;
        float radius = o.sphereRadius;
        // Here 0 counts as a stored size and only a negative value as none, unlike in the other
        // presets. The width also goes before the radius: 2000 gives 1.0 m, and 0 gives a sphere
        // of radius 0.
        if (r.box_width >= 0.0f)
            radius = r.box_width / 2000.0f;
        else if (r.wall_cylinder_radius >= 0.0f)
            radius = r.wall_cylinder_radius / 1000.0f;
        o.sphereRadius = std::max(radius, 0.0f);
        // Does not go through storedSizeMm, because that would treat a height of 0 as unset and
        // keep the old one. Here 0 is stored as 0.
        if (r.box_height >= 0.0f)
            o.sphereHeight = float(std::clamp<double>(std::round(double(r.box_height)), 0.0, 100000.0)) / 1000.0f;
        o.rebuildSphereMesh();
    } else if (o.isCirclePlane) {
        o.circlePlaneSegments = std::clamp(r.circlePlaneSegments, 3, 512);
        o.circlePlaneRings = std::clamp(r.circlePlaneRings, 1, 512);
        o.circlePlaneMode = std::clamp(r.circle_plane_mode, 0, 1);
        o.circlePlaneAngle = std::clamp(r.circle_plane_angle, 1.0f, 360.0f);
        o.circlePlanePolarUFlipped = r.circle_plane_polar_u_flipped;
        o.circlePlanePolarVFlipped = r.circle_plane_polar_v_flipped;
        float radius = o.circlePlaneRadius;
        if (r.box_width > 0.0f)
            radius = r.box_width / 2000.0f;
        else if (r.wall_cylinder_radius > 0.0f)
            radius = r.wall_cylinder_radius / 1000.0f;
        o.circlePlaneRadius = std::max(radius, 0.001f);
        // Leaves a ring at least 1 mm wide: radius 1.5 and a stored hole of 2.0 give 1.499. At the
        // smallest radius, 0.001, the limit is not above 0 and the hole is closed, which also
        // keeps std::clamp from getting an upper bound below its lower one.
        const float holeLimit = o.circlePlaneRadius - 0.001f;
        o.circlePlaneHoleRadius = holeLimit > 0.0f ? std::clamp(r.circlePlaneHoleRadius, 0.0f, holeLimit) : 0.0f;
        o.rebuildCirclePlaneMesh();
    } else if (isBoxMesh(o)) {
        // The extents go first because the corner radius below is limited by them. That radius is
        // turned from millimetres into metres before the limit is applied.
        applyPlaceholderExtents(o, r);
        o.boxCornerRadius = clampRadiusToExtent(std::clamp(r.box_corner_radius, 0.0f, 100000.0f) / 1000.0f,
                                                o.halfWidth, o.halfDepth);
        o.boxULines = std::clamp(r.box_u_lines, 0, 512);
        o.boxVLines = std::clamp(r.box_v_lines, 0, 512);
        o.boxRoundLines = std::clamp(r.box_round_lines, 0, 512);
        o.boxWall = r.box_wall;
        o.boxTop = r.box_top;
        o.boxFloor = r.box_floor;
        o.rebuildBoxMesh();
    }
}

// For size changes that alter the label text and its placement as well as the mesh.
void markLabelsAndGeometry(GuideObject &o)
{
    o.labelTexturesDirty = true;
    o.geometryDirty = true;
    o.labelQuadsDirty = true;
}

void applyMeasureAndComment(GuideObject &o, const ObjectRecord &r)
{
    // A distance without a stored length keeps its end points and its measure as they are.
    if (o.kind == 9 && r.box_width > 0.0f) {
        o.widthMm = storedSizeMm(r.box_width);
        o.heightMm = 1;
        if (r.hasDistancePoints) {
            o.distanceStartX = r.distance_start_x;
            o.distanceStartY = r.distance_start_y;
            o.distanceStartZ = r.distance_start_z;
            o.distanceEndX = r.distance_end_x;
            o.distanceEndY = r.distance_end_y;
            o.distanceEndZ = r.distance_end_z;
        } else {
            // Without end points the line is laid along x, centred on the object's origin: 3000 mm
            // runs from -1.5 to 1.5.
            const float half = float(o.widthMm) / 2000.0f;
            o.distanceStartX = -half;
            o.distanceEndX = half;
            o.distanceStartY = o.distanceStartZ = o.distanceEndY = o.distanceEndZ = 0.0f;
        }
        // Called after either branch, since the measure depends on both end points.
        o.updateDistanceMeasure();
    } else if (o.kind == 10) {
        const QString text = r.annotation_text.trimmed();
        o.annotationText = text.isEmpty() ? QStringLiteral("Comment") : text;
        if (r.hasAnnotationLabelOffset) {
            o.annotationLabelOffsetX = r.annotation_label_offset_x;
            o.annotationLabelOffsetY = r.annotation_label_offset_y;
            o.annotationLabelOffsetZ = r.annotation_label_offset_z;
        } else {
            o.annotationLabelOffsetX = 0.72f;
            o.annotationLabelOffsetY = 0.34f;
            o.annotationLabelOffsetZ = 0.0f;
        }
        o.annotationCircleScale = std::clamp(r.annotation_circle_scale, 0.25f, 8.0f);
        o.annotationLabelScale = std::clamp(r.annotation_label_scale, 0.25f, 8.0f);
        // An axis scale of 0 or less means "follow the overall label scale", so
        // annotationLabelScale must already be set. With an overall scale of 2, a stored 0 gives 2
        // and a stored 10 gives 8.
        const auto axisScale = [&](float value) {
            return std::clamp(value > 0.0f ? value : o.annotationLabelScale, 0.25f, 8.0f);
        };
        o.annotationLabelScaleX = axisScale(r.annotation_label_scale_x);
        o.annotationLabelScaleY = axisScale(r.annotation_label_scale_y);
        o.annotationLabelFontScale = std::clamp(r.annotation_label_font_scale, 0.25f, 100.0f);
        // A comment has no size of its own, so its extents are fixed. The dimension flag is
        // cleared here again because applyIdentityAndDisplay has already copied it from the
        // record.
        o.halfWidth = o.halfHeight = o.halfDepth = 0.18f;
        o.showDimensions = false;
        // No later step of applyObjectRecord marks kind 10 again, so this object leaves with its
        // geometry mark cleared.
        o.geometryDirty = false;
    }
}

void applyFlatAndRoundSizes(GuideObject &o, const ObjectRecord &r)
{
    if ((o.kind == 0 || o.kind == 1) && (r.plane_width > 0.0f || r.plane_height > 0.0f)) {
        // One stored side is enough. The other keeps the object's value, raised to 1 mm if it is
        // 0.
        o.widthMm = r.plane_width > 0.0f ? storedSizeMm(r.plane_width) : std::max(o.widthMm, 1);
        o.heightMm = r.plane_height > 0.0f ? storedSizeMm(r.plane_height) : std::max(o.heightMm, 1);
        // A valid guide texture is measured first, because the image may be empty while one is in
        // use.
        const QSize pixels = o.guideTexture && o.guideTexture->isValid() ? o.guideTexture->size : o.image.size();
        const QSizeF half = planeHalfExtentsForImage(pixels, o.widthMm, o.heightMm);
        o.halfWidth = float(half.width());
        o.halfHeight = float(half.height());
        o.planeCornerRadius = clampRadiusToSize(o.planeCornerRadius, o.halfWidth, o.halfHeight);
        markLabelsAndGeometry(o);
    }
    if (o.kind == 0)
        o.geometryDirty = true;
    if (o.kind == 1) {
        // Repeated outside the size branch for a plane whose record has no sizes: its radius was
        // taken from the record with only the general range applied and still has to fit the
        // extents the plane has.
        o.planeCornerRadius = clampRadiusToSize(o.planeCornerRadius, o.halfWidth, o.halfHeight);
        o.geometryDirty = true;
    }
    if (o.kind == 5 && r.people_height > 0.0f) {
        o.heightMm = storedSizeMm(r.people_height);
        // Width follows height at a fixed ratio of 500 to 1700: a height of 1700 gives 500, and
        // 1800 gives 529. The half extents are kept at 0.05 m or more, so a very small figure
        // still has a usable size.
        o.widthMm = std::max(1, int(std::lround(double(o.heightMm) * 500.0 / 1700.0)));
        o.halfWidth = std::max(float(o.widthMm) / 2000.0f, 0.05f);
        o.halfHeight = std::max(float(o.heightMm) / 2000.0f, 0.05f);
        markLabelsAndGeometry(o);
    }
    if (o.kind == 2 && r.wall_cylinder_radius > 0.0f) {
        // Stays in millimetres until the half width is formed. The width is the length of the arc,
        // angle times radius: 180 degrees at 1000 mm gives 3142 mm and a half width of 1.571 m.
        const double radius = std::max(1.0, std::round(double(r.wall_cylinder_radius)));
        const double angle = std::clamp(double(o.cylinderAngle), 1.0, 360.0) * std::numbers::pi / 180.0;
        o.widthMm = std::max(1, int(std::lround(angle * radius)));
        o.halfWidth = std::max(float(o.widthMm) / 2000.0f, 0.05f);
        // Uses the height that applyCylinderAndLayouts may have just stored. The geometry mark for
        // this kind is set later, in applyPictures.
        o.halfHeight = std::max(float(std::max(o.heightMm, 1)) / 2000.0f, 0.05f);
    }
}

// Lets go of what layer 1 showed: the live source or card comes with the next update.
void dropLayerOnePicture(GuideObject &o)
{
    o.image = QImage();
    o.guideTexture.reset();
    o.releaseLayerTexture();
}

// The order of the branches matters: live sources first, then a usable guide image, then the
// missing file card, then the info card for whatever is left without a picture, and last a real
// image. Each branch sets the image or the guide texture, so the upload mark at the end holds for
// all of them.
void applyProjectorPicture(GuideObject &o, const ObjectRecord &r)
{
    const int w = o.resolutionWidth;
    const int h = o.resolutionHeight;
    const int source = o.projectorSource;
    if (source == -2) {
        dropLayerOnePicture(o);
        o.image = spoutPlaceholderImage(w, h);
    } else if (source == -4) {
        dropLayerOnePicture(o);
        o.image = ndiPlaceholderImage(w, h);
    } else if (source == -5 && !o.projectorFilePath.trimmed().isEmpty()) {
        // A movie without a path is not caught here and falls through to the info card below,
        // where its source is reset to -1.
        dropLayerOnePicture(o);
        o.image = moviePlaceholderImage(w, h, movieCardBeforeDecoding(o.projectorFilePath), o.projectorFilePath);
    } else if (source >= 0 && r.guideImage && r.guideImage->isValid()) {
        // The guide texture carries the picture itself, so the image is emptied and not left
        // holding the previous one.
        o.guideTexture = r.guideImage;
        o.image = QImage();
    } else if (source == -3 && r.projectorImage.isNull() && isMissingPictureFile(o.projectorFilePath)) {
        // A projection picture that is away says so, as a movie's card does.
        o.guideTexture.reset();
        o.image = missingPictureCard(w, h, o.projectorFilePath);
    } else if ((source < 0 && source != -3) || r.projectorImage.isNull()) {
        // Nothing that can be shown: the projector shows its info card. An image file that
        // is not there keeps its reference, so that the document still names it.
        if (source != -3 || o.projectorFilePath.trimmed().isEmpty()) {
            // A source that cannot deliver is reset, so that the object no longer claims it. An
            // image file reference is kept only while its path is not blank, even if the file is
            // there but gave no picture.
            o.projectorSource = -1;
            o.projectorFilePath.clear();
        }
        o.projectorNdiSource.clear();
        o.guideTexture.reset();
        o.image = projectorInfoCardImage(w, h, o.throwRatio, o.projectorColor, o.projectorInfoTextVisible);
    } else {
        o.guideTexture.reset();
        // Brings pictures of any format to four bytes per pixel in the order red, green, blue,
        // alpha.
        o.image = r.projectorImage.convertToFormat(QImage::Format_RGBA8888);
    }
    o.textureDirty = true;
}

void applySurfacePicture(GuideObject &o, const ObjectRecord &r)
{
    // Without an assigned texture nothing is touched, not even the upload mark, so an image the
    // object already holds stays in place.
    if (!o.textureAssigned)
        return;
    // For Spout and NDI the surface is left without a picture until the live source brings one,
    // while a projector gets a placeholder at once.
    if (o.textureSource == -2 || o.textureSource == -4 || o.textureSource == -5) {
        dropLayerOnePicture(o);
        // A movie shows its card, loading or missing, until its first picture: a surface
        // with nothing to draw is left out of the scene, as if the clip had failed.
        if (o.textureSource == -5 && !o.textureFilePath.trimmed().isEmpty())
            o.image = moviePlaceholderImageForSource(o.widthMm, o.heightMm, o.halfWidth, o.halfHeight, QImage(),
                                                     movieCardBeforeDecoding(o.textureFilePath), o.textureFilePath);
        o.textureDirty = true;
    } else if (r.guideImage && r.guideImage->isValid()) {
        o.guideTexture = r.guideImage;
        o.image = QImage();
        o.textureDirty = true;
    } else if (!r.textureImage.isNull()) {
        o.image = r.textureImage.convertToFormat(QImage::Format_RGBA8888);
        o.textureDirty = true;
    } else if (o.textureSource == -1 && isMissingPictureFile(o.textureFilePath)) {
        // Drawn as nothing, the surface would not tell that its picture is away.
        const QSize size = placeholderImageSize(o.widthMm, o.heightMm, o.halfWidth, o.halfHeight, QImage());
        o.image = missingPictureCard(size.width(), size.height(), o.textureFilePath);
        o.textureDirty = true;
    }
}

// DXF drawings and curves carry a texture only while they have a surface to show it on.
void applyLineObjectTexture(GuideObject &o, const ObjectRecord &r, bool hasSurface)
{
    if (hasSurface) {
        // Asked again because applyIdentityAndDisplay ran before the extrusion and the points were
        // applied, and this branch must reflect the object as it is now.
        o.showShading = supportsShading(o) ? r.show_shading : true;
        o.flipNormals = supportsFlipNormals(o) && r.flip_normals;
        o.textureVisible = r.texture_visible;
        // Set before applyTextureSourceFields, which takes the source, the path and the names from
        // this flag.
        o.textureAssigned = r.textureSourceEnabled;
        applyTextureSourceFields(o, r);
        if (o.kind == 8) {
            o.textureULines = o.textureAssigned ? std::clamp(r.textureULines, 0, 512) : 0;
            o.textureVLines = o.textureAssigned ? std::clamp(r.textureVLines, 0, 512) : 0;
        }
    } else {
        o.textureAssigned = o.textureSourceActive = o.textureVisible = false;
        o.showShading = o.flipNormals = false;
        o.textureSource = -1;
        o.textureFilePath.clear();
        o.textureSpoutSender.clear();
        o.textureSpoutAdapter.clear();
        o.textureNdiSource.clear();
        o.textureMovieHardwareDecoding = false;
        o.textureULines = o.textureVLines = 0;
        dropLayerOnePicture(o);
        // Cleared after the picture is dropped, since there is nothing left to upload.
        o.textureDirty = false;
    }
    o.geometryDirty = true;
}

// Runs as the last step of a record because the cards need the final sizes, resolution, colour and
// throw ratio, and the surface tests need the finished drawing or curve.
void applyPictures(GuideObject &o, const ObjectRecord &r)
{
    if (projects(o))
        applyProjectorPicture(o, r);
    else
        applySurfacePicture(o, r);
    if (o.kind == 2)
        o.geometryDirty = true;
    if (o.kind == 6) {
        // Done for every kind 6 object after its mesh is final, so the coordinates match the
        // vertices that applyMesh or the centre shift left behind.
        o.rebuildMeshTexCoords();
        o.geometryDirty = true;
    }
    if (o.kind == 7)
        applyLineObjectTexture(o, r, hasDxfSurface(o));
    if (o.kind == 8)
        applyLineObjectTexture(o, r, isRenderableCurve(o));
}

// The order is part of the result. Paths and the cylinder's angle and height must be set before
// the mesh and size steps read them, the comment step overrides display flags from the first step,
// and the pictures need everything before them. The object's kind is never changed by these steps.
void applyObjectRecord(GuideObject &o, const ObjectRecord &r, bool viewShowsFrustums)
{
    applyIdentityAndDisplay(o, r, viewShowsFrustums);
    applyTextureLayerOne(o, r);
    applyTextureLayerTwo(o, r.texture_layer_2);
    applyPlaneColoursAndTransform(o, r);
    applyProjection(o, r);
    applyCylinderAndLayouts(o, r);
    applyMeshSourceCentre(o, r);
    applyDxfAndCurve(o, r);
    applyMesh(o, r);
    applyMeasureAndComment(o, r);
    applyFlatAndRoundSizes(o, r);
    applyPictures(o, r);
}

} // namespace

// Expects the objects to exist already in the order of the records, since it neither creates nor
// deletes any. The sequence is interaction state, view settings and camera, objects, geometry,
// then selection and notifications.
void D3D11SceneWidget::applyDocumentState(const DocumentState &state)
{
    // Nothing of the old pointer interaction points at the objects that come back.
    currentIndex = -1;
    selectedIndices.clear();
    hasSelection = false;
    clearInteractionState();
    // Comes before the stored camera is read in, so that the values below are the ones that last.
    // The projector view is entered again near the end if the document asks for it.
    leaveProjectorView();

    showObjects = state.show_objects;
    gridVisible = state.grid_visible;
    snapToObjects = state.snap;
    currentTransformMode = TransformMode(state.transform_mode);
    currentTransformSpace = state.transform_space;

    const CameraState &camera = state.camera;
    currentViewMode = camera.viewMode;
    cameraPitch = camera.rotationX;
    cameraYaw = camera.rotationY;
    // Kept above 0 and given to both fields, so the zoom reference starts out equal to the current
    // distance.
    focusDistance = zoomReferenceDistance = std::clamp(camera.focusDistance, 0.001f, 100000.0f);
    cameraTarget = {camera.targetX, camera.targetY, camera.targetZ};
    updateCameraTarget();
    // The cameras remembered for all view modes are reset first, then the current one is saved
    // into its slot. The other way round, the fill would wipe what had just been saved.
    savedViewModeCameras.fill(SavedViewModeCamera());
    saveCameraForViewMode();
    helpOverlayDirty = true;
    viewCaptionDirty = true;

    // The shorter list sets the count: with 5 records and 3 objects the last 2 records are
    // ignored, and objects beyond the records keep their state.
    const size_t n = std::min(state.objects.size(), objects.size());
    for (size_t i = 0; i < n; ++i) {
        GuideObject &object = objects[i];
        applyObjectRecord(object, state.objects[i], state.show_projector_frustum);
        // After the whole record, because the label depends on the object's final name and sizes.
        // The quads are marked for every object, including those whose size steps did not do so.
        updateObjectLabel(object);
        object.labelQuadsDirty = true;
    }

    sceneGeometryDirty = true;
    // Without a ready device only the marks remain set. Live sources are updated first, then the
    // geometry.
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    if (transformModeChangedCallback)
        transformModeChangedCallback(currentTransformMode);
    if (cameraViewModeChangedCallback)
        cameraViewModeChangedCallback(CameraViewMode(currentViewMode));

    // With no objects this is -1, so both clamps below give -1, meaning no object.
    const int last = objectCount() - 1;
    // Left until the objects have been updated, so the selection acts on their final state.
    setSelection(state.selection, std::clamp(state.currentObject, -1, last));
    const int through = std::clamp(state.viewThroughObject, -1, last);
    // The index test comes first and guards the array access. An object that does not project is
    // ignored, so a stored index that now points at a surface leaves the normal view.
    if (through >= 0 && projects(objects[size_t(through)]))
        enterProjectorView(through);

    // Reports true only if objects are shown and the current index is valid; a selection in a
    // hidden scene is reported as none.
    if (selectionChangedCallback)
        selectionChangedCallback(showObjects && isValidObjectIndex(currentIndex));
    // Held back during a batch update, while the steps below run in any case.
    if (!batchUpdate && sceneChangedCallback)
        sceneChangedCallback();
    notifyTransformState(true);
    updateRenderTimer();
    refreshTuioReceivers();
    requestRender();

    // Older steps belong to the scene before this state and would no longer fit it. Clearing at
    // the very end also drops any step recorded by the calls above.
    undoStack.clear();
    redoStack.clear();
}
