// The camera UV look-up table command: pick the source camera or projector and the method for
// an output projector, then write the table (and its checking files) into a chosen folder, or
// upload display_N.uvlut to the player's TarvolentService and announce it with uvlut_update.
#include "app/MainWindow.h"

#include "app/RecentProjects.h"
#include "calibration/TarvolentServerLink.h"
#include "export3d/UvLut.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Asks which source a projector's UV look-up table samples, has the scene write the table, and
// then either leaves it in a folder the user picked or sends it over the network. Export and
// update are one routine told apart by a flag, so they share the dialog, the option clamping and
// the scene's export call; they part at the choice of folder and again once the file is written.
// Two lambdas near the top pick a living parent for messages and give the focus back, and the
// exits after them restore the focus before returning. The network half uses the endpoint stored
// for the output projector.
const QString kUvLutFolderKey = QStringLiteral("paths/3dViewExportDirectory");
constexpr int kStatusMs = 3500;

// One labelled combo box in a group of its own.
QComboBox *labelledCombo(QWidget *parent, QVBoxLayout *layout, const QString &group, const QString &label)
{
    // The group box owns the row, the label and the combo, and the dialog owns the box, so the
    // returned pointer is good only while the dialog lives.
    auto *box = new QGroupBox(group, parent);
    auto *row = new QHBoxLayout(box);
    auto *text = new QLabel(label, box);
    // A shared minimum width keeps the combos of the separate groups in line.
    text->setMinimumWidth(128);
    row->addWidget(text);
    auto *combo = new QComboBox(box);
    row->addWidget(combo, 1);
    layout->addWidget(box);
    return combo;
}

// Gives the table size for a projector resolution. An unset or zero-sided resolution becomes 1920
// x 1200 first, and that fallback passes through the same limits. Each side is clamped on its own,
// so a size outside the limits can change its aspect ratio.
QSize clampedLutSize(QSize resolution)
{
    if (!resolution.isValid() || resolution.isEmpty())
        resolution = QSize(1920, 1200);
    return QSize(std::clamp(resolution.width(), kUvLutMinimumSide, kUvLutMaximumSide),
                 std::clamp(resolution.height(), kUvLutMinimumSide, kUvLutMaximumSide));
}

} // namespace

// The index is only a preference: one that is not among the visible projectors falls back to the
// current or first one. A null parent puts the dialogs on the main window.
void MainWindow::exportProjectorCameraUvLut(int outputIndex, QWidget *parent)
{
    runProjectorCameraUvLutExport(false, outputIndex, parent);
}

// Same routine with the upload switched on; this path also needs a project that has been saved to
// a file.
void MainWindow::updateProjectorCameraUvLut(int outputIndex, QWidget *parent)
{
    runProjectorCameraUvLutExport(true, outputIndex, parent);
}

// Runs in a fixed order: check the scene, ask, choose the folder, write the table, then report or
// upload. It blocks in nested event loops on the way, which is why widgets from outside are held
// through guards.
void MainWindow::runProjectorCameraUvLutExport(bool update, int outputIndex, QWidget *parent)
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene)
        return;
    // The caller's window can be destroyed while one of the dialogs below runs its event loop. The
    // guard then turns null and owner() answers with the main window, so it has to be asked again
    // for each dialog and not stored.
    const QPointer<QWidget> caller(parent);
    const auto owner = [this, &caller]() -> QWidget * { return caller ? caller.data() : this; };
    const auto box = [&owner](QMessageBox::Icon icon, const QString &title, const QString &text) {
        QMessageBox message(icon, title, text, QMessageBox::Ok, owner());
        // Error texts can hold paths and network replies, which must not be read as rich text.
        message.setTextFormat(Qt::PlainText);
        message.exec();
    };
    // The raw parent is only compared with null, never dereferenced; the guard tells whether it is
    // still alive. With no caller, or one that has gone, the focus goes to the 3D scene.
    const auto restoreCaller = [this, parent, &caller] {
        if (parent && caller) {
            if (caller->isMinimized())
                caller->showNormal();
            caller->raise();
            caller->activateWindow();
            caller->setFocus(Qt::OtherFocusReason);
        } else if (active3DView.sceneWidget) {
            active3DView.sceneWidget->setFocus(Qt::OtherFocusReason);
        }
    };

    const std::vector<int> visible = scene->visibleProjectorIndices();
    if (visible.empty()) {
        box(QMessageBox::Warning, tr("Export failed"), tr("Add an output projector first."));
        restoreCaller();
        return;
    }
    if (update && projectFilePath.isEmpty()) {
        box(QMessageBox::Warning, tr("Update LUT"),
            tr("Save the project first so the LUT can be created in the project folder."));
        restoreCaller();
        return;
    }
    // The requested projector wins if it is visible, then the current object if it is a projector,
    // then the first visible one. With visible {2, 5}, a request for 5 gives 5; a request for -1
    // gives the current projector, or 2 when something else is selected.
    int output = visible.front();
    if (std::find(visible.begin(), visible.end(), outputIndex) != visible.end())
        output = outputIndex;
    else if (scene->isCurrentProjector())
        output = scene->currentObjectIndex();
    const QList<QString> names = scene->objectDisplayNames();
    // Object indices count from 0 but are shown from 1, so index 7 without a name reads "Projector
    // 8". The fallback must hold one %1 for that number.
    const auto displayName = [&names](int index, const QString &fallback) {
        return index >= 0 && index < names.size() ? names.at(index).trimmed() : fallback.arg(index + 1);
    };
    const QString outputName = displayName(output, QStringLiteral("Projector %1"));

    const QString title = update ? tr("Update Camera UV LUT") : tr("Export Camera UV LUT");
    QDialog dialog(owner());
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    auto *outputLabel = new QLabel(tr("Output Projector: %1").arg(outputName), &dialog);
    outputLabel->setWordWrap(true);
    outputLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(outputLabel);
    QComboBox *source = labelledCombo(&dialog, layout, tr("Source"), tr("Source UV Texture"));
    const std::vector<int> candidates = scene->projectorAndCameraIndices(output);
    // The row's data holds the object index while its text shows that index plus one: index 3
    // appears as "#4". Row numbers and object indices differ, so later code goes through the item
    // data.
    for (int index : candidates)
        source->addItem(QStringLiteral("%1  #%2").arg(displayName(index, QStringLiteral("Object %1"))).arg(index + 1),
                        index);
    QComboBox *method = labelledCombo(&dialog, layout, tr("Method"), tr("Export Method"));
    // The data value is what reaches the export options, not the row: row 0 carries 1 and row 1
    // carries 0. Reordering the rows is harmless as long as each keeps its value.
    method->addItem(tr("GPU Probe"), 1);
    method->addItem(tr("CPU Raster (legacy)"), 0);
    method->setCurrentIndex(0);
    auto *resolution = new QGroupBox(tr("Resolution"), &dialog);
    auto *resolutionRows = new QVBoxLayout(resolution);
    auto *sourceInfo = new QLabel(resolution);
    auto *outputInfo = new QLabel(resolution);
    for (QLabel *label : {sourceInfo, outputInfo}) {
        label->setWordWrap(true);
        resolutionRows->addWidget(label);
    }
    layout->addWidget(resolution);
    // Stays null for an update, and the later read of the box tests for that, so an upload does
    // not ask for checking files.
    QCheckBox *testData = nullptr;
    if (!update) {
        testData = new QCheckBox(tr("Test Data"), &dialog);
        testData->setToolTip(tr("Export JSON, preview image, diagnostic images, and float maps for checking the LUT."));
        layout->addWidget(testData);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(update ? tr("Update LUT") : tr("Export LUT"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(source->count() > 0);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // The current camera, else the first whose name says camera, else the first.
    int preselect = source->count() > 0 ? 0 : -1;
    const int current = scene->currentObjectIndex();
    // findData gives -1 when the selected camera is not among the candidates for this output, and
    // the search by name then takes over.
    const int currentRow = scene->isCurrentCamera() ? source->findData(current) : -1;
    if (currentRow >= 0) {
        preselect = currentRow;
    } else {
        for (int row = 0; row < source->count(); ++row) {
            if (displayName(source->itemData(row).toInt(), QStringLiteral("Object %1"))
                    .contains(QStringLiteral("camera"), Qt::CaseInsensitive)) {
                preselect = row;
                break;
            }
        }
    }
    // The row is set before the change signal is connected, so the labels need the direct
    // updateInfo() call further down for their first text.
    source->setCurrentIndex(preselect);
    source->setEnabled(source->count() > 0);
    // Captures the pointers and the output index by value, because the connection keeps its own
    // copy of the lambda. The dialog is the connection's context, which ends it together with the
    // labels it writes to.
    const auto updateInfo = [scene, source, sourceInfo, outputInfo, output] {
        const QSize sourceSize =
            source->currentIndex() >= 0 ? scene->projectorSourceImageSize(source->currentData().toInt()) : QSize();
        // An empty list would only grey out the button: say what is missing.
        sourceInfo->setText(source->count() == 0
                                ? tr("No source to map from: add a camera to the scene (or a second projector) "
                                     "whose picture the LUT samples.")
                            : sourceSize.isValid() && !sourceSize.isEmpty()
                                ? tr("Source texture: %1 x %2, preserved as UV sampling source.")
                                      .arg(sourceSize.width())
                                      .arg(sourceSize.height())
                                : tr("Source texture resolution is unavailable."));
        const QSize outputSize = scene->projectorResolution(output);
        outputInfo->setText(outputSize.isValid() && !outputSize.isEmpty()
                                ? tr("LUT output: %1 x %2.").arg(outputSize.width()).arg(outputSize.height())
                                : tr("LUT output uses the projector resolution."));
    };
    updateInfo();
    connect(source, &QComboBox::currentIndexChanged, &dialog, updateInfo);

    if (dialog.exec() != QDialog::Accepted) {
        restoreCaller();
        return;
    }
    bool sourceOk = false;
    // With no row selected the data is an invalid QVariant and toInt reports failure through the
    // flag. Without the flag the result would be 0, which is also a real object index.
    const int sourceIndex = source->currentData().toInt(&sourceOk);
    if (!sourceOk) {
        box(QMessageBox::Warning, tr("Export failed"),
            tr("No compatible source camera/projector is available for the selected output."));
        restoreCaller();
        return;
    }

    // Scale, feather and sampling come from the output projector's calibration, not from the
    // chosen source.
    const GuideProjectorCalibrationSettings calibration =
        scene->projectorCalibrationSettings(output, GuideProjectorCalibrationSettings());
    const TarvolentViewMeshSettings endpoint = scene->viewMeshSettingsForObject(output, TarvolentViewMeshSettings());
    // The clamped warp names the file and is also the number announced to the server, so the two
    // agree: a stored 0 gives display_1.uvlut and warp 1, a stored 12 gives display_8.uvlut and
    // warp 8.
    const int warp = std::clamp(endpoint.warp, 1, 8);
    const QString fileName = QStringLiteral("display_%1.uvlut").arg(warp);

    // Lives until the routine returns and then deletes its folder with the contents, so the upload
    // has to finish inside this call.
    QTemporaryDir temporary(QDir(QDir::tempPath()).filePath(QStringLiteral("TarvolentGuide-uvlut-XXXXXX")));
    QString folder;
    if (update) {
        if (!temporary.isValid()) {
            box(QMessageBox::Warning, tr("Update LUT"), tr("Could not create a temporary LUT folder."));
            restoreCaller();
            return;
        }
        folder = temporary.path();
    } else {
        // An export writes to the user's folder, so the temporary one is dropped before the folder
        // dialog opens.
        temporary.remove();
        folder = QFileDialog::getExistingDirectory(owner(), tr("Export LUT Folder"),
                                                   threeDViewExportStartFolder(),
                                                   QFileDialog::ShowDirsOnly);
        if (folder.isEmpty()) {
            restoreCaller();
            return;
        }
        // Stored only after a real choice; a cancelled dialog leaves the remembered folder alone.
        storeLastDirectory(kUvLutFolderKey, folder);
    }

    QProgressDialog progress(tr("Preparing camera UV LUT export..."), QString(), 0, 1000, owner());
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // The table export runs without a Cancel button.
    progress.setCancelButton(nullptr);
    // By default the dialog resets and hides itself on reaching its maximum. Both habits are
    // turned off because the update path keeps using it for the upload after the bar is full.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.show();
    // The minimum width keeps the dialog from jumping as the step texts change length. Centring
    // comes after the resize because it uses the final rectangle.
    QSize size = progress.sizeHint();
    size.setWidth(std::max(size.width(), 420));
    progress.setMinimumSize(size);
    progress.resize(size);
    if (QWidget *top = owner()->window())
        progress.move(top->frameGeometry().center() - progress.rect().center());
    progress.raise();
    // The export blocks this thread, so the dialog needs this chance to paint before the work
    // starts.
    QCoreApplication::processEvents();

    const QSize lutSize = clampedLutSize(scene->projectorResolution(output));
    UvLutExportOptions options;
    options.outputIndex = output;
    options.sourceIndex = sourceIndex;
    options.lutWidth = lutSize.width();
    options.lutHeight = lutSize.height();
    // Stored calibration values are forced into range before they narrow to float: a scale of 12.5
    // becomes 10.0 and a negative feather becomes 0.0.
    options.uScale = float(std::clamp(calibration.uvLutScale, 0.0, 10.0));
    options.edgeFeatherPx = float(std::clamp(calibration.uvLutEdgeFeatherPx, 0.0, 8.0));
    options.aaSamples = std::clamp(calibration.uvLutAaSamples, 1, 4);
    options.method = method->currentData().toInt();
    const bool checkingFiles = testData && testData->isChecked();
    // One checkbox drives all four extra outputs; the table itself is written either way.
    options.writeJson = options.writePreview = options.writeDiagnostics = options.writeFloatMaps = checkingFiles;
    QPointer<QProgressDialog> progressGuard(&progress);
    UvLutStatistics statistics;
    options.statistics = &statistics;
    // The inner max keeps the clamp's upper bound at 1 or more, as std::clamp needs a low bound
    // not above the high one: value 5 of maximum 0 gives 1. The bar's own range stays 0 to 1000.
    // Handling events here keeps the window painted during the export.
    options.progress = [progressGuard](int value, int maximum, const QString &text) {
        if (!progressGuard)
            return;
        progressGuard->setLabelText(text);
        progressGuard->setValue(std::clamp(value, 0, std::max(maximum, 1)));
        QCoreApplication::processEvents();
    };

    const QString lutPath = QDir(folder).filePath(fileName);
    QString error;
    if (!scene->exportUvLutPackage(lutPath, &error, options)) {
        progress.close();
        box(QMessageBox::Warning, tr("Export failed"),
            error.isEmpty() ? tr("Could not save camera UV LUT package.") : error);
        restoreCaller();
        return;
    }
    progress.setValue(1000);
    const QString binaryPath = QFileInfo(lutPath).absoluteDir().filePath(fileName);
    // Written, yet every entry says "nothing here": the source sees none of what the output lights.
    const QString noValidSample =
        statistics.validSamples > 0
            ? QString()
            : tr("No sample hit a surface inside the source's picture: every entry of %1 is invalid. Check that the "
                 "source camera or projector sees what the output projector lights.")
                  .arg(fileName);
    // An export ends here. A table without one valid sample still counts as written, but it gets a
    // warning box besides the status line, which disappears after a few seconds.
    if (!update) {
        progress.close();
        const QString written = tr("Exported camera UV LUT: %1").arg(QDir::toNativeSeparators(binaryPath));
        if (noValidSample.isEmpty()) {
            statusBar()->showMessage(written, kStatusMs);
        } else {
            statusBar()->showMessage(written + QStringLiteral(" | ") + noValidSample, kStatusMs);
            box(QMessageBox::Warning, title, written + QStringLiteral("\n\n") + noValidSample);
        }
        restoreCaller();
        return;
    }

    const QString trimmedPlayer = endpoint.playerIp.trimmed();
    // A blank player address, or one of spaces only, means the player on this machine.
    const QString host = trimmedPlayer.isEmpty() ? QStringLiteral("127.0.0.1") : trimmedPlayer;
    // The upload waits on the network: the dialog stays, and its Cancel ends the wait.
    progress.setLabelText(tr("Uploading %1 to Tarvolent Service...").arg(fileName));
    const TarvolentLinkConfig link = cancellableBy(progress, tarvolentLink);
    // Answers true only after closing the dialog, reporting and restoring the focus, so the caller
    // just returns. On false it has changed nothing, and the caller handles the failure itself.
    const auto cancelled = [&] {
        if (!progress.wasCanceled())
            return false;
        progress.close();
        statusBar()->showMessage(tr("Update LUT cancelled."), kStatusMs);
        restoreCaller();
        return true;
    };
    QString uploadError;
    if (!uploadFileToTarvolentServer(host, link.servicePort, QStringLiteral("service_upload"), QStringLiteral("uvlut"),
                                     binaryPath, &uploadError, link)) {
        // Tested only after a failed call: this separates a wait the user ended from a real
        // network error, which needs a warning.
        if (cancelled())
            return;
        progress.close();
        box(QMessageBox::Warning, tr("Update LUT failed"),
            uploadError.isEmpty() ? tr("Could not upload LUT to Tarvolent Service.") : uploadError);
        restoreCaller();
        return;
    }
    progress.setLabelText(tr("Sending uvlut_update to Tarvolent Server..."));
    QString sendError;
    // The file went to the player's host, but the announcement goes to the server address and
    // names that host and the warp.
    const bool sent = sendTarvolentServerUvLutUpdate(endpoint.serverIp, host, warp, &sendError, link);
    // The order matters: cancelled() closes the dialog and reports a cancellation, so it must not
    // run after a successful send.
    if (!sent && cancelled())
        return;
    progress.close();
    // Removed by hand, ahead of the temporary folder's own cleanup, so that the report can say
    // whether it worked.
    const bool removed = QFile::remove(binaryPath);
    statusBar()->showMessage(tr("Updated LUT %1 to %2").arg(fileName, host), kStatusMs);
    QString report = removed ? tr("Uploaded %1 to %2 and removed the temporary LUT file.").arg(fileName, host)
                             : tr("Uploaded %1 to %2, but the temporary LUT file could not be removed.")
                                   .arg(fileName, host);
    if (!noValidSample.isEmpty())
        report += QStringLiteral("\n\n") + noValidSample;
    if (sent) {
        report += tr("\n\nSent uvlut_update to Tarvolent Server.");
        box(noValidSample.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, tr("Update LUT"), report);
    } else {
        // The upload has already succeeded here, so the report keeps that part and adds the reason
        // the announcement failed.
        report += tr("\n\nCould not send uvlut_update to Tarvolent Server:\n%1").arg(sendError);
        box(QMessageBox::Warning, tr("Update LUT"), report);
    }
    restoreCaller();
}
