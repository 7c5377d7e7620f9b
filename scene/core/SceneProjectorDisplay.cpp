// How projectors and cameras show themselves and what they project: display flags,
// colour, projection source, footprint overlays, the media-server endpoint and live
// outputs, for the current projector or camera or for a selection of only projectors or
// only cameras.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneCalibrationRecords.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/render/ObjectLabels.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using FootprintSettings = D3D11SceneWidget::ProjectorPixelFootprintSettings;

// Two invalid colours count as equal, both meaning no colour of its own. Valid ones are compared
// by their RGBA value, so the same colour given in another colour model is no change.
bool sameColor(const QColor &a, const QColor &b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a.rgba() == b.rgba();
}

// Expects wanted to come from normalizedPixelFootprint. The fixed settings are therefore tested
// against constants on the stored side: an object still carrying a sample step of 20, say, counts
// as different and gets rewritten. Lumens differing by up to 0.01 are treated as equal.
bool footprintDiffers(const FootprintSettings &stored, const FootprintSettings &wanted)
{
    return stored.heatmapVisible != wanted.heatmapVisible || stored.brightnessMapVisible != wanted.brightnessMapVisible
           || stored.gridVisible != wanted.gridVisible || stored.labelsVisible != wanted.labelsVisible
           || std::fabs(stored.ansiLumens - wanted.ansiLumens) > 0.01f || !stored.heatmapAutoRange
           || std::fabs(stored.heatmapOpacity - 1.0f) > 1e-4f || stored.sampleStepPixels != 40 || stored.metric != 0;
}

bool sameViewMesh(const TarvolentViewMeshSettings &a, const TarvolentViewMeshSettings &b)
{
    return a.serverIp == b.serverIp && a.serverPort == b.serverPort && a.playerIp == b.playerIp && a.warp == b.warp;
}

} // namespace

// Reduces the settings to the choices left to the user (which map, grid, lumens) and pins the rest
// to fixed values. The setter below stores only what has passed through here.
D3D11SceneWidget::ProjectorPixelFootprintSettings D3D11SceneWidget::normalizedPixelFootprint(
    ProjectorPixelFootprintSettings s)
{
    // The two maps exclude each other and brightness wins. This must come before labelsVisible is
    // derived, or labels would stay on for a heatmap that has just been switched off.
    if (s.brightnessMapVisible)
        s.heatmapVisible = false;
    s.ansiLumens = std::clamp(s.ansiLumens, 1.0f, 1000000.0f);
    s.labelsVisible = s.heatmapVisible;
    s.heatmapAutoRange = true;
    s.heatmapOpacity = 1.0f;
    s.rangeMinMmPerPixel = 2.0f;
    s.rangeMaxMmPerPixel = 20.0f;
    s.sampleStepPixels = 40;
    s.metric = 0;
    return s;
}

// The milder counterpart of the function above: it brings numbers into range but keeps the chosen
// maps, opacity, step and metric. A step of 1 becomes 4, one of 100 stays.
D3D11SceneWidget::ProjectorPixelFootprintSettings D3D11SceneWidget::clampedPixelFootprint(
    ProjectorPixelFootprintSettings s)
{
    s.ansiLumens = std::clamp(s.ansiLumens, 1.0f, 1000000.0f);
    s.heatmapOpacity = std::clamp(s.heatmapOpacity, 0.0f, 1.0f);
    s.sampleStepPixels = std::clamp(s.sampleStepPixels, 4, 512);
    s.metric = std::clamp(s.metric, 0, 3);
    return s;
}

// Decides what the setters here act on: the whole selection when it is all projectors, or all
// cameras where those are allowed, and otherwise the current object alone. A mixed selection thus
// changes just the current object, and the list is empty if that is of another kind.
std::vector<int> D3D11SceneWidget::projectorEditTargets(bool projectorsOnly) const
{
    std::vector<int> targets;
    const bool allProjectors = areAllSelectedProjectors();
    if (allProjectors || (!projectorsOnly && areAllSelectedCameras())) {
        for (int index : selectedObjectIndices())
            if (isProjectorOrCamera(objects[size_t(index)]))
                targets.push_back(index);
        return targets;
    }
    if (hasCurrentObject()) {
        const int kind = objects[size_t(currentIndex)].kind;
        if (kind == 3 || (!projectorsOnly && kind == 4))
            targets.push_back(currentIndex);
    }
    return targets;
}

// The reading side of the same rule. A uniform selection reports true only when all its members
// have the flag, so a mixed state reads as false. The fallback is given when no suitable object is
// current.
bool D3D11SceneWidget::projectorFlag(bool GuideObject::*flag, bool fallback, bool projectorsOnly) const
{
    if (areAllSelectedProjectors() || (!projectorsOnly && areAllSelectedCameras())) {
        const std::vector<int> selection = selectedObjectIndices();
        return std::all_of(selection.begin(), selection.end(),
                           [&](int index) { return objects[size_t(index)].*flag; });
    }
    // The current object's own flag, shown or not: the panel mirrors it either way.
    const GuideObject *current = currentObject();
    if (current && (current->kind == 3 || (!projectorsOnly && current->kind == 4)))
        return current->*flag;
    return fallback;
}

// Returns whether anything changed, so callers can skip their refresh. With no targets none_of is
// true, which also ends here as no change.
bool D3D11SceneWidget::setProjectorFlag(bool GuideObject::*flag, bool value, bool projectorsOnly)
{
    const std::vector<int> targets = projectorEditTargets(projectorsOnly);
    if (std::none_of(targets.begin(), targets.end(),
                     [&](int index) { return objects[size_t(index)].*flag != value; }))
        return false;
    // Has to come before the writes, since the undo step must hold the old values. It also comes
    // after the test above, so setting a flag to what it already is leaves no empty step.
    recordUndoState();
    for (int index : targets)
        objects[size_t(index)].*flag = value;
    return true;
}

bool D3D11SceneWidget::isProjectorFlipH() const
{
    return projectorFlag(&GuideObject::projectorFlipHorizontal, false, false);
}

bool D3D11SceneWidget::isProjectorFlipV() const
{
    return projectorFlag(&GuideObject::projectorFlipVertical, false, false);
}

bool D3D11SceneWidget::isProjectorRotate180() const
{
    return projectorFlag(&GuideObject::projectorRotate180, false, false);
}

bool D3D11SceneWidget::isProjectionFrustumVisible() const
{
    return projectorFlag(&GuideObject::showProjectorFrustum, false, false);
}

bool D3D11SceneWidget::isProjectionVisible() const
{
    // Visibility falls back to true and the orientation flags to false.
    return projectorFlag(&GuideObject::projectionVisible, true, false);
}

bool D3D11SceneWidget::isCurrentProjectorNameVisible() const
{
    // The name flag is for projectors only: the last argument leaves cameras out, here and in its
    // setter, while the info text flag covers both.
    return projectorFlag(&GuideObject::projectorNameVisible, true, true);
}

bool D3D11SceneWidget::isCurrentProjectorInfoTextVisible() const
{
    return projectorFlag(&GuideObject::projectorInfoTextVisible, true, false);
}

// Shared by the two flips and the half turn. They change how the picture is laid out, so the
// render caches are dropped as well, which the plain display flags do without.
void D3D11SceneWidget::setProjectorOrientationFlag(bool GuideObject::*flag, bool value)
{
    if (!setProjectorFlag(flag, value, false))
        return;
    invalidateRenderCaches();
    notifyTransformState(true);
    requestRender();
}

void D3D11SceneWidget::setProjectorFlipH(bool flip)
{
    setProjectorOrientationFlag(&GuideObject::projectorFlipHorizontal, flip);
}

void D3D11SceneWidget::setProjectorFlipV(bool flip)
{
    setProjectorOrientationFlag(&GuideObject::projectorFlipVertical, flip);
}

void D3D11SceneWidget::setProjectorRotate180(bool rotate)
{
    setProjectorOrientationFlag(&GuideObject::projectorRotate180, rotate);
}

// Sets the flag on the whole selection or on the current object and reports which it was:
// 0 nothing changed, 1 the selection, 2 the current object.
template <typename Flag>
static int setDisplayFlag(std::vector<D3D11SceneWidget::GuideObject> &objects, const std::vector<int> &selection,
                          bool wholeSelection, D3D11SceneWidget::GuideObject *current, bool value, Flag flag,
                          D3D11SceneWidget &view)
{
    // A uniform selection is handled without looking at the current object. One undo step covers
    // all its members, recorded as soon as a single one differs.
    if (wholeSelection) {
        bool differs = false;
        for (int index : selection)
            differs = differs || objects[size_t(index)].*flag != value;
        if (!differs)
            return 0;
        view.recordUndoState();
        for (int index : selection)
            objects[size_t(index)].*flag = value;
        return 1;
    }
    // Reached for a mixed or empty selection too, so the current object may be missing or of
    // another kind; both count as nothing changed.
    if (!current || !isProjectorOrCamera(*current) || current->*flag == value)
        return 0;
    view.recordUndoState();
    current->*flag = value;
    return 2;
}

void D3D11SceneWidget::setProjectionVisible(bool visible)
{
    const bool whole = areAllSelectedProjectors() || areAllSelectedCameras();
    // Which of the two cases it was makes no difference here: a change of visibility needs just a
    // new frame.
    if (setDisplayFlag(objects, selectedObjectIndices(), whole, currentObject(), visible,
                       &GuideObject::projectionVisible, *this)
        == 0)
        return;
    requestRender();
}

void D3D11SceneWidget::setProjectionFrustumVisible(bool visible)
{
    const bool whole = areAllSelectedProjectors() || areAllSelectedCameras();
    const int changed = setDisplayFlag(objects, selectedObjectIndices(), whole, currentObject(), visible,
                                       &GuideObject::showProjectorFrustum, *this);
    if (changed == 0)
        return;
    // For a selection the listener gets the cached transform state directly, and nothing during a
    // batch update. A change to the current object goes through the usual notification instead.
    if (changed == 1) {
        if (!batchUpdate && transformStateChangedCallback)
            transformStateChangedCallback(cachedTransformState);
    } else {
        notifyTransformState(false);
    }
    requestRender();
}

bool D3D11SceneWidget::setProjectorNameVisible(bool visible)
{
    // No card has to be redrawn here, unlike for the info text below.
    if (!setProjectorFlag(&GuideObject::projectorNameVisible, visible, true))
        return false;
    notifyTransformState(true);
    requestRender();
    return true;
}

bool D3D11SceneWidget::setProjectorInfoTextVisible(bool visible)
{
    if (!setProjectorFlag(&GuideObject::projectorInfoTextVisible, visible, false))
        return false;
    // The text is printed on the default card, so those objects need a new one.
    for (int index : projectorEditTargets(false)) {
        GuideObject &o = objects[size_t(index)];
        // Source -1 is the generated info card. Objects showing an image, a guide or a live source
        // keep their picture, and the flag takes effect when they next return to the card.
        if (o.projectorSource == -1)
            refreshProjectorInfoCard(o);
    }
    // Runs once after all cards are redrawn, so that one pass picks up every new picture.
    if (direct3DReady)
        updateLiveTextures();
    notifyTransformState(true);
    requestRender();
    return true;
}

// Works on a run of object indices instead of the selection. It records no undo step itself, so a
// caller that wants one has to record it beforehand.
void D3D11SceneWidget::setRangeFlag(int first, int count, bool value, bool camerasToo,
                                    bool GuideObject::*flag)
{
    const int n = int(objects.size());
    // A negative start is moved to 0 and the count then runs from there: first -2 with count 5
    // covers objects 0 to 4. A count below 1 gives an empty range.
    const int begin = std::clamp(first, 0, n);
    // The sum is formed in 64 bits because a very large count, such as the largest int for "all
    // the rest", would overflow an int before the clamp could cut it to the end.
    const int end = count < 1 ? begin : int(std::clamp<qint64>(qint64(begin) + count, begin, n));
    bool changed = false;
    for (int i = begin; i < end; ++i) {
        GuideObject &o = objects[size_t(i)];
        if ((o.kind != 3 && !(camerasToo && o.kind == 4)) || o.*flag == value)
            continue;
        o.*flag = value;
        // Marks just the objects whose flag really changed; the others in the range keep their
        // geometry.
        o.geometryDirty = true;
        changed = true;
    }
    if (!changed)
        return;
    sceneGeometryDirty = true;
    if (direct3DReady)
        updateObjectGeometry();
    notifySceneChanged();
    requestRender();
}

void D3D11SceneWidget::setProjectionFrustumVisibleInRange(int first, int count, bool visible)
{
    // The frustum applies to cameras as well, whereas the projection flag below is set on
    // projectors only and skips any camera in the range.
    setRangeFlag(first, count, visible, true, &GuideObject::showProjectorFrustum);
}

void D3D11SceneWidget::setProjectionVisibleInRange(int first, int count, bool visible)
{
    setRangeFlag(first, count, visible, false, &GuideObject::projectionVisible);
}

// An invalid colour means there is no projector or camera to ask. One without a colour of its own
// reports green, so the two cases can be told apart.
QColor D3D11SceneWidget::currentProjectorDefaultColor() const
{
    if (!hasCurrentObject() || !isProjectorOrCamera(objects[size_t(currentIndex)]))
        return QColor();
    const QColor &color = objects[size_t(currentIndex)].projectorColor;
    return color.isValid() ? color.toRgb() : QColor(0, 255, 0);
}

// Passing an invalid colour is allowed and clears the object's own colour, after which the getter
// above reports green again.
bool D3D11SceneWidget::setProjectorDefaultColor(const QColor &input)
{
    const QColor color = input.isValid() ? input.toRgb() : QColor();
    const std::vector<int> targets = projectorEditTargets(false);
    // For an empty target list all_of is true, so having nothing to edit returns false like an
    // unchanged colour.
    if (std::all_of(targets.begin(), targets.end(),
                    [&](int index) { return sameColor(objects[size_t(index)].projectorColor, color); }))
        return false;
    recordUndoState();
    for (int index : targets) {
        GuideObject &o = objects[size_t(index)];
        o.projectorColor = color;
        // The info card is drawn in the projector's colour and has to be made anew; other pictures
        // do not depend on it.
        if (o.projectorSource == -1)
            refreshProjectorInfoCard(o);
    }
    if (direct3DReady)
        updateLiveTextures();
    notifyTransformState(true);
    requestRender();
    return true;
}

// The pointer leads into the objects vector, so use it at once: adding or removing objects may
// invalidate it.
const D3D11SceneWidget::GuideObject *D3D11SceneWidget::currentProjectorOrCamera() const
{
    if (!hasCurrentObject() || !isProjectorOrCamera(objects[size_t(currentIndex)]))
        return nullptr;
    return &objects[size_t(currentIndex)];
}

// Meaning of the codes: 0 and up is a guide index, -1 the info card, -2 Spout, -3 an image file,
// -4 NDI and -5 a movie file. Without a projector or camera the answer is also -1.
int D3D11SceneWidget::currentProjectorSource() const
{
    const GuideObject *o = currentProjectorOrCamera();
    return o ? o->projectorSource : -1;
}

QString D3D11SceneWidget::currentProjectorImageFilePath() const
{
    const GuideObject *o = currentProjectorOrCamera();
    // Image files and movies share one path field, so either source returns it; for the others the
    // answer is empty. The name getters below test for their own source in the same way.
    return o && (o->projectorSource == -3 || o->projectorSource == -5) ? o->projectorFilePath : QString();
}

QString D3D11SceneWidget::currentProjectorSpoutSenderName() const
{
    const GuideObject *o = currentProjectorOrCamera();
    return o && o->projectorSource == -2 ? o->projectorSpoutSender : QString();
}

QString D3D11SceneWidget::currentProjectorSpoutAdapterName() const
{
    const GuideObject *o = currentProjectorOrCamera();
    return o && o->projectorSource == -2 ? o->projectorSpoutAdapter : QString();
}

QString D3D11SceneWidget::currentProjectorNdiSourceName() const
{
    const GuideObject *o = currentProjectorOrCamera();
    return o && o->projectorSource == -4 ? o->projectorNdiSource : QString();
}

// The tail of both source setters: the panel, the live textures and the timer follow.
void D3D11SceneWidget::finishProjectionSourceChange(const std::vector<int> &targets)
{
    // The cached state is brought up to date first, because the listeners notified below may read
    // it. The live textures are likewise updated before any object is announced as changed.
    if (hasCurrentObject())
        syncTransformState(objects[size_t(currentIndex)]);
    if (direct3DReady)
        updateLiveTextures();
    for (int index : targets)
        notifyObjectChanged(&objects[size_t(index)]);
    notifyTransformState(true);
    // The need for a running timer depends on the sources in use, so it is decided anew after each
    // change.
    updateRenderTimer();
    requestRender();
}

// Projects a guide through a texture already on the graphics card. All targets hold the same
// shared texture, and no pixels are copied into the objects.
bool D3D11SceneWidget::setProjectionFromGuide(const QSharedPointer<SharedGuideTexture> &texture, int guideIndex)
{
    const std::vector<int> targets = projectorEditTargets(false);
    if (targets.empty() || guideIndex < 0 || !texture || !texture->isValid())
        return false;
    // Index and texture alone are not enough to call it unchanged: an object without a texture
    // view yet still has to be set up, so it goes through the assignment again.
    if (std::all_of(targets.begin(), targets.end(), [&](int index) {
            const GuideObject &o = objects[size_t(index)];
            return o.projectorSource == guideIndex && o.guideTexture == texture && bool(o.textureView);
        }))
        return false;
    recordUndoState();
    for (int index : targets) {
        GuideObject &o = objects[size_t(index)];
        o.projectorSource = guideIndex;
        // Names and paths of the former source are cleared, so the comparison in
        // setProjectionSource sees no leftovers when the source changes back.
        o.projectorSpoutSender.clear();
        o.projectorSpoutAdapter.clear();
        o.projectorNdiSource.clear();
        o.projectorFilePath.clear();
        o.guideTexture = texture;
        // The picture now lives in the shared texture; an image kept here would hold memory and
        // stand for the former source.
        o.image = QImage();
        o.textureDirty = true;
    }
    finishProjectionSourceChange(targets);
    return true;
}

bool D3D11SceneWidget::setProjectionSource(const QImage &image, int sourceId, const QString &spoutSender,
                                           const QString &spoutAdapter, const QString &filePath,
                                           const QString &ndiSource)
{
    const std::vector<int> targets = projectorEditTargets(false);
    if (targets.empty() || !showObjects)
        return false;
    const QString path = QDir::fromNativeSeparators(filePath).trimmed();
    // A source has to bring what it needs: a movie its path, a file or guide its picture. Where
    // that is missing, the code below falls through to -1 and the objects get the info card.
    const bool movie = sourceId == -5 && !path.isEmpty();
    const bool imageFile = sourceId == -3 && !image.isNull();
    const bool guideImage = sourceId >= 0 && !image.isNull();
    // Names are kept only for the source they belong to. Anything passed along for another one
    // becomes empty, so it neither counts as a change nor gets stored.
    const QString sender = sourceId == -2 ? spoutSender.trimmed() : QString();
    const QString adapter = sourceId == -2 ? spoutAdapter.trimmed() : QString();
    const QString ndi = sourceId == -4 ? ndiSource.trimmed() : QString();
    // Stored as an absolute path, so the same file given relatively compares equal and does not
    // depend on a later working directory.
    const QString storedPath = (movie || imageFile) && !path.isEmpty() ? QFileInfo(path).absoluteFilePath() : QString();
    // An image already in this format comes back as the same shared data with its cache key
    // intact, which the comparison below relies on.
    const QImage converted = guideImage || imageFile ? image.convertToFormat(QImage::Format_RGBA8888) : QImage();
    int effective = -1;
    // Spout and NDI are accepted even with an empty name, unlike movies and images, which must
    // bring their content.
    if (sourceId == -2 || sourceId == -4)
        effective = sourceId;
    else if (movie)
        effective = -5;
    else if (imageFile)
        effective = -3;
    else if (guideImage)
        effective = sourceId;
    const bool live = effective == -2 || effective == -4 || effective == -5;

    if (std::all_of(targets.begin(), targets.end(), [&](int index) {
            const GuideObject &o = objects[size_t(index)];
            if (o.projectorSource != effective || o.projectorSpoutSender != sender || o.projectorSpoutAdapter != adapter
                || o.projectorNdiSource != ndi || o.projectorFilePath != storedPath)
                return false;
            // For live sources the names settle it. Their image is a mere placeholder until frames
            // arrive, so comparing it would say nothing.
            if (live)
                return true;
            // No image means the object has been showing a shared guide texture or has no picture
            // yet, so it must be set even if source and names agree.
            if (o.image.isNull())
                return false;
            // A null converted image stands for the info card, where the source says enough.
            // Otherwise the cache key is compared, not the pixels: equal pictures loaded
            // separately count as different.
            return converted.isNull()
                   || (o.image.size() == converted.size() && o.image.cacheKey() == converted.cacheKey());
        }))
        return false;

    recordUndoState();
    for (int index : targets) {
        GuideObject &o = objects[size_t(index)];
        o.projectorSource = effective;
        o.projectorSpoutSender = sender;
        o.projectorSpoutAdapter = adapter;
        o.projectorNdiSource = ndi;
        o.projectorFilePath = storedPath;
        // An image file sets the projector's resolution to its own size. A guide image leaves the
        // resolution alone, as do the live sources, whose placeholders are drawn at the existing
        // one.
        if (imageFile) {
            o.resolutionWidth = std::clamp(converted.width(), 1, 16384);
            o.resolutionHeight = std::clamp(converted.height(), 1, 16384);
        }
        // A real picture comes first. The placeholders depend on each object's resolution and so
        // are made one by one, while a converted picture is shared by all targets.
        if (!converted.isNull())
            o.image = converted;
        else if (effective == -5)
            o.image = moviePlaceholderImage(o.resolutionWidth, o.resolutionHeight, movieCardBeforeDecoding(storedPath),
                                            storedPath);
        else if (effective == -2)
            o.image = spoutPlaceholderImage(o.resolutionWidth, o.resolutionHeight);
        else if (effective == -4)
            o.image = ndiPlaceholderImage(o.resolutionWidth, o.resolutionHeight);
        else
            o.image = projectorInfoCardImage(o.resolutionWidth, o.resolutionHeight, o.throwRatio, o.projectorColor,
                                             o.projectorInfoTextVisible);
        // Lets go of a guide texture set by setProjectionFromGuide; from here on the object shows
        // its own image or live frames.
        o.guideTexture.reset();
        // Live frames arrive in a texture of their own making.
        if (live)
            o.releaseLayerTexture();
        o.textureDirty = true;
    }
    finishProjectionSourceChange(targets);
    return true;
}

D3D11SceneWidget::ProjectorPixelFootprintSettings D3D11SceneWidget::currentProjectorPixelFootprintSettings() const
{
    const GuideObject *o = currentObject();
    // Without a projector or camera the caller gets default settings, not an error.
    return o && isProjectorOrCamera(*o) ? o->pixelFootprint : ProjectorPixelFootprintSettings();
}

bool D3D11SceneWidget::setProjectorPixelFootprintSettings(const ProjectorPixelFootprintSettings &settings)
{
    const std::vector<int> targets = projectorEditTargets(false);
    if (targets.empty())
        return false;
    // Normalised before the comparison, since the stored form is the normalised one; comparing raw
    // input would find differences on every call and fill the undo list.
    const ProjectorPixelFootprintSettings wanted = normalizedPixelFootprint(settings);
    if (std::none_of(targets.begin(), targets.end(),
                     [&](int index) { return footprintDiffers(objects[size_t(index)].pixelFootprint, wanted); }))
        return false;
    recordUndoState();
    for (int index : targets)
        objects[size_t(index)].pixelFootprint = wanted;
    requestRender();
    return true;
}

TarvolentViewMeshSettings D3D11SceneWidget::viewMeshSettingsForObject(int index,
                                                                    const TarvolentViewMeshSettings &fallback) const
{
    // An object's own settings count only if it is a projector or camera and has been given some;
    // otherwise the fallback applies. Both ways out normalise, so callers need not. An invalid
    // index, such as no current object, also gets the fallback.
    if (isValidObjectIndex(index)) {
        const GuideObject &o = objects[size_t(index)];
        if (isProjectorOrCamera(o) && o.hasViewMeshSettings)
            return normalizedViewMeshSettings(o.viewMeshSettings);
    }
    return normalizedViewMeshSettings(fallback);
}

TarvolentViewMeshSettings D3D11SceneWidget::currentProjectorViewMeshSettings(
    const TarvolentViewMeshSettings &fallback) const
{
    return viewMeshSettingsForObject(currentIndex, fallback);
}

bool D3D11SceneWidget::setProjectorViewMeshSettings(const TarvolentViewMeshSettings &settings)
{
    const TarvolentViewMeshSettings wanted = normalizedViewMeshSettings(settings);
    const std::vector<int> targets = projectorEditTargets(false);
    if (std::all_of(targets.begin(), targets.end(), [&](int index) {
            const GuideObject &o = objects[size_t(index)];
            return o.hasViewMeshSettings && sameViewMesh(o.viewMeshSettings, wanted);
        }))
        return false;
    recordUndoState();
    for (int index : targets) {
        objects[size_t(index)].viewMeshSettings = wanted;
        // From now on the object has settings of its own and no longer follows the fallback, even
        // if the values happen to match it.
        objects[size_t(index)].hasViewMeshSettings = true;
    }
    notifyTransformState(true);
    requestRender();
    return true;
}

int D3D11SceneWidget::currentProjectorViewOutputMode() const
{
    const GuideObject *o = currentProjectorOrCamera();
    // Mode 0 stands for no output and is also the answer when no projector or camera is current.
    return o ? normalizeViewOutputMode(o->viewOutputMode) : 0;
}

QString D3D11SceneWidget::currentProjectorViewOutputName() const
{
    const GuideObject *o = currentProjectorOrCamera();
    return o ? o->viewOutputName : QString();
}

bool D3D11SceneWidget::setProjectorViewOutput(int mode, const QString &name)
{
    const int wantedMode = normalizeViewOutputMode(mode);
    // Without an output the name is dropped, so switching off twice with different names is no
    // second change.
    const QString wantedName = wantedMode != 0 ? name.trimmed() : QString();
    const std::vector<int> targets = projectorEditTargets(false);
    // An empty target list also ends here, because all_of is true for it.
    if (std::all_of(targets.begin(), targets.end(), [&](int index) {
            const GuideObject &o = objects[size_t(index)];
            return o.viewOutputMode == wantedMode && o.viewOutputName == wantedName;
        }))
        return false;
    recordUndoState();
    for (int index : targets) {
        objects[size_t(index)].viewOutputMode = wantedMode;
        objects[size_t(index)].viewOutputName = wantedName;
    }
    // The cached state is refreshed before the notification goes out. The timer follows, as an
    // output may need frames even when nothing in the scene moves.
    if (hasCurrentObject())
        syncTransformState(objects[size_t(currentIndex)]);
    notifyTransformState(true);
    updateRenderTimer();
    requestRender();
    return true;
}

// The calibration output is kept apart from the view output above and exists for projectors only.
// It is asked for by index, independent of selection and current object, and a wrong index reads
// as mode 0.
int D3D11SceneWidget::projectorCalibrationOutputMode(int index) const
{
    if (!isValidObjectIndex(index) || objects[size_t(index)].kind != 3)
        return 0;
    return normalizeViewOutputMode(objects[size_t(index)].calibrationOutputMode);
}

QString D3D11SceneWidget::projectorCalibrationOutputName(int index) const
{
    if (!isValidObjectIndex(index) || objects[size_t(index)].kind != 3)
        return QString();
    return objects[size_t(index)].calibrationOutputName;
}

// Returns indices into objects in ascending order, leaving out cameras and hidden projectors. They
// hold until objects are added, removed or reordered.
std::vector<int> D3D11SceneWidget::visibleProjectorIndices() const
{
    std::vector<int> indices;
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].kind == 3 && objects[i].visible)
            indices.push_back(int(i));
    return indices;
}
