#pragma once
// The immediate-mode 2D renderer of the calibration point view: coloured lines, squares
// and rectangles, anti-aliased discs and rings, textured quads and triangles from RGBA and
// NV12 textures, and cached text labels, into a view's swap chain or an off-screen
// texture. Coordinates are logical pixels, origin top left; the renderer applies the
// device pixel ratio. It draws on a device handed to it (the 3D scene's) or on its own.
// GUI thread only.
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuObjects.h"
#include "platform/gpu/GpuSwapChain.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

namespace gpu {
class ViewWidget;
}

struct PointViewColorVertex {
    float x = 0, y = 0;
    float r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(PointViewColorVertex) == 24);

struct PointViewTextureVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    float r = 1, g = 1, b = 1, a = 1;
};
static_assert(sizeof(PointViewTextureVertex) == 32);

struct PointViewCircleVertex {
    float x = 0, y = 0;
    float centerX = 0, centerY = 0;
    float radius = 0;
    float innerRadius = 0;
    float r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(PointViewCircleVertex) == 40);

class PointViewRenderer {
public:
    struct CircleMark {
        QPointF center;
        double radius = 0.0;
        double innerRadius = 0.0;
        QColor color;
    };
    struct TexturedTriangle {
        QPointF positions[3];
        QPointF texCoords[3]; // u, v
        QColor color;
    };
    struct FlatTriangle {
        QPointF positions[3];
        QColor color;
    };
    struct TextureSlot {
        gpu::Texture2D texture;
        gpu::ShaderResourceView view;
        QSize size;
    };

    // Label textures kept at most; the cache is emptied whole when it is full.
    static constexpr int kMaxLabelCacheEntries = 256;

    PointViewRenderer() = default;
    ~PointViewRenderer();
    PointViewRenderer(const PointViewRenderer &) = delete;
    PointViewRenderer &operator=(const PointViewRenderer &) = delete;

    // The pair the next ensurePipeline takes into use; another pair releases everything.
    void setSharedDevice(const gpu::Device &device, const gpu::Context &context);
    const gpu::Device &sharedDevice() const { return m_sharedDevice; }
    const gpu::Context &sharedContext() const { return m_sharedContext; }
    const gpu::Device &device() const { return m_device; }

    bool beginFrame(gpu::ViewWidget *window, QSize logicalSize, double devicePixelRatio, const QColor &clear);
    bool present();
    // The window's context is going (the view moved to another top-level window): its
    // swap chain goes with it; the next frame makes a new one.
    void releaseSwapChain();
    bool ensurePipeline();
    bool ensureSwapChain(gpu::ViewWidget *window, int pixelWidth, int pixelHeight);
    void resetClip();
    void setClip(const QRectF &rect);
    bool beginOffscreen(QSize size, const QColor &clear);
    void endOffscreen();
    bool uploadImage(const QImage &image, TextureSlot &slot);

    void drawColorVertices(const std::vector<PointViewColorVertex> &vertices, gpu::PrimitiveTopology topology);
    void drawLines(const std::vector<std::pair<QPointF, QPointF>> &segments, const QColor &color);
    void drawSquares(const std::vector<QPointF> &points, const QColor &color, double size);
    void fillRect(const QRectF &rect, const QColor &color);
    void strokeRect(const QRectF &rect, const QColor &color);
    void drawCircles(const std::vector<CircleMark> &circles);
    void drawTexture(const QRectF &rect, const gpu::ShaderResourceView &view, const QColor &tint);
    void drawTexturedVertices(const std::vector<PointViewTextureVertex> &vertices, const gpu::ShaderResourceView &view,
                              const gpu::ShaderResourceView &chromaView);
    void drawImageTriangles(const std::vector<TexturedTriangle> &triangles, const QImage &image, int key);
    void drawViewTriangles(const std::vector<TexturedTriangle> &triangles, const gpu::ShaderResourceView &view,
                           const gpu::ShaderResourceView &chromaView);
    void drawFlatTriangles(const std::vector<FlatTriangle> &triangles);
    void drawText(const QRectF &rect, int alignment, const QString &text, const QColor &color, const QFont &font);
    // The reference image drawn over rect, uploaded again only for another revision or size.
    void drawReferenceImage(const QRectF &rect, const QImage &image, int revision);
    void releaseDeviceObjects();

    // The off-screen target, read by the view and the calibration output.
    const gpu::Texture2D &offscreenTexture() const { return m_offscreenTexture; }
    const gpu::ShaderResourceView &offscreenView() const { return m_offscreenView; }
    QSize offscreenSize() const { return m_offscreenSize; }
    bool offscreenActive() const { return m_saved.active; }
    QSize pixelSize() const { return QSize(m_pixelWidth, m_pixelHeight); }
    double devicePixelRatio() const { return m_ratio; }
    int labelCacheSize() const { return int(m_labelCache.size()); }
    int labelRasterizations() const { return m_labelRasterizations; }
    QSize swapChainSize() const { return QSize(m_swapChainWidth, m_swapChainHeight); }
    // The scissor rectangle in device pixels that the next draw uses.
    gpu::Rect scissorRect() const;

private:
    bool ensureOffscreenTarget(QSize size);
    bool ensureVertexBuffer(gpu::Buffer &buffer, int &capacity, int needed, int stride);
    bool uploadVertices(gpu::Buffer &buffer, int &capacity, const void *data, int count, int stride);
    void writeConstants();
    void applyScissor();
    void bindCommon(const gpu::InputLayout &layout, const gpu::Buffer &buffer, std::uint32_t stride,
                    gpu::PrimitiveTopology topology, const gpu::Shader &vertexShader, const gpu::Shader &pixelShader);
    void drawTriangleList(const std::vector<TexturedTriangle> &triangles, const gpu::ShaderResourceView &view,
                          const gpu::ShaderResourceView &chromaView);
    void bindFixedStates();

    gpu::Device m_device;
    gpu::Context m_context;
    gpu::Device m_sharedDevice;
    gpu::Context m_sharedContext;
    gpu::SwapChain m_swapChain;
    gpu::RenderTargetView m_backBufferView;
    gpu::Shader m_colorVS, m_colorPS, m_textureVS, m_texturePS, m_textureNv12PS, m_circleVS, m_circlePS;
    gpu::InputLayout m_colorLayout, m_textureLayout, m_circleLayout;
    gpu::Buffer m_constantBuffer;
    gpu::Buffer m_colorVertices, m_textureVertices, m_circleVertices;
    gpu::SamplerState m_sampler;
    gpu::BlendState m_blendState;
    gpu::RasterizerState m_rasterizerState;
    gpu::Texture2D m_offscreenTexture;
    gpu::RenderTargetView m_offscreenTarget;
    gpu::ShaderResourceView m_offscreenView;
    TextureSlot m_imageSlot;
    TextureSlot m_surfaceSlot;
    QHash<QString, TextureSlot> m_labelCache;
    int m_colorCapacity = 0, m_textureCapacity = 0, m_circleCapacity = 0;
    int m_imageKey = -1, m_surfaceKey = -1;
    int m_swapChainWidth = 0, m_swapChainHeight = 0;
    int m_pixelWidth = 1, m_pixelHeight = 1;
    QSize m_offscreenSize;
    struct SavedState {
        gpu::RenderTargetView target;
        std::array<gpu::Viewport, gpu::kMaxViewports> viewports{};
        int viewportCount = 0;
        gpu::BlendState blend;
        std::array<float, 4> blendFactor{};
        std::uint32_t sampleMask = 0xffffffffu;
        gpu::RasterizerState rasterizer;
        QSize logicalSize;
        QRectF clip;
        int pixelWidth = 1, pixelHeight = 1;
        double ratio = 1.0;
        bool clipOn = false;
        bool active = false;
    } m_saved;
    double m_ratio = 1.0;
    QSize m_logicalSize{1, 1};
    QRectF m_clip;
    bool m_clipOn = false;
    int m_labelRasterizations = 0;
};
