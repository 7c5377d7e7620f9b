// Turning the calibration window's table into a projector pose: the preview solve in the
// window's normalised working space, the projector solve in scene coordinates, the 16 ms
// throttle of automatic applies, and the projection data pushed into the point view.
#include "calibration/ProjectorCalibrationWindow.h"

#include "calibration/CalibrationSolver.h"
#include "calibration/CameraEstimation.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

constexpr qint64 kAutoApplyIntervalMs = 16;

float cellFloat(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text().toFloat() : 0.0f;
}

// A point placed wrongly drags the pose and hides among the residuals; it shows where the
// pose the other points give puts it. Off by a few pixels is clicking; more, and far more
// than the others agree among themselves, is a wrong point.
constexpr double kNoticeablePixels = 4.0;
constexpr double kTimesTheOthers = 5.0;

// The RMS error above which a solve is wrong: where the point view draws a residual red on a
// 1920 px output, and the same share of a larger one, since a large output shown scaled in
// its pane is clicked in coarser pixels.
double wrongSolvePixels(QSize size)
{
    const double side = std::max(size.width(), size.height());
    return std::max(CalibrationPointView::kResidualWrongPixels,
                    std::round(CalibrationPointView::kResidualWrongPixels * side / 1920.0));
}

struct Outlier {
    int pair = -1;
    double offBy = 0.0;    // pixels from where the other points put it
    double othersRms = 0.0; // how well the other points agree
};

Outlier findOutlier(D3D11SceneWidget &scene, int projector, QSize size, const std::vector<CalibrationPointPair> &pairs,
                    const std::vector<float> &errors, bool autoThrow, bool autoLens)
{
    // The row without which the others agree best. A wrong row pulls the pose towards itself,
    // so that a good row, left out, can seem to stand out too; it leaves the others less agreed.
    Outlier best;
    const auto consider = [&](int pair, double offBy, double othersRms) {
        if (best.pair < 0 || othersRms < best.othersRms)
            best = {pair, offBy, othersRms};
    };
    // Named only when it lies well beyond clicking noise and beyond what the others agree on.
    const auto named = [&best] {
        return best.offBy > kNoticeablePixels && best.offBy > kTimesTheOthers * best.othersRms ? best : Outlier{};
    };
    if (pairs.size() < 7) {
        // No point can be left out of six: the solve's own residuals have to tell.
        for (size_t i = 0; i < errors.size(); ++i) {
            double sum = 0.0;
            for (size_t j = 0; j < errors.size(); ++j)
                if (j != i)
                    sum += double(errors[j]) * errors[j];
            consider(int(i), errors[i], std::sqrt(sum / double(std::max<size_t>(errors.size() - 1, 1))));
        }
        return named();
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        std::vector<CalibrationPointPair> others = pairs;
        others.erase(others.begin() + std::ptrdiff_t(i));
        ProjectorCalibrationResult solved;
        if (!calibrateProjector(scene, projector, others, size, &solved, nullptr, false, false, false, autoThrow,
                                autoLens))
            continue;
        CalibrationProjectionData point;
        point.vertices.push_back({QString(), pairs[i].worldX, pairs[i].worldY, pairs[i].worldZ, 0.0f, 0.0f, false});
        if (!scene.projectCalibrationVertices(projector, size, &solved.state, &point))
            continue;
        const CalibrationVertex &v = point.vertices.front();
        if (v.visible)
            consider(int(i), std::hypot(double(v.projectedX) - pairs[i].imageX, double(v.projectedY) - pairs[i].imageY),
                     solved.rmsError);
    }
    return named();
}

double horizontalFov(double throwRatio)
{
    return 2.0 * std::atan(1.0 / (2.0 * std::max(throwRatio, 0.0001))) * 180.0 / M_PI;
}

QString rowName(const QTableWidget *table, int row)
{
    const QTableWidgetItem *vertex = table->item(row, ProjectorCalibrationWindow::VertexColumn);
    return QStringLiteral("row %1 (%2)").arg(row + 1).arg(vertex ? vertex->text() : QString());
}

QString outlierText(const QTableWidget *table, int row, const Outlier &outlier)
{
    return QStringLiteral("%1 lies %2 px from where the other rows put it; they agree within %3 px (RMS). Check its "
                          "image point.")
        .arg(rowName(table, row))
        .arg(outlier.offBy, 0, 'f', 2)
        .arg(outlier.othersRms, 0, 'f', 2);
}

// How points lie over their frame (the image, or the target): bunched when their spread is
// a small share of the frame's diagonal, on one line when their second spread is a small
// share of their first. Either leaves a pose open, whatever the clicks.
enum class PointLayout { Spread, OnALine, Bunched };
constexpr double kBunchedShare = 0.03;
constexpr double kOnALineShare = 0.05;

PointLayout layoutOf(const std::vector<std::array<double, 3>> &points, size_t dimensions, double frameDiagonal)
{
    if (points.size() < 2 || !(frameDiagonal > 0.0))
        return PointLayout::Bunched;
    double mean[3] = {0.0, 0.0, 0.0};
    for (const std::array<double, 3> &p : points)
        for (size_t i = 0; i < dimensions; ++i)
            mean[i] += p[i] / double(points.size());
    std::vector<std::vector<double>> covariance(dimensions, std::vector<double>(dimensions, 0.0));
    for (const std::array<double, 3> &p : points)
        for (size_t i = 0; i < dimensions; ++i)
            for (size_t j = 0; j < dimensions; ++j)
                covariance[i][j] += (p[i] - mean[i]) * (p[j] - mean[j]) / double(points.size());
    const std::vector<double> eigen = symmetricEigenvalues(covariance);
    if (eigen.size() < 2)
        return PointLayout::Bunched;
    const double first = std::sqrt(std::max(eigen[0], 0.0));
    const double second = std::sqrt(std::max(eigen[1], 0.0));
    if (!(first >= kBunchedShare * frameDiagonal))
        return PointLayout::Bunched;
    return second < kOnALineShare * first ? PointLayout::OnALine : PointLayout::Spread;
}

double diagonalOf(const std::vector<CalibrationVertex> &vertices)
{
    double lo[3] = {INFINITY, INFINITY, INFINITY};
    double hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const CalibrationVertex &v : vertices) {
        const double p[3] = {v.x, v.y, v.z};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            continue;
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    return lo[0] <= hi[0] ? std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) : 0.0;
}

// How the rows lie when that leaves the pose open, whatever the clicks: "image points are
// bunched together, which ..."; empty when they are spread over the image and the target.
QString openLayoutText(const std::vector<CalibrationPointPair> &pairs, QSize size,
                       const std::vector<CalibrationVertex> &target)
{
    std::vector<std::array<double, 3>> image, world;
    for (const CalibrationPointPair &p : pairs) {
        image.push_back({p.imageX, p.imageY, 0.0});
        world.push_back({p.worldX, p.worldY, p.worldZ});
    }
    const auto open = [](const QString &which, PointLayout layout) {
        return QStringLiteral("%1 points %2, which does not fix a pose; spread the rows over the target.")
            .arg(which, layout == PointLayout::OnALine ? QStringLiteral("lie almost on one line")
                                                       : QStringLiteral("are bunched together"));
    };
    if (const PointLayout layout = layoutOf(image, 2, std::hypot(size.width(), size.height()));
        layout != PointLayout::Spread)
        return open(QStringLiteral("image"), layout);
    if (const PointLayout layout = layoutOf(world, 3, diagonalOf(target)); layout != PointLayout::Spread)
        return open(QStringLiteral("target"), layout);
    return QString();
}

// Why no row alone explains a wrong solve: how the rows lie, when that leaves the pose open,
// and otherwise how far they disagree.
QString noSingleRowText(const std::vector<CalibrationPointPair> &pairs, QSize size,
                        const std::vector<CalibrationVertex> &target, double rms)
{
    if (const QString open = openLayoutText(pairs, size, target); !open.isEmpty())
        return QStringLiteral("No single row explains it: the ") + open;
    return QStringLiteral("No single row explains it: the rows are spread over the image and the target, but they "
                          "disagree with each other by %1 px RMS; place their image points again, more exactly.")
        .arg(rms, 0, 'f', 2);
}

// A failed solve of six rows or more says how they lie, where that is why it found no camera.
QString failureWithLayout(const QString &error, const std::vector<CalibrationPointPair> &pairs, QSize size,
                          const std::vector<CalibrationVertex> &target)
{
    if (pairs.size() < 6)
        return error;
    const QString open = openLayoutText(pairs, size, target);
    return open.isEmpty() ? error : QStringLiteral("%1 The %2").arg(error, open);
}

// Why a solve is wrong, and which rows it misses most, for the user to check.
QString wrongSolveText(const QTableWidget *table, const ProjectorCalibrationResult &solve,
                       const std::vector<int> &rows, const Outlier &outlier, double bound, const QString &noSingleRow)
{
    QString text = QStringLiteral("RMS error %1 px (Throw Ratio %2, H-FOV %3 deg) is above the %4 px a usable "
                                  "calibration stays within. ")
                       .arg(double(solve.rmsError), 0, 'f', 2)
                       .arg(double(solve.state.throwRatio), 0, 'f', 3)
                       .arg(horizontalFov(solve.state.throwRatio), 0, 'f', 2)
                       .arg(bound, 0, 'f', 0);
    // One row explains it only when the others, without it, are a usable calibration.
    if (outlier.pair >= 0 && size_t(outlier.pair) < rows.size() && outlier.othersRms <= bound) {
        const QString named = outlierText(table, rows[size_t(outlier.pair)], outlier);
        return text + named.left(1).toUpper() + named.mid(1);
    }
    std::vector<size_t> order(std::min(solve.pointErrors.size(), rows.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const size_t shown = std::min<size_t>(order.size(), 3);
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(shown), order.end(),
                      [&](size_t a, size_t b) { return solve.pointErrors[a] > solve.pointErrors[b]; });
    QStringList misses;
    for (size_t k = 0; k < shown; ++k)
        misses << QStringLiteral("%1 %2 px").arg(rowName(table, rows[order[k]])).arg(solve.pointErrors[order[k]], 0,
                                                                                      'f', 2);
    return text + QStringLiteral("Largest misses: %1. %2").arg(misses.join(QStringLiteral(", ")), noSingleRow);
}

} // namespace

bool ProjectorCalibrationWindow::applyCalibration(bool automatic, bool interactive)
{
    if (!scene || !table)
        return false;
    if (tableMatchesImportSnapshot()) {
        calibrationAppliedFlag = true;
        setStatus(QStringLiteral("Reprojected reference points are unchanged; the imported matrix is retained exactly."));
        refreshPointView();
        updateActionsAndGuidance();
        return true;
    }
    // A live move stays open until an apply runs after its last update.
    struct LiveMoveEnd {
        ProjectorCalibrationWindow &w;
        bool interactive;
        ~LiveMoveEnd()
        {
            if (!interactive || !w.pendingMoveOpen)
                w.liveApplyOpen = false;
        }
    } liveMoveEnd{*this, interactive};

    if (!interactive || workingData.vertices.empty() || sceneData.vertices.empty())
        rebuildProjectionData();
    refreshWireframeColumns();

    std::vector<CalibrationPointPair> working;
    std::vector<CalibrationPointPair> original;
    std::vector<int> workingRows;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!rowUsable(row))
            continue;
        const float ix = float(imageCell(row, IxColumn));
        const float iy = float(imageCell(row, IyColumn));
        const int index = rowVertexIndex(row);
        CalibrationPointPair pair{0.0f, 0.0f, 0.0f, ix, iy};
        if (index >= 0 && size_t(index) < workingData.vertices.size()) {
            const CalibrationVertex &v = workingData.vertices[size_t(index)];
            pair.worldX = v.x;
            pair.worldY = v.y;
            pair.worldZ = v.z;
        } else {
            pair.worldX = cellFloat(table, row, WxColumn);
            pair.worldY = cellFloat(table, row, WyColumn);
            pair.worldZ = cellFloat(table, row, WzColumn);
        }
        working.push_back(pair);
        workingRows.push_back(row);
        if (index >= 0 && size_t(index) < sceneData.vertices.size()) {
            const CalibrationVertex &v = sceneData.vertices[size_t(index)];
            original.push_back({v.x, v.y, v.z, ix, iy});
        }
    }
    if (!automatic && !interactive)
        storeMatchesInProjector(true);

    const bool updateProjector = !automatic || projectorUpdateBox->isChecked();
    const bool autoThrow = autoThrowRatioBox->isChecked();
    const bool autoLens = autoLensShiftBox->isChecked();
    const QSize size = imageSize();
    // The last apply of a drag or nudge: its move has closed.
    const bool settled = !interactive || !pendingMoveOpen;
    // A table that cannot be solved, or a solve that is not applied, leaves the projector as it stands.
    const auto failWith = [&](const QString &text) {
        setStatus(text);
        return false;
    };

    ProjectorCalibrationResult preview;
    QString error;
    if (!calibrateProjector(*scene, projectorIndex(), working, size, &preview, &error, interactive, false,
                            automatic && interactive, autoThrow, autoLens)) {
        error = failureWithLayout(error, working, size, workingData.vertices);
        return failWith(automatic ? QStringLiteral("Auto calibration failed: %1").arg(error) : error);
    }

    // Leaving each row out once costs a solve per row: only where the result is read at rest.
    const Outlier outlier = settled ? findOutlier(*scene, projectorIndex(), size, working, preview.pointErrors,
                                                  autoThrow, autoLens)
                                    : Outlier{};
    // A solve this far off would replace a good pose: never by itself, and by the button only on the user's word.
    const double bound = wrongSolvePixels(size);
    if (double(preview.rmsError) > bound) {
        const QString why =
            wrongSolveText(table, preview, workingRows, outlier, bound,
                           noSingleRowText(working, size, workingData.vertices, double(preview.rmsError)));
        if (automatic)
            return failWith(QStringLiteral("Auto calibration not applied: %1 The 3D View projector stays as it "
                                           "stands; Calibrate Projector applies this solve after asking.")
                                .arg(why));
        QMessageBox::StandardButton answer = QMessageBox::No;
        {
            // No automatic apply starts from the question's event loop.
            const CalibrationFlagScope guard(applying);
            answer = QMessageBox::question(this, QStringLiteral("Calibrate Projector"),
                                           QStringLiteral("This calibration looks wrong: %1\n\nApply it to the 3D "
                                                          "View projector anyway?")
                                               .arg(why),
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        }
        if (answer != QMessageBox::Yes)
            return failWith(QStringLiteral("Calibration not applied: %1 The 3D View projector stays as it stands.")
                                .arg(why));
    }
    if (updateProjector) {
        if (original.size() <= 5)
            return failWith(QStringLiteral("3D View projector update needs 6 or more original wireframe points."));
        // The solver records no undo step for live applies; the move is one step from its start.
        const bool opensLiveMove = interactive && !liveApplyOpen;
        if (opensLiveMove)
            scene->recordUndoState();
        ProjectorCalibrationResult applied;
        QString applyError;
        bool solved = false;
        {
            const CalibrationFlagScope writing(writingProjector);
            solved = calibrateProjector(*scene, projectorIndex(), original, size, &applied, &applyError, interactive,
                                        true, automatic && interactive, autoThrow, autoLens);
        }
        if (!solved) {
            return failWith((automatic ? QStringLiteral("Auto calibration preview updated, but 3D View projector update "
                                                        "failed: %1")
                                       : QStringLiteral("Calibration preview updated, but 3D View projector update "
                                                        "failed: %1"))
                                .arg(failureWithLayout(applyError, original, size, sceneData.vertices)));
        }
        if (interactive)
            liveApplyOpen = true;
    }
    if (preview.valid) {
        previewPose = preview.state;
        hasPreviewPose = true;
    }
    // The preview belongs to the projector as this apply left it.
    noteProjection();
    calibrationAppliedFlag = true;
    if (updateProjector && !interactive && projectorChangedCallback)
        projectorChangedCallback();
    if (!reprojectWithPreviewPose()) {
        rebuildProjectionData();
        refreshPointView();
    }
    // Every solve says what the projector now is, live ones too. With the 3D View update off
    // nothing was applied to the projector, and the status must not say it was.
    const double ratio = preview.valid ? double(preview.state.throwRatio) : 0.0;
    const QString outcome = !updateProjector ? QStringLiteral("Auto calibration preview updated; the 3D View projector "
                                                              "is unchanged (\"Apply Calibration to 3D View "
                                                              "Projector\" is off).")
                            : automatic      ? QStringLiteral("Auto Calibration applied.")
                                             : QStringLiteral("Calibration applied.");
    QString status = QStringLiteral("%1 RMS error: %2 px, iterations: %3, Throw Ratio: %4 (%5), H-FOV: %6 deg, "
                                    "Lens Shift: %7")
                         .arg(outcome)
                         .arg(double(preview.rmsError), 0, 'f', 2)
                         .arg(preview.iterations)
                         .arg(ratio, 0, 'f', 3)
                         .arg(autoThrow ? QStringLiteral("adjusted") : QStringLiteral("fixed"))
                         .arg(preview.valid ? horizontalFov(ratio) : 0.0, 0, 'f', 2)
                         .arg(autoLens ? QStringLiteral("adjusted") : QStringLiteral("fixed"));
    if (outlier.pair >= 0 && size_t(outlier.pair) < workingRows.size())
        status += QStringLiteral("\nWarning: ") + outlierText(table, workingRows[size_t(outlier.pair)], outlier);
    setStatus(status);
    return true;
}

void ProjectorCalibrationWindow::requestAutoApply(bool immediate, bool interactive)
{
    if (applying || loadingMatches)
        return;
    if (usableMatchCount() < 6)
        return;
    if (!autoApplyPending)
        pendingApplyInteractive = interactive;
    else if (!interactive)
        pendingApplyInteractive = false;
    autoApplyPending = true;
    const bool throttled = applyClock.isValid() && applyClock.elapsed() < kAutoApplyIntervalMs && interactive;
    if (immediate && !throttled) {
        autoApplyTimer->stop();
        runPendingAutoApply();
        return;
    }
    if (autoApplyTimer->isActive())
        return;
    autoApplyTimer->start(applyClock.isValid()
                              ? int(std::max<qint64>(1, kAutoApplyIntervalMs - applyClock.elapsed()))
                              : int(kAutoApplyIntervalMs));
}

void ProjectorCalibrationWindow::runPendingAutoApply()
{
    if (applying || loadingMatches || usableMatchCount() < 6) {
        autoApplyPending = false;
        pendingApplyInteractive = false;
        return;
    }
    const bool interactive = pendingApplyInteractive;
    autoApplyPending = false;
    pendingApplyInteractive = false;
    applying = true;
    applyCalibration(true, interactive);
    applying = false;
    applyClock.restart();
}

D3D11SceneWidget::TransformState CalibrationWorkingSpace::toWorking(D3D11SceneWidget::TransformState pose) const
{
    pose.positionX = float((pose.positionX - centre[0]) * scale);
    pose.positionY = float((pose.positionY - centre[1]) * scale);
    pose.positionZ = float((pose.positionZ - centre[2]) * scale);
    return pose;
}

D3D11SceneWidget::TransformState CalibrationWorkingSpace::toScene(D3D11SceneWidget::TransformState pose) const
{
    pose.positionX = float(pose.positionX / scale + centre[0]);
    pose.positionY = float(pose.positionY / scale + centre[1]);
    pose.positionZ = float(pose.positionZ / scale + centre[2]);
    return pose;
}

void ProjectorCalibrationWindow::rebuildProjectionData()
{
    if (!scene) {
        sceneData = CalibrationProjectionData();
        workingData = CalibrationProjectionData();
        workingSpace = CalibrationWorkingSpace();
        return;
    }
    // A preview solved before the projector or target was edited elsewhere shows what is gone.
    if (hasPreviewPose && projectionEditedElsewhere())
        hasPreviewPose = false;
    const QSize size = imageSize();
    sceneData = scene->calibrationProjectionData(projectorIndex(), targetIndex(), size, nullptr);
    workingData = sceneData;
    workingSpace =
        normalizeWorkingVertices(workingData, double(std::max(size.width(), 1)) / double(std::max(size.height(), 1)));
    // Each copy is seen through the pose of its own space: the preview pose belongs to the
    // working copy, the projector's own pose to the scene.
    if (hasPreviewPose) {
        const D3D11SceneWidget::TransformState scenePose = workingSpace.toScene(previewPose);
        scene->projectCalibrationVertices(projectorIndex(), size, &scenePose, &sceneData);
        scene->projectCalibrationVertices(projectorIndex(), size, &previewPose, &workingData);
    } else {
        for (size_t i = 0; i < workingData.vertices.size() && i < sceneData.vertices.size(); ++i) {
            workingData.vertices[i].projectedX = sceneData.vertices[i].projectedX;
            workingData.vertices[i].projectedY = sceneData.vertices[i].projectedY;
            workingData.vertices[i].visible = sceneData.vertices[i].visible;
        }
    }
    noteProjection();
    if (pointView)
        pointView->setArmedVertex(armedVertexIndex);
}

void ProjectorCalibrationWindow::noteProjection()
{
    knowsProjectorPose = scene && scene->projectorTransformState(projectorIndex(), &knownProjectorPose);
    knownTargetPlacement = scene ? scene->calibrationAnchorNames(targetIndex()) : std::vector<CalibrationAnchor>();
}

bool ProjectorCalibrationWindow::projectionEditedElsewhere() const
{
    D3D11SceneWidget::TransformState now;
    if (!scene || writingProjector || !scene->projectorTransformState(projectorIndex(), &now))
        return false;
    if (!knowsProjectorPose)
        return true;
    const D3D11SceneWidget::TransformState &known = knownProjectorPose;
    // Every value the projection of the target reads; the window's own writes are noted, so
    // any difference is another edit. The target's named points move, turn and grow with it.
    const std::vector<CalibrationAnchor> placement = scene->calibrationAnchorNames(targetIndex());
    const bool targetMoved = !std::equal(placement.begin(), placement.end(), knownTargetPlacement.begin(),
                                         knownTargetPlacement.end(), [](const auto &a, const auto &b) {
                                             return a.x == b.x && a.y == b.y && a.z == b.z;
                                         });
    return targetMoved || now.positionX != known.positionX || now.positionY != known.positionY || now.positionZ != known.positionZ ||
           now.rotationX != known.rotationX || now.rotationY != known.rotationY || now.rotationZ != known.rotationZ ||
           now.scaleX != known.scaleX || now.scaleY != known.scaleY || now.scaleZ != known.scaleZ ||
           now.throwRatio != known.throwRatio || now.lensShiftX != known.lensShiftX ||
           now.lensShiftY != known.lensShiftY;
}

bool ProjectorCalibrationWindow::followProjectionEdits()
{
    if (!projectionEditedElsewhere())
        return false;
    rebuildProjectionData();
    refreshPointView();
    return true;
}

void ProjectorCalibrationWindow::handleTransformChanged()
{
    if (followProjectionEdits())
        sendOutputFrame();
}

CalibrationWorkingSpace ProjectorCalibrationWindow::normalizeWorkingVertices(CalibrationProjectionData &data,
                                                                              double aspect)
{
    CalibrationWorkingSpace space;
    const auto finite = [](const CalibrationVertex &v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[3] = {-lo[0], -lo[1], -lo[2]};
    bool any = false;
    for (const CalibrationVertex &v : data.vertices) {
        if (!finite(v))
            continue;
        any = true;
        const double p[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    if (!any)
        return space;
    const double centre[3] = {(lo[0] + hi[0]) * 0.5, (lo[1] + hi[1]) * 0.5, (lo[2] + hi[2]) * 0.5};
    const double a = std::max(aspect, 0.0001);
    const double extentX = hi[0] - lo[0];
    const double extentY = hi[1] - lo[1];
    const bool haveX = extentX > 1e-7;
    const bool haveY = extentY > 1e-7;
    const double sx = haveX ? 2.0 * a / extentX : 0.0;
    const double sy = haveY ? 2.0 / extentY : 0.0;
    double s = haveX && haveY ? std::min(sx, sy) : haveX ? sx : haveY ? sy : 1.0;
    if (!std::isfinite(s) || s <= 0.0)
        s = 1.0;
    for (CalibrationVertex &v : data.vertices) {
        if (!finite(v))
            continue;
        v.x = float((double(v.x) - centre[0]) * s);
        v.y = float((double(v.y) - centre[1]) * s);
        v.z = float((double(v.z) - centre[2]) * s);
    }
    std::copy(std::begin(centre), std::end(centre), std::begin(space.centre));
    space.scale = s;
    return space;
}

bool ProjectorCalibrationWindow::reprojectWithPreviewPose()
{
    if (!scene || workingData.vertices.empty() || !hasPreviewPose)
        return false;
    if (!scene->projectCalibrationVertices(projectorIndex(), imageSize(), &previewPose, &workingData))
        return false;
    if (!pointView)
        return true;
    pointView->setCalibrationApplied(calibrationAppliedFlag);
    std::vector<PointView::ProjectedVertex> projected;
    projected.reserve(workingData.vertices.size());
    for (const CalibrationVertex &v : workingData.vertices)
        projected.push_back({double(v.projectedX), double(v.projectedY), v.visible});
    if (!pointView->updateProjectedVertices(projected))
        return false;
    pointView->setArmedVertex(armedVertexIndex);
    return true;
}

void ProjectorCalibrationWindow::refreshPointView()
{
    if (!pointView || !table)
        return;
    pointView->setCalibrationApplied(calibrationAppliedFlag);
    pointView->setImageSize(imageSize());
    std::vector<bool> matched(workingData.vertices.size(), false);
    for (int row = 0; row < table->rowCount(); ++row) {
        const int index = rowVertexIndex(row);
        if (index >= 0 && size_t(index) < matched.size())
            matched[size_t(index)] = true;
    }
    std::vector<PointView::WireframeVertex> vertices;
    vertices.reserve(workingData.vertices.size());
    for (size_t i = 0; i < workingData.vertices.size(); ++i) {
        const CalibrationVertex &v = workingData.vertices[i];
        vertices.push_back({v.x, v.y, v.z, double(v.projectedX), double(v.projectedY), v.visible, matched[i]});
    }
    pointView->setWireframeData(std::move(vertices), workingData.edges, workingData.triangles, workingData.image,
                                workingData.textureView, workingData.chromaView, workingData.textureFormat);
    std::vector<PointView::MatchMarker> markers;
    markers.reserve(size_t(table->rowCount()));
    for (int row = 0; row < table->rowCount(); ++row) {
        bool okX = false, okY = false;
        const double x = imageCell(row, IxColumn, &okX);
        const double y = imageCell(row, IyColumn, &okY);
        const QTableWidgetItem *on = table->item(row, OnColumn);
        const bool hasPosition = okX && okY;
        markers.push_back({okX ? x : 0.0, okY ? y : 0.0, rowVertexIndex(row),
                           hasPosition && on && on->checkState() == Qt::Checked, hasPosition});
    }
    pointView->setMatchMarkers(markers);
    if (pointView->selectedMatch() != table->currentRow())
        pointView->setSelectedMatch(table->currentRow());
    pointView->setArmedVertex(armedVertexIndex);
}
