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
    // A resize that leaves the framebuffer's pixel size as it was keeps the framebuffer.
    // The window's compositor keeps what it knew of the view's texture while the size stays
    // the same, so a framebuffer made anew at the old size (the resize of a view sized to and
    // fro while hidden, delivered when it is shown) left it drawing a deleted texture, whose
    // name the window's own backing store then took: the view showed a flipped copy of the
    // window, or black, until its size changed again.
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class Device;
    friend class SwapChain;
    void releaseContextObjects();
    void showFrontBuffer();
    void composeSoon();

    Device m_device;
    std::weak_ptr<detail::SwapChainImpl> m_swapChain;
    unsigned m_blitFramebuffer = 0;
    QSize m_framebufferSize;  // device pixels of the widget's framebuffer; empty before there is one
    bool m_painting = false;
    bool m_framePending = false;
    QMetaObject::Connection m_destroyConnection;
};

} // namespace gpu
