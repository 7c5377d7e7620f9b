// The GPU layer on offscreen devices: pixels drawn and read back, with the conventions the
// rendering code relies on (top row first, row-major constants, clockwise front faces).
#include <QtTest>

#include "tests/platform/gpu_test_shaders.h"

#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuImage.h"
#include "platform/gpu/GpuPrivate.h" // object names, to see deletions

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QProcess>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

using namespace gpu;

// Registers Rect with the meta-type system, so that a test table can hold it in a column and
// QFETCH can take it out again, as the draw clip rows do. The macro has to stand at global scope,
// outside any namespace, and ahead of its first use.
Q_DECLARE_METATYPE(gpu::Rect)

namespace {

using gpu_test::kTextureVs;
using gpu_test::kTexturePs;
using gpu_test::kFullScreenVs;

// The vector stands left of the matrix, so it counts as a row, and row_major makes the block take
// sixteen floats in the order a C++ array lists them. A translation therefore sits in floats 12 to
// 14. If either the qualifier or the order of the product changed alone, every matrix in these
// tests would act transposed.
const char *kTransformVs = R"(#version 450 core
layout(std140, row_major, binding = 0) uniform Transform { mat4 world; };
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0) * world; }
)";

// Slot b0 of the pixel stage, apart from b0 of the vertex stage.
const char *kTintPs = R"(#version 450 core
layout(std140, binding = 0) uniform Tint { vec4 tint; };
layout(location = 0) out vec4 color;
void main() { color = tint; }
)";

// Writes the pixel's own position as a colour. The divisor suits a target of 8 x 8: the centre of
// the first pixel is 0.5, and 0.5 / 8 of 255 is about 16. A larger target would run past 1 and
// saturate.
const char *kFragCoordPs = R"(#version 450 core
layout(location = 0) out vec4 color;
void main() { color = vec4(gl_FragCoord.x / 8.0, gl_FragCoord.y / 8.0, 0.0, 1.0); }
)";

// The choice hangs on whether USE_RED is defined, not on its value, so a compile without defines
// gives green.
const char *kVariantPs = R"(#version 450 core
layout(location = 0) out vec4 color;
void main()
{
#ifdef USE_RED
    color = vec4(1.0, 0.0, 0.0, 1.0);
#else
    color = vec4(0.0, 1.0, 0.0, 1.0);
#endif
}
)";

// Five floats without padding, 20 bytes. The texture position starts at byte 12, and the second
// element of the layout in makeTexturedQuad() states that number by hand, so a field added before
// u has to be followed there.
struct TexturedVertex {
    float x, y, z, u, v;
};

// Twelve bytes, the stride that bindPositionDraw() passes. The layout in makePositionPipeline()
// reads one three-float element from offset 0.
struct PositionVertex {
    float x, y, z;
};

// Distinct corners and an off-centre marker, so that any flip or mirror shows.
QImage asymmetricImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer halves: at 10 x 6 the right half starts at column 5 and the bottom half at
            // row 3.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            QColor c = !bottom ? (right ? QColor(0, 200, 0) : QColor(220, 0, 0)) : (right ? QColor(255, 255, 255) : QColor(0, 0, 230));
            image.setPixelColor(x, y, c);
        }
    }
    // Both pixels are set after the quadrants, which would otherwise paint over them. The marker
    // needs a width of at least 2.
    image.setPixelColor(1, 0, QColor(255, 255, 0));
    // The one pixel that is not opaque. It makes alpha take part in the comparisons, and under a
    // premultiplied format its colour goes through a rounding conversion.
    image.setPixelColor(width - 1, height - 1, QColor(10, 20, 30, 128));
    return image;
}

// A texture and the view it is drawn through. Both are empty when makeTarget() failed, so checking
// either one is enough. The view keeps the texture alive too, which matters where a test releases
// a texture and expects it gone.
struct Target {
    Texture2D texture;
    RenderTargetView view;
};

// Makes a single-level target without initial contents, so a test that looks at pixels its draw
// does not cover has to clear first. If the view cannot be made, the texture already created is
// dropped as well and an empty pair comes back.
Target makeTarget(const Device &device, int width, int height, Format format = Format::RGBA8)
{
    Target target;
    Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    // The shader resource flag lets the same texture be read through a view as well, as
    // contentStampFollowsEveryWrite() does.
    desc.bindFlags = Bind::RenderTarget | Bind::ShaderResource;
    if (failed(device.createTexture2D(desc, nullptr, &target.texture))
        || failed(device.createRenderTargetView(target.texture, nullptr, &target.view)))
        return {};
    return target;
}

// Turns a failed compile into an empty shader and prints the log as a warning. It does not fail
// the test itself, so the caller has to check the shader before relying on it. Tests that expect a
// failure call createShader() directly to see the result code.
Shader compile(const Device &device, ShaderStage stage, const char *source, const QList<ShaderDefine> &defines = {})
{
    Shader shader;
    QString log;
    if (failed(device.createShader(stage, source, defines, &shader, &log)))
        qWarning("shader failed: %s", qPrintable(log));
    return shader;
}

// A constant buffer of opaque red for kTintPs.
Buffer redTint(const Device &device)
{
    // Four floats fill the 16 bytes of the buffer exactly, and 16 is also the smallest size a
    // constant buffer may have, since its size has to be a multiple of 16.
    const float red[4] = {1, 0, 0, 1};
    Buffer tint;
    const BufferDesc desc{16, Usage::Default, Bind::ConstantBuffer, 0};
    const SubresourceData data{red, 0, 0};
    return succeeded(device.createBuffer(desc, &data, &tint)) ? tint : Buffer();
}

// Culling is off so that the scissor rectangle, and not the winding of a triangle, decides which
// pixels are reached. The state merely switches the scissor test on; the rectangle is set apart
// from it, on the context. An empty state means that creation failed.
RasterizerState scissoredRasterizer(const Device &device)
{
    RasterizerDesc desc;
    desc.cullMode = CullMode::None;
    desc.scissorEnable = true;
    RasterizerState state;
    return succeeded(device.createRasterizerState(desc, &state)) ? state : RasterizerState();
}

// Binds the target without a depth view and fits the viewport to its full size. Other state, such
// as a scissor or a blend left from before, stays as it is, so callers that depend on defaults run
// clearState() first and call this afterwards.
void bindTarget(Context &context, const Target &target, int width, int height)
{
    context.setRenderTarget(target.view);
    context.setViewport(Viewport{0, 0, float(width), float(height), 0, 1});
}

// The transform shader with the tint, and a layout of PositionVertex positions for it.
struct PositionPipeline {
    // The three parts are made one after another and any of them may be empty, so users check all
    // of them together before drawing.
    Shader vs, ps;
    InputLayout layout;
};

PositionPipeline makePositionPipeline(const Device &device)
{
    PositionPipeline pipeline;
    pipeline.vs = compile(device, ShaderStage::Vertex, kTransformVs);
    pipeline.ps = compile(device, ShaderStage::Pixel, kTintPs);
    const InputElementDesc element{"POSITION", 0, Format::RGB32Float, 0, 0};
    // A layout is matched against the inputs of its vertex shader, so it is not attempted without
    // one. The result is not looked at here: a failure leaves the layout empty, which the callers'
    // check of the pipeline catches.
    if (pipeline.vs)
        device.createInputLayout(&element, 1, pipeline.vs, &pipeline.layout);
    return pipeline;
}

// The transform shader's draw of PositionVertex triangles with a tint.
void bindPositionDraw(Context &context, const InputLayout &layout, const Buffer &vertices, const Shader &vs,
                      const Shader &ps, const Buffer &transform, const Buffer &tint)
{
    // Binds everything the draw reads, but no target, viewport, rasterizer state or blend. Without
    // a rasterizer state from the caller the default one applies, which culls back faces, so the
    // triangles then have to be clockwise on screen.
    context.setInputLayout(layout);
    context.setVertexBuffer(0, vertices, sizeof(PositionVertex), 0);
    context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
    context.setVertexShader(vs);
    context.setPixelShader(ps);
    // Both buffers go to slot 0, because slots are counted apart for each stage. If the stages
    // shared their slots, the second call would replace the matrix with the colour.
    context.setConstantBuffer(ShaderStage::Vertex, 0, transform);
    context.setConstantBuffer(ShaderStage::Pixel, 0, tint);
}

// Objects for drawing a picture over a whole viewport. They belong to the device that made them,
// so a second device needs a quad of its own. The flag turns true once shaders, layout and
// vertices all exist.
struct TexturedQuad {
    Shader vs, ps;
    InputLayout layout;
    Buffer vertices;
    bool ok = false;
};

TexturedQuad makeTexturedQuad(const Device &device)
{
    TexturedQuad quad;
    quad.vs = compile(device, ShaderStage::Vertex, kTextureVs);
    quad.ps = compile(device, ShaderStage::Pixel, kTexturePs);
    // Returns with ok still false, as the layout could not be made without the vertex shader.
    if (!quad.vs || !quad.ps)
        return quad;
    const InputElementDesc elements[] = {
        {"POSITION", 0, Format::RGB32Float, 0, 0},
        {"TEXCOORD", 0, Format::RG32Float, 0, 12},
    };
    // Strip order: top-left, top-right, bottom-left, bottom-right. Clip space has y = 1 at the top
    // while v = 0 is the first row of the picture, so the pairing of y = 1 with v = 0 is what puts
    // row 0 of an image into row 0 of the target.
    const TexturedVertex corners[] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    BufferDesc desc;
    desc.byteWidth = sizeof(corners);
    desc.usage = Usage::Immutable;
    desc.bindFlags = Bind::VertexBuffer;
    const SubresourceData data{corners, 0, 0};
    // The second creation runs only when the first succeeded, and ok takes the outcome of both.
    quad.ok = succeeded(device.createInputLayout(elements, 2, quad.vs, &quad.layout))
        && succeeded(device.createBuffer(desc, &data, &quad.vertices));
    return quad;
}

// Binds all that the quad reads and draws it, leaving its bindings and the rasterizer state in
// place. Target, viewport and blend are the caller's. What was bound earlier as a scissor no
// longer cuts the quad, as the state set here replaces the one that would have enabled it.
void drawTexturedQuad(Context &context, const TexturedQuad &quad, const ShaderResourceView &view, const SamplerState &sampler)
{
    context.setInputLayout(quad.layout);
    context.setVertexBuffer(0, quad.vertices, sizeof(TexturedVertex), 0);
    context.setPrimitiveTopology(PrimitiveTopology::TriangleStrip);
    context.setVertexShader(quad.vs);
    context.setPixelShader(quad.ps);
    context.setShaderResource(ShaderStage::Pixel, 0, view);
    context.setSampler(ShaderStage::Pixel, 0, sampler);
    RasterizerDesc noCull;
    noCull.cullMode = CullMode::None;
    RasterizerState rasterizer;
    // The device is taken from the context that draws, so the state belongs to the right one even
    // when the context is that of the second device in sharedTextureOnSecondDevice().
    Device(context.shared()).createRasterizerState(noCull, &rasterizer);
    context.setRasterizerState(rasterizer);
    context.draw(4, 0);
}

// One address mode serves all three axes. The default, Clamp, keeps the far edge of a picture from
// bleeding into the near one when filtering is linear.
SamplerState makeSampler(const Device &device, Filter filter, TextureAddressMode address = TextureAddressMode::Clamp)
{
    SamplerDesc desc;
    desc.filter = filter;
    desc.addressU = desc.addressV = desc.addressW = address;
    SamplerState sampler;
    device.createSamplerState(desc, &sampler);
    return sampler;
}

// Compares the four channels one by one, alpha included, with the tolerance itself still allowed.
// A tolerance of 1 takes up rounding between floating point and 8 bits; 0 asks for equality.
bool sameColor(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

// The cases run in the order of their declaration and share one device and one context. State
// bound by one case is still bound when the next begins, so a case that relies on defaults has to
// clear the state itself, and one that sets something outside that state has to take it back. A
// name with the suffix _data fills the table for the slot of the same name.
class TestGpuDevice : public QObject {
    Q_OBJECT
public:
    // Qt Test calls a static function of this name before it constructs the application object,
    // which makes it the place for settings that must be in force by then. The child process of
    // startsOnceWithItsEnvironment() passes through it as well.
    static void initMain() { prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void driverTypes();
    void uploadDrawReadBack_data();
    void uploadDrawReadBack();
    void stagingReadBack();
    void fullScreenPassFromVertexId();
    void rowMajorConstants_data();
    void rowMajorConstants();
    void blending_data();
    void blending();
    void samplerFiltering_data();
    void samplerFiltering();
    void shaderFailures_data();
    void shaderFailures();
    void shaderDefines();
    void invalidResources_data();
    void invalidResources();
    void oversizeTextureFailsCleanly();
    void frontFacesAreClockwise_data();
    void frontFacesAreClockwise();
    void viewportAndScissorFromTopLeft();
    void clearOfTheBoundTargets();
    void clearOfTheBoundTargetsInARectangle();
    void contentStampFollowsEveryWrite();
    void depthAndStencilAreStampedApart();
    void drawClipLimitsEveryDraw_data();
    void drawClipLimitsEveryDraw();
    void drawSignatureFollowsWhatIsDrawn();
    void copyIntoAMappedDynamicBufferIsWhatItDraws();
    void subRectangleUpdateAndCopy();
    void generatedMips();
    void floatTargetsAndDepth();
    void multisampleResolve();
    void sharedTextureOnSecondDevice();
    void lastReleaseWithoutCurrentContext();
    void memoryUsageCountsLiveResources();
    void largeListsShadeEachPointOnce_data();
    void largeListsShadeEachPointOnce();
    void environmentAsStarted();
    void startsOnceWithItsEnvironment_data();
    void startsOnceWithItsEnvironment();

private:
    // Created in initTestCase() and used by the later cases. Members are destroyed in reverse
    // order, so the context goes before the device.
    Device m_device;
    Context m_context;
};

void TestGpuDevice::initTestCase()
{
    // If this fails, Qt Test runs none of the other cases, so they may take the device and the
    // context as given.
    QCOMPARE(createDevice(DriverType::Software, nullptr, &m_device), S_OK);
    m_context = m_device.immediateContext();
    // A lower bound for the sizes used in this class; oversizeTextureFailsCleanly() works from the
    // actual limit instead.
    QVERIFY(m_device.maxTextureSize() >= 4096);
    qInfo("renderer: %s", qPrintable(m_device.rendererName()));
}

void TestGpuDevice::driverTypes()
{
    Device device;
    // The driver type and the adapter go together: Unknown asks for an adapter to be named, and a
    // named adapter asks for Unknown. Either one without the other is an invalid argument,
    // whatever hardware there is.
    QCOMPARE(createDevice(DriverType::Unknown, nullptr, &device), E_INVALIDARG);
    AdapterDesc adapter;
    QCOMPARE(createDevice(DriverType::Hardware, &adapter, &device), E_INVALIDARG);
    // The result is kept rather than compared at once, because what to expect depends on the
    // machine. Where the shared device reports a software renderer, a request for hardware has to
    // be refused instead of quietly answered with software.
    const Result hardware = createDevice(DriverType::Hardware, nullptr, &device);
    if (m_device.isSoftwareRenderer()) {
        QCOMPARE(hardware, DXGI_ERROR_UNSUPPORTED);
        QCOMPARE(createDevice(DriverType::Unknown, &adapter, &device), DXGI_ERROR_UNSUPPORTED);
        // The earlier refused calls wrote to the same variable, so this also shows that none of
        // them left a device behind.
        QVERIFY(!device);
    } else {
        QCOMPARE(hardware, S_OK);
    }
}

void TestGpuDevice::uploadDrawReadBack_data()
{
    // Enumerations travel through the table as int and are cast back in the test, which spares
    // registering them as meta-types.
    QTest::addColumn<int>("imageFormat");
    QTest::addColumn<int>("targetFormat");
    QTest::newRow("rgba8 into rgba8") << int(QImage::Format_RGBA8888) << int(Format::RGBA8);
    QTest::newRow("bgra8 into rgba8") << int(QImage::Format_ARGB32) << int(Format::RGBA8);
    QTest::newRow("rgba8 into bgra8") << int(QImage::Format_RGBA8888) << int(Format::BGRA8);
    QTest::newRow("premultiplied converted") << int(QImage::Format_ARGB32_Premultiplied) << int(Format::RGBA8);
}

void TestGpuDevice::uploadDrawReadBack()
{
    QFETCH(int, imageFormat);
    QFETCH(int, targetFormat);
    // Width and height differ, and no side is a power of two, so swapped dimensions or an assumed
    // row alignment would show as displaced pixels.
    const QImage source = asymmetricImage(10, 6);
    const QImage uploaded = source.convertToFormat(QImage::Format(imageFormat));
    Texture2D texture;
    QCOMPARE(createTextureFromImage(m_device, uploaded, Bind::ShaderResource, 1, &texture), S_OK);
    ShaderResourceView view;
    QCOMPARE(m_device.createShaderResourceView(texture, nullptr, &view), S_OK);
    const TexturedQuad quad = makeTexturedQuad(m_device);
    QVERIFY(quad.ok);
    const Target target = makeTarget(m_device, 10, 6, Format(targetFormat));
    QVERIFY(target.texture);
    bindTarget(m_context, target, 10, 6);
    // Transparent black, a colour that no pixel of the picture has, so a pixel the quad misses is
    // found by the comparison.
    m_context.clearRenderTargetView(target.view, {0, 0, 0, 0});
    // Texture and target have the same size, so each pixel centre falls on a texel centre: column
    // 3 samples at u = 3.5 / 10. With point filtering the picture has to arrive unblended.
    drawTexturedQuad(m_context, quad, view, makeSampler(m_device, Filter::MinMagMipPoint));
    const QImage result = readBackImage(m_context, target.texture);
    QCOMPARE(result.size(), QSize(10, 6));
    // Expected values come from the converted image and not from the source. Premultiplying the
    // half-transparent corner rounds its colour, and that loss belongs to the upload's input
    // rather than to the device.
    const QImage expected = uploaded.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            QVERIFY2(sameColor(result.pixelColor(x, y), expected.pixelColor(x, y), 1),
                     qPrintable(QStringLiteral("(%1, %2): %3 instead of %4").arg(x).arg(y)
                                    .arg(describe(result.pixelColor(x, y)), describe(expected.pixelColor(x, y)))));
        }
    }
}

void TestGpuDevice::stagingReadBack()
{
    const QImage source = asymmetricImage(6, 4);
    Texture2D texture;
    QCOMPARE(createTextureFromImage(m_device, source, Bind::ShaderResource, 1, &texture), S_OK);
    // Starts from the texture's own description, so that size, format and mip count match for the
    // whole-resource copy. A staging texture is bound nowhere, hence no bind flags, and needs read
    // access to be mapped.
    Texture2DDesc desc = texture.desc();
    desc.usage = Usage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = CpuAccess::Read;
    Texture2D staging;
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &staging), S_OK);
    m_context.copyResource(staging, texture);
    MappedSubresource mapped;
    // Starting with the busy result makes the loop run at least once. It ends at the first other
    // answer, success or error, or after 1000 attempts, and the comparison below then reports what
    // was left.
    Result result = DXGI_ERROR_WAS_STILL_DRAWING;
    // The never-waiting form used by the asynchronous read-back ring.
    for (int attempt = 0; attempt < 1000 && result == DXGI_ERROR_WAS_STILL_DRAWING; ++attempt) {
        result = m_context.map(staging, 0, MapType::Read, MapFlag::DoNotWait, &mapped);
        if (result == DXGI_ERROR_WAS_STILL_DRAWING)
            QTest::qWait(1);
    }
    QCOMPARE(result, S_OK);
    // The rows are tightly packed here, 24 bytes for six pixels. The image below still takes its
    // stride from the mapping.
    QCOMPARE(mapped.rowPitch, 6u * 4u);
    // This constructor does not copy: the pixels stay in mapped memory, so the image must not be
    // read once the texture is unmapped. The comparison therefore comes before the unmap.
    const QImage rows(static_cast<const uchar *>(mapped.data), 6, 4, mapped.rowPitch, QImage::Format_RGBA8888);
    QCOMPARE(rows.copy(), source);
    QCOMPARE(m_context.map(staging, 0, MapType::Read, 0, &mapped), E_INVALIDARG); // mapped already
    // The refused second map left the first one standing, so a single unmap ends it.
    m_context.unmap(staging, 0);
    // The texture was made with read access alone, so a map for writing is refused even though
    // nothing is mapped now.
    QCOMPARE(m_context.map(staging, 0, MapType::WriteDiscard, 0, &mapped), E_INVALIDARG);
    QCOMPARE(m_context.map(texture, 0, MapType::Read, 0, &mapped), E_INVALIDARG); // default usage
    QCOMPARE(readBackImage(m_context, staging), source);
}

void TestGpuDevice::fullScreenPassFromVertexId()
{
    const Target target = makeTarget(m_device, 8, 8);
    const Shader vs = compile(m_device, ShaderStage::Vertex, kFullScreenVs);
    const Shader ps = compile(m_device, ShaderStage::Pixel, kFragCoordPs);
    QVERIFY(vs && ps);
    // Leaves no input layout and no vertex buffer bound. The three vertices come from the vertex
    // index alone, and the draw has to work without any input.
    m_context.clearState();
    bindTarget(m_context, target, 8, 8);
    m_context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
    m_context.setVertexShader(vs);
    m_context.setPixelShader(ps);
    RasterizerDesc noCull;
    noCull.cullMode = CullMode::None;
    RasterizerState rasterizer;
    QCOMPARE(m_device.createRasterizerState(noCull, &rasterizer), S_OK);
    m_context.setRasterizerState(rasterizer);
    m_context.draw(3, 0);
    const QImage image = readBackImage(m_context, target.texture);
    // Pixel centres as in the pixel position of the shaders: (0.5, 0.5) at the top-left.
    QVERIFY(sameColor(image.pixelColor(0, 0), QColor(16, 16, 0), 1));
    // The last centre is 7.5, and 7.5 / 8 of 255 is about 239. Red grows to the right and green
    // downwards; with a bottom-left origin the green of this corner and of the next one would be
    // exchanged.
    QVERIFY(sameColor(image.pixelColor(7, 0), QColor(239, 16, 0), 1));
    QVERIFY(sameColor(image.pixelColor(0, 7), QColor(16, 239, 0), 1));
}

void TestGpuDevice::rowMajorConstants_data()
{
    QTest::addColumn<bool>("dynamic");
    QTest::newRow("dynamic, mapped with discard") << true;
    QTest::newRow("default, updated") << false;
}

void TestGpuDevice::rowMajorConstants()
{
    // The same matrix reaches the shader along two paths, a mapped dynamic buffer or an update of
    // a default one. The expected picture is the same for both rows.
    QFETCH(bool, dynamic);
    const PositionPipeline pipeline = makePositionPipeline(m_device);
    QVERIFY(pipeline.vs && pipeline.ps && pipeline.layout);
    const Shader &vs = pipeline.vs, &ps = pipeline.ps;
    const InputLayout &layout = pipeline.layout;
    // A quad over the top-left quarter of clip space, clockwise on screen.
    const PositionVertex quad[] = {{-1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {-1, 1, 0}, {0, 0, 0}, {-1, 0, 0}};
    BufferDesc vertexDesc{sizeof(quad), Usage::Immutable, Bind::VertexBuffer, 0};
    const SubresourceData vertexData{quad, 0, 0};
    Buffer vertices;
    QCOMPARE(m_device.createBuffer(vertexDesc, &vertexData, &vertices), S_OK);
    // Row vectors: the translation sits in the last row; x is halved first.
    const float world[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0f, -1.0f, 0, 1};
    const float tint[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Sixteen floats make 64 bytes. Write access goes with dynamic usage: a dynamic buffer without
    // it is refused, as invalidResources() shows, and the default buffer is filled through the
    // context instead.
    BufferDesc constantDesc{64, dynamic ? Usage::Dynamic : Usage::Default, Bind::ConstantBuffer,
                            dynamic ? std::uint32_t(CpuAccess::Write) : 0u};
    Buffer transform;
    QCOMPARE(m_device.createBuffer(constantDesc, nullptr, &transform), S_OK);
    if (dynamic) {
        MappedSubresource mapped;
        // Discard gives up the old contents, so the whole matrix has to be written before the
        // unmap; bytes left out would be undefined.
        QCOMPARE(m_context.map(transform, MapType::WriteDiscard, 0, &mapped), S_OK);
        std::memcpy(mapped.data, world, sizeof(world));
        m_context.unmap(transform);
    } else {
        // No box is given, so the whole buffer is replaced, and the source has to hold 64 bytes.
        m_context.updateSubresource(transform, nullptr, world);
    }
    BufferDesc tintDesc{16, Usage::Default, Bind::ConstantBuffer, 0};
    const SubresourceData tintData{tint, 0, 0};
    Buffer tintBuffer;
    QCOMPARE(m_device.createBuffer(tintDesc, &tintData, &tintBuffer), S_OK);

    const Target target = makeTarget(m_device, 8, 8);
    m_context.clearState();
    bindTarget(m_context, target, 8, 8);
    m_context.clearRenderTargetView(target.view, {0, 0, 0, 1});
    // No rasterizer state follows, so the default culls back faces. The quad stays clockwise
    // because the matrix scales x by a positive factor and mirrors nothing; a matrix read
    // transposed would move or lose the quad.
    bindPositionDraw(m_context, layout, vertices, vs, ps, transform, tintBuffer);
    m_context.draw(6, 0);
    const QImage image = readBackImage(m_context, target.texture);
    // x' = 0.5 x + 1 maps [-1, 0] to [0.5, 1]; y' = y - 1 maps [0, 1] to [-1, 0]: the
    // bottom right, columns 6..7, rows 4..7.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Clip x from 0.5 to 1 is (0.5 + 1) / 2 x 8 = 6 up to 8, and clip y from 0 down to -1
            // is row 4 up to 8. The colours consist of 0 and 1, which 8 bits hold exactly, so the
            // tolerance can be 0.
            const bool inside = x >= 6 && y >= 4;
            QVERIFY2(sameColor(image.pixelColor(x, y), inside ? QColor(0, 255, 0) : QColor(0, 0, 0), 0),
                     qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(describe(image.pixelColor(x, y)))));
        }
    }
}

void TestGpuDevice::blending_data()
{
    QTest::addColumn<int>("mode");
    // Straight alpha gives red 0.25 x 255 = 64, blue 0.75 x 255 = 191, and alpha 0.25 + 1 x 0.75 =
    // 1.
    QTest::addColumn<QColor>("expected");
    // Source (1, 0, 0, 0.25) over opaque blue.
    QTest::newRow("straight alpha") << 1 << QColor(64, 0, 191, 255);
    // Without blending the source replaces the target, its alpha of 0.25 (64) included.
    QTest::newRow("no blend state") << 0 << QColor(255, 0, 0, 64);
    // Red and blue add up from different sides, while alpha would reach 1.25 and saturates at 255.
    QTest::newRow("additive") << 2 << QColor(255, 0, 255, 255);
    QTest::newRow("straight alpha, alpha not written") << 3 << QColor(64, 0, 191, 255);
}

void TestGpuDevice::blending()
{
    QFETCH(int, mode);
    QFETCH(QColor, expected);
    const Shader vs = compile(m_device, ShaderStage::Vertex, kFullScreenVs);
    const Shader ps = compile(m_device, ShaderStage::Pixel, kTintPs);
    QVERIFY(vs && ps);
    const float tint[4] = {1.0f, 0.0f, 0.0f, 0.25f};
    BufferDesc tintDesc{16, Usage::Default, Bind::ConstantBuffer, 0};
    const SubresourceData tintData{tint, 0, 0};
    Buffer tintBuffer;
    QCOMPARE(m_device.createBuffer(tintDesc, &tintData, &tintBuffer), S_OK);
    // Stays empty for mode 0. Binding an empty state means the default: no blending, with writes
    // to every channel.
    BlendState blend;
    if (mode != 0) {
        BlendDesc desc;
        RenderTargetBlendDesc &t = desc.renderTarget[0];
        t.blendEnable = true;
        if (mode == 2) {
            t.srcBlend = t.destBlend = t.srcBlendAlpha = t.destBlendAlpha = Blend::One;
        } else {
            t.srcBlend = Blend::SrcAlpha;
            t.destBlend = Blend::InvSrcAlpha;
            // The alpha factors differ from the colour ones. With SrcAlpha here the result would
            // be 0.25 x 0.25 + 0.75, about 0.81, and the opaque target would turn partly
            // transparent.
            t.srcBlendAlpha = Blend::One;
            t.destBlendAlpha = Blend::InvSrcAlpha;
        }
        // Alpha is left out of the mask, so the 1 from the clear stays in the target.
        if (mode == 3)
            t.renderTargetWriteMask = ColorWrite::Red | ColorWrite::Green | ColorWrite::Blue;
        QCOMPARE(m_device.createBlendState(desc, &blend), S_OK);
    }
    const Target target = makeTarget(m_device, 4, 4);
    m_context.clearState();
    bindTarget(m_context, target, 4, 4);
    m_context.clearRenderTargetView(target.view, {0, 0, 1, 1});
    m_context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
    m_context.setVertexShader(vs);
    m_context.setPixelShader(ps);
    m_context.setConstantBuffer(ShaderStage::Pixel, 0, tintBuffer);
    RasterizerDesc noCull;
    noCull.cullMode = CullMode::None;
    RasterizerState rasterizer;
    m_device.createRasterizerState(noCull, &rasterizer);
    m_context.setRasterizerState(rasterizer);
    m_context.setBlendState(blend);
    m_context.draw(3, 0);
    // The triangle covers the whole target with one colour, so any pixel could stand for the
    // others.
    const QColor actual = readBackImage(m_context, target.texture).pixelColor(2, 2);
    QVERIFY2(sameColor(actual, expected, 1), qPrintable(describe(actual)));
}

void TestGpuDevice::samplerFiltering_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("expected");
    // Four pixels over two texels sample at u = 0.125, 0.375, 0.625 and 0.875, which is -0.25,
    // 0.25, 0.75 and 1.25 counted in texel centres. Between the centres this gives 0.25 x 255 = 64
    // and 0.75 x 255 = 191; beyond them clamping repeats the edge texel, hence 0 and 255.
    QTest::newRow("linear clamp") << int(Filter::MinMagMipLinear) << int(TextureAddressMode::Clamp) << QList<int>{0, 64, 191, 255};
    // Point filtering takes the texel the sample falls in: 0.25 and 0.75 lie in the first, 1.25
    // and 1.75 in the second.
    QTest::newRow("point clamp") << int(Filter::MinMagMipPoint) << int(TextureAddressMode::Clamp) << QList<int>{0, 0, 255, 255};
    // With wrapping, the outer samples blend with the texel at the opposite edge. The first lies a
    // quarter of the way towards the white one, giving 64, and the last a quarter of the way
    // towards the black one, giving 191.
    QTest::newRow("linear wrap") << int(Filter::MinMagMipLinear) << int(TextureAddressMode::Wrap) << QList<int>{64, 64, 191, 191};
}

void TestGpuDevice::samplerFiltering()
{
    QFETCH(int, filter);
    QFETCH(int, address);
    QFETCH(QList<int>, expected);
    QImage source(2, 1, QImage::Format_RGBA8888);
    source.setPixelColor(0, 0, QColor(0, 0, 0));
    source.setPixelColor(1, 0, QColor(255, 255, 255));
    Texture2D texture;
    QCOMPARE(createTextureFromImage(m_device, source, Bind::ShaderResource, 1, &texture), S_OK);
    ShaderResourceView view;
    QCOMPARE(m_device.createShaderResourceView(texture, nullptr, &view), S_OK);
    const TexturedQuad quad = makeTexturedQuad(m_device);
    QVERIFY(quad.ok);
    const Target target = makeTarget(m_device, 4, 1);
    m_context.clearState();
    bindTarget(m_context, target, 4, 1);
    drawTexturedQuad(m_context, quad, view, makeSampler(m_device, Filter(filter), TextureAddressMode(address)));
    const QImage image = readBackImage(m_context, target.texture);
    // The tolerance of 2 leaves room for filter weights of limited precision, and is still far
    // below the distance between the expected steps.
    for (int x = 0; x < 4; ++x)
        QVERIFY2(std::abs(image.pixelColor(x, 0).red() - expected[x]) <= 2,
                 qPrintable(QStringLiteral("pixel %1: %2").arg(x).arg(image.pixelColor(x, 0).red())));
}

void TestGpuDevice::shaderFailures_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QByteArray>("source");
    // The number is the line of the mistake in the source as written here, counted from 1 with the
    // version line included.
    QTest::addColumn<int>("line");
    QTest::newRow("syntax error") << int(ShaderStage::Vertex)
                                  << QByteArray("#version 450 core\nvoid main()\n{ gl_Position = vec4(0.0) }\n") << 3;
    QTest::newRow("undefined name") << int(ShaderStage::Pixel)
                                    << QByteArray("#version 450 core\nlayout(location = 0) out vec4 c;\n\nvoid main() { c = missing; }\n") << 4;
    QTest::newRow("wrong stage for source") << int(ShaderStage::Vertex)
                                            << QByteArray("#version 450 core\nout vec4 c;\nvoid main() { c = gl_FragCoord; }\n") << 3;
}

void TestGpuDevice::shaderFailures()
{
    QFETCH(int, stage);
    QFETCH(QByteArray, source);
    QFETCH(int, line);
    Shader shader;
    QString log;
    // A define that no source uses. It is passed so that text is really inserted into the shader;
    // with an empty list the check of the line numbers would show nothing.
    const QList<ShaderDefine> defines{{QStringLiteral("UNUSED_FLAG"), QStringLiteral("1")}};
    // A source that does not compile gives E_FAIL, as opposed to the E_INVALIDARG of a malformed
    // define in shaderDefines().
    QCOMPARE(m_device.createShader(ShaderStage(stage), source, defines, &shader, &log), E_FAIL);
    QVERIFY(!shader);
    QVERIFY(!log.isEmpty());
    // The inserted defines do not move the line numbers of the log.
    QVERIFY2(log.contains(QStringLiteral(":%1(").arg(line)) || log.contains(QStringLiteral(":%1:").arg(line))
                 || log.contains(QStringLiteral("(%1)").arg(line)),
             qPrintable(log));
}

void TestGpuDevice::shaderDefines()
{
    const Shader vs = compile(m_device, ShaderStage::Vertex, kFullScreenVs);
    const Target target = makeTarget(m_device, 2, 2);
    // One source is compiled twice, first with the define and then without. The second round would
    // come out red if the first variant were handed back for the same source text.
    for (bool red : {true, false}) {
        const QList<ShaderDefine> defines = red ? QList<ShaderDefine>{{QStringLiteral("USE_RED"), QStringLiteral("1")}}
                                                : QList<ShaderDefine>{};
        const Shader ps = compile(m_device, ShaderStage::Pixel, kVariantPs, defines);
        QVERIFY(ps);
        m_context.clearState();
        bindTarget(m_context, target, 2, 2);
        m_context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
        m_context.setVertexShader(vs);
        m_context.setPixelShader(ps);
        RasterizerDesc noCull;
        noCull.cullMode = CullMode::None;
        RasterizerState rasterizer;
        m_device.createRasterizerState(noCull, &rasterizer);
        m_context.setRasterizerState(rasterizer);
        m_context.draw(3, 0);
        // Full-range colours are exact in 8 bits, so equality holds without a tolerance.
        QCOMPARE(readBackImage(m_context, target.texture).pixelColor(0, 0), red ? QColor(255, 0, 0) : QColor(0, 255, 0));
    }
    Shader shader;
    QString log;
    // A space cannot be part of a macro name. The define is refused as an argument, not reported
    // as a failed compile, and the caller still gets a log that says why.
    QCOMPARE(m_device.createShader(ShaderStage::Pixel, kVariantPs, {{QStringLiteral("BAD NAME"), QString()}}, &shader, &log),
             E_INVALIDARG);
    QVERIFY(!log.isEmpty());
    // An input layout that does not feed every input of its vertex shader is refused.
    const Shader textured = compile(m_device, ShaderStage::Vertex, kTextureVs);
    // The shader also takes a texture position, which makeTexturedQuad() feeds through its second
    // element. Here that element is left out, and the call has to fail at creation rather than
    // draw with an undefined input.
    const InputElementDesc onlyPosition{"POSITION", 0, Format::RGB32Float, 0, 0};
    InputLayout layout;
    QCOMPARE(m_device.createInputLayout(&onlyPosition, 1, textured, &layout), E_INVALIDARG);
}

void TestGpuDevice::invalidResources_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Result>("expected");
    QTest::newRow("zero width") << 0 << E_INVALIDARG;
    QTest::newRow("unsupported sample count") << 1 << E_INVALIDARG;
    QTest::newRow("immutable without data") << 2 << E_INVALIDARG;
    QTest::newRow("constant buffer not a multiple of 16") << 3 << E_INVALIDARG;
    QTest::newRow("dynamic buffer without write access") << 4 << E_INVALIDARG;
    QTest::newRow("render target on a depth format") << 5 << E_INVALIDARG;
    QTest::newRow("too many mip levels") << 6 << E_INVALIDARG;
}

void TestGpuDevice::invalidResources()
{
    QFETCH(int, kind);
    QFETCH(Result, expected);
    // The description begins as a valid 8 x 8 texture, and the buffer as a valid one of 64 bytes.
    // A row then spoils it in one respect, so the refusal can be put down to that.
    Texture2DDesc t;
    t.width = 8;
    t.height = 8;
    t.format = Format::RGBA8;
    t.bindFlags = Bind::ShaderResource;
    BufferDesc b{64, Usage::Default, Bind::VertexBuffer, 0};
    // Says which of the two descriptions the row has changed and so which kind of resource is
    // created below.
    bool buffer = false;
    switch (kind) {
    case 0: t.width = 0; break;
    // Multisampled textures are render targets, so the bind flag changes along with the count and
    // the count of 3 remains as the reason for the refusal.
    case 1: t.sampleDesc.count = 3; t.bindFlags = Bind::RenderTarget; break;
    // What is immutable can be filled at creation and no later, and the call below passes no data.
    case 2: t.usage = Usage::Immutable; break;
    case 3: b = BufferDesc{20, Usage::Default, Bind::ConstantBuffer, 0}; buffer = true; break;
    // The access flags of the buffer are 0, while a dynamic buffer exists to be mapped for
    // writing.
    case 4: b.usage = Usage::Dynamic; buffer = true; break;
    case 5: t.format = Format::D32Float; t.bindFlags = Bind::RenderTarget; break;
    // A full chain for 8 x 8 has four levels: 8, 4, 2 and 1. A fifth has no size left.
    case 6: t.mipLevels = 5; break;
    }
    if (buffer) {
        Buffer created;
        QCOMPARE(m_device.createBuffer(b, nullptr, &created), expected);
        // A refused creation must also leave the caller's object empty, not half made.
        QVERIFY(!created);
    } else {
        Texture2D created;
        QCOMPARE(m_device.createTexture2D(t, nullptr, &created), expected);
        QVERIFY(!created);
    }
}

void TestGpuDevice::oversizeTextureFailsCleanly()
{
    const int limit = m_device.maxTextureSize();
    Texture2DDesc desc;
    desc.width = limit + 1;
    desc.height = 4;
    desc.format = Format::RGBA8;
    desc.bindFlags = Bind::ShaderResource | Bind::RenderTarget;
    Texture2D texture;
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &texture), E_INVALIDARG);
    // The limit holds for each side on its own, so the height is tried with a width that is fine.
    desc.width = 4;
    desc.height = limit + 1;
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &texture), E_INVALIDARG);
    QVERIFY(!texture);
    // Within the size limit but beyond what a texture may take in memory.
    if (limit >= 16384) {
        // At 16 bytes a pixel, 16384 x 16384 is 4 GiB, and a mip count of 0 asks for the full
        // chain, which adds about a third. On a device with a smaller limit the size check would
        // answer first, hence the condition around this.
        desc.width = desc.height = 16384;
        desc.format = Format::RGBA32Float;
        desc.mipLevels = 0;
        QCOMPARE(m_device.createTexture2D(desc, nullptr, &texture), E_OUTOFMEMORY);
        QVERIFY(!texture);
    }
    // The device goes on working.
    desc = Texture2DDesc{16, 16, 1, 1, Format::RGBA8, {}, Usage::Default, Bind::ShaderResource, 0, 0};
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &texture), S_OK);
}

void TestGpuDevice::frontFacesAreClockwise_data()
{
    // A triangle is visible exactly when its winding is the one the state calls front, so the two
    // flags have to differ.
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<bool>("frontCounterClockwise");
    QTest::addColumn<bool>("visible");
    QTest::newRow("clockwise, default state") << true << false << true;
    QTest::newRow("counter-clockwise, default state") << false << false << false;
    QTest::newRow("counter-clockwise, front counter-clockwise") << false << true << true;
    QTest::newRow("clockwise, front counter-clockwise") << true << true << false;
}

void TestGpuDevice::frontFacesAreClockwise()
{
    QFETCH(bool, clockwise);
    QFETCH(bool, frontCounterClockwise);
    QFETCH(bool, visible);
    const PositionPipeline pipeline = makePositionPipeline(m_device);
    QVERIFY(pipeline.vs && pipeline.ps && pipeline.layout);
    const Shader &vs = pipeline.vs, &ps = pipeline.ps;
    const InputLayout &layout = pipeline.layout;
    // Top-left, top-right, bottom-left is clockwise on screen.
    const PositionVertex cw[] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}};
    // The same three corners with the last two exchanged. The area covered is unchanged, so a
    // difference in the picture can come from the winding alone.
    const PositionVertex ccw[] = {{-1, 1, 0}, {-1, -1, 0}, {1, 1, 0}};
    // Both arrays hold three vertices, so one size serves whichever is chosen.
    BufferDesc vertexDesc{sizeof(cw), Usage::Immutable, Bind::VertexBuffer, 0};
    const SubresourceData vertexData{clockwise ? cw : ccw, 0, 0};
    Buffer vertices;
    QCOMPARE(m_device.createBuffer(vertexDesc, &vertexData, &vertices), S_OK);
    // The identity is its own transpose, so this case does not depend on the order of the matrix
    // and tests nothing but winding.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    Buffer transform, tint;
    BufferDesc c64{64, Usage::Default, Bind::ConstantBuffer, 0}, c16{16, Usage::Default, Bind::ConstantBuffer, 0};
    const SubresourceData d64{identity, 0, 0}, d16{white, 0, 0};
    QCOMPARE(m_device.createBuffer(c64, &d64, &transform), S_OK);
    QCOMPARE(m_device.createBuffer(c16, &d16, &tint), S_OK);
    // The cull mode is left at its default on purpose of the table: back faces have to be culled,
    // or every row would show the triangle.
    RasterizerDesc r;
    r.frontCounterClockwise = frontCounterClockwise;
    RasterizerState rasterizer;
    QCOMPARE(m_device.createRasterizerState(r, &rasterizer), S_OK);
    const Target target = makeTarget(m_device, 4, 4);
    m_context.clearState();
    bindTarget(m_context, target, 4, 4);
    m_context.clearRenderTargetView(target.view, {0, 0, 0, 1});
    bindPositionDraw(m_context, layout, vertices, vs, ps, transform, tint);
    m_context.setRasterizerState(rasterizer);
    m_context.draw(3, 0);
    // The triangle covers the half of the target above the diagonal, and the top-left pixel lies
    // inside it with either winding.
    QCOMPARE(readBackImage(m_context, target.texture).pixelColor(0, 0), visible ? QColor(255, 255, 255) : QColor(0, 0, 0));
}

void TestGpuDevice::viewportAndScissorFromTopLeft()
{
    const Shader vs = compile(m_device, ShaderStage::Vertex, kFullScreenVs);
    const Shader ps = compile(m_device, ShaderStage::Pixel, kTintPs);
    const Buffer tint = redTint(m_device);
    const RasterizerState rasterizer = scissoredRasterizer(m_device);
    QVERIFY(tint && rasterizer);
    const Target target = makeTarget(m_device, 8, 8);
    m_context.clearState();
    m_context.setRenderTarget(target.view);
    // Cleared before viewport and scissor are set, so the black background covers the whole
    // target.
    m_context.clearRenderTargetView(target.view, {0, 0, 0, 1});
    // Viewport: the top-left 4 x 4; scissor: its top two rows and left three columns.
    m_context.setViewport(Viewport{0, 0, 4, 4, 0, 1});
    // A Rect lists left, top, right and bottom, with right and bottom outside it: columns 0 to 2
    // and rows 0 to 1. Measured from the bottom instead, the red patch would appear in the lower
    // rows.
    const Rect scissor{0, 0, 3, 2};
    m_context.setScissorRects(1, &scissor);
    m_context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
    m_context.setVertexShader(vs);
    m_context.setPixelShader(ps);
    m_context.setConstantBuffer(ShaderStage::Pixel, 0, tint);
    m_context.setRasterizerState(rasterizer);
    m_context.draw(3, 0);
    const QImage image = readBackImage(m_context, target.texture);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            QCOMPARE(image.pixelColor(x, y), (x < 3 && y < 2) ? QColor(255, 0, 0) : QColor(0, 0, 0));
    Viewport saved[2];
    // The result is the number of viewports set and not the room offered, so the second entry of
    // the array carries no meaning here.
    QCOMPARE(m_context.viewports(2, saved), 1);
    QCOMPARE(saved[0].width, 4.0f);
}

// The targets bound are cleared whole, whatever the scissor and the write masks, and only
// they; what is drawn next still keeps to the scissor.
void TestGpuDevice::clearOfTheBoundTargets()
{
    // The two bound targets differ in format, so one clear colour has to be converted for each.
    // The third target is not bound and shows whether the clear keeps to those that are.
    const Target first = makeTarget(m_device, 8, 8, Format::RGBA16Float);
    const Target second = makeTarget(m_device, 8, 8);
    const Target aside = makeTarget(m_device, 8, 8);
    QVERIFY(first.view && second.view && aside.view);
    const Shader vs = compile(m_device, ShaderStage::Vertex, kFullScreenVs);
    const Shader ps = compile(m_device, ShaderStage::Pixel, kTintPs);
    const Buffer tint = redTint(m_device);
    const RasterizerState rasterizer = scissoredRasterizer(m_device);
    QVERIFY(tint && rasterizer);
    BlendDesc masked;
    // Writes are limited to red. A clear that obeyed the mask would leave the green and blue of
    // the targets unwritten.
    masked.renderTarget[0].renderTargetWriteMask = ColorWrite::Red;
    BlendState blend;
    QCOMPARE(m_device.createBlendState(masked, &blend), S_OK);

    m_context.clearState();
    m_context.clearRenderTargetView(aside.view, {0, 0, 1, 1});
    const RenderTargetView both[2] = {first.view, second.view};
    m_context.setRenderTargets(2, both, DepthStencilView());
    m_context.setViewport(Viewport{0, 0, 8, 8, 0, 1});
    m_context.setRasterizerState(rasterizer);
    const Rect scissor{0, 0, 2, 2};
    m_context.setScissorRects(1, &scissor);
    m_context.setBlendState(blend);
    m_context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
    m_context.setVertexShader(vs);
    m_context.setPixelShader(ps);
    m_context.setConstantBuffer(ShaderStage::Pixel, 0, tint);
    // A draw first, so that the scissor and the masks are in force when the clear comes.
    m_context.draw(3, 0);
    m_context.clearBoundRenderTargets({0.25f, 0.5f, 1.0f, 1.0f});

    const QImage firstImage = readBackImage(m_context, first.texture).convertToFormat(QImage::Format_RGBA8888);
    const QImage secondImage = readBackImage(m_context, second.texture);
    const QImage asideImage = readBackImage(m_context, aside.texture);
    // The first point lies inside the 2 x 2 scissor and the other two outside it. Equal values at
    // all three show that the scissor did not limit the clear.
    for (const QPoint &p : {QPoint(0, 0), QPoint(7, 7), QPoint(5, 1)}) {
        // 0.25 x 255 is 63.75 and 0.5 x 255 is 127.5, which round to 64 and 128.
        QCOMPARE(firstImage.pixelColor(p).rgba(), QColor(64, 128, 255).rgba());
        QVERIFY(std::abs(secondImage.pixelColor(p).red() - 64) <= 1);
        QCOMPARE(secondImage.pixelColor(p).blue(), 255);
        QCOMPARE(asideImage.pixelColor(p), QColor(0, 0, 255));
    }

    // The scissor and its rasterizer state are not set again, only the target and the blend. The
    // draw turns (1, 1) red and leaves the blue of the clear at (3, 3), which shows that the clear
    // put the scissor back after working around it.
    m_context.setRenderTarget(second.view);
    m_context.setBlendState(BlendState());
    m_context.draw(3, 0);
    const QImage drawn = readBackImage(m_context, second.texture);
    QCOMPARE(drawn.pixelColor(1, 1), QColor(255, 0, 0));
    QCOMPARE(drawn.pixelColor(3, 3).blue(), 255);
}

// Inside the rectangle every bound target is cleared, outside it keeps what it held.
void TestGpuDevice::clearOfTheBoundTargetsInARectangle()
{
    const Target first = makeTarget(m_device, 8, 8, Format::RGBA16Float);
    const Target second = makeTarget(m_device, 8, 8);
    QVERIFY(first.view && second.view);
    m_context.clearState();
    // Both targets start out blue, so pixels outside the rectangle have a known colour to keep.
    m_context.clearRenderTargetView(first.view, {0, 0, 1, 1});
    m_context.clearRenderTargetView(second.view, {0, 0, 1, 1});
    const RenderTargetView both[2] = {first.view, second.view};
    m_context.setRenderTargets(2, both, DepthStencilView());
    // Columns 2 to 4 and rows 1 to 2. The rectangle is off centre vertically, so a clear that
    // counted rows from the bottom would land on rows 5 and 6.
    m_context.clearBoundRenderTargets({1.0f, 0.0f, 0.0f, 1.0f}, Rect{2, 1, 5, 3});
    for (const Target *target : {&first, &second}) {
        const QImage image = readBackImage(m_context, target->texture).convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                QCOMPARE(image.pixelColor(x, y), inside ? QColor(255, 0, 0) : QColor(0, 0, 255));
            }
        }
    }
}

// A texture's stamp is its own and changes with each write through the context, whichever
// way it is written, and only then.
void TestGpuDevice::contentStampFollowsEveryWrite()
{
    const Target drawn = makeTarget(m_device, 4, 4);
    const Target aside = makeTarget(m_device, 4, 4);
    QVERIFY(drawn.view && aside.view);
    Texture2D plain;
    const Texture2DDesc desc{4, 4, 1, 1, Format::RGBA8, {}, Usage::Default, Bind::ShaderResource, 0, 0};
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &plain), S_OK);
    ShaderResourceView plainView, drawnView;
    QCOMPARE(m_device.createShaderResourceView(plain, nullptr, &plainView), S_OK);
    QCOMPARE(m_device.createShaderResourceView(drawn.texture, nullptr, &drawnView), S_OK);
    // Zero is the stamp of an empty view, and a live texture has another value, so a remembered 0
    // cannot match a real picture.
    QCOMPARE(ShaderResourceView().contentStamp(), std::uint64_t(0));
    QVERIFY(plainView.contentStamp() != 0 && plainView.contentStamp() != drawnView.contentStamp());
    // The stamp belongs to the texture: a view for reading and one for drawing report the same
    // value, and a write through one is seen through the other.
    QCOMPARE(drawnView.contentStamp(), drawn.view.contentStamp());

    const Shader vs = compile(m_device, ShaderStage::Vertex, kFullScreenVs);
    const Shader ps = compile(m_device, ShaderStage::Pixel, kTintPs);
    const Buffer tint = redTint(m_device);
    QVERIFY(vs && ps && tint);
    // Sixteen pixels of four bytes. The rows are 16 bytes apart, the pitch passed with the update.
    const std::uint8_t pixels[4 * 4 * 4] = {};
    // The writes run in this order on the same textures, and the context's state carries over from
    // one to the next, so those that use the bound target bind it themselves. The lambdas capture
    // by reference and must not outlive this function.
    const std::vector<std::pair<const char *, std::function<void()>>> writes{
        {"clear", [&] { m_context.clearRenderTargetView(drawn.view, {0, 1, 0, 1}); }},
        {"clear of the bound targets",
         [&] {
             m_context.setRenderTarget(drawn.view);
             m_context.clearBoundRenderTargets({0, 0, 1, 1}, Rect{0, 0, 2, 2});
         }},
        {"draw",
         [&] {
             m_context.setRenderTarget(drawn.view);
             m_context.setViewport(Viewport{0, 0, 4, 4, 0, 1});
             m_context.setBlendState(BlendState());
             m_context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
             m_context.setVertexShader(vs);
             m_context.setPixelShader(ps);
             m_context.setConstantBuffer(ShaderStage::Pixel, 0, tint);
             m_context.draw(3, 0);
         }},
        {"update", [&] { m_context.updateSubresource(drawn.texture, 0, nullptr, pixels, 16); }},
        {"copy into it", [&] { m_context.copyResource(drawn.texture, aside.texture); }},
    };
    for (const auto &[name, write] : writes) {
        // The stamps are taken afresh for each write, so a change counts against the state just
        // before it. The two other textures are watched as well: a write must not touch a stamp
        // that is not its own.
        const std::uint64_t before = drawnView.contentStamp(), asideBefore = aside.view.contentStamp();
        const std::uint64_t plainBefore = plainView.contentStamp();
        write();
        QVERIFY2(drawnView.contentStamp() != before, name);
        QVERIFY2(aside.view.contentStamp() == asideBefore, name);
        QVERIFY2(plainView.contentStamp() == plainBefore, name);
        // Reading it back is no write.
        readBackImage(m_context, drawn.texture);
        // The stamp still differs from the one before the write after the read-back, and both
        // views agree on it.
        QVERIFY2(drawnView.contentStamp() != before && drawn.view.contentStamp() == drawnView.contentStamp(), name);
    }
    const std::uint64_t read = drawnView.contentStamp();
    readBackImage(m_context, drawn.texture);
    // The texture is the source of this copy. Being read, by a copy or by a read-back, leaves its
    // stamp alone.
    m_context.copyResource(aside.texture, drawn.texture);
    QCOMPARE(drawnView.contentStamp(), read);
}

// A depth-stencil texture's content stamp follows its depth, its stencil stamp its stencil:
// a pass that only marks stencil leaves the depth a kept picture was drawn with.
void TestGpuDevice::depthAndStencilAreStampedApart()
{
    // This format holds depth and stencil in one texture, the case in which a single stamp could
    // not tell which part was written.
    const Texture2DDesc desc{4, 4, 1, 1, Format::D24S8, {}, Usage::Default, Bind::DepthStencil, 0, 0};
    Texture2D depth, other;
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &depth), S_OK);
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &other), S_OK);
    DepthStencilView view;
    QCOMPARE(m_device.createDepthStencilView(depth, nullptr, &view), S_OK);
    const Shader vs = compile(m_device, ShaderStage::Vertex, kFullScreenVs);
    const Shader ps = compile(m_device, ShaderStage::Pixel, kTintPs);
    const Buffer tint = redTint(m_device);
    const Target target = makeTarget(m_device, 4, 4);
    QVERIFY(vs && ps && tint && target.view);
    // Draws one full-screen triangle under the given state. The state is cleared first, so nothing
    // from an earlier row takes part. A QCOMPARE that fails in here returns from the lambda alone;
    // the failure is recorded and the loop goes on.
    const auto drawWith = [&](const DepthStencilDesc &state) {
        DepthStencilState bound;
        QCOMPARE(m_device.createDepthStencilState(state, &bound), S_OK);
        m_context.clearState();
        bindTarget(m_context, target, 4, 4);
        // bindTarget() binds the colour target without depth, so the target is bound again
        // together with the depth view. In the opposite order the depth view would be lost.
        m_context.setRenderTarget(target.view, view);
        // The second argument is the stencil reference: Replace stores it, and Equal compares
        // against it.
        m_context.setDepthStencilState(bound, 1);
        m_context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
        m_context.setVertexShader(vs);
        m_context.setPixelShader(ps);
        m_context.setConstantBuffer(ShaderStage::Pixel, 0, tint);
        m_context.draw(3, 0);
    };
    // Left at its defaults, which write depth and do not use stencil.
    DepthStencilDesc writesDepth;
    DepthStencilDesc readsDepth;
    readsDepth.depthWriteMask = DepthWriteMask::Zero;
    readsDepth.depthFunc = ComparisonFunc::LessEqual;
    // Builds on the state that reads depth without writing it. Replace is set for a failed depth
    // test as well as for a pass, so the stencil is marked whichever way the depth comparison
    // goes.
    DepthStencilDesc marksStencil = readsDepth;
    marksStencil.stencilEnable = true;
    marksStencil.frontFace.stencilDepthFailOp = StencilOp::Replace;
    marksStencil.frontFace.stencilPassOp = StencilOp::Replace;
    // Both faces get the same operations, so the outcome does not depend on the winding of the
    // triangle.
    marksStencil.backFace = marksStencil.frontFace;
    DepthStencilDesc testsStencil = readsDepth;
    testsStencil.stencilEnable = true;
    // Stencil is enabled but its write mask is 0, so the draw compares and stores nothing. The
    // stamps have to follow what a state can write, not whether stencil is switched on.
    testsStencil.stencilWriteMask = 0;
    testsStencil.frontFace.stencilFunc = ComparisonFunc::Equal;
    testsStencil.backFace = testsStencil.frontFace;
    struct Write {
        const char *name;
        std::function<void()> write;
        bool depthChanges, stencilChanges;
    };
    // Each row names a write and which of the two stamps has to move. The rows run in order on one
    // texture, and a clear of part of the stencil counts as a change just as a full one does.
    const std::vector<Write> writes{
        {"clear of the depth", [&] { m_context.clearDepthStencilView(view, Clear::Depth, 1.0f, 0); }, true, false},
        {"clear of the stencil", [&] { m_context.clearDepthStencilView(view, Clear::Stencil, 1.0f, 0, Rect{0, 0, 2, 2}); },
         false, true},
        {"clear of both", [&] { m_context.clearDepthStencilView(view, Clear::Depth | Clear::Stencil, 1.0f, 0); }, true,
         true},
        {"a draw writing depth", [&] { drawWith(writesDepth); }, true, false},
        {"a draw marking stencil", [&] { drawWith(marksStencil); }, false, true},
        {"a draw reading both", [&] { drawWith(testsStencil); }, false, false},
        {"a copy into it", [&] { m_context.copyResource(depth, other); }, true, true},
    };
    for (const Write &w : writes) {
        const std::uint64_t depthBefore = depth.contentStamp(), stencilBefore = depth.stencilStamp();
        w.write();
        // Compared with the expected flag in both directions: a stamp that moves without a write
        // fails as much as one that stays after it.
        QVERIFY2((depth.contentStamp() != depthBefore) == w.depthChanges, w.name);
        QVERIFY2((depth.stencilStamp() != stencilBefore) == w.stencilChanges, w.name);
    }
}

void TestGpuDevice::drawClipLimitsEveryDraw_data()
{
    QTest::addColumn<bool>("clipped");
    QTest::addColumn<Rect>("clip");
    QTest::addColumn<bool>("ownScissor");
    QTest::addColumn<Rect>("drawn");
    QTest::newRow("the clip alone") << true << Rect{2, 1, 6, 4} << false << Rect{2, 1, 6, 4};
    // The clip spans columns 2 to 5 and rows 1 to 3, the state's own scissor columns 4 to 7 and
    // all rows. Their overlap is columns 4 to 5 and rows 1 to 3: the two limits combine, and
    // neither replaces the other.
    QTest::newRow("within the state's own scissor") << true << Rect{2, 1, 6, 4} << true << Rect{4, 1, 6, 4};
    // An empty rectangle is still a clip. It must not be mistaken for the absence of one, which is
    // a null pointer as in the next row.
    QTest::newRow("an empty clip draws nothing") << true << Rect{3, 3, 3, 3} << false << Rect{};
    QTest::newRow("off again") << false << Rect{} << false << Rect{0, 0, 8, 8};
}

// The clip holds for every draw whatever rasterizer state it binds, and leaves clears alone.
void TestGpuDevice::drawClipLimitsEveryDraw()
{
    QFETCH(bool, clipped);
    QFETCH(Rect, clip);
    QFETCH(bool, ownScissor);
    QFETCH(Rect, drawn);
    const Shader vs = compile(m_device, ShaderStage::Vertex, kFullScreenVs);
    const Shader ps = compile(m_device, ShaderStage::Pixel, kTintPs);
    const Buffer tint = redTint(m_device);
    const RasterizerState scissored = scissoredRasterizer(m_device);
    const Target target = makeTarget(m_device, 8, 8);
    QVERIFY(vs && ps && tint && scissored && target.view);
    m_context.clearState();
    bindTarget(m_context, target, 8, 8);
    // Set ahead of the clear, so the blue found outside the clip afterwards shows that the clear
    // was not limited by it.
    m_context.setDrawClip(clipped ? &clip : nullptr);
    m_context.clearRenderTargetView(target.view, {0, 0, 1, 1});
    RasterizerDesc noCull;
    noCull.cullMode = CullMode::None;
    RasterizerState plain;
    QCOMPARE(m_device.createRasterizerState(noCull, &plain), S_OK);
    // This state has its scissor test off, and the clip has to hold all the same.
    m_context.setRasterizerState(plain);
    if (ownScissor) {
        const Rect own{4, 0, 8, 8};
        // The rasterizer state is exchanged after the clip was set, so the clip has to survive a
        // change of state as well.
        m_context.setRasterizerState(scissored);
        m_context.setScissorRects(1, &own);
    }
    m_context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
    m_context.setVertexShader(vs);
    m_context.setPixelShader(ps);
    m_context.setConstantBuffer(ShaderStage::Pixel, 0, tint);
    m_context.draw(3, 0);
    // Taken off as soon as the draw is done, so that the draws of later cases are not cut.
    m_context.setDrawClip(nullptr);
    const QImage image = readBackImage(m_context, target.texture).convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= drawn.left && x < drawn.right && y >= drawn.top && y < drawn.bottom;
            QCOMPARE(image.pixelColor(x, y), inside ? QColor(255, 0, 0) : QColor(0, 0, 255));
        }
    }
}

// Two signed draws sign alike exactly when they draw alike: what they read counts, what is
// bound but unread and the draw clip do not.
void TestGpuDevice::drawSignatureFollowsWhatIsDrawn()
{
    const PositionPipeline pipeline = makePositionPipeline(m_device);
    QVERIFY(pipeline.vs && pipeline.ps && pipeline.layout);
    const Shader &vs = pipeline.vs, &ps = pipeline.ps;
    const InputLayout &layout = pipeline.layout;
    Buffer vertices, transform, tint;
    QCOMPARE(m_device.createBuffer(BufferDesc{6 * sizeof(PositionVertex), Usage::Dynamic, Bind::VertexBuffer,
                                              CpuAccess::Write},
                                   nullptr, &vertices),
             S_OK);
    QCOMPARE(m_device.createBuffer(BufferDesc{64, Usage::Default, Bind::ConstantBuffer, 0}, nullptr, &transform), S_OK);
    QCOMPARE(m_device.createBuffer(BufferDesc{16, Usage::Default, Bind::ConstantBuffer, 0}, nullptr, &tint), S_OK);
    // Two targets of the same size and format. A signature that went by their description alone
    // could not tell them apart.
    const Target target = makeTarget(m_device, 8, 8), other = makeTarget(m_device, 8, 8);
    Texture2D picture;
    QCOMPARE(createTextureFromImage(m_device, asymmetricImage(4, 4), Bind::ShaderResource, 1, &picture), S_OK);
    ShaderResourceView pictureView;
    QCOMPARE(m_device.createShaderResourceView(picture, nullptr, &pictureView), S_OK);
    BlendState blend;
    QCOMPARE(m_device.createBlendState(straightAlphaBlendDesc(), &blend), S_OK);

    const PositionVertex quad[] = {{-1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {-1, 1, 0}, {0, 0, 0}, {-1, 0, 0}};
    // Rewrites all six vertices, as a discard requires, moved to the right by the shift. The unit
    // is clip space, so on the target of 8 pixels a shift of 0.5 is two columns.
    const auto writeVertices = [&](float shift) {
        MappedSubresource mapped;
        QCOMPARE(m_context.map(vertices, MapType::WriteDiscard, 0, &mapped), S_OK);
        PositionVertex *out = static_cast<PositionVertex *>(mapped.data);
        for (int i = 0; i < 6; ++i)
            out[i] = {quad[i].x + shift, quad[i].y, quad[i].z};
        m_context.unmap(vertices);
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    int count = 6;
    // Restores the baseline that the edits change: bindings, vertices, both constant buffers and
    // the count. clearState() has to come first, as it would undo the bindings that follow. The
    // draw clip is not reset here but in the loop.
    const auto setUp = [&] {
        m_context.clearState();
        bindTarget(m_context, target, 8, 8);
        writeVertices(0.0f);
        m_context.updateSubresource(transform, nullptr, identity);
        m_context.updateSubresource(tint, nullptr, red);
        bindPositionDraw(m_context, layout, vertices, vs, ps, transform, tint);
        count = 6;
    };
    // The signature covers what is recorded between begin and end, in this case a single draw. The
    // count is read when the lambda runs, so an edit can change it.
    const auto signedDraw = [&] {
        m_context.beginDrawSignature();
        m_context.draw(std::uint32_t(count), 0);
        return m_context.endDrawSignature();
    };
    const Rect clip{1, 1, 2, 2};
    // A row holds a name, whether the signature must stay the same, and the change made between
    // two draws. Writing equal bytes again must not alter the signature, unlike a texture's
    // content stamp, which moves with each write.
    const std::vector<std::tuple<const char *, bool, std::function<void()>>> edits{
        {"nothing", true, [] {}},
        {"the same vertices mapped again", true, [&] { writeVertices(0.0f); }},
        {"other vertices", false, [&] { writeVertices(0.5f); }},
        {"the same constants written again", true, [&] { m_context.updateSubresource(tint, nullptr, red); }},
        {"other constants", false, [&] { m_context.updateSubresource(tint, nullptr, green); }},
        {"a picture in a slot the shaders do not read", true,
         [&] { m_context.setShaderResource(ShaderStage::Pixel, 3, pictureView); }},
        {"constants in a slot the shaders do not read", true,
         [&] { m_context.setConstantBuffer(ShaderStage::Pixel, 5, transform); }},
        {"the draw clip", true, [&] { m_context.setDrawClip(&clip); }},
        {"an index buffer that a draw without indices does not read", true,
         [&] { m_context.setIndexBuffer(transform, Format::R16UInt, 0); }},
        {"another target", false, [&] { m_context.setRenderTarget(other.view); }},
        {"another blend", false, [&] { m_context.setBlendState(blend); }},
        {"fewer vertices", false, [&] { count = 3; }},
    };
    for (const auto &[name, same, edit] : edits) {
        // The baseline is rebuilt and signed anew for each row, so edits do not add up and the two
        // signatures differ by one change at most.
        setUp();
        const std::uint64_t before = signedDraw();
        edit();
        const std::uint64_t after = signedDraw();
        // Comes before the check, because a failing QVERIFY2 returns from the function and would
        // leave the clip on for the cases that follow.
        m_context.setDrawClip(nullptr);
        QVERIFY2((before == after) == same, name);
    }
    // The vertices are drawn as mapped, however the buffer is sent to the GPU.
    setUp();
    // setUp() wrote the left quad into the same buffer just before. Moved by 1 it covers columns 4
    // to 7 of the upper half, so (5, 1) turns red and (1, 1) stays black. The left quad would give
    // the reverse.
    writeVertices(1.0f);
    m_context.clearRenderTargetView(target.view, {0, 0, 0, 1});
    m_context.draw(6, 0);
    const QImage image = readBackImage(m_context, target.texture).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(image.pixelColor(5, 1), QColor(255, 0, 0));
    QCOMPARE(image.pixelColor(1, 1), QColor(0, 0, 0));
    // Clears sign too: a cleared target draws otherwise.
    m_context.beginDrawSignature();
    // The signature of an empty recording, the value to compare with: a clear that was not counted
    // would give the same.
    const std::uint64_t empty = m_context.endDrawSignature();
    m_context.beginDrawSignature();
    m_context.clearRenderTargetView(target.view, {0, 0, 0, 1});
    QVERIFY(m_context.endDrawSignature() != empty);
}

// A dynamic buffer mapped and written, then copied into before any draw read it, draws what
// was copied: the mapped bytes are not sent over it later.
void TestGpuDevice::copyIntoAMappedDynamicBufferIsWhatItDraws()
{
    const PositionPipeline pipeline = makePositionPipeline(m_device);
    QVERIFY(pipeline.vs && pipeline.ps && pipeline.layout);
    const Shader &vs = pipeline.vs, &ps = pipeline.ps;
    const InputLayout &layout = pipeline.layout;
    // The top-left quarter of clip space, and the top-right one.
    const PositionVertex left[] = {{-1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {-1, 1, 0}, {0, 0, 0}, {-1, 0, 0}};
    PositionVertex right[6];
    for (int i = 0; i < 6; ++i)
        right[i] = {left[i].x + 1.0f, left[i].y, left[i].z};
    // The dynamic buffer is the one drawn from. The other vertex buffer has the same size and is
    // merely the source of a whole-resource copy.
    Buffer dynamic, copied, transform, tint = redTint(m_device);
    QCOMPARE(m_device.createBuffer(BufferDesc{sizeof(left), Usage::Dynamic, Bind::VertexBuffer, CpuAccess::Write},
                                   nullptr, &dynamic),
             S_OK);
    const SubresourceData rightData{right, 0, 0};
    QCOMPARE(m_device.createBuffer(BufferDesc{sizeof(right), Usage::Default, Bind::VertexBuffer, 0}, &rightData, &copied),
             S_OK);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const SubresourceData identityData{identity, 0, 0};
    QCOMPARE(m_device.createBuffer(BufferDesc{64, Usage::Default, Bind::ConstantBuffer, 0}, &identityData, &transform),
             S_OK);
    MappedSubresource mapped;
    // The left quad is written first and no draw follows before the copy, so any sending put off
    // until the first draw would still be due at that point. The copy has to make it void.
    QCOMPARE(m_context.map(dynamic, MapType::WriteDiscard, 0, &mapped), S_OK);
    std::memcpy(mapped.data, left, sizeof(left));
    m_context.unmap(dynamic);
    m_context.copyResource(dynamic, copied);

    const Target target = makeTarget(m_device, 8, 8);
    m_context.clearState();
    bindTarget(m_context, target, 8, 8);
    m_context.clearRenderTargetView(target.view, {0, 0, 0, 1});
    bindPositionDraw(m_context, layout, dynamic, vs, ps, transform, tint);
    m_context.draw(6, 0);
    const QImage image = readBackImage(m_context, target.texture).convertToFormat(QImage::Format_RGBA8888);
    // The copied quad covers the upper right, columns 4 to 7, and the mapped one the upper left.
    // Red at (5, 1) with black at (1, 1) means that the copy won.
    QCOMPARE(image.pixelColor(5, 1), QColor(255, 0, 0));
    QCOMPARE(image.pixelColor(1, 1), QColor(0, 0, 0));
}

void TestGpuDevice::subRectangleUpdateAndCopy()
{
    const QImage source = asymmetricImage(8, 6);
    Texture2D texture;
    Texture2DDesc desc{8, 6, 1, 1, Format::RGBA8, {}, Usage::Default, Bind::ShaderResource, 0, 0};
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &texture), S_OK);
    m_context.updateSubresource(texture, 0, nullptr, source.constBits(), std::uint32_t(source.bytesPerLine()));
    // An atlas-style update: a 3 x 2 patch at (4, 3), from a wider image's rows.
    QImage patch(5, 2, QImage::Format_RGBA8888);
    patch.fill(QColor(1, 2, 3, 255));
    patch.setPixelColor(0, 0, QColor(200, 100, 50));
    // A Box lists left, top, front, then right, bottom, back, with the latter three outside it:
    // columns 4 to 6, rows 3 to 4, one slice deep.
    const Box box{4, 3, 0, 7, 5, 1};
    // The pitch is that of the patch, 20 bytes for five pixels, though the box takes three pixels
    // of each row. The pitch describes the source, the box the destination.
    m_context.updateSubresource(texture, 0, &box, patch.constBits(), std::uint32_t(patch.bytesPerLine()));
    QImage expected = source;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            expected.setPixelColor(4 + x, 3 + y, patch.pixelColor(x, y));
    QCOMPARE(readBackImage(m_context, texture), expected);

    // A crop copied into the top-left corner of another texture.
    Texture2D cropped;
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &cropped), S_OK);
    const QImage transparent(8, 6, QImage::Format_RGBA8888);
    QImage blank = transparent;
    blank.fill(Qt::transparent);
    // A new texture has no defined contents, so it is filled with transparent pixels first. The
    // check outside the copied area depends on that.
    m_context.updateSubresource(cropped, 0, nullptr, blank.constBits(), std::uint32_t(blank.bytesPerLine()));
    const Box crop{4, 3, 0, 8, 6, 1};
    // The zeros are the level and the position in the destination. The size comes from the box, 4
    // x 3 pixels that reach the source's last column and row.
    m_context.copySubresourceRegion(cropped, 0, 0, 0, texture, 0, &crop);
    const QImage copy = readBackImage(m_context, cropped);
    QCOMPARE(copy.copy(0, 0, 4, 3), expected.copy(4, 3, 4, 3));
    QCOMPARE(copy.pixelColor(5, 5), QColor(0, 0, 0, 0));
    // A box outside the source copies nothing.
    const Box outside{6, 0, 0, 9, 2, 1};
    // The box runs to column 9 of a texture 8 wide. Its columns 6 and 7 would exist, yet the copy
    // is dropped whole instead of being trimmed, and the earlier picture stays as it was.
    m_context.copySubresourceRegion(cropped, 0, 0, 0, texture, 0, &outside);
    QCOMPARE(readBackImage(m_context, cropped), copy);
}

void TestGpuDevice::generatedMips()
{
    QImage source(4, 4, QImage::Format_RGBA8888);
    source.fill(QColor(0, 0, 0));
    // The left half turns white and the right half stays black, so averaging has something to
    // average.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            source.setPixelColor(x, y, QColor(255, 255, 255));
    Texture2D texture;
    // A level count of 0 asks for the full chain: 4, 2 and 1 pixels, three levels.
    QCOMPARE(createTextureFromImage(m_device, source, Bind::ShaderResource, 0, &texture), S_OK);
    QCOMPARE(texture.desc().mipLevels, 3);
    // The mip count is kept from the source, so the copy below carries the small levels along.
    Texture2DDesc desc = texture.desc();
    desc.usage = Usage::Staging;
    desc.bindFlags = 0;
    desc.miscFlags = 0;
    desc.cpuAccessFlags = CpuAccess::Read;
    Texture2D staging;
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &staging), S_OK);
    m_context.copyResource(staging, texture);
    MappedSubresource mapped;
    // Level 2 is the single pixel at the end of the chain. Half white and half black average to
    // 127.5, hence 128 with a little room for rounding. A level that was never filled would miss
    // that.
    QCOMPARE(m_context.map(staging, 2, MapType::Read, 0, &mapped), S_OK);
    const auto *pixel = static_cast<const quint8 *>(mapped.data);
    QVERIFY2(std::abs(int(pixel[0]) - 128) <= 2, qPrintable(QString::number(pixel[0])));
    m_context.unmap(staging, 2);
}

void TestGpuDevice::floatTargetsAndDepth()
{
    std::uint32_t support = 0;
    for (Format format : {Format::R8, Format::RG8, Format::R32Float, Format::RGBA16Float, Format::RGBA32Float}) {
        QCOMPARE(m_device.checkFormatSupport(format, &support), S_OK);
        QVERIFY(support & FormatSupport::RenderTarget);
        QVERIFY(makeTarget(m_device, 4, 4, format).view);
    }
    QCOMPARE(m_device.checkFormatSupport(Format::D32Float, &support), S_OK);
    QVERIFY(support & FormatSupport::DepthStencil);

    // A float target keeps values outside 0..1 (the probe's sentinels).
    const Target target = makeTarget(m_device, 4, 4, Format::RGBA32Float);
    // Neither the negative values nor 2.5 fit a normalised format. They come back unchanged only
    // if clear, storage and read-back all avoid clamping.
    m_context.clearRenderTargetView(target.view, {0.3f, -1.0f, 2.5f, -1.0f});
    const QImage image = readBackImage(m_context, target.texture);
    QCOMPARE(image.format(), QImage::Format_RGBA32FPx4);
    // Four floats a pixel, so entries 12 to 15 of the last row are its pixel 3, the bottom-right
    // corner.
    const auto *row = reinterpret_cast<const float *>(image.constScanLine(3));
    QCOMPARE(row[12], 0.3f);
    QCOMPARE(row[13], -1.0f);
    QCOMPARE(row[14], 2.5f);
    QCOMPARE(row[15], -1.0f);

    // Depth 0..1: the nearer of two full-screen triangles wins under "less".
    for (Format depthFormat : {Format::D24S8, Format::D32Float}) {
        Texture2DDesc depthDesc{4, 4, 1, 1, depthFormat, {}, Usage::Default, Bind::DepthStencil | Bind::ShaderResource, 0, 0};
        Texture2D depth;
        QCOMPARE(m_device.createTexture2D(depthDesc, nullptr, &depth), S_OK);
        DepthStencilView depthView;
        QCOMPARE(m_device.createDepthStencilView(depth, nullptr, &depthView), S_OK);
        const PositionPipeline pipeline = makePositionPipeline(m_device);
        QVERIFY(pipeline.vs && pipeline.ps && pipeline.layout);
        const Shader &vs = pipeline.vs, &ps = pipeline.ps;
        const InputLayout &layout = pipeline.layout;
        // Near (z 0.2, green) drawn first, far (z 0.8, red) second.
        const PositionVertex tris[] = {{-1, 3, 0.2f}, {3, -1, 0.2f}, {-1, -1, 0.2f}, {-1, 3, 0.8f}, {3, -1, 0.8f}, {-1, -1, 0.8f}};
        // Two triangles in one buffer. Their corners at -1 and 3 reach beyond clip space, so each
        // covers the whole target by itself.
        BufferDesc vertexDesc{sizeof(tris), Usage::Immutable, Bind::VertexBuffer, 0};
        const SubresourceData vertexData{tris, 0, 0};
        Buffer vertices;
        QCOMPARE(m_device.createBuffer(vertexDesc, &vertexData, &vertices), S_OK);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Buffer transform, tint;
        BufferDesc c64{64, Usage::Default, Bind::ConstantBuffer, 0};
        // Dynamic, because the colour is rewritten between the two draws.
        BufferDesc c16{16, Usage::Dynamic, Bind::ConstantBuffer, CpuAccess::Write};
        const SubresourceData d64{identity, 0, 0};
        QCOMPARE(m_device.createBuffer(c64, &d64, &transform), S_OK);
        QCOMPARE(m_device.createBuffer(c16, nullptr, &tint), S_OK);
        const Target color = makeTarget(m_device, 4, 4);
        RasterizerDesc r;
        r.cullMode = CullMode::None;
        RasterizerState rasterizer;
        m_device.createRasterizerState(r, &rasterizer);
        m_context.clearState();
        m_context.setRenderTarget(color.view, depthView);
        m_context.setViewport(Viewport{0, 0, 4, 4, 0, 1});
        m_context.clearRenderTargetView(color.view, {0, 0, 0, 1});
        // 1 is the far end of the depth range, so the first triangle passes wherever it lands. The
        // stencil flag is passed for both formats, though D32Float has no stencil.
        m_context.clearDepthStencilView(depthView, Clear::Depth | Clear::Stencil, 1.0f, 0);
        bindPositionDraw(m_context, layout, vertices, vs, ps, transform, tint);
        m_context.setRasterizerState(rasterizer);
        // The near triangle comes first and the far one second. Without a working depth test the
        // later red would cover the green, so the order is what makes the result telling. No depth
        // state is bound, which leaves the comparison to the default.
        for (int pass = 0; pass < 2; ++pass) {
            const float c[4] = {pass ? 1.0f : 0.0f, pass ? 0.0f : 1.0f, 0.0f, 1.0f};
            MappedSubresource mapped;
            // The first draw may not have run on the GPU yet when the colour is mapped again.
            // Discard has to keep the green for it while the red is written for the second.
            QCOMPARE(m_context.map(tint, MapType::WriteDiscard, 0, &mapped), S_OK);
            std::memcpy(mapped.data, c, sizeof(c));
            m_context.unmap(tint);
            // The second argument is the first vertex: 0 for the near triangle, 3 for the far one.
            m_context.draw(3, std::uint32_t(pass * 3));
        }
        QCOMPARE(readBackImage(m_context, color.texture).pixelColor(1, 1), QColor(0, 255, 0));
    }
}

void TestGpuDevice::multisampleResolve()
{
    const QList<int> counts = m_device.supportedSampleCounts(Format::RGBA8);
    QVERIFY(counts.contains(1));
    int levels = -1;
    // A sample count that is not supported is no error of the query: it succeeds and reports 0
    // levels. The variable starts at -1 to show that the 0 was written.
    QCOMPARE(m_device.checkMultisampleQualityLevels(Format::RGBA8, 3, &levels), S_OK);
    QCOMPARE(levels, 0);
    if (!counts.contains(4))
        QSKIP("4 samples not supported");
    Texture2DDesc desc{4, 4, 1, 1, Format::RGBA8, {4, 0}, Usage::Default, Bind::RenderTarget | Bind::ShaderResource, 0, 0};
    Texture2D multisampled;
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &multisampled), S_OK);
    RenderTargetView view;
    QCOMPARE(m_device.createRenderTargetView(multisampled, nullptr, &view), S_OK);
    m_context.clearRenderTargetView(view, {0, 0, 1, 1});
    // Multisampled contents cannot be read back directly, and the helper answers with a null
    // image. They have to be resolved into a texture with one sample first, as below.
    QVERIFY(readBackImage(m_context, multisampled).isNull());
    const Target resolved = makeTarget(m_device, 4, 4);
    m_context.resolveSubresource(resolved.texture, 0, multisampled, 0, Format::RGBA8);
    QCOMPARE(readBackImage(m_context, resolved.texture).pixelColor(3, 3), QColor(0, 0, 255));
}

void TestGpuDevice::sharedTextureOnSecondDevice()
{
    // The producer renders the picture into a shared texture.
    const QImage source = asymmetricImage(8, 6);
    Texture2D picture;
    QCOMPARE(createTextureFromImage(m_device, source, Bind::ShaderResource, 1, &picture), S_OK);
    ShaderResourceView pictureView;
    QCOMPARE(m_device.createShaderResourceView(picture, nullptr, &pictureView), S_OK);
    // The last field marks the texture as one that may be shared. It has to be chosen at creation,
    // and the picture above, made without it, is refused a handle.
    Texture2DDesc desc{8, 6, 1, 1, Format::RGBA8, {}, Usage::Default, Bind::RenderTarget | Bind::ShaderResource, 0, Misc::Shared};
    Texture2D shared;
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &shared), S_OK);
    RenderTargetView sharedTarget;
    QCOMPARE(m_device.createRenderTargetView(shared, nullptr, &sharedTarget), S_OK);
    const TexturedQuad quad = makeTexturedQuad(m_device);
    m_context.clearState();
    m_context.setRenderTarget(sharedTarget);
    m_context.setViewport(Viewport{0, 0, 8, 6, 0, 1});
    drawTexturedQuad(m_context, quad, pictureView, makeSampler(m_device, Filter::MinMagMipPoint));
    // Unbinds the shared texture from the producer's context. A target still bound would also keep
    // the texture alive and spoil the last part of this case.
    m_context.clearState();
    SharedHandle handle;
    QCOMPARE(m_device.getSharedHandle(picture, &handle), E_INVALIDARG); // not made for sharing
    QCOMPARE(m_device.getSharedHandle(shared, &handle), S_OK);
    QVERIFY(handle);

    // The consumer opens it on its own device and context and draws it.
    Device consumer;
    QCOMPARE(createDevice(DriverType::Software, nullptr, &consumer), S_OK);
    // Shaders, vertices, sampler and target are all made again from the consumer's device. The
    // shared texture is the one object that crosses over.
    Context consumerContext = consumer.immediateContext();
    Texture2D opened;
    QCOMPARE(consumer.openSharedResource(handle, &opened), S_OK);
    QCOMPARE(opened.desc().width, 8);
    ShaderResourceView openedView;
    QCOMPARE(consumer.createShaderResourceView(opened, nullptr, &openedView), S_OK);
    const TexturedQuad consumerQuad = makeTexturedQuad(consumer);
    const Target target = makeTarget(consumer, 8, 6);
    bindTarget(consumerContext, target, 8, 6);
    drawTexturedQuad(consumerContext, consumerQuad, openedView, makeSampler(consumer, Filter::MinMagMipPoint));
    // Compared without a tolerance: point filtering at equal size passes the 8-bit values through
    // both draws unchanged.
    QCOMPARE(readBackImage(consumerContext, target.texture), source);

    // A handle whose texture is gone opens nothing.
    shared.reset();
    // A view holds its texture, so both views have to go along with the texture and the opened
    // copy.
    sharedTarget.reset();
    opened.reset();
    openedView.reset();
    // The opened view may still be bound for drawing in this context, which is one more reference.
    // With it gone the handle alone is left, and a handle does not keep its texture alive.
    consumerContext.clearState();
    Texture2D stale;
    QCOMPARE(consumer.openSharedResource(handle, &stale), E_INVALIDARG);
    QVERIFY(!stale);
}

void TestGpuDevice::lastReleaseWithoutCurrentContext()
{
    Texture2D texture;
    Texture2DDesc desc{4, 4, 1, 1, Format::RGBA8, {}, Usage::Default, Bind::ShaderResource, 0, 0};
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &texture), S_OK);
    // The GL name is noted while the texture still exists, as it cannot be asked for after the
    // release.
    const GLuint name = texture.impl()->name;
    // Two references in the list; the reset below leaves them as the last ones, so clearing the
    // list is what deletes the texture.
    QList<Texture2D> undoStack{texture, texture};
    texture.reset();
    QOpenGLContext::currentContext()->doneCurrent();
    QVERIFY(!QOpenGLContext::currentContext());
    undoStack.clear(); // deletes through the group's own context
    // The release must also leave the thread as it found it, without a current context.
    QVERIFY(!QOpenGLContext::currentContext());
    QVERIFY(m_device.makeCurrent());
    // Asked before another texture is created, since GL may hand a freed name out again and the
    // question would then be answered for the new texture.
    QVERIFY(!QOpenGLContext::currentContext()->functions()->glIsTexture(name));
    // Devices go on working afterwards.
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &texture), S_OK);
    QVERIFY(!readBackImage(m_context, texture).isNull());
}

void TestGpuDevice::memoryUsageCountsLiveResources()
{
    // A device of its own, so that the other cases' resources are not in its figures.
    Device device;
    QCOMPARE(createDevice(DriverType::Software, nullptr, &device), S_OK);
    QCOMPARE(device.memoryUsage().totalBytes(), std::uint64_t(0));
    Texture2D depth, mipped, nv12, staging, refused;
    Texture2DDesc desc{256, 128, 1, 1, Format::D32Float, {}, Usage::Default,
                       Bind::DepthStencil | Bind::ShaderResource, 0, 0};
    QCOMPARE(device.createTexture2D(desc, nullptr, &depth), S_OK);
    // A mip count of 0 stands for the full chain, from 64 down to 1, seven levels.
    desc = Texture2DDesc{64, 64, 0, 1, Format::RGBA8, {}, Usage::Default, Bind::ShaderResource, 0, 0};
    QCOMPARE(device.createTexture2D(desc, nullptr, &mipped), S_OK);
    // NV12 takes a byte of brightness for every pixel and two bytes of colour for every block of
    // four, 12 bits a pixel, hence the factor 3 / 2 below.
    desc = Texture2DDesc{64, 32, 1, 1, Format::NV12, {}, Usage::Default, Bind::ShaderResource, 0, 0};
    QCOMPARE(device.createTexture2D(desc, nullptr, &nv12), S_OK);
    desc = Texture2DDesc{16, 16, 1, 1, Format::RGBA8, {}, Usage::Staging, 0, CpuAccess::Read, 0};
    QCOMPARE(device.createTexture2D(desc, nullptr, &staging), S_OK);
    // One pixel over the limit. The refused texture must leave no trace in the sums, and the count
    // of 4 below confirms that.
    desc.width = device.maxTextureSize() + 1;
    QCOMPARE(device.createTexture2D(desc, nullptr, &refused), E_INVALIDARG);
    Buffer buffer;
    QCOMPARE(device.createBuffer(BufferDesc{1000, Usage::Default, Bind::VertexBuffer, 0}, nullptr, &buffer), S_OK);

    // 64 x 64 with its whole mip chain: 4 x (4096 + 1024 + 256 + 64 + 16 + 4 + 1) bytes.
    const std::uint64_t textures = 256 * 128 * 4 + 4 * 5461 + 64 * 32 * 3 / 2 + 16 * 16 * 4;
    // The figures are a copy of the moment they were asked for, so they are fetched again after
    // each change.
    MemoryUsage usage = device.memoryUsage();
    QCOMPARE(usage.textureBytes, textures);
    QCOMPARE(usage.textures, 4);
    QCOMPARE(usage.bufferBytes, std::uint64_t(1000));
    QCOMPARE(usage.buffers, 1);
    QCOMPARE(depth.byteSize(), std::uint64_t(256 * 128 * 4));
    QCOMPARE(nv12.byteSize(), std::uint64_t(64 * 32 * 3 / 2));
    // Another device's resources are its own.
    Buffer other;
    QCOMPARE(m_device.createBuffer(BufferDesc{4096, Usage::Default, Bind::VertexBuffer, 0}, nullptr, &other), S_OK);
    QCOMPARE(device.memoryUsage().bufferBytes, std::uint64_t(1000));

    // Released resources are counted off; a view does not keep a second count.
    ShaderResourceView view;
    // Making a view adds no bytes and no texture to the count.
    QCOMPARE(device.createShaderResourceView(depth, nullptr, &view), S_OK);
    mipped.reset();
    buffer.reset();
    usage = device.memoryUsage();
    // The mipped texture takes its whole chain with it, 4 x 5461 = 21844 bytes, and not just its
    // first level.
    QCOMPARE(usage.textureBytes, textures - 4 * 5461);
    QCOMPARE(usage.textures, 3);
    QCOMPARE(usage.bufferBytes, std::uint64_t(0));
    depth.reset();
    QCOMPARE(device.memoryUsage().textures, 3); // the view holds the texture
    // The depth texture goes here, with its last view. After the two releases that follow nothing
    // is left, and the sums have to return to exactly zero.
    view.reset();
    nv12.reset();
    staging.reset();
    QCOMPARE(device.memoryUsage().totalBytes(), std::uint64_t(0));
    QCOMPARE(device.memoryUsage().textures, 0);
    // Hands the current context back to the shared device before the local one is destroyed.
    // largeListsShadeEachPointOnce() takes its GL functions from whichever context is current.
    QVERIFY(m_device.makeCurrent());
}

// Run as a child by startsOnceWithItsEnvironment: the process that prepareApplication()
// returned in is the one that was started, with the environment it was given.
void TestGpuDevice::environmentAsStarted()
{
    // In an ordinary run the variable is not set and the case skips itself. The parent sets it for
    // the child.
    if (qEnvironmentVariableIsEmpty("TG_TEST_CHILD"))
        QSKIP("run as a child by startsOnceWithItsEnvironment");
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    // The parent searches for this text, prefix and line end included, so a change of wording has
    // to be made in both places. An unset variable is printed as (none).
    qInfo("tunables: %s", tunables ? tunables : "(none)");
}

void TestGpuDevice::startsOnceWithItsEnvironment_data()
{
    QTest::addColumn<QByteArray>("given");
    // An empty array stands for a variable that is not set at all, which the test treats
    // differently from one with an empty value.
    QTest::newRow("none set") << QByteArray();
    QTest::newRow("another tunable") << QByteArray("glibc.malloc.arena_max=4");
}

void TestGpuDevice::startsOnceWithItsEnvironment()
{
    QFETCH(QByteArray, given);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test's own environment may hold the variable already. It is removed first, so the row
    // without a value really starts the child without one.
    environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    if (!given.isEmpty())
        environment.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(given));
    environment.insert(QStringLiteral("TG_TEST_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    // Test messages may go to either output channel; merged, one read finds them all.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The same program is started again with the name of a single case, so the child does not run
    // this case and start children of its own. The last two arguments lift the limit on the number
    // of messages.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("environmentAsStarted"),
                                                          QStringLiteral("-maxwarnings"), QStringLiteral("0")});
    // Waits for up to a minute. A child that hangs fails the case instead of blocking the run.
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    const QByteArray seen = given.isEmpty() ? QByteArray("(none)") : given;
    // The line end is part of the search, so a value with something appended to it does not match.
    QVERIFY2(output.contains("tunables: " + seen + "\n"), output.constData());
    // A skipped case also ends with exit code 0. Asking for the PASS line makes certain that the
    // child really ran the body.
    QVERIFY2(output.contains("PASS   : TestGpuDevice::environmentAsStarted()"), output.constData());
    QCOMPARE(child.exitCode(), 0);
}

namespace {

// GL_VERTEX_SHADER_INVOCATIONS of the pipeline statistics queries.
constexpr GLenum kVertexShaderInvocations = 0x82F0;

// A grid of cells as a triangle list: each inner corner is in six vertices, all alike.
std::vector<TexturedVertex> gridTriangles(int cells)
{
    std::vector<TexturedVertex> list;
    // Maps a grid corner to clip space and texture position: (0, 0) becomes x = -1, y = 1 with u =
    // v = 0, the top left. Cells that share a corner compute it from the same integers, so the
    // copies agree to the last bit, which finding repeated points depends on.
    const auto corner = [cells](int i, int j) {
        const float u = float(i) / float(cells), v = float(j) / float(cells);
        return TexturedVertex{2.0f * u - 1.0f, 1.0f - 2.0f * v, 0.0f, u, v};
    };
    // Row by row, with six vertices for each cell: a grid of 48 gives 6 x 48 x 48 = 13824 vertices
    // for 49 x 49 = 2401 different points.
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            // Two clockwise triangles that share the diagonal from the top right to the bottom
            // left of the cell.
            for (const auto &[a, b] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 0},
                                       std::pair{1, 1}, std::pair{0, 1}})
                list.push_back(corner(i + a, j + b));
        }
    }
    return list;
}

} // namespace

void TestGpuDevice::largeListsShadeEachPointOnce_data()
{
    // The number picks the variation in several places of the test: the size and contents of the
    // list, the kind of draw, and what is expected of the count.
    QTest::addColumn<int>("how");
    QTest::newRow("whole list") << 0;
    QTest::newRow("part of the list") << 1;
    QTest::newRow("through indices") << 2;
    QTest::newRow("through indices from a base vertex") << 3;
    QTest::newRow("written again after a draw") << 4;
    QTest::newRow("every vertex different") << 5;
    QTest::newRow("too long to be read back at its first frame") << 6;
}

// A large triangle list whose points repeat draws the pixels its dynamic twin draws (which is
// written afresh every frame and drawn as it is), shading each repeated point once; so do
// indices into it, drawn again.
void TestGpuDevice::largeListsShadeEachPointOnce()
{
    QFETCH(int, how);
    constexpr int kSide = 96;
    // A grid of 182 makes 198744 vertices, close to 4 million bytes. With 48 cells the list takes
    // 276480 bytes, and a cell covers 2 x 2 pixels of the target.
    const int kCells = how == 6 ? 182 : 48;
    std::vector<TexturedVertex> list = gridTriangles(kCells);
    if (how == 5) {
        // Each vertex a little apart in its texture position: nothing to keep once.
        for (size_t i = 0; i < list.size(); ++i)
            list[i].u += float(i % 7) * 1e-6f;
    }
    const std::uint32_t bytes = std::uint32_t(list.size() * sizeof(TexturedVertex));
    const SubresourceData data{list.data(), 0, 0};
    Buffer kept, twin, indices;
    QCOMPARE(m_device.createBuffer(BufferDesc{bytes, Usage::Default, Bind::VertexBuffer, 0}, &data, &kept), S_OK);
    // The twin is created empty and filled by twinOf(), after the list has its final contents.
    QCOMPARE(m_device.createBuffer(BufferDesc{bytes, Usage::Dynamic, Bind::VertexBuffer, CpuAccess::Write}, nullptr, &twin),
             S_OK);
    // Every other cell, as a list of indices; the base vertex shifts them to where they point.
    const std::int32_t base = how == 3 ? 6 : 0;
    // The indices leave out cell 0 and take every second cell from cell 1 on. The first is 6 when
    // the base is 0, and 0 when the base is 6, so both address vertex 6. The largest address is 6
    // x 2302 + 5 + 6 = 13823, the last vertex of a grid of 48.
    std::vector<std::uint32_t> listed;
    for (std::uint32_t cell = 0; cell < std::uint32_t(kCells * kCells); cell += 2)
        for (std::uint32_t k = 0; k < 6; ++k)
            listed.push_back(6 * cell + k + 6 - std::uint32_t(base));
    const SubresourceData indexData{listed.data(), 0, 0};
    QCOMPARE(m_device.createBuffer(BufferDesc{std::uint32_t(listed.size() * 4), Usage::Immutable, Bind::IndexBuffer, 0},
                                   &indexData, &indices),
             S_OK);
    const TexturedQuad quad = makeTexturedQuad(m_device);
    QVERIFY(quad.ok);
    Texture2D texture;
    QCOMPARE(createTextureFromImage(m_device, asymmetricImage(kSide, kSide), Bind::ShaderResource, 1, &texture), S_OK);
    ShaderResourceView view;
    QCOMPARE(m_device.createShaderResourceView(texture, nullptr, &view), S_OK);
    const SamplerState sampler = makeSampler(m_device, Filter::MinMagMipLinear);
    RasterizerDesc noCull;
    noCull.cullMode = CullMode::None;
    RasterizerState rasterizer;
    QCOMPARE(m_device.createRasterizerState(noCull, &rasterizer), S_OK);
    const Target target = makeTarget(m_device, kSide, kSide);
    QVERIFY(target.texture);

    // The query is issued to GL directly, past the context class, and so needs the GL context in
    // which the draws run to be current.
    QOpenGLExtraFunctions *gl = QOpenGLContext::currentContext()->extraFunctions();
    GLuint query = 0;
    gl->glGenQueries(1, &query);
    // Draws `buffer` as the row says; returns the picture and how many vertices were shaded.
    const auto drawn = [&](const Buffer &buffer, GLuint *shaded) {
        m_context.clearState();
        bindTarget(m_context, target, kSide, kSide);
        m_context.clearRenderTargetView(target.view, {0, 0, 0, 1});
        m_context.setInputLayout(quad.layout);
        m_context.setVertexBuffer(0, buffer, sizeof(TexturedVertex), 0);
        m_context.setPrimitiveTopology(PrimitiveTopology::TriangleList);
        m_context.setVertexShader(quad.vs);
        m_context.setPixelShader(quad.ps);
        m_context.setShaderResource(ShaderStage::Pixel, 0, view);
        m_context.setSampler(ShaderStage::Pixel, 0, sampler);
        m_context.setRasterizerState(rasterizer);
        // Opened after the clear and the bindings, so what is counted between begin and end is the
        // draw call.
        gl->glBeginQuery(kVertexShaderInvocations, query);
        if (how == 2 || how == 3) {
            m_context.setIndexBuffer(indices, Format::R32UInt, 0);
            // Skips the first six indices and shortens the count to match, so the draw starts
            // within the index buffer.
            m_context.drawIndexed(std::uint32_t(listed.size()) - 6, 6, base);
        } else if (how == 1) {
            // Half the list, beginning at vertex 222. The start is a whole number of cells, so the
            // triangles keep their grouping.
            m_context.draw(std::uint32_t(list.size() / 2), 6 * 37);
        } else {
            m_context.draw(std::uint32_t(list.size()), 0);
        }
        gl->glEndQuery(kVertexShaderInvocations);
        // Asking for the result waits until the GPU has finished the query.
        gl->glGetQueryObjectuiv(query, GL_QUERY_RESULT, shaded);
        return readBackImage(m_context, target.texture);
    };
    // Copies as many bytes as the list had at the start, so the vector passed in must still have
    // its original length.
    const auto twinOf = [&](const std::vector<TexturedVertex> &vertices) {
        MappedSubresource mapped;
        QCOMPARE(m_context.map(twin, MapType::WriteDiscard, 0, &mapped), S_OK);
        std::memcpy(mapped.data, vertices.data(), bytes);
        m_context.unmap(twin);
    };

    GLuint shaded = 0, twinShaded = 0;
    QImage picture = drawn(kept, &shaded);
    if (how == 2 || how == 3) {
        // Indices are taken over at their second draw: a list drawn once is drawn as it is.
        QVERIFY(!picture.isNull());
        // The count of the first draw is overwritten, as the second is the one judged.
        picture = drawn(kept, &shaded);
    }
    if (how == 4) {
        // The picture turned upside down: the next draw reads the new vertices.
        for (TexturedVertex &v : list)
            v.v = 1.0f - v.v;
        // The buffer has been drawn once already. Whatever was kept from its old contents must not
        // be used for the draw that follows, or the picture would stay the right way up.
        m_context.updateSubresource(kept, nullptr, list.data());
        picture = drawn(kept, &shaded);
    }
    // Filled from the list as it stands now, with the changes of rows 4 and 5, so both buffers
    // hold the same vertices.
    twinOf(list);
    const QImage expected = drawn(twin, &twinShaded);
    // Deleted before the checks, since a failing check leaves the function at once.
    gl->glDeleteQueries(1, &query);
    QVERIFY(!expected.isNull());
    // The pictures have to be equal to the pixel: merging repeated points may save work but must
    // not move an edge or a texture position.
    QCOMPARE(picture, expected);
    // In these two rows the list is expected to be drawn as it is, without repeated points being
    // merged, so both draws shade the same number of vertices.
    if (how == 5 || how == 6) {
        QCOMPARE(shaded, twinShaded);
    } else {
        // The dynamic twin shades all the vertices it draws; the kept list a little over
        // one in six of them (the rasteriser's cache forgets some points between rows).
        QVERIFY2(2 * shaded < twinShaded, qPrintable(QStringLiteral("%1 of %2").arg(shaded).arg(twinShaded)));
    }
}

// Generates main(), which runs initMain() before it creates the application. The moc output is
// included below because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestGpuDevice)
#include "tst_gpu_device.moc"
