// The scene object record: its defaults, and what copies, moves and self-assignment do
// with the GPU objects a renderer hangs on it (real buffers and textures of a device).
#include <QtTest>

#include "platform/gpu/GpuDevice.h"
#include "scene/core/SceneObject.h"

using GuideObject = D3D11SceneWidget::GuideObject;
using TextureLayer = D3D11SceneWidget::TextureLayer;

namespace {

gpu::Buffer makeBuffer(const gpu::Device &device)
{
    const float data[12] = {};
    gpu::BufferDesc desc;
    desc.byteWidth = sizeof(data);
    desc.usage = gpu::Usage::Immutable;
    desc.bindFlags = gpu::Bind::VertexBuffer;
    const gpu::SubresourceData initial{data, 0, 0};
    gpu::Buffer buffer;
    if (gpu::failed(device.createBuffer(desc, &initial, &buffer)))
        return {};
    return buffer;
}

gpu::Texture2D makeTexture(const gpu::Device &device)
{
    gpu::Texture2DDesc desc;
    desc.width = 4;
    desc.height = 4;
    desc.format = gpu::Format::RGBA8;
    desc.bindFlags = gpu::Bind::ShaderResource;
    gpu::Texture2D texture;
    if (gpu::failed(device.createTexture2D(desc, nullptr, &texture)))
        return {};
    return texture;
}

template <class H>
long refs(const H &handle)
{
    return handle.shared().use_count();
}

} // namespace

class TestSceneObject : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void defaults();
    void nestedRecordDefaults();
    void copySharesGpuObjects();
    void moveTakesGpuObjectsOver();
    void moveAssignmentReleasesTarget();
    void selfAssignmentChangesNothing();
    void textureLayerFollowsTheSameRules();
    void releaseGpuResourcesMakesACopyIndependent();

private:
    // An object as the renderer leaves it: buffers, textures and views in its slots.
    GuideObject objectWithGpuState();

    gpu::Device m_device;
};

void TestSceneObject::initTestCase()
{
    QCOMPARE(gpu::createDevice(gpu::DriverType::Software, nullptr, &m_device), gpu::S_OK);
}

GuideObject TestSceneObject::objectWithGpuState()
{
    GuideObject object;
    object.name = QStringLiteral("Wall");
    object.surfaceVertexBuffer = makeBuffer(m_device);
    object.surfaceVertexCount = 6;
    object.edgeVertexBuffer = makeBuffer(m_device);
    object.texture = makeTexture(m_device);
    gpu::ShaderResourceView view;
    m_device.createShaderResourceView(object.texture, nullptr, &view);
    object.textureView = view;
    object.textureLayers[1].texture = makeTexture(m_device);
    object.guideTexture = QSharedPointer<SharedGuideTexture>::create();
    object.image = QImage(8, 4, QImage::Format_RGBA8888);
    object.meshColorVertices = {D3D11SceneWidget::ColorVertex{1, 2, 3, 0.5f, 0.5f, 0.5f, 1}};
    object.curvePoints.push_back({});
    object.calibrationMatches.push_back({});
    return object;
}

void TestSceneObject::defaults()
{
    const GuideObject o;
    QCOMPARE(o.kind, 1);
    QCOMPARE(o.sourceCode, -1);
    QVERIFY(o.visible);
    QCOMPARE(o.textureLayers.size(), size_t(2));
    QVERIFY(o.textureDirty && o.labelTexturesDirty && o.geometryDirty && o.labelQuadsDirty);
    QVERIFY(!o.surfaceVertexBuffer && !o.texture && !o.textureView && !o.bodyVertexBuffer);
    QVERIFY(o.guideTexture.isNull());
    QVERIFY(o.meshColorVertices.isEmpty() && o.meshTexturedVertices.isEmpty() && o.surfaceVertexCache.isEmpty());
    QCOMPARE(o.resolutionWidth, 1920);
    QCOMPARE(o.resolutionHeight, 1200);
    QCOMPARE(o.throwRatio, 1.0f);
    QCOMPARE(o.lensShiftX, 0.0f);
    QCOMPARE(o.lensShiftY, 50.0f);
    QCOMPARE(o.halfWidth, 1.0f);
    QCOMPARE(o.halfHeight, 1.0f);
    QCOMPARE(o.halfDepth, 0.05f);
    QCOMPARE(o.scaleX * o.scaleY * o.scaleZ * o.uniformScale, 1.0f);
    QCOMPARE(o.tuioPort, 3333);
    QCOMPARE(o.tuioMaxTouches, 32);
    QCOMPARE(o.tuioCircleSize, 0.1f);
    QCOMPARE(o.tuioCircleColor, QColor(255, 38, 13, 255));
    QCOMPARE(o.cylinderAngle, 180.0f);
    QCOMPARE(o.cylinderVLines, 72);
    QCOMPARE(o.linkedSurfaceIndex, -1);
    QVERIFY(!o.meshColor.isValid() && !o.projectorColor.isValid());
    QVERIFY(o.showShading && o.textureVisible && o.projectionVisible && o.showDimensions && !o.pivotBottomCenter);
    QVERIFY(!o.isHorseshoe && !o.isLShape && !o.isDome && !o.isSphere && !o.isCirclePlane);
    QCOMPARE(o.horseshoeRoundULines, 36);
    QCOMPARE(o.sphereVEnd, 180.0f);
    QCOMPARE(o.distanceStartX, -0.5f);
    QCOMPARE(o.distanceEndX, 0.5f);
    QCOMPARE(o.annotationLabelOffsetX, 0.72f);
    QCOMPARE(o.annotationLabelOffsetY, 0.34f);
}

void TestSceneObject::nestedRecordDefaults()
{
    const GuideObject o;
    QCOMPARE(o.viewMeshSettings.serverIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(o.viewMeshSettings.serverPort, 17779);
    QCOMPARE(o.viewMeshSettings.playerIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(o.viewMeshSettings.warp, 1);
    const GuideProjectorCalibrationSettings &c = o.calibrationSettings;
    QVERIFY(c.projectorUpdate && c.adjustThrowRatio && c.adjustLensShift && c.wireframeShowWireframe);
    QVERIFY(!c.wireframeShowShading && !c.wireframeShowCandidateVertex && c.projectorShowWireframe);
    QVERIFY(!c.projectorShowShading && !c.projectorShowVertex && !c.serverEnabled);
    QCOMPARE(c.circleSize, 7);
    QCOMPARE(c.vertexSize, 4);
    QCOMPARE(c.serverPort, 17779);
    QCOMPARE(c.warpEditorNumber, 1);
    QCOMPARE(c.uvLutScale, 1.0);
    QCOMPARE(c.uvLutEdgeFeatherPx, 0.0);
    QCOMPARE(c.uvLutAaSamples, 1);
    QCOMPARE(c.serverIp, QStringLiteral("127.0.0.1"));
    const D3D11SceneWidget::ProjectorPixelFootprintSettings &f = o.pixelFootprint;
    QVERIFY(!f.heatmapVisible && !f.brightnessMapVisible && !f.gridVisible && !f.labelsVisible && f.heatmapAutoRange);
    QCOMPARE(f.ansiLumens, 5000.0f);
    QCOMPARE(f.heatmapOpacity, 0.35f);
    QCOMPARE(f.rangeMinMmPerPixel, 2.0f);
    QCOMPARE(f.rangeMaxMmPerPixel, 20.0f);
    QCOMPARE(f.sampleStepPixels, 40);
    QCOMPARE(f.metric, 0);
    const ProjectorCalibrationMatch m;
    QCOMPARE(m.targetIndex, -1);
    QVERIFY(m.enabled);
    const TextureLayer &layer = o.textureLayers[1];
    QVERIFY(!layer.active && layer.visible && layer.dirty && layer.movieHardwareDecoding);
    QCOMPARE(layer.source, -1);
    QCOMPARE(layer.tuioPort, 3333);
    QCOMPARE(layer.uvScaleU, 1.0f);
    QCOMPARE(layer.tuioCircleColor, QColor(255, 38, 13, 255));
    const D3D11SceneWidget::CurvePoint point;
    QCOMPARE(point.anchor.y + point.inHandle.y + point.outHandle.y, 0.0f);
}

void TestSceneObject::copySharesGpuObjects()
{
    const GuideObject source = objectWithGpuState();
    QVERIFY(source.surfaceVertexBuffer && source.texture && source.textureView && source.textureLayers[1].texture);
    const long buffer = refs(source.surfaceVertexBuffer), texture = refs(source.texture),
               view = refs(source.textureView), layer = refs(source.textureLayers[1].texture);
    QVERIFY(source.guideTexture);
    {
        const GuideObject copy = source;
        QCOMPARE(refs(source.surfaceVertexBuffer), buffer + 1);
        QCOMPARE(refs(source.texture), texture + 1);
        QCOMPARE(refs(source.textureView), view + 1);
        QCOMPARE(refs(source.textureLayers[1].texture), layer + 1);
        QVERIFY(copy.surfaceVertexBuffer == source.surfaceVertexBuffer);
        QVERIFY(copy.guideTexture == source.guideTexture);
        QCOMPARE(copy.surfaceVertexCount, 6);
        QCOMPARE(copy.name, source.name);
        // Vertex lists are shared until one side writes.
        QCOMPARE(copy.meshColorVertices.constData(), source.meshColorVertices.constData());
        QCOMPARE(copy.curvePoints.size(), size_t(1));
    }
    QCOMPARE(refs(source.surfaceVertexBuffer), buffer);
    QCOMPARE(refs(source.texture), texture);
    QCOMPARE(refs(source.textureView), view);
    QCOMPARE(source.surfaceVertexBuffer.desc().byteWidth, 48u); // still alive and usable
    QCOMPARE(source.texture.desc().width, 4);
}

void TestSceneObject::moveTakesGpuObjectsOver()
{
    GuideObject source = objectWithGpuState();
    const long buffer = refs(source.surfaceVertexBuffer);
    const gpu::Buffer kept = source.surfaceVertexBuffer;
    {
        const GuideObject target = std::move(source);
        QCOMPARE(refs(kept), buffer + 1); // no reference added by the move
        QVERIFY(target.surfaceVertexBuffer == kept);
        QCOMPARE(target.name, QStringLiteral("Wall"));
        QVERIFY(!target.image.isNull());
        QVERIFY(!source.surfaceVertexBuffer && !source.edgeVertexBuffer && !source.texture && !source.textureView);
        QVERIFY(source.guideTexture.isNull());
        QVERIFY(source.meshColorVertices.isEmpty() && source.curvePoints.empty() && source.calibrationMatches.empty());
        QVERIFY(source.textureLayers.empty());
        QVERIFY(source.image.isNull() && source.name.isEmpty());
    }
    QCOMPARE(refs(kept), 1L); // the moved-to object released it once, the source nothing
    source = GuideObject();  // a moved-from record can be reused
    QCOMPARE(source.textureLayers.size(), size_t(2));
}

void TestSceneObject::moveAssignmentReleasesTarget()
{
    GuideObject target = objectWithGpuState();
    const gpu::Buffer old = target.surfaceVertexBuffer;
    const QImage oldImage = target.image;
    GuideObject source = objectWithGpuState();
    source.image = QImage(2, 2, QImage::Format_RGBA8888);
    target = std::move(source);
    QCOMPARE(refs(old), 1L);
    QCOMPARE(target.image.size(), QSize(2, 2));
    QVERIFY(source.image.isNull()); // nothing of the old target is left in the source
    QVERIFY(!source.surfaceVertexBuffer);

    std::vector<GuideObject> objects;
    for (int i = 0; i < 20; ++i) {
        objects.push_back(objectWithGpuState()); // growth moves every record
        objects.back().name = QString::number(i);
    }
    objects.erase(objects.begin() + 3);
    std::reverse(objects.begin(), objects.end());
    for (const GuideObject &o : objects)
        QCOMPARE(refs(o.surfaceVertexBuffer), 1L);
    QCOMPARE(objects.back().name, QStringLiteral("0"));
}

void TestSceneObject::selfAssignmentChangesNothing()
{
    GuideObject object = objectWithGpuState();
    const long buffer = refs(object.surfaceVertexBuffer), view = refs(object.textureView);
    GuideObject &alias = object;
    object = alias;
    QCOMPARE(refs(object.surfaceVertexBuffer), buffer);
    QCOMPARE(refs(object.textureView), view);
    object = std::move(alias);
    QCOMPARE(refs(object.surfaceVertexBuffer), buffer);
    QCOMPARE(object.name, QStringLiteral("Wall"));
    QCOMPARE(object.meshColorVertices.size(), 1);
}

void TestSceneObject::textureLayerFollowsTheSameRules()
{
    TextureLayer layer;
    layer.texture = makeTexture(m_device);
    layer.image = QImage(3, 3, QImage::Format_RGBA8888);
    layer.guideTexture = QSharedPointer<SharedGuideTexture>::create();
    {
        const TextureLayer copy = layer;
        QCOMPARE(refs(layer.texture), 2L);
        QCOMPARE(copy.image.cacheKey(), layer.image.cacheKey()); // pixels shared, not copied
    }
    TextureLayer target;
    target.texture = makeTexture(m_device);
    const gpu::Texture2D old = target.texture;
    target = std::move(layer);
    QCOMPARE(refs(old), 1L);
    QCOMPARE(refs(target.texture), 1L);
    QVERIFY(!layer.texture && layer.image.isNull() && layer.guideTexture.isNull());
}

void TestSceneObject::releaseGpuResourcesMakesACopyIndependent()
{
    const GuideObject source = objectWithGpuState();
    GuideObject copy = source;
    copy.textureLayout = 3;
    copy.releaseGpuResources(false);
    QVERIFY(!copy.surfaceVertexBuffer && !copy.texture && !copy.textureView && !copy.textureLayers[1].texture);
    QCOMPARE(copy.surfaceVertexCount, 0);
    QCOMPARE(copy.textureLayout, 0);
    QVERIFY(copy.guideTexture == source.guideTexture);
    QCOMPARE(refs(source.surfaceVertexBuffer), 1L);
    copy.releaseGpuResources(true);
    QVERIFY(copy.guideTexture.isNull());
    QCOMPARE(copy.name, source.name); // only GPU state goes
}

QTEST_MAIN(TestSceneObject)
#include "tst_scene_object.moc"
