// Whether the project has changed since its last load or save, the unsaved-changes
// questions, the reset that empties the window, and New Project.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/RecentProjects.h"
#include "guidetab/GuideTab.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>

namespace {

QMessageBox::StandardButton showRealQuestion(QWidget *parent, const MainWindow::ProjectQuestion &question)
{
    // Paths and parser messages are shown as written, never as markup.
    QMessageBox box(question.icon, question.title, question.text, question.buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (!question.informativeText.isEmpty()) {
        box.setInformativeText(question.informativeText);
        if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            informative->setTextFormat(Qt::PlainText);
    }
    if (question.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(question.defaultButton);
    if (question.escapeButton != QMessageBox::NoButton)
        box.setEscapeButton(question.escapeButton);
    const int result = box.exec();
    // Closing the box without a button counts as its escape button, or as Cancel.
    if (!box.clickedButton())
        return question.escapeButton != QMessageBox::NoButton ? question.escapeButton : QMessageBox::Cancel;
    return QMessageBox::StandardButton(result);
}

} // namespace

QMessageBox::StandardButton MainWindow::showProjectQuestion(const ProjectQuestion &question)
{
    if (askProjectQuestion)
        return askProjectQuestion(question);
    return showRealQuestion(this, question);
}

void MainWindow::showProjectWarning(const QString &title, const QString &text)
{
    ProjectQuestion warning;
    warning.icon = QMessageBox::Warning;
    warning.title = title;
    warning.text = text;
    warning.buttons = QMessageBox::Ok;
    showProjectQuestion(warning);
}

void MainWindow::showProjectCompletion(const QString &title, const QString &text)
{
    if (showProjectInfo)
        showProjectInfo(title, text);
    else
        showInfoDialog(this, title, text);
}

bool MainWindow::askReplaceExisting(const QString &title, const QString &shownPath)
{
    ProjectQuestion question;
    question.icon = QMessageBox::Question;
    question.title = title;
    question.text = tr("%1 already exists.\nDo you want to replace it?").arg(shownPath);
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::No;
    question.escapeButton = QMessageBox::No;
    return showProjectQuestion(question) == QMessageBox::Yes;
}

QByteArray MainWindow::serializeProjectState()
{
    WindowProject project = projectDocumentOfWindow(*this);
    // Fixed active guide and current tab: switching tabs is not a change.
    project.document.activeGuide = 0;
    project.document.currentTab = -1;
    // Every export remembers its folder on the guide; that is no edit, so it is left out of
    // the comparison, and the next save stores it.
    for (GuideSettings &guide : project.document.guides)
        guide.work_path.clear();
    return buildProjectJson(fileDocumentOf(project));
}

bool MainWindow::hasUnsavedChanges()
{
    if (!savedProjectStateValid) {
        markProjectSaved();
        return false;
    }
    return serializeProjectState() != savedProjectState;
}

void MainWindow::markProjectSaved()
{
    savedProjectState = serializeProjectState();
    savedProjectStateValid = true;
}

namespace {

// The project's own path, else one chosen in the Save As dialog; false when none is
// chosen or the save fails.
bool saveToCurrentOrChosenPath(MainWindow &window)
{
    QString path = window.projectHasFile ? window.projectFilePath : QString();
    if (path.isEmpty())
        path = window.askSaveProjectPath();
    if (path.isEmpty())
        return false;
    return window.saveProjectToPath(path, false);
}

// A window whose tabs are all closed has changes, but none that a save could keep: the
// save would refuse, and a question whose Save fails would block the next step.
bool hasChangesToSave(MainWindow &window)
{
    return window.hasUnsavedChanges() && projectDocumentHasContent(projectDocumentOfWindow(window));
}

bool askAndMaybeSave(MainWindow &window, const QString &text, const QString &informativeText)
{
    if (!hasChangesToSave(window))
        return true;
    MainWindow::ProjectQuestion question;
    question.icon = QMessageBox::Question;
    question.title = MainWindow::tr("Unsaved Changes");
    question.text = text;
    question.informativeText = informativeText;
    question.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    question.defaultButton = QMessageBox::Save;
    question.escapeButton = QMessageBox::Cancel;
    const QMessageBox::StandardButton answer = window.showProjectQuestion(question);
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    return saveToCurrentOrChosenPath(window);
}

} // namespace

bool MainWindow::maybeSaveBeforeClose()
{
    // What changed is the project, as in the question before a new project.
    return askAndMaybeSave(*this, tr("Save changes before closing?"), tr("Your current project has unsaved changes."));
}

void MainWindow::saveOrDiscardBeforeUpdate()
{
    // The update quits whatever is answered, so there is no Cancel, and a failed save asks again.
    while (hasChangesToSave(*this)) {
        ProjectQuestion question;
        question.icon = QMessageBox::Question;
        question.title = tr("Unsaved Changes");
        question.text = tr("Save changes before closing?");
        question.informativeText = tr("A mandatory update is installed when the application closes.");
        question.buttons = QMessageBox::Save | QMessageBox::Discard;
        question.defaultButton = QMessageBox::Save;
        if (showProjectQuestion(question) != QMessageBox::Save || saveToCurrentOrChosenPath(*this))
            return;
    }
}

bool MainWindow::maybeSaveBeforeNewProject()
{
    return askAndMaybeSave(*this, tr("Save changes before starting a new project?"),
                           tr("Your current project has unsaved changes."));
}

bool MainWindow::maybeSaveBeforeOpenProject()
{
    return askAndMaybeSave(*this, tr("Save changes before opening another project?"),
                           tr("Your current project has unsaved changes."));
}

void MainWindow::resetProject()
{
    closeAllCalibrationDialogs();
    // Forgotten first: removing tabs changes the current tab, which must not activate a
    // view that is about to go.
    threeDViewTabs.clear();
    activeThreeDViewIndex = -1;
    clearActive3DViewState();
    if (mainTabs) {
        for (int i = mainTabs->count() - 1; i >= 0; --i) {
            QWidget *page = mainTabs->widget(i);
            if (page == startPage)
                continue;
            mainTabs->removeTab(i);
            pendingGuideTabs.remove(page);
            delete page;
        }
    }
    if (startPage && mainTabs && mainTabs->indexOf(startPage) >= 0) {
        updateStartPageVersionLabel();
    } else {
        startPage = nullptr;
        startPageVersionLabel = nullptr;
    }
    guideTitleCounter = 1;
    activeGuideTabIndex = -1;
    guideThumbnails.clear();
    canvasGuideSourceCache.clear();
    markAllGuidesChanged();
}

void MainWindow::newProject()
{
    if (!mainTabs)
        return;
    if (hasUnsavedChanges()) {
        if (!maybeSaveBeforeNewProject())
            return;
    } else if (projectTabCount() > 0) {
        ProjectQuestion question;
        question.icon = QMessageBox::Question;
        question.title = tr("New Project");
        question.text = tr("Initialize the program and start a new empty project?");
        question.buttons = QMessageBox::Yes | QMessageBox::No;
        question.defaultButton = QMessageBox::No;
        question.escapeButton = QMessageBox::No;
        if (showProjectQuestion(question) != QMessageBox::Yes)
            return;
    }

    const bool updatesWere = mainTabs->updatesEnabled();
    mainTabs->setUpdatesEnabled(false);
    const bool signalsWere = mainTabs->blockSignals(true);

    resetProject();
    pendingThreeDViewSettings = Guide3DViewSettings();
    pendingThreeDViewSettingsList.clear();
    hasPendingThreeDViewSettings = false;

    projectHasFile = false;
    projectFilePath.clear();
    QSettings().remove(QStringLiteral("paths/programSettingsFile"));

    updateRecentProjectsMenu();
    nextGuideSourceId = 1;
    updateWindowTitle();

    ensureStartPageTab();
    if (startPage)
        mainTabs->setCurrentWidget(startPage);

    mainTabs->blockSignals(signalsWere);
    mainTabs->setUpdatesEnabled(updatesWere);
    mainTabs->update();

    markProjectSaved();
    statusBar()->showMessage(tr("Project initialized."), kProjectStatusMessageMs);
}
