// The point view's renderer drawn off screen and read back as pixels: discs, residual
// colours, a disabled point, NV12 sampling, a stretched reference image, the label cache
// and its bound, clips, and the states an off-screen pass binds on a shared context.
#include "calibration/CalibrationPointView.h"
#include "calibration/PointViewRenderer.h"
#include "d3d/GpuAdapterSelection.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuImage.h"

#include <QTest>

#include <cmath>

namespace {

// The largest difference over red, green and blue; alpha is ignored. For (10, 20, 30) against (12,
// 20, 25) it is 5, so a limit holds for each channel separately.
int channelDistance(QRgb a, const QColor &b)
{
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

// c over the pane fill with c's alpha.
QColor over(const QColor &c, const QColor &below = QColor(24, 26, 30))
{
    // Ordinary source-over blending, rounded per channel. The green (40, 220, 120) with alpha 230
    // over the fill (24, 26, 30) comes out as (38, 201, 111).
    const double a = c.alphaF();
    return QColor(int(std::lround(c.red() * a + below.red() * (1 - a))),
                  int(std::lround(c.green() * a + below.green() * (1 - a))),
                  int(std::lround(c.blue() * a + below.blue() * (1 - a))));
}

// The colour over the pane fill at some coverage: anti-aliased edges leave a little of it.
bool showsColour(QRgb pixel, const QColor &colour, double minimumCoverage)
{
    // The bound is slightly above 1 so that adding 0.01 repeatedly cannot skip full coverage
    // through rounding. One step changes a channel by less than 3, so with a tolerance of 4 there
    // are no gaps between the coverages tried.
    for (double coverage = minimumCoverage; coverage <= 1.0001; coverage += 0.01) {
        QColor c = colour;
        c.setAlphaF(float(colour.alphaF() * coverage));
        if (channelDistance(pixel, over(c)) <= 4)
            return true;
    }
    return false;
}

// Makes a one-plane texture from raw bytes and returns an empty view on failure, which callers
// have to check. The bytes must hold width * height * bytesPerPixel values.
gpu::ShaderResourceView planeView(const gpu::Device &device, gpu::Format format, int width, int height,
                                  const QByteArray &bytes, int bytesPerPixel)
{
    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.bindFlags = gpu::Bind::ShaderResource;
    gpu::SubresourceData data;
    data.data = bytes.constData();
    // Rows are tightly packed, with no padding between them.
    data.rowPitch = std::uint32_t(width * bytesPerPixel);
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
    if (gpu::failed(device.createTexture2D(desc, &data, &texture)) ||
        gpu::failed(device.createShaderResourceView(texture, nullptr, &view)))
        return {};
    // The local texture handle goes away on return, so callers depend on the view alone to keep
    // the pixels available.
    return view;
}

} // namespace

// Device and context are shared by all slots, while renderers and views are created per slot.
// Anything a slot leaves bound on the context is therefore seen by the next one.
class PointViewRendererTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void discsAndRings();
    void residualColours_data();
    void residualColours();
    void disabledPointIsGreyWithoutResidual();
    void nv12Sampling_data();
    void nv12Sampling();
    void referenceImageIsStretched();
    void labelCacheRasterisesOnceAndStaysBounded();
    void clipsAndScissor();
    void offscreenSizeIsLimited();
    void offscreenPassBindsItsOwnStates();
    void windowFrameAtTinyRatio();

private:
    gpu::Device m_device;
    gpu::Context m_context;
};

void PointViewRendererTest::initTestCase()
{
    // Qt Test runs this slot first and runs no test function if it fails, so the others can use
    // the device without checking it.
    QVERIFY(gpu::succeeded(createD3D11Device(&m_device, &m_context)));
}

void PointViewRendererTest::discsAndRings()
{
    PointViewRenderer renderer;
    renderer.setSharedDevice(m_device, m_context);
    QVERIFY(renderer.beginOffscreen(QSize(64, 32), Qt::black));
    // After the centre come the outer radius and a value that is 0 for a filled disc. With 10 and
    // 5 the painted band runs from 5 to 10 px from the centre.
    renderer.drawCircles({{QPointF(16, 16), 10, 0, Qt::red}, {QPointF(48, 16), 10, 5, Qt::green},
                          {QPointF(30, 30), 0, 0, Qt::blue}});
    renderer.endOffscreen();
    // The picture is read only after endOffscreen has closed the pass.
    const QImage image = gpu::readBackImage(m_context, renderer.offscreenTexture());
    QCOMPARE(image.size(), QSize(64, 32));
    QCOMPARE(channelDistance(image.pixel(16, 16), Qt::red), 0); // a filled disc
    QCOMPARE(channelDistance(image.pixel(16, 28), Qt::black), 0);
    QCOMPARE(channelDistance(image.pixel(48, 16), Qt::black), 0); // the ring's hole
    // This pixel's centre is about 7.5 px from the ring's centre, in the middle of the band, so
    // anti-aliasing at either edge cannot affect the exact comparison.
    QCOMPARE(channelDistance(image.pixel(48 + 7, 16), Qt::green), 0);
    QCOMPARE(channelDistance(image.pixel(30, 30), Qt::black), 0); // radius 0 is skipped
}

void PointViewRendererTest::residualColours_data()
{
    QTest::addColumn<double>("length");
    QTest::addColumn<QColor>("colour");
    // The alpha is part of the expected colour, because the dot is blended over the pane fill. A
    // residual of exactly 8 px still belongs to yellow.
    QTest::newRow("2 px is green") << 2.0 << QColor(40, 220, 120, 230);
    QTest::newRow("8 px is yellow") << 8.0 << QColor(255, 210, 40, 235);
    QTest::newRow("beyond 8 px is red") << 12.0 << QColor(255, 86, 70, 240);
}

void PointViewRendererTest::residualColours()
{
    QFETCH(double, length);
    QFETCH(QColor, colour);
    CalibrationPointView view;
    view.renderer().setSharedDevice(m_device, m_context);
    // The off-screen picture has the size of the image, so one image pixel is one output pixel and
    // the coordinates below can be used directly as pixel positions.
    view.setImageSize(QSize(200, 200));
    view.setMarkerSize(1.0);
    // The solution puts the vertex right of where its point was placed (exact lengths).
    const QPointF measured(100.0, 100.5);
    CalibrationPointView::WireframeVertex vertex;
    vertex.projected = true;
    vertex.projectedX = measured.x() + length;
    vertex.projectedY = measured.y();
    view.setWireframeData({vertex}, {}, {}, QImage(), {}, {}, 0);
    CalibrationPointView::MatchMarker marker;
    marker.x = measured.x();
    marker.y = measured.y();
    // The index pairs the marker with vertex 0; the residual runs from the marker's position to
    // that vertex's projected position, here exactly length pixels to the right.
    marker.vertexIndex = 0;
    marker.hasPosition = true;
    view.setMatchMarkers({marker});
    view.setCalibrationApplied(true);

    QVERIFY(view.renderProjectorView(QFont()));
    QImage image = gpu::readBackImage(m_context, view.renderer().offscreenTexture());
    QCOMPARE(image.size(), QSize(200, 200));
    // The residual dot on its far side, past the point's cross and ring.
    const QPoint probe(int(measured.x() + length + 1.5), int(measured.y()));
    QVERIFY2(showsColour(image.pixel(probe), colour, 0.8),
             qPrintable(QStringLiteral("%1").arg(image.pixel(probe), 8, 16)));

    // Without an applied calibration there is no residual.
    view.setCalibrationApplied(false);
    // The view has to be drawn again before the second read, as the first picture is only a copy.
    // The same probe must now show the plain pane fill.
    QVERIFY(view.renderProjectorView(QFont()));
    image = gpu::readBackImage(m_context, view.renderer().offscreenTexture());
    QCOMPARE(channelDistance(image.pixel(probe), QColor(24, 26, 30)), 0);
}

void PointViewRendererTest::disabledPointIsGreyWithoutResidual()
{
    CalibrationPointView view;
    view.renderer().setSharedDevice(m_device, m_context);
    view.setImageSize(QSize(200, 200));
    CalibrationPointView::WireframeVertex vertex;
    vertex.projected = true;
    vertex.projectedX = 160.5;
    vertex.projectedY = 160.5;
    view.setWireframeData({vertex}, {}, {}, QImage(), {}, {}, 0);
    // Calibration is applied and the marker is paired with a projected vertex, so only the
    // disabled flag can suppress the residual. The two positions are 100 px apart in x and y,
    // which keeps the marker's own drawing away from the second probe.
    view.setCalibrationApplied(true);
    CalibrationPointView::MatchMarker marker;
    marker.x = 60.5;
    marker.y = 60.5;
    marker.vertexIndex = 0;
    marker.enabled = false;
    marker.hasPosition = true;
    view.setMatchMarkers({marker});
    QVERIFY(view.renderProjectorView(QFont()));
    const QImage image = gpu::readBackImage(m_context, view.renderer().offscreenTexture());
    // Both bright cross bars over their dark outline, in grey.
    QVERIFY2(channelDistance(image.pixel(60, 60), QColor(160, 166, 178)) <= 3,
             qPrintable(QString::number(image.pixel(60, 60), 16)));
    QCOMPARE(channelDistance(image.pixel(160, 160), QColor(24, 26, 30)), 0); // no residual dot
}

void PointViewRendererTest::nv12Sampling_data()
{
    QTest::addColumn<int>("luma");
    QTest::addColumn<int>("expected");
    // Video-range luma: 16 to 235 has to be expanded to 0 to 255. Sampling without that step would
    // give dark grey and light grey.
    QTest::newRow("luma 16 is black") << 16 << 0;
    QTest::newRow("luma 235 is white") << 235 << 255;
}

void PointViewRendererTest::nv12Sampling()
{
    QFETCH(int, luma);
    QFETCH(int, expected);
    const gpu::ShaderResourceView lumaView =
        planeView(m_device, gpu::Format::R8, 4, 4, QByteArray(16, char(luma)), 1);
    // Chroma has half the resolution in both directions and two bytes per texel, so 2 * 2 * 2 = 8
    // bytes. The value 128 is neutral in both channels and leaves only brightness.
    const gpu::ShaderResourceView chromaView = planeView(m_device, gpu::Format::RG8, 2, 2, QByteArray(8, char(128)), 2);
    QVERIFY(lumaView && chromaView);
    PointViewRenderer renderer;
    renderer.setSharedDevice(m_device, m_context);
    // The grey background matches neither expected result, so a quad that was not drawn cannot
    // pass.
    QVERIFY(renderer.beginOffscreen(QSize(8, 8), QColor(90, 90, 90)));
    const auto v = [](float x, float y) { return PointViewTextureVertex{x, y, x / 8, y / 8, 1, 1, 1, 1}; };
    // Two triangles cover the whole target, with texture coordinates running from 0 to 1.
    renderer.drawTexturedVertices({v(0, 0), v(8, 0), v(8, 8), v(0, 0), v(8, 8), v(0, 8)}, lumaView, chromaView);
    renderer.endOffscreen();
    const QImage image = gpu::readBackImage(m_context, renderer.offscreenTexture());
    // 128 is 0.502, not 0.5: the chroma offset moves each channel by at most a step or two.
    QVERIFY2(channelDistance(image.pixel(4, 4), QColor(expected, expected, expected)) <= 2,
             qPrintable(QString::number(image.pixel(4, 4), 16)));
}

void PointViewRendererTest::referenceImageIsStretched()
{
    CalibrationPointView view;
    view.renderer().setSharedDevice(m_device, m_context);
    view.setImageSize(QSize(100, 100));
    // One row of four texels is stretched over 100 by 100 pixels, ignoring its proportions, so
    // each texel is 25 px wide. The probes near the top, middle and bottom show that the single
    // row fills the full height.
    QImage reference(4, 1, QImage::Format_RGBA8888);
    reference.setPixelColor(0, 0, Qt::red);
    reference.setPixelColor(1, 0, Qt::red);
    reference.setPixelColor(2, 0, Qt::blue);
    reference.setPixelColor(3, 0, Qt::blue);
    view.setReferenceImage(reference);
    QVERIFY(view.renderProjectorView(QFont()));
    const QImage image = gpu::readBackImage(m_context, view.renderer().offscreenTexture());
    // Texel centres at 12.5, 37.5, 62.5 and 87.5: linear filtering blends only between them.
    for (const QPoint p : {QPoint(5, 2), QPoint(20, 97), QPoint(36, 50)})
        QCOMPARE(channelDistance(image.pixel(p), Qt::red), 0);
    // Pixel 94 lies beyond the last texel centre, as pixel 5 lies before the first. Sampling has
    // to clamp there, because wrapping round would blend red and blue at both borders.
    for (const QPoint p : {QPoint(94, 2), QPoint(80, 97), QPoint(63, 50)})
        QCOMPARE(channelDistance(image.pixel(p), Qt::blue), 0);
}

void PointViewRendererTest::labelCacheRasterisesOnceAndStaysBounded()
{
    PointViewRenderer renderer;
    renderer.setSharedDevice(m_device, m_context);
    QVERIFY(renderer.beginOffscreen(QSize(200, 60), Qt::black));
    const QRectF box(0, 0, 120, 30);
    QFont font;
    font.setPixelSize(20);
    renderer.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("12.5 px"), Qt::white, font);
    renderer.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("12.5 px"), Qt::white, font);
    // The second call has the same arguments as the first and must reuse the cached label.
    QCOMPARE(renderer.labelRasterizations(), 1);
    // Only the box is 1 px wider, and that is enough for a new entry: the box size is part of what
    // identifies a cached label.
    renderer.drawText(QRectF(0, 0, 121, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("12.5 px"), Qt::white,
                      font);
    QCOMPARE(renderer.labelRasterizations(), 2);
    renderer.endOffscreen();
    const QImage image = gpu::readBackImage(m_context, renderer.offscreenTexture());
    // Counts clearly lit pixels instead of comparing glyph shapes, which depend on the installed
    // fonts.
    int ink = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            ink += qRed(image.pixel(x, y)) > 128;
    QVERIFY(ink > 20); // the text is drawn

    // Residual labels change during every drag: the cache stays within its bound.
    QVERIFY(renderer.beginOffscreen(QSize(200, 60), Qt::black));
    // Each pass produces a different text, from "0.0 px" in steps of 0.1, so three times the bound
    // in new labels is requested. The size is checked after every draw, since a check at the end
    // would miss a temporary overrun.
    for (int i = 0; i < 3 * PointViewRenderer::kMaxLabelCacheEntries; ++i) {
        renderer.drawText(box, Qt::AlignCenter, QStringLiteral("%1 px").arg(i / 10.0, 0, 'f', 1), Qt::white, font);
        QVERIFY(renderer.labelCacheSize() <= PointViewRenderer::kMaxLabelCacheEntries);
    }
    renderer.endOffscreen();
    // Labels remain cached after the pass ends; releasing the device objects is what empties the
    // cache.
    QVERIFY(renderer.labelCacheSize() > 0);
    renderer.releaseDeviceObjects();
    QCOMPARE(renderer.labelCacheSize(), 0);
}

void PointViewRendererTest::clipsAndScissor()
{
    PointViewRenderer renderer;
    renderer.setSharedDevice(m_device, m_context);
    QVERIFY(renderer.beginOffscreen(QSize(40, 20), Qt::black));
    // The clip spans 30 to 50 by -5 to 5; cut to the 40 by 20 target, it becomes 30 to 40 by 0 to
    // 5.
    renderer.setClip(QRectF(30, -5, 20, 10)); // partly outside: cut at the border
    const gpu::Rect cut = renderer.scissorRect();
    QCOMPARE(cut.left, 30);
    QCOMPARE(cut.top, 0);
    QCOMPARE(cut.right, 40);
    QCOMPARE(cut.bottom, 5);
    renderer.fillRect(QRectF(0, 0, 40, 20), Qt::green);
    // The result has to be an empty clip and not a missing one, otherwise this red fill would
    // cover the green probed below.
    renderer.setClip(QRectF(100, 100, 5, 5)); // fully outside: nothing is drawn
    renderer.fillRect(QRectF(0, 0, 40, 20), Qt::red);
    renderer.resetClip();
    renderer.fillRect(QRectF(50, 0, 10, 10), Qt::blue); // outside the target: nothing
    // With the half-pixel offset, the 1 px line along y = 10.5 covers pixel row 10 exactly. That
    // is why row 10 is fully white and row 12, inside the outline, stays black.
    renderer.strokeRect(QRectF(0.5, 10.5, 10, 5), Qt::white);
    renderer.endOffscreen();
    const QImage image = gpu::readBackImage(m_context, renderer.offscreenTexture());
    // An asymmetric clip: top-right only, so rows and columns are not mirrored.
    QCOMPARE(channelDistance(image.pixel(35, 2), Qt::green), 0);
    QCOMPARE(channelDistance(image.pixel(35, 8), Qt::black), 0);
    QCOMPARE(channelDistance(image.pixel(5, 2), Qt::black), 0);
    QCOMPARE(channelDistance(image.pixel(5, 10), Qt::white), 0); // the outline's top edge
    QCOMPARE(channelDistance(image.pixel(5, 12), Qt::black), 0);
}

void PointViewRendererTest::offscreenSizeIsLimited()
{
    PointViewRenderer renderer;
    renderer.setSharedDevice(m_device, m_context);
    QVERIFY(renderer.beginOffscreen(QSize(20000, 100), Qt::black));
    // The refused call must leave the open pass as it was, which the size check after endOffscreen
    // confirms.
    QVERIFY(!renderer.beginOffscreen(QSize(10, 10), Qt::black)); // one pass at a time
    renderer.endOffscreen();
    // Each side is limited on its own: the width drops from 20000 to 16384 and the height stays
    // 100.
    QCOMPARE(renderer.offscreenSize(), QSize(16384, 100));
    // Zero and negative sides are raised to 1 instead of making the pass fail.
    QVERIFY(renderer.beginOffscreen(QSize(0, -3), Qt::black));
    renderer.endOffscreen();
    QCOMPARE(renderer.offscreenSize(), QSize(1, 1));
}

void PointViewRendererTest::offscreenPassBindsItsOwnStates()
{
    // Whatever the context's last user bound: here a blend state that writes nothing and a
    // rasterizer whose scissor would cut everything.
    gpu::BlendDesc blocking;
    // A write mask of 0 discards all colour output, so inheriting this state would lose the red
    // fill.
    blocking.renderTarget[0].renderTargetWriteMask = 0;
    gpu::BlendState blend;
    QVERIFY(gpu::succeeded(m_device.createBlendState(blocking, &blend)));
    gpu::RasterizerState rasterizer;
    gpu::RasterizerDesc scissorOnly;
    scissorOnly.scissorEnable = true;
    QVERIFY(gpu::succeeded(m_device.createRasterizerState(scissorOnly, &rasterizer)));
    m_context.setBlendState(blend);
    m_context.setRasterizerState(rasterizer);
    const gpu::Rect empty{0, 0, 0, 0};
    // With the scissor test enabled, an empty rectangle rejects every pixel.
    m_context.setScissorRects(1, &empty);

    PointViewRenderer renderer;
    renderer.setSharedDevice(m_device, m_context);
    QVERIFY(renderer.beginOffscreen(QSize(16, 16), Qt::black));
    renderer.fillRect(QRectF(0, 0, 16, 16), Qt::red);
    renderer.endOffscreen();
    const QImage image = gpu::readBackImage(m_context, renderer.offscreenTexture());
    QCOMPARE(channelDistance(image.pixel(8, 8), Qt::red), 0);
    // The states in force before the pass are back.
    QVERIFY(m_context.blendState() == blend);
    QVERIFY(m_context.rasterizerState() == rasterizer);
    // The context is shared with the slots that follow, so the blocking states must not stay
    // bound.
    m_context.clearState();
}

void PointViewRendererTest::windowFrameAtTinyRatio()
{
    gpu::ViewWidget window;
    window.resize(40, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PointViewRenderer renderer;
    renderer.setSharedDevice(m_device, m_context);
    // A missing window or an empty size is refused before a frame starts, and the same renderer
    // can still begin a valid frame afterwards.
    QVERIFY(!renderer.beginFrame(nullptr, QSize(1, 1), 1.0, Qt::black));
    QVERIFY(!renderer.beginFrame(&window, QSize(), 1.0, Qt::black));
    // The ratio is raised from 0.01 to 0.1. Even so, 1 * 0.1 is less than one pixel, so the pixel
    // size is held at 1 by 1.
    QVERIFY(renderer.beginFrame(&window, QSize(1, 1), 0.01, Qt::black));
    QCOMPARE(renderer.pixelSize(), QSize(1, 1));
    QCOMPARE(renderer.devicePixelRatio(), 0.1);
    QVERIFY(renderer.present());
    // The same renderer goes from a 1 by 1 chain to 40 by 30, so the chain has to be resized and
    // not kept from the first frame.
    QVERIFY(renderer.beginFrame(&window, QSize(40, 30), 1.0, Qt::black));
    QCOMPARE(renderer.swapChainSize(), QSize(40, 30)); // the chain follows the size
}

QTEST_MAIN(PointViewRendererTest)
#include "tst_point_view_renderer.moc"
