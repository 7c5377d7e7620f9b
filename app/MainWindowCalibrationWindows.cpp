// The calibration windows of the 3D views: one per projector and view, opened or raised from
// the panel, kept in the registry, wired to their scene and closed with their view, their
// projector or the project; and the media-server endpoint fields of the 3D View panel.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "calibration/ProjectorCalibrationWindow.h"
#include "guidetab/CheckedSpinBox.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

// Opens, tracks and closes the calibration windows of the 3D scenes. The registry
// calibrationDialogs maps a scene and projector index to a QPointer, so it does not keep a window
// alive, and an entry can turn null before it is removed. Calibrating a projector raises the
// registered window or creates one, whose callbacks write its options back to the scene it was
// opened for. When objects move, the entries are filed again under their new indices. Code that
// closes windows takes them out of the registry first, because a closing window calls back into
// it.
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

namespace {

// The scene's address in hexadecimal and the index in decimal: a scene at 0x1a2b40 and projector 2
// give "1a2b40:2". The index shifts when objects are added or removed, so a key holds until
// followCalibrationDialogsOfScene files the window anew.
QString calibrationDialogKey(const D3D11SceneWidget *scene, int projectorIndex)
{
    return QStringLiteral("%1:%2").arg(quintptr(scene), 0, 16).arg(projectorIndex);
}

} // namespace

// The loop runs over a list made for this call, not over the registry, so a window may be
// unregistered by what a handler does without upsetting the iteration.
void notifyCalibrationDialogsOfObjectChange(MainWindow *window, D3D11SceneWidget *scene, int objectIndex)
{
    if (!window)
        return;
    for (ProjectorCalibrationDialog *dialog : window->calibrationDialogsForScene(scene))
        dialog->handleObjectChanged(objectIndex);
}

// Fills the fields from the normalized settings with their signals blocked, so that showing a
// value does not run the handlers for a user's edit. Each field may be absent and is then skipped.
void MainWindow::setViewMeshSettingsPanel(const TarvolentViewMeshSettings &settings, quint64 object)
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
        // A warp refused for this same object stays in the field until the user changes it.
        showFieldValue(warp, endpoint.warp, object);
    }
}

void MainWindow::calibrateSelectedProjector()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene || !scene->isCurrentProjector()) {
        QMessageBox::information(this, tr("Projector Calibration"), tr("Select a projector object first."),
                                 QMessageBox::Ok);
        return;
    }
    const int index = scene->currentObjectIndex();
    const QString key = calibrationDialogKey(scene, index);
    // A missing entry and one whose window has been deleted both give null here; either way a new
    // window is made and its insert replaces the old entry.
    if (ProjectorCalibrationDialog *open = calibrationDialogs.value(key).data()) {
        open->raise();
        open->activateWindow();
        return;
    }

    // The window is not modal, so the user can close the tab or the scene while it is open; the
    // callbacks below therefore hold guarded pointers.
    const QPointer<ThreeDViewTab> tab(activeThreeDViewTab);
    const QPointer<D3D11SceneWidget> sceneAtOpening(scene);
    const GuideProjectorCalibrationSettings options =
        scene->projectorCalibrationSettings(index, GuideProjectorCalibrationSettings());
    // The window gets no parent here, so WA_DeleteOnClose, set below, is what frees it when the
    // user closes it.
    ProjectorCalibrationDialog *dialog = createCalibrationDialog
                                             ? createCalibrationDialog(scene, options, index)
                                             : new ProjectorCalibrationWindow(scene, options, nullptr, index);
    calibrationDialogs.insert(key, QPointer<ProjectorCalibrationDialog>(dialog));

    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->setWindowIcon(windowIcon());
    dialog->setWindowModality(Qt::NonModal);
    dialog->setModal(false);
    const QString name = dialog->projectorName();
    if (!name.isEmpty())
        dialog->setWindowTitle(tr("Projector Calibration - %1").arg(name));

    // The window's own options go to its projector, wherever objects before it went, as an
    // undo step when they change; a detached window reaches nothing.
    const auto storeOptions = [dialog, sceneAtOpening] {
        if (sceneAtOpening && dialog->isForScene(sceneAtOpening))
            sceneAtOpening->setProjectorCalibrationSettings(dialog->projectorIndex(), dialog->calibrationSettings(),
                                                             true, true);
    };
    dialog->setSettingsChangedCallback([sceneAtOpening, dialog](const GuideProjectorCalibrationSettings &settings) {
        if (sceneAtOpening)
            sceneAtOpening->setProjectorCalibrationSettings(dialog->projectorIndex(), settings, true, true);
    });
    // The export call names a projector but no scene, so the window's own tab is made active
    // first. The options are stored before the call, so that the scene already holds what the
    // window shows.
    dialog->setExportUvLutCallback([this, tab, dialog, storeOptions] {
        activate3DViewTab(tab.data());
        storeOptions();
        exportProjectorCameraUvLut(dialog->projectorIndex(), dialog);
    });
    dialog->setUpdateUvLutCallback([this, tab, dialog, storeOptions] {
        activate3DViewTab(tab.data());
        storeOptions();
        updateProjectorCameraUvLut(dialog->projectorIndex(), dialog);
    });
    // Refreshes the list and option rows of whichever view is active at that moment, which need
    // not be the one the window belongs to.
    dialog->setProjectorChangedCallback([this] {
        if (D3D11SceneWidget *active = active3DView.sceneWidget) {
            update3DObjectList();
            update3DObjectOptionRows(active->hasCurrentObject());
        }
    });

    // The options are stored while the window is still attached and registered. The panel is
    // refreshed just when a calibration was applied and its scene is the active one, so closing a
    // window of another view leaves the panel and the focus alone.
    connect(dialog, &QDialog::finished, this, [this, dialog, storeOptions](int) {
        storeOptions();
        D3D11SceneWidget *active = active3DView.sceneWidget;
        if (dialog->calibrationApplied() && active && dialog->isForScene(active)) {
            update3DObjectList();
            update3DObjectOptionRows(active->hasCurrentObject());
            active->setFocus(Qt::OtherFocusReason);
        }
        unregisterCalibrationDialog(dialog);
    });
    // Only the address is compared: the window is half destroyed by now.
    connect(dialog, &QObject::destroyed, this, [this, dialog] { unregisterCalibrationDialog(dialog); });

    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Called on finished and again on destroyed; the second call normally finds nothing left to
// remove. Null entries are erased as well, since a QPointer already reads null when destroyed is
// emitted.
void MainWindow::unregisterCalibrationDialog(ProjectorCalibrationDialog *dialog)
{
    for (auto entry = calibrationDialogs.begin(); entry != calibrationDialogs.end();) {
        if (!entry.value() || entry.value().data() == dialog)
            entry = calibrationDialogs.erase(entry);
        else
            ++entry;
    }
}

void MainWindow::closeAllCalibrationDialogs()
{
    QList<QPointer<ProjectorCalibrationDialog>> windows;
    for (const QPointer<ProjectorCalibrationDialog> &dialog : std::as_const(calibrationDialogs)) {
        if (dialog)
            windows.append(dialog);
    }
    // Emptied before any window closes: a handler that runs during closing then finds no entry,
    // and no loop over the registry is under way.
    calibrationDialogs.clear();
    closeCalibrationDialogList(windows);
}

// Takes the scene's windows out of the registry, then closes them. Null entries met on the way are
// dropped too, whatever scene they were for.
void MainWindow::closeCalibrationDialogsForScene(D3D11SceneWidget *scene)
{
    if (!scene)
        return;
    QList<QPointer<ProjectorCalibrationDialog>> windows;
    for (auto entry = calibrationDialogs.begin(); entry != calibrationDialogs.end();) {
        if (!entry.value()) {
            entry = calibrationDialogs.erase(entry);
        } else if (entry.value()->isForScene(scene)) {
            windows.append(entry.value());
            entry = calibrationDialogs.erase(entry);
        } else {
            ++entry;
        }
    }
    closeCalibrationDialogList(windows);
}

// Brings the registry back in step after the scene's objects changed. The windows are told first,
// so that projectorIndex() gives the new position, or a negative one if the projector is gone;
// such windows are closed.
void MainWindow::followCalibrationDialogsOfScene(D3D11SceneWidget *scene)
{
    if (!scene)
        return;
    for (ProjectorCalibrationDialog *dialog : calibrationDialogsForScene(scene))
        dialog->handleSceneChanged();
    QList<QPointer<ProjectorCalibrationDialog>> closing;
    QList<QPair<QString, QPointer<ProjectorCalibrationDialog>>> moved;
    for (auto entry = calibrationDialogs.begin(); entry != calibrationDialogs.end();) {
        ProjectorCalibrationDialog *dialog = entry.value().data();
        if (!dialog || !dialog->isForScene(scene)) {
            ++entry;
            continue;
        }
        const int index = dialog->projectorIndex();
        const QString key = calibrationDialogKey(scene, index);
        if (index >= 0 && key == entry.key()) {
            ++entry;
            continue;
        }
        if (index < 0)
            closing << entry.value();
        else
            moved.append({key, entry.value()});
        // Moved windows are all taken out before one is put back. If projector 0 is removed, the
        // windows at 1 and 2 move to 0 and 1; filing the second at once could overwrite the first,
        // still listed under 1.
        entry = calibrationDialogs.erase(entry);
    }
    for (const auto &[key, dialog] : std::as_const(moved))
        calibrationDialogs.insert(key, dialog);
    closeCalibrationDialogList(closing);
}

void MainWindow::closeCalibrationDialogList(const QList<QPointer<ProjectorCalibrationDialog>> &windows)
{
    // Detached before closing, so their finished handlers find no scene; deleted later, so
    // nothing running in their own call stack goes away under it.
    for (const QPointer<ProjectorCalibrationDialog> &dialog : windows) {
        // Closing one window can lead to the deletion of another in the list, so each pointer is
        // tested at its turn.
        if (!dialog)
            continue;
        dialog->detachScene();
        // With the attribute off, deleteLater() below is what frees the window, and it does so
        // even if the window ignores the close request.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->close();
        dialog->deleteLater();
    }
}

// Wires the button that active3DView holds at the time of the call, so the page has to be the
// active view by then.
void MainWindow::connect3DViewCalibrationCommands(ThreeDViewTab *page)
{
    const QPointer<ThreeDViewTab> guard(page);
    if (QPushButton *button = active3DView.selected.projectorCalibrationButton) {
        connect(button, &QPushButton::clicked, this, [this, guard] {
            if (!guard)
                return;
            // calibrateSelectedProjector works on active3DView, so the button's own tab must be
            // active before it runs.
            activate3DViewTab(guard);
            calibrateSelectedProjector();
        });
    }
}
