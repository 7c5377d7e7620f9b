// The capture of a scene's document state: the view's flags, camera and selection and one
// record per object, sizes converted into the millimetres of the project file. Reads only.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneDocumentState.h"
#include "scene/core/SceneObject.h"
#include "scene/live/LiveTextureSources.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using ObjectRecord = D3D11SceneWidget::DocumentObjectState;

// Twice a half extent in millimetres, at least 1 (the size slots of box-like kinds).
float boxSizeOf(float halfExtent)
{
    // The result keeps fractions of a millimetre: a half extent of 0.75 m gives 1500, and 0 gives
    // 1, so a flat side never becomes a zero size.
    return std::max(halfExtent * 2000.0f, 1.0f);
}

// Width, height and depth follow the object's X, Y and Z half extents in that order. Box-like
// meshes, DXF drawings and curves share it, and it overwrites all three slots.
void setBoxSizes(ObjectRecord &record, float halfX, float halfY, float halfZ)
{
    record.box_width = boxSizeOf(halfX);
    record.box_height = boxSizeOf(halfY);
    record.box_depth = boxSizeOf(halfZ);
}

// A stored millimetre size, or the half extent's when none is stored.
float flatSizeOf(int sizeMm, float halfExtent)
{
    // A stored size wins over the half extent because it is an exact whole number of millimetres.
    // Zero and negative values count as not stored.
    if (sizeMm >= 1)
        return float(sizeMm);
    // Rounding removes the float noise of metre values: 0.6f is slightly more than 0.6, yet it
    // gives exactly 1200 here. A zero half extent gives 1.
    return std::max(1.0f, float(std::round(double(halfExtent) * 2000.0)));
}

// Copies values one to one with no unit conversion or range check, and does so for objects of
// every kind, so fields a kind has no use for are still carried along.
void captureIdentityAndTransform(const GuideObject &o, ObjectRecord &r)
{
    r.sourceCode = o.sourceCode;
    r.name = o.name;
    r.obj_path = o.sourceFilePath;
    r.obj_source_center_x = o.objSourceCenterX;
    r.obj_source_center_y = o.objSourceCenterY;
    r.obj_source_center_z = o.objSourceCenterZ;
    r.obj_source_center_valid = o.objSourceCenterValid;
    r.translate_x = o.positionX;
    r.translate_y = o.positionY;
    r.translate_z = o.positionZ;
    r.rotate_x = o.rotationX;
    r.rotate_y = o.rotationY;
    r.rotate_z = o.rotationZ;
    r.uniformScale = o.uniformScale;
    r.scale_x = o.scaleX;
    r.scale_y = o.scaleY;
    r.scale_z = o.scaleZ;
    r.throw_rate = o.throwRatio;
    r.projection_opacity = o.projectionOpacity;
    r.lens_shift_x = o.lensShiftX;
    r.lens_shift_y = o.lensShiftY;
    r.projector_resolution_width = o.resolutionWidth;
    r.projector_resolution_height = o.resolutionHeight;
    r.pivot_bottom_center = o.pivotBottomCenter;
}

// Runs for every kind, so the dimension, frustum and TUIO switches are kept even where an object
// does not use them. The TUIO values here belong to texture layer 1; layer 2 has its own set,
// filled in captureTextures.
void captureDisplay(const GuideObject &o, ObjectRecord &r)
{
    r.visible = o.visible;
    r.object_opacity = o.objectOpacity;
    r.show_dimensions = o.showDimensions;
    r.show_width_dimension = o.showWidthDimension;
    r.show_height_dimension = o.showHeightDimension;
    r.show_depth_dimension = o.showDepthDimension;
    r.show_radius_dimension = o.showRadiusDimension;
    r.show_circumference_dimension = o.showCircumferenceDimension;
    r.show_distance_dimension = o.showDistanceDimension;
    r.show_shading = o.showShading;
    r.flip_normals = o.flipNormals;
    r.show_wireframe = o.showWireframe;
    r.wireframe_thickness = o.wireframeThickness;
    r.receive_tuio = o.receiveTuio;
    r.tuio_port = o.tuioPort;
    r.tuio_max_touches = o.tuioMaxTouches;
    r.tuio_circle_size_m = o.tuioCircleSize;
    r.tuio_circle_color = o.tuioCircleColor;
    r.tuio_circle_opacity = o.tuioCircleOpacity;
    r.show_projector_frustum = o.showProjectorFrustum;
    r.projection_visible = o.projectionVisible;
}

// Fills both texture layers. Layer 1 comes from the object's own fields and layer 2 from entry 1
// of its layer list.
void captureTextures(const GuideObject &o, ObjectRecord &r)
{
    r.textureSourceEnabled = o.textureAssigned;
    r.texture_source_active = o.textureSourceActive;
    r.texture_visible = o.textureVisible;
    r.textureSource = o.textureSource;
    r.texture_file_path = o.textureFilePath;
    r.texture_spout_sender = o.textureSpoutSender;
    r.texture_spout_adapter = o.textureSpoutAdapter;
    r.texture_ndi_source = o.textureNdiSource;
    r.texture_movie_hwaccel = o.textureMovieHardwareDecoding;
    r.texture_uv_offset_u = o.textureUvOffsetU;
    r.texture_uv_offset_v = o.textureUvOffsetV;
    r.texture_uv_scale_u = o.textureUvScaleU;
    r.texture_uv_scale_v = o.textureUvScaleV;
    r.texture_uv_rotation = o.textureUvRotation;
    // The picture is kept only when it is the surface's own. A guide texture travels through
    // guideImage instead, and an object without an assigned texture keeps a null picture here even
    // if its image is set. Copying a QImage shares the pixels until one side writes to them.
    if (o.textureAssigned && !o.guideTexture && !o.image.isNull())
        r.textureImage = o.image;
    // Set even when no texture is assigned, because a projection can show a guide too. The record
    // shares ownership, so the guide texture lives at least as long as the captured state.
    r.guideImage = o.guideTexture;

    // Entry 1 exists only when the list holds two or more layers. Otherwise texture_layer_2 keeps
    // its defaults: disabled, source -1, no picture. Entry 0 and entries after 1 are not read.
    if (o.textureLayers.size() > 1) {
        const D3D11SceneWidget::TextureLayer &layer = o.textureLayers[1];
        D3D11SceneWidget::DocumentTextureLayerState &l = r.texture_layer_2;
        // Layer 2 has a single on/off flag, where layer 1 records assigned and active separately.
        l.sourceEnabled = layer.active;
        l.visible = layer.visible;
        l.source = layer.source;
        l.file_path = layer.filePath;
        l.spout_sender_name = layer.spoutSender;
        l.spout_adapter_name = layer.spoutAdapter;
        l.ndi_source_name = layer.ndiSource;
        l.movie_hardware_acceleration = layer.movieHardwareDecoding;
        // Unlike layer 1, the picture is copied without conditions, so it can be set together with
        // a guide texture.
        l.image = layer.image;
        l.guideImage = layer.guideTexture;
        l.tuio = layer.receiveTuio;
        l.tuio_port = layer.tuioPort;
        l.tuio_max_touches = layer.tuioMaxTouches;
        l.tuio_circle_size_meters = layer.tuioCircleSize;
        l.tuio_circle_color = layer.tuioCircleColor;
        l.tuio_circle_opacity = layer.tuioCircleOpacity;
        l.uv_offset_u = layer.uvOffsetU;
        l.uv_offset_v = layer.uvOffsetV;
        l.uv_scale_u = layer.uvScaleU;
        l.uv_scale_v = layer.uvScaleV;
        l.uv_rotation = layer.uvRotation;
    }
}

void captureProjection(const GuideObject &o, ObjectRecord &r)
{
    r.guideULines = o.guideULines;
    r.guideVLines = o.guideVLines;
    r.textureULines = o.textureULines;
    r.textureVLines = o.textureVLines;
    r.mesh_color = o.meshColor;
    r.uv_rotation = o.uvRotation;
    r.projectorSource = o.projectorSource;
    r.projector_spout_sender = o.projectorSpoutSender;
    r.projector_spout_adapter = o.projectorSpoutAdapter;
    r.projector_ndi_source = o.projectorNdiSource;
    r.projector_image_file_path = o.projectorFilePath;
    // Both output modes go through the same normaliser, so the record holds its result and not the
    // raw live value.
    r.projector_view_output_mode = normalizeViewOutputMode(o.viewOutputMode);
    r.projector_view_output_name = o.viewOutputName;
    r.projector_calibration_output_mode = normalizeViewOutputMode(o.calibrationOutputMode);
    r.projector_calibration_output_name = o.calibrationOutputName;
    r.hasViewMeshSettings = o.hasViewMeshSettings;
    // The settings are written even when hasViewMeshSettings is false, so a reader must look at
    // the flag before using them. The calibration settings below follow the same pattern.
    r.tarvolent_view_mesh_settings = normalizedViewMeshSettings(o.viewMeshSettings);
    r.hasCalibrationSettings = o.hasCalibrationSettings;
    r.projector_calibration_settings = o.calibrationSettings;
    r.projector_flip_h = o.projectorFlipHorizontal;
    r.projector_flip_v = o.projectorFlipVertical;
    r.projector_rotate_180 = o.projectorRotate180;
    r.projector_name_visible = o.projectorNameVisible;
    r.projector_info_text_visible = o.projectorInfoTextVisible;
    r.pixelFootprint = o.pixelFootprint;
    r.matches = o.calibrationMatches;
    r.image_width = o.calibrationImageWidth;
    r.image_height = o.calibrationImageHeight;
    r.projector_default_color = o.projectorColor;
    // Kinds 3 and 4 are the projector and the camera; other kinds never fill projectorImage.
    const bool projects = o.kind == 3 || o.kind == 4;
    // Only a guide source (0 or higher) or a still image file (-3) has a picture worth keeping.
    // Spout (-2), NDI (-4) and movie (-5) are named by their sender, source or path, and -1
    // projects nothing. With a guide texture present, guideImage already carries the content. For
    // example, source -5 with a current frame in the image leaves projectorImage null.
    if (projects && (o.projectorSource >= 0 || o.projectorSource == -3) && !o.guideTexture)
        r.projectorImage = o.image;
}

// Grid line counts and projector layout settings, copied unscaled for every kind. The throw
// distances therefore already have to be in the record's unit on the live object.
void captureLayouts(const GuideObject &o, ObjectRecord &r)
{
    // Stored as it is on the object. The clamp to 1..360 degrees in captureKind affects only the
    // radius computed there.
    r.wall_cylinder_angle = o.cylinderAngle;
    r.wall_cylinder_u_lines = o.cylinderULines;
    r.wall_cylinder_v_lines = o.cylinderVLines;
    r.plane_u_lines = o.planeULines;
    r.plane_v_lines = o.planeVLines;
    r.cylinder_projector_columns = o.cylinderProjectorColumns;
    r.cylinder_projector_rows = o.cylinderProjectorRows;
    r.cylinder_projector_throw_distance = o.cylinderProjectorThrowDistance;
    r.cylinder_projector_use_throw_ratio = o.cylinderProjectorUseThrowRatio;
    r.cylinder_projector_use_distance_and_ratio = o.cylinderProjectorUseDistanceAndRatio;
    r.cylinder_projector_settings_initialized = o.cylinderProjectorSettingsInitialized;
    r.cylinder_projector_minimum_overlap = o.cylinderProjectorMinimumOverlap;
    r.cylinder_projector_rotation_offset = o.cylinderProjectorRotationOffset;
    r.cylinder_projector_vertical_projection = o.cylinderProjectorVerticalProjection;
    r.cylinder_projector_inside = o.cylinderProjectorInside;
    r.horseshoe_projector_columns = o.horseshoeProjectorColumns;
    r.horseshoe_projector_rows = o.horseshoeProjectorRows;
    r.horseshoe_projector_throw_distance = o.horseshoeProjectorThrowDistance;
    r.horseshoe_projector_use_throw_ratio = o.horseshoeProjectorUseThrowRatio;
    r.horseshoe_projector_minimum_overlap = o.horseshoeProjectorMinimumOverlap;
    r.horseshoe_projector_vertical_projection = o.horseshoeProjectorVerticalProjection;
    r.horseshoe_projector_inside = o.horseshoeProjectorInside;
}

// The preset fields of the first preset a mesh has, in the order horseshoe, L shape, dome,
// sphere, circle plane; a mesh with none is a box or an imported file.
void captureMesh(const GuideObject &o, ObjectRecord &r)
{
    // All five flags are recorded before one branch is chosen, so the flags show exactly what the
    // object holds. Only the chosen branch fills its fields; those of the other presets stay at
    // the record's defaults.
    r.horseshoePreset = o.isHorseshoe;
    r.lShapePreset = o.isLShape;
    r.domePreset = o.isDome;
    r.spherePreset = o.isSphere;
    r.circlePlanePreset = o.isCirclePlane;
    if (o.isHorseshoe) {
        r.horseshoe_wall = o.horseshoeWall;
        r.horseshoe_floor = o.horseshoeFloor;
        r.horseshoe_u_lines = o.horseshoeULines;
        r.horseshoe_v_lines = o.horseshoeVLines;
        r.horseshoe_round_u_lines = o.horseshoeRoundULines;
        r.horseshoe_rotation_x = o.horseshoeRotationX;
        r.horseshoe_rotation_y = o.horseshoeRotationY;
        r.horseshoe_rotation_z = o.horseshoeRotationZ;
        // For this preset and the L shape, the shared radius slot holds the corner radius: 0.25 m
        // becomes 250. Zero is allowed and means square corners, while a negative value becomes 0.
        r.wall_cylinder_radius = std::max(o.horseshoeCornerRadius * 1000.0f, 0.0f);
        setBoxSizes(r, o.horseshoeHalfWidth, o.horseshoeHalfHeight, o.horseshoeHalfDepth);
    } else if (o.isLShape) {
        r.lShapeULines = o.lShapeULines;
        r.lShapeVLines = o.lShapeVLines;
        r.lShapeRoundLines = o.lShapeRoundLines;
        r.wall_cylinder_radius = std::max(o.lShapeCornerRadius * 1000.0f, 0.0f);
        setBoxSizes(r, o.lShapeHalfWidth, o.lShapeHalfHeight, o.lShapeHalfDepth);
    } else if (o.isDome) {
        r.domeSegments = o.domeSegments;
        r.domeRings = o.domeRings;
        // The dome's footprint is twice its radius, but its height is already a full height and is
        // only scaled. A radius of 3 m and a height of 2 m give radius 3000, width and depth 6000
        // and height 2000.
        r.wall_cylinder_radius = std::max(o.domeRadius * 1000.0f, 1.0f);
        r.box_width = r.box_depth = std::max(o.domeRadius * 2000.0f, 1.0f);
        r.box_height = std::max(o.domeHeight * 1000.0f, 1.0f);
    } else if (o.isSphere) {
        r.sphereSegments = o.sphereSegments;
        r.sphereRings = o.sphereRings;
        r.sphere_u_start = o.sphereUStart;
        r.sphere_u_end = o.sphereUEnd;
        r.sphere_v_start = o.sphereVStart;
        r.sphere_v_end = o.sphereVEnd;
        // The lower limit is 0 here, not 1 as for the dome, so a sphere without a radius is
        // recorded with zero sizes.
        r.wall_cylinder_radius = std::max(o.sphereRadius * 1000.0f, 0.0f);
        r.box_width = r.box_depth = std::max(o.sphereRadius * 2000.0f, 0.0f);
        r.box_height = std::max(o.sphereHeight * 1000.0f, 0.0f);
    } else if (o.isCirclePlane) {
        r.circlePlaneSegments = o.circlePlaneSegments;
        r.circlePlaneRings = o.circlePlaneRings;
        r.circle_plane_mode = o.circlePlaneMode;
        r.circle_plane_angle = o.circlePlaneAngle;
        r.circle_plane_polar_u_flipped = o.circlePlanePolarUFlipped;
        r.circle_plane_polar_v_flipped = o.circlePlanePolarVFlipped;
        // The two radii stay in metres, and the outer one is repeated below in millimetres. A
        // radius of 2 m gives 2 here, 2000 in the shared slot and a box of 4000 by 4000 by 1. The
        // disc spans width and height, so its depth is a fixed 1.
        r.circlePlaneRadius = o.circlePlaneRadius;
        r.circlePlaneHoleRadius = o.circlePlaneHoleRadius;
        r.wall_cylinder_radius = std::max(o.circlePlaneRadius * 1000.0f, 0.0f);
        r.box_width = r.box_height = std::max(o.circlePlaneRadius * 2000.0f, 0.0f);
        r.box_depth = 1.0f;
    } else {
        setBoxSizes(r, o.halfWidth, o.halfHeight, o.halfDepth);
        r.box_corner_radius = std::max(o.boxCornerRadius * 1000.0f, 0.0f);
        // Line counts are limited to 0..512: -3 becomes 0 and 600 becomes 512. The counts of the
        // presets above are copied without a limit.
        r.box_u_lines = std::clamp(o.boxULines, 0, 512);
        r.box_v_lines = std::clamp(o.boxVLines, 0, 512);
        r.box_round_lines = std::clamp(o.boxRoundLines, 0, 512);
        r.box_wall = o.boxWall;
        r.box_top = o.boxTop;
        r.box_floor = o.boxFloor;
    }
}

// Fills the fields that depend on the kind. Sizes a kind does not set keep the record's defaults.
void captureKind(const GuideObject &o, ObjectRecord &r)
{
    // A new record has wall_cylinder_wall set to true, so without this reset every other kind
    // would claim a cylinder wall. It must come before the switch, where case 2 writes the real
    // values.
    r.wall_cylinder_wall = r.wall_cylinder_top = r.wall_cylinder_floor = r.wall_cylinder_arc_length_lock = false;
    switch (o.kind) {
    case 0:
    case 1:
        r.plane_width = flatSizeOf(o.widthMm, o.halfWidth);
        r.plane_height = flatSizeOf(o.heightMm, o.halfHeight);
        // Only kind 1 has rounded corners; kind 0 keeps radius 0 and the default 36 round lines.
        if (o.kind == 1) {
            r.plane_corner_radius = o.planeCornerRadius * 1000.0f;
            r.plane_round_lines = std::clamp(o.planeRoundLines, 0, 512);
        }
        break;
    case 2: {
        r.wall_cylinder_height = float(std::max(o.heightMm, 1));
        // The stored width is the arc length along the wall, so the radius is the width divided by
        // the angle in radians: 3142 mm over 180 degrees gives about 1000 mm. The clamp to at
        // least 1 degree (about 0.017 rad) rules out division by zero, so the 0.001 limit below
        // does not come into play.
        const double angle = std::clamp(double(o.cylinderAngle), 1.0, 360.0) * std::numbers::pi / 180.0;
        r.wall_cylinder_radius = float(std::max(1.0, double(std::max(1, o.widthMm)) / std::max(angle, 0.001)));
        r.wall_cylinder_wall = o.cylinderWall;
        r.wall_cylinder_top = o.cylinderTop;
        r.wall_cylinder_floor = o.cylinderFloor;
        r.wall_cylinder_arc_length_lock = o.cylinderArcLengthLock;
        break;
    }
    case 5:
        r.people_height = float(std::max(o.heightMm, 1));
        break;
    case 6:
        captureMesh(o, r);
        break;
    case 7:
        r.dxf_line_thickness = o.dxfLineThickness;
        r.dxf_extrude = o.dxfExtrude;
        setBoxSizes(r, o.halfWidth, o.halfHeight, o.halfDepth);
        break;
    case 8:
        r.curve_extrude = o.curveExtrude;
        r.curve_closed = o.curveClosed;
        r.curve_top = o.curveTop;
        r.curve_floor = o.curveFloor;
        r.curve_points.reserve(o.curvePoints.size());
        // The initialiser is positional: x and z of the anchor, of the in handle and of the out
        // handle, then the two flags. The order must match the members of CurvePointSettings.
        for (const D3D11SceneWidget::CurvePoint &p : o.curvePoints)
            r.curve_points.push_back({p.anchor.x, p.anchor.z, p.inHandle.x, p.inHandle.z, p.outHandle.x,
                                      p.outHandle.z, p.handlesBroken, p.handlesLinear});
        setBoxSizes(r, o.halfWidth, o.halfHeight, o.halfDepth);
        break;
    case 9: {
        // Marks the end points as real, since the record's defaults also describe a valid line,
        // from -0.5 to 0.5 on x.
        r.hasDistancePoints = true;
        r.distance_start_x = o.distanceStartX;
        r.distance_start_y = o.distanceStartY;
        r.distance_start_z = o.distanceStartZ;
        r.distance_end_x = o.distanceEndX;
        r.distance_end_y = o.distanceEndY;
        r.distance_end_z = o.distanceEndZ;
        // Casting the first operand makes the subtraction run in double. The length goes into the
        // width slot in millimetres: from (0, 0, 0) to (3, 0, 4) is 5 m, stored as 5000.
        // Coincident points give 1.
        const double dx = double(o.distanceEndX) - o.distanceStartX;
        const double dy = double(o.distanceEndY) - o.distanceStartY;
        const double dz = double(o.distanceEndZ) - o.distanceStartZ;
        r.box_width = float(std::max(std::sqrt(dx * dx + dy * dy + dz * dz) * 1000.0, 1.0));
        r.box_height = r.box_depth = 1.0f;
        break;
    }
    case 10:
        r.annotation_text = o.annotationText;
        // Tells a captured offset from the record's non-zero default offset.
        r.hasAnnotationLabelOffset = true;
        r.annotation_label_offset_x = o.annotationLabelOffsetX;
        r.annotation_label_offset_y = o.annotationLabelOffsetY;
        r.annotation_label_offset_z = o.annotationLabelOffsetZ;
        r.annotation_circle_scale = o.annotationCircleScale;
        r.annotation_label_scale = o.annotationLabelScale;
        r.annotation_label_scale_x = o.annotationLabelScaleX;
        r.annotation_label_scale_y = o.annotationLabelScaleY;
        r.annotation_label_font_scale = o.annotationLabelFontScale;
        break;
    // Projectors and cameras (3 and 4) end up here; what they need was already copied by the other
    // capture steps.
    default:
        break;
    }
}

// Starts from a default record. The helpers write separate fields, so none undoes another's work,
// and a new helper should keep to that.
ObjectRecord captureObject(const GuideObject &o)
{
    ObjectRecord r;
    captureIdentityAndTransform(o, r);
    captureDisplay(o, r);
    captureTextures(o, r);
    captureProjection(o, r);
    captureLayouts(o, r);
    captureKind(o, r);
    return r;
}

} // namespace

// Builds a self-contained value and leaves the widget unchanged. Current object, selection and
// look-through are kept as indices, so they make sense only together with the object list in the
// same order.
D3D11SceneWidget::DocumentState D3D11SceneWidget::captureDocumentState() const
{
    DocumentState state;
    state.show_objects = showObjects;
    state.grid_visible = gridVisible;
    state.snap = snapToObjects;
    // Each object's own show_projector_frustum carries the real setting. Writing true here would
    // switch on every frustum when the state is applied.
    state.show_projector_frustum = false;
    state.transform_mode = currentTransformMode;
    state.transform_space = currentTransformSpace;
    state.currentObject = currentIndex;
    state.selection = selectedObjectIndices();
    // An index left over from an earlier look-through is not recorded once the mode is off; -1
    // stands for none.
    state.viewThroughObject = lookThroughActive ? lookThroughIndex : -1;

    state.camera = returnCameraState();

    // No object is skipped or reordered, which keeps the recorded indices valid.
    state.objects.reserve(objects.size());
    for (const GuideObject &object : objects)
        state.objects.push_back(captureObject(object));
    return state;
}
