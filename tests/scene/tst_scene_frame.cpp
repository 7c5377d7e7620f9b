// The 3D view as a widget under Xvfb: what construction sets up, the first frame read back
// from the back buffer, coalesced frame requests, the render-timer policy for live content,
// the view flags and callbacks, dropped files, teardown, and the vertex buffers the
// renderer's geometry builders upload.
#include <QtTest>

#include "scene/geometry/GpuVertexUpload.h"
#include "scene/live/LiveTextureSources.h"
#include "tests/scene/scene_widget_probe.h"

#include <QApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstring>

using GuideObject = D3D11SceneWidget::GuideObject;
using ColorVertex = D3D11SceneWidget::ColorVertex;

namespace {

// A projector that publishes its view (the only live content this machine can have).
GuideObject viewOutputProjector()
{
    GuideObject projector;
    projector.kind = 3;
    projector.name = QStringLiteral("Output");
    projector.viewOutputMode = 1;
    projector.viewOutputName = QStringLiteral("Stage");
    return projector;
}

template <class T>
std::vector<T> readBuffer(const gpu::Device &device, const gpu::Buffer &buffer, int count)
{
    const QByteArray bytes = scene_test::readBuffer(device, buffer);
    if (bytes.size() < qsizetype(size_t(count) * sizeof(T)))
        return {};
    std::vector<T> result(static_cast<size_t>(count));
    std::memcpy(result.data(), bytes.constData(), size_t(count) * sizeof(T));
    return result;
}

} // namespace

class TestSceneFrame : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void constructionState();
    void neverShownWidgetTearsDownQuietly();
    void firstShowClearsAndPresents();
    void requestsCoalesceAndHiddenViewsRenderNothing();
    void renderTimerRunsOnlyForLiveContent();
    void hiddenTickStopsTheTimer();
    void viewFlagSetters();
    void transformModeCallbacks();
    void callbackSettersReportAtOnce();
    void droppedFilesReachBothCallbacks();
    void vertexListsUploadAndReadBack();
    void labelQuadsAndGridLines();
};

void TestSceneFrame::constructionState()
{
    SceneProbe view;
    QCOMPARE(view.objectCount(), 0);
    QCOMPARE(view.currentObjectIndex(), -1);
    QVERIFY(view.selectedObjectIndices().empty());
    const D3D11SceneWidget::CameraState camera = view.cameraState();
    QCOMPARE(camera.viewMode, int(D3D11SceneWidget::Perspective));
    QCOMPARE(camera.rotationX, 0.6f);
    QCOMPARE(camera.rotationY, 0.0f);
    QCOMPARE(camera.focusDistance, 4.0f);
    QCOMPARE(camera.targetX + camera.targetY + camera.targetZ, 0.0f);
    QCOMPARE(view.property("tarvolentViewport").toBool(), true);
    QCOMPARE(view.minimumSize(), QSize(720, 480));
    QCOMPARE(view.cursor().shape(), Qt::OpenHandCursor);
    QCOMPARE(view.focusPolicy(), Qt::StrongFocus);
    QVERIFY(view.acceptDrops());
    QVERIFY(view.hasMouseTracking());
    QVERIFY(view.objectsShown());
    QVERIFY(view.isGridVisible());
    QVERIFY(!view.isDirect3DReady());
    QVERIFY(view.sceneGeometryMarked());

    QCOMPARE(view.timer()->interval(), 16);
    QCOMPARE(view.timer()->timerType(), Qt::PreciseTimer);
    QVERIFY(!view.timer()->isSingleShot());
    QVERIFY(!view.timer()->isActive());
    QCOMPARE(view.movieTimer()->timerType(), Qt::PreciseTimer);
    QVERIFY(view.movieTimer()->isSingleShot());
    QVERIFY(!view.movieTimer()->isActive());
}

void TestSceneFrame::neverShownWidgetTearsDownQuietly()
{
    auto *view = new SceneProbe;
    int frames = 0;
    view->setFramePresentedCallback([&] { ++frames; });
    view->resumeRendering(); // not suspended: nothing to resume, nothing requested
    QVERIFY(!view->queued());
    view->requestRender();
    QVERIFY(!view->queued());
    QVERIFY(!view->device());
    delete view;
    QCoreApplication::processEvents();
    QCOMPARE(frames, 0);
}

void TestSceneFrame::firstShowClearsAndPresents()
{
    SceneProbe view;
    int frames = 0;
    view.setFramePresentedCallback([&] { ++frames; });
    view.setGridVisible(false);
    view.resize(760, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isDirect3DReady());
    QVERIFY(frames >= 1);

    const QImage frame = view.backBuffer();
    QCOMPARE(frame.size(), view.pixelSize());
    for (const QPoint &at : {QPoint(0, 0), QPoint(frame.width() - 1, 0), QPoint(frame.width() / 2, frame.height() / 2),
                             QPoint(0, frame.height() - 1), QPoint(frame.width() - 1, frame.height() - 1)})
        QCOMPARE(frame.pixelColor(at), QColor(40, 42, 46));

    const gpu::Texture2DDesc depth = view.depthTexture().desc();
    QCOMPARE(depth.format, gpu::Format::D24S8);
    QCOMPARE(QSize(depth.width, depth.height), view.pixelSize());

    // A resize makes the targets again at the new size and draws at once.
    const int before = frames;
    view.resize(800, 520);
    QTRY_COMPARE(view.backBuffer().size(), view.pixelSize());
    QCOMPARE(QSize(view.depthTexture().desc().width, view.depthTexture().desc().height), view.pixelSize());
    QVERIFY(frames > before);
    QCOMPARE(view.backBuffer().pixelColor(5, 5), QColor(40, 42, 46));
}

void TestSceneFrame::requestsCoalesceAndHiddenViewsRenderNothing()
{
    SceneProbe view;
    int frames = 0;
    view.setFramePresentedCallback([&] { ++frames; });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isDirect3DReady());
    QTest::qWait(100); // the first show's frames and paints are done
    frames = 0;

    for (int i = 0; i < 10; ++i)
        view.requestRender();
    QVERIFY(view.queued());
    QTest::qWait(150);
    QCOMPARE(frames, 1);
    QVERIFY(!view.queued());

    view.hide();
    frames = 0;
    view.requestRender();
    QVERIFY(!view.queued());
    QTest::qWait(100);
    QCOMPARE(frames, 0);

    // Batch updates (documents being applied) queue nothing either.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(100);
    frames = 0;
    view.setBatchUpdate(true);
    view.requestRender();
    QVERIFY(!view.queued());
    QTest::qWait(100);
    QCOMPARE(frames, 0);
    view.setBatchUpdate(false);
}

void TestSceneFrame::renderTimerRunsOnlyForLiveContent()
{
    SceneProbe view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    struct Case {
        const char *what;
        int projectorSource;
        int textureSource;
        QString file;
    };
    // Movies pace themselves; Spout has no counterpart here and NDI no runtime yet.
    const Case idle[] = {{"movie", -5, -1, QStringLiteral("/tmp/show.mp4")},
                         {"spout", -2, -1, QString()},
                         {"ndi", -4, -1, QString()},
                         {"ndi texture", -1, -4, QString()}};
    for (const Case &c : idle) {
        view.objectList().clear();
        GuideObject object;
        object.kind = 3;
        object.projectorSource = c.projectorSource;
        object.projectorFilePath = c.file;
        object.textureSourceActive = c.textureSource != -1;
        object.textureSource = c.textureSource;
        view.append(object);
        view.updateRenderTimer();
        QVERIFY2(!view.timer()->isActive(), c.what);
    }

    view.objectList().clear();
    view.append(viewOutputProjector());
    QVERIFY(view.hasViewOutputs());
    view.updateRenderTimer();
    QVERIFY(view.timer()->isActive());
    QCOMPARE(view.timer()->interval(), 16);

    // Each of these stops the timer; lifting it starts the timer again.
    view.setRenderingSuspended(true);
    QVERIFY(!view.timer()->isActive());
    view.resumeRendering();
    QVERIFY(view.timer()->isActive());

    view.setBatchUpdate(true);
    view.updateRenderTimer();
    QVERIFY(!view.timer()->isActive());
    view.setBatchUpdate(false);
    view.updateRenderTimer();
    QVERIFY(view.timer()->isActive());

    view.setPointerHeld(true);
    QVERIFY(!view.timer()->isActive());
    view.setPointerHeld(false);
    QVERIFY(view.timer()->isActive());

    view.setViewOutputSuspended(true);
    QVERIFY(!view.timer()->isActive());
    view.setViewOutputSuspended(false);
    QVERIFY(view.timer()->isActive());

    // A hidden output publishes nothing.
    view.object(0).visible = false;
    view.updateRenderTimer();
    QVERIFY(!view.timer()->isActive());
    view.object(0).visible = true;
    view.updateRenderTimer();

    // The live frames themselves: posted events render while outputs exist.
    int frames = 0;
    view.setFramePresentedCallback([&] { ++frames; });
    QTRY_VERIFY(frames >= 3);

    view.hide();
    QVERIFY(!view.timer()->isActive());
}

void TestSceneFrame::hiddenTickStopsTheTimer()
{
    SceneProbe view;
    int frames = 0;
    view.setFramePresentedCallback([&] { ++frames; });
    view.append(viewOutputProjector());
    view.timer()->start(); // as if it was left running when the view went away
    QTRY_VERIFY(!view.timer()->isActive());
    QCOMPARE(frames, 0);
}

void TestSceneFrame::viewFlagSetters()
{
    SceneProbe view;
    view.setTitle(QStringLiteral("  Main hall  "));
    QCOMPARE(view.title(), QStringLiteral("Main hall"));

    struct Fps {
        double in;
        int tenths;
    };
    const Fps fps[] = {{59.94, 599}, {std::nan(""), 0}, {-3.0, 0}, {0.05, 1}, {29.97, 300}};
    for (const Fps &f : fps) {
        view.setDisplayedFps(f.in);
        QCOMPARE(view.displayedFps(), f.tenths);
    }

    view.setGridVisible(false);
    QVERIFY(!view.isGridVisible());
    view.setSnapToObjects(true);
    QVERIFY(view.isSnapToObjects());
    view.setTransformSpace(1);
    QCOMPARE(view.transformSpace(), 1);

    // Hiding the objects deselects.
    view.append(scene_test::plane(QStringLiteral("Wall")));
    view.selectObject(0);
    QCOMPARE(view.currentObjectIndex(), 0);
    view.setShowObjects(false);
    QCOMPARE(view.current(), -1);
    QVERIFY(view.storedSelection().empty());
    view.selectObject(0);
    QVERIFY(!view.hasSelectedObjects());
}

void TestSceneFrame::transformModeCallbacks()
{
    SceneProbe view;
    QList<int> modes;
    QList<bool> enabled;
    view.setTransformModeChangedCallback([&](D3D11SceneWidget::TransformMode mode) { modes.append(mode); });
    view.setTransformEnabledChangedCallback([&](bool on) { enabled.append(on); });
    QCOMPARE(modes, QList<int>{0});
    QCOMPARE(enabled, QList<bool>{false});
    modes.clear();
    enabled.clear();

    // The current mode while the gizmo is hidden: shown, only the enabled callback.
    view.setTransformMode(D3D11SceneWidget::Translate);
    QVERIFY(modes.isEmpty());
    QCOMPARE(enabled, QList<bool>{true});
    view.setTransformMode(D3D11SceneWidget::Translate);
    QCOMPARE(enabled.size(), 1);

    view.setTransformMode(D3D11SceneWidget::Rotate);
    QCOMPARE(modes, QList<int>{1});
    QCOMPARE(enabled.size(), 1);
    view.setTransformEnabled(false);
    QCOMPARE(enabled.last(), false);
    view.setTransformEnabled(false);
    QCOMPARE(enabled.size(), 2);
    QCOMPARE(view.transformMode(), D3D11SceneWidget::Rotate);
}

void TestSceneFrame::callbackSettersReportAtOnce()
{
    SceneProbe view;
    view.append(scene_test::plane(QStringLiteral("A")));
    view.selectObject(0);

    QList<bool> selection;
    view.setSelectionChangedCallback([&](bool has) { selection.append(has); });
    QCOMPARE(selection, QList<bool>{true});

    int sceneChanges = 0;
    view.setBatchUpdate(true);
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    QCOMPARE(sceneChanges, 0);
    view.setBatchUpdate(false);
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    QCOMPARE(sceneChanges, 1);

    QList<int> modes;
    view.setCameraViewModeChangedCallback([&](D3D11SceneWidget::CameraViewMode mode) { modes.append(mode); });
    QCOMPARE(modes, QList<int>{0});

    int states = 0;
    view.setTransformStateChangedCallback([&](const D3D11SceneWidget::TransformState &) { ++states; });
    QCOMPARE(states, 1);

    QList<int> changed;
    view.setObjectChangedCallback([&](int index) { changed.append(index); });
    view.notifyObjectChanged(&view.object(0));
    GuideObject stranger;
    view.notifyObjectChanged(&stranger);
    view.notifyObjectChanged(nullptr);
    QCOMPARE(changed, QList<int>{0});
}

void TestSceneFrame::droppedFilesReachBothCallbacks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString obj = dir.filePath(QStringLiteral("stage.OBJ"));
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(obj);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("v 0 0 0\n");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(png));
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
    }

    SceneProbe view;
    QList<QString> meshes, images;
    int meshCalls = 0, imageCalls = 0;
    view.setMeshFilesDroppedCallback([&](const QList<QString> &files) {
        ++meshCalls;
        meshes = files;
    });
    view.setImageFilesDroppedCallback([&](const QList<QString> &files) {
        ++imageCalls;
        images = files;
    });

    const auto drop = [&](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        view.drop(&event);
        return event.isAccepted();
    };
    QVERIFY(drop({QUrl::fromLocalFile(obj), QUrl::fromLocalFile(png), QUrl::fromLocalFile(png),
                  QUrl::fromLocalFile(text)}));
    QCOMPARE(meshCalls, 1);
    QCOMPARE(imageCalls, 1);
    QCOMPARE(meshes, QList<QString>{obj});
    QCOMPARE(images, QList<QString>{png});

    // Nothing usable: ignored, no callback.
    QVERIFY(!drop({QUrl::fromLocalFile(text), QUrl(QStringLiteral("https://example.com/a.png"))}));
    QCOMPARE(meshCalls + imageCalls, 2);
}

void TestSceneFrame::vertexListsUploadAndReadBack()
{
    gpu::Device device;
    QCOMPARE(gpu::createDevice(gpu::DriverType::Software, nullptr, &device), gpu::S_OK);

    SceneColorVertices colors;
    for (int i = 0; i < 6; ++i)
        colors.append(ColorVertex{float(i), float(i * 2), 0.5f, 1.0f, 0.0f, 0.25f, 1.0f});
    gpu::Buffer slot;
    int count = -1;
    uploadVertexList(device, colors, slot, count);
    QCOMPARE(count, 6);
    QCOMPARE(slot.desc().byteWidth, std::uint32_t(6 * 28));
    QCOMPARE(slot.desc().bindFlags, std::uint32_t(gpu::Bind::VertexBuffer));
    const std::vector<ColorVertex> back = readBuffer<ColorVertex>(device, slot, 6);
    QCOMPARE(back.size(), size_t(6));
    QCOMPARE(back[5].x, 5.0f);
    QCOMPARE(back[5].y, 10.0f);
    QCOMPARE(back[5].b, 0.25f);

    // An empty list releases what the slot held.
    const gpu::Buffer previous = slot;
    uploadVertexList(device, SceneColorVertices(), slot, count);
    QVERIFY(!slot);
    QCOMPARE(count, 0);
    QVERIFY(!tryUploadVertexList(device, SceneColorVertices(), slot));

    SceneTexturedVertices textured;
    textured.append(TexturedVertex{1, 2, 3, 0.25f, 0.75f});
    textured.append(TexturedVertex{4, 5, 6, 1.0f, 0.0f});
    textured.append(TexturedVertex{7, 8, 9, 0.5f, 0.5f});
    QVERIFY(tryUploadVertexList(device, textured, slot));
    QCOMPARE(slot.desc().byteWidth, std::uint32_t(3 * 20));
    const std::vector<TexturedVertex> tex = readBuffer<TexturedVertex>(device, slot, 3);
    QCOMPARE(tex[0].v, 0.75f);
    QCOMPARE(tex[2].z, 9.0f);

    // Without a device nothing is made and the slot is empty.
    uploadVertexList(gpu::Device(), colors, slot, count);
    QVERIFY(!slot);
    QCOMPARE(count, 0);
}

void TestSceneFrame::labelQuadsAndGridLines()
{
    gpu::Device device;
    QCOMPARE(gpu::createDevice(gpu::DriverType::Software, nullptr, &device), gpu::S_OK);

    QImage pixel(1, 1, QImage::Format_RGBA8888);
    pixel.fill(Qt::white);
    gpu::Buffer quad;
    uploadImageQuad(device, pixel, 1.0f, 2.0f, 0.5f, 0.25f, quad);
    QVERIFY(quad);
    QCOMPARE(quad.desc().byteWidth, std::uint32_t(80));
    const std::vector<TexturedVertex> v = readBuffer<TexturedVertex>(device, quad, 4);
    const float expected[4][5] = {{0.5f, 2.25f, 0.03f, 0, 0}, {1.5f, 2.25f, 0.03f, 1, 0},
                                  {0.5f, 1.75f, 0.03f, 0, 1}, {1.5f, 1.75f, 0.03f, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(v[size_t(i)].x, expected[i][0]);
        QCOMPARE(v[size_t(i)].y, expected[i][1]);
        QCOMPARE(v[size_t(i)].z, expected[i][2]);
        QCOMPARE(v[size_t(i)].u, expected[i][3]);
        QCOMPARE(v[size_t(i)].v, expected[i][4]);
    }
    uploadImageQuad(device, QImage(), 0, 0, 1, 1, quad);
    QVERIFY(!quad);
    uploadImageQuad(device, pixel, 0, 0, 1, 1, quad);
    uploadImageQuad(device, pixel, 0, 0, 0.0f, 1, quad);
    QVERIFY(!quad);

    std::vector<ColorVertex> triangles;
    GridQuadTarget grid{&triangles, true, 0.2f, 0.01f};
    grid.appendFloorLineQuad(0, 0, 5e-5f, 0, 1, 0, 0);
    QVERIFY(triangles.empty());
    grid.appendFloorLineQuad(0, 0, 2, 0, 1, 0.5f, 0);
    QCOMPARE(triangles.size(), size_t(6));
    for (const ColorVertex &vertex : triangles) {
        QCOMPARE(vertex.y, 0.01f);
        QVERIFY(scene_test::near(std::fabs(vertex.z), 0.1f));
        QCOMPARE(vertex.a, 1.0f);
        QCOMPARE(vertex.g, 0.5f);
    }
    // First triangle S+, E+, E-: the offset points along +z for a line along +x.
    QCOMPARE(triangles[0].x, 0.0f);
    QVERIFY(scene_test::near(triangles[0].z, 0.1f));
    QCOMPARE(triangles[1].x, 2.0f);
    QVERIFY(scene_test::near(triangles[2].z, -0.1f));

    grid.appendVerticalLineQuad(0, 0, 0, 3, 0, 0, 1);
    QCOMPARE(triangles.size(), size_t(12));
    for (size_t i = 6; i < 12; ++i) {
        QCOMPARE(triangles[i].z, 0.0f);
        QVERIFY(scene_test::near(std::fabs(triangles[i].x), 0.1f));
    }

    grid.enabled = false;
    grid.appendFloorLineQuad(0, 0, 3, 3, 1, 1, 1);
    QCOMPARE(triangles.size(), size_t(12));
}

QTEST_MAIN(TestSceneFrame)
#include "tst_scene_frame.moc"
