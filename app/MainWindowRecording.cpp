// Record Window: File > "Record Window..." and Ctrl+Shift+R start and stop a recording of
// the current viewport or the whole window with the window's recorder.
#include "app/MainWindow.h"

#include "app/ThreeDViewTab.h"
#include "canvas/CanvasWidget.h"
#include "d3d/D3D11PreviewWidget.h"
#include "lidar/LidarScanWidget.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tutorial/ViewportLookup.h"
#include "tutorial/WindowCaptureRecorder.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr int kCaptureStatusMs = 5000;
constexpr int kDialogSettleMs = 120;
const char *const kCaptureDirectoryKey = "paths/captureDirectory";

// What the user calls the viewport, in a sentence and on a button; "D3D preview" named
// another system's view, and no view of this one.
struct ViewportName {
    QString inText;
    QString onButton;
};

ViewportName viewportName(const QWidget *viewport)
{
    if (dynamic_cast<const LidarScanWidget *>(viewport))
        return {MainWindow::tr("LiDAR view"), MainWindow::tr("LiDAR View Only")};
    if (dynamic_cast<const D3D11PreviewWidget *>(viewport))
        return {MainWindow::tr("guide preview"), MainWindow::tr("Guide Preview Only")};
    if (dynamic_cast<const D3D11SceneWidget *>(viewport))
        return {MainWindow::tr("3D view"), MainWindow::tr("3D View Only")};
    if (dynamic_cast<const CanvasWidget *>(viewport))
        return {MainWindow::tr("canvas"), MainWindow::tr("Canvas Only")};
    return {MainWindow::tr("view"), MainWindow::tr("View Only")};
}

} // namespace

WindowCaptureRecorder *MainWindow::ensureWindowRecorder()
{
    if (!windowRecorder) {
        windowRecorder = new WindowCaptureRecorder(this);
        // The recorder also ends by itself, when its tab is closed or a frame fails: the
        // user is told where the file went.
        windowRecorder->endedByItself = [this](const QString &path, const QString &reason) {
            statusBar()->showMessage(tr("%1 Capture saved: %2").arg(reason, QFileInfo(path).fileName()),
                                     kCaptureStatusMs);
        };
    }
    return windowRecorder;
}

QWidget *MainWindow::currentViewportWidget() const
{
    if (!mainTabs)
        return nullptr;
    QWidget *page = mainTabs->currentWidget();
    if (!page || isStartPageTab(mainTabs->currentIndex()))
        return nullptr;
    // A 3D view's scene is its viewport even where a panel preview would be larger.
    if (auto *view = dynamic_cast<ThreeDViewTab *>(page)) {
        QWidget *scene = view->state()->sceneWidget;
        if (isViewportWidget(scene))
            return scene;
    }
    return largestViewportWidget(page);
}

void MainWindow::toggleWindowRecording()
{
    WindowCaptureRecorder *recorder = ensureWindowRecorder();
    if (!recorder->isRecording()) {
        startWindowRecording();
        return;
    }
    const QString path = recorder->outputPath();
    QString failure;
    const bool saved = recorder->stop(&failure);
    statusBar()->showMessage(path.isEmpty() ? tr("Capture stopped.")
                                            : tr("Capture stopped: %1").arg(QFileInfo(path).fileName()),
                             kCaptureStatusMs);
    if (!saved) {
        // An unfinished file is no saved capture.
        QMessageBox::warning(this, tr("Capture failed"), tr("Could not finish capture:\n%1").arg(failure),
                             QMessageBox::Ok);
        return;
    }
    QMessageBox::information(this, tr("Capture Complete"),
                             path.isEmpty() ? tr("Capture stopped.")
                                            : tr("Capture saved:\n%1").arg(QDir::toNativeSeparators(path)),
                             QMessageBox::Ok);
}

void MainWindow::startWindowRecording()
{
    WindowCaptureRecorder *recorder = ensureWindowRecorder();
    if (recorder->isRecording())
        return;

    QPointer<QWidget> target = this;
    bool targetOnly = false;
    ViewportName name;
    if (QWidget *viewport = currentViewportWidget()) {
        name = viewportName(viewport);
        QMessageBox question(this);
        question.setWindowTitle(tr("Record Window"));
        question.setIcon(QMessageBox::Question);
        question.setText(tr("Record only the %1?").arg(name.inText));
        question.setInformativeText(tr("Choose %1 to capture the %2, or Program Window to capture the full "
                                       "application window.")
                                        .arg(name.onButton, name.inText));
        QPushButton *previewOnly = question.addButton(name.onButton, QMessageBox::AcceptRole);
        QPushButton *programWindow = question.addButton(tr("Program Window"), QMessageBox::RejectRole);
        QPushButton *cancel = question.addButton(QMessageBox::Cancel);
        question.setDefaultButton(previewOnly);
        question.setEscapeButton(cancel);
        // The box runs the event loop; a viewport closed meanwhile leaves no target.
        QPointer<QWidget> shown = viewport;
        question.exec();
        if (question.clickedButton() == previewOnly) {
            target = shown;
            targetOnly = true;
        } else if (question.clickedButton() != programWindow) {
            return;
        }
    }

    QString folder;
    if (projectHasFile && !projectFilePath.isEmpty()) {
        folder = QFileInfo(projectFilePath).absolutePath();
    } else {
        folder = fileDialogStartDirectory();
        const QString stored = QSettings().value(QLatin1String(kCaptureDirectoryKey)).toString();
        if (!stored.isEmpty() && QFileInfo(stored).isDir())
            folder = stored;
    }
    const QString caption = targetOnly ? tr("Capture %1").arg(name.inText) : tr("Capture program window");
    const QString proposed = QDir(folder).filePath(targetOnly ? QStringLiteral("TarvolentGuidePreviewCapture.mp4")
                                                              : QStringLiteral("TarvolentGuideCapture.mp4"));
    const QString filter = tr("MP4 Video (*.mp4)");
    QString path = chooseCaptureFile ? chooseCaptureFile(caption, proposed, filter)
                                     : QFileDialog::getSaveFileName(this, caption, proposed, filter);
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        path += QLatin1String(".mp4");
    const QString chosenFolder = QFileInfo(path).absolutePath();
    if (!chosenFolder.isEmpty())
        QSettings().setValue(QLatin1String(kCaptureDirectoryKey), chosenFolder);

    // The save dialog has only just closed and the first frame is taken at once: the window
    // repaints where the dialog was first, or the recording would open on it.
    QEventLoop settling;
    QTimer::singleShot(kDialogSettleMs, &settling, &QEventLoop::quit);
    settling.exec(QEventLoop::ExcludeUserInputEvents);

    QString error;
    if (!ensureWindowRecorder()->start(target, path, &error, targetOnly, QSize())) {
        QMessageBox::warning(this, tr("Capture failed"), tr("Could not start capture:\n%1").arg(error),
                             QMessageBox::Ok);
        return;
    }
    statusBar()->showMessage(tr("Capturing %1 at 30 fps: %2")
                                 .arg(targetOnly ? name.inText : tr("program window"), QFileInfo(path).fileName()),
                             kCaptureStatusMs);
}
