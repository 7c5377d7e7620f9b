// The light of projectors and cameras thrown onto the scene's surfaces: a per-pixel lookup
// into each projector's image, shadowed through a depth map seen from its lens, summed like
// light in two accumulation targets and composited over the frame once.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/core/SceneObjectFiles.h"
#include "scene/geometry/DoubleSidedFaces.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/WallBuilders.h"
#include "scene/render/LitTriangles.h"
#include "scene/render/ProjectorShaderText.h"
#include "scene/render/ProjectorSurfaces.h"

#include <QColor>
#include <QDebug>
#include <QList>
#include <QSize>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using namespace projector_surfaces;
using GuideObject = D3D11SceneWidget::GuideObject;

// The vector stands to the left of each matrix, the same convention as clipOf on the processor's
// side, so matrices are copied into the constants without transposing. The world position handed
// on is what the pixel shader uses to look up both the projector's image and its shadow map.
const char *const kProjectionVertexShader = "#version 450 core\n" PROJECTION_CONSTANTS R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 localPosition;
layout(location = 2) out vec2 surfaceUv;
void main()
{
    gl_Position = vec4(position, 1.0) * mvp;
    worldPosition = (vec4(position, 1.0) * targetWorld).xyz;
    localPosition = position;
    surfaceUv = texcoord;
}
)";

// The NV12 variant is this text compiled with PROJECTOR_TEXTURE_NV12 defined.
const char *const kProjectionPixelShader = PROJECTION_CONSTANTS R"(
#ifdef PROJECTOR_TEXTURE_NV12
layout(binding = 0) uniform sampler2D projectorLumaTexture;
layout(binding = 1) uniform sampler2D projectorChromaTexture;
layout(binding = 2) uniform sampler2D shadowMap;
#else
layout(binding = 0) uniform sampler2D projectorTexture;
layout(binding = 1) uniform sampler2D shadowMap;
#endif
layout(location = 0) in vec3 worldPosition;
layout(location = 0) out vec4 light;
layout(location = 1) out vec4 coverage;
)" PROJECTOR_LOOKUP SHADOW_TEST PROJECTION_GRID R"(
void main()
{
    // A software rasteriser runs both sides of a branch for its whole block of pixels and
    // leaves the rest of a block only once all its pixels are discarded: the pixels outside
    // the image go before the shadow test, so that blocks wholly outside do not pay for it.
    vec3 worldDx = dFdx(worldPosition), worldDy = dFdy(worldPosition);
    vec2 uv;
    float depth;
    if (!projectorUvAtWorldPoint(worldPosition, uv, depth))
        discard;
    float visibility = projectorVisibility(worldPosition, depth, worldDx, worldDy);
    if (visibility <= 0.01)
        discard;
    if (visibility >= 0.98)
        visibility = 1.0;
    float opacity = clamp(projectorData3.y, 0.0, 1.0);
#ifdef PROJECTOR_TEXTURE_NV12
    float luma = texture(projectorLumaTexture, uv).r;
    vec2 chroma = texture(projectorChromaTexture, uv).rg - 0.5;
    float y = max(0.0, (luma - 0.0627451) * 1.164383);
    vec3 rgb = clamp(vec3(y + 1.792741 * chroma.y,
                          y - 0.213249 * chroma.x - 0.532909 * chroma.y,
                          y + 2.112402 * chroma.x), 0.0, 1.0);
#else
    vec3 rgb = texture(projectorTexture, uv).rgb;
#endif
    float grid = projectionGridMask(uv);
    bool cardOverHeatmap = projectorData4.w > 0.5;
    if (cardOverHeatmap) {
        vec3 difference = abs(rgb - footprintRangeData.xyz);
        float content = smoothstep(0.025, 0.085, max(difference.r, max(difference.g, difference.b)));
        rgb = max(rgb * content, vec3(grid * 0.18));
    } else if (footprintData.y > 0.5) {
        rgb = mix(rgb, vec3(1.0), grid * 0.18);
    }
    vec3 sourceLight = pow(clamp(rgb, 0.0, 1.0), vec3(2.2));
    vec3 emitted = sourceLight * opacity * visibility;
    float energy = clamp(max(rgb.r, max(rgb.g, rgb.b)), 0.0, 1.0) * opacity * visibility;
    float covered = cardOverHeatmap ? 0.0 : opacity * visibility;
    light = vec4(-log(max(vec3(0.0001), 1.0 - emitted)), energy);
    coverage = vec4(covered, 0.0, 0.0, covered);
}
)";

// The nearest and farthest depth of each block of a shadow map: where a receiver is nearer
// than every stored depth around it, or farther than all of them, the shadow test knows
// its answer without reading the 25 texels.
const char *const kShadowTilePixelShader = "#version 450 core\n"
                                           "#define TILE " PROJECTOR_SHADER_NUMBER(SHADOW_TILE_SIDE) R"(
layout(binding = 0) uniform sampler2D shadowMap;
layout(location = 0) out vec4 range;
void main()
{
    vec2 size = vec2(textureSize(shadowMap, 0));
    ivec2 first = ivec2(gl_FragCoord.xy) * TILE;
    float nearest = 1.0;
    float farthest = 0.0;
    // Four texels a fetch: a gather at the corner the 2 x 2 texels from (x, y) share. The
    // sampler's clamp to the edge repeats the last row and column past the map's border.
    for (int y = 0; y < TILE; y += 2) {
        for (int x = 0; x < TILE; x += 2) {
            vec4 depth = textureGather(shadowMap, (vec2(first + ivec2(x, y)) + 1.0) / size);
            nearest = min(nearest, min(min(depth.x, depth.y), min(depth.z, depth.w)));
            farthest = max(farthest, max(max(depth.x, depth.y), max(depth.z, depth.w)));
        }
    }
    range = vec4(nearest, farthest, 0.0, 1.0);
}
)";

// Each block's range widened by its eight neighbours' (at the map's border, by those there
// are), so that the shadow test decides a point from its own block's tile in one fetch.
const char *const kShadowTileWidenPixelShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D blocks;
layout(location = 0) out vec4 range;
void main()
{
    ivec2 last = textureSize(blocks, 0) - 1;
    ivec2 at = ivec2(gl_FragCoord.xy);
    float nearest = 1.0;
    float farthest = 0.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 block = texelFetch(blocks, clamp(at + ivec2(x, y), ivec2(0), last), 0).rg;
            nearest = min(nearest, block.x);
            farthest = max(farthest, block.y);
        }
    }
    range = vec4(nearest, farthest, 0.0, 1.0);
}
)";

// Surfaces are drawn with the same input layout as plain textured shapes but with this larger
// stride. The fields that layout reads must therefore lie at the same offsets in both vertex
// types.
constexpr std::uint32_t kLightSurfaceStride = sizeof(TexturedColorVertex);
constexpr std::uint32_t kLightShapeStride = sizeof(TexturedVertex);
constexpr std::uint32_t kLightColorStride = sizeof(D3D11SceneWidget::ColorVertex);
constexpr int kNv12FormatCode = 103;
// A map finer than the projector's pixels shows it nothing more; below this side the filter
// radius, scaled from the ceiling's, would fall under the shader's half texel and the
// penumbra widen.
constexpr int kMinimumShadowMapSide = 2048;
// The 5 x 5 filter's step in texels of a map at the ceiling size.
constexpr float kShadowFilterRadius = 2.25f;

// HLSL layout of the projector block; the GLSL block above mirrors it field for field.
struct ProjectionConstants {
    // Takes the receiving surface from its own space to the frame's clip space, while targetWorld
    // takes it to world space for the light lookup.
    float mvp[16];
    float targetWorld[16];
    // Holds the projector's view and projection without any model matrix, so it expects world
    // positions and serves every surface the projector lights.
    float shadowMvp[16];
    float projectorInverseWorld[16];
    float projectorWorld[16];
    // Object count, surface index, projector index and throw ratio, in that order.
    float projectorData0[4];
    // The projector's half width, kept at 0.1 or more, then the aspect and the two lens shifts as
    // fractions.
    float projectorData1[4];
    // Throw distance and pass marker; the last two numbers stay zero.
    float projectorData2[4];
    // The first number stays zero, followed by opacity and the horizontal and vertical flips as 0
    // or 1.
    float projectorData3[4];
    // The half-turn flag, the resolution in pixels, and the switch for a card shown over a heat
    // map.
    float projectorData4[4];
    // The second number turns the shadow test on; the third and fourth are the map's side and the
    // filter's step in its texels.
    float shadowData[4];
    float footprintData[4];
    // Has two meanings. For heat maps it carries the range's two ends, the opacity and the lumens;
    // when projectorData4's last number is set, its first three hold the card's background colour
    // instead.
    float footprintRangeData[4];
};
// Five matrices of 64 bytes and eight vectors of 16 give 320 + 128 = 448. Members in whole groups
// of 16 bytes leave no padding, so the shader's block and this struct can agree byte for byte. A
// new field has to keep that and be added to the shader text as well.
static_assert(sizeof(ProjectionConstants) == 448);

void copyMatrix(float out[16], const Matrix4x4 &matrix)
{
    std::memcpy(out, &matrix.m[0][0], sizeof(float) * 16);
}

// The projector's image as the projection shader reads it from its constants.
lit_triangles::LightFrustum lightFrustumOf(const GuideObject &projector, float throwDistance)
{
    lit_triangles::LightFrustum frustum;
    // These limits are repeated nowhere else: projectionConstantBlock takes its ratio, aspect and
    // shifts from this result, and litTriangles culls with it, so the triangles kept match what
    // the shader lights. Shifts are stored in percent, so 50 becomes 0.5 and 150 is held at 1.
    frustum.throwRatio = std::clamp(projector.throwRatio, 0.1f, 10.0f);
    frustum.aspect = float(std::max(1, projector.resolutionWidth)) / float(std::max(1, projector.resolutionHeight));
    frustum.shiftX = std::clamp(projector.lensShiftX / 100.0f, -1.0f, 1.0f);
    frustum.shiftY = std::clamp(projector.lensShiftY / 100.0f, -1.0f, 1.0f);
    frustum.throwDistance = throwDistance;
    return frustum;
}

// Surfaces with fewer triangles are drawn whole: too little to save. With more, the index
// lists of every light would take more memory than they are worth.
constexpr int kFewestCulledTriangles = 64;
// 262144 triangles. At three 32-bit indices each, a full list for one pair of surface and light
// would already take 3 MiB.
constexpr int kMostCulledTriangles = 1 << 18;

bool isNv12Projection(const GuideObject &object)
{
    // Both the format and the second plane must be there. With the chroma view missing, the object
    // is drawn through the plain variant, which samples one texture.
    return object.textureLayout == kNv12FormatCode && bool(object.textureView2);
}

// Whether a projector or camera throws light at all this frame.
bool throwsLight(const GuideObject &object)
{
    // An object without a picture throws nothing, however it is set. The shadow maps, the passes
    // and hasProjectedLight all ask here, so they agree on which projectors count.
    return object.visible && isProjectorOrCamera(object) && object.projectionVisible && bool(object.textureView);
}

bool isReceivingSurface(const GuideObject &object)
{
    // Light is drawn from the coloured surface buffer, so a surface whose triangles are not built
    // yet receives none, even if it is of a receiving kind.
    return receivesProjection(object) && object.surfaceColorVertexBuffer && object.surfaceColorVertexCount > 0;
}

// What the frame draws of an object also blocks a projector's light.
bool castsShadow(const GuideObject &object)
{
    // The order of the tests matters: kinds 7 and 8 are turned away first when they have no
    // surface to draw, so the test for 2 and above can accept the rest. Kinds below 2 block light
    // when they have both a buffer and image content.
    if (!object.visible || object.kind == 9 || object.kind == 10)
        return false;
    if (object.kind == 7 && !hasDxfSurface(object))
        return false;
    if (object.kind == 8 && !isRenderableCurve(object))
        return false;
    if (object.kind >= 2)
        return true;
    return object.surfaceVertexBuffer && object.hasImageContent();
}

// A map is kept for a projector that throws its light or paints a heat map, which is
// shadowed the same way; any other projector's map is released.
bool needsShadowMap(const GuideObject &object)
{
    return throwsLight(object)
           || (object.visible && isProjectorOrCamera(object)
               && (object.pixelFootprint.heatmapVisible || object.pixelFootprint.brightnessMapVisible));
}

using Vector3 = D3D11SceneWidget::Vector3;
using FrustumClipPoint = std::array<float, 4>;

FrustumClipPoint clipOf(const Vector3 &p, const Matrix4x4 &m)
{
    // The result is left undivided. The fourth number is the distance along the view direction and
    // may be zero or negative behind the eye, so a caller has to look at it before dividing.
    FrustumClipPoint c;
    for (int k = 0; k < 4; ++k)
        c[size_t(k)] = p.x * m.m[0][k] + p.y * m.m[1][k] + p.z * m.m[2][k] + m.m[3][k];
    return c;
}

std::array<Vector3, 8> boxCorners(const Vector3 &min, const Vector3 &max, const Matrix4x4 &model)
{
    // The bits of the index choose the side on x, y and z: corner 5 is max x, min y, max z. All
    // eight are transformed because a rotated box no longer has its extremes at two known corners.
    std::array<Vector3, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[size_t(i)] = transformPoint({i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z}, model);
    return corners;
}

// True when every corner lies beyond one and the same plane of the view volume (depth 0..1),
// so that nothing inside the box can be seen through it.
// The near plane is left out for light, which the lookup lets reach closer to the lens.
template <size_t N>
bool outsideViewVolume(const std::array<Vector3, N> &points, const Matrix4x4 &viewProjection, bool nearPlane = true)
{
    // Counts, for each of the six planes, the points beyond it. The test is conservative: a box
    // outside past two different planes, with no plane that all points are beyond, is reported as
    // possibly visible and costs some extra drawing.
    std::array<size_t, 6> beyond{};
    for (const Vector3 &point : points) {
        const FrustumClipPoint c = clipOf(point, viewProjection);
        // The volume is made slightly larger, so that rounding does not drop a box that just
        // touches it.
        const float w = c[3] * 1.001f + 1e-5f;
        beyond[0] += c[0] < -w;
        beyond[1] += c[0] > w;
        beyond[2] += c[1] < -w;
        beyond[3] += c[1] > w;
        beyond[4] += nearPlane && c[2] < -1e-5f;
        beyond[5] += c[2] > w;
    }
    // A count equal to N means that all the points are beyond that one plane.
    return std::find(beyond.begin(), beyond.end(), N) != beyond.end();
}


} // namespace

void D3D11SceneWidget::setShadowMapSize(int side)
{
    side = std::max(1, side);
    if (side == requestedShadowMapSize)
        return;
    // Clearing the list frees the textures at once; each map is made again at its new side when a
    // projector next needs it.
    requestedShadowMapSize = side;
    // Maps of the old size would be sampled with the new texel size.
    projectorShadowMaps.clear();
}

int D3D11SceneWidget::shadowMapSize() const
{
    // A device that reports no limit, or no device at all, leaves the requested size in force. A
    // request of 8192 on a device limited to 4096 gives 4096.
    const int limit = d3dDevice ? d3dDevice.maxTextureSize() : requestedShadowMapSize;
    return std::max(1, std::min(requestedShadowMapSize, limit > 0 ? limit : requestedShadowMapSize));
}

// Doubles from the minimum until the projector's longer side is reached: 3840 x 2160 under a
// ceiling of 8192 goes from 2048 to 4096. The ceiling wins in the end, so under a ceiling of 1024
// the side is 1024, below the usual minimum.
int D3D11SceneWidget::projectorShadowMapSide(const GuideObject &projector) const
{
    const int ceiling = shadowMapSize();
    const int resolved = std::max(projector.resolutionWidth, projector.resolutionHeight);
    int side = kMinimumShadowMapSide;
    while (side < resolved && side < ceiling)
        side *= 2;
    return std::min(side, ceiling);
}

float D3D11SceneWidget::projectorShadowFilterRadius(const GuideObject &projector) const
{
    // Scaling the step with the side keeps the filter over the same part of the image: a 4096 map
    // under a ceiling of 8192 steps 1.125 texels instead of 2.25. The divisor is at least 1.
    return kShadowFilterRadius * float(projectorShadowMapSide(projector)) / float(shadowMapSize());
}

void D3D11SceneWidget::releaseUnusedShadowMaps()
{
    // Pruning comes first because the predicate below indexes the objects without a check of its
    // own.
    pruneProjectorShadowMaps();
    projectorShadowMaps.erase(std::remove_if(projectorShadowMaps.begin(), projectorShadowMaps.end(),
                                             [this](const ProjectorShadowMapEntry &entry) {
                                                 return !needsShadowMap(objects[size_t(entry.projectorIndex)]);
                                             }),
                              projectorShadowMaps.end());
}

quint64 D3D11SceneWidget::shadowMapMemoryBytes() const
{
    quint64 bytes = 0;
    // Adds up the depth textures; the block and tile targets made from them are not part of the
    // sum.
    for (const ProjectorShadowMapEntry &entry : projectorShadowMaps)
        bytes += entry.depthTexture.byteSize();
    return bytes;
}

void D3D11SceneWidget::releaseProjectionObjects()
{
    for (gpu::Shader *shader : {&projectionVertexShader, &projectionPixelShader, &projectionNv12PixelShader,
                                &footprintPixelShader, &footprintMetricVertexShader, &footprintMetricPixelShader,
                                &brightnessCompositePixelShader})
        shader->reset();
    projectionConstantBuffer.reset();
    // The lists own index buffers on the device, so they are given up together with the shaders
    // that draw from them.
    litTriangleLists.clear();
    shadowTilePixelShader.reset();
    shadowTileWidenPixelShader.reset();
    neutralShadowTileView.reset();
    scissorRasterizerState.reset();
}

bool D3D11SceneWidget::createProjectionShaders()
{
    // Everything old is released first, and the new objects are built in locals and stored after
    // the last required one succeeds. A failure therefore leaves the members empty, which
    // renderProjectedTextures checks, and not a mix of old and new.
    releaseProjectionObjects();
    if (!d3dDevice)
        return false;
    const QByteArray pixelSource = QByteArray("#version 450 core\n") + kProjectionPixelShader;
    // The version directive has to precede everything else in a GLSL text, so the define goes
    // after it and before the shared body, which has no version line of its own.
    const QByteArray nv12Source =
        QByteArray("#version 450 core\n#define PROJECTOR_TEXTURE_NV12 1\n") + kProjectionPixelShader;
    gpu::Shader vertex, pixel, nv12;
    gpu::Buffer constants;
    if (!compileShader(kProjectionVertexShader, "vs_4_0", &vertex)
        || !compileShader(pixelSource.constData(), "ps_4_0", &pixel)
        || !compileShader(nv12Source.constData(), "ps_4_0", &nv12)
        || gpu::failed(d3dDevice.createBuffer(
            gpu::BufferDesc{sizeof(ProjectionConstants), gpu::Usage::Default, gpu::Bind::ConstantBuffer, 0}, nullptr,
            &constants)))
        return false;
    projectionVertexShader = vertex;
    projectionPixelShader = pixel;
    projectionNv12PixelShader = nv12;
    projectionConstantBuffer = constants;
    createShadowTileObjects();
    // The heat maps may be missing while the projection still works.
    createFootprintShaders();
    // The result is that of the contour's shaders; the projection objects stored above stay in
    // place whatever it is.
    return ensureSelectionOutlineShaders();
}

// The shadow test's shortcut and the rectangles of the light and of the selection contour only
// save work: without them the picture is the same, drawn the slow way.
void D3D11SceneWidget::createShadowTileObjects()
{
    gpu::Shader tiles, widen;
    // The two shaders are taken as a pair because the second reads what the first writes. If
    // either fails, renderShadowMapTiles returns early and the light passes bind the neutral tile.
    if (compileShader(kShadowTilePixelShader, "ps_4_0", &tiles)
        && compileShader(kShadowTileWidenPixelShader, "ps_4_0", &widen)) {
        shadowTilePixelShader = tiles;
        shadowTileWidenPixelShader = widen;
    }
    // Nearest depth 0 and farthest 1 let no receiver take the shortcut but one in front of
    // everything, which the full test would find lit too.
    const float neutral[2] = {0.0f, 1.0f};
    // A single texel is enough, since it stands for the same range at every place of a map.
    gpu::Texture2DDesc desc;
    desc.width = desc.height = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = gpu::Format::RG32Float;
    desc.usage = gpu::Usage::Immutable;
    desc.bindFlags = gpu::Bind::ShaderResource;
    gpu::SubresourceData data;
    data.data = neutral;
    data.rowPitch = sizeof(neutral);
    gpu::Texture2D texture;
    gpu::ShaderResourceView view;
    if (gpu::succeeded(d3dDevice.createTexture2D(desc, &data, &texture))
        && gpu::succeeded(d3dDevice.createShaderResourceView(texture, nullptr, &view)))
        neutralShadowTileView = view;
    // Culls nothing, like a plain draw, and adds the scissor. If this state cannot be made, lights
    // are drawn without a rectangle and shadow maps are redrawn whole, because both paths ask
    // whether it exists.
    gpu::RasterizerDesc rasterizer;
    rasterizer.fillMode = gpu::FillMode::Solid;
    rasterizer.cullMode = gpu::CullMode::None;
    rasterizer.depthClipEnable = true;
    rasterizer.scissorEnable = true;
    gpu::RasterizerState state;
    if (gpu::succeeded(d3dDevice.createRasterizerState(rasterizer, &state)))
        scissorRasterizerState = state;
}

bool D3D11SceneWidget::isShadowMapCurrent(const ProjectorShadowMapEntry &entry, int projectorIndex) const
{
    // A cheap test of stamps that looks at no geometry. A different number of objects or a new
    // cache generation makes the map suspect; ensureProjectorShadowMap then compares the casters
    // and may find the map still good.
    return entry.valid && entry.shaderResourceView && entry.projectorIndex == projectorIndex
           && entry.objectCount == int(objects.size()) && entry.generation == renderCacheGeneration;
}

void D3D11SceneWidget::pruneProjectorShadowMaps()
{
    // Entries refer to projectors by index, so after objects are removed an index can be past the
    // end or name something that is no projector. The range is tested before the object is read.
    projectorShadowMaps.erase(std::remove_if(projectorShadowMaps.begin(), projectorShadowMaps.end(),
                                             [this](const ProjectorShadowMapEntry &entry) {
                                                 return entry.projectorIndex < 0
                                                        || size_t(entry.projectorIndex) >= objects.size()
                                                        || !isProjectorOrCamera(objects[size_t(entry.projectorIndex)]);
                                             }),
                              projectorShadowMaps.end());
}

D3D11SceneWidget::ProjectorShadowMapEntry *D3D11SceneWidget::projectorShadowMapEntry(int projectorIndex)
{
    if (projectorIndex < 0 || size_t(projectorIndex) >= objects.size()
        || !isProjectorOrCamera(objects[size_t(projectorIndex)]))
        return nullptr;
    // Pruning and appending can move the entries. A pointer returned here holds until the next
    // call that changes the list, which is why the light passes take theirs after every needed
    // entry exists.
    pruneProjectorShadowMaps();
    for (ProjectorShadowMapEntry &entry : projectorShadowMaps) {
        if (entry.projectorIndex == projectorIndex)
            return &entry;
    }
    ProjectorShadowMapEntry entry;
    entry.projectorIndex = projectorIndex;
    projectorShadowMaps.push_back(entry);
    return &projectorShadowMaps.back();
}

bool D3D11SceneWidget::ensureShadowMapTexture(ProjectorShadowMapEntry &entry)
{
    if (entry.projectorIndex < 0 || size_t(entry.projectorIndex) >= objects.size())
        return false;
    const int side = projectorShadowMapSide(objects[size_t(entry.projectorIndex)]);
    // The width stands for both directions, since maps are square. A change of the projector's
    // resolution that leaves the computed side alone keeps the texture and its contents.
    if (entry.depthTexture && entry.depthStencilView && entry.shaderResourceView
        && entry.depthTexture.desc().width == side)
        return true;
    if (!d3dDevice)
        return false;
    // A map of the old side goes before the new one is made, so that the two never add up.
    entry.depthTexture.reset();
    entry.depthStencilView.reset();
    entry.shaderResourceView.reset();
    entry.blocks = SceneRenderTarget();
    entry.tiles = SceneRenderTarget();
    // The old depths are gone with the texture, so ensureProjectorShadowMap must not take the
    // entry for one it can confirm or redraw in part.
    entry.drawn = false;
    gpu::Texture2DDesc desc;
    desc.width = side;
    desc.height = side;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = gpu::Format::D32Float;
    desc.usage = gpu::Usage::Default;
    desc.bindFlags = gpu::Bind::DepthStencil | gpu::Bind::ShaderResource;
    gpu::Texture2D texture;
    if (gpu::failed(d3dDevice.createTexture2D(desc, nullptr, &texture)))
        return false;
    gpu::DepthStencilViewDesc depthDesc;
    depthDesc.format = gpu::Format::D32Float;
    depthDesc.mipSlice = 0;
    gpu::DepthStencilView depthView;
    if (gpu::failed(d3dDevice.createDepthStencilView(texture, &depthDesc, &depthView)))
        return false;
    // The float view of the depth texture: the layer names both by the one format.
    gpu::ShaderResourceViewDesc viewDesc;
    viewDesc.format = gpu::Format::D32Float;
    viewDesc.mostDetailedMip = 0;
    viewDesc.mipLevels = 1;
    gpu::ShaderResourceView view;
    if (gpu::failed(d3dDevice.createShaderResourceView(texture, &viewDesc, &view)))
        return false;
    // The entry receives the texture and its views after all three were made. After a failure it
    // stays empty, and the next call tries again.
    entry.depthTexture = texture;
    entry.depthStencilView = depthView;
    entry.shaderResourceView = view;
    entry.valid = false;
    return true;
}

struct D3D11SceneWidget::ShadowCasterSource {
    bool casts = false;
    // False when no box is known. Such an object is kept as a caster for every frustum, and a
    // change to it forces a whole redraw of the map.
    bool bounds = false;
    Vector3 min, max;
    Matrix4x4 model;
    quint64 signature = 0;
};

std::vector<D3D11SceneWidget::ShadowCasterSource> D3D11SceneWidget::shadowCasterSources() const
{
    // One description per object, at the object's own index, so that several projectors can share
    // the work. An object that casts nothing keeps the defaults and is skipped by
    // shadowMapCasters.
    std::vector<ShadowCasterSource> sources(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &object = objects[i];
        ShadowCasterSource &source = sources[i];
        source.casts = castsShadow(object);
        if (!source.casts)
            continue;
        source.model = modelMatrix(object);
        source.bounds = drawnLocalBounds(object, source.min, source.max);
        // Two equal signatures must mean that the object would write the same depths from the same
        // place. Anything new that alters how renderProjectorShadowMap draws an object has to be
        // added here, or its shadow stays as it was.
        SignatureHash hash;
        hash.add(int(i));
        hash.add(object.kind);
        hash.add(source.model);
        // Bodies are drawn from their sizes; everything else from its built triangles.
        hash.add(object.showShading);
        hash.add(object.halfWidth);
        hash.add(object.halfHeight);
        hash.add(object.halfDepth);
        // Enters as portrait or not, so going from 1920 x 1080 to 1280 x 720 leaves the signature
        // alone while 1080 x 1920 changes it.
        hash.add(object.resolutionWidth < object.resolutionHeight);
        hash.add(object.surfaceGeometryStamp);
        // Whether a buffer exists decides which of the two draws renderProjectorShadowMap takes,
        // so its presence counts besides its number of vertices.
        hash.add(bool(object.surfaceColorVertexBuffer));
        hash.add(object.surfaceColorVertexCount);
        hash.add(bool(object.surfaceVertexBuffer));
        hash.add(object.surfaceVertexCount);
        source.signature = hash.value();
    }
    return sources;
}

std::vector<D3D11SceneWidget::ProjectorShadowMapEntry::Caster>
D3D11SceneWidget::shadowMapCasters(int projectorIndex, const Matrix4x4 &viewProjection,
                                   const std::vector<ShadowCasterSource> &sources) const
{
    // The rectangles below are in texels of this projector's map, so they can be compared with
    // those of a later call only while the side stays the same; frustumSignature includes it for
    // that reason.
    const int side = projectorShadowMapSide(objects[size_t(projectorIndex)]);
    std::vector<ProjectorShadowMapEntry::Caster> casters;
    for (size_t i = 0; i < sources.size() && i < objects.size(); ++i) {
        const ShadowCasterSource &source = sources[i];
        const int index = int(i);
        // A projector does not shadow its own light, or its body around the lens would block it.
        if (index == projectorIndex || !source.casts)
            continue;
        // What lies wholly outside the frustum can block none of its light.
        if (source.bounds && outsideViewVolume(boxCorners(source.min, source.max, source.model), viewProjection))
            continue;
        ProjectorShadowMapEntry::Caster caster;
        caster.index = index;
        caster.signature = source.signature;
        if (source.bounds) {
            ScreenBox box;
            // Fails when the box has no bounded image, for example because it reaches behind the
            // lens. The caster is then still drawn, but marked as able to cover any texel.
            caster.bounded = box.addBox(source.min, source.max, multiplyMatrices(source.model, viewProjection),
                                        QSize(side, side));
            // A pixel more either way covers the rounding of the rasteriser.
            if (caster.bounded)
                caster.rect = box.rect(QSize(side, side), 1);
        }
        casters.push_back(caster);
    }
    return casters;
}

namespace {

using Caster = D3D11SceneWidget::ProjectorShadowMapEntry::Caster;

// The part of a map that casters which changed since it was drawn covered then or cover now;
// false when one of them may cover anywhere. A map holds the nearest depth of all its
// casters at each texel, whatever the order of drawing, so clearing that part and drawing
// every caster into it gives the whole map's values.
bool changedRegion(const std::vector<Caster> &before, const std::vector<Caster> &now, gpu::Rect &region)
{
    // Walks both lists like a merge by object index. With casters 2 and 5 before and 2 and 7 now,
    // 5 counts as gone and 7 as new, and 2 counts if its signature differs.
    region = gpu::Rect();
    size_t i = 0, j = 0;
    const auto changed = [&region](const Caster &caster) {
        if (!caster.bounded)
            return false;
        addRect(region, caster.rect);
        return true;
    };
    // Both lists run in object order.
    while (i < before.size() || j < now.size()) {
        if (j == now.size() || (i < before.size() && before[i].index < now[j].index)) {
            if (!changed(before[i++]))
                return false;
        } else if (i == before.size() || now[j].index < before[i].index) {
            if (!changed(now[j++]))
                return false;
        } else {
            // A caster present in both lists adds its old and its new rectangle: the old one to
            // uncover what it hid, the new one to draw it where it is now.
            if (before[i].signature != now[j].signature && (!changed(before[i]) || !changed(now[j])))
                return false;
            ++i;
            ++j;
        }
    }
    return true;
}

quint64 frustumSignature(int side, const Matrix4x4 &viewProjection)
{
    // Kept apart from the casters' signature because a partial redraw needs the same frustum while
    // the casters may differ.
    SignatureHash hash;
    hash.add(side);
    hash.add(viewProjection);
    return hash.value();
}

quint64 castersSignature(quint64 frustum, const std::vector<Caster> &casters)
{
    // The casters are added in object order on top of the frustum, so one number settles whether a
    // map could be used again unchanged.
    SignatureHash hash;
    hash.add(frustum);
    for (const Caster &caster : casters)
        hash.add(caster.signature);
    return hash.value();
}

} // namespace

bool D3D11SceneWidget::ensureProjectorShadowMap(int projectorIndex, ProjectorShadowMapEntry &entry,
                                                const std::vector<ShadowCasterSource> *sources)
{
    // The stamps are tested first, so a frame in which nothing changed costs no walk over the
    // objects.
    if (isShadowMapCurrent(entry, projectorIndex))
        return true;
    if (projectorIndex < 0 || size_t(projectorIndex) >= objects.size())
        return false;
    const GuideObject &projector = objects[size_t(projectorIndex)];
    if (!projector.visible || !isProjectorOrCamera(projector))
        return false;
    // An edit elsewhere in the scene leaves a map whose frustum holds the same as before.
    const int side = projectorShadowMapSide(projector);
    const Matrix4x4 viewProjection = projectorViewProjectionMatrix(projector, projectorThrowDistance(projector));
    // The caller may pass sources made once for all projectors; with null they are computed for
    // this call alone.
    std::vector<Caster> casters =
        shadowMapCasters(projectorIndex, viewProjection, sources ? *sources : shadowCasterSources());
    const quint64 frustum = frustumSignature(side, viewProjection);
    const quint64 signature = castersSignature(frustum, casters);
    // Asks that the texture was drawn completely, is still there and has the side the projector
    // would get today.
    const bool sameTexture = entry.drawn && entry.shaderResourceView && entry.depthTexture.desc().width == side;
    // The casters and the frustum are as they were, so only the stamps are renewed. The map's
    // content stays untouched, and the light drawn from it can stay as well.
    if (sameTexture && entry.casterSignature == signature) {
        entry.valid = true;
        entry.objectCount = int(objects.size());
        entry.generation = renderCacheGeneration;
        return true;
    }
    // A caster moved in the same frustum: only the part of the map it left and entered is
    // drawn again, unless that is most of it.
    gpu::Rect region;
    // A partial redraw needs valid tiles, as the blocks outside the region are not computed again.
    // It pays below half the area: on a 4096 map a region of 2000 x 2000 qualifies and 3000 x 3000
    // does not. The product is taken in 64 bits because a large side squared can exceed an int.
    const bool partial = sameTexture && entry.frustumSignature == frustum && entry.tilesCurrent
                         && scissorRasterizerState && changedRegion(entry.casters, casters, region)
                         && 2 * qint64(region.right - region.left) * (region.bottom - region.top) < qint64(side) * side;
    if (!renderProjectorShadowMap(projectorIndex, entry, casters, partial ? &region : nullptr))
        return false;
    // Recorded after the map is drawn, so that a failed draw does not leave a signature the
    // texture does not match. The casters are moved last, when the draw no longer needs them; they
    // are the "before" list of the next call.
    entry.casterSignature = signature;
    entry.frustumSignature = frustum;
    entry.casters = std::move(casters);
    entry.drawn = true;
    return true;
}

void D3D11SceneWidget::renderShadowMapTiles(ProjectorShadowMapEntry &entry, const gpu::Rect *region)
{
    // Cleared first, so that each early return below leaves the entry marked as having no tiles
    // and the light passes fall back to the neutral one.
    entry.tilesCurrent = false;
    if (!shadowTilePixelShader || !shadowTileWidenPixelShader || !fullscreenTriangleVertexShader
        || !entry.shaderResourceView)
        return;
    // Rounds up, so that texels past the last full block still belong to a block.
    const int side = std::max(1, (entry.depthTexture.desc().width + SHADOW_TILE_SIDE - 1) / SHADOW_TILE_SIDE);
    for (SceneRenderTarget *target : {&entry.blocks, &entry.tiles}) {
        if (target->texture && target->texture.desc().width == side)
            continue;
        *target = SceneRenderTarget();
        if (!createSceneRenderTarget(QSize(side, side), gpu::Format::RG32Float, *target))
            return;
    }
    d3dContext.setViewport(gpu::Viewport{0.0f, 0.0f, float(side), float(side), 0.0f, 1.0f});
    // Of a redrawn region, the blocks it touches change, and the tiles one block around them.
    gpu::Rect blocks{0, 0, side, side}, tiles = blocks;
    // The left and top round down and the exclusive right and bottom round up. If a block were 8
    // texels, a region from 10 to 20 would touch blocks 1 and 2, written as 1 to 3. The tiles
    // would then be 0 to 4, as each takes in its neighbours.
    if (region) {
        blocks = gpu::Rect{region->left / SHADOW_TILE_SIDE, region->top / SHADOW_TILE_SIDE,
                           std::min(side, (region->right + SHADOW_TILE_SIDE - 1) / SHADOW_TILE_SIDE),
                           std::min(side, (region->bottom + SHADOW_TILE_SIDE - 1) / SHADOW_TILE_SIDE)};
        tiles = gpu::Rect{std::max(0, blocks.left - 1), std::max(0, blocks.top - 1), std::min(side, blocks.right + 1),
                          std::min(side, blocks.bottom + 1)};
    }
    d3dContext.setRasterizerState(region ? scissorRasterizerState : solidRasterizerState);
    d3dContext.setBlendState(gpu::BlendState());
    d3dContext.setDepthStencilState(depthDisabledState);
    d3dContext.setInputLayout(gpu::InputLayout());
    // Neither buffer nor layout is bound: the fullscreen vertex shader is drawn with three
    // vertices and has to make its positions by itself.
    d3dContext.setVertexBuffer(0, gpu::Buffer(), 0, 0);
    d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    d3dContext.setVertexShader(fullscreenTriangleVertexShader);
    d3dContext.setSampler(gpu::ShaderStage::Pixel, 0, pointClampSampler);
    const auto pass = [this](const gpu::RenderTargetView &target, const gpu::Shader &shader,
                             const gpu::ShaderResourceView &source, const gpu::Rect &rect) {
        d3dContext.setRenderTarget(target, gpu::DepthStencilView());
        d3dContext.setScissorRects(1, &rect);
        d3dContext.setPixelShader(shader);
        d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, source);
        d3dContext.draw(3, 0);
        // The source is unbound after each pass. A texture still bound for reading could not
        // become a target later, and the blocks and the depth map are each written in one step and
        // read in another.
        d3dContext.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    };
    pass(entry.blocks.renderTargetView, shadowTilePixelShader, entry.shaderResourceView, blocks);
    // Must follow the blocks' pass, whose result it reads. In a partial redraw it also reads
    // blocks just outside the region, which still hold the values of the earlier drawing.
    pass(entry.tiles.renderTargetView, shadowTileWidenPixelShader, entry.blocks.shaderResourceView, tiles);
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
    d3dContext.setRasterizerState(solidRasterizerState);
    entry.tilesCurrent = true;
}

bool D3D11SceneWidget::renderProjectorShadowMap(int projectorIndex, ProjectorShadowMapEntry &entry,
                                                const std::vector<ProjectorShadowMapEntry::Caster> &casters,
                                                const gpu::Rect *region)
{
    // Everything needed is tested before the map is touched, so a failure here leaves the earlier
    // depths intact.
    if (!d3dDevice || !d3dContext || !sceneConstantBuffer || !texturedInputLayout || !colorInputLayout
        || !texturedVertexShader || !colorVertexShader || projectorIndex < 0 || size_t(projectorIndex) >= objects.size())
        return false;
    const GuideObject &projector = objects[size_t(projectorIndex)];
    if (!projector.visible || !isProjectorOrCamera(projector) || !ensureShadowMapTexture(entry))
        return false;
    // From here on the depths are in flux. The flag is set again by ensureProjectorShadowMap once
    // the map and its record of casters agree.
    entry.drawn = false;

    // The map about to be written may still be bound as a texture from an earlier light pass, and
    // a texture cannot be read and written at once.
    const gpu::ShaderResourceView none[4];
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 4, none);
    d3dContext.setRenderTargets(0, nullptr, entry.depthStencilView);
    const float side = float(entry.depthTexture.desc().width);
    const gpu::Rect whole{0, 0, int(side), int(side)};
    entry.lastDrawn = region ? *region : whole;
    // Gathers every redrawn part until the light is next drawn, since a map may be redrawn more
    // than once in between. shadowChangeOnScreen turns the sum into screen pixels.
    addRect(entry.changedSinceLight, entry.lastDrawn);
    if (region)
        d3dContext.clearDepthStencilView(entry.depthStencilView, gpu::Clear::Depth, 1.0f, 0, *region);
    else
        d3dContext.clearDepthStencilView(entry.depthStencilView, gpu::Clear::Depth, 1.0f, 0);
    d3dContext.setViewport(gpu::Viewport{0.0f, 0.0f, side, side, 0.0f, 1.0f});
    // The bodies' draws set the plain state again: outside the region they only meet the
    // depths they wrote before, which they cannot lower.
    const auto bindRaster = [&] {
        d3dContext.setRasterizerState(region ? scissorRasterizerState : solidRasterizerState);
        if (region)
            d3dContext.setScissorRects(1, region);
    };
    // The scissor must be in force before the first caster, because depths outside the region were
    // not cleared and are meant to stay.
    bindRaster();
    d3dContext.setBlendState(gpu::BlendState());
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
    d3dContext.setPixelShader(gpu::Shader());

    const Matrix4x4 viewProjection = projectorViewProjectionMatrix(projector, projectorThrowDistance(projector));
    // Points at the matrix of the caster being drawn. It is set anew in each turn of the loop
    // before any draw reads it.
    const float *m = nullptr;
    auto drawDepth = [&](const gpu::Buffer &buffer, int count, std::uint32_t stride, bool coloured,
                         const gpu::RasterizerState *culled = nullptr) {
        // Bound again for every draw because the body draws in between change the rasteriser
        // state. A culling state, if given, replaces it afterwards but leaves the scissor
        // rectangle in place.
        bindRaster();
        if (culled)
            d3dContext.setRasterizerState(*culled);
        updateSceneConstants(m, 1.0f, 1.0f);
        d3dContext.setInputLayout(coloured ? colorInputLayout : texturedInputLayout);
        d3dContext.setVertexBuffer(0, buffer, stride, 0);
        d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
        d3dContext.setVertexShader(coloured ? colorVertexShader : texturedVertexShader);
        d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, sceneConstantBuffer);
        d3dContext.draw(std::uint32_t(count), 0);
    };
    for (const ProjectorShadowMapEntry::Caster &caster : casters) {
        const GuideObject &object = objects[size_t(caster.index)];
        const Matrix4x4 mvp = multiplyMatrices(modelMatrix(object), viewProjection);
        m = &mvp.m[0][0];
        // Kinds 3, 4 and 5 have bodies drawn by functions of their own, and continue goes to the
        // next caster, past the buffer draws below.
        switch (object.kind) {
        case 3:
            drawProjectorBody(object, m);
            continue;
        case 4:
            drawCameraBody(object, m);
            continue;
        case 5:
            drawPersonBody(object, m);
            continue;
        default:
            break;
        }
        // Only depth is written, so the pixel shader of any earlier draw is dropped here.
        d3dContext.setPixelShader(gpu::Shader());
        // These kinds keep coloured vertices in surfaceVertexBuffer, so they need the other
        // layout, shader and stride. The choice matters only when the coloured surface buffer is
        // absent, since that one is preferred for every kind.
        const bool coloured = object.kind == 2 || object.kind == 6 || object.kind == 7 || object.kind == 8;
        // The nearest depth of a closed solid is that of a face turned to the lens.
        if (object.surfaceColorVertexBuffer && object.surfaceColorVertexCount > 0)
            drawDepth(object.surfaceColorVertexBuffer, object.surfaceColorVertexCount, kLightSurfaceStride, false,
                      closedSolidFaces(object, m, region != nullptr));
        else if (object.surfaceVertexBuffer && object.surfaceVertexCount > 0 && (coloured || object.kind <= 1))
            drawDepth(object.surfaceVertexBuffer, object.surfaceVertexCount, coloured ? kLightColorStride : kLightShapeStride,
                      coloured);
    }
    // Has to come after the last caster, as the tiles summarise the finished depths. It changes
    // target, viewport and shaders, so the frame's own are bound after it.
    renderShadowMapTiles(entry, region);

    d3dContext.setRenderTarget(backBufferView, depthStencilView);
    const QSize size = renderTargetSize();
    d3dContext.setViewport(gpu::Viewport{0.0f, 0.0f, float(size.width()), float(size.height()), 0.0f, 1.0f});
    d3dContext.setRasterizerState(solidRasterizerState);
    // These are the stamps isShadowMapCurrent reads; without them the map would be checked again
    // at its next use.
    entry.valid = true;
    entry.projectorIndex = projectorIndex;
    entry.objectCount = int(objects.size());
    entry.generation = renderCacheGeneration;
    return true;
}

void D3D11SceneWidget::writeProjectionConstants(const Matrix4x4 &mvp, const Matrix4x4 &model, int surfaceIndex,
                                                int projectorIndex, int passMarker, bool shadowAvailable,
                                                const ProjectorPixelFootprintSettings *settings)
{
    // Returns without a word when an index or the buffer is missing, which leaves the constants of
    // the last call in the buffer. The index tests also protect projectionConstantBlock, which
    // reads the objects unchecked.
    if (!d3dContext || !projectionConstantBuffer || surfaceIndex < 0 || size_t(surfaceIndex) >= objects.size()
        || projectorIndex < 0 || size_t(projectorIndex) >= objects.size())
        return;
    ProjectionConstants c;
    projectionConstantBlock(reinterpret_cast<float *>(&c), mvp, model, surfaceIndex, projectorIndex, passMarker,
                            shadowAvailable, settings);
    d3dContext.updateSubresource(projectionConstantBuffer, nullptr, &c);
}

void D3D11SceneWidget::projectionConstantBlock(float block[112], const Matrix4x4 &mvp, const Matrix4x4 &model,
                                               int surfaceIndex, int projectorIndex, int passMarker,
                                               bool shadowAvailable,
                                               const ProjectorPixelFootprintSettings *settings) const
{
    const GuideObject &projector = objects[size_t(projectorIndex)];
    // Settings are given by passes that draw a heat map and are null for the light. Null takes the
    // projector's own values here and also decides further down between grid, heat map and card.
    const ProjectorPixelFootprintSettings &footprint = settings ? *settings : projector.pixelFootprint;
    const float width = float(std::max(1, projector.resolutionWidth));
    const float height = float(std::max(1, projector.resolutionHeight));
    const float throwDistance = projectorThrowDistance(projector);
    const lit_triangles::LightFrustum frustum = lightFrustumOf(projector, throwDistance);

    // Starts from zeros so that unused numbers are the same every time. lightPassSignature hashes
    // the whole block, and stray values would make equal passes look different.
    ProjectionConstants c{};
    static_assert(sizeof(ProjectionConstants) == 112 * sizeof(float));
    copyMatrix(c.mvp, mvp);
    copyMatrix(c.targetWorld, model);
    copyMatrix(c.shadowMvp, projectorViewProjectionMatrix(projector, throwDistance));
    copyMatrix(c.projectorInverseWorld, inverseModelMatrix(projector));
    copyMatrix(c.projectorWorld, modelMatrix(projector));
    c.projectorData0[0] = float(objects.size());
    c.projectorData0[1] = float(surfaceIndex);
    c.projectorData0[2] = float(projectorIndex);
    c.projectorData0[3] = frustum.throwRatio;
    c.projectorData1[0] = std::max(0.1f, projector.halfWidth);
    c.projectorData1[1] = frustum.aspect;
    c.projectorData1[2] = frustum.shiftX;
    c.projectorData1[3] = frustum.shiftY;
    c.projectorData2[0] = frustum.throwDistance;
    c.projectorData2[1] = float(passMarker);
    c.projectorData3[1] = std::clamp(projector.projectionOpacity, 0.0f, 1.0f);
    c.projectorData3[2] = projector.projectorFlipHorizontal ? 1.0f : 0.0f;
    c.projectorData3[3] = projector.projectorFlipVertical ? 1.0f : 0.0f;
    c.projectorData4[0] = projector.projectorRotate180 ? 1.0f : 0.0f;
    c.projectorData4[1] = width;
    c.projectorData4[2] = height;
    // The card is blended specially when light is drawn, one of the two maps is visible and the
    // projector's source is -1. The shader then keeps what stands out from the background colour
    // and writes no coverage, so the map beneath is not covered.
    const bool cardOverHeatmap = !settings
                                 && (projector.pixelFootprint.heatmapVisible
                                     || projector.pixelFootprint.brightnessMapVisible)
                                 && projector.projectorSource == -1;
    c.projectorData4[3] = cardOverHeatmap ? 1.0f : 0.0f;
    c.shadowData[0] = 0.025f;
    c.shadowData[1] = shadowAvailable ? 1.0f : 0.0f;
    c.shadowData[2] = float(projectorShadowMapSide(projector));
    c.shadowData[3] = projectorShadowFilterRadius(projector);
    c.footprintData[0] = settings && settings->heatmapVisible ? 1.0f : 0.0f;
    c.footprintData[1] = settings ? (settings->gridVisible ? 1.0f : 0.0f) : 1.0f;
    c.footprintData[2] = 40.0f;
    c.footprintData[3] = float(std::clamp(footprint.metric, 0, 4));
    // Keeps the range from being empty or reversed, which the width between its ends has to allow
    // for. A minimum of 5 with a maximum of 2 becomes 1.9999 to 2.
    const float reference = std::min(footprint.rangeMinMmPerPixel, footprint.rangeMaxMmPerPixel - 0.0001f);
    c.footprintRangeData[0] = reference;
    c.footprintRangeData[1] = std::max(footprint.rangeMaxMmPerPixel, reference + 0.0001f);
    c.footprintRangeData[2] = std::clamp(footprint.heatmapOpacity, 0.0f, 1.0f);
    c.footprintRangeData[3] = std::clamp(footprint.ansiLumens, 1.0f, 1000000.0f);
    // Comes after the range is written because it reuses the same three numbers. The pixel shader
    // compares the picture with this colour to tell text and lines from plain card.
    if (cardOverHeatmap) {
        const QColor background = frustumColorOrDefault(projector.projectorColor);
        c.footprintRangeData[0] = float(background.redF());
        c.footprintRangeData[1] = float(background.greenF());
        c.footprintRangeData[2] = float(background.blueF());
    }
    std::memcpy(block, &c, sizeof(c));
}

bool D3D11SceneWidget::projectorLightRect(const GuideObject &projector, const GuideObject &surface,
                                          const Matrix4x4 &mvp, const Matrix4x4 &model, gpu::Rect &rect) const
{
    const QSize size = renderTargetSize();
    // The whole target is the answer for every case that cannot be bounded. A rectangle that is
    // too large costs time, while one too small would cut off light.
    rect = gpu::Rect{0, 0, size.width(), size.height()};
    const float throwDistance = std::max(0.1f, projectorThrowDistance(projector));
    float nearest = 0.0001f, farthest = throwDistance;
    if (surface.surfaceBoundsValid) {
        // Nothing of a surface wholly outside the frustum is lit; of the rest, only the depths
        // its box spans in the projector's frame can be.
        const std::array<Vector3, 8> corners = boxCorners(surface.surfaceBoundsMin, surface.surfaceBoundsMax, model);
        // The near plane is left out in the test below because the lookup lights points closer to
        // the lens than the map's near plane.
        const Matrix4x4 frustum = projectorViewProjectionMatrix(projector, throwDistance);
        if (outsideViewVolume(corners, frustum, false))
            return false;
        // The fourth clip coordinate is the distance in front of the lens, so the box's corners
        // give the depths it spans. With a throw of 10 and a box from 4 to 12, light can fall
        // between 4 and 10; a box from 11 on is out of reach.
        float low = std::numeric_limits<float>::max(), high = -low;
        for (const Vector3 &corner : corners) {
            const float depth = clipOf(corner, frustum)[3];
            low = std::min(low, depth);
            high = std::max(high, depth);
        }
        nearest = std::max(nearest, low);
        farthest = std::min(farthest, high);
        if (nearest > farthest)
            return false;
    }
    // The frustum between those depths, seen through the surface's own matrix.
    const Matrix4x4 projectorToSurface = multiplyMatrices(modelMatrix(projector), inverseModelMatrix(surface));
    ScreenBox box;
    // The part of the frustum between two depths is the convex hull of its two end slices, so the
    // image of their eight corners bounds all of it. The lens looks along negative z, hence the
    // sign of the depth.
    for (const float depth : {nearest, farthest}) {
        const FrustumSlice slice = frustumSlice(projector, depth);
        for (int corner = 0; corner < 4; ++corner) {
            const Vector3 local{slice.centerX + (corner & 1 ? slice.halfWidth : -slice.halfWidth),
                                slice.centerY + (corner & 2 ? slice.halfHeight : -slice.halfHeight), -depth};
            // A corner behind the eye has no place on the screen: the light may be anywhere.
            if (!box.add(transformPoint(local, projectorToSurface), mvp, size))
                return true;
        }
    }
    // One pixel of margin covers rounding. An empty rectangle means that the lit part is off the
    // screen, and the caller drops the pass.
    rect = box.rect(size, 1);
    return rect.left < rect.right && rect.top < rect.bottom;
}

const D3D11SceneWidget::LitTriangleList &D3D11SceneWidget::litTriangles(const GuideObject &surface, int surfaceIndex,
                                                                         int projectorIndex, const Matrix4x4 &model)
{
    // Handed out when the surface is to be drawn without an index list. It is static because the
    // function returns a reference.
    static const LitTriangleList whole;
    const int vertices = surface.surfaceColorVertexCount;
    const float *positions = nullptr;
    std::size_t stride = 0;
    // The count must match the vertex buffer exactly, since the indices made from these positions
    // are used with that buffer. A cache that lags behind, or one that was dropped, leads to
    // drawing the surface whole.
    if (surface.surfaceVertexCache.size() == vertices && vertices > 0) {
        positions = &surface.surfaceVertexCache.front().x;
        stride = sizeof(TexturedColorVertex) / sizeof(float);
    } else if (surface.kind == 6 && surface.meshTexturedVertices.size() == vertices && vertices > 0) {
        positions = &surface.meshTexturedVertices.front().x;
        stride = sizeof(TexturedVertex) / sizeof(float);
    }
    // Below 192 vertices culling saves too little, and above 786432 the lists grow too large. Both
    // limits are in vertices, three to a triangle.
    if (!cullUnlitTriangles || !positions || !surface.surfaceBoundsValid || vertices < 3 * kFewestCulledTriangles
        || vertices > 3 * kMostCulledTriangles || !d3dDevice)
        return whole;

    const GuideObject &projector = objects[size_t(projectorIndex)];
    const Matrix4x4 projectorModel = modelMatrix(projector);
    // Finds the largest coordinate among the projector's position and the surface's corners. It
    // goes to frameFor, whose positionSlack is part of the signature below.
    double extent = std::max({std::fabs(projectorModel.m[3][0]), std::fabs(projectorModel.m[3][1]),
                              std::fabs(projectorModel.m[3][2])});
    for (const Vector3 &corner : boxCorners(surface.surfaceBoundsMin, surface.surfaceBoundsMax, model))
        extent = std::max({extent, double(std::fabs(corner.x)), double(std::fabs(corner.y)), double(std::fabs(corner.z))});
    const lit_triangles::Frame frame = lit_triangles::frameFor(
        model, projector, lightFrustumOf(projector, std::max(0.1f, projectorThrowDistance(projector))), extent);
    // Covers the triangles and the projector's frustum as seen from the surface. Moving both
    // together in a way that leaves these numbers alike keeps the list, and a turning camera does
    // not touch it at all.
    SignatureHash hash;
    hash.add(surface.surfaceGeometryStamp);
    hash.add(vertices);
    hash.add(frame.toProjector);
    hash.add(frame.frustum.throwRatio);
    hash.add(frame.frustum.aspect);
    hash.add(frame.frustum.shiftX);
    hash.add(frame.frustum.shiftY);
    hash.add(frame.frustum.throwDistance);
    hash.add(frame.positionSlack);

    // There is at most one list for a pair of surface and projector; a changed signature refills
    // it in place. Appending may move the others, so a returned reference is good until the next
    // call.
    auto entry = std::find_if(litTriangleLists.begin(), litTriangleLists.end(), [&](const LitTriangleList &list) {
        return list.surfaceIndex == surfaceIndex && list.projectorIndex == projectorIndex;
    });
    if (entry == litTriangleLists.end()) {
        litTriangleLists.push_back({});
        entry = litTriangleLists.end() - 1;
        entry->surfaceIndex = surfaceIndex;
        entry->projectorIndex = projectorIndex;
    } else if (entry->signature == hash.value()) {
        // Marks the list as wanted this frame; renderProjectedTextures erases the unmarked ones
        // after drawing.
        entry->used = true;
        return *entry;
    }
    entry->used = true;
    entry->signature = hash.value();
    entry->indexBuffer.reset();
    std::vector<std::uint32_t> indices;
    const std::size_t triangles = std::size_t(vertices / 3);
    const std::size_t kept = lit_triangles::appendReachableTriangles(positions, stride, triangles, frame, indices);
    // If no triangle was dropped, an index list would only repeat the buffer, so none is made and
    // the surface is drawn directly.
    entry->all = kept == triangles;
    entry->unpairedIndexCount = std::uint32_t(indices.size());
    // For a surface with some paired faces, the indices are reordered so that the unpaired
    // triangles come first. The function's count is in triangles, hence the factor of 3. Otherwise
    // all the indices count as unpaired.
    if (!entry->all && surface.surfaceFacePairs == GuideObject::FacePairs::Some && surface.surfacePairedTriangles)
        entry->unpairedIndexCount =
            3 * std::uint32_t(double_sided::unpairedFirst(indices, *surface.surfacePairedTriangles));
    entry->indexCount = std::uint32_t(indices.size());
    // An empty list is a valid result: it stays without a buffer and with a count of 0, and
    // drawLightPasses then draws nothing.
    if (!entry->all && !indices.empty()) {
        const gpu::SubresourceData data{indices.data(), 0, 0};
        gpu::Buffer buffer;
        // When the buffer cannot be made, the surface is drawn whole, which costs time but gives
        // the same light.
        if (gpu::failed(d3dDevice.createBuffer(gpu::BufferDesc{std::uint32_t(indices.size() * sizeof(std::uint32_t)),
                                                               gpu::Usage::Immutable, gpu::Bind::IndexBuffer, 0},
                                               &data, &buffer)))
            entry->all = true;
        entry->indexBuffer = buffer;
    }
    return *entry;
}

void D3D11SceneWidget::collectLightPasses(const GuideObject &surface, const Matrix4x4 &mvp, const Matrix4x4 &model,
                                          int surfaceIndex, std::vector<ProjectedLightPass> &passes)
{
    if (!surface.surfaceColorVertexBuffer || surface.surfaceColorVertexCount <= 0)
        return;
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &projector = objects[i];
        if (!throwsLight(projector) || !targetsSurface(projector, surfaceIndex))
            continue;
        // Recorded before the rectangle is tested, so a pair whose light is off the screen is
        // still listed.
        if (projector.showDimensions)
            projectorTargetPairs.emplace_back(int(i), surfaceIndex);
        // Each light is drawn only over the part of the screen its frustum can reach on
        // this surface; the fragments outside would all be discarded.
        gpu::Rect rect;
        if (!projectorLightRect(projector, surface, mvp, model, rect))
            continue;
        // A stale map is not rendered here: the projector goes unshadowed for this frame.
        const ProjectorShadowMapEntry *shadow = nullptr;
        // Looks the map up without creating or drawing anything, so the list does not move and the
        // pointer stored in the pass stays good for the frame. Without a current entry it stays
        // null and the shadow test is switched off.
        for (const ProjectorShadowMapEntry &entry : projectorShadowMaps) {
            if (entry.projectorIndex == int(i) && isShadowMapCurrent(entry, int(i)))
                shadow = &entry;
        }
        passes.push_back({surfaceIndex, int(i), shadow, rect});
    }
}

void D3D11SceneWidget::drawLightPasses(const GuideObject &surface, const Matrix4x4 &mvp, const Matrix4x4 &model,
                                       const ProjectedLightPass *passes, std::size_t count, const gpu::Rect *clip)
{
    if (count == 0)
        return;
    const gpu::ShaderResourceView none[4];
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 4, none);
    // Each pass writes the negative logarithm of the darkness it leaves, and adding those
    // multiplies the darkness. Two lights of 0.5 add up to -log(0.25), a joint light of 0.75, in
    // whatever order they are drawn.
    d3dContext.setBlendState(additiveBlendState ? additiveBlendState : alphaBlendState);
    // The scene's depths are tested and not written, so hidden parts take no light and one light
    // does not block the next on the same surface.
    d3dContext.setDepthStencilState(depthReadOnlyState);
    d3dContext.setInputLayout(texturedInputLayout);
    d3dContext.setVertexBuffer(0, surface.surfaceColorVertexBuffer, kLightSurfaceStride, 0);
    d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    d3dContext.setVertexShader(projectionVertexShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, projectionConstantBuffer);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 0, projectionConstantBuffer);
    // Without this state the rectangles below have no effect and the pixel shader discards what
    // the projector cannot reach.
    if (scissorRasterizerState)
        d3dContext.setRasterizerState(scissorRasterizerState);

    for (std::size_t k = 0; k < count; ++k) {
        const ProjectedLightPass &light = passes[k];
        // The list is asked for even when nothing is drawn, so that it is kept.
        const LitTriangleList &lit = litTriangles(surface, light.surfaceIndex, light.projectorIndex, model);
        gpu::Rect rect = light.rect;
        // With a clip, the light is redrawn only where the targets were cleared. Drawing outside
        // that part would add the same light a second time to what is still there.
        if (clip) {
            rect = gpu::Rect{std::max(rect.left, clip->left), std::max(rect.top, clip->top),
                             std::min(rect.right, clip->right), std::min(rect.bottom, clip->bottom)};
            if (rect.left >= rect.right || rect.top >= rect.bottom)
                continue;
        }
        const GuideObject &projector = objects[size_t(light.projectorIndex)];
        const gpu::ShaderResourceView shadow = light.shadow ? light.shadow->shaderResourceView : gpu::ShaderResourceView();
        // The shortcut is used with tiles that match the map. Otherwise the neutral tile sends
        // receivers to the full test.
        const gpu::ShaderResourceView tiles =
            light.shadow && light.shadow->tilesCurrent ? light.shadow->tiles.shaderResourceView : neutralShadowTileView;
        writeProjectionConstants(mvp, model, light.surfaceIndex, light.projectorIndex, 1, bool(shadow), nullptr);
        // Each texture unit reads through the sampler of its own slot: the image planes
        // filter linearly, the shadow map and its tiles are read texel by texel.
        const bool nv12 = isNv12Projection(projector);
        // Slot 3 holds the tiles in both variants. The chroma plane takes slot 1 and moves the
        // shadow map to slot 2, as the two branches of the shader's bindings expect; the samplers
        // below follow the same order.
        const gpu::ShaderResourceView views[4] = {projector.textureView, nv12 ? projector.textureView2 : shadow,
                                                  nv12 ? shadow : gpu::ShaderResourceView(), tiles};
        const gpu::SamplerState samplers[4] = {linearClampSampler, nv12 ? linearClampSampler : pointClampSampler,
                                               pointClampSampler, pointClampSampler};
        d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 4, views);
        d3dContext.setSamplers(gpu::ShaderStage::Pixel, 0, 4, samplers);
        d3dContext.setPixelShader(nv12 ? projectionNv12PixelShader : projectionPixelShader);
        d3dContext.setScissorRects(1, &rect);
        // The faces of a double-sided wall lie in one plane: one of them takes the light. The
        // hidden faces of a closed solid take none: the depth test turns them away.
        const bool scissor = bool(scissorRasterizerState);
        // A list that is complete draws by vertex count, and one with indices by its buffer. If
        // neither holds, no triangle can be reached and the draw is left out.
        if (lit.all)
            drawSurfaceFaces(surface, std::uint32_t(surface.surfaceColorVertexCount), scissor, nullptr, 0, 0,
                             &mvp.m[0][0]);
        else if (lit.indexCount > 0)
            drawSurfaceFaces(surface, std::uint32_t(surface.surfaceColorVertexCount), scissor, &lit.indexBuffer,
                             lit.indexCount, lit.unpairedIndexCount, &mvp.m[0][0]);
        // Releases the map and the tiles, so that the next redraw of the shadow map finds them
        // unbound.
        d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 4, none);
    }
    d3dContext.setRasterizerState(solidRasterizerState);
}

void D3D11SceneWidget::compositeProjectedLight(const gpu::ShaderResourceView &light,
                                               const gpu::ShaderResourceView &coverage)
{
    compositeAccumulation(projectedLightPixelShader, light, coverage);
}

void D3D11SceneWidget::compositeAccumulation(const gpu::Shader &pixelShader, const gpu::ShaderResourceView &light,
                                             const gpu::ShaderResourceView &coverage)
{
    // Target, blending, depth state and scissor are the caller's to set; this function binds the
    // quad, the shader and the two textures, and leaves them bound.
    if (!light || !coverage || !d3dDevice || !d3dContext || !texturedInputLayout || !texturedVertexShader
        || !pixelShader || !linearClampSampler || !sceneConstantBuffer)
        return;
    // A strip over the whole clip space. The texture's v runs against y, so the top corners at y =
    // 1 have v = 0.
    const TexturedVertex corners[4] = {
        {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f},
        {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, -1.0f, 0.0f, 1.0f, 1.0f},
        {1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    };
    gpu::SubresourceData data;
    data.data = corners;
    gpu::Buffer quad;
    if (gpu::failed(d3dDevice.createBuffer(
            gpu::BufferDesc{sizeof(corners), gpu::Usage::Default, gpu::Bind::VertexBuffer, 0}, &data, &quad)))
        return;
    // The corners are already in clip space, so they go through the shared textured shader with a
    // matrix that leaves them as they are.
    const Matrix4x4 identity;
    updateSceneConstants(&identity.m[0][0], 1.0f, 1.0f);
    d3dContext.setInputLayout(texturedInputLayout);
    d3dContext.setVertexBuffer(0, quad, kLightShapeStride, 0);
    d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
    d3dContext.setVertexShader(texturedVertexShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, sceneConstantBuffer);
    d3dContext.setPixelShader(pixelShader);
    const gpu::ShaderResourceView views[2] = {light, coverage};
    const gpu::SamplerState samplers[2] = {linearClampSampler, linearClampSampler};
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 2, views);
    d3dContext.setSamplers(gpu::ShaderStage::Pixel, 0, 2, samplers);
    d3dContext.draw(4, 0);
}

bool D3D11SceneWidget::hasProjectedLight() const
{
    // Uses the same test as the drawing, so a caller can skip the whole stage when no projector
    // has light to throw.
    return std::any_of(objects.begin(), objects.end(), throwsLight);
}

bool D3D11SceneWidget::renderProjectedTextures(const Matrix4x4 &viewProjection,
                                               const std::vector<ObjectFootprint> &footprints)
{
    if (!d3dDevice || !d3dContext || !backBufferView || !depthStencilView || !projectionVertexShader
        || !projectionPixelShader || !projectionNv12PixelShader || !projectionConstantBuffer || !texturedInputLayout
        || !linearClampSampler || !pointClampSampler || !ensureProjectionAccumulationTargets()) {
        // The targets may be gone or out of date, so the next frame must not build on what the
        // last one recorded.
        lightReuse.valid = false;
        return false;
    }

    std::vector<ShadowCasterSource> casterSources;
    // First stage: every map is brought up to date before any pass is collected. Creating entries
    // can move the list, and the passes hold pointers into it.
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!throwsLight(objects[i]))
            continue;
        ProjectorShadowMapEntry *entry = projectorShadowMapEntry(int(i));
        if (!entry)
            continue;
        // The sources are computed once, when the first stale map turns up. They can still be
        // empty in the call below only when this entry is current, and then they are not read.
        if (casterSources.empty() && !isShadowMapCurrent(*entry, int(i)))
            casterSources = shadowCasterSources();
        ensureProjectorShadowMap(int(i), *entry, &casterSources);
    }

    struct SurfacePasses {
        int index;
        Matrix4x4 model;
        Matrix4x4 mvp;
        // A position in the list of passes, not a pointer, because the list still grows while the
        // surfaces are gathered.
        std::size_t first;
        std::size_t count;
    };
    std::vector<ProjectedLightPass> passes;
    std::vector<SurfacePasses> surfaces;
    // Becomes the union of all the passes' rectangles, also of those not redrawn this frame, since
    // putLightOver lays down the kept light as well.
    projectionLightRect = gpu::Rect();
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &surface = objects[i];
        if (!isReceivingSurface(surface))
            continue;
        const Matrix4x4 model = modelMatrix(surface);
        const Matrix4x4 mvp = multiplyMatrices(model, viewProjection);
        const std::size_t first = passes.size();
        collectLightPasses(surface, mvp, model, int(i), passes);
        if (passes.size() > first)
            surfaces.push_back({int(i), model, mvp, first, passes.size() - first});
    }
    for (const ProjectedLightPass &pass : passes)
        addRect(projectionLightRect, pass.rect);

    LightReuseState next;
    bool whole = true;
    // Has to run before the targets are cleared or drawn: it compares their content stamps with
    // those of the last frame. It also fills the record for the next frame.
    const gpu::Rect redraw = lightRedrawRect(viewProjection, footprints, passes, next, &whole);

    const gpu::ShaderResourceView none[4];
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 4, none);
    const gpu::RenderTargetView targets[2] = {projectionLightTarget.renderTargetView,
                                              projectionCoverageTarget.renderTargetView};
    d3dContext.setRenderTargets(2, targets, depthStencilView);
    // If the picture is reused and this part is empty, nothing is cleared. The loop over the
    // surfaces still runs, so that their triangle lists are marked as used.
    const bool anything = redraw.left < redraw.right && redraw.top < redraw.bottom;
    if (whole)
        d3dContext.clearBoundRenderTargets({0.0f, 0.0f, 0.0f, 0.0f});
    else if (anything)
        d3dContext.clearBoundRenderTargets({0.0f, 0.0f, 0.0f, 0.0f}, redraw);

    // The marks are taken off here and set again by litTriangles, so that after the loop the
    // unmarked lists belong to pairs no longer lit and can be erased.
    for (LitTriangleList &list : litTriangleLists)
        list.used = false;
    for (const SurfacePasses &surface : surfaces)
        drawLightPasses(objects[size_t(surface.index)], surface.mvp, surface.model, passes.data() + surface.first,
                        surface.count, whole ? nullptr : &redraw);
    litTriangleLists.erase(std::remove_if(litTriangleLists.begin(), litTriangleLists.end(),
                                          [](const LitTriangleList &list) { return !list.used; }),
                           litTriangleLists.end());

    // Saved before the record is replaced, because compositeOverKeptScene needs to know which
    // light the lit picture was made from.
    const std::uint64_t lightBefore = lightReuse.lightStamp, coverageBefore = lightReuse.coverageStamp;
    // What the targets hold now, and what it was drawn from.
    next.lightStamp = projectionLightTarget.renderTargetView.contentStamp();
    next.coverageStamp = projectionCoverageTarget.renderTargetView.contentStamp();
    next.valid = reuseUnchangedDrawing;
    next.whole = whole;
    // Empty when all was drawn, so a reader has to look at the flag for the whole first.
    next.redrawn = whole ? gpu::Rect() : redraw;
    lightReuse = std::move(next);
    // The light now reflects all map changes up to here. Clearing these any earlier would hide
    // them from lightRedrawRect.
    for (ProjectorShadowMapEntry &entry : projectorShadowMaps)
        entry.changedSinceLight = gpu::Rect();

    // On success the finished picture is already in the frame. Otherwise the light is blended
    // straight over the scene below.
    if (compositeOverKeptScene(whole, redraw, lightBefore, coverageBefore))
        return true;
    finishSceneLayer();
    putLightOver(backBufferView, nullptr);
    d3dContext.setRenderTarget(backBufferView, depthStencilView);
    d3dContext.setBlendState(gpu::BlendState());
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
    d3dContext.setRasterizerState(solidRasterizerState);
    return true;
}

void D3D11SceneWidget::putLightOver(const gpu::RenderTargetView &target, const gpu::Rect *clip)
{
    // The target is bound before the early return, so the caller can rely on it even when there is
    // no light to add.
    d3dContext.setRenderTarget(target, depthStencilView);
    // Outside every light's rectangle the composite has nothing to add.
    if (projectionLightRect.left >= projectionLightRect.right)
        return;
    d3dContext.setBlendState(premultipliedBlendState ? premultipliedBlendState : alphaBlendState);
    d3dContext.setDepthStencilState(depthDisabledState);
    if (scissorRasterizerState) {
        d3dContext.setRasterizerState(scissorRasterizerState);
        // Two limits work together: the scissor keeps to the area any light covers, and the draw
        // clip to the part being redrawn. The clip is taken off again right after the composite.
        d3dContext.setScissorRects(1, &projectionLightRect);
    }
    d3dContext.setDrawClip(clip);
    compositeProjectedLight(projectionLightTarget.shaderResourceView, projectionCoverageTarget.shaderResourceView);
    d3dContext.setDrawClip(nullptr);
    const gpu::ShaderResourceView none[4];
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 4, none);
}

bool D3D11SceneWidget::compositeOverKeptScene(bool lightWhole, const gpu::Rect &lightRedrawn,
                                              std::uint64_t lightBefore, std::uint64_t coverageBefore)
{
    KeptScene &kept = keptScene;
    // Needs a scene kept for this frame and the means to redraw a part. When something is missing,
    // the lit picture is marked as unusable, because it will not follow what this frame draws.
    if (!kept.pending || !reuseUnchangedDrawing || !scissorRasterizerState || !ensureLitSceneTarget()) {
        kept.litValid = false;
        return false;
    }
    const QSize size = renderTargetSize();
    // Identifies the size, the textures and the blending the lit picture was made with. If one of
    // them is replaced, a patch on the old picture would not fit the rest.
    SignatureHash signature;
    signature.add(size.width());
    signature.add(size.height());
    signature.add(quintptr(kept.target.texture.impl()));
    signature.add(quintptr(projectionLightTarget.renderTargetView.impl()));
    signature.add(quintptr(projectionCoverageTarget.renderTargetView.impl()));
    signature.add(bool(premultipliedBlendState));
    // Where neither the scene nor the light changed since the lit target was made, it holds
    // this frame's picture already.
    const bool inPart = kept.litValid && kept.litSignature == signature.value()
                        && kept.litStamp == kept.lit.texture.contentStamp() && !kept.whole
                        && kept.litSceneStamp == kept.stampBefore && !lightWhole && kept.litLightStamp == lightBefore
                        && kept.litCoverageStamp == coverageBefore;
    // A frame that draws all of either puts the light straight into the frame, as a camera
    // turning does at every frame; the next one drawn in part makes the lit target whole.
    if (!inPart && (kept.whole || lightWhole)) {
        // The frame gets its light directly, so the lit picture falls behind and must not be
        // patched next time.
        kept.litValid = false;
        return false;
    }
    // Stays empty when neither the scene nor the light changed; the lit picture is then copied to
    // the frame without redrawing any of it.
    gpu::Rect rect;
    if (inPart) {
        addRect(rect, kept.redrawn);
        // The light's rectangle changes only within that part: the passes on surfaces that
        // stayed are the same, or the light is drawn whole.
        addRect(rect, lightRedrawn);
    }
    if (!inPart || (rect.left < rect.right && rect.top < rect.bottom)) {
        const gpu::Rect *clip = inPart ? &rect : nullptr;
        // The plain scene is put back before the light goes on. Blending over the earlier lit
        // pixels would add the light twice.
        copyKeptPicture(kept.target, kept.lit.renderTargetView, clip);
        putLightOver(kept.lit.renderTargetView, clip);
    }
    kept.litValid = true;
    kept.litWhole = !inPart;
    kept.litRedrawn = inPart ? rect : gpu::Rect();
    kept.litSignature = signature.value();
    // The stamps are read after drawing and describe what the lit picture now contains. The next
    // frame patches it only if all of them still match.
    kept.litSceneStamp = kept.colorStamp;
    kept.litLightStamp = projectionLightTarget.renderTargetView.contentStamp();
    kept.litCoverageStamp = projectionCoverageTarget.renderTargetView.contentStamp();
    kept.litStamp = kept.lit.texture.contentStamp();
    // Marks the kept scene as used, so that it is not composited again before a new one is ready.
    kept.pending = false;
    // The copy leaves the frame bound with the plain states.
    copyKeptPicture(kept.lit, backBufferView, nullptr);
    return true;
}

quint64 D3D11SceneWidget::lightPassSignature(const ProjectedLightPass &pass, const Matrix4x4 &mvp,
                                             const Matrix4x4 &model) const
{
    // Hashing the very numbers the shader will read means that a new constant counts here without
    // further work.
    float block[112];
    projectionConstantBlock(block, mvp, model, pass.surfaceIndex, pass.projectorIndex, 1,
                            pass.shadow && pass.shadow->shaderResourceView, nullptr);
    const GuideObject &projector = objects[size_t(pass.projectorIndex)];
    SignatureHash hash;
    hash.add(block);
    hash.add(pass.surfaceIndex);
    hash.add(pass.projectorIndex);
    // The stamps stand for the pictures' contents, so a new video frame in the same texture
    // changes the signature.
    hash.add(projector.textureView.contentStamp());
    hash.add(projector.textureView2.contentStamp());
    hash.add(isNv12Projection(projector));
    // Tells which map is used, or that there is none, but not what it contains. lightRedrawRect
    // compares the map's content by its stamp, so a partly redrawn map does not force the whole
    // light to be drawn.
    hash.add(quintptr(pass.shadow));
    hash.add(pass.shadow && pass.shadow->tilesCurrent);
    hash.add(pass.rect);
    return hash.value();
}

std::vector<D3D11SceneWidget::ObjectFootprint> D3D11SceneWidget::objectFootprints(const Matrix4x4 &viewProjection,
                                                                                 QSize size) const
{
    std::vector<ObjectFootprint> footprints(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &object = objects[i];
        ObjectFootprint &footprint = footprints[i];
        // Gathers what alters the object's appearance or its depths apart from its position, which
        // is hashed separately below.
        SignatureHash look;
        look.add(object.kind);
        look.add(object.visible);
        look.add(object.objectOpacity);
        look.add(object.surfaceGeometryStamp);
        look.add(object.geometryDirty);
        look.add(object.showShading);
        look.add(object.showWireframe);
        look.add(object.wireframeThickness);
        look.add(object.textureVisible);
        look.add(object.flipNormals);
        look.add(isDrawableObject(object));
        // Where an image is transparent the surface writes no depth, and the light behind shows.
        look.add(object.textureView.contentStamp());
        look.add(object.textureView2.contentStamp());
        for (const TextureLayer &layer : object.textureLayers) {
            look.add(layer.textureView.contentStamp());
            look.add(layer.textureView2.contentStamp());
        }
        footprint.look = look.value();
        const Matrix4x4 model = modelMatrix(object);
        SignatureHash place;
        place.add(model.m);
        footprint.place = place.value();
        // True when the object or one of its texture layers receives touches, so that readers of
        // the footprint need not look through the layers again.
        footprint.touches = object.receiveTuio
                            || std::any_of(object.textureLayers.begin(), object.textureLayers.end(),
                                           [](const TextureLayer &layer) { return layer.receiveTuio; });
        // Bodies are drawn from models of their own, which the surface's box need not hold.
        Vector3 low = object.surfaceBoundsMin, high = object.surfaceBoundsMax;
        // Without a reliable box the footprint stays unbounded, and a change of such an object
        // makes lightRedrawRect draw the whole light.
        bool bounded = object.surfaceBoundsValid && object.kind != 3 && object.kind != 4 && object.kind != 9
                       && object.kind != 10;
        // This body's box is measured from its own vertices, in the object's space. The first
        // vertex starts both ends, which is why an empty body has to be ruled out before.
        if (object.kind == 5) {
            const SceneColorVertices body = personModelVertices(object);
            bounded = !body.isEmpty();
            if (bounded) {
                low = high = {body.front().x, body.front().y, body.front().z};
                for (const ColorVertex &v : body) {
                    low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
                    high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
                }
            }
        }
        ScreenBox box;
        footprint.bounded = bounded && box.addBox(low, high, multiplyMatrices(model, viewProjection), size);
        // The margin leaves room for wireframe lines around the box: a thickness of 1.5 gives 2 +
        // 2 = 4 pixels.
        if (footprint.bounded)
            footprint.rect = box.rect(size, 2 + int(std::ceil(std::max(0.0f, object.wireframeThickness))));
    }
    return footprints;
}

gpu::Rect D3D11SceneWidget::lightRedrawRect(const Matrix4x4 &viewProjection,
                                            const std::vector<ObjectFootprint> &footprints,
                                            const std::vector<ProjectedLightPass> &passes, LightReuseState &next,
                                            bool *whole) const
{
    *whole = true;
    const QSize size = renderTargetSize();

    // Where each object is, and whether it moved or changed since the light was last drawn.
    next.objects = footprints;
    std::vector<char> changed(objects.size(), 0);
    // Objects are matched by index, so lists of different length cannot be compared and the whole
    // light is drawn.
    const bool comparable = lightReuse.valid && lightReuse.objects.size() == objects.size()
                            && next.objects.size() == objects.size();
    if (comparable) {
        for (size_t i = 0; i < objects.size(); ++i)
            changed[i] = next.objects[i].changedSince(lightReuse.objects[i]);
    }

    // The view, the targets and every pass on a surface that stayed as it was.
    SignatureHash signature;
    signature.add(viewProjection.m);
    signature.add(size.width());
    signature.add(size.height());
    signature.add(quintptr(projectionLightTarget.renderTargetView.impl()));
    signature.add(quintptr(projectionCoverageTarget.renderTargetView.impl()));
    signature.add(quintptr(depthStencilView.impl()));
    signature.add(gridVisible);
    signature.add(gridHalfLineCount);
    signature.add(gridVertexCount);
    signature.add(objects.size());
    next.signature = signature.value();
    for (const ProjectedLightPass &pass : passes) {
        // One stamp per projector is enough, because all its passes read the same map.
        if (pass.shadow
            && std::none_of(next.shadowMaps.begin(), next.shadowMaps.end(),
                            [&](const auto &map) { return map.first == pass.projectorIndex; }))
            next.shadowMaps.emplace_back(pass.projectorIndex, pass.shadow->shaderResourceView.contentStamp());
        const GuideObject &surface = objects[size_t(pass.surfaceIndex)];
        const Matrix4x4 model = modelMatrix(surface);
        next.passes.emplace_back(pass.surfaceIndex,
                                 lightPassSignature(pass, multiplyMatrices(model, viewProjection), model));
    }

    // Returning here leaves the flag for the whole set. The stamps also catch a target that
    // something else has drawn into since the last light.
    if (!comparable || !reuseUnchangedDrawing || !scissorRasterizerState || lightReuse.signature != next.signature
        || lightReuse.lightStamp != projectionLightTarget.renderTargetView.contentStamp()
        || lightReuse.coverageStamp != projectionCoverageTarget.renderTargetView.contentStamp())
        return {};
    // The passes on surfaces that stayed as they were, then and now, one for one.
    const auto unchanged = [&](const std::pair<int, quint64> &pass) { return !changed[size_t(pass.first)]; };
    // Passes on changed surfaces are left out, since their boxes are redrawn anyway. If a
    // projector gains a target that itself stayed the same, the lists differ and the whole light
    // is drawn.
    std::vector<std::pair<int, quint64>> passesBefore, passesNow;
    std::copy_if(lightReuse.passes.begin(), lightReuse.passes.end(), std::back_inserter(passesBefore), unchanged);
    std::copy_if(next.passes.begin(), next.passes.end(), std::back_inserter(passesNow), unchanged);
    if (passesBefore != passesNow)
        return {};

    gpu::Rect redraw;
    // A changed object can block or take light only within its box, where it was and is.
    for (size_t i = 0; i < objects.size(); ++i) {
        // For each changed object both rectangles count. If a box moves from the left to the
        // right, the surface behind its old place must be lit again and the new place drawn too.
        if (!changed[i])
            continue;
        const ObjectFootprint &before = lightReuse.objects[i];
        const ObjectFootprint &now = next.objects[i];
        // A changed projector may throw its light on any surface, so its own box says nothing
        // about where the picture changes.
        if (isProjectorOrCamera(objects[i]) || !before.bounded || !now.bounded)
            return {};
        addRect(redraw, before.rect);
        addRect(redraw, now.rect);
    }
    // A map drawn again in part changes the light only where its surfaces read those texels.
    for (const auto &entry : next.shadowMaps) {
        // Named, not bound: clang 14 lets no lambda capture a structured binding.
        const int projectorIndex = entry.first;
        const auto stamp = entry.second;
        const auto before = std::find_if(lightReuse.shadowMaps.begin(), lightReuse.shadowMaps.end(),
                                         [&](const auto &map) { return map.first == projectorIndex; });
        // The projector had no map in the last light, so all its shadows may be new.
        if (before == lightReuse.shadowMaps.end())
            return {};
        if (before->second == stamp)
            continue;
        // Surfaces that changed are skipped because their rectangles are in the redraw already.
        for (const ProjectedLightPass &pass : passes) {
            if (pass.projectorIndex != projectorIndex || changed[size_t(pass.surfaceIndex)])
                continue;
            gpu::Rect rect;
            if (!shadowChangeOnScreen(*pass.shadow, objects[size_t(projectorIndex)],
                                      objects[size_t(pass.surfaceIndex)], viewProjection, size, rect))
                return {};
            // The change cannot show outside the rectangle the light is drawn in, so the estimate
            // is cut down to it.
            rect = gpu::Rect{std::max(rect.left, pass.rect.left), std::max(rect.top, pass.rect.top),
                             std::min(rect.right, pass.rect.right), std::min(rect.bottom, pass.rect.bottom)};
            addRect(redraw, rect);
        }
    }
    // Near the size of the whole target a partial redraw saves nothing.
    if (coversMostOf(redraw, size))
        return {};
    *whole = false;
    return redraw;
}

bool D3D11SceneWidget::shadowChangeOnScreen(const ProjectorShadowMapEntry &entry, const GuideObject &projector,
                                            const GuideObject &surface, const Matrix4x4 &viewProjection, QSize size,
                                            gpu::Rect &rect) const
{
    // The texels redrawn since the light was last drawn, from one or several updates of the map.
    // False from this function means that no rectangle could be found, and the caller draws
    // everything.
    const gpu::Rect &texels = entry.changedSinceLight;
    const int side = entry.depthTexture.desc().width;
    if (texels.left >= texels.right || texels.top >= texels.bottom || side <= 0 || !surface.surfaceBoundsValid)
        return false;
    const Matrix4x4 shadow = projectorViewProjectionMatrix(projector, projectorThrowDistance(projector));
    // Inverted in double precision, because the corners are taken back through a perspective
    // matrix, where small errors grow with distance.
    double inverse[4][4];
    if (!lit_triangles::invert(shadow, inverse))
        return false;
    // The filter reads around each texel, and the shortcut's tiles one block around it.
    const float margin = std::ceil(2.0f * projectorShadowFilterRadius(projector)) + 2.0f + SHADOW_TILE_SIDE;
    // Maps texels to -1..1 and stops at the map's border: on a side of 4096, texel 1024 becomes
    // -0.5 in x. Rows run downwards while y runs upwards, so the same row becomes 0.5.
    const auto ndcX = [&](float texel) { return std::clamp(2.0f * texel / float(side) - 1.0f, -1.0f, 1.0f); };
    const auto ndcY = [&](float texel) { return std::clamp(1.0f - 2.0f * texel / float(side), -1.0f, 1.0f); };
    const float x0 = ndcX(float(texels.left) - margin), x1 = ndcX(float(texels.right) + margin);
    // Because of that turn, the lower y comes from the bottom row and the upper y from the top
    // row.
    const float y0 = ndcY(float(texels.bottom) + margin), y1 = ndcY(float(texels.top) - margin);
    // The depths of the map the surface's box spans; all of them when it reaches behind the lens.
    float z0 = 1.0f, z1 = 0.0f;
    for (const Vector3 &corner : boxCorners(surface.surfaceBoundsMin, surface.surfaceBoundsMax, modelMatrix(surface))) {
        const FrustumClipPoint c = clipOf(corner, shadow);
        // A corner at or behind the lens has no usable depth after division, so the full range is
        // taken and the search ends.
        if (c[3] <= 1e-6f) {
            z0 = 0.0f;
            z1 = 1.0f;
            break;
        }
        z0 = std::min(z0, c[2] / c[3]);
        z1 = std::max(z1, c[2] / c[3]);
    }
    z0 = std::clamp(z0, 0.0f, 1.0f);
    z1 = std::clamp(z1, 0.0f, 1.0f);
    if (z0 > z1)
        return false;
    ScreenBox box;
    // The texels and the depth range form a box in the map's space. Its eight corners, taken back
    // to the world and then to the screen, enclose everything the changed texels can shadow on
    // this surface.
    for (int i = 0; i < 8; ++i) {
        const float x = i & 1 ? x1 : x0, y = i & 2 ? y1 : y0, z = i & 4 ? z1 : z0;
        double h[4];
        for (int k = 0; k < 4; ++k)
            h[k] = double(x) * inverse[0][k] + double(y) * inverse[1][k] + double(z) * inverse[2][k] + inverse[3][k];
        // Such a corner has no finite place in the world, so no rectangle can be given.
        if (std::fabs(h[3]) < 1e-12)
            return false;
        const Vector3 world{float(h[0] / h[3]), float(h[1] / h[3]), float(h[2] / h[3])};
        if (!box.add(world, viewProjection, size))
            return false;
    }
    // Two pixels of margin allow for rounding on the way through both projections.
    rect = box.rect(size, 2);
    return true;
}
