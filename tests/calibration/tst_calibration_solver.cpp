// Solving a projector from matched points and writing solutions and pinhole cameras
// into the scene's projector objects.
#include "calibration_scene.h"

#include <QTest>

#include <array>
#include <cmath>

namespace {

// The corners of a 2 x 1.6 x 1 box centred on the origin. They do not share a plane, which the
// direct linear transform needs, and eight points give 16 equations for the 11 unknowns of a
// projection matrix. The tests count on the number: expected point counts of 8 and 9 come from
// this list.
const std::vector<std::array<double, 3>> kBoxTarget = {{-1, -0.8, -0.5}, {1, -0.8, -0.5}, {1, 0.8, -0.5},
                                                       {-1, 0.8, -0.5},  {-1, -0.8, 0.5}, {1, -0.8, 0.5},
                                                       {1, 0.8, 0.5},    {-1, 0.8, 0.5}};

// A 3 x 3 grid with z = 0 throughout. Nine points are well above the minimum of six, so a failing
// direct linear transform is down to the flat shape and not to a lack of points.
const std::vector<std::array<double, 3>> kPlaneTarget = {{-1, -0.6, 0}, {0, -0.6, 0}, {1, -0.6, 0},
                                                         {-1, 0, 0},    {0, 0, 0},    {1, 0, 0},
                                                         {-1, 0.6, 0},  {0, 0.6, 0},  {1, 0.6, 0}};

// The fields stand in the order in which addTestProjector takes its first nine arguments. The lens
// shifts sx and sy are percentages: the look-through test divides sy by 100 before it compares it
// with the view's optics.
struct Pose {
    float x, y, z, rx, ry, rz, ratio, sx, sy;
};

// The projector that made the image points: 4.5 m in front of the target, turned a little,
// shifted upwards.
constexpr Pose kTruth = {0.4f, 0.6f, 4.5f, -0.08f, 0.12f, 0.03f, 1.3f, 4.0f, 18.0f};

// Returns the scene index of the new projector. The output resolution is left to the fixture's
// default, which the tests take to be 1920 x 1200, so the penalty and camera model tests depend on
// that default as well.
int addTruthProjector(CalibrationScene &scene)
{
    return scene.addTestProjector(kTruth.x, kTruth.y, kTruth.z, kTruth.rx, kTruth.ry, kTruth.rz, kTruth.ratio, kTruth.sx,
                                  kTruth.sy);
}

// The bound is absolute and inclusive. A NaN on either side makes the comparison false, so a solve
// that ends in NaN fails the check instead of slipping through.
bool near(float a, float b, float tolerance)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

// The tests share one scheme: a projector with the pose kTruth turns target points into image
// points through pairsThrough, the solver gets those pairs, mostly for a second projector that
// starts elsewhere, and the result is held against kTruth. Each test builds its own scene, so the
// order of the tests does not matter. The five flags that end a calibrateProjector call are, in
// order: interactive, apply to the object, follow in the look-through view, solve the throw ratio,
// solve the lens shift.
class CalibrationSolverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recoversSyntheticProjector_data();
    void recoversSyntheticProjector();
    void coplanarPointsTakeThePlaneStart();
    void refusals_data();
    void refusals();
    void fixedOpticsStayAtClampedValues_data();
    void fixedOpticsStayAtClampedValues();
    void pointsBehindThePenalty();
    void applyWritesTheProjector();
    void interactiveApplyLeavesUndoAndSelection();
    void lookThroughFollowsTheSolve();
    void calibrationImageSize_data();
    void calibrationImageSize();
    void cameraModelApply();
    void cameraModelRefusals_data();
    void cameraModelRefusals();
};

void CalibrationSolverTest::recoversSyntheticProjector_data()
{
    QTest::addColumn<int>("imageWidth");
    QTest::addColumn<int>("imageHeight");
    // Both sizes have the aspect 1.6, and 1280 / 1920 = 800 / 1200 = 2 / 3. The image points
    // differ between the rows, but pose, throw ratio and shift percentages must come out the same.
    QTest::newRow("output resolution") << 1920 << 1200;
    QTest::newRow("stored calibration size") << 1280 << 800;
}

void CalibrationSolverTest::recoversSyntheticProjector()
{
    QFETCH(int, imageWidth);
    QFETCH(int, imageHeight);
    CalibrationScene scene;
    const int truthIndex = addTruthProjector(scene);
    // The image points are computed from the truth projector, so a perfect fit exists and the
    // tolerances below need to cover little more than float rounding and the solver's stopping
    // point.
    const auto pairs = pairsThrough(scene.object(truthIndex), kBoxTarget, imageWidth, imageHeight);
    // Solve a second projector that starts somewhere else.
    const int index = scene.addTestProjector(0, 1, 3, 0, 0, 0, 1.0f, 0, 50);
    // The solver is called with an empty QSize and has to take the image size from the object, so
    // the object must carry the size the points were made for. A throw ratio of 1.3 at 1280 px is
    // a focal length of 1664 px; read against 1920 px it would come out near 0.87.
    if (imageWidth != 1920) {
        scene.object(index).calibrationImageWidth = imageWidth;
        scene.object(index).calibrationImageHeight = imageHeight;
    }
    ProjectorCalibrationResult result;
    QString error;
    QVERIFY2(calibrateProjector(scene, index, pairs, QSize(), &result, &error, false, false, false, true, true),
             qPrintable(error));
    QVERIFY(result.valid);
    QCOMPARE(result.pointCount, 8);
    // The error is in image pixels, so this asks for a fit to a hundredth of a pixel.
    QVERIFY2(result.rmsError < 0.01f, qPrintable(QString::number(result.rmsError)));
    const auto &s = result.state;
    QVERIFY(near(s.positionX, kTruth.x, 1e-3f) && near(s.positionY, kTruth.y, 1e-3f) && near(s.positionZ, kTruth.z, 1e-3f));
    QVERIFY(near(s.rotationX, kTruth.rx, 1e-4f) && near(s.rotationY, kTruth.ry, 1e-4f) &&
            near(s.rotationZ, kTruth.rz, 1e-4f));
    QVERIFY2(near(s.throwRatio, kTruth.ratio, 1e-4f), qPrintable(QString::number(s.throwRatio)));
    // The bound is wider than for the throw ratio because shifts are percentages: 0.01 here is a
    // ten-thousandth of the image size.
    QVERIFY(near(s.lensShiftX, kTruth.sx, 0.01f) && near(s.lensShiftY, kTruth.sy, 0.01f));
    // Not applied: the projector is where it was.
    QCOMPARE(scene.object(index).positionZ, 3.0f);
}

void CalibrationSolverTest::coplanarPointsTakeThePlaneStart()
{
    CalibrationScene scene;
    const int truthIndex = addTruthProjector(scene);
    const auto pairs = pairsThrough(scene.object(truthIndex), kPlaneTarget);
    // The direct linear transform of a plane does not decompose into a camera.
    std::vector<PointCorrespondence> records;
    for (const auto &p : pairs)
        records.push_back({p.worldX, p.worldY, p.worldZ, p.imageX, p.imageY});
    // Twelve values of a 3 x 4 projection matrix. They are uninitialised until the estimate fills
    // them, so they may be read only after it has returned true.
    double projection[12];
    ProjectorCameraModel camera;
    // The negation covers the whole chain, because either step may be the one to give up on a
    // plane: the estimate can find no matrix, or it finds one that is no camera. The && also keeps
    // the second call from reading a matrix that was not filled in.
    QVERIFY(!(estimateProjectionMatrixDlt(records, projection) &&
              cameraFromProjectionMatrix(projection, records, 1920, 1200, camera)));

    // The solve recovers the projector from the plane start. A plane's homography fixes
    // eight values, so the lens shift is held at the known one.
    const int index = scene.addTestProjector(0, 0.5f, 4, 0, 0, 0, 1.0f, 4.0f, 18.0f);
    ProjectorCalibrationResult result;
    QString error;
    QVERIFY2(calibrateProjector(scene, index, pairs, QSize(), &result, &error, false, false, false, true, false),
             qPrintable(error));
    // At least one iteration shows that the result went through the refinement and is not just the
    // start value handed back.
    QVERIFY(result.iterations >= 1);
    QVERIFY2(result.rmsError < 0.05f, qPrintable(QString::number(result.rmsError)));
    QVERIFY(near(result.state.positionZ, kTruth.z, 0.01f));
    QVERIFY(near(result.state.throwRatio, kTruth.ratio, 0.01f));
}

void CalibrationSolverTest::refusals_data()
{
    QTest::addColumn<int>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("no object") << 0 << "Select a projector before calibration.";
    // Hidden objects count as nothing selected, so the message is the same as for an index outside
    // the scene.
    QTest::newRow("objects hidden") << 1 << "Select a projector before calibration.";
    QTest::newRow("a camera") << 2 << "Projector Calibration can only be applied to projector objects.";
    QTest::newRow("five points") << 3 << "Projector Calibration needs at least 6 matched points.";
    QTest::newRow("non-finite image point")
        << 4 << "Calibration failed because the matched points did not produce a valid camera solve.";
    QTest::newRow("all points on one line")
        << 5 << "Calibration failed because the matched points could not produce a DLT or planar camera.";
}

// Each situation spoils one thing in a call that would otherwise succeed. The apply flag is on, so
// a refusal that came too late would show up as a moved projector.
void CalibrationSolverTest::refusals()
{
    QFETCH(int, situation);
    QFETCH(QString, message);
    CalibrationScene scene;
    const int truthIndex = addTruthProjector(scene);
    auto pairs = pairsThrough(scene.object(truthIndex), kBoxTarget);
    int index = truthIndex;
    if (situation == 0)
        index = 5;
    if (situation == 1)
        scene.setShowObjects(false);
    // New objects go to the end of the scene, so the camera's index is the object count less one.
    if (situation == 2) {
        scene.addCamera(QStringLiteral("C"), 100, 100, D3D11SceneWidget::CameraSourceCode);
        index = scene.objectCount() - 1;
    }
    // Five is the largest count that must be refused. Five points give 10 equations, one short of
    // the 11 unknowns.
    if (situation == 3)
        pairs.resize(5);
    // One bad coordinate among eight pairs is enough. The count still passes, so the refusal has
    // to come from looking at the values.
    if (situation == 4)
        pairs[2].imageX = std::numeric_limits<float>::infinity();
    // The world points become (0.3 i, 0.1 i, 0), from the origin to (2.1, 0.7, 0) for i = 7, while
    // the image points stay. The values are finite and the count is fine, but a line fixes neither
    // a projection matrix nor a homography, so both ways to a start camera fail.
    if (situation == 5) {
        for (size_t i = 0; i < pairs.size(); ++i) {
            pairs[i].worldX = float(i) * 0.3f;
            pairs[i].worldY = float(i) * 0.1f;
            pairs[i].worldZ = 0.0f;
        }
    }
    const float before = scene.object(truthIndex).positionX;
    ProjectorCalibrationResult result;
    // A value no solve can produce. Finding it again afterwards proves that a refused call leaves
    // the caller's result alone and does not reset it to zero.
    result.pointCount = -7;
    QString error;
    QVERIFY(!calibrateProjector(scene, index, pairs, QSize(), &result, &error, false, true, false, true, true));
    QCOMPARE(error, message);
    QCOMPARE(result.pointCount, -7);
    QVERIFY(!result.valid);
    QCOMPARE(scene.object(truthIndex).positionX, before);
    // Null result and error pointers are allowed.
    QVERIFY(!calibrateProjector(scene, index, pairs, QSize(), nullptr, nullptr, false, true, false, true, true));
}

void CalibrationSolverTest::fixedOpticsStayAtClampedValues_data()
{
    QTest::addColumn<float>("ratio");
    QTest::addColumn<float>("shiftX");
    QTest::addColumn<float>("shiftY");
    QTest::addColumn<bool>("solveRatio");
    QTest::addColumn<bool>("solveShift");
    QTest::addColumn<float>("expectedRatio");
    QTest::addColumn<float>("expectedShiftX");
    QTest::addColumn<float>("expectedShiftY");
    QTest::newRow("ratio fixed in range") << 1.3f << 0.0f << 0.0f << false << true << 1.3f << kTruth.sx << kTruth.sy;
    // The fixed ratio 12 is cut to the upper limit 10. With the true ratio at 1.3 the optics
    // cannot match the points any more, so where the shifts end up is left open.
    QTest::newRow("ratio fixed above 10") << 12.0f << 0.0f << 0.0f << false << true << 10.0f << NAN << NAN;
    // The shifts are held at their true values, so the free throw ratio can still reach the truth.
    QTest::newRow("shift fixed") << 1.0f << 4.0f << 18.0f << true << false << kTruth.ratio << 4.0f << 18.0f;
    // The limits apply to either side: 150 becomes 100 and -170 becomes -100.
    QTest::newRow("shift fixed beyond the box") << 1.0f << 150.0f << -170.0f << true << false << NAN << 100.0f
                                                << -100.0f;
}

void CalibrationSolverTest::fixedOpticsStayAtClampedValues()
{
    QFETCH(float, ratio);
    QFETCH(float, shiftX);
    QFETCH(float, shiftY);
    QFETCH(bool, solveRatio);
    QFETCH(bool, solveShift);
    QFETCH(float, expectedRatio);
    QFETCH(float, expectedShiftX);
    QFETCH(float, expectedShiftY);
    CalibrationScene scene;
    const int truthIndex = addTruthProjector(scene);
    const auto pairs = pairsThrough(scene.object(truthIndex), kBoxTarget);
    const int index = scene.addTestProjector(0, 1, 3, 0, 0, 0, ratio, shiftX, shiftY);
    ProjectorCalibrationResult result;
    QString error;
    QVERIFY2(calibrateProjector(scene, index, pairs, QSize(), &result, &error, false, false, false, solveRatio,
                                solveShift),
             qPrintable(error));
    // NAN marks a value the case does not pin (the solve is then off the true pose).
    if (!std::isnan(expectedRatio))
        QVERIFY2(near(result.state.throwRatio, expectedRatio, solveRatio ? 1e-3f : 1e-6f),
                 qPrintable(QString::number(result.state.throwRatio)));
    // A held shift must equal the clamped value almost exactly, hence 1e-4, while a solved one
    // gets 0.05 for the solver's stopping point. The NaN test has to come first, since near()
    // fails for any NaN.
    if (!std::isnan(expectedShiftX))
        QVERIFY2(near(result.state.lensShiftX, expectedShiftX, solveShift ? 0.05f : 1e-4f),
                 qPrintable(QString::number(result.state.lensShiftX)));
    if (!std::isnan(expectedShiftY))
        QVERIFY2(near(result.state.lensShiftY, expectedShiftY, solveShift ? 0.05f : 1e-4f),
                 qPrintable(QString::number(result.state.lensShiftY)));
}

void CalibrationSolverTest::pointsBehindThePenalty()
{
    CalibrationScene scene;
    const int truthIndex = addTruthProjector(scene);
    auto pairs = pairsThrough(scene.object(truthIndex), kBoxTarget);
    pairs.push_back(pairs.front());
    // A copy of the first pair far behind the projector: it cannot be fitted, costs
    // 4 x max(W, H) in both residuals, and the RMS divides by all nine pairs.
    pairs.back().worldZ = 40.0f;
    ProjectorCalibrationResult result;
    QString error;
    // The projector being solved is the truth projector itself. The expected error below needs the
    // other eight pairs to fit almost perfectly, despite the ninth one pulling at the solve.
    QVERIFY2(calibrateProjector(scene, truthIndex, pairs, QSize(), &result, &error, false, false, false, true, true),
             qPrintable(error));
    QCOMPARE(result.pointCount, 9);
    const double penalty = 4.0 * 1920.0;
    // The penalty is 4 x 1920 = 7680 px for x and again for y, so the RMS is sqrt(2 x 7680² / 9),
    // about 3620 px. Dividing by the 18 single residuals instead would give 2560, far outside the
    // one percent allowed.
    const double expected = std::sqrt(2.0 * penalty * penalty / 9.0);
    QVERIFY2(std::abs(result.rmsError - expected) < 0.01 * expected, qPrintable(QString::number(result.rmsError)));
}

void CalibrationSolverTest::applyWritesTheProjector()
{
    CalibrationScene scene;
    const int truthIndex = addTruthProjector(scene);
    const auto pairs = pairsThrough(scene.object(truthIndex), kBoxTarget);
    const int index = scene.addTestProjector(0, 1, 3, 0, 0, 0, 1.0f, 0, 50);
    scene.selectObject(truthIndex); // after this, so that the panel state is not written back
    // Opacity is no part of the solve. A value set by hand shows whether the apply keeps such
    // properties or overwrites them with defaults.
    scene.object(index).projectionOpacity = 0.4f;
    // QImage shares its data, so this copy has the same cache key as the object's image until the
    // object is given another one.
    const QImage cardBefore = scene.object(index).image;
    const int undoBefore = scene.undoCount();
    int notifications = 0;
    scene.setTransformStateChangedCallback([&](const D3D11SceneWidget::TransformState &) { ++notifications; });
    // Setting the callback may already call it once, so the count starts again here and covers the
    // calibration alone.
    notifications = 0;
    ProjectorCalibrationResult result;
    QString error;
    QVERIFY2(calibrateProjector(scene, index, pairs, QSize(), &result, &error, false, true, false, true, true),
             qPrintable(error));
    const auto &p = scene.object(index);
    QCOMPARE(p.positionX, result.state.positionX);
    QCOMPARE(p.rotationY, result.state.rotationY);
    QCOMPARE(p.throwRatio, result.state.throwRatio);
    QCOMPARE(p.lensShiftY, result.state.lensShiftY);
    QCOMPARE(p.projectionOpacity, 0.4f); // kept
    QCOMPARE(result.state.projectionOpacity, 0.4f);
    QCOMPARE(scene.undoCount(), undoBefore + 1);
    QCOMPARE(scene.current(), index);
    QVERIFY(notifications >= 1);
    QVERIFY(p.image.cacheKey() != cardBefore.cacheKey()); // a new info card
    QVERIFY(!p.image.isNull());
    // The transform state describes the current object, so it shows the solved ratio only if the
    // apply both selected the projector and refreshed the state.
    QCOMPARE(scene.transformState().throwRatio, result.state.throwRatio);
}

// The interactive flag is the one difference from the apply above, and it turns the side effects
// off: the projector moves, but there is no undo step, no change of selection, no new card and no
// notification. Repeated solves during a drag would otherwise flood the undo stack.
void CalibrationSolverTest::interactiveApplyLeavesUndoAndSelection()
{
    CalibrationScene scene;
    const int truthIndex = addTruthProjector(scene);
    const auto pairs = pairsThrough(scene.object(truthIndex), kBoxTarget);
    const int index = scene.addTestProjector(0, 1, 3, 0, 0, 0, 1.0f, 0, 50);
    scene.selectObject(truthIndex);
    const QImage cardBefore = scene.object(index).image;
    const int undoBefore = scene.undoCount();
    const std::vector<int> selectionBefore = scene.selection();
    int notifications = 0;
    scene.setTransformStateChangedCallback([&](const D3D11SceneWidget::TransformState &) { ++notifications; });
    notifications = 0;
    ProjectorCalibrationResult result;
    QString error;
    QVERIFY2(calibrateProjector(scene, index, pairs, QSize(), &result, &error, true, true, false, true, true),
             qPrintable(error));
    QVERIFY(near(scene.object(index).positionZ, kTruth.z, 0.01f)); // moved
    QCOMPARE(scene.undoCount(), undoBefore);
    QCOMPARE(scene.current(), truthIndex);
    QCOMPARE(scene.selection(), selectionBefore);
    QCOMPARE(scene.object(index).image.cacheKey(), cardBefore.cacheKey());
    QCOMPARE(notifications, 0);
}

void CalibrationSolverTest::lookThroughFollowsTheSolve()
{
    CalibrationScene scene;
    const int truthIndex = addTruthProjector(scene);
    const auto pairs = pairsThrough(scene.object(truthIndex), kBoxTarget);
    const int index = scene.addTestProjector(0, 1, 3, 0, 0, 0, 1.0f, 0, 50);
    QVERIFY(scene.enterProjectorView(index));
    // The view leaves the perspective mode first, so that the return to it during the solve is a
    // real change the callback can report.
    scene.setViewMode(D3D11SceneWidget::Top);
    QList<int> modes;
    scene.setCameraViewModeChangedCallback([&](D3D11SceneWidget::CameraViewMode mode) { modes << int(mode); });
    modes.clear();
    QVERIFY(calibrateProjector(scene, index, pairs, QSize(), nullptr, nullptr, true, true, true, true, true));
    QVERIFY(near(scene.optics().throwRatio, kTruth.ratio, 1e-3f));
    // The view's optics hold the shift as a fraction of the image: 18 percent is 0.18 here.
    QVERIFY(near(scene.optics().lensShiftY, kTruth.sy / 100.0f, 1e-3f));
    QCOMPARE(int(scene.cameraViewMode()), int(D3D11SceneWidget::Perspective));
    // Exactly one entry: the mode is switched back once and not announced again.
    QCOMPARE(modes, QList<int>{int(D3D11SceneWidget::Perspective)});
}

void CalibrationSolverTest::calibrationImageSize_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("storedWidth");
    QTest::addColumn<int>("storedHeight");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("stored size") << 3 << 1280 << 720 << QSize(1280, 720);
    // Each side is limited by itself: 20000 becomes 16384 while the height 10 stays, so the aspect
    // is not kept.
    QTest::newRow("stored width limited") << 3 << 20000 << 10 << QSize(16384, 10);
    // One side of 0 makes the stored pair unusable. The 720 is dropped too, and both sides come
    // from the output resolution.
    QTest::newRow("stored width 0: output resolution") << 3 << 0 << 720 << QSize(1600, 900);
    QTest::newRow("camera") << 4 << 640 << 480 << QSize(640, 480);
    QTest::newRow("plane") << 1 << 640 << 480 << QSize();
}

void CalibrationSolverTest::calibrationImageSize()
{
    QFETCH(int, kind);
    QFETCH(int, storedWidth);
    QFETCH(int, storedHeight);
    QFETCH(QSize, expected);
    CalibrationScene scene;
    const int index = scene.addTestProjector(0, 0, 0, 0, 0, 0, 1, 0, 0, 1600, 900);
    // The object is made as a projector and then relabelled, so the output resolution is there for
    // each kind and the result depends on the kind and the stored size alone.
    scene.object(index).kind = kind;
    scene.object(index).calibrationImageWidth = storedWidth;
    scene.object(index).calibrationImageHeight = storedHeight;
    QCOMPARE(scene.projectorCalibrationImageSize(index), expected);
    QCOMPARE(scene.projectorCalibrationImageSize(index + 1), QSize());
}

void CalibrationSolverTest::cameraModelApply()
{
    CalibrationScene scene;
    const int truthIndex = addTruthProjector(scene);
    const auto pairs = pairsThrough(scene.object(truthIndex), kBoxTarget);
    std::vector<PointCorrespondence> records;
    for (const auto &p : pairs)
        records.push_back({p.worldX, p.worldY, p.worldZ, p.imageX, p.imageY});
    double projection[12];
    ProjectorCameraModel camera;
    QVERIFY(estimateProjectionMatrixDlt(records, projection));
    QVERIFY(cameraFromProjectionMatrix(projection, records, 1920, 1200, camera));
    // The apply refuses a model whose valid flag is off, as the first row of the refusals below
    // shows, so the flag is set by hand here.
    camera.valid = true;

    const int index = scene.addTestProjector(0, 1, 3, 0, 0, 0, 1.0f, 0, 50);
    scene.selectObject(truthIndex);
    const int undoBefore = scene.undoCount();
    QString error;
    QVERIFY2(applyProjectorCameraModel(scene, index, camera, QSize(), &error), qPrintable(error));
    const auto &p = scene.object(index);
    // The bounds are wider than for the full solve, because this camera comes straight from the
    // linear estimate without refinement.
    QVERIFY(near(p.positionX, kTruth.x, 0.01f) && near(p.positionZ, kTruth.z, 0.01f));
    QVERIFY(near(p.rotationY, kTruth.ry, 1e-3f));
    QVERIFY(near(p.throwRatio, kTruth.ratio, 1e-3f));
    QVERIFY(near(p.lensShiftY, kTruth.sy, 0.1f));
    // No size was passed in, so the projector's own 1920 x 1200 is used and then stored with it;
    // later solves read it from there.
    QCOMPARE(p.calibrationImageWidth, 1920);
    QCOMPARE(p.calibrationImageHeight, 1200);
    QCOMPARE(scene.undoCount(), undoBefore + 1);
    QCOMPARE(scene.current(), index);
}

void CalibrationSolverTest::cameraModelRefusals_data()
{
    QTest::addColumn<int>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("model not valid") << 0 << "Select a valid projector.";
    QTest::newRow("index out of range") << 1 << "Select a valid projector.";
    QTest::newRow("a camera") << 2 << "The selected object is not a projector.";
    QTest::newRow("focal 0") << 3 << "The projection matrix contains invalid camera values.";
    QTest::newRow("principal point NaN") << 4 << "The projection matrix contains invalid camera values.";
    QTest::newRow("rotation NaN") << 5 << "The model matrix contains invalid rotation values.";
    QTest::newRow("translation infinite") << 6 << "The model matrix contains invalid translation values.";
}

void CalibrationSolverTest::cameraModelRefusals()
{
    QFETCH(int, situation);
    QFETCH(QString, message);
    CalibrationScene scene;
    int index = scene.addTestProjector(0, 1, 3, 0, 0, 0, 1.0f, 0, 50);
    ProjectorCameraModel camera;
    // The model starts out good, with its principal point at the centre of a 1920 x 1200 image,
    // and each situation breaks one part of it. Fields not set here keep their defaults.
    camera.valid = situation != 0;
    camera.focal = situation == 3 ? 0.0 : 1500.0;
    camera.principalX = situation == 4 ? std::nan("") : 960.0;
    camera.principalY = 600.0;
    camera.translation[2] = situation == 6 ? INFINITY : 4.0;
    if (situation == 5)
        camera.rotation[4] = std::nan("");
    if (situation == 1)
        index = 3;
    if (situation == 2)
        scene.object(index).kind = 4;
    const int undoBefore = scene.undoCount();
    QString error;
    QVERIFY(!applyProjectorCameraModel(scene, index, camera, QSize(), &error));
    QCOMPARE(error, message);
    // The projector is read as object 0 and not through index, which is 3 in the out-of-range
    // case.
    QCOMPARE(scene.object(0).positionZ, 3.0f);
    QCOMPARE(scene.undoCount(), undoBefore);
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included at the
// end of this same file, after the class is known.
QTEST_MAIN(CalibrationSolverTest)
#include "tst_calibration_solver.moc"
