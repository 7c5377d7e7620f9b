#pragma once
// Small texts drawn straight into a view's render target: the characters are rasterised
// once into a 1024 x 1024 atlas in two sizes of the drawing font, and every text becomes
// a cached batch of textured quads. GUI thread only; the caller's pipeline state is
// saved and restored around every draw.
#include "platform/gpu/GpuDevice.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

struct OverlayTextLabel {
    QString text;
    QRectF rect; // multiplied by the draw scale
    int alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor textColor = QColor(255, 255, 255);
    QColor background = QColor(0, 0, 0, 0);
    QColor border = QColor(0, 0, 0, 0);
    double borderWidth = 0.0; // multiplied by the draw scale
};

struct TextVertex {
    float x, y; // clip space
    float u, v; // atlas
    float r, g, b, a;
};
static_assert(sizeof(TextVertex) == 32);

struct GlyphInfo {
    int x = 0, y = 0, width = 0, height = 0; // cell in atlas pixels, y downwards
    int advance = 0;
};

struct GlyphMap {
    std::map<char16_t, GlyphInfo> glyphs;
    int lineHeight = 0;
};

struct TextBatch {
    gpu::Buffer vertexBuffer;
    std::uint32_t capacity = 0;    // vertices the buffer holds
    std::uint32_t vertexCount = 0; // vertices of the current contents
    QString key;                   // empty: the contents are not valid
};

constexpr int kGlyphAtlasSize = 1024;

struct D3D11TextOverlay {
    gpu::Device device;
    gpu::Shader vertexShader;
    gpu::Shader pixelShader;
    gpu::InputLayout inputLayout;
    gpu::Texture2D atlasTexture;
    gpu::ShaderResourceView atlasView;
    gpu::SamplerState sampler;
    gpu::BlendState blendState;
    gpu::DepthStencilState depthStencilState;
    gpu::RasterizerState rasterizerState;
    TextBatch textBlockBatch;
    TextBatch stableLabelBatch;
    TextBatch dynamicLabelBatch;
    int smallPixelSize = 0;
    int largePixelSize = 0;
    GlyphMap smallGlyphs;
    GlyphMap largeGlyphs;
    std::set<char16_t> smallRequested;
    std::set<char16_t> largeRequested;
    bool dirty = true;
};

std::unique_ptr<D3D11TextOverlay> createD3D11TextOverlay();

// The framed text block: a title in the large size over lines in the small size. The
// origin is the block's top-left corner before scaling; null places it at (10, 10).
// Draws into the context's bound render target and viewport, whose size is viewSize.
// False when nothing was drawn.
bool drawD3D11TextOverlay(D3D11TextOverlay *overlay, const gpu::Device &device, gpu::Context &context,
                          QSize viewSize, double scale, const QString &title, const QStringList &lines,
                          const QPointF *origin = nullptr);

// Positioned labels from the "dynamic-labels" or the "stable-labels" batch, each cached
// on its own.
bool drawD3D11TextLabels(D3D11TextOverlay *overlay, const gpu::Device &device, gpu::Context &context,
                         QSize viewSize, double scale, const QList<OverlayTextLabel> &labels, bool dynamicBatch);

// Back to the freshly created state, ready for another device.
void releaseD3D11TextOverlay(D3D11TextOverlay *overlay);

// "FPS: 59.9  |  extra" in the bottom-left corner of the view.
OverlayTextLabel fpsStatusLabel(QSizeF viewSize, double fps, const QString &extra);
