#pragma once
// The start page's logo: a green silhouette of the logo image turning clockwise, 0.6
// degrees every 16 ms while the widget is visible, drawn on its own GPU device.
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSwapChain.h"
#include "platform/gpu/GpuViewWidget.h"

#include <QImage>

class QTimer;

class D3DRotatingLogoWidget : public gpu::ViewWidget {
public:
    explicit D3DRotatingLogoWidget(const QImage &logo, QWidget *parent = nullptr);
    ~D3DRotatingLogoWidget() override;

    // Draws and presents one frame; sets the GPU objects up first where they are missing.
    void renderFrame();
    bool ensureRenderTarget();
    bool createPipeline();
    bool createLogoTexture();
    void updateVertices();

    // One animation tick: the angle moves on and a frame is drawn.
    void advance();
    double angle() const { return m_angle; }
    bool isAnimating() const;
    QSize swapChainSize() const { return QSize(m_swapChainWidth, m_swapChainHeight); }

    static constexpr int kSide = 510;
    static constexpr int kTickMs = 16;
    static constexpr double kDegreesPerTick = 0.6;
    static constexpr double kHalfSquare = 180.0; // device-independent pixels

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void releaseDeviceObjects();

    QImage m_logo;
    QTimer *m_timer = nullptr;
    double m_angle = 0.0;
    int m_swapChainWidth = 0;
    int m_swapChainHeight = 0;
    gpu::Device m_device;
    gpu::Context m_context;
    gpu::SwapChain m_swapChain;
    gpu::RenderTargetView m_renderTargetView;
    gpu::Shader m_vertexShader;
    gpu::Shader m_pixelShader;
    gpu::InputLayout m_inputLayout;
    gpu::Buffer m_vertexBuffer;
    gpu::ShaderResourceView m_logoView;
    gpu::SamplerState m_sampler;
    gpu::BlendState m_blendState;
    gpu::RasterizerState m_rasterizerState;
};
