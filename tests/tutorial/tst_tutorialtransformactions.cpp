// The 3D transform steps of tutorial runs on a real window: transforms set and added from the
// step (and what keys of the wrong type leave alone), named transforms stored and put back,
// the gizmo's mode and space by name, and a gizmo drag with the pointer as one undo step;
// every step fails without a 3D view.
#include <QtTest>

#include "app/ThreeDViewTabState.h"
#include "platform/gpu/GpuDevice.h"
#include "app/MainWindow.h"
#include "app/TutorialCaptureRun.h"
#include "tests/app/tutorial_run_fixture.h"

#include <QComboBox>

#include <cmath>

using namespace tutorial_test;
using TransformState = D3D11SceneWidget::TransformState;

namespace {

// The shared run fixture with its output folder made, as the runner makes it.
struct Fixture : RunFixture {
    // The RunFixture base is constructed before this body runs, so run already exists here. mkpath
    // also creates missing parent folders and succeeds when the folder is already there.
    Fixture() { QDir().mkpath(run.outputFolder); }
    QString outputFile(const QString &name) const { return QDir(run.outputFolder).filePath(name); }
};

constexpr float kPi = 3.14159265358979f;

// The bound is inclusive, and a NaN on either side makes the comparison false, so a broken value
// fails a check instead of passing it.
bool near(float a, float b, float tolerance = 1e-4f)
{
    return std::fabs(a - b) <= tolerance;
}

// A projector at (0.5, 1, -2), turned 10 degrees about y, scale 1.5 x 1 x 1, throw ratio
// 1.2 and opacity 0.8, current and alone in the selection.
D3D11SceneWidget *projectorScene(Fixture &f)
{
    // A null return means the view did not open; otherwise the returned scene is the one the run
    // itself acts on.
    if (!f.runAction("show3DView"))
        return nullptr;
    D3D11SceneWidget *scene = tutorialActiveScene(f.run);
    scene->addProjector(QStringLiteral("Projector 1"), 300, 200, D3D11SceneWidget::ProjectorSourceCode);
    // The new projector is taken to be the last object, so its index is objectCount() - 1.
    scene->selectObject(scene->objectCount() - 1);
    // The state is read first and only some fields are overwritten. Rotation about x and z and
    // scale y and z keep the scene's defaults, which the expected tables take to be 0 and 1.
    TransformState t = scene->transformState();
    t.positionX = 0.5f;
    t.positionY = 1.0f;
    t.positionZ = -2.0f;
    // The state holds radians while the steps speak degrees: 10 degrees is stored as about 0.1745.
    t.rotationY = 10.0f * kPi / 180.0f;
    t.scaleX = 1.5f;
    t.throwRatio = 1.2f;
    t.projectionOpacity = 0.8f;
    scene->setTransformState(t);
    return scene;
}

} // namespace

// Qt Test runs the private slots in declaration order and pairs each test with the _data slot of
// the same name. Every test that needs a window builds its own Fixture, so no scene, selection or
// stored transform carries over from one row to the next.
class TestTutorialTransformActions : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this static hook before it constructs the application object, so it is the
    // place for setup that has to come that early.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void everyStepNeedsAView_data();
    void everyStepNeedsAView();
    void readVector3Members_data();
    void readVector3Members();
    void setTransformFromTheStep_data();
    void setTransformFromTheStep();
    void storedTransformsComeBack();
    void modesAndSpacesByName_data();
    void modesAndSpacesByName();
    void gizmoDragWithThePointer();
    void gizmoDragRefused();
};

void TestTutorialTransformActions::initTestCase()
{
    // In test mode QStandardPaths returns separate test locations, so a run does not touch the
    // user's own settings and data. It has to be on before the first Fixture is built.
    QStandardPaths::setTestModeEnabled(true);
    // Both names go into the default settings and application data paths, so they are set before
    // any window can read them.
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_tutorialtransformactions"));
}

void TestTutorialTransformActions::everyStepNeedsAView_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"setTransformMode", "setTransformSpace", "storeTransform", "restoreTransform",
                             "setTransform", "dragSelectedTransform"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The fixture shows the window but never runs show3DView, so each action meets a run with no 3D
// view.
void TestTutorialTransformActions::everyStepNeedsAView()
{
    QFETCH(QString, name);
    Fixture f;
    QVERIFY(f.exposed());
    const QPoint pointer = f.run.pointer->position;
    // All six actions get the same step. The dx of 50 matters for the drag: if it played before
    // looking for the view, the pointer would end away from its old position.
    QVERIFY(!f.runAction(name, stepFromJson(R"({"dx": 50})")));
    QCOMPARE(f.run.pointer->position, pointer);
    // A refused storeTransform must not leave an entry behind, not even under an empty name.
    QVERIFY(f.run.storedTransforms.isEmpty());
}

void TestTutorialTransformActions::readVector3Members_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("add");
    QTest::addColumn<QVector<float>>("expected"); // from (1, 2, 3)
    QTest::newRow("set x") << R"({"v": {"x": 5}})" << false << QVector<float>{5, 2, 3};
    QTest::newRow("set all") << R"({"v": {"x": -1, "y": 0.5, "z": 0}})" << false << QVector<float>{-1, 0.5f, 0};
    QTest::newRow("add y") << R"({"v": {"y": 0.25}})" << true << QVector<float>{1, 2.25f, 3};
    // A string or null is not a number even when it looks like one: "4" leaves x at 1 when
    // setting.
    QTest::newRow("no number leaves when set") << R"({"v": {"x": "4", "z": null}})" << false << QVector<float>{1, 2, 3};
    // When adding, the bad member counts as 0 and the good one still applies: x is 1 + 0 = 1, y is
    // 2 + 1 = 3.
    QTest::newRow("no number adds 0") << R"({"v": {"x": "4", "y": 1}})" << true << QVector<float>{1, 3, 3};
    QTest::newRow("array changes nothing") << R"({"v": [9, 9, 9]})" << false << QVector<float>{1, 2, 3};
    QTest::newRow("number changes nothing") << R"({"v": 9})" << true << QVector<float>{1, 2, 3};
    // Member names are case sensitive, so "X" does not set x.
    QTest::newRow("other members ignored") << R"({"v": {"X": 9, "w": 9}})" << false << QVector<float>{1, 2, 3};
    QTest::newRow("key missing") << R"({"u": {"x": 9}})" << false << QVector<float>{1, 2, 3};
}

void TestTutorialTransformActions::readVector3Members()
{
    QFETCH(QString, step);
    QFETCH(bool, add);
    QFETCH(QVector<float>, expected);
    float x = 1, y = 2, z = 3;
    // x, y and z are passed as variables and changed in place, so their starting values 1, 2, 3
    // are what a skipped member leaves behind.
    readVector3(stepFromJson(step.toUtf8().constData()), QStringLiteral("v"), x, y, z, add);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE((QVector<float>{x, y, z}), expected);
}

void TestTutorialTransformActions::setTransformFromTheStep_data()
{
    QTest::addColumn<QString>("step");
    // position x y z, rotation x y z (degrees), scale x y z, throw ratio, opacity (the uniform
    // scale is the scene's own mean of the three)
    QTest::addColumn<QVector<float>>("expected");
    // These eleven values repeat what projectorScene sets, in the order given above, with the
    // rotation in degrees. They must change together with it and with the list at the end of
    // setTransformFromTheStep.
    const QVector<float> start{0.5f, 1, -2, 0, 10, 0, 1.5f, 1, 1, 1.2f, 0.8f};
    // Copies start and replaces single entries by index: 0 to 2 position, 3 to 5 rotation, 6 to 8
    // scale, 9 throw ratio, 10 opacity.
    const auto with = [&start](std::initializer_list<std::pair<int, float>> changes) {
        QVector<float> v = start;
        for (const auto &[index, value] : changes)
            v[index] = value;
        return v;
    };
    QTest::newRow("translate x keeps y and z") << R"({"translate": {"x": 1}})" << with({{0, 1}});
    // The set is applied before the add: x goes 0.5 to 1 to 1.5, while z has only the add, -2 + 1
    // = -1.
    QTest::newRow("translate then add") << R"({"translate": {"x": 1}, "translateAdd": {"x": 0.5, "z": 1}})"
                                        << with({{0, 1.5f}, {2, -1}});
    QTest::newRow("rotate add 90 about y") << R"({"rotateDegreesAdd": {"y": 90}})" << with({{4, 100}});
    QTest::newRow("rotate set, then add") << R"({"rotateDegrees": {"x": 30, "y": 0}, "rotateDegreesAdd": {"x": 15}})"
                                          << with({{3, 45}, {4, 0}});
    // Unlike a bad member of translate, which keeps the old value, a bad rotation member sets its
    // angle to 0, so y drops from 10 to 0.
    QTest::newRow("rotate member no number is 0") << R"({"rotateDegrees": {"y": "45"}})" << with({{4, 0}});
    QTest::newRow("scale x only") << R"({"scale": {"x": 2}})" << with({{6, 2}});
    QTest::newRow("scale add") << R"({"scaleAdd": {"y": 0.5, "z": -0.25}})" << with({{7, 1.5f}, {8, 0.75f}});
    QTest::newRow("optics") << R"({"throwRate": 2.5, "projectionOpacity": 0.3})" << with({{9, 2.5f}, {10, 0.3f}});
    QTest::newRow("wrong types change nothing")
        << R"({"translate": [1, 2, 3], "rotateDegrees": 45, "scale": "2", "throwRate": "3", "projectionOpacity": true})"
        << start;
    // The add works on the stored transform and not on the projector: y is 0 + 1 = 1, and every
    // other value comes from home as well.
    QTest::newRow("stored base") << R"({"base": "home", "translateAdd": {"y": 1}})"
                                 << QVector<float>{0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    // With no transform stored under that name the step still succeeds and starts from the
    // projector: y is 1 + 1 = 2.
    QTest::newRow("unknown base is the current object") << R"({"base": "nowhere", "translateAdd": {"y": 1}})"
                                                        << with({{1, 2}});
}

void TestTutorialTransformActions::setTransformFromTheStep()
{
    QFETCH(QString, step);
    QFETCH(QVector<float>, expected);
    Fixture f;
    QVERIFY(f.exposed());
    D3D11SceneWidget *scene = projectorScene(f);
    QVERIFY(scene);
    // Copied from the live state so that fields not reset below stay valid, then put straight into
    // the run's map, without going through storeTransform.
    TransformState home = scene->transformState();
    home.positionX = home.positionY = home.positionZ = 0.0f;
    home.rotationX = home.rotationY = home.rotationZ = 0.0f;
    home.scale = home.scaleX = home.scaleY = home.scaleZ = 1.0f;
    home.throwRatio = home.projectionOpacity = 1.0f;
    f.run.storedTransforms.insert(QStringLiteral("home"), home);
    // Read after projectorScene, so the setup's own edits do not count.
    const int undo = scene->undoCount();

    QVERIFY(f.runAction("setTransform", stepFromJson(step.toUtf8().constData())));
    const TransformState t = scene->transformState();
    const float radians = kPi / 180.0f;
    const QVector<float> got{t.positionX, t.positionY, t.positionZ, t.rotationX / radians, t.rotationY / radians,
                             t.rotationZ / radians, t.scaleX, t.scaleY, t.scaleZ, t.throwRatio,
                             t.projectionOpacity};
    // All eleven values go into the failure message, since one wrong index is easier to judge
    // beside the others.
    QString text;
    for (float v : got)
        text += QString::number(v) + QLatin1Char(' ');
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(near(got[i], expected[i], 1e-3f), qPrintable(QStringLiteral("value %1: %2").arg(i).arg(text)));
    // The object itself carries the values, and a change is one undo step.
    const bool changed = expected != QVector<float>{0.5f, 1, -2, 0, 10, 0, 1.5f, 1, 1, 1.2f, 0.8f};
    // Rows that expect the start values also prove that a step without effect adds no undo entry.
    QCOMPARE(scene->undoCount(), undo + (changed ? 1 : 0));
}

void TestTutorialTransformActions::storedTransformsComeBack()
{
    Fixture f;
    QVERIFY(f.exposed());
    D3D11SceneWidget *scene = projectorScene(f);
    QVERIFY(scene);
    const TransformState before = scene->transformState();
    QVERIFY(f.runAction("storeTransform", stepFromJson(R"({"name": "a"})")));
    // Moves several fields away from the stored values, so the restore below has something to
    // bring back.
    QVERIFY(f.runAction("setTransform",
                      stepFromJson(R"({"translate": {"x": 3}, "rotateDegrees": {"z": 45}, "scale": {"y": 2},
                               "throwRate": 0.6, "projectionOpacity": 0.1, "mode": "E"})")));
    QCOMPARE(scene->transformMode(), D3D11SceneWidget::Rotate);
    QVERIFY(!near(scene->transformState().positionX, before.positionX));

    // The empty name is a name of its own, and becomes setTransform's default base.
    QVERIFY(!f.runAction("restoreTransform"));
    // The refused restore left the object where setTransform had put it.
    QVERIFY(near(scene->transformState().positionX, 3.0f));
    QVERIFY(f.runAction("restoreTransform", stepFromJson(R"({"name": "a"})")));
    const TransformState back = scene->transformState();
    // Only the first element names std::pair; the element type is deduced from it and the bare
    // braces convert to it.
    for (auto [got, want] : {std::pair{back.positionX, before.positionX}, {back.positionY, before.positionY},
                             {back.rotationY, before.rotationY}, {back.rotationZ, before.rotationZ},
                             {back.scaleX, before.scaleX}, {back.scaleY, before.scaleY},
                             {back.throwRatio, before.throwRatio}, {back.projectionOpacity, before.projectionOpacity}})
        QVERIFY(near(got, want));
    QVERIFY(!f.runAction("restoreTransform", stepFromJson(R"({"name": " a"})"))); // names are not trimmed

    // Stored right after the restore, so the empty name holds the projector's starting transform.
    QVERIFY(f.runAction("storeTransform", stepFromJson(R"({"name": ""})")));
    QVERIFY(f.runAction("setTransform", stepFromJson(R"({"translate": {"x": 7}})")));
    // The result is x = 0.5 and y = 1 + 1 = 2. Had the step started from the current object, x
    // would have stayed 7.
    QVERIFY(f.runAction("setTransform", stepFromJson(R"({"translateAdd": {"y": 1}})"))); // from the stored "", not x = 7
    QVERIFY(near(scene->transformState().positionX, before.positionX));
    QVERIFY(near(scene->transformState().positionY, before.positionY + 1.0f));
}

void TestTutorialTransformActions::modesAndSpacesByName_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("value");
    QTest::newRow("mode E") << "setTransformMode" << R"({"mode": "E"})" << 1;
    // Names are matched without regard to case or surrounding spaces.
    QTest::newRow("mode rotate") << "setTransformMode" << R"({"mode": " Rotate "})" << 1;
    QTest::newRow("mode r") << "setTransformMode" << R"({"mode": "r"})" << 2;
    QTest::newRow("mode scale") << "setTransformMode" << R"({"mode": "SCALE"})" << 2;
    QTest::newRow("mode w") << "setTransformMode" << R"({"mode": "w"})" << 0;
    // A step without a mode selects 0, the translate mode.
    QTest::newRow("mode missing") << "setTransformMode" << R"({})" << 0;
    QTest::newRow("space World") << "setTransformSpace" << R"({"space": " World "})" << 1;
    QTest::newRow("space 1") << "setTransformSpace" << R"({"space": "1"})" << 1;
    // Text other than a known name falls back to 0, and so does the number 1 below, because only a
    // string is read.
    QTest::newRow("space 2") << "setTransformSpace" << R"({"space": "2"})" << 0;
    QTest::newRow("space number") << "setTransformSpace" << R"({"space": 1})" << 0;
    QTest::newRow("space missing") << "setTransformSpace" << R"({})" << 0;
}

void TestTutorialTransformActions::modesAndSpacesByName()
{
    QFETCH(QString, action);
    QFETCH(QString, step);
    QFETCH(int, value);
    Fixture f;
    QVERIFY(f.exposed());
    D3D11SceneWidget *scene = projectorScene(f);
    QVERIFY(scene);
    // Start away from the value the row expects.
    const bool mode = action == QLatin1String("setTransformMode");
    // Expecting 1 (rotate) starts from scale, expecting 0 or 2 starts from rotate, so an action
    // that did nothing would fail in every row.
    if (mode)
        scene->setTransformMode(value == 1 ? D3D11SceneWidget::Scale : D3D11SceneWidget::Rotate);
    else
        f.window.set3DTransformSpace(1 - value);
    QVERIFY(f.runAction(action, stepFromJson(step.toUtf8().constData())));
    if (mode) {
        // The scene and the view's own copy of the mode are both checked, because either could be
        // left behind.
        QCOMPARE(int(scene->transformMode()), value);
        QCOMPARE(f.window.active3DView.transformMode, value);
    } else {
        QCOMPARE(scene->transformSpace(), value);
        QComboBox *combo = f.window.active3DView.selected.transformSpaceCombo;
        QVERIFY(combo);
        QCOMPARE(combo->currentData().toInt(), value);
    }
}

void TestTutorialTransformActions::gizmoDragWithThePointer()
{
    Fixture f;
    QVERIFY(f.exposed());
    D3D11SceneWidget *scene = projectorScene(f);
    QVERIFY(scene);
    // Space 1 is world. An x axis turned with the projector's 10 degrees would shift z by about
    // 0.17 for each unit moved, and the check on z below would fail.
    f.window.set3DTransformSpace(1);
    // The last three values are the projector's position, so they follow any change to
    // projectorScene.
    scene->setCameraState(D3D11SceneWidget::CameraState{0, 0.0f, 0.0f, 6.0f, 0.5f, 1.0f, -2.0f});
    const TransformState before = scene->transformState();
    const int undo = scene->undoCount();
    // Taken before the drag, since the end point is checked relative to it.
    const QPoint start = f.run.pointerTargetPoint();

    QVERIFY(f.runAction("dragSelectedTransform",
                      stepFromJson(R"({"dx": 100, "handle": "xaxis", "durationMs": 200, "steps": 10})")));
    const TransformState after = scene->transformState();
    // Only a lower bound is checked: the drag must move the object clearly toward positive x, by
    // no exact distance.
    QVERIFY2(after.positionX > before.positionX + 0.05f, qPrintable(QString::number(after.positionX)));
    QVERIFY(near(after.positionY, before.positionY));
    QVERIFY(near(after.positionZ, before.positionZ));
    QCOMPARE(scene->undoCount(), undo + 1);
    QCOMPARE(scene->transformMode(), D3D11SceneWidget::Translate);
    // The expected end is clamped in the same way as the pointer, so the check holds even if 100
    // pixels would leave the host.
    QCOMPARE(f.run.pointer->position, f.run.pointer->clampToHost(start + QPoint(100, 0)));
    QVERIFY(!f.run.pointer->pressed);
    // The panel was refreshed from the scene.
    QCOMPARE(f.window.active3DView.transformMode, 0);

    // A single undo must take back the whole drag, although it was played in 10 steps.
    QVERIFY(scene->undo());
    QVERIFY(near(scene->transformState().positionX, before.positionX));

    // A drag that changes nothing adds no undo step.
    QVERIFY(f.runAction("dragSelectedTransform", stepFromJson(R"({"durationMs": 50, "mode": "scale"})")));
    // The undo brought the count back to its earlier value, and the drag without dx or dy leaves
    // it there.
    QCOMPARE(scene->undoCount(), undo);
    // The mode asked for stays in force even though nothing moved.
    QCOMPARE(scene->transformMode(), D3D11SceneWidget::Scale);
}

void TestTutorialTransformActions::gizmoDragRefused()
{
    Fixture f;
    QVERIFY(f.exposed());
    QVERIFY(f.runAction("show3DView"));
    // No current object: refused before the pointer moves.
    const QPoint resting = f.run.pointer->position;
    QVERIFY(!f.runAction("dragSelectedTransform", stepFromJson(R"({"dx": 40, "durationMs": 50})")));
    QCOMPARE(f.run.pointer->position, resting);

    // The selection hidden: the scene refuses, the pointer has played its drag and stopped.
    D3D11SceneWidget *scene = projectorScene(f);
    scene->setSelectedObjectsVisible(false);
    const TransformState before = scene->transformState();
    const QPoint start = f.run.pointerTargetPoint();
    // Here the failure comes after the movement, unlike the refusal above, so the pointer is
    // expected at its end point.
    QVERIFY(!f.runAction("dragSelectedTransform", stepFromJson(R"({"dx": 40, "dy": 10, "durationMs": 50})")));
    QCOMPARE(f.run.pointer->position, f.run.pointer->clampToHost(start + QPoint(40, 10)));
    // The button must be released on the failing path too, or the run would go on with it held
    // down.
    QVERIFY(!f.run.pointer->pressed);
    QVERIFY(near(scene->transformState().positionX, before.positionX));
}

QTEST_MAIN(TestTutorialTransformActions)
#include "tst_tutorialtransformactions.moc"
