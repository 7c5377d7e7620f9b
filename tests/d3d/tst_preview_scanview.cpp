// The scan-view passes of the image-mode frame read back as pixels: point triangles,
// marker sprites with their anchor lines, thick lines and image quads behind and in front
// of them, as the lidar view hands them over through the overlay setters.
#include <QtTest>

#include "d3d/D3D11PreviewWidget.h"
#include "tests/d3d/preview_test_images.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

#include <cmath>
#include <functional>

namespace {

const QColor kBackground(30, 30, 90);
const QColor kRed(220, 0, 0);
const QColor kGreen(0, 200, 0);
const QColor kBlue(0, 0, 230);
const QColor kYellow(250, 220, 0);

using Setup = std::function<void(D3D11PreviewWidget &)>;

// QRectF::right() is left + width, with no one-pixel loss as in QRect, so QRectF(100, 100, 100,
// 80) gives the corners (100, 100) and (200, 180). The source rectangle keeps its default unless a
// test sets it.
PreviewImageOverlay quad(const QImage &image, const QRectF &rect, double opacity = 1.0, bool front = false)
{
    PreviewImageOverlay overlay;
    overlay.image = image;
    overlay.topLeft = rect.topLeft();
    overlay.topRight = rect.topRight();
    overlay.bottomRight = rect.bottomRight();
    overlay.bottomLeft = rect.bottomLeft();
    overlay.opacity = opacity;
    overlay.front = front;
    return overlay;
}

class ScanProbe : public D3D11PreviewWidget {
public:
    bool ready() const { return m_d3dReady; }
    // Renders directly, so the picture holds whatever the setters stored last and no turn of the
    // event loop is needed. A null image means that there was no swap chain or that its buffer
    // could not be fetched.
    QImage frame()
    {
        render(false);
        gpu::Texture2D backBuffer;
        if (!m_swapChain || gpu::failed(m_swapChain.getBuffer(0, &backBuffer)))
            return QImage();
        return readBackTexture(backBuffer);
    }
    const QList<PreviewImageOverlayTexture> &overlayTextures() const { return m_imageOverlayTextures; }
    bool pointListDirty() const { return m_pointVerticesDirty; }
    gpu::Buffer pointBuffer() const { return m_pointVertexBuffer; }
    void dropDevice() { releaseDirect3D(); }
};

// Besides emptying the four lists this puts the grid view back to centre (0, 0) at scale 10. The
// marker rows compute their probe pixels from that view, so a row that changes it must not leak
// into the next one.
void clearScanLists(D3D11PreviewWidget &view)
{
    view.setPointOverlay({}, {}, false);
    view.setMarkerOverlay({}, {}, {}, {}, {}, false);
    view.setLineOverlay({}, {}, {}, false);
    view.setImageOverlays({}, false);
    view.setGridView(QPointF(0, 0), 10.0, false);
}

} // namespace

// addColumn and QFETCH store the values in metatypes, which these two types need declared. The
// macro specialises a Qt template and therefore has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(Setup)

class TestPreviewScanView : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row, which is what
    // lets all of them share one widget.
    void init();
    void cleanupTestCase();
    void passes_data();
    void passes();
    void emptyListsDrawNothing();
    void overlaysShareTextures();
    void listsAreUploadedOnceAndSurviveADeviceRelease();

private:
    std::unique_ptr<ScanProbe> m_view;
};

void TestPreviewScanView::initTestCase()
{
    // One widget, and so one GPU start-up, serves the whole run. It must be exposed before the
    // first frame is asked for, and a failure here keeps the test functions from running.
    m_view = std::make_unique<ScanProbe>();
    m_view->resize(480, 360);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->renderNow();
    QTRY_VERIFY(m_view->ready());
    // Probe positions are widget pixels used directly as image pixels, without any scaling. A skip
    // in initTestCase skips the whole class.
    if (m_view->devicePixelRatioF() != 1.0)
        QSKIP("The pixel probes assume a device pixel ratio of 1");
}

void TestPreviewScanView::init()
{
    // The background fills the view: widget pixels are background pixels.
    m_view->setGuideImage(solidImage(480, 360, kBackground), false);
    // Zoom 1, no offset, no margins and height factor 1: together with a guide image of the view's
    // own size this leaves no clear colour visible at the edges.
    m_view->setViewport(1.0, QPointF(0, 0), 0, 0, 1.0);
    clearScanLists(*m_view);
}

void TestPreviewScanView::cleanupTestCase()
{
    m_view.reset();
}

void TestPreviewScanView::passes_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QList<Probe>>("probes");

    // With the grid view centred on (0, 0) at 10 pixels per metre in a 480 x 360 view,
    // world point (x, y) is widget pixel (240 + 10x, 180 - 10y).
    QTest::newRow("point triangles") << Setup([](D3D11PreviewWidget &v) {
        // Points are widget pixels taken three at a time. In the first triangle (60, 60) is 20 +
        // 20 from the right-angled corner, inside the legs of 100, while (130, 130) is 90 + 90 and
        // lies beyond the long side. The three colours run out at the second triangle.
        v.setPointOverlay({{40, 40}, {140, 40}, {40, 140}, {300, 40}, {400, 40}, {300, 140}},
                          {kRed, kRed, kRed}, false);
    }) << QList<Probe>{{{60, 60}, kRed},
                       {{130, 130}, kBackground},
                       // Vertices without a colour are faint white.
                       {{320, 60}, over(withAlpha(Qt::white, 32), kBackground)},
                       {{390, 130}, kBackground}};

    QTest::newRow("markers are round sprites") << Setup([](D3D11PreviewWidget &v) {
        // The size is a diameter: marker (5, 3) sits at pixel (290, 150) with radius 10. Pixel
        // (282, 150) is 8 away and filled, (298, 158) is about 11.3 away and empty.
        v.setMarkerOverlay({{5, 3}, {-10, -5}}, {kGreen}, {20.0}, {}, {}, false);
    }) << QList<Probe>{{{290, 150}, kGreen},
                       {{282, 150}, kGreen},
                       // Inside the sprite's square, outside its circle.
                       {{298, 158}, kBackground},
                       {{281, 141}, kBackground},
                       // Default colour and 3-pixel size.
                       {{140, 230}, QColor(53, 186, 255)},
                       {{144, 230}, kBackground}};

    QTest::newRow("grid view centre and scale") << Setup([](D3D11PreviewWidget &v) {
        // The centre is subtracted before scaling: x = 240 + (5 - 2) * 20 = 300 and y = 180 - (3 -
        // 1) * 20 = 140. Pixel (290, 150) is where the marker would be under the view set by
        // init().
        v.setGridView(QPointF(2, 1), 20.0, false);
        v.setMarkerOverlay({{5, 3}}, {kRed}, {12.0}, {}, {}, false);
    }) << QList<Probe>{{{300, 140}, kRed}, {{290, 150}, kBackground}};

    QTest::newRow("zero scale becomes a thousandth") << Setup([](D3D11PreviewWidget &v) {
        // At 0.001 pixels per metre the marker at 40000 lands 40 pixels right of the centre, at x
        // = 280. A scale of really 0 would put it on (240, 180), which is probed as background.
        v.setGridView(QPointF(0, 0), 0.0, false);
        v.setMarkerOverlay({{40000, 0}}, {kRed}, {12.0}, {}, {}, false);
    }) << QList<Probe>{{{280, 180}, kRed}, {{240, 180}, kBackground}};

    QTest::newRow("anchor lines in marker colour") << Setup([](D3D11PreviewWidget &v) {
        // An anchor index equal to the marker count draws no line.
        v.setMarkerOverlay({{5, 3.05}}, {kGreen}, {6.0}, {{-5, 3.05}, {-5, -6.05}}, {0, 1}, false);
    }) << QList<Probe>{{{220, 149}, over(withAlpha(kGreen, 72), kBackground)},
                       {{220, 152}, kBackground},
                       {{220, 240}, kBackground},
                       {{290, 149}, kGreen}};

    QTest::newRow("thick lines") << Setup([](D3D11PreviewWidget &v) {
        // The first line is 10 wide and covers y from 295 to 305, so 296 is blue and 308 is not.
        // The second has neither colour nor width of its own; its y of 330.5 is the centre of
        // pixel row 330, so a one-pixel line fills exactly that row.
        v.setLineOverlay({QLineF(40, 300, 440, 300), QLineF(40, 330.5, 440, 330.5)}, {kBlue}, {10.0}, false);
    }) << QList<Probe>{{{240, 300}, kBlue},
                       {{240, 296}, kBlue},
                       {{240, 308}, kBackground},
                       {{20, 300}, kBackground},
                       // Default white, one pixel wide.
                       {{240, 330}, Qt::white},
                       {{240, 332}, kBackground}};

    QTest::newRow("image quads upright") << Setup([](D3D11PreviewWidget &v) {
        // The quad spans x from 100 to 200, so the colours meet at x = 150. Red on the left and
        // blue on the right also rule out a mirrored image.
        v.setImageOverlays({quad(splitImage(kRed, kBlue), QRectF(100, 100, 100, 80))}, false);
    }) << QList<Probe>{{{120, 140}, kRed}, {{180, 140}, kBlue}, {{90, 140}, kBackground}, {{150, 190}, kBackground}};

    QTest::newRow("source rectangle") << Setup([](D3D11PreviewWidget &v) {
        PreviewImageOverlay overlay = quad(splitImage(kRed, kBlue), QRectF(100, 100, 100, 80));
        // The rectangle is in fractions of the image, not pixels: this is its right half.
        // Stretched over the full quad it makes both ends blue.
        overlay.sourceRect = QRectF(0.5, 0, 0.5, 1);
        v.setImageOverlays({overlay}, false);
    }) << QList<Probe>{{{110, 140}, kBlue}, {{190, 140}, kBlue}};

    QTest::newRow("opacity") << Setup([](D3D11PreviewWidget &v) {
        // Opacity is held to 0..1: 1.5 draws like 1 and -1 draws nothing, like 0. At 0.5 the
        // expected blend uses alpha 128.
        v.setImageOverlays({quad(solidImage(8, 8, kRed), QRectF(20, 20, 60, 60), 0.0),
                            quad(solidImage(8, 8, kRed), QRectF(100, 20, 60, 60), 0.5),
                            quad(solidImage(8, 8, kRed), QRectF(180, 20, 60, 60), 1.5),
                            quad(solidImage(8, 8, kRed), QRectF(260, 20, 60, 60), -1.0)},
                           false);
    }) << QList<Probe>{{{50, 50}, kBackground},
                       {{130, 50}, over(withAlpha(kRed, 128), kBackground)},
                       {{210, 50}, kRed},
                       {{290, 50}, kBackground}};

    QTest::newRow("back quads under the lists, front quads over them") << Setup([](D3D11PreviewWidget &v) {
        // The front quad comes first in the list on purpose of the check: the order on screen has
        // to follow the front flag and not the list position.
        v.setImageOverlays({quad(solidImage(8, 8, kYellow), QRectF(200, 200, 100, 100), 1.0, true),
                            quad(solidImage(8, 8, kRed), QRectF(20, 20, 100, 100), 1.0, false)},
                           false);
        v.setPointOverlay({{60, 60}, {160, 60}, {60, 160}}, {kGreen, kGreen, kGreen}, false);
        // Pixel (100, 115) also lies in the point triangle (40 + 55 is under 100), so blue there
        // shows that lines are drawn after points as well as after the back quad.
        v.setLineOverlay({QLineF(100, 250, 400, 250), QLineF(100, 40, 100, 200)}, {kBlue, kBlue}, {10.0, 6.0}, false);
    }) << QList<Probe>{{{70, 70}, kGreen},      // points over the back quad
                       {{30, 110}, kRed},       // back quad alone
                       {{100, 115}, kBlue},     // line over the back quad
                       {{250, 250}, kYellow},   // front quad over the line
                       {{350, 250}, kBlue},     // line alone
                       {{250, 280}, kYellow}};
}

void TestPreviewScanView::passes()
{
    QFETCH(Setup, setup);
    QFETCH(QList<Probe>, probes);
    // The row's setup works on the view that init() has just reset. It only stores the lists;
    // frame() then draws them.
    setup(*m_view);
    const QString failures = compareProbes(m_view->frame(), probes, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

void TestPreviewScanView::emptyListsDrawNothing()
{
    // The reference is a whole frame, so the comparisons below cover every pixel and not just a
    // few probes.
    const QImage plain = m_view->frame();
    QVERIFY(!plain.isNull());
    // Lists that were drawn and then emptied leave nothing behind.
    m_view->setPointOverlay({{40, 40}, {140, 40}, {40, 140}}, {kRed, kRed, kRed}, false);
    m_view->setMarkerOverlay({{5, 3}}, {kGreen}, {20.0}, {{0, 0}}, {0}, false);
    m_view->setLineOverlay({QLineF(40, 300, 440, 300)}, {kBlue}, {10.0}, false);
    m_view->setImageOverlays({quad(splitImage(kRed, kBlue), QRectF(100, 100, 100, 80))}, false);
    // Without this check the next comparison could pass merely because the lists had never been
    // drawn.
    QVERIFY(m_view->frame() != plain);
    clearScanLists(*m_view);
    QCOMPARE(m_view->frame(), plain);
    // An overlay list with nothing drawable: no texture, opacity 0, or nothing at all.
    m_view->setImageOverlays(
        {quad(QImage(), QRectF(100, 100, 100, 80)), quad(splitImage(kRed, kBlue), QRectF(0, 0, 480, 360), 0.0)}, false);
    QCOMPARE(m_view->frame(), plain);
}

void TestPreviewScanView::overlaysShareTextures()
{
    // The same QImage object goes into two overlays and a different one into the third, so two
    // textures should serve three entries.
    const QImage a = solidImage(8, 8, kRed);
    const QImage b = solidImage(8, 8, kBlue);
    m_view->setImageOverlays({quad(a, QRectF(0, 0, 50, 50)), quad(a, QRectF(60, 0, 50, 50)),
                              quad(b, QRectF(120, 0, 50, 50))},
                             false);
    const QImage frame = m_view->frame();
    const QString failures = compareProbes(frame, {{{25, 25}, kRed}, {{85, 25}, kRed}, {{145, 25}, kBlue}},
                                           QStringLiteral("shared-textures"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    // This copy of the list keeps the texture handles of the first upload, for comparison after
    // the setter has been called again.
    const QList<PreviewImageOverlayTexture> entries = m_view->overlayTextures();
    QCOMPARE(entries.size(), 3);
    QVERIFY(entries[0].texture && entries[2].texture);
    QVERIFY(entries[0].texture == entries[1].texture);
    QVERIFY(!(entries[0].texture == entries[2].texture));

    // New corners with the same images keep the textures.
    m_view->setImageOverlays({quad(a, QRectF(0, 100, 50, 50)), quad(a, QRectF(60, 100, 50, 50)),
                              quad(b, QRectF(120, 100, 50, 50))},
                             false);
    const QString moved =
        compareProbes(m_view->frame(), {{{25, 125}, kRed}, {{25, 25}, kBackground}, {{145, 125}, kBlue}},
                      QStringLiteral("moved-overlays"));
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
    QVERIFY(m_view->overlayTextures()[0].texture == entries[0].texture);
    QVERIFY(m_view->overlayTextures()[2].texture == entries[2].texture);
}

void TestPreviewScanView::listsAreUploadedOnceAndSurviveADeviceRelease()
{
    m_view->setPointOverlay({{40, 40}, {140, 40}, {40, 140}}, {kRed, kRed, kRed}, false);
    m_view->setMarkerOverlay({{5, 3}}, {kGreen}, {20.0}, {}, {}, false);
    m_view->setLineOverlay({QLineF(40, 300, 440, 300)}, {kBlue}, {10.0}, false);
    // A front quad from x = 300 to 400, split at 350, which explains the red probe at 320 and the
    // blue one at 380.
    m_view->setImageOverlays({quad(splitImage(kRed, kBlue), QRectF(300, 200, 100, 80), 1.0, true)}, false);
    const QList<Probe> probes = {{{60, 60}, kRed}, {{290, 150}, kGreen}, {{240, 300}, kBlue}, {{320, 240}, kRed},
                                 {{380, 240}, kBlue}};
    QString failures = compareProbes(m_view->frame(), probes, QStringLiteral("before-release"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    // Drawing a frame uploads the point list and clears its dirty flag. The flag and the buffer
    // handle together show below whether a second upload took place.
    QVERIFY(!m_view->pointListDirty());
    const gpu::Buffer buffer = m_view->pointBuffer();
    QVERIFY(buffer);
    // The same points again change nothing.
    m_view->setPointOverlay({{40, 40}, {140, 40}, {40, 140}}, {kRed, kRed, kRed}, false);
    QVERIFY(!m_view->pointListDirty());
    m_view->frame();
    QVERIFY(m_view->pointBuffer() == buffer);

    // A new device draws every list again without the setters being called.
    m_view->dropDevice();
    // Releasing takes effect at once and renderNow() rebuilds within the call, hence plain QVERIFY
    // on both sides instead of waiting.
    QVERIFY(!m_view->ready());
    m_view->renderNow();
    QVERIFY(m_view->ready());
    failures = compareProbes(m_view->frame(), probes, QStringLiteral("after-release"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
}

// The macro supplies main(), and the .moc include below it is required because the Q_OBJECT class
// is defined in this .cpp.
QTEST_MAIN(TestPreviewScanView)
#include "tst_preview_scanview.moc"
