// Export LUT and Update LUT of the calibration window: the owner runs the LUT command, with
// the window's options stored first.
#include "calibration/ProjectorCalibrationWindow.h"

#include <QPointer>
#include <QTimer>

namespace {

void runUvLutCommand(ProjectorCalibrationWindow &window, const std::function<void()> &command,
                     const QString &unavailable)
{
    if (!command) {
        window.setStatus(unavailable);
        return;
    }
    window.commitSettings();
    // The export lets timers run while it works on the scene: no apply may change the
    // projector meanwhile; a pending one runs afterwards.
    window.autoApplyTimer->stop();
    const QPointer<QObject> alive(&window);
    command();
    if (!alive)
        return;
    if (window.autoApplyPending)
        window.autoApplyTimer->start(1);
    // What the view skipped during the export.
    if (window.pointView)
        window.pointView->update();
}

} // namespace

void ProjectorCalibrationWindow::requestUvLutExport()
{
    runUvLutCommand(*this, exportUvLutCallback, QStringLiteral("Camera UV LUT export is unavailable."));
}

void ProjectorCalibrationWindow::requestUvLutUpdate()
{
    runUvLutCommand(*this, updateUvLutCallback, QStringLiteral("Camera UV LUT update is unavailable."));
}
