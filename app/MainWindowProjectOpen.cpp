// Opening, loading and merging projects: every road into a project file ends in
// loadProject or mergeProject, which rebuild the tabs through the add-tab entry points.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/LidarGuideReferences.h"
#include "app/RecentProjects.h"
#include "app/ThreeDViewTab.h"
#include "canvas/CanvasTab.h"
#include "canvas/CanvasWidget.h"
#include "d3d/D3D11PreviewWidget.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/live/NdiRuntime.h"
#include "project/ProjectResources.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

// Rebuilds the window's tabs from a project file, either in place of the open ones or added to
// them. The file is read before a tab is touched, so an unreadable one leaves the window as it
// was. Guides are added first, because lidar records are tied to the ids of the new guide tabs and
// other records refer to guides by position. During the rebuild repaints are off and
// projectLoading is set, which turns away a second load or merge started by events that the
// progress steps process. Refreshes, the choice of the shown tab and the delayed rendering follow
// at the end.
const QString kOpenFilter = QStringLiteral(
    "All Supported Project Files (*.tvp *.json);;Tarvolent Guide Project (*.tvp);;Legacy JSON Settings (*.json)");

// Any letter case: the reader accepts "LiDAR" entries as content, so they must not be dropped.
bool isLidarEntry(const ProjectTabEntry &entry)
{
    return entry.kind.compare(QLatin1String("lidar"), Qt::CaseInsensitive) == 0;
}

// Uses the same test as the loops that add the tabs, so the total in "LiDAR tab 1 of 2" agrees
// with the tabs really added.
int countLidarEntries(const QList<ProjectTabEntry> &entries)
{
    return int(std::count_if(entries.begin(), entries.end(), isLidarEntry));
}

// The window needs its tab widget, whose geometry is read here; LoadProgress checks that first.
// The label handed back belongs to the overlay and dies with it.
QFrame *createLoadingOverlay(MainWindow &window, QLabel **label)
{
    auto *overlay = new QFrame(&window);
    overlay->setObjectName(QStringLiteral("tarvolentProjectLoadingOverlay"));
    overlay->setAttribute(Qt::WA_StyledBackground, true);
    // The object name in the selector keeps the style off other frames.
    overlay->setStyleSheet(QStringLiteral(
        "#tarvolentProjectLoadingOverlay { background-color: rgb(30, 34, 39); border: none;}"
        "#tarvolentProjectLoadingOverlay QLabel { color: rgba(255, 255, 255, 210); font-size: 18px; font-weight: 600;}"));
    auto *layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    *label = new QLabel(MainWindow::tr("Loading project..."), overlay);
    (*label)->setAlignment(Qt::AlignCenter);
    layout->addWidget(*label, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addStretch(1);
    overlay->setGeometry(window.mainTabs->geometry());
    overlay->show();
    overlay->raise();
    return overlay;
}

// A maximum of 0 makes the range 0 to 0, which Qt shows as a busy bar; a load starts that way
// until its steps are counted.
QProgressDialog *createProgressDialog(MainWindow &window, const QString &label, const QString &title, int maximum)
{
    auto *dialog = new QProgressDialog(label, QString(), 0, maximum, &window);
    dialog->setWindowTitle(title);
    // Keeps the user's input away from the main window while the steps process events over
    // half-built tabs.
    dialog->setWindowModality(Qt::ApplicationModal);
    // Without this Qt would hold the dialog back for a while and might not show it for a short
    // load.
    dialog->setMinimumDuration(0);
    dialog->setCancelButton(nullptr);
    // By default the dialog resets and hides itself on reaching the maximum. It has to stay until
    // finish(), as work may still follow the last step.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    return dialog;
}

// A reader's reason with the file it is about: the same reason can come from any file
// the user opens, merges or drops.
QString unreadableProjectText(const QString &file, const QString &reason)
{
    return MainWindow::tr("Could not read the project file:\n%1\n\n%2").arg(QDir::toNativeSeparators(file), reason);
}

void doubleDialogSize(QProgressDialog *dialog)
{
    // Doubles the size hint and not the current size, so repeated calls from fit() do not make the
    // dialog grow each time. The lower bound of 1 covers an invalid hint: -1 doubled is -2, which
    // becomes 1.
    const QSize hint = dialog->sizeHint();
    const QSize size(std::max(1, hint.width() * 2), std::max(1, hint.height() * 2));
    dialog->setMinimumSize(size);
    dialog->resize(size);
}

// The progress dialog and overlay of a load; both go away with this object.
class LoadProgress {
public:
    explicit LoadProgress(MainWindow &window) : m_window(window)
    {
        // With the window still hidden there are no visible tabs to cover, so the dialog alone is
        // shown.
        if (window.mainTabs && window.isVisible())
            m_overlay = createLoadingOverlay(window, &m_overlayLabel);
        m_dialog = createProgressDialog(window, MainWindow::tr("Loading project..."), MainWindow::tr("Loading"), 0);
        fit();
        m_dialog->show();
        // Fitted a second time because the final size and frame are settled only once the dialog
        // is on screen.
        fit();
        m_dialog->raise();
        m_dialog->activateWindow();
        // Lets the dialog paint now; the reading that follows blocks the event loop.
        QCoreApplication::processEvents();
    }
    ~LoadProgress()
    {
        // The dialog is a child of the window, which may have deleted it already; the QPointer is
        // null then.
        if (m_dialog) {
            m_dialog->close();
            delete m_dialog;
        }
        // Hidden at once: a message box shown next (a failed read, a bundle's report) runs
        // its own event loop, which does not delete it, and the tabs must show under it.
        if (m_overlay) {
            m_overlay->hide();
            m_overlay->deleteLater();
        }
    }
    LoadProgress(const LoadProgress &) = delete;
    LoadProgress &operator=(const LoadProgress &) = delete;

    void setMaximum(int maximum)
    {
        // At least 1, because a range of 0 to 0 would turn the bar back into a busy display.
        m_maximum = std::max(1, maximum);
        m_dialog->setRange(0, m_maximum);
    }
    // The text alone, before the steps are counted.
    void showText(const QString &text) { refresh(text, false); }
    void step(const QString &text) { refresh(text, true); }
    // Fills the bar and closes the dialog; the destructor deletes it and takes the overlay away.
    void finish()
    {
        m_dialog->setValue(m_maximum);
        m_dialog->close();
    }

private:
    // Called again after each change of text, as a longer line changes the size and with it the
    // centred position.
    void fit()
    {
        m_dialog->ensurePolished();
        m_dialog->adjustSize();
        doubleDialogSize(m_dialog);
        centerDialogOnWindow(m_dialog, &m_window);
    }
    void refresh(const QString &text, bool advance)
    {
        m_dialog->setLabelText(text);
        // Shows the steps finished before this one: the first call sets 0, the second 1. The clamp
        // holds the value at the maximum if there are more steps than were counted.
        if (advance)
            m_dialog->setValue(std::clamp(m_step++, 0, m_maximum));
        fit();
        m_dialog->raise();
        if (m_overlay) {
            m_overlayLabel->setText(text);
            m_overlay->raise();
        }
        // Lets the new text and bar appear between two pieces of work that block. It also lets
        // timers and other events run, so code that calls step() must allow for them.
        QCoreApplication::processEvents();
        fit();
        m_dialog->raise();
    }

    MainWindow &m_window;
    QPointer<QProgressDialog> m_dialog;
    QPointer<QFrame> m_overlay;
    // A plain pointer into the overlay, used just while m_overlay is not null.
    QLabel *m_overlayLabel = nullptr;
    int m_step = 0;
    int m_maximum = 1;
};

// Merges show no overlay and are centred once, on the window's frame.
class MergeProgress {
public:
    MergeProgress(MainWindow &window, int maximum) : m_maximum(std::max(1, maximum))
    {
        m_dialog = createProgressDialog(window, MainWindow::tr("Merging project..."), MainWindow::tr("Merging"),
                                        m_maximum);
        m_dialog->show();
        m_dialog->adjustSize();
        doubleDialogSize(m_dialog);
        // An invalid frame is replaced by the window's own area in screen coordinates, since
        // move() on the dialog needs a screen position.
        QRect frame = window.frameGeometry();
        if (!frame.isValid())
            frame = QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
        m_dialog->move(frame.center() - QPoint(m_dialog->width() / 2, m_dialog->height() / 2));
        m_dialog->raise();
    }
    ~MergeProgress()
    {
        // Deletes the dialog on each way out, unless the window has already done so.
        if (m_dialog) {
            m_dialog->close();
            delete m_dialog;
        }
    }
    MergeProgress(const MergeProgress &) = delete;
    MergeProgress &operator=(const MergeProgress &) = delete;

    void step(const QString &text)
    {
        m_dialog->setLabelText(text);
        // Counts up before showing, so the first step already sets 1; LoadProgress starts at 0.
        m_dialog->setValue(std::clamp(++m_step, 0, m_maximum));
        QCoreApplication::processEvents();
    }
    void finish()
    {
        m_dialog->setValue(m_maximum);
        m_dialog->close();
    }

private:
    QPointer<QProgressDialog> m_dialog;
    int m_step = 0;
    int m_maximum = 1;
};

// Switches the tab widget's repaints off for the life of the object.
class TabUpdatesOff {
public:
    // Remembers the earlier state, so a widget whose updates were off already is not switched on
    // at the end. The pointer must not be null; both callers check mainTabs beforehand.
    explicit TabUpdatesOff(QTabWidget *tabs) : m_tabs(tabs), m_was(tabs->updatesEnabled()) { tabs->setUpdatesEnabled(false); }
    ~TabUpdatesOff() { restore(); }
    // Called by hand when the tabs are ready and again by the destructor; the flag makes the
    // second call do nothing. Where it is not reached by hand, the destructor still brings the
    // repaints back.
    void restore()
    {
        if (m_tabs && !m_restored) {
            m_tabs->setUpdatesEnabled(m_was);
            m_tabs->update();
        }
        m_restored = true;
    }
    TabUpdatesOff(const TabUpdatesOff &) = delete;
    TabUpdatesOff &operator=(const TabUpdatesOff &) = delete;

private:
    QPointer<QTabWidget> m_tabs;
    bool m_was;
    bool m_restored = false;
};

// The pictures the pages cannot show because their files are away, each once, in page
// order: guide layers, canvas pictures, and textures, projections and image planes.
QStringList missingPictureFilesOf(const QList<QWidget *> &pages)
{
    // A list with a search, and not a set, because the page order has to survive.
    QStringList files;
    const auto add = [&files](const QStringList &more) {
        for (const QString &file : more) {
            if (!files.contains(file))
                files.append(file);
        }
    };
    // A page matches one of the three types at most; lidar tabs and other pages add nothing. A
    // canvas tab without its widget or a view without its scene is passed over.
    for (QWidget *page : pages) {
        if (auto *guide = dynamic_cast<GuideTab *>(page))
            add(guide->missingLayerFiles);
        else if (auto *canvas = dynamic_cast<CanvasTab *>(page); canvas && canvas->canvas())
            add(canvas->canvas()->missingPictureFiles());
        else if (auto *view = dynamic_cast<ThreeDViewTab *>(page); view && view->state()->sceneWidget)
            add(view->state()->sceneWidget->missingPictureFiles());
    }
    return files;
}

// What the status bar tells of them once a project is open, as a missing movie is told; the
// log has the whole paths.
QString missingPicturesNote(const QStringList &files)
{
    // The files are sorted by whether they exist at this moment: those that do are present but
    // could not be read, the others are missing.
    QStringList missing, unreadable;
    for (const QString &file : files) {
        qWarning().noquote() << QStringLiteral("Picture file %1: %2")
                                    .arg(QFileInfo::exists(file) ? QStringLiteral("cannot be read")
                                                                 : QStringLiteral("missing"),
                                         QDir::toNativeSeparators(file));
        (QFileInfo::exists(file) ? unreadable : missing) << QFileInfo(file).fileName();
    }
    constexpr int kNamesShown = 4;
    // Keeps the status line short: six files give the first four names "and 2 more", while four
    // files are listed in full.
    const auto names = [](const QStringList &list) {
        QString text = list.mid(0, kNamesShown).join(QStringLiteral(", "));
        if (list.size() > kNamesShown)
            text = MainWindow::tr("%1 and %n more", nullptr, int(list.size()) - kNamesShown).arg(text);
        return text;
    };
    // Either group may be absent. With no files at all the result is an empty string, which both
    // callers use to choose the plain report.
    QStringList notes;
    if (!missing.isEmpty()) {
        notes << (missing.size() == 1 ? MainWindow::tr("Picture file missing: %1")
                                      : MainWindow::tr("Picture files missing: %1"))
                     .arg(names(missing));
    }
    if (!unreadable.isEmpty()) {
        notes << (unreadable.size() == 1 ? MainWindow::tr("Picture file cannot be read: %1")
                                         : MainWindow::tr("Picture files cannot be read: %1"))
                     .arg(names(unreadable));
    }
    return notes.join(QStringLiteral("  "));
}

} // namespace

void centerDialogOnWindow(QWidget *dialog, QWidget *anchor)
{
    if (!dialog)
        return;
    // The anchor may be a widget deep inside a window; its top-level window is what the dialog is
    // centred on.
    QWidget *top = anchor ? anchor->window() : nullptr;
    if (!top)
        top = anchor;
    // Falls back in turn from the window's frame to its mapped area, then to the primary screen
    // and last to a single pixel, so there is always a centre to work from.
    QRect reference;
    if (top) {
        reference = top->frameGeometry();
        if (!reference.isValid() || reference.isEmpty())
            reference = QRect(top->mapToGlobal(QPoint(0, 0)), top->size());
    }
    if (!reference.isValid() || reference.isEmpty()) {
        const QScreen *primary = QGuiApplication::primaryScreen();
        reference = primary ? primary->availableGeometry() : QRect(0, 0, 1, 1);
    }
    // A centre at 960 and a dialog 400 wide give a left edge of 760.
    int x = reference.center().x() - dialog->width() / 2;
    int y = reference.center().y() - dialog->height() / 2;

    // The window's own screen comes first. windowHandle() is null until a native window exists, so
    // the anchor's handle, the screen under the centre and the primary screen are tried after it.
    QScreen *screen = nullptr;
    if (top && top->windowHandle())
        screen = top->windowHandle()->screen();
    if (!screen && anchor && anchor->windowHandle())
        screen = anchor->windowHandle()->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(reference.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        if (available.isValid() && !available.isEmpty()) {
            // QRect's right() is the last pixel inside, hence the +1: for 0 to 1919 and a width of
            // 400 the largest x is 1520. The inner max keeps the upper bound from falling below
            // the lower one, which std::clamp does not allow; a dialog wider than the screen then
            // sits at its left edge.
            x = std::clamp(x, available.left(), std::max(available.left(), available.right() - dialog->width() + 1));
            y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() - dialog->height() + 1));
        }
    }
    dialog->move(x, y);
}

QString startupSampleProjectPath()
{
    // The portable export puts its project under this name, so a packaged copy opens that one
    // ahead of a file in the user's data folder.
    const QString besideExecutable = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sample.tvp"));
    if (QFileInfo(besideExecutable).isFile())
        return besideExecutable;
    return QStandardPaths::locate(QStandardPaths::AppDataLocation, QStringLiteral("sample.tvp"));
}

void MainWindow::promptOpenProject()
{
    // Asked before the file dialog: whoever declines here keeps the open project and is not asked
    // for a file.
    if (!maybeSaveBeforeOpenProject())
        return;
    const QString title = tr("Open Tarvolent project");
    const QString folder = fileDialogStartDirectory();
    const QString path = chooseOpenProjectFile ? chooseOpenProjectFile(title, folder, kOpenFilter)
                                               : QFileDialog::getOpenFileName(this, title, folder, kOpenFilter);
    if (!path.isEmpty())
        loadProject(path, true);
}

// Opens at once, without asking about unsaved changes; a caller that wants the question uses
// openProjectAfterAsking.
bool MainWindow::openProject(const QString &path)
{
    return loadProject(path, true);
}

bool MainWindow::openProjectAfterAsking(const QString &path)
{
    // An empty path is turned away first, so the user is not asked to save for an open that cannot
    // happen.
    if (normalizedFilePath(path).isEmpty() || !maybeSaveBeforeOpenProject())
        return false;
    return loadProject(path, true);
}

bool MainWindow::openSampleProject()
{
    const QString path = startupSampleProjectPath();
    if (path.isEmpty())
        return false;
    // The sample is not the user's own file, so false keeps it out of the recent list.
    return loadProject(path, false);
}

// Replaces the open tabs with those of the file. A false return comes from the checks or the
// reading at the start, and then the open project is still there. With rememberAsRecent false the
// file is taken out of the recent list.
bool MainWindow::loadProject(const QString &path, bool rememberAsRecent)
{
    const QString file = normalizedFilePath(path);
    // The steps process events; a second load or merge from one of them would rebuild
    // the tabs under the first.
    if (file.isEmpty() || !mainTabs || projectLoading)
        return false;
    if (!QFileInfo::exists(file)) {
        // A file that has gone is dropped from the recent list, so the menu does not offer it
        // again.
        forgetRecentProjectFile(file);
        updateRecentProjectsMenu();
        showProjectWarning(tr("Load failed"), tr("Project file not found:\n%1").arg(QDir::toNativeSeparators(file)));
        return false;
    }

    // Held by pointer because it has to end before the function does: ahead of the warning for a
    // failed read, and ahead of the first scene frames after a load.
    auto progress = std::make_unique<LoadProgress>(*this);
    progress->showText(tr("Reading settings JSON..."));
    ProjectDocument read;
    QString error;
    if (!readProjectFile(file, &read, &error)) {
        progress.reset();
        showProjectWarning(tr("Load failed"), unreadableProjectText(file, error));
        return false;
    }

    projectFilePath = file;
    projectHasFile = true;
    updateWindowTitle();

    // The contents of read are moved into the project here, so read is not to be used below.
    WindowProject project = windowProjectFromFile(std::move(read));
    ProjectDocument &document = project.document;
    // Done before a tab exists, because the tabs are built from these records and would otherwise
    // take over paths that are still relative to the project file.
    resolveProjectFilePaths(document.guides, file, projectRecordReferences(project));
    // Source names are looked up while the views are built, so the list should be on its way.
    if (viewsUseNdiSources(project.views))
        startNdiDiscovery();

    const int guideCount = int(document.guides.size());
    const int canvasCount = int(document.canvasTabs.size());
    const int viewCount = int(project.views.size());
    const int lidarCount = countLidarEntries(document.entries);
    // An estimate that finish() rounds off. One guide and nothing else gives 1 + 1 + 4 = 6, and
    // its seven steps show 0 to 6. Canvas and lidar tabs weigh two each but make one step, so the
    // rest is filled at the end.
    progress->setMaximum(guideCount + std::max(1, guideCount) + viewCount + 2 * canvasCount + 2 * lidarCount + 4);

    progress->step(tr("Preparing tabs..."));
    TabUpdatesOff updatesOff(mainTabs);
    projectLoading = true;
    // Clears the flag if the function is left early; otherwise a window stuck in the loading state
    // would refuse further loads.
    auto loadingDone = qScopeGuard([this] { projectLoading = false; });
    // Handlers of the current-tab signal would otherwise run against a partly built set of tabs.
    // The earlier state is kept so that it can be put back as it was.
    const bool signalsWere = mainTabs->blockSignals(true);

    // The point of no return for the old tabs, reached only after the new file has been read in
    // full.
    resetProject();
    progress->step(tr("Cleared existing tabs..."));

    // Guide pages draw when the load has ended, and only the one on screen then: a page made
    // current on the way, or resized by the steps, is seen by nobody.
    const auto resumeGuidePreviews = [this] {
        for (GuideTab *tab : guideTabs()) {
            if (D3D11PreviewWidget *preview = tab->preview())
                preview->setRenderingSuspended(false);
        }
    };
    // Runs the resume on an early way out, so guide previews do not stay suspended. The normal end
    // calls it by hand.
    auto guidePreviewsSuspended = qScopeGuard(resumeGuidePreviews);
    QList<int> loadedGuideIds;
    for (int i = 0; i < guideCount; ++i) {
        GuideTab *tab = addGuideTab(&document.guides.at(i), false, true, true);
        if (tab && tab->preview())
            tab->preview()->setRenderingSuspended(true);
        // One id per guide record in file order, so a position in this list is the guide's
        // position in the file.
        loadedGuideIds.append(guideSourceId(tab));
        progress->step(tr("Loading guide tab %1 of %2...").arg(i + 1).arg(guideCount));
    }
    for (int i = 0; i < canvasCount; ++i) {
        addCanvasTab(&document.canvasTabs.at(i));
        progress->step(tr("Loading Canvas tab %1 of %2...").arg(i + 1).arg(canvasCount));
    }
    int lidarNumber = 0;
    // Lidar tabs have no list of their own in the document; their settings travel in the tab
    // entries.
    for (const ProjectTabEntry &entry : std::as_const(document.entries)) {
        if (!isLidarEntry(entry))
            continue;
        // The ids stored in the file belong to another session. They are replaced by those of the
        // guides added above, which is why the guides must come first.
        const QJsonObject settings = lidarJsonWithLiveGuideIds(entry.settings, loadedGuideIds);
        addLidarTab(&settings);
        progress->step(tr("Loading LiDAR tab %1 of %2...").arg(++lidarNumber).arg(lidarCount));
    }
    mainTabs->blockSignals(signalsWere);

    progress->step(tr("Restoring active guide..."));
    const QList<GuideTab *> loadedGuides = guideTabs();
    const int guideTabTotal = int(loadedGuides.size());
    // The saved position may not fit the guides that exist: with three guides a stored 7 becomes 2
    // and a negative value becomes 0.
    const int activeIndex = guideTabTotal == 0 ? 0 : std::clamp(document.activeGuide, 0, guideTabTotal - 1);
    mainTabs->setCurrentIndex(activeIndex);
    // Remembers the page itself, as its index changes when restoreTabOrder moves the tabs. Up to
    // then the guide's position also serves as its tab index.
    QPointer<QWidget> activeGuidePage = guideTabTotal > 0 ? mainTabs->widget(activeIndex) : nullptr;

    for (int i = 0; i < guideTabTotal; ++i) {
        progress->step(tr("Preparing guide preview %1 of %2...").arg(i + 1).arg(guideTabTotal));
        loadedGuides.at(i)->refreshPreview();
    }
    // -1 stands for no guide.
    activeGuideTabIndex = guideTabTotal > 0 ? activeIndex : -1;

    // Held by the window until the views exist, so a save from a step in between keeps them.
    pendingThreeDViewSettings = viewCount > 0 ? project.views.constFirst() : Guide3DViewSettings();
    hasPendingThreeDViewSettings = pendingThreeDViewSettings.valid;
    // These are the same pending records that collectExternalResourcesToDirectory goes through,
    // for a save that comes before the views exist.
    pendingThreeDViewSettingsList = project.views;
    if (viewCount > 0) {
        for (int i = 0; i < viewCount; ++i) {
            progress->step(tr("Restoring 3D View %1 of %2...").arg(i + 1).arg(viewCount));
            show3DView(&project.views.at(i));
        }
        // The view tabs hold the state from here on, so the pending copies are emptied.
        pendingThreeDViewSettings = Guide3DViewSettings();
        pendingThreeDViewSettingsList.clear();
        hasPendingThreeDViewSettings = false;
    } else {
        progress->step(tr("Finalizing load..."));
    }

    // Comes after the last page has been added, since an order can be restored only among pages
    // that exist.
    restoreTabOrder(document.entries);
    // The tab order moved the pages: the active guide is the same page, at its new index.
    if (activeGuidePage && mainTabs->indexOf(activeGuidePage) >= 0)
        activeGuideTabIndex = mainTabs->indexOf(activeGuidePage);
    // The tab to show is found by fallbacks: the saved current tab, the active guide's page, the
    // first project tab, and last the plain guide index.
    int shown = tabIndexForProjectTab(document.currentTab);
    if (shown < 0 && activeGuidePage && mainTabs->indexOf(activeGuidePage) >= 0)
        shown = mainTabs->indexOf(activeGuidePage);
    if (shown < 0)
        shown = tabIndexForProjectTab(0);
    if (shown < 0)
        shown = activeIndex;

    progress->step(tr("Updating loaded views..."));
    // The flag is cleared here by hand, ahead of the refreshes below, so the guard is dismissed to
    // keep it from doing so again at the end.
    loadingDone.dismiss();
    projectLoading = false;
    resume3DViewOutputs();
    refreshLidarReferenceGuides();
    markAllGuidesChanged();
    // The guides' menu thumbnails are drawn when a menu first shows them.
    updateTextureSourcePanel();
    refreshCanvasGuideSources(false);

    // Chosen while repaints are still off, so the user sees the final tab and none of those passed
    // through on the way.
    mainTabs->setCurrentIndex(shown);
    updatesOff.restore();
    // Dismissed first and then run directly, so the previews resume once, at this point, with the
    // right page already in front.
    guidePreviewsSuspended.dismiss();
    resumeGuidePreviews();
    progress->finish();
    progress.reset();
    scheduleSceneRenderResume();
    rememberProjectDirectory(file);

    // Set once more, because the reset and the steps that process events ran since the first time;
    // the recent list, title and report below rely on it.
    projectFilePath = file;
    projectHasFile = true;
    if (rememberAsRecent)
        rememberProjectFile(file);
    else
        forgetRecentProjectFile(file);
    updateRecentProjectsMenu();
    updateWindowTitle();

    // Comes after the tabs, order and current tab are settled, so that what the load itself
    // changed does not count as an unsaved edit.
    markProjectSaved();
    // What the user must know of the file just opened takes the place of the plain report.
    QStringList notes;
    if (document.automaticBackup) {
        notes << tr("%1 is an automatic backup: once you save it, it is kept; until then it makes way for newer "
                    "backups.")
                     .arg(QFileInfo(file).fileName());
    }
    // After a load the pages are all new, so the whole tab widget is searched for missing
    // pictures; a merge looks at its own pages alone.
    QList<QWidget *> pages;
    for (int i = 0; i < mainTabs->count(); ++i)
        pages << mainTabs->widget(i);
    if (const QString pictures = missingPicturesNote(missingPictureFilesOf(pages)); !pictures.isEmpty())
        notes << pictures;
    if (notes.isEmpty())
        statusBar()->showMessage(tr("Loaded project: %1").arg(QFileInfo(file).fileName()), kProjectStatusMessageMs);
    else
        statusBar()->showMessage(notes.join(QStringLiteral("  ")), kProjectNoticeMessageMs);
    return true;
}

// Asks nothing about unsaved changes, because a merge adds tabs and removes none.
void MainWindow::promptMergeProject()
{
    const QString title = tr("Merge Tarvolent project");
    const QString folder = fileDialogStartDirectory();
    const QString path = chooseOpenProjectFile ? chooseOpenProjectFile(title, folder, kOpenFilter)
                                               : QFileDialog::getOpenFileName(this, title, folder, kOpenFilter);
    if (!path.isEmpty())
        mergeProject(path);
}

// Adds the file's tabs to the open ones. The project's own path, the recent list and the saved
// mark are not touched here, so the merged tabs belong to the open project and reach its file with
// the next save.
bool MainWindow::mergeProject(const QString &path)
{
    const QString file = normalizedFilePath(path);
    // The steps process events; a second load or merge from one of them would rebuild
    // the tabs under the first.
    if (file.isEmpty() || !mainTabs || projectLoading)
        return false;
    if (!QFileInfo::exists(file)) {
        showProjectWarning(tr("Merge failed"), tr("Project file not found:\n%1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    ProjectDocument read;
    QString error;
    if (!readProjectFile(file, &read, &error)) {
        showProjectWarning(tr("Merge failed"), unreadableProjectText(file, error));
        return false;
    }
    WindowProject project = windowProjectFromFile(std::move(read));
    ProjectDocument &document = project.document;
    resolveProjectFilePaths(document.guides, file, projectRecordReferences(project));
    // Source names are looked up while the views are built, so the list should be on its way.
    if (viewsUseNdiSources(project.views))
        startNdiDiscovery();

    // Counted before a guide is added. Canvas and 3D view records refer to guides by position, so
    // with three guides open their references are shifted by 3; lidar records go by id instead.
    const int guideOffset = guideTabCount();
    const int guideCount = int(document.guides.size());
    const int canvasCount = int(document.canvasTabs.size());
    const int viewCount = int(project.views.size());
    const int lidarCount = countLidarEntries(document.entries);
    // Two guides and nothing else give a maximum of 5. The steps reach 3, and finish() fills the
    // rest.
    MergeProgress progress(*this, guideCount + canvasCount + viewCount + lidarCount + 3);

    TabUpdatesOff updatesOff(mainTabs);
    projectLoading = true;
    auto loadingDone = qScopeGuard([this] { projectLoading = false; });
    const bool signalsWere = mainTabs->blockSignals(true);

    // The first guide added, or without guides the first 3D view; it is the tab shown at the end.
    QPointer<QWidget> firstMerged;
    QList<int> mergedGuideIds;
    // Guarded pointers, because the steps process events and a page could be gone before the
    // report is put together.
    QList<QPointer<QWidget>> mergedPages;
    for (int i = 0; i < guideCount; ++i) {
        progress.step(tr("Merging guide tab %1 of %2...").arg(i + 1).arg(guideCount));
        GuideTab *tab = addGuideTab(&document.guides.at(i), false, true, true);
        mergedGuideIds.append(guideSourceId(tab));
        mergedPages.append(tab);
        if (!firstMerged)
            firstMerged = tab;
    }
    for (int i = 0; i < canvasCount; ++i) {
        progress.step(tr("Merging Canvas tab %1 of %2...").arg(i + 1).arg(canvasCount));
        const CanvasTabSettings merged = offsetCanvasGuideReferences(document.canvasTabs.at(i), guideOffset);
        mergedPages.append(addCanvasTab(&merged));
    }
    for (int i = 0; i < viewCount; ++i) {
        progress.step(tr("Merging 3D View %1 of %2...").arg(i + 1).arg(viewCount));
        const Guide3DViewSettings merged = offset3DViewGuideReferences(project.views.at(i), guideOffset);
        // show3DView returns nothing that is used here, so a longer list is the sign that a new
        // tab was made and belongs to this merge.
        const int viewsBefore = int(threeDViewTabs.size());
        show3DView(&merged);
        if (int(threeDViewTabs.size()) > viewsBefore)
            mergedPages.append(threeDViewTabs.constLast());
        if (!firstMerged && !threeDViewTabs.isEmpty())
            firstMerged = threeDViewTabs.constLast();
    }
    int lidarNumber = 0;
    QPointer<LidarTab> lastLidar;
    for (const ProjectTabEntry &entry : std::as_const(document.entries)) {
        if (!isLidarEntry(entry))
            continue;
        progress.step(tr("Merging LiDAR tab %1 of %2...").arg(++lidarNumber).arg(lidarCount));
        const QJsonObject settings = lidarJsonWithLiveGuideIds(entry.settings, mergedGuideIds);
        lastLidar = addLidarTab(&settings);
    }
    // Lidar tabs are not made current while they load; a merge without a guide or a view
    // shows the last of them, as it always has.
    if (lastLidar)
        mainTabs->setCurrentWidget(lastLidar);

    // Signals come back after the last lidar tab was made current, so that change passes
    // unannounced; the choice of the first merged tab below is signalled.
    mainTabs->blockSignals(signalsWere);
    progress.step(tr("Updating merged views..."));
    loadingDone.dismiss();
    projectLoading = false;
    refreshLidarReferenceGuides();
    resume3DViewOutputs();
    markAllGuidesChanged();
    for (GuideTab *tab : guideTabs())
        refreshGuideThumbnail(tab);
    updateTextureSourcePanel();
    refreshCanvasGuideSources(true);

    // Takes precedence over the lidar tab chosen above whenever the merge brought a guide or a
    // view.
    if (firstMerged && mainTabs->indexOf(firstMerged) >= 0)
        mainTabs->setCurrentWidget(firstMerged);
    updatesOff.restore();
    rememberProjectDirectory(file);
    progress.finish();
    scheduleSceneRenderResume();
    QList<QWidget *> pages;
    for (const QPointer<QWidget> &page : std::as_const(mergedPages)) {
        if (page)
            pages << page.data();
    }
    // Only what this merge brought: the open tabs' missing pictures were told when they came.
    if (const QString pictures = missingPicturesNote(missingPictureFilesOf(pages)); !pictures.isEmpty())
        statusBar()->showMessage(pictures, kProjectNoticeMessageMs);
    else
        statusBar()->showMessage(tr("Merged project: %1").arg(QFileInfo(file).fileName()), kProjectStatusMessageMs);
    return true;
}

// Called by loads and merges once their tabs are complete and projectLoading is cleared; views
// without a scene widget are skipped.
void MainWindow::resume3DViewOutputs()
{
    for (ThreeDViewTab *view : std::as_const(threeDViewTabs)) {
        if (view && view->state()->sceneWidget)
            view->state()->sceneWidget->setViewOutputSuspended(false);
    }
}

void MainWindow::scheduleSceneRenderResume()
{
    // Staggered, so the views do not all start their first frames at once.
    int delay = 16;
    // Three views with scenes start after 16, 24 and 32 milliseconds; a view without one takes no
    // place in the sequence.
    for (ThreeDViewTab *view : std::as_const(threeDViewTabs)) {
        D3D11SceneWidget *scene = view ? view->state()->sceneWidget : nullptr;
        if (!scene)
            continue;
        // The scene is also the timer's context object, so Qt drops the call if the scene is
        // destroyed first; the guard checks the same thing inside the call.
        QPointer<D3D11SceneWidget> guard(scene);
        QTimer::singleShot(delay, scene, [guard] {
            if (guard)
                guard->resumeRendering();
        });
        delay += 8;
    }
}
