// The tab widget is the registry of tab pages: lookups walk it in visual order, and
// guide tabs are created here with their titles, source ids and callbacks.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "canvas/CanvasTab.h"
#include "guidetab/GuideTab.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

const char *const kRegistryFallbackTitle = "fallbackTabTitle";
const char *const kGuideSourceId = "guideSourceId";
const char *const kSuppressGuideDependentRefresh = "suppressGuideDependentRefresh";

} // namespace

void removeTabButtons(QTabBar *bar, int index)
{
    if (!bar || index < 0)
        return;
    for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide}) {
        if (QWidget *button = bar->tabButton(index, side)) {
            bar->setTabButton(index, side, nullptr);
            button->deleteLater();
        }
    }
}

int MainWindow::guideSourceId(const QObject *page)
{
    if (!page)
        return -1;
    const QVariant value = page->property(kGuideSourceId);
    bool ok = false;
    const int id = value.isValid() ? value.toInt(&ok) : -1;
    return ok ? id : -1;
}

QList<GuideTab *> MainWindow::guideTabs() const
{
    QList<GuideTab *> tabs;
    if (!mainTabs)
        return tabs;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (auto *tab = dynamic_cast<GuideTab *>(mainTabs->widget(i)))
            tabs.append(tab);
    }
    return tabs;
}

int MainWindow::guideTabCount() const
{
    return int(guideTabs().size());
}

int MainWindow::projectTabCount() const
{
    if (!mainTabs)
        return 0;
    int count = 0;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (!isStartPageTab(i))
            ++count;
    }
    return count;
}

int MainWindow::guideIndexForSourceId(int id) const
{
    if (id < 0)
        return -1;
    const QList<GuideTab *> tabs = guideTabs();
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (guideSourceId(tabs.at(i)) == id)
            return int(i);
    }
    return -1;
}

int MainWindow::tabIndexForGuideSourceId(int id) const
{
    if (id < 0 || !mainTabs)
        return -1;
    for (int i = 0; i < mainTabs->count(); ++i) {
        QWidget *page = mainTabs->widget(i);
        if (dynamic_cast<GuideTab *>(page) && guideSourceId(page) == id)
            return i;
    }
    return -1;
}

int MainWindow::currentProjectTabIndex() const
{
    if (!mainTabs)
        return -1;
    const int current = mainTabs->currentIndex();
    if (current < 0 || isStartPageTab(current))
        return projectTabCount() > 0 ? 0 : -1;
    int ordinal = 0;
    for (int i = 0; i < current; ++i) {
        if (!isStartPageTab(i))
            ++ordinal;
    }
    return ordinal;
}

int MainWindow::tabIndexForProjectTab(int ordinal) const
{
    if (!mainTabs || ordinal < 0)
        return -1;
    int seen = 0;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (isStartPageTab(i))
            continue;
        if (seen == ordinal)
            return i;
        ++seen;
    }
    return -1;
}

void MainWindow::updateTabTitle(QWidget *page, const QString &title)
{
    if (!mainTabs || !page || page == startPage)
        return;
    const int index = mainTabs->indexOf(page);
    if (index < 0)
        return;
    const QString kind = mainTabs->tabBar() ? mainTabs->tabBar()->tabData(index).toString() : QString();
    const QString trimmed = title.trimmed();
    const QString fallback = page->property(kRegistryFallbackTitle).toString().trimmed();
    if (!trimmed.isEmpty())
        mainTabs->setTabText(index, trimmed);
    else if (!fallback.isEmpty())
        mainTabs->setTabText(index, fallback);
    else
        mainTabs->setTabText(index, defaultTabTitleForKind(kind));
}

GuideTab *MainWindow::addGuideTab(const GuideSettings *settings, bool renderNow, bool activate, bool visible)
{
    if (!mainTabs)
        return nullptr;
    ensureStartPageTab();

    // A tab added in the background must not make the bar jump while it settles.
    QTabBar *bar = mainTabs->tabBar();
    const bool barFixed = !activate && bar && bar->height() > 0;
    if (barFixed)
        bar->setFixedHeight(bar->height());

    QString title;
    if (guideTabCount() == 0) {
        title = tr("Guide");
    } else {
        ++guideTitleCounter;
        title = tr("Guide %1").arg(guideTitleCounter);
    }

    auto *tab = new GuideTab(mainTabs, !settings && renderNow);
    tab->setProperty(kRegistryFallbackTitle, title);
    tab->setProperty(kGuideSourceId, nextGuideSourceId);
    ++nextGuideSourceId;
    tab->setFramePresentedCallback([this, tab] { updateRenderFps(tab); });
    tab->setProjectFolderCallback([this] { return projectStartFolder(); });

    const int start = startPageTabIndex();
    const int index = start >= 0 ? mainTabs->insertTab(start, tab, title) : mainTabs->addTab(tab, title);
    if (!visible)
        mainTabs->setTabVisible(index, false);
    setTabKind(index, QStringLiteral("guide"));
    updateTabTitle(tab, tab->title());

    markGuideChanged(tab);

    tab->setTitleChangedCallback([this, tab](const QString &newTitle) {
        if (!mainTabs || mainTabs->indexOf(tab) < 0)
            return;
        updateTabTitle(tab, newTitle);
        markGuideChanged(tab);
        if (projectLoading)
            return;
        refreshLidarReferenceGuides();
        // Other canvases catch up when they become current.
        if (dynamic_cast<CanvasTab *>(mainTabs->currentWidget()))
            refreshCanvasGuideSources(false);
        if (active3DView.sceneWidget)
            updateTextureSourcePanel();
    });
    tab->setGuideChangedCallback([this, tab] {
        if (projectLoading || tab->property(kSuppressGuideDependentRefresh).toBool())
            return;
        markGuideChanged(tab);
        pendingGuideTabs.insert(tab);
        guideRefreshTimer->start(kGuideRefreshDebounceMs);
    });
    QObject::connect(tab, &QObject::destroyed, this, [this](QObject *object) { pendingGuideTabs.remove(object); });

    removeTabButtons(bar, startPageTabIndex());

    if (settings) {
        tab->setProperty(kSuppressGuideDependentRefresh, !activate);
        tab->applySettings(*settings, renderNow);
        tab->setProperty(kSuppressGuideDependentRefresh, false);
    }

    if (!projectLoading && activate) {
        refreshGuideThumbnail(tab);
        mainTabs->setCurrentWidget(tab);
        refreshCanvasGuideSources(false);
    }

    applyUiScaleToWidget(tab);
    if (visible)
        updateMainTabsStyleSheet();
    if (!projectLoading)
        refreshLidarReferenceGuides();

    if (barFixed) {
        bar->setMaximumHeight(QWIDGETSIZE_MAX);
        bar->updateGeometry();
    }
    return tab;
}

QList<GuideSettings> MainWindow::collectGuideSettings() const
{
    const QList<GuideTab *> tabs = guideTabs();
    QList<GuideSettings> result;
    result.reserve(tabs.size());
    for (GuideTab *tab : tabs)
        result.append(tab->settings());
    return result;
}
