/*
 * Turns a captured scene state into a flat list of text lines. Overloads of describeValue each
 * render one type, and two macro lists name the fields, so that one expansion writes both a
 * field's label and the access to it. describeState writes the view's own lines and then calls
 * describeRecord for each object, which expands the object list and after it the layer list.
 * Nothing is shared or cached between calls. A field that stands in neither a list nor an overload
 * does not show in the text, so a difference in it passes unnoticed.
 */
#pragma once
// Every field of a scene's document records as "name=value" lines, so that two captures
// compare field by field and a difference names its field. Pictures are told apart by
// size, format and pixels, guide textures by identity.
#include "scene/core/SceneDocumentState.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace scene_test {

// Must stay a separate overload: without it a bool would promote to int and print as 1 or 0. A raw
// pointer also converts to bool before it converts to QString, so a plain character literal passed
// here would print as true.
inline QString describeValue(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
// Smaller integers promote to int and land here. An unsigned or 64-bit integer matches none of the
// arithmetic overloads better than the others, so a field of such a type needs an overload of its
// own to compile.
inline QString describeValue(int v) { return QString::number(v); }
// Nine significant digits tell any two different floats apart; 0.1f prints as 0.100000001. Fewer
// digits could make neighbouring values look equal.
inline QString describeValue(float v) { return QString::number(double(v), 'g', 9); }
// A double needs seventeen digits for the same guarantee, so 0.1 prints as 0.10000000000000001.
// Two NaN values give the same text and so count as equal here, unlike with ==.
inline QString describeValue(double v) { return QString::number(v, 'g', 17); }
// The quotes keep an empty text visible and hold a text with blanks together inside the
// blank-separated records below. A null and an empty QString both print as a bare pair of quotes.
inline QString describeValue(const QString &v) { return u'"' + v + u'"'; }
inline QString describeValue(const QColor &v)
{
    // Alpha comes first: red at alpha 128 gives #80ff0000. An invalid colour needs its own word,
    // because name() would render it like opaque black.
    return v.isValid() ? v.name(QColor::HexArgb) : QStringLiteral("invalid");
}
inline QString describeValue(const QImage &v)
{
    if (v.isNull())
        return QStringLiteral("null");
    // Four bytes per pixel leave no padding at the end of a row, so the sum covers pixel bytes
    // alone. Rows of other formats may end in padding whose content says nothing about the
    // picture.
    const QImage rgba = v.convertToFormat(QImage::Format_RGBA8888);
    // The view copies nothing, so rgba has to stay alive until the sum is taken.
    const QByteArrayView bytes(rgba.constBits(), rgba.sizeInBytes());
    // Size and format come from the original image, not the converted one, so the same pixels
    // stored in another format still differ. The sum has 16 bits: different sums prove different
    // pixels, while equal sums only make equal pixels very likely.
    return QStringLiteral("%1x%2 format %3 sum %4")
        .arg(v.width())
        .arg(v.height())
        .arg(int(v.format()))
        .arg(qChecksum(bytes));
}
inline QString describeValue(const QSharedPointer<SharedGuideTexture> &v)
{
    // The address is printed in hex, so two textures with equal content still differ. The text
    // holds no reference: compare captures only while their pointers are alive, since a freed
    // address can be used again.
    return v ? QStringLiteral("guide %1").arg(quintptr(v.get()), 0, 16) : QStringLiteral("none");
}
inline QString describeValue(const TarvolentViewMeshSettings &v)
{
    // The two texts go in without quotes here, so an empty serverIp shows as a leading blank and
    // an empty playerIp as two blanks in a row.
    return QStringList{v.serverIp, QString::number(v.serverPort), v.playerIp, QString::number(v.warp)}.join(u' ');
}
inline QString describeValue(const GuideProjectorCalibrationSettings &v)
{
    // Values carry no names, so a difference is located by position: outputMode, for example, is
    // the twelfth. A new member of the struct has to be added here by hand, or it is not compared.
    return QStringList{describeValue(v.projectorUpdate), describeValue(v.adjustThrowRatio),
                       describeValue(v.adjustLensShift), describeValue(v.wireframeShowWireframe),
                       describeValue(v.wireframeShowShading), describeValue(v.wireframeShowCandidateVertex),
                       describeValue(v.projectorShowWireframe), describeValue(v.projectorShowShading),
                       describeValue(v.projectorShowVertex), describeValue(v.circleSize), describeValue(v.vertexSize),
                       describeValue(v.outputMode), describeValue(v.outputName), describeValue(v.serverIp),
                       describeValue(v.playerIp), describeValue(v.serverPort), describeValue(v.warpEditorNumber),
                       describeValue(v.serverEnabled), describeValue(v.uvLutScale),
                       describeValue(v.uvLutEdgeFeatherPx), describeValue(v.uvLutAaSamples)}
        .join(u' ');
}
inline QString describeValue(const D3D11SceneWidget::ProjectorPixelFootprintSettings &v)
{
    return QStringList{describeValue(v.heatmapVisible), describeValue(v.brightnessMapVisible),
                       describeValue(v.ansiLumens), describeValue(v.gridVisible), describeValue(v.labelsVisible),
                       describeValue(v.heatmapAutoRange), describeValue(v.heatmapOpacity),
                       describeValue(v.rangeMinMmPerPixel), describeValue(v.rangeMaxMmPerPixel),
                       describeValue(v.sampleStepPixels), describeValue(v.metric)}
        .join(u' ');
}
inline QString describeValue(const ProjectorCalibrationMatch &v)
{
    // The record has no brackets of its own; when it sits in a vector, the template below puts
    // them round it.
    return QStringList{describeValue(v.targetIndex), describeValue(v.targetName), describeValue(v.vertexLabel),
                       describeValue(v.worldX), describeValue(v.worldY), describeValue(v.worldZ),
                       describeValue(v.imageX), describeValue(v.imageY), describeValue(v.enabled)}
        .join(u' ');
}
inline QString describeValue(const D3D11SceneWidget::CurvePointSettings &v)
{
    return QStringList{describeValue(v.anchorX), describeValue(v.anchorZ), describeValue(v.inHandleX),
                       describeValue(v.inHandleZ), describeValue(v.outHandleX), describeValue(v.outHandleZ),
                       describeValue(v.handlesBroken), describeValue(v.handlesLinear)}
        .join(u' ');
}
// Overloads for element types must be declared above this template. Lookup inside it sees the
// names declared so far, and argument-dependent lookup adds only the namespaces of the element
// type, which need not include this one.
template <typename T>
QString describeValue(const std::vector<T> &list)
{
    QStringList items;
    for (const T &item : list)
        items.append(u'(' + describeValue(item) + u')');
    // The values 1 and 2 give [(1), (2)] and an empty list gives []. The parentheses keep elements
    // apart that contain blanks or commas themselves.
    return u'[' + items.join(u", ") + u']';
}

// X is a macro that receives one field name at a time. A name that is not a member fails to
// compile, but a member left out here goes unnoticed. Each line but the last must end in a
// backslash.
#define TG_DOCUMENT_LAYER_FIELDS(X) \
    X(sourceEnabled) X(visible) X(source) X(file_path) X(spout_sender_name) X(spout_adapter_name) \
    X(ndi_source_name) X(movie_hardware_acceleration) X(image) X(guideImage) X(tuio) X(tuio_port) \
    X(tuio_max_touches) X(tuio_circle_size_meters) X(tuio_circle_color) X(tuio_circle_opacity) X(uv_offset_u) \
    X(uv_offset_v) X(uv_scale_u) X(uv_scale_v) X(uv_rotation)

// The order here is the order of the lines. Values guarded by a flag, such as the distance points
// behind hasDistancePoints, are printed even when the flag is false, so leftovers in them count as
// differences. The nested texture_layer_2 is covered by the layer list instead.
#define TG_DOCUMENT_OBJECT_FIELDS(X) \
    X(sourceCode) X(name) X(obj_path) X(obj_source_center_x) X(obj_source_center_y) X(obj_source_center_z) \
    X(obj_source_center_valid) X(translate_x) X(translate_y) X(translate_z) X(rotate_x) X(rotate_y) X(rotate_z) \
    X(uniformScale) X(scale_x) X(scale_y) X(scale_z) X(throw_rate) X(projection_opacity) X(lens_shift_x) \
    X(lens_shift_y) X(projector_resolution_width) X(projector_resolution_height) X(pivot_bottom_center) \
    X(visible) X(object_opacity) X(show_dimensions) X(show_width_dimension) X(show_height_dimension) \
    X(show_depth_dimension) X(show_radius_dimension) X(show_circumference_dimension) X(show_distance_dimension) \
    X(show_shading) X(flip_normals) X(show_wireframe) X(wireframe_thickness) X(receive_tuio) X(tuio_port) \
    X(tuio_max_touches) X(tuio_circle_size_m) X(tuio_circle_color) X(tuio_circle_opacity) \
    X(show_projector_frustum) X(projection_visible) X(textureSourceEnabled) X(texture_source_active) \
    X(texture_visible) X(textureSource) X(texture_file_path) X(texture_spout_sender) X(texture_spout_adapter) \
    X(texture_ndi_source) X(texture_movie_hwaccel) X(texture_uv_offset_u) X(texture_uv_offset_v) \
    X(texture_uv_scale_u) X(texture_uv_scale_v) X(texture_uv_rotation) X(textureImage) X(guideImage) \
    X(guideULines) X(guideVLines) X(textureULines) X(textureVLines) X(mesh_color) X(uv_rotation) \
    X(projectorSource) X(projector_spout_sender) X(projector_spout_adapter) X(projector_ndi_source) \
    X(projector_image_file_path) X(projector_view_output_mode) X(projector_view_output_name) \
    X(projector_calibration_output_mode) X(projector_calibration_output_name) X(hasViewMeshSettings) \
    X(tarvolent_view_mesh_settings) X(hasCalibrationSettings) X(projector_calibration_settings) \
    X(projector_flip_h) X(projector_flip_v) X(projector_rotate_180) X(projector_name_visible) \
    X(projector_info_text_visible) X(pixelFootprint) X(matches) X(image_width) X(image_height) \
    X(projector_default_color) X(projectorImage) X(plane_width) X(plane_height) X(plane_corner_radius) \
    X(plane_round_lines) X(plane_u_lines) X(plane_v_lines) X(people_height) X(wall_cylinder_height) \
    X(wall_cylinder_angle) X(wall_cylinder_radius) X(wall_cylinder_u_lines) X(wall_cylinder_v_lines) \
    X(wall_cylinder_wall) X(wall_cylinder_top) X(wall_cylinder_floor) X(wall_cylinder_arc_length_lock) \
    X(cylinder_projector_columns) X(cylinder_projector_rows) X(cylinder_projector_throw_distance) \
    X(cylinder_projector_use_throw_ratio) X(cylinder_projector_use_distance_and_ratio) \
    X(cylinder_projector_settings_initialized) X(cylinder_projector_minimum_overlap) \
    X(cylinder_projector_rotation_offset) X(cylinder_projector_vertical_projection) \
    X(cylinder_projector_inside) X(horseshoePreset) X(horseshoe_wall) X(horseshoe_floor) X(horseshoe_u_lines) \
    X(horseshoe_v_lines) X(horseshoe_round_u_lines) X(horseshoe_projector_columns) X(horseshoe_projector_rows) \
    X(horseshoe_projector_throw_distance) X(horseshoe_projector_use_throw_ratio) \
    X(horseshoe_projector_minimum_overlap) X(horseshoe_projector_vertical_projection) \
    X(horseshoe_projector_inside) X(lShapePreset) X(lShapeULines) X(lShapeVLines) X(lShapeRoundLines) \
    X(domePreset) X(domeSegments) X(domeRings) X(spherePreset) X(sphereSegments) X(sphereRings) \
    X(sphere_u_start) X(sphere_u_end) X(sphere_v_start) X(sphere_v_end) X(circlePlanePreset) \
    X(circlePlaneRadius) X(circlePlaneHoleRadius) X(circlePlaneSegments) X(circlePlaneRings) \
    X(circle_plane_mode) X(circle_plane_angle) X(circle_plane_polar_u_flipped) X(circle_plane_polar_v_flipped) \
    X(box_corner_radius) X(box_u_lines) X(box_v_lines) X(box_round_lines) X(box_wall) X(box_top) X(box_floor) \
    X(box_width) X(box_height) X(box_depth) X(hasDistancePoints) X(distance_start_x) X(distance_start_y) \
    X(distance_start_z) X(distance_end_x) X(distance_end_y) X(distance_end_z) X(annotation_text) \
    X(hasAnnotationLabelOffset) X(annotation_label_offset_x) X(annotation_label_offset_y) \
    X(annotation_label_offset_z) X(annotation_circle_scale) X(annotation_label_scale) \
    X(annotation_label_scale_x) X(annotation_label_scale_y) X(annotation_label_font_scale) \
    X(horseshoe_rotation_x) X(horseshoe_rotation_y) X(horseshoe_rotation_z) X(dxf_line_thickness) \
    X(dxf_extrude) X(curve_extrude) X(curve_closed) X(curve_top) X(curve_floor) X(curve_points)

inline QStringList describeRecord(const D3D11SceneWidget::DocumentObjectState &record)
{
    QStringList lines;
// For box_width this appends "box_width=" and the value of record.box_width. The semicolon belongs
// to the macro because the lists separate their entries with blanks only.
#define TG_DESCRIBE_FIELD(field) lines.append(QStringLiteral(#field "=") + describeValue(record.field));
    TG_DOCUMENT_OBJECT_FIELDS(TG_DESCRIBE_FIELD)
#undef TG_DESCRIBE_FIELD
#define TG_DESCRIBE_LAYER_FIELD(field) \
    lines.append(QStringLiteral("texture_layer_2." #field "=") + describeValue(record.texture_layer_2.field));
    TG_DOCUMENT_LAYER_FIELDS(TG_DESCRIBE_LAYER_FIELD)
#undef TG_DESCRIBE_LAYER_FIELD
    return lines;
}

// The view's fields, then each object's lines prefixed by its index.
inline QStringList describeState(const D3D11SceneWidget::DocumentState &state)
{
    QStringList lines;
    const D3D11SceneWidget::CameraState &c = state.camera;
    // These are ten lines, the camera's seven values sharing the last one, so the first object's
    // lines start at index 10 of the result.
    lines << QStringLiteral("show_objects=") + describeValue(state.show_objects)
          << QStringLiteral("grid_visible=") + describeValue(state.grid_visible)
          << QStringLiteral("snap=") + describeValue(state.snap)
          << QStringLiteral("show_projector_frustum=") + describeValue(state.show_projector_frustum)
          << QStringLiteral("transform_mode=") + describeValue(state.transform_mode)
          << QStringLiteral("transform_space=") + describeValue(state.transform_space)
          << QStringLiteral("currentObject=") + describeValue(state.currentObject)
          << QStringLiteral("selection=") + describeValue(state.selection)
          << QStringLiteral("viewThroughObject=") + describeValue(state.viewThroughObject)
          << QStringLiteral("camera=") + QStringList{describeValue(c.viewMode), describeValue(c.rotationX),
                                                     describeValue(c.rotationY), describeValue(c.focusDistance),
                                                     describeValue(c.targetX), describeValue(c.targetY),
                                                     describeValue(c.targetZ)}
                                             .join(u' ');
    // Every record yields the same number of lines, so equal indexes in two captures mean the same
    // field of the same object position. The second object's width reads "1.box_width=...". The
    // index is filled in before the line is appended, so a percent sign within a value stays as it
    // is.
    for (size_t i = 0; i < state.objects.size(); ++i)
        for (const QString &line : describeRecord(state.objects[i]))
            lines.append(QStringLiteral("%1.").arg(i) + line);
    return lines;
}

} // namespace scene_test
