// The view mesh commands of a 3D View: the selected projector's or camera's view mesh into a
// chosen OBJ file, or uploaded to Tarvolent Server and announced with viewmesh_update; the
// media-server endpoint fields of the panel; and the panel's view mesh and camera UV LUT
// buttons and Ctrl+Shift+M.
#include "app/MainWindow.h"

#include "app/RecentProjects.h"
#include "app/ThreeDViewTab.h"
#include "calibration/TarvolentServerLink.h"
#include "export3d/ViewMesh.h"
#include "guidetab/CheckedSpinBox.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Turns the selected projector or camera into an OBJ view mesh, saved to disk or uploaded and
// announced to the server, and wires the panel's controls to these commands. Both exports first
// get the scene from one shared check that also warns about a wrong selection, then take their
// options from the same stored set and the same dialog. The endpoint travels from the panel fields
// into the selected object and is read back from there for the upload. Everything acts on the
// active 3D view, so the signal handlers make their own tab active before they run a command.
const QString kMeshFolderKey = QStringLiteral("paths/3dViewExportDirectory");
constexpr int kMeshStatusMs = 3500;

// The mode and option groups shared by both commands; false when cancelled. The options are
// read back from the controls only on OK.
bool askViewMeshOptions(QWidget *parent, const QString &title, const QString &note, const QString &okText,
                        ViewMeshExportOptions &options)
{
    // Works on the caller's options in place, but writes to them only after OK, so a cancel leaves
    // them as they were loaded.
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    if (!note.isEmpty()) {
        auto *label = new QLabel(note, &dialog);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }

    auto *mode = new QGroupBox(QObject::tr("Mode"), &dialog);
    auto *modeRow = new QHBoxLayout(mode);
    // Radio buttons with the same parent exclude each other, and one is checked from the start, so
    // reading the 2D button alone later settles the mode.
    auto *flat = new QRadioButton(QObject::tr("2D"), mode);
    auto *deep = new QRadioButton(QObject::tr("3D"), mode);
    (options.flattenTo2D ? flat : deep)->setChecked(true);
    modeRow->addWidget(flat);
    modeRow->addWidget(deep);
    modeRow->addStretch(1);
    layout->addWidget(mode);

    auto *group = new QGroupBox(QObject::tr("Options"), &dialog);
    auto *optionRows = new QVBoxLayout(group);
    auto *crop = new QCheckBox(QObject::tr("Crop to Projector View"), group);
    crop->setChecked(options.cropToProjector);
    auto *normalize = new QCheckBox(QObject::tr("Normalize Coordinates"), group);
    normalize->setChecked(options.normalizeCoordinates);
    optionRows->addWidget(crop);
    optionRows->addWidget(normalize);
    auto *marginRow = new QHBoxLayout;
    marginRow->addWidget(new QLabel(QObject::tr("Frame Margin"), group));
    auto *margin = new QDoubleSpinBox(group);
    margin->setRange(0.0, 100000.0);
    // One decimal is kept, so a stored margin of 12.34 shows, and is read back, as 12.3. A value
    // outside the range is brought to the nearer end.
    margin->setDecimals(1);
    margin->setSingleStep(10.0);
    margin->setSuffix(QStringLiteral(" px"));
    margin->setValue(double(options.frameMarginPixels));
    marginRow->addWidget(margin, 1);
    optionRows->addLayout(marginRow);
    layout->addWidget(group);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // An empty text keeps the standard OK label, which the plain file export relies on.
    if (!okText.isEmpty())
        buttons->button(QDialogButtonBox::Ok)->setText(okText);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.flattenTo2D = flat->isChecked();
    options.cropToProjector = crop->isChecked();
    options.normalizeCoordinates = normalize->isChecked();
    options.frameMarginPixels = float(margin->value());
    return true;
}

void boxPlainText(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // Paths and replies from the network are shown as they are, never read as markup.
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// Collects the endpoint from whichever fields the panel has; an absent field leaves the default of
// its setting. The result is normalised before it is returned, so callers get the same form
// whether or not the fields were filled.
TarvolentViewMeshSettings MainWindow::viewMeshSettingsFromPanel() const
{
    const ThreeDViewSelectedObjectWidgets &s = active3DView.selected;
    TarvolentViewMeshSettings endpoint;
    if (s.viewMeshServerAddressEdit)
        endpoint.serverIp = s.viewMeshServerAddressEdit->text().trimmed();
    // The port has no field in the panel and is set here.
    endpoint.serverPort = 17779;
    if (s.viewMeshPlayerAddressEdit)
        endpoint.playerIp = s.viewMeshPlayerAddressEdit->text().trimmed();
    if (s.viewMeshWarpSpin)
        endpoint.warp = s.viewMeshWarpSpin->value();
    return normalizedViewMeshSettings(endpoint);
}

// Copies the panel's endpoint into the selected object. It returns quietly when nothing suitable
// is selected, because it also runs from field signals, where a warning box would be out of place.
void MainWindow::applyViewMeshSettingsToSelection()
{
    // Filling the panel from an object changes the warp box, and valueChanged fires for changes
    // made by code too. Without this test, showing an object could write half-filled fields back
    // into it.
    if (active3DView.updatingSelectedObjectPanel)
        return;
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene || (!scene->isCurrentProjector() && !scene->isCurrentCamera()))
        return;
    scene->setProjectorViewMeshSettings(viewMeshSettingsFromPanel());
}

// Gives the keyboard back to the 3D view after a dialog; with no scene it does nothing.
void MainWindow::focusActive3DScene()
{
    if (D3D11SceneWidget *scene = active3DView.sceneWidget)
        scene->setFocus(Qt::OtherFocusReason);
}

// Shared entry check of both exports. A null result means the caller just returns, since a wrong
// selection has already been reported here. The camera flag is written only when a scene exists,
// so callers set it beforehand.
D3D11SceneWidget *MainWindow::viewMeshLensScene(bool *camera)
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene)
        return nullptr;
    *camera = scene->isCurrentCamera();
    if (!scene->isCurrentProjector() && !*camera) {
        show3DFileWarning(tr("Export failed"), tr("Select a projector or camera object first."));
        focusActive3DScene();
        return nullptr;
    }
    return scene;
}

// Asks for the options first and the file second, so each can be cancelled on its own. The focus
// returns to the scene on the exits after the selection check.
void MainWindow::export3DViewMesh()
{
    bool camera = false;
    D3D11SceneWidget *scene = viewMeshLensScene(&camera);
    if (!scene)
        return;
    ViewMeshExportOptions options = loadViewMeshExportOptions();
    const QString title = camera ? tr("Export Camera View Mesh") : tr("Export Projector View Mesh");
    if (!askViewMeshOptions(this, title, QString(), QString(), options)) {
        focusActive3DScene();
        return;
    }
    // Kept at once: a cancelled save dialog or a failed export keeps the new choice.
    saveViewMeshExportOptions(options);

    const QString folder = threeDViewExportStartFolder();
    // A named object gives its name plus "_view_mesh", so "Left" suggests "Left_view_mesh.obj"; an
    // unnamed camera suggests "camera_view_mesh.obj". The name is cleaned before it joins the
    // path, because object names are free text.
    const QString name = scene->currentObjectName().trimmed();
    const QString base = sanitizeExportBaseName(
        name.isEmpty() ? (camera ? QStringLiteral("camera_view_mesh") : QStringLiteral("projector_view_mesh"))
                       : QStringLiteral("%1_view_mesh").arg(name));
    QString path = QFileDialog::getSaveFileName(this, title, QDir(folder).filePath(base + QStringLiteral(".obj")),
                                                tr("Wavefront OBJ (*.obj)"));
    if (path.isEmpty()) {
        focusActive3DScene();
        return;
    }
    // The file dialog may return a name without its extension: "wall" becomes "wall.obj", while
    // "WALL.OBJ" stays as typed.
    if (!path.endsWith(QStringLiteral(".obj"), Qt::CaseInsensitive))
        path += QStringLiteral(".obj");
    // The same settings key as the UV table export, so the two commands share one remembered
    // folder.
    storeLastDirectory(kMeshFolderKey, QFileInfo(path).absolutePath());

    // Set after the options were saved, so this stays a property of the file export and does not
    // enter the stored choice.
    options.writeMaterialFile = true;
    QString error;
    if (scene->exportProjectorViewMesh(path, &error, options)) {
        statusBar()->showMessage(tr("Exported view mesh: %1").arg(QDir::toNativeSeparators(path)), kMeshStatusMs);
    } else {
        show3DFileWarning(tr("Export failed"), error.isEmpty() ? tr("Could not save view mesh OBJ file.") : error);
    }
    focusActive3DScene();
}

// With showDialog false it uses the stored options without asking, and a success appears only on
// the status bar; failures still open a box. The order is fixed: write the mesh, upload it, then
// announce it, so the server is told only about a file that has arrived.
void MainWindow::exportViewMeshToTarvolentServer(bool showDialog)
{
    bool camera = false;
    D3D11SceneWidget *scene = viewMeshLensScene(&camera);
    if (!scene)
        return;
    // The box shows a warp the server would not be told; the one in force is another.
    QSpinBox *warp = active3DView.selected.viewMeshWarpSpin;
    // Comes before the settings are applied, so a refused entry stops the command with the
    // object's endpoint unchanged. The focus goes to the box, not the scene, so that the entry can
    // be corrected.
    if (const QString refused = refusedEntryMessage(warp); !refused.isEmpty()) {
        show3DFileWarning(tr("Export View Mesh (Tarvolent)"), refused);
        warp->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The shortcut can fire while an address is still being typed, before editingFinished.
    // Applying the panel here brings that text into the object, and the endpoint is then read back
    // from the object.
    applyViewMeshSettingsToSelection();
    const TarvolentViewMeshSettings endpoint =
        normalizedViewMeshSettings(scene->currentProjectorViewMeshSettings(viewMeshSettingsFromPanel()));
    // The normalised endpoint always names 17779; the link carries that same port.
    const quint16 port = tarvolentLink.commandPort;
    const QString meshName = QStringLiteral("viewmesh.obj");

    ViewMeshExportOptions options = loadViewMeshExportOptions();
    // Only the OBJ is uploaded, so no material file is written for it.
    options.writeMaterialFile = false;
    if (showDialog) {
        const QString title =
            camera ? tr("Export Camera View Mesh (Tarvolent)") : tr("Export Projector View Mesh (Tarvolent)");
        // Tells the user the destination before anything is sent. The file name, address and port
        // are the ones the calls below use.
        const QString note = tr("Upload: %1 -> %2/viewmesh, then send viewmesh_update to TCP %3:%4.")
                                 .arg(meshName, endpoint.serverIp, endpoint.serverIp)
                                 .arg(port);
        // The doubled ampersand shows as a single one; a lone one would mark a keyboard shortcut
        // on the button.
        if (!askViewMeshOptions(this, title, note, tr("Export && Update"), options)) {
            focusActive3DScene();
            return;
        }
        saveViewMeshExportOptions(options);
    }

    // The folder and the mesh in it are deleted when this object goes out of scope, on every
    // return below. Nothing may use the path after the function ends.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        show3DFileWarning(tr("Export failed"), tr("Could not create a temporary view mesh folder."));
        focusActive3DScene();
        return;
    }
    const QString progressTitle = tr("Export View Mesh (Tarvolent)");
    // A range of 0 to 0 shows a busy bar, as the mesh export reports no steps here. The empty
    // button text leaves out Cancel while the mesh is being written.
    QProgressDialog progress(tr("Creating viewmesh.obj..."), QString(), 0, 0, this);
    progress.setWindowTitle(progressTitle);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // The dialog is reused for the upload and the announcement, so it must not close or reset
    // itself in between.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.show();
    QCoreApplication::processEvents();

    QString error;
    if (!scene->exportProjectorViewMesh(folder.filePath(meshName), &error, options)) {
        progress.close();
        show3DFileWarning(tr("Export failed"), error.isEmpty() ? tr("Could not save viewmesh.obj.") : error);
        focusActive3DScene();
        return;
    }

    // From here on the waits are on the network; the user may end them.
    const TarvolentLinkConfig link = cancellableBy(progress, tarvolentLink);
    // Does the whole cancelled exit, dialog, status line and focus, and answers true so the caller
    // only returns. False leaves everything as it was for the normal error report.
    const auto cancelled = [&] {
        if (!progress.wasCanceled())
            return false;
        progress.close();
        statusBar()->showMessage(tr("Export View Mesh (Tarvolent) cancelled."), kStatusMs);
        focusActive3DScene();
        return true;
    };
    QStringList uploaded;
    for (const QString &file : {meshName}) {
        const QString path = folder.filePath(file);
        if (!QFileInfo::exists(path))
            continue;
        progress.setLabelText(tr("Uploading %1 to Tarvolent Server...").arg(file));
        QCoreApplication::processEvents();
        QString uploadError;
        if (!uploadFileToTarvolentServer(endpoint.serverIp, port, QStringLiteral("server_upload"),
                                         QStringLiteral("viewmesh"), path, &uploadError, link)) {
            // Only a failed upload asks about a cancel, so a wait the user ended does not also
            // produce a failure box.
            if (cancelled())
                return;
            progress.close();
            boxPlainText(this, QMessageBox::Warning, tr("Export View Mesh (Tarvolent) failed"),
                         uploadError.isEmpty() ? tr("Could not upload %1 to Tarvolent Server.").arg(file)
                                               : uploadError);
            focusActive3DScene();
            return;
        }
        uploaded << file;
    }

    progress.setLabelText(tr("Sending viewmesh_update by TCP..."));
    QCoreApplication::processEvents();
    QString updateError;
    // Uses the same port and link as the upload, and passes on the player address and warp from
    // the object's endpoint.
    const bool updated = sendTarvolentServerViewMeshUpdate(endpoint.serverIp, port, endpoint.playerIp, endpoint.warp,
                                                           &updateError, link);
    // The send result is tested first because cancelled() has side effects and must not run when
    // the announcement went out.
    if (!updated && cancelled())
        return;
    progress.close();
    statusBar()->showMessage(tr("Uploaded viewmesh.obj to %1/viewmesh").arg(endpoint.serverIp), kMeshStatusMs);
    const QString names = uploaded.isEmpty() ? meshName : uploaded.join(QStringLiteral(", "));
    // The mesh is on the server even when the announcement fails, so the text reports both halves.
    // This warning appears in the quiet export as well; the success box belongs to the dialog
    // version.
    if (!updated) {
        boxPlainText(this, QMessageBox::Warning, progressTitle,
                     tr("Uploaded %1 to %2/viewmesh, but could not send viewmesh_update:\n%3")
                         .arg(names, endpoint.serverIp, updateError));
    } else if (showDialog) {
        boxPlainText(this, QMessageBox::Information, progressTitle,
                     tr("Uploaded %1 to %2/viewmesh and sent viewmesh_update to TCP %3:%4.")
                         .arg(names, endpoint.serverIp, endpoint.serverIp)
                         .arg(port));
    }
    focusActive3DScene();
}

// Connects one page's controls. The widget pointers are read from the active view during this
// call, so that view must already describe the page being connected.
void MainWindow::connect3DViewMeshCommands(ThreeDViewTab *page)
{
    // The connections belong to the window and can outlive the page; the guard makes a late signal
    // do nothing.
    const QPointer<ThreeDViewTab> guard(page);
    const ThreeDViewSelectedObjectWidgets &s = active3DView.selected;
    // Skips a button the panel does not have. Each connection holds its own copy of the command,
    // so the local lambdas may go out of scope afterwards.
    const auto onClick = [this, guard](QPushButton *button, const std::function<void()> &command) {
        if (!button)
            return;
        connect(button, &QPushButton::clicked, this, [this, guard, command] {
            if (!guard)
                return;
            // The commands read the active view, so the clicked button's page is made active
            // first. In the other order, a click could export from a different tab.
            activate3DViewTab(guard);
            command();
        });
    };
    onClick(s.exportViewMeshButton, [this] { export3DViewMesh(); });
    onClick(s.exportViewMeshToServerButton, [this] { exportViewMeshToTarvolentServer(true); });
    // -1 names no projector, so the UV table command picks the current or first visible one, and
    // the null parent puts its dialogs on the main window.
    onClick(s.exportCameraUvLutButton, [this] { exportProjectorCameraUvLut(-1, nullptr); });

    // Makes the page active before applying, for the same reason as the buttons: the endpoint is
    // read from the active panel and written to the active scene's selection.
    const auto applyEndpoint = [this, guard] {
        if (!guard)
            return;
        activate3DViewTab(guard);
        applyViewMeshSettingsToSelection();
    };
    // Addresses are applied when editing ends, by Enter or loss of focus, so a half-typed address
    // is not stored at each key. The warp box below applies each change of value.
    for (QLineEdit *edit : {s.viewMeshServerAddressEdit, s.viewMeshPlayerAddressEdit}) {
        if (edit)
            connect(edit, &QLineEdit::editingFinished, this, applyEndpoint);
    }
    if (QSpinBox *warp = s.viewMeshWarpSpin)
        connect(warp, &QSpinBox::valueChanged, this, applyEndpoint);

    // The quiet export: no options dialog, only its warnings when something fails.
    add3DViewShortcut(page, QKeySequence(QStringLiteral("Ctrl+Shift+M")), page, Qt::WindowShortcut, false,
                      [this] { exportViewMeshToTarvolentServer(false); });
}
