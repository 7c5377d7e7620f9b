#pragma once
// A view of the program: a QOpenGLWidget whose framebuffer is the target of a swap chain
// (Device::createSwapChain). Its paint calls renderFrame, which draws on the view's
// device and presents; Qt overlays may lie over it and grab() works as for any widget.
#include "platform/gpu/GpuDevice.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>

namespace gpu {

class ViewWidget : public QOpenGLWidget {
public:
    explicit ViewWidget(QWidget *parent = nullptr);
    ~ViewWidget() override;

    // Draws a frame and presents it; called from paint events (update(), exposure,
    // grabFramebuffer()).
    std::function<void()> renderFrame;
    // After the presented frame reached the window system.
    std::function<void()> framePresented;
    // The view's OpenGL context is about to go (the widget is destroyed or moved to another
    // top-level window): release the swap chain and everything made for it. A later paint
    // builds them again.
    std::function<void()> releaseResources;
    // The framebuffer size changed (device pixels).
    std::function<void(QSize)> resized;

    // The device the view renders with; the view keeps it alive.
    Device device() const { return m_device; }
    void setDevice(const Device &device) { m_device = device; }

    // A paint that follows a present made outside paint only shows that frame; a request
    // made after such a present draws a new one, so a change right after it is not lost.
    void update();
    using QOpenGLWidget::update;

    // round(size x device pixel ratio), each side at least 1.
    QSize pixelSize() const;
    bool isPainting() const { return m_painting; }

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    friend class Device;
    friend class SwapChain;
    void releaseContextObjects();
    void showFrontBuffer();

    Device m_device;
    std::weak_ptr<detail::SwapChainImpl> m_swapChain;
    unsigned m_blitFramebuffer = 0;
    bool m_painting = false;
    bool m_framePending = false;
    QMetaObject::Connection m_destroyConnection;
};

} // namespace gpu
