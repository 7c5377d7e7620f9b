#include "app/MainWindow.h"

#include "app/RecentProjects.h"
#include "app/ThreeDViewTab.h"
#include "canvas/CanvasTab.h"
#include "d3d/GpuAdapterSelection.h"
#include "guidetab/GuideTab.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tutorial/WindowCaptureRecorder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr int kStartupStepDelayMs = 150;
constexpr int kStartupReportDelayMs = 500;
constexpr int kStartupRetryMs = 100;
constexpr int kFirstTitleRefreshMs = 500;
constexpr int kSecondTitleRefreshMs = 1500;

bool windowFlag(const QObject *window, const char *name)
{
    return window->property(name).toBool();
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    startDetachedProcess = [](const QString &program, const QStringList &arguments, const QString &folder) {
        return QProcess::startDetached(program, arguments, folder);
    };

    QCoreApplication::instance()->installEventFilter(this);
    setAcceptDrops(true);

    baseUiFont = QApplication::font();
    QSettings settings;
    uiScale = normalizedUiScale(settings.value(QStringLiteral("ui/scale"), 1.0).toDouble());
    setPreferredGpuAdapterKey(settings.value(QStringLiteral("graphics/adapterKey"), autoGpuAdapterKey()).toString());

    // Only so that file dialogs start in the last project's folder; nothing is opened.
    projectFilePath = normalizedFilePath(settings.value(QStringLiteral("paths/programSettingsFile")).toString());
    if (!projectFilePath.isEmpty() && QFileInfo::exists(projectFilePath))
        recordProgramSettingsFile(projectFilePath);

    setWindowTitle(tr("Tarvolent Guide Generator"));
    createUpdateController();
    buildMenusAndTabs();

    renderIdleTimer = new QTimer(this);
    renderIdleTimer->setSingleShot(true);
    QObject::connect(renderIdleTimer, &QTimer::timeout, this, [this] { resetRenderFps(); });
    guideRefreshTimer = new QTimer(this);
    guideRefreshTimer->setSingleShot(true);
    QObject::connect(guideRefreshTimer, &QTimer::timeout, this, [this] { flushPendingGuideChanges(); });

    markProjectSaved();
    setUiScale(uiScale, false, false);
    startBackupTimer();

    QTimer::singleShot(kStartupStepDelayMs, this, [this] { runStartupStep(); });
    QTimer::singleShot(kFirstTitleRefreshMs, this, [this] {
        // The start page draws without the GPU: the title still names the one views use.
        if (activeGpuAdapterName().isEmpty()) {
            gpu::Device device;
            createD3D11Device(&device);
        }
        updateWindowTitle();
    });
    QTimer::singleShot(kSecondTitleRefreshMs, this, [this] { updateWindowTitle(); });
}

MainWindow::~MainWindow()
{
    closeAllCalibrationDialogs();
    // The filter goes first, so no event reaches a half-destroyed window.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    if (windowRecorder)
        windowRecorder->stop();

    // The base class deletes the tab pages after the members are gone; nothing they do
    // on the way out may reach this window.
    if (guideRefreshTimer)
        guideRefreshTimer->stop();
    for (GuideTab *tab : guideTabs()) {
        tab->disconnect(this);
        tab->setTitleChangedCallback(nullptr);
        tab->setGuideChangedCallback(nullptr);
        tab->setFramePresentedCallback(nullptr);
    }
    // A focused field of a 3D View panel commits its value when it is hidden.
    for (ThreeDViewTab *tab : std::as_const(threeDViewTabs)) {
        if (!tab)
            continue;
        for (QObject *control : tab->findChildren<QObject *>())
            control->disconnect(this);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (restartForUpdatePending || restartForGpuPending || maybeSaveBeforeClose()) {
        closeAllCalibrationDialogs();
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::runStartupStep()
{
    if (windowFlag(this, "startupProjectPreparing")) {
        QTimer::singleShot(kStartupRetryMs, this, [this] { runStartupStep(); });
        return;
    }
    if (!windowFlag(this, "startupProjectPrepared"))
        prepareStartupProject();
    setUiScale(uiScale, false, false);
    if (!startupReportScheduled) {
        startupReportScheduled = true;
        QTimer::singleShot(kStartupReportDelayMs, this, [this] {
            // Before the report, whose answer may offer the same update again.
            tellFailedInstallation();
            postStartupClientInfo();
        });
    }
}

void MainWindow::prepareStartupProject()
{
    if (windowFlag(this, "startupProjectPrepared") || windowFlag(this, "startupProjectPreparing"))
        return;
    setProperty("startupProjectPreparing", true);
    const auto clearPreparing = qScopeGuard([this] { setProperty("startupProjectPreparing", false); });

    bool loaded = false;
    if (windowFlag(this, "skipStartupSample")) {
        markProjectSaved();
    } else {
        loaded = openSampleProject();
        if (!loaded)
            markProjectSaved();
    }
    setProperty("startupSampleLoaded", loaded);
    setUiScale(uiScale, false, false);
    setProperty("startupProjectPrepared", true);
}

void MainWindow::onCurrentTabChanged(int index)
{
    resetRenderFps();
    if (isStartPageTab(index)) {
        if (mainTabs->count() > 1) {
            for (int i = index - 1; i >= 0; --i) {
                if (!isStartPageTab(i)) {
                    mainTabs->setCurrentIndex(i);
                    return;
                }
            }
        }
        return;
    }
    if (projectLoading)
        return;
    QWidget *page = mainTabs->widget(index);
    if (threeDViewIndex(page) >= 0) {
        flushPendingGuideChanges();
        activate3DViewTab(page);
        // Guides may have been added, renamed or deleted while another tab was current.
        updateTextureSourcePanel();
        update3DObjectList();
        D3D11SceneWidget *scene = active3DView.sceneWidget;
        update3DObjectOptionRows(scene && scene->hasCurrentObject());
        if (scene)
            scene->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (dynamic_cast<GuideTab *>(page)) {
        // The guide visited last is the one the active 3D view's panel works with.
        activeGuideTabIndex = index;
        active3DView.guideTabIndex = index;
        storeActive3DViewState();
        queueGuidePreviewRefresh(page);
    } else if (auto *canvas = dynamic_cast<CanvasTab *>(page)) {
        flushPendingGuideChanges();
        canvas->setGuideSources(canvasGuideSourcesInTabOrder(), false);
    }
    if (active3DView.sceneWidget)
        updateTextureSourcePanel();
}

void queueGuidePreviewRefresh(QWidget *page)
{
    auto *tab = dynamic_cast<GuideTab *>(page);
    if (!tab)
        return;
    QTimer::singleShot(0, tab, [tab] {
        if (tab->isVisible())
            tab->refreshPreview();
    });
}
