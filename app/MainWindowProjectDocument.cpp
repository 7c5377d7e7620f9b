// The open project as one document record, the same for saves, backups and the
// change test.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "guidetab/GuideTab.h"

#include <QTabWidget>

int activeGuidePosition(const MainWindow &window)
{
    if (!window.mainTabs)
        return 0;
    const QList<GuideTab *> tabs = window.guideTabs();
    // The reader takes the number as a position among the guides, so that is what is written.
    for (int index : {window.mainTabs->currentIndex(), window.activeGuideTabIndex}) {
        auto *tab = index >= 0 ? dynamic_cast<GuideTab *>(window.mainTabs->widget(index)) : nullptr;
        const qsizetype position = tab ? tabs.indexOf(tab) : -1;
        if (position >= 0)
            return int(position);
    }
    return 0;
}

WindowProject projectDocumentOfWindow(MainWindow &window)
{
    // Every save, backup, package and the change test comes through here: the active 3D
    // view's panel state goes back into its tab before anything is collected.
    window.storeActive3DViewState();
    WindowProject project;
    ProjectDocument &document = project.document;
    document.guides = window.collectGuideSettings();
    document.activeGuide = activeGuidePosition(window);
    document.canvasTabs = window.collectCanvasSettings();
    project.views = window.collect3DViewSettings();
    document.entries = window.collectTabEntries();
    document.currentTab = window.mainTabs ? window.currentProjectTabIndex() : 0;
    return project;
}

bool projectDocumentHasContent(const WindowProject &project)
{
    const ProjectDocument &document = project.document;
    if (!document.guides.isEmpty() || !document.canvasTabs.isEmpty() || !project.views.isEmpty())
        return true;
    for (const ProjectTabEntry &entry : document.entries) {
        if (entry.kind.compare(QLatin1String("lidar"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
