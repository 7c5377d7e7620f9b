#pragma once
// The one top-level window: the central tab widget with every tab page and the start
// page, the status bar, the UI scale, the GPU choice, the window title and the start-up
// steps. Its state is shared by the shell's source files, one per concern.
#include <QElapsedTimer>
#include <QFont>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QKeySequence;
class QLabel;
class QLayout;
class QTabWidget;
class QTimer;

class MainWindow : public QMainWindow {
    Q_OBJECT // for the translation context; the window has no signals or slots
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Start-up and the current tab.
    void prepareStartupProject();
    void runStartupStep();
    void onCurrentTabChanged(int index);

    // Status bar, central tab widget and the UI scale keys.
    void buildMenusAndTabs();
    void addUiScaleShortcut(const QKeySequence &key, double delta);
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

    // How the GPU dialog starts the new instance (program, arguments, working folder);
    // true when it started. Tests replace it so that nothing is really started.
    std::function<bool(const QString &, const QStringList &, const QString &)> startDetachedProcess;
};

// Text colour of a tab of the kind; invalid for the start page and unknown kinds.
QColor tabTextColorForKind(const QString &kind);
// The height that shows `rows` rows (clamped to the bounds) of the list.
int listRowsHeight(QAbstractItemView *list, int rows, int minimumRows, int maximumRows);
// A length scaled for the UI: lround(v x scale), at least 1; lengths <= 0 stay as they are.
int scaledUiLength(int value, double scale);
// round(scale x 100) / 100, halves away from zero, within 0.7 .. 1.8.
double normalizedUiScale(double scale);
