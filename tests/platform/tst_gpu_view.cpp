// A view's swap chain: frames drawn on the view's device reach the widget's framebuffer
// the right way up, through paints and through presents outside them, and a paint asked
// for after such a present draws anew.
#include <QtTest>

#include "tests/platform/gpu_test_shaders.h"

#include "platform/gpu/GpuImage.h"
#include "platform/gpu/GpuSwapChain.h"
#include "platform/gpu/GpuViewWidget.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <functional>

using namespace gpu;

namespace {

using gpu_test::kTextureVs;
using gpu_test::kTexturePs;

struct TexturedVertex {
    float x, y, z, u, v;
};

QImage asymmetricImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, y < height / 2 ? (x < width / 2 ? QColor(220, 0, 0) : QColor(0, 200, 0))
                                                     : (x < width / 2 ? QColor(0, 0, 230) : QColor(255, 255, 255)));
    return image;
}

// What a view of the program keeps: the swap chain and the pipeline for one textured quad.
struct Renderer {
    Device device;
    SwapChain swapChain;
    RenderTargetView backBufferView;
    Shader vs, ps;
    InputLayout layout;
    Buffer quad;
    SamplerState sampler;
    RasterizerState rasterizer;
    ShaderResourceView picture;
    int releases = 0;

    bool build(ViewWidget &view, const QImage &image)
    {
        const QSize size = view.pixelSize();
        if (failed(device.createSwapChain(&view, SwapChainDesc{size.width(), size.height()}, &swapChain)))
            return false;
        Texture2D back, texture;
        const InputElementDesc elements[] = {{"POSITION", 0, Format::RGB32Float, 0, 0}, {"TEXCOORD", 0, Format::RG32Float, 0, 12}};
        const TexturedVertex corners[] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
        const SubresourceData data{corners, 0, 0};
        SamplerDesc point;
        point.filter = Filter::MinMagMipPoint;
        RasterizerDesc noCull;
        noCull.cullMode = CullMode::None;
        return succeeded(swapChain.getBuffer(0, &back)) && succeeded(device.createRenderTargetView(back, nullptr, &backBufferView))
            && succeeded(device.createShader(ShaderStage::Vertex, kTextureVs, {}, &vs))
            && succeeded(device.createShader(ShaderStage::Pixel, kTexturePs, {}, &ps))
            && succeeded(device.createInputLayout(elements, 2, vs, &layout))
            && succeeded(device.createBuffer(BufferDesc{sizeof(corners), Usage::Immutable, Bind::VertexBuffer, 0}, &data, &quad))
            && succeeded(device.createSamplerState(point, &sampler))
            && succeeded(device.createRasterizerState(noCull, &rasterizer))
            && succeeded(createTextureFromImage(device, image, Bind::ShaderResource, 1, &texture))
            && succeeded(device.createShaderResourceView(texture, nullptr, &picture));
    }

    void draw()
    {
        Context context = device.immediateContext();
        const SwapChainDesc desc = swapChain.desc();
        context.setRenderTarget(backBufferView);
        context.setViewport(Viewport{0, 0, float(desc.width), float(desc.height), 0, 1});
        context.clearRenderTargetView(backBufferView, {0.25f, 0.25f, 0.25f, 1});
        context.setInputLayout(layout);
        context.setVertexBuffer(0, quad, sizeof(TexturedVertex), 0);
        context.setPrimitiveTopology(PrimitiveTopology::TriangleStrip);
        context.setVertexShader(vs);
        context.setPixelShader(ps);
        context.setShaderResource(ShaderStage::Pixel, 0, picture);
        context.setSampler(ShaderStage::Pixel, 0, sampler);
        context.setRasterizerState(rasterizer);
        context.draw(4, 0);
        context.setRenderTarget(RenderTargetView());
    }

    void release()
    {
        ++releases;
        device.immediateContext().clearState();
        backBufferView.reset();
        swapChain.reset();
    }
};

void compareQuadrants(const QImage &grabbed, const QImage &expected)
{
    QCOMPARE(grabbed.size(), expected.size());
    const QImage a = grabbed.convertToFormat(QImage::Format_RGBA8888);
    for (const QPoint p : {QPoint(2, 2), QPoint(expected.width() - 3, 2), QPoint(2, expected.height() - 3),
                           QPoint(expected.width() - 3, expected.height() - 3)})
        QCOMPARE(a.pixelColor(p).rgb(), expected.pixelColor(p).rgb());
}

} // namespace

class TestGpuView : public QObject {
    Q_OBJECT
public:
    static void initMain() { prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void paintShowsFrameUpright();
    void presentOutsidePaint();
    void swapChainRules();
    void moveToAnotherWindowKeepsRendering();
    void sizedToAndFroWhileHidden();
    void eachPresentReachesTheWindow_data();
    void eachPresentReachesTheWindow();

private:
    Device m_device;
};

void TestGpuView::initTestCase()
{
    QCOMPARE(createDevice(DriverType::Software, nullptr, &m_device), S_OK);
}

void TestGpuView::paintShowsFrameUpright()
{
    const QImage picture = asymmetricImage(40, 30);
    ViewWidget view;
    view.resize(40, 30);
    view.setDevice(m_device);
    Renderer renderer;
    renderer.device = m_device;
    int presented = 0;
    view.renderFrame = [&] {
        if (!renderer.swapChain && !renderer.build(view, picture))
            return;
        renderer.draw();
        QCOMPARE(renderer.swapChain.present(0, 0), S_OK);
    };
    view.framePresented = [&] { ++presented; };
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(presented > 0);
    QVERIFY(renderer.swapChain.presentCount() > 0);
    compareQuadrants(view.grabFramebuffer(), picture);
    // grab() goes through the same path as the window.
    compareQuadrants(view.grab().toImage(), picture);
}

void TestGpuView::presentOutsidePaint()
{
    const QImage picture = asymmetricImage(32, 24);
    ViewWidget view;
    view.resize(32, 24);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    Renderer renderer;
    renderer.device = m_device;
    QVERIFY(renderer.build(view, picture));
    int presented = 0;
    view.framePresented = [&] { ++presented; };
    renderer.draw();
    QCOMPARE(renderer.swapChain.present(0, 0), S_OK);
    QTRY_VERIFY(presented > 0);

    // A change requested right after a present outside paint (the owner presents, then its
    // state changes and it asks for a paint) gets a frame of its own.
    int rendered = 0;
    view.renderFrame = [&] {
        ++rendered;
        renderer.draw();
        QCOMPARE(renderer.swapChain.present(0, 0), S_OK);
    };
    renderer.draw();
    QCOMPARE(renderer.swapChain.present(0, 0), S_OK);
    view.update();
    QTRY_VERIFY(rendered > 0);
    compareQuadrants(view.grabFramebuffer(), picture);
}

void TestGpuView::swapChainRules()
{
    ViewWidget view;
    view.resize(16, 16);
    SwapChain first, second;
    QCOMPARE(m_device.createSwapChain(&view, SwapChainDesc{16, 16}, &first), S_OK);
    QCOMPARE(m_device.createSwapChain(&view, SwapChainDesc{16, 16}, &second), E_ACCESSDENIED);
    QCOMPARE(m_device.createSwapChain(&view, SwapChainDesc{16, 16, Format::R8}, &second), E_ACCESSDENIED);
    Texture2D back;
    QCOMPARE(first.getBuffer(1, &back), E_INVALIDARG);
    QCOMPARE(first.getBuffer(0, &back), S_OK);
    // Resizing needs every reference to the old back buffer gone.
    QCOMPARE(first.resizeBuffers(8, 4), DXGI_ERROR_INVALID_CALL);
    back.reset();
    QCOMPARE(first.resizeBuffers(0, 4), S_OK);
    QCOMPARE(first.desc().width, 1);
    QCOMPARE(first.desc().height, 4);
    QCOMPARE(first.resizeBuffers(m_device.maxTextureSize() + 1, 4), E_INVALIDARG);
    first.reset();
    QCOMPARE(m_device.createSwapChain(&view, SwapChainDesc{0, 0, Format::R8}, &second), E_INVALIDARG);
    QCOMPARE(m_device.createSwapChain(&view, SwapChainDesc{0, 0}, &second), S_OK);
    QCOMPARE(second.desc().width, 1);
    {
        SwapChain orphan;
        auto *temporary = new ViewWidget;
        QCOMPARE(m_device.createSwapChain(temporary, SwapChainDesc{4, 4}, &orphan), S_OK);
        delete temporary;
        QCOMPARE(orphan.present(0, 0), DXGI_ERROR_INVALID_CALL);
    }
}

// Whether Qt keeps the context on such a move depends on its version; either way the view
// must show its frame afterwards (rebuilt through releaseResources when the context went).
void TestGpuView::moveToAnotherWindowKeepsRendering()
{
    const QImage picture = asymmetricImage(24, 16);
    QWidget firstWindow, secondWindow;
    auto *view = new ViewWidget(&firstWindow);
    view->resize(24, 16);
    view->setDevice(m_device);
    Renderer renderer;
    renderer.device = m_device;
    view->renderFrame = [&] {
        if (!renderer.swapChain && !renderer.build(*view, picture))
            return;
        renderer.draw();
        renderer.swapChain.present(0, 0);
    };
    view->releaseResources = [&] { renderer.release(); };
    firstWindow.resize(24, 16);
    firstWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&firstWindow));
    QTRY_VERIFY(renderer.swapChain && renderer.swapChain.presentCount() > 0);
    secondWindow.resize(24, 16);
    secondWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&secondWindow));
    view->setParent(&secondWindow);
    view->show();
    const quint64 before = renderer.swapChain ? renderer.swapChain.presentCount() : 0;
    view->update();
    QTRY_VERIFY(renderer.swapChain && (renderer.releases > 0 || renderer.swapChain.presentCount() > before));
    compareQuadrants(view->grabFramebuffer(), picture);
}

// A view on a page that is not shown, resized away and back (as a scale change does to a
// fixed size): once its page is shown again the window shows the view's frame, as seen on
// the screen, not a stale texture.
void TestGpuView::sizedToAndFroWhileHidden()
{
    const QImage picture = asymmetricImage(60, 40);
    QWidget window;
    window.resize(200, 120);
    auto *page = new QWidget(&window);
    page->setGeometry(0, 0, 200, 120);
    auto *other = new QWidget(&window);
    other->setGeometry(0, 0, 200, 120);
    other->hide();
    auto *view = new ViewWidget(page);
    view->setGeometry(20, 30, 60, 40);
    view->setDevice(m_device);
    Renderer renderer;
    renderer.device = m_device;
    view->renderFrame = [&] {
        if (renderer.swapChain && renderer.swapChain.desc().width != view->pixelSize().width())
            renderer.release();
        if (!renderer.swapChain && !renderer.build(*view, picture))
            return;
        renderer.draw();
        renderer.swapChain.present(0, 0);
    };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(renderer.swapChain && renderer.swapChain.presentCount() > 0);
    QTest::qWait(100);

    page->hide();
    other->show();
    QTest::qWait(100);
    view->resize(66, 44);
    QTest::qWait(50);
    view->resize(60, 40);
    QTest::qWait(50);
    other->hide();
    page->show();
    const auto onScreen = [&] {
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        return shot.copy(QRect(view->mapTo(&window, QPoint(0, 0)), view->size()));
    };
    QTRY_VERIFY_WITH_TIMEOUT(onScreen().pixelColor(5, 5).rgb() == picture.pixelColor(5, 5).rgb(), 3000);
    compareQuadrants(onScreen(), picture);
}

// Renders that each ask for the next one as they present (as the steps of a drag or an
// orbit do): every present is composed, in order, before the render queued after it replaces
// it, and so the frame-presented count is the count of frames shown. Once a label beside the
// view changes with each frame as well, as a panel follows a drag.
void TestGpuView::eachPresentReachesTheWindow_data()
{
    QTest::addColumn<bool>("labelChanges");
    QTest::newRow("the view alone") << false;
    QTest::newRow("a label changes too") << true;
}

void TestGpuView::eachPresentReachesTheWindow()
{
    QFETCH(bool, labelChanges);
    QWidget window;
    window.resize(160, 60);
    auto *label = new QLabel(&window);
    label->setGeometry(100, 10, 60, 20);
    auto *view = new ViewWidget(&window);
    view->setGeometry(10, 10, 80, 40);
    view->setDevice(m_device);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Renderer renderer;
    renderer.device = m_device;
    QVERIFY(renderer.build(*view, asymmetricImage(80, 40)));
    QTest::qWait(50);
    const int frames = 6;
    int drawn = 0;
    QList<int> composed; // the frame last drawn when the window composed
    view->framePresented = [&] { composed << drawn - 1; };
    std::function<void()> render = [&] {
        if (labelChanges)
            label->setText(QString::number(drawn));
        const float level = float(drawn + 1) / frames;
        Context context = m_device.immediateContext();
        context.clearRenderTargetView(renderer.backBufferView, {level, 1.0f - level, 0.5f, 1.0f});
        QCOMPARE(renderer.swapChain.present(0, 0), S_OK);
        if (++drawn < frames)
            QTimer::singleShot(0, view, render);
    };
    render();
    QTRY_COMPARE(drawn, frames);
    QTRY_COMPARE(composed.size(), frames);
    QCOMPARE(composed, QList<int>({0, 1, 2, 3, 4, 5}));
}

QTEST_MAIN(TestGpuView)
#include "tst_gpu_view.moc"
