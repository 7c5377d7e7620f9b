#include "guide/DrawingFont.h"
#include "guide/GuideSettings.h"
#include "guide/ProjectorLayout.h"
#include "guide/ProjectorLayoutOverview.h"

#include <QPainter>
#include <QtTest>

#include <cmath>

namespace {

const QColor kBackground(60, 60, 60);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// Left half red, right half blue, so placement and quarter turns both show.
QImage twoToneGuide(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBlue);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, kRed);
    return image;
}

// Neither red nor white, so texts can be told from the guide.
QImage darkGuide(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 20, 120));
    return image;
}

// No text, no projectors: only the guide on the background.
GuideSettings plainSettings()
{
    GuideSettings s;
    s.display_final_resolution_info = false;
    s.explain.clear();
    return s;
}

bool near(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

#define COMPARE_PIXEL(image, x, y, expected)                                                  \
    do {                                                                                      \
        const QColor actual_ = (image).pixelColor((x), (y));                                  \
        QVERIFY2(near(actual_, (expected)),                                                   \
                 qPrintable(QStringLiteral("(%1, %2): %3, expected %4")                       \
                                .arg(x)                                                       \
                                .arg(y)                                                       \
                                .arg(describe(actual_), describe(expected))));                \
    } while (false)

bool isWhite(const QColor &c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

bool isRed(const QColor &c)
{
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

bool isGreenTinted(const QColor &c)
{
    return c.green() > c.red() + 15 && c.green() > c.blue() + 15;
}

// Rows [first, last] of the image that hold at least one pixel matching.
QPair<int, int> rowsMatching(const QImage &image, bool (*match)(const QColor &))
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (match(image.pixelColor(x, y))) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

int countMatching(const QImage &image, const QRect &area, bool (*match)(const QColor &))
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// A text line is centred in its box of height 42; its glyph rows must be too.
bool centredInBox(const QPair<int, int> &rows, int boxTop)
{
    const double centre = (rows.first + rows.second) / 2.0;
    return rows.first >= boxTop && rows.second < boxTop + 42 && std::abs(centre - (boxTop + 21)) <= 4;
}

QString describe(const QPair<int, int> &rows)
{
    return QStringLiteral("rows %1..%2").arg(rows.first).arg(rows.second);
}

QImage blackCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

} // namespace

Q_DECLARE_METATYPE(GuideSettings)

class TestProjectorLayoutOverview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void nullGuideGivesBackgroundOnly_data();
    void nullGuideGivesBackgroundOnly();
    void guidePlacement_data();
    void guidePlacement();
    void projectorLayoutDrawn();
    void overlapReminderOnlyForSeveralProjectors_data();
    void overlapReminderOnlyForSeveralProjectors();
    void textLinesStayInsideThePicture_data();
    void textLinesStayInsideThePicture();
    void descriptionAboveGuide();
    void effectiveResolutionDimensionLines();
    void overlapFillsPerPair();
    void glyphOrientation_data();
    void glyphOrientation();
    void arrowHeadFilled();
};

void TestProjectorLayoutOverview::initTestCase()
{
    embeddedUiFont(QFont());
}

void TestProjectorLayoutOverview::nullGuideGivesBackgroundOnly_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("small is raised to 120") << QSize(50, 50) << QSize(120, 120);
    QTest::newRow("invalid is raised to 120") << QSize() << QSize(120, 120);
    QTest::newRow("one side small") << QSize(300, 10) << QSize(300, 120);
    QTest::newRow("kept") << QSize(640, 360) << QSize(640, 360);
    QTest::newRow("huge is capped") << QSize(1000000, 130) << QSize(kMaxOverviewSide, 130);
}

void TestProjectorLayoutOverview::nullGuideGivesBackgroundOnly()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    GuideSettings s;
    s.display_projector_info = true;
    s.projector_real_pixel = true;
    s.explain = QStringLiteral("Hall");
    const QImage image = renderProjectorLayoutOverview(s, QImage(), requested);
    QCOMPARE(image.size(), expected);
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    // A horizontal band is enough for the huge case; small ones are checked whole.
    const int rows = image.width() > 2000 ? 2 : image.height();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, y), kBackground);
}

void TestProjectorLayoutOverview::guidePlacement_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("rotate");
    QTest::addColumn<bool>("realPixel");
    QTest::addColumn<QRectF>("box");

    // 400 x 250 guide on 800 x 600. At zoom 1 the height limits: 336 / 250.
    QTest::newRow("zoom 1 centred") << 1.0 << QPointF() << false << false
                                    << QRectF(131.2, 132, 537.6, 336);
    QTest::newRow("pan moves the guide") << 1.0 << QPointF(50, -30) << false << false
                                         << QRectF(181.2, 102, 537.6, 336);
    QTest::newRow("zoom 0.5 with smaller margins") << 0.5 << QPointF() << false << false
                                                   << QRectF(224.8, 190.5, 350.4, 219);
    // Below zoom 0.1 the margins stop shrinking but the guide does not.
    QTest::newRow("zoom 0.1") << 0.1 << QPointF() << false << false
                              << QRectF(362.4, 276.5, 75.2, 47);
    QTest::newRow("zoom 0.05 is half of zoom 0.1") << 0.05 << QPointF() << false << false
                                                   << QRectF(381.2, 288.25, 37.6, 23.5);
    QTest::newRow("rotated guide stands upright") << 1.0 << QPointF() << true << false
                                                  << QRectF(295, 132, 210, 336);
    QTest::newRow("room for the dimension lines") << 1.0 << QPointF() << false << true
                                                  << QRectF(211.2, 182, 377.6, 236);
}

void TestProjectorLayoutOverview::guidePlacement()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, offset);
    QFETCH(bool, rotate);
    QFETCH(bool, realPixel);
    QFETCH(QRectF, box);

    GuideSettings s = plainSettings();
    s.zoom = zoom;
    s.viewport_offset_x = offset.x();
    s.viewport_offset_y = offset.y();
    s.rotate = rotate;
    s.projector_real_pixel = realPixel;
    const QImage image = renderProjectorLayoutOverview(s, twoToneGuide(400, 250), QSize(800, 600));
    QCOMPARE(image.size(), QSize(800, 600));

    const int left = int(std::ceil(box.left()));
    const int top = int(std::ceil(box.top()));
    const int right = int(std::floor(box.right())) - 1;
    const int bottom = int(std::floor(box.bottom())) - 1;
    const int cx = int(box.center().x());
    const int cy = int(box.center().y());
    // Turned counter-clockwise, the blue right half comes to the top.
    const QColor topLeft = rotate ? kBlue : kRed;
    const QColor bottomRight = rotate ? kRed : kBlue;
    COMPARE_PIXEL(image, left + 1, top + 1, topLeft);
    COMPARE_PIXEL(image, right - 1, bottom - 1, bottomRight);

    COMPARE_PIXEL(image, left - 2, cy, kBackground);
    COMPARE_PIXEL(image, right + 2, cy, kBackground);
    COMPARE_PIXEL(image, cx, top - 2, kBackground);
    COMPARE_PIXEL(image, cx, bottom + 2, kBackground);
}

// Two 16:9 projectors at scale 1.5 over a 32:9 guide: each is 0.75 guide
// widths by 1.5 heights, overlapping by half the guide width.
GuideSettings pairLayoutSettings()
{
    GuideSettings s = plainSettings();
    s.display_projector_info = true;
    s.projector_auto_placement = true;
    s.projector_count = 2;
    s.projector_width = 1920;
    s.projector_height = 1080;
    s.projector_scale = 1.5;
    s.pixel_width = 3840;
    s.pixel_height = 1080;
    return s;
}

void TestProjectorLayoutOverview::projectorLayoutDrawn()
{
    const QImage image = renderProjectorLayoutOverview(pairLayoutSettings(),
                                                       twoToneGuide(640, 180), QSize(800, 600));
    // k = 226 / (1.5 * 180): the guide is (132.15, 224.67, 535.7 x 150.67);
    // projector 0 spans x 132.15..533.9, projector 1 x 266.1..668.0, both y 187..413.
    const QColor above = image.pixelColor(400, 200);
    QVERIFY2(isGreenTinted(above), qPrintable(describe(above)));     // overlap over background
    COMPARE_PIXEL(image, 200, 200, kBackground);                     // one projector only: no fill
    COMPARE_PIXEL(image, 700, 200, kBackground);                     // outside both
    QVERIFY(isGreenTinted(image.pixelColor(132, 200)));               // left edge of projector 0
    QVERIFY(isGreenTinted(image.pixelColor(668, 200)));               // right edge of projector 1
    QVERIFY(isGreenTinted(image.pixelColor(200, 413)));               // bottom edge
    COMPARE_PIXEL(image, 200, 430, kBackground);

    // Glyphs sit on the middle of each top edge, the lens at their centre.
    for (const QPoint anchor : {QPoint(333, 187), QPoint(467, 187)}) {
        const QColor lens = image.pixelColor(anchor);
        QVERIFY2(lens.blue() > 100 && lens.green() > lens.red(), qPrintable(describe(lens)));
    }
    // Projection lines run from a glyph down to its image's corners.
    QVERIFY(countMatching(image, QRect(143, 390, 10, 10), isGreenTinted) > 0);
}

void TestProjectorLayoutOverview::overlapReminderOnlyForSeveralProjectors_data()
{
    QTest::addColumn<GuideSettings>("settings");
    QTest::addColumn<QSize>("guideSize");

    QTest::newRow("pair") << pairLayoutSettings() << QSize(640, 180);
    // 2 x 2 at scale 1.5 meets the guide's edges: the lines follow the
    // layout's bounds, not the smaller reference projector.
    GuideSettings grid = pairLayoutSettings();
    grid.projector_count_y = 2;
    grid.projector_width = 1920;
    grid.projector_height = 1200;
    grid.pixel_width = 1600;
    grid.pixel_height = 1000;
    QTest::newRow("2x2 grid") << grid << QSize(400, 250);
}

void TestProjectorLayoutOverview::overlapReminderOnlyForSeveralProjectors()
{
    QFETCH(GuideSettings, settings);
    QFETCH(QSize, guideSize);
    GuideSettings s = settings;
    s.display_final_resolution_info = true;
    const QImage guide = darkGuide(guideSize.width(), guideSize.height());
    const QImage several = renderProjectorLayoutOverview(s, guide, QSize(800, 600));
    // Both layouts end at y 413: the size line is centred on 413 + 50, the
    // reminder 40 below.
    const QPair<int, int> red = rowsMatching(several, isRed);
    QVERIFY2(centredInBox(red, 503), qPrintable(describe(red)));
    const QPair<int, int> white = rowsMatching(several, isWhite);
    QVERIFY2(centredInBox(white, 442), qPrintable(describe(white)));

    GuideSettings one = s;
    one.projector_count = 1;
    one.projector_count_y = 1;
    one.projector_scale = 2.0;
    QCOMPARE(rowsMatching(renderProjectorLayoutOverview(one, guide, QSize(800, 600)), isRed).first,
             -1);

    GuideSettings unscaled = s;
    unscaled.projector_scale = 1.0;
    QCOMPARE(
        rowsMatching(renderProjectorLayoutOverview(unscaled, guide, QSize(800, 600)), isRed).first,
        -1);
}

void TestProjectorLayoutOverview::textLinesStayInsideThePicture_data()
{
    QTest::addColumn<double>("offsetY");
    QTest::addColumn<int>("bandTop");
    // The guide is panned out of the picture; its description follows only
    // as far as the picture's edge (th = 42).
    QTest::newRow("would start above") << -1000.0 << 4;
    QTest::newRow("would fall below") << 1000.0 << 600 - 42 - 4;
}

void TestProjectorLayoutOverview::textLinesStayInsideThePicture()
{
    QFETCH(double, offsetY);
    QFETCH(int, bandTop);
    GuideSettings s = plainSettings();
    s.explain = QStringLiteral("Main Hall");
    s.viewport_offset_y = offsetY;
    const QImage image = renderProjectorLayoutOverview(s, darkGuide(400, 250), QSize(800, 600));
    const QPair<int, int> white = rowsMatching(image, isWhite);
    QVERIFY2(centredInBox(white, bandTop), qPrintable(describe(white)));
}

void TestProjectorLayoutOverview::descriptionAboveGuide()
{
    GuideSettings s = plainSettings();
    s.explain = QStringLiteral("Main Hall");
    QImage image = renderProjectorLayoutOverview(s, darkGuide(400, 250), QSize(800, 600));
    // Guide top 132: the box is 132 - 42 - 8 = 82 .. 124.
    QPair<int, int> white = rowsMatching(image, isWhite);
    QVERIFY2(centredInBox(white, 82), qPrintable(describe(white)));

    // With the layout shown it moves above the caption room of the projectors.
    s.display_projector_info = true;
    image = renderProjectorLayoutOverview(s, darkGuide(400, 250), QSize(800, 600));
    // top 120: k = min(296 / 250, 1.88) = 1.184, guide y0 = 152; one projector
    // covers it exactly: 152 - (30 + 30) - 42 - 8 = 42 .. 84.
    white = rowsMatching(image, isWhite);
    QVERIFY2(centredInBox(white, 42), qPrintable(describe(white)));

    s.display_explain = false;
    image = renderProjectorLayoutOverview(s, darkGuide(400, 250), QSize(800, 600));
    QCOMPARE(rowsMatching(image, isWhite).first, -1);
}

void TestProjectorLayoutOverview::effectiveResolutionDimensionLines()
{
    GuideSettings s = plainSettings();
    s.projector_real_pixel = true;
    s.display_final_resolution_info = true;
    const QImage image = renderProjectorLayoutOverview(s, twoToneGuide(400, 250), QSize(800, 600));
    // The size line makes way for the width line: centred on 418 + 150.
    const QPair<int, int> white = rowsMatching(image, isWhite);
    QVERIFY2(centredInBox(white, 547), qPrintable(describe(white)));
    // Guide (211.2, 182, 377.6 x 236): the width line at y = 418 + 50, the
    // height line at x = 588.8 + 100, both 2 pixels wide.
    const QColor grey(150, 150, 150);
    COMPARE_PIXEL(image, 260, 467, grey);
    COMPARE_PIXEL(image, 540, 468, grey);
    COMPARE_PIXEL(image, 688, 220, grey);
    COMPARE_PIXEL(image, 688, 380, grey);
    COMPARE_PIXEL(image, 260, 480, kBackground);
    // The middle of each line is a gap holding its text.
    auto isGrey = [](const QColor &c) {
        return c.red() > 90 && std::abs(c.red() - c.green()) < 8 && std::abs(c.red() - c.blue()) < 8;
    };
    QVERIFY(countMatching(image, QRect(388, 458, 24, 20), isGrey) > 10);
    QVERIFY(countMatching(image, QRect(670, 292, 38, 16), isGrey) > 10);
}

void TestProjectorLayoutOverview::overlapFillsPerPair()
{
    ProjectorLayout layout;
    layout.rects = {QRectF(10, 10, 100, 100), QRectF(60, 10, 100, 100), QRectF(35, 60, 100, 100)};
    QImage image = blackCanvas(200, 200);
    {
        QPainter painter(&image);
        drawProjectorLayout(painter, layout, 1.0, false);
    }
    // (0,255,0,125) at opacity 0.4 covers 19.6 %: 50 after one pair, 122 after three.
    QCOMPARE(image.pixelColor(20, 20), QColor(Qt::black));
    QVERIFY(std::abs(image.pixelColor(85, 30).green() - 50) <= 3);
    QVERIFY(std::abs(image.pixelColor(85, 85).green() - 122) <= 4);

    layout.rects = {QRectF(10, 10, 50, 50), QRectF(100, 10, 50, 50)};
    image = blackCanvas(200, 200);
    {
        QPainter painter(&image);
        drawProjectorLayout(painter, layout, 1.0, false);
    }
    QCOMPARE(image.pixelColor(35, 35), QColor(Qt::black));
    QCOMPARE(image.pixelColor(125, 35), QColor(Qt::black));
    QVERIFY(image.pixelColor(10, 35).green() > 50);

    // A closed ring's seam is filled once at each end of the guide, inside the images.
    layout = computeProjectorLayout(QRectF(20, 20, 160, 100), 0.3, 1.0, 4, 1, false, true);
    QCOMPARE(layout.ringSeams.size(), 1);
    image = blackCanvas(200, 200);
    {
        QPainter painter(&image);
        drawProjectorLayout(painter, layout, 1.0, false);
    }
    // 160 x 0.05 = 8 pixels of overlap, 4 at each end.
    QVERIFY(std::abs(image.pixelColor(22, 70).green() - 50) <= 3);
    QVERIFY(std::abs(image.pixelColor(177, 70).green() - 50) <= 3);
    QCOMPARE(image.pixelColor(30, 70), QColor(Qt::black));
}

void TestProjectorLayoutOverview::glyphOrientation_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("horizontal") << false;
    QTest::newRow("vertical") << true;
}

void TestProjectorLayoutOverview::glyphOrientation()
{
    QFETCH(bool, vertical);
    ProjectorLayout layout;
    layout.glyphAnchors = {QPointF(50, 50)};
    QImage image = blackCanvas(100, 100);
    {
        QPainter painter(&image);
        drawProjectorLayout(painter, layout, 2.0, vertical);
    }
    // At scale 2 the glyph is 36.4 x 21, upright with vertical projection.
    auto isBody = [](const QColor &c) {
        return c.green() > 80 && c.green() < 120 && c.red() < 30;
    };
    const QColor wide = image.pixelColor(35, 50);
    const QColor tall = image.pixelColor(50, 35);
    QVERIFY2(isBody(vertical ? tall : wide), qPrintable(describe(vertical ? tall : wide)));
    QCOMPARE(vertical ? wide : tall, QColor(Qt::black));
    const QColor lens = image.pixelColor(50, 50);
    QVERIFY2(lens.blue() > 100 && lens.green() > 100, qPrintable(describe(lens)));
    // The vents run along the glyph's long side, 18 % in from its short ends.
    const QColor vent = vertical ? image.pixelColor(47, 38) : image.pixelColor(38, 47);
    const QColor body = vertical ? tall : wide;
    QVERIFY2(vent.green() < body.green() - 5, qPrintable(describe(vent) + describe(body)));
}

void TestProjectorLayoutOverview::arrowHeadFilled()
{
    QImage image = blackCanvas(120, 100);
    {
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, 1));
        drawArrowLine(painter, QPointF(10, 50), QPointF(100, 50), 1.0);
        QCOMPARE(painter.brush().style(), Qt::NoBrush);
    }
    // The head reaches 12 pixels back, 6 to each side.
    QVERIFY(isWhite(image.pixelColor(92, 53)));
    QVERIFY(isWhite(image.pixelColor(92, 46)));
    QCOMPARE(image.pixelColor(50, 53), QColor(Qt::black));
    QCOMPARE(image.pixelColor(105, 50), QColor(Qt::black));
}

QTEST_MAIN(TestProjectorLayoutOverview)
#include "tst_projectorlayoutoverview.moc"
