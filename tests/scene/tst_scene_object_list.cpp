// The object list of a 3D view: icon codes per kind and preset, visibility with undo,
// reordering with every stored index following its object, and the pictures objects show.
#include <QtTest>

#include "tests/scene/scene_guide_texture.h"
#include "tests/scene/scene_widget_probe.h"

using GuideObject = D3D11SceneWidget::GuideObject;
using scene_test::ofKind;
using scene_test::plane;

namespace {

QStringList names(SceneProbe &view)
{
    QStringList list;
    for (const GuideObject &object : view.objectList())
        list.append(object.name);
    return list;
}

} // namespace

class TestSceneObjectList : public QObject {
    Q_OBJECT
public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void iconCodes();
    void visibility();
    void refusedOrders_data();
    void refusedOrders();
    void reorderKeepsEveryIndexOnItsObject();
    void indexQueries();
    void objectPictures();
};

void TestSceneObjectList::iconCodes()
{
    SceneProbe view;
    view.addBox(QStringLiteral("Box"), 500, 500, 500, D3D11SceneWidget::BoxSourceCode);
    GuideObject mesh = ofKind(6, QStringLiteral("Mesh"));
    mesh.sourceFilePath = QStringLiteral("/show/stage.obj");
    view.append(mesh);
    view.addCamera(QStringLiteral("Cam"), 200, 100, D3D11SceneWidget::CameraSourceCode);
    // A box and an imported mesh are both kind 6; the source file path sets them apart, with 12
    // for a path and 8 for the box.
    QCOMPARE(view.objectListIconKinds(), (std::vector<int>{8, 12, 10}));

    SceneProbe all;
    for (int kind : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10})
        all.append(ofKind(kind, QStringLiteral("K%1").arg(kind)));
    bool GuideObject::*presets[] = {&GuideObject::isHorseshoe, &GuideObject::isLShape, &GuideObject::isDome,
                                    &GuideObject::isSphere, &GuideObject::isCirclePlane};
    for (auto preset : presets) {
        GuideObject object = ofKind(6, QStringLiteral("Preset"));
        object.sourceFilePath = QStringLiteral("ignored.obj"); // a preset flag wins over the file
        object.*preset = true;
        all.append(object);
    }
    GuideObject both = ofKind(6, QStringLiteral("Both"));
    both.isSphere = both.isDome = true; // tested in order: dome before sphere
    all.append(both);
    // Kind 11 gets no code: the 17 objects appended here give 16 entries, so a position in this
    // list matches an object index only while the kinds before it are known.
    all.append(ofKind(11, QStringLiteral("Unknown")));
    QCOMPARE(all.objectListIconKinds(), (std::vector<int>{0, 1, 2, 9, 10, 11, 13, 14, 15, 16, 3, 4, 5, 6, 7, 5}));
}

void TestSceneObjectList::visibility()
{
    SceneProbe view;
    view.append(plane(QStringLiteral("A")));
    view.append(plane(QStringLiteral("B")));
    int sceneChanges = 0;
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    // Installing the callback may already have called it, so the count starts here.
    sceneChanges = 0;

    // Three refusals that must leave the undo stack empty: object 1 is visible already, 2 is one
    // past the last of two objects, and -1 is no index.
    QVERIFY(!view.setObjectVisible(1, true));
    QVERIFY(!view.setObjectVisible(2, false));
    QVERIFY(!view.setObjectVisible(-1, false));
    QCOMPARE(view.undoCount(), 0);
    QVERIFY(view.setObjectVisible(1, false));
    QCOMPARE(view.objectVisibilityFlags(), (std::vector<bool>{true, false}));
    QCOMPARE(view.undoCount(), 1);
    QCOMPARE(sceneChanges, 1);
    QVERIFY(view.undo());
    QCOMPARE(view.objectVisibilityFlags(), (std::vector<bool>{true, true}));

    view.setShowObjects(false);
    // Object 0 is visible and in range, so the switched-off object display is what refuses the
    // call.
    QVERIFY(!view.setObjectVisible(0, false));
}

void TestSceneObjectList::refusedOrders_data()
{
    QTest::addColumn<std::vector<int>>("order");
    QTest::addColumn<bool>("hidden");
    // The orders are tried on three objects, whose valid indices are 0 to 2. "repeat" has the
    // right length and range but would put object 1 in twice and lose object 2; "out of range"
    // uses 3, the first index past the end.
    QTest::newRow("too short") << std::vector<int>{1, 0} << false;
    QTest::newRow("too long") << std::vector<int>{1, 0, 2, 3} << false;
    QTest::newRow("repeat") << std::vector<int>{1, 1, 0} << false;
    QTest::newRow("out of range") << std::vector<int>{3, 0, 1} << false;
    QTest::newRow("negative") << std::vector<int>{-1, 0, 1} << false;
    // A valid permutation that moves nothing is refused too, so it costs no undo step.
    QTest::newRow("identity") << std::vector<int>{0, 1, 2} << false;
    QTest::newRow("empty") << std::vector<int>{} << false;
    // The reorder test below accepts this same order, so here the refusal comes from the hidden
    // objects alone.
    QTest::newRow("hidden") << std::vector<int>{2, 0, 1} << true;
}

void TestSceneObjectList::refusedOrders()
{
    QFETCH(std::vector<int>, order);
    QFETCH(bool, hidden);
    SceneProbe view;
    for (const char *name : {"A", "B", "C"})
        view.append(plane(QString::fromLatin1(name)));
    view.setShowObjects(!hidden);
    QVERIFY(!view.reorderObjects(order));
    QCOMPARE(names(view), (QStringList{"A", "B", "C"}));
    QCOMPARE(view.undoCount(), 0);
}

void TestSceneObjectList::reorderKeepsEveryIndexOnItsObject()
{
    SceneProbe view;
    view.append(plane(QStringLiteral("A")));
    view.append(ofKind(3, QStringLiteral("Projector")));
    view.append(plane(QStringLiteral("C")));
    view.object(1).linkedSurfaceIndex = 2;
    view.object(0).linkedSurfaceIndex = 1;
    view.setSelection({0, 2}, 0);
    view.setCommentHandle(2, 1);
    view.grabDistanceEnd(1, 0);
    view.setGizmoHandle(3);
    int transformReports = 0;
    view.setTransformStateChangedCallback([&](const D3D11SceneWidget::TransformState &) { ++transformReports; });
    transformReports = 0;

    // An entry names the old index that moves to its position: old 2 goes to 0, old 0 to 1 and old
    // 1 to 2. Stored indices go through the inverse, so the selection {0, 2} becomes 1 and 0,
    // stored in ascending order, and the projector's link to C changes from 2 to 0.
    QVERIFY(view.reorderObjects({2, 0, 1}));
    QCOMPARE(names(view), (QStringList{"C", "A", "Projector"}));
    QCOMPARE(view.current(), 1);
    QCOMPARE(view.storedSelection(), (std::vector<int>{0, 1}));
    QCOMPARE(view.object(2).linkedSurfaceIndex, 0);
    QCOMPARE(view.object(1).linkedSurfaceIndex, 2);
    QCOMPARE(view.commentHandle().object, 0);
    // The grabbed gizmo handle is not carried over: the reorder resets it from 3 to 0.
    QCOMPARE(view.gizmoHandle(), 0);
    QCOMPARE(view.undoCount(), 1);
    QCOMPARE(transformReports, 1);

    // One undo puts the old order back, selection included.
    QVERIFY(view.undo());
    QCOMPARE(names(view), (QStringList{"A", "Projector", "C"}));
    QCOMPARE(view.object(1).linkedSurfaceIndex, 2);
    QCOMPARE(view.current(), 0);
}

void TestSceneObjectList::indexQueries()
{
    SceneProbe view;
    QCOMPARE(view.currentObjectIndex(), -1);
    QVERIFY(view.currentObjectName().isEmpty());
    view.append(ofKind(4, QStringLiteral("Cam")));
    view.append(plane(QStringLiteral("Wall")));
    view.append(ofKind(3, QStringLiteral("Proj")));
    view.object(2).visible = false;
    view.setSelection({1, 2}, 1);
    QCOMPARE(view.currentObjectName(), QStringLiteral("Wall"));
    // The argument is an index to leave out, and -1 leaves out none. The projector at 2 is listed
    // although it is hidden.
    QCOMPARE(view.projectorAndCameraIndices(-1), (std::vector<int>{0, 2}));
    QCOMPARE(view.projectorAndCameraIndices(0), (std::vector<int>{2}));
    view.objectList().pop_back(); // the stored selection now reaches past the end
    QCOMPARE(view.selectedObjectIndices(), (std::vector<int>{1}));
    // One object is left, so the current index 1 is past the end and reads as -1, although the
    // selection itself was not touched.
    view.objectList().pop_back();
    QCOMPARE(view.currentObjectIndex(), -1);
}

void TestSceneObjectList::objectPictures()
{
    SceneProbe view;
    view.resize(64, 64);
    view.show();
    // Direct3D may get ready some time after the window is exposed, and the shared guide below
    // needs the view's device, so both waits come first.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isDirect3DReady());

    // An asymmetric guide: the read-back must keep its rows and colours where they are.
    QImage guidePicture(6, 4, QImage::Format_RGBA8888);
    guidePicture.fill(QColor(10, 20, 30));
    // Red at the top left and blue at the bottom right reveal a flipped or mirrored read-back as
    // well as swapped red and blue channels.
    guidePicture.setPixelColor(0, 0, QColor(255, 0, 0));
    guidePicture.setPixelColor(5, 3, QColor(0, 0, 255));
    GuideObject guided = plane(QStringLiteral("Guide"));
    guided.kind = 0;
    guided.guideTexture = scene_test::sharedGuide(view.device(), guidePicture);
    QVERIFY(guided.guideTexture);
    const QImage read = view.objectImageRgba(guided);
    QCOMPARE(read.format(), QImage::Format_RGBA8888);
    QCOMPARE(read, guidePicture);

    // An own picture comes first, converted.
    GuideObject pictured = guided;
    // The guide texture stays set, so the size tells which source was used: 3 x 2 for the own
    // picture, 6 x 4 for the guide.
    pictured.image = QImage(3, 2, QImage::Format_RGB32);
    pictured.image.fill(Qt::green);
    const QImage own = view.objectImageRgba(pictured);
    QCOMPARE(own.format(), QImage::Format_RGBA8888);
    QCOMPARE(own.size(), QSize(3, 2));
    QCOMPARE(own.pixelColor(1, 1), QColor(Qt::green));

    QVERIFY(view.objectImageRgba(plane(QStringLiteral("Bare"))).isNull());
}

QTEST_MAIN(TestSceneObjectList)
#include "tst_scene_object_list.moc"
