// The canvas tab and object records in JSON: defaults, tolerant readers, bounds, colours,
// the keys each object type writes, curve points read as tolerantly as the other keys, and a round trip that a
// second reader (python3) agrees with.
#include <QtTest>

#include "project/CanvasSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

class TestCanvasSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyTabReadsAsDefaults();
    void tabValues_data();
    void tabValues();
    void objectValues_data();
    void objectValues();
    void writtenKeysFollowTheType_data();
    void writtenKeysFollowTheType();
    void curvePointsAreReadTolerantly();
    void everyKindRoundTripsToIdenticalJson();
};

void TestCanvasSettings::emptyTabReadsAsDefaults()
{
    const CanvasTabSettings s = canvasTabSettingsFromJson(QJsonObject());
    QVERIFY(s.title.isEmpty());
    QCOMPARE(s.selectedGuideIndex, -1);
    QVERIFY(s.boundsDimensionsVisible && s.boundsResolutionVisible && s.titleVisible && s.documentTitleVisible);
    QVERIFY(!s.gridVisible && !s.ratioVisible && !s.snap && !s.documentExportSkipped);
    QCOMPARE(s.viewZoom, 180.0);
    QCOMPARE(s.backgroundColor, QColor(45, 45, 45));
    QCOMPARE(s.documentTitleBackgroundColor, QColor(91, 91, 91));
    QVERIFY(s.objects.isEmpty());
}

// One key of a tab object against what the record then holds, as text.
void TestCanvasSettings::tabValues_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mode 4 stays crop") << R"({"transform_mode":4})" << "mode" << "4";
    QTest::newRow("mode 5 is translate") << R"({"transform_mode":5})" << "mode" << "0";
    QTest::newRow("mode -1 is translate") << R"({"transform_mode":-1})" << "mode" << "0";
    QTest::newRow("mode as text") << R"({"transform_mode":" 2 "})" << "mode" << "2";
    QTest::newRow("background by name") << R"({"background_color":"blue"})" << "background" << "#0000ff";
    QTest::newRow("background no colour") << R"({"background_color":"nocolour"})" << "background" << "#2d2d2d";
    QTest::newRow("background not text") << R"({"background_color":7})" << "background" << "#2d2d2d";
    QTest::newRow("title background bad") << R"({"document_title_background_color":"x"})" << "titleBackground"
                                          << "#5b5b5b";
    QTest::newRow("title not text") << R"({"title":5})" << "title" << "";
    QTest::newRow("custom title not text") << R"({"document_custom_title":true})" << "customTitle" << "";
    QTest::newRow("zoom text") << R"({"view_zoom":"250.5"})" << "zoom" << "250.5";
    QTest::newRow("zoom bad text") << R"({"view_zoom":"250x"})" << "zoom" << "180";
    QTest::newRow("grid TRUE") << R"({"grid_visible":" TRUE "})" << "grid" << "1";
    QTest::newRow("grid number") << R"({"grid_visible":2})" << "grid" << "1";
    QTest::newRow("objects not array") << R"({"objects":{"a":1}})" << "objects" << "0";
    QTest::newRow("objects mixed") << R"({"objects":[{},5,"x",{}]})" << "objects" << "2";
}

void TestCanvasSettings::tabValues()
{
    QFETCH(QString, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const CanvasTabSettings s = canvasTabSettingsFromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    const QHash<QString, QString> values = {
        {QStringLiteral("mode"), QString::number(s.transformMode)},
        {QStringLiteral("background"), s.backgroundColor.name()},
        {QStringLiteral("titleBackground"), s.documentTitleBackgroundColor.name()},
        {QStringLiteral("title"), s.title},
        {QStringLiteral("customTitle"), s.documentCustomTitle},
        {QStringLiteral("zoom"), QString::number(s.viewZoom)},
        {QStringLiteral("grid"), QString::number(int(s.gridVisible))},
        {QStringLiteral("objects"), QString::number(s.objects.size())},
    };
    QCOMPARE(values.value(field), expected);
    // The writer keeps what the reader made of it.
    const CanvasTabSettings again = canvasTabSettingsFromJson(canvasTabSettingsToJson(s));
    QCOMPARE(again.transformMode, s.transformMode);
    QCOMPARE(again.backgroundColor, s.backgroundColor);
}

void TestCanvasSettings::objectValues_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("circle scale from |scale|") << R"({"scale_x":-2,"scale_y":4})" << "circle" << "3";
    QTest::newRow("circle scale floor") << R"({"scale_x":0,"scale_y":0})" << "circle" << "0.001";
    QTest::newRow("circle scale stored") << R"({"scale_x":2,"comment_circle_scale":0.5})" << "circle" << "0.5";
    QTest::newRow("crop equal resets") << R"({"crop_left":0.5,"crop_right":0.5})" << "cropH" << "0 1";
    QTest::newRow("crop out of range") << R"({"crop_left":-0.2,"crop_right":1.3})" << "cropH" << "0 1";
    QTest::newRow("crop too narrow") << R"({"crop_top":0.2,"crop_bottom":0.2005})" << "cropV" << "0 1";
    QTest::newRow("crop kept") << R"({"crop_left":0.25,"crop_right":0.75})" << "cropH" << "0.25 0.75";
    QTest::newRow("opacity text") << R"({"opacity":"0.5"})" << "opacity" << "0.5";
    QTest::newRow("opacity clamped") << R"({"opacity":3})" << "opacity" << "1";
    QTest::newRow("visible TRUE text") << R"({"visible":"TRUE"})" << "visible" << "1";
    QTest::newRow("visible number 0") << R"({"visible":0})" << "visible" << "0";
    QTest::newRow("font scale 0") << R"({"text_box_font_scale":0})" << "fontScale" << "0.1";
    QTest::newRow("font scale 500") << R"({"text_box_font_scale":500})" << "fontScale" << "100";
    QTest::newRow("alignment 7") << R"({"text_box_alignment":7})" << "align" << "2";
    QTest::newRow("alignment fraction") << R"({"text_box_alignment":1.5})" << "align" << "1";
    QTest::newRow("text colour name") << R"({"text_box_color":"red"})" << "textColor" << "#ff0000";
    QTest::newRow("text colour bad") << R"({"text_box_color":"nope"})" << "textColor" << "#ffffff";
    QTest::newRow("mask colour not text") << R"({"mask_color":12})" << "maskColor" << "#000000";
    QTest::newRow("mask colour alpha dropped") << R"({"mask_color":"#80112233"})" << "maskColor" << "#112233";
    QTest::newRow("name not text") << R"({"name":12})" << "name" << "";
    QTest::newRow("type capitals") << R"({"object_type":"Circle_Mask"})" << "type" << "Circle_Mask";
    QTest::newRow("missing type") << R"({})" << "type" << "";
    QTest::newRow("guide index text") << R"({"guide_index":"3"})" << "guide" << "3";
}

void TestCanvasSettings::objectValues()
{
    QFETCH(QString, json);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const CanvasObjectSettings s = canvasObjectSettingsFromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    const QHash<QString, QString> values = {
        {QStringLiteral("circle"), QString::number(s.commentCircleScale)},
        {QStringLiteral("cropH"), QStringLiteral("%1 %2").arg(s.cropLeft).arg(s.cropRight)},
        {QStringLiteral("cropV"), QStringLiteral("%1 %2").arg(s.cropTop).arg(s.cropBottom)},
        {QStringLiteral("opacity"), QString::number(s.opacity)},
        {QStringLiteral("visible"), QString::number(int(s.visible))},
        {QStringLiteral("fontScale"), QString::number(s.textBoxFontScale)},
        {QStringLiteral("align"), QString::number(s.textBoxAlignment)},
        {QStringLiteral("textColor"), s.textBoxColor.name()},
        {QStringLiteral("maskColor"), s.maskColor.name()},
        {QStringLiteral("name"), s.name},
        {QStringLiteral("type"), s.objectType},
        {QStringLiteral("guide"), QString::number(s.guideIndex)},
    };
    QCOMPARE(values.value(field), expected);
}

void TestCanvasSettings::writtenKeysFollowTheType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const QStringList comment = {"comment_text", "comment_circle_scale"};
    const QStringList text = {"text_box_text", "text_box_color"};
    const QStringList mask = {"mask_color", "mask_curve_points", "mask_curve_closed"};
    QTest::newRow("image") << "" << QStringList{"guide_index", "image_file_path"}
                           << (QStringList{"object_type"} + comment + text + mask);
    QTest::newRow("Comment with capital") << "Comment" << comment << (text + mask);
    QTest::newRow("text box") << "text_box" << text << (comment + mask);
    QTest::newRow("rectangle mask") << "rectangle_mask" << mask << (comment + text);
    QTest::newRow("other type") << "sticker" << QStringList{"object_type"} << (comment + text + mask);
}

void TestCanvasSettings::writtenKeysFollowTheType()
{
    QFETCH(QString, type);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    CanvasObjectSettings s;
    s.objectType = type;
    s.textBoxAlignment = 9;
    const QJsonObject o = canvasObjectSettingsToJson(s);
    for (const QString &key : present)
        QVERIFY2(o.contains(key), qPrintable(key));
    for (const QString &key : absent)
        QVERIFY2(!o.contains(key), qPrintable(key));
    if (type == QLatin1String("text_box"))
        QCOMPARE(o.value("text_box_alignment").toInt(), 2);
    if (type.endsWith(QLatin1String("_mask"))) {
        QVERIFY(o.value("mask_curve_points").isArray());
        QVERIFY(o.value("mask_curve_points").toArray().isEmpty());
    }
}

void TestCanvasSettings::curvePointsAreReadTolerantly()
{
    // Numbers and flags given as text count, as for every other canvas key; an element that
    // is not an object or a value that does not convert keeps the defaults.
    const QJsonObject o = QJsonDocument::fromJson(R"({"object_type":"curve_mask","mask_curve_points":
        [5, {"ax":"7","ay":4,"ix":" 1.5 ","iy":2,"ox":"x","oy":6,"handles_broken":"false","handles_linear":"TRUE"},
         {"ax":1,"handles_broken":0,"handles_linear":1}, {"handles_broken":"yes","handles_linear":"1"}]})")
                              .object();
    const CanvasObjectSettings s = canvasObjectSettingsFromJson(o);
    QCOMPARE(s.maskCurvePoints.size(), 4);
    const CurveMaskPoint &first = s.maskCurvePoints[0];
    QCOMPARE(first.anchor, QPointF(0, 0));
    QCOMPARE(first.outHandle, QPointF(0, 0));
    QVERIFY(first.handles_broken && !first.handles_linear);
    const CurveMaskPoint &second = s.maskCurvePoints[1];
    QCOMPARE(second.anchor, QPointF(7, 4));
    QCOMPARE(second.inHandle, QPointF(1.5, 2));
    QCOMPARE(second.outHandle, QPointF(0, 6));
    QVERIFY(!second.handles_broken && second.handles_linear);
    QVERIFY(!s.maskCurvePoints[2].handles_broken && s.maskCurvePoints[2].handles_linear);
    QVERIFY(!s.maskCurvePoints[3].handles_broken && s.maskCurvePoints[3].handles_linear);
}

void TestCanvasSettings::everyKindRoundTripsToIdenticalJson()
{
    CanvasTabSettings tab;
    tab.title = QStringLiteral("Hall A");
    tab.selectedGuideIndex = 1;
    tab.gridVisible = tab.ratioVisible = tab.snap = true;
    tab.documentCustomTitle = QStringLiteral("Page");
    tab.documentTitleBackgroundColor = QColor(10, 20, 30);
    tab.backgroundColor = QColor(1, 2, 3);
    tab.transformMode = 4;
    tab.viewZoom = 240.25;
    tab.viewPanX = -12.5;
    tab.viewPanY = 7;
    const QStringList types = {"", "", "comment", "text_box", "rectangle_mask", "circle_mask", "curve_mask"};
    for (int k = 0; k < types.size(); ++k) {
        CanvasObjectSettings o;
        o.objectType = types[k];
        o.guideIndex = k == 0 ? 1 : -1;
        o.imageFilePath = k == 1 ? QStringLiteral("/tmp/pictures/a b.png") : QString();
        o.name = QStringLiteral("Object %1").arg(k);
        o.translateX = 0.5 * k;
        o.translateY = -0.25 * k;
        o.rotation = 33.5;
        o.scaleX = 1.5;
        o.scaleY = 0.75;
        o.cropLeft = 0.1;
        o.cropRight = 0.9;
        o.opacity = 0.6;
        o.showWidthDimension = true;
        o.commentText = QStringLiteral("Note");
        o.commentCircleScale = 2;
        o.textBoxText = QStringLiteral("Line 1\nLine 2");
        o.textBoxBold = true;
        o.textBoxAlignment = 2;
        o.textBoxColor = QColor(200, 100, 50);
        o.maskColor = QColor(5, 6, 7);
        o.maskInverse = true;
        o.maskRound = 12;
        o.maskULines = 16;
        if (types[k] == QLatin1String("curve_mask")) {
            CurveMaskPoint p;
            p.anchor = QPointF(10, 20);
            p.inHandle = QPointF(5, 15);
            p.outHandle = QPointF(15, 25);
            p.handles_broken = false;
            o.maskCurvePoints = {p, p};
            o.maskCurveClosed = false;
        }
        tab.objects.append(o);
    }
    const QJsonObject first = canvasTabSettingsToJson(tab);
    const QByteArray text = QJsonDocument(first).toJson(QJsonDocument::Indented);
    const QJsonObject second = canvasTabSettingsToJson(canvasTabSettingsFromJson(QJsonDocument::fromJson(text).object()));
    QCOMPARE(QJsonDocument(second).toJson(), text);
    QCOMPARE(second.value("transform_mode").toInt(), 4);

    // A second reader agrees on what the file says.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("canvas.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QProcess process;
    process.start(python, {"-c", "import json,sys; t=json.load(open(sys.argv[1])); o=t['objects'];"
                                 "print(t['title'], t['transform_mode'], len(o), o[2]['comment_text'],"
                                 " float(o[6]['mask_curve_points'][1]['ox']), 'object_type' in o[0], o[3]['text_box_color'])",
                           file.fileName()});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
             QStringLiteral("Hall A 4 7 Note 15.0 False #c86432"));
}

QTEST_GUILESS_MAIN(TestCanvasSettings)
#include "tst_canvassettings.moc"
