// Swap chains: the device renders into the back buffer; present copies it into the front
// buffer under a fence, and the view shows the front buffer in its next paint.
#include "platform/gpu/GpuPrivate.h"
#include "platform/gpu/GpuViewWidget.h"

namespace gpu {

using namespace detail;

SwapChainImpl::~SwapChainImpl() = default;

Result SwapChainImpl::createBuffers(int width, int height, Format format)
{
    std::shared_ptr<DeviceImpl> owner = device.lock();
    if (!owner)
        return DXGI_ERROR_DEVICE_REMOVED;
    if (format != Format::RGBA8 && format != Format::BGRA8)
        return E_INVALIDARG;
    Texture2DDesc d;
    d.width = std::max(width, 1);
    d.height = std::max(height, 1);
    d.format = format;
    d.bindFlags = Bind::RenderTarget | Bind::ShaderResource;
    const Device dev(owner);
    Texture2D back, front;
    Result result = dev.createTexture2D(d, nullptr, &back);
    if (succeeded(result))
        result = dev.createTexture2D(d, nullptr, &front);
    if (failed(result))
        return result;
    backBuffer = back;
    frontBuffer = front;
    frontFence.reset();
    desc.width = d.width;
    desc.height = d.height;
    desc.format = format;
    return S_OK;
}

Result Device::createSwapChain(ViewWidget *view, const SwapChainDesc &desc, SwapChain *swapChain) const
{
    if (!swapChain || !view || !m_impl)
        return E_INVALIDARG;
    if (!view->m_swapChain.expired())
        return E_ACCESSDENIED;
    auto impl = std::make_shared<SwapChainImpl>();
    impl->device = m_impl;
    impl->view = view;
    impl->desc = desc;
    const Result result = impl->createBuffers(desc.width, desc.height, desc.format);
    if (failed(result))
        return result;
    view->m_swapChain = impl;
    *swapChain = SwapChain(std::move(impl));
    return S_OK;
}

Result SwapChain::getBuffer(int index, Texture2D *texture) const
{
    if (!m_impl || !texture || index != 0)
        return E_INVALIDARG;
    *texture = m_impl->backBuffer;
    return S_OK;
}

SwapChainDesc SwapChain::desc() const { return m_impl ? m_impl->desc : SwapChainDesc(); }
ViewWidget *SwapChain::view() const { return m_impl ? m_impl->view.data() : nullptr; }
quint64 SwapChain::presentCount() const { return m_impl ? m_impl->presents : 0; }

Result SwapChain::resizeBuffers(int width, int height, Format format)
{
    if (!m_impl)
        return E_INVALIDARG;
    if (m_impl->backBuffer.shared().use_count() > 1)
        return DXGI_ERROR_INVALID_CALL;
    return m_impl->createBuffers(width, height, format == Format::Unknown ? m_impl->desc.format : format);
}

Result SwapChain::present(int, std::uint32_t)
{
    if (!m_impl)
        return E_INVALIDARG;
    ViewWidget *view = m_impl->view.data();
    if (!view)
        return DXGI_ERROR_INVALID_CALL;
    std::shared_ptr<DeviceImpl> owner = m_impl->device.lock();
    GL *gl = current(owner);
    if (!gl)
        return DXGI_ERROR_DEVICE_REMOVED;
    const TextureImpl &back = *m_impl->backBuffer.impl();
    const TextureImpl &front = *m_impl->frontBuffer.impl();
    gl->glCopyImageSubData(back.name, GL_TEXTURE_2D, 0, 0, 0, 0, front.name, GL_TEXTURE_2D, 0, 0, 0, 0,
                           back.desc.width, back.desc.height, 1);
    m_impl->frontFence = makeSharedFence(*gl);
    ++m_impl->presents;
    // Inside the view's paint the frame is shown when the paint ends; otherwise by a
    // paint of its own, composed before what is queued after it.
    if (!view->m_painting) {
        view->m_framePending = true;
        view->QOpenGLWidget::update();
        view->composeSoon();
    }
    return S_OK;
}

} // namespace gpu
