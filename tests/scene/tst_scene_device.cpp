// The 3D view's device and window-sized targets on a screen with a device pixel ratio of
// 1.5: target sizes, the render size of offscreen renders, and a teardown that a later
// initialisation recovers from.
#include <QtTest>

#include "tests/scene/scene_widget_probe.h"

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

class DeviceProbe : public SceneProbe {
public:
    using SceneProbe::SceneProbe;

    QSize swapChainSize() const
    {
        const gpu::SwapChainDesc desc = swapChain.desc();
        return QSize(int(desc.width), int(desc.height));
    }
    QSize depthSize() const
    {
        const gpu::Texture2DDesc desc = depthStencilTexture.desc();
        return QSize(int(desc.width), int(desc.height));
    }
    bool hasTargets() const { return backBufferView && depthStencilView && depthStencilTexture; }
    bool hasSwapChain() const { return bool(swapChain); }
    void setFixedRenderSize(bool active, const QSize &size)
    {
        fixedRenderSizeActive = active;
        fixedRenderSize = size;
    }
};

void showAt(DeviceProbe &view, const QSize &logical)
{
    view.setMinimumSize(0, 0);
    view.resize(logical);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isDirect3DReady());
}

} // namespace

class TestSceneDevice : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
        qputenv("QT_SCALE_FACTOR", "1.5");
        gpu::prepareApplication();
    }

private Q_SLOTS:
    void targetsFollowThePixelRatio_data();
    void targetsFollowThePixelRatio();
    void fixedRenderSizeWinsOnlyWhenActiveAndNotEmpty_data();
    void fixedRenderSizeWinsOnlyWhenActiveAndNotEmpty();
    void releaseMarksWhatTheNextInitialisationRebuilds();
};

void TestSceneDevice::targetsFollowThePixelRatio_data()
{
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<QSize>("pixels");
    // Each side rounded half away from zero, and never below 1.
    QTest::newRow("101 x 33") << QSize(101, 33) << QSize(152, 50);
    QTest::newRow("0 x 0") << QSize(0, 0) << QSize(1, 1);
}

void TestSceneDevice::targetsFollowThePixelRatio()
{
    QFETCH(QSize, logical);
    QFETCH(QSize, pixels);
    DeviceProbe view;
    view.setGridVisible(false);
    // Shown at a size of its own first, so that the wanted size arrives as a resize.
    showAt(view, QSize(60, 40));
    QCOMPARE(view.devicePixelRatioF(), 1.5);
    view.resize(logical);
    QTRY_COMPARE(view.swapChainSize(), pixels);
    QCOMPARE(view.size(), logical);
    QCOMPARE(view.pixelSize(), pixels);
    QCOMPARE(view.depthSize(), pixels);
    QCOMPARE(view.renderTargetSize(), pixels);
    QCOMPARE(view.backBuffer().size(), pixels);
    // The scene alone: at this size the help block covers the whole view.
    view.render(false, nullptr, false, true);
    QCOMPARE(view.backBuffer().pixelColor(pixels.width() - 1, pixels.height() - 1), QColor(40, 42, 46));
}

void TestSceneDevice::fixedRenderSizeWinsOnlyWhenActiveAndNotEmpty_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QSize>("fixed");
    QTest::addColumn<QSize>("expected");
    const QSize window(152, 50);
    QTest::newRow("active") << true << QSize(640, 360) << QSize(640, 360);
    QTest::newRow("inactive") << false << QSize(640, 360) << window;
    QTest::newRow("active, empty") << true << QSize() << window;
    QTest::newRow("active, zero width") << true << QSize(0, 360) << window;
}

void TestSceneDevice::fixedRenderSizeWinsOnlyWhenActiveAndNotEmpty()
{
    QFETCH(bool, active);
    QFETCH(QSize, fixed);
    QFETCH(QSize, expected);
    DeviceProbe view;
    showAt(view, QSize(101, 33));
    view.setFixedRenderSize(active, fixed);
    QCOMPARE(view.renderTargetSize(), expected);
}

void TestSceneDevice::releaseMarksWhatTheNextInitialisationRebuilds()
{
    DeviceProbe view;
    QImage picture(4, 2, QImage::Format_RGBA8888);
    picture.fill(Qt::red);

    GuideObject textured = scene_test::plane(QStringLiteral("Textured"));
    textured.image = picture;
    textured.widthLabelImage = picture;
    GuideObject empty = scene_test::plane(QStringLiteral("Empty"));
    GuideObject projector;
    projector.kind = 3;
    GuideObject kind9;
    kind9.kind = 9;
    view.objectList() = {textured, empty, projector, kind9};
    showAt(view, QSize(101, 33));
    const gpu::Device first = view.device();
    QVERIFY(first);

    // As after a frame that rebuilt everything.
    for (GuideObject &object : view.objectList()) {
        object.textureDirty = object.labelTexturesDirty = object.labelQuadsDirty = false;
        object.geometryDirty = true;
    }
    view.objectList()[0].geometryDirty = view.objectList()[2].geometryDirty = false;
    view.objectList()[0].surfaceVertexCount = 6;

    view.releaseDirect3D();
    QVERIFY(!view.isDirect3DReady());
    QVERIFY(!view.device());
    QVERIFY(!view.deviceContext());
    QVERIFY(!view.hasSwapChain());
    QVERIFY(!view.hasTargets());
    QVERIFY(view.sceneGeometryMarked());

    struct Expected {
        bool texture, labels, geometry;
    };
    const Expected expected[] = {{true, true, true}, {false, false, true}, {false, false, true}, {false, false, false}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        const GuideObject &object = view.objectList()[i];
        QVERIFY2(object.textureDirty == expected[i].texture, qPrintable(QString::number(i)));
        QVERIFY2(object.labelTexturesDirty == expected[i].labels, qPrintable(QString::number(i)));
        QVERIFY2(object.labelQuadsDirty == expected[i].labels, qPrintable(QString::number(i)));
        QVERIFY2(object.geometryDirty == expected[i].geometry, qPrintable(QString::number(i)));
    }
    QCOMPARE(view.objectList()[0].surfaceVertexCount, 0);

    // A second release finds nothing to release.
    view.releaseDirect3D();
    QVERIFY(!view.isDirect3DReady());

    QVERIFY(view.ensureInitialized());
    QVERIFY(view.isDirect3DReady());
    QVERIFY(view.device());
    QVERIFY(view.hasTargets());
    QCOMPARE(view.swapChainSize(), QSize(152, 50));
    // The new device holds every object's geometry, textures and label quads again.
    const GuideObject &plane = view.objectList()[0];
    QVERIFY(plane.surfaceVertexBuffer && plane.surfaceVertexCount > 0 && plane.edgeVertexBuffer);
    QVERIFY(plane.surfaceColorVertexBuffer && plane.widthLabelQuadBuffer);
    QVERIFY(plane.textureView && plane.widthLabelView);
    QCOMPARE(plane.texture.desc().width, 4);
    QVERIFY(!plane.geometryDirty && !plane.labelQuadsDirty && !plane.textureDirty && !plane.labelTexturesDirty);
    QVERIFY(view.objectList()[2].bodyVertexBuffer && !view.objectList()[2].geometryDirty);
    QVERIFY(!view.objectList()[1].surfaceVertexBuffer);
    QVERIFY(!view.sceneGeometryMarked());
    view.ensureInitializedAndRender();
    QCOMPARE(view.backBuffer().pixelColor(10, 10), QColor(40, 42, 46));
}

QTEST_MAIN(TestSceneDevice)
#include "tst_scene_device.moc"
