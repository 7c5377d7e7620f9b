// Stored guides come from files anyone can write: whatever they hold, reading
// and rendering them must end in an image or a clean refusal.
#include "guide/DrawingFont.h"
#include "guide/GuideColors.h"
#include "guide/GuideJson.h"
#include "guide/GuideRenderer.h"
#include "guide/GuideSettings.h"

#include <QtTest>

class TestHostileGuides : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { embeddedUiFont(QFont()); }
    void readAndRender_data();
    void readAndRender();
};

void TestHostileGuides::readAndRender_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("renders");
    QTest::newRow("wrong types") << QByteArray(R"({"pixel_width":"wide","col":[],"row":{},"explain":7,
        "image_objects":{"a":1},"colors":"red","display_number":"maybe","font_scale":"big"})") << true;
    QTest::newRow("negative sizes") << QByteArray(R"({"pixel_width":-1920,"pixel_height":-5,"col":-3,
        "row":-9,"real_width":-1,"real_height":0,"real_square_width":-64})") << true;
    QTest::newRow("negative square cells") << QByteArray(R"({"real_square":true,"real_square_width":-64,
        "pixel_width":64,"pixel_height":64})") << true;
    QTest::newRow("huge sizes") << QByteArray(R"({"pixel_width":2147483647,"pixel_height":2147483647})") << false;
    QTest::newRow("huge grid") << QByteArray(R"({"pixel_width":64,"pixel_height":64,"col":2147483647,
        "row":2147483647})") << false;
    QTest::newRow("one pixel square cells") << QByteArray(R"({"real_square":true,"real_square_width":1,
        "pixel_width":256,"pixel_height":256})") << true;
    QTest::newRow("hostile layers") << QByteArray(R"({"pixel_width":64,"pixel_height":64,"image_objects":[
        {"type":"mask","mask_shape":"circle","width":1e308,"height":-1e308,"center_x":1e308,"mask_wireframe":true,
         "mask_u_lines":512,"mask_v_lines":512,"mask_wireframe_thickness":64},
        {"type":"mask","mask_shape":"curve","width":32,"height":32,"mask_curve_points":[1,2,{"ax":1e308}]},
        {"type":"mask","corner_radius":1000000,"width":10,"height":10,"rotation_degrees":1e300},
        {"type":"image","file_path":"/nonexistent/x.png","width":10,"height":10},
        {"type":"image","file_path":"/dev/zero","width":10,"height":10}]})") << true;
    QTest::newRow("not finite text") << QByteArray(R"({"font_scale":"nan","logo_opacity":"inf",
        "projector_throw_ratio":"-inf","pixel_width":32,"pixel_height":32})") << true;
}

void TestHostileGuides::readAndRender()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, renders);
    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(json, &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    const GuideSettings settings = guideSettingsFromStoredJson(object);
    QVERIFY(settings.colors.size() <= kMaxPaletteColors);
    QString error;
    const QImage image = renderGuideImage(settings, QImage(), QSize(), 0.7, QColor(), &error);
    QCOMPARE(!image.isNull(), renders);
    if (renders) {
        QCOMPARE(image.width(), std::max(settings.pixel_width, 4));
        QCOMPARE(image.height(), std::max(settings.pixel_height, 4));
    } else {
        QVERIFY(!error.isEmpty());
    }
}

QTEST_MAIN(TestHostileGuides)
#include "tst_hostileguides.moc"
