// The scene's shaders and pipeline states, made once per device, and the render targets
// that the projector light and the selection outline make on first use.
#include "scene/core/D3D11SceneWidget.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Every scene shader sees the same block at b0 of its stage.
#define SCENE_CONSTANTS                                                   \
    "layout(std140, row_major, binding = 0) uniform SceneConstants {\n"   \
    "    mat4 mvp;\n"                                                     \
    "    vec4 opacityData; // opacity, render width, height, line width\n" \
    "};\n"

// BT.709, limited range.
#define NV12_TO_RGB                                                        \
    "vec3 nv12ToRgb(float luma, vec2 chroma) {\n"                          \
    "    float cb = chroma.r - 0.5;\n"                                     \
    "    float cr = chroma.g - 0.5;\n"                                     \
    "    float y = max(0.0, (luma - 0.0627451) * 1.164383);\n"             \
    "    return clamp(vec3(y + 1.792741 * cr,\n"                           \
    "                      y - 0.213249 * cb - 0.532909 * cr,\n"           \
    "                      y + 2.112402 * cb), 0.0, 1.0);\n"               \
    "}\n"

// The position stands to the left of the matrix, so it is treated as a row vector, to suit the
// row_major block. The untransformed position goes along at location 1 for the layered surface
// shader, which measures touch circles with it.
const char *const kTexturedVertexShader = "#version 450 core\n" SCENE_CONSTANTS R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec2 uv;
layout(location = 1) out vec3 modelPosition;
void main()
{
    gl_Position = vec4(position, 1.0) * mvp;
    uv = texcoord;
    modelPosition = position;
}
)";

// The colour is passed on as sampled and only the alpha is scaled by the opacity, so the output is
// not premultiplied, unlike that of the layered shader.
const char *const kTexturePixelShader = "#version 450 core\n" SCENE_CONSTANTS R"(
layout(binding = 0) uniform sampler2D guideTexture;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main()
{
    vec4 c = texture(guideTexture, uv);
    color = vec4(c.rgb, c.a * opacityData.x);
}
)";

// Ignores the alpha of the texture: a texel with alpha 0 is still drawn, at the object's opacity.
const char *const kTextureOpaquePixelShader = "#version 450 core\n" SCENE_CONSTANTS R"(
layout(binding = 0) uniform sampler2D guideTexture;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main()
{
    color = vec4(texture(guideTexture, uv).rgb, opacityData.x);
}
)";

// Luma comes from the first texture's red channel and chroma from the second's red and green. In
// the conversion a luma of 16/255 gives 0 and one of 235/255 gives 1, while a chroma of 0.5 in
// both channels leaves a pure grey.
const char *const kNv12PixelShader = "#version 450 core\n" SCENE_CONSTANTS NV12_TO_RGB R"(
layout(binding = 0) uniform sampler2D lumaTexture;
layout(binding = 1) uniform sampler2D chromaTexture;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main()
{
    color = vec4(nv12ToRgb(texture(lumaTexture, uv).r, texture(chromaTexture, uv).rg), opacityData.x);
}
)";

// Own texture, second layer and TUIO touch circles with their session ids in one draw;
// the output is premultiplied. Compiled a second time with SINGLE_IMAGE for the common draw
// of one RGB image without touches: a software rasteriser runs every branch of the full
// shader, its three unused samples and the touch geometry included, for every pixel.
const char *const kLayeredSurfacePixelShader = "#version 450 core\n" SCENE_CONSTANTS NV12_TO_RGB R"(
layout(std140, row_major, binding = 1) uniform TuioConstants {
    vec4 touches[128];   // xy marker uv, z session id
    vec4 circleColor;
    vec4 params;         // touch count, radius in metres, unused, u wraps
    vec4 objectScale;
    vec4 digitRects[10]; // atlas rectangles of the digits 0..9
    vec4 layerFlags;     // layer 0 present, layer 0 NV12, layer 1 present, layer 1 NV12
    vec4 layerOptions;   // layer 0 opaque, layer 1 opaque, opacity, marker mode
    vec4 layerUvTransform[2];
    vec4 layerUvRotation;
};
layout(binding = 0) uniform sampler2D layer0Texture;
layout(binding = 1) uniform sampler2D layer0Chroma;
layout(binding = 2) uniform sampler2D layer1Texture;
layout(binding = 3) uniform sampler2D layer1Chroma;
layout(binding = 4) uniform sampler2D fontAtlas;
layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 modelPosition;
layout(location = 0) out vec4 color;

vec2 layerUv(vec2 t, vec4 transform, vec2 rotation)
{
    vec2 c = (t - 0.5) * transform.xy;
    return vec2(c.x * rotation.x - c.y * rotation.y, c.x * rotation.y + c.y * rotation.x) + 0.5 + transform.zw;
}

bool insideUnit(vec2 p)
{
    return all(greaterThanEqual(p, vec2(0.0))) && all(lessThanEqual(p, vec2(1.0)));
}

vec4 over(vec4 dst, vec3 rgb, float a)
{
    return vec4(rgb * a + dst.rgb * (1.0 - a), a + dst.a * (1.0 - a));
}

void main()
{
    vec2 uv0 = layerUv(uv, layerUvTransform[0], layerUvRotation.xy);
    vec4 base0 = vec4(0.0);
    if (layerFlags.x > 0.5) {
        vec4 s = texture(layer0Texture, uv0);
#ifndef SINGLE_IMAGE
        if (layerFlags.y > 0.5)
            s = vec4(nv12ToRgb(s.r, texture(layer0Chroma, uv0).rg), 1.0);
#endif
        if (layerOptions.x > 0.5)
            s.a = 1.0;
        base0 = insideUnit(uv0) ? s : vec4(0.0);
    }
    vec4 result = layerFlags.x > 0.5 ? vec4(base0.rgb * base0.a, base0.a) : vec4(0.0);
#ifndef SINGLE_IMAGE
    vec2 uv1 = layerUv(uv, layerUvTransform[1], layerUvRotation.zw);
    vec4 base1 = vec4(0.0);
    if (layerFlags.z > 0.5) {
        vec4 s = texture(layer1Texture, uv1);
        if (layerFlags.w > 0.5)
            s = vec4(nv12ToRgb(s.r, texture(layer1Chroma, uv1).rg), 1.0);
        if (layerOptions.y > 0.5)
            s.a = 1.0;
        base1 = insideUnit(uv1) ? s : vec4(0.0);
    }

    // Metres per unit of marker u and v, so that circles stay round on stretched surfaces.
    vec2 markerUv = layerOptions.w > 1.5 ? uv1 : uv0;
    vec3 metric = modelPosition * objectScale.xyz;
    vec2 duvx = dFdx(markerUv);
    vec2 duvy = dFdy(markerUv);
    vec3 dpx = dFdx(metric);
    vec3 dpy = dFdy(metric);
    float det = duvx.x * duvy.y - duvx.y * duvy.x;
    if (abs(det) < 0.0000001)
        det = det < 0.0 ? -0.0000001 : 0.0000001;
    vec3 pU = (dpx * duvy.y - dpy * duvx.y) / det;
    vec3 pV = (dpy * duvx.x - dpx * duvy.x) / det;
    vec3 tx = normalize(pU);
    vec3 ty = normalize(pV - dot(pV, tx) * tx);

    float radius = max(params.y, 0.000001);
    int count = int(clamp(params.x, 0.0, 128.0));
    float coverage = 0.0;
    vec4 text = vec4(0.0);
    for (int i = 0; i < count; ++i) {
        vec2 delta = markerUv - touches[i].xy;
        if (params.w > 0.5)
            delta.x = fract(delta.x + 0.5) - 0.5;
        vec3 physical = pU * delta.x + pV * delta.y;
        float d = length(physical) / radius;
        float edge = max(fwidth(d), 0.002);
        coverage = max(coverage, 1.0 - smoothstep(1.0 - edge, 1.0 + edge, d));

        vec2 g = vec2(dot(physical, tx), dot(physical, ty)) / radius;
        int id = int(max(0.0, round(touches[i].z)));
        int n = id >= 100 ? 3 : (id >= 10 ? 2 : 1);
        float w = n == 1 ? 1.05 : (n == 2 ? 0.72 : 0.52);
        float spacing = 0.7 * w;
        for (int p = 0; p < n; ++p) {
            int place = n - 1 - p;
            int divisor = place == 2 ? 100 : (place == 1 ? 10 : 1);
            int digit = (id / divisor) % 10;
            vec2 glyphUv = vec2((g.x - (float(p) - float(n - 1) * 0.5) * spacing) / w + 0.5, g.y / 1.55 + 0.5);
            if (insideUnit(glyphUv)) {
                vec4 rect = digitRects[digit];
                vec4 s = textureLod(fontAtlas, rect.xy + glyphUv * rect.zw, 0.0);
                text = vec4(mix(text.rgb, s.rgb, s.a), s.a + text.a * (1.0 - s.a));
            }
        }
    }

    vec3 markerColor = mix(circleColor.rgb, text.rgb, clamp(text.a, 0.0, 1.0));
    float markerAlpha = circleColor.a * coverage;
    float mode = layerOptions.w;
    if (mode >= 0.5 && mode <= 1.5)
        result = over(result, markerColor, markerAlpha);
    if (layerFlags.z > 0.5)
        result = over(result, base1.rgb, base1.a);
    if (mode > 1.5)
        result = over(result, markerColor, markerAlpha);
#endif
    result *= layerOptions.z;
    if (result.a < 0.001)
        discard;
    color = result;
}
)";

// Hands the colour on at location 0. The wide-line geometry shader reads it there and writes its
// own result to location 0 as well, so the same pixel shader works with or without that stage.
const char *const kColorVertexShader = "#version 450 core\n" SCENE_CONSTANTS R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 vertexColor;
void main()
{
    gl_Position = vec4(position, 1.0) * mvp;
    vertexColor = color;
}
)";

// Lines wider than a pixel as screen-space quads.
const char *const kWideLineGeometryShader = "#version 450 core\n" SCENE_CONSTANTS R"(
layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;
layout(location = 0) in vec4 vertexColor[];
layout(location = 0) out vec4 lineColor;
void main()
{
    vec4 p0 = gl_in[0].gl_Position;
    vec4 p1 = gl_in[1].gl_Position;
    if (p0.w <= 0.0001 && p1.w <= 0.0001)
        return;
    float w0 = abs(p0.w) > 0.0001 ? p0.w : 0.0001;
    float w1 = abs(p1.w) > 0.0001 ? p1.w : 0.0001;
    vec2 dir = p1.xy / w1 - p0.xy / w0;
    vec2 size = opacityData.yz;
    if (length(dir * size) <= 0.001)
        return;
    vec2 d = normalize(dir);
    vec2 n = vec2(-d.y, d.x);
    float halfWidth = max(0.5, opacityData.w * 0.5);
    vec2 offset = n * vec2(halfWidth * 2.0 / max(1.0, size.x), halfWidth * 2.0 / max(1.0, size.y));
    gl_Position = p0 + vec4(offset * p0.w, 0.0, 0.0);
    lineColor = vertexColor[0];
    EmitVertex();
    gl_Position = p1 + vec4(offset * p1.w, 0.0, 0.0);
    lineColor = vertexColor[1];
    EmitVertex();
    gl_Position = p0 - vec4(offset * p0.w, 0.0, 0.0);
    lineColor = vertexColor[0];
    EmitVertex();
    gl_Position = p1 - vec4(offset * p1.w, 0.0, 0.0);
    lineColor = vertexColor[1];
    EmitVertex();
    EndPrimitive();
}
)";

// Linked by location, not by name: the input is vertexColor from the vertex shader or lineColor
// from the geometry shader.
const char *const kColorPixelShader = "#version 450 core\n" SCENE_CONSTANTS R"(
layout(location = 0) in vec4 vertexColor;
layout(location = 0) out vec4 color;
void main()
{
    color = vec4(vertexColor.rgb, vertexColor.a * opacityData.x);
}
)";

// Light and coverage summed by the projector passes, turned into what the eye sees.
const char *const kProjectedLightPixelShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D projectionTexture;
layout(binding = 1) uniform sampler2D coverageTexture;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main()
{
    vec4 light = texture(projectionTexture, uv);
    vec4 coverage = texture(coverageTexture, uv);
    if (coverage.r <= 0.0001 && light.a <= 0.0001)
        discard;
    float overlapCount = max(0.0, light.a - 1.0);
    vec3 projected = 1.0 - exp(-max(light.rgb, vec3(0.0)));
    projected *= 1.0 / (1.0 + overlapCount * 0.22);
    projected = pow(clamp(projected, 0.0, 1.0), vec3(1.0 / 2.2));
    float alpha = clamp(coverage.r, 0.0, 1.0);
    if (alpha >= 0.995)
        alpha = 1.0;
    color = vec4(clamp(projected, 0.0, 1.0), alpha);
}
)";

// Needs no vertex buffer, only a draw of three vertices. The triangle reaches to 3 on both axes,
// so it covers the whole target without a diagonal seam. The texture coordinates run along with
// it: at the left edge v is 1 at the bottom (y = -1) and 0 at the top (y = 1), and everything
// beyond is clipped.
const char *const kFullscreenTriangleVertexShader = R"(#version 450 core
layout(location = 0) out vec2 uv;
void main()
{
    const vec2 positions[3] = vec2[3](vec2(-1.0, -1.0), vec2(-1.0, 3.0), vec2(3.0, -1.0));
    const vec2 uvs[3] = vec2[3](vec2(0.0, 1.0), vec2(0.0, -1.0), vec2(2.0, 1.0));
    gl_Position = vec4(positions[gl_VertexID], 0.0, 1.0);
    uv = uvs[gl_VertexID];
}
)";

// The kept scene put into the frame as it is, pixel for pixel.
const char *const kKeptScenePixelShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D scene;
layout(location = 0) out vec4 color;
void main()
{
    color = texelFetch(scene, ivec2(gl_FragCoord.xy), 0);
}
)";

// Writes both marks at once; the write mask of the blend state bound with it decides whether red,
// green or both reach the target. The outline shader reads red as the silhouette and green as its
// visible part.
const char *const kSelectionMaskPixelShader = R"(#version 450 core
layout(location = 0) out vec4 color;
void main()
{
    color = vec4(1.0, 1.0, 0.0, 1.0);
}
)";

// Red: silhouette of the selection; green: where it is visible.
const char *const kSelectionOutlinePixelShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D selectionMask;
layout(location = 0) out vec4 color;
vec2 maskAt(ivec2 p)
{
    ivec2 size = textureSize(selectionMask, 0);
    if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y)
        return vec2(0.0);
    return texelFetch(selectionMask, p, 0).rg;
}
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec2 centre = maskAt(p);
    vec2 core = vec2(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            if (x != 0 || y != 0)
                core = max(core, maskAt(p + ivec2(x, y)));
    vec2 soft = max(max(maskAt(p + ivec2(3, 0)), maskAt(p + ivec2(-3, 0))),
                    max(maskAt(p + ivec2(0, 3)), maskAt(p + ivec2(0, -3))));
    float gate = max(core.g, soft.g);
    float outline = max(core.r * 0.92, soft.r * 0.22) * gate;
    float alpha = centre.r > 0.01 ? 0.0 : outline;
    if (alpha < 0.002)
        discard;
    color = vec4(mix(vec3(1.0, 0.86, 0.16), vec3(1.0, 0.95, 0.36), soft.r), alpha);
}
)";

#undef SCENE_CONSTANTS
#undef NV12_TO_RGB

// Only the u direction can be chosen. V stays clamped even where u wraps, because a closed
// cylinder wall repeats around its circumference and must not bleed from its top edge into its
// bottom one.
gpu::SamplerDesc sceneSamplerDesc(gpu::Filter filter, gpu::TextureAddressMode addressU)
{
    gpu::SamplerDesc desc;
    desc.filter = filter;
    desc.addressU = addressU;
    desc.addressV = desc.addressW = gpu::TextureAddressMode::Clamp;
    desc.mipLodBias = 0.0f;
    desc.maxAnisotropy = 1; // unused by these filters; the layer takes 1..16
    desc.comparisonFunc = gpu::ComparisonFunc::Never;
    desc.borderColor = {0.0f, 0.0f, 0.0f, 0.0f};
    desc.minLod = 0.0f;
    // No upper limit, so the whole mip chain of a texture can be used.
    desc.maxLod = std::numeric_limits<float>::max();
    return desc;
}

// The colour and alpha factors are given separately, and both are added. When blending is off the
// source simply replaces the target, and only the write mask still has an effect.
gpu::BlendDesc sceneBlendDesc(bool enable, gpu::Blend src, gpu::Blend dest, gpu::Blend srcAlpha, gpu::Blend destAlpha,
                              std::uint8_t writeMask)
{
    gpu::BlendDesc desc;
    gpu::RenderTargetBlendDesc &target = desc.renderTarget[0];
    target.blendEnable = enable;
    target.srcBlend = src;
    target.destBlend = dest;
    target.blendOp = gpu::BlendOp::Add;
    target.srcBlendAlpha = srcAlpha;
    target.destBlendAlpha = destAlpha;
    target.blendOpAlpha = gpu::BlendOp::Add;
    target.renderTargetWriteMask = writeMask;
    return desc;
}

// Texture, render-target view and shader-resource view; the target is replaced only when
// all three were made.
bool createTargetTextureWithView(const gpu::Device &device, const gpu::Texture2DDesc &desc,
                                 const gpu::ShaderResourceViewDesc *viewDesc,
                                 D3D11SceneWidget::SceneRenderTarget *target)
{
    gpu::Texture2D texture;
    gpu::RenderTargetView renderTargetView;
    gpu::ShaderResourceView shaderResourceView;
    // The order matters, since both views are made from the texture. The first failure ends the
    // chain, and what was made up to then is freed with the local handles.
    if (gpu::failed(device.createTexture2D(desc, nullptr, &texture))
        || gpu::failed(device.createRenderTargetView(texture, nullptr, &renderTargetView))
        || gpu::failed(device.createShaderResourceView(texture, viewDesc, &shaderResourceView)))
        return false;
    target->texture = texture;
    target->renderTargetView = renderTargetView;
    target->shaderResourceView = shaderResourceView;
    return true;
}

bool createTargetTexture(const gpu::Device &device, const gpu::Texture2DDesc &desc,
                         D3D11SceneWidget::SceneRenderTarget *target)
{
    return createTargetTextureWithView(device, desc, nullptr, target);
}

// One mip level and one layer, bound both for drawing into and for sampling, because these targets
// are filled by one pass and read by a later one.
gpu::Texture2DDesc targetDesc(const QSize &size, gpu::Format format)
{
    gpu::Texture2DDesc desc;
    desc.width = size.width();
    desc.height = size.height();
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    desc.usage = gpu::Usage::Default;
    desc.bindFlags = gpu::Bind::ShaderResource | gpu::Bind::RenderTarget;
    return desc;
}

// A target in the frame's own format, as the kept pictures are, sampled as that format.
bool createPictureTarget(const gpu::Device &device, QSize size, gpu::Format format,
                         D3D11SceneWidget::SceneRenderTarget *target)
{
    gpu::ShaderResourceViewDesc view;
    view.format = format;
    view.mostDetailedMip = 0;
    view.mipLevels = 1;
    return createTargetTextureWithView(device, targetDesc(size, format), &view, target);
}

} // namespace

// Compiles one stage and reports failures to the log. On any failure the output is an empty
// shader, so a caller can test the handle as well as the return value.
bool D3D11SceneWidget::compileShader(const char *source, const char *profile, gpu::Shader *out,
                                     const QList<gpu::ShaderDefine> &defines) const
{
    if (!out)
        return false;
    // Cleared before anything can fail, so a shader from an earlier device or attempt is not
    // mistaken for the new one.
    out->reset();
    if (!d3dDevice || !source || !profile)
        return false;
    // Only the first letter of the profile counts: "vs_4_0" selects the vertex stage and "gs_4_0"
    // the geometry stage, while anything else is compiled as a pixel shader. The version after it
    // is not read.
    gpu::ShaderStage stage = gpu::ShaderStage::Pixel;
    const char *stageName = "pixel";
    if (profile[0] == 'v') {
        stage = gpu::ShaderStage::Vertex;
        stageName = "vertex";
    } else if (profile[0] == 'g') {
        stage = gpu::ShaderStage::Geometry;
        stageName = "geometry";
    }
    QString log;
    gpu::Shader shader;
    if (gpu::failed(d3dDevice.createShader(stage, QByteArray(source), defines, &shader, &log))) {
        if (!log.isEmpty())
            qWarning().noquote() << QStringLiteral("3D view %1 shader failed to compile: %2")
                                        .arg(QLatin1String(stageName), log.trimmed());
        return false;
    }
    *out = shader;
    return true;
}

// Makes each object in a local handle and stores it in its member only on success. A required
// object that fails ends the method with false and leaves those already stored in place. Three
// things may fail without that: the single-image shader, the culling rasterizer states and the
// projection shaders.
bool D3D11SceneWidget::createScenePipeline()
{
    if (!d3dDevice)
        return false;
    const struct {
        const char *source;
        const char *profile;
        gpu::Shader *target;
    } programs[] = {
        {kTexturedVertexShader, "vs_4_0", &texturedVertexShader},
        {kTexturePixelShader, "ps_4_0", &texturePixelShader},
        {kTextureOpaquePixelShader, "ps_4_0", &textureOpaquePixelShader},
        {kNv12PixelShader, "ps_4_0", &nv12PixelShader},
        {kLayeredSurfacePixelShader, "ps_4_0", &layeredSurfacePixelShader},
        {kColorVertexShader, "vs_4_0", &colorVertexShader},
        {kWideLineGeometryShader, "gs_4_0", &wideLineGeometryShader},
        {kColorPixelShader, "ps_4_0", &colorPixelShader},
        {kProjectedLightPixelShader, "ps_4_0", &projectedLightPixelShader},
    };
    // The shaders come first because the input layouts below are created against the vertex
    // shaders.
    for (const auto &program : programs) {
        gpu::Shader shader;
        if (!compileShader(program.source, program.profile, &shader))
            return false;
        *program.target = shader;
    }
    // Only a shortcut: without it the full shader draws the same picture.
    compileShader(kLayeredSurfacePixelShader, "ps_4_0", &singleImageSurfacePixelShader,
                  {gpu::ShaderDefine{QStringLiteral("SINGLE_IMAGE"), QStringLiteral("1")}});

    using gpu::Format;
    // The offsets are bytes within a vertex: three floats of position take 12, so the texture
    // coordinates start there. They have to follow the member order of the C++ vertex types.
    const gpu::InputElementDesc textured[] = {{"POSITION", 0, Format::RGB32Float, 0, 0},
                                              {"TEXCOORD", 0, Format::RG32Float, 0, 12}};
    const gpu::InputElementDesc color[] = {{"POSITION", 0, Format::RGB32Float, 0, 0},
                                           {"COLOR", 0, Format::RGBA32Float, 0, 12}};
    // Lets the plain colour shader read the textured surface buffers. The colour is at byte 20,
    // after 12 bytes of position and 8 of texture coordinates, which this layout skips.
    const gpu::InputElementDesc texturedColor[] = {{"POSITION", 0, Format::RGB32Float, 0, 0},
                                                   {"COLOR", 0, Format::RGBA32Float, 0, 20}};
    gpu::InputLayout layout;
    if (gpu::failed(d3dDevice.createInputLayout(textured, 2, texturedVertexShader, &layout)))
        return false;
    texturedInputLayout = layout;
    if (gpu::failed(d3dDevice.createInputLayout(color, 2, colorVertexShader, &layout)))
        return false;
    colorInputLayout = layout;

    gpu::SamplerState sampler;
    using gpu::Filter;
    using gpu::TextureAddressMode;
    // The same description serves four samplers that differ only in the filter and in how u is
    // addressed.
    if (gpu::failed(d3dDevice.createSamplerState(sceneSamplerDesc(Filter::MinMagMipLinear, TextureAddressMode::Clamp),
                                                 &sampler)))
        return false;
    linearClampSampler = sampler;
    // Wraps around in u for walls whose arc closes the circle; clamping there would show a seam
    // where the ends meet.
    if (gpu::failed(d3dDevice.createSamplerState(sceneSamplerDesc(Filter::MinMagMipLinear, TextureAddressMode::Wrap),
                                                 &sampler)))
        return false;
    linearWrapUSampler = sampler;
    if (gpu::failed(d3dDevice.createSamplerState(sceneSamplerDesc(Filter::MinMagMipPoint, TextureAddressMode::Clamp),
                                                 &sampler)))
        return false;
    pointClampSampler = sampler;
    // Uses the same vertex shader as the plain colour layout; the two differ only in where the
    // colour is found.
    if (gpu::failed(d3dDevice.createInputLayout(texturedColor, 2, colorVertexShader, &layout)))
        return false;
    texturedColorInputLayout = layout;
    if (gpu::failed(d3dDevice.createSamplerState(
            sceneSamplerDesc(Filter::MinMagLinearMipPoint, TextureAddressMode::Clamp), &sampler)))
        return false;
    linearMipPointClampSampler = sampler;

    // The basis for the states below: nothing is culled, so a face is drawn whichever side the eye
    // sees.
    gpu::RasterizerDesc rasterizer;
    rasterizer.fillMode = gpu::FillMode::Solid;
    rasterizer.cullMode = gpu::CullMode::None;
    rasterizer.frontCounterClockwise = false;
    rasterizer.depthClipEnable = true;
    gpu::RasterizerState rasterizerState;
    if (gpu::failed(d3dDevice.createRasterizerState(rasterizer, &rasterizerState)))
        return false;
    solidRasterizerState = rasterizerState;
    // The triangles whose points run anticlockwise as the eye sees them face it. Without
    // these states both faces of a double-sided wall are drawn, as everything else is.
    for (const bool scissor : {false, true}) {
        // A copy, so that culling and scissoring do not leak into the shared description, which is
        // used again for the wireframe.
        gpu::RasterizerDesc front = rasterizer;
        front.cullMode = gpu::CullMode::Back;
        front.frontCounterClockwise = true;
        front.scissorEnable = scissor;
        gpu::RasterizerState state;
        // A failure is tolerated and leaves the array entry empty, so a user of it has to check
        // the handle before binding.
        if (gpu::succeeded(d3dDevice.createRasterizerState(front, &state)))
            frontFaceRasterizerStates[scissor] = state;
        // Indexed first by winding, then by scissor. With clockwise true the front faces are those
        // that run clockwise, as on a solid whose winding is turned; with clockwise false the
        // description equals that of the front-face state made above.
        for (const bool clockwise : {false, true}) {
            front.frontCounterClockwise = !clockwise;
            gpu::RasterizerState solid;
            if (gpu::succeeded(d3dDevice.createRasterizerState(front, &solid)))
                closedSolidRasterizerStates[clockwise][scissor] = solid;
        }
    }
    // Only the fill mode changes here, so the wireframe is still without culling and without a
    // scissor.
    rasterizer.fillMode = gpu::FillMode::Wireframe;
    if (gpu::failed(d3dDevice.createRasterizerState(rasterizer, &rasterizerState)))
        return false;
    wireframeRasterizerState = rasterizerState;

    // One description is altered step by step through four states, so each inherits whatever is
    // not set again. The depth write mask stays at zero throughout: none of these states changes
    // the depth buffer.
    gpu::DepthStencilDesc depth;
    depth.depthEnable = false;
    depth.depthWriteMask = gpu::DepthWriteMask::Zero;
    depth.depthFunc = gpu::ComparisonFunc::Always;
    depth.stencilEnable = false;
    gpu::DepthStencilState depthState;
    if (gpu::failed(d3dDevice.createDepthStencilState(depth, &depthState)))
        return false;
    depthDisabledState = depthState;
    depth.depthEnable = true;
    // Equal depths pass, so geometry drawn again at exactly the depth already stored is not
    // rejected.
    depth.depthFunc = gpu::ComparisonFunc::LessEqual;
    if (gpu::failed(d3dDevice.createDepthStencilState(depth, &depthState)))
        return false;
    depthReadOnlyState = depthState;
    // Writes the stencil reference wherever the depth test fails, that is where something nearer
    // hides the selection.
    depth.stencilEnable = true;
    depth.frontFace.stencilDepthFailOp = gpu::StencilOp::Replace;
    // Both sides get the same operation because nothing is culled in the solid state, so triangles
    // of either winding can arrive.
    depth.backFace = depth.frontFace;
    if (gpu::failed(d3dDevice.createDepthStencilState(depth, &depthState)))
        return false;
    selectionDepthFailMarkState = depthState;
    // The counterpart of the marking state: depth is off and only pixels whose stencil equals the
    // reference are drawn. The write mask of 0 keeps the marks intact while they are being read.
    depth.depthEnable = false;
    depth.depthFunc = gpu::ComparisonFunc::Always;
    depth.stencilWriteMask = 0;
    // A fresh description drops the Replace operation inherited from the marking state before the
    // comparison is set.
    depth.frontFace = gpu::DepthStencilOpDesc();
    depth.frontFace.stencilFunc = gpu::ComparisonFunc::Equal;
    depth.backFace = depth.frontFace;
    if (gpu::failed(d3dDevice.createDepthStencilState(depth, &depthState)))
        return false;
    selectionMarkedState = depthState;

    using gpu::Blend;
    // Alpha is accumulated the same way in the first two states: 0.5 over 0.5 gives 0.5 + 0.5 x
    // 0.5 = 0.75. They differ in colour, where the second expects it multiplied by alpha already,
    // as the layered shader delivers it. The additive state sums, and the last three replace the
    // target but write only the channels named.
    const struct {
        gpu::BlendDesc desc;
        gpu::BlendState *target;
    } blends[] = {
        {sceneBlendDesc(true, Blend::SrcAlpha, Blend::InvSrcAlpha, Blend::One, Blend::InvSrcAlpha, gpu::ColorWrite::All),
         &alphaBlendState},
        {sceneBlendDesc(true, Blend::One, Blend::InvSrcAlpha, Blend::One, Blend::InvSrcAlpha, gpu::ColorWrite::All),
         &premultipliedBlendState},
        {sceneBlendDesc(true, Blend::One, Blend::One, Blend::One, Blend::One, gpu::ColorWrite::All),
         &additiveBlendState},
        {sceneBlendDesc(false, Blend::One, Blend::Zero, Blend::One, Blend::Zero, gpu::ColorWrite::Red),
         &redOnlyBlendState},
        {sceneBlendDesc(false, Blend::One, Blend::Zero, Blend::One, Blend::Zero, gpu::ColorWrite::Green),
         &greenOnlyBlendState},
        {sceneBlendDesc(false, Blend::One, Blend::Zero, Blend::One, Blend::Zero,
                        gpu::ColorWrite::Red | gpu::ColorWrite::Green),
         &redGreenBlendState},
    };
    for (const auto &blend : blends) {
        gpu::BlendState state;
        if (gpu::failed(d3dDevice.createBlendState(blend.desc, &state)))
            return false;
        *blend.target = state;
    }

    // Created without contents, so it has to be filled before a draw reads it. The C++ struct must
    // match the SceneConstants block of the shaders: a matrix of 64 bytes followed by one vec4
    // makes 80.
    gpu::Buffer buffer;
    if (gpu::failed(d3dDevice.createBuffer(
            gpu::BufferDesc{sizeof(SceneConstants), gpu::Usage::Default, gpu::Bind::ConstantBuffer, 0}, nullptr,
            &buffer)))
        return false;
    sceneConstantBuffer = buffer;
    // Mirrors the TuioConstants block at binding 1. Under std140 its members take 128 + 3 + 10 + 2
    // + 2 + 1 = 146 vec4, or 2336 bytes; an array length changed in the shader must be changed in
    // the struct as well.
    if (gpu::failed(d3dDevice.createBuffer(
            gpu::BufferDesc{sizeof(TuioConstants), gpu::Usage::Default, gpu::Bind::ConstantBuffer, 0}, nullptr,
            &buffer)))
        return false;
    tuioConstantBuffer = buffer;
    // Only a warning: the rest of the scene can be drawn without shadow maps, so the pipeline
    // still counts as made.
    if (!createProjectionShaders())
        qWarning() << "3D view projector shadow maps are unavailable: their shaders could not be made";
    return true;
}

// If there is no device or any step fails, the result is false and the target keeps what it held
// before.
bool D3D11SceneWidget::createSceneRenderTarget(const QSize &size, gpu::Format format, SceneRenderTarget &target) const
{
    return d3dDevice && createTargetTexture(d3dDevice, targetDesc(size, format), &target);
}

// To be called before a projector light pass. It costs only a comparison while the size stays the
// same; after a resize it makes both targets anew, and their contents then have to be drawn again.
bool D3D11SceneWidget::ensureProjectionAccumulationTargets()
{
    if (!d3dDevice)
        return false;
    const QSize size = renderTargetSize();
    if (projectionLightTarget.texture && projectionCoverageTarget.texture && projectionTargetSize == size)
        return true;
    // The old pair is let go before the new one is made, so the two need not be in memory
    // together. The formats are floating point because the passes add up beyond 1: a light alpha
    // of 3 means an overlap of 2, which the projected light shader dims by 1 / 1.44.
    projectionLightTarget = SceneRenderTarget();
    projectionCoverageTarget = SceneRenderTarget();
    projectionTargetSize = QSize();
    // Only the coverage's red is ever read, so its target holds that channel alone: every
    // light pass blends a quarter of the bytes into it.
    if (!createTargetTexture(d3dDevice, targetDesc(size, gpu::Format::RGBA16Float), &projectionLightTarget)
        || !createTargetTexture(d3dDevice, targetDesc(size, gpu::Format::R16Float), &projectionCoverageTarget)) {
        // If only the second target failed, the first goes too, so the two exist together or not
        // at all.
        projectionLightTarget = SceneRenderTarget();
        projectionCoverageTarget = SceneRenderTarget();
        return false;
    }
    // Recorded last, so the size matches a pair that really exists.
    projectionTargetSize = size;
    return true;
}

// Compiled on first use and kept after that. The full-screen vertex shader among them also serves
// the kept scene, which is why ensureKeptSceneTargets calls this method as well.
bool D3D11SceneWidget::ensureSelectionOutlineShaders()
{
    if (!d3dDevice)
        return false;
    if (fullscreenTriangleVertexShader && selectionOutlinePixelShader && selectionMaskPixelShader)
        return true;
    // Collected in local handles and stored together, so a failure halfway leaves the members as
    // they were and the next call tries all three again.
    gpu::Shader vertex, outline, mask;
    if (!compileShader(kFullscreenTriangleVertexShader, "vs_4_0", &vertex)
        || !compileShader(kSelectionOutlinePixelShader, "ps_4_0", &outline)
        || !compileShader(kSelectionMaskPixelShader, "ps_4_0", &mask))
        return false;
    fullscreenTriangleVertexShader = vertex;
    selectionOutlinePixelShader = outline;
    selectionMaskPixelShader = mask;
    return true;
}

// Sets up a pass over the whole target; the caller then draws three vertices. The vertex shader
// has to exist already, so ensureSelectionOutlineShaders must have succeeded before.
void D3D11SceneWidget::bindFullscreenTriangle(const gpu::Shader &pixelShader)
{
    // The vertex shader finds its corners by vertex number, so the layout and buffer of the
    // previous draw are taken away.
    d3dContext.setInputLayout(gpu::InputLayout());
    d3dContext.setVertexBuffer(0, gpu::Buffer(), 0, 0);
    d3dContext.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    d3dContext.setVertexShader(fullscreenTriangleVertexShader);
    d3dContext.setPixelShader(pixelShader);
}

// Keeps one target in the frame's size and format. Either of them changing makes the old picture
// useless, since it is copied back pixel for pixel and without scaling.
bool D3D11SceneWidget::ensureKeptSceneTargets(gpu::Format format)
{
    const QSize size = renderTargetSize();
    if (keptScene.target.texture && keptScene.size == size && keptScene.format == format)
        return true;
    // Resets the whole record, so the lit picture and its validity go with the old size too.
    // ensureLitSceneTarget relies on this when it checks nothing but the texture.
    keptScene = KeptScene();
    if (!ensureSelectionOutlineShaders())
        return false;
    // Does not depend on size or format, so it is compiled once and survives a change of target.
    if (!keptScenePixelShader && !compileShader(kKeptScenePixelShader, "ps_4_0", &keptScenePixelShader))
        return false;
    if (!createPictureTarget(d3dDevice, size, format, &keptScene.target)) {
        keptScene = KeptScene();
        return false;
    }
    // Size and format are noted only after the target was made; they are what the next call
    // compares.
    keptScene.size = size;
    keptScene.format = format;
    return true;
}

// Takes its size and format from the kept scene, so ensureKeptSceneTargets has to succeed first;
// without that target this returns false.
bool D3D11SceneWidget::ensureLitSceneTarget()
{
    KeptScene &kept = keptScene;
    if (kept.lit.texture)
        return true;
    // A new texture holds no picture yet, so the flag must not carry over from an earlier one.
    kept.litValid = false;
    if (!kept.target.texture || !createPictureTarget(d3dDevice, kept.size, kept.format, &kept.lit)) {
        kept.lit = SceneRenderTarget();
        return false;
    }
    return true;
}

// Makes the mask in the size of the viewport, not of the whole render target, and makes it again
// when that size changes.
bool D3D11SceneWidget::ensureSelectionMaskTarget(const gpu::Viewport &viewport)
{
    if (!ensureSelectionOutlineShaders())
        return false;
    // Viewport sizes are floats and are rounded to whole pixels: 799.6 becomes 800. A collapsed
    // viewport of 0.3 would round to 0 and is raised to 1, as a texture needs at least one pixel.
    const QSize size(std::max(1, int(std::lround(viewport.width))), std::max(1, int(std::lround(viewport.height))));
    if (selectionMaskTarget.texture && selectionMaskSize == size)
        return true;
    selectionMaskTarget = SceneRenderTarget();
    selectionMaskSize = QSize();
    std::uint32_t support = 0;
    const std::uint32_t wanted = gpu::FormatSupport::RenderTarget | gpu::FormatSupport::ShaderSample;
    // Both abilities are required, because the mask is drawn into and then sampled. If either is
    // missing or the query fails, the format with four channels is used, at twice the bytes per
    // pixel; the shaders read red and green in both cases.
    const bool twoChannels = gpu::succeeded(d3dDevice.checkFormatSupport(gpu::Format::RG8, &support))
                             && (support & wanted) == wanted;
    const gpu::Format format = twoChannels ? gpu::Format::RG8 : gpu::Format::RGBA8;
    gpu::ShaderResourceViewDesc view;
    view.format = format;
    view.mostDetailedMip = 0;
    view.mipLevels = 1;
    if (!createTargetTextureWithView(d3dDevice, targetDesc(size, format), &view, &selectionMaskTarget)) {
        selectionMaskTarget = SceneRenderTarget();
        return false;
    }
    selectionMaskSize = size;
    return true;
}

// Frees what depends on the size of the view but keeps the shaders. Clearing the sizes as well
// makes the next ensure call build its target again.
void D3D11SceneWidget::releaseOnDemandTargets()
{
    projectionLightTarget = SceneRenderTarget();
    projectionCoverageTarget = SceneRenderTarget();
    projectionTargetSize = QSize();
    selectionMaskTarget = SceneRenderTarget();
    selectionMaskSize = QSize();
    keptScene = KeptScene();
}

// Empties the handles so that createScenePipeline can fill them again, for instance on a new
// device. Resetting a handle that was never filled does no harm, so this also suits a pipeline
// that was only partly made.
void D3D11SceneWidget::releaseScenePipeline()
{
    releaseOnDemandTargets();
    // Includes the shaders made on first use: the ensure methods test these handles and would
    // otherwise go on using shaders of the old device.
    for (gpu::Shader *shader :
         {&texturedVertexShader, &texturePixelShader, &textureOpaquePixelShader, &nv12PixelShader,
          &layeredSurfacePixelShader, &singleImageSurfacePixelShader, &colorVertexShader, &wideLineGeometryShader, &colorPixelShader,
          &projectedLightPixelShader, &fullscreenTriangleVertexShader, &selectionOutlinePixelShader,
          &selectionMaskPixelShader, &keptScenePixelShader})
        shader->reset();
    texturedInputLayout.reset();
    colorInputLayout.reset();
    texturedColorInputLayout.reset();
    linearClampSampler.reset();
    linearWrapUSampler.reset();
    pointClampSampler.reset();
    linearMipPointClampSampler.reset();
    solidRasterizerState.reset();
    for (gpu::RasterizerState &state : frontFaceRasterizerStates)
        state.reset();
    // The array has two dimensions, winding and scissor, hence the nested loop; entries whose
    // creation failed are already empty.
    for (auto &states : closedSolidRasterizerStates)
        for (gpu::RasterizerState &state : states)
            state.reset();
    wireframeRasterizerState.reset();
    depthDisabledState.reset();
    depthReadOnlyState.reset();
    selectionDepthFailMarkState.reset();
    selectionMarkedState.reset();
    for (gpu::BlendState *blend : {&alphaBlendState, &premultipliedBlendState, &additiveBlendState, &redOnlyBlendState,
                                   &greenOnlyBlendState, &redGreenBlendState})
        blend->reset();
}
