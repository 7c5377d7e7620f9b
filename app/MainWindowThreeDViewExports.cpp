// The 3D view's export commands: the dialog work around the scene's writers (start folder,
// default name from the view title, suffix, remembered folder) and the report of the result.
#include "app/MainWindow.h"

#include "app/RecentProjects.h"
#include "app/ThreeDViewTab.h"
#include "export3d/MayaSceneExport.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>

#include <functional>

namespace {

constexpr int kExportNoticeMs = 3500;
const char *const kExportFolderKey = "paths/3dViewExportDirectory";

struct ExportDialog {
    QString title;
    QString filter;
    QString fileName;         // proposed in the start folder
    QStringList keptSuffixes; // compared without letter case
    QString appendedSuffix;
};

using SceneWriter = std::function<bool(D3D11SceneWidget *, const QString &, QString *)>;

QString withSuffix(const QString &path, const ExportDialog &dialog)
{
    for (const QString &suffix : dialog.keptSuffixes)
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            return path;
    return path + dialog.appendedSuffix;
}

// The chosen path with its suffix, its folder remembered before anything is written;
// empty after Cancel, which stores nothing.
QString chooseExportPath(MainWindow *window, const ExportDialog &dialog)
{
    const QString start = window->threeDViewExportStartFolder();
    const QString chosen =
        QFileDialog::getSaveFileName(window, dialog.title, QDir(start).filePath(dialog.fileName), dialog.filter);
    if (chosen.isEmpty())
        return QString();
    const QString path = withSuffix(chosen, dialog);
    storeLastDirectory(QString::fromLatin1(kExportFolderKey), QFileInfo(path).absolutePath());
    return path;
}

QString viewBaseName(const MainWindow &window)
{
    const QLineEdit *title = window.active3DView.panel.titleEdit;
    return sanitizeExportBaseName(title ? title->text() : QStringLiteral("3d_view"));
}

void runSceneExport(MainWindow *window, const ExportDialog &dialog, const SceneWriter &writer,
                    const QString &successText, const QString &fallbackError)
{
    D3D11SceneWidget *scene = window->active3DView.sceneWidget;
    const QString path = chooseExportPath(window, dialog);
    if (!path.isEmpty()) {
        QString error;
        if (writer(scene, path, &error))
            window->statusBar()->showMessage(successText.arg(QDir::toNativeSeparators(path)), kExportNoticeMs);
        else
            QMessageBox::warning(window, MainWindow::tr("Export failed"), error.isEmpty() ? fallbackError : error,
                                 QMessageBox::Ok);
    }
    scene->setFocus(Qt::OtherFocusReason);
}

ExportDialog viewDialog(const MainWindow &window, const QString &title, const QString &filter, const QString &suffix)
{
    return {title, filter, viewBaseName(window) + suffix, {suffix}, suffix};
}

} // namespace

void MainWindow::export3DViewDxf()
{
    if (!active3DView.sceneWidget)
        return;
    runSceneExport(this, viewDialog(*this, tr("Export 3D View DXF for AutoCAD"), tr("AutoCAD DXF (*.dxf)"), ".dxf"),
                   [](D3D11SceneWidget *scene, const QString &path, QString *error) { return scene->exportDxf(path, error); },
                   tr("Exported AutoCAD DXF: %1"), tr("Could not save AutoCAD DXF file."));
}

void MainWindow::export3DViewFbx()
{
    if (!active3DView.sceneWidget)
        return;
    runSceneExport(this, viewDialog(*this, tr("Export 3D View FBX"), tr("Autodesk FBX (*.fbx)"), ".fbx"),
                   [](D3D11SceneWidget *scene, const QString &path, QString *error) { return scene->exportFbx(path, error); },
                   tr("Exported 3D View FBX: %1"), tr("Could not save 3D View FBX file."));
}

void MainWindow::export3DViewObj()
{
    if (!active3DView.sceneWidget)
        return;
    runSceneExport(this, viewDialog(*this, tr("Export 3D View OBJ"), tr("Wavefront OBJ (*.obj)"), ".obj"),
                   [](D3D11SceneWidget *scene, const QString &path, QString *error) {
                       return scene->exportObjPackage(path, error, false, false, false, false, {});
                   },
                   tr("Exported 3D View OBJ: %1"), tr("Could not save 3D View OBJ file."));
}

void MainWindow::export3DViewUsd()
{
    if (!active3DView.sceneWidget)
        return;
    // USDA text whatever the suffix; ".usd" is a USD name too.
    const ExportDialog dialog{tr("Export 3D View USD"), tr("Universal Scene Description (*.usda *.usd)"),
                              viewBaseName(*this) + QStringLiteral(".usda"),
                              {QStringLiteral(".usda"), QStringLiteral(".usd")}, QStringLiteral(".usda")};
    runSceneExport(this, dialog,
                   [](D3D11SceneWidget *scene, const QString &path, QString *error) { return scene->exportUsda(path, error); },
                   tr("Exported 3D View USD: %1"), tr("Could not save 3D View USD file."));
}

void MainWindow::exportSelected3DObjectObj()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene)
        return;
    const std::vector<int> selection = scene->selectedObjectIndices();
    if (selection.empty()) {
        QMessageBox::warning(this, tr("Export failed"), tr("No 3D object is selected."), QMessageBox::Ok);
        scene->setFocus(Qt::OtherFocusReason);
        return;
    }
    QString name;
    if (selection.size() == 1) {
        name = scene->currentObjectName();
    } else {
        const QLineEdit *title = active3DView.panel.titleEdit;
        name = QStringLiteral("%1_selected").arg(title ? title->text() : QStringLiteral("3d_view"));
    }
    if (name.isEmpty())
        name = QStringLiteral("selected_object");
    const ExportDialog dialog{tr("Export Selected OBJ"), tr("Wavefront OBJ (*.obj)"),
                              sanitizeExportBaseName(name) + QStringLiteral(".obj"), {QStringLiteral(".obj")},
                              QStringLiteral(".obj")};
    runSceneExport(this, dialog,
                   [](D3D11SceneWidget *view, const QString &path, QString *error) {
                       return view->exportObjPackage(path, error, true, false, false, false, {});
                   },
                   tr("Exported selected OBJ: %1"), tr("Could not save selected OBJ file."));
}

void MainWindow::export3DViewPng()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene)
        return;
    // The view as it is now, before a dialog covers it.
    const QImage image = scene->captureImage(true);
    if (image.isNull()) {
        QMessageBox::warning(this, tr("Export failed"), tr("3D View image could not be captured."), QMessageBox::Ok);
        return;
    }
    const QString path = chooseExportPath(
        this, viewDialog(*this, tr("Export 3D View PNG"), tr("PNG Image (*.png)"), QStringLiteral(".png")));
    if (path.isEmpty()) {
        scene->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Through a save file, so that a failed write leaves an earlier picture whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        file.cancelWriting();
        QMessageBox::warning(this, tr("Export failed"),
                             tr("Could not save 3D View PNG file:\n%1").arg(QDir::toNativeSeparators(path)),
                             QMessageBox::Ok);
        return;
    }
    statusBar()->showMessage(tr("Exported 3D View PNG: %1").arg(QDir::toNativeSeparators(path)), kExportNoticeMs);
    scene->setFocus(Qt::OtherFocusReason);
}

void MainWindow::export3DProjectorScene()
{
    D3D11SceneWidget *scene = active3DView.sceneWidget;
    if (!scene)
        return;
    const bool camera = scene->isCurrentCamera();
    if (!camera && !scene->isCurrentProjector()) {
        QMessageBox::warning(this, tr("Export failed"), tr("Select a projector or camera object first."),
                             QMessageBox::Ok);
        scene->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString objectName = scene->currentObjectName().trimmed();
    const QString kind = camera ? QStringLiteral("camera") : QStringLiteral("projector");
    const QString base = sanitizeExportBaseName(objectName.isEmpty() ? kind + QStringLiteral("_scene")
                                                                     : QStringLiteral("%1_%2_scene").arg(objectName, kind));
    const QString start = threeDViewExportStartFolder();
    QString path = QFileDialog::getSaveFileName(this, camera ? tr("Export Camera Scene") : tr("Export Projector Scene"),
                                                QDir(start).filePath(base + QStringLiteral(".ma")),
                                                tr("Maya ASCII (*.ma)"));
    if (path.isEmpty()) {
        scene->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QFileInfo chosen(path);
    if (!path.endsWith(QLatin1String(".ma"), Qt::CaseInsensitive)) {
        // Another suffix is replaced: scene.txt becomes scene.ma.
        path = chosen.suffix().isEmpty() ? path + QStringLiteral(".ma")
                                         : QDir(chosen.absolutePath()).filePath(chosen.completeBaseName() + QStringLiteral(".ma"));
    }
    storeLastDirectory(QString::fromLatin1(kExportFolderKey), QFileInfo(path).absolutePath());
    QString error;
    MayaSceneExportOptions options;
    options.includeSceneObj = true;
    options.includeFrustumCurves = true;
    if (scene->exportProjectorMayaScene(path, &error, options))
        statusBar()->showMessage(tr("Exported projector/camera scene: %1").arg(QDir::toNativeSeparators(path)),
                                 kExportNoticeMs);
    else
        QMessageBox::warning(this, tr("Export failed"),
                             error.isEmpty() ? tr("Could not save projector/camera scene file.") : error, QMessageBox::Ok);
    scene->setFocus(Qt::OtherFocusReason);
}

void MainWindow::connect3DViewExportCommands(ThreeDViewTab *page)
{
    const QPointer<ThreeDViewTab> guard(page);
    const ThreeDViewPanelWidgets &w = active3DView.panel;
    const struct {
        QPushButton *button;
        void (MainWindow::*command)();
    } commands[] = {
        {w.exportPngButton, &MainWindow::export3DViewPng},
        {w.exportObjButton, &MainWindow::export3DViewObj},
        {w.exportDxfButton, &MainWindow::export3DViewDxf},
        {w.exportFbxButton, &MainWindow::export3DViewFbx},
        {w.exportUsdButton, &MainWindow::export3DViewUsd},
        {w.exportSelectedObjButton, &MainWindow::exportSelected3DObjectObj},
        {active3DView.selected.exportProjectorSceneButton, &MainWindow::export3DProjectorScene},
    };
    for (const auto &entry : commands) {
        if (!entry.button)
            continue;
        const auto command = entry.command;
        connect(entry.button, &QPushButton::clicked, this, [this, guard, command] {
            if (!guard)
                return;
            activate3DViewTab(guard);
            (this->*command)();
        });
    }
}
