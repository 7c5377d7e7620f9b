// The saved tab order, Duplicate and Delete, and the two small menus of the tab bar.
#include "app/MainWindow.h"
#include "app/MainWindowProjectHelpers.h"

#include "app/ThreeDViewTab.h"
#include "canvas/CanvasTab.h"
#include "canvas/CanvasWidget.h"
#include "guidetab/GuideTab.h"
#include "lidar/LidarTab.h"
#include "scene/core/D3D11SceneWidget.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryFile>

#include <array>

namespace {

// The kinds of the saved tab order, in the order pages are classified.
constexpr std::array<const char *, 4> kEntryKinds = {"guide", "canvas", "3dView", "lidar"};

// The kind under which a page is saved; empty for the start page and unknown pages.
QString entryKindOfPage(const MainWindow &window, QWidget *page)
{
    if (dynamic_cast<GuideTab *>(page))
        return QStringLiteral("guide");
    if (dynamic_cast<CanvasTab *>(page))
        return QStringLiteral("canvas");
    if (window.threeDViewIndex(page) >= 0)
        return QStringLiteral("3dView");
    if (dynamic_cast<LidarTab *>(page))
        return QStringLiteral("lidar");
    return QString();
}

int kindSlot(const QString &kind)
{
    for (std::size_t i = 0; i < kEntryKinds.size(); ++i) {
        if (kind == QLatin1String(kEntryKinds[i]))
            return int(i);
    }
    return -1;
}

// "Delete ...?", and for a guide the tabs that show it, since what shows it there goes with
// it: the user hears of it before, not after the next save.
QString deletionQuestion(const MainWindow &window, QWidget *page, const QString &name)
{
    QString text = MainWindow::tr("Delete \"%1\"?").arg(name);
    if (!dynamic_cast<GuideTab *>(page))
        return text;
    const int id = MainWindow::guideSourceId(page);
    QStringList users;
    const auto add = [&window, &users](QWidget *tab) {
        users << QStringLiteral("\"%1\"").arg(window.mainTabs->tabText(window.mainTabs->indexOf(tab)).trimmed());
    };
    for (CanvasTab *canvas : window.canvasTabs()) {
        if (canvas->canvas() && canvas->canvas()->showsGuide(id))
            add(canvas);
    }
    for (ThreeDViewTab *view : window.threeDViewTabs) {
        if (view && view->state()->sceneWidget && view->state()->sceneWidget->showsGuide(id))
            add(view);
    }
    if (users.isEmpty())
        return text;
    const QString list = users.size() == 1
                             ? users.constFirst()
                             : MainWindow::tr("%1 and %2").arg(users.mid(0, users.size() - 1).join(QStringLiteral(", ")),
                                                               users.constLast());
    return text + QStringLiteral("\n\n")
           + MainWindow::tr("It is shown in %1; what shows it there goes with it.").arg(list);
}

} // namespace

QList<ProjectTabEntry> MainWindow::collectTabEntries() const
{
    QList<ProjectTabEntry> entries;
    if (!mainTabs)
        return entries;
    std::array<int, kEntryKinds.size()> counters{};
    for (int i = 0; i < mainTabs->count(); ++i) {
        QWidget *page = mainTabs->widget(i);
        const QString kind = entryKindOfPage(*this, page);
        const int slot = kindSlot(kind);
        if (slot < 0)
            continue;
        ProjectTabEntry entry;
        entry.kind = kind;
        entry.index = counters[std::size_t(slot)]++;
        if (auto *lidar = dynamic_cast<LidarTab *>(page))
            entry.settings = lidarTabProjectJson(lidar);
        entries.append(entry);
    }
    return entries;
}

void MainWindow::restoreTabOrder(const QList<ProjectTabEntry> &entries)
{
    if (!mainTabs || entries.isEmpty())
        return;

    QList<QWidget *> pages;
    std::array<QList<QWidget *>, kEntryKinds.size()> byKind;
    for (int i = 0; i < mainTabs->count(); ++i) {
        if (isStartPageTab(i))
            continue;
        QWidget *page = mainTabs->widget(i);
        pages.append(page);
        const int slot = kindSlot(entryKindOfPage(*this, page));
        if (slot >= 0)
            byKind[std::size_t(slot)].append(page);
    }

    QList<QWidget *> wanted;
    for (const ProjectTabEntry &entry : entries) {
        const int slot = kindSlot(entry.kind.trimmed());
        if (slot < 0)
            continue;
        const QList<QWidget *> &candidates = byKind[std::size_t(slot)];
        if (entry.index < 0 || entry.index >= candidates.size())
            continue;
        QWidget *page = candidates.at(entry.index);
        if (page && !wanted.contains(page))
            wanted.append(page);
    }
    for (QWidget *page : pages) {
        if (!wanted.contains(page))
            wanted.append(page);
    }

    QTabBar *bar = mainTabs->tabBar();
    for (int k = 0; k < wanted.size(); ++k) {
        const int from = mainTabs->indexOf(wanted.at(k));
        if (from >= 0 && from != k)
            bar->moveTab(from, k);
    }
    const int start = startPageTabIndex();
    if (start >= 0 && start != mainTabs->count() - 1)
        bar->moveTab(start, mainTabs->count() - 1);
}

void MainWindow::duplicateTab(int index)
{
    if (!mainTabs || index < 0 || index >= mainTabs->count() || isStartPageTab(index))
        return;
    QWidget *page = mainTabs->widget(index);
    if (auto *guide = dynamic_cast<GuideTab *>(page)) {
        const GuideSettings copy = guide->settings();
        addGuideTab(&copy, true, true, true);
        return;
    }
    // Both refer to guides by position among the guide tabs, so the copy shows the same
    // guides; lidar tabs are never duplicated.
    if (auto *canvas = dynamic_cast<CanvasTab *>(page)) {
        const CanvasTabSettings copy = canvas->settings(guideIndexMapping());
        addCanvasTab(&copy);
    } else if (const int view = threeDViewIndex(page); view >= 0) {
        const Guide3DViewSettings copy = capture3DViewSettings(threeDViewTabs.at(view)->state()->sceneWidget);
        if (copy.valid)
            show3DView(&copy);
    }
}

void MainWindow::deleteTab(int index)
{
    if (!mainTabs || index < 0 || index >= mainTabs->count() || isStartPageTab(index))
        return;
    QWidget *page = mainTabs->widget(index);
    QString name = mainTabs->tabText(index).trimmed();
    if (name.isEmpty())
        name = tr("this tab");

    const QString question = deletionQuestion(*this, page, name);
    bool confirmed = false;
    if (confirmTabDeletion) {
        confirmed = confirmTabDeletion(question);
    } else {
        confirmed = QMessageBox::question(this, tr("Delete Tab"), question, QMessageBox::Yes | QMessageBox::No,
                                          QMessageBox::No)
                    == QMessageBox::Yes;
    }
    // The question runs an event loop; the page may be gone or moved by now.
    index = mainTabs->indexOf(page);
    if (!confirmed || index < 0)
        return;

    QWidget *next = nullptr;
    for (int i = index - 1; i >= 0 && !next; --i) {
        if (!isStartPageTab(i))
            next = mainTabs->widget(i);
    }
    for (int i = index + 1; i < mainTabs->count() && !next; ++i) {
        if (!isStartPageTab(i))
            next = mainTabs->widget(i);
    }

    const bool wasGuide = dynamic_cast<GuideTab *>(page) != nullptr;
    if (wasGuide) {
        const int sourceId = guideSourceId(page);
        for (ThreeDViewTab *view : std::as_const(threeDViewTabs)) {
            if (view && view->state()->sceneWidget)
                view->state()->sceneWidget->detachGuide(sourceId);
        }
        removeGuideThumbnail(page);
        markAllGuidesChanged();
    }
    const int viewIndex = threeDViewIndex(page);
    if (viewIndex >= 0 && viewIndex == activeThreeDViewIndex)
        storeActive3DViewState();
    if (ThreeDViewTab *view = viewIndex >= 0 ? threeDViewTabs.at(viewIndex) : nullptr)
        closeCalibrationDialogsForScene(view->state()->sceneWidget);

    // The remembered active guide is a tab index: keep it on its page, unless the removal
    // made another guide current, which then is the active one.
    const int activeIndexBefore = activeGuideTabIndex;
    QWidget *activePage = activeIndexBefore >= 0 ? mainTabs->widget(activeIndexBefore) : nullptr;
    mainTabs->removeTab(index);
    if (activeGuideTabIndex == activeIndexBefore)
        activeGuideTabIndex = activePage && activePage != page ? mainTabs->indexOf(activePage) : -1;
    if (viewIndex >= 0) {
        threeDViewTabs.removeAt(viewIndex);
        if (viewIndex == activeThreeDViewIndex) {
            activeThreeDViewIndex = -1;
            clearActive3DViewState();
            if (threeDViewIndex(mainTabs->currentWidget()) >= 0)
                activate3DViewTab(mainTabs->currentWidget());
        } else if (viewIndex < activeThreeDViewIndex) {
            --activeThreeDViewIndex;
        }
    }

    if (next && mainTabs->indexOf(next) >= 0) {
        mainTabs->setCurrentWidget(next);
    } else if (projectTabCount() > 0 && isStartPageTab(mainTabs->currentIndex())) {
        const int first = tabIndexForProjectTab(0);
        if (first >= 0)
            mainTabs->setCurrentIndex(first);
    }
    refreshCanvasGuideSources(false);
    refreshLidarReferenceGuides();
    if (active3DView.sceneWidget)
        updateTextureSourcePanel();
    page->deleteLater();
}

void MainWindow::showTabContextMenu(const QPoint &position)
{
    QTabBar *bar = mainTabs ? mainTabs->tabBar() : nullptr;
    if (!bar)
        return;
    const int index = bar->tabAt(position);
    if (index < 0 || isStartPageTab(index))
        return;
    QWidget *page = mainTabs->widget(index);

    QMenu menu(this);
    QAction *duplicate = menu.addAction(tr("Duplicate"));
    QAction *copy = menu.addAction(tr("Copy"));
    QAction *remove = menu.addAction(tr("Delete"));
    QAction *chosen = menu.exec(bar->mapToGlobal(position));
    // The index as it was when the menu opened, as long as that page is still there.
    if (!chosen || mainTabs->widget(index) != page)
        return;
    if (chosen == duplicate)
        duplicateTab(index);
    else if (chosen == copy)
        copyTabToClipboard(index);
    else if (chosen == remove)
        deleteTab(index);
}

void MainWindow::showAddTabMenu(const QPoint &globalPosition)
{
    QMenu menu(this);
    QAction *guide = menu.addAction(tr("Guide"));
    QAction *canvas = menu.addAction(tr("Canvas"));
    QAction *view = menu.addAction(tr("3D View"));
    QAction *chosen = menu.exec(globalPosition);
    if (chosen == guide)
        addGuideTab(nullptr, true, true, true);
    else if (chosen == canvas)
        addCanvasTab(nullptr);
    else if (chosen == view)
        show3DView(nullptr);
}

void MainWindow::addTemplateTabs()
{
    // The merge reads files only, so the built-in project goes through a file of its own,
    // removed when the command ends.
    QFile resource(templateProjectResource);
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/TarvolentGuideTemplate-XXXXXX.tvp"));
    bool copied = resource.open(QIODevice::ReadOnly) && file.open();
    if (copied) {
        const QByteArray bytes = resource.readAll();
        copied = file.write(bytes) >= 1 && file.flush();
    }
    if (!copied) {
        QMessageBox::warning(this, tr("Template"), tr("Could not open the built-in template."), QMessageBox::Ok);
        return;
    }
    if (mergeProject(file.fileName()))
        statusBar()->showMessage(tr("Template added"), 5000);
}

void MainWindow::connectTabBarCommands()
{
    // Once only: a second connection would run every command twice.
    static const char *const kConnected = "tarvolentTabCommandsConnected";
    if (!mainTabs || mainTabs->property(kConnected).toBool())
        return;
    mainTabs->setProperty(kConnected, true);
    QObject::connect(mainTabs, &QTabWidget::tabCloseRequested, this, [this](int index) { deleteTab(index); });
    QTabBar *bar = mainTabs->tabBar();
    QObject::connect(bar, &QTabBar::tabBarClicked, this, [this, bar](int index) {
        if (!isStartPageTab(index))
            return;
        showAddTabMenu(bar->mapToGlobal(bar->tabRect(index).bottomLeft()));
    });
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(bar, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint &position) { showTabContextMenu(position); });
}
