// Rings and grids of projectors placed for a surface: around or inside a cylinder wall,
// in front of or behind a plane, and in front of a guide image following its guide's
// projector layout. The whole array is built aside first, so that a scene either gets
// every projector with one undo step or, when memory runs out, nothing at all.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/ProjectorArrayLayout.h"
#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/render/ObjectLabels.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;
using namespace scene_vec;


// What every generated projector shares.
struct ArrayProjectorSetup {
    int resolutionWidth = 1920; // of the image, swapped for vertical projection
    int resolutionHeight = 1200;
    float throwRatio = 1.0f;
    int sourceCode = D3D11SceneWidget::ProjectorSourceCode;
    int bodyWidthMm = 520;
    int bodyHeightMm = 260;
    float lensShiftX = 0.0f;
    float lensShiftY = 0.0f;
    int linkedSurface = -1; // -1: a guide array, which has no link, grid or captions
    // The two overlaps are used for nothing but the captions on the cards; positions come from the
    // layout, which has already taken the overlap into account.
    float horizontalOverlap = 0.0f;
    float verticalOverlap = 0.0f;
};

// The info cards of an array. Every projector of one array shows one of at most four
// cards (overlap captions or not, per direction); they share those four pictures, where
// one card each would take up to 9 MB per projector.
class ArrayCards {
public:
    // Keeps a reference, not a copy, so the setup must outlive this object. The generators declare
    // the setup first in the same function, which guarantees it.
    explicit ArrayCards(const ArrayProjectorSetup &setup) : setup(setup) {}

    // Null when the picture cannot be allocated.
    QImage card(bool horizontalCaption, bool verticalCaption)
    {
        if (setup.linkedSurface < 0)
            horizontalCaption = verticalCaption = false;
        // The two flags form the slot number: none gives 0, horizontal alone 1, vertical alone 2,
        // both 3. A guide array therefore uses slot 0 alone.
        QImage &slot = cards[(horizontalCaption ? 1 : 0) + (verticalCaption ? 2 : 0)];
        // Each picture is drawn on first demand. A failed allocation leaves the slot null and goes
        // up to buildArray as a null image, which stops the build.
        if (slot.isNull()) {
            QImage image = projectorInfoCardImage(setup.resolutionWidth, setup.resolutionHeight, setup.throwRatio,
                                                  QColor(), true);
            if (image.isNull())
                return QImage();
            // The captions go on before the picture is stored, because later requests get the slot
            // as it is and paint nothing more.
            paintLensShiftCaption(image, horizontalCaption, verticalCaption, setup.horizontalOverlap,
                                  setup.verticalOverlap);
            slot = std::move(image);
        }
        // QImage is implicitly shared, so this hands out another reference to the same pixels.
        // They stay shared until someone paints on one of the copies, which would then detach with
        // pixels of its own.
        return slot;
    }

private:
    const ArrayProjectorSetup &setup;
    std::array<QImage, 4> cards;
};

// Fills in one projector without touching the scene. The caller supplies what differs per
// projector: name, place, rotation and card. Rotation angles are in radians, as the callers
// compute them with atan2 or take them from an object.
GuideObject newArrayProjector(const ArrayProjectorSetup &setup, const QString &name, const Vector3 &position,
                              const Vector3 &rotation, QImage card)
{
    GuideObject p;
    p.kind = 3;
    p.name = name;
    p.sourceCode = setup.sourceCode;
    p.widthMm = std::clamp(setup.bodyWidthMm, 1, 100000);
    p.heightMm = std::clamp(setup.bodyHeightMm, 1, 100000);
    // Half sizes are in metres: a body 520 mm wide gives 520 / 2000 = 0.26. The floor of 0.05
    // keeps a body of less than 100 mm from shrinking further in the scene, while widthMm keeps
    // the entered figure.
    p.halfWidth = std::max(0.05f, float(p.widthMm) / 2000.0f);
    p.halfHeight = std::max(0.05f, float(p.heightMm) / 2000.0f);
    p.showDimensions = false;
    p.projectionVisible = true;
    p.throwRatio = setup.throwRatio;
    p.projectionOpacity = 1.0f;
    p.resolutionWidth = setup.resolutionWidth;
    p.resolutionHeight = setup.resolutionHeight;
    p.lensShiftX = setup.lensShiftX;
    p.lensShiftY = setup.lensShiftY;
    // Zero is a valid surface index, so the test is against negative numbers. Without a link the
    // object keeps its default footprint settings and link.
    if (setup.linkedSurface >= 0) {
        p.pixelFootprint.gridVisible = true;
        p.linkedSurfaceIndex = setup.linkedSurface;
    }
    p.image = std::move(card);
    p.positionX = position.x;
    p.positionY = position.y;
    p.positionZ = position.z;
    p.rotationX = rotation.x;
    p.rotationY = rotation.y;
    p.rotationZ = rotation.z;
    // A new object has no textures, labels or geometry yet. These flags mark them as still to be
    // built once the projector is in the scene.
    p.textureDirty = p.labelTexturesDirty = p.geometryDirty = p.labelQuadsDirty = true;
    return p;
}

// What every projector of a surface array shares, from its layout.
ArrayProjectorSetup surfaceSetup(const ProjectorArrayLayout &l, double lensShiftX, double lensShiftY, int sourceCode,
                                 int bodyWidthMm, int bodyHeightMm, int surfaceIndex)
{
    // Resolution, throw ratio and overlaps are read back from the layout, not from the request, so
    // cards and projectors show the figures the positions were worked out with.
    ArrayProjectorSetup setup;
    setup.resolutionWidth = l.pixelsAcross;
    setup.resolutionHeight = l.pixelsDown;
    setup.throwRatio = l.throwRatio;
    // Lens shifts are percentages of the image size; the generators divide them by 100 before use.
    // Clamping here means position and stored value rest on the same number.
    setup.lensShiftX = float(std::clamp(lensShiftX, -100.0, 100.0));
    setup.lensShiftY = float(std::clamp(lensShiftY, -100.0, 100.0));
    setup.sourceCode = sourceCode;
    setup.bodyWidthMm = bodyWidthMm;
    setup.bodyHeightMm = bodyHeightMm;
    setup.linkedSurface = surfaceIndex;
    setup.horizontalOverlap = l.horizontalOverlap;
    setup.verticalOverlap = l.verticalOverlap;
    return setup;
}

ProjectorArrayRequest arrayRequest(int columns, int rows, int resolutionWidth, int resolutionHeight,
                                   double throwDistanceMm, double throwRatio, bool useThrowRatio,
                                   bool useDistanceAndRatio, double minimumOverlap, bool vertical,
                                   bool outside = false)
{
    // Passes the raw arguments on unchecked; the generators read the resulting column and row
    // counts from the layout. The outside flag matters to the cylinder alone, so the plane leaves
    // it at false.
    ProjectorArrayRequest request;
    request.columns = columns;
    request.rows = rows;
    request.resolutionWidth = resolutionWidth;
    request.resolutionHeight = resolutionHeight;
    request.verticalProjection = vertical;
    request.throwDistanceMm = throwDistanceMm;
    request.throwRatio = throwRatio;
    request.useThrowRatio = useThrowRatio;
    request.useDistanceAndRatio = useDistanceAndRatio;
    request.minimumOverlap = minimumOverlap;
    request.outside = outside;
    return request;
}

// Builds the array aside; false when memory runs out on the way.
template <typename Make>
bool buildArray(int count, std::vector<GuideObject> &out, Make make)
{
    // The guard covers the card drawing and string building inside make as well as the vector
    // itself. On failure the caller's vector may hold part of the array, which is harmless because
    // the commit ignores it when built is false.
    try {
        out.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            GuideObject projector = make(i);
            // QImage does not throw when its pixels cannot be allocated but comes back null, so
            // this second kind of memory failure needs its own test.
            if (projector.image.isNull())
                return false;
            out.push_back(std::move(projector));
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

} // namespace

// The common end of the three generators. It takes over the finished projectors and is the one
// place here that changes the scene; count serves the error message, since a failed build may have
// produced fewer.
bool D3D11SceneWidget::commitProjectorArray(std::vector<GuideObject> &&projectors, int count, bool built,
                                            QString *error)
{
    // Selection and current index are copied before anything is appended and put back at the end,
    // so generating an array leaves the user's surface or guide selected.
    const int current = currentIndex;
    const std::vector<int> selection = selectedIndices;
    if (built) {
        try {
            // The reserve comes before the undo step: if it throws, no step has been recorded for
            // an array that never arrives. If recording throws, the objects are still unchanged
            // and only their capacity has grown.
            objects.reserve(objects.size() + projectors.size());
            recordUndoState();
        } catch (const std::bad_alloc &) {
            built = false;
        }
    }
    if (!built) {
        const QString message = QStringLiteral("Not enough memory for %1 projectors.").arg(count);
        qWarning().noquote() << message;
        // The caller may pass null when it does not want the text; the warning in the log is
        // written either way.
        if (error)
            *error = message;
        return false;
    }
    // The room is reserved and moves do not throw: from here on nothing can fail.
    for (GuideObject &projector : projectors) {
        // The label has to be made before the move, as the projector must not be relied on once
        // its contents have gone into the scene.
        updateObjectLabel(projector);
        appendNewObject(std::move(projector));
    }
    sceneGeometryDirty = true;
    // Before Direct3D is up there is nothing to build textures or geometry on; the dirty flags set
    // on the objects record that the work is still due.
    if (direct3DReady) {
        updateLiveTextures();
        updateObjectGeometry();
    }
    setSelection(selection, current);
    notifySceneChanged();
    requestRender();
    return true;
}

bool D3D11SceneWidget::generateCylinderProjectors(int columns, int rows, int resolutionWidth, int resolutionHeight,
                                                  double throwDistanceMm, double throwRatio, bool useThrowRatio,
                                                  bool useDistanceAndRatio, double lensShiftX, double lensShiftY,
                                                  double minimumOverlap, bool verticalProjection, bool inside,
                                                  int sourceCode, int bodyWidthMm, int bodyHeightMm, int objectIndex,
                                                  QString *error)
{
    // A negative index means the current object. A wrong index or an object that is no cylinder
    // returns false with error left as it was, so a caller sees a message only for the memory
    // failure.
    const int index = objectIndex >= 0 ? objectIndex : currentIndex;
    if (!isValidObjectIndex(index) || objects[size_t(index)].kind != 2)
        return false;
    // A copy, so the build and its lambda hold no reference into objects, whose storage the commit
    // may move.
    const GuideObject wall = objects[size_t(index)];
    const float angle = std::clamp(wall.cylinderAngle, 1.0f, 360.0f);
    // The layout works in metres: the wall's length along the arc and its radius are both
    // converted from millimetres, and the height is twice the half height. An inside array is
    // requested by negating the flag.
    const ProjectorArrayLayout l = cylinderProjectorArrayLayout(
        arrayRequest(columns, rows, resolutionWidth, resolutionHeight, throwDistanceMm, throwRatio, useThrowRatio,
                     useDistanceAndRatio, minimumOverlap, verticalProjection, !inside),
        float(wall.widthMm) / 1000.0f, 2.0f * wall.halfHeight, arcRadiusForLength(float(wall.widthMm), angle) / 1000.0f,
        angle);
    const ArrayProjectorSetup setup =
        surfaceSetup(l, lensShiftX, lensShiftY, sourceCode, bodyWidthMm, bodyHeightMm, index);
    const int c = l.columns, r = l.rows;
    const float radius = l.radius;
    const float distance = l.throwDistance;
    const float safeRadius = std::max(radius, 0.001f);
    // The layout gives columns as lengths along the wall; divided by the radius they become angles
    // in radians. A spacing of 2 m on a 4 m radius is a step of 0.5. The floor on the radius
    // prevents a division by zero.
    const float startAngle = l.columnStart / safeRadius;
    const float step = l.columnSpacing / safeRadius;
    const float rise = l.lensRise(setup.lensShiftY / 100.0f);

    const Matrix4x4 model = modelMatrix(wall);
    // Turns the whole ring about the cylinder's axis. The property is in degrees, so 90 becomes
    // about 1.571.
    const float offset = wall.cylinderProjectorRotationOffset * float(std::numbers::pi) / 180.0f;
    // The sign decides which way the throw distance counts from the wall. With a radius of 5 m and
    // a throw of 2 m, an inside projector stands 3 m from the axis and an outside one 7 m.
    const float side = inside ? -1.0f : 1.0f;
    const QString base = wall.name.isEmpty() ? QStringLiteral("Cylinder") : wall.name;
    ArrayCards cards(setup);
    // The array is cut at 256 projectors. Numbers run row by row, so it is the last ones of the
    // last rows that drop out.
    const int count = std::clamp(c * r, 1, 256);
    std::vector<GuideObject> projectors;
    const bool built = buildArray(count, projectors, [&](int i) {
        // Projectors are numbered along a row first: with 3 columns, i = 4 is column 1 of row 1.
        const int column = i % c, row = i / c;
        const float t = startAngle + float(column) * step + offset;
        const float y = l.rowCentre(row) + rise;
        const float reach = radius + side * distance;
        // Both points share angle and height and differ only in their distance from the axis, so
        // in the wall's own frame the beam is level and radial. Angle 0 lies on the negative z
        // side. The model matrix then carries both into the scene.
        const Vector3 onWall = transformPoint({radius * std::sin(t), y, -radius * std::cos(t)}, model);
        const Vector3 at = transformPoint({reach * std::sin(t), y, -reach * std::cos(t)}, model);
        const Vector3 d = sub(onWall, at);
        // Pitch and yaw are taken from the transformed beam, so a tilted or turned wall is
        // accounted for. Yaw is 0 for a beam towards negative z, the direction a projector faces
        // unrotated. The small floor keeps the horizontal length positive for a vertical beam.
        const Vector3 rotation{std::atan2(d.y, std::max(1e-6f, std::sqrt(d.x * d.x + d.z * d.z))),
                               std::atan2(-d.x, -d.z), wall.rotationZ};
        // The first column and the first row have no neighbour before them to overlap with, hence
        // no caption in that direction. Names count from 1.
        return newArrayProjector(setup, QStringLiteral("%1 Projector %2").arg(base).arg(i + 1), at, rotation,
                                 cards.card(column > 0, row > 0));
    });
    return commitProjectorArray(std::move(projectors), count, built, error);
}

bool D3D11SceneWidget::generatePlaneProjectors(int columns, int rows, int resolutionWidth, int resolutionHeight,
                                               double throwDistanceMm, double throwRatio, bool useThrowRatio,
                                               bool useDistanceAndRatio, double lensShiftX, double lensShiftY,
                                               double minimumOverlap, bool verticalProjection, bool front,
                                               int sourceCode, int bodyWidthMm, int bodyHeightMm, int objectIndex,
                                               QString *error)
{
    const int index = objectIndex >= 0 ? objectIndex : currentIndex;
    if (!isValidObjectIndex(index) || objects[size_t(index)].kind != 1)
        return false;
    const GuideObject plane = objects[size_t(index)];
    const float planeWidth = 2.0f * plane.halfWidth, planeHeight = 2.0f * plane.halfHeight;
    const ProjectorArrayLayout l = planeProjectorArrayLayout(
        arrayRequest(columns, rows, resolutionWidth, resolutionHeight, throwDistanceMm, throwRatio, useThrowRatio,
                     useDistanceAndRatio, minimumOverlap, verticalProjection),
        planeWidth, planeHeight);
    const ArrayProjectorSetup setup =
        surfaceSetup(l, lensShiftX, lensShiftY, sourceCode, bodyWidthMm, bodyHeightMm, index);
    const int c = l.columns, r = l.rows;
    const float distance = l.throwDistance, imageWidth = l.imageWidth;
    const float rise = l.lensRise(setup.lensShiftY / 100.0f);

    const Matrix4x4 model = modelMatrix(plane);
    // In this row-vector matrix the third row is the plane's own z axis in scene space, and the
    // second row, used further down, its y axis.
    const Vector3 normal{model.m[2][0], model.m[2][1], model.m[2][2]};
    const float normalLength = length(normal);
    float side = front ? 1.0f : -1.0f;
    // A floor or ceiling gets its projectors on the side its normal points to.
    if (normalLength > 0.0f && std::fabs(normal.y) / normalLength > 0.70710677f)
        side = normal.y < 0.0f ? -1.0f : 1.0f;
    // The shift is a share of the image width: 10 % of a 4 m image is 0.4 m. Its sign follows the
    // side, because left and right swap for a projector behind the plane.
    const float lensX = (setup.lensShiftX / 100.0f) * imageWidth * side;
    const float x0 = c > 1 ? l.columnStart - lensX : 0.0f;
    const float spacing = l.columnSpacing;
    Vector3 up{model.m[1][0], model.m[1][1], model.m[1][2]};
    // Falls back to the scene's vertical when the plane's own y axis has no usable length, so the
    // division cannot blow up.
    up = length(up) <= 1e-6f ? Vector3{0.0f, 1.0f, 0.0f} : scaled(up, 1.0f / length(up));

    const QString base = plane.name.isEmpty() ? QStringLiteral("Plane") : plane.name;
    ArrayCards cards(setup);
    std::vector<GuideObject> projectors;
    const int count = c * r;
    const bool built = buildArray(count, projectors, [&](int i) {
        const int column = i % c, row = i / c;
        const Vector3 onPlane =
            transformPoint({x0 + float(column) * spacing, l.rowCentre(row) + rise, 0.0f}, model);
        // The projector stands straight off its point along the normal, so the beam meets the
        // plane at a right angle.
        const Vector3 position = add(onPlane, scaled(normal, side * distance));
        const Vector3 aim = sub(onPlane, position);
        // Builds the projector's axes from the beam. Its z axis points back, away from the plane;
        // the part of up that lies along it is removed so that upright is perpendicular; the cross
        // product in this order gives a right-handed set. The floors guard against zero lengths.
        const Vector3 back = scaled(aim, -1.0f / std::max(length(aim), 1e-6f));
        Vector3 upright = sub(up, scaled(back, dot(up, back)));
        upright = scaled(upright, 1.0f / std::max(length(upright), 1e-6f));
        const Vector3 right = cross(upright, back);
        const Vector3 rotation = eulerAnglesFromMatrix(basisMatrixFromRows(right, upright, back));
        return newArrayProjector(setup, QStringLiteral("%1 Projector %2").arg(base).arg(i + 1), position, rotation,
                                 cards.card(column > 0, row > 0));
    });
    return commitProjectorArray(std::move(projectors), count, built, error);
}

bool D3D11SceneWidget::generateProjectorsForGuide(int columns, int rows, int resolutionWidth, int resolutionHeight,
                                                  double projectorScale, bool autoPlacement, bool floor,
                                                  double throwDistanceMm, double throwRatio, int sourceCode,
                                                  int bodyWidthMm, int bodyHeightMm, QString *error)
{
    // Works on the current object alone, which must be of kind 0 with a source code that is not
    // negative. Otherwise nothing happens and error stays as it was.
    if (!hasCurrentObject() || objects[size_t(currentIndex)].kind != 0 || objects[size_t(currentIndex)].sourceCode < 0)
        return false;
    const GuideObject guide = objects[size_t(currentIndex)];
    const int c = std::clamp(columns, 1, 64), r = std::clamp(rows, 1, 64);
    // The linked surface keeps its default of -1, which is what leaves out link, grid and captions
    // in the functions above.
    ArrayProjectorSetup setup;
    setup.resolutionWidth = std::clamp(resolutionWidth, 1, 16384);
    setup.resolutionHeight = std::clamp(resolutionHeight, 1, 16384);
    setup.throwRatio = float(std::clamp(throwRatio, 0.1, 10.0));
    setup.sourceCode = sourceCode;
    setup.bodyWidthMm = bodyWidthMm;
    setup.bodyHeightMm = bodyHeightMm;
    // Off the floor each projector stands half an image above its row, so its lens must
    // throw the image half of it down to land on the row, as the guide frames it.
    setup.lensShiftY = floor ? 0.0f : 50.0f;

    const float planeWidth = std::max(2.0f * guide.halfWidth, 0.001f);
    const float planeHeight = std::max(2.0f * guide.halfHeight, 0.001f);
    const float distance = float(std::max(throwDistanceMm / 1000.0, 0.001));
    const float aspect = float(setup.resolutionWidth) / float(std::max(1, setup.resolutionHeight));
    float imageWidth, imageHeight;
    if (autoPlacement) {
        // Automatic placement sizes the image from the guide: a scale of 0.5 on a plane 3 m high
        // gives 1.5 m, and at 1920 x 1200 (aspect 1.6) a width of 2.4 m. The distance is then
        // derived per projector below.
        imageHeight = std::max(std::max(float(projectorScale), 0.001f) * planeHeight, 0.001f);
        imageWidth = std::max(aspect * imageHeight, 0.001f);
    } else {
        // Manual placement goes the other way, from distance to image: 3 m at a throw ratio of 1.5
        // gives an image 2 m wide, and 1.25 m high at an aspect of 1.6.
        imageWidth = std::max(distance / setup.throwRatio, 0.001f);
        imageHeight = std::max(imageWidth / std::max(aspect, 0.001f), 0.001f);
    }
    // Not floored: images larger than the plane run from the right.
    const float spacing = c == 1 ? 0.0f : (planeWidth - imageWidth) / float(c - 1);
    const float rowSpacing = r == 1 ? 0.0f : (planeHeight - imageHeight) / float(r - 1);

    const Matrix4x4 model = modelMatrix(guide);
    Vector3 normal{model.m[2][0], model.m[2][1], model.m[2][2]};
    // Made unit length so that the reach below is a true distance in the scene, whatever scale the
    // guide's matrix carries.
    normal = length(normal) <= 1e-6f ? Vector3{0.0f, 0.0f, 1.0f} : scaled(normal, 1.0f / length(normal));
    const QString base = guide.name.isEmpty() ? QStringLiteral("Guide") : guide.name;
    ArrayCards cards(setup);
    std::vector<GuideObject> projectors;
    // Columns and rows may each be up to 64, but the total stops at 256: 64 columns by 5 rows
    // would be 320, and the fifth row is left out.
    const int count = std::clamp(c * r, 1, 256);
    const bool built = buildArray(count, projectors, [&](int i) {
        const int column = i % c, row = i / c;
        // The outer images line up with the plane's edges. On a 6 m plane with three 2 m images
        // the spacing is 2 m and the centres lie at -2, 0 and 2. A single column is centred.
        const float x = c == 1 ? 0.0f : float(column) * spacing + (imageWidth / 2.0f - planeWidth / 2.0f);
        // Rows run from the top down: a plane 3 m high with two images of 2 m puts them at 0.5 and
        // -0.5.
        float y = r == 1 ? 0.0f : (planeHeight / 2.0f - imageHeight / 2.0f) - float(row) * rowSpacing;
        if (!floor)
            y += imageHeight / 2.0f;
        const Vector3 onPlane = transformPoint({x, y, 0.0f}, model);
        float reach = distance;
        if (autoPlacement) {
            // The width is measured between the transformed edges, so a scaled guide gets the
            // distance its image really needs in the scene. The distance argument is not used in
            // this mode.
            const Vector3 left = transformPoint({x - imageWidth / 2.0f, y, 0.0f}, model);
            const Vector3 right = transformPoint({x + imageWidth / 2.0f, y, 0.0f}, model);
            reach = std::max(0.05f, setup.throwRatio * length(sub(right, left)));
        }
        // The projector takes over the guide's rotation unchanged: it stands on the side of the
        // normal and faces along negative z, back at the plane.
        return newArrayProjector(setup, uniqueGeneratedProjectorName(base, i + 1), add(onPlane, scaled(normal, reach)),
                                 {guide.rotationX, guide.rotationY, guide.rotationZ}, cards.card(false, false));
    });
    return commitProjectorArray(std::move(projectors), count, built, error);
}
