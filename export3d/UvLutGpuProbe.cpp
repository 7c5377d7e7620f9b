// The GPU probe of the UV look-up table: every surface drawn from the output lens into a
// float target whose pixels hold the source coordinates, validity and depth; with 2 or 4
// samples a full-screen pass averages the samples of each pixel into coverage.
#include "export3d/UvLut.h"

#include "scene/core/SceneObject.h"

#include <QStringLiteral>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using GuideObject = D3D11SceneWidget::GuideObject;
using Vector3 = D3D11SceneWidget::Vector3;

namespace {

// Both probe shaders paste in this block, so one buffer at binding 0 serves the two stages. Its
// members must keep the order and sizes of UvLutExportConstants, whose bytes are uploaded as they
// are. The row_major layout belongs with the shaders' habit of writing the vector to the left of
// the matrix; changing one without the other would transpose the transforms.
#define UV_LUT_CONSTANTS                                                          \
    "layout(std140, row_major, binding = 0) uniform UvLutExportConstants {\n"     \
    "    mat4 outputMvp;\n"                                                       \
    "    mat4 sourceInverseWorld;\n"                                              \
    "    mat4 outputInverseWorld;\n"                                              \
    "    vec4 sourceData0;\n"                                                     \
    "    vec4 sourceData1;\n"                                                     \
    "    vec4 sourceData2;\n"                                                     \
    "    vec4 sourceData3;\n"                                                     \
    "    vec4 sourceData4;\n"                                                     \
    "    vec4 outputData0;\n"                                                     \
    "    vec4 outputData1;\n"                                                     \
    "};\n"

// The vertices arrive in world space, because collectSurfaceWorldVertices has already applied each
// object's model matrix. outputMvp therefore holds just the output's view and projection, and the
// untouched position goes on to the pixel shader, which needs it for both lenses.
const char *const kProbeVertexShader = "#version 450 core\n" UV_LUT_CONSTANTS R"(
layout(location = 0) in vec3 position;
layout(location = 0) out vec3 worldPosition;
void main()
{
    gl_Position = vec4(position, 1.0) * outputMvp;
    worldPosition = position;
}
)";

// Rebuilds the source's frustum slice at the fragment's depth and measures the fragment inside it.
// With throw 2, aspect 2 and depth 4, hw is 1 and hh 0.5; shiftX 0.5 then moves the centre by 1,
// half the image width. inThrow has to be part of valid, since the untouched uv of (0, 0) would
// pass the range test. Mirroring maps 0..1 onto itself, so flips don't alter validity, and a half
// turn on top of both flips cancels them. The v written out counts from the bottom edge, as in
// projectToCameraImage.
const char *const kProbePixelShader = "#version 450 core\n" UV_LUT_CONSTANTS R"(
layout(location = 0) in vec3 worldPosition;
layout(location = 0) out vec4 color;
void main()
{
    vec3 s = (vec4(worldPosition, 1.0) * sourceInverseWorld).xyz;
    vec3 lens = vec3(sourceData2.z, sourceData2.w, sourceData3.x);
    float throwRate = clamp(sourceData0.w, 0.1, 10.0);
    float aspect = max(0.001, sourceData1.y);
    float shiftX = clamp(sourceData1.z, -1.0, 1.0);
    float shiftY = clamp(sourceData1.w, -1.0, 1.0);
    float throwDistance = max(0.1, sourceData2.x);
    float depthS = lens.z - s.z;
    vec2 uv = vec2(0.0);
    bool inThrow = depthS > 0.0001 && depthS <= throwDistance;
    if (inThrow) {
        float farHalfWidth = throwDistance / (2.0 * throwRate);
        float farHalfHeight = farHalfWidth / aspect;
        float ratio = depthS / throwDistance;
        float hw = farHalfWidth * ratio;
        float hh = farHalfHeight * ratio;
        float centreX = lens.x + 2.0 * hw * shiftX;
        float centreY = lens.y - 2.0 * hh * shiftY;
        float top = centreY + hh, bottom = centreY - hh;
        float left = centreX - hw, right = centreX + hw;
        // Measured from the top-left corner of the source image.
        uv = vec2((s.x - left) / max(0.0001, right - left), (top - s.y) / max(0.0001, top - bottom));
    }
    bool flipU = sourceData3.z > 0.5;
    bool flipV = sourceData3.w > 0.5;
    if (sourceData4.x > 0.5) {
        flipU = !flipU;
        flipV = !flipV;
    }
    if (flipU)
        uv.x = 1.0 - uv.x;
    if (flipV)
        uv.y = 1.0 - uv.y;
    bool valid = inThrow && uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0;
    float outputDepth = outputData1.x - (vec4(worldPosition, 1.0) * outputInverseWorld).z;
    color = vec4(uv.x, 1.0 - uv.y, valid ? 1.0 : 0.0, outputDepth);
}
)";

// One oversized triangle covers the whole target: its corners (-1, -1), (-1, 3) and (3, -1)
// enclose the clip square from -1 to 1. The positions come from gl_VertexID, so the pass is drawn
// with three vertices and neither vertex buffer nor input layout.
const char *const kDownsampleVertexShader = R"(#version 450 core
void main()
{
    const vec2 positions[3] = vec2[3](vec2(-1.0, -1.0), vec2(-1.0, 3.0), vec2(3.0, -1.0));
    gl_Position = vec4(positions[gl_VertexID], 0.0, 1.0);
}
)";

// Per-sample loads: u and v are averaged over the valid samples only, which a resolve
// blit cannot do.
const char *const kDownsamplePixelShader = R"(#version 450 core
layout(std140, binding = 0) uniform UvLutDownsampleConstants {
    vec4 data0;
};
layout(binding = 0) uniform sampler2DMS MsaaLutTexture;
layout(location = 0) out vec4 color;
void main()
{
    int sampleCount = max(1, int(data0.x + 0.5));
    ivec2 pixel = ivec2(floor(gl_FragCoord.xy));
    int hits = 0;
    int valids = 0;
    vec2 uvSum = vec2(0.0);
    float depthSum = 0.0;
    int reads = sampleCount > 2 ? 4 : (sampleCount > 1 ? 2 : 1);
    for (int i = 0; i < reads; ++i) {
        vec4 s = texelFetch(MsaaLutTexture, pixel, i);
        // The clear value's alpha is negative.
        if (isnan(s.w) || s.w < 0.0)
            continue;
        ++hits;
        depthSum += s.w;
        if (s.z > 0.5) {
            ++valids;
            uvSum += s.xy;
        }
    }
    if (hits == 0) {
        color = vec4(0.0, 0.0, 0.0, -1.0);
        return;
    }
    vec2 uv = valids > 0 ? uvSum / float(valids) : vec2(0.0);
    color = vec4(uv, float(valids) / float(sampleCount), depthSum / float(hits));
}
)";

// CPU image of the uniform block. Every member is 16 or 64 bytes long, so std140 adds no padding
// and the struct can be uploaded in one piece.
struct UvLutExportConstants {
    float outputMvp[16];
    float sourceInverseWorld[16];
    float outputInverseWorld[16];
    // Index 3, the shader's w, carries the throw ratio.
    float sourceData0[4];
    // From index 1 on: aspect, horizontal and vertical lens shift, the shifts as fractions of the
    // image size.
    float sourceData1[4];
    // Index 0 is the throw distance; indices 2 and 3 are the lens position's x and y, whose z
    // follows in sourceData3.
    float sourceData2[4];
    // Index 0 is the lens z, index 2 the horizontal flip and index 3 the vertical one. Flags
    // travel as 0 or 1 and are tested against 0.5.
    float sourceData3[4];
    float sourceData4[4];
    float outputData0[4];
    // Index 0 is the z of the output lens, from which the pixel shader subtracts the local z to
    // get the depth it stores in alpha.
    float outputData1[4];
};
// Three matrices of 64 bytes and seven vectors of 16 make 304. This catches a change of size only:
// two swapped members would still pass, so compare the order with UV_LUT_CONSTANTS by hand.
static_assert(sizeof(UvLutExportConstants) == 304);

// Carries a single number, the sample count in data0[0], yet fills a whole vec4 because the
// shader's block is declared as one.
struct UvLutDownsampleConstants {
    float data0[4];
};
static_assert(sizeof(UvLutDownsampleConstants) == 16);

// The probe's clear: an alpha no surface writes (depths in front of the lens are positive).
constexpr std::array<float, 4> kProbeClear{0.0f, 0.0f, 0.0f, -1.0f};

// Both texts go in through one arg call, so a percent sign inside the call's name could not be
// mistaken for the second placeholder.
QString failedCall(const char *call, gpu::Result result)
{
    return QStringLiteral("%1 failed: %2").arg(QLatin1String(call), hresultHexText(result));
}

// Copies 16 floats in memory order without transposing; the row_major layout of the shader block
// reads them back in that same order.
void copyMatrix(float out[16], const Matrix4x4 &matrix)
{
    std::memcpy(out, matrix.m, sizeof(float) * 16);
}

// The output's frustum from 0.025 m to its throw distance, lens shift included.
Matrix4x4 outputProjection(const UvLutCameraModel &output, float farPlane)
{
    // The window is measured on the near plane, so the half sizes shrink with it. For throw 1 and
    // aspect 2, hw is 0.0125 and hh 0.00625; a horizontal shift of 0.5 gives left 0 and right
    // 0.025. Surfaces closer than this plane or beyond farPlane are clipped and leave no sample.
    const float nearPlane = 0.025f;
    const float hw = nearPlane / (2.0f * output.throwRatio);
    const float hh = hw / std::max(output.aspect, 0.001f);
    const float left = 2.0f * hw * output.lensShiftX - hw;
    const float right = hw + 2.0f * hw * output.lensShiftX;
    // Negative, so that a positive vertical shift moves the image down. The pixel shader and
    // projectToCameraImage use the same sign, and all three must change together.
    const float offset = -2.0f * hh * output.lensShiftY;
    return perspectiveOffCenterMatrix(left, right, offset - hh, offset + hh, nearPlane, farPlane);
}

} // namespace

// Builds the four shaders and the input layout on first use and keeps them in members for later
// probes. Returns false with a text in error when the device is missing or a step fails.
bool D3D11SceneWidget::ensureUvLutShaders(QString *error)
{
    if (uvLutProbeVertexShader && uvLutProbePixelShader && uvLutDownsampleVertexShader && uvLutDownsamplePixelShader
        && uvLutProbeInputLayout)
        return true;
    if (!d3dDevice)
        return failWithError(error, QStringLiteral("The GPU device is not ready for the GPU UV LUT export."));
    gpu::Shader probeVertex, probePixel, downsampleVertex, downsamplePixel;
    if (!compileShader(kProbeVertexShader, "vs_4_0", &probeVertex)
        || !compileShader(kProbePixelShader, "ps_4_0", &probePixel))
        return failWithError(error, QStringLiteral("Could not compile GPU UV LUT export shader."));
    if (!compileShader(kDownsampleVertexShader, "vs_4_0", &downsampleVertex)
        || !compileShader(kDownsamplePixelShader, "ps_4_1", &downsamplePixel))
        return failWithError(error, QStringLiteral("Could not compile GPU UV LUT downsample shader."));
    // One attribute of three floats at offset 0, matching location 0 of the probe's vertex shader
    // and the Vector3 stride given to setVertexBuffer. The layout is created against that shader,
    // so it must be compiled first.
    const gpu::InputElementDesc element{"POSITION", 0, gpu::Format::RGB32Float, 0, 0, gpu::InputClass::PerVertex, 0};
    gpu::InputLayout layout;
    const gpu::Result result = d3dDevice.createInputLayout(&element, 1, probeVertex, &layout);
    if (gpu::failed(result))
        return failWithError(error, failedCall("CreateInputLayout(GPU UV LUT export)", result));
    // The members are assigned only once everything has succeeded. A failed attempt leaves them as
    // they were, and the next call starts over instead of finding a half-built set.
    uvLutProbeVertexShader = probeVertex;
    uvLutProbePixelShader = probePixel;
    uvLutDownsampleVertexShader = downsampleVertex;
    uvLutDownsamplePixelShader = downsamplePixel;
    uvLutProbeInputLayout = layout;
    return true;
}

// Tests the side lengths first and then the memory of the colour target, so that the user gets a
// readable reason instead of a failed allocation. The depth, resolve and staging textures are not
// counted.
bool D3D11SceneWidget::checkUvLutGpuLimits(int width, int height, int sampleCount, QString *error) const
{
    // Without a device the probe says so itself.
    if (!d3dDevice)
        return true;
    // A software rasteriser keeps every target in memory: say so before asking for gigabytes.
    if (width > d3dDevice.maxTextureSize() || height > d3dDevice.maxTextureSize())
        return failWithError(error, QStringLiteral("The GPU cannot hold a %1 x %2 UV LUT: its largest texture side is %3 pixels.")
                                        .arg(width)
                                        .arg(height)
                                        .arg(d3dDevice.maxTextureSize()));
    // 16 bytes are four 32-bit floats per sample. The product is formed in 64 bits because it
    // outgrows 32: 8192 x 8192 with 4 samples is 4294967296 bytes, which the message shows as 4096
    // MiB. A target of exactly the limit is accepted.
    const std::uint64_t targetBytes = std::uint64_t(width) * std::uint64_t(height) * 16u * std::uint64_t(sampleCount);
    if (targetBytes > gpu::kMaxTextureBytes)
        return failWithError(error, QStringLiteral("A %1 x %2 UV LUT with %3 samples needs %4 MiB for its GPU render target, "
                                                   "more than the %5 MiB a target may have. Use a smaller LUT size or fewer "
                                                   "AA samples.")
                                        .arg(width)
                                        .arg(height)
                                        .arg(sampleCount)
                                        .arg(targetBytes >> 20)
                                        .arg(gpu::kMaxTextureBytes >> 20));
    return true;
}

// Collects the surfaces, draws them once from the output lens, averages the samples if there are
// several, and reads the result back into samples. The caller must have sized samples to at least
// width x height. All failure returns lie before the read-back loop, so samples is untouched when
// the result is false; projectedTriangles may have been set by then.
bool D3D11SceneWidget::runUvLutGpuProbe(int outputIndex, int sourceIndex, int width, int height, int sampleCount,
                                        std::vector<UvLutSample> &samples, int &projectedTriangles,
                                        const std::function<void(int, int, const QString &)> &progress,
                                        QString *error)
{
    // Collect first: the progress reports may run the event loop, the draw must not meanwhile.
    std::vector<Vector3> vertices;
    const int count = int(objects.size());
    for (int i = 0; i < count && i < int(objects.size()); ++i) {
        // Progress climbs from 100 towards 280; four objects report 100, 145, 190 and 235. The
        // division is reached only inside the loop, so an empty scene cannot divide by zero.
        reportUvLutProgress(progress, 100 + (180 * i) / count, QStringLiteral("Collecting scene surfaces for GPU probe..."));
        const GuideObject &object = objects[size_t(i)];
        if (takesPartInUvLut(object, i, outputIndex, sourceIndex))
            collectSurfaceWorldVertices(object, modelMatrix(object), vertices);
    }
    // Counts every collected triangle, including those outside the output's view.
    // rasterizeLutTriangle is stricter and counts only triangles whose bounds touch the image.
    projectedTriangles = int(vertices.size() / 3);
    if (projectedTriangles < 1)
        return failWithError(error, QStringLiteral("No exportable scene surface triangles were found."));
    // Checked after the collecting loop rather than at the start, since its progress reports may
    // have let the user delete one of the two objects.
    if (!isValidObjectIndex(outputIndex) || !isValidObjectIndex(sourceIndex))
        return failWithError(error, QStringLiteral("Selected projector/camera is no longer available."));
    if (!ensureUvLutShaders(error))
        return false;
    reportUvLutProgress(progress, 320, QStringLiteral("Rendering GPU UV probe..."));

    const GuideObject &output = objects[size_t(outputIndex)];
    const GuideObject &source = objects[size_t(sourceIndex)];
    const UvLutCameraModel outputModel = cameraModelForObject(output);
    const UvLutCameraModel sourceModel = cameraModelForObject(source);
    // Zero-initialised, so the vector components that get no value below reach the GPU as 0.
    UvLutExportConstants constants{};
    // View first, then projection: with the vector on the left, world positions pass through the
    // matrices from left to right. The far plane is the output's throw distance.
    copyMatrix(constants.outputMvp, multiplyMatrices(projectorViewMatrix(output),
                                                      outputProjection(outputModel, projectorThrowDistance(output))));
    copyMatrix(constants.sourceInverseWorld, sourceModel.inverseWorld);
    copyMatrix(constants.outputInverseWorld, outputModel.inverseWorld);
    // The array index picks the shader component, 0 to 3 for x to w, so this value is read as
    // sourceData0.w. Each assignment below has to agree with the component the pixel shader uses.
    constants.sourceData0[3] = sourceModel.throwRatio;
    constants.sourceData1[1] = sourceModel.aspect;
    constants.sourceData1[2] = sourceModel.lensShiftX;
    constants.sourceData1[3] = sourceModel.lensShiftY;
    // Limits the source's reach: a surface farther from its lens than this is still a hit, but it
    // is written as not valid.
    constants.sourceData2[0] = projectorThrowDistance(source);
    constants.sourceData2[2] = sourceModel.lensLocal.x;
    constants.sourceData2[3] = sourceModel.lensLocal.y;
    constants.sourceData3[0] = sourceModel.lensLocal.z;
    constants.sourceData3[2] = source.projectorFlipHorizontal ? 1.0f : 0.0f;
    constants.sourceData3[3] = source.projectorFlipVertical ? 1.0f : 0.0f;
    constants.sourceData4[0] = source.projectorRotate180 ? 1.0f : 0.0f;
    constants.outputData0[0] = projectorThrowDistance(output);
    constants.outputData0[1] = outputModel.throwRatio;
    constants.outputData0[2] = outputModel.lensLocal.x;
    constants.outputData0[3] = outputModel.lensLocal.y;
    constants.outputData1[0] = outputModel.lensLocal.z;

    const int n = sampleCount;
    // Colour and depth are bound together and must have the same sample count, so both formats
    // have to support n. uvLutMultisampleCheck, when set, answers in place of the device. Zero
    // levels mean no support even if the call itself succeeded.
    if (n > 1) {
        const struct {
            gpu::Format format;
            const char *message;
        } checks[] = {{gpu::Format::RGBA32Float, "GPU UV LUT MSAA %1x is not supported for RGBA32F render targets: %2"},
                      {gpu::Format::D32Float, "GPU UV LUT MSAA %1x is not supported for D32 depth targets: %2"}};
        for (const auto &check : checks) {
            int levels = 0;
            const gpu::Result result = uvLutMultisampleCheck ? uvLutMultisampleCheck(check.format, n, &levels)
                                                             : d3dDevice.checkMultisampleQualityLevels(check.format, n, &levels);
            if (gpu::failed(result) || levels < 1)
                return failWithError(error, QString::fromLatin1(check.message).arg(n).arg(hresultHexText(result)));
        }
    }
    // Placed ahead of the first texture, so an oversized request ends before anything is
    // allocated.
    if (!checkUvLutGpuLimits(width, height, n, error))
        return false;
    gpu::Texture2DDesc targetDesc;
    targetDesc.width = width;
    targetDesc.height = height;
    targetDesc.format = gpu::Format::RGBA32Float;
    targetDesc.sampleDesc.count = n;
    // With several samples the downsample shader reads this texture, which needs the extra flag.
    // With one sample it is only copied to the staging texture.
    targetDesc.bindFlags = gpu::Bind::RenderTarget | (n > 1 ? gpu::Bind::ShaderResource : 0u);
    gpu::Texture2D target;
    gpu::RenderTargetView targetView;
    gpu::Result result = d3dDevice.createTexture2D(targetDesc, nullptr, &target);
    if (gpu::failed(result))
        return failWithError(error, failedCall("CreateTexture2D(GPU UV LUT render target)", result));
    result = d3dDevice.createRenderTargetView(target, nullptr, &targetView);
    if (gpu::failed(result))
        return failWithError(error, failedCall("CreateRenderTargetView(GPU UV LUT render target)", result));

    // Both stay empty for a single sample; the copy to the staging texture then takes target
    // itself.
    gpu::Texture2D resolved;
    gpu::RenderTargetView resolvedView;
    if (n > 1) {
        gpu::Texture2DDesc desc = targetDesc;
        desc.sampleDesc.count = 1;
        desc.bindFlags = gpu::Bind::RenderTarget;
        result = d3dDevice.createTexture2D(desc, nullptr, &resolved);
        if (gpu::failed(result))
            return failWithError(error, failedCall("CreateTexture2D(GPU UV LUT downsample target)", result));
        result = d3dDevice.createRenderTargetView(resolved, nullptr, &resolvedView);
        if (gpu::failed(result))
            return failWithError(error, failedCall("CreateRenderTargetView(GPU UV LUT downsample target)", result));
    }

    // Copied from targetDesc to inherit the size and the sample count, which must equal those of
    // the colour target it is bound with.
    gpu::Texture2DDesc depthDesc = targetDesc;
    depthDesc.format = gpu::Format::D32Float;
    depthDesc.bindFlags = gpu::Bind::DepthStencil;
    gpu::Texture2D depth;
    gpu::DepthStencilView depthView;
    result = d3dDevice.createTexture2D(depthDesc, nullptr, &depth);
    if (gpu::failed(result))
        return failWithError(error, failedCall("CreateTexture2D(GPU UV LUT depth)", result));
    result = d3dDevice.createDepthStencilView(depth, nullptr, &depthView);
    if (gpu::failed(result))
        return failWithError(error, failedCall("CreateDepthStencilView(GPU UV LUT depth)", result));

    gpu::BufferDesc vertexDesc;
    vertexDesc.byteWidth = std::uint32_t(vertices.size() * sizeof(Vector3));
    vertexDesc.bindFlags = gpu::Bind::VertexBuffer;
    const gpu::SubresourceData vertexData{vertices.data(), 0, 0};
    gpu::Buffer vertexBuffer;
    result = d3dDevice.createBuffer(vertexDesc, &vertexData, &vertexBuffer);
    if (gpu::failed(result))
        return failWithError(error, failedCall("CreateBuffer(GPU UV LUT vertices)", result));
    // The contents are handed over when the buffer is created, so every field of constants has to
    // be filled in before this point.
    gpu::BufferDesc constantDesc;
    constantDesc.byteWidth = sizeof(UvLutExportConstants);
    constantDesc.bindFlags = gpu::Bind::ConstantBuffer;
    const gpu::SubresourceData constantData{&constants, 0, 0};
    gpu::Buffer constantBuffer;
    result = d3dDevice.createBuffer(constantDesc, &constantData, &constantBuffer);
    if (gpu::failed(result))
        return failWithError(error, failedCall("CreateBuffer(GPU UV LUT constants)", result));

    // A copy: the device stays alive through the read-back's progress reports whatever they do.
    gpu::Context context = d3dContext;
    const gpu::Viewport viewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    context.setRenderTarget(targetView, depthView);
    // Pixels that no surface reaches keep alpha -1, which the downsample shader and the read-back
    // both take as a miss. Clearing to 0 would turn the background into hits.
    context.clearRenderTargetView(targetView, kProbeClear);
    context.clearDepthStencilView(depthView, gpu::Clear::Depth, 1.0f, 0);
    context.setViewport(viewport);
    context.setRasterizerState(solidRasterizerState);
    // Alpha holds a depth here, not an opacity, so the scene's own blending must not stay in
    // force: it would mix coordinates of different surfaces.
    context.setBlendState(gpu::BlendState());
    context.setDepthStencilState(gpu::DepthStencilState());
    context.setInputLayout(uvLutProbeInputLayout);
    context.setVertexBuffer(0, vertexBuffer, sizeof(Vector3), 0);
    context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    context.setVertexShader(uvLutProbeVertexShader);
    // Removes any geometry shader left from other drawing. The downsample pass relies on this too,
    // as it sets none itself.
    context.setGeometryShader(gpu::Shader());
    context.setPixelShader(uvLutProbePixelShader);
    // The same buffer goes to both stages: the vertex shader takes outputMvp from it, the pixel
    // shader the inverse matrices and lens data.
    context.setConstantBuffer(gpu::ShaderStage::Vertex, 0, constantBuffer);
    context.setConstantBuffer(gpu::ShaderStage::Pixel, 0, constantBuffer);
    context.draw(std::uint32_t(vertices.size()), 0);

    // Reduces the n samples of each pixel to one. If 3 of 4 samples hit and 2 of those are valid,
    // u and v are the mean of the 2, depth is the mean of the 3, and the weight is 2 / 4 = 0.5. A
    // pixel without hits gets the clear value again, so the read-back treats both paths alike.
    if (n > 1) {
        gpu::ShaderResourceView sourceView;
        result = d3dDevice.createShaderResourceView(target, nullptr, &sourceView);
        if (gpu::failed(result))
            return failWithError(error, failedCall("CreateShaderResourceView(GPU UV LUT AA source)", result));
        // Sent as a float; the shader adds 0.5 before truncating, so a count of 4 comes back as 4.
        // It is also the divisor of the weight, so missed samples lower the coverage.
        const UvLutDownsampleConstants downsample{{float(n), 0.0f, 0.0f, 0.0f}};
        gpu::BufferDesc desc;
        desc.byteWidth = sizeof(UvLutDownsampleConstants);
        desc.bindFlags = gpu::Bind::ConstantBuffer;
        const gpu::SubresourceData data{&downsample, 0, 0};
        gpu::Buffer downsampleBuffer;
        result = d3dDevice.createBuffer(desc, &data, &downsampleBuffer);
        if (gpu::failed(result))
            return failWithError(error, failedCall("CreateBuffer(GPU UV LUT AA constants)", result));
        // Taking target off the output comes first, because the texture cannot be drawn to and
        // read in the same pass. No depth view is bound, which suits the disabled depth state set
        // below.
        context.setRenderTarget(resolvedView);
        context.clearRenderTargetView(resolvedView, kProbeClear);
        context.setViewport(viewport);
        context.setRasterizerState(solidRasterizerState);
        context.setBlendState(gpu::BlendState());
        context.setDepthStencilState(depthDisabledState);
        context.setInputLayout(gpu::InputLayout());
        context.setVertexBuffer(0, gpu::Buffer(), 0, 0);
        context.setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
        context.setVertexShader(uvLutDownsampleVertexShader);
        context.setPixelShader(uvLutDownsamplePixelShader);
        context.setConstantBuffer(gpu::ShaderStage::Vertex, 0, downsampleBuffer);
        context.setConstantBuffer(gpu::ShaderStage::Pixel, 0, downsampleBuffer);
        context.setShaderResource(gpu::ShaderStage::Pixel, 0, sourceView);
        context.draw(3, 0);
        // Frees the slot, so target does not remain bound as a shader input once this pass is
        // over.
        context.setShaderResource(gpu::ShaderStage::Pixel, 0, gpu::ShaderResourceView());
    }

    // A staging texture can be read by the CPU but not bound to the pipeline, hence no bind flags.
    // A copy needs equal size, format and sample count, so the multisampled target itself cannot
    // be its source.
    gpu::Texture2DDesc stagingDesc = targetDesc;
    stagingDesc.sampleDesc.count = 1;
    stagingDesc.usage = gpu::Usage::Staging;
    stagingDesc.bindFlags = 0;
    stagingDesc.cpuAccessFlags = gpu::CpuAccess::Read;
    gpu::Texture2D staging;
    result = d3dDevice.createTexture2D(stagingDesc, nullptr, &staging);
    if (gpu::failed(result))
        return failWithError(error, failedCall("CreateTexture2D(GPU UV LUT staging)", result));
    context.copyResource(staging, n > 1 ? resolved : target);
    gpu::MappedSubresource mapped;
    result = context.map(staging, 0, gpu::MapType::Read, 0, &mapped);
    if (gpu::failed(result))
        return failWithError(error, failedCall("Map(GPU UV LUT staging)", result));
    const QString reading = QStringLiteral("Reading GPU UV probe...");
    for (int y = 0; y < height; ++y) {
        // Rows are found through rowPitch, which may be larger than width x 16 bytes; stepping by
        // the width would drift on padded rows.
        const float *row = reinterpret_cast<const float *>(static_cast<const char *>(mapped.data)
                                                           + std::size_t(y) * mapped.rowPitch);
        for (int x = 0; x < width; ++x) {
            const float *texel = row + 4 * x;
            UvLutSample &sample = samples[std::size_t(x) + std::size_t(y) * std::size_t(width)];
            sample.u = texel[0];
            sample.v = texel[1];
            sample.depth = texel[3];
            // The clear value -1 fails here, and so do NaN and infinity. A hit tells only that the
            // output sees a surface, not that the source reaches it.
            sample.hit = std::isfinite(texel[3]) && texel[3] >= 0.0f;
            // With one sample the weight is 0 or 1, with four it moves in quarters. A single valid
            // sample of four gives 0.25, which is enough to make the pixel valid.
            sample.weight = sample.hit ? std::clamp(texel[2], 0.0f, 1.0f) : 0.0f;
            sample.valid = sample.weight > 0.0f;
        }
        // The map stays open across the report: nothing else draws meanwhile.
        if (y % 16 == 0)
            reportUvLutProgress(progress, 500 + (60 * y) / std::max(height, 1), reading);
    }
    context.unmap(staging, 0);

    // Hands the context back to the widget: its own target, a viewport of its own size instead of
    // the table's, and its rasteriser state.
    context.setRenderTarget(backBufferView, depthStencilView);
    const QSize size = renderTargetSize();
    context.setViewport({0.0f, 0.0f, float(size.width()), float(size.height()), 0.0f, 1.0f});
    context.setRasterizerState(solidRasterizerState);
    reportUvLutProgress(progress, 560, QStringLiteral("Resolving visible projector samples..."));
    return true;
}
