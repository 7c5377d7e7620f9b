// The texture slots of a 3D view refreshed before a frame: pictures, guide tabs' shared
// textures and labels uploaded once, a refresh with nothing to do that leaves the GPU
// alone, a shared texture that can no longer be opened, and the NDI, Spout and movie
// cards put into slots whose source delivers nothing.
#include <QtTest>

#include "scene/live/LiveTextureSources.h"
#include "tests/scene/live_video_probe.h"
#include "tests/scene/scene_guide_texture.h"
#include "tests/scene/scene_render_probe.h"
#include "tests/scene/scene_widget_probe.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSharedPointer>

#include <memory>

using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

QImage filled(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

// An OpenGL context of the test's own, current while a refresh runs: any GPU call of the
// view makes the view's context current instead.
class ForeignContext {
public:
    ForeignContext()
    {
        surface.setFormat(QSurfaceFormat::defaultFormat());
        surface.create();
        context.setFormat(QSurfaceFormat::defaultFormat());
        ok = context.create() && surface.isValid();
    }
    bool makeCurrent() { return ok && context.makeCurrent(&surface); }
    bool isCurrent() const { return QOpenGLContext::currentContext() == &context; }

private:
    QOffscreenSurface surface;
    QOpenGLContext context;
    bool ok = false;
};

// A guide whose handle leads nowhere any more: its guide tab released the texture the
// handle was made for, while the record still looks valid.
QSharedPointer<SharedGuideTexture> unopenableGuide(const gpu::Device &device)
{
    QSharedPointer<SharedGuideTexture> gone = scene_test::sharedGuide(device, filled(4, 4, Qt::yellow), 5);
    QSharedPointer<SharedGuideTexture> kept = scene_test::sharedGuide(device, filled(4, 4, Qt::yellow), 5);
    if (!gone || !kept)
        return {};
    auto record = QSharedPointer<SharedGuideTexture>::create(*kept);
    record->sharedHandle = gone->sharedHandle;
    return record;
}

class LiveProbe : public RenderProbe {
public:
    using RenderProbe::RenderProbe;
    void setBatch(bool batch) { batchUpdate = batch; }
};

} // namespace

class TestLiveTextures : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void init();
    void cleanup();
    void picturesAndLabelsUploadOnce();
    void projectorsOfOneCardShareItsTexture();
    void idleRefreshMakesNoGpuCall_data();
    void idleRefreshMakesNoGpuCall();
    void guideTabTextureShowsOnAPlane();
    void unopenableGuideKeepsItsLastTexture();
    void pendingMarksOfSlotsWithoutPicture();
    void noRefreshInABatchOrWithoutDevice();
    void releasedTexturesComeBackWithTheDevice();
    void liveCardsGoOnlyWhereNothingShows();
    void movieCard();

private:
    std::unique_ptr<LiveProbe> view;
};

void TestLiveTextures::init()
{
    view = std::make_unique<LiveProbe>();
    view->resize(64, 48);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QTRY_VERIFY(view->isDirect3DReady());
}

void TestLiveTextures::cleanup()
{
    view.reset();
}

void TestLiveTextures::picturesAndLabelsUploadOnce()
{
    GuideObject plane = scene_test::plane(QStringLiteral("Picture"));
    plane.image = filled(6, 4, QColor(250, 0, 0));
    // An NV12 frame before: the picture replaces its chroma view.
    gpu::Texture2D chroma;
    QVERIFY(view->createTextureFromImage(filled(2, 2, Qt::gray), chroma, plane.textureView2));
    plane.textureLayout = 103;
    plane.widthLabelImage = filled(8, 2, QColor(0, 0, 250));
    plane.labelTexturesDirty = true;
    plane.textureLayers[1].active = true;
    plane.textureLayers[1].image = filled(3, 3, QColor(0, 250, 0));
    plane.textureLayers[1].dirty = true;
    // A layer without a source lets go of what it showed.
    plane.textureLayers.resize(3);
    plane.textureLayers[2].active = false;
    plane.textureLayers[2].dirty = true;
    QVERIFY(view->createTextureFromImage(filled(2, 2, Qt::white), plane.textureLayers[2].texture,
                                         plane.textureLayers[2].textureView));
    const int index = view->append(std::move(plane));
    view->updateLiveTextures();

    GuideObject &o = view->object(index);
    QVERIFY(!o.textureDirty && !o.labelTexturesDirty && !o.textureLayers[1].dirty && !o.textureLayers[2].dirty);
    QCOMPARE(o.textureLayout, 0);
    QVERIFY(!o.textureView2);
    QCOMPARE(view->readTextureToImage(o.texture).pixelColor(5, 3), QColor(250, 0, 0));
    QVERIFY(o.textureView.resource() == o.texture);
    QCOMPARE(view->readTextureToImage(o.widthLabelTexture).pixelColor(7, 1), QColor(0, 0, 250));
    QVERIFY(!o.heightLabelTexture && !o.heightLabelView);
    QCOMPARE(view->readTextureToImage(o.textureLayers[1].texture).pixelColor(2, 2), QColor(0, 250, 0));
    QVERIFY(!o.textureLayers[2].texture && !o.textureLayers[2].textureView);

    // Once uploaded, the next refresh leaves the textures as they are.
    const gpu::Texture2D uploaded = o.texture;
    view->updateLiveTextures();
    QVERIFY(view->object(index).texture == uploaded);

    // A label taken away is released on its next upload.
    GuideObject &again = view->object(index);
    again.widthLabelImage = QImage();
    again.labelTexturesDirty = true;
    view->updateLiveTextures();
    QVERIFY(!view->object(index).widthLabelTexture && !view->object(index).widthLabelView);
}

// Projectors that show one card picture share its texture, uploaded once; a projector
// whose card is painted again gets a texture of its own and leaves the others' alone, and
// a picture that is not a card is never shared.
void TestLiveTextures::projectorsOfOneCardShareItsTexture()
{
    const QImage card = filled(8, 5, QColor(0, 90, 0));
    const auto projector = [](const QImage &image, int source) {
        GuideObject object = scene_test::ofKind(3, QStringLiteral("P"));
        object.projectorSource = source;
        object.image = image;
        object.textureDirty = true;
        return object;
    };
    for (int i = 0; i < 3; ++i)
        view->append(projector(card, -1));
    const int red = view->append(projector(filled(8, 5, QColor(90, 0, 0)), -1));
    const int file = view->append(projector(card, -3));
    const int texturesBefore = view->device().memoryUsage().textures;
    view->updateLiveTextures();

    const gpu::Texture2D shared = view->object(0).texture;
    QVERIFY(shared && view->object(0).textureView);
    QVERIFY(view->object(1).texture == shared && view->object(2).texture == shared);
    QVERIFY(view->object(1).textureView && !view->object(1).textureDirty);
    QVERIFY(view->object(red).texture != shared && view->object(file).texture != shared);
    QCOMPARE(view->device().memoryUsage().textures, texturesBefore + 3);
    QCOMPARE(view->readTextureToImage(view->object(red).texture).pixelColor(1, 1), QColor(90, 0, 0));

    view->object(1).image = filled(8, 5, QColor(0, 0, 90));
    view->object(1).textureDirty = true;
    view->updateLiveTextures();
    QVERIFY(view->object(1).texture != shared);
    QCOMPARE(view->readTextureToImage(view->object(1).texture).pixelColor(1, 1), QColor(0, 0, 90));
    QVERIFY(view->object(0).texture == shared && view->object(2).texture == shared);
    QCOMPARE(view->readTextureToImage(shared).pixelColor(1, 1), QColor(0, 90, 0));
}

void TestLiveTextures::idleRefreshMakesNoGpuCall_data()
{
    QTest::addColumn<int>("extraKind");
    QTest::addColumn<int>("extraSource");
    QTest::newRow("guide and image objects only") << -1 << 0;
    // A movie needs a file to count as in use.
    QTest::newRow("projector with a movie but no file") << 3 << -5;
    QTest::newRow("hidden projector on NDI") << 4 << -4;
}

void TestLiveTextures::idleRefreshMakesNoGpuCall()
{
    QFETCH(int, extraKind);
    QFETCH(int, extraSource);
    GuideObject guide = scene_test::ofKind(0, QStringLiteral("Guide"));
    guide.image = filled(4, 4, Qt::red);
    view->append(std::move(guide));
    GuideObject picture = scene_test::plane(QStringLiteral("Picture"), 1.5f);
    picture.image = filled(4, 4, Qt::green);
    view->append(std::move(picture));
    if (extraKind >= 0) {
        GuideObject extra = scene_test::ofKind(extraKind, QStringLiteral("Extra"), -1.5f);
        extra.projectorSource = extraSource;
        extra.projectorFilePath = QStringLiteral("  ");
        extra.visible = extraSource != -4;
        extra.textureDirty = false;
        extra.labelTexturesDirty = false;
        view->append(std::move(extra));
    }
    view->updateLiveTextures();
    for (GuideObject &o : view->objectList())
        QVERIFY(!o.textureDirty && !o.labelTexturesDirty);

    ForeignContext foreign;
    QVERIFY(foreign.makeCurrent());
    view->updateLiveTextures();
    QVERIFY(foreign.isCurrent());

    // The check sees a GPU call when there is one.
    view->object(1).textureDirty = true;
    view->updateLiveTextures();
    QVERIFY(!foreign.isCurrent());
}

void TestLiveTextures::guideTabTextureShowsOnAPlane()
{
    // The guide tab renders on a device of its own.
    gpu::Device guideDevice;
    QVERIFY(gpu::succeeded(gpu::createDevice(gpu::DriverType::Software, nullptr, &guideDevice)));
    QImage picture = filled(8, 4, QColor(20, 120, 220));
    picture.setPixelColor(0, 0, QColor(255, 255, 0));
    const QSharedPointer<SharedGuideTexture> guide = scene_test::sharedGuide(guideDevice, picture, 3);
    QVERIFY(guide);

    GuideObject plane = scene_test::ofKind(0, QStringLiteral("Guide image"));
    plane.guideTexture = guide;
    plane.textureDirty = true;
    const int index = view->append(std::move(plane));
    view->updateLiveTextures();

    const GuideObject &o = view->object(index);
    QVERIFY(!o.textureDirty);
    QVERIFY(o.texture == guide->texture);
    QVERIFY(o.textureView && o.textureView.resource() == guide->texture);
    QCOMPARE(o.textureView.desc().format, gpu::Format::RGBA8);
    const QImage shown = view->readTextureToImage(o.texture);
    QCOMPARE(shown.pixelColor(0, 0), QColor(255, 255, 0));
    QCOMPARE(shown.pixelColor(7, 3), QColor(20, 120, 220));
    QVERIFY(o.hasImageContent());

    // Seen from the front, the plane shows the guide.
    view->setViewModeDirect(D3D11SceneWidget::Front);
    view->setGridVisible(false);
    view->giveSurface(index);
    QImage frame;
    view->render(false, &frame, false, false);
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    QVERIFY2(render_test::closeTo(centre, QColor(20, 120, 220), 3), render_test::describe(centre));
}

void TestLiveTextures::unopenableGuideKeepsItsLastTexture()
{
    GuideObject plane = scene_test::plane(QStringLiteral("Layered"));
    plane.textureLayers[1].active = true;
    plane.textureLayers[1].guideTexture = scene_test::sharedGuide(view->device(), filled(4, 4, Qt::blue), 1);
    plane.textureLayers[1].dirty = true;
    plane.textureDirty = false;
    plane.labelTexturesDirty = false;
    const int index = view->append(std::move(plane));
    view->updateLiveTextures();
    const gpu::Texture2D shown = view->object(index).textureLayers[1].texture;
    QVERIFY(shown);

    // The guide was rendered again, but its texture is gone by the time the view opens it.
    D3D11SceneWidget::TextureLayer &layer = view->object(index).textureLayers[1];
    layer.guideTexture = unopenableGuide(view->device());
    QVERIFY(layer.guideTexture && layer.guideTexture->isValid());
    gpu::Texture2D probe;
    gpu::ShaderResourceView probeView;
    QVERIFY(!view->openSharedGuideTexture(layer.guideTexture, probe, probeView));
    layer.dirty = true;
    view->updateLiveTextures();
    QVERIFY(!view->object(index).textureLayers[1].dirty);
    QVERIFY(view->object(index).textureLayers[1].texture == shown);
    QCOMPARE(view->readTextureToImage(shown).pixelColor(1, 1), QColor(Qt::blue));

    // Not tried again on the next frame.
    ForeignContext foreign;
    QVERIFY(foreign.makeCurrent());
    view->updateLiveTextures();
    QVERIFY(foreign.isCurrent());
}

void TestLiveTextures::pendingMarksOfSlotsWithoutPicture()
{
    // A plane waits for its picture; a slot that a live texture is bound to does not.
    GuideObject waiting = scene_test::plane(QStringLiteral("Waiting"));
    GuideObject spout = scene_test::plane(QStringLiteral("Spout"), 1.5f);
    spout.textureSourceActive = true;
    spout.textureSource = -2;
    GuideObject ndiProjector = scene_test::ofKind(3, QStringLiteral("NDI"), -1.5f);
    ndiProjector.projectorSource = -4;
    const int a = view->append(std::move(waiting));
    const int b = view->append(std::move(spout));
    const int c = view->append(std::move(ndiProjector));
    // Uploads do not wait for rendering to resume.
    view->setRenderingSuspended(true);
    view->updateLiveTextures();
    QVERIFY(view->object(a).textureDirty);
    QVERIFY(!view->object(b).textureDirty);
    QVERIFY(!view->object(c).textureDirty);

    view->object(a).image = filled(2, 2, Qt::white);
    view->updateLiveTextures();
    QVERIFY(!view->object(a).textureDirty);
    QVERIFY(view->object(a).textureView);
}

void TestLiveTextures::noRefreshInABatchOrWithoutDevice()
{
    GuideObject plane = scene_test::plane(QStringLiteral("Picture"));
    plane.image = filled(2, 2, Qt::red);
    const int index = view->append(std::move(plane));
    view->setBatch(true);
    view->updateLiveTextures();
    QVERIFY(view->object(index).textureDirty);
    QVERIFY(!view->object(index).texture);
    view->setBatch(false);

    view->releaseDirect3D();
    view->updateLiveTextures();
    QVERIFY(view->object(index).textureDirty);
    QVERIFY(!view->openSharedGuideTexture(scene_test::sharedGuide(view->device(), filled(2, 2, Qt::red)),
                                          view->object(index).texture, view->object(index).textureView));
    QVERIFY(view->ensureInitialized());
    QVERIFY(!view->object(index).textureDirty);
    QVERIFY(view->object(index).textureView);
}

void TestLiveTextures::releasedTexturesComeBackWithTheDevice()
{
    GuideObject plane = scene_test::plane(QStringLiteral("Labelled"));
    plane.image = filled(4, 2, QColor(200, 0, 0));
    plane.widthLabelImage = filled(6, 2, QColor(0, 200, 0));
    plane.heightLabelImage = filled(2, 6, QColor(0, 0, 200));
    plane.labelTexturesDirty = true;
    plane.textureLayers[1].active = true;
    plane.textureLayers[1].image = filled(2, 2, QColor(200, 200, 0));
    plane.textureLayers[1].dirty = true;
    const int index = view->append(std::move(plane));
    view->updateLiveTextures();
    QVERIFY(view->object(index).textureView && view->object(index).widthLabelView);

    view->releaseDirect3D();
    const GuideObject &released = view->object(index);
    QVERIFY(!released.texture && !released.widthLabelTexture && !released.heightLabelTexture
            && !released.textureLayers[1].texture);
    QVERIFY(view->ensureInitialized());
    const GuideObject &o = view->object(index);
    QVERIFY(!o.textureDirty && !o.labelTexturesDirty);
    QCOMPARE(view->readTextureToImage(o.texture).pixelColor(3, 1), QColor(200, 0, 0));
    QCOMPARE(view->readTextureToImage(o.widthLabelTexture).pixelColor(5, 1), QColor(0, 200, 0));
    QCOMPARE(view->readTextureToImage(o.heightLabelTexture).pixelColor(1, 5), QColor(0, 0, 200));
    QVERIFY(o.widthLabelView && o.heightLabelView);
    // Further layers show their pictures again too.
    QVERIFY(!o.textureLayers[1].dirty);
    QCOMPARE(view->readTextureToImage(o.textureLayers[1].texture).pixelColor(1, 1), QColor(200, 200, 0));
}

void TestLiveTextures::liveCardsGoOnlyWhereNothingShows()
{
    // A projector on NDI without a picture gets the card at its output resolution.
    GuideObject projector = scene_test::ofKind(3, QStringLiteral("Projector"));
    projector.projectorSource = -4;
    projector.resolutionWidth = 1920;
    projector.resolutionHeight = 1200;
    const int p = view->append(std::move(projector));
    QVERIFY(view->applyProjectorNdiPlaceholder(view->object(p)));
    QCOMPARE(view->object(p).image.size(), QSize(1920, 1200));
    QVERIFY(view->object(p).textureView && !view->object(p).textureDirty);
    // Once it shows the card (a picture with a view), nothing changes.
    QVERIFY(!view->applyProjectorNdiPlaceholder(view->object(p)));
    // The wrong source changes nothing either.
    QVERIFY(!view->applyProjectorSpoutPlaceholder(view->object(p)));

    // A still picture already showing stays.
    GuideObject still = scene_test::ofKind(4, QStringLiteral("Camera"), 2.0f);
    still.projectorSource = -2;
    still.image = filled(4, 4, Qt::green);
    const int s = view->append(std::move(still));
    view->updateLiveTextures();
    QVERIFY(view->object(s).textureView);
    QVERIFY(!view->applySpoutPlaceholdersToProjectors());
    QCOMPARE(view->object(s).image.size(), QSize(4, 4));

    // A surface gets the card of its own size rule and a geometry rebuild.
    GuideObject wall = scene_test::plane(QStringLiteral("Wall"), -2.0f);
    wall.textureSourceActive = true;
    wall.textureSource = -2;
    wall.widthMm = 4000;
    wall.heightMm = 1000;
    wall.geometryDirty = false;
    const int w = view->append(std::move(wall));
    int changedSignals = 0;
    view->setObjectChangedCallback([&](int) { ++changedSignals; });
    QVERIFY(view->applyTextureSpoutPlaceholder(view->object(w)));
    QCOMPARE(view->object(w).image.size(), placeholderImageSize(4000, 1000, 0.5f, 0.5f, QImage()));
    QVERIFY(view->object(w).geometryDirty);
    QCOMPARE(changedSignals, 1);
    QVERIFY(!view->applyTextureNdiPlaceholder(view->object(w)));

    // Layer entries: only an active live entry within the list.
    GuideObject &layered = view->object(w);
    layered.textureLayers[1].active = true;
    layered.textureLayers[1].source = -4;
    QVERIFY(!view->applyLayerLivePlaceholder(layered, 0));
    QVERIFY(!view->applyLayerLivePlaceholder(layered, 2));
    QVERIFY(view->applyLayerLivePlaceholder(layered, 1));
    QCOMPARE(layered.textureLayers[1].image.size(), QSize(1280, 320));
    QVERIFY(layered.textureLayers[1].textureView);

    // Without Direct3D the card waits for its upload.
    LiveProbe hidden;
    GuideObject offscreen = scene_test::ofKind(3, QStringLiteral("Hidden"));
    offscreen.projectorSource = -2;
    offscreen.resolutionWidth = 100;
    offscreen.resolutionHeight = 100;
    const int h = hidden.append(std::move(offscreen));
    hidden.object(h).textureDirty = false;
    QVERIFY(hidden.applyProjectorSpoutPlaceholder(hidden.object(h)));
    QCOMPARE(hidden.object(h).image.size(), QSize(320, 320));
    QVERIFY(hidden.object(h).textureDirty);
    QVERIFY(!hidden.object(h).textureView);
}

void TestLiveTextures::movieCard()
{
    GuideObject surface = scene_test::plane(QStringLiteral("Movie"));
    surface.textureSourceActive = true;
    surface.textureSource = -5;
    surface.widthMm = surface.heightMm = 0;
    surface.halfWidth = 1.0f;
    surface.halfHeight = 0.5f;
    surface.guideTexture = scene_test::sharedGuide(view->device(), filled(2, 2, Qt::red));
    surface.geometryDirty = false;
    const int m = view->append(std::move(surface));
    int changedSignals = 0;
    view->setObjectChangedCallback([&](int) { ++changedSignals; });
    QVERIFY(view->applyMoviePlaceholder(view->object(m), MovieCard::Loading));
    const GuideObject &o = view->object(m);
    QCOMPARE(o.image.size(), QSize(1280, 640));
    QVERIFY(!o.guideTexture);
    QVERIFY(o.textureView && !o.textureDirty && o.geometryDirty);
    QCOMPARE(changedSignals, 1);
    // Showing its card already: nothing to do until the movie delivers, unless the decoder
    // has said why it has nothing, which replaces the card.
    QVERIFY(!view->applyMoviePlaceholder(view->object(m), MovieCard::FileMissing));
    QVERIFY(live_test::sameCard(o.image, moviePlaceholderImage(1280, 640, MovieCard::Loading)));
    QVERIFY(view->applyMoviePlaceholder(view->object(m), MovieCard::FileMissing, true));
    QVERIFY(live_test::sameCard(o.image, moviePlaceholderImage(1280, 640, MovieCard::FileMissing)));
    QVERIFY(o.textureView && !o.textureDirty);

    GuideObject plain = scene_test::plane(QStringLiteral("Plain"), 2.0f);
    QVERIFY(!view->applyMoviePlaceholder(plain, MovieCard::Loading));
}

QTEST_MAIN(TestLiveTextures)
#include "tst_live_textures.moc"
