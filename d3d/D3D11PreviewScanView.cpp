// The scan-view passes of the image-mode frame: image quads behind and in front of the
// scan lists, points, marker sprites with their anchor lines, and thick lines. The lidar
// view fills the lists through the overlay setters; for guides they stay empty.
#include "d3d/D3D11PreviewWidget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Largest vertex counts whose buffer byte size still fits in 32 bits.
constexpr qsizetype kMaxScanVertices = 153391689;
constexpr qsizetype kMaxSpriteVertices = 97612893;

// A new buffer is marked for a full upload.
bool ensureListCapacity(const gpu::Device &device, gpu::Buffer &buffer, int &capacity, bool &dirty,
                        qsizetype count, qsizetype limit, std::uint32_t stride)
{
    const gpu::Buffer before = buffer;
    if (!ensureVertexCapacity(device, buffer, capacity, count, limit, stride))
        return false;
    if (buffer != before)
        dirty = true;
    return true;
}

bool uploadList(gpu::Context &context, const gpu::Buffer &buffer, bool &dirty, const void *data, std::size_t bytes)
{
    if (!dirty)
        return true;
    if (!writeVertices(context, buffer, data, bytes))
        return false;
    dirty = false;
    return true;
}

bool sameShared(const PreviewImageOverlayTexture &entry, const SharedGuideTexture &shared)
{
    return entry.view && entry.sharedTexture == shared.texture && entry.sharedHandle == shared.sharedHandle.value()
        && entry.size == shared.size;
}

bool sameImage(const PreviewImageOverlayTexture &entry, qint64 key)
{
    return entry.view && entry.sharedHandle == 0 && entry.key == key;
}

} // namespace

void D3D11PreviewWidget::renderScanViewPassesD3D()
{
    if (m_lidarViewConstants && m_context) {
        LidarViewConstants constants;
        constants.cameraCenter[0] = float(m_gridCenter.x());
        constants.cameraCenter[1] = float(m_gridCenter.y());
        constants.pixelsPerMeter = float(std::max(m_gridScale, 0.001));
        constants.viewportWidth = float(std::max(width(), 1));
        constants.viewportHeight = float(std::max(height(), 1));
        m_context.updateSubresource(m_lidarViewConstants, nullptr, &constants);
    }
    drawImageOverlays(false);
    drawOverlayVertexList(m_pointVertices, m_pointVertexBuffer, m_pointVertexCapacity, m_pointVerticesDirty,
                          gpu::PrimitiveTopology::TriangleList, false);
    drawOverlayVertexList(m_anchorLineVertices, m_anchorLineVertexBuffer, m_anchorLineVertexCapacity,
                          m_anchorLineVerticesDirty, gpu::PrimitiveTopology::LineList, true);
    if (!m_markerVertices.isEmpty())
        drawMarkerSprites();
    drawOverlayVertexList(m_lineOverlayVertices, m_lineOverlayVertexBuffer, m_lineOverlayVertexCapacity,
                          m_lineOverlayVerticesDirty, gpu::PrimitiveTopology::TriangleList, false);
    drawImageOverlays(true);
}

void D3D11PreviewWidget::drawOverlayVertexList(const QList<ColorVertex2D> &vertices, gpu::Buffer &buffer,
                                               int &capacity, bool &dirty, gpu::PrimitiveTopology topology,
                                               bool inMetres)
{
    if (vertices.isEmpty() || !m_context || !m_device || !m_colorPs || !m_colorLayout)
        return;
    if (inMetres ? (!m_worldLineVs || !m_lidarViewConstants) : !m_colorVs)
        return;
    if (vertices.size() > kMaxScanVertices)
        return;
    if (!ensureListCapacity(m_device, buffer, capacity, dirty, vertices.size(), kMaxScanVertices,
                            sizeof(ColorVertex2D)))
        return;
    if (!uploadList(m_context, buffer, dirty, vertices.constData(), vertices.size() * sizeof(ColorVertex2D)))
        return;
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    m_context.setInputLayout(m_colorLayout);
    m_context.setVertexBuffer(0, buffer, sizeof(ColorVertex2D), 0);
    m_context.setPrimitiveTopology(topology);
    if (inMetres) {
        m_context.setVertexShader(m_worldLineVs);
        m_context.setConstantBuffer(gpu::ShaderStage::Vertex, 0, m_lidarViewConstants);
    } else {
        m_context.setVertexShader(m_colorVs);
    }
    m_context.setPixelShader(m_colorPs);
    m_context.draw(std::uint32_t(vertices.size()), 0);
}

void D3D11PreviewWidget::drawMarkerSprites()
{
    if (m_markerVertices.isEmpty() || !m_context || !m_device || !m_pointSpriteLayout || !m_pointSpriteVs
        || !m_roundPointPs || !m_lidarViewConstants || m_markerVertices.size() > kMaxSpriteVertices)
        return;
    if (!ensureListCapacity(m_device, m_pointSpriteVertexBuffer, m_pointSpriteVertexCapacity, m_markerVerticesDirty,
                            m_markerVertices.size(), kMaxSpriteVertices, sizeof(PointSpriteVertex)))
        return;
    if (!uploadList(m_context, m_pointSpriteVertexBuffer, m_markerVerticesDirty, m_markerVertices.constData(),
                    m_markerVertices.size() * sizeof(PointSpriteVertex)))
        return;
    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    m_context.setInputLayout(m_pointSpriteLayout);
    m_context.setVertexBuffer(0, m_pointSpriteVertexBuffer, sizeof(PointSpriteVertex), 0);
    m_context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    m_context.setVertexShader(m_pointSpriteVs);
    m_context.setConstantBuffer(gpu::ShaderStage::Vertex, 0, m_lidarViewConstants);
    m_context.setPixelShader(m_roundPointPs);
    m_context.draw(std::uint32_t(m_markerVertices.size()), 0);
}

void D3D11PreviewWidget::drawImageOverlays(bool front)
{
    updateImageOverlayTextures();
    const qsizetype n = std::min(m_imageOverlays.size(), m_imageOverlayTextures.size());
    QList<TexturedVertex> batch;
    gpu::ShaderResourceView batchView;
    double batchOpacity = 0.0;
    const auto flush = [&] {
        if (!batch.isEmpty())
            drawTexturedVertices(batchView, batch, gpu::PrimitiveTopology::TriangleList, batchOpacity);
        batch.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const PreviewImageOverlay &overlay = m_imageOverlays.at(i);
        const PreviewImageOverlayTexture &entry = m_imageOverlayTextures.at(i);
        if (overlay.front != front || !entry.view || !(overlay.opacity > 0.0))
            continue;
        // Overlays of one texture and opacity go out in one draw.
        if (!batch.isEmpty() && (!(entry.view == batchView) || std::abs(overlay.opacity - batchOpacity) > 1e-6))
            flush();
        batchView = entry.view;
        batchOpacity = overlay.opacity;
        const QRectF &s = overlay.sourceRect;
        const float l = float(s.left()), t = float(s.top()), r = float(s.right()), b = float(s.bottom());
        const TexturedVertex tl = texturedVertex(overlay.topLeft, l, t);
        const TexturedVertex tr = texturedVertex(overlay.topRight, r, t);
        const TexturedVertex br = texturedVertex(overlay.bottomRight, r, b);
        const TexturedVertex bl = texturedVertex(overlay.bottomLeft, l, b);
        batch << tl << tr << bl << tr << br << bl;
    }
    flush();
}

void D3D11PreviewWidget::updateImageOverlayTextures()
{
    if (!m_imageOverlaysDirty || !m_device)
        return;
    m_imageOverlayTextures.resize(m_imageOverlays.size());
    bool uploadFailed = false;
    for (qsizetype j = 0; j < m_imageOverlays.size(); ++j) {
        const PreviewImageOverlay &overlay = m_imageOverlays.at(j);
        PreviewImageOverlayTexture &entry = m_imageOverlayTextures[j];

        if (overlay.texture && overlay.texture->isValid()) {
            const SharedGuideTexture &shared = *overlay.texture;
            if (sameShared(entry, shared))
                continue;
            const auto earlier =
                std::find_if(m_imageOverlayTextures.cbegin(), m_imageOverlayTextures.cbegin() + j,
                             [&](const PreviewImageOverlayTexture &e) { return sameShared(e, shared); });
            if (earlier != m_imageOverlayTextures.cbegin() + j) {
                entry = *earlier;
                continue;
            }
            entry = PreviewImageOverlayTexture();
            if (openSharedTexture(overlay.texture, entry.texture, entry.view)) {
                entry.sharedTexture = shared.texture;
                entry.sharedHandle = shared.sharedHandle.value();
                entry.size = shared.size;
                continue;
            }
            // A handle this device cannot open: the overlay's own image stands in.
        }

        const qint64 key = overlay.image.cacheKey();
        if (!overlay.image.isNull() && sameImage(entry, key))
            continue;
        if (!overlay.image.isNull()) {
            const auto earlier = std::find_if(m_imageOverlayTextures.cbegin(), m_imageOverlayTextures.cbegin() + j,
                                              [&](const PreviewImageOverlayTexture &e) { return sameImage(e, key); });
            if (earlier != m_imageOverlayTextures.cbegin() + j) {
                entry = *earlier;
                continue;
            }
        }
        entry = PreviewImageOverlayTexture();
        if (overlay.image.isNull())
            continue;
        if (uploadTexture(overlay.image, entry.texture, entry.view)) {
            entry.key = key;
            entry.size = overlay.image.size();
        } else {
            uploadFailed = true;
        }
    }
    // A failed upload is tried again on the next frame.
    m_imageOverlaysDirty = uploadFailed;
}
