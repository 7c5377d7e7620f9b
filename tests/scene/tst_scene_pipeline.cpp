// The scene pipeline on the view's device: every shader and state from the first frame to
// the release, the compiler's warning line, the render targets made on demand, and the
// texture and NV12 pixel shaders read back as pixels.
#include <QtTest>

#include "tests/scene/scene_render_probe.h"

#include <QRegularExpression>

#include <cstdint>
#include <utility>

namespace {

// Builds a one-texel texture from the bytes at texel and returns only its shader view. If either
// creation call fails the result is an empty view, so callers check it with QVERIFY before
// drawing. The texture handle is local, so the view has to stay usable after it goes out of scope.
gpu::ShaderResourceView texture(const gpu::Device &device, gpu::Format format, const void *texel, int bytes)
{
    gpu::Texture2DDesc desc;
    desc.width = desc.height = 1;
    desc.format = format;
    desc.bindFlags = gpu::Bind::ShaderResource;
    // The texture is one texel wide, so the size of a texel is also the length of its only row. It
    // has to match the format: 1 for R8, 2 for RG8, 4 for RGBA8.
    const gpu::SubresourceData data{texel, std::uint32_t(bytes), 0};
    gpu::Texture2D created;
    gpu::ShaderResourceView view;
    if (gpu::failed(device.createTexture2D(desc, &data, &created))
        || gpu::failed(device.createShaderResourceView(created, nullptr, &view)))
        return {};
    return view;
}

} // namespace

// Each test makes its own view and shows it before touching the pipeline, so no device state
// carries over from one slot to the next.
class TestScenePipeline : public QObject {
    Q_OBJECT
public:
    // Qt Test calls this from the generated main before the application object exists, which is
    // why it is static.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void pipelineLivesFromInitialisationToRelease();
    void compileFailureWritesOneWarningLine();
    // Qt Test pairs a slot with its rows by the _data suffix, so the two have to be renamed
    // together. The partner slot then runs once per row.
    void selectionMaskFollowsTheViewport_data();
    void selectionMaskFollowsTheViewport();
    void accumulationTargetsFollowTheRenderSize();
    void nv12ShaderConvertsBt709LimitedRange_data();
    void nv12ShaderConvertsBt709LimitedRange();
    void textureShadersApplyTheOpacity();
};

// Walks one view through present, released and present again. The members come as name and flag
// pairs, so a failure names the piece that is missing or left over.
void TestScenePipeline::pipelineLivesFromInitialisationToRelease()
{
    RenderProbe view;
    render_test::show(view);
    for (const auto &[name, present] : view.pipelineMembers())
        QVERIFY2(present, name);
    // The projector pipeline, made with the scene's, brings the selection outline's shaders.
    QVERIFY(view.outlineShaders());
    // The shaders exist already, and asking again must still report success.
    QVERIFY(view.ensureSelectionOutlineShaders());

    view.releaseDirect3D();
    for (const auto &[name, present] : view.pipelineMembers())
        QVERIFY2(!present, name);
    QVERIFY(!view.outlineShaders());
    QVERIFY(!view.ensureSelectionOutlineShaders()); // no device

    // Initialising again after the release must bring back the full set, so the release may not
    // leave anything behind that makes the view think it is still set up.
    QVERIFY(view.ensureInitialized());
    for (const auto &[name, present] : view.pipelineMembers())
        QVERIFY2(present, name);
}

void TestScenePipeline::compileFailureWritesOneWarningLine()
{
    RenderProbe view;
    render_test::show(view);
    gpu::Shader shader;
    QVERIFY(view.compileShader("#version 450 core\nvoid main() {}\n", "vs_4_0", &shader));
    // The handle has to be filled here, otherwise the check for an empty one after the failed
    // compile would prove nothing.
    QVERIFY(shader);

    // Named as this program's part, with the stage and the compiler's own words.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^3D view pixel shader failed to compile: \\S")));
    // The undeclared function makes the compile fail. The message expectation has to be registered
    // before this call, and Qt Test fails the slot if no matching warning arrives.
    QVERIFY(!view.compileShader("#version 450 core\nvoid main() { undefinedCall(); }\n", "ps_4_0", &shader));
    QVERIFY(!shader); // the old shader is let go, not kept
}

void TestScenePipeline::selectionMaskFollowsTheViewport_data()
{
    QTest::addColumn<QSizeF>("viewport");
    QTest::addColumn<QSize>("mask");
    // The mask is the rounded viewport but at least one texel each way: 0.4 rounds to 0 and is
    // raised to 1.
    QTest::newRow("0.4 x 0.4") << QSizeF(0.4, 0.4) << QSize(1, 1);
    QTest::newRow("0 x 0") << QSizeF(0, 0) << QSize(1, 1);
    // 100.5 tells the rounding modes apart: half away from zero gives 101, half to even would give
    // 100.
    QTest::newRow("rounded half away") << QSizeF(100.5, 20.4) << QSize(101, 20);
}

void TestScenePipeline::selectionMaskFollowsTheViewport()
{
    QFETCH(QSizeF, viewport);
    QFETCH(QSize, mask);
    RenderProbe view;
    render_test::show(view);
    const gpu::Viewport port{0, 0, float(viewport.width()), float(viewport.height()), 0, 1};
    QVERIFY(view.ensureSelectionMaskTarget(port));
    QVERIFY(view.outlineShaders());
    QCOMPARE(view.maskSize(), mask);
    const gpu::Texture2DDesc desc = view.maskTarget().texture.desc();
    QCOMPARE(QSize(desc.width, desc.height), mask);
    QVERIFY(view.maskTarget().renderTargetView);
    QVERIFY(view.maskTarget().shaderResourceView);
    // llvmpipe renders to and samples RG8, so the two-channel mask is used.
    QCOMPARE(desc.format, gpu::Format::RG8);
    QCOMPARE(view.maskTarget().shaderResourceView.desc().format, gpu::Format::RG8);

    const gpu::Texture2D first = view.maskTarget().texture;
    // The same viewport must keep the existing texture instead of making a new one.
    QVERIFY(view.ensureSelectionMaskTarget(port));
    QVERIFY(view.maskTarget().texture == first);
    // Ten more pixels change the rounded width in every row: 1 becomes 10 for the two tiny
    // viewports, and 101 becomes 111.
    const gpu::Viewport larger{0, 0, float(viewport.width()) + 10.0f, float(viewport.height()), 0, 1};
    QVERIFY(view.ensureSelectionMaskTarget(larger));
    QVERIFY(!(view.maskTarget().texture == first));

    view.releaseSizeDependentTargets();
    QVERIFY(!view.maskTarget().texture);
    // QSize(0, 0) counts as valid in Qt, so the remembered size has to go back to a negative one
    // such as the default, not to zero.
    QVERIFY(!view.maskSize().isValid());
}

void TestScenePipeline::accumulationTargetsFollowTheRenderSize()
{
    RenderProbe view;
    render_test::show(view, QSize(96, 64));
    QVERIFY(view.ensureProjectionAccumulationTargets());
    QCOMPARE(view.accumulationSize(), QSize(96, 64));
    // Both targets share size and bind flags and differ only in format: four half-float channels
    // for light, one for coverage.
    for (const auto &[target, format] : {std::pair{&view.lightTarget(), gpu::Format::RGBA16Float},
                                         std::pair{&view.coverageTarget(), gpu::Format::R16Float}}) {
        const gpu::Texture2DDesc desc = target->texture.desc();
        QCOMPARE(desc.format, format);
        QCOMPARE(QSize(desc.width, desc.height), QSize(96, 64));
        // An exact comparison, so an extra bind flag fails as well as a missing one.
        QCOMPARE(desc.bindFlags, std::uint32_t(gpu::Bind::ShaderResource | gpu::Bind::RenderTarget));
        QVERIFY(target->renderTargetView && target->shaderResourceView);
    }
    const gpu::Texture2D light = view.lightTarget().texture;
    const gpu::Texture2D coverage = view.coverageTarget().texture;
    QVERIFY(view.ensureProjectionAccumulationTargets());
    QVERIFY(view.lightTarget().texture == light);
    QVERIFY(view.coverageTarget().texture == coverage);

    // An offscreen render size counts, not the window.
    view.setFixedRenderSize(true, QSize(40, 30));
    QVERIFY(view.ensureProjectionAccumulationTargets());
    QCOMPARE(view.accumulationSize(), QSize(40, 30));
    QVERIFY(!(view.lightTarget().texture == light));
    QVERIFY(!(view.coverageTarget().texture == coverage));
    view.setFixedRenderSize(false, QSize());

    view.resize(80, 50);
    // The resize takes effect through the event loop, so this polls until the new size is
    // reported. The checks below would be too early without it.
    QTRY_COMPARE(view.renderTargetSize(), QSize(80, 50));
    // The resize released them together with the window-sized targets.
    QVERIFY(!view.accumulationSize().isValid());
    QVERIFY(!view.lightTarget().texture);
    QVERIFY(view.ensureProjectionAccumulationTargets());
    QCOMPARE(QSize(view.coverageTarget().texture.desc().width, view.coverageTarget().texture.desc().height),
             QSize(80, 50));
}

// Limited range puts luma on 16 to 235 and centres chroma on 128. Mid grey is (126 - 16) / 219 =
// 0.502, times 255 about 128. Luma 4 comes out negative and must clamp to black.
void TestScenePipeline::nv12ShaderConvertsBt709LimitedRange_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("cb");
    QTest::addColumn<int>("cr");
    QTest::addColumn<QColor>("rgb");
    // Studio-swing codes of the BT.709 primaries and the grey scale ends.
    QTest::newRow("black") << 16 << 128 << 128 << QColor(0, 0, 0);
    QTest::newRow("below black") << 4 << 128 << 128 << QColor(0, 0, 0);
    QTest::newRow("white") << 235 << 128 << 128 << QColor(255, 255, 255);
    QTest::newRow("mid grey") << 126 << 128 << 128 << QColor(128, 128, 128);
    QTest::newRow("red") << 63 << 102 << 240 << QColor(255, 0, 0);
    QTest::newRow("green") << 173 << 42 << 26 << QColor(0, 255, 0);
    QTest::newRow("blue") << 32 << 240 << 118 << QColor(0, 0, 255);
}

void TestScenePipeline::nv12ShaderConvertsBt709LimitedRange()
{
    QFETCH(int, y);
    QFETCH(int, cb);
    QFETCH(int, cr);
    QFETCH(QColor, rgb);
    RenderProbe view;
    render_test::show(view, QSize(8, 8));
    const std::uint8_t luma = std::uint8_t(y);
    const std::uint8_t chroma[2] = {std::uint8_t(cb), std::uint8_t(cr)};
    const gpu::ShaderResourceView lumaView = texture(view.device(), gpu::Format::R8, &luma, 1);
    const gpu::ShaderResourceView chromaView = texture(view.device(), gpu::Format::RG8, chroma, 2);
    QVERIFY(lumaView && chromaView);
    // The luma view goes first and the interleaved Cb and Cr view second. Opacity 0.25 gives an
    // alpha of 63.75, read back as 64.
    view.drawFullTargetQuad(view.nv12Shader(), {lumaView, chromaView}, 0.25f);
    const QImage frame = view.backBuffer().convertToFormat(QImage::Format_RGBA8888);
    const QColor pixel = frame.pixelColor(4, 4);
    // The full colour is expected despite the low opacity, so opacity must not darken it. The
    // tolerance of 2 covers the rounding of the primaries to whole codes.
    QVERIFY2(render_test::closeTo(pixel, rgb, 2), render_test::describe(pixel));
    QCOMPARE(pixel.alpha(), 64); // alpha is the opacity
}

void TestScenePipeline::textureShadersApplyTheOpacity()
{
    RenderProbe view;
    render_test::show(view, QSize(8, 8));
    // Alpha 128 at opacity 0.5 separates the two shaders: using it gives 64, ignoring it gives 0.5
    // * 255 = 127.5.
    const std::uint8_t texel[4] = {200, 100, 50, 128};
    const gpu::ShaderResourceView picture = texture(view.device(), gpu::Format::RGBA8, texel, 4);
    QVERIFY(picture);

    const struct {
        const gpu::Shader &shader;
        int alpha;
    } cases[] = {
        {view.textureShader(), 64},       // the texture's alpha times the opacity
        {view.textureOpaqueShader(), 128}, // the opacity alone, as movies have no alpha
    };
    for (const auto &c : cases) {
        view.drawFullTargetQuad(c.shader, {picture}, 0.5f);
        const QColor pixel = view.backBuffer().convertToFormat(QImage::Format_RGBA8888).pixelColor(4, 4);
        QVERIFY2(render_test::closeTo(pixel, QColor(200, 100, 50), 1), render_test::describe(pixel));
        // 127.5 may be stored as 127 or 128, so a difference of one is accepted.
        QVERIFY2(std::abs(pixel.alpha() - c.alpha) <= 1, QByteArray::number(pixel.alpha()));
    }
}

// Generates main. The moc include after it is needed because the Q_OBJECT class is declared in a
// source file, not a header.
QTEST_MAIN(TestScenePipeline)
#include "tst_scene_pipeline.moc"
