// The window's side of the startup report and the updates: the controller in online/
// reaches the status bar, the unsaved-changes questions and the quit through these hooks.
#include "app/MainWindow.h"
#include "online/UpdateController.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int kUpdateQuitDelayMs = 150;

} // namespace

void MainWindow::createUpdateController()
{
    UpdateController::Host host;
    host.window = this;
    host.setStartupApiStatus = [this](const QString &text, const QColor &color, const QString &toolTip) {
        setStartupApiStatus(text, color, toolTip);
    };
    host.showStatusMessage = [this](const QString &text, int timeoutMs) { statusBar()->showMessage(text, timeoutMs); };
    host.maybeSaveBeforeClose = [this] { return maybeSaveBeforeClose(); };
    host.saveOrDiscardBeforeUpdate = [this] { saveOrDiscardBeforeUpdate(); };
    host.quitForUpdate = [this] {
        restartForUpdatePending = true;
        QTimer::singleShot(kUpdateQuitDelayMs, QCoreApplication::instance(), &QCoreApplication::quit);
    };
    updates = new UpdateController(std::move(host), this);
}

void MainWindow::postStartupClientInfo()
{
    updates->postStartupClientInfo();
}

void MainWindow::tellFailedInstallation()
{
    updates->tellFailedInstallation();
}

void MainWindow::showUpdateDialog()
{
    updates->showUpdateDialog();
}
