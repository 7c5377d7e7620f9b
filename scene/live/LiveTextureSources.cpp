/*
 * Decides which scene objects need live video, draws the cards that stand in for it, and moves
 * pictures from the CPU to the GPU. Source codes tie it together: -2 is Spout, -4 is NDI, -5 is a
 * movie. The placeholder methods put a card into a slot and try to upload it at once; a slot whose
 * upload did not succeed stays pending. updateLiveTextures is the per-frame step that runs the
 * live inputs and then works off the pending slots, so a card made before Direct3D is ready still
 * reaches the screen later. An object has one slot for both its projection image and its own
 * texture, and one more per texture layer.
 */
#include "scene/live/LiveTextureSources.h"

#include "scene/core/SceneObject.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "guide/SourceCard.h"
#include "scene/render/SceneTextures.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

int nearestInt(double value)
{
    return int(std::lround(value));
}

// A path of nothing but blanks counts as no path.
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
    // Index 1 is layer 2; entry 0 is not looked at, as the object's own texture fields were tested
    // above.
    if (object.textureLayers.size() > 1) {
        const D3D11SceneWidget::TextureLayer &layer = object.textureLayers[1];
        if (layer.active && layer.source == code && (!movie || hasPath(layer.filePath)))
            return true;
    }
    return false;
}

// Stops at the first match; an empty scene gives false.
bool sceneUsesSource(const std::vector<D3D11SceneWidget::GuideObject> &objects, int code)
{
    return std::any_of(objects.begin(), objects.end(),
                       [code](const D3D11SceneWidget::GuideObject &object) { return objectUsesSource(object, code); });
}

// The card function is passed as a plain pointer, so it can take a width and a height and nothing
// else; the movie card needs more and has its own function further down.
QImage placeholderForSource(int widthMm, int heightMm, float halfWidth, float halfHeight, const QImage &current,
                            QImage (*card)(int, int))
{
    const QSize size = placeholderImageSize(widthMm, heightMm, halfWidth, halfHeight, current);
    return card(size.width(), size.height());
}

const QColor kFailureAccent(220, 80, 80);
// A movie that is still being opened is no failure: its card has no red.
const QColor kLoadingAccent(150, 165, 185);

} // namespace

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
    // Touches are what a listening texture shows: switching TUIO on makes the texture visible
    // without a picture, and the plane would otherwise not be drawn at all.
    if (receiveTuio)
        return true;
    const bool validGuide = guideTexture && guideTexture->isValid();
    // False only when the texture is switched on but there is nothing to show. With textureVisible
    // off the result is true even without a picture, guide or view.
    return !(image.isNull() && !validGuide && !textureView && textureVisible);
}

// Unlike hasImageContent, this ignores the kind, the touch setting and textureVisible: it asks
// only whether there is a picture from one of the three places.
bool D3D11SceneWidget::GuideObject::hasImageTexture() const
{
    return !image.isNull() || (guideTexture && guideTexture->isValid()) || bool(textureView);
}

// The result holds positions in objects, in ascending order, so it is valid only until objects are
// added, removed or reordered.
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

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using TextureLayer = D3D11SceneWidget::TextureLayer;

// The display fields of one texture slot: the object's own (shared by its projection
// image and its own texture) or those of a texture-layer entry.
struct Slot {
    // These are references: writing through a Slot changes the object or layer itself. A Slot must
    // therefore not outlive its owner or be kept while the vector holding it can grow.
    QImage &image;
    QSharedPointer<SharedGuideTexture> &guide;
    gpu::Texture2D &texture;
    gpu::ShaderResourceView &view;
    gpu::ShaderResourceView &chroma;
    // 0 goes with a single view; updateLiveTextures sets it back to 0 together with dropping the
    // chroma view after a still picture is uploaded.
    int &format;
    // True while the picture or guide still has to be brought to the GPU.
    bool &pending;

    // A still picture or a card replaces whatever was bound, the NV12 chroma view included.
    void releaseTexture()
    {
        // The picture, the guide and the pending flag stay as they are; the caller sets those to
        // fit what comes next.
        texture.reset();
        view.reset();
        chroma.reset();
        format = 0;
    }
};

// The initialisers are matched by position. The two views have the same type, so swapping them
// would compile and bind the chroma plane as the picture.
Slot objectSlot(GuideObject &o)
{
    return {o.image, o.guideTexture, o.texture, o.textureView, o.textureView2, o.textureLayout, o.textureDirty};
}

Slot layerSlot(TextureLayer &l)
{
    return {l.image, l.guideTexture, l.texture, l.textureView, l.textureView2, l.textureLayout, l.dirty};
}

// What a refresh has to do, from one pass over the objects.
struct RefreshNeeds {
    bool uploads = false;
    bool spout = false;
    bool ndi = false;
    bool movie = false;
    // Lets the pass over the objects stop as soon as nothing more can be learned.
    bool all() const { return uploads && spout && ndi && movie; }
    bool any() const { return uploads || spout || ndi || movie; }
};

// Flags are only ever raised here, never lowered, so the order in which objects are visited does
// not matter.
void noteLiveSource(RefreshNeeds &needs, int code, bool moviePath)
{
    needs.spout = needs.spout || code == -2;
    needs.ndi = needs.ndi || code == -4;
    needs.movie = needs.movie || (code == -5 && moviePath);
}

RefreshNeeds refreshNeeds(const std::vector<GuideObject> &objects)
{
    RefreshNeeds needs;
    for (const GuideObject &object : objects) {
        // Asked before the visibility test: hidden objects have their pending pictures uploaded
        // too, whereas live sources count only while the object is visible.
        if (object.textureDirty || object.labelTexturesDirty)
            needs.uploads = true;
        // The loop ends once uploads is true; otherwise a clean layer after a dirty one would
        // overwrite the result with false.
        for (size_t i = 1; i < object.textureLayers.size() && !needs.uploads; ++i)
            needs.uploads = object.textureLayers[i].dirty;
        if (object.visible) {
            if (isProjectorOrCamera(object))
                noteLiveSource(needs, object.projectorSource, hasPath(object.projectorFilePath));
            if (object.textureSourceActive)
                noteLiveSource(needs, object.textureSource, hasPath(object.textureFilePath));
            for (size_t i = 1; i < object.textureLayers.size(); ++i) {
                const TextureLayer &layer = object.textureLayers[i];
                if (layer.active)
                    noteLiveSource(needs, layer.source, true);
            }
        }
        if (needs.all())
            break;
    }
    return needs;
}

// Projectors showing one card picture (the projectors of an array share it) share its
// texture too: one upload and one copy on the GPU instead of one per projector. Only
// cards: their textures are made from the picture and never written afterwards.
bool shareUploadedCardTexture(std::vector<GuideObject> &objects, GuideObject &object)
{
    if (!isProjectorOrCamera(object) || object.projectorSource != -1 || object.image.isNull())
        return false;
    // Copies of a QImage that still share their data have the same cache key. Two cards drawn
    // separately have different keys even if their pixels are equal, and so do not share a
    // texture.
    const qint64 picture = object.image.cacheKey();
    // The other projector must be finished: not dirty, with texture and view, and in the plain
    // single-view layout. With three dirty projectors on one card, the first finds no partner and
    // uploads; its flag is then cleared, so the second and third take over its texture.
    for (const GuideObject &other : objects) {
        if (&other == &object || !isProjectorOrCamera(other) || other.projectorSource != -1 || other.textureDirty
            || !other.texture || !other.textureView || other.textureView2 || other.textureLayout != 0
            || other.image.cacheKey() != picture)
            continue;
        object.texture = other.texture;
        object.textureView = other.textureView;
        return true;
    }
    return false;
}

// A slot that a live texture is bound to directly: its CPU image stays null.
bool showsLiveTexture(const GuideObject &object)
{
    const int projection = object.projectorSource, own = object.textureSource;
    return (isProjectorOrCamera(object) && (projection == -2 || projection == -4))
        || (object.textureSourceActive && (own == -2 || own == -4 || own == -5));
}

} // namespace

// The two outputs are written only after the open, the size check and the view have succeeded, so
// on failure the caller's slot keeps what it had.
bool D3D11SceneWidget::openSharedGuideTexture(const QSharedPointer<SharedGuideTexture> &shared,
                                              gpu::Texture2D &texture, gpu::ShaderResourceView &view) const
{
    if (!d3dDevice || !shared || !shared->isValid())
        return false;
    gpu::Texture2D opened;
    if (gpu::failed(d3dDevice.openSharedResource(shared->sharedHandle, &opened)) || !opened)
        return false;
    // An opened handle can still describe a texture without size or known format, for which no
    // usable view could be made.
    const gpu::Texture2DDesc desc = opened.desc();
    if (desc.width <= 0 || desc.height <= 0 || desc.format == gpu::Format::Unknown)
        return false;
    gpu::ShaderResourceView created;
    if (gpu::failed(createSingleLevelView(d3dDevice, opened, desc.format, &created)))
        return false;
    texture = opened;
    view = created;
    return true;
}

void D3D11SceneWidget::updateLiveTextures()
{
    // The dirty flags are left standing during a batch update or without a device, so a later call
    // does the work.
    if (batchUpdate || !d3dDevice)
        return;
    // Idle frames end here, before any GPU object is touched.
    const RefreshNeeds needs = refreshNeeds(objects);
    if (!needs.any())
        return;
    // Live inputs first (movies, then Spout, then NDI), none while rendering is suspended.
    if (needs.movie && !renderingSuspended)
        updateMovieTextures();
    if (needs.spout && !renderingSuspended)
        updateSpoutInputs();
    if (needs.ndi && !renderingSuspended)
        updateNdiInputs();

    // Runs when any need was found, not just for uploads, so a slot that the live updates above
    // have left pending is handled in this same call.
    for (GuideObject &object : objects) {
        for (size_t i = 1; i < object.textureLayers.size(); ++i) {
            Slot slot = layerSlot(object.textureLayers[i]);
            if (!slot.pending)
                continue;
            // An inactive layer uploads nothing and gives up its textures below.
            const bool active = object.textureLayers[i].active;
            bool uploaded = false;
            // For a layer the guide excludes the picture: if a guide is set but cannot be opened,
            // the layer's picture is not tried. The object's own slot further down does fall back
            // to its picture.
            if (active && slot.guide)
                uploaded = openSharedGuideTexture(slot.guide, slot.texture, slot.view);
            else if (active && !slot.image.isNull())
                uploaded = createTextureFromImage(slot.image, slot.texture, slot.view);
            // The new texture has one view; a chroma view or layout left from an earlier video
            // would make it be read as NV12.
            if (uploaded) {
                slot.chroma.reset();
                slot.format = 0;
            } else if (!active || (!slot.guide && slot.image.isNull())) {
                slot.releaseTexture();
            }
            // A picture that fails keeps the texture it had instead of being retried every frame.
            slot.pending = false;
        }

        Slot own = objectSlot(object);
        if (own.pending) {
            // Order matters: a guide wins over the picture, and sharing an existing card texture
            // is tried before a new upload. Each step runs only if the one before it failed.
            const bool uploaded = (own.guide && openSharedGuideTexture(own.guide, own.texture, own.view))
                || (!own.image.isNull()
                    && (shareUploadedCardTexture(objects, object)
                        || createTextureFromImage(own.image, own.texture, own.view)));
            if (uploaded) {
                own.chroma.reset();
                own.format = 0;
                own.pending = false;
            } else if (own.image.isNull() && showsLiveTexture(object)) {
                own.pending = false;
            }
        }

        // A null label picture removes the old label texture. The flag is cleared whatever the
        // upload returned, so a label that fails is not tried again until it is marked dirty anew.
        if (object.labelTexturesDirty) {
            const auto uploadLabel = [this](const QImage &image, gpu::Texture2D &texture, gpu::ShaderResourceView &view) {
                if (image.isNull()) {
                    texture.reset();
                    view.reset();
                } else {
                    createTextureFromImage(image, texture, view);
                }
            };
            uploadLabel(object.widthLabelImage, object.widthLabelTexture, object.widthLabelView);
            uploadLabel(object.heightLabelImage, object.heightLabelTexture, object.heightLabelView);
            object.labelTexturesDirty = false;
        }
    }
}

namespace {

// Steps common to every NDI and Spout card: a slot that shows a still picture keeps it;
// one without a picture gets the card; either is uploaded again when it can be.
template <class MakeCard>
bool putLiveCard(const D3D11SceneWidget &widget, bool direct3DReady, Slot slot, MakeCard makeCard)
{
    // A live texture has a null picture beside it, so its view alone does not protect it here:
    // calling this replaces the live image with the card. A picture with neither a view nor a
    // pending upload is not redrawn, only uploaded again.
    if (!slot.image.isNull() && (slot.view || slot.pending))
        return false;
    if (slot.image.isNull())
        slot.image = makeCard();
    if (slot.image.isNull())
        return false;
    // The guide has to go, since updateLiveTextures would prefer it to the card on a later upload.
    slot.guide.reset();
    slot.releaseTexture();
    const bool uploaded = direct3DReady && widget.createTextureFromImage(slot.image, slot.texture, slot.view);
    // Without Direct3D, or after a failed upload, the card waits for updateLiveTextures. The
    // result is still true because the slot's content has changed.
    slot.pending = !uploaded;
    return true;
}

} // namespace

bool D3D11SceneWidget::applyProjectorNdiPlaceholder(GuideObject &object)
{
    if (!isProjectorOrCamera(object) || object.projectorSource != -4)
        return false;
    // Projectors take the card at their own resolution. No notification is sent from here; the
    // caller learns of the change from the result.
    return putLiveCard(*this, direct3DReady, objectSlot(object),
                       [&]() { return ndiPlaceholderImage(object.resolutionWidth, object.resolutionHeight); });
}

bool D3D11SceneWidget::applyProjectorSpoutPlaceholder(GuideObject &object)
{
    if (!isProjectorOrCamera(object) || object.projectorSource != -2)
        return false;
    return putLiveCard(*this, direct3DReady, objectSlot(object),
                       [&]() { return spoutPlaceholderImage(object.resolutionWidth, object.resolutionHeight); });
}

bool D3D11SceneWidget::applyTextureNdiPlaceholder(GuideObject &object)
{
    if (!object.textureSourceActive || object.textureSource != -4)
        return false;
    // The card is drawn only when object.image is null, so that picture never decides the shape
    // here: it comes from the millimetre size, then the half extents, then 16:9.
    const bool changed = putLiveCard(*this, direct3DReady, objectSlot(object), [&]() {
        return ndiPlaceholderImageForSource(object.widthMm, object.heightMm, object.halfWidth, object.halfHeight,
                                            object.image);
    });
    // A textured surface also needs its geometry rebuilt and its change announced, which the
    // projector variants leave out.
    if (changed) {
        object.geometryDirty = true;
        notifyObjectChanged(&object);
    }
    return changed;
}

bool D3D11SceneWidget::applyTextureSpoutPlaceholder(GuideObject &object)
{
    if (!object.textureSourceActive || object.textureSource != -2)
        return false;
    const bool changed = putLiveCard(*this, direct3DReady, objectSlot(object), [&]() {
        return spoutPlaceholderImageForSource(object.widthMm, object.heightMm, object.halfWidth, object.halfHeight,
                                              object.image);
    });
    if (changed) {
        object.geometryDirty = true;
        notifyObjectChanged(&object);
    }
    return changed;
}

bool D3D11SceneWidget::applyLayerLivePlaceholder(GuideObject &object, int layerIndex)
{
    // Entry 0 is refused, as the layers handled here start at index 1.
    if (layerIndex < 1 || layerIndex >= int(object.textureLayers.size()))
        return false;
    TextureLayer &layer = object.textureLayers[size_t(layerIndex)];
    // Movies are not served here: only Spout and NDI have a layer card in this method.
    if (!layer.active || (layer.source != -2 && layer.source != -4))
        return false;
    return putLiveCard(*this, direct3DReady, layerSlot(layer), [&]() {
        // Both functions have the same signature, so the choice can be held in one pointer. The
        // source is -2 or -4 at this point, which makes the second branch NDI.
        const auto card = layer.source == -2 ? spoutPlaceholderImageForSource : ndiPlaceholderImageForSource;
        return card(object.widthMm, object.heightMm, object.halfWidth, object.halfHeight, layer.image);
    });
}

bool D3D11SceneWidget::applySpoutPlaceholdersToProjectors()
{
    bool changed = false;
    // The loop does not stop at the first change, since the remaining visible projectors need
    // their cards as well.
    for (GuideObject &object : objects) {
        if (object.visible && applyProjectorSpoutPlaceholder(object))
            changed = true;
    }
    return changed;
}

bool D3D11SceneWidget::applyMoviePlaceholder(GuideObject &object, MovieCard card, bool replace)
{
    // If both uses show a movie, the projection decides the card's size and path, because the two
    // share one slot.
    const bool projection = isProjectorOrCamera(object) && object.projectorSource == -5;
    const bool ownTexture = object.textureSourceActive && object.textureSource == -5;
    if (!projection && !ownTexture)
        return false;
    Slot slot = objectSlot(object);
    // Without replace, only a picture that is already on the GPU is kept; one that is pending or
    // has no view is drawn anew. Pass replace to swap one card for another, such as Loading for
    // FileMissing.
    if (!replace && !slot.image.isNull() && slot.view && !slot.pending)
        return false;
    // For a textured surface the old picture is read for its shape before the new card overwrites
    // it, so the slot must not be cleared earlier.
    slot.image = projection ? moviePlaceholderImage(object.resolutionWidth, object.resolutionHeight, card,
                                                    object.projectorFilePath)
                            : moviePlaceholderImageForSource(object.widthMm, object.heightMm, object.halfWidth,
                                                             object.halfHeight, object.image, card,
                                                             object.textureFilePath);
    slot.guide.reset();
    slot.releaseTexture();
    // Set before the attempt and cleared only on success, so a card that cannot be uploaded now is
    // picked up by updateLiveTextures.
    slot.pending = true;
    if (!projection)
        object.geometryDirty = true;
    if (direct3DReady && createTextureFromImage(slot.image, slot.texture, slot.view))
        slot.pending = false;
    notifyObjectChanged(&object);
    return true;
}


QImage renderLiveSourcePlaceholder(int width, int height, const QString &title, const QString &subtitle,
                                   const QColor &accent)
{
    return sourceCardImage(width, height, title, subtitle, accent);
}

// The first usable pair sets the aspect: millimetres, half extents, then the current picture, with
// 16:9 (1280 x 720) as the last resort. A surface of 2000 x 1000 mm gives 2.0 and a card of 1280 x
// 640.
QSize placeholderImageSize(int widthMm, int heightMm, float halfWidth, float halfHeight, const QImage &current)
{
    double aspect = 16.0 / 9.0;
    if (widthMm >= 1 && heightMm >= 1)
        aspect = double(widthMm) / double(heightMm);
    else if (halfWidth > 0.001f && halfHeight > 0.001f)
        aspect = double(halfWidth) / double(halfHeight);
    else if (!current.isNull() && current.height() >= 1)
        aspect = double(current.width()) / double(current.height());
    // Keeps extreme strips drawable: at 20 the card is 1280 x 64, at 0.05 it is 96 x 1920.
    aspect = std::clamp(aspect, 0.05, 20.0);
    const int height = std::max(1, nearestInt(1280.0 / aspect));
    if (height <= 1920)
        return QSize(1280, height);
    // Tall shapes are fixed by height instead of width: 500 x 1000 mm gives 0.5, for which 1280
    // wide would be 2560 high, so the card becomes 960 x 1920.
    return QSize(std::max(1, nearestInt(aspect * 1920.0)), 1920);
}

QImage moviePlaceholderImage(int width, int height, MovieCard card, const QString &path)
{
    // A card that said "Unsupported movie or codec" whatever kept the movie away sent users
    // after codecs for a clip that was missing, or still being opened.
    const QString name = QFileInfo(QDir::fromNativeSeparators(path).trimmed()).fileName();
    switch (card) {
    case MovieCard::Loading:
        return renderLiveSourcePlaceholder(width, height, QStringLiteral("LOADING"),
                                           name.isEmpty() ? QStringLiteral("Opening the movie") : name, kLoadingAccent);
    case MovieCard::FileMissing:
        return renderLiveSourcePlaceholder(width, height, QStringLiteral("NO MOVIE"),
                                           QStringLiteral("File missing: %1").arg(name), kFailureAccent);
    // Leaves the switch for the shared return below, which also keeps the function returning a
    // card for a value outside the enumeration.
    case MovieCard::Unsupported:
        break;
    }
    return renderLiveSourcePlaceholder(width, height, QStringLiteral("NO MOVIE"),
                                       QStringLiteral("Unsupported movie or codec"), kFailureAccent);
}

MovieCard movieCardBeforeDecoding(const QString &path)
{
    const QString trimmed = QDir::fromNativeSeparators(path).trimmed();
    // An empty path gives Loading, not FileMissing. A path that names a folder gives FileMissing,
    // because isFile is false for it. The test looks at the file system each time it is called
    // with a path.
    return !trimmed.isEmpty() && !QFileInfo(trimmed).isFile() ? MovieCard::FileMissing : MovieCard::Loading;
}

// Also passed as a pointer to placeholderForSource, as is the Spout card below, so a further
// parameter, even one with a default, would break those calls.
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
                                      const QImage &current, MovieCard card, const QString &path)
{
    // Same sizing as the NDI and Spout cards, so a surface keeps its card's shape when its source
    // changes between them.
    const QSize size = placeholderImageSize(widthMm, heightMm, halfWidth, halfHeight, current);
    return moviePlaceholderImage(size.width(), size.height(), card, path);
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
