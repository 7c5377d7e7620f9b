// Export Matrix and Import Matrix of the calibration window: matrix.txt from the projector as
// it stands or, centred, solved from the target's points with the normalised target OBJ beside
// it; and a matrix file read back into the projector.
#include "calibration/CalibrationSolver.h"
#include "calibration/CenteredMatrixSolve.h"
#include "calibration/MatrixFiles.h"
#include "calibration/ProjectorCalibrationWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kMatrixFileFilter = QStringLiteral("Text Files (*.txt);;All Files (*.*)");
// Both helpers below read and write this one key. Changing the text makes the dialogs forget the
// folder remembered so far.
const char *const kMatrixFolderKey = "paths/calibrationMatrixDirectory";

// Matrix files of one show live together, so both dialogs open where the last one was used.
QString matrixDialogStart(const QString &fileName)
{
    const QString folder = QSettings().value(QLatin1String(kMatrixFolderKey)).toString();
    // A remembered folder can vanish between sessions, for example with an unplugged drive. The
    // bare file name then goes back, and the dialog picks its own starting folder.
    if (folder.isEmpty() || !QDir(folder).exists())
        return fileName;
    // Import suggests no name and gets the folder itself, while export gets the folder joined with
    // its suggestion, such as folder/matrix.txt.
    return fileName.isEmpty() ? folder : QDir(folder).filePath(fileName);
}

void rememberMatrixFolder(const QString &path)
{
    // Only the absolute folder is stored, not the file name, so a later export still suggests
    // matrix.txt rather than the last name typed.
    if (!path.isEmpty())
        QSettings().setValue(QLatin1String(kMatrixFolderKey), QFileInfo(path).absolutePath());
}

// The defaults are what an automatic export starts from, since it never opens the options dialog.
// axisItem is the combo box's item data, 0 for no rotation up to 6, and is handed unchanged to
// axisRotationMatrix.
struct MatrixExportChoice {
    bool centred = false;
    int axisItem = 0;
};

// The options of one export; false when the user backs out.
bool askMatrixExportOptions(QWidget *parent, MatrixExportChoice *choice)
{
    // The dialog lives on the stack and owns its widgets and layouts, so they all go when the
    // function returns. The check box and combo box must therefore be read before that.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Export Matrix Options"));
    dialog.setModal(true);
    auto *layout = new QVBoxLayout(&dialog);
    auto *centred = new QCheckBox(QStringLiteral("For Tarvolent"), &dialog);
    centred->setChecked(false);
    centred->setToolTip(QStringLiteral("Export principalX/Y at the image center so Lens Shift is not included in the matrix."));
    layout->addWidget(centred);
    auto *form = new QFormLayout;
    auto *axis = new QComboBox(&dialog);
    // The position in this array is the value passed to axisRotationMatrix, so index 3 means Y
    // +90. Reordering or inserting entries changes which rotation a choice gives unless that
    // function changes with it.
    const QString items[] = {QStringLiteral("None"),        QStringLiteral("X +90\u00b0"), QStringLiteral("X -90\u00b0"),
                             QStringLiteral("Y +90\u00b0"), QStringLiteral("Y -90\u00b0"), QStringLiteral("Z +90\u00b0"),
                             QStringLiteral("Z -90\u00b0")};
    for (int i = 0; i < int(std::size(items)); ++i)
        axis->addItem(items[i], i);
    axis->setCurrentIndex(0);
    axis->setToolTip(
        QStringLiteral("Rotate the imported mesh coordinates before applying the target and projector transforms."));
    form->addRow(QStringLiteral("Axis Rotation"), axis);
    layout->addLayout(form);
    auto *note = new QLabel(
        QStringLiteral("When enabled, Lens Shift is excluded and principalX/Y use the image center. The current "
                       "calibration target keeps its aspect ratio and is fitted inside x=-ratio..ratio, y=-1..1, z=0. "
                       "A matching normalized OBJ is exported beside the matrix. Axis Rotation is applied to the "
                       "source mesh before the target transform."),
        &dialog);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // On cancel the caller's choice is left untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice->centred = centred->isChecked();
    choice->axisItem = axis->currentData().toInt();
    return true;
}

bool finite(float value)
{
    return std::isfinite(value);
}

// Whether every vertex lies on the frame's plane, within a thousandth of the target's size. The
// centred form puts the whole target on that plane (z = 0), which only a flat target survives.
bool targetLiesInFramePlane(const NormalizedTargetFrame &frame, const std::vector<CalibrationVertex> &vertices)
{
    // Rows 0 and 1 of the frame serve as the two in-plane directions and row 3 as the origin.
    // Their cross product n is the plane's normal, left unnormalised, which is why the distances
    // below are divided by its length.
    const double *x = frame.m[0], *y = frame.m[1], *o = frame.m[3];
    double n[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Parallel or zero axes span no plane. Written as a negation, the test also catches a NaN
    // length, which length <= 0.0 would let through.
    if (!(length > 0.0))
        return false;
    double size = 0.0, off = 0.0;
    for (const CalibrationVertex &v : vertices) {
        // An infinite coordinate would make both size and off infinite, and the final comparison
        // would then say nothing about flatness.
        if (!finite(v.x) || !finite(v.y) || !finite(v.z))
            continue;
        const double d[3] = {v.x - o[0], v.y - o[1], v.z - o[2]};
        size = std::max(size, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        off = std::max(off, std::abs(d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / length);
    }
    // The tolerance scales with the farthest vertex from the frame's origin: if that is 2.0 units
    // away, vertices may stand up to 0.002 off the plane. With no finite vertex both values stay 0
    // and the target counts as flat.
    return off <= 1e-3 * size;
}

} // namespace

// For an update no dialog opens and the centred form is always written, into updateFolder. Both
// output lists are optional and emptied first, so nothing from an earlier run survives a failure.
// A target that is not planar still returns true and is reported through warning only.
bool ProjectorCalibrationWindow::exportMatrixFiles(bool forUpdate, QList<QString> *writtenFiles,
                                                   const QString &updateFolder, QString *warning)
{
    if (writtenFiles)
        writtenFiles->clear();
    if (warning)
        warning->clear();
    if (!scene || !outputWidthBox || !outputHeightBox)
        return false;

    // A matrix imported with the points left as they were goes out exactly as it came in.
    if (!forUpdate && tableMatchesImportSnapshot()) {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Matrix"),
                                                          matrixDialogStart(QStringLiteral("matrix.txt")), kMatrixFileFilter);
        if (path.isEmpty())
            return false;
        rememberMatrixFolder(path);
        QString error;
        if (!writeMatrixFile(path, matrixFileText(importedProjection, importedModel, false), &error)) {
            setStatus(error);
            return false;
        }
        setStatus(QStringLiteral("Unchanged reprojected points: exported the imported matrix values exactly: %1").arg(path));
        if (writtenFiles)
            writtenFiles->append(QFileInfo(path).absoluteFilePath());
        return true;
    }

    // The file describes the projector and target as they are now, also after a move elsewhere.
    followProjectionEdits();
    MatrixExportChoice choice;
    if (forUpdate)
        choice.centred = true;
    else if (!askMatrixExportOptions(this, &choice))
        return false;

    D3D11SceneWidget::TransformState pose;
    if (hasPreviewPose) {
        pose = previewPose;
    } else if (!scene->projectorTransformState(projectorIndex(), &pose)) {
        setStatus(QStringLiteral("Select a projector before exporting matrix."));
        return false;
    }
    const QSize size = imageSize();
    const int width = size.width(), height = size.height();
    // workingSpace and workingData are first used after this rebuild; importMatrix likewise
    // rebuilds before converting a pose.
    rebuildProjectionData();
    refreshWireframeColumns();
    // A preview solve's pose belongs to the working copy of the target; the file describes
    // the projector in the scene.
    const D3D11SceneWidget::TransformState workingPose = hasPreviewPose ? previewPose : workingSpace.toWorking(pose);
    // From here on pose is in scene space whichever source it came from, while workingPose stays
    // in the space of the working vertices. Mixing the two would shift the projected samples or
    // the exported model matrix.
    if (hasPreviewPose)
        pose = workingSpace.toScene(previewPose);

    MatrixValues projection = projectionFromPose(pose, width, height, choice.centred);
    MatrixValues model = modelMatrixFromPose(pose);
    // A negative value means that no solve took place; the status text at the end uses it to
    // choose its wording.
    double rms = -1.0;
    QString notPlanar;
    NormalizedTargetFrame frame;
    if (choice.centred) {
        const int target = targetIndex();
        // The casts keep the aspect ratio fractional: 1920 by 1080 gives about 1.78, where integer
        // division would give 1.
        if (target < 0 || !normalizedTargetFrame(scene->calibrationAnchorNames(target), workingData.vertices,
                                                 double(width) / double(height), &frame)) {
            setStatus(QStringLiteral("Select a valid calibration target before exporting for Tarvolent."));
            return false;
        }
        // Where the projector shows the working vertices.
        CalibrationProjectionData seen = workingData;
        // The projection is written into a copy, so workingData stays as rebuilt for the planarity
        // test and the OBJ further down.
        scene->projectCalibrationVertices(projectorIndex(), size, &workingPose, &seen);
        std::vector<CenteredMatrixSample> samples;
        for (const CalibrationVertex &v : seen.vertices) {
            if (v.visible && finite(v.x) && finite(v.y) && finite(v.z) && finite(v.projectedX) && finite(v.projectedY))
                samples.push_back({v.x, v.y, v.z, v.projectedX, v.projectedY});
        }
        // A mapping from a plane to an image has eight degrees of freedom and each point gives two
        // equations, so four points are the least that can fix it.
        if (samples.size() < 4) {
            // Too little of the target in view: the matched points stand in for it.
            samples.clear();
            const auto cell = [this](int row, int column) {
                const QTableWidgetItem *item = table->item(row, column);
                // A missing cell or text that is not a number reads as 0. QString::toFloat expects
                // a decimal point whatever the system locale.
                return item ? item->text().toFloat() : 0.0f;
            };
            for (int row = 0; table && row < table->rowCount(); ++row) {
                if (!rowUsable(row))
                    continue;
                CenteredMatrixSample sample;
                const int index = rowVertexIndex(row);
                // The vertex itself is preferred to the cell text, which may be rounded. The sign
                // is tested first because a negative index cast to size_t would become a huge
                // number. Rows without a matching vertex fall back to their typed world
                // coordinates.
                if (index >= 0 && size_t(index) < workingData.vertices.size()) {
                    const CalibrationVertex &v = workingData.vertices[size_t(index)];
                    sample.x = v.x;
                    sample.y = v.y;
                    sample.z = v.z;
                } else {
                    sample.x = cell(row, WxColumn);
                    sample.y = cell(row, WyColumn);
                    sample.z = cell(row, WzColumn);
                }
                sample.u = float(imageCell(row, IxColumn));
                sample.v = float(imageCell(row, IyColumn));
                samples.push_back(sample);
            }
        }
        // The solver works on the same projection and model arrays that a plain export writes out,
        // so the code below need not know which way they were obtained.
        if (!solveCenteredPlanarMatrix(samples, frame, width, height, projection.data(), model.data(), &rms)) {
            setStatus(QStringLiteral("Centered Tarvolent planar matrix solve failed."));
            return false;
        }
        if (!targetLiesInFramePlane(frame, workingData.vertices))
            notPlanar = QStringLiteral("The calibration target is not planar: the centred Tarvolent matrix holds only "
                                       "one plane of it and misses its points by %1 px (RMS), far from the "
                                       "calibration.")
                            .arg(rms, 0, 'f', 2);
    }
    // The rotation is the right-hand factor, and matrix products do not commute, so swapping the
    // operands would change the result. A plain export with no rotation skips the product and
    // keeps the pose's model matrix as it is.
    if (choice.centred || choice.axisItem != 0)
        model = matrixProduct(model, axisRotationMatrix(choice.axisItem));

    QString path;
    if (forUpdate) {
        // The caller's folder of this run only; a fixed shared folder would let others swap the files.
        if (updateFolder.isEmpty() || !QDir().mkpath(updateFolder)) {
            setStatus(QStringLiteral("Could not create the automatic Matrix export folder."));
            return false;
        }
        path = QDir(updateFolder).filePath(QStringLiteral("matrix.txt"));
    } else {
        // The name is asked for only after the solve has succeeded, so nobody picks a file for an
        // export that cannot be made.
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Matrix"),
                                            matrixDialogStart(QStringLiteral("matrix.txt")), kMatrixFileFilter);
        if (path.isEmpty())
            return false;
        rememberMatrixFolder(path);
    }

    QString objPath;
    QString error;
    if (choice.centred) {
        const QFileInfo info(path);
        // completeBaseName drops only the last suffix: show.v2.txt gives show.v2_normalized.obj,
        // so exports that differ only in a middle part do not share an OBJ.
        objPath = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_normalized.obj");
        // The OBJ goes first, so if it fails an existing matrix file is still untouched.
        if (!writeNormalizedTargetObj(objPath, workingData, frame, &error)) {
            setStatus(QStringLiteral("Normalized OBJ export failed: %1").arg(error));
            return false;
        }
    }
    if (!writeMatrixFile(path, matrixFileText(projection, model, !choice.centred), &error)) {
        setStatus(error);
        return false;
    }

    QString status = rms >= 0.0 ? QStringLiteral("Matrix exported from calibration points: %1 (RMS %2 px)")
                                      .arg(path)
                                      .arg(rms, 0, 'f', 2)
                                : QStringLiteral("Matrix exported from projector transform: %1").arg(path);
    if (!objPath.isEmpty())
        status += QStringLiteral(" | Normalized OBJ: %1").arg(objPath);
    if (!notPlanar.isEmpty())
        status += QStringLiteral("\nWarning: %1").arg(notPlanar);
    setStatus(status);
    if (warning)
        *warning = notPlanar;
    // The list is filled only once every file is written, with the matrix first and the OBJ, if
    // there is one, second.
    if (writtenFiles) {
        writtenFiles->append(QFileInfo(path).absoluteFilePath());
        if (!objPath.isEmpty())
            writtenFiles->append(QFileInfo(objPath).absoluteFilePath());
    }
    return true;
}

void ProjectorCalibrationWindow::importMatrix()
{
    if (!scene || !outputWidthBox || !outputHeightBox)
        return;
    D3D11SceneWidget::TransformState current;
    // This only establishes that a projector is selected before the user is asked for a file.
    if (!scene->projectorTransformState(projectorIndex(), &current)) {
        setStatus(QStringLiteral("Select a projector before importing matrix."));
        return;
    }
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import Matrix"), matrixDialogStart(QString()), kMatrixFileFilter);
    if (path.isEmpty())
        return;
    rememberMatrixFolder(path);
    MatrixValues projection{}, model{};
    QString error;
    const QSize size = imageSize();
    ProjectorCameraModel camera;
    // The camera is derived only if the file could be read, so error holds the reason of the step
    // that failed. Up to here the projector has not been changed.
    if (!readMatrixFile(path, &projection, &model, &error) ||
        !cameraModelFromMatrices(projection, model, size.width(), size.height(), &camera, &error)) {
        setStatus(error);
        return;
    }
    bool applied = false;
    {
        // The inner braces end this scope object right after the projector is written, so the
        // regeneration and the callback below run outside it.
        const CalibrationFlagScope writing(writingProjector);
        applied = applyProjectorCameraModel(*scene, projectorIndex(), camera, size, &error);
    }
    if (!applied) {
        setStatus(QStringLiteral("Matrix import failed: %1").arg(error));
        return;
    }

    // The imported pose becomes the preview pose, in the working copy's space, so that the
    // table's points are generated where the projector now shows the target.
    hasPreviewPose = false;
    D3D11SceneWidget::TransformState imported;
    if (scene->projectorTransformState(projectorIndex(), &imported)) {
        rebuildProjectionData();
        previewPose = workingSpace.toWorking(imported);
        hasPreviewPose = true;
    }
    // This second rebuild runs with the new preview pose in place, which the one before the
    // conversion could not do.
    rebuildProjectionData();
    refreshWireframeColumns();
    // The old snapshot is dropped before the table is refilled, so the new rows are never compared
    // with an earlier import.
    importSnapshotValid = false;
    importSnapshot.clear();
    const int generated = fillFromProjection(false, false);
    // The values kept are those read from the file, not ones recomputed from the camera, which
    // lets an export with unchanged points write the same numbers again.
    importedProjection = projection;
    importedModel = model;
    importSnapshot.clear();
    for (int row = 0; table && row < table->rowCount(); ++row)
        importSnapshot.push_back(rowSnapshot(row));
    // Set only after every row has been recorded, since exportMatrixFiles relies on the comparison
    // with this snapshot to bypass the options and the solve.
    importSnapshotValid = true;
    calibrationAppliedFlag = true;
    refreshPointView();
    // Listeners are told last, when pose, table and snapshot already agree.
    if (projectorChangedCallback)
        projectorChangedCallback();
    setStatus(QStringLiteral("Matrix imported: %1 | Generated %2 target points from existing reference points.")
                  .arg(path)
                  .arg(generated));
}
