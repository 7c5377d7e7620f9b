#include "guide/GuideJson.h"
#include "guide/GuideSettings.h"
#include "guide/JsonValueReaders.h"

#include <QtTest>

namespace {

QJsonObject parse(const char *text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture %s: %s", text, qPrintable(error.errorString()));
    return doc.object();
}

GuideSettings readOnDefault(const char *text)
{
    GuideSettings s;
    guideSettingsFromJson(s, parse(text));
    return s;
}

GuideSettings customised()
{
    GuideSettings s;
    s.real_width = 5000;
    s.pixel_height = 1080;
    s.col = 17;
    s.projector_count = 3;
    s.projector_count_y = 2;
    s.guide_pattern = 0;
    s.number_text_format = 5;
    s.font_scale = 1.75;
    s.projector_throw_ratio = 0.82;
    s.projector_auto_layout_overlap = 0.4;
    s.logo_opacity = 0.25;
    s.real_square = true;
    s.flip_h = true;
    s.rotate = true;
    s.display_number = false;
    s.projector_floor = true;
    s.document_custom_title = QStringLiteral("Hall \"A\"\n2nd line");
    s.document_title_background_color = QColor(1, 2, 3);
    s.explain = QStringLiteral("설명 text");
    s.work_path = QStringLiteral("/srv/show");
    s.logo_path = QStringLiteral("/tmp/logo.png");
    s.colors = {QColor(10, 20, 30), QColor(200, 100, 50)};
    GuideImageObject mask;
    mask.type = QStringLiteral("mask");
    mask.mask_shape = QStringLiteral("curve");
    mask.name = QStringLiteral("Stage");
    mask.center_x = 100.5;
    mask.width = 300;
    mask.base_width = 150;
    mask.height = 200;
    mask.base_height = 200;
    mask.fill_color = QColor(255, 0, 0, 128);
    mask.mask_inverse = true;
    mask.crop_left = 0.1;
    mask.visible = false;
    CurveMaskPoint p;
    p.anchor = QPointF(0.25, 0.5);
    p.inHandle = QPointF(0.2, 0.4);
    p.outHandle = QPointF(0.3, 0.6);
    p.handles_broken = false;
    p.handles_linear = true;
    mask.mask_curve_points = {p, CurveMaskPoint{}};
    GuideImageObject image;
    image.file_path = QStringLiteral("/data/a.png");
    image.width = 64;
    image.base_width = 64;
    image.height = 32;
    image.base_height = 32;
    image.opacity = 0.5;
    s.image_objects = {mask, image};
    return s;
}

bool sameLayer(const GuideImageObject &a, const GuideImageObject &b)
{
    return a.type == b.type && a.file_path == b.file_path && a.name == b.name
           && a.center_x == b.center_x && a.center_y == b.center_y && a.width == b.width
           && a.height == b.height && a.base_width == b.base_width && a.base_height == b.base_height
           && a.rotation_degrees == b.rotation_degrees && a.opacity == b.opacity
           && a.corner_radius == b.corner_radius && a.mask_shape == b.mask_shape
           && a.fill_color == b.fill_color && a.mask_inverse == b.mask_inverse
           && a.mask_wireframe == b.mask_wireframe && a.mask_u_lines == b.mask_u_lines
           && a.mask_v_lines == b.mask_v_lines && a.mask_wireframe_thickness == b.mask_wireframe_thickness
           && a.mask_curve_points == b.mask_curve_points && a.crop_left == b.crop_left
           && a.crop_top == b.crop_top && a.crop_right == b.crop_right && a.crop_bottom == b.crop_bottom
           && a.visible == b.visible;
}

} // namespace

class TestGuideJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lenientBool_data();
    void lenientBool();
    void lenientNumbers_data();
    void lenientNumbers();
    void writerKeySet();
    void roundTrip();
    void closedRingKey();
    void curvedWallKeys();
    void unknownKeysLeaveRecord();
    void readRules_data();
    void readRules();
    void legacyKeys_data();
    void legacyKeys();
    void colorsForms();
    void layerRead_data();
    void layerRead();
    void layerWriteClamps();
    void styleSubset();
    void storedGuideGetsPalette();
};

void TestGuideJson::lenientBool_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("expected");
    QTest::newRow("TRUE") << R"({"k":"TRUE"})" << false << true;
    QTest::newRow("padded True") << R"({"k":" True "})" << false << true;
    QTest::newRow("text 1") << R"({"k":"1"})" << false << true;
    QTest::newRow("yes") << R"({"k":"yes"})" << true << false;
    QTest::newRow("text 0") << R"({"k":"0"})" << true << false;
    QTest::newRow("text 01") << R"({"k":"01"})" << true << false;
    QTest::newRow("on") << R"({"k":"on"})" << true << false;
    QTest::newRow("empty text") << R"({"k":""})" << true << false;
    QTest::newRow("number 2") << R"({"k":2})" << false << true;
    QTest::newRow("number -1") << R"({"k":-1})" << false << true;
    QTest::newRow("number 0") << R"({"k":0})" << true << false;
    QTest::newRow("number 0.5") << R"({"k":0.5})" << true << false;
    QTest::newRow("out of int range") << R"({"k":3000000000})" << true << false;
    QTest::newRow("null keeps") << R"({"k":null})" << true << true;
    QTest::newRow("array keeps") << R"({"k":[1]})" << true << true;
    QTest::newRow("missing keeps") << R"({})" << true << true;
    QTest::newRow("bool") << R"({"k":false})" << true << false;
}

void TestGuideJson::lenientBool()
{
    QFETCH(QString, json);
    QFETCH(bool, start);
    bool target = start;
    readJsonBool(parse(json.toUtf8().constData()), QStringLiteral("k"), &target);
    QTEST(target, "expected");
}

void TestGuideJson::lenientNumbers_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<double>("expectedDouble"); // start value is -99
    QTest::addColumn<int>("expectedInt");
    QTest::addColumn<QString>("expectedString"); // start value is "start"
    QTest::newRow("3.5 text") << R"({"k":"3.5"})" << 3.5 << -99 << "3.5";
    QTest::newRow("padded 3.5 text") << R"({"k":" 3.5 "})" << 3.5 << -99 << " 3.5 ";
    QTest::newRow("decimal comma") << R"({"k":"3,5"})" << -99.0 << -99 << "3,5";
    QTest::newRow("unit suffix") << R"({"k":"3.5mm"})" << -99.0 << -99 << "3.5mm";
    QTest::newRow("bool") << R"({"k":true})" << -99.0 << -99 << "start";
    QTest::newRow("7") << R"({"k":7})" << 7.0 << 7 << "start";
    QTest::newRow("7.0") << R"({"k":7.0})" << 7.0 << 7 << "start";
    QTest::newRow("7.5") << R"({"k":7.5})" << 7.5 << -99 << "start";
    QTest::newRow("3e9") << R"({"k":3000000000})" << 3e9 << -99 << "start";
    QTest::newRow("text 12") << R"({"k":"12"})" << 12.0 << 12 << "12";
    QTest::newRow("text +12") << R"({"k":"+12"})" << 12.0 << 12 << "+12";
    QTest::newRow("hex text") << R"({"k":"0x10"})" << -99.0 << -99 << "0x10";
    QTest::newRow("exp text") << R"({"k":"1e3"})" << 1000.0 << -99 << "1e3";
    QTest::newRow("12.0 text") << R"({"k":"12.0"})" << 12.0 << -99 << "12.0";
    QTest::newRow("null") << R"({"k":null})" << -99.0 << -99 << "start";
    QTest::newRow("empty string") << R"({"k":""})" << -99.0 << -99 << "";
}

void TestGuideJson::lenientNumbers()
{
    QFETCH(QString, json);
    const QJsonObject o = parse(json.toUtf8().constData());
    double d = -99;
    int i = -99;
    QString s = QStringLiteral("start");
    readJsonDouble(o, QStringLiteral("k"), &d);
    readJsonInt(o, QStringLiteral("k"), &i);
    readJsonString(o, QStringLiteral("k"), &s);
    QTEST(d, "expectedDouble");
    QTEST(i, "expectedInt");
    QTEST(s, "expectedString");
}

void TestGuideJson::writerKeySet()
{
    const QJsonObject o = guideSettingsToJson(GuideSettings{});
    QCOMPARE(o.size(), 63);
    for (const char *legacy : {"ratio_enable", "even_number", "fontsize", "display_res", "projector_col",
                               "projector_row", "projector_rows", "projector_realpixel", "workpath"})
        QVERIFY2(!o.contains(QLatin1String(legacy)), legacy);
    QCOMPARE(o.value("document_title_background_color").toString(), QStringLiteral("#5b5b5b"));
    QVERIFY(o.value("pixel_width").isDouble());
    QVERIFY(o.value("image_objects").isArray());

    const QJsonObject layer = guideImageObjectToJson(GuideImageObject{});
    QCOMPARE(layer.size(), 25);
    QCOMPARE(layer.value("fill_color").toString(), QStringLiteral("#ff000000"));

    GuideSettings odd;
    odd.guide_pattern = 9;
    odd.number_text_format = 4;
    odd.logo_opacity = 3.0; // written as held
    const QJsonObject written = guideSettingsToJson(odd);
    QCOMPARE(written.value("guide_pattern").toInt(), 1);
    QCOMPARE(written.value("number_text_format").toInt(), 0);
    QCOMPARE(written.value("logo_opacity").toDouble(), 3.0);
}

void TestGuideJson::roundTrip()
{
    const GuideSettings original = customised();
    const QJsonObject json = guideSettingsToJson(original);
    // Through text too, as the project file stores it.
    const QJsonObject reparsed = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    GuideSettings back;
    guideSettingsFromJson(back, reparsed);
    QCOMPARE(guideSettingsToJson(back), json);
    QCOMPARE(back.document_custom_title, original.document_custom_title);
    QCOMPARE(back.explain, original.explain);
    QCOMPARE(back.colors, original.colors);
    QCOMPARE(back.image_objects.size(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY2(sameLayer(back.image_objects[i], original.image_objects[i]), qPrintable(QString::number(i)));
    QCOMPARE(back.image_objects[0].fill_color.alpha(), 128);
    QCOMPARE(json.value("image_objects").toArray().at(0).toObject().value("fill_color").toString(),
             QStringLiteral("#80ff0000"));
}

// A ring's guide says so in its own key; other guides are written without it and every
// guide without it reads as a flat one, as guides written before it did.
void TestGuideJson::closedRingKey()
{
    QVERIFY(!guideSettingsToJson(GuideSettings{}).contains(QLatin1String("projector_closed_ring")));
    GuideSettings ring;
    ring.projector_closed_ring = true;
    const QJsonObject written = guideSettingsToJson(ring);
    QCOMPARE(written.value("projector_closed_ring").toBool(), true);
    GuideSettings back;
    guideSettingsFromJson(back, QJsonDocument::fromJson(QJsonDocument(written).toJson()).object());
    QVERIFY(back.projector_closed_ring);
    QJsonObject older = written;
    older.remove(QStringLiteral("projector_closed_ring"));
    GuideSettings fresh;
    guideSettingsFromJson(fresh, older);
    QVERIFY(!fresh.projector_closed_ring);
}

// A partial cylinder wall's angle, the projectors' turn and their standing outside have their
// own keys, written only when set, so a flat guide is written as before and every guide
// without them reads as flat, unturned and seen from inside; values out of range are held to
// it.
void TestGuideJson::curvedWallKeys()
{
    const QJsonObject flat = guideSettingsToJson(GuideSettings{});
    QVERIFY(!flat.contains(QLatin1String("projector_arc_angle")));
    QVERIFY(!flat.contains(QLatin1String("projector_rotation_offset")));
    QVERIFY(!flat.contains(QLatin1String("projector_arc_outside")));
    GuideSettings wall;
    wall.projector_arc_angle = 180.0;
    wall.projector_rotation_offset = -30.0;
    wall.projector_arc_outside = true;
    const QJsonObject written = guideSettingsToJson(wall);
    QCOMPARE(written.value("projector_arc_angle").toDouble(), 180.0);
    QCOMPARE(written.value("projector_rotation_offset").toDouble(), -30.0);
    QCOMPARE(written.value("projector_arc_outside").toBool(), true);
    GuideSettings back;
    guideSettingsFromJson(back, QJsonDocument::fromJson(QJsonDocument(written).toJson()).object());
    QCOMPARE(back.projector_arc_angle, 180.0);
    QCOMPARE(back.projector_rotation_offset, -30.0);
    QVERIFY(back.projector_arc_outside);
    QJsonObject inside = written;
    inside.remove(QStringLiteral("projector_arc_outside"));
    GuideSettings older;
    guideSettingsFromJson(older, inside);
    QVERIFY(!older.projector_arc_outside);
    QCOMPARE(guideSettingsToJson(back), written);

    QJsonObject odd = written;
    odd.insert(QStringLiteral("projector_arc_angle"), -5.0);
    odd.insert(QStringLiteral("projector_rotation_offset"), 900.0);
    GuideSettings held;
    guideSettingsFromJson(held, odd);
    QCOMPARE(held.projector_arc_angle, 0.0);
    QCOMPARE(held.projector_rotation_offset, 360.0);
    odd.insert(QStringLiteral("projector_arc_angle"), 720.0);
    guideSettingsFromJson(held, odd);
    QCOMPARE(held.projector_arc_angle, 360.0);
}

void TestGuideJson::unknownKeysLeaveRecord()
{
    GuideSettings s = customised();
    const QJsonObject before = guideSettingsToJson(s);
    guideSettingsFromJson(s, parse(R"({"unknown": 5, "another": "x"})"));
    QVERIFY(s.document_custom_title.isEmpty());
    QJsonObject after = guideSettingsToJson(s);
    after.insert("document_custom_title", before.value("document_custom_title"));
    QCOMPARE(after, before);
}

void TestGuideJson::readRules_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("pattern 7") << R"({"guide_pattern":7})" << "guide_pattern" << QVariant(1);
    QTest::newRow("pattern -3") << R"({"guide_pattern":-3})" << "guide_pattern" << QVariant(0);
    QTest::newRow("format 4") << R"({"number_text_format":4})" << "number_text_format" << QVariant(0);
    QTest::newRow("format 2") << R"({"number_text_format":2})" << "number_text_format" << QVariant(3);
    QTest::newRow("format 9") << R"({"number_text_format":9})" << "number_text_format" << QVariant(5);
    QTest::newRow("overlap 1.2") << R"({"projector_auto_layout_overlap":1.2})"
                                 << "projector_auto_layout_overlap" << QVariant(0.95);
    QTest::newRow("opacity -1") << R"({"logo_opacity":-1})" << "logo_opacity" << QVariant(0.0);
    QTest::newRow("number TRUE ") << R"({"display_number":"TRUE "})" << "display_number" << QVariant(true);
    QTest::newRow("number yes") << R"({"display_number":"yes"})" << "display_number" << QVariant(false);
    QTest::newRow("number 0") << R"({"display_number":0})" << "display_number" << QVariant(false);
    QTest::newRow("number 2") << R"({"display_number":2})" << "display_number" << QVariant(true);
    QTest::newRow("number null") << R"({"display_number":null})" << "display_number" << QVariant(true);
    QTest::newRow("col 12.5") << R"({"col":12.5})" << "col" << QVariant(32);
    QTest::newRow("col text 12") << R"({"col":"12"})" << "col" << QVariant(12);
    QTest::newRow("width wrong type") << R"({"pixel_width":[1]})" << "pixel_width" << QVariant(1920);
    QTest::newRow("width huge") << R"({"pixel_width":1e12})" << "pixel_width" << QVariant(1920);
    QTest::newRow("width negative") << R"({"pixel_width":-50})" << "pixel_width" << QVariant(-50);
    QTest::newRow("title number") << R"({"document_custom_title":5})" << "document_custom_title" << QVariant("");
    QTest::newRow("explain number") << R"({"explain":5})" << "explain" << QVariant("");
    QTest::newRow("bad background") << R"({"document_title_background_color":"nope"})"
                                    << "document_title_background_color" << QVariant("#5b5b5b");
    QTest::newRow("svg background") << R"({"document_title_background_color":"blue"})"
                                    << "document_title_background_color" << QVariant("#0000ff");
    QTest::newRow("argb background") << R"({"document_title_background_color":"#80102030"})"
                                     << "document_title_background_color" << QVariant("#102030");
}

void TestGuideJson::readRules()
{
    QFETCH(QString, json);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const GuideSettings s = readOnDefault(json.toUtf8().constData());
    QCOMPARE(guideSettingsToJson(s).value(key).toVariant(), expected);
}

void TestGuideJson::legacyKeys_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("ratio_enable") << R"({"ratio_enable":false})" << "fixed_ratio" << QVariant(false);
    QTest::newRow("modern wins") << R"({"ratio_enable":false,"fixed_ratio":true})" << "fixed_ratio" << QVariant(true);
    QTest::newRow("even_number") << R"({"even_number":"0"})" << "even_multiple_of_4" << QVariant(false);
    QTest::newRow("fontsize") << R"({"fontsize":2.5})" << "font_scale" << QVariant(2.5);
    QTest::newRow("display_res") << R"({"display_res":false})" << "display_resolution" << QVariant(false);
    QTest::newRow("projector_col") << R"({"projector_col":4})" << "projector_count" << QVariant(4);
    QTest::newRow("projector_row") << R"({"projector_row":5})" << "projector_count_y" << QVariant(5);
    QTest::newRow("rows after row") << R"({"projector_row":5,"projector_rows":3})" << "projector_count_y" << QVariant(3);
    QTest::newRow("count_y wins") << R"({"projector_rows":3,"projector_count_y":2})" << "projector_count_y" << QVariant(2);
    QTest::newRow("realpixel") << R"({"projector_realpixel":true})" << "projector_real_pixel" << QVariant(true);
    QTest::newRow("workpath") << R"({"workpath":"C:/x"})" << "work_path" << QVariant("C:/x");
}

void TestGuideJson::legacyKeys()
{
    QFETCH(QString, json);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QCOMPARE(guideSettingsToJson(readOnDefault(json.toUtf8().constData())).value(key).toVariant(), expected);
}

void TestGuideJson::colorsForms()
{
    GuideSettings s = readOnDefault(R"({"colors":["#ff0000","not a colour",5,"#8000ff00","green"]})");
    QCOMPARE(s.colors.size(), 3);
    QCOMPARE(s.colors[0], QColor(255, 0, 0));
    QCOMPARE(s.colors[1].green(), 255);
    QCOMPARE(guideSettingsToJson(s).value("colors").toArray().at(1).toString(), QStringLiteral("#00ff00"));

    GuideSettings kept;
    kept.colors = {Qt::red};
    guideSettingsFromJson(kept, parse(R"({"colors":"#00ff00"})"));
    QCOMPARE(kept.colors.size(), 1); // not an array: left alone

    guideSettingsFromJson(kept, parse(R"({"image_objects":[1,{"type":"mask"},"x"]})"));
    QCOMPARE(kept.image_objects.size(), 1);
    QVERIFY(kept.image_objects[0].isMask());
}

void TestGuideJson::layerRead_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("empty type") << R"({})" << "type" << QVariant("image");
    QTest::newRow("padded Mask") << R"({"type":" Mask "})" << "type" << QVariant("mask");
    QTest::newRow("rectangle type") << R"({"type":"rectangle"})" << "type" << QVariant("image");
    QTest::newRow("trimmed path") << R"({"file_path":"  /a b.png "})" << "file_path" << QVariant("/a b.png");
    QTest::newRow("opacity 1.5") << R"({"opacity":1.5})" << "opacity" << QVariant(1.0);
    QTest::newRow("opacity text") << R"({"opacity":"0.3"})" << "opacity" << QVariant(1.0);
    QTest::newRow("radius -4") << R"({"corner_radius":-4})" << "corner_radius" << QVariant(0.0);
    QTest::newRow("u lines 900") << R"({"mask_u_lines":900})" << "mask_u_lines" << QVariant(512);
    QTest::newRow("u lines 7.5") << R"({"mask_u_lines":7.5})" << "mask_u_lines" << QVariant(12);
    QTest::newRow("v lines -4") << R"({"mask_v_lines":-4})" << "mask_v_lines" << QVariant(0);
    QTest::newRow("thickness 0") << R"({"mask_wireframe_thickness":0})" << "mask_wireframe_thickness" << QVariant(0.1);
    QTest::newRow("thickness 100") << R"({"mask_wireframe_thickness":100})" << "mask_wireframe_thickness" << QVariant(64.0);
    QTest::newRow("base from width") << R"({"width":300})" << "base_width" << QVariant(300.0);
    QTest::newRow("base 0 from width") << R"({"width":300,"base_width":0})" << "base_width" << QVariant(300.0);
    QTest::newRow("base kept") << R"({"width":300,"base_width":150})" << "base_width" << QVariant(150.0);
    QTest::newRow("narrow crop") << R"({"crop_left":0.6,"crop_right":0.6})" << "crop_right" << QVariant(1.0);
    QTest::newRow("narrow crop left") << R"({"crop_left":0.2,"crop_right":0.2005})" << "crop_left" << QVariant(0.0);
    QTest::newRow("crop 1.5") << R"({"crop_left":1.5})" << "crop_left" << QVariant(0.0);
    QTest::newRow("vertical stays") << R"({"crop_left":0.6,"crop_right":0.6,"crop_top":0.3})" << "crop_top" << QVariant(0.3);
    QTest::newRow("shape CIRCLE") << R"({"mask_shape":"CIRCLE"})" << "mask_shape" << QVariant("circle");
    QTest::newRow("shape unknown") << R"({"mask_shape":"blob"})" << "mask_shape" << QVariant("rectangle");
    QTest::newRow("bad fill") << R"({"fill_color":"nope"})" << "fill_color" << QVariant("#ff000000");
    QTest::newRow("short fill") << R"({"fill_color":"#f00"})" << "fill_color" << QVariant("#ffff0000");
    QTest::newRow("visible text") << R"({"visible":"false"})" << "visible" << QVariant(true);
}

void TestGuideJson::layerRead()
{
    QFETCH(QString, json);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const GuideImageObject layer = guideImageObjectFromJson(parse(json.toUtf8().constData()));
    QCOMPARE(guideImageObjectToJson(layer).value(key).toVariant(), expected);
}

void TestGuideJson::layerWriteClamps()
{
    GuideImageObject l;
    l.type = QStringLiteral("MASK");
    l.mask_u_lines = 1000;
    l.mask_wireframe_thickness = 100;
    l.crop_left = -0.5;
    l.mask_shape = QStringLiteral(" Curve");
    const QJsonObject o = guideImageObjectToJson(l);
    QCOMPARE(o.value("type").toString(), QStringLiteral("MASK")); // written as held
    QCOMPARE(o.value("mask_u_lines").toInt(), 512);
    QCOMPARE(o.value("mask_wireframe_thickness").toDouble(), 64.0);
    QCOMPARE(o.value("crop_left").toDouble(), 0.0);
    QCOMPARE(o.value("mask_shape").toString(), QStringLiteral("curve"));
    QCOMPARE(guideImageObjectFromJson(o).mask_u_lines, 512);

    const GuideImageObject points = guideImageObjectFromJson(
        parse(R"({"mask_curve_points":[5,{"ax":0.5,"ay":"3","handles_linear":true}]})"));
    QCOMPARE(points.mask_curve_points.size(), 2);
    QCOMPARE(points.mask_curve_points[0], CurveMaskPoint{});
    QVERIFY(points.mask_curve_points[0].handles_broken);
    QCOMPARE(points.mask_curve_points[1].anchor, QPointF(0.5, 0.0));
    QVERIFY(points.mask_curve_points[1].handles_broken);
    QVERIFY(points.mask_curve_points[1].handles_linear);
}

void TestGuideJson::styleSubset()
{
    const GuideSettings source = customised();
    const QJsonObject style = guideStyleToJson(source);
    QCOMPARE(style.size(), 27);
    QVERIFY(!style.contains("pixel_width"));
    QVERIFY(!style.contains("image_objects"));

    GuideSettings target;
    target.pixel_width = 800;
    applyGuideStyleJson(target, style);
    QCOMPARE(target.pixel_width, 800); // sizes are not part of a style
    QCOMPARE(target.guide_pattern, 0);
    QCOMPARE(target.number_text_format, 5);
    QCOMPARE(target.font_scale, 1.75);
    QVERIFY(target.real_square && target.flip_h && target.rotate && !target.display_number);
    QCOMPARE(target.logo_path, source.logo_path);
    QCOMPARE(target.colors, source.colors);
    QVERIFY(target.image_objects.isEmpty());

    // The style reader always replaces the palette.
    GuideSettings other;
    other.colors = {Qt::red};
    applyGuideStyleJson(other, parse(R"({"colors":"#00ff00"})"));
    QVERIFY(other.colors.isEmpty());
    other.colors = {Qt::red};
    applyGuideStyleJson(other, parse(R"({"display_res":false,"display_resolution":true,"fontsize":3,"logo_opacity":9})"));
    QVERIFY(other.colors.isEmpty());
    QVERIFY(other.display_resolution);
    QCOMPARE(other.font_scale, 1.0); // fontsize is not a style key
    QCOMPARE(other.logo_opacity, 1.0);
    applyGuideStyleJson(other, parse(R"({"display_res":false})"));
    QVERIFY(!other.display_resolution);
}

void TestGuideJson::storedGuideGetsPalette()
{
    const GuideSettings fresh = guideSettingsFromStoredJson(parse(R"({"col":4,"row":3})"));
    QCOMPARE(fresh.colors.size(), 12);
    const GuideSettings kept = guideSettingsFromStoredJson(parse(R"({"colors":["#010203"]})"));
    QCOMPARE(kept.colors.size(), 1);
    // Hostile sizes read without harm; the palette stays bounded.
    const GuideSettings hostile = guideSettingsFromStoredJson(
        parse(R"({"real_square":true,"real_square_width":0,"pixel_width":2147483647,"pixel_height":2147483647})"));
    QCOMPARE(hostile.cellCount(), 0);
    QVERIFY(hostile.colors.isEmpty());
}

QTEST_GUILESS_MAIN(TestGuideJson)
#include "tst_guidejson.moc"
