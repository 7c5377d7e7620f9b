// Objects of a 3D view: the selection and its selection-wide flags, the clipboard copy,
// the transform state of one object or a group about its pivot with the projector optics,
// the object operations (delete, duplicate, paste, remove, clear), the factories of every
// kind with their clamps and names, and the labels and cards painted for objects.
#include <QtTest>

#include "guide/SourceCard.h"
#include "scene/core/SceneObjectFiles.h"
#include "scene/live/LiveTextureSources.h"
#include "scene/render/ObjectLabels.h"
#include "tests/scene/card_compare.h"
#include "tests/scene/scene_widget_probe.h"

#include <QImageReader>
#include <QTemporaryDir>

using GuideObject = D3D11SceneWidget::GuideObject;
using TransformState = D3D11SceneWidget::TransformState;
using Vector3 = D3D11SceneWidget::Vector3;
using scene_test::near;
using scene_test::ofKind;
using scene_test::plane;

namespace {

constexpr float kPi = 3.14159265f;

// A scene of n planes named P0, P1, ... at x = 0, 1, 2, ...
void fill(SceneProbe &view, int n)
{
    for (int i = 0; i < n; ++i)
        view.append(plane(QStringLiteral("P%1").arg(i), float(i)));
}

QStringList names(SceneProbe &view)
{
    QStringList list;
    for (const GuideObject &object : view.objectList())
        list.append(object.name);
    return list;
}

// Creates a real vertex buffer of 28 bytes, seven zero floats, on the given device. The initial
// data lives on the stack, which is enough because Direct3D copies it while the buffer is created.
gpu::Buffer someBuffer(const gpu::Device &device)
{
    const float data[7] = {};
    gpu::BufferDesc desc;
    desc.byteWidth = sizeof(data);
    desc.bindFlags = gpu::Bind::VertexBuffer;
    const gpu::SubresourceData initial{data, 0, 0};
    gpu::Buffer buffer;
    device.createBuffer(desc, &initial, &buffer);
    return buffer;
}

} // namespace

// The slots build their own probes, so no scene state passes from one test to the next; the one
// thing they share is the device below. QObject parentage is not used for the probes, which end
// with their slot.
class TestSceneObjects : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this hook before it constructs the application object, so setup that has to
    // come ahead of QApplication belongs here and not in initTestCase.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void selectionKeepsValidIndicesInOrder();
    void selectionCallbacksAndPivot();
    void selectionWideQueries();
    void selectionWideSetters();
    void copySelectionLeavesGpuStateBehind();
    void transformStateOfOneObject();
    void groupMovesTurnsAndScalesAboutItsPivot();
    void groupOptics();
    void resetTransforms();
    void throwDistanceAndFocalLength();
    void deleteRelinksProjectors();
    void duplicateNamesAndGuideImages();
    void pasteNamesAndCalibrationTargets();
    void removeAndClear();
    void displayNames();
    void factoriesClampAndName();
    void factoriesRecordOneUndoStepAndSelect();
    void guideImageAndPictureFactories();
    void curveFactoryStartsDrawing();
    void boxSettingsReadBack();
    void sizeLabels();
    void infoCardsAndPlaceholders();
    void lensShiftCaptionsStayInside();
    void infoCardThrowRatioIsClamped();
    void imageFilesKeepTheAllocationLimit();

private:
    // A software device independent of any view. It supplies the vertex buffer for the clipboard
    // test and the shared texture for the guide image factory, so neither test has to show a
    // window first.
    gpu::Device m_device;
};

// Qt Test runs this once before the other slots and skips them if it fails, so they can use
// m_device without checking it.
void TestSceneObjects::initTestCase()
{
    QCOMPARE(gpu::createDevice(gpu::DriverType::Software, nullptr, &m_device), gpu::S_OK);
}

void TestSceneObjects::selectionKeepsValidIndicesInOrder()
{
    SceneProbe view;
    fill(view, 6);
    struct Case {
        std::vector<int> given;
        int current;
        std::vector<int> stored;
        int storedCurrent;
    };
    // With six objects the valid indices are 0 to 5. Kept indices stay in the order given and are
    // not sorted: 3 comes before 1 in the first two rows. In the last row nothing in the list is
    // valid, yet a valid current index is enough to form a selection of its own.
    const Case cases[] = {
        {{3, 1, 3, 7}, 5, {3, 1, 5}, 5}, // duplicates and 7 dropped, current appended
        {{3, 1, 3, 7}, 9, {3, 1}, 1},    // an invalid current: the last kept index
        {{2, 4}, 2, {2, 4}, 2},
        {{}, -1, {}, -1},
        {{-1, 8}, 0, {0}, 0},
    };
    for (const Case &c : cases) {
        // The rows run on one view, so a call has to replace the selection left by the row before
        // it; the empty row proves that it can also be cleared this way.
        view.setSelection(c.given, c.current);
        QCOMPARE(view.storedSelection(), c.stored);
        QCOMPARE(view.current(), c.storedCurrent);
        QCOMPARE(view.hasSelectedObjects(), !c.stored.empty());
    }

    // Hidden objects: no index is valid.
    view.setShowObjects(false);
    // The index exists, but with the object display off it selects nothing, and the queries below
    // must agree on that: no selection, index -1 and a null pointer.
    view.selectObject(0);
    QVERIFY(!view.hasSelectedObjects());
    QCOMPARE(view.current(), -1);
    QVERIFY(!view.hasCurrentObject());
    QVERIFY(view.currentObject() == nullptr);
}

void TestSceneObjects::selectionCallbacksAndPivot()
{
    SceneProbe view;
    fill(view, 4);
    QList<bool> calls;
    int states = 0;
    view.setSelectionChangedCallback([&](bool has) { calls.append(has); });
    view.setTransformStateChangedCallback([&](const TransformState &) { ++states; });
    // Whatever the callbacks reported while they were being installed is dropped, so the counts
    // below belong to the selection calls alone.
    calls.clear();
    states = 0;

    view.setSelection({1, 3}, 3);
    QCOMPARE(calls, QList<bool>{true});
    QVERIFY(view.pivotCached());
    // Centre of the two planes' bounds: x from 0.5 to 3.5.
    QVERIFY(near(view.pivot().x, 2.0f));
    // For a group the transform state reports the pivot as its position and starts with a rotation
    // of zero, whatever the single objects have.
    QVERIFY(near(view.transformState().positionX, 2.0f));
    QCOMPARE(view.transformState().rotationY, 0.0f);

    view.setSelection({1, 3}, 3); // unchanged: no callback
    QCOMPARE(calls.size(), 1);
    view.setSelection({3, 1}, 3); // another order is a change
    QCOMPARE(calls.size(), 2);

    // A single object needs no group pivot, so the cached one is dropped. The position now comes
    // from P2 itself, which happens to stand at the same x = 2.
    view.selectObject(2);
    QVERIFY(!view.pivotCached());
    QCOMPARE(view.transformState().positionX, 2.0f);
    view.selectObject(-1);
    QCOMPARE(calls.last(), false);
    // A lower bound on purpose of the check: at least the group, the single object and the empty
    // selection are reported, while further reports are allowed.
    QVERIFY(states >= 3);
}

void TestSceneObjects::selectionWideQueries()
{
    SceneProbe view;
    // Without a selection the two queries differ: no dimension line is available, but the flags
    // that say which lines are switched on read true. The other queries fall back to neutral
    // values, 1 for thickness and opacity and an invalid colour for the mesh.
    const D3D11SceneWidget::DimensionFlags none = view.selectionDimensionAvailability();
    QVERIFY(!none.width && !none.height && !none.depth && !none.radius && !none.circumference && !none.distance);
    const D3D11SceneWidget::DimensionFlags all = view.selectionDimensionFlags();
    QVERIFY(all.width && all.height && all.depth && all.radius && all.circumference && all.distance);
    QCOMPARE(view.selectionWireframeThickness(), 1.0f);
    QCOMPARE(view.currentObjectOpacity(), 1.0f);
    QVERIFY(!view.selectionMeshColor().isValid());

    // A plane and a curve without extrusion offer the height line in either order.
    view.append(plane(QStringLiteral("Plane")));
    GuideObject curve = ofKind(8, QStringLiteral("Curve"));
    curve.curveExtrude = 0.0f;
    view.append(curve);
    // The last index of the order is the current object. Trying both orders shows that the offer
    // is gathered over the whole selection and does not depend on which object is current.
    for (const std::vector<int> &order : {std::vector<int>{0, 1}, std::vector<int>{1, 0}}) {
        view.setSelection(order, order.back());
        const D3D11SceneWidget::DimensionFlags offered = view.selectionDimensionAvailability();
        QVERIFY(offered.width && offered.height && offered.depth);
        QVERIFY(!offered.radius && !offered.distance);
    }

    // Shading: false as soon as one admitted object hides it; comments are not admitted.
    GuideObject comment = ofKind(10, QStringLiteral("Note"));
    comment.showShading = false;
    view.append(comment);
    // The comment is the current object and has its shading off, but it is left out of the vote,
    // so the plane alone decides and the answer is true.
    view.setSelection({0, 2}, 2);
    QVERIFY(view.isSelectionShadingVisible());
    view.object(0).showShading = false;
    QVERIFY(!view.isSelectionShadingVisible());
    // This asks whether an object that can be shaded is selected, not whether its shading is on,
    // so it stays true after the plane's flag was cleared.
    QVERIFY(view.hasSelectedShadedObject());

    // Horizontal plane: its normal within 45 degrees of vertical.
    view.selectObject(0);
    QVERIFY(!view.isCurrentPlaneHorizontal());
    // A quarter turn about x tips the plane's normal from the horizontal z axis to the vertical,
    // well inside the 45 degree limit.
    view.object(0).rotationX = -kPi / 2.0f;
    QVERIFY(view.isCurrentPlaneHorizontal());
}

void TestSceneObjects::selectionWideSetters()
{
    SceneProbe view;
    view.append(plane(QStringLiteral("A")));
    view.append(plane(QStringLiteral("B"), 2.0f));
    view.append(ofKind(9, QStringLiteral("Distance")));
    view.setSelection({0, 1, 2}, 0);

    // Object 2 differs from the clamped target, 1.5 cut to 1, so the call counts as a change
    // although object 0 is the current one. The comparison has to cover the whole selection, or
    // this would be reported as nothing to do.
    view.object(2).objectOpacity = 0.5f;
    QVERIFY(view.setObjectOpacity(1.5f));
    QCOMPARE(view.object(2).objectOpacity, 1.0f);
    QCOMPARE(view.undoCount(), 1);
    QVERIFY(view.setObjectOpacity(0.4f));
    QCOMPARE(view.undoCount(), 2);
    // The step from 0.4 to 0.40005 is too small to count: the value stays at 0.4 and no undo step
    // is recorded. A slider that reports tiny differences therefore doesn't fill the undo stack.
    QVERIFY(!view.setObjectOpacity(0.40005f));
    QCOMPARE(view.object(1).objectOpacity, 0.4f);
    QCOMPARE(view.undoCount(), 2);

    // Wireframe thickness: only for objects that draw a wireframe, clamped to 1..32.
    view.object(0).wireframeThickness = 3.0f;
    // Zero is raised to 1 before it is compared. The first call takes object 0 from 3 to 1 and is
    // a change; the second asks for the same clamped value and is refused.
    QVERIFY(view.setWireframeThickness(0.0f));
    QCOMPARE(view.object(0).wireframeThickness, 1.0f);
    QVERIFY(!view.setWireframeThickness(0.0f));

    // Wireframe visibility records no undo step; an equal mesh colour changes nothing.
    const int steps = view.undoCount();
    view.setWireframeVisible(true);
    QVERIFY(view.object(0).showWireframe && view.object(1).showWireframe);
    QCOMPARE(view.undoCount(), steps);
    view.object(0).pivotBottomCenter = true; // planes standing on the floor take a colour
    view.object(1).pivotBottomCenter = true;
    QVERIFY(view.setMeshColor(QColor(10, 20, 30)));
    QCOMPARE(view.undoCount(), steps + 1);
    QVERIFY(!view.setMeshColor(QColor(10, 20, 30)));
    QCOMPARE(view.undoCount(), steps + 1);
    QCOMPARE(view.selectionMeshColor(), QColor(10, 20, 30));

    int sceneChanges = 0;
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    sceneChanges = 0;
    // Three objects are hidden by one call, and the scene is reported once for the call, not once
    // per object.
    view.setSelectedObjectsVisible(false);
    QCOMPARE(sceneChanges, 1);
    QVERIFY(!view.isAnySelectedObjectVisible());
    QVERIFY(!view.areSelectedObjectsVisible());

    D3D11SceneWidget::DimensionFlags flags;
    flags.height = false;
    view.setDimensionFlags(flags);
    // The flags are written into the selected objects themselves, here seen on object 2, and the
    // selection-wide query reads them back from there.
    QVERIFY(!view.object(2).showHeightDimension);
    QVERIFY(!view.selectionDimensionFlags().height);

    view.setShowObjects(false);
    // The selection was valid a moment ago; switching the object display off leaves the setter no
    // valid index to work on, so it returns false.
    QVERIFY(!view.setObjectOpacity(0.1f));
}

void TestSceneObjects::copySelectionLeavesGpuStateBehind()
{
    SceneProbe view;
    fill(view, 5);
    // Object 4 gets real GPU state to lose. The checks further down need both sides: the copy must
    // have no buffer and a count of zero, and the object in the scene must still have its buffer.
    view.object(4).surfaceVertexBuffer = someBuffer(m_device);
    view.object(4).surfaceVertexCount = 1;
    GuideObject &projector = view.object(2);
    projector.kind = 3;
    ProjectorCalibrationMatch match;
    match.targetIndex = 4;
    projector.calibrationMatches.push_back(match);

    // The selection is given as 4, 2, but the payload is ordered by scene index. currentIndex
    // counts within the payload: the current object 4 is its second entry, so it reads 1, not 4.
    view.setSelection({4, 2}, 4);
    const D3D11SceneWidget::ClipboardCopy copy = view.copySelection();
    QCOMPARE(copy.objectCount, qsizetype(2));
    QVERIFY(copy.payload);
    QCOMPARE(copy.payload->sourceIndices, (std::vector<int>{2, 4}));
    QCOMPARE(copy.payload->currentIndex, 1);
    QCOMPARE(copy.payload->sourceWidget, &view);
    QVERIFY(!copy.payload->objects[1].surfaceVertexBuffer);
    QCOMPARE(copy.payload->objects[1].surfaceVertexCount, 0);
    QVERIFY(view.object(4).surfaceVertexBuffer); // the scene keeps its own
    // A match that named its target by index only now names it.
    QCOMPARE(copy.payload->objects[0].calibrationMatches[0].targetName, QStringLiteral("P4"));

    // With nothing selected the copy carries a null payload, which callers can test before they
    // try to paste.
    view.selectObject(-1);
    QVERIFY(!view.copySelection().payload);
}

void TestSceneObjects::transformStateOfOneObject()
{
    SceneProbe view;
    GuideObject p;
    p.kind = 3;
    view.append(p);
    view.selectObject(0);

    // The state is read first and then altered, so fields that are not set below keep the object's
    // own values. Several fields get values outside their range; the checks after the call show
    // the limits they are brought to.
    TransformState state = view.transformState();
    state.positionX = 1.5f;
    state.scaleX = 2.0f;
    state.scaleY = 1000.0f;
    state.scaleZ = 1.0f;
    state.throwRatio = 50.0f;
    state.lensShiftX = -250.0f;
    state.resolutionWidth = 0;
    state.resolutionHeight = 20000;
    view.setTransformState(state);
    const GuideObject &o = view.object(0);
    QCOMPARE(o.positionX, 1.5f);
    QCOMPARE(o.throwRatio, 10.0f);
    QCOMPARE(o.lensShiftX, -100.0f);
    QCOMPARE(o.resolutionWidth, 1);
    QCOMPARE(o.resolutionHeight, 16384);
    QCOMPARE(o.scaleY, 900.0f);
    // The uniform scale is the mean of the three axes taken after clamping: (2 + 900 + 1) / 3 =
    // 301, not the 334.3 that the requested 1000 would give.
    QVERIFY(near(o.uniformScale, (2.0f + 900.0f + 1.0f) / 3.0f));
    // Position, scale, optics and resolution changed in one call, and that call is one undo step.
    QCOMPARE(view.undoCount(), 1);
    // A projector without a source shows a new info card for its optics.
    QVERIFY(!o.image.isNull());

    // The same state again changes nothing and records nothing.
    view.setTransformState(view.transformState());
    // This holds only if reading the state gives back exactly the clamped values that were stored.
    // A difference from a conversion on the way would look like an edit and add a step.
    QCOMPARE(view.undoCount(), 1);
    QCOMPARE(view.projectorResolution(0), QSize(1, 16384));
    // There is no object 5; the query answers with an invalid size and does not clamp the index to
    // an existing projector.
    QVERIFY(!view.projectorResolution(5).isValid());
}

void TestSceneObjects::groupMovesTurnsAndScalesAboutItsPivot()
{
    SceneProbe view;
    view.append(plane(QStringLiteral("L"), -1.0f));
    view.append(plane(QStringLiteral("R"), 1.0f));
    view.setSelection({0, 1}, 1);
    QVERIFY(near(view.transformState().positionX, 0.0f));

    TransformState state = view.transformState();
    // The group's pivot goes from 0 to 5, and the same offset of 5 is added to both planes: -1
    // becomes 4 and 1 becomes 6, so their distance is kept.
    state.positionX = 5.0f;
    view.setTransformState(state);
    QVERIFY(near(view.object(0).positionX, 4.0f));
    QVERIFY(near(view.object(1).positionX, 6.0f));
    QCOMPARE(view.undoCount(), 1);

    state = view.transformState();
    // The group turns about the pivot at x = 5. R lies at offset +1 and ends at z = -1, L at
    // offset -1 and ends at z = +1. The angle is also added to each plane's own rotation, so they
    // turn with the group and don't just orbit.
    state.rotationY = kPi / 2.0f;
    view.setTransformState(state);
    // Row vectors: (1, 0, 0) x Ry(pi/2) = (0, 0, -1).
    QVERIFY(near(view.object(1).positionX, 5.0f, 1e-4f));
    QVERIFY(near(view.object(1).positionZ, -1.0f, 1e-4f));
    QVERIFY(near(view.object(0).positionZ, 1.0f, 1e-4f));
    QVERIFY(near(view.object(0).rotationY, kPi / 2.0f));
    QVERIFY(near(view.object(1).rotationY, kPi / 2.0f));

    state = view.transformState();
    // The group is turned back first, so that the scale along x acts on the line that joins the
    // planes. The state is read again before each edit, because the edit is measured from the
    // group's present state.
    state.rotationY = 0.0f;
    view.setTransformState(state);
    state = view.transformState();
    state.scaleX = 2.0f;
    view.setTransformState(state);
    // Scaling widens the offsets as well as the planes: -1 and +1 from the pivot at 5 become -2
    // and +2, giving 3 and 7. The uniform scale follows as the mean (2 + 1 + 1) / 3.
    QVERIFY(near(view.object(0).positionX, 3.0f, 1e-4f));
    QVERIFY(near(view.object(1).positionX, 7.0f, 1e-4f));
    QCOMPARE(view.object(0).scaleX, 2.0f);
    QVERIFY(near(view.object(1).uniformScale, 4.0f / 3.0f));
    // Move, turn, turn back and scale: four edits of two objects each, four steps.
    QCOMPARE(view.undoCount(), 4);

    // One undo returns the group to before the scale.
    QVERIFY(view.undo());
    QVERIFY(near(view.object(0).positionX, 4.0f, 1e-4f));
    QCOMPARE(view.object(0).scaleX, 1.0f);
}

void TestSceneObjects::groupOptics()
{
    SceneProbe view;
    GuideObject projector;
    projector.kind = 3;
    projector.throwRatio = 1.0f;
    GuideObject camera = projector;
    camera.kind = 4;
    // A camera's throw ratio is its focal length over a 36 mm wide picture, so 35 / 36 stands for
    // a 35 mm lens.
    camera.throwRatio = 35.0f / 36.0f;
    view.append(projector);
    view.append(camera);
    view.setSelection({0, 1}, 1);
    TransformState state = view.transformState();
    state.throwRatio = 2.0f;
    view.setTransformState(state);
    // A projector and a camera in one group: the ratio of 2 is ignored for both, since one value
    // must not overwrite optics that mean different things for the two kinds.
    QCOMPARE(view.object(0).throwRatio, 1.0f);
    QVERIFY(near(view.object(1).throwRatio, 35.0f / 36.0f));

    // Only cameras: the throw ratio, never a lens shift.
    view.object(0).kind = 4;
    // The kind was changed directly on the object, without the view hearing of it. Selecting in
    // the other order counts as a change of selection, so the group is set up anew, now with two
    // cameras.
    view.setSelection({1, 0}, 0);
    state = view.transformState();
    state.throwRatio = 2.0f;
    state.lensShiftX = 30.0f;
    view.setTransformState(state);
    QCOMPARE(view.object(0).throwRatio, 2.0f);
    QCOMPARE(view.object(1).throwRatio, 2.0f);
    QCOMPARE(view.object(0).lensShiftX, 0.0f);
    QCOMPARE(view.object(1).lensShiftX, 0.0f);
}

void TestSceneObjects::resetTransforms()
{
    SceneProbe view;
    GuideObject camera;
    camera.kind = 4;
    camera.throwRatio = 3.0f;
    camera.lensShiftX = 20.0f;
    camera.positionX = 4.0f;
    view.append(camera);
    // The same camera is appended a second time as a separate object, so that one can be reset
    // alone while the other still has its ratio of 3.
    view.append(camera);
    GuideObject centred = plane(QStringLiteral("Centre"), 3.0f, 1.5f);
    centred.pivotBottomCenter = false;
    centred.rotationZ = 1.0f;
    centred.scaleX = 3.0f;
    view.append(centred);

    // One camera alone and two together both reset to a 35 mm lens.
    view.selectObject(0);
    view.resetSelectedTransforms();
    QVERIFY(near(view.object(0).throwRatio, 35.0f / 36.0f));
    QCOMPARE(view.object(0).positionX, 0.0f);
    // Written straight to the object, which records no undo step. Camera 0 needs a wrong ratio
    // again, or the group reset would have nothing to correct on it.
    view.object(0).throwRatio = 3.0f;
    view.setSelection({0, 1}, 1);
    view.resetSelectedTransforms();
    QVERIFY(near(view.object(0).throwRatio, 35.0f / 36.0f));
    QVERIFY(near(view.object(1).throwRatio, 35.0f / 36.0f));
    QCOMPARE(view.object(1).lensShiftX, 20.0f); // cameras keep their lens shift in a group

    view.selectObject(2);
    view.resetSelectedTransforms();
    const GuideObject &o = view.object(2);
    QCOMPARE(o.positionX, 0.0f);
    // The plane's pivot is its centre, and its height of 1.5 is unchanged by the reset, while x,
    // the rotation and the scale return to their defaults.
    QCOMPARE(o.positionY, 1.5f);
    QCOMPARE(o.rotationZ, 0.0f);
    QCOMPARE(o.scaleX, 1.0f);
    // Three resets, three steps: a group reset counts once, like that of a single object.
    QCOMPARE(view.undoCount(), 3);
}

void TestSceneObjects::throwDistanceAndFocalLength()
{
    SceneProbe view;
    GuideObject projector;
    projector.kind = 3;
    projector.halfWidth = 0.2f;
    const int p = view.append(projector);
    // 28 x 0.2 would be 5.6, below the shortest distance of 8, so the minimum is returned.
    QCOMPARE(view.projectorThrowDistance(view.object(p)), 8.0f);
    view.object(p).halfWidth = 0.5f;
    QCOMPARE(view.projectorThrowDistance(view.object(p)), 14.0f); // 28 x half width

    // A wall 30 m in front of the lens (the projector looks along -z).
    GuideObject wall = plane(QStringLiteral("Wall"), 0.0f, 2.0f);
    wall.positionZ = -30.0f;
    const int w = view.append(wall);
    // A visible surface in the beam replaces the size rule: 30 m to the wall gives 32, so the
    // throw reaches 2 m past the surface it hits.
    QVERIFY(near(view.projectorThrowDistance(view.object(p)), 32.0f));
    view.object(w).positionZ = -900.0f;
    // At 900 m the wall is beyond the longest throw, and the result is cut to 500.
    QCOMPARE(view.projectorThrowDistance(view.object(p)), 500.0f);
    // A hidden wall catches no light, so the distance falls back to 28 x half width.
    view.object(w).visible = false;
    QCOMPARE(view.projectorThrowDistance(view.object(p)), 14.0f);
    QCOMPARE(view.projectorThrowDistance(view.object(w)), 8.0f); // not a projector

    GuideObject camera;
    camera.kind = 4;
    camera.throwRatio = 35.0f / 36.0f;
    const int c = view.append(camera);
    view.selectObject(c);
    QVERIFY(near(view.currentCameraFocalLength(), 35.0f));
    // A ratio of 10 would be a 360 mm lens; the focal length is limited to 300.
    view.object(c).throwRatio = 10.0f;
    QCOMPARE(view.currentCameraFocalLength(), 300.0f);
    view.selectObject(p);
    // The current object is a projector, so there is no camera to read and the answer is the 35 mm
    // default.
    QCOMPARE(view.currentCameraFocalLength(), 35.0f);
}

void TestSceneObjects::deleteRelinksProjectors()
{
    SceneProbe view;
    fill(view, 6);
    // Three projectors cover the three cases of a link when objects 2 and 4 are deleted: P0 points
    // past both, P1 points at a deleted object, and P3 points before both but moves itself.
    GuideObject &a = view.object(0);
    a.kind = 3;
    a.linkedSurfaceIndex = 5;
    GuideObject &b = view.object(1);
    b.kind = 3;
    b.linkedSurfaceIndex = 4;
    GuideObject &c = view.object(3);
    c.kind = 3;
    c.linkedSurfaceIndex = 1;

    QStringList asked;
    bool answer = false;
    // The lambda captures the answer by reference, so setting it to true later lets the same
    // callback agree to the second attempt.
    view.setDeleteConfirmationCallback([&](const QString &what) {
        asked.append(what);
        return answer;
    });
    view.setSelection({2, 4}, 4);
    // A refusal must leave the scene as it was, with no undo step. The callback receives the text
    // for the question, here a count because more than one object is selected.
    QVERIFY(!view.deleteSelectedObjects());
    QCOMPARE(view.objectCount(), 6);
    QCOMPARE(view.undoCount(), 0);
    QCOMPARE(asked, QStringList{QStringLiteral("2 objects")});

    answer = true;
    QVERIFY(view.deleteSelectedObjects());
    QCOMPARE(names(view), (QStringList{"P0", "P1", "P3", "P5"}));
    // Two objects below index 5 are gone, so that link becomes 3. The link to the deleted object 4
    // becomes -1 rather than pointing at whatever took its place. P3 is now at index 2, and its
    // link to 1 needs no change.
    QCOMPARE(view.object(0).linkedSurfaceIndex, 3);
    QCOMPARE(view.object(1).linkedSurfaceIndex, -1);
    QCOMPARE(view.object(2).linkedSurfaceIndex, 1);
    // The current object was deleted; the object just before the first deleted one takes over,
    // index 2 - 1 = 1.
    QCOMPARE(view.current(), 1);
    QCOMPARE(view.undoCount(), 1);

    QVERIFY(view.undo());
    QCOMPARE(view.objectCount(), 6);
    QCOMPARE(view.object(0).linkedSurfaceIndex, 5);

    // This view has no confirmation callback, and then the delete goes ahead without a question.
    // With the last object gone the current index is -1, and a second call has nothing to delete
    // and returns false.
    SceneProbe single;
    single.append(plane(QStringLiteral("Only")));
    single.selectObject(0);
    QVERIFY(single.deleteSelectedObjects());
    QCOMPARE(single.objectCount(), 0);
    QCOMPARE(single.current(), -1);
    QVERIFY(!single.deleteSelectedObjects());
}

void TestSceneObjects::duplicateNamesAndGuideImages()
{
    SceneProbe view;
    view.append(plane(QStringLiteral("Wall")));
    view.append(plane(QStringLiteral("Wall Copy")));
    view.append(plane(QStringLiteral("Wall Copy 2")));
    view.append(plane(QString()));
    GuideObject guide = plane(QStringLiteral("Guide 1"));
    guide.kind = 0;
    guide.sourceCode = 7;
    guide.guideULines = 4;
    guide.guideVLines = 3;
    view.append(guide);

    view.selectObject(0);
    QVERIFY(view.duplicateCurrentObject());
    // "Wall Copy" and "Wall Copy 2" are taken, so the count goes on to 3. The duplicate is
    // appended at the end, at index 5 after the five existing objects, and becomes the current
    // object.
    QCOMPARE(view.object(5).name, QStringLiteral("Wall Copy 3"));
    QCOMPARE(view.current(), 5);
    // The duplicate needs an id of its own; with a shared one, code that finds objects by runtime
    // id could not tell the two apart.
    QVERIFY(view.object(5).runtimeId != view.object(0).runtimeId);
    view.selectObject(3);
    QVERIFY(view.duplicateCurrentObject());
    // An object without a name is treated as "Object" when the name of its copy is built.
    QCOMPARE(view.object(6).name, QStringLiteral("Object Copy"));

    view.selectObject(4);
    QVERIFY(view.duplicateCurrentObject());
    const GuideObject &copy = view.object(7);
    // A guide image turns into an ordinary plane when it is duplicated. Its source 7 and its 4 x 3
    // lines move to the texture fields, and the guide fields are cleared, so the copy shows the
    // guide as an assigned texture and is no second guide.
    QCOMPARE(copy.kind, 1);
    QCOMPARE(copy.name, QStringLiteral("Guide 1 Copy"));
    QVERIFY(copy.textureAssigned);
    QCOMPARE(copy.textureSource, 7);
    QCOMPARE(copy.textureULines, 4);
    QCOMPARE(copy.textureVLines, 3);
    QCOMPARE(copy.sourceCode, int(D3D11SceneWidget::PlaneSourceCode));
    QCOMPARE(copy.guideULines, 0);
    QCOMPARE(view.undoCount(), 3);

    view.setShowObjects(false);
    QVERIFY(!view.duplicateCurrentObject());
}

void TestSceneObjects::pasteNamesAndCalibrationTargets()
{
    SceneProbe source;
    source.append(plane(QStringLiteral("Wall")));
    GuideObject projector;
    projector.kind = 3;
    projector.name = QStringLiteral("Beamer");
    ProjectorCalibrationMatch match;
    match.targetIndex = 0;
    match.targetName = QStringLiteral("Wall");
    // Two equal matches, so that the loop below notices if the paste updates the first one and
    // stops.
    projector.calibrationMatches = {match, match};
    source.append(projector);
    source.setSelection({0, 1}, 0);
    // The copy is taken before more walls are added. The payload is a snapshot, and the same one
    // is pasted into two views further down.
    const D3D11SceneWidget::ClipboardCopy copy = source.copySelection();

    // Into its own view: "Copy" is added; the matches follow the pasted wall.
    source.append(plane(QStringLiteral("Wall Copy")));
    source.append(plane(QStringLiteral("Wall Copy 2")));
    QVERIFY(source.pasteClipboardPayload(copy));
    QCOMPARE(source.objectCount(), 6);
    // The pasted objects follow the four existing ones, at 4 and 5. Both earlier copies of the
    // wall are taken, so it becomes number 3, and the matches have to take over the new index as
    // well as the new name; the old index 0 would still aim at the original wall.
    QCOMPARE(source.object(4).name, QStringLiteral("Wall Copy 3"));
    QCOMPARE(source.object(5).name, QStringLiteral("Beamer Copy"));
    for (const ProjectorCalibrationMatch &m : source.object(5).calibrationMatches) {
        QCOMPARE(m.targetIndex, 4);
        QCOMPARE(m.targetName, QStringLiteral("Wall Copy 3"));
    }
    QCOMPARE(source.storedSelection(), (std::vector<int>{4, 5}));
    // Object 0 was current when the copy was made, the first in the payload, so the first pasted
    // object becomes current.
    QCOMPARE(source.current(), 4);

    // Into another view: names stay where they are free.
    SceneProbe other;
    other.append(plane(QStringLiteral("Floor")));
    QVERIFY(other.pasteClipboardPayload(copy));
    QCOMPARE(names(other), (QStringList{"Floor", "Wall", "Beamer"}));
    // The wall lands at index 1, behind the floor, and the match follows it there. Its old index 0
    // would now mean the floor.
    QCOMPARE(other.object(2).calibrationMatches[0].targetIndex, 1);
    QCOMPARE(other.undoCount(), 1);

    // The projector alone finds its target by name in the scene it lands in.
    source.setSelection({1}, 1);
    const D3D11SceneWidget::ClipboardCopy alone = source.copySelection();
    SceneProbe third;
    third.append(plane(QStringLiteral("Floor")));
    third.append(plane(QStringLiteral("wall ")));
    QVERIFY(third.pasteClipboardPayload(alone));
    // Without its wall in the payload the match is resolved by name. The comparison ignores case
    // and outer spaces, so "Wall" finds "wall " at index 1, and the match then takes over the name
    // exactly as the scene spells it.
    QCOMPARE(third.object(2).calibrationMatches[0].targetIndex, 1);
    QCOMPARE(third.object(2).calibrationMatches[0].targetName, QStringLiteral("wall "));

    // A default copy has a null payload; the paste refuses it and returns false.
    QVERIFY(!third.pasteClipboardPayload(D3D11SceneWidget::ClipboardCopy()));
}

void TestSceneObjects::removeAndClear()
{
    SceneProbe view;
    fill(view, 4);
    view.object(3).kind = 3;
    view.object(3).linkedSurfaceIndex = 2;
    view.selectObject(2);
    // The arguments are a first index and a count. A negative start, a count of zero and a start
    // at the end of the four objects are refused.
    QVERIFY(!view.removeObjects(-1, 1));
    QVERIFY(!view.removeObjects(0, 0));
    QVERIFY(!view.removeObjects(4, 1));
    QVERIFY(view.removeObjects(1, 1));
    QCOMPARE(names(view), (QStringList{"P0", "P2", "P3"}));
    // The projector moved from 3 to 2, and its link moved from 2 to 1 with the plane it points at.
    QCOMPARE(view.object(2).linkedSurfaceIndex, 1);
    // The current index goes to 0, the object before the removed one, and does not follow the
    // plane that was current.
    QCOMPARE(view.current(), 0);
    // Unlike deleteSelectedObjects, this removal records no undo step; a caller that wants one has
    // to provide it.
    QCOMPARE(view.undoCount(), 0);
    // The count is cut to the objects that are there, so 99 removes the remaining three.
    QVERIFY(view.removeObjects(0, 99));
    QCOMPARE(view.objectCount(), 0);
    QCOMPARE(view.current(), -1);

    view.clearScene(); // empty: no undo step
    QCOMPARE(view.undoCount(), 0);
    fill(view, 2);
    view.selectObject(1);
    view.clearScene();
    QCOMPARE(view.objectCount(), 0);
    QCOMPARE(view.undoCount(), 1);
    // Clearing two objects is one step, and undoing it also restores which of them was current.
    QVERIFY(view.undo());
    QCOMPARE(view.objectCount(), 2);
    QCOMPARE(view.current(), 1);
}

void TestSceneObjects::displayNames()
{
    SceneProbe view;
    const char *expected[] = {"Guide Image", "Plane", "Object", "Projector", "Camera", "Object",
                              "OBJ", "DXF", "Curve", "Distance Measure", "Comment"};
    // The objects are appended in the order of their kinds, so the index in the list equals the
    // kind and lines up with the expected names. Kinds 2 and 5 share the general name "Object".
    for (int kind = 0; kind <= 10; ++kind)
        view.append(ofKind(kind, QString()));
    view.append(ofKind(2, QStringLiteral("Named")));
    QList<QString> list = view.objectDisplayNames();
    QCOMPARE(list.size(), 12);
    for (int kind = 0; kind <= 10; ++kind)
        QCOMPARE(list[kind], QString::fromLatin1(expected[kind]));
    QCOMPARE(list[11], QStringLiteral("Named"));
}

void TestSceneObjects::factoriesClampAndName()
{
    SceneProbe view;
    // Sizes come in millimetres and are stored as half extents in metres: the depth of 500 becomes
    // 0.25. The height of 200000 is cut to the limit of 100000.
    view.addBox(QString(), 0, 200000, 500, D3D11SceneWidget::BoxSourceCode, 0.35f);
    // References into the object list are read before the next object is added, here and below,
    // because a growing list may move its objects.
    const GuideObject &box = view.object(0);
    QCOMPARE(box.name, QStringLiteral("Box"));
    QCOMPARE(box.kind, 6);
    // The box rebuild keeps every half extent at 1 mm or more: the width reads 2 mm.
    QCOMPARE(box.widthMm, 2);
    QCOMPARE(box.heightMm, 100000);
    QCOMPARE(box.halfDepth, 0.25f);
    QVERIFY(box.pivotBottomCenter);
    QVERIFY(!box.meshColorVertices.isEmpty());

    view.addAnnotationComment(QString(), QStringLiteral("   "), D3D11SceneWidget::CommentSourceCode);
    QCOMPARE(view.object(1).name, QStringLiteral("Comment"));
    QCOMPARE(view.object(1).annotationText, QStringLiteral("Comment"));
    // A name is replaced only when it is empty, so two spaces stay a name. The text is trimmed
    // first, which is why the blank one above became "Comment" and " Exit " loses its spaces.
    view.addAnnotationComment(QStringLiteral("  "), QStringLiteral(" Exit "), D3D11SceneWidget::CommentSourceCode);
    QCOMPARE(view.object(2).name, QStringLiteral("  "));
    QCOMPARE(view.object(2).annotationText, QStringLiteral("Exit"));

    // Everything here is out of range: 2 segments are raised to 3, no ring to 1, mode 5 is cut to
    // 1 and an angle of 0 raised to 1 degree. The hole of 5000 mm has to stay 1 mm inside the 1 m
    // radius, so it becomes 0.999.
    view.addCirclePlane(QString(), 1000, -1, 0, 2, 0, 5, 5000, 0.0f);
    QVERIFY(near(view.object(3).circlePlaneHoleRadius, 0.999f));
    QCOMPARE(view.object(3).circlePlaneSegments, 3);
    QCOMPARE(view.object(3).circlePlaneRings, 1);
    QCOMPARE(view.object(3).circlePlaneMode, 1);
    QCOMPARE(view.object(3).circlePlaneAngle, 1.0f);
    view.addCirclePlane(QString(), 1, -1, 0, 64, 4, 0, 5000, 360.0f);
    QCOMPARE(view.object(4).circlePlaneHoleRadius, 0.0f);

    struct Wall {
        float angle;
        int widthMm;
        float stored;
    };
    // The stored width is the length of the arc, radius times angle, with the angle held between 1
    // and 360 degrees first. For 4000 mm: half a turn gives 4000 x pi = 12566, 1 degree gives
    // 69.8, rounded to 70, and a full turn gives 25133.
    const Wall walls[] = {{180.0f, 12566, 180.0f}, {0.0f, 70, 1.0f}, {500.0f, 25133, 360.0f}};
    for (const Wall &w : walls) {
        view.addCylinderWall(QString(), 4000, 3000, w.angle, D3D11SceneWidget::CylinderWallSourceCode);
        const GuideObject &wall = view.object(view.objectCount() - 1);
        QCOMPARE(wall.name, QStringLiteral("Cylinder Wall"));
        QCOMPARE(wall.widthMm, w.widthMm);
        QCOMPARE(wall.cylinderAngle, w.stored);
    }

    // A width of 0 is worked out from the height in a fixed proportion: 1700 gives 500, and 4
    // gives 1. The default name shows the height in whole centimetres, at least 1, since 4 mm
    // would otherwise read as 0 cm.
    view.addPerson(QString(), 0, 1700, D3D11SceneWidget::PersonSourceCode);
    QCOMPARE(view.object(view.objectCount() - 1).name, QStringLiteral("Person 170 cm"));
    QCOMPARE(view.object(view.objectCount() - 1).widthMm, 500);
    view.addPerson(QString(), 0, 4, D3D11SceneWidget::PersonSourceCode);
    QCOMPARE(view.object(view.objectCount() - 1).name, QStringLiteral("Person 1 cm"));
    QCOMPARE(view.object(view.objectCount() - 1).widthMm, 1);

    // A body of 1 x 1 mm would be too small to see or pick, so the half extents have lower limits.
    // The camera starts with a picture and a 35 mm lens.
    view.addCamera(QString(), 1, 1, D3D11SceneWidget::CameraSourceCode);
    const GuideObject &camera = view.object(view.objectCount() - 1);
    QCOMPARE(camera.halfWidth, 0.05f);
    QCOMPARE(camera.halfHeight, 0.05f);
    QCOMPARE(camera.halfDepth, 0.18f);
    QVERIFY(near(camera.throwRatio, 35.0f / 36.0f));
    QCOMPARE(camera.image.size(), QSize(1920, 1200));
    QCOMPARE(camera.positionY, 2.4f);

    view.addProjector(QString(), 300, 200, D3D11SceneWidget::ProjectorSourceCode);
    const GuideObject &projector = view.object(view.objectCount() - 1);
    QCOMPARE(projector.name, QStringLiteral("Projector"));
    QCOMPARE(projector.throwRatio, 1.0f);
    QCOMPARE(projector.lensShiftY, 0.0f);
    QVERIFY(projector.pixelFootprint.gridVisible);
    QVERIFY(projector.projectionVisible);

    // The corner asked for, 3000 mm, doesn't fit the shape and is cut to 0.9 m; the 900 lines of
    // the round part are cut to 512.
    view.addHorseshoe(QString(), 2000, 3000, 4000, 3000, D3D11SceneWidget::HorseshoeSourceCode, 0, 0, 0, 900);
    const GuideObject &horseshoe = view.object(view.objectCount() - 1);
    QVERIFY(horseshoe.isHorseshoe);
    QVERIFY(near(horseshoe.horseshoeCornerRadius, 0.9f));
    QCOMPARE(horseshoe.horseshoeRoundULines, 512);

    view.addLShape(QString(), 2000, 1000, 500, 3000, D3D11SceneWidget::LShapeSourceCode, 0, 1, 1, 8);
    // Here 3000 mm is cut to 0.25 m, half of the smallest side of 500 mm.
    QVERIFY(near(view.object(view.objectCount() - 1).lShapeCornerRadius, 0.25f));

    view.addDistanceMeasure(QString(), 0, D3D11SceneWidget::DistanceMeasureSourceCode);
    const GuideObject &measure = view.object(view.objectCount() - 1);
    QCOMPARE(measure.name, QStringLiteral("Distance Measure"));
    QCOMPARE(measure.widthMm, 1);
    // A length of 0 becomes 1 mm. The line is centred on the object, so its end lies half of that,
    // 0.0005 m, from the origin, and the two ends never coincide.
    QCOMPARE(measure.distanceEndX, 0.0005f);

    view.addDome(QString(), 2000, 1500, D3D11SceneWidget::DomeSourceCode, 0, 1, 1);
    // One segment and one ring make no dome; the least are 3 and 2. For the sphere below, a size
    // of 0 gives a radius of 1 mm, and 600 segments are cut to 512.
    QCOMPARE(view.object(view.objectCount() - 1).domeSegments, 3);
    QCOMPARE(view.object(view.objectCount() - 1).domeRings, 2);
    view.addSphere(QString(), 0, 0, D3D11SceneWidget::SphereSourceCode, 0, 600, 600, 10, 20, 30, 40);
    QCOMPARE(view.object(view.objectCount() - 1).sphereRadius, 0.001f);
    QCOMPARE(view.object(view.objectCount() - 1).sphereSegments, 512);
}

void TestSceneObjects::factoriesRecordOneUndoStepAndSelect()
{
    SceneProbe view;
    int sceneChanges = 0;
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    sceneChanges = 0;
    view.addBox(QStringLiteral("Crate"), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
    view.addPerson(QStringLiteral("Visitor"), 500, 1800, D3D11SceneWidget::PersonSourceCode);
    QCOMPARE(view.objectCount(), 2);
    QCOMPARE(view.current(), 1);
    // The new object replaces the selection; the crate that was selected by the first call is not
    // kept in it.
    QCOMPARE(view.storedSelection(), std::vector<int>{1});
    QCOMPARE(view.undoCount(), 2);
    QCOMPARE(sceneChanges, 2);

    // Undo takes the visitor away and brings back the selection of that moment, when the crate was
    // current. Redo adds the visitor again.
    QVERIFY(view.undo());
    QCOMPARE(names(view), QStringList{"Crate"});
    QCOMPARE(view.current(), 0);
    QVERIFY(view.redo());
    QCOMPARE(names(view), (QStringList{"Crate", "Visitor"}));

    // Hidden objects: appended, nothing selected.
    view.setShowObjects(false);
    view.addProjector(QString(), 300, 200, D3D11SceneWidget::ProjectorSourceCode);
    QCOMPARE(view.objectCount(), 3);
    QCOMPARE(view.current(), -1);
    view.setShowObjects(true);

    // A batch update appends without undo, callbacks or selection.
    view.setBatchUpdate(true);
    sceneChanges = 0;
    const int steps = view.undoCount();
    view.addBox(QString(), 500, 500, 500, D3D11SceneWidget::BoxSourceCode);
    // The batch ends before the checks, so they also show that ending it adds no late undo step
    // and no late scene report.
    view.setBatchUpdate(false);
    QCOMPARE(view.objectCount(), 4);
    QCOMPARE(view.undoCount(), steps);
    QCOMPARE(sceneChanges, 0);
}

void TestSceneObjects::guideImageAndPictureFactories()
{
    SceneProbe view;
    // No pointer at all, and below it a shared guide without a texture: both add nothing, and no
    // undo step is left behind for an object that was never made.
    view.addGuideImage(QSharedPointer<SharedGuideTexture>(), QStringLiteral("None"), 0, 0, 3, 0, true, 0, 0);
    auto invalid = QSharedPointer<SharedGuideTexture>::create();
    view.addGuideImage(invalid, QStringLiteral("Invalid"), 0, 0, 3, 0, true, 0, 0);
    QCOMPARE(view.objectCount(), 0);
    QCOMPARE(view.undoCount(), 0);

    auto shared = QSharedPointer<SharedGuideTexture>::create();
    // The texture is a tenth of the size stated below. Both have the ratio 1.6, and the texture is
    // created as shared because the view opens it on its own device, through the handle.
    gpu::Texture2DDesc desc{192, 120, 1, 1, gpu::Format::RGBA8, {}, gpu::Usage::Default,
                            gpu::Bind::RenderTarget | gpu::Bind::ShaderResource, 0, gpu::Misc::Shared};
    QCOMPARE(m_device.createTexture2D(desc, nullptr, &shared->texture), gpu::S_OK);
    QCOMPARE(m_device.getSharedHandle(shared->texture, &shared->sharedHandle), gpu::S_OK);
    shared->size = QSize(1920, 1200);
    view.addGuideImage(shared, QString(), 0, 0, -1, 0, true, 2, 2);
    // A source of -1 makes a plane instead of a guide, with its texture switched off. Without any
    // size the height is 2 m and the width follows the picture: half extents 1.0 and 1.0 x 1.6.
    const GuideObject &asPlane = view.object(0);
    QCOMPARE(asPlane.kind, 1);
    QCOMPARE(asPlane.name, QStringLiteral("Guide"));
    QVERIFY(!asPlane.textureVisible);
    QVERIFY(!asPlane.textureSourceActive);
    QVERIFY(near(asPlane.halfWidth, 1.6f) && near(asPlane.halfHeight, 1.0f));
    QCOMPARE(asPlane.positionY, 0.0f);
    view.addGuideImage(shared, QStringLiteral("Front"), 4000, 0, 2, 0, false, 2, 2);
    const GuideObject &guide = view.object(1);
    QCOMPARE(guide.kind, 0);
    QCOMPARE(guide.sourceCode, 2);
    // Only the width is given: 4000 mm is a half width of 2, and 2 / 1.6 gives the half height of
    // 1.25. The guide is raised by that much, so its lower edge stands at height 0.
    QVERIFY(near(guide.halfWidth, 2.0f) && near(guide.halfHeight, 1.25f));
    QCOMPARE(guide.positionY, guide.halfHeight);
    // The object holds the same shared guide, not a copy, and so keeps the texture alive with it.
    QCOMPARE(guide.guideTexture, shared);

    QImage picture(300, 150, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    view.addImagePlane(QImage(), QStringLiteral("Null"), 0, 0, -1, 0, true, QString(), 0, 0);
    QCOMPARE(view.objectCount(), 2);
    // Here the height is given, 1000 mm, and the 300 x 150 picture doubles it for the width. The
    // picture is converted to RGBA, and the path is stored without its outer spaces.
    view.addImagePlane(picture, QStringLiteral("Logo"), 0, 1000, -1, 0, true, QStringLiteral(" /tmp/logo.png "), 0, 0);
    const GuideObject &image = view.object(2);
    QCOMPARE(image.image.format(), QImage::Format_RGBA8888);
    QCOMPARE(image.sourceFilePath, QStringLiteral("/tmp/logo.png"));
    QVERIFY(near(image.halfWidth, 1.0f) && near(image.halfHeight, 0.5f));

    QVERIFY(!view.addImageObject(QStringLiteral("   "), QString(), 0, 0, -1, true));
    // The name falls back to the file name without folder and extension. The file isn't read for
    // its size, so a width of 0 ends at the minimum of 1 mm.
    QVERIFY(view.addImageObject(QStringLiteral("/media/show/Stage Left.png"), QString(), 0, 0, -1, true));
    const GuideObject &file = view.object(3);
    QCOMPARE(file.name, QStringLiteral("Stage Left"));
    QCOMPARE(file.widthMm, 1);
    // Its file is not there: the plane shows the card that says so.
    const QSize card = placeholderImageSize(file.widthMm, file.heightMm, file.halfWidth, file.halfHeight, QImage());
    QVERIFY(live_test::sameCard(file.image, missingPictureCard(card.width(), card.height(), file.sourceFilePath)));
    // Two guides, one picture and one file: the refused calls in between left no step.
    QCOMPARE(view.undoCount(), 4);
}

void TestSceneObjects::curveFactoryStartsDrawing()
{
    SceneProbe view;
    // Transforming is switched on first, so that the curve factory has something to switch off and
    // the callback reports it.
    view.setTransformEnabled(true);
    QList<bool> enabled;
    view.setTransformEnabledChangedCallback([&](bool on) { enabled.append(on); });
    enabled.clear();
    view.addBezierCurve(QString(), D3D11SceneWidget::CurveSourceCode);
    QCOMPARE(view.object(0).name, QStringLiteral("Curve"));
    // The curve starts without points and stays in drawing mode, so clicks add points. The gizmo
    // would compete for the same clicks, which is why transforming is off meanwhile.
    QVERIFY(view.object(0).curvePoints.empty());
    QVERIFY(view.curveDrawing());
    QVERIFY(!view.isTransformEnabled());
    QCOMPARE(enabled, QList<bool>{false});
    QCOMPARE(view.cursor().shape(), Qt::CrossCursor);
    QCOMPARE(view.current(), 0);
    // Deselecting ends the drawing.
    view.selectObject(-1);
    QVERIFY(!view.curveDrawing());
}

void TestSceneObjects::boxSettingsReadBack()
{
    SceneProbe view;
    // Without a current box the settings are the defaults, so a dialog has something to show.
    const D3D11SceneWidget::BoxSettings defaults = view.currentBoxSettings();
    QCOMPARE(defaults.width, 1000.0f);
    QCOMPARE(defaults.roundLines, 36);
    view.addBox(QString(), 2400, 800, 600, D3D11SceneWidget::BoxSourceCode);
    const D3D11SceneWidget::BoxSettings box = view.currentBoxSettings();
    // The sizes were stored as half extents in metres and come back in millimetres; the tolerance
    // of 0.01 mm covers the rounding of the floats.
    QVERIFY(near(box.width, 2400.0f, 0.01f));
    QVERIFY(near(box.height, 800.0f, 0.01f));
    QVERIFY(near(box.depth, 600.0f, 0.01f));
    QVERIFY(box.wall && box.top && box.floor);
    view.addDome(QString(), 1000, 1000, D3D11SceneWidget::DomeSourceCode, 0, 32, 8);
    // The dome is current now. The box of 2400 still exists, but its values must not show, so the
    // default comes back.
    QCOMPARE(view.currentBoxSettings().width, 1000.0f); // not a box
}

void TestSceneObjects::sizeLabels()
{
    SceneProbe view;
    GuideObject person = ofKind(5, QStringLiteral("Visitor"));
    person.heightMm = 1750;
    view.updateObjectLabel(person);
    // A person gets a height text and no width text, and a height of 0 clears the text instead of
    // showing "H 0mm".
    QCOMPARE(person.heightLabelText, QStringLiteral("H 1750mm"));
    QVERIFY(person.widthLabelText.isEmpty());
    person.heightMm = 0;
    view.updateObjectLabel(person);
    QVERIFY(person.heightLabelText.isEmpty());

    GuideObject wall = plane(QStringLiteral("Wall"));
    wall.widthMm = 2000;
    wall.heightMm = 1000;
    // Labels show the scaled size: 2000 x 1.5 = 3000 and 1000 x 0.5 = 500. A new text marks the
    // label textures and their quads as dirty, so that both are rebuilt.
    wall.scaleX = 1.5f;
    wall.scaleY = 0.5f;
    view.updateObjectLabel(wall);
    QCOMPARE(wall.widthLabelText, QStringLiteral("3000mm"));
    QCOMPARE(wall.heightLabelText, QStringLiteral("500mm"));
    QVERIFY(wall.labelTexturesDirty && wall.labelQuadsDirty);
    // 2000 x 0.0001 is 0.2 mm, which is raised to 1 so that no label reads 0.
    wall.scaleX = wall.scaleY = 0.0001f;
    view.updateObjectLabel(wall);
    QCOMPARE(wall.widthLabelText, QStringLiteral("1mm"));

    // Projectors keep no texts: the first call clears them, the second finds nothing to do.
    GuideObject projector = ofKind(3, QStringLiteral("P"));
    projector.widthLabelText = QStringLiteral("x");
    view.updateObjectLabel(projector);
    QVERIFY(projector.widthLabelText.isEmpty());
    // The flag is cleared by hand, so it can become true again only if the second call finds
    // something to change. Otherwise label textures would be rebuilt without need.
    projector.labelTexturesDirty = false;
    view.updateObjectLabel(projector);
    QVERIFY(!projector.labelTexturesDirty);
}

void TestSceneObjects::infoCardsAndPlaceholders()
{
    struct Size {
        QSize in, card;
    };
    // The longer side is brought between 320 and 1920 and the shorter one follows the ratio: 4000
    // x 500 times 0.48 is 1920 x 240, and 240 may stay below 320. Sizes of 0 or less end as the
    // smallest square.
    const Size cards[] = {{{1920, 1200}, {1920, 1200}}, {{100, 100}, {320, 320}}, {{4000, 500}, {1920, 240}},
                          {{1080, 1920}, {1080, 1920}}, {{500, 4000}, {240, 1920}}, {{0, -5}, {320, 320}}};
    for (const Size &s : cards) {
        const QImage card = projectorInfoCardImage(s.in.width(), s.in.height(), 1.0f, QColor(), true);
        QCOMPARE(card.size(), s.card);
        QCOMPARE(card.format(), QImage::Format_RGBA8888);
    }
    // Green darkened three times fills the card; the diagonals cross at the centre.
    const QImage card = projectorInfoCardImage(1920, 1200, 1.0f, QColor(), false);
    // This point lies off both diagonals, which pass x = 200 at y = 125 and y = 1075. Green 255
    // divided by 3 is 85. Two layers at alpha 230 add up to 230 + 230 x 25 / 255, about 253.
    const QColor fill = card.pixelColor(200, 600);
    QCOMPARE(fill.red(), 0);
    QVERIFY(std::abs(fill.green() - 85) <= 1);
    QVERIFY(std::abs(fill.alpha() - 253) <= 1); // the card and its inner rectangle, both at 230
    QVERIFY(card.pixelColor(960, 600).red() > 100);
    // With text the middle carries light letters.
    const QImage text = projectorInfoCardImage(1920, 1200, 12.0f, QColor(255, 0, 0), true);
    // Counts bright pixels along one row through the text. Neither the darkened fill nor the red
    // frustum colour is that light, so more than 20 of them must come from letters.
    int light = 0;
    for (int x = 0; x < 1920; x += 2)
        light += text.pixelColor(x, 560).lightness() > 200 ? 1 : 0;
    QVERIFY(light > 20);

    const Size placeholders[] = {{{100, 100}, {320, 320}}, {{4000, 1000}, {1920, 480}}, {{1000, 4000}, {480, 1920}}};
    for (const Size &s : placeholders)
        QCOMPARE(ndiPlaceholderImage(s.in.width(), s.in.height()).size(), s.card);
    // The size in millimetres comes first, then the half extents, then 1280 x 720. Half extents of
    // 1.0 and 0.5 give the ratio 2 and so 1280 x 640.
    QCOMPARE(placeholderImageSize(0, 0, 1.0f, 0.5f, QImage()), QSize(1280, 640));
    QCOMPARE(placeholderImageSize(0, 0, 0.0f, 0.0f, QImage()), QSize(1280, 720));
    QCOMPARE(placeholderImageSize(1000, 4000, 0.0f, 0.0f, QImage()), QSize(480, 1920));
    const QImage spout = spoutPlaceholderImage(640, 360);
    // The mask removes the alpha byte, so that only the colour is compared.
    QCOMPARE(spout.pixelColor(100, 10).rgb() & 0xffffffu, 0x1c1e22u); // rgb(28, 30, 34)

    QVERIFY(!spoutAvailable());
    QVERIFY(!ndiReceiverAvailable());
    // Mode 5 is outside the known range and becomes 0, while 2 is kept.
    QCOMPARE(normalizeViewOutputMode(5), 0);
    QCOMPARE(normalizeViewOutputMode(2), 2);
    TarvolentViewMeshSettings mesh;
    mesh.serverIp = QStringLiteral("  ");
    mesh.playerIp = QStringLiteral(" 10.0.0.5 ");
    mesh.serverPort = 1;
    mesh.warp = 12;
    // A blank server address falls back to the local host and the player address is only trimmed.
    // The port 1 is replaced by the default port, and a warp of 12 is cut to 8.
    const TarvolentViewMeshSettings normalized = normalizedViewMeshSettings(mesh);
    QCOMPARE(normalized.serverIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(normalized.playerIp, QStringLiteral("10.0.0.5"));
    QCOMPARE(normalized.serverPort, 17779);
    QCOMPARE(normalized.warp, 8);
}

void TestSceneObjects::lensShiftCaptionsStayInside()
{
    QImage card = projectorInfoCardImage(1920, 1200, 1.0f, QColor(0, 0, 255), false);
    const QImage before = card;
    // Both directions are switched off, so nothing may be painted although the shift values are
    // not zero.
    paintLensShiftCaption(card, false, false, 0.2f, 0.2f);
    QCOMPARE(card, before);
    paintLensShiftCaption(card, true, false, 0.2f, 0.0f);
    // The caption box is black at 180 over the card around (192, 600), its text green.
    QVERIFY(card.pixelColor(150, 600) != before.pixelColor(150, 600));
    // Looks for the caption's text within its box on row 600. Low red together with high green
    // leaves out white as well as the black box and the blue card.
    int green = 0;
    for (int x = 100; x < 290; ++x)
        green += card.pixelColor(x, 600).green() > 150 && card.pixelColor(x, 600).red() < 150 ? 1 : 0;
    QVERIFY(green > 0);
    // A shift beyond the edge still paints inside the image, 3 pixels from it.
    QImage small = projectorInfoCardImage(320, 200, 1.0f, QColor(0, 0, 255), false);
    const QImage smallBefore = small;
    // A vertical shift of 0.01 leaves a strip of 2 pixels in a card 200 high, and a caption
    // centred in it would be cut off. Pushed inside, the box leaves row 1 as it was and covers row
    // 6.
    paintLensShiftCaption(small, false, true, 0.0f, 0.01f);
    QCOMPARE(small.pixelColor(160, 1), smallBefore.pixelColor(160, 1));
    QVERIFY(small.pixelColor(160, 6) != smallBefore.pixelColor(160, 6));
}

void TestSceneObjects::infoCardThrowRatioIsClamped()
{
    // The text reads the clamped ratio: 12 is painted as "Throw Ratio 10.00", 0.05 as 0.10.
    const auto card = [](float ratio) { return projectorInfoCardImage(1920, 1200, ratio, QColor(), true); };
    QCOMPARE(card(12.0f), card(10.0f));
    QVERIFY(card(12.0f) != card(9.0f));
    QCOMPARE(card(0.05f), card(0.1f));
    QVERIFY(card(0.05f) != card(0.2f));

    // The caption box is centred in the shifted strip at the left edge: at x = 480 for a
    // shift of 0.5; "H 20.0% / 384px" centred at x = 192 would pass the edge and is pushed
    // to 3 pixels inside it.
    const QImage before = projectorInfoCardImage(1920, 1200, 1.0f, QColor(0, 0, 255), false);
    // Finds the caption's extent along row 600 by comparing it with the clean card: left keeps the
    // first changed column, right the last. If nothing was painted, both stay -1 and the checks
    // below fail.
    const auto boxColumns = [&](float shift) {
        QImage shifted = before;
        paintLensShiftCaption(shifted, true, false, shift, 0.0f);
        int left = -1, right = -1;
        for (int x = 0; x < 1920; ++x) {
            if (shifted.pixelColor(x, 600) != before.pixelColor(x, 600)) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        return std::pair<int, int>(left, right);
    };
    const auto [halfLeft, halfRight] = boxColumns(0.5f);
    // The shifted strip is 0.5 x 1920 = 960 pixels wide with its centre at 480. The 2 pixels of
    // tolerance cover the rounding of the text width.
    QVERIFY2(halfLeft > 3 && std::abs((halfLeft + halfRight) / 2 - 480) <= 2,
             qPrintable(QStringLiteral("%1..%2").arg(halfLeft).arg(halfRight)));
    const auto [left, right] = boxColumns(0.2f);
    QCOMPARE(left, 3);
    // The box was moved and not cut: it is still more than 100 pixels wide.
    QVERIFY(right > left + 100);
    // Shifts beyond 0.95 are read as 0.95: 1.2 and 2 paint the same caption.
    QImage over = before, most = before;
    paintLensShiftCaption(over, true, false, 1.2f, 0.0f);
    paintLensShiftCaption(most, true, false, 2.0f, 0.0f);
    QCOMPARE(over, most);
    // Without this the comparison above would also hold if neither call painted anything.
    QVERIFY(over != before);
}

void TestSceneObjects::imageFilesKeepTheAllocationLimit()
{
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString path = dir.filePath(QStringLiteral("a.png"));
    QVERIFY(image.save(path));
    // The allocation limit of QImageReader applies to the whole process, so reading one file must
    // not leave it changed. It is compared before and after the read for that reason.
    setImageReaderAllocationLimit();
    QCOMPARE(QImageReader::allocationLimit(), kImageReaderAllocationLimitMb);
    QCOMPARE(readImageFile(path).size(), QSize(40, 20));
    QCOMPARE(QImageReader::allocationLimit(), kImageReaderAllocationLimitMb);
    // A missing file gives a null image and no error to handle.
    QVERIFY(readImageFile(dir.filePath(QStringLiteral("missing.png"))).isNull());
    QCOMPARE(frustumColorOrDefault(QColor()), QColor(0, 255, 0));
    // QColor equality includes the colour model, so this holds only for an RGB colour.
    const QColor fromHsv = frustumColorOrDefault(QColor::fromHsv(120, 255, 255));
    QCOMPARE(fromHsv, fromHsv.toRgb());
}

QTEST_MAIN(TestSceneObjects)
#include "tst_scene_objects.moc"
