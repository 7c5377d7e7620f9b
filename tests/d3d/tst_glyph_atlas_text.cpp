// Glyph-atlas text drawn into an offscreen target and read back as pixels.
#include <QtTest>

#include "d3d/GlyphAtlasText.h"
#include "platform/gpu/GpuImage.h"

#include <cmath>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct Target {
    gpu::Texture2D texture;
    gpu::RenderTargetView view;
};

Target makeTarget(const gpu::Device &device, int width = kWidth, int height = kHeight)
{
    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = gpu::Format::RGBA8;
    desc.bindFlags = gpu::Bind::RenderTarget | gpu::Bind::ShaderResource;
    Target target;
    if (gpu::succeeded(device.createTexture2D(desc, nullptr, &target.texture)))
        device.createRenderTargetView(target.texture, nullptr, &target.view);
    return target;
}

void bindTarget(gpu::Context &context, const Target &target, const QColor &clear)
{
    context.setRenderTarget(target.view);
    const gpu::Texture2DDesc desc = target.texture.desc();
    gpu::Viewport viewport;
    viewport.width = float(desc.width);
    viewport.height = float(desc.height);
    context.setViewport(viewport);
    context.clearRenderTargetView(target.view, {float(clear.redF()), float(clear.greenF()), float(clear.blueF()),
                                                float(clear.alphaF())});
}

// Pixels that differ from the background.
QRect inkBounds(const QImage &image, const QColor &background, int threshold = 40)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue())
                > threshold)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

bool near(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

int advanceOf(const GlyphMap &map, const QString &text)
{
    int width = 0;
    for (const QChar ch : text) {
        auto hit = map.glyphs.find(ch.unicode());
        if (hit == map.glyphs.end())
            hit = map.glyphs.find(u'?');
        if (hit != map.glyphs.end())
            width += hit->second.advance;
    }
    return width;
}

OverlayTextLabel label(const QString &text, const QRectF &rect, int alignment, const QColor &color)
{
    OverlayTextLabel l;
    l.text = text;
    l.rect = rect;
    l.alignment = alignment;
    l.textColor = color;
    return l;
}

} // namespace

class TestGlyphAtlasText : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(gpu::createDevice(gpu::DriverType::Software, nullptr, &m_device), gpu::S_OK);
        m_context = m_device.immediateContext();
        m_target = makeTarget(m_device);
        QVERIFY(m_target.view);
    }

    void textBlock_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("smallSize");
        QTest::addColumn<int>("largeSize");
        QTest::newRow("scale 1") << 1.0 << 12 << 13;
        QTest::newRow("scale 1.5") << 1.5 << 18 << 20;
    }
    void textBlock()
    {
        QFETCH(double, scale);
        QFETCH(int, smallSize);
        QFETCH(int, largeSize);
        const QColor clear(60, 60, 60);
        auto overlay = createD3D11TextOverlay();
        bindTarget(m_context, m_target, clear);
        const QPointF origin(20, 12);
        const QStringList lines{QStringLiteral("First line of help"), QStringLiteral("Second")};
        QVERIFY(drawD3D11TextOverlay(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), scale,
                                     QStringLiteral("Title"), lines, &origin));
        QCOMPARE(overlay->smallPixelSize, smallSize);
        QCOMPARE(overlay->largePixelSize, largeSize);
        const QImage image = gpu::readBackImage(m_context, m_target.texture);
        QVERIFY(!image.isNull());

        const int smallLine = overlay->smallGlyphs.lineHeight;
        const int largeLine = overlay->largeGlyphs.lineHeight;
        const int gap = std::max<int>(std::lround(2 * scale), 2);
        const int vpad = std::max<int>(std::lround(8 * scale), 7);
        const int hpad = std::max<int>(std::lround(9 * scale), 8);
        const int border = std::max<int>(std::lround(scale), 1);
        const int content = std::max(advanceOf(overlay->largeGlyphs, QStringLiteral("Title")),
                                     advanceOf(overlay->smallGlyphs, lines.at(0)));
        const QRect box(int(std::lround(scale * origin.x())), int(std::lround(scale * origin.y())),
                        2 * hpad + content, 2 * vpad + largeLine + 2 * (smallLine + gap));
        QVERIFY(box.right() < kWidth && box.bottom() < kHeight);

        // The whole block is the box; nothing outside it changes.
        QCOMPARE(inkBounds(image, clear, 9), box);
        // rgba(0, 0, 0, 150) over the clear colour, and the border strip over that.
        const QColor inside(25, 25, 25);
        const QColor frame(68, 68, 68);
        QVERIFY2(near(image.pixelColor(box.left() + border + 1, box.top() + border + 1), inside),
                 qPrintable(describe(image.pixelColor(box.left() + border + 1, box.top() + border + 1))));
        QVERIFY(near(image.pixelColor(box.left(), box.top()), frame));
        QVERIFY(near(image.pixelColor(box.right(), box.bottom()), frame));

        // Title and lines in their rows, bright against the box.
        const QRect titleRow(box.left() + hpad, box.top() + vpad, content, largeLine);
        const QRect firstRow(box.left() + hpad, titleRow.bottom() + 1 + gap, content, smallLine);
        const int titleWidth = advanceOf(overlay->largeGlyphs, QStringLiteral("Title"));
        const int lineWidth = advanceOf(overlay->smallGlyphs, lines.at(0));
        for (const auto &[row, width] : {std::pair{titleRow, titleWidth}, std::pair{firstRow, lineWidth}}) {
            const QRect ink = inkBounds(image.copy(row), inside, 120);
            QVERIFY2(ink.width() > width * 0.8, qPrintable(QStringLiteral("row %1").arg(row.top())));
        }
        const QColor brightest = [&] {
            QColor best(0, 0, 0);
            for (int y = titleRow.top(); y <= titleRow.bottom(); ++y)
                for (int x = titleRow.left(); x <= titleRow.right(); ++x)
                    if (image.pixelColor(x, y).blue() > best.blue())
                        best = image.pixelColor(x, y);
            return best;
        }();
        // rgba(235, 245, 255, 235): bluish white.
        QVERIFY2(brightest.blue() >= 230 && brightest.blue() >= brightest.red(), qPrintable(describe(brightest)));
    }

    void smallScalesDrawAsQuarter()
    {
        auto overlay = createD3D11TextOverlay();
        QImage images[2];
        const double scales[2] = {0.1, 0.25};
        for (int i = 0; i < 2; ++i) {
            bindTarget(m_context, m_target, Qt::black);
            QVERIFY(drawD3D11TextOverlay(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), scales[i],
                                         QStringLiteral("Tiny"), {QStringLiteral("text")}));
            QCOMPARE(overlay->smallPixelSize, 11);
            QCOMPARE(overlay->largePixelSize, 12);
            images[i] = gpu::readBackImage(m_context, m_target.texture);
        }
        QCOMPARE(images[0], images[1]);
        // The default origin (10, 10) scaled by 0.25: the box edges run through pixel
        // centres, so either neighbour may take them.
        const QPoint corner = inkBounds(images[0], Qt::black, 0).topLeft();
        QVERIFY(corner.x() >= 2 && corner.x() <= 3 && corner.y() >= 2 && corner.y() <= 3);
    }

    void nothingToDraw()
    {
        auto overlay = createD3D11TextOverlay();
        bindTarget(m_context, m_target, Qt::black);
        const QSize size(kWidth, kHeight);
        QVERIFY(!drawD3D11TextOverlay(overlay.get(), m_device, m_context, size, 1.0, QString(), {QStringLiteral("x")}));
        QVERIFY(!drawD3D11TextOverlay(nullptr, m_device, m_context, size, 1.0, QStringLiteral("T"), {}));
        QVERIFY(!drawD3D11TextOverlay(overlay.get(), gpu::Device(), m_context, size, 1.0, QStringLiteral("T"), {}));
        QVERIFY(!drawD3D11TextOverlay(overlay.get(), m_device, m_context, QSize(0, 10), 1.0, QStringLiteral("T"), {}));
        QVERIFY(!drawD3D11TextOverlay(overlay.get(), m_device, m_context, size, std::nan(""), QStringLiteral("T"), {}));
        QVERIFY(!drawD3D11TextOverlay(overlay.get(), m_device, m_context, size, 1e12, QStringLiteral("T"), {}));
        QVERIFY(!drawD3D11TextLabels(overlay.get(), m_device, m_context, size, INFINITY,
                                     {label(QStringLiteral("x"), QRectF(0, 0, 10, 10), Qt::AlignLeft, Qt::red)}, false));
        QVERIFY(inkBounds(gpu::readBackImage(m_context, m_target.texture), Qt::black, 0).isNull());

        // An empty list draws nothing but keeps a valid key, so the next frame builds nothing.
        QVERIFY(!drawD3D11TextLabels(overlay.get(), m_device, m_context, size, 1.0, {}, true));
        QVERIFY(!overlay->dynamicLabelBatch.key.isEmpty());
        QCOMPARE(overlay->dynamicLabelBatch.vertexCount, 0u);
        QVERIFY(!overlay->dynamicLabelBatch.vertexBuffer);
    }

    void labelAlignment_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QString>("horizontal");
        QTest::addColumn<QString>("vertical");
        QTest::newRow("default left, vcenter") << int(Qt::AlignLeft | Qt::AlignVCenter) << "left" << "center";
        QTest::newRow("centre") << int(Qt::AlignCenter) << "center" << "center";
        QTest::newRow("right bottom") << int(Qt::AlignRight | Qt::AlignBottom) << "right" << "bottom";
        QTest::newRow("left top") << int(Qt::AlignLeft | Qt::AlignTop) << "left" << "top";
        QTest::newRow("hcenter bottom") << int(Qt::AlignHCenter | Qt::AlignBottom) << "center" << "bottom";
    }
    void labelAlignment()
    {
        QFETCH(int, alignment);
        QFETCH(QString, horizontal);
        QFETCH(QString, vertical);
        const double scale = 1.25;
        const QRectF rect(30, 40, 180, 60); // scaled: 37.5, 50, 225 x 75
        const QString text = QStringLiteral("Hello");
        auto overlay = createD3D11TextOverlay();
        bindTarget(m_context, m_target, Qt::black);
        QVERIFY(drawD3D11TextLabels(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), scale,
                                    {label(text, rect, alignment, QColor(255, 0, 0))}, false));
        const QImage image = gpu::readBackImage(m_context, m_target.texture);
        const QRect ink = inkBounds(image, Qt::black);
        QVERIFY(!ink.isNull());

        const double width = advanceOf(overlay->smallGlyphs, text);
        const double line = overlay->smallGlyphs.lineHeight;
        const QRectF scaled(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale);
        double x = scaled.left();
        if (horizontal == QLatin1String("center"))
            x = scaled.left() + (scaled.width() - width) / 2;
        else if (horizontal == QLatin1String("right"))
            x = scaled.right() - width;
        double y = scaled.top();
        if (vertical == QLatin1String("center"))
            y = scaled.top() + (scaled.height() - line) / 2;
        else if (vertical == QLatin1String("bottom"))
            y = scaled.bottom() - line;
        const QRectF cell(x, y, width, line);
        // Ink lies in the text's cell and spans most of it.
        const QString where = QStringLiteral("ink (%1,%2 %3x%4) cell (%5,%6 %7x%8)")
                                  .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
                                  .arg(cell.x()).arg(cell.y()).arg(cell.width()).arg(cell.height());
        QVERIFY2(ink.left() >= cell.left() - 1 && ink.right() <= cell.right() + 1, qPrintable(where));
        QVERIFY2(ink.top() >= cell.top() - 1 && ink.bottom() <= cell.bottom() + 1, qPrintable(where));
        QVERIFY2(ink.width() >= width * 0.8 && ink.height() >= line * 0.5, qPrintable(where));

        // Pure text colour over black: only red appears.
        int brightest = 0;
        for (int py = ink.top(); py <= ink.bottom(); ++py) {
            for (int px = ink.left(); px <= ink.right(); ++px) {
                const QColor c = image.pixelColor(px, py);
                QCOMPARE(c.green(), 0);
                QCOMPARE(c.blue(), 0);
                brightest = std::max(brightest, c.red());
            }
        }
        QVERIFY(brightest >= 200);
    }

    void labelBackgroundAndBorder()
    {
        auto overlay = createD3D11TextOverlay();
        bindTarget(m_context, m_target, Qt::black);
        OverlayTextLabel framed = label(QString(), QRectF(10, 10, 50, 20), Qt::AlignCenter, Qt::white);
        framed.background = QColor(0, 0, 255);
        framed.border = QColor(0, 255, 0);
        framed.borderWidth = 2; // 4 pixels at scale 2
        OverlayTextLabel narrow = framed;
        narrow.rect = QRectF(100, 10, 4, 20); // 8 wide: no inside left for a 4-pixel border
        OverlayTextLabel clearBoxes = label(QStringLiteral("I"), QRectF(100, 50, 40, 20), Qt::AlignLeft | Qt::AlignTop,
                                            QColor(255, 0, 0));
        clearBoxes.borderWidth = 3;
        QVERIFY(drawD3D11TextLabels(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 2.0,
                                    {framed, narrow, clearBoxes}, true));
        const QImage image = gpu::readBackImage(m_context, m_target.texture);
        const QColor blue(0, 0, 255), green(0, 255, 0), black(0, 0, 0);
        QVERIFY(near(image.pixelColor(19, 19), black, 0));
        QVERIFY(near(image.pixelColor(20, 20), green, 0));
        QVERIFY(near(image.pixelColor(23, 40), green, 0));
        QVERIFY(near(image.pixelColor(119, 59), green, 0));
        QVERIFY(near(image.pixelColor(24, 24), blue, 0));
        QVERIFY(near(image.pixelColor(70, 40), blue, 0));
        QVERIFY(near(image.pixelColor(120, 59), black, 0));
        for (int x = 200; x < 208; ++x)
            QVERIFY(near(image.pixelColor(x, 20), blue, 0));
        // Transparent boxes: only the glyph shows.
        const QRect ink = inkBounds(image.copy(190, 90, 100, 60), Qt::black);
        QVERIFY(!ink.isNull());
        QVERIFY(ink.width() < 10);
        QCOMPARE(overlay->dynamicLabelBatch.vertexCount, 6u * (1 + 4 + 1 + 1));
    }

    void replacementGlyphs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("drawnAs");
        QTest::newRow("tab") << "a\tb" << "a?b";
        QTest::newRow("control") << QString(QChar(0x01)) << "?";
        QTest::newRow("surrogate pair") << QString::fromUtf8("x\xF0\x9F\x98\x80") << "x??";
    }
    void replacementGlyphs()
    {
        QFETCH(QString, text);
        QFETCH(QString, drawnAs);
        QImage images[2];
        const QString texts[2] = {text, drawnAs};
        for (int i = 0; i < 2; ++i) {
            auto overlay = createD3D11TextOverlay();
            bindTarget(m_context, m_target, Qt::black);
            QVERIFY(drawD3D11TextLabels(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                        {label(texts[i], QRectF(20, 20, 200, 30), Qt::AlignLeft, Qt::white)}, false));
            images[i] = gpu::readBackImage(m_context, m_target.texture);
            QVERIFY(!overlay->smallRequested.count(u'\t'));
            QVERIFY(!overlay->smallRequested.count(char16_t(0xD83D)));
        }
        QVERIFY(!inkBounds(images[0], Qt::black).isNull());
        QCOMPARE(images[0], images[1]);
    }

    void spaceAdvancesWithoutQuad()
    {
        auto overlay = createD3D11TextOverlay();
        bindTarget(m_context, m_target, Qt::black);
        QVERIFY(drawD3D11TextLabels(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                    {label(QStringLiteral("A B"), QRectF(20, 20, 200, 30), Qt::AlignLeft, Qt::white)},
                                    false));
        QCOMPARE(overlay->stableLabelBatch.vertexCount, 12u);
    }

    // The basic glyph set is always there, and the atlas is white with coverage in alpha.
    void atlasContents()
    {
        auto overlay = createD3D11TextOverlay();
        bindTarget(m_context, m_target, Qt::black);
        QVERIFY(drawD3D11TextLabels(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                    {label(QStringLiteral("\uD55C"), QRectF(0, 0, 50, 20), Qt::AlignLeft, Qt::white)},
                                    false));
        for (char16_t unit = 32; unit <= 126; ++unit) {
            QVERIFY(overlay->smallGlyphs.glyphs.count(unit));
            QVERIFY(overlay->largeGlyphs.glyphs.count(unit));
        }
        QVERIFY(overlay->smallGlyphs.glyphs.count(u'\uD55C'));
        QVERIFY(!overlay->largeGlyphs.glyphs.count(u'\uD55C'));
        QCOMPARE(overlay->largeGlyphs.glyphs.size(), std::size_t(95));

        const QImage atlas = gpu::readBackImage(m_context, overlay->atlasTexture);
        QCOMPARE(atlas.size(), QSize(1024, 1024));
        QCOMPARE(atlas.pixelColor(0, 0), QColor(255, 255, 255, 255));
        const GlyphInfo &a = overlay->smallGlyphs.glyphs.at(u'A');
        int coverage = 0;
        for (int y = 0; y < atlas.height(); y += 3) {
            for (int x = 0; x < atlas.width(); x += 3) {
                const QColor c = atlas.pixelColor(x, y);
                QVERIFY(c.red() == 255 && c.green() == 255 && c.blue() == 255);
            }
        }
        for (int y = a.y; y < a.y + a.height; ++y)
            for (int x = a.x; x < a.x + a.width; ++x)
                coverage = std::max(coverage, atlas.pixelColor(x, y).alpha());
        QVERIFY(coverage > 200);
        // The large font's rows start below the small font's.
        QVERIFY(overlay->largeGlyphs.glyphs.at(u' ').y > overlay->smallGlyphs.glyphs.at(u'~').y);
    }

    // Thousands of distinct characters over many frames fill the atlas; text must keep
    // showing, the plain labels after them included.
    void fullAtlasKeepsShowingText()
    {
        auto overlay = createD3D11TextOverlay();
        const QSize size(kWidth, kHeight);
        constexpr int kPerDraw = 400;
        constexpr int kDraws = 28; // 11200 syllables, far beyond one atlas
        bool rebuiltFromScratch = false;
        for (int draw = 0; draw < kDraws; ++draw) {
            QString text;
            for (int i = 0; i < kPerDraw; ++i)
                text += QChar(char16_t(0xAC00 + (draw * kPerDraw + i) % 11172));
            const std::size_t before = overlay->smallRequested.size();
            bindTarget(m_context, m_target, Qt::black);
            QVERIFY2(drawD3D11TextLabels(overlay.get(), m_device, m_context, size, 1.0,
                                         {label(text, QRectF(0, 0, 300, 20), Qt::AlignLeft, Qt::white)}, true),
                     qPrintable(QStringLiteral("draw %1").arg(draw)));
            rebuiltFromScratch |= overlay->smallRequested.size() < before;
            QVERIFY(!inkBounds(gpu::readBackImage(m_context, m_target.texture), Qt::black).isNull());
        }
        QVERIFY(rebuiltFromScratch);

        bindTarget(m_context, m_target, Qt::black);
        QVERIFY(drawD3D11TextLabels(overlay.get(), m_device, m_context, size, 1.0,
                                    {label(QStringLiteral("Plain ASCII"), QRectF(40, 60, 200, 30),
                                           Qt::AlignLeft | Qt::AlignTop, QColor(255, 0, 0))},
                                    false));
        QVERIFY(drawD3D11TextOverlay(overlay.get(), m_device, m_context, size, 1.0, QStringLiteral("Title"),
                                     {QStringLiteral("line")}));
        const QImage image = gpu::readBackImage(m_context, m_target.texture);
        const QRect ink = inkBounds(image.copy(40, 60, 200, 30), Qt::black);
        QVERIFY(ink.width() > advanceOf(overlay->smallGlyphs, QStringLiteral("Plain ASCII")) * 0.8);
    }

    void batchesAreCached()
    {
        auto overlay = createD3D11TextOverlay();
        bindTarget(m_context, m_target, Qt::black);
        const QStringList lines{QStringLiteral("one")};
        QVERIFY(drawD3D11TextOverlay(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                     QStringLiteral("T"), lines));
        const gpu::Texture2D atlas = overlay->atlasTexture;
        const gpu::Buffer buffer = overlay->textBlockBatch.vertexBuffer;
        const QString key = overlay->textBlockBatch.key;
        QCOMPARE(overlay->textBlockBatch.capacity, 256u);
        QVERIFY(drawD3D11TextOverlay(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                     QStringLiteral("T"), lines));
        QVERIFY(overlay->atlasTexture == atlas);
        QVERIFY(overlay->textBlockBatch.vertexBuffer == buffer);

        // A new view size rebuilds the batch, not the atlas.
        QVERIFY(drawD3D11TextOverlay(overlay.get(), m_device, m_context, QSize(kWidth, kHeight - 1), 1.0,
                                     QStringLiteral("T"), lines));
        QVERIFY(overlay->atlasTexture == atlas);
        QVERIFY(overlay->textBlockBatch.key != key);

        // A new character rebuilds the atlas and invalidates the other batches.
        QVERIFY(drawD3D11TextLabels(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                    {label(QStringLiteral("x"), QRectF(0, 100, 50, 20), Qt::AlignLeft, Qt::white)},
                                    false));
        QVERIFY(overlay->atlasTexture == atlas);
        QVERIFY(drawD3D11TextLabels(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                    {label(QStringLiteral("\u00e9"), QRectF(0, 100, 50, 20), Qt::AlignLeft, Qt::white)},
                                    true));
        QVERIFY(!(overlay->atlasTexture == atlas));
        QVERIFY(overlay->textBlockBatch.key.isEmpty());
        QVERIFY(overlay->stableLabelBatch.key.isEmpty());

        // A batch outgrowing its buffer doubles the capacity.
        QVERIFY(drawD3D11TextOverlay(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                     QString(60, QLatin1Char('W')), lines));
        QCOMPARE(overlay->textBlockBatch.capacity, 512u);
    }

    void callerStateSurvives()
    {
        auto overlay = createD3D11TextOverlay();
        bindTarget(m_context, m_target, Qt::black);
        gpu::BlendDesc blendDesc;
        blendDesc.renderTarget[0].renderTargetWriteMask = gpu::ColorWrite::Red;
        gpu::BlendState blend;
        QCOMPARE(m_device.createBlendState(blendDesc, &blend), gpu::S_OK);
        gpu::RasterizerState raster;
        QCOMPARE(m_device.createRasterizerState(gpu::RasterizerDesc(), &raster), gpu::S_OK);
        gpu::DepthStencilState depth;
        QCOMPARE(m_device.createDepthStencilState(gpu::DepthStencilDesc(), &depth), gpu::S_OK);
        gpu::SamplerDesc samplerDesc;
        samplerDesc.filter = gpu::Filter::MinMagMipPoint;
        gpu::SamplerState sampler;
        QCOMPARE(m_device.createSamplerState(samplerDesc, &sampler), gpu::S_OK);
        gpu::Buffer buffer;
        gpu::BufferDesc bufferDesc;
        bufferDesc.byteWidth = 64;
        bufferDesc.bindFlags = gpu::Bind::VertexBuffer;
        QCOMPARE(m_device.createBuffer(bufferDesc, nullptr, &buffer), gpu::S_OK);
        const Target other = makeTarget(m_device, 4, 4);
        gpu::ShaderResourceView resource;
        QCOMPARE(m_device.createShaderResourceView(other.texture, nullptr, &resource), gpu::S_OK);

        m_context.setBlendState(blend, {0.5f, 0.25f, 0.0f, 1.0f}, 0x0fu);
        m_context.setRasterizerState(raster);
        m_context.setDepthStencilState(depth, 3);
        m_context.setSampler(gpu::ShaderStage::Pixel, 0, sampler);
        m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, resource);
        m_context.setVertexBuffer(0, buffer, 12, 4);
        m_context.setPrimitiveTopology(gpu::PrimitiveTopology::LineList);

        QVERIFY(drawD3D11TextOverlay(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                     QStringLiteral("State"), {}));
        std::array<float, 4> factor{};
        std::uint32_t mask = 0;
        QVERIFY(m_context.blendState(&factor, &mask) == blend);
        QCOMPARE(factor, (std::array<float, 4>{0.5f, 0.25f, 0.0f, 1.0f}));
        QCOMPARE(mask, 0x0fu);
        QVERIFY(m_context.rasterizerState() == raster);
        std::uint32_t ref = 0;
        QVERIFY(m_context.depthStencilState(&ref) == depth);
        QCOMPARE(ref, 3u);
        QVERIFY(m_context.sampler(gpu::ShaderStage::Pixel, 0) == sampler);
        QVERIFY(m_context.shaderResource(gpu::ShaderStage::Pixel, 0) == resource);
        std::uint32_t stride = 0, offset = 0;
        QVERIFY(m_context.vertexBuffer(0, &stride, &offset) == buffer);
        QCOMPARE(stride, 12u);
        QCOMPARE(offset, 4u);
        QCOMPARE(m_context.primitiveTopology(), gpu::PrimitiveTopology::LineList);
        QVERIFY(!m_context.inputLayout());
        QVERIFY(!m_context.shader(gpu::ShaderStage::Vertex));
        QVERIFY(!m_context.shader(gpu::ShaderStage::Pixel));
        m_context.clearState();
    }

    void deviceChangeAndRelease()
    {
        auto overlay = createD3D11TextOverlay();
        bindTarget(m_context, m_target, Qt::black);
        QVERIFY(drawD3D11TextOverlay(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                     QStringLiteral("First"), {}));
        const gpu::Texture2D firstAtlas = overlay->atlasTexture;

        gpu::Device second;
        QCOMPARE(gpu::createDevice(gpu::DriverType::Software, nullptr, &second), gpu::S_OK);
        gpu::Context secondContext = second.immediateContext();
        const Target target = makeTarget(second);
        bindTarget(secondContext, target, Qt::black);
        QVERIFY(drawD3D11TextOverlay(overlay.get(), second, secondContext, QSize(kWidth, kHeight), 1.0,
                                     QStringLiteral("Second"), {}));
        QVERIFY(overlay->device == second);
        QVERIFY(!(overlay->atlasTexture == firstAtlas));
        QVERIFY(!inkBounds(gpu::readBackImage(secondContext, target.texture), Qt::black).isNull());

        releaseD3D11TextOverlay(overlay.get());
        releaseD3D11TextOverlay(nullptr);
        QVERIFY(!overlay->device && !overlay->atlasTexture && !overlay->vertexShader);
        QVERIFY(overlay->dirty);
        QCOMPARE(overlay->smallPixelSize, 0);
        QVERIFY(overlay->smallRequested.empty() && overlay->smallGlyphs.glyphs.empty());
        QVERIFY(overlay->textBlockBatch.key.isEmpty() && !overlay->textBlockBatch.vertexBuffer);

        bindTarget(m_context, m_target, Qt::black);
        QVERIFY(drawD3D11TextOverlay(overlay.get(), m_device, m_context, QSize(kWidth, kHeight), 1.0,
                                     QStringLiteral("Again"), {}));
        QVERIFY(!inkBounds(gpu::readBackImage(m_context, m_target.texture), Qt::black).isNull());
    }

    void fpsLabel_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<double>("viewHeight");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("plain") << 59.94 << "" << 600.0 << "FPS: 59.9" << QRectF(10, 564, 84, 26);
        QTest::newRow("NaN") << double(NAN) << "  " << 600.0 << "FPS: 0.0" << QRectF(10, 564, 84, 26);
        QTest::newRow("negative") << -3.0 << "" << 600.0 << "FPS: 0.0" << QRectF(10, 564, 84, 26);
        QTest::newRow("infinite") << double(INFINITY) << "" << 600.0 << "FPS: 0.0" << QRectF(10, 564, 84, 26);
        QTest::newRow("extra, low view") << 120.0 << " GPU 2 " << 30.0 << "FPS: 120.0  |  GPU 2"
                                         << QRectF(10, 10, 20 * 7.5 + 16, 26);
    }
    void fpsLabel()
    {
        QFETCH(double, fps);
        QFETCH(QString, extra);
        QFETCH(double, viewHeight);
        QFETCH(QString, text);
        QFETCH(QRectF, rect);
        const OverlayTextLabel l = fpsStatusLabel(QSizeF(800, viewHeight), fps, extra);
        QCOMPARE(l.text, text);
        QCOMPARE(l.rect, rect);
        QCOMPARE(l.alignment, int(Qt::AlignCenter));
        QCOMPARE(l.textColor, QColor(245, 250, 255, 230));
        QCOMPARE(l.background, QColor(0, 0, 0, 132));
        QCOMPARE(l.border, QColor(255, 255, 255, 42));
        QCOMPARE(l.borderWidth, 1.0);
    }

    void labelDefaults()
    {
        const OverlayTextLabel l;
        QCOMPARE(l.alignment, 129);
        QCOMPARE(l.textColor, QColor(Qt::white));
        QCOMPARE(l.background.alpha(), 0);
        QCOMPARE(l.border.alpha(), 0);
        QVERIFY(l.rect.isNull());
    }

private:
    gpu::Device m_device;
    gpu::Context m_context;
    Target m_target;
};

QTEST_MAIN(TestGlyphAtlasText)
#include "tst_glyph_atlas_text.moc"
