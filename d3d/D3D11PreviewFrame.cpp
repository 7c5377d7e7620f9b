// One frame of the preview: the guide, the layers with their masks, the text overlays,
// and the textures the frame keeps up to date.
#include "d3d/D3D11PreviewWidget.h"

#include "guide/DrawingHelpers.h"
#include "guide/MaskShapes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr quint64 kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr quint64 kFnvPrime = 0x100000001b3ULL;

void fnv1aAppendBytes(quint64 &state, const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i)
        state = (state ^ bytes[i]) * kFnvPrime;
}

void fnv1aAppendDouble(quint64 &state, double value)
{
    fnv1aAppendBytes(state, &value, sizeof value);
}

void fnv1aAppendInt(quint64 &state, qint64 value)
{
    fnv1aAppendBytes(state, &value, sizeof value);
}

QSize unrotatedOutputSize(const GuideSettings &settings)
{
    return QSize(std::max(settings.pixel_width, 4), std::max(settings.pixel_height, 4));
}

QPointF rotatedAbout(const QPointF &center, double dx, double dy, double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return QPointF(center.x() + dx * c - dy * s, center.y() + dx * s + dy * c);
}

QColor maskBaseColor(const PreviewImageObject &layer)
{
    return layer.fillColor.isValid() ? layer.fillColor : QColor(0, 0, 0, 255);
}

// Polygon outlines from flattened paths repeat points; a repeated point adds a
// zero-area fan triangle.
void appendPolygonPoint(QList<QPointF> &points, const QPointF &point)
{
    if (!points.isEmpty()) {
        const QPointF d = point - points.last();
        if (d.x() * d.x() + d.y() * d.y() < 1e-4)
            return;
    }
    points.append(point);
}

void appendWireframeEllipse(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices,
                            const PreviewImageObject &layer, double hw, double hh, double fraction,
                            int segments, const QColor &color, double width)
{
    const double t = layer.rotation * std::numbers::pi / 180.0;
    QPointF previous;
    for (int k = 0; k <= segments; ++k) {
        const double a = 2.0 * std::numbers::pi * k / segments;
        const QPointF point = widget.guideToWidgetPoint(
            rotatedAbout(layer.center, std::cos(a) * hw * fraction, std::sin(a) * hh * fraction, t));
        if (k > 0)
            appendLineQuadVertices(widget, vertices, previous, point, color, width);
        previous = point;
    }
}

void appendCircleMaskWireframe(const D3D11PreviewWidget &widget, QList<ColorVertex2D> &vertices,
                               const PreviewImageObject &layer)
{
    const double hw = layer.size.width() / 2.0;
    const double hh = layer.size.height() / 2.0;
    if (!layer.wireframe || !(hw > 0.0) || !(hh > 0.0))
        return;
    const QColor base = maskBaseColor(layer);
    const bool brightFill = 299 * base.red() + 587 * base.green() + 114 * base.blue() > 144999;
    QColor color = brightFill ? QColor(20, 20, 20) : QColor(245, 245, 245);
    color.setAlpha(int(std::lround(220.0 * std::clamp(layer.opacity, 0.0, 1.0))));
    const double width = std::clamp(layer.wireframeThickness, 0.1, 64.0);
    const int segments = int(std::clamp(std::ceil(std::max(hw, hh) * 0.125), 48.0, 192.0));

    appendWireframeEllipse(widget, vertices, layer, hw, hh, 1.0, segments, color, width);
    const int rings = std::clamp(layer.vLines, 0, kMaxCircleWireframeLines);
    for (int i = 1; i <= rings; ++i)
        appendWireframeEllipse(widget, vertices, layer, hw, hh, double(i) / (rings + 1), segments, color, width);
    const int spokes = std::clamp(layer.uLines, 0, kMaxCircleWireframeLines);
    const double t = layer.rotation * std::numbers::pi / 180.0;
    const QPointF center = widget.guideToWidgetPoint(layer.center);
    for (int i = 0; i < spokes; ++i) {
        const double a = 2.0 * std::numbers::pi * i / std::max(spokes, 1);
        const QPointF end =
            widget.guideToWidgetPoint(rotatedAbout(layer.center, std::cos(a) * hw, std::sin(a) * hh, t));
        appendLineQuadVertices(widget, vertices, center, end, color, width);
    }
}

bool createImageTexture(const gpu::Device &device, const QImage &image, gpu::Texture2D *texture,
                        gpu::ShaderResourceView *view)
{
    gpu::Texture2DDesc desc;
    desc.width = image.width();
    desc.height = image.height();
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = gpu::Format::RGBA8;
    desc.usage = gpu::Usage::Default;
    desc.bindFlags = gpu::Bind::ShaderResource;
    const gpu::SubresourceData data{image.constBits(), std::uint32_t(image.bytesPerLine()), 0};
    gpu::Texture2D newTexture;
    if (gpu::failed(device.createTexture2D(desc, &data, &newTexture)))
        return false;
    gpu::ShaderResourceViewDesc viewDesc;
    viewDesc.mipLevels = 1;
    gpu::ShaderResourceView newView;
    if (gpu::failed(device.createShaderResourceView(newTexture, &viewDesc, &newView)))
        return false;
    *texture = newTexture;
    *view = newView;
    return true;
}

bool createQuadBuffer(const gpu::Device &device, const TexturedVertex (&vertices)[4], gpu::Buffer *buffer)
{
    const gpu::BufferDesc desc{sizeof(vertices), gpu::Usage::Default, gpu::Bind::VertexBuffer, 0};
    const gpu::SubresourceData data{vertices, 0, 0};
    return gpu::succeeded(device.createBuffer(desc, &data, buffer));
}

} // namespace

qint64 guideMaskTextureKey(const PreviewImageObject &layer, const GuideSettings &settings)
{
    quint64 state = kFnvOffsetBasis;
    fnv1aAppendString(state, QStringLiteral("inverse-mask"));
    const QSize output = unrotatedOutputSize(settings);
    fnv1aAppendInt(state, output.width());
    fnv1aAppendInt(state, output.height());
    fnv1aAppendString(state, normalizedMaskShape(layer.maskShape));
    fnv1aAppendDouble(state, layer.center.x());
    fnv1aAppendDouble(state, layer.center.y());
    fnv1aAppendDouble(state, layer.size.width());
    fnv1aAppendDouble(state, layer.size.height());
    fnv1aAppendDouble(state, layer.rotation);
    fnv1aAppendDouble(state, layer.cornerRadius);
    fnv1aAppendInt(state, layer.fillColor.isValid() ? 1 : 0);
    fnv1aAppendInt(state, layer.fillColor.isValid() ? qint64(layer.fillColor.rgba()) : 0);
    fnv1aAppendInt(state, layer.inverse ? 1 : 0);
    for (const CurveMaskPoint &point : layer.curvePoints) {
        for (const QPointF &p : {point.anchor, point.inHandle, point.outHandle}) {
            fnv1aAppendDouble(state, p.x());
            fnv1aAppendDouble(state, p.y());
        }
    }
    return qint64(state);
}

QImage renderMaskLayerImage(const PreviewImageObject &layer, const GuideSettings &settings)
{
    QImage image(unrotatedOutputSize(settings), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double w = layer.size.width();
    const double h = layer.size.height();
    if (!(w > 0.0) || !(h > 0.0))
        return image.convertToFormat(QImage::Format_RGBA8888);

    QColor color = maskBaseColor(layer);
    color.setAlpha(255);
    QTransform placement;
    placement.translate(layer.center.x(), layer.center.y());
    placement.rotate(layer.rotation);
    QPainterPath path =
        placement.map(maskShapePath(QRectF(-w / 2.0, -h / 2.0, w, h), layer.maskShape, layer.cornerRadius,
                                    layer.curvePoints));
    if (layer.inverse) {
        QPainterPath covered;
        covered.addRect(QRectF(QPointF(0, 0), QSizeF(image.size())));
        covered.addPath(path);
        covered.setFillRule(Qt::OddEvenFill);
        path = covered;
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(path);
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

void D3D11PreviewWidget::render(bool present)
{
    m_renderPending = false;
    if ((present && m_renderingSuspended) || !m_d3dReady || !m_context || !m_swapChain || !m_backBufferView)
        return;

    if (m_guideImageDirty) {
        updateGuideImageTexture();
        updateGuideImageQuad();
    }
    if (m_overlayImageDirty) {
        updateOverlayTexture();
        updateOverlayQuad();
    }

    const QSize pixels = backBufferPixelSize();
    gpu::Viewport viewport;
    viewport.width = float(pixels.width());
    viewport.height = float(pixels.height());
    m_context.setViewport(viewport);
    if (m_rasterizerState)
        m_context.setRasterizerState(m_rasterizerState);

    const bool patternUsable = m_settingsMode && guidePatternTextureSharpEnough() && ensureGuidePatternTexture();

    m_context.setRenderTarget(m_backBufferView);
    m_context.clearRenderTargetView(m_backBufferView, {60.0f / 255.0f, 60.0f / 255.0f, 60.0f / 255.0f, 1.0f});
    m_context.setViewport(viewport);
    if (m_rasterizerState)
        m_context.setRasterizerState(m_rasterizerState);

    bool guideDrawn = false;
    if (m_settingsMode) {
        if (patternUsable) {
            const QRectF rect = guideRect();
            if (m_guidePatternView && !rect.isEmpty()) {
                m_context.setBlendState(gpu::BlendState());
                drawTexturedQuad(m_guidePatternView, rect.topLeft(), rect.topRight(), rect.bottomLeft(),
                                 rect.bottomRight(), 1.0);
            }
        }
        m_context.setBlendState(m_blendState, {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
        // Without the cached texture the pattern is drawn straight into the view, every frame.
        if (!patternUsable)
            renderGuidePatternD3D();
        renderGuideImageObjectsD3D();
        guideDrawn = true;
    } else if (m_guideImageView && m_guideImageQuad) {
        m_context.setBlendState(gpu::BlendState());
        m_context.setInputLayout(m_texturedLayout);
        m_context.setVertexBuffer(0, m_guideImageQuad, sizeof(TexturedVertex), 0);
        m_context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
        m_context.setVertexShader(m_textureVs);
        m_context.setPixelShader(m_texturePs);
        m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, m_guideImageView);
        m_context.setSampler(gpu::ShaderStage::Pixel, 0, m_sampler);
        m_context.draw(4, 0);

        m_context.setBlendState(m_blendState, {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
        renderScanViewPassesD3D();

        if (!m_stableLabels.isEmpty() || !m_dynamicLabels.isEmpty()) {
            if (!m_textOverlay)
                m_textOverlay = createD3D11TextOverlay();
            if (m_textOverlay) {
                drawD3D11TextLabels(m_textOverlay.get(), m_device, m_context, pixels, m_labelScale, m_stableLabels,
                                    false);
                drawD3D11TextLabels(m_textOverlay.get(), m_device, m_context, pixels, m_labelScale,
                                    m_dynamicLabels, true);
            }
        }

        if (m_overlayView && m_overlayQuad) {
            m_context.setInputLayout(m_texturedLayout);
            m_context.setVertexBuffer(0, m_overlayQuad, sizeof(TexturedVertex), 0);
            m_context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
            m_context.setVertexShader(m_textureVs);
            m_context.setPixelShader(m_texturePs);
            m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, m_overlayView);
            m_context.setSampler(gpu::ShaderStage::Pixel, 0, m_sampler);
            m_context.draw(4, 0);
        }

        renderGuideImageObjectsD3D();
        guideDrawn = true;
    }

    if (guideDrawn) {
        renderProjectorLayoutD3D();
        renderDescriptionLabelD3D();
        renderFinalResolutionLabelD3D();
        renderGuideImageDimensionsD3D();
        renderNoticeD3D();
        m_context.setBlendState(gpu::BlendState(), {0.0f, 0.0f, 0.0f, 0.0f}, 0xffffffffu);
    }

    if (!m_textTitle.isEmpty()) {
        if (!m_textOverlay)
            m_textOverlay = createD3D11TextOverlay();
        if (m_textOverlay)
            drawD3D11TextOverlay(m_textOverlay.get(), m_device, m_context, pixels, m_textScale, m_textTitle,
                                 m_textLines, &m_textPosition);
    }

    m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());

    // The frame-presented callback follows the view's frame swap.
    if (present)
        m_swapChain.present(0, 0);
}

void D3D11PreviewWidget::renderGuideImageObjectsD3D()
{
    // Masks never clip other layers: each is a cover drawn in its place in the order.
    if (m_imageObjects.isEmpty())
        return;
    updateImageObjectTextures();
    if (guideRect().isEmpty())
        return;
    for (int i = 0; i < m_imageObjects.size(); ++i)
        renderGuideImageObjectD3D(i);
    renderGuideImageObjectSelectionD3D();
    renderGuideCurveMaskDrawingD3D();
}

QList<QPointF> D3D11PreviewWidget::layerCornersInWidget(const PreviewImageObject &layer) const
{
    const double w = layer.size.width();
    const double h = layer.size.height();
    const double t = layer.rotation * std::numbers::pi / 180.0;
    return {guideToWidgetPoint(rotatedAbout(layer.center, -w / 2, -h / 2, t)),
            guideToWidgetPoint(rotatedAbout(layer.center, w / 2, -h / 2, t)),
            guideToWidgetPoint(rotatedAbout(layer.center, w / 2, h / 2, t)),
            guideToWidgetPoint(rotatedAbout(layer.center, -w / 2, h / 2, t))};
}

QList<QPointF> D3D11PreviewWidget::layerCropCornersInWidget(const PreviewImageObject &layer) const
{
    const double w = layer.size.width();
    const double h = layer.size.height();
    if (!(w > 0.0) || !(h > 0.0))
        return {};
    const QRectF crop = cropRectOf(layer);
    const double l = crop.left() * w - w / 2, r = crop.right() * w - w / 2;
    const double top = crop.top() * h - h / 2, b = crop.bottom() * h - h / 2;
    const double t = layer.rotation * std::numbers::pi / 180.0;
    return {guideToWidgetPoint(rotatedAbout(layer.center, l, top, t)),
            guideToWidgetPoint(rotatedAbout(layer.center, r, top, t)),
            guideToWidgetPoint(rotatedAbout(layer.center, r, b, t)),
            guideToWidgetPoint(rotatedAbout(layer.center, l, b, t))};
}

void D3D11PreviewWidget::renderGuideImageObjectD3D(int index)
{
    if (index < 0 || index >= m_imageObjects.size() || index >= m_layerTextures.size())
        return;
    if (guideRect().isEmpty())
        return;
    const PreviewImageObject &layer = m_imageObjects.at(index);
    if (!layer.visible || !(layer.size.width() > 0.0) || !(layer.size.height() > 0.0))
        return;
    const QList<QPointF> c = layerCornersInWidget(layer);
    if (c.size() != 4)
        return;
    const LayerTextureEntry &entry = m_layerTextures.at(index);

    if (layer.isImage()) {
        if (!entry.view)
            return;
        const QRectF crop = cropRectOf(layer);
        const bool uncropped = std::abs(crop.left()) <= 1e-4 && std::abs(crop.top()) <= 1e-4
            && std::abs(crop.right() - 1.0) <= 1e-4 && std::abs(crop.bottom() - 1.0) <= 1e-4;
        if (uncropped) {
            drawTexturedQuad(entry.view, c[0], c[1], c[3], c[2], layer.opacity);
            return;
        }
        const QList<QPointF> k = layerCropCornersInWidget(layer);
        if (k.size() != 4)
            return;
        const float l = float(crop.left()), t = float(crop.top());
        const float r = float(crop.right()), b = float(crop.bottom());
        const QList<TexturedVertex> strip = {texturedVertex(k[0], l, t), texturedVertex(k[1], r, t),
                                             texturedVertex(k[3], l, b), texturedVertex(k[2], r, b)};
        drawTexturedVertices(entry.view, strip, gpu::PrimitiveTopology::TriangleStrip, layer.opacity);
        return;
    }

    QColor color = maskBaseColor(layer);
    color.setAlpha(int(std::lround(color.alpha() * std::clamp(layer.opacity, 0.0, 1.0))));
    const QString shape = normalizedMaskShape(layer.maskShape);
    const bool circle = shape == QLatin1String("circle");
    const bool curve = shape == QLatin1String("curve");
    QList<ColorVertex2D> vertices;

    if (layer.inverse || curve) {
        // The mask texture is opaque where it covers, so the opacity alone sets its transparency.
        if (!entry.view)
            return;
        const QSize output = unrotatedOutputSize(m_settings);
        const double W = output.width(), H = output.height();
        const QPointF p0 = guideToWidgetPoint(QPointF(0, 0));
        const QPointF p1 = guideToWidgetPoint(QPointF(W, 0));
        const QPointF p2 = guideToWidgetPoint(QPointF(W, H));
        const QPointF p3 = guideToWidgetPoint(QPointF(0, H));
        drawTexturedQuad(entry.view, p0, p1, p3, p2, layer.opacity);
    } else {
        const double radius =
            circle ? 0.0
                   : std::clamp(layer.cornerRadius, 0.0, std::min(layer.size.width(), layer.size.height()) / 2.0);
        if (!circle && radius <= 0.0) {
            for (int i : {0, 1, 2, 0, 2, 3})
                vertices.append(toColorVertex2D(*this, c[i], color));
        } else {
            QList<QPointF> polygon;
            if (circle) {
                const QList<QPointF> samples = sampleCurveMaskPolyline(
                    defaultCurveMaskPoints(layer.center, layer.size, layer.rotation), true,
                    [this](const QPointF &p) { return guideToWidgetPoint(p); }, 24);
                for (const QPointF &p : samples)
                    appendPolygonPoint(polygon, p);
            } else {
                RectangleMaskShape rectangle;
                rectangle.center = layer.center;
                rectangle.size = layer.size;
                rectangle.rotationDegrees = layer.rotation;
                rectangle.cornerRadius = radius;
                const QPolygonF flat = rectangleMaskPath(rectangle).toFillPolygon(QTransform());
                for (const QPointF &p : flat)
                    appendPolygonPoint(polygon, guideToWidgetPoint(p));
            }
            if (polygon.size() >= 3) {
                const ColorVertex2D center = toColorVertex2D(*this, guideToWidgetPoint(layer.center), color);
                const qsizetype n = polygon.size();
                vertices.reserve(n * 3);
                for (qsizetype i = 0; i < n; ++i) {
                    vertices.append(center);
                    vertices.append(toColorVertex2D(*this, polygon[i], color));
                    vertices.append(toColorVertex2D(*this, polygon[(i + 1) % n], color));
                }
            }
        }
        drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
        vertices.clear();
    }

    if (circle) {
        appendCircleMaskWireframe(*this, vertices, layer);
        drawColorVertices(vertices, gpu::PrimitiveTopology::TriangleList);
    }
}

void D3D11PreviewWidget::updateGuideImageTexture()
{
    if (m_guideImage.isNull() || !m_device)
        return;
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
    if (!createImageTexture(m_device, m_guideImage, &texture, &view))
        return;
    m_guideImageTexture = texture;
    m_guideImageView = view;
    m_guideImageDirty = false;
}

void D3D11PreviewWidget::updateGuideImageQuad()
{
    if (m_guideImage.isNull() || !m_device)
        return;
    m_guideImageQuad.reset();
    const double W = std::max(width(), 1);
    const double H = std::max(height(), 1);
    const double top = std::clamp(m_topMargin, 0.0, std::max(H - 1.0, 0.0));
    double band = H - top;
    const double bottom = std::clamp(m_bottomMargin, 0.0, std::max(band - 1.0, 0.0));
    band = std::max(band - bottom, 1.0);
    const QSize logical = m_guideLogicalSize.isValid() ? m_guideLogicalSize : m_guideImage.size();
    const double iw = std::max(logical.width(), 1);
    const double ih = std::max(logical.height(), 1);
    const double f = std::max(m_heightFactor, 1.0);
    const double fit = std::min(band / (ih * f), W / iw);
    const double z = std::max(m_zoom, 1e-6);
    const double dw = fit * iw * z;
    const double dh = fit * ih * z;
    const double x0 = W / 2 - dw / 2 + m_offset.x();
    const double y0 = top + band / 2 - dh / 2 + m_offset.y();
    auto vertex = [&](double x, double y, float u, float v) {
        return TexturedVertex{float(x / W * 2.0 - 1.0), float(1.0 - y / H * 2.0), 0.0f, u, v};
    };
    const TexturedVertex vertices[4] = {vertex(x0, y0, 0, 0), vertex(x0 + dw, y0, 1, 0), vertex(x0, y0 + dh, 0, 1),
                                        vertex(x0 + dw, y0 + dh, 1, 1)};
    createQuadBuffer(m_device, vertices, &m_guideImageQuad);
}

void D3D11PreviewWidget::updateOverlayTexture()
{
    if (m_overlayImage.isNull() || !m_device)
        return;
    const gpu::Texture2DDesc desc = m_overlayTexture.desc();
    if (m_overlayTexture && m_overlayView && m_context && desc.width == m_overlayImage.width()
        && desc.height == m_overlayImage.height() && desc.format == gpu::Format::RGBA8) {
        m_context.updateSubresource(m_overlayTexture, 0, nullptr, m_overlayImage.constBits(),
                                    std::uint32_t(m_overlayImage.bytesPerLine()));
        m_overlayImageDirty = false;
        return;
    }
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
    if (!createImageTexture(m_device, m_overlayImage, &texture, &view))
        return;
    m_overlayTexture = texture;
    m_overlayView = view;
    m_overlayImageDirty = false;
}

void D3D11PreviewWidget::updateOverlayQuad()
{
    if (m_overlayImage.isNull() || !m_device)
        return;
    m_overlayQuad.reset();
    const TexturedVertex vertices[4] = {
        {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f},
        {1.0f, -1.0f, 0.0f, 1.0f, 1.0f},
    };
    createQuadBuffer(m_device, vertices, &m_overlayQuad);
}

void D3D11PreviewWidget::updateLogoTexture()
{
    if (!m_logoDirty || !m_device)
        return;
    m_logoTexture.reset();
    m_logoView.reset();
    m_logoDirty = false;
    if (m_logoImage.isNull())
        return;
    QImage logo = m_logoImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double opacity = std::clamp(m_logoOpacity, 0.0, 1.0);
    if (opacity < 0.999) {
        QImage faded(logo.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(opacity);
        painter.drawImage(0, 0, logo);
        painter.end();
        logo = faded;
    }
    uploadTexture(logo.convertToFormat(QImage::Format_RGBA8888), m_logoTexture, m_logoView);
}

void D3D11PreviewWidget::updateImageObjectTextures()
{
    if (!m_device)
        return;
    while (m_layerTextures.size() > m_imageObjects.size())
        m_layerTextures.removeLast();
    while (m_layerTextures.size() < m_imageObjects.size())
        m_layerTextures.append(LayerTextureEntry());

    const QSize maskSize = unrotatedOutputSize(m_settings);
    for (int i = 0; i < m_imageObjects.size(); ++i) {
        const PreviewImageObject &layer = m_imageObjects.at(i);
        LayerTextureEntry &entry = m_layerTextures[i];
        const bool needsMaskTexture =
            !layer.isImage() && (layer.inverse || normalizedMaskShape(layer.maskShape) == QLatin1String("curve"));
        qint64 key = 0;
        QSize size;
        bool wanted = false;
        if (needsMaskTexture && layer.visible) {
            key = guideMaskTextureKey(layer, m_settings);
            size = maskSize;
            wanted = true;
        } else if (layer.visible && layer.isImage() && !layer.image.isNull()) {
            key = layer.image.cacheKey();
            size = layer.image.size();
            wanted = true;
        }
        if (!wanted) {
            if (entry.key != 0 || entry.size.isValid() || entry.texture || entry.view)
                entry = LayerTextureEntry();
            continue;
        }
        if (entry.view && entry.key == key && entry.size == size)
            continue;
        const QImage image = needsMaskTexture ? renderMaskLayerImage(layer, m_settings) : layer.image;
        gpu::Texture2D texture;
        gpu::ShaderResourceView view;
        if (uploadTexture(image, texture, view)) {
            entry.key = key;
            entry.size = image.size();
            entry.texture = texture;
            entry.view = view;
        } else {
            // An empty entry makes the next frame try again.
            entry = LayerTextureEntry();
        }
    }
}

void D3D11PreviewWidget::releaseGuidePatternTexture()
{
    m_guidePatternView.reset();
    m_guidePatternTarget.reset();
    m_guidePatternTexture.reset();
    m_guidePatternSize = QSize();
    m_guidePatternDirty = true;
}
