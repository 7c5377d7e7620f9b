// Full-size guide images, the shared guide texture and thumbnails for exports and other tabs.
#include "guidetab/GuideTab.h"

#include "d3d/OffscreenGuideRender.h"
#include "guide/GuideRenderer.h"
#include "guidetab/GuideRenderKey.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The GPU draws the guide exactly as the preview does; the CPU renderer stands in when
// there is no device or the offscreen render failed, and says why when it cannot either.
QImage renderGuideWithFallback(const GuideSettings &settings, const QImage &logo, double logoOpacity,
                               QString *error)
{
    // A default-constructed QColor is invalid, which stands for no tint. currentRenderKey and the
    // shared texture calls pass the same QColor(), so the key and the pixels agree.
    const QColor noTint;
    QImage image = renderGuideOffscreen(settings, logo, logoOpacity, noTint);
    if (!image.isNull())
        return image;
    // Reached only when the offscreen render gave a null image. Only this path turns the image
    // afterwards, and error is written only from here on, so it stays untouched when the GPU
    // succeeds.
    image = renderGuideImage(settings, logo, QSize(), logoOpacity, noTint, error);
    if (!image.isNull() && settings.rotate) {
        image = rotateGuideImage(image);
        // The message gives the size of the turned image, height first: a rotated guide of 1920 x
        // 1080 is reported as 1080 x 1920.
        if (image.isNull() && error)
            *error = QCoreApplication::translate("GuideRenderer",
                                                 "There is not enough memory for a guide image of %1 x %2 pixels.")
                         .arg(settings.pixel_height)
                         .arg(settings.pixel_width);
    }
    return image;
}

} // namespace

// Brings guideSettings in line with the panel before anything is rendered or measured. The
// controls are read first because the pixel size is worked out from the values they deliver; the
// title is not reported from here.
void GuideTab::syncSettingsForOutput()
{
    syncSettingsFromControls(false);
    syncPixelSize(heightEditedLast, false);
}

// Hashes the inputs of a render as they stand, without reading the controls. Callers run
// syncSettingsForOutput first, or the key would describe the previous panel state and match an
// outdated cache entry.
quint64 GuideTab::currentRenderKey() const
{
    const GuideSettings &s = guideSettings;
    return guideRenderKey(s, logoImage, QSize(s.pixel_width, s.pixel_height), QColor(), effectiveLogoOpacity(),
                          s.rotate);
}

QImage GuideTab::renderFullGuideImage(QString *error)
{
    return renderGuideWithFallback(guideSettings, logoImage, effectiveLogoOpacity(), error);
}

QImage GuideTab::guideImage()
{
    syncSettingsForOutput();
    return renderFullGuideImage();
}

// Gives the size without rendering. Width and height swap for a rotated guide, so 1920 x 1080
// becomes 1080 x 1920.
QSize GuideTab::guideImageSize()
{
    syncSettingsForOutput();
    const GuideSettings &s = guideSettings;
    return s.rotate ? QSize(s.pixel_height, s.pixel_width) : QSize(s.pixel_width, s.pixel_height);
}

QImage GuideTab::renderGuideImageSnapshot()
{
    syncSettingsForOutput();
    // A copy, so a render that processes events cannot see the record change under it.
    const GuideSettings snapshot = guideSettings;
    const QImage logo = logoImage;
    return renderGuideWithFallback(snapshot, logo, effectiveLogoOpacity(), nullptr);
}

QSharedPointer<SharedGuideTexture> GuideTab::sharedGuideTexture()
{
    syncSettingsForOutput();
    const quint64 key = currentRenderKey();
    if (cachedSharedTexture && cachedSharedTexture->isValid() && cachedSharedTextureKey == key)
        return cachedSharedTexture;
    cachedSharedTexture = renderGuideSharedTexture(guideSettings, logoImage, effectiveLogoOpacity(), key, QColor());
    // A failed render leaves key 0, and the isValid test above makes the next call try again.
    cachedSharedTextureKey = cachedSharedTexture && cachedSharedTexture->isValid() ? key : 0;
    return cachedSharedTexture;
}

QImage GuideTab::guideThumbnail(QSize maxSize)
{
    syncSettingsForOutput();
    // Each side is at least 16, so an empty or negative request still gives a usable size; the
    // cache compares this bounded size, not the requested one.
    const QSize bounded(std::max(maxSize.width(), 16), std::max(maxSize.height(), 16));
    const quint64 key = currentRenderKey();
    if (!cachedThumbnail.isNull() && cachedThumbnailKey == key && cachedThumbnailSize == bounded)
        return cachedThumbnail;
    // The full-size texture when other views made it for these inputs, else a small one.
    const bool fullSizeMade = cachedSharedTexture && cachedSharedTexture->isValid() && cachedSharedTextureKey == key;
    // The small texture stays local: stored in cachedSharedTexture, it would be handed out by
    // sharedGuideTexture as the full-size one.
    const QSharedPointer<SharedGuideTexture> source =
        fullSizeMade ? cachedSharedTexture
                     : renderGuideSharedTexture(guideSettings, logoImage, effectiveLogoOpacity(), key, QColor(),
                                                kThumbnailSourceMaxSide);
    const QImage thumbnail = renderSharedTextureImage(source, bounded);
    if (thumbnail.isNull()) {
        cachedThumbnail = QImage();
        cachedThumbnailKey = 0;
        cachedThumbnailSize = QSize();
        return cachedThumbnail;
    }
    cachedThumbnail = thumbnail;
    cachedThumbnailKey = key;
    cachedThumbnailSize = bounded;
    return cachedThumbnail;
}

qint64 GuideTab::cachedGuideImageBytes() const
{
    qint64 bytes = cachedThumbnail.isNull() ? 0 : qint64(cachedThumbnail.sizeInBytes());
    // Counts 4 bytes per pixel, so 1920 x 1080 adds 8294400. The width is widened first so that
    // the product is computed in 64 bits.
    if (cachedSharedTexture && cachedSharedTexture->isValid())
        bytes += qint64(cachedSharedTexture->size.width()) * cachedSharedTexture->size.height() * 4;
    return bytes;
}
