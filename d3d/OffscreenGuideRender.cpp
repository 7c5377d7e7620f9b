// Offscreen guide renders: a hidden preview widget with a device of its own draws into a
// texture of the target size, which is read back or handed out as a shared texture.
#include "d3d/OffscreenGuideRender.h"

#include "d3d/D3D11PreviewWidget.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxOffscreenSide = 16384;
// The label textures a call leaves behind are kept for the next call while they are few;
// a large guide's texts can take hundreds of megabytes, which are let go at once.
// Thumbnails are mip-mapped from a source at most this large (see halvedDown).
constexpr int kMipSourceMaxSide = 2048;
constexpr qint64 kKeptLabelTextureBytes = qint64(16) * 1024 * 1024;

QSize guideOutputSize(const GuideSettings &settings)
{
    QSize size(std::max(settings.pixel_width, 4), std::max(settings.pixel_height, 4));
    if (settings.rotate)
        size.transpose();
    return size;
}

// A preview widget that never appears on screen: it has a native window (so the view
// code sees what it sees on screen) and a 1 x 1 swap chain it never presents; every
// frame goes into a target texture of its own.
class HiddenGuideRenderer : public D3D11PreviewWidget {
public:
    HiddenGuideRenderer()
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        setMinimumSize(1, 1);
        resize(1, 1);
        winId();
    }

    void setGuide(const GuideSettings &settings, const QImage &logo, double logoOpacity)
    {
        setGuideSettings(settings, logo, logoOpacity, false);
        setImageObjects(previewImageObjectsFromSettings(settings), false);
    }

    // The guide rectangle covers exactly the target.
    void layOutOver(QSize target, bool guideSizeIsTarget)
    {
        m_zoom = 1.0;
        m_offset = QPointF(0, 0);
        m_topMargin = 0.0;
        m_bottomMargin = 0.0;
        m_heightFactor = 1.0;
        m_renderSizeOverride = target;
        if (guideSizeIsTarget)
            m_guideLogicalSize = target;
    }

    int maxTextureSize() const { return m_device ? m_device.maxTextureSize() : 0; }

    // Device, swap chain and programs, made again only when missing or lost.
    bool start()
    {
        if (m_d3dReady && m_device && m_context && m_device.deviceRemovedReason() == gpu::S_OK)
            return true;
        releaseDirect3D();
        m_d3dReady = initDirect3D();
        return m_d3dReady && m_device && m_context;
    }

    // Drops everything a call gave the widget: guide, logo, layers and their textures, and
    // the viewport. What stays (device, programs, label and number textures) depends on
    // no call's input.
    void clearGuide()
    {
        setImageObjects({}, false);
        m_layerTextures.clear();
        setGuideSettings(GuideSettings(), QImage(), 1.0, false);
        setGuideImage(QImage(), false);
        m_logoTexture.reset();
        m_logoView.reset();
        m_logoDirty = false;
        layOutOver(QSize(), false);
        if (labelTextureBytes() > kKeptLabelTextureBytes)
            releaseLabelTextures();
        trimVertexBuffers();
        if (m_context) {
            m_context.setBlendState(gpu::BlendState());
            m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
            m_context.setRenderTarget(gpu::RenderTargetView());
        }
    }

    // Creates the target, binds it as the only render target cleared to opaque black, and
    // sets the viewport and the states the passes expect.
    bool beginTarget(QSize size, bool shared, gpu::Texture2D *texture, bool sampled = false)
    {
        gpu::Texture2DDesc desc;
        desc.width = size.width();
        desc.height = size.height();
        desc.mipLevels = 1;
        desc.arraySize = 1;
        desc.format = gpu::Format::RGBA8;
        desc.usage = gpu::Usage::Default;
        desc.bindFlags = gpu::Bind::RenderTarget | (shared || sampled ? gpu::Bind::ShaderResource : 0u);
        desc.miscFlags = shared ? gpu::Misc::Shared : 0u;
        gpu::Texture2D created;
        gpu::RenderTargetView view;
        if (gpu::failed(m_device.createTexture2D(desc, nullptr, &created))
            || gpu::failed(m_device.createRenderTargetView(created, nullptr, &view)))
            return false;
        m_context.setRenderTarget(view);
        m_context.clearRenderTargetView(view, {0.0f, 0.0f, 0.0f, 1.0f});
        m_context.setViewport(gpu::Viewport{0, 0, float(size.width()), float(size.height()), 0, 1});
        if (m_rasterizerState)
            m_context.setRasterizerState(m_rasterizerState);
        m_context.setBlendState(m_blendState, {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
        *texture = created;
        return true;
    }

    void endTarget()
    {
        m_context.setBlendState(gpu::BlendState(), {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
        m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
        m_context.setRenderTarget(gpu::RenderTargetView());
    }

    // The guide as the preview draws it, without anything around it (no dimension
    // lines, labels, notice, projector layout or text). A fresh widget has no selection
    // and no curve being drawn, so the layers pass adds no handles.
    void drawGuide()
    {
        renderGuidePatternD3D();
        renderGuideImageObjectsD3D();
    }

    QImage readBack(const gpu::Texture2D &texture) const { return readBackTexture(texture); }

    gpu::Result share(const gpu::Texture2D &texture, gpu::SharedHandle *handle)
    {
        m_context.flush();
        return m_device.getSharedHandle(texture, handle);
    }

    // The shared texture, opened on this device, mip-mapped when the format allows it,
    // drawn over the whole target and read back.
    QImage drawShared(const SharedGuideTexture &shared, QSize target)
    {
        gpu::Texture2D opened;
        if (gpu::failed(m_device.openSharedResource(shared.sharedHandle, &opened)) || !opened)
            return QImage();
        gpu::Texture2DDesc desc = opened.desc();
        if (desc.width <= 0 || desc.height <= 0 || desc.format == gpu::Format::Unknown)
            return QImage();
        const gpu::Texture2D reduced = halvedDown(opened, desc, target);
        gpu::ShaderResourceView source = mipMappedCopy(reduced, desc);
        if (!source && gpu::failed(createSingleLevelView(reduced, desc, &source)))
            return QImage();
        layOutOver(target, false);
        gpu::Texture2D texture;
        if (!beginTarget(target, false, &texture))
            return QImage();
        const double w = target.width(), h = target.height();
        drawTexturedQuad(source, QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h), 1.0);
        endTarget();
        return readBackTexture(texture);
    }

private:
    gpu::Result createSingleLevelView(const gpu::Texture2D &texture, const gpu::Texture2DDesc &desc,
                                      gpu::ShaderResourceView *view)
    {
        gpu::ShaderResourceViewDesc viewDesc;
        viewDesc.format = desc.format;
        viewDesc.mostDetailedMip = 0;
        viewDesc.mipLevels = 1;
        return m_device.createShaderResourceView(texture, &viewDesc, view);
    }

    // A mip chain of a full-size texture costs a third more than the texture (over 1 GiB
    // for the largest guide); the source is first halved, each pass a 2 x 2 average by the
    // bilinear sampler, until it is near the thumbnail. `desc` follows the result; on any
    // failure the last good texture is returned.
    gpu::Texture2D halvedDown(const gpu::Texture2D &opened, gpu::Texture2DDesc &desc, QSize target)
    {
        gpu::Texture2D current = opened;
        while (std::max(desc.width, desc.height) > kMipSourceMaxSide && desc.width >= 2 * target.width()
               && desc.height >= 2 * target.height()) {
            const QSize half((desc.width + 1) / 2, (desc.height + 1) / 2);
            gpu::ShaderResourceView view;
            if (gpu::failed(createSingleLevelView(current, desc, &view)))
                break;
            layOutOver(half, false);
            gpu::Texture2D next;
            if (!beginTarget(half, false, &next, true))
                break;
            const double w = half.width(), h = half.height();
            drawTexturedQuad(view, QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h), 1.0);
            endTarget();
            current = next;
            desc = current.desc();
        }
        return current;
    }

    gpu::ShaderResourceView mipMappedCopy(const gpu::Texture2D &opened, const gpu::Texture2DDesc &source)
    {
        std::uint32_t support = 0;
        if (gpu::failed(m_device.checkFormatSupport(source.format, &support))
            || !(support & gpu::FormatSupport::MipAutogen))
            return {};
        const int side = std::max({source.width, source.height, 1});
        gpu::Texture2DDesc desc;
        desc.width = source.width;
        desc.height = source.height;
        desc.mipLevels = int(std::floor(std::log2(double(side)))) + 1;
        desc.arraySize = 1;
        desc.format = source.format;
        desc.usage = gpu::Usage::Default;
        desc.bindFlags = gpu::Bind::RenderTarget | gpu::Bind::ShaderResource;
        desc.miscFlags = gpu::Misc::GenerateMips;
        gpu::Texture2D chain;
        if (gpu::failed(m_device.createTexture2D(desc, nullptr, &chain)))
            return {};
        m_context.copySubresourceRegion(chain, 0, 0, 0, opened, 0, nullptr);
        gpu::ShaderResourceViewDesc viewDesc;
        viewDesc.format = source.format;
        viewDesc.mostDetailedMip = 0;
        viewDesc.mipLevels = -1;
        gpu::ShaderResourceView view;
        if (gpu::failed(m_device.createShaderResourceView(chain, &viewDesc, &view)))
            return {};
        m_context.generateMips(view);
        return view;
    }
};

HiddenGuideRenderer *g_renderer = nullptr;

void deleteHiddenRenderer()
{
    delete g_renderer;
    g_renderer = nullptr;
}

// Setting up a hidden widget (device, swap chain, programs) and above all the label and
// number textures the pattern pass builds on a widget's first frame cost many times the
// drawing itself, so one hidden widget serves every call. Each call hands it the whole
// guide and takes it back afterwards, so no call sees anything of an earlier one.
HiddenGuideRenderer *hiddenRenderer()
{
    // A widget needs the application object and its thread.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    if (!g_renderer) {
        g_renderer = new HiddenGuideRenderer;
        qAddPostRoutine(deleteHiddenRenderer);
    }
    return g_renderer;
}

// Returns the hidden widget to its empty state on every way out of a call.
class RendererCall {
public:
    explicit RendererCall(HiddenGuideRenderer *renderer) : m_renderer(renderer) {}
    ~RendererCall()
    {
        if (m_renderer)
            m_renderer->clearGuide();
    }
    RendererCall(const RendererCall &) = delete;
    RendererCall &operator=(const RendererCall &) = delete;

private:
    HiddenGuideRenderer *m_renderer;
};

} // namespace

QImage renderGuideOffscreen(const GuideSettings &settings, const QImage &logo, double logoOpacity,
                            const QColor &logoTint)
{
    Q_UNUSED(logoTint);
    const QSize target = guideOutputSize(settings);
    if (target.width() > kMaxOffscreenSide || target.height() > kMaxOffscreenSide)
        return QImage();
    HiddenGuideRenderer *renderer = hiddenRenderer();
    if (!renderer)
        return QImage();
    const RendererCall call(renderer);
    renderer->setGuide(settings, logo, logoOpacity);
    renderer->layOutOver(target, false);
    if (!renderer->start())
        return QImage();
    gpu::Texture2D texture;
    if (!renderer->beginTarget(target, false, &texture))
        return QImage();
    renderer->drawGuide();
    renderer->endTarget();
    return renderer->readBack(texture);
}

QSharedPointer<SharedGuideTexture> renderGuideSharedTexture(const GuideSettings &settings, const QImage &logo,
                                                            double logoOpacity, quint64 renderKey,
                                                            const QColor &logoTint, int maxSide)
{
    Q_UNUSED(logoTint);
    const QSize output = guideOutputSize(settings);
    if (!clampTextureSize(output).isValid())
        return {};
    HiddenGuideRenderer *renderer = hiddenRenderer();
    if (!renderer)
        return {};
    const RendererCall call(renderer);
    renderer->setGuide(settings, logo, logoOpacity);
    if (!renderer->start())
        return {};
    const int side = std::min(sharedGuideTextureMaxSide(renderer->maxTextureSize()), std::max(maxSide, 1));
    const QSize target = output.width() > side || output.height() > side
                             ? clampTextureSize(output.scaled(side, side, Qt::KeepAspectRatio))
                             : clampTextureSize(output);
    if (!target.isValid())
        return {};
    renderer->layOutOver(target, true);
    gpu::Texture2D texture;
    if (!renderer->beginTarget(target, true, &texture))
        return {};
    renderer->drawGuide();
    renderer->endTarget();
    // The handle is made after a flush and a fence; nothing writes the texture afterwards.
    gpu::SharedHandle handle;
    if (gpu::failed(renderer->share(texture, &handle)) || !handle)
        return {};
    auto shared = QSharedPointer<SharedGuideTexture>::create();
    shared->texture = texture;
    shared->sharedHandle = handle;
    shared->size = target;
    shared->renderKey = renderKey;
    return shared;
}

QImage renderSharedTextureImage(const QSharedPointer<SharedGuideTexture> &shared, QSize maxSize)
{
    if (!shared || !shared->isValid())
        return QImage();
    const QSize target =
        shared->size.scaled(std::max(maxSize.width(), 1), std::max(maxSize.height(), 1), Qt::KeepAspectRatio);
    if (!target.isValid() || target.isEmpty())
        return QImage();
    HiddenGuideRenderer *renderer = hiddenRenderer();
    if (!renderer)
        return QImage();
    const RendererCall call(renderer);
    renderer->layOutOver(target, false);
    if (!renderer->start())
        return QImage();
    return renderer->drawShared(*shared, target);
}

int sharedGuideTextureMaxSide(int deviceLimit)
{
    return deviceLimit > 0 ? std::min(kSharedGuideTextureMaxSide, deviceLimit) : kSharedGuideTextureMaxSide;
}

qint64 offscreenGuideRendererBytes()
{
    return g_renderer ? g_renderer->cachedGpuBytes() : 0;
}
