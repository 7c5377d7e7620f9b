// The JSON of a whole 3D view and of its saved camera views: reading tolerant of missing,
// malformed and legacy values, byte-exact round trips over every object kind, and the key
// sets of everything written, checked with jq.
#include "view3d/Guide3DObjectJson.h"
#include "view3d/Guide3DViewJson.h"

#include "tests/view3d/view3d_fixtures.h"

#include <QtTest>

#include <cmath>

using view3dfixtures::jsonBytes;
using view3dfixtures::parseObject;
using view3dfixtures::writtenValue;

namespace {

QStringList words(const char *text)
{
    QStringList list = QString::fromLatin1(text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    list.sort();
    return list;
}

const char *const kObjectKeys = R"(
    guide_index name translate_x translate_y translate_z rotate_x rotate_y rotate_z scale_x scale_y scale_z
    visible object_opacity show_dimensions show_width_dimension show_height_dimension show_depth_dimension
    show_radius_dimension show_circumference_dimension show_distance_dimension show_shading flip_normals
    show_wireframe receive_tuio tuio_port tuio_max_touches tuio_circle_size_m tuio_circle_color
    tuio_circle_opacity wireframe_thickness throw_rate projection_opacity projection_visible projector_flip_h
    projector_flip_v projector_rotate_180 projector_name_visible projector_info_text_visible
    projector_pixel_footprint_heatmap_visible projector_brightness_map_visible projector_ansi_lumens
    projector_pixel_footprint_grid_visible projector_pixel_footprint_labels_visible
    projector_pixel_footprint_heatmap_auto_range projector_pixel_footprint_heatmap_opacity
    projector_pixel_footprint_sample_step_pixels projector_pixel_footprint_metric lens_shift_x lens_shift_y
    projector_resolution_width projector_resolution_height show_projector_frustum projector_image_guide_index
    projector_spout_sender projector_spout_adapter projector_ndi_source projector_image_file_path
    projector_view_output_mode projector_view_output_name projector_calibration_output_mode
    projector_calibration_output_name texture_visible texture_guide_index texture_file_path texture_uv_offset_u
    texture_uv_offset_v texture_uv_scale_u texture_uv_scale_v texture_uv_rotation texture_source_active
    texture_layer_2 texture_spout_sender texture_spout_adapter texture_ndi_source texture_movie_hwaccel
    uv_rotation plane_width plane_height pivot_bottom_center plane_corner_radius plane_round_lines plane_u_lines
    plane_v_lines people_height wall_cylinder_height wall_cylinder_angle wall_cylinder_radius
    wall_cylinder_u_lines wall_cylinder_v_lines wall_cylinder_wall wall_cylinder_top wall_cylinder_floor
    wall_cylinder_arc_length_lock cylinder_projector_columns cylinder_projector_rows
    cylinder_projector_throw_distance cylinder_projector_use_throw_ratio cylinder_projector_settings_initialized
    cylinder_projector_use_distance_and_ratio cylinder_projector_minimum_overlap
    cylinder_projector_rotation_offset cylinder_projector_vertical_projection cylinder_projector_inside
    horseshoe_projector_columns horseshoe_projector_rows horseshoe_projector_throw_distance
    horseshoe_projector_use_throw_ratio horseshoe_projector_minimum_overlap
    horseshoe_projector_vertical_projection horseshoe_projector_inside box_width box_height box_depth
    box_corner_radius box_u_lines box_v_lines box_round_lines box_wall box_top box_floor sphere_u_start
    sphere_u_end sphere_v_start sphere_v_end circle_plane_mode circle_plane_hole_radius circle_plane_angle
    circle_plane_polar_v_flipped circle_plane_polar_u_flipped horseshoe_u_lines horseshoe_v_lines
    horseshoe_round_u_lines horseshoe_floor horseshoe_wall horseshoe_rotation_x horseshoe_rotation_y
    horseshoe_rotation_z curve_closed curve_top curve_floor)";

const char *const kOptionalObjectKeys = R"(
    tarvolent_view_mesh_settings projector_calibration_settings projector_calibration projector_default_color
    mesh_color distance_start_x distance_start_y distance_start_z distance_end_x distance_end_y distance_end_z
    annotation_text annotation_label_offset_x annotation_label_offset_y annotation_label_offset_z
    annotation_circle_scale annotation_label_scale annotation_label_scale_x annotation_label_scale_y
    annotation_label_font_scale dxf_line_thickness dxf_extrude curve_extrude curve_points obj_path
    obj_source_center_x obj_source_center_y obj_source_center_z obj_source_center_valid)";

const char *const kCalibrationKeys = R"(
    projector_update adjust_throw_ratio adjust_lens_shift wireframe_show_wireframe wireframe_show_shading
    wireframe_show_candidate_vertex projector_show_wireframe projector_show_shading projector_show_vertex
    circle_size vertex_size uv_lut_scale uv_lut_edge_feather_px uv_lut_aa_samples output_mode output_name
    tarvolent_server_ip tarvolent_player_ip tarvolent_server_port tarvolent_warpeditor_number
    tarvolent_server_enabled)";

const char *const kShowSettingsKeys = R"(
    guide_index name visible show_dimensions show_width_dimension show_height_dimension show_depth_dimension
    show_radius_dimension show_circumference_dimension show_distance_dimension show_shading show_wireframe
    projection_visible projector_name_visible projector_info_text_visible
    projector_pixel_footprint_heatmap_visible projector_brightness_map_visible
    projector_pixel_footprint_grid_visible projector_pixel_footprint_labels_visible show_projector_frustum
    texture_visible)";

int objectIndexOfKind(const Guide3DViewSettings &view, int code)
{
    for (int i = 0; i < view.objects.size(); ++i) {
        if (view.objects.at(i).guide_index == code)
            return i;
    }
    return -1;
}

} // namespace

class TestViewJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyObjectIsAValidLegacyView()
    {
        const Guide3DViewSettings v = guide3DViewSettingsFromJson(QJsonObject());
        QVERIFY(v.valid);
        QCOMPARE(v.three_d_transform_version, 1);
        QVERIFY(v.objects.isEmpty() && v.camera_views.isEmpty());
        QCOMPARE(v.projector_camera_view_object_index, -1);
        const QJsonObject written = guide3DViewSettingsToJson(v);
        QCOMPARE(written.value("three_d_transform_version"), QJsonValue(2));
        // Everything else is the default record's.
        Guide3DViewSettings defaults;
        QCOMPARE(written, guide3DViewSettingsToJson(defaults));
    }

    void transformVersion_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("version");
        QTest::newRow("0") << QByteArray(R"({"three_d_transform_version": 0})") << 1;
        QTest::newRow("-5") << QByteArray(R"({"three_d_transform_version": -5})") << 1;
        QTest::newRow("2") << QByteArray(R"({"three_d_transform_version": 2})") << 2;
        QTest::newRow("3") << QByteArray(R"({"three_d_transform_version": 3})") << 3;
        QTest::newRow("text 2") << QByteArray(R"({"three_d_transform_version": "2"})") << 2;
        QTest::newRow("2.5") << QByteArray(R"({"three_d_transform_version": 2.5})") << 1;
    }

    void transformVersion()
    {
        QFETCH(QByteArray, json);
        const Guide3DViewSettings v = guide3DViewSettingsFromJson(parseObject(json));
        QTEST(v.three_d_transform_version, "version");
        QCOMPARE(guide3DViewSettingsToJson(v).value("three_d_transform_version"), QJsonValue(2));
    }

    // Each row reads a view and looks at one member as the writer puts it back.
    void members_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("written");
        const auto row = [](const char *name, const char *json, const char *path, const QJsonValue &value) {
            QTest::newRow(name) << QByteArray(json) << QString::fromLatin1(path) << value;
        };
        row("transform mode 7", R"({"transform_mode": 7})", "transform_mode", 2);
        row("transform space -1", R"({"transform_space": -1})", "transform_space", 0);
        row("port 0", R"({"tarvolent_view_mesh_server_port": 0})", "tarvolent_view_mesh_server_port", 1);
        row("port 70000", R"({"tarvolent_view_mesh_server_port": 70000})", "tarvolent_view_mesh_server_port", 65535);
        row("warp 0", R"({"tarvolent_view_mesh_warp": 0})", "tarvolent_view_mesh_warp", 1);
        row("warp 9", R"({"tarvolent_view_mesh_warp": 9})", "tarvolent_view_mesh_warp", 8);
        row("server blanks", R"({"tarvolent_view_mesh_server_ip": "   "})", "tarvolent_view_mesh_server_ip",
            QStringLiteral("127.0.0.1"));
        row("server number", R"({"tarvolent_view_mesh_server_ip": 12})", "tarvolent_view_mesh_server_ip",
            QStringLiteral("127.0.0.1"));
        row("player trimmed", R"({"tarvolent_view_mesh_player_ip": " 10.0.0.3 "})", "tarvolent_view_mesh_player_ip",
            QStringLiteral("10.0.0.3"));
        row("title number", R"({"title": 5})", "title", QString());
        row("flag as text", R"({"show_objects": "0"})", "show_objects", false);
        row("flag 0.5", R"({"grid_visible": 0.5})", "grid_visible", false);
        row("spacing in mm", R"({"projector_array": {"horizontal_spacing": 1500}})",
            "projector_array/horizontal_spacing", 1.5);
        row("spacing of 100 m", R"({"projector_array": {"vertical_spacing": 100}})",
            "projector_array/vertical_spacing", 100);
        row("negative height in mm", R"({"projector_array": {"height": -2500}})", "projector_array/height", -2.5);
        row("spacing outside the array", R"({"horizontal_spacing": 1500})", "projector_array/horizontal_spacing", 1);
        row("array not an object", R"({"projector_array": [1]})", "projector_array/columns", 1);
        row("columns unclamped", R"({"projector_array": {"columns": -4, "rows": "9"}})", "projector_array/columns", -4);
        row("rows as text", R"({"projector_array": {"columns": -4, "rows": "9"}})", "projector_array/rows", 9);
        row("legacy view mode", R"({"camera_view_mode": 2})", "camera/view_mode", 2);
        row("camera wins", R"({"camera_view_mode": 2, "camera": {"view_mode": "3"}})", "camera/view_mode", 3);
        row("camera without mode", R"({"camera_view_mode": 2, "camera": {"focus_distance": 9}})", "camera/view_mode",
            2);
        row("view mode 9", R"({"camera": {"view_mode": 9}})", "camera/view_mode", 3);
        row("focus unclamped", R"({"camera": {"focus_distance": -3}})", "camera/focus_distance", -3);
        row("camera not an object", R"({"camera": "front", "camera_view_mode": 1})", "camera/view_mode", 1);
        row("index beyond the objects", R"({"objects": [{}, {}], "projector_camera_view_object_index": 2})",
            "projector_camera_view_object_index", -1);
        row("index of an object", R"({"objects": [{}, {}, {}], "projector_camera_view_object_index": 2})",
            "projector_camera_view_object_index", 2);
        row("index counts read objects", R"({"objects": [{}, 3, {}], "projector_camera_view_object_index": 2})",
            "projector_camera_view_object_index", -1);
        row("negative index", R"({"objects": [{}], "projector_camera_view_object_index": -4})",
            "projector_camera_view_object_index", -1);
        row("calibration replaced", R"({"projector_calibration_settings": {"circle_size": 99}})",
            "projector_calibration_settings/circle_size", 64);
        row("calibration not an object", R"({"projector_calibration_settings": 3})",
            "projector_calibration_settings/circle_size", 7);
        row("camera view skipped", R"({"camera_views": ["x", {"name": "B"}]})", "camera_views/0/name",
            QStringLiteral("B"));
        row("camera view mode", R"({"camera_views": [{"view_mode": -2}]})", "camera_views/0/view_mode", 0);
        row("show settings from legacy key",
            R"({"camera_views": [{"projector_objects": [{"name": "P", "visible": false}]}]})",
            "camera_views/0/object_show_settings/0/visible", false);
        row("null show settings hide the legacy key",
            R"({"camera_views": [{"object_show_settings": null, "projector_objects": [{"name": "P"}]}]})",
            "camera_views/0/object_show_settings/0", QJsonValue(QJsonValue::Undefined));
        // A view saved through a projector names its entry; orbit views and older files
        // carry no such key, and one naming no entry is an orbit view.
        row("view through an entry",
            R"({"camera_views": [{"object_show_settings": [{}, {}], "projector_camera_view_object_index": 1}]})",
            "camera_views/0/projector_camera_view_object_index", 1);
        row("view without the key", R"({"camera_views": [{"object_show_settings": [{}]}]})",
            "camera_views/0/projector_camera_view_object_index", QJsonValue(QJsonValue::Undefined));
        row("view through no entry",
            R"({"camera_views": [{"object_show_settings": [{}, {}], "projector_camera_view_object_index": 2}]})",
            "camera_views/0/projector_camera_view_object_index", QJsonValue(QJsonValue::Undefined));
        row("view through a negative entry",
            R"({"camera_views": [{"object_show_settings": [{}], "projector_camera_view_object_index": -1}]})",
            "camera_views/0/projector_camera_view_object_index", QJsonValue(QJsonValue::Undefined));
        row("show settings keep the pivot",
            R"({"camera_views": [{"object_show_settings": [{"guide_index": -2, "visible": "false"}]}]})",
            "camera_views/0/object_show_settings/0/visible", false);
    }

    void members()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QFETCH(QJsonValue, written);
        const QJsonObject out = guide3DViewSettingsToJson(guide3DViewSettingsFromJson(parseObject(json)));
        QCOMPARE(writtenValue(out, path), written);
    }

    // Array lengths beyond 100 were stored in millimetres; 100 itself is metres.
    void arrayLengthsBeyond100AreMillimetres_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("metres");
        const auto row = [](const char *name, const char *key, const char *value, double metres) {
            QTest::newRow(name) << (QByteArray(R"({"projector_array": {")") + key + "\": " + value + "}}")
                                << QStringLiteral("projector_array/%1").arg(QLatin1String(key)) << metres;
        };
        row("horizontal 100", "horizontal_spacing", "100", 100.0);
        row("horizontal 100.5", "horizontal_spacing", "100.5", 0.1005);
        row("vertical 100", "vertical_spacing", "100", 100.0);
        row("vertical 100.5", "vertical_spacing", "100.5", 0.1005);
        row("height 100", "height", "100", 100.0);
        row("height -100", "height", "-100", -100.0);
        row("height -100.5", "height", "-100.5", -0.1005);
    }

    void arrayLengthsBeyond100AreMillimetres()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QFETCH(double, metres);
        const QJsonObject out = guide3DViewSettingsToJson(guide3DViewSettingsFromJson(parseObject(json)));
        const QJsonValue written = writtenValue(out, path);
        QVERIFY2(written.isDouble() && std::abs(written.toDouble() - metres) < 1e-12,
                 qPrintable(QString::number(written.toDouble(), 'g', 17)));
    }

    void legacyPivotRule_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("guideIndex");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("pivot");
        QTest::addColumn<bool>("fromData");
        QTest::newRow("v1 plane") << 1 << -2 << false << true << false;
        QTest::newRow("v1 image plane") << 1 << -13 << true << false << false;
        QTest::newRow("v1 guide") << 1 << 0 << true << false << false;
        QTest::newRow("v2 plane keeps") << 2 << -2 << false << false << true;
        QTest::newRow("v2 image plane keeps") << 2 << -13 << true << true << true;
        QTest::newRow("v2 guide keeps") << 2 << 0 << true << true << true;
    }

    void legacyPivotRule()
    {
        QFETCH(int, version);
        QFETCH(int, guideIndex);
        QFETCH(bool, stored);
        QJsonObject object{{"guide_index", guideIndex}, {"pivot_bottom_center", stored}};
        QJsonObject view{{"objects", QJsonArray{object}}};
        if (version > 1)
            view.insert("three_d_transform_version", version);
        const Guide3DViewSettings v = guide3DViewSettingsFromJson(view);
        QCOMPARE(v.objects.size(), 1);
        QTEST(v.objects.at(0).pivot_bottom_center, "pivot");
        QTEST(v.objects.at(0).pivotBottomCenterStored, "fromData");
        // Saved camera views never take the legacy rule.
        QJsonObject saved{{"object_show_settings", QJsonArray{object}}};
        const SavedCameraView camera = savedCameraViewFromJson(saved);
        QCOMPARE(camera.object_show_settings.at(0).pivot_bottom_center, stored);
    }

    void handWrittenLegacyFile()
    {
        QFile file(QStringLiteral(TG_TEST_DATA_DIR "/legacy_view.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Guide3DViewSettings v = guide3DViewSettingsFromJson(parseObject(file.readAll()));
        QVERIFY(v.valid);
        QCOMPARE(v.three_d_transform_version, 1);
        QCOMPARE(v.title, QStringLiteral("Old hall"));
        QCOMPARE(v.view_mode, 2);
        QVERIFY(!v.grid_visible);
        QVERIFY(v.snap);
        QCOMPARE(v.tarvolent_view_mesh_server_ip, QStringLiteral("10.0.0.7"));
        QCOMPARE(v.resolution_width, 1280);
        QCOMPARE(v.columns, 3);
        QCOMPARE(v.horizontal_spacing, 2.5);
        QCOMPARE(v.vertical_spacing, 1.8);
        QCOMPARE(v.height, 3.2);
        QCOMPARE(v.lens_shift_y, 12.5);

        QCOMPARE(v.camera_views.size(), 1);
        const SavedCameraView &front = v.camera_views.at(0);
        QCOMPARE(front.name, QStringLiteral("Front"));
        QCOMPARE(front.view_mode, 1);
        QCOMPARE(front.focus_distance, 9.0);
        QCOMPARE(front.object_show_settings.size(), 1);
        QVERIFY(!front.object_show_settings.at(0).visible);
        QVERIFY(!front.object_show_settings.at(0).pivot_bottom_center);

        QCOMPARE(v.objects.size(), 5);
        const Guide3DObjectSettings &projector = v.objects.at(0);
        QCOMPARE(projector.lens_shift_y, 25.0);
        QCOMPARE(projector.throw_rate, 0.8);
        QCOMPARE(projector.projector_pixel_footprint_sample_step_pixels, 40);
        QVERIFY(projector.pivot_bottom_center);
        QVERIFY(!projector.pivotBottomCenterStored);
        QVERIFY(!v.objects.at(1).pivot_bottom_center);
        QVERIFY(!v.objects.at(1).texture_source_active);
        QVERIFY(!v.objects.at(2).pivot_bottom_center);
        QCOMPARE(v.objects.at(2).obj_path, QStringLiteral("poster.png"));
        QVERIFY(v.objects.at(3).circle_plane_polar_u_flipped);
        QVERIFY(!v.objects.at(4).horseshoe_wall);
        QCOMPARE(v.projector_camera_view_object_index, 0);

        // Written back, it is today's form: no legacy key survives.
        const QJsonObject written = guide3DViewSettingsToJson(v);
        QCOMPARE(written.value("three_d_transform_version"), QJsonValue(2));
        QVERIFY(!written.contains("camera_view_mode"));
        QCOMPARE(written.value("camera").toObject().value("view_mode"), QJsonValue(2));
        QVERIFY(!written.value("objects").toArray().at(0).toObject().contains("lens_shift"));
        QVERIFY(written.value("camera_views").toArray().at(0).toObject().contains("object_show_settings"));
        QVERIFY(!written.value("camera_views").toArray().at(0).toObject().contains("projector_objects"));
    }

    void everyKindWritesReadsAndWritesTheSameBytes()
    {
        const Guide3DViewSettings view = view3dfixtures::everyKindView();
        const QByteArray first = jsonBytes(guide3DViewSettingsToJson(view));
        const Guide3DViewSettings back = guide3DViewSettingsFromJson(parseObject(first));
        QCOMPARE(back.objects.size(), view.objects.size());
        QCOMPARE(back.camera_views.size(), 2);
        QCOMPARE(back.projector_camera_view_object_index, 2);
        QCOMPARE(back.three_d_transform_version, 2);
        const QByteArray second = jsonBytes(guide3DViewSettingsToJson(back));
        QCOMPARE(second, first);
        QCOMPARE(jsonBytes(guide3DViewSettingsToJson(guide3DViewSettingsFromJson(parseObject(second)))), first);

        const Guide3DObjectSettings &plane = back.objects.at(objectIndexOfKind(back, PlaneKindCode));
        QCOMPARE(plane.texture_layer_2.tuio_circle_color, QColor(10, 200, 30, 128));
        const Guide3DObjectSettings &projector = back.objects.at(objectIndexOfKind(back, ProjectorKindCode));
        QCOMPARE(projector.matches.size(), 2);
        QCOMPARE(projector.matches.at(0).world_y, 2.0000001);
        QCOMPARE(back.objects.at(objectIndexOfKind(back, CurveKindCode)).curve_points,
                 view.objects.at(objectIndexOfKind(view, CurveKindCode)).curve_points);
    }

    // The key set of every written object against the tables, seen by jq on the written file.
    void writtenKeySetsSeenByJq()
    {
        const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
        QVERIFY2(!jq.isEmpty(), "jq is missing; tools/setup.sh installs it");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("view.json"));
        const Guide3DViewSettings view = view3dfixtures::everyKindView();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jsonBytes(guide3DViewSettingsToJson(view)));
        file.close();

        const int projector = objectIndexOfKind(view, ProjectorKindCode);
        const int curve = objectIndexOfKind(view, CurveKindCode);
        const QString allObjects = QString::fromLatin1(kObjectKeys) + QLatin1Char(' ') + QLatin1String(kOptionalObjectKeys);
        const QList<std::pair<QString, QStringList>> expectations{
            {QStringLiteral("keys"),
             words("three_d_transform_version title show_objects grid_visible snap show_projector_frustum "
                   "document_export_skipped show_obj_polygon_lines transform_mode transform_space "
                   "tarvolent_view_mesh_server_ip tarvolent_view_mesh_server_port tarvolent_view_mesh_player_ip "
                   "tarvolent_view_mesh_warp projector_array camera camera_views projector_calibration_settings "
                   "objects projector_camera_view_object_index")},
            {QStringLiteral(".camera | keys"),
             words("view_mode view_rotation_x view_rotation_y focus_distance target_x target_y target_z")},
            {QStringLiteral(".projector_array | keys"),
             words("resolution_width resolution_height vertical_projection floor_projection circle circle_radius "
                   "circle_rotation reference_x reference_y throw_ratio columns rows lens_shift_x lens_shift_y "
                   "horizontal_spacing vertical_spacing height")},
            {QStringLiteral(".projector_calibration_settings | keys"), words(kCalibrationKeys)},
            {QStringLiteral("[.camera_views[] | keys] | unique | .[]"),
             words("name view_mode view_rotation_x view_rotation_y focus_distance target_x target_y target_z "
                   "object_show_settings")},
            {QStringLiteral("[.camera_views[0].object_show_settings[] | keys] | unique | .[]"), words(kShowSettingsKeys)},
            // The guide image uses no optional member, so its keys are the ones always written.
            {QStringLiteral(".objects[0] | keys"), words(kObjectKeys)},
            {QStringLiteral("[.objects[] | keys[]] | unique"), words(allObjects.toLatin1().constData())},
            {QStringLiteral("[.objects[].texture_layer_2 | keys] | unique | .[]"),
             words("visible guide_index file_path spout_sender_name spout_adapter_name ndi_source_name "
                   "movie_hardware_acceleration tuio tuio_port tuio_max_touches tuio_circle_size_meters "
                   "tuio_circle_color tuio_circle_opacity uv_offset_u uv_offset_v uv_scale_u uv_scale_v uv_rotation")},
            {QStringLiteral(".objects[%1].tarvolent_view_mesh_settings | keys").arg(projector),
             words("server_ip server_port player_ip warp")},
            {QStringLiteral(".objects[%1].projector_calibration_settings | keys").arg(projector),
             words(kCalibrationKeys)},
            {QStringLiteral(".objects[%1].projector_calibration | keys").arg(projector),
             words("image_width image_height matches")},
            {QStringLiteral("[.objects[%1].projector_calibration.matches[] | keys] | unique | .[]").arg(projector),
             words("target_index target_name vertex_label world_x world_y world_z image_x image_y enabled")},
            {QStringLiteral("[.objects[%1].curve_points[] | keys] | unique | .[]").arg(curve),
             words("anchor_x anchor_z in_handle_x in_handle_z out_handle_x out_handle_z handles_broken "
                   "handles_linear")},
        };
        for (const auto &[filter, expected] : expectations) {
            QProcess process;
            process.start(jq, {QStringLiteral("-S"), QStringLiteral("-c"), filter, path});
            QVERIFY(process.waitForFinished(30000));
            QVERIFY2(process.exitCode() == 0, qPrintable(filter + QLatin1String(": ") + process.readAllStandardError()));
            const QByteArray output = process.readAllStandardOutput().trimmed();
            QStringList seen;
            for (const QJsonValue &key : QJsonDocument::fromJson(output).array())
                seen.append(key.toString());
            seen.sort();
            QVERIFY2(seen == expected, qPrintable(filter + QLatin1String(" gave ") + QString::fromUtf8(output)));
        }
    }
};

QTEST_GUILESS_MAIN(TestViewJson)
#include "tst_viewjson.moc"
