// The registry of open calibration windows and the media-server endpoint fields of the
// 3D View panel.
#include "app/MainWindow.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

QList<ProjectorCalibrationDialog *> MainWindow::calibrationDialogsForScene(const D3D11SceneWidget *scene) const
{
    QList<ProjectorCalibrationDialog *> windows;
    if (!scene)
        return windows;
    for (auto it = calibrationDialogs.cbegin(); it != calibrationDialogs.cend(); ++it) {
        ProjectorCalibrationDialog *window = it.value().data();
        if (window && window->isForScene(scene))
            windows.append(window);
    }
    return windows;
}

void notifyCalibrationDialogsOfObjectChange(MainWindow *window, D3D11SceneWidget *scene, int objectIndex)
{
    if (!window)
        return;
    for (ProjectorCalibrationDialog *dialog : window->calibrationDialogsForScene(scene))
        dialog->handleObjectChanged(objectIndex);
}

void MainWindow::setViewMeshSettingsPanel(const TarvolentViewMeshSettings &settings)
{
    const TarvolentViewMeshSettings endpoint = normalizedViewMeshSettings(settings);
    const ThreeDViewSelectedObjectWidgets &s = active3DView.selected;
    if (QLineEdit *server = s.viewMeshServerAddressEdit) {
        const QSignalBlocker blocker(server);
        server->setText(endpoint.serverIp);
    }
    if (QLineEdit *player = s.viewMeshPlayerAddressEdit) {
        const QSignalBlocker blocker(player);
        player->setText(endpoint.playerIp);
    }
    if (QSpinBox *warp = s.viewMeshWarpSpin) {
        const QSignalBlocker blocker(warp);
        warp->setValue(endpoint.warp);
    }
}
