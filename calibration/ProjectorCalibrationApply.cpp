// Turning the calibration window's table into a projector pose: the preview solve in the
// window's normalised working space, the projector solve in scene coordinates, the 16 ms
// throttle of automatic applies, and the projection data pushed into the point view.
#include "calibration/ProjectorCalibrationWindow.h"

#include "calibration/CalibrationSolver.h"

#include <QCheckBox>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kAutoApplyIntervalMs = 16;

float cellFloat(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text().toFloat() : 0.0f;
}

double cellDouble(const QTableWidget *table, int row, int column, bool *ok)
{
    const QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        *ok = false;
        return 0.0;
    }
    return item->text().toDouble(ok);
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
    if (!interactive || workingData.vertices.empty() || sceneData.vertices.empty())
        rebuildProjectionData();
    refreshWireframeColumns();

    std::vector<CalibrationPointPair> working;
    std::vector<CalibrationPointPair> original;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!rowUsable(row))
            continue;
        const float ix = cellFloat(table, row, IxColumn);
        const float iy = cellFloat(table, row, IyColumn);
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

    ProjectorCalibrationResult preview;
    QString error;
    if (!calibrateProjector(*scene, projectorIndex(), working, size, &preview, &error, interactive, false,
                            automatic && interactive, autoThrow, autoLens)) {
        setStatus(automatic ? QStringLiteral("Auto calibration failed: %1").arg(error) : error);
        return false;
    }
    if (updateProjector) {
        if (original.size() <= 5) {
            setStatus(QStringLiteral("3D View projector update needs 6 or more original wireframe points."));
            return false;
        }
        ProjectorCalibrationResult applied;
        QString applyError;
        if (!calibrateProjector(*scene, projectorIndex(), original, size, &applied, &applyError, interactive, true,
                                automatic && interactive, autoThrow, autoLens)) {
            setStatus((automatic ? QStringLiteral("Auto calibration preview updated, but 3D View projector update "
                                                  "failed: %1")
                                 : QStringLiteral("Calibration preview updated, but 3D View projector update failed: "
                                                  "%1"))
                          .arg(applyError));
            return false;
        }
    }
    if (preview.valid) {
        previewPose = preview.state;
        hasPreviewPose = true;
    }
    calibrationAppliedFlag = true;
    if (updateProjector && !interactive && projectorChangedCallback)
        projectorChangedCallback();
    if (!reprojectWithPreviewPose()) {
        rebuildProjectionData();
        refreshPointView();
    }
    if (!interactive) {
        const double ratio = preview.valid ? double(preview.state.throwRatio) : 0.0;
        const double fov =
            preview.valid ? 2.0 * std::atan(1.0 / (2.0 * std::max(ratio, 0.0001))) * 180.0 / M_PI : 0.0;
        setStatus(QStringLiteral("%1Calibration applied. RMS error: %2 px, iterations: %3, Throw Ratio: %4 (%5), "
                                 "H-FOV: %6 deg, Lens Shift: %7")
                      .arg(automatic ? QStringLiteral("Auto ") : QString())
                      .arg(double(preview.rmsError), 0, 'f', 2)
                      .arg(preview.iterations)
                      .arg(ratio, 0, 'f', 3)
                      .arg(autoThrow ? QStringLiteral("adjusted") : QStringLiteral("fixed"))
                      .arg(fov, 0, 'f', 2)
                      .arg(autoLens ? QStringLiteral("adjusted") : QStringLiteral("fixed")));
    }
    return true;
}

void ProjectorCalibrationWindow::requestAutoApply(bool immediate, bool interactive)
{
    if (applying || loadingMatches || usableMatchCount() < 6)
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

void ProjectorCalibrationWindow::rebuildProjectionData()
{
    if (!scene) {
        sceneData = CalibrationProjectionData();
        workingData = CalibrationProjectionData();
        return;
    }
    const QSize size = imageSize();
    sceneData = scene->calibrationProjectionData(projectorIndex(), targetIndex(), size,
                                                 hasPreviewPose ? &previewPose : nullptr);
    workingData = sceneData;
    normalizeWorkingVertices(workingData, double(std::max(size.width(), 1)) / double(std::max(size.height(), 1)));
    scene->projectCalibrationVertices(projectorIndex(), size, hasPreviewPose ? &previewPose : nullptr, &workingData);
    if (pointView)
        pointView->setArmedVertex(armedVertexIndex);
}

void ProjectorCalibrationWindow::normalizeWorkingVertices(CalibrationProjectionData &data, double aspect)
{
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
        return;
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
        const double x = cellDouble(table, row, IxColumn, &okX);
        const double y = cellDouble(table, row, IyColumn, &okY);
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
