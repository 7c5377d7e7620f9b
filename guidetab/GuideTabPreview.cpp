// Bringing the tab's settings, logo and layers to its preview: coalesced updates, view
// fitting, the overlays around the guide and the zoom shown in the hidden spin box.
// Everything runs on the GUI thread; the preview draws the pattern itself.
#include "guidetab/GuideTab.h"

#include "guide/SourceCard.h"

#include "d3d/D3D11PreviewWidget.h"
#include "guide/ProjectorLayout.h"
#include "guidetab/GuideSpinBox.h"

#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Output size as the preview shows it: sides swapped for a rotated guide.
QSize displayedOutputSize(const GuideSettings &s)
{
    // A 1920x1080 guide with rotate set is shown as 1080x1920. Fitting and the preview's logical
    // size both use these swapped sides.
    return s.rotate ? QSize(s.pixel_height, s.pixel_width) : QSize(s.pixel_width, s.pixel_height);
}

// Six significant digits: a zoom of 1.0638297872340425 is logged as 1.06383.
QString zoomText(double zoom) { return QString::number(zoom, 'g', 6); }

// QElapsedTimer gives no defined result before start(), and the timers here are started only while
// logging is on, so an unstarted one reads as 0.
qint64 elapsedMs(const QElapsedTimer &timer) { return timer.isValid() ? timer.elapsed() : 0; }

// Raises a spin box's maximum to twice the value, or as far as a double goes.
void raiseMaximumFor(QDoubleSpinBox *box, double value)
{
    // The maximum only ever grows. With a maximum of 100, a value of 150 raises it to 200, while a
    // value of 80 leaves it alone.
    if (box->maximum() >= value)
        return;
    const double doubled = 2.0 * value;
    box->setMaximum(std::isfinite(doubled) ? doubled : std::numeric_limits<double>::max());
}

} // namespace

bool GuideTab::isGuideZoomPerfLogEnabled()
{
    // Read once, on the first call, so changing the variable later has no effect. Any non-empty
    // value switches logging on, even "0".
    static const bool enabled = !qEnvironmentVariableIsEmpty("TARVOLENT_GUIDE_PERF_LOG");
    return enabled;
}

// Runs the whole update at once: controls into settings, refit if the shown size changed, then
// settings, layers and viewport into the preview. The order matters, since each step reads what
// the one before it stored.
void GuideTab::updatePreview(bool keepView)
{
    ++renderGeneration;
    // This update covers whatever was scheduled, so a timer still running would only repeat the
    // same work.
    if (previewTimer && previewTimer->isActive())
        previewTimer->stop();
    syncSettingsFromControls(true);
    updateAspectRatioLabel();

    GuideSettings &s = guideSettings;
    const QSize shown = displayedOutputSize(s);
    // The zoom is refitted only when the displayed size changes, so ordinary edits leave the
    // user's zoom and pan alone. With keepView the new size is still recorded below, so a later
    // update at that same size does not refit either.
    if (!lastFittedOutputSize.isValid() || lastFittedOutputSize != shown) {
        if (!keepView) {
            const double zoom = fitZoom();
            if (std::abs(s.zoom - zoom) > 1e-4) {
                s.zoom = zoom;
                if (zoomSpin) {
                    // The settings already hold the new zoom. Blocking the signals keeps the spin
                    // box from reporting this write as a user edit.
                    const QSignalBlocker block(zoomSpin);
                    setDoubleSpinValue(zoomSpin, zoom, true);
                }
            }
            s.viewport_offset_x = 0.0;
            s.viewport_offset_y = 0.0;
        }
        lastFittedOutputSize = shown;
    }
    s.ensureCellColors();

    if (previewWidget) {
        // Must be set before applyViewport(), which takes a valid previewLogicalSize as the sign
        // that labels and overlays may be shown.
        previewLogicalSize = shown;
        previewWidget->setGuideSettings(s, logoImage, effectiveLogoOpacity(), false);
        pushLayersToPreview(false);
        applyViewport(keepView);
    }
    // Cleared before the callback runs, so an update that the callback schedules keeps its dirty
    // mark.
    previewDirty = false;
    if (guideChangedCallback)
        guideChangedCallback();
}

void GuideTab::updatePreviewAsync(bool keepView)
{
    // The deferred entry point does the same work; nothing of the preview leaves the GUI thread.
    updatePreview(keepView);
}

// Restarting the timer merges a burst into one update: requests at 0, 10 and 20 ms with a 30 ms
// interval fire at 50 ms. keepView is sticky, so one request that wants the view kept decides for
// the whole burst. Without a timer the update runs immediately.
void GuideTab::schedulePreviewUpdate(bool keepView, int intervalMs)
{
    previewDirty = true;
    pendingKeepView = pendingKeepView || keepView;
    if (previewTimer) {
        previewTimer->setInterval(std::max(intervalMs, 0));
        previewTimer->start();
        return;
    }
    // Copied and reset first, so a request made during the update starts with a clean flag.
    const bool keep = pendingKeepView;
    pendingKeepView = false;
    updatePreviewAsync(keep);
}

// Restarting the running timer merges quick successive changes into one notification; without a
// timer the callback is called directly.
void GuideTab::scheduleGuideChanged()
{
    if (guideChangedTimer) {
        guideChangedTimer->start();
        return;
    }
    if (guideChangedCallback)
        guideChangedCallback();
}

void GuideTab::updatePreviewIfDirty()
{
    if (previewDirty)
        updatePreview(false);
}

// Pending settings are applied first because the fit is computed from them. Unlike
// updatePreview(), this refits even when the output size is unchanged.
void GuideTab::updatePreviewAndFitViewport()
{
    updatePreviewIfDirty();
    if (previewWidget)
        previewWidget->renderNow();
    fitViewport(false);
}

void GuideTab::refreshPreview()
{
    updatePreviewIfDirty();
    if (previewWidget)
        previewWidget->renderNow();
}

// Compares the scales at which the guide would fill the view by width and by height, then picks a
// zoom from whichever is tighter. Depends on the widget's current size, so the result is only
// meaningful once the tab has been laid out. Returns 1.0 without a preview.
double GuideTab::fitZoom() const
{
    if (!previewWidget)
        return 1.0;
    const GuideSettings &s = guideSettings;
    const QSize shown = displayedOutputSize(s);
    // Sides below 2 count as 1, which keeps zero or negative sizes out of the divisions below.
    auto side = [](int v) { return v < 2 ? 1.0 : double(v); };
    const double guideWidth = side(shown.width());
    const double guideHeight = side(shown.height());
    const double viewWidth = side(previewWidget->width());
    const double viewHeight = side(previewWidget->height());

    // The projector info margins take their share of the height first. The floor of 1 keeps the
    // height scale positive when they exceed a small view.
    const double available =
        std::max(viewHeight - s.projectorInfoTopMargin() - s.projectorInfoBottomMargin(), 1.0);
    const double byWidth = viewWidth / guideWidth;
    const double byHeight = available / (std::max(s.projectorLayoutHeightFactor(), 1.0) * guideHeight);
    const double base = byHeight >= byWidth ? 0.97 : 1.0638297872340425;
    // Example without margins and with a height factor of 1: a 1920x1080 guide in an 800x600 view
    // has scales 0.417 by width and 0.556 by height, so base is 0.97. With the height dimension
    // shown, 800 / (800 + 124) gives 0.866, and the smaller value wins.
    if (!s.guide_image_show_height_dimension)
        return base;
    // The height dimension line needs room beside the guide.
    return std::min(viewWidth / std::max(std::min(byHeight, byWidth) * guideWidth + 124.0, 1.0), base);
}

void GuideTab::fitViewport(bool)
{
    GuideSettings &s = guideSettings;
    s.zoom = fitZoom();
    s.viewport_offset_x = 0.0;
    s.viewport_offset_y = 0.0;
    if (zoomSpin) {
        const QSignalBlocker block(zoomSpin);
        setDoubleSpinValue(zoomSpin, s.zoom, true);
    }
    // Passing false recomputes the margins and stores them, so later updates that keep margins
    // start from this fit.
    applyViewport(false);
}

void GuideTab::syncZoomSpinBox()
{
    if (!zoomSpin)
        return;
    const double zoom = guideSettings.zoom;
    // QDoubleSpinBox clamps values to its range, so the maximum has to be raised before the value
    // is set.
    raiseMaximumFor(zoomSpin, zoom);
    {
        const QSignalBlocker block(zoomSpin);
        // A zoom below the box's minimum is displayed as that minimum, while guideSettings.zoom
        // keeps the real value; the blocked signals stop the substitute from being reported as an
        // edit.
        setDoubleSpinValue(zoomSpin, std::max(zoom, zoomSpin->minimum()), true);
    }
    if (isGuideZoomPerfLogEnabled())
        qInfo().noquote() << QStringLiteral("[GuideZoomPerf] spinnerSync zoom=%1").arg(zoomText(zoom));
}

// Passes the overlays, labels and view position to the preview from the current settings. It does
// not reload layers or resend the guide settings, so zooming and fitting can call it alone.
void GuideTab::applyViewport(bool keepMargins)
{
    if (!previewWidget)
        return;
    const bool timing = isGuideZoomPerfLogEnabled();
    QElapsedTimer total;
    if (timing)
        total.start();

    const GuideSettings &s = guideSettings;
    // Until updatePreview() has stored a valid size, everything is passed as hidden and the
    // configured size, at least 1x1, stands in for the calculations.
    const bool shown = previewLogicalSize.isValid();
    const QSize size = shown ? previewLogicalSize : QSize(std::max(s.pixel_width, 1), std::max(s.pixel_height, 1));
    const QSizeF projector = normalizedProjectorSize(s, QSizeF(size));
    const QSize effective = effectiveGuideResolution(s, QSizeF(size));

    previewWidget->setGuideImageDimensions(shown, size, s.guide_image_show_width_dimension,
                                           s.guide_image_show_height_dimension, false);
    showMissingLayerNotice(false);
    previewWidget->setDescriptionLabel(shown && !s.explain.trimmed().isEmpty(), s.explain, s.display_projector_info,
                                       projector.width(), projector.height(), s.projector_count,
                                       s.projector_count_y, s.projector_auto_placement, false);
    const QString finalResolution = QStringLiteral("%1x%2px (%3x%4mm)")
                                        .arg(s.pixel_width)
                                        .arg(s.pixel_height)
                                        .arg(s.real_width)
                                        .arg(s.real_height);
    previewWidget->setFinalResolutionLabel(shown && s.display_final_resolution_info, finalResolution,
                                           s.display_projector_info, projector.width(), projector.height(),
                                           s.projector_count, s.projector_count_y, s.projector_auto_placement,
                                           false);
    previewWidget->setOverlayImage(QImage(), false);
    // Vertical projection turns the projector on its side: 1920x1200 is passed as 1200x1920.
    const QSize projectorResolution = s.projector_vertical_projection
                                          ? QSize(s.projector_height, s.projector_width)
                                          : QSize(s.projector_width, s.projector_height);
    previewWidget->setProjectorLayout(shown && s.display_projector_info, shown && s.projector_real_pixel,
                                      projector.width(), projector.height(), s.projector_count, s.projector_count_y,
                                      s.projector_auto_placement, s.projector_floor,
                                      s.projector_vertical_projection, projectorResolution, effective,
                                      s.projector_closed_ring, projectorLayoutShift(s), false);

    QElapsedTimer render;
    if (timing)
        render.start();
    // Kept margins freeze the room above and below the guide while sizes are edited, so
    // the guide does not jump.
    const bool storedMargins = keepMargins && viewportMarginsValid;
    const double top = storedMargins ? viewportTopMargin : s.projectorInfoTopMargin();
    const double bottom = storedMargins ? viewportBottomMargin : s.projectorInfoBottomMargin();
    const double factor = storedMargins ? viewportHeightFactor : s.projectorLayoutHeightFactor();
    previewWidget->setViewport(s.zoom, QPointF(s.viewport_offset_x, s.viewport_offset_y), top, bottom, factor);
    // Only freshly computed margins are stored, so a run of edits that keep margins reuses the
    // values from before the run. A first call that asks to keep them finds none valid, computes
    // them and stores them here.
    if (!storedMargins) {
        viewportTopMargin = top;
        viewportBottomMargin = bottom;
        viewportHeightFactor = factor;
        viewportMarginsValid = true;
    }

    if (timing) {
        const bool overlay = shown && (s.display_projector_info || s.projector_real_pixel);
        qInfo().noquote() << QStringLiteral("[GuideZoomPerf] apply total=%1ms overlay=%2ms previewRender=%3ms "
                                            "zoom=%4 overlay=%5 projector=%6 realPixel=%7")
                                 .arg(elapsedMs(total))
                                 .arg(0)
                                 .arg(elapsedMs(render))
                                 .arg(zoomText(s.zoom))
                                 .arg(overlay ? 1 : 0)
                                 .arg(s.display_projector_info ? 1 : 0)
                                 .arg(s.projector_real_pixel ? 1 : 0);
    }
}

// Turns the stored layers into preview objects, loading pictures through layerImageCache, and
// rebuilds the list of missing files that the notice reads.
void GuideTab::pushLayersToPreview(bool repaint)
{
    if (!previewWidget)
        return;
    QList<PreviewImageObject> objects;
    QStringList missing;
    objects.reserve(guideSettings.image_objects.size());
    for (const GuideImageObject &layer : guideSettings.image_objects) {
        PreviewImageObject object;
        // Any type other than "mask" is treated as an image.
        const bool mask = layer.type.trimmed() == QLatin1String("mask");
        object.type = mask ? QStringLiteral("mask") : QStringLiteral("image");
        const QString path = QDir::fromNativeSeparators(layer.file_path.trimmed());
        if (!mask && !path.isEmpty()) {
            // The absolute path is the cache key, so a relative and an absolute spelling of one
            // file share a single entry.
            object.filePath = QFileInfo(path).absoluteFilePath();
            auto cached = layerImageCache.constFind(object.filePath);
            if (cached != layerImageCache.constEnd()) {
                object.image = *cached;
            } else {
                QImageReader reader(object.filePath);
                // The format is taken from the file's content, so a picture with the wrong
                // extension still loads.
                reader.setDecideFormatFromContent(true);
                object.image = reader.read();
                // Failed reads are not cached, so a file that turns up later is picked up on the
                // next push. A cached picture is not read again here, even if its file changes.
                if (!object.image.isNull())
                    layerImageCache.insert(object.filePath, object.image);
            }
        }
        object.name = layer.name;
        object.center = QPointF(layer.center_x, layer.center_y);
        // Each side falls back to the picture's own size separately: a width of 400 and a height
        // of 0 on an 800x600 picture give 400x600.
        object.size = QSizeF(layer.width > 0 ? layer.width : object.image.width(),
                             layer.height > 0 ? layer.height : object.image.height());
        object.rotation = layer.rotation_degrees;
        object.opacity = std::clamp(layer.opacity, 0.0, 1.0);
        object.cornerRadius = std::clamp(layer.corner_radius, 0.0, 1000000.0);
        object.cropLeft = std::clamp(layer.crop_left, 0.0, 1.0);
        object.cropTop = std::clamp(layer.crop_top, 0.0, 1.0);
        object.cropRight = std::clamp(layer.crop_right, 0.0, 1.0);
        object.cropBottom = std::clamp(layer.crop_bottom, 0.0, 1.0);
        object.maskShape = normalizedMaskShape(layer.mask_shape);
        object.fillColor = layer.fill_color;
        object.inverse = layer.mask_inverse;
        object.wireframe = layer.mask_wireframe;
        object.uLines = std::clamp(layer.mask_u_lines, 0, 512);
        object.vLines = std::clamp(layer.mask_v_lines, 0, 512);
        object.wireframeThickness = std::clamp(layer.mask_wireframe_thickness, 0.1, 64.0);
        object.curvePoints = layer.mask_curve_points;
        // Masks need no picture; an image layer without one stays hidden whatever its visible flag
        // says.
        object.visible = layer.visible && (mask || !object.image.isNull());
        // Two layers using the same absent file give one line in the notice, and an image layer
        // with an empty path gives none.
        if (!mask && !path.isEmpty() && object.image.isNull() && !missing.contains(object.filePath))
            missing.append(object.filePath);
        // Hidden and unreadable layers are appended too, so positions in this list match those in
        // image_objects.
        objects.append(object);
    }
    missingLayerFiles = missing;
    previewWidget->setImageObjects(objects, repaint);
    previewWidget->setSelectedObject(currentLayer, repaint);
    showMissingLayerNotice(repaint);
}

// Works from the stored list without touching the disk, so applyViewport() can repeat it cheaply.
// An empty list hides the notice.
void GuideTab::showMissingLayerNotice(bool repaint)
{
    if (!previewWidget)
        return;
    // A layer whose picture is away would be drawn as nothing without a word; the notice
    // under the guide is the preview's alone, never part of an exported guide.
    QStringList lines;
    for (const QString &file : std::as_const(missingLayerFiles))
        lines << missingPictureText(file);
    previewWidget->setNoticeText(!lines.isEmpty(), QString(), lines.join(QLatin1Char('\n')), repaint);
}

void GuideTab::updateAspectRatioLabel()
{
    if (!aspectRatioLabel)
        return;
    const GuideSettings &s = guideSettings;
    // A height below 1 gives 1.0 instead of a division by zero. The conversion to double keeps the
    // fraction: 4000 by 2250 shows 1.7778.
    const double ratio = s.real_height < 1 ? 1.0 : double(s.real_width) / double(s.real_height);
    aspectRatioLabel->setText(QString::number(ratio, 'f', 4));
}

double GuideTab::effectiveLogoOpacity() const
{
    // The opacity setting applies only to a custom logo; otherwise a fixed 0.7 is used.
    return customLogoLoaded ? std::clamp(guideSettings.logo_opacity, 0.0, 1.0) : 0.7;
}

// Applies pending changes and renders before grabbing, so the image matches the current settings.
// Returns a null image without a preview.
QImage GuideTab::captureViewImage(bool withSelection)
{
    if (previewDirty)
        updatePreview(false);
    if (!previewWidget)
        return QImage();
    previewWidget->renderNow();
    return previewWidget->grabViewImage(withSelection);
}

// While the tab is hidden the request is only remembered, and showEvent() posts it later.
void GuideTab::scheduleViewportFit()
{
    viewportFitPending = true;
    if (isVisible())
        postViewportFit();
}

void GuideTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A hidden tab fits its view the first time it is shown, when the preview has its size.
    if (viewportFitPending)
        postViewportFit();
}

void GuideTab::postViewportFit()
{
    // The zero delay lets the current event finish before the fit runs. With this as the context
    // object, Qt drops the call if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Several fits may be queued; the first clears the flag and the rest return here. If the
        // tab was hidden meanwhile, the flag stays set for the next showEvent().
        if (!viewportFitPending || !isVisible())
            return;
        viewportFitPending = false;
        updatePreviewAndFitViewport();
    });
}
