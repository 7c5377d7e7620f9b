// Whether projectors show their projection and projectors and cameras their frustum: for
// a selection of only projectors or only cameras all of them, else the current one.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneObject.h"

namespace {

bool isProjectorOrCamera(const D3D11SceneWidget::GuideObject &object)
{
    return object.kind == 3 || object.kind == 4;
}

} // namespace

// Sets the flag on the whole selection or on the current object and reports which it was:
// 0 nothing changed, 1 the selection, 2 the current object.
template <typename Flag>
static int setDisplayFlag(std::vector<D3D11SceneWidget::GuideObject> &objects, const std::vector<int> &selection,
                          bool wholeSelection, D3D11SceneWidget::GuideObject *current, bool value, Flag flag,
                          D3D11SceneWidget &view)
{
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
    if (!current || !isProjectorOrCamera(*current) || current->*flag == value)
        return 0;
    view.recordUndoState();
    current->*flag = value;
    return 2;
}

void D3D11SceneWidget::setProjectionVisible(bool visible)
{
    const bool whole = areAllSelectedProjectors() || areAllSelectedCameras();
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
    if (changed == 1) {
        if (!batchUpdate && transformStateChangedCallback)
            transformStateChangedCallback(cachedTransformState);
    } else {
        notifyTransformState(false);
    }
    requestRender();
}
