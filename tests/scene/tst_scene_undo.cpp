// Undo of a 3D view: what a snapshot captures, when two snapshots count as equal, the
// stack limits with the size estimate, undo and redo, and what a restore rebuilds. Objects
// are found again by their runtime id, so repeated names, replaced meshes, surface layouts
// and projector calibration all come back as they were.
#include <QtTest>

#include "scene/core/SceneDocumentState.h"
#include "scene/live/LiveTextureSources.h"
#include "tests/scene/document_state_text.h"
#include "tests/scene/scene_widget_probe.h"

#include <QTemporaryDir>

#include <numeric>

using GuideObject = D3D11SceneWidget::GuideObject;
using UndoSnapshot = D3D11SceneWidget::UndoSnapshot;
using scene_test::plane;

namespace {

// Each call allocates a new image with a cache key of its own, even for the same colour. The tests
// use that key to tell whether a restore gave back the very same picture.
QImage picture(QColor color, int width = 8, int height = 8)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

// A projector without image or source, as a test can append it directly. Lens shift starts at 0
// here, while the layout test expects 50 on an object that leaves it unset.
GuideObject projector(const QString &name)
{
    GuideObject object;
    object.kind = 3;
    object.name = name;
    object.throwRatio = 1.0f;
    object.lensShiftY = 0.0f;
    return object;
}

void writeText(const QString &path, const QByteArray &text)
{
    // A failure is only logged, since this runs outside a test function. The import that needs the
    // file then adds no object, and the object count in the test shows it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qWarning() << "fixture not written:" << path;
}

// A day's work from an empty scene: one object of every kind through its factory, a
// projector array on the screen, and a few edits, each its own undo step.
void buildADaysWork(SceneProbe &view, const QString &folder)
{
    using S = D3D11SceneWidget;
    // The scene ends up with 18 objects: fourteen from the calls down to the curve, one OBJ mesh,
    // one DXF drawing and two projectors of the array. The test checks this number, so adding an
    // object here means changing it there.
    view.addImagePlane(picture(Qt::darkCyan, 16, 8), QStringLiteral("Screen"), 6000, 3000, S::PlaneSourceCode, 0.0f,
                       true, QString(), 0, 0);
    view.addCylinderWall(QStringLiteral("Ring"), 4000, 3000, 360.0f, S::CylinderWallSourceCode);
    view.addBox(QStringLiteral("Crate"), 1000, 800, 600, S::BoxSourceCode);
    view.addProjector(QStringLiteral("Front"), 520, 260, S::ProjectorSourceCode);
    view.addCamera(QStringLiteral("Camera"), 300, 260, S::CameraSourceCode);
    view.addPerson(QStringLiteral("Person 170 cm"), 500, 1700, S::PersonSourceCode);
    view.addDome(QStringLiteral("Dome"), 2000, 2000, S::DomeSourceCode, 0.0f, 48, 16);
    view.addSphere(QStringLiteral("Sphere"), 2000, 4000, S::SphereSourceCode, 0.0f, 48, 32, 0.0f, 360.0f, 0.0f, 180.0f);
    view.addCirclePlane(QStringLiteral("Disc"), 2000, S::CirclePlaneSourceCode, 0.0f, 48, 32, 0, 0, 360.0f);
    view.addHorseshoe(QStringLiteral("Horseshoe"), 6000, 3000, 4000, 800, S::HorseshoeSourceCode, 0.0f, 0, 0, 36);
    view.addLShape(QStringLiteral("L Shape"), 4000, 3000, 4000, 800, S::LShapeSourceCode, 0.0f, 0, 0, 36);
    view.addDistanceMeasure(QStringLiteral("Distance Measure"), 1000, S::DistanceMeasureSourceCode);
    view.addAnnotationComment(QStringLiteral("Comment"), QStringLiteral("Hang here"), S::CommentSourceCode);
    view.addBezierCurve(QStringLiteral("Curve"), S::CurveSourceCode);
    const QString obj = folder + QStringLiteral("/statue.obj");
    // One triangle with texture coordinates, the least that gives the importer a textured face.
    writeText(obj, "v 1 0 0\nv 2 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n");
    QString error;
    if (!view.importObjFile(obj, QString(), S::ObjMeshSourceCode, &error))
        qWarning() << "OBJ not imported:" << error;
    const QString dxf = folder + QStringLiteral("/plan.dxf");
    // DXF is pairs of lines, a group code and its value. This is one LINE on layer 0 from (0, 0)
    // to (1000, 0).
    writeText(dxf, "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1000\n21\n0\n0\nENDSEC\n0\nEOF\n");
    if (!view.importDxfFile(dxf, QString(), S::DxfSourceCode, &error))
        qWarning() << "DXF not imported:" << error;
    // Two columns by one row, so this call adds two objects.
    view.generatePlaneProjectors(2, 1, 1920, 1200, 3000.0, 1.0, false, false, 0.0, 50.0, 10.0, false, true,
                                 S::ProjectorSourceCode, 520, 260, 0);
    view.selectObject(2);
    // Reads the whole transform, changes one field and writes it back, so the other values stay as
    // they were.
    S::TransformState moved = view.transformState();
    moved.positionX = 1.5f;
    view.setTransformState(moved);
    view.renameObject(3, QStringLiteral("Front left"));
}

// Every field of a saved record off its default, so that a field the undo state drops or a
// restore resets shows in the record. Identities, sources and paths stay.
struct Perturb {
    // The arguments are non-const references, so no conversion takes place and a field reaches an
    // overload only if its type matches exactly. Flipping and adding give a different value
    // whatever the default is.
    void operator()(bool &v) const { v = !v; }
    void operator()(int &v) const { v += 1; }
    void operator()(float &v) const { v += 0.25f; }
    void operator()(QString &v) const { v += QStringLiteral(" B"); }
    // The alpha of 200 is deliberate: a restore that kept the colour but made it opaque would
    // show.
    void operator()(QColor &v) const { v = QColor(12, 34, 56, 200); }
    void operator()(D3D11SceneWidget::ProjectorPixelFootprintSettings &v) const
    {
        v.ansiLumens = 7200.0f;
        v.gridVisible = !v.gridVisible;
        v.heatmapVisible = true;
        v.labelsVisible = true;
        v.heatmapOpacity = 0.6f;
        v.sampleStepPixels = 24;
        v.metric = 2;
        v.heatmapAutoRange = false;
    }
    // Takes the types without an overload of their own, such as lists, and leaves them unchanged.
    // A new field type is therefore not perturbed until it gets an overload above.
    template <typename T>
    void operator()(T &) const
    {
    }
};

void perturbRecord(D3D11SceneWidget::DocumentObjectState &r)
{
    // A full copy taken before the loop, from which the identifying fields are put back
    // afterwards.
    const D3D11SceneWidget::DocumentObjectState kept = r;
// The macro applies this to the fields of the document's own list, so a field added there is
// covered without a change here.
#define TG_PERTURB_FIELD(field) Perturb()(r.field);
    TG_DOCUMENT_OBJECT_FIELDS(TG_PERTURB_FIELD)
#undef TG_PERTURB_FIELD
    r.sourceCode = kept.sourceCode;
    // A source number plus one or a path with " B" appended would point at another producer or a
    // file that does not exist, and the scene would then differ for reasons unrelated to undo.
    r.textureSource = kept.textureSource;
    r.projectorSource = kept.projectorSource;
    r.obj_path = kept.obj_path;
    r.texture_file_path = kept.texture_file_path;
    r.projector_image_file_path = kept.projector_image_file_path;
}

} // namespace

class TestSceneUndo : public QObject {
    Q_OBJECT
public:
    // Runs before the application object exists, as QTEST_MAIN calls it first.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void captureNormalisesAndFilters();
    void equalityTolerances_data();
    void equalityTolerances();
    void recordingSkipsRepeatsAndClearsRedo();
    void undoSkipsSnapshotsEqualToTheScene();
    void stacksKeepEightyAndTheirSizeLimit();
    void budgetKeepsAHistoryBelow384MiB();
    void picturesAreNotCounted();
    void walkOverTheBudgetEndsWhereItStarted();
    void repeatedNamesKeepTheirOwnBodies();
    void replacedMeshesAndDrawingsComeBack();
    void surfaceLayoutAndCalibrationComeBack();
    void restoreRebuildsAndSelects();
    void restoreNormalisesFields();
    void undoAllRedoAllKeepsTheSavedRecord_data();
    void undoAllRedoAllKeepsTheSavedRecord();
};

void TestSceneUndo::captureNormalisesAndFilters()
{
    SceneProbe view;
    // An empty scene can be captured too: no current object is -1, with both lists empty.
    const UndoSnapshot empty = view.captureUndoState();
    QCOMPARE(empty.currentIndex, -1);
    QVERIFY(empty.selection.empty() && empty.objects.empty());

    for (int i = 0; i < 5; ++i)
        view.append(plane(QStringLiteral("P%1").arg(i)));
    // Listed out of order on purpose; the snapshot must keep the order of selection and not sort
    // it.
    view.setSelection({3, 1}, 1);
    GuideObject &p = view.object(2);
    p.kind = 3;
    // Values that a snapshot does not take over: output mode 5 is captured as 0, the empty server
    // address becomes the loopback address, and port 1234 becomes 17779.
    p.viewOutputMode = 5;
    p.hasViewMeshSettings = true;
    p.viewMeshSettings.serverIp = QString();
    p.viewMeshSettings.serverPort = 1234;
    // The counterpart to the values above: this one is a legitimate setting and must pass through
    // the capture unchanged.
    view.object(4).pivotBottomCenter = false;

    const UndoSnapshot snapshot = view.captureUndoState();
    QCOMPARE(snapshot.currentIndex, 1);
    QCOMPARE(snapshot.selection, (std::vector<int>{3, 1}));
    QCOMPARE(snapshot.objects.size(), size_t(5));
    QCOMPARE(snapshot.objects[2].viewOutputMode, 0);
    QCOMPARE(snapshot.objects[2].viewMeshSettings.serverIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(snapshot.objects[2].viewMeshSettings.serverPort, 17779);
    QVERIFY(!snapshot.objects[4].pivotBottomCenter);
    // The snapshot carries the id of the live object. A restore finds its object by this id, so
    // two objects must not share one.
    QCOMPARE(snapshot.objects[0].runtimeId, view.object(0).runtimeId);
    QVERIFY(snapshot.objects[0].runtimeId != snapshot.objects[1].runtimeId);
}

void TestSceneUndo::equalityTolerances_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("equal");
    // Each row changes one field of object 0 in the second snapshot.
    QTest::newRow("position 5e-6") << 0 << true;
    QTest::newRow("position 2e-5") << 1 << false;
    QTest::newRow("lumens 0.005") << 2 << true;
    QTest::newRow("lumens 0.02") << 3 << false;
    QTest::newRow("heatmap opacity 5e-5") << 4 << true;
    QTest::newRow("heatmap opacity 2e-4") << 5 << false;
    // Uniform scale and the curve handle flags are not compared, so a change to these alone does
    // not make a new undo step.
    QTest::newRow("uniform scale") << 6 << true;
    QTest::newRow("curve handle flags") << 7 << true;
    QTest::newRow("curve anchor 1e-4") << 8 << false;
    // Pictures are compared by identity and not pixel by pixel: a copy shares its key, while the
    // same picture loaded again has another key and counts as a change.
    QTest::newRow("same picture, another handle") << 9 << true;
    QTest::newRow("equal picture loaded again") << 10 << false;
    // Guide textures are compared by render key; which object holds the key does not matter.
    QTest::newRow("guide texture with the same key") << 11 << true;
    QTest::newRow("guide texture with another key") << 12 << false;
    // Of a mesh list only the length is compared, so another list with three vertices counts as
    // equal.
    QTest::newRow("mesh list of the same length") << 13 << true;
    QTest::newRow("mesh list of another length") << 14 << false;
    QTest::newRow("name case") << 15 << false;
    QTest::newRow("calibration match image x 1e-4") << 16 << false;
    QTest::newRow("selection order") << 17 << false;
}

void TestSceneUndo::equalityTolerances()
{
    QFETCH(int, change);
    QFETCH(bool, equal);
    SceneProbe view;
    // One object with an entry in each field that a row alters: a picture, a guide texture, curve
    // points, vertices and a calibration match. Without them the cases below would index into
    // empty lists.
    GuideObject object = plane(QStringLiteral("Wall"));
    object.image = picture(Qt::red);
    object.guideTexture = QSharedPointer<SharedGuideTexture>::create();
    object.guideTexture->renderKey = 42;
    object.curvePoints.resize(2);
    object.meshColorVertices.resize(3);
    object.calibrationMatches.resize(1);
    view.append(object);
    view.append(plane(QStringLiteral("Floor")));
    view.setSelection({0, 1}, 1);
    const UndoSnapshot a = view.captureUndoState();
    // A copy shares its pictures and lists with the first snapshot, so the two are equal until the
    // switch changes one thing.
    UndoSnapshot b = a;
    D3D11SceneWidget::UndoObjectState &s = b.objects[0];
    switch (change) {
    case 0: s.positionX += 5e-6f; break;
    case 1: s.positionX += 2e-5f; break;
    case 2: s.pixelFootprint.ansiLumens += 0.005f; break;
    case 3: s.pixelFootprint.ansiLumens += 0.02f; break;
    case 4: s.pixelFootprint.heatmapOpacity += 5e-5f; break;
    case 5: s.pixelFootprint.heatmapOpacity += 2e-4f; break;
    case 6: s.uniformScale = 3.0f; break;
    case 7: s.curvePoints[1].handlesBroken = true; s.curvePoints[0].handlesLinear = true; break;
    case 8: s.curvePoints[1].anchor.x += 1e-4f; break;
    case 9: { QImage copy = s.image; s.image = copy; break; }
    case 10: s.image = picture(Qt::red); break;
    case 11: s.guideTexture = QSharedPointer<SharedGuideTexture>::create(); s.guideTexture->renderKey = 42; break;
    // The new guide texture keeps its default render key, which is not 42.
    case 12: s.guideTexture = QSharedPointer<SharedGuideTexture>::create(); break;
    case 13: s.meshColorVertices = QList<D3D11SceneWidget::ColorVertex>(3); break;
    case 14: s.meshColorVertices.resize(6); break;
    case 15: s.name = QStringLiteral("wall"); break;
    case 16: s.calibrationMatches[0].imageX += 1e-4f; break;
    // The same two objects are selected and the current one is unchanged; the order alone makes
    // the difference.
    case 17: b.selection = {1, 0}; break;
    }
    QCOMPARE(D3D11SceneWidget::undoSnapshotsEqual(a, b), equal);
}

void TestSceneUndo::recordingSkipsRepeatsAndClearsRedo()
{
    SceneProbe view;
    view.append(plane(QStringLiteral("Wall")));
    // Recording comes before the edit: a snapshot holds the scene as it was, and undo brings that
    // state back.
    view.recordUndoState();
    view.object(0).positionX = 1.0f;
    QVERIFY(view.undo());
    // Undo moved the edited state to the redo stack and used up the single undo entry.
    QCOMPARE(view.redoCount(), 1);
    QCOMPARE(view.undoCount(), 0);

    // A new step starts a new branch of history, so the redo entry has to go.
    view.recordUndoState();
    QCOMPARE(view.undoCount(), 1);
    QCOMPARE(view.redoCount(), 0);
    view.object(0).positionX += 1e-6f; // within the tolerance: the same scene
    view.recordUndoState();
    QCOMPARE(view.undoCount(), 1);

    // Batch updates and restores record nothing.
    view.object(0).positionX = 3.0f;
    view.setBatchUpdate(true);
    view.recordUndoState();
    view.setBatchUpdate(false);
    QCOMPARE(view.undoCount(), 1);
}

void TestSceneUndo::undoSkipsSnapshotsEqualToTheScene()
{
    SceneProbe view;
    view.append(plane(QStringLiteral("Wall")));
    const UndoSnapshot same = view.captureUndoState();
    view.pushUndoSnapshot(same);
    // Pushing directly is filtered as well, not just recordUndoState.
    view.pushUndoSnapshot(same); // a repeat of the top is not stacked
    QCOMPARE(view.undoCount(), 1);
    view.object(0).positionX = 2.0f;
    view.recordUndoState();
    // The stack now holds x = 0 and x = 2, and the scene stands at 2.000001, which equals the top
    // within the tolerance.
    view.object(0).positionX = 2.0f + 1e-6f;
    // The top equals the scene and is dropped; the one below it is restored.
    QVERIFY(view.undo());
    QCOMPARE(view.object(0).positionX, 0.0f);
    // One undo consumed both entries but moved one state to redo, because the dropped entry was no
    // step the user could see.
    QCOMPARE(view.undoCount(), 0);
    QCOMPARE(view.redoCount(), 1);
    // With the stack empty, undo reports false.
    QVERIFY(!view.undo());

    SceneProbe only;
    only.append(plane(QStringLiteral("Wall")));
    only.pushUndoSnapshot(only.captureUndoState());
    // The single entry equals the scene: it is dropped, nothing is restored, and nothing goes to
    // redo.
    QVERIFY(!only.undo());
    QCOMPARE(only.undoCount(), 0);
    QCOMPARE(only.redoCount(), 0);
}

void TestSceneUndo::stacksKeepEightyAndTheirSizeLimit()
{
    SceneProbe view;
    view.append(plane(QStringLiteral("Wall")));
    // 81 different positions, one more than the stack holds. Each must differ from the one before,
    // or the repeat would not be recorded.
    for (int i = 1; i <= 81; ++i) {
        view.object(0).positionX = float(i);
        view.recordUndoState();
    }
    QCOMPARE(view.undoCount(), 80);
    // The oldest (x = 1) went; the bottom is now x = 2.
    QCOMPARE(view.undoEntries().front().objects[0].positionX, 2.0f);

    // One snapshot alone above the limit survives.
    std::vector<UndoSnapshot> stack(1);
    D3D11SceneWidget::UndoObjectState state;
    // A QString takes two bytes per character, so this one text exceeds the limit of 402653184
    // bytes, which is 384 MiB.
    state.name = QString(210'000'000, QLatin1Char('x')); // 420 MB of text
    stack[0].objects.push_back(state);
    QVERIFY(D3D11SceneWidget::estimateUndoSnapshotBytes(stack[0]) > 402653184);
    // Trimming must stop at one entry even when that entry is too large, or the latest step could
    // not be undone.
    D3D11SceneWidget::trimUndoStack(stack);
    QCOMPARE(stack.size(), size_t(1));
    // The copy shares its text with the first entry, yet names are counted for each snapshot, so
    // together they are far over the limit and one is removed.
    stack.push_back(stack[0]);
    D3D11SceneWidget::trimUndoStack(stack);
    QCOMPARE(stack.size(), size_t(1));
}

// The budget is 384 MiB and not less: a history of about 290 MiB keeps every step, one of
// about 400 MiB drops only the oldest beyond it.
void TestSceneUndo::budgetKeepsAHistoryBelow384MiB()
{
    constexpr qint64 mib = 1024 * 1024;
    D3D11SceneWidget::UndoObjectState state;
    state.name = QString(5'000'000, QLatin1Char('x')); // 10 MB counted; one buffer shared by all
    // Thirty snapshots of about 10 MB are counted as roughly 286 MiB, although the shared text
    // takes up memory only once.
    std::vector<UndoSnapshot> history(30);
    for (size_t i = 0; i < history.size(); ++i) {
        history[i].objects.push_back(state);
        history[i].objects.back().positionX = float(i);
    }
    const qint64 each = D3D11SceneWidget::estimateUndoSnapshotBytes(history[0]);
    const qint64 total = each * qint64(history.size());
    // The lower bound makes the test meaningful: with half the budget, 192 MiB, some of these
    // steps would be lost.
    QVERIFY2(total > 192 * mib && total < 384 * mib, qPrintable(QString::number(total)));
    D3D11SceneWidget::trimUndoStack(history);
    QCOMPARE(history.size(), size_t(30));
    QCOMPARE(history.front().objects[0].positionX, 0.0f);

    // 41 snapshots come to about 391 MiB, slightly over the budget.
    while (history.size() < 41)
        history.push_back(history.back());
    D3D11SceneWidget::trimUndoStack(history);
    // Integer division gives the number of whole snapshots that fit, so trimming must remove no
    // more than needed. With about 10 MB each that is 40.
    QCOMPARE(qint64(history.size()), 384 * mib / each);
}

void TestSceneUndo::picturesAreNotCounted()
{
    // Thirteen image planes with different 3840 x 2160 pictures (430 MB together): the live
    // scene holds them anyway, so ten edits keep ten undo steps.
    SceneProbe view;
    // One picture is 3840 * 2160 * 4 bytes, about 33 MB. Thirteen together exceed the budget, so
    // the undo count would fall short if pictures were counted.
    for (int i = 0; i < 13; ++i) {
        GuideObject screen = plane(QStringLiteral("Screen %1").arg(i + 1), float(i));
        screen.image = QImage(3840, 2160, QImage::Format_RGBA8888); // never touched
        view.append(screen);
    }
    // Each round records and then moves another object, so the ten snapshots all differ and undo
    // skips none of them.
    for (int i = 1; i <= 10; ++i) {
        view.recordUndoState();
        view.object(i).positionY = float(i);
    }
    QCOMPARE(view.undoCount(), 10);
    int undone = 0;
    while (view.undo())
        ++undone;
    QCOMPARE(undone, 10);
    for (int i = 0; i < 13; ++i)
        QCOMPARE(view.object(i).positionY, 0.0f);

    // A vertex list shared by the snapshots (an imported mesh) counts once per stack.
    SceneProbe mesh;
    GuideObject obj = plane(QStringLiteral("Hall"));
    obj.kind = 6;
    // Counted once per snapshot, twenty entries would come to 1.4 GB and the budget would leave
    // five of them. All twenty stay because the shared list is counted once.
    obj.meshColorVertices.resize(2'500'000); // 70 MB
    mesh.append(obj);
    for (int i = 1; i <= 20; ++i) {
        mesh.object(0).positionX = float(i);
        mesh.recordUndoState();
    }
    QCOMPARE(mesh.undoCount(), 20);
    // Equal addresses show that the snapshot and the live object share one buffer. constData() is
    // needed, because a non-const access could detach the list and copy it.
    QCOMPARE(mesh.undoEntries().front().objects[0].meshColorVertices.constData(),
             mesh.object(0).meshColorVertices.constData());
}

void TestSceneUndo::walkOverTheBudgetEndsWhereItStarted()
{
    // Every edit brings an imported mesh a new vertex list of 70 MB (reserved, never touched),
    // so the undo stack is trimmed; walking all the way down and up again ends in the newest
    // state, with every redo entry kept on the way.
    SceneProbe view;
    GuideObject stage;
    stage.kind = 6;
    stage.name = QStringLiteral("Stage");
    stage.sourceFilePath = QStringLiteral("/show/stage.obj");
    view.append(stage);
    view.append(plane(QStringLiteral("Wall"), 3.0f));
    // Reserves room for 2.5 million vertices but fills in one. The size estimate has to go by what
    // is reserved, or the stack would not reach its limit in this test.
    const auto newVertices = [&view] {
        QList<D3D11SceneWidget::ColorVertex> vertices;
        vertices.reserve(2'500'000);
        vertices.append(D3D11SceneWidget::ColorVertex{});
        view.object(0).meshColorVertices = vertices;
        view.object(0).meshTexturedVertices.resize(1);
    };
    newVertices();
    // One undo gives the hand-built objects the normal form every restore gives them.
    view.recordUndoState();
    // Any edit beyond the tolerance will do; without it undo would find the snapshot equal to the
    // scene and restore nothing.
    view.object(1).positionX = 0.0f;
    QVERIFY(view.undo());
    for (int i = 1; i <= 12; ++i) {
        view.recordUndoState();
        // The list changes in even rounds. The twelve snapshots thus hold six different lists of
        // 70 MB, 420 MB together, which is above the budget of about 403 MB.
        if (i % 2 == 0)
            newVertices();
        // Odd rounds move the wall and even rounds the stage, so the last values are 11 for object
        // 1 and 12 for object 0.
        view.object(i % 2).positionX = float(i);
    }
    // Confirms that trimming took place; otherwise the walk below would not test what it is meant
    // to.
    QVERIFY(view.undoCount() < 12);
    const UndoSnapshot newest = view.captureUndoState();
    // Taken while the snapshot above also holds the list, so the buffer stays alive and its
    // address cannot be given to another list in the meantime.
    const void *newestVertices = view.object(0).meshColorVertices.constData();

    int undone = 0;
    while (view.undo())
        ++undone;
    // As many redo entries as undo steps: nothing was trimmed from the redo stack on the way down.
    QCOMPARE(undone, int(view.redoEntries().size()));
    // Makes sure the walk really left the newest state, so that the equality after redo says
    // something.
    QVERIFY(!D3D11SceneWidget::undoSnapshotsEqual(view.captureUndoState(), newest));
    int redone = 0;
    while (view.redo())
        ++redone;
    QCOMPARE(redone, undone);
    QVERIFY(D3D11SceneWidget::undoSnapshotsEqual(view.captureUndoState(), newest));
    // The very same buffer is back, not a copy of it.
    QCOMPARE(view.object(0).meshColorVertices.constData(), newestVertices);
    QCOMPARE(view.object(0).positionX, 12.0f);
    QCOMPARE(view.object(1).positionX, 11.0f);
}

void TestSceneUndo::repeatedNamesKeepTheirOwnBodies()
{
    SceneProbe view;
    // Two objects with the same name but different kind, picture and size. Matching them by name
    // would give one the body of the other.
    GuideObject first = plane(QStringLiteral("Wall"));
    first.image = picture(Qt::red);
    first.widthMm = 3000;
    GuideObject second = plane(QStringLiteral("Wall"), 4.0f);
    second.kind = 6;
    second.image = picture(Qt::blue);
    second.halfDepth = 0.7f;
    view.append(first);
    view.append(second);
    const qint64 red = view.object(0).image.cacheKey(), blue = view.object(1).image.cacheKey();
    const quint64 firstId = view.object(0).runtimeId;

    view.selectObject(0);
    // The deletion records its own undo step, so none is recorded by hand here.
    QVERIFY(view.deleteSelectedObjects());
    QCOMPARE(view.objectCount(), 1);
    QVERIFY(view.undo());
    QCOMPARE(view.objectCount(), 2);
    QCOMPARE(view.object(0).kind, 1);
    QCOMPARE(view.object(0).image.cacheKey(), red);
    QCOMPARE(view.object(0).widthMm, 3000);
    // The object returns at its old index and with its old id, so older snapshots can still find
    // it.
    QCOMPARE(view.object(0).runtimeId, firstId);
    QCOMPARE(view.object(1).kind, 6);
    QCOMPARE(view.object(1).image.cacheKey(), blue);
    QCOMPARE(view.object(1).positionX, 4.0f);

    // A duplicate gets an id of its own and is told apart the same way.
    view.selectObject(1);
    QVERIFY(view.duplicateCurrentObject());
    // The copy gets its own picture, so the check at the end can tell whether the deleted original
    // or the copy has supplied the body.
    view.object(2).image = picture(Qt::green);
    view.selectObject(1);
    QVERIFY(view.deleteSelectedObjects());
    QVERIFY(view.undo());
    QCOMPARE(view.object(1).image.cacheKey(), blue);
}

void TestSceneUndo::replacedMeshesAndDrawingsComeBack()
{
    SceneProbe view;
    // A mesh of kind 6 and a drawing of kind 7, both with a source file, since both take their
    // vertices from an import.
    GuideObject mesh = plane(QStringLiteral("Stage"));
    mesh.kind = 6;
    mesh.sourceFilePath = QStringLiteral("/show/stage.obj");
    mesh.meshColorVertices.resize(9);
    mesh.meshTexturedVertices.resize(9);
    mesh.halfWidth = 3.0f;
    GuideObject drawing = plane(QStringLiteral("Plan"));
    drawing.kind = 7;
    drawing.sourceFilePath = QStringLiteral("/show/plan.dxf");
    drawing.meshColorVertices.resize(4);
    view.append(mesh);
    view.append(drawing);

    // A file replacement: one undo step, then new lists, path and size.
    view.recordUndoState();
    for (GuideObject &o : view.objectList()) {
        o.sourceFilePath += QStringLiteral(".new");
        o.meshColorVertices.resize(30);
        o.meshTexturedVertices.resize(30);
        o.halfWidth = 9.0f;
    }
    QVERIFY(view.undo());
    QCOMPARE(view.object(0).sourceFilePath, QStringLiteral("/show/stage.obj"));
    QCOMPARE(view.object(0).meshColorVertices.size(), 9);
    // The path and both vertex lists must return together; a path from one file with vertices from
    // another would be inconsistent.
    QCOMPARE(view.object(0).meshTexturedVertices.size(), 9);
    QCOMPARE(view.object(1).sourceFilePath, QStringLiteral("/show/plan.dxf"));
    QCOMPARE(view.object(1).meshColorVertices.size(), 4);
    // Redo has to bring back the replaced lists as well, so undo must have saved them before
    // restoring.
    QVERIFY(view.redo());
    QCOMPARE(view.object(0).meshColorVertices.size(), 30);
    QCOMPARE(view.object(1).sourceFilePath, QStringLiteral("/show/plan.dxf.new"));
}

void TestSceneUndo::surfaceLayoutAndCalibrationComeBack()
{
    SceneProbe view;
    GuideObject wall = plane(QStringLiteral("Wall"));
    // A surface that is not a projector but still carries throw ratio, lens shift and resolution
    // for its projector layout. These must be restored for it too.
    wall.kind = 2;
    wall.cylinderProjectorColumns = 2;
    wall.throwRatio = 0.25f;
    wall.resolutionWidth = 1920;
    GuideObject beamer = projector(QStringLiteral("Beamer"));
    beamer.hasCalibrationSettings = true;
    beamer.calibrationSettings.circleSize = 20;
    beamer.calibrationSettings.adjustLensShift = false;
    view.append(wall);
    view.append(beamer);

    view.recordUndoState();
    view.object(0).cylinderProjectorColumns = 5;
    view.object(0).horseshoeProjectorRows = 3;
    view.object(0).throwRatio = 0.8f;
    view.object(0).resolutionWidth = 3840;
    view.object(0).lensShiftY = 10.0f;
    view.object(1).calibrationSettings.circleSize = 40;
    QVERIFY(view.undo());
    QCOMPARE(view.object(0).cylinderProjectorColumns, 2);
    // Not set above: 1 is the default the snapshot captured, and so is the lens shift of 50 below.
    QCOMPARE(view.object(0).horseshoeProjectorRows, 1);
    QCOMPARE(view.object(0).throwRatio, 0.25f);
    QCOMPARE(view.object(0).resolutionWidth, 1920);
    QCOMPARE(view.object(0).lensShiftY, 50.0f);
    QCOMPARE(view.object(1).calibrationSettings.circleSize, 20);

    // An unrelated undo keeps a projector's calibration as captured, not reset.
    view.object(1).positionX = 1.0f;
    // This step differs from the scene in the projector's position alone, so the calibration
    // should pass through untouched.
    view.recordUndoState();
    view.object(1).positionX = 2.0f;
    QVERIFY(view.undo());
    QVERIFY(view.object(1).hasCalibrationSettings);
    QCOMPARE(view.object(1).calibrationSettings.circleSize, 20);
    QVERIFY(!view.object(1).calibrationSettings.adjustLensShift);
    QCOMPARE(view.object(1).positionX, 1.0f);
}

void TestSceneUndo::restoreRebuildsAndSelects()
{
    SceneProbe view;
    for (int i = 0; i < 3; ++i)
        view.append(plane(QStringLiteral("P%1").arg(i), float(i)));
    QList<bool> selection;
    int sceneChanges = 0;
    view.setSelectionChangedCallback([&](bool has) { selection.append(has); });
    view.setSceneChangedCallback([&] { ++sceneChanges; });
    // Cleared after both callbacks are installed, so that only calls caused by the undo below are
    // counted.
    selection.clear();
    sceneChanges = 0;

    UndoSnapshot beyond = view.captureUndoState();
    // Beyond the three objects, so the restore has to clamp it to the last index, 2.
    beyond.currentIndex = 99;
    // Makes the snapshot differ from the scene; an equal one would be dropped by undo without a
    // restore.
    beyond.objects[0].positionY = 7.0f;
    view.pushUndoSnapshot(beyond);
    QVERIFY(view.undo());
    QCOMPARE(view.current(), 2);
    QCOMPARE(view.object(0).positionY, 7.0f);
    // One restore reports one change, however many objects it rebuilds.
    QCOMPARE(sceneChanges, 1);
    // Geometry and label quads are built from the restored fields, so both have to be marked for a
    // rebuild or the old shape would stay on screen.
    QVERIFY(view.object(0).geometryDirty && view.object(0).labelQuadsDirty);

    UndoSnapshot none = view.captureUndoState();
    none.currentIndex = -1;
    none.selection.clear();
    none.objects[1].positionY = 5.0f;
    view.pushUndoSnapshot(none);
    selection.clear();
    QVERIFY(view.undo());
    QCOMPARE(view.current(), -1);
    // The listener must hear that nothing is selected any more, or controls that follow the
    // selection would stay enabled.
    QVERIFY(selection.contains(false));

    // A guide image keeps the name its guide tab gives it now.
    GuideObject guide = plane(QStringLiteral("Guide 1"));
    // Kind 0 with source code 0 is what marks the object as a guide image in this case.
    guide.kind = 0;
    guide.sourceCode = 0;
    view.append(guide);
    view.recordUndoState();
    // Renamed after the snapshot. The undo must bring back the position but leave the new name,
    // since the name is not part of the scene's own history.
    view.object(3).name = QStringLiteral("Lobby");
    view.object(3).positionX = 9.0f;
    QVERIFY(view.undo());
    QCOMPARE(view.object(3).name, QStringLiteral("Lobby"));
    QCOMPARE(view.object(3).positionX, 0.0f);
}

void TestSceneUndo::restoreNormalisesFields()
{
    SceneProbe view;
    GuideObject ndi = projector(QStringLiteral("Live"));
    ndi.projectorSource = -4;
    // The surrounding spaces have to be trimmed, while those inside the name stay.
    ndi.projectorNdiSource = QStringLiteral("  STUDIO (Cam 1)  ");
    ndi.resolutionWidth = 1280;
    ndi.resolutionHeight = 720;
    view.append(ndi);
    GuideObject blank = projector(QStringLiteral("Blank"));
    view.append(blank);
    GuideObject odd = plane(QStringLiteral("Odd"));
    // Four values outside their range. They come back as 900 for the scale, 1 for the opacity, 1
    // for the line thickness and 512 for the line count.
    odd.scaleX = 2000.0f;
    odd.objectOpacity = 3.0f;
    odd.wireframeThickness = 0.0f;
    odd.guideULines = 9000;
    view.append(odd);

    view.pushUndoSnapshot(view.captureUndoState());
    view.object(0).positionX = 1.0f; // make the scene differ from the snapshot
    QVERIFY(view.undo());
    // The NDI projector shows its placeholder until frames arrive.
    QCOMPARE(view.object(0).projectorNdiSource, QStringLiteral("STUDIO (Cam 1)"));
    // The placeholder takes the projector's own resolution, so it has the same proportions as the
    // frames that replace it.
    QCOMPARE(view.object(0).image.size(), QSize(1280, 720));
    // The mask removes the alpha byte, so only the colour is compared.
    QCOMPARE(view.object(0).image.pixelColor(100, 20).rgb() & 0xffffffu, 0x1c1e22u); // the card: rgb(28, 30, 34)
    // Without a source a projector shows its info card.
    QCOMPARE(view.object(1).image.size(), QSize(1920, 1200));
    QCOMPARE(view.object(2).scaleX, 900.0f);
    QCOMPARE(view.object(2).objectOpacity, 1.0f);
    QCOMPARE(view.object(2).wireframeThickness, 1.0f);
    QCOMPARE(view.object(2).guideULines, 512);
}

void TestSceneUndo::undoAllRedoAllKeepsTheSavedRecord_data()
{
    QTest::addColumn<bool>("reopened");
    QTest::newRow("a day's work from an empty scene") << false;
    QTest::newRow("a reopened scene, every field off its default, deleted and brought back") << true;
}

// The lines of `now` that differ from `was`, each with what it was.
QString recordChanges(const QStringList &was, const QStringList &now)
{
    // Compares line by line up to the longer list. value() gives an empty string past the end, so
    // added and missing lines are reported too. An empty result means that both records are the
    // same.
    QStringList changes;
    for (qsizetype i = 0; i < std::max(was.size(), now.size()); ++i) {
        const QString a = was.value(i), b = now.value(i);
        if (a != b)
            changes << b + QStringLiteral("   (was ") + a + u')';
    }
    return changes.join(u'\n');
}

// Walking the whole history back and forward again gives back the saved record of every
// object, field by field; also where a restore finds no live object to take fields from.
// On purpose a restore gives back what an object held rather than its setters' normal form
// (a new projector's heat-map opacity 0.35 is not made 1), so an undo walk changes nothing.
void TestSceneUndo::undoAllRedoAllKeepsTheSavedRecord()
{
    QFETCH(bool, reopened);
    QTemporaryDir dir;
    SceneProbe view;
    buildADaysWork(view, dir.path());
    // Confirms that all objects were created, the two imported files included, before the history
    // is judged.
    QCOMPARE(view.objectCount(), 18);
    if (reopened) {
        // Stands for saving and opening the file: the record is captured, changed field by field
        // and applied to the scene again.
        D3D11SceneWidget::DocumentState state = view.captureDocumentState();
        for (D3D11SceneWidget::DocumentObjectState &r : state.objects)
            perturbRecord(r);
        view.applyDocumentState(state);
        // Applying a document starts a new history, so the undo below reaches the deletion and not
        // the building of the scene.
        QCOMPARE(view.undoCount(), 0);
        std::vector<int> all(size_t(view.objectCount()));
        // Fills in 0 to 17, the index of each object, so that the deletion empties the scene.
        std::iota(all.begin(), all.end(), 0);
        view.setSelection(all, 0);
    }
    // Taken after the changes, so it is the record that both variants have to end with.
    const QStringList before = scene_test::describeState(view.captureDocumentState());
    if (reopened) {
        // With no live object left, the restore cannot take a field over from the scene; whatever
        // the snapshot lacks shows up as a difference.
        QVERIFY(view.deleteSelectedObjects());
        QCOMPARE(view.objectCount(), 0);
    }
    int undone = 0;
    while (view.undo())
        ++undone;
    QVERIFY(undone > 0);
    if (reopened) {
        const QString changes = recordChanges(before, scene_test::describeState(view.captureDocumentState()));
        QVERIFY2(changes.isEmpty(), qPrintable(changes));
        // Back and forth once more: redo must delete everything again, and the second undo is
        // checked by the comparison at the end.
        QVERIFY(view.redo());
        QCOMPARE(view.objectCount(), 0);
        QVERIFY(view.undo());
    } else {
        // The first recorded state is the empty scene, so a complete walk back has to end with no
        // objects before redo rebuilds them.
        QCOMPARE(view.objectCount(), 0);
        while (view.redo())
            ;
    }
    const QString changes = recordChanges(before, scene_test::describeState(view.captureDocumentState()));
    QVERIFY2(changes.isEmpty(), qPrintable(changes));
}

// Provides main(). The include after it brings in the moc output, which is needed here because the
// class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestSceneUndo)
#include "tst_scene_undo.moc"
