// File > Import Project Bundle and dropped ZIP files: the project file inside the archive
// is chosen before anything is unpacked, the archive goes into a folder of its own inside
// the chosen one, and the unpacked project is opened as File > Open would.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/RecentProjects.h"
#include "project/PackageFiles.h"
#include "project/ZipRunner.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

namespace {

const QString kShareKey = QStringLiteral("paths/sharePackageDirectory");
const QString kImportKey = QStringLiteral("paths/projectBundleImportDirectory");

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

void MainWindow::promptImportProjectBundle()
{
    const QString title = tr("Import Project Bundle");
    const QString folder = lastDirectory(kShareKey, fileDialogStartDirectory());
    const QString filter = tr("Tarvolent Guide Project Bundle (*.zip)");
    const QString path = chooseOpenProjectFile ? chooseOpenProjectFile(title, folder, filter)
                                               : QFileDialog::getOpenFileName(this, title, folder, filter);
    if (!path.isEmpty())
        importProjectBundle(path);
}

bool MainWindow::importProjectBundle(const QString &zipPath)
{
    const QString title = tr("Import Project Bundle");
    const QFileInfo archive(zipPath);
    if (!archive.isFile()) {
        showProjectWarning(title, tr("Project bundle file not found:\n%1").arg(native(zipPath)));
        return false;
    }
    if (archive.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) != 0) {
        showProjectWarning(title, tr("Selected file is not a ZIP project bundle:\n%1").arg(native(zipPath)));
        return false;
    }
    storeLastDirectory(kShareKey, archive.absolutePath());

    const QString start = lastDirectory(kImportKey, archive.absolutePath());
    const QString chosen = chooseBundleImportFolder
                               ? chooseBundleImportFolder(start)
                               : QFileDialog::getExistingDirectory(this, tr("Choose Import Folder"), start,
                                                                   QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    storeLastDirectory(kImportKey, chosen);

    QString error;
    const QString entry = findBundleProjectEntry(archive.absoluteFilePath(), &error);
    if (entry.isEmpty()) {
        showProjectWarning(title, !error.isEmpty()
                                      ? error
                                      : tr("No project file was found in the selected project bundle:\n%1")
                                            .arg(native(zipPath)));
        return false;
    }

    // Asked once the archive is known to hold a project, and before anything is unpacked,
    // so that Cancel leaves both the project and the disk as they were.
    if (!maybeSaveBeforeOpenProject())
        return false;

    // A folder of its own: files already in the chosen folder are never overwritten.
    const QString root = freshBundleFolderPath(chosen, archive.absoluteFilePath());
    if (!extractZipArchive(archive.absoluteFilePath(), root, this, &error)) {
        // The folder did not exist before this import, so nothing of the user's is in it.
        QDir(root).removeRecursively();
        showProjectWarning(title, error);
        return false;
    }

    const QString projectPath = bundleEntryPath(root, entry);
    if (projectPath.isEmpty() || !QFileInfo(projectPath).isFile()) {
        showProjectWarning(title,
                           tr("The project file listed in the bundle was not extracted:\n%1").arg(native(projectPath)));
        return false;
    }
    if (!loadProject(projectPath, true))
        return false;

    statusBar()->showMessage(tr("Imported project bundle: %1").arg(archive.fileName()), kProjectStatusMessageMs);
    const QString text =
        tr("Project bundle imported:\n%1\n\nLoaded project:\n%2").arg(native(root), native(projectPath));
    showProjectCompletion(title, text);
    return true;
}
