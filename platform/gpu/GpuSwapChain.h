#pragma once
// The swap chain of a view: a back buffer texture the device renders into, and present,
// which hands the finished frame to the view's framebuffer (the one vertical flip of the
// program happens there) and lets Qt show it.
#include "platform/gpu/GpuObjects.h"
#include "platform/gpu/GpuResult.h"

namespace gpu {

class ViewWidget;

class SwapChain : public Handle<detail::SwapChainImpl> {
public:
    using Handle::Handle;

    // Buffer 0 only; E_INVALIDARG for any other index.
    Result getBuffer(int index, Texture2D *texture) const;
    SwapChainDesc desc() const;
    // New back buffers of the given size (at least 1 x 1); Format::Unknown keeps the
    // format. DXGI_ERROR_INVALID_CALL while anything (a view, a binding) still refers to
    // the old back buffer.
    Result resizeBuffers(int width, int height, Format format = Format::Unknown);
    // The sync interval is ignored: views present without waiting for the display.
    // Presenting while the view paints shows the frame in that paint; otherwise the view
    // is asked to repaint and shows the frame then. DXGI_ERROR_INVALID_CALL once the view
    // is gone.
    Result present(int syncInterval = 0, std::uint32_t flags = 0);
    ViewWidget *view() const;
    // Frames presented so far.
    quint64 presentCount() const;
};

} // namespace gpu
