#include "scene/live/LiveTextureSources.h"

#include "scene/core/SceneObject.h"
#include "scene/render/SceneDrawingFont.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

int roundedInt(double value)
{
    return int(std::lround(value));
}

bool hasPath(const QString &path)
{
    return !QDir::fromNativeSeparators(path).trimmed().isEmpty();
}

// Whether a visible object shows the source code in its projection image, its own
// texture or texture layer 2; movies (-5) count only with a file path.
bool objectUsesSource(const D3D11SceneWidget::GuideObject &object, int code)
{
    if (!object.visible)
        return false;
    const bool movie = code == -5;
    if ((object.kind == 3 || object.kind == 4) && object.projectorSource == code
        && (!movie || hasPath(object.projectorFilePath)))
        return true;
    if (object.textureSourceActive && object.textureSource == code && (!movie || hasPath(object.textureFilePath)))
        return true;
    if (object.textureLayers.size() > 1) {
        const D3D11SceneWidget::TextureLayer &layer = object.textureLayers[1];
        if (layer.active && layer.source == code && (!movie || hasPath(layer.filePath)))
            return true;
    }
    return false;
}

bool sceneUsesSource(const std::vector<D3D11SceneWidget::GuideObject> &objects, int code)
{
    return std::any_of(objects.begin(), objects.end(),
                       [code](const D3D11SceneWidget::GuideObject &object) { return objectUsesSource(object, code); });
}

QImage placeholderForSource(int widthMm, int heightMm, float halfWidth, float halfHeight, const QImage &current,
                            QImage (*card)(int, int))
{
    const QSize size = placeholderImageSize(widthMm, heightMm, halfWidth, halfHeight, current);
    return card(size.width(), size.height());
}

} // namespace

bool spoutAvailable()
{
    return false;
}

bool ndiReceiverAvailable()
{
    return false;
}

// Nothing to discover while no NDI runtime is loaded (ndiReceiverAvailable).
void startNdiDiscovery() {}

int normalizeViewOutputMode(int mode)
{
    return mode == 1 || mode == 2 ? mode : 0;
}

bool anyObjectUsesMovie(const std::vector<D3D11SceneWidget::GuideObject> &objects)
{
    return sceneUsesSource(objects, -5);
}

bool D3D11SceneWidget::GuideObject::hasImageContent() const
{
    if (kind != 0 && kind != 1)
        return false;
    const bool validGuide = guideTexture && guideTexture->isValid();
    return !(image.isNull() && !validGuide && !textureView && textureVisible);
}

bool D3D11SceneWidget::GuideObject::hasImageTexture() const
{
    return !image.isNull() || (guideTexture && guideTexture->isValid()) || bool(textureView);
}

std::vector<int> D3D11SceneWidget::objectsWithViewOutput() const
{
    std::vector<int> indices;
    for (int i = 0; i < int(objects.size()); ++i) {
        const GuideObject &object = objects[size_t(i)];
        if (object.visible && (object.kind == 3 || object.kind == 4)
            && (object.viewOutputMode == 1 || object.viewOutputMode == 2))
            indices.push_back(i);
    }
    return indices;
}

bool D3D11SceneWidget::hasViewOutputs() const
{
    return !objectsWithViewOutput().empty();
}

bool D3D11SceneWidget::hasSpoutSources() const
{
    return sceneUsesSource(objects, -2);
}

bool D3D11SceneWidget::hasNdiSources() const
{
    return sceneUsesSource(objects, -4);
}

bool D3D11SceneWidget::hasMovieSources() const
{
    return anyObjectUsesMovie(objects);
}

// The uploads belong to the renderer and the live inputs to the live-video receivers:
// until they exist every refresh mark stays set for them.
void D3D11SceneWidget::updateLiveTextures() {}

// Movie frames come from movie decoders; without one no frame is ever due.
void D3D11SceneWidget::scheduleMovieFrameTimer()
{
    if (!movieFrameTimer)
        return;
    if (!isVisible() || batchUpdate || renderingSuspended || !hasMovieSources())
        movieFrameTimer->stop();
}

// The receivers come with TUIO input; the objects keep their port settings meanwhile.
void D3D11SceneWidget::refreshTuioReceivers() {}

QImage renderLiveSourcePlaceholder(int width, int height, const QString &title, const QString &subtitle)
{
    int cardWidth = std::clamp(width, 320, 1920);
    const double aspect = double(std::max(1, width)) / double(std::max(1, height));
    int cardHeight = std::max(1, roundedInt(cardWidth / std::max(aspect, 0.001)));
    if (cardHeight > 1920) {
        cardWidth = std::max(1, roundedInt(aspect * 1920.0));
        cardHeight = 1920;
    }
    QImage image(cardWidth, cardHeight, QImage::Format_ARGB32_Premultiplied);
    const QColor background(28, 30, 34, 245);
    image.fill(background);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF frame(1, 1, cardWidth - 3, cardHeight - 3);
        painter.fillRect(frame, background);
        painter.setPen(QPen(QColor(220, 80, 80, 240), std::max(3, cardWidth / 180)));
        painter.drawRect(frame);

        const QFont titleFont = sceneDrawingFont(std::clamp(std::min(cardHeight / 4, cardWidth / 7), 28, 180));
        const QFont subtitleFont = sceneDrawingFont(std::clamp(std::min(cardHeight / 12, cardWidth / 24), 14, 64));
        const QFontMetricsF titleMetrics(titleFont), subtitleMetrics(subtitleFont);
        const double gap = 0.55 * subtitleMetrics.height();
        const double titleBaseline =
            titleMetrics.ascent() + (cardHeight - (titleMetrics.height() + gap + subtitleMetrics.height())) / 2.0;
        const double subtitleBaseline = titleBaseline + titleMetrics.descent() + gap + subtitleMetrics.ascent();

        QPainterPath titlePath;
        titlePath.addText(QPointF(centredTextX(titleMetrics, title, cardWidth), titleBaseline), titleFont, title);
        painter.fillPath(titlePath, QColor(255, 255, 255, 245));
        painter.setFont(subtitleFont);
        painter.setPen(QColor(220, 80, 80, 230));
        painter.drawText(QPointF(centredTextX(subtitleMetrics, subtitle, cardWidth), subtitleBaseline), subtitle);
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

QSize placeholderImageSize(int widthMm, int heightMm, float halfWidth, float halfHeight, const QImage &current)
{
    double aspect = 16.0 / 9.0;
    if (widthMm >= 1 && heightMm >= 1)
        aspect = double(widthMm) / double(heightMm);
    else if (halfWidth > 0.001f && halfHeight > 0.001f)
        aspect = double(halfWidth) / double(halfHeight);
    else if (!current.isNull() && current.height() >= 1)
        aspect = double(current.width()) / double(current.height());
    aspect = std::clamp(aspect, 0.05, 20.0);
    const int height = std::max(1, roundedInt(1280.0 / aspect));
    if (height <= 1920)
        return QSize(1280, height);
    return QSize(std::max(1, roundedInt(aspect * 1920.0)), 1920);
}

QImage moviePlaceholderImage(int width, int height)
{
    return renderLiveSourcePlaceholder(width, height, QStringLiteral("NO MOVIE"),
                                       QStringLiteral("Unsupported movie or codec"));
}

QImage ndiPlaceholderImage(int width, int height)
{
    return renderLiveSourcePlaceholder(width, height, QStringLiteral("NO NDI"),
                                       QStringLiteral("Select source or check input"));
}

QImage spoutPlaceholderImage(int width, int height)
{
    return renderLiveSourcePlaceholder(width, height, QStringLiteral("NO SPOUT"),
                                       QStringLiteral("Select sender or check input"));
}

QImage moviePlaceholderImageForSource(int widthMm, int heightMm, float halfWidth, float halfHeight,
                                      const QImage &current)
{
    return placeholderForSource(widthMm, heightMm, halfWidth, halfHeight, current, moviePlaceholderImage);
}

QImage ndiPlaceholderImageForSource(int widthMm, int heightMm, float halfWidth, float halfHeight,
                                    const QImage &current)
{
    return placeholderForSource(widthMm, heightMm, halfWidth, halfHeight, current, ndiPlaceholderImage);
}

QImage spoutPlaceholderImageForSource(int widthMm, int heightMm, float halfWidth, float halfHeight,
                                      const QImage &current)
{
    return placeholderForSource(widthMm, heightMm, halfWidth, halfHeight, current, spoutPlaceholderImage);
}
