#include "guide/GuideColors.h"
#include "guide/GuideSettings.h"

#include <QtTest>

class TestGuideSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaults();
    void copiesAreIndependent();
    void cellCount_data();
    void cellCount();
    void applyMultipleOf4_data();
    void applyMultipleOf4();
    void divideRoundUp_data();
    void divideRoundUp();
    void normalizeNumberTextFormat_data();
    void normalizeNumberTextFormat();
    void normalizedMaskShape_data();
    void normalizedMaskShape();
    void paletteFollowsGrid_data();
    void paletteFollowsGrid();
    void paletteStyles();
    void hugeGridPaletteIsBounded();
    void fallbackCellColors_data();
    void fallbackCellColors();
    void storedColorWins();
    void gridLineColor();
    void interpolateColor_data();
    void interpolateColor();
    void cellLabels_data();
    void cellLabels();
    void letters_data();
    void letters();
};

void TestGuideSettings::defaults()
{
    const GuideSettings s;
    QCOMPARE(s.pixel_width, 1920);
    QCOMPARE(s.pixel_height, 1200);
    QCOMPARE(s.real_width, 1920);
    QCOMPARE(s.col, 32);
    QCOMPARE(s.row, 20);
    QCOMPARE(s.real_square_width, 64);
    QCOMPARE(s.guide_pattern, 1);
    QCOMPARE(s.number_text_format, 3);
    QCOMPARE(s.projector_auto_layout_overlap, 0.25);
    QCOMPARE(s.logo_opacity, 0.7);
    QCOMPARE(s.projector_throw_distance, 1920.0);
    QCOMPARE(s.work_path, QStringLiteral("D:/"));
    QCOMPARE(s.document_title_background_color, QColor(91, 91, 91));
    QVERIFY(s.fixed_ratio && s.even_multiple_of_4 && s.auto_col && s.display_number);
    QVERIFY(!s.real_square && !s.flip_h && !s.rotate && !s.display_projector_info);
    QVERIFY(s.projector_auto_layout_enabled && !s.projector_auto_layout_use_throw_distance);
    QVERIFY(s.colors.isEmpty() && s.image_objects.isEmpty());

    const GuideImageObject layer;
    QCOMPARE(layer.type, QStringLiteral("image"));
    QVERIFY(!layer.isMask());
    QCOMPARE(layer.mask_shape, QStringLiteral("rectangle"));
    QCOMPARE(layer.fill_color, QColor(0, 0, 0, 255));
    QCOMPARE(layer.mask_u_lines, 12);
    QCOMPARE(layer.mask_v_lines, 4);
    QCOMPARE(layer.crop_right, 1.0);
    QVERIFY(layer.visible);

    const CurveMaskPoint point;
    QVERIFY(point.handles_broken);
    QVERIFY(!point.handles_linear);
}

void TestGuideSettings::copiesAreIndependent()
{
    GuideSettings a;
    GuideImageObject layer;
    layer.mask_curve_points.append(CurveMaskPoint{});
    a.image_objects.append(layer);
    a.colors.append(Qt::red);
    GuideSettings b = a;
    b.image_objects[0].mask_curve_points[0].anchor = QPointF(0.5, 0.5);
    b.colors[0] = Qt::green;
    b.explain = QStringLiteral("changed");
    QCOMPARE(a.image_objects[0].mask_curve_points[0].anchor, QPointF());
    QCOMPARE(a.colors[0], QColor(Qt::red));
    QVERIFY(a.explain.isEmpty());
}

void TestGuideSettings::cellCount_data()
{
    QTest::addColumn<bool>("square");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("expected");
    QTest::newRow("grid default") << false << 1920 << 1200 << 64 << 32 << 20 << 640;
    QTest::newRow("grid zero counts") << false << 1920 << 1200 << 64 << 0 << -5 << 1;
    QTest::newRow("square 64") << true << 1920 << 1200 << 64 << 32 << 20 << 570;
    QTest::newRow("square edge 0 is 1px") << true << 1920 << 1200 << 0 << 1 << 1 << 1920 * 1200;
    QTest::newRow("square tiny image") << true << 1 << -10 << 64 << 1 << 1 << 1;
    QTest::newRow("grid overflow") << false << 1920 << 1200 << 64 << 100000 << 100000 << 0;
}

void TestGuideSettings::cellCount()
{
    QFETCH(bool, square);
    GuideSettings s;
    s.real_square = square;
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, edge);
    QFETCH(int, cols);
    QFETCH(int, rows);
    s.pixel_width = width;
    s.pixel_height = height;
    s.real_square_width = edge;
    s.col = cols;
    s.row = rows;
    QTEST(s.cellCount(), "expected");
}

void TestGuideSettings::applyMultipleOf4_data()
{
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("expected");
    QTest::newRow("1919") << 1919 << true << 1916;
    QTest::newRow("7") << 7 << true << 4;
    QTest::newRow("3") << 3 << true << 4;
    QTest::newRow("1920") << 1920 << true << 1920;
    QTest::newRow("0") << 0 << true << 0;
    QTest::newRow("-3") << -3 << true << 4;
    QTest::newRow("disabled") << 5 << false << 5;
}

void TestGuideSettings::applyMultipleOf4()
{
    QFETCH(int, pixels);
    QFETCH(bool, enabled);
    QTEST(::applyMultipleOf4(pixels, enabled), "expected");
}

void TestGuideSettings::divideRoundUp_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 1920 << 64 << 30;
    QTest::newRow("partial") << 1200 << 64 << 19;
    QTest::newRow("short") << 1 << 64 << 1;
    QTest::newRow("zero cell") << 10 << 0 << 10;
    QTest::newRow("no overflow") << std::numeric_limits<int>::max() << 2 << 1073741824;
}

void TestGuideSettings::divideRoundUp()
{
    QFETCH(int, length);
    QFETCH(int, cell);
    QTEST(::divideRoundUp(length, cell), "expected");
}

void TestGuideSettings::normalizeNumberTextFormat_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("expected");
    const int table[][2] = {{-7, 0}, {0, 0}, {1, 0}, {2, 3}, {3, 3}, {4, 0}, {5, 5}, {9, 5}};
    for (const auto &row : table)
        QTest::addRow("%d", row[0]) << row[0] << row[1];
}

void TestGuideSettings::normalizeNumberTextFormat()
{
    QFETCH(int, input);
    QTEST(::normalizeNumberTextFormat(input), "expected");
}

void TestGuideSettings::normalizedMaskShape_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded Circle") << " Circle " << "circle";
    QTest::newRow("CURVE") << "CURVE" << "curve";
    QTest::newRow("empty") << "" << "rectangle";
    QTest::newRow("ellipse") << "ellipse" << "rectangle";
    QTest::newRow("rect") << "rect" << "rectangle";
}

void TestGuideSettings::normalizedMaskShape()
{
    QFETCH(QString, name);
    QTEST(::normalizedMaskShape(name), "expected");
}

void TestGuideSettings::paletteFollowsGrid_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<bool>("square");
    QTest::newRow("default grid") << 1 << false;
    QTest::newRow("tarvolent grid") << 0 << false;
    QTest::newRow("default square") << 1 << true;
}

void TestGuideSettings::paletteFollowsGrid()
{
    QFETCH(int, pattern);
    QFETCH(bool, square);
    GuideSettings s;
    s.guide_pattern = pattern;
    s.real_square = square;
    s.ensureCellColors();
    QCOMPARE(s.colors.size(), s.cellCount());
    for (const QColor &c : std::as_const(s.colors))
        QCOMPARE(c.alpha(), 255);
    const QList<QColor> first = s.colors;
    s.ensureCellColors();
    QCOMPARE(s.colors, first); // already complete: left alone
    if (square)
        s.pixel_height += 64;
    else
        s.row += 1;
    QVERIFY(s.colors.size() != s.cellCount());
    s.ensureCellColors();
    QCOMPARE(s.colors.size(), s.cellCount());
}

void TestGuideSettings::paletteStyles()
{
    GuideSettings tarvolent;
    tarvolent.guide_pattern = 0;
    tarvolent.generateCellColors();
    for (int c = 0; c < tarvolent.col; ++c) {
        for (int r = 0; r < tarvolent.row; ++r) {
            const QColor color = tarvolent.colors.at(c * tarvolent.row + r);
            const bool light = (c + r) % 2 != 0;
            for (int channel : {color.red(), color.green(), color.blue()}) {
                if (light)
                    QVERIFY2(channel >= 90 && channel < 220, qPrintable(color.name()));
                else
                    QVERIFY2(channel >= 20 && channel < 70, qPrintable(color.name()));
            }
        }
    }

    GuideSettings gradient;
    gradient.generateCellColors();
    for (const QColor &color : std::as_const(gradient.colors)) {
        QVERIFY(color.hsvSaturation() >= 90 && color.hsvSaturation() <= 245);
        QVERIFY(color.value() >= 70 && color.value() <= 235);
    }
    // Corners keep the hue of their corner colour (purple top-left, green bottom-right).
    const int topLeftHue = gradient.colors.first().hsvHue();
    QVERIFY2(topLeftHue >= 270 && topLeftHue <= 330, qPrintable(QString::number(topLeftHue)));
    const int bottomRightHue = gradient.colors.last().hsvHue();
    QVERIFY2(bottomRightHue >= 100 && bottomRightHue <= 165, qPrintable(QString::number(bottomRightHue)));

    GuideSettings single;
    single.col = 1;
    single.row = 1;
    single.generateCellColors();
    QCOMPARE(single.colors.size(), 1);
}

void TestGuideSettings::hugeGridPaletteIsBounded()
{
    GuideSettings s;
    s.real_square = true;
    s.real_square_width = 0;
    s.pixel_width = 16384;
    s.pixel_height = 16384;
    s.ensureCellColors();
    QCOMPARE(s.colors.size(), kMaxPaletteColors);
    const QList<QColor> first = s.colors;
    s.ensureCellColors(); // the bounded palette counts as complete
    QCOMPARE(s.colors, first);
}

void TestGuideSettings::fallbackCellColors_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("default 0,0") << 1 << 0 << 0 << QColor(147, 29, 165);
    QTest::newRow("default 1,0") << 1 << 1 << 0 << QColor(173, 50, 186);
    QTest::newRow("tarvolent even") << 0 << 2 << 2 << QColor(42, 42, 42);
    QTest::newRow("tarvolent odd") << 0 << 2 << 3 << QColor(154, 154, 154);
}

void TestGuideSettings::fallbackCellColors()
{
    QFETCH(int, pattern);
    QFETCH(int, column);
    QFETCH(int, row);
    GuideSettings s;
    s.guide_pattern = pattern;
    QTEST(guideCellColor(column, row, 32, 20, s), "expected");
}

void TestGuideSettings::storedColorWins()
{
    GuideSettings s;
    s.colors = {Qt::red, Qt::green, Qt::blue};
    QCOMPARE(guideCellColor(0, 1, 32, 2, s), QColor(Qt::green)); // column-major: c * rows + r
    QCOMPARE(guideCellColor(1, 0, 32, 2, s), QColor(Qt::blue));
    // Beyond the end of a short palette the built-in colour is used.
    QCOMPARE(guideCellColor(1, 1, 32, 2, s), guideCellColor(1, 1, 32, 2, GuideSettings{}));
}

void TestGuideSettings::gridLineColor()
{
    GuideSettings s;
    QCOMPARE(guideGridLineColor(s), QColor(220, 220, 220, 133));
    s.guide_pattern = 0;
    QCOMPARE(guideGridLineColor(s), QColor(220, 220, 220, 255));
    s.guide_pattern = 7; // clamped to 1
    QCOMPARE(guideGridLineColor(s).alpha(), 133);
}

void TestGuideSettings::interpolateColor_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("t");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("half") << QColor(0, 0, 0) << QColor(255, 100, 3) << 0.5 << QColor(128, 50, 2);
    QTest::newRow("beyond") << QColor(0, 0, 0) << QColor(10, 20, 30) << 1.5 << QColor(10, 20, 30);
    QTest::newRow("below") << QColor(9, 9, 9) << QColor(10, 20, 30) << -1.0 << QColor(9, 9, 9);
    QTest::newRow("transparent inputs") << QColor(0, 0, 0, 128) << QColor(0, 0, 0, 128) << 0.3
                                        << QColor(0, 0, 0, 255);
}

void TestGuideSettings::interpolateColor()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, t);
    QTEST(::interpolateColor(a, b, t), "expected");
}

void TestGuideSettings::cellLabels_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number") << 3 << 0 << 0 << "1\n1";
    QTest::newRow("legacy 2 is number") << 2 << 4 << 9 << "10\n5";
    QTest::newRow("korean") << 0 << 0 << 0 << QStringLiteral("가1");
    QTest::newRow("legacy 4 is korean") << 4 << 1 << 2 << QStringLiteral("나3");
    QTest::newRow("english") << 5 << 0 << 0 << "A1";
    QTest::newRow("english AB10") << 5 << 27 << 9 << "AB10";
    QTest::newRow("korean cycle") << 0 << 60 << 0 << QStringLiteral("마21");
    QTest::newRow("out of range format") << 42 << 0 << 0 << "A1";
}

void TestGuideSettings::cellLabels()
{
    GuideSettings s;
    QFETCH(int, format);
    QFETCH(int, row);
    QFETCH(int, column);
    s.number_text_format = format;
    QTEST(guideCellLabel(row, column, s), "expected");
}

void TestGuideSettings::letters_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("korean");
    QTest::newRow("0") << 0 << "A" << QStringLiteral("가");
    QTest::newRow("25") << 25 << "Z" << QStringLiteral("터");
    QTest::newRow("26") << 26 << "AA" << QStringLiteral("퍼");
    QTest::newRow("55") << 55 << "BD" << QStringLiteral("후");
    QTest::newRow("56") << 56 << "BE" << QStringLiteral("가2");
    QTest::newRow("57") << 57 << "BF" << QStringLiteral("나2");
    QTest::newRow("112") << 112 << "DI" << QStringLiteral("가3");
    QTest::newRow("701") << 701 << "ZZ" << QStringLiteral("노13");
    QTest::newRow("702") << 702 << "AAA" << QStringLiteral("도13");
}

void TestGuideSettings::letters()
{
    QFETCH(int, index);
    QTEST(englishCellLetters(index), "english");
    QTEST(koreanRowName(index), "korean");
}

QTEST_GUILESS_MAIN(TestGuideSettings)
#include "tst_guidesettings.moc"
