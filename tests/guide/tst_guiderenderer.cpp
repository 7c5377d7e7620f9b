/*
 * Renders guides through renderGuideImage and checks the resulting pixels against colours worked
 * out by hand. A test starts from a stripped-down or single-coloured GuideSettings, turns on the
 * one feature it looks at, renders in memory, and samples points that lie just inside or just
 * outside the expected shape. The helpers in the unnamed namespace build those settings and
 * compare the pixels, and the data slots supply the table rows. The executable has a second role:
 * started with a special first argument, it prints two status texts and exits, which lets the
 * locale test run it as a child process under another environment.
 */
#include "guide/DrawingFont.h"
#include "guide/GuideColors.h"
#include "guide/GuideRenderer.h"
#include "guide/GuideSettings.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <QtConcurrent>
#include <QThread>
#include <QThreadPool>
#include <memory>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Red and green are zero here, so a white or red mark drawn over these cells shows up in channels
// that would otherwise stay at 0. The expected blend values in the tables below are computed from
// this colour.
const QColor kCellBlue(0, 0, 200);

// A guide that paints nothing but its cells, so every pixel tells which cell it is.
GuideSettings bareGuide(int width, int height, int columns, int rows)
{
    // The colour list and real_square are left at their defaults. Tests that need known cell
    // colours must fill the list themselves; those that don't get the renderer's built-in colours.
    GuideSettings settings;
    settings.pixel_width = width;
    settings.pixel_height = height;
    settings.col = columns;
    settings.row = rows;
    settings.display_real = false;
    settings.display_resolution = false;
    settings.display_outline = false;
    settings.display_explain = false;
    settings.display_square_status = false;
    settings.display_logo = false;
    settings.display_centerline = false;
    settings.display_crossline = false;
    settings.display_innerline = false;
    settings.display_cell_boundary = false;
    settings.display_number = false;
    settings.display_circle = false;
    return settings;
}

// Palette colour i is (i * 20, 255 - i * 20, 77): distinct for up to 12 cells.
QList<QColor> indexedPalette(int count)
{
    // For example, i = 3 gives (60, 195, 77). Neighbouring entries differ by 20 in red and in
    // green, well above the tolerances used here, so a cell that takes its neighbour's colour is
    // noticed.
    QList<QColor> colors;
    for (int i = 0; i < count; ++i)
        colors.append(QColor(i * 20, 255 - i * 20, 77));
    return colors;
}

// The grid is fixed at 4 x 2, so the eight equal colours fill it exactly. Tests that change the
// column or row count need their own colour list.
GuideSettings uniformGuide(int width, int height)
{
    GuideSettings settings = bareGuide(width, height, 4, 2);
    settings.colors = QList<QColor>(8, kCellBlue);
    return settings;
}

// Passes no logo and no error pointer. The default QSize() is invalid, which leaves the display
// size to the renderer; tests that need a logo, a logo opacity or the error text call
// renderGuideImage directly.
QImage render(const GuideSettings &settings, QSize displaySize = QSize())
{
    return renderGuideImage(settings, QImage(), displaySize, 1.0);
}

// Forces alpha to 255 so that the result can be compared with QColor::rgb(), which carries full
// alpha for opaque colours. A wrong alpha in the image therefore goes unnoticed through this
// helper.
QRgb pixel(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000u;
}

// The area is clipped to the image first, so a rectangle that sticks out is harmless and one that
// misses the image counts 0. The test function gets the raw pixel with its real alpha, unlike the
// value from pixel().
int countPixels(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(image.pixel(x, y)))
                ++count;
    return count;
}

// Loops over the size of a, so b must be at least as large. Alpha takes part in the comparison,
// and a difference of one step in one channel is enough to count a pixel.
int countDifferent(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

// The tolerance is per channel and inclusive: with 2, a red of 176 still matches 178 and 175 does
// not. It absorbs the rounding of alpha blending; alpha itself is not compared.
bool near(QRgb actual, const QColor &expected, int tolerance = 2)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance
           && std::abs(qGreen(actual) - expected.green()) <= tolerance
           && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

// Comparing these strings instead of raw QRgb numbers makes a failed QCOMPARE print readable
// channels. Alpha is dropped, so two colours that differ only in alpha compare as equal.
QString describe(QRgb c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// The centre and size are in guide pixels. Fields not set here, such as opacity, rotation,
// inversion and wireframe, keep the defaults of GuideImageObject, and the rows in masks_data()
// change them one at a time.
GuideImageObject maskLayer(const QString &shape, QPointF center, QSizeF size, const QColor &fill)
{
    GuideImageObject layer;
    layer.type = QStringLiteral("Mask");
    layer.mask_shape = shape;
    layer.center_x = center.x();
    layer.center_y = center.y();
    layer.width = size.width();
    layer.height = size.height();
    layer.fill_color = fill;
    return layer;
}

} // namespace

// Qt Test calls the private slots in declaration order, with initTestCase() first. A slot named
// like a test plus _data fills a table, and the test then runs once per row; the names and types
// given to QFETCH must match the columns added there.
class TestGuideRenderer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void imageSize_data();
    void imageSize();
    void cellColours_data();
    void cellColours();
    void squareCells_data();
    void squareCells();
    void labelsAppearOnlyWhenEnabled_data();
    void labelsAppearOnlyWhenEnabled();
    void labelsMirrorOnlyInSquareCellMode();
    void fittedTextUsesTheReferenceLabel();
    void boundaryLinesWithoutColumns();
    void overlayMarks_data();
    void overlayMarks();
    void resolutionTextPrintsTheDisplaySize();
    void sameBytesOnEveryThread_data();
    void sameBytesOnEveryThread();
    void squareStatusFollowsTheCells();
    void squareStatusTextFollowsTheSystemLocale();
    void logo_data();
    void logo();
    void masks_data();
    void masks();
    void circleWireframeIsStrokedOnTop();
    void maskPaths();
    void imageLayers_data();
    void imageLayers();
    void rotateGuideImageTurnsCounterClockwise();
    void everyWeightUsesTheEmbeddedFace();
    void refusesAbsurdSizes_data();
    void refusesAbsurdSizes();
    void survivesHostileValues_data();
    void survivesHostileValues();

private:
    // The directory and its contents are deleted when the test object is destroyed, so the path
    // below is valid for the whole run but not after it.
    QTemporaryDir files_;
    // Set once in initTestCase() and only read afterwards, by the image layer and hostile value
    // tests.
    QString halvesPng_;
};

void TestGuideRenderer::initTestCase()
{
    // Qt Test runs this slot before the test functions, so the call comes ahead of any text they
    // draw. The returned font is not needed here.
    embeddedUiFont(QFont());
    QVERIFY(files_.isValid());
    // 20 x 10: left half red, right half green.
    QImage halves(20, 10, QImage::Format_ARGB32);
    halves.fill(Qt::green);
    // The temporary painter is destroyed at the end of this statement, which finishes painting
    // before the image is saved below. A named painter would still be active on the image at that
    // point.
    QPainter(&halves).fillRect(0, 0, 10, 10, Qt::red);
    halvesPng_ = files_.filePath(QStringLiteral("halves.png"));
    // PNG is lossless, so the layer tests can expect pure red and pure green back from the file. A
    // failure in this slot makes Qt Test skip the test functions.
    QVERIFY(halves.save(halvesPng_));
}

void TestGuideRenderer::imageSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("default") << 1920 << 1200 << QSize(1920, 1200);
    QTest::newRow("4 x 4") << 4 << 4 << QSize(4, 4);
    QTest::newRow("2 x 2 becomes 4 x 4") << 2 << 2 << QSize(4, 4);
    QTest::newRow("1 x 1 becomes 4 x 4") << 1 << 1 << QSize(4, 4);
    // The two sides are raised to the minimum of 4 independently: -50 becomes 4 while 7 stays as
    // it is.
    QTest::newRow("negative") << -50 << 7 << QSize(4, 7);
    QTest::newRow("zero height") << 9 << 0 << QSize(9, 4);
}

void TestGuideRenderer::imageSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, expected);

    GuideSettings settings;  // every mark on, default 32 x 20 grid
    settings.pixel_width = width;
    settings.pixel_height = height;
    settings.explain = QStringLiteral("Stage left");
    settings.display_square_status = true;
    settings.display_circle = true;
    settings.display_crossline = true;
    settings.display_innerline = true;
    // Called after the grid is known and before rendering, so the run uses a stored palette rather
    // than the built-in fallback.
    settings.ensureCellColors();
    // A non-empty start value proves that a successful render clears the string. Had it started
    // empty, the last check would pass even if the renderer never touched it.
    QString error = QStringLiteral("stale");
    const QImage image = renderGuideImage(settings, QImage(), QSize(), 0.7, QColor(), &error);
    QCOMPARE(image.size(), expected);
    // The format is part of what callers get, also for the sizes that had to be raised to 4 x 4.
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QVERIFY(error.isEmpty());
}

void TestGuideRenderer::cellColours_data()
{
    QTest::addColumn<bool>("inverseX");
    QTest::addColumn<bool>("inverseY");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("paletteIndex");

    // 4 x 2 cells of 100 x 100 on 400 x 200; palette index = column * 2 + row.
    QTest::newRow("plain top-left") << false << false << false << QPoint(50, 50) << 0;
    // Qt's y axis points down, so row 1 is the lower row: column 0, row 1 gives index 0 * 2 + 1 =
    // 1.
    QTest::newRow("plain column 0 row 1") << false << false << false << QPoint(50, 150) << 1;
    QTest::newRow("plain column 3 row 0") << false << false << false << QPoint(350, 50) << 6;
    // x = 199 and y = 199 are the last pixels of column 1 and row 1, giving 1 * 2 + 1 = 3. A cell
    // boundary that is off by one pixel would show a different index here.
    QTest::newRow("plain cell edge") << false << false << false << QPoint(199, 199) << 3;
    QTest::newRow("inverse x") << true << false << false << QPoint(350, 50) << 0;
    QTest::newRow("inverse y") << false << true << false << QPoint(50, 150) << 0;
    QTest::newRow("inverse both") << true << true << false << QPoint(350, 150) << 0;
    QTest::newRow("flip") << false << false << true << QPoint(350, 50) << 0;
    // x = 250 is column 2 on screen, which is column 1 once mirrored over four columns; with row 1
    // the index is 1 * 2 + 1 = 3.
    QTest::newRow("flip column 1") << false << false << true << QPoint(250, 150) << 3;
    // Reversing the columns and then mirroring the picture puts column 0 back on the left.
    QTest::newRow("flip cancels inverse x") << true << false << true << QPoint(50, 50) << 0;
}

void TestGuideRenderer::cellColours()
{
    QFETCH(bool, inverseX);
    QFETCH(bool, inverseY);
    QFETCH(bool, flip);
    QFETCH(QPoint, at);
    QFETCH(int, paletteIndex);

    GuideSettings settings = bareGuide(400, 200, 4, 2);
    settings.colors = indexedPalette(8);
    settings.inverse_x = inverseX;
    settings.inverse_y = inverseY;
    settings.flip_h = flip;
    const QImage image = render(settings);
    // The comparison is exact, because a cell is opaque and nothing else is painted over it.
    QCOMPARE(describe(pixel(image, at.x(), at.y())),
             describe(settings.colors.at(paletteIndex).rgb()));
}

void TestGuideRenderer::squareCells_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<bool>("withPalette");
    QTest::addColumn<bool>("inverseX");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("expected");

    const QList<QColor> palette = indexedPalette(12);  // 4 x 3 square cells of 50
    // Column 1, row 0 with three rows per column gives 1 * 3 + 0 = 3.
    QTest::newRow("palette") << 200 << 150 << 50 << 1 << true << false << QPoint(75, 25)
                             << palette.at(3);
    // The point is in column 3, row 2. Reversed, that is column 0, so the index is 0 * 3 + 2 = 2.
    QTest::newRow("palette inverse x") << 200 << 150 << 50 << 1 << true << true << QPoint(175, 125)
                                       << palette.at(2);
    QTest::newRow("fallback dark") << 200 << 150 << 50 << 0 << false << false << QPoint(25, 25)
                                   << QColor(42, 42, 42);
    QTest::newRow("fallback light") << 200 << 150 << 50 << 0 << false << false << QPoint(75, 25)
                                    << QColor(154, 154, 154);
    // 180 / 50 leaves a fourth column that is only 30 pixels wide. It is still painted, and as
    // column 3 it takes the light colour like column 1 above.
    QTest::newRow("cut last column") << 180 << 150 << 50 << 0 << false << false << QPoint(179, 25)
                                     << QColor(154, 154, 154);
    // The one cell starts at the origin and covers the image even with reversed columns, so the
    // far corner must show the same dark colour as the first cell.
    QTest::newRow("one cell larger than the image")
        << 100 << 80 << 5000 << 0 << false << true << QPoint(99, 79) << QColor(42, 42, 42);
    // With cells one pixel wide, x = 3 is column 3 and therefore light. The image is 8 x 8, so
    // this makes just 64 cells; the same cell size on a large image is refused, as
    // refusesAbsurdSizes_data() shows.
    QTest::newRow("width 0 means 1-pixel cells")
        << 8 << 8 << 0 << 0 << false << false << QPoint(3, 0) << QColor(154, 154, 154);
}

void TestGuideRenderer::squareCells()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, cell);
    QFETCH(int, pattern);
    QFETCH(bool, withPalette);
    QFETCH(bool, inverseX);
    QFETCH(QPoint, at);
    QFETCH(QColor, expected);

    // The grid is set to 1 x 1 on purpose: the expected colours come out right only if square mode
    // derives its columns and rows from the cell width and ignores these counts.
    GuideSettings settings = bareGuide(width, height, 1, 1);
    settings.real_square = true;
    settings.real_square_width = cell;
    settings.guide_pattern = pattern;
    settings.inverse_x = inverseX;
    // Without a palette the list stays empty, which is what selects the fallback colours the dark
    // and light rows expect.
    if (withPalette)
        settings.colors = indexedPalette(12);
    const QImage image = render(settings);
    QCOMPARE(describe(pixel(image, at.x(), at.y())), describe(expected.rgb()));
}

void TestGuideRenderer::labelsAppearOnlyWhenEnabled_data()
{
    QTest::addColumn<bool>("squareMode");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QColor>("cellColour");

    QTest::newRow("grid, numbers, palette fallback")
        << false << int(NumberTextFormatNumber) << 1 << QColor(147, 29, 165);
    QTest::newRow("grid, korean names, dark cell")
        << false << int(NumberTextFormatKoreanCellName) << 0 << QColor(42, 42, 42);
    QTest::newRow("square cells, english names")
        << true << int(NumberTextFormatEnglishCellName) << 0 << QColor(42, 42, 42);
}

void TestGuideRenderer::labelsAppearOnlyWhenEnabled()
{
    QFETCH(bool, squareMode);
    QFETCH(int, format);
    QFETCH(int, pattern);
    QFETCH(QColor, cellColour);

    // 32 x 20 cells of 60 on 1920 x 1200, no stored palette: the built-in colours.
    GuideSettings settings = bareGuide(1920, 1200, 32, 20);
    settings.real_square = squareMode;
    // 1920 / 32 = 60 and 1200 / 20 = 60, so the first cell covers the same 60 x 60 pixels in grid
    // mode and in square mode.
    settings.real_square_width = 60;
    settings.guide_pattern = pattern;
    settings.number_text_format = format;
    const QRect firstCell(0, 0, 60, 60);

    const QImage without = render(settings);
    QCOMPARE(describe(pixel(without, 30, 30)), describe(cellColour.rgb()));
    // Alpha is forced to 255 here because countPixels() hands over the raw pixel. The lambda holds
    // a reference to cellColour, so it must not outlive this function.
    auto notCell = [&](QRgb c) { return (c | 0xff000000u) != cellColour.rgb(); };
    // This must be exactly 0: any stray mark in the cell would later be counted as label ink and
    // make the check with numbers turned on meaningless.
    QCOMPARE(countPixels(without, firstCell, notCell), 0);

    settings.display_number = true;
    const QImage with = render(settings);
    // The cell has 3600 pixels. A floor of 30 is low enough for thin glyphs in any of the formats
    // and still rules out a few stray pixels.
    QVERIFY(countPixels(with, firstCell, notCell) > 30);
    // The label stays inside its cell's horizontal margins.
    QCOMPARE(countPixels(with, QRect(0, 0, 3, 60), notCell), 0);
    if (pattern == 0) {
        // Fully covered glyph pixels show the opaque label colour itself.
        const QRgb label = guideGridLineColor(settings).rgb();
        // Antialiased edges mix the label colour with the cell colour and never match exactly, so
        // only solid glyph interiors are counted. A translucent label would give no match at all.
        QVERIFY(countPixels(with, firstCell, [&](QRgb c) { return (c | 0xff000000u) == label; })
                > 5);
    }
}

void TestGuideRenderer::labelsMirrorOnlyInSquareCellMode()
{
    // Label ink per pixel column: mirrored glyphs are rasterised afresh, so
    // they match a mirrored picture only roughly, but their columns line up.
    auto inkProfile = [](const QImage &image) {
        // Summing the red channel measures ink because the cells are blue with red at 0.
        // Collapsing the rows makes the profile insensitive to small vertical differences between
        // glyph shapes.
        QList<int> profile(image.width(), 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                profile[x] += qRed(image.pixel(x, y));
        return profile;
    };
    // Both lists must have equal length. The sum is 64-bit, so it has ample room for the
    // differences of 600 columns.
    auto distance = [](const QList<int> &a, const QList<int> &b) {
        qint64 sum = 0;
        for (int i = 0; i < a.size(); ++i)
            sum += std::abs(a[i] - b[i]);
        return sum;
    };
    // The same guide is drawn in both modes: 600 / 12 and 100 / 2 give 50 x 50 cells, equal to the
    // square width set below, so the modes differ in how they treat the labels and not in the
    // layout.
    for (const bool squareMode : {false, true}) {
        GuideSettings settings = bareGuide(600, 100, 12, 2);
        // With 24 equal colours for the 12 x 2 cells, mirroring cannot show in the cells
        // themselves, and any difference comes from the labels.
        settings.colors = QList<QColor>(24, kCellBlue);
        settings.real_square = squareMode;
        settings.real_square_width = 50;
        settings.number_text_format = NumberTextFormatEnglishCellName;
        settings.display_number = true;
        const QImage plain = render(settings);
        settings.flip_h = true;
        const QImage flipped = render(settings);
        if (squareMode) {
            const QList<int> ink = inkProfile(flipped);
            // The flipped labels must be more than four times closer to the mirrored picture than
            // to the plain one. Exact equality cannot be asked for, since glyphs drawn mirrored
            // get slightly different antialiasing.
            QVERIFY(distance(ink, inkProfile(plain.mirrored(true, false))) * 4
                    < distance(ink, inkProfile(plain)));
        } else {
            // In grid mode the labels neither move nor mirror, so the flipped picture equals the
            // plain one down to the last pixel.
            QCOMPARE(countDifferent(flipped, plain), 0);
        }
    }
}

void TestGuideRenderer::fittedTextUsesTheReferenceLabel()
{
    // Draws the text "1" in white on black and returns the height of its visible ink. The
    // reference varies while the drawn text and the box stay the same, so a change in height can
    // come only from the reference.
    auto labelHeight = [](const QString &reference) {
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setPen(Qt::white);
        drawFittedCellText(painter, GuideSettings(), QStringLiteral("1"), QRectF(0, 0, 120, 120),
                           reference);
        // Painting ends before the pixels are read, so the scan sees the finished image.
        painter.end();
        int top = image.height();
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qRed(image.pixel(x, y)) > 128) {
                    // Starting from the opposite ends, top falls and bottom rises with every
                    // bright pixel. If nothing were drawn the result would be -1 - 120 + 1 = -120,
                    // which the check alone > 10 rejects.
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    const int alone = labelHeight(QString());
    // The first line is sixteen digits wide, so a font that fits it in 120 pixels has to be much
    // smaller than one that fits a single digit.
    const int withWideReference = labelHeight(QStringLiteral("8888888888888888\n1"));
    QVERIFY(alone > 10);
    // The multiplication comes before the integer division, so little precision is lost: a height
    // of 80 gives a limit of 53.
    QVERIFY2(withWideReference < alone * 2 / 3,
             qPrintable(QStringLiteral("%1 vs %2").arg(withWideReference).arg(alone)));
}

void TestGuideRenderer::boundaryLinesWithoutColumns()
{
    // Zero columns must not lead to a division by zero when cell widths and line positions are
    // worked out. Two rows over 100 pixels put the inner horizontal line at y = 50.
    GuideSettings settings = bareGuide(100, 100, 0, 2);
    settings.display_cell_boundary = true;
    settings.display_number = true;
    const QImage image = render(settings);
    // No cell is painted, so the black background shows under the lines.
    QCOMPARE(describe(pixel(image, 30, 30)), describe(qRgb(0, 0, 0)));
    // A line is drawn at the left edge even though there are no columns.
    const QRgb line = pixel(image, 0, 30);
    QVERIFY2(near(line, QColor(49, 51, 53), 3), qPrintable(describe(line)));
    QVERIFY(near(pixel(image, 30, 50), QColor(49, 51, 53), 3));
    // A line in the middle would mean that the column count had been raised to two; the point must
    // stay background.
    QCOMPARE(describe(pixel(image, 50, 30)), describe(qRgb(0, 0, 0)));
}

void TestGuideRenderer::overlayMarks_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("expected");

    // Over the blue cells of a 400 x 200 guide.
    QTest::newRow("centre line, red") << "centerline" << 0 << QPoint(200, 20) << QColor(178, 0, 60);
    QTest::newRow("quarter line, red") << "centerline" << 0 << QPoint(99, 20) << QColor(178, 0, 60);
    // White at one half over blue: 255 * 0.5 = 127 in red and green, and 127.5 + 100 = 227 in
    // blue. Pattern 1 is what switches the line from red to white.
    QTest::newRow("centre line, white") << "centerline" << 1 << QPoint(20, 100)
                                        << QColor(127, 127, 227);
    // Two pixels from the centre the cell must be untouched, which bounds the width of the line.
    QTest::newRow("beside the line") << "centerline" << 0 << QPoint(202, 20) << kCellBlue;
    // White at 70 %: 178 in red and green, and 178.5 + 60 = 238 in blue. Together with the next
    // row this places the stroke over x = 1 and ends it before x = 6.
    QTest::newRow("outline") << "outline" << 0 << QPoint(1, 100) << QColor(178, 178, 238);
    QTest::newRow("inside the outline") << "outline" << 0 << QPoint(6, 100) << kCellBlue;
    // The values fit white at about 18 %: 46 in red and green, and 200 + 55 * 0.18 = 210 in blue.
    QTest::newRow("cross line") << "crossline" << 1 << QPoint(40, 40) << QColor(46, 46, 210);
    // x = 50 is the middle of the first 100-pixel cell. White at 20 % gives 51 in red and green,
    // and 200 + 55 * 0.2 = 211 in blue.
    QTest::newRow("inner line") << "innerline" << 0 << QPoint(50, 20) << QColor(51, 51, 211);
}

void TestGuideRenderer::overlayMarks()
{
    QFETCH(QString, mark);
    QFETCH(int, pattern);
    QFETCH(QPoint, at);
    QFETCH(QColor, expected);

    GuideSettings settings = uniformGuide(400, 200);
    settings.guide_pattern = pattern;
    // Exactly one mark is on per row, so a colour at the sampled point cannot come from two
    // overlapping marks.
    settings.display_centerline = mark == QLatin1String("centerline");
    settings.display_outline = mark == QLatin1String("outline");
    settings.display_crossline = mark == QLatin1String("crossline");
    settings.display_innerline = mark == QLatin1String("innerline");
    const QImage image = render(settings);
    const QRgb actual = pixel(image, at.x(), at.y());
    QVERIFY2(near(actual, expected, 3), qPrintable(describe(actual)));
}

void TestGuideRenderer::resolutionTextPrintsTheDisplaySize()
{
    GuideSettings settings = uniformGuide(400, 300);
    settings.display_resolution = true;
    settings.display_real = true;
    const QImage automatic = render(settings);
    // Without a display size the text shows the guide's own pixel size, so passing that same size
    // explicitly must change nothing.
    QCOMPARE(countDifferent(automatic, render(settings, QSize(400, 300))), 0);
    // A size with a zero side counts as not given: the text falls back to 400 x 300 instead of
    // printing a zero.
    QCOMPARE(countDifferent(automatic, render(settings, QSize(0, 300))), 0);
    // The printed numbers follow the argument while the image keeps its own size; countDifferent()
    // relies on that, as it walks both images over the size of the first.
    QVERIFY(countDifferent(automatic, render(settings, QSize(123, 45))) > 20);
    // The text lies in the upper third, the physical size below it.
    const QImage bare = render(uniformGuide(400, 300));
    QVERIFY(countDifferent(automatic.copy(0, 0, 400, 100), bare.copy(0, 0, 400, 100)) > 20);

    GuideSettings tiny = settings;
    tiny.pixel_width = 2;
    tiny.pixel_height = 2;
    // The texts are still switched on for this 2 x 2 guide, so text fitting has to cope with an
    // image of 4 x 4 pixels without failing.
    QCOMPARE(render(tiny).size(), QSize(4, 4));
}

void TestGuideRenderer::sameBytesOnEveryThread_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1920 x 1200") << 1920 << 1200;
    QTest::newRow("3840 x 2160") << 3840 << 2160;
    QTest::newRow("640 x 360") << 640 << 360;
}

// The renderer is pure: the same guide gives the same bytes whichever thread draws it (a
// thread of the pool, or the caller's own when the pool is busy) and whatever it drew
// before, with every text and label on.
void TestGuideRenderer::sameBytesOnEveryThread()
{
    QFETCH(int, width);
    QFETCH(int, height);
    GuideSettings settings;
    // Runs before the pixel size is changed and gives the guide a stored palette. The settings are
    // then copied or captured for the renders below, so they all use the same colours.
    settings.generateCellColors();
    settings.pixel_width = width;
    settings.pixel_height = height;
    settings.display_resolution = true;
    settings.display_real = true;
    settings.display_explain = true;
    settings.display_number = true;
    settings.display_square_status = true;
    settings.explain = QStringLiteral("Stage 무대 1");
    const QImage first = render(settings);
    QVERIFY(!first.isNull());
    // Also checks that giving the guide's own size as the display size is the same as giving none.
    QCOMPARE(render(settings, QSize(width, height)), first);

    // Other sizes of the same texts first, on the pool's threads, then this guide again.
    for (int scale : {2, 3}) {
        // A copy is changed, not settings itself, because the original is rendered again after the
        // loop. For 1920 x 1200 the two detours are 960 x 600 and 640 x 400.
        GuideSettings other = settings;
        other.pixel_width = width / scale;
        other.pixel_height = height / scale;
        QVERIFY(!render(other).isNull());
    }
    QCOMPARE(render(settings), first);

    // Several at once, on as many threads of the pool.
    QList<QFuture<QImage>> renders;
    // The lambda captures the settings by value, so the tasks share no object with this thread.
    // They are started before any result is awaited, which lets them overlap.
    for (int i = 0; i < 3; ++i)
        renders.append(QtConcurrent::run([settings] { return render(settings); }));
    for (QFuture<QImage> &future : renders)
        QCOMPARE(future.result(), first);

    // A thread of its own, which hands the drawing to the pool.
    QImage elsewhere;
    // The lambda writes to elsewhere by reference, so the image must outlive the thread and must
    // not be read until wait() has returned true.
    std::unique_ptr<QThread> thread(QThread::create([&] { elsewhere = render(settings); }));
    thread->start();
    QVERIFY(thread->wait(60000));
    QCOMPARE(elsewhere, first);
}

void TestGuideRenderer::squareStatusFollowsTheCells()
{
    // The 640 equal colours cover the largest grid used, 32 x 20, so neither the grid nor the mode
    // can be seen in the cells. Whatever differs between two of these images is the status mark.
    auto statusImage = [](int columns, int rows, bool squareMode) {
        GuideSettings settings = bareGuide(1920, 1080, columns, rows);
        settings.real_square = squareMode;
        settings.real_square_width = 500;
        settings.colors = QList<QColor>(32 * 20, kCellBlue);
        settings.display_square_status = true;
        return render(settings);
    };
    const QImage squareGrid = statusImage(32, 18, false);   // 60 x 60 cells
    // The 500-pixel cells do not divide 1920 x 1080 evenly, so the last column and row are cut
    // off; the status still has to report square.
    const QImage squareCells = statusImage(32, 18, true);   // always square
    const QImage notSquare = statusImage(32, 20, false);    // 60 x 54 cells
    QCOMPARE(countDifferent(squareGrid, squareCells), 0);
    // The two texts must really differ. Without this check the test would pass if the status were
    // never drawn.
    QVERIFY(countDifferent(squareGrid, notSquare) > 100);
    // The rows above y = 800 are identical, which confines the status mark to the bottom 280
    // pixels.
    QCOMPARE(countDifferent(squareGrid.copy(0, 0, 1920, 800), notSquare.copy(0, 0, 1920, 800)), 0);
}

void TestGuideRenderer::squareStatusTextFollowsTheSystemLocale()
{
    auto statusTexts = [](const QByteArray &locale) {
        QProcess process;
        // Starts from the full environment and replaces two variables, so library paths and the
        // like still reach the child. LC_ALL overrides the other locale variables, including any
        // set on the machine that runs the test.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        process.setProcessEnvironment(environment);
        // Starts this same executable again; the argument must match the one main() looks for.
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--print-square-status")});
        process.waitForFinished(30000);
        // The child writes UTF-8, so it is decoded as such here. If it cannot start or prints
        // nothing, the string is empty and the comparison fails.
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    QCOMPARE(statusTexts("ko_KR.UTF-8"), QStringLiteral("정사각형|정사각형 아님"));
    QCOMPARE(statusTexts("en_US.UTF-8"), QStringLiteral("Square|Not square"));
    QCOMPARE(statusTexts("C"), QStringLiteral("Square|Not square"));
}

void TestGuideRenderer::logo_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("realWidth");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<bool>("show");
    QTest::addColumn<QList<QPoint>>("logoAt");
    QTest::addColumn<QList<QPoint>>("cellAt");
    QTest::addColumn<QColor>("expected");

    // 800 x 600; landscape surface: large side 200, small side 120, centred on 200 and 600.
    QTest::newRow("landscape") << 800 << 1920 << 1.0 << true
                               << QList<QPoint>{{400, 300}, {301, 300}, {200, 300}, {600, 300}}
                               << QList<QPoint>{{400, 190}, {290, 300}, {200, 230}}
                               << QColor(255, 0, 255);
    // Portrait surface: large side W / 4 = 200 as well, small W / 8 = 100.
    QTest::newRow("portrait") << 800 << 500 << 1.0 << true
                              << QList<QPoint>{{400, 300}, {200, 300}}
                              << QList<QPoint>{{200, 240}, {400, 190}} << QColor(255, 0, 255);
    // Half magenta over blue: 127.5 in red becomes 128, and 127.5 + 100 = 227.5 becomes 228 in
    // blue.
    QTest::newRow("half opacity") << 800 << 1920 << 0.5 << true << QList<QPoint>{{400, 300}}
                                  << QList<QPoint>{} << QColor(128, 0, 228);
    // An opacity of 7 is limited to 1 and gives the plain logo colour.
    QTest::newRow("opacity above 1") << 800 << 1920 << 7.0 << true << QList<QPoint>{{400, 300}}
                                     << QList<QPoint>{} << QColor(255, 0, 255);
    QTest::newRow("hidden") << 800 << 1920 << 1.0 << false << QList<QPoint>{}
                            << QList<QPoint>{{400, 300}, {200, 300}} << QColor(255, 0, 255);
}

void TestGuideRenderer::logo()
{
    QFETCH(int, width);
    QFETCH(int, realWidth);
    QFETCH(double, opacity);
    QFETCH(bool, show);
    QFETCH(QList<QPoint>, logoAt);
    QFETCH(QList<QPoint>, cellAt);
    QFETCH(QColor, expected);

    GuideSettings settings = uniformGuide(width, 600);
    settings.real_width = realWidth;
    // The height is fixed, so realWidth alone picks the layout: 1920 against 1200 is landscape,
    // 500 against 1200 is portrait. The pixel size stays 800 x 600 in both cases.
    settings.real_height = 1200;
    settings.display_logo = show;
    QImage logo(50, 50, QImage::Format_ARGB32);
    logo.fill(QColor(255, 0, 255));
    const QImage image = renderGuideImage(settings, logo, QSize(), opacity);
    for (const QPoint &p : logoAt)
        QVERIFY2(near(pixel(image, p.x(), p.y()), expected),
                 qPrintable(describe(pixel(image, p.x(), p.y()))));
    for (const QPoint &p : cellAt)
        QCOMPARE(describe(pixel(image, p.x(), p.y())), describe(kCellBlue.rgb()));
}

void TestGuideRenderer::masks_data()
{
    QTest::addColumn<GuideImageObject>("layer");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<QList<QPoint>>("covered");
    QTest::addColumn<QList<QPoint>>("uncovered");
    QTest::addColumn<QColor>("coverColour");

    const QColor red(255, 0, 0);
    // Centred on (100, 100) with 80 x 40, it covers x from 60 to 140 and y from 80 to 120. The
    // sample points keep two or three pixels away from the edges to avoid antialiased pixels.
    const GuideImageObject rectangle = maskLayer(QStringLiteral("rectangle"), {100, 100},
                                                 {80, 40}, red);
    QTest::newRow("rectangle") << rectangle << false
                               << QList<QPoint>{{100, 100}, {62, 82}, {137, 117}}
                               << QList<QPoint>{{57, 100}, {100, 77}, {143, 100}} << red;

    GuideImageObject rotated = rectangle;
    // A quarter turn about the centre swaps the extents to x 80..120 and y 60..140, so (100, 137)
    // becomes covered and (135, 100) is freed.
    rotated.rotation_degrees = 90;
    QTest::newRow("rotated rectangle") << rotated << false
                                       << QList<QPoint>{{100, 137}, {100, 63}}
                                       << QList<QPoint>{{135, 100}, {65, 100}} << red;

    GuideImageObject rounded = rectangle;
    // The corner arc is centred on (75, 95). The point (61, 81) is 14 away from it on both axes,
    // about 19.8 in total and so outside the radius of 15.
    rounded.corner_radius = 15;
    QTest::newRow("rounded corners") << rounded << false << QList<QPoint>{{100, 100}, {62, 100}}
                                     << QList<QPoint>{{61, 81}, {139, 119}} << red;

    GuideImageObject inverse = rectangle;
    // Fills the whole guide outside the shape, not just the rest of the layer's box, which is why
    // (390, 190) is covered.
    inverse.mask_inverse = true;
    QTest::newRow("inverse rectangle") << inverse << false
                                       << QList<QPoint>{{10, 10}, {390, 190}, {57, 100}}
                                       << QList<QPoint>{{100, 100}, {62, 82}} << red;

    // The blanks and the capital letter in the name check that the shape is recognised after
    // trimming and without regard to case. With radius 50, (155, 55) is 45 away on both axes,
    // about 63.6, and so outside.
    const GuideImageObject circle = maskLayer(QStringLiteral(" Circle "), {200, 100}, {100, 100},
                                              red);
    QTest::newRow("circle") << circle << false << QList<QPoint>{{200, 100}, {152, 100}, {200, 148}}
                            << QList<QPoint>{{155, 55}, {245, 145}} << red;

    GuideImageObject inverseCircle = circle;
    inverseCircle.mask_inverse = true;
    QTest::newRow("inverse circle") << inverseCircle << false
                                    << QList<QPoint>{{155, 55}, {10, 10}}
                                    << QList<QPoint>{{200, 100}} << red;

    // A triangle: top centre, bottom right, bottom left of the layer.
    GuideImageObject curve = maskLayer(QStringLiteral("curve"), {100, 100}, {100, 100}, red);
    for (const QPointF p : {QPointF(0.5, 0), QPointF(1, 1), QPointF(0, 1)}) {
        // Points are given as fractions of the layer's box, so (0.5, 0) lands on (100, 50) and (1,
        // 1) on (150, 150). The handles sit on the anchor, which makes the segments straight.
        CurveMaskPoint point;
        point.anchor = point.inHandle = point.outHandle = p;
        point.handles_linear = true;
        point.handles_broken = false;
        curve.mask_curve_points.append(point);
    }
    QTest::newRow("curve") << curve << false << QList<QPoint>{{100, 120}, {55, 147}, {145, 147}}
                           << QList<QPoint>{{60, 60}, {140, 60}} << red;

    GuideImageObject shortCurve = curve;
    // Two points enclose no area, so nothing may be filled.
    shortCurve.mask_curve_points.resize(2);
    QTest::newRow("curve of two points") << shortCurve << false << QList<QPoint>{}
                                         << QList<QPoint>{{100, 120}} << red;

    // In a guide 400 wide, mirroring moves the centre from x = 100 to x = 300.
    QTest::newRow("flip mirrors layers") << rectangle << true << QList<QPoint>{{300, 100}}
                                         << QList<QPoint>{{100, 100}} << red;

    GuideImageObject half = rectangle;
    // Half red over blue: 127.5 becomes 128 in red, and half of 200 leaves 100 in blue.
    half.opacity = 0.5;
    QTest::newRow("half opacity") << half << false << QList<QPoint>{{100, 100}}
                                  << QList<QPoint>{{20, 20}} << QColor(128, 0, 100);

    GuideImageObject invalidFill = rectangle;
    invalidFill.fill_color = QColor();
    QTest::newRow("invalid fill is black") << invalidFill << false << QList<QPoint>{{100, 100}}
                                           << QList<QPoint>{{20, 20}} << QColor(0, 0, 0);

    GuideImageObject hidden = rectangle;
    hidden.visible = false;
    QTest::newRow("invisible") << hidden << false << QList<QPoint>{}
                               << QList<QPoint>{{100, 100}} << red;

    GuideImageObject noSize = rectangle;
    // An inverted mask with no area could be taken to cover the whole guide. The layer must be
    // skipped instead, hence the extra point at (10, 10).
    noSize.width = 0;
    noSize.mask_inverse = true;
    QTest::newRow("zero width") << noSize << false << QList<QPoint>{}
                                << QList<QPoint>{{100, 100}, {10, 10}} << red;
}

void TestGuideRenderer::masks()
{
    QFETCH(GuideImageObject, layer);
    QFETCH(bool, flip);
    QFETCH(QList<QPoint>, covered);
    QFETCH(QList<QPoint>, uncovered);
    QFETCH(QColor, coverColour);

    GuideSettings settings = uniformGuide(400, 200);
    settings.flip_h = flip;
    settings.image_objects = {layer};
    const QImage image = render(settings);
    for (const QPoint &p : covered)
        QVERIFY2(near(pixel(image, p.x(), p.y()), coverColour),
                 qPrintable(QStringLiteral("(%1,%2) %3").arg(p.x()).arg(p.y())
                                .arg(describe(pixel(image, p.x(), p.y())))));
    // Points outside the mask are compared exactly, since nothing may be blended there; covered
    // points get the small tolerance of near().
    for (const QPoint &p : uncovered)
        QVERIFY2(pixel(image, p.x(), p.y()) == kCellBlue.rgb(),
                 qPrintable(QStringLiteral("(%1,%2) %3").arg(p.x()).arg(p.y())
                                .arg(describe(pixel(image, p.x(), p.y())))));
}

void TestGuideRenderer::circleWireframeIsStrokedOnTop()
{
    // The wire colour must contrast with the fill: nearly black over a light fill, nearly white
    // over a dark one.
    for (const bool light : {true, false}) {
        GuideImageObject circle = maskLayer(QStringLiteral("circle"), {200, 100}, {160, 160},
                                            light ? QColor(240, 240, 200) : QColor(20, 20, 80));
        circle.mask_inverse = true;
        // The wires cross the hole that the inverted mask leaves open, so they have to be stroked
        // separately from the fill.
        circle.mask_wireframe = true;
        circle.mask_wireframe_thickness = 3;
        GuideSettings settings = uniformGuide(400, 200);
        settings.image_objects = {circle};
        const QImage image = render(settings);
        const QColor wire = light ? QColor(20, 20, 20) : QColor(245, 245, 245);
        // Spoke 0 runs from the centre along +x; the wire alpha 220 leaves a trace of what is under it.
        QVERIFY2(near(pixel(image, 240, 100), wire, 40), qPrintable(describe(pixel(image, 240, 100))));
        // The outer ellipse is stroked over the filled outside.
        QVERIFY(near(pixel(image, 280, 100), wire, 40));
        // Inside, between the wires, the cells stay visible.
        QCOMPARE(describe(pixel(image, 239, 110)), describe(kCellBlue.rgb()));
        QVERIFY(near(pixel(image, 10, 10), circle.fill_color));
    }
}

void TestGuideRenderer::maskPaths()
{
    // The box is centred on the origin: x from -20 to 20, y from -5 to 5.
    const QRectF rect(-20, -5, 40, 10);
    // The capitals check that shape names are matched without regard to case here too, not only in
    // a full render.
    const QPainterPath circle = guideLayerMaskPath(rect, QStringLiteral("CIRCLE"), 0, {});
    QCOMPARE(circle.elementCount(), 13);  // move + 4 cubic segments of 3 elements
    QVERIFY(std::abs(circle.boundingRect().width() - 40) < 1e-9);
    QVERIFY(std::abs(circle.boundingRect().height() - 10) < 1e-9);

    // Fewer than three points give an empty path, the same rule that the two-point curve in
    // masks_data() sees as an unpainted layer.
    QVERIFY(guideLayerMaskPath(rect, QStringLiteral("curve"), 0, {CurveMaskPoint(), CurveMaskPoint()})
                .isEmpty());

    // A negative radius counts as no rounding: the path is one move and four lines, five elements.
    const QPainterPath square = guideLayerMaskPath(rect, QStringLiteral("rectangle"), -5, {});
    QCOMPARE(square.boundingRect(), rect);
    QCOMPARE(square.elementCount(), 5);
    // The radius of 100 is far larger than the 10-pixel height. The path must still fill the box
    // exactly, with its corners cut away and its top middle kept, so the radius has to be limited
    // to the box.
    const QPainterPath rounded = guideLayerMaskPath(rect, QStringLiteral("ellipse"), 100, {});
    QCOMPARE(rounded.boundingRect(), rect);
    QVERIFY(rounded.elementCount() > 5);
    QVERIFY(!rounded.contains(QPointF(-19.5, -4.5)));
    QVERIFY(rounded.contains(QPointF(0, -4.5)));
}

void TestGuideRenderer::imageLayers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QRectF>("crop");  // left, top, right, bottom as x, y, width, height
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QList<QPoint>>("redAt");
    QTest::addColumn<QList<QPoint>>("greenAt");
    QTest::addColumn<QList<QPoint>>("cellAt");

    const QRectF full(0, 0, 1, 1);
    // Centred on (200, 100).
    QTest::newRow("own size") << "halves" << QSizeF(0, 0) << 0.0 << full << 1.0
                              << QList<QPoint>{{191, 96}, {199, 104}}
                              << QList<QPoint>{{200, 96}, {209, 104}}
                              << QList<QPoint>{{189, 100}, {211, 100}, {200, 94}};
    // 200 x 100 covers 100..300 across and 50..150 down.
    QTest::newRow("scaled") << "halves" << QSizeF(200, 100) << 0.0 << full << 1.0
                            << QList<QPoint>{{110, 60}} << QList<QPoint>{{290, 140}}
                            << QList<QPoint>{{95, 100}};
    // Half a turn swaps the colours, so the two points of the scaled row are expected the other
    // way round.
    QTest::newRow("rotated half a turn") << "halves" << QSizeF(200, 100) << 180.0 << full << 1.0
                                         << QList<QPoint>{{290, 140}} << QList<QPoint>{{110, 60}}
                                         << QList<QPoint>{};
    // Crop 0.25..0.75 across: the middle half of the image stays in the middle half.
    QTest::newRow("cropped") << "halves" << QSizeF(200, 100) << 0.0 << QRectF(0.25, 0, 0.75, 1)
                             << 1.0 << QList<QPoint>{{155, 100}, {185, 100}}
                             << QList<QPoint>{{215, 100}, {245, 100}}
                             << QList<QPoint>{{110, 100}, {290, 100}};
    // Left equals right, so the crop has no width; it is ignored rather than hiding the layer.
    QTest::newRow("empty crop draws the whole image")
        << "halves" << QSizeF(200, 100) << 0.0 << QRectF(0.6, 0, 0.6, 1) << 1.0
        << QList<QPoint>{{110, 100}} << QList<QPoint>{{290, 100}} << QList<QPoint>{};
    // A file that cannot be loaded leaves out its layer but does not fail the render.
    QTest::newRow("missing file") << "missing" << QSizeF(200, 100) << 0.0 << full << 1.0
                                  << QList<QPoint>{} << QList<QPoint>{}
                                  << QList<QPoint>{{110, 60}, {290, 140}};
    QTest::newRow("blank path") << "blank" << QSizeF(200, 100) << 0.0 << full << 1.0
                                << QList<QPoint>{} << QList<QPoint>{} << QList<QPoint>{{110, 60}};
    QTest::newRow("transparent") << "halves" << QSizeF(200, 100) << 0.0 << full << 0.0
                                 << QList<QPoint>{} << QList<QPoint>{}
                                 << QList<QPoint>{{110, 60}, {290, 140}};
}

void TestGuideRenderer::imageLayers()
{
    QFETCH(QString, file);
    QFETCH(QSizeF, size);
    QFETCH(double, rotation);
    QFETCH(QRectF, crop);
    QFETCH(double, opacity);
    QFETCH(QList<QPoint>, redAt);
    QFETCH(QList<QPoint>, greenAt);
    QFETCH(QList<QPoint>, cellAt);

    GuideImageObject layer;
    if (file == QLatin1String("halves"))
        layer.file_path = QStringLiteral("  ") + halvesPng_ + QStringLiteral(" ");
    else if (file == QLatin1String("missing"))
        layer.file_path = files_.filePath(QStringLiteral("missing.png"));
    else
        layer.file_path = QStringLiteral("   ");
    layer.center_x = 200;
    layer.center_y = 100;
    layer.width = size.width();
    layer.height = size.height();
    layer.rotation_degrees = rotation;
    layer.opacity = opacity;
    layer.crop_left = crop.x();
    layer.crop_top = crop.y();
    // The rectangle only carries four numbers through the table: its width and height hold the
    // right and bottom edges, not extents.
    layer.crop_right = crop.width();
    layer.crop_bottom = crop.height();

    GuideSettings settings = uniformGuide(400, 200);
    settings.image_objects = {layer};
    const QImage image = render(settings);
    for (const QPoint &p : redAt)
        QVERIFY2(near(pixel(image, p.x(), p.y()), Qt::red, 8),
                 qPrintable(describe(pixel(image, p.x(), p.y()))));
    for (const QPoint &p : greenAt)
        QVERIFY2(near(pixel(image, p.x(), p.y()), Qt::green, 8),
                 qPrintable(describe(pixel(image, p.x(), p.y()))));
    for (const QPoint &p : cellAt)
        QVERIFY2(pixel(image, p.x(), p.y()) == kCellBlue.rgb(),
                 qPrintable(describe(pixel(image, p.x(), p.y()))));
}

void TestGuideRenderer::rotateGuideImageTurnsCounterClockwise()
{
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // Two marked corners are enough to tell a quarter turn to the left from one to the right and
    // from a mirror image.
    image.setPixel(0, 0, qRgb(255, 0, 0));  // top-left
    image.setPixel(2, 0, qRgb(0, 255, 0));  // top-right
    const QImage turned = rotateGuideImage(image);
    // For a counter-clockwise turn (x, y) moves to (y, width - 1 - x): (0, 0) goes to (0, 2) and
    // (2, 0) goes to (0, 0).
    QCOMPARE(turned.size(), QSize(2, 3));
    QCOMPARE(describe(pixel(turned, 0, 2)), describe(qRgb(255, 0, 0)));  // now bottom-left
    QCOMPARE(describe(pixel(turned, 0, 0)), describe(qRgb(0, 255, 0)));  // now top-left
    // A null image passes through as null and must not crash.
    QVERIFY(rotateGuideImage(QImage()).isNull());
}

void TestGuideRenderer::refusesAbsurdSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("squareCell");  // 0: grid mode
    QTest::addColumn<QString>("reason");

    const int big = std::numeric_limits<int>::max();
    // This is just 4 million pixels, fewer than the 3840 x 2160 guide that renders elsewhere, so
    // the length of a side has to be limited on its own.
    QTest::newRow("too wide") << 40000 << 100 << 4 << 4 << 0 << "too large";
    QTest::newRow("too tall") << 100 << big << 4 << 4 << 0 << "too large";
    QTest::newRow("too many pixels") << 20000 << 20000 << 4 << 4 << 0 << "too large";
    QTest::newRow("two billion columns") << 1920 << 1200 << 2000000000 << 1 << 0 << "too fine";
    // The product of the two counts is about 4.6e18. It overflows 32 bits, so the check has to
    // multiply in a wider type or the count could wrap to a harmless-looking number.
    QTest::newRow("largest grid") << 1920 << 1200 << big << big << 0 << "too fine";
    // 1,001,000 cells on 1,000,000 pixels, just over one cell per pixel.
    QTest::newRow("grid finer than the pixels") << 1000 << 1000 << 1001 << 1000 << 0 << "too fine";
    // 2048 * 2049 = 4,196,352 cells, with about four pixels for each on this image, so the refusal
    // comes from the cell count and not from the pixel size.
    QTest::newRow("more cells than a palette") << 4096 << 4096 << 2048 << 2049 << 0 << "too fine";
    // 3840 * 2160 gives about 8.3 million cells. The 4 x 4 grid is harmless, so the count must be
    // taken from the square cells.
    QTest::newRow("1-pixel square cells on 4K") << 3840 << 2160 << 4 << 4 << 1 << "too fine";
}

void TestGuideRenderer::refusesAbsurdSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, squareCell);
    QFETCH(QString, reason);

    GuideSettings settings;
    settings.real_square = squareCell > 0;
    settings.real_square_width = squareCell;
    settings.pixel_width = width;
    settings.pixel_height = height;
    settings.col = columns;
    settings.row = rows;
    QString error;
    const QImage image = renderGuideImage(settings, QImage(), QSize(), 0.7, QColor(), &error);
    QVERIFY(image.isNull());
    // Checking the reason keeps a row from passing because it was refused by a different limit.
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The caller may leave the reason out.
    QVERIFY(renderGuideImage(settings, QImage(), QSize(), 0.7).isNull());
}

void TestGuideRenderer::survivesHostileValues_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("negative grid") << "negative grid";
    QTest::newRow("fine grid on a tiny image") << "fine grid";
    QTest::newRow("huge square cells") << "huge square cells";
    QTest::newRow("negative square cells") << "negative square cells";
    QTest::newRow("huge font scale") << "huge font scale";
    QTest::newRow("nan font scale") << "nan font scale";
    QTest::newRow("huge layer") << "huge layer";
    QTest::newRow("nan layer") << "nan layer";
    QTest::newRow("infinite layer") << "infinite layer";
    QTest::newRow("nan logo opacity") << "nan logo opacity";
}

void TestGuideRenderer::survivesHostileValues()
{
    QFETCH(QString, what);
    GuideSettings settings;
    settings.pixel_width = 64;
    settings.pixel_height = 48;
    settings.display_circle = true;
    settings.display_crossline = true;
    settings.display_innerline = true;
    settings.explain = QStringLiteral("x");
    QImage logo(8, 8, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    double logoOpacity = 0.7;
    // Comparisons with NaN are false, so a limit written as a plain comparison can let it through;
    // the NaN rows exercise that.
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    GuideImageObject mask = maskLayer(QStringLiteral("circle"), {32, 24}, {10, 10}, Qt::red);
    mask.mask_wireframe = true;
    mask.mask_inverse = true;
    GuideImageObject image;
    image.file_path = halvesPng_;

    if (what == QLatin1String("negative grid")) {
        settings.col = -5;
        settings.row = -7;
    } else if (what == QLatin1String("fine grid")) {
        settings.pixel_width = settings.pixel_height = 4;
        // 262,144 cells on 16 pixels must still render. More cells than pixels is therefore not
        // enough for a refusal; compare the rows of refusesAbsurdSizes_data().
        settings.col = settings.row = 512;
    } else if (what == QLatin1String("huge square cells")) {
        settings.real_square = true;
        settings.real_square_width = std::numeric_limits<int>::max();
        // With a single cell of the largest int width, reversing both axes must not overflow when
        // positions are computed.
        settings.inverse_x = settings.inverse_y = true;
    } else if (what == QLatin1String("negative square cells")) {
        settings.real_square = true;
        settings.real_square_width = -100;
    } else if (what == QLatin1String("huge font scale")) {
        settings.font_scale = 1e12;
    } else if (what == QLatin1String("nan font scale")) {
        settings.font_scale = nan;
    } else if (what == QLatin1String("huge layer")) {
        mask.width = mask.height = 1e15;
        image.width = image.height = 1e15;
        image.center_x = -1e12;
    } else if (what == QLatin1String("nan layer")) {
        mask.center_x = nan;
        mask.rotation_degrees = nan;
        mask.mask_wireframe_thickness = nan;
        image.width = nan;
        image.rotation_degrees = nan;
        image.crop_left = nan;
    } else if (what == QLatin1String("infinite layer")) {
        mask.width = inf;
        mask.corner_radius = inf;
        // Switches from the circle to the rectangle, the shape that the infinite corner radius
        // applies to.
        mask.mask_shape = QStringLiteral("rectangle");
        image.center_y = inf;
        image.width = inf;
    } else {
        // The remaining row leaves both layers at ordinary values, so only the opacity is
        // abnormal.
        logoOpacity = nan;
    }
    settings.image_objects = {mask, image};
    const QImage result = renderGuideImage(settings, logo, QSize(), logoOpacity);
    QVERIFY(!result.isNull());
    // The layers and the font must not influence the image size; only the minimum of 4 pixels
    // applies.
    QCOMPARE(result.size(), QSize(std::max(settings.pixel_width, 4),
                                  std::max(settings.pixel_height, 4)));
}

void TestGuideRenderer::everyWeightUsesTheEmbeddedFace()
{
    // Texts at normal weight must not fall back to a lighter system face.
    for (int weight : {400, 700}) {
        // QFontInfo describes the font that was actually resolved, while QFont would just repeat
        // the request and hide a fallback.
        const QFontInfo info(guideFont(40, weight));
        // Both weights must resolve to the same style, so asking for 400 does not give a lighter
        // face.
        QCOMPARE(info.styleName(), QStringLiteral("ExtraBold"));
        QCOMPARE(info.pixelSize(), 40);
    }
}

int main(int argc, char **argv)
{
    // Helper mode for the locale test: the system locale is read from this
    // process's environment.
    if (argc > 1 && qstrcmp(argv[1], "--print-square-status") == 0) {
        const QByteArray text = (squareStatusText(false) + QLatin1Char('|')
                                 + squareStatusText(true)).toUtf8();
        // Writes the exact byte count with no line break. This path returns before QApplication is
        // created, so the child needs no display.
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    // Created before the tests run, because fonts and text drawing need a QApplication. The usual
    // Qt Test options still work, since the arguments are passed on to qExec().
    QApplication app(argc, argv);
    TestGuideRenderer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guiderenderer.moc"
