// The 3D view and object records, their copy rules, the view-mesh endpoint's normal form,
// and the JSON of calibration options and view-mesh endpoints.
#include "view3d/CalibrationSettingsJson.h"
#include "view3d/Guide3DViewSettings.h"

#include <QtTest>

namespace {

QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestDocumentRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void viewRecordDefaults()
    {
        const Guide3DViewSettings v;
        QVERIFY(!v.valid);
        QCOMPARE(v.three_d_transform_version, 2);
        QVERIFY(v.grid_visible && v.show_objects);
        QVERIFY(!v.snap && !v.show_projector_frustum && !v.show_obj_polygon_lines && !v.document_export_skipped);
        QCOMPARE(v.view_rotation_x, 0.6);
        QCOMPARE(v.focus_distance, 4.0);
        QCOMPARE(v.tarvolent_view_mesh_server_ip, QStringLiteral("127.0.0.1"));
        QCOMPARE(v.tarvolent_view_mesh_player_ip, QStringLiteral("127.0.0.1"));
        QCOMPARE(v.tarvolent_view_mesh_server_port, 17779);
        QCOMPARE(v.tarvolent_view_mesh_warp, 1);
        QCOMPARE(v.resolution_width, 1920);
        QCOMPARE(v.resolution_height, 1200);
        QCOMPARE(v.columns, 1);
        QCOMPARE(v.rows, 1);
        QCOMPARE(v.lens_shift_y, 50.0);
        QCOMPARE(v.circle_radius, 3.0);
        QCOMPARE(v.height, 3.0);
        QCOMPARE(v.projector_camera_view_object_index, -1);
        QVERIFY(v.objects.isEmpty() && v.camera_views.isEmpty());
        QVERIFY(v.projector_calibration_settings.projectorUpdate);
        QCOMPARE(v.projector_calibration_settings.circleSize, 7);

        const SavedCameraView saved;
        QCOMPARE(saved.view_rotation_x, 0.6);
        QCOMPARE(saved.focus_distance, 4.0);
        QVERIFY(saved.object_show_settings.isEmpty());

        const ProjectorCalibrationMatchSettings match;
        QVERIFY(match.enabled);
        QCOMPARE(match.target_index, -1);
    }

    void objectRecordDefaults()
    {
        const Guide3DObjectSettings o;
        QCOMPARE(o.guide_index, -1);
        QCOMPARE(o.object_opacity, 1.0);
        for (bool flag : {o.show_dimensions, o.show_width_dimension, o.show_height_dimension, o.show_depth_dimension,
                          o.show_radius_dimension, o.show_circumference_dimension, o.show_distance_dimension,
                          o.show_shading})
            QVERIFY(flag);
        QVERIFY(!o.flip_normals && !o.show_wireframe);
        QVERIFY(o.pivot_bottom_center && o.pivotBottomCenterStored);
        QCOMPARE(o.tuio_port, 3333);
        QCOMPARE(o.texture_layer_2.tuio_port, 3333);
        QCOMPARE(o.tuio_max_touches, 32);
        QCOMPARE(o.texture_layer_2.tuio_max_touches, 32);
        QCOMPARE(o.tuio_circle_size_m, 0.1);
        QCOMPARE(o.texture_layer_2.tuio_circle_size_meters, 0.1);
        QCOMPARE(o.tuio_circle_color, QColor(255, 38, 13));
        QCOMPARE(o.texture_layer_2.tuio_circle_color, QColor(255, 38, 13));
        QCOMPARE(o.projector_resolution_width, 1920);
        QCOMPARE(o.projector_resolution_height, 1200);
        QCOMPARE(o.throw_rate, 1.0);
        QCOMPARE(o.lens_shift_x, 0.0);
        QCOMPARE(o.lens_shift_y, 50.0);
        QCOMPARE(o.projector_ansi_lumens, 5000.0);
        QCOMPARE(o.projector_pixel_footprint_heatmap_opacity, 0.35);
        QCOMPARE(o.projector_pixel_footprint_sample_step_pixels, 40);
        QCOMPARE(o.wall_cylinder_angle, 180.0);
        QCOMPARE(o.wall_cylinder_v_lines, 72);
        QCOMPARE(o.box_width, 1000.0);
        QCOMPARE(o.box_height, 1000.0);
        QCOMPARE(o.box_depth, 1000.0);
        QVERIFY(o.box_wall && o.box_top && o.box_floor);
        QCOMPARE(o.sphere_u_end, 360.0);
        QCOMPARE(o.sphere_v_end, 180.0);
        QCOMPARE(o.circle_plane_angle, 360.0);
        QCOMPARE(o.distance_start_x, -0.5);
        QCOMPARE(o.distance_end_x, 0.5);
        QCOMPARE(o.annotation_label_offset_x, 0.72);
        QCOMPARE(o.annotation_label_offset_y, 0.34);
        QCOMPARE(o.annotation_label_offset_z, 0.0);
        QVERIFY(!o.projector_default_color.isValid());
        QVERIFY(!o.mesh_color.isValid());
        QVERIFY(!o.hasViewMeshSettings && !o.hasCalibrationSettings && !o.hasDistancePoints);
    }

    void defaultPivot_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("bottomCenter");
        for (int code : {0, 5})
            QTest::addRow("guide %d", code) << code << false;
        QTest::newRow("image plane") << -13 << false;
        for (int code : {-1, -2, -3, -21})
            QTest::addRow("code %d", code) << code << true;
    }

    void defaultPivot()
    {
        QFETCH(int, code);
        QFETCH(bool, bottomCenter);
        QCOMPARE(defaultPivotBottomCenter(code), bottomCenter);
    }

    void copiesShareNothingTheyChange()
    {
        Guide3DViewSettings first;
        Guide3DObjectSettings object;
        object.name = QStringLiteral("Wall");
        object.matches.append(ProjectorCalibrationMatchSettings());
        first.objects.append(object);

        Guide3DViewSettings second = first;
        second.objects[0].name = QStringLiteral("Floor");
        second.objects[0].matches[0].target_name = QStringLiteral("Target");
        second.objects[0].matches.append(ProjectorCalibrationMatchSettings());
        second.title = QStringLiteral("Copy");

        QCOMPARE(first.objects.at(0).name, QStringLiteral("Wall"));
        QCOMPARE(first.objects.at(0).matches.size(), 1);
        QVERIFY(first.objects.at(0).matches.at(0).target_name.isEmpty());
        QVERIFY(first.title.isEmpty());
    }

    void savedCameraViewWidensTheCamera()
    {
        D3D11SceneWidget::CameraState camera;
        camera.viewMode = D3D11SceneWidget::Top;
        camera.rotationX = 0.6f;
        camera.rotationY = -1.25f;
        camera.focusDistance = 4.0f;
        camera.targetX = 0.1f;
        camera.targetY = 2.0f;
        camera.targetZ = -3.5f;
        const SavedCameraView view(QStringLiteral("Stage"), camera);
        QCOMPARE(view.name, QStringLiteral("Stage"));
        QCOMPARE(view.view_mode, 3);
        // The single-precision value widened, not the decimal 0.6 read again.
        QCOMPARE(view.view_rotation_x, 0.6000000238418579);
        QVERIFY(view.view_rotation_x != 0.6);
        QCOMPARE(view.view_rotation_y, -1.25);
        QCOMPARE(view.focus_distance, 4.0);
        QCOMPARE(view.target_x, double(0.1f));
        QCOMPARE(view.target_y, 2.0);
        QCOMPARE(view.target_z, -3.5);
        QVERIFY(view.object_show_settings.isEmpty());
    }

    void viewMeshNormalForm_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("player");
        QTest::addColumn<int>("warp");
        QTest::addColumn<QString>("wantServer");
        QTest::addColumn<QString>("wantPlayer");
        QTest::addColumn<int>("wantWarp");
        QTest::newRow("blanks, port, empty player, warp 12")
            << QStringLiteral("  10.1.2.3 \t") << 5000 << QString() << 12 << QStringLiteral("10.1.2.3")
            << QStringLiteral("127.0.0.1") << 8;
        QTest::newRow("blank server, warp 0") << QStringLiteral("   ") << 17779 << QStringLiteral(" media ") << 0
                                               << QStringLiteral("127.0.0.1") << QStringLiteral("media") << 1;
        QTest::newRow("already normal") << QStringLiteral("server") << 17779 << QStringLiteral("player") << 4
                                        << QStringLiteral("server") << QStringLiteral("player") << 4;
    }

    void viewMeshNormalForm()
    {
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, player);
        QFETCH(int, warp);
        const TarvolentViewMeshSettings normal =
            normalizedViewMeshSettings(TarvolentViewMeshSettings{server, port, player, warp});
        QTEST(normal.serverIp, "wantServer");
        QCOMPARE(normal.serverPort, 17779);
        QTEST(normal.playerIp, "wantPlayer");
        QTEST(normal.warp, "wantWarp");
    }

    void calibrationReadsTheDefaultsFromNothing()
    {
        const GuideProjectorCalibrationSettings s = guideProjectorCalibrationSettingsFromJson(QJsonObject());
        QVERIFY(s.projectorUpdate && s.adjustThrowRatio && s.adjustLensShift && s.wireframeShowWireframe
                && s.projectorShowWireframe);
        QVERIFY(!s.wireframeShowShading && !s.wireframeShowCandidateVertex && !s.projectorShowShading
                && !s.projectorShowVertex && !s.serverEnabled);
        QCOMPARE(s.circleSize, 7);
        QCOMPARE(s.vertexSize, 4);
        QCOMPARE(s.uvLutScale, 1.0);
        QCOMPARE(s.uvLutEdgeFeatherPx, 0.0);
        QCOMPARE(s.uvLutAaSamples, 1);
        QCOMPARE(s.outputMode, 0);
        QVERIFY(s.outputName.isEmpty());
        QCOMPARE(s.serverIp, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.playerIp, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.serverPort, 17779);
        QCOMPARE(s.warpEditorNumber, 1);
        QCOMPARE(guideProjectorCalibrationSettingsToJson(s).size(), 21);
    }

    // Each row reads one member and looks at it as the writer puts it back.
    void calibrationMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("written");
        const auto row = [](const char *name, const char *json, const char *key, const QJsonValue &value) {
            QTest::newRow(name) << QByteArray(json) << QString::fromLatin1(key) << value;
        };
        row("circle 0", R"({"circle_size": 0})", "circle_size", 1);
        row("circle 100", R"({"circle_size": 100})", "circle_size", 64);
        row("vertex as text", R"({"vertex_size": " 12 "})", "vertex_size", 12);
        row("scale -1", R"({"uv_lut_scale": -1})", "uv_lut_scale", 0);
        row("scale 12.5", R"({"uv_lut_scale": 12.5})", "uv_lut_scale", 10);
        row("scale as text", R"({"uv_lut_scale": "2.5"})", "uv_lut_scale", 2.5);
        row("feather 9", R"({"uv_lut_edge_feather_px": 9})", "uv_lut_edge_feather_px", 8);
        row("aa 0", R"({"uv_lut_aa_samples": 0})", "uv_lut_aa_samples", 1);
        row("aa 8", R"({"uv_lut_aa_samples": 8})", "uv_lut_aa_samples", 4);
        row("aa 12.5 keeps default", R"({"uv_lut_aa_samples": "12.5"})", "uv_lut_aa_samples", 1);
        row("output 3", R"({"output_mode": 3})", "output_mode", 2);
        row("warp 0", R"({"tarvolent_warpeditor_number": 0})", "tarvolent_warpeditor_number", 1);
        row("port 70000", R"({"tarvolent_server_port": 70000})", "tarvolent_server_port", 65535);
        row("output name trimmed", R"({"output_name": "  Cal out  "})", "output_name", QStringLiteral("Cal out"));
        row("output name number", R"({"output_name": 5})", "output_name", QString());
        row("server blanks", R"({"tarvolent_server_ip": "   "})", "tarvolent_server_ip", QStringLiteral("127.0.0.1"));
        row("player trimmed", R"({"tarvolent_player_ip": " 10.0.0.2 "})", "tarvolent_player_ip",
            QStringLiteral("10.0.0.2"));
        row("update TRUE", R"({"projector_update": "TRUE"})", "projector_update", true);
        row("update word", R"({"projector_update": "yes"})", "projector_update", false);
        row("update 1", R"({"projector_update": 1})", "projector_update", true);
        row("update 0.5", R"({"projector_update": 0.5})", "projector_update", false);
        row("update null keeps", R"({"projector_update": null})", "projector_update", true);
        row("enabled text 1", R"({"tarvolent_server_enabled": " 1 "})", "tarvolent_server_enabled", true);
    }

    void calibrationMembers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QJsonValue, written);
        const QJsonObject out = guideProjectorCalibrationSettingsToJson(
            guideProjectorCalibrationSettingsFromJson(QJsonDocument::fromJson(json).object()));
        QCOMPARE(out.value(key), written);
    }

    void calibrationWriterClampsAndLeavesTheRecord()
    {
        GuideProjectorCalibrationSettings s;
        s.uvLutAaSamples = 6;
        s.circleSize = -3;
        s.uvLutEdgeFeatherPx = 20;
        const QJsonObject out = guideProjectorCalibrationSettingsToJson(s);
        QCOMPARE(out.value("uv_lut_aa_samples").toInt(), 4);
        QCOMPARE(out.value("circle_size").toInt(), 1);
        QCOMPARE(out.value("uv_lut_edge_feather_px").toDouble(), 8.0);
        QCOMPARE(s.uvLutAaSamples, 6);
        QCOMPARE(s.circleSize, -3);
    }

    void viewMeshJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("player");
        QTest::addColumn<int>("warp");
        QTest::newRow("empty") << QByteArray("{}") << QStringLiteral("127.0.0.1") << 17779
                               << QStringLiteral("127.0.0.1") << 1;
        QTest::newRow("port kept") << QByteArray(R"({"server_port": 5000, "warp": "3"})")
                                   << QStringLiteral("127.0.0.1") << 5000 << QStringLiteral("127.0.0.1") << 3;
        QTest::newRow("clamped") << QByteArray(R"({"server_port": 99999, "warp": 9, "server_ip": " a "})")
                                 << QStringLiteral("a") << 65535 << QStringLiteral("127.0.0.1") << 8;
        QTest::newRow("low") << QByteArray(R"({"server_port": 0, "warp": -2, "player_ip": ""})")
                             << QStringLiteral("127.0.0.1") << 1 << QStringLiteral("127.0.0.1") << 1;
    }

    void viewMeshJson()
    {
        QFETCH(QByteArray, json);
        const TarvolentViewMeshSettings s = tarvolentViewMeshSettingsFromJson(QJsonDocument::fromJson(json).object());
        QTEST(s.serverIp, "server");
        QTEST(s.serverPort, "port");
        QTEST(s.playerIp, "player");
        QTEST(s.warp, "warp");
    }

    void viewMeshWriterCleansAddresses()
    {
        const QJsonObject out = tarvolentViewMeshSettingsToJson(TarvolentViewMeshSettings{
            QStringLiteral(" 10.0.0.9 "), 123456, QString(), 0});
        QCOMPARE(out, parse(R"({"server_ip": "10.0.0.9", "server_port": 65535, "player_ip": "127.0.0.1", "warp": 1})"));
    }
};

QTEST_APPLESS_MAIN(TestDocumentRecords)
#include "tst_documentrecords.moc"
