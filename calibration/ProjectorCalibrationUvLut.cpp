// Export LUT and Update LUT of the calibration window: the owner runs the LUT command, with
// the window's options stored first.
#include "calibration/ProjectorCalibrationWindow.h"

namespace {

void runUvLutCommand(ProjectorCalibrationWindow &window, const std::function<void()> &command,
                     const QString &unavailable)
{
    if (!command) {
        window.setStatus(unavailable);
        return;
    }
    window.commitSettings();
    command();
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
