// The selection: one current object and an ordered list of selected ones, the display
// flags that apply to the whole selection, the clipboard copy of it, and its bounds.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneUndo.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/ObjectCapabilities.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool hasCurveSurface(const D3D11SceneWidget::GuideObject &object)
{
    return object.curvePoints.size() >= 2 && object.curveExtrude > 1e-4f;
}

float finiteOrZero(float value)
{
    return std::isnan(value) ? 0.0f : value;
}

bool isFlatMesh(const D3D11SceneWidget::GuideObject &object)
{
    const float sx = finiteOrZero(std::fabs(object.scaleX) * object.halfWidth);
    const float sy = finiteOrZero(std::fabs(object.scaleY) * object.halfHeight);
    const float sz = finiteOrZero(std::fabs(object.scaleZ) * object.halfDepth);
    const float smallest = std::min({sx, sy, sz}), largest = std::max({sx, sy, sz});
    return smallest <= std::max(0.002f * largest, 0.0025f);
}

D3D11SceneWidget::DimensionFlags dimensionAvailability(const D3D11SceneWidget::GuideObject &object)
{
    D3D11SceneWidget::DimensionFlags f{false, false, false, false, false, false};
    switch (object.kind) {
    case 0:
    case 1:
    case 7:
        f.width = f.height = true;
        break;
    case 2:
        f.height = f.radius = f.circumference = true;
        break;
    case 3:
    case 4:
        f.height = f.distance = true;
        break;
    case 5:
        f.height = true;
        break;
    case 6:
        f.width = f.height = true;
        f.depth = isHorseshoeMesh(object) || !isFlatMesh(object);
        f.circumference = isHorseshoeMesh(object) || isLShapeMesh(object);
        break;
    case 8:
        f.width = f.depth = f.circumference = true;
        f.height = hasCurveSurface(object);
        break;
    case 9:
        f.distance = true;
        break;
    default:
        break;
    }
    return f;
}

} // namespace

int D3D11SceneWidget::objectCount() const
{
    return int(objects.size());
}

quint64 D3D11SceneWidget::objectIdentity(int index)
{
    if (index < 0 || index >= int(objects.size()))
        return 0;
    GuideObject &object = objects[size_t(index)];
    if (object.runtimeId == 0)
        object.runtimeId = nextObjectRuntimeId();
    return object.runtimeId;
}

int D3D11SceneWidget::objectIndexOfIdentity(quint64 identity) const
{
    if (identity == 0)
        return -1;
    const auto found = std::find_if(objects.begin(), objects.end(),
                                    [identity](const GuideObject &object) { return object.runtimeId == identity; });
    return found == objects.end() ? -1 : int(found - objects.begin());
}

bool D3D11SceneWidget::isValidObjectIndex(int index) const
{
    return showObjects && index >= 0 && index < int(objects.size());
}

bool D3D11SceneWidget::hasCurrentObject() const
{
    return isValidObjectIndex(currentIndex);
}

D3D11SceneWidget::GuideObject *D3D11SceneWidget::currentObject()
{
    return currentIndex >= 0 && currentIndex < int(objects.size()) ? &objects[size_t(currentIndex)] : nullptr;
}

const D3D11SceneWidget::GuideObject *D3D11SceneWidget::currentObject() const
{
    return currentIndex >= 0 && currentIndex < int(objects.size()) ? &objects[size_t(currentIndex)] : nullptr;
}

int D3D11SceneWidget::currentObjectIndex() const
{
    return currentIndex >= 0 && currentIndex < int(objects.size()) ? currentIndex : -1;
}

std::vector<int> D3D11SceneWidget::selectedObjectIndices() const
{
    std::vector<int> indices;
    indices.reserve(selectedIndices.size());
    for (int index : selectedIndices)
        if (isValidObjectIndex(index))
            indices.push_back(index);
    return indices;
}

QString D3D11SceneWidget::currentObjectName() const
{
    const GuideObject *object = currentObject();
    return object ? object->name : QString();
}

bool D3D11SceneWidget::hasSelectedObjects() const
{
    return hasCurrentObject() && !selectedObjectIndices().empty();
}

bool D3D11SceneWidget::isAnySelectedObjectVisible() const
{
    for (int index : selectedObjectIndices())
        if (objects[size_t(index)].visible)
            return true;
    return false;
}

bool D3D11SceneWidget::areSelectedObjectsVisible() const
{
    for (int index : selectedObjectIndices())
        if (!objects[size_t(index)].visible)
            return false;
    return true;
}

void D3D11SceneWidget::setSelection(const std::vector<int> &indices, int current)
{
    if (batchUpdate)
        return;
    std::vector<int> list;
    list.reserve(indices.size() + 1);
    for (int index : indices)
        if (isValidObjectIndex(index) && std::find(list.begin(), list.end(), index) == list.end())
            list.push_back(index);
    if (isValidObjectIndex(current) && std::find(list.begin(), list.end(), current) == list.end())
        list.push_back(current);
    int newCurrent = -1;
    if (!list.empty())
        newCurrent = std::find(list.begin(), list.end(), current) != list.end() ? current : list.back();
    if (newCurrent == currentIndex && list == selectedIndices)
        return;

    // Panel edits not yet applied belong to the object they were made for.
    applyTransformStateToCurrent();
    const bool oldValid = hasCurrentObject();

    selectedIndices = std::move(list);
    currentIndex = newCurrent;
    hasSelection = !selectedIndices.empty();
    helpOverlayDirty = true;
    if (selectedIndices.empty())
        curveDrawingMode = false;

    const auto selected = [this](int index) {
        return std::find(selectedIndices.begin(), selectedIndices.end(), index) != selectedIndices.end();
    };
    const auto survives = [&](const ObjectHandle &handle, int kind) {
        return isValidObjectIndex(handle.object) && objects[size_t(handle.object)].visible
               && objects[size_t(handle.object)].kind == kind && (handle.part == 0 || handle.part == 1)
               && selected(handle.object);
    };
    if (!survives(activeDistanceHandle, 9))
        activeDistanceHandle = ObjectHandle();
    if (!survives(activeCommentHandle, 10))
        activeCommentHandle = ObjectHandle();
    const CurvePointHandle &point = activeCurvePoint;
    const bool curveSurvives = isValidObjectIndex(point.object) && objects[size_t(point.object)].visible
                               && objects[size_t(point.object)].kind == 8 && point.point >= 0
                               && point.point < int(objects[size_t(point.object)].curvePoints.size())
                               && point.handle >= 0 && point.handle <= 2 && selected(point.object);
    if (!curveSurvives) {
        activeCurvePoint = CurvePointHandle();
        draggedCurvePoint = CurvePointHandle();
    }

    cachedSelectionPivotValid = false;
    activeGizmoHandle = 0;
    if (selectedIndices.size() >= 2)
        setCachedSelectionPivot(selectionPivot());
    refreshTransformState();

    if (selectionChangedCallback)
        selectionChangedCallback(hasCurrentObject());
    if ((oldValid || hasCurrentObject()) && !batchUpdate && transformStateChangedCallback)
        transformStateChangedCallback(cachedTransformState);
    requestRender();
}

void D3D11SceneWidget::setCachedSelectionPivot(const Vector3 &pivot)
{
    cachedSelectionPivot = pivot;
    cachedSelectionPivotValid = true;
}

void D3D11SceneWidget::selectObject(int index)
{
    if (isValidObjectIndex(index))
        setSelection({index}, index);
    else
        setSelection({}, index);
}

D3D11SceneWidget::DimensionFlags D3D11SceneWidget::selectionDimensionAvailability() const
{
    DimensionFlags result{false, false, false, false, false, false};
    for (int index : selectedObjectIndices()) {
        const DimensionFlags f = dimensionAvailability(objects[size_t(index)]);
        result.width |= f.width;
        result.height |= f.height;
        result.depth |= f.depth;
        result.radius |= f.radius;
        result.circumference |= f.circumference;
        result.distance |= f.distance;
    }
    return result;
}

D3D11SceneWidget::DimensionFlags D3D11SceneWidget::selectionDimensionFlags() const
{
    DimensionFlags result;
    for (int index : selectedObjectIndices()) {
        const GuideObject &o = objects[size_t(index)];
        result.width &= o.showWidthDimension;
        result.height &= o.showHeightDimension;
        result.depth &= o.showDepthDimension;
        result.radius &= o.showRadiusDimension;
        result.circumference &= o.showCircumferenceDimension;
        result.distance &= o.showDistanceDimension;
    }
    return result;
}

bool D3D11SceneWidget::areSelectedDimensionsVisible() const
{
    for (int index : selectedObjectIndices())
        if (!objects[size_t(index)].showDimensions)
            return false;
    return true;
}

QColor D3D11SceneWidget::selectionMeshColor() const
{
    for (int index : selectedObjectIndices())
        if (supportsMeshColor(objects[size_t(index)]))
            return objects[size_t(index)].meshColor;
    return QColor();
}

bool D3D11SceneWidget::hasSelectedMeshColor() const
{
    for (int index : selectedObjectIndices())
        if (supportsMeshColor(objects[size_t(index)]))
            return true;
    return false;
}

bool D3D11SceneWidget::areSelectedNormalsFlipped() const
{
    bool any = false;
    for (int index : selectedObjectIndices()) {
        const GuideObject &o = objects[size_t(index)];
        if (!supportsFlipNormals(o))
            continue;
        if (!o.flipNormals)
            return false;
        any = true;
    }
    return any;
}

bool D3D11SceneWidget::hasSelectedFlippableSurface() const
{
    for (int index : selectedObjectIndices())
        if (supportsFlipNormals(objects[size_t(index)]))
            return true;
    return false;
}

bool D3D11SceneWidget::isSelectionShadingVisible() const
{
    for (int index : selectedObjectIndices())
        if (supportsShading(objects[size_t(index)]) && !objects[size_t(index)].showShading)
            return false;
    return true;
}

bool D3D11SceneWidget::hasSelectedShadedObject() const
{
    for (int index : selectedObjectIndices())
        if (supportsShading(objects[size_t(index)]))
            return true;
    return false;
}

bool D3D11SceneWidget::hasSelectedTuioSurface() const
{
    for (int index : selectedObjectIndices())
        if (supportsTuioInput(objects[size_t(index)]))
            return true;
    return false;
}

bool D3D11SceneWidget::isSelectionTuioReceiveEnabled() const
{
    bool any = false;
    for (int index : selectedObjectIndices()) {
        const GuideObject &o = objects[size_t(index)];
        if (!supportsTuioInput(o))
            continue;
        if (!o.receiveTuio)
            return false;
        any = true;
    }
    return any;
}

float D3D11SceneWidget::currentObjectOpacity() const
{
    if (!hasCurrentObject())
        return 1.0f;
    return std::clamp(objects[size_t(currentIndex)].objectOpacity, 0.0f, 1.0f);
}

bool D3D11SceneWidget::currentObjectShowsWireframe() const
{
    const GuideObject *object = currentObject();
    return object && object->showWireframe;
}

float D3D11SceneWidget::selectionWireframeThickness() const
{
    for (int index : selectedObjectIndices())
        if (supportsWireframeThickness(objects[size_t(index)]))
            return std::clamp(objects[size_t(index)].wireframeThickness, 1.0f, 32.0f);
    return 1.0f;
}

bool D3D11SceneWidget::isCurrentPlaneHorizontal() const
{
    if (!hasCurrentObject())
        return false;
    const GuideObject &object = objects[size_t(currentIndex)];
    if (object.kind != 1)
        return false;
    const Vector3 normal = transformVector({0.0f, 0.0f, 1.0f}, modelMatrix(object));
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    return length > 1e-5f && std::fabs(normal.y / length) > 0.70710677f;
}

namespace {

// Writes a value into every valid selected object that admit accepts, when one of them
// holds another value (differs); records one undo step before the first write.
template <class Admit, class Differs, class Write>
bool writeSelection(std::vector<D3D11SceneWidget::GuideObject> &objects, const std::vector<int> &indices,
                    const Admit &admit, const Differs &differs, const Write &write, bool recordUndo,
                    const std::function<void()> &record)
{
    bool changed = false;
    for (int index : indices) {
        D3D11SceneWidget::GuideObject &object = objects[size_t(index)];
        if (!admit(object) || !differs(object))
            continue;
        if (!changed && recordUndo)
            record();
        changed = true;
        write(object);
    }
    return changed;
}

} // namespace

void D3D11SceneWidget::setDimensionFlags(const DimensionFlags &flags)
{
    const auto same = [&flags](const GuideObject &o) {
        return o.showWidthDimension == flags.width && o.showHeightDimension == flags.height
               && o.showDepthDimension == flags.depth && o.showRadiusDimension == flags.radius
               && o.showCircumferenceDimension == flags.circumference && o.showDistanceDimension == flags.distance;
    };
    if (!writeSelection(
            objects, selectedObjectIndices(), [](const GuideObject &) { return true; },
            [&](const GuideObject &o) { return !same(o); },
            [&](GuideObject &o) {
                o.showWidthDimension = flags.width;
                o.showHeightDimension = flags.height;
                o.showDepthDimension = flags.depth;
                o.showRadiusDimension = flags.radius;
                o.showCircumferenceDimension = flags.circumference;
                o.showDistanceDimension = flags.distance;
            },
            true, [this] { recordUndoState(); }))
        return;
    projectorTargetPairs.clear();
    notifyTransformState(true);
    requestRender();
}

void D3D11SceneWidget::setDimensionsVisible(bool visible)
{
    if (!writeSelection(
            objects, selectedObjectIndices(), [](const GuideObject &) { return true; },
            [visible](const GuideObject &o) { return o.showDimensions != visible; },
            [visible](GuideObject &o) { o.showDimensions = visible; }, true, [this] { recordUndoState(); }))
        return;
    projectorTargetPairs.clear();
    notifyTransformState(true);
    requestRender();
}

bool D3D11SceneWidget::setMeshColor(const QColor &color)
{
    if (!showObjects || selectedIndices.empty())
        return false;
    const QColor stored = color.isValid() ? color.toRgb() : QColor();
    if (!writeSelection(
            objects, selectedObjectIndices(), [](const GuideObject &o) { return supportsMeshColor(o); },
            [&stored](const GuideObject &o) { return o.meshColor != stored; },
            [&](GuideObject &o) {
                o.meshColor = stored;
                o.geometryDirty = true;
            },
            true, [this] { recordUndoState(); }))
        return false;
    sceneGeometryDirty = true;
    if (direct3DReady)
        updateObjectGeometry();
    notifyTransformState(true);
    requestRender();
    return true;
}

void D3D11SceneWidget::setNormalsFlipped(bool flipped)
{
    if (!writeSelection(
            objects, selectedObjectIndices(), [](const GuideObject &o) { return supportsFlipNormals(o); },
            [flipped](const GuideObject &o) { return o.flipNormals != flipped; },
            [flipped](GuideObject &o) {
                o.flipNormals = flipped;
                o.geometryDirty = true;
            },
            true, [this] { recordUndoState(); }))
        return;
    sceneGeometryDirty = true;
    invalidateRenderCaches();
    notifyTransformState(true);
    requestRender();
}

bool D3D11SceneWidget::setObjectOpacity(float opacity)
{
    if (!showObjects || selectedIndices.empty())
        return false;
    const float value = std::clamp(opacity, 0.0f, 1.0f);
    if (!writeSelection(
            objects, selectedObjectIndices(), [](const GuideObject &) { return true; },
            [value](const GuideObject &o) { return std::fabs(o.objectOpacity - value) > 1e-4f; },
            [value](GuideObject &o) { o.objectOpacity = value; }, true, [this] { recordUndoState(); }))
        return false;
    notifyTransformState(true);
    requestRender();
    return true;
}

void D3D11SceneWidget::setShadingVisible(bool visible)
{
    if (!writeSelection(
            objects, selectedObjectIndices(), [](const GuideObject &o) { return supportsShading(o); },
            [visible](const GuideObject &o) { return o.showShading != visible; },
            [visible](GuideObject &o) { o.showShading = visible; }, true, [this] { recordUndoState(); }))
        return;
    invalidateRenderCaches();
    notifyTransformState(true);
    requestRender();
}

bool D3D11SceneWidget::setWireframeThickness(float thickness)
{
    if (!showObjects || selectedIndices.empty())
        return false;
    const float value = std::clamp(thickness, 1.0f, 32.0f);
    if (!writeSelection(
            objects, selectedObjectIndices(),
            [](const GuideObject &o) { return supportsWireframeThickness(o); },
            [value](const GuideObject &o) { return std::fabs(o.wireframeThickness - value) > 1e-4f; },
            [value](GuideObject &o) { o.wireframeThickness = value; }, true, [this] { recordUndoState(); }))
        return false;
    notifyTransformState(true);
    requestRender();
    return true;
}

void D3D11SceneWidget::setSelectedObjectsVisible(bool visible)
{
    if (!writeSelection(
            objects, selectedObjectIndices(), [](const GuideObject &) { return true; },
            [visible](const GuideObject &o) { return o.visible != visible; },
            [visible](GuideObject &o) { o.visible = visible; }, true, [this] { recordUndoState(); }))
        return;
    finishVisibilityChange();
}

void D3D11SceneWidget::setWireframeVisible(bool visible)
{
    const bool changed = writeSelection(
        objects, selectedObjectIndices(), [](const GuideObject &o) { return supportsWireframeThickness(o); },
        [visible](const GuideObject &o) { return o.showWireframe != visible; },
        [visible](GuideObject &o) {
            o.showWireframe = visible;
            o.geometryDirty = true;
        },
        false, {});
    if (!changed)
        return;
    sceneGeometryDirty = true;
    requestRender();
}

D3D11SceneWidget::ClipboardCopy D3D11SceneWidget::copySelection()
{
    ClipboardCopy copy;
    if (!hasSelectedObjects())
        return copy;
    applyTransformStateToCurrent();
    std::vector<int> indices = selectedObjectIndices();
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    auto payload = QSharedPointer<ClipboardPayload>::create();
    payload->sourceWidget = this;
    payload->currentIndex = -1;
    payload->objects.reserve(indices.size());
    for (int index : indices) {
        if (!isValidObjectIndex(index))
            continue;
        if (index == currentIndex)
            payload->currentIndex = int(payload->objects.size());
        GuideObject object = objects[size_t(index)];
        if (object.kind == 3) {
            // A paste finds the target by name.
            for (ProjectorCalibrationMatch &match : object.calibrationMatches)
                if (match.targetName.trimmed().isEmpty() && isValidObjectIndex(match.targetIndex))
                    match.targetName = objects[size_t(match.targetIndex)].name;
        }
        // The picture stays with the copy when the guide it comes from goes.
        if (object.image.isNull() && object.guideTexture && object.guideTexture->texture
            && object.guideTexture->size.width() >= 1 && object.guideTexture->size.height() >= 1)
            object.image = readSharedTextureImage(*object.guideTexture);
        object.releaseGpuResources(true);
        payload->sourceIndices.push_back(index);
        payload->objects.push_back(std::move(object));
    }
    if (payload->objects.empty())
        return copy;
    const int count = int(payload->objects.size());
    if (payload->currentIndex < 0 || payload->currentIndex >= count)
        payload->currentIndex = count - 1;
    copy.payload = payload;
    copy.objectCount = count;
    return copy;
}

std::vector<D3D11SceneWidget::Vector3> D3D11SceneWidget::objectBoundsPoints(const GuideObject &object,
                                                                             bool forScreen) const
{
    const Matrix4x4 model = modelMatrix(object);
    std::vector<Vector3> points;
    const auto box = [&](float a, float b, float d) {
        for (int corner = 0; corner < 8; ++corner)
            points.push_back(transformPoint({corner & 1 ? a : -a, corner & 2 ? b : -b, corner & 4 ? d : -d}, model));
    };
    switch (object.kind) {
    case 9:
        points.push_back(transformPoint({object.distanceStartX, object.distanceStartY, object.distanceStartZ}, model));
        points.push_back(transformPoint({object.distanceEndX, object.distanceEndY, object.distanceEndZ}, model));
        return points;
    case 10:
        points.push_back(objectWorldOrigin(object));
        points.push_back(annotationLabelWorldPosition(object));
        return points;
    case 2: {
        const float angleDegrees = std::clamp(object.cylinderAngle, 1.0f, 360.0f);
        const float angle = angleDegrees * std::numbers::pi_v<float> / 180.0f;
        const float b = std::max(0.1f, object.halfHeight);
        const float radius = std::max(0.05f, 2.0f * std::max(0.1f, object.halfWidth) / std::max(0.001f, angle));
        const int n = std::clamp(int(std::ceil(angleDegrees / 16.0f)), 4, 32);
        for (int i = 0; i <= n; ++i) {
            const float theta = -angle / 2.0f + angle * float(i) / float(n);
            points.push_back(transformPoint({radius * std::sin(theta), b, -radius * std::cos(theta)}, model));
            points.push_back(transformPoint({radius * std::sin(theta), -b, -radius * std::cos(theta)}, model));
        }
        return points;
    }
    case 8: {
        Vector3 min, max;
        if (object.curveBounds(min, max, false)) {
            for (int corner = 0; corner < 8; ++corner)
                points.push_back(transformPoint(
                    {corner & 1 ? max.x : min.x, corner & 2 ? max.y : min.y, corner & 4 ? max.z : min.z}, model));
            return points;
        }
        break;
    }
    default:
        break;
    }
    const float a = std::max(0.1f, object.halfWidth), b = std::max(0.1f, object.halfHeight);
    float d = std::max(0.06f, 0.04f * std::max(a, b));
    if (object.kind == 6 || object.kind == 7)
        d = std::max(0.01f, object.halfDepth);
    else if (object.kind == 3)
        d = std::max(0.12f, 0.62f * a) + (forScreen ? 0.03f : 0.0f);
    box(a, b, d);
    return points;
}

bool D3D11SceneWidget::selectionWorldBounds(Vector3 &min, Vector3 &max) const
{
    FloatBounds bounds;
    for (int index : selectedObjectIndices()) {
        const GuideObject &object = objects[size_t(index)];
        if (!object.visible)
            continue;
        for (const Vector3 &point : objectBoundsPoints(object, false))
            bounds.accumulateBounds(point);
    }
    if (!bounds.hasPoints)
        return false;
    min = bounds.min;
    max = bounds.max;
    return true;
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::selectionPivot() const
{
    if (selectedIndices.size() >= 2 && cachedSelectionPivotValid)
        return cachedSelectionPivot;
    Vector3 min, max;
    if (selectionWorldBounds(min, max))
        return {(min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f, (min.z + max.z) / 2.0f};
    return {cachedTransformState.positionX, cachedTransformState.positionY, cachedTransformState.positionZ};
}
