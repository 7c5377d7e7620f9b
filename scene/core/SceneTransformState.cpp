// The transform panel's record: filled from the current object or the selection, applied
// to one object or to a selection about its pivot, reset; the object-to-object snapping
// of typed and dragged moves; and the optics queries of projectors and cameras.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/render/ObjectLabels.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// At 36 times the throw ratio this is a focal length of 35, the value currentCameraFocalLength
// also gives when no camera is current.
constexpr float kCameraThrowRatio = 35.0f / 36.0f;

bool differsBy(float a, float b, float tolerance)
{
    return std::fabs(a - b) > tolerance;
}

// The tolerance is relative: the gap must exceed one hundred-thousandth of the smaller magnitude.
// 1 against 1.0001 differs (10 > 1), 100 against 100.0005 does not (about 50 < 100). Two zeros
// count as equal.
bool scaleDiffers(float a, float b)
{
    return std::fabs(a - b) * 100000.0f > std::min(std::fabs(a), std::fabs(b));
}

// Any axis other than 0 or 1 reads z, so callers must pass 0, 1 or 2.
float transformComponent(const SceneVector3 &v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

float distance(const SceneVector3 &a, const SceneVector3 &b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Only the local z = 0 rectangle is transformed. Snapping is built on these four points, so an
// object's depth plays no part in it.
std::array<SceneVector3, 4> rectangleCorners(float halfWidth, float halfHeight, const Matrix4x4 &model)
{
    return {transformPoint({-halfWidth, halfHeight, 0.0f}, model), transformPoint({halfWidth, halfHeight, 0.0f}, model),
            transformPoint({halfWidth, -halfHeight, 0.0f}, model),
            transformPoint({-halfWidth, -halfHeight, 0.0f}, model)};
}

// The eight corners of a box and its centre, in the object's local frame.
void appendSampleBox(std::vector<SceneVector3> &points, float halfWidth, float halfHeight, float halfDepth)
{
    // The floor keeps a flat object's corners apart on every axis.
    const float a = std::max(halfWidth, 0.001f), b = std::max(halfHeight, 0.001f), d = std::max(halfDepth, 0.001f);
    // The bits of the corner number choose the signs: bit 0 for x, bit 1 for y, bit 2 for z.
    // Corner 5 is (a, -b, d).
    for (int corner = 0; corner < 8; ++corner)
        points.push_back({corner & 1 ? a : -a, corner & 2 ? b : -b, corner & 4 ? d : -d});
    points.push_back({0.0f, 0.0f, 0.0f});
}

} // namespace

// The size grows with the half width but never falls below 0.15. A half width of 0.5 gives 0.31 +
// 0.03 = 0.34, while 0.1 gives 0.062, which is raised to 0.12 before the 0.03 is added.
float D3D11SceneWidget::GuideObject::bodyMarkerSize() const
{
    return std::max(0.12f, 0.62f * std::max(0.1f, halfWidth)) + 0.03f;
}

// The half sizes are cached beside the record because transformStateMatrix and the single-object
// reset read them from there. The cache must therefore be synced to the current object before
// either runs.
void D3D11SceneWidget::syncTransformState(const GuideObject &object)
{
    cachedHalfWidth = object.halfWidth;
    cachedHalfHeight = object.halfHeight;
    TransformState &t = cachedTransformState;
    t.positionX = object.positionX;
    t.positionY = object.positionY;
    t.positionZ = object.positionZ;
    t.rotationX = object.rotationX;
    t.rotationY = object.rotationY;
    t.rotationZ = object.rotationZ;
    t.scale = object.uniformScale;
    t.scaleX = object.scaleX;
    t.scaleY = object.scaleY;
    t.scaleZ = object.scaleZ;
    t.throwRatio = object.throwRatio;
    t.projectionOpacity = object.projectionOpacity;
    t.lensShiftX = object.lensShiftX;
    t.lensShiftY = object.lensShiftY;
    t.resolutionWidth = object.resolutionWidth;
    t.resolutionHeight = object.resolutionHeight;
}

void D3D11SceneWidget::refreshTransformState()
{
    if (!hasCurrentObject())
        return;
    syncTransformState(objects[size_t(currentIndex)]);
    // For two or more objects the record describes the group: its pivot as position, no rotation
    // and unit scale. setTransformState reads later edits as differences from these neutral
    // values. The optics fields stay those of the current object.
    if (selectedIndices.size() >= 2) {
        const Vector3 pivot = selectionPivot();
        TransformState &t = cachedTransformState;
        t.positionX = pivot.x;
        t.positionY = pivot.y;
        t.positionZ = pivot.z;
        t.rotationX = t.rotationY = t.rotationZ = 0.0f;
        t.scale = t.scaleX = t.scaleY = t.scaleZ = 1.0f;
    }
}

// The card is drawn from resolution, throw ratio, colour and the text flag. A change of opacity or
// lens shift therefore needs no new card, which is why setTransformState does not mark it stale
// for those.
void D3D11SceneWidget::refreshProjectorInfoCard(GuideObject &object) const
{
    object.image = projectorInfoCardImage(object.resolutionWidth, object.resolutionHeight, object.throwRatio,
                                          object.projectorColor, object.projectorInfoTextVisible);
    object.textureDirty = true;
}

void D3D11SceneWidget::setTransformState(const TransformState &input)
{
    if (!showObjects || !hasCurrentObject())
        return;
    // The optics are clamped before any comparison, so a request beyond a limit the cache already
    // holds counts as no change: a throw ratio of 12 becomes 10 and equals a cached 10.
    TransformState state = input;
    state.throwRatio = std::clamp(state.throwRatio, 0.1f, 10.0f);
    state.projectionOpacity = std::clamp(state.projectionOpacity, 0.0f, 1.0f);
    state.lensShiftX = std::clamp(state.lensShiftX, -100.0f, 100.0f);
    state.lensShiftY = std::clamp(state.lensShiftY, -100.0f, 100.0f);
    state.resolutionWidth = std::clamp(state.resolutionWidth, 1, 16384);
    state.resolutionHeight = std::clamp(state.resolutionHeight, 1, 16384);

    const bool allProjectors = areAllSelectedProjectors();
    const bool allCameras = areAllSelectedCameras();
    TransformState &cache = cachedTransformState;
    // These flags compare the request with the cached record, not with each object. In a group
    // edit only the optics that were actually edited are spread, and objects keep their own values
    // for the rest.
    const bool throwChanged = differsBy(state.throwRatio, cache.throwRatio, 1e-5f);
    const bool opacityChanged = differsBy(state.projectionOpacity, cache.projectionOpacity, 1e-5f);
    const bool lensXChanged = differsBy(state.lensShiftX, cache.lensShiftX, 1e-5f);
    const bool lensYChanged = differsBy(state.lensShiftY, cache.lensShiftY, 1e-5f);
    const bool widthChanged = state.resolutionWidth != cache.resolutionWidth;
    const bool heightChanged = state.resolutionHeight != cache.resolutionHeight;

    // Whether an object of the selection would take a value it does not hold yet.
    const auto pending = [&](bool withLensShift) {
        // An object whose info card is missing also counts as pending, even when no value changed,
        // so that setting the same state again can still create the card.
        for (int index : selectedObjectIndices()) {
            const GuideObject &o = objects[size_t(index)];
            if ((throwChanged && differsBy(o.throwRatio, state.throwRatio, 1e-4f))
                || (opacityChanged && differsBy(o.projectionOpacity, state.projectionOpacity, 1e-4f))
                || (withLensShift && lensXChanged && differsBy(o.lensShiftX, state.lensShiftX, 1e-4f))
                || (withLensShift && lensYChanged && differsBy(o.lensShiftY, state.lensShiftY, 1e-4f))
                || (widthChanged && o.resolutionWidth != state.resolutionWidth)
                || (heightChanged && o.resolutionHeight != state.resolutionHeight)
                || (o.projectorSource == -1 && o.image.isNull()))
                return true;
        }
        return false;
    };
    const bool projectorUpdate = allProjectors && pending(true);
    // Cameras need a real change of throw, opacity or resolution before the objects are looked at;
    // a missing card alone is not enough. Lens shift is left out for them.
    const bool cameraUpdate = allCameras && (throwChanged || opacityChanged || widthChanged || heightChanged)
                              && pending(false);

    // The uniform scale is not compared. It is always derived below as the mean of the three axes,
    // so a caller that changes only that field changes nothing.
    const bool transformSame =
        !differsBy(state.positionX, cache.positionX, 1e-5f) && !differsBy(state.positionY, cache.positionY, 1e-5f)
        && !differsBy(state.positionZ, cache.positionZ, 1e-5f) && !differsBy(state.rotationX, cache.rotationX, 1e-5f)
        && !differsBy(state.rotationY, cache.rotationY, 1e-5f) && !differsBy(state.rotationZ, cache.rotationZ, 1e-5f)
        && !differsBy(state.scaleX, cache.scaleX, 1e-5f) && !differsBy(state.scaleY, cache.scaleY, 1e-5f)
        && !differsBy(state.scaleZ, cache.scaleZ, 1e-5f);
    const bool opticsSame = !throwChanged && !opacityChanged && !lensXChanged && !lensYChanged && !widthChanged
                            && !heightChanged;
    // Leaving before recordUndoState keeps an edit without effect from adding an undo step.
    if (transformSame && opticsSame && !projectorUpdate && !cameraUpdate)
        return;

    const float scaleX = std::clamp(state.scaleX, 0.0f, 900.0f);
    const float scaleY = std::clamp(state.scaleY, 0.0f, 900.0f);
    const float scaleZ = std::clamp(state.scaleZ, 0.0f, 900.0f);
    if (selectedIndices.size() < 2) {
        // The undo state is recorded before the cache or the object is touched.
        recordUndoState();
        const GuideObject &object = objects[size_t(currentIndex)];
        cache.positionX = state.positionX;
        cache.positionY = state.positionY;
        cache.positionZ = state.positionZ;
        cache.rotationX = state.rotationX;
        cache.rotationY = state.rotationY;
        cache.rotationZ = state.rotationZ;
        cache.scaleX = scaleX;
        cache.scaleY = scaleY;
        cache.scaleZ = scaleZ;
        cache.scale = (scaleX + scaleY + scaleZ) / 3.0f;
        cache.throwRatio = state.throwRatio;
        cache.projectionOpacity = state.projectionOpacity;
        cache.lensShiftX = state.lensShiftX;
        cache.lensShiftY = state.lensShiftY;
        cache.resolutionWidth = state.resolutionWidth;
        cache.resolutionHeight = state.resolutionHeight;
        // The object still holds its old position here, so the differences are the move being
        // made. The cache must already hold the requested position, because snapping measures from
        // it and corrects it; only then is the record written to the object.
        snapMoveToObjects(state.positionX - object.positionX, state.positionY - object.positionY,
                          state.positionZ - object.positionZ);
        applyTransformStateToCurrent();
    } else {
        recordUndoState();
        // In a group the cached position is the pivot that the previous edit or refresh left, so
        // it has to match where the selection stands now.
        const Vector3 oldPivot{cache.positionX, cache.positionY, cache.positionZ};
        const Vector3 newPivot{state.positionX, state.positionY, state.positionZ};
        // Scaling is relative to the last applied group scale: going from a cached 2 to 3
        // multiplies each object by 1.5. The floor prevents a division by zero after an axis was
        // scaled to 0.
        const float rx = scaleX / std::max(cache.scaleX, 0.0001f);
        const float ry = scaleY / std::max(cache.scaleY, 0.0001f);
        const float rz = scaleZ / std::max(cache.scaleZ, 0.0001f);
        const float dx = state.rotationX - cache.rotationX, dy = state.rotationY - cache.rotationY,
                    dz = state.rotationZ - cache.rotationZ;
        const Matrix4x4 rotation = rotationMatrixFromEuler(dx, dy, dz);
        for (int index : selectedObjectIndices()) {
            GuideObject &o = objects[size_t(index)];
            // Each offset from the old pivot is scaled, then rotated, then set down at the new
            // pivot. With the pivot staying at x = 1, a ratio of 1.5 and no rotation, an object at
            // x = 3 has its offset of 2 stretched to 3 and lands at x = 4.
            const Vector3 offset{(o.positionX - oldPivot.x) * rx, (o.positionY - oldPivot.y) * ry,
                                 (o.positionZ - oldPivot.z) * rz};
            const Vector3 moved = transformVector(offset, rotation);
            o.positionX = moved.x + newPivot.x;
            o.positionY = moved.y + newPivot.y;
            o.positionZ = moved.z + newPivot.z;
            o.rotationX += dx;
            o.rotationY += dy;
            o.rotationZ += dz;
            o.scaleX = std::clamp(o.scaleX * rx, 0.0f, 900.0f);
            o.scaleY = std::clamp(o.scaleY * ry, 0.0f, 900.0f);
            o.scaleZ = std::clamp(o.scaleZ * rz, 0.0f, 900.0f);
            o.uniformScale = (o.scaleX + o.scaleY + o.scaleZ) / 3.0f;
            // Optics are spread only when the whole selection is of one sort, all projectors (kind
            // 3) or all cameras (kind 4). A mixed selection is only moved, turned and scaled.
            if ((allProjectors || allCameras) && (o.kind == 3 || o.kind == 4)) {
                bool changed = false;
                bool cardStale = false;
                // The last argument tells whether the value appears on the info card, so only such
                // a change makes the card stale. Differences within the tolerance are still
                // written but count as no change.
                const auto copy = [&](bool flag, float &field, float value, bool card) {
                    if (!flag)
                        return;
                    if (differsBy(field, value, 1e-4f)) {
                        changed = true;
                        cardStale |= card;
                    }
                    field = value;
                };
                // Both resolution values are printed on the card, so any difference makes it
                // stale.
                const auto copyInt = [&](bool flag, int &field, int value) {
                    if (!flag)
                        return;
                    if (field != value)
                        changed = cardStale = true;
                    field = value;
                };
                copy(throwChanged, o.throwRatio, state.throwRatio, true);
                copy(opacityChanged, o.projectionOpacity, state.projectionOpacity, false);
                if (allProjectors) {
                    copy(lensXChanged, o.lensShiftX, state.lensShiftX, false);
                    copy(lensYChanged, o.lensShiftY, state.lensShiftY, false);
                }
                copyInt(widthChanged, o.resolutionWidth, state.resolutionWidth);
                copyInt(heightChanged, o.resolutionHeight, state.resolutionHeight);
                const bool missingCard = o.projectorSource == -1 && o.image.isNull();
                // A card is drawn only for objects whose projectorSource is -1; with another
                // source the image must not be overwritten by a card.
                if ((changed || missingCard) && o.projectorSource == -1 && (cardStale || o.image.isNull()))
                    refreshProjectorInfoCard(o);
            }
        }
        // Labels are refreshed in a second pass, once all selected objects hold their new
        // transforms.
        for (int index : selectedObjectIndices()) {
            updateObjectLabel(objects[size_t(index)]);
            objects[size_t(index)].labelQuadsDirty = true;
        }
        // The cache takes the new pivot, rotation and scale instead of returning to neutral, so
        // the next edit is measured from here. Typing a rotation of 30 and then 45 turns the group
        // by a further 15, not by 45.
        cache.positionX = newPivot.x;
        cache.positionY = newPivot.y;
        cache.positionZ = newPivot.z;
        setCachedSelectionPivot(newPivot);
        cache.rotationX = state.rotationX;
        cache.rotationY = state.rotationY;
        cache.rotationZ = state.rotationZ;
        cache.scaleX = scaleX;
        cache.scaleY = scaleY;
        cache.scaleZ = scaleZ;
        cache.scale = (scaleX + scaleY + scaleZ) / 3.0f;
        if (allProjectors || allCameras) {
            cache.throwRatio = state.throwRatio;
            cache.projectionOpacity = state.projectionOpacity;
            cache.resolutionWidth = state.resolutionWidth;
            cache.resolutionHeight = state.resolutionHeight;
            if (allProjectors) {
                cache.lensShiftX = state.lensShiftX;
                cache.lensShiftY = state.lensShiftY;
            }
        }
        if (cameraUpdate)
            invalidateRenderCaches();
        sceneGeometryDirty = true;
    }
    notifyTransformState(true);
    requestRender();
}

// Writes the cached record to the current object and marks what depends on it. It returns at once
// for a group, whose record holds a pivot and relative values that must never be copied into one
// object.
void D3D11SceneWidget::applyTransformStateToCurrent()
{
    if (selectedIndices.size() >= 2 || !hasCurrentObject())
        return;
    GuideObject &o = objects[size_t(currentIndex)];
    const TransformState &t = cachedTransformState;
    const bool projectorOrCamera = o.kind == 3 || o.kind == 4;
    // All change flags are taken before the copy below; afterwards object and record agree and
    // nothing would be seen as changed.
    const bool scaleChanged = scaleDiffers(o.scaleX, t.scaleX) || scaleDiffers(o.scaleY, t.scaleY);
    const bool resolutionChanged =
        projectorOrCamera && (o.resolutionWidth != t.resolutionWidth || o.resolutionHeight != t.resolutionHeight);
    const bool throwChanged = projectorOrCamera && differsBy(o.throwRatio, t.throwRatio, 1e-4f);
    // Opacity is not part of this test, so a change of opacity alone leaves the render caches
    // valid.
    const bool cachesStale =
        differsBy(o.positionX, t.positionX, 1e-5f) || differsBy(o.positionY, t.positionY, 1e-5f)
        || differsBy(o.positionZ, t.positionZ, 1e-5f) || differsBy(o.rotationX, t.rotationX, 1e-5f)
        || differsBy(o.rotationY, t.rotationY, 1e-5f) || differsBy(o.rotationZ, t.rotationZ, 1e-5f)
        || differsBy(o.scaleX, t.scaleX, 1e-5f) || differsBy(o.scaleY, t.scaleY, 1e-5f)
        || differsBy(o.scaleZ, t.scaleZ, 1e-5f) || resolutionChanged || throwChanged
        || (projectorOrCamera
            && (differsBy(o.lensShiftX, t.lensShiftX, 1e-4f) || differsBy(o.lensShiftY, t.lensShiftY, 1e-4f)));
    o.positionX = t.positionX;
    o.positionY = t.positionY;
    o.positionZ = t.positionZ;
    o.rotationX = t.rotationX;
    o.rotationY = t.rotationY;
    o.rotationZ = t.rotationZ;
    o.uniformScale = t.scale;
    o.scaleX = t.scaleX;
    o.scaleY = t.scaleY;
    o.scaleZ = t.scaleZ;
    // Planes, cylinder walls and horseshoes keep these as the optics of their projector layout.
    o.throwRatio = t.throwRatio;
    // The limits are applied again because the record can also be filled straight from an object
    // by syncTransformState, without passing the clamps of setTransformState.
    o.projectionOpacity = std::clamp(t.projectionOpacity, 0.0f, 1.0f);
    o.lensShiftX = std::clamp(t.lensShiftX, -100.0f, 100.0f);
    o.lensShiftY = std::clamp(t.lensShiftY, -100.0f, 100.0f);
    o.resolutionWidth = t.resolutionWidth;
    o.resolutionHeight = t.resolutionHeight;
    // The card is redrawn only when something printed on it changed or when there is none yet.
    if (projectorOrCamera && o.projectorSource == -1 && (resolutionChanged || throwChanged || o.image.isNull()))
        refreshProjectorInfoCard(o);
    updateObjectLabel(o);
    if (scaleChanged) {
        o.labelQuadsDirty = true;
        sceneGeometryDirty = true;
    }
    if (cachesStale)
        invalidateRenderCaches();
}

void D3D11SceneWidget::resetSelectedTransforms()
{
    if (!showObjects || !hasCurrentObject())
        return;
    recordUndoState();
    if (selectedIndices.size() < 2) {
        const GuideObject &object = objects[size_t(currentIndex)];
        TransformState &t = cachedTransformState;
        t.positionX = 0.0f;
        // An object centred on its origin is raised by half its height so that its lower edge
        // rests on y = 0: a half height of 1.5 gives y = 1.5. One with a bottom pivot stays at 0,
        // since its lift is part of the matrix.
        t.positionY = object.pivotBottomCenter ? 0.0f : cachedHalfHeight;
        t.positionZ = 0.0f;
        t.rotationX = t.rotationY = t.rotationZ = 0.0f;
        t.scale = t.scaleX = t.scaleY = t.scaleZ = 1.0f;
        // Cameras reset to their 35 mm lens, as they do when reset together.
        t.throwRatio = object.kind == 4 ? kCameraThrowRatio : 1.0f;
        t.projectionOpacity = 1.0f;
        t.lensShiftX = t.lensShiftY = 0.0f;
        t.resolutionWidth = 1920;
        t.resolutionHeight = 1200;
        applyTransformStateToCurrent();
    } else {
        // The group branch writes the objects directly, because applyTransformStateToCurrent
        // refuses to work on a group.
        for (int index : selectedObjectIndices()) {
            GuideObject &o = objects[size_t(index)];
            o.positionX = 0.0f;
            o.positionY = o.pivotBottomCenter ? 0.0f : o.halfHeight;
            o.positionZ = 0.0f;
            o.rotationX = o.rotationY = o.rotationZ = 0.0f;
            o.uniformScale = o.scaleX = o.scaleY = o.scaleZ = 1.0f;
            if (o.kind == 3 || o.kind == 4) {
                o.throwRatio = o.kind == 3 ? 1.0f : kCameraThrowRatio;
                o.projectionOpacity = 1.0f;
                if (o.kind == 3)
                    o.lensShiftX = o.lensShiftY = 0.0f;
                o.resolutionWidth = 1920;
                o.resolutionHeight = 1200;
                if (o.projectorSource == -1)
                    refreshProjectorInfoCard(o);
            }
            updateObjectLabel(o);
            o.labelQuadsDirty = true;
        }
        sceneGeometryDirty = true;
        // This has to follow the loop: it fills the record from the objects, so the panel gets the
        // pivot of the reset positions with neutral rotation and scale.
        refreshTransformState();
    }
    notifyTransformState(true);
    requestRender();
}

bool D3D11SceneWidget::areAllSelectedProjectors() const
{
    // The empty selection is ruled out first because all_of is true for an empty range, which
    // would report projectors where nothing is selected.
    if (!showObjects || selectedIndices.empty())
        return false;
    return std::all_of(selectedIndices.begin(), selectedIndices.end(),
                       [this](int i) { return isValidObjectIndex(i) && objects[size_t(i)].kind == 3; });
}

bool D3D11SceneWidget::areAllSelectedCameras() const
{
    if (!showObjects || selectedIndices.empty())
        return false;
    // A single index that is no longer valid makes the answer false and is tested before it is
    // used to reach into the objects.
    return std::all_of(selectedIndices.begin(), selectedIndices.end(),
                       [this](int i) { return isValidObjectIndex(i) && objects[size_t(i)].kind == 4; });
}

// An invalid index or any kind other than projector and camera gives a default QSize, which is not
// valid. Real answers are at least 1 by 1, so callers can tell the two apart.
QSize D3D11SceneWidget::projectorResolution(int index) const
{
    if (!isValidObjectIndex(index))
        return QSize();
    const GuideObject &o = objects[size_t(index)];
    if (o.kind != 3 && o.kind != 4)
        return QSize();
    return QSize(std::max(1, o.resolutionWidth), std::max(1, o.resolutionHeight));
}

QSize D3D11SceneWidget::projectorSourceImageSize(int index) const
{
    if (!isValidObjectIndex(index))
        return QSize();
    const GuideObject &o = objects[size_t(index)];
    if (o.kind != 3 && o.kind != 4)
        return QSize();
    // The sources are tried in order: the image in memory, the guide texture, the object's own
    // texture, and finally the set resolution, again at least 1 by 1.
    if (!o.image.isNull())
        return o.image.size();
    if (o.guideTexture && o.guideTexture->isValid())
        return o.guideTexture->size;
    const gpu::Texture2DDesc desc = o.texture.desc();
    if (o.texture && desc.width > 0 && desc.height > 0)
        return QSize(desc.width, desc.height);
    return QSize(std::max(1, o.resolutionWidth), std::max(1, o.resolutionHeight));
}

// Looks up a distance kept per object and works it out through sceneThrowDistance only when
// needed. Kinds without a beam get a fixed 8.
float D3D11SceneWidget::projectorThrowDistance(const GuideObject &object) const
{
    if (object.kind != 3 && object.kind != 4)
        return 8.0f;
    float *kept = nullptr;
    // Kept values are used only if the table matches the objects in number and the argument is an
    // element of that array, since its address gives the slot. A copy of an object is computed
    // afresh each time.
    if (!objects.empty() && frameThrowDistances.size() == objects.size() && &object >= objects.data()
        && &object < objects.data() + objects.size()) {
        kept = &frameThrowDistances[size_t(&object - objects.data())];
        // A negative entry means not computed yet, so entries must be set negative again when the
        // scene changes.
        if (*kept >= 0.0f)
            return *kept;
    }
    const float distance = sceneThrowDistance(object);
    if (kept)
        *kept = distance;
    return distance;
}

// Finds how far the beam must reach to pass the other visible objects. Their sample points are
// taken into this object's local frame, where ahead is negative z, and the farthest one decides.
// Sideways position is ignored, so objects beside the beam lengthen it too.
float D3D11SceneWidget::sceneThrowDistance(const GuideObject &object) const
{
    // The starting length is 28 half widths but at least 8: a half width of 0.5 gives 14, one of
    // 0.2 gives 8.
    float d = std::max(8.0f, 28.0f * std::max(0.1f, object.halfWidth));
    std::vector<Vector3> points;
    for (const GuideObject &other : objects) {
        if (&other == &object || !other.visible)
            continue;
        points.clear();
        switch (other.kind) {
        case 3:
            appendSampleBox(points, other.halfWidth, other.halfHeight, other.bodyMarkerSize());
            break;
        case 4:
            appendSampleBox(points, other.halfWidth, other.halfHeight, std::max(0.01f, other.halfDepth));
            break;
        case 5:
        case 6:
            appendSampleBox(points, other.halfWidth, other.halfHeight, other.halfDepth);
            break;
        case 2: {
            const float a = std::clamp(other.cylinderAngle, 1.0f, 360.0f) * std::numbers::pi_v<float> / 180.0f;
            // The full width is the arc length, so dividing by the angle gives the radius. A half
            // width of 3.1416 at 180 degrees gives 6.2832 / 3.1416 = 2.
            const float r = std::max(0.05f, 2.0f * other.halfWidth / std::max(a, 0.001f));
            // Seventeen steps run across the arc from -a/2 to a/2, each adding a point on the
            // upper and the lower edge. The middle step lies at z = -r.
            for (int i = 0; i <= 16; ++i) {
                const float t = -a / 2.0f + float(i) * a / 16.0f;
                points.push_back({r * std::sin(t), other.halfHeight, -r * std::cos(t)});
                points.push_back({r * std::sin(t), -other.halfHeight, -r * std::cos(t)});
            }
            break;
        }
        case 0:
        case 1: {
            const float w = std::max(other.halfWidth, 0.001f), h = std::max(other.halfHeight, 0.001f);
            points.insert(points.end(), {{-w, -h, 0.0f}, {w, -h, 0.0f}, {w, h, 0.0f}, {-w, h, 0.0f}, {0.0f, 0.0f, 0.0f}});
            break;
        }
        default:
            // This continues the object loop, not the switch, so other kinds do not affect the
            // distance.
            continue;
        }
        const Matrix4x4 model = modelMatrix(other);
        for (const Vector3 &point : points) {
            const Vector3 local = worldToObjectLocal(transformPoint(point, model), object);
            // Points behind the object are skipped. The margin of 2 carries the beam past the
            // surface: a point at local z = -20 asks for 22.
            if (local.z < 0.0f)
                d = std::max(d, -local.z + 2.0f);
        }
    }
    return std::clamp(d, 8.0f, 500.0f);
}

float D3D11SceneWidget::currentCameraFocalLength() const
{
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 4)
        return 35.0f;
    // The ratio is limited first and the resulting length second, so the ends are cut: 0.1 gives
    // 3.6 and is raised to 8, 10 gives 360 and is lowered to 300.
    return std::clamp(36.0f * std::clamp(objects[size_t(currentIndex)].throwRatio, 0.1f, 10.0f), 8.0f, 300.0f);
}

// Builds the matrix from the cached record rather than the object, so snapping can see where a
// move would end before the object is changed. The order is scale, rotation, translation, with the
// translation in the fourth row.
Matrix4x4 D3D11SceneWidget::transformStateMatrix() const
{
    const TransformState &t = cachedTransformState;
    const GuideObject *object = currentObject();
    Matrix4x4 m;
    m.m[0][0] = t.scaleX;
    m.m[1][1] = t.scaleY;
    m.m[2][2] = t.scaleZ;
    // The lift goes in before the rotation so that it turns with the object and the bottom stays
    // the pivot. With a half height of 1 and scaleY 2 it is 2, which brings the lower edge from -2
    // to 0. Projectors are not lifted.
    if (object && object->kind != 3 && object->pivotBottomCenter)
        m.m[3][1] = cachedHalfHeight * t.scaleY; // the lift, taken through the scale
    m = multiplyMatrices(m, rotationMatrixFromEuler(t.rotationX, t.rotationY, t.rotationZ));
    m.m[3][0] += t.positionX;
    m.m[3][1] += t.positionY;
    m.m[3][2] += t.positionZ;
    return m;
}

// Corrects a move that the cached record already contains; the arguments are the size of that
// move. It changes only the cached position and moveSnap, so the caller still has to apply the
// record. Between calls moveSnap remembers the point a corner is held at.
void D3D11SceneWidget::snapMoveToObjects(float dx, float dy, float dz)
{
    if (!(snapToObjects || shiftHeldForEditing()) || !showObjects || !hasCurrentObject()) {
        moveSnap = MoveSnapState();
        return;
    }
    if (std::fabs(dx) <= 1e-5f && std::fabs(dy) <= 1e-5f && std::fabs(dz) <= 1e-5f)
        return;
    // The largest part of the move picks the axis, and on a tie x goes before y and y before z. A
    // move of (0.3, -0.5, 0.1) gives axis 1 and direction -1.
    int axis = 0;
    if (std::fabs(dy) > std::fabs(dx))
        axis = 1;
    if (std::fabs(dz) > std::max(std::fabs(dx), std::fabs(dy)))
        axis = 2;
    const float delta = axis == 0 ? dx : axis == 1 ? dy : dz;
    if (std::fabs(delta) <= 1e-5f)
        return;
    const int direction = delta > 0.0f ? 1 : -1;
    // Turning to another axis or back the other way releases the hold at once, and the call goes
    // on to look for a new target.
    if (axis != moveSnap.axis || direction != moveSnap.direction) {
        moveSnap.snapped = false;
        moveSnap.travel = 0.0f;
    }

    TransformState &t = cachedTransformState;
    const auto moveBy = [&t](const Vector3 &v) {
        t.positionX += v.x;
        t.positionY += v.y;
        t.positionZ += v.z;
    };
    const GuideObject &moving = objects[size_t(currentIndex)];
    // The corners are those after the move, because the matrix comes from the record while the
    // object still has its old position.
    const std::array<Vector3, 4> moved = rectangleCorners(moving.halfWidth, moving.halfHeight, transformStateMatrix());

    if (moveSnap.snapped) {
        const Vector3 target = moveSnap.target;
        const Vector3 *nearest = &moved[0];
        for (const Vector3 &corner : moved)
            if (distance(corner, target) < distance(*nearest, target))
                nearest = &corner;
        // While held, the lengths of the moves add up and the corner is pulled back to the target
        // each time. With steps of 0.08 the object stays put at 0.08 and 0.16 and breaks away at
        // 0.24, past the limit of 0.2.
        moveSnap.travel += std::fabs(delta);
        if (moveSnap.travel > 0.2f) {
            // Break away: past the target by a little more than the capture distance.
            Vector3 beyond = target;
            const float step = 0.201f * float(direction);
            (axis == 0 ? beyond.x : axis == 1 ? beyond.y : beyond.z) += step;
            moveBy({beyond.x - nearest->x, beyond.y - nearest->y, beyond.z - nearest->z});
            moveSnap = MoveSnapState();
        } else {
            moveBy({target.x - nearest->x, target.y - nearest->y, target.z - nearest->z});
        }
        return;
    }

    // p is where the corner ended, so p - delta is where it began. A target counts if it is not
    // behind that start, even when the move has overshot it: ending at 2.0 after a move of 0.3, a
    // target at 1.85 qualifies and one at 1.6 does not.
    const auto ahead = [&](float q, float p) {
        return direction > 0 ? q >= p - delta - 1e-5f : q <= p - delta + 1e-5f;
    };
    // The moving object, hidden ones and the rest of the selection are never targets, nor are
    // cameras, which fall to the default case. Kinds 0 and 1 count only when they have image
    // content.
    const auto isCandidate = [&](int index) {
        const GuideObject &o = objects[size_t(index)];
        if (index == currentIndex || !o.visible
            || std::find(selectedIndices.begin(), selectedIndices.end(), index) != selectedIndices.end())
            return false;
        switch (o.kind) {
        case 0:
        case 1:
            return o.hasImageContent();
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
            return true;
        default:
            return false;
        }
    };
    bool found = false;
    float best = std::numeric_limits<float>::max();
    Vector3 bestFrom, bestTo;
    // Keeps the closest pair within the capture distance of 0.2. The comparison is strict, so of
    // equally close pairs the first one found wins.
    const auto consider = [&](const Vector3 &p, const Vector3 &q) {
        const float d = distance(p, q);
        if (ahead(transformComponent(q, axis), transformComponent(p, axis)) && d <= 0.2f && d < best) {
            best = d;
            bestFrom = p;
            bestTo = q;
            found = true;
        }
    };
    // The corners are kept because the stacking step below goes through the same objects again.
    std::vector<std::array<Vector3, 4>> others;
    for (int index = 0; index < int(objects.size()); ++index) {
        if (!isCandidate(index))
            continue;
        const GuideObject &o = objects[size_t(index)];
        others.push_back(rectangleCorners(o.halfWidth, o.halfHeight, modelMatrix(o)));
        for (const Vector3 &p : moved)
            for (const Vector3 &q : others.back())
                consider(p, q);
    }

    // Stacking is tried only for a mainly vertical move that brought no corner close to another
    // corner, so corner matches take precedence.
    if (!found && axis == 1) {
        // Stacking: the moved object's top or bottom meets another's bottom or top.
        float minX = moved[0].x, maxX = minX, minZ = moved[0].z, maxZ = minZ, lowY = moved[0].y, highY = lowY;
        for (const Vector3 &p : moved) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
            lowY = std::min(lowY, p.y), highY = std::max(highY, p.y);
        }
        for (const auto &corners : others) {
            float oMinX = corners[0].x, oMaxX = oMinX, oMinZ = corners[0].z, oMaxZ = oMinZ, oLow = corners[0].y,
                  oHigh = oLow;
            for (const Vector3 &q : corners) {
                oMinX = std::min(oMinX, q.x), oMaxX = std::max(oMaxX, q.x);
                oMinZ = std::min(oMinZ, q.z), oMaxZ = std::max(oMaxZ, q.z);
                oLow = std::min(oLow, q.y), oHigh = std::max(oHigh, q.y);
            }
            // The footprints, taken as world-aligned bounds in x and z, must overlap or touch. The
            // small tolerance matters because an upright rectangle can have no extent at all along
            // one of these axes.
            if (maxX < oMinX - 1e-5f || minX > oMaxX + 1e-5f || maxZ < oMinZ - 1e-5f || minZ > oMaxZ + 1e-5f)
                continue;
            // All four pairings of heights are tried, so a lower edge can also line up with
            // another lower edge. Moving down by 0.3 to a low edge of 1.1 above a top at 1.0
            // leaves a gap of 0.1, and the object drops onto it.
            for (float h : {lowY, highY}) {
                for (float i : {oLow, oHigh}) {
                    if (!ahead(i, h) || std::fabs(h - i) > 0.2f)
                        continue;
                    const Vector3 *nearest = nullptr;
                    float nearestOutside = std::numeric_limits<float>::max();
                    for (const Vector3 &p : moved) {
                        if (std::fabs(p.y - h) > 1e-4f)
                            continue;
                        // The distance outside the other footprint is 0 on an axis where the
                        // corner lies within it. Among the corners at height h, the one nearest
                        // the footprint becomes the contact point.
                        const float ox = p.x < oMinX ? oMinX - p.x : p.x > oMaxX ? p.x - oMaxX : 0.0f;
                        const float oz = p.z < oMinZ ? oMinZ - p.z : p.z > oMaxZ ? p.z - oMaxZ : 0.0f;
                        const float outside = ox * ox + oz * oz;
                        if (outside < nearestOutside) {
                            nearestOutside = outside;
                            nearest = &p;
                        }
                    }
                    // The target keeps the corner's own x and z, so a stacking snap shifts the
                    // object only vertically.
                    if (nearest)
                        consider(*nearest, {nearest->x, i, nearest->z});
                }
            }
        }
    }

    if (!found) {
        moveSnap = MoveSnapState();
        return;
    }
    // The whole difference is applied, so a corner snap may also shift the object off the axis of
    // the move, by up to 0.2 in total.
    moveBy({bestTo.x - bestFrom.x, bestTo.y - bestFrom.y, bestTo.z - bestFrom.z});
    // From here on, further moves in this axis and direction are held at the target until their
    // summed length exceeds 0.2.
    moveSnap.snapped = true;
    moveSnap.axis = axis;
    moveSnap.direction = direction;
    moveSnap.target = bestTo;
    moveSnap.travel = 0.0f;
}
