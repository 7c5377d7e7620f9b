#include "project/CanvasSettings.h"

#include "guide/GuideJson.h"
#include "guide/JsonValueReaders.h"

#include <QJsonArray>

#include <algorithm>

namespace {

bool isType(const QString &type, const char *name)
{
    return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool isMaskType(const QString &type)
{
    return type.endsWith(QLatin1String("_mask"), Qt::CaseInsensitive);
}

void readStringOnly(const QJsonObject &object, const char *key, QString *target)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        *target = value.toString();
}

// A colour name; a value that is not a string reads as `fallbackName`. Invalid names keep
// the target.
void readColorName(const QJsonObject &object, const char *key, const char *fallbackName, QColor *target)
{
    const QJsonValue value = object.value(QLatin1String(key));
    const QColor parsed(value.isString() ? value.toString() : QString::fromLatin1(fallbackName));
    if (parsed.isValid())
        *target = parsed.toRgb();
}

// A canvas curve point takes numbers and flags given as text, as every other canvas key
// does; a guide layer's points keep the guide's own strict rule.
CurveMaskPoint canvasCurvePointFromJson(const QJsonObject &o)
{
    double ax = 0.0, ay = 0.0, ix = 0.0, iy = 0.0, ox = 0.0, oy = 0.0;
    readJsonDouble(o, QStringLiteral("ax"), &ax);
    readJsonDouble(o, QStringLiteral("ay"), &ay);
    readJsonDouble(o, QStringLiteral("ix"), &ix);
    readJsonDouble(o, QStringLiteral("iy"), &iy);
    readJsonDouble(o, QStringLiteral("ox"), &ox);
    readJsonDouble(o, QStringLiteral("oy"), &oy);
    CurveMaskPoint p;
    p.anchor = QPointF(ax, ay);
    p.inHandle = QPointF(ix, iy);
    p.outHandle = QPointF(ox, oy);
    readJsonBool(o, QStringLiteral("handles_broken"), &p.handles_broken);
    readJsonBool(o, QStringLiteral("handles_linear"), &p.handles_linear);
    return p;
}

} // namespace

void normaliseCanvasCrop(double &low, double &high)
{
    low = std::clamp(low, 0.0, 1.0);
    high = std::clamp(high, 0.0, 1.0);
    if (high - low < 0.001) {
        low = 0.0;
        high = 1.0;
    }
}

int storedCanvasTransformMode(int mode)
{
    return mode >= 0 && mode <= 4 ? mode : 0;
}

QJsonObject canvasObjectSettingsToJson(const CanvasObjectSettings &s)
{
    QJsonObject o;
    if (!s.objectType.isEmpty())
        o.insert(QStringLiteral("object_type"), s.objectType);
    o.insert(QStringLiteral("guide_index"), s.guideIndex);
    o.insert(QStringLiteral("image_file_path"), s.imageFilePath);
    o.insert(QStringLiteral("name"), s.name);
    o.insert(QStringLiteral("translate_x"), s.translateX);
    o.insert(QStringLiteral("translate_y"), s.translateY);
    o.insert(QStringLiteral("rotation"), s.rotation);
    o.insert(QStringLiteral("scale_x"), s.scaleX);
    o.insert(QStringLiteral("scale_y"), s.scaleY);
    o.insert(QStringLiteral("crop_left"), s.cropLeft);
    o.insert(QStringLiteral("crop_top"), s.cropTop);
    o.insert(QStringLiteral("crop_right"), s.cropRight);
    o.insert(QStringLiteral("crop_bottom"), s.cropBottom);
    o.insert(QStringLiteral("opacity"), s.opacity);
    o.insert(QStringLiteral("visible"), s.visible);
    o.insert(QStringLiteral("show_width_dimension"), s.showWidthDimension);
    o.insert(QStringLiteral("show_height_dimension"), s.showHeightDimension);
    if (isType(s.objectType, "comment")) {
        o.insert(QStringLiteral("comment_text"), s.commentText);
        o.insert(QStringLiteral("comment_label_offset_x"), s.commentLabelOffsetX);
        o.insert(QStringLiteral("comment_label_offset_y"), s.commentLabelOffsetY);
        o.insert(QStringLiteral("comment_circle_scale"), s.commentCircleScale);
        o.insert(QStringLiteral("comment_font_scale"), s.commentFontScale);
    } else if (isType(s.objectType, "text_box")) {
        o.insert(QStringLiteral("text_box_text"), s.textBoxText);
        o.insert(QStringLiteral("text_box_font_scale"), s.textBoxFontScale);
        o.insert(QStringLiteral("text_box_bold"), s.textBoxBold);
        o.insert(QStringLiteral("text_box_shadow"), s.textBoxShadow);
        o.insert(QStringLiteral("text_box_alignment"), std::clamp(s.textBoxAlignment, 0, 2));
        o.insert(QStringLiteral("text_box_vertical_alignment"), std::clamp(s.textBoxVerticalAlignment, 0, 2));
        o.insert(QStringLiteral("text_box_color"), s.textBoxColor.name());
    } else if (isMaskType(s.objectType)) {
        o.insert(QStringLiteral("mask_color"), s.maskColor.name());
        o.insert(QStringLiteral("mask_inverse"), s.maskInverse);
        o.insert(QStringLiteral("mask_round"), s.maskRound);
        o.insert(QStringLiteral("mask_wireframe"), s.maskWireframe);
        o.insert(QStringLiteral("mask_u_lines"), s.maskULines);
        o.insert(QStringLiteral("mask_v_lines"), s.maskVLines);
        o.insert(QStringLiteral("mask_wireframe_thickness"), s.maskWireframeThickness);
        QJsonArray points;
        for (const CurveMaskPoint &p : s.maskCurvePoints)
            points.append(curvePointToJson(p));
        o.insert(QStringLiteral("mask_curve_points"), points);
        o.insert(QStringLiteral("mask_curve_closed"), s.maskCurveClosed);
    }
    return o;
}

CanvasObjectSettings canvasObjectSettingsFromJson(const QJsonObject &o)
{
    CanvasObjectSettings s;
    readStringOnly(o, "object_type", &s.objectType);
    readJsonInt(o, QStringLiteral("guide_index"), &s.guideIndex);
    readStringOnly(o, "image_file_path", &s.imageFilePath);
    readJsonString(o, QStringLiteral("name"), &s.name);
    readJsonDouble(o, QStringLiteral("translate_x"), &s.translateX);
    readJsonDouble(o, QStringLiteral("translate_y"), &s.translateY);
    readJsonDouble(o, QStringLiteral("rotation"), &s.rotation);
    readJsonDouble(o, QStringLiteral("scale_x"), &s.scaleX);
    readJsonDouble(o, QStringLiteral("scale_y"), &s.scaleY);
    readJsonDouble(o, QStringLiteral("crop_left"), &s.cropLeft);
    readJsonDouble(o, QStringLiteral("crop_top"), &s.cropTop);
    readJsonDouble(o, QStringLiteral("crop_right"), &s.cropRight);
    readJsonDouble(o, QStringLiteral("crop_bottom"), &s.cropBottom);
    normaliseCanvasCrop(s.cropLeft, s.cropRight);
    normaliseCanvasCrop(s.cropTop, s.cropBottom);
    readJsonDouble(o, QStringLiteral("opacity"), &s.opacity);
    s.opacity = std::clamp(s.opacity, 0.0, 1.0);
    readJsonBool(o, QStringLiteral("visible"), &s.visible);
    readJsonBool(o, QStringLiteral("show_width_dimension"), &s.showWidthDimension);
    readJsonBool(o, QStringLiteral("show_height_dimension"), &s.showHeightDimension);

    readStringOnly(o, "comment_text", &s.commentText);
    readJsonDouble(o, QStringLiteral("comment_label_offset_x"), &s.commentLabelOffsetX);
    readJsonDouble(o, QStringLiteral("comment_label_offset_y"), &s.commentLabelOffsetY);
    // Records from before the circle had its own scale take it from the object's scale.
    s.commentCircleScale = std::max(0.001, (std::abs(s.scaleX) + std::abs(s.scaleY)) / 2.0);
    readJsonDouble(o, QStringLiteral("comment_circle_scale"), &s.commentCircleScale);
    readJsonDouble(o, QStringLiteral("comment_font_scale"), &s.commentFontScale);

    readStringOnly(o, "text_box_text", &s.textBoxText);
    readJsonDouble(o, QStringLiteral("text_box_font_scale"), &s.textBoxFontScale);
    s.textBoxFontScale = std::clamp(s.textBoxFontScale, 0.1, 100.0);
    readJsonBool(o, QStringLiteral("text_box_bold"), &s.textBoxBold);
    readJsonBool(o, QStringLiteral("text_box_shadow"), &s.textBoxShadow);
    readJsonInt(o, QStringLiteral("text_box_alignment"), &s.textBoxAlignment);
    readJsonInt(o, QStringLiteral("text_box_vertical_alignment"), &s.textBoxVerticalAlignment);
    s.textBoxAlignment = std::clamp(s.textBoxAlignment, 0, 2);
    s.textBoxVerticalAlignment = std::clamp(s.textBoxVerticalAlignment, 0, 2);
    readColorName(o, "text_box_color", "#ffffff", &s.textBoxColor);

    readColorName(o, "mask_color", "#000000", &s.maskColor);
    readJsonBool(o, QStringLiteral("mask_inverse"), &s.maskInverse);
    readJsonDouble(o, QStringLiteral("mask_round"), &s.maskRound);
    readJsonBool(o, QStringLiteral("mask_wireframe"), &s.maskWireframe);
    readJsonInt(o, QStringLiteral("mask_u_lines"), &s.maskULines);
    readJsonInt(o, QStringLiteral("mask_v_lines"), &s.maskVLines);
    readJsonDouble(o, QStringLiteral("mask_wireframe_thickness"), &s.maskWireframeThickness);
    const QJsonArray points = o.value(QLatin1String("mask_curve_points")).toArray();
    s.maskCurvePoints.reserve(points.size());
    for (const QJsonValue &value : points)
        s.maskCurvePoints.append(canvasCurvePointFromJson(value.toObject()));
    readJsonBool(o, QStringLiteral("mask_curve_closed"), &s.maskCurveClosed);
    return s;
}

QJsonObject canvasTabSettingsToJson(const CanvasTabSettings &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("title"), s.title);
    o.insert(QStringLiteral("selected_guide_index"), s.selectedGuideIndex);
    o.insert(QStringLiteral("grid_visible"), s.gridVisible);
    o.insert(QStringLiteral("ratio_visible"), s.ratioVisible);
    o.insert(QStringLiteral("bounds_dimensions_visible"), s.boundsDimensionsVisible);
    o.insert(QStringLiteral("bounds_resolution_visible"), s.boundsResolutionVisible);
    o.insert(QStringLiteral("title_visible"), s.titleVisible);
    o.insert(QStringLiteral("document_custom_title_enabled"), s.documentCustomTitleEnabled);
    o.insert(QStringLiteral("document_title_visible"), s.documentTitleVisible);
    o.insert(QStringLiteral("document_export_skipped"), s.documentExportSkipped);
    o.insert(QStringLiteral("document_custom_title"), s.documentCustomTitle);
    o.insert(QStringLiteral("document_title_background_color"), s.documentTitleBackgroundColor.name());
    o.insert(QStringLiteral("snap"), s.snap);
    o.insert(QStringLiteral("background_color"),
             s.backgroundColor.isValid() ? s.backgroundColor.name() : QStringLiteral("#2d2d2d"));
    o.insert(QStringLiteral("transform_mode"), storedCanvasTransformMode(s.transformMode));
    o.insert(QStringLiteral("view_zoom"), s.viewZoom);
    o.insert(QStringLiteral("view_pan_x"), s.viewPanX);
    o.insert(QStringLiteral("view_pan_y"), s.viewPanY);
    QJsonArray objects;
    for (const CanvasObjectSettings &object : s.objects)
        objects.append(canvasObjectSettingsToJson(object));
    o.insert(QStringLiteral("objects"), objects);
    return o;
}

CanvasTabSettings canvasTabSettingsFromJson(const QJsonObject &o)
{
    CanvasTabSettings s;
    readStringOnly(o, "title", &s.title);
    readJsonInt(o, QStringLiteral("selected_guide_index"), &s.selectedGuideIndex);
    readJsonBool(o, QStringLiteral("grid_visible"), &s.gridVisible);
    readJsonBool(o, QStringLiteral("ratio_visible"), &s.ratioVisible);
    readJsonBool(o, QStringLiteral("bounds_dimensions_visible"), &s.boundsDimensionsVisible);
    readJsonBool(o, QStringLiteral("bounds_resolution_visible"), &s.boundsResolutionVisible);
    readJsonBool(o, QStringLiteral("title_visible"), &s.titleVisible);
    readJsonBool(o, QStringLiteral("document_custom_title_enabled"), &s.documentCustomTitleEnabled);
    readJsonBool(o, QStringLiteral("document_title_visible"), &s.documentTitleVisible);
    readJsonBool(o, QStringLiteral("document_export_skipped"), &s.documentExportSkipped);
    s.documentCustomTitle = o.value(QLatin1String("document_custom_title")).toString();
    const QColor titleBackground(o.value(QLatin1String("document_title_background_color")).toString());
    if (titleBackground.isValid())
        s.documentTitleBackgroundColor = titleBackground.toRgb();
    readJsonBool(o, QStringLiteral("snap"), &s.snap);
    const QJsonValue background = o.value(QLatin1String("background_color"));
    const QColor backgroundColor(background.isString() ? background.toString() : QStringLiteral("#2d2d2d"));
    s.backgroundColor = backgroundColor.isValid() ? backgroundColor.toRgb() : QColor(45, 45, 45);
    readJsonInt(o, QStringLiteral("transform_mode"), &s.transformMode);
    s.transformMode = storedCanvasTransformMode(s.transformMode);
    readJsonDouble(o, QStringLiteral("view_zoom"), &s.viewZoom);
    readJsonDouble(o, QStringLiteral("view_pan_x"), &s.viewPanX);
    readJsonDouble(o, QStringLiteral("view_pan_y"), &s.viewPanY);
    const QJsonValue objects = o.value(QLatin1String("objects"));
    if (objects.isArray()) {
        const QJsonArray array = objects.toArray();
        s.objects.reserve(array.size());
        for (const QJsonValue &value : array)
            if (value.isObject())
                s.objects.append(canvasObjectSettingsFromJson(value.toObject()));
    }
    return s;
}
