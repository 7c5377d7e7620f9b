// The scene side of the 3D view tab's object list: icons, visibility, reordering by drag
// and the small index queries behind the panels and commands.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneObject.h"

#include <algorithm>

namespace {

int iconKind(const D3D11SceneWidget::GuideObject &o)
{
    switch (o.kind) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 9;
    case 4: return 10;
    case 5: return 11;
    case 6:
        if (o.isHorseshoe)
            return 3;
        if (o.isLShape)
            return 4;
        if (o.isDome)
            return 5;
        if (o.isSphere)
            return 6;
        if (o.isCirclePlane)
            return 7;
        return o.sourceFilePath.isEmpty() ? 8 : 12;
    case 7: return 13;
    case 8: return 14;
    case 9: return 15;
    case 10: return 16;
    default: return -1;
    }
}

} // namespace

std::vector<int> D3D11SceneWidget::objectListIconKinds() const
{
    std::vector<int> kinds;
    kinds.reserve(objects.size());
    for (const GuideObject &o : objects)
        if (const int icon = iconKind(o); icon >= 0)
            kinds.push_back(icon);
    return kinds;
}

std::vector<bool> D3D11SceneWidget::objectVisibilityFlags() const
{
    std::vector<bool> flags(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        flags[i] = objects[i].visible;
    return flags;
}

bool D3D11SceneWidget::setObjectVisible(int index, bool visible)
{
    if (!isValidObjectIndex(index) || objects[size_t(index)].visible == visible)
        return false;
    recordUndoState();
    objects[size_t(index)].visible = visible;
    finishVisibilityChange();
    return true;
}

void D3D11SceneWidget::finishVisibilityChange()
{
    invalidateRenderCaches();
    projectorTargetPairs.clear();
    updateRenderTimer();
    notifySceneChanged();
    notifyTransformState(true);
    requestRender();
}

bool D3D11SceneWidget::reorderObjects(const std::vector<int> &order)
{
    const int n = int(objects.size());
    if (order.empty() || int(order.size()) != n)
        return false;
    std::vector<int> newPosition(size_t(n), -1);
    bool moved = false;
    for (int j = 0; j < n; ++j) {
        const int old = order[size_t(j)];
        // Hidden objects are no valid indices, so a hidden scene is never reordered.
        if (!isValidObjectIndex(old) || newPosition[size_t(old)] >= 0)
            return false;
        newPosition[size_t(old)] = j;
        moved = moved || old != j;
    }
    if (!moved)
        return false;

    recordUndoState();
    std::vector<GuideObject> reordered;
    reordered.reserve(size_t(n));
    for (int old : order)
        reordered.push_back(std::move(objects[size_t(old)]));
    std::swap(objects, reordered);

    const auto remap = [&](int index) { return index >= 0 && index < n ? newPosition[size_t(index)] : -1; };
    currentIndex = remap(currentIndex);
    for (int &index : selectedIndices)
        index = remap(index);
    selectedIndices.erase(std::remove(selectedIndices.begin(), selectedIndices.end(), -1), selectedIndices.end());
    std::sort(selectedIndices.begin(), selectedIndices.end());
    selectedIndices.erase(std::unique(selectedIndices.begin(), selectedIndices.end()), selectedIndices.end());
    for (ObjectHandle *handle : {&activeDistanceHandle, &grabbedDistanceHandle, &activeCommentHandle})
        handle->object = remap(handle->object);
    for (CurvePointHandle *handle : {&activeCurvePoint, &draggedCurvePoint})
        handle->object = remap(handle->object);
    // The view keeps looking through the same projector.
    lookThroughIndex = remap(lookThroughIndex);
    for (GuideObject &o : objects)
        o.linkedSurfaceIndex = remap(o.linkedSurfaceIndex);
    // Cached frustums are found by object index: each stays with the projector it was built for.
    for (ProjectorFrustumCacheEntry &entry : frustumCache)
        entry.objectIndex = remap(entry.objectIndex);
    if (std::find(selectedIndices.begin(), selectedIndices.end(), currentIndex) == selectedIndices.end())
        currentIndex = selectedIndices.empty() ? -1 : selectedIndices.back();
    hasSelection = !selectedIndices.empty();

    mouseMode = 0;
    activeGizmoHandle = 0;
    dragStartStates.clear();
    projectorTargetPairs.clear();

    invalidateRenderCaches();
    notifySceneChanged();
    notifyTransformState(true);
    requestRender();
    return true;
}

std::vector<int> D3D11SceneWidget::projectorAndCameraIndices(int exceptIndex) const
{
    std::vector<int> indices;
    for (int i = 0; i < int(objects.size()); ++i)
        if ((objects[size_t(i)].kind == 3 || objects[size_t(i)].kind == 4) && i != exceptIndex)
            indices.push_back(i);
    return indices;
}
