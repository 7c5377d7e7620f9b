// Canvas tabs in the window: created before the start page with their running-count
// titles, handed the cached guide sources, and collected for the project file with their
// guide references as positions among the guide tabs.
#include "app/MainWindow.h"

#include "app/MainWindowProjectHelpers.h"
#include "canvas/CanvasTab.h"

#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

namespace {

const char *const kFallbackTabTitle = "fallbackTabTitle";
constexpr int kStatusMessageMs = 5000;

} // namespace

QList<CanvasTab *> MainWindow::canvasTabs() const
{
    QList<CanvasTab *> tabs;
    if (!mainTabs)
        return tabs;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (auto *tab = dynamic_cast<CanvasTab *>(mainTabs->widget(i)))
            tabs.append(tab);
    }
    return tabs;
}

std::function<int(int)> MainWindow::guideIndexMapping() const
{
    return [this](int id) { return guideIndexForSourceId(id); };
}

CanvasTab *MainWindow::addCanvasTab(const CanvasTabSettings *settings)
{
    if (!mainTabs)
        return nullptr;
    QTabBar *bar = mainTabs->tabBar();
    int canvases = 0;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (!isStartPageTab(i) && bar->tabData(i).toString() == QLatin1String("canvas"))
            ++canvases;
    }
    // A count, not a running number: titles may repeat after deletions.
    const QString title = canvases == 0 ? tr("Canvas") : tr("Canvas %1").arg(canvases + 1);
    ensureStartPageTab();

    auto *tab = new CanvasTab(mainTabs);
    tab->setProperty(kFallbackTabTitle, title);
    tab->setFramePresentedCallback([this, tab] { updateRenderFps(tab); });
    tab->setStatusMessageCallback([this](const QString &text) { statusBar()->showMessage(text, kStatusMessageMs); });
    tab->setProjectFolderCallback([this] { return projectStartFolder(); });

    const int start = startPageTabIndex();
    const int index = start >= 0 ? mainTabs->insertTab(start, tab, title) : mainTabs->addTab(tab, title);
    setTabKind(index, QStringLiteral("canvas"));
    updateTabTitle(tab, tab->title());
    tab->setTitleChangedCallback([this, tab](const QString &newTitle) {
        if (mainTabs && mainTabs->indexOf(tab) >= 0)
            updateTabTitle(tab, newTitle);
    });

    removeTabButtons(bar, startPageTabIndex());

    // While a project loads, the loader's last refresh brings the sources, and stored guide
    // positions wait in the tab until then.
    if (!projectLoading)
        tab->setGuideSources(canvasGuideSourcesInTabOrder(), false);
    if (settings)
        tab->applySettings(*settings);
    if (!projectLoading)
        mainTabs->setCurrentWidget(tab);

    applyUiScaleToWidget(tab);
    updateMainTabsStyleSheet();
    return tab;
}

QList<CanvasTabSettings> MainWindow::collectCanvasSettings() const
{
    const QList<CanvasTab *> tabs = canvasTabs();
    QList<CanvasTabSettings> result;
    result.reserve(tabs.size());
    const std::function<int(int)> mapping = guideIndexMapping();
    for (CanvasTab *tab : tabs)
        result.append(tab->settings(mapping));
    return result;
}

void MainWindow::refreshCanvasGuideSources(bool force)
{
    if (!mainTabs || updatingCanvasGuideSources || projectLoading)
        return;
    const QList<CanvasTab *> tabs = canvasTabs();
    if (tabs.isEmpty())
        return;
    updatingCanvasGuideSources = true;
    const QList<CanvasGuideSource> sources = canvasGuideSourcesInTabOrder();
    for (CanvasTab *tab : tabs)
        tab->setGuideSources(sources, force);
    updatingCanvasGuideSources = false;
}

CanvasTabSettings offsetCanvasGuideReferences(CanvasTabSettings canvas, int offset)
{
    if (canvas.selectedGuideIndex >= 0)
        canvas.selectedGuideIndex += offset;
    for (CanvasObjectSettings &object : canvas.objects) {
        if (object.guideIndex >= 0)
            object.guideIndex += offset;
    }
    return canvas;
}
