/*
 * Holds what the preview view shows (guide settings or a ready guide image, layers, labels and
 * overlays) and maps points between widget pixels and guide coordinates. The setters store their
 * input, leave dirty flags for GPU data that must be rebuilt, and ask for a frame through
 * requestRender(), which folds requests from one event loop turn into a single render(true). The
 * mapping rests on guideRect(), so zoom, offset and margins take effect there and the two point
 * conversions follow. GPU objects exist only between device setup and releaseDirect3D(); before
 * that, the setters just keep state. Show, hide, resize and window changes drop or rebuild the
 * back buffer.
 */
#include "d3d/D3D11PreviewWidget.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHideEvent>
#include <QImageReader>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One flag for the whole process, so it is shared by all preview widgets rather than kept per
// view.
bool g_transformAxisSpace = false;

// Largest difference that still counts as unchanged: a rotation going from 30 to 30.00005 is
// ignored, 30.001 is stored. Comparisons run against the stored value, so tiny steps add up until
// they pass the limit.
constexpr double kDoubleTolerance = 1e-4;

// A NaN on either side gives false, meaning "changed". Setters that must not store such values
// test with allFinite() first.
bool sameDouble(double a, double b)
{
    return std::abs(a - b) <= kDoubleTolerance;
}

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// An image already in the right format is returned as it is, and QImage's implicit sharing avoids
// a pixel copy.
QImage toRgba8888(const QImage &image)
{
    return image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
}

// Output size of the stored settings as the coordinate maps see it (sides at least 4).
QSizeF mappedOutputSize(const GuideSettings &settings)
{
    return QSizeF(std::max(settings.pixel_width, 4), std::max(settings.pixel_height, 4));
}

// Bytewise comparison, used to skip marking a vertex list dirty when it was set again with the
// same content. The empty test comes before memcmp() because an empty list may have no data
// pointer to hand over.
bool sameVertexBytes(const QList<ColorVertex2D> &a, const QList<ColorVertex2D> &b)
{
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.constData(), b.constData(), a.size() * sizeof(ColorVertex2D)) == 0);
}

ColorVertex2D colorVertex(float x, float y, const QColor &color)
{
    return ColorVertex2D{x, y, 0.0f, float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF())};
}

// Dereferences both pointers without a test, so the caller must have checked them;
// overlayTexturesDiffer() does so through isValid().
bool sameSharedTexture(const QSharedPointer<SharedGuideTexture> &a, const QSharedPointer<SharedGuideTexture> &b)
{
    return a->sharedHandle.value() == b->sharedHandle.value() && a->size == b->size && a->renderKey == b->renderKey;
}

// Compares the pixel sources pair by pair, so the same overlays in another order count as
// different. A valid shared texture takes precedence over the image of an entry.
bool overlayTexturesDiffer(const QList<PreviewImageOverlay> &a, const QList<PreviewImageOverlay> &b)
{
    if (a.size() != b.size())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const bool validA = a[i].texture && a[i].texture->isValid();
        const bool validB = b[i].texture && b[i].texture->isValid();
        if (validA != validB)
            return true;
        if (validA) {
            // Images are compared by cacheKey(), not by pixels: two separately loaded copies of
            // one picture have different keys and count as a change.
            if (!sameSharedTexture(a[i].texture, b[i].texture))
                return true;
        } else if (a[i].image.cacheKey() != b[i].image.cacheKey()) {
            return true;
        }
    }
    return false;
}

} // namespace

// Whatever is not "mask", ignoring case and outer blanks, counts as an image, including an empty
// type.
bool PreviewImageObject::isImage() const
{
    return type.trimmed().compare(QLatin1String("mask"), Qt::CaseInsensitive) != 0;
}

// Loads the image files synchronously on the calling thread. Each source yields exactly one entry,
// even when its file cannot be read, so an index in the result is also an index in
// settings.image_objects.
QList<PreviewImageObject> previewImageObjectsFromSettings(const GuideSettings &settings)
{
    QList<PreviewImageObject> objects;
    objects.reserve(settings.image_objects.size());
    for (const GuideImageObject &source : settings.image_objects) {
        PreviewImageObject object;
        const bool mask = source.type.trimmed().toLower() == QLatin1String("mask");
        object.type = mask ? QStringLiteral("mask") : QStringLiteral("image");
        const QString path = QDir::fromNativeSeparators(source.file_path.trimmed());
        if (!mask && !path.isEmpty()) {
            QImageReader reader(path);
            // Applies the orientation stored in the file's metadata. It has to be set before
            // read(), and it can swap the width and height used as default size below.
            reader.setAutoTransform(true);
            object.image = reader.read();
            object.filePath = QFileInfo(path).absoluteFilePath();
        }
        object.name = source.name;
        object.center = QPointF(source.center_x, source.center_y);
        object.rotation = source.rotation_degrees;
        object.fillColor = source.fill_color;
        object.inverse = source.mask_inverse;
        object.wireframe = source.mask_wireframe;
        object.curvePoints = source.mask_curve_points;
        object.cropLeft = source.crop_left;
        object.cropTop = source.crop_top;
        object.cropRight = source.crop_right;
        object.cropBottom = source.crop_bottom;
        // Each side falls back to the picture's pixel size on its own, without keeping
        // proportions: width 200 and height 0 with a 640x480 picture give 200x480. A mask has no
        // picture, so a missing side becomes 0.
        object.size = QSizeF(source.width > 0 ? source.width : object.image.width(),
                             source.height > 0 ? source.height : object.image.height());
        // Values from the settings are limited here, once, so that later code can work with
        // bounded numbers. The crop values are copied as they are and pass through
        // normalizeLayerCrop() in cropRectOf().
        object.opacity = std::clamp(source.opacity, 0.0, 1.0);
        object.cornerRadius = std::clamp(source.corner_radius, 0.0, 1000000.0);
        object.uLines = std::clamp(source.mask_u_lines, 0, 512);
        object.vLines = std::clamp(source.mask_v_lines, 0, 512);
        object.wireframeThickness = std::clamp(source.mask_wireframe_thickness, 0.1, 64.0);
        object.maskShape = normalizedMaskShape(source.mask_shape);
        // A picture that failed to load stays in the list but is hidden. Masks have no picture by
        // nature, so they depend on their own flag alone.
        object.visible = source.visible && (mask || !object.image.isNull());
        objects.append(object);
    }
    return objects;
}

bool transformAxisSpaceEnabled()
{
    return g_transformAxisSpace;
}

// The flag flips even with a null widget; then nothing is repainted from here.
void toggleTransformAxisSpace(QWidget *widget)
{
    g_transformAxisSpace = !g_transformAxisSpace;
    if (widget)
        widget->update();
}

D3D11PreviewWidget::D3D11PreviewWidget(QWidget *parent) : gpu::ViewWidget(parent)
{
    // The view is a QOpenGLWidget: it paints through its own framebuffer, so the
    // native-window and paint-on-screen attributes have no counterpart here.
    setAttribute(Qt::WA_NoSystemBackground);
    // Tells Qt that the widget paints all its pixels itself, so Qt does not erase the area before
    // a paint event.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setProperty("tarvolentViewport", true);
    setMinimumSize(480, 360);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Mouse moves are delivered without a pressed button too.
    setMouseTracking(true);
    setAcceptDrops(true);
    // This hook and the two below capture this and use members of this class, which is why the
    // destructor has to clear them.
    renderFrame = [this] { render(true); };
    // The callback is looked up at call time, so it can be set, replaced or emptied after
    // construction.
    framePresented = [this] {
        if (m_framePresentedCallback)
            m_framePresentedCallback();
    };
    // The view's context is going (destroyed, or the widget moved to another top-level
    // window): everything made for it goes too and is rebuilt by the next frame.
    releaseResources = [this] {
        // If nothing was created yet there is nothing to release, and no extra frame is queued.
        if (m_d3dReady || m_swapChain || m_swapChainWindow) {
            releaseDirect3D();
            // The rebuild waits for the next event loop turn so that it does not run inside the
            // teardown of the old context. Passing this as context object cancels the call if the
            // widget is destroyed first. A hidden widget is skipped; showEvent() renders again
            // later.
            QTimer::singleShot(0, this, [this] {
                if (isVisible())
                    renderNow();
            });
        }
    };
}

D3D11PreviewWidget::~D3D11PreviewWidget()
{
    // The base class destructor runs after the members of this class are gone, so a hook still set
    // at that point could reach destroyed members. Clearing them comes first, before the GPU
    // objects are released.
    renderFrame = nullptr;
    framePresented = nullptr;
    releaseResources = nullptr;
    releaseDirect3D();
}

// Switches the view to drawing the guide from settings and drops a guide image set earlier. The
// pattern is marked dirty on each call, even when the settings are equal to the stored ones.
void D3D11PreviewWidget::setGuideSettings(const GuideSettings &settings, const QImage &logo, double logoOpacity,
                                          bool repaint)
{
    m_settingsMode = true;
    m_settings = settings;
    QSize logical(std::max(settings.pixel_width, 4), std::max(settings.pixel_height, 4));
    // The logical size is the size as displayed: a 1920x1080 output with rotate set is laid out as
    // 1080x1920. m_settings keeps the unrotated numbers, and the point conversions account for the
    // turn.
    if (settings.rotate)
        logical.transpose();
    m_guideLogicalSize = logical;
    m_guidePatternDirty = true;
    m_guideImage = QImage();
    m_guideImageTexture.reset();
    m_guideImageView.reset();
    m_guideImageQuad.reset();
    m_guideImageDirty = false;
    // Key 0 stands for "no logo", so passing a null image again is not a change. The same QImage
    // passed twice has the same key and causes no new logo upload.
    const qint64 key = logo.isNull() ? 0 : logo.cacheKey();
    if (key != m_logoKey || std::abs(logoOpacity - m_logoOpacity) > kDoubleTolerance) {
        m_logoImage = logo;
        m_logoOpacity = std::clamp(logoOpacity, 0.0, 1.0);
        m_logoKey = key;
        m_logoDirty = true;
        // The logo is part of the pattern, so a new one makes the cached pattern stale as well.
        m_guidePatternDirty = true;
    }
    if (m_d3dReady && repaint) {
        updateLogoTexture();
        requestRender();
    }
}

// Leaves settings mode, so the pattern texture is no longer needed and is released at once. A null
// image clears the guide altogether, after which guideRect() is empty.
void D3D11PreviewWidget::setGuideImage(const QImage &image, bool repaint, QSize logicalSize)
{
    m_settingsMode = false;
    releaseGuidePatternTexture();
    if (image.isNull()) {
        m_guideImage = QImage();
        m_guideLogicalSize = QSize();
        m_guideImageTexture.reset();
        m_guideImageView.reset();
        m_guideImageQuad.reset();
        m_guideImageDirty = false;
        if (m_d3dReady && repaint)
            requestRender();
        return;
    }
    m_guideImage = toRgba8888(image);
    // The logical size lets a reduced picture stand for a larger guide: a 960x540 image with
    // logical size 1920x1080 is laid out as 1920x1080. Without a usable size the image's own pixel
    // size is taken.
    m_guideLogicalSize = logicalSize.isValid() && logicalSize.width() >= 1 && logicalSize.height() >= 1
                             ? logicalSize
                             : m_guideImage.size();
    m_guideImageDirty = true;
    if (m_d3dReady && repaint) {
        updateGuideImageTexture();
        updateGuideImageQuad();
        requestRender();
    }
}

// A null image removes the overlay together with its GPU objects.
void D3D11PreviewWidget::setOverlayImage(const QImage &image, bool repaint)
{
    if (!image.isNull()) {
        m_overlayImage = toRgba8888(image);
        m_overlayImageDirty = true;
        // The quad is rebuilt even without repaint, while the texture upload is left to the dirty
        // flag in that case.
        if (m_d3dReady)
            updateOverlayQuad();
        if (m_d3dReady && repaint) {
            updateOverlayTexture();
            requestRender();
        }
        return;
    }
    // Removing an overlay that is already gone must not cost a frame.
    if (m_overlayImage.isNull() && !m_overlayTexture && !m_overlayView && !m_overlayQuad && !m_overlayImageDirty)
        return;
    m_overlayImage = QImage();
    m_overlayTexture.reset();
    m_overlayView.reset();
    m_overlayQuad.reset();
    m_overlayImageDirty = false;
    if (m_d3dReady && repaint)
        requestRender();
}

void D3D11PreviewWidget::setImageObjects(const QList<PreviewImageObject> &objects, bool repaint)
{
    m_imageObjects = objects;
    // Texture entries belong to layers by index, so this list has to keep the same length as
    // m_imageObjects.
    m_layerTextures.resize(m_imageObjects.size());
    // The selection is kept by index, not by layer: after a reorder, selection 2 means whichever
    // layer is now at place 2. It is dropped only when the index no longer exists.
    if (m_selectedObject < 0 || m_selectedObject >= m_imageObjects.size())
        m_selectedObject = -1;
    if (m_d3dReady && repaint) {
        updateImageObjectTextures();
        requestRender();
    }
}

void D3D11PreviewWidget::setObjectGeometry(int index, const QPointF &center, const QSizeF &size,
                                           double rotationDegrees, bool repaint)
{
    if (index < 0 || index >= m_imageObjects.size())
        return;
    // One non-finite number or an empty size rejects the whole call, and the old geometry stays as
    // it was.
    if (!allFinite({center.x(), center.y(), size.width(), size.height(), rotationDegrees}) || size.width() <= 0
        || size.height() <= 0)
        return;
    PreviewImageObject &object = m_imageObjects[index];
    if (sameDouble(object.center.x(), center.x()) && sameDouble(object.center.y(), center.y())
        && sameDouble(object.size.width(), size.width()) && sameDouble(object.size.height(), size.height())
        && sameDouble(object.rotation, rotationDegrees))
        return;
    object.center = center;
    object.size = size;
    object.rotation = rotationDegrees;
    // Set only after a real change, because equal values have returned above. A drag that moves
    // nothing therefore does not count as an edit.
    m_editedDuringDrag = true;
    if (m_d3dReady && repaint)
        requestRender();
}

void D3D11PreviewWidget::setObjectOpacity(int index, double opacity, bool repaint)
{
    if (index < 0 || index >= m_imageObjects.size() || !std::isfinite(opacity))
        return;
    opacity = std::clamp(opacity, 0.0, 1.0);
    PreviewImageObject &object = m_imageObjects[index];
    if (sameDouble(object.opacity, opacity))
        return;
    object.opacity = opacity;
    if (m_d3dReady && repaint)
        requestRender();
}

void D3D11PreviewWidget::setObjectCrop(int index, double left, double top, double right, double bottom, bool repaint)
{
    if (index < 0 || index >= m_imageObjects.size() || !allFinite({left, top, right, bottom}))
        return;
    // Normalizing before the comparison means a crop that comes out equal to the stored one causes
    // neither a frame nor an edit mark.
    normalizeLayerCrop(left, top, right, bottom);
    PreviewImageObject &object = m_imageObjects[index];
    if (sameDouble(object.cropLeft, left) && sameDouble(object.cropTop, top) && sameDouble(object.cropRight, right)
        && sameDouble(object.cropBottom, bottom))
        return;
    object.cropLeft = left;
    object.cropTop = top;
    object.cropRight = right;
    object.cropBottom = bottom;
    m_editedDuringDrag = true;
    if (m_d3dReady && repaint)
        requestRender();
}

// An index outside the list means "nothing selected" and is stored as -1. Selecting the current
// layer again returns early and so keeps its curve editing state.
void D3D11PreviewWidget::setSelectedObject(int index, bool repaint)
{
    if (index < 0 || index >= m_imageObjects.size())
        index = -1;
    if (index == m_selectedObject)
        return;
    m_selectedObject = index;
    // Point and handle numbers refer to the curve of the layer selected before. Carried over, they
    // could address points of another curve or none at all.
    m_curveEdit.selectedPoint = -1;
    m_curveEdit.selectedHandle = -1;
    m_curveEdit.dragging = false;
    m_curveEdit.closeHighlighted = false;
    if (m_d3dReady && repaint)
        requestRender();
}

void D3D11PreviewWidget::setTransformMode(int mode, bool repaint)
{
    if (mode == m_transformMode)
        return;
    m_transformMode = mode;
    if (m_d3dReady && repaint)
        requestRender();
}

void D3D11PreviewWidget::setViewport(double zoom, const QPointF &offset, double topMargin, double bottomMargin,
                                     double heightFactor)
{
    // The lower limits keep guideRect() from dividing by zero and from producing a rectangle of
    // negative size.
    zoom = std::max(zoom, 1e-6);
    topMargin = std::max(topMargin, 0.0);
    bottomMargin = std::max(bottomMargin, 0.0);
    heightFactor = std::max(heightFactor, 1.0);
    // Zoom gets a finer tolerance because it scales the whole guide: on a guide 10000 pixels wide
    // at zoom 1, a step of 1e-4 already changes the width by one pixel.
    const bool changed = std::abs(zoom - m_zoom) > 1e-6 || !sameDouble(offset.x(), m_offset.x())
                         || !sameDouble(offset.y(), m_offset.y()) || !sameDouble(topMargin, m_topMargin)
                         || !sameDouble(bottomMargin, m_bottomMargin) || !sameDouble(heightFactor, m_heightFactor);
    m_zoom = zoom;
    m_offset = offset;
    m_topMargin = topMargin;
    m_bottomMargin = bottomMargin;
    m_heightFactor = heightFactor;
    // A frame is requested even when nothing changed; only the quad update is saved.
    if (m_d3dReady) {
        if (changed)
            updateGuideImageQuad();
        requestRender();
    }
}

void D3D11PreviewWidget::setGuideImageDimensions(bool visible, QSize imageSize, bool showWidth, bool showHeight,
                                                 bool repaint)
{
    PreviewDimensionOverlay next;
    next.showWidth = visible && showWidth;
    next.showHeight = visible && showHeight;
    next.imageSize = QSize(std::max(imageSize.width(), 0), std::max(imageSize.height(), 0));
    // Both sides of the image must be positive, even when just one of the two dimensions is to be
    // shown.
    next.visible = (next.showWidth || next.showHeight) && imageSize.isValid() && imageSize.width() > 0
                   && imageSize.height() > 0;
    if (next.visible == m_dimensions.visible && next.imageSize == m_dimensions.imageSize
        && next.showWidth == m_dimensions.showWidth && next.showHeight == m_dimensions.showHeight)
        return;
    m_dimensions = next;
    if (m_d3dReady && repaint)
        requestRender();
}

namespace {

// Text that is blank after trimming hides the label whatever visible says. Sizes are raised to at
// least 0 and counts to at least 1.
PreviewResolutionLabel resolutionLabel(bool visible, const QString &text, bool projectorInfo, double projectorWidth,
                                       double projectorHeight, int columns, int rows, bool autoPlacement)
{
    PreviewResolutionLabel label;
    label.text = text.trimmed();
    label.visible = visible && !label.text.isEmpty();
    label.projectorInfo = projectorInfo;
    label.projectorWidth = std::max(projectorWidth, 0.0);
    label.projectorHeight = std::max(projectorHeight, 0.0);
    label.columns = std::max(columns, 1);
    label.rows = std::max(rows, 1);
    label.autoPlacement = autoPlacement;
    return label;
}

bool sameLabel(const PreviewResolutionLabel &a, const PreviewResolutionLabel &b)
{
    return a.visible == b.visible && a.text == b.text && a.projectorInfo == b.projectorInfo
           && sameDouble(a.projectorWidth, b.projectorWidth) && sameDouble(a.projectorHeight, b.projectorHeight)
           && a.columns == b.columns && a.rows == b.rows && a.autoPlacement == b.autoPlacement;
}

// Stores a label unless its numbers are not finite or nothing changed; true when stored.
bool storeLabel(PreviewResolutionLabel &slot, bool visible, const QString &text, bool projectorInfo,
                double projectorWidth, double projectorHeight, int columns, int rows, bool autoPlacement)
{
    if (!allFinite({projectorWidth, projectorHeight}))
        return false;
    const PreviewResolutionLabel next =
        resolutionLabel(visible, text, projectorInfo, projectorWidth, projectorHeight, columns, rows, autoPlacement);
    if (sameLabel(next, slot))
        return false;
    slot = next;
    return true;
}

} // namespace

void D3D11PreviewWidget::setFinalResolutionLabel(bool visible, const QString &text, bool projectorInfo,
                                                 double projectorWidth, double projectorHeight, int columns, int rows,
                                                 bool autoPlacement, bool repaint)
{
    // storeLabel() has to stay the first operand: the && chain stops at the first false, so with
    // m_d3dReady or repaint in front, a label set before the device is ready would never be
    // stored.
    if (storeLabel(m_finalResolutionLabel, visible, text, projectorInfo, projectorWidth, projectorHeight, columns,
                   rows, autoPlacement)
        && m_d3dReady && repaint)
        requestRender();
}

void D3D11PreviewWidget::setDescriptionLabel(bool visible, const QString &text, bool projectorInfo,
                                             double projectorWidth, double projectorHeight, int columns, int rows,
                                             bool autoPlacement, bool repaint)
{
    // As with the final resolution label, storing happens first and the frame request depends on
    // the rest.
    if (storeLabel(m_descriptionLabel, visible, text, projectorInfo, projectorWidth, projectorHeight, columns, rows,
                   autoPlacement)
        && m_d3dReady && repaint)
        requestRender();
}

void D3D11PreviewWidget::setNoticeText(bool visible, const QString &title, const QString &message, bool repaint)
{
    PreviewNotice next;
    next.title = title.trimmed();
    next.message = message.trimmed();
    // One non-blank part, title or message, is enough to show the notice.
    next.visible = visible && (!next.title.isEmpty() || !next.message.isEmpty());
    if (next.visible == m_notice.visible && next.title == m_notice.title && next.message == m_notice.message)
        return;
    m_notice = next;
    if (m_d3dReady && repaint)
        requestRender();
}

void D3D11PreviewWidget::setProjectorLayout(bool showProjectors, bool realPixel, double projectorWidth,
                                            double projectorHeight, int columns, int rows, bool autoPlacement,
                                            bool floor, bool vertical, QSize projectorResolution,
                                            QSize effectiveResolution, bool closedRing, double shift,
                                            bool repaint)
{
    // A single NaN or infinity drops the call as a whole, so the stored layout stays consistent.
    if (!allFinite({projectorWidth, projectorHeight, shift}))
        return;
    PreviewProjectorLayoutState next;
    next.showProjectors = showProjectors;
    next.realPixel = realPixel;
    next.projectorWidth = std::max(projectorWidth, 0.0);
    next.projectorHeight = std::max(projectorHeight, 0.0);
    next.columns = std::max(columns, 1);
    next.rows = std::max(rows, 1);
    next.autoPlacement = autoPlacement;
    next.floor = floor;
    next.vertical = vertical;
    // The projector resolution is at least 1x1, while the effective resolution below may be 0x0.
    next.projectorResolution = QSize(std::max(projectorResolution.width(), 1), std::max(projectorResolution.height(), 1));
    next.effectiveResolution = QSize(std::max(effectiveResolution.width(), 0), std::max(effectiveResolution.height(), 0));
    next.closedRing = closedRing;
    next.shift = shift;
    // The comparison uses the limited values: a width of -5 is no change when 0 is stored.
    const PreviewProjectorLayoutState &old = m_projectorLayout;
    if (next.showProjectors == old.showProjectors && next.realPixel == old.realPixel
        && sameDouble(next.projectorWidth, old.projectorWidth) && sameDouble(next.projectorHeight, old.projectorHeight)
        && next.columns == old.columns && next.rows == old.rows && next.autoPlacement == old.autoPlacement
        && next.floor == old.floor && next.vertical == old.vertical
        && next.projectorResolution == old.projectorResolution && next.effectiveResolution == old.effectiveResolution
        && next.closedRing == old.closedRing && sameDouble(next.shift, old.shift))
        return;
    m_projectorLayout = next;
    if (m_d3dReady && repaint)
        requestRender();
}

// Converts widget pixels to clip space here on the CPU, with y turned upward. In an 800x600
// viewport the point (200, 150) becomes (-0.5, 0.5). The vertices are tied to the viewport size at
// the time of the call, and resizeEvent() does not recompute them.
void D3D11PreviewWidget::setPointOverlay(const QList<QPointF> &points, const QList<QColor> &colors, bool repaint)
{
    const QSize viewport = viewportPixelSize();
    const double w = std::max(viewport.width(), 1);
    const double h = std::max(viewport.height(), 1);
    QList<ColorVertex2D> vertices;
    vertices.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Points beyond the end of the colour list get a faint white, so the list may be shorter
        // than the points.
        const QColor color = i < colors.size() ? colors[i] : QColor(255, 255, 255, 32);
        vertices.append(colorVertex(float(points[i].x() / w * 2.0 - 1.0), float(1.0 - points[i].y() / h * 2.0), color));
    }
    // The flag is only raised here, never lowered, so setting the same points again cannot hide an
    // upload that is still pending.
    if (!sameVertexBytes(vertices, m_pointVertices)) {
        m_pointVertices = vertices;
        m_pointVerticesDirty = true;
    }
    if (repaint)
        requestRender();
}

// Builds six vertices per marker, two triangles, plus a line from each anchor point to its marker.
// Unlike in setPointOverlay(), positions are stored as given, without conversion to clip space,
// and the lists are marked dirty on every call.
void D3D11PreviewWidget::setMarkerOverlay(const QList<QPointF> &positions, const QList<QColor> &colors,
                                          const QList<double> &sizes, const QList<QPointF> &anchorPoints,
                                          const QList<qint64> &anchorIndices, bool repaint)
{
    // Two triangles that cover the unit square and share the diagonal from (0,0) to (1,1). All six
    // vertices of a marker have the same position; the corner is what tells them apart.
    static constexpr float kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    QList<PointSpriteVertex> markers;
    markers.reserve(positions.size() * 6);
    for (qsizetype i = 0; i < positions.size(); ++i) {
        const QColor color = i < colors.size() ? colors[i] : QColor(53, 186, 255, 255);
        // A missing or non-finite size becomes 3, and anything smaller than 1 is raised to 1.
        const double size = std::max(i < sizes.size() && std::isfinite(sizes[i]) ? sizes[i] : 3.0, 1.0);
        for (const auto &corner : kCorners)
            markers.append(PointSpriteVertex{float(positions[i].x()), float(positions[i].y()), 0.0f,
                                             float(color.redF()), float(color.greenF()), float(color.blueF()),
                                             float(color.alphaF()), corner[0], corner[1], float(size), 0.0f});
    }
    QList<ColorVertex2D> anchors;
    // Anchors are paired up to the shorter of the two lists; the surplus of the longer one is
    // ignored.
    const qsizetype anchorCount = std::min(anchorPoints.size(), anchorIndices.size());
    for (qsizetype i = 0; i < anchorCount; ++i) {
        // The index names the marker this anchor belongs to. Several anchors may name the same
        // marker, and an index outside the positions is skipped.
        const qint64 k = anchorIndices[i];
        if (k < 0 || k >= positions.size())
            continue;
        QColor color = k < colors.size() ? colors[k] : QColor(53, 186, 255, 255);
        // Replaces the marker's own alpha, so its line is drawn at 72/255, about 28 percent,
        // however opaque the marker is.
        color.setAlpha(72);
        anchors.append(colorVertex(float(anchorPoints[i].x()), float(anchorPoints[i].y()), color));
        anchors.append(colorVertex(float(positions[k].x()), float(positions[k].y()), color));
    }
    m_markerVertices = markers;
    m_markerVerticesDirty = true;
    m_anchorLineVertices = anchors;
    m_anchorLineVerticesDirty = true;
    if (repaint)
        requestRender();
}

void D3D11PreviewWidget::setLabelOverlays(const QList<OverlayTextLabel> &stableLabels,
                                          const QList<OverlayTextLabel> &dynamicLabels, double scale, bool repaint)
{
    m_stableLabels = stableLabels;
    m_dynamicLabels = dynamicLabels;
    // The finite test must come first: std::max(NaN, 0.25) returns its first argument, so a NaN
    // would pass through the limit.
    m_labelScale = std::isfinite(scale) ? std::max(scale, 0.25) : 1.0;
    if (repaint)
        requestRender();
}

void D3D11PreviewWidget::setImageOverlays(const QList<PreviewImageOverlay> &overlays, bool repaint)
{
    // Has to run before the assignment below, otherwise the list would be compared with itself. An
    // already raised flag stays raised.
    if (overlayTexturesDiffer(overlays, m_imageOverlays))
        m_imageOverlaysDirty = true;
    m_imageOverlays = overlays;
    // Goes through Qt's own paint scheduling instead of requestRender().
    if (repaint)
        update();
}

void D3D11PreviewWidget::setLineOverlay(const QList<QLineF> &lines, const QList<QColor> &colors,
                                        const QList<double> &widths, bool repaint)
{
    QList<ColorVertex2D> vertices;
    // Room for two triangles per line, since a line with a width is drawn as a quad.
    vertices.reserve(lines.size() * 6);
    for (qsizetype i = 0; i < lines.size(); ++i)
        appendLineQuadVertices(*this, vertices, lines[i].p1(), lines[i].p2(),
                               i < colors.size() ? colors[i] : QColor(255, 255, 255, 255),
                               i < widths.size() ? widths[i] : 1.0);
    if (!sameVertexBytes(vertices, m_lineOverlayVertices)) {
        m_lineOverlayVertices = vertices;
        m_lineOverlayVerticesDirty = true;
    }
    if (repaint)
        requestRender();
}

void D3D11PreviewWidget::setGridView(const QPointF &center, double scale, bool repaint)
{
    m_gridCenter = center;
    m_gridScale = std::isfinite(scale) ? std::max(scale, 0.001) : 1.0;
    if (repaint)
        requestRender();
}

void D3D11PreviewWidget::setTextOverlay(const QString &title, const QStringList &lines, const QPointF &position,
                                        double scale, bool repaint)
{
    m_textTitle = title;
    m_textLines = lines;
    m_textPosition = position;
    m_textScale = std::isfinite(scale) ? std::max(scale, 0.25) : 1.0;
    if (repaint)
        requestRender();
}

// While a callback is set, resizeEvent() calls it in place of render(true), so drawing at the new
// size is then up to the callback. An empty function brings back the direct render.
void D3D11PreviewWidget::setResizedCallback(std::function<void()> callback)
{
    m_resizedCallback = std::move(callback);
}
void D3D11PreviewWidget::setFramePresentedCallback(std::function<void()> callback)
{
    m_framePresentedCallback = std::move(callback);
}
void D3D11PreviewWidget::setWheelZoomCallback(std::function<void(int)> callback)
{
    m_wheelZoomCallback = std::move(callback);
}
void D3D11PreviewWidget::setViewportPanCallback(std::function<void(const QPoint &)> callback)
{
    m_viewportPanCallback = std::move(callback);
}
void D3D11PreviewWidget::setFitViewCallback(std::function<void()> callback)
{
    m_fitViewCallback = std::move(callback);
}
void D3D11PreviewWidget::setImageFilesDroppedCallback(std::function<void(const QStringList &, const QPoint &)> callback)
{
    m_imageFilesDroppedCallback = std::move(callback);
}
void D3D11PreviewWidget::setObjectClickedCallback(std::function<void(int)> callback)
{
    m_objectClickedCallback = std::move(callback);
}
void D3D11PreviewWidget::setObjectMovedCallback(std::function<void(int, const QPointF &)> callback)
{
    m_objectMovedCallback = std::move(callback);
}
void D3D11PreviewWidget::setObjectRotatedCallback(std::function<void(int, double)> callback)
{
    m_objectRotatedCallback = std::move(callback);
}
void D3D11PreviewWidget::setObjectScaledCallback(std::function<void(int, const QSizeF &)> callback)
{
    m_objectScaledCallback = std::move(callback);
}
void D3D11PreviewWidget::setObjectCropChangedCallback(std::function<void(int, double, double, double, double)> callback)
{
    m_objectCropChangedCallback = std::move(callback);
}
void D3D11PreviewWidget::setCurveMaskDrawnCallback(std::function<void(int, const QList<CurveMaskPoint> &)> callback)
{
    m_curveMaskDrawnCallback = std::move(callback);
}
void D3D11PreviewWidget::setCurveMaskEditedCallback(std::function<void(int, const QList<CurveMaskPoint> &)> callback)
{
    m_curveMaskEditedCallback = std::move(callback);
}
void D3D11PreviewWidget::setDeleteRequestedCallback(std::function<void()> callback)
{
    m_deleteRequestedCallback = std::move(callback);
}
void D3D11PreviewWidget::setEditFinishedCallback(std::function<void()> callback)
{
    m_editFinishedCallback = std::move(callback);
}

// Folds requests together: five setters called from one event handler lead to one frame, drawn on
// the next event loop turn with the state that is current by then.
void D3D11PreviewWidget::requestRender()
{
    if (m_renderPending)
        return;
    m_renderPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rendering, so a request made while the frame is drawn queues another one
        // instead of being lost.
        m_renderPending = false;
        render(true);
    });
}

// On success, out points into m_imageObjects, so the pointer must not be kept beyond a change of
// that list. On failure out is left untouched. A curve needs at least three points to qualify.
bool D3D11PreviewWidget::selectedCurveMask(PreviewImageObject **out)
{
    if (m_selectedObject < 0 || m_selectedObject >= m_imageObjects.size())
        return false;
    PreviewImageObject &object = m_imageObjects[m_selectedObject];
    if (!object.visible || normalizedMaskShape(object.maskShape) != QLatin1String("curve")
        || object.curvePoints.size() < 3)
        return false;
    if (out)
        *out = &object;
    return true;
}

QSize D3D11PreviewWidget::viewportPixelSize() const
{
    // The override is set while ensureGuidePatternTexture() draws, which makes the mapping work in
    // texture pixels instead of widget pixels.
    if (m_renderSizeOverride.isValid() && m_renderSizeOverride.width() > 0 && m_renderSizeOverride.height() > 0)
        return m_renderSizeOverride;
    // These are Qt's logical pixels, not device pixels, and at least 1 per side so that callers
    // can divide by them.
    return QSize(std::max(width(), 1), std::max(height(), 1));
}

// Fits the guide into the band between the margins, then applies zoom and offset. With an 800x600
// view, margins 40 and 60 and a 1000x500 guide, the band is 500 high and the scale min(500/500,
// 800/1000) = 0.8, giving 800x400 at (0, 90) for zoom 1. A height factor of 2 reserves twice the
// height: the scale drops to 0.5 and the guide to 500x250.
QRectF D3D11PreviewWidget::guideRect() const
{
    const bool hasGuide = !m_guideImage.isNull() || (m_settingsMode && m_guideLogicalSize.isValid());
    if (!hasGuide)
        return QRectF();
    const QSize viewport = viewportPixelSize();
    const double W = viewport.width();
    const double H = viewport.height();
    // The margins are cut back so that a band at least one pixel high remains, even in a very
    // small window.
    const double top = std::clamp(m_topMargin, 0.0, std::max(H - 1.0, 0.0));
    double band = H - top;
    const double bottom = std::clamp(m_bottomMargin, 0.0, std::max(band - 1.0, 0.0));
    band = std::max(band - bottom, 1.0);
    const QSize guide = m_guideLogicalSize.isValid() ? m_guideLogicalSize : m_guideImage.size();
    const double gw = std::max(guide.width(), 1);
    const double gh = std::max(guide.height(), 1);
    const double f = std::max(m_heightFactor, 1.0);
    const double z = std::max(m_zoom, 1e-6);
    const double s = std::min(band / (gh * f), W / gw);
    const double rw = gw * s * z;
    const double rh = gh * s * z;
    // The offset is added after scaling, so it is in widget pixels and does not grow with the
    // zoom. With an unchanged offset, zooming is centred on the middle of the band.
    return QRectF(W / 2.0 - rw / 2.0 + m_offset.x(), top + band / 2.0 - rh / 2.0 + m_offset.y(), rw, rh);
}

// Result is in the unrotated, unmirrored output space of m_settings. A point outside the guide is
// not clamped and gives coordinates beyond the output, so callers that care must look at inside.
// Without a guide the result is (0, 0).
QPointF D3D11PreviewWidget::widgetToGuidePoint(const QPointF &p, bool *inside) const
{
    const QRectF r = guideRect();
    if (inside)
        *inside = !r.isEmpty() && r.contains(p);
    if (r.isEmpty())
        return QPointF(0, 0);
    const QSizeF out = mappedOutputSize(m_settings);
    const double u = (p.x() - r.left()) / std::max(r.width(), 1.0);
    const double v = (p.y() - r.top()) / std::max(r.height(), 1.0);
    // With rotate, the widget's vertical axis runs against guide x. For a 1920x1080 output, u = v
    // = 0.25 gives x = 1920 - 480 = 1440 and y = 270; flip_h then mirrors x to 480.
    QPointF g = m_settings.rotate ? QPointF(out.width() - v * out.width(), u * out.height())
                                  : QPointF(u * out.width(), v * out.height());
    if (m_settings.flip_h)
        g.setX(out.width() - g.x());
    return g;
}

// Reverses widgetToGuidePoint(), so the mirror is undone first and the rotation applied after it.
// Taking the point (480, 270) of a mirrored, rotated 1920x1080 output, x becomes 1440 and the
// result lies a quarter across and a quarter down the guide rectangle. A change to one of the two
// methods needs the matching change in the other.
QPointF D3D11PreviewWidget::guideToWidgetPoint(const QPointF &g) const
{
    const QRectF r = guideRect();
    if (r.isEmpty())
        return QPointF(0, 0);
    const QSizeF out = mappedOutputSize(m_settings);
    const double x = m_settings.flip_h ? out.width() - g.x() : g.x();
    const double y = g.y();
    if (m_settings.rotate)
        return QPointF(r.left() + r.width() * y / out.height(), r.top() + r.height() * (out.width() - x) / out.width());
    return QPointF(r.left() + r.width() * x / out.width(), r.top() + r.height() * y / out.height());
}

// Measures how far a step of one widget pixel moves in the guide, right and down, and takes the
// larger. A 1920 wide output shown 960 pixels wide gives 2. The distance is used because with
// rotate a step to the right changes guide y. Without a guide the result is the floor of 1e-6.
double D3D11PreviewWidget::guideUnitsPerWidgetPixel() const
{
    const QPointF c(width() / 2.0, height() / 2.0);
    const QPointF g = widgetToGuidePoint(c);
    const QPointF gx = widgetToGuidePoint(c + QPointF(1, 0));
    const QPointF gy = widgetToGuidePoint(c + QPointF(0, 1));
    const double dx = std::hypot(gx.x() - g.x(), gx.y() - g.y());
    const double dy = std::hypot(gy.x() - g.x(), gy.y() - g.y());
    return std::max(std::max(dx, dy), 1e-6);
}

// Takes a point in layer units, where (0, 0) and (1, 1) are opposite corners and (0.5, 0.5) is the
// centre. The turn happens in guide units, before the view mapping: for a 200x100 layer rotated by
// 90 degrees, (1, 0.5) lies at the centre plus (0, 100).
QPointF D3D11PreviewWidget::layerPointToWidget(const PreviewImageObject &layer, const QPointF &n) const
{
    const double x = (n.x() - 0.5) * layer.size.width();
    const double y = (n.y() - 0.5) * layer.size.height();
    const double t = layer.rotation * M_PI / 180.0;
    const double c = std::cos(t);
    const double s = std::sin(t);
    return guideToWidgetPoint(layer.center + QPointF(x * c - y * s, x * s + y * c));
}

// Works on copies, so the layer's own crop values remain as stored even if they are not
// normalized.
QRectF D3D11PreviewWidget::cropRectOf(const PreviewImageObject &layer) const
{
    double left = layer.cropLeft;
    double top = layer.cropTop;
    double right = layer.cropRight;
    double bottom = layer.cropBottom;
    normalizeLayerCrop(left, top, right, bottom);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

qint64 D3D11PreviewWidget::cachedGpuBytes() const
{
    qint64 bytes = labelTextureBytes();
    // Buffers that were not created yet add nothing.
    for (const gpu::Buffer *buffer : {&m_colorVertexBuffer, &m_texturedVertexBuffer})
        bytes += *buffer ? qint64(buffer->desc().byteWidth) : 0;
    for (const gpu::Texture2D *texture :
         {&m_guidePatternTexture, &m_guideImageTexture, &m_overlayTexture, &m_logoTexture})
        bytes += previewTextureBytes(*texture);
    for (const LayerTextureEntry &entry : m_layerTextures)
        bytes += previewTextureBytes(entry.texture);
    for (const PreviewImageOverlayTexture &entry : m_imageOverlayTextures)
        bytes += previewTextureBytes(entry.texture);
    return bytes;
}

// Size of the pattern texture: the logical size if it fits the side limit, otherwise scaled down
// in proportion. Without a valid logical size the result is an invalid QSize, which callers use as
// "no pattern".
QSize D3D11PreviewWidget::guidePatternTextureSize() const
{
    const QSize logical = m_guideLogicalSize;
    if (!logical.isValid() || logical.width() < 1 || logical.height() < 1)
        return QSize();
    if (logical.width() <= kPreviewGuidePatternMaxSide && logical.height() <= kPreviewGuidePatternMaxSide)
        return logical;
    const QSize fitted = logical.scaled(kPreviewGuidePatternMaxSide, kPreviewGuidePatternMaxSide, Qt::KeepAspectRatio);
    // Scaling a very long, thin guide can round its short side to 0, which could not be created as
    // a texture.
    return QSize(std::max(fitted.width(), 1), std::max(fitted.height(), 1));
}

bool D3D11PreviewWidget::guidePatternTextureSharpEnough() const
{
    const QSize size = guidePatternTextureSize();
    if (!size.isValid())
        return false;
    // An unreduced texture has one texel per guide pixel, so no zoom level can ask for more detail
    // from it.
    if (size == m_guideLogicalSize)
        return true;
    // A reduced texture serves as long as it has a texel for every pixel it covers;
    // zoomed in further the pattern is drawn into the view, only where it is seen.
    const QRectF rect = guideRect();
    // The rectangle is in logical pixels, so the screen ratio turns it into device pixels. At
    // ratio 2, a reduced texture 4000 wide serves up to a rectangle 2000 wide; the half pixel
    // absorbs rounding.
    const double ratio = devicePixelRatioF();
    return rect.width() * ratio <= size.width() + 0.5 && rect.height() * ratio <= size.height() + 0.5;
}

// Returns true when a current pattern texture is available, drawing it first if it is new or
// marked dirty. Otherwise the cached one is used without any GPU work. A pass leaves no render
// target bound, so the caller has to bind its own before drawing on.
bool D3D11PreviewWidget::ensureGuidePatternTexture()
{
    const QSize size = guidePatternTextureSize();
    if (!m_settingsMode || !m_device || !m_context || !size.isValid())
        return false;
    bool created = false;
    if (!m_guidePatternTexture || m_guidePatternSize != size) {
        gpu::Texture2DDesc desc;
        desc.width = size.width();
        desc.height = size.height();
        desc.mipLevels = 1;
        desc.format = gpu::Format::RGBA8;
        desc.bindFlags = gpu::Bind::ShaderResource | gpu::Bind::RenderTarget;
        // Created in locals and taken over only when all three calls succeed, so the members never
        // hold a texture without its matching views. On failure the previous pattern is released
        // too, and a later call tries again.
        gpu::Texture2D texture;
        gpu::RenderTargetView target;
        gpu::ShaderResourceView view;
        if (gpu::failed(m_device.createTexture2D(desc, nullptr, &texture))
            || gpu::failed(m_device.createRenderTargetView(texture, nullptr, &target))
            || gpu::failed(m_device.createShaderResourceView(texture, nullptr, &view))) {
            releaseGuidePatternTexture();
            return false;
        }
        m_guidePatternTexture = texture;
        m_guidePatternTarget = target;
        m_guidePatternView = view;
        m_guidePatternSize = size;
        created = true;
    }
    if (created || m_guidePatternDirty || m_logoDirty) {
        m_context.setRenderTarget(m_guidePatternTarget);
        m_context.clearRenderTargetView(m_guidePatternTarget, {60.0f / 255.0f, 60.0f / 255.0f, 60.0f / 255.0f, 1.0f});
        m_context.setViewport(gpu::Viewport{0, 0, float(size.width()), float(size.height()), 0, 1});
        m_context.setRasterizerState(m_rasterizerState);
        m_context.setBlendState(m_blendState, {0, 0, 0, 0}, 0xffffffffu);
        // The pattern pass lays the guide out over the whole texture.
        const double zoom = m_zoom, top = m_topMargin, bottom = m_bottomMargin, factor = m_heightFactor;
        const QPointF offset = m_offset;
        const QSize override = m_renderSizeOverride;
        // With neutral zoom, offset and margins and the override set to the texture size,
        // guideRect() covers the texture, so the drawing code needs no special case. The values
        // must be put back before anything else maps points, so no early return may be added in
        // between.
        m_zoom = 1.0;
        m_offset = QPointF(0, 0);
        m_topMargin = 0.0;
        m_bottomMargin = 0.0;
        m_heightFactor = 1.0;
        m_renderSizeOverride = size;
        renderGuidePatternD3D();
        m_zoom = zoom;
        m_offset = offset;
        m_topMargin = top;
        m_bottomMargin = bottom;
        m_heightFactor = factor;
        m_renderSizeOverride = override;
        m_context.setBlendState(gpu::BlendState(), {0, 0, 0, 0}, 0xffffffffu);
        // The pass may leave a texture bound for sampling, and the pattern is still the render
        // target. Both bindings are cleared so the pattern can be sampled next without being a
        // target at the same time.
        m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
        m_context.setRenderTarget(gpu::RenderTargetView());
        m_guidePatternDirty = false;
        // A pattern needs the large vertex lists; after a small one they are let go.
        trimVertexBuffers();
    }
    return true;
}

bool D3D11PreviewWidget::event(QEvent *event)
{
    // The native window handle has changed, so what was made for the old window is released before
    // the base class sees the event. Rebuilding waits for the next event loop turn, when the
    // change is complete.
    if (event->type() == QEvent::WinIdChange && (m_d3dReady || m_swapChain || m_swapChainWindow)) {
        releaseDirect3D();
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                renderNow();
        });
    }
    return gpu::ViewWidget::event(event);
}

void D3D11PreviewWidget::showEvent(QShowEvent *event)
{
    gpu::ViewWidget::showEvent(event);
    renderNow();
    // Up to three attempts in total: at once, on the next event loop turn and 16 ms after that.
    // The repeats cover a window that cannot take a swap chain yet while it is being shown. After
    // the last one nothing more is scheduled here.
    const auto notReady = [this] { return !m_d3dReady || !m_swapChain || !m_backBufferView; };
    if (notReady()) {
        QTimer::singleShot(0, this, [this, notReady] {
            if (isVisible())
                renderNow();
            if (notReady())
                QTimer::singleShot(16, this, [this] {
                    if (isVisible())
                        renderNow();
                });
        });
    }
}

// Gives up the swap chain and back buffer but keeps m_d3dReady, the device and the cached
// textures, so showing the view again is cheaper than a full setup.
void D3D11PreviewWidget::hideEvent(QHideEvent *event)
{
    gpu::ViewWidget::hideEvent(event);
    if (m_context) {
        // Bindings are removed and flushed first, so the context no longer holds on to the back
        // buffer when it is released.
        m_context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
        m_context.setRenderTarget(gpu::RenderTargetView());
        m_context.flush();
    }
    m_backBufferView.reset();
    m_swapChain.reset();
    m_swapChainWindow = nullptr;
}

void D3D11PreviewWidget::resizeEvent(QResizeEvent *event)
{
    gpu::ViewWidget::resizeEvent(event);
    if (m_d3dReady && m_swapChain) {
        // The view of the old back buffer is dropped and the target unbound before
        // resizeBuffers(), so nothing refers to buffers that are about to be replaced.
        m_backBufferView.reset();
        releaseGuidePatternTexture();
        if (m_context)
            m_context.setRenderTarget(gpu::RenderTargetView());
        const QSize size = backBufferPixelSize();
        // If resizing fails, no view is created and m_backBufferView stays empty, the state that
        // showEvent() also treats as not ready.
        if (gpu::succeeded(m_swapChain.resizeBuffers(size.width(), size.height())))
            createBackBufferView();
    }
    // Runs after the buffers have their new size, so a callback that renders or recomputes
    // overlays sees the final dimensions.
    if (m_resizedCallback)
        m_resizedCallback();
    else
        render(true);
}

void D3D11PreviewWidget::moveEvent(QMoveEvent *event)
{
    gpu::ViewWidget::moveEvent(event);
    // Renders at once instead of queuing. A frame already pending from requestRender() still
    // follows.
    render(true);
}
