// The vertex buffers every object draws with, built from the object model in its local
// frame, and the floor grid and origin marker the scene is drawn on. Nothing here draws.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/DoubleSidedFaces.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/GpuVertexUpload.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/SurfaceCollectors.h"
#include "scene/geometry/WallBuilders.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

using ColorVertex = D3D11SceneWidget::ColorVertex;
using GuideObject = D3D11SceneWidget::GuideObject;

// floorGridLines brightens each fifth line on the strength of this step, since 5 x 0.2 is one
// metre. updateGridGeometry divides by its own literal 0.2, so a change here has to be made there
// as well.
constexpr float kGridStep = 0.2f;
// Bounds the size of the grid buffer: 2000 / 0.2 gives 10000 steps each way, and (2 x 10000 + 1) x
// 4 is 80004 vertices.
constexpr double kMaxGridReach = 2000.0; // metres from the origin

// Unique across views, so that a stamp names one build of one object's triangles.
quint64 nextSurfaceGeometryStamp()
{
    // Atomic, so two callers at once cannot draw the same number. The increment comes before the
    // return, so the first stamp is 1 and 0 is not the first build's stamp.
    static std::atomic<quint64> last{0};
    return ++last;
}

// Decides which rebuilt objects get a coloured surface buffer and a face-pair search in
// updateObjectGeometry. Kinds 3 to 5 answer false because updateBodyGeometry builds them; kinds 7
// and 8 depend on whether the object has a surface at the moment of asking.
bool isSurfaceKind(const GuideObject &object)
{
    switch (object.kind) {
    case 0:
    case 1:
    case 2:
    case 6:
        return true;
    case 7:
        return hasDxfSurface(object);
    case 8:
        return isRenderableCurve(object);
    default:
        return false;
    }
}

// Lines and unextruded curves draw as flat lines and feed none of the projection caches;
// distance measures and comments neither cast nor receive light.
bool changesProjections(const GuideObject &object)
{
    if (object.kind > 8)
        return false;
    if (object.kind == 7)
        return hasDxfSurface(object);
    if (object.kind == 8)
        return isRenderableCurve(object);
    // Kinds 3 to 5 end up here too: isSurfaceKind turns them down, yet a change to one of them
    // still has to drop the projection caches.
    return true;
}

// The winding of the block's complete triangles turned, as reverseColorTriangleWinding and
// reverseTriangleWindingKeepUv turn a whole list; left: the vertices from the block's start
// to the list's end. Blocks start at a triangle.
template <class Vertex>
void reverseWindingInPlace(Vertex *block, qsizetype n, qsizetype left)
{
    // Vertices after the last whole triangle stay where they are. With 7 vertices left, complete
    // is 6: the pairs at 1, 2 and 4, 5 change places and vertex 6 is not touched.
    const qsizetype complete = left / 3 * 3;
    for (qsizetype i = 0; i + 2 < n && i + 2 < complete; i += 3)
        std::swap(block[i + 1], block[i + 2]);
}

SceneColorVertices flippedIf(bool flip, const SceneColorVertices &triangles)
{
    return flip ? reverseColorTriangleWinding(triangles) : triangles;
}

// Each count goes to zero together with its buffer, so a draw cannot use a count left from an
// earlier shape. The coloured surface buffer is separate and is reset by updateObjectGeometry.
void releaseShapeAndEdges(GuideObject &object)
{
    object.surfaceVertexBuffer.reset();
    object.surfaceVertexCount = 0;
    object.edgeVertexBuffer.reset();
    object.edgeVertexCount = 0;
}

// A drawing or curve: with a surface, its coloured triangles and the given lines as its
// edges; without one, the lines alone in the colour, as the shape and no edges.
void uploadLineObject(const gpu::Device &device, GuideObject &object, bool surface,
                      const SceneColorVertices &triangles, const QColor &colour, const SceneColorVertices &lines)
{
    // Both go first because the branch without a surface uploads no edges: a drawing that has just
    // lost its surface would otherwise keep the old ones.
    releaseShapeAndEdges(object);
    if (!surface) {
        // Block by block: a large drawing's lines need no recoloured copy of their own.
        uploadVertexBlocks(device, lines.size(), VertexBlockFill<ColorVertex>([&](qsizetype first, qsizetype n, ColorVertex *out) {
                               std::copy_n(lines.constData() + first, n, out);
                               recolorInPlace(out, n, colour);
                           }),
                           object.surfaceVertexBuffer, object.surfaceVertexCount);
    } else {
        uploadVertexList(device, colorVerticesOrDefault(triangles, colour, !object.textureVisible),
                         object.surfaceVertexBuffer, object.surfaceVertexCount);
        uploadVertexList(device, lines, object.edgeVertexBuffer, object.edgeVertexCount);
    }
    object.geometryDirty = false;
}

// The size the half extents of an image plane follow: its own picture, else its guide's.
QSize planeImageSize(const GuideObject &object)
{
    if (!object.image.isNull())
        return object.image.size();
    if (object.guideTexture && object.guideTexture->isValid())
        return object.guideTexture->size;
    // A default QSize is invalid (-1 by -1), which leaves planeHalfExtentsForImage with the
    // object's millimetre sizes and no picture to measure.
    return QSize();
}

// One axis of the origin marker: its shaft, arrow head and letter, on the floor (x, z) or
// upright in the plane z = 0 (x, y).
struct MarkerStroke {
    // The line runs from (x1, a1) to (x2, a2). The second coordinate is z for a stroke on the
    // floor and y for an upright one; MarkerAxis::upright says which.
    float x1, a1, x2, a2;
};
struct MarkerAxis {
    float r, g, b;
    bool upright;
    MarkerStroke shaft;
    // The three corners of one filled triangle, tip first, in the same pair of coordinates as the
    // strokes.
    float head[3][2];
    std::vector<MarkerStroke> letter;
};

SceneColorVertices originMarkerTriangles()
{
    // The grid lines lie at y = 0, so the floor strokes and arrow heads are lifted a little to
    // keep them from sharing that plane.
    constexpr float floor = 0.027968f;
    std::vector<ColorVertex> strokes;
    // The target holds a pointer to strokes and appends to it, so the vector has to outlive the
    // target and is emptied between parts, not replaced.
    GridQuadTarget target{&strokes, true, 0.01748f, floor};
    SceneColorVertices marker;
    // Strokes go in as the target builds them, so the list keeps cross, x, z, y order.
    const auto takeStrokes = [&] {
        marker << SceneColorVertices(strokes.begin(), strokes.end());
        strokes.clear();
    };
    const auto stroke = [&](const MarkerStroke &s, bool upright, float r, float g, float b) {
        if (upright)
            target.appendVerticalLineQuad(s.x1, s.a1, s.x2, s.a2, r, g, b);
        else
            target.appendFloorLineQuad(s.x1, s.a1, s.x2, s.a2, r, g, b);
    };

    stroke({-0.024472f, -0.024472f, 0.024472f, 0.024472f}, false, 0.95f, 0.95f, 0.95f);
    stroke({-0.024472f, 0.024472f, 0.024472f, -0.024472f}, false, 0.95f, 0.95f, 0.95f);
    takeStrokes();

    // Along each axis the parts follow one another: the shaft ends at 0.1288, where the base of
    // the head lies, and the tip is at 0.184. The floor letters start beyond it at 0.196144. The
    // upright letter stands to the side, from x = 0.018216, so it clears the tip although it
    // begins at about the same height.
    const MarkerAxis axes[] = {
        {1.0f, 0.08f, 0.06f, false, {0.0f, 0.0f, 0.1288f, 0.0f},
         {{0.184f, 0.0f}, {0.1288f, 0.04232f}, {0.1288f, -0.04232f}},
         {{0.196144f, 0.04048f, 0.277104f, -0.04048f}, {0.196144f, -0.04048f, 0.277104f, 0.04048f}}},
        {0.08f, 0.22f, 1.0f, false, {0.0f, 0.0f, 0.0f, 0.1288f},
         {{0.0f, 0.184f}, {0.04232f, 0.1288f}, {-0.04232f, 0.1288f}},
         {{-0.04048f, 0.277104f, 0.04048f, 0.277104f},
          {0.04048f, 0.196144f, -0.04048f, 0.277104f},
          {-0.04048f, 0.196144f, 0.04048f, 0.196144f}}},
        {0.16f, 1.0f, 0.18f, true, {0.0f, 0.0f, 0.0f, 0.1288f},
         {{0.0f, 0.184f}, {0.04232f, 0.1288f}, {-0.04232f, 0.1288f}},
         {{0.018216f, 0.2852f, 0.058696f, 0.24472f},
          {0.099176f, 0.2852f, 0.058696f, 0.24472f},
          {0.058696f, 0.24472f, 0.058696f, 0.20424f}}},
    };
    for (const MarkerAxis &axis : axes) {
        stroke(axis.shaft, axis.upright, axis.r, axis.g, axis.b);
        // The shaft is moved into the marker before the head is appended directly; left in
        // strokes, it would land behind the head together with the letter.
        takeStrokes();
        for (const auto &p : axis.head)
            marker << (axis.upright ? ColorVertex{p[0], p[1], 0.0f, axis.r, axis.g, axis.b, 1.0f}
                                    : ColorVertex{p[0], floor, p[1], axis.r, axis.g, axis.b, 1.0f});
        for (const MarkerStroke &s : axis.letter)
            stroke(s, axis.upright, axis.r, axis.g, axis.b);
        takeStrokes();
    }
    return marker;
}

// Draws 2 x steps + 1 lines in each direction, from -steps to steps, as a plain line list in the
// plane y = 0. The colours are in the vertices.
SceneColorVertices floorGridLines(int steps)
{
    const float e = kGridStep * float(steps);
    SceneColorVertices lines;
    // Each index gives two lines of two vertices. With 15 steps that is 31 x 4 = 124 vertices.
    lines.reserve((2 * steps + 1) * 4);
    const auto line = [&lines](float x1, float z1, float x2, float z2, float r, float g, float b) {
        lines << ColorVertex{x1, 0.0f, z1, r, g, b, 1.0f} << ColorVertex{x2, 0.0f, z2, r, g, b, 1.0f};
    };
    for (int i = -steps; i <= steps; ++i) {
        const float at = kGridStep * float(i);
        // The two lines through the origin take the hues of the marker's axes: red along x, blue
        // along z. The continue keeps a grey line from being laid over them.
        if (i == 0) {
            line(-e, 0.0f, e, 0.0f, 0.78f, 0.22f, 0.22f);
            line(0.0f, -e, 0.0f, e, 0.2f, 0.36f, 0.95f);
            continue;
        }
        // The remainder works on both sides of the origin, as -5 % 5 is 0 in C++ just as 5 % 5 is.
        const float grey = i % 5 == 0 ? 0.34f : 0.22f; // every metre brighter
        line(-e, at, e, at, grey, grey, grey);
        line(at, -e, at, e, grey, grey, grey);
    }
    return lines;
}

} // namespace

// Runs in two rounds. The first only reads the dirty flags, to leave early or to drop the
// projection caches once; the second rebuilds object by object and gathers the extent that the
// grid needs at the end.
void D3D11SceneWidget::updateObjectGeometry()
{
    // The dirty flags stay set on this way out, so the work put off during a batch is picked up by
    // the first call after it.
    if (batchUpdate || !d3dDevice)
        return;
    bool work = sceneGeometryDirty;
    // Kept apart from work, because a change that touches only labels needs new quads but leaves
    // the projection caches valid.
    bool projectionsChanged = sceneGeometryDirty;
    for (const GuideObject &object : objects) {
        work = work || object.geometryDirty || object.labelQuadsDirty;
        projectionsChanged = projectionsChanged || (object.geometryDirty && changesProjections(object));
    }
    if (!work)
        return;
    if (projectionsChanged) {
        invalidateRenderCaches();
        invalidateProjectorFrustums();
    }

    // The starting value is also the smallest extent: an empty scene gives 1.8, which
    // updateGridGeometry raises to 3 metres, or 15 steps.
    float sceneExtent = 1.0f;
    for (GuideObject &object : objects) {
        if (object.kind < 0 || object.kind > 8) {
            // Nothing of theirs is built here; a flag left set would bring every later pass back.
            object.geometryDirty = false;
            continue;
        }
        // A plane without a picture is passed over with its flag still set, so it can be built by
        // a pass after the picture arrives. It does not widen the grid either.
        if ((object.kind == 0 || object.kind == 1) && !object.hasImageContent())
            continue;
        // Remembered here because the builders below clear geometryDirty, while the steps after
        // the switch still have to know whether this object was rebuilt.
        const bool rebuild = object.geometryDirty;
        if (rebuild) {
            // An empty cache has a meaning further down: a builder that fills it, as the
            // cylinder's does, spares the call to objectColorTriangles, and one left over from the
            // last build would be uploaded as if it were new.
            object.surfaceVertexCache.clear();
            object.surfaceColorVertexBuffer.reset();
            object.surfaceColorVertexCount = 0;
            object.surfaceFacePairs = GuideObject::FacePairs::None;
            object.surfaceFaceIndexBuffer.reset();
        }

        if (object.kind >= 2 && object.kind <= 5) {
            // Half of a size in millimetres, as metres: 3000 mm gives 1.5. Sizes of 100 mm or
            // less, zero and negative ones included, end at 0.05, so these kinds keep some extent.
            object.halfWidth = std::max(float(std::max(object.widthMm, 1)) / 2000.0f, 0.05f);
            object.halfHeight = std::max(float(std::max(object.heightMm, 1)) / 2000.0f, 0.05f);
        } else if (object.kind <= 1) {
            const QSizeF half = planeHalfExtentsForImage(planeImageSize(object), object.widthMm, object.heightMm);
            object.halfWidth = float(half.width());
            object.halfHeight = float(half.height());
        }
        // Only x: the grid is about the width of the show, not its depth.
        sceneExtent = std::max(sceneExtent, std::fabs(object.positionX) + std::fabs(object.scaleX) * object.halfWidth
                                                + std::max(0.25f * object.halfHeight, 0.15f));

        switch (object.kind) {
        case 0:
        case 1:
            if (rebuild) {
                SceneTexturedVertices surface = planeSurfaceTriangles(
                    object.halfWidth, object.halfHeight, object.planeCornerRadius, object.planeRoundLines,
                    object.planeColumnSegments(), object.planeRowSegments(), object.uvRotation);
                if (object.flipNormals)
                    surface = reverseTriangleWinding(surface);
                // An empty surface is a finished result, not a failed upload, so the flag is
                // cleared. The break leaves only the switch; the surface and stamp steps below
                // still run.
                if (surface.isEmpty()) {
                    releaseShapeAndEdges(object);
                    object.geometryDirty = false;
                    break;
                }
                uploadVertexList(d3dDevice, surface, object.surfaceVertexBuffer, object.surfaceVertexCount);
                // A failed upload stays marked, so the next pass tries again.
                if (!object.surfaceVertexBuffer)
                    break;
                // triangleWireframeLines takes coloured vertices, so the plane's positions are
                // copied with white in place of their texture coordinates.
                SceneColorVertices white;
                white.reserve(surface.size());
                for (const TexturedVertex &v : surface)
                    white << ColorVertex{v.x, v.y, v.z, 1.0f, 1.0f, 1.0f, 1.0f};
                uploadVertexList(d3dDevice, triangleWireframeLines(white), object.edgeVertexBuffer,
                                 object.edgeVertexCount);
                // Reached only when the surface buffer exists. Cleared any earlier, a failed
                // upload would not be tried again.
                object.geometryDirty = false;
            }
            break;
        case 2:
            if (rebuild)
                updateCylinderWallGeometry(object);
            break;
        case 3:
        case 4:
        case 5:
            // These kinds have no surface or edges of their own, and their body is rebuilt in each
            // pass that gets this far, not only when the object was marked dirty.
            releaseShapeAndEdges(object);
            object.geometryDirty = false;
            updateBodyGeometry(object);
            break;
        case 6:
            if (rebuild)
                updateMeshGeometry(object);
            break;
        case 7:
            if (rebuild)
                updateDxfGeometry(object);
            break;
        case 8:
            if (rebuild)
                updateCurveGeometry(object);
            break;
        default:
            break;
        }

        // Comes after the switch because the cylinder's builder has filled the cache by then, and
        // drawings and curves have had their bounds fitted before they are asked whether they have
        // a surface.
        if (rebuild && isSurfaceKind(object)) {
            if (object.kind == 6 && !object.meshTexturedVertices.isEmpty()) {
                uploadMeshSurfaceVertices(object);
            } else {
                // Empty unless the builder in the switch filled it, which is the cylinder's case;
                // the other kinds get their triangles here.
                if (object.surfaceVertexCache.isEmpty())
                    object.surfaceVertexCache = objectColorTriangles(object);
                uploadSurfaceVertices(object);
            }
            findSurfaceFacePairs(object);
        }
        // Taken for each rebuilt object, with a surface or without, so whoever compares stamps
        // also notices a surface that has gone.
        if (rebuild)
            object.surfaceGeometryStamp = nextSurfaceGeometryStamp();
        // Comes after the half extents are set, as the quads are placed from them.
        if (object.labelQuadsDirty)
            updateLabelImageQuads(object);
    }
    // Has to wait for the end of the loop, when the extent covers all the objects that count
    // towards it.
    updateGridGeometry(sceneExtent);
    sceneGeometryDirty = false;
}

// Builds the wall twice from the same measures: with texture coordinates for the cache that
// updateObjectGeometry uploads afterwards, and as coloured triangles for the shape and its edges.
// A measure changed for one has to be changed for the other, or the two drift apart.
void D3D11SceneWidget::updateCylinderWallGeometry(GuideObject &object)
{
    if (!d3dDevice || object.kind != 2)
        return;
    // An angle of 0 becomes 1 and one of 400 becomes 360. The radius below is worked out from the
    // clamped value, so the width and the arc belong together.
    const float angle = std::clamp(object.cylinderAngle, 1.0f, 360.0f);
    const float halfHeight = std::max(object.halfHeight, 0.05f);
    const float radius = cylinderWallRadius(object.halfWidth, angle);
    const int rows = object.cylinderHeightSegments();
    const int columns = object.cylinderAroundSegments();

    SceneTexturedVertices textured =
        cylinderWallTriangles(halfHeight, radius, angle, rows, columns, object.cylinderWall, object.cylinderTop,
                              object.cylinderFloor, object.uvRotation);
    // The same turn of the faces the exporters and picking see (texture kept).
    if (object.flipNormals)
        textured = reverseTriangleWindingKeepUv(textured);
    // Without a valid colour the cached vertices are white. The shape further down is given
    // meshColor as it stands, valid or not.
    const QColor colour = object.meshColor.isValid() ? object.meshColor : QColor(Qt::white);
    const float r = colour.redF(), g = colour.greenF(), b = colour.blueF();
    object.surfaceVertexCache.clear();
    object.surfaceVertexCache.reserve(textured.size());
    for (const TexturedVertex &v : textured)
        object.surfaceVertexCache << TexturedColorVertex{v.x, v.y, v.z, v.u, v.v, r, g, b, 1.0f};

    const SceneColorVertices triangles =
        flippedIf(object.flipNormals, cylinderWallColorTriangles(halfHeight, radius, angle, rows, columns,
                                                                 object.cylinderWall, object.cylinderTop,
                                                                 object.cylinderFloor));
    uploadVertexList(d3dDevice, triangleWireframeLines(triangles), object.edgeVertexBuffer, object.edgeVertexCount);
    uploadVertexList(d3dDevice, colorVerticesOrDefault(triangles, object.meshColor, !object.textureVisible),
                     object.surfaceVertexBuffer, object.surfaceVertexCount);
    object.geometryDirty = false;
}

// Uploads the coloured shape in blocks and the edges only on demand. The textured surface is not
// made here: updateObjectGeometry calls uploadMeshSurfaceVertices after this method returns.
void D3D11SceneWidget::updateMeshGeometry(GuideObject &object)
{
    if (!d3dDevice || object.kind != 6)
        return;
    object.rebuildMeshTexCoords();
    const SceneColorVertices &mesh = object.meshColorVertices;
    const bool flip = object.flipNormals;
    const QColor colour = object.meshColor;
    const bool shade = !object.textureVisible;
    uploadVertexBlocks(d3dDevice, mesh.size(), VertexBlockFill<ColorVertex>([&](qsizetype first, qsizetype n, ColorVertex *out) {
                           std::copy_n(mesh.constData() + first, n, out);
                           // Turned first and coloured second, the same order as for the edges
                           // below. The count handed over is what remains of the whole mesh, so an
                           // incomplete last triangle is recognised in the final block.
                           if (flip)
                               reverseWindingInPlace(out, n, mesh.size() - first);
                           colorInPlaceOrDefault(out, n, colour, shade);
                       }),
                       object.surfaceVertexBuffer, object.surfaceVertexCount);
    // The edges hold twice the mesh's vertices: built only while its wireframe shows (turning
    // it on rebuilds the geometry), so that a large mesh does not wait for them to appear.
    if (object.showWireframe) {
        const SceneColorVertices shape = colorVerticesOrDefault(flippedIf(flip, mesh), colour, shade);
        uploadVertexList(d3dDevice, triangleWireframeLines(shape), object.edgeVertexBuffer, object.edgeVertexCount);
    } else {
        // Hiding the wireframe gives the memory of the edges back at the next rebuild.
        object.edgeVertexBuffer.reset();
        object.edgeVertexCount = 0;
    }
    object.geometryDirty = false;
}

void D3D11SceneWidget::updateDxfGeometry(GuideObject &object)
{
    if (!d3dDevice || object.kind != 7)
        return;
    // Fitted before the surface is asked for and before any vertices are made, so both work from
    // the same bounds.
    object.fitDxfBounds();
    // With a surface the lines are uploaded as edges just as they come, so they are recoloured
    // here. Without one, uploadLineObject recolours them itself and is given the raw list.
    if (hasDxfSurface(object))
        uploadLineObject(d3dDevice, object, true, flippedIf(object.flipNormals, dxfExtrusionColorVertices(object)),
                         object.meshColor, recolorVertices(dxfColorVertices(object), object.meshColor));
    else
        uploadLineObject(d3dDevice, object, false, {}, object.meshColor, object.meshColorVertices);
}

void D3D11SceneWidget::updateCurveGeometry(GuideObject &object)
{
    if (!d3dDevice || object.kind != 8)
        return;
    object.fitCurveBounds();
    // The grey stands in for a missing colour only where the curve has a wall; a curve drawn as a
    // line passes its meshColor on unchanged.
    if (isRenderableCurve(object))
        uploadLineObject(d3dDevice, object, true, flippedIf(object.flipNormals, curveWallColorTriangles(object)),
                         object.meshColor.isValid() ? object.meshColor : QColor(158, 162, 162, 255),
                         curveColorVertices(object));
    else
        uploadLineObject(d3dDevice, object, false, {}, object.meshColor, curveColorVertices(object));
}

void D3D11SceneWidget::updateBodyGeometry(GuideObject &object)
{
    if (!d3dDevice)
        return;
    // Released before the switch, so an object of another kind ends up without a body.
    object.bodyVertexBuffer.reset();
    object.bodyVertexCount = 0;
    switch (object.kind) {
    case 3:
        uploadVertexList(d3dDevice, projectorModelVertices(object), object.bodyVertexBuffer, object.bodyVertexCount);
        break;
    case 4:
        uploadVertexList(d3dDevice, cameraModelVertices(object), object.bodyVertexBuffer, object.bodyVertexCount);
        break;
    case 5:
        uploadVertexList(d3dDevice, personModelVertices(object), object.bodyVertexBuffer, object.bodyVertexCount);
        break;
    default:
        break;
    }
}

// A mesh's surface straight from its textured vertices, as objectColorTriangles makes it, with
// no copy kept: a large mesh's would be the largest list of the scene.
void D3D11SceneWidget::uploadMeshSurfaceVertices(GuideObject &object)
{
    // Left empty on purpose: findSurfaceFacePairs reads the cache first and turns to the mesh's
    // own list only when there is none.
    object.surfaceVertexCache.clear();
    const SceneTexturedVertices &surface = object.meshTexturedVertices;
    // The list must not be empty, since front() is read just below; updateObjectGeometry tests
    // this before it calls.
    object.surfaceBoundsValid = true;
    Vector3 &min = object.surfaceBoundsMin, &max = object.surfaceBoundsMax;
    min = max = {surface.front().x, surface.front().y, surface.front().z};
    for (const TexturedVertex &v : surface) {
        min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
        max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
    }
    const bool flip = object.flipNormals;
    const float angle = object.uvRotation;
    float r = 1.0f, g = 1.0f, b = 1.0f;
    if (object.meshColor.isValid()) {
        r = object.meshColor.redF();
        g = object.meshColor.greenF();
        b = object.meshColor.blueF();
    }
    uploadVertexBlocks(
        d3dDevice, surface.size(), VertexBlockFill<TexturedColorVertex>([&](qsizetype first, qsizetype n, TexturedColorVertex *out) {
            for (qsizetype i = 0; i < n; ++i) {
                // The rotation is applied to the copy on its way to the buffer, so
                // meshTexturedVertices keeps its own coordinates and a new angle starts from them
                // again.
                const TexturedVertex v = rotateTexCoord(surface[first + i], angle);
                out[i] = TexturedColorVertex{v.x, v.y, v.z, v.u, v.v, r, g, b, 1.0f};
            }
            if (flip)
                reverseWindingInPlace(out, n, surface.size() - first);
        }),
        object.surfaceColorVertexBuffer, object.surfaceColorVertexCount);
}

// Works out the bounds and uploads the cache. The bounds are valid whenever the cache holds a
// vertex, even if there is no device or the upload fails; the return value speaks only for the
// buffer.
bool D3D11SceneWidget::uploadSurfaceVertices(GuideObject &object)
{
    object.surfaceColorVertexBuffer.reset();
    object.surfaceColorVertexCount = 0;
    object.surfaceBoundsValid = !object.surfaceVertexCache.isEmpty();
    if (object.surfaceBoundsValid) {
        Vector3 &min = object.surfaceBoundsMin, &max = object.surfaceBoundsMax;
        min = max = {object.surfaceVertexCache.front().x, object.surfaceVertexCache.front().y,
                     object.surfaceVertexCache.front().z};
        for (const TexturedColorVertex &v : object.surfaceVertexCache) {
            min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
            max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
        }
    }
    if (object.surfaceVertexCache.isEmpty() || !d3dDevice)
        return false;
    uploadVertexList(d3dDevice, object.surfaceVertexCache, object.surfaceColorVertexBuffer,
                     object.surfaceColorVertexCount);
    return bool(object.surfaceColorVertexBuffer);
}

// Sorts the surface into one of three states: None, All when each triangle has a partner, and Some
// with an index buffer that puts the unpaired triangles first. It starts by clearing the results
// of the last search, so an early return leaves None.
void D3D11SceneWidget::findSurfaceFacePairs(GuideObject &object)
{
    using FacePairs = GuideObject::FacePairs;
    object.surfaceFacePairs = FacePairs::None;
    object.surfaceFaceVertexCount = 0;
    object.surfacePairedTriangles.reset();
    object.surfaceFaceIndexBuffer.reset();
    object.surfaceUnpairedFaceCount = 0;
    // The same list the surface buffer was made from, in its order.
    const float *positions = nullptr;
    std::size_t stride = 0, vertices = 0;
    if (!object.surfaceVertexCache.isEmpty()) {
        positions = &object.surfaceVertexCache.constData()->x;
        stride = sizeof(TexturedColorVertex) / sizeof(float);
        vertices = std::size_t(object.surfaceVertexCache.size());
    } else if (object.kind == 6 && !object.meshTexturedVertices.isEmpty()) {
        positions = &object.meshTexturedVertices.constData()->x;
        stride = sizeof(TexturedVertex) / sizeof(float);
        vertices = std::size_t(object.meshTexturedVertices.size());
    }
    // A pair takes two triangles, hence at least 6 vertices. The upper limit is there because the
    // count is stored as an int.
    if (!positions || vertices < 6 || vertices > std::size_t(std::numeric_limits<int>::max()))
        return;
    const std::size_t triangles = vertices / 3;
    std::vector<std::uint8_t> paired = double_sided::pairedTriangles(positions, stride, triangles);
    const std::size_t count = std::size_t(std::count(paired.begin(), paired.end(), std::uint8_t(1)));
    if (count == 0)
        return;
    object.surfaceFaceVertexCount = int(vertices);
    // With All the vertices can be drawn in their own order and need no indices. A list with
    // vertices left over does not qualify: 14 vertices make 4 triangles, and even if all 4 are
    // paired, the index path is taken with 12 indices.
    if (count == triangles && vertices % 3 == 0) {
        object.surfaceFacePairs = FacePairs::All;
        return;
    }
    std::vector<std::uint32_t> indices(triangles * 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint32_t(i);
    const std::size_t unpaired = double_sided::unpairedFirst(indices, paired);
    gpu::Buffer buffer;
    const gpu::SubresourceData data{indices.data(), 0, 0};
    // On failure the vertex count goes back to 0 while the state is still None, which looks the
    // same as a surface without pairs.
    if (!d3dDevice
        || gpu::failed(d3dDevice.createBuffer(gpu::BufferDesc{std::uint32_t(indices.size() * sizeof(std::uint32_t)),
                                                              gpu::Usage::Immutable, gpu::Bind::IndexBuffer, 0},
                                              &data, &buffer))) {
        object.surfaceFaceVertexCount = 0;
        return;
    }
    // Set only now, so Some means that the index buffer exists.
    object.surfaceFacePairs = FacePairs::Some;
    object.surfaceFaceIndexBuffer = buffer;
    object.surfaceUnpairedFaceCount = std::uint32_t(unpaired);
    object.surfacePairedTriangles = std::make_shared<const std::vector<std::uint8_t>>(std::move(paired));
}

void D3D11SceneWidget::updateLabelImageQuads(GuideObject &object)
{
    if (!d3dDevice)
        return;
    constexpr float size = 0.48f; // the world size of a dimension label
    // Comes to 0.168, as 0.35 x 0.48 is above the minimum of 0.04.
    constexpr float gap = std::max(0.35f * size, 0.04f);
    constexpr float base = size / 2.0f;
    const auto aspectOf = [](const QImage &image) {
        return float(std::max(image.width(), 1)) / float(std::max(image.height(), 1));
    };

    // The width label stands above the object, the height label beside its left edge.
    const QImage &top = object.widthLabelImage;
    if (top.isNull()) {
        object.widthLabelQuadBuffer.reset();
    } else {
        // The absolute scale keeps the label above a mirrored object. With a half height of 1 and
        // scale 1 the centre is at 1 + 0.168 + 0.24 = 1.408, so the lower edge is one gap above
        // the object.
        const float y = std::fabs(object.scaleY) * object.halfHeight + gap + base;
        uploadImageQuad(d3dDevice, top, 0.0f, y, base * aspectOf(top), base, object.widthLabelQuadBuffer);
    }

    const QImage &side = object.heightLabelImage;
    if (side.isNull()) {
        object.heightLabelQuadBuffer.reset();
    } else {
        const float aspect = aspectOf(side);
        float halfWidth = base;
        // The width is fixed first and the height follows from the picture, up to a limit. For a
        // 40 by 100 picture the half height would be 0.24 / 0.4 = 0.6; beside an object of half
        // height 0.5 the limit is 0.48, and the half width shrinks to 0.192 to keep the
        // proportions.
        float halfHeight = base / std::max(aspect, 0.001f);
        const float limit = std::max(0.92f * object.halfHeight, size);
        if (halfHeight > limit) {
            halfHeight = limit;
            halfWidth = limit * aspect;
        }
        // Uses the half width after any shrinking, so the label's right edge stays exactly one gap
        // from the object.
        const float x = -(std::fabs(object.scaleX) * object.halfWidth) - gap - halfWidth;
        uploadImageQuad(d3dDevice, side, x, 0.0f, halfWidth, halfHeight, object.heightLabelQuadBuffer);
    }
    object.labelQuadsDirty = false;
}

void D3D11SceneWidget::updateGridGeometry(float sceneExtent)
{
    if (!d3dDevice)
        return;
    // A hair below the step, so that an exact multiple of 0.2 m needs no extra step. An
    // object kilometres away (or at an infinite place) gets a grid of 2 km, not a grid
    // beyond memory.
    double reach = std::max(1.8 * double(sceneExtent), 3.0);
    // The test for finite values also catches NaN, for which the comparison alone would be false,
    // and which must not reach the conversion to int.
    if (!std::isfinite(reach) || reach > kMaxGridReach)
        reach = kMaxGridReach;
    // An extent of 2 gives a reach of 3.6 and 18 steps; rounding in the division cannot turn that
    // into 19.
    const int steps = int(std::ceil(reach / 0.2 - 1e-4));
    // The lines depend on nothing but the step count, so moving objects costs no upload until the
    // count changes. After a failed upload -1 is stored, which matches no count.
    if (!gridVertexBuffer || gridVertexCount == 0 || gridHalfLineCount != steps) {
        uploadVertexList(d3dDevice, floorGridLines(steps), gridVertexBuffer, gridVertexCount);
        gridHalfLineCount = gridVertexBuffer ? steps : -1;
    }
    // The marker has a fixed size and place, so it is made once and kept.
    if (!originMarkerVertexBuffer || originMarkerVertexCount == 0)
        uploadVertexList(d3dDevice, originMarkerTriangles(), originMarkerVertexBuffer, originMarkerVertexCount);
}
