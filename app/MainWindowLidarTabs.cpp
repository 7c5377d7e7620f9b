// Lidar tabs in the window: added before the start page, offered the guide tabs as
// reference images, and their guide references kept by position in the project file.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/LidarGuideReferences.h"
#include "guidetab/GuideTab.h"
#include "lidar/LidarTab.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

QList<LidarTab *> MainWindow::lidarTabs() const
{
    QList<LidarTab *> tabs;
    if (!mainTabs)
        return tabs;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (auto *tab = dynamic_cast<LidarTab *>(mainTabs->widget(i)))
            tabs.append(tab);
    }
    return tabs;
}

int MainWindow::lidarTabCount() const
{
    return int(lidarTabs().size());
}

LidarTab *MainWindow::addLidarTab(const QJsonObject *settings)
{
    if (!mainTabs)
        return nullptr;
    ensureStartPageTab();
    auto *tab = new LidarTab(mainTabs);
    tab->setGuideImageCallback([this](LidarTab *lidar) { addGuideImagesToLidarTab(lidar); });
    tab->setReferenceGuides(buildLidarReferenceGuides());
    if (settings)
        tab->applySettingsJson(*settings);

    const QString title = QStringLiteral("LiDAR");
    tab->setProperty("fallbackTabTitle", title);
    const int start = startPageTabIndex();
    const int index = start >= 0 ? mainTabs->insertTab(start, tab, title) : mainTabs->addTab(tab, title);
    setTabKind(index, QStringLiteral("lidar"));
    removeTabButtons(mainTabs->tabBar(), startPageTabIndex());
    // A loading project shows its own current tab at the end; showing this one on the way
    // would start its scan view for nobody.
    if (!projectLoading)
        mainTabs->setCurrentWidget(tab);
    applyUiScaleToWidget(tab);
    updateMainTabsStyleSheet();

    if (settings && tab->hasAutoConnectSensors()) {
        QTimer::singleShot(0, tab, [tab] {
            if (tab->hasAutoConnectSensors())
                tab->startAutoConnectSensors();
        });
    }
    return tab;
}

void MainWindow::refreshLidarReferenceGuides()
{
    const QList<LidarTab *> tabs = lidarTabs();
    if (tabs.isEmpty())
        return;
    const QList<LidarGuideImageSource> guides = buildLidarReferenceGuides();
    for (LidarTab *tab : tabs)
        tab->setReferenceGuides(guides);
}

QJsonObject MainWindow::lidarTabProjectJson(LidarTab *tab) const
{
    if (!tab)
        return QJsonObject();
    return lidarJsonWithGuidePositions(tab->settingsJson(), [this](int id) { return guideIndexForSourceId(id); });
}
