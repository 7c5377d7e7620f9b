// The transform gizmo: where it stands, its axes and size, which handle lies under the
// pointer, and what one drag step of a handle does to the current object, to a grabbed
// distance end or comment handle, or to a multi-selection about its pivot.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/render/CommentAnnotations.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

using namespace scene_vec;

namespace {

constexpr float kRotationStep = 1.5707964f;
constexpr float kFreeRotationPerPixel = 0.008f;
constexpr float kScaleLimit = 900.0f;

float snappedAngle(float angle, bool snap)
{
    return snap ? std::round(angle / kRotationStep) * kRotationStep : angle;
}

float clampScale(float value)
{
    return std::clamp(value, 0.0f, kScaleLimit);
}

double gizmoScreenDistance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

V3 matrixRow(const Matrix4x4 &m, int row)
{
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

// Adds a drag step to the angles the handle turns: the ring's own axis, or for a free
// rotation y by horizontal and x by vertical pixels. Returns which components changed.
std::array<bool, 3> addRotation(std::array<float, 3> &angles, int handle, float ringAngle, const QPoint &delta)
{
    switch (handle) {
    case 1:
        angles[0] += ringAngle;
        return {true, false, false};
    case 2:
        angles[1] += ringAngle;
        return {false, true, false};
    case 3:
    case 8:
        angles[2] += ringAngle;
        return {false, false, true};
    default:
        angles[1] += float(delta.x()) * kFreeRotationPerPixel;
        angles[0] += float(delta.y()) * kFreeRotationPerPixel;
        return {true, true, false};
    }
}

std::array<float, 3> roundedAngles(const std::array<float, 3> &angles, const std::array<bool, 3> &changed, bool snap)
{
    return {snappedAngle(angles[0], snap && changed[0]), snappedAngle(angles[1], snap && changed[1]),
            snappedAngle(angles[2], snap && changed[2])};
}

Matrix4x4 axisRotations(const std::array<float, 3> &a)
{
    return multiplyMatrices(multiplyMatrices(rotationMatrixFromEuler(a[0], 0, 0), rotationMatrixFromEuler(0, a[1], 0)),
                            rotationMatrixFromEuler(0, 0, a[2]));
}

// Per-axis factors of a scale step; axis handles use the pointer's travel along the axis.
void multiplyScale(std::array<float, 3> &s, int handle, const QPoint &delta, const std::array<float, 3> &axisAmounts)
{
    const float plane = std::exp(0.004f * float(delta.x() - delta.y()));
    switch (handle) {
    case 1:
    case 2:
    case 3:
        s[size_t(handle - 1)] = clampScale(s[size_t(handle - 1)] * std::exp(0.35f * axisAmounts[size_t(handle - 1)]));
        break;
    case 4:
        s[0] = clampScale(s[0] * plane), s[1] = clampScale(s[1] * plane);
        break;
    case 5:
        s[1] = clampScale(s[1] * plane), s[2] = clampScale(s[2] * plane);
        break;
    case 6:
        s[0] = clampScale(s[0] * plane), s[2] = clampScale(s[2] * plane);
        break;
    default: {
        const float f = std::exp(0.006f * float(delta.x() - delta.y()));
        for (float &value : s)
            value = clampScale(value * f);
    }
    }
}

// Puts one end of a distance measure at a world point and refits the measure.
void moveDistanceEnd(D3D11SceneWidget::GuideObject &measure, int end, const V3 &world)
{
    const V3 local = worldToObjectLocal(world, measure);
    if (end == 0)
        measure.distanceStartX = local.x, measure.distanceStartY = local.y, measure.distanceStartZ = local.z;
    else
        measure.distanceEndX = local.x, measure.distanceEndY = local.y, measure.distanceEndZ = local.z;
    measure.updateDistanceMeasure();
    measure.geometryDirty = measure.labelQuadsDirty = true;
}

} // namespace

bool D3D11SceneWidget::shiftHeldForEditing() const
{
    const Qt::KeyboardModifiers modifiers =
        pointerInteractionActive ? pointerModifiers : QGuiApplication::keyboardModifiers();
    return modifiers.testFlag(Qt::ShiftModifier);
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::gizmoOrigin() const
{
    if (isDistanceHandleActive())
        return distanceHandleWorldPosition(activeDistanceHandle.object, activeDistanceHandle.part);
    if (isHoveringAnnotationHandle()) {
        const GuideObject &comment = objects[size_t(activeCommentHandle.object)];
        return activeCommentHandle.part == 1 ? annotationLabelWorldPosition(comment) : objectWorldOrigin(comment);
    }
    if (selectedIndices.size() <= 1) {
        const GuideObject *current = currentObject();
        if (current && current->kind == 8 && !isCurvePointActive())
            return objectWorldCenter(*current);
        return {cachedTransformState.positionX, cachedTransformState.positionY, cachedTransformState.positionZ};
    }
    return selectionPivot();
}

void D3D11SceneWidget::gizmoAxes(Vector3 &x, Vector3 &y, Vector3 &z) const
{
    x = {1, 0, 0};
    y = {0, 1, 0};
    z = {0, 0, 1};
    if (!hasCurrentObject() || selectedIndices.size() > 1 || currentTransformSpace != 0)
        return;
    const TransformState &t = cachedTransformState;
    const Matrix4x4 r = rotationMatrixFromEuler(t.rotationX, t.rotationY, t.rotationZ);
    x = normalizedOrZero(matrixRow(r, 0));
    y = normalizedOrZero(matrixRow(r, 1));
    z = normalizedOrZero(matrixRow(r, 2));
}

float D3D11SceneWidget::gizmoSize() const
{
    const Vector3 origin = gizmoOrigin();
    float size;
    if (isOrthographicView()) {
        size = worldSizeOfPixels(origin, 130.0f);
    } else {
        const float depth = viewOffset.z - transformVector(origin, viewRotationMatrix()).z;
        size = 0.12f * std::max(0.1f, depth);
    }
    return std::clamp(size, 0.12f, 12.0f);
}

int D3D11SceneWidget::pickGizmoHandle(const QPoint &pixel) const
{
    if (!showObjects || !hasCurrentObject() || !isAnySelectedObjectVisible() || !transformEnabled)
        return 0;
    const QPointF p(pixel);
    const Vector3 o = gizmoOrigin();
    const float size = gizmoSize();
    Vector3 axes[3];
    gizmoAxes(axes[0], axes[1], axes[2]);
    const auto nearPoint = [&](const Vector3 &world, double radius) {
        QPointF s;
        return projectInFront(world, s) && gizmoScreenDistance(p, s) <= radius;
    };
    const auto nearSegment = [&](const Vector3 &a, const Vector3 &b, double radius) {
        QPointF sa, sb;
        return projectInFront(a, sa) && projectInFront(b, sb) && pointSegmentDistance(p, sa, sb) <= radius;
    };

    const bool distanceEnd = isDistanceHandleActive();
    const bool commentHandle = isHoveringAnnotationHandle();
    if (commentHandle && activeCommentHandle.part == 1 && currentTransformMode == Scale) {
        const GuideObject &comment = objects[size_t(activeCommentHandle.object)];
        const Vector3 label = annotationLabelWorldPosition(comment);
        const QSize card = annotationCommentCardSize(comment.annotationText, comment.annotationLabelScaleX,
                                                     comment.annotationLabelScaleY);
        const float s = perspectivePixelScale();
        const Matrix4x4 r = viewRotationMatrix();
        const Vector3 right = normalizedOrZero({r.m[0][0], r.m[1][0], r.m[2][0]});
        const Vector3 up = normalizedOrZero({r.m[0][1], r.m[1][1], r.m[2][1]});
        const float a = float(std::max(1, card.width())) * s * 0.58f * 0.5f + 4.0f * s;
        const float b = float(std::max(1, card.height())) * s * 0.58f * 0.5f + 4.0f * s;
        // The square of half size 20 s about a handle, as its screen bounding box grown by 4 px.
        const auto inSquare = [&](const Vector3 &centre) {
            QRectF box;
            bool any = false;
            for (int corner = 0; corner < 4; ++corner) {
                const float u = corner & 1 ? 20.0f * s : -20.0f * s, v = corner & 2 ? 20.0f * s : -20.0f * s;
                QPointF c;
                if (!projectInFront(add(centre, add(scaled(right, u), scaled(up, v))), c))
                    return false;
                box = any ? box.united(QRectF(c, QSizeF(0, 0))) : QRectF(c, QSizeF(0, 0));
                any = true;
            }
            return box.normalized().adjusted(-4, -4, 4, 4).contains(p);
        };
        const Vector3 horizontal = add(label, scaled(right, a + 42.0f * s));
        if (inSquare(horizontal) || nearSegment(add(label, scaled(right, a)), horizontal, 10.0))
            return 1;
        const Vector3 vertical = add(label, scaled(up, b + 42.0f * s));
        if (inSquare(vertical) || nearSegment(add(label, scaled(up, b)), vertical, 10.0))
            return 2;
        return 0;
    }

    TransformMode mode = currentTransformMode;
    if (distanceEnd)
        mode = Translate;
    else if (commentHandle)
        mode = currentTransformMode == Scale ? Scale : Translate;

    if (mode == Rotate) {
        const float radius = 0.88f * size;
        const Vector3 bases[3][2] = {{axes[1], axes[2]}, {axes[0], axes[2]}, {axes[0], axes[1]}};
        for (int ring = 0; ring < 3; ++ring) {
            const auto point = [&](int i) {
                const float theta = float(i) * 2.0f * 3.14159265f / 96.0f;
                return add(o, scaled(add(scaled(bases[ring][0], std::cos(theta)), scaled(bases[ring][1], std::sin(theta))),
                                     radius));
            };
            for (int i = 0; i < 96; ++i)
                if (nearSegment(point(i), point(i + 1), 10.0))
                    return ring + 1;
        }
        return 0;
    }

    const float c = (mode == Scale && !distanceEnd) ? 0.7f : 0.34f;
    if (nearPoint(add(o, scaled(add(axes[0], axes[1]), c * size)), 14.0))
        return 4;
    if (nearPoint(add(o, scaled(add(axes[2], axes[0]), c * size)), 14.0))
        return 6;
    if (nearPoint(add(o, scaled(add(axes[2], axes[1]), c * size)), 14.0))
        return 5;
    if (nearPoint(o, 14.0))
        return 7;
    for (int axis = 0; axis < 3; ++axis) {
        const Vector3 tip = add(o, scaled(axes[axis], size));
        if (nearSegment(o, tip, 10.0) || nearPoint(tip, 14.0))
            return axis + 1;
    }
    return 0;
}

float D3D11SceneWidget::rotateDragAngle(int handle, const QPoint &previous, const QPoint &current) const
{
    const Vector3 o = gizmoOrigin();
    const QPointF centre = worldToScreen(o);
    const float angle = signedScreenAngle(centre, QPointF(previous), QPointF(current));
    if (std::fabs(angle) <= 1e-6f)
        return 0.0f;
    if (handle < 1 || handle > 3)
        return angle;
    Vector3 axes[3];
    gizmoAxes(axes[0], axes[1], axes[2]);
    const Vector3 bases[3][2] = {{axes[1], axes[2]}, {axes[0], axes[2]}, {axes[0], axes[1]}};
    const Vector3 &u = bases[handle - 1][0], &v = bases[handle - 1][1];
    const float radius = 0.88f * gizmoSize();
    const Vector3 p0 = add(o, scaled(u, radius));
    const Vector3 p1 = add(o, scaled(add(scaled(u, std::cos(0.08f)), scaled(v, std::sin(0.08f))), radius));
    const float ring = signedScreenAngle(centre, worldToScreen(p0), worldToScreen(p1));
    if (std::fabs(ring) <= 1e-6f)
        return angle;
    const float sign = ring > 0.0f ? 1.0f : -1.0f;
    return angle * sign * (handle == 2 ? -1.0f : 1.0f);
}

void D3D11SceneWidget::planeHandleDragFactors(float out[2], const Vector3 &axisA, const Vector3 &axisB,
                                              const QPoint &delta) const
{
    const Vector3 o = gizmoOrigin();
    const QPointF po = worldToScreen(o);
    const QPointF a = worldToScreen(add(o, axisA)) - po, b = worldToScreen(add(o, axisB)) - po;
    const double det = a.x() * b.y() - a.y() * b.x();
    if (std::fabs(det) > 1e-6) {
        out[0] = std::clamp(float((delta.x() * b.y() - delta.y() * b.x()) / det), -0.5f, 0.5f);
        out[1] = std::clamp(float((delta.y() * a.x() - delta.x() * a.y()) / det), -0.5f, 0.5f);
        return;
    }
    const float k = std::max(0.003f, focusDistance * 0.002f);
    out[0] = float(delta.x()) * k;
    out[1] = -float(delta.y()) * k;
}

float D3D11SceneWidget::axisDragAmount(const Vector3 &axis, const QPoint &delta) const
{
    const Vector3 o = gizmoOrigin();
    const QPointF s = worldToScreen(add(o, axis)) - worldToScreen(o);
    const double len = std::hypot(s.x(), s.y());
    if (!(len > 1e-6))
        return 0.0f;
    return float((s.x() / len * delta.x() + s.y() / len * delta.y()) / len);
}

D3D11SceneWidget::Vector3 D3D11SceneWidget::gizmoTranslation(int handle, const QPoint &delta) const
{
    Vector3 axes[3];
    gizmoAxes(axes[0], axes[1], axes[2]);
    if (handle >= 1 && handle <= 3)
        return scaled(axes[handle - 1], axisDragAmount(axes[handle - 1], delta));
    const auto plane = [&](int a, int b) {
        float f[2];
        planeHandleDragFactors(f, axes[a], axes[b], delta);
        return add(scaled(axes[a], f[0]), scaled(axes[b], f[1]));
    };
    switch (handle) {
    case 4:
    case 7:
        return plane(0, 1);
    case 5:
        return plane(1, 2);
    case 6:
        return plane(0, 2);
    default:
        return {};
    }
}

void D3D11SceneWidget::dragGizmo(const QPoint &delta, const QPoint &previous, const QPoint &current)
{
    if (!showObjects || !hasCurrentObject() || activeGizmoHandle == 0)
        return;
    if (selectedIndices.size() >= 2) {
        dragSelectionGizmo(delta, previous, current);
        return;
    }
    const int handle = activeGizmoHandle;
    const bool snap = shiftHeldForEditing();
    Vector3 axes[3];
    gizmoAxes(axes[0], axes[1], axes[2]);

    if (isDistanceHandleActive()) {
        GuideObject &measure = objects[size_t(activeDistanceHandle.object)];
        Vector3 p = add(distanceHandleWorldPosition(activeDistanceHandle.object, activeDistanceHandle.part),
                        gizmoTranslation(handle, delta));
        Vector3 snapped;
        if (snap && findSnapPoint(p, activeDistanceHandle.object, snapped))
            p = snapped;
        moveDistanceEnd(measure, activeDistanceHandle.part, p);
        syncTransformState(measure);
        sceneGeometryDirty = true;
    } else if (isHoveringAnnotationHandle()) {
        GuideObject &comment = objects[size_t(activeCommentHandle.object)];
        const bool card = activeCommentHandle.part == 1;
        if (currentTransformMode == Scale && card) {
            if (handle == 1)
                comment.annotationLabelScaleX =
                    std::clamp(comment.annotationLabelScaleX * std::exp(0.006f * float(delta.x())), 0.25f, 8.0f);
            else if (handle == 2)
                comment.annotationLabelScaleY =
                    std::clamp(comment.annotationLabelScaleY * std::exp(-0.006f * float(delta.y())), 0.25f, 8.0f);
            else
                return;
            comment.annotationLabelScale = (comment.annotationLabelScaleX + comment.annotationLabelScaleY) / 2.0f;
        } else if (currentTransformMode == Scale) {
            const float f = handle >= 1 && handle <= 3
                                ? std::exp(0.35f * axisDragAmount(axes[handle - 1], delta))
                                : std::exp(0.006f * float(delta.x() - delta.y()));
            comment.annotationCircleScale = std::clamp(comment.annotationCircleScale * f, 0.25f, 8.0f);
        } else if (card) {
            const Vector3 label = add(annotationLabelWorldPosition(comment), gizmoTranslation(handle, delta));
            const Vector3 local = worldToObjectLocal(label, comment);
            comment.annotationLabelOffsetX = local.x;
            comment.annotationLabelOffsetY = local.y;
            comment.annotationLabelOffsetZ = local.z;
        } else {
            // The card stays where it is in the world while the point moves.
            const Vector3 label = annotationLabelWorldPosition(comment);
            const Vector3 move = gizmoTranslation(handle, delta);
            comment.positionX += move.x;
            comment.positionY += move.y;
            comment.positionZ += move.z;
            const Vector3 local = worldToObjectLocal(label, comment);
            comment.annotationLabelOffsetX = local.x;
            comment.annotationLabelOffsetY = local.y;
            comment.annotationLabelOffsetZ = local.z;
            syncTransformState(comment);
        }
        comment.geometryDirty = true;
        sceneGeometryDirty = true;
    } else {
        GuideObject &object = objects[size_t(currentIndex)];
        TransformState &t = cachedTransformState;
        const bool aboutCurveCentre = object.kind == 8 && selectedIndices.size() == 1 && !isCurvePointActive()
                                      && (currentTransformMode == Rotate || currentTransformMode == Scale);
        const Vector3 curveCentre = aboutCurveCentre ? objectWorldCenter(object) : Vector3{};
        if (currentTransformMode == Rotate) {
            const float a = rotateDragAngle(handle, previous, current);
            if (currentTransformSpace == 1) {
                const std::array<bool, 3> changed = addRotation(unsnappedRotation, handle, a, delta);
                const std::array<float, 3> shown = roundedAngles(unsnappedRotation, changed, snap);
                t.rotationX = shown[0], t.rotationY = shown[1], t.rotationZ = shown[2];
            } else {
                const std::array<bool, 3> changed = addRotation(worldAxisRotation, handle, a, delta);
                const Matrix4x4 start = rotationMatrixFromEuler(unsnappedRotation[0], unsnappedRotation[1],
                                                                unsnappedRotation[2]);
                const Vector3 e = eulerAnglesFromMatrix(
                    multiplyMatrices(axisRotations(roundedAngles(worldAxisRotation, changed, snap)), start));
                t.rotationX = e.x, t.rotationY = e.y, t.rotationZ = e.z;
            }
        } else if (currentTransformMode == Scale) {
            std::array<float, 3> s{t.scaleX, t.scaleY, t.scaleZ};
            const std::array<float, 3> amounts{handle == 1 ? axisDragAmount(axes[0], delta) : 0.0f,
                                               handle == 2 ? axisDragAmount(axes[1], delta) : 0.0f,
                                               handle == 3 ? axisDragAmount(axes[2], delta) : 0.0f};
            multiplyScale(s, handle >= 1 && handle <= 6 ? handle : 7, delta, amounts);
            t.scaleX = s[0], t.scaleY = s[1], t.scaleZ = s[2];
            t.scale = (s[0] + s[1] + s[2]) / 3.0f;
        } else {
            const Vector3 move = gizmoTranslation(handle, delta);
            t.positionX += move.x;
            t.positionY += move.y;
            t.positionZ += move.z;
            snapMoveToObjects(move.x, move.y, move.z);
        }
        if (aboutCurveCentre) {
            Vector3 min, max;
            const std::vector<Vector3> outline = sampleCurvePoints(object);
            if (!outline.empty()) {
                min = max = outline.front();
                for (const Vector3 &p : outline) {
                    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
                    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
                }
                const Vector3 moved = transformPoint(scaled(add(min, max), 0.5f), transformStateMatrix());
                t.positionX += curveCentre.x - moved.x;
                t.positionY += curveCentre.y - moved.y;
                t.positionZ += curveCentre.z - moved.z;
            }
        }
        applyTransformStateToCurrent();
    }
    notifyTransformState(true);
    requestRender();
}

void D3D11SceneWidget::dragSelectionGizmo(const QPoint &delta, const QPoint &previous, const QPoint &current)
{
    if (activeGizmoHandle == 0)
        return;
    if (dragStartStates.empty())
        captureDragStartStates();
    const int handle = activeGizmoHandle;
    TransformState &t = cachedTransformState;
    Vector3 axes[3];
    gizmoAxes(axes[0], axes[1], axes[2]);
    const auto startOf = [this](const DragStartState &s) -> GuideObject * {
        return showObjects && isValidObjectIndex(s.index) ? &objects[size_t(s.index)] : nullptr;
    };
    if (currentTransformMode == Rotate) {
        const float a = rotateDragAngle(handle, previous, current);
        const std::array<bool, 3> changed = addRotation(selectionRotationAccumulators, handle, a, delta);
        const std::array<float, 3> turned = roundedAngles(selectionRotationAccumulators, changed, shiftHeldForEditing());
        const Matrix4x4 d = axisRotations(turned);
        for (const DragStartState &s : dragStartStates) {
            GuideObject *o = startOf(s);
            if (!o)
                continue;
            const Vector3 e =
                eulerAnglesFromMatrix(multiplyMatrices(d, rotationMatrixFromEuler(s.rotationX, s.rotationY, s.rotationZ)));
            o->rotationX = e.x, o->rotationY = e.y, o->rotationZ = e.z;
            const Vector3 offset = transformVector(sub({s.positionX, s.positionY, s.positionZ}, dragPivot), d);
            o->positionX = dragPivot.x + offset.x;
            o->positionY = dragPivot.y + offset.y;
            o->positionZ = dragPivot.z + offset.z;
        }
        t.rotationX = turned[0], t.rotationY = turned[1], t.rotationZ = turned[2];
    } else if (currentTransformMode == Scale) {
        const std::array<float, 3> amounts{handle == 1 ? axisDragAmount(axes[0], delta) : 0.0f,
                                           handle == 2 ? axisDragAmount(axes[1], delta) : 0.0f,
                                           handle == 3 ? axisDragAmount(axes[2], delta) : 0.0f};
        std::array<float, 3> &acc = selectionScaleAccumulators;
        multiplyScale(acc, handle >= 1 && handle <= 6 ? handle : 7, delta, amounts);
        for (const DragStartState &s : dragStartStates) {
            GuideObject *o = startOf(s);
            if (!o)
                continue;
            o->positionX = dragPivot.x + (s.positionX - dragPivot.x) * acc[0];
            o->positionY = dragPivot.y + (s.positionY - dragPivot.y) * acc[1];
            o->positionZ = dragPivot.z + (s.positionZ - dragPivot.z) * acc[2];
            o->scaleX = clampScale(s.scaleX * acc[0]);
            o->scaleY = clampScale(s.scaleY * acc[1]);
            o->scaleZ = clampScale(s.scaleZ * acc[2]);
            o->uniformScale = (o->scaleX + o->scaleY + o->scaleZ) / 3.0f;
            updateObjectLabel(*o);
            o->labelQuadsDirty = true;
        }
        t.scaleX = acc[0], t.scaleY = acc[1], t.scaleZ = acc[2];
        t.scale = (acc[0] + acc[1] + acc[2]) / 3.0f;
    } else {
        const Vector3 move = gizmoTranslation(handle, delta);
        for (int index : selectedIndices) {
            if (!showObjects || !isValidObjectIndex(index))
                continue;
            GuideObject &o = objects[size_t(index)];
            o.positionX += move.x;
            o.positionY += move.y;
            o.positionZ += move.z;
        }
        dragPivot = add(dragPivot, move);
    }
    t.positionX = dragPivot.x;
    t.positionY = dragPivot.y;
    t.positionZ = dragPivot.z;
    setCachedSelectionPivot(dragPivot);
    sceneGeometryDirty = true;
    notifyTransformState(true);
    requestRender();
}

void D3D11SceneWidget::captureDragStartStates()
{
    dragStartStates.clear();
    for (int index : selectedIndices) {
        if (!showObjects || !isValidObjectIndex(index))
            continue;
        const GuideObject &o = objects[size_t(index)];
        dragStartStates.push_back({index, o.positionX, o.positionY, o.positionZ, o.rotationX, o.rotationY,
                                   o.rotationZ, o.uniformScale, o.scaleX, o.scaleY, o.scaleZ, o.throwRatio,
                                   o.projectionOpacity, o.lensShiftX, o.lensShiftY, o.resolutionWidth,
                                   o.resolutionHeight});
    }
    dragPivot = selectionPivot();
    if (selectedIndices.size() >= 2)
        setCachedSelectionPivot(dragPivot);
    selectionRotationAccumulators = {0.0f, 0.0f, 0.0f};
    selectionScaleAccumulators = {1.0f, 1.0f, 1.0f};
}

void D3D11SceneWidget::dragDistanceEndPoint(const QPoint &delta)
{
    const ObjectHandle &h = grabbedDistanceHandle;
    if (!isValidObjectIndex(h.object) || (h.part != 0 && h.part != 1) || objects[size_t(h.object)].kind != 9)
        return;
    GuideObject &measure = objects[size_t(h.object)];
    Vector3 p = distanceHandleWorldPosition(h.object, h.part);
    const Matrix4x4 r = viewRotationMatrix();
    const Vector3 right = normalizedOrZero({r.m[0][0], r.m[1][0], r.m[2][0]});
    const Vector3 up = normalizedOrZero({r.m[0][1], r.m[1][1], r.m[2][1]});
    // A signed pixel count: the world size of pixels is a length.
    const auto along = [&](float pixels) {
        return std::copysign(worldSizeOfPixels(p, std::fabs(pixels)), pixels);
    };
    p = add(p, add(scaled(right, along(float(delta.x()))), scaled(up, along(-float(delta.y())))));
    Vector3 snapped;
    if (shiftHeldForEditing() && findSnapPoint(p, h.object, snapped))
        p = snapped;
    moveDistanceEnd(measure, h.part, p);
    sceneGeometryDirty = true;
    notifyTransformState(true);
    requestRender();
}
