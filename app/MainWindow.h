#pragma once
// The one top-level window: the central tab widget with every tab page and the start
// page, the status bar, the UI scale, the GPU choice, the window title and the start-up
// steps. Its state is shared by the shell's source files, one per concern.
#include "app/GuideSources.h"
#include "guide/GuideSettings.h"

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class GuideTab;
class QAbstractItemView;
class QAction;
class QCloseEvent;
class QKeySequence;
class QLabel;
class QLayout;
class QTabWidget;
class QTimer;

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
    // Edit > Undo and Redo: the layer history of the current guide tab.
    void undoCurrentTab();
    void redoCurrentTab();
    void chooseUiFont();
    void resetUiFont();
    void setStartupApiStatus(const QString &text, const QColor &color, const QString &toolTip);

    // UI scale.
    void setUiScale(double scale, bool save, bool showStatus);
    void applyUiScaleToWidget(QWidget *widget);
    void applyUiScaleToLayout(QLayout *layout);
    void updateMainTabsStyleSheet();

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
    QList<LidarGuideImageSource> buildLidarReferenceGuides() const;

    QTabWidget *mainTabs = nullptr;
    double uiScale = 1.0;
    QFont baseUiFont;
    bool autoUpdateEnabled = true;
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
    QList<CanvasGuideSource> canvasGuideSourceCache;
    // Menu thumbnails of the guides, by guide source id.
    QHash<int, QImage> guideThumbnails;

    // Capture runs keep this maximum whatever the UI scale; invalid in a normal start.
    QSize captureWindowMaximumSize;

    // How the GPU dialog starts the new instance (program, arguments, working folder);
    // true when it started. Tests replace it so that nothing is really started.
    std::function<bool(const QString &, const QStringList &, const QString &)> startDetachedProcess;
};

// Text colour of a tab of the kind; invalid for the start page and unknown kinds.
QColor tabTextColorForKind(const QString &kind);
// Brings a guide tab's preview up to date from the event loop, if the tab is shown by then;
// nothing for other pages.
void queueGuidePreviewRefresh(QWidget *page);
// Translated title of a new tab of the kind; empty for the start page and unknown kinds.
QString defaultTabTitleForKind(const QString &kind);
// The height that shows `rows` rows (clamped to the bounds) of the list.
int listRowsHeight(QAbstractItemView *list, int rows, int minimumRows, int maximumRows);
// A length scaled for the UI: lround(v x scale), at least 1; lengths <= 0 stay as they are.
int scaledUiLength(int value, double scale);
// round(scale x 100) / 100, halves away from zero, within 0.7 .. 1.8.
double normalizedUiScale(double scale);
