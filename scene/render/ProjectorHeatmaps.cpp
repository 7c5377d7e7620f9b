// Pixel-size and brightness maps of projectors: each map is computed per screen pixel from
// the projector's optics and coloured against a reference taken from a metric map drawn
// once in the projector's own image and read back for its statistics.
#include "scene/core/D3D11SceneWidget.h"

#include "scene/core/SceneMath.h"
#include "scene/core/SceneObject.h"
#include "scene/geometry/GeometryRoutines.h"
#include "scene/geometry/WallBuilders.h"
#include "scene/render/ProjectorShaderText.h"
#include "scene/render/ProjectorSurfaces.h"

#include <QDebug>
#include <QList>
#include <QSize>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace projector_surfaces;
using GuideObject = D3D11SceneWidget::GuideObject;
using FootprintSettings = D3D11SceneWidget::ProjectorPixelFootprintSettings;

// Byte distance between vertices, used both to size a surface's vertex buffer and to step through
// it when drawing, so the two cannot disagree. Its 32-bit type makes the size product 32-bit as
// well, which cachedSurfaceTriangles checks against overflow first.
constexpr std::uint32_t kShapeStride = sizeof(TexturedVertex);
// Caps each side of a metric map on its own: a 5120 x 2880 projector gets a 4096 x 2880 map. That
// does not disturb the results, since positions leave the map as fractions of its sides. A full
// 4096 x 4096 map of 4-byte floats takes 64 MiB, and its depth buffer and read-back copy come on
// top.
constexpr int kMaxMetricMapSide = 4096;
// The same number appears in the shader text: the metric shader compares with 4 and the on-screen
// shader with 3.5. It is also the upper bound of the clamp in projectorFootprintMetricMap, so a
// change here has to be made in those places too.
constexpr int kBrightnessMetric = 4;

// The far rectangle of a uv and the three rays through neighbouring projector pixels; needs the
// flip (PROJECTOR_FLIP, also part of PROJECTOR_LOOKUP).
#define FOOTPRINT_RAYS                                                                            \
    "vec3 projectorFarLocalAtUv(vec2 uv) {\n"                                                     \
    "    uv = projectorFlippedUv(uv);\n"                                                          \
    "    vec3 lens = vec3(projectorData2.z, projectorData2.w, projectorData3.x);\n"               \
    "    float throwDistance = max(0.1, projectorData2.x);\n"                                     \
    "    float halfWidth = throwDistance / (2.0 * clamp(projectorData0.w, 0.1, 10.0));\n"         \
    "    float halfHeight = halfWidth / max(0.001, projectorData1.y);\n"                          \
    "    vec2 shift = clamp(projectorData1.zw, -1.0, 1.0);\n"                                     \
    "    float left = lens.x + halfWidth * 2.0 * shift.x - halfWidth;\n"                          \
    "    float top = lens.y - halfHeight * 2.0 * shift.y + halfHeight;\n"                         \
    "    vec3 far = vec3(left + uv.x * 2.0 * halfWidth, top - uv.y * 2.0 * halfHeight,\n"         \
    "                    lens.z - throwDistance);\n"                                              \
    "    return far - lens;\n"                                                                    \
    "}\n"                                                                                         \
    "bool projectorRayPlanePoint(vec2 uv, vec3 planePoint, vec3 normal, out vec3 hit) {\n"        \
    "    hit = planePoint;\n"                                                                     \
    "    vec3 origin = (vec4(0.0, 0.0, 0.0, 1.0) * projectorWorld).xyz;\n"                        \
    "    vec3 direction = (vec4(projectorFarLocalAtUv(uv), 1.0) * projectorWorld).xyz - origin;\n" \
    "    float along = dot(direction, normal);\n"                                                 \
    "    if (abs(along) <= 0.000001)\n"                                                           \
    "        return false;\n"                                                                     \
    "    float t = dot(planePoint - origin, normal) / along;\n"                                   \
    "    if (t <= 0.0)\n"                                                                         \
    "        return false;\n"                                                                     \
    "    hit = origin + direction * t;\n"                                                         \
    "    return true;\n"                                                                          \
    "}\n"                                                                                         \
    /* The lens lights a plane square to its axis evenly: lumens x ratio^2 x aspect / d^2 at */   \
    /* the axial depth d. Another surface takes that light spread over its slant: the share */     \
    /* |n.u| / (axis.u) of it, u the ray from the lens, n the surface's normal. */                 \
    "float luxPerLumen(vec3 world, vec3 normal, float depth) {\n"                                 \
    "    float throwRatio = clamp(projectorData0.w, 0.1, 10.0);\n"                                \
    "    float d = max(0.0001, depth);\n"                                                         \
    "    float square = throwRatio * throwRatio * max(0.001, projectorData1.y) / (d * d);\n"      \
    "    vec3 ray = world - (vec4(0.0, 0.0, 0.0, 1.0) * projectorWorld).xyz;\n"                   \
    "    vec3 axis = (vec4(0.0, 0.0, -1.0, 0.0) * projectorWorld).xyz;\n"                         \
    "    if (any(isnan(normal)) || dot(ray, ray) <= 0.0 || dot(axis, axis) <= 0.0)\n"             \
    "        return square;\n"                                                                    \
    "    vec3 u = normalize(ray);\n"                                                              \
    "    float along = dot(normalize(axis), u);\n"                                                \
    "    return along > 0.0001 ? square * abs(dot(normal, u)) / along : 0.0;\n"                   \
    "}\n"                                                                                         \
    "bool pixelSizeMetric(vec3 world, vec2 uv, out float value) {\n"                              \
    "    value = 0.0;\n"                                                                          \
    "    vec3 normal = normalize(cross(dFdx(world), dFdy(world)));\n"                             \
    "    if (any(isnan(normal)))\n"                                                               \
    "        return false;\n"                                                                     \
    "    vec2 resolution = vec2(max(1.0, projectorData4.y), max(1.0, projectorData4.z));\n"       \
    "    vec3 centre, right, below;\n"                                                            \
    "    bool ok = projectorRayPlanePoint(uv, world, normal, centre);\n"                          \
    "    ok = projectorRayPlanePoint(uv + vec2(1.0 / resolution.x, 0.0), world, normal, right) && ok;\n" \
    "    ok = projectorRayPlanePoint(uv + vec2(0.0, 1.0 / resolution.y), world, normal, below) && ok;\n" \
    "    float u = distance(right, centre) * 1000.0;\n"                                           \
    "    float v = distance(below, centre) * 1000.0;\n"                                           \
    "    int metric = int(round(footprintData.w));\n"                                             \
    "    if (metric == 1) value = u;\n"                                                           \
    "    else if (metric == 2) value = v;\n"                                                      \
    "    else if (metric == 3) value = sqrt(max(0.0, u * v));\n"                                  \
    "    else value = max(u, v);\n"                                                               \
    "    return ok;\n"                                                                            \
    "}\n"

// The surfaces drawn in the projector's own image, as a perspective from the lens, so that a
// surface reaching behind the lens is clipped there instead of being smeared across the image.
const char *const kFootprintMetricVertexShader = "#version 450 core\n" PROJECTION_CONSTANTS R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec3 worldPosition;
void main()
{
    worldPosition = (vec4(position, 1.0) * targetWorld).xyz;
    vec3 lens = vec3(projectorData2.z, projectorData2.w, projectorData3.x);
    vec3 p = (vec4(worldPosition, 1.0) * projectorInverseWorld).xyz + lens;
    float depth = lens.z - p.z;
    float throwRatio = clamp(projectorData0.w, 0.1, 10.0);
    float aspect = max(0.001, projectorData1.y);
    vec2 shift = clamp(projectorData1.zw, -1.0, 1.0);
    // (u * 2 - 1, 1 - v * 2) of the lookup, times the depth.
    float x = (p.x - lens.x) * 2.0 * throwRatio - 2.0 * shift.x * depth;
    float y = (p.y - lens.y) * 2.0 * throwRatio * aspect + 2.0 * shift.y * depth;
    bool flipU = projectorData3.z > 0.5, flipV = projectorData3.w > 0.5;
    if (projectorData4.x > 0.5) {
        flipU = !flipU;
        flipV = !flipV;
    }
    const float near = 0.0001;
    float far = max(near + 0.001, max(0.1, projectorData2.x));
    gl_Position = vec4(flipU ? -x : x, flipV ? -y : y, (depth - near) * far / (far - near), depth);
}
)";

// Writes one metric value per projector pixel, in mm for the pixel sizes and in lux per lumen for
// metric 4; the lumens are multiplied in only by the on-screen shader. With throw ratio 1.5,
// aspect 16:9 and a square-on wall 3 m away, that is 2.25 x 1.778 / 9 = 0.44 lux per lumen.
// Discarded pixels keep the cleared 0, which the read-back treats as no surface.
const char *const kFootprintMetricPixelShader = "#version 450 core\n" PROJECTION_CONSTANTS PROJECTOR_LOOKUP FOOTPRINT_RAYS R"(
layout(location = 0) in vec3 worldPosition;
layout(location = 0) out float metric;
void main()
{
    vec2 projectorUv;
    float projectorDepth;
    projectorUvAtWorldPoint(worldPosition, projectorUv, projectorDepth);
    vec3 normal = normalize(cross(dFdx(worldPosition), dFdy(worldPosition)));
    if (projectorDepth <= 0.0001 || projectorDepth > max(0.1, projectorData2.x) || projectorUv.x < 0.0
        || projectorUv.x > 1.0 || projectorUv.y < 0.0 || projectorUv.y > 1.0)
        discard;
    if (any(isnan(normal)))
        discard;
    if (int(round(footprintData.w)) == 4) {
        metric = luxPerLumen(worldPosition, normal, projectorDepth);
        return;
    }
    float value;
    pixelSizeMetric(worldPosition, projectorUv, value);
    metric = value;
}
)";

// The brightness colours over the ratio of lux to the 200 lux reference.
#define BRIGHTNESS_RAMP                                                                           \
    "vec3 ramp(vec3 a, vec3 b, float t) {\n"                                                     \
    "    return mix(a, b, clamp(t, 0.0, 1.0));\n"                                                \
    "}\n"                                                                                        \
    "vec3 brightnessColour(float ratio) {\n"                                                     \
    "    const vec3 black = vec3(0.0);\n"                                                        \
    "    const vec3 blue = vec3(0.02, 0.15, 0.85);\n"                                            \
    "    const vec3 green = vec3(0.05, 0.85, 0.18);\n"                                           \
    "    const vec3 yellow = vec3(1.0, 0.88, 0.02);\n"                                           \
    "    const vec3 red = vec3(1.0, 0.04, 0.02);\n"                                              \
    "    if (ratio < 0.25) return ramp(black, blue, ratio / 0.25);\n"                            \
    "    if (ratio < 1.0) return ramp(blue, green, (ratio - 0.25) / 0.75);\n"                    \
    "    if (ratio < 1.5) return ramp(green, yellow, (ratio - 1.0) / 0.5);\n"                    \
    "    if (ratio < 2.0) return ramp(yellow, red, (ratio - 1.5) / 0.5);\n"                      \
    "    return red;\n"                                                                          \
    "}\n"

// Brightness maps leave their lux as ratios to the reference, weighted by how much of each
// projector's light arrives, so that overlapping maps add up to the illuminance they give
// together (r), with their opacity (g) and coverage (a) summed alike.
const char *const kFootprintPixelShader = "#version 450 core\n" PROJECTION_CONSTANTS R"(
layout(binding = 0) uniform sampler2D metricMap;
layout(binding = 1) uniform sampler2D shadowMap;
layout(location = 0) in vec3 worldPosition;
layout(location = 0) out vec4 light;
layout(location = 1) out vec4 coverage;
)" PROJECTOR_LOOKUP SHADOW_TEST FOOTPRINT_RAYS BRIGHTNESS_RAMP R"(
vec3 pixelSizeColour(float value)
{
    float ratio = value / max(0.0001, footprintRangeData.x);
    const vec3 black = vec3(0.0);
    const vec3 yellow = vec3(1.0, 0.88, 0.02);
    const vec3 red = vec3(1.0, 0.04, 0.02);
    const vec3 blue = vec3(0.04, 0.22, 1.0);
    if (ratio < 1.0) return ramp(yellow, blue, ratio);
    if (ratio < 8.0) return ramp(blue, red, (ratio - 1.0) / 7.0);
    if (ratio < 10.0) return ramp(red, black, (ratio - 8.0) / 2.0);
    return black;
}
void main()
{
    vec3 worldDx = dFdx(worldPosition), worldDy = dFdy(worldPosition);
    vec2 uv;
    float depth;
    float visibility;
    if (!projectorLightReaches(worldPosition, worldDx, worldDy, uv, depth, visibility))
        discard;
    float value;
    if (footprintData.w > 3.5) {
        vec3 normal = normalize(cross(worldDx, worldDy));
        value = max(1.0, footprintRangeData.w) * luxPerLumen(worldPosition, normal, depth);
    } else if (!pixelSizeMetric(worldPosition, uv, value)) {
        // A ray almost along the surface.
        value = footprintRangeData.x * 5.0;
    }
    if (value <= 0.0001 || footprintData.x <= 0.5)
        discard;
    coverage = vec4(visibility, 0.0, 0.0, visibility);
    if (footprintData.w > 3.5) {
        light = vec4(value / max(0.0001, footprintRangeData.x) * visibility,
                     clamp(footprintRangeData.z, 0.0, 1.0) * visibility, 0.0, visibility);
        return;
    }
    vec3 rgb = pixelSizeColour(value) * clamp(footprintRangeData.z, 0.0, 1.0);
    vec3 emitted = pow(clamp(rgb, 0.0, 1.0), vec3(2.2)) * visibility;
    light = vec4(-log(max(vec3(0.0001), 1.0 - emitted)), visibility);
}
)";

// The summed brightness coloured once, as a single map of that illuminance would be: where
// the light arrives only in part (a shadow's edge), the ratio is that of the light that
// does, and the colour fades with it.
const char *const kBrightnessCompositePixelShader = "#version 450 core\n" BRIGHTNESS_RAMP R"(
layout(binding = 0) uniform sampler2D brightnessTexture;
layout(binding = 1) uniform sampler2D coverageTexture;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main()
{
    vec4 sum = texture(brightnessTexture, uv);
    if (sum.a <= 0.0001)
        discard;
    float reach = min(sum.a, 1.0);
    vec3 rgb = brightnessColour(sum.r / reach) * clamp(sum.g / sum.a, 0.0, 1.0);
    vec3 shown = pow(pow(clamp(rgb, 0.0, 1.0), vec3(2.2)) * reach, vec3(1.0 / 2.2));
    float alpha = clamp(texture(coverageTexture, uv).r, 0.0, 1.0);
    if (alpha >= 0.995)
        alpha = 1.0;
    color = vec4(shown, alpha);
}
)";

// Where the lens centre falls in the projector's image, flips included.
void lensCentreUv(const GuideObject &projector, double &u, double &v)
{
    // Shift is a percentage of the full image size, the inverse of how projectorFarLocalAtUv
    // places the image: 0 gives 0.5, and 50 puts the lens centre on the image's edge at 0. A shift
    // of 80 gives -0.3, so the result may lie outside 0 to 1 and callers must clamp it before
    // using it as a pixel position.
    u = 0.5 - std::clamp(double(projector.lensShiftX), -100.0, 100.0) / 100.0;
    v = 0.5 - std::clamp(double(projector.lensShiftY), -100.0, 100.0) / 100.0;
    // A half turn reverses both axes, so together with a flip it cancels out on that axis. Unequal
    // flags therefore mean one reversal, the same rule as in the metric vertex shader; if the two
    // differed, the lens centre would be looked for on the wrong side of the map.
    const bool flipU = projector.projectorFlipHorizontal != projector.projectorRotate180;
    const bool flipV = projector.projectorFlipVertical != projector.projectorRotate180;
    if (flipU)
        u = 1.0 - u;
    if (flipV)
        v = 1.0 - v;
}

} // namespace

// Compiles the shaders of both stages, the metric maps and the on-screen maps. A member is
// assigned only after its shader compiled, so a failure leaves it as it was, and
// renderProjectorHeatmaps returns false while one of them is missing.
void D3D11SceneWidget::createFootprintShaders()
{
    gpu::Shader pixel;
    if (!compileShader(kFootprintPixelShader, "ps_4_0", &pixel))
        qWarning() << "3D view projector footprint shader failed to compile";
    else
        footprintPixelShader = pixel;
    gpu::Shader metricVertex, metricPixel;
    // The two metric shaders are taken over as a pair, because the pixel shader reads the world
    // position the vertex shader hands on. If either fails, both members stay untouched and the
    // composite shader is not compiled in this call.
    if (!compileShader(kFootprintMetricVertexShader, "vs_4_0", &metricVertex)
        || !compileShader(kFootprintMetricPixelShader, "ps_4_0", &metricPixel)) {
        qWarning() << "3D view projector footprint metric shaders failed to compile";
        return;
    }
    footprintMetricVertexShader = metricVertex;
    footprintMetricPixelShader = metricPixel;
    gpu::Shader composite;
    if (!compileShader(kBrightnessCompositePixelShader, "ps_4_0", &composite))
        qWarning() << "3D view projector brightness composite shader failed to compile";
    else
        brightnessCompositePixelShader = composite;
}

// Finds the cache entry that holds a surface's triangles, or adds an empty one. Such entries are
// told apart by projectorIndex -1, which is not set here, so the type's default has to be -1 or
// the entry would not be found again. The reference points into the cache and is to be used before
// the container changes.
D3D11SceneWidget::ProjectorFootprintCacheEntry &D3D11SceneWidget::surfaceFootprintEntry(int surfaceIndex)
{
    for (ProjectorFootprintCacheEntry &entry : projectorFootprintCache) {
        if (entry.projectorIndex == -1 && entry.surfaceIndex == surfaceIndex)
            return entry;
    }
    ProjectorFootprintCacheEntry entry;
    entry.surfaceIndex = surfaceIndex;
    projectorFootprintCache.push_back(entry);
    return projectorFootprintCache.back();
}

// Hands out a surface's triangles as a vertex buffer, built once per cache generation and shared
// by the metric pass and the on-screen pass. The outputs are cleared first, so false leaves an
// empty buffer and a count of 0. An empty surface or a failed creation leaves no buffer in the
// entry, so the next call builds the triangles again.
bool D3D11SceneWidget::cachedSurfaceTriangles(const GuideObject &surface, int surfaceIndex, gpu::Buffer &buffer,
                                              unsigned &count)
{
    buffer.reset();
    count = 0;
    ProjectorFootprintCacheEntry &entry = surfaceFootprintEntry(surfaceIndex);
    // The generation has to match as well as the buffer: triangles made before
    // renderCacheGeneration changed may belong to a shape that has since been edited.
    if (entry.generation == renderCacheGeneration && entry.vertexBuffer && entry.vertexCount > 0) {
        buffer = entry.vertexBuffer;
        count = entry.vertexCount;
        return true;
    }
    // The entry is emptied before the rebuild, so that a failure further down cannot leave old
    // triangles under the new generation. The surface index has to be put back at once, since
    // surfaceFootprintEntry searches by it.
    entry = ProjectorFootprintCacheEntry();
    entry.surfaceIndex = surfaceIndex;
    entry.generation = renderCacheGeneration;
    const QList<TexturedVertex> triangles = objectSurfaceTriangles(surface);
    // The buffer's size is a 32-bit byte count, so more vertices than 4294967295 / stride would
    // wrap round and create a buffer too small for its data. With a stride of 20 bytes, for
    // instance, the limit is 214748364 vertices. The same check keeps the conversion of the count
    // to unsigned from losing digits.
    if (triangles.isEmpty() || !d3dDevice
        || triangles.size() > qsizetype(std::numeric_limits<std::uint32_t>::max() / kShapeStride))
        return false;
    gpu::SubresourceData data;
    data.data = triangles.constData();
    gpu::Buffer created;
    if (gpu::failed(d3dDevice.createBuffer(gpu::BufferDesc{std::uint32_t(triangles.size()) * kShapeStride,
                                                           gpu::Usage::Default, gpu::Bind::VertexBuffer, 0},
                                           &data, &created)))
        return false;
    entry.vertexBuffer = created;
    entry.vertexCount = unsigned(triangles.size());
    buffer = created;
    count = entry.vertexCount;
    return true;
}

// Returns the metric map of one projector with its statistics, drawing it and reading it back if
// the current generation has none yet. Null means a bad index, an object that is neither projector
// nor camera, or a missing or failed GPU resource. The pointer leads into
// projectorFootprintMetrics, so callers copy what they need before asking for another map. Drawing
// replaces much of the pipeline state, of which only the back buffer target and the viewport are
// put back.
const D3D11SceneWidget::ProjectorFootprintMetricEntry *D3D11SceneWidget::projectorFootprintMetricMap(int projectorIndex,
                                                                                                   int metric)
{
    // Clamping comes before the lookup, so the number in the cache key is the one that is drawn: a
    // request for 7 finds or creates the map of metric 4.
    metric = std::clamp(metric, 0, 4);
    if (projectorIndex < 0 || size_t(projectorIndex) >= objects.size()
        || !isProjectorOrCamera(objects[size_t(projectorIndex)]))
        return nullptr;
    // Projector, metric and generation together form the key, so the pixel-size map and the
    // brightness map of one projector can be cached side by side.
    for (auto it = projectorFootprintMetrics.begin(); it != projectorFootprintMetrics.end(); ++it) {
        if (it->projectorIndex != projectorIndex || it->metric != metric || it->generation != renderCacheGeneration)
            continue;
        if (it->view)
            return &*it;
        // An entry without a view cannot be sampled and makes way for a new one. The loop has to
        // end here, because erasing invalidates the iterator.
        projectorFootprintMetrics.erase(it);
        break;
    }
    if (!d3dDevice || !d3dContext || !footprintMetricVertexShader || !footprintMetricPixelShader
        || !projectionConstantBuffer || !texturedInputLayout)
        return nullptr;
    const GuideObject &projector = objects[size_t(projectorIndex)];
    // One texel per projector pixel up to the cap, so the statistics are taken at the projector's
    // own pixels. The lower bound of 1 keeps an unset resolution of 0 from asking for a texture
    // without size.
    const int width = std::clamp(projector.resolutionWidth, 1, kMaxMetricMapSide);
    const int height = std::clamp(projector.resolutionHeight, 1, kMaxMetricMapSide);

    gpu::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = gpu::Format::R32Float;
    desc.bindFlags = gpu::Bind::RenderTarget | gpu::Bind::ShaderResource;
    gpu::Texture2D texture, depth;
    gpu::RenderTargetView target;
    gpu::ShaderResourceView view;
    gpu::DepthStencilView depthView;
    gpu::Texture2DDesc depthDesc = desc;
    depthDesc.format = gpu::Format::D24S8;
    depthDesc.bindFlags = gpu::Bind::DepthStencil;
    // The resources are created before the context is touched, so a failure here leaves the
    // pipeline state as it was. The order matters: each view needs the texture created before it.
    if (gpu::failed(d3dDevice.createTexture2D(desc, nullptr, &texture))
        || gpu::failed(d3dDevice.createRenderTargetView(texture, nullptr, &target))
        || gpu::failed(d3dDevice.createShaderResourceView(texture, nullptr, &view))
        || gpu::failed(d3dDevice.createTexture2D(depthDesc, nullptr, &depth))
        || gpu::failed(d3dDevice.createDepthStencilView(depth, nullptr, &depthView)))
        return nullptr;

    const gpu::ShaderResourceView none[2];
    d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 2, none);
    // Zero marks a texel that no surface reached. The statistics loop skips values up to 0.0001,
    // so this clear value must stay below that limit.
    d3dContext.clearRenderTargetView(target, {0.0f, 0.0f, 0.0f, 0.0f});
    // Depth starts at the far end, 1, and the vertex shader gives nearer surfaces smaller values.
    // Each texel thus ends up with the surface the projector's ray meets first, whatever order the
    // objects are drawn in.
    d3dContext.clearDepthStencilView(depthView, gpu::Clear::Depth | gpu::Clear::Stencil, 1.0f, 0);
    d3dContext.setRenderTarget(target, depthView);
    d3dContext.setBlendState(gpu::BlendState());
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
    d3dContext.setRasterizerState(solidRasterizerState);
    d3dContext.setViewport(gpu::Viewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f});
    d3dContext.setInputLayout(texturedInputLayout);
    d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    d3dContext.setVertexShader(footprintMetricVertexShader);
    d3dContext.setPixelShader(footprintMetricPixelShader);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, projectionConstantBuffer);
    d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 0, projectionConstantBuffer);

    // Works on a copy, so the projector keeps its own display settings. What the user has switched
    // on or off must not influence the statistics, because the cache key holds only the metric and
    // not those switches.
    FootprintSettings settings = projector.pixelFootprint;
    settings.heatmapVisible = true;
    settings.gridVisible = false;
    settings.metric = metric;
    const Matrix4x4 identity;
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &surface = objects[i];
        // Only surfaces the projector is aimed at enter the statistics, while
        // renderProjectorHeatmaps paints every surface that receives projection. Neighbouring
        // surfaces are therefore coloured against the reference of the targets and do not shift
        // it.
        if (!receivesProjection(surface) || !targetsSurface(projector, int(i)))
            continue;
        gpu::Buffer buffer;
        unsigned count = 0;
        if (!cachedSurfaceTriangles(surface, int(i), buffer, count))
            continue;
        // The identity stands where the on-screen pass gives its camera transform: the metric
        // vertex shader builds its position from the projector's own data and needs only the
        // surface's model matrix. The constants carry that matrix, so they are written anew before
        // each draw.
        writeProjectionConstants(identity, modelMatrix(surface), int(i), projectorIndex, 2, false, &settings);
        d3dContext.setVertexBuffer(0, buffer, kShapeStride, 0);
        d3dContext.draw(count, 0);
    }
    // The viewport was the size of the projector's image and has to go back to that of the screen
    // along with the target, or later drawing would be scaled to the wrong rectangle.
    d3dContext.setRenderTarget(backBufferView, depthStencilView);
    const QSize renderSize = renderTargetSize();
    d3dContext.setViewport(
        gpu::Viewport{0.0f, 0.0f, float(renderSize.width()), float(renderSize.height()), 0.0f, 1.0f});

    // The CPU cannot read a render target directly, so the map is copied into a staging texture.
    // The description is taken over from the map because a whole-resource copy requires equal size
    // and format.
    gpu::Texture2DDesc stagingDesc = desc;
    stagingDesc.usage = gpu::Usage::Staging;
    stagingDesc.bindFlags = 0;
    stagingDesc.cpuAccessFlags = gpu::CpuAccess::Read;
    gpu::Texture2D staging;
    if (gpu::failed(d3dDevice.createTexture2D(stagingDesc, nullptr, &staging)))
        return nullptr;
    d3dContext.copyResource(staging, texture);
    gpu::MappedSubresource mapped;
    // Mapping for reading waits until the GPU has finished the map, a cost paid once per key
    // because the result is cached. A failure returns before an entry is stored, so the next call
    // draws the map again.
    if (gpu::failed(d3dContext.map(staging, 0, gpu::MapType::Read, 0, &mapped)))
        return nullptr;

    ProjectorFootprintMetricEntry entry;
    lensCentreUv(projector, entry.lensCentreU, entry.lensCentreV);
    // The stored lens centre may lie outside the image, but the search needs a point inside it, so
    // a centre at -0.3 is looked for at column 0. Scaling by width - 1 puts 1.0 on the last
    // column: in a map 1920 wide, 0.5 becomes 959.5.
    const double centreX = std::clamp(entry.lensCentreU, 0.0, 1.0) * std::max(1, width - 1);
    const double centreY = std::clamp(entry.lensCentreV, 0.0, 1.0) * std::max(1, height - 1);
    // The neighbourhood of the lens centre that sets the reference is 4% of the shorter side: 43.2
    // pixels in a 1920 x 1080 map. In small maps the floor of 4 takes over, as at 64 x 64, where
    // 4% would be only 2.56 pixels.
    const double radius = std::max(4.0, 0.04 * std::min(width, height));
    float minimum = std::numeric_limits<float>::max(), maximum = -std::numeric_limits<float>::max();
    int minimumX = 0, minimumY = 0, maximumX = 0, maximumY = 0;
    bool found = false;
    double nearestDistance = std::numeric_limits<double>::max();
    float nearest = 0.0f;
    double weights = 0.0, logs = 0.0;
    for (int y = 0; y < height; ++y) {
        // Rows of a mapped texture can be padded, so the row start is found by its pitch in bytes
        // and not by width times the size of a float. The cast to float follows after that step.
        const auto *row = reinterpret_cast<const float *>(static_cast<const char *>(mapped.data) + y * mapped.rowPitch);
        for (int x = 0; x < width; ++x) {
            const float value = row[x];
            // Leaves out texels without a surface, values that are not finite, and outsizes from
            // rays nearly along a surface, which would otherwise take over the maximum. For
            // brightness the lower limit also drops very faint light: at throw ratio 1.5 and 16:9,
            // a square-on wall 200 m away gives 4 / 40000 = 0.0001.
            if (!std::isfinite(value) || value <= 0.0001f || value > 1000000.0f)
                continue;
            // The comparison is strict, so among equal values the first in reading order, top row
            // first, keeps the position. On an evenly lit flat wall the marked spot can depend on
            // this.
            if (!found || value < minimum) {
                minimum = value;
                minimumX = x;
                minimumY = y;
            }
            if (!found || value > maximum) {
                maximum = value;
                maximumX = x;
                maximumY = y;
            }
            found = true;
            // The closest usable texel is remembered at whatever distance it lies. It supplies the
            // reference when the neighbourhood of the lens centre holds no surface, for example
            // with a strong lens shift or a gap in the target.
            const double distance = std::hypot(x - centreX, y - centreY);
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = value;
            }
            // The weight falls in a straight line from 1 at the centre to 0 at the radius, so
            // texels near the rim hardly count. Because the comparison is strict, each accepted
            // texel has a weight above 0, and a weight sum of 0 means none was found.
            if (distance < radius) {
                const double w = 1.0 - distance / radius;
                weights += w;
                logs += w * std::log(double(value));
            }
        }
    }
    d3dContext.unmap(staging, 0);

    if (!found || maximum <= 0.0f) {
        minimum = 2.0f;
        maximum = 20.0f;
        nearest = 0.0f;
    }
    // Brightness is measured against a fixed reference, so that ratios of different projectors
    // share one unit and can be added: two maps of 150 lux each give 0.75 + 0.75 = 1.5, the yellow
    // of 300 lux. The upper end of 400 is ratio 2, where the ramp reaches full red. The minimum
    // and maximum of the map still stay in lux per lumen.
    if (metric == kBrightnessMetric) {
        entry.reference = 200.0f;
        entry.rangeMaximum = 400.0f;
    } else {
        // The exponential of the averaged logarithms is a geometric mean, which follows ratios as
        // the colour ramp does: equal weights on 1 mm and 4 mm give 2 mm, not 2.5. This value is
        // shown in blue, and ten times it, the range's upper end, in black.
        float reference = weights > 0.0 ? float(std::exp(logs / weights)) : nearest;
        if (reference <= 0.0001f)
            reference = minimum;
        entry.reference = reference;
        entry.rangeMaximum = std::max(reference * 10.0f, reference + 0.0001f);
    }
    entry.projectorIndex = projectorIndex;
    entry.metric = metric;
    entry.generation = renderCacheGeneration;
    entry.minimumValue = minimum;
    entry.maximumValue = maximum;
    // Positions are fractions of the last index, the same scale as centreX and centreY: column
    // 1919 of 1920 becomes 1.0. The lower bound of 1 avoids dividing by zero in a map one pixel
    // wide.
    entry.minimumU = double(minimumX) / std::max(1, width - 1);
    entry.minimumV = double(minimumY) / std::max(1, height - 1);
    entry.maximumU = double(maximumX) / std::max(1, width - 1);
    entry.maximumV = double(maximumY) / std::max(1, height - 1);
    // Without a usable texel the recorded columns and rows are still 0, which would point at a
    // corner; the middle of the image is given instead.
    if (!found) {
        entry.minimumU = entry.minimumV = entry.maximumU = entry.maximumV = 0.5;
    }
    entry.size = QSize(width, height);
    // The entry keeps the texture and its shader view for later frames. The depth buffer and the
    // staging copy served only this call and are not stored.
    entry.texture = texture;
    entry.view = view;
    projectorFootprintMetrics.push_back(entry);
    return &projectorFootprintMetrics.back();
}

// Paints the maps that visible projectors ask for over the finished scene: it gathers the
// requests, obtains each projector's reference and shadow map, sums the maps of each kind off
// screen and lays the sums over the back buffer. False means nothing was painted, be it for lack
// of requests or of a resource; metric maps may have been drawn by then all the same.
bool D3D11SceneWidget::renderProjectorHeatmaps(const Matrix4x4 &viewProjection)
{
    if (!d3dDevice || !d3dContext || !texturedInputLayout || !projectionVertexShader || !footprintMetricVertexShader
        || !footprintMetricPixelShader || !footprintPixelShader || !brightnessCompositePixelShader
        || !linearMipPointClampSampler
        || !projectionConstantBuffer || !backBufferView || objects.empty())
        return false;

    // What the drawing loop needs of one projector, with the views held by the struct itself.
    // Pointers to the metric entries would not do, because requesting the next projector's map can
    // add to or erase from their container.
    struct Heatmap {
        int index;
        FootprintSettings settings;
        gpu::ShaderResourceView metricView;
        gpu::ShaderResourceView shadowView;
        gpu::ShaderResourceView shadowTiles;
    };
    std::vector<Heatmap> heatmaps;
    for (size_t i = 0; i < objects.size(); ++i) {
        const GuideObject &object = objects[i];
        const FootprintSettings &own = object.pixelFootprint;
        if (!object.visible || !isProjectorOrCamera(object) || (!own.heatmapVisible && !own.brightnessMapVisible))
            continue;
        // The user's settings are brought to fixed values on a copy, with 2 and 20 standing in
        // until the metric map supplies the real range. Where both maps are switched on,
        // brightness wins, so a projector contributes one map. Otherwise metric 0 is used, the
        // larger of a pixel's two sides.
        FootprintSettings settings = own;
        settings.heatmapVisible = true;
        settings.gridVisible = false;
        settings.labelsVisible = own.heatmapVisible;
        settings.heatmapAutoRange = true;
        settings.heatmapOpacity = 1.0f;
        settings.rangeMinMmPerPixel = 2.0f;
        settings.rangeMaxMmPerPixel = 20.0f;
        settings.sampleStepPixels = std::clamp(own.sampleStepPixels, 4, 512);
        settings.metric = own.brightnessMapVisible ? kBrightnessMetric : 0;
        heatmaps.push_back({int(i), settings, {}, {}, neutralShadowTileView});
    }
    if (heatmaps.empty())
        return false;

    // Metric and shadow maps are prepared for every projector before accumulation starts: drawing
    // a metric map switches target, shaders and viewport and would break into a pass already under
    // way.
    for (Heatmap &heatmap : heatmaps) {
        const ProjectorFootprintMetricEntry *map = projectorFootprintMetricMap(heatmap.index, heatmap.settings.metric);
        // A projector without a metric map has no reference to divide by. The pass then ends for
        // all projectors, before a pixel has been painted on screen.
        if (!map || !map->view)
            return false;
        heatmap.metricView = map->view;
        // The reference travels as the lower end of the range, which the on-screen shader divides
        // by: a pixel of 3 mm against a reference of 1.5 mm gives ratio 2, one seventh of the way
        // from blue to red.
        heatmap.settings.rangeMinMmPerPixel = map->reference;
        heatmap.settings.rangeMaxMmPerPixel = map->rangeMaximum;
        // Shadows are optional. If the map cannot be had, shadowView stays empty, the constants
        // are told so by the flag made from it, and the heatmap is still drawn. The tiles keep
        // their neutral view until tilesCurrent says that they match the map.
        if (ProjectorShadowMapEntry *entry = projectorShadowMapEntry(heatmap.index)) {
            if (ensureProjectorShadowMap(heatmap.index, *entry)) {
                heatmap.shadowView = entry->shaderResourceView;
                if (entry->tilesCurrent)
                    heatmap.shadowTiles = entry->tiles.shaderResourceView;
            }
        }
    }
    if (!ensureProjectionAccumulationTargets())
        return false;

    // Pixel-size maps blend as light does; brightness maps add their lux and are coloured
    // once for the sum, so an overlap reads as the illuminance it receives.
    const gpu::ShaderResourceView none[4];
    // Runs one kind of map from cleared targets to the screen. The kinds cannot share a run,
    // because red in the light target is a ratio of lux for brightness but a logarithm of red
    // light for pixel sizes, and a sum of the two would mean nothing.
    const auto accumulate = [&](bool brightness) {
        // The accumulation textures are read as inputs at the end of a run and written as targets
        // at the start of the next. A texture cannot be bound both ways at once, so the inputs are
        // released first.
        d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 4, none);
        // The order follows the pixel shader's outputs: light at location 0, coverage at location
        // 1. The scene's depth buffer is bound with them, so the two targets must have its size.
        const gpu::RenderTargetView accumulation[2] = {projectionLightTarget.renderTargetView,
                                                       projectionCoverageTarget.renderTargetView};
        d3dContext.setRenderTargets(2, accumulation, depthStencilView);
        d3dContext.clearBoundRenderTargets({0.0f, 0.0f, 0.0f, 0.0f});
        // Adding the outputs is what makes overlaps come out right. Pixel-size light is stored as
        // -log(1 - light), so a sum stands for the product of what each map leaves over: 0.5 and
        // 0.5 give 0.693 + 0.693, which is 1 - 0.25 = 0.75 and cannot pass 1.
        d3dContext.setBlendState(additiveBlendState ? additiveBlendState : alphaBlendState);
        d3dContext.setDepthStencilState(depthReadOnlyState);
        d3dContext.setRasterizerState(solidRasterizerState);
        const QSize size = renderTargetSize();
        d3dContext.setViewport(gpu::Viewport{0.0f, 0.0f, float(size.width()), float(size.height()), 0.0f, 1.0f});
        d3dContext.setInputLayout(texturedInputLayout);
        d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
        d3dContext.setVertexShader(projectionVertexShader);
        d3dContext.setPixelShader(footprintPixelShader);
        d3dContext.setConstantBuffer(gpu::ShaderStage::Vertex, 0, projectionConstantBuffer);
        d3dContext.setConstantBuffer(gpu::ShaderStage::Pixel, 0, projectionConstantBuffer);
        // Slots match the views bound below: metric map, shadow map, an empty one, shadow tiles.
        // Depths are read unfiltered, since the average of two depths is a distance at which no
        // surface may lie.
        const gpu::SamplerState samplers[4] = {linearMipPointClampSampler, pointClampSampler, pointClampSampler,
                                               pointClampSampler};
        d3dContext.setSamplers(gpu::ShaderStage::Pixel, 0, 4, samplers);

        for (size_t i = 0; i < objects.size(); ++i) {
            const GuideObject &surface = objects[i];
            if (!receivesProjection(surface))
                continue;
            gpu::Buffer buffer;
            unsigned count = 0;
            if (!cachedSurfaceTriangles(surface, int(i), buffer, count))
                continue;
            const Matrix4x4 model = modelMatrix(surface);
            // The shaders multiply a row vector from the left, so the model matrix comes first and
            // the camera second. Swapping them would move the surface in the wrong space.
            const Matrix4x4 mvp = multiplyMatrices(model, viewProjection);
            d3dContext.setVertexBuffer(0, buffer, kShapeStride, 0);
            for (const Heatmap &heatmap : heatmaps) {
                // Every surface the throw reaches is painted, the target's neighbours too: the
                // spill is what the maps are looked at for.
                if ((heatmap.settings.metric == kBrightnessMetric) != brightness)
                    continue;
                const gpu::ShaderResourceView views[4] = {heatmap.metricView, heatmap.shadowView, {},
                                                          heatmap.shadowTiles};
                d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 4, views);
                // Written for each pair of surface and projector just before its draw, since the
                // constants hold the matrices of the one and the optics and range of the other.
                writeProjectionConstants(mvp, model, int(i), heatmap.index, 2, bool(heatmap.shadowView),
                                         &heatmap.settings);
                // The two faces of a wall lie in one plane: one of them is painted.
                drawSurfaceFaces(surface, count, false);
            }
        }

        d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 4, none);
        // Binding the back buffer releases the accumulation targets, which the composite is about
        // to read as textures. It has to happen before compositeAccumulation binds their views.
        d3dContext.setRenderTarget(backBufferView, depthStencilView);
        // The brightness composite returns a colour already dimmed by the share of light that
        // arrives, so the blend must not multiply it by alpha again, or shadow edges would turn
        // too dark.
        d3dContext.setBlendState(premultipliedBlendState ? premultipliedBlendState : alphaBlendState);
        d3dContext.setDepthStencilState(depthDisabledState);
        // Pixel-size maps go through the shader for projected light, as their sums are stored
        // light. Brightness sums are still plain ratios and get their colours only here, after the
        // addition.
        compositeAccumulation(brightness ? brightnessCompositePixelShader : projectedLightPixelShader,
                              projectionLightTarget.shaderResourceView, projectionCoverageTarget.shaderResourceView);
        d3dContext.setShaderResources(gpu::ShaderStage::Pixel, 0, 4, none);
    };
    // Pixel-size maps come first, so brightness lies on top where both kinds meet. A kind nobody
    // asked for is skipped, which saves clearing the targets and compositing an empty result.
    for (const bool brightness : {false, true}) {
        if (std::any_of(heatmaps.begin(), heatmaps.end(), [brightness](const Heatmap &heatmap) {
                return (heatmap.settings.metric == kBrightnessMetric) == brightness;
            }))
            accumulate(brightness);
    }
    // Blend and depth states go back to their defaults, so that drawing after this does not
    // inherit the premultiplied blend and disabled depth test of the composite.
    d3dContext.setBlendState(gpu::BlendState());
    d3dContext.setDepthStencilState(gpu::DepthStencilState());
    d3dContext.setRasterizerState(solidRasterizerState);
    return true;
}
