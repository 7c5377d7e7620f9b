// The drawing passes of cylinder walls, meshes, DXF drawings and curves, the layered
// surface pass that composites an object's own texture with its second layer in one draw,
// and the draws they share. Every state a pass changes is put back before it returns.
#include "scene/render/SceneObjectDraw.h"

#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneVectorOps.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/GpuVertexUpload.h"
#include "scene/geometry/MeshPresets.h"
#include "scene/geometry/ObjectCapabilities.h"
#include "scene/geometry/PlaneSurfaces.h"
#include "scene/geometry/SurfaceCollectors.h"
#include "scene/geometry/WallBuilders.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

using GuideObject = D3D11SceneWidget::GuideObject;
using TextureLayer = D3D11SceneWidget::TextureLayer;
using Vector3 = D3D11SceneWidget::Vector3;

// Matched against both an object's textureSource and a layer's source, so the two fields have to
// keep one numbering.
constexpr int kMovieSource = -5;
constexpr int kNv12Layout = 103;
constexpr std::uint32_t kColorStride = sizeof(D3D11SceneWidget::ColorVertex);

// All three must hold. When one fails, the object passes draw the plain colour buffer instead, so
// an object whose image has not arrived yet still appears.
bool ownTextureShown(const GuideObject &object)
{
    return object.textureVisible && object.textureSourceActive && object.textureView;
}

// The result chooses the opaque pixel shader in drawTransientTextured and sets layerOptions in the
// layered pass.
bool ownMovie(const GuideObject &object)
{
    return object.textureSource == kMovieSource;
}

// The chroma plane of an NV12 movie frame, else none.
gpu::ShaderResourceView ownMovieChroma(const GuideObject &object)
{
    // A non-empty result makes drawTransientTextured take the NV12 shader, so an image that is no
    // movie gets an empty view here even if its layout says NV12.
    return ownMovie(object) && object.textureLayout == kNv12Layout ? object.textureView2 : gpu::ShaderResourceView();
}

bool layerShown(const TextureLayer &layer)
{
    return layer.active && layer.visible && layer.textureView;
}

// The span counts, not where it starts: 0 to 360 and -180 to 180 both wrap, 0 to 270 does not. The
// small tolerance absorbs float error in the two angles. A wrapping sphere is drawn with the
// wrapping sampler, so that filtering at the seam reads across to the other edge of the image.
bool sphereWrapsAround(const GuideObject &object)
{
    return isSphereMesh(object) && std::fabs(object.sphereUEnd - object.sphereUStart) >= 360.0f - 1e-3f;
}

// Texture coordinates for a mesh draw: the stored ones when they match the mesh, else
// generated for this draw (always for a sphere when asked), turned by the UV rotation.
SceneTexturedVertices meshTexturedList(const GuideObject &object, bool regenerateSphere)
{
    SceneTexturedVertices list;
    // Comparing counts catches both missing and outdated coordinates: with 36 colour vertices and
    // 0 or 24 stored ones, the list is generated anew. A sphere drawn with regenerateSphere set
    // skips its stored list even when the counts agree.
    if ((regenerateSphere && isSphereMesh(object)) || object.meshTexturedVertices.size() != object.meshColorVertices.size()) {
        if (isSphereMesh(object))
            list = sphereTexturedTriangles(object.sphereRadius, object.sphereHeight, object.sphereSegments,
                                           object.sphereRings, object.sphereUStart, object.sphereUEnd,
                                           object.sphereVStart, object.sphereVEnd);
        else if (isDomeMesh(object))
            list = planarTexCoords(object.meshColorVertices, object.halfWidth, object.halfHeight);
        else
            list = boxProjectedTexCoords(object.meshColorVertices, object.halfWidth, object.halfHeight,
                                         object.halfDepth);
    } else {
        list = object.meshTexturedVertices;
    }
    // The rotation applies to stored and generated coordinates alike, and the result is a copy, so
    // the object's stored list stays unrotated and can be turned again at the next draw.
    list = rotateTexCoords(list, object.uvRotation);
    // The winding has to follow flipNormals here because drawSurfaceFaces may draw the list with a
    // state that looks at which way a triangle faces.
    return object.flipNormals ? reverseTriangleWinding(list) : list;
}

// Serves the DXF and curve lists. meshTexturedList turns its own list, so passing its result
// through here would turn the triangles back.
SceneTexturedVertices flippedIf(bool flip, const SceneTexturedVertices &triangles)
{
    return flip ? reverseTriangleWinding(triangles) : triangles;
}

using Clip4 = std::array<float, 4>;

// Multiplies the point as a row vector with w = 1, so elements 12 to 15 hold the translation. The
// result is not yet divided by w; callers need the sign of w first, to know whether the point lies
// before the eye.
Clip4 clipOfPoint(const Vector3 &p, const float mvp[16])
{
    Clip4 c;
    for (int k = 0; k < 4; ++k)
        c[size_t(k)] = p.x * mvp[k] + p.y * mvp[4 + k] + p.z * mvp[8 + k] + mvp[12 + k];
    return c;
}

// Whether the triangles of a surface that face the eye at point p run anticlockwise on the
// screen (x right, y up), given how they are wound about their outer side (anticlockwise when
// their corners' cross product points out). Read off a small triangle through p turned to the
// eye along its line of sight, so that it holds for any projection; known is false where the
// matrix gives no such line.
bool eyeFacingRunsAnticlockwise(const Vector3 &p, const float mvp[16], float size, bool outwardAnticlockwise,
                                bool &known)
{
    using namespace scene_vec;
    // Cleared first so that each early return below leaves it false; the returned bool means
    // nothing until known is true.
    known = false;
    const Clip4 at = clipOfPoint(p, mvp);
    const float w = at[3];
    // Column k of the matrix's linear part: how clip coordinate k changes along x, y and z.
    const auto column = [mvp](int k) { return Vector3{mvp[k], mvp[4 + k], mvp[8 + k]}; };
    // How clip coordinate k over w changes, up to a positive factor.
    const auto rate = [&](int k) { return sub(scaled(column(k), w), scaled(column(3), at[size_t(k)])); };
    // Along the line of sight the point keeps its place on the screen.
    Vector3 sight = cross(rate(0), rate(1));
    // Written as a negated comparison so that a NaN length is refused as well as one near zero.
    // Either would spoil the division that follows.
    const float sightLength = length(sight);
    if (!(sightLength > 1e-20f))
        return false;
    sight = scaled(sight, 1.0f / sightLength);
    // Towards the eye the depth falls.
    if (dot(sight, rate(2)) > 0.0f)
        sight = scaled(sight, -1.0f);
    // The cross product with a parallel vector is zero, and its length is divided by below. A
    // sight of (1, 0, 0) therefore takes the y axis as helper, while (0, 0, 1) can take the x
    // axis.
    const Vector3 helper = std::fabs(sight.x) < 0.9f ? Vector3{1.0f, 0.0f, 0.0f} : Vector3{0.0f, 1.0f, 0.0f};
    Vector3 u = cross(sight, helper);
    // Brings u to the given size. Since sight is a unit vector at right angles to u, v comes out
    // with the same length, and p, p + u and p + v form a right-angled triangle facing the eye.
    u = scaled(u, size / length(u));
    Vector3 v = cross(sight, u); // u x v points along the sight, to the eye
    // Wound as the surface's faces that turn their outer side to the eye.
    if (!outwardAnticlockwise)
        std::swap(u, v);
    const Clip4 ca = clipOfPoint(add(p, u), mvp), cb = clipOfPoint(add(p, v), mvp);
    // A corner at or behind the eye has w at or below zero, and dividing by it would mirror the
    // point on the screen and reverse the answer.
    if (ca[3] <= 1e-6f || cb[3] <= 1e-6f || w <= 1e-6f)
        return false;
    // From here on the points are in screen proportions after the perspective divide, with the two
    // corners taken relative to p.
    const float x0 = at[0] / w, y0 = at[1] / w;
    const float x1 = ca[0] / ca[3] - x0, y1 = ca[1] / ca[3] - y0;
    const float x2 = cb[0] / cb[3] - x0, y2 = cb[1] / cb[3] - y0;
    // Twice the signed area of the projected triangle. Offsets (1, 0) and (0, 1) give 1 * 1 - 0 *
    // 0 = 1, which is anticlockwise with y up; swapping them gives -1.
    const float area = x1 * y2 - y1 * x2;
    // A triangle that collapses to a line, or overflows, has no winding to read, so the caller is
    // told that nothing is known.
    if (!std::isfinite(area) || area == 0.0f)
        return false;
    known = true;
    return area > 0.0f;
}

} // namespace

// Picks the rasterizer state for a whole, opaque sphere seen from outside, of which only the half
// turned to the eye can be seen. Null means that the conditions are not met and the caller has to
// draw the faces some other way. The pointer refers to a state held by the widget, so it must not
// be kept beyond it.
const gpu::RasterizerState *D3D11SceneWidget::closedSolidFaces(const GuideObject &object, const float mvp[16],
                                                               bool scissor) const
{
    // Below full opacity the far half shows through the near one, so both are needed. Surfaces
    // with face pairs are left to the pair handling in drawSurfaceFaces, and without valid bounds
    // the eye's place cannot be tested.
    if (!mvp || !isWholeSphere(object) || object.surfaceFacePairs != GuideObject::FacePairs::None
        || std::clamp(object.objectOpacity, 0.0f, 1.0f) < 0.999f || !object.surfaceBoundsValid)
        return nullptr;
    // Wholly before the near plane, the eye is outside the solid: whatever it sees of it, it
    // sees from outside, through a face turned to it.
    const Vector3 &low = object.surfaceBoundsMin, &high = object.surfaceBoundsMax;
    // The bits of i choose the corner: i = 5 is binary 101 and gives high x, low y, high z.
    // Testing the eight corners is enough for the whole box, because clip z and w change linearly
    // across it and stay positive inside if they are positive at each corner.
    for (int i = 0; i < 8; ++i) {
        const Clip4 c = clipOfPoint({i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z}, mvp);
        // Direct3D's clip space starts at z = 0, so a corner with z at or below it is on or before
        // the near plane. The camera may then be inside the sphere, where the inner faces are the
        // visible ones.
        if (c[3] <= 1e-5f || c[2] <= 0.0f)
            return nullptr;
    }
    // A sphere's rings are wound clockwise about its outer side; flipped normals turn them.
    const Vector3 centre{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    // One hundredth of the longest side keeps the probe triangle small at any scale: a box of 200
    // by 200 by 100 gives 2.
    const float size = 0.01f * std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    bool known = false;
    // The centre stands in for the surface: it is only the place where the winding is probed, and
    // with the whole box before the near plane it has a valid projection. A mirroring matrix comes
    // out right too, as the winding is measured after projection.
    const bool anticlockwise = eyeFacingRunsAnticlockwise(centre, mvp, size, object.flipNormals, known);
    if (!known)
        return nullptr;
    // The first index follows the winding on the screen, 0 for anticlockwise and 1 for clockwise;
    // the second chooses the variant with scissoring. A state that was not created gives null,
    // which sends the caller to its ordinary path.
    const gpu::RasterizerState &state = closedSolidRasterizerStates[anticlockwise ? 0 : 1][scissor ? 1 : 0];
    return state ? &state : nullptr;
}

// Issues the draw calls for a surface whose shaders, vertex buffer and topology the caller has
// already bound. It tries the closed solid first, then the face pairs, and otherwise draws
// everything once with the rasterizer state already in place. Where it does change that state, it
// ends on the two-sided one for the given scissor flag, so that is the state callers should have
// bound beforehand. A null mvp is allowed and just rules out the closed solid.
void D3D11SceneWidget::drawSurfaceFaces(const GuideObject &surface, std::uint32_t vertexCount, bool scissor,
                                        const gpu::Buffer *indices, std::uint32_t indexCount,
                                        std::uint32_t unpairedIndices, const float *mvp)
{
    using FacePairs = GuideObject::FacePairs;
    const gpu::RasterizerState &both = scissor ? scissorRasterizerState : solidRasterizerState;
    const gpu::RasterizerState &front = frontFaceRasterizerStates[scissor];
    const auto drawAll = [&] {
        if (indices)
            d3dContext.drawIndexed(indexCount, 0, 0);
        else
            d3dContext.draw(vertexCount, 0);
    };
    // Bound before any branch, because drawAll issues an indexed draw in each of them when indices
    // are given.
    if (indices)
        d3dContext.setIndexBuffer(*indices, gpu::Format::R32UInt, 0);
    if (const gpu::RasterizerState *culled = closedSolidFaces(surface, mvp, scissor)) {
        d3dContext.setRasterizerState(*culled);
        drawAll();
        d3dContext.setRasterizerState(both);
        return;
    }
    // The pair data describes one particular vertex list. If its recorded count differs from the
    // count being drawn, say 36 against 72, it belongs to another list and is ignored. A
    // front-face state that was not created has the same effect.
    const bool known = surface.surfaceFacePairs != FacePairs::None && surface.surfaceFaceVertexCount == int(vertexCount)
                       && front;
    if (!known) {
        drawAll();
        return;
    }
    // With every face paired there is no need for an index order: one draw with the front-face
    // state covers the surface.
    if (surface.surfaceFacePairs == FacePairs::All) {
        d3dContext.setRasterizerState(front);
        drawAll();
        d3dContext.setRasterizerState(both);
        return;
    }
    // Some faces are paired and some are not, which takes an index list with the unpaired ones
    // first. If the caller brought none, the object's own is used. It addresses vertices by
    // position, so the bound vertex list has to keep the triangle order of the object's surface.
    if (!indices) {
        if (!surface.surfaceFaceIndexBuffer) {
            drawAll();
            return;
        }
        indices = &surface.surfaceFaceIndexBuffer;
        indexCount = vertexCount;
        // The count is in faces, and each face takes three indices: 4 unpaired faces are 12
        // indices.
        unpairedIndices = 3 * surface.surfaceUnpairedFaceCount;
        d3dContext.setIndexBuffer(*indices, gpu::Format::R32UInt, 0);
    }
    // Keeps the first draw within the index list if the unpaired count is larger than the list.
    unpairedIndices = std::min(unpairedIndices, indexCount);
    // The unpaired faces go first, still under the state the caller bound. With 36 indices and 12
    // unpaired, this draws indices 0 to 11 and the front-face draw below takes the 24 from offset
    // 12.
    if (unpairedIndices > 0)
        d3dContext.drawIndexed(unpairedIndices, 0, 0);
    // Skipped when no paired faces remain, which also keeps the unsigned subtraction from yielding
    // zero-length draws.
    if (indexCount > unpairedIndices) {
        d3dContext.setRasterizerState(front);
        d3dContext.drawIndexed(indexCount - unpairedIndices, unpairedIndices, 0);
        d3dContext.setRasterizerState(both);
    }
}

// The angle is clamped before it is compared, so 400 counts as a full turn, while 359.9 lies
// outside the tolerance and does not.
bool wallWrapsAround(const D3D11SceneWidget::GuideObject &object)
{
    return object.cylinderWall && std::fabs(std::clamp(object.cylinderAngle, 1.0f, 360.0f) - 360.0f) <= 0.001f;
}

// Draws vertices that carry their own colours, as lines or triangles. It binds what it needs
// itself but leaves the blend and rasterizer states alone, so callers set those first. The faces
// argument matters only for a triangle list; without it the triangles are drawn in one plain call.
void D3D11SceneWidget::drawObjectColorBuffer(const gpu::Buffer &buffer, int count, gpu::PrimitiveTopology topology,
                                             bool readOnlyDepth, float lineWidth, const float mvp[16], float opacity,
                                             const GuideObject *faces)
{
    if (!buffer || count <= 0 || !d3dContext || !colorInputLayout || !colorVertexShader || !colorPixelShader)
        return;
    // Thick lines are widened by the geometry shader, which takes the width from the scene
    // constants. Without that shader, or at a width of 1, lines are drawn as ordinary ones instead
    // of being dropped.
    const bool wide =
        topology == gpu::PrimitiveTopology::LineList && lineWidth > 1.0001f && bool(wideLineGeometryShader);
    updateSceneConstants(mvp, opacity, lineWidth);
    d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    if (readOnlyDepth)
        d3dContext.setDepthStencilState(depthReadOnlyState);
    d3dContext.setInputLayout(colorInputLayout);
    d3dContext.setVertexBuffer(0, buffer, kColorStride, 0);
    d3dContext.setPrimitiveTopology(topology);
    d3dContext.setVertexShader(colorVertexShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, sceneConstantBuffer);
    // Set even when it is empty, so that a geometry shader bound by an earlier draw cannot act on
    // this one.
    d3dContext.setGeometryShader(wide ? wideLineGeometryShader : gpu::Shader());
    if (wide)
        d3dContext.setConstantBuffer(gpu::ShaderStage::Geometry, 0, sceneConstantBuffer);
    d3dContext.setPixelShader(colorPixelShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 0, sceneConstantBuffer);
    if (faces && topology == gpu::PrimitiveTopology::TriangleList)
        drawSurfaceFaces(*faces, std::uint32_t(count), false, nullptr, 0, 0, mvp);
    else
        d3dContext.draw(std::uint32_t(count), 0);
    // The textured passes bind no geometry shader of their own, so a line shader left here would
    // receive their triangles.
    d3dContext.setGeometryShader(gpu::Shader());
    if (readOnlyDepth)
        d3dContext.setDepthStencilState(gpu::DepthStencilState());
}

// The common end of both vertex list draws. Callers ask canDrawTransientTextured first, because
// shaders, layout and samplers are not checked again here; only the buffer is, which stops the
// draw if an upload left it empty.
bool D3D11SceneWidget::drawTransientTextured(const gpu::Buffer &buffer, int count, std::uint32_t stride,
                                             gpu::PrimitiveTopology topology, const float mvp[16],
                                             const gpu::ShaderResourceView &view, float opacity, bool movie,
                                             bool wrapU, const gpu::ShaderResourceView &chroma,
                                             const GuideObject *faces)
{
    if (!buffer || count <= 0)
        return false;
    // Chroma decides before movie: an NV12 frame is a movie too, but its colour lies in two planes
    // and needs the shader that reads both. A movie without chroma takes the opaque shader.
    const gpu::Shader &pixelShader = chroma ? nv12PixelShader : movie ? textureOpaquePixelShader : texturePixelShader;
    updateSceneConstants(mvp, opacity, 1.0f);
    d3dContext.setInputLayout(texturedInputLayout);
    d3dContext.setVertexBuffer(0, buffer, stride, 0);
    d3dContext.setPrimitiveTopology(topology);
    d3dContext.setVertexShader(texturedVertexShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, sceneConstantBuffer);
    d3dContext.setPixelShader(pixelShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 0, sceneConstantBuffer);
    const std::array<gpu::ShaderResourceView, 2> views{view, chroma};
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 2, views.data());
    d3dContext.setSampler(gpu::ShaderStage::Pixel, 0, wrapU ? linearWrapUSampler : linearClampSampler);
    // No matrix is passed on, so closedSolidFaces yields no state and the faces are drawn by their
    // pairs alone.
    if (faces && topology == gpu::PrimitiveTopology::TriangleList)
        drawSurfaceFaces(*faces, std::uint32_t(count), false);
    else
        d3dContext.draw(std::uint32_t(count), 0);
    // Unbinds both views, since Direct3D 11 does not allow a texture to be shader input and render
    // target at the same time.
    const std::array<gpu::ShaderResourceView, 2> none{};
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 2, none.data());
    return true;
}

// The basic resources are required for each draw, the special ones only when the draw asks for
// them. A missing NV12 shader, for example, stops NV12 frames but not ordinary images.
bool D3D11SceneWidget::canDrawTransientTextured(const gpu::ShaderResourceView &view, bool movie, bool wrapU,
                                                const gpu::ShaderResourceView &chroma) const
{
    if (!view || !d3dDevice || !d3dContext || !texturedInputLayout || !texturedVertexShader || !texturePixelShader
        || !linearClampSampler || !sceneConstantBuffer)
        return false;
    if ((chroma && !nv12PixelShader) || (movie && !textureOpaquePixelShader) || (wrapU && !linearWrapUSampler))
        return false;
    return true;
}

void D3D11SceneWidget::drawTexturedVertexList(const QList<TexturedVertex> &vertices, gpu::PrimitiveTopology topology,
                                              const float mvp[16], const gpu::ShaderResourceView &view, float opacity,
                                              bool movie, bool wrapU, const gpu::ShaderResourceView &chroma,
                                              const GuideObject *faces)
{
    if (vertices.isEmpty() || !canDrawTransientTextured(view, movie, wrapU, chroma))
        return;
    // The buffer lives for this call only: the list is uploaded anew at each draw, so changes to
    // the vertices need no invalidation but cost an upload every time.
    gpu::Buffer buffer;
    int count = 0;
    uploadVertexList(d3dDevice, vertices, buffer, count);
    drawTransientTextured(buffer, count, sizeof(TexturedVertex), topology, mvp, view, opacity, movie, wrapU, chroma,
                          faces);
}

void D3D11SceneWidget::drawSurfaceVertexList(const QList<TexturedColorVertex> &vertices,
                                             gpu::PrimitiveTopology topology, const float mvp[16],
                                             const gpu::ShaderResourceView &view, float opacity, bool movie,
                                             bool wrapU, const gpu::ShaderResourceView &chroma,
                                             const GuideObject *faces)
{
    if (vertices.isEmpty() || !canDrawTransientTextured(view, movie, wrapU, chroma))
        return;
    gpu::Buffer buffer;
    int count = 0;
    uploadVertexList(d3dDevice, vertices, buffer, count);
    // The layout reads position and uv from the first 20 bytes of each 36.
    drawTransientTextured(buffer, count, sizeof(TexturedColorVertex), topology, mvp, view, opacity, movie, wrapU,
                          chroma, faces);
}

// Returns true when it has drawn the surface, and callers then skip their own surface and layer
// draws. A false return comes before any change to the context, so they can carry on with the
// separate passes as if this one had not been tried.
bool D3D11SceneWidget::drawLayeredSurface(const GuideObject &object, const float mvp[16])
{
    if (!d3dContext || !layeredSurfacePixelShader || !tuioConstantBuffer || !texturedInputLayout
        || !texturedVertexShader || !linearClampSampler)
        return false;
    static const TextureLayer noLayer;
    const TextureLayer &second = object.textureLayers.size() > 1 ? object.textureLayers[1] : noLayer;
    // A layer that receives touches shows them instead of its texture.
    const bool ownTuio = object.receiveTuio && object.textureVisible;
    const bool layerTuio = second.receiveTuio && second.visible;
    const bool ownTexture = object.showShading && object.textureVisible && object.textureView && !ownTuio;
    const bool secondTexture =
        object.showShading && second.active && second.visible && second.textureView && !layerTuio;
    const bool ownNv12 = ownTexture && object.textureLayout == kNv12Layout && object.textureView2;
    const bool secondNv12 = secondTexture && second.textureLayout == kNv12Layout && second.textureView2;
    // With neither an image nor touches to show there is nothing to composite, and the caller's
    // plain colour draw takes over.
    if (!(ownTexture || secondTexture || ownTuio || layerTuio) || !object.surfaceColorVertexBuffer
        || object.surfaceColorVertexCount <= 0)
        return false;

    TuioConstants constants;
    // These flags tell the shader which images count. The views bound further down can be present
    // even where a flag is 0, so flags and slots have to be kept in step.
    constants.layerFlags[0] = ownTexture ? 1.0f : 0.0f;
    constants.layerFlags[1] = ownNv12 ? 1.0f : 0.0f;
    constants.layerFlags[2] = secondTexture ? 1.0f : 0.0f;
    constants.layerFlags[3] = secondNv12 ? 1.0f : 0.0f;
    // Movies are sampled as opaque.
    constants.layerOptions[0] = ownMovie(object) ? 1.0f : 0.0f;
    constants.layerOptions[1] = second.source == kMovieSource ? 1.0f : 0.0f;
    constants.layerOptions[2] = object.objectOpacity;
    constants.layerUvTransform[0][0] = object.textureUvScaleU;
    constants.layerUvTransform[0][1] = object.textureUvScaleV;
    constants.layerUvTransform[0][2] = object.textureUvOffsetU;
    constants.layerUvTransform[0][3] = object.textureUvOffsetV;
    constants.layerUvTransform[1][0] = second.uvScaleU;
    constants.layerUvTransform[1][1] = second.uvScaleV;
    constants.layerUvTransform[1][2] = second.uvOffsetU;
    constants.layerUvTransform[1][3] = second.uvOffsetV;
    // The angle is turned into cosine and sine once here, the own texture in the first pair and
    // the second layer in the other.
    constants.layerUvRotation[0] = std::cos(object.textureUvRotation);
    constants.layerUvRotation[1] = std::sin(object.textureUvRotation);
    constants.layerUvRotation[2] = std::cos(second.uvRotation);
    constants.layerUvRotation[3] = std::sin(second.uvRotation);
    constants.params[3] = object.kind == 2 && std::fabs(object.cylinderAngle) >= 359.9f ? 1.0f : 0.0f;
    // params[0] is read below for the atlas, the sampler path and the shader choice, so this call
    // has to come before them and before the upload.
    fillTuioConstants(object, constants);
    d3dContext.updateSubresource(tuioConstantBuffer, nullptr, &constants);
    // Opacity is passed as 1 here because the object's own value already went into
    // layerOptions[2].
    updateSceneConstants(mvp, 1.0f, 1.0f);

    // t4 is the text atlas of the touch markers' digits.
    const std::array<gpu::ShaderResourceView, 5> views{
        object.textureView, ownNv12 ? object.textureView2 : gpu::ShaderResourceView(), second.textureView,
        secondNv12 ? second.textureView2 : gpu::ShaderResourceView(),
        constants.params[0] > 0.0f ? textAtlas.view : gpu::ShaderResourceView()};
    // Without the wrapping sampler the surface is still drawn, with the clamping one.
    const bool wrap = constants.params[3] != 0.0f && linearWrapUSampler;
    d3dContext.setSampler(gpu::ShaderStage::Pixel, 0, wrap ? linearWrapUSampler : linearClampSampler);
    d3dContext.setBlendState(premultipliedBlendState ? premultipliedBlendState : alphaBlendState);
    d3dContext.setInputLayout(texturedInputLayout);
    d3dContext.setVertexBuffer(0, object.surfaceColorVertexBuffer, sizeof(TexturedColorVertex), 0);
    d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    d3dContext.setVertexShader(texturedVertexShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, sceneConstantBuffer);
    // Holds for a surface with one ordinary image and no touches, which can take the simpler
    // shader if it was created. An NV12 frame, a second image or params[0] above 0 each call for
    // the full one.
    const bool singleImage = !ownNv12 && !secondTexture && constants.params[0] <= 0.0f;
    d3dContext.setPixelShader(singleImage && singleImageSurfacePixelShader ? singleImageSurfacePixelShader
                                                                           : layeredSurfacePixelShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 0, sceneConstantBuffer);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 1, tuioConstantBuffer);
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 5, views.data());
    drawSurfaceFaces(object, std::uint32_t(object.surfaceColorVertexCount), false);
    const std::array<gpu::ShaderResourceView, 5> none{};
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 5, none.data());
    // The translucent pass goes on blending.
    d3dContext.setBlendState(object.objectOpacity < 0.999f ? alphaBlendState : gpu::BlendState());
    return true;
}

// Prepares for a layer laid over a surface that is already drawn: it blends with what is there and
// leaves the depth buffer unwritten. Each call needs its endTextureLayerDraw, or later draws would
// go on without writing depth.
void D3D11SceneWidget::beginTextureLayerDraw()
{
    d3dContext.setBlendState(alphaBlendState);
    d3dContext.setDepthStencilState(depthReadOnlyState);
}

void D3D11SceneWidget::endTextureLayerDraw()
{
    d3dContext.setBlendState(gpu::BlendState());
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
}

// Tries the layered pass first. If that declines, the wall is drawn in steps whose order matters:
// the own texture or colours as the base, then the further layers blended over it, then the edges
// on top.
void D3D11SceneWidget::drawCylinderWallObject(const GuideObject &object, const float mvp[16])
{
    if (!d3dContext || !colorInputLayout || !colorVertexShader || !colorPixelShader)
        return;
    const bool layered = drawLayeredSurface(object, mvp);
    const bool wrap = wallWrapsAround(object);
    if (!layered && object.showShading) {
        if (ownTextureShown(object))
            drawSurfaceVertexList(object.surfaceVertexCache, gpu::PrimitiveTopology::TriangleList, mvp,
                                  object.textureView, object.objectOpacity, ownMovie(object), wrap,
                                  ownMovieChroma(object), &object);
        else
            drawObjectColorBuffer(object.surfaceVertexBuffer, object.surfaceVertexCount,
                                  gpu::PrimitiveTopology::TriangleList, false, 1.0f, mvp, object.objectOpacity,
                                  &object);
    }
    if (!layered && object.showShading && !object.surfaceVertexCache.isEmpty()) {
        // Starts at 1 because the object's own texture has just been drawn from its own fields.
        // Layers are blended in list order, so a later one covers an earlier one.
        for (size_t i = 1; i < object.textureLayers.size(); ++i) {
            const TextureLayer &layer = object.textureLayers[i];
            if (!layerShown(layer))
                continue;
            beginTextureLayerDraw();
            drawSurfaceVertexList(object.surfaceVertexCache, gpu::PrimitiveTopology::TriangleList, mvp,
                                  layer.textureView, object.objectOpacity, false, wrap, gpu::ShaderResourceView(),
                                  &object);
            endTextureLayerDraw();
        }
    }
    if (object.showWireframe)
        drawObjectColorBuffer(object.edgeVertexBuffer, object.edgeVertexCount,
                              gpu::PrimitiveTopology::LineList, true, object.wireframeThickness, mvp, object.objectOpacity);
}

void D3D11SceneWidget::drawMeshObject(const GuideObject &object, const float mvp[16])
{
    if (!d3dContext || !colorInputLayout || !colorVertexShader || !colorPixelShader)
        return;
    const bool layered = drawLayeredSurface(object, mvp);
    const bool wrap = sphereWrapsAround(object);
    if (!layered && object.showShading) {
        // A sphere's coordinates are regenerated for its own texture, while the further layers
        // below use the stored ones when their count fits.
        if (ownTextureShown(object) && !object.meshColorVertices.isEmpty())
            drawTexturedVertexList(meshTexturedList(object, true), gpu::PrimitiveTopology::TriangleList, mvp,
                                   object.textureView, object.objectOpacity, ownMovie(object), wrap,
                                   ownMovieChroma(object), &object);
        else
            drawObjectColorBuffer(object.surfaceVertexBuffer, object.surfaceVertexCount,
                                  gpu::PrimitiveTopology::TriangleList, false, 1.0f, mvp, object.objectOpacity,
                                  &object);
    }
    // Further layers show on a mesh even with its shading off.
    if (!layered && !object.meshColorVertices.isEmpty()) {
        SceneTexturedVertices list;
        for (size_t i = 1; i < object.textureLayers.size(); ++i) {
            const TextureLayer &layer = object.textureLayers[i];
            if (!layerShown(layer))
                continue;
            // Built at the first layer that shows and shared by those after it, so a mesh without
            // visible layers pays nothing.
            if (list.isEmpty())
                list = meshTexturedList(object, false);
            beginTextureLayerDraw();
            drawTexturedVertexList(list, gpu::PrimitiveTopology::TriangleList, mvp, layer.textureView,
                                   object.objectOpacity, false, wrap, gpu::ShaderResourceView(), &object);
            endTextureLayerDraw();
        }
    }
    if (!object.showWireframe)
        return;
    if (object.edgeVertexCount > 0) {
        drawObjectColorBuffer(object.edgeVertexBuffer, object.edgeVertexCount,
                              gpu::PrimitiveTopology::LineList, true, object.wireframeThickness, mvp, object.objectOpacity);
    } else if (wireframeRasterizerState) {
        // Without stored edges the surface triangles themselves are drawn as outlines, so inner
        // diagonals show too and the thickness setting has no effect. The object is not passed as
        // faces, since drawSurfaceFaces could replace this wireframe state with a solid one.
        d3dContext.setRasterizerState(wireframeRasterizerState);
        drawObjectColorBuffer(object.surfaceVertexBuffer, object.surfaceVertexCount,
                              gpu::PrimitiveTopology::TriangleList, true, 1.0f, mvp, object.objectOpacity);
        d3dContext.setRasterizerState(solidRasterizerState);
    }
}

void D3D11SceneWidget::drawDxfObject(const GuideObject &object, const float mvp[16])
{
    if (!d3dContext || !colorInputLayout || !colorVertexShader || !colorPixelShader || !object.surfaceVertexBuffer
        || object.surfaceVertexCount <= 0)
        return;
    // A flat drawing is its lines, one pixel wide.
    if (!hasDxfSurface(object)) {
        // The same buffer holds line pairs for a flat drawing and triangles for an extruded one,
        // so the topology must follow hasDxfSurface; reading one as the other would join unrelated
        // points.
        drawObjectColorBuffer(object.surfaceVertexBuffer, object.surfaceVertexCount,
                              gpu::PrimitiveTopology::LineList, false, 1.0f, mvp, object.objectOpacity);
        return;
    }
    if (!drawLayeredSurface(object, mvp) && object.showShading) {
        if (ownTextureShown(object))
            drawTexturedVertexList(flippedIf(object.flipNormals, dxfExtrusionTriangles(object)),
                                   gpu::PrimitiveTopology::TriangleList, mvp, object.textureView,
                                   object.objectOpacity, ownMovie(object), false, ownMovieChroma(object), &object);
        else
            drawObjectColorBuffer(object.surfaceVertexBuffer, object.surfaceVertexCount,
                                  gpu::PrimitiveTopology::TriangleList, false, 1.0f, mvp, object.objectOpacity,
                                  &object);
    }
    if (object.showWireframe)
        drawObjectColorBuffer(object.edgeVertexBuffer, object.edgeVertexCount,
                              gpu::PrimitiveTopology::LineList, true, object.wireframeThickness, mvp, object.objectOpacity);
}

void D3D11SceneWidget::drawCurveObject(const GuideObject &object, const float mvp[16])
{
    if (!d3dContext || !colorInputLayout || !colorVertexShader || !colorPixelShader || !object.surfaceVertexBuffer
        || object.surfaceVertexCount <= 0)
        return;
    // A curve that is not extruded keeps line pairs in its surface buffer and has no wall to
    // texture, so it ends here without layers or outline.
    if (!isRenderableCurve(object)) {
        drawObjectColorBuffer(object.surfaceVertexBuffer, object.surfaceVertexCount,
                              gpu::PrimitiveTopology::LineList, false, 1.0f, mvp, object.objectOpacity);
        return;
    }
    const bool layered = drawLayeredSurface(object, mvp);
    SceneTexturedVertices wall;
    // Builds the wall when first asked and hands out the same list afterwards, so the own texture
    // and the layers share one build. It returns a reference to a local, which must not leave this
    // function.
    const auto wallTriangles = [&]() -> const SceneTexturedVertices & {
        if (wall.isEmpty())
            wall = flippedIf(object.flipNormals, curveWallTriangles(object));
        return wall;
    };
    if (!layered && object.showShading) {
        if (ownTextureShown(object))
            drawTexturedVertexList(wallTriangles(), gpu::PrimitiveTopology::TriangleList, mvp, object.textureView,
                                   object.objectOpacity, ownMovie(object), false, ownMovieChroma(object), &object);
        else
            drawObjectColorBuffer(object.surfaceVertexBuffer, object.surfaceVertexCount,
                                  gpu::PrimitiveTopology::TriangleList, false, 1.0f, mvp, object.objectOpacity,
                                  &object);
    }
    if (!layered && object.showShading) {
        for (size_t i = 1; i < object.textureLayers.size(); ++i) {
            const TextureLayer &layer = object.textureLayers[i];
            if (!layerShown(layer))
                continue;
            const bool movie = layer.source == kMovieSource;
            beginTextureLayerDraw();
            drawTexturedVertexList(wallTriangles(), gpu::PrimitiveTopology::TriangleList, mvp, layer.textureView,
                                   object.objectOpacity, movie, false,
                                   layer.textureLayout == kNv12Layout ? layer.textureView2 : gpu::ShaderResourceView(),
                                   &object);
            endTextureLayerDraw();
        }
    }
    // The outline of an extruded curve always shows.
    drawObjectColorBuffer(object.edgeVertexBuffer, object.edgeVertexCount, gpu::PrimitiveTopology::LineList,
                          true, object.wireframeThickness, mvp, object.objectOpacity);
}
