// The 3D camera and capture steps of tutorial runs on a real window: new views and their grid,
// camera poses from stored, current and given values with their clamps, the eased move's
// steps, scripted navigation with the pointer, view modes by name, and the PNG and HTML files
// they write, read back; every step fails without a 3D view, and a scenario file of such
// steps runs through the runner up to the step that fails.
#include <QtTest>

#include "app/ThreeDViewTab.h"
#include "app/ThreeDViewTabState.h"
#include "platform/gpu/GpuDevice.h"
#include "app/MainWindow.h"
#include "app/TutorialCaptureRun.h"
#include "tests/app/tutorial_run_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QProcess>
#include <QScrollArea>

#include <cmath>

using namespace tutorial_test;
using CameraState = D3D11SceneWidget::CameraState;

// Lets a camera state be a column of test data. It has to stand at global scope and before the
// first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(CameraState)

namespace {

// The shared run fixture with its output folder made, as the runner makes it.
struct Fixture : RunFixture {
    // Steps are run directly here, without the runner that would otherwise have made the folder.
    Fixture() { QDir().mkpath(run.outputFolder); }
    // The name may contain subfolders, as in "panels/group.png".
    QString outputFile(const QString &name) const { return QDir(run.outputFolder).filePath(name); }
};

// Arguments run pitch, yaw, focus distance, then the target's x, y and z, with the view mode last.
// The modes used here are 1 for front, 2 for side and 3 for top; 0 is what an unrecognised mode
// name gives.
CameraState camera(float pitch, float yaw, float focus, float x, float y, float z, int mode = 0)
{
    CameraState state;
    state.viewMode = mode;
    state.rotationX = pitch;
    state.rotationY = yaw;
    state.focusDistance = focus;
    state.targetX = x;
    state.targetY = y;
    state.targetZ = z;
    return state;
}

// The view mode must match exactly, while each number may differ by the tolerance. The tolerance
// is absolute, so it is the same for a small angle and a large distance.
bool sameCamera(const CameraState &a, const CameraState &b, float tolerance = 1e-4f)
{
    const auto near = [tolerance](float p, float q) { return std::fabs(p - q) <= tolerance; };
    return a.viewMode == b.viewMode && near(a.rotationX, b.rotationX) && near(a.rotationY, b.rotationY)
           && near(a.focusDistance, b.focusDistance) && near(a.targetX, b.targetX) && near(a.targetY, b.targetY)
           && near(a.targetZ, b.targetZ);
}

// Gives the camera in readable form for failure messages, since a plain true or false would not
// show which value is off.
QString describe(const CameraState &s)
{
    return QStringLiteral("mode %1 pitch %2 yaw %3 focus %4 target %5 %6 %7")
        .arg(s.viewMode)
        .arg(s.rotationX)
        .arg(s.rotationY)
        .arg(s.focusDistance)
        .arg(s.targetX)
        .arg(s.targetY)
        .arg(s.targetZ);
}

} // namespace

// Runs the steps one at a time through the fixture's runAction(), whose result says whether the
// step succeeded, and reads the effect back from the active scene or the written files. run.ok is
// a separate flag: a step can fail and leave it set. The last test sends a whole scenario file
// through the window's runner instead.
class TestTutorialCameraActions : public QObject {
    Q_OBJECT
public:
    // QtTest calls this before the application object exists.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase();
    void everyStepNeedsAView_data();
    void everyStepNeedsAView();
    void show3DViewAddsAViewWithItsGrid();
    void setCameraPoses_data();
    void setCameraPoses();
    void smoothMoveSteps_data();
    void smoothMoveSteps();
    void viewModesByName_data();
    void viewModesByName();
    void navigationWithThePointer();
    void optionPanelPictures();
    void previewPictureIsTheRenderedScene();
    void htmlViewerIntoTheOutputFolder();
    void scenarioThroughTheRunner();
};

void TestTutorialCameraActions::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_tutorialcameraactions"));
}

void TestTutorialCameraActions::everyStepNeedsAView_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("step");
    // These steps get an empty object, because the missing view alone has to make them fail.
    for (const char *name : {"set3DGrid", "storeCamera", "setCamera", "drag3DViewport", "wheel3DViewport",
                             "setCameraViewMode", "export3DHtml"})
        QTest::newRow(name) << QString::fromLatin1(name) << QStringLiteral("{}");
    // The two picture steps also fail without a file name, so they are given one. The missing view
    // is then the only reason left.
    QTest::newRow("capture3DOptionPanel") << QStringLiteral("capture3DOptionPanel")
                                          << QStringLiteral(R"({"file": "panel.png"})");
    QTest::newRow("capture3DPreview") << QStringLiteral("capture3DPreview") << QStringLiteral(R"({"file": "view.png"})");
}

void TestTutorialCameraActions::everyStepNeedsAView()
{
    QFETCH(QString, name);
    QFETCH(QString, step);
    // No show3DView step runs here, so the window has no 3D view.
    Fixture f;
    QVERIFY(f.exposed());
    if (name == QLatin1String("export3DHtml"))
        QTest::ignoreMessage(QtWarningMsg, "HTML export failed: There is no 3D View to export.");
    QVERIFY(!f.runAction(name, stepFromJson(step.toUtf8().constData())));
    // A failed step must not leave even an empty file or folder behind.
    QVERIFY(QDir(f.run.outputFolder).isEmpty());
    QVERIFY(f.run.ok); // only a failed grab or save clears it
}

void TestTutorialCameraActions::show3DViewAddsAViewWithItsGrid()
{
    Fixture f;
    QVERIFY(f.exposed());
    QVERIFY(f.runAction("show3DView"));
    D3D11SceneWidget *first = tutorialActiveScene(f.run);
    QVERIFY(first);
    QVERIFY(first->isGridVisible()); // a new view's own setting stays
    QCOMPARE(f.window.threeDViewTabs.size(), 1);

    QVERIFY(f.runAction("show3DView", stepFromJson(R"({"grid": false})")));
    D3D11SceneWidget *second = tutorialActiveScene(f.run);
    // The step adds a further view each time instead of going back to the existing one, and the
    // new view becomes the current tab.
    QVERIFY(second && second != first);
    QCOMPARE(f.window.threeDViewTabs.size(), 2);
    QCOMPARE(f.window.mainTabs->currentWidget(), f.window.threeDViewTabs.last());
    QVERIFY(!second->isGridVisible());
    // The check box in the option panel has to follow the scene, or the panel would show a state
    // the view does not have.
    QVERIFY(!f.window.active3DView.panel.showGridCheck->isChecked());
    QVERIFY(second->isDirect3DReady());
    // The pointer went to the view's centre.
    QCOMPARE(f.run.pointer->position, f.run.pointerTargetPoint());

    // Without a "visible" key the step turns the grid on.
    QVERIFY(f.runAction("set3DGrid"));
    QVERIFY(second->isGridVisible());
    QVERIFY(f.window.active3DView.panel.showGridCheck->isChecked());
    QVERIFY(f.runAction("set3DGrid", stepFromJson(R"({"visible": false})")));
    QVERIFY(!second->isGridVisible());
    // The step acts on the active view only, so the first view keeps the grid it started with.
    QVERIFY(first->isGridVisible());
    // A grid key that is no bool counts as true.
    QVERIFY(f.runAction("show3DView", stepFromJson(R"({"grid": "no"})")));
    QVERIFY(tutorialActiveScene(f.run)->isGridVisible());
}

void TestTutorialCameraActions::setCameraPoses_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<CameraState>("expected");
    // The view starts at current = (0.3, 0.2, 5, 1, 0, 0); "a" is stored as (0.1, 1.0, 3, 0, 1, 0)
    // in the side view, "" as (-0.2, -1.0, 8, 0, 0, 2).
    const CameraState a = camera(0.1f, 1.0f, 3.0f, 0.0f, 1.0f, 0.0f, 2);
    // Pitch is held between -1.2 and 1.2, so 2.0 ends at 1.2.
    QTest::newRow("pitch clamped up") << R"({"base": "a", "viewRotationX": 2.0})" << camera(1.2f, 1.0f, 3, 0, 1, 0, 2);
    // The addition comes before the clamp: -3 + 0.5 is -2.5, which is raised to -1.2.
    QTest::newRow("pitch clamped down")
        << R"({"base": "a", "viewRotationX": -3, "viewRotationXAdd": 0.5})" << camera(-1.2f, 1.0f, 3, 0, 1, 0, 2);
    QTest::newRow("focus raised to 0.5") << R"({"base": "a", "focusDistance": 0.1})" << camera(0.1f, 1.0f, 0.5f, 0, 1, 0, 2);
    QTest::newRow("stored base, yaw added") << R"({"base": "a", "viewRotationYAdd": 0.5})" << camera(0.1f, 1.5f, 3, 0, 1, 0, 2);
    // Starts from the current yaw, so 0.2 + 0.5 gives 0.7, and the rest of the current camera
    // stays, including mode 0.
    QTest::newRow("fromCurrent ignores the base")
        << R"({"base": "a", "fromCurrent": true, "viewRotationYAdd": 0.5})" << camera(0.3f, 0.7f, 5, 1, 0, 0);
    // An "Add" key is relative and a plain key is absolute: x goes from 1 to 2, while z is set to
    // -2.
    QTest::newRow("unknown base is the current camera")
        << R"({"base": "b", "targetXAdd": 1, "targetZ": -2})" << camera(0.3f, 0.2f, 5, 2, 0, -2);
    // A missing base is looked up as the empty name, which the test has stored, so it differs from
    // an unknown name. The target's y goes from 0 to 0.25.
    QTest::newRow("no base takes the empty name") << R"({"targetYAdd": 0.25})" << camera(-0.2f, -1.0f, 8, 0, 0.25f, 2);
    // The absolute distance 2 replaces the stored 3 first and is then doubled to 4.
    QTest::newRow("multiplier after the absolute value")
        << R"({"base": "a", "focusDistance": 2, "focusDistanceMultiplier": 2})" << camera(0.1f, 1.0f, 4, 0, 1, 0, 2);
    // The multiplier is ignored, so the stored distance 3 stays.
    QTest::newRow("multiplier that is no number")
        << R"({"base": "a", "focusDistanceMultiplier": "x"})" << camera(0.1f, 1.0f, 3, 0, 1, 0, 2);
    // 3 * 0.01 is 0.03, which is raised to the floor of 0.5. The floor is thus applied after the
    // multiplier.
    QTest::newRow("multiplier pushing below the floor")
        << R"({"base": "a", "focusDistanceMultiplier": 0.01})" << camera(0.1f, 1.0f, 0.5f, 0, 1, 0, 2);
    QTest::newRow("keys of the wrong type keep the base")
        << R"({"base": "a", "viewRotationY": "1", "targetX": true, "smoothMs": "500"})" << a;
}

void TestTutorialCameraActions::setCameraPoses()
{
    QFETCH(QString, step);
    QFETCH(CameraState, expected);
    Fixture f;
    QVERIFY(f.exposed());
    QVERIFY(f.runAction("show3DView"));
    D3D11SceneWidget *scene = tutorialActiveScene(f.run);
    // storeCamera saves whatever the scene shows at that moment, so each pose is set just before
    // it is stored. The current camera is set last, or the second store would take the wrong pose.
    scene->setCameraState(camera(0.1f, 1.0f, 3.0f, 0.0f, 1.0f, 0.0f, 2));
    QVERIFY(f.runAction("storeCamera", stepFromJson(R"({"name": "a"})")));
    scene->setCameraState(camera(-0.2f, -1.0f, 8.0f, 0.0f, 0.0f, 2.0f));
    QVERIFY(f.runAction("storeCamera"));
    QCOMPARE(f.run.storedCameras.size(), 2);
    scene->setCameraState(camera(0.3f, 0.2f, 5.0f, 1.0f, 0.0f, 0.0f));

    QVERIFY(f.runAction("setCamera", stepFromJson(step.toUtf8().constData())));
    // Read right after the step returns, so the pose has to be final by then.
    QVERIFY2(sameCamera(scene->cameraState(), expected), qPrintable(describe(scene->cameraState())));
}

// A move that is really spread over time applies one pose per step and then the exact target, so
// 48 steps give 49 poses. The step count is capped at 240, which gives 241. A duration of 0 or a
// single step goes straight to the target with one pose.
void TestTutorialCameraActions::smoothMoveSteps_data()
{
    QTest::addColumn<int>("smoothMs");
    QTest::addColumn<int>("smoothSteps");
    QTest::addColumn<int>("poses"); // camera states applied, the final one included
    QTest::newRow("no time jumps") << 0 << 48 << 1;
    QTest::newRow("one step jumps") << 500 << 1 << 1;
    QTest::newRow("48 steps of 20 ms") << 960 << 48 << 49;
    QTest::newRow("1000 steps are 240") << 240 << 1000 << 241;
}

void TestTutorialCameraActions::smoothMoveSteps()
{
    QFETCH(int, smoothMs);
    QFETCH(int, smoothSteps);
    QFETCH(int, poses);
    Fixture f;
    QVERIFY(f.exposed());
    QVERIFY(f.runAction("show3DView"));
    D3D11SceneWidget *scene = tutorialActiveScene(f.run);
    const CameraState start = camera(0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f);
    const CameraState target = camera(1.0f, 2.0f, 8.0f, 2.0f, -1.0f, 4.0f);
    scene->setCameraState(start);
    QList<CameraState> seen;
    // The callback runs for each camera state the move applies, which makes it a counter and a
    // record of the path.
    scene->setCameraViewModeChangedCallback([&seen, scene](D3D11SceneWidget::CameraViewMode) {
        seen << scene->cameraState();
    });
    // Drops anything noted before the move, so the list holds the move alone.
    seen.clear();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(moveCameraSmoothly(f.run, target, smoothMs, smoothSteps));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(seen.size(), poses);
    // The last pose is the target itself, so no rounding from the easing is left at the end.
    QVERIFY(sameCamera(seen.last(), target));
    if (poses == 1)
        return;
    // The final pose is not an eased step, which leaves 48 or 240 steps.
    const int count = poses - 1;
    // Each step waits at least 1 ms: 960 / 48 is 20 ms, and 240 / 240 is 1 ms. The waits make up
    // the whole duration, so less time than that means steps were skipped.
    QVERIFY2(elapsed >= std::max(1, smoothMs / count) * count, qPrintable(QString::number(elapsed)));
    // Eased: the first step moves less than a linear step, the middle one is half-way.
    const float first = seen.first().rotationY;
    // Yaw goes from 0 to 2, so a linear move of 48 steps would advance by about 0.042 each time.
    // An eased start has to stay below that and still move.
    QVERIFY(first > 0.0f && first < 2.0f / float(count));
    // Index 23 of 48 is the 24th step, where half the time has passed. The symmetric easing gives
    // the plain average there, for example a focus distance of 6 between 4 and 8.
    const CameraState &middle = seen.at(count / 2 - 1);
    QVERIFY2(sameCamera(middle, camera(0.5f, 1.0f, 6.0f, 1.0f, -0.5f, 2.0f), 1e-4f), qPrintable(describe(middle)));
    // The distance grows from 4 to 8 and must never step back on the way.
    for (int i = 1; i < count; ++i)
        QVERIFY(seen.at(i).focusDistance >= seen.at(i - 1).focusDistance);
}

// Names are trimmed and compared without case, with or without "ortho" in front. An unknown name,
// a missing key or a value that is no string gives mode 0, and the step still succeeds.
void TestTutorialCameraActions::viewModesByName_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("mode");
    QTest::newRow("orthotop") << R"({"mode": "orthotop"})" << 3;
    QTest::newRow("Top") << R"({"mode": "Top"})" << 3;
    QTest::newRow("front, padded") << R"({"mode": " front "})" << 1;
    QTest::newRow("ORTHOFRONT") << R"({"mode": "ORTHOFRONT"})" << 1;
    QTest::newRow("side") << R"({"mode": "side"})" << 2;
    QTest::newRow("orthoside") << R"({"mode": "orthoside"})" << 2;
    QTest::newRow("unrecognised") << R"({"mode": "isometric"})" << 0;
    QTest::newRow("missing") << R"({})" << 0;
    QTest::newRow("no string") << R"({"mode": 3})" << 0;
}

void TestTutorialCameraActions::viewModesByName()
{
    QFETCH(QString, step);
    QFETCH(int, mode);
    Fixture f;
    QVERIFY(f.exposed());
    QVERIFY(f.runAction("show3DView"));
    // Start from a view mode none of the rows expects, so that every row must change it.
    tutorialActiveScene(f.run)->setCameraViewMode(mode == 1 ? D3D11SceneWidget::Side : D3D11SceneWidget::Front);
    QVERIFY(f.runAction("setCameraViewMode", stepFromJson(step.toUtf8().constData())));
    QCOMPARE(int(tutorialActiveScene(f.run)->cameraViewMode()), mode);
}

void TestTutorialCameraActions::navigationWithThePointer()
{
    Fixture f;
    QVERIFY(f.exposed());
    QVERIFY(f.runAction("show3DView"));
    D3D11SceneWidget *scene = tutorialActiveScene(f.run);
    scene->setCameraState(camera(0.2f, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f));
    const QPoint centre = f.run.pointerTargetPoint();

    QVERIFY(f.runAction("drag3DViewport", stepFromJson(R"({"dx": 80, "dy": -40, "durationMs": 200, "steps": 8})")));
    // An orbit drag turns by 0.01 for each pixel: 80 pixels to the right add 0.8 to the yaw, and
    // 40 pixels up take 0.4 from the pitch, from 0.2 to -0.2.
    QVERIFY(std::fabs(scene->cameraState().rotationY - 0.8f) < 1e-4f);
    QVERIFY(std::fabs(scene->cameraState().rotationX - (0.2f - 0.4f)) < 1e-4f);
    // The pointer ends where the drag ended, held inside the host if that point lies beyond it.
    QCOMPARE(f.run.pointer->position, f.run.pointer->clampToHost(centre + QPoint(80, -40)));
    // The drag has to release the button, or the next step would start with it still down.
    QVERIFY(!f.run.pointer->pressed);

    // The dolly with equal right and down changes nothing.
    const CameraState before = scene->cameraState();
    QVERIFY(f.runAction("drag3DViewport", stepFromJson(R"({"dx": 50, "dy": 50, "durationMs": 100, "mode": "dolly"})")));
    QVERIFY(sameCamera(scene->cameraState(), before));

    // Six notches out, then six in: back where it was.
    const float focus = scene->cameraState().focusDistance;
    QVERIFY(f.runAction("wheel3DViewport", stepFromJson(R"({"notches": -6, "durationMs": 100})")));
    QVERIFY(scene->cameraState().focusDistance > focus * 1.2f);
    // Without "notches" the step turns six notches inwards, which undoes the six outward ones. The
    // check allows 2 percent for rounding.
    QVERIFY(f.runAction("wheel3DViewport", stepFromJson(R"({"durationMs": 100})")));
    QVERIFY(std::fabs(scene->cameraState().focusDistance - focus) < focus * 0.02f);
    // In the front view the orbit only takes its time.
    scene->setCameraViewMode(D3D11SceneWidget::Front);
    const CameraState front = scene->cameraState();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.runAction("drag3DViewport", stepFromJson(R"({"dx": 100, "durationMs": 300, "steps": 10})")));
    // The drag waits out its full duration even though the camera cannot be orbited in this view,
    // so a tutorial's timing does not depend on the view mode.
    QVERIFY(clock.elapsed() >= 300);
    QVERIFY(sameCamera(scene->cameraState(), front));

}

void TestTutorialCameraActions::optionPanelPictures()
{
    Fixture f;
    QVERIFY(f.exposed());
    QVERIFY(f.runAction("show3DView"));
    ThreeDViewTab *page = f.window.activeThreeDViewTab;
    QScrollArea *area = page->findChild<QScrollArea *>();
    QVERIFY(area);
    const QList<QGroupBox *> groups = page->findChildren<QGroupBox *>();
    QGroupBox *group = nullptr;
    // Takes the first group that is on show, has a title to be found by, and is high enough to
    // give a real picture.
    for (QGroupBox *candidate : groups) {
        if (candidate->isVisible() && !candidate->title().isEmpty() && candidate->height() > 20) {
            group = candidate;
            break;
        }
    }
    QVERIFY(group);
    // Grabbed pictures are in device pixels, so the expected sizes are scaled by this ratio.
    const qreal ratio = f.window.devicePixelRatioF();

    // The spaces around the title show that it is trimmed before the search, and the "panels"
    // folder has to be made by the step.
    QVERIFY(f.runAction("capture3DOptionPanel",
                      QJsonObject{{"file", "panels/group.png"}, {"groupTitle", QStringLiteral("  %1 ").arg(group->title())}}));
    const QImage groupPicture(f.outputFile(QStringLiteral("panels/group.png")));
    QCOMPARE(groupPicture.size(), group->size() * ratio);
    // The saved picture may come back in another pixel format, so the fresh grab is converted to
    // that format before the two are compared.
    QCOMPARE(groupPicture, group->grab().toImage().convertToFormat(groupPicture.format()));

    // A title no group has, in other case: the whole panel.
    QVERIFY(f.runAction("capture3DOptionPanel",
                      QJsonObject{{"file", "whole.png"}, {"groupTitle", group->title().toUpper() + QLatin1String("?")}}));
    // An unknown title is no error: the picture falls back to the scroll area with the whole
    // panel.
    QCOMPARE(QImage(f.outputFile(QStringLiteral("whole.png"))).size(), area->size() * ratio);
    QVERIFY(f.run.ok);

    // No file, or a folder that cannot be made (a file stands in its way).
    QVERIFY(!f.runAction("capture3DOptionPanel", stepFromJson(R"({"groupTitle": "x"})")));
    // A plain file named "blocked" makes it impossible to create a folder of that name.
    QFile blocker(f.outputFile(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!f.runAction("capture3DOptionPanel", stepFromJson(R"({"file": "blocked/panel.png"})")));
    // A picture that cannot be saved (a folder has its name) clears the run's ok flag.
    QVERIFY(QDir(f.run.outputFolder).mkdir(QStringLiteral("taken.png")));
    QVERIFY(!f.runAction("capture3DOptionPanel", stepFromJson(R"({"file": "taken.png"})")));
    QVERIFY(!f.run.ok);
}

void TestTutorialCameraActions::previewPictureIsTheRenderedScene()
{
    Fixture f;
    QVERIFY(f.exposed());
    QVERIFY(f.runAction("show3DView", stepFromJson(R"({"grid": false})")));
    D3D11SceneWidget *scene = tutorialActiveScene(f.run);
    QVERIFY(f.runAction("capture3DPreview", stepFromJson(R"({"file": "previews/plain.png"})")));
    QVERIFY(f.runAction("set3DGrid"));
    QVERIFY(f.runAction("capture3DPreview", stepFromJson(R"({"file": "previews/grid.png"})")));
    const QImage plain(f.outputFile(QStringLiteral("previews/plain.png")));
    const QImage grid(f.outputFile(QStringLiteral("previews/grid.png")));
    QVERIFY(!plain.isNull() && !grid.isNull());
    // The picture has the size the scene is rendered at, which is what is compared here, not the
    // widget's own size.
    QCOMPARE(plain.size(), scene->renderTargetSize());
    QCOMPARE(grid.size(), plain.size());
    QVERIFY(plain != grid); // the grid lines are in the picture
    // Rendering the scene again must give the same pixels as the saved file, once both are in the
    // same format.
    QCOMPARE(scene->captureImage(true).convertToFormat(grid.format()), grid);
    // Without a file name the step fails, but that is not a failed save, so run.ok stays set.
    QVERIFY(!f.runAction("capture3DPreview"));
    QVERIFY(f.run.ok);
}

void TestTutorialCameraActions::htmlViewerIntoTheOutputFolder()
{
    Fixture f;
    QVERIFY(f.exposed());
    QVERIFY(f.runAction("show3DView"));
    // Gives the scene an object whose name can be searched for in the exported page.
    tutorialActiveScene(f.run)->addBox(QStringLiteral("Box"), 1000, 1000, 1000, D3D11SceneWidget::BoxSourceCode);
    QVERIFY(f.runAction("export3DHtml"));
    // The name the step uses when none is given.
    QFile page(f.outputFile(QStringLiteral("3d-view.html")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    QVERIFY(html.contains("<html") || html.contains("<!DOCTYPE"));
    QVERIFY(html.contains("Box"));

    QVERIFY(f.runAction("export3DHtml", stepFromJson(R"({"file": "named.html"})")));
    QVERIFY(QFileInfo(f.outputFile(QStringLiteral("named.html"))).size() > 0);

    // The template missing: the exporter's reason in the warning, the step failed.
    tutorialActiveScene(f.run)->htmlViewerTemplatePath = f.outputFile(QStringLiteral("missing-template.html"));
    // The reason after the prefix may read as it likes but must not be empty.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTML export failed: .+")));
    QVERIFY(!f.runAction("export3DHtml", stepFromJson(R"({"file": "broken.html"})")));
    // A failed export makes the step fail without clearing the run's flag.
    QVERIFY(f.run.ok);
}

// The steps by name in a scenario file: the runner finds them in its table, their pictures pass
// pngcheck, and a step that fails ends the run naming it.
void TestTutorialCameraActions::scenarioThroughTheRunner()
{
    Fixture f;
    QVERIFY(f.exposed());
    QDir folder(f.folder.path());
    // The runner counts steps from 1, so restoreTransform is the ninth, and it fails because no
    // transform was stored under that name. The setCamera after it must not run any more. The
    // relative "out" is taken from the scenario file's folder, where the pictures are looked for
    // below.
    const QString steps = QStringLiteral(R"({"outputDirectory": "out", "settlePasses": 1, "settleMs": 0, "steps": [
        {"action": "show3DView", "grid": false},
        {"action": "setCamera", "viewRotationX": 5, "focusDistance": 0.2, "smoothMs": 64, "smoothSteps": 4},
        {"action": "storeCamera", "name": "close"},
        {"action": "drag3DViewport", "dx": 30, "durationMs": 40, "steps": 3, "mode": "pan"},
        {"action": "setCameraViewMode", "mode": "orthotop"},
        {"action": "capture3DPreview", "file": "shots/top.png"},
        {"action": "capture3DOptionPanel", "file": "shots/panel.png"},
        {"action": "setTransformSpace", "space": "world"},
        {"action": "restoreTransform", "name": "never stored"},
        {"action": "setCamera", "base": "close"}
    ]})");
    QFile scenario(folder.filePath(QStringLiteral("scenario.json")));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    scenario.write(steps.toUtf8());
    scenario.close();

    QTest::ignoreMessage(QtWarningMsg, "Tutorial capture scenario failed at step 9 (restoreTransform).");
    QVERIFY(!f.window.captureTutorialScreenshotsFromScenario(scenario.fileName()));
    D3D11SceneWidget *scene = tutorialActiveScene(f.run);
    QVERIFY(scene);
    // "close" was stored before the view was switched to the top, so the tenth step would have
    // brought the old view mode back. Finding the top view shows that the run stopped at step
    // nine.
    QCOMPARE(scene->cameraViewMode(), D3D11SceneWidget::Top);
    // World space, set by the eighth step: the steps before the failure keep their effect.
    QCOMPARE(scene->transformSpace(), 1);
    for (const char *file : {"out/shots/top.png", "out/shots/panel.png"}) {
        QProcess check;
        check.start(QStringLiteral("pngcheck"), {QStringLiteral("-q"), folder.filePath(QLatin1String(file))});
        // False as well when the tool cannot be started, so a machine without pngcheck fails here
        // instead of passing unchecked.
        QVERIFY(check.waitForFinished(20000));
        // pngcheck ends with 0 only for an intact PNG file.
        QVERIFY2(check.exitCode() == 0, file);
    }
}

QTEST_MAIN(TestTutorialCameraActions)
#include "tst_tutorialcameraactions.moc"
