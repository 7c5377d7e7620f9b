// The canvas's device and swap chain on a screen with a device pixel ratio of 1.5, and a
// canvas whose device cannot be made.
#include <QtTest>

#include "tests/canvas/canvas_test_fixtures.h"

namespace {

class NoDeviceCanvas : public TestCanvas {
public:
    int attempts = 0;

protected:
    gpu::Result createDevice(gpu::Device *, gpu::Context *) override
    {
        ++attempts;
        return gpu::E_FAIL;
    }
};

} // namespace

class TestCanvasDevice : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        qputenv("QT_SCALE_FACTOR", "1.5");
        gpu::prepareApplication();
    }

private Q_SLOTS:
    void physicalPixelsFollowTheRatio();
    void failedDeviceStaysBlankAndNeverRetries();
};

void TestCanvasDevice::physicalPixelsFollowTheRatio()
{
    TestCanvas canvas;
    prepareShownCanvas(canvas, QSize(101, 100));
    canvas.zoom = 1000;
    canvas.boundsDimensionsVisible = canvas.boundsResolutionVisible = false;
    QTRY_VERIFY(canvas.isD3DReady());
    QCOMPARE(canvas.devicePixelRatioF(), 1.5);
    QCOMPARE(canvas.size(), QSize(101, 100));
    const gpu::SwapChainDesc desc = canvas.swapChain().desc();
    QCOMPARE(QSize(desc.width, desc.height), QSize(152, 150));
    canvas.objects = {pictureObject(QImage(100, 100, QImage::Format_RGBA8888))};
    canvas.objects[0].image.fill(Qt::red);
    const QImage frame = canvas.renderFrameImage(false);
    QCOMPARE(frame.size(), QSize(152, 150));
    // Geometry is in logical pixels: the 100 x 100 logical picture covers 150 x 150 physical.
    QCOMPARE(canvas.canvasToWidget(QPointF(0, 0)), QPointF(50.5, 50));
    QCOMPARE(frame.pixelColor(76, 75), QColor(Qt::red));
    QCOMPARE(frame.pixelColor(3, 75), QColor(Qt::red));
    canvas.setMinimumSize(0, 0);
    canvas.resize(0, 0);
    const gpu::SwapChainDesc small = canvas.swapChain().desc();
    const QSize logical = canvas.size();
    QCOMPARE(QSize(small.width, small.height), QSize(std::max(1, int(std::lround(logical.width() * 1.5))),
                                                     std::max(1, int(std::lround(logical.height() * 1.5)))));
}

void TestCanvasDevice::failedDeviceStaysBlankAndNeverRetries()
{
    NoDeviceCanvas canvas;
    prepareShownCanvas(canvas, QSize(200, 150));
    QTRY_VERIFY(canvas.isD3DFailed());
    canvas.update();
    canvas.repaintNow();
    QTest::qWait(50);
    QVERIFY(canvas.renderFrameImage(true).isNull());
    canvas.hide();
    canvas.show();
    QTest::qWait(50);
    QCOMPARE(canvas.attempts, 1);
    QVERIFY(!canvas.isD3DReady());
    // What the window shows is blank (the view's own clear), never a canvas frame.
    const QImage shown = canvas.grabFramebuffer();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0, 0, 0));
}

QTEST_MAIN(TestCanvasDevice)
#include "tst_canvas_device.moc"
