// Live 3D View tabs captured into their stored records on the real window under Xvfb:
// the stored kind of every scene object, objects that cannot be stored and the look-through
// index that follows them, the stored source codes of textures, second layers and
// projections, the tab's projector-array properties and panel fields, the view flags that
// are always stored the same, the per-kind fields, and the collection of all views in tab
// order with its fallbacks.
#include <QtTest>

#include "tests/app/threedview_fixture.h"

#include "app/ThreeDViewTab.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/SceneObject.h"
#include "view3d/Guide3DViewJson.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTabBar>

using namespace threedview_test;
using W = D3D11SceneWidget;
using GuideObject = D3D11SceneWidget::GuideObject;

namespace {

// Stand-ins for source codes that only exist once the window has guide tabs.
constexpr int kSecondGuide = 1'000'001;
// resolvedCode swaps this for the id that addGuides read from the third tab before deleting it.
// The data functions run before a row has a window, so a row can only carry a marker. The markers
// must stay distinct from every real source code in the tables, because resolvedCode passes all
// other numbers through.
constexpr int kDeletedGuide = 1'000'002;
// The expected code of an object that is not stored.
constexpr int kLeftOut = 1'000'003;

// Says which one of the five shape flags kindCodes raises on its object. NoPreset leaves all five
// down, so the source code alone decides the stored kind.
enum Preset { NoPreset, Horseshoe, LShape, Dome, Sphere, CirclePlane };

// Plain pointers: the struct deletes nothing, and they are good only while the tabs live.
// deletedId is a bare number because the tab it came from no longer exists.
struct Guides {
    GuideTab *first = nullptr;
    GuideTab *second = nullptr;
    int deletedId = -1;
};

// Two guide tabs, and the id of a third that was deleted again.
Guides addGuides(MainWindow &window)
{
    // The order of the calls fixes the stored guide codes that the tables expect: "Front" is guide
    // 0 and "Side" is guide 1. Putting another guide before them would shift every expected guide
    // index.
    Guides guides;
    guides.first = addGuide(window, QStringLiteral("Front"));
    guides.second = addGuide(window, QStringLiteral("Side"));
    GuideTab *gone = addGuide(window, QStringLiteral("Gone"));
    // The id is derived from the tab itself, so it has to be read while the tab still exists.
    guides.deletedId = MainWindow::guideSourceId(gone);
    // removeTab takes the page out of the tab widget without deleting it, so the delete has to
    // follow.
    window.mainTabs->removeTab(window.mainTabs->indexOf(gone));
    delete gone;
    return guides;
}

// Turns a table's source code into the one the scene uses. For example, kSecondGuide becomes the
// id of "Side", while -2 comes back as -2.
int resolvedCode(int code, const Guides &guides)
{
    if (code == kSecondGuide)
        return MainWindow::guideSourceId(guides.second);
    if (code == kDeletedGuide)
        return guides.deletedId;
    return code;
}

// The reference points into the scene's object list. Adding another object may move the list's
// elements, so finish with the reference before the next add or fetch the object again.
GuideObject &addPlane(SceneProbe &scene, const QString &name)
{
    scene.addImagePlane(solidPicture(8, 4, Qt::darkCyan), name, 2000, 1000, W::PlaneSourceCode, 0.0f, true,
                        QString(), 0, 0);
    return scene.objectList().back();
}

// The same rule as for addPlane holds for the returned reference: it is good until the next object
// is added.
GuideObject &addProjector(SceneProbe &scene, const QString &name)
{
    scene.addProjector(name, 520, 260, W::ProjectorSourceCode);
    return scene.objectList().back();
}

} // namespace

// The tests that need a view set up objects or tab fields on a window of their own, capture them,
// and compare the record field by field. Most write the objects' fields directly instead of going
// through the user interface, so a row can hold combinations such as a box code with a sphere
// flag.
class TestThreeDViewCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The names are set before QSettings is constructed, because its
    // default constructor picks the store by organization and application name. Clearing that
    // store keeps values from an earlier run out of the windows built later.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("TarvolentGuideThreeDViewCaptureTest"));
        QSettings().clear();
    }

    // Capturing without a scene is allowed: the caller gets a record with valid false and no
    // objects, so valid has to be checked before the record is used.
    void nullSceneGivesAnInvalidRecord()
    {
        MainWindow window;
        const Guide3DViewSettings view = window.capture3DViewSettings(nullptr);
        QVERIFY(!view.valid);
        QVERIFY(view.objects.isEmpty());
    }

    // In each row, expected is a negative kind code, a guide's index among the guide tabs, or
    // kLeftOut when the object must be missing from the record. The pairs of a box code with a
    // shape flag show that the flag outranks the source code: a box with the horseshoe flag gives
    // -9, not the -8 of a plain box.
    void kindCodes_data()
    {
        QTest::addColumn<int>("sourceCode");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expected");
        const QString obj = QStringLiteral("/models/stage.obj");
        QTest::newRow("plane") << int(W::PlaneSourceCode) << int(NoPreset) << QString() << -2;
        QTest::newRow("cylinder wall") << int(W::CylinderWallSourceCode) << int(NoPreset) << QString() << -4;
        QTest::newRow("horseshoe") << int(W::HorseshoeSourceCode) << int(NoPreset) << QString() << -9;
        QTest::newRow("box code, horseshoe preset") << int(W::BoxSourceCode) << int(Horseshoe) << QString() << -9;
        QTest::newRow("box code, L shape preset") << int(W::BoxSourceCode) << int(LShape) << QString() << -18;
        QTest::newRow("L shape") << int(W::LShapeSourceCode) << int(NoPreset) << QString() << -18;
        QTest::newRow("box code, dome preset") << int(W::BoxSourceCode) << int(Dome) << QString() << -19;
        QTest::newRow("dome") << int(W::DomeSourceCode) << int(NoPreset) << QString() << -19;
        QTest::newRow("box code, sphere preset") << int(W::BoxSourceCode) << int(Sphere) << QString() << -20;
        QTest::newRow("box code, circle plane preset") << int(W::BoxSourceCode) << int(CirclePlane) << QString()
                                                       << -21;
        QTest::newRow("circle plane") << int(W::CirclePlaneSourceCode) << int(NoPreset) << QString() << -21;
        // The flag wins over a projector code as well: the result is -20, not the -3 of a
        // projector.
        QTest::newRow("projector code, sphere preset") << int(W::ProjectorSourceCode) << int(Sphere) << QString()
                                                       << -20;
        QTest::newRow("projector") << int(W::ProjectorSourceCode) << int(NoPreset) << QString() << -3;
        QTest::newRow("camera") << int(W::CameraSourceCode) << int(NoPreset) << QString() << -15;
        QTest::newRow("person") << int(W::PersonSourceCode) << int(NoPreset) << QString() << -5;
        QTest::newRow("box") << int(W::BoxSourceCode) << int(NoPreset) << QString() << -8;
        QTest::newRow("OBJ with a path") << int(W::ObjMeshSourceCode) << int(NoPreset) << obj << -6;
        // A mesh without a file name could not be loaded again, so the object is dropped. The DXF
        // and image rows below follow the same rule.
        QTest::newRow("OBJ without a path") << int(W::ObjMeshSourceCode) << int(NoPreset) << QString() << kLeftOut;
        QTest::newRow("DXF with a path") << int(W::DxfSourceCode) << int(NoPreset) << QStringLiteral("/p/f.dxf")
                                         << -12;
        QTest::newRow("DXF without a path") << int(W::DxfSourceCode) << int(NoPreset) << QString() << kLeftOut;
        QTest::newRow("image with a path") << int(W::ImageFileSourceCode) << int(NoPreset)
                                           << QStringLiteral("/p/poster.png") << -13;
        QTest::newRow("image without a path") << int(W::ImageFileSourceCode) << int(NoPreset) << QString()
                                              << kLeftOut;
        QTest::newRow("curve") << int(W::CurveSourceCode) << int(NoPreset) << QString() << -14;
        QTest::newRow("distance measure") << int(W::DistanceMeasureSourceCode) << int(NoPreset) << QString() << -10;
        QTest::newRow("comment") << int(W::CommentSourceCode) << int(NoPreset) << QString() << -11;
        // Expects 1 because a guide object is stored by the position of its tab among the guide
        // tabs, and "Side" is the second one, counted from zero. The live id itself is not stored.
        QTest::newRow("guide of the second guide tab") << kSecondGuide << int(NoPreset) << QString() << 1;
        QTest::newRow("guide whose tab is gone") << kDeletedGuide << int(NoPreset) << QString() << kLeftOut;
        // As an object's own source code, -5 matches no kind, so the object is left out. As a
        // texture or projection source the same number means a movie, as the sourceCodes rows
        // show.
        QTest::newRow("no kind") << -5 << int(NoPreset) << QString() << kLeftOut;
    }
    void kindCodes()
    {
        QFETCH(int, sourceCode);
        QFETCH(int, preset);
        QFETCH(QString, path);
        QFETCH(int, expected);
        MainWindow window;
        const Guides guides = addGuides(window);
        LiveView live = addLiveView(window);
        // One object whose identity alone is set: the stored kind depends on nothing else.
        live.scene->addBox(QStringLiteral("Thing"), 1000, 1000, 1000, W::BoxSourceCode);
        GuideObject &o = live.scene->object(0);
        // The box was added with a valid code of its own. From here on the row's code, path and
        // flags replace its identity, while its size and name stay those of a box.
        o.sourceCode = resolvedCode(sourceCode, guides);
        o.sourceFilePath = path;
        // The flags are written one by one from the same value, so at most one of them is true.
        o.isHorseshoe = preset == Horseshoe;
        o.isLShape = preset == LShape;
        o.isDome = preset == Dome;
        o.isSphere = preset == Sphere;
        o.isCirclePlane = preset == CirclePlane;

        const Guide3DViewSettings view = window.capture3DViewSettings(live.scene);
        QVERIFY(view.valid);
        // The early return keeps constFirst below from being called on an empty list.
        if (expected == kLeftOut) {
            QVERIFY(view.objects.isEmpty());
            return;
        }
        QCOMPARE(view.objects.size(), 1);
        QCOMPARE(view.objects.constFirst().guide_index, expected);
        QCOMPARE(view.objects.constFirst().name, QStringLiteral("Thing"));
    }

    // Follows five scene objects into three stored ones. Scene indices 0, 3 and 4 become 0, 1 and
    // 2; index 1 goes because its guide tab is gone, and index 2 because its file name is empty.
    // The look-through index counts stored objects, so projector 3 has to be stored as 1. Storing
    // the raw 3 would point past the end of the list.
    void objectsLeftOutMoveTheLookThroughIndex()
    {
        MainWindow window;
        const Guides guides = addGuides(window);
        LiveView live = addLiveView(window);
        SceneProbe &scene = *live.scene;
        scene.addImagePlane(solidPicture(8, 4, Qt::red), QStringLiteral("Front guide"), 2000, 1000,
                            MainWindow::guideSourceId(guides.first), 0.0f, false, QString(), 4, 3);
        // The id belongs to no open guide tab any more, so there is no tab index to store for this
        // object.
        scene.addImagePlane(solidPicture(8, 4, Qt::blue), QStringLiteral("Gone guide"), 2000, 1000,
                            guides.deletedId, 0.0f, false, QString(), 4, 3);
        scene.addMissingObjObject(QStringLiteral("/models/a.obj"), QStringLiteral("Placeholder"),
                                  W::ObjMeshSourceCode);
        scene.object(2).sourceFilePath.clear(); // an OBJ object that lost its file name
        // The projector comes after both dropped objects, so its index has to move by two. Placed
        // before them it would keep its index and the test would show nothing.
        addProjector(scene, QStringLiteral("P1"));
        scene.addMissingObjObject(QStringLiteral("/models/missing.obj"), QStringLiteral("Kept"),
                                  W::ObjMeshSourceCode);
        // The qualified name calls the base class's function itself, whatever SceneProbe declares
        // under the same name.
        scene.D3D11SceneWidget::lookThroughObject(3);
        QVERIFY(scene.lookingThrough());

        const Guide3DViewSettings view = window.capture3DViewSettings(&scene);
        QCOMPARE(view.objects.size(), 3);
        // This 0 is the tab index of "Front", not the object's place in the scene.
        QCOMPARE(view.objects.at(0).guide_index, 0);
        QCOMPARE(view.objects.at(1).guide_index, -3);
        QCOMPARE(view.objects.at(1).name, QStringLiteral("P1"));
        // A missing OBJ file is still stored with its path.
        QCOMPARE(view.objects.at(2).guide_index, -6);
        QCOMPARE(view.objects.at(2).obj_path, QStringLiteral("/models/missing.obj"));
        QCOMPARE(view.projector_camera_view_object_index, 1);

        // Without a look-through the index is -1, which cannot be mistaken for stored object 0.
        scene.leaveProjectorView();
        QCOMPARE(window.capture3DViewSettings(&scene).projector_camera_view_object_index, -1);
    }

    // Builds seven rows for each of the three slots plus two for switched-off textures. The
    // columns code, path, sender and ndi hold what the record must contain; source is what the
    // scene object holds. The two numberings differ: a Spout source is -2 in the scene and -7 in
    // the record.
    void sourceCodes_data()
    {
        QTest::addColumn<int>("slot"); // 0 main texture, 1 texture layer 2, 2 projection
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("ndi");
        const QString file = QStringLiteral("/media/clip.mp4");
        const QString spout = QStringLiteral("Stage Sender");
        const QString ndi = QStringLiteral("HOST (Cam 1)");
        for (int slot = 0; slot < 3; ++slot) {
            const char *name = slot == 0 ? "texture" : slot == 1 ? "layer 2" : "projection";
            // A movie is the one source whose stored code depends on the slot: -17 for a texture
            // or second layer, -18 for a projection.
            const int movie = slot == 2 ? -18 : -17;
            QTest::addRow("%s Spout", name) << slot << true << -2 << -7 << QString() << spout << QString();
            QTest::addRow("%s NDI", name) << slot << true << -4 << -16 << QString() << QString() << ndi;
            QTest::addRow("%s movie", name) << slot << true << -5 << movie << file << QString() << QString();
            // An image file has no code of its own in the record: it is stored as -1, and the path
            // beside it tells it from no source at all.
            QTest::addRow("%s image file", name) << slot << true << -3 << -1 << file << QString() << QString();
            QTest::addRow("%s guide", name) << slot << true << kSecondGuide << 1 << QString() << QString()
                                            << QString();
            // When the guide's tab is gone, a texture or layer falls back to -1 and keeps the file
            // path the object also carries. A projection in the same state stores no path.
            QTest::addRow("%s guide whose tab is gone", name)
                << slot << true << kDeletedGuide << -1 << (slot == 2 ? QString() : file) << QString() << QString();
            // A source of -1 gives the same outcome as a lost guide: textures and layers keep
            // their path, a projection drops it.
            QTest::addRow("%s none with a path", name)
                << slot << true << -1 << -1 << (slot == 2 ? QString() : file) << QString() << QString();
        }
        // With the switch off nothing travels. The source is still -5 and the path is still set on
        // the object, yet the record holds -1 and an empty path, not -17 and the file.
        QTest::newRow("texture off") << 0 << false << -5 << -1 << QString() << QString() << QString();
        QTest::newRow("layer 2 off") << 1 << false << -2 << -1 << QString() << QString() << QString();
    }
    // Fills one slot of one object with every possible name, then checks that the record holds
    // just those that belong to the row's source. Slots 0 and 1 sit on a plane; slot 2 needs a
    // projector, since a plane stores no projection.
    void sourceCodes()
    {
        QFETCH(int, slot);
        QFETCH(bool, enabled);
        QFETCH(int, source);
        QFETCH(int, code);
        QFETCH(QString, path);
        QFETCH(QString, sender);
        QFETCH(QString, ndi);
        MainWindow window;
        const Guides guides = addGuides(window);
        LiveView live = addLiveView(window);
        const QString file = QStringLiteral("/media/clip.mp4");
        const QString spout = QStringLiteral("Stage Sender");
        const QString adapter = QStringLiteral("GPU 1");
        const QString ndiName = QStringLiteral("HOST (Cam 1)");
        const int sceneValue = resolvedCode(source, guides);
        // Every name and the path are set whatever the source, so only the right ones may travel.
        GuideObject &o = slot == 2 ? addProjector(*live.scene, QStringLiteral("P")) : addPlane(*live.scene, QStringLiteral("Wall"));
        if (slot == 0) {
            // The assigned flag is the on/off switch of the main texture; the second layer uses
            // its active flag instead. A projection has no such switch here, and the rows for slot
            // 2 all have enabled true.
            o.textureAssigned = enabled;
            o.textureSource = sceneValue;
            o.textureFilePath = file;
            o.textureSpoutSender = spout;
            o.textureSpoutAdapter = adapter;
            o.textureNdiSource = ndiName;
            // Set to false for every row, so the check below can tell whether the switch travels
            // with a movie alone.
            o.textureMovieHardwareDecoding = false;
        } else if (slot == 1) {
            // The array counts from zero, so element 1 is what the record calls texture_layer_2.
            W::TextureLayer &layer = o.textureLayers[1];
            layer.active = enabled;
            layer.source = sceneValue;
            layer.filePath = file;
            layer.spoutSender = spout;
            layer.spoutAdapter = adapter;
            layer.ndiSource = ndiName;
        } else {
            o.projectorSource = sceneValue;
            o.projectorFilePath = file;
            o.projectorSpoutSender = spout;
            o.projectorSpoutAdapter = adapter;
            o.projectorNdiSource = ndiName;
        }

        const Guide3DViewSettings view = window.capture3DViewSettings(live.scene);
        QCOMPARE(view.objects.size(), 1);
        const Guide3DObjectSettings &stored = view.objects.constFirst();
        // The table has no adapter column because the adapter goes with the sender: it is expected
        // in the Spout rows and must be empty in the others, although the object has one in every
        // row.
        const QString adapterExpected = sender.isEmpty() ? QString() : adapter;
        if (slot == 0) {
            QCOMPARE(stored.texture_guide_index, code);
            QCOMPARE(stored.texture_file_path, path);
            QCOMPARE(stored.texture_spout_sender, sender);
            QCOMPARE(stored.texture_spout_adapter, adapterExpected);
            QCOMPARE(stored.texture_ndi_source, ndi);
            // The object says false in every row. Only the movie row, code -17, stores that; for
            // other sources the record holds true, the switch's neutral value.
            QCOMPARE(stored.texture_movie_hwaccel, code != -17);
            // Filling the texture must not leak into the projection fields, which stay at -1. The
            // second-layer branch makes the same check against the main texture.
            QCOMPARE(stored.projector_image_guide_index, -1);
        } else if (slot == 1) {
            const Guide3DTextureLayer2Settings &layer = stored.texture_layer_2;
            QCOMPARE(layer.guide_index, code);
            QCOMPARE(layer.file_path, path);
            QCOMPARE(layer.spout_sender_name, sender);
            QCOMPARE(layer.spout_adapter_name, adapterExpected);
            QCOMPARE(layer.ndi_source_name, ndi);
            QCOMPARE(stored.texture_guide_index, -1);
        } else {
            QCOMPARE(stored.projector_image_guide_index, code);
            QCOMPARE(stored.projector_image_file_path, path);
            QCOMPARE(stored.projector_spout_sender, sender);
            QCOMPARE(stored.projector_spout_adapter, adapterExpected);
            QCOMPARE(stored.projector_ndi_source, ndi);
        }
    }

    // The plane and the projector get identical projection fields, so any difference in the record
    // comes from the object's kind. The plane must come out with the neutral values: -1, empty
    // strings, mode 0 and an invalid colour.
    void projectionIsStoredForProjectorsAndCamerasOnly()
    {
        MainWindow window;
        LiveView live = addLiveView(window);
        addPlane(*live.scene, QStringLiteral("Wall"));
        addProjector(*live.scene, QStringLiteral("P"));
        // Set once both are there: adding an object may move the ones before it.
        for (GuideObject &o : live.scene->objectList()) {
            o.projectorSource = -5;
            o.projectorFilePath = QStringLiteral("/media/show.mp4");
            o.viewOutputMode = 2;
            o.viewOutputName = QStringLiteral("Out");
            o.projectorColor = QColor(10, 200, 30);
        }
        // Added after the loop so that the camera keeps its own source. It takes a Spout source
        // where the projector has a movie, which shows that both kinds go through the projection
        // codes.
        live.scene->addCamera(QStringLiteral("C"), 300, 260, W::CameraSourceCode);
        GuideObject &camera = live.scene->objectList().back();
        camera.projectorSource = -2;
        camera.projectorSpoutSender = QStringLiteral("Camera feed");
        // In order: target index, target name, vertex label, three world coordinates, two image
        // coordinates, and the enabled flag. The fractions are exact in binary, so 1.5 or 640.5
        // compares equal after a change between float and double. The flag is false so that a
        // dropped value would show.
        camera.calibrationMatches = {{2, QStringLiteral("Target"), QStringLiteral("v3"), 1.5f, 0.25f, -2.0f, 640.5f,
                                      360.25f, false}};
        camera.calibrationImageWidth = 1280;
        camera.calibrationImageHeight = 720;

        const Guide3DViewSettings view = window.capture3DViewSettings(live.scene);
        QCOMPARE(view.objects.size(), 3);
        const Guide3DObjectSettings &plane = view.objects.at(0);
        QCOMPARE(plane.projector_image_guide_index, -1);
        QVERIFY(plane.projector_image_file_path.isEmpty());
        QCOMPARE(plane.projector_view_output_mode, 0);
        QVERIFY(plane.projector_view_output_name.isEmpty());
        QVERIFY(!plane.projector_default_color.isValid());
        const Guide3DObjectSettings &projector = view.objects.at(1);
        QCOMPARE(projector.projector_image_guide_index, -18);
        QCOMPARE(projector.projector_image_file_path, QStringLiteral("/media/show.mp4"));
        QCOMPARE(projector.projector_view_output_mode, 2);
        QCOMPARE(projector.projector_view_output_name, QStringLiteral("Out"));
        QCOMPARE(projector.projector_default_color, QColor(10, 200, 30));
        // Compares with the live object rather than a fixed value: the flag has to be carried
        // over, whatever a new projector starts with.
        QVERIFY(projector.hasViewMeshSettings == live.scene->object(1).hasViewMeshSettings);
        const Guide3DObjectSettings &cam = view.objects.at(2);
        QCOMPARE(cam.guide_index, -15);
        // A camera's Spout source turns from -2 into -7, just as a projector's does.
        QCOMPARE(cam.projector_image_guide_index, -7);
        QCOMPARE(cam.projector_spout_sender, QStringLiteral("Camera feed"));
        QVERIFY(cam.projector_image_file_path.isEmpty());
        QCOMPARE(cam.matches.size(), 1);
        const ProjectorCalibrationMatchSettings &m = cam.matches.constFirst();
        QCOMPARE(m.target_index, 2);
        QCOMPARE(m.target_name, QStringLiteral("Target"));
        QCOMPARE(m.vertex_label, QStringLiteral("v3"));
        QCOMPARE(m.world_x, 1.5);
        QCOMPARE(m.world_z, -2.0);
        QCOMPARE(m.image_x, 640.5);
        QCOMPARE(m.image_y, 360.25);
        QVERIFY(!m.enabled);
        QCOMPARE(cam.image_width, 1280);
        QCOMPARE(cam.image_height, 720);
    }

    // Captures the same tab four times: untouched, with every field changed, and then with the
    // warp count and the title at their lower edges. The scene gets a title of its own so that the
    // last step can show which title counts.
    void tabPropertiesAndPanelFields()
    {
        MainWindow window;
        LiveView live = addLiveView(window);
        live.scene->setTitle(QStringLiteral("  Scene title "));
        ThreeDViewTabState &state = *live.page->state();

        // Never set by the projector-array dialog: the array defaults.
        Guide3DViewSettings view = window.capture3DViewSettings(live.scene);
        // A lens shift of 50 and a count of 1 are values of the record, not zeros from unset
        // properties. A missing property must therefore be told apart from one that is set to 0.
        QCOMPARE(view.resolution_width, 1920);
        QCOMPARE(view.resolution_height, 1200);
        QCOMPARE(view.lens_shift_y, 50.0);
        QCOMPARE(view.circle_radius, 3.0);
        QCOMPARE(view.height, 3.0);
        QCOMPARE(view.throw_ratio, 1.0);
        QCOMPARE(view.columns, 1);
        QVERIFY(!view.document_export_skipped);
        QCOMPARE(view.tarvolent_view_mesh_server_ip, QStringLiteral("127.0.0.1"));

        // These names are matched as strings at run time. A spelling that differs between the code
        // that sets a property and the code that reads it still compiles, and shows up only as a
        // default value in the record.
        live.page->setProperty("projectorArrayResolutionWidth", 3840);
        live.page->setProperty("projectorArrayResolutionHeight", 2160);
        live.page->setProperty("projectorArrayVerticalProjection", true);
        live.page->setProperty("projectorArrayFloorProjection", true);
        live.page->setProperty("projectorArrayCircle", true);
        live.page->setProperty("projectorArrayCircleRadius", 4.5);
        live.page->setProperty("projectorArrayCircleRotation", 30.0);
        live.page->setProperty("projectorArrayReferenceX", 1.25);
        live.page->setProperty("projectorArrayReferenceY", -0.5);
        live.page->setProperty("projectorArrayThrowRatio", 0.8);
        live.page->setProperty("projectorArrayColumns", 4);
        live.page->setProperty("projectorArrayRows", 2);
        live.page->setProperty("projectorArrayLensShiftX", 5.0);
        // An explicit 0 must survive as 0. Reading it as "not set" would bring back the default of
        // 50.
        live.page->setProperty("projectorArrayLensShiftY", 0.0);
        live.page->setProperty("projectorArrayHorizontalSpacing", 2.5);
        live.page->setProperty("projectorArrayVerticalSpacing", 1.5);
        live.page->setProperty("projectorArrayHeight", 6.0);
        live.page->setProperty("documentExportSkipped", true);
        // The spaces around the text are trimmed in the record, and this field takes precedence
        // over the title set on the scene above.
        state.panel.titleEdit->setText(QStringLiteral("  Hall A  "));
        state.selected.viewMeshServerAddressEdit->setText(QStringLiteral(" 10.0.0.5 "));
        // Nothing but spaces counts as empty after trimming, so the player address falls back to
        // the loopback default. The server address above is merely trimmed.
        state.selected.viewMeshPlayerAddressEdit->setText(QStringLiteral("   "));
        // The panel's own range hides the clamp; a wider one shows it.
        state.selected.viewMeshWarpSpin->setRange(0, 20);
        // The record limits the count to 1 through 8: 12 is stored as 8 here, and 0 is stored as 1
        // further down.
        state.selected.viewMeshWarpSpin->setValue(12);
        SavedCameraView saved;
        saved.name = QStringLiteral("Entrance");
        saved.focus_distance = 9.0;
        state.savedCameraViews = {saved};
        state.viewCalibrationSettings.projectorUpdate = false;

        view = window.capture3DViewSettings(live.scene);
        QCOMPARE(view.title, QStringLiteral("Hall A"));
        QCOMPARE(view.resolution_width, 3840);
        QCOMPARE(view.resolution_height, 2160);
        QVERIFY(view.vertical_projection);
        QVERIFY(view.floor_projection);
        QVERIFY(view.circle);
        QCOMPARE(view.circle_radius, 4.5);
        QCOMPARE(view.circle_rotation, 30.0);
        QCOMPARE(view.reference_x, 1.25);
        QCOMPARE(view.reference_y, -0.5);
        QCOMPARE(view.throw_ratio, 0.8);
        QCOMPARE(view.columns, 4);
        QCOMPARE(view.rows, 2);
        QCOMPARE(view.lens_shift_x, 5.0);
        QCOMPARE(view.lens_shift_y, 0.0);
        QCOMPARE(view.horizontal_spacing, 2.5);
        QCOMPARE(view.vertical_spacing, 1.5);
        QCOMPARE(view.height, 6.0);
        QVERIFY(view.document_export_skipped);
        QCOMPARE(view.tarvolent_view_mesh_server_ip, QStringLiteral("10.0.0.5"));
        QCOMPARE(view.tarvolent_view_mesh_player_ip, QStringLiteral("127.0.0.1"));
        QCOMPARE(view.tarvolent_view_mesh_server_port, 17779);
        QCOMPARE(view.tarvolent_view_mesh_warp, 8);
        QCOMPARE(view.camera_views.size(), 1);
        QCOMPARE(view.camera_views.constFirst().name, QStringLiteral("Entrance"));
        QVERIFY(!view.projector_calibration_settings.projectorUpdate);

        // The lower edge of the same limit. Zero is reachable only because the range of the spin
        // box was widened above.
        state.selected.viewMeshWarpSpin->setValue(0);
        QCOMPARE(window.capture3DViewSettings(live.scene).tarvolent_view_mesh_warp, 1);
        // An empty title edit replaces the scene's title too.
        state.panel.titleEdit->clear();
        // The scene still has its own title, but for a view on a tab the edit field decides even
        // when it is empty.
        QCOMPARE(window.capture3DViewSettings(live.scene).title, QString());
    }

    // The scene belongs to no tab page, so there are no properties or panel fields to read. The
    // capture must still succeed, with the objects from the scene, the array and panel values at
    // their defaults, and the title taken from the scene itself and trimmed.
    void sceneWithoutATabKeepsTheDefaults()
    {
        MainWindow window;
        SceneProbe scene;
        scene.setTitle(QStringLiteral(" Loose "));
        addProjector(scene, QStringLiteral("P"));
        const Guide3DViewSettings view = window.capture3DViewSettings(&scene);
        QVERIFY(view.valid);
        QCOMPARE(view.title, QStringLiteral("Loose"));
        QCOMPARE(view.lens_shift_y, 50.0);
        QCOMPARE(view.tarvolent_view_mesh_server_ip, QStringLiteral("127.0.0.1"));
        QCOMPARE(view.tarvolent_view_mesh_warp, 1);
        QVERIFY(view.camera_views.isEmpty());
        QCOMPARE(view.objects.size(), 1);
    }

    // Sets each view switch to a value that tells a copied one from a fixed one. Grid and snap
    // follow the scene; show_objects is stored as true although the scene hides its objects, and
    // the view's frustum switch is stored as false although the projector shows its own.
    void viewFlagsModesAndCamera()
    {
        MainWindow window;
        LiveView live = addLiveView(window);
        SceneProbe &scene = *live.scene;
        addProjector(scene, QStringLiteral("P")).showProjectorFrustum = true;
        scene.setShowObjects(false);
        scene.setGridVisible(false);
        scene.setSnapToObjects(true);
        scene.setTransformEnabled(true);
        scene.setTransformMode(W::Rotate);
        scene.setTransformSpace(1);
        W::CameraState camera;
        // The view mode is stored as a number, and Side must come out as 2.
        camera.viewMode = W::Side;
        camera.rotationX = 0.3f;
        camera.rotationY = -1.25f;
        camera.focusDistance = 7.5f;
        camera.targetX = 1.5f;
        camera.targetY = 0.75f;
        camera.targetZ = -2.25f;
        scene.setCameraState(camera);

        Guide3DViewSettings view = window.capture3DViewSettings(&scene);
        QVERIFY(view.show_objects);
        QVERIFY(!view.grid_visible);
        QVERIFY(view.snap);
        QVERIFY(!view.show_projector_frustum);
        QVERIFY(!view.show_obj_polygon_lines);
        QCOMPARE(view.transform_mode, 1);
        QCOMPARE(view.transform_space, 1);
        QCOMPARE(view.three_d_transform_version, 2);
        QCOMPARE(view.view_mode, 2);
        // The expected value is the float widened to double, because 0.3f is about 0.30000001 as a
        // double and comparing it with 0.3 would fail.
        QCOMPARE(view.view_rotation_x, double(0.3f));
        QCOMPARE(view.view_rotation_y, double(-1.25f));
        QCOMPARE(view.focus_distance, double(7.5f));
        QCOMPARE(view.target_x, double(1.5f));
        QCOMPARE(view.target_y, double(0.75f));
        QCOMPARE(view.target_z, double(-2.25f));
        // The object keeps its own frustum switch.
        QVERIFY(view.objects.constFirst().show_projector_frustum);

        // A second capture with other values shows that mode and space follow the scene: Rotate
        // gave 1 and Scale gives 2, while the space goes back from 1 to 0.
        scene.setTransformMode(W::Scale);
        scene.setTransformSpace(0);
        view = window.capture3DViewSettings(&scene);
        QCOMPARE(view.transform_mode, 2);
        QCOMPARE(view.transform_space, 0);
    }

    // Adds one object of each shape with numbers that differ from one another, so that two swapped
    // fields would show. Nothing is left out, so scene order and record order agree: index 2 is
    // the L shape, index 7 the projector.
    void perKindFields()
    {
        MainWindow window;
        LiveView live = addLiveView(window);
        SceneProbe &scene = *live.scene;
        scene.addCylinderWall(QStringLiteral("Round"), 2000, 2500, 90.0f, W::CylinderWallSourceCode);
        scene.object(0).cylinderArcLengthLock = true;
        // The same wall as the first except for the lock, which shows that the flag belongs to the
        // object and does not spread to its neighbour.
        scene.addCylinderWall(QStringLiteral("Free"), 2000, 2500, 90.0f, W::CylinderWallSourceCode);
        scene.addLShape(QStringLiteral("Corner"), 5000, 2800, 4000, 600, W::LShapeSourceCode, 0.0f, 2, 3, 12);
        scene.addDome(QStringLiteral("Sky"), 3000, 2000, W::DomeSourceCode, 0.0f, 40, 12);
        scene.addSphere(QStringLiteral("Ball"), 1500, 2500, W::SphereSourceCode, 0.0f, 30, 20, 10.0f, 300.0f, 5.0f,
                        170.0f);
        scene.addCirclePlane(QStringLiteral("Disc"), 2500, W::CirclePlaneSourceCode, 0.0f, 36, 8, 1, 500, 270.0f);
        scene.addHorseshoe(QStringLiteral("Shoe"), 8000, 3000, 5000, 900, W::HorseshoeSourceCode, 0.0f, 4, 5, 24);
        GuideObject &projector = addProjector(scene, QStringLiteral("P"));
        // The step is 10 in the scene and 40 in the record, so this field is not copied as it
        // stands.
        projector.pixelFootprint.sampleStepPixels = 10;
        projector.lensShiftY = 12.5f;

        const Guide3DViewSettings view = window.capture3DViewSettings(&scene);
        QCOMPARE(view.objects.size(), 8);
        QVERIFY(view.objects.at(0).wall_cylinder_arc_length_lock);
        QVERIFY(!view.objects.at(1).wall_cylinder_arc_length_lock);
        // Follows the lock one step further, into the JSON: a flag that reached the record but not
        // the JSON would be lost on saving.
        QVERIFY(guide3DViewSettingsToJson(view)
                    .value(QStringLiteral("objects")).toArray().at(0).toObject()
                    .value(QStringLiteral("wall_cylinder_arc_length_lock")).toBool());

        // Shapes share fields in the record. An L shape puts its line counts 2, 3 and 12 into the
        // horseshoe fields, its length of 5000 into box_width and its corner radius of 600 into
        // the cylinder radius. What a field means therefore depends on guide_index.
        const Guide3DObjectSettings &corner = view.objects.at(2);
        QCOMPARE(corner.guide_index, -18);
        QCOMPARE(corner.horseshoe_u_lines, 2);
        QCOMPARE(corner.horseshoe_v_lines, 3);
        QCOMPARE(corner.horseshoe_round_u_lines, 12);
        QCOMPARE(corner.box_width, 5000.0);
        QCOMPARE(corner.wall_cylinder_radius, 600.0);
        // The dome, sphere and disc use the box line counts instead of the horseshoe ones, and the
        // dome and disc keep their radius in the cylinder field.
        const Guide3DObjectSettings &dome = view.objects.at(3);
        QCOMPARE(dome.box_u_lines, 40);
        QCOMPARE(dome.box_v_lines, 12);
        QCOMPARE(dome.wall_cylinder_radius, 3000.0);
        const Guide3DObjectSettings &sphere = view.objects.at(4);
        QCOMPARE(sphere.box_u_lines, 30);
        QCOMPARE(sphere.box_v_lines, 20);
        QCOMPARE(sphere.sphere_u_start, 10.0);
        QCOMPARE(sphere.sphere_u_end, 300.0);
        QCOMPARE(sphere.sphere_v_start, 5.0);
        QCOMPARE(sphere.sphere_v_end, 170.0);
        const Guide3DObjectSettings &disc = view.objects.at(5);
        QCOMPARE(disc.box_u_lines, 36);
        QCOMPARE(disc.box_v_lines, 8);
        QCOMPARE(disc.circle_plane_mode, 1);
        QCOMPARE(disc.circle_plane_hole_radius, 500.0);
        QCOMPARE(disc.circle_plane_angle, 270.0);
        QCOMPARE(disc.wall_cylinder_radius, 2500.0);
        const Guide3DObjectSettings &shoe = view.objects.at(6);
        QCOMPARE(shoe.horseshoe_u_lines, 4);
        QCOMPARE(shoe.horseshoe_v_lines, 5);
        QCOMPARE(shoe.horseshoe_round_u_lines, 24);
        const Guide3DObjectSettings &p = view.objects.at(7);
        QCOMPARE(p.projector_pixel_footprint_sample_step_pixels, 40);
        QCOMPARE(p.lens_shift_y, 12.5);
        QCOMPARE(p.texture_guide_index, -1);
    }

    // The two rows are the two ways to the project state: writing a file, and building the state
    // without a file, as a test for changes does.
    void savesStoreTheActiveViewStateFirst_data()
    {
        QTest::addColumn<bool>("writeFile");
        QTest::newRow("save to a path") << true;
        QTest::newRow("change test") << false;
    }
    // The window keeps the transform settings of the active view itself, and the tab's state holds
    // older values until they are stored. Both routes have to store them first, or the saved
    // record would miss the latest change.
    void savesStoreTheActiveViewStateFirst()
    {
        QFETCH(bool, writeFile);
        QTemporaryDir dir;
        MainWindow window;
        // Answers the window's project questions in place of a message box, which would otherwise
        // wait for a click that never comes.
        window.askProjectQuestion = [](const MainWindow::ProjectQuestion &) { return QMessageBox::Ok; };
        LiveView live = addLiveView(window);
        window.set3DTransformMode(1);
        window.set3DTransformSpace(1);
        window.active3DView.guideTabIndex = 3;
        // Shows that setting the mode on the window has not reached the tab yet. Without this
        // check the comparisons at the end could pass without the save doing anything.
        QCOMPARE(live.page->state()->transformMode, -1);
        if (writeFile)
            QVERIFY(window.saveProjectToPath(dir.filePath(QStringLiteral("hall.tvp")), false));
        else
            window.serializeProjectState();
        QCOMPARE(live.page->state()->transformMode, 1);
        QCOMPARE(live.page->state()->transformSpace, 1);
        QCOMPARE(live.page->state()->guideTabIndex, 3);
    }

    // What the saved-view and document-export features rely on: a view's record applied to
    // another view and captured there again is the same record.
    void captureApplyCaptureGivesTheSameRecord()
    {
        QTemporaryDir dir;
        MainWindow window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GuideTab *guide = addGuide(window, QStringLiteral("Front"));
        // The preview is brought up to date before the shared texture is requested, and the check
        // below stops the test if there is no valid texture to place in the scene.
        guide->updatePreviewIfDirty();
        const QSharedPointer<SharedGuideTexture> texture = guide->sharedGuideTexture();
        QVERIFY(texture && texture->isValid());
        const int guideId = MainWindow::guideSourceId(guide);
        const QString poster = dir.filePath(QStringLiteral("poster.png"));
        // The poster is really written, so the image plane can be loaded again from its path. The
        // files named "gone" are never created; their paths must survive all the same.
        QVERIFY(solidPicture(40, 20, Qt::darkGreen).save(poster));
        const QString movie = dir.filePath(QStringLiteral("gone.mp4"));

        LiveView a = addLiveView(window);
        window.mainTabs->setCurrentWidget(a.page);
        SceneProbe &scene = *a.scene;
        // The order of the adds matters, because later lines use fixed positions: 2 is the
        // cylinder wall, 3 the horseshoe, 8 the projector, 9 the camera and 11 the box. There are
        // 17 objects in all.
        scene.addGuideImage(texture, QStringLiteral("Front"), 4000, 2500, guideId, 0.0f, false, 8, 5);
        scene.addImagePlane(solidPicture(40, 20, Qt::darkGreen), QStringLiteral("Poster"), 2000, 1000,
                            W::ImageFileSourceCode, 0.0f, false, poster, 0, 0);
        scene.addCylinderWall(QStringLiteral("Round"), 2000, 2500, 90.0f, W::CylinderWallSourceCode);
        GuideObject &round = scene.object(2);
        round.cylinderArcLengthLock = true;
        // Files that are gone keep their place in the record: a texture image and, below, a
        // projected movie and a projected image.
        round.textureAssigned = true;
        round.textureSourceActive = true;
        round.textureSource = -1;
        round.textureFilePath = dir.filePath(QStringLiteral("gone.png"));
        scene.addHorseshoe(QStringLiteral("Shoe"), 8000, 3000, 5000, 900, W::HorseshoeSourceCode, 0.0f, 4, 3, 24);
        // As above with the wall, the reference is used up before the next object is added.
        GuideObject &shoe = scene.objectList().back();
        shoe.textureAssigned = true;
        shoe.textureSourceActive = true;
        shoe.textureSource = -5;
        shoe.textureFilePath = dir.filePath(QStringLiteral("gone-texture.mp4"));
        shoe.textureMovieHardwareDecoding = false;
        scene.addLShape(QStringLiteral("Corner"), 5000, 2800, 4000, 600, W::LShapeSourceCode, 0.0f, 2, 2, 12);
        scene.addDome(QStringLiteral("Sky"), 3000, 2000, W::DomeSourceCode, 0.0f, 40, 12);
        scene.addSphere(QStringLiteral("Ball"), 1500, 2500, W::SphereSourceCode, 0.0f, 30, 20, 10.0f, 300.0f, 5.0f,
                        170.0f);
        scene.addCirclePlane(QStringLiteral("Disc"), 2500, W::CirclePlaneSourceCode, 0.0f, 36, 8, 1, 500, 270.0f);
        GuideObject &projector = addProjector(scene, QStringLiteral("P1"));
        projector.projectorSource = -5;
        projector.projectorFilePath = movie;
        scene.addCamera(QStringLiteral("Cam"), 300, 260, W::CameraSourceCode);
        scene.objectList().back().projectorSource = -3;
        scene.objectList().back().projectorFilePath = dir.filePath(QStringLiteral("gone.jpg"));
        scene.addPerson(QStringLiteral("Visitor"), 530, 1800, W::PersonSourceCode);
        scene.addBox(QStringLiteral("Crate"), 1200, 900, 600, W::BoxSourceCode);
        GuideObject &crate = scene.objectList().back();
        crate.textureAssigned = true;
        crate.textureSourceActive = true;
        // The object holds the live guide id together with the texture it shows. The record keeps
        // neither and stores the tab index, 0 for "Front".
        crate.textureSource = guideId;
        crate.guideTexture = texture;
        scene.addDistanceMeasure(QStringLiteral("Span"), 3000, W::DistanceMeasureSourceCode);
        scene.addAnnotationComment(QStringLiteral("Note"), QStringLiteral("Check the rigging"), W::CommentSourceCode);
        scene.addBezierCurve(QStringLiteral("Path"), W::CurveSourceCode);
        scene.addMissingObjObject(QStringLiteral("/models/stage.obj"), QStringLiteral("Stage"), W::ObjMeshSourceCode);
        scene.addMissingDxfObject(QStringLiteral("/plans/floor.dxf"), QStringLiteral("Plan"), W::DxfSourceCode);
        D3D11SceneWidget::CurvePoint p0, p1;
        p0.anchor = {-1.0f, 0.0f, 0.0f};
        p0.outHandle = {-0.5f, 0.0f, 0.5f};
        p1.anchor = {1.0f, 0.0f, 0.0f};
        p1.handlesLinear = true;
        // Fetched again by position because two objects came after the curve. With 17 objects, 17
        // - 3 gives index 14, which is "Path".
        GuideObject &curve = scene.object(int(scene.objectList().size()) - 3);
        curve.curvePoints = {p0, p1};
        curve.curveExtrude = 500.0f;
        // The bounds follow from the points and the extrusion, so they are fitted after both have
        // been set.
        curve.fitCurveBounds();
        scene.setGridVisible(false);
        a.page->setProperty("projectorArrayColumns", 3);
        a.page->state()->panel.titleEdit->setText(QStringLiteral("Hall"));
        SavedCameraView saved;
        saved.name = QStringLiteral("Entrance");
        a.page->state()->savedCameraViews = {saved};
        // Index 8 is the projector "P1". No object is left out here, so the record has to hold the
        // same 8.
        scene.D3D11SceneWidget::lookThroughObject(8);
        // New objects differ from rebuilt ones where a rebuild sets values of its own: the
        // heat-map opacity, the projection switch of objects that project nothing, the view's
        // endpoint on every projector and camera, the texture switch of a person and the
        // dimensions of a curve. Start from those.
        for (GuideObject &o : scene.objectList()) {
            o.pixelFootprint.heatmapOpacity = 1.0f;
            // Everything that is neither a projector nor a camera gets its projection switch
            // turned off, which is the state a rebuild leaves it in.
            if (o.kind == 3 || o.kind == 4)
                o.hasViewMeshSettings = true;
            else
                o.projectionVisible = false;
            if (o.kind == 5)
                o.textureVisible = true;
            if (o.kind == 8)
                o.showDimensions = false;
        }

        const Guide3DViewSettings first = window.capture3DViewSettings(&scene);
        // Guards the rest of the test: if an object were left out of the first record, it would be
        // missing from both sides and the comparison would still pass.
        QCOMPARE(first.objects.size(), int(scene.objectList().size()));
        QCOMPARE(first.projector_camera_view_object_index, 8);
        QCOMPARE(first.objects.at(2).texture_guide_index, -1);
        QCOMPARE(first.objects.at(2).texture_file_path, dir.filePath(QStringLiteral("gone.png")));
        QCOMPARE(first.objects.at(3).texture_guide_index, -17);
        QVERIFY(!first.objects.at(3).texture_movie_hwaccel);
        QCOMPARE(first.objects.at(8).projector_image_guide_index, -18);
        // The camera's missing image stays -1 with its path, in contrast to the projector's
        // missing movie, which keeps the code -18.
        QCOMPARE(first.objects.at(9).projector_image_guide_index, -1);
        QCOMPARE(first.objects.at(9).projector_image_file_path, dir.filePath(QStringLiteral("gone.jpg")));
        QCOMPARE(first.objects.at(11).texture_guide_index, 0);

        LiveView b = addLiveView(window);
        window.mainTabs->setCurrentWidget(b.page);
        // apply3DViewSettings takes no scene, so the new view has to be the active one before the
        // call. The result is then read from that view's scene.
        window.activate3DViewTab(b.page);
        window.apply3DViewSettings(first);
        const Guide3DViewSettings second = window.capture3DViewSettings(b.scene);

        // The records are compared as JSON, so new fields join the comparison as soon as they are
        // written there, with no change to this test.
        const QJsonObject before = guide3DViewSettingsToJson(first);
        const QJsonObject after = guide3DViewSettingsToJson(second);
        const QJsonArray beforeObjects = before.value(QStringLiteral("objects")).toArray();
        const QJsonArray afterObjects = after.value(QStringLiteral("objects")).toArray();
        QCOMPARE(afterObjects.size(), beforeObjects.size());
        for (qsizetype i = 0; i < beforeObjects.size(); ++i) {
            const QJsonObject x = beforeObjects.at(i).toObject();
            const QJsonObject y = afterObjects.at(i).toObject();
            // Goes through the fields one by one so that a failure names the object and the key.
            // The loop sees only keys of the first record; a key that exists in the second alone
            // is caught by the whole comparison at the end.
            for (auto it = x.begin(); it != x.end(); ++it) {
                QVERIFY2(y.value(it.key()) == it.value(),
                         qPrintable(QStringLiteral("object %1 (%2): %3")
                                        .arg(i)
                                        .arg(x.value(QStringLiteral("name")).toString(), it.key())));
            }
        }
        for (auto it = before.begin(); it != before.end(); ++it) {
            // The object list is skipped because it was compared above, where the message can name
            // the object.
            if (it.key() != QLatin1String("objects"))
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        }
        QCOMPARE(after, before);
    }

    // The views are created as A, then B, with a guide tab between them. After B moves to the
    // front, the tab order is B, A, guide, so the result has to follow the tabs rather than the
    // order of creation, and the guide tab adds no record.
    void collectFollowsTheTabOrder()
    {
        MainWindow window;
        LiveView a = addLiveView(window);
        a.scene->setTitle(QStringLiteral("A"));
        addGuide(window);
        LiveView b = addLiveView(window);
        b.scene->setTitle(QStringLiteral("B"));
        // The scene titles set above are not enough, because an empty title field would replace
        // them in the record.
        a.page->state()->panel.titleEdit->setText(QStringLiteral("A"));
        b.page->state()->panel.titleEdit->setText(QStringLiteral("B"));
        window.mainTabs->tabBar()->moveTab(window.mainTabs->indexOf(b.page), 0);

        QList<Guide3DViewSettings> views = window.collect3DViewSettings();
        QCOMPARE(views.size(), 2);
        QCOMPARE(views.at(0).title, QStringLiteral("B"));
        QCOMPARE(views.at(1).title, QStringLiteral("A"));

        // A view being created is not a page yet: with no view on the tab widget it is
        // still collected.
        MainWindow other;
        // The second argument keeps the page off the tab widget, so walking the tabs alone would
        // find no view here.
        LiveView loose = addLiveView(other, false);
        loose.page->state()->panel.titleEdit->setText(QStringLiteral("Loose"));
        views = other.collect3DViewSettings();
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.constFirst().title, QStringLiteral("Loose"));
    }

    // Sets up the sources from the weakest to the strongest without clearing any: nothing, one
    // pending record, a pending list, and a live view. Each step has to hide the one before it.
    void collectFallsBackToThePendingRecords()
    {
        MainWindow window;
        QVERIFY(window.collect3DViewSettings().isEmpty());

        Guide3DViewSettings pending;
        pending.valid = true;
        pending.title = QStringLiteral("Read from the file");
        window.pendingThreeDViewSettings = pending;
        // The flag goes with the single record. The list below is filled without a flag of its
        // own.
        window.hasPendingThreeDViewSettings = true;
        QList<Guide3DViewSettings> views = window.collect3DViewSettings();
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.constFirst().title, QStringLiteral("Read from the file"));

        Guide3DViewSettings second = pending;
        second.title = QStringLiteral("Second");
        // The single record is still set, yet the result holds two entries and not three: a list
        // that is not empty replaces it instead of adding to it.
        window.pendingThreeDViewSettingsList = {pending, second};
        views = window.collect3DViewSettings();
        QCOMPARE(views.size(), 2);
        QCOMPARE(views.at(1).title, QStringLiteral("Second"));

        // Once a view lives, it alone counts.
        LiveView live = addLiveView(window);
        live.page->state()->panel.titleEdit->setText(QStringLiteral("Live"));
        views = window.collect3DViewSettings();
        // Both pending sources are still filled, so a result of one record shows that they are
        // ignored and not merged with the live view.
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.constFirst().title, QStringLiteral("Live"));
    }
};

int main(int argc, char **argv)
{
    // Has to run before the QApplication is constructed, which is why this main is written out in
    // full.
    gpu::prepareApplication();
    QApplication application(argc, argv);
    TestThreeDViewCapture test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threedviewcapture.moc"
