// The guide pattern the preview draws on the GPU, read back as pixels and compared with the
// CPU guide renderer: cell styles, number formats, flip, rotation, inverse order, logo; the
// cache that is redrawn only after a change; and the direct drawing when there is no cache.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "guide/DrawingFont.h"
#include "guide/GuideRenderer.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// 360 x 240 guide pixels in 9 x 6 cells of 40: the text sizes of both renderers are
// whole numbers there (20, 12, 12 and 8 pixels), so their layouts meet.
constexpr int kGuideWidth = 360;
constexpr int kGuideHeight = 240;

// A channel counts as differing above this; antialiased text edges and the one-pixel
// placement of faint boundary lines stay below it or are few.
constexpr int kDifferingChannel = 48;

struct Tolerance {
    double meanAbsolute = 0.0;      // mean of the largest channel difference, 0..255
    double differingFraction = 0.0; // share of pixels with a channel differing more than kDifferingChannel
};

// Text and lines are rasterised by two different engines: glyph edges and the odd
// boundary pixel differ, a wrong cell, shift or mirror does not stay under this.
constexpr Tolerance kTolerance{3.5, 0.001};
// Axis-aligned lines alone: only their one-pixel placement differs, which the comparison allows.
constexpr Tolerance kLineTolerance{0.75, 0.001};

struct PatternCase {
    GuideSettings settings;
    bool logo = false;
    // Square cells under a horizontal flip keep their numbers unmirrored on the GPU while the
    // CPU renderer mirrors them with the cells; the equivalent grid guide shows the GPU's form.
    bool compareWithGrid = false;
    Tolerance tolerance = kTolerance;
};

struct Difference {
    double meanAbsolute = 0.0;
    double differingFraction = 0.0;
};

} // namespace

Q_DECLARE_METATYPE(PatternCase)

namespace {

// A fixed palette of dark colours, on which the white marks stand out for the guide's cell grid (stored palettes are drawn at
// random, which would make the figures vary from run to run).
void setPalette(GuideSettings &settings)
{
    QRandomGenerator random(20240611);
    settings.colors.clear();
    for (int i = 0; i < settings.cellCount(); ++i)
        settings.colors.append(QColor(20 + random.bounded(90), 20 + random.bounded(90), 20 + random.bounded(90)));
}

GuideSettings baseSettings()
{
    GuideSettings settings;
    settings.pixel_width = kGuideWidth;
    settings.pixel_height = kGuideHeight;
    settings.col = 9;
    settings.row = 6;
    settings.real_square_width = 40;
    settings.explain = QStringLiteral("North wall");
    settings.display_logo = false;
    setPalette(settings);
    return settings;
}

// Orange left, cyan right, a dark band at the top: any mirror or turn shows.
QImage logoImage()
{
    QImage image(80, 40, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, y < 8 ? QColor(20, 20, 20) : (x < 40 ? QColor(255, 140, 0) : QColor(0, 220, 230)));
    return image;
}

constexpr double kLogoOpacity = 0.7;

QImage cpuPattern(const GuideSettings &settings, bool logo)
{
    QImage image = renderGuideImage(settings, logo ? logoImage() : QImage(), QSize(), kLogoOpacity);
    if (settings.rotate)
        image = rotateGuideImage(image);
    return image.convertToFormat(QImage::Format_RGBA8888);
}

int channelDistance(const uchar *p, const uchar *q)
{
    return std::max({std::abs(int(p[0]) - int(q[0])), std::abs(int(p[1]) - int(q[1])), std::abs(int(p[2]) - int(q[2]))});
}

// The distance of pixel (x, y) of `from` to the nearest of the same pixel of `to` and its
// eight neighbours.
int nearestDistance(const QImage &from, const QImage &to, int x, int y)
{
    const uchar *p = from.constScanLine(y) + x * 4;
    int best = 255;
    for (int ty = std::max(y - 1, 0); ty <= std::min(y + 1, to.height() - 1); ++ty)
        for (int tx = std::max(x - 1, 0); tx <= std::min(x + 1, to.width() - 1); ++tx)
            best = std::min(best, channelDistance(p, to.constScanLine(ty) + tx * 4));
    return best;
}

// A one-pixel line on a whole coordinate lies on the pixel on one side of it on the GPU
// (the quad's inclusive edges) and on the other side in QPainter's aliased drawing, so each
// image is matched against the other's pixel and its neighbours, both ways: lines that are
// missing, recoloured or moved further still count.
Difference difference(const QImage &gpuImage, const QImage &cpuImage)
{
    Difference result;
    if (gpuImage.size() != cpuImage.size() || gpuImage.isNull())
        return {255.0, 1.0};
    const QImage g = gpuImage.convertToFormat(QImage::Format_RGBA8888);
    const QImage c = cpuImage.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0.0;
    qint64 differing = 0;
    for (int y = 0; y < g.height(); ++y) {
        for (int x = 0; x < g.width(); ++x) {
            const int d = std::max(nearestDistance(g, c, x, y), nearestDistance(c, g, x, y));
            sum += d;
            if (d > kDifferingChannel)
                ++differing;
        }
    }
    const double pixels = double(g.width()) * g.height();
    result.meanAbsolute = sum / pixels;
    result.differingFraction = differing / pixels;
    return result;
}

// Empty when the images agree; otherwise the figures and where the images were written.
QString compareImages(const QImage &gpu, const QImage &cpu, const QString &name, Tolerance tolerance = kTolerance)
{
    const Difference d = difference(gpu, cpu);
    if (d.meanAbsolute <= tolerance.meanAbsolute && d.differingFraction <= tolerance.differingFraction)
        return QString();
    QString safe = name;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QString stem = QDir::temp().filePath(QStringLiteral("tst_preview_pattern-%1").arg(safe));
    gpu.save(stem + QStringLiteral("-gpu.png"));
    cpu.save(stem + QStringLiteral("-cpu.png"));
    return QStringLiteral("mean difference %1 (limit %2), differing pixels %3 (limit %4); sizes %5x%6 / %7x%8; images: %9-*.png")
        .arg(d.meanAbsolute, 0, 'f', 3)
        .arg(tolerance.meanAbsolute)
        .arg(d.differingFraction, 0, 'f', 4)
        .arg(tolerance.differingFraction)
        .arg(gpu.width())
        .arg(gpu.height())
        .arg(cpu.width())
        .arg(cpu.height())
        .arg(stem);
}

// Reaches the widget's cached pattern and drawing passes.
class PatternProbe : public D3D11PreviewWidget {
public:
    bool ready() const { return m_d3dReady; }
    gpu::Texture2D patternTexture() const { return m_guidePatternTexture; }
    bool patternDirty() const { return m_guidePatternDirty; }
    // Changes the settings behind the setter's back: nothing is marked for redrawing.
    void replaceSettingsSilently(const GuideSettings &settings) { m_settings = settings; }

    QImage frame()
    {
        render(false);
        return backBuffer();
    }

    QImage patternPixels()
    {
        render(false);
        return m_guidePatternTexture ? readBackTexture(m_guidePatternTexture) : QImage();
    }

    // What the frame draws when no pattern texture can be made: the pass straight into the
    // back buffer, over the clear colour, with alpha blending.
    QImage directFrame()
    {
        if (!m_context || !m_backBufferView)
            return QImage();
        const QSize pixels = backBufferPixelSize();
        m_context.setRenderTarget(m_backBufferView);
        m_context.clearRenderTargetView(m_backBufferView, {60.0f / 255.0f, 60.0f / 255.0f, 60.0f / 255.0f, 1.0f});
        m_context.setViewport(gpu::Viewport{0, 0, float(pixels.width()), float(pixels.height()), 0, 1});
        m_context.setRasterizerState(m_rasterizerState);
        m_context.setBlendState(m_blendState, {0, 0, 0, 0}, 0xffffffffu);
        renderGuidePatternD3D();
        m_context.setBlendState(gpu::BlendState(), {0, 0, 0, 0}, 0xffffffffu);
        return backBuffer();
    }

private:
    QImage backBuffer()
    {
        gpu::Texture2D buffer;
        if (!m_swapChain || gpu::failed(m_swapChain.getBuffer(0, &buffer)))
            return QImage();
        return readBackTexture(buffer);
    }
};

} // namespace

class TestPreviewPattern : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void patternMatchesCpuRenderer_data();
    void patternMatchesCpuRenderer();
    void unknownPatternStyleDrawsNothing();
    void patternIsRedrawnOnlyAfterAChange();
    void directDrawingMatchesCachedPattern();
    void guideTooLargeForACacheIsDrawnDirectly();

private:
    std::unique_ptr<PatternProbe> m_view;
};

void TestPreviewPattern::initTestCase()
{
    embeddedUiFont(QFont());
    m_view = std::make_unique<PatternProbe>();
    m_view->resize(480, 360);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->renderNow();
    QTRY_VERIFY(m_view->ready());
    if (m_view->devicePixelRatioF() != 1.0)
        QSKIP("The pixel comparisons assume a device pixel ratio of 1");
}

void TestPreviewPattern::cleanupTestCase()
{
    m_view.reset();
}

void TestPreviewPattern::patternMatchesCpuRenderer_data()
{
    QTest::addColumn<PatternCase>("pattern");

    auto with = [](auto change) {
        GuideSettings settings = baseSettings();
        change(settings);
        return settings;
    };

    QTest::newRow("grid, style 1, numbers") << PatternCase{baseSettings()};
    QTest::newRow("grid, built-in colours of style 1")
        << PatternCase{with([](GuideSettings &s) { s.colors.clear(); })};
    QTest::newRow("grid, style 0, English names, circles, cross and inner lines")
        << PatternCase{with([](GuideSettings &s) {
               s.guide_pattern = GuidePatternTarvolent;
               setPalette(s);
               s.number_text_format = NumberTextFormatEnglishCellName;
               s.display_circle = true;
               s.display_crossline = true;
               s.display_innerline = true;
           })};
    QTest::newRow("grid, built-in colours of style 0, Korean names")
        << PatternCase{with([](GuideSettings &s) {
               s.guide_pattern = GuidePatternTarvolent;
               s.colors.clear();
               s.number_text_format = NumberTextFormatKoreanCellName;
           })};
    QTest::newRow("grid, not square, status text")
        << PatternCase{with([](GuideSettings &s) {
               s.row = 4; // 40 x 60 cells
               setPalette(s);
               s.display_square_status = true;
               s.display_number = false;
           })};
    QTest::newRow("square cells, two-line numbers, cross lines, status text")
        << PatternCase{with([](GuideSettings &s) {
               s.real_square = true;
               s.number_text_format = 2;
               s.display_crossline = true;
               s.display_square_status = true;
               setPalette(s);
           })};
    QTest::newRow("square cells past the edge")
        << PatternCase{with([](GuideSettings &s) {
               s.real_square = true;
               s.real_square_width = 70; // 6 x 4 cells, the last ones cut at the edge
               s.display_number = false;
               setPalette(s);
           })};
    // Style 0 draws the numbers opaque, so a number in a mirrored place shows.
    QTest::newRow("grid, flipped, style 0") << PatternCase{with([](GuideSettings &s) {
        s.flip_h = true;
        s.guide_pattern = GuidePatternTarvolent;
        s.number_text_format = NumberTextFormatEnglishCellName;
        s.display_innerline = true;
    })};
    QTest::newRow("grid, inverse order") << PatternCase{with([](GuideSettings &s) {
        s.inverse_x = true;
        s.inverse_y = true;
        s.display_crossline = true;
    })};
    QTest::newRow("grid, inverse and flipped, style 0") << PatternCase{with([](GuideSettings &s) {
        s.inverse_x = true;
        s.flip_h = true;
        s.guide_pattern = GuidePatternTarvolent;
    })};
    QTest::newRow("square cells, rotated") << PatternCase{with([](GuideSettings &s) {
        s.real_square = true;
        s.rotate = true;
        s.display_circle = true;
    })};
    QTest::newRow("grid, rotated and flipped, style 0, English names") << PatternCase{with([](GuideSettings &s) {
        s.rotate = true;
        s.flip_h = true;
        s.guide_pattern = GuidePatternTarvolent;
        s.number_text_format = NumberTextFormatEnglishCellName;
    })};
    QTest::newRow("logo") << PatternCase{with([](GuideSettings &s) {
                                             s.display_logo = true;
                                             s.display_number = false;
                                         }),
                                         true};
    QTest::newRow("logo, rotated") << PatternCase{with([](GuideSettings &s) {
                                                      s.display_logo = true;
                                                      s.display_number = false;
                                                      s.rotate = true;
                                                  }),
                                                  true};
    // Large opaque numbers and texts without the faint lines: a number or text drawn turned
    // or mirrored shows at once.
    auto largeText = [](GuideSettings &s) {
        s.guide_pattern = GuidePatternTarvolent;
        s.col = 3;
        s.row = 2;
        setPalette(s);
        s.font_scale = 2.5;
        s.number_text_format = NumberTextFormatEnglishCellName;
        s.display_cell_boundary = false;
        s.display_centerline = false;
        s.display_outline = false;
        s.display_square_status = true;
    };
    QTest::newRow("large numbers and texts") << PatternCase{with(largeText)};
    QTest::newRow("large numbers and texts, rotated") << PatternCase{with([&](GuideSettings &s) {
        largeText(s);
        s.rotate = true;
    })};
    // Only the straight lines, on cells of one colour: the two engines place
    // them alike up to the pixel, so a missing or recoloured line shows in the figures.
    auto linesOnly = [](GuideSettings &s) {
        s.colors = QList<QColor>(s.cellCount(), QColor(40, 50, 70));
        s.display_number = false;
        s.display_real = false;
        s.display_resolution = false;
        s.display_explain = false;
        s.display_innerline = true;
        s.display_crossline = true;
    };
    QTest::newRow("lines only") << PatternCase{with(linesOnly), false, false, kLineTolerance};
    QTest::newRow("lines only, style 0, square cells, inverse") << PatternCase{with([&](GuideSettings &s) {
        linesOnly(s);
        s.guide_pattern = GuidePatternTarvolent;
        s.real_square = true;
        s.real_square_width = 70; // boundaries counted from the right and bottom edges
        s.inverse_x = true;
        s.inverse_y = true;
        s.colors = QList<QColor>(s.cellCount(), QColor(40, 50, 70));
    }), false, false, kLineTolerance};
    QTest::newRow("lines only, rotated and flipped") << PatternCase{with([&](GuideSettings &s) {
        linesOnly(s);
        s.rotate = true;
        s.flip_h = true;
    }), false, false, kLineTolerance};
    // So many cells that they are filled from a texture of their colours: each cell must
    // still get its own colour, in its own place.
    auto fineGrid = [](GuideSettings &s) {
        s.col = 180; // 2 x 2 pixel cells, 21600 of them
        s.row = 120;
        s.auto_col = false;
        s.display_number = false;
        setPalette(s);
    };
    QTest::newRow("fine grid") << PatternCase{with(fineGrid)};
    QTest::newRow("fine grid, inverse order, style 0") << PatternCase{with([&](GuideSettings &s) {
        fineGrid(s);
        s.guide_pattern = GuidePatternTarvolent;
        s.inverse_x = true;
        s.inverse_y = true;
        setPalette(s);
    })};
    QTest::newRow("square cells, flipped: numbers stay unmirrored")
        << PatternCase{with([](GuideSettings &s) {
                           s.real_square = true;
                           s.flip_h = true;
                           s.guide_pattern = GuidePatternTarvolent;
                           s.number_text_format = NumberTextFormatEnglishCellName;
                           s.font_scale = 2.0;
                       }),
                       false, true};
}

void TestPreviewPattern::patternMatchesCpuRenderer()
{
    QFETCH(PatternCase, pattern);
    m_view->setGuideSettings(pattern.settings, pattern.logo ? logoImage() : QImage(), kLogoOpacity, false);
    const QImage gpu = m_view->patternPixels();
    const QSize expectedSize = pattern.settings.rotate ? QSize(kGuideHeight, kGuideWidth) : QSize(kGuideWidth, kGuideHeight);
    QCOMPARE(gpu.size(), expectedSize);

    GuideSettings reference = pattern.settings;
    if (pattern.compareWithGrid) {
        // The same cells as a grid, whose numbers the CPU renderer leaves unmirrored.
        reference.real_square = false;
        reference.col = kGuideWidth / reference.real_square_width;
        reference.row = kGuideHeight / reference.real_square_width;
    }
    const QString failure = compareImages(gpu, cpuPattern(reference, pattern.logo), QString::fromUtf8(QTest::currentDataTag()),
                                          pattern.tolerance);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    if (pattern.compareWithGrid) {
        // Against the CPU renderer's own square-cell form the mirrored numbers do differ.
        const Difference mirrored = difference(gpu, cpuPattern(pattern.settings, pattern.logo));
        QVERIFY2(mirrored.differingFraction > kTolerance.differingFraction,
                 qPrintable(QStringLiteral("differing pixels %1").arg(mirrored.differingFraction)));
    }
}

void TestPreviewPattern::unknownPatternStyleDrawsNothing()
{
    GuideSettings settings = baseSettings();
    settings.guide_pattern = 2;
    m_view->setGuideSettings(settings, QImage(), 1.0, false);
    const QImage gpu = m_view->patternPixels();
    QCOMPARE(gpu.size(), QSize(kGuideWidth, kGuideHeight));
    QImage clear(gpu.size(), QImage::Format_RGBA8888);
    clear.fill(QColor(60, 60, 60));
    QCOMPARE(gpu, clear);
}

void TestPreviewPattern::patternIsRedrawnOnlyAfterAChange()
{
    const GuideSettings first = baseSettings();
    GuideSettings second = baseSettings();
    second.inverse_y = true;
    second.display_circle = true;

    m_view->setGuideSettings(first, QImage(), 1.0, false);
    const QImage drawn = m_view->patternPixels();
    QVERIFY(!m_view->patternDirty());
    const gpu::Texture2D texture = m_view->patternTexture();
    QVERIFY(bool(texture));

    // New settings that did not pass the setter leave the cached pattern as it was.
    m_view->replaceSettingsSilently(second);
    m_view->frame();
    QVERIFY(m_view->patternTexture() == texture);
    QCOMPARE(m_view->patternPixels(), drawn);

    // Through the setter the same texture is drawn again, now with the new pattern.
    m_view->setGuideSettings(second, QImage(), 1.0, false);
    QVERIFY(m_view->patternDirty());
    const QImage redrawn = m_view->patternPixels();
    QVERIFY(m_view->patternTexture() == texture);
    QVERIFY(!m_view->patternDirty());
    const QString failure = compareImages(redrawn, cpuPattern(second, false), QStringLiteral("redrawn"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // A new logo alone is a change too.
    second.display_logo = true;
    m_view->setGuideSettings(second, QImage(), 1.0, false);
    m_view->patternPixels();
    m_view->setGuideSettings(second, logoImage(), kLogoOpacity, false);
    const QString withLogo = compareImages(m_view->patternPixels(), cpuPattern(second, true), QStringLiteral("new-logo"));
    QVERIFY2(withLogo.isEmpty(), qPrintable(withLogo));
}

void TestPreviewPattern::directDrawingMatchesCachedPattern()
{
    // A guide of the view's own size at zoom 1: one guide pixel per view pixel in both paths.
    GuideSettings settings = baseSettings();
    settings.pixel_width = 480;
    settings.pixel_height = 360;
    settings.col = 12;
    settings.row = 9;
    settings.display_circle = true;
    settings.display_logo = true;
    settings.display_square_status = true;
    setPalette(settings);
    m_view->setViewport(1.0, QPointF(0, 0), 0, 0, 1.0);
    m_view->setGuideSettings(settings, logoImage(), kLogoOpacity, false);
    const QImage cached = m_view->frame();
    QCOMPARE(cached.size(), QSize(480, 360));
    const QImage direct = m_view->directFrame();
    const QString failure = compareImages(direct, cached, QStringLiteral("direct-vs-cached"), Tolerance{0.05, 0.0005});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString cpu = compareImages(cached, cpuPattern(settings, true), QStringLiteral("cached-vs-cpu"));
    QVERIFY2(cpu.isEmpty(), qPrintable(cpu));
}

void TestPreviewPattern::guideTooLargeForACacheIsDrawnDirectly()
{
    // Wider than any pattern texture may be; zoomed so that one guide pixel is one view
    // pixel and the guide's top-left corner lies at the view's.
    GuideSettings settings = baseSettings();
    settings.pixel_width = 16400;
    settings.pixel_height = 240;
    settings.real_square = true;
    settings.inverse_y = true;
    setPalette(settings);
    m_view->setGuideSettings(settings, QImage(), 1.0, false);
    const double fit = std::min(360.0 / 240.0, 480.0 / 16400.0);
    const double zoom = 1.0 / fit;
    m_view->setViewport(zoom, QPointF(8200.0 - 240.0, -60.0), 0, 0, 1.0);
    const QImage frame = m_view->frame();
    m_view->setViewport(1.0, QPointF(0, 0), 0, 0, 1.0);
    QCOMPARE(frame.size(), QSize(480, 360));

    const QImage cpu = renderGuideImage(settings, QImage(), QSize(), 1.0).copy(0, 0, 480, 240);
    const QString failure = compareImages(frame.copy(0, 0, 480, 240), cpu, QStringLiteral("direct-large"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Below the guide the view keeps its clear colour.
    QCOMPARE(frame.pixelColor(240, 300), QColor(60, 60, 60));
}

QTEST_MAIN(TestPreviewPattern)
#include "tst_preview_pattern.moc"
