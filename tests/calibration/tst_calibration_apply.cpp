// Applying a calibration from the window's table: the two solves and what each writes,
// the 16 ms throttle of automatic applies, the imported matrix kept, the status texts, and
// the normalised working copy of the target.
#include "calibration_window_fixture.h"

#include "calibration/MatrixFiles.h"
#include "platform/gpu/GpuDevice.h"
#include "tests/dialog_answers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>
#include <QVector3D>

#include <cmath>
#include <limits>
#include <numeric>

using namespace calibration_window_test;

namespace {

D3D11SceneWidget::TransformState poseOf(const Session &s)
{
    D3D11SceneWidget::TransformState state;
    s.box.scene->projectorTransformState(s.box.projector, &state);
    return state;
}

struct ApplySession : Session {
    using Session::Session;
    // Eight rows at the truth's pixels in an output of this size; they calibrate the projector.
    void placeEightRowsAt(QSize output)
    {
        window->outputWidthBox->setValue(output.width());
        window->outputHeightBox->setValue(output.height());
        truth = box.truthPixels(output);
        placeRows(8);
    }
    bool projectorAtTruth() const
    {
        const auto &p = projector();
        return std::abs(p.positionX - kTruth.x) < 0.01f && std::abs(p.positionY - kTruth.y) < 0.01f &&
               std::abs(p.positionZ - kTruth.z) < 0.01f && std::abs(p.throwRatio - kTruth.ratio) < 0.005f;
    }
};

} // namespace

class CalibrationApplyTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void buttonWritesTheProjector();
    void automaticApplyWithTheOptionOff();
    void throttleMergesRequests();
    void tableEditsWaitForTheTimer();
    void importedMatrixIsKept();
    void applyAfterARealImport();
    void rowsWithoutSceneVertices();
    void failedSolves();
    void fixedThrowRatioText();
    void outputSizeChange();
    void normalisedWorkingVertices_data();
    void normalisedWorkingVertices();
    void unsolvableTableLeavesThePose_data();
    void unsolvableTableLeavesThePose();
    void wrongSolvesAreNotApplied_data();
    void wrongSolvesAreNotApplied();
    void bunchedTargetPointsAreNamed();
    void layoutOfTheRowsIsNamed_data();
    void layoutOfTheRowsIsNamed();
    void wrongSolveBoundFollowsTheOutput_data();
    void wrongSolveBoundFollowsTheOutput();
    void statusFollowsADrag();
    void appliesUndoOneStepEach();
    void misplacedRowIsNamed_data();
    void misplacedRowIsNamed();
    void fillThenCalibrateKeepsThePose();
    void fillAfterAProjectorEdit_data();
    void fillAfterAProjectorEdit();
};

void CalibrationApplyTest::buttonWritesTheProjector()
{
    GuideProjectorCalibrationSettings settings;
    settings.projectorUpdate = false;
    ApplySession s(settings);
    int changes = 0;
    s.window->setProjectorChangedCallback([&] { ++changes; });
    s.placeRows(6);
    QVERIFY(s.window->calibrationApplied());
    QVERIFY(!s.projectorAtTruth()); // an automatic apply with the option off leaves the projector
    QCOMPARE(changes, 0);

    // The button updates the projector even with the option off.
    s.window->calibrateButton->click();
    QVERIFY(s.projectorAtTruth());
    QCOMPARE(changes, 1);
    QVERIFY2(s.status().startsWith(QStringLiteral("Calibration applied. RMS error: 0.0")), qPrintable(s.status()));
    QVERIFY(s.status().contains(QStringLiteral("Throw Ratio: 1.300 (adjusted), H-FOV: 42.0")));
}

void CalibrationApplyTest::automaticApplyWithTheOptionOff()
{
    ApplySession s;
    s.window->projectorUpdateBox->setChecked(false);
    const D3D11SceneWidget::GuideObject before = s.projector();
    QVERIFY(!s.window->hasPreviewPose);
    s.placeRows(6);
    QVERIFY(s.window->calibrationApplied());
    QVERIFY(s.window->hasPreviewPose);
    // Nothing was applied to the projector, and the status says so.
    QVERIFY2(s.status().startsWith(QStringLiteral("Auto calibration preview updated; the 3D View projector is "
                                                  "unchanged (\"Apply Calibration to 3D View Projector\" is off). "
                                                  "RMS error: 0.0")),
             qPrintable(s.status()));
    QVERIFY(!s.status().contains(QStringLiteral("applied")));
    QCOMPARE(s.projector().positionX, before.positionX);
    QCOMPARE(s.projector().throwRatio, before.throwRatio);
    // The preview pose lands the working vertices on the image points.
    const CalibrationVertex &v = s.window->workingData.vertices[3];
    QVERIFY(std::hypot(v.projectedX - s.truth[3].x(), v.projectedY - s.truth[3].y()) < 0.05);
    QCOMPARE(s.window->pointView->wireframeVertices()[3].projectedX, double(v.projectedX));

    // Turning the option on applies at once, and now the projector follows.
    s.window->projectorUpdateBox->setChecked(true);
    QVERIFY(s.projectorAtTruth());
    QVERIFY2(s.status().startsWith(QStringLiteral("Auto Calibration applied. RMS error: 0.0")), qPrintable(s.status()));
}

void CalibrationApplyTest::throttleMergesRequests()
{
    ApplySession s;
    s.placeRows(6);
    QVERIFY(s.window->calibrationApplied());
    QSignalSpy fired(s.window->autoApplyTimer, &QTimer::timeout);
    QTest::qWait(40); // past the 16 ms of the last apply

    // The first live step of a drag applies at once...
    s.window->setRowImagePoint(2, s.truth[2] + QPointF(3, 0), false);
    QVERIFY(s.window->calibrationApplied());
    QVERIFY(!s.window->autoApplyTimer->isActive());
    // ...the next two within 16 ms wait, and join one pending apply.
    s.window->setRowImagePoint(2, s.truth[2] + QPointF(6, 0), false);
    s.window->setRowImagePoint(2, s.truth[2] + QPointF(9, 0), false);
    QVERIFY(s.window->applyClock.elapsed() < 16);
    QVERIFY(!s.window->calibrationApplied());
    QVERIFY(s.window->autoApplyTimer->isActive());
    QVERIFY(s.window->autoApplyPending && s.window->pendingApplyInteractive);
    QVERIFY(s.window->autoApplyTimer->remainingTime() <= 16);
    QTRY_VERIFY(s.window->calibrationApplied());
    QTest::qWait(40);
    QCOMPARE(fired.count(), 1);
    QVERIFY(!s.window->autoApplyPending);
    // The interactive apply stored nothing until the drag ends.
    QVERIFY(s.status().startsWith(QStringLiteral("Auto Calibration applied.")));
    const auto stored = [&] { return s.box.scene->projectorCalibrationMatches(s.box.projector, s.box.box)[2].imageX; };
    QCOMPARE(stored(), float(s.truth[2].x()));
    s.window->setRowImagePoint(2, s.truth[2] + QPointF(9, 0), true);
    // The stored point is the one placed, not its two-decimal text.
    QCOMPARE(stored(), float(s.truth[2].x() + 9));
    QCOMPARE(s.window->undoStack.size(), size_t(1));
}

void CalibrationApplyTest::tableEditsWaitForTheTimer()
{
    ApplySession s;
    s.placeRows(6);
    QSignalSpy fired(s.window->autoApplyTimer, &QTimer::timeout);
    s.window->table->item(1, Window::IxColumn)->setText(QString::number(s.truth[1].x() + 4, 'f', 2));
    s.window->table->item(1, Window::IyColumn)->setText(QString::number(s.truth[1].y() + 4, 'f', 2));
    QVERIFY(!s.window->calibrationApplied());
    QVERIFY(s.window->autoApplyTimer->isActive());
    // A non-interactive request clears the interactive mark of a pending one.
    s.window->pendingApplyInteractive = true;
    s.window->requestAutoApply(false, false);
    QVERIFY(!s.window->pendingApplyInteractive);
    QTRY_VERIFY(s.window->calibrationApplied());
    QCOMPARE(fired.count(), 1);
    QVERIFY(s.status().startsWith(QStringLiteral("Auto Calibration applied. RMS error: ")));

    // While one runs or rows load, requests are dropped.
    s.window->applying = true;
    s.window->table->item(1, Window::IxColumn)->setText(QString::number(s.truth[1].x(), 'f', 2));
    QVERIFY(!s.window->autoApplyTimer->isActive() && !s.window->autoApplyPending);
    s.window->applying = false;
}

void CalibrationApplyTest::importedMatrixIsKept()
{
    ApplySession s;
    s.placeRows(6);
    QVERIFY(s.projectorAtTruth());
    // What Import Matrix records: the rows as they stand after its fill.
    s.window->importSnapshot.clear();
    for (int row = 0; row < s.window->table->rowCount(); ++row)
        s.window->importSnapshot.push_back(s.window->rowSnapshot(row));
    s.window->importSnapshotValid = true;
    QVERIFY(s.window->tableMatchesImportSnapshot());
    s.box.scene->object(s.box.projector).positionX = 2.0f; // the imported pose
    s.window->calibrationAppliedFlag = false;

    s.window->calibrateButton->click();
    QCOMPARE(s.status(),
             QStringLiteral("Reprojected reference points are unchanged; the imported matrix is retained exactly."));
    QCOMPARE(s.projector().positionX, 2.0f);
    QVERIFY(s.window->calibrationApplied());
    QVERIFY(s.window->applyCalibration(true, false));
    QCOMPARE(s.projector().positionX, 2.0f);

    // Any changed cell, On box or row count ends it: the next apply solves again.
    s.window->table->item(0, Window::OnColumn)->setCheckState(Qt::Unchecked);
    QVERIFY(!s.window->tableMatchesImportSnapshot());
    s.window->table->item(0, Window::OnColumn)->setCheckState(Qt::Checked);
    QVERIFY(s.window->tableMatchesImportSnapshot());
    s.window->addMatchRowForVertex(7);
    QVERIFY(!s.window->tableMatchesImportSnapshot());
    s.window->calibrateButton->click();
    QVERIFY(s.status().startsWith(QStringLiteral("Calibration applied.")));
    QVERIFY(s.projectorAtTruth());
    // A projector or target change forgets the import.
    s.window->reloadMatchesForSelection();
    QVERIFY(!s.window->importSnapshotValid);
    QVERIFY(!s.window->hasPreviewPose);
}

void CalibrationApplyTest::applyAfterARealImport()
{
    // Six stored points a little off the truth: the apply on opening lands beside it.
    BoxScene box;
    std::vector<ProjectorCalibrationMatch> off = box.truthMatches(6);
    for (ProjectorCalibrationMatch &m : off)
        m.imageX += 6.0f;
    QVERIFY(box.scene->setProjectorCalibrationMatches(box.projector, box.box, QSize(1920, 1200), off, false));
    // The file of the true projector.
    D3D11SceneWidget::TransformState truth;
    QVERIFY(box.scene->projectorTransformState(box.projector, &truth));
    truth.positionX = kTruth.x;
    truth.positionY = kTruth.y;
    truth.positionZ = kTruth.z;
    truth.rotationX = kTruth.rx;
    truth.rotationY = kTruth.ry;
    truth.rotationZ = kTruth.rz;
    truth.throwRatio = kTruth.ratio;
    truth.lensShiftX = kTruth.sx;
    truth.lensShiftY = kTruth.sy;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("matrix.txt"));
    QVERIFY(writeMatrixFile(
        file, matrixFileText(projectionFromPose(truth, 1920, 1200, false), modelMatrixFromPose(truth), true), nullptr));

    Window window(box.scene.get(), {}, nullptr, box.projector);
    QTRY_VERIFY(window.calibrationApplied());
    whenShown<QFileDialog>([file](QFileDialog *dialog) { chooseInFileDialog(dialog, file); });
    window.importMatrix();
    QVERIFY2(window.statusLabel->text().startsWith(QStringLiteral("Matrix imported: ")),
             qPrintable(window.statusLabel->text()));
    const D3D11SceneWidget::GuideObject imported = box.scene->object(box.projector);
    QVERIFY(std::abs(imported.positionX - kTruth.x) < 1e-3f);

    // Applying without touching the table keeps the imported pose to the bit.
    window.calibrateButton->click();
    QCOMPARE(window.statusLabel->text(),
             QStringLiteral("Reprojected reference points are unchanged; the imported matrix is retained exactly."));
    const D3D11SceneWidget::GuideObject &now = box.scene->object(box.projector);
    QCOMPARE(now.positionX, imported.positionX);
    QCOMPARE(now.rotationY, imported.rotationY);
    QCOMPARE(now.throwRatio, imported.throwRatio);
    QCOMPARE(now.lensShiftY, imported.lensShiftY);
    // An edited cell makes the next apply solve; it still finds the truth.
    window.table->item(0, Window::IxColumn)->setText(window.table->item(0, Window::IxColumn)->text() + QStringLiteral("1"));
    QTRY_VERIFY(window.statusLabel->text().startsWith(QStringLiteral("Auto Calibration applied.")));
    QVERIFY(std::abs(box.scene->object(box.projector).positionX - kTruth.x) < 0.01f);
}

void CalibrationApplyTest::rowsWithoutSceneVertices()
{
    ApplySession s;
    s.placeRows(5);
    // A sixth row whose vertex the target does not have: it counts for the preview only.
    const CalibrationVertex &v5 = s.window->workingData.vertices[5];
    MatchRowSnapshot foreign;
    foreign.row = 5;
    foreign.vertexIndex = 99;
    foreign.v = QStringLiteral("X");
    foreign.wx = QString::number(double(v5.x), 'f', 4);
    foreign.wy = QString::number(double(v5.y), 'f', 4);
    foreign.wz = QString::number(double(v5.z), 'f', 4);
    foreign.ix = QString::number(s.truth[5].x(), 'f', 2);
    foreign.iy = QString::number(s.truth[5].y(), 'f', 2);
    s.window->tableUpdating = true;
    s.window->insertRowSnapshot(foreign);
    s.window->tableUpdating = false;
    QCOMPARE(s.window->usableMatchCount(), 6);
    const float x = s.projector().positionX;
    QVERIFY(!s.window->applyCalibration(false, false));
    QCOMPARE(s.status(), QStringLiteral("3D View projector update needs 6 or more original wireframe points."));
    QCOMPARE(s.projector().positionX, x);
    QVERIFY(!s.window->hasPreviewPose); // a failed apply stores no preview either
    s.window->projectorUpdateBox->setChecked(false);
    QVERIFY(s.window->applyCalibration(true, false));
    QVERIFY(s.window->hasPreviewPose);
}

void CalibrationApplyTest::failedSolves()
{
    ApplySession s;
    s.placeRows(5);
    QVERIFY(!s.window->applyCalibration(false, false));
    const QString solverText = s.status();
    QVERIFY(!solverText.isEmpty());
    QVERIFY(!s.window->applyCalibration(true, false));
    QCOMPARE(s.status(), QStringLiteral("Auto calibration failed: %1").arg(solverText));
    QVERIFY(!s.window->calibrationApplied());
    // Fewer than six never reach the solver automatically.
    s.window->setStatus(QStringLiteral("untouched"));
    s.window->requestAutoApply(true, false);
    QCOMPARE(s.status(), QStringLiteral("untouched"));
}

void CalibrationApplyTest::fixedThrowRatioText()
{
    BoxScene box;
    box.scene->object(box.projector).throwRatio = 1.0f;
    GuideProjectorCalibrationSettings settings;
    settings.adjustThrowRatio = false;
    Window window(box.scene.get(), settings, nullptr, box.projector);
    const std::vector<QPointF> truth = box.truthPixels();
    for (int v = 0; v < 6; ++v)
        window.setRowImagePoint(window.addMatchRowForVertex(v), truth[size_t(v)], true);
    // The truth throws at 1.3: held at 1.0 the solve misses, and only the button applies it, after asking.
    QVERIFY2(window.statusLabel->text().startsWith(QStringLiteral("Auto calibration not applied: RMS error ")),
             qPrintable(window.statusLabel->text()));
    MessageBoxAnswerer yes(QMessageBox::Yes);
    window.calibrateButton->click();
    QCOMPARE(yes.boxes.size(), 1);
    QCOMPARE(yes.boxes[0].title, QStringLiteral("Calibrate Projector"));
    QVERIFY(yes.boxes[0].text.startsWith(QStringLiteral("This calibration looks wrong: RMS error ")));
    QVERIFY(yes.boxes[0].text.endsWith(QStringLiteral("\n\nApply it to the 3D View projector anyway?")));
    const QString status = window.statusLabel->text();
    QVERIFY2(status.startsWith(QStringLiteral("Calibration applied.")), qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("Throw Ratio: 1.000 (fixed), H-FOV: 53.13 deg, Lens Shift: adjusted")),
             qPrintable(status));
    QCOMPARE(box.scene->object(box.projector).throwRatio, 1.0f);
}

void CalibrationApplyTest::outputSizeChange()
{
    ApplySession s;
    s.placeRows(6);
    QVERIFY(s.window->calibrationApplied());
    s.window->outputHeightBox->setValue(1080);
    QVERIFY(!s.window->calibrationApplied());
    QCOMPARE(s.window->pointView->imageSize(), QSize(1920, 1080));
    QCOMPARE(s.box.scene->projectorCalibrationImageSize(s.box.projector), QSize(1920, 1080));
    // The working wireframe fits the new aspect.
    float maxX = 0.0f;
    for (const CalibrationVertex &v : s.window->workingData.vertices)
        maxX = std::max(maxX, std::abs(v.x));
    QVERIFY(maxX <= 1920.0f / 1080.0f + 1e-4f);
}

void CalibrationApplyTest::normalisedWorkingVertices_data()
{
    using Points = QList<QVector3D>;
    QTest::addColumn<Points>("points");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<Points>("expected");
    QTest::newRow("box, height limits") << Points{{-2, 0, 1}, {2, 2, 3}} << 1.6 << Points{{-1.6f, -0.8f, -0.8f},
                                                                                          {1.6f, 0.8f, 0.8f}};
    QTest::newRow("box, width limits") << Points{{0, -5, 0}, {1, 5, 0}} << 1.0 << Points{{-0.1f, -1, 0}, {0.1f, 1, 0}};
    QTest::newRow("same y: x extent alone") << Points{{1, 3, 0}, {5, 3, 2}} << 1.5
                                            << Points{{-1.5f, 0, -0.75f}, {1.5f, 0, 0.75f}};
    QTest::newRow("single vertex only centred") << Points{{4, 5, 6}} << 1.6 << Points{{0, 0, 0}};
    QTest::newRow("aspect 0 taken as 0.0001") << Points{{0, 0, 0}, {1, 0, 0}} << 0.0
                                              << Points{{-0.0001f, 0, 0}, {0.0001f, 0, 0}};
}

void CalibrationApplyTest::normalisedWorkingVertices()
{
    using Points = QList<QVector3D>;
    QFETCH(Points, points);
    QFETCH(double, aspect);
    QFETCH(Points, expected);
    CalibrationProjectionData data;
    for (const QVector3D &p : points)
        data.vertices.push_back({QString(), p.x(), p.y(), p.z(), 0.0f, 0.0f, true});
    // A vertex that is not finite is passed over and left as it is.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    data.vertices.push_back({QStringLiteral("bad"), 1000.0f, nan, 7.0f, 0.0f, 0.0f, false});
    Window::normalizeWorkingVertices(data, aspect);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const CalibrationVertex &v = data.vertices[size_t(i)];
        QVERIFY2(std::abs(v.x - expected[i].x()) < 1e-5f && std::abs(v.y - expected[i].y()) < 1e-5f &&
                     std::abs(v.z - expected[i].z()) < 1e-5f,
                 qPrintable(QStringLiteral("%1: %2 %3 %4").arg(i).arg(v.x).arg(v.y).arg(v.z)));
    }
    QCOMPARE(data.vertices.back().x, 1000.0f);
    QCOMPARE(data.vertices.back().z, 7.0f);
}

void CalibrationApplyTest::unsolvableTableLeavesThePose_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("typed into a table that no longer solves") << "unsolvable";
    QTest::newRow("a row switched off: five left") << "off";
    QTest::newRow("a row deleted: five left") << "delete";
    QTest::newRow("all rows cleared") << "clear";
    QTest::newRow("moved in the 3D view since") << "moved";
}

// An accepted calibration stays on the projector, bit for bit, through tables that cannot be
// solved: deleting a bad row to place it again does not move the projector.
void CalibrationApplyTest::unsolvableTableLeavesThePose()
{
    QFETCH(QString, edit);
    ApplySession s;
    s.placeRows(6);
    QVERIFY(s.projectorAtTruth());
    if (edit == QLatin1String("moved"))
        s.box.scene->object(s.box.projector).positionX = 3.25f;
    const D3D11SceneWidget::TransformState accepted = poseOf(s);
    const D3D11SceneWidget::TransformState preview = s.window->previewPose;
    if (edit == QLatin1String("unsolvable")) {
        for (int row = 0; row < 6; ++row)
            s.window->setRowImagePoint(row, QPointF(700, 500), true);
        QVERIFY2(s.status().startsWith(QStringLiteral("Auto calibration failed: ")), qPrintable(s.status()));
    } else if (edit == QLatin1String("off")) {
        s.window->table->item(0, Window::OnColumn)->setCheckState(Qt::Unchecked);
    } else if (edit == QLatin1String("delete") || edit == QLatin1String("moved")) {
        s.window->table->selectRow(1);
        s.window->deleteSelectedMatches();
        QCOMPARE(s.status(), QStringLiteral("Matched point deleted."));
    } else {
        s.window->clearAllMatches();
        QCOMPARE(s.status(), QStringLiteral("Matched points cleared."));
    }
    QTest::qWait(40); // past any timer an edit started
    const QString mismatch = poseMismatch(poseOf(s), accepted, 0.0f);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(poseMismatch(s.window->previewPose, preview, 0.0f).isEmpty());
    if (edit == QLatin1String("clear") || edit == QLatin1String("unsolvable"))
        return;
    // The row placed again calibrates from there.
    if (edit == QLatin1String("off"))
        s.window->table->item(0, Window::OnColumn)->setCheckState(Qt::Checked);
    else
        s.window->setRowImagePoint(s.window->addMatchRowForVertex(1), s.truth[1], true);
    QTRY_VERIFY(s.window->calibrationApplied());
    QVERIFY(s.projectorAtTruth());
}

void CalibrationApplyTest::wrongSolvesAreNotApplied_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<QString>("why");
    QTest::newRow("nearly collinear") << "collinear" << QSize(1920, 1200)
                                      << "No single row explains it: the image points lie almost on one line, which "
                                         "does not fix a pose; spread the rows over the target.";
    QTest::newRow("one gross outlier") << "outlier" << QSize(1920, 1200) << "Row 4 (";
    QTest::newRow("seven on one line") << "line" << QSize(1920, 1200)
                                       << "No single row explains it: the image points lie almost on one line";
    QTest::newRow("bunched together") << "bunched" << QSize(1920, 1200)
                                      << "No single row explains it: the image points are bunched together, which "
                                         "does not fix a pose; spread the rows over the target.";
    // Spread well over the image and the target, each clicked 34 px off in its own direction.
    QTest::newRow("spread but noisy, 3840 x 2160") << "noisy" << QSize(3840, 2160)
                                                   << "No single row explains it: the rows are spread over the image "
                                                      "and the target, but they disagree with each other by ";
}

// Tables whose solve says it is wrong: the automatic apply leaves projector and preview as
// they stand and says why; Calibrate Projector asks, and applies only on Yes.
void CalibrationApplyTest::wrongSolvesAreNotApplied()
{
    QFETCH(QString, table);
    QFETCH(QSize, output);
    QFETCH(QString, why);
    ApplySession s;
    s.placeEightRowsAt(output);
    QVERIFY(s.projectorAtTruth());
    const D3D11SceneWidget::TransformState accepted = poseOf(s);
    const D3D11SceneWidget::TransformState preview = s.window->previewPose;
    const int rows = table == QLatin1String("line") ? 7 : 8;
    if (rows == 7)
        s.window->table->removeRow(7);
    const QPointF noisySigns[] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 1}};
    QPointF centre;
    for (int row = 0; row < rows; ++row)
        centre += s.truth[size_t(row)] / rows;
    for (int row = 0; row < rows; ++row) {
        QPointF at = s.truth[size_t(row)];
        if (table == QLatin1String("collinear"))
            at.setY(600.0 + 0.02 * (at.y() - 600.0)); // squashed onto a band 1/50 as tall
        else if (table == QLatin1String("outlier") && row == 3)
            at += QPointF(300, -200);
        else if (table == QLatin1String("line"))
            at = QPointF(300.0 + 200.0 * row, 400.0 + 50.0 * row);
        else if (table == QLatin1String("bunched"))
            at = centre + 0.05 * (at - centre) + 15.0 * QPointF(std::cos(2.4 * row), std::sin(2.4 * row)); // ~60 px
        else if (table == QLatin1String("noisy"))
            at += 24.0 * noisySigns[row];
        // Written as the table's own edit would, without an apply of each half-new table.
        s.window->tableUpdating = true;
        s.window->setImageCell(row, Window::IxColumn, at.x());
        s.window->setImageCell(row, Window::IyColumn, at.y());
        s.window->tableUpdating = false;
    }
    const int undoDepth = s.box.scene->undoCount();
    QVERIFY(!s.window->applyCalibration(true, false));
    QVERIFY(poseMismatch(poseOf(s), accepted, 0.0f).isEmpty());
    QVERIFY(poseMismatch(s.window->previewPose, preview, 0.0f).isEmpty());
    QCOMPARE(s.box.scene->undoCount(), undoDepth);
    const QString status = s.status();
    QVERIFY2(status.startsWith(QStringLiteral("Auto calibration not applied: RMS error ")), qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral(" px a usable calibration stays within. ") + why) ||
                 status.contains(QStringLiteral(" px. ") + why),
             qPrintable(status));
    // A cause is named only where it is one.
    const bool laidOut = table == QLatin1String("collinear") || table == QLatin1String("line") ||
                         table == QLatin1String("bunched");
    QCOMPARE(status.contains(QStringLiteral("one line")) || status.contains(QStringLiteral("bunched")), laidOut);
    if (table == QLatin1String("noisy")) {
        // How far the rows disagree: the solve's own RMS error.
        const QString rms = status.section(QStringLiteral("RMS error "), 1).section(QLatin1Char(' '), 0, 0);
        QVERIFY2(status.contains(QStringLiteral("disagree with each other by %1 px RMS; place their image points "
                                                "again, more exactly.").arg(rms)),
                 qPrintable(status));
    }
    QVERIFY(status.endsWith(QStringLiteral("The 3D View projector stays as it stands; Calibrate Projector applies this "
                                           "solve after asking.")));

    // The button asks; No keeps the pose, Yes applies as one undo step.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        MessageBoxAnswerer boxes(answer);
        s.window->calibrateButton->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes[0].text.contains(why), qPrintable(boxes.boxes[0].text));
        if (answer == QMessageBox::No) {
            QVERIFY(poseMismatch(poseOf(s), accepted, 0.0f).isEmpty());
            QVERIFY2(s.status().startsWith(QStringLiteral("Calibration not applied: RMS error ")), qPrintable(s.status()));
        } else {
            QVERIFY(!poseMismatch(poseOf(s), accepted, 0.0f).isEmpty());
            QVERIFY2(s.status().startsWith(QStringLiteral("Calibration applied.")), qPrintable(s.status()));
            QVERIFY(s.box.scene->undo());
            QVERIFY(poseMismatch(poseOf(s), accepted, 0.0f).isEmpty());
        }
    }
}

// Rows on neighbouring vertices of a finely divided box: the image points are spread over the
// image, but the target points they name are bunched into one corner, and the status says so.
void CalibrationApplyTest::bunchedTargetPointsAreNamed()
{
    ApplySession s;
    s.box.scene->selectObject(s.box.box);
    D3D11SceneWidget::BoxSettings box = s.box.scene->currentBoxSettings();
    box.uLines = box.vLines = 40;
    s.box.scene->setBoxSettings(box);
    s.window->reloadMatchesForSelection();
    const std::vector<CalibrationVertex> &vertices = s.window->workingData.vertices;
    QVERIFY(vertices.size() > 100);
    std::vector<int> nearest(vertices.size());
    std::iota(nearest.begin(), nearest.end(), 0);
    const auto distance = [&](int i) {
        return std::hypot(vertices[size_t(i)].x - vertices[0].x, vertices[size_t(i)].y - vertices[0].y,
                          vertices[size_t(i)].z - vertices[0].z);
    };
    std::partial_sort(nearest.begin(), nearest.begin() + 8, nearest.end(),
                      [&](int a, int b) { return distance(a) < distance(b); });
    const std::vector<QPointF> truth = s.box.truthPixels();
    QPointF centre;
    for (int k = 0; k < 8; ++k)
        centre += truth[size_t(nearest[size_t(k)])] / 8.0;
    for (int k = 0; k < 8; ++k) {
        const QPointF at = centre + 25.0 * (truth[size_t(nearest[size_t(k)])] - centre);
        const int row = s.window->addMatchRowForVertex(nearest[size_t(k)]);
        const CalibrationFlagScope writing(s.window->tableUpdating);
        s.window->setImageCell(row, Window::IxColumn, at.x());
        s.window->setImageCell(row, Window::IyColumn, at.y());
    }
    QVERIFY(!s.window->applyCalibration(true, false));
    QVERIFY2(s.status().contains(QStringLiteral("No single row explains it: the target points are bunched together")),
             qPrintable(s.status()));
}

void CalibrationApplyTest::layoutOfTheRowsIsNamed_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<double>("share"); // the spread that decides, as a share of what it is measured by
    QTest::addColumn<QSize>("output");
    QTest::addColumn<QString>("named"); // empty: neither bunched nor on a line
    const QString bunched = QStringLiteral("image points are bunched together, which does not fix a pose");
    const QString line = QStringLiteral("image points lie almost on one line, which does not fix a pose");
    // A grid of 1 px steps: the solver finds no camera at all in them.
    QTest::newRow("8 image points within 3 px of one spot, 3840 x 2160") << "spot" << 1.0 << QSize(3840, 2160)
                                                                          << bunched;
    // Across the line, as a share of the spread along it: on one line below 5 %.
    QTest::newRow("across a line 4.5 % of along it") << "line" << 0.045 << QSize(1920, 1200) << line;
    QTest::newRow("across a line 5.5 % of along it") << "line" << 0.055 << QSize(1920, 1200) << QString();
    // The spread as a share of the image's diagonal: bunched below 3 %.
    QTest::newRow("a ring, spread 2.9 % of the diagonal") << "ring" << 0.029 << QSize(1920, 1200) << bunched;
    QTest::newRow("a ring, spread 3.1 % of the diagonal") << "ring" << 0.031 << QSize(1920, 1200) << QString();
    QTest::newRow("target points on one edge") << "edge" << 0.0 << QSize(1920, 1200)
                                              << QStringLiteral("target points lie almost on one line, which does "
                                                                "not fix a pose");
}

// Rows that lie so that no pose follows from them say so, whether the solver gives up on them
// or solves them badly, by the button and automatically; the projector stays as it stands.
void CalibrationApplyTest::layoutOfTheRowsIsNamed()
{
    QFETCH(QString, layout);
    QFETCH(double, share);
    QFETCH(QSize, output);
    QFETCH(QString, named);
    ApplySession s;
    s.placeEightRowsAt(output);
    QVERIFY(s.projectorAtTruth());
    const D3D11SceneWidget::TransformState accepted = poseOf(s);

    std::vector<int> vertices = {0, 1, 2, 3, 4, 5, 6, 7};
    if (layout == QLatin1String("edge")) {
        // Eight vertices along one edge of a finely divided box: they lie on a line of the target.
        s.box.scene->selectObject(s.box.box);
        D3D11SceneWidget::BoxSettings box = s.box.scene->currentBoxSettings();
        box.uLines = box.vLines = 16;
        s.box.scene->setBoxSettings(box);
        s.window->reloadMatchesForSelection();
        s.window->clearAllMatches();
        const std::vector<CalibrationVertex> &all = s.window->workingData.vertices;
        const CalibrationVertex corner = all[0];
        vertices.clear();
        for (int i = 0; i < int(all.size()) && vertices.size() < 8; ++i)
            if (std::abs(all[size_t(i)].y - corner.y) < 1e-4f && std::abs(all[size_t(i)].z - corner.z) < 1e-4f)
                vertices.push_back(i);
        QCOMPARE(vertices.size(), size_t(8));
    }
    const QPointF centre(output.width() / 2.0, output.height() / 2.0);
    const double diagonal = std::hypot(output.width(), output.height());
    const QPointF along(std::cos(0.35), std::sin(0.35));
    const QPointF across(-along.y(), along.x());
    // Spread evenly along the line, and across it in signs that leave the two uncorrelated.
    const double steps[] = {-3.5, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5, 3.5};
    const double signs[] = {1, -1, -1, 1, -1, 1, 1, -1};
    const double alongSpread = 150.0 * std::sqrt(5.25); // of the steps times 150 px
    for (int k = 0; k < 8; ++k) {
        QPointF at;
        if (layout == QLatin1String("spot"))
            at = centre + share * QPointF(k % 3, k / 3);
        else if (layout == QLatin1String("line"))
            at = centre + 150.0 * steps[k] * along + share * alongSpread * signs[k] * across;
        else if (layout == QLatin1String("ring"))
            at = centre + std::sqrt(2.0) * share * diagonal * QPointF(std::cos(M_PI * k / 4), std::sin(M_PI * k / 4));
        else
            at = s.truth[size_t(k)]; // spread over the image
        const int row = layout == QLatin1String("edge") ? s.window->addMatchRowForVertex(vertices[size_t(k)]) : k;
        const CalibrationFlagScope writing(s.window->tableUpdating);
        s.window->setImageCell(row, Window::IxColumn, at.x());
        s.window->setImageCell(row, Window::IyColumn, at.y());
    }
    QCOMPARE(s.window->usableMatchCount(), 8);
    QCOMPARE(s.window->table->rowCount(), 8);

    for (const bool automatic : {true, false}) {
        MessageBoxAnswerer no(QMessageBox::No);
        QVERIFY(!s.window->applyCalibration(automatic, false));
        QVERIFY(poseMismatch(poseOf(s), accepted, 0.0f).isEmpty());
        // The button's question carries the cause where it asks.
        const QString text = s.status() + (no.boxes.isEmpty() ? QString() : no.boxes[0].text);
        if (named.isEmpty()) {
            QVERIFY2(!text.contains(QStringLiteral("one line")) && !text.contains(QStringLiteral("bunched")),
                     qPrintable(text));
        } else {
            QVERIFY2(text.contains(named, Qt::CaseInsensitive), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("spread the rows over the target.")), qPrintable(text));
        }
    }
}

void CalibrationApplyTest::wrongSolveBoundFollowsTheOutput_data()
{
    QTest::addColumn<QSize>("output");
    QTest::addColumn<double>("miss"); // px in x and y, signs varying from row to row
    QTest::addColumn<int>("bound");   // 0: applied
    QTest::newRow("1920 x 1200, 16 px misses: refused above 8 px") << QSize(1920, 1200) << 16.0 << 8;
    QTest::newRow("7680 x 4800, the same 16 px misses: applied") << QSize(7680, 4800) << 16.0 << 0;
    QTest::newRow("7680 x 4800, 64 px misses: refused above 32 px") << QSize(7680, 4800) << 64.0 << 32;
    QTest::newRow("1280 x 800, 16 px misses: never under 8 px") << QSize(1280, 800) << 16.0 << 8;
}

// The RMS error at which an automatic apply stops is a share of the output: on a large output
// shown scaled in its pane, hand clicks miss by more pixels.
void CalibrationApplyTest::wrongSolveBoundFollowsTheOutput()
{
    QFETCH(QSize, output);
    QFETCH(double, miss);
    QFETCH(int, bound);
    ApplySession s;
    s.window->outputWidthBox->setValue(output.width());
    s.window->outputHeightBox->setValue(output.height());
    const std::vector<QPointF> truth = s.box.truthPixels(output);
    const QPointF signs[] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 1}};
    for (int v = 0; v < 8; ++v) {
        const QPointF at = truth[size_t(v)] + miss * signs[v];
        const int row = s.window->addMatchRowForVertex(v);
        const CalibrationFlagScope writing(s.window->tableUpdating);
        s.window->setImageCell(row, Window::IxColumn, at.x());
        s.window->setImageCell(row, Window::IyColumn, at.y());
    }
    const D3D11SceneWidget::TransformState before = poseOf(s);
    const bool applied = s.window->applyCalibration(true, false);
    const QString status = s.status();
    QCOMPARE(applied, bound == 0);
    if (bound == 0) {
        QVERIFY2(status.startsWith(QStringLiteral("Auto Calibration applied. RMS error: ")), qPrintable(status));
        QVERIFY(!poseMismatch(poseOf(s), before, 0.0f).isEmpty());
        return;
    }
    QVERIFY2(status.startsWith(QStringLiteral("Auto calibration not applied: RMS error ")), qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral(" is above the %1 px a usable calibration stays within. ").arg(bound)),
             qPrintable(status));
    QVERIFY(poseMismatch(poseOf(s), before, 0.0f).isEmpty());
}

// Every solve writes the status line: after a drag it tells the projector's new throw ratio.
void CalibrationApplyTest::statusFollowsADrag()
{
    ApplySession s;
    s.placeRows(8);
    QVERIFY(s.status().startsWith(QStringLiteral("Auto Calibration applied. RMS error: 0.0")));
    QTest::qWait(40);
    for (int step = 1; step <= 3; ++step) {
        s.window->setRowImagePoint(5, s.truth[5] + QPointF(2.0 * step, -1.0 * step), false);
        QTest::qWait(20);
    }
    s.window->setRowImagePoint(5, s.truth[5] + QPointF(6, -3), true);
    QTRY_VERIFY(!s.window->autoApplyPending);
    const QString status = s.status();
    QVERIFY2(status.startsWith(QStringLiteral("Auto Calibration applied. RMS error: ")), qPrintable(status));
    const double rms = status.section(QStringLiteral("RMS error: "), 1).section(QLatin1Char(' '), 0, 0).toDouble();
    QVERIFY2(rms > 0.1, qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("Throw Ratio: %1 (adjusted)").arg(double(s.projector().throwRatio), 0, 'f', 3)),
             qPrintable(status));
}

// Every apply is one step of the 3D view's undo: an apply after an edit, and a whole drag.
void CalibrationApplyTest::appliesUndoOneStepEach()
{
    ApplySession s;
    const D3D11SceneWidget::TransformState start = poseOf(s);
    s.placeRows(6);
    const D3D11SceneWidget::TransformState calibrated = poseOf(s);
    QVERIFY(s.projectorAtTruth());
    QVERIFY(s.box.scene->undo());
    QVERIFY2(poseMismatch(poseOf(s), start, 0.0f).isEmpty(), qPrintable(poseMismatch(poseOf(s), start, 0.0f)));
    QVERIFY(s.box.scene->redo());
    QVERIFY(poseMismatch(poseOf(s), calibrated, 0.0f).isEmpty());

    // A drag applies at every step and once more where it ends.
    for (int step = 1; step <= 4; ++step) {
        s.window->setRowImagePoint(2, s.truth[2] + QPointF(1.5 * step, 0), false);
        QTest::qWait(20);
    }
    s.window->setRowImagePoint(2, s.truth[2] + QPointF(7, 0), true);
    QTRY_VERIFY(!s.window->autoApplyPending);
    QVERIFY(!poseMismatch(poseOf(s), calibrated, 0.0f).isEmpty());
    QVERIFY(s.box.scene->undo());
    QVERIFY2(poseMismatch(poseOf(s), calibrated, 0.0f).isEmpty(),
             qPrintable(poseMismatch(poseOf(s), calibrated, 0.0f)));
}

void CalibrationApplyTest::misplacedRowIsNamed_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("wrongRow"); // -1: every point where the projector shows it
    QTest::addColumn<QPointF>("offset");
    QTest::newRow("eight exact rows") << 8 << -1 << QPointF();
    QTest::newRow("one of eight 300 px off") << 8 << 7 << QPointF(300, 0);
    QTest::newRow("one of seven 80 px off") << 7 << 2 << QPointF(-40, 70);
    QTest::newRow("a few pixels off is clicking, not a wrong point") << 8 << 4 << QPointF(2, -1.5);
    QTest::newRow("one of eight 5 px off") << 8 << 4 << QPointF(5, 0);
    QTest::newRow("one of eight 6 px off, upwards") << 8 << 1 << QPointF(0, -6);
    // Here another row, left out, leaves the others agreeing within 0.95 px and lies 5.02 px
    // off them; without row 8 they agree exactly.
    QTest::newRow("one of eight 5 px off, another standing out less") << 8 << 7 << QPointF(4.330127, 2.5);
}

// A wrong point is applied, but the status line names its row.
void CalibrationApplyTest::misplacedRowIsNamed()
{
    QFETCH(int, rows);
    QFETCH(int, wrongRow);
    QFETCH(QPointF, offset);
    ApplySession s;
    for (int v = 0; v < rows; ++v) {
        const QPointF at = s.truth[size_t(v)] + (v == wrongRow ? offset : QPointF());
        s.window->setImageCell(s.window->addMatchRowForVertex(v), Window::IxColumn, at.x());
        s.window->setImageCell(v, Window::IyColumn, at.y());
    }
    MessageBoxAnswerer yes(QMessageBox::Yes); // a wrong point far off makes the solve ask first
    s.window->calibrateButton->click();
    QVERIFY2(s.status().startsWith(QStringLiteral("Calibration applied.")), qPrintable(s.status()));
    const bool named = wrongRow >= 0 && std::hypot(offset.x(), offset.y()) > 4.0;
    QCOMPARE(s.status().contains(QStringLiteral("\nWarning: ")), named);
    if (!named)
        return;
    const QString label = s.cell(wrongRow, Window::VertexColumn);
    const QString expected = QStringLiteral("\nWarning: row %1 (%2) lies ").arg(wrongRow + 1).arg(label);
    QVERIFY2(s.status().contains(expected), qPrintable(s.status()));
    // The figures are the named row's: how far off it is, and how well the others agree without it.
    const double offBy = s.status().section(expected, 1).section(QLatin1Char(' '), 0, 0).toDouble();
    QVERIFY2(std::abs(offBy - std::hypot(offset.x(), offset.y())) < 0.5, qPrintable(s.status()));
    const double others =
        s.status().section(QStringLiteral("they agree within "), 1).section(QLatin1Char(' '), 0, 0).toDouble();
    QVERIFY2(others < 0.05, qPrintable(s.status()));
}

// At the pose it stands at, the projector's own projection of the target is a calibration
// that leaves it there.
void CalibrationApplyTest::fillThenCalibrateKeepsThePose()
{
    ApplySession s;
    const D3D11SceneWidget::GuideObject truth = s.box.truthProjector();
    D3D11SceneWidget::GuideObject &p = s.box.scene->object(s.box.projector);
    p = truth;
    s.window->reloadMatchesForSelection();
    const D3D11SceneWidget::TransformState before = poseOf(s);
    for (int v = 0; v < 8; ++v)
        s.window->addMatchRowForVertex(v);
    s.window->fillFromProjectionButton->click();
    QCOMPARE(s.status(), QStringLiteral("Filled 8 matched rows from the current wireframe projection."));
    // Where the projector shows each vertex of the box.
    for (int row = 0; row < 8; ++row) {
        const QPointF filled = s.imagePoint(row);
        QVERIFY2(std::hypot(filled.x() - s.truth[size_t(row)].x(), filled.y() - s.truth[size_t(row)].y()) < 0.01,
                 qPrintable(QStringLiteral("row %1: %2, %3").arg(row).arg(filled.x()).arg(filled.y())));
    }
    QTRY_VERIFY(s.window->calibrationApplied());
    s.window->calibrateButton->click();
    QVERIFY2(s.status().startsWith(QStringLiteral("Calibration applied.")), qPrintable(s.status()));
    const D3D11SceneWidget::TransformState after = poseOf(s);
    const double moved = std::hypot(after.positionX - before.positionX, after.positionY - before.positionY,
                                    after.positionZ - before.positionZ);
    const double turned = std::max({std::abs(after.rotationX - before.rotationX),
                                    std::abs(after.rotationY - before.rotationY),
                                    std::abs(after.rotationZ - before.rotationZ)});
    QVERIFY2(moved < 1e-6, qPrintable(QString::number(moved)));
    QVERIFY2(turned < 1e-6, qPrintable(QString::number(turned)));
}

void CalibrationApplyTest::fillAfterAProjectorEdit_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("update"); // "Apply Calibration to 3D View Projector"
    QTest::newRow("position X 1.0") << "x" << 1.0f << true;
    QTest::newRow("position Y 2.0") << "y" << 2.0f << true;
    QTest::newRow("position Z 4.0") << "z" << 4.0f << true;
    QTest::newRow("throw ratio 1.1") << "throw" << 1.1f << true;
    QTest::newRow("lens shift Y 10") << "shift" << 10.0f << true;
    QTest::newRow("position X 1.0, projector update off") << "x" << 1.0f << false;
    QTest::newRow("target moved to X 1.0") << "target x" << 1.0f << true;
}

// A calibrated window, then the projector moved or its lens changed, or the target moved, in
// the 3D view's panel: Fill From Projection fills where the projector shows the target now,
// and the solve that follows leaves the projector where it stands.
void CalibrationApplyTest::fillAfterAProjectorEdit()
{
    QFETCH(QString, field);
    QFETCH(float, value);
    QFETCH(bool, update);
    GuideProjectorCalibrationSettings settings;
    settings.projectorUpdate = update;
    ApplySession s(settings);
    s.placeRows(8);
    QTRY_VERIFY(s.window->calibrationApplied() && s.window->hasPreviewPose);
    if (!update)
        s.window->calibrateButton->click();
    QVERIFY(s.projectorAtTruth());

    // As the panel writes a typed value.
    const bool targetMoves = field == QLatin1String("target x");
    s.box.scene->selectObject(targetMoves ? s.box.box : s.box.projector);
    D3D11SceneWidget::TransformState state = s.box.scene->transformState();
    float &typed = field == QLatin1String("x") || targetMoves ? state.positionX
                   : field == QLatin1String("y")              ? state.positionY
                   : field == QLatin1String("z")              ? state.positionZ
                   : field == QLatin1String("throw")          ? state.throwRatio
                                                              : state.lensShiftY;
    typed = value;
    s.box.scene->setTransformState(state);
    QCOMPARE(s.box.scene->transformState().positionX, state.positionX);
    const D3D11SceneWidget::TransformState edited = poseOf(s);

    s.window->fillFromProjectionButton->click();
    QCOMPARE(s.status(), QStringLiteral("Filled 8 matched rows from the current wireframe projection."));
    const CalibrationProjectionData target =
        s.box.scene->calibrationProjectionData(s.box.projector, s.box.box, QSize(1920, 1200), nullptr);
    for (int row = 0; row < 8; ++row) {
        const CalibrationVertex &v = target.vertices[size_t(s.window->rowVertexIndex(row))];
        double u = 0, w = 0;
        QVERIFY(projectThrough(s.projector(), v.x, v.y, v.z, 1920, 1200, u, w));
        const QPointF filled = s.imagePoint(row);
        QVERIFY2(std::hypot(filled.x() - u, filled.y() - w) < 0.01,
                 qPrintable(QStringLiteral("row %1 (%2): %3, %4 where the projector shows %5, %6")
                                .arg(row + 1)
                                .arg(v.label)
                                .arg(filled.x())
                                .arg(filled.y())
                                .arg(u)
                                .arg(w)));
    }
    QTRY_VERIFY(!s.window->autoApplyPending);
    QVERIFY2(s.status().startsWith(update ? QStringLiteral("Auto Calibration applied.")
                                          : QStringLiteral("Auto calibration preview updated;")),
             qPrintable(s.status()));
    const QString moved = poseMismatch(poseOf(s), edited, 1e-5f);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
    // The preview the apply left is the projector's pose, seen in the window's own space.
    const QString preview = poseMismatch(s.window->workingSpace.toScene(s.window->previewPose), edited, 1e-4f);
    QVERIFY2(preview.isEmpty(), qPrintable(preview));
}

QTEST_MAIN(CalibrationApplyTest)
#include "tst_calibration_apply.moc"
