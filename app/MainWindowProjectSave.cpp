// File > Save Project and Save Project As..., the Save As dialog, and the small modal
// message dialog the project commands share.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/RecentProjects.h"
#include "project/ProjectResources.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString kProjectSuffix = QStringLiteral("tvp");

QString withProjectSuffix(const QString &path)
{
    return path.endsWith(QStringLiteral(".tvp"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".tvp");
}

QString realSaveProjectFileDialog(QWidget *parent, const QString &folder, const QString &baseName)
{
    QFileDialog dialog(parent, MainWindow::tr("Save Tarvolent project"), folder,
                       MainWindow::tr("Tarvolent Guide Project (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The replace question is our own, after the extension rule.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(baseName);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

} // namespace

QString projectDisplayName(const QString &path)
{
    const QFileInfo file(path);
    const QString name = file.completeBaseName().trimmed();
    return name.isEmpty() ? file.fileName() : name;
}

void showInfoDialog(QWidget *parent, const QString &title, const QString &text)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setModal(true);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);
    auto *label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.exec();
}

void MainWindow::saveProject()
{
    if (projectHasFile && !projectFilePath.isEmpty())
        saveProjectToPath(projectFilePath, true);
    else
        saveProjectAs();
}

namespace {

// Steps shared by Save and Save As once the target is known: clipboard images into the
// "source" folder, references relative to the file, then the atomic write.
bool writeWindowProject(MainWindow &window, const QString &target, const QString &writeFailedText)
{
    WindowProject project = projectDocumentOfWindow(window);
    QString error;
    if (!copyClipboardImagesToSourceFolder(target, project.document.guides, &error,
                                           projectClipboardReferences(project))) {
        window.showProjectWarning(MainWindow::tr("Save failed"), error);
        return false;
    }
    relativizeProjectFilePaths(project.document.guides, target, projectRecordReferences(project));
    if (!writeProjectFile(fileDocumentOf(project), target, &error)) {
        window.showProjectWarning(MainWindow::tr("Save failed"), writeFailedText.arg(error));
        return false;
    }
    return true;
}

void becomeCurrentProject(MainWindow &window, const QString &path)
{
    window.projectFilePath = normalizedFilePath(path);
    window.projectHasFile = true;
    rememberProjectFile(window.projectFilePath);
    window.updateRecentProjectsMenu();
    window.updateWindowTitle();
    window.markProjectSaved();
    window.statusBar()->showMessage(MainWindow::tr("Saved project: %1").arg(projectDisplayName(window.projectFilePath)),
                                    kProjectStatusMessageMs);
}

} // namespace

bool MainWindow::saveProjectToPath(const QString &path, bool showCompletionDialog)
{
    if (!projectDocumentHasContent(projectDocumentOfWindow(*this))) {
        showProjectWarning(tr("Save failed"), tr("No guide settings to save."));
        return false;
    }
    const QString target = withProjectSuffix(path.trimmed());
    if (!writeWindowProject(*this, target, tr("Could not save project: %1")))
        return false;
    becomeCurrentProject(*this, target);
    if (showCompletionDialog) {
        // The whole file name: a name like "site.tgp" is saved as "site.tgp.tvp".
        showProjectCompletion(tr("Save"), tr("Save completed:\n%1").arg(QFileInfo(projectFilePath).fileName()));
    }
    return true;
}

void MainWindow::saveProjectAs()
{
    if (!projectDocumentHasContent(projectDocumentOfWindow(*this))) {
        showProjectWarning(tr("Save failed"), tr("There are no guide settings to save."));
        return;
    }
    const QString path = askSaveProjectPath();
    if (path.isEmpty())
        return;
    if (!writeWindowProject(*this, path, tr("Could not save the JSON file: %1")))
        return;
    becomeCurrentProject(*this, path);
}

QString MainWindow::askSaveProjectPath()
{
    QString suggested;
    if (!projectFilePath.isEmpty() && QFileInfo(projectFilePath).absoluteDir().exists())
        suggested = projectFilePath;
    else
        suggested = QDir(fileDialogStartDirectory()).filePath(QStringLiteral("TarvolentGuideSettings.tvp"));
    const QFileInfo suggestedFile(suggested);
    QString baseName = suggestedFile.completeBaseName().trimmed();
    if (baseName.isEmpty())
        baseName = suggestedFile.fileName();

    const QString folder = suggestedFile.absolutePath();
    const QString chosen = chooseSaveProjectFile ? chooseSaveProjectFile(folder, baseName)
                                                 : realSaveProjectFileDialog(this, folder, baseName);
    if (chosen.isEmpty())
        return QString();
    QString path = chosen;
    if (QFileInfo(path).suffix().compare(kProjectSuffix, Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".tvp");
    if (!QFileInfo::exists(path))
        return path;

    return askReplaceExisting(tr("Save Project As"), projectDisplayName(path)) ? path : QString();
}
