// The calibration window's media-server buttons: Send UV LUT Enabled / Disabled and Update
// Matrix. The exchanges themselves are the window-free actions of CalibrationServerActions.
#include "calibration/CalibrationServerActions.h"
#include "calibration/ProjectorCalibrationWindow.h"

namespace {

CalibrationServerContext serverContext(ProjectorCalibrationWindow &window)
{
    return {window.scene, window.projectorIndex(), window.statusLabel, window.serverLink, &window};
}

} // namespace

void ProjectorCalibrationWindow::sendTarvolentServerUvLut(bool enabled)
{
    ::sendTarvolentServerUvLut(serverContext(*this), enabled);
}

bool ProjectorCalibrationWindow::sendTarvolentServerMatrixUpdate(const QList<QString> &files,
                                                                 QProgressDialog *progress, QString *message)
{
    return ::sendTarvolentServerMatrixUpdate(serverContext(*this), files, progress, message);
}

void ProjectorCalibrationWindow::updateMatrix()
{
    ::updateMatrix(this, serverContext(*this), [this] { commitSettings(); },
                   [this](const QString &folder, QList<QString> *files, QString *warning) {
                       return exportMatrixFiles(true, files, folder, warning);
                   });
}
