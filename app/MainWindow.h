#pragma once
// The one top-level window: the central tab widget with every tab page and the start
// page, the status bar, the UI scale, the GPU choice, the window title and the start-up
// steps. Its state is shared by the shell's source files, one per concern.
#include "guidetab/GuideSources.h"
#include "lidar/LidarTabObjects.h"
#include "guide/GuideSettings.h"
#include "project/DocumentExport.h"
#include "project/ProjectDocument.h"
#include "view3d/Guide3DViewSettings.h"
#include "app/ThreeDViewTabState.h"
#include "calibration/ProjectorCalibrationDialog.h"
#include "calibration/TarvolentServerLink.h"
#include "project/ProjectResources.h"

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CanvasTab;
class GuideTab;
class LidarTab;
class D3D11SceneWidget;
class ThreeDViewTab;
struct ThreeDViewSelectionConditions;
struct ThreeDViewPanelCommands;
struct ProjectorLayoutGuide;
class UpdateController;
class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QKeySequence;
class QLabel;
class QLayout;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMouseEvent;
class QPoint;
class QTabWidget;
class QTimer;
class WindowCaptureRecorder;
struct GpuAdapterInfo;
template <typename T> class QFutureWatcher;

// Quiet time after the last guide change before the guide's dependants are updated.
constexpr int kGuideRefreshDebounceMs = 50;

class MainWindow : public QMainWindow {
    Q_OBJECT // for the translation context; the window has no signals or slots
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Start-up and the current tab.
    void prepareStartupProject();
    void runStartupStep();
    void onCurrentTabChanged(int index);
    void closeEvent(QCloseEvent *event) override;

    // Menus, status bar, central tab widget and the UI scale keys.
    void buildMenusAndTabs();
    void addUiScaleShortcut(const QKeySequence &key, double delta);
    void changeUiLanguage(QAction *action);
    // Edit > Undo and Redo: the history of the current guide, canvas, lidar or 3D View tab.
    void undoCurrentTab();
    void redoCurrentTab();
    void chooseUiFont();
    void resetUiFont();
    void setStartupApiStatus(const QString &text, const QColor &color, const QString &toolTip);

    // UI scale.
    void setUiScale(double scale, bool save, bool showStatus);
    // A scale key: the step is applied from the event loop, together with the presses
    // queued behind it.
    void stepUiScale(double delta);
    void applyUiScaleToWidget(QWidget *widget);
    void applyUiScaleToLayout(QLayout *layout);
    void updateMainTabsStyleSheet();
    // After a scale change: the window, its minimum included, stays inside the available
    // area of its screen, and goes back to the size it had before a larger scale grew it.
    // sizeBefore and minimumBefore are the window's size and minimum before the change.
    void keepWindowInAvailableArea(const QSize &sizeBefore, const QSize &minimumBefore);

    // GPU choice, version box, title and render rate.
    void showGpuSelectionDialog();
    void showVersionDialog();
    void updateWindowTitle();
    void updateRenderFps(const QWidget *tab);
    void resetRenderFps();

    // Tab kinds and the start page.
    void setTabKind(int index, const QString &kind);
    bool isStartPageTab(int index) const;
    int startPageTabIndex() const;
    void ensureStartPageTab();
    void updateStartPageVersionLabel();

    // Tab registry: the tab widget in visual order is the list of tabs.
    static int guideSourceId(const QObject *page);
    int guideTabCount() const;
    int projectTabCount() const;
    int guideIndexForSourceId(int id) const;
    int tabIndexForGuideSourceId(int id) const;
    int currentProjectTabIndex() const;
    int tabIndexForProjectTab(int ordinal) const;
    QList<GuideTab *> guideTabs() const;
    void updateTabTitle(QWidget *page, const QString &title);
    // settings null: a new default guide. visible false: the page exists without a tab.
    GuideTab *addGuideTab(const GuideSettings *settings, bool renderNow, bool activate, bool visible);
    QList<GuideSettings> collectGuideSettings() const;
    // settings null: an empty canvas.
    CanvasTab *addCanvasTab(const CanvasTabSettings *settings);
    QList<CanvasTab *> canvasTabs() const;
    // Every canvas tab's settings, guides named by their position among the guide tabs.
    QList<CanvasTabSettings> collectCanvasSettings() const;
    // Guide source id to position among the guide tabs, as canvases store guides.
    std::function<int(int)> guideIndexMapping() const;

    // Tab order, tab commands, tab clipboard, Export All Guides, paths.
    // One entry per project tab in visual order, the start page left out.
    QList<ProjectTabEntry> collectTabEntries() const;
    // Pages named by the entries first, in entry order, the rest after them as they were.
    void restoreTabOrder(const QList<ProjectTabEntry> &entries);
    void duplicateTab(int index);
    // Asks first; the neighbour to the left (else right) becomes current.
    void deleteTab(int index);
    void showTabContextMenu(const QPoint &position);
    void showAddTabMenu(const QPoint &globalPosition);
    // Add Tab > Template: the built-in document pages merged into the project.
    void addTemplateTabs();
    QString templateProjectResource = QStringLiteral(":/assets/template.tvp");
    // Close buttons, the "+" tab and the tab context menu.
    void connectTabBarCommands();
    // Every 3D view in tab order; the project's records as read while no view lives yet
    // (MainWindowThreeDViewCapture.cpp).
    QList<Guide3DViewSettings> collect3DViewSettings() const;
    // The clipboard carries a one-tab project document.
    void copyTabToClipboard(int index);
    // True when the clipboard held tab data, whether or not the paste worked.
    bool pasteTabFromClipboard();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void exportAllGuides();
    void updateRecentProjectsMenu();
    // The open project's folder, else the last project's, when it is there; else empty.
    QString projectStartFolder() const;
    QString fileDialogStartDirectory() const;
    // Where the export dialogs start (through exportDialogStartFolder): the guide export
    // folder used last, the project's folder, Pictures or home; the 3D view exports look at
    // their own folder first.
    QString guideExportDirectory() const;
    QString threeDViewExportStartFolder() const;
    QMenu *recentProjectsMenu = nullptr;
    // Seams for tests; the defaults show the real dialogs.
    // Asked the delete question's text; true deletes.
    std::function<bool(const QString &)> confirmTabDeletion;
    std::function<QString(const QString &)> chooseExportFolder;

    // Guide change propagation.
    void markGuideChanged(QObject *guideTab);
    void markAllGuidesChanged();
    void flushPendingGuideChanges();
    void handleGuideTabChanged(QObject *guideTab);
    void refreshGuideThumbnail(QObject *guideTab);
    CanvasGuideSource canvasGuideSourceForTab(GuideTab *tab) const;
    QList<CanvasGuideSource> buildCanvasGuideSources() const;
    // The cache, brought up to date by the ids marked since the last call.
    const QList<CanvasGuideSource> &canvasGuideSources();
    // What canvases are given: the cache in the order of the guide tabs. Canvases resolve
    // stored guide positions against their list, and the positions count guide tabs in tab
    // order, while the cache keeps its own order between full rebuilds.
    QList<CanvasGuideSource> canvasGuideSourcesInTabOrder();
    // Hands the up-to-date list to every canvas tab.
    void refreshCanvasGuideSources(bool force);
    QList<LidarGuideImageSource> buildLidarReferenceGuides() const;

    // ---- Lidar tabs (MainWindowLidarTabs.cpp) ----
    // settings: the tab's JSON with live guide ids; null for a new tab.
    LidarTab *addLidarTab(const QJsonObject *settings);
    int lidarTabCount() const;
    QList<LidarTab *> lidarTabs() const;
    void refreshLidarReferenceGuides();
    // The Add Guide dialog of a lidar tab.
    void addGuideImagesToLidarTab(LidarTab *tab);
    // The tab's JSON as the project file keeps it: guide references by saved position.
    QJsonObject lidarTabProjectJson(LidarTab *tab) const;
    // ---- end of lidar tabs ----

    QTabWidget *mainTabs = nullptr;
    double uiScale = 1.0;
    double pendingUiScale = 0.0;  // where the queued key step goes; 0 when none is queued
    // The window's size before the scale's minimums grew it, so that a smaller scale gives it
    // back; replaced when the user resizes the window. The second is the size the last scale
    // change left.
    QSize sizeBeforeUiScaleGrowth;
    QSize sizeLeftByUiScale;
    QFont baseUiFont;
    QString projectFilePath;
    bool projectHasFile = false;
    bool projectLoading = false;
    bool restartForUpdatePending = false;
    bool restartForGpuPending = false;
    QTimer *renderIdleTimer = nullptr;
    QTimer *guideRefreshTimer = nullptr;
    QLabel *startupApiLabel = nullptr;

    QElapsedTimer renderFpsClock;
    int renderFrameCount = 0;
    double renderFps = 0.0;

    QWidget *startPage = nullptr;
    QLabel *startPageVersionLabel = nullptr;

    int nextGuideSourceId = 1;
    int guideTitleCounter = 1;
    int activeGuideTabIndex = -1;
    QSet<QObject *> pendingGuideTabs;
    QSet<int> changedGuideSourceIds;
    bool allGuidesChanged = true;
    bool updatingCanvasGuideSources = false;
    QList<CanvasGuideSource> canvasGuideSourceCache;
    // Menu thumbnails of the guides, by guide source id.
    QHash<int, QImage> guideThumbnails;

    // Capture runs keep this maximum whatever the UI scale; invalid in a normal start.
    QSize captureWindowMaximumSize;

    // How the GPU dialog starts the new instance (program, arguments, working folder);
    // true when it started. Tests replace it so that nothing is really started.
    std::function<bool(const QString &, const QStringList &, const QString &)> startDetachedProcess;

    // Projects: new, save, open, merge, backups, drops.
    // A question or message box of the project commands; tests answer it through
    // askProjectQuestion instead of a real box.
    struct ProjectQuestion {
        QMessageBox::Icon icon = QMessageBox::Warning;
        QString title;
        QString text;
        QString informativeText;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    };
    QMessageBox::StandardButton showProjectQuestion(const ProjectQuestion &question);
    void showProjectWarning(const QString &title, const QString &text);
    // The completion message of a project command (showInfoDialog, or the showProjectInfo seam).
    void showProjectCompletion(const QString &title, const QString &text);
    // "<path> already exists. Do you want to replace it?" with Yes and No (default No).
    bool askReplaceExisting(const QString &title, const QString &shownPath);

    QByteArray serializeProjectState();
    bool hasUnsavedChanges();
    void markProjectSaved();
    bool maybeSaveBeforeClose();
    bool maybeSaveBeforeNewProject();
    bool maybeSaveBeforeOpenProject();
    void resetProject();
    void newProject();

    void saveProject();
    void saveProjectAs();
    bool saveProjectToPath(const QString &path, bool showCompletionDialog);
    QString askSaveProjectPath();

    void promptOpenProject();
    bool openProject(const QString &path);
    // Open Recent and drops: asks about unsaved changes before the project is replaced.
    bool openProjectAfterAsking(const QString &path);
    bool openSampleProject();
    bool loadProject(const QString &path, bool rememberAsRecent);
    void promptMergeProject();
    bool mergeProject(const QString &path);

    void startBackupTimer();
    void backupProject();

    bool handleProjectDrop(QDropEvent *event, bool perform);
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    QByteArray savedProjectState;
    bool savedProjectStateValid = false;
    QTimer *backupTimer = nullptr;
    QAction *openProjectAction = nullptr;
    QAction *saveProjectAction = nullptr;
    QAction *saveProjectAsAction = nullptr;
    QAction *mergeProjectAction = nullptr;
    QAction *lidarMenuEntry = nullptr;
    QAction *templateMenuEntry = nullptr;
    // Seams of the project commands; tests replace them. The question returns the
    // button pressed; the file choosers return an empty path when cancelled.
    std::function<QMessageBox::StandardButton(const ProjectQuestion &)> askProjectQuestion;
    std::function<QString(const QString &title, const QString &folder, const QString &filter)> chooseOpenProjectFile;
    // The file chosen in the Save As dialog, before the extension rule and the replace question.
    std::function<QString(const QString &folder, const QString &baseName)> chooseSaveProjectFile;
    std::function<void(const QString &title, const QString &text)> showProjectInfo;

    // ---- Packages and bundles (MainWindowPackages.cpp, MainWindowBundleImport.cpp) ----
    void saveProjectAsWithResources();
    void exportProjectZip();
    void exportPortableZip();
    void promptImportProjectBundle();
    bool importProjectBundle(const QString &zipPath);
    // Copies the files the open tabs refer to into `folder` and points the tabs at the
    // copies; false only when the folder is empty or cannot be made.
    bool collectExternalResourcesToDirectory(const QString &folder, const QString &title,
                                             ResourceCollectionResult *result);
    QAction *importProjectBundleAction = nullptr;
    QAction *saveProjectAsWithResourcesAction = nullptr;
    QAction *exportProjectZipAction = nullptr;
    QAction *exportPortableZipAction = nullptr;
    // Seams of the package commands; tests replace them. The ZIP chooser returns the file
    // picked in the save dialog (empty when cancelled), the folder chooser the import
    // folder, and the application folder is what a portable package copies.
    std::function<QString(const QString &title, const QString &folder, const QString &filter,
                          const QString &proposedName)>
        chooseSavePackageFile;
    std::function<QString(const QString &folder)> chooseBundleImportFolder;
    std::function<QString()> packageApplicationFolder;
    // ---- end of packages and bundles ----

    // ---- Tab views as documents (MainWindowDocumentExport.cpp) ----
    QList<DocumentExportPage> collectDocumentExportPages();
    // One page per saved camera view of a 3D View tab, each shown as it was saved; the
    // view's objects and camera are put back afterwards.
    void collectSavedCameraViewPages(ThreeDViewTab &tab, const DocumentExportPage &tabPage,
                                     QList<DocumentExportPage> &pages,
                                     const std::function<void(const QString &)> &reportProgress,
                                     const std::function<void()> &raiseCoverAndDialog);
    void exportTabViewsToPdf();
    void exportTabViewsToPptx();
    // The file chosen in the export's save dialog (caption, suggested file, filter); empty
    // when cancelled. Unset, the real save dialog is shown; tests replace it.
    std::function<QString(const QString &caption, const QString &suggestedFile, const QString &filter)>
        chooseDocumentExportFile;
    // ---- end of tab views as documents ----

    // ---- Built-in screenshot sequences (MainWindowScreenshotSequences.cpp) ----
    // Each builds its demonstration project in this window and writes its PNG files into
    // the folder (made when missing); false when the folder cannot be made or a file could
    // not be written.
    bool captureManualScreenshots(const QString &outputFolder);
    bool captureProjectionTutorialScreenshots(const QString &outputFolder);
    bool captureProjection2pjTutorialScreenshots(const QString &outputFolder);
    // ---- end of screenshot sequences ----

    // ---- Window recording (MainWindowRecording.cpp) ----
    // File > Record Window and Ctrl+Shift+R: stops and reports a running recording, else
    // asks for the target and the file and starts one.
    void toggleWindowRecording();
    void startWindowRecording();
    WindowCaptureRecorder *ensureWindowRecorder();
    // The viewport of the current tab; null on the start page or when the tab has none.
    QWidget *currentViewportWidget() const;
    QPointer<WindowCaptureRecorder> windowRecorder;
    // The file chosen in the recording's save dialog (caption, proposed file, filter); empty
    // when cancelled. Unset, the real save dialog is shown; tests replace it.
    std::function<QString(const QString &caption, const QString &proposedFile, const QString &filter)>
        chooseCaptureFile;
    // ---- end of window recording ----

    // ---- Tutorial capture runs (MainWindowTutorialRunner.cpp) ----
    // Runs the scenario file's steps on this window; true when every step, every screenshot
    // and the caption timeline succeeded.
    bool captureTutorialScreenshotsFromScenario(const QString &scenarioPath);
    // ---- end of tutorial capture runs ----

    // ---- Application-wide event filter (MainWindowEventFilter.cpp) ----
    // ---- end of the event filter ----

    // ---- Tutorial 3D camera actions (TutorialCameraActions.cpp) ----
    // The HTML viewer of the scene at path; without a scene "There is no 3D View to export.".
    bool exportHtmlViewerForScene(D3D11SceneWidget *scene, const QString &path, QString *error,
                                  const std::function<void(int percent, const QString &text)> &progress);
    // ---- end of tutorial 3D camera actions ----

    // ---- 3D View tabs: the active view's working set (MainWindowThreeDViewState.cpp) ----
    // Makes the tab's panel the working set; anything but a registered 3D View tab leaves
    // no view active. Every panel handler and refresher calls it first.
    void activate3DViewTab(QObject *tab);
    // The tab being built, whose widgets the working set holds, joins threeDViewTabs.
    void registerActive3DViewTab();
    // Widget pointers null, lists empty, flags off; mode, space and guide tab index stay.
    void clearActive3DViewState();
    // Mode, space, guide tab index and the updating flags back into the active tab.
    void storeActive3DViewState();
    // The texture section lists and TUIO controls made on first need back into the active tab.
    void storeActive3DViewControls();
    // Position among threeDViewTabs; -1 for anything else.
    int threeDViewIndex(QObject *widget) const;
    int guideTabIndexFor3DView() const;
    GuideTab *guideTabFor3DView() const;
    // The current tab when it is a guide tab, else the first guide tab.
    GuideTab *currentGuideTab() const;
    void set3DTransformEnabled(bool on);
    // Negative turns the tool off; 3 and above mean scale.
    void set3DTransformMode(int mode);
    void set3DTransformSpace(int space);
    void syncTransformModeButtons();
    // 1 + the open 3D View tabs.
    int next3DViewNumber() const;

    // Creation (MainWindowThreeDViewTabs.cpp). settings null: an empty view, or the
    // pending record when one waits.
    void show3DView(const Guide3DViewSettings *settings);
    // Rebuilds the active view from the record: objects in stored order, then their
    // options, flags, modes and camera (MainWindowThreeDViewApply.cpp).
    void apply3DViewSettings(const Guide3DViewSettings &settings);
    // The record of one view; invalid for a null scene (MainWindowThreeDViewCapture.cpp).
    Guide3DViewSettings capture3DViewSettings(D3D11SceneWidget *scene) const;
    // Asks "Delete "<what>" from the 3D View?" on the tab, No by default; true for Yes.
    bool confirmDelete3DObjects(ThreeDViewTab *tab, const QString &what);
    // The calibration windows of the selected projectors, announced, out of the registry and
    // closed.
    void closeCalibrationDialogsOfDeletedProjectors(D3D11SceneWidget *scene, QWidget *parent);
    void install3DViewShortcuts(ThreeDViewTab *page);
    void install3DViewSceneCallbacks(ThreeDViewTab *page, D3D11SceneWidget *scene);
    // A key of the tab: only while it is current, and unless told otherwise not while a
    // text field of the tab has the focus; the tab is made active before the action.
    void add3DViewShortcut(ThreeDViewTab *page, const QKeySequence &key, QWidget *parent,
                           Qt::ShortcutContext context, bool textInputBlocks, const std::function<void()> &action);
    // Rebuilds the active tab's saved-view list; -1 selects no row.
    void updateSavedCameraViewList(int rowToSelect);
    // Asks first.
    void deleteSavedCameraView();
    // After a load or merge: every view's outputs back on, then its rendering, view by view.
    void resume3DViewOutputs();
    void scheduleSceneRenderResume();
    // The first 3D view of the project as last read or collected, until a view applies it.
    Guide3DViewSettings pendingThreeDViewSettings;
    bool hasPendingThreeDViewSettings = false;
    // The views of a project being opened, until their tabs exist.
    QList<Guide3DViewSettings> pendingThreeDViewSettingsList;

    // Refreshers of the active view's panel: they fill it from the scene with their area's
    // updating flag set, so the panel's handlers ignore what they change.
    void update3DObjectList();
    void update3DObjectOptionRows(bool hasObject);
    void updateDimensionToggleRow(bool enabled);
    void updateSelectedObjectPanel();
    void updateTextureSourcePanel();
    void updateMovieStatus();
    void updateMovieCountControls();
    void updateMoviePlaybackControls();
    // ---- Texture and projection source panel (MainWindowTextureSourcePanel.cpp,
    // ThreeDViewTextureSources.cpp) ----
    // Builds the texture source sections of the current object's kind panel once and marks
    // which source combos belong to it.
    void ensureTextureSourceControls();
    // The rows the source code needs in section `slot`, made on first need, hidden.
    void ensureTextureSourceKindControls(int slot, int sourceCode);
    // The names of the last finished live-source discoveries, shared by all 3D views.
    QStringList spoutDiscoverySenders;
    QStringList spoutDiscoveryAdapters;
    QStringList ndiDiscoverySources;
    // While NDI is chosen and no source is known yet, the panel refreshes itself every
    // 250 ms through this one single-shot timer.
    bool ndiRetryPending = false;
    QTimer *ndiRetryTimer = nullptr;
    // ---- end of the source panel ----

    // ---- Texture, projection and TUIO source commands, movie controls
    // (MainWindowTextureSourceCommands.cpp, MainWindowProjectionSource.cpp,
    // MainWindowTuioReceivePanel.cpp) ----
    // The combo's entry onto its layer of the current object: a guide, a live source, a file
    // (the dialog opens unless the layer already shows one), None, Default or TUIO.
    void applyTextureSourceSelection(QComboBox *sourceCombo);
    // A file into a layer of the current object; a file that cannot be used is reported in a
    // "Load failed" box and changes nothing.
    bool loadTextureImage(const QString &path, int layer);
    bool loadTextureMovie(const QString &path, int layer);
    void browseTextureImage(int layer);
    void browseTextureMovie(int layer);
    // The "..." of a section's Path row: the dialog of the layer's file kind.
    void browseTextureLayerFile(QComboBox *sourceCombo);
    void fitTextureLayerToSourceAspect(int layer);
    // Show, the UV fields and Reset of the section whose source combo is given.
    void applyTextureVisibility(QComboBox *sourceCombo, bool visible);
    void applyTextureUvTransformFromPanel(QComboBox *sourceCombo);
    void resetTextureUvTransformFromPanel(QComboBox *sourceCombo);
    // The movie rows of a section: hardware decoding, play, pause, stop and the slider.
    void applyMovieHardwareAcceleration(QComboBox *sourceCombo, bool enabled);
    void runTextureMovieCommand(QComboBox *sourceCombo, bool (D3D11SceneWidget::*command)(int));
    void seekTextureMovieFromSlider(class QAbstractSlider *slider);
    // The movie of the "Texture movie set" notice in the status bar: the movie status refresh
    // replaces the notice when the movie fails while it shows.
    struct TextureMovieNotice {
        QPointer<D3D11SceneWidget> scene;
        int objectIndex = -1;
        int layer = -1;
        QString fileName;
        QString text;
    };
    TextureMovieNotice textureMovieNotice;
    void followTextureMovieNotice();

    // The Projection Source rows of projectors and cameras (made with the view's panel).
    void connect3DViewProjectionSourceCommands(ThreeDViewTab *page);
    void applyProjectionSourceSelection();
    bool loadProjectionFile(const QString &path);
    void browseProjectionFile();

    // The tab's one TUIO receive panel, made in the options body of the first section that
    // chooses TUIO; the refresher moves it afterwards.
    void ensureTuioReceivePanel(QObject *sectionBox);
    // The scene layer of the first shown section on TUIO; 0 when none is.
    int tuioTextureLayer() const;
    void chooseTuioCircleColor();
    // updateTextureSourcePanel, then updateSelectedObjectPanel: what every source command
    // runs after it changed, or failed to change, the scene.
    void refresh3DSourcePanels();
    // ---- end of texture, projection and TUIO source commands ----
    // In creation order, not tab order.
    QList<ThreeDViewTab *> threeDViewTabs;
    int activeThreeDViewIndex = -1;
    ThreeDViewTab *activeThreeDViewTab = nullptr;
    ThreeDViewWorkingSet active3DView;
    // ---- end of 3D View tabs ----

    // ---- 3D View panel: object list and option rows (MainWindowThreeDViewRefresh.cpp) ----
    // Show Shading, Flip Normal and Show Wireframe with its thickness, as the selection allows.
    void updateSurfaceDisplayChecks(const ThreeDViewSelectionConditions &conditions);
    // The shared TUIO receive controls: moved into the first texture section of the active
    // panel that has TUIO chosen, and filled from that layer.
    void updateTuioReceiveControls(const ThreeDViewSelectionConditions &conditions);
    // The object the panel last scrolled to: it scrolls once per change of object, not on
    // every refresh. Shared by all views.
    int lastAutoScrolledObjectIndex = -1;
    // Set around selection changes the panel makes itself, which must not scroll it.
    bool suppressPanelAutoScroll = false;
    // ---- end of object list and option rows ----

    // ---- 3D View panel values, object list selection and live-source discovery
    // (MainWindowThreeDViewValues.cpp, MainWindowObjectListSelection.cpp,
    // MainWindowLiveSourceDiscovery.cpp) ----
    // The transform, optics and shape fields of the Selected Object group into the selected
    // objects of the active view; nothing while the panel is being filled.
    void applyObjectOptions();
    void applyDistanceLocators();
    // "Pixel Size", "Brightness" and "ANSI Lumens".
    void applyProjectorFootprintOptions();
    // The Object Name field: trimmed, restored when blank; other senders are ignored.
    void commitObjectName(QLineEdit *sender);
    // The PPT / PDF title's "Background Color" button of the active view.
    void chooseDocumentTitleBackgroundColor();
    // A checkable entry of the camera view-mode menu being built; checked for the active
    // scene's mode, and it switches the scene to `mode`.
    QAction *addCameraViewModeAction(QMenu *menu, const QString &title, int mode);

    // Object list and scene selection. The list's item-pressed and item-selection-changed
    // signals reach these two (connect3DViewObjectListSelection); the application event
    // filter keeps a multi-selection alive while a press on one of its rows may start a drag.
    void onObjectListItemPressed(QListWidgetItem *item);
    void onObjectListSelectionChanged();
    // One list click, settled one event-loop turn after Qt has handled it.
    struct ObjectListClick {
        QPointer<QListWidget> list;
        int pressedRow = -1;
        int anchorRow = -1;
        Qt::KeyboardModifiers modifiers;
        bool keepSelection = false;
        std::vector<int> previousSelection;
    };
    void finishObjectListClick(const ObjectListClick &click);
    // The scene's selection into the active view's object list without its handlers hearing
    // of it, then the option rows; the scene's selection-changed callback.
    void mirrorSceneSelectionToObjectList(bool hasCurrentObject);
    // Connects the object list's itemPressed and itemSelectionChanged of a view being built
    // (its itemChanged and the model's rowsMoved are the panel commands').
    void connect3DViewObjectListSelection(ThreeDViewTab *page);
    // Event filter parts (MainWindowEventFilter.cpp): a left press, a move and a release on
    // a 3D View's object list or its viewport. Nothing is consumed.
    void filterObjectListPress(QObject *watched, QMouseEvent *event);
    void filterObjectListMoveOrRelease(QObject *watched, QMouseEvent *event);
    // The press record, shared by the event filter and the list handlers; one list click
    // is in progress at a time across all views.
    int selectionAnchorRow = -1;    // where the next Shift range starts
    int pressedObjectRow = -1;      // row under the last left press, -1 for none
    int pressAnchorRow = -1;
    int pressKeepRow = -1;          // pressed row of a multi-selection the press keeps
    Qt::KeyboardModifiers pressModifiers;
    std::vector<int> pressSelectionSnapshot; // the scene's selection at the press
    QPoint objectListPressPos;      // global, rounded
    bool objectListDragSelecting = false; // moved far enough since the press to be a drag

    // Live-source discovery, shared by all views: Spout and NDI names found on the global
    // thread pool, at most one task of each kind at a time and none within 1.5 s after the
    // last result of that kind. The lists are spoutDiscoverySenders, spoutDiscoveryAdapters
    // and ndiDiscoverySources (source panel block).
    struct SpoutDiscoveryResult {
        QStringList senders;
        QStringList adapters;
    };
    void request3DLiveSourceDiscovery(bool spout, bool ndi);
    void onSpoutDiscoveryFinished(QFutureWatcher<SpoutDiscoveryResult> *watcher);
    void onNdiDiscoveryFinished(QFutureWatcher<QStringList> *watcher);
    // The warning that Spout needs one GPU for both sides; true means go ahead.
    bool confirmSpoutGpuSetup(const QString &mode, const QString &selectedGpu, bool allowCancel);
    // The projector view output combo and name edit of the Selected Object group.
    void applyProjectorViewOutput();
    // A scene's Spout input without a frame, posted from its callback; never blocks.
    void showSpoutInputGpuNotice(const QString &sender, const QString &adapter);
    // Connects the view output controls and the scene's Spout notice of a view being built.
    void connect3DViewLiveSourceCommands(ThreeDViewTab *page);
    bool spoutDiscoveryRunning = false;
    bool ndiDiscoveryRunning = false;
    // When the last discovery of the kind finished, on the discovery clock; -1 for never.
    qint64 spoutDiscoveryFinishedMs = -1;
    qint64 ndiDiscoveryFinishedMs = -1;
    // Seams; unset, they are a monotonic millisecond clock, the Spout and NDI libraries and
    // the machine's GPU adapters. The two discoveries run on pool threads.
    std::function<qint64()> liveSourceDiscoveryClock;
    std::function<SpoutDiscoveryResult()> discoverSpoutSources;
    std::function<QStringList()> discoverNdiSources;
    std::function<QList<GpuAdapterInfo>()> listGpuAdaptersForSpoutCheck;
    // ---- end of panel values, object list selection and discovery ----

    // ---- Calibration windows and the view-mesh endpoint fields ----
    // The open calibration windows by "<scene address in hex>:<projector index>"; entries
    // whose window is gone read as null and are skipped by every walk.
    QHash<QString, QPointer<ProjectorCalibrationDialog>> calibrationDialogs;
    // The live windows that work on the scene, in the registry's order; none for null.
    QList<ProjectorCalibrationDialog *> calibrationDialogsForScene(const D3D11SceneWidget *scene) const;
    // The endpoint, normalised, into the "TCP Server", "Player" and "Warp" fields without
    // their handlers hearing of it.
    // object: the identity of the projector or camera the panel shows.
    void setViewMeshSettingsPanel(const TarvolentViewMeshSettings &settings, quint64 object = 0);
    // Opens the calibration window of the active view's current projector, or raises the
    // one already open for it.
    void calibrateSelectedProjector();
    // Drops the entries of this window and those whose window is gone.
    void unregisterCalibrationDialog(ProjectorCalibrationDialog *dialog);
    // Detached first, so that closing them stores nothing into a scene.
    void closeAllCalibrationDialogs();
    void closeCalibrationDialogsForScene(D3D11SceneWidget *scene);
    // Objects of the scene came, went or were renumbered (undo, redo, deletions): each window
    // follows its projector and is filed under the projector's new index; a window whose
    // projector is gone closes as for a deletion, storing nothing.
    void followCalibrationDialogsOfScene(D3D11SceneWidget *scene);
    // Detaches, closes and deletes later each window still there; their entries are gone.
    void closeCalibrationDialogList(const QList<QPointer<ProjectorCalibrationDialog>> &windows);
    // The panel's "Projector Calibration" button.
    void connect3DViewCalibrationCommands(ThreeDViewTab *page);
    // Seam; unset, the calibration window itself is made.
    std::function<ProjectorCalibrationDialog *(D3D11SceneWidget *scene, const GuideProjectorCalibrationSettings &,
                                               int projectorIndex)>
        createCalibrationDialog;
    // ---- end of calibration windows ----

    // ---- View meshes, UV look-up tables and the media server (MainWindowViewMeshCommands.cpp) ----
    // The endpoint the panel's "TCP Server", "Player" and "Warp" fields describe, normalised.
    TarvolentViewMeshSettings viewMeshSettingsFromPanel() const;
    // The panel's endpoint onto the selected projectors and cameras; nothing while the panel
    // is being filled or when the current object is neither.
    void applyViewMeshSettingsToSelection();
    // The current projector's or camera's view mesh into an OBJ file chosen by the user.
    void export3DViewMesh();
    // viewmesh.obj uploaded to Tarvolent Server, then viewmesh_update; without the dialog
    // (Ctrl+Shift+M) the stored options are used and only failures are shown.
    void exportViewMeshToTarvolentServer(bool showDialog);
    // The panel's view mesh and camera UV LUT buttons and endpoint fields of a view being
    // built, and its Ctrl+Shift+M.
    void connect3DViewMeshCommands(ThreeDViewTab *page);
    void focusActive3DScene();
    // The active scene when its current object is a projector or camera (camera tells which);
    // otherwise null, after the warning when there is a scene.
    D3D11SceneWidget *viewMeshLensScene(bool *camera);
    // The camera UV look-up table of an output projector (MainWindowUvLutCommand.cpp): the
    // source and method dialog, then the table into a chosen folder, or (update) display_N.uvlut
    // uploaded to the player's TarvolentService and announced with uvlut_update. A negative or
    // unusable output index means the current projector, else the first visible one; boxes go
    // to parent while it exists, and the caller gets the focus back.
    void runProjectorCameraUvLutExport(bool update, int outputIndex, QWidget *parent);
    void exportProjectorCameraUvLut(int outputIndex, QWidget *parent);
    void updateProjectorCameraUvLut(int outputIndex, QWidget *parent);
    // Ports and time budgets of the media-server operations; tests point them elsewhere.
    TarvolentLinkConfig tarvolentLink;
    // ---- end of view meshes and the media server ----

    // ---- Adding to 3D views and guide links (MainWindowThreeDViewAdd.cpp,
    // MainWindowAddGuide.cpp, MainWindowGuideChanges.cpp) ----
    // One object of each kind with its default name and sizes, into the active view.
    void add3DPlane();
    void add3DCylinder();
    void add3DBox();
    void add3DHorseshoe();
    void add3DLShape();
    void add3DSphere();
    void add3DCirclePlane();
    void add3DProjector();
    void add3DCamera();
    // Asks for the height first.
    void add3DPerson();
    // Starts the scene's curve drawing.
    void add3DCurve();
    void add3DDistanceMeasure();
    void add3DComment();
    // File dialogs, then the files; failures are reported in one box after the rest was added.
    void add3DImage();
    void add3DImageFiles(const QStringList &paths);
    void add3DObj();
    void add3DDxf();
    void add3DMeshFile(bool obj);
    void add3DMeshFiles(const QStringList &paths);
    // Each path once, in order, through addOne, which gives an empty text for an added file
    // and the box's line for a failed one.
    void add3DFileList(const QStringList &paths, const QString &boxTitle,
                       const std::function<QString(D3D11SceneWidget *, const QString &)> &addOne);
    // After objects were added to the active scene, which held objectCountBefore: objects
    // shown, source panel and option rows refreshed, the scene focused.
    void finish3DObjectAdding(int objectCountBefore);
    void show3DFileWarning(const QString &title, const QString &text);
    // The panel's Add Objects buttons and the scene's file drops of a view being built.
    void connect3DViewAddCommands(ThreeDViewTab *page);
    // The 3D Add Guide dialog on the active view.
    void add3DGuideImages();
    // Every guide tab with its main-tab index, in visual order, for the Add Guide dialogs;
    // says so when there is none.
    QList<std::pair<int, GuideTab *>> guideTabsForAddGuide();
    // The cached thumbnail of the guide tab; null when there is none.
    QImage guideThumbnail(QObject *guideTab) const;
    void removeGuideThumbnail(QObject *guideTab);
    // The guide tab's guide into every 3D view showing it.
    void refresh3DViewsForGuide(QObject *guideTab);
    // Removes a guide tab that a command made for its own use; views keep their objects
    // without the guide.
    void removeTemporaryGuideTab(int guideSourceId);
    // ---- end of adding to 3D views ----

    // ---- Projector tools: Create Projectors and guide images from shapes
    // (MainWindowCreateProjectors.cpp, MainWindowGuideFromShape.cpp) ----
    // The Create Projectors dialog for the active view's current cylinder wall or plane; it
    // works on that view until it closes, and closes when the view goes.
    void generateProjectorsForCylinder();
    void generateProjectorsForPlane();
    // Projectors at once from the layout of the guide that the current guide image shows.
    void generateProjectorsForGuideImage();
    // A hidden guide tab of the generated layout, shown on the surface; its guide source id,
    // or -1 (no tab left behind) when it cannot be made or shown. A cylinder wall's guide runs
    // along the wall, its ratio the projectors' own.
    int createProjectorGuideTab(int surfaceIndex, int firstIndex, int count, const ProjectorLayoutGuide &guide);
    // Create Guide Image on the active view's current shape.
    void generateGuideImageFromSelection();
    // The object panels' Create Projectors and Create Guide Image commands of a view being built.
    ThreeDViewPanelCommands projectorToolPanelCommands(ThreeDViewTab *page);
    // The guide image panel's Create Projectors button of a view being built.
    void connect3DViewProjectorToolCommands(ThreeDViewTab *page);
    // ---- end of projector tools ----

    // ---- 3D View commands: the clipboard and an object's file (MainWindowThreeDViewClipboard.cpp,
    // MainWindowThreeDViewFiles.cpp) ----
    // The Copy View button, the Copy and Paste keys and the path fields of the tab's panel.
    void install3DViewEditCommands(ThreeDViewTab *page);
    // Copy View: the view as shown, as a PNG file in the clipboard folder and as an image.
    void copy3DViewImage();
    void copySelected3DObjects();
    // True when objects were pasted, which needs this process's own copy on the clipboard.
    bool paste3DObjects();
    // The clipboard's image as an image plane, else the image files on the clipboard.
    void pasteClipboardImageTo3DView();
    // "Change File": the dialog, then replace3DObjectFile.
    void change3DObjectFile();
    // Points the current image plane, OBJ or DXF object at another file of its own mode.
    void replace3DObjectFile(const QString &path);
    // One copy for all views; the clipboard carries only the token that names it, so objects
    // paste only within this process.
    QSharedPointer<const D3D11SceneWidget::ClipboardPayload> copied3DObjects;
    int copied3DObjectCount = 0;
    QString copied3DObjectsToken;
    // ---- end of 3D View clipboard and files ----

    // ---- 3D View exports (MainWindowThreeDViewExports.cpp) ----
    // Each asks for a file in the last 3D export folder, named after the view's title, and
    // reports in the status bar or one warning box.
    void export3DViewPng();
    void export3DViewObj();
    void export3DViewDxf();
    void export3DViewFbx();
    void export3DViewUsd();
    void exportSelected3DObjectObj();
    // The current projector or camera as a Maya ASCII scene.
    void export3DProjectorScene();
    // The panel's Export buttons and the Export Projector Scene button of a view being built.
    void connect3DViewExportCommands(ThreeDViewTab *page);
    // ---- end of 3D View exports ----

    // ---- Projector arrays, projector presets and saved camera views (MainWindowProjectorArray.cpp,
    // MainWindowProjectorPresets.cpp, MainWindowSavedCameraViews.cpp) ----
    // The panel's Projector Array, Save / Load Preset and saved-view controls of a view being built.
    void connect3DViewArrayCommands(ThreeDViewTab *page);
    // The "Create Projector Array" dialog of the tab, bound to the tab's scene; an open one is raised.
    void openProjectorArrayDialog(ThreeDViewTab *tab);
    // The current projector's or camera's optics, flags, source and output, to and from a
    // file; boxes go through showProjectQuestion.
    void saveProjectorPreset();
    void loadProjectorPreset();
    void saveCurrentCameraView();
    // The selected view taken again from the scene, under its old name.
    void updateSavedCameraView();
    // The list's current view: its camera, a projector's display flags and every object's visibility.
    void applySavedCameraView();
    void onSavedCameraViewItemChanged(QListWidgetItem *item);
    void onSavedCameraViewsReordered();
    // Queued after a check: only while the tab, the list and the checked entry still exist.
    void applyCheckedSavedCameraView(const QPointer<ThreeDViewTab> &tab, const QPointer<QListWidget> &list, int row);
    // The "Saved Camera Views" submenu of the view caption's menu, for the active view.
    void addSavedCameraViewsMenu(QMenu *menu);
    // ---- end of projector arrays, presets and saved camera views ----

    // ---- 3D View panel commands (MainWindowThreeDViewCommands.cpp, MainWindowCameraViewMenu.cpp) ----
    // The option panel's own controls of a view being built: title, PPT / PDF title, object
    // list, display and projector options, view options and movie playback.
    void connect3DViewPanelCommands(ThreeDViewTab *page);
    // A numeric object field: a committed value applies at once unless the panel is being
    // filled; the end of editing applies once more on the next turn of the event loop.
    void connect3DViewValueField(ThreeDViewTab *page, QDoubleSpinBox *field, void (MainWindow::*apply)());
    // The view modes and a look through each visible projector, at the view caption.
    void showCameraViewMenu(const QPoint &globalPos);
    // A row renamed in place (a name the scene refuses comes back) or checked and unchecked.
    void onObjectListItemChanged(QListWidgetItem *item);
    // Rows dropped in the object list: the scene takes the list's order on the next turn.
    void onObjectListRowsMoved(ThreeDViewTab *page);
    void reorderObjectsFromObjectList(ThreeDViewTab *page);
    // Set from a move in the object list until the posted reorder ran.
    bool objectListReorderScheduled = false;
    // ---- end of 3D View panel commands ----

    // ---- Startup report and updates (MainWindowUpdates.cpp, online/) ----
    // The link to the maker's web service; it also holds the startup update check setting.
    UpdateController *updates = nullptr;
    void createUpdateController();
    void postStartupClientInfo();
    void tellFailedInstallation();
    void showUpdateDialog();
    // Before a mandatory update quits: Save or Discard, asked again while a save fails.
    void saveOrDiscardBeforeUpdate();
    bool startupReportScheduled = false;
    // ---- end of startup report and updates ----

    // ---- Web shares of 3D views (MainWindowWebShare.cpp, online/) ----
    // Publishes the tab's view as a web page with an optional PIN; reports everything itself.
    void share3DViewWeb(ThreeDViewTab *tab);
    // The "3D Web Share" dialog of the tab's view, until it is closed.
    void openWebShareManager(ThreeDViewTab *tab);
    // What the panel's "3D Web Share..." button runs: the tab is made active first.
    void webShareButtonClicked(ThreeDViewTab *tab);
    // ---- end of web shares ----
};

// The name the Spout GPU check shows for the preferred adapter key: "Auto (High Performance
// GPU)" for a blank or automatic key, else the display name of the adapter with that key
// (any letter case), "Unavailable GPU" when none has it.
QString configuredGpuDisplayName(const QString &adapterKey, const QList<GpuAdapterInfo> &adapters);

// Guide references of a merged canvas moved past the guides already open; negative ones
// name no guide and stay.
CanvasTabSettings offsetCanvasGuideReferences(CanvasTabSettings canvas, int offset);

// Every open calibration window of the scene hears which of its objects changed.
void notifyCalibrationDialogsOfObjectChange(MainWindow *window, D3D11SceneWidget *scene, int objectIndex);

// A spin box of a 3D View tab does not keep the tab's letter keys from acting: numbers are
// all it takes. For the window's shortcut-override filter.
bool spinBoxYieldsToThreeDViewKey(QObject *watched, const QKeyEvent *key);

// Where pasted clipboard images are kept: "Pasted3DImages" in the per-user data folder, made
// for this user alone; empty when it cannot be made safely.
QString pasted3DImagesDirectory();

// Text colour of a tab of the kind; invalid for the start page and unknown kinds.
QColor tabTextColorForKind(const QString &kind);
// Brings a guide tab's preview up to date from the event loop, if the tab is shown by then;
// nothing for other pages.
void queueGuidePreviewRefresh(QWidget *page);
// Translated title of a new tab of the kind; empty for the start page and unknown kinds.
QString defaultTabTitleForKind(const QString &kind);
// A length scaled for the UI: lround(v x scale), at least 1; lengths <= 0 stay as they are.
int scaledUiLength(int value, double scale);
// round(scale x 100) / 100, halves away from zero, within 0.7 .. 1.8.
double normalizedUiScale(double scale);
