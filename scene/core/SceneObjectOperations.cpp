// Operations on the object list as a whole: clearing, deleting the selection,
// duplicating, pasting, removing a range, and the display names of the objects.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneObject.h"
#include "scene/core/SceneUndo.h"

#include <algorithm>
#include <functional>

namespace {

bool nameTaken(const std::vector<D3D11SceneWidget::GuideObject> &objects, const QString &name)
{
    return std::any_of(objects.begin(), objects.end(),
                       [&name](const D3D11SceneWidget::GuideObject &object) { return object.name == name; });
}

// "<base> Copy", then "<base> Copy 2", 3, ... until no object has it.
QString firstFreeCopyName(const std::vector<D3D11SceneWidget::GuideObject> &objects, const QString &base)
{
    QString candidate = QStringLiteral("%1 Copy").arg(base);
    for (int n = 2; nameTaken(objects, candidate); ++n)
        candidate = QStringLiteral("%1 Copy %2").arg(base).arg(n);
    return candidate;
}

// Keeps links pointing at the same objects when objects before them go.
void relinkAfterRemoval(std::vector<D3D11SceneWidget::GuideObject> &objects, const std::vector<int> &removedAscending)
{
    for (D3D11SceneWidget::GuideObject &object : objects) {
        const int link = object.linkedSurfaceIndex;
        if (link < 0)
            continue;
        if (std::binary_search(removedAscending.begin(), removedAscending.end(), link)) {
            object.linkedSurfaceIndex = -1;
            continue;
        }
        object.linkedSurfaceIndex =
            link - int(std::lower_bound(removedAscending.begin(), removedAscending.end(), link) - removedAscending.begin());
    }
}

// A copy entering the scene builds its own GPU state on the next frame.
void prepareCopyForScene(D3D11SceneWidget::GuideObject &copy)
{
    copy.releaseGpuResources(false);
    copy.textureDirty = copy.hasImageTexture();
    copy.labelTexturesDirty = true;
    copy.labelQuadsDirty = true;
    copy.geometryDirty = true;
}

} // namespace

int D3D11SceneWidget::appendNewObject(GuideObject &&object)
{
    object.runtimeId = nextObjectRuntimeId();
    objects.push_back(std::move(object));
    sceneGeometryDirty = true;
    return int(objects.size()) - 1;
}

void D3D11SceneWidget::clearScene()
{
    if (!objects.empty())
        recordUndoState();
    lastImage = QImage();
    objects.clear();
    currentIndex = -1;
    selectedIndices.clear();
    hasSelection = false;
    cachedSelectionPivotValid = false;
    clearInteractionState();
    sceneGeometryDirty = true;
    if (!batchUpdate) {
        if (selectionChangedCallback)
            selectionChangedCallback(false);
        notifySceneChanged();
    }
    notifyTransformState(true);
    updateRenderTimer();
    refreshTuioReceivers();
    requestRender();
}

bool D3D11SceneWidget::deleteSelectedObjects()
{
    if (!showObjects || !hasCurrentObject())
        return false;
    const QString what = selectedIndices.size() < 2 ? currentObjectName()
                                                    : QStringLiteral("%1 objects").arg(selectedIndices.size());
    if (deleteConfirmationCallback && !deleteConfirmationCallback(what))
        return false;
    recordUndoState();
    std::vector<int> removed = selectedIndices.empty() ? std::vector<int>{currentIndex} : selectedIndices;
    selectObject(-1);
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    removed.erase(std::remove_if(removed.begin(), removed.end(),
                                 [this](int index) { return index < 0 || index >= int(objects.size()); }),
                  removed.end());
    const int smallest = removed.empty() ? 0 : removed.front();
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        objects.erase(objects.begin() + *it);
    relinkAfterRemoval(objects, removed);
    clearHoverState();
    sceneGeometryDirty = true;
    updateObjectGeometry();
    if (!objects.empty())
        selectObject(std::min(int(objects.size()) - 1, std::max(smallest - 1, 0)));
    notifySceneChanged();
    updateRenderTimer();
    requestRender();
    return true;
}

bool D3D11SceneWidget::duplicateCurrentObject()
{
    if (!showObjects || !hasCurrentObject())
        return false;
    applyTransformStateToCurrent();
    recordUndoState();
    const GuideObject &source = objects[size_t(currentIndex)];
    GuideObject copy = source;
    if (source.kind == 0 && source.sourceCode >= 0) {
        // The copy shows the same guide as a texture and no longer follows the guide tab.
        copy.kind = 1;
        copy.textureAssigned = true;
        copy.textureSource = source.sourceCode;
        copy.textureULines = source.guideULines;
        copy.textureVLines = source.guideVLines;
        copy.sourceCode = PlaneSourceCode;
        copy.guideULines = 0;
        copy.guideVLines = 0;
    }
    copy.name = firstFreeCopyName(objects, source.name.isEmpty() ? QStringLiteral("Object") : source.name);
    prepareCopyForScene(copy);
    const int index = appendNewObject(std::move(copy));
    redoStack.clear();
    clearHoverState();
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    selectObject(index);
    notifySceneChanged();
    updateRenderTimer();
    requestRender();
    return true;
}

bool D3D11SceneWidget::pasteClipboardPayload(const ClipboardCopy &clipboard)
{
    const ClipboardPayload *payload = clipboard.payload.data();
    if (!payload || clipboard.objectCount < 1 || payload->objects.empty())
        return false;
    applyTransformStateToCurrent();
    recordUndoState();
    const bool sameWidget = payload->sourceWidget == this;
    std::vector<int> pasted;
    pasted.reserve(payload->objects.size());
    for (const GuideObject &original : payload->objects) {
        GuideObject copy = original;
        const QString trimmed = original.name.trimmed();
        const QString base = trimmed.isEmpty() ? QStringLiteral("Object") : trimmed;
        const QString first = sameWidget ? QStringLiteral("%1 Copy").arg(base) : base;
        copy.name = nameTaken(objects, first) ? firstFreeCopyName(objects, base) : first;
        prepareCopyForScene(copy);
        pasted.push_back(appendNewObject(std::move(copy)));
    }

    // Calibration matches follow their targets: a pasted copy of the target, else an
    // object of the same name.
    for (int index : pasted) {
        GuideObject &projector = objects[size_t(index)];
        if (projector.kind != 3 || projector.calibrationMatches.empty())
            continue;
        std::vector<bool> done(projector.calibrationMatches.size(), false);
        for (std::size_t m = 0; m < projector.calibrationMatches.size(); ++m) {
            if (done[m])
                continue;
            const int targetIndex = projector.calibrationMatches[m].targetIndex;
            const QString targetName = projector.calibrationMatches[m].targetName.trimmed();
            int target = -1;
            const auto sourcePosition =
                std::find(payload->sourceIndices.begin(), payload->sourceIndices.end(), targetIndex);
            if (sourcePosition != payload->sourceIndices.end()) {
                target = pasted[size_t(sourcePosition - payload->sourceIndices.begin())];
            } else if (!targetName.isEmpty()) {
                for (std::size_t p = 0; p < payload->objects.size() && target < 0; ++p)
                    if (payload->objects[p].name.trimmed().compare(targetName, Qt::CaseInsensitive) == 0)
                        target = pasted[p];
                for (int i = 0; i < int(objects.size()) && target < 0; ++i)
                    if (objects[size_t(i)].name.trimmed().compare(targetName, Qt::CaseInsensitive) == 0)
                        target = i;
            }
            for (std::size_t k = m; k < projector.calibrationMatches.size(); ++k) {
                ProjectorCalibrationMatch &match = projector.calibrationMatches[k];
                if (match.targetIndex != targetIndex
                    || match.targetName.trimmed().compare(targetName, Qt::CaseInsensitive) != 0)
                    continue;
                done[k] = true;
                if (target >= 0 && showObjects) {
                    match.targetIndex = target;
                    match.targetName = objects[size_t(target)].name;
                }
            }
        }
    }

    redoStack.clear();
    clearHoverState();
    invalidateRenderCaches();
    invalidateProjectorFrustums();
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    const int position = payload->currentIndex;
    const int current = position >= 0 && position < int(pasted.size()) ? pasted[size_t(position)] : pasted.back();
    setSelection(pasted, current);
    notifySceneChanged();
    updateRenderTimer();
    requestRender();
    return true;
}

bool D3D11SceneWidget::removeObjects(int first, int count)
{
    if (first < 0 || count <= 0 || first >= int(objects.size()))
        return false;
    const int end = std::min(int(objects.size()), first + count);
    // The panel's pending values belong to the current object before indices shift; the
    // selection is then rebuilt from nothing, so no stale index reaches another object.
    applyTransformStateToCurrent();
    currentIndex = -1;
    std::vector<int> removed;
    for (int i = first; i < end; ++i)
        removed.push_back(i);
    relinkAfterRemoval(objects, removed);
    objects.erase(objects.begin() + first, objects.begin() + end);
    selectObject(std::min(int(objects.size()), first) - 1);
    clearHoverState();
    sceneGeometryDirty = true;
    if (direct3DReady)
        updateObjectGeometry();
    notifySceneChanged();
    updateRenderTimer();
    requestRender();
    return true;
}

int D3D11SceneWidget::removeObjectsOfIdentities(const std::vector<quint64> &identities)
{
    std::vector<int> indices;
    for (const quint64 identity : identities) {
        if (const int index = objectIndexOfIdentity(identity); index >= 0)
            indices.push_back(index);
    }
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // From the back, one run of neighbours at a time, so that no removal moves what is left.
    for (size_t i = 0; i < indices.size();) {
        size_t j = i + 1;
        while (j < indices.size() && indices[j] == indices[j - 1] - 1)
            ++j;
        removeObjects(indices[j - 1], int(j - i));
        i = j;
    }
    return int(indices.size());
}

QList<QString> D3D11SceneWidget::objectDisplayNames() const
{
    QList<QString> names;
    names.reserve(qsizetype(objects.size()));
    for (const GuideObject &object : objects) {
        if (!object.name.isEmpty()) {
            names.append(object.name);
            continue;
        }
        switch (object.kind) {
        case 0:
            names.append(QStringLiteral("Guide Image"));
            break;
        case 1:
            names.append(QStringLiteral("Plane"));
            break;
        case 3:
            names.append(QStringLiteral("Projector"));
            break;
        case 4:
            names.append(QStringLiteral("Camera"));
            break;
        case 6:
            names.append(QStringLiteral("OBJ"));
            break;
        case 7:
            names.append(QStringLiteral("DXF"));
            break;
        case 8:
            names.append(QStringLiteral("Curve"));
            break;
        case 9:
            names.append(QStringLiteral("Distance Measure"));
            break;
        case 10:
            names.append(QStringLiteral("Comment"));
            break;
        default:
            names.append(QStringLiteral("Object"));
            break;
        }
    }
    return names;
}
