// File > Save Project As (with Resources), Export Project ZIP and Export Portable ZIP: the
// open project together with the files it refers to, as a folder, a bundle or a package
// that runs on its own.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/RecentProjects.h"
#include "app/ThreeDViewTab.h"
#include "canvas/CanvasTab.h"
#include "guidetab/GuideTab.h"
#include "project/PackageFiles.h"
#include "project/ProjectResources.h"
#include "project/ZipRunner.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneDocumentState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStatusBar>

namespace {

// Gathers the open project and the files it refers to, either by saving it beside a folder of
// copies or by packing both into a ZIP. The save command changes the live tabs so that they use
// the copies, then saves them. The two exports instead work on a record taken from the window, so
// the open tabs keep their paths. In both exports the order is fixed: copy the resources into
// "source", make the record's paths relative to the new project file, write that file, then
// compress the folder.
const QString kPackageShareKey = QStringLiteral("paths/sharePackageDirectory");
// The stamp has a resolution of one second, so two exports in the same second get the same stamp;
// freshExportFolderPath adds a number for that case.
const QString kStampFormat = QStringLiteral("yyyyMMdd_HHmmss");

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The wait cursor while files are copied; messages are shown with the normal cursor.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Covers the ways out that show no message, and does nothing when release() has already run.
    ~WaitCursor() { release(); }
    // Qt keeps override cursors on a stack, so a second restore would take off a cursor set by
    // someone else. The flag makes repeated calls harmless.
    void release()
    {
        if (m_active)
            QApplication::restoreOverrideCursor();
        m_active = false;
    }
    // A copy would carry its own m_active and restore the cursor a second time.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_active = true;
};

// Returns the chosen path, or an empty string when the user cancels; callers treat empty as a
// quiet stop.
QString realSavePackageDialog(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                              const QString &proposedName)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt adds the default suffix just when the typed name has none, so "plan.txt" comes back
    // unchanged and withZipSuffix has to complete it.
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    // The replace question is our own, after the suffix rule.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

// Looks at the last suffix alone, in any letter case: "plan.ZIP" is kept, while "plan.v2" becomes
// "plan.v2.zip".
QString withZipSuffix(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0
               ? path
               : path + QStringLiteral(".zip");
}

// "<base>_export_<stamp>", or with _1, _2, ... while a folder of that name exists.
QString freshExportFolderPath(const QString &folder, const QString &baseName)
{
    // The name must not exist yet, because exportProjectZip deletes the whole folder when it ends.
    // If "roof_export_<stamp>" is taken, "roof_export_<stamp>_1" is tried next, then "_2", until
    // one is free.
    const QDir parent(folder);
    const QString stamp = QDateTime::currentDateTime().toString(kStampFormat);
    QString candidate = parent.filePath(QStringLiteral("%1_export_%2").arg(baseName, stamp));
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = parent.filePath(QStringLiteral("%1_export_%2_%3").arg(baseName, stamp).arg(n));
    return candidate;
}

// Narrower than projectDocumentHasContent: a project with nothing but lidar tabs counts as empty
// here, though the two ZIP exports accept it.
bool hasGuideCanvasOrView(const WindowProject &project)
{
    return !project.document.guides.isEmpty() || !project.document.canvasTabs.isEmpty() || !project.views.isEmpty();
}

// Each part begins with its own blank line, so callers append the result directly; it is empty
// when nothing was copied and nothing is missing.
QString resourceLines(const PackageResourceStats &stats)
{
    QString text;
    if (stats.copiedCount > 0)
        text += MainWindow::tr("\n\nExternal resources copied: %1").arg(stats.copiedCount);
    if (!stats.missingFiles.isEmpty())
        text += MainWindow::tr("\n\nMissing external resources:\n%1").arg(stats.missingFiles.join(QLatin1Char('\n')));
    return text;
}

// Names the files that failed when there are such; the general error text stands in when the copy
// stopped without listing one.
QString copyFailureText(const PackageResourceStats &stats, const QString &error)
{
    return MainWindow::tr("Could not copy external resource files:\n%1")
        .arg(stats.failedFiles.isEmpty() ? error : stats.failedFiles.join(QLatin1Char('\n')));
}

} // namespace

// Copies the files that the open tabs refer to into the folder and points the tabs at the copies.
// It returns false just when the folder cannot be prepared, before a tab is touched. Trouble with
// single files does not change the return value; the caller learns of it from the result.
bool MainWindow::collectExternalResourcesToDirectory(const QString &folder, const QString &title,
                                                     ResourceCollectionResult *result)
{
    // Reset first, so a caller that gets false does not read values left from an earlier run.
    if (result)
        *result = ResourceCollectionResult();
    QString error;
    if (!prepareResourceFolder(folder, &error)) {
        showProjectWarning(title, error);
        return false;
    }
    // One run for every tab, so a file several tabs refer to is copied once.
    ResourceCollectionRun run(folder, ResourceCollectionRun::Form::OpenProject);
    for (GuideTab *tab : guideTabs()) {
        // The run edits a copy of the settings, and the tab gets it back only if a path changed,
        // which spares untouched guides a rebuild.
        GuideSettings settings = tab->settings();
        if (run.collectGuideResources(settings))
            tab->applySettings(settings, true);
    }
    for (CanvasTab *tab : canvasTabs()) {
        CanvasTabSettings settings = tab->settings(guideIndexMapping());
        bool changed = false;
        // The call stands left of the "or" on purpose. With the operands swapped, the first
        // changed picture would short-circuit the rest and leave their files uncopied.
        for (CanvasObjectSettings &object : settings.objects) {
            if (!object.imageFilePath.isEmpty())
                changed = run.collectReference(object.imageFilePath, canvasImageObjectKindLabel()) || changed;
        }
        if (changed)
            tab->applySettings(settings);
    }
    // Live views: the scene's own records, put back only when a reference moved.
    bool viewChanged = false;
    for (ThreeDViewTab *tab : std::as_const(threeDViewTabs)) {
        // A tab without a scene widget has no records to capture and is passed over.
        D3D11SceneWidget *scene = tab ? tab->state()->sceneWidget : nullptr;
        if (!scene)
            continue;
        D3D11SceneWidget::DocumentState state = scene->captureDocumentState();
        if (collectSceneDocumentResources(run, state)) {
            scene->applyDocumentState(state);
            viewChanged = true;
        }
    }
    // The records of a project still being opened, whose tabs do not exist yet.
    bool pendingChanged = false;
    // As with the canvas pictures, the call comes before the flag so that each pending view is
    // collected even after one has changed.
    for (Guide3DViewSettings &view : pendingThreeDViewSettingsList)
        pendingChanged = collect3DViewSettingsResources(run, view) || pendingChanged;
    // The single pending record is a separate copy of the first list entry, so it holds paths of
    // its own that need collecting too.
    if (hasPendingThreeDViewSettings)
        pendingChanged = collect3DViewSettingsResources(run, pendingThreeDViewSettings) || pendingChanged;
    // Brings the single record back in step with the head of the list, as loadProject sets the two
    // up, and takes the valid flag from it again.
    if (pendingChanged && !pendingThreeDViewSettingsList.isEmpty()) {
        pendingThreeDViewSettings = pendingThreeDViewSettingsList.constFirst();
        hasPendingThreeDViewSettings = pendingThreeDViewSettings.valid;
    }
    // Applying the records rebuilt the objects; the panel shows the new paths.
    if (viewChanged) {
        update3DObjectList();
        updateSelectedObjectPanel();
    }
    run.fillResult(result);
    return true;
}

// Asks for the target first, because the resource folder lies beside the chosen file; a cancel
// there leaves the tabs as they were. Collecting comes before saving so that the written project
// already refers to the copies.
void MainWindow::saveProjectAsWithResources()
{
    const QString title = tr("Save Project As (with Resources)");
    if (!hasGuideCanvasOrView(projectDocumentOfWindow(*this))) {
        showProjectWarning(title, tr("No project data to save."));
        return;
    }
    const QString path = askSaveProjectPath();
    if (path.isEmpty())
        return;
    // For a project saved as "work/roof.tvp" the copies go to "work/source".
    const QString resourceFolder = QFileInfo(path).absoluteDir().filePath(QStringLiteral("source"));
    ResourceCollectionResult collected;
    if (!collectExternalResourcesToDirectory(resourceFolder, title, &collected))
        return;
    if (!saveProjectToPath(path, false))
        return;

    const QString text = tr("Project saved:\n%1\n\n%2").arg(nativePath(QFileInfo(projectFilePath).absoluteFilePath()),
                                                            collected.text);
    // Problems with single resources do not stop the save; they turn the closing message into a
    // warning.
    if (collected.hasProblems)
        showProjectWarning(title, text);
    else
        showProjectCompletion(title, text);
}

// Builds the bundle in a temporary folder beside the target ZIP and compresses that. The folder is
// removed on each way out after it has been created, whether or not the export worked.
void MainWindow::exportProjectZip()
{
    // A record held by value: the path changes below stay in it and do not reach the open tabs.
    WindowProject project = projectDocumentOfWindow(*this);
    if (!projectDocumentHasContent(project)) {
        showProjectWarning(tr("Export Project ZIP"), tr("No project data to export."));
        return;
    }
    const bool hasPath = projectHasFile && !projectFilePath.isEmpty();
    const QString baseName = hasPath ? packageBaseName(projectFilePath, QStringLiteral("TarvolentGuideSettings"))
                                     : sanitizeBackupBaseName(QStringLiteral("TarvolentGuideSettings"));
    // A saved project suggests its own folder; an unsaved one suggests the folder of the last
    // package, with the general dialog folder as the fallback.
    const QString startFolder = hasPath ? QFileInfo(projectFilePath).absolutePath()
                                        : lastDirectory(kPackageShareKey, fileDialogStartDirectory());

    const QString caption = tr("Export Project ZIP");
    const QString filter = tr("Tarvolent Guide Project ZIP (*.zip)");
    const QString proposed = baseName + QStringLiteral(".zip");
    // When chooseSavePackageFile is set it takes the place of the real dialog, with the same
    // arguments and the same meaning of an empty answer.
    const QString chosen = chooseSavePackageFile ? chooseSavePackageFile(caption, startFolder, filter, proposed)
                                                 : realSavePackageDialog(this, caption, startFolder, filter, proposed);
    if (chosen.isEmpty())
        return;
    // The suffix is settled before the existence test below, so the replace question is about the
    // file that will really be written.
    const QString zipPath = QFileInfo(withZipSuffix(chosen)).absoluteFilePath();
    const QString zipFolder = QFileInfo(zipPath).absolutePath();
    storeLastDirectory(kPackageShareKey, zipFolder);

    const QString title = tr("Export Project Bundle");
    if (QFileInfo::exists(zipPath) && !askReplaceExisting(title, nativePath(zipPath)))
        return;

    // Placed in the ZIP's own folder under an unused name, so the cleanup cannot remove a folder
    // that was there before.
    const QString packageFolder = freshExportFolderPath(zipFolder, baseName);
    if (!QDir().mkpath(packageFolder)) {
        showProjectWarning(title, tr("Could not create export folder:\n%1").arg(nativePath(packageFolder)));
        return;
    }
    // Declared before every message below, so the folder goes only after the last one closed.
    const auto removePackageFolder = qScopeGuard([packageFolder] { QDir(packageFolder).removeRecursively(); });
    WaitCursor waitCursor;

    const QString sourceFolder = QDir(packageFolder).filePath(QStringLiteral("source"));
    if (!QDir().mkpath(sourceFolder)) {
        waitCursor.release();
        showProjectWarning(title, tr("Could not create source folder:\n%1").arg(nativePath(sourceFolder)));
        return;
    }
    PackageResourceStats stats;
    QString error;
    if (!copyPackageResources(sourceFolder, project.document.guides, &stats, &error,
                              projectRecordReferences(project))) {
        waitCursor.release();
        showProjectWarning(title, copyFailureText(stats, error));
        return;
    }
    const QString projectFile = QDir(packageFolder).filePath(baseName + QStringLiteral(".tvp"));
    // Must come after the copy and before the write: the file stores the paths as this step leaves
    // them, relative to the project file inside the package folder.
    relativizeProjectFilePaths(project.document.guides, projectFile, projectRecordReferences(project));
    if (!writeProjectFile(fileDocumentOf(project), projectFile, &error)) {
        waitCursor.release();
        showProjectWarning(title, tr("Could not save project file:\n%1").arg(error));
        return;
    }
    // The wait cursor covers the copying and writing alone; compression and the messages after it
    // run with the normal one.
    waitCursor.release();

    if (!compressFolderToZip(packageFolder, zipPath, this, &error, title, false)) {
        showProjectWarning(title, error);
        return;
    }

    const QString text = tr("Project ZIP exported:\n%1\n\nIncluded:\n%2\nsource")
                             .arg(nativePath(zipPath), QFileInfo(projectFile).fileName())
                         + resourceLines(stats);
    statusBar()->showMessage(tr("Project ZIP exported: %1").arg(QFileInfo(zipPath).fileName()),
                             kProjectStatusMessageMs);
    // Missing resources do not stop the export. The ZIP exists, but the report becomes a warning
    // that lists them.
    if (!stats.missingFiles.isEmpty())
        showProjectWarning(title, text);
    else
        showProjectCompletion(title, text);
}

// Puts the program's files, the resources and the project into one folder and compresses it.
// Unlike the project bundle, the folder has a fixed name, so one from before may be in the way and
// the user is asked about it. It is removed after the compression has succeeded.
void MainWindow::exportPortableZip()
{
    const QString title = tr("Export Portable ZIP");
    WindowProject project = projectDocumentOfWindow(*this);
    if (!projectDocumentHasContent(project)) {
        showProjectWarning(title, tr("No project data to package."));
        return;
    }
    const bool hasPath = projectHasFile && !projectFilePath.isEmpty();
    const QString baseName = hasPath ? packageBaseName(projectFilePath, QStringLiteral("Project"))
                                     : sanitizeBackupBaseName(QStringLiteral("Project"));
    // The folder carries no stamp, the proposed ZIP does: a base name of "roof" gives the folder
    // "TarvolentGuide_roof" and the file "TarvolentGuide_roof_<stamp>.zip".
    const QString packageName = QStringLiteral("TarvolentGuide_%1").arg(baseName);
    const QString proposed = QStringLiteral("%1_%2.zip")
                                 .arg(packageName, QDateTime::currentDateTime().toString(kStampFormat));
    const QString startFolder = hasPath ? QFileInfo(projectFilePath).absolutePath()
                                        : lastDirectory(kPackageShareKey, fileDialogStartDirectory());

    const QString filter = tr("ZIP Archive (*.zip)");
    const QString chosen = chooseSavePackageFile ? chooseSavePackageFile(title, startFolder, filter, proposed)
                                                 : realSavePackageDialog(this, title, startFolder, filter, proposed);
    if (chosen.isEmpty())
        return;
    const QString zipPath = QFileInfo(withZipSuffix(chosen)).absoluteFilePath();
    const QString zipFolder = QFileInfo(zipPath).absolutePath();
    storeLastDirectory(kPackageShareKey, zipFolder);

    const QString packageFolder = QDir(zipFolder).filePath(packageName);
    // A folder left here would mix its old files with the new package, so it is replaced as a
    // whole or the export stops.
    if (QFileInfo::exists(packageFolder)) {
        if (!askReplaceExisting(title, nativePath(packageFolder)))
            return;
        if (!QDir(packageFolder).removeRecursively()) {
            showProjectWarning(title, tr("Could not remove existing package folder:\n%1").arg(nativePath(packageFolder)));
            return;
        }
    }
    if (QFileInfo::exists(zipPath) && !askReplaceExisting(title, nativePath(zipPath)))
        return;

    WaitCursor waitCursor;
    // packageApplicationFolder, when set, names another folder to take the program from; otherwise
    // it is that of the running executable.
    const QString applicationFolder =
        packageApplicationFolder ? packageApplicationFolder() : QCoreApplication::applicationDirPath();
    QString error;
    if (!copyApplicationFiles(applicationFolder, packageFolder, &error)) {
        waitCursor.release();
        showProjectWarning(title, error);
        return;
    }
    PackageResourceStats stats;
    if (!copyPackageResources(QDir(packageFolder).filePath(QStringLiteral("source")), project.document.guides, &stats,
                              &error, projectRecordReferences(project))) {
        waitCursor.release();
        showProjectWarning(title, copyFailureText(stats, error));
        return;
    }
    // startupSampleProjectPath looks for this name beside the executable before anywhere else, so
    // the packaged program finds the exported project there when it starts.
    const QString projectFile = QDir(packageFolder).filePath(QStringLiteral("sample.tvp"));
    relativizeProjectFilePaths(project.document.guides, projectFile, projectRecordReferences(project));
    if (!writeProjectFile(fileDocumentOf(project), projectFile, &error)) {
        waitCursor.release();
        showProjectWarning(title, tr("Could not save sample.tvp:\n%1").arg(error));
        return;
    }
    // The folder is deleted further down, so an entry for this path in the recent list would lead
    // nowhere.
    forgetRecentProjectFile(projectFile);
    updateRecentProjectsMenu();
    waitCursor.release();

    if (!compressFolderToZip(packageFolder, zipPath, this, &error, title, true)) {
        showProjectWarning(title, error);
        return;
    }
    // By now the ZIP is complete, so a folder that cannot be removed does not make the export
    // fail; the note is added to the report and makes it a warning.
    QString note;
    if (!QDir(packageFolder).removeRecursively())
        note = tr("Could not remove generated package folder:\n%1").arg(nativePath(packageFolder));

    // The package carries the program, not the system libraries it links.
    QString text = tr("Portable ZIP exported:\n%1").arg(nativePath(zipPath)) + resourceLines(stats)
                   + QStringLiteral("\n\n")
                   + tr("The package runs where Qt 6.4 or later, FFmpeg, libzip and Mesa are installed; "
                        "it does not carry them.");
    if (!note.isEmpty())
        text += QStringLiteral("\n\n%1").arg(note);
    statusBar()->showMessage(tr("Portable ZIP exported: %1").arg(QFileInfo(zipPath).fileName()),
                             kProjectStatusMessageMs);
    if (!stats.missingFiles.isEmpty() || !note.isEmpty())
        showProjectWarning(title, text);
    else
        showProjectCompletion(title, text);
}
