// Layer undo and redo: whole snapshots of the layers and their selection in two stacks
// of at most 80 entries each.
#include "guidetab/GuideTab.h"

#include <QLineF>
#include <QTimer>

#include <cmath>

namespace {

constexpr int kLayerHistoryLimit = 80;
constexpr double kLayerTolerance = 1e-4;

bool nearlyEqual(double a, double b)
{
    return std::abs(a - b) < kLayerTolerance;
}

bool nearlySamePoint(const QPointF &a, const QPointF &b)
{
    return QLineF(a, b).length() < kLayerTolerance;
}

void appendBounded(QList<GuideLayerUndoState> &stack, const GuideLayerUndoState &state)
{
    stack.append(state);
    while (stack.size() > kLayerHistoryLimit)
        stack.removeFirst();
}

} // namespace

bool GuideTab::isSameGuideImageObject(const GuideImageObject &a, const GuideImageObject &b)
{
    if (a.type != b.type || a.file_path != b.file_path || a.name != b.name)
        return false;
    const double numbersA[] = {a.center_x, a.center_y, a.width, a.height, a.base_width,
                               a.base_height, a.rotation_degrees, a.opacity, a.corner_radius,
                               a.crop_left, a.crop_top, a.crop_right, a.crop_bottom,
                               a.mask_wireframe_thickness};
    const double numbersB[] = {b.center_x, b.center_y, b.width, b.height, b.base_width,
                               b.base_height, b.rotation_degrees, b.opacity, b.corner_radius,
                               b.crop_left, b.crop_top, b.crop_right, b.crop_bottom,
                               b.mask_wireframe_thickness};
    for (size_t i = 0; i < std::size(numbersA); ++i) {
        if (!nearlyEqual(numbersA[i], numbersB[i]))
            return false;
    }
    if (normalizedMaskShape(a.mask_shape) != normalizedMaskShape(b.mask_shape))
        return false;
    // visible takes part: a visibility toggle is an edit of its own and must be undoable.
    if (a.fill_color != b.fill_color || a.mask_inverse != b.mask_inverse
        || a.mask_wireframe != b.mask_wireframe || a.mask_u_lines != b.mask_u_lines
        || a.mask_v_lines != b.mask_v_lines || a.visible != b.visible)
        return false;
    if (a.mask_curve_points.size() != b.mask_curve_points.size())
        return false;
    for (qsizetype i = 0; i < a.mask_curve_points.size(); ++i) {
        const CurveMaskPoint &p = a.mask_curve_points.at(i);
        const CurveMaskPoint &q = b.mask_curve_points.at(i);
        if (!nearlySamePoint(p.anchor, q.anchor) || !nearlySamePoint(p.inHandle, q.inHandle)
            || !nearlySamePoint(p.outHandle, q.outHandle) || p.handles_broken != q.handles_broken
            || p.handles_linear != q.handles_linear)
            return false;
    }
    return true;
}

bool GuideTab::isSameLayerList(const QList<GuideImageObject> &a, const QList<GuideImageObject> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!isSameGuideImageObject(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

bool GuideTab::isSameLayerUndoState(const GuideLayerUndoState &a, const GuideLayerUndoState &b)
{
    return a.guideImageSelected == b.guideImageSelected && a.currentIndex == b.currentIndex
        && a.selectedIds == b.selectedIds && isSameLayerList(a.objects, b.objects);
}

void GuideTab::pushLayerUndo()
{
    if (restoringLayerState)
        return;
    const GuideLayerUndoState state = captureLayerUndoState();
    if (layerUndoStack.isEmpty() || !isSameLayerUndoState(layerUndoStack.last(), state))
        appendBounded(layerUndoStack, state);
    layerRedoStack.clear();
}

void GuideTab::pushLayerGestureUndo()
{
    if (layerUndoGroupOpen)
        return;
    pushLayerUndo();
    layerUndoGroupOpen = true;
}

void GuideTab::closeLayerUndoGroup()
{
    layerUndoGroupOpen = false;
}

bool GuideTab::undoLayerEdit()
{
    if (layerUndoStack.isEmpty())
        return false;
    const GuideLayerUndoState current = captureLayerUndoState();
    while (!layerUndoStack.isEmpty()) {
        const GuideLayerUndoState entry = layerUndoStack.takeLast();
        if (isSameLayerUndoState(entry, current))
            continue;
        appendBounded(layerRedoStack, current);
        restoreLayerUndoState(entry);
        return true;
    }
    return false;
}

bool GuideTab::redoLayerEdit()
{
    if (layerRedoStack.isEmpty())
        return false;
    const GuideLayerUndoState current = captureLayerUndoState();
    while (!layerRedoStack.isEmpty()) {
        const GuideLayerUndoState entry = layerRedoStack.takeLast();
        if (isSameLayerUndoState(entry, current))
            continue;
        appendBounded(layerUndoStack, current);
        restoreLayerUndoState(entry);
        return true;
    }
    return false;
}

void GuideTab::restoreLayerUndoState(const GuideLayerUndoState &state)
{
    restoringLayerState = true;
    // The restore reports the change itself; a pending notification would repeat it.
    if (guideChangedTimer)
        guideChangedTimer->stop();

    guideSettings.image_objects = state.objects;
    for (GuideImageObject &layer : guideSettings.image_objects)
        ensureLayerBaseSize(layer);

    const int count = int(guideSettings.image_objects.size());
    QList<int> selection;
    for (int index : state.selectedIds) {
        if (index >= 0 && index < count && !selection.contains(index))
            selection.append(index);
    }
    if (state.currentIndex >= 0 && state.currentIndex < count && !selection.contains(state.currentIndex))
        selection.append(state.currentIndex);

    guideImageSelected = state.guideImageSelected && selection.isEmpty();
    selectedLayers = guideImageSelected ? QList<int>() : selection;
    if (guideImageSelected || selectedLayers.isEmpty())
        currentLayer = -1;
    else if (selectedLayers.contains(state.currentIndex))
        currentLayer = state.currentIndex;
    else
        currentLayer = selectedLayers.last();

    rebuildLayerList();
    pushLayersToPreview(true);
    if (guideChangedCallback)
        guideChangedCallback();

    restoringLayerState = false;
    layerUndoGroupOpen = false;
}
