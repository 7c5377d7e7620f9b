// A lidar tab's JSON: read tolerantly, written back to a fixed point, pictures embedded as
// PNG that other tools decode, and the unsafe inputs of a stored file refused.
#include <QtTest>

#include "lidar/LidarJson.h"
#include "lidar/LidarScanWidget.h"
#include "tests/lidar/lidar_tab_test_support.h"
#include "tests/lidar/lidar_test_support.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Looks up one value in what the tab would save now. The tab is written out anew at each call, so
// a test sees a setting only after it has passed through both the reader and the writer.
QJsonValue read(LidarTab &tab, const QString &path)
{
    // A path into the written JSON: "key", "key/0/key", ...
    QJsonValue v = tab.settingsJson();
    // A part that parses completely as an integer is an array index, anything else an object key:
    // "trigger_zones/0/radius" goes from object to array to element 0 to its radius. A key made
    // only of digits can't be reached this way. A missing key or an index past the end gives an
    // undefined value, so a wrong path fails the comparison instead of crashing.
    for (const QString &part : path.split(QLatin1Char('/'))) {
        bool index = false;
        const int i = part.toInt(&index);
        v = index ? v.toArray().at(i) : v.toObject().value(part);
    }
    return v;
}

// A stored mask with nothing but a name, so the reader has to fill in all the rest.
QJsonObject mask(const QString &name)
{
    return QJsonObject{{"name", name}};
}

} // namespace

// The slots share nothing: each one builds its own tabs, feeds them JSON through
// applySettingsJson() and checks either the members or the JSON written back. They can therefore
// run singly and in any order.
class TestLidarTabJson : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain() before it creates the application object, which makes this the
    // place for setup that has to come first.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void tolerantReading_data();
    void tolerantReading();
    void sensorsKey();
    void pinGridAndPoints();
    void idPass();
    void selectionFallsBack();
    void fixedPoint();
    void embeddedPictureDecodesElsewhere();
    void storedPicturesAreReadSafely();
};

// Each row holds a stored object, a path for read() and the value expected there after saving. A
// row with an empty "sensors" array keeps its object from being taken for the old form, in which
// the whole object describes one RPLIDAR.
void TestLidarTabJson::tolerantReading_data()
{
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("written");
    // The tolerance is kept to two decimals, so 0.123 comes back as 0.12.
    QTest::newRow("size tolerance 0.123") << QJsonObject{{"cluster_size_tolerance", 0.123}} << "cluster_size_tolerance"
                                          << QJsonValue(0.12);
    // A whole number out of range goes to the nearest bound, 500 to 240. Text and fractions are
    // not converted: "60" and 12.5 both give 30, neither 60 nor 12.
    QTest::newRow("rate 500") << QJsonObject{{"processing_rate_hz", 500}} << "processing_rate_hz" << QJsonValue(240);
    QTest::newRow("rate as text") << QJsonObject{{"processing_rate_hz", "60"}} << "processing_rate_hz" << QJsonValue(30);
    QTest::newRow("rate 12.5") << QJsonObject{{"processing_rate_hz", 12.5}} << "processing_rate_hz" << QJsonValue(30);
    QTest::newRow("columns 1") << QJsonObject{{"tuio_pin_warp_columns", 1}} << "tuio_pin_warp_columns" << QJsonValue(2);
    QTest::newRow("zoom 1000") << QJsonObject{{"viewport_zoom", 1000}} << "viewport_zoom" << QJsonValue(100);
    // Only a JSON boolean counts here; the text "true" leaves the output off.
    QTest::newRow("tuio bool as text") << QJsonObject{{"tuio_enabled", "true"}} << "tuio_enabled" << QJsonValue(false);
    QTest::newRow("mode 7") << QJsonObject{{"transform_mode", 7}} << "transform_mode" << QJsonValue(2);
    const auto zones = [](const QJsonObject &zone) { return QJsonObject{{"sensors", QJsonArray()}, {"trigger_zones", QJsonArray{zone}}}; };
    QTest::newRow("radius 0") << zones({{"radius", 0}}) << "trigger_zones/0/radius" << QJsonValue(0.01);
    // The protocol is matched without regard to case and written in lower case; an unknown one
    // becomes udp.
    QTest::newRow("protocol TCP") << zones({{"protocol", "TCP"}}) << "trigger_zones/0/protocol" << QJsonValue("tcp");
    QTest::newRow("protocol tcp6") << zones({{"protocol", "tcp6"}}) << "trigger_zones/0/protocol" << QJsonValue("udp");
    // Unlike the rate, a port out of range is not moved to the nearest bound: 70000 and 0 both
    // give 9000, while 65535, the highest valid port, is kept.
    QTest::newRow("port 70000") << zones({{"port", 70000}}) << "trigger_zones/0/port" << QJsonValue(9000);
    QTest::newRow("port 0") << zones({{"port", 0}}) << "trigger_zones/0/port" << QJsonValue(9000);
    QTest::newRow("port 65535") << zones({{"port", 65535}}) << "trigger_zones/0/port" << QJsonValue(65535);
    // An array element of the wrong type still yields a zone with default values, so the zones
    // after it keep their index. Sensors differ: sensorsKey() shows such an element being dropped.
    QTest::newRow("zone not an object") << QJsonObject{{"trigger_zones", QJsonArray{3}}, {"sensors", QJsonArray()}}
                                        << "trigger_zones/0/name" << QJsonValue("Trigger Zone 1");
    const auto curves = [](const QJsonArray &c) { return QJsonObject{{"sensors", QJsonArray()}, {"curves", c}}; };
    // A name made of "Curve", one blank and digits is rewritten to the longer form. The following
    // rows mark the limits of that rule: a trailing letter, a second blank or another prefix
    // leaves the name untouched.
    QTest::newRow("Curve 7") << curves({mask("Curve 7")}) << "curves/0/name" << QJsonValue("Curve Mask 7");
    QTest::newRow("Curve Mask 7") << curves({mask("Curve Mask 7")}) << "curves/0/name" << QJsonValue("Curve Mask 7");
    QTest::newRow("Curve 7a") << curves({mask("Curve 7a")}) << "curves/0/name" << QJsonValue("Curve 7a");
    QTest::newRow("two blanks") << curves({mask("Curve  7")}) << "curves/0/name" << QJsonValue("Curve  7");
    QTest::newRow("Rectangle Mask 2") << curves({mask("Rectangle Mask 2")}) << "curves/0/name" << QJsonValue("Rectangle Mask 2");
    // A negative scale is raised to the smallest one allowed; it is not mirrored to 2.
    QTest::newRow("scale -2") << curves({QJsonObject{{"scale_x", -2}}}) << "curves/0/scale_x" << QJsonValue(0.001);
    QTest::newRow("mask not an object") << curves({"x"}) << "curves/0/name" << QJsonValue("Curve Mask 1");
    QTest::newRow("bad colour") << curves({QJsonObject{{"color", "nope"}}}) << "curves/0/color" << QJsonValue("#ffffd723");
    // A point stored without handles gets them 0.3 to either side in x: for x = 1 that is 0.7 and
    // 1.3. With no stored position either, the mask takes its position from the outline, here x =
    // 1.
    const QJsonObject point{{"points", QJsonArray{QJsonObject{{"x", 1}, {"y", 2}}}}};
    QTest::newRow("in handle") << curves({point}) << "curves/0/points/0/in_x" << QJsonValue(0.7);
    QTest::newRow("out handle") << curves({point}) << "curves/0/points/0/out_x" << QJsonValue(1.3);
    QTest::newRow("position from outline") << curves({point}) << "curves/0/position_x_m" << QJsonValue(1.0);
    // An enabled output with no stored region creates the region. With no other object in the tab
    // it gets id 1000000.
    QTest::newRow("region from tuio_enabled") << QJsonObject{{"tuio_enabled", true}, {"sensors", QJsonArray()}}
                                              << "tuio_object_exists" << QJsonValue(true);
    QTest::newRow("new region id") << QJsonObject{{"tuio_enabled", true}, {"sensors", QJsonArray()}} << "tuio_object_id"
                                   << QJsonValue(1000000);
}

// Comparing QJsonValue objects checks the type along with the value: the text "30" would not pass
// for the number 30.
void TestLidarTabJson::tolerantReading()
{
    QFETCH(QJsonObject, stored);
    QFETCH(QString, path);
    QFETCH(QJsonValue, written);
    LidarTab tab;
    tab.applySettingsJson(stored);
    QCOMPARE(read(tab, path), written);
}

void TestLidarTabJson::sensorsKey()
{
    // Older files: the whole object is the settings of one RPLIDAR.
    LidarTab legacy;
    // There is no "sensors" key, so the object itself is the sensor. Its type is not stored and
    // must be filled in as rplidar.
    legacy.applySettingsJson(QJsonObject{{"host", "127.0.0.5"}, {"auto_connect", false}});
    QCOMPARE(int(legacy.sensors.size()), 1);
    QCOMPARE(legacy.sensors[0]->settings.value("host").toString(), QStringLiteral("127.0.0.5"));
    QCOMPARE(legacy.sensors[0]->settings.value("sensor_type").toString(), QStringLiteral("rplidar"));

    LidarTab tab;
    // The 7 between the two objects is dropped, which makes the visioscan sensor index 1. Neither
    // object names a port, so each gets the default of its type, 10940 or 3050.
    tab.applySettingsJson(QJsonObject{
        {"sensors", QJsonArray{QJsonObject{{"sensor_type", "hokuyo"}, {"object_id", 4}, {"disconnect_count", 3}}, 7,
                               QJsonObject{{"sensor_type", "visioscan"}, {"visible", false}}}}});
    QCOMPARE(int(tab.sensors.size()), 2);
    QCOMPARE(tab.sensors[0]->id, 4);
    QCOMPARE(tab.sensors[0]->disconnectCount, 3);
    QCOMPARE(tab.sensors[0]->settings.value("network_port").toInt(), 10940);
    QCOMPARE(tab.sensors[1]->settings.value("network_port").toInt(), 3050);
    QVERIFY(!tab.sensors[1]->visible);
    // The counter has to be past the stored id 4, or a sensor added later could be given the same
    // id.
    QVERIFY(tab.sensorIdCounter > 4);
    // Loading leaves no undo step.
    QVERIFY(tab.undoStack.isEmpty());

    LidarTab empty;
    // Whether the key is present decides, not whether the array has content: an empty array means
    // no sensors and does not fall back to the old form.
    empty.applySettingsJson(QJsonObject{{"sensors", QJsonArray()}});
    QVERIFY(empty.sensors.empty());
}

void TestLidarTabJson::pinGridAndPoints()
{
    // Nine points would fill a 3 x 3 grid, but 4 x 3 needs twelve. All nine lie in the centre, so
    // a stored point used by mistake would show.
    QJsonArray nine;
    for (int i = 0; i < 9; ++i)
        nine.append(QJsonObject{{"x", 0.5}, {"y", 0.5}});
    LidarTab tab;
    tab.applySettingsJson(QJsonObject{{"sensors", QJsonArray()}, {"tuio_pin_warp_columns", 4},
                                      {"tuio_pin_warp_rows", 3}, {"tuio_pin_warp_points", nine}});
    const QList<QPointF> pins = tab.scanView->tuioPinWarpPoints();
    // On a count mismatch the whole grid is laid out evenly, row by row. Index 1 is column 1 of 3
    // steps, x = 1/3; index 4 starts the second row, y = 1/2; index 11 is the far corner.
    QCOMPARE(pins.size(), 12);
    QCOMPARE(pins[1], QPointF(1.0 / 3.0, 0));
    QCOMPARE(pins[4], QPointF(0, 0.5));
    QCOMPARE(pins[11], QPointF(1, 1));
}

void TestLidarTabJson::idPass()
{
    LidarTab tab;
    tab.applySettingsJson(QJsonObject{
        {"sensors", QJsonArray{QJsonObject{{"object_id", -1}}, QJsonObject{{"object_id", 1}}}},
        {"curves", QJsonArray{QJsonObject{{"id", 1000005}}, QJsonObject{{"id", 1000005}}}}});
    // Visited sensors first: the -1 takes 1, the stored 1 is then a repeat and takes 2.
    QCOMPARE(tab.sensors[0]->id, 1);
    // Ids are settled in the order of the array, so a sensor with a valid stored id can still lose
    // it to an earlier one that needed a new id.
    QCOMPARE(tab.sensors[1]->id, 2);
    QCOMPARE(tab.masks[0].id, 1000005);
    // The first mask keeps the shared id and the repeat takes the next number; the counter must
    // then lie beyond both.
    QCOMPARE(tab.masks[1].id, 1000006);
    QVERIFY(tab.objectIdCounter >= 1000007);
}

void TestLidarTabJson::selectionFallsBack()
{
    LidarTab tab;
    tab.applySettingsJson(QJsonObject{{"sensors", QJsonArray{QJsonObject(), QJsonObject()}},
                                      {"curves", QJsonArray{QJsonObject()}},
                                      {"selected_curve", 5},
                                      {"selected_sensor", -1}});
    // Neither stored index is usable: there is one mask, so 5 is past the end, and -1 names no
    // sensor. The first sensor is selected instead. In the second tab the mask index is valid and
    // the sensor selection is cleared.
    QCOMPARE(tab.selectedSensorIndex, 0);
    QCOMPARE(tab.selectedCurveIndex, -1);
    LidarTab curve;
    curve.applySettingsJson(QJsonObject{{"sensors", QJsonArray{QJsonObject()}}, {"curves", QJsonArray{QJsonObject()}},
                                        {"selected_curve", 0}});
    QCOMPARE(curve.selectedCurveIndex, 0);
    QCOMPARE(curve.selectedSensorIndex, -1);
}

// Save, apply to a new tab, save again: the same bytes.
void TestLidarTabJson::fixedPoint()
{
    LidarTab tab;
    tab.addHokuyoSensor(QJsonObject{{"host", "127.0.0.3"}});
    tab.addRplidarSensor(QJsonObject());
    // This acts on the sensor selected at that moment, the RPLIDAR just added. Moved below the
    // next additions it could miss it; the last check of the test looks for 33.5 on sensor 1.
    tab.sensorTransform.rotation->setValue(33.5);
    tab.addCircleObject();
    tab.addCurveObject();
    tab.addTriggerZone();
    tab.addTuioObject();
    tab.addGuideImageObject(QStringLiteral("Plan"), QImage(8, 4, QImage::Format_RGB32), 3, 2.0, 1.0, QPointF(1, 2),
                            QString(), nullptr);
    tab.clusterDistanceSpin->setValue(0.77);
    tab.tuioPortSpin->setValue(4444);
    tab.scanView->zoom = 3.5;
    tab.scanView->viewCenter = QPointF(1.25, -2);
    tab.selectCurveObject(0);
    // QJsonObject keeps its keys sorted, so equal settings give equal bytes whatever order they
    // were inserted in.
    const QByteArray first = QJsonDocument(tab.settingsJson()).toJson(QJsonDocument::Compact);

    // The first read recomputes each mask's position from its outline; from then on the
    // bytes stay the same.
    LidarTab copy;
    copy.applySettingsJson(QJsonDocument::fromJson(first).object());
    const QByteArray second = QJsonDocument(copy.settingsJson()).toJson(QJsonDocument::Compact);
    LidarTab again;
    again.applySettingsJson(QJsonDocument::fromJson(second).object());
    QCOMPARE(QJsonDocument(again.settingsJson()).toJson(QJsonDocument::Compact), second);
    // Equal second and third saves alone would also result if the first read lost a setting, since
    // both would lack it. Comparing the first save with the second, without the masks, rules that
    // out.
    QJsonObject a = QJsonDocument::fromJson(first).object(), b = QJsonDocument::fromJson(second).object();
    a.remove("curves");
    b.remove("curves");
    QCOMPARE(b, a);
    QCOMPARE(copy.selectedCurveIndex, 0);
    QCOMPARE(copy.sensors[1]->settings.value("rotation_deg").toDouble(), 33.5);
}

void TestLidarTabJson::embeddedPictureDecodesElsewhere()
{
    // The sides differ, so a swap of width and height would show in the report.
    QImage picture(6, 3, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    LidarTab tab;
    tab.addGuideImageObject(QStringLiteral("Plan"), picture, -1, 2.0, 1.0, QPointF(), QString(), nullptr);
    QTemporaryDir dir;
    const QString jsonPath = dir.filePath(QStringLiteral("tab.json"));
    QFile file(jsonPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(tab.settingsJson()).toJson());
    // Closing flushes the buffered JSON to disk before another process reads it.
    file.close();

    const QString pngPath = dir.filePath(QStringLiteral("out.png"));
    QProcess shell;
    // The argument after the script becomes $0, the two paths $1 and $2. A pipeline returns the
    // status of its last command, so a failing jq is noticed only because pngcheck then rejects
    // the empty picture. The test needs sh, jq, base64 and pngcheck installed.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                       QStringLiteral("jq -r '.guide_images[0].png_base64' \"$1\" | base64 -d > \"$2\" && "
                                                      "pngcheck \"$2\""),
                                       QStringLiteral("sh"), jsonPath, pngPath});
    QVERIFY(shell.waitForFinished(20000));
    // Both streams are joined so that a failure message carries the complaint of whichever tool
    // failed.
    const QString report = QString::fromLocal8Bit(shell.readAllStandardOutput() + shell.readAllStandardError());
    QVERIFY2(shell.exitCode() == 0, qPrintable(report));
    QVERIFY2(report.startsWith(QStringLiteral("OK: ")) && report.contains(QStringLiteral("(6x3, ")), qPrintable(report));
    const QImage decoded(pngPath);
    // The last pixel of the 6 x 3 picture: a picture cut short would not have the colour there.
    QCOMPARE(decoded.pixelColor(5, 2), QColor(10, 200, 30));
}

void TestLidarTabJson::storedPicturesAreReadSafely()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    // Opening a FIFO for reading normally blocks until a writer opens it, and here none ever does.
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = lidarImagePngBase64(picture);
    // The file is 5 x 5 and the embedded picture 4 x 4, so the size of a loaded image tells which
    // source it came from.
    const QString file = writePicture(dir.path(), QStringLiteral("real.png"), QSize(5, 5));

    LidarTab tab;
    // A FIFO would block the load: it is passed over, the embedded picture is taken instead.
    tab.applySettingsJson(QJsonObject{
        {"sensors", QJsonArray()},
        {"guide_images",
         QJsonArray{QJsonObject{{"source_file_path", fifo}, {"png_base64", png}},
                    QJsonObject{{"source_file_path", fifo}},
                    QJsonObject{{"source_file_path", QString(file).replace('/', '\\')}},
                    QJsonObject{{"png_base64", "not base64 png"}}}}});
    // Two of the four entries survive: the first through its embedded picture and the third
    // through its file, whose backslashes are turned back into slashes. The FIFO with nothing
    // embedded and the text that is no PNG leave no object behind.
    QCOMPARE(tab.guideImages.size(), 2);
    QCOMPARE(tab.guideImages[0].image.size(), QSize(4, 4));
    QCOMPARE(tab.guideImages[1].image.size(), QSize(5, 5));
    QCOMPARE(tab.guideImages[1].sourceFilePath, file);
    // A directory is no regular file either and gives a null image.
    QVERIFY(lidarImageFromFile(dir.path()).isNull());
}

QTEST_MAIN(TestLidarTabJson)
#include "tst_lidartab_json.moc"
