// The pictures on the current object's surface: texture layer 1 held in the object and
// the further layers of its vector (API layer N is vector entry N), their UV placement,
// the object-wide UV rotation, and keeping every layer in step with the guide tabs.
#include "scene/core/D3D11SceneWidget.h"

#include "guide/SourceCard.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/WallBuilders.h"
#include "scene/live/LiveTextureSources.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using TextureLayer = D3D11SceneWidget::TextureLayer;
using TextureUvTransform = D3D11SceneWidget::TextureUvTransform;


// Most getters and setters below reach this test through currentTexturable. Kinds 7 and 8 are
// decided by the object's present state and not by the kind alone, so a DXF or curve without a
// usable surface is refused like a projector.
bool isTexturableKind(const GuideObject &o)
{
    switch (o.kind) {
    case 0:
    case 1:
    case 2:
    case 6: return true;
    case 7: return hasDxfSurface(o);
    case 8: return isRenderableCurve(o);
    default: return false;
    }
}

// Kinds whose surface geometry carries the layer-1 grid lines or picture.
bool layerChangeRebuildsGeometry(const GuideObject &o)
{
    // Kind 8 can hold a texture but is missing here, so clearing the picture of a curve leaves its
    // geometry alone. finishLayerOneChange does not ask this function and marks the geometry of
    // whatever object it is given.
    return o.kind == 0 || o.kind == 1 || o.kind == 2 || o.kind == 6 || o.kind == 7;
}

// n grid lines enclose n - 1 segments: 5 lines give 4. Counts of 0 and 1 both give 0, and 513 or
// more stop at 512.
int segmentCount(int lines)
{
    return std::clamp(lines - 1, 0, 512);
}

// An empty path stays empty and so keeps meaning "no file". A relative one is resolved against the
// process's current directory, so later comparisons and reloads do not depend on that directory.
QString absolutePath(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

// Degrees into 0..360, as the panel shows them.
float normalizedDegrees(float radians)
{
    // fmod keeps the sign of its first operand, hence the correction below: -90 degrees stays -90
    // and becomes 270, while 450 becomes 90 and 360 becomes 0.
    double degrees = std::fmod(double(radians) * 180.0 / std::numbers::pi, 360.0);
    if (degrees < 0.0)
        degrees += 360.0;
    return float(degrees);
}

// The inverse of normalizedDegrees, reducing before it converts: -90 becomes 270 and is stored as
// about 4.712. NaN and infinity both come out as NaN, so a caller has to filter them or rely on
// comparisons with NaN being false.
float degreesToStoredRadians(float degrees)
{
    double reduced = std::fmod(double(degrees), 360.0);
    if (reduced < 0.0)
        reduced += 360.0;
    return float(reduced * std::numbers::pi / 180.0);
}

// An absolute tolerance that absorbs the rounding of the trip from radians to panel degrees and
// back, so that sending a shown value back unchanged creates no undo step. NaN is never the same
// as anything, itself included.
bool sameWithin(float a, float b)
{
    return std::fabs(a - b) < 1e-5f;
}

// The three flags belong together for a source the user put on layer 1. An object's own picture
// has textureSourceActive and textureVisible set but textureAssigned clear, which is how the
// queries and layerOneForOwnPicture tell the two apart.
void useLayerOne(GuideObject &o)
{
    o.textureAssigned = true;
    o.textureSourceActive = true;
    o.textureVisible = true;
}

// A fresh layer that keeps where the old one sat on the surface.
TextureLayer clearedLayer(const TextureLayer &old)
{
    TextureLayer layer;
    layer.uvOffsetU = old.uvOffsetU;
    layer.uvOffsetV = old.uvOffsetV;
    layer.uvScaleU = old.uvScaleU;
    layer.uvScaleV = old.uvScaleV;
    layer.uvRotation = old.uvRotation;
    return layer;
}

// A default QSize is -1 by -1, so a missing texture is caught by the width() <= 0 test in
// fitTextureLayerAspect as well as by isValid().
QSize textureSize(const gpu::Texture2D &texture)
{
    if (!texture)
        return QSize();
    const gpu::Texture2DDesc desc = texture.desc();
    if (desc.width <= 0 || desc.height <= 0)
        return QSize();
    return QSize(int(desc.width), int(desc.height));
}

// A further layer takes a new source: in use, shown, and rid of the old texture.
void useLayerEntry(TextureLayer &layer, int source)
{
    // Path, picture and upload flag stay with the caller, who must set them after this call. That
    // matters most for guideTexture, which is reset here and would be lost if it were assigned
    // first.
    layer.active = true;
    layer.visible = true;
    layer.source = source;
    layer.guideTexture.reset();
    layer.releaseTexture();
}

// -2 is Spout, -4 is NDI and -5 is a movie. The remaining sources are still pictures: guide tabs
// have ids from 0 upwards, and -1 with a path is a picture file.
bool isLiveSource(int source)
{
    return source == -2 || source == -4 || source == -5;
}

} // namespace

// --- Queries ---

const D3D11SceneWidget::GuideObject *D3D11SceneWidget::currentTexturable() const
{
    // The result points into objects, so it must not be kept across anything that adds, removes or
    // reorders objects.
    if (!hasCurrentObject())
        return nullptr;
    const GuideObject &o = objects[size_t(currentIndex)];
    return isTexturableKind(o) ? &o : nullptr;
}

// Layer 0 gives nullptr on purpose: its data sits in the object itself, and callers branch on
// layer 0 first. With three entries in the vector, layers 1 and 2 are found and 3 is not. The
// object's kind is not tested here, unlike in currentTexturable.
const D3D11SceneWidget::TextureLayer *D3D11SceneWidget::currentLayerEntry(int layer) const
{
    if (layer < 1 || !hasCurrentObject())
        return nullptr;
    const GuideObject &o = objects[size_t(currentIndex)];
    return size_t(layer) < o.textureLayers.size() ? &o.textureLayers[size_t(layer)] : nullptr;
}

bool D3D11SceneWidget::isCurrentTexturable() const
{
    return currentTexturable() != nullptr;
}

// Narrower than hasCurrentTexture: an object showing only its own picture, or only touch input,
// answers false.
bool D3D11SceneWidget::isCurrentTextureSourceActive() const
{
    const GuideObject *o = currentTexturable();
    return o && o->textureAssigned;
}

bool D3D11SceneWidget::hasCurrentTexture() const
{
    const GuideObject *o = currentTexturable();
    // Any one of the three puts something on layer 1: the object's own picture, an assigned
    // source, or TUIO touch input, which needs no picture at all. clearCurrentTexture accepts the
    // same three cases.
    return o && (o->textureSourceActive || o->textureAssigned || o->receiveTuio);
}

bool D3D11SceneWidget::isTextureLayerActive(int layer) const
{
    if (layer < 0 || !isCurrentTexturable())
        return false;
    if (layer == 0)
        return hasCurrentTexture();
    const TextureLayer *entry = currentLayerEntry(layer);
    return entry && entry->active;
}

int D3D11SceneWidget::currentTextureSource() const
{
    const GuideObject *o = currentTexturable();
    // -1 is ambiguous: it is returned both for no assigned source and for a picture file.
    // isCurrentTextureSourceActive separates the two.
    return o && o->textureAssigned ? o->textureSource : -1;
}

int D3D11SceneWidget::textureSource(int layer) const
{
    if (layer == 0)
        return currentTextureSource();
    const TextureLayer *entry = currentLayerEntry(layer);
    // The stored value is returned whether or not the layer is active, and without the kind test
    // that layer 0 goes through. The name and path getters for further layers work the same way.
    return entry ? entry->source : -1;
}

QString D3D11SceneWidget::currentTextureFilePath() const
{
    const GuideObject *o = currentTexturable();
    // Guide tabs, with ids from 0, have no file behind them, so a path is reported only for the
    // negative sources.
    return o && o->textureAssigned && o->textureSource < 0 ? o->textureFilePath : QString();
}

QString D3D11SceneWidget::textureFilePath(int layer) const
{
    if (layer == 0)
        return currentTextureFilePath();
    const TextureLayer *entry = currentLayerEntry(layer);
    return entry ? entry->filePath : QString();
}

QString D3D11SceneWidget::currentTextureSpoutSenderName() const
{
    const GuideObject *o = currentTexturable();
    // The sender name counts only while Spout is the source, so a name left in the field cannot
    // show up under another source. The adapter, NDI and hardware decoding getters guard their
    // fields in the same way.
    return o && o->textureAssigned && o->textureSource == -2 ? o->textureSpoutSender : QString();
}

QString D3D11SceneWidget::textureSpoutSenderName(int layer) const
{
    if (layer == 0)
        return currentTextureSpoutSenderName();
    const TextureLayer *entry = currentLayerEntry(layer);
    return entry ? entry->spoutSender : QString();
}

QString D3D11SceneWidget::currentTextureSpoutAdapterName() const
{
    const GuideObject *o = currentTexturable();
    return o && o->textureAssigned && o->textureSource == -2 ? o->textureSpoutAdapter : QString();
}

QString D3D11SceneWidget::textureSpoutAdapterName(int layer) const
{
    if (layer == 0)
        return currentTextureSpoutAdapterName();
    const TextureLayer *entry = currentLayerEntry(layer);
    return entry ? entry->spoutAdapter : QString();
}

QString D3D11SceneWidget::currentTextureNdiSourceName() const
{
    const GuideObject *o = currentTexturable();
    return o && o->textureAssigned && o->textureSource == -4 ? o->textureNdiSource : QString();
}

QString D3D11SceneWidget::textureNdiSourceName(int layer) const
{
    if (layer == 0)
        return currentTextureNdiSourceName();
    const TextureLayer *entry = currentLayerEntry(layer);
    return entry ? entry->ndiSource : QString();
}

bool D3D11SceneWidget::isCurrentMovieHardwareAccelerated() const
{
    const GuideObject *o = currentTexturable();
    return o && o->textureAssigned && o->textureSource == -5 && o->textureMovieHardwareDecoding;
}

bool D3D11SceneWidget::isMovieHardwareAccelerated(int layer) const
{
    if (layer == 0)
        return isCurrentMovieHardwareAccelerated();
    const TextureLayer *entry = currentLayerEntry(layer);
    return entry && entry->movieHardwareDecoding;
}

bool D3D11SceneWidget::isCurrentTextureVisible() const
{
    const GuideObject *o = currentTexturable();
    return o && o->textureVisible;
}

bool D3D11SceneWidget::isTextureVisible(int layer) const
{
    // This test must come first: once it has passed, both pointers dereferenced below are known to
    // be non-null.
    if (!isTextureLayerActive(layer))
        return false;
    return layer == 0 ? currentTexturable()->textureVisible : currentLayerEntry(layer)->visible;
}

D3D11SceneWidget::TextureUvTransform D3D11SceneWidget::textureUvTransform(int layer) const
{
    // With no texturable object, or a layer beyond the vector, the caller gets this default
    // placement, the same one resetTextureUvTransform applies.
    TextureUvTransform uv;
    const GuideObject *o = currentTexturable();
    if (!o || layer < 0)
        return uv;
    if (layer == 0) {
        // Values are filled in by position, so changing the order of the fields in
        // TextureUvTransform would silently swap offsets and scales. The stored rotation is in
        // radians and leaves here in degrees.
        uv = {o->textureUvOffsetU, o->textureUvOffsetV, o->textureUvScaleU, o->textureUvScaleV,
              normalizedDegrees(o->textureUvRotation)};
    } else if (const TextureLayer *entry = currentLayerEntry(layer)) {
        uv = {entry->uvOffsetU, entry->uvOffsetV, entry->uvScaleU, entry->uvScaleV,
              normalizedDegrees(entry->uvRotation)};
    }
    return uv;
}

// Looks for the size in a fixed order: nothing for touch input, then the live case, the guide
// texture, the CPU image and at last the uploaded texture. An invalid size means that the
// picture's proportions are not known yet.
QSize D3D11SceneWidget::textureSourceSize(int layer) const
{
    if (!isTextureLayerActive(layer))
        return QSize();
    const GuideObject &o = *currentTexturable();
    const TextureLayer *entry = layer == 0 ? nullptr : currentLayerEntry(layer);
    if (entry ? entry->receiveTuio : o.receiveTuio)
        return QSize();
    // From here on entry chooses between the two storage places, null meaning layer 1 in the
    // object. The references bind to the fields themselves, so no image or shared pointer is
    // copied.
    const int source = entry ? entry->source : o.textureSource;
    const QImage &image = entry ? entry->image : o.image;
    const QSharedPointer<SharedGuideTexture> &guide = entry ? entry->guideTexture : o.guideTexture;
    // For a live source a non-null image is the placeholder card, so the size stays unknown until
    // that image is gone. Only then does the uploaded texture have the dimensions of a real frame.
    const QSize uploaded = textureSize(entry ? entry->texture : o.texture);
    // A live source's placeholder is no picture of the source.
    if (isLiveSource(source))
        return image.isNull() ? uploaded : QSize();
    if (guide && guide->isValid())
        return guide->size;
    if (!image.isNull())
        return image.size();
    return uploaded;
}

float D3D11SceneWidget::currentUvRotation() const
{
    if (!hasCurrentObject())
        return 0.0f;
    const GuideObject &o = objects[size_t(currentIndex)];
    // Projectors and cameras have no surface UVs to turn, and setUvRotation skips them too.
    if (o.kind == 3 || o.kind == 4)
        return 0.0f;
    return normalizedDegrees(o.uvRotation);
}

// --- Texture layer 1 ---

void D3D11SceneWidget::finishLayerOneChange(GuideObject &o, bool raiseTexture, bool notifyPanel)
{
    // The common end of the layer 1 setters. Both flags have to be raised before the update calls
    // below, which act on them. While Direct3D is not ready the updates are skipped and the flags
    // stay raised for later.
    if (raiseTexture)
        o.textureDirty = true;
    o.geometryDirty = true;
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    notifyObjectChanged(&o);
    if (notifyPanel)
        notifyTransformState(false);
    // The new source may be a live one or may replace one, so the need for continuous rendering is
    // judged again before the single repaint is requested.
    updateRenderTimer();
    requestRender();
}

D3D11SceneWidget::GuideObject *D3D11SceneWidget::currentTexturableObject()
{
    // Casting const away is allowed because this method is not const itself, so the objects it
    // reaches are not const either. The lookup rule therefore exists only once.
    return const_cast<GuideObject *>(currentTexturable());
}

bool D3D11SceneWidget::setTextureFromGuide(const QSharedPointer<SharedGuideTexture> &texture, int guideSourceId,
                                           int columns, int rows)
{
    GuideObject *o = currentTexturableObject();
    if (!o || guideSourceId < 0 || !texture || !texture->isValid())
        return false;
    const int uLines = segmentCount(columns), vLines = segmentCount(rows);
    // The shared pointers are compared, not the pixels. Picking the same tab with the same line
    // counts is no change, while a different texture object for that tab is. Every false return
    // leaves the undo history untouched.
    if (o->textureAssigned && o->textureSource == guideSourceId && o->textureFilePath.isEmpty()
        && o->guideTexture == texture && o->textureULines == uLines && o->textureVLines == vLines && o->image.isNull())
        return false;
    // The order matters in all the setters: after the last refusal, so that a rejected call leaves
    // no empty undo step, and before the first write, so that the old state is what gets saved.
    recordUndoState();
    useLayerOne(*o);
    // Clears what belonged to the previous source, so it has to run before the new source's fields
    // are written.
    o->clearTextureSourceSettings();
    o->textureSource = guideSourceId;
    o->textureULines = uLines;
    o->textureVLines = vLines;
    o->image = QImage();
    o->guideTexture = texture;
    finishLayerOneChange(*o, true, false);
    return true;
}

bool D3D11SceneWidget::setTextureImage(const QImage &image, int sourceId, const QString &filePath)
{
    GuideObject *o = currentTexturableObject();
    if (!o || image.isNull())
        return false;
    // QImage returns a shared copy when the format already matches, so the cacheKey test below
    // recognises the same picture given again. An image in another format is converted into new
    // data with a new key and counts as a change.
    const QImage converted = image.convertToFormat(QImage::Format_RGBA8888);
    // Only negative sources keep a path. With a guide id the path is dropped, so a file name
    // cannot remain attached to a guide's picture.
    const QString path = sourceId < 0 ? absolutePath(filePath) : QString();
    if (o->textureAssigned && o->textureSource == sourceId && o->textureFilePath == path
        && o->image.size() == converted.size() && o->image.cacheKey() == converted.cacheKey())
        return false;
    recordUndoState();
    useLayerOne(*o);
    o->clearTextureSourceSettings();
    o->textureSource = sourceId;
    o->textureFilePath = path;
    o->image = converted;
    o->guideTexture.reset();
    finishLayerOneChange(*o, true, false);
    return true;
}

bool D3D11SceneWidget::setTextureLiveSource(int sourceId, const QString &spoutSender, const QString &spoutAdapter,
                                            const QString &ndiSource)
{
    GuideObject *o = currentTexturableObject();
    // Only Spout and NDI are accepted; a movie needs a file and goes through setTextureMovie.
    if (!o || (sourceId != -2 && sourceId != -4))
        return false;
    const bool spout = sourceId == -2;
    // Names of the kind that was not chosen are emptied before the comparison, so a leftover NDI
    // name passed along with a Spout choice neither counts as a change nor gets stored.
    const QString sender = spout ? spoutSender.trimmed() : QString();
    const QString adapter = spout ? spoutAdapter.trimmed() : QString();
    const QString ndi = spout ? QString() : ndiSource.trimmed();
    // Visibility is part of the test: choosing the same source again while layer 1 is hidden is a
    // change and shows it again through useLayerOne.
    if (o->textureAssigned && o->textureVisible && o->textureSource == sourceId && o->textureFilePath.isEmpty()
        && o->textureSpoutSender == sender && o->textureSpoutAdapter == adapter && o->textureNdiSource == ndi)
        return false;
    recordUndoState();
    useLayerOne(*o);
    o->clearTextureSourceSettings();
    o->textureSource = sourceId;
    o->textureSpoutSender = sender;
    o->textureSpoutAdapter = adapter;
    o->textureNdiSource = ndi;
    o->image = QImage();
    o->guideTexture.reset();
    // Without this the previous source's last picture would stay on the surface until the first
    // frame arrives.
    o->releaseLayerTexture();
    finishLayerOneChange(*o, true, true);
    return true;
}

bool D3D11SceneWidget::setTextureMovie(const QString &filePath, bool hardwareAcceleration)
{
    GuideObject *o = currentTexturableObject();
    // A path of blanks alone is refused here. Whether the file exists is not tested, unlike in
    // setLayerTextureMovie; the card is chosen from the path instead.
    const QString trimmed = QDir::fromNativeSeparators(filePath).trimmed();
    if (!o || trimmed.isEmpty())
        return false;
    const QString path = absolutePath(trimmed);
    if (o->textureAssigned && o->textureVisible && o->textureSource == -5 && o->textureFilePath == path
        && o->textureMovieHardwareDecoding == hardwareAcceleration)
        return false;
    recordUndoState();
    useLayerOne(*o);
    o->clearTextureSourceSettings();
    o->textureSource = -5;
    o->textureFilePath = path;
    o->textureMovieHardwareDecoding = hardwareAcceleration;
    // The old picture is still read as an argument before the result replaces it, so o->image must
    // not be cleared above this line.
    o->image = moviePlaceholderImageForSource(o->widthMm, o->heightMm, o->halfWidth, o->halfHeight, o->image,
                                              movieCardBeforeDecoding(path), path);
    o->guideTexture.reset();
    o->releaseLayerTexture();
    finishLayerOneChange(*o, true, true);
    return true;
}

bool D3D11SceneWidget::clearCurrentTexture()
{
    GuideObject *o = currentTexturableObject();
    if (!o || !(o->textureSourceActive || o->textureAssigned || o->receiveTuio))
        return false;
    recordUndoState();
    // Remembered before the flag is cleared, because the receivers are refreshed only at the end,
    // when the object no longer asks for touch input.
    const bool hadTuio = o->receiveTuio;
    o->textureAssigned = o->textureSourceActive = o->textureVisible = false;
    o->receiveTuio = false;
    o->clearTextureSourceSettings();
    o->image = QImage();
    o->guideTexture.reset();
    o->releaseLayerTexture();
    // Nothing is left to upload; a flag still raised from an earlier setter would refer to a
    // picture that has just been dropped.
    o->textureDirty = false;
    if (layerChangeRebuildsGeometry(*o))
        o->geometryDirty = true;
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    // The layer's touch port may be the last one in use.
    if (hadTuio)
        refreshTuioReceivers();
    notifyObjectChanged(o);
    updateRenderTimer();
    requestRender();
    return true;
}

// --- Further layers ---

D3D11SceneWidget::TextureLayer *D3D11SceneWidget::editableLayerEntry(int layer)
{
    // Gives nullptr for layer 0, for negative numbers and for numbers beyond the vector. The
    // setters therefore send layer 0 to the layer 1 method before they call this.
    return const_cast<TextureLayer *>(currentLayerEntry(layer));
}

bool D3D11SceneWidget::setLayerTextureFromGuide(int layer, const QSharedPointer<SharedGuideTexture> &texture,
                                                int guideSourceId, int columns, int rows)
{
    // columns and rows matter only to layer 1, whose grid lines are part of the surface. Further
    // layers ignore them and need no geometry update.
    if (layer == 0)
        return setTextureFromGuide(texture, guideSourceId, columns, rows);
    TextureLayer *entry = editableLayerEntry(layer);
    if (!entry || !texture || !texture->isValid())
        return false;
    // Further layers have no test for an unchanged source: each accepted call records an undo
    // state and drops the old texture, even if the source is the one already in use.
    recordUndoState();
    useLayerEntry(*entry, guideSourceId);
    entry->filePath.clear();
    entry->image = QImage();
    entry->guideTexture = texture;
    entry->dirty = true;
    if (direct3DReady)
        updateLiveTextures();
    notifyObjectChanged(&objects[size_t(currentIndex)]);
    requestRender();
    return true;
}

bool D3D11SceneWidget::setLayerTextureImage(int layer, const QImage &image, int sourceId, const QString &filePath)
{
    if (layer == 0)
        return setTextureImage(image, sourceId, filePath);
    TextureLayer *entry = editableLayerEntry(layer);
    if (!entry || image.isNull())
        return false;
    recordUndoState();
    useLayerEntry(*entry, sourceId);
    // The path follows the same rule as on layer 1: kept for negative sources, dropped for guide
    // ids.
    entry->filePath = sourceId < 0 ? absolutePath(filePath) : QString();
    entry->image = image.convertToFormat(QImage::Format_RGBA8888);
    entry->dirty = true;
    if (direct3DReady)
        updateLiveTextures();
    notifyObjectChanged(&objects[size_t(currentIndex)]);
    requestRender();
    return true;
}

bool D3D11SceneWidget::setLayerTextureLiveSource(int layer, int sourceId, const QString &spoutSender,
                                                 const QString &spoutAdapter, const QString &ndiSource)
{
    if (layer == 0)
        return setTextureLiveSource(sourceId, spoutSender, spoutAdapter, ndiSource);
    TextureLayer *entry = editableLayerEntry(layer);
    if (!entry)
        return false;
    recordUndoState();
    useLayerEntry(*entry, sourceId);
    entry->filePath.clear();
    entry->spoutSender = spoutSender.trimmed();
    entry->spoutAdapter = spoutAdapter.trimmed();
    entry->ndiSource = ndiSource.trimmed();
    entry->image = QImage();
    // With the image emptied there is nothing on the CPU side to upload, so a flag raised by an
    // earlier picture is taken back.
    entry->dirty = false;
    updateRenderTimer();
    requestRender();
    return true;
}

bool D3D11SceneWidget::setLayerTextureMovie(int layer, const QString &filePath, bool hardwareAcceleration)
{
    if (layer == 0)
        return setTextureMovie(filePath, hardwareAcceleration);
    TextureLayer *entry = editableLayerEntry(layer);
    const QString path = QDir::fromNativeSeparators(filePath);
    if (!entry || path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    recordUndoState();
    // A layer has no size of its own, so the placeholder card is made to the proportions of the
    // object that carries it.
    const GuideObject &o = objects[size_t(currentIndex)];
    // Until the first frame the layer shows the movie card rather than its old picture.
    const QImage placeholder = moviePlaceholderImageForSource(o.widthMm, o.heightMm, o.halfWidth, o.halfHeight,
                                                              entry->image, MovieCard::Loading, path);
    useLayerEntry(*entry, -5);
    entry->filePath = QFileInfo(path).absoluteFilePath();
    entry->spoutSender.clear();
    entry->spoutAdapter.clear();
    entry->ndiSource.clear();
    entry->movieHardwareDecoding = hardwareAcceleration;
    entry->image = placeholder;
    // The placeholder is an ordinary CPU image and must be uploaded once before it can be seen.
    entry->dirty = true;
    updateRenderTimer();
    requestRender();
    return true;
}

bool D3D11SceneWidget::clearTextureLayer(int layer)
{
    if (layer == 0)
        return clearCurrentTexture();
    TextureLayer *entry = editableLayerEntry(layer);
    if (!entry)
        return false;
    // The replacement is built completely from the old entry before it is assigned, so reading and
    // overwriting the same entry is fine. Only the UV placement survives, and the entry keeps its
    // place, so the numbers of later layers do not shift.
    recordUndoState();
    *entry = clearedLayer(*entry); // the old layer's GPU objects go with it
    refreshTuioReceivers();
    updateRenderTimer();
    requestRender();
    return true;
}

// --- UV placement, visibility and rotation ---

bool D3D11SceneWidget::setTextureUvTransform(int layer, const TextureUvTransform &input)
{
    // Layer 0 passes the size test only if the vector has at least one entry, although its values
    // are stored in the object. The vector's entry 0 has to exist as a placeholder.
    GuideObject *o = currentTexturableObject();
    if (!o || layer < 0 || size_t(layer) >= o->textureLayers.size())
        return false;
    // Has to run before std::clamp, whose comparisons are all false for NaN and which would
    // therefore let it through into the stored placement.
    const auto finiteOr = [](float value, float fallback) { return std::isfinite(value) ? value : fallback; };
    const float offsetU = std::clamp(finiteOr(input.offsetU, 0.0f), -100.0f, 100.0f);
    const float offsetV = std::clamp(finiteOr(input.offsetV, 0.0f), -100.0f, 100.0f);
    // The lower bound keeps a scale above zero: 0 and -2 both become 0.001, so a picture can be
    // neither collapsed nor mirrored this way. An offset of 150 is likewise cut to 100.
    const float scaleU = std::clamp(finiteOr(input.scaleU, 1.0f), 0.001f, 100.0f);
    const float scaleV = std::clamp(finiteOr(input.scaleV, 1.0f), 0.001f, 100.0f);
    const float rotation = degreesToStoredRadians(finiteOr(input.rotationDegrees, 0.0f));
    TextureLayer *entry = layer == 0 ? nullptr : &o->textureLayers[size_t(layer)];
    // The references choose between the object's fields and the layer's entry once, so the
    // comparison and the writes below are the same for both. They must not outlive a change to the
    // vector.
    float &storedOffsetU = entry ? entry->uvOffsetU : o->textureUvOffsetU;
    float &storedOffsetV = entry ? entry->uvOffsetV : o->textureUvOffsetV;
    float &storedScaleU = entry ? entry->uvScaleU : o->textureUvScaleU;
    float &storedScaleV = entry ? entry->uvScaleV : o->textureUvScaleV;
    float &storedRotation = entry ? entry->uvRotation : o->textureUvRotation;
    if (sameWithin(offsetU, storedOffsetU) && sameWithin(offsetV, storedOffsetV) && sameWithin(scaleU, storedScaleU)
        && sameWithin(scaleV, storedScaleV) && sameWithin(rotation, storedRotation))
        return false;
    recordUndoState();
    storedOffsetU = offsetU;
    storedOffsetV = offsetV;
    storedScaleU = scaleU;
    storedScaleV = scaleV;
    storedRotation = rotation;
    // No dirty flag is raised: a new placement needs a redraw but neither an upload nor new
    // geometry.
    notifyTransformState(true);
    requestRender();
    return true;
}

bool D3D11SceneWidget::resetTextureUvTransform(int layer)
{
    // Goes through the setter, so it can be undone, and it returns false if the placement is
    // already the default.
    return setTextureUvTransform(layer, TextureUvTransform());
}

// Measures how long one unit of U and one unit of V are on the surface and stretches one scale
// until the picture keeps its proportions. Offset and rotation stay as they are. Returns false if
// the picture's size is unknown or the scales already fit.
bool D3D11SceneWidget::fitTextureLayerAspect(int layer)
{
    const QSize picture = textureSourceSize(layer);
    if (picture.width() <= 0 || picture.height() <= 0)
        return false;
    const GuideObject &o = *currentTexturable();
    const QList<TexturedColorVertex> triangles = objectColorTriangles(o);
    double sumU = 0.0, sumV = 0.0;
    for (qsizetype i = 0; i + 2 < triangles.size(); i += 3) {
        const TexturedColorVertex &a = triangles[i], &b = triangles[i + 1], &c = triangles[i + 2];
        // The triangle's edges in UV space. d is their determinant, twice the signed area in UV;
        // its sign depends only on the winding and is removed where d serves as a weight.
        const double du1 = b.u - a.u, dv1 = b.v - a.v, du2 = c.u - a.u, dv2 = c.v - a.v;
        const double d = du1 * dv2 - du2 * dv1;
        // A triangle squeezed to a line or point in UV has no defined direction for U or V, and
        // dividing by d would blow up.
        if (std::fabs(d) < 1e-7)
            continue;
        // The object's scale is applied because it stretches the picture too. Position and
        // rotation are left out, as they change no lengths.
        const double p1[3] = {(b.x - a.x) * double(o.scaleX), (b.y - a.y) * double(o.scaleY),
                              (b.z - a.z) * double(o.scaleZ)};
        const double p2[3] = {(c.x - a.x) * double(o.scaleX), (c.y - a.y) * double(o.scaleY),
                              (c.z - a.z) * double(o.scaleZ)};
        double perU = 0.0, perV = 0.0;
        for (int k = 0; k < 3; ++k) {
            // Solves the two edge equations for the surface vector covered by one unit of U, and
            // below it for V. On a flat 6 by 3 surface with UVs from 0 to 1 the lengths come out
            // as 6 and 3.
            const double u = (p1[k] * dv2 - p2[k] * dv1) / d;
            const double v = (p2[k] * du1 - p1[k] * du2) / d;
            perU += u * u;
            perV += v * v;
        }
        // Weighting by UV area makes the result independent of how finely the surface is divided:
        // many small triangles count no more than one large one covering the same part of the
        // picture.
        sumU += std::sqrt(perU) * std::fabs(d);
        sumV += std::sqrt(perV) * std::fabs(d);
    }
    // The common weights cancel, leaving the mean width to height ratio, 2 for the 6 by 3 example.
    // If no triangle was usable this is 0, and the object's scaled extents are used instead, each
    // at least 0.001 so that the division holds.
    double aspect = sumV > 1e-6 ? sumU / sumV : 0.0;
    if (!std::isfinite(aspect) || aspect <= 1e-6)
        aspect = std::max(std::fabs(double(o.scaleX)) * 2.0 * o.halfWidth, 0.001)
                 / std::max(std::fabs(double(o.scaleY)) * 2.0 * o.halfHeight, 0.001);
    // c is the picture's ratio over the surface's. A 1920 by 1200 picture has 1.6, so on a surface
    // of ratio 2 c is 0.8, giving scaleU 1.25 and scaleV 1. Neither scale falls below 1, and the
    // setter caps the larger at 100.
    const double c = std::clamp(double(picture.width()) / double(picture.height()) / aspect, 0.001, 1000.0);
    TextureUvTransform uv = textureUvTransform(layer);
    uv.scaleU = c < 1.0 ? float(1.0 / c) : 1.0f;
    uv.scaleV = c < 1.0 ? 1.0f : float(c);
    return setTextureUvTransform(layer, uv);
}

bool D3D11SceneWidget::setTextureVisible(int layer, bool visible)
{
    // An inactive layer cannot be shown or hidden. Passing this test also guarantees the object
    // and the vector entry that are dereferenced next.
    if (!isTextureLayerActive(layer))
        return false;
    GuideObject &o = *currentTexturableObject();
    bool &stored = layer == 0 ? o.textureVisible : o.textureLayers[size_t(layer)].visible;
    if (stored == visible)
        return false;
    recordUndoState();
    stored = visible;
    notifyTransformState(true);
    requestRender();
    return true;
}

bool D3D11SceneWidget::setUvRotation(float degrees)
{
    if (!showObjects)
        return false;
    // Unlike the layer setters this works on the whole selection, and on the object-wide rotation,
    // which is separate from the rotation kept for each layer.
    const std::vector<int> selection = selectedObjectIndices();
    const float radians = degreesToStoredRadians(degrees);
    // Not the same rule as isTexturableKind: here kinds are excluded by name, and a kind not
    // mentioned is accepted. The same test filters the check for a change and the loop that
    // writes, so unsuitable objects in a mixed selection are passed over.
    const auto eligible = [](const GuideObject &o) {
        if (o.kind == 3 || o.kind == 4 || o.kind == 5)
            return false;
        if (o.kind == 7)
            return hasDxfSurface(o);
        if (o.kind == 8)
            return isRenderableCurve(o);
        return true;
    };
    // A non-finite angle differs from nothing and so changes nothing.
    if (std::none_of(selection.begin(), selection.end(), [&](int index) {
            const GuideObject &o = objects[size_t(index)];
            return eligible(o) && std::fabs(o.uvRotation - radians) > 1e-5f;
        }))
        return false;
    // One undo state covers the whole selection, so a single undo step takes back the turn on all
    // its objects.
    recordUndoState();
    for (int index : selection) {
        GuideObject &o = objects[size_t(index)];
        if (!eligible(o))
            continue;
        o.uvRotation = radians;
        // For these two kinds a new rotation is marked as a geometry change; the others only get
        // the new value and the scene-wide flag below.
        if (o.kind == 0 || o.kind == 1)
            o.geometryDirty = true;
    }
    sceneGeometryDirty = true;
    if (direct3DReady)
        updateObjectGeometry();
    notifyTransformState(true);
    requestRender();
    return true;
}

// --- The object's own picture on layer 1 ---

D3D11SceneWidget::GuideObject *D3D11SceneWidget::layerOneForOwnPicture()
{
    GuideObject *o = currentTexturableObject();
    // No assigned source but an active, visible picture means that the object already shows its
    // own. nullptr then makes the reload methods return false without an undo step.
    if (!o || (!o->textureAssigned && o->textureSourceActive && o->textureVisible))
        return nullptr;
    return o;
}

void D3D11SceneWidget::finishOwnPictureChange(GuideObject &o)
{
    // Unlike finishLayerOneChange this marks only the kinds that need a rebuild and leaves
    // textureDirty to the caller, since the reload may just as well have removed the picture.
    if (layerChangeRebuildsGeometry(o))
        o.geometryDirty = true;
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    notifyObjectChanged(&o);
    updateRenderTimer();
    requestRender();
}

bool D3D11SceneWidget::reloadSelectedGuideTexture(const QSharedPointer<SharedGuideTexture> &texture)
{
    GuideObject *o = layerOneForOwnPicture();
    // Only a guide plane needs a valid texture here. For the other kinds the call removes the
    // assigned picture, and the argument is not used.
    if (!o || (o->kind == 0 && (!texture || !texture->isValid())))
        return false;
    recordUndoState();
    o->textureAssigned = false;
    o->clearTextureSourceSettings();
    o->image = QImage();
    // True only for a guide plane, the one kind whose own picture is a guide; on the others layer
    // 1 ends up off and hidden.
    o->textureSourceActive = o->textureVisible = o->kind == 0;
    if (o->kind == 0) {
        o->guideTexture = texture;
        o->textureDirty = true;
    } else {
        o->guideTexture.reset();
        o->texture = {};
        o->textureView = {};
        o->textureDirty = false;
    }
    finishOwnPictureChange(*o);
    return true;
}

bool D3D11SceneWidget::reloadSelectedImage(const QImage &image)
{
    GuideObject *o = layerOneForOwnPicture();
    if (!o || (o->kind == 0 && image.isNull()))
        return false;
    // Only kinds 0 and 1 have an own picture to show. Another kind, or a plane given a null image,
    // is left with layer 1 empty, and the GPU texture is dropped below so the old picture goes as
    // well.
    const bool shown = (o->kind == 0 || o->kind == 1) && !image.isNull();
    recordUndoState();
    o->textureAssigned = false;
    o->clearTextureSourceSettings();
    o->textureSourceActive = o->textureVisible = shown;
    o->image = shown ? image.convertToFormat(QImage::Format_RGBA8888) : QImage();
    o->guideTexture.reset();
    if (!shown) {
        o->texture = {};
        o->textureView = {};
    }
    o->textureDirty = shown;
    finishOwnPictureChange(*o);
    return true;
}

// --- Guide tabs ---

bool D3D11SceneWidget::updateGuideImage(int guideSourceId, const QSharedPointer<SharedGuideTexture> &texture,
                                        const QString &guideName, int widthMm, int heightMm, int columns, int rows)
{
    if (guideSourceId < 0 || !texture || !texture->isValid())
        return false;
    const QString name = guideName.isEmpty() ? QStringLiteral("Guide") : guideName;
    const int uLines = segmentCount(columns), vLines = segmentCount(rows);
    bool anyChanged = false, selectedChanged = false;
    for (size_t i = 0; i < objects.size(); ++i) {
        GuideObject &o = objects[i];
        bool changed = false;
        // Marks an upload unless this very texture is already bound.
        const auto takeTexture = [&](QSharedPointer<SharedGuideTexture> &slot, const gpu::ShaderResourceView &view,
                                     QImage &picture, bool &dirty) {
            // Must be worked out before slot is overwritten. The same texture with a live view
            // needs no upload; the same texture without a view, for instance after a release,
            // does. The result tells the caller whether anything changed.
            const bool bound = slot == texture && bool(view);
            slot = texture;
            picture = QImage();
            if (!bound)
                dirty = true;
            return !bound;
        };
        if (o.kind == 3 || o.kind == 4) {
            if (o.projectorSource == guideSourceId)
                changed = takeTexture(o.guideTexture, o.textureView, o.image, o.textureDirty);
        } else {
            if (o.textureAssigned && o.textureSource == guideSourceId) {
                // The result can be ignored, because new line counts alone already make this a
                // change that needs new geometry.
                takeTexture(o.guideTexture, o.textureView, o.image, o.textureDirty);
                o.textureULines = uLines;
                o.textureVLines = vLines;
                o.geometryDirty = true;
                changed = true;
            }
            // Starts at 1 because entry 0 stands for layer 1, whose values are in the object and
            // were handled above.
            for (size_t n = 1; n < o.textureLayers.size(); ++n) {
                TextureLayer &layer = o.textureLayers[n];
                // takeTexture has to stand left of the ||. With the operands swapped, a change
                // found earlier would skip the call, and this layer would keep the tab's old
                // texture.
                if (layer.active && layer.source == guideSourceId)
                    changed = takeTexture(layer.guideTexture, layer.textureView, layer.image, layer.dirty) || changed;
            }
            // A plane made from this tab also follows its name, grid and size, even while another
            // picture is assigned to it. In that case only guideTexture and image are left alone.
            if (o.kind == 0 && o.sourceCode == guideSourceId) {
                o.name = name;
                o.setGuideGridLines(columns, rows);
                if (!o.textureAssigned) {
                    o.guideTexture = texture;
                    o.image = QImage();
                }
                o.widthMm = std::max(1, widthMm);
                o.heightMm = std::max(1, heightMm);
                // Kept because halfHeight is overwritten before the shift is calculated. Growing
                // from 1.5 to 2.0 at scaleY 2 raises the centre by 1.0, just as much as the lower
                // half grew.
                const float oldHalfHeight = o.halfHeight;
                const QSizeF half = planeHalfExtentsForImage(texture->size, widthMm, heightMm);
                o.halfWidth = float(half.width());
                o.halfHeight = float(half.height());
                // The bottom edge stays where it stood; a bottom pivot already stands on it.
                if (!o.pivotBottomCenter)
                    o.positionY += o.scaleY * (o.halfHeight - oldHalfHeight);
                updateObjectLabel(o);
                o.textureDirty = o.labelTexturesDirty = o.geometryDirty = o.labelQuadsDirty = true;
                changed = true;
            }
        }
        if (!changed)
            continue;
        anyChanged = true;
        selectedChanged = selectedChanged
                          || std::find(selectedIndices.begin(), selectedIndices.end(), int(i)) != selectedIndices.end();
    }
    if (!anyChanged)
        return false;
    // No undo state is recorded in this method: the objects follow an edit made in the guide tab,
    // not one made in the scene.
    sceneGeometryDirty = true;
    invalidateRenderCaches();
    if (selectedChanged) {
        // The transform state is renewed before the panel is told, since a guide plane in the
        // selection may have a new size and position.
        refreshTransformState();
        notifyTransformState(true);
    }
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
        requestRender();
    }
    return true;
}

bool D3D11SceneWidget::showsGuide(int guideSourceId) const
{
    if (guideSourceId < 0)
        return false;
    // The same uses detachGuide takes away.
    for (const GuideObject &o : objects) {
        const bool projects = o.kind == 3 || o.kind == 4;
        // A match counts even if the layer is switched off or textureAssigned is clear, because
        // detachGuide compares the stored ids in the same way.
        if ((!projects && o.textureSource == guideSourceId) || (projects && o.projectorSource == guideSourceId)
            || (o.kind == 0 && o.sourceCode == guideSourceId))
            return true;
        for (size_t n = 1; n < o.textureLayers.size(); ++n) {
            if (o.textureLayers[n].source == guideSourceId)
                return true;
        }
    }
    return false;
}

QStringList D3D11SceneWidget::missingPictureFiles() const
{
    QStringList files;
    const auto add = [&files](const QString &path) {
        // A file used by several objects is listed once, in the order in which the objects first
        // name it.
        if (isMissingPictureFile(path) && !files.contains(path))
            files.append(path);
    };
    for (const GuideObject &o : objects) {
        // Projectors and cameras take their picture from the projector fields, where -3 marks a
        // file, so the surface fields below do not apply to them.
        if (o.kind == 3 || o.kind == 4) {
            if (o.projectorSource == -3)
                add(o.projectorFilePath);
            continue;
        }
        // Only source -1 is looked at, so a movie's path is not reported here. A plane's own
        // sourceFilePath is checked as well, even if another picture covers it at the moment.
        if (o.textureAssigned && o.textureSource == -1)
            add(o.textureFilePath);
        if (o.kind == 1)
            add(o.sourceFilePath);
    }
    return files;
}

bool D3D11SceneWidget::detachGuide(int guideSourceId)
{
    if (guideSourceId < 0 || objects.empty())
        return false;
    bool anyChanged = false, selectedChanged = false;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The blocks below are not exclusive: one object can use the tab on layer 1, on further
        // layers and as its own guide, and all of these are removed in one pass.
        GuideObject &o = objects[i];
        bool changed = false;
        // A projection is no texture layer: projectors and cameras only lose their projection.
        if (o.kind != 3 && o.kind != 4 && o.textureSource == guideSourceId) {
            o.textureAssigned = o.textureSourceActive = o.textureVisible = false;
            o.clearTextureSourceSettings();
            o.image = QImage();
            o.guideTexture.reset();
            o.releaseLayerTexture();
            o.textureDirty = false;
            o.geometryDirty = true;
            changed = true;
        }
        for (size_t n = 1; n < o.textureLayers.size(); ++n) {
            TextureLayer &layer = o.textureLayers[n];
            if (layer.source == guideSourceId) {
                // The entry is emptied in place and not erased, so the layers after it keep their
                // numbers and this one keeps its UV placement.
                layer = clearedLayer(layer);
                changed = true;
            }
        }
        if ((o.kind == 3 || o.kind == 4) && o.projectorSource == guideSourceId) {
            o.projectorSource = -1;
            o.projectorSpoutSender.clear();
            o.projectorSpoutAdapter.clear();
            o.projectorNdiSource.clear();
            o.projectorFilePath.clear();
            o.releaseLayerTexture();
            o.guideTexture.reset();
            // Comes after the projection fields are cleared, so that the card is made from the new
            // state.
            refreshProjectorInfoCard(o);
            o.geometryDirty = true;
            changed = true;
        }
        if (o.kind == 0 && o.sourceCode == guideSourceId) {
            // The guide plane lives on as a plain plane of the same size and position. This block
            // stands last because the tests above still depend on the old kind.
            o.kind = 1;
            o.guideULines = o.guideVLines = 0;
            // A picture assigned over the guide is dropped here too, even if it came from another
            // source.
            o.textureAssigned = o.textureSourceActive = o.textureVisible = false;
            o.sourceCode = PlaneSourceCode;
            o.image = QImage();
            o.guideTexture.reset();
            o.releaseLayerTexture();
            o.textureDirty = false;
            o.geometryDirty = o.labelTexturesDirty = o.labelQuadsDirty = true;
            changed = true;
        }
        if (!changed)
            continue;
        anyChanged = true;
        selectedChanged = selectedChanged
                          || std::find(selectedIndices.begin(), selectedIndices.end(), int(i)) != selectedIndices.end();
    }
    if (!anyChanged)
        return false;
    sceneGeometryDirty = true;
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    // Here the panel is told after the GPU updates, and only if a selected object was touched; the
    // scene change notice below goes out in either case.
    if (selectedChanged) {
        refreshTransformState();
        notifyTransformState(true);
    }
    notifySceneChanged();
    updateRenderTimer();
    requestRender();
    return true;
}
