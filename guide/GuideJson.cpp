#include "guide/GuideJson.h"

#include "guide/GuideSettings.h"
#include "guide/JsonValueReaders.h"

#include <QJsonArray>

#include <cmath>

namespace {

QString colorText(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

QColor parsedColor(const QJsonValue &value)
{
    return value.isString() ? QColor::fromString(value.toString()) : QColor();
}

QJsonArray colorArray(const QList<QColor> &colors)
{
    QJsonArray array;
    for (const QColor &color : colors)
        array.append(colorText(color));
    return array;
}

void appendValidColors(QList<QColor> &colors, const QJsonArray &array)
{
    colors.reserve(array.size());
    for (const QJsonValue &element : array) {
        const QColor color = parsedColor(element);
        if (color.isValid())
            colors.append(color);
    }
}

// Keys shared by the whole record and the style subset, with their writers.
void writeStyleKeys(QJsonObject &o, const GuideSettings &s)
{
    o.insert(QStringLiteral("guide_pattern"), std::clamp(s.guide_pattern, 0, 1));
    o.insert(QStringLiteral("number_text_format"), normalizeNumberTextFormat(s.number_text_format));
    o.insert(QStringLiteral("font_scale"), s.font_scale);
    o.insert(QStringLiteral("real_square"), s.real_square);
    o.insert(QStringLiteral("real_square_width"), s.real_square_width);
    o.insert(QStringLiteral("inverse_x"), s.inverse_x);
    o.insert(QStringLiteral("inverse_y"), s.inverse_y);
    o.insert(QStringLiteral("display_real"), s.display_real);
    o.insert(QStringLiteral("display_resolution"), s.display_resolution);
    o.insert(QStringLiteral("display_final_resolution_info"), s.display_final_resolution_info);
    o.insert(QStringLiteral("guide_image_show_width_dimension"), s.guide_image_show_width_dimension);
    o.insert(QStringLiteral("guide_image_show_height_dimension"), s.guide_image_show_height_dimension);
    o.insert(QStringLiteral("display_outline"), s.display_outline);
    o.insert(QStringLiteral("display_explain"), s.display_explain);
    o.insert(QStringLiteral("display_square_status"), s.display_square_status);
    o.insert(QStringLiteral("display_logo"), s.display_logo);
    o.insert(QStringLiteral("display_centerline"), s.display_centerline);
    o.insert(QStringLiteral("display_crossline"), s.display_crossline);
    o.insert(QStringLiteral("display_innerline"), s.display_innerline);
    o.insert(QStringLiteral("display_cell_boundary"), s.display_cell_boundary);
    o.insert(QStringLiteral("display_number"), s.display_number);
    o.insert(QStringLiteral("display_circle"), s.display_circle);
    o.insert(QStringLiteral("flip_h"), s.flip_h);
    o.insert(QStringLiteral("rotate"), s.rotate);
    o.insert(QStringLiteral("logo_path"), s.logo_path);
    o.insert(QStringLiteral("logo_opacity"), s.logo_opacity);
    o.insert(QStringLiteral("colors"), colorArray(s.colors));
}

// Strict conversions of the layer form: a value of another JSON type is the default.
double strictDouble(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

bool strictBool(const QJsonObject &o, const char *key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

int strictInt(const QJsonObject &o, const char *key, int fallback)
{
    int whole = fallback;
    return jsonWholeInt(o.value(QLatin1String(key)), &whole) ? whole : fallback;
}

QString strictString(const QJsonObject &o, const char *key, const QString &fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}


// The display flags read by both the whole-record and the style reader.
void readDisplayFlags(GuideSettings &s, const QJsonObject &o)
{
    static const std::pair<const char *, bool GuideSettings::*> flags[] = {
        {"guide_image_show_width_dimension", &GuideSettings::guide_image_show_width_dimension},
        {"guide_image_show_height_dimension", &GuideSettings::guide_image_show_height_dimension},
        {"display_outline", &GuideSettings::display_outline},
        {"display_explain", &GuideSettings::display_explain},
        {"display_square_status", &GuideSettings::display_square_status},
        {"display_logo", &GuideSettings::display_logo},
        {"display_centerline", &GuideSettings::display_centerline},
        {"display_crossline", &GuideSettings::display_crossline},
        {"display_innerline", &GuideSettings::display_innerline},
        {"display_cell_boundary", &GuideSettings::display_cell_boundary},
        {"display_number", &GuideSettings::display_number},
        {"display_circle", &GuideSettings::display_circle},
    };
    for (const auto &[key, member] : flags)
        readJsonBool(o, QLatin1String(key), &(s.*member));
}

void resetNarrowCrop(double &low, double &high)
{
    if (high - low < 0.001) {
        low = 0.0;
        high = 1.0;
    }
}

} // namespace

QJsonObject curvePointToJson(const CurveMaskPoint &p)
{
    QJsonObject o;
    o.insert(QStringLiteral("ax"), p.anchor.x());
    o.insert(QStringLiteral("ay"), p.anchor.y());
    o.insert(QStringLiteral("ix"), p.inHandle.x());
    o.insert(QStringLiteral("iy"), p.inHandle.y());
    o.insert(QStringLiteral("ox"), p.outHandle.x());
    o.insert(QStringLiteral("oy"), p.outHandle.y());
    o.insert(QStringLiteral("handles_broken"), p.handles_broken);
    o.insert(QStringLiteral("handles_linear"), p.handles_linear);
    return o;
}

CurveMaskPoint curvePointFromJson(const QJsonObject &o)
{
    CurveMaskPoint p;
    p.anchor = QPointF(strictDouble(o, "ax", 0.0), strictDouble(o, "ay", 0.0));
    p.inHandle = QPointF(strictDouble(o, "ix", 0.0), strictDouble(o, "iy", 0.0));
    p.outHandle = QPointF(strictDouble(o, "ox", 0.0), strictDouble(o, "oy", 0.0));
    p.handles_broken = strictBool(o, "handles_broken", true);
    p.handles_linear = strictBool(o, "handles_linear", false);
    return p;
}

QJsonObject guideSettingsToJson(const GuideSettings &s)
{
    QJsonObject o;
    writeStyleKeys(o, s);
    o.insert(QStringLiteral("real_width"), s.real_width);
    o.insert(QStringLiteral("real_height"), s.real_height);
    o.insert(QStringLiteral("pixel_width"), s.pixel_width);
    o.insert(QStringLiteral("pixel_height"), s.pixel_height);
    o.insert(QStringLiteral("col"), s.col);
    o.insert(QStringLiteral("row"), s.row);
    o.insert(QStringLiteral("projector_count"), s.projector_count);
    o.insert(QStringLiteral("projector_count_y"), s.projector_count_y);
    o.insert(QStringLiteral("projector_width"), s.projector_width);
    o.insert(QStringLiteral("projector_height"), s.projector_height);
    o.insert(QStringLiteral("scale"), s.scale);
    o.insert(QStringLiteral("zoom"), s.zoom);
    o.insert(QStringLiteral("projector_scale"), s.projector_scale);
    o.insert(QStringLiteral("projector_throw_distance"), s.projector_throw_distance);
    o.insert(QStringLiteral("projector_throw_ratio"), s.projector_throw_ratio);
    o.insert(QStringLiteral("projector_auto_layout_overlap"), s.projector_auto_layout_overlap);
    o.insert(QStringLiteral("viewport_offset_x"), s.viewport_offset_x);
    o.insert(QStringLiteral("viewport_offset_y"), s.viewport_offset_y);
    o.insert(QStringLiteral("fixed_ratio"), s.fixed_ratio);
    o.insert(QStringLiteral("even_multiple_of_4"), s.even_multiple_of_4);
    o.insert(QStringLiteral("auto_col"), s.auto_col);
    o.insert(QStringLiteral("document_custom_title_enabled"), s.document_custom_title_enabled);
    o.insert(QStringLiteral("document_title_visible"), s.document_title_visible);
    o.insert(QStringLiteral("document_export_skipped"), s.document_export_skipped);
    o.insert(QStringLiteral("document_custom_title"), s.document_custom_title);
    o.insert(QStringLiteral("document_title_background_color"),
             colorText(s.document_title_background_color));
    o.insert(QStringLiteral("display_projector_info"), s.display_projector_info);
    o.insert(QStringLiteral("projector_real_pixel"), s.projector_real_pixel);
    o.insert(QStringLiteral("projector_auto_placement"), s.projector_auto_placement);
    o.insert(QStringLiteral("projector_auto_layout_enabled"), s.projector_auto_layout_enabled);
    o.insert(QStringLiteral("projector_auto_layout_use_throw_distance"),
             s.projector_auto_layout_use_throw_distance);
    o.insert(QStringLiteral("projector_floor"), s.projector_floor);
    o.insert(QStringLiteral("projector_vertical_projection"), s.projector_vertical_projection);
    // Only a ring's guide carries the key, so other guides are written as they were.
    if (s.projector_closed_ring)
        o.insert(QStringLiteral("projector_closed_ring"), true);
    if (s.projector_arc_angle > 0.0)
        o.insert(QStringLiteral("projector_arc_angle"), s.projector_arc_angle);
    if (s.projector_rotation_offset != 0.0)
        o.insert(QStringLiteral("projector_rotation_offset"), s.projector_rotation_offset);
    if (s.projector_arc_outside)
        o.insert(QStringLiteral("projector_arc_outside"), true);
    o.insert(QStringLiteral("explain"), s.explain);
    o.insert(QStringLiteral("work_path"), s.work_path);
    QJsonArray layers;
    for (const GuideImageObject &layer : s.image_objects)
        layers.append(guideImageObjectToJson(layer));
    o.insert(QStringLiteral("image_objects"), layers);
    return o;
}

void guideSettingsFromJson(GuideSettings &s, const QJsonObject &o)
{
    auto b = [&o](const char *key, bool *target) { readJsonBool(o, QLatin1String(key), target); };
    auto i = [&o](const char *key, int *target) { readJsonInt(o, QLatin1String(key), target); };
    auto d = [&o](const char *key, double *target) { readJsonDouble(o, QLatin1String(key), target); };
    auto t = [&o](const char *key, QString *target) { readJsonString(o, QLatin1String(key), target); };

    i("real_width", &s.real_width);
    i("real_height", &s.real_height);
    i("pixel_width", &s.pixel_width);
    i("pixel_height", &s.pixel_height);
    b("ratio_enable", &s.fixed_ratio);
    b("fixed_ratio", &s.fixed_ratio);
    b("even_number", &s.even_multiple_of_4);
    b("even_multiple_of_4", &s.even_multiple_of_4);
    b("flip_h", &s.flip_h);
    i("col", &s.col);
    i("row", &s.row);
    b("auto_col", &s.auto_col);
    d("scale", &s.scale);
    d("fontsize", &s.font_scale);
    d("font_scale", &s.font_scale);
    b("display_real", &s.display_real);
    b("display_res", &s.display_resolution);
    b("display_resolution", &s.display_resolution);
    b("display_final_resolution_info", &s.display_final_resolution_info);
    b("document_custom_title_enabled", &s.document_custom_title_enabled);
    b("document_title_visible", &s.document_title_visible);
    b("document_export_skipped", &s.document_export_skipped);

    const QJsonValue customTitle = o.value(QLatin1String("document_custom_title"));
    s.document_custom_title = customTitle.isString() ? customTitle.toString() : QString();
    const QColor titleBackground = parsedColor(o.value(QLatin1String("document_title_background_color")));
    if (titleBackground.isValid())
        s.document_title_background_color = titleBackground;

    readDisplayFlags(s, o);
    b("rotate", &s.rotate);
    t("explain", &s.explain);
    b("real_square", &s.real_square);
    i("real_square_width", &s.real_square_width);
    b("inverse_x", &s.inverse_x);
    b("inverse_y", &s.inverse_y);
    d("zoom", &s.zoom);
    d("viewport_offset_x", &s.viewport_offset_x);
    d("viewport_offset_y", &s.viewport_offset_y);
    b("display_projector_info", &s.display_projector_info);

    i("projector_col", &s.projector_count);
    i("projector_count", &s.projector_count);
    i("projector_row", &s.projector_count_y);
    i("projector_rows", &s.projector_count_y);
    i("projector_count_y", &s.projector_count_y);
    i("projector_width", &s.projector_width);
    i("projector_height", &s.projector_height);

    i("guide_pattern", &s.guide_pattern);
    s.guide_pattern = std::clamp(s.guide_pattern, 0, 1);
    i("number_text_format", &s.number_text_format);
    s.number_text_format = normalizeNumberTextFormat(s.number_text_format);

    d("projector_scale", &s.projector_scale);
    b("projector_auto_placement", &s.projector_auto_placement);
    b("projector_auto_layout_enabled", &s.projector_auto_layout_enabled);
    b("projector_auto_layout_use_throw_distance", &s.projector_auto_layout_use_throw_distance);
    d("projector_auto_layout_overlap", &s.projector_auto_layout_overlap);
    s.projector_auto_layout_overlap = std::clamp(s.projector_auto_layout_overlap, 0.0, 0.95);

    b("projector_floor", &s.projector_floor);
    b("projector_vertical_projection", &s.projector_vertical_projection);
    b("projector_closed_ring", &s.projector_closed_ring);
    d("projector_arc_angle", &s.projector_arc_angle);
    s.projector_arc_angle = std::isfinite(s.projector_arc_angle) ? std::clamp(s.projector_arc_angle, 0.0, 360.0) : 0.0;
    d("projector_rotation_offset", &s.projector_rotation_offset);
    s.projector_rotation_offset =
        std::isfinite(s.projector_rotation_offset) ? std::clamp(s.projector_rotation_offset, -360.0, 360.0) : 0.0;
    b("projector_arc_outside", &s.projector_arc_outside);
    d("projector_throw_distance", &s.projector_throw_distance);
    d("projector_throw_ratio", &s.projector_throw_ratio);
    b("projector_realpixel", &s.projector_real_pixel);
    b("projector_real_pixel", &s.projector_real_pixel);
    t("workpath", &s.work_path);
    t("work_path", &s.work_path);
    t("logo_path", &s.logo_path);
    d("logo_opacity", &s.logo_opacity);
    s.logo_opacity = std::clamp(s.logo_opacity, 0.0, 1.0);

    const QJsonValue colors = o.value(QLatin1String("colors"));
    if (colors.isArray()) {
        s.colors.clear();
        appendValidColors(s.colors, colors.toArray());
    }
    const QJsonValue layers = o.value(QLatin1String("image_objects"));
    if (layers.isArray()) {
        const QJsonArray array = layers.toArray();
        s.image_objects.clear();
        s.image_objects.reserve(array.size());
        for (const QJsonValue &element : array) {
            if (element.isObject())
                s.image_objects.append(guideImageObjectFromJson(element.toObject()));
        }
    }
}

QJsonObject guideStyleToJson(const GuideSettings &settings)
{
    QJsonObject o;
    writeStyleKeys(o, settings);
    return o;
}

void applyGuideStyleJson(GuideSettings &s, const QJsonObject &o)
{
    auto b = [&o](const char *key, bool *target) { readJsonBool(o, QLatin1String(key), target); };

    readJsonInt(o, QStringLiteral("guide_pattern"), &s.guide_pattern);
    s.guide_pattern = std::clamp(s.guide_pattern, 0, 1);
    readJsonInt(o, QStringLiteral("number_text_format"), &s.number_text_format);
    s.number_text_format = normalizeNumberTextFormat(s.number_text_format);
    readJsonDouble(o, QStringLiteral("font_scale"), &s.font_scale);
    b("real_square", &s.real_square);
    readJsonInt(o, QStringLiteral("real_square_width"), &s.real_square_width);
    b("inverse_x", &s.inverse_x);
    b("inverse_y", &s.inverse_y);
    b("display_real", &s.display_real);
    b("display_res", &s.display_resolution);
    b("display_resolution", &s.display_resolution);
    b("display_final_resolution_info", &s.display_final_resolution_info);
    readDisplayFlags(s, o);
    b("flip_h", &s.flip_h);
    b("rotate", &s.rotate);
    readJsonString(o, QStringLiteral("logo_path"), &s.logo_path);
    readJsonDouble(o, QStringLiteral("logo_opacity"), &s.logo_opacity);
    s.logo_opacity = std::clamp(s.logo_opacity, 0.0, 1.0);

    // A style always brings its own palette; an empty one is regenerated by the caller.
    s.colors.clear();
    const QJsonValue colors = o.value(QLatin1String("colors"));
    if (colors.isArray())
        appendValidColors(s.colors, colors.toArray());
}

QJsonObject guideImageObjectToJson(const GuideImageObject &l)
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), l.type);
    o.insert(QStringLiteral("file_path"), l.file_path);
    o.insert(QStringLiteral("name"), l.name);
    o.insert(QStringLiteral("center_x"), l.center_x);
    o.insert(QStringLiteral("center_y"), l.center_y);
    o.insert(QStringLiteral("width"), l.width);
    o.insert(QStringLiteral("height"), l.height);
    o.insert(QStringLiteral("base_width"), l.base_width);
    o.insert(QStringLiteral("base_height"), l.base_height);
    o.insert(QStringLiteral("rotation_degrees"), l.rotation_degrees);
    o.insert(QStringLiteral("opacity"), l.opacity);
    o.insert(QStringLiteral("corner_radius"), l.corner_radius);
    o.insert(QStringLiteral("mask_shape"), normalizedMaskShape(l.mask_shape));
    o.insert(QStringLiteral("fill_color"), l.fill_color.name(QColor::HexArgb));
    o.insert(QStringLiteral("mask_inverse"), l.mask_inverse);
    o.insert(QStringLiteral("mask_wireframe"), l.mask_wireframe);
    o.insert(QStringLiteral("mask_u_lines"), std::clamp(l.mask_u_lines, 0, 512));
    o.insert(QStringLiteral("mask_v_lines"), std::clamp(l.mask_v_lines, 0, 512));
    o.insert(QStringLiteral("mask_wireframe_thickness"), std::clamp(l.mask_wireframe_thickness, 0.1, 64.0));
    QJsonArray points;
    for (const CurveMaskPoint &point : l.mask_curve_points)
        points.append(curvePointToJson(point));
    o.insert(QStringLiteral("mask_curve_points"), points);
    o.insert(QStringLiteral("crop_left"), std::clamp(l.crop_left, 0.0, 1.0));
    o.insert(QStringLiteral("crop_top"), std::clamp(l.crop_top, 0.0, 1.0));
    o.insert(QStringLiteral("crop_right"), std::clamp(l.crop_right, 0.0, 1.0));
    o.insert(QStringLiteral("crop_bottom"), std::clamp(l.crop_bottom, 0.0, 1.0));
    o.insert(QStringLiteral("visible"), l.visible);
    return o;
}

GuideImageObject guideImageObjectFromJson(const QJsonObject &o)
{
    GuideImageObject l;
    const QString type = strictString(o, "type", QStringLiteral("image")).trimmed().toLower();
    l.type = type == QLatin1String("mask") ? type : QStringLiteral("image");
    l.file_path = strictString(o, "file_path", QString()).trimmed();
    l.name = strictString(o, "name", QString()).trimmed();
    l.center_x = strictDouble(o, "center_x", 0.0);
    l.center_y = strictDouble(o, "center_y", 0.0);
    l.width = strictDouble(o, "width", 0.0);
    l.height = strictDouble(o, "height", 0.0);
    l.base_width = strictDouble(o, "base_width", l.width);
    l.base_height = strictDouble(o, "base_height", l.height);
    if (!std::isfinite(l.base_width) || l.base_width <= 0.0)
        l.base_width = l.width;
    if (!std::isfinite(l.base_height) || l.base_height <= 0.0)
        l.base_height = l.height;
    l.rotation_degrees = strictDouble(o, "rotation_degrees", 0.0);
    l.opacity = std::clamp(strictDouble(o, "opacity", 1.0), 0.0, 1.0);
    l.corner_radius = std::clamp(strictDouble(o, "corner_radius", 0.0), 0.0, 1000000.0);
    l.mask_shape = normalizedMaskShape(strictString(o, "mask_shape", QStringLiteral("rectangle")));
    const QColor fill = QColor::fromString(strictString(o, "fill_color", QStringLiteral("#ff000000")));
    if (fill.isValid())
        l.fill_color = fill;
    l.mask_inverse = strictBool(o, "mask_inverse", false);
    l.mask_wireframe = strictBool(o, "mask_wireframe", false);
    l.mask_u_lines = std::clamp(strictInt(o, "mask_u_lines", 12), 0, 512);
    l.mask_v_lines = std::clamp(strictInt(o, "mask_v_lines", 4), 0, 512);
    l.mask_wireframe_thickness = std::clamp(strictDouble(o, "mask_wireframe_thickness", 2.0), 0.1, 64.0);
    const QJsonValue points = o.value(QLatin1String("mask_curve_points"));
    if (points.isArray()) {
        const QJsonArray array = points.toArray();
        l.mask_curve_points.reserve(array.size());
        for (const QJsonValue &element : array)
            l.mask_curve_points.append(curvePointFromJson(element.toObject()));
    }
    l.crop_left = std::clamp(strictDouble(o, "crop_left", 0.0), 0.0, 1.0);
    l.crop_top = std::clamp(strictDouble(o, "crop_top", 0.0), 0.0, 1.0);
    l.crop_right = std::clamp(strictDouble(o, "crop_right", 1.0), 0.0, 1.0);
    l.crop_bottom = std::clamp(strictDouble(o, "crop_bottom", 1.0), 0.0, 1.0);
    resetNarrowCrop(l.crop_left, l.crop_right);
    resetNarrowCrop(l.crop_top, l.crop_bottom);
    l.visible = strictBool(o, "visible", true);
    return l;
}

GuideSettings guideSettingsFromStoredJson(const QJsonObject &object)
{
    GuideSettings settings;
    guideSettingsFromJson(settings, object);
    if (settings.colors.isEmpty())
        settings.generateCellColors();
    return settings;
}
