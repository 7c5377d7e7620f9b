// The JSON of one 3D view object: tolerant reading, legacy keys, derived values, clamps,
// the optional members and when they are written, colours, curve points and matches.
#include "view3d/Guide3DObjectJson.h"

#include "tests/view3d/view3d_fixtures.h"

#include <QtTest>

#include <functional>

using view3dfixtures::parseObject;
using view3dfixtures::writtenValue;

namespace {

const QStringList kOptionalKeys{
    "tarvolent_view_mesh_settings", "projector_calibration_settings", "projector_calibration",
    "projector_default_color", "mesh_color", "distance_start_x", "distance_start_y", "distance_start_z",
    "distance_end_x", "distance_end_y", "distance_end_z", "annotation_text", "annotation_label_offset_x",
    "annotation_label_offset_y", "annotation_label_offset_z", "annotation_circle_scale", "annotation_label_scale",
    "annotation_label_scale_x", "annotation_label_scale_y", "annotation_label_font_scale", "dxf_line_thickness",
    "dxf_extrude", "curve_extrude", "curve_points", "obj_path", "obj_source_center_x", "obj_source_center_y",
    "obj_source_center_z", "obj_source_center_valid"};

QStringList optionalKeysOf(const QJsonObject &written)
{
    QStringList present;
    for (const QString &key : kOptionalKeys) {
        if (written.contains(key))
            present.append(key);
    }
    present.sort();
    return present;
}

} // namespace

class TestObjectJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyObjectReadsTheDefaults()
    {
        const Guide3DObjectSettings s = guide3DObjectSettingsFromJson(QJsonObject());
        QVERIFY(!s.pivotBottomCenterStored);
        QVERIFY(s.pivot_bottom_center);
        QVERIFY(s.texture_source_active);
        QCOMPARE(s.annotation_label_scale_x, 1.0);
        QCOMPARE(s.annotation_label_scale_y, 1.0);
        QVERIFY(!s.hasDistancePoints && !s.hasAnnotationLabelOffset);
        QVERIFY(!s.hasViewMeshSettings && !s.hasCalibrationSettings);
        QVERIFY(s.matches.isEmpty() && s.curve_points.isEmpty());
        QCOMPARE(s.texture_layer_2.guide_index, -1);

        // Apart from the values reading derives, the default record is what an empty object gives.
        Guide3DObjectSettings expected;
        expected.texture_source_active = true;
        expected.annotation_label_scale_x = expected.annotation_label_scale_y = 1.0;
        QCOMPARE(guide3DObjectSettingsToJson(s), guide3DObjectSettingsToJson(expected));
    }

    // Each row reads a small object and looks at one member as the writer puts it back.
    void members_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("written");
        const auto row = [](const char *name, const char *json, const char *key, const QJsonValue &value) {
            QTest::newRow(name) << QByteArray(json) << QString::fromLatin1(key) << value;
        };
        const QJsonValue absent(QJsonValue::Undefined);

        // tolerant readers
        row("int as text", R"({"guide_index": " 3 "})", "guide_index", 3);
        row("int text 12.5 keeps default", R"({"guide_index": "12.5"})", "guide_index", -1);
        row("int number 12.5 keeps default", R"({"tuio_port": 12.5})", "tuio_port", 3333);
        row("double as text", R"({"translate_x": "1.5"})", "translate_x", 1.5);
        row("double bad text", R"({"translate_x": "far"})", "translate_x", 0);
        row("bool TRUE", R"({"flip_normals": "TRUE"})", "flip_normals", true);
        row("bool 1", R"({"flip_normals": 1})", "flip_normals", true);
        row("bool 0.5 is false", R"({"visible": 0.5})", "visible", false);
        row("bool word is false", R"({"visible": "yes"})", "visible", false);
        row("bool null keeps", R"({"visible": null})", "visible", true);
        row("string takes only strings", R"({"name": 7})", "name", QString());

        // clamps
        row("wireframe 0", R"({"wireframe_thickness": 0})", "wireframe_thickness", 1);
        row("wireframe 100", R"({"wireframe_thickness": 100})", "wireframe_thickness", 32);
        row("lumens 0", R"({"projector_ansi_lumens": 0})", "projector_ansi_lumens", 1);
        row("heat-map opacity", R"({"projector_pixel_footprint_heatmap_opacity": 3})",
            "projector_pixel_footprint_heatmap_opacity", 1);
        row("sample step is 40", R"({"projector_pixel_footprint_sample_step_pixels": 8})",
            "projector_pixel_footprint_sample_step_pixels", 40);
        row("metric 7", R"({"projector_pixel_footprint_metric": 7})", "projector_pixel_footprint_metric", 3);
        row("object opacity", R"({"object_opacity": -1})", "object_opacity", 0);
        row("projection opacity", R"({"projection_opacity": 4})", "projection_opacity", 1);
        row("calibration output mode", R"({"projector_calibration_output_mode": 5})",
            "projector_calibration_output_mode", 2);
        row("calibration output name", R"({"projector_calibration_output_name": "  Left  "})",
            "projector_calibration_output_name", QStringLiteral("Left"));
        row("plane width", R"({"plane_width": -5})", "plane_width", 0);
        row("plane lines", R"({"plane_u_lines": 900})", "plane_u_lines", 512);
        row("people height", R"({"people_height": -1})", "people_height", 0);
        row("cylinder angle", R"({"wall_cylinder_angle": 0})", "wall_cylinder_angle", 1);
        row("cylinder v lines 0", R"({"wall_cylinder_v_lines": 0})", "wall_cylinder_v_lines", 72);
        row("cylinder v lines -5", R"({"wall_cylinder_v_lines": -5})", "wall_cylinder_v_lines", 72);
        row("cylinder v lines 1000", R"({"wall_cylinder_v_lines": 1000})", "wall_cylinder_v_lines", 512);
        row("cylinder faces all off",
            R"({"wall_cylinder_wall": false, "wall_cylinder_top": false, "wall_cylinder_floor": false})",
            "wall_cylinder_wall", true);
        row("box faces all off", R"({"box_wall": false, "box_top": false, "box_floor": false})", "box_wall", true);
        row("box corner", R"({"box_corner_radius": 200000})", "box_corner_radius", 100000);
        row("box size", R"({"box_depth": -3})", "box_depth", 0);
        row("circle plane mode", R"({"circle_plane_mode": 4})", "circle_plane_mode", 1);
        row("circle plane hole", R"({"circle_plane_hole_radius": -5})", "circle_plane_hole_radius", 0);
        row("circle plane angle", R"({"circle_plane_angle": 400})", "circle_plane_angle", 360);
        row("sphere not clamped", R"({"sphere_u_end": 720})", "sphere_u_end", 720);
        row("circle scale", R"({"annotation_circle_scale": 20})", "annotation_circle_scale", 8);
        row("font scale", R"({"annotation_label_font_scale": 200})", "annotation_label_font_scale", 100);
        row("dxf extrude", R"({"dxf_extrude": 200000})", "dxf_extrude", 100000);
        row("curve extrude negative", R"({"curve_extrude": -5})", "curve_extrude", absent);
        row("image size", R"({"projector_calibration": {"image_width": 20000, "image_height": -4}})",
            "projector_calibration/image_width", 16384);
        row("image height", R"({"projector_calibration": {"image_width": 20000, "image_height": -4}})",
            "projector_calibration/image_height", 0);

        // legacy keys and derived values
        row("lens_shift alone", R"({"lens_shift": 20})", "lens_shift_y", 20);
        row("lens_shift_y wins", R"({"lens_shift": 20, "lens_shift_y": 30})", "lens_shift_y", 30);
        row("lens_shift not written", R"({"lens_shift": 20})", "lens_shift", absent);
        row("texture active from visible", R"({})", "texture_source_active", true);
        row("texture inactive", R"({"texture_visible": false})", "texture_source_active", false);
        row("texture active from tuio", R"({"texture_visible": false, "receive_tuio": true})",
            "texture_source_active", true);
        row("texture active from guide", R"({"texture_visible": false, "texture_guide_index": 0})",
            "texture_source_active", true);
        row("texture active from file", R"({"texture_visible": false, "texture_file_path": " a.png "})",
            "texture_source_active", true);
        row("blank file is no source", R"({"texture_visible": false, "texture_file_path": "   "})",
            "texture_source_active", false);
        row("unusable key leaves false", R"({"texture_source_active": null})", "texture_source_active", false);
        row("polar u follows v", R"({"circle_plane_polar_v_flipped": true})", "circle_plane_polar_u_flipped", true);
        row("polar u own value", R"({"circle_plane_polar_v_flipped": true, "circle_plane_polar_u_flipped": false})",
            "circle_plane_polar_u_flipped", false);
        row("horseshoe floor only", R"({"horseshoe_floor": true})", "horseshoe_wall", false);
        row("horseshoe nothing", R"({"horseshoe_floor": false, "horseshoe_wall": false})", "horseshoe_wall", true);
        row("horseshoe default", R"({})", "horseshoe_wall", true);
        row("label scale to x", R"({"annotation_label_scale": 3})", "annotation_label_scale_x", 3);
        row("label scale to y", R"({"annotation_label_scale": 3})", "annotation_label_scale_y", 3);
        row("label scale x not a number", R"({"annotation_label_scale_x": "wide"})", "annotation_label_scale_x",
            0.25);
        row("label scale x own", R"({"annotation_label_scale": 3, "annotation_label_scale_x": 2})",
            "annotation_label_scale_x", 2);
        row("pivot guide", R"({"guide_index": 2})", "pivot_bottom_center", false);
        row("pivot image plane", R"({"guide_index": -13})", "pivot_bottom_center", false);
        row("pivot projector", R"({"guide_index": -3})", "pivot_bottom_center", true);
        row("pivot stored", R"({"guide_index": -3, "pivot_bottom_center": "false"})", "pivot_bottom_center", false);
        row("pivot other type keeps true", R"({"guide_index": 2, "pivot_bottom_center": []})", "pivot_bottom_center",
            true);

        // colours
        row("main TUIO colour loses alpha", R"({"tuio_circle_color": "#80ff0000"})", "tuio_circle_color",
            QStringLiteral("#ff0000"));
        row("main TUIO colour bad text", R"({"tuio_circle_color": "blurple"})", "tuio_circle_color",
            QStringLiteral("#ff260d"));
        row("main TUIO colour number", R"({"tuio_circle_color": 255})", "tuio_circle_color",
            QStringLiteral("#ff260d"));
        row("layer 2 TUIO colour keeps alpha", R"({"texture_layer_2": {"tuio_circle_color": "#80ff0000"}})",
            "texture_layer_2/tuio_circle_color", QStringLiteral("#80ff0000"));
        row("layer 2 default colour", R"({})", "texture_layer_2/tuio_circle_color", QStringLiteral("#ffff260d"));
        row("colour by name", R"({"mesh_color": "Red"})", "mesh_color", QStringLiteral("#ff0000"));
        row("bad default colour stays unset", R"({"projector_default_color": "nope"})", "projector_default_color",
            absent);
        row("default colour", R"({"projector_default_color": "#00FF00"})", "projector_default_color",
            QStringLiteral("#00ff00"));

        // texture layer 2
        row("layer 2 empty object", R"({"texture_layer_2": {}})", "texture_layer_2/uv_scale_u", 1);
        row("layer 2 read", R"({"texture_layer_2": {"guide_index": "0", "uv_scale_u": 2}})",
            "texture_layer_2/guide_index", 0);
        row("layer 2 not an object", R"({"texture_layer_2": [1]})", "texture_layer_2/visible", true);
        row("layer 2 unclamped", R"({"texture_layer_2": {"tuio_circle_opacity": 7}})",
            "texture_layer_2/tuio_circle_opacity", 7);
    }

    void members()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QJsonValue, written);
        const QJsonObject out = guide3DObjectSettingsToJson(guide3DObjectSettingsFromJson(parseObject(json)));
        QCOMPARE(writtenValue(out, key), written);
    }

    void readFlagsThatAreNotWritten()
    {
        const Guide3DObjectSettings end = guide3DObjectSettingsFromJson(parseObject(R"({"distance_end_x": 2})"));
        QVERIFY(end.hasDistancePoints);
        QCOMPARE(end.distance_start_x, -0.5);
        QCOMPARE(end.distance_end_x, 2.0);
        const QJsonObject out = guide3DObjectSettingsToJson(end);
        QCOMPARE(out.value("distance_start_x").toDouble(), -0.5);
        QCOMPARE(out.value("distance_end_z").toDouble(), 0.0);

        const Guide3DObjectSettings label =
            guide3DObjectSettingsFromJson(parseObject(R"({"annotation_label_offset_z": null})"));
        QVERIFY(label.hasAnnotationLabelOffset);
        QCOMPARE(label.annotation_label_offset_x, 0.72);

        QVERIFY(guide3DObjectSettingsFromJson(parseObject(R"({"pivot_bottom_center": true})")).pivotBottomCenterStored);
        const Guide3DObjectSettings mesh = guide3DObjectSettingsFromJson(
            parseObject(R"({"tarvolent_view_mesh_settings": {"warp": 4}, "projector_calibration_settings": 1})"));
        QVERIFY(mesh.hasViewMeshSettings);
        QCOMPARE(mesh.tarvolent_view_mesh_settings.warp, 4);
        QVERIFY(!mesh.hasCalibrationSettings);
    }

    void optionalMembers()
    {
        struct Case {
            const char *name;
            std::function<void(Guide3DObjectSettings &)> change;
            QStringList keys;
        };
        const QStringList distance{"distance_end_x", "distance_end_y", "distance_end_z",
                                   "distance_start_x", "distance_start_y", "distance_start_z"};
        const QList<Case> cases{
            {"defaults", [](Guide3DObjectSettings &) {}, {}},
            {"own view mesh", [](Guide3DObjectSettings &s) { s.hasViewMeshSettings = true; },
             {"tarvolent_view_mesh_settings"}},
            {"own calibration", [](Guide3DObjectSettings &s) { s.hasCalibrationSettings = true; },
             {"projector_calibration_settings"}},
            {"matches without size", [](Guide3DObjectSettings &s) { s.matches.append(ProjectorCalibrationMatchSettings()); }, {"projector_calibration"}},
            {"size without matches", [](Guide3DObjectSettings &s) { s.image_height = 1080; },
             {"projector_calibration"}},
            {"colours",
             [](Guide3DObjectSettings &s) {
                 s.mesh_color = Qt::blue;
                 s.projector_default_color = Qt::red;
             },
             {"mesh_color", "projector_default_color"}},
            {"distance points", [](Guide3DObjectSettings &s) { s.hasDistancePoints = true; }, distance},
            {"blank comment", [](Guide3DObjectSettings &s) { s.annotation_text = QStringLiteral(" \n "); }, {}},
            {"comment", [](Guide3DObjectSettings &s) { s.annotation_text = QStringLiteral(" Hi "); },
             {"annotation_text"}},
            {"label offset", [](Guide3DObjectSettings &s) { s.hasAnnotationLabelOffset = true; },
             {"annotation_label_offset_x", "annotation_label_offset_y", "annotation_label_offset_z"}},
            {"scales near 1",
             [](Guide3DObjectSettings &s) {
                 s.annotation_circle_scale = 1.00005;
                 s.annotation_label_scale = 0.99995;
                 s.annotation_label_font_scale = 1.00009;
                 s.annotation_label_scale_x = 1.00001;
             },
             {}},
            {"scales",
             [](Guide3DObjectSettings &s) {
                 s.annotation_circle_scale = 2;
                 s.annotation_label_scale = 0.5;
                 s.annotation_label_font_scale = 3;
                 s.annotation_label_scale_y = 4;
             },
             {"annotation_circle_scale", "annotation_label_font_scale", "annotation_label_scale",
              "annotation_label_scale_y"}},
            {"negative label scale x", [](Guide3DObjectSettings &s) { s.annotation_label_scale_x = -2; }, {}},
            {"tiny lengths",
             [](Guide3DObjectSettings &s) {
                 s.dxf_line_thickness = 0.00005;
                 s.dxf_extrude = -0.00009;
                 s.curve_extrude = 0.0001;
             },
             {}},
            {"lengths",
             [](Guide3DObjectSettings &s) {
                 s.dxf_line_thickness = 0.0002;
                 s.dxf_extrude = -5;
                 s.curve_extrude = 10;
             },
             {"curve_extrude", "dxf_extrude", "dxf_line_thickness"}},
            {"curve", [](Guide3DObjectSettings &s) { s.curve_points.append(CurveMaskPoint()); }, {"curve_points"}},
            {"file", [](Guide3DObjectSettings &s) { s.obj_path = QStringLiteral("a.obj"); }, {"obj_path"}},
            {"source centre", [](Guide3DObjectSettings &s) { s.obj_source_center_valid = true; },
             {"obj_source_center_valid", "obj_source_center_x", "obj_source_center_y", "obj_source_center_z"}},
        };
        for (const Case &c : cases) {
            Guide3DObjectSettings s;
            c.change(s);
            QStringList expected = c.keys;
            expected.sort();
            QVERIFY2(optionalKeysOf(guide3DObjectSettingsToJson(s)) == expected, c.name);
        }
    }

    // The image size of a calibration survives a save even before the first match is set.
    void calibrationImageSizeWithoutMatchesSurvives()
    {
        Guide3DObjectSettings s;
        s.image_width = 1920;
        s.image_height = 1080;
        const QJsonObject written = guide3DObjectSettingsToJson(s);
        QCOMPARE(written.value("projector_calibration").toObject(),
                 parseObject(R"({"image_width": 1920, "image_height": 1080, "matches": []})"));
        const Guide3DObjectSettings back = guide3DObjectSettingsFromJson(written);
        QCOMPARE(back.image_width, 1920);
        QCOMPARE(back.image_height, 1080);
        QVERIFY(back.matches.isEmpty());

        Guide3DObjectSettings matched;
        matched.matches.append(ProjectorCalibrationMatchSettings());
        const QJsonObject zero = guide3DObjectSettingsToJson(matched).value("projector_calibration").toObject();
        QCOMPARE(zero.value("image_width"), QJsonValue(0));
        QCOMPARE(zero.value("image_height"), QJsonValue(0));
    }

    void matchesAreRebuiltFromObjects()
    {
        const Guide3DObjectSettings s = guide3DObjectSettingsFromJson(parseObject(R"({"projector_calibration": {
            "image_width": "640",
            "matches": [{"target_index": "2", "world_x": "1.5", "enabled": 0, "target_name": 4},
                        7, {}, {"image_y": 12.25, "vertex_label": "V1"}]}})"));
        QCOMPARE(s.image_width, 640);
        QCOMPARE(s.image_height, 0);
        QCOMPARE(s.matches.size(), 3);
        QCOMPARE(s.matches.at(0).target_index, 2);
        QCOMPARE(s.matches.at(0).world_x, 1.5);
        QVERIFY(!s.matches.at(0).enabled);
        QVERIFY(s.matches.at(0).target_name.isEmpty());
        QCOMPARE(s.matches.at(1), ProjectorCalibrationMatchSettings());
        QCOMPARE(s.matches.at(2).image_y, 12.25);
        QCOMPARE(s.matches.at(2).vertex_label, QStringLiteral("V1"));
        QVERIFY(guide3DObjectSettingsFromJson(parseObject(R"({"projector_calibration": 5})")).matches.isEmpty());
    }

    void curvePoints()
    {
        const Guide3DObjectSettings s = guide3DObjectSettingsFromJson(parseObject(R"({"curve_points": [
            {"anchor_x": 1, "anchor_z": "2.5", "in_handle_x": -1, "out_handle_z": 4, "handles_linear": "true"},
            3,
            {"handles_broken": 1, "anchor_x": "x"}]})"));
        QCOMPARE(s.curve_points.size(), 3);
        QCOMPARE(s.curve_points.at(0).anchor, QPointF(1, 2.5));
        QCOMPARE(s.curve_points.at(0).inHandle, QPointF(-1, 0));
        QCOMPARE(s.curve_points.at(0).outHandle, QPointF(0, 4));
        QVERIFY(s.curve_points.at(0).handles_linear && !s.curve_points.at(0).handles_broken);
        // A number among the points is a point at the origin in its place.
        QCOMPARE(s.curve_points.at(1).anchor, QPointF(0, 0));
        QVERIFY(!s.curve_points.at(1).handles_broken && !s.curve_points.at(1).handles_linear);
        QVERIFY(s.curve_points.at(2).handles_broken);
        QCOMPARE(s.curve_points.at(2).anchor, QPointF(0, 0));

        const QJsonObject written = guide3DObjectSettingsToJson(s);
        QCOMPARE(written.value("curve_points").toArray().at(0).toObject(),
                 parseObject(R"({"anchor_x": 1, "anchor_z": 2.5, "in_handle_x": -1, "in_handle_z": 0,
                     "out_handle_x": 0, "out_handle_z": 4, "handles_broken": false, "handles_linear": true})"));
        QVERIFY(guide3DObjectSettingsFromJson(parseObject(R"({"curve_points": {}})")).curve_points.isEmpty());
    }

    void everyKindWritesReadsAndWritesTheSameBytes()
    {
        for (const Guide3DObjectSettings &object : view3dfixtures::everyKindObjects()) {
            const QByteArray first = view3dfixtures::jsonBytes(guide3DObjectSettingsToJson(object));
            const Guide3DObjectSettings back = guide3DObjectSettingsFromJson(parseObject(first));
            QVERIFY(back.pivotBottomCenterStored);
            QCOMPARE(view3dfixtures::jsonBytes(guide3DObjectSettingsToJson(back)), first);
        }
    }
};

QTEST_APPLESS_MAIN(TestObjectJson)
#include "tst_objectjson.moc"
