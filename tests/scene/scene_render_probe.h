#pragma once
// The renderer's pipeline and frame state for the rendering tests, and a small view shown
// at a fixed pixel size looking at the origin from the front.
#include "tests/scene/scene_widget_probe.h"

#include "scene/geometry/GpuVertexUpload.h"
#include "scene/geometry/PlaneSurfaces.h"

#include <QtTest>

#include <cstring>
#include <vector>

class RenderProbe : public SceneProbe {
public:
    using SceneProbe::SceneProbe;
    using D3D11SceneWidget::createScenePipeline;
    using D3D11SceneWidget::releaseSizeDependentTargets;
    using D3D11SceneWidget::drawWireframeBuffer;

    // The frame's target cleared and bound as a pass finds it, for draws outside a frame.
    void beginPass()
    {
        d3dContext.setRenderTarget(backBufferView, depthStencilView);
        d3dContext.clearRenderTargetView(backBufferView, {0.0f, 0.0f, 0.0f, 1.0f});
        d3dContext.clearDepthStencilView(depthStencilView, gpu::Clear::Depth | gpu::Clear::Stencil, 1.0f, 0);
        const QSize size = renderTargetSize();
        d3dContext.setViewport(gpu::Viewport{0, 0, float(size.width()), float(size.height()), 0, 1});
        d3dContext.setRasterizerState(solidRasterizerState);
    }
    bool geometryShaderBound() const { return bool(d3dContext.shader(gpu::ShaderStage::Geometry)); }
    bool defaultDepthState() const { return !d3dContext.depthStencilState(); }

    // The whole pipeline, named, so that a test can say which member is missing.
    std::vector<std::pair<const char *, bool>> pipelineMembers() const
    {
        return {
            {"texturedVertexShader", bool(texturedVertexShader)},
            {"texturePixelShader", bool(texturePixelShader)},
            {"textureOpaquePixelShader", bool(textureOpaquePixelShader)},
            {"nv12PixelShader", bool(nv12PixelShader)},
            {"layeredSurfacePixelShader", bool(layeredSurfacePixelShader)},
            {"singleImageSurfacePixelShader", bool(singleImageSurfacePixelShader)},
            {"colorVertexShader", bool(colorVertexShader)},
            {"wideLineGeometryShader", bool(wideLineGeometryShader)},
            {"colorPixelShader", bool(colorPixelShader)},
            {"projectedLightPixelShader", bool(projectedLightPixelShader)},
            {"texturedInputLayout", bool(texturedInputLayout)},
            {"colorInputLayout", bool(colorInputLayout)},
            {"texturedColorInputLayout", bool(texturedColorInputLayout)},
            {"linearClampSampler", bool(linearClampSampler)},
            {"linearWrapUSampler", bool(linearWrapUSampler)},
            {"pointClampSampler", bool(pointClampSampler)},
            {"linearMipPointClampSampler", bool(linearMipPointClampSampler)},
            {"solidRasterizerState", bool(solidRasterizerState)},
            {"wireframeRasterizerState", bool(wireframeRasterizerState)},
            {"depthDisabledState", bool(depthDisabledState)},
            {"depthReadOnlyState", bool(depthReadOnlyState)},
            {"alphaBlendState", bool(alphaBlendState)},
            {"premultipliedBlendState", bool(premultipliedBlendState)},
            {"additiveBlendState", bool(additiveBlendState)},
            {"redOnlyBlendState", bool(redOnlyBlendState)},
            {"greenOnlyBlendState", bool(greenOnlyBlendState)},
            {"sceneConstantBuffer", bool(sceneConstantBuffer)},
            {"tuioConstantBuffer", bool(tuioConstantBuffer)},
        };
    }
    bool outlineShaders() const
    {
        return fullscreenTriangleVertexShader && selectionOutlinePixelShader && selectionMaskPixelShader;
    }
    const SceneRenderTarget &lightTarget() const { return projectionLightTarget; }
    const SceneRenderTarget &coverageTarget() const { return projectionCoverageTarget; }
    QSize accumulationSize() const { return projectionTargetSize; }
    const SceneRenderTarget &maskTarget() const { return selectionMaskTarget; }
    QSize maskSize() const { return selectionMaskSize; }
    gpu::Buffer constants() const { return sceneConstantBuffer; }
    const gpu::Buffer &dynamicBuffer() const { return dynamicColorVertexBuffer; }
    int dynamicCapacity() const { return dynamicColorVertexCapacity; }
    const gpu::Buffer &quadBuffer() const { return dynamicQuadBuffer; }
    bool hasTextOverlay() const { return textOverlay != nullptr; }
    void setFixedRenderSize(bool active, const QSize &size)
    {
        fixedRenderSizeActive = active;
        fixedRenderSize = size;
    }
    void setViewModeDirect(int mode)
    {
        currentViewMode = mode;
        updateCameraTarget();
    }
    void setShowObjects(bool show) { showObjects = show; }

    // A textured plane surface as the geometry rebuild leaves it, so that the plane counts
    // as drawable.
    void giveSurface(int index)
    {
        GuideObject &o = object(index);
        uploadVertexList(device(), planeSurfaceTriangles(o.halfWidth, o.halfHeight, 0.0f, 36, 0, 0, 0.0f),
                         o.surfaceVertexBuffer, o.surfaceVertexCount);
        o.geometryDirty = false;
    }

    // Binds the frame's target and viewport and a full-target quad of the textured vertex
    // shader, for tests of the pixel shaders on their own.
    void drawFullTargetQuad(const gpu::Shader &pixelShader, std::initializer_list<gpu::ShaderResourceView> views,
                            float opacity)
    {
        gpu::Context &context = d3dContext;
        context.setRenderTarget(backBufferView);
        const QSize size = renderTargetSize();
        context.setViewport(gpu::Viewport{0, 0, float(size.width()), float(size.height()), 0, 1});
        context.setRasterizerState(solidRasterizerState);
        const TexturedVertex quad[4] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
        QVERIFY(uploadDynamicQuad(quad, 4));
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        updateSceneConstants(identity, opacity, 1.0f);
        context.setInputLayout(texturedInputLayout);
        context.setVertexBuffer(0, dynamicQuadBuffer, sizeof(TexturedVertex), 0);
        context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
        context.setVertexShader(texturedVertexShader);
        context.setConstantBuffer(gpu::ShaderStage::Vertex, 0, sceneConstantBuffer);
        context.setPixelShader(pixelShader);
        context.setConstantBuffer(gpu::ShaderStage::Pixel, 0, sceneConstantBuffer);
        int slot = 0;
        for (const gpu::ShaderResourceView &view : views) {
            context.setShaderResource(gpu::ShaderStage::Pixel, slot, view);
            context.setSampler(gpu::ShaderStage::Pixel, slot, pointClampSampler);
            ++slot;
        }
        context.draw(4, 0);
    }
    const gpu::Shader &nv12Shader() const { return nv12PixelShader; }
    const gpu::Shader &textureShader() const { return texturePixelShader; }
    const gpu::Shader &textureOpaqueShader() const { return textureOpaquePixelShader; }
};

namespace render_test {

inline void show(RenderProbe &view, const QSize &size = QSize(96, 64))
{
    // The floor grid would cross the pixels these tests look at.
    view.setGridVisible(false);
    view.setMinimumSize(0, 0);
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isDirect3DReady());
}

using scene_test::readBuffer;

// The horseshoe of 6 x 3 x 4 m as the panel adds it, after the objects already in the view,
// and the view from inside it along -x at its left wall (x = -3), drawn once: a projector
// before the opening at x = -2 lights that wall at a slant.
inline void showHorseshoeLeftWall(RenderProbe &view)
{
    view.addHorseshoe(QStringLiteral("Horseshoe"), 6000, 3000, 4000, 800, D3D11SceneWidget::HorseshoeSourceCode, 0.0f,
                      0, 0, 36);
    view.objectList().back().showDimensions = false;
    show(view, QSize(480, 320));
    view.setSelection({}, -1);
    D3D11SceneWidget::CameraState camera;
    camera.rotationX = 0.0f;
    camera.rotationY = -float(M_PI) / 2.0f;
    camera.focusDistance = 3.5f;
    camera.targetX = -3.0f;
    camera.targetY = 1.8f;
    camera.targetZ = 0.9f;
    view.setCameraState(camera);
    view.render(false, nullptr, false, true);
}

inline bool closeTo(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QByteArray describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()).toUtf8();
}

} // namespace render_test
