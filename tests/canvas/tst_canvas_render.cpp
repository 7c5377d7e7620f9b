// Canvas frames rendered at once and read back as pixels: pictures, crop, opacity and
// alpha, shared guide textures, tiles, comments, curve-mask fills, the grid, tool handles,
// labels, texture caches and the loss of the view's context.
#include <QtTest>

#include "d3d/OffscreenGuideRender.h"
#include "guide/DrawingHelpers.h"
#include "tests/canvas/canvas_test_fixtures.h"
#include "tests/d3d/preview_test_images.h"

#include <QPainter>

#include <cmath>
#include <QOpenGLContext>

namespace {

// The page colour that probes expect wherever nothing is drawn, and the lower layer in the
// expected blends. It must equal the canvas's own default, because only titleStandsOutFromItsPage
// sets a page colour.
const QColor kBackground(45, 45, 45);
const QColor kGrey(128, 128, 128);

// Top-left red, top-right green, bottom-left blue, bottom-right white.
QImage quadrants(int side)
{
    QImage image(side, side, QImage::Format_RGBA8888);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // With a side of 100, pixels 0 to 49 count as left or top and 50 to 99 as right or
            // bottom. Row 0 is the top of a QImage, and the four colours differ, so a flip, a
            // mirror image and a quarter turn each give a different pattern.
            const bool left = x < side / 2, top = y < side / 2;
            image.setPixelColor(x, y, top ? (left ? QColor(255, 0, 0) : QColor(0, 255, 0))
                                          : (left ? QColor(0, 0, 255) : QColor(255, 255, 255)));
        }
    return image;
}

// Builds a curve point with both handles on the anchor, so the outline runs straight from point to
// point and the filled area can be worked out by hand.
CurveMaskPoint corner(double x, double y)
{
    CurveMaskPoint p;
    p.anchor = p.inHandle = p.outHandle = QPointF(x, y);
    p.handles_linear = true;
    p.handles_broken = false;
    return p;
}

// WCAG contrast ratio of two colours (1 to 21).
double contrastRatio(const QColor &a, const QColor &b)
{
    // Relative luminance: each channel is first made linear, then weighted, with green counting
    // most. The weights add up to 1, so white gives 1 and black 0.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger value on top makes the order of the arguments irrelevant, so one threshold
    // serves light and dark pages. White against black gives 1.05 / 0.05 = 21, and two equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Makes a closed mask object from straight-sided points given in mask pixels, with y pointing
// down. The tests lay 512 mask pixels over the 150 widget pixels of the object, so mask pixel 256
// falls on its middle.
CanvasWidget::Object curveMask(const QList<QPointF> &points, const QColor &color)
{
    CanvasWidget::Object mask;
    mask.sourcePath = kCanvasCurveMaskMarker;
    mask.curveMask = true;
    mask.maskColor = color;
    for (const QPointF &p : points)
        mask.curvePoints.append(corner(p.x(), p.y()));
    mask.curveClosed = true;
    // Comes after the colour, the points and the closed flag, so that the mask image is made with
    // all of them in place.
    mask.rebuildMaskImage();
    mask.baseWidth = mask.baseHeight = 0.15; // 150 x 150 widget pixels
    return mask;
}

} // namespace

// Each test sets objects and view state directly on a TestCanvas, renders a frame at once and
// compares single pixels with colours worked out by hand. Qt Test runs init() and cleanup() around
// every test function and every data row, so no zoom, selection or cache carries over from one to
// the next. compareProbes() gives an empty string when all probes match and otherwise the text
// shown by QVERIFY2; its optional last argument is the allowed colour difference.
class TestCanvasRender : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls a static initMain() before it creates the application object, which is the
    // last moment for settings that have to be in place by then.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void init();
    // Destroys the canvas while the application object still exists, and after a failed test too,
    // since Qt Test calls cleanup() either way.
    void cleanup() { m_canvas.reset(); }
    void pictureIsUprightAndTurnsCounterClockwise();
    void cropOpacityAndStraightAlpha();
    void sharedGuideTextureThenImage();
    void largePictureTilesMatchTheUntiledOne();
    void commentRingLeaderAndLabel();
    void curveMaskFills();
    void grid();
    void handlesOfEachMode_data();
    void handlesOfEachMode();
    void ratioLabels();
    void titleStandsOutFromItsPage_data();
    void titleStandsOutFromItsPage();
    void emptyCanvasHint();
    void labelTextureCache();
    void oversizedTexturesFailCleanly();
    void vertexBufferGrowsInPowersOfTwo();
    void contextLossRebuildsTheRenderer();

private:
    TestCanvas &canvas() { return *m_canvas; }
    // Renders and returns one frame, without the grid unless asked. The fixed RGBA8888 format lets
    // frames be compared with each other and with probe colours whatever format the capture has.
    QImage frame(bool grid = false)
    {
        const QImage image = canvas().renderFrameImage(grid);
        return image.convertToFormat(QImage::Format_RGBA8888);
    }
    std::unique_ptr<TestCanvas> m_canvas;
};

void TestCanvasRender::init()
{
    m_canvas = std::make_unique<TestCanvas>();
    prepareShownCanvas(*m_canvas, QSize(400, 300));
    // The renderer may become ready only after some events have run, so this waits in the event
    // loop. Tests that render or call the device directly rely on it.
    QTRY_VERIFY(canvas().isD3DReady());
    // A skip in init() also skips the test function. At a ratio of 2, widget pixel (175, 125)
    // would be frame pixel (350, 250) and every probe would miss its target.
    if (canvas().devicePixelRatioF() != 1.0)
        QSKIP("The pixel probes assume a device pixel ratio of 1");
    canvas().boundsDimensionsVisible = canvas().boundsResolutionVisible = false;
    // One source pixel to one widget pixel: canvas (x, y) is widget (200 + 1000x, 150 - 1000y).
    canvas().zoom = canvas().referenceZoom = 1000;
}

void TestCanvasRender::pictureIsUprightAndTurnsCounterClockwise()
{
    // The 100-pixel picture sits at the origin and covers widget pixels 150 to 250 across and 100
    // to 200 down. The probes at 175 and 225 are the middles of its quadrants, and (140, 150) lies
    // just outside.
    canvas().objects = {pictureObject(quadrants(100))};
    const QList<Probe> upright = {{{175, 125}, Qt::red}, {{225, 125}, Qt::green}, {{175, 175}, Qt::blue},
                                  {{225, 175}, Qt::white}, {{140, 150}, kBackground}};
    QString failure = compareProbes(frame(), upright, QStringLiteral("upright"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // A positive angle turns counter-clockwise on screen: the red quadrant goes from top left to
    // bottom left, and green from top right to top left.
    canvas().objects[0].rotation = 90;
    const QList<Probe> turned = {{{175, 175}, Qt::red}, {{175, 125}, Qt::green}, {{225, 175}, Qt::blue},
                                 {{225, 125}, Qt::white}};
    failure = compareProbes(frame(), turned, QStringLiteral("turned"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Frames are presented: the callback runs for every one, captures included.
    int presented = 0;
    canvas().framePresentedCallback = [&presented] { ++presented; };
    frame();
    canvas().repaintNow();
    // One call comes from the capture in frame() and one from repaintNow().
    QCOMPARE(presented, 2);
}

void TestCanvasRender::cropOpacityAndStraightAlpha()
{
    CanvasWidget::Object cropped = pictureObject(solidImage(100, 100, Qt::red), -0.1, 0.05);
    // Crop values are shares of the full picture, and cropping does not move the rest. The picture
    // spans x 50 to 150, so 0.5 hides 50 to 100 and leaves 100 to 150 where it was.
    cropped.cropLeft = 0.5;
    CanvasWidget::Object faded = pictureObject(solidImage(100, 100, Qt::red), 0.1, 0.05);
    faded.opacity = 0.5;
    CanvasWidget::Object halfAlpha = pictureObject(solidImage(100, 100, QColor(0, 0, 255, 128)), -0.1, -0.075);
    QImage premultiplied(100, 100, QImage::Format_ARGB32_Premultiplied);
    // Premultiplied storage holds blue as 128 instead of 255. Multiplying by alpha once more while
    // drawing would give a blue of about 64 + 22 = 86 on the page, where 128 + 22 = 150 is right.
    premultiplied.fill(QColor(0, 0, 255, 128));
    CanvasWidget::Object premultipliedAlpha = pictureObject(premultiplied, 0.1, -0.075);
    canvas().objects = {cropped, faded, halfAlpha, premultipliedAlpha};
    const QColor halfBlue = over(QColor(0, 0, 255, 128), kBackground);
    const QList<Probe> probes = {
        {{75, 100}, kBackground},                                        // the cropped-away left half
        {{125, 100}, Qt::red},                                           // the shown right half
        {{300, 100}, over(QColor(255, 0, 0, 128), kBackground)},          // opacity 0.5
        {{100, 225}, halfBlue},                                          // straight alpha from the picture
        {{300, 225}, halfBlue},                                          // premultiplied pictures are not darker
    };
    // The tolerance of 3 absorbs rounding, for example opacity 0.5 being 127.5 of 255 while the
    // expected colour uses alpha 128.
    const QString failure = compareProbes(frame(), probes, QStringLiteral("crop-opacity"), 3);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // A cropped-away part still picks its picture.
    QCOMPARE(canvas().pickObjectAt(QPointF(75, 100)).first, 0);
}

void TestCanvasRender::sharedGuideTextureThenImage()
{
    GuideSettings settings;
    settings.pixel_width = 64;
    settings.pixel_height = 48;
    settings.ensureCellColors();
    // The same settings are rendered twice, once to an image that supplies the expected colours
    // and once to the shared texture that the canvas draws. Agreement shows that sharing keeps
    // both the orientation and the colours.
    const QImage expected = renderGuideOffscreen(settings, QImage(), 1.0).convertToFormat(QImage::Format_RGBA8888);
    const QSharedPointer<SharedGuideTexture> shared = renderGuideSharedTexture(settings, QImage(), 1.0, 7);
    QVERIFY(!expected.isNull());
    QVERIFY(shared && shared->isValid());

    CanvasWidget::Object guide;
    guide.guideSourceId = 1;
    guide.guideTexture = shared;
    guide.nativePixelSize = QSize(64, 48);
    guide.baseWidth = 0.064;
    guide.baseHeight = 0.048;
    // The drawn size is 0.064 x 5 x 1000 = 320 by 240 pixels around (200, 150), which puts the top
    // left corner at (40, 30).
    guide.scaleX = guide.scaleY = 5; // 5 widget pixels per guide pixel, at (40, 30)
    canvas().objects = {guide};
    QVERIFY(canvas().isDrawable(canvas().objects[0]));
    QList<Probe> probes;
    // Each guide pixel becomes a 5 x 5 block, and the offset of 2 hits its middle, away from
    // blending with neighbours. Texel (10, 7) is read at (92, 67), in the block from (90, 65) to
    // (94, 69).
    for (const QPoint texel : {QPoint(1, 1), QPoint(10, 7), QPoint(33, 20), QPoint(62, 46)})
        probes.append({QPoint(42 + 5 * texel.x(), 32 + 5 * texel.y()), expected.pixelColor(texel)});
    QString failure = compareProbes(frame(), probes, QStringLiteral("shared"), 6);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The object records the handle number of the texture it drew, here the 7 passed to
    // renderGuideSharedTexture(). After the fallback below it must be 0 again, so that the object
    // no longer counts as showing the shared texture.
    QCOMPARE(canvas().objects[0].textureSharedHandle, qint64(7));

    // The texture goes invalid: the object falls back to its own picture.
    auto invalid = QSharedPointer<SharedGuideTexture>::create(*shared);
    // Only the copy loses its handle; the texture behind the first pointer keeps its own.
    invalid->sharedHandle = gpu::SharedHandle();
    canvas().objects[0].guideTexture = invalid;
    canvas().objects[0].image = solidImage(64, 48, Qt::magenta);
    failure = compareProbes(frame(), {{{200, 150}, Qt::magenta}}, QStringLiteral("fallback"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(canvas().objects[0].textureSharedHandle, qint64(0));
}

void TestCanvasRender::largePictureTilesMatchTheUntiledOne()
{
    // Columns up to 3999 red, then green, and the last column (the second tile) blue.
    QImage wide(4097, 16, QImage::Format_RGBA8888);
    // Tiles are 4096 pixels wide, so a width of 4097 is the smallest that needs a second tile, and
    // that tile is a single column.
    for (int x = 0; x < wide.width(); ++x) {
        const QColor c = x < 4000 ? QColor(255, 0, 0) : x < 4096 ? QColor(0, 200, 0) : QColor(0, 0, 255);
        for (int y = 0; y < wide.height(); ++y)
            wide.setPixelColor(x, y, c);
    }
    CanvasWidget::Object tiled = pictureObject(wide);
    tiled.scaleX = tiled.scaleY = 4 / (canvas().zoom * 0.001); // 4 widget pixels per source pixel
    // Shows source columns 4000 to 4096: 96 green ones from the first tile and the blue one from
    // the second, 97 x 4 = 388 widget pixels in all.
    tiled.cropLeft = 4000.0 / 4097.0;
    const double shownCentre = (tiled.cropLeft + 1.0) / 2.0;
    // Moves the picture so that the shown strip, not the whole picture, is centred in the view.
    // The strip's middle is column 4048.5, 2000 columns right of the picture's middle at 2048.5,
    // so x is -2000 x 4 / 1000 = -8 and the strip covers widget pixels 6 to 394.
    tiled.x = -canvas().objectScaledWidth(tiled) * (shownCentre - 0.5);
    canvas().objects = {tiled};
    const QImage tiledFrame = frame();
    QCOMPARE(canvas().tileTextureCache.size(), 2);
    // A tiled picture lives only in the tile cache and has no texture of its own.
    QVERIFY(!canvas().objects[0].textureView);

    // The same 97 columns as a small picture of their own, which fits one texture and lands on the
    // same widget pixels without crop or offset.
    CanvasWidget::Object plain = pictureObject(wide.copy(4000, 0, 97, 16));
    plain.scaleX = plain.scaleY = tiled.scaleX;
    canvas().objects = {plain};
    const QImage plainFrame = frame();
    const int y = 150;
    int compared = 0;
    for (int x = 0; x < 400; ++x) {
        // The seam between the tiles, and the shown edges where the crop samples its neighbours.
        if (std::abs(x - (6 + 96 * 4 - 1)) <= 2 || std::abs(x - 6) <= 2 || std::abs(x - 394) <= 2)
            continue;
        const QColor a = tiledFrame.pixelColor(x, y), b = plainFrame.pixelColor(x, y);
        QVERIFY2(std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8,
                 qPrintable(QStringLiteral("x %1: %2 vs %3").arg(x).arg(a.name(), b.name())));
        ++compared;
    }
    // Of the 400 columns 15 are skipped, which leaves 385. The check keeps a wider skip range from
    // emptying the comparison unnoticed.
    QVERIFY(compared > 380);
    QCOMPARE(tiledFrame.pixelColor(200, y), QColor(0, 200, 0));
    QCOMPARE(tiledFrame.pixelColor(392, y), QColor(0, 0, 255));

    // Only the tiles that meet the crop are drawn.
    tiled.cropLeft = 0.0;
    // Now source columns 0 to about 2048 are shown, all within the first tile.
    tiled.cropRight = 0.5;
    canvas().objects = {tiled};
    // Both tiles are still cached from the first frame, so without this the count would say
    // nothing about the new crop. The shown half now lies far left of the view, ending near x =
    // -7800, and its tile is expected all the same: the choice of tiles follows the crop, not the
    // view.
    canvas().tileTextureCache.clear();
    frame();
    QCOMPARE(canvas().tileTextureCache.size(), 1);
    QCOMPARE(canvas().tileTextureCache.first().tile, QRect(0, 0, 4096, 16));
}

void TestCanvasRender::commentRingLeaderAndLabel()
{
    canvas().zoom = 400;
    canvas().addCommentObject();
    // A reference into the canvas's own list, so the label offsets set below apply to the drawn
    // object.
    CanvasWidget::Object &comment = canvas().objects[0];
    comment.commentLabelOffsetX = 0.3;
    comment.commentLabelOffsetY = -0.15;
    canvas().selectObject(-1);
    // The label offset is in canvas units with y up: 0.3 x 400 = 120 to the right and 0.15 x 400 =
    // 60 down from the ring's centre at (200, 150), which gives (320, 210).
    const QPointF C(200, 150), L(320, 210);
    const double r = 0.18 * 400;
    // Repeats the label with the same text and style only to learn its size, which depends on the
    // font. The probe can then sit 6 pixels inside the left edge, clear of the text.
    const QImage label = labelImage(QStringLiteral("Comment"), 28, QColor(255, 255, 255, 245), QColor(25, 25, 25),
                                    QColor(255, 32, 28), true, 1.0);
    const QSizeF size(label.width() * 400 * 0.0018, label.height() * 400 * 0.0018);
    const QRectF rect = rectCenteredAt(L, size);
    const QPointF u = (L - C) / std::hypot(L.x() - C.x(), L.y() - C.y());
    // A point on the line from ring to label, 13 pixels beyond the radius of 72, hence past the
    // ring's own stroke. With the direction (0.894, 0.447) it is about (276, 188).
    const QPointF leader = C + (r + 3 + 10) * u;
    const QColor red = over(QColor(255, 32, 28, 245), kBackground);
    QList<Probe> probes = {{QPoint(int(C.x() + r), 150), red},
                           {leader.toPoint(), red},
                           {QPoint(int(rect.left() + 6), int(rect.center().y())), over(QColor(255, 255, 255, 245), kBackground)},
                           {QPoint(200, 150), kBackground}};
    QString failure = compareProbes(frame(), probes, QStringLiteral("comment"), 12);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Selected with its marker as the acted-on part: the ring turns yellow, the leader stays red.
    canvas().selectObject(0);
    QCOMPARE(canvas().commentPart, 1);
    probes = {{QPoint(int(C.x() + r), 150), over(QColor(255, 220, 40, 245), kBackground)}, {leader.toPoint(), red}};
    failure = compareProbes(frame(), probes, QStringLiteral("comment-selected"), 12);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestCanvasRender::curveMaskFills()
{
    // A square and an L (a concave notch at the top right), both in mask pixels.
    CanvasWidget::Object square = curveMask({{0, 0}, {512, 0}, {512, 512}, {0, 512}}, Qt::blue);
    square.x = -0.1;
    CanvasWidget::Object ell = curveMask({{0, 0}, {256, 0}, {256, 256}, {512, 256}, {512, 512}, {0, 512}}, Qt::green);
    ell.x = 0.1;
    CanvasWidget::Object open = square;
    open.curveClosed = false;
    open.y = 0.5; // off screen; drawn nothing anyway
    canvas().objects = {square, ell, open};
    const QList<Probe> probes = {{{100, 150}, Qt::blue}, {{15, 150}, kBackground},
                                 {{250, 100}, Qt::green}, {{340, 110}, kBackground},
                                 {{340, 200}, Qt::green}, {{250, 200}, Qt::green}};
    const QString failure = compareProbes(frame(), probes, QStringLiteral("curve-fill"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Two points are no area.
    canvas().objects = {curveMask({{0, 0}, {512, 512}}, Qt::blue)};
    const QString empty = compareProbes(frame(), {{{200, 150}, kBackground}}, QStringLiteral("two-points"));
    QVERIFY2(empty.isEmpty(), qPrintable(empty));
}

void TestCanvasRender::grid()
{
    canvas().gridVisible = true;
    canvas().zoom = 100; // grid lines every 20 pixels
    // This picture lies at widget (700, -350), outside the view, so it covers none of the probed
    // pixels.
    canvas().objects = {pictureObject(solidImage(10, 10, Qt::white), 5, 5)};
    const QImage image = frame(true);
    const auto column = [&image](int x, int y) {
        // A one-pixel line lies on one of the two columns beside its position.
        const QColor a = image.pixelColor(x - 1, y), b = image.pixelColor(x, y);
        // Takes whichever of the two columns is not page colour. If neither holds a line the page
        // colour comes back and the comparison fails.
        return a == kBackground ? b : a;
    };
    QCOMPARE(column(220, 40), QColor(64, 64, 64));
    // Pixel 300 is the fifth line from the centre, one whole canvas unit away, and is drawn
    // brighter than the line at 220. Row 40 is halfway between the horizontal lines at 30 and 50,
    // so those do not disturb the probes.
    QCOMPARE(column(300, 40), QColor(92, 92, 92));
    // The lines through the origin have colours of their own: red for the vertical one at x = 200
    // and green for the horizontal one at y = 150.
    QCOMPARE(image.pixelColor(200, 40), QColor(210, 80, 70));
    QCOMPARE(image.pixelColor(40, 150), QColor(70, 185, 95));
    QCOMPARE(image.pixelColor(210, 40), kBackground);
    // Captures leave the grid out.
    QCOMPARE(frame(false).pixelColor(200, 40), kBackground);

    // Panning below Qt's fuzzy tolerance keeps the cached lines; a zoom change rebuilds them.
    const float first = canvas().gridLineVertices.front().x;
    canvas().panX = 1e-13;
    frame(true);
    QCOMPARE(canvas().gridLineVertices.front().x, first);
    canvas().zoom = 101;
    frame(true);
    QVERIFY(canvas().gridLineVertices.front().x != first);
}

// Each row names a mode by its number in TransformMode, so reordering that enum changes what the
// rows test. The picture covers (150, 100) to (250, 200), and onPicture tells whether the probe
// has grey or page colour under the translucent handle.
void TestCanvasRender::handlesOfEachMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("onPicture");
    const QColor centreFill(255, 225, 35, 220), xAxis(255, 65, 55, 210), yAxis(65, 230, 90, 210);
    QTest::newRow("move gizmo x shaft") << 0 << QPoint(230, 150) << xAxis << true;
    QTest::newRow("move gizmo y shaft") << 0 << QPoint(200, 120) << yAxis << true;
    // Five pixels left of and below the centre, away from the shafts that run right and up; where
    // a shaft overlapped the fill, two translucent colours would mix.
    QTest::newRow("move gizmo centre") << 0 << QPoint(195, 155) << centreFill << true;
    QTest::newRow("rotate knob") << 1 << QPoint(252, 146) << centreFill << false;
    QTest::newRow("scale x handle") << 2 << QPoint(278, 150) << xAxis << false;
    QTest::newRow("scale y handle") << 2 << QPoint(200, 71) << yAxis << false;
    QTest::newRow("resize corner") << 3 << QPoint(146, 96) << QColor(255, 220, 40, 210) << false;
    QTest::newRow("crop centre") << 4 << QPoint(200, 150) << QColor(80, 215, 255, 240) << true;
    // Alpha 0 makes the expected blend plain grey, so this row passes only if nothing is drawn
    // where the move gizmo has its x shaft.
    QTest::newRow("curve edit draws no gizmo") << 5 << QPoint(230, 150) << QColor(128, 128, 128, 0) << true;
}

void TestCanvasRender::handlesOfEachMode()
{
    QFETCH(int, mode);
    QFETCH(QPoint, probe);
    QFETCH(QColor, colour);
    QFETCH(bool, onPicture);
    canvas().objects = {pictureObject(solidImage(100, 100, kGrey))};
    // Selected before the mode is set, so the handles belong to this picture.
    canvas().selectObject(0);
    canvas().setTransformMode(CanvasWidget::TransformMode(mode));
    const QColor expected = over(colour, onPicture ? kGrey : kBackground);
    const QString failure = compareProbes(frame(), {{probe, expected}}, QString::fromLatin1(QTest::currentDataTag()), 3);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestCanvasRender::ratioLabels()
{
    canvas().ratiosVisible = true;
    canvas().addGuideImageObjects({guideSource(1, QSize(1000, 1000)), guideSource(2, QSize(1000, 1000))}, false, true);
    canvas().selectObject(-1);
    // The bounds of both guides together, which the labels use as their unit. Two equal squares
    // side by side make each one 0.500 as wide and 1.000 as high, with centres a quarter of the
    // total width either side of the middle.
    const QRectF guides = canvas().contentBounds(false);
    QCOMPARE(canvas().ratioLabelText(canvas().objectBounds(canvas().objects[0]), guides),
             QStringLiteral("Scale X 0.500 Y 1.000  Position X -0.250 Y 0.000"));
    QCOMPARE(canvas().ratioLabelText(canvas().objectBounds(canvas().objects[1]), guides),
             QStringLiteral("Scale X 0.500 Y 1.000  Position X 0.250 Y 0.000"));
    QVERIFY(canvas().ratioLabelsVisible(guides));
    canvas().objects[1].visible = false;
    // The bounds are worked out anew because a guide was hidden; a single visible guide gets no
    // ratio label.
    QVERIFY(!canvas().ratioLabelsVisible(canvas().contentBounds(false)));
}

void TestCanvasRender::titleStandsOutFromItsPage_data()
{
    QTest::addColumn<QColor>("page");
    QTest::addColumn<double>("scale");
    QTest::newRow("white page") << QColor(Qt::white) << 1.0;
    QTest::newRow("white page, zoomed out") << QColor(Qt::white) << 0.4;
    QTest::newRow("dark page") << kBackground << 1.0;
    QTest::newRow("dark page, zoomed out") << kBackground << 0.4;
    QTest::newRow("light grey page, zoomed out") << QColor(214, 214, 214) << 0.4;
}

void TestCanvasRender::titleStandsOutFromItsPage()
{
    // The title above a picture, as the pages of the Template have it, read back from the
    // frame: its strokes must stand out from the page, zoomed out too.
    QFETCH(QColor, page);
    QFETCH(double, scale);
    canvas().setBackgroundColor(page);
    canvas().objects = {pictureObject(solidImage(200, 100, kGrey))};
    canvas().title = QStringLiteral("Page Title");
    canvas().titleVisible = true;
    canvas().zoom = 1000 * scale;
    const QImage image = frame();
    // The picture's top edge is at 150 - 50 x scale, so the rows read end above 99 at full size
    // and above 129 at 0.4, short of the grey picture.
    const int top = int(std::floor(150 - 50 * scale)) - 1;
    int strong = 0;
    double best = 1.0;
    for (int y = 0; y < top; ++y) {
        for (int x = 0; x < 400; ++x) {
            const double ratio = contrastRatio(image.pixelColor(x, y), page);
            best = std::max(best, ratio);
            strong += ratio >= 4.5 ? 1 : 0;
        }
    }
    // One pixel this strong shows that some stroke reaches full colour; the count below then
    // demands enough pixels at 4.5 or more.
    QVERIFY2(best >= 7.0, qPrintable(QString::number(best)));
    // Whole letters, not a few fringes: the 10 letters at 40 x scale pixels hold hundreds of
    // pixels of full contrast.
    const int expected = int(40 * scale * 40 * scale * 10 * 0.12);
    QVERIFY2(strong >= expected, qPrintable(QStringLiteral("%1 of %2").arg(strong).arg(expected)));
    // Nothing but the title is there: without it the page is bare.
    canvas().titleVisible = false;
    const QImage bare = frame();
    for (int y = 0; y < top; y += 3)
        for (int x = 0; x < 400; x += 3)
            QVERIFY(contrastRatio(bare.pixelColor(x, y), page) < 1.1);
}

void TestCanvasRender::emptyCanvasHint()
{
    canvas().objects = {pictureObject(solidImage(10, 10, Qt::white))};
    // The list is not empty, but nothing in it is visible, and that too must bring up the hint.
    canvas().objects[0].visible = false;
    const QImage image = frame();
    int hint = 0;
    for (int x = 100; x < 300; ++x)
        if (image.pixelColor(x, 150).red() > 120)
            ++hint;
    QVERIFY(hint > 0);
}

void TestCanvasRender::labelTextureCache()
{
    QList<QImage> labels;
    // One more picture than the 512 the cache holds. Each has its own image data and so its own
    // cacheKey(), and the list keeps them alive for the later lookups.
    for (int i = 0; i < 513; ++i)
        labels.append(solidImage(2, 2, QColor(i % 256, i / 256, 0)));
    for (const QImage &label : labels)
        QVERIFY(canvas().cachedImageTexture(label));
    QCOMPARE(canvas().imageTextureCache.size(), 512);
    // Searches the entries directly instead of calling cachedImageTexture(), which would insert
    // the picture or make it recent and so change the order under test.
    const auto cached = [this](const QImage &image) {
        return std::any_of(canvas().imageTextureCache.cbegin(), canvas().imageTextureCache.cend(),
                           [&image](const auto &entry) { return entry.cacheKey == image.cacheKey(); });
    };
    QVERIFY(!cached(labels[0]));
    QVERIFY(cached(labels[1]) && cached(labels[512]));
    // A lookup makes an entry recent: the next eviction takes the one after it.
    QVERIFY(canvas().cachedImageTexture(labels[1]));
    // Label 0 was evicted, so this inserts it again and pushes out the oldest entry. That is now
    // label 2, since label 1 was just used.
    QVERIFY(canvas().cachedImageTexture(labels[0]));
    QVERIFY(cached(labels[1]) && !cached(labels[2]));
    // The same picture twice is one texture.
    const gpu::ShaderResourceView first = canvas().cachedImageTexture(labels[5]);
    QVERIFY(first == canvas().cachedImageTexture(labels[5]));

    // A picture above 128 MiB is evicted at once and never drawn from the cache.
    QImage huge(8192, 4097, QImage::Format_RGBA8888);
    // 8192 x 4097 x 4 bytes is 134,250,496, a single row of 32,768 bytes above 128 MiB.
    huge.fill(Qt::white);
    QVERIFY(!canvas().cachedImageTexture(huge));
    QVERIFY(!cached(huge));
}

void TestCanvasRender::oversizedTexturesFailCleanly()
{
    // Read from the device at run time, so the test goes one pixel past the real limit on any
    // graphics hardware.
    const int limit = canvas().device().maxTextureSize();
    QVERIFY(limit > 0);
    const QImage tooWide = solidImage(limit + 1, 1, Qt::white);
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
    QVERIFY(!canvas().createTextureFromImage(tooWide, texture, view));
    // A refused upload leaves both outputs empty, so callers can tell from either that there is
    // nothing to draw.
    QVERIFY(!texture && !view);
    CanvasWidget::Object o = pictureObject(solidImage(limit, 2, Qt::white));
    // The object is built from a picture of allowed width and only its image is swapped, so the
    // refusal has to come from ensureObjectTexture().
    o.image = solidImage(limit + 1, 2, Qt::white);
    canvas().objects = {o};
    QVERIFY(!canvas().ensureObjectTexture(canvas().objects[0]));
    QVERIFY(!canvas().objects[0].textureView);
    QVERIFY(!canvas().objects[0].textureSize.isValid());
}

void TestCanvasRender::vertexBufferGrowsInPowersOfTwo()
{
    canvas().objects.clear();
    std::vector<ColorVertex2D> vertices(300);
    canvas().drawColour(vertices);
    // Capacity is the next power of two that fits: 300 vertices need 512, and 1025 just miss 1024
    // and need 2048.
    QCOMPARE(canvas().colorVertexCapacity(), 512);
    vertices.resize(1025);
    canvas().drawColour(vertices);
    QCOMPARE(canvas().colorVertexCapacity(), 2048);
    vertices.resize(10);
    canvas().drawColour(vertices);
    // A smaller draw keeps the larger buffer, so alternating sizes do not allocate again each
    // time.
    QCOMPARE(canvas().colorVertexCapacity(), 2048);
}

void TestCanvasRender::contextLossRebuildsTheRenderer()
{
    canvas().objects = {pictureObject(solidImage(100, 100, Qt::red))};
    QCOMPARE(frame().pixelColor(200, 150), QColor(Qt::red));
    QVERIFY(canvas().objects[0].textureView);
    // Kept to show later that the texture is a new one; a view that is merely not null could still
    // be the old one.
    const gpu::ShaderResourceView before = canvas().objects[0].textureView;
    // The view's context announces that it goes (as when the window system takes it away):
    // everything is released, and the next paint builds the renderer again.
    QVERIFY(canvas().context());
    // The test sends the signal itself, and the checks right after it expect the release to be
    // finished when the emit returns, not at some later event.
    Q_EMIT canvas().context()->aboutToBeDestroyed();
    QVERIFY(!canvas().isD3DReady());
    QVERIFY(!canvas().objects[0].textureView);
    // The rebuild happens in a later paint, so this waits in the event loop until the renderer is
    // ready and the object has a different view.
    QTRY_VERIFY(canvas().isD3DReady() && canvas().objects[0].textureView && !(canvas().objects[0].textureView == before));
    // A lost context must not be recorded as a failure of the renderer.
    QVERIFY(!canvas().isD3DFailed());
    QCOMPARE(frame().pixelColor(200, 150), QColor(Qt::red));
}

QTEST_MAIN(TestCanvasRender)
#include "tst_canvas_render.moc"
