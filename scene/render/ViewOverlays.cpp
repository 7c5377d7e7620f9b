// The screen overlays of an on-screen frame: the help block of the controls that apply to
// the selection, the view title at the top centre and the caption badge in the top-right
// corner, which opens the camera view menu when clicked.
#include "scene/core/D3D11SceneWidget.h"

#include "d3d/GlyphAtlasText.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/render/SceneDrawingFont.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

int roundOverlayHalfAway(double value)
{
    return int(std::lround(value));
}

// The two overlay images are drawn 1:1 into device pixels.
QImage overlayCanvas(int width, int height)
{
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

} // namespace

void D3D11SceneWidget::helpOverlayContent(QString &title, QList<QString> &lines) const
{
    const GuideObject *current = hasCurrentObject() ? currentObject() : nullptr;
    if (!current) {
        title = QStringLiteral("Viewport Controls");
        lines = {QStringLiteral("Mouse Wheel: Zoom"), QStringLiteral("P: Perspective View"),
                 QStringLiteral("V: Projector View"), QStringLiteral("I: Toggle Projector Frustum"),
                 QStringLiteral("X: Toggle Local/World Handles")};
        if (lookThroughActive || currentViewMode == Perspective)
            lines << QStringLiteral("Alt + Left Drag: Orbit");
        lines << QStringLiteral("Alt + Middle Drag: Pan") << QStringLiteral("Alt + Right Drag: Dolly")
              << QStringLiteral("F: Frame All");
        return;
    }
    if (selectedIndices.size() > 1) {
        title = QStringLiteral("Multiple Selection Controls");
        lines = {QStringLiteral("W: Translate Selection"), QStringLiteral("E: Rotate Selection"),
                 QStringLiteral("R: Scale Selection"),     QStringLiteral("X: Local / World Handles"),
                 QStringLiteral("D: Toggle Dimensions"),   QStringLiteral("H: Toggle Visibility"),
                 QStringLiteral("F: Frame Selection"),     QStringLiteral("Del: Delete Selection")};
        return;
    }
    const QString transform = QStringLiteral("W / E / R: Move, Rotate, Scale");
    const QString handles = QStringLiteral("X: Local / World Handles");
    const QString visibility = QStringLiteral("H: Toggle Visibility");
    const QString dimensions = QStringLiteral("D: Toggle Dimensions");
    const QString frameObject = QStringLiteral("F: Frame Object");
    const QString deleteObject = QStringLiteral("Del: Delete Object");
    switch (current->kind) {
    case 2:
        title = QStringLiteral("Cylinder Controls");
        lines = {transform, handles, QStringLiteral("D: Arc, Radius, Height Dimensions"), visibility,
                 QStringLiteral("F: Frame Cylinder"), QStringLiteral("Del: Delete Cylinder")};
        return;
    case 3:
        title = QStringLiteral("Projector Controls");
        lines = {transform,
                 QStringLiteral("V: View From Projector"),
                 QStringLiteral("I: Toggle Projection Frustum"),
                 QStringLiteral("G: Toggle Projection Image"),
                 dimensions,
                 visibility,
                 QStringLiteral("F: Frame Projector"),
                 QStringLiteral("Del: Delete Projector")};
        return;
    case 4:
        title = QStringLiteral("Camera Controls");
        lines = {transform,  QStringLiteral("V: View From Camera"), QStringLiteral("I: Toggle View Frustum"),
                 dimensions, visibility,
                 QStringLiteral("F: Frame Camera"), QStringLiteral("Del: Delete Camera")};
        return;
    case 5:
        title = QStringLiteral("People Controls");
        lines = {transform, handles, QStringLiteral("D: Toggle Height Dimension"), visibility, frameObject,
                 deleteObject};
        return;
    case 8:
        title = QStringLiteral("Curve Controls");
        lines = {QStringLiteral("Drag Point: Edit Curve"), QStringLiteral("W / E / R: Transform"), dimensions,
                 visibility, QStringLiteral("F: Frame Curve"), QStringLiteral("Del: Delete Curve")};
        return;
    case 9:
        title = QStringLiteral("Distance Controls");
        lines = {QStringLiteral("Drag End Handle: Change Endpoint"), QStringLiteral("Drag Line: Move Measurement"),
                 QStringLiteral("W / E / R: Transform"), QStringLiteral("D: Toggle Distance Label"),
                 QStringLiteral("F: Frame Measurement"), QStringLiteral("Del: Delete Measurement")};
        return;
    case 10:
        title = QStringLiteral("Comment Controls");
        lines = {QStringLiteral("Drag Anchor: Move Comment"), QStringLiteral("Drag Label: Position Text"),
                 QStringLiteral("W / E / R: Transform"), visibility, QStringLiteral("F: Frame Comment"),
                 QStringLiteral("Del: Delete Comment")};
        return;
    default:
        title = current->kind == 6   ? QStringLiteral("Mesh Controls")
                : current->kind == 7 ? QStringLiteral("DXF Controls")
                : current->kind == 0 ? QStringLiteral("Guide Image Controls")
                                     : QStringLiteral("Plane Controls");
        lines = {transform, handles, dimensions, visibility, frameObject, deleteObject};
        return;
    }
}

bool D3D11SceneWidget::drawHelpOverlay()
{
    if (!d3dDevice || !d3dContext)
        return false;
    QString title;
    QList<QString> lines;
    helpOverlayContent(title, lines);
    if (!textOverlay)
        textOverlay = createD3D11TextOverlay();
    if (!textOverlay)
        return false;
    const double s = std::max(devicePixelRatioF(), 0.25);
    const QSize size(std::max(roundOverlayHalfAway(width() * s), 1), std::max(roundOverlayHalfAway(height() * s), 1));
    const QPointF origin(10.0, 10.0);
    return drawD3D11TextOverlay(textOverlay.get(), d3dDevice, d3dContext, size, s, title, QStringList(lines), &origin);
}

namespace {

// Replaces the overlay's texture, view and quad when a new image and quad are both made;
// the old ones stay otherwise.
bool replaceOverlay(const gpu::Device &device, const D3D11SceneWidget &widget, const QImage &image,
                    const TexturedVertex quad[4], gpu::Texture2D &texture, gpu::ShaderResourceView &view,
                    gpu::Buffer &quadBuffer)
{
    gpu::Texture2D newTexture;
    gpu::ShaderResourceView newView;
    if (!widget.createTextureFromImage(image.convertToFormat(QImage::Format_RGBA8888), newTexture, newView))
        return false;
    gpu::SubresourceData data;
    data.data = quad;
    gpu::Buffer buffer;
    if (gpu::failed(device.createBuffer(
            gpu::BufferDesc{4 * sizeof(TexturedVertex), gpu::Usage::Default, gpu::Bind::VertexBuffer, 0}, &data,
            &buffer)))
        return false;
    texture = newTexture;
    view = newView;
    quadBuffer = buffer;
    return true;
}

} // namespace

bool D3D11SceneWidget::updateViewTitleOverlay()
{
    if (!d3dDevice || !d3dContext)
        return false;
    ScreenOverlayQuad &o = titleOverlay;
    const QString title = viewTitle.trimmed();
    if (title.isEmpty()) {
        o = ScreenOverlayQuad();
        titleLabelDirty = false;
        return false;
    }
    const double s = std::max(devicePixelRatioF(), 0.25);
    const QSize size(std::max(roundOverlayHalfAway(width() * s), 1), std::max(roundOverlayHalfAway(height() * s), 1));
    if (!titleLabelDirty && o.view && o.quadBuffer && o.cachedSize == size && o.cachedText == title)
        return true;

    const QFont font = sceneDrawingFont(std::max(roundOverlayHalfAway(40.0 * s), 36));
    const QFontMetrics metrics(font);
    const int p = std::max(roundOverlayHalfAway(12.0 * s), 10), q = std::max(roundOverlayHalfAway(5.0 * s), 4);
    const int available = std::max(size.width() - 4 * p, 40);
    const QString elided = metrics.elidedText(title, Qt::ElideRight, available);
    const int tw = std::min(metrics.horizontalAdvance(elided), available);
    QImage image = overlayCanvas(tw + 2 * p, 2 * q + metrics.height());
    if (image.isNull())
        return false;
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.setFont(font);
        const QRectF box(p, q, tw, metrics.height());
        painter.setPen(QColor(0, 0, 0, 190));
        painter.drawText(box.translated(1.5 * s, 1.5 * s), Qt::AlignCenter, elided);
        painter.setPen(QColor(255, 255, 255, 235));
        painter.drawText(box, Qt::AlignCenter, elided);
    }

    const float W = float(size.width()), H = float(size.height());
    const float iw = float(image.width()), ih = float(image.height());
    const float m = float(std::max(int(std::lround(7.0 * s)), 7));
    const float left = 2.0f * (W / 2.0f - iw / 2.0f) / W - 1.0f, right = 2.0f * (iw / 2.0f + W / 2.0f) / W - 1.0f;
    const float top = 1.0f - 2.0f * m / H, bottom = 1.0f - 2.0f * (ih + m) / H;
    const TexturedVertex quad[4] = {
        {left, top, 0, 0, 0}, {right, top, 0, 1, 0}, {left, bottom, 0, 0, 1}, {right, bottom, 0, 1, 1}};
    if (!replaceOverlay(d3dDevice, *this, image, quad, o.texture, o.view, o.quadBuffer))
        return false;
    o.cachedSize = size;
    o.cachedText = title;
    titleLabelDirty = false;
    return true;
}

QString D3D11SceneWidget::viewCaptionBadgeText() const
{
    return QStringLiteral("%1 v").arg(cameraViewCaption());
}

bool D3D11SceneWidget::updateViewCaptionBadge()
{
    if (!d3dDevice || !d3dContext)
        return false;
    ScreenOverlayQuad &o = captionOverlay;
    const double s = std::max(devicePixelRatioF(), 0.25);
    const QSize size(std::max(roundOverlayHalfAway(width() * s), 1), std::max(roundOverlayHalfAway(height() * s), 1));
    const QString caption = cameraViewCaption();
    if (!viewCaptionDirty && o.view && o.quadBuffer && o.cachedSize == size && o.cachedMode == currentViewMode
        && o.cachedText == caption)
        return true;

    const QString text = viewCaptionBadgeText();
    const QFont font = sceneDrawingFont(std::max(roundOverlayHalfAway(14.0 * s), 13));
    const QFontMetrics metrics(font);
    const int p = std::max(roundOverlayHalfAway(13.0 * s), 12), q = std::max(roundOverlayHalfAway(6.0 * s), 5);
    QImage image = overlayCanvas(metrics.horizontalAdvance(text) + 2 * p, metrics.height() + 2 * q);
    if (image.isNull())
        return false;
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QRectF box(0.5, 0.5, image.width() - 1, image.height() - 1);
        painter.setPen(QPen(QColor(255, 255, 255, 64)));
        painter.setBrush(QColor(0, 0, 0, 145));
        painter.drawRoundedRect(box, 5.0 * s, 5.0 * s);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 230));
        painter.drawText(box, Qt::AlignCenter, text);
    }

    const float W = float(size.width()), H = float(size.height());
    const float iw = float(image.width()), ih = float(image.height());
    const float t = float(std::max(int(std::lround(10.0 * s)), 10));
    const float left = 2.0f * (W - t - iw) / W - 1.0f, right = 2.0f * (W - t) / W - 1.0f;
    const float top = 1.0f - 2.0f * t / H, bottom = 1.0f - 2.0f * (ih + t) / H;
    const TexturedVertex quad[4] = {
        {left, top, 0, 0, 0}, {right, top, 0, 1, 0}, {left, bottom, 0, 0, 1}, {right, bottom, 0, 1, 1}};
    if (!replaceOverlay(d3dDevice, *this, image, quad, o.texture, o.view, o.quadBuffer))
        return false;
    // Clicks arrive in logical pixels.
    viewCaptionRect = QRectF(double(W - t - iw) / s, double(t) / s, double(iw) / s, double(ih) / s).normalized();
    o.cachedSize = size;
    o.cachedMode = currentViewMode;
    o.cachedText = caption;
    viewCaptionDirty = false;
    return true;
}

void D3D11SceneWidget::drawScreenOverlayQuad(const ScreenOverlayQuad &overlay)
{
    if (alphaBlendState)
        d3dContext.setBlendState(alphaBlendState, {}, 0xffffffffu);
    if (depthDisabledState)
        d3dContext.setDepthStencilState(depthDisabledState);
    const Matrix4x4 identity;
    updateSceneConstants(&identity.m[0][0], 1.0f, 1.0f);
    drawTexturedQuad(overlay.quadBuffer, overlay.view);
    d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    d3dContext.setBlendState(gpu::BlendState(), {}, 0xffffffffu);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}

void D3D11SceneWidget::drawViewTitleOverlay()
{
    if (!texturedInputLayout || !texturedVertexShader || !texturePixelShader || !sceneConstantBuffer
        || !linearClampSampler || !updateViewTitleOverlay())
        return;
    drawScreenOverlayQuad(titleOverlay);
}

void D3D11SceneWidget::drawViewCaptionBadge()
{
    if (!texturedInputLayout || !texturedVertexShader || !texturePixelShader || !sceneConstantBuffer
        || !linearClampSampler || !updateViewCaptionBadge())
        return;
    drawScreenOverlayQuad(captionOverlay);
}

void D3D11SceneWidget::releaseScreenOverlays()
{
    titleOverlay = ScreenOverlayQuad();
    captionOverlay = ScreenOverlayQuad();
    viewCaptionRect = QRectF();
    titleLabelDirty = true;
    viewCaptionDirty = true;
}
